// Conversions between UTF-16 (std::wstring, the program's text) and byte
// strings: UTF-8 at the edges (mail, zip names, catalogues) and the ANSI code
// page (passwords of the encryption). Invalid input is replaced, never
// truncated: the conversions always return the whole text.
#pragma once
#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view s);
std::string WideToUtf8(std::wstring_view s);
// CodePage 0 is the process's ANSI code page.
std::wstring AnsiToWide(std::string_view s, unsigned CodePage = 0);
std::string WideToAnsi(std::wstring_view s, unsigned CodePage = 0);
