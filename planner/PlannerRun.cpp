/*
 * Carries out today's step of one schedule: finds it by name, decides which step is due, starts
 * the main program and stores the new state. CheckSchedule does the lookup and calls RunSchedule,
 * which may stop early on a schedule error, a day already done or a weekly rotation not yet begun.
 * Otherwise the schedule is advanced in memory first; a failed start of today's step puts the old
 * state back, and a successful one goes on to the settings file through StoreState. Outcomes are
 * reported through Reports or ReportsFor, which pick the screen or the event log.
 */
#include "platform/rtl/Win.h"
#include "planner/PlannerRun.h"
#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/WinExecute.h"
#include "planner/Events.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::wstring ScheduleLines(const TSchedTask& S) {
  return SafeFormat(_(L"Schedule: %s\r\nBackup task: %s"), {S.SName, S.Task});
}

// The boxes of the run, at their default place; an empty text: no box.
TUserReport Box(TMsgDialogType Kind, const std::wstring& Text, int Timeout = 0) {
  return {.Kind = Kind, .Text = Text, .Timeout = Timeout};
}

TPlannerEvent ErrorEntry(DWORD EventId, std::vector<std::wstring> Strings) {
  return {EVENTLOG_ERROR_TYPE, EventId, std::move(Strings)};
}

TPlannerEvent InfoEntry(DWORD EventId, std::vector<std::wstring> Strings) {
  return {EVENTLOG_INFORMATION_TYPE, EventId, std::move(Strings)};
}

}  // namespace

TPlannerRun::TPlannerRun(TPlannerRunSettings Settings, TSchedules& Schedules, TPlannerReports& Screen,
                         TPlannerReports& EventLog)
    : Settings(std::move(Settings)), FSchedules(Schedules), FScreen(Screen), FEventLog(EventLog) {}

TPlannerReports& TPlannerRun::Reports() { return Settings.IsBatch ? FEventLog : FScreen; }

TPlannerReports& TPlannerRun::ReportsFor(const TSchedTask& S) { return S.Silent ? FEventLog : Reports(); }

bool TPlannerRun::CheckSchedule() {
  const TPlannerRunSettings& s = Settings;
  if (s.QvPath.empty())
    Reports().Report(Box(mdtError, SafeFormat(_(L"\"%s\" not found on this system!"), {MainProgramExe})),
                     ErrorEntry(EvNoMainProgram, {}));
  const bool haveIni = FileExists(s.IniName);
  // Only a box: in a batch logon the entry below says it.
  if (!haveIni)
    Reports().Report(
        Box(mdtError, L"Velmora\r\n" + SafeFormat(LoadResString(L"File\r\n\"%s\"\r\nnot found!"), {s.IniName})), {});
  if (!haveIni || s.SchedName.empty()) {
    // Only an entry: interactively the editor opens.
    Reports().Report(Box(mdtError, L""), ErrorEntry(EvScheduleNotFound, {s.SchedName, s.IniName}));
    // In a batch logon this is true, so no window appears where nobody could use it; otherwise
    // false lets the editor open.
    return s.IsBatch;
  }
  for (size_t i = 0; i < FSchedules.size(); ++i) {
    if (!AnsiSameText(FSchedules[i].SName, s.SchedName)) continue;
    // The schedule's or program's defaults count only when the command line gave no options. They
    // go into Settings so that the caller can read them back after the run.
    if (Settings.OtherOptions.empty()) Settings.OtherOptions = s.DefOptions;
    RunSchedule(static_cast<int>(i), Settings.OtherOptions);
    return true;
  }
  Reports().Report(Box(mdtError, SafeFormat(_(L"Schedule \"%s\" not found!"), {s.SchedName})),
                   ErrorEntry(EvScheduleNotFound, {s.SchedName, s.IniName}));
  return s.IsBatch;
}

void TPlannerRun::RunSchedule(int Index, const std::wstring& Options) {
  if (Index < 0 || Index >= static_cast<int>(FSchedules.size())) return;
  TSchedTask& s = FSchedules[Index];
  // The date is taken once, so the day number and the weekday agree even when the run passes
  // midnight.
  const TDateTime now = Date();
  const int today = DayNumber(now);
  const int wd = WeekdayOf(now);

  // Checked before the state is touched: a faulty schedule is reported and stays as it was.
  const std::wstring problem = ScheduleError(s);
  if (!problem.empty()) {
    ReportScheduleError(s, problem);
    return;
  }

  // True once the user agrees to a second run. NextCyc then goes back one step before the advance:
  // 4 becomes 3, and 1 wraps round to TotalSteps, the last step.
  bool again = false;
  if (s.LastDay == today) {
    const std::wstring msg =
        SafeFormat(_(L"Backup already done for this day!\r\nSchedule: %s\r\nBackup task: %s"), {s.SName, s.Task});
    // The event log cannot ask: there it is the plain entry, and no second run.
    const TUserReport done = Settings.IntAct ? Box(mdtConfirm, msg + L"\r\n" + _(L"Run again?"))
                                             : Box(mdtInformation, msg, Settings.Wait);
    again = ReportsFor(s).Report(done, InfoEntry(EvAlreadyDone, {s.SName, s.Task})) == raYes;
    if (!again) return;
  }

  // Holds the state before NextCyc is changed in any way, so a failed start can undo the beginning
  // of a rotation as well.
  const TSchedTask before = s;
  // 0 means the rotation has not begun. With FirstDay 6, a weekly schedule stays at 0 on weekday 3
  // and ends in the waiting report below; on weekday 6 it becomes 1 and runs.
  if (s.NextCyc == 0) {
    // A weekly rotation begins on its full-backup day.
    if (!IsWeekly(s) || s.FirstDay == wd) s.NextCyc = 1;
    // A rotation that just begins has no earlier step to repeat; without this, the step back below
    // would turn 1 into TotalSteps.
    again = false;
  }
  if (s.NextCyc < 1) {
    const std::wstring day = DayName(s.FirstDay, true);
    const std::wstring text =
        SafeFormat(_(L"First full backup on next \"%s\"!\r\nSchedule: %s\r\nBackup task: %s"), {day, s.SName, s.Task});
    ReportsFor(s).Report(Box(mdtInformation, text, Settings.Wait),
                         InfoEntry(EvWaitForFirstDay, {day, s.SName, s.Task}));
    return;
  }
  // Run again: the step of the earlier run once more.
  if (again) s.NextCyc = s.NextCyc > 1 ? s.NextCyc - 1 : TotalSteps(s);

  const TStepRun run = AdvanceSchedule(s, wd);
  if (run.MakeUpFull) {
    // Waited for; whatever its outcome, today's step follows.
    const uint32_t r = StartMainProgram(Settings.QvPath,
                                        PlannerRunArguments(s.Task, pmFull, run.MakeUpFolder, Options), true, FScreen);
    // This r is local to the block: the result of the full backup is only reported. Whether the
    // state is kept depends on the second start alone.
    ReportStart(s, r, pmFull, run.Step);
  }
  // Not waited for, so a success here means that the program was started, not that its backup has
  // finished.
  const uint32_t r =
      StartMainProgram(Settings.QvPath, PlannerRunArguments(s.Task, run.Mode, run.Folder, Options), false);
  ReportStart(s, r, run.Mode, run.Step);
  if (r != MainProgramStarted) {
    // Not started: the next run repeats this step.
    s = before;
    return;
  }
  // Set only after a successful start, so after a failure the schedule can be tried again on the
  // same day.
  s.LastDay = today;
  StoreState(Index);
}

// Sorts Result into three cases, and the order matters: first the exact value for a plain start,
// then the mark bit of a process that was waited for, and last a system error code. With the mark
// set, only the low 8 bits are shown, so low bits of 0x103 are reported as exit code 3.
void TPlannerRun::ReportStart(const TSchedTask& S, uint32_t Result, TPlannerMode Mode, int Step) {
  TPlannerReports& reports = ReportsFor(S);
  if (Result == MainProgramStarted) {
    const std::wstring mode = ModeText(Mode), step = IntToStr(Step);
    reports.Report(Box(mdtInformation,
                       SafeFormat(_(L"Backup started for schedule: %s\r\nBackup task: %s\r\nMode: %s / Step: %s"),
                                  {S.SName, S.Task, mode, step}),
                       Settings.Wait),
                   InfoEntry(EvBackupStarted, {S.SName, S.Task, mode, step}));
  } else if (Result & ProcessExitMark) {
    // An error on the screen, an information in the event log.
    const unsigned code = Result & 255;
    reports.Report(Box(mdtError, SafeFormat(_(L"\"%s\" returned exit code: %u\r\nSchedule: %s\r\nBackup task: %s"),
                                            {MainProgramExe, code, S.SName, S.Task})),
                   InfoEntry(EvStartFailed, {L"ExitCode = " + IntToStr(code), S.SName, S.Task}));
  } else {
    const std::wstring text = SystemErrorText(Result);
    reports.Report(Box(mdtError, SafeFormat(_(L"Error %s on starting \"%s\"!\r\nSchedule: %s\r\nBackup task: %s"),
                                            {text, MainProgramExe, S.SName, S.Task})),
                   ErrorEntry(EvStartFailed, {text, S.SName, S.Task}));
  }
}

// Shares its event id with a failed start, so the strings keep the same order: text, schedule,
// task file.
void TPlannerRun::ReportScheduleError(const TSchedTask& S, const std::wstring& Text) {
  ReportsFor(S).Report(Box(mdtError, Text + L"\r\n" + ScheduleLines(S)),
                       ErrorEntry(EvStartFailed, {Text, S.SName, S.Task}));
}

void TPlannerRun::StoreState(int Index) {
  // The section number comes from the schedule itself: entry 1 of the list with Section 2 is
  // stored in section 2. A negative Section falls back to the list index.
  const TSchedTask& s = FSchedules[Index];
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(Settings.IniName, false);
    // The section it was read from: a gap in the file's numbering shifts the list.
    WriteScheduleState(ini, s.Section >= 0 ? s.Section : Index, s);
    ini.UpdateFile();
  } catch (const Exception& e) {
    // A silent schedule too: the event log only where nobody could close a box.
    Reports().Report(Box(mdtError, e.Message), ErrorEntry(EvStartFailed, {e.Message, s.SName, s.Task}));
  }
}
