// The screen's answers to the scheduling questions: the suite's boxes
// (TScreenReports), the task list's dialog, the shortcut dialog for a
// starter task, the input box for a task's name and the password box.
#pragma once
#include "foundation/ui/ScreenReports.h"
#include "scheduling/SchedReports.h"

class TSelectSchedTaskDialog;

class TSchedScreenReports : public TScreenReports, public TSchedReports {
 public:
  // The task list's dialog to ask with (the program's own); none: one is
  // made for each question.
  TSelectSchedTaskDialog* TaskList = nullptr;

  TSelectTaskResult SelectTask(const std::wstring& Title, TWinTaskScheduler& Scheduler, const std::wstring& Filter,
                               int& TaskIndex, int& TrgIndex) override;
  bool EditStarterTask(const std::wstring& ConfigList, std::wstring& Name, std::wstring& CmdLine) override;
  bool AskTaskName(const std::wstring& Title, const std::wstring& Prompt, std::wstring& Name) override;
  bool AskPassword(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd) override;
};
