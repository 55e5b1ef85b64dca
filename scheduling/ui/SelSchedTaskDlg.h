// The list of the scheduled tasks that start one program: the user sees
// their state and details, switches them on and off, runs, stops and
// deletes them, and picks the task (and trigger) to edit. Its logic over
// TWinTaskScheduler is TSchedTaskList (scheduling/SchedTaskList.h).
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/BalloonHint.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/ToggleSwitch.h"
#include "scheduling/SchedTaskList.h"

#include <memory>
#include <string>
#include <vector>

// The enabled switch: usable for ready and disabled tasks, on unless
// disabled, its thumb green when on and red when off.
struct TSwitchView {
  bool Enabled = false, On = false;
  TColor ThumbColor = clRed;
};
TSwitchView EnabledStateView(TWinTaskStatus Status);
// The run button: stops a running task, runs any other, disabled for a
// disabled task. Glyph 0 run, 1 stop.
struct TRunButtonView {
  bool Enabled = false;
  int Glyph = 0;
  std::wstring Hint;
};
TRunButtonView RunStateView(TWinTaskStatus Status);

// The result of the dialog (of its modal result: mrOk or mrCancel) and what
// it gives back (unchanged when the dialog was not shown). TriggerCount is
// the selected task's, TriggerLine the selected trigger line (-1 none).
TSelectTaskResult SelectTaskResult(int ModalResult, int SelectedTaskIndex, bool Changed, int TriggerCount,
                                   int TriggerLine, int& ATaskIndex, int& ATrgIndex);

class TSelectSchedTaskDialog : public TSuiteDialog {
 public:
  TSelectSchedTaskDialog();
  ~TSelectSchedTaskDialog() override;
  // stNoTask when no task starts the program (nothing is shown); see
  // SelectTaskResult for the others.
  TSelectTaskResult Execute(const std::wstring& ATitle, TWinTaskScheduler& ATaskSchedule, const std::wstring& AFilter,
              int& ATaskIndex, int& ATrgIndex);

  TListView* lvTasks;
  TGroupBox* gbDetails;
  TLabeledEdit *edApplication, *edParameters, *edWorkDir, *edComment, *edCreator, *edStatus, *edUserAccount;
  TLabel* laSchedule;
  TListBox* lbTriggers;
  TLabel* laEnabled;
  TToggleSwitch* tsStatus;
  TBitBtn *btbEdit, *btnDelete, *btbRun, *btbCancel;
  TTimer* tmUpdate;
  TBalloonHint* bhSchedule;
  std::unique_ptr<TImageList> ilRunState, ilTaskResult, imgHeader, imlDummy;

  int SelectedTaskIndex = -1;
  bool Changed = false;
  TSchedTaskList* TaskList() const { return FList.get(); }
  const TTaskSort& Sort() const { return FSort; }
  // The screen point where the balloon of a row's result shows, and the
  // client rectangle of the row's result image.
  TPoint ResultHintPos(const TListItem& Item) const;
  TRect ResultImageRect(const TListItem& Item) const;

  bool KeyDown(WORD& Key, TShiftState Shift) override;

 private:
  int FillTaskList(bool Reload);
  void ShowRows();
  void ShowTaskDetails(TListItem* Item);
  void FitTextToEdit(TEdit* Edit, const std::wstring& Text);
  void ShowEnabledState(TWinTaskStatus Status);
  void ShowRunState(TWinTaskStatus Status);
  void UpdateSwitchColor();
  void lvTasksSelectItem(TObject* Sender, TListItem* Item, bool Selected);
  void lvTasksColumnClick(TObject* Sender, int Column);
  void lvTasksCompare(TObject* Sender, TListItem* Item1, TListItem* Item2, int& Compare);
  void lvTasksDrawItem(TObject* Sender, TListItem* Item, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);
  void lvTasksMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void tsStatusClick(TObject* Sender);
  void btbRunClick(TObject* Sender);
  void btnDeleteClick(TObject* Sender);
  void tmUpdateTimer(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormResize(TObject* Sender);
  // The edit, delete and close buttons as wide as their captions (translated,
  // at the form's resolution), in a row at the details' right edge.
  void FitToCaptions();

  std::unique_ptr<TSchedTaskList> FList;
  TTaskSort FSort;
  bool FFilling = false;
};

TSelectTaskResult SelectScheduledTask(const std::wstring& ATitle, TWinTaskScheduler& ATaskSchedule,
                                      const std::wstring& AFilter, int& ATaskIndex, int& ATrgIndex);
