/*
 * Runs a modal dialog that edits a desktop shortcut's name, description and option string, and
 * lets the user pick an automatic backup in place of the given tasks. Execute loads the controls
 * with defaults, lays the parsed options over them through a TDesktopIconState, and after OK reads
 * the controls back into such a state to build the new option string. The run-as choice and the
 * automatic task number travel outside that state, as separate arguments. Layout has a fixed
 * order, both at start and after a DPI change: FitToCaptions, then ShowTasks, then
 * PlaceAutoTaskList, since each uses positions set by the one before. The free functions at the
 * end wrap Execute for callers that need fewer choices.
 */
#include "platform/rtl/Win.h"
#include "scheduling/ui/DesktopIconDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/StringList.h"
#include "scheduling/ui/ErrorActionDlg.h"

#include <algorithm>

// ---- TDesktopIconDialog ----

TDesktopIconDialog::TDesktopIconDialog() {
  HintKey = true;
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  Position = poOwnerFormCenter;
  SetClientSize(460, 452);

  auto labeled = [this](const std::wstring& Caption, int Top, int Width) {
    auto* e = new TLabeledEdit(this);
    e->EditLabel()->SetCaption(Caption);
    e->SetBounds(8, Top, Width, 21);
    return e;
  };
  edShortcut = labeled(DN_(L"Name of desktop shortcut:"), 24, 444);
  edDescription = labeled(DN_(L"Description:"), 66, 444);
  edTasks = labeled(DN_(L"Tasks to be executed:"), 108, 416);
  edTasks->SetReadOnly(true);
  btAutoTask = new TSpeedButton(this);
  btAutoTask->SetBounds(428, 107, 24, 23);
  btAutoTask->SetHint(DN_(L"Select automatic task"));
  {
    // A drop-down arrow on the key colour of the bottom-left pixel.
    TBitmap& g = btAutoTask->Glyph();
    g.SetSize(12, 12);
    g.Canvas().BrushColor = RGB(255, 0, 255);
    g.Canvas().FillRect(TRect(0, 0, 12, 12));
    g.Canvas().PenColor = RGB(0x50, 0x50, 0x50);
    // Four shrinking rows make the arrow. LineTo leaves out its end point, so row 0 covers x 2 to
    // 9 (8 pixels) and row 3 covers x 5 to 6 (2 pixels).
    for (int i = 0; i < 4; ++i) {
      g.Canvas().MoveTo(2 + i, 4 + i);
      g.Canvas().LineTo(10 - i, 4 + i);
    }
  }
  // The list drops down from behind the task field.
  cbAutoTask = new TComboBox(this, csDropDownList);
  cbAutoTask->SetBounds(8, 108, 200, 21);
  // At the bottom of the z-order the combo box stays hidden behind edTasks, which covers the same
  // area; only its dropped list is meant to be seen.
  SetWindowPos(cbAutoTask->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  rgStatus = new TRadioGroup(this);
  rgStatus->SetCaption(DN_(L"Status window"));
  rgStatus->SetBounds(8, 142, 226, 136);
  rgStatus->SetItems({DN_(L"Not visible"), DN_(L"Close automatically"), DN_(L"Always wait for prompt"),
                      DN_(L"Wait for prompt only on errors"), DN_(L"Show only on errors")});
  auto check = [this](const std::wstring& Caption, int Top) {
    auto* c = new TCheckBox(this);
    c->SetCaption(Caption);
    c->SetBounds(244, Top, 208, 19);
    return c;
  };
  cbSplash = check(DN_(L"No splash screen"), 150);
  cbRunAs = check(DN_(L"Run as administrator"), 174);
  cbParallel = check(DN_(L"Parallel processing of tasks"), 198);
  bbErrorAction = new TBitBtn(this);
  bbErrorAction->SetCaption(DN_(L"Action handling on errors"));
  bbErrorAction->SetBounds(244, 246, 208, 28);

  gbAction = new TGroupBox(this);
  gbAction->SetCaption(DN_(L"Action after backup"));
  gbAction->SetBounds(8, 284, 444, 126);
  const wchar_t* const captions[] = {DN_(L"None"),    DN_(L"Standby"),  DN_(L"Hibernate"),         DN_(L"Logoff"),
                                     DN_(L"Restart"), DN_(L"Shutdown"), DN_(L"Lock and shutdown"), DN_(L"Hybrid shutdown")};
  // The order must match both the captions above and the table in ActionButton, because the
  // position in it is the action number stored in the state.
  TRadioButton** buttons[] = {&rbNone,    &rbStandby,  &rbHibernate, &rbLogoff,
                              &rbRestart, &rbShutdown, &rbLockDown,  &rbHybridDown};
  for (int i = 0; i < 8; ++i) {
    auto* rb = new TRadioButton(gbAction);
    rb->SetCaption(captions[i]);
    // Three columns, filled row by row: i = 7 gives column 1, row 2, so left 156 and top 70.
    // FitToCaptions later recomputes the left edges and widths but keeps the tops.
    rb->SetBounds(12 + (i % 3) * 144, 22 + (i / 3) * 24, 140, 19);
    rb->OnClick = Bind(this, &TDesktopIconDialog::rbActionClick);
    *buttons[i] = rb;
  }
  cbAction = new TCheckBox(gbAction);
  cbAction->SetCaption(DN_(L"Action changeable by user"));
  cbAction->SetBounds(12, 98, 420, 19);

  const TDialogButtons row = AddDialogButtons(this);
  OKBtn = row.Ok;
  OKBtn->SetCaption(DN_(L"OK"));
  CancelBtn = row.Cancel;
  CancelBtn->SetCaption(DN_(L"Cancel"));

  bbErrorAction->OnClick = Bind(this, &TDesktopIconDialog::bbErrorActionClick);
  btAutoTask->OnClick = Bind(this, &TDesktopIconDialog::btAutoTaskClick);
  cbAutoTask->OnCloseUp = Bind(this, &TDesktopIconDialog::cbAutoTaskCloseUp);
  cbParallel->OnClick = Bind(this, &TDesktopIconDialog::cbParallelClick);
  // The widths must be fitted first, as that can move btAutoTask; ShowTasks then ends edTasks at
  // the button, and the hidden list is aligned to edTasks last. The button's visibility tells
  // ShowTasks again whether automatic backups are on offer.
  OnAfterMonitorDpiChanged = [this](TObject*, int, int) {
    FitToCaptions();
    ShowTasks(btAutoTask->Visible());
    PlaceAutoTaskList();
  };
}

void TDesktopIconDialog::FitToCaptions() {
  const auto S = [this](int V) { return ScaleToFormDpi(V, this); };
  FitWidthToCaption(rgStatus);
  // These controls stand to the right of rgStatus, so they can only be placed once its width is
  // final.
  for (TControl* c : std::initializer_list<TControl*>{cbSplash, cbRunAs, cbParallel, bbErrorAction}) {
    FitWidthToCaption(c);
    PlaceRightOf(rgStatus, c, 10);
  }
  // The actions in three columns as wide as the widest.
  int column = 0;
  for (int a = iaNone; a <= iaHybridDown; ++a) column = std::max(column, WidthForCaption(ActionButton(a)));
  for (int a = iaNone; a <= iaHybridDown; ++a) {
    TRadioButton* rb = ActionButton(a);
    rb->SetBounds(S(12) + (a % 3) * (column + S(4)), rb->Top(), column, rb->Height());
  }
  FitWidthToCaption(cbAction);
  // The group box's contents are measured separately: their needed width is relative to the group,
  // so its left edge and a right margin of 8 are added. The dialog is only ever widened here,
  // never narrowed.
  const int need = std::max(NeededClientWidth(this, 8), NeededClientWidth(gbAction, 12) + gbAction->Left() + S(8));
  if (need > ClientWidth()) {
    SetClientWidth(need);
    // The rows that span the dialog span it still.
    const int right = ClientWidth() - S(8);
    // edTasks is not in this list because its width depends on whether btAutoTask is shown;
    // ShowTasks sets it afterwards from the button's new position.
    for (TControl* c : std::initializer_list<TControl*>{edShortcut, edDescription, gbAction})
      c->SetWidth(right - c->Left());
    btAutoTask->SetLeft(right - btAutoTask->Width());
  }
}

void TDesktopIconDialog::PlaceAutoTaskList() {
  const int right = edTasks->Left() + edTasks->Width();
  // Capped at the field's width so that the combo box cannot stick out from behind edTasks; right
  // alignment puts the dropped list next to the button.
  const int width = std::min(WidthForCaption(cbAutoTask), edTasks->Width());
  cbAutoTask->SetBounds(right - width, edTasks->Top(), width, cbAutoTask->Height());
}

// Maps an action number to its radio button and gives nullptr for a number out of range, which
// callers with numbers from outside must check, as ShowState does.
TRadioButton* TDesktopIconDialog::ActionButton(int Action) const {
  TRadioButton* const buttons[] = {rbNone,    rbStandby,  rbHibernate, rbLogoff,
                                   rbRestart, rbShutdown, rbLockDown,  rbHybridDown};
  return Action >= 0 && Action <= iaHybridDown ? buttons[Action] : nullptr;
}

// Takes a snapshot of the controls plus ActErr and FOpt, which have no control of their own. If no
// action button is checked, Action keeps the initial value of TDesktopIconState. A hidden cbAction
// is still read, so its check mark survives being hidden.
TDesktopIconState TDesktopIconDialog::ReadState() const {
  TDesktopIconState s;
  s.Status = rgStatus->ItemIndex();
  for (int a = iaNone; a <= iaHybridDown; ++a)
    if (ActionButton(a)->Checked()) s.Action = a;
  s.Splash = cbSplash->Checked();
  s.ActionChangeable = cbAction->Checked();
  s.Parallel = cbParallel->Checked();
  s.ActErr = ActErr;
  s.FOpt = FOpt;
  return s;
}

void TDesktopIconDialog::ShowState(const TDesktopIconState& State) {
  rgStatus->SetItemIndex(State.Status);
  // An action number without a button leaves the present selection as it is.
  if (TRadioButton* rb = ActionButton(State.Action)) rb->SetChecked(true);
  cbSplash->SetChecked(State.Splash);
  cbAction->SetChecked(State.ActionChangeable);
  cbParallel->SetChecked(State.Parallel);
  // Called directly so that the visibility of cbAction matches the box whether or not SetChecked
  // raises a click.
  cbParallelClick(cbParallel);
  ActErr = State.ActErr;
  FOpt = State.FOpt;
}

// Shows FTask in the form that ShowTasksView chooses and fits the field to the space left. FTask
// must be set before the call.
void TDesktopIconDialog::ShowTasks(bool HasAutoTasks) {
  const TTasksView v = ShowTasksView(FTask, HasAutoTasks);
  edTasks->SetHint(v.Hint);
  edTasks->ShowHint = v.ShowHint;
  edTasks->SetText(v.Text);
  btAutoTask->SetVisible(v.AutoTaskButton);
  cbParallel->SetVisible(v.ParallelBox);
  // With the button shown, the field stops 5 short of it; otherwise it takes over the button's
  // place. In the constructor's coordinates the right edge is 423 or 452, giving a width of 415 or
  // 444, the latter equal to the rows above.
  const int right = v.AutoTaskButton ? btAutoTask->Left() - 5 : btAutoTask->Left() + btAutoTask->Width();
  edTasks->SetWidth(right - edTasks->Left());
}

bool TDesktopIconDialog::Execute(const std::wstring& ACaption, const std::wstring& ATasks,
                                 const std::wstring& AAutoTasks, std::wstring& Shortcut, std::wstring& Description,
                                 std::wstring& Options, int& RunAsStat, int& AutoTask) {
  SetCaption(ACaption);
  FitToCaptions();
  edShortcut->SetText(Shortcut);
  edDescription->SetText(Description);
  // Kept so that cbAutoTaskCloseUp can put back the original tasks and description when an
  // automatic backup is deselected.
  FTask = ATasks;
  FDesc = Description;
  ShowTasks(!AAutoTasks.empty());

  TStringList autoTasks;
  autoTasks.SetCommaText(AAutoTasks);
  // Item 0 is a heading, item 1 is number 0 "By request", the offered backups follow, and "None"
  // ends the list. Two backups give five items, of which 1 to 3 are real choices;
  // cbAutoTaskCloseUp relies on this layout.
  std::vector<std::wstring> items{LoadResString(L"Automatic backups") + L":", L"0: " + LoadResString(L"By request")};
  for (int i = 0; i < autoTasks.Count(); ++i) items.push_back(autoTasks[i]);
  items.push_back(TranslateText(TextDomain, DN_(L"None")));
  cbAutoTask->Items.Assign(items);
  cbAutoTask->SetDropDownCount(static_cast<int>(items.size()));
  PlaceAutoTaskList();

  // The defaults have to be in place before the state is read below, because parsing starts from
  // that state. ReadState carries them into it, including the cleared error mask.
  AutoTaskNr = -1;
  ActErr = 0;
  FAct.clear();
  rgStatus->SetItemIndex(1);
  rbNone->SetChecked(true);
  // Called directly so that FAct and the button's hint are set for "None" even if no click is
  // raised.
  rbActionClick(rbNone);
  cbSplash->SetChecked(true);
  cbAction->SetChecked(true);
  cbParallel->SetChecked(false);
  cbRunAs->SetVisible(RunAsStat >= 0);
  cbRunAs->SetChecked(false);
  bbErrorAction->SetEnabled(false);

  TDesktopIconState s = ReadState();
  ParseDesktopIconOptions(s, Options);
  ShowState(s);

  if (ShowModal() != mrOk) return false;
  Shortcut = edShortcut->Text();
  Description = edDescription->Text();
  AutoTask = AutoTaskNr;
  Options = BuildDesktopIconOptions(ReadState());
  // With the box hidden, RunAsStat keeps its negative value, so the caller still sees that no
  // choice was offered.
  if (cbRunAs->Visible()) RunAsStat = cbRunAs->Checked() ? 1 : 0;
  return true;
}

// Shared by the eight action buttons. It ignores a button that is not checked, so only the
// selected one sets FAct, which names the action in the hint and in the error dialog. "None"
// disables bbErrorAction, as there is no action to suppress.
void TDesktopIconDialog::rbActionClick(TObject* Sender) {
  auto* rb = static_cast<TRadioButton*>(Sender);
  if (!rb->Checked()) return;
  const bool enable = rb != rbNone;
  bbErrorAction->SetEnabled(enable);
  FAct = rb->Caption();
  bbErrorAction->SetHint(enable ? SafeFormat(TranslateText(TextDomain, DN_(L"Disable %s on errors")), {FAct}) : L"");
}

void TDesktopIconDialog::bbErrorActionClick(TObject*) {
  if (rbNone->Checked()) return;
  int mask = ActErr;
  // The dialog is asked to appear at the button's bottom right corner. It edits a copy of the
  // mask, and ActErr takes the result only on OK.
  if (EditErrorActions(bbErrorAction->ClientToScreen(TPoint(bbErrorAction->Width(), bbErrorAction->Height())), FAct,
                       mask))
    ActErr = mask;
}

void TDesktopIconDialog::btAutoTaskClick(TObject*) {
  // With the selection cleared, closing the list without picking anything leaves index -1, which
  // cbAutoTaskCloseUp treats like "None": an earlier choice is dropped.
  cbAutoTask->SetItemIndex(-1);
  cbAutoTask->SetDroppedDown(true);
}

void TDesktopIconDialog::cbAutoTaskCloseUp(TObject*) {
  const int i = cbAutoTask->ItemIndex();
  // Leaves out the heading at index 0, "None" at the end and -1 for no selection; these all go to
  // the other branch and restore the original tasks.
  if (i > 0 && i < cbAutoTask->Items.Count() - 1) {
    const TAutoTaskChoice c = AutoTaskChoice(cbAutoTask->Items[i]);
    AutoTaskNr = c.Nr;
    edTasks->SetText(c.Text);
    // The description is replaced on either branch, so text the user typed there before using the
    // list is lost.
    edDescription->SetText(c.Text);
    cbAction->SetVisible(false);
  } else {
    AutoTaskNr = -1;
    edTasks->SetText(FTask);
    edDescription->SetText(FDesc);
    cbAction->SetVisible(!cbParallel->Checked());
  }
}

void TDesktopIconDialog::cbParallelClick(TObject*) { cbAction->SetVisible(!cbParallel->Checked()); }

bool TDesktopIconDialog::KeyDown(WORD& Key, TShiftState Shift) {
  if (Key == VK_F1) {
    // Clearing the key marks it as handled, and the base class does not get to see it.
    Key = 0;
    ShowHelpTopic(L"qv-dlink.html");
    return false;
  }
  return TSuiteDialog::KeyDown(Key, Shift);
}

bool EditDesktopIcon(const std::wstring& ACaption, const std::wstring& ATasks, const std::wstring& AAutoTasks,
                     std::wstring& Shortcut, std::wstring& Description, std::wstring& Options, int& RunAsStat,
                     int& AutoTask) {
  auto dialog = MakeForm<TDesktopIconDialog>();
  return dialog->Execute(ACaption, ATasks, AAutoTasks, Shortcut, Description, Options, RunAsStat, AutoTask);
}

bool EditDesktopIcon(const std::wstring& ACaption, const std::wstring& ATasks, const std::wstring& AAutoTasks,
                     std::wstring& Shortcut, std::wstring& Description, std::wstring& Options, bool& RunAsAdmin,
                     int& AutoTask) {
  // Working copies keep the caller's variables untouched on Cancel. As runAs is an int, the call
  // below picks the overload with int& and does not recurse; its value of 0 or 1 keeps the run-as
  // box visible.
  int runAs = RunAsAdmin ? 1 : 0, autoTask = AutoTask;
  if (!EditDesktopIcon(ACaption, ATasks, AAutoTasks, Shortcut, Description, Options, runAs, autoTask)) return false;
  RunAsAdmin = runAs != 0;
  AutoTask = autoTask;
  return true;
}

bool EditDesktopIcon(const std::wstring& ACaption, const std::wstring& ATasks, std::wstring& Shortcut,
                     std::wstring& Description, std::wstring& Options, bool& RunAsAdmin) {
  // Only fills the parameter; the number that comes back is dropped.
  int autoTask = -1;
  return EditDesktopIcon(ACaption, ATasks, L"", Shortcut, Description, Options, RunAsAdmin, autoTask);
}

bool EditSimpleDesktopIcon(const std::wstring& ACaption, const std::wstring& ATasks, std::wstring& Shortcut,
                           std::wstring& Description, std::wstring& Options) {
  // The -1 hides the run-as box, so neither local brings back anything the caller needs.
  int runAs = -1, autoTask = -1;
  return EditDesktopIcon(ACaption, ATasks, L"", Shortcut, Description, Options, runAs, autoTask);
}
