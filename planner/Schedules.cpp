/*
 * Moves a backup schedule through its rotation of numbered steps, names the folder of each run and
 * starts the main program. ReadSchedule loads stored values unchecked, so ScheduleError has to
 * accept them, and NextCyc has to be at least 1, before AdvanceSchedule works out cycles and
 * remainders from them. AdvanceSchedule changes only the schedule in memory; WriteScheduleState
 * then hands the new state to the ini object.
 */
#include "platform/rtl/Win.h"
#include "planner/Schedules.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/WinExecute.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Handles.h"

#include <cmath>

// Drops the time of day, so 06:00 and midnight of one date give the same number.
int DayNumber(TDateTime Date) { return static_cast<int>(std::floor(Date)); }

int WeekdayOf(TDateTime Date) {
  // DayOfWeek counts from Sunday = 1.
  return (DayOfWeek(Date) + 5) % 7 + 1;
}

std::wstring DayCode(int Day) {
  static const wchar_t* const codes[] = {L"Mo", L"Tu", L"We", L"Th", L"Fr", L"Sa", L"Su"};
  return Day >= 1 && Day <= 7 ? codes[Day - 1] : L"";
}

std::wstring DayName(int Day, bool Long) {
  // The second modulo keeps a negative Day within the table: -1 gives 6, while 7 gives 0, the
  // Sunday entry.
  const int i = (Day % 7 + 7) % 7;
  return Long ? FormatSettings.LongDayNames[i] : FormatSettings.ShortDayNames[i];
}

std::wstring ModeLetter(TPlannerMode Mode) {
  switch (Mode) {
    case pmFull: return L"F";
    case pmDifferential: return L"D";
    default: return L"I";
  }
}

std::wstring ModeText(TPlannerMode Mode) {
  switch (Mode) {
    case pmFull: return _(L"Full");
    case pmDifferential: return _(L"Differential");
    default: return _(L"Incremental");
  }
}

std::wstring ScheduleError(const TSchedTask& S) {
  if (S.Cycles < 1 || S.Cycles > MaxCycles || S.Steps < 1)
    return SafeFormat(_(L"Invalid number of cycles (%d) or steps per cycle (%d)!"), {S.Cycles, S.Steps});
  // In 64 bits: the product of two stored values may not fit an int.
  if (static_cast<int64_t>(S.Cycles) * S.Steps > MaxTotalSteps)
    return SafeFormat(_(L"The total number of steps exceeds the maximum of %u!"), {MaxTotalSteps});
  if (IsWeekly(S) && (S.FirstDay < 1 || S.FirstDay > 7))
    return SafeFormat(_(L"Invalid weekday of the full backup (%d)!"), {S.FirstDay});
  return L"";
}

TStepRun AdvanceSchedule(TSchedTask& S, int Weekday) {
  TStepRun run;
  const int r = S.NextCyc;
  run.Step = r;
  auto mode = [&S](bool Full) { return Full ? pmFull : S.Diff ? pmDifferential : pmIncremental; };
  if (IsWeekly(S)) {
    // Steps count from 1, hence the shift before dividing: step 7 is still cycle 1, step 8 is
    // cycle 2.
    const int cyc = (r - 1) / WeeklySteps + 1;
    const std::wstring dayFolder = L"Bu" + DayCode(Weekday) + IntToStr(cyc);
    // With no full backup recorded, the current cycle stands in, so a rotation just begun asks for
    // no make-up.
    const int lastCyc = S.LastFull > 0 ? (S.LastFull - 1) / WeeklySteps + 1 : cyc;
    if (cyc != lastCyc) {
      // The cycle turned since the last full backup: the new cycle's full
      // backup comes first, into the folder of its full-backup day.
      run.MakeUpFull = true;
      run.MakeUpFolder = L"Bu" + DayCode(S.FirstDay) + IntToStr(cyc) + ModeLetter(pmFull);
      // Integer division finds the first step of the cycle: r = 10 gives 9 / 7 * 7 + 1 = 8. Later
      // steps of this cycle then compare as equal.
      S.LastFull = (r - 1) / WeeklySteps * WeeklySteps + 1;
    }
    run.Mode = mode(S.FirstDay == Weekday);
    run.Folder = dayFolder + ModeLetter(run.Mode);
    if (run.Mode == pmFull) S.LastFull = r;
  } else {
    // With 4 steps per cycle, steps 1, 5 and 9 are full. Steps of 0 would divide by zero here.
    run.Mode = mode((r - 1) % S.Steps == 0);
    // The width depends on the whole rotation, not on r, so all its folder names sort by step:
    // Bu01F with 12 steps, Bu001F with 100.
    run.Folder = L"Bu" + ZeroPaddedStr(TotalSteps(S) > 99 ? 3 : 2, r) + ModeLetter(run.Mode);
  }
  // In a rotation of 2 x 7, step 14 is followed by step 1.
  S.NextCyc = r + 1 > TotalSteps(S) ? 1 : r + 1;
  return run;
}

// ---- settings file ----

std::wstring ScheduleSection(int Index) { return L"Sched" + ZeroPaddedStr(2, Index); }

TSchedTask ReadSchedule(const TCustomIniFile& Ini, int Index) {
  const std::wstring sect = ScheduleSection(Index);
  // A default schedule supplies the fallbacks, so they follow the initializers of TSchedTask.
  const TSchedTask d;
  TSchedTask s;
  s.SName = Ini.ReadString(sect, L"Name", sect);
  s.Task = Ini.ReadString(sect, L"Task", L"");
  s.Cycles = Ini.ReadInteger(sect, L"Cycles", d.Cycles);
  s.Steps = Ini.ReadInteger(sect, L"Steps", d.Steps);
  s.FirstDay = Ini.ReadInteger(sect, L"FirstDay", d.FirstDay);
  s.Diff = Ini.ReadBool(sect, L"Differential", d.Diff);
  s.NextCyc = Ini.ReadInteger(sect, L"NextCycle", d.NextCyc);
  s.LastFull = Ini.ReadInteger(sect, L"LastFull", d.LastFull);
  s.LastDay = Ini.ReadInteger(sect, L"LastDay", d.LastDay);
  s.Silent = Ini.ReadBool(sect, L"Silent", d.Silent);
  s.Active = false;
  s.Section = Index;
  return s;
}

void WriteScheduleState(TCustomIniFile& Ini, int Index, const TSchedTask& S) {
  const std::wstring sect = ScheduleSection(Index);
  Ini.WriteInteger(sect, L"NextCycle", S.NextCyc);
  Ini.WriteInteger(sect, L"LastFull", S.LastFull);
  Ini.WriteInteger(sect, L"LastDay", S.LastDay);
}

// ---- the main program ----

uint32_t StartMainProgram(const std::wstring& ExeName, const std::wstring& Params, bool Wait,
                          TUserReports& Reports) {
  // Must stay a modifiable string: CreateProcessW may write into the command line buffer.
  std::wstring cmd = PlannerRunCommandLine(ExeName, Params);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &si, &pi))
    return GetLastError();
  // pi's handles, closed on return.
  const TThreadHandle thread(pi.hThread);
  // Closing the handles does not end the program, so a start without Wait leaves it running.
  const TProcessHandle process(pi.hProcess);
  uint32_t result = 0;
  if (Wait) {
    // The planner's windows (timed boxes among them) keep working meanwhile.
    for (;;) {
      const DWORD w = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 100, QS_ALLINPUT);
      if (w == WAIT_OBJECT_0 || w == WAIT_FAILED) break;
      Reports.KeepResponsive();
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(pi.hProcess, &code))
      result = GetLastError();
    else if (code != 0)
      result = code | ProcessExitMark;
  }
  return result;
}
