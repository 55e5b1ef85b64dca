/*
 * Runs the main window: its handlers pass the user's actions to the TDeviceBackup member, which
 * reports back through hooks for the log and the task file name. FormCreate loads the settings and
 * the command line, FormShow starts a timer, and its first tick runs the start step. On closing,
 * FormCloseQuery may refuse; otherwise FormClose stores the window position, the job and the
 * destination history.
 */
#include "platform/rtl/Win.h"
#include "device_backup/MainForm.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/StringList.h"

#include <algorithm>

TMainForm::TMainForm(std::vector<std::wstring> Args) : FArgs(std::move(Args)) {
  SetCaption(N_(L"Ferrowen"));
  SetClientSize(640, 420);
  meProgress = new TMemo(this);
  meProgress->SetAlign(alClient);
  meProgress->SetReadOnly(true);
  meProgress->SetScrollBars(ssVertical);
  tmStart = new TTimer(this);
  tmStart->SetEnabled(false);
  tmStart->OnTimer = Bind(this, &TMainForm::tmStartTimer);
  OpenDialog = new TOpenDialog(this);
  SaveDialog = new TSaveDialog(this);
  OnCreate = Bind(this, &TMainForm::FormCreate);
  OnShow = Bind(this, &TMainForm::FormShow);
  OnClose = Bind(this, &TMainForm::FormClose);
  OnCloseQuery = Bind(this, &TMainForm::FormCloseQuery);
  // The hooks capture this form, so Backup must not call them once the form is gone.
  Backup.Hooks.LogChanged = [this] { ShowLog(); };
  Backup.Hooks.AskTaskFileName = [this](std::wstring& FileName) { return AskTaskFileName(FileName); };
}

void TMainForm::ShowLog() {
  // The whole log is copied into the memo on each change, so the cost of a new line grows with the
  // log.
  TStringList lines;
  for (const auto& line : Backup.Log) lines.Add(line);
  meProgress->SetLines(lines);
  meProgress->ScrollToEnd();
}

void TMainForm::FormCreate(TObject*) {
  std::wstring programFiles, versionDate, versionName;
  GetStandardPaths(AppPath, UserPath, programFiles);
  InitProgramInfo(L"Ferrowen", L"1.0", AboutLineText(), versionDate, versionName, 3);
  Backup.SettingsDir = DeviceSettingsFolder(AppPath, ProgramPath);
  Backup.IniName = Backup.SettingsDir + ProgramName + L".ini";
  Backup.TaskDir = DeviceTaskFolder(Backup.SettingsDir, UserPath);
  // The current job goes in first because reading keeps the present value for a missing key.
  FSettings.Job = Backup.Job;
  ReadDeviceSettings(Backup.IniName, FSettings);
  Backup.Job = FSettings.Job;
  // The settings do not store the destination itself; the newest history entry supplies it.
  if (!FSettings.DestHistory.empty()) Backup.Job.Destination = FSettings.DestHistory.front();
  // Comes after the settings so that arguments can override what was read from them.
  Backup.ReadCommandLine(FArgs);

  SetDarkStyleName(L"Windows10 Dark");
  // The config file's DarkMode is looked at only when Backup.UseDarkMode is off.
  if (Backup.UseDarkMode)
    ApplyDarkStyle(true);
  else if (ReadBoolFromIniFile(ConfigFile, L"Config", L"DarkMode", false))
    FollowWindowsDarkMode();
}

void TMainForm::FormShow(TObject*) {
  Backup.EditStatus = esNew;
  // The start step waits for a timer tick, so it runs from the message loop and not inside this
  // event.
  tmStart->SetEnabled(true);
}

void TMainForm::tmStartTimer(TObject*) {
  // Makes the timer fire once; left on, it could start the step again while the first is still
  // running.
  tmStart->SetEnabled(false);
  const bool close = Backup.RunStartStep();
  if (close) Close();
}

// A result of 2 or more keeps the window open; bbOpenClick uses the same limit.
void TMainForm::FormCloseQuery(TObject*, bool& CanClose) { CanClose = Backup.QuerySaveTask() < 2; }

void TMainForm::FormClose(TObject*, TCloseAction&) {
  FSettings.Top = Top();
  FSettings.Left = Left();
  FSettings.Job = Backup.Job;
  const std::wstring dest = Backup.Job.Destination;
  if (!dest.empty()) {
    auto& h = FSettings.DestHistory;
    // Removing the destination first, ignoring case, moves it to the front without a duplicate: A,
    // B, C closed with "b" becomes b, A, C.
    h.erase(std::remove_if(h.begin(), h.end(), [&](const std::wstring& S) { return AnsiSameText(S, dest); }),
            h.end());
    h.insert(h.begin(), dest);
  }
  try {
    WriteDeviceSettings(Backup.IniName, FSettings, ProgramName, ProgramVersionInfo.Version);
  } catch (const Exception& e) {
    // A failed write is only reported; the window still closes.
    ErrorDialog(e.Message);
  }
}

bool TMainForm::AskTaskFileName(std::wstring& FileName) {
  SaveDialog->InitialDir = Backup.TaskDir;
  SaveDialog->FileName = FileName;
  SaveDialog->Title = _(L"Save backup configuration for portable device");
  SaveDialog->DefaultExt = L"fwj";
  SaveDialog->Filter = SafeFormat(_(L"Backup tasks|*.%s"), {L"fwj"}) + L"|" + _(L"all|*.*");
  SaveDialog->Options = ofHideReadOnly | ofEnableSizing | ofOverwritePrompt;
  if (!SaveDialog->Execute()) return false;
  FileName = SaveDialog->FileName;
  return true;
}

void TMainForm::bbOpenClick(TObject*) {
  if (Backup.QuerySaveTask() >= 2) return;
  OpenDialog->InitialDir = Backup.TaskDir;
  OpenDialog->FileName = Backup.TaskName;
  OpenDialog->Title = _(L"Load backup configuration for portable device");
  OpenDialog->DefaultExt = L"fwj";
  OpenDialog->Filter = SafeFormat(_(L"Backup tasks|*.%s"), {L"fwj"}) + L"|" + _(L"all|*.*");
  OpenDialog->Options = ofHideReadOnly | ofEnableSizing | ofFileMustExist | ofPathMustExist;
  if (!OpenDialog->Execute()) return;
  Backup.ClearLog();
  Backup.LoadTask(OpenDialog->FileName);
}

void TMainForm::bbSaveClick(TObject* Sender) {
  if (Backup.TaskName.empty())
    bbSaveAsClick(Sender);
  else
    Backup.SaveTask(Backup.TaskName);
}

void TMainForm::bbSaveAsClick(TObject*) {
  Backup.SaveTaskAs();
}

void TMainForm::bbShortcutClick(TObject*) { Backup.CreateDesktopShortcut(); }

void TMainForm::bbStartClick(TObject*) {
  Backup.ClearLog();
  Backup.BackupDeviceFolders();
}
