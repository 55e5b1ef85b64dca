// The planner's unattended run of a schedule, apart from its window.
//
// A dialog or window edits a plain record and calls logic that never
// touches a window; TPlannerRun is that logic for the planner's run. The
// main form reads its settings and command line into a TPlannerRunSettings,
// hands over its schedules and two reports (the screen and the event log)
// and calls CheckSchedule or RunSchedule.
//
// Every report carries both its forms: the box and the entry of the event
// log (planner/PlannerReports.h). The run picks where a report goes: the
// event log under a batch logon (nobody could answer a box there) and for
// the run reports of a schedule marked silent, the screen otherwise.
#pragma once
#include "platform/rtl/Win.h"
#include "planner/PlannerReports.h"
#include "planner/Schedules.h"
#include <cstdint>
#include <string>

// What a run takes of the planner's settings and command line.
struct TPlannerRunSettings {
  std::wstring QvPath;        // full path of the main program; empty when not found
  std::wstring IniName;       // the planner's settings file; the state is stored there
  std::wstring SchedName;     // schedule from the command line; empty: none
  std::wstring DefOptions;    // options for the main program when the command line gives none
  std::wstring OtherOptions;  // options of the command line passed on
  int Wait = 5;               // seconds until information boxes close
  bool IntAct = false;        // a second run on the same day asks to run again
  bool IsBatch = false;       // running in a batch logon
};

class TPlannerRun {
 public:
  // Schedules: the list the run advances in place. Screen and EventLog
  // must outlive the run; the screen also stays responsive while the run
  // waits for the main program.
  TPlannerRun(TPlannerRunSettings Settings, TSchedules& Schedules, TPlannerReports& Screen,
              TPlannerReports& EventLog);

  // Runs the schedule named SchedName. True when the work is done and the
  // editor is not to be shown.
  bool CheckSchedule();
  // Runs today's step of schedule Index; Options go to the main program.
  void RunSchedule(int Index, const std::wstring& Options);

  TPlannerRunSettings Settings;

 private:
  // The event log for a batch logon, else the screen.
  TPlannerReports& Reports();
  // Where the run reports of schedule S go.
  TPlannerReports& ReportsFor(const TSchedTask& S);
  // The report of a start of the main program (Result of StartMainProgram).
  void ReportStart(const TSchedTask& S, uint32_t Result, TPlannerMode Mode, int Step);
  void ReportScheduleError(const TSchedTask& S, const std::wstring& Text);
  // Stores the state of schedule Index in its section; failures are reported.
  void StoreState(int Index);

  TSchedules& FSchedules;
  TPlannerReports& FScreen;
  TPlannerReports& FEventLog;
};
