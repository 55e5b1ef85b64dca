/*
 * Builds the main window and keeps its controls, the group records in Settings and the settings
 * file in step. FormCreate finds and reads the file, ShowGroup copies one group into the controls,
 * and StoreGroup copies them back into the group at TaskIndex. Handlers that leave the group, save
 * or start something therefore call StoreGroup first, or the user's last edits would be missing.
 * FUpdating is set while code changes controls, so that the click and change handlers which test
 * it do not take this for user input.
 */
#include "platform/rtl/Win.h"
#include "starter/MainForm.h"
#include "starter/AppDlg.h"
#include "starter/MailDlg.h"
#include "starter/UnattendedRun.h"
#include "crypto_mail/mail/ui/NewPwdDlg.h"
#include "foundation/FileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/WinShell.h"
#include "foundation/WinShellLinks.h"
#include "foundation/ui/DlgGlyphs.h"
#include "foundation/ui/EditHistListDlg.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/ShellDirDlg.h"
#include "foundation/ui/ShowTextDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Modules.h"
#include "platform/rtl/SysUtils.h"
#include "scheduling/ui/ShortcutDlg.h"
#include "scheduling/TaskSchedDlg.h"
#include "scheduling/ui/TaskSchedForm.h"
#include "scheduling/WinTask.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ostrelo {

namespace {

constexpr TColor SelectionFallback = 0xF0CAA6;
// Height of a list row at 96 dpi; ScaleItemHeights converts it to the window's resolution.
constexpr int ItemHeight96 = 18;

std::wstring ExpandPath(const std::wstring& Path) {
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(Path.c_str(), MAX_PATH * 4, buf, nullptr);
  // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small. In
  // both cases buf holds no usable path, and the path is returned as it came.
  return n > 0 && n < MAX_PATH * 4 ? std::wstring(buf, n) : Path;
}

}  // namespace

TIniChoice StarterIniFile(const std::wstring& Option, const std::wstring& AppPath, const std::wstring& SettingsDir,
                          const std::wstring& Name) {
  TIniChoice c;
  // Without the option AIniPath stays empty, which FormCreate later takes as the sign to use the
  // settings folder for the main program's INI.
  if (Option.empty()) {
    c.IniName = AddPathDelimiter(SettingsDir) + Name + L".ini";
    return c;
  }
  std::wstring s = ReplacePathPlaceholders(Option);
  if (IsFullPath(s)) {
    // A trailing backslash marks a folder even if its name has a dot. With the name "Ostrelo",
    // "D:\cfg\" and "D:\cfg" both give "D:\cfg\Ostrelo.ini", "D:\cfg.d\" gives
    // "D:\cfg.d\Ostrelo.ini", but "D:\cfg.d" is taken as the file itself.
    const bool folder = !s.empty() && s.back() == L'\\';
    s = ExpandPath(s);
    if (folder || ExtractFileExt(s).empty()) s = AddPathDelimiter(s) + Name + L".ini";
    c.IniName = s;
    c.AIniPath = ExtractFilePath(s);
  } else {
    // Any dot in the name suppresses the extension: "office" becomes "office.ini" in AppPath,
    // while "office.cfg" stays as it is.
    if (s.find(L'.') == std::wstring::npos) s += L".ini";
    c.IniName = AddPathDelimiter(AppPath) + s;
  }
  return c;
}

// Creates the controls and binds their handlers, but loads no data: that waits for FormCreate and
// FormShow, which are bound at the end. Captions and hints are only marked with N_ here, not
// translated by this code.
TMainForm::TMainForm(std::vector<std::wstring> Args) : FArgs(std::move(Args)) {
  SetCaption(N_(L"Start Velmora under different user account"));
  // The folder and mail dialogs are called through function members, so they can be replaced from
  // outside. The handlers also accept an empty member and then behave as after a cancel.
  SelectDirectory = [](const std::wstring& Title, std::wstring& Folder) {
    return ChooseDirectory(Title, false, false, L"", Folder);
  };
  ExecuteMailDialog = [this](const std::wstring& Prompt, TMailData& Data) {
    // MailDialog is looked up at the time of the call, not now; as long as there is none, the
    // result is false, the same as a cancelled dialog.
    return MailDialog && MailDialog->Execute(Prompt, false, Data);
  };
  SetBorderStyle(bsSingle);
  SetBorderIcons(biSystemMenu | biMinimize);
  SetClientSize(536, 614);
  // Lets the form see keys before the focused control does, which FormKeyDown needs for F1 and
  // F11.
  KeyPreview = true;

  // Owner-drawn with a fixed row height: cbTasksDrawItem paints the rows, and ScaleItemHeights has
  // to set their height again when the resolution changes.
  cbTasks = new TComboBox(this, csOwnerDrawFixed);
  cbTasks->SetBounds(8, 10, 250, 24);
  cbTasks->SetHint(N_(L"Group name"));
  cbTasks->OnCloseUp = Bind(this, &TMainForm::cbTasksCloseUp);
  cbTasks->OnDrawItem = Bind(this, &TMainForm::cbTasksDrawItem);
  bbNewGroup = new TButton(this);
  bbNewGroup->SetCaption(N_(L"&Add new group"));
  bbNewGroup->SetHint(N_(L"Add new group"));
  bbNewGroup->SetBounds(266, 9, 126, 26);
  bbNewGroup->OnClick = Bind(this, &TMainForm::bbNewGroupClick);
  bbEditGroups = new TButton(this);
  bbEditGroups->SetCaption(N_(L"Edit &group list"));
  bbEditGroups->SetHint(N_(L"Edit group list"));
  bbEditGroups->SetBounds(400, 9, 128, 26);
  bbEditGroups->OnClick = Bind(this, &TMainForm::bbEditGroupsClick);

  edAccount = new TLabeledEdit(this);
  edAccount->EditLabel()->SetCaption(N_(L"User account:"));
  edAccount->SetBounds(8, 62, 250, 23);
  gbPassword = new TGroupBox(this);
  gbPassword->SetCaption(N_(L"Password"));
  gbPassword->SetBounds(266, 42, 262, 72);
  // Both radio buttons have the group box as parent. FormKeyDown relies on it too, showing the
  // parent's caption as their help text.
  rbPwdPrompt = new TRadioButton(gbPassword);
  rbPwdPrompt->SetCaption(N_(L"Prompt for password"));
  rbPwdPrompt->SetBounds(10, 20, 200, 20);
  rbPwdPrompt->OnClick = Bind(this, &TMainForm::rbPwdPromptClick);
  rbPwdFixed = new TRadioButton(gbPassword);
  rbPwdFixed->SetCaption(N_(L"Use fixed password"));
  rbPwdFixed->SetBounds(10, 44, 180, 20);
  rbPwdFixed->OnClick = Bind(this, &TMainForm::rbPwdFixedClick);
  btnUserPwd = new TButton(gbPassword);
  btnUserPwd->SetCaption(N_(L"&Enter..."));
  btnUserPwd->SetHint(N_(L"Enter fixed password for user account"));
  btnUserPwd->SetBounds(190, 40, 64, 26);
  btnUserPwd->OnClick = Bind(this, &TMainForm::btnUserPwdClick);

  edLogDir = new TLabeledEdit(this);
  edLogDir->EditLabel()->SetCaption(N_(L"Directory for log files:"));
  edLogDir->SetBounds(8, 138, 476, 23);
  bbLogDir = new TButton(this);
  bbLogDir->SetCaption(N_(L"..."));
  bbLogDir->SetHint(N_(L"Select log directory"));
  bbLogDir->SetBounds(490, 137, 38, 25);
  bbLogDir->OnClick = Bind(this, &TMainForm::bbLogDirClick);

  lbTasks = new TCheckListBox(this);
  // The label starts with empty bounds, because PlaceLabel can put it above the list only once the
  // list has its own.
  laTasks = AddLabeled<TLabel>(this, N_(L"Selected backup tasks"), Bounds(0, 0, 0, 0)).Label;
  lbTasks->SetBounds(8, 188, 420, 150);
  PlaceLabel(laTasks, lbTasks, lpAbove);
  laTasks->FocusControl = lbTasks;
  lbTasks->OnDrawItem = Bind(this, &TMainForm::lbTasksDrawItem);
  lbTasks->OnDblClick = Bind(this, &TMainForm::lbTasksDblClick);
  auto side = [this](const std::wstring& Caption, const std::wstring& Hint, int Top) {
    auto* b = new TButton(this);
    b->SetCaption(Caption);
    b->SetHint(Hint);
    b->SetBounds(436, Top, 92, 26);
    return b;
  };
  bbAddTask = side(N_(L"A&dd..."), N_(L"Add backup task to list"), 188);
  bbAddTask->OnClick = Bind(this, &TMainForm::bbAddTaskClick);
  bbRemTask = side(N_(L"&Remove"), N_(L"Remove backup task from list"), 218);
  bbRemTask->OnClick = Bind(this, &TMainForm::bbRemTaskClick);
  auto arrow = [this](TDlgGlyph Glyph, int Left, const std::wstring& Hint) {
    auto* b = new TBitBtn(this);
    DrawDlgGlyph(b->Glyph(), Glyph);
    b->SetBounds(Left, 250, 44, 26);
    b->SetHint(Hint);
    return b;
  };
  UpBtn = arrow(dgArrowUp, 436, N_(L"Move backup task one up"));
  UpBtn->OnClick = Bind(this, &TMainForm::UpBtnClick);
  DownBtn = arrow(dgArrowDown, 484, N_(L"Move backup task one down"));
  DownBtn->OnClick = Bind(this, &TMainForm::DownBtnClick);
  bbEdit = side(N_(L"Ed&it..."), N_(L"Edit backup task"), 312);
  // The button shares the handler of a double click on the list, so both edit the selected task
  // file.
  bbEdit->OnClick = Bind(this, &TMainForm::lbTasksDblClick);

  rgStatus = new TRadioGroup(this);
  rgStatus->SetCaption(N_(L"Status window"));
  rgStatus->SetBounds(8, 348, 250, 132);
  std::vector<std::wstring> modes;
  // The rows are added in the order of TStatusMode, so that a row's index is the mode itself.
  // ShowGroup and StoreGroup pass the index through without converting it.
  for (int m = 0; m < StatusModeCount; ++m) modes.push_back(StatusModeText(m));
  rgStatus->SetItems(modes);
  // Selected before OnClick is bound: rgStatusClick uses paStat, which is created only further
  // down. Row 1 is stmCloseAutomatically, the default of a new group.
  rgStatus->SetItemIndex(1);
  rgStatus->OnClick = Bind(this, &TMainForm::rgStatusClick);
  paStat = new TPanel(this);
  paStat->BevelOuter = bvNone;
  paStat->ShowCaption = false;
  paStat->SetBounds(8, 484, 250, 28);
  auto* laWait = new TLabel(paStat);
  laWait->SetCaption(N_(L"Display time (s):"));
  reWait = new TEdit(paStat);
  reWait->SetBounds(150, 2, 50, 23);
  PlaceLabel(laWait, reWait, lpLeft, 10);
  laWait->FocusControl = reWait;
  udWait = new TUpDown(paStat);
  udWait->SetAssociate(reWait);
  // The display time starts at 1, whereas the delay between tasks further down starts at 0, since
  // 0 there means that there is no delay.
  udWait->SetRange(1, 99);
  udWait->SetPosition(5);

  paSettings = new TPanel(this);
  paSettings->ShowCaption = false;
  paSettings->SetBounds(266, 348, 262, 164);
  auto check = [this](const std::wstring& Caption, int Top) {
    auto* c = new TCheckBox(paSettings);
    c->SetCaption(Caption);
    c->SetBounds(8, Top, 240, 20);
    return c;
  };
  cbSound = check(N_(L"Play sound"), 6);
  cbSplash = check(N_(L"No splash screen"), 30);
  cbParallel = check(N_(L"Parallel processing of tasks"), 54);
  cbParallel->OnClick = Bind(this, &TMainForm::cbParallelClick);
  cbDelay = check(N_(L"Delay between tasks"), 80);
  cbDelay->SetWidth(160);
  cbDelay->OnClick = Bind(this, &TMainForm::cbDelayClick);
  reDelay = new TEdit(paSettings);
  reDelay->SetBounds(172, 78, 56, 23);
  // UpdateDelayControls, which this handler calls, uses cbParallel, cbDelay, reDelay and udDelay.
  // The up-down control is created right after this and may write into the edit as soon as it is
  // associated, so the check boxes have to exist by now.
  reDelay->OnChange = Bind(this, &TMainForm::reDelayChange);
  udDelay = new TUpDown(paSettings);
  udDelay->SetAssociate(reDelay);
  udDelay->SetRange(0, 3600);
  udDelay->SetIncrement(5);
  udDelay->SetPosition(10);
  cbRunAs = check(N_(L"Run as administrator"), 106);
  cbMail = check(N_(L"Send mail on errors"), 132);
  cbMail->SetWidth(180);
  cbMail->OnClick = Bind(this, &TMainForm::cbMailClick);
  MailBtn = new TButton(paSettings);
  MailBtn->SetCaption(N_(L"&Mail..."));
  MailBtn->SetHint(N_(L"Mail settings"));
  MailBtn->SetBounds(190, 129, 64, 26);
  MailBtn->OnClick = Bind(this, &TMainForm::MailBtnClick);

  auto bottom = [this](const std::wstring& Caption, const std::wstring& Hint, int Left, int Width) {
    auto* b = new TButton(this);
    b->SetCaption(Caption);
    b->SetHint(Hint);
    b->SetBounds(Left, 576, Width, 30);
    return b;
  };
  auto tool = [this](const std::wstring& Caption, const std::wstring& Hint, int Left, int Width) {
    auto* b = new TButton(this);
    b->SetCaption(Caption);
    b->SetHint(Hint);
    b->SetBounds(Left, 520, Width, 28);
    return b;
  };
  bbNewWinTask = tool(N_(L"New &task..."), N_(L"Create Windows Scheduled Task"), 8, 97);
  bbNewWinTask->OnClick = Bind(this, &TMainForm::bbNewWinTaskClick);
  bbEditWinTask = tool(N_(L"Edit tas&ks..."), N_(L"Edit Windows scheduled task"), 113, 97);
  bbEditWinTask->OnClick = Bind(this, &TMainForm::bbEditWinTaskClick);
  bbDesktop = tool(N_(L"Short&cut..."), N_(L"Create Desktop shortcut to start backups"), 218, 97);
  bbDesktop->OnClick = Bind(this, &TMainForm::bbDesktopClick);
  bbStartApp = tool(N_(L"A&pplication..."), N_(L"Start an application under different user account"), 323, 97);
  bbStartApp->OnClick = Bind(this, &TMainForm::bbStartAppClick);
  bbShowLog = tool(N_(L"Run l&og"), N_(L"Show Ostrelo log file"), 428, 100);
  bbShowLog->OnClick = Bind(this, &TMainForm::bbShowLogClick);
  bbStart = bottom(N_(L"&Start backup"), N_(L"Start backup"), 8, 130);
  bbStart->OnClick = Bind(this, &TMainForm::bbStartClick);
  bbStart->SetDefault(true);
  bbShowQvLog = bottom(N_(L"Backup &log"), N_(L"Show backup log file"), 146, 100);
  bbShowQvLog->OnClick = Bind(this, &TMainForm::bbShowQvLogClick);
  bbInfo = bottom(N_(L"In&fo"), N_(L"Info about the program"), 254, 84);
  bbInfo->OnClick = Bind(this, &TMainForm::bbInfoClick);
  bbHelp = bottom(N_(L"&Help"), N_(L"Program help"), 346, 84);
  bbHelp->OnClick = Bind(this, &TMainForm::bbHelpClick);
  bbQuit = bottom(N_(L"&Quit"), N_(L"Quit program and save settings"), 438, 90);
  bbQuit->OnClick = Bind(this, &TMainForm::bbQuitClick);
  laVersion = new TLabel(this);
  laVersion->SetBounds(8, 556, 520, 15);

  OpenDialog = new TOpenDialog(this);

  OnCreate = Bind(this, &TMainForm::FormCreate);
  OnShow = Bind(this, &TMainForm::FormShow);
  OnClose = Bind(this, &TMainForm::FormClose);
  OnKeyDown = Bind(this, &TMainForm::FormKeyDown);
  // The handler needs neither of the two resolutions passed to the event; ScaleItemHeights asks
  // the form for the current one.
  OnAfterMonitorDpiChanged = [this](TObject* Sender, int, int) { FormAfterMonitorDpiChanged(Sender); };
}

TMainForm::~TMainForm() = default;

void TMainForm::ReadCommandLine() {
  const TStarterOptions options = ReadStarterOptions(FArgs);
  UseDarkMode = options.UseDarkMode;
  FIniOption = options.IniOption;
  ConfigList = options.ConfigList;
  // Overwrites the name only if the command line gave one. FormCreate depends on this: after this
  // call a name in LastTask is taken as the user's choice and wins over the one in the settings
  // file.
  if (!options.LastTask.empty()) Settings.LastTask = options.LastTask;
}

// Hands the window's state to a TStarterRun, which decides by the command line what to do and
// gives the result. It copies Settings, the paths and the log name, so it must be called after
// FormCreate has filled them. The run works on a copy of the settings: changes made there do not
// come back to the window.
bool TMainForm::CheckForce() {
  TStarterRun run(FArgs);
  run.Settings = Settings;
  run.QvPath = QvPath;
  run.LogName = LogName;
  run.Window = Handle();
  run.Run.QvPath = QvPath;
  run.Run.AIniPath = AIniPath;
  run.Run.Caption = Caption();
  return run.CheckForce();
}

void TMainForm::FormCreate(TObject*) {
  std::wstring programFiles;
  GetStandardPaths(AppPath, UserPath, programFiles);
  InitProgramInfo(L"Ostrelo", L" - Vers. 4.4", AboutLineText(), ProgVersDate, ProgVersName, 3);
  JobDir = UserPath + L"Velmora\\";
  QvPath = FindMainProgram();
  // Has to come before the INI name is worked out, as it sets FIniOption.
  ReadCommandLine();

  std::wstring settingsDir = AddPathDelimiter(GetSettingsPath(AppPath));
  // A relative settings path is placed below the program folder, so that the current directory has
  // no influence. If the folder cannot be created, the program folder itself is used.
  if (!IsFullPath(settingsDir)) settingsDir = AddPathDelimiter(AppPath) + settingsDir;
  if (!ForceDirectories(settingsDir)) settingsDir = AddPathDelimiter(AppPath);
  const TIniChoice ini = StarterIniFile(FIniOption, AppPath, settingsDir, ProgramName);
  IniName = ini.IniName;
  AIniPath = ini.AIniPath;
  // Earlier settings are brought over only if no INI was named on the command line, and before the
  // file is read, so that this start already uses them. The legacy file is tried only when the
  // first copy reports false.
  if (FIniOption.empty() && !CopySettingsFromAppData(IniName))
    CopyLegacySettingsFile(AddPathDelimiter(GetAppDataFolder()), IniName);

  // ReadStarterSettings leaves the values of missing keys alone, so the present window position
  // and the mail defaults are put in beforehand.
  Settings.Top = Top();
  Settings.Left = Left();
  Settings.Mail = DefaultValues();
  // Reading replaces LastTask with the name stored in the file. The name from the command line is
  // therefore kept aside and put back afterwards.
  const std::wstring commandLineTask = Settings.LastTask;
  try {
    ReadStarterSettings(IniName, Settings);
  } catch (const Exception& e) {
    // The window still opens after a read error. The kept text makes SaveSettings refuse to write,
    // so the file that could not be read is not replaced by incomplete settings.
    FIniReadError = e.Message;
    ErrorDialog(e.Message);
  }
  if (!commandLineTask.empty()) Settings.LastTask = commandLineTask;
  // Only the position is restored; the size comes from the constructor, as Height and Width are
  // written to the file but not read from it.
  SetBounds(Settings.Left, Settings.Top, Width(), Height());
  // cbMailClick would otherwise answer the change of the box as if the user had clicked it, and
  // could open the mail dialog during the start.
  FUpdating = true;
  cbMail->SetChecked(Settings.Mail.Enabled);
  FUpdating = false;
  LogName = ExtractFilePath(IniName) + ProgramName + L".log";
  UserPwd.clear();
  FillGroupList();
  TaskIndex = -1;
  // The first group whose name matches, letter case aside, becomes the current one. With an
  // unknown or empty name it is group 0; with no groups at all TaskIndex stays -1 until FormShow
  // adds one.
  for (size_t i = 0; i < Settings.Groups.size() && !Settings.LastTask.empty(); ++i)
    if (AnsiSameText(Settings.Groups[i].Desc, Settings.LastTask)) {
      TaskIndex = static_cast<int>(i);
      break;
    }
  if (TaskIndex < 0 && !Settings.Groups.empty()) TaskIndex = 0;

  Run.QvPath = QvPath;
  Run.AIniPath = AIniPath;
  Run.Caption = Caption();
  ScaleItemHeights();
  // The main program's INI beside the settings: the viewer's printer and view
  // settings, the mail dialog's histories.
  QvIniName = AddPathDelimiter(AIniPath.empty() ? settingsDir : AIniPath) + ChangeFileExt(MainProgramExe, L".ini");
  LoadPrinterSettings(QvIniName, L"Printer", PrtSettings);
  TaskSchedStatus = ConnectTaskScheduler(TaskScheduler);

  SetDarkStyleName(L"Windows10 Dark");
  // Dark mode from the command line comes first; the "DarkMode" entry in ConfigFile is looked at
  // only without it, and then the window follows the setting of Windows.
  if (UseDarkMode)
    ApplyDarkStyle(true);
  else if (ReadBoolFromIniFile(ConfigFile, L"Config", L"DarkMode", false))
    FollowWindowsDarkMode();
}

// Completes what FormCreate could not do: the helper dialogs are optional and get their INI names
// and the scheduler connection here, after FormCreate has set them. It also makes sure that at
// least one group exists before ShowGroup is called.
void TMainForm::FormShow(TObject*) {
  if (MailDialog) MailDialog->LoadFromIni(QvIniName);
  if (TaskSchedDialog && SUCCEEDED(TaskSchedStatus)) TaskSchedDialog->InitTaskScheduler(TaskScheduler.get());
  laVersion->SetCaption(ProgramName + BitnessText() + L" (" + GetProgramVersion(3, L"4.4") + L")");
  if (AppDialog) AppDialog->LoadFromIni(IniName, L"Applications");
  if (Settings.Groups.empty()) {
    AddGroup(_(L"New group"));
    TaskIndex = 0;
  }
  UpdateDelayControls();
  ShowGroup(TaskIndex);
}

void TMainForm::FormClose(TObject*, TCloseAction&) {
  // The controls must reach the group before the file is written, or the edits since the last
  // group change would be lost.
  StoreGroup();
  SaveSettings();
}

void TMainForm::ScaleItemHeights() {
  // MulDiv rounds to the nearest whole number: 18 stays 18 at 96 dpi, becomes 27 at 144 dpi and 23
  // at 120 dpi (22.5).
  const int h = MulDiv(ItemHeight96, PixelsPerInch(), 96);
  cbTasks->SetItemHeight(h);
  lbTasks->SetItemHeight(h);
}

void TMainForm::FormAfterMonitorDpiChanged(TObject*) { ScaleItemHeights(); }

// Gives a pointer into Settings.Groups, or nullptr when TaskIndex names no group. It is valid only
// until the vector changes: after AddGroup or an edit of the group list it has to be fetched
// again.
TTaskProperties* TMainForm::CurrentGroup() {
  return TaskIndex >= 0 && TaskIndex < static_cast<int>(Settings.Groups.size()) ? &Settings.Groups[TaskIndex]
                                                                                  : nullptr;
}

// Rebuilds the combo box from the groups in their order, so that a row's index equals the index in
// Settings.Groups; cbTasksCloseUp depends on that. Clearing loses the selection, which the
// following ShowGroup sets again.
void TMainForm::FillGroupList() {
  cbTasks->Items.BeginUpdate();
  cbTasks->Items.Clear();
  for (size_t i = 0; i < Settings.Groups.size(); ++i)
    cbTasks->Items.AddObject(Settings.Groups[i].Desc, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  cbTasks->Items.EndUpdate();
}

void TMainForm::AddGroup(const std::wstring& Name) {
  TTaskProperties g(Name);
  // The size before the append is the new group's position: with two groups present the third gets
  // Index 2.
  g.Index = static_cast<int>(Settings.Groups.size());
  Settings.Groups.push_back(std::move(g));
  FillGroupList();
}

// Makes group N the current one and loads it into the controls. What they held is overwritten
// without being stored, so callers that switch groups run StoreGroup first. An index outside the
// list changes nothing.
void TMainForm::ShowGroup(int N) {
  if (N < 0 || N >= static_cast<int>(Settings.Groups.size())) return;
  TaskIndex = N;
  TTaskProperties& g = Settings.Groups[N];
  Settings.LastTask = g.Desc;
  // Needed for the password above all: rbPwdPromptClick clears UserPwd, and without the flag
  // selecting that button here could erase the password just loaded or open the password dialog.
  FUpdating = true;
  cbTasks->SetItemIndex(N);
  edLogDir->SetText(g.AltLogDir);
  bbShowQvLog->SetEnabled(!g.AltLogDir.empty() && DirectoryExists(g.AltLogDir));
  edAccount->SetText(g.User);
  UserPwd = g.Pwd;
  // A fixed password that is empty cannot be used, so the record itself is switched to prompting
  // and not just the radio button.
  if (g.Pwd.empty()) g.PwdPrompt = true;
  (g.PwdPrompt ? rbPwdPrompt : rbPwdFixed)->SetChecked(true);
  rgStatus->SetItemIndex(g.Status);
  cbSplash->SetChecked(g.NoSplash);
  cbSound->SetChecked(g.PlaySound);
  cbParallel->SetChecked(g.ParProc);
  cbRunAs->SetChecked(g.RunAs);
  udDelay->SetPosition(g.StartDelay);
  udWait->SetPosition(g.Delay);
  lbTasks->Items.BeginUpdate();
  lbTasks->Items.Clear();
  // Add returns the row of the new entry, which is then given its check mark, so file name and
  // mark stay together.
  for (const auto& t : g.Tasks) lbTasks->SetChecked(lbTasks->Items.Add(t.FileName), t.Checked);
  lbTasks->Items.EndUpdate();
  lbTasks->SetItemIndex(g.Tasks.empty() ? -1 : 0);
  paStat->SetVisible(StatusModeWaits(g.Status));
  FUpdating = false;
  // Called after the loading is finished, because the state of the delay controls follows from the
  // parallel box and the position set above.
  UpdateDelayControls();
}

// The counterpart of ShowGroup: copies the controls into the current group and does nothing
// without one. It may be called at any time and any number of times, since it replaces values
// rather than adding to them.
void TMainForm::StoreGroup() {
  TTaskProperties* g = CurrentGroup();
  if (!g) return;
  Settings.LastTask = g->Desc;
  g->AltLogDir = Trim(edLogDir->Text());
  g->User = Trim(edAccount->Text());
  g->Pwd = UserPwd;
  g->PwdPrompt = rbPwdPrompt->Checked() || g->Pwd.empty();
  // ItemIndex is -1 when no row is selected; this is stored as 0 (stmNone), so that Status remains
  // a valid mode.
  g->Status = std::max(0, rgStatus->ItemIndex());
  g->NoSplash = cbSplash->Checked();
  g->PlaySound = cbSound->Checked();
  g->ParProc = cbParallel->Checked();
  g->RunAs = cbRunAs->Checked();
  g->StartDelay = udDelay->Position();
  g->Delay = udWait->Position();
  // The list box holds the true order and the check marks, as adding, removing and moving change
  // only the list. The group's tasks are therefore rebuilt from it.
  g->ClearTasks();
  for (int i = 0; i < lbTasks->Items.Count(); ++i) g->AddTask(lbTasks->Items[i], lbTasks->Checked(i));
}

void TMainForm::SetDelaySeconds(int Seconds) {
  udDelay->SetPosition(Seconds);
  // The text is taken from the up-down control and not from Seconds, so the edit shows the value
  // which the control accepted.
  reDelay->SetText(std::to_wstring(udDelay->Position()));
}

void TMainForm::UpdateDelayControls() {
  // The earlier value is put back at the end instead of false, so that a caller which is itself
  // updating controls keeps its protection.
  const bool wasUpdating = std::exchange(FUpdating, true);
  cbDelay->SetEnabled(cbParallel->Checked());
  reDelay->SetEnabled(cbDelay->Enabled());
  udDelay->SetEnabled(cbDelay->Enabled());
  // The check box has no stored value of its own: it is on exactly when the delay is above 0. A
  // group with StartDelay 0 shows it unchecked, one with 20 shows it checked.
  cbDelay->SetChecked(udDelay->Position() > 0);
  FUpdating = wasUpdating;
}

void TMainForm::cbParallelClick(TObject*) {
  if (!FUpdating) UpdateDelayControls();
}

void TMainForm::cbDelayClick(TObject*) {
  if (FUpdating) return;
  FUpdating = true;
  // Unchecked means no delay, so that the box stays unchecked when the group
  // shows again.
  if (!cbDelay->Checked())
    SetDelaySeconds(0);
  else if (udDelay->Position() == 0)
    SetDelaySeconds(20);
  FUpdating = false;
  UpdateDelayControls();
}

void TMainForm::reDelayChange(TObject*) {
  // SetDelaySeconds changes the text as well; only input in the edit itself should update the
  // check box from here.
  if (FUpdating) return;
  UpdateDelayControls();
}

void TMainForm::rgStatusClick(TObject*) { paStat->SetVisible(StatusModeWaits(rgStatus->ItemIndex())); }

void TMainForm::cbTasksCloseUp(TObject*) {
  const int n = cbTasks->ItemIndex();
  // Closing the list without a new choice must not reload the group, which would replace edits not
  // yet stored by the old values.
  if (n < 0 || n == TaskIndex) return;
  // Stores under the old TaskIndex; ShowGroup then moves it to n. The other way round, the old
  // group's edits would be gone.
  StoreGroup();
  ShowGroup(n);
}

bool TMainForm::AcceptGroupName(const std::wstring& Name) const {
  const std::wstring invalid = InvalidGroupNameChars(Name);
  if (invalid.empty()) return true;
  ErrorDialog(SafeFormat(_(L"\"%s\" contains invalid characters (%s)!"), {Name, invalid}));
  return false;
}

void TMainForm::bbNewGroupClick(TObject*) {
  // Done before the name is asked for, because both ways out of this method that change the group
  // end in ShowGroup, which overwrites the controls.
  StoreGroup();
  std::wstring name;
  if (!InputString(GetBottomLeftPos(bbNewGroup), _(L"Add new group"), _(L"Name:"), name)) return;
  name = Trim(name);
  if (name.empty() || !AcceptGroupName(name)) return;
  for (size_t i = 0; i < Settings.Groups.size(); ++i)
    if (AnsiSameText(Settings.Groups[i].Desc, name)) {
      if (ConfirmDialog(SafeFormat(_(L"Group \"%s\" already exists - Edit?"), {name})))
        ShowGroup(static_cast<int>(i));
      return;
    }
  AddGroup(name);
  ShowGroup(static_cast<int>(Settings.Groups.size()) - 1);
}

void TMainForm::bbEditGroupsClick(TObject*) {
  StoreGroup();
  TStringList names;
  for (size_t i = 0; i < Settings.Groups.size(); ++i)
    names.AddObject(Settings.Groups[i].Desc, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  int index = TaskIndex;
  if (!EditHistList(GetBottomLeftPos(bbEditGroups), _(L"Edit group list"), _(L"Backup groups"), names, true,
                    true, index))
    return;
  // Every entry carries the index of its group: renamed, moved or removed,
  // each group keeps its own data.
  std::vector<TTaskProperties> groups;
  for (int i = 0; i < names.Count(); ++i) {
    // The stored index refers to the old order, so Settings.Groups must stay unchanged until the
    // loop is through. If A, B, C are edited to C, A, the entries carry 2 and 0, and B is left
    // out.
    TTaskProperties g = Settings.Groups[reinterpret_cast<intptr_t>(names.Objects(i))];
    const std::wstring name = Trim(names[i]);
    // A refused name costs only the renaming: the group stays in the new list with its old name
    // and all its data.
    if (name != g.Desc && AcceptGroupName(name)) g.Desc = name;
    groups.push_back(std::move(g));
  }
  Settings.Groups = std::move(groups);
  TaskIndex = index;
  // The window needs a group to show, so an emptied list gets a new one at once.
  if (Settings.Groups.empty()) AddGroup(_(L"New group"));
  FillGroupList();
  // The index from the dialog may no longer fit, for instance when all groups were removed; the
  // first group is then shown.
  if (TaskIndex < 0 || TaskIndex >= static_cast<int>(Settings.Groups.size())) TaskIndex = 0;
  ShowGroup(TaskIndex);
}

void TMainForm::bbAddTaskClick(TObject*) {
  OpenDialog->Title = _(L"Select backup task");
  OpenDialog->DefaultExt = L"buj";
  OpenDialog->Filter = SafeFormat(_(L"Backup tasks|*.%s"), {L"buj"}) + L"|" + _(L"all|*.*");
  OpenDialog->FilterIndex = 1;
  OpenDialog->Options = ofAllowMultiSelect | ofFileMustExist | ofHideReadOnly | ofEnableSizing;
  OpenDialog->InitialDir = Settings.LastDir.empty() ? JobDir : Settings.LastDir;
  OpenDialog->FileName.clear();
  if (!OpenDialog->Execute()) return;
  std::vector<std::wstring> files = OpenDialog->Files;
  // Covers a dialog that returns a single choice only in FileName and leaves the list Files empty.
  if (files.empty() && !OpenDialog->FileName.empty()) files.push_back(OpenDialog->FileName);
  // New files go to the end and are checked. They are only in the list box so far; the group gets
  // them with the next StoreGroup.
  for (const auto& f : files) lbTasks->SetChecked(lbTasks->Items.Add(f), true);
  if (!files.empty()) {
    Settings.LastDir = ExtractFilePath(files.back());
    lbTasks->SetItemIndex(lbTasks->Items.Count() - 1);
  }
}

void TMainForm::bbRemTaskClick(TObject*) {
  const int n = lbTasks->ItemIndex();
  if (n < 0) return;
  lbTasks->Items.Delete(n);
  const int count = lbTasks->Items.Count();
  // The selection stays on the same row, which now holds the next file, so repeated clicks remove
  // one after another. After the last of three rows (n = 2) is removed, min(2, 1) selects row 1.
  lbTasks->SetItemIndex(count == 0 ? -1 : std::min(n, count - 1));
}

// Swaps the selected row with its neighbour, -1 for up and 1 for down. With no selection, or at
// the end of the list in that direction, nothing happens.
void TMainForm::MoveTask(int Delta) {
  const int n = lbTasks->ItemIndex();
  const int m = n + Delta;
  if (n < 0 || m < 0 || m >= lbTasks->Items.Count()) return;
  // Both rows are read completely before the first is written. Text and check mark are set
  // separately, so the mark has to be moved along by hand or it would stay with the row.
  const std::wstring a = lbTasks->Items[n], b = lbTasks->Items[m];
  const bool ca = lbTasks->Checked(n), cb = lbTasks->Checked(m);
  lbTasks->Items.SetStrings(n, b);
  lbTasks->SetChecked(n, cb);
  lbTasks->Items.SetStrings(m, a);
  lbTasks->SetChecked(m, ca);
  // The selection follows the moved file, so that further clicks carry on moving the same one.
  lbTasks->SetItemIndex(m);
}

void TMainForm::UpBtnClick(TObject*) { MoveTask(-1); }

void TMainForm::DownBtnClick(TObject*) { MoveTask(1); }

void TMainForm::lbTasksDblClick(TObject*) {
  // Brings the group's task list in line with the list box, so the selected row is a valid index
  // for EditTask.
  StoreGroup();
  TTaskProperties* g = CurrentGroup();
  if (!g) return;
  if (g->Tasks.empty()) {
    ErrorDialog(_(L"No backup tasks specified!"));
    return;
  }
  if (lbTasks->ItemIndex() < 0) lbTasks->SetItemIndex(0);
  Run.EditTask(*g, lbTasks->ItemIndex());
}

void TMainForm::btnUserPwdClick(TObject*) {
  std::string pwd = UserPwd;
  if (!NewPassword(GetBottomLeftPos(btnUserPwd), _(L"User name: ") + Trim(edAccount->Text()), pwd, true, false,
                   2))
    return;
  // Set before the radio button is changed: rbPwdFixedClick would ask for the password again if
  // UserPwd were still empty. A cancelled dialog has already returned and leaves password and
  // buttons alone.
  UserPwd = pwd;
  (UserPwd.empty() ? rbPwdPrompt : rbPwdFixed)->SetChecked(true);
}

void TMainForm::rbPwdFixedClick(TObject* Sender) {
  // The dialog opens only if there is no password yet; to change an existing one, the user has the
  // button beside it.
  if (FUpdating || !UserPwd.empty()) return;
  btnUserPwdClick(Sender);
  // No password was entered, by cancelling or by leaving it empty, so the choice goes back to
  // prompting.
  if (UserPwd.empty()) rbPwdPrompt->SetChecked(true);
}

void TMainForm::rbPwdPromptClick(TObject*) {
  // Choosing the prompt discards the fixed password in the window; the group's record loses it
  // with the next StoreGroup.
  if (!FUpdating) UserPwd.clear();
}

void TMainForm::bbLogDirClick(TObject*) {
  std::wstring folder = FindExistingFolder(Trim(edLogDir->Text()), ExtractFilePath(IniName));
  // The folder dialog is handed in by the program.
  if (SelectDirectory && SelectDirectory(_(L"Select log directory"), folder)) edLogDir->SetText(folder);
}

void TMainForm::cbMailClick(TObject*) {
  if (FUpdating) return;
  // Switching off, or on with the mail already enabled, needs no dialog. Only switching on a mail
  // that is disabled leads on to the settings, where server and recipients can be entered.
  if (!cbMail->Checked() || Settings.Mail.Enabled) {
    Settings.Mail.Enabled = cbMail->Checked();
    return;
  }
  const bool ok = ExecuteMailDialog && ExecuteMailDialog(_(L"Send mail on errors"), Settings.Mail);
  FUpdating = true;
  // The box shows the outcome, not the click: after a cancel, or an OK with delivery left
  // disabled, it is unchecked again.
  cbMail->SetChecked(ok && Settings.Mail.Enabled);
  FUpdating = false;
}

void TMainForm::MailBtnClick(TObject*) {
  if (!ExecuteMailDialog || !ExecuteMailDialog(_(L"Send mail on errors"), Settings.Mail)) return;
  FUpdating = true;
  cbMail->SetChecked(Settings.Mail.Enabled);
  FUpdating = false;
}

void TMainForm::SaveSettings() {
  if (!FIniReadError.empty()) {
    // What was read is not the file: writing would replace it.
    ErrorDialog(FIniReadError);
    return;
  }
  Settings.Top = Top();
  Settings.Left = Left();
  Settings.Height = ClientHeight();
  Settings.Width = ClientWidth();
  if (const TTaskProperties* g = CurrentGroup()) Settings.LastTask = g->Desc;
  // A failed write is shown but not passed on, so that closing the window or starting a backup
  // goes on.
  try {
    WriteStarterSettings(IniName, Settings, ProgramName, ProgramVersionInfo.Version);
  } catch (const Exception& e) {
    ErrorDialog(e.Message);
  }
}

void TMainForm::bbStartClick(TObject*) {
  StoreGroup();
  SaveSettings();
  // The run uses the group in memory, which StoreGroup has just updated, and so does not depend on
  // whether the file could be written.
  if (const TTaskProperties* g = CurrentGroup()) Run.RunGroup(*g, true);
}

// ---- tools ----

std::wstring TMainForm::GroupNames() const {
  TStringList names;
  for (const auto& g : Settings.Groups) names.Add(g.Desc);
  return names.CommaText();
}

std::wstring TMainForm::ProposedOptions() const {
  std::wstring options;
  if (!AIniPath.empty()) options = FormatOptionValue(L"ini", AIniPath);
  return Trim(options + FormatOptionInt(L"logmode", 1));
}

void TMainForm::bbStartAppClick(TObject*) {
  StoreGroup();
  const TTaskProperties* g = CurrentGroup();
  if (!g || !AppDialog) return;
  // Account and password are copies: what the user changes in the dialog applies to this one start
  // and does not alter the group.
  std::wstring user = g->User, app;
  std::string pwd = g->Pwd;
  if (AppDialog->Execute(user, pwd, app)) StartApplication(user, pwd, app);
}

void TMainForm::bbNewWinTaskClick(TObject*) {
  if (!TaskSchedDialog || !TaskSchedDialog->IsAvailable()) {
    ErrorDialog(TaskSchedulerErrorText(TaskSchedStatus));
    return;
  }
  StoreGroup();
  std::wstring options = ProposedOptions(), name;
  {
    TFormPtr<TShortcutDialog> dlg(new TShortcutDialog);
    if (!dlg->Execute(_(L"Create Windows Scheduled Task"), _(L"Name of task:"), false, GroupNames(), name, options,
                      _(L"Next")))
      return;
  }
  // wrRetry: the account or a parameter was refused; the wizard shows again.
  while (TaskSchedDialog->Execute(-1, paStarter, JobDir, name, options, false) == wrRetry) {
  }
}

void TMainForm::bbEditWinTaskClick(TObject* Sender) {
  if (!TaskSchedDialog || !TaskSchedDialog->IsAvailable()) {
    ErrorDialog(TaskSchedulerErrorText(TaskSchedStatus));
    return;
  }
  StoreGroup();
  // If the wizard finds no task to edit, the user is offered to create one, which continues in the
  // handler of the other button.
  if (TaskSchedDialog->Execute(0, paStarter, JobDir, L"", GroupNames(), false) == wrNoTask &&
      ConfirmDialog(SafeFormat(_(L"No scheduled tasks using %s found!\r\nCreate new task?"), {L"Ostrelo"})))
    bbNewWinTaskClick(Sender);
}

void TMainForm::bbDesktopClick(TObject*) {
  StoreGroup();
  std::wstring options = ProposedOptions(), name;
  {
    TFormPtr<TShortcutDialog> dlg(new TShortcutDialog);
    if (!dlg->Execute(_(L"Create Desktop shortcut"), _(L"Name of shortcut:"), true, GroupNames(), name, options,
                      _(L"OK")))
      return;
  }
  // DesktopDir, when set, takes the place of the user's real desktop folder.
  const std::wstring desktop = DesktopDir.empty() ? GetSpecialFolder(CSIDL_DESKTOPDIRECTORY) : DesktopDir;
  const std::wstring link = AddPathDelimiter(desktop) + name + L".lnk";
  if (FileExists(link) && !ConfirmDialog(SafeFormat(_(L"Replace existing desktop shortcut \"%s\"?"), {name})))
    return;
  const std::wstring exe = ProgramFileName();
  const HRESULT hr = CreateSimpleShellLink(link, exe, options, ExtractFilePath(exe), name, false);
  if (FAILED(hr)) {
    ErrorDialog(_(L"Error creating desktop shortcut!") + L"\r\n" + SystemErrorText(static_cast<uint32_t>(hr)));
    return;
  }
  // Reached only when the link was written; it tells the shell to show the new or replaced icon.
  NotifyShellChange();
}

void TMainForm::bbShowQvLogClick(TObject*) {
  const int n = lbTasks->ItemIndex();
  if (n < 0) return;
  // The folder is taken from the edit and not from the group, so an entry that is not stored yet
  // already counts. An empty result means that the task file itself is missing, so no log name can
  // be derived.
  std::wstring log = GetBackupLogName(lbTasks->Items[n], Trim(edLogDir->Text()), QvPath);
  if (log.empty()) {
    ErrorDialogPos(GetBottomLeftPos(bbShowQvLog), _(L"Log not available"));
    return;
  }
  const std::wstring filter = SafeFormat(_(L"Log files|*.%s"), {L"log"}) + L"|" + _(L"all|*.*");
  // The log's name is known but there is no such file: the user may pick another one, starting in
  // the folder where it was expected or, if that is missing too, in the program folder.
  if (!FileExists(log)) {
    const std::wstring folder = ExtractFilePath(log);
    OpenDialog->Title = _(L"Select log file");
    OpenDialog->DefaultExt = L"log";
    OpenDialog->Filter = filter;
    OpenDialog->FilterIndex = 1;
    OpenDialog->Options = ofFileMustExist | ofHideReadOnly | ofEnableSizing;
    OpenDialog->InitialDir = DirectoryExists(folder) ? folder : AppPath;
    OpenDialog->FileName.clear();
    if (!OpenDialog->Execute()) return;
    log = OpenDialog->FileName;
  }
  const TShowDlgButtons buttons{sbOpen, sbPrint, sbSearch, sbSection, sbError, sbFont, sbCodepage};
  ShowTextFileEx(ProgVersName, log, _(L"Previous section"), _(L"Next section"), L"Velmora -", _(L"Previous error"),
                 _(L"Next error"), L"  *** ", filter, TPoint(-1, -1), -1, stModal, buttons, PrtSettings, 0);
}

void TMainForm::bbShowLogClick(TObject*) {
  if (!FileExists(LogName)) {
    ErrorDialogPos(GetTopLeftPos(paSettings), _(L"Log file not found: ") + LogName);
    return;
  }
  const TShowDlgButtons buttons{sbOpen, sbPrint, sbSearch, sbSection, sbError, sbCodepage};
  ShowTextFileEx(Caption(), LogName, _(L"Previous section"), _(L"Next section"), L"Ostrelo", _(L"Previous error"),
                 _(L"Next error"), L"  *** ", SafeFormat(_(L"Log files|*.%s"), {L"log"}) + L"|" + _(L"all|*.*"),
                 TPoint(-1, -1), -1, stShow, buttons, PrtSettings, 0);
}

void TMainForm::bbQuitClick(TObject*) { Close(); }

void TMainForm::bbInfoClick(TObject*) {
  InfoDialogPos(GetTopLeftPos(paSettings), ProgramInfoText(QvPath, ProgVersDate, 3));
}

void TMainForm::FormHelp(TObject*) {
  ShowHelpTopic(L"qv-starter.html");
}

void TMainForm::bbHelpClick(TObject* Sender) { FormHelp(Sender); }

// F1 opens the help, F11 shows a short text about the focused control, the hint in most cases.
// Both keys are set to 0 to mark them as handled; other keys go on to the control unchanged.
void TMainForm::FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
  if (Key == VK_F1) {
    FormHelp(Sender);
    Key = 0;
    return;
  }
  if (Key != VK_F11) return;
  Key = 0;
  const TControl* c = ActiveControl();
  if (!c) return;
  std::wstring text;
  // A radio button inside a group box is explained by the caption of the box; one placed directly
  // on the form falls through to its own hint.
  if (dynamic_cast<const TRadioButton*>(c) && c->Parent() && c->Parent() != this)
    text = c->Parent()->Caption();
  else if (const auto* le = dynamic_cast<const TLabeledEdit*>(c))
    text = !le->Hint().empty() ? le->Hint() : le->EditLabel()->Caption();
  else if (const auto* ed = dynamic_cast<const TEdit*>(c))
    text = !ed->TextHint().empty() ? ed->TextHint() : ed->Hint();
  else
    text = c->Hint();
  if (!text.empty()) InfoDialog(text);
}

void TMainForm::cbTasksDrawItem(TObject*, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
  const bool selected = State.Contains(odSelected);
  Canvas.BrushColor = selected ? StyledSystemColor(clHighlight) : StyledColor(scComboBox, clWindow);
  Canvas.FillRect(Rect);
  Canvas.Font.Color = selected ? StyledSystemColor(clHighlightText)
                               : StyledFontColor(sfListItemTextNormal, clWindowText);
  // The background is painted even for a negative index, an empty box without a selection; only
  // the text needs a valid row.
  if (Index >= 0) Canvas.TextOut(Rect.Left + 1, Rect.Top + 1, L" " + cbTasks->Items[Index]);
}

void TMainForm::lbTasksDrawItem(TObject*, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
  const bool selected = State.Contains(odSelected);
  const TColor selection = StyledColor(scButtonPressed, SelectionFallback);
  Canvas.BrushColor = selected ? selection : StyledColor(scListBox, clWindow);
  Canvas.FillRect(Rect);
  if (Index < 0) return;
  const std::wstring file = lbTasks->Items[Index];
  // A file not there now (a drive not yet mounted) is kept, in grey.
  if (!FileExists(file))
    Canvas.Font.Color = StyledSystemColor(clGrayText);
  else if (selected)
    Canvas.Font.Color = StyledFontColor(sfListItemTextSelected, clNavy);
  else
    Canvas.Font.Color = StyledFontColor(sfListItemTextNormal, clWindowText);
  Canvas.TextOut(Rect.Left + 5, Rect.Top + 1, file);
}

}  // namespace ostrelo
