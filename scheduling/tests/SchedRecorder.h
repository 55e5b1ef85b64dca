// The tests' recorder of the scheduling reports: the one recorder
// (testsupport::TRecorder) with the scheduling questions, each recorded as a
// line of Questions and answered from the fields below (by default: nothing
// chosen, nothing entered).
#pragma once
#include "scheduling/SchedReports.h"
#include "tools/testsupport/Recorder.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace scheddouble {

class TSchedRecorder : public testsupport::TRecorder, public TSchedReports {
 public:
  using testsupport::TRecorder::TRecorder;

  // "SelectTask <title>|<filter>": answered with TaskListResult; a chosen
  // task gives ChosenTask and ChosenTrigger back.
  TSelectTaskResult SelectTask(const std::wstring& Title, TWinTaskScheduler& Scheduler, const std::wstring& Filter,
                               int& TaskIndex, int& TrgIndex) override {
    Questions.push_back(L"SelectTask " + Title + L"|" + Filter);
    if (TaskListResult == stChosen || TaskListResult == stClosed) {
      TaskIndex = ChosenTask;
      TrgIndex = ChosenTrigger;
    }
    return TaskListResult;
  }
  // "EditStarterTask <groups>|<name>|<command line>": OK with the next of
  // StarterNames (the name stays when there is none) and StarterCmdLine
  // while StarterOk.
  bool EditStarterTask(const std::wstring& ConfigList, std::wstring& Name, std::wstring& CmdLine) override {
    Questions.push_back(L"EditStarterTask " + ConfigList + L"|" + Name + L"|" + CmdLine);
    if (!StarterOk) return false;
    if (!StarterNames.empty()) {
      Name = StarterNames.front();
      StarterNames.pop_front();
    }
    CmdLine = StarterCmdLine;
    return true;
  }
  // "AskTaskName <title>|<prompt>": the next of TaskNames; none: Cancel.
  bool AskTaskName(const std::wstring& Title, const std::wstring& Prompt, std::wstring& Name) override {
    Questions.push_back(L"AskTaskName " + Title + L"|" + Prompt);
    if (TaskNames.empty()) return false;
    Name = TaskNames.front();
    TaskNames.pop_front();
    return true;
  }
  // "AskPassword <title>|<prompt>": Password; none: Cancel.
  bool AskPassword(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd) override {
    Questions.push_back(L"AskPassword " + Title + L"|" + Prompt);
    if (!Password) return false;
    Pwd = *Password;
    return true;
  }

  std::vector<std::wstring> Questions;
  TSelectTaskResult TaskListResult = stClosed;
  int ChosenTask = 0, ChosenTrigger = 0;
  bool StarterOk = false;
  std::deque<std::wstring> StarterNames;
  std::wstring StarterCmdLine;
  std::deque<std::wstring> TaskNames;
  std::optional<std::string> Password;
};

}  // namespace scheddouble
