/*
 * Gathers what the planner needs before it runs or shows anything, and hands an unattended run to
 * TPlannerRun. FormCreate sets defaults, then lets the command line and after it the settings file
 * fill the fields. CheckSchedule and RunSchedule build both report targets and pass a copy of the
 * settings together with the form's own schedule list, which the run changes in place. FormShow
 * serves the visible window and marks the schedules that have a scheduled task. FormCreate must
 * come first, as the others use the fields it fills.
 */
#include "platform/rtl/Win.h"
#include "planner/MainForm.h"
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
#include "foundation/ui/WinUtils.h"
#include "planner/EventLog.h"
#include "planner/Events.h"
#include "platform/i18n/GetText.h"
#include "planner/PlannerReports.h"

#include <shlobj.h>
#include <algorithm>

// False until FormCreate has looked in the registry; a run started earlier writes no event-log
// entries.
bool PlannerEventSource = false;

namespace {

// Creates Folder with its parents; true when it exists afterwards.
bool ForceFolder(const std::wstring& Folder) {
  if (Folder.empty()) return false;
  // A folder that already exists makes this call return an error code, hence the second test
  // below.
  const int r = SHCreateDirectoryExW(nullptr, Folder.c_str(), nullptr);
  return r == ERROR_SUCCESS || DirectoryExists(Folder);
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
  // Set before ReadSettings, which shows its error box only outside a batch logon.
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
  // Must come before ReadSettings, because /ini: changes which file that reads, and before
  // DefOptions, which passes such a file on.
  ReadCommandLine();
  ReadSettings();

  DefOptions = FormatOption(L"hide") + FormatOptionValue(L"logmode", L"1");
  if (UseAltIni) DefOptions += FormatOptionValue(L"ini", IniName);
  TaskSchedStatus = TaskScheduler ? TaskScheduler->Connect() : S_OK;

  SetDarkStyleName(L"Windows10 Dark");
  // /dark takes precedence; the DarkMode setting is looked up only without it.
  if (UseDarkMode)
    ApplyDarkStyle(true);
  else if (ReadBoolFromIniFile(ConfigFile, L"Config", L"DarkMode", false))
    FollowWindowsDarkMode();
}

void THauptForm::ReadCommandLine() {
  for (const std::wstring& arg : FArgs) {
    // The last argument without a sign wins, and an empty one clears the name.
    if (arg.empty() || (arg[0] != L'/' && arg[0] != L'-')) {
      SchedName = arg;
      continue;
    }
    const std::wstring word = arg.substr(1);
    // ReadOptionValue works on this copy; word stays whole for the option tests further down.
    std::wstring value = word;
    if (ReadOptionValue(value, L"ini")) {
      IniName = MakeFullFileName(AppPath, ReplacePathPlaceholders(value), L"ini");
      UseAltIni = true;
    } else if (ReadOptionValue(value, L"delay")) {
      // A negative time would keep the timed boxes open for good, a huge one
      // overflow their timer.
      const int64_t seconds = CutNextInt64(value, L' ', 5);
      // 0 and 86400 are kept, while -1 and 86401 both give 5.
      Wait = seconds < 0 || seconds > 86400 ? 5 : static_cast<int>(seconds);
    } else if (TextMatchesOption(word, L"interactive")) {
      IntAct = true;
    } else if (TextMatchesOption(word, L"dark")) {
      UseDarkMode = true;
    } else {
      // Keeps the sign and puts a blank in front: /a and /b together give " /a /b".
      OtherOptions += L" " + arg;
    }
  }
}

void THauptForm::ReadSettings() {
  Schedules.clear();
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
    // JobDir is its own default here, so a missing key keeps the folder set in FormCreate.
    JobDir = ini.ReadString(L"Config", L"JobDir", JobDir);
    // Count is not trusted: at most the editor's limit, and the list ends at
    // the first missing section (a schedule's index names its section).
    const int count = std::min(ini.ReadInteger(L"Config", L"Count", 0), MaxSchedules);
    for (int i = 0; i < count && ini.SectionExists(ScheduleSection(i)); ++i)
      Schedules.push_back(ReadSchedule(ini, i));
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
    // Cuts up to the end of the tag: "X Schedule-Daily" becomes "Daily". Names without the tag
    // stay as they are.
    if (pos != std::wstring::npos) ActiveTasks.SetStrings(i, ActiveTasks[i].substr(pos + tag.size()));
  }
  for (TSchedTask& s : Schedules) s.Active = ActiveTasks.IndexOf(s.SName) >= 0;
}

TPlannerRunSettings THauptForm::RunSettings() const {
  return {QvPath, IniName, SchedName, DefOptions, OtherOptions, Wait, IntAct, IsBatch};
}

bool THauptForm::CheckSchedule() {
  // Both reports are declared before the run because it keeps references to them.
  TScreenReports screen;
  TEventLogReports eventLog(PlannerEventSource);
  TPlannerRun run(RunSettings(), Schedules, screen, eventLog);
  const bool done = run.CheckSchedule();
  // The run may have filled empty options from the schedule's defaults; the form takes them over.
  OtherOptions = run.Settings.OtherOptions;
  return done;
}

void THauptForm::RunSchedule(int Index, const std::wstring& Options) {
  TScreenReports screen;
  TEventLogReports eventLog(PlannerEventSource);
  TPlannerRun(RunSettings(), Schedules, screen, eventLog).RunSchedule(Index, Options);
}
