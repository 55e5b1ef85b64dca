// The scheduled-task wizard's operations: Execute (which task, loading it
// into the pages, showing them, writing the definition and registering it)
// and the smaller ones that list, find, describe, run and delete the calling
// program's tasks.
//
// The pages are shown through ShowPages, which the wizard's form binds;
// the task list, the shortcut dialog and the password question go through
// members that default to the suite's dialogs, so that the flow runs over
// the service double in tests. A definition made by Execute lives in a
// unique_ptr: it is gone on every way out, and the scheduler holds what
// was registered.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/StringList.h"
#include "scheduling/TaskSchedPages.h"

#include <functional>
#include <string>

class TTaskScheduleWizard {
 public:
  TTaskScheduleWizard();

  // The calling program's executable and the user names (defaults: the
  // running program's, the system's).
  std::wstring ExePath;
  std::wstring CurrentUser;  // GetCurrentUserName
  std::wstring DomainUser;   // GetDomainUserName

  // Shows the pages (ShowProgPage: with the program page); the modal result.
  std::function<int(TWizardPages& Pages, bool ShowProgPage)> ShowPages;
  // SelectScheduledTask.
  std::function<int(const std::wstring& Title, TWinTaskScheduler& Scheduler, const std::wstring& Filter,
                    int& TaskIndex, int& TrgIndex)>
      SelectTask;
  // TShortcutDialog::Execute of a starter task: True on OK.
  std::function<bool(const std::wstring& ConfigList, std::wstring& Name, std::wstring& CmdLine)> EditShortcut;
  // A new definition (default: the connection's NewTask).
  std::function<std::unique_ptr<TWinTask>()> NewDefinition;
  // AskAnsiPassword.
  std::function<int(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd)> AskPassword;

  void InitTaskScheduler(TWinTaskScheduler* ATaskSchedule) { TaskSchedule = ATaskSchedule; }
  bool IsAvailable() const { return TaskSchedule != nullptr; }

  int Execute(int AIndex, int ATrgIndex, TQvAction AQvAction, const std::wstring& APath, const std::wstring& ATask,
              const std::wstring& AOptions, int& ATaskNr, int& ATrgNr, bool Retry);
  int Execute(int AIndex, TQvAction AQvAction, const std::wstring& APath, const std::wstring& ATask,
              const std::wstring& AOptions, int& ATaskNr, int& ATrgNr, bool Retry);
  int Execute(int AIndex, TQvAction AQvAction, const std::wstring& APath, const std::wstring& ATask,
              const std::wstring& AOptions, bool Retry);

  // Names of the tasks whose program ends with AFilter, each with its task
  // index as object (cast to a pointer); 0.
  int GetActiveTasks(const std::wstring& AFilter, TStringList& AList);
  // Task number (1-based) of the first task of that action and user; 0 for none.
  int GetUserTask(TQvAction AQvAction, const std::wstring& UserId);
  std::wstring GetStatus(int AIndex);
  void RunTask(int AIndex);
  void DeleteTask(int AIndex);
  int DeleteTrigger(int AIndex, int ATrgIndex);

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
