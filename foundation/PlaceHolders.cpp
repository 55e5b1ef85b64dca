/*
 * Expands placeholders by running a text through tables in a fixed order, and supplies the
 * calendar numbers this needs. Date texts go through the date table, then the counters, then the
 * time table, all fed from one reading of the clock; path texts go through the user's folders and
 * then the environment's. The switch statements select by table index, so a table in the header
 * and its switch must be changed together. Each replacement works on the result of the one before,
 * so text inserted early is searched again for later placeholders.
 */
#include "platform/rtl/Win.h"
#include "foundation/PlaceHolders.h"
#include "foundation/InitProg.h"
#include "foundation/NumberUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/WinShell.h"
#include "platform/rtl/SysUtils.h"

#include <shlobj.h>

#include <cmath>
#include <functional>
#include <iterator>

namespace {

int Year(TDateTime D) {
  int y, m, d;
  DecodeDate(D, y, m, d);
  return y;
}

// The Thursday of the Monday-based week that holds D.
TDateTime WeekThursday(TDateTime D) { return std::floor(D) - (DayOfTheWeek(D) - 1) + 3; }

std::wstring Padded(int Width, int Value) { return ZeroPaddedStr(Width, Value); }

// Replaces Table[i] by Value(i) in Text, in table order; Value is asked only
// for placeholders that occur.
std::wstring ReplaceTable(std::wstring Text, const wchar_t* const* Table, size_t Count,
                          const std::function<std::wstring(size_t)>& Value) {
  // The search before Value(i) spares the lookups of user, computer and folders when their
  // placeholder does not occur.
  for (size_t i = 0; i < Count; ++i)
    if (TextPos(Table[i], Text) > 0) Text = ReplacePlaceholder(Text, Table[i], Value(i));
  return Text;
}

template <size_t N>
std::wstring ReplaceTable(std::wstring Text, const wchar_t* const (&Table)[N],
                          const std::function<std::wstring(size_t)>& Value) {
  return ReplaceTable(std::move(Text), Table, N, Value);
}

// The backslash after a drive colon stays, because "C:" alone means the current directory of that
// drive and not its root.
std::wstring WithoutDelimiter(std::wstring Path) {
  while (Path.size() > 1 && Path.back() == L'\\' && Path[Path.size() - 2] != L':') Path.pop_back();
  return Path;
}

}  // namespace

int DayOfTheYear(TDateTime Date) {
  // The whole part of a TDateTime counts days, so the difference to 1 January is 0 on that day and
  // the 1 is added: 1 February gives 31 + 1 = 32.
  return static_cast<int>(std::floor(Date) - EncodeDate(Year(Date), 1, 1)) + 1;
}

// Turns a week that starts with Sunday = 1 into one that starts with Monday = 1: Sunday gives (1 +
// 5) % 7 + 1 = 7, Monday (2 + 5) % 7 + 1 = 1.
int DayOfTheWeek(TDateTime Date) { return (DayOfWeek(Date) + 5) % 7 + 1; }

// Counts the Thursdays of the year up to the one in Date's week. If 30 December is a Monday, its
// Thursday is 2 January, so the result is (2 - 1) / 7 + 1 = 1 and WeekYear is the following year.
int WeekOfTheYear(TDateTime Date, int& WeekYear) {
  TDateTime thursday = WeekThursday(Date);
  WeekYear = Year(thursday);
  return (DayOfTheYear(thursday) - 1) / 7 + 1;
}

int WeekOfTheYear(TDateTime Date) {
  int year;
  return WeekOfTheYear(Date, year);
}

int WeekOfTheMonth(TDateTime Date) {
  int y, m, d;
  // The day is that of the week's Thursday, which can lie in a neighbouring month; a Thursday on
  // the 8th gives (8 - 1) / 7 + 1 = 2.
  DecodeDate(WeekThursday(Date), y, m, d);
  return (d - 1) / 7 + 1;
}

std::wstring YearAndWeekText(TDateTime Date) {
  int year, month, day;
  DecodeDate(Date, year, month, day);
  const int week = WeekOfTheYear(Date);
  // Days in January lie in weeks 1 to 5 or in week 52 or 53 of the year before, so 25 merely
  // divides the two groups.
  if (month == 1 && week > 25) --year;
  return Padded(4, year) + L"-" + Padded(2, week);
}

std::wstring ReplacePlaceholder(const std::wstring& Text, const std::wstring& Placeholder,
                                const std::wstring& Value) {
  return StringReplace(Text, Placeholder, Value, rfReplaceAll | rfIgnoreCase);
}

std::wstring RemoveFixedChars(const std::wstring& Text) { return RemoveChars(Text, L"."); }

std::wstring ReplaceDatePlaceholders(const std::wstring& Text, int Cycle) {
  if (Text.find(L'%') == std::wstring::npos) return Text;
  const TDateTime now = Now();
  int year, month, day, hour, minute, sec, msec;
  DecodeDateTime(now, year, month, day, hour, minute, sec, msec);
  const int week = WeekOfTheYear(now);
  const int dayOfYear = DayOfTheYear(now);
  const int dow = DayOfWeek(now) - 1;  // 0 = Sunday, as the name tables

  std::wstring s = ReplaceTable(Text, DatePlaceholders, [&](size_t i) -> std::wstring {
    switch (i) {
      case 0: return Padded(4, year) + L"-" + Padded(2, month) + L"-" + Padded(2, day);
      case 1: return YearAndWeekText(now);
      case 2: return RemoveFixedChars(FormatSettings.ShortDayNames[dow]);
      case 3: return RemoveFixedChars(FormatSettings.LongDayNames[dow]);
      case 4: return IntToStr(DayOfTheWeek(now));
      case 5: return Padded(3, dayOfYear);
      case 6: return Padded(2, week);
      case 7: return Padded(2, day);
      case 8: return IntToStr(WeekOfTheMonth(now));
      case 9: return Padded(2, month);
      case 10: return RemoveFixedChars(FormatSettings.LongMonthNames[month - 1]);
      case 11: return Padded(4, year);
      case 12: return GetCurrentUserName();
      default: return GetLocalComputerName();
    }
  });

  if (Cycle > 0) {
    // %d#n%, %w#n%, %m#n%, %v#n%: a counter with the cycle length n, taken
    // from the first occurrence of each kind.
    const struct {
      const wchar_t* Start;
      int Value;
    } counters[] = {{L"%d#", dayOfYear}, {L"%w#", week}, {L"%m#", month}, {L"%v#", Cycle}};
    for (const auto& c : counters) {
      int pos = TextPos(c.Start, s);
      if (pos == 0) continue;
      // TextPos counts from 1. The search starts behind the three characters of Start, so that the
      // opening "%" is not taken for the closing one.
      size_t close = s.find(L'%', static_cast<size_t>(pos - 1) + 3);
      if (close == std::wstring::npos) continue;
      const size_t first = static_cast<size_t>(pos - 1);
      const std::wstring placeholder = s.substr(first, close - first + 1);
      const std::wstring number = s.substr(first + 3, close - first - 3);
      int n = 0;
      std::wstring value;
      // A number that cannot be read or is 0 leaves value empty, which removes the placeholder and
      // keeps the division below from getting a zero.
      if (TryStrToInt(number, n) && n != 0) {
        int width = n >= 100 ? 3 : n < 10 ? 1 : 2;
        // The counter runs from 1 to n and is padded to the digits of n, up to three: week 32 with
        // n = 10 gives 31 % 10 + 1 = 2, shown as "02".
        value = Padded(width, (c.Value - 1) % n + 1);
      }
      s = ReplacePlaceholder(s, placeholder, value);
    }
  }

  return ReplaceTable(s, TimePlaceholders, [&](size_t i) -> std::wstring {
    switch (i) {
      case 0: return Padded(2, hour) + Padded(2, minute) + Padded(2, sec);
      case 1: return Padded(2, hour);
      case 2: return Padded(2, minute);
      case 7: return GetCurrentUserName();
      case 8: return GetLocalComputerName();
      default: return L"";  // literal counters without a number, %volume%, %mode%
    }
  });
}

std::wstring ReplacePathPlaceholders(const std::wstring& Text) {
  if (Text.find(L'%') == std::wstring::npos) return Text;
  std::wstring s = ReplaceTable(Text, FolderPlaceholders, [](size_t i) -> std::wstring {
    switch (i) {
      case 0: return GetSpecialFolder(CSIDL_PERSONAL);
      case 1: return GetSpecialFolder(CSIDL_APPDATA);
      case 2: return GetSpecialFolder(CSIDL_PROFILE);
      case 3: return GetSpecialFolder(CSIDL_DESKTOP);
      case 4: return GetSpecialFolder(CSIDL_FAVORITES);
      case 5: return GetProgramFilesFolder(0);
      case 6: return WithoutDelimiter(ProgramPath);
      case 7:
      case 9: return GetCurrentUserName();
      default: return GetLocalComputerName();
    }
  });
  // Names found in neither table, such as "%date%", stay in the text.
  return ReplaceTable(s, EnvFolderPlaceholders, [](size_t i) -> std::wstring {
    switch (i) {
      case 0: return GetSpecialFolder(CSIDL_APPDATA);
      case 1: return GetSpecialFolder(CSIDL_LOCAL_APPDATA);
      case 2: return GetAllUsersFolder();
      case 3: return GetPublicFolder();
      case 4: return GetProgramFilesFolder(4);
      case 5: return GetProgramFilesFolder(5);
      case 6: return GetProgramFilesFolder(2);
      case 7: return GetProgramFilesFolder(3);
      case 8: return GetAllUsersFolder();
      default: return GetSpecialFolder(CSIDL_PROFILE);
    }
  });
}

std::wstring PathBeforePlaceholders(const std::wstring& Path) {
  if (Path.find(L'%') == std::wstring::npos) return Path;
  std::wstring rest = Path, result;
  while (!rest.empty()) {
    std::wstring element = CutNextItem(rest, L'\\');
    // The first element with a "%" ends the result, even if later ones have none:
    // "D:\Backup\%date%\Logs" gives "D:\Backup\".
    if (element.find(L'%') != std::wstring::npos) break;
    result += element + L"\\";
  }
  return result;
}
