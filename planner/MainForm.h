// Main window of Almanor.
//
// Started with a schedule name, the planner runs that schedule's step of
// today unattended (CheckSchedule, RunSchedule) and ends without showing the
// window. The form reads its settings and command line; the run itself is
// TPlannerRun's (planner/PlannerRun.h), with the screen and the event log as
// its reports.
#pragma once
#include "platform/forms/Forms.h"
#include "platform/rtl/CmdLine.h"
#include "platform/rtl/StringList.h"
#include "planner/PlannerRun.h"
#include "planner/SchedulerLink.h"
#include "planner/Schedules.h"
#include <memory>
#include <string>
#include <vector>

// The event source "Velmora" is registered (set when the main form is created).
extern bool PlannerEventSource;

class THauptForm : public TForm {
 public:
  // Args: the command-line arguments without the program; Scheduler: the
  // Task Scheduler connection (none: no schedule is marked active).
  explicit THauptForm(std::vector<std::wstring> Args = ProgramArguments(),
                      std::unique_ptr<TPlannerTaskScheduler> Scheduler = nullptr);

  // The run of TPlannerRun over this form's settings and schedules.
  // True when the work is done and the window is not to be shown.
  bool CheckSchedule();
  // Runs today's step of schedule Index; Options go to the main program.
  void RunSchedule(int Index, const std::wstring& Options);

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);

  std::wstring ProgVersName;  // program name and version
  std::wstring ProgVersDate;  // date of the program file
  std::wstring UserPath;      // the user's documents folder
  std::wstring QvPath;        // full path of the main program; empty when not found
  std::wstring JobDir;        // folder of the main program's task files
  std::wstring SchedName;     // schedule from the command line; empty: the editor
  std::wstring AppPath;       // the main program's data folder
  std::wstring IniName;       // the planner's settings file
  std::wstring DefOptions;    // default options for the main program
  std::wstring OtherOptions;  // options of the command line passed on
  TSchedules Schedules;
  int Wait = 5;               // seconds until timed boxes close
  int LastWd = 1;
  TStringList ActiveTasks;    // schedules with a scheduled task
  std::unique_ptr<TPlannerTaskScheduler> TaskScheduler;
  HRESULT TaskSchedStatus = S_OK;
  bool UseAltIni = false;     // /ini: given
  bool UseDarkMode = false;   // /dark given
  bool IntAct = false;        // /interactive given
  bool IsBatch = false;       // running in a batch logon

 private:
  void ReadCommandLine();
  void ReadSettings();
  TPlannerRunSettings RunSettings() const;

  std::vector<std::wstring> FArgs;
};
