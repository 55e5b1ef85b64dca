/*
 * Shows the tasks of a TSchedTaskList in a modal list with a details panel and lets the user act
 * on the selected one. Execute makes the list, fills the rows, runs the dialog and turns its end
 * into a TSelectTaskResult. Changes to the list come in through FillTaskList or the timer's poll;
 * both end in ShowRows, which rebuilds the rows and shows the selected task's details.
 * SelectedTaskIndex, set by ShowTaskDetails, is the index the switch, run and delete handlers work
 * with, and -1 stops them. The small view functions at the top decide states without touching a
 * control.
 */
#include "platform/rtl/Win.h"
#include "scheduling/ui/SelSchedTaskDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FileCtrl.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Handles.h"

#include <algorithm>

// ---- views ----

TSwitchView EnabledStateView(TWinTaskStatus Status) {
  // A running task comes out as on and green but not switchable, because Enabled asks for ready or
  // disabled while On only excludes disabled.
  TSwitchView v;
  v.Enabled = Status == tsReady || Status == tsDisabled;
  v.On = Status != tsDisabled;
  v.ThumbColor = v.On ? clGreen : clRed;
  return v;
}

// The hint is returned untranslated; ShowRunState translates it when it goes on the button. Glyph
// is an index into ilRunState, so it depends on the order in which AddRunGlyphs adds its pictures.
TRunButtonView RunStateView(TWinTaskStatus Status) {
  TRunButtonView v;
  v.Enabled = Status != tsDisabled;
  v.Glyph = Status == tsRunning ? 1 : 0;
  v.Hint = Status == tsRunning ? DN_(L"Stop task") : DN_(L"Run task");
  return v;
}

// The task index is handed back however the dialog ended, the trigger index only after OK. With OK
// and two triggers but no line selected (-1) the trigger is 0; with no triggers it is -1. No
// selected task or a deletion outranks the button, so OK after a deletion still gives stChanged.
TSelectTaskResult SelectTaskResult(int ModalResult, int SelectedTaskIndex, bool Changed, int TriggerCount,
                                   int TriggerLine, int& ATaskIndex, int& ATrgIndex) {
  ATaskIndex = SelectedTaskIndex;
  if (ModalResult == mrOk) ATrgIndex = TriggerCount == 0 ? -1 : std::max(TriggerLine, 0);
  if (SelectedTaskIndex < 0 || Changed) return stChanged;
  return ModalResult == mrOk ? stChosen : stClosed;
}

// ---- pictures ----

namespace {

// The pictures are drawn on this colour, which the image lists take as their mask. A picture must
// not use it for a part that should be seen.
const TColor KeyColor = RGB(255, 0, 255);

// Sizes and wipes the bitmap, so one bitmap can serve for several pictures in turn. It leaves the
// canvas brush on the key colour.
TBitmap& Blank(TBitmap& B, int S) {
  B.SetSize(S, S);
  B.Canvas().BrushColor = KeyColor;
  B.Canvas().FillRect(TRect(0, 0, S, S));
  return B;
}

// Pen and brush have the same colour, so the outline does not show as a border. The select guards
// are declared after the GDI objects and so are destroyed before them: an object still selected
// into a device context must not be deleted.
void Shape(TCanvas& C, COLORREF Colour, const std::vector<TPoint>& Points) {
  const TGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, Colour));
  const TGdiObject<HBRUSH> brush(CreateSolidBrush(Colour));
  const TSelectGuard selectPen(C.Handle(), pen.get());
  const TSelectGuard selectBrush(C.Handle(), brush.get());
  std::vector<POINT> p;
  for (const TPoint& t : Points) p.push_back(POINT{t.X, t.Y});
  ::Polygon(C.Handle(), p.data(), static_cast<int>(p.size()));
}

// 0 run (a green triangle), 1 stop (a red square).
void AddRunGlyphs(TImageList& List) {
  // The points are fractions of the list's width. At 24 pixels the triangle is (6,4), (20,12),
  // (6,20) and the square runs from (6,6) to (18,18).
  const int s = List.Width();
  TBitmap b;
  Shape(Blank(b, s).Canvas(), RGB(0x20, 0xA0, 0x20), {{s / 4, s / 6}, {s * 5 / 6, s / 2}, {s / 4, s * 5 / 6}});
  List.Add(b, KeyColor);
  Shape(Blank(b, s).Canvas(), RGB(0xD0, 0x20, 0x20), {{s / 4, s / 4}, {s * 3 / 4, s / 4}, {s * 3 / 4, s * 3 / 4}, {s / 4, s * 3 / 4}});
  List.Add(b, KeyColor);
}

// 0 succeeded (a green tick), 1 failed (a red disc with a white cross).
void AddResultGlyphs(TImageList& List) {
  // At 16 pixels the tick goes from (3,8) down to (6,12) and up to (12,4), with a pen of max(2, 16
  // / 7) = 2 pixels.
  const int s = List.Width();
  TBitmap b;
  {
    TCanvas& c = Blank(b, s).Canvas();
    c.PenColor = RGB(0x20, 0xA0, 0x20);
    c.PenWidth = std::max(2, s / 7);
    c.MoveTo(s / 5, s / 2);
    c.LineTo(s * 2 / 5, s * 3 / 4);
    c.LineTo(s * 4 / 5, s / 4);
  }
  List.Add(b, KeyColor);
  {
    TCanvas& c = Blank(b, s).Canvas();
    const TGdiObject<HBRUSH> brush(CreateSolidBrush(RGB(0xD0, 0x20, 0x20)));
    const TGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(0xD0, 0x20, 0x20)));
    {
      // The inner block ends the guards before the white cross is drawn, so that the cross is
      // drawn with the canvas's own pen and not with the red one selected here.
      const TSelectGuard selectBrush(c.Handle(), brush.get());
      const TSelectGuard selectPen(c.Handle(), pen.get());
      Ellipse(c.Handle(), 1, 1, s - 1, s - 1);
    }
    c.PenColor = RGB(255, 255, 255);
    c.PenWidth = std::max(2, s / 8);
    c.MoveTo(s / 3, s / 3);
    c.LineTo(s * 2 / 3, s * 2 / 3);
    c.MoveTo(s * 2 / 3, s / 3);
    c.LineTo(s / 3, s * 2 / 3);
  }
  List.Add(b, KeyColor);
}

// 0 ascending, 1 descending: small grey triangles.
void AddSortArrows(TImageList& List) {
  // Y grows downwards: at 16 pixels the first triangle has its base at y 10 and its tip at y 6, so
  // it points up, and the second is its mirror image.
  const int s = List.Width();
  TBitmap b;
  Shape(Blank(b, s).Canvas(), RGB(0x70, 0x70, 0x70), {{s / 4, s * 5 / 8}, {s * 3 / 4, s * 5 / 8}, {s / 2, s * 3 / 8}});
  List.Add(b, KeyColor);
  Shape(Blank(b, s).Canvas(), RGB(0x70, 0x70, 0x70), {{s / 4, s * 3 / 8}, {s * 3 / 4, s * 3 / 8}, {s / 2, s * 5 / 8}});
  List.Add(b, KeyColor);
}

// Reads back the task index that ShowRows stored in the pointer-sized Data field; Data is a number
// here and must not be followed as a pointer.
int ItemTaskIndex(const TListItem* Item) { return static_cast<int>(reinterpret_cast<intptr_t>(Item->Data)); }
// The last run's result code, which ShowRows stores with the sub-items. An item without stored
// values counts as 0, which is drawn as success and has no balloon.
int ItemResult(const TListItem* Item) {
  return Item->SubItemObjects.empty() ? 0 : static_cast<int>(Item->SubItemObjects.front());
}

}  // namespace

// ---- TSelectSchedTaskDialog ----

TSelectSchedTaskDialog::TSelectSchedTaskDialog() {
  HintKey = true;
  SetCaption(DN_(L"Select Scheduled Task"));
  SetBorderIcons(biSystemMenu | biMaximize);
  Position = poScreenCenter;
  SetClientSize(640, 520);

  ilRunState = std::make_unique<TImageList>(24, 24);
  AddRunGlyphs(*ilRunState);
  ilTaskResult = std::make_unique<TImageList>(16, 16);
  AddResultGlyphs(*ilTaskResult);
  imgHeader = std::make_unique<TImageList>(16, 16);
  AddSortArrows(*imgHeader);
  // This list holds no picture. As the view's state images it sets the row height, here 20 pixels.
  imlDummy = std::make_unique<TImageList>(1, 20);
  // The row height list is left out here because the handler for a changed resolution resizes it
  // itself.
  ScaledImageLists = {ilRunState.get(), ilTaskResult.get()};

  gbDetails = new TGroupBox(this);
  gbDetails->SetAlign(alBottom);
  gbDetails->SetHeight(264);
  const int col2 = 322, w1 = 304, w2 = 306;
  const TAnchors stretched = akLeft | akTop | akRight;
  edApplication = Make<TLabeledEdit>(gbDetails, {.Caption = DN_(L"Application:"), .Bounds = Bounds(10, 38, w1, 21)});
  edParameters =
      Make<TLabeledEdit>(gbDetails, {.Caption = DN_(L"Command line parameters:"), .Bounds = Bounds(10, 80, w1, 21)});
  edWorkDir =
      Make<TLabeledEdit>(gbDetails, {.Caption = DN_(L"Start in (optional):"), .Bounds = Bounds(10, 122, w1, 21)});
  edComment = Make<TLabeledEdit>(gbDetails, {.Caption = DN_(L"Description:"), .Bounds = Bounds(10, 164, w1, 21)});
  edCreator = Make<TLabeledEdit>(
      gbDetails, {.Caption = DN_(L"Creator:"), .Bounds = Bounds(col2, 38, w2, 21), .Anchors = stretched});
  edStatus = Make<TLabeledEdit>(
      gbDetails, {.Caption = DN_(L"Created:"), .Bounds = Bounds(col2, 80, w2, 21), .Anchors = stretched});
  edUserAccount = Make<TLabeledEdit>(
      gbDetails, {.Caption = DN_(L"User account:"), .Bounds = Bounds(col2, 122, w2, 21), .Anchors = stretched});
  for (TLabeledEdit* e : {edApplication, edParameters, edWorkDir, edComment, edCreator, edStatus, edUserAccount})
    e->SetReadOnly(true);
  laSchedule = Make<TLabel>(gbDetails, {.Caption = DN_(L"Time schedule:"), .Bounds = Bounds(col2, 148, 200, 15)});
  lbTriggers = Make<TListBox>(gbDetails, {.Bounds = Bounds(col2, 164, w2, 52), .Anchors = stretched});
  laSchedule->FocusControl = lbTriggers;

  laEnabled = Make<TLabel>(gbDetails, {.Caption = DN_(L"Enabled:"), .Bounds = Bounds(10, 232, 60, 15)});
  // Its state, colour and usability are set for each task by ShowEnabledState; the values given
  // here last until the first details are shown.
  tsStatus = Make<TToggleSwitch>(gbDetails, {.Bounds = Bounds(74, 228, 90, 22)});
  tsStatus->SetStateCaptions(DN_(L"Yes"), DN_(L"No"));
  tsStatus->SetThumbColor(clRed);
  tsStatus->SetSwitchWidth(40);
  btbRun = new TBitBtn(gbDetails);
  btbRun->SetBounds(176, 223, 31, 31);
  btbRun->Images = ilRunState.get();
  btbRun->ImageIndex = 0;
  btbRun->SetHint(DN_(L"Run task"));
  btbEdit = new TBitBtn(gbDetails);
  btbEdit->SetCaption(DN_(L"Edit task"));
  btbEdit->SetBounds(292, 224, 106, 28);
  // The modal result closes the dialog as OK, after FormCloseQuery has agreed.
  btbEdit->ModalResult = mrOk;
  btbEdit->SetDefault(true);
  // Has no modal result: deleting keeps the dialog open unless btnDeleteClick finds the list empty
  // afterwards.
  btnDelete = new TBitBtn(gbDetails);
  btnDelete->SetCaption(DN_(L"Delete task"));
  btnDelete->SetBounds(408, 224, 106, 28);
  btbCancel = new TBitBtn(gbDetails);
  btbCancel->SetCaption(DN_(L"Close"));
  btbCancel->SetBounds(524, 224, 106, 28);
  btbCancel->ModalResult = mrCancel;
  btbCancel->SetCancel(true);
  for (TControl* b : {static_cast<TControl*>(btbEdit), static_cast<TControl*>(btnDelete),
                      static_cast<TControl*>(btbCancel)})
    b->SetAnchors(akRight | akTop);

  lvTasks = new TListView(this, vsReport, true);
  // Takes the room that the details panel, aligned to the bottom, leaves over.
  lvTasks->SetAlign(alClient);
  lvTasks->AddColumn(DN_(L"Name"), 200);
  lvTasks->AddColumn(DN_(L"Status"), 80);
  lvTasks->AddColumn(DN_(L"Last run time"), 150);
  lvTasks->AddColumn(DN_(L"Next run time"), 120);
  lvTasks->SetRowSelect(true);
  lvTasks->SetGridLines(true);
  lvTasks->SetHideSelection(false);
  lvTasks->SetSmallImages(imgHeader.get());
  lvTasks->SetStateImages(imlDummy.get());
  lvTasks->Tag = FSort.Tag();

  // Off until FormShow, because the timer's handler uses FList, which does not exist before
  // Execute.
  tmUpdate = new TTimer(this);
  tmUpdate->SetEnabled(false);
  tmUpdate->SetInterval(1000);
  bhSchedule = new TBalloonHint(lvTasks);
  bhSchedule->SetDelay(100);

  lvTasks->OnSelectItem = Bind(this, &TSelectSchedTaskDialog::lvTasksSelectItem);
  lvTasks->OnColumnClick = Bind(this, &TSelectSchedTaskDialog::lvTasksColumnClick);
  lvTasks->OnCompare = Bind(this, &TSelectSchedTaskDialog::lvTasksCompare);
  lvTasks->OnDrawItem = Bind(this, &TSelectSchedTaskDialog::lvTasksDrawItem);
  lvTasks->OnMouseMove = Bind(this, &TSelectSchedTaskDialog::lvTasksMouseMove);
  // A double click presses the edit button, so it takes the same way out as the button, modal
  // result and close query included.
  lvTasks->OnDblClick = [this](TObject*) { btbEdit->Click(); };
  tsStatus->OnClick = Bind(this, &TSelectSchedTaskDialog::tsStatusClick);
  btbRun->OnClick = Bind(this, &TSelectSchedTaskDialog::btbRunClick);
  btnDelete->OnClick = Bind(this, &TSelectSchedTaskDialog::btnDeleteClick);
  tmUpdate->OnTimer = Bind(this, &TSelectSchedTaskDialog::tmUpdateTimer);
  // The column texts are translated after construction, which clears the
  // header's images: the sort arrow goes on afterwards.
  OnCreate = [this](TObject*) { lvTasks->SetColumnImage(FSort.Column, FSort.Descending ? 1 : 0); };
  OnShow = Bind(this, &TSelectSchedTaskDialog::FormShow);
  OnClose = Bind(this, &TSelectSchedTaskDialog::FormClose);
  OnCloseQuery = Bind(this, &TSelectSchedTaskDialog::FormCloseQuery);
  OnResize = Bind(this, &TSelectSchedTaskDialog::FormResize);
  OnAfterMonitorDpiChanged = [this](TObject*, int OldDPI, int NewDPI) {
    // A new list of the row's height: the view lets go of the old one.
    imlDummy->SetSize(1, MulDiv(imlDummy->Height(), NewDPI, OldDPI));
    lvTasks->SetStateImages(imlDummy.get());
    FitToCaptions();
  };
}

// Places the buttons from right to left, each at the width of its caption, so it has to run after
// the captions are translated and again after a change of resolution. With 640 pixels inside the
// panel, buttons 106 wide and a gap of 10, they land at 524, 408 and 292.
void TSelectSchedTaskDialog::FitToCaptions() {
  const int gap = ScaleToFormDpi(10, this);
  int right = gbDetails->ClientWidth() - gap;
  for (TBitBtn* b : {btbCancel, btnDelete, btbEdit}) {
    FitWidthToCaption(b);
    b->SetLeft(right - b->Width());
    right = b->Left() - gap;
  }
  // Shrunk by the user, the buttons keep clear of the run button and the
  // stretched column a strip right of the fixed one; the list a few rows.
  const int frame = ClientWidth() - gbDetails->ClientWidth();
  // After the loop, right lies one gap left of the edit button. In the example it is 282, so the
  // buttons need 207 + 640 - 282 = 565 pixels and the columns 322 + 120 + 10 = 452; the larger one
  // counts.
  const int buttons = btbRun->Left() + btbRun->Width() + gbDetails->ClientWidth() - right;
  const int columns = edCreator->Left() + MulDiv(120, PixelsPerInch(), 96) + gap;
  SetMinClientSize(frame + std::max(buttons, columns), gbDetails->Height() + MulDiv(100, PixelsPerInch(), 96));
}

TSelectSchedTaskDialog::~TSelectSchedTaskDialog() = default;

TSelectTaskResult TSelectSchedTaskDialog::Execute(const std::wstring& ATitle, TWinTaskScheduler& ATaskSchedule,
                                                  const std::wstring& AFilter, int& ATaskIndex, int& ATrgIndex) {
  SetCaption(TranslateText(TextDomain, DN_(L"Select Scheduled Task")) + L" (" + ATitle + L")");
  // The dialog can be kept and asked again, so the task list, the selection and the changed mark
  // start anew with each question.
  FList = std::make_unique<TSchedTaskList>(ATaskSchedule, AFilter);
  SelectedTaskIndex = -1;
  Changed = false;
  // Leaves before the dialog is shown and before the caller's indexes are touched.
  if (FillTaskList(true) == 0) return stNoTask;
  // ShowRows would stay on a task of the same name selected in an earlier question; a new question
  // starts at the first row.
  lvTasks->SetItemIndex(0);
  ShowTaskDetails(lvTasks->Selected());
  // Done here and not in the constructor, since the captions are translated after construction.
  FitToCaptions();
  SetActiveControl(lvTasks);
  const int modalResult = ShowModal();
  int taskIndex = ATaskIndex, trgIndex = ATrgIndex;
  // Worked out while the list and the trigger box still hold the state the user left them in.
  const TSelectTaskResult result = SelectTaskResult(modalResult, SelectedTaskIndex, Changed,
                                                    FList->TriggerCount(SelectedTaskIndex), lbTriggers->ItemIndex(),
                                                    taskIndex, trgIndex);
  ATaskIndex = taskIndex;
  ATrgIndex = trgIndex;
  tmUpdate->SetEnabled(false);
  bhSchedule->HideHint();
  return result;
}

// Returns the number of rows. The view is rebuilt even when there are none, so that it does not
// keep old rows. Callers have to deal with an empty list themselves, as ShowRows then leaves
// SelectedTaskIndex alone.
int TSelectSchedTaskDialog::FillTaskList(bool Reload) {
  const int n = FList->Fill(Reload);
  ShowRows();
  return n;
}

void TSelectSchedTaskDialog::ShowRows() {
  // Clearing and selecting rows raises selection events; with this flag set lvTasksSelectItem
  // ignores them, and the details are shown once at the end.
  FFilling = true;
  // The selection stays on its task, found again by name: the new rows may
  // sort differently, and a new enumeration renumbers the tasks.
  const TListItem* selected = lvTasks->Selected();
  const bool hadSelection = selected != nullptr;
  const std::wstring selectedName = hadSelection ? selected->Caption() : L"";
  lvTasks->BeginUpdate();
  lvTasks->Clear();
  for (const TTaskRow& row : FList->Rows()) {
    TListItem* item = lvTasks->AddItem(row.Name);
    // The index is that of the current enumeration, which is why it is stored anew with each
    // rebuild and not used to find the old selection.
    item->Data = reinterpret_cast<void*>(static_cast<intptr_t>(row.TaskIndex));
    item->AddSubItem(row.Status);
    item->AddSubItem(row.LastRun);
    item->AddSubItem(row.NextRun);
    item->SubItemObjects = {row.LastResult, row.LastResult};
  }
  // Sorting comes before the search for the old selection, because the search yields a row
  // position.
  lvTasks->AlphaSort();
  const int count = lvTasks->ItemCount();
  // Row 0 is the fallback when nothing was selected or the selected task is gone.
  int index = 0;
  for (int i = 0; hadSelection && i < count; ++i)
    if (lvTasks->Item(i)->Caption() == selectedName) index = i;
  if (count > 0) lvTasks->SetItemIndex(index);
  lvTasks->EndUpdate();
  FFilling = false;
  if (count > 0) ShowTaskDetails(lvTasks->Selected());
}

// A text too long for the box is shortened and put in full into the hint. A text that fits gets no
// hint, which also removes the one left by the task shown before.
void TSelectSchedTaskDialog::FitTextToEdit(TEdit* Edit, const std::wstring& Text) {
  const std::wstring shown = MinimizeName(Text, Edit->Font(), Edit->ClientWidth() - ScaleToFormDpi(6, this));
  Edit->SetText(shown);
  const bool cut = shown.size() < Text.size();
  Edit->SetHint(cut ? Text : L"");
  Edit->ShowHint = cut;
}

void TSelectSchedTaskDialog::ShowTaskDetails(TListItem* Item) {
  // With no row selected only the index is reset; the panel keeps its last texts.
  if (!Item) {
    SelectedTaskIndex = -1;
    return;
  }
  const int taskIndex = ItemTaskIndex(Item);
  const TTaskDetails d = FList->Details(taskIndex);
  gbDetails->SetCaption(d.Caption);
  FitTextToEdit(edUserAccount, d.UserAccount);
  FitTextToEdit(edComment, d.Comment);
  FitTextToEdit(edStatus, d.Created);
  FitTextToEdit(edCreator, d.Creator);
  if (d.HasAction) {
    FitTextToEdit(edApplication, d.Application);
    FitTextToEdit(edParameters, d.Parameters);
    FitTextToEdit(edWorkDir, d.WorkDir);
  }
  ShowEnabledState(d.Status);
  ShowRunState(d.Status);
  lbTriggers->Items.Assign(d.Triggers);
  // The list box has to be told how far it can scroll sideways: the widest line plus a small
  // margin, or 0 when that fits and no scrolling is needed.
  int widest = 0;
  for (const std::wstring& line : d.Triggers) widest = std::max(widest, GetTextWidth(line, lbTriggers->Font()));
  widest += ScaleToFormDpi(6, this);
  lbTriggers->SetScrollWidth(widest > lbTriggers->ClientWidth() ? widest : 0);
  // From here on the switch, run and delete handlers work on this task.
  SelectedTaskIndex = taskIndex;
}

void TSelectSchedTaskDialog::UpdateSwitchColor() { tsStatus->SetThumbColor(tsStatus->IsOn() ? clGreen : clRed); }

void TSelectSchedTaskDialog::ShowEnabledState(TWinTaskStatus Status) {
  const TSwitchView v = EnabledStateView(Status);
  tsStatus->SetEnabled(v.Enabled);
  tsStatus->SetState(v.On ? tssOn : tssOff);
  UpdateSwitchColor();
}

void TSelectSchedTaskDialog::ShowRunState(TWinTaskStatus Status) {
  const TRunButtonView v = RunStateView(Status);
  btbRun->SetEnabled(v.Enabled);
  btbRun->ImageIndex = v.Glyph;
  btbRun->SetHint(TranslateText(TextDomain, v.Hint));
  btbRun->Invalidate();
}

void TSelectSchedTaskDialog::lvTasksSelectItem(TObject*, TListItem*, bool) {
  // The event comes for a row losing the selection as well as for one gaining it, so the view is
  // asked for its present selection, which may be none.
  if (!FFilling) ShowTaskDetails(lvTasks->Selected());
}

void TSelectSchedTaskDialog::lvTasksColumnClick(TObject*, int Column) {
  // Takes the arrow off the column sorted before; the new one goes on after Click has settled the
  // direction.
  for (int i = 0; i < lvTasks->ColumnCount(); ++i) lvTasks->SetColumnImage(i, -1);
  FSort.Click(Column);
  lvTasks->SetColumnImage(Column, FSort.Descending ? 1 : 0);
  lvTasks->Tag = FSort.Tag();
  lvTasks->AlphaSort();
}

void TSelectSchedTaskDialog::lvTasksCompare(TObject*, TListItem* Item1, TListItem* Item2, int& Compare) {
  const int c = FSort.Column;
  // Column 0 is the item's caption, so column 2 is sub-item 1.
  auto text = [c](const TListItem* I) { return c == 0 ? I->Caption() : I->SubItem(c - 1); };
  Compare = CompareTaskTexts(c, text(Item1), text(Item2), FSort.Descending);
}

TRect TSelectSchedTaskDialog::ResultImageRect(const TListItem& Item) const {
  const TRect row = Item.DisplayRect();
  const int right = row.Left + lvTasks->ColumnWidth(0);
  // The picture stands at the right end of the name column. With a column 200 wide at 96 dpi it
  // begins at 177, and lvTasksDrawItem uses the same offset; change both together.
  const int x = right - ScaleToFormDpi(23, this);
  const TSize size = ilTaskResult->SizeAt(PixelsPerInch());
  const int y = row.Top + (row.Height() - size.cy) / 2;
  return TRect(x, y, x + size.cx, y + size.cy);
}

TPoint TSelectSchedTaskDialog::ResultHintPos(const TListItem& Item) const {
  const TRect row = Item.DisplayRect();
  return lvTasks->ClientToScreen(TPoint(row.Left + lvTasks->ColumnWidth(0), (row.Top + row.Bottom) / 2));
}

void TSelectSchedTaskDialog::lvTasksDrawItem(TObject*, TListItem* Item, TCanvas& Canvas, const TRect& Rect,
                                             TOwnerDrawState State) {
  const bool selected = (State & odSelected) != 0;
  Canvas.BrushColor = selected ? StyledColor(scButtonPressed, RGB(166, 202, 240)) : StyledColor(scListView, clWindow);
  Canvas.FillRect(Rect);
  const TColor text = StyledFontColor(sfListItemTextNormal, clWindowText);
  const int indent = ScaleToFormDpi(6, this), top = ScaleToFormDpi(1, this);
  int left = Rect.Left;
  for (int col = 0; col < lvTasks->ColumnCount(); ++col) {
    const int w = lvTasks->ColumnWidth(col);
    // In the name column the text ends 25 pixels (at 96 dpi) before the column's edge and so stays
    // clear of the result picture, which begins 23 before it. Longer text gets an ellipsis.
    TRect cell(left + indent, Rect.Top + top, left + w - (col == 0 ? ScaleToFormDpi(25, this) : 2), Rect.Bottom);
    DrawTextColored(Canvas.Handle(), lvTasks->Font(), text, col == 0 ? Item->Caption() : Item->SubItem(col - 1), cell,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    left += w;
  }
  const int right = Rect.Left + lvTasks->ColumnWidth(0);
  const TSize size = ilTaskResult->SizeAt(PixelsPerInch());
  // Only a negative code, a failure as an HRESULT, gets the red disc; 0 and positive codes get the
  // tick.
  ilTaskResult->DrawSized(Canvas, right - ScaleToFormDpi(23, this), Rect.Top + (Rect.Height() - size.cy) / 2, size.cx,
                          size.cy, ItemResult(Item) < 0 ? 1 : 0);
}

void TSelectSchedTaskDialog::lvTasksMouseMove(TObject*, TShiftState, int X, int Y) {
  const TListItem* item = lvTasks->ItemAt(TPoint(X, Y));
  // Any code but 0 has a text to show, so a positive one gets a balloon although its picture is
  // the tick.
  if (item && ItemResult(item) != 0) {
    const int right = item->DisplayRect().Left + lvTasks->ColumnWidth(0);
    if (X >= right - ilTaskResult->SizeAt(PixelsPerInch()).cx && X < right) {
      bhSchedule->ShowHint(ResultHintPos(*item),
                           WrapText(SystemErrorText(static_cast<uint32_t>(ItemResult(item))), 50));
      return;
    }
  }
  bhSchedule->HideHint();
}

void TSelectSchedTaskDialog::tsStatusClick(TObject*) {
  if (SelectedTaskIndex < 0) return;
  UpdateSwitchColor();
  TWinRegisteredTask& t = FList->Task(SelectedTaskIndex);
  t.SetEnabled(tsStatus->IsOn());
  // Refilling shows the details again, which sets the switch from the task's status rather than
  // from the click.
  FillTaskList(false);
  ShowRunState(FList->Task(SelectedTaskIndex).Status());
}

void TSelectSchedTaskDialog::btbRunClick(TObject*) {
  if (SelectedTaskIndex < 0) return;
  TWinRegisteredTask& t = FList->Task(SelectedTaskIndex);
  // Read once, so that the question asked and the action taken belong to the same status. With a
  // status other than ready or running nothing is asked and the list is only refreshed.
  const TWinTaskStatus status = t.Status();
  if (status == tsReady) {
    if (ConfirmDialog(TranslateText(TextDomain, DN_(L"Run selected task?")))) t.Run();
  } else if (status == tsRunning) {
    if (ConfirmDialog(TranslateText(TextDomain, DN_(L"Stop selected task?")))) t.Stop();
  }
  FillTaskList(false);
  if (SelectedTaskIndex >= 0) ShowRunState(FList->Task(SelectedTaskIndex).Status());
  Application->ProcessMessages();
}

void TSelectSchedTaskDialog::btnDeleteClick(TObject*) {
  if (SelectedTaskIndex < 0) return;
  // The task named in the question is the one deleted, whatever the list
  // does while it is asked.
  const std::wstring name = FList->Task(SelectedTaskIndex).TaskName();
  if (!ConfirmDialog(SafeFormat(TranslateText(TextDomain, DN_(L"Delete the task \"%s\"?")), {name}))) return;
  // Fetched after the question and not before, because the timer can go on polling the list while
  // the question is open.
  TWinTaskFolder* folder = FList->Folder();
  // On failure the rows and the changed mark stay as they were.
  if (!folder->DeleteTask(name)) {
    ErrorDialog(folder->ErrorMessage());
    return;
  }
  Changed = true;
  // The deletion makes the old indexes invalid, so the tasks are enumerated again and the first
  // one is selected.
  if (FillTaskList(true) > 0) {
    lvTasks->SetItemIndex(0);
    ShowTaskDetails(lvTasks->Selected());
  } else {
    SelectedTaskIndex = -1;
    // Closes the dialog once the last task is gone. The close query asks only about mrOk and lets
    // this pass, and with the index at -1 SelectTaskResult reports stChanged.
    ModalResult = mrYes;
  }
}

void TSelectSchedTaskDialog::tmUpdateTimer(TObject*) {
  // The rows are rebuilt only when the poll reports a difference, which spares the view a rebuild
  // each second.
  switch (FList->Poll()) {
    case TSchedTaskList::plChanged:
    case TSchedTaskList::plReloaded: ShowRows(); break;
    case TSchedTaskList::plFailed:
      // A failed poll is not repeated every second; FormShow switches the timer on again the next
      // time the dialog is shown.
      tmUpdate->SetEnabled(false);
      ShowRows();
      break;
    default: break;
  }
  // With no rows left ShowRows does not update the details, so the index is reset here and the
  // buttons have no task to act on.
  if (lvTasks->ItemCount() == 0) ShowTaskDetails(nullptr);
}

void TSelectSchedTaskDialog::FormShow(TObject*) { tmUpdate->SetEnabled(true); }

void TSelectSchedTaskDialog::FormClose(TObject*, TCloseAction&) {
  tmUpdate->SetEnabled(false);
  bhSchedule->HideHint();
}

void TSelectSchedTaskDialog::FormCloseQuery(TObject*, bool& CanClose) {
  // Answering yes keeps the dialog open for a selection; no lets it close, and the result is then
  // stChanged because the index is negative.
  if (ModalResult == mrOk && SelectedTaskIndex < 0)
    CanClose = !ConfirmDialog(TranslateText(TextDomain, DN_(L"No task selected - rectify?")));
}

void TSelectSchedTaskDialog::FormResize(TObject*) {
  // The name column gets what the other three leave. At 96 dpi a list 640 wide gives it 295,
  // beside 81 + 121 + 121 = 323, with 22 pixels left free; it does not go below 60.
  const int rest = lvTasks->ClientWidth() - ScaleToFormDpi(345, this);
  lvTasks->SetColumnWidth(1, ScaleToFormDpi(81, this));
  lvTasks->SetColumnWidth(2, ScaleToFormDpi(121, this));
  lvTasks->SetColumnWidth(3, ScaleToFormDpi(121, this));
  lvTasks->SetColumnWidth(0, std::max(rest, ScaleToFormDpi(60, this)));
  // The shortened texts depend on the width of the boxes and are fitted again. The form can be
  // resized before Execute has made a list, hence the test.
  if (FList && lvTasks->Selected()) ShowTaskDetails(lvTasks->Selected());
}

bool TSelectSchedTaskDialog::KeyDown(WORD& Key, TShiftState Shift) {
  if (Key == VK_F1) {
    // The key is cleared as used up, so that it is not handled a second time.
    Key = 0;
    ShowHelpTopic(L"qv-sched.html#tasks");
    return false;
  }
  return TSuiteDialog::KeyDown(Key, Shift);
}

TSelectTaskResult SelectScheduledTask(const std::wstring& ATitle, TWinTaskScheduler& ATaskSchedule,
                                      const std::wstring& AFilter, int& ATaskIndex, int& ATrgIndex) {
  // Makes a dialog for this one question; it is destroyed on return, after the results have been
  // copied out.
  auto dialog = MakeForm<TSelectSchedTaskDialog>();
  return dialog->Execute(ATitle, ATaskSchedule, AFilter, ATaskIndex, ATrgIndex);
}
