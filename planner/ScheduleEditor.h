// The schedule editor's logic, apart from its window.
//
// The editor's fields form a TScheduleEdit; the main form fills its controls
// from one and reads them back into it, and every change of the list goes
// through the functions here: the check of the input, adding, replacing
// (which restarts the rotation) and removing schedules, the texts of a list
// row, the weekday box's rule and the settings file written on close.
//
// A run of a schedule (its scheduled task, or a shortcut) may store the
// rotation state while the editor is open. On close the editor writes the
// whole file; a schedule it neither added nor replaced (TSchedTask::Edited
// off) first takes the state the file holds for its name, so the run's step
// is not undone.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "planner/Schedules.h"

#include <string>
#include <vector>

// The editor's fields of a schedule (a new schedule's defaults).
struct TScheduleEdit {
  std::wstring Name;
  std::wstring Task;
  int Cycles = 2;
  int Steps = WeeklySteps;
  int WeekDay = 1;       // full-backup weekday of a weekly schedule, 1 = Monday .. 7; 0: none
  bool Diff = false;     // differential, else incremental
  bool Silent = false;
  bool operator==(const TScheduleEdit&) const = default;
};

// The editor's fields of S: the weekday only for a weekly schedule.
TScheduleEdit ScheduleToEdit(const TSchedTask& S);
// A schedule of the fields E, its rotation not begun, marked Edited.
TSchedTask EditToSchedule(const TScheduleEdit& E);

// ---- the weekday box ----

// The weekday offered when the steps return to 7 after showing S: its
// full-backup day when it has one, else Monday.
int OfferedWeekday(const TSchedTask& S);
// The weekday box for Steps steps: LastWd (Monday when it is none) for a
// weekly schedule, else 0 (none, and the box disabled).
int WeekdayForSteps(int Steps, int LastWd);
// The blank item chosen in the open box stands for Monday.
inline int WeekdayAfterCloseUp(int Index) { return Index == 0 ? 1 : Index; }

// ---- checking the input ----

// Results of CheckScheduleInput; the form focuses the field concerned.
enum TInputCheck { icOk, icName, icTask, icCycles, icSteps, icWeekDay };

struct TInputResult {
  TInputCheck Result = icOk;
  std::wstring Message;  // the error box; empty for icOk
};

// Checks E as the new contents of row AIndex of List (-1: a new row): a
// name given and not used by another row (ignoring case), an existing task
// file, cycles from 1 to MaxCycles, a weekday for a weekly schedule, and the
// total of steps: at most 693 for weekly schedules (99 weeks), else at most
// MaxTotalSteps.
TInputResult CheckScheduleInput(const TScheduleEdit& E, const TSchedules& List, int AIndex);
constexpr int MaxWeeklyTotal = 693;

// ---- the list ----

// Index of the first schedule named Name ignoring case; -1 when none.
int FindSchedule(const TSchedules& List, const std::wstring& Name);
// The message when List holds MaxSchedules schedules and one more is added;
// empty while there is room.
std::wstring AddLimitError(const TSchedules& List);
// Appends the schedule of E (see EditToSchedule); its index.
int AddSchedule(TSchedules& List, const TScheduleEdit& E);
// Overwrites schedule Index with E and restarts its rotation.
void ReplaceSchedule(TSchedules& List, int Index, const TScheduleEdit& E);
// Removes schedule Index; the later ones move up.
void RemoveSchedule(TSchedules& List, int Index);
// The row shown after a change: AIndex, the last row when beyond, -1 for an
// empty list.
int RowToSelect(int AIndex, int Count);

// The scheduled tasks' names (GetActiveTasks) reduced to schedule names:
// the text after the first "Schedule-" of a name that holds it.
void TaskNamesToScheduleNames(TStringList& Names);
// Active of every schedule: its name is in ActiveNames (ignoring case).
void MarkActiveSchedules(TSchedules& List, const TStringList& ActiveNames);

// The locale's short name of weekday 1 = Monday .. 7; empty for others.
std::wstring WeekdayShortName(int Day);
// Caption and columns of a list row: name, the task file's name, "A" when
// active (else a blank), cycles, steps, the weekday's short name, "Diff" or
// "Incr".
std::vector<std::wstring> ScheduleRowTexts(const TSchedTask& S);

// ---- the settings file ----

// The schedules of the file: those of the first Count (at most
// MaxSchedules) sections from Sched00 that exist.
TSchedules ReadSchedules(const TCustomIniFile& Ini);

// What the settings file holds besides the schedules.
struct TPlannerFileInfo {
  std::wstring Program, Version;  // [Unicode]
  int Top = 0, Left = 0;
  std::wstring JobDir;
};

// Copies NextCyc, LastFull and LastDay from Stored into each schedule of
// List not Edited that has a namesake there (ignoring case).
void TakeStoredState(TSchedules& List, const TSchedules& Stored);
// Writes the settings file IniName: [Unicode], [Config] and the schedules
// with their ten keys in sections from Sched00 (each schedule's Section set
// to it), in place of the schedules the file held; the state of the
// schedules not edited is first taken from the file (TakeStoredState).
// Whatever else the file holds stays. Raises the read or write error; a
// file that could not be read stays as it was.
void WritePlannerSettings(const std::wstring& IniName, const TPlannerFileInfo& Info, TSchedules& List);
