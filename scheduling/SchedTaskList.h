// The logic of the list of the scheduled tasks that start one program,
// without a window: which tasks are listed and with which texts, how they
// sort, the status poll and the details of a task. The task list's dialog
// (ui/SelSchedTaskDlg.h) shows it. The dialog keeps task indexes only:
// deleting a task re-enumerates the folder, which voids every task object
// taken before.
//
// The poll reads every listed task's state once a second without a new
// enumeration. A read that fails (a task deleted by another program) makes
// it enumerate once anew, without a message; when that fails too, the poll
// stops.
#pragma once
#include "scheduling/WinTask.h"

#include <string>
#include <vector>

// What choosing from the task list gives back.
enum TSelectTaskResult {
  stChosen = 1,   // a task (and trigger) chosen to edit
  stClosed = 2,   // closed without a choice
  stChanged = 6,  // no task selected, or the list changed (a task deleted)
  stNoTask = 7,   // no task starts the program: nothing was shown
};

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
