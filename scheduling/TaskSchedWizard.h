// The scheduled-task wizard's operations: Execute (which task, loading it
// into the pages, showing them, writing the definition and registering it)
// and the smaller ones that list, find, describe, run and delete the calling
// program's tasks.
//
// The pages are shown through ShowPages, which the wizard's form binds;
// everything else it tells and asks (the task list, a starter task's name
// and command line, a new task's name, a password, its errors and
// questions) goes through its reports, so that the flow runs over the
// service double in tests. A definition made by Execute lives in a
// unique_ptr: it is gone on every way out, and the scheduler holds what
// was registered.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/StringList.h"
#include "scheduling/SchedReports.h"
#include "scheduling/TaskSchedPages.h"

#include <functional>
#include <string>

// The results of Execute and DeleteTrigger.
enum TWizardResult {
  wrRegistered = 1,   // the task was registered
  wrCancelled = 2,    // nothing registered: cancelled, refused or failed
  wrRetry = 4,        // the account was refused: the caller may run the wizard again
  wrListChanged = 6,  // the task list closed without a choice, or a task was deleted there
  wrNoTask = 7,       // no task of the program to edit (starter tasks)
};

class TTaskScheduleWizard {
 public:
  explicit TTaskScheduleWizard(TSchedReports& AReports);

  // Who is told and asked; never null.
  TSchedReports* Reports;

  // The calling program's executable and the user names (defaults: the
  // running program's, the system's).
  std::wstring ExePath;
  std::wstring CurrentUser;  // GetCurrentUserName
  std::wstring DomainUser;   // GetDomainUserName

  // Shows the pages (ShowProgPage: with the program page); the modal
  // result, PagesDone when they were finished.
  std::function<int(TWizardPages& Pages, bool ShowProgPage)> ShowPages;
  static constexpr int PagesDone = 1;  // the form's modal result of OK
  // A new definition (default: the connection's NewTask).
  std::function<std::unique_ptr<TWinTask>()> NewDefinition;

  void InitTaskScheduler(TWinTaskScheduler* ATaskSchedule) { TaskSchedule = ATaskSchedule; }
  bool IsAvailable() const { return TaskSchedule != nullptr; }

  TWizardResult Execute(int AIndex, int ATrgIndex, TQvAction AQvAction, const std::wstring& APath,
                        const std::wstring& ATask, const std::wstring& AOptions, int& ATaskNr, int& ATrgNr,
                        bool Retry);
  TWizardResult Execute(int AIndex, TQvAction AQvAction, const std::wstring& APath, const std::wstring& ATask,
                        const std::wstring& AOptions, int& ATaskNr, int& ATrgNr, bool Retry);
  TWizardResult Execute(int AIndex, TQvAction AQvAction, const std::wstring& APath, const std::wstring& ATask,
                        const std::wstring& AOptions, bool Retry);

  // Names of the tasks whose program ends with AFilter, each with its task
  // index as object (cast to a pointer); 0.
  int GetActiveTasks(const std::wstring& AFilter, TStringList& AList);
  // Task number (1-based) of the first task of that action and user; 0 for none.
  int GetUserTask(TQvAction AQvAction, const std::wstring& UserId);
  std::wstring GetStatus(int AIndex);
  void RunTask(int AIndex);
  void DeleteTask(int AIndex);
  TWizardResult DeleteTrigger(int AIndex, int ATrgIndex);

  // The page state of the last Execute (kept for Retry).
  TWizardPages Pages;

 private:
  bool TaskExists(int AIndex) const;
  TWinTaskScheduler* TaskSchedule = nullptr;
  TQvAction QvAction = paBackup;
  std::wstring FPath;
  bool ShowProgPage = true;
  TWinTaskTriggerType OldType = ttDaily;
  std::wstring CommandLine;
};
