// Date-time, duration and trigger texts: ISO 8601 texts both ways (with the
// zone designator kept), durations with days and time parts, and the
// one-line description of each trigger type. Clock, UTC offset and locale
// are fixed by the tests.
#include "platform/rtl/Win.h"
#include "scheduling/WinTask.h"
#include "scheduling/tests/SchedDouble.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace scheddouble;
using testsupport::TScopedHook;

namespace {

// Feeds tables of inputs to the text functions and compares whole strings or values, so wording,
// separators and rounding are all pinned down. The fixture replaces the locale and the UTC offset
// for each test; some tests lay a second hook or a fixed clock over these to show which source a
// text depends on. The last test goes through the trigger wrapper, which reads its properties from
// a test double and puts the smaller pieces together into one sentence.
TDateTime At(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0) { return EncodeDateTime(Y, Mo, D, H, Mi, S, 0); }

// English names, ISO-like short date, 24-hour time.
TFormatSettings FixedLocale() {
  TFormatSettings s;
  s.DateSeparator = L'-';
  // In a format the slash stands for the date separator, so with the hyphen set above dates come
  // out as 2024-05-01.
  s.ShortDateFormat = L"yyyy/mm/dd";
  s.LongTimeFormat = L"hh:nn:ss";
  return s;
}

// GoogleTest builds a new fixture for each test, so the hooks are set up again every time and a
// test can't inherit another's locale.
class Texts : public testing::Test {
 protected:
  TScopedHook locale_{FormatSettings, FixedLocale()};
  // The offset is in minutes, so 60 appears as +01:00.
  TScopedHook offset_{SetUtcOffsetFunc, [](TDateTime) { return 60; }};
};

}  // namespace

TEST_F(Texts, CutNextNumber) {
  // The function skips to the first digits, returns them as a number and removes everything up to
  // their end. The result has 16 bits: 70000 - 65536 = 4464. Digits too many to convert give 0 but
  // are still removed, so a caller that loops over the text keeps moving forward.
  const struct {
    const wchar_t* Text;
    uint16_t Number;
    const wchar_t* Rest;
  } cases[] = {
      {L"2024-05-01", 2024, L"-05-01"},
      {L"T12H", 12, L"H"},
      {L"abc", 0, L""},  // no digit: everything goes
      {L"", 0, L""},
      {L"70000S", 4464, L"S"},       // the low 16 bits
      {L"99999999999M", 0, L"M"},    // too long for a number
  };
  for (const auto& c : cases) {
    // The call shortens its argument, so each case works on its own string, and the remainder is
    // checked after the number.
    std::wstring s = c.Text;
    EXPECT_EQ(c.Number, CutNextNumber(s)) << testing::PrintToString(c.Text);
    EXPECT_EQ(c.Rest, s) << testing::PrintToString(c.Text);
  }
}

TEST_F(Texts, IsoToDateTime) {
  // The zone is reported beside the value and never applied to it: 10:30 stays 10:30 with +02:00,
  // Z or -05:30. Fractions of a second are dropped. HasZone means that some text follows the time,
  // so it can be true with an empty Zone. An impossible date or hour 24 gives 0 and no zone, even
  // where a Z follows.
  const struct {
    const wchar_t* Text;
    TDateTime Value;
    bool HasZone;
    const wchar_t* Zone;
  } cases[] = {
      {L"2024-05-01T10:30:00+02:00", At(2024, 5, 1, 10, 30), true, L"+02:00"},  // the clock time as written
      {L"2024-05-01T10:30:00", At(2024, 5, 1, 10, 30), false, L""},
      {L"2024-05-01T10:30:00Z", At(2024, 5, 1, 10, 30), true, L"Z"},
      {L"2024-05-01T10:30:00-05:30", At(2024, 5, 1, 10, 30), true, L"-05:30"},
      {L"2024-05-01T10:30:00.250+01:00", At(2024, 5, 1, 10, 30), true, L"+01:00"},
      {L"2024-05-01T10:30:00 local", At(2024, 5, 1, 10, 30), true, L""},  // text, but no designator
      {L"2024-05-01", At(2024, 5, 1), false, L""},
      {L"2024-02-30T10:00:00", 0, false, L""},
      {L"2024-05-01T24:00:00Z", 0, false, L""},
      {L"none", 0, false, L""},
      {L"", 0, false, L""},
  };
  for (const auto& c : cases) {
    const TIsoDateTime r = IsoToDateTime(c.Text);
    EXPECT_DOUBLE_EQ(c.Value, r.Value) << testing::PrintToString(c.Text);
    EXPECT_EQ(c.HasZone, r.HasZone) << testing::PrintToString(c.Text);
    EXPECT_EQ(c.Zone, r.Zone) << testing::PrintToString(c.Text);
    EXPECT_DOUBLE_EQ(c.Value, IsoDateTimeValue(c.Text));
  }
}

TEST_F(Texts, DateTimeToIso) {
  testsupport::TFixedClock clock(At(2024, 1, 15, 12));
  const TDateTime may = At(2024, 5, 1, 10, 30);
  EXPECT_EQ(L"2024-05-01T10:30:00", DateTimeToIso(false, may));
  EXPECT_EQ(L"2024-05-01T10:30:00+01:00", DateTimeToIso(true, may));
  // 0.75 is 18:00 on day zero, 1899-12-30. A value on that day counts as a time without a date and
  // gives an empty text.
  EXPECT_EQ(L"", DateTimeToIso(true, 0.75));  // no date
  EXPECT_EQ(L"", DateTimeToIso(false, At(1899, 12, 30, 12)));
  // A designator given is written as it is, whatever the local offset.
  EXPECT_EQ(L"2024-05-01T10:30:00Z", DateTimeToIso(true, may, L"Z"));
  EXPECT_EQ(L"2024-05-01T10:30:00-07:00", DateTimeToIso(true, may, L"-07:00"));
  // The separators never follow the locale.
  TFormatSettings dotted = FixedLocale();
  dotted.DateSeparator = L'.';
  dotted.TimeSeparator = L'.';
  // This hook lies over the fixture's locale, so dots would show up in the text if the locale were
  // used.
  TScopedHook locale(FormatSettings, dotted);
  EXPECT_EQ(L"2024-05-01T10:30:00", DateTimeToIso(false, may));
}

TEST_F(Texts, ZoneAddedUsesTheOffsetValidAtThatDateTime) {
  // Summer time from April to October; the clock stands in winter.
  TScopedHook offset(SetUtcOffsetFunc, [](TDateTime T) {
    int y, m, d;
    DecodeDate(T, y, m, d);
    return m >= 4 && m <= 10 ? 120 : 60;
  });
  testsupport::TFixedClock clock(At(2024, 1, 15, 12));
  EXPECT_EQ(L"2024-07-01T08:00:00+02:00", DateTimeToIso(true, At(2024, 7, 1, 8)));
  EXPECT_EQ(L"2024-12-01T08:00:00+01:00", DateTimeToIso(true, At(2024, 12, 1, 8)));
  const struct {
    int Minutes;
    const wchar_t* Text;
  } offsets[] = {{0, L"Z"}, {-330, L"-05:30"}, {345, L"+05:45"}, {-600, L"-10:00"}};
  for (const auto& o : offsets) {
    // A new hook per round, gone before the next; the lambda's reference to the loop variable
    // stays valid for that time.
    TScopedHook fixed(SetUtcOffsetFunc, [&](TDateTime) { return o.Minutes; });
    EXPECT_EQ(std::wstring(L"2024-07-01T08:00:00") + o.Text, DateTimeToIso(true, At(2024, 7, 1, 8)));
  }
}

TEST_F(Texts, DurationToSeconds) {
  // Parts add up: P1DT1H1M1S is 86400 + 3600 + 60 + 1 = 90061, in either letter case. Weeks or
  // years make the whole text 0, even with days behind them as in P1Y2D, and so does a missing P.
  // A number with an unknown unit is skipped and reading goes on, so PT5X3H is 3 hours; a number
  // with no unit at the end is ignored.
  const struct {
    const wchar_t* Text;
    uint32_t Seconds;
  } cases[] = {
      {L"PT1H30M", 5400}, {L"PT45S", 45},        {L"pt2m", 120},          {L"P2D", 172800},
      {L"P1DT12H", 129600}, {L"p1dt1h1m1s", 90061}, {L"P1DT", 86400},    {L"PT72H", 259200},
      {L"P1W", 0},        {L"P1Y2D", 0},         {L"1H", 0},              {L"", 0},
      // Junk ends without a hang: the parts read so far, or nothing.
      {L"PTX", 0},        {L"P", 0},             {L"PT5", 0},             {L"PT", 0},
      {L"PT5X3H", 10800}, {L"PTHMS", 0},         {L"P1DX", 86400},        {L"PT1H5", 3600},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Seconds, DurationToSeconds(c.Text)) << testing::PrintToString(c.Text);
}

TEST_F(Texts, SecondsToDuration) {
  // Parts that are zero are left out: 3605 is PT1H5S with no minutes. The T appears just when a
  // time part follows, so 86400 is P1D but 172801 is P2DT1S. Zero seconds gives an empty text,
  // which reads back as 0.
  const struct {
    uint32_t Seconds;
    const wchar_t* Text;
  } cases[] = {
      {0, L""},           {45, L"PT45S"},        {5400, L"PT1H30M"},    {3605, L"PT1H5S"},
      {86400, L"P1D"},    {90000, L"P1DT1H"},    {129600, L"P1DT12H"},  {172801, L"P2DT1S"},
      {90061, L"P1DT1H1M1S"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Text, SecondsToDuration(c.Seconds)) << c.Seconds;
    EXPECT_EQ(c.Seconds, DurationToSeconds(c.Text)) << c.Seconds;  // and back
  }
}

TEST_F(Texts, DateTimeToText) {
  EXPECT_EQ(L"", DateTimeToText(At(1899, 12, 30)));
  // Dates before 2000 count as not set, so the last second of 1999 is still empty and the first
  // day of 2000 is shown.
  EXPECT_EQ(L"", DateTimeToText(At(1999, 12, 31, 23, 59, 59)));
  // At midnight the time is left out.
  EXPECT_EQ(L"2000-01-01", DateTimeToText(At(2000, 1, 1)));
  EXPECT_EQ(L"2024-05-01 10:30:00", DateTimeToText(At(2024, 5, 1, 10, 30)));
}

TEST_F(Texts, Pieces) {
  // The largest unit that fits is used and the rest is dropped: 5400 seconds is 1.5 hours and
  // reads as every hour, 150 seconds as every 2 minutes. A count of 1 loses its number here, while
  // the spans below keep it, as in 1 hour.
  const struct {
    uint32_t Seconds;
    const wchar_t* Text;
  } intervals[] = {
      {5400, L"every hour"},     {7200, L"every 2 hours"}, {60, L"every minute"},  {150, L"every 2 minutes"},
      {1, L"every second"},      {0, L"every 0 seconds"},  {86400, L"every day"},    {90000, L"every day"},
      {259200, L"every 3 days"},
  };
  for (const auto& i : intervals) EXPECT_EQ(i.Text, IntervalText(i.Seconds)) << i.Seconds;
  const struct {
    uint32_t Seconds;
    const wchar_t* Text;
  } spans[] = {{43200, L"12 hours"}, {3600, L"1 hour"}, {5400, L"1 hour"}, {1800, L"30 minutes"},
               {60, L"1 minute"},    {45, L"45 seconds"}, {86400, L"1 day"}, {172800, L"2 days"}};
  for (const auto& i : spans) EXPECT_EQ(i.Text, SpanText(i.Seconds)) << i.Seconds;
  // Bit 0 is Sunday and bit 6 Saturday, and 0x41 sets both. The weeks work alike: 0x11 has bits 0
  // and 4, First and Last.
  EXPECT_EQ(L"Sunday, Saturday", DaysOfWeekText(0x41));
  EXPECT_EQ(L"First, Last", WeeksOfMonthText(0x11));
  // Bit 0 is day 1, bit 30 is day 31 and bit 31 stands for the last day. That top bit makes the
  // int negative, so the mask must be tested bit by bit and not by its sign.
  EXPECT_EQ(L"1, 31, Last", DaysOfMonthText(static_cast<int>(0xC0000001u)));
  EXPECT_EQ(L"Last", DaysOfMonthText(static_cast<int>(0x80000000u)));
  EXPECT_EQ(L"", DaysOfWeekText(0));
  EXPECT_EQ(L"08:05", TimeText(At(2024, 5, 1, 8, 5)));
  // Names and separators come from the locale.
  TFormatSettings other = FixedLocale();
  other.LongMonthNames[0] = L"Januar";
  other.LongMonthNames[11] = L"Dezember";
  other.TimeSeparator = L'.';
  TScopedHook locale(FormatSettings, other);
  // 0x801 has bits 0 and 11, the first and last entries of the month names.
  EXPECT_EQ(L"Januar, Dezember", MonthsText(0x801));
  EXPECT_EQ(L"08.05", TimeText(At(2024, 5, 1, 8, 5)));
}

namespace {

// One trigger as the double will present it: text and number properties are kept apart, and a
// property not listed is left unset, as for a trigger without a start.
struct TTriggerCase {
  long Type;
  std::map<TTriggerProp, std::wstring> Texts;
  std::map<TTriggerProp, long> Ints;
  const wchar_t* Expected;
};

}  // namespace

TEST_F(Texts, TriggerStringOfEachType) {
  const std::wstring start = L"2024-05-06T08:00:00";
  using P = TTriggerProp;
  // The masks combine as in the piece tests: 0x22 is Monday and Friday, 0x80004001 is days 1, 15
  // and Last, month mask 0x4 is March. Last week comes from its own property, where -1 is the COM
  // true value, and joins the weeks of the mask. Without a start the starting part is dropped, and
  // a start with Z still shows its time as written despite the 60-minute offset. Types 6 and 7
  // ignore the start.
  const TTriggerCase cases[] = {
      {0, {{P::StartBoundary, start}}, {}, L"On an event, starting at 08:00 on 2024-05-06"},
      {0, {}, {}, L"On an event"},
      {1, {{P::StartBoundary, start + L"Z"}}, {}, L"At 08:00 on 2024-05-06"},
      // A days interval of 0 or 1 never shows the repetition.
      {2, {{P::StartBoundary, start}, {P::RepetitionInterval, L"PT1H"}}, {{P::DaysInterval, 1}}, L"At 08:00 every day"},
      {2, {{P::StartBoundary, start}}, {{P::DaysInterval, 0}}, L"At 08:00 every day"},
      {2, {{P::StartBoundary, start}}, {{P::DaysInterval, 3}}, L"At 08:00 every 3 days"},
      {2,
       {{P::StartBoundary, start}, {P::RepetitionInterval, L"PT30M"}, {P::RepetitionDuration, L"PT12H"}},
       {{P::DaysInterval, 2}},
       L"At 08:00 every 2 days - After triggered, repeat every 30 minutes for a duration of 12 hours"},
      {2,
       {{P::StartBoundary, start}, {P::RepetitionInterval, L"PT1H"}, {P::RepetitionDuration, L"P1D"}},
       {{P::DaysInterval, 2}},
       L"At 08:00 every 2 days - After triggered, repeat every hour for a duration of 1 day"},
      // No duration: the repetition goes on until the next start.
      {2,
       {{P::StartBoundary, start}, {P::RepetitionInterval, L"PT15M"}},
       {{P::DaysInterval, 2}},
       L"At 08:00 every 2 days - After triggered, repeat every 15 minutes indefinitely"},
      {3,
       {{P::StartBoundary, start}},
       {{P::WeeksInterval, 2}, {P::DaysOfWeek, 0x22}},
       L"At 08:00 every Monday, Friday of every 2 weeks, starting 2024-05-06"},
      {3, {{P::StartBoundary, start}}, {{P::WeeksInterval, 1}, {P::DaysOfWeek, 0x02}},
       L"At 08:00 every Monday of every week, starting 2024-05-06"},
      {4,
       {{P::StartBoundary, start}},
       {{P::DaysOfMonth, static_cast<long>(0x80004001u)}, {P::MonthsOfYear, 0x801}},
       L"At 08:00 on 1, 15, Last of January, December, starting 2024-05-06"},
      {5,
       {{P::StartBoundary, start}},
       {{P::WeeksOfMonth, 0x5}, {P::RunOnLastWeekOfMonth, -1}, {P::DaysOfWeek, 0x1}, {P::MonthsOfYear, 0x4}},
       L"Runs on the First, Third, Last Sunday, each March starting 2024-05-06"},
      {6, {{P::StartBoundary, start}}, {}, L"When computer is idle"},
      {7, {{P::StartBoundary, start}}, {}, L"When task is created or modified"},
      {8, {{P::StartBoundary, start}}, {}, L"At system startup, starting at 08:00 on 2024-05-06"},
      {9,
       {{P::StartBoundary, start}, {P::UserId, L"PC\\bob"}},
       {},
       L"At logon of PC\\bob, starting at 08:00 on 2024-05-06"},
      {9, {}, {}, L"At logon of any user"},
      {10, {{P::StartBoundary, start}}, {}, L"Unknown"},
      {11, {{P::StartBoundary, start}}, {}, L"Unknown"},
      {12, {{P::StartBoundary, start}}, {}, L"Unknown"},
  };
  for (const TTriggerCase& c : cases) {
    // Each case gets its own double, so properties set for one trigger can't leak into the next.
    TTriggersDouble triggers(std::make_shared<TCallLog>(), L"Triggers", L"Trigger");
    auto t = triggers.Add(c.Type);
    for (const auto& [p, v] : c.Texts) t->Texts[p] = v;
    for (const auto& [p, v] : c.Ints) t->Ints[p] = v;
    // The properties are filled in before the wrapper is made, so it makes no difference when it
    // reads them.
    TWinTaskTrigger trigger(0, t);
    EXPECT_EQ(c.Expected, trigger.TriggerString()) << "type " << c.Type;
  }
}
