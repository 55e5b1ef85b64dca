// Splitting the process command line into arguments.
//
// Blanks (any character up to U+0020) separate arguments; double quotes group
// blanks and are removed wherever they stand; a backslash escapes nothing, so
// "/ini:C:\My dir\" is one argument that ends in a backslash. An empty pair
// of quotes is an empty argument. (This differs from CommandLineToArgvW on
// purpose: paths ending in a backslash are common in our options.)
#pragma once
#include <string>
#include <string_view>
#include <vector>

std::vector<std::wstring> SplitCommandLine(std::wstring_view CommandLine);

// The arguments of this process without the program itself.
std::vector<std::wstring> ProgramArguments();
// Number of arguments after the program name.
int ParamCount();
// ParamStr(0) is the executable's full path; 1..ParamCount the arguments;
// anything else is empty.
std::wstring ParamStr(int Index);
