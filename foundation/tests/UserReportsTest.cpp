#include "foundation/UserReports.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Nobody to ask: reports become log lines (errors marked), questions No.
TEST(UserReports, UnattendedLogsAndAnswersNo) {
  std::vector<std::wstring> lines;
  TUnattendedReports r([&](const std::wstring& Line) { lines.push_back(Line); });
  r.Error(L"disk full");
  r.Inform(L"done", 5);
  EXPECT_FALSE(r.Confirm(L"Go on?", true));
  r.LogLine(L"plain");
  r.KeepResponsive();
  EXPECT_EQ((std::vector<std::wstring>{L"*** disk full", L"done", L"Go on?", L"plain"}), lines);
  EXPECT_EQ(raNone, r.Report({.Kind = mdtConfirmRetry, .Text = L"Retry?"}));
}

// Without an installed screen, code that has nobody to ask gets No.
TEST(UserReports, DefaultIsNobodyUntilInstalled) {
  EXPECT_FALSE(DefaultReports().Confirm(L"?"));
  std::vector<std::wstring> lines;
  TUnattendedReports mine([&](const std::wstring& Line) { lines.push_back(Line); });
  TUserReports* before = SetDefaultReports(&mine);
  DefaultReports().Error(L"x");
  SetDefaultReports(before);
  DefaultReports().Error(L"y");
  EXPECT_EQ(std::vector<std::wstring>{L"*** x"}, lines);
}
