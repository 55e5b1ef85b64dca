// The scheduled-task wizard's form: the program page, the six trigger
// pages, the user page and the Back / Next (Done) / Cancel flow.
//
// The form binds its controls to the page records (TWizardPages): ShowPages
// copies a record to the controls, shows the form modally and reads the
// record back on OK. Execute and the other operations are those of
// TTaskScheduleWizard, whose ShowPages is this form.
#pragma once
#include "platform/rtl/Win.h"
#include "foundation/ui/CheckCtrls.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/NumEdit.h"
#include "platform/forms/ComCtrls.h"
#include "scheduling/TaskSchedWizard.h"

#include <functional>
#include <memory>

class TSchedScreenReports;
class TSelectSchedTaskDialog;

class TTaskScheduleDialog : public TSuiteDialog {
 public:
  TTaskScheduleDialog();
  ~TTaskScheduleDialog() override;

 private:
  // The screen's reports, the wizard's unless Wizard.Reports is set to others.
  std::unique_ptr<TSchedScreenReports> FScreenReports;

 public:
  TTaskScheduleWizard Wizard;
  // The task list's dialog the screen asks with (the program's own); none:
  // one is made for each question.
  void UseTaskList(TSelectSchedTaskDialog* Dialog);
  // The directory dialog (title, folder in and out, home folder); empty:
  // the button does nothing.
  std::function<bool(const std::wstring& Title, std::wstring& Folder, const std::wstring& Home)> ChooseDirectory;
  // Opens a topic of the help file (default: ShowHelpTopic).
  std::function<void(const std::wstring& Topic)> ShowHelp;

  void InitTaskScheduler(TWinTaskScheduler* ATaskSchedule) { Wizard.InitTaskScheduler(ATaskSchedule); }
  bool IsAvailable() const { return Wizard.IsAvailable(); }
  TWizardResult Execute(int AIndex, TQvAction AQvAction, const std::wstring& APath, const std::wstring& ATask,
                        const std::wstring& AOptions, bool Retry) {
    return Wizard.Execute(AIndex, AQvAction, APath, ATask, AOptions, Retry);
  }

  // Shows the pages over P (with or without the program page); OK reads
  // them back. The modal result.
  int ShowPages(TWizardPages& P, bool WithProgPage);
  // The records the controls hold now, and setting the controls to them.
  TWizardPages ReadPages() const;
  void ShowPagesState(const TWizardPages& P);

  TPanel *paTop, *paBottom;
  TEdit* edJobName;
  TPageControl* pcMain;
  TTabSheet *tsProgram, *tsSchedule, *tsUser;
  // program page
  TLabel* laTasks;
  TEdit *edTasks, *edWorkDir, *edIniFile, *edOptions, *edUserOptions;
  TButton *btnTask, *btWorkDir, *bbErrorAction;
  TComboBox *cbxPrompt, *cbxPriority, *cbLog;
  TRangeEdit* reWait;
  TNumUpDown* udWait;
  TLabel *laWait, *laSeconds;
  TCheckBox *cbHide, *cbParallel;
  TRadioGroup* rgEnd;
  // schedule page
  TRadioGroup* rgCycle;
  TCheckBox* cbEnabled;
  TLabel* laTrigger;
  TPageControl* pcSteps;
  TTabSheet *tsDaily, *tsWeekly, *tsMonthly, *tsOneTime, *tsEvent;
  TDateTimePicker *tpStartDaily, *dpStartDaily, *tpStartWeekly, *dpStartWeekly, *tpStartMonthly, *dpStartMonthly,
      *tpOneTime, *dpOneTime, *tpEventTime, *dpEventTime;
  TRadioButton *rbEveryDay, *rbSkipDays, *rbDayOfMonth, *rbSpecialday;
  TRangeEdit *reDays, *reWeeks, *reRandom, *reDelay;
  TNumUpDown *udDays, *udWeeks, *udRandom, *udDelay;
  TLabel *laDays, *laEvent, *laUser;
  TCheckBox* cbWeekdays[7];  // Monday ... Sunday
  TCheckBox* cbMonths[12];   // January ... December
  TCheckComboBox *ccMonthDays, *ccMonthStart, *ccWeekdays;
  TCheckBox *cbRandom, *cbActivate, *cbDelay;
  TComboBox *cbRndUnit, *cbDelUnit;
  TButton *btAdv[5], *btEventEdit, *btEventReset;
  // user page
  TEdit *leDesc, *edUser, *edPwd;
  TLabel* laPwd;
  TRadioButton *rbAnyUser, *rbLoggedUser;
  TCheckBox* cbRunLevel;
  TButton *btnBack, *btnCancel;
  // "Next" with image 0 right of the text, "Done" with image 1 left of it.
  TBitBtn* btnNext;
  std::unique_ptr<TImageList> ImageList;

  void btnNextClick(TObject* Sender);
  void btnBackClick(TObject* Sender);
  // A changed date (time) copied to the other four pages.
  void SyncDates(TObject* Sender);
  void SyncTimes(TObject* Sender);
  // F1 opens the wizard's help topic.
  bool KeyDown(WORD& Key, TShiftState Shift) override;

 private:
  void ShowSchedulePage();
  void UpdateUserControls();
  void UpdateWaitControls();
  void EnableRandomDelay(bool On);
  void EnableDelay(bool On);
  void EnableEventTime(bool On);
  void ShowDelay(const TDelayControls& C, TRangeEdit* Edit, TNumUpDown* UpDown, TComboBox* Unit);
  TDelayControls ReadDelay(TRangeEdit* Edit, TComboBox* Unit) const;
  void UnitChosen(TRangeEdit* Edit, TNumUpDown* UpDown, TComboBox* Unit);
  void OptionsClick(TObject* Sender);
  void SetNextCaption(bool Done);
  // Widens what its caption (translated, at the form's resolution) needs,
  // moves what follows to the right and grows the pages and the form to
  // hold them.
  void FitToCaptions();

  TProgramPageState FProgram;  // what the program page does not show
  TAdvancedSettings FAdvSet;   // edited by the advanced-settings dialog
  std::wstring FEventQuery;
  bool FWithProgPage = true;
  bool FSyncing = false;
};
