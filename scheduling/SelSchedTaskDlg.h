// The list of the scheduled tasks that start one program: the user sees
// their state and details, switches them on and off, runs, stops and
// deletes them, and picks the task (and trigger) to edit.
//
// TSchedTaskList is the dialog's logic over TWinTaskScheduler, without a
// window: which tasks are listed and with which texts, how they sort, the
// status poll, the details of a task and the result rules. The form keeps
// task indexes only: deleting a task re-enumerates the folder, which voids
// every task object taken before.
//
// The poll reads every listed task's state once a second without a new
// enumeration. A read that fails (a task deleted by another program) makes
// it enumerate once anew, without a message; when that fails too, the poll
// stops.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/BalloonHint.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/ToggleSwitch.h"
#include "scheduling/WinTask.h"

#include <memory>
#include <string>
#include <vector>

// One listed task.
struct TTaskRow {
  int TaskIndex = -1;  // in the folder's Tasks
  std::wstring Name, Status, LastRun, NextRun;
  int LastResult = 0;
};

// The sort of the list: a column (0 name, 1 status, 2 last run, 3 next
// run) and its direction; Tag keeps both as the list view's tag.
struct TTaskSort {
  int Column = 0;
  bool Descending = false;
  int Tag() const { return Column + (Descending ? 16 : 0); }
  // A click on a column header: the same column turns round, another one
  // starts descending (the name ascending).
  void Click(int AColumn);
};
// Names and states by text (user locale, ignoring case), run times as
// date-times (a text that is none counts as 0); negated when descending.
int CompareTaskTexts(int Column, const std::wstring& A, const std::wstring& B, bool Descending);

// The details of a task as the dialog shows them.
struct TTaskDetails {
  std::wstring Caption;  // "Properties of task: " + name
  std::wstring UserAccount, Comment, Created, Creator;
  bool HasAction = false;  // the program's action: the next three
  std::wstring Application, Parameters, WorkDir;
  std::vector<std::wstring> Triggers;  // "1: " + the trigger's text, ...
  TWinTaskStatus Status = tsUnknown;
};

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

// The result of the dialog and what it gives back (unchanged when the
// dialog was not shown). TriggerCount is the selected task's, TriggerLine
// the selected trigger line (-1 none).
int SelectTaskResult(int ModalResult, int SelectedTaskIndex, bool Changed, int TriggerCount, int TriggerLine,
                     int& ATaskIndex, int& ATrgIndex);

// Text broken into lines of at most MaxCol characters at blanks (a longer
// word stays whole).
std::wstring WrapText(const std::wstring& Text, size_t MaxCol);

class TSchedTaskList {
 public:
  // Filter: the end of the program path of the tasks to list.
  TSchedTaskList(TWinTaskScheduler& Scheduler, std::wstring Filter);

  // Takes the state of every task of the folder and the rows of the ones
  // that start the program; Reload enumerates the folder anew first.
  // Returns the number of rows.
  int Fill(bool Reload);
  const std::vector<TTaskRow>& Rows() const { return FRows; }

  enum TPoll { plSame, plChanged, plReloaded, plFailed };
  // One tick of the status poll: plChanged when a state differs from the
  // one last taken (rows taken again), plReloaded after a failed read and
  // a new enumeration, plFailed when that failed too.
  TPoll Poll();

  TWinTaskFolder* Folder() const { return FWinTask.TaskFolder(); }
  TWinRegisteredTask& Task(int TaskIndex) const { return Folder()->Tasks(TaskIndex); }
  TTaskDetails Details(int TaskIndex) const;
  int TriggerCount(int TaskIndex) const;

 private:
  TWinTaskScheduler& FWinTask;
  std::wstring FFilter;
  std::vector<TWinTaskStatus> LastStatus;
  std::vector<TTaskRow> FRows;
  HRESULT FRefreshResult = S_OK;
};

class TSelectSchedTaskDialog : public TSuiteDialog {
 public:
  TSelectSchedTaskDialog();
  ~TSelectSchedTaskDialog() override;
  // 7 when no task starts the program (nothing is shown); see
  // SelectTaskResult for the others.
  int Execute(const std::wstring& ATitle, TWinTaskScheduler& ATaskSchedule, const std::wstring& AFilter,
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
  void ShowRows(bool Reload);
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

  std::unique_ptr<TSchedTaskList> FList;
  TTaskSort FSort;
  bool FFilling = false;
};

int SelectScheduledTask(const std::wstring& ATitle, TWinTaskScheduler& ATaskSchedule, const std::wstring& AFilter,
                        int& ATaskIndex, int& ATrgIndex);
