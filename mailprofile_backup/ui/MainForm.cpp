/*
 * Runs the main window: builds its controls, shows the state held in Backup in them and passes the
 * user's actions on to Backup. FormShow settles the folder and profile first, then ChangeProfile
 * loads the task and ShowTask fills the controls; ReadControls is the way back and has to run
 * before the task or settings are written. FLoading is set while code fills controls, so that
 * their click and change handlers do not take this for user input. Three option pages are built
 * only when shown, and until then Backup and FOptions hold their values. Closing stores a changed
 * task and writes the settings, but only after FormShow has run to its end.
 */
#include "platform/rtl/Win.h"
#include "mailprofile_backup/ui/MainForm.h"
#include "mailprofile_backup/ui/ShowFilesDlg.h"
#include "crypto_mail/mail/mMailer10.h"
#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/QvUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinShell.h"
#include "foundation/WinShellLinks.h"
#include "foundation/ui/DlgGlyphs.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/PlaceHolderDlg.h"
#include "foundation/ui/SelectListDlg.h"
#include "foundation/ui/ShellDirDlg.h"
#include "foundation/ui/ShowTextDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "scheduling/ui/DesktopIconDlg.h"
#include "scheduling/TaskSchedDlg.h"
#include "scheduling/ui/TaskSchedForm.h"
#include "scheduling/WinTask.h"

#include <shlobj.h>

namespace tellvane {

namespace {

// Row height at 96 dpi; ScaleLists converts it for the monitor, for example 18 * 144 / 96 = 27 at
// 144 dpi.
constexpr int ItemHeight96 = 18;

// A drive with a label strip.
void DrawVolume(TCanvas& C) {
  // The grey body comes first because the blue strip and the green lamp are painted over it. These
  // two use the same colour for pen and brush, so they show no border.
  C.BrushColor = RGB(200, 200, 200);
  C.PenColor = RGB(90, 90, 90);
  C.Rectangle(TRect(1, 5, 15, 13));
  C.BrushColor = RGB(40, 80, 170);
  C.PenColor = RGB(40, 80, 170);
  C.Rectangle(TRect(3, 7, 10, 9));
  C.BrushColor = RGB(0, 170, 0);
  C.PenColor = RGB(0, 170, 0);
  C.Rectangle(TRect(12, 9, 14, 11));
}

// Returns an empty text for a path without a drive, for a volume that cannot be read and for one
// without a label; callers cannot tell these cases apart.
std::wstring DriveVolumeLabel(const std::wstring& Path) {
  const std::wstring drive = ExtractFileDrive(Path);
  if (drive.empty()) return {};
  wchar_t label[MAX_PATH + 1] = {};
  // The Windows call wants the root with a trailing backslash, such as "D:\", while the drive part
  // of the path comes without one.
  if (!GetVolumeInformationW(AddPathDelimiter(drive).c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, nullptr,
                             0))
    return {};
  return label;
}

// The split items go into Lines; the return value is the unsplit input.
std::wstring SplitToLines(const std::wstring& CommaList, TStringList& Lines) {
  Lines.SetCommaText(CommaList);
  return CommaList;
}

}  // namespace

// Makes Backup and the controls outside the later option pages, and wires the handlers. Nothing is
// loaded from a task here; that waits for FormShow, where the user can still be asked for a folder
// or profile.
TMainForm::TMainForm(const std::vector<std::wstring>& Args, TMailBackupPaths Paths) {
  SetCaption(N_(L"Backup and restore Thunderbird mail data"));
  SetBorderStyle(bsSingle);
  SetBorderIcons(biSystemMenu | biMinimize);
  SetClientSize(740, 470);
  // Lets the form see keys before the focused control does, which FormKeyDown needs for F1 and F11
  // to work everywhere in the window.
  KeyPreview = true;
  wchar_t exe[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  ExePath = exe;
  // These three system accesses are held as replaceable functions. btnPlaceholderClick copes with
  // an empty PickPlaceholder or VolumeLabel, but bbBackupShortcutClick calls DesktopFolder without
  // a test, so that one must stay set.
  DesktopFolder = [] { return AddPathDelimiter(GetSpecialFolder(CSIDL_DESKTOPDIRECTORY)); };
  PickPlaceholder = [](TPoint Pos) { return InsertPlaceHolder(Pos, ptTime, L""); };
  VolumeLabel = DriveVolumeLabel;
  // The program line, captions and the info box name the program from here on.
  std::wstring progVersName;
  InitProgramInfo(L"Tellvane", L"4.6", AboutLineText(), ProgVersDate, progVersName, 3);

  // The window's size is set above because MainFormPlace reads it here. Paths is moved away, so
  // later code has to use Backup->Paths.
  Backup = std::make_unique<TMailBackup>(Ui, Args, std::move(Paths), MainFormPlace(*this));
  // While the window is hidden this returns false and leaves Pos untouched; otherwise Pos becomes
  // the point below the calendar box.
  Ui.WindowPos = [this](TPoint& Pos) {
    if (!Visible()) return false;
    Pos = BelowTopPanel();
    return true;
  };
  Ui.FolderDialog = [](const std::wstring& Title, const std::wstring& Home, std::wstring& Folder) {
    return ChooseDirectory(Title, false, false, Home, Folder);
  };
  // A block reason registered for this window would hold up the shutdown. The function exists only
  // from Windows Vista on, hence the version test.
  Backup->BeforePowerAction = [this] {
    if (IsVistaOrLater()) DestroyShutdownBlockReason(Handle());
  };
  // While the main program runs, the caption says so and nothing starts
  // another run or changes the profile.
  Backup->OnRunning = [this](bool Running) {
    // The caption is kept when a run starts and put back when it ends, so each true has to be
    // followed by a false. A second true in between would keep the caption with the suffix already
    // added.
    if (Running) FIdleCaption = Caption();
    SetCaption(Running ? FIdleCaption + L" - " + _(L"Velmora is running") : FIdleCaption);
    for (TButton* b : {bbProfile, bbBackup, bbRestore, bbMove}) b->SetEnabled(!Running);
  };
  mMailer = std::make_unique<TmMailer>(Backup->Paths.ProgramDir, L"velmoraroot.pem", L"velmora.crt",
                                       L"velmora.key", L"QuillStoneMark");
  mMailer->ContentType = ctUtf8;
  // A plain pointer without ownership: mMailer keeps the object, and FormDestroy clears this
  // pointer before freeing it.
  Ui.Mailer = mMailer.get();

  // ---- top: profile and backup folder ----
  leProfile = Make<TLabeledEdit>(this, {.Caption = N_(L"Mail profile"), .Bounds = Bounds(8, 24, 400, 23)});
  // The profile changes only through the button beside the field, because a change also has to
  // store the old task and load the new one.
  leProfile->SetReadOnly(true);
  bbProfile = Make<TButton>(this, {.Caption = L"...", .Bounds = Bounds(412, 23, 30, 25),
                                   .Hint = N_(L"Select Thunderbird profile"),
                                   .OnClick = Bind(this, &TMainForm::bbProfileClick)});
  bbShowFiles = Make<TButton>(this, {.Caption = N_(L"Files"), .Bounds = Bounds(446, 23, 60, 25),
                                     .Hint = N_(L"Show files"), .OnClick = Bind(this, &TMainForm::bbShowFilesClick)});
  leMailDir = Make<TLabeledEdit>(this, {.Caption = N_(L"Mail directory"), .Bounds = Bounds(8, 70, 498, 23)});
  leMailDir->SetReadOnly(true);
  leBackupDir = Make<TLabeledEdit>(this, {.Caption = N_(L"Backup directory"), .Bounds = Bounds(8, 116, 394, 23)});
  leBackupDir->OnChange = Bind(this, &TMainForm::leBackupDirChange);
  btnVolume =
      MakeGlyphButton(this, N_(L"Use volume name instead of drive letter"), Bounds(406, 115, 32, 25), DrawVolume);
  btnVolume->OnClick = Bind(this, &TMainForm::btnVolumeClick);
  btnPlaceholder = MakeGlyphButton(this, N_(L"Insert placeholder"), Bounds(440, 115, 32, 25), dgPercent);
  btnPlaceholder->OnClick = Bind(this, &TMainForm::btnPlaceholderClick);
  btDest = Make<TButton>(this, {.Caption = L"...", .Bounds = Bounds(474, 115, 32, 25),
                                .Hint = N_(L"Select backup directory"), .OnClick = Bind(this, &TMainForm::btDestClick)});
  cbCalendar = Make<TCheckBox>(this, {.Caption = N_(L"Include calendar data"), .Bounds = Bounds(8, 142, 300, 19)});
  // Set before OnClick is assigned, so that the default does not count as a change by the user.
  cbCalendar->SetChecked(true);
  cbCalendar->OnClick = Bind(this, &TMainForm::SetChanged);

  // ---- tools on the right ----
  bbShowLog = Make<TButton>(this, {.Caption = N_(L"Show backup log file"), .Bounds = Bounds(516, 22, 216, 40),
                                   .Hint = N_(L"Show backup log file"),
                                   .OnClick = Bind(this, &TMainForm::bbShowLogClick)});
  bbWinTask = Make<TButton>(this, {.Caption = N_(L"Create Windows Scheduled Task"),
                                   .Bounds = Bounds(516, 68, 216, 40),
                                   .Hint = N_(L"Create Windows Scheduled Task"),
                                   .OnClick = Bind(this, &TMainForm::bbWinTaskClick)});
  bbBackupShortcut = Make<TButton>(this, {.Caption = N_(L"Create Desktop shortcut to start backup"),
                                          .Bounds = Bounds(516, 114, 216, 40),
                                          .Hint = N_(L"Create Desktop shortcut to start backup"),
                                          .OnClick = Bind(this, &TMainForm::bbBackupShortcutClick)});
  // Two lines each where the caption is long.
  for (TButton* b : {bbShowLog, bbWinTask, bbBackupShortcut}) b->WordWrap = true;

  // ---- option pages ----
  pcOptions = Make<TPageControl>(this, {.Bounds = Bounds(8, 166, 500, 236)});
  tsSettings = new TTabSheet(pcOptions);
  tsSettings->SetCaption(N_(L"Settings"));
  tsOptions = new TTabSheet(pcOptions);
  tsOptions->SetCaption(N_(L"Options"));
  tsStatus = new TTabSheet(pcOptions);
  tsStatus->SetCaption(N_(L"Status window"));
  tsSelections = new TTabSheet(pcOptions);
  tsSelections->SetCaption(N_(L"Selections"));

  // Settings: compression, encryption, log
  cbNoComp = Make<TCheckBox>(tsSettings, {.Caption = N_(L"No compression"), .Bounds = Bounds(10, 12, 220, 19),
                                          .OnClick = Bind(this, &TMainForm::SetChanged)});
  gbEncrypt = Make<TCheckGroupBox>(tsSettings, {.Caption = N_(L"Encrypt files"), .Bounds = Bounds(10, 40, 280, 80),
                                                .OnClick = Bind(this, &TMainForm::gbEncryptClick)});
  gbEncrypt->OnCheckClick = Bind(this, &TMainForm::gbEncryptClick);
  cbFixPwd = Make<TCheckBox>(gbEncrypt, {.Caption = N_(L"Use fixed password"), .Bounds = Bounds(12, 28, 186, 19),
                                         .OnClick = Bind(this, &TMainForm::cbFixPwdClick)});
  // The mouse button goes down before the click event comes, so cbFixPwdClick finds FPromptArmed
  // set after a mouse click. Toggling the box with the keyboard does not arm it.
  cbFixPwd->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState, int, int) {
    if (Button == mbLeft) cbFixPwdMouseDown(Sender);
  };
  btnCryptPassword = Make<TButton>(gbEncrypt, {.Caption = N_(L"Password"), .Bounds = Bounds(200, 24, 72, 26),
                                               .Hint = N_(L"Enter fixed password for this task"),
                                               .OnClick = Bind(this, &TMainForm::btnCryptPasswordClick)});
  rgLog = Make<TRadioGroup>(tsSettings, {.Caption = N_(L"Log file"), .Bounds = Bounds(300, 40, 180, 80)});
  rgLog->SetItems({N_(L"Short"), N_(L"Long")});
  rgLog->SetItemIndex(0);
  rgLog->OnClick = Bind(this, &TMainForm::SetChanged);

  // The first function creates the page's controls, the second fills them. Until the first has
  // run, the control pointers of the page must not be used, which is why the methods that touch
  // them ask IsBuilt.
  tsOptions->BuildOnShow([this] { MakeOptionsPage(); }, [this] { ShowOptionsPage(); });
  tsStatus->BuildOnShow([this] { MakeStatusPage(); }, [this] {
    ShowStatusControls();
    ScaleLists();
  });
  tsSelections->BuildOnShow([this] { MakeSelectionsPage(); }, [this] {
    FillExclusionLists();
    ScaleLists();
  });

  // ---- backup, restore, move ----
  bbBackup = Make<TButton>(this, {.Caption = N_(L"Start backup"), .Bounds = Bounds(516, 188, 216, 40),
                                  .Hint = N_(L"Start backup"), .OnClick = Bind(this, &TMainForm::bbBackupClick)});
  bbRestore = Make<TButton>(this, {.Caption = N_(L"Start restore"), .Bounds = Bounds(516, 236, 216, 40),
                                   .Hint = N_(L"Start restore"), .OnClick = Bind(this, &TMainForm::bbRestoreClick)});
  bbMove = Make<TButton>(this, {.Caption = N_(L"Move mail data"), .Bounds = Bounds(516, 284, 216, 40),
                                .Hint = N_(L"Move mail data"), .OnClick = Bind(this, &TMainForm::bbMoveClick)});

  // ---- bottom ----
  laProg = Make<TLabel>(this, {.Bounds = Bounds(8, 412, 330, 40)});
  bbHelp = Make<TButton>(this, {.Caption = N_(L"Help"), .Bounds = Bounds(446, 430, 90, 30),
                                .Hint = N_(L"Program help"), .OnClick = Bind(this, &TMainForm::bbHelpClick)});
  bbInfo = Make<TButton>(this, {.Caption = N_(L"Info"), .Bounds = Bounds(542, 430, 90, 30),
                                .Hint = N_(L"Info about the program"), .OnClick = Bind(this, &TMainForm::bbInfoClick)});
  bbQuit = Make<TButton>(this, {.Caption = N_(L"Quit"), .Bounds = Bounds(638, 430, 94, 30),
                                .Hint = N_(L"Quit program and save settings"),
                                .OnClick = Bind(this, &TMainForm::bbQuitClick)});
  bbQuit->CausesValidation = false;

  OnShow = Bind(this, &TMainForm::FormShow);
  OnKeyDown = Bind(this, &TMainForm::FormKeyDown);
  OnCloseQuery = Bind(this, &TMainForm::FormCloseQuery);
  OnClose = Bind(this, &TMainForm::FormClose);
  OnDestroy = Bind(this, &TMainForm::FormDestroy);
  OnCreate = [this](TObject*) {
    // The lists follow the translated captions and, on a monitor other than
    // 96 dpi, the scaled glyphs.
    ScaleLists();
    PlaceMainForm(*Screen, this, Backup->Place, false);
    ApplyStartStyle(Backup->Options.UseDarkMode);
  };
  OnAfterMonitorDpiChanged = [this](TObject* Sender, int, int) { FormAfterMonitorDpiChanged(Sender); };
  ScaleLists();
}

// Options: synchronisation, report mail
void TMainForm::MakeOptionsPage() {
  // No values are set here: ShowOptionsPage follows as the second step and puts the state kept in
  // FOptions into these boxes.
  cbSync = Make<TCheckBox>(tsOptions, {.Caption = N_(L"Synchronize backup directory"),
                                       .Bounds = Bounds(10, 14, 300, 19), .OnClick = Bind(this, &TMainForm::cbSyncClick)});
  cbSyncRecycle = Make<TCheckBox>(tsOptions, {.Caption = N_(L"Use Recycle Bin"), .Bounds = Bounds(30, 38, 280, 19),
                                              .OnClick = Bind(this, &TMainForm::SetChanged)});
  cbMail = Make<TCheckBox>(tsOptions, {.Caption = N_(L"Send mail after backup"), .Bounds = Bounds(10, 78, 260, 19),
                                       .OnClick = Bind(this, &TMainForm::cbMailClick)});
  MailBtn = Make<TButton>(tsOptions, {.Caption = N_(L"Edit"), .Bounds = Bounds(280, 74, 80, 26),
                                      .OnClick = Bind(this, &TMainForm::MailBtnClick)});
}

// Status window
void TMainForm::MakeStatusPage() {
  cbxStatus = Make<TOwnerDrawCombo>(tsStatus, {.Bounds = Bounds(10, 14, 260, 24)});
  // The order has to match TStatusPrompt, since ReadControls casts the item index to that type and
  // ShowStatusControls uses the enum value as the index.
  for (const wchar_t* item : {N_(L"Wait for prompt"), N_(L"Close automatically"), N_(L"Not visible"),
                              N_(L"Wait only on error"), N_(L"Not visible except on errors")})
    cbxStatus->Items.Add(item);
  // Only a starting value, as are the 5 seconds below; ShowStatusControls replaces both with the
  // values from Backup once the page is built.
  cbxStatus->SetItemIndex(1);
  // The arrow keys can change the item without the list being opened, so both events lead to the
  // handler that shows or hides the seconds.
  cbxStatus->OnCloseUp = Bind(this, &TMainForm::cbxStatusCloseUp);
  cbxStatus->OnChange = Bind(this, &TMainForm::cbxStatusCloseUp);
  cbxStatus->OnDrawItem = Bind(this, &TMainForm::cbxStatusDrawItem);
  paStat = Make<TPanel>(tsStatus, {.Bounds = Bounds(10, 46, 300, 30)});
  paStat->SetCaption(L"");
  paStat->BevelOuter = bvNone;
  auto* laWait = Make<TLabel>(paStat, {.Caption = N_(L"Status display time:")});
  reWait = Make<TRangeEdit>(paStat, {.Bounds = Bounds(150, 3, 44, 23)});
  reWait->SetMinValue(1);
  reWait->SetMaxValue(99);
  reWait->SetValue(5);
  // The label is placed relative to the edit field, which therefore needs its bounds first.
  PlaceLabel(laWait, reWait, lpLeft, 0);
  udWait = new TNumUpDown(paStat);
  udWait->SetAssociate(reWait);
  Make<TLabel>(paStat, {.Caption = N_(L"s"), .Bounds = Bounds(216, 7, 20, 15)});
  // Neither this box nor the other status controls mark the task as changed. Their values live in
  // Backup beside the task, and ReadControls collects them.
  cbStatusOnTop = Make<TCheckBox>(tsStatus, {.Caption = N_(L"Show always on top"), .Bounds = Bounds(10, 86, 260, 19)});
}

// Selections: exclusion lists, each with its edit button beside its bottom
void TMainForm::MakeSelectionsPage() {
  // The bounds follow the gaps ScaleLists uses at 96 dpi: 10 + 170 + 4 = 184 for the first button,
  // 184 + 54 + 12 = 250 for the second list and 250 + 170 + 4 = 424 for its button. List and
  // button both end at 202.
  lbExcludedFiles = Make<TListBox>(tsSelections, {.Bounds = Bounds(10, 26, 170, 176)});
  laExcludedFiles = Make<TLabel>(tsSelections, {.Caption = N_(L"Excluded files")});
  PlaceLabel(laExcludedFiles, lbExcludedFiles, lpAbove);
  bbEditFiles = Make<TButton>(tsSelections, {.Caption = N_(L"Edit"), .Bounds = Bounds(184, 176, 54, 26),
                                             .Hint = N_(L"Excluded files"),
                                             .OnClick = Bind(this, &TMainForm::bbEditFilesClick)});
  lbExcludedTypes = Make<TListBox>(tsSelections, {.Bounds = Bounds(250, 26, 170, 176)});
  laExcludedTypes = Make<TLabel>(tsSelections, {.Caption = N_(L"Excluded file types")});
  PlaceLabel(laExcludedTypes, lbExcludedTypes, lpAbove);
  bbEditTypes = Make<TButton>(tsSelections, {.Caption = N_(L"Edit"), .Bounds = Bounds(424, 176, 54, 26),
                                             .Hint = N_(L"Excluded file types"),
                                             .OnClick = Bind(this, &TMainForm::bbEditTypesClick)});

}

TMainForm::~TMainForm() = default;

// Backup gets the window handle before the check starts, as it does in bbMoveClick before a move.
bool TMainForm::CheckForce() {
  Backup->OwnerWindow = Handle();
  return Backup->CheckForce();
}

// The calendar box is the lowest control of the top area, so windows opened at this point leave
// the profile and the folders readable.
TPoint TMainForm::BelowTopPanel() const { return GetBottomLeftPos(cbCalendar); }

// Adjusts only pages that are already built. It therefore runs again after each of the two list
// pages is built, and when the window is created or changes to a monitor with another dpi.
void TMainForm::ScaleLists() {
  const int ppi = PixelsPerInch();
  if (tsStatus->IsBuilt()) cbxStatus->SetItemHeight(MulDiv(ItemHeight96, ppi, 96));
  if (!tsSelections->IsBuilt()) return;
  // The edit buttons as wide as their captions; the lists share the rest of
  // the page, each at most as wide as it is.
  const int margin = lbExcludedFiles->Left(), beside = MulDiv(4, ppi, 96), between = MulDiv(12, ppi, 96);
  // Both buttons get the width of the longer caption, so the two columns stay alike in any
  // language.
  const int button = std::max(WidthForCaption(bbEditFiles), WidthForCaption(bbEditTypes));
  // What remains for both lists after the margins, the buttons with their gaps and the space
  // between the columns. With a page 492 wide at 96 dpi, margin 10 and buttons of 54, room is 492
  // - 20 - 116 - 12 = 344, and a list of 170 keeps its width. With buttons of 80, room is 292 and
  // each list shrinks to 146.
  const int room = tsSelections->ClientWidth() - 2 * margin - 2 * (beside + button) - between;
  // Long captions on a narrow page can make room negative; the outer limit then gives width 0
  // instead of a negative one.
  const int width = std::max(0, std::min(lbExcludedFiles->Width(), room / 2));
  int left = margin;
  for (auto [list, label, edit] : {std::tuple{lbExcludedFiles, laExcludedFiles, bbEditFiles},
                                   std::tuple{lbExcludedTypes, laExcludedTypes, bbEditTypes}}) {
    // The height is taken from the button's lower edge, so list and button end on the same line:
    // 176 + 26 - 26 = 176 at 96 dpi.
    list->SetBounds(left, list->Top(), width, edit->Top() + edit->Height() - list->Top());
    label->SetLeft(left);
    edit->SetBounds(left + width + beside, edit->Top(), button, edit->Height());
    left = edit->Left() + button + between;
  }
}

void TMainForm::FormAfterMonitorDpiChanged(TObject*) { ScaleLists(); }

// ---- task and controls ----

TOptionControls TMainForm::ReadOptionControls() const {
  // Starts from the kept state, so the values of the Options page survive while that page is not
  // built. CryptMode and PromptArmed have no control of their own and come from the form's fields.
  TOptionControls c = FOptions;
  c.Encrypt = gbEncrypt->Checked();
  c.CryptMode = FCryptMode;
  c.FixPwd = cbFixPwd->Checked();
  c.FixPwdEnabled = cbFixPwd->Enabled();
  c.PwdButtonEnabled = btnCryptPassword->Enabled();
  c.PromptArmed = FPromptArmed;
  if (!tsOptions->IsBuilt()) return c;
  c.Sync = cbSync->Checked();
  c.Recycle = cbSyncRecycle->Checked();
  c.RecycleEnabled = cbSyncRecycle->Enabled();
  c.Mail = cbMail->Checked();
  return c;
}

// Counterpart of ReadOptionControls: the click handlers read the state, let a function change it
// and bring the result back here. All fields of C have to be filled, since the whole state is
// taken over.
void TMainForm::ShowOptionControls(const TOptionControls& C) {
  // The former value is kept and put back, not simply set to false. ShowTask calls this method
  // with FLoading already true, and clearing it here would let the handlers react to the controls
  // ShowTask sets afterwards.
  const bool loading = std::exchange(FLoading, true);
  gbEncrypt->SetChecked(C.Encrypt);
  cbFixPwd->SetChecked(C.FixPwd);
  cbFixPwd->SetEnabled(C.FixPwdEnabled);
  btnCryptPassword->SetEnabled(C.PwdButtonEnabled);
  // Taken from C as well, so a click function that clears the flag there disarms the prompt for
  // the next click.
  FPromptArmed = C.PromptArmed;
  // Must come before ShowOptionsPage, which reads FOptions. If the page is not built, the state
  // waits here until it is.
  FOptions = C;
  ShowOptionsPage();
  FLoading = loading;
  // The mode lives in the task while encryption is on, in the window while off.
  FCryptMode = C.CryptMode;
}

// Called after a change of the state and also as the show step of the page, so that a state set
// before the page existed still reaches its boxes.
void TMainForm::ShowOptionsPage() {
  if (!tsOptions->IsBuilt()) return;
  const bool loading = std::exchange(FLoading, true);
  cbSync->SetChecked(FOptions.Sync);
  cbSyncRecycle->SetChecked(FOptions.Recycle);
  cbSyncRecycle->SetEnabled(FOptions.RecycleEnabled);
  cbMail->SetChecked(FOptions.Mail);
  FLoading = loading;
}

void TMainForm::ShowTask() {
  const bool loading = std::exchange(FLoading, true);
  TMailBackup& b = *Backup;
  // The box says "No compression", the task stores the opposite; ReadControls turns it round
  // again.
  cbNoComp->SetChecked(!b.Task.Compress);
  const TOptionControls c = ControlsOfTask(b.Task);
  ShowOptionControls(c);
  // The task counts the log kinds from 1, the radio group from 0: 1 gives item 0, 2 gives item 1,
  // and a value outside this range selects the first item.
  rgLog->SetItemIndex(b.Task.LogFile >= 1 && b.Task.LogFile <= 2 ? b.Task.LogFile - 1 : 0);
  cbCalendar->SetChecked(b.BackupCalendar);
  ShowStatusControls();
  FLoading = loading;
  // Comes last, so that the task just shown counts as unchanged whatever happened while the
  // controls were filled.
  b.Changed = false;
}

void TMainForm::ShowStatusControls() {
  if (!tsStatus->IsBuilt()) return;
  const bool loading = std::exchange(FLoading, true);
  const TMailBackup& b = *Backup;
  cbxStatus->SetItemIndex(b.WinStatusPrompt);
  reWait->SetValue(b.WinWaitDelay);
  paStat->SetVisible(SecondsPanelVisible(b.WinStatusPrompt));
  cbStatusOnTop->SetChecked(b.WinStatusOnTop);
  FLoading = loading;
}

// Counterpart of ShowTask: carries the controls over into Backup and its task in memory. It writes
// no file and does not set Changed, so callers decide what happens next.
void TMainForm::ReadControls() {
  TMailBackup& b = *Backup;
  TOptionControls c = ReadOptionControls();
  StoreControls(c, b.Task);
  b.Task.Compress = !cbNoComp->Checked();
  // Item 1 gives LogFile 2 and LogFileIndex 1. With nothing selected the index is -1, which gives
  // 0 for both, and ShowTask shows a 0 as the first item again.
  b.Task.LogFile = rgLog->ItemIndex() + 1;
  b.LogFileIndex = rgLog->ItemIndex() < 0 ? 0 : rgLog->ItemIndex();
  b.BackupCalendar = cbCalendar->Checked();
  // Without the status page there is nothing to read, and Backup keeps the status values it has.
  if (!tsStatus->IsBuilt()) return;
  const int status = cbxStatus->ItemIndex();
  // An index outside the enum's range, such as -1 for no selection, must not be cast; it becomes
  // spDelay.
  b.WinStatusPrompt = status >= spWait && status <= spSilent ? static_cast<TStatusPrompt>(status) : spDelay;
  b.WinWaitDelay = static_cast<int>(reWait->Value());
  b.WinStatusOnTop = cbStatusOnTop->Checked();
}

// True means that the caller may go on, also when nothing has changed or no task has a name yet.
// False comes only from a failed write; the callers then keep the window open or stay with the old
// profile.
bool TMainForm::StoreChangedTask() {
  ReadControls();
  if (!Backup->Changed || Backup->BuTaskName.empty()) return true;
  return Backup->WriteTask(Backup->BuTaskName, false);
}

// Backup holds the lists as comma separated text and stays the source; the list boxes are only a
// view and are filled anew after each edit.
void TMainForm::FillExclusionLists() {
  if (!tsSelections->IsBuilt()) return;
  TStringList files, types;
  SplitToLines(Backup->ExcludedFiles, files);
  SplitToLines(Backup->ExcludedTypes, types);
  lbExcludedFiles->Items.Assign(files);
  lbExcludedTypes->Items.Assign(types);
}

// SetProfile comes before LoadTask, which takes no argument and relies on the profile already
// chosen. The controls are overwritten and Changed is cleared, so unsaved changes of the old task
// have to be stored before this call.
void TMainForm::ChangeProfile(const std::wstring& Profile) {
  TMailBackup& b = *Backup;
  b.SetProfile(Profile);
  leMailDir->SetText(b.ProfileList.GetPathName(Profile));
  leProfile->SetText(b.ProfileList.GetProfileName(Profile));
  b.LoadTask();
  ShowTask();
}

// ---- form ----

HRESULT TMainForm::ConnectScheduler() {
  // The connection is tried once. A failure is kept too, so later calls return the same status
  // without trying again.
  if (!FSchedulerAsked) {
    FSchedulerAsked = true;
    TaskSchedStatus = ConnectTaskScheduler(TaskScheduler);
  }
  return TaskSchedStatus;
}

// Returns null when the scheduler cannot be reached. The dialog is made on first use and then
// reused; the form owns it, so callers must not delete the pointer.
TTaskScheduleDialog* TMainForm::TaskDialog() {
  ConnectScheduler();
  if (FAILED(TaskSchedStatus) || !TaskScheduler) return nullptr;
  if (!FTaskScheduleDialog) {
    FTaskScheduleDialog = MakeForm<TTaskScheduleDialog>();
    FTaskScheduleDialog->ChooseDirectory = [](const std::wstring& Title, std::wstring& Folder,
                                              const std::wstring& Home) {
      // The dialog's callback has Folder before Home, while this function wants Home before
      // Folder; both are wide strings, so a mix-up would compile.
      return ::ChooseDirectory(Title, false, false, Home, Folder);
    };
    FTaskScheduleDialog->InitTaskScheduler(TaskScheduler.get());
  }
  return FTaskScheduleDialog.get();
}

// Each step needs the one before: preconditions, backup folder, profile, then the task. If a step
// fails or the user cancels, FShown stays false, and the posted close neither stores a task nor
// writes settings.
void TMainForm::FormShow(TObject*) {
  TMailBackup& b = *Backup;
  // Closing is posted: the form is not yet visible while it shows.
  auto CloseLater = [this] { PostMessageW(Handle(), WM_CLOSE, 0, 0); };
  SetChooseDirectoryIni(b.IniName, L"Directories");
  laProg->SetCaption(ProgramNameVersion(3) + L"\r\n" + UserNameText());
  if (!b.SettingsUnreadable.empty()) Ui.Error(b.SettingsUnreadable);
  if (!b.CheckPreconditions()) {
    CloseLater();
    return;
  }
  if (b.DestDir.empty()) {
    std::wstring folder;
    if (!Ui.SelectFolder(_(L"Select destination directory"), L"", folder)) {
      CloseLater();
      return;
    }
    // DestDir is the path as entered, which may hold a volume name or placeholders; RealDir is the
    // path derived from it. A folder picked in the dialog needs no conversion, so both start out
    // equal.
    b.DestDir = folder;
    b.RealDir = folder;
  }
  {
    // Keeps leBackupDirChange from deriving RealDir anew just because the stored folder is shown.
    const bool loading = std::exchange(FLoading, true);
    leBackupDir->SetText(b.DestDir);
    FLoading = loading;
  }
  // Asks when no profile is stored and also when the stored one is no longer in the list, for
  // example after it was deleted in Thunderbird.
  if (b.MailProfile.empty() || b.ProfileList.NotInList(b.MailProfile)) {
    std::wstring profile = b.MailProfile;
    if (!Ui.SelectProfile(b.ProfileList, profile)) {
      CloseLater();
      return;
    }
    b.MailProfile = profile;
  }
  FillExclusionLists();
  pcOptions->SetActivePageIndex(0);
  ChangeProfile(b.MailProfile);
  // Set only here, at the end: from now on closing the window stores the task and the settings.
  FShown = true;
}

// The tests run from left to right. During a run the window stays open and nothing is written;
// before FShown it closes at once; otherwise it closes only if the changed task could be stored.
void TMainForm::FormCloseQuery(TObject*, bool& CanClose) {
  // The run waits inside a handler of this window.
  CanClose = !Backup->Running() && (!FShown || StoreChangedTask());
}

// The controls are read again because the settings are written even when the task had no change to
// store.
void TMainForm::FormClose(TObject*, TCloseAction&) {
  if (!FShown) return;
  ReadControls();
  // A minimized window has no place worth keeping, so the former one stays in Backup.
  if (WindowState() == wsNormal) Backup->Place = MainFormPlace(*this);
  Backup->WriteSettings();
}

// The order matters: the dialog holds a plain pointer to the scheduler and goes first, and
// Ui.Mailer is cleared before the object it points to is freed.
void TMainForm::FormDestroy(TObject*) {
  FTaskScheduleDialog.reset();
  TaskScheduler.reset();
  Ui.Mailer = nullptr;
  mMailer.reset();
  Backup->ProfileList.Clear();
}

void TMainForm::FormKeyDown(TObject* Sender, WORD& Key, TShiftState) {
  if (Key == VK_F1) {
    FormHelp(Sender);
    Key = 0;
    return;
  }
  if (Key != VK_F11) return;
  // A zero key counts as handled. F11 is therefore used up even when the focused control has no
  // help text.
  Key = 0;
  const std::wstring text = FocusedHelpText(*this);
  if (!text.empty()) InfoDialog(text);
}

void TMainForm::FormHelp(TObject*) {
  ShowHelpTopic(L"qv-qvre.html", Ui);
}

void TMainForm::bbHelpClick(TObject* Sender) { FormHelp(Sender); }

void TMainForm::bbInfoClick(TObject*) {
  InfoDialogPos(GetTopLeftPosOffset(bbInfo, TPoint{30, 0}), ProgramInfoText(Backup->Paths.QvPath, ProgVersDate, 3));
}

void TMainForm::bbQuitClick(TObject*) { Close(); }

// ---- profile and folder ----

void TMainForm::bbProfileClick(TObject*) {
  TMailBackup& b = *Backup;
  // The profiles are searched anew on each click, so one added in Thunderbird since the start is
  // offered too.
  b.ProfFound = FindProfiles(b.Paths.Tb, b.ProfileList);
  if (!b.ProfFound) {
    Ui.Error(_(L"No Thunderbird profiles found!"));
    Close();
    return;
  }
  // The dialog works on a copy, so neither a cancel nor a failed write below touches the current
  // profile.
  std::wstring profile = b.MailProfile;
  if (!Ui.SelectProfile(b.ProfileList, profile)) return;
  // The current task's changes go first; a failed write keeps the profile.
  if (!StoreChangedTask()) return;
  ChangeProfile(profile);
}

void TMainForm::bbShowFilesClick(TObject*) {
  ShowFiles(leProfile->EditLabel()->Caption() + L": " + leProfile->Text(), Backup->MailDir);
}

void TMainForm::btDestClick(TObject*) {
  TMailBackup& b = *Backup;
  // A path with placeholders names no existing folder, so the dialog starts from the part in front
  // of them.
  std::wstring folder = PathBeforePlaceholders(b.RealDir);
  if (!Ui.SelectFolder(_(L"Select destination directory"), L"", folder)) return;
  b.RealDir = folder;
  b.DestDir = folder;
  leBackupDir->SetText(folder);
}

// Runs for each edit of the field, so DestDir and RealDir stay in step while the user types. Code
// that sets the text under FLoading has to take care of both itself.
void TMainForm::leBackupDirChange(TObject*) {
  if (FLoading) return;
  Backup->DestDir = leBackupDir->Text();
  Backup->RealDir = ExpandVolumePath(Backup->DestDir, true);
}

void TMainForm::btnVolumeClick(TObject*) {
  const std::wstring s = ConvertToVolumePath(leBackupDir->Text());
  // An empty result means there is no volume form of this path; the field and both folders then
  // stay as they are.
  if (s.empty()) return;
  leBackupDir->SetText(s);
  // DestDir keeps the volume name, so it does not depend on the drive letter; RealDir gets the
  // path expanded for use now.
  Backup->DestDir = s;
  Backup->RealDir = ExpandVolumePath(s, true);
}

void TMainForm::btnPlaceholderClick(TObject*) {
  const std::wstring choice = PickPlaceholder ? PickPlaceholder(GetBottomRightPos(btnPlaceholder)) : L"";
  std::wstring field = leBackupDir->Text();
  // The last argument tells whether the drive of the mail directory has a label. It asks about the
  // source, not the backup folder in the field, as the volume placeholder stands for the source's
  // volume.
  const TPlaceholderInsert r =
      InsertPlaceholder(field, choice, VolumeLabel && !VolumeLabel(leMailDir->Text()).empty());
  if (r.Refused) {
    Ui.Error(_(L"Placeholder for volume name is only available for source directories on same drive!"));
    return;
  }
  // Without a change, as after a cancelled choice, the text is not set again and the task is not
  // marked, but the focus still returns to the field.
  if (r.Changed) leBackupDir->SetText(field);
  leBackupDir->SetFocus();
  if (r.Changed) Backup->Changed = true;
}

// ---- encryption, synchronisation, mail ----

void TMainForm::gbEncryptClick(TObject*) {
  // ShowOptionControls sets check boxes, which can raise click events again; this test ends such a
  // nested call. The handlers for the fixed password, synchronisation and mail boxes work in the
  // same way.
  if (FLoading) return;
  TOptionControls c = ReadOptionControls();
  EncryptClicked(c, Backup->Changed);
  ShowOptionControls(c);
}

void TMainForm::cbFixPwdMouseDown(TObject*) { FPromptArmed = true; }

void TMainForm::cbFixPwdClick(TObject*) {
  if (FLoading) return;
  TOptionControls c = ReadOptionControls();
  // Task and Ui go along because this choice can involve a password prompt, unlike the plain
  // encryption switch above.
  FixPwdClicked(c, Backup->Task, Backup->Changed, Ui);
  ShowOptionControls(c);
}

// Works on the task alone and leaves the check boxes as they are, so no option state is read or
// shown again.
void TMainForm::btnCryptPasswordClick(TObject*) {
  PasswordButtonClicked(Backup->Task, Backup->Changed, Ui);
}

void TMainForm::cbSyncClick(TObject*) {
  if (FLoading) return;
  TOptionControls c = ReadOptionControls();
  SyncClicked(c, Backup->Task, Backup->Changed);
  ShowOptionControls(c);
}

// Shared by the controls whose value ReadControls simply collects later; only the fact of a change
// is noted here.
void TMainForm::SetChanged(TObject*) {
  if (!FLoading) Backup->Changed = true;
}

void TMainForm::cbMailClick(TObject*) {
  if (FLoading) return;
  TOptionControls c = ReadOptionControls();
  // The fourth argument tells the function whether the Options page is the one in view at the
  // moment of the click.
  MailClicked(c, Backup->Task, Backup->Changed, pcOptions->ActivePage() == tsOptions, Ui);
  ShowOptionControls(c);
}

void TMainForm::MailBtnClick(TObject*) {
  // No FLoading test is needed: filling the controls sets check boxes but does not press this
  // button.
  TOptionControls c = ReadOptionControls();
  MailButtonClicked(c, Backup->Task, Backup->Changed, pcOptions->ActivePage() == tsOptions, Ui);
  ShowOptionControls(c);
}

// ---- status window ----

void TMainForm::cbxStatusCloseUp(TObject*) {
  // Follows the item shown in the combo, not the value in Backup, which is updated only by the
  // next ReadControls.
  paStat->SetVisible(SecondsPanelVisible(cbxStatus->ItemIndex()));
}

void TMainForm::cbxStatusDrawItem(TObject*, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
  // The closed field is drawn through this handler too, with odComboBoxEdit set. It keeps the
  // window colours, so only rows of the open list are highlighted.
  const bool selected = State.Contains(odSelected) && !State.Contains(odComboBoxEdit);
  Canvas.BrushColor = selected ? StyledSystemColor(clHighlight) : StyledSystemColor(clWindow);
  Canvas.FillRect(Rect);
  // Disabled is tested first, so a disabled combo shows grey text even for a selected item.
  if (!cbxStatus->Enabled())
    Canvas.Font.Color = StyledSystemColor(clGrayText);
  else if (selected)
    Canvas.Font.Color = StyledSystemColor(clHighlightText);
  else
    Canvas.Font.Color = StyledSystemColor(clWindowText);
  // The index is -1 when the combo has no selection; then only the background is painted.
  if (Index >= 0 && Index < cbxStatus->Items.Count())
    Canvas.TextOut(Rect.Left + 1, Rect.Top + 1, L" " + cbxStatus->Items[Index]);
}

// ---- exclusion lists ----

bool TMainForm::EditFilterList(const std::wstring& Caption, std::wstring& List) {
  // The dialog edits a copy, so List keeps its old text on a cancel. After a confirmation it is
  // built again from the items as comma text, the form in which Backup holds it.
  TStringList items;
  items.SetCommaText(List);
  std::wstring text;
  auto dialog = MakeForm<TSelectFromListDialog>();
  if (!dialog->Select(GetTopRightPos(this), Caption, _(L"Filter expressions:"), L"", TSelectOptions{soEdit}, 1, tcNone,
                      L"", items, text, true, nullptr))
    return false;
  List = items.CommaText();
  return true;
}

void TMainForm::bbEditFilesClick(TObject*) {
  // The edit writes straight into the list held by Backup, so the list boxes can be refilled from
  // there. A cancel returns before the task is marked as changed.
  if (!EditFilterList(laExcludedFiles->Caption(), Backup->ExcludedFiles)) return;
  FillExclusionLists();
  Backup->Changed = true;
}

void TMainForm::bbEditTypesClick(TObject*) {
  if (!EditFilterList(laExcludedTypes->Caption(), Backup->ExcludedTypes)) return;
  FillExclusionLists();
  Backup->Changed = true;
}

// ---- backup, restore, move ----

void TMainForm::bbBackupClick(TObject*) {
  // Brings the settings visible in the window into Backup first, so that the run uses them even if
  // they were not stored yet.
  ReadControls();
  Backup->StartBackup(Backup->BuTaskName, false);
}

void TMainForm::bbRestoreClick(TObject*) {
  ReadControls();
  Backup->Restore();
  // The path is fetched again because the restore may have changed the profile's mail directory.
  leMailDir->SetText(Backup->ProfileList.GetPathName(Backup->MailProfile));
}

void TMainForm::bbMoveClick(TObject*) {
  Backup->OwnerWindow = Handle();
  Backup->Move();
  leMailDir->SetText(Backup->ProfileList.GetPathName(Backup->MailProfile));
}

// ---- scheduled task, shortcut, log ----

bool TMainForm::PrepareTaskRun() {
  ReadControls();
  return Backup->PrepareTaskRun();
}

void TMainForm::bbWinTaskClick(TObject*) {
  TMailBackup& b = *Backup;
  if (b.BuTaskName.empty()) return;
  if (b.RealDir.empty()) {
    Ui.Error(_(L"Destination") + L": " + _(L"No directory specified!"));
    return;
  }
  // The scheduler is tested before PrepareTaskRun, so nothing is prepared for a task that could
  // not be created anyway.
  TTaskScheduleDialog* wizard = TaskDialog();
  if (!wizard || !wizard->IsAvailable()) {
    Ui.Error(TaskSchedulerErrorText(TaskSchedStatus));
    return;
  }
  if (!PrepareTaskRun()) return;
  TTaskScheduleWizard& w = wizard->Wizard;
  // The functions below refer to the wizard by reference. This holds because the form owns the
  // dialog and ops is used only during this call.
  TScheduledTaskOps ops;
  ops.FindTask = [&w](const std::wstring& Profile) { return w.GetUserTask(paTellvane, Profile); };
  ops.Status = [&w](int Index) { return w.GetStatus(Index); };
  ops.Choose = [this](const std::wstring& Title, const std::wstring& Text) {
    return Ui.Choice(Title, Text, {_(L"Run"), _(L"Edit"), _(L"Remove")}, L"", -1);
  };
  ops.Run = [&w](int Index) { w.RunTask(Index); };
  ops.Remove = [&w](int Index) { w.DeleteTask(Index); };
  ops.Wizard = [wizard, this](int Index, const std::wstring& Task, const std::wstring& Options, bool Retry) {
    return wizard->Execute(Index, paTellvane, Backup->JobDir, Task, Options, Retry);
  };
  // Evaluated when asked for, so the command line reflects the profile and status options at that
  // moment.
  ops.Arguments = [this] { return BackupArguments(Backup->MailProfile, Backup->BuildStatusOptions(false)); };
  EditScheduledTask(b.MailProfile, ops);
}

void TMainForm::bbBackupShortcutClick(TObject*) {
  TMailBackup& b = *Backup;
  if (b.BuTaskName.empty()) return;
  if (b.RealDir.empty()) {
    Ui.Error(_(L"Destination") + L": " + _(L"No directory specified!"));
    return;
  }
  // Must come before BuildStatusOptions, which would otherwise not see status settings just
  // changed in the window.
  ReadControls();
  std::wstring description = _(L"Thunderbird mail backup") + L": " + b.ProfileList.GetProfileName(b.MailProfile);
  std::wstring name = ProposedShortcutName(b.BuTaskName);
  std::wstring options = b.BuildStatusOptions(false);
  // The profile is one task, its name quoted when it holds a blank.
  if (!EditSimpleDesktopIcon(_(L"Backup mail data"), ProfileArgument(leProfile->Text()), name, description, options))
    return;
  // Built after the dialog, as the user can edit the name there. The delimiter is added here too
  // because a replaced DesktopFolder may return a path without one.
  const std::wstring link = AddPathDelimiter(DesktopFolder()) + name + L".lnk";
  // The user is asked before PrepareTaskRun, so a refusal leaves everything as it was.
  if (FileExists(link) && !Ui.Confirm(SafeFormat(_(L"Replace existing desktop shortcut \"%s\"?"), {name}))) return;
  if (!PrepareTaskRun()) return;
  const HRESULT hr = CreateSimpleShellLink(link, ExePath, BackupArguments(b.MailProfile, options), b.JobDir,
                                           description, false);
  if (FAILED(hr)) {
    Ui.Error(_(L"Error creating desktop shortcut!") + L"\r\n" + SystemErrorText(static_cast<uint32_t>(hr)));
    return;
  }
  // Reached only after the link was created; the shell is told so that the new icon appears on the
  // desktop.
  NotifyShellChange();
}

void TMainForm::bbShowLogClick(TObject*) {
  // The log's name derives from the task name, so each task has its own log. Before the first run
  // there may be none, which is reported with the full name looked for.
  const std::wstring log = GetTaskLogName(Backup->BuTaskName);
  if (!FileExists(log)) {
    Ui.Error(_(L"Log file not found: ") + log);
    return;
  }
  TPrinterSettings printer;
  LoadPrinterSettings(MainIniFile, L"Printer", printer);
  // The two literal marks are the texts the viewer jumps to for sections and errors. They have to
  // match what is written to the log, so a change there must be repeated here.
  ShowTextFileEx(ProgramName + L" - " + _(L"Show log file"), log, _(L"Previous section"), _(L"Next section"),
                 L"Velmora -", _(L"Previous error"), _(L"Next error"), L"  *** ",
                 SafeFormat(_(L"Log files|*.%s|all|*.*"), {std::wstring(L"log")}), BelowTopPanel(), -1, stModal,
                 TShowDlgButtons{sbOpen, sbSection, sbError, sbPrint, sbSearch}, printer, 0);
}

}  // namespace tellvane
