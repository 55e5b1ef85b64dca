/*
 * Builds the starter's main window and keeps it in step with the backup groups held in
 * Settings.Groups. FormCreate reads the command line and the settings file, ShowGroup puts one
 * group into the controls, and StoreGroup copies the controls back before an action switches
 * group, runs one or saves. TaskIndex tells which group is on show, UserPwd holds its password
 * between those two copies, and FUpdating tells handlers that a change comes from code and not
 * from the user. The mail, application and scheduler dialogs are either handed in or made on first
 * use. Closing the window stores the group and writes the settings, unless the settings file could
 * not be read at the start.
 */
#include "platform/rtl/Win.h"
#include "starter/ui/MainForm.h"
#include "starter/UnattendedRun.h"
#include "starter/ui/AppDlg.h"
#include "starter/ui/MailDlg.h"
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
// Height of a list row in pixels at 96 dpi; ScaleItemHeights converts it for the monitor in use.
constexpr int ItemHeight96 = 18;

}  // namespace

// Makes the controls and ties them to their handlers; settings and groups come later, in
// FormCreate and FormShow. Args is kept because both ReadCommandLine and CheckForce need it.
TMainForm::TMainForm(std::vector<std::wstring> Args) : FArgs(std::move(Args)) {
  SetCaption(N_(L"Start Velmora under different user account"));
  // bbLogDirClick calls the folder chooser through this member, so another function can take its
  // place without a change to the handler.
  SelectDirectory = [](const std::wstring& Title, std::wstring& Folder) {
    return ChooseDirectory(Title, false, false, L"", Folder);
  };
  // MailDlg() is called when the function runs and not here, so the mail dialog isn't made until
  // it is needed. The false keeps "Show password" out of the dialog.
  ExecuteMailDialog = [this](const std::wstring& Prompt, TMailData& Data) {
    return MailDlg().Execute(Prompt, false, Data);
  };
  SetBorderStyle(bsSingle);
  SetBorderIcons(biSystemMenu | biMinimize);
  SetClientSize(536, 614);
  // Lets the form see keys before the focused control does; FormKeyDown depends on it for F1 and
  // F11.
  KeyPreview = true;

  cbTasks = Make<TComboBox>(this, {.Bounds = Bounds(8, 10, 250, 24), .Hint = N_(L"Group name")}, csOwnerDrawFixed);
  cbTasks->OnCloseUp = Bind(this, &TMainForm::cbTasksCloseUp);
  cbTasks->OnDrawItem = Bind(this, &TMainForm::cbTasksDrawItem);
  bbNewGroup = Make<TButton>(this, {.Caption = N_(L"&Add new group"), .Bounds = Bounds(266, 9, 126, 26),
                                    .Hint = N_(L"Add new group"), .OnClick = Bind(this, &TMainForm::bbNewGroupClick)});
  bbEditGroups =
      Make<TButton>(this, {.Caption = N_(L"Edit &group list"), .Bounds = Bounds(400, 9, 128, 26),
                           .Hint = N_(L"Edit group list"), .OnClick = Bind(this, &TMainForm::bbEditGroupsClick)});

  edAccount = Make<TLabeledEdit>(this, {.Caption = N_(L"User account:"), .Bounds = Bounds(8, 62, 250, 23)});
  gbPassword = Make<TGroupBox>(this, {.Caption = N_(L"Password"), .Bounds = Bounds(266, 42, 262, 72)});
  rbPwdPrompt = Make<TRadioButton>(gbPassword, {.Caption = N_(L"Prompt for password"), .Bounds = Bounds(10, 20, 200, 20),
                                                .OnClick = Bind(this, &TMainForm::rbPwdPromptClick)});
  rbPwdFixed = Make<TRadioButton>(gbPassword, {.Caption = N_(L"Use fixed password"), .Bounds = Bounds(10, 44, 180, 20),
                                               .OnClick = Bind(this, &TMainForm::rbPwdFixedClick)});
  btnUserPwd = Make<TButton>(gbPassword, {.Caption = N_(L"&Enter..."), .Bounds = Bounds(190, 40, 64, 26),
                                          .Hint = N_(L"Enter fixed password for user account"),
                                          .OnClick = Bind(this, &TMainForm::btnUserPwdClick)});

  edLogDir = Make<TLabeledEdit>(this, {.Caption = N_(L"Directory for log files:"), .Bounds = Bounds(8, 138, 476, 23)});
  bbLogDir = Make<TButton>(this, {.Caption = N_(L"..."), .Bounds = Bounds(490, 137, 38, 25),
                                  .Hint = N_(L"Select log directory"), .OnClick = Bind(this, &TMainForm::bbLogDirClick)});

  lbTasks = Make<TCheckListBox>(this, {.Bounds = Bounds(8, 188, 420, 150)});
  laTasks = Make<TLabel>(this, {.Caption = N_(L"Selected backup tasks")});
  PlaceLabel(laTasks, lbTasks, lpAbove);
  lbTasks->OnDrawItem = Bind(this, &TMainForm::lbTasksDrawItem);
  lbTasks->OnDblClick = Bind(this, &TMainForm::lbTasksDblClick);
  bbAddTask = Make<TButton>(this, {.Caption = N_(L"A&dd..."), .Bounds = Bounds(436, 188, 92, 26),
                                   .Hint = N_(L"Add backup task to list"),
                                   .OnClick = Bind(this, &TMainForm::bbAddTaskClick)});
  bbRemTask = Make<TButton>(this, {.Caption = N_(L"&Remove"), .Bounds = Bounds(436, 218, 92, 26),
                                   .Hint = N_(L"Remove backup task from list"),
                                   .OnClick = Bind(this, &TMainForm::bbRemTaskClick)});
  UpBtn = Make<TBitBtn>(this, {.Bounds = Bounds(436, 250, 44, 26), .Hint = N_(L"Move backup task one up"),
                               .OnClick = Bind(this, &TMainForm::UpBtnClick)});
  DrawDlgGlyph(UpBtn->Glyph(), dgArrowUp);
  DownBtn = Make<TBitBtn>(this, {.Bounds = Bounds(484, 250, 44, 26), .Hint = N_(L"Move backup task one down"),
                                 .OnClick = Bind(this, &TMainForm::DownBtnClick)});
  DrawDlgGlyph(DownBtn->Glyph(), dgArrowDown);
  // Shares its handler with the double-click in the list; both work on the selected row.
  bbEdit = Make<TButton>(this, {.Caption = N_(L"Ed&it..."), .Bounds = Bounds(436, 312, 92, 26),
                                .Hint = N_(L"Edit backup task"), .OnClick = Bind(this, &TMainForm::lbTasksDblClick)});

  rgStatus = Make<TRadioGroup>(this, {.Caption = N_(L"Status window"), .Bounds = Bounds(8, 348, 250, 132)});
  // The texts are added in the order of the mode numbers, so the item index is the mode itself.
  // ShowGroup, StoreGroup and rgStatusClick use it without conversion.
  std::vector<std::wstring> modes;
  for (int m = 0; m < StatusModeCount; ++m) modes.push_back(StatusModeText(m));
  rgStatus->SetItems(modes);
  rgStatus->SetItemIndex(stmCloseAutomatically);
  // Not before: choosing the first mode would show the panel made below.
  rgStatus->OnClick = Bind(this, &TMainForm::rgStatusClick);
  paStat = Make<TPanel>(this, {.Bounds = Bounds(8, 484, 250, 28)});
  paStat->BevelOuter = bvNone;
  paStat->ShowCaption = false;
  auto* laWait = Make<TLabel>(paStat, {.Caption = N_(L"Display time (s):")});
  reWait = Make<TEdit>(paStat, {.Bounds = Bounds(150, 2, 50, 23)});
  PlaceLabel(laWait, reWait, lpLeft, 10);
  udWait = new TUpDown(paStat);
  udWait->SetAssociate(reWait);
  // Display time of the status window, 1 to 99 seconds. StoreGroup reads the position of the
  // up-down, not the text of the edit.
  udWait->SetRange(1, 99);
  udWait->SetPosition(5);

  paSettings = Make<TPanel>(this, {.Bounds = Bounds(266, 348, 262, 164)});
  paSettings->ShowCaption = false;
  cbSound = Make<TCheckBox>(paSettings, {.Caption = N_(L"Play sound"), .Bounds = Bounds(8, 6, 240, 20)});
  cbSplash = Make<TCheckBox>(paSettings, {.Caption = N_(L"No splash screen"), .Bounds = Bounds(8, 30, 240, 20)});
  cbParallel = Make<TCheckBox>(paSettings, {.Caption = N_(L"Parallel processing of tasks"),
                                            .Bounds = Bounds(8, 54, 240, 20),
                                            .OnClick = Bind(this, &TMainForm::cbParallelClick)});
  cbDelay = Make<TCheckBox>(paSettings, {.Caption = N_(L"Delay between tasks"), .Bounds = Bounds(8, 80, 160, 20),
                                         .OnClick = Bind(this, &TMainForm::cbDelayClick)});
  reDelay = Make<TEdit>(paSettings, {.Bounds = Bounds(172, 78, 56, 23)});
  reDelay->OnChange = Bind(this, &TMainForm::reDelayChange);
  udDelay = new TUpDown(paSettings);
  // reDelay already has its OnChange handler, so a change of its text from here on can reach
  // UpdateDelayControls. That method uses cbParallel, cbDelay, reDelay and udDelay, so all four
  // must exist by now.
  udDelay->SetAssociate(reDelay);
  // Up to one hour, in seconds. 0 stands for no delay, and cbDelay is derived from it.
  udDelay->SetRange(0, 3600);
  udDelay->SetIncrement(5);
  udDelay->SetPosition(10);
  cbRunAs = Make<TCheckBox>(paSettings, {.Caption = N_(L"Run as administrator"), .Bounds = Bounds(8, 106, 240, 20)});
  cbMail = Make<TCheckBox>(paSettings, {.Caption = N_(L"Send mail on errors"), .Bounds = Bounds(8, 132, 180, 20),
                                        .OnClick = Bind(this, &TMainForm::cbMailClick)});
  MailBtn = Make<TButton>(paSettings, {.Caption = N_(L"&Mail..."), .Bounds = Bounds(190, 129, 64, 26),
                                       .Hint = N_(L"Mail settings"), .OnClick = Bind(this, &TMainForm::MailBtnClick)});

  // The tools row, and the row of the window's buttons below it.
  bbNewWinTask = Make<TButton>(this, {.Caption = N_(L"New &task..."), .Bounds = Bounds(8, 520, 97, 28),
                                      .Hint = N_(L"Create Windows Scheduled Task"),
                                      .OnClick = Bind(this, &TMainForm::bbNewWinTaskClick)});
  bbEditWinTask = Make<TButton>(this, {.Caption = N_(L"Edit tas&ks..."), .Bounds = Bounds(113, 520, 97, 28),
                                       .Hint = N_(L"Edit Windows scheduled task"),
                                       .OnClick = Bind(this, &TMainForm::bbEditWinTaskClick)});
  bbDesktop = Make<TButton>(this, {.Caption = N_(L"Short&cut..."), .Bounds = Bounds(218, 520, 97, 28),
                                   .Hint = N_(L"Create Desktop shortcut to start backups"),
                                   .OnClick = Bind(this, &TMainForm::bbDesktopClick)});
  bbStartApp = Make<TButton>(this, {.Caption = N_(L"A&pplication..."), .Bounds = Bounds(323, 520, 97, 28),
                                    .Hint = N_(L"Start an application under different user account"),
                                    .OnClick = Bind(this, &TMainForm::bbStartAppClick)});
  bbShowLog = Make<TButton>(this, {.Caption = N_(L"Run l&og"), .Bounds = Bounds(428, 520, 100, 28),
                                   .Hint = N_(L"Show Ostrelo log file"),
                                   .OnClick = Bind(this, &TMainForm::bbShowLogClick)});
  bbStart = Make<TButton>(this, {.Caption = N_(L"&Start backup"), .Bounds = Bounds(8, 576, 130, 30),
                                 .Hint = N_(L"Start backup"), .OnClick = Bind(this, &TMainForm::bbStartClick)});
  bbStart->SetDefault(true);
  bbShowQvLog = Make<TButton>(this, {.Caption = N_(L"Backup &log"), .Bounds = Bounds(146, 576, 100, 30),
                                     .Hint = N_(L"Show backup log file"),
                                     .OnClick = Bind(this, &TMainForm::bbShowQvLogClick)});
  bbInfo = Make<TButton>(this, {.Caption = N_(L"In&fo"), .Bounds = Bounds(254, 576, 84, 30),
                                .Hint = N_(L"Info about the program"), .OnClick = Bind(this, &TMainForm::bbInfoClick)});
  bbHelp = Make<TButton>(this, {.Caption = N_(L"&Help"), .Bounds = Bounds(346, 576, 84, 30),
                                .Hint = N_(L"Program help"), .OnClick = Bind(this, &TMainForm::bbHelpClick)});
  bbQuit = Make<TButton>(this, {.Caption = N_(L"&Quit"), .Bounds = Bounds(438, 576, 90, 30),
                                .Hint = N_(L"Quit program and save settings"),
                                .OnClick = Bind(this, &TMainForm::bbQuitClick)});
  bbQuit->CausesValidation = false;
  laVersion = Make<TLabel>(this, {.Bounds = Bounds(8, 556, 520, 15)});

  // One file dialog serves both for adding tasks and for finding a log. Each user sets title,
  // filter, options and folder afresh, since the values of the other would still be in it.
  OpenDialog = new TOpenDialog(this);

  // The form's own events come last, when the controls their handlers work on have been made.
  OnCreate = Bind(this, &TMainForm::FormCreate);
  OnShow = Bind(this, &TMainForm::FormShow);
  OnClose = Bind(this, &TMainForm::FormClose);
  OnKeyDown = Bind(this, &TMainForm::FormKeyDown);
  // The old and new dpi values are dropped; the handler reads PixelsPerInch instead.
  OnAfterMonitorDpiChanged = [this](TObject* Sender, int, int) { FormAfterMonitorDpiChanged(Sender); };
}

TMainForm::~TMainForm() = default;

// Takes over the options of the command line. LastTask is set only if a task was named, and
// FormCreate then carries it past the reading of the settings file.
void TMainForm::ReadCommandLine() {
  const TStarterOptions options = ReadStarterOptions(FArgs);
  UseDarkMode = options.UseDarkMode;
  FIniOption = options.IniOption;
  FForce = options.Force;
  ConfigList = options.ConfigList;
  if (!options.LastTask.empty()) Settings.LastTask = options.LastTask;
}

// Hands the state of the form to a TStarterRun and returns whether that did a run. FormCreate must
// have been through first, because it fills Settings, QvPath, LogName, AIniPath and the read error
// passed on here. ExitCode is taken over whether or not anything ran.
bool TMainForm::CheckForce() {
  TStarterRun run(FArgs, Reports);
  run.Settings = Settings;
  run.SettingsError = FIniReadError;
  run.QvPath = QvPath;
  run.LogName = LogName;
  run.Window = Handle();
  run.Run.QvPath = QvPath;
  run.Run.AIniPath = AIniPath;
  run.Run.Caption = Caption();
  const bool ran = run.CheckForce();
  ExitCode = run.ExitCode;
  return ran;
}

// The order of the steps matters: the command line gives the INI option, that option decides the
// settings file, and the settings file gives the groups and the folder of the log. The controls of
// a group are filled later, in FormShow.
void TMainForm::FormCreate(TObject*) {
  std::wstring programFiles;
  GetStandardPaths(AppPath, UserPath, programFiles);
  InitProgramInfo(L"Ostrelo", L" - Vers. 4.4", AboutLineText(), ProgVersDate, ProgVersName, 3);
  JobDir = UserPath + L"Velmora\\";
  QvPath = FindMainProgram();
  ReadCommandLine();

  const std::wstring settingsDir = ProgramSettingsFolder(AppPath);
  const TIniChoice ini = StarterIniFile(FIniOption, AppPath, settingsDir, ProgramName);
  IniName = ini.IniName;
  AIniPath = ini.AIniPath;
  // Only the default settings file is filled from a previous one; a file chosen by option is used
  // as it is.
  if (FIniOption.empty()) CopyPreviousSettingsFile(IniName);

  // Set before the read, so that position and mail settings have values even if the read fails.
  // SetBounds below then works with the place the window already has.
  Settings.Top = Top();
  Settings.Left = Left();
  Settings.Mail = DefaultValues();
  // Reading the file may replace LastTask, so the name from the command line is kept aside and put
  // back afterwards. With "Daily" on the command line and "Weekly" in the file, "Daily" is shown.
  const std::wstring commandLineTask = Settings.LastTask;
  try {
    ReadStarterSettings(IniName, Settings);
  } catch (const Exception& e) {
    // The text also serves as a flag: while it is set, SaveSettings does not write the file.
    FIniReadError = e.Message;
    // An unattended run logs it; nobody is there to close a box.
    if (!FForce) ErrorDialog(e.Message);
  }
  if (!commandLineTask.empty()) Settings.LastTask = commandLineTask;
  SetBounds(Settings.Left, Settings.Top, Width(), Height());
  // Keeps cbMailClick from taking this change for a click of the user.
  FUpdating = true;
  cbMail->SetChecked(Settings.Mail.Enabled);
  FUpdating = false;
  // The log lies beside the settings file in use, not beside the program: with D:\cfg\my.ini it
  // goes to D:\cfg\, under the program's name and not that of the INI.
  LogName = ExtractFilePath(IniName) + ProgramName + L".log";
  UserPwd.clear();
  FillGroupList();
  // A name that no group has falls back to the first group. With no groups at all the index stays
  // -1 until FormShow adds one.
  TaskIndex = Settings.LastTask.empty() ? -1 : FindGroup(Settings.Groups, Settings.LastTask);
  if (TaskIndex < 0 && !Settings.Groups.empty()) TaskIndex = 0;

  Run.QvPath = QvPath;
  Run.AIniPath = AIniPath;
  Run.Caption = Caption();
  ScaleItemHeights();
  // The main program's INI beside the settings: the viewer's printer and view
  // settings, the mail dialog's histories.
  QvIniName = AddPathDelimiter(AIniPath.empty() ? settingsDir : AIniPath) + ChangeFileExt(MainProgramExe, L".ini");
  LoadPrinterSettings(QvIniName, L"Printer", PrtSettings);

  ApplyStartStyle(UseDarkMode);
  FitToCaptions();
}

// Dialogs that were handed in get their histories here; those the form makes itself load them in
// MailDlg and AppDlg.
void TMainForm::FormShow(TObject*) {
  if (MailDialog) MailDialog->LoadFromIni(QvIniName);
  laVersion->SetCaption(ProgramName + BitnessText() + L" (" + GetProgramVersion(3, L"4.4") + L")");
  if (AppDialog) AppDialog->LoadFromIni(IniName, L"Applications");
  // Makes sure there is a group to show. Without one CurrentGroup would return null, and
  // StoreGroup would drop what the user enters.
  if (Settings.Groups.empty()) {
    AddGroup(_(L"New group"));
    TaskIndex = 0;
  }
  UpdateDelayControls();
  ShowGroup(TaskIndex);
  // A dialog given gets the connection once the window has shown; the
  // form's own is made and connected on first use.
  if (TaskSchedDialog) AfterShow([this] { ConnectScheduler(); });
}

// A dialog handed in goes before the form's own. The own one is made at the first call and kept,
// so its histories are loaded once and later calls get the same object. QvIniName must be set by
// then, which FormCreate does.
TMailDialog& TMainForm::MailDlg() {
  if (MailDialog) return *MailDialog;
  if (!FOwnMailDialog) {
    FOwnMailDialog = MakeForm<TMailDialog>();
    FOwnMailDialog->LoadFromIni(QvIniName);
  }
  return *FOwnMailDialog;
}

// Works like MailDlg, but the histories come from the starter's own settings file, IniName, and
// not from the main program's INI.
TAppDialog& TMainForm::AppDlg() {
  if (AppDialog) return *AppDialog;
  if (!FOwnAppDialog) {
    FOwnAppDialog = MakeForm<TAppDialog>();
    FOwnAppDialog->LoadFromIni(IniName, L"Applications");
  }
  return *FOwnAppDialog;
}

// Connects at the first call and returns the stored result from then on. A failure is kept as
// well: later calls report the same TaskSchedStatus without trying again.
HRESULT TMainForm::ConnectScheduler() {
  if (!FSchedulerAsked) {
    FSchedulerAsked = true;
    TaskSchedStatus = ConnectTaskScheduler(TaskScheduler);
    // The dialog gets a plain pointer; TaskScheduler stays the owner and has to live as long as a
    // dialog uses it.
    if (TaskSchedDialog && SUCCEEDED(TaskSchedStatus)) TaskSchedDialog->InitTaskScheduler(TaskScheduler.get());
  }
  return TaskSchedStatus;
}

// Returns a dialog even if the connection failed, but the form's own one then has no scheduler.
// Callers therefore ask IsAvailable first and show the text for TaskSchedStatus.
TTaskScheduleDialog& TMainForm::TaskDialog() {
  ConnectScheduler();
  if (TaskSchedDialog) return *TaskSchedDialog;
  if (!FOwnTaskDialog) {
    FOwnTaskDialog = MakeForm<TTaskScheduleDialog>();
    if (SUCCEEDED(TaskSchedStatus)) FOwnTaskDialog->InitTaskScheduler(TaskScheduler.get());
  }
  return *FOwnTaskDialog;
}

// StoreGroup has to come first, or the last entries in the controls would be missing from the
// file. The Quit button comes this way too, through Close.
void TMainForm::FormClose(TObject*, TCloseAction&) {
  StoreGroup();
  SaveSettings();
}

// The rows are drawn by the form's own handlers, so their height is set here. At 120 dpi 18 * 120
// / 96 is 22.5, which MulDiv rounds to 23.
void TMainForm::ScaleItemHeights() {
  const int h = MulDiv(ItemHeight96, PixelsPerInch(), 96);
  cbTasks->SetItemHeight(h);
  lbTasks->SetItemHeight(h);
}

void TMainForm::FormAfterMonitorDpiChanged(TObject*) {
  ScaleItemHeights();
  FitToCaptions();
}

// Widens and moves controls until the captions fit in the current language and font. It works
// outwards: first the right-hand column, then the controls in it, then the width of that column,
// then the window and the rows of buttons. Each step reads positions and widths left by the one
// before, so the order has to stay.
void TMainForm::FitToCaptions() {
  // Turns a distance at 96 dpi into pixels of the current monitor: S(8) is 12 at 144 dpi.
  const auto S = [this](int V) { return MulDiv(V, PixelsPerInch(), 96); };
  // The right-hand column starts after the status modes.
  FitWidthToCaption(rgStatus);
  // How far the status modes reach into the right-hand column. With the constructor's bounds it is
  // 8 + 250 + 8 - 266 = 0; if the group grows to 280, the column moves 30 to the right. The max
  // keeps it from moving left.
  const int shift = std::max(0, rgStatus->Left() + rgStatus->Width() + S(8) - paSettings->Left());
  for (TControl* c : std::initializer_list<TControl*>{bbNewGroup, bbEditGroups, gbPassword, paSettings})
    c->SetLeft(c->Left() + shift);
  for (TControl* c : std::initializer_list<TControl*>{cbSound, cbSplash, cbParallel, cbDelay, cbRunAs, cbMail,
                                                       MailBtn, rbPwdPrompt, btnUserPwd, bbNewGroup, bbEditGroups})
    FitWidthToCaption(c);
  // The up-down moves with its edit (associating it again would narrow the edit).
  const int edit = reDelay->Left();
  PlaceRightOf(cbDelay, reDelay, 4);
  // Moves the up-down by as much as the edit has just moved: if the edit went from 172 to 190,
  // that is 18 pixels.
  udDelay->SetLeft(udDelay->Left() + reDelay->Left() - edit);
  PlaceRightOf(cbMail, MailBtn, 2);
  PlaceRightOf(bbNewGroup, bbEditGroups, 8);
  // The password button at the group's right edge, its radio button before it.
  const int password = rbPwdFixed->Left() + WidthForCaption(rbPwdFixed) + S(4) + btnUserPwd->Width() + S(8);
  // Both boxes of the column get the largest of the four widths. As they start at the same left
  // edge and were shifted alike, their right edges line up as well.
  const int column = std::max({paSettings->Width(), NeededClientWidth(paSettings, 8), gbPassword->Width(), password});
  for (TControl* c : std::initializer_list<TControl*>{paSettings, gbPassword}) c->SetWidth(column);
  btnUserPwd->SetLeft(gbPassword->ClientWidth() - S(8) - btnUserPwd->Width());
  // The radio button gets the room left before the password button, so the two don't overlap.
  rbPwdFixed->SetWidth(btnUserPwd->Left() - S(4) - rbPwdFixed->Left());

  // The rows of buttons, each after the other.
  const std::vector<std::vector<TButton*>> rows = {{bbNewWinTask, bbEditWinTask, bbDesktop, bbStartApp, bbShowLog},
                                                   {bbStart, bbShowQvLog, bbInfo, bbHelp, bbQuit}};
  // Client width that holds the right-hand column and the group buttons with a margin; the loop
  // raises it if a row of buttons needs more.
  int need = std::max(paSettings->Left() + column, bbEditGroups->Left() + bbEditGroups->Width()) + S(8);
  for (const auto& row : rows) {
    // A margin, then each button with a gap after it. With the constructor's widths the first row
    // needs 8 + 4 * (97 + 8) + (100 + 8) = 536, just the initial client width, so any wider
    // caption makes the window grow.
    int width = S(8);
    for (TButton* b : row) width += FitWidthToCaption(b) + S(8);
    need = std::max(need, width);
  }
  // The window can grow here but not shrink. The wide controls on the left take up the gain, and
  // the buttons to their right move along by the same amount.
  const int grow = need - ClientWidth();
  if (grow > 0) {
    SetClientWidth(need);
    for (TControl* c : std::initializer_list<TControl*>{edLogDir, lbTasks, laVersion}) c->SetWidth(c->Width() + grow);
    for (TControl* c :
         std::initializer_list<TControl*>{bbLogDir, bbAddTask, bbRemTask, UpBtn, DownBtn, bbEdit})
      c->SetLeft(c->Left() + grow);
  }
  // Spread over the width: the first button at the left, the last at the right.
  for (const auto& row : rows) {
    // left is the first free position after the button before. A button keeps its place unless its
    // neighbour now reaches into it: if the first one ends at 128, the second moves from 113 to
    // 136. The last one goes to the right margin, but not over its neighbour.
    int left = S(8);
    for (TButton* b : row) {
      b->SetLeft(b == row.back() ? std::max(left, ClientWidth() - S(8) - b->Width()) : std::max(left, b->Left()));
      left = b->Left() + b->Width() + S(8);
    }
  }
}

// The group on show, or null if TaskIndex is outside the list. The pointer goes into the vector,
// so it must not be kept while groups are added or the list is replaced.
TTaskProperties* TMainForm::CurrentGroup() {
  return TaskIndex >= 0 && TaskIndex < static_cast<int>(Settings.Groups.size()) ? &Settings.Groups[TaskIndex]
                                                                                  : nullptr;
}

// Rebuilds the drop-down list from Settings.Groups, each entry carrying the index of its group.
// The selection has to be set again afterwards, which ShowGroup does.
void TMainForm::FillGroupList() {
  cbTasks->Items.BeginUpdate();
  cbTasks->Items.Clear();
  for (size_t i = 0; i < Settings.Groups.size(); ++i)
    cbTasks->Items.AddObject(Settings.Groups[i].Desc, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  cbTasks->Items.EndUpdate();
}

// Appends a group and refills the list, but neither looks for an equal name nor selects the new
// group. Both are up to the caller.
void TMainForm::AddGroup(const std::wstring& Name) {
  TTaskProperties g(Name);
  g.Index = static_cast<int>(Settings.Groups.size());
  Settings.Groups.push_back(std::move(g));
  FillGroupList();
}

// Puts group N into the controls and makes it the current one; an index outside the list changes
// nothing. The previous group isn't stored here, so callers that want to keep its entries call
// StoreGroup first.
void TMainForm::ShowGroup(int N) {
  if (N < 0 || N >= static_cast<int>(Settings.Groups.size())) return;
  TaskIndex = N;
  TTaskProperties& g = Settings.Groups[N];
  Settings.LastTask = g.Desc;
  // Keeps the click handlers quiet while the controls are filled. Otherwise checking rbPwdPrompt
  // would run rbPwdPromptClick, which clears UserPwd, and the next StoreGroup would write the
  // empty password into the group.
  FUpdating = true;
  cbTasks->SetItemIndex(N);
  edLogDir->SetText(g.AltLogDir);
  bbShowQvLog->SetEnabled(!g.AltLogDir.empty() && DirectoryExists(g.AltLogDir));
  edAccount->SetText(g.User);
  UserPwd = g.Pwd;
  // A group without a password cannot use a fixed one; StoreGroup keeps the same rule.
  if (g.Pwd.empty()) g.PwdPrompt = true;
  (g.PwdPrompt ? rbPwdPrompt : rbPwdFixed)->SetChecked(true);
  rgStatus->SetItemIndex(g.Status);
  cbSplash->SetChecked(g.NoSplash);
  cbSound->SetChecked(g.PlaySound);
  cbParallel->SetChecked(g.ParProc);
  cbRunAs->SetChecked(g.RunAs);
  // StartDelay is the delay between tasks, Delay the display time of the status window. StoreGroup
  // must pair them the same way.
  udDelay->SetPosition(g.StartDelay);
  udWait->SetPosition(g.Delay);
  lbTasks->Items.BeginUpdate();
  lbTasks->Items.Clear();
  for (const auto& t : g.Tasks) lbTasks->SetChecked(lbTasks->Items.Add(t.FileName), t.Checked);
  lbTasks->Items.EndUpdate();
  lbTasks->SetItemIndex(g.Tasks.empty() ? -1 : 0);
  // Set here directly as well, so that the panel is right even if the mode is the same as before
  // and no click event comes.
  paStat->SetVisible(StatusModeWaits(g.Status));
  FUpdating = false;
  UpdateDelayControls();
}

// The reverse of ShowGroup: copies the controls into the group at TaskIndex, or does nothing
// without one. It has to run before TaskIndex changes, or the entries would land in another group.
void TMainForm::StoreGroup() {
  TTaskProperties* g = CurrentGroup();
  if (!g) return;
  Settings.LastTask = g->Desc;
  g->AltLogDir = Trim(edLogDir->Text());
  g->User = Trim(edAccount->Text());
  g->Pwd = UserPwd;
  g->PwdPrompt = rbPwdPrompt->Checked() || g->Pwd.empty();
  // With no mode chosen the item index is -1; mode 0 is stored then.
  g->Status = std::max(0, rgStatus->ItemIndex());
  g->NoSplash = cbSplash->Checked();
  g->PlaySound = cbSound->Checked();
  g->ParProc = cbParallel->Checked();
  g->RunAs = cbRunAs->Checked();
  g->StartDelay = udDelay->Position();
  g->Delay = udWait->Position();
  // The tasks are rebuilt from the list box, which holds their current order and check marks.
  // Without the clearing, every store would add them all once more.
  g->ClearTasks();
  for (int i = 0; i < lbTasks->Items.Count(); ++i) g->AddTask(lbTasks->Items[i], lbTasks->Checked(i));
}

// The text is made from the position the up-down ends up with and not from Seconds, so the two
// agree even if the value was limited to the range.
void TMainForm::SetDelaySeconds(int Seconds) {
  udDelay->SetPosition(Seconds);
  reDelay->SetText(std::to_wstring(udDelay->Position()));
}

// Derives the state of the delay controls: they can be used only with parallel processing, and the
// box is checked if the delay is above 0. Turning parallel processing off disables them but leaves
// the value.
void TMainForm::UpdateDelayControls() {
  // Setting cbDelay below must not count as a click. The former flag is put back rather than
  // false, so a caller that has set it keeps it.
  const bool wasUpdating = std::exchange(FUpdating, true);
  cbDelay->SetEnabled(cbParallel->Checked());
  reDelay->SetEnabled(cbDelay->Enabled());
  udDelay->SetEnabled(cbDelay->Enabled());
  cbDelay->SetChecked(udDelay->Position() > 0);
  FUpdating = wasUpdating;
}

void TMainForm::cbParallelClick(TObject*) {
  if (!FUpdating) UpdateDelayControls();
}

// Turns the check mark into a number of seconds. Checking the box at 0 gives 20, while a delay of
// 45 already there stays 45. FUpdating holds back reDelayChange until both position and text are
// written.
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

// Brings the check box into line with the delay the up-down now reports; at 0 it loses its mark.
void TMainForm::reDelayChange(TObject*) {
  if (FUpdating) return;
  UpdateDelayControls();
}

// Needs no FUpdating test: the panel depends on the mode alone, whether the user or the code chose
// it.
void TMainForm::rgStatusClick(TObject*) { paStat->SetVisible(StatusModeWaits(rgStatus->ItemIndex())); }

// StoreGroup still writes to the old TaskIndex, so it must come before ShowGroup. Picking the
// group already on show does nothing and so leaves unsaved entries in the controls.
void TMainForm::cbTasksCloseUp(TObject*) {
  const int n = cbTasks->ItemIndex();
  if (n < 0 || n == TaskIndex) return;
  StoreGroup();
  ShowGroup(n);
}

// Reports invalid characters itself, so a caller just drops the name on false. bbNewGroupClick
// tests for an empty name on its own.
bool TMainForm::AcceptGroupName(const std::wstring& Name) const {
  const std::wstring invalid = InvalidGroupNameChars(Name);
  if (invalid.empty()) return true;
  ErrorDialog(SafeFormat(_(L"\"%s\" contains invalid characters (%s)!"), {Name, invalid}));
  return false;
}

// The current group is stored first, since showing the new or the existing one overwrites the
// controls.
void TMainForm::bbNewGroupClick(TObject*) {
  StoreGroup();
  std::wstring name;
  if (!InputString(GetBottomLeftPos(bbNewGroup), _(L"Add new group"), _(L"Name:"), name)) return;
  name = Trim(name);
  if (name.empty() || !AcceptGroupName(name)) return;
  // FormCreate finds the last group again by its name, so a name already taken offers the existing
  // group instead of adding a second.
  if (const int existing = FindGroup(Settings.Groups, name); existing >= 0) {
    if (ConfirmDialog(SafeFormat(_(L"Group \"%s\" already exists - Edit?"), {name}))) ShowGroup(existing);
    return;
  }
  AddGroup(name);
  ShowGroup(static_cast<int>(Settings.Groups.size()) - 1);
}

// The dialog works on a list of names, so cancelling leaves the groups as they are. If A, B, C
// come back as C, A, the entries carry 2 and 0, and the new vector is built from those groups in
// that order.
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
    // A copy, so the old list stays whole until the new one is complete.
    TTaskProperties g = Settings.Groups[reinterpret_cast<intptr_t>(names.Objects(i))];
    const std::wstring name = Trim(names[i]);
    // A name with invalid characters is reported, and the group keeps its former one.
    if (name != g.Desc && AcceptGroupName(name)) g.Desc = name;
    groups.push_back(std::move(g));
  }
  Settings.Groups = std::move(groups);
  // No StoreGroup from here to ShowGroup: the controls still show the group from before, while
  // TaskIndex may already mean another.
  TaskIndex = index;
  if (Settings.Groups.empty()) AddGroup(_(L"New group"));
  FillGroupList();
  // After removals the index may lie outside the new list; the first group is shown then.
  if (TaskIndex < 0 || TaskIndex >= static_cast<int>(Settings.Groups.size())) TaskIndex = 0;
  ShowGroup(TaskIndex);
}

// Adds the chosen files, checked, at the end of the list box. The group itself gets them at the
// next StoreGroup.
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
  // Covers a choice reported in FileName alone, with an empty Files.
  if (files.empty() && !OpenDialog->FileName.empty()) files.push_back(OpenDialog->FileName);
  for (const auto& f : files) lbTasks->SetChecked(lbTasks->Items.Add(f), true);
  if (!files.empty()) {
    // The next call starts in the folder of the last file added.
    Settings.LastDir = ExtractFilePath(files.back());
    lbTasks->SetItemIndex(lbTasks->Items.Count() - 1);
  }
}

// Selects the entry that moves up into the gap, or the new last one: removing index 2 of three
// leaves two entries, so min(2, 1) selects index 1. An empty list gets -1.
void TMainForm::bbRemTaskClick(TObject*) {
  const int n = lbTasks->ItemIndex();
  if (n < 0) return;
  lbTasks->Items.Delete(n);
  const int count = lbTasks->Items.Count();
  lbTasks->SetItemIndex(count == 0 ? -1 : std::min(n, count - 1));
}

// Swaps the selected task with its neighbour, text and check mark together, and lets the selection
// follow so that repeated clicks move the same task on.
void TMainForm::MoveTask(int Delta) {
  const int n = lbTasks->ItemIndex();
  const int m = n + Delta;
  // The test of n is needed too: with nothing selected n is -1, and moving down would give m = 0,
  // a valid index.
  if (n < 0 || m < 0 || m >= lbTasks->Items.Count()) return;
  const std::wstring a = lbTasks->Items[n], b = lbTasks->Items[m];
  const bool ca = lbTasks->Checked(n), cb = lbTasks->Checked(m);
  lbTasks->Items.SetStrings(n, b);
  lbTasks->SetChecked(n, cb);
  lbTasks->Items.SetStrings(m, a);
  lbTasks->SetChecked(m, ca);
  lbTasks->SetItemIndex(m);
}

void TMainForm::UpBtnClick(TObject*) { MoveTask(-1); }

void TMainForm::DownBtnClick(TObject*) { MoveTask(1); }

// StoreGroup first brings g->Tasks into line with the list box, so the selected index means the
// same task in both. With nothing selected the first task is edited.
void TMainForm::lbTasksDblClick(TObject*) {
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
  // The dialog works on a copy, so UserPwd is unchanged if the user cancels.
  std::string pwd = UserPwd;
  if (!NewPassword(GetBottomLeftPos(btnUserPwd), _(L"User name: ") + Trim(edAccount->Text()), pwd, true, false,
                   2))
    return;
  // Must be set before the radio button: rbPwdFixedClick returns at once when there is a password,
  // but would open this dialog again if it were still empty.
  UserPwd = pwd;
  (UserPwd.empty() ? rbPwdPrompt : rbPwdFixed)->SetChecked(true);
}

// Choosing a fixed password asks for one if there is none yet. If it is still empty afterwards, by
// cancelling or by an empty entry, the choice goes back to the prompt.
void TMainForm::rbPwdFixedClick(TObject* Sender) {
  if (FUpdating || !UserPwd.empty()) return;
  btnUserPwdClick(Sender);
  if (UserPwd.empty()) rbPwdPrompt->SetChecked(true);
}

// When the user chooses the prompt, the password is dropped; a check mark set by ShowGroup leaves
// it alone.
void TMainForm::rbPwdPromptClick(TObject*) {
  if (!FUpdating) UserPwd.clear();
}

void TMainForm::bbLogDirClick(TObject*) {
  // folder goes in as the starting point and comes back as the choice; the edit changes only if
  // the dialog reports success.
  std::wstring folder = FindExistingFolder(Trim(edLogDir->Text()), ExtractFilePath(IniName));
  // The folder dialog is handed in by the program.
  if (SelectDirectory && SelectDirectory(_(L"Select log directory"), folder)) edLogDir->SetText(folder);
}

// Switching mail off, or on while Settings already has it enabled, just sets the flag and leaves
// the other mail data as they are. Switching it on otherwise opens the mail dialog first.
void TMainForm::cbMailClick(TObject*) {
  if (FUpdating) return;
  if (!cbMail->Checked() || Settings.Mail.Enabled) {
    Settings.Mail.Enabled = cbMail->Checked();
    return;
  }
  const bool ok = ExecuteMailDialog && ExecuteMailDialog(_(L"Send mail on errors"), Settings.Mail);
  FUpdating = true;
  // OK alone isn't enough, as Settings.Mail.Enabled may still be false after the dialog. The check
  // mark goes off again in that case and on cancel.
  cbMail->SetChecked(ok && Settings.Mail.Enabled);
  FUpdating = false;
}

// The dialog can change whether mail is enabled, so the check box follows it after OK.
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
  // FormCreate looks for this name at the next start, to open with the same group.
  if (const TTaskProperties* g = CurrentGroup()) Settings.LastTask = g->Desc;
  // A failed write is shown but not passed on, so closing the window or starting a backup
  // continues.
  try {
    WriteStarterSettings(IniName, Settings, ProgramName, ProgramVersionInfo.Version);
  } catch (const Exception& e) {
    ErrorDialog(e.Message);
  }
}

// StoreGroup comes first, so that both the settings file and the run get what the controls show.
// The run starts even if the settings could not be saved.
void TMainForm::bbStartClick(TObject*) {
  StoreGroup();
  SaveSettings();
  if (const TTaskProperties* g = CurrentGroup()) Run.RunGroup(*g, true);
}

// ---- tools ----

std::wstring TMainForm::GroupNames() const {
  // CommaText quotes names with blanks or commas, so the list can be taken apart again: Daily and
  // My docs become Daily,"My docs".
  TStringList names;
  for (const auto& g : Settings.Groups) names.Add(g.Desc);
  return names.CommaText();
}

// The ini option appears only if AIniPath is set; logmode is always there. The pieces are joined
// without a separator here, and Trim removes blanks at the ends.
std::wstring TMainForm::ProposedOptions() const {
  std::wstring options;
  if (!AIniPath.empty()) options = FormatOptionValue(L"ini", AIniPath);
  return Trim(options + FormatOptionInt(L"logmode", 1));
}

void TMainForm::bbStartAppClick(TObject*) {
  StoreGroup();
  const TTaskProperties* g = CurrentGroup();
  if (!g) return;
  // Copies, so what the user changes in the dialog goes to the application start and not into the
  // group.
  std::wstring user = g->User, app;
  std::string pwd = g->Pwd;
  if (AppDlg().Execute(user, pwd, app)) StartApplication(user, pwd, app, Reports);
}

// Asks for the scheduler before anything else, so the user doesn't fill in a form that can't be
// used.
void TMainForm::bbNewWinTaskClick(TObject*) {
  if (!TaskDialog().IsAvailable()) {
    ErrorDialog(TaskSchedulerErrorText(TaskSchedStatus));
    return;
  }
  StoreGroup();
  // Declared outside the block below, because the wizard still needs them after the first dialog
  // is gone.
  std::wstring options = ProposedOptions(), name;
  {
    TFormPtr<TShortcutDialog> dlg(new TShortcutDialog);
    if (!dlg->Execute(_(L"Create Windows Scheduled Task"), _(L"Name of task:"), false, GroupNames(), name, options,
                      _(L"Next")))
      return;
  }
  // wrRetry: the account or a parameter was refused; the wizard shows again.
  while (TaskDialog().Execute(-1, paStarter, JobDir, name, options, false) == wrRetry) {
  }
}

// If no scheduled task turns up, the user can go straight on to making one, through the handler of
// the other button.
void TMainForm::bbEditWinTaskClick(TObject* Sender) {
  if (!TaskDialog().IsAvailable()) {
    ErrorDialog(TaskSchedulerErrorText(TaskSchedStatus));
    return;
  }
  StoreGroup();
  if (TaskDialog().Execute(0, paStarter, JobDir, L"", GroupNames(), false) == wrNoTask &&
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
  // DesktopDir, if set, takes the place of the user's desktop folder.
  const std::wstring desktop = DesktopDir.empty() ? GetSpecialFolder(CSIDL_DESKTOPDIRECTORY) : DesktopDir;
  const std::wstring link = AddPathDelimiter(desktop) + name + L".lnk";
  // A shortcut of that name is replaced only after a yes; otherwise nothing is written.
  if (FileExists(link) && !ConfirmDialog(SafeFormat(_(L"Replace existing desktop shortcut \"%s\"?"), {name})))
    return;
  const std::wstring exe = ProgramFileName();
  const HRESULT hr = CreateSimpleShellLink(link, exe, options, ExtractFilePath(exe), name, false);
  if (FAILED(hr)) {
    ErrorDialog(_(L"Error creating desktop shortcut!") + L"\r\n" + SystemErrorText(static_cast<uint32_t>(hr)));
    return;
  }
  NotifyShellChange();
}

// Finds the log of the selected task with the folder now in the edit, which need not be stored
// yet. An empty name means there is no log to show; a name whose file is missing lets the user
// pick one instead.
void TMainForm::bbShowQvLogClick(TObject*) {
  const int n = lbTasks->ItemIndex();
  if (n < 0) return;
  std::wstring log = GetBackupLogName(lbTasks->Items[n], Trim(edLogDir->Text()), QvPath);
  if (log.empty()) {
    ErrorDialogPos(GetBottomLeftPos(bbShowQvLog), _(L"Log not available"));
    return;
  }
  const std::wstring filter = SafeFormat(_(L"Log files|*.%s"), {L"log"}) + L"|" + _(L"all|*.*");
  if (!FileExists(log)) {
    const std::wstring folder = ExtractFilePath(log);
    OpenDialog->Title = _(L"Select log file");
    OpenDialog->DefaultExt = L"log";
    OpenDialog->Filter = filter;
    OpenDialog->FilterIndex = 1;
    OpenDialog->Options = ofFileMustExist | ofHideReadOnly | ofEnableSizing;
    // Starts where the log was expected, or in the program folder if that folder is missing too.
    OpenDialog->InitialDir = DirectoryExists(folder) ? folder : AppPath;
    OpenDialog->FileName.clear();
    if (!OpenDialog->Execute()) return;
    log = OpenDialog->FileName;
  }
  const TShowDlgButtons buttons{sbOpen, sbPrint, sbSearch, sbSection, sbError, sbFont, sbCodepage};
  ShowTextFileEx(ProgVersName, log, _(L"Previous section"), _(L"Next section"), L"Velmora -", _(L"Previous error"),
                 _(L"Next error"), L"  *** ", filter, TPoint(-1, -1), -1, stModal, buttons, PrtSettings, 0);
}

// Shows the starter's own log, whose path FormCreate has set. If it is missing, the path is
// reported and no other file is offered.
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

// F1 opens the help and F11 shows the help text of the focused control. Key is set to 0 to mark
// the key as used, so it isn't handled again.
void TMainForm::FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
  if (Key == VK_F1) {
    FormHelp(Sender);
    Key = 0;
    return;
  }
  if (Key != VK_F11) return;
  Key = 0;
  const std::wstring text = FocusedHelpText(*this);
  if (!text.empty()) InfoDialog(text);
}

// Paints the background first, because an Index below 0 stands for no entry; the row is then left
// blank.
void TMainForm::cbTasksDrawItem(TObject*, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
  const bool selected = State.Contains(odSelected);
  Canvas.BrushColor = selected ? StyledSystemColor(clHighlight) : StyledColor(scComboBox, clWindow);
  Canvas.FillRect(Rect);
  Canvas.Font.Color = selected ? StyledSystemColor(clHighlightText)
                               : StyledFontColor(sfListItemTextNormal, clWindowText);
  if (Index >= 0) Canvas.TextOut(Rect.Left + 1, Rect.Top + 1, L" " + cbTasks->Items[Index]);
}

// The background shows the selection, the text colour whether the file exists; a selected missing
// file is therefore grey on the selection colour. The file system is asked each time a row is
// painted.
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
