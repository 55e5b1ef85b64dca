// Helpers for the suite's main program: where its settings are.
#pragma once
#include <string>

// The value IniPath of HKEY_CURRENT_USER\Software\Velmora6, or Default when
// the key or the value is missing or empty. The folder is not checked.
std::wstring GetSettingsPath(const std::wstring& Default);
