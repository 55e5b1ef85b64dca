/*
 * Builds and drives the main window for backing up folders of a portable device; the controls show
 * a job held in Backup, which does the loading, saving and copying. ShowJob puts the job into the
 * controls and ReadJob takes it out again, with FShowing set while controls are filled so that
 * their change events are not taken for edits. FormCreate reads settings and arguments, FormShow
 * fills the controls and starts a timer, and the timer runs the start step. The folder tree grows
 * level by level as nodes are opened. SetRunning brackets the start step and a backup, and ShowLog
 * brings the memo up to the log.
 */
#include "platform/rtl/Win.h"
#include "device_backup/ui/MainForm.h"
#include "device_backup/ui/FilterDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/ui/DlgGlyphs.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/PlaceHolderDlg.h"
#include "foundation/ui/SelectListDlg.h"
#include "foundation/ui/ShellDirDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ui/WinPlacement.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <cmath>

namespace {

// Tree nodes and file rows have one pointer for data; the object index itself is stored in it, so
// nothing has to be allocated or freed. DataIndex is the way back.
void* IndexData(int Index) { return reinterpret_cast<void*>(static_cast<intptr_t>(Index)); }
int DataIndex(const void* Data) { return static_cast<int>(reinterpret_cast<intptr_t>(Data)); }

// In the style's button text colour (drawn again when the style changes).
void DrawDots(TCanvas& C) {
  const TColor dots = ColorToRGB(StyleServices().FontColor(sfButtonTextNormal));
  C.BrushColor = RGB(255, 0, 255);
  // The whole 16 by 16 field is filled again first, so that a second drawing after a style change
  // leaves nothing of the old dots.
  C.FillRect(TRect(0, 0, 16, 16));
  C.BrushColor = dots;
  C.PenColor = dots;
  for (int x : {2, 7, 12}) C.Rectangle(TRect(x, 11, x + 3, 14));
}

// The body comes first; the tab reaches down to the body's top edge and is drawn over it.
void DrawFolder(TCanvas& C) {
  C.BrushColor = RGB(240, 200, 80);
  C.PenColor = RGB(150, 110, 20);
  C.Rectangle(TRect(1, 4, 15, 14));
  C.Rectangle(TRect(1, 2, 7, 5));
}

}  // namespace

// Only builds the window; settings, arguments and the device come later, in FormCreate and
// tmStartTimer. The bounds are design values for 96 dots per inch, which is why later code scales
// its own distances with MulDiv(x, PixelsPerInch(), 96).
TMainForm::TMainForm(std::vector<std::wstring> Args) : FArgs(std::move(Args)) {
  SetCaption(N_(L"Backup files from a portable device"));
  SetClientSize(DesignClientWidth, 600);
  // This picker and the next are replaceable function objects. The handlers that use them do
  // nothing when one is empty, and take a false result as a cancelled choice.
  PickPlaceholder = [](TPoint Pos, std::wstring& Placeholder) {
    Placeholder = InsertPlaceHolder(Pos, ptPortable, L"");
    return !Placeholder.empty();
  };
  PickDirectory = [](const std::wstring& Title, std::wstring& Dir) {
    return ChooseDirectory(Title, false, false, L"", Dir);
  };
  // Has to run before lvFiles is made: the list is given the raw pointer of imlFiles, which stays
  // owned by the form.
  MakeImages();

  // ---- devices, tree ----
  lbDevices = Make<TListBox>(this, {.Bounds = Bounds(8, 8, 270, 60), .OnClick = Bind(this, &TMainForm::lbDevicesClick)});
  bbRefresh = Make<TButton>(this, {.Caption = N_(L"Reload device list"), .Bounds = Bounds(8, 72, RefreshWidth, 25),
                                   .OnClick = Bind(this, &TMainForm::bbRefreshClick)});
  imgWarning = Make<TImage>(this, {.Bounds = Bounds(254, 73, 24, 24),
                                   .Hint = N_(L"Errors occurred when reading the directory structure")});
  imgWarning->Center = true;
  {
    TBitmap& pic = imgWarning->Picture();
    pic.SetSize(20, 20);
    TCanvas& c = pic.Canvas();
    c.BrushColor = PaintColor();
    c.FillRect(TRect(0, 0, 20, 20));
    c.BrushColor = RGB(250, 200, 30);
    c.PenColor = RGB(160, 110, 0);
    c.Polygon({TPoint(10, 1), TPoint(19, 18), TPoint(1, 18)});
    c.BrushColor = RGB(0, 0, 0);
    c.PenColor = RGB(0, 0, 0);
    c.Rectangle(TRect(9, 6, 11, 13));
    c.Rectangle(TRect(9, 14, 11, 16));
  }
  gbDevice = Make<TGroupBox>(this, {.Bounds = Bounds(8, 102, 270, 112)});
  // The addresses of the five label members let one loop make both columns, so this order and that
  // of the captions must match. Row i starts at 20 + 18 * i, the last one at 92 within the group's
  // height of 112.
  TLabel** values[] = {&laManu, &laDesc, &laType, &laPower, &laFirmware};
  const wchar_t* captions[] = {N_(L"Manufacturer:"), N_(L"Description:"), N_(L"Type:"), N_(L"Power source:"),
                               N_(L"Firmware:")};
  for (int i = 0; i < 5; ++i) {
    FDeviceCaptions[i] = Make<TLabel>(gbDevice, {.Caption = captions[i], .Bounds = Bounds(10, 20 + 18 * i, 0, 0)});
    *values[i] = Make<TLabel>(gbDevice, {.Bounds = Bounds(100, 20 + 18 * i, 160, 13)});
  }
  tvObjects = Make<TTreeView>(this, {.Bounds = Bounds(8, 220, 270, 372),
                                     .Hint = N_(L"Select the directories to be backed up"),
                                     .Anchors = akLeft | akTop | akBottom,
                                     .OnClick = Bind(this, &TMainForm::tvObjectsClick)});
  tvObjects->SetReadOnly(true);
  tvObjects->SetMultiSelect(true);
  tvObjects->OnKeyDown = Bind(this, &TMainForm::tvObjectsKeyDown);
  tvObjects->OnExpanding = Bind(this, &TMainForm::tvObjectsExpanding);
  // A changed selection is an edit of the job, since ReadJob takes the folders from the selected
  // nodes.
  tvObjects->OnChange = [this](TObject*, TTreeNode*) { ConfigChange(tvObjects); };

  // ---- files ----
  lvFiles = Make<TListView>(this, {.Bounds = Bounds(286, 8, 340, 200)});
  lvFiles->AddColumn(N_(L"Filename"), 125);
  lvFiles->AddColumn(N_(L"Date"), 120);
  lvFiles->AddColumn(N_(L"Size"), 70);
  lvFiles->SetRowSelect(true);
  lvFiles->SetSmallImages(imlFiles.get());
  lvFiles->OnColumnClick = Bind(this, &TMainForm::lvFilesColumnClick);
  lvFiles->OnCompare = Bind(this, &TMainForm::lvFilesCompare);
  // Tag holds the sort state: its low four bits are the column, and NextSortTag works out the
  // following state at a click on a header.
  lvFiles->Tag = fcName;

  // ---- file processing: filter, time slot, compression ----
  paFileProc = Make<TPanel>(this, {.Bounds = Bounds(286, 214, 340, 216)});
  paFileProc->SetCaption(L"");
  gbFilter = Make<TGroupBox>(paFileProc, {.Caption = N_(L"Filter"), .Bounds = Bounds(0, 0, 166, 92)});
  edFilterMask = Make<TEdit>(gbFilter, {.Bounds = Bounds(8, 18, 150, 21)});
  edFilterMask->SetReadOnly(true);
  lbRegular = Make<TLabel>(gbFilter, {.Caption = N_(L"As regular expression"), .Bounds = Bounds(8, 44, 0, 0)});
  FilterBtn = Make<TButton>(gbFilter, {.Caption = N_(L"Settings"), .Bounds = Bounds(8, 60, 100, 25),
                                       .OnClick = Bind(this, &TMainForm::FilterBtnClick)});
  cbComp = Make<TCheckBox>(paFileProc, {.Caption = N_(L"Compress files"), .Bounds = Bounds(4, 96, 160, 17),
                                        .OnClick = Bind(this, &TMainForm::cbCompClick)});
  gbTimeSlot = Make<TGroupBox>(paFileProc, {.Caption = N_(L"Time slot"), .Bounds = Bounds(170, 0, 170, 128)});
  cbTimeSlot = Make<TOwnerDrawCombo>(gbTimeSlot, {.Bounds = Bounds(8, 18, 154, 22)});
  // The order is fixed: cbTimeSlotCloseUp casts the item's index to TTimeMode, and ShowTimePeriod
  // uses the mode as an index.
  for (const wchar_t* item : {N_(L"All"), N_(L"All since"), N_(L"All before"), N_(L"Time period"),
                              N_(L"Today from"), N_(L"Not older than"), N_(L"Older than")})
    cbTimeSlot->Items.Add(item);
  cbTimeSlot->OnCloseUp = Bind(this, &TMainForm::cbTimeSlotCloseUp);
  // Choosing with the keys does not have to open the list, so the change event goes to the same
  // handler. When both events come for one choice the second finds the mode already set and
  // returns.
  cbTimeSlot->OnChange = Bind(this, &TMainForm::cbTimeSlotCloseUp);
  // Windows can ask for an item with index -1 when nothing is selected; such an index is drawn as
  // an empty text instead of reaching into Items.
  cbTimeSlot->OnDrawItem = [this](TObject*, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
    const bool valid = Index >= 0 && Index < cbTimeSlot->Items.Count();
    DrawStyledListItem(Canvas, Rect, State.Contains(odSelected), valid ? cbTimeSlot->Items[Index] : L"");
  };

  // ---- overwrite, destination ----
  rgOverwrite = Make<TRadioGroup>(this, {.Caption = N_(L"Overwrite"), .Bounds = Bounds(286, 436, 340, 70)});
  // The item's index is stored as it is in Job.Overwrite, so the order of the texts must agree
  // with those values; the first is the default.
  rgOverwrite->SetItems({N_(L"existing files when older"), N_(L"all existing files"), N_(L"no existing files")});
  rgOverwrite->SetItemIndex(0);
  rgOverwrite->OnClick = Bind(this, &TMainForm::ConfigChange);
  Make<TLabel>(this, {.Caption = N_(L"Backup directory:"), .Bounds = Bounds(286, 512, 0, 0)});
  edDestDir = Make<THistoryCombo>(this, {.Bounds = Bounds(286, 528, 276, 21)});
  edDestDir->SetDropDownCount(15);
  edDestDir->OnChange = Bind(this, &TMainForm::ConfigChange);
  // A click on the placeholder button takes the focus away, so the caret is noted here for
  // bbPhDirClick. The high word of the answer is the end of the selection: with the caret at the
  // end of a text of 7 characters, Tag becomes 8.
  edDestDir->OnExit = [this](TObject*) {
    const DWORD sel = static_cast<DWORD>(edDestDir->Perform(CB_GETEDITSEL, 0, 0));
    edDestDir->Tag = HIWORD(sel) + 1;  // caret + 1; 0: none kept
  };
  bbPhDir = MakeGlyphButton(this, N_(L"Insert placeholder"), Bounds(566, 526, 28, 25), dgPercent);
  bbPhDir->OnClick = Bind(this, &TMainForm::bbPhDirClick);
  bbDestDir = MakeGlyphButton(this, N_(L"Select backup directory"), Bounds(598, 526, 28, 25), DrawFolder);
  bbDestDir->OnClick = Bind(this, &TMainForm::bbDestDirClick);
  cbArchive = Make<TCheckBox>(this, {.Caption = N_(L"Set archive bit"), .Bounds = Bounds(286, 554, 200, 17),
                                     .OnClick = Bind(this, &TMainForm::ConfigChange)});
  edLastDir = Make<TEdit>(this, {.Bounds = Bounds(286, 574, 340, 21)});
  edLastDir->SetReadOnly(true);

  // ---- buttons, log ----
  const TAnchors right = akTop | akRight;
  bbStart = Make<TButton>(this, {.Caption = N_(L"Start backup"), .Bounds = Bounds(634, 8, 318, 30),
                                 .Anchors = akLeft | akTop | akRight, .OnClick = Bind(this, &TMainForm::bbStartClick)});
  bbOpen = Make<TButton>(this, {.Caption = N_(L"Open"), .Bounds = Bounds(634, 44, 155, 25),
                                .OnClick = Bind(this, &TMainForm::bbOpenClick)});
  bbSave = Make<TButton>(this, {.Caption = N_(L"Save"), .Bounds = Bounds(634, 72, 155, 25),
                                .OnClick = Bind(this, &TMainForm::bbSaveClick)});
  bbSaveAs = Make<TButton>(this, {.Caption = N_(L"Save as"), .Bounds = Bounds(634, 100, 155, 25),
                                  .OnClick = Bind(this, &TMainForm::bbSaveAsClick)});
  bbShortcut = Make<TButton>(this, {.Caption = N_(L"Desktop shortcut"), .Bounds = Bounds(634, 128, 155, 25),
                                    .OnClick = Bind(this, &TMainForm::bbShortcutClick)});
  bbReset = Make<TButton>(this, {.Caption = N_(L"Reset"), .Bounds = Bounds(797, 44, 155, 25), .Anchors = right,
                                 .OnClick = Bind(this, &TMainForm::bbResetClick)});
  bbInfo = Make<TButton>(this, {.Caption = N_(L"Info"), .Bounds = Bounds(797, 72, 155, 25), .Anchors = right,
                                .OnClick = Bind(this, &TMainForm::bbInfoClick)});
  bbHelp = Make<TButton>(this, {.Caption = N_(L"Help"), .Bounds = Bounds(797, 100, 155, 25), .Anchors = right,
                                .OnClick = Bind(this, &TMainForm::FormHelp)});
  bbQuit = Make<TButton>(this, {.Caption = N_(L"Quit"), .Bounds = Bounds(797, 128, 155, 25), .Anchors = right,
                                .OnClick = Bind(this, &TMainForm::bbQuitClick)});
  // Quit can then be pressed without the focused field being validated first.
  bbQuit->CausesValidation = false;
  meProgress = Make<TMemo>(this, {.Bounds = Bounds(634, 160, 318, 402), .Anchors = akLeft | akTop | akRight | akBottom});
  meProgress->SetReadOnly(true);
  meProgress->SetScrollBars(ssBoth);
  bbCopy = Make<TButton>(this, {.Caption = N_(L"Copy"), .Bounds = Bounds(634, 567, 100, 25),
                                .Hint = N_(L"Copy to clipboard"), .Anchors = akLeft | akBottom,
                                .OnClick = Bind(this, &TMainForm::bbCopyClick)});

  tmStart = new TTimer(this);
  // Stays off until FormShow, so that the start step does not run before the window is shown.
  tmStart->SetEnabled(false);
  tmStart->OnTimer = Bind(this, &TMainForm::tmStartTimer);
  OpenDialog = new TOpenDialog(this);
  SaveDialog = new TSaveDialog(this);
  // The panel's design height, taken before anything is scaled or shrunk;
  // UpdateCompressionControls works out the full height from it.
  PHeight = paFileProc->Height();
  OnCreate = Bind(this, &TMainForm::FormCreate);
  OnShow = Bind(this, &TMainForm::FormShow);
  OnClose = Bind(this, &TMainForm::FormClose);
  OnCloseQuery = Bind(this, &TMainForm::FormCloseQuery);
  OnResize = Bind(this, &TMainForm::FormResize);
  KeyPreview = true;
  OnKeyDown = Bind(this, &TMainForm::FormKeyDown);
  ShowHelp = [](const std::wstring& Topic) { ShowHelpTopic(Topic); };
  OnAfterMonitorDpiChanged = [this](TObject*, int OldDpi, int NewDpi) {
    // FFromDeviceColumn is in pixels, so it is converted before FitIntoMonitor compares it with
    // sizes at the new resolution: 40 at 96 dpi becomes 60 at 144. FormResize comes last because
    // it divides up the widths that the fitting leaves.
    FFromDeviceColumn = MulDiv(FFromDeviceColumn, NewDpi, OldDpi);
    PlaceDeviceValues();
    ShowTimeSlotControls();
    UpdateCompressionControls();
    FitIntoMonitor();
    FormResize(this);
  };
  Backup.SetReports(&ScreenReports);
}

TMainForm::~TMainForm() = default;

void TMainForm::StyleChanged() {
  TForm::StyleChanged();
  // The button is made when compression is first ticked; until then there is no glyph to redraw,
  // and a button made later is drawn in the style of that time.
  if (!bbNoComp) return;
  DrawDots(bbNoComp->Glyph().Canvas());
  bbNoComp->GlyphChanged();
}

// Arrows for the sort column, then one picture per content type: a page
// with a coloured band.
void TMainForm::MakeImages() {
  // 0 ascending, 1 descending, 2 folder, then 3 document ... 17 media cast,
  // each a page with a band of its colour.
  const TColor bands[] = {RGB(40, 90, 200),  RGB(230, 170, 40), RGB(120, 60, 160), RGB(150, 150, 150),
                          RGB(60, 150, 60),  RGB(40, 160, 200), RGB(200, 60, 60),  RGB(220, 120, 40),
                          RGB(90, 90, 200),  RGB(160, 40, 120), RGB(40, 120, 120), RGB(80, 80, 80),
                          RGB(200, 200, 200), RGB(200, 80, 160), RGB(30, 170, 130)};
  // Number of pictures before the content types; band n belongs to picture first + n. With 15
  // bands there are 18 pictures, and the strip is 288 pixels wide.
  constexpr int first = 3;
  // The images are drawn side by side into one strip that the list takes in
  // one call: a bitmap and an addition each cost more than the drawing.
  const int count = first + static_cast<int>(std::size(bands));
  // The mask colour: Add turns it transparent, so none of the pens and brushes below may use it.
  const TColor magenta = RGB(255, 0, 255);
  TBitmap strip(16 * count, 16);
  TCanvas& c = strip.Canvas();
  c.BrushColor = magenta;
  c.FillRect(TRect(0, 0, 16 * count, 16));
  // Moves the origin to the given cell, so that each picture is drawn in its own coordinates from
  // 0 to 15.
  auto cell = [&c](int Index) { SetViewportOrgEx(c.Handle(), 16 * Index, 0, nullptr); };
  c.BrushColor = RGB(96, 96, 96);
  c.PenColor = RGB(96, 96, 96);
  cell(0);
  c.Polygon({TPoint(4, 10), TPoint(12, 10), TPoint(8, 5)});
  cell(1);
  c.Polygon({TPoint(4, 6), TPoint(12, 6), TPoint(8, 11)});
  cell(2);
  c.BrushColor = RGB(240, 200, 80);
  c.PenColor = RGB(160, 120, 20);
  c.Rectangle(TRect(1, 4, 15, 14));
  for (int i = first; i < count; ++i) {
    cell(i);
    c.BrushColor = RGB(255, 255, 255);
    c.PenColor = RGB(110, 110, 110);
    c.Rectangle(TRect(2, 1, 14, 15));
    c.BrushColor = bands[i - first];
    c.PenColor = bands[i - first];
    c.Rectangle(TRect(4, 4, 12, 9));
  }
  // The origin goes back to the start before the strip is handed over; left at the last cell, it
  // would shift whatever goes through this canvas next.
  cell(0);
  imlFiles = std::make_unique<TImageList>(16, 16);
  imlFiles->Add(strip, magenta);
}

// Brings the memo up to Backup.Log by changing as little text as possible. Generation, line count
// and last line of the previous call tell what the memo holds, and FShownLastStart is the offset
// in its text where the last line begins.
void TMainForm::ShowLog() {
  const std::vector<std::wstring>& log = Backup.Log;
  const HWND memo = meProgress->Handle();
  const bool busy = Backup.Running();
  // FLogRedraw is true while the memo may paint. It is switched off once, and further calls during
  // the run leave it off until a paint is due below.
  if (busy && FLogRedraw) {
    SendMessageW(memo, WM_SETREDRAW, FALSE, 0);
    // Wine's WM_SETREDRAW leaves the visible bit set, and its edit control
    // then draws the scroll bar at every change of the text, tens of
    // milliseconds each (the "objects found" line of a large device
    // changes thousands of times). The bit is cleared as Windows clears it;
    // the memo stays on the screen as it was painted.
    const LONG style = GetWindowLongW(memo, GWL_STYLE);
    // Remembered so that the bit is put back only if it was taken away here; a memo that was not
    // visible before stays so.
    FLogHidden = (style & WS_VISIBLE) != 0;
    if (FLogHidden) SetWindowLongW(memo, GWL_STYLE, style & ~WS_VISIBLE);
    FLogRedraw = false;
  }
  // The first log line the memo does not hold as it is: lines added at the
  // end are appended and a rewritten last line is replaced, so that the
  // memo measures only those; a log cleared since sets the whole text.
  size_t from = 0;
  // At least two lines must have been shown, as a replacement starts at the line break before the
  // last line and a single line has none. With 3 lines shown, from is 3 if the third is unchanged
  // and 2 if it was rewritten. When nothing is new, from equals the log's size and neither branch
  // below runs.
  if (FShownGeneration == Backup.LogGeneration() && FShownCount > 1 && log.size() >= FShownCount)
    from = log[FShownCount - 1] == FShownLast ? FShownCount : FShownCount - 1;
  if (from == 0) {
    TStringList lines;
    for (const auto& line : log) lines.Add(line);
    meProgress->SetLines(lines);
    FShownLastStart = 0;
    // Lines are joined by CR and LF, hence the 2: for "ab", "cde" and "f" the last line starts at
    // 4 + 5 = 9.
    for (size_t i = 0; i + 1 < log.size(); ++i) FShownLastStart += log[i].size() + 2;
  } else if (from < log.size()) {
    // From the line break before the first line replaced, or the end.
    const size_t start = from == FShownCount ? static_cast<size_t>(GetWindowTextLengthW(memo)) : FShownLastStart - 2;
    std::wstring add;
    for (size_t i = from; i < log.size(); ++i) {
      // The new last line starts after the text collected so far and its own line break. If "f" at
      // 9 becomes "gh" and "x" follows, start is 7; "gh" stays at 9, and "x" begins at 7 + 4 + 2 =
      // 13.
      if (i + 1 == log.size()) FShownLastStart = start + add.size() + 2;
      add += L"\r\n" + log[i];
    }
    // Selects from start to the end of the text, which is nothing when lines are only added, so
    // the one replacement serves both cases. It also works on a read-only memo; FALSE means that
    // it cannot be undone.
    SendMessageW(memo, EM_SETSEL, start, -1);
    SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
  }
  FShownGeneration = Backup.LogGeneration();
  FShownCount = log.size();
  FShownLast = log.empty() ? std::wstring() : log.back();
  // The caret at the start of the last line: the memo shows its end, and
  // the lines from their starts however long the last one is.
  const LRESULT lastStart = SendMessageW(memo, EM_LINEINDEX, SendMessageW(memo, EM_GETLINECOUNT, 0, 0) - 1, 0);
  SendMessageW(memo, EM_SETSEL, lastStart, lastStart);
  SendMessageW(memo, EM_SCROLLCARET, 0, 0);
  // While the backup is busy the memo is painted at most every
  // kLogPaintMs, and for at most a tenth of the time: a paint of it and its
  // themed scroll bars can take longer than the work between many log
  // changes. Once it is idle, at once.
  if ((!busy || GetTickCount64() >= FLogPaintDue) && !FLogRedraw) {
    // The visible bit has to be back before RedrawWindow, which paints nothing for a window
    // without it.
    if (FLogHidden) SetWindowLongW(memo, GWL_STYLE, GetWindowLongW(memo, GWL_STYLE) | WS_VISIBLE);
    FLogHidden = false;
    SendMessageW(memo, WM_SETREDRAW, TRUE, 0);
    FLogRedraw = true;
    const ULONGLONG start = GetTickCount64();
    RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    const ULONGLONG end = GetTickCount64();
    // Nine times the duration of the paint must pass before the next: after 30 ms at least 270 ms,
    // so painting takes 30 of 300. For quick paints kLogPaintMs is the longer wait and decides.
    FLogPaintDue = end + std::max<ULONGLONG>(kLogPaintMs, 9 * (end - start));
  }
}

// The order matters: the folders lead to the settings folder, that to the settings file, and the
// file to the job, the window's place and the destination history.
void TMainForm::FormCreate(TObject*) {
  std::wstring programFiles;
  GetStandardPaths(AppPath, UserPath, programFiles);
  InitProgramInfo(L"Ferrowen", L"1.0", AboutLineText(), ProgVersDate, ProgVersName, 3);
  QvPath = FindMainProgram();
  Backup.SettingsDir = ProgramSettingsFolder(AppPath, ProgramPath);
  Backup.IniName = ProgramSettingsFile(Backup.SettingsDir, ProgramName);
  Backup.TaskDir = DeviceTaskFolder(Backup.SettingsDir, UserPath);
  // The default job and the present place go in before the settings are read into the same
  // structure.
  FSettings.Job = DefaultDeviceJob(Date());
  FSettings.Place = MainFormPlace(*this);
  // A settings file that could not be read is kept as it is: neither the
  // filter history nor the window's state at the end is written to it.
  Backup.SettingsError = ReadDeviceSettings(Backup.IniName, FSettings);
  if (Backup.SettingsError.empty())
    SetFilterDialogIni(Backup.IniName, L"FileFilter");
  else
    SetFilterDialogIni(L"", L"");
  PlaceMainForm(*Screen, this, FSettings.Place, false);
  Backup.Job = FSettings.Job;
  TStringList history;
  for (const auto& d : FSettings.DestHistory) history.Add(d);
  edDestDir->AssignList(history);
  // Comes after the stored job has been assigned, because that assignment would overwrite whatever
  // the arguments change in the job.
  Backup.ReadCommandLine(FArgs);

  ApplyStartStyle(Backup.UseDarkMode);
  UpdateCaption();
  imgWarning->SetVisible(false);
  PlaceDeviceValues();
  FitIntoMonitor();
}

// Puts the values 8 units behind the widest caption but not left of 100, so that long translated
// captions are not covered. At 96 dpi captions ending at 85 give 100, and captions ending at 120
// give 128.
void TMainForm::PlaceDeviceValues() {
  int right = 0;
  for (const TLabel* l : FDeviceCaptions) right = std::max(right, l->Left() + l->Width());
  const int left = std::max(right + MulDiv(8, PixelsPerInch(), 96), MulDiv(100, PixelsPerInch(), 96));
  for (TLabel* v : {laManu, laDesc, laType, laPower, laFirmware}) v->SetLeft(left);
}

void TMainForm::FitIntoMonitor() {
  const TRect work = Monitor().WorkareaRect;
  // Without a usable work area there is nothing to fit into, and the window stays as it is.
  if (work.Width() <= 0) return;
  const int frame = Width() - ClientWidth();
  // Limits the width only; top and height stay, and the window starts at the left of the work
  // area.
  if (Width() > work.Width()) SetBounds(work.Left, Top(), work.Width(), Height());
  // The anchors took what the window lacks of its designed width from the
  // right-hand column; its button pairs need room, so the device column
  // gives a quarter of it back, or more where their captions need it.
  const int lacking = std::max(MulDiv(DesignClientWidth, PixelsPerInch(), 96) + frame - Width(), 0);
  int widest = 0;
  for (TButton* b : {bbOpen, bbSave, bbSaveAs, bbShortcut, bbReset, bbInfo, bbHelp, bbQuit})
    widest = std::max(widest, CaptionWidth(b));
  const int pairs = 2 * widest + MulDiv(8, PixelsPerInch(), 96) - (bbStart->Width() + FFromDeviceColumn);
  // The total taken from the device column stays between 0 and what the window lacks, and delta is
  // the change against what was taken before. If a total of 50 is due and 20 were taken already,
  // delta is 30; it turns negative when the window has room again.
  const int delta = std::clamp(std::max(lacking / 4, pairs), 0, lacking) - FFromDeviceColumn;
  FFromDeviceColumn += delta;
  // The tree's right edge separates the device column from the rest. It is read before the loop,
  // since the tree itself becomes narrower in it.
  const int edge = tvObjects->Left() + tvObjects->Width();
  if (delta != 0) {
    for (TControl* c : Controls()) {
      const TRect r = c->BoundsRect();
      // Controls to the right of the edge move left by delta, and those anchored on the right also
      // grow by it, so that their right side stays. The warning picture ends at the edge but moves
      // without shrinking; the other controls that reach the edge lose width instead.
      if (r.Left >= edge || c == imgWarning)
        c->SetBounds(r.Left - delta, r.Top, r.Width() + ((c->Anchors() & akRight) && c != imgWarning ? delta : 0),
                     r.Height());
      else if (r.Right >= edge)
        c->SetWidth(r.Width() - delta);
    }
  }
  // The reload button ends before the warning beside it.
  bbRefresh->SetWidth(std::min(MulDiv(RefreshWidth, PixelsPerInch(), 96),
                               imgWarning->Left() - MulDiv(4, PixelsPerInch(), 96) - bbRefresh->Left()));
}

void TMainForm::FormShow(TObject*) {
  // FormClose puts the last used destination first in the history, so a job without one begins
  // with the most recent.
  if (edDestDir->Items.Count() > 0 && Backup.Job.Destination.empty()) Backup.Job.Destination = edDestDir->Items[0];
  ShowJob();
  FormResize(this);
  // The first device access is left to the timer, so that the handler can return and the window
  // come up before that work begins.
  tmStart->SetEnabled(true);
  bbSave->SetEnabled(false);
  bbShortcut->SetEnabled(false);
  // Set directly, because SetEditStatus returns without effect while no task has a name.
  Backup.EditStatus = esNew;
}

void TMainForm::FormResize(TObject*) {
  // Without the file list the controls are not there yet, and a resize has nothing to arrange.
  if (!lvFiles) return;
  // The buttons of the right-hand column share its width in two columns.
  const int gap = MulDiv(8, PixelsPerInch(), 96), half = (bbStart->Width() - gap) / 2;
  // With the start button 318 wide and a gap of 8, half is 155: the left buttons begin at 634 and
  // the right ones at 634 + 318 - 155 = 797, just as they were designed.
  for (TButton* b : {bbOpen, bbSave, bbSaveAs, bbShortcut}) b->SetBounds(bbStart->Left(), b->Top(), half, b->Height());
  for (TButton* b : {bbReset, bbInfo, bbHelp, bbQuit})
    b->SetBounds(bbStart->Left() + bbStart->Width() - half, b->Top(), half, b->Height());
  // The date column as wide as a date with its time needs in the user's
  // format (two-digit day, month and hour); the name column takes the rest.
  const int dateWidth = GetTextWidth(DateTimeToStr(EncodeDate(2000, 12, 28) + EncodeTime(20, 58, 58, 0)),
                                     lvFiles->Font()) + MulDiv(16, PixelsPerInch(), 96);
  lvFiles->SetColumnWidth(1, std::max(MulDiv(120, PixelsPerInch(), 96), dateWidth));
  lvFiles->SetColumnWidth(2, MulDiv(70, PixelsPerInch(), 96));
  // The 95 are the 70 of the size column and 25 to spare. The name column does not go below 60,
  // even if the list then has to scroll sideways.
  lvFiles->SetColumnWidth(0, std::max(lvFiles->ClientWidth() - lvFiles->ColumnWidth(1) - MulDiv(95, PixelsPerInch(), 96),
                                      MulDiv(60, PixelsPerInch(), 96)));
}

void TMainForm::FormKeyDown(TObject* Sender, WORD& Key, TShiftState) {
  if (Key != VK_F1) return;
  FormHelp(Sender);
  // A zero key counts as handled, so the focused control does not see F1; KeyPreview lets the form
  // have it first.
  Key = 0;
}

void TMainForm::FormHelp(TObject*) {
  if (ShowHelp) ShowHelp(L"qv-device.html");
}

void TMainForm::UpdateCaption() {
  SetCaption(ProgramCaption(_(L"Backup files from a portable device"),
                            Backup.TaskName.empty() ? L"" : DeleteExtension(ExtractFileName(Backup.TaskName))));
}

void TMainForm::tmStartTimer(TObject*) {
  // One tick is enough. The timer is stopped before the long step, or it could fire again while
  // that step handles messages.
  tmStart->SetEnabled(false);
  SetRunning(true);
  const bool close = Backup.RunStartStep();
  SetRunning(false);
  ShowDeviceList();
  if (Backup.Device()) {
    // The tree has to exist before SelectJobFolders can select in it. Without a device the
    // controls keep what FormShow put there.
    ShowDirectoryTree();
    ShowJob();
    SelectJobFolders();
  }
  UpdateCaption();
  if (!Backup.TaskName.empty()) bbShortcut->SetEnabled(true);
  if (close) {
    // The caller's exit code is filled before Close, which ends the window unless the close query
    // refuses.
    if (ExitCode) *ExitCode = Backup.ExitCode;
    Close();
  }
}

// Locks the start, open and device controls during a run and releases them afterwards. The log is
// brought up to date on release, when Backup is no longer busy and the memo may paint at once.
void TMainForm::SetRunning(bool Value) {
  const HWND focus = GetFocus();
  // Must be noted before the loop disables the controls, as a disabled window loses the focus. A
  // focus outside this form is not noted.
  if (Value && focus && IsChild(Handle(), focus)) FRunFocus = focus;
  for (TControl* c : std::initializer_list<TControl*>{bbStart, bbOpen, lbDevices, bbRefresh}) c->SetEnabled(!Value);
  if (Value) return;
  // The log as it stands, painted.
  ShowLog();
  // A control disabled with the focus took it along: it goes back to that
  // control, or to the first one, unless the user has put it elsewhere.
  if (!GetFocus() && GetActiveWindow() == Handle()) {
    HWND to = FRunFocus;
    // The remembered window may have been destroyed, disabled or hidden during the run; then the
    // form's first tab stop gets the focus.
    if (!to || !IsWindow(to) || !IsWindowEnabled(to) || !IsWindowVisible(to))
      to = GetNextDlgTabItem(Handle(), nullptr, FALSE);
    if (to) ::SetFocus(to);
  }
  // Forgotten after use, so that a later run does not go back to an old handle.
  FRunFocus = nullptr;
}

void TMainForm::FormCloseQuery(TObject*, bool& CanClose) {
  if (Backup.Running()) {
    // Said, and refused.
    CanClose = Backup.QueryClose();
    return;
  }
  Backup.Reports().Place = GetBottomLeftPos(bbOpen);
  // The controls are read before the question, so that a save made from it contains what they
  // show.
  ReadJob();
  CanClose = Backup.QueryClose();
  // If the user stays, the button matches the state after the question: enabled only for a named
  // task that still has changes.
  bbSave->SetEnabled(!Backup.TaskName.empty() && Backup.EditStatus == esChanged);
}

void TMainForm::FormClose(TObject*, TCloseAction&) {
  ReadJob();
  // Maximized or minimized bounds are not the user's chosen size, so the place read at the start
  // is kept in those states.
  if (WindowState() == wsNormal) FSettings.Place = MainFormPlace(*this);
  FSettings.Job = Backup.Job;
  const std::wstring dest = Backup.Job.Destination;
  if (!dest.empty()) {
    auto& h = FSettings.DestHistory;
    // Equal folders are removed whatever their case before the destination goes to the front:
    // "D:\A", "E:\B" and a new "e:\b" become "e:\b", "D:\A".
    h.erase(std::remove_if(h.begin(), h.end(), [&](const std::wstring& S) { return AnsiSameText(S, dest); }),
            h.end());
    h.insert(h.begin(), dest);
  }
  if (!Backup.SettingsError.empty()) return;
  try {
    WriteDeviceSettings(Backup.IniName, FSettings, ProgramName, ProgramVersionInfo.Version);
  } catch (const Exception& e) {
    // An unattended run has nobody to close a message, so the error goes to the log there.
    if (Backup.Unattended())
      Backup.Reports().LogLine(e.Message);
    else
      Backup.Reports().Error(e.Message);
  }
}

// ---- devices and tree ----

int TMainForm::LoadDeviceList(const std::wstring& Heading) {
  imgWarning->SetVisible(false);
  // Nodes and rows hold object indexes of the device shown so far, so they go before the list is
  // loaded anew.
  tvObjects->Clear();
  lvFiles->Clear();
  const int count = Backup.LoadDeviceList(Heading);
  lbDevices->Items.Assign(Backup.DeviceNames);
  return count;
}

// Fills the list box and marks the open device by its ID. If the ID is not in the list, index
// stays -1 and nothing is marked.
void TMainForm::ShowDeviceList() {
  lbDevices->Items.Assign(Backup.DeviceNames);
  int index = -1;
  if (TPortableDevice* device = Backup.Device()) {
    const TDeviceList& list = Backup.DevManager().DeviceList();
    for (int i = 0; i < list.Count() && i < lbDevices->Items.Count(); ++i)
      if (list.DeviceID(i) == device->DeviceID()) index = i;
  }
  lbDevices->SetItemIndex(index);
}

void TMainForm::lbDevicesClick(TObject*) {
  if (Backup.Running()) return;
  if (lbDevices->ItemIndex() >= 0) SelectDevice(lbDevices->ItemIndex(), true);
}

void TMainForm::bbRefreshClick(TObject*) {
  if (!Backup.Running()) LoadDeviceList(L"");
}

// Opens the device and rebuilds the tree for it. With SelectAll the folders right below the device
// node are selected and stored as the job's folders, replacing the previous ones.
void TMainForm::SelectDevice(int Index, bool SelectAll) {
  lbDevices->SetItemIndex(Index);
  imgWarning->SetVisible(false);
  Screen->SetCursor(crHourGlass);
  Backup.SelectDevice(Index);
  Screen->SetCursor(crDefault);
  // An index outside the names leaves the job's device name as it was.
  if (Index >= 0 && Index < static_cast<int>(Backup.DeviceNames.size()))
    Backup.Job.DeviceName = Backup.DeviceNames[Index];
  ShowDirectoryTree();
  if (SelectAll && tvObjects->TopCount() > 0) {
    TTreeNode* top = tvObjects->TopItem(0);
    tvObjects->ClearSelection();
    for (int i = 0; i < top->Count(); ++i) tvObjects->Select(top->Item(i), true);
    Backup.Job.Folders = SelectedFolders();
  }
}

void TMainForm::ShowDeviceInfo() {
  TPortableDevice* device = Backup.Device();
  if (!device) {
    gbDevice->SetCaption(L"");
    for (TLabel* l : {laManu, laDesc, laType, laPower, laFirmware}) l->SetCaption(L"");
    return;
  }
  gbDevice->SetCaption(Backup.Job.DeviceName);
  // A value the device does not give stays empty; the others still show.
  auto show = [](TLabel* Label, const std::function<std::wstring()>& Value) {
    std::wstring text;
    try {
      text = Value();
    } catch (const Exception&) {
    }
    Label->SetCaption(text);
  };
  // The values come as functions so that the device is asked inside show's own try block. Asked
  // here, one failing value would leave the remaining labels unfilled.
  show(laManu, [device] { return device->Manufacturer(); });
  show(laType, [device] { return device->DeviceTypeAsString(); });
  show(laDesc, [device] { return device->Description(); });
  show(laPower, [device] {
    return device->PowerSourceAsString() + L" (" + IntToStr(device->PowerLevel()) + L"%)";
  });
  show(laFirmware, [device] { return device->Firmware(); });
}

void TMainForm::ShowDirectoryTree() {
  tvObjects->Clear();
  lvFiles->Clear();
  ShowDeviceInfo();
  TPortableDevice* device = Backup.Device();
  if (!device) return;
  TPortableDeviceContent& content = *device->Content();
  // The warning stands for objects that could not be read, so the tree may lack some folders.
  imgWarning->SetVisible(content.ErrorObjects().Count() > 0);
  TPortableDeviceObject* top = content.DeviceObject();
  if (!top) return;
  TTreeNode* node = tvObjects->AddChild(nullptr, top->DisplayName(), IndexData(top->Index()));
  // Just the first level is added; deeper ones come from FillNode when a node is opened.
  AddFolderNodes(node, top->Index());
  node->Expand();
}

void TMainForm::AddFolderNodes(TTreeNode* Node, int ObjectIndex) {
  TPortableDevice* device = Backup.Device();
  if (!device) return;
  TPortableDeviceObject* object = device->Content()->GetObject(ObjectIndex);
  if (!object) return;
  for (int i = 0; i < object->ChildCount(); ++i) {
    TPortableDeviceObject* child = object->GetChild(i);
    if (!child) continue;
    const TObjectType type = child->ObjectType();
    // Files get no node; ShowFolderFiles lists them for the selected folder.
    if (type != otRoot && type != otFolder) continue;
    std::wstring name = child->DisplayName();
    // An object without a display name is shown by the last part of its ID, so that the node is
    // not blank.
    if (name.empty()) name = ExtractFileName(child->ObjectID());
    TTreeNode* node = tvObjects->AddChild(Node, name, IndexData(child->Index()));
    // The expand mark is set without looking for subfolders, which keeps this step short; FillNode
    // takes it away again if there are none.
    node->SetHasChildren(true);
  }
}

void TMainForm::FillNode(TTreeNode* Node) {
  // A node that has children was filled before; filling it again would double them.
  if (!Node || Node->Count() > 0) return;
  AddFolderNodes(Node, DataIndex(Node->Data));
  // The device gives its objects in its own order, so a level is sorted once it has been filled.
  tvObjects->AlphaSort(Node);
  if (Node->Count() == 0) Node->SetHasChildren(false);
}

void TMainForm::tvObjectsExpanding(TObject*, TTreeNode* Node, bool& AllowExpansion) {
  FillNode(Node);
  AllowExpansion = true;
}

void TMainForm::tvObjectsClick(TObject*) {
  if (TTreeNode* node = tvObjects->Selected()) ShowFolderFiles(DataIndex(node->Data));
}

void TMainForm::tvObjectsKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
  // Space without a modifier shows the folder's files like a click does; with Ctrl or Shift the
  // key goes on to the tree.
  if (Key == VK_SPACE && Shift == TShiftState()) {
    tvObjectsClick(Sender);
    Key = 0;
  }
}

// Searches one level only, the children of Parent or the top nodes when Parent is null, and gives
// null when that level has no node for the object.
TTreeNode* TMainForm::NodeOfObject(TTreeNode* Parent, int ObjectIndex) const {
  const int count = Parent ? Parent->Count() : tvObjects->TopCount();
  for (int i = 0; i < count; ++i) {
    TTreeNode* n = Parent ? Parent->Item(i) : tvObjects->TopItem(i);
    if (DataIndex(n->Data) == ObjectIndex) return n;
  }
  return nullptr;
}

// Selects the nodes of the job's folders. Nodes exist only for levels already opened, so the way
// to a folder is opened step by step from the device node.
void TMainForm::SelectJobFolders() {
  TPortableDevice* device = Backup.Device();
  if (!device || tvObjects->TopCount() == 0) return;
  TPortableDeviceContent& content = *device->Content();
  tvObjects->ClearSelection();
  for (const auto& path : Backup.Job.Folders) {
    TPortableDeviceObject* object = content.GetObjectByPath(path);
    // A folder of the job that this device does not have is passed over.
    if (!object) continue;
    // The chain of objects from below the device object down to this one.
    std::vector<int> chain;
    // Runs upwards through the parents and inserts at the front, so the chain reads from the top
    // down. For a folder DCIM\Camera on a storage it holds the storage, DCIM and Camera; the
    // device object, level 0, is left out as the walk starts at its node.
    for (TPortableDeviceObject* o = object; o && o->Level() > 0; o = content.GetObject(o->ParentIndex()))
      chain.insert(chain.begin(), o->Index());
    TTreeNode* node = tvObjects->TopItem(0);
    for (size_t i = 0; node && i < chain.size(); ++i) {
      // The children must be there before NodeOfObject can find the next one. If it finds none,
      // node becomes null, the loop ends and nothing is selected.
      FillNode(node);
      if (!node->Expanded()) node->Expand();
      node = NodeOfObject(node, chain[i]);
    }
    if (node) tvObjects->Select(node, true);
  }
}

// Gives the paths of the selected folders. The job keeps paths, which SelectJobFolders looks up
// again later, while a node's index refers to the content loaded now.
std::vector<std::wstring> TMainForm::SelectedFolders() const {
  std::vector<std::wstring> folders;
  TPortableDevice* device = Backup.Device();
  if (!device) return folders;
  for (int i = 0; i < tvObjects->SelectionCount(); ++i) {
    TTreeNode* node = tvObjects->Selections(i);
    // The device node itself is no folder to back up; selected alone it yields an empty list.
    if (node->Level() == 0) continue;
    if (TPortableDeviceObject* o = device->Content()->GetObject(DataIndex(node->Data))) folders.push_back(o->Path());
  }
  return folders;
}

// ---- files ----

void TMainForm::ShowFolderFiles(int Index) {
  TPortableDevice* device = Backup.Device();
  lvFiles->Clear();
  if (!device) return;
  TPortableDeviceObject* object = device->Content()->GetObject(Index);
  if (!object) return;
  Screen->SetCursor(crHourGlass);
  // The list does not repaint for every row added, and it is sorted once when all rows are in.
  lvFiles->BeginUpdate();
  for (int i = 0; i < object->ChildCount(); ++i) {
    TPortableDeviceObject* child = object->GetChild(i);
    if (!child || child->ObjectType() != otFile) continue;
    TListItem* item = lvFiles->AddItem(child->DisplayName());
    item->SetImageIndex(FileImageIndex(child->ContentType()));
    // The subitems follow the columns, date and then size; lvFilesCompare relies on column n being
    // subitem n - 1.
    item->AddSubItem(DateTimeToStr(child->LastWriteTime()));
    item->AddSubItem(FormatByteSize(false, true, L'\0', static_cast<int64_t>(child->Size())));
    item->Data = IndexData(child->Index());
  }
  lvFiles->EndUpdate();
  lvFiles->AlphaSort();
  Screen->SetCursor(crDefault);
}

void TMainForm::lvFilesColumnClick(TObject*, int Column) {
  lvFiles->Tag = NextSortTag(static_cast<int>(lvFiles->Tag), Column);
  // The pictures of all the headers are set again, which also removes the arrow from the column
  // sorted before.
  for (int i = 0; i < lvFiles->ColumnCount(); ++i)
    lvFiles->SetColumnImage(i, SortHeaderImage(static_cast<int>(lvFiles->Tag), i));
  lvFiles->AlphaSort();
}

void TMainForm::lvFilesCompare(TObject*, TListItem* Item1, TListItem* Item2, int& Compare) {
  const int tag = static_cast<int>(lvFiles->Tag);
  const int column = tag & 0xF;
  // Column 0 is the row's caption and the others are subitems, so column 2 reads SubItem(1), the
  // size. The rows are compared by the texts shown.
  auto text = [column](TListItem* Item) { return column == 0 ? Item->Caption() : Item->SubItem(column - 1); };
  Compare = CompareFileRows(tag, text(Item1), text(Item2));
}

// ---- job controls ----

void TMainForm::SetEditStatus(TEditStatus Status) {
  // Without a task name there is no file that Save could write to, so neither the status nor the
  // button changes.
  if (Backup.TaskName.empty()) return;
  Backup.SetEditStatus(Status);
  bbSave->SetEnabled(Status == esChanged);
}

void TMainForm::ConfigChange(TObject*) {
  // While ShowJob is filling the controls some still have old values; reading them now would
  // overwrite the job with a mixture of both.
  if (FShowing) return;
  ReadJob();
  SetEditStatus(esChanged);
}

void TMainForm::MakeCompressionControls() {
  // The controls are made together at first need, and cbZipComp stands for the whole group.
  // MakeLateControl is given the control after which the new one follows.
  if (cbZipComp) return;
  cbZipComp = MakeLateControl(*this, *paFileProc, cbComp, [this] {
    return Make<TCheckBox>(paFileProc, {.Caption = N_(L"as zip"), .Bounds = Bounds(20, 114, 140, 17),
                                        .OnClick = Bind(this, &TMainForm::cbCompClick)});
  });
  // The others follow the time slot's group, last in the panel.
  lbComp = MakeLateControl(*this, *paFileProc, gbTimeSlot, [this] {
    return Make<TLabel>(paFileProc, {.Caption = N_(L"No compression for these types:"), .Bounds = Bounds(4, 136, 0, 0)});
  });
  NoCompList = MakeLateControl(*this, *paFileProc, lbComp, [this] {
    auto* list = Make<TListBox>(paFileProc, {.Bounds = Bounds(4, 152, 300, 60)});
    list->SetColumns(6);
    return list;
  });
  bbNoComp = MakeLateControl(*this, *paFileProc, NoCompList,
                             [this] { return MakeGlyphButton(paFileProc, L"", Bounds(308, 152, 28, 25), DrawDots); });
  bbNoComp->OnClick = Bind(this, &TMainForm::bbNoCompClick);
  ShowNoCompTypes();
}

void TMainForm::ShowNoCompTypes() {
  if (!NoCompList) return;
  NoCompList->Items.Clear();
  for (const auto& t : Backup.Job.NoCompTypes) NoCompList->Items.Add(t);
  // This entry is for display only: bbNoCompClick builds its list from the job, not from these
  // items.
  if (Backup.Job.NoCompTypes.empty()) NoCompList->Items.Add(L"<ohne>");
}

void TMainForm::UpdateCompressionControls() {
  const bool comp = cbComp->Checked();
  if (comp) MakeCompressionControls();
  if (cbZipComp) {
    for (TControl* c : std::initializer_list<TControl*>{NoCompList, bbNoComp, lbComp, cbZipComp}) c->SetVisible(comp);
    // Unticking compression also clears the zip box, so that ReadJob does not get zip without
    // compression.
    if (!comp) cbZipComp->SetChecked(false);
  }
  // The design height at the form's resolution (the form may have been
  // scaled before any change of monitor was reported).
  const TRect before = paFileProc->BoundsRect();
  // Without compression the panel ends with the time slot's group. At 96 dpi it shrinks from 216
  // to 128 and its bottom edge from 430 to 342, so shift is -88 and the overwrite group moves from
  // 436 to 348.
  paFileProc->SetHeight(comp ? MulDiv(PHeight, PixelsPerInch(), 96) : gbTimeSlot->Top() + gbTimeSlot->Height());
  // What sits below the panel in its column follows its bottom edge.
  const int shift = paFileProc->Top() + paFileProc->Height() - before.Bottom;
  if (shift == 0) return;
  for (TControl* c : Controls()) {
    const TRect r = c->BoundsRect();
    // Compared with the old bounds: only controls that began below the panel and lie within its
    // width move, so the device column and the right-hand column keep their places.
    if (c != paFileProc && r.Top >= before.Bottom && r.Left >= before.Left && r.Right <= before.Right)
      c->SetTop(r.Top + shift);
  }
}

void TMainForm::cbCompClick(TObject* Sender) {
  UpdateCompressionControls();
  ConfigChange(Sender);
}

void TMainForm::bbNoCompClick(TObject*) {
  TStringList list;
  for (const auto& t : Backup.Job.NoCompTypes) list.Add(t);
  std::wstring text;
  if (SelectFromList(GetBottomLeftPos(bbNoComp), _(L"File types not to compress"), _(L"Type"), L"",
                     soEdit | soOrder | soMulti | soNoConfirm, 2, tcLower, BuiltinNoCompress, list, text)) {
    std::wstring joined;
    for (int i = 0; i < list.Count(); ++i)
      if (!list[i].empty()) joined += (joined.empty() ? L"" : L",") + list[i];
    Backup.Job.NoCompTypes = ParseNoCompTypes(joined);
  }
  FShowing = true;
  ShowJob();
  FShowing = false;
  SetEditStatus(esChanged);
}

void TMainForm::ShowFilterText() {
  lbRegular->SetVisible(FFilter.Regular());
  edFilterMask->SetText(FilterSummary(FFilter.Mode(), FFilter.Filter()));
}

void TMainForm::FilterBtnClick(TObject*) {
  if (!EditTextFilter(GetBottomLeftPos(FilterBtn), _(L"Filter for filenames"), _(L"Backup files"), FFilter, true,
                      true))
    return;
  // ReadJob does not read the filter, so an accepted one has to be put into the job here.
  Backup.Job.FilterRegular = FFilter.Regular();
  Backup.Job.FilterMode = FFilter.Mode();
  Backup.Job.Filter = FFilter.Filter();
  ShowFilterText();
  SetEditStatus(esChanged);
}

void TMainForm::ShowTimePeriod() {
  // ShowJob calls this with FShowing already set; restoring the old value instead of clearing it
  // keeps the guard up for the rest of ShowJob.
  const bool was = FShowing;
  FShowing = true;
  if (FromDate) {
    FromDate->SetKind(TmPeriod.Mode == tmToday ? dtkTime : dtkDate);
    // For "today from" the picker shows a time, so the time of day is added to the whole day of
    // Dat1: a DayTime of 0.75 shows 18:00.
    FromDate->SetDateTime(TmPeriod.Mode == tmToday ? std::floor(TmPeriod.Dat1) + TmPeriod.DayTime : TmPeriod.Dat1);
  }
  if (ToDate) ToDate->SetDateTime(TmPeriod.Dat2);
  if (reDays) reDays->SetValue(TmPeriod.Days);
  // A mode beyond the items of the combo is shown as the first one.
  cbTimeSlot->SetItemIndex(static_cast<int>(TmPeriod.Mode) <= tmPrevDays ? TmPeriod.Mode : 0);
  ShowTimeSlotControls();
  FShowing = was;
}

void TMainForm::ReadTimePeriod() {
  // A control not made yet has TmPeriod's value.
  if (FromDate) {
    const TDateTime from = FromDate->DateTime();
    if (FromDate->Kind() == dtkTime) {
      // Only the time of day counts, rounded to whole minutes, a day having 1440: 8:30:20 is
      // 510.33 minutes and becomes 510, which is 8:30.
      TmPeriod.DayTime = std::round((from - std::floor(from)) * 1440) / 1440;
    } else {
      TmPeriod.Dat1 = std::floor(from);
    }
  }
  if (ToDate) TmPeriod.Dat2 = std::floor(ToDate->DateTime());
  if (reDays) TmPeriod.Days = static_cast<int>(reDays->Value());
}

// Makes the controls a mode needs when they are first needed; they are kept after that, and
// ShowTimeSlotControls merely hides them.
void TMainForm::MakeTimeSlotControls(const TTimeSlotControls& Show) {
  // Each one goes into the tab order after those made before it in this
  // order (Slot: its place in it).
  const auto late = [this](int Slot, auto Make) {
    const TControl* const order[] = {lbFrom, lbTo, FromDate, ToDate, reDays, udDays, lbDays};
    // Looks for the last control already made among those before Slot. A date picker made while
    // there are no labels follows the combo; labels made later also follow the combo and so come
    // before the picker.
    const TControl* after = cbTimeSlot;
    for (int i = 0; i < Slot; ++i)
      if (order[i]) after = order[i];
    return MakeLateControl(*this, *gbTimeSlot, after, Make);
  };
  if (Show.FromTo && !lbFrom) {
    lbFrom = late(0, [this] { return Make<TLabel>(gbTimeSlot, {.Caption = N_(L"from:"), .Bounds = Bounds(8, 60, 0, 0)}); });
    lbTo = late(1, [this] { return Make<TLabel>(gbTimeSlot, {.Caption = N_(L"to:"), .Bounds = Bounds(8, 85, 0, 0)}); });
  }
  if (Show.FromDate && !FromDate) {
    FromDate = late(2, [this, &Show] {
      return Make<TDateTimePicker>(gbTimeSlot, {.Bounds = Bounds(44, 56, 118, 21)}, Show.FromIsTime ? dtkTime : dtkDate);
    });
    // The value is set before the event is bound, so that the first filling is not reported as a
    // change.
    FromDate->SetDateTime(Show.FromIsTime ? std::floor(TmPeriod.Dat1) + TmPeriod.DayTime : TmPeriod.Dat1);
    FromDate->OnChange = Bind(this, &TMainForm::FromDateChange);
  }
  if (Show.ToDate && !ToDate) {
    ToDate = late(3, [this] { return Make<TDateTimePicker>(gbTimeSlot, {.Bounds = Bounds(44, 81, 118, 21)}); });
    ToDate->SetDateTime(TmPeriod.Dat2);
    ToDate->OnChange = Bind(this, &TMainForm::ToDateChange);
  }
  if (Show.Days && !reDays) {
    reDays = late(4, [this] {
      auto* edit = Make<TRangeEdit>(gbTimeSlot, {.Bounds = Bounds(8, 56, 50, 21)});
      edit->SetMinValue(1);
      edit->SetMaxValue(9999);
      edit->SetValue(TmPeriod.Days);
      return edit;
    });
    reDays->OnChange = Bind(this, &TMainForm::ConfigChange);
    // Bound after scaling: it takes the edit's height and the form's width.
    udDays = late(5, [this] { return new TNumUpDown(gbTimeSlot); });
    udDays->SetAssociate(reDays);
    lbDays = late(6, [this] { return Make<TLabel>(gbTimeSlot, {.Caption = N_(L"days"), .Bounds = Bounds(84, 60, 0, 0)}); });
  }
}

void TMainForm::ShowTimeSlotControls() {
  const TTimeSlotControls show = TimeSlotControls(TmPeriod.Mode);
  // Must come first: the branches below use the controls of the mode without asking whether they
  // exist.
  MakeTimeSlotControls(show);
  for (TControl* c : std::initializer_list<TControl*>{FromDate, ToDate, reDays, udDays, lbFrom, lbTo, lbDays})
    if (c) c->SetVisible(false);
  // The row begins 1.6 combo heights below the combo's top: with top 18 and height 22 that is 18 +
  // 35 = 53.
  const int row = cbTimeSlot->Top() + static_cast<int>(std::lround(cbTimeSlot->Height() * 1.6));
  const int left = cbTimeSlot->Left();
  const int width = cbTimeSlot->Width();
  const int labelWidth = MulDiv(40, PixelsPerInch(), 96);
  const int step = MulDiv(25, PixelsPerInch(), 96);
  if (FromDate) {
    const bool wasTime = FromDate->Kind() == dtkTime;
    const TDateTime fromValue = FromDate->DateTime();
    FromDate->SetKind(show.FromIsTime ? dtkTime : dtkDate);
    FromDate->SetFormat(show.FromIsTime ? LocalePickerTimeFormat() : LocalePickerDateFormat());
    // The picker has one value for both kinds, so a change of kind needs a new one: day and stored
    // time for a time, the whole day for a date.
    if (wasTime != show.FromIsTime)
      FromDate->SetDateTime(show.FromIsTime ? std::floor(TmPeriod.Dat1) + TmPeriod.DayTime : std::floor(fromValue));
  }
  if (ToDate) ToDate->SetFormat(LocalePickerDateFormat());
  if (show.FromTo) {
    lbFrom->SetBounds(left, row + 4, labelWidth, lbFrom->Height());
    lbTo->SetBounds(left, row + step + 4, labelWidth, lbTo->Height());
    FromDate->SetBounds(left + labelWidth, row, width - labelWidth, FromDate->Height());
    ToDate->SetBounds(left + labelWidth, row + step, width - labelWidth, ToDate->Height());
    lbFrom->SetVisible(true);
    lbTo->SetVisible(true);
  } else {
    if (FromDate) FromDate->SetBounds(left, row, show.FromIsTime ? width * 2 / 3 : width, FromDate->Height());
    if (ToDate) ToDate->SetBounds(left, row, width, ToDate->Height());
  }
  if (FromDate) FromDate->SetVisible(show.FromDate);
  if (ToDate) ToDate->SetVisible(show.ToDate);
  if (show.Days) {
    reDays->SetBounds(left, row, MulDiv(50, PixelsPerInch(), 96), reDays->Height());
    // Associated again after the edit has moved, so that the arrows follow it; the label is then
    // placed by the arrows' right edge.
    udDays->SetAssociate(reDays);
    lbDays->SetBounds(udDays->Left() + udDays->Width() + MulDiv(6, PixelsPerInch(), 96), row + 4, lbDays->Width(),
                      lbDays->Height());
    reDays->SetVisible(true);
    udDays->SetVisible(true);
    lbDays->SetVisible(true);
  }
}

void TMainForm::cbTimeSlotCloseUp(TObject* Sender) {
  const int index = cbTimeSlot->ItemIndex();
  if (index < 0 || index == static_cast<int>(TmPeriod.Mode)) return;
  // The pickers are read while they still fit the old mode. After the change of kind a time would
  // be taken for a date, or the other way round.
  ReadTimePeriod();
  TmPeriod.Mode = static_cast<TTimeMode>(index);
  const bool was = FShowing;
  FShowing = true;
  ShowTimeSlotControls();
  FShowing = was;
  ConfigChange(Sender);
}

void TMainForm::FromDateChange(TObject* Sender) {
  if (FShowing) return;
  if (FromDate->Kind() == dtkTime) {
    ReadTimePeriod();
  } else {
    ReadTimePeriod();
    // FromDateChanged brings the rest of the period into line with the new start, so the second
    // picker is filled again from Dat2.
    FromDateChanged(TmPeriod);
    // Keeps ToDateChange from answering this change. Plain false afterwards is right, as the
    // method has already returned above if the flag was set.
    FShowing = true;
    if (ToDate) ToDate->SetDateTime(TmPeriod.Dat2);
    FShowing = false;
  }
  ConfigChange(Sender);
}

void TMainForm::ToDateChange(TObject* Sender) {
  if (FShowing) return;
  ReadTimePeriod();
  ToDateChanged(TmPeriod);
  // A picker that shows a time has no day to adjust, so it is left alone.
  if (FromDate && FromDate->Kind() == dtkDate) {
    FShowing = true;
    FromDate->SetDateTime(TmPeriod.Dat1);
    FShowing = false;
  }
  ConfigChange(Sender);
}

void TMainForm::ShowJob() {
  const bool was = FShowing;
  FShowing = true;
  const TDeviceJob& job = Backup.Job;
  rgOverwrite->SetItemIndex(job.Overwrite);
  cbArchive->SetChecked(job.ArchBit);
  cbComp->SetChecked(job.Compress);
  if (cbZipComp) cbZipComp->SetChecked(job.Compress && job.CompressAsZip);
  ShowNoCompTypes();
  FFilter.SetRegular(job.FilterRegular);
  // A stored filter text that is refused must not stop the display, so the error is dropped and
  // the remaining controls are still filled.
  try {
    FFilter.SetFilter(job.Filter);
  } catch (const EFilterError&) {
  }
  FFilter.SetMode(job.FilterMode);
  edDestDir->SetText(job.Destination);
  // The period is taken over before ShowTimePeriod, which makes and fills the time controls from
  // TmPeriod.
  TmPeriod = job.TimePeriod;
  ShowFilterText();
  ShowTimePeriod();
  UpdateCompressionControls();
  FShowing = was;
}

// Takes over what the controls hold. Filter, uncompressed types and device name are not read here,
// since their own handlers write them to the job.
void TMainForm::ReadJob() {
  TDeviceJob& job = Backup.Job;
  // No selection is -1 and counts as the first choice.
  job.Overwrite = std::max(rgOverwrite->ItemIndex(), 0);
  job.ArchBit = cbArchive->Checked();
  job.Compress = cbComp->Checked();
  job.CompressAsZip = cbZipComp && cbZipComp->Checked();
  job.Destination = edDestDir->Text();
  ReadTimePeriod();
  job.TimePeriod = TmPeriod;
  // Without a tree, as when no device is connected, the job keeps its folders; reading them would
  // give an empty list, and saving would lose them.
  if (tvObjects->TopCount() > 0) job.Folders = SelectedFolders();
}

void TMainForm::bbPhDirClick(TObject* Sender) {
  if (!PickPlaceholder) return;
  std::wstring placeholder;
  if (!PickPlaceholder(GetBottomLeftPos(bbPhDir), placeholder)) return;
  std::wstring text = edDestDir->Text();
  // Tag 4 means position 3, and Tag 0 the end of the text. The position is limited to the text's
  // length, as the text may have become shorter since.
  const size_t pos = edDestDir->Tag > 0 ? std::min<size_t>(edDestDir->Tag - 1, text.size()) : text.size();
  text.insert(pos, placeholder);
  edDestDir->SetText(text);
  // Set behind the inserted text, so that a second placeholder follows the first: position 3 and 5
  // characters give Tag 9.
  edDestDir->Tag = static_cast<intptr_t>(pos + placeholder.size() + 1);
  ConfigChange(Sender);
}

void TMainForm::bbDestDirClick(TObject* Sender) {
  if (!PickDirectory) return;
  std::wstring dir = edDestDir->Text();
  const size_t ph = dir.find(L'%');
  // The picker needs a real folder, so the text is cut at the first placeholder and then back to
  // the last full folder: "D:\Backup\x%" starts at "D:\Backup\".
  if (ph != std::wstring::npos) dir = ExtractFilePath(dir.substr(0, ph));
  while (!dir.empty() && !DirectoryExists(dir)) {
    const std::wstring parent = ParentFolder(dir);
    // At the root the parent is the folder itself; without this test a missing drive would keep
    // the loop going forever.
    if (parent == dir) break;
    dir = parent;
  }
  if (!PickDirectory(_(L"Select destination directory"), dir)) return;
  edDestDir->AddItem(dir);
  edDestDir->SetText(dir);
  ConfigChange(Sender);
}

void TMainForm::bbResetClick(TObject*) {
  if (Backup.Reports().Report({.Kind = mdtConfirmYesNo, .Text = _(L"Reset to default configuration") + L"?",
                               .Default = raNo, .Place = GetBottomLeftPos(bbReset)}) != raYes)
    return;
  TDeviceJob& job = Backup.Job;
  // Overwriting, compression, filter mode, time slot and folders are reset; destination, archive
  // bit, filter text and the list of uncompressed types stay.
  job.Overwrite = orWhenOlder;
  job.Compress = job.CompressAsZip = false;
  job.FilterMode = fmOff;
  job.TimePeriod = DefaultTimePeriod(Date());
  job.Folders.clear();
  ShowJob();
  // Otherwise the next ReadJob would put the folders still selected back into the job.
  tvObjects->ClearSelection();
  SetEditStatus(esChanged);
}

void TMainForm::bbInfoClick(TObject*) {
  InfoDialogPos(GetBottomLeftPos(bbInfo), ProgramInfoText(QvPath, ProgVersDate, 3));
}

void TMainForm::bbCopyClick(TObject*) {
  const std::wstring sel = meProgress->SelText();
  // Copies the selected part of the log, or the whole of it when nothing is selected.
  Clipboard().SetAsText(sel.empty() ? meProgress->Text() : sel);
}

void TMainForm::bbQuitClick(TObject*) { Close(); }

// ---- tasks and the run ----

void TMainForm::bbOpenClick(TObject*) {
  if (Backup.Running()) return;
  Backup.Reports().Place = GetBottomLeftPos(bbOpen);
  // The current input goes into the job first, so that Backup sees unsaved changes before another
  // task takes its place.
  ReadJob();
  const TTaskOpen opened = Backup.OpenTask();
  if (opened == toCancelled) return;
  ShowDeviceList();
  ShowDirectoryTree();
  ShowJob();
  SelectJobFolders();
  UpdateCaption();
  // The display is refreshed for any result but a cancel, while the buttons change only when a
  // task was really loaded.
  if (opened == toLoaded) {
    bbSave->SetEnabled(false);
    bbShortcut->SetEnabled(true);
  }
}

void TMainForm::bbSaveClick(TObject* Sender) {
  // A job that was never saved has no file name yet, so it takes the way of Save as.
  if (Backup.TaskName.empty()) {
    bbSaveAsClick(Sender);
    return;
  }
  ReadJob();
  if (Backup.SaveTask(Backup.TaskName)) {
    // Only after a successful save; on failure the button stays as it was, for another try.
    bbSave->SetEnabled(false);
    bbShortcut->SetEnabled(true);
  }
  UpdateCaption();
}

void TMainForm::bbSaveAsClick(TObject*) {
  ReadJob();
  if (Backup.SaveTaskAs()) {
    bbSave->SetEnabled(false);
    bbShortcut->SetEnabled(true);
  }
  UpdateCaption();
}

void TMainForm::bbShortcutClick(TObject*) { Backup.CreateDesktopShortcut(); }

void TMainForm::bbStartClick(TObject*) {
  if (Backup.Running()) return;
  // The backup works from Backup.Job, so the controls are read before they are locked.
  ReadJob();
  SetRunning(true);
  Backup.ClearLog();
  try {
    Backup.BackupDeviceFolders();
  } catch (...) {
    // An exception must not leave the controls locked; it is passed on after they have been
    // released.
    SetRunning(false);
    throw;
  }
  SetRunning(false);
}
