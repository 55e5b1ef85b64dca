// TDateTime: days since 1899-12-30 as a double, the fraction the time of
// day, local time unless a name says UTC. Before 1899-12-30 the integer part
// is still the day and the fraction's absolute value the time (-1.25 is
// 1899-12-29 06:00).
//
// Now(), Date() and Time() read one clock for the whole process, which
// SetClock replaces (tests set a fixed one).
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

using TDateTime = double;

// Days from 1899-12-30 to 1970-01-01.
constexpr TDateTime UnixDateDelta = 25569;

bool IsLeapYear(int Year);
int DaysInMonth(int Year, int Month);  // 0 for a month outside 1..12

// Years 1..9999. The raising forms raise EConvertError.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec);

// Rounded to the millisecond (23:59:59.9996 is the next day's midnight).
void DecodeDate(TDateTime DateTime, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime DateTime, int& Hour, int& Min, int& Sec, int& MSec);
void DecodeDateTime(TDateTime DateTime, int& Year, int& Month, int& Day, int& Hour, int& Min,
                    int& Sec, int& MSec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime DateTime);
// The same day NumberOfMonths later (or earlier), cut to the length of the
// target month; the time of day stays.
TDateTime IncMonth(TDateTime DateTime, int NumberOfMonths = 1);

// The clock: local date and time now. An empty function restores the system
// clock. SetClock returns the clock it replaces.
using TClockFunc = std::function<TDateTime()>;
TClockFunc SetClock(TClockFunc Clock);
TDateTime Now();
TDateTime Date();  // today, midnight
TDateTime Time();  // the time of day

// No zone conversion: the fields as they are. SystemTimeToDateTime raises
// EConvertError for invalid fields.
TDateTime SystemTimeToDateTime(const SYSTEMTIME& SystemTime);
SYSTEMTIME DateTimeToSystemTime(TDateTime DateTime);
// A UTC file time to local TDateTime and back, with the daylight-saving rule
// in force at that date. EConvertError when the value cannot be converted.
TDateTime UtcFileTimeToLocalDateTime(const FILETIME& FileTime);
FILETIME LocalDateTimeToUtcFileTime(TDateTime DateTime);
// Seconds since 1970-01-01 of the same zone, rounded to the nearest second.
int64_t DateTimeToUnix(TDateTime DateTime);
TDateTime UnixToDateTime(int64_t Seconds);

// The runtime's date-time patterns:
//   c  short date and long time (no time at midnight); an empty pattern is c
//   d dd ddd dddd ddddd dddddd  day, two-digit day, short/long day name,
//                               short/long date
//   m mm mmm mmmm               month, two digits, short/long name; right
//                               after h or hh they mean minutes
//   yy yyyy   h hh   n nn   s ss   z zzz   t tt (short/long time)
//   am/pm a/p (12-hour clock, case as written), ampm (TimeAMString/TimePMString)
//   /  date separator, : time separator, 'text' and "text" literally,
//   any other character as it is.
std::wstring FormatDateTime(std::wstring_view Format, TDateTime DateTime,
                            const TFormatSettings& Settings = FormatSettings);
std::wstring DateToStr(TDateTime DateTime, const TFormatSettings& Settings = FormatSettings);
std::wstring TimeToStr(TDateTime DateTime, const TFormatSettings& Settings = FormatSettings);
std::wstring DateTimeToStr(TDateTime DateTime, const TFormatSettings& Settings = FormatSettings);

// Dates in the order of ShortDateFormat (day, month and year, or year first,
// or month first) separated by DateSeparator; without a year the current
// one; a year of one or two digits lies within 50 years before and 49 after
// the current year. The raising forms raise EConvertError
// "'%s' is not a valid date".
bool TryStrToDate(std::wstring_view S, TDateTime& Value,
                  const TFormatSettings& Settings = FormatSettings);
TDateTime StrToDate(std::wstring_view S, const TFormatSettings& Settings = FormatSettings);
TDateTime StrToDateDef(std::wstring_view S, TDateTime Default,
                       const TFormatSettings& Settings = FormatSettings);
// hh[:nn[:ss[.zzz]]] with an optional AM/PM marker before or after
// (TimeAMString/TimePMString or "AM"/"PM"); "'%s' is not a valid time".
bool TryStrToTime(std::wstring_view S, TDateTime& Value,
                  const TFormatSettings& Settings = FormatSettings);
TDateTime StrToTime(std::wstring_view S, const TFormatSettings& Settings = FormatSettings);
