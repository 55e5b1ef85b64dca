/*
 * Wraps the Windows Task Scheduler's COM objects in plain C++ types and turns its texts and
 * numbers (ISO dates, ISO durations, bit masks, type numbers) into values, readable sentences and
 * back. A caller connects first, which yields a scheduler holding one open folder; the folder
 * lists registered tasks, and a task's definition is reached through wrappers for its settings,
 * triggers and actions. The wrappers keep little state of their own: property calls go straight to
 * the scheduler's object, while the lists are copies that a refresh rebuilds. A refresh therefore
 * destroys the wrapper objects handed out earlier. A changed or new definition takes effect in the
 * scheduler when it is registered in a folder, which then reads its task list again. Scheduler
 * failures travel as EOleSysError, and the folder and connection code turns them into stored error
 * codes or results.
 */
#include "platform/rtl/Win.h"
#include "scheduling/WinTask.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/WinApiUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/com/TaskSchedApi.h"

#include <winsvc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <utility>

namespace {

// The principal's account, logon type and run level, a definition's user
// data and a trigger's type: a scheduler that has not implemented them
// (Wine's answers E_NOTIMPL) keeps its defaults, which are read as Fallback
// and written as nothing. The registration hands over the account and the
// logon type itself.
template <class F, class T>
T UnlessNotImplemented(F&& Get, T Fallback) {
  try {
    return Get();
  } catch (const EOleSysError& e) {
    // Any other error is a real failure and goes on to the caller; swallowing it here would make,
    // say, a refused access look like a default value.
    if (e.ErrorCode != E_NOTIMPL) throw;
    return Fallback;
  }
}
template <class F>
void UnlessNotImplemented(F&& Set) {
  // The reading form needs a result, so the writing form hands it a lambda that returns true and
  // throws that value away; an E_NOTIMPL thrown by Set ends here and the write is dropped.
  UnlessNotImplemented([&] { Set(); return true; }, false);
}

// VARIANT_TRUE is -1, not 1, which is why the readers in this code test such flags against 0 or
// VARIANT_FALSE and not against 1.
constexpr long VariantBool(bool Value) { return Value ? VARIANT_TRUE : VARIANT_FALSE; }

bool IsDigit(wchar_t C) { return C >= L'0' && C <= L'9'; }
wchar_t Upper(wchar_t C) { return static_cast<wchar_t>(std::towupper(C)); }
bool StartsWithLetter(const std::wstring& S, wchar_t Letter) { return !S.empty() && Upper(S[0]) == Letter; }

std::wstring Join(const std::vector<std::wstring>& Parts) {
  std::wstring r;
  for (const std::wstring& p : Parts) r += (r.empty() ? L"" : L", ") + p;
  return r;
}

// "Z", or a sign with hh, hhmm or hh:mm: kept as written. Anything else is
// no designator we could write back.
std::wstring ZoneDesignator(std::wstring Rest) {
  // The scheduler's dates may carry a fraction, as in ".1234567+01:00". The digits are skipped so
  // that the designator after them, here "+01:00", is still found.
  if (!Rest.empty() && Rest[0] == L'.') {  // fraction of a second
    size_t i = 1;
    while (i < Rest.size() && IsDigit(Rest[i])) ++i;
    Rest.erase(0, i);
  }
  if (Rest == L"Z" || Rest == L"z") return L"Z";
  // Three characters are the shortest offset, a sign and two hour digits; testing the size first
  // keeps the index reads below inside the text. "+1" therefore gives an empty result.
  if (Rest.size() < 3 || (Rest[0] != L'+' && Rest[0] != L'-') || !IsDigit(Rest[1]) || !IsDigit(Rest[2]))
    return {};
  if (Rest.size() == 3) return Rest;
  if (Rest.size() == 5 && IsDigit(Rest[3]) && IsDigit(Rest[4])) return Rest;
  if (Rest.size() == 6 && Rest[3] == L':' && IsDigit(Rest[4]) && IsDigit(Rest[5])) return Rest;
  return {};
}

// Minutes that local time is ahead of UTC at the given moment. The date matters: the conversion
// applies daylight saving for that date, so a summer date may give 120 where a winter date gives
// 60.
int SystemUtcOffset(TDateTime LocalTime) {
  SYSTEMTIME local = DateTimeToSystemTime(LocalTime), utc;
  if (local.wYear >= 1601 && TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) {
    try {
      // The difference of two TDateTime values is in days; 1440 turns it into minutes. Rounding is
      // needed because an hour, 1/24 of a day, has no exact binary form, and plain truncation
      // could turn 60 into 59.
      return static_cast<int>(std::lround((LocalTime - SystemTimeToDateTime(utc)) * 1440.0));
    } catch (const EConvertError&) {
    }
  }
  TIME_ZONE_INFORMATION tz;
  // Reached for dates before 1601, which SYSTEMTIME conversions do not take, and when a conversion
  // fails. Windows defines Bias as UTC minus local time, hence the change of sign: a Bias of -60
  // becomes 60.
  return GetTimeZoneInformation(&tz) == TIME_ZONE_ID_INVALID ? 0 : -static_cast<int>(tz.Bias);
}

// Holds the replacement for the system's offset calculation. As a static inside a function it is
// built on first use, so it can be set or asked during start-up of other code too. An empty
// function means the system is asked.
TUtcOffsetFunc& OffsetFunc() {
  static TUtcOffsetFunc f;
  return f;
}

// One level of double quotes removed, as the runtime's AnsiDequotedStr: a
// text that does not open with a quote, or whose quoted part is empty or
// unclosed without the text ending in a quote, comes back unchanged; two
// quotes inside stand for one.
std::wstring DequotedStr(const std::wstring& S) {
  if (S.empty() || S[0] != L'"') return S;
  std::wstring r;
  size_t i = 1;
  while (i < S.size()) {
    if (S[i] == L'"') {
      // A doubled quote is tested before a single one is taken as the end; otherwise the first of
      // the pair would close the text.
      if (i + 1 < S.size() && S[i + 1] == L'"') {
        r += L'"';
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    r += S[i++];
  }
  // i at the end of the text means that no closing quote stopped the loop, or that it was the last
  // character; the test of the last character tells the two apart. With text after the closing
  // quote, as in "C:\a.exe" /x, the quoted part alone is returned.
  if ((r.empty() || i >= S.size()) && S.back() != L'"') return S;
  return r;
}

// Covers a path wrapped in two pairs of quotes. DequotedStr sees the first two characters as an
// empty quoted part and returns nothing; here the outer pair is cut off instead, so ""C:\a.exe""
// comes back as "C:\a.exe" with one pair left. A bare pair of quotes still gives an empty path.
std::wstring DequotePath(const std::wstring& S) {
  std::wstring r = DequotedStr(S);
  if (r.empty() && S.size() > 2 && S.front() == L'"' && S.back() == L'"') return S.substr(1, S.size() - 2);
  return r;
}

// The size test comes first because substr with a start computed from a longer suffix would wrap
// around. Case is ignored, and an empty suffix matches any text, so callers for whom that is wrong
// must test for it themselves.
bool EndsWithText(const std::wstring& S, const std::wstring& Suffix) {
  return S.size() >= Suffix.size() && AnsiSameText(std::wstring_view(S).substr(S.size() - Suffix.size()), Suffix);
}

// ---- enumerations and the scheduler's values ----

TWinTaskTriggerType TriggerTypeOf(long Value) {
  // Numbers 0 to 9 are the same on both sides. The scheduler's next one is 11, so 10, negative
  // numbers and the -1 used for an unreadable type come out as ttCustom.
  if (Value >= 0 && Value <= 9) return static_cast<TWinTaskTriggerType>(Value);
  return Value == 11 ? ttSessionStateChange : ttCustom;
}

// The way back from TriggerTypeOf: types up to ttLogon keep their number, ttSessionStateChange
// becomes 11 and ttCustom 12, which TriggerTypeOf reads as ttCustom again.
long TriggerTypeValue(TWinTaskTriggerType Type) {
  if (Type <= ttLogon) return Type;
  return Type == ttSessionStateChange ? 11 : 12;
}

// The scheduler's action numbers have a gap between 0 and 5, so they are mapped one by one; 0 and
// unknown numbers are read as taExec.
TWinTaskActionType ActionTypeOf(long Value) {
  switch (Value) {
    case 5: return taCom;
    case 6: return taMail;
    case 7: return taMessage;
    default: return taExec;
  }
}

long ActionTypeValue(TWinTaskActionType Type) {
  // Indexed by TWinTaskActionType, so the order must stay that of the enumeration: taExec, taCom,
  // taMail, taMessage.
  constexpr long values[] = {0, 5, 6, 7};
  return values[Type];
}

// Indexed by TThreadPriority. The scheduler counts the other way round, with 0 the most urgent and
// 10 the least.
constexpr long PriorityValues[] = {10, 9, 7, 5, 3, 1, 0};  // tpIdle .. tpTimeCritical

// Eleven scheduler levels fall into seven priorities, so reading and writing back can move a
// value: 8 is read as tpLower and written as 7, while 4 and 6 are read as tpNormal and written as
// 5. The values in PriorityValues themselves come back unchanged.
TThreadPriority PriorityOf(long Value) {
  switch (Value) {
    case 0: return tpTimeCritical;
    case 1: return tpHighest;
    case 2:
    case 3: return tpHigher;
    case 7:
    case 8: return tpLower;
    case 9: return tpLowest;
    case 10: return tpIdle;
    default: return tpNormal;
  }
}

// Indexed by TWinTaskTriggerType, not by the scheduler's number: the session state text is at 10
// although the scheduler calls that type 11. RN_ marks the texts for translation; LoadResString
// looks them up when they are used.
const wchar_t* const TriggerTypeTexts[] = {
    RN_(L"On an event"),    RN_(L"One time"),   RN_(L"Daily"),
    RN_(L"Weekly"),         RN_(L"Monthly"),    RN_(L"Monthly"),
    RN_(L"On idle"),        RN_(L"On task creation/modification"),
    RN_(L"At startup"),     RN_(L"At log on"),  RN_(L"On session state change"),
    RN_(L"Custom trigger"),
};

const wchar_t* const ActionTypeTexts[] = {
    RN_(L"Start a program"),
    RN_(L"File handler"),
    RN_(L"Send an email"),
    RN_(L"Display a message"),
};

const wchar_t* const CompatibilityTexts[] = {
    RN_(L"deprecated"), RN_(L"Windows XP"), RN_(L"Windows Vista"), RN_(L"Windows 7"), RN_(L"Windows 10"),
};

// Indexed by TWinTaskStatus; a status added to the enumeration needs its text at the same place
// here.
const wchar_t* const StatusTexts[] = {
    RN_(L"Unknown"), RN_(L"Ready"), RN_(L"Queued"), RN_(L"Running"), RN_(L"Disabled"),
};

[[noreturn]] void ListIndexError(int Index) {
  throw EListError(Format(LoadResString(L"List index out of bounds (%d)"), {Index}));
}

// Bounds check shared by the lists of actions, triggers, tasks and folders. A bad index raises
// EListError. The returned reference points to an object owned by the list and is gone once that
// entry is removed or the list is rebuilt.
template <class T>
T& ItemAt(const std::vector<std::unique_ptr<T>>& Items, int Index) {
  if (Index < 0 || Index >= static_cast<int>(Items.size())) ListIndexError(Index);
  return *Items[static_cast<size_t>(Index)];
}

}  // namespace

// ---- dates, durations and texts ----

uint16_t CutNextNumber(std::wstring& S) {
  // Takes the first run of digits out of S together with whatever stands before it, so repeated
  // calls walk through a text: "2024-03-05" gives 2024 and leaves "-03-05", then 3, then 5. S is
  // changed in place, and what follows the number stays for the caller to look at.
  size_t first = 0;
  while (first < S.size() && !IsDigit(S[first])) ++first;
  size_t end = first;
  while (end < S.size() && IsDigit(S[end])) ++end;
  const std::wstring digits = S.substr(first, end - first);
  S.erase(0, end);
  int n = 0;
  // Without a digit in the text the number is 0 and S is now empty. IsoToDateTime relies on this
  // for dates without a time, whose missing parts become midnight.
  if (!TryStrToInt(digits, n)) n = 0;
  return static_cast<uint16_t>(n);
}

TIsoDateTime IsoToDateTime(const std::wstring& Text) {
  TIsoDateTime r;
  if (Text.empty()) return r;
  std::wstring s = Text;
  int parts[6];
  // Takes year, month, day, hour, minute and second in this order, whatever separates them. From
  // "2024-03-05T08:30:00+01:00" the six numbers are taken and "+01:00" is left in s for the zone.
  for (int& p : parts) p = CutNextNumber(s);
  TDateTime date, time;
  if (!TryEncodeDate(parts[0], parts[1], parts[2], date) || !TryEncodeTime(parts[3], parts[4], parts[5], 0, time))
    return r;
  // In a TDateTime the fraction is the time of day counted away from zero even for negative dates:
  // -1.25 is 6:00 on the day numbered -1. Adding the time there would give -0.75, a different day.
  // The value stays in the text's own clock time; the zone is not applied to it.
  r.Value = date >= 0 ? date + time : date - time;
  r.HasZone = !s.empty();
  if (r.HasZone) r.Zone = ZoneDesignator(s);
  return r;
}

TDateTime IsoDateTimeValue(const std::wstring& Text) { return IsoToDateTime(Text).Value; }

// Returns the function that was set before, so that a caller can put it back when it is done.
TUtcOffsetFunc SetUtcOffsetFunc(TUtcOffsetFunc Func) { return std::exchange(OffsetFunc(), std::move(Func)); }

int UtcOffsetAt(TDateTime LocalTime) {
  const TUtcOffsetFunc& f = OffsetFunc();
  return f ? f(LocalTime) : SystemUtcOffset(LocalTime);
}

std::wstring DateTimeToIso(bool AddZone, TDateTime DateTime, const std::wstring& Zone) {
  // Values below 1 have no date part and stand for "no date"; they become an empty text, which the
  // setters of boundaries treat as nothing to write.
  if (DateTime < 1.0) return {};
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(DateTime, y, mo, d, h, mi, s, ms);
  wchar_t buf[40];
  std::swprintf(buf, 40, L"%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
  std::wstring r = buf;
  if (!AddZone) return r;
  // A designator that came with the original text goes before the calculated one, so a date read
  // with "+01:00" is written with "+01:00" even on a machine in another zone.
  if (!Zone.empty()) return r + Zone;
  const int offset = UtcOffsetAt(DateTime);
  if (offset == 0) return r + L"Z";
  // Sign and amount are written apart so that the minutes do not get a sign of their own: -210
  // gives "-03:30".
  const int a = std::abs(offset);
  std::swprintf(buf, 40, L"%c%02d:%02d", offset < 0 ? L'-' : L'+', a / 60, a % 60);
  return r + buf;
}

// Reads ISO 8601 durations made of days, hours, minutes and seconds: "P1DT2H30M" is 86400 + 7200 +
// 1800 = 95400. Letters may be in either case. An empty text, one without the leading P, or one
// that starts with another date unit gives 0.
uint32_t DurationToSeconds(const std::wstring& Text) {
  if (!StartsWithLetter(Text, L'P')) return 0;
  std::wstring s = Text.substr(1);
  uint32_t result = 0;
  if (!StartsWithLetter(s, L'T')) {
    const uint32_t days = CutNextNumber(s);
    if (!StartsWithLetter(s, L'D')) return 0;  // years, months, weeks
    result = days * 86400u;
    s.erase(0, 1);
    if (!StartsWithLetter(s, L'T')) return result;
  }
  // Every round takes a number or empties the text.
  while (!s.empty()) {
    // The "T" needs no step of its own, since CutNextNumber skips whatever stands before the
    // digits. In "T30M" it takes 30 and leaves "M", which picks the factor 60. A number at the end
    // without a unit letter is not counted.
    const uint32_t n = CutNextNumber(s);
    if (s.empty()) break;
    switch (Upper(s[0])) {
      case L'H': result += n * 3600u; break;
      case L'M': result += n * 60u; break;
      case L'S': result += n; break;
      default: break;
    }
    s.erase(0, 1);
  }
  return result;
}

// The opposite of DurationToSeconds, leaving out units that are zero: 95400 gives "P1DT2H30M", and
// 86400 gives "P1D" without a "T", which must not stand without a time part. Zero gives an empty
// text, not "PT0S"; a caller that needs a written zero has to supply it.
std::wstring SecondsToDuration(uint32_t Seconds) {
  if (Seconds == 0) return {};
  const uint32_t days = Seconds / 86400, rest = Seconds % 86400;
  std::wstring r = L"P";
  if (days > 0) r += std::to_wstring(days) + L"D";
  if (rest > 0) {
    const uint32_t h = rest / 3600, m = rest % 3600 / 60, s = rest % 60;
    r += L"T";
    if (h > 0) r += std::to_wstring(h) + L"H";
    if (m > 0) r += std::to_wstring(m) + L"M";
    if (s > 0) r += std::to_wstring(s) + L"S";
  }
  return r;
}

std::wstring DateTimeToText(TDateTime DateTime) {
  // Zero dates and others before 2000 are shown as an empty text, so a task without a usable run
  // time gets a blank instead of a date from 1899.
  if (DateTime < EncodeDate(2000, 1, 1)) return {};
  return DateTimeToStr(DateTime);
}

std::wstring TimeText(TDateTime DateTime) { return FormatDateTime(L"hh:nn", DateTime); }

std::wstring CountText(const std::wstring& Singular, const std::wstring& PluralFmt, uint32_t N) {
  return N == 1 ? Singular : SafeFormat(PluralFmt, {N});
}

// Names one unit, the largest that fits: 7200 gives "every 2 hours" and 172800 "every 2 days".
// Days are dealt with first, so h is at most 23 below. The text contains its own "every"; SpanText
// works the same way without it.
std::wstring IntervalText(uint32_t Seconds) {
  if (Seconds >= 86400)
    return CountText(LoadResString(L"every day"), LoadResString(L"every %u days"), Seconds / 86400);
  const uint32_t h = Seconds / 3600, m = Seconds % 3600 / 60, s = Seconds % 60;
  if (h > 0) return CountText(LoadResString(L"every hour"), LoadResString(L"every %u hours"), h);
  if (m > 0) return CountText(LoadResString(L"every minute"), LoadResString(L"every %u minutes"), m);
  return CountText(LoadResString(L"every second"), LoadResString(L"every %u seconds"), s);
}

std::wstring SpanText(uint32_t Seconds) {
  if (Seconds >= 86400) return CountText(LoadResString(L"1 day"), LoadResString(L"%u days"), Seconds / 86400);
  const uint32_t h = Seconds / 3600, m = Seconds % 3600 / 60, s = Seconds % 60;
  if (h > 0) return CountText(LoadResString(L"1 hour"), LoadResString(L"%u hours"), h);
  if (m > 0) return CountText(LoadResString(L"1 minute"), LoadResString(L"%u minutes"), m);
  return CountText(LoadResString(L"1 second"), LoadResString(L"%u seconds"), s);
}

// Bit i stands for LongDayNames[i], so a mask of 6, bits 1 and 2, joins the second and third
// names. An empty mask gives an empty text.
std::wstring DaysOfWeekText(int Mask) {
  std::vector<std::wstring> parts;
  for (int i = 0; i < 7; ++i)
    if (Mask & (1 << i)) parts.push_back(FormatSettings.LongDayNames[i]);
  return Join(parts);
}

// Bits 0 to 3 are the first to fourth week and bit 4, value 16, the last one. The callers set that
// bit from the separate last-week flag.
std::wstring WeeksOfMonthText(int Mask) {
  const wchar_t* const names[] = {RN_(L"First"), RN_(L"Second"), RN_(L"Third"), RN_(L"Fourth"), RN_(L"Last")};
  std::vector<std::wstring> parts;
  for (int i = 0; i < 5; ++i)
    if (Mask & (1 << i)) parts.push_back(LoadResString(names[i]));
  return Join(parts);
}

std::wstring DaysOfMonthText(int Mask) {
  // Bit 31 is the sign bit of an int, so the tests are made on an unsigned copy. Bit i below that
  // is day i + 1, and bit 31 is the last day of the month: 0x80000001 gives "1, Last".
  const uint32_t bits = static_cast<uint32_t>(Mask);
  std::vector<std::wstring> parts;
  for (int i = 0; i < 31; ++i)
    if (bits & (1u << i)) parts.push_back(std::to_wstring(i + 1));
  if (bits & 0x80000000u) parts.push_back(LoadResString(L"Last"));
  return Join(parts);
}

std::wstring MonthsText(int Mask) {
  std::vector<std::wstring> parts;
  for (int i = 0; i < 12; ++i)
    if (Mask & (1 << i)) parts.push_back(FormatSettings.LongMonthNames[i]);
  return Join(parts);
}

// ---- TWinTaskAction ----

TWinTaskAction::TWinTaskAction(int Index, std::shared_ptr<TSchedAction> Action) : FIndex(Index) {
  SetTaskAction(std::move(Action));
}

// The pointer is used at once, so it must not be null. FActionType is the type at this moment,
// whereas ActionType() asks the scheduler's object anew.
void TWinTaskAction::SetTaskAction(std::shared_ptr<TSchedAction> Value) {
  pAction = std::move(Value);
  FActionType = ActionTypeOf(pAction->Int(TActionProp::Type));
}

TWinTaskActionType TWinTaskAction::ActionType() const { return ActionTypeOf(pAction->Int(TActionProp::Type)); }

std::wstring TWinTaskAction::ActionTypeAsString() const { return LoadResString(ActionTypeTexts[ActionType()]); }

std::wstring TWinTaskAction::Id() const { return pAction->Text(TActionProp::Id); }
void TWinTaskAction::SetId(const std::wstring& Value) { pAction->SetText(TActionProp::Id, Value); }
// Quotes are taken off on reading, so that the path can be compared or used as a file name.
// SetPath writes its value as given: a caller who wants quotes in the definition must put them
// there.
std::wstring TWinTaskAction::Path() const { return DequotePath(pAction->Text(TActionProp::Path)); }
void TWinTaskAction::SetPath(const std::wstring& Value) { pAction->SetText(TActionProp::Path, Value); }
std::wstring TWinTaskAction::Arguments() const { return pAction->Text(TActionProp::Arguments); }
void TWinTaskAction::SetArguments(const std::wstring& Value) { pAction->SetText(TActionProp::Arguments, Value); }
std::wstring TWinTaskAction::WorkingDirectory() const { return pAction->Text(TActionProp::WorkingDirectory); }
void TWinTaskAction::SetWorkingDirectory(const std::wstring& Value) {
  pAction->SetText(TActionProp::WorkingDirectory, Value);
}

// ---- TWinTaskActions ----

TWinTaskAction& TWinTaskActions::New(TWinTaskActionType AActionType) {
  // Create adds the action to the definition, and Add then appends its wrapper. Both sides grow at
  // the end, which keeps wrapper index i matched to the scheduler's item i + 1.
  return Add(FTask.pDefinition->Actions()->Create(ActionTypeValue(AActionType)));
}

// Wraps an action that is already in the definition and does not add one to it; TWinTask::Refresh
// uses it for that. The index is the count before the new entry. References to earlier items
// survive the growth, because the vector holds pointers.
TWinTaskAction& TWinTaskActions::Add(std::shared_ptr<TSchedAction> AAction) {
  FItems.push_back(std::make_unique<TWinTaskAction>(Count(), std::move(AAction)));
  return *FItems.back();
}

void TWinTaskActions::ClearAll() {
  // The definition goes first: if the scheduler throws, the wrappers are still there and still
  // match it. Remove keeps the same order for the same reason.
  FTask.pDefinition->Actions()->Clear();
  FItems.clear();
}

void TWinTaskActions::Remove(int AIndex) {
  Items(AIndex);  // checks the index
  // The scheduler counts from 1. Removing index 1 of three removes its item 2, and the wrapper
  // that had index 2 is renumbered to 1 below, so FIndex remains the position in the list.
  FTask.pDefinition->Actions()->Remove(AIndex + 1);
  FItems.erase(FItems.begin() + AIndex);
  for (int i = AIndex; i < Count(); ++i) FItems[static_cast<size_t>(i)]->FIndex = i;
}

TWinTaskAction& TWinTaskActions::Items(int Index) const { return ItemAt(FItems, Index); }

// ---- TWinTaskTrigger ----

TWinTaskTrigger::TWinTaskTrigger(int Index, std::shared_ptr<TSchedTrigger> Trigger) : FIndex(Index) {
  SetTaskTrigger(std::move(Trigger));
}

void TWinTaskTrigger::SetTaskTrigger(std::shared_ptr<TSchedTrigger> Value) {
  pTrigger = std::move(Value);
  // A type that the scheduler does not implement is read as -1 and becomes ttCustom. The type is
  // kept because it decides which properties the methods below may touch; TWinTaskTriggers::New
  // replaces it with the type it asked for.
  FTriggerType = TriggerTypeOf(UnlessNotImplemented([&] { return pTrigger->Int(TTriggerProp::Type); }, -1L));
  const TIsoDateTime start = IsoToDateTime(pTrigger->Text(TTriggerProp::StartBoundary));
  // The start's way of writing its zone is remembered here, and Boundary uses it for start and end
  // alike. A trigger without a zone is therefore written back without one, and its meaning does
  // not change from local to fixed time.
  FTimeZone = start.HasZone;
  FZone = start.Zone;
}

// Guards the type-specific properties. The scheduler's trigger kinds do not share them, so the
// getters answer 0, false or an empty text for other kinds and the setters do nothing; callers can
// go through a whole page of values without asking for the type.
bool TWinTaskTrigger::Is(std::initializer_list<TWinTaskTriggerType> Types) const {
  for (TWinTaskTriggerType t : Types)
    if (t == FTriggerType) return true;
  return false;
}

std::wstring TWinTaskTrigger::Boundary(TDateTime Value) const { return DateTimeToIso(FTimeZone, Value, FZone); }

void TWinTaskTrigger::SetTextUnlessNone(TTriggerProp Prop, const std::wstring& Value) {
  // Skips the write if there is nothing to set and nothing to clear, which spares schedulers that
  // do not implement the property. An empty value is still written when a text is present, since
  // that is how a limit or an end is removed.
  if (Value.empty() && UnlessNotImplemented([&] { return pTrigger->Text(Prop); }, std::wstring()).empty()) return;
  pTrigger->SetText(Prop, Value);
}

std::wstring TWinTaskTrigger::TriggerTypeAsString() const { return LoadResString(TriggerTypeTexts[FTriggerType]); }

// Builds a sentence from the trigger's current properties. The start boundary supplies both the
// time of day and the date, in the clock time in which it is written. Numbers without a case of
// their own give "Unknown".
std::wstring TWinTaskTrigger::TriggerString() const {
  TSchedTrigger& t = *pTrigger;
  const long type = t.Int(TTriggerProp::Type);
  const TDateTime start = IsoDateTimeValue(t.Text(TTriggerProp::StartBoundary));
  const std::wstring time = TimeText(start);
  const std::wstring day = DateToStr(std::trunc(start));
  auto startingAt = [&]() -> std::wstring {
    // Event, startup and logon triggers can do without a start; a value below 1 means there is
    // none, and the phrase is left out.
    return start >= 1 ? SafeFormat(LoadResString(L", starting at %0:s on %1:s"), {time, day}) : L"";
  };
  switch (type) {
    case 0: return LoadResString(L"On an event") + startingAt();
    case 1: return SafeFormat(LoadResString(L"At %0:s on %1:s"), {time, day});
    case 2: {
      // The interval is a 16-bit value in the scheduler. Masking undoes the sign extension to
      // long, so that a stored -1 would count as 65535 and not as a huge unsigned number. The
      // weeks below are treated alike.
      const unsigned interval = static_cast<unsigned>(t.Int(TTriggerProp::DaysInterval)) & 0xFFFF;
      if (interval <= 1) return SafeFormat(LoadResString(L"At %s every day"), {time});
      std::wstring r = SafeFormat(LoadResString(L"At %0:s every %1:u days"), {time, interval});
      const std::wstring repeat = t.Text(TTriggerProp::RepetitionInterval);
      if (!repeat.empty()) {
        // The interval text brings its own "every"; no duration repeats indefinitely.
        const uint32_t duration = DurationToSeconds(t.Text(TTriggerProp::RepetitionDuration));
        r += duration == 0
                 ? SafeFormat(LoadResString(L" - After triggered, repeat %s indefinitely"),
                              {IntervalText(DurationToSeconds(repeat))})
                 : SafeFormat(LoadResString(L" - After triggered, repeat %0:s for a duration of %1:s"),
                              {IntervalText(DurationToSeconds(repeat)), SpanText(duration)});
      }
      return r;
    }
    case 3: {
      const unsigned weeks = static_cast<unsigned>(t.Int(TTriggerProp::WeeksInterval)) & 0xFFFF;
      const std::wstring days = DaysOfWeekText(t.Int(TTriggerProp::DaysOfWeek));
      if (weeks <= 1)
        return SafeFormat(LoadResString(L"At %0:s every %1:s of every week, starting %2:s"), {time, days, day});
      return SafeFormat(LoadResString(L"At %0:s every %1:s of every %2:u weeks, starting %3:s"),
                        {time, days, weeks, day});
    }
    case 4:
      return SafeFormat(LoadResString(L"At %0:s on %1:s of %2:s, starting %3:s"),
                        {time, DaysOfMonthText(t.Int(TTriggerProp::DaysOfMonth)),
                         MonthsText(t.Int(TTriggerProp::MonthsOfYear)), day});
    case 5: {
      // The scheduler keeps the last week in a flag of its own; it is merged as bit 4 so that one
      // function names them all. Week bit 1 with the flag set gives 17, "First, Last".
      const int weeks = t.Int(TTriggerProp::WeeksOfMonth) | (t.Int(TTriggerProp::RunOnLastWeekOfMonth) ? 16 : 0);
      return SafeFormat(LoadResString(L"Runs on the %0:s %1:s, each %2:s starting %3:s"),
                        {WeeksOfMonthText(weeks), DaysOfWeekText(t.Int(TTriggerProp::DaysOfWeek)),
                         MonthsText(t.Int(TTriggerProp::MonthsOfYear)), day});
    }
    case 6: return LoadResString(L"When computer is idle");
    case 7: return LoadResString(L"When task is created or modified");
    case 8: return LoadResString(L"At system startup") + startingAt();
    case 9: {
      const std::wstring user = t.Text(TTriggerProp::UserId);
      return (user.empty() ? LoadResString(L"At logon of any user")
                           : SafeFormat(LoadResString(L"At logon of %s"), {user})) +
             startingAt();
    }
    default: return LoadResString(L"Unknown");
  }
}

std::wstring TWinTaskTrigger::Id() const { return pTrigger->Text(TTriggerProp::Id); }
void TWinTaskTrigger::SetId(const std::wstring& Value) { pTrigger->SetText(TTriggerProp::Id, Value); }
bool TWinTaskTrigger::Enabled() const { return pTrigger->Int(TTriggerProp::Enabled) != 0; }
void TWinTaskTrigger::SetEnabled(bool Value) { pTrigger->SetInt(TTriggerProp::Enabled, VariantBool(Value)); }

TDateTime TWinTaskTrigger::StartTime() const { return IsoDateTimeValue(pTrigger->Text(TTriggerProp::StartBoundary)); }
void TWinTaskTrigger::SetStartTime(TDateTime Value) { pTrigger->SetText(TTriggerProp::StartBoundary, Boundary(Value)); }
TDateTime TWinTaskTrigger::EndTime() const { return IsoDateTimeValue(pTrigger->Text(TTriggerProp::EndBoundary)); }
void TWinTaskTrigger::SetEndTime(TDateTime Value) { SetTextUnlessNone(TTriggerProp::EndBoundary, Boundary(Value)); }

uint32_t TWinTaskTrigger::ExecutionTimeLimit() const {
  return DurationToSeconds(pTrigger->Text(TTriggerProp::ExecutionTimeLimit));
}
void TWinTaskTrigger::SetExecutionTimeLimit(uint32_t Value) {
  SetTextUnlessNone(TTriggerProp::ExecutionTimeLimit, SecondsToDuration(Value));
}
uint32_t TWinTaskTrigger::Interval() const {
  return DurationToSeconds(pTrigger->Text(TTriggerProp::RepetitionInterval));
}
void TWinTaskTrigger::SetInterval(uint32_t Value) {
  SetTextUnlessNone(TTriggerProp::RepetitionInterval, SecondsToDuration(Value));
}
uint32_t TWinTaskTrigger::Duration() const {
  return DurationToSeconds(pTrigger->Text(TTriggerProp::RepetitionDuration));
}
void TWinTaskTrigger::SetDuration(uint32_t Value) {
  SetTextUnlessNone(TTriggerProp::RepetitionDuration, SecondsToDuration(Value));
}
bool TWinTaskTrigger::StopAtDurationEnd() const {
  return pTrigger->Int(TTriggerProp::RepetitionStopAtDurationEnd) != 0;
}
void TWinTaskTrigger::SetStopAtDurationEnd(bool Value) {
  // Clearing a flag that is already clear, or that cannot be read, is no change and is not
  // written. True goes through to the scheduler and may fail there.
  if (!Value &&
      UnlessNotImplemented([&] { return pTrigger->Int(TTriggerProp::RepetitionStopAtDurationEnd); }, 0L) == 0)
    return;
  pTrigger->SetInt(TTriggerProp::RepetitionStopAtDurationEnd, VariantBool(Value));
}

int TWinTaskTrigger::DaysInterval() const {
  return Is({ttDaily}) ? static_cast<int>(pTrigger->Int(TTriggerProp::DaysInterval) & 0xFFFF) : 0;
}
// For daily triggers, and for values above 0; anything else leaves the old interval in place
// without an error.
void TWinTaskTrigger::SetDaysInterval(int Value) {
  if (Is({ttDaily}) && Value > 0) pTrigger->SetInt(TTriggerProp::DaysInterval, Value);
}
int TWinTaskTrigger::DaysOfWeek() const {
  return Is({ttWeekly, ttMonthlyDow}) ? pTrigger->Int(TTriggerProp::DaysOfWeek) : 0;
}
void TWinTaskTrigger::SetDaysOfWeek(int Value) {
  // 127 is all seven day bits. An empty mask is refused, since a weekly trigger without a day
  // would have nothing to run on.
  if (Is({ttWeekly, ttMonthlyDow}) && Value >= 1 && Value <= 127) pTrigger->SetInt(TTriggerProp::DaysOfWeek, Value);
}
int TWinTaskTrigger::WeeksInterval() const { return Is({ttWeekly}) ? pTrigger->Int(TTriggerProp::WeeksInterval) : 0; }
void TWinTaskTrigger::SetWeeksInterval(int Value) {
  if (Is({ttWeekly}) && Value > 0) pTrigger->SetInt(TTriggerProp::WeeksInterval, Value);
}
int TWinTaskTrigger::DaysOfMonth() const { return Is({ttMonthly}) ? pTrigger->Int(TTriggerProp::DaysOfMonth) : 0; }
void TWinTaskTrigger::SetDaysOfMonth(int Value) {
  // Tested against 0 and not for being positive, because bit 31 makes the int negative and is a
  // valid choice of day.
  if (Is({ttMonthly}) && Value != 0) pTrigger->SetInt(TTriggerProp::DaysOfMonth, Value);
}
int TWinTaskTrigger::MonthsOfYear() const {
  return Is({ttMonthly, ttMonthlyDow}) ? pTrigger->Int(TTriggerProp::MonthsOfYear) : 0;
}
void TWinTaskTrigger::SetMonthsOfYear(int Value) {
  // 4095 is all twelve month bits; 0 and larger masks leave the months as they are.
  if (Is({ttMonthly, ttMonthlyDow}) && Value >= 1 && Value <= 4095) pTrigger->SetInt(TTriggerProp::MonthsOfYear, Value);
}
bool TWinTaskTrigger::RunOnLastDayOfMonth() const {
  return Is({ttMonthly}) && pTrigger->Int(TTriggerProp::RunOnLastDayOfMonth) != 0;
}
void TWinTaskTrigger::SetRunOnLastDayOfMonth(bool Value) {
  if (Is({ttMonthly})) pTrigger->SetInt(TTriggerProp::RunOnLastDayOfMonth, VariantBool(Value));
}
// Gives one mask for first to last week, with the scheduler's separate flag as 16, the form
// WeeksOfMonthText takes. For a fourth-and-last-week trigger that is 8 + 16 = 24.
int TWinTaskTrigger::WeeksOfMonth() const {
  if (!Is({ttMonthlyDow})) return 0;
  return pTrigger->Int(TTriggerProp::WeeksOfMonth) | (pTrigger->Int(TTriggerProp::RunOnLastWeekOfMonth) ? 16 : 0);
}
void TWinTaskTrigger::SetWeeksOfMonth(int Value) {
  if (Is({ttMonthlyDow}) && Value >= 1 && Value <= 31) pTrigger->SetInt(TTriggerProp::WeeksOfMonth, Value);
}
bool TWinTaskTrigger::RunOnLastWeekOfMonth() const {
  return Is({ttMonthlyDow}) && pTrigger->Int(TTriggerProp::RunOnLastWeekOfMonth) != 0;
}
void TWinTaskTrigger::SetRunOnLastWeekOfMonth(bool Value) {
  if (Is({ttMonthlyDow})) pTrigger->SetInt(TTriggerProp::RunOnLastWeekOfMonth, VariantBool(Value));
}
// Random delay belongs to the five calendar types and Delay below to event, startup and logon
// triggers, so at most one of the two is in use for a trigger.
uint32_t TWinTaskTrigger::RandomDelay() const {
  return Is({ttTime, ttDaily, ttWeekly, ttMonthly, ttMonthlyDow})
             ? DurationToSeconds(pTrigger->Text(TTriggerProp::RandomDelay))
             : 0;
}
void TWinTaskTrigger::SetRandomDelay(uint32_t Value) {
  if (Is({ttTime, ttDaily, ttWeekly, ttMonthly, ttMonthlyDow}))
    SetTextUnlessNone(TTriggerProp::RandomDelay, SecondsToDuration(Value));
}
uint32_t TWinTaskTrigger::Delay() const {
  return Is({ttEvent, ttBoot, ttLogon}) ? DurationToSeconds(pTrigger->Text(TTriggerProp::Delay)) : 0;
}
void TWinTaskTrigger::SetDelay(uint32_t Value) {
  if (Is({ttEvent, ttBoot, ttLogon})) SetTextUnlessNone(TTriggerProp::Delay, SecondsToDuration(Value));
}
std::wstring TWinTaskTrigger::LogonUserId() const { return Is({ttLogon}) ? pTrigger->Text(TTriggerProp::UserId) : L""; }
void TWinTaskTrigger::SetLogonUserId(const std::wstring& Value) {
  if (Is({ttLogon})) pTrigger->SetText(TTriggerProp::UserId, Value);
}
std::wstring TWinTaskTrigger::Subscription() const {
  return Is({ttEvent}) ? pTrigger->Text(TTriggerProp::Subscription) : L"";
}
void TWinTaskTrigger::SetSubscription(const std::wstring& Value) {
  if (Is({ttEvent})) pTrigger->SetText(TTriggerProp::Subscription, Value);
}

// Can be called for any type: the start time is set on all of them, while SetLogonUserId ignores
// triggers other than logon ones.
void TWinTaskTrigger::SetToDefault(const std::wstring& AUserId) {
  SetStartTime(Now());
  SetLogonUserId(AUserId);
}

// ---- TWinTaskTriggers ----

TWinTaskTrigger& TWinTaskTriggers::New(TWinTaskTriggerType ATriggerType) {
  // Add reads the type from the scheduler first and may end up with ttCustom. The correction after
  // it has to come before properties are set, or SetLogonUserId, for one, would take a logon
  // trigger for another kind and drop the user.
  TWinTaskTrigger& t = Add(FTask.pDefinition->Triggers()->Create(TriggerTypeValue(ATriggerType)));
  // Made as this type, whether the scheduler can tell it or not (Wine's cannot).
  t.FTriggerType = ATriggerType;
  return t;
}

TWinTaskTrigger& TWinTaskTriggers::Add(std::shared_ptr<TSchedTrigger> ATrigger) {
  FItems.push_back(std::make_unique<TWinTaskTrigger>(Count(), std::move(ATrigger)));
  return *FItems.back();
}

void TWinTaskTriggers::ClearAll() {
  FTask.pDefinition->Triggers()->Clear();
  FItems.clear();
}

void TWinTaskTriggers::Remove(int AIndex) {
  // Checks the index: it throws before the definition is touched, so a bad index changes neither
  // side.
  Items(AIndex);
  FTask.pDefinition->Triggers()->Remove(AIndex + 1);
  FItems.erase(FItems.begin() + AIndex);
  for (int i = AIndex; i < Count(); ++i) FItems[static_cast<size_t>(i)]->FIndex = i;
}

TWinTaskTrigger& TWinTaskTriggers::Items(int Index) const { return ItemAt(FItems, Index); }

// ---- TWinTaskIdleSettings ----

TWinTaskIdleSettings::TWinTaskIdleSettings(std::shared_ptr<TSchedIdleSettings> AIdleSettings)
    : pIdleSettings(std::move(AIdleSettings)) {}

// Both idle times are in seconds here and durations in the definition: 600 is written as "PT10M".
// Zero is written as an empty text, and an empty text is read as zero.
uint32_t TWinTaskIdleSettings::IdleDuration() const {
  return DurationToSeconds(pIdleSettings->Text(TIdleProp::IdleDuration));
}
void TWinTaskIdleSettings::SetIdleDuration(uint32_t Value) {
  pIdleSettings->SetText(TIdleProp::IdleDuration, SecondsToDuration(Value));
}
uint32_t TWinTaskIdleSettings::WaitTimeout() const {
  return DurationToSeconds(pIdleSettings->Text(TIdleProp::WaitTimeout));
}
void TWinTaskIdleSettings::SetWaitTimeout(uint32_t Value) {
  pIdleSettings->SetText(TIdleProp::WaitTimeout, SecondsToDuration(Value));
}
bool TWinTaskIdleSettings::StopOnIdleEnd() const { return pIdleSettings->Int(TIdleProp::StopOnIdleEnd) != 0; }
void TWinTaskIdleSettings::SetStopOnIdleEnd(bool Value) {
  pIdleSettings->SetInt(TIdleProp::StopOnIdleEnd, VariantBool(Value));
}
bool TWinTaskIdleSettings::RestartOnIdle() const { return pIdleSettings->Int(TIdleProp::RestartOnIdle) != 0; }
void TWinTaskIdleSettings::SetRestartOnIdle(bool Value) {
  pIdleSettings->SetInt(TIdleProp::RestartOnIdle, VariantBool(Value));
}

// ---- TWinTaskSettings ----

TWinTaskSettings::TWinTaskSettings(std::shared_ptr<TSchedSettings> ASettings) : pSettings(std::move(ASettings)) {}
TWinTaskSettings::~TWinTaskSettings() = default;

bool TWinTaskSettings::Flag(TSettingsProp P) const { return pSettings->Int(P) != 0; }
void TWinTaskSettings::SetFlag(TSettingsProp P, bool Value) { pSettings->SetInt(P, VariantBool(Value)); }

bool TWinTaskSettings::AllowDemandStart() const { return Flag(TSettingsProp::AllowDemandStart); }
void TWinTaskSettings::SetAllowDemandStart(bool Value) { SetFlag(TSettingsProp::AllowDemandStart, Value); }
bool TWinTaskSettings::AllowHardTerminate() const { return Flag(TSettingsProp::AllowHardTerminate); }
void TWinTaskSettings::SetAllowHardTerminate(bool Value) { SetFlag(TSettingsProp::AllowHardTerminate, Value); }

TWinTaskCompatibility TWinTaskSettings::Compatibility() const {
  const long v = pSettings->Int(TSettingsProp::Compatibility);
  // Numbers outside 0 to 4, such as those of a newer Windows, are read as tcWin10, which also
  // keeps the index into CompatibilityTexts in range.
  return v >= 0 && v <= 4 ? static_cast<TWinTaskCompatibility>(v) : tcWin10;
}
void TWinTaskSettings::SetCompatibility(TWinTaskCompatibility Value) {
  pSettings->SetInt(TSettingsProp::Compatibility, Value);
}

// In whole hours; -1 means that no deletion is set, which differs from 0, delete at once. An empty
// text must be told apart before the conversion, since DurationToSeconds gives 0 for both.
int TWinTaskSettings::DeleteExpiredTaskAfter() const {
  const std::wstring text = pSettings->Text(TSettingsProp::DeleteExpiredTaskAfter);
  return text.empty() ? -1 : static_cast<int>(DurationToSeconds(text) / 3600);
}
void TWinTaskSettings::SetDeleteExpiredTaskAfter(int Value) {
  const std::wstring text =
      Value < 0 ? L"" : Value == 0 ? L"PT0S" : SecondsToDuration(static_cast<uint32_t>(Value) * 3600u);
  pSettings->SetText(TSettingsProp::DeleteExpiredTaskAfter, text);
}

bool TWinTaskSettings::DisallowOnBatteries() const { return Flag(TSettingsProp::DisallowStartIfOnBatteries); }
void TWinTaskSettings::SetDisallowOnBatteries(bool Value) { SetFlag(TSettingsProp::DisallowStartIfOnBatteries, Value); }

// Hours, unlike the trigger's limit of the same name, which is in seconds: "P3D" reads as 72, and
// 72 is written as "P3D". Parts of an hour are cut off on reading.
uint32_t TWinTaskSettings::ExecutionTimeLimit() const {
  return DurationToSeconds(pSettings->Text(TSettingsProp::ExecutionTimeLimit)) / 3600;
}
void TWinTaskSettings::SetExecutionTimeLimit(uint32_t Value) {
  pSettings->SetText(TSettingsProp::ExecutionTimeLimit, SecondsToDuration(Value * 3600u));
}

bool TWinTaskSettings::Hidden() const { return Flag(TSettingsProp::Hidden); }
void TWinTaskSettings::SetHidden(bool Value) { SetFlag(TSettingsProp::Hidden, Value); }

TWinTaskIdleSettings& TWinTaskSettings::IdleSettings() {
  // Fetched on first use and then kept, so repeated calls return the same wrapper. It belongs to
  // this settings object and goes with it when TWinTask::Refresh makes a new one.
  if (!FIdleSettings) FIdleSettings = std::make_unique<TWinTaskIdleSettings>(pSettings->IdleSettings());
  return *FIdleSettings;
}

TMultipleInstances TWinTaskSettings::MultipleInstances() const {
  const long v = pSettings->Int(TSettingsProp::MultipleInstances);
  // An unknown policy number is read as miParallel, so the cast does not produce a value outside
  // the enumeration.
  return v >= 0 && v <= 3 ? static_cast<TMultipleInstances>(v) : miParallel;
}
void TWinTaskSettings::SetMultipleInstances(TMultipleInstances Value) {
  pSettings->SetInt(TSettingsProp::MultipleInstances, Value);
}

TThreadPriority TWinTaskSettings::Priority() const { return PriorityOf(pSettings->Int(TSettingsProp::Priority)); }
void TWinTaskSettings::SetPriority(TThreadPriority Value) {
  pSettings->SetInt(TSettingsProp::Priority, PriorityValues[Value]);
}

uint32_t TWinTaskSettings::RestartCount() const {
  return static_cast<uint32_t>(pSettings->Int(TSettingsProp::RestartCount));
}
void TWinTaskSettings::SetRestartCount(uint32_t Value) {
  pSettings->SetInt(TSettingsProp::RestartCount, static_cast<long>(Value));
}
// In minutes: "PT15M" is 900 seconds and reads as 15. Writing 0 gives an empty text, so no
// interval is set.
uint32_t TWinTaskSettings::RestartInterval() const {
  return DurationToSeconds(pSettings->Text(TSettingsProp::RestartInterval)) / 60;
}
void TWinTaskSettings::SetRestartInterval(uint32_t Value) {
  pSettings->SetText(TSettingsProp::RestartInterval, SecondsToDuration(Value * 60u));
}

bool TWinTaskSettings::RunIfMissed() const { return Flag(TSettingsProp::StartWhenAvailable); }
void TWinTaskSettings::SetRunIfMissed(bool Value) { SetFlag(TSettingsProp::StartWhenAvailable, Value); }
bool TWinTaskSettings::RunOnlyIfIdle() const { return Flag(TSettingsProp::RunOnlyIfIdle); }
void TWinTaskSettings::SetRunOnlyIfIdle(bool Value) { SetFlag(TSettingsProp::RunOnlyIfIdle, Value); }
bool TWinTaskSettings::RunOnlyIfNetwork() const { return Flag(TSettingsProp::RunOnlyIfNetworkAvailable); }
void TWinTaskSettings::SetRunOnlyIfNetwork(bool Value) { SetFlag(TSettingsProp::RunOnlyIfNetworkAvailable, Value); }
bool TWinTaskSettings::StopOnBatteries() const { return Flag(TSettingsProp::StopIfGoingOnBatteries); }
void TWinTaskSettings::SetStopOnBatteries(bool Value) { SetFlag(TSettingsProp::StopIfGoingOnBatteries, Value); }
bool TWinTaskSettings::WakeToRun() const { return Flag(TSettingsProp::WakeToRun); }
void TWinTaskSettings::SetWakeToRun(bool Value) { SetFlag(TSettingsProp::WakeToRun, Value); }

// ---- TWinTask ----

TWinTask::TWinTask(std::shared_ptr<TSchedDefinition> ADefinition)
    : pDefinition(std::move(ADefinition)),
      FActions(*this),
      FTriggers(*this),
      FSettings(std::make_unique<TWinTaskSettings>(pDefinition->Settings())) {}

// The constructor wraps the settings but leaves the trigger and action lists empty. That fits a
// new definition; for one that already has content, Refresh must be called before the lists are
// used, as TWinRegisteredTask does.
TWinTask::~TWinTask() = default;

// Rebuilds the wrappers from the definition. Reset empties the lists here; ClearAll would not do,
// since it also clears the definition that is about to be read. References to settings, triggers
// or actions taken before this call are invalid afterwards.
void TWinTask::Refresh() {
  FSettings = std::make_unique<TWinTaskSettings>(pDefinition->Settings());
  FTriggers.Reset();
  FActions.Reset();
  const std::shared_ptr<TSchedTriggers> triggers = pDefinition->Triggers();
  // The scheduler's collections start at 1. Adding in their order gives item i the index i - 1, on
  // which Remove depends.
  for (long i = 1, n = triggers->Count(); i <= n; ++i) FTriggers.Add(triggers->Item(i));
  const std::shared_ptr<TSchedActions> actions = pDefinition->Actions();
  for (long i = 1, n = actions->Count(); i <= n; ++i) FActions.Add(actions->Item(i));
}

TWinTaskAction& TWinTask::NewAction(TWinTaskActionType AActionType) {
  TWinTaskAction& a = FActions.New(AActionType);
  // The new action becomes the selected one, as a successful search by IndexOfApp or
  // IndexOfNextExecAction would make it.
  FSelectedAction = a.Index();
  return a;
}

bool TWinTask::DeleteAction(int AIndex) {
  // An index outside the list counts as done, because there is nothing to delete. False means that
  // the scheduler refused the removal; the wrapper then stays in the list.
  if (AIndex < 0 || AIndex >= FActions.Count()) return true;
  try {
    FActions.Remove(AIndex);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

TWinTaskTrigger& TWinTask::NewTrigger(TWinTaskTriggerType ATriggerType) {
  TWinTaskTrigger& t = FTriggers.New(ATriggerType);
  // Needs the type that New has just set. On a scheduler without accounts UserId() is empty, and
  // so is the user handed to a logon trigger.
  t.SetToDefault(UserId());
  return t;
}

bool TWinTask::DeleteTrigger(int AIndex) {
  if (AIndex < 0 || AIndex >= FTriggers.Count()) return true;
  try {
    FTriggers.Remove(AIndex);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

int TWinTask::IndexOfApp(const std::wstring& AppFilter) {
  int found = -1;
  // An empty filter would match the end of any path, so it is turned away here. Otherwise the
  // first program action whose path ends with the filter wins, without regard to case: "tool.exe"
  // finds "C:\Apps\Tool.exe". The selection is overwritten in both cases, with -1 if nothing was
  // found.
  if (!AppFilter.empty()) {
    for (int i = 0; i < FActions.Count() && found < 0; ++i) {
      const TWinTaskAction& a = FActions.Items(i);
      if (a.ActionType() == taExec && EndsWithText(a.Path(), AppFilter)) found = i;
    }
  }
  FSelectedAction = found;
  return found;
}

int TWinTask::IndexOfNextExecAction(int FromIndex) {
  int found = -1;
  // FromIndex itself is included, so a caller going on from a hit must pass that index plus 1.
  // Negative values start at 0; one past the end finds nothing and sets the selection to -1.
  for (int i = std::max(FromIndex, 0); i < FActions.Count() && found < 0; ++i)
    if (FActions.Items(i).ActionType() == taExec) found = i;
  FSelectedAction = found;
  return found;
}

std::wstring TWinTask::Author() const { return pDefinition->RegistrationInfo()->Text(TRegInfoProp::Author); }
void TWinTask::SetAuthor(const std::wstring& Value) {
  pDefinition->RegistrationInfo()->SetText(TRegInfoProp::Author, Value);
}
std::wstring TWinTask::Description() const {
  return pDefinition->RegistrationInfo()->Text(TRegInfoProp::Description);
}
void TWinTask::SetDescription(const std::wstring& Value) {
  pDefinition->RegistrationInfo()->SetText(TRegInfoProp::Description, Value);
}
std::wstring TWinTask::Documentation() const {
  return pDefinition->RegistrationInfo()->Text(TRegInfoProp::Documentation);
}
void TWinTask::SetDocumentation(const std::wstring& Value) {
  pDefinition->RegistrationInfo()->SetText(TRegInfoProp::Documentation, Value);
}
TDateTime TWinTask::Date() const {
  return IsoDateTimeValue(pDefinition->RegistrationInfo()->Text(TRegInfoProp::Date));
}
void TWinTask::SetDate(TDateTime Value) {
  // Written without a zone, as plain local time; DateTimeToIso turns a value below 1 into an empty
  // text.
  pDefinition->RegistrationInfo()->SetText(TRegInfoProp::Date, DateTimeToIso(false, Value));
}
std::wstring TWinTask::DateAsString() const { return DateTimeToText(Date()); }

std::wstring TWinTask::DisplayName() const { return pDefinition->Principal()->Text(TPrincipalProp::DisplayName); }
void TWinTask::SetDisplayName(const std::wstring& Value) {
  pDefinition->Principal()->SetText(TPrincipalProp::DisplayName, Value);
}
std::wstring TWinTask::GroupId() const { return pDefinition->Principal()->Text(TPrincipalProp::GroupId); }
void TWinTask::SetGroupId(const std::wstring& Value) {
  pDefinition->Principal()->SetText(TPrincipalProp::GroupId, Value);
}
std::wstring TWinTask::Id() const { return pDefinition->Principal()->Text(TPrincipalProp::Id); }
void TWinTask::SetId(const std::wstring& Value) { pDefinition->Principal()->SetText(TPrincipalProp::Id, Value); }

std::wstring TWinTask::UserId() const {
  return UnlessNotImplemented([&] { return pDefinition->Principal()->Text(TPrincipalProp::UserId); }, std::wstring());
}
void TWinTask::SetUserId(const std::wstring& Value) {
  UnlessNotImplemented([&] { pDefinition->Principal()->SetText(TPrincipalProp::UserId, Value); });
}
TLogonType TWinTask::LogonType() const {
  // Unknown: the interactive token, the default of every new task.
  const long v =
      UnlessNotImplemented([&] { return pDefinition->Principal()->Int(TPrincipalProp::LogonType); }, long{ltToken});
  // Values 0 to 6 match TLogonType one to one; others are read as ltNone. This is apart from the
  // fallback above, which is for schedulers that cannot answer.
  return v >= 0 && v <= 6 ? static_cast<TLogonType>(v) : ltNone;
}
void TWinTask::SetLogonType(TLogonType Value) {
  UnlessNotImplemented([&] { pDefinition->Principal()->SetInt(TPrincipalProp::LogonType, Value); });
}
bool TWinTask::HighestRunLevel() const {
  return UnlessNotImplemented([&] { return pDefinition->Principal()->Int(TPrincipalProp::RunLevel) == 1; }, false);
}
void TWinTask::SetHighestRunLevel(bool Value) {
  UnlessNotImplemented([&] { pDefinition->Principal()->SetInt(TPrincipalProp::RunLevel, Value ? 1 : 0); });
}
std::wstring TWinTask::UserData() const {
  return UnlessNotImplemented([&] { return pDefinition->Data(); }, std::wstring());
}
void TWinTask::SetUserData(const std::wstring& Value) {
  UnlessNotImplemented([&] { pDefinition->SetData(Value); });
}
std::wstring TWinTask::XmlText() const { return pDefinition->XmlText(); }
void TWinTask::SetXmlText(const std::wstring& Value) {
  pDefinition->SetXmlText(Value);
  // New XML replaces the settings, triggers and actions in the definition, so the old wrappers
  // would point to objects that are no longer part of it. If the scheduler rejects the XML, its
  // error leaves here before the refresh and the wrappers stay.
  Refresh();
}
std::wstring TWinTask::CompatibilityAsString() const {
  return LoadResString(CompatibilityTexts[FSettings->Compatibility()]);
}

// ---- TWinRegisteredTask ----

TWinRegisteredTask::TWinRegisteredTask(std::shared_ptr<TSchedRegisteredTask> ARegisteredTask)
    : pRegisteredTask(std::move(ARegisteredTask)) {
  FTaskName = pRegisteredTask->Name();
  FTask = std::make_unique<TWinTask>(pRegisteredTask->Definition());
  // Loads the lists, which the TWinTask constructor leaves empty. An EOleSysError in this
  // constructor makes TWinTaskFolder::Refresh leave the task out.
  FTask->Refresh();
}

TWinRegisteredTask::~TWinRegisteredTask() = default;

// Rereads the definition object already held. To see what has been registered since, the folder
// has to be refreshed.
void TWinRegisteredTask::Refresh() { FTask->Refresh(); }
void TWinRegisteredTask::Run() { pRegisteredTask->Run(TVariant(0)); }
void TWinRegisteredTask::Stop() { pRegisteredTask->Stop(0); }
bool TWinRegisteredTask::Enabled() const { return pRegisteredTask->Enabled() != VARIANT_FALSE; }
void TWinRegisteredTask::SetEnabled(bool Value) {
  pRegisteredTask->SetEnabled(static_cast<VARIANT_BOOL>(VariantBool(Value)));
}

TWinTaskStatus TWinRegisteredTask::Status() const {
  switch (pRegisteredTask->State()) {
    case TASK_STATE_DISABLED: return tsDisabled;
    case TASK_STATE_QUEUED: return tsQueued;
    case TASK_STATE_READY: return tsReady;
    case TASK_STATE_RUNNING: return tsRunning;
    default: return tsUnknown;
  }
}

std::wstring TWinRegisteredTask::StatusAsString() const { return LoadResString(StatusTexts[Status()]); }
int TWinRegisteredTask::LastResult() const { return static_cast<int>(pRegisteredTask->LastTaskResult()); }
TDateTime TWinRegisteredTask::LastRunTime() const { return pRegisteredTask->LastRunTime(); }
TDateTime TWinRegisteredTask::NextRunTime() const { return pRegisteredTask->NextRunTime(); }
std::wstring TWinRegisteredTask::LastRunTimeAsString() const { return DateTimeToText(LastRunTime()); }
std::wstring TWinRegisteredTask::NextRunTimeAsString() const { return DateTimeToText(NextRunTime()); }
int TWinRegisteredTask::NumberOfMissedRuns() const { return static_cast<int>(pRegisteredTask->NumberOfMissedRuns()); }
std::wstring TWinRegisteredTask::Path() const { return DequotedStr(pRegisteredTask->Path()); }
std::wstring TWinRegisteredTask::Xml() const { return pRegisteredTask->Xml(); }

// ---- TWinTaskSubFolder ----

TWinTaskSubFolder::TWinTaskSubFolder(std::shared_ptr<TSchedFolder> ATaskFolder) : pTaskFolder(std::move(ATaskFolder)) {}
std::wstring TWinTaskSubFolder::Name() const { return pTaskFolder->Name(); }
std::wstring TWinTaskSubFolder::Path() const { return pTaskFolder->Path(); }

// ---- TWinTaskFolder ----

TWinTaskFolder::TWinTaskFolder(std::shared_ptr<TSchedFolder> ARootFolder) : pRootFolder(std::move(ARootFolder)) {}
TWinTaskFolder::~TWinTaskFolder() = default;

// Keeps the last failure for callers that get just false or -1 back. An error code of 0 means that
// there was none.
void TWinTaskFolder::SetError(const EOleSysError& E) {
  FErrMsg = E.Message;
  FErrorCode = E.ErrorCode;
}

void TWinTaskFolder::ClearError() {
  FErrMsg.clear();
  FErrorCode = 0;
}

namespace {

// The length of an enumeration; 0 when the scheduler cannot count it
// (E_NOTIMPL: Wine's lists nothing), so that the folder still opens.
template <class TItem>
long CountOf(TSchedList<TItem>& List) {
  try {
    return List.Count();
  } catch (const EOleSysError& e) {
    if (e.ErrorCode != E_NOTIMPL) throw;
    return 0;
  }
}

}  // namespace

HRESULT TWinTaskFolder::Refresh() {
  try {
    // Flag 0 asks for the tasks that are not hidden, so a hidden one is missing from this list
    // although it exists.
    pTaskCollection = pRootFolder->GetTasks(0);
    // Counted before the old list is cleared: if the scheduler fails up to here, the previous
    // tasks remain usable. From the next line on, references from GetTask are invalid.
    const long tasks = CountOf(*pTaskCollection);
    FTasks.clear();
    FNumTasks = 0;
    for (long i = 1; i <= tasks; ++i) {
      try {
        auto task = std::make_unique<TWinRegisteredTask>(pTaskCollection->Item(i));
        // The index counts the tasks read, not the scheduler's items: when item 2 of three is
        // unreadable, item 3 gets index 1. Indexes thus stay without gaps and fit GetTask. The
        // number goes up after the task is stored.
        task->SetTaskIndex(FNumTasks);
        FTasks.push_back(std::move(task));
        ++FNumTasks;
      } catch (const EOleSysError&) {
        // A task we cannot read is left out; the others are listed.
      }
    }
    pTaskFolderCollection = pRootFolder->GetFolders(0);
    const long folders = CountOf(*pTaskFolderCollection);
    FFolders.clear();
    FNumFolders = 0;
    for (long i = 1; i <= folders; ++i) {
      try {
        FFolders.push_back(std::make_unique<TWinTaskSubFolder>(pTaskFolderCollection->Item(i)));
        ++FNumFolders;
      } catch (const EOleSysError&) {
      }
    }
    ClearError();
    return S_OK;
  } catch (const EOleSysError& e) {
    SetError(e);
    return e.ErrorCode;
  }
}

// Task names are compared without regard to case. The result is a position in the current list and
// is out of date after the next refresh.
int TWinTaskFolder::IndexOfTask(const std::wstring& TaskName) const {
  for (int i = 0; i < FNumTasks; ++i)
    if (AnsiSameText(FTasks[static_cast<size_t>(i)]->TaskName(), TaskName)) return i;
  return -1;
}

int TWinTaskFolder::IndexOfFolder(const std::wstring& FolderName) const {
  for (int i = 0; i < FNumFolders; ++i)
    if (AnsiSameText(FFolders[static_cast<size_t>(i)]->Name(), FolderName)) return i;
  return -1;
}

template <class F>
bool TWinTaskFolder::Change(F&& Call) {
  // Runs one change in the scheduler and reads the folder again if it worked. On failure the error
  // is kept and the old lists stay. The error is cleared a second time after the refresh, because
  // the result is about the change, and a listing that fails must not make it look failed.
  ClearError();
  try {
    Call();
  } catch (const EOleSysError& e) {
    SetError(e);
    return false;
  }
  Refresh();
  ClearError();
  return true;
}

int TWinTaskFolder::RegisterTask(const std::wstring& TaskName, TWinTask& ATask, std::wstring Username,
                                 std::wstring Password) {
  // Registered: whether the list shows it (hidden tasks, a failing
  // enumeration) does not change that.
  return Change([&] {
    // The account data must fit the logon type: with the interactive token the scheduler takes the
    // user who is logged on, and a service account has no password. Username and Password are the
    // function's own copies, so emptying them does not touch the caller's texts.
    const TLogonType logon = ATask.LogonType();
    if (logon == ltToken) {
      Username.clear();
      Password.clear();
    } else if (logon == ltService) {
      Password.clear();
    }
    // Creates the task or replaces one of the same name without asking. The result -1 can mean a
    // failure or a task that was registered but is not listed; the stored error code, 0 after
    // success, tells them apart.
    pRootFolder->RegisterTaskDefinition(TaskName, ATask.Definition(), TASK_CREATE_OR_UPDATE, TVariant(Username),
                                        TVariant(Password), logon, TVariant(L""));
  }) ? IndexOfTask(TaskName) : -1;
}

bool TWinTaskFolder::DeleteTask(const std::wstring& TaskName) {
  return Change([&] { pRootFolder->DeleteTask(TaskName, 0); });
}

int TWinTaskFolder::CreateFolder(const std::wstring& AName) {
  return Change([&] { pRootFolder->CreateFolder(AName, TVariant(L"")); }) ? IndexOfFolder(AName) : -1;
}

bool TWinTaskFolder::DeleteFolder(const std::wstring& AName) {
  return Change([&] { pRootFolder->DeleteFolder(AName, 0); });
}

TWinRegisteredTask& TWinTaskFolder::GetTask(int Index) const { return ItemAt(FTasks, Index); }
TWinTaskSubFolder& TWinTaskFolder::GetFolder(int Index) const { return ItemAt(FFolders, Index); }

std::wstring TWinTaskFolder::FolderName() const {
  const std::wstring name = pRootFolder->Name();
  // The root folder's name is a lone backslash; it is given as an empty name.
  return name == L"\\" ? L"" : name;
}

std::wstring TWinTaskFolder::FolderPath() const { return pRootFolder->Path(); }

// ---- TWinTaskScheduler ----

namespace {

constexpr LONG AuthnServicesDefault = -1;  // COM chooses
constexpr DWORD AuthnLevelPacket = 4;      // RPC_C_AUTHN_LEVEL_PKT
constexpr DWORD ImpLevelImpersonate = 3;   // RPC_C_IMP_LEVEL_IMPERSONATE

// COM sets security once for the whole process. A second call, or one after COM has chosen its own
// settings, answers RPC_E_TOO_LATE, which the callers accept as already done.
HRESULT InitializeSecurity() {
  return TaskSchedulerApi().InitializeSecurity(AuthnServicesDefault, AuthnLevelPacket, ImpLevelImpersonate,
                                               EOAC_NONE);
}

}  // namespace

std::shared_ptr<TSchedService> CoTaskScheduler_::Create() { return TaskSchedulerApi().CreateService(L""); }

std::shared_ptr<TSchedService> CoTaskScheduler_::CreateRemote(const std::wstring& MachineName) {
  return TaskSchedulerApi().CreateService(MachineName);
}

TWinTaskScheduler::TWinTaskScheduler() {
  FResult = InitializeSecurity();
  // The constructor does not pass on scheduler errors; it leaves them in FResult with pService
  // null. Setting S_OK after creation matters, because a leftover RPC_E_TOO_LATE is a failure code
  // and would make Init give up.
  if (SUCCEEDED(FResult) || FResult == RPC_E_TOO_LATE) {
    try {
      pService = CoTaskScheduler_::Create();
      FResult = S_OK;
    } catch (const EOleSysError& e) {
      FResult = e.ErrorCode;
    }
  }
}

TWinTaskScheduler::~TWinTaskScheduler() = default;

HRESULT TWinTaskScheduler::Init() {
  if (FAILED(FResult)) return FResult;
  // Four empty variants mean this computer and the current user. The service must be connected
  // before folders or new definitions can be asked for. An error here is thrown, not returned;
  // ConnectTaskScheduler catches it.
  pService->Connect(TVariant(), TVariant(), TVariant(), TVariant());
  return Refresh();
}

HRESULT TWinTaskScheduler::Refresh() {
  if (!pService) return FAILED(FResult) ? FResult : E_POINTER;
  try {
    // The new folder object is made before the old one is given up. If the path cannot be opened,
    // the old folder stays and carries the error; on success, references into the old folder
    // become invalid.
    auto folder = std::make_unique<TWinTaskFolder>(pService->GetFolder(FFolder));
    FTaskFolder = std::move(folder);
    return FTaskFolder->Refresh();
  } catch (const EOleSysError& e) {
    if (FTaskFolder) FTaskFolder->SetError(e);
    return e.ErrorCode;
  }
}

HRESULT TWinTaskScheduler::SetPath(const std::wstring& Value) {
  // The path is stored before it is tried, so after a failure a later Refresh tries the same
  // folder again.
  FFolder = Value;
  return Refresh();
}

std::unique_ptr<TWinTask> TWinTaskScheduler::NewTask() {
  // There is no empty result: without a service this throws the stored failure, or E_POINTER if
  // none was stored. The definition belongs to the caller and is not in the scheduler until
  // RegisterTask is called with it.
  if (!pService) throw EOleSysError(FAILED(FResult) ? FResult : E_POINTER);
  auto task = std::make_unique<TWinTask>(pService->NewTask(0));
  task->Settings().SetCompatibility(CompatibilityForWindows());
  return task;
}

bool TWinTaskScheduler::IsRunning() { return GetServiceState(L"", L"schedule") == SERVICE_RUNNING; }

// ---- plain functions ----

HRESULT ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler>& Scheduler) {
  // The old connection is dropped first, so on an early return Scheduler is null. The checks go
  // from cheap to costly, and the first two have their own result codes, so a caller can tell a
  // missing scheduler from a stopped one.
  Scheduler.reset();
  if (WinVersion().Major < 6) return TaskSchedulerNotAvailable;
  if (!TWinTaskScheduler::IsRunning()) return TaskSchedulerNotRunning;
  // Done here to return a security error as such. The scheduler's constructor makes the same call
  // again, gets RPC_E_TOO_LATE and accepts it.
  const HRESULT security = InitializeSecurity();
  if (FAILED(security) && security != RPC_E_TOO_LATE) return security;
  auto scheduler = std::make_unique<TWinTaskScheduler>();
  HRESULT result;
  try {
    result = scheduler->Init();
  } catch (const EOleSysError& e) {
    return e.ErrorCode;  // not connected: no object
  }
  // Handed over once the connection stands, even if result reports that the folder could not be
  // read. A caller must therefore look at both: a failure code can come with a usable object.
  Scheduler = std::move(scheduler);
  return result;
}

BYTE GetServiceState(const std::wstring& MachineName, const std::wstring& ServiceName) {
  return TaskSchedulerApi().ServiceState(MachineName, ServiceName);
}

TWinTaskCompatibility CompatibilityForWindows() {
  // Order matters: 5 and 10 or above are settled first, and the last line sorts the 6.x versions
  // by minor number, so 6.0 gives tcVista and 6.1 to 6.3 give tcWin7.
  const TWinVersion& v = WinVersion();
  if (v.PlatformId != VER_PLATFORM_WIN32_NT) return tcAT;
  if (v.Major == 5) return tcXP;
  if (v.Major >= 10) return tcWin10;
  return v.Minor == 0 ? tcVista : tcWin7;
}
