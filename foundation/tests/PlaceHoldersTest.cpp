#include "platform/rtl/Win.h"
#include "foundation/InitProg.h"
#include "foundation/PlaceHolders.h"
#include "foundation/SystemInfo.h"
#include "foundation/WinShell.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "tools/testsupport/ScopedHook.h"

#include <shlobj.h>

#include <gtest/gtest.h>
#include <string>

namespace {

// A fixed clock and day names with "." for the test's duration.
class PlaceHolders : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FormatSettings;
    FormatSettings.ShortDayNames[5] = L"ven.";
    FormatSettings.LongDayNames[5] = L"ven.dredi";
    FormatSettings.ShortDayNames[1] = L"lun.";
    FormatSettings.LongDayNames[1] = L"lundi";
    FormatSettings.LongMonthNames[0] = L"janv.";
    FormatSettings.LongMonthNames[11] = L"déc.";
  }
  void TearDown() override { FormatSettings = saved_; }
  static void At(int Y, int M, int D, int H = 7, int N = 8, int S = 9) {
    TDateTime t = EncodeDateTime(Y, M, D, H, N, S, 0);
    SetClock([t] { return t; });
  }

 private:
  TFormatSettings saved_;
  testsupport::TScopedHook clock_{SetClock, TClockFunc()};
};

std::wstring Env(const wchar_t* Name) {
  wchar_t buf[1024];
  DWORD n = GetEnvironmentVariableW(Name, buf, 1024);
  return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

}  // namespace

TEST_F(PlaceHolders, DateTableOnFixedDays) {
  struct {
    int y, m, d;
    std::wstring text, expected;
  } cases[] = {
      // Friday 1 January 2021 lies in ISO week 53 of 2020, week 5 of December.
      {2021, 1, 1, L"%date%|%yaw%|%week%|%day%|%dnw%|%wom%|%dom%|%month%|%year%",
       L"2021-01-01|2020-53|53|001|5|5|01|01|2021"},
      {2021, 1, 1, L"%dow% %ldow% %lmonth%", L"ven vendredi janv"},
      {2021, 1, 1, L"%time%_%hour%h%minute%", L"070809_07h08"},
      // Monday 30 December 2024 lies in ISO week 1 of 2025; %yaw% keeps the
      // calendar year, as the main program's names do.
      {2024, 12, 30, L"%yaw% %week% %day% %dow% %lmonth% %wom%", L"2024-01 01 365 lun déc 1"},
      {2024, 1, 1, L"%yaw%", L"2024-01"},
      // Placeholders are found ignoring case, and every occurrence is replaced.
      {2021, 3, 15, L"%DATE%\\%Date%\\%YeAr%-%MONTH%", L"2021-03-15\\2021-03-15\\2021-03"},
      // Empty literals of the time table; unknown placeholders stay.
      {2021, 3, 15, L"a%volume%b%MODE%c%d#?%d%other%", L"abcd%other%"},
  };
  for (const auto& c : cases) {
    At(c.y, c.m, c.d);
    EXPECT_EQ(ReplaceDatePlaceholders(c.text, 0), c.expected) << c.text;
  }
  At(2021, 1, 1);
  EXPECT_EQ(ReplaceDatePlaceholders(L"%user%@%computer%|%username%@%computername%", 0),
            GetCurrentUserName() + L"@" + GetLocalComputerName() + L"|" + GetCurrentUserName() + L"@" +
                GetLocalComputerName());
  EXPECT_EQ(ReplaceDatePlaceholders(L"", 3), L"");
}

TEST_F(PlaceHolders, Counters) {
  At(2021, 1, 8);  // day 8, ISO week 1, month 1
  struct {
    std::wstring text;
    int cycle;
    std::wstring expected;
  } cases[] = {
      {L"%d#7%", 1, L"1"},
      {L"%d#5%", 1, L"3"},
      {L"%v#3%", 5, L"2"},
      {L"%v#5%", 5, L"5"},
      {L"%v#0%", 5, L""},
      {L"%v#x%", 5, L""},
      {L"%d#100%-%w#12%-%m#10%", 1, L"008-01-01"},
      // Only the first occurrence of a kind gives the cycle; the same
      // placeholder is replaced everywhere, another one of the kind stays.
      {L"%D#7%/%d#7%/%d#3%", 1, L"1/1/%d#3%"},
      // Without a cycle the counters stay in the text.
      {L"%d#7%%v#3%", 0, L"%d#7%%v#3%"},
      // The literal entries are empty either way.
      {L"x%v#?%y", 0, L"xy"},
      {L"x%v#?%y", 4, L"xy"},
      // A counter without its closing "%" stays.
      {L"a%v#3", 4, L"a%v#3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceDatePlaceholders(c.text, c.cycle), c.expected) << c.text << " cycle " << c.cycle;
}

TEST_F(PlaceHolders, CalendarNumbers) {
  struct {
    int y, m, d;
    int dayOfYear, dayOfWeek, week, weekYear, weekOfMonth;
  } cases[] = {
      {2021, 1, 1, 1, 5, 53, 2020, 5},  {2021, 1, 4, 4, 1, 1, 2021, 1},
      {2020, 12, 31, 366, 4, 53, 2020, 5}, {2024, 12, 30, 365, 1, 1, 2025, 1},
      {2026, 1, 1, 1, 4, 1, 2026, 1},   {2023, 1, 1, 1, 7, 52, 2022, 5},
      {2021, 3, 31, 90, 3, 13, 2021, 1},
  };
  for (const auto& c : cases) {
    TDateTime d = EncodeDate(c.y, c.m, c.d) + 0.75;
    int year = 0;
    EXPECT_EQ(DayOfTheYear(d), c.dayOfYear) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(DayOfTheWeek(d), c.dayOfWeek) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(WeekOfTheYear(d, year), c.week) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(year, c.weekYear) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(WeekOfTheMonth(d), c.weekOfMonth) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST_F(PlaceHolders, PathPlaceholders) {
  std::wstring prog = ProgramPath.substr(0, ProgramPath.size() - 1);
  EXPECT_EQ(ReplacePathPlaceholders(L"%ProgPath%\\x"), prog + L"\\x");
  EXPECT_EQ(ReplacePathPlaceholders(L"%appdata%|%APPPATH%"), Env(L"APPDATA") + L"|" + Env(L"APPDATA"));
  EXPECT_EQ(ReplacePathPlaceholders(L"%userprofile%|%profile%"),
            Env(L"USERPROFILE") + L"|" + Env(L"USERPROFILE"));
  EXPECT_EQ(ReplacePathPlaceholders(L"%localappdata%"), Env(L"LOCALAPPDATA"));
  EXPECT_EQ(ReplacePathPlaceholders(L"%perspath%"), GetSpecialFolder(CSIDL_PERSONAL));
  EXPECT_EQ(ReplacePathPlaceholders(L"%programfiles(x86)%|%progfiles%"),
            Env(L"ProgramFiles(x86)") + L"|" + Env(L"ProgramFiles"));
  EXPECT_EQ(ReplacePathPlaceholders(L"%user%-%username%"), GetCurrentUserName() + L"-" + GetCurrentUserName());
  // Folders come without trailing backslash; other texts stay.
  EXPECT_NE(ReplacePathPlaceholders(L"%desktop%").back(), L'\\');
  EXPECT_EQ(ReplacePathPlaceholders(L"%date%\\%unknown%"), L"%date%\\%unknown%");
  EXPECT_EQ(ReplacePathPlaceholders(L""), L"");
}

TEST_F(PlaceHolders, PathBeforePlaceholdersAndFixedChars) {
  struct {
    std::wstring path, expected;
  } cases[] = {
      {L"C:\\data\\%date%\\x", L"C:\\data\\"},
      {L"C:\\x\\y", L"C:\\x\\y"},
      {L"%apppath%\\x", L""},
      {L"\\\\srv\\share\\bu-%year%", L"\\\\srv\\share\\"},
      {L"D:\\a\\b\\c%d#7%", L"D:\\a\\b\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathBeforePlaceholders(c.path), c.expected) << c.path;
  EXPECT_EQ(RemoveFixedChars(L"a.b..c."), L"abc");
}
