/*
 * Converts a task's advanced settings into the state of the controls that edit them, and back. On
 * the way out each number of minutes becomes a count of a fitting unit, limited to that unit's
 * range; on the way back the count is multiplied by its unit again. The ChooseRepUnit and
 * ChooseLimitUnit functions serve a unit change in between and start the count afresh. Everything
 * works on plain values, so no window is needed.
 */
#include "platform/rtl/Win.h"
#include "scheduling/AdvancedSchedule.h"

#include <algorithm>
#include <cmath>

// ---- record and controls ----

namespace {

void ShowCount(TUnitCount& C, int Unit, int Max, int Value) {
  C.Unit = Unit;
  C.Max = Max;
  // Min is left as the caller set it and must not exceed Max, as std::clamp requires.
  C.Position = std::clamp(Value, C.Min, Max);
}

// Interval and duration: minutes unless whole hours.
void ShowRepCount(TUnitCount& C, int Minutes) {
  if (Minutes % 60 != 0) ShowCount(C, ruMinutes, 1439, Minutes);
  else ShowCount(C, ruHours, 167, Minutes / 60);
}

int RepMinutes(const TUnitCount& C) { return C.Position * (C.Unit == ruHours ? 60 : 1); }

// Whole days and a week or more in days, less than a day in minutes
// unless whole hours, the rest in hours.
void ShowLimitCount(TUnitCount& C, int Minutes) {
  // For example, 2880 gives 2 days, 90 gives 90 minutes and 1500 gives 25 hours.
  if (Minutes % 1440 == 0 || Minutes >= 10080) ShowCount(C, luDays, 365, Minutes / 1440);
  else if (Minutes % 60 != 0 && Minutes < 1440) ShowCount(C, luMinutes, 1439, Minutes);
  else ShowCount(C, luHours, 167, Minutes / 60);
}

int LimitMinutes(const TUnitCount& C) {
  return C.Position * (C.Unit == luDays ? 1440 : C.Unit == luHours ? 60 : 1);
}

void SetStep(TUnitCount& C, int Max, int Position, int Increment) {
  C.Max = Max;
  C.Position = Position;
  C.Increment = Increment;
}

}  // namespace

TAdvancedControls AdvancedToControls(const TAdvancedSettings& S, TDateTime Today, const TAdvancedControls& Controls) {
  TAdvancedControls c = Controls;
  c.Expire = S.UseEndDate;
  if (S.UseEndDate) {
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
  // The battery choice depends on the power choice: with PowerOnly false it shows as off, and
  // writing back then stores false.
  c.OnBatteries = S.PowerOnly && S.StopBattery;
  c.WakeUp = S.WakeUp;
  c.Network = S.NetworkOnly;
  ShowLimitCount(c.LimitCount, S.MinutesLimit);
  return c;
}

void ControlsToAdvanced(const TAdvancedControls& C, TAdvancedSettings& S) {
  S.UseEndDate = C.Expire;
  // Without an expiry the date shown is only a proposal, so S.EndDate keeps its old value.
  if (C.Expire) {
    int h, m, s, ms;
    DecodeTime(C.ExpireTime, h, m, s, ms);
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
  // The old count is not converted: going from 2 hours to minutes gives 30, not 120.
  Count.Unit = Unit;
  if (Unit == ruMinutes) SetStep(Count, 1439, 30, 10);
  else SetStep(Count, 167, 1, 1);
}

void ChooseLimitUnit(TUnitCount& Count, int Unit) {
  Count.Unit = Unit;
  if (Unit == luDays) SetStep(Count, 3650, 3, 1);
  else if (Unit == luHours) SetStep(Count, 167, 6, 1);
  else SetStep(Count, 1439, 30, 10);
}
