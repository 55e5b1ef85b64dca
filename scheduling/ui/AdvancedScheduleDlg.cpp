/*
 * Shows a modal dialog for a task's expiry, repetition, time limit, power and network options, and
 * carries one settings record into its controls and back. Execute turns the record into control
 * states, ShowControls applies them, and after OK ReadControls takes a snapshot that is converted
 * back into the record. In between, the click and unit handlers keep dependent controls enabled or
 * disabled and fit the count ranges to the chosen unit. The widths are fitted to the captions
 * before each showing and after a change of monitor DPI.
 */
#include "platform/rtl/Win.h"
#include "scheduling/ui/AdvancedScheduleDlg.h"
#include "foundation/BuConsts.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"

#include <algorithm>
#include <cmath>

// Paints one entry of a unit combo, both in the dropped list and in the closed edit part. The
// disabled colour is set first, and the edit part replaces it only while the combo is enabled, so
// a disabled combo keeps its grey text.
void DrawUnitComboItem(TComboBox& Combo, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
  if (!Combo.Enabled() || (State & odDisabled)) Canvas.Font.Color = StyleServices().FontColor(sfWindowTextDisabled);
  if (State & odComboBoxEdit) {
    Canvas.BrushColor = Combo.PaintColor();
    if (Combo.Enabled()) Canvas.Font.Color = Combo.PaintTextColor();
  }
  Canvas.FillRect(Rect);
  // The height of a fixed sample text centres the entry, so the offset does not depend on the
  // entry's own letters: a 21 pixel row with 15 pixel text starts 3 pixels down.
  Canvas.TextRect(Rect, Rect.Left, Rect.Top + (Rect.Height() - Canvas.TextHeight(L"Xy")) / 2,
                  L" " + Combo.Items[Index]);
}

// ---- TAdvancedScheduleDialog ----

namespace {

// An edit for a count with its up-down at its right edge.
TUpDown* MakeCount(TControl* Parent, TEdit*& Edit, int Left, int Top, int Min) {
  Edit = Make<TEdit>(Parent, {.Bounds = Bounds(Left, Top, 50, 21)});
  auto* ud = new TUpDown(Parent);
  ud->SetAssociate(Edit);
  // These bounds are only a start: ShowControls and UnitChosen replace them with the range that
  // belongs to the unit.
  ud->SetRange(Min, 24);
  ud->SetPosition(1);
  return ud;
}

}  // namespace

// Handlers are attached after the last control is made, so none of them can meet a control pointer
// that is not set yet.
TAdvancedScheduleDialog::TAdvancedScheduleDialog() {
  HintKey = true;
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetCaption(DN_(L"Advanced Schedule Options"));
  Position = poOwnerFormCenter;
  SetClientSize(420, 356);

  paEnd = Make<TPanel>(this, {.Bounds = Bounds(0, 4, ClientWidth(), 32), .Anchors = akLeft | akTop | akRight});
  cbExpire = Make<TCheckBox>(paEnd, {.Caption = DN_(L"Expire:"), .Bounds = Bounds(10, 7, 120, 19)});
  // Only the date starts disabled here; ShowControls runs cbExpireClick, which brings both pickers
  // in line with the box.
  dpExpire = Make<TDateTimePicker>(
      paEnd, {.Bounds = Bounds(160, 5, 120, 22), .Hint = DN_(L"Select date"), .Enabled = false}, dtkDate);
  dtExpire = Make<TDateTimePicker>(paEnd, {.Bounds = Bounds(290, 5, 80, 22), .Hint = DN_(L"Select time")}, dtkTime);
  dtExpire->SetFormat(L"HH:mm");

  paRepHeader = Make<TPanel>(this, {.Bounds = Bounds(0, 36, ClientWidth(), 26), .Anchors = akLeft | akTop | akRight});
  cbRepeat = Make<TCheckBox>(paRepHeader, {.Caption = DN_(L"Repeat task:"), .Bounds = Bounds(10, 4, 300, 19)});
  paRepeat = Make<TPanel>(this, {.Bounds = Bounds(0, 62, ClientWidth(), 86), .Anchors = akLeft | akTop | akRight});
  laEvery = Make<TLabel>(paRepeat, {.Caption = DN_(L"Every:"), .Bounds = Bounds(28, 7, 120, 15)});
  udInterval = MakeCount(paRepeat, edInterval, 160, 4, 1);
  cbRepUnit = Make<TComboBox>(paRepeat, {.Bounds = Bounds(230, 4, 100, 21)}, csOwnerDrawFixed);
  // The item index is the unit number handed to ChooseRepUnit: 0 is hours, 1 is minutes. The order
  // must stay in step with that function and be the same in cbDurUnit.
  cbRepUnit->Items.Assign(std::vector<std::wstring>{DN_(L"hour(s)"), DN_(L"minute(s)")});
  laDuration = Make<TLabel>(paRepeat, {.Caption = DN_(L"for a duration of:"), .Bounds = Bounds(28, 34, 120, 15)});
  // A duration may be 0, while the interval and the limit start at 1.
  udDuration = MakeCount(paRepeat, edDuration, 160, 31, 0);
  cbDurUnit = Make<TComboBox>(paRepeat, {.Bounds = Bounds(230, 31, 100, 21)}, csOwnerDrawFixed);
  cbDurUnit->Items.Assign(std::vector<std::wstring>{DN_(L"hour(s)"), DN_(L"minute(s)")});
  cbStopAtEnd = Make<TCheckBox>(paRepeat, {.Caption = DN_(L"Stop all running tasks at end of repetition duration"),
                                           .Bounds = Bounds(28, 60, 380, 19)});

  paLimit = Make<TPanel>(this, {.Bounds = Bounds(0, 152, ClientWidth(), 32), .Anchors = akLeft | akTop | akRight});
  cbLimit = Make<TCheckBox>(paLimit, {.Caption = DN_(L"Stop task if it runs longer than:"),
                                      .Bounds = Bounds(10, 7, 220, 19)});
  udLimit = MakeCount(paLimit, edLimit, 235, 5, 1);
  cbLimitUnit = Make<TComboBox>(paLimit, {.Bounds = Bounds(305, 5, 100, 21)}, csOwnerDrawFixed);
  // This list has days in front, so index 1 means hours here but minutes in the two repeat combos.
  // That is why the limit goes through ChooseLimitUnit.
  cbLimitUnit->Items.Assign(std::vector<std::wstring>{DN_(L"day(s)"), DN_(L"hour(s)"), DN_(L"minute(s)")});
  for (TComboBox* c : {cbRepUnit, cbDurUnit, cbLimitUnit}) c->SetItemIndex(0);

  paReRun = Make<TPanel>(this, {.Bounds = Bounds(0, 186, ClientWidth(), 26), .Anchors = akLeft | akTop | akRight});
  cbReRun = Make<TCheckBox>(paReRun, {.Caption = DN_(L"Run task as soon as possible after a scheduled start is missed"),
                                      .Bounds = Bounds(10, 4, 400, 19)});
  paEnergy = Make<TPanel>(this, {.Bounds = Bounds(0, 214, ClientWidth(), 70), .Anchors = akLeft | akTop | akRight});
  cbPower = Make<TCheckBox>(paEnergy, {.Caption = DN_(L"Start the task only if the computer is on AC power"),
                                       .Bounds = Bounds(10, 2, 400, 19)});
  cbOnBatteries = Make<TCheckBox>(paEnergy, {.Caption = DN_(L"Stop if the computer switches to battery power"),
                                             .Bounds = Bounds(28, 24, 380, 19)});
  cbWakeUp = Make<TCheckBox>(paEnergy, {.Caption = DN_(L"Wake the computer to run this task"),
                                        .Bounds = Bounds(10, 46, 400, 19)});
  paNetwork = Make<TPanel>(this, {.Bounds = Bounds(0, 284, ClientWidth(), 26), .Anchors = akLeft | akTop | akRight});
  for (TPanel* p : {paEnd, paRepHeader, paRepeat, paLimit, paReRun, paEnergy, paNetwork}) {
    p->BevelOuter = bvNone;
    p->ShowCaption = false;
  }
  cbNetwork = Make<TCheckBox>(paNetwork, {.Caption = DN_(L"Start the task only if a network connection is available"),
                                          .Bounds = Bounds(10, 4, 400, 19)});

  shSeparator = Make<TSeparator>(this, {.Bounds = Bounds(8, 313, 404, 2), .Anchors = akLeft | akRight | akBottom});
  const TDialogButtons buttons = AddDialogButtons(this);
  OKBtn = buttons.Ok;
  CancelBtn = buttons.Cancel;

  cbExpire->OnClick = Bind(this, &TAdvancedScheduleDialog::cbExpireClick);
  cbRepeat->OnClick = Bind(this, &TAdvancedScheduleDialog::cbRepeatClick);
  // This box shares the repeat handler, which merely applies the state of cbRepeat again.
  cbStopAtEnd->OnClick = Bind(this, &TAdvancedScheduleDialog::cbRepeatClick);
  cbLimit->OnClick = Bind(this, &TAdvancedScheduleDialog::cbLimitClick);
  cbPower->OnClick = Bind(this, &TAdvancedScheduleDialog::cbPowerClick);
  cbRepUnit->OnChange = Bind(this, &TAdvancedScheduleDialog::cbRepUnitCloseUp);
  cbDurUnit->OnCloseUp = Bind(this, &TAdvancedScheduleDialog::cbDurUnitCloseUp);
  cbLimitUnit->OnChange = Bind(this, &TAdvancedScheduleDialog::cbLimitUnitCloseUp);
  for (TComboBox* c : {cbRepUnit, cbDurUnit, cbLimitUnit})
    c->OnDrawItem = Bind(this, &TAdvancedScheduleDialog::cbComboBoxDrawItem);
  OnCreate = Bind(this, &TAdvancedScheduleDialog::FormCreate);
  OnAfterMonitorDpiChanged = [this](TObject*, int OldDPI, int NewDPI) {
    ScaleComboItemHeights(this, OldDPI, NewDPI);
    FitToCaptions();
  };
}

// Widens the controls to their captions, then moves their neighbours from left to right, because
// each position depends on the final right edge of the control before it. The form itself only
// grows.
void TAdvancedScheduleDialog::FitToCaptions() {
  for (TControl* c : std::initializer_list<TControl*>{cbExpire, cbRepeat, cbStopAtEnd, cbLimit, cbReRun, cbPower,
                                                       cbOnBatteries, cbWakeUp, cbNetwork, cbRepUnit, cbDurUnit,
                                                       cbLimitUnit})
    FitWidthToCaption(c);
  PlaceRightOf(cbExpire, dpExpire, 4);
  PlaceRightOf(dpExpire, dtExpire, 10);
  // The up-down moves with its edit (associating it again would narrow the edit).
  const int edit = edLimit->Left();
  PlaceRightOf(cbLimit, edLimit, 4);
  // The up-down is shifted by the distance its edit moved: if the edit goes from 235 to 264, the
  // up-down goes 29 to the right as well. The unit combo is placed after that.
  udLimit->SetLeft(udLimit->Left() + edLimit->Left() - edit);
  PlaceRightOf(udLimit, cbLimitUnit, 4);
  // Starting from the present width means short captions never shrink the dialog.
  int need = ClientWidth();
  for (TPanel* p : {paEnd, paRepHeader, paRepeat, paLimit, paReRun, paEnergy, paNetwork})
    need = std::max(need, NeededClientWidth(p, 8));
  if (need > ClientWidth()) SetClientWidth(need);
}

void TAdvancedScheduleDialog::AfterConstruction() {
  // A second call must stop here, or the item heights would be scaled twice.
  if (Constructed()) return;
  TSuiteDialog::AfterConstruction();
  // Item heights follow the monitor whatever the application's Tag says.
  ScaleComboItemHeights(this, 96, Monitor().PixelsPerInch);
}

void TAdvancedScheduleDialog::FormCreate(TObject*) {
  dpExpire->SetFormat(PickerDateFormat);
  dpExpire->SetDateTime(Date());
  dtExpire->SetFormat(PickerTimeFormat);
  // Noon is half a day, so this is today's date plus 0.5.
  dtExpire->SetDateTime(Date() + EncodeTime(12, 0, 0, 0));
  cbRepUnit->SetItemIndex(0);
}

TAdvancedControls TAdvancedScheduleDialog::ReadControls() const {
  TAdvancedControls c;
  auto count = [](const TComboBox* Unit, const TUpDown* Ud) {
    // The range and the step travel with the position, so the conversion functions can work on
    // plain values without touching a control.
    return TUnitCount{Unit->ItemIndex(), Ud->Min(), Ud->Max(), Ud->Position(), Ud->Increment()};
  };
  c.Expire = cbExpire->Checked();
  // Each picker holds a full date and time, of which one half counts. A value of 45413.75 gives
  // the day 45413 from the date picker, or 0.75, which is 18:00, from the time picker.
  c.ExpireDate = std::trunc(dpExpire->DateTime());
  c.ExpireTime = dtExpire->DateTime() - std::trunc(dtExpire->DateTime());
  c.Repeat = cbRepeat->Checked();
  c.Interval = count(cbRepUnit, udInterval);
  c.Duration = count(cbDurUnit, udDuration);
  c.StopAtEnd = cbStopAtEnd->Checked();
  c.Limit = cbLimit->Checked();
  c.LimitCount = count(cbLimitUnit, udLimit);
  c.ReRun = cbReRun->Checked();
  c.Power = cbPower->Checked();
  c.OnBatteries = cbOnBatteries->Checked();
  c.OnBatteriesEnabled = cbOnBatteries->Enabled();
  c.WakeUp = cbWakeUp->Checked();
  c.Network = cbNetwork->Checked();
  return c;
}

void TAdvancedScheduleDialog::ShowControls(const TAdvancedControls& C) {
  auto count = [](TComboBox* Unit, TUpDown* Ud, const TUnitCount& N) {
    Unit->SetItemIndex(N.Unit);
    // The range comes before the position: a position of 30 would lie outside the constructor's 1
    // to 24 if it were set first.
    Ud->SetRange(N.Min, N.Max);
    Ud->SetIncrement(N.Increment);
    Ud->SetPosition(N.Position);
  };
  cbExpire->SetChecked(C.Expire);
  // Called directly, so the pickers get the right state even when the box already had this value.
  cbExpireClick(cbExpire);
  dpExpire->SetDateTime(C.ExpireDate);
  // The time is put on the expiry day to give the picker a complete value; ReadControls drops the
  // day again.
  dtExpire->SetDateTime(std::trunc(C.ExpireDate) + C.ExpireTime);
  cbRepeat->SetChecked(C.Repeat);
  count(cbRepUnit, udInterval, C.Interval);
  count(cbDurUnit, udDuration, C.Duration);
  cbStopAtEnd->SetChecked(C.StopAtEnd);
  EnableRepeatControls();
  cbLimit->SetChecked(C.Limit);
  cbReRun->SetChecked(C.ReRun);
  // The power box's click sets the battery box; its own state comes after.
  cbPower->SetChecked(C.Power);
  cbOnBatteries->SetEnabled(C.OnBatteriesEnabled);
  cbOnBatteries->SetChecked(C.OnBatteries);
  cbWakeUp->SetChecked(C.WakeUp);
  cbNetwork->SetChecked(C.Network);
  EnableLimitControls(C.Limit);
  count(cbLimitUnit, udLimit, C.LimitCount);
}

bool TAdvancedScheduleDialog::Execute(TAdvancedSettings& AdvSet) {
  // The present control state goes in as the base for the conversion, with today's date beside it.
  ShowControls(AdvancedToControls(AdvSet, Date(), ReadControls()));
  FitToCaptions();
  // Any result but OK leaves AdvSet as the caller passed it.
  if (ShowModal() != mrOk) return false;
  ControlsToAdvanced(ReadControls(), AdvSet);
  return true;
}

void TAdvancedScheduleDialog::cbExpireClick(TObject*) {
  dpExpire->SetEnabled(cbExpire->Checked());
  dtExpire->SetEnabled(cbExpire->Checked());
}

void TAdvancedScheduleDialog::EnableRepeatControls() {
  // Everything on this panel can be switched, since cbRepeat sits on the header panel and cannot
  // disable itself.
  for (TControl* c : paRepeat->Controls()) c->SetEnabled(cbRepeat->Checked());
}

void TAdvancedScheduleDialog::cbRepeatClick(TObject*) { EnableRepeatControls(); }

void TAdvancedScheduleDialog::EnableLimitControls(bool Enable) {
  for (TControl* c : paLimit->Controls())
    if (!dynamic_cast<TCheckBox*>(c)) c->SetEnabled(Enable);
}

void TAdvancedScheduleDialog::cbLimitClick(TObject*) { EnableLimitControls(cbLimit->Checked()); }

void TAdvancedScheduleDialog::cbPowerClick(TObject*) {
  cbOnBatteries->SetEnabled(cbPower->Checked());
  // The battery box follows the power box in both directions, so clearing and ticking power again
  // leaves it ticked, whatever the user had chosen before.
  cbOnBatteries->SetChecked(cbPower->Checked());
}

// Copies the up-down into a record, lets the rule for the unit adjust it, and writes the result
// back, again with the range before the position.
void TAdvancedScheduleDialog::UnitChosen(TComboBox* Combo, TUpDown* UpDown, TEdit* Edit, bool Limit) {
  TUnitCount c{Combo->ItemIndex(), UpDown->Min(), UpDown->Max(), UpDown->Position(), UpDown->Increment()};
  if (Limit) ChooseLimitUnit(c, c.Unit);
  else ChooseRepUnit(c, c.Unit);
  UpDown->SetRange(c.Min, c.Max);
  UpDown->SetIncrement(c.Increment);
  UpDown->SetPosition(c.Position);
  // With nothing selected the index is -1 and there is no item to name, so the old hint stays.
  // Otherwise it reads like "Number of minute(s)".
  if (c.Unit >= 0) Edit->SetHint(TranslateText(TextDomain, DN_(L"Number of ")) + Combo->Items[c.Unit]);
}

void TAdvancedScheduleDialog::cbRepUnitCloseUp(TObject*) { UnitChosen(cbRepUnit, udInterval, edInterval, false); }
void TAdvancedScheduleDialog::cbDurUnitCloseUp(TObject*) { UnitChosen(cbDurUnit, udDuration, edDuration, false); }
void TAdvancedScheduleDialog::cbLimitUnitCloseUp(TObject*) { UnitChosen(cbLimitUnit, udLimit, edLimit, true); }

void TAdvancedScheduleDialog::cbComboBoxDrawItem(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect,
                                                 TOwnerDrawState State) {
  // The cast holds because this handler is attached to the three unit combos alone.
  DrawUnitComboItem(*static_cast<TComboBox*>(Sender), Index, Canvas, Rect, State);
}

bool EditAdvancedSettings(TAdvancedSettings& AdvSet) {
  // A new form for each call, so one edit leaves nothing behind for the next except what is in
  // AdvSet.
  auto dialog = MakeForm<TAdvancedScheduleDialog>();
  return dialog->Execute(AdvSet);
}
