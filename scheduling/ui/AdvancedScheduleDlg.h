// The dialog that edits the advanced schedule settings of a scheduled task
// (the record and its rules: scheduling/AdvancedSchedule.h).
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Separator.h"
#include "scheduling/AdvancedSchedule.h"

#include <memory>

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
  // Widens the boxes to their captions (translated, at the form's
  // resolution), moves the limit's count after its box and widens the
  // dialog to hold them.
  void FitToCaptions();

 public:
  void AfterConstruction() override;
};

// Draws an item of the owner-drawn unit combo boxes: a blank and its text,
// in the style's colours (grey while disabled).
void DrawUnitComboItem(TComboBox& Combo, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);

bool EditAdvancedSettings(TAdvancedSettings& AdvSet);
