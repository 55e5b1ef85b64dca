// The advanced schedule settings of a scheduled task (expiry, repetition,
// run-time limit, missed runs, power and network) as a plain record.
//
// The record goes to the dialog's controls and back through plain
// functions over TAdvancedControls, the state of those controls: which unit
// each count is shown in, with its up-down's range, position and step. The
// form (ui/AdvancedScheduleDlg.h) only copies that state to its controls
// and back.
#pragma once
#include "platform/rtl/DateTime.h"

struct TAdvancedSettings {
  bool UseEndDate = false;       // the task expires
  bool RepeatTask = false;       // repeat after it was triggered
  bool StopEndDuration = false;  // stop running instances at the end of the repetition
  bool UseLimit = false;         // stop when running longer than the limit
  bool ReRun = false;            // run as soon as possible after a missed start
  bool PowerOnly = false;        // start only on AC power
  bool StopBattery = false;      // stop on battery power
  bool WakeUp = false;           // wake the computer
  bool NetworkOnly = false;      // start only with a network connection
  TDateTime EndDate = 0;         // whole minutes
  int MinutesLimit = 0;
  int MinutesInterval = 0;
  int MinutesDuration = 0;
  bool operator==(const TAdvancedSettings&) const = default;
};

// Units of the interval and duration (rep) and of the limit, as the items
// of their combo boxes.
enum TRepUnit { ruHours, ruMinutes };
enum TLimitUnit { luDays, luHours, luMinutes };

// A count shown as a number of a unit: the unit's item, and the up-down.
struct TUnitCount {
  int Unit = 0;
  int Min = 1, Max = 24, Position = 1, Increment = 1;
  bool operator==(const TUnitCount&) const = default;
};

struct TAdvancedControls {
  bool Expire = false;  // the pickers are enabled with it
  TDateTime ExpireDate = 0, ExpireTime = 0;
  bool Repeat = false;  // the repetition controls are enabled with it
  TUnitCount Interval{ruHours, 1, 24, 1, 1};
  TUnitCount Duration{ruHours, 0, 24, 1, 1};
  bool StopAtEnd = false;
  bool Limit = false;  // the limit's count and unit are enabled with it
  TUnitCount LimitCount{luDays, 1, 24, 1, 1};
  bool ReRun = false;
  bool Power = false;
  bool OnBatteries = false, OnBatteriesEnabled = false;
  bool WakeUp = false;
  bool Network = false;
};

// The controls showing S; Today gives the expiry shown without one (a year
// ahead, at 12:00). The counts start from their design state (Controls).
TAdvancedControls AdvancedToControls(const TAdvancedSettings& S, TDateTime Today,
                                     const TAdvancedControls& Controls = {});
// What OK writes back into S.
void ControlsToAdvanced(const TAdvancedControls& C, TAdvancedSettings& S);
// The user chose another unit: the count's range, position and step.
void ChooseRepUnit(TUnitCount& Count, int Unit);
void ChooseLimitUnit(TUnitCount& Count, int Unit);
