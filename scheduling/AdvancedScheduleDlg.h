// The advanced schedule settings of a scheduled task (expiry, repetition,
// run-time limit, missed runs, power and network) and the dialog that edits
// them.
//
// The record goes to the dialog's controls and back through plain
// functions over TAdvancedControls, the state of those controls: which unit
// each count is shown in, with its up-down's range, position and step. The
// form only copies that state to its controls and back.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Separator.h"
#include "platform/rtl/DateTime.h"

#include <memory>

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

class TAdvancedScheduleDialog : public TSuiteDialog {
 public:
  TAdvancedScheduleDialog();
  // True on OK; only then is AdvSet written.
  bool Execute(TAdvancedSettings& AdvSet);

  TPanel *paEnd, *paRepHeader, *paRepeat, *paLimit, *paReRun, *paEnergy, *paNetwork;
  TCheckBox* cbExpire;
  TDateTimePicker *dpExpire, *dtExpire;
  TCheckBox* cbRepeat;
  TLabel *laEvery, *laDuration;
  TEdit *edInterval, *edDuration, *edLimit;
  TUpDown *udInterval, *udDuration, *udLimit;
  TComboBox *cbRepUnit, *cbDurUnit, *cbLimitUnit;
  TCheckBox *cbStopAtEnd, *cbLimit, *cbReRun, *cbPower, *cbOnBatteries, *cbWakeUp, *cbNetwork;
  TSeparator* shSeparator;
  TButton *OKBtn, *CancelBtn;

  // The state of the controls now, and setting them to one.
  TAdvancedControls ReadControls() const;
  void ShowControls(const TAdvancedControls& C);

 private:
  void FormCreate(TObject* Sender);
  void cbExpireClick(TObject* Sender);
  void cbRepeatClick(TObject* Sender);
  void cbLimitClick(TObject* Sender);
  void cbPowerClick(TObject* Sender);
  void cbRepUnitCloseUp(TObject* Sender);
  void cbDurUnitCloseUp(TObject* Sender);
  void cbLimitUnitCloseUp(TObject* Sender);
  void cbComboBoxDrawItem(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);
  void EnableRepeatControls();
  void EnableLimitControls(bool Enable);
  void UnitChosen(TComboBox* Combo, TUpDown* UpDown, TEdit* Edit, bool Limit);

 public:
  void AfterConstruction() override;
};

// Draws an item of the owner-drawn unit combo boxes: a blank and its text,
// in the style's colours (grey while disabled).
void DrawUnitComboItem(TComboBox& Combo, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);

bool EditAdvancedSettings(TAdvancedSettings& AdvSet);
