#include "platform/rtl/CmdLine.h"
#include <gtest/gtest.h>

TEST(CmdLine, SplitsLikeTheRuntime) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> args;
  } cases[] = {
      {L"", {}},
      {L"   \t ", {}},
      {L"a b  c", {L"a", L"b", L"c"}},
      {L"\"C:\\My dir\\x.exe\" /force", {L"C:\\My dir\\x.exe", L"/force"}},
      // quotes in the middle group blanks and vanish
      {L"/ini:\"C:\\My dir\\my.ini\" next", {L"/ini:C:\\My dir\\my.ini", L"next"}},
      // a trailing backslash inside quotes escapes nothing
      {L"\"/ini:C:\\My dir\\\" /p", {L"/ini:C:\\My dir\\", L"/p"}},
      {L"a \"\" b", {L"a", L"", L"b"}},
      {L"a\"b c\"d", {L"ab cd"}},
      // an unclosed quote runs to the end
      {L"x \"open end ", {L"x", L"open end "}},
      {L"a\\\"b c\"", {L"a\\b c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CmdLine, ParamStrZeroIsTheExecutable) {
  std::wstring exe = ParamStr(0);
  ASSERT_GT(exe.size(), 4u);
  EXPECT_EQ(exe.substr(exe.size() - 4), L".exe");
  EXPECT_EQ(ParamStr(ParamCount() + 1), L"");
}
