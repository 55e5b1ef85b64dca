/*
 * Builds and runs the modal dialog for a task's advanced schedule settings. Execute turns the
 * record into a TAdvancedControls, ShowControls puts that into the windows, and after OK
 * ReadControls collects it again for ControlsToAdvanced to write to the record. While the dialog
 * is open, click handlers keep dependent controls enabled or disabled, and a new unit resets its
 * count's range, step and position. A combo box's item index serves directly as the unit value, so
 * the item order and the unit enums must stay in step.
 */
#include "platform/rtl/Win.h"
#include "scheduling/AdvancedScheduleDlg.h"
#include "foundation/BuConsts.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"

#include <algorithm>
#include <cmath>

// ---- record and controls ----

namespace {

// Only the upper bound comes with the unit; the lower one stays as it was in C, which lets the
// duration go down to 0 while the interval stops at 1.
void ShowCount(TUnitCount& C, int Unit, int Max, int Value) {
  C.Unit = Unit;
  C.Max = Max;
  C.Position = std::clamp(Value, C.Min, Max);
}

// Interval and duration: minutes unless whole hours.
void ShowRepCount(TUnitCount& C, int Minutes) {
  // 90 stays 90 minutes, while 120 becomes 2 hours. Zero counts as whole hours, so it shows as 0
  // for the duration but is raised to 1 for the interval.
  if (Minutes % 60 != 0) ShowCount(C, ruMinutes, 1439, Minutes);
  else ShowCount(C, ruHours, 167, Minutes / 60);
}

// Inverse of ShowRepCount for values that were within range: 2 hours give 120 again.
int RepMinutes(const TUnitCount& C) { return C.Position * (C.Unit == ruHours ? 60 : 1); }

// Whole days and a week or more in days, less than a day in minutes
// unless whole hours, the rest in hours.
void ShowLimitCount(TUnitCount& C, int Minutes) {
  // The order of the tests matters: 1440 is also a whole number of hours, but the first test
  // claims it as 1 day. 45 goes on to minutes, 180 to 3 hours, and 0 passes the first test and is
  // raised to the count's minimum.
  if (Minutes % 1440 == 0 || Minutes >= 10080) ShowCount(C, luDays, 365, Minutes / 1440);
  else if (Minutes % 60 != 0 && Minutes < 1440) ShowCount(C, luMinutes, 1439, Minutes);
  else ShowCount(C, luHours, 167, Minutes / 60);
}

int LimitMinutes(const TUnitCount& C) {
  // Any unit other than days or hours counts as minutes, with a factor of 1.
  return C.Position * (C.Unit == luDays ? 1440 : C.Unit == luHours ? 60 : 1);
}

void SetStep(TUnitCount& C, int Max, int Position, int Increment) {
  C.Max = Max;
  C.Position = Position;
  C.Increment = Increment;
}

}  // namespace

TAdvancedControls AdvancedToControls(const TAdvancedSettings& S, TDateTime Today, const TAdvancedControls& Controls) {
  // Starting from a copy keeps what is not set below, notably the Min and Increment of each count.
  TAdvancedControls c = Controls;
  c.Expire = S.UseEndDate;
  if (S.UseEndDate) {
    // A TDateTime holds days in its whole part and the time of day in its fraction: 45000.75
    // splits into day 45000 and 0.75, which is 18:00.
    c.ExpireDate = std::trunc(S.EndDate);
    c.ExpireTime = S.EndDate - std::trunc(S.EndDate);
  } else {
    int y, m, d;
    DecodeDate(Today, y, m, d);
    c.ExpireDate = std::trunc(Today) + (IsLeapYear(y) ? 366 : 365);
    c.ExpireTime = EncodeTime(12, 0, 0, 0);
  }
  c.Repeat = S.RepeatTask;
  ShowRepCount(c.Interval, S.MinutesInterval);
  ShowRepCount(c.Duration, S.MinutesDuration);
  c.StopAtEnd = S.StopEndDuration;
  c.Limit = S.UseLimit;
  c.ReRun = S.ReRun;
  c.Power = S.PowerOnly;
  c.OnBatteriesEnabled = S.PowerOnly;
  // A stored StopBattery without PowerOnly is shown unticked, because the box is disabled then.
  c.OnBatteries = S.PowerOnly && S.StopBattery;
  c.WakeUp = S.WakeUp;
  c.Network = S.NetworkOnly;
  ShowLimitCount(c.LimitCount, S.MinutesLimit);
  return c;
}

void ControlsToAdvanced(const TAdvancedControls& C, TAdvancedSettings& S) {
  // The counts and dependent flags below are stored even when their own switch is off; the end
  // date alone is skipped, since the pickers then show a mere proposal.
  S.UseEndDate = C.Expire;
  if (C.Expire) {
    int h, m, s, ms;
    DecodeTime(C.ExpireTime, h, m, s, ms);
    // Rebuilding the time from hours and minutes drops seconds and milliseconds, so 14:30:45 is
    // stored as 14:30.
    S.EndDate = std::trunc(C.ExpireDate) + EncodeTime(h, m, 0, 0);
  }
  S.MinutesInterval = RepMinutes(C.Interval);
  S.RepeatTask = C.Repeat;
  S.MinutesDuration = RepMinutes(C.Duration);
  S.StopEndDuration = C.StopAtEnd;
  S.MinutesLimit = LimitMinutes(C.LimitCount);
  S.UseLimit = C.Limit;
  S.ReRun = C.ReRun;
  S.PowerOnly = C.Power;
  S.StopBattery = C.OnBatteries;
  S.WakeUp = C.WakeUp;
  S.NetworkOnly = C.Network;
}

void ChooseRepUnit(TUnitCount& Count, int Unit) {
  Count.Unit = Unit;
  // Min is not touched, so this serves both the interval and the duration. The position is a fresh
  // start of 30 minutes or 1 hour, not the old time converted.
  if (Unit == ruMinutes) SetStep(Count, 1439, 30, 10);
  else SetStep(Count, 167, 1, 1);
}

void ChooseLimitUnit(TUnitCount& Count, int Unit) {
  Count.Unit = Unit;
  // Each unit brings its own starting count: 3 days, 6 hours or 30 minutes.
  if (Unit == luDays) SetStep(Count, 3650, 3, 1);
  else if (Unit == luHours) SetStep(Count, 167, 6, 1);
  else SetStep(Count, 1439, 30, 10);
}

void DrawUnitComboItem(TComboBox& Combo, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
  // The grey is set first and survives below for a disabled combo box, as only an enabled one gets
  // its text colour replaced in the edit part.
  if (!Combo.Enabled() || (State & odDisabled)) Canvas.Font.Color = StyleServices().FontColor(sfWindowTextDisabled);
  if (State & odComboBoxEdit) {
    Canvas.BrushColor = Combo.PaintColor();
    if (Combo.Enabled()) Canvas.Font.Color = Combo.PaintTextColor();
  }
  Canvas.FillRect(Rect);
  // The fixed sample text gives every item the same height to centre by, whatever letters it has.
  // With a 21 pixel rectangle and 15 pixel text, the offset is (21 - 15) / 2 = 3.
  Canvas.TextRect(Rect, Rect.Left, Rect.Top + (Rect.Height() - Canvas.TextHeight(L"Xy")) / 2,
                  L" " + Combo.Items[Index]);
}

// ---- TAdvancedScheduleDialog ----

namespace {

TPanel* MakePanel(TControl* Parent, int Top, int Height) {
  auto* p = new TPanel(Parent);
  p->BevelOuter = bvNone;
  p->ShowCaption = false;
  // The width is read from the parent now, so the parent must already have its final client size;
  // the anchors follow later changes.
  p->SetBounds(0, Top, Parent->ClientWidth(), Height);
  p->SetAnchors(akLeft | akTop | akRight);
  return p;
}

TCheckBox* MakeCheck(TControl* Parent, const std::wstring& Caption, int Left, int Top, int Width) {
  auto* c = new TCheckBox(Parent);
  c->SetCaption(Caption);
  c->SetBounds(Left, Top, Width, 19);
  return c;
}

TComboBox* MakeUnitCombo(TControl* Parent, std::vector<std::wstring> Items, int Left, int Top) {
  auto* c = new TComboBox(Parent, csOwnerDrawFixed);
  c->SetBounds(Left, Top, 100, 21);
  // The caller must pass the items in the order of TRepUnit or TLimitUnit, because the index is
  // later used as the unit.
  c->Items.Assign(Items);
  c->SetItemIndex(0);
  return c;
}

// An edit for a count with its up-down at its right edge.
TUpDown* MakeCount(TControl* Parent, TEdit*& Edit, int Left, int Top, int Min) {
  // Edit is a reference to the caller's field, so one call fills in both the edit and, through the
  // result, the up-down.
  Edit = new TEdit(Parent);
  Edit->SetBounds(Left, Top, 50, 21);
  auto* ud = new TUpDown(Parent);
  ud->SetAssociate(Edit);
  // The upper bound of 24 is only a starting value; ShowControls and UnitChosen replace it to suit
  // the unit. Min, by contrast, is carried through both and stays in force.
  ud->SetRange(Min, 24);
  ud->SetPosition(1);
  return ud;
}

}  // namespace

TAdvancedScheduleDialog::TAdvancedScheduleDialog() {
  HintKey = true;
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetCaption(DN_(L"Advanced Schedule Options"));
  Position = poOwnerFormCenter;
  // This has to come before the panels, which take their width from the form.
  SetClientSize(420, 356);

  paEnd = MakePanel(this, 4, 32);
  cbExpire = MakeCheck(paEnd, DN_(L"Expire:"), 10, 7, 120);
  dpExpire = new TDateTimePicker(paEnd, dtkDate);
  dpExpire->SetBounds(160, 5, 120, 22);
  dpExpire->SetHint(DN_(L"Select date"));
  dpExpire->SetEnabled(false);
  dtExpire = new TDateTimePicker(paEnd, dtkTime);
  dtExpire->SetBounds(290, 5, 80, 22);
  dtExpire->SetHint(DN_(L"Select time"));
  dtExpire->SetFormat(L"HH:mm");

  // The repeat box gets a panel of its own, apart from the controls it governs, so that
  // EnableRepeatControls can switch the whole of paRepeat without disabling the box itself.
  paRepHeader = MakePanel(this, 36, 26);
  cbRepeat = MakeCheck(paRepHeader, DN_(L"Repeat task:"), 10, 4, 300);
  paRepeat = MakePanel(this, 62, 86);
  laEvery = new TLabel(paRepeat);
  laEvery->SetCaption(DN_(L"Every:"));
  laEvery->SetBounds(28, 7, 120, 15);
  udInterval = MakeCount(paRepeat, edInterval, 160, 4, 1);
  cbRepUnit = MakeUnitCombo(paRepeat, {DN_(L"hour(s)"), DN_(L"minute(s)")}, 230, 4);
  laDuration = new TLabel(paRepeat);
  laDuration->SetCaption(DN_(L"for a duration of:"));
  laDuration->SetBounds(28, 34, 120, 15);
  udDuration = MakeCount(paRepeat, edDuration, 160, 31, 0);
  cbDurUnit = MakeUnitCombo(paRepeat, {DN_(L"hour(s)"), DN_(L"minute(s)")}, 230, 31);
  cbStopAtEnd = MakeCheck(paRepeat, DN_(L"Stop all running tasks at end of repetition duration"), 28, 60, 380);

  paLimit = MakePanel(this, 152, 32);
  cbLimit = MakeCheck(paLimit, DN_(L"Stop task if it runs longer than:"), 10, 7, 220);
  udLimit = MakeCount(paLimit, edLimit, 235, 5, 1);
  cbLimitUnit = MakeUnitCombo(paLimit, {DN_(L"day(s)"), DN_(L"hour(s)"), DN_(L"minute(s)")}, 305, 5);

  paReRun = MakePanel(this, 186, 26);
  cbReRun = MakeCheck(paReRun, DN_(L"Run task as soon as possible after a scheduled start is missed"), 10, 4, 400);
  paEnergy = MakePanel(this, 214, 70);
  cbPower = MakeCheck(paEnergy, DN_(L"Start the task only if the computer is on AC power"), 10, 2, 400);
  cbOnBatteries = MakeCheck(paEnergy, DN_(L"Stop if the computer switches to battery power"), 28, 24, 380);
  cbWakeUp = MakeCheck(paEnergy, DN_(L"Wake the computer to run this task"), 10, 46, 400);
  paNetwork = MakePanel(this, 284, 26);
  cbNetwork = MakeCheck(paNetwork, DN_(L"Start the task only if a network connection is available"), 10, 4, 400);

  shSeparator = new TSeparator(this);
  shSeparator->SetBounds(8, 313, 404, 2);
  shSeparator->SetAnchors(akLeft | akRight | akBottom);
  const TDialogButtons buttons = AddDialogButtons(this);
  OKBtn = buttons.Ok;
  CancelBtn = buttons.Cancel;

  cbExpire->OnClick = Bind(this, &TAdvancedScheduleDialog::cbExpireClick);
  cbRepeat->OnClick = Bind(this, &TAdvancedScheduleDialog::cbRepeatClick);
  cbStopAtEnd->OnClick = Bind(this, &TAdvancedScheduleDialog::cbRepeatClick);
  cbLimit->OnClick = Bind(this, &TAdvancedScheduleDialog::cbLimitClick);
  cbPower->OnClick = Bind(this, &TAdvancedScheduleDialog::cbPowerClick);
  cbRepUnit->OnChange = Bind(this, &TAdvancedScheduleDialog::cbRepUnitCloseUp);
  cbDurUnit->OnCloseUp = Bind(this, &TAdvancedScheduleDialog::cbDurUnitCloseUp);
  cbLimitUnit->OnChange = Bind(this, &TAdvancedScheduleDialog::cbLimitUnitCloseUp);
  // One handler draws all three combo boxes and finds out from its Sender which one is meant.
  for (TComboBox* c : {cbRepUnit, cbDurUnit, cbLimitUnit})
    c->OnDrawItem = Bind(this, &TAdvancedScheduleDialog::cbComboBoxDrawItem);
  OnCreate = Bind(this, &TAdvancedScheduleDialog::FormCreate);
  OnAfterMonitorDpiChanged = [this](TObject*, int OldDPI, int NewDPI) { ScaleComboItemHeights(this, OldDPI, NewDPI); };
}

void TAdvancedScheduleDialog::AfterConstruction() {
  // Once the form is constructed, a further call must do nothing, or the item heights would be
  // scaled from 96 a second time.
  if (Constructed()) return;
  TSuiteDialog::AfterConstruction();
  // Item heights follow the monitor whatever the application's Tag says.
  ScaleComboItemHeights(this, 96, Monitor().PixelsPerInch);
}

// These are starting values for a form that has just been created; ShowControls replaces the dates
// and the unit with those of the record.
void TAdvancedScheduleDialog::FormCreate(TObject*) {
  dpExpire->SetFormat(PickerDateFormat);
  dpExpire->SetDateTime(Date());
  dtExpire->SetFormat(PickerTimeFormat);
  dtExpire->SetDateTime(Date() + EncodeTime(12, 0, 0, 0));
  cbRepUnit->SetItemIndex(0);
}

TAdvancedControls TAdvancedScheduleDialog::ReadControls() const {
  TAdvancedControls c;
  // The range and step are read along with the position, so the result describes the up-down
  // completely and can be handed back to ShowControls unchanged.
  auto count = [](const TComboBox* Unit, const TUpDown* Ud) {
    return TUnitCount{Unit->ItemIndex(), Ud->Min(), Ud->Max(), Ud->Position(), Ud->Increment()};
  };
  c.Expire = cbExpire->Checked();
  c.ExpireDate = std::trunc(dpExpire->DateTime());
  // The picker's value carries a date too; only the fraction is the time.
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
    // The range goes in before the position, so that 90 minutes is measured against 1 to 1439 and
    // not against an earlier range such as 1 to 24.
    Ud->SetRange(N.Min, N.Max);
    Ud->SetIncrement(N.Increment);
    Ud->SetPosition(N.Position);
  };
  cbExpire->SetChecked(C.Expire);
  // Calling the handler directly sets the pickers' enabled state whether or not setting the box
  // raised a click.
  cbExpireClick(cbExpire);
  dpExpire->SetDateTime(C.ExpireDate);
  // The time picker gets a full date and time, which ReadControls takes apart again.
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
  // The current controls serve as the template, which is how each count's minimum reaches
  // AdvancedToControls. On any result but OK, AdvSet is left as it was.
  ShowControls(AdvancedToControls(AdvSet, Date(), ReadControls()));
  if (ShowModal() != mrOk) return false;
  ControlsToAdvanced(ReadControls(), AdvSet);
  return true;
}

void TAdvancedScheduleDialog::cbExpireClick(TObject*) {
  dpExpire->SetEnabled(cbExpire->Checked());
  dtExpire->SetEnabled(cbExpire->Checked());
}

void TAdvancedScheduleDialog::EnableRepeatControls() {
  for (TControl* c : paRepeat->Controls()) c->SetEnabled(cbRepeat->Checked());
}

void TAdvancedScheduleDialog::cbRepeatClick(TObject*) { EnableRepeatControls(); }

void TAdvancedScheduleDialog::EnableLimitControls(bool Enable) {
  // The limit's own check box sits on this panel and must stay usable to switch the limit on
  // again, so check boxes are passed over.
  for (TControl* c : paLimit->Controls())
    if (!dynamic_cast<TCheckBox*>(c)) c->SetEnabled(Enable);
}

void TAdvancedScheduleDialog::cbLimitClick(TObject*) { EnableLimitControls(cbLimit->Checked()); }

void TAdvancedScheduleDialog::cbPowerClick(TObject*) {
  // Ticking the power box also ticks the battery box, which the user may then clear; unticking it
  // clears and disables the battery box.
  cbOnBatteries->SetEnabled(cbPower->Checked());
  cbOnBatteries->SetChecked(cbPower->Checked());
}

void TAdvancedScheduleDialog::UnitChosen(TComboBox* Combo, TUpDown* UpDown, TEdit* Edit, bool Limit) {
  // The count is assembled from the controls, changed by the same rules as the plain record, and
  // copied back. Choosing minutes for the interval, for instance, gives the range 1 to 1439, step
  // 10 and position 30.
  TUnitCount c{Combo->ItemIndex(), UpDown->Min(), UpDown->Max(), UpDown->Position(), UpDown->Increment()};
  if (Limit) ChooseLimitUnit(c, c.Unit);
  else ChooseRepUnit(c, c.Unit);
  UpDown->SetRange(c.Min, c.Max);
  UpDown->SetIncrement(c.Increment);
  UpDown->SetPosition(c.Position);
  // With nothing selected the index is -1 and there is no item to name, so the hint stays as it
  // is.
  if (c.Unit >= 0) Edit->SetHint(TranslateText(TextDomain, DN_(L"Number of ")) + Combo->Items[c.Unit]);
}

void TAdvancedScheduleDialog::cbRepUnitCloseUp(TObject*) { UnitChosen(cbRepUnit, udInterval, edInterval, false); }
void TAdvancedScheduleDialog::cbDurUnitCloseUp(TObject*) { UnitChosen(cbDurUnit, udDuration, edDuration, false); }
void TAdvancedScheduleDialog::cbLimitUnitCloseUp(TObject*) { UnitChosen(cbLimitUnit, udLimit, edLimit, true); }

void TAdvancedScheduleDialog::cbComboBoxDrawItem(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect,
                                                 TOwnerDrawState State) {
  // The cast is unchecked, so this handler may only be attached to a TComboBox.
  DrawUnitComboItem(*static_cast<TComboBox*>(Sender), Index, Canvas, Rect, State);
}

bool EditAdvancedSettings(TAdvancedSettings& AdvSet) {
  // Every call builds a new dialog, so nothing but AdvSet carries over from one to the next.
  auto dialog = MakeForm<TAdvancedScheduleDialog>();
  return dialog->Execute(AdvSet);
}
