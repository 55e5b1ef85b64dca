// Backup schedules and their rotation.
//
// A schedule rotates one backup task of the main program through Cycles
// cycles of Steps steps; each step is one run into a folder of its own, the
// first step of every cycle a full backup, the others differential or
// incremental. Seven steps make a weekly schedule: its steps follow the
// weekdays, its full backup falls on FirstDay, and a full backup missed at
// the turn of a cycle is made up first. The state (NextCyc, LastFull,
// LastDay) advances by one step per started run.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/IniFiles.h"
#include "foundation/QvCommandLine.h"  // TPlannerMode
#include "foundation/UserReports.h"
#include <cstdint>
#include <string>
#include <vector>

struct TSchedTask {
  std::wstring SName;  // unique in the list, ignoring case
  std::wstring Task;   // full path of the backup task file
  int Cycles = 2;
  int Steps = 7;       // 7: weekly
  int FirstDay = 1;    // weekly: weekday of the full backup, 1 = Monday .. 7 = Sunday
  int NextCyc = 0;     // step to run next, 1 .. Cycles * Steps; 0: not begun
  int LastFull = 0;    // weekly: step of the last full backup; 0: none
  int LastDay = 0;     // day number of the last start (days since 1899-12-30); 0: never
  bool Diff = true;    // differential (else incremental) between full backups
  bool Silent = false; // reports go to the event log
  bool Active = false; // a scheduled task starts it (not stored)
  bool Edited = false; // added or replaced in the editor: its state is the editor's (not stored)
  int Section = -1;    // index of its section in the settings file; -1: none yet (not stored)
};
using TSchedules = std::vector<TSchedTask>;

constexpr int WeeklySteps = 7;
// What the editor allows: schedules in the settings file, cycles of a
// schedule, steps of a whole rotation.
constexpr int MaxSchedules = 99;
constexpr int MaxCycles = 499;
constexpr int MaxTotalSteps = 999;
inline bool IsWeekly(const TSchedTask& S) { return S.Steps == WeeklySteps; }
inline int TotalSteps(const TSchedTask& S) { return S.Cycles * S.Steps; }

// Day number of a date (whole days since 1899-12-30).
int DayNumber(TDateTime Date);
// 1 = Monday .. 7 = Sunday.
int WeekdayOf(TDateTime Date);
// "Mo" .. "Su" for 1 .. 7; empty for anything else.
std::wstring DayCode(int Day);
// The locale's long or short name of weekday (Day mod 7) + 1 of the
// Sunday-first tables: Monday .. Sunday for 1 .. 7.
std::wstring DayName(int Day, bool Long);
// "F", "D" or "I".
std::wstring ModeLetter(TPlannerMode Mode);
// "Full", "Differential" or "Incremental", translated.
std::wstring ModeText(TPlannerMode Mode);

// Empty when the rotation can run S; else why not (a weekly schedule without
// a full-backup weekday 1..7 would wait for ever; cycles or steps below 1
// have no step at all; cycles above MaxCycles or more than MaxTotalSteps
// steps in all are beyond the editor's limits and the folder names).
std::wstring ScheduleError(const TSchedTask& S);

// Today's run of a schedule whose rotation has begun (NextCyc >= 1).
struct TStepRun {
  int Step = 0;                // the step run today
  bool MakeUpFull = false;     // a full backup of the new cycle comes first
  std::wstring MakeUpFolder;
  TPlannerMode Mode = pmFull;
  std::wstring Folder;
};
// Computes today's run for the weekday Weekday (1 = Monday) and advances S:
// NextCyc to the following step (1 after the last), LastFull for the full
// backups of a weekly schedule.
TStepRun AdvanceSchedule(TSchedTask& S, int Weekday);

// ---- settings file ----

// "Sched" + Index with two digits.
std::wstring ScheduleSection(int Index);
// The schedule of section ScheduleSection(Index), with the defaults of a new
// schedule for missing keys (the section's name for a missing Name), its
// Section set to Index.
TSchedTask ReadSchedule(const TCustomIniFile& Ini, int Index);
// The state keys NextCycle, LastFull and LastDay.
void WriteScheduleState(TCustomIniFile& Ini, int Index, const TSchedTask& S);

// ---- the main program ----

// StartMainProgram's result for a program started (waited for: ended with
// exit code 0).
constexpr uint32_t MainProgramStarted = 0;
// Starts ExeName with Params (command line: ExeName in double quotes, a
// blank, Params) in the planner's folder and environment. With Wait it waits,
// keeping Reports responsive at every message and every 100 ms, and returns
// the exit code with ProcessExitMark set (an exit code 0 gives
// MainProgramStarted); without, MainProgramStarted once started. A failed
// start gives the system error code, which never carries the mark.
uint32_t StartMainProgram(const std::wstring& ExeName, const std::wstring& Params, bool Wait,
                          TUserReports& Reports = DefaultReports());
