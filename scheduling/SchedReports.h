// What the scheduling logic asks the user beyond what every core tells and
// asks (foundation/UserReports.h): which listed task to edit, a starter
// task's name and command line, the name of a new task and the password of
// a task's account. The screen asks with the suite's dialogs
// (ui/SchedScreenReports.h); the tests answer with their recorder.
#pragma once
#include "foundation/UserReports.h"
#include "scheduling/SchedTaskList.h"

#include <string>

class TSchedReports : public virtual TUserReports {
 public:
  // The list of Scheduler's tasks whose program path ends with Filter, for
  // the action Title: TaskIndex and TrgIndex get the task (and trigger)
  // chosen, or stay as they are when nothing was shown.
  virtual TSelectTaskResult SelectTask(const std::wstring& Title, TWinTaskScheduler& Scheduler,
                                       const std::wstring& Filter, int& TaskIndex, int& TrgIndex) = 0;
  // A starter task's name and command line, with the backup groups of
  // ConfigList (comma text) to choose from. True on OK; only then are Name
  // and CmdLine written.
  virtual bool EditStarterTask(const std::wstring& ConfigList, std::wstring& Name, std::wstring& CmdLine) = 0;
  // The name of a new task, Name proposed. True on OK.
  virtual bool AskTaskName(const std::wstring& Title, const std::wstring& Prompt, std::wstring& Name) = 0;
  // The password of a task's account, in the ANSI code page. True on OK.
  virtual bool AskPassword(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd) = 0;
};
