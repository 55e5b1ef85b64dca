// The main block that every program runs.
#pragma once
#include <functional>
#include <string>
#include <initializer_list>

// Initialises COM (apartment-threaded) on the calling thread, excludes
// fonts from the translation of forms, finds the suite's settings
// folder, starts the language with the given text domains, reads the suite's
// settings (main program INI, log folder, date formats), initialises the
// application object, calls CreateForms (the main form first) and runs the
// message loop. An exception that reaches here is reported through the
// application object and ends the program with exit code 1.
int RunProgram(std::initializer_list<std::wstring> Domains, const std::function<void()>& CreateForms);
