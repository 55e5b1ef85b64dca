// The scheduled-task wizard's schedule and user pages as plain records, and
// the two mappings between a task definition and the pages: loading a task
// into them before the wizard is shown, and writing the trigger back when
// it is finished with OK. The form only binds its controls to the records;
// nothing here touches a window.
//
// The five trigger pages share one start date and time (their pickers are
// kept equal), so the record holds them once.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/DateTime.h"
#include "scheduling/AdvancedSchedule.h"
#include "scheduling/TaskSchedDlg.h"
#include "scheduling/WinTask.h"

#include <functional>
#include <string>
#include <vector>

// Items of the "Perform this task" group.
enum TScheduleCycle { scDaily, scWeekly, scMonthly, scOneTime, scLogon, scWakeUp };
// Items of the delay unit combos.
enum TDelayUnit { duHours, duMinutes, duSeconds };

// The wake-up trigger's default event query (Kernel-Power 107 and 507).
extern const wchar_t* const DefaultWakeUpQuery;

// A delay shown as a number of a unit, with the edit's maximum.
struct TDelayControls {
  int Unit = duSeconds;
  int Max = 3599;
  int Value = 30;
  bool operator==(const TDelayControls&) const = default;
};

// Seconds as the controls show them; 0 gives hours with value 0.
TDelayControls SetDelayControls(uint32_t Seconds);
// 0 when not Enabled, else the value in seconds.
uint32_t GetDelaySeconds(bool Enabled, const TDelayControls& C);
// Another unit chosen: its maximum and start value.
TDelayControls DelayUnitChosen(int Unit);
// The spin step of a unit.
int DelayIncrement(int Unit);

// Days of the week: the scheduler's mask (Sunday bit 0) and the weekday
// combo's (Monday bit 0, Sunday bit 6).
int WeekdaysToCombo(int D);
int ComboToWeekdays(int C);

// "Last" in the month-day combo, and in the week-of-month combo.
constexpr uint32_t LastDayBit = 0x80000000u;
constexpr int LastWeekBit = 16;

struct TSchedulePageState {
  int Cycle = scDaily;
  bool Enabled = true;
  std::wstring TriggerLabel;    // which trigger is edited
  TDateTime StartDate = 0;      // date part; shared by the five pages
  TDateTime StartTime = 0;      // time part
  // daily
  bool EveryDay = true;
  int Days = 2;
  // weekly
  int Weeks = 1;
  int WeekDays = 2;             // scheduler bits of the checked boxes
  // monthly
  bool DayOfMonth = true;       // "Days:" rather than "On:"
  uint32_t MonthDays = 0;       // day n in bit n-1, "Last" in bit 31
  int MonthStart = 1;           // weeks: first ... fourth, last (bit 4)
  int Weekdays = 1;             // combo bits, Monday first
  int Months = 0xFFF;
  // one time
  bool Random = false;
  TDelayControls RandomDelay;
  // logon and wake-up
  bool Activate = true;         // the event trigger has a start
  bool Delay = false;
  TDelayControls EventDelay;
  std::wstring LogonUser;       // laUser
  std::wstring EventQuery = DefaultWakeUpQuery;  // wut
  bool operator==(const TSchedulePageState&) const = default;
};

struct TUserPageState {
  std::wstring Description;
  bool LoggedUser = true;       // "As logged-on user"
  std::wstring UserName;
  std::wstring Password;
  bool RunLevel = false;        // highest privileges
  bool operator==(const TUserPageState&) const = default;
};

// Everything the wizard edits apart from the program page's options.
struct TWizardPages {
  TProgramPageState Program;
  TSchedulePageState Schedule;
  TUserPageState User;
  TAdvancedSettings AdvSet;
  std::wstring JobName;
  std::wstring WorkDir;
  bool operator==(const TWizardPages&) const = default;
};

// The monthly boxes: January bit 0; unchecking the last one checks January.
int MonthBoxClicked(int Months);
// The weekday boxes: unchecking the last one checks Monday.
int WeekdayBoxClicked(int WeekDays);
// The rgCycle item's trigger page, and the trigger type it writes.
int SchedulePageOfCycle(int Cycle);
TWinTaskTriggerType CycleTriggerType(const TSchedulePageState& S);

// "As logged-on user": the current domain user in the user field.
void UpdateUserControls(TUserPageState& U, const std::wstring& DomainUser);

// The defaults of the schedule pages and of AdvSet at Now.
void ResetScheduleDefaults(TWizardPages& P, TDateTime Now, const std::wstring& DomainUser);

// The event query as the memo dialog shows it (a line break at each "><"),
// and as OK stores it.
std::wstring QueryForEditing(const std::wstring& Query);
std::wstring QueryFromEditing(const std::wstring& Text);

struct TLoadResult {
  bool Loaded = false;                   // the trigger can be shown
  TWinTaskTriggerType OldType = ttDaily;  // of the edited trigger
  std::wstring RefusedType;               // the trigger's type text when not Loaded
};

// Loads the task into the pages (program page defaults and ResetScheduleDefaults
// first). ShowProgPage: the task's arguments go to the program page,
// otherwise to CommandLine when that is empty. TrgIdx < 0 is a new trigger.
// Task's first program-start action becomes the selected one; one is made
// when it has none.
TLoadResult LoadTaskPages(TWinTask& Task, int TrgIdx, const std::wstring& TaskName, bool ShowProgPage,
                          std::wstring& CommandLine, TWizardPages& P, TDateTime Now,
                          const std::wstring& DomainUser);

// Writes the trigger of the pages into Task: a new one for TrgIdx < 0, the
// one at TrgIdx otherwise (replaced when the type changed; OnDeleteFailed
// is told when the old one could not be removed). Returns the written
// trigger's index.
int SaveTaskTrigger(TWinTask& Task, int TrgIdx, TWinTaskTriggerType OldType, const TWizardPages& P,
                    const std::function<void()>& OnDeleteFailed = {});

// Next on the program page: the task field must not be empty, and for the
// file actions every item (completed against FPath with the action's
// extension) must exist. False with the error box's text in Error.
bool CheckTaskList(TQvAction Action, const std::wstring& FPath, const std::wstring& Tasks, std::wstring& Error);

// Chosen task files appended to the task field: each relative to FPath, in
// double quotes when it holds a blank or a comma, after a "," when the
// field is not empty.
std::wstring AppendTaskFiles(std::wstring Tasks, const std::wstring& FPath, const std::vector<std::wstring>& Files);
// The task-file dialog's first folder: that of the field's first item when
// it is a full path, else FPath.
std::wstring TaskFilesFolder(const std::wstring& Tasks, const std::wstring& FPath);
