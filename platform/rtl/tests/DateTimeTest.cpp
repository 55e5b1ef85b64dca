/*
 * Checks the date and time routines against fixed numbers and texts: serial dates, the replaceable
 * clock, Windows time records, pattern output and the parsing of typed text. The fixture swaps the
 * global FormatSettings for known values and hooks the clock to 2024-06-15 10:30 before a test
 * body runs, then puts the settings back. Cases sit in tables, and where a loop prints its input,
 * a failure names the bad row. A test may replace the clock or the settings it passes, and its
 * later lines then depend on that change.
 */
#include "platform/rtl/DateTime.h"
#include "tools/testsupport/ScopedHook.h"

#include <gtest/gtest.h>

namespace {

// Fixed settings and a fixed clock: neither the machine's locale nor its
// clock counts here.
class DateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy has to come before the next assignment; otherwise TearDown would restore the test
    // values and leave them behind for other fixtures.
    saved_ = FormatSettings;
    FormatSettings = Settings();
  }
  void TearDown() override { FormatSettings = saved_; }

  static TFormatSettings Settings() {
    // Month and day names stay at the record's defaults, which the Patterns test expects to be
    // English, as in Tue and March.
    TFormatSettings fs;
    fs.DateSeparator = L'.';
    fs.TimeSeparator = L':';
    // The slash stands for DateSeparator, not for itself: with the dot set above, 5 March 2024 is
    // written 05.03.2024.
    fs.ShortDateFormat = L"dd/mm/yyyy";
    fs.LongDateFormat = L"dddd, d. mmmm yyyy";
    fs.ShortTimeFormat = L"hh:nn";
    fs.LongTimeFormat = L"hh:nn:ss";
    // Unlike plain am and pm, these show whether a result came from the settings or was copied out
    // of the pattern.
    fs.TimeAMString = L"vorm.";
    fs.TimePMString = L"nachm.";
    return fs;
  }

 private:
  TFormatSettings saved_;
  // Being a member initializer, the hook is in place before SetUp, and googletest builds a new
  // fixture object for each test.
  testsupport::TScopedHook clock_{SetClock, [] { return EncodeDateTime(2024, 6, 15, 10, 30, 0, 0); }};
};

// A date is a count of days from 1899-12-30, which is 0. 1900 has no 29 February: 1 January is 2,
// and 31 + 28 days later 1 March is 61.
TEST_F(DateTimeTest, EncodeAndDecodeDates) {
  struct {
    int y, m, d;
    double serial;
  } cases[] = {
      {1899, 12, 30, 0},     {1899, 12, 31, 1},   {1900, 1, 1, 2},      {1900, 3, 1, 61},
      {1899, 12, 29, -1},    {1970, 1, 1, 25569}, {2000, 2, 29, 36585}, {2000, 3, 1, 36586},
      {2024, 2, 29, 45351},  {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    DecodeDate(c.serial, y, m, d);
    // Packing the parts into one number, 2024-02-29 as 20240229, compares all three at once and
    // stays readable in a failure.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.serial;
  }
  // every day of a leap and a common year survives the round trip
  for (int year : {1900, 2000, 2023, 2024}) {
    TDateTime first = EncodeDate(year, 1, 1);
    int days = IsLeapYear(year) ? 366 : 365;
    for (int i = 0; i < days; ++i) {
      int y, m, d;
      DecodeDate(first + i, y, m, d);
      ASSERT_EQ(EncodeDate(y, m, d), first + i);
    }
    int y, m, d;
    // One day past the year's end must be 1 January of the next year; the added 101 is month 1,
    // day 1, so 2023 leads to 20240101.
    DecodeDate(first + days, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, (year + 1) * 10000 + 101);
  }
  struct {
    int y, m, d;
  } invalid[] = {{2001, 2, 29}, {1900, 2, 29}, {2024, 13, 1}, {2024, 0, 1},
                 {2024, 4, 31}, {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
  for (const auto& c : invalid) {
    // The odd start value proves that a failed TryEncodeDate leaves its output untouched.
    TDateTime v = 123;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, v));
    EXPECT_EQ(v, 123);
    EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
  }
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  EXPECT_EQ(DaysInMonth(2024, 12), 31);
  // An impossible month gives 0 here, while EncodeDate throws for it.
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

// Below zero the whole part counts days backwards, but the fraction still runs forward from
// midnight. So -1.25 is day -1 at 06:00, not 18:00 on the day before, as plain arithmetic would
// have it; that moment is -2.75.
TEST_F(DateTimeTest, TimesAndTheNegativeConvention) {
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  EXPECT_EQ(EncodeTime(0, 0, 0, 0), 0);
  // Each row breaks one limit, and hour 24 is among them, so the end of a day cannot be written as
  // 24:00.
  for (auto t : {std::array<int, 4>{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}})
    EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), EConvertError);

  struct {
    int y, mo, d, h, mi, s, ms;
    double serial;
  } cases[] = {
      {1899, 12, 30, 12, 0, 0, 0, 0.5},
      {1899, 12, 29, 6, 0, 0, 0, -1.25},  // day -1, time .25
      {1899, 12, 28, 18, 0, 0, 0, -2.75},
      {2024, 2, 29, 23, 59, 59, 999, 45351 + 86399999 / 86400000.0},
  };
  for (const auto& c : cases) {
    TDateTime v = EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
    EXPECT_DOUBLE_EQ(v, c.serial);
    int y, mo, d, h, mi, s, ms;
    // Decoding starts from the table's serial, not from v, so an error in encoding cannot cancel
    // one in decoding.
    DecodeDateTime(c.serial, y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::array<int, 7>{y, mo, d, h, mi, s, ms}),
              (std::array<int, 7>{c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms}))
        << c.serial;
  }
  // to the millisecond: a hair before midnight is the next day
  int y, mo, d, h, mi, s, ms;
  // 86399999.7 ms rounds to 86400000, a full day, and the carry must reach the date as well: 29
  // February becomes 1 March at 00:00.
  DecodeDateTime(EncodeDate(2024, 2, 29) + 86399999.7 / 86400000.0, y, mo, d, h, mi, s, ms);
  EXPECT_EQ((std::array<int, 7>{y, mo, d, h, mi, s, ms}), (std::array<int, 7>{2024, 3, 1, 0, 0, 0, 0}));
  DecodeTime(EncodeTime(13, 14, 15, 16), h, mi, s, ms);
  EXPECT_EQ((std::array<int, 4>{h, mi, s, ms}), (std::array<int, 4>{13, 14, 15, 16}));
}

TEST_F(DateTimeTest, DayOfWeekAndIncMonth) {
  EXPECT_EQ(DayOfWeek(0), 7);                         // 1899-12-30, a Saturday
  // In C++ the remainder of a negative number is not positive, so days before serial 0 test the
  // wrap-around separately.
  EXPECT_EQ(DayOfWeek(-1), 6);                        // Friday
  EXPECT_EQ(DayOfWeek(EncodeDate(1970, 1, 1)), 5);    // Thursday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 6, 16)), 1);   // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDateTime(2024, 6, 15, 23, 0, 0, 0)), 7);

  struct {
    TDateTime from;
    int months;
    TDateTime to;
  } cases[] = {
      {EncodeDate(2024, 1, 31), 1, EncodeDate(2024, 2, 29)},
      {EncodeDate(2023, 1, 31), 1, EncodeDate(2023, 2, 28)},
      {EncodeDate(2024, 3, 31), -1, EncodeDate(2024, 2, 29)},
      {EncodeDate(2024, 11, 15), 3, EncodeDate(2025, 2, 15)},
      {EncodeDate(2024, 1, 15), -13, EncodeDate(2022, 12, 15)},
      {EncodeDateTime(2024, 5, 31, 8, 30, 0, 0), 1, EncodeDateTime(2024, 6, 30, 8, 30, 0, 0)},
  };
  // The day is cut to the target month's length, so 31 January plus one month is 29 February in
  // 2024 and 28 February in 2023. The time of day is kept, and steps may cross years in both
  // directions.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(IncMonth(c.from, c.months), c.to) << c.from;
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
}

TEST_F(DateTimeTest, InjectedClock) {
  EXPECT_EQ(Now(), EncodeDateTime(2024, 6, 15, 10, 30, 0, 0));
  EXPECT_EQ(Date(), EncodeDate(2024, 6, 15));
  EXPECT_DOUBLE_EQ(Time(), EncodeTime(10, 30, 0, 0));
  TDateTime t = 1000.5;
  // The lambda reads t by reference, so a later assignment to t moves the clock without a new
  // hook. SetClock returns the function it replaced, here the fixture's.
  TClockFunc previous = SetClock([&] { return t; });
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous(), EncodeDateTime(2024, 6, 15, 10, 30, 0, 0));
  t = 2000.75;
  EXPECT_EQ(Now(), 2000.75);
  EXPECT_EQ(Date(), 2000);
  // an empty function brings the system clock back
  SetClock(nullptr);
  // Real time is unknown to the test, so it only checks that the hooked value is gone and the date
  // is plausible.
  EXPECT_NE(Now(), 2000.75);
  EXPECT_GT(Now(), EncodeDate(2000, 1, 1));
}

TEST_F(DateTimeTest, SystemAndFileTimes) {
  SYSTEMTIME st{};
  st.wYear = 2024;
  st.wMonth = 2;
  st.wDay = 29;
  st.wHour = 13;
  st.wMinute = 14;
  st.wSecond = 15;
  st.wMilliseconds = 16;
  TDateTime v = SystemTimeToDateTime(st);
  EXPECT_DOUBLE_EQ(v, EncodeDateTime(2024, 2, 29, 13, 14, 15, 16));
  SYSTEMTIME back = DateTimeToSystemTime(v);
  EXPECT_EQ(back.wYear, 2024);
  EXPECT_EQ(back.wDay, 29);
  // SYSTEMTIME counts weekdays from 0 and DayOfWeek from 1, so a Thursday is 4 here and 5 there.
  EXPECT_EQ(back.wDayOfWeek, 4);  // Thursday, counted from Sunday = 0
  EXPECT_EQ(back.wMilliseconds, 16);
  st.wMonth = 13;
  EXPECT_THROW(SystemTimeToDateTime(st), EConvertError);

  // local -> UTC file time -> local, in winter and in summer
  for (TDateTime local : {EncodeDateTime(2024, 1, 15, 12, 0, 0, 250), EncodeDateTime(2024, 7, 15, 12, 0, 0, 0)}) {
    // The file time itself depends on the machine's time zone, so only the round trip is compared.
    // Noon keeps clear of the night hours in which clocks usually change.
    FILETIME ft = LocalDateTimeToUtcFileTime(local);
    EXPECT_DOUBLE_EQ(UtcFileTimeToLocalDateTime(ft), local);
  }
  FILETIME bad{0xFFFFFFFF, 0xFFFFFFFF};
  EXPECT_THROW(UtcFileTimeToLocalDateTime(bad), EConvertError);
  // A FILETIME counts from 1601, so the year 1500 has no value in it.
  EXPECT_THROW(LocalDateTimeToUtcFileTime(EncodeDate(1500, 1, 1)), EConvertError);

  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1)), 0);
  // No time zone is applied: 11574 days of 86400 seconds make 999993600, and 01:46:40 adds the
  // missing 6400.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2001, 9, 9, 1, 46, 40, 0)), 1000000000);
  EXPECT_DOUBLE_EQ(UnixToDateTime(1000000000), EncodeDateTime(2001, 9, 9, 1, 46, 40, 0));
}

TEST_F(DateTimeTest, Patterns) {
  // Day, month, minute and second have one digit each and the hour is past 12, so padding, month
  // against minute and the 12-hour clock all show in the output.
  const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);  // a Tuesday
  struct {
    const wchar_t* pattern;
    const wchar_t* expected;
  } cases[] = {
      {L"yyyy-mm-dd hh:nn:ss.zzz", L"2024-03-05 14:07:09.045"},
      {L"d/m/yy", L"5.3.24"},
      {L"y yyy", L"24 2024"},
      {L"ddd dddd mmm mmmm", L"Tue Tuesday Mar March"},
      {L"DDD MMMM", L"Tue March"},
      {L"h:m:s z", L"14:7:9 45"},
      {L"hh:mm", L"14:07"},          // m after h: minutes
      {L"hh 'h' mm", L"14 h 07"},    // quoted text in between keeps it
      {L"dd.mm hh:mm", L"05.03 14:07"},
      {L"nn mm", L"07 03"},
      {L"mm", L"03"},
      {L"h:nn am/pm|h:nn AM/PM|h A/P|hh ampm", L"2:07 pm|2:07 PM|2 P|02 nachm."},
      {L"ddddd|dddddd", L"05.03.2024|Tuesday, 5. March 2024"},
      {L"t|tt", L"14:07|14:07:09"},
      {L"c", L"05.03.2024 14:07:09"},
      {L"", L"05.03.2024 14:07:09"},
      {L"'yyyy' \"mm\" yyyy", L"yyyy mm 2024"},
      {L"'open", L"open"},
      {L"dd x ab, q", L"05 x ab, q"},
      {L"[yyyy]", L"[2024]"},
  };
  // An am/pm, a/p or ampm marker turns its hour to the 12-hour clock even though it stands after
  // the hour. The first two copy the pattern's letter case; ampm takes the text from the settings.
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, v), c.expected) << c.pattern;

  struct {
    TDateTime value;
    const wchar_t* pattern;
    const wchar_t* expected;
  } more[] = {
      {EncodeDateTime(2024, 3, 5, 0, 30, 0, 0), L"h:nn am/pm", L"12:30 am"},
      {EncodeDateTime(2024, 3, 5, 12, 0, 0, 0), L"h:nn am/pm", L"12:00 pm"},
      {EncodeDateTime(2024, 3, 5, 11, 59, 0, 0), L"hh:nn a/p ampm", L"11:59 a vorm."},
      {EncodeDate(2024, 3, 5), L"c", L"05.03.2024"},  // midnight: no time
      {-1.25, L"yyyy-mm-dd hh:nn", L"1899-12-29 06:00"},
      {0, L"dddd", L"Saturday"},
  };
  // On the 12-hour clock both midnight and noon are written as 12. The pattern c leaves the time
  // out when the fraction is zero.
  for (const auto& c : more) EXPECT_EQ(FormatDateTime(c.pattern, c.value), c.expected) << c.pattern;

  TFormatSettings fs = Settings();
  fs.ShortDateFormat = L"ddddd";  // names itself: must end
  EXPECT_EQ(FormatDateTime(L"ddddd", v, fs), L"");
  fs = Settings();
  fs.DateSeparator = L'-';
  // The name arrays start at 0, so index 2 is March.
  fs.LongMonthNames[2] = L"M\u00e4rz";
  EXPECT_EQ(FormatDateTime(L"d/mmmm/yyyy", v, fs), L"5-M\u00e4rz-2024");

  EXPECT_EQ(DateToStr(v), L"05.03.2024");
  EXPECT_EQ(TimeToStr(v), L"14:07:09");
  EXPECT_EQ(DateTimeToStr(v), L"05.03.2024 14:07:09");
}

TEST_F(DateTimeTest, ParsesDates) {
  // ShortDateFormat gives the order of day, month and year, and DateSeparator the one character
  // accepted between them. The three records therefore read different texts as 5 March 2024.
  TFormatSettings dmy = Settings();
  TFormatSettings ymd = Settings();
  ymd.ShortDateFormat = L"yyyy/mm/dd";
  ymd.DateSeparator = L'-';
  TFormatSettings mdy = Settings();
  mdy.ShortDateFormat = L"m/d/yyyy";
  mdy.DateSeparator = L'/';
  struct {
    const TFormatSettings* fs;
    const wchar_t* text;
    TDateTime expected;  // 0: invalid
  } cases[] = {
      {&dmy, L"5.3.2024", EncodeDate(2024, 3, 5)},
      {&dmy, L" 05 . 03 . 2024 ", EncodeDate(2024, 3, 5)},
      {&dmy, L"5.3", EncodeDate(2024, 3, 5)},  // the clock's year
      {&dmy, L"1.1.24", EncodeDate(2024, 1, 1)},
      {&dmy, L"1.1.73", EncodeDate(2073, 1, 1)},  // 1974..2073 around 2024
      {&dmy, L"1.1.74", EncodeDate(1974, 1, 1)},
      {&dmy, L"1.1.0075", EncodeDate(75, 1, 1)},  // four digits: as written
      {&dmy, L"29.2.2023", 0},
      {&dmy, L"5.3.2024x", 0},
      {&dmy, L"5/3/2024", 0},
      {&dmy, L"5", 0},
      {&dmy, L"", 0},
      {&dmy, L"5.3.", 0},
      {&ymd, L"2024-03-05", EncodeDate(2024, 3, 5)},
      {&ymd, L"03-05", EncodeDate(2024, 3, 5)},
      {&mdy, L"3/5/2024", EncodeDate(2024, 3, 5)},
      {&mdy, L"13/5/2024", 0},
  };
  for (const auto& c : cases) {
    TDateTime v = -7;
    bool ok = TryStrToDate(c.text, v, *c.fs);
    EXPECT_EQ(ok, c.expected != 0) << c.text;
    if (ok) {
      EXPECT_EQ(v, c.expected) << c.text;
    }
    // The expected value 0 can mean invalid because no row asks for 1899-12-30, whose serial is 0.
    EXPECT_EQ(StrToDateDef(c.text, -7, *c.fs), c.expected != 0 ? c.expected : -7) << c.text;
  }
  // the years' window follows the clock
  SetClock([] { return EncodeDate(2090, 1, 1); });
  // The window runs from 50 years before the clock's year to 49 after it. With 2090 that is 2040
  // to 2139, so 30 becomes 2130 and 45 stays 2045.
  EXPECT_EQ(StrToDate(L"1.1.30"), EncodeDate(2130, 1, 1));
  EXPECT_EQ(StrToDate(L"1.1.45"), EncodeDate(2045, 1, 1));
  try {
    StrToDate(L"31.4.2024");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, L"'31.4.2024' is not a valid date");
  }
  // what DateToStr writes, StrToDate reads
  for (TDateTime d : {EncodeDate(2024, 12, 31), EncodeDate(1999, 1, 2)}) {
    // The clock still says 2090, yet 1999 comes back because both formats write four digits, which
    // bypass the window.
    EXPECT_EQ(StrToDate(DateToStr(d, mdy), mdy), d);
    EXPECT_EQ(StrToDate(DateToStr(d, ymd), ymd), d);
  }
}

TEST_F(DateTimeTest, ParsesTimes) {
  struct {
    const wchar_t* text;
    bool ok;
    int h, m, s, ms;
  } cases[] = {
      {L"14:07:09", true, 14, 7, 9, 0}, {L"14:07", true, 14, 7, 0, 0},   {L"7", true, 7, 0, 0, 0},
      {L"2:07 PM", true, 14, 7, 0, 0},  {L"2:07 pm", true, 14, 7, 0, 0}, {L"12:00 AM", true, 0, 0, 0, 0},
      {L"12:30 PM", true, 12, 30, 0, 0}, {L"nachm. 3:00", true, 15, 0, 0, 0},
      {L"14:07:09.5", true, 14, 7, 9, 500}, {L"14:07:09.045", true, 14, 7, 9, 45},
      {L"13:00 PM", false}, {L"0:00 AM", false}, {L"25:00", false}, {L"14:60", false},
      {L"14:", false},      {L"x", false},       {L"", false},      {L"14:07 x", false},
  };
  // With a marker the hour must be 1 to 12, so 13:00 PM and 0:00 AM fail. Digits after the seconds
  // are a decimal fraction: .5 is 500 ms and .045 is 45 ms.
  for (const auto& c : cases) {
    TDateTime v = -7;
    EXPECT_EQ(TryStrToTime(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, EncodeTime(c.h, c.m, c.s, c.ms)) << c.text;
    }
  }
  EXPECT_THROW(StrToTime(L"99"), EConvertError);
  // The long time format has no milliseconds, so only a time with none survives this trip.
  EXPECT_DOUBLE_EQ(StrToTime(TimeToStr(EncodeTime(23, 59, 58, 0))), EncodeTime(23, 59, 58, 0));
}

}  // namespace
