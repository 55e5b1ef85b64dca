#pragma once
// The program's own file and libraries loaded from a known place.
#include "platform/rtl/Win.h"
#include <string>

// Full path of the executable (any length).
std::wstring ProgramFileName();
// Its folder, with a trailing backslash.
std::wstring ProgramFolder();
// Loads a library by its full path; its dependencies come from the
// library's own folder or System32 only, never from the search path.
HMODULE LoadLibraryByPath(const std::wstring& Path);
