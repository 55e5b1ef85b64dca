/*
 * Builds the main window of a folder monitor and connects it to FControl, which holds the
 * monitoring state, and to FControl.Core, which holds the settings and tasks. The constructor
 * creates the controls, FormCreate fills them from the settings, and StoreControls writes them
 * back before a start, a close or a session end. During monitoring tmBackup calls FControl.Tick,
 * and the display is then refreshed from FControl's fields. GoStandby decides whether FormClose
 * hides the window behind the tray icon or lets the program end. WndProc receives the tray clicks
 * and the messages of other processes.
 */
#include "watchdog/ui/MainForm.h"
#include "copyengine/FileUtils.h"
#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/WinShell.h"
#include "platform/rtl/CmdLine.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/ShowTextDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "foundation/StringUtils.h"
#include "foundation/ui/WinUtils.h"
#include "watchdog/ui/InfoDlg.h"
#include "watchdog/ui/ShowFilter.h"
#include "watchdog/ui/ShowHint.h"
#include "watchdog/InstanceLock.h"
#include "watchdog/WdFileUtils.h"
#include "watchdog/ui/WdStart.h"
#include <cmath>
#include <functional>
#include <algorithm>

namespace {

// The notification area's icon of a state, at the small icon size (the
// icon's own image of that size, not the large one shrunk); shared, so the
// system frees it.
HICON StateIcon(const wchar_t* Name) {
  const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  // Tries the state's own icon first, then the program's main icon; the stock Windows icon is the
  // last resort.
  for (const wchar_t* name : {Name, L"MAINICON"})
    if (HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON, cx, cy, LR_SHARED)) return static_cast<HICON>(icon);
  return LoadIconW(nullptr, IDI_APPLICATION);
}

// Adds Count images of 16 x 16 to List, each pixel Pixel(image, x, y);
// magenta is transparent.
constexpr uint32_t Clear = 0xFF00FF;
void AddDrawnImages(TImageList& List, int Count, const std::function<uint32_t(int, int, int)>& Pixel) {
  List.SetSize(16, 16);
  for (int image = 0; image < Count; ++image) {
    TBitmap b(16, 16);
    // One element per pixel, row by row: x 3, y 2 is element 2 * 16 + 3 = 35.
    uint32_t* px = b.Pixels();
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) px[y * 16 + x] = Pixel(image, x, y);
    List.Add(b, TColor(Clear));
  }
}

// The images of ilTasks: 0 a backup running (a green arrow), 1 watching (an
// eye), 2 an invalid folder (a white cross on a red disc), 3 an empty mark,
// 4 a checked mark.
void MakeTaskImages(TImageList& List) {
  // Runs once per pixel. Later tests paint over earlier ones, so their order is the drawing order.
  AddDrawnImages(List, 5, [](int Image, int x, int y) {
    constexpr uint32_t dark = 0x303030, green = 0x20A040, blue = 0x2878C8, white = 0xF8F8F8, red = 0xD02020;
    uint32_t c = Clear;
    // The middle of 16 pixels lies between 7 and 8, hence 7.5, which keeps the shapes symmetric.
    const double dx = x - 7.5, dy = y - 7.5;
    switch (Image) {
      case 0:  // arrow pointing right
        // The shaft covers x 2 to 8. The head is ten pixels high at x 9 (abs(dy) up to 5, rows 3
        // to 12) and narrows to rows 7 and 8 at x 13; at x 14 no pixel matches, since abs(dy) is
        // at least 0.5.
        if ((y >= 6 && y <= 9 && x >= 2 && x <= 8) || (x >= 9 && x <= 14 && std::abs(dy) <= 14 - x)) c = green;
        break;
      case 1:  // eye
        // An ellipse with half axes of about 7.5 and 4, the roots of 56 and 16. The band from 0.7
        // to 1 becomes its outline, and the two circles after it the iris and the pupil.
        if (dx * dx / 56.0 + dy * dy / 16.0 <= 1) c = white;
        if (dx * dx / 56.0 + dy * dy / 16.0 <= 1 && dx * dx / 56.0 + dy * dy / 16.0 >= 0.7) c = dark;
        if (dx * dx + dy * dy <= 7) c = blue;
        if (dx * dx + dy * dy <= 2) c = dark;
        break;
      case 2:  // cross on a disc
        if (dx * dx + dy * dy <= 42) c = red;
        // Two diagonal bands, cut to a square around the centre; the test for red keeps the cross
        // on the disc.
        if (c == red && std::abs(dx) <= 3.6 && std::abs(dy) <= 3.6 &&
            (std::abs(dx - dy) <= 1.0 || std::abs(dx + dy) <= 1.0))
          c = white;
        break;
      case 3:
      case 4:  // a box, with a red check in image 4
        if (x >= 2 && x <= 13 && y >= 2 && y <= 13) c = (x == 2 || x == 13 || y == 2 || y == 13) ? dark : white;
        if (Image == 4 && x >= 4 && x <= 11) {
          // The upper row of a stroke two pixels thick: it goes from row 7 at x 4 to row 9 at x 6,
          // then back up to row 4 at x 11.
          const int cy = x <= 6 ? 7 + (x - 4) : 9 - (x - 6);
          if (y >= cy && y <= cy + 1) c = red;
        }
        break;
      default:
        break;
    }
    return c;
  });
}

// The images of ilExitButton: 0 quit (a red ring broken at the top by a
// bar), 1 move to background (a blue arrow down onto a grey bar).
void MakeExitImages(TImageList& List) {
  AddDrawnImages(List, 2, [](int Image, int x, int y) {
    constexpr uint32_t red = 0xC82828, blue = 0x2878C8, grey = 0x707070;
    uint32_t c = Clear;
    const double dx = x - 7.5, dy = y - 8.0, r2 = dx * dx + dy * dy;
    if (Image == 0) {
      // A ring with radii of about 4.5 and 6.5, the roots of 20 and 42. The pixels above the
      // centre and within 3 columns of the middle stay clear, which leaves room for the bar.
      if (r2 >= 20 && r2 <= 42 && !(dy < 0 && std::abs(dx) < 3)) c = red;
      if (x >= 7 && x <= 8 && y >= 1 && y <= 8) c = red;
    } else {
      if (x >= 6 && x <= 9 && y >= 1 && y <= 7) c = blue;
      // The arrow's head: eight pixels wide at y 7, where abs(dx) may reach 4, and two wide at y
      // 10.
      if (y >= 7 && y <= 11 && std::abs(dx) <= 11 - y) c = blue;
      if (y >= 13 && y <= 14 && x >= 2 && x <= 13) c = grey;
    }
    return c;
  });
}

// The height of a row of the folder list at 96 dpi: its state image and text.
constexpr int FolderRow96 = 17;

// The details' lines of a task's method (DestMode) and compression.
std::wstring MethodText(int DestMode) {
  // Each value other than 0 and 1 counts as invalid. N_ marks the text for translation and _ looks
  // it up below. FitToTexts measures kinds 0 to 2, so a further method text needs that loop
  // extended.
  const wchar_t* method = DestMode == 0   ? N_(L"Separate directories for drives")
                          : DestMode == 1 ? N_(L"Full original directory structure")
                                          : N_(L"Invalid task configuration");
  return _(L"Method: ") + L" " + _(method);
}
std::wstring CompressText(int Compress) {
  if (Compress == 0) return _(L"No compression");
  return _(L"Compress files") + L" " + (Compress == 1 ? _(L"as gz") : _(L"as zip"));
}

// The hourglass while it lives (a wait for copies to end).
struct TWaitCursor {
  TWaitCursor() { Screen->SetCursor(crHourGlass); }
  // Runs on an exception as well, so a failed wait does not leave the hourglass behind.
  ~TWaitCursor() { Screen->SetCursor(crDefault); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

// Creates the controls with their initial values; the settings follow in FormCreate. Windows gives
// each process that registers the same message string the same number, which lets other programs
// reach WndProc. The callback given to FScreen uses meLog, so no line may be reported before the
// memo is created further down.
TfrmSentrel::TfrmSentrel(std::vector<std::wstring> Args, std::wstring IniName, std::wstring StartupFolder)
    : msgId(RegisterWindowMessageW(L"SentrelForce")),
      msgTaskbarCreated(RegisterWindowMessageW(L"TaskbarCreated")),
      FScreen(*this, [this](const std::wstring& Line) { meLog->AddLine(Line); }),
      FArgs(std::move(Args)),
      FStartupFolder(std::move(StartupFolder)) {
  SetCaption(N_(L"Direct backup with online monitoring"));
  SetClientSize(600, 470);
  // May be empty; FormCreate then chooses the default settings file.
  FControl.Core.IniName = std::move(IniName);

  laMonDirs = Make<TLabel>(this, {.Caption = N_(L"Directories to be monitored"), .Bounds = Bounds(8, 8, 330, 15)});
  lbDirs = Make<TCheckListBox>(this, {.Bounds = Bounds(8, 26, 330, 120), .OnClick = Bind(this, &TfrmSentrel::lbDirsClick)},
                               true);
  ilTasks = std::make_unique<TImageList>(16, 16);
  MakeTaskImages(*ilTasks);
  // At 144 dpi a row is 17 * 144 / 96 = 25.5, which MulDiv rounds to 26 pixels.
  lbDirs->OnMeasureItem = [this](TObject*, int, int& Height) { Height = MulDiv(FolderRow96, PixelsPerInch(), 96); };
  lbDirs->OnDrawItem = Bind(this, &TfrmSentrel::lbDirsDrawItem);
  lbDirs->OnDblClick = Bind(this, &TfrmSentrel::lbDirsDblClick);
  lbDirs->OnClickCheck = Bind(this, &TfrmSentrel::lbDirsClickCheck);
  laTask = Make<TLabel>(this, {.Caption = N_(L"Associated backup task"), .Bounds = Bounds(346, 8, 246, 15)});
  edTask = Make<TEdit>(this, {.Bounds = Bounds(346, 26, 246, 21)});
  edTask->SetReadOnly(true);
  laBuDest = Make<TLabel>(this, {.Caption = N_(L"Destination:"), .Bounds = Bounds(346, 52, 246, 15)});
  edBuDest = Make<TEdit>(this, {.Bounds = Bounds(346, 68, 246, 21)});
  edBuDest->SetReadOnly(true);
  laBuMethod = Make<TLabel>(this, {.Bounds = Bounds(346, 94, 246, 15)});
  laCompress = Make<TLabel>(this, {.Bounds = Bounds(346, 110, 246, 15)});
  // Sized to the text.
  laRetainBak = Make<TLabel>(this, {.Caption = N_(L"Retain previous file versions:"), .Bounds = Bounds(346, 129, 0, 0)});
  edBakCount = Make<TRangeEdit>(this, {.Bounds = Bounds(530, 126, 40, 21), .Hint = N_(L"Number of legacy copies to be kept")});
  edBakCount->SetMinValue(0);
  edBakCount->SetMaxValue(9);
  edBakCount->SetValue(0);
  udBakCount = new TNumUpDown(this);
  udBakCount->SetAssociate(edBakCount);
  btnAdd = Make<TButton>(this, {.Caption = N_(L"Add directory"), .Bounds = Bounds(8, 152, 120, 25),
                                .OnClick = Bind(this, &TfrmSentrel::btnAddClick)});
  btnRemove = Make<TButton>(this, {.Caption = N_(L"Remove directory"), .Bounds = Bounds(134, 152, 130, 25),
                                   .OnClick = Bind(this, &TfrmSentrel::btnRemoveClick)});
  bbEdit = Make<TButton>(this, {.Caption = N_(L"Edit backup task"), .Bounds = Bounds(346, 152, 120, 25),
                                .OnClick = Bind(this, &TfrmSentrel::bbEditClick)});
  FScreen.FolderAnchor = btnAdd;
  bbFilter = Make<TButton>(this, {.Caption = N_(L"Show filter settings"), .Bounds = Bounds(472, 152, 120, 25),
                                  .OnClick = Bind(this, &TfrmSentrel::bbFilterClick)});

  gbSettings = Make<TGroupBox>(this, {.Caption = N_(L"Backup settings"), .Bounds = Bounds(8, 184, 330, 74)});
  cbPeriodic = Make<TCheckBox>(gbSettings, {.Caption = N_(L"Automatic backup every"), .Bounds = Bounds(10, 21, 160, 19)});
  cbPeriodic->SetChecked(true);
  reInterval = Make<TRangeEdit>(gbSettings, {.Bounds = Bounds(172, 19, 48, 21)});
  reInterval->SetMinValue(5);
  reInterval->SetMaxValue(60000);
  reInterval->SetGroupDigits(3);
  reInterval->SetValue(30);
  // Adds ES_RIGHT to the bits already set, so the other styles of the edit window stay.
  SetWindowLongPtrW(reInterval->Handle(), GWL_STYLE, GetWindowLongPtrW(reInterval->Handle(), GWL_STYLE) | ES_RIGHT);
  udInterval = new TNumUpDown(gbSettings);
  udInterval->SetAssociate(reInterval);
  cbIntUnit = Make<TComboBox>(gbSettings, {.Bounds = Bounds(240, 19, 84, 21)}, csOwnerDrawFixed);
  cbIntUnit->SetItemHeight(15);
  cbIntUnit->OnDrawItem = Bind(this, &TfrmSentrel::cbIntUnitDrawItem);
  // The order must match TIntervalUnit: cbIntUnitChange and IntervalFromControls cast the item
  // index to it.
  for (const wchar_t* unit : {N_(L"seconds"), N_(L"minute(s)"), N_(L"hour(s)")}) cbIntUnit->Items.Add(_(unit));
  cbSysTray = Make<TCheckBox>(gbSettings, {.Caption = N_(L"Keep running in background"), .Bounds = Bounds(10, 46, 250, 19),
                                           .OnClick = Bind(this, &TfrmSentrel::cbSysTrayClick)});

  gbNext = Make<TGroupBox>(this, {.Caption = N_(L"Next backup"), .Bounds = Bounds(346, 184, 246, 74)});
  cpWait = Make<TClkProgress>(gbNext, {.Bounds = Bounds(10, 24, 0, 0), .Visible = false});
  cpWait->SetForeColor(ClockIdleColor);
  laCount = Make<TLabel>(gbNext, {.Bounds = Bounds(44, 22, 196, 15)});
  laNoSched = Make<TLabel>(gbNext, {.Caption = N_(L"Not scheduled"), .Bounds = Bounds(44, 22, 196, 15)});
  laFiles = Make<TLabel>(gbNext, {.Bounds = Bounds(44, 46, 110, 15)});
  sbViewFiles = Make<TButton>(gbNext, {.Caption = N_(L"Show files"), .Bounds = Bounds(156, 42, 84, 23),
                                       .OnClick = Bind(this, &TfrmSentrel::sbViewFilesClick)});

  laLog = Make<TLabel>(this, {.Caption = N_(L"Backup log:"), .Bounds = Bounds(8, 264, 200, 15)});
  meLog = Make<TMemo>(this, {.Bounds = Bounds(8, 280, 584, 128), .Anchors = akLeft | akTop | akRight | akBottom});
  meLog->SetReadOnly(true);
  meLog->SetWordWrap(false);
  meLog->SetScrollBars(ssBoth);
  {
    TFont courier = meLog->Font();
    courier.Name = L"Courier New";
    meLog->SetFont(courier);
  }
  // Above the log at its right edge (PlaceWriteLog).
  // Taken at once: the next run writes its log file or not.
  cbWriteLog = Make<TCheckBox>(this, {.Caption = N_(L"Write log to file"), .Bounds = Bounds(442, 261, 150, 19),
                                      .Anchors = akTop | akRight,
                                      .OnClick = [this](TObject*) { FControl.Core.WriteLog = cbWriteLog->Checked(); }});
  bbCopy = Make<TButton>(this, {.Caption = N_(L"Copy log to clipboard"), .Bounds = Bounds(166, 412, 140, 23),
                                .Anchors = akLeft | akBottom, .OnClick = Bind(this, &TfrmSentrel::bbCopyClick)});
  bbClear = Make<TButton>(this, {.Caption = N_(L"Clear log"), .Bounds = Bounds(312, 412, 100, 23),
                                 .Anchors = akLeft | akBottom, .OnClick = [this](TObject*) { meLog->Clear(); }});
  bbShowLog = Make<TButton>(this, {.Caption = N_(L"Show log file"), .Bounds = Bounds(452, 412, 140, 23),
                                   .Anchors = akRight | akBottom, .OnClick = Bind(this, &TfrmSentrel::bbShowLogClick)});

  bbStart = Make<TButton>(this, {.Caption = N_(L"Start"), .Bounds = Bounds(300, 440, 90, 25),
                                 .Hint = N_(L"Start monitoring the selected directories"),
                                 .Anchors = akRight | akBottom, .OnClick = Bind(this, &TfrmSentrel::bbStartClick)});
  bbStop = Make<TButton>(this, {.Caption = N_(L"Stop"), .Bounds = Bounds(396, 440, 90, 25), .Hint = N_(L"Stop monitoring"),
                                .Anchors = akRight | akBottom, .OnClick = Bind(this, &TfrmSentrel::bbStopClick),
                                .Enabled = false});
  ilExitButton = std::make_unique<TImageList>(16, 16);
  MakeExitImages(*ilExitButton);
  bbQuit = Make<TBitBtn>(this, {.Caption = N_(L"Quit"), .Bounds = Bounds(492, 440, 100, 25),
                                .Hint = N_(L"Quit program and save settings"), .Anchors = akRight | akBottom,
                                .OnClick = Bind(this, &TfrmSentrel::bbQuitClick)});
  bbQuit->CausesValidation = false;
  bbQuit->Images = ilExitButton.get();
  bbQuit->ImageIndex = 0;

  bbMenu = Make<TButton>(this, {.Caption = N_(L"Open menu"), .Bounds = Bounds(8, 440, 100, 25), .Anchors = akLeft | akBottom,
                                .OnClick = [this](TObject*) {
                                  POINT p{};
                                  GetCursorPos(&p);
                                  pmSettings->Popup(p.x, p.y);
                                }});
  pmSettings = new TPopupMenu(this);
  pmiStartup = new TMenuItem(pmSettings);
  pmiStartup->SetCaption(N_(L"Start on logon"));
  pmiStartup->AutoCheck = true;
  pmiStartup->OnClick = Bind(this, &TfrmSentrel::pmiStartupClick);
  pmSettings->Items()->Add(pmiStartup);
  // Items appear in the order of these calls. A null Handler gives an entry that does nothing but
  // close the menu.
  const auto settingsItem = [this](const wchar_t* Caption, std::function<void(TObject*)> Handler) {
    auto* mi = new TMenuItem(pmSettings);
    mi->SetCaption(Caption);
    mi->OnClick = std::move(Handler);
    pmSettings->Items()->Add(mi);
    return mi;
  };
  // Goes back to the client size that FormCreate recorded before it applied a saved placement.
  pmiDefaultSize = settingsItem(N_(L"Reset window to default size"), [this](TObject*) {
    SetClientSize(FControl.Core.DWidth, FControl.Core.DHeight);
  });
  pmiHelp = settingsItem(N_(L"Help"), [](TObject*) { ShowHelpTopic(L"qv-watchdog.html"); });
  pmiInfo = settingsItem(N_(L"Version info"), [this](TObject*) {
    InfoDialogPos(GetTopLeftPosOffset(bbMenu, TPoint(ScaleToFormDpi(30, this), 0)),
                  ProgramInfoText(QvPath, FProgVersDate, 3));
  });
  settingsItem(L"-", nullptr);
  pmiCancel = settingsItem(N_(L"Cancel"), nullptr);
  tmBackup = new TTimer(this);
  // Stays off until ShowState finds monitoring on; from then on it ticks once a second.
  tmBackup->SetEnabled(false);
  tmBackup->SetInterval(1000);
  tmStart = new TTimer(this);
  tmStart->SetEnabled(false);
  // How long the start screen of a forced start stays: three seconds, in milliseconds.
  tmStart->SetInterval(3000);
  tmStart->OnTimer = Bind(this, &TfrmSentrel::tmStartTimer);

  pmTaskbar = new TPopupMenu(this);
  // The counterpart of settingsItem for the tray menu. It takes a member function, and null for
  // separators and entries without an action.
  auto item = [this](const wchar_t* Caption, void (TfrmSentrel::*Handler)(TObject*)) {
    auto* mi = new TMenuItem(pmTaskbar);
    mi->SetCaption(Caption);
    if (Handler) mi->OnClick = Bind(this, Handler);
    pmTaskbar->Items()->Add(mi);
    return mi;
  };
  pmiVelmora = item(N_(L"Velmora"), nullptr);
  QvLogo = std::make_unique<TBitmap>();
  LoadBitmapResource(*QvLogo, L"QVLOGO");
  // The logo at the window's resolution, as the menu's text grows with it.
  const auto logoSize = [this] {
    // Computed at each call, so measuring and drawing both follow the form's current resolution.
    return TSize{PictureSize(QvLogo->Width(), QvLogo->PixelsPerInch, PixelsPerInch()),
                 PictureSize(QvLogo->Height(), QvLogo->PixelsPerInch, PixelsPerInch())};
  };
  pmiVelmora->OnMeasureItem = [this, logoSize](TObject*, TCanvas& Canvas, int& Width, int& Height) {
    TFont bold = Canvas.Font;
    bold.Style = fsBold;
    Canvas.Font = bold;
    const TSize logo = logoSize();
    // The 12 pixels are the 8 between the logo's width and the text's start in OnDrawItem, plus 4
    // after the text. Change both handlers together, and keep the bold font in both, or the text
    // may not fit.
    Width = Canvas.TextWidth(L"Velmora") + logo.cx + 12;
    Height = std::max(Height, logo.cy + 4);
  };
  pmiVelmora->OnDrawItem = [this, logoSize](TObject*, TCanvas& Canvas, const TRect& Rect, bool) {
    Canvas.FillRect(Rect);
    TFont bold = Canvas.Font;
    bold.Style = fsBold;
    Canvas.Font = bold;
    const TSize logo = logoSize();
    Canvas.TextOut(Rect.Left + logo.cx + 8, Rect.Top + (Rect.Height() - Canvas.TextHeight(L"Xy")) / 2, L"Velmora");
    // Transparent: the logo's bottom-left colour lets the menu show through.
    DrawTransparent(Canvas, Rect.Left + 1, Rect.Top + 1, logo.cx, logo.cy, *QvLogo);
  };
  item(L"-", nullptr);
  pmiStartImm = item(N_(L"Start immediate backup"), &TfrmSentrel::pmiStartImmClick);
  pmiStartStop = item(N_(L"Start monitoring"), &TfrmSentrel::pmiStartStopClick);
  item(L"-", nullptr);
  pmiProg = item(N_(L"Edit monitoring"), &TfrmSentrel::pmiProgClick);
  pmiQuit = item(N_(L"Quit monitoring"), &TfrmSentrel::pmiQuitClick);
  item(L"-", nullptr);
  item(N_(L"Cancel"), nullptr);

  // These handlers are attached after the initial values were set above. The constructor therefore
  // cannot run cbPeriodicClick or edBakCountChange, which write into FControl.Core.
  tmBackup->OnTimer = Bind(this, &TfrmSentrel::tmBackupTimer);
  cbIntUnit->OnChange = Bind(this, &TfrmSentrel::cbIntUnitChange);
  cbPeriodic->OnClick = Bind(this, &TfrmSentrel::cbPeriodicClick);
  edBakCount->OnChange = Bind(this, &TfrmSentrel::edBakCountChange);
  OnClose = Bind(this, &TfrmSentrel::FormClose);
  OnCreate = Bind(this, &TfrmSentrel::FormCreate);
  OnShow = Bind(this, &TfrmSentrel::FormShow);
  OnResize = [this](TObject*) { PlaceWriteLog(); };
  OnAfterMonitorDpiChanged = [this](TObject*, int OldDpi, int NewDpi) { FormAfterMonitorDpiChanged(OldDpi, NewDpi); };
  OnDestroy = [this](TObject*) {
    ChangedFiles.reset();
    FreeSharedHintWindow();
  };
}

// The order counts: the form's own size and position go into core first, then the settings are
// read, and the controls are filled from core after that. ShowFolders and ShowState come near the
// end because they need the tasks and the tray icon's data in place.
void TfrmSentrel::FormCreate(TObject*) {
  // Before the default size is taken: the texts are translated by now.
  FitToTexts();
  TMonitorCore& core = FControl.Core;
  std::wstring appPath, userPath, fileDate, progVersName;
  GetDataPaths(appPath, userPath);
  InitProgramInfo(L"Sentrel", L" - Vers. 1.0", L"", fileDate, progVersName, 3);
  FControl.ProgVersName = progVersName;
  FProgVersDate = fileDate;
  SetCaption(_(L"File change monitoring with direct backup") + L" (" + ProgramName + BitnessText() + L" " +
             GetProgramVersion(3, L"0.0.0.0") + L")");
  core.JobDir = AddPathDelimiter(userPath) + L"Velmora\\";
  // A settings file named by the caller is used as it is; the copy of previous settings is made
  // for the default file alone.
  if (core.IniName.empty()) {
    core.IniName = SentrelSettingsFile();
    CopyPreviousSettingsFile(core.IniName);
  }
  core.DHeight = ClientHeight();
  core.DWidth = ClientWidth();
  core.Place.Top = Top();
  core.Place.Left = Left();
  core.Dpi = PixelsPerInch();
  // A plain pointer to a member of this form. It is set before the reads below, so that they can
  // already report.
  core.Reports = &FScreen;
  core.ReadMainProgramFiles();
  core.FileCount = 0;
  core.ReadMonitorSettings();
  FOptions = ReadSentrelOptions(FArgs);
  PlaceMainForm(*Screen, this, core.Place, true);
  // The hide option ticks the box as well, so the next StoreControls writes it into core.SysTray.
  cbSysTray->SetChecked(core.SysTray || FOptions.Hide);
  cbWriteLog->SetChecked(core.WriteLog);
  cbPeriodic->SetChecked(core.BuInterval > 0);
  SetIntervalControls(core.BuInterval);
  ApplyStartStyle(FOptions.Dark);
  // A startup link that exists is written again for this executable.
  if (FStartupFolder.empty()) FStartupFolder = GetUserStartupFolder();
  // Stays empty when no startup folder is found; pmiStartupClick then returns without doing
  // anything.
  FStartupLink = FStartupFolder.empty() ? L"" : StartupLinkName(FStartupFolder);
  pmiStartup->SetChecked(!FStartupLink.empty() && FileExists(FStartupLink));
  if (pmiStartup->Checked()) WriteStartupLink(FStartupLink, ParamStr(0), progVersName);
  FTrayIcon.Icons[tbsOff] = StateIcon(L"MICOFF");
  FTrayIcon.Icons[tbsWait] = StateIcon(L"MICWAIT");
  FTrayIcon.Icons[tbsRun] = StateIcon(L"MICRUN");
  // The window whose WndProc handles WM_TRAYICON. Icons and window are filled in before FControl
  // gets the pointer to FTrayIcon.
  FTrayIcon.Wnd = Handle();
  FControl.Icon = &FTrayIcon;
  pmiStartImm->SetEnabled(false);
  QvPath = FindMainProgram();
  ShowFolders();
  if (core.Tasks.empty()) ClearFolderDetails();
  else ShowFolderDetails(0);
  ShowState();
  // Brings images and row heights from their 96 dpi design to the monitor on which PlaceMainForm
  // has put the window.
  FormAfterMonitorDpiChanged(96, Monitor().PixelsPerInch);
}

void TfrmSentrel::FormAfterMonitorDpiChanged(int OldDpi, int NewDpi) {
  // Tag switches off the scaling of the images alone; the item heights and the layout below are
  // adapted in either case.
  if (Application->Tag == 0) {
    ScaleGlyphs(this, OldDpi, NewDpi);
    ScaleImageList(*ilExitButton, OldDpi, NewDpi);
    ScaleImageList(*ilTasks, OldDpi, NewDpi);
  }
  ScaleComboItemHeights(this, OldDpi, NewDpi);
  // The folders' rows were measured when they were added.
  for (int i = 0; i < lbDirs->Items.Count(); ++i)
    lbDirs->Perform(LB_SETITEMHEIGHT, static_cast<WPARAM>(i), MulDiv(FolderRow96, NewDpi, 96));
  lbDirs->Invalidate();
  FitToTexts();
  // Comes after FitToTexts, which may widen the window and with it the log whose right edge counts
  // here.
  PlaceWriteLog();
}

// ---- controls ----

void TfrmSentrel::SetIntervalRange(const TIntervalSetting& Setting) {
  cbIntUnit->SetItemIndex(Setting.Unit);
  // The limits go in before the value; a value set first would stand against the limits of the
  // former unit.
  reInterval->SetMinValue(Setting.Min);
  reInterval->SetMaxValue(Setting.Max);
  reInterval->SetValue(Setting.Value);
  udInterval->SetIncrement(Setting.Step);
  reInterval->SetHint(_(L"Number of ") + cbIntUnit->Items[Setting.Unit]);
}

void TfrmSentrel::SetIntervalControls(int BuInterval) { SetIntervalRange(IntervalSetting(BuInterval)); }

// A change of unit loads that unit's defaults; the number shown before is not converted.
// FControl.Core.BuInterval is not touched here and gets the new interval at the next
// StoreControls.
void TfrmSentrel::cbIntUnitChange(TObject*) {
  const int unit = cbIntUnit->ItemIndex();
  if (unit < 0) return;
  SetIntervalRange(UnitDefaults(static_cast<TIntervalUnit>(unit)));
}

void TfrmSentrel::cbIntUnitDrawItem(TObject*, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
  // An index outside the items, such as -1 with nothing selected, draws an empty row instead of
  // reading past the list.
  const bool valid = Index >= 0 && Index < cbIntUnit->Items.Count();
  DrawStyledListItem(Canvas, Rect, State.Contains(odSelected), valid ? cbIntUnit->Items[Index] : L"");
}

void TfrmSentrel::cbPeriodicClick(TObject*) {
  // Taken into core at once, since ShowState passes core.BuInterval on to the clock.
  FControl.Core.BuInterval = IntervalFromControls();
  reInterval->SetEnabled(cbPeriodic->Checked());
  udInterval->SetEnabled(cbPeriodic->Checked());
  cbIntUnit->SetEnabled(cbPeriodic->Checked());
}

// Changes how the quit button looks; what it does is decided in bbQuitClick, which reads the check
// box again.
void TfrmSentrel::cbSysTrayClick(TObject*) {
  const bool background = cbSysTray->Checked();
  bbQuit->ImageIndex = background ? 1 : 0;
  bbQuit->SetHint(background ? _(L"Move program to background") : _(L"Quit program and save settings"));
  bbQuit->Invalidate();
}

void TfrmSentrel::bbCopyClick(TObject*) {
  // WM_COPY copies the selection. Without one the whole log is selected for the copy and released
  // afterwards, while a selection made by the user is left as it was.
  const bool all = meLog->SelLength() == 0;
  if (all) meLog->SelectAll();
  SendMessageW(meLog->Handle(), WM_COPY, 0, 0);
  if (all) meLog->SetSelLength(0);
}

// Gives the interval in seconds, as core.BuInterval holds it. A unit list without a selection
// counts as minutes.
int TfrmSentrel::IntervalFromControls() const {
  const int unit = cbIntUnit->ItemIndex();
  return GetIntervalSeconds(cbPeriodic->Checked(), static_cast<int>(reInterval->Value()),
                            static_cast<TIntervalUnit>(unit < 0 ? iuMinutes : unit));
}

void TfrmSentrel::StoreControls() {
  TMonitorCore& core = FControl.Core;
  core.BuInterval = IntervalFromControls();
  // A minimized or maximized window has no useful bounds to restore, so core keeps the last
  // placement of the normal state, together with the resolution it was measured at.
  if (WindowState() == wsNormal) {
    core.Place = MainFormPlace(*this);
    core.Dpi = PixelsPerInch();
  }
  core.SysTray = cbSysTray->Checked();
  core.WriteLog = cbWriteLog->Checked();
  // Row i belongs to task i. Invalid folders are left out: ShowFolders ticks a box for mtEnabled
  // alone, so their empty box is not a choice of the user and must not be stored as one.
  for (int i = 0; i < lbDirs->Items.Count() && i < static_cast<int>(core.Tasks.size()); ++i)
    if (core.Tasks[i]->MonStatus != mtInvalid) core.Tasks[i]->Choose(lbDirs->Checked(i));
}

// Keeps row i in step with task i, on which the handlers rely when they use the selected row as a
// task index. Call it after each change to Tasks. An equal count takes the in-place path, which
// also corrects labels that differ.
void TfrmSentrel::ShowFolders() {
  const auto& tasks = FControl.Core.Tasks;
  const int count = static_cast<int>(tasks.size());
  // Pads numbers below 10 to two digits: 3 gives "03: " before the folder, 12 gives "12: ".
  const auto label = [](int Number, const TMonTask& Task) {
    return (Number < 10 ? L"0" : L"") + std::to_wstring(Number) + L": " + Task.Dir;
  };
  if (lbDirs->Items.Count() == count) {
    // The same folders: labels and marks in place, so the list keeps its
    // scroll position and does not flicker at every tick; the state icons
    // are drawn anew.
    for (int i = 0; i < count; ++i) {
      const std::wstring text = label(i + 1, *tasks[i]);
      if (lbDirs->Items[i] != text) lbDirs->Items.SetStrings(i, text);
      const bool enabled = tasks[i]->MonStatus == mtEnabled;
      if (lbDirs->Checked(i) != enabled) lbDirs->SetChecked(i, enabled);
    }
    lbDirs->Invalidate();
    ShowFolderDetails(lbDirs->ItemIndex());
    return;
  }
  // Read before Clear empties the list. An index that no longer exists falls back to the first
  // row.
  const int index = lbDirs->ItemIndex();
  lbDirs->Items.Clear();
  for (int i = 0; i < count; ++i) {
    lbDirs->Items.Add(label(i + 1, *tasks[i]));
    lbDirs->SetChecked(i, tasks[i]->MonStatus == mtEnabled);
  }
  if (count > 0) lbDirs->SetItemIndex(index >= 0 && index < count ? index : 0);
  ShowFolderDetails(lbDirs->ItemIndex());
}

// Sets the controls from FControl's fields and keeps no state of its own, so it can be called at
// any time; each start, stop and tick ends with it.
void TfrmSentrel::ShowState() {
  const bool on = FControl.Monitoring();
  laFiles->SetCaption(FControl.FilesText);
  laCount->SetCaption(FControl.CountText);
  laNoSched->SetVisible(!on);
  sbViewFiles->SetVisible(FControl.FilesVisible);
  // The button has two roles: while monitoring is off it starts it, and while it is on it asks for
  // a backup at once, which StartEnabled may forbid.
  bbStart->SetEnabled(!on || FControl.StartEnabled);
  bbStart->SetHint(on ? _(L"Start immediate backup") : _(L"Start monitoring the selected directories"));
  bbStop->SetEnabled(on);
  ShowFolderButtons();
  cbPeriodic->SetEnabled(!on);
  pmiStartImm->SetEnabled(on && FControl.StartEnabled);
  pmiStartStop->SetCaption(on ? _(L"Stop monitoring") : _(L"Start monitoring"));
  // The tick timer is switched here, so StartMonitoring and StopMonitoring depend on their call of
  // ShowState.
  tmBackup->SetEnabled(on);
  cpWait->SetVisible(FControl.ClockVisible);
  cpWait->SetInterval(FControl.Core.BuInterval);
  cpWait->SetForeColor(FControl.ClockColor);
  if (FControl.ClockPosition == 0) cpWait->Reset();
  else cpWait->SetPosition(FControl.ClockPosition);
}

// ---- folders and their tasks ----

void TfrmSentrel::ShowFolderButtons() {
  const TMonitorControl::TFolderActions actions = FControl.FolderActions(lbDirs->ItemIndex());
  btnRemove->SetEnabled(actions.Remove);
  // FEditing is tested here because this runs at every tick: disabling the button in bbEditClick
  // alone would last until the next refresh.
  bbEdit->SetEnabled(actions.Edit && !FEditing);
  bbFilter->SetEnabled(actions.Filter);
}

void TfrmSentrel::ShowFolderDetails(int Index) {
  const auto& tasks = FControl.Core.Tasks;
  ShowFolderButtons();
  // Leaves the former details in place; for an empty list the callers use ClearFolderDetails.
  if (Index < 0 || Index >= static_cast<int>(tasks.size())) return;
  const TMonTask& task = *tasks[Index];
  // Called at every tick: a text is set only when it changed, so that a
  // selection in it stays.
  const auto show = [](TControl* Control, const std::wstring& Text) {
    if (Control->Caption() != Text) Control->SetCaption(Text);
  };
  show(edTask, task.BuTask);
  show(edBuDest, task.DestDir);
  show(laBuMethod, MethodText(task.DestMode));
  show(laCompress, CompressText(task.Compress));
  // A change of this edit can reach edBakCountChange, which writes to the task selected in lbDirs.
  // Index must therefore be the selected row, or the count could land in another task.
  if (edBakCount->Value() != task.RetainBak) edBakCount->SetValue(task.RetainBak);
}

void TfrmSentrel::ClearFolderDetails() {
  ShowFolderButtons();
  edTask->SetCaption(L"");
  edBuDest->SetCaption(L"");
  laBuMethod->SetCaption(L"");
  laCompress->SetCaption(L"");
  // The callers come here with no task left, so edBakCountChange finds no valid index and stores
  // nothing.
  edBakCount->SetValue(0);
  const TIntervalSetting seconds = UnitDefaults(iuSeconds);
  reInterval->SetMinValue(seconds.Min);
  reInterval->SetMaxValue(seconds.Max);
  reInterval->SetValue(seconds.Value);
  udInterval->SetIncrement(seconds.Step);
}

void TfrmSentrel::PlaceRetainCounter() {
  // Leaves five percent of the label's width as a gap: a label 160 wide puts the edit 168 right of
  // the label's left edge. The up-down is associated again to follow the moved edit.
  edBakCount->SetLeft(laRetainBak->Left() + laRetainBak->Width() * 105 / 100);
  udBakCount->SetAssociate(edBakCount);
}

// Fits buttons and columns to the translated texts in the current font, and widens the window
// where they need it. It runs again after each change of resolution, so it works from the present
// bounds and not from the design values.
void TfrmSentrel::FitToTexts() {
  const int gap = MulDiv(6, PixelsPerInch(), 96);
  // Grows B to its caption, keeping its right edge.
  const auto growLeft = [](TButton* B, int Right) {
    const int width = WidthForCaption(B);
    B->SetBounds(Right - width, B->Top(), width, B->Height());
  };
  const auto right = [](const TControl* C) { return C->Left() + C->Width(); };
  // A row grows from its first button to the right; a row that would pass
  // Limit moves left to end there.
  const auto row = [&](std::initializer_list<TButton*> Row, int Limit) {
    int next = 0;
    for (TButton* b : Row) {
      b->SetBounds(std::max(b->Left(), next), b->Top(), WidthForCaption(b), b->Height());
      next = right(b) + gap;
    }
    // next holds one gap more than the row needs. With a gap of 6, a Limit of 338 and a last
    // button ending at 350, next is 356 and over is 12, so the whole row moves 12 to the left.
    const int over = next - gap - Limit;
    if (over > 0)
      for (TButton* b : Row) b->SetLeft(b->Left() - over);
  };
  row({btnAdd, btnRemove}, right(lbDirs));

  // The details column: every text of a method or a compression fits, the
  // counter after its label, and its two buttons side by side.
  int need = 0;
  // Kinds 0 to 2 reach each text of both functions; 2 stands for the invalid method and for zip.
  for (int kind = 0; kind <= 2; ++kind) {
    need = std::max(need, GetTextWidth(MethodText(kind), laBuMethod->Font()));
    need = std::max(need, GetTextWidth(CompressText(kind), laCompress->Font()));
  }
  // Uses the same 105 percent as PlaceRetainCounter; the two must change together.
  need = std::max(need, laRetainBak->Width() * 105 / 100 + edBakCount->Width() + udBakCount->Width());
  need = std::max(need, WidthForCaption(bbEdit) + gap + WidthForCaption(bbFilter));
  // Widths are raised but not reduced: a need of 280 against 246 widens column and window by 34,
  // and once the texts fit, a further call leaves both alone.
  const int grow = need - edTask->Width();
  if (grow > 0) {
    for (TControl* c : std::initializer_list<TControl*>{laTask, edTask, laBuDest, edBuDest, gbNext})
      c->SetWidth(c->Width() + grow);
    // Controls anchored to the right and the log follow.
    SetClientWidth(ClientWidth() + grow);
  }
  // Read after the widening, as the two right-aligned buttons must end at the new edge.
  const int columnRight = right(edTask);
  bbEdit->SetBounds(edTask->Left(), bbEdit->Top(), WidthForCaption(bbEdit), bbEdit->Height());
  growLeft(bbFilter, columnRight);
  growLeft(sbViewFiles, gbNext->Width() - gap);
  PlaceRetainCounter();

  // bbShowLog grows first, because its new left edge is the limit for the row of the two other log
  // buttons.
  growLeft(bbShowLog, right(bbShowLog));
  row({bbCopy, bbClear}, bbShowLog->Left() - gap);
}

void TfrmSentrel::PlaceWriteLog() {
  // The 30 pixels at 96 dpi beyond the text leave room for the box itself.
  const int width = GetTextWidth(cbWriteLog->Caption(), cbWriteLog->Font()) + MulDiv(30, PixelsPerInch(), 96);
  cbWriteLog->SetBounds(meLog->Left() + meLog->Width() - width, cbWriteLog->Top(), width, cbWriteLog->Height());
}

void TfrmSentrel::FormShow(TObject*) {
  PlaceRetainCounter();
  // Checked before the list is filled, so that the rows show the status found now. The selection
  // goes to the first row each time the window is shown.
  FControl.CheckFolders();
  ShowFolders();
  if (FControl.Core.Tasks.empty()) {
    ClearFolderDetails();
  } else {
    lbDirs->SetItemIndex(0);
    ShowFolderDetails(0);
  }
  meLog->ScrollToEnd();
  PlaceWriteLog();
}

void TfrmSentrel::lbDirsDrawItem(TObject*, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
  Canvas.FillRect(Rect);
  const auto& tasks = FControl.Core.Tasks;
  if (Index < 0 || Index >= lbDirs->Items.Count()) return;
  const int row = Rect.Height();
  // A square as wide as the row is high stays free at the left for the state image.
  Canvas.TextOut(Rect.Left + row, Rect.Top + (row - Canvas.TextHeight(L"Xy")) / 2, lbDirs->Items[Index]);
  // Tasks may have changed since the last ShowFolders; a row without a task shows its text alone.
  if (Index >= static_cast<int>(tasks.size())) return;
  const TMonTask& task = *tasks[Index];
  const TRunStatus run = task.RunStatus();
  // What the task is doing goes before the state of its folder: a watching task shows the eye even
  // if its folder is marked invalid. -1 means no image.
  const int image = run == rsWatch ? 1 : run == rsBackup ? 0 : task.MonStatus == mtInvalid ? 2 : -1;
  // At the form's resolution: the list grows with a move to a larger one
  // and is shown shrunk again back on a smaller one.
  const TSize size = ilTasks->SizeAt(PixelsPerInch());
  if (image >= 0) ilTasks->DrawSized(Canvas, Rect.Left, Rect.Top + (row - size.cy) / 2, size.cx, size.cy, image);
}

void TfrmSentrel::lbDirsClick(TObject*) { ShowFolderDetails(lbDirs->ItemIndex()); }

void TfrmSentrel::lbDirsDblClick(TObject*) {
  const int index = lbDirs->ItemIndex();
  ShowFolderDetails(index);
  // A double click opens the task for editing while the task is off; otherwise it just shows the
  // details.
  if (index >= 0 && index < static_cast<int>(FControl.Core.Tasks.size()) &&
      FControl.Core.Tasks[index]->RunStatus() == rsOff)
    bbEditClick(bbEdit);
}

void TfrmSentrel::lbDirsClickCheck(TObject*) {
  const int index = lbDirs->ItemIndex();
  auto& tasks = FControl.Core.Tasks;
  if (index < 0 || index >= static_cast<int>(tasks.size())) return;
  TMonTask& task = *tasks[index];
  // bbStop is enabled while monitoring is on, when the choice of folders is fixed. The list has
  // already toggled the box, so toggling it again undoes the click.
  if (bbStop->Enabled()) {
    lbDirs->SetChecked(index, !lbDirs->Checked(index));
    return;
  }
  task.Choose(lbDirs->Checked(index));
  if (task.Enabled) return;
  // A folder taken out gives up its pending files. Their number must be subtracted before the list
  // is cleared: a total of 7 with 3 files here leaves 4. The max keeps the total from going below
  // zero.
  FControl.Core.FileCount = std::max(0, FControl.Core.FileCount - task.FileList.Count());
  task.FileList.Clear();
  task.ErrCount = 0;
}

void TfrmSentrel::bbFilterClick(TObject*) {
  const int index = lbDirs->ItemIndex();
  if (index < 0 || index >= static_cast<int>(FControl.Core.Tasks.size())) return;
  TShowFilterDialog dialog;
  dialog.Execute(FControl.Core.Tasks[index]->MonFilter);
}

void TfrmSentrel::sbViewFilesClick(TObject*) {
  TStringList files;
  FControl.ListPendingFiles(files);
  TListSelectDialog& list = ChangedFilesList();
  list.Clear();
  list.AddList(files, L"");
  list.ShowList(GetBottomLeftPosOffset(sbViewFiles, TPoint(0, ScaleToFormDpi(2, this))), 0);
}

// Creates the list at its first use and keeps it for later ones, so callers must clear it before
// filling. Unsorted, it shows the files in the order in which they were added.
TListSelectDialog& TfrmSentrel::ChangedFilesList() {
  if (!ChangedFiles) {
    ChangedFiles = MakeForm<TListSelectDialog>();
    ChangedFiles->SetBakColor(clInfoBk);
    ChangedFiles->SetSorted(false);
  }
  return *ChangedFiles;
}

void TfrmSentrel::edBakCountChange(TObject*) {
  const int index = lbDirs->ItemIndex();
  if (index < 0 || index >= static_cast<int>(FControl.Core.Tasks.size())) return;
  FControl.Core.Tasks[index]->RetainBak = static_cast<int>(edBakCount->Value());
}

void TfrmSentrel::btnAddClick(TObject*) {
  // Starts in the folder of the task file now shown, or in JobDir when none is shown, and passes
  // on the retain count now in the edit.
  const int index = FControl.AddFolder(edTask->Caption().empty() ? FControl.Core.JobDir : ExtractFilePath(edTask->Caption()),
                                       static_cast<int>(edBakCount->Value()));
  if (index < 0) return;
  ShowFolders();
  lbDirs->SetItemIndex(index);
  ShowFolderDetails(index);
}

void TfrmSentrel::btnRemoveClick(TObject*) {
  auto& tasks = FControl.Core.Tasks;
  const int index = lbDirs->ItemIndex();
  if (FControl.Monitoring() || index < 0 || index >= static_cast<int>(tasks.size())) return;
  if (!ConfirmDialogPos(GetTopLeftPos(btnRemove), _(L"Remove selected directory from list?"))) return;
  // The task's pending files leave the total first, since erase takes the task with its list out
  // of Tasks.
  FControl.Core.FileCount = std::max(0, FControl.Core.FileCount - tasks[index]->FileList.Count());
  tasks.erase(tasks.begin() + index);
  ShowFolders();
  if (tasks.empty()) {
    ClearFolderDetails();
    return;
  }
  // Selects the row that moved into the gap, or the new last one: removing index 2 of three rows
  // selects index 1.
  const int selected = std::min(index, static_cast<int>(tasks.size()) - 1);
  lbDirs->SetItemIndex(selected);
  ShowFolderDetails(selected);
}

void TfrmSentrel::bbEditClick(TObject*) {
  const int index = lbDirs->ItemIndex();
  if (!FControl.CanEditTask(index)) return;
  // The window answers while the main program runs: no second edit.
  FEditing = true;
  bbEdit->SetEnabled(false);
  const TRect r = BoundsRect();
  try {
    FControl.EditTask(index, QvPath, TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  } catch (...) {
    // Without this reset a failed edit would leave bbEdit disabled for good, as ShowFolderButtons
    // tests the flag.
    FEditing = false;
    throw;
  }
  FEditing = false;
  // Enables bbEdit again as well, by way of ShowFolderDetails and ShowFolderButtons; FEditing has
  // to be false by now.
  ShowFolders();
}

// ---- monitoring ----

bool TfrmSentrel::StartMonitoring() {
  // The ticked folders and the interval must be in core before FControl starts with them. The
  // display is refreshed after a failed start too.
  StoreControls();
  const bool started = FControl.StartMonitoring(IntervalFromControls());
  ShowFolders();
  ShowState();
  return started;
}

void TfrmSentrel::StopMonitoring() {
  {
    // The inner block ends the hourglass before the display is refreshed.
    const TWaitCursor wait;
    FControl.StopMonitoring();
  }
  ShowFolders();
  ShowState();
}

void TfrmSentrel::tmBackupTimer(TObject*) {
  // Goes first, because the calls below show the fields of FControl as this tick leaves them. The
  // status dialog is modal, but its message loop still delivers the timer, so an open dialog
  // counts along.
  FControl.Tick();
  ShowInfoStatus(FControl.TimeStatus, FControl.FileStatus);
  ShowFolders();
  ShowState();
}

bool TfrmSentrel::CheckForce() {
  if (!FOptions.Force) {
    Show();
    return false;
  }
  // A forced start that fails shows the window instead of going to the background.
  if (!StartMonitoring()) {
    Show();
    return false;
  }
  GoStandby = cbSysTray->Checked();
  if (GoStandby) {
    TFormPtr<TStartScreen> screen = MakeForm<TStartScreen>();
    screen->ShowMsg(GetProgramVersion(3, L"0.0.0.0"));
    FStartScreen = std::move(screen);
    tmStart->SetEnabled(true);
    // Lets the start screen paint before Close goes on. GoStandby is set, so FormClose hides the
    // window and adds the tray icon while the program runs on; tmStart removes the screen later.
    Application->ProcessMessages();
    Close();
  } else {
    Show();
  }
  return false;
}

void TfrmSentrel::tmStartTimer(TObject*) {
  // Stopped at its first tick, so the timer fires once per start.
  tmStart->SetEnabled(false);
  FStartScreen.reset();
}

void TfrmSentrel::bbStartClick(TObject*) {
  if (FControl.Monitoring()) {
    // Raises a request in FControl; no backup runs inside this handler. The button is disabled
    // against a second click until ShowState sets it again at the next tick.
    FControl.InstantBackup = true;
    bbStart->SetEnabled(false);
    return;
  }
  if (!StartMonitoring()) return;
  GoStandby = cbSysTray->Checked();
  if (GoStandby) Close();
}

void TfrmSentrel::bbStopClick(TObject*) { StopMonitoring(); }

void TfrmSentrel::bbQuitClick(TObject*) {
  GoStandby = cbSysTray->Checked();
  // With the background box ticked, monitoring goes on after the window has gone.
  if (!GoStandby) StopMonitoring();
  Close();
}

void TfrmSentrel::pmiStartImmClick(TObject*) { FControl.InstantBackup = true; }

void TfrmSentrel::pmiStartStopClick(TObject*) {
  if (bbStop->Enabled()) StopMonitoring();
  else StartMonitoring();
}

void TfrmSentrel::pmiProgClick(TObject*) { ShowWindowAgain(); }

void TfrmSentrel::pmiQuitClick(TObject*) {
  StopMonitoring();
  // Overrides the background box: this entry ends the program even when the box is ticked.
  GoStandby = false;
  Close();
}

void TfrmSentrel::ShowWindowAgain() {
  // Three cases: Show brings back a window hidden by FormClose, wsNormal a minimized one, and
  // BringToFront one that lies behind others.
  if (!Visible()) Show();
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
  BringToFront();
}

void TfrmSentrel::pmiStartupClick(TObject*) {
  if (FStartupLink.empty()) return;
  // AutoCheck has already toggled the item, so Checked is the state the user wants.
  if (!pmiStartup->Checked()) {
    DeleteFileW(FStartupLink.c_str());
    return;
  }
  if (FileExists(FStartupLink)) return;
  const HRESULT result = WriteStartupLink(FStartupLink, ParamStr(0), FControl.ProgVersName);
  if (FAILED(result)) {
    ErrorDialog(_(L"Error creating desktop shortcut!") + L"\r\n" + SystemErrorText(static_cast<uint32_t>(result)));
    // Takes the check mark back, so the menu does not claim a link that was not written.
    pmiStartup->SetChecked(false);
    return;
  }
  NotifyShellChange();
}

void TfrmSentrel::ShowStatusDialog() {
  // An edge that stays -1 takes the default branch of StatusDialogCorner, the bottom-right corner.
  int edge = -1;
  RECT taskbar{};
  GetTaskbarPosition(edge, taskbar);
  POINT cursor{};
  GetCursorPos(&cursor);
  // A click on the tray icon leads here, so the cursor tells which monitor's work area to use.
  const TRect workArea = TShowInfoDialog::WorkAreaProc(TPoint(cursor.x, cursor.y));
  const TPoint corner = StatusDialogCorner(edge, workArea, ScaleToFormDpi(50, this));
  const int result = ShowInfoDialog(FControl.ProgVersName, FControl.InfoText(), _(L"Edit monitoring"), corner, true,
                                    true, true, [this](TStringList& List) { FControl.ListPendingFiles(List); });
  if (result == mrCancel) return;
  // Falls through to show the window as well, so starting a backup from the dialog also opens the
  // main window; Close alone leaves it hidden.
  if (result == mrStartBackup) FControl.InstantBackup = true;
  ShowWindowAgain();
}

void TfrmSentrel::bbShowLogClick(TObject*) {
  TOpenDialog dialog(nullptr);
  dialog.Options = ofHideReadOnly | ofEnableSizing | ofPathMustExist | ofFileMustExist;
  dialog.InitialDir = FControl.Core.LogDir;
  dialog.FileName = L"Sentrel*.log";
  dialog.Title = _(L"Select log file");
  dialog.DefaultExt = L"log";
  // The extension is filled in after translation: the untranslated text becomes "Watchdog
  // logs|*.log|all|*.*".
  dialog.Filter = SafeFormat(_(L"Watchdog logs|*.%s|all|*.*"), {L"log"});
  if (!dialog.Execute()) return;
  ShowTextFileEx(FControl.ProgVersName, dialog.FileName, _(L"Previous section"), _(L"Next section"), L"Velmora -",
                 _(L"Previous error"), _(L"Next error"), L"  *** ", SafeFormat(_(L"Log files|*.%s|all|*.*"), {L"log"}),
                 TPoint(0, -1), 0, stModal,
                 sbOpen | sbPrint | sbSearch | sbSection | sbError | sbFont | sbCodepage,
                 MainProgramSettings.PrinterSettings, 0);
}

// ---- ending ----

void TfrmSentrel::FormClose(TObject*, TCloseAction& Action) {
  // Comes before the branch, because both ways of closing save the settings from core.
  StoreControls();
  if (GoStandby) {
    FControl.Core.SaveMonitorSettings();
    FControl.AddIcon();
    Hide();
    // Cancels the close itself: the form has to live on, as its window receives the tray icon's
    // messages and its timer drives the monitoring.
    Action = caNone;
    return;
  }
  // No final run; the copies that run are finished first.
  {
    const TWaitCursor wait;
    FControl.FinishBackups();
  }
  FControl.Core.SaveMonitorSettings();
  // Windows does not notice at once that a program has ended, so an icon left behind would stay in
  // the tray until the mouse passes over it.
  FControl.DeleteIcon();
}

LRESULT TfrmSentrel::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  // Registered messages get their numbers at run time, so they cannot be case labels and are
  // compared before the switch.
  if (Msg == msgId) return FControl.ForceRequest(W);
  if (Msg == SentrelShowMessage()) {
    // Another start on the same settings hands over to this one.
    ShowWindowAgain();
    return 1;
  }
  // Explorer broadcasts this when it creates the taskbar anew, for example after a restart of its
  // own; the icons added earlier are gone by then.
  if (Msg == msgTaskbarCreated) {
    FControl.TaskbarCreated();
    return 0;
  }
  switch (Msg) {
    case WM_TRAYICON:
      switch (LOWORD(L)) {
        case WM_LBUTTONDOWN:
          if (Visible()) ShowWindowAgain();
          else ShowStatusDialog();
          break;
        case WM_RBUTTONDOWN: {
          POINT p;
          GetCursorPos(&p);
          // Windows closes a tray menu on a click elsewhere only if its owner is the foreground
          // window; without this call the menu would stay open.
          SetForegroundWindow(Handle());
          pmTaskbar->Popup(p.x, p.y);
          break;
        }
      }
      return 0;
    case WM_ENDSESSION:
      // W is zero when the end of the session was called off. Otherwise the process may be ended
      // as soon as this message has been handled, so the steps of a real close are done here and
      // not left to FormClose.
      if (W) {
        StoreControls();
        FControl.FinishBackups();
        FControl.Core.SaveMonitorSettings();
      }
      break;
  }
  return TForm::WndProc(Msg, W, L);
}
