// TDateTime arithmetic, the process clock, date-time patterns and parsing.
//
// All decoding goes through one split of the value into a day number and
// milliseconds of the day (rounded to the millisecond), so formatting,
// decoding and the day of the week agree at the edges of a day.
#include "platform/rtl/DateTime.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

// Converts between day-count doubles, calendar fields, Windows time structures and text. Encoding
// checks the fields first and then joins a day number with a fraction. Text parsing ends in the
// same two Try encoders, so they hold the range checks on dates and times, and the raising
// functions wrap the Try forms. Formatting walks a pattern over one set of decoded fields and
// calls itself for patterns that stand for other patterns. The replaceable clock is process-wide
// state behind a mutex, and date parsing reads it too, to supply a missing year or the century of
// a short one.
constexpr int64_t MSecsPerDay = 86400000;
constexpr int64_t UnixDayOfZero = -25569;  // 1899-12-30 in days since 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end of a year.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
  // negative years: -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: April
  // gives 155 / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the distance from 0000-03-01 to 1970-01-01. For 1970-01-01 itself the year is 1969,
  // so era 4 gives 584388 and doe is 135080, which sum to 719468 and leave 0.
  return era * 146097 + doe - 719468;
}

// Undoes DaysFromCivil step by step: era, year of the era, day of the year, then month, all still
// counted from March.
void CivilFromDays(int64_t z, int& Year, int& Month, int& Day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take the leap days out before dividing by 365. The last one matters on the
  // final day of an era: doe 146096 becomes 145999 and gives year 399, where 146000 would give
  // 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months 10 and 11 of the March-based year are January and February, which is why the next line
  // adds one to the year for them.
  Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  Year = static_cast<int>(yoe + era * 400 + (Month <= 2));
}

// The fields of one value as Split yields them. All zeros mark a value that is no date, so code
// that indexes name tables by Month or DayOfWeek has to test for zero first.
struct TParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
  int DayOfWeek = 0;  // 1 = Sunday; 0 for a value that is no date
};

// The day is the integer part (towards zero), the time the fraction's
// absolute value. Values that are no dates (NaN, far out of range) give zeros.
TParts Split(TDateTime DateTime) {
  TParts p;
  // The bound also keeps the product below within int64_t and the year within int: 1e8 days are
  // 8.64e15 milliseconds.
  if (!std::isfinite(DateTime) || std::fabs(DateTime) > 1e8) return p;
  // Rounding once, before day and time are separated, lets a carry reach the day: 0.999999999999
  // becomes 86400000 ms, which is day 1 at 00:00 and not day 0 with an hour of 24.
  const int64_t t = std::llround(DateTime * MSecsPerDay);
  const int64_t day = t / MSecsPerDay;
  int64_t ms = t % MSecsPerDay;
  // The remainder takes the sign of the dividend. -1.25 is -108000000 ms, which splits into day -1
  // and -21600000 ms, and the absolute value of that is 06:00.
  if (ms < 0) ms = -ms;
  const int64_t unixDay = day + UnixDayOfZero;
  CivilFromDays(unixDay, p.Year, p.Month, p.Day);
  // Adding 7 and taking the remainder again keeps the result in 0..6 for days before 1970. Day 0
  // gives 4 + 1 = 5, a Thursday.
  p.DayOfWeek = static_cast<int>(((unixDay + 4) % 7 + 7) % 7) + 1;  // 1970-01-01 was a Thursday
  p.Hour = static_cast<int>(ms / 3600000);
  p.Min = static_cast<int>(ms / 60000 % 60);
  p.Sec = static_cast<int>(ms / 1000 % 60);
  p.MSec = static_cast<int>(ms % 1000);
  return p;
}

// For a negative day the time has to be subtracted, because Split reads the fraction by its
// absolute value: day -1 with 0.25 must become -1.25, while -0.75 would decode as day 0 at 18:00.
TDateTime Combine(TDateTime Date, TDateTime Time) { return Date < 0 ? Date - Time : Date + Time; }

[[noreturn]] void DateEncodeError() { throw EConvertError(L"Invalid argument to date encode"); }
[[noreturn]] void TimeEncodeError() { throw EConvertError(L"Invalid argument to time encode"); }

}  // namespace

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int DaysInMonth(int Year, int Month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  // The month has been checked above, so the table index stays within 0..11.
  return Month == 2 && IsLeapYear(Year) ? 29 : days[Month - 1];
}

// Leaves Date untouched when it returns false. The result is a whole number, midnight of the day;
// 1970-01-01 gives 25569.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
    return false;
  Date = static_cast<TDateTime>(DaysFromCivil(Year, Month, Day) - UnixDayOfZero);
  return true;
}

// Leaves Time untouched when it returns false. 24:00 and a second of 60 are refused, so the result
// is at least 0 and below 1.
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
    return false;
  // The largest sum is 86399999, which fits an int; the cast to double comes before the division
  // so that the fraction survives.
  Time = static_cast<TDateTime>(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
  TDateTime d;
  if (!TryEncodeDate(Year, Month, Day, d)) DateEncodeError();
  return d;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  TDateTime t;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, t)) TimeEncodeError();
  return t;
}

// Raises the date error before the time error when both parts are bad, since the date is passed
// through a check of its own just like the time; either way the type is EConvertError.
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec) {
  return Combine(EncodeDate(Year, Month, Day), EncodeTime(Hour, Min, Sec, MSec));
}

void DecodeDate(TDateTime DateTime, int& Year, int& Month, int& Day) {
  TParts p = Split(DateTime);
  Year = p.Year;
  Month = p.Month;
  Day = p.Day;
}

void DecodeTime(TDateTime DateTime, int& Hour, int& Min, int& Sec, int& MSec) {
  TParts p = Split(DateTime);
  Hour = p.Hour;
  Min = p.Min;
  Sec = p.Sec;
  MSec = p.MSec;
}

void DecodeDateTime(TDateTime DateTime, int& Year, int& Month, int& Day, int& Hour, int& Min,
                    int& Sec, int& MSec) {
  // Both calls split the same value with the same rounding, so a time that rounds up to midnight
  // comes with the following day.
  DecodeDate(DateTime, Year, Month, Day);
  DecodeTime(DateTime, Hour, Min, Sec, MSec);
}

int DayOfWeek(TDateTime DateTime) { return Split(DateTime).DayOfWeek; }

TDateTime IncMonth(TDateTime DateTime, int NumberOfMonths) {
  TParts p = Split(DateTime);
  // Counts months from year 0 so that year and month carry together. 2023-01-31 plus 1 is 24276 +
  // 0 + 1 = 24277, which divides into year 2023 and remainder 1, February; the day is then cut to
  // 28.
  int64_t months = static_cast<int64_t>(p.Year) * 12 + (p.Month - 1) + NumberOfMonths;
  // 12 is January of year 1 and 119999 December of 9999. The 64-bit sum keeps a large
  // NumberOfMonths from overflowing before this test.
  if (months < 12 || months >= 10000 * 12) DateEncodeError();
  int year = static_cast<int>(months / 12), month = static_cast<int>(months % 12) + 1;
  return EncodeDateTime(year, month, std::min(p.Day, DaysInMonth(year, month)), p.Hour, p.Min,
                        p.Sec, p.MSec);
}

// ---- Clock ----

namespace {

// A static inside a function is built on first use, so the lock and the slot below work even when
// another file's static initialiser asks for the time.
std::mutex& ClockLock() {
  static std::mutex m;
  return m;
}

TClockFunc& ClockSlot() {
  static TClockFunc clock;
  return clock;
}

}  // namespace

// Swaps the functions under the lock and hands back the old one, so a caller can put it back later
// with a second call.
TClockFunc SetClock(TClockFunc Clock) {
  std::lock_guard<std::mutex> lock(ClockLock());
  return std::exchange(ClockSlot(), std::move(Clock));
}

TDateTime Now() {
  TClockFunc clock;
  {
    // Only the copy is made under the lock. The clock itself runs after the lock is gone, so it
    // may call Now or SetClock without deadlocking on this non-recursive mutex, and a replaced
    // clock stays alive until the call ends.
    std::lock_guard<std::mutex> lock(ClockLock());
    clock = ClockSlot();
  }
  if (clock) return clock();
  SYSTEMTIME st;
  GetLocalTime(&st);
  return SystemTimeToDateTime(st);
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  // Reads the clock once; two reads could straddle midnight and mix two days. The absolute value
  // is needed for times before 1899-12-30, where the fraction is negative.
  TDateTime now = Now();
  return std::fabs(now - std::trunc(now));
}

// ---- System times ----

TDateTime SystemTimeToDateTime(const SYSTEMTIME& SystemTime) {
  // wDayOfWeek is ignored, since the date alone determines it.
  return EncodeDateTime(SystemTime.wYear, SystemTime.wMonth, SystemTime.wDay, SystemTime.wHour,
                        SystemTime.wMinute, SystemTime.wSecond, SystemTime.wMilliseconds);
}

SYSTEMTIME DateTimeToSystemTime(TDateTime DateTime) {
  TParts p = Split(DateTime);
  SYSTEMTIME st{};
  // Split can yield years below 0 or above 65535, which a WORD would wrap into a different year;
  // they are pinned to the ends of its range instead.
  st.wYear = static_cast<WORD>(std::clamp(p.Year, 0, 0xFFFF));
  st.wMonth = static_cast<WORD>(p.Month);
  st.wDay = static_cast<WORD>(p.Day);
  // SYSTEMTIME counts from 0 for Sunday, TParts from 1. A value that is no date gives 0 here as
  // well, along with a zero month and day.
  st.wDayOfWeek = static_cast<WORD>(p.DayOfWeek > 0 ? p.DayOfWeek - 1 : 0);
  st.wHour = static_cast<WORD>(p.Hour);
  st.wMinute = static_cast<WORD>(p.Min);
  st.wSecond = static_cast<WORD>(p.Sec);
  st.wMilliseconds = static_cast<WORD>(p.MSec);
  return st;
}

TDateTime UtcFileTimeToLocalDateTime(const FILETIME& FileTime) {
  SYSTEMTIME utc, local;
  // The null zone means the one currently set on the system. The order matters, because the second
  // call reads the utc that the first fills in.
  if (!FileTimeToSystemTime(&FileTime, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    throw EConvertError(L"Invalid file time");
  return SystemTimeToDateTime(local);
}

FILETIME LocalDateTimeToUtcFileTime(TDateTime DateTime) {
  SYSTEMTIME local = DateTimeToSystemTime(DateTime), utc;
  FILETIME ft;
  // FILETIME starts at 1601, so earlier years are refused before any call; this also catches the
  // zero year of a value that is no date. The later conversion can still fail when the shift to
  // UTC crosses that start.
  if (local.wYear < 1601 || local.wYear > 9999 || !TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
      !SystemTimeToFileTime(&utc, &ft))
    throw EConvertError(L"Invalid file time");
  return ft;
}

int64_t DateTimeToUnix(TDateTime DateTime) {
  // Rounds by the current floating-point mode, by default to nearest with halves to even. 25569.5
  // gives 43200.
  return std::llrint((DateTime - UnixDateDelta) * 86400.0);
}

TDateTime UnixToDateTime(int64_t Seconds) {
  return static_cast<TDateTime>(Seconds) / 86400.0 + UnixDateDelta;
}

// ---- Patterns ----

namespace {

// Changes a to z only and leaves every other character alone, so pattern letters are recognised
// independently of the locale.
wchar_t UpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

bool StartsWithNoCase(std::wstring_view S, size_t At, std::wstring_view Prefix) {
  // At must not exceed S.size(), because the unsigned subtraction would wrap. The test also covers
  // the indexing in the loop.
  if (S.size() - At < Prefix.size()) return false;
  for (size_t k = 0; k < Prefix.size(); ++k)
    if (UpperAscii(S[At + k]) != UpperAscii(Prefix[k])) return false;
  return true;
}

void AppendNumber(std::wstring& Out, int Value, int Digits) {
  std::wstring s = std::to_wstring(Value);
  // Digits is a minimum: shorter numbers get leading zeros and longer ones are never cut.
  if (static_cast<int>(s.size()) < Digits) Out.append(Digits - s.size(), L'0');
  Out += s;
}

// Whether an am/pm, a/p or ampm marker follows (outside quoted text).
bool TwelveHourClock(std::wstring_view F, size_t From) {
  // Sees just the pattern it is given, so a marker in an outer pattern does not change the hours
  // of a nested one.
  for (size_t i = From; i < F.size(); ++i) {
    wchar_t c = F[i];
    if (c == L'\'' || c == L'"') {
      size_t end = F.find(c, i + 1);
      if (end == std::wstring_view::npos) return false;
      i = end;
    } else if ((c == L'a' || c == L'A') &&
               (StartsWithNoCase(F, i, L"am/pm") || StartsWithNoCase(F, i, L"a/p") ||
                StartsWithNoCase(F, i, L"ampm"))) {
      return true;
    }
  }
  return false;
}

// Nested patterns (c, ddddd, t, ...) may name each other; Depth stops a loop.
void AppendPattern(std::wstring& Out, std::wstring_view F, const TParts& P, const TFormatSettings& Fs,
                   int Depth) {
  // The caller starts at 0, so two levels of nesting are expanded and a third adds nothing. A
  // ShortTimeFormat that contains t therefore ends instead of recursing forever.
  if (Depth > 2) return;
  wchar_t last = 0;  // the last pattern letter, to tell minutes from months
  size_t i = 0;
  while (i < F.size()) {
    const wchar_t c = F[i];
    wchar_t token = UpperAscii(c);
    if (token >= L'A' && token <= L'Z') {
      // Separators and quoted text leave last alone, so the mm of "hh:mm" still follows the hour.
      // Storing N afterwards means a further m is a month again.
      if (token == L'M' && last == L'H') token = L'N';
      last = token;
    } else {
      token = 0;
    }
    size_t count = 1;
    // A run of one letter, in either case, forms one token whose length picks the form. Other
    // characters are taken one at a time.
    if (token != 0)
      while (i + count < F.size() && UpperAscii(F[i + count]) == UpperAscii(c)) ++count;
    switch (token) {
      case L'Y':
        if (count <= 2)
          AppendNumber(Out, P.Year % 100, 2);
        else
          AppendNumber(Out, P.Year, 4);
        break;
      case L'M':
        if (count == 1)
          AppendNumber(Out, P.Month, 1);
        else if (count == 2)
          AppendNumber(Out, P.Month, 2);
        else if (P.Month >= 1)
          Out += count == 3 ? Fs.ShortMonthNames[P.Month - 1] : Fs.LongMonthNames[P.Month - 1];
        break;
      case L'N':
        AppendNumber(Out, P.Min, count == 1 ? 1 : 2);
        break;
      case L'D':
        if (count <= 2) {
          AppendNumber(Out, P.Day, static_cast<int>(count));
        } else if (count <= 4) {
          if (P.DayOfWeek >= 1)
            Out += count == 3 ? Fs.ShortDayNames[P.DayOfWeek - 1] : Fs.LongDayNames[P.DayOfWeek - 1];
        } else {
          AppendPattern(Out, count == 5 ? Fs.ShortDateFormat : Fs.LongDateFormat, P, Fs, Depth + 1);
        }
        break;
      case L'H': {
        int hour = P.Hour;
        // The marker usually stands after the hour, so the rest of the pattern is searched before
        // the hour is written. 0 and 12 both show as 12, and 13 as 1.
        if (TwelveHourClock(F, i + count)) {
          hour %= 12;
          if (hour == 0) hour = 12;
        }
        AppendNumber(Out, hour, count == 1 ? 1 : 2);
        break;
      }
      case L'S':
        AppendNumber(Out, P.Sec, count == 1 ? 1 : 2);
        break;
      case L'Z':
        AppendNumber(Out, P.MSec, count == 1 ? 1 : 3);
        break;
      case L'T':
        AppendPattern(Out, count == 1 ? Fs.ShortTimeFormat : Fs.LongTimeFormat, P, Fs, Depth + 1);
        break;
      case L'C':
        // A run of c is not one token: each c writes the date and time again.
        count = 1;
        AppendPattern(Out, Fs.ShortDateFormat, P, Fs, Depth + 1);
        // Tests the rounded fields, so a value within half a millisecond of midnight also shows no
        // time.
        if (P.Hour != 0 || P.Min != 0 || P.Sec != 0 || P.MSec != 0) {
          Out += L' ';
          AppendPattern(Out, Fs.LongTimeFormat, P, Fs, Depth + 1);
        }
        break;
      case L'A':
        if (StartsWithNoCase(F, i, L"am/pm")) {
          // The text is copied from the pattern itself, which keeps its case: "AM/PM" at 15:00
          // writes "PM". The count of 5 then steps over the whole marker rather than the run of
          // one letter.
          Out += P.Hour < 12 ? F.substr(i, 2) : F.substr(i + 3, 2);
          count = 5;
        } else if (StartsWithNoCase(F, i, L"a/p")) {
          Out += P.Hour < 12 ? F[i] : F[i + 2];
          count = 3;
        } else if (StartsWithNoCase(F, i, L"ampm")) {
          Out += P.Hour < 12 ? Fs.TimeAMString : Fs.TimePMString;
          count = 4;
        } else {
          Out += c;
          count = 1;
        }
        break;
      case 0:
        if (c == L'/') {
          if (Fs.DateSeparator != 0) Out += Fs.DateSeparator;
        } else if (c == L':') {
          if (Fs.TimeSeparator != 0) Out += Fs.TimeSeparator;
        } else if (c == L'\'' || c == L'"') {
          size_t end = F.find(c, i + 1);
          // Without a closing quote the text runs to the end of the pattern. For 'at' at position
          // 0, end is 3, two characters are written and count is 4, past both quotes; the min
          // keeps count within an unclosed pattern.
          if (end == std::wstring_view::npos) end = F.size();
          Out += F.substr(i + 1, end - i - 1);
          count = std::min(end + 1, F.size()) - i;
        } else {
          Out += c;
        }
        break;
      default:  // any other letter stands for itself
        Out += F.substr(i, count);
        break;
    }
    i += count;
  }
}

}  // namespace

std::wstring FormatDateTime(std::wstring_view Format, TDateTime DateTime, const TFormatSettings& Settings) {
  std::wstring out;
  // The value is split once here, so the date and time of all nested patterns come from the same
  // rounding.
  AppendPattern(out, Format.empty() ? std::wstring_view(L"c") : Format, Split(DateTime), Settings, 0);
  return out;
}

std::wstring DateToStr(TDateTime DateTime, const TFormatSettings& Settings) {
  return FormatDateTime(L"ddddd", DateTime, Settings);
}

std::wstring TimeToStr(TDateTime DateTime, const TFormatSettings& Settings) {
  return FormatDateTime(L"tt", DateTime, Settings);
}

std::wstring DateTimeToStr(TDateTime DateTime, const TFormatSettings& Settings) {
  return FormatDateTime(L"c", DateTime, Settings);
}

// ---- Parsing ----

namespace {

// A cursor over the input for the date and time parsers. Its reading methods skip spaces first,
// though not tabs, and go on from where the last one stopped. It holds a view, so the text must
// outlive it.
class TScanner {
 public:
  explicit TScanner(std::wstring_view S) : s_(S) {}
  void Blanks() {
    while (pos_ < s_.size() && s_[pos_] == L' ') ++pos_;
  }
  bool AtEnd() {
    Blanks();
    return pos_ == s_.size();
  }
  bool Char(wchar_t C) {
    Blanks();
    // A separator of 0 means none is set and never matches. On failure the cursor stays on the
    // character, so an optional part can be tried and passed over.
    if (C == 0 || pos_ >= s_.size() || s_[pos_] != C) return false;
    ++pos_;
    return true;
  }
  // Up to 9 decimal digits; Length receives how many there were.
  bool Number(int& Value, int& Length) {
    Blanks();
    Value = 0;
    Length = 0;
    while (pos_ < s_.size() && s_[pos_] >= L'0' && s_[pos_] <= L'9') {
      // Nine digits at most reach 999999999, which fits a 32-bit int; a tenth makes the number
      // invalid instead of overflowing.
      if (++Length > 9) return false;
      Value = Value * 10 + (s_[pos_++] - L'0');
    }
    return Length > 0;
  }
  // One of the texts, ignoring case; Which receives its index.
  bool Text(std::initializer_list<std::wstring_view> Texts, size_t& Which) {
    Blanks();
    std::wstring rest = AnsiUpperCase(s_.substr(pos_));
    Which = 0;
    for (std::wstring_view t : Texts) {
      // Empty texts are skipped, as they would match anywhere, but they still count in Which, so
      // the other indexes keep their meaning.
      if (!t.empty() && rest.compare(0, t.size(), AnsiUpperCase(t)) == 0) {
        pos_ += t.size();
        return true;
      }
      ++Which;
    }
    return false;
  }
  size_t Pos() const { return pos_; }
  wchar_t Peek() const { return pos_ < s_.size() ? s_[pos_] : 0; }
  void Skip() { ++pos_; }

 private:
  std::wstring_view s_;
  size_t pos_ = 0;
};

enum TDateOrder { doMDY, doDMY, doYMD };

// The first d, m or y outside quotes decides: "dd.mm.yyyy" gives doDMY. A format with none of them
// counts as month first.
TDateOrder DateOrder(std::wstring_view ShortDateFormat) {
  for (size_t i = 0; i < ShortDateFormat.size(); ++i) {
    wchar_t c = UpperAscii(ShortDateFormat[i]);
    if (c == L'\'' || c == L'"') {
      size_t end = ShortDateFormat.find(ShortDateFormat[i], i + 1);
      if (end == std::wstring_view::npos) break;
      i = end;
    } else if (c == L'Y') {
      return doYMD;
    } else if (c == L'M') {
      return doMDY;
    } else if (c == L'D') {
      return doDMY;
    }
  }
  return doMDY;
}

// A year of one or two digits within [current - 50, current + 49].
int ExpandYear(int Year, int Length) {
  // Length counts the digits typed, leading zeros included, so "0099" stays the year 99 while "99"
  // gets a century.
  if (Length > 2) return Year;
  int y, m, d;
  DecodeDate(Date(), y, m, d);
  // Starts in the current century and moves by one at most. With 2024 as the current year the
  // window is 1974..2073: 73 stays 2073, and 74 becomes 2074 and then 1974.
  int full = y / 100 * 100 + Year;
  if (full < y - 50) full += 100;
  if (full > y + 49) full -= 100;
  return full;
}

}  // namespace

bool TryStrToDate(std::wstring_view S, TDateTime& Value, const TFormatSettings& Settings) {
  TScanner sc(S);
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  if (!sc.Number(n1, l1) || !sc.Char(Settings.DateSeparator) || !sc.Number(n2, l2)) return false;
  bool withYear = sc.Char(Settings.DateSeparator);
  // Once a second separator is there the year is required, so "1/2/" fails.
  if (withYear && !sc.Number(n3, l3)) return false;
  if (!sc.AtEnd()) return false;
  int year, month, day;
  TDateOrder order = DateOrder(Settings.ShortDateFormat);
  // With two numbers, a year-first format reads them as month and day, the same as a month-first
  // one.
  if (!withYear) {
    int y, m, d;
    DecodeDate(Date(), y, m, d);
    year = y;
    if (order == doDMY) {
      day = n1;
      month = n2;
    } else {
      month = n1;
      day = n2;
    }
  } else if (order == doYMD) {
    year = ExpandYear(n1, l1);
    month = n2;
    day = n3;
  } else if (order == doDMY) {
    day = n1;
    month = n2;
    year = ExpandYear(n3, l3);
  } else {
    month = n1;
    day = n2;
    year = ExpandYear(n3, l3);
  }
  // Ranges are checked here alone; the scanner accepts any numbers. Value is written only on
  // success.
  return TryEncodeDate(year, month, day, Value);
}

TDateTime StrToDate(std::wstring_view S, const TFormatSettings& Settings) {
  TDateTime d;
  if (!TryStrToDate(S, d, Settings)) throw EConvertError(L"'" + std::wstring(S) + L"' is not a valid date");
  return d;
}

TDateTime StrToDateDef(std::wstring_view S, TDateTime Default, const TFormatSettings& Settings) {
  TDateTime d;
  return TryStrToDate(S, d, Settings) ? d : Default;
}

bool TryStrToTime(std::wstring_view S, TDateTime& Value, const TFormatSettings& Settings) {
  TScanner sc(S);
  size_t marker;
  // The text list alternates am and pm, so an even index is am and an odd one pm, whichever pair
  // matched.
  int half = -1;  // 0 am, 1 pm, -1 none
  auto scan_marker = [&] {
    if (sc.Text({Settings.TimeAMString, Settings.TimePMString, L"AM", L"PM"}, marker))
      half = static_cast<int>(marker % 2);
  };
  scan_marker();
  int hour, min = 0, sec = 0, msec = 0, len;
  if (!sc.Number(hour, len)) return false;
  // Each part is tried only when the one before it was present, so "7 PM" and "14" are complete
  // times with the rest left at zero.
  if (sc.Char(Settings.TimeSeparator)) {
    if (!sc.Number(min, len)) return false;
    if (sc.Char(Settings.TimeSeparator)) {
      if (!sc.Number(sec, len)) return false;
      if (sc.Char(Settings.DecimalSeparator)) {
        // a fraction of the second, to the millisecond
        int frac;
        // The digit count gives the fraction its scale: "5" becomes 500 ms and "05" 50 ms. Digits
        // past the third are dropped without rounding, so "1239" is 123.
        if (!sc.Number(frac, len)) return false;
        while (len < 3) frac *= 10, ++len;
        while (len > 3) frac /= 10, --len;
        msec = frac;
      }
    }
  }
  // A second marker is not looked for once one was read, so "AM 1 PM" fails at the end test below.
  if (half < 0) scan_marker();
  if (!sc.AtEnd()) return false;
  if (half >= 0) {
    // With a marker the hour must be 1..12. The remainder maps 12 to 0 before pm adds 12: 12 AM is
    // 0, 12 PM is 12 and 1 PM is 13.
    if (hour < 1 || hour > 12) return false;
    hour = hour % 12 + (half == 1 ? 12 : 0);
  }
  return TryEncodeTime(hour, min, sec, msec, Value);
}

TDateTime StrToTime(std::wstring_view S, const TFormatSettings& Settings) {
  TDateTime t;
  if (!TryStrToTime(S, t, Settings)) throw EConvertError(L"'" + std::wstring(S) + L"' is not a valid time");
  return t;
}
