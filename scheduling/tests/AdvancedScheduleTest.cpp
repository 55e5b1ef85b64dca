// The advanced schedule settings and the error-action mask: the record to
// the controls and back (units, ranges, steps, the expiry), and both dialogs
// driven as the user would, with OK, Cancel and the keyboard.
#include "platform/rtl/Win.h"
#include "scheduling/ui/AdvancedScheduleDlg.h"
#include "scheduling/ui/ErrorActionDlg.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>


namespace {

// Checks the schedule settings and the error mask at two levels: the conversion functions are
// called directly with plain values, and the two dialogs are run modally. A dialog test first
// pushes a handler, then calls EditAdvancedSettings or EditErrorActions; the handler gets the open
// form, reads and changes its controls, and closes it. The assertions after the call look at what
// reached the caller's record or mask, which is written on OK and left alone on Cancel or Esc.
TDateTime At(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0) { return EncodeDateTime(Y, Mo, D, H, Mi, S, 0); }

// Posts the key instead of sending it, so it goes through the message loop, where a form can take
// Enter or Esc as OK or Cancel. The call returns before the key has acted. In the key-up value,
// the two top bits mark a key that was down and is now released; the low 1 is the repeat count.
void PressKey(HWND Wnd, WORD Key) {
  PostMessageW(Wnd, WM_KEYDOWN, Key, 1);
  PostMessageW(Wnd, WM_KEYUP, Key, 0xC0000001);
}

// A cast to a reference throws when another form is open, so a wrong dialog fails the test instead
// of being read as this one.
TAdvancedScheduleDialog& Advanced(TForm& F) { return dynamic_cast<TAdvancedScheduleDialog&>(F); }
TErrorActionDialog& ErrorActions(TForm& F) { return dynamic_cast<TErrorActionDialog&>(F); }

}  // namespace

TEST(AdvancedSchedule, CountsLoadInTheirUnits) {
  // The count's fields are unit, minimum, maximum, position and increment. Whole hours load as
  // hours (120 / 60 = 2), other values stay in minutes, as 90 does. The maxima lie one below the
  // next larger unit: 1439 minutes is a minute short of a day, 167 hours an hour short of a week.
  const struct {
    int Interval;
    TUnitCount Expected;
  } intervals[] = {
      {90, {ruMinutes, 1, 1439, 90, 1}},
      {120, {ruHours, 1, 167, 2, 1}},
      {0, {ruHours, 1, 167, 1, 1}},  // the up-down's minimum
      {1440, {ruHours, 1, 167, 24, 1}},
  };
  for (const auto& c : intervals) {
    TAdvancedSettings s;
    s.MinutesInterval = c.Interval;
    s.MinutesDuration = c.Interval;
    const TAdvancedControls ctl = AdvancedToControls(s, At(2023, 6, 1));
    EXPECT_EQ(c.Expected, ctl.Interval) << c.Interval;
    // The duration may be 0.
    TUnitCount duration = c.Expected;
    duration.Min = 0;
    // An interval of 0 is raised to its minimum of 1, but a duration of 0 is in range and stays.
    if (c.Interval == 0) duration.Position = 0;
    EXPECT_EQ(duration, ctl.Duration) << c.Interval;
  }
  // Days are used for whole days and for values beyond the hour range. 10140 minutes is 169 hours,
  // above 167, so it loads as 10140 / 1440 = 7 whole days and goes back as 10080. A limit of 0
  // shows as 1 day and goes back as 1440, so a load and save can change the record.
  const struct {
    int Limit;
    int Unit, Max, Position, WrittenBack;
  } limits[] = {
      {4320, luDays, 365, 3, 4320},    {10080, luDays, 365, 7, 10080}, {10140, luDays, 365, 7, 10080},
      {90, luMinutes, 1439, 90, 90},   {1500, luHours, 167, 25, 1500}, {120, luHours, 167, 2, 120},
      {0, luDays, 365, 1, 1440},
  };
  for (const auto& c : limits) {
    TAdvancedSettings s;
    s.UseLimit = true;
    s.MinutesLimit = c.Limit;
    const TAdvancedControls ctl = AdvancedToControls(s, At(2023, 6, 1));
    EXPECT_EQ((TUnitCount{c.Unit, 1, c.Max, c.Position, 1}), ctl.LimitCount) << c.Limit;
    TAdvancedSettings back = s;
    ControlsToAdvanced(ctl, back);
    EXPECT_EQ(c.WrittenBack, back.MinutesLimit) << c.Limit;
  }
}

TEST(AdvancedSchedule, UnitChangesSetTheirOwnUpDown) {
  // Choosing a unit sets a fresh position, range and step; the old number isn't converted. Days
  // chosen here allow 3650, while a loaded limit in days gets 365.
  const struct {
    bool Limit;
    int Unit, Max, Position, Increment;
  } cases[] = {
      {false, ruHours, 167, 1, 1}, {false, ruMinutes, 1439, 30, 10}, {true, luDays, 3650, 3, 1},
      {true, luHours, 167, 6, 1},  {true, luMinutes, 1439, 30, 10},
  };
  for (const auto& c : cases) {
    // Maximum 24 and position 7 match no expected row, so a call that left either one alone would
    // fail.
    TUnitCount n{0, 1, 24, 7, 1};
    if (c.Limit) ChooseLimitUnit(n, c.Unit);
    else ChooseRepUnit(n, c.Unit);
    EXPECT_EQ((TUnitCount{c.Unit, 1, c.Max, c.Position, c.Increment}), n) << c.Limit << " " << c.Unit;
  }
}

TEST(AdvancedSchedule, ExpiryDefaultsAndWholeMinutes) {
  TAdvancedSettings s;
  // No expiry: a year ahead at noon, 366 days in a leap year.
  TAdvancedControls c = AdvancedToControls(s, At(2023, 6, 1, 9, 30));
  // 2023 isn't a leap year, so 365 days are added; February 29, 2024 lies between and the result
  // is May 31, not June 1.
  EXPECT_EQ(At(2024, 5, 31), c.ExpireDate);
  EXPECT_DOUBLE_EQ(0.5, c.ExpireTime);
  // The start year decides: 2024 is a leap year, so 366 days are added and the date lands on March
  // 2, although February 29 is already past.
  EXPECT_EQ(At(2025, 3, 2), AdvancedToControls(s, At(2024, 3, 1)).ExpireDate);
  // An expiry picked at 17:45:59 is kept as 17:45.
  c.Expire = true;
  c.ExpireTime = EncodeTime(17, 45, 59, 0);
  ControlsToAdvanced(c, s);
  EXPECT_TRUE(s.UseEndDate);
  EXPECT_EQ(At(2024, 5, 31, 17, 45), s.EndDate);
  // Loaded again, date and time come apart.
  const TAdvancedControls again = AdvancedToControls(s, At(2020, 1, 1));
  // The clock now says 2020, so a default date would differ; this one must come from the record.
  EXPECT_EQ(At(2024, 5, 31), again.ExpireDate);
  // Taking the day off a date-time leaves a rounding error in the fraction, hence the tolerance.
  EXPECT_NEAR(EncodeTime(17, 45, 0, 0), again.ExpireTime, 1e-9);
  // Battery: only with AC power.
  s.PowerOnly = false;
  s.StopBattery = true;
  EXPECT_FALSE(AdvancedToControls(s, At(2020, 1, 1)).OnBatteries);
  EXPECT_FALSE(AdvancedToControls(s, At(2020, 1, 1)).OnBatteriesEnabled);
  s.PowerOnly = true;
  EXPECT_TRUE(AdvancedToControls(s, At(2020, 1, 1)).OnBatteries);
}

TEST(AdvancedSchedule, DialogLoadsEditsAndWritesBack) {
  TAdvancedSettings s;
  s.RepeatTask = true;
  s.MinutesInterval = 90;
  s.MinutesDuration = 720;
  s.UseLimit = true;
  s.MinutesLimit = 10140;
  s.PowerOnly = true;
  s.StopBattery = true;
  s.NetworkOnly = true;
  // The handler must be in place before EditAdvancedSettings, which doesn't return until the
  // dialog closes.
  PushModalHandler([](TForm& F) {
    TAdvancedScheduleDialog& d = Advanced(F);
    EXPECT_EQ(L"Advanced Schedule Options", d.Caption());
    // Index 1 is minutes and 0 is hours in the repetition lists, so 720 minutes shows as 12 hours.
    // In the limit list 0 is days and 2 is minutes.
    EXPECT_EQ(1, d.cbRepUnit->ItemIndex());
    EXPECT_EQ(90, d.udInterval->Position());
    EXPECT_EQ(L"90", d.edInterval->Text());
    EXPECT_EQ(0, d.cbDurUnit->ItemIndex());
    EXPECT_EQ(12, d.udDuration->Position());
    EXPECT_EQ(0, d.cbLimitUnit->ItemIndex());
    EXPECT_EQ(7, d.udLimit->Position());
    EXPECT_TRUE(d.edInterval->Enabled());
    EXPECT_TRUE(d.edLimit->Enabled());
    EXPECT_FALSE(d.dpExpire->Enabled());
    EXPECT_TRUE(d.cbOnBatteries->Checked());
    // Minutes for the limit: 30 in steps of 10; the interval's step stays.
    d.cbLimitUnit->SetItemIndex(2);
    d.cbLimitUnit->OnChange(d.cbLimitUnit);
    EXPECT_EQ(30, d.udLimit->Position());
    EXPECT_EQ(10, d.udLimit->Increment());
    EXPECT_EQ(1439, d.udLimit->Max());
    EXPECT_EQ(1, d.udInterval->Increment());
    EXPECT_EQ(L"Number of minute(s)", d.edLimit->Hint());
    // AC power off takes the battery box with it.
    SendMessageW(d.cbPower->Handle(), BM_CLICK, 0, 0);
    EXPECT_FALSE(d.cbOnBatteries->Checked());
    EXPECT_FALSE(d.cbOnBatteries->Enabled());
    // No repetition: its controls are disabled.
    SendMessageW(d.cbRepeat->Handle(), BM_CLICK, 0, 0);
    EXPECT_FALSE(d.edInterval->Enabled());
    EXPECT_FALSE(d.cbStopAtEnd->Enabled());
    d.cbExpire->SetChecked(true);
    EXPECT_TRUE(d.dpExpire->Enabled());
    d.dpExpire->SetDateTime(At(2030, 1, 2));
    d.dtExpire->SetDateTime(At(2030, 1, 2, 17, 45, 59));
    d.OKBtn->Click();
  });
  ASSERT_TRUE(EditAdvancedSettings(s));
  EXPECT_FALSE(s.RepeatTask);
  // The repetition is off, yet its disabled controls still give their values back, so 90 and 720
  // survive.
  EXPECT_EQ(90, s.MinutesInterval);
  EXPECT_EQ(720, s.MinutesDuration);
  EXPECT_EQ(30, s.MinutesLimit);
  EXPECT_FALSE(s.PowerOnly);
  EXPECT_FALSE(s.StopBattery);
  EXPECT_TRUE(s.NetworkOnly);
  EXPECT_TRUE(s.UseEndDate);
  EXPECT_EQ(At(2030, 1, 2, 17, 45), s.EndDate);
}

TEST(AdvancedSchedule, UnchangedOkWritesTheLimitBackAsDays) {
  TAdvancedSettings s;
  s.UseLimit = true;
  s.MinutesLimit = 10140;
  s.MinutesInterval = 60;
  // Enter on a check box must act as OK without toggling the box.
  PushModalHandler([](TForm& F) { PressKey(Advanced(F).cbNetwork->Handle(), VK_RETURN); });
  ASSERT_TRUE(EditAdvancedSettings(s));
  EXPECT_EQ(10080, s.MinutesLimit);
  EXPECT_EQ(60, s.MinutesInterval);
}

TEST(AdvancedSchedule, CancelAndEscLeaveTheRecord) {
  TAdvancedSettings s;
  s.UseEndDate = true;
  s.EndDate = At(2031, 7, 8, 9, 10);
  s.MinutesLimit = 90;
  s.WakeUp = true;
  const TAdvancedSettings before = s;
  PushModalHandler([](TForm& F) {
    TAdvancedScheduleDialog& d = Advanced(F);
    d.cbWakeUp->SetChecked(false);
    d.cbExpire->SetChecked(false);
    d.CancelBtn->Click();
  });
  // The edits lived in the controls alone; the whole record is compared to show that no field was
  // touched.
  EXPECT_FALSE(EditAdvancedSettings(s));
  EXPECT_EQ(before, s);
  PushModalHandler([](TForm& F) {
    Advanced(F).cbWakeUp->SetChecked(false);
    PressKey(Advanced(F).cbWakeUp->Handle(), VK_ESCAPE);
  });
  EXPECT_FALSE(EditAdvancedSettings(s));
  EXPECT_EQ(before, s);
}

TEST(AdvancedSchedule, F11ShowsTheFocusedHint) {
  testsupport::TRecorder boxes(raCancel);
  TAdvancedSettings s;
  // An end date enables the date picker, which couldn't take the focus while disabled.
  s.UseEndDate = true;
  s.EndDate = At(2031, 7, 8, 9, 10);
  PushModalHandler([](TForm& F) {
    TAdvancedScheduleDialog& d = Advanced(F);
    d.SetActiveControl(d.dpExpire);
    PressKey(d.dpExpire->Handle(), VK_F11);
    // The posted F11 has to be handled while the form is still open; without this, Cancel would
    // end the dialog first.
    Application->ProcessMessages();
    d.CancelBtn->Click();
  });
  EditAdvancedSettings(s);
  ASSERT_EQ(1u, boxes.Reports.size());
  EXPECT_EQ(L"Select date", boxes.Reports[0].Text);
  EXPECT_EQ(mdtCustom, boxes.Reports[0].Kind);
}

TEST(ErrorActions, MaskBitsAndBoxes) {
  // Boxes run from bit 1 up to bit 16. 33 is 32 + 1, and 32 has no box, so just the first is
  // ticked; 20 below is 4 + 16.
  EXPECT_EQ((std::array<bool, 5>{true, false, false, false, false}), ErrorMaskToBoxes(33));
  EXPECT_EQ((std::array<bool, 5>{true, true, true, true, true}), ErrorMaskToBoxes(31));
  EXPECT_EQ(0, ErrorBoxesToMask({}));
  EXPECT_EQ(20, ErrorBoxesToMask({false, false, true, false, true}));
}

TEST(ErrorActions, DialogShowsTheMaskAndReturnsOnlyItsBits) {
  int mask = 33;  // bit 32 is none of the dialog's
  PushModalHandler([](TForm& F) {
    TErrorActionDialog& d = ErrorActions(F);
    EXPECT_EQ(L"Subsequent action", d.Caption());
    // The action's name passed by the caller is built into the group caption.
    EXPECT_EQ(L"No Shutdown on these errors", d.gbSettings->Caption());
    EXPECT_TRUE(d.cbErr1->Checked());
    for (TCheckBox* c : {d.cbErr2, d.cbErr4, d.cbErr8, d.cbErr16}) EXPECT_FALSE(c->Checked());
    // Placed at the point given (fitted into the work area).
    EXPECT_EQ(120, d.Left());
    EXPECT_EQ(100, d.Top());
    PressKey(d.cbErr1->Handle(), VK_RETURN);
  });
  ASSERT_TRUE(EditErrorActions(TPoint(120, 100), L"Shutdown", mask));
  // The mask is rebuilt from the boxes, so the 32 in 33 is lost.
  EXPECT_EQ(1, mask);

  PushModalHandler([](TForm& F) {
    TErrorActionDialog& d = ErrorActions(F);
    // The mask still holds 1 from the first run, so these two give 1 + 8 + 16 = 25.
    d.cbErr8->SetChecked(true);
    d.cbErr16->SetChecked(true);
    d.OKBtn->Click();
  });
  ASSERT_TRUE(EditErrorActions(TPoint(120, 100), L"Standby", mask));
  EXPECT_EQ(25, mask);

  PushModalHandler([](TForm& F) {
    ErrorActions(F).cbErr2->SetChecked(true);
    PressKey(ErrorActions(F).cbErr2->Handle(), VK_ESCAPE);
  });
  EXPECT_FALSE(EditErrorActions(TPoint(120, 100), L"Standby", mask));
  // Had Esc saved the box for 2, the mask would be 27.
  EXPECT_EQ(25, mask);
}
