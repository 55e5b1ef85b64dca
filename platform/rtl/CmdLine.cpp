/*
 * Splits the command line in one pass and serves the arguments by index; each call of ParamCount
 * or ParamStr with a nonzero index splits it anew.
 */
#include "platform/rtl/Win.h"
#include "platform/rtl/CmdLine.h"
#include "platform/rtl/Modules.h"

std::vector<std::wstring> SplitCommandLine(std::wstring_view s) {
  std::vector<std::wstring> args;
  size_t i = 0;
  const size_t n = s.size();
  for (;;) {
    while (i < n && s[i] <= L' ') ++i;
    if (i >= n) break;
    std::wstring arg;
    bool quoted = false;
    // Quotes only toggle the state, so a" "b becomes the one argument a b, and an unclosed quote
    // runs to the end of the line.
    while (i < n && (quoted || s[i] > L' ')) {
      if (s[i] == L'"') {
        quoted = !quoted;
      } else {
        arg += s[i];
      }
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::vector<std::wstring> ProgramArguments() {
  auto args = SplitCommandLine(GetCommandLineW());
  if (!args.empty()) args.erase(args.begin());
  return args;
}

int ParamCount() { return static_cast<int>(ProgramArguments().size()); }

std::wstring ParamStr(int Index) {
  if (Index == 0) return ProgramFileName();
  auto args = ProgramArguments();
  if (Index < 1 || Index > static_cast<int>(args.size())) return {};
  return args[static_cast<size_t>(Index - 1)];
}
