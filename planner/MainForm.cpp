#include "platform/rtl/Win.h"
#include "planner/MainForm.h"
#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/QvCommandLine.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/WinExecute.h"
#include "foundation/ui/WinUtils.h"
#include "planner/EventLog.h"
#include "planner/Events.h"
#include "platform/i18n/GetText.h"

#include <shlobj.h>

bool PlannerEventSource = false;

namespace {

// Creates Folder with its parents; true when it exists afterwards.
bool ForceFolder(const std::wstring& Folder) {
  if (Folder.empty()) return false;
  const int r = SHCreateDirectoryExW(nullptr, Folder.c_str(), nullptr);
  return r == ERROR_SUCCESS || DirectoryExists(Folder);
}

std::wstring ScheduleLines(const TSchedTask& S) {
  return SafeFormat(_(L"Schedule: %s\r\nBackup task: %s"), {S.SName, S.Task});
}

}  // namespace

THauptForm::THauptForm(std::vector<std::wstring> Args, std::unique_ptr<TPlannerTaskScheduler> Scheduler)
    : TaskScheduler(std::move(Scheduler)), FArgs(std::move(Args)) {
  SetCaption(N_(L"Almanor"));
  SetBorderStyle(bsSingle);
  KeyPreview = true;
  OnCreate = Bind(this, &THauptForm::FormCreate);
  OnShow = Bind(this, &THauptForm::FormShow);
}

void THauptForm::FormCreate(TObject*) {
  SetStaticTabStops(this, ScreenReaderActive);
  std::wstring programFiles;
  GetStandardPaths(AppPath, UserPath, programFiles);
  InitDateTimeFormats();
  InitProgramInfo(L"Almanor", L" - Vers. 3.10", AboutLineText(), ProgVersDate, ProgVersName, 3);
  JobDir = AddPathDelimiter(UserPath) + L"Velmora\\";
  UseAltIni = IntAct = UseDarkMode = false;
  IsBatch = IsBatchLogon(GetCurrentUserName());
  PlannerEventSource = IsEventSourceRegistered(PlannerEventSourceName);
  QvPath = FindMainProgram();

  std::wstring folder = GetSettingsPath(AppPath);
  if (!ForceFolder(folder)) folder = AppPath;
  IniName = MakeFullFileName(folder, ProgramName + L".ini");
  if (!CopySettingsFromAppData(IniName)) CopyLegacySettingsFile(GetAppDataFolder(), IniName);

  SchedName.clear();
  OtherOptions.clear();
  Wait = 5;
  ActiveTasks.Clear();
  ReadCommandLine();
  ReadSettings();

  DefOptions = FormatOption(L"hide") + FormatOptionValue(L"logmode", L"1");
  if (UseAltIni) DefOptions += FormatOptionValue(L"ini", IniName);
  TaskSchedStatus = TaskScheduler ? TaskScheduler->Connect() : S_OK;

  SetDarkStyleName(L"Windows10 Dark");
  if (UseDarkMode)
    ApplyDarkStyle(true);
  else if (ReadBoolFromIniFile(ConfigFile, L"Config", L"DarkMode", false))
    FollowWindowsDarkMode();
}

void THauptForm::ReadCommandLine() {
  for (const std::wstring& arg : FArgs) {
    if (arg.empty() || (arg[0] != L'/' && arg[0] != L'-')) {
      SchedName = arg;
      continue;
    }
    const std::wstring word = arg.substr(1);
    std::wstring value = word;
    if (ReadOptionValue(value, L"ini")) {
      IniName = MakeFullFileName(AppPath, ReplacePathPlaceholders(value), L"ini");
      UseAltIni = true;
    } else if (ReadOptionValue(value, L"delay")) {
      // A negative time would keep the timed boxes open for good, a huge one
      // overflow their timer.
      const int64_t seconds = CutNextInt64(value, L' ', 5);
      Wait = seconds < 0 || seconds > 86400 ? 5 : static_cast<int>(seconds);
    } else if (TextMatchesOption(word, L"interactive")) {
      IntAct = true;
    } else if (TextMatchesOption(word, L"dark")) {
      UseDarkMode = true;
    } else {
      OtherOptions += L" " + arg;
    }
  }
}

void THauptForm::ReadSettings() {
  Schedules.clear();
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
    JobDir = ini.ReadString(L"Config", L"JobDir", JobDir);
    const int count = ini.ReadInteger(L"Config", L"Count", 0);
    for (int i = 0; i < count; ++i) Schedules.push_back(ReadSchedule(ini, i));
  } catch (const Exception& e) {
    // An unreadable file: no schedules; a batch run reports the schedule as missing.
    if (!IsBatch) ErrorDialog(e.Message);
  }
}

void THauptForm::FormShow(TObject*) {
  if (!TaskScheduler) return;
  if (FAILED(TaskSchedStatus)) {
    // The editor needs the Task Scheduler. The window closes once shown.
    ErrorDialog(ProgramNameVersion(3) + L"\r\n" + TaskScheduler->ErrorText(TaskSchedStatus));
    PostMessageW(Handle(), WM_CLOSE, 0, 0);
    return;
  }
  TaskScheduler->GetActiveTasks(ExtractFileName(ParamStr(0)), ActiveTasks);
  const std::wstring tag = L"Schedule-";
  for (int i = 0; i < ActiveTasks.Count(); ++i) {
    const size_t pos = ActiveTasks[i].find(tag);
    if (pos != std::wstring::npos) ActiveTasks.SetStrings(i, ActiveTasks[i].substr(pos + tag.size()));
  }
  for (TSchedTask& s : Schedules) s.Active = ActiveTasks.IndexOf(s.SName) >= 0;
}

bool THauptForm::CheckSchedule() {
  if (QvPath.empty()) {
    if (IsBatch)
      WritePlannerEvent(EVENTLOG_ERROR_TYPE, EvNoMainProgram, {});
    else
      ErrorDialog(SafeFormat(_(L"\"%s\" not found on this system!"), {MainProgramExe}));
  }
  const bool haveIni = FileExists(IniName);
  if (!IsBatch && !haveIni)
    ErrorDialog(L"Velmora\r\n" + SafeFormat(LoadResString(L"File\r\n\"%s\"\r\nnot found!"), {IniName}));
  if (!haveIni || SchedName.empty()) {
    if (IsBatch) WritePlannerEvent(EVENTLOG_ERROR_TYPE, EvScheduleNotFound, {SchedName, IniName});
    return IsBatch;
  }
  for (size_t i = 0; i < Schedules.size(); ++i) {
    if (!AnsiSameText(Schedules[i].SName, SchedName)) continue;
    if (OtherOptions.empty()) OtherOptions = DefOptions;
    RunSchedule(static_cast<int>(i), OtherOptions);
    return true;
  }
  if (IsBatch)
    WritePlannerEvent(EVENTLOG_ERROR_TYPE, EvScheduleNotFound, {SchedName, IniName});
  else
    ErrorDialog(SafeFormat(_(L"Schedule \"%s\" not found!"), {SchedName}));
  return IsBatch;
}

void THauptForm::RunSchedule(int Index, const std::wstring& Options) {
  if (Index < 0 || Index >= static_cast<int>(Schedules.size())) return;
  TSchedTask& s = Schedules[Index];
  const TDateTime now = Date();
  const int today = DayNumber(now);
  const int wd = WeekdayOf(now);
  const bool quiet = s.Silent || IsBatch;

  const std::wstring problem = ScheduleError(s);
  if (!problem.empty()) {
    ReportScheduleError(s, problem, quiet);
    return;
  }

  int repeat = 0;
  if (s.LastDay == today) {
    repeat = -1;
    const std::wstring msg =
        SafeFormat(_(L"Backup already done for this day!\r\nSchedule: %s\r\nBackup task: %s"), {s.SName, s.Task});
    if (quiet)
      WritePlannerEvent(EVENTLOG_INFORMATION_TYPE, EvAlreadyDone, {s.SName, s.Task});
    else if (IntAct) {
      if (ConfirmDialog(msg + L"\r\n" + _(L"Run again?"))) repeat = 1;
    } else
      InfoDialog(msg, Wait);
    if (repeat < 0) return;
  }

  const TSchedTask before = s;
  if (s.NextCyc == 0) {
    // A weekly rotation begins on its full-backup day.
    if (!IsWeekly(s) || s.FirstDay == wd) s.NextCyc = 1;
    repeat = 0;
  }
  if (s.NextCyc < 1) {
    const std::wstring day = DayName(s.FirstDay, true);
    if (quiet)
      WritePlannerEvent(EVENTLOG_INFORMATION_TYPE, EvWaitForFirstDay, {day, s.SName, s.Task});
    else
      InfoDialog(SafeFormat(_(L"First full backup on next \"%s\"!\r\nSchedule: %s\r\nBackup task: %s"),
                            {day, s.SName, s.Task}),
                 Wait);
    return;
  }
  // Run again: the step of the earlier run once more.
  if (repeat == 1) s.NextCyc = s.NextCyc > 1 ? s.NextCyc - 1 : TotalSteps(s);

  const TStepRun run = AdvanceSchedule(s, wd);
  if (run.MakeUpFull) {
    // Waited for; whatever its outcome, today's step follows.
    const uint32_t r =
        StartMainProgram(QvPath, PlannerRunArguments(s.Task, pmFull, run.MakeUpFolder, Options), true);
    ReportStart(s, r, pmFull, run.Step);
  }
  const uint32_t r = StartMainProgram(QvPath, PlannerRunArguments(s.Task, run.Mode, run.Folder, Options), false);
  ReportStart(s, r, run.Mode, run.Step);
  if (r != 0) {
    // Not started: the next run repeats this step.
    s = before;
    return;
  }
  s.LastDay = today;
  StoreState(Index);
}

void THauptForm::WritePlannerEvent(WORD EventType, DWORD EventId, const std::vector<std::wstring>& Strings) {
  if (PlannerEventSource)
    WriteEventLog(PlannerEventSourceName, EventType, PlannerEventCategory, EventId, Strings);
}

void THauptForm::ReportStart(const TSchedTask& S, uint32_t Result, TPlannerMode Mode, int Step) {
  const bool quiet = S.Silent || IsBatch;
  if (Result == 0) {
    const std::wstring mode = ModeText(Mode), step = IntToStr(Step);
    if (quiet)
      WritePlannerEvent(EVENTLOG_INFORMATION_TYPE, EvBackupStarted, {S.SName, S.Task, mode, step});
    else
      InfoDialog(SafeFormat(_(L"Backup started for schedule: %s\r\nBackup task: %s\r\nMode: %s / Step: %s"),
                            {S.SName, S.Task, mode, step}),
                 Wait);
  } else if (Result & ProcessExitMark) {
    const unsigned code = Result & 255;
    if (quiet)
      WritePlannerEvent(EVENTLOG_INFORMATION_TYPE, EvStartFailed,
                        {L"ExitCode = " + IntToStr(code), S.SName, S.Task});
    else
      ErrorDialog(SafeFormat(_(L"\"%s\" returned exit code: %u\r\nSchedule: %s\r\nBackup task: %s"),
                             {MainProgramExe, code, S.SName, S.Task}));
  } else {
    const std::wstring text = SystemErrorText(Result);
    if (quiet)
      WritePlannerEvent(EVENTLOG_ERROR_TYPE, EvStartFailed, {text, S.SName, S.Task});
    else
      ErrorDialog(SafeFormat(_(L"Error %s on starting \"%s\"!\r\nSchedule: %s\r\nBackup task: %s"),
                             {text, MainProgramExe, S.SName, S.Task}));
  }
}

void THauptForm::ReportScheduleError(const TSchedTask& S, const std::wstring& Text, bool Quiet) {
  if (Quiet)
    WritePlannerEvent(EVENTLOG_ERROR_TYPE, EvStartFailed, {Text, S.SName, S.Task});
  else
    ErrorDialog(Text + L"\r\n" + ScheduleLines(S));
}

void THauptForm::StoreState(int Index) {
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
    WriteScheduleState(ini, Index, Schedules[Index]);
    ini.UpdateFile();
  } catch (const Exception& e) {
    // In a batch logon nobody could close a box.
    if (IsBatch)
      WritePlannerEvent(EVENTLOG_ERROR_TYPE, EvStartFailed,
                        {e.Message, Schedules[Index].SName, Schedules[Index].Task});
    else
      ErrorDialog(e.Message);
  }
}
