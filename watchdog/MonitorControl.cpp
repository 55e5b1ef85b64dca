/*
 * Turns user choices, timer ticks and watch callbacks into calls on Core, and Core's counts into
 * texts, clock values and icon states. StartMonitoring reloads the tasks and gives each watch its
 * folder's position in Core.Tasks plus one as id, by which changes and errors find their folder
 * again. Changes raise Core.FileCount; Tick displays it and calls Core.RunBackups when TimeCount
 * reaches zero or InstantBackup is set. A folder that fails a check or loses its watch becomes
 * mtInvalid while the others go on. StopMonitoring and FinishBackups stop the watches before they
 * wait for the copies.
 */
#include "watchdog/MonitorControl.h"
#include "copyengine/FileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/WinExecute.h"
#include "foundation/StringUtils.h"
#include "foundation/WinShellLinks.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "watchdog/BackupThread.h"
#include <algorithm>

namespace {

std::wstring FilesCountText(int Count) {
  return FormatCountText(_(L"No files"), _(L"1 file"), _(L"%u files"), Count, true);
}

}  // namespace

std::wstring CountdownText(int TimeCount, bool Periodic) {
  if (!Periodic) return _(L"on demand");
  // Divisions cut off and never round up: 7199 gives "1 h 59 m", and 659 gives "10 m" with its 59
  // seconds dropped.
  const int t = TimeCount;
  if (t >= 3600) return Format(L"%d h %d m", {t / 3600, (t % 3600) / 60});
  if (t >= 600) return Format(L"%d m", {t / 60});
  if (t >= 60) return Format(L"%d m %d s", {t / 60, t % 60});
  return Format(L"%d s", {t});
}

TSentrelOptions ReadSentrelOptions(const std::vector<std::wstring>& Args) {
  TSentrelOptions o;
  for (const std::wstring& arg : Args) {
    // A lone "/" must be skipped here: its empty word would be a prefix of every keyword and so
    // switch on Hide.
    if (arg.size() < 2 || (arg[0] != L'/' && arg[0] != L'-')) continue;
    const std::wstring word = AnsiLowerCase(arg.substr(1));
    // A word longer than the keyword is compared with the whole keyword and fails, so "/hidden"
    // sets nothing.
    auto is = [&](std::wstring_view Keyword) { return Keyword.substr(0, word.size()) == word; };
    if (is(L"hide")) o.Hide = true;
    else if (is(L"dark")) o.Dark = true;
    else if (is(L"force")) o.Force = true;
  }
  return o;
}

TIntervalSetting UnitDefaults(TIntervalUnit Unit) {
  switch (Unit) {
    case iuSeconds:
      return {iuSeconds, 30, 5, 295, 5};
    case iuHours:
      return {iuHours, 1, 1, 12, 1};
    default:
      return {iuMinutes, 10, 1, 360, 1};
  }
}

// The rounding comes first so that the remainder tests pick the unit: 7300 becomes 7200 and gives
// 2 hours, 359 becomes 300 and gives 5 minutes, 200 stays and gives 200 seconds. 5400 is no
// multiple of 3600 and gives 90 minutes.
TIntervalSetting IntervalSetting(int BuInterval) {
  if (BuInterval < 1) return UnitDefaults(iuMinutes);
  int v = BuInterval;
  if (v > 7199) v = v / 3600 * 3600;
  else if (v > 299) v = v / 60 * 60;
  TIntervalSetting s;
  if (v % 3600 == 0) {
    s = UnitDefaults(iuHours);
    s.Value = v / 3600;
  } else if (v % 60 != 0) {
    s = UnitDefaults(iuSeconds);
    s.Value = v;
  } else {
    s = UnitDefaults(iuMinutes);
    s.Value = v / 60;
  }
  return s;
}

// The -1 becomes both BuInterval and TimeCount in StartMonitoring. Tick neither counts it down nor
// takes it for zero, so only an instant request starts a run.
int GetIntervalSeconds(bool Periodic, int Value, TIntervalUnit Unit) {
  if (!Periodic) return -1;
  return Value * (Unit == iuHours ? 3600 : Unit == iuMinutes ? 60 : 1);
}

std::wstring SentrelSettingsFile() {
  std::wstring appPath, userPath;
  GetDataPaths(appPath, userPath);
  return ProgramSettingsFile(ProgramSettingsFolder(appPath), ProgramName);
}

std::wstring StartupLinkName(const std::wstring& Folder) { return AddPathDelimiter(Folder) + L"Sentrel.lnk"; }

HRESULT WriteStartupLink(const std::wstring& Link, const std::wstring& Exe, const std::wstring& Description) {
  return CreateSimpleShellLink(Link, Exe, Trim(FormatOption(L"hide") + FormatOption(L"force")), L"", Description,
                               false);
}

// ---- folders ----

void TMonitorControl::CheckFolders() {
  for (auto& task : Core.Tasks) {
    if (!FileExists(task->BuTask)) {
      Core.WriteLogLine(_(L"Task not found") + L": " + task->BuTask);
      // Only MonStatus changes. Enabled keeps the user's choice, which SaveMonitorSettings stores
      // for an invalid folder and which is restored below once the task is usable.
      task->MonStatus = mtInvalid;
    } else if (DirectoryExists(task->Dir)) {
      const TTaskCheck check = CheckTaskFile(task->BuTask, nullptr);
      if (check == tcUsable && Core.LoadTaskSettings(*task) == tlLoaded) {
        // Usable again (its drive is back): the folder is as the user left it.
        if (task->MonStatus == mtInvalid) task->Choose(task->Enabled);
      } else {
        task->MonStatus = mtInvalid;
        // When the file passed the check but LoadTaskSettings failed, Check is still tcUsable and
        // the general "invalid settings" line follows the reason that LoadTaskSettings logged.
        LogTaskCheck(check, task->BuTask);
      }
    } else {
      Core.WriteLogLine(SafeFormat(_(L"Directory \"%s\" not found!"), {task->Dir}));
      task->MonStatus = mtInvalid;
    }
  }
}

// Needs Core.Reports to be set; AddFolder and EditTask make sure of that before they call it.
void TMonitorControl::ReportTaskFile(TTaskCheck Check, const std::wstring& FileName) {
  switch (Check) {
    case tcUsable:
      break;
    case tcRulesNotMet:
      Core.Reports->Error(TaskRuleText(FileName));
      break;
    case tcNotFound:
      Core.Reports->Error(_(L"Task file not found") + L": " + FileName);
      break;
    case tcUnreadable:
      Core.Reports->Error(_(L"Error reading from backup task") + L": " + FileName);
      break;
    case tcRelativeDestination:
      Core.Reports->Error(RelativeDestinationText(FileName));
      break;
  }
}

// Unlike ReportTaskFile this works without Core.Reports, as WriteLogLine copes with none. Results
// without a text of their own share the last line.
void TMonitorControl::LogTaskCheck(TTaskCheck Check, const std::wstring& FileName) {
  if (Check == tcNotFound) Core.WriteLogLine(_(L"Task not found") + L": " + FileName);
  else if (Check == tcRelativeDestination) Core.WriteLogLine(RelativeDestinationText(FileName));
  else Core.WriteLogLine(SafeFormat(_(L"The backup task \"%s\" has invalid settings!"), {FileName}));
}

// The folder is built aside and enters Core.Tasks only as the last step, so every early return
// leaves the list as it was.
int TMonitorControl::AddFolder(const std::wstring& InitialDir, int RetainBak) {
  if (!Core.Reports) return -1;
  const std::wstring file = Core.Reports->ChooseTaskFile(InitialDir);
  if (file.empty()) return -1;
  TStringList sources;
  const TTaskCheck check = CheckTaskFile(file, &sources);
  if (check != tcUsable) {
    ReportTaskFile(check, file);
    return -1;
  }
  int chosen = 0;
  // A task without any source also goes this way; with a count of 0 the range test turns down
  // every answer, so sources[chosen] is never read out of range.
  if (sources.Count() != 1) {
    chosen = Core.Reports->ChooseSourceFolder(file, sources);
    if (chosen < 0 || chosen >= sources.Count()) return -1;
  }
  auto task = std::make_unique<TMonTask>(file, sources[chosen]);
  if (Core.LoadTaskSettings(*task) != tlLoaded) return -1;
  task->Choose(true);
  task->RetainBak = RetainBak;
  Core.Tasks.push_back(std::move(task));
  return static_cast<int>(Core.Tasks.size()) - 1;
}

TMonitorControl::TFolderActions TMonitorControl::FolderActions(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(Core.Tasks.size())) return {};
  // Removing would shift the positions that running watches use as ids, hence the bar while
  // monitoring.
  return {.Remove = !FMonitoring, .Edit = Core.Tasks[Index]->RunStatus() == rsOff, .Filter = true};
}

bool TMonitorControl::CanEditTask(int Index) {
  if (!Core.Reports || Index < 0 || Index >= static_cast<int>(Core.Tasks.size())) return false;
  const TMonTask& task = *Core.Tasks[Index];
  if (FileExists(task.BuTask)) return true;
  Core.Reports->Error(_(L"Task not found") + L": " + task.BuTask);
  return false;
}

// After the main program has ended, the task file is read afresh, since the edit may have dropped
// this folder or broken a rule. A failed start or run returns before that and leaves the folder's
// status alone.
void TMonitorControl::EditTask(int Index, const std::wstring& MainProgram, TPoint ErrorPlace) {
  if (!CanEditTask(Index)) return;
  TMonTask& task = *Core.Tasks[Index];
  const std::wstring cmdLine =
      QuoteIfContains(MainProgram, L" ") + L" " + QuoteIfContains(task.BuTask, L" ") + FormatOption(L"edit");
  std::wstring error;
  try {
    const uint32_t result = WaitForProcess(StartProcess(cmdLine, L""), 0, false);
    // A nonzero exit code is read as a system error number, so both kinds of failure end up as one
    // text.
    if (result != 0) error = SystemErrorText(result);
  } catch (const EProcessError& E) {
    error = E.Message;
  }
  if (!error.empty()) {
    Core.Reports->Report({.Kind = mdtError,
                          .Text = SafeFormat(_(L"Error on executing Velmora: %s"), {error}),
                          .Default = raCancel,
                          .Place = ErrorPlace});
    return;
  }
  // Only the folder's own source is looked up on disk: a task may name
  // many thousand.
  TStringList sources;
  const TTaskCheck check = CheckTaskFile(task.BuTask, &sources, false);
  bool listed = false;
  // The comparison ignores case, as the source search in ApplyTaskFile does.
  for (int i = 0; i < sources.Count() && !listed; ++i) listed = AnsiSameText(sources[i], task.Dir);
  listed = listed && DirectoryExists(task.Dir);
  if (check != tcUsable) {
    ReportTaskFile(check, task.BuTask);
    task.MonStatus = mtInvalid;
  } else if (!listed) {
    Core.Reports->Error(SafeFormat(_(L"Directory \"%s\" not specified in %s!"), {task.Dir, task.BuTask}));
    task.MonStatus = mtInvalid;
  } else if (Core.LoadTaskSettings(task) == tlLoaded) {
    // A successful edit switches the folder on, even if it was off before. If loading failed,
    // LoadTaskSettings has already marked it invalid and logged why.
    task.Choose(true);
  }
}

// ---- start and stop ----

bool TMonitorControl::StartMonitoring(int Interval) {
  // A call while monitoring runs counts as success, but its Interval is not taken over.
  if (FMonitoring) return true;
  for (auto& task : Core.Tasks) {
    // A folder that was invalid (its drive missing) is tried again.
    if (!task->Enabled || task->MonStatus == mtDisabled) continue;
    const TTaskCheck check = CheckTaskFile(task->BuTask, nullptr);
    if (check != tcUsable) {
      task->MonStatus = mtInvalid;
      LogTaskCheck(check, task->BuTask);
    } else {
      task->MonStatus = Core.LoadTaskSettings(*task) == tlLoaded ? mtEnabled : mtInvalid;
    }
  }
  // Counted anew from the folders whose watch starts; names kept by a folder that is left out do
  // not count as pending.
  Core.FileCount = 0;
  int started = 0;
  for (size_t i = 0; i < Core.Tasks.size(); ++i) {
    TMonTask& task = *Core.Tasks[i];
    if (task.MonStatus != mtEnabled || !DirectoryExists(task.Dir)) continue;
    // DirectoryChanged looks up Tasks[id - 1], so the order of Core.Tasks must stay fixed while
    // watches exist.
    const int number = static_cast<int>(i) + 1;
    auto watch = std::make_unique<TDirectoryWatch>(number);
    watch->SetDirectory(task.Dir);
    watch->SetWatchSubTree(true);
    watch->SetWatchActions(TWatchActions::FromBits(31));
    watch->SetWatchOptions(task.Watches);
    // Both handlers hold this pointer, so the control must stay at its address for as long as a
    // watch lives.
    watch->OnNotify = [this](TDirectoryWatch* Sender, int Id, TWatchAction Action, const std::wstring& FileName) {
      Core.DirectoryChanged(Sender, Id, Action, FileName);
    };
    watch->OnError = [this](TDirectoryWatch* Sender, int Code, const std::wstring& Message) {
      WatchError(Sender, Code, Message);
    };
    // A folder whose watch cannot be opened is left out; the others run.
    try {
      watch->Start();
    } catch (const Exception& e) {
      task.MonStatus = mtInvalid;
      LogError(number, e.Message);
      continue;
    }
    // Handed over only after Start succeeded; a watch that failed to start is freed at the end of
    // its loop pass.
    task.DirWatch = std::move(watch);
    Core.FileCount += task.FileList.Count();
    ++started;
  }
  if (started == 0) {
    if (Core.Reports) Core.Reports->Error(_(L"Please specify at least one directory to be monitored!"));
    return false;
  }
  FMonitoring = true;
  // With an interval of 60 the first Tick shows 59 s and moves the clock to 1.
  Core.BuInterval = TimeCount = Interval;
  FilesText = FilesCountText(0);
  FilesVisible = false;
  StartEnabled = false;
  ClockVisible = Core.BuInterval > 0;
  ClockPosition = 0;
  return true;
}

// The watches stop first, so that the final run is not chased by new changes. FMonitoring stays
// true until SetIdle, so a StartMonitoring call that arrives during the wait returns without
// starting anything.
void TMonitorControl::StopMonitoring() {
  for (auto& task : Core.Tasks)
    if (task->DirWatch) task->DirWatch->Stop();
  AnnounceWait();
  // Threads of an earlier run may still copy: the wait covers them too.
  if (Core.FileCount > 0) Core.RunBackups(true);
  else Core.WaitForBackups();
  for (auto& task : Core.Tasks) task->DirWatch.reset();
  SetIdle();
}

// Files still pending are not copied and stay in their lists; copies already running are
// completed, not cancelled.
void TMonitorControl::FinishBackups() {
  for (auto& task : Core.Tasks)
    if (task->DirWatch) task->DirWatch->Stop();
  AnnounceWait();
  Core.WaitForBackups();
  for (auto& task : Core.Tasks) task->DirWatch.reset();
  FMonitoring = false;
}

void TMonitorControl::AnnounceWait() {
  // Threads that have ended but are not yet released would otherwise count as running and cause a
  // needless log line.
  Core.ReleaseFinishedThreads();
  if (Core.HasThreads()) Core.WriteLogLine(_(L"Waiting for the running backup to finish ..."));
}

void TMonitorControl::SetIdle() {
  FMonitoring = false;
  FilesText.clear();
  CountText.clear();
  FilesVisible = false;
  StartEnabled = true;
  TbStatus = tbsOff;
  FTip = ProgVersName;
  // FIconShown is set only by AddIcon after its test of Icon, so it also stands for a usable
  // pointer.
  if (FIconShown) Icon->SetImage(TbStatus, FTip);
  ClockVisible = false;
  ClockPosition = 0;
  ClockColor = ClockIdleColor;
}

// ---- countdown ----

void TMonitorControl::Tick() {
  // Read once at the start: texts and icon of this tick describe the files found before the run
  // below empties the lists.
  const int count = Core.FileCount;
  const TTaskBarStatus candidate = count != 0 ? tbsRun : tbsWait;
  ClockColor = count > 0 ? ClockPendingColor : ClockIdleColor;
  StartEnabled = count > 0;
  FilesText = FilesCountText(count);
  FilesVisible = count > 0;
  // Stops at zero and leaves a negative count alone, which is how on-demand monitoring stays
  // without a timed run.
  if (TimeCount > 0) --TimeCount;
  CountText = CountdownText(TimeCount, Core.BuInterval > 0);
  TimeStatus = _(L"Next backup: ") + CountText;
  FileStatus = FilesText;
  FTip = ProgVersName + L"\r\n" + TimeStatus + L"\r\n" + FileStatus + L" " + _(L"recognized as changed");
  if (FIconShown) Icon->SetTip(FTip);
  if (ClockVisible) ClockPosition = Core.BuInterval - TimeCount;
  // Names that an ended thread did not reach return to the pending list here, in time for a run in
  // this same tick.
  Core.ReleaseFinishedThreads();
  // Must come before CheckWatches: it gives every watch its one restart for the coming second.
  FRestarted.clear();
  CheckWatches();
  const bool timed = TimeCount == 0;
  if (timed || InstantBackup) {
    if (timed) {
      // Only a timed run restarts the countdown. After an instant run with 600 s left, the timed
      // one is still due in 600 s.
      TimeCount = Core.BuInterval;
      ClockPosition = 0;
    }
    Core.RunBackups(false);
    FilesText = _(L"No files");
    TbStatus = tbsWait;
    InstantBackup = false;
    FilesVisible = false;
    // A timed run warns from the fourth failure in a row (4 > 3), a requested one from the first,
    // because someone is waiting for it.
    ShowDestinationWarning(timed ? 3 : 0);
  }
  // With 3 files pending at a run, candidate is tbsRun while TbStatus was just set to tbsWait, so
  // the icon shows running. The next tick finds no files and sets it back to waiting.
  if (candidate != TbStatus) {
    TbStatus = candidate;
    if (FIconShown) Icon->SetImage(TbStatus, L"");
  }
}

LRESULT TMonitorControl::ForceRequest(WPARAM W) {
  // Only sets the flag; the next Tick does the work, so a withdrawal before then cancels the
  // request.
  InstantBackup = W != 0;
  return 1;
}

// ---- errors ----

void TMonitorControl::LogError(int Number, const std::wstring& Message) {
  Core.WriteLogLine(L" *** " + DateTimeToStr(Now()) + L" - " + Format(L"%.2d", {Number}) + L": " + Message);
}

void TMonitorControl::WatchError(TDirectoryWatch* Sender, int ErrorCode, const std::wstring& Message) {
  LogError(Sender->Id(), Message);
  // An error with the thread still alive is only logged, as the watch goes on.
  if (Sender->ThreadEnded()) RestartWatch(Sender, Message);
}

// The empty message is never logged: Tick has just cleared FRestarted and each watch is met once,
// so RestartWatch uses its own text or that of the exception.
void TMonitorControl::CheckWatches() {
  for (auto& task : Core.Tasks)
    if (task->MonStatus == mtEnabled && task->DirWatch && task->DirWatch->ThreadEnded())
      RestartWatch(task->DirWatch.get(), L"");
}

void TMonitorControl::RestartWatch(TDirectoryWatch* Sender, const std::wstring& Message) {
  const int number = Sender->Id();
  // The request failed and the thread is gone: nothing would be collected.
  // A watch is started again once a second at most, and only on a folder.
  auto giveUp = [&](const std::wstring& Why) {
    // The watch is stopped but not freed, since this call may come from its own OnError handler.
    // StopMonitoring or FinishBackups frees it later.
    Sender->Stop();
    for (auto& task : Core.Tasks)
      if (task->DirWatch.get() == Sender) task->MonStatus = mtInvalid;
    LogError(number, Why);
  };
  if (!DirectoryExists(Sender->Directory())) {
    giveUp(SafeFormat(_(L"Directory \"%s\" not found!"), {Sender->Directory()}));
    return;
  }
  if (std::find(FRestarted.begin(), FRestarted.end(), Sender) != FRestarted.end()) {
    giveUp(Message);
    return;
  }
  // Noted before the start, so that a new thread that fails at once is recognised as the second
  // failure.
  FRestarted.push_back(Sender);
  try {
    Sender->Stop();
    Sender->Start();
  } catch (const Exception& e) {
    giveUp(e.Message);
  }
}

void TMonitorControl::ShowDestinationWarning(int Limit) {
  int worst = -1, most = 0;
  for (size_t i = 0; i < Core.Tasks.size(); ++i) {
    const TMonTask& task = *Core.Tasks[i];
    if (task.MonStatus != mtEnabled) continue;
    // The first enabled folder is taken even with no errors, and a tie keeps the earlier one:
    // counts 2, 5, 5 pick the second folder.
    if (worst < 0 || task.ErrCount > most) {
      worst = static_cast<int>(i);
      most = task.ErrCount;
    }
  }
  // With Limit 0 and no failures this returns too, since 0 >= 0.
  if (worst < 0 || Limit >= most) return;
  const TMonTask& task = *Core.Tasks[worst];
  const std::wstring label = OnFolderLabel ? OnFolderLabel(worst + 1) : task.Dir;
  std::wstring text = SafeFormat(_(L"Backup destination \"%s\" not available!"), {task.DestDir}) + L"\r\n" +
                      SafeFormat(_(L"Monitored directory \"%s\""), {label});
  if (Limit > 0) text += L"\r\n" + SafeFormat(_(L"This was the case with the last %u backups."), {most});
  text += L"\r\n" + std::wstring(_(L"Please check that the backup medium is connected correctly!"));
  if (Core.Reports) Core.Reports->Hint(text);
}

std::wstring TMonitorControl::InfoText() const {
  std::wstring lines;
  for (size_t i = 0; i < Core.Tasks.size(); ++i) {
    const TMonTask& task = *Core.Tasks[i];
    // An enabled folder has no watch before the start, so both tests are needed. Numbers follow
    // the list position and may have gaps.
    if (task.MonStatus != mtEnabled || !task.DirWatch) continue;
    if (!lines.empty()) lines += L"\r\n";
    lines += OrdinalText(static_cast<int>(i) + 1) + _(L"Directory") + L": " + task.Dir;
  }
  if (lines.empty()) lines = _(L"The monitoring is not active!");
  return _(L"Directories to be monitored") + L"\r\n" + lines;
}

// Names handed to a running backup thread have moved to RunList and do not appear here.
void TMonitorControl::ListPendingFiles(TStringList& List) const {
  List.Clear();
  if (Core.FileCount == 0) {
    List.Add(_(L"No files"));
    return;
  }
  for (size_t i = 0; i < Core.Tasks.size(); ++i) {
    if (Core.Tasks[i]->MonStatus != mtEnabled) continue;
    const TMatchList& files = Core.Tasks[i]->FileList;
    for (int f = 0; f < files.Count(); ++f) List.Add(Format(L"%.2d: %s", {static_cast<int>(i) + 1, files[f]}));
  }
}

// ---- notification icon ----

void TMonitorControl::AddIcon() {
  if (!Icon) return;
  // Removed first so that a repeated call does not leave two icons.
  Icon->Remove();
  FTip = ProgVersName;
  Icon->Add(TbStatus, FTip, ProgVersName,
            _(L"monitors selected directories and backs up changed files automatically!"));
  FIconShown = true;
}

void TMonitorControl::TaskbarCreated() {
  if (!FIconShown) return;
  // The new taskbar has no icon to remove, and the empty info text keeps the balloon from showing
  // again.
  Icon->Add(TbStatus, FTip.empty() ? ProgVersName : FTip, L"", L"");
}

void TMonitorControl::DeleteIcon() {
  if (Icon) Icon->Remove();
  // Cleared so that Tick and SetIdle leave the icon alone and TaskbarCreated does not bring it
  // back.
  FIconShown = false;
}
