// Main window of Almanor, and the planner's run of a schedule.
//
// Started with a schedule name, the planner runs that schedule's step of
// today unattended (CheckSchedule, RunSchedule) and ends without showing the
// window. Reports go to the screen (timed information boxes, error boxes),
// or to the event log when the planner runs in a batch logon ("quiet") or
// the schedule is marked silent; a box nobody could answer is never shown in
// a batch logon.
#pragma once
#include "platform/forms/Forms.h"
#include "platform/rtl/CmdLine.h"
#include "platform/rtl/StringList.h"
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
  // Writes an event when the event source is registered.
  void WritePlannerEvent(WORD EventType, DWORD EventId, const std::vector<std::wstring>& Strings);
  // The report of a start of the main program (Result of StartMainProgram).
  void ReportStart(const TSchedTask& S, uint32_t Result, TPlannerMode Mode, int Step);
  // An error of schedule S: an error event in a batch logon or for a silent
  // schedule, else an error box.
  void ReportScheduleError(const TSchedTask& S, const std::wstring& Text, bool Quiet);
  // Stores the state of schedule Index; failures are reported.
  void StoreState(int Index);

  std::vector<std::wstring> FArgs;
};
