/*
 * Holds the editor's logic without touching a window: it turns schedules into edit records and
 * back, checks input, changes the list and reads and writes the settings file. An edit record
 * passes through CheckScheduleInput before AddSchedule or ReplaceSchedule turns it into a schedule
 * with a fresh run state. WritePlannerSettings takes over newer run states from the file for
 * schedules that were not edited, then writes the whole list renumbered. The add and replace
 * functions do no checking of the input themselves, so the caller has to do it first.
 */
#include "platform/rtl/Win.h"
#include "planner/ScheduleEditor.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// Weekdays run from 1 to 7; 0 is used for no weekday.
bool IsWeekday(int Day) { return Day >= 1 && Day <= 7; }

}  // namespace

TScheduleEdit ScheduleToEdit(const TSchedTask& S) {
  TScheduleEdit e;
  e.Name = S.SName;
  e.Task = S.Task;
  e.Cycles = S.Cycles;
  e.Steps = S.Steps;
  // A schedule that is not weekly gives 0 here, whatever its FirstDay holds.
  e.WeekDay = IsWeekly(S) ? S.FirstDay : 0;
  e.Diff = S.Diff;
  e.Silent = S.Silent;
  return e;
}

TSchedTask EditToSchedule(const TScheduleEdit& E) {
  TSchedTask s;
  s.SName = E.Name;
  s.Task = E.Task;
  s.Cycles = E.Cycles;
  s.Steps = E.Steps;
  s.FirstDay = E.WeekDay;
  s.Diff = E.Diff;
  s.Silent = E.Silent;
  // An edited schedule starts its rotation from the beginning. Edited keeps TakeStoredState from
  // bringing the old progress back out of the file.
  s.NextCyc = s.LastFull = s.LastDay = 0;
  s.Edited = true;
  return s;
}

int OfferedWeekday(const TSchedTask& S) { return IsWeekday(S.FirstDay) ? S.FirstDay : 1; }

// Gives 0 unless Steps is the weekly number; then a LastWd of 5 stays 5, and one outside 1 to 7
// becomes 1.
int WeekdayForSteps(int Steps, int LastWd) {
  if (Steps != WeeklySteps) return 0;
  return IsWeekday(LastWd) ? LastWd : 1;
}

// Stops at the first problem and returns the control it belongs to with the text to show. AIndex
// is the entry being edited, which may keep its own name; for a new schedule it must match no
// entry, as -1 does.
TInputResult CheckScheduleInput(const TScheduleEdit& E, const TSchedules& List, int AIndex) {
  if (E.Name.empty()) return {icName, _(L"Please specify a name for this schedule!")};
  const int other = FindSchedule(List, E.Name);
  if (other >= 0 && other != AIndex) return {icName, _(L"Please select a unique name for this schedule!")};
  if (E.Task.empty() || !FileExists(E.Task)) return {icTask, _(L"Please select a valid backup task!")};
  if (E.Cycles < 1 || E.Cycles > MaxCycles)
    return {icCycles, SafeFormat(_(L"The number of cycles must lie between 1 and %u!"), {MaxCycles})};
  const bool weekly = E.Steps == WeeklySteps;
  if (weekly && !IsWeekday(E.WeekDay))
    return {icWeekDay, _(L"Please select the weekday of the full backup!")};
  // In 64 bits: both values come from edits.
  const int64_t total = static_cast<int64_t>(E.Steps) * E.Cycles;
  const std::wstring tooMany = _(L"The total number of steps exceeds the maximum of %u!");
  // A weekly schedule has a fixed number of steps, so its cycles are to blame for a total that is
  // too high; otherwise the steps are.
  if (weekly && total > MaxWeeklyTotal) return {icCycles, SafeFormat(tooMany, {MaxWeeklyTotal})};
  if (!weekly && total > MaxTotalSteps) return {icSteps, SafeFormat(tooMany, {MaxTotalSteps})};
  return {};
}

// Ignores case and returns the first match, or -1 when there is none.
int FindSchedule(const TSchedules& List, const std::wstring& Name) {
  for (size_t i = 0; i < List.size(); ++i)
    if (AnsiSameText(List[i].SName, Name)) return static_cast<int>(i);
  return -1;
}

std::wstring AddLimitError(const TSchedules& List) {
  if (static_cast<int>(List.size()) < MaxSchedules) return L"";
  return SafeFormat(_(L"No more than %u backup schedules can be kept!"), {MaxSchedules});
}

// Appends without looking at the limit; AddLimitError must have returned an empty text before.
int AddSchedule(TSchedules& List, const TScheduleEdit& E) {
  List.push_back(EditToSchedule(E));
  return static_cast<int>(List.size()) - 1;
}

void ReplaceSchedule(TSchedules& List, int Index, const TScheduleEdit& E) {
  if (Index < 0 || Index >= static_cast<int>(List.size())) return;
  List[Index] = EditToSchedule(E);
}

void RemoveSchedule(TSchedules& List, int Index) {
  if (Index < 0 || Index >= static_cast<int>(List.size())) return;
  List.erase(List.begin() + Index);
}

// After the last of four rows is removed, AIndex 3 and Count 3 give row 2. An empty list is
// handled first, because std::clamp needs a lower bound that is not above the upper one.
int RowToSelect(int AIndex, int Count) {
  if (Count <= 0) return -1;
  return std::clamp(AIndex, 0, Count - 1);
}

void TaskNamesToScheduleNames(TStringList& Names) {
  const std::wstring tag = L"Schedule-";
  for (int i = 0; i < Names.Count(); ++i) {
    const size_t pos = Names[i].find(tag);
    if (pos != std::wstring::npos) Names.SetStrings(i, Names[i].substr(pos + tag.size()));
  }
}

// Expects names already stripped by TaskNamesToScheduleNames. Old marks are cleared first, and the
// search for a schedule ends at its first match.
void MarkActiveSchedules(TSchedules& List, const TStringList& ActiveNames) {
  for (TSchedTask& s : List) {
    s.Active = false;
    for (int i = 0; i < ActiveNames.Count() && !s.Active; ++i) s.Active = AnsiSameText(ActiveNames[i], s.SName);
  }
}

std::wstring WeekdayShortName(int Day) { return IsWeekday(Day) ? DayName(Day, false) : L""; }

std::vector<std::wstring> ScheduleRowTexts(const TSchedTask& S) {
  return {S.SName,
          ExtractFileName(S.Task),
          S.Active ? L"A" : L" ",
          IntToStr(S.Cycles),
          IntToStr(S.Steps),
          WeekdayShortName(S.FirstDay),
          S.Diff ? L"Diff" : L"Incr"};
}

// ---- the settings file ----

namespace {

// The sections ReadSchedules looks at: Count, at most the editor's limit.
int ScheduleSectionCount(const TCustomIniFile& Ini) {
  return std::clamp(Ini.ReadInteger(L"Config", L"Count", 0), 0, MaxSchedules);
}

}  // namespace

TSchedules ReadSchedules(const TCustomIniFile& Ini) {
  TSchedules list;
  // Count is not trusted: at most the editor's limit, and a missing section
  // (a gap in the numbering) is skipped; each schedule knows its section.
  const int count = ScheduleSectionCount(Ini);
  for (int i = 0; i < count; ++i)
    if (Ini.SectionExists(ScheduleSection(i))) list.push_back(ReadSchedule(Ini, i));
  return list;
}

// A run may have moved a schedule on since the editor read the file. Matching goes by name because
// positions can differ; a schedule missing from Stored keeps the state it has.
void TakeStoredState(TSchedules& List, const TSchedules& Stored) {
  for (TSchedTask& s : List) {
    if (s.Edited) continue;
    const int i = FindSchedule(Stored, s.SName);
    if (i < 0) continue;
    s.NextCyc = Stored[i].NextCyc;
    s.LastFull = Stored[i].LastFull;
    s.LastDay = Stored[i].LastDay;
  }
}

void WritePlannerSettings(const std::wstring& IniName, const TPlannerFileInfo& Info, TSchedules& List) {
  // The file as it is now: what the editor does not own (other keys and
  // sections, schedules beyond what was read) stays in it.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName);
  TakeStoredState(List, ReadSchedules(ini));
  // Must be read before Count is overwritten. With 5 sections before and 3 schedules now, sections
  // 3 and 4 are erased below.
  const int before = ScheduleSectionCount(ini);
  ini.WriteProgramInfo(L"Program", Info.Program);
  ini.WriteProgramInfo(L"Version", Info.Version);
  ini.WriteInteger(L"Config", L"Top", Info.Top);
  ini.WriteInteger(L"Config", L"Left", Info.Left);
  ini.WriteString(L"Config", L"JobDir", Info.JobDir);
  const int count = std::min(static_cast<int>(List.size()), MaxSchedules);
  ini.WriteInteger(L"Config", L"Count", count);
  // The list replaces the schedules read: numbered anew from Sched00, the
  // sections beyond it removed.
  for (int i = count; i < before; ++i) ini.EraseSection(ScheduleSection(i));
  for (int i = 0; i < count; ++i) {
    TSchedTask& s = List[i];
    const std::wstring sect = ScheduleSection(i);
    // After a removal or reordering this number may have belonged to another schedule, whose
    // values must not mix with the new ones.
    ini.EraseSectionValues(sect);
    ini.WriteString(sect, L"Name", s.SName);
    ini.WriteString(sect, L"Task", s.Task);
    ini.WriteInteger(sect, L"Cycles", s.Cycles);
    ini.WriteInteger(sect, L"Steps", s.Steps);
    ini.WriteInteger(sect, L"FirstDay", s.FirstDay);
    ini.WriteBool(sect, L"Differential", s.Diff);
    WriteScheduleState(ini, i, s);
    ini.WriteBool(sect, L"Silent", s.Silent);
  }
  // The section numbers in the list change only after this call has returned, so an exception
  // leaves the old ones in place.
  ini.UpdateFile();
  for (int i = 0; i < count; ++i) List[i].Section = i;
}
