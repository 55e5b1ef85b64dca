/*
 * Translates a task definition into the wizard's page records and back. LoadTaskPages first resets
 * the records through ResetScheduleDefaults, then overlays what the task and the chosen trigger
 * hold; SaveTaskTrigger turns the records into one trigger again. Loading also changes the task,
 * as it may add a program action and raise the compatibility level. The trigger type found on
 * loading has to be handed back on saving, where it decides whether the trigger is reused or
 * replaced.
 */
#include "platform/rtl/Win.h"
#include "scheduling/TaskSchedPages.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>

const wchar_t* const DefaultWakeUpQuery =
    L"<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System[Provider[@Name='Microsoft-"
    L"Windows-Kernel-Power'] and (EventID=107 or EventID=507)]]</Select></Query></QueryList>";

namespace {

constexpr double OneSecond = 1.0 / 86400;

// One pair of surrounding double quotes removed.
std::wstring Unquoted(const std::wstring& S) {
  // The length test leaves a lone quote as it is: that one character is both front and back.
  if (S.size() >= 2 && S.front() == L'"' && S.back() == L'"') return S.substr(1, S.size() - 2);
  return S;
}

}  // namespace

// Picks the largest unit that shows the delay exactly, except that from 30 minutes on odd seconds
// are dropped and from 12 hours on odd minutes too. So 90 stays 90 seconds, 5400 becomes 90
// minutes, 1830 becomes 30 minutes and 45000 becomes 12 hours.
TDelayControls SetDelayControls(uint32_t Seconds) {
  TDelayControls c;
  if (Seconds % 3600 == 0 || Seconds >= 43200) c = {duHours, 24, static_cast<int>(Seconds / 3600)};
  else if (Seconds % 60 != 0 && Seconds < 1800) c = {duSeconds, 599, static_cast<int>(Seconds)};
  else c = {duMinutes, 719, static_cast<int>(Seconds / 60)};
  // A delay of 0 arrives here as 0 hours and shows as 1; that it is off is kept apart, in the
  // Random and Delay flags.
  c.Value = std::max(c.Value, 1);  // the range edit's minimum
  return c;
}

// Needs the flag because a zero delay is shown as 1 hour. With it set, 2 in minutes gives 120.
uint32_t GetDelaySeconds(bool Enabled, const TDelayControls& C) {
  if (!Enabled) return 0;
  const uint32_t factor = C.Unit == duHours ? 3600 : C.Unit == duMinutes ? 60 : 1;
  return static_cast<uint32_t>(C.Value) * factor;
}

TDelayControls DelayUnitChosen(int Unit) {
  switch (Unit) {
    case duHours: return {duHours, 24, 1};
    case duMinutes: return {duMinutes, 719, 1};
    default: return {duSeconds, 599, 30};
  }
}

int DelayIncrement(int Unit) { return Unit == duHours ? 1 : 10; }

// Moves Monday to Saturday down one bit and Sunday from bit 0 to bit 6: Sunday with Monday, 3,
// becomes 0x41. ComboToWeekdays turns 0x41 back into 3.
int WeekdaysToCombo(int D) { return (D >> 1) | ((D & 1) ? 0x40 : 0); }

int ComboToWeekdays(int C) { return ((C << 1) & 0x7F) | ((C & 0x40) ? 1 : 0); }

int MonthBoxClicked(int Months) { return (Months & 0xFFF) == 0 ? 1 : Months; }

int WeekdayBoxClicked(int WeekDays) { return (WeekDays & 0x7F) == 0 ? 2 : WeekDays; }

int SchedulePageOfCycle(int Cycle) { return Cycle == scWakeUp ? 4 : Cycle; }

// Monthly splits in two by DayOfMonth, and an unknown cycle counts as daily. SaveTaskTrigger
// compares the result with the loaded type, so moving between the two monthly forms replaces the
// trigger.
TWinTaskTriggerType CycleTriggerType(const TSchedulePageState& S) {
  switch (S.Cycle) {
    case scWeekly: return ttWeekly;
    case scMonthly: return S.DayOfMonth ? ttMonthly : ttMonthlyDow;
    case scOneTime: return ttTime;
    case scLogon: return ttLogon;
    case scWakeUp: return ttEvent;
    default: return ttDaily;
  }
}

void UpdateUserControls(TUserPageState& U, const std::wstring& DomainUser) {
  if (U.LoggedUser) U.UserName = DomainUser;
}

// Replaces the schedule and advanced records whole; only the event query and the trigger label
// carry over. LoadTaskPages relies on this for the fields it doesn't set itself.
void ResetScheduleDefaults(TWizardPages& P, TDateTime Now, const std::wstring& DomainUser) {
  TSchedulePageState s;
  s.EventQuery = P.Schedule.EventQuery;
  s.TriggerLabel = P.Schedule.TriggerLabel;
  s.StartDate = std::trunc(Now);
  s.StartTime = Now - std::trunc(Now);
  s.RandomDelay = s.EventDelay = SetDelayControls(30);
  P.Schedule = s;

  TAdvancedSettings a;
  a.PowerOnly = a.StopBattery = true;
  a.MinutesInterval = 60;
  a.MinutesDuration = 480;
  a.MinutesLimit = 4320;
  a.EndDate = Now;
  P.AdvSet = a;
  P.Program.ActErr = 0;

  P.User.LoggedUser = true;
  P.User.RunLevel = false;
  UpdateUserControls(P.User, DomainUser);
  P.User.Password.clear();
}

std::wstring QueryForEditing(const std::wstring& Query) { return StringReplace(Query, L"><", L">\r\n<", rfReplaceAll); }

std::wstring QueryFromEditing(const std::wstring& Text) { return StringReplace(Text, L"\r\n", L"", rfReplaceAll); }

// Fills P in layers: defaults, then the task's settings, then the trigger at TrgIdx. Loaded turns
// false for a trigger the pages can't show; P is partly overwritten by then, so callers must test
// the result before showing it.
TLoadResult LoadTaskPages(TWinTask& Task, int TrgIdx, const std::wstring& TaskName, bool ShowProgPage,
                          std::wstring& CommandLine, TWizardPages& P, TDateTime Now,
                          const std::wstring& DomainUser) {
  TLoadResult r;
  P.Program = TProgramPageState{.Action = P.Program.Action, .FPath = P.Program.FPath};
  ResetScheduleDefaults(P, Now, DomainUser);

  P.JobName = TaskName;
  P.User.Description = Task.Description();
  P.User.LoggedUser = Task.LogonType() == ltToken;
  P.User.RunLevel = Task.HighestRunLevel();

  // The search also selects the action it finds, which SelectedAction below depends on.
  if (Task.IndexOfNextExecAction(0) < 0) Task.NewAction(taExec);
  TWinTaskAction& action = Task.Actions(Task.SelectedAction());
  P.Program.Tasks.clear();
  P.Program.UserOptions.clear();
  P.WorkDir = Unquoted(action.WorkingDirectory());
  // A non-empty CommandLine wins over the task's arguments, so text the caller has prepared or
  // edited is kept.
  if (ShowProgPage) ParseTaskCommandLine(P.Program, action.Arguments());
  else if (CommandLine.empty()) CommandLine = action.Arguments();

  P.User.UserName = Task.UserId();
  UpdateUserControls(P.User, DomainUser);

  TWinTaskSettings& settings = Task.Settings();
  P.AdvSet.ReRun = settings.RunIfMissed();
  P.AdvSet.PowerOnly = settings.DisallowOnBatteries();
  P.AdvSet.StopBattery = settings.StopOnBatteries();
  P.AdvSet.WakeUp = settings.WakeToRun();
  P.AdvSet.NetworkOnly = settings.RunOnlyIfNetwork();
  if (settings.Compatibility() < tcVista) settings.SetCompatibility(CompatibilityForWindows());

  r.Loaded = true;
  TSchedulePageState& s = P.Schedule;
  if (TrgIdx < 0) {
    s.TriggerLabel = LoadResString(L"New schedule");
    s.Cycle = scDaily;
    r.OldType = ttDaily;
    return r;
  }

  const TWinTaskTrigger& t = Task.Triggers(TrgIdx);
  s.TriggerLabel = OrdinalText(TrgIdx + 1) + LoadResString(L"Schedule");
  r.OldType = t.TriggerType();
  s.Enabled = t.Enabled();

  TDateTime start = t.StartTime();
  // A value below 1 has no date part and means no start; SaveTaskTrigger writes 0 when Activate is
  // off.
  const bool hasStart = start >= 1;
  // Falls back to the current minute. The small addition keeps a time exactly on a minute from
  // slipping to the one before through floating-point error.
  if (!hasStart) start = std::floor(Now * 1440 + 1e-7) / 1440;
  s.Activate = true;
  s.StartDate = std::trunc(start);
  s.StartTime = start - std::trunc(start);

  const TDateTime end = t.EndTime();
  // An end already past, or none, unticks the box; the date then offered is 366 days less one
  // second after the task's date.
  P.AdvSet.UseEndDate = end > Now;
  P.AdvSet.EndDate = P.AdvSet.UseEndDate ? end : Task.Date() + 366 - OneSecond;

  P.AdvSet.RepeatTask = t.Interval() != 0;
  if (P.AdvSet.RepeatTask) {
    P.AdvSet.MinutesInterval = static_cast<int>(t.Interval() / 60);
    P.AdvSet.MinutesDuration = static_cast<int>(t.Duration() / 60);
  }
  P.AdvSet.StopEndDuration = t.StopAtDurationEnd();
  P.AdvSet.UseLimit = t.ExecutionTimeLimit() != 0;
  if (P.AdvSet.UseLimit) P.AdvSet.MinutesLimit = static_cast<int>(t.ExecutionTimeLimit() / 60);

  switch (t.TriggerType()) {
    case ttEvent:
      s.EventQuery = t.Subscription();
      s.Cycle = scWakeUp;
      // Overrides the true set above, since a start is optional for event and logon triggers.
      s.Activate = hasStart;
      s.EventDelay = SetDelayControls(t.Delay());
      s.Delay = t.Delay() != 0;
      break;
    case ttTime:
      s.Cycle = scOneTime;
      s.RandomDelay = SetDelayControls(t.RandomDelay());
      s.Random = t.RandomDelay() != 0;
      break;
    case ttDaily:
      s.Cycle = scDaily;
      s.EveryDay = t.DaysInterval() <= 1;
      if (!s.EveryDay) s.Days = t.DaysInterval();
      break;
    case ttWeekly:
      s.Cycle = scWeekly;
      s.Weeks = t.WeeksInterval();
      s.WeekDays = t.DaysOfWeek();
      break;
    case ttMonthly:
      s.Cycle = scMonthly;
      s.DayOfMonth = true;
      s.MonthDays = static_cast<uint32_t>(t.DaysOfMonth());
      if (t.RunOnLastDayOfMonth()) s.MonthDays |= LastDayBit;
      s.Months = t.MonthsOfYear();
      break;
    case ttMonthlyDow:
      s.Cycle = scMonthly;
      s.DayOfMonth = false;
      s.MonthStart = t.WeeksOfMonth();
      if (t.RunOnLastWeekOfMonth()) s.MonthStart |= LastWeekBit;
      s.Weekdays = WeekdaysToCombo(t.DaysOfWeek());
      s.Months = t.MonthsOfYear();
      break;
    case ttLogon:
      // A logon trigger without a user starts at anyone's logon, which the page, with its one user
      // name, doesn't show.
      if (t.LogonUserId().empty()) {
        r.Loaded = false;
        break;
      }
      s.Cycle = scLogon;
      s.Activate = hasStart;
      s.EventDelay = SetDelayControls(t.Delay());
      s.Delay = t.Delay() != 0;
      s.LogonUser = t.LogonUserId();
      break;
    default: r.Loaded = false;
  }
  if (!r.Loaded) r.RefusedType = t.TriggerTypeAsString();
  return r;
}

// Puts the page values into one trigger of the definition in memory; registering it is left to the
// caller. OldType must be what LoadTaskPages returned for the same TrgIdx. Use the returned index
// afterwards, since a replacement need not keep the old place.
int SaveTaskTrigger(TWinTask& Task, int TrgIdx, TWinTaskTriggerType OldType, const TWizardPages& P,
                    const std::function<void()>& OnDeleteFailed) {
  const TSchedulePageState& s = P.Schedule;
  const TAdvancedSettings& a = P.AdvSet;
  const TWinTaskTriggerType type = CycleTriggerType(s);

  TWinTaskTrigger* t = nullptr;
  if (TrgIdx < 0) {
    t = &Task.NewTrigger(type);
  } else if (OldType != type) {
    // A trigger's type is fixed when it is made, so another type needs a new trigger. If the old
    // one can't be removed, the callback is told and the values go to the old one.
    if (Task.DeleteTrigger(TrgIdx)) {
      t = &Task.NewTrigger(type);
    } else {
      if (OnDeleteFailed) OnDeleteFailed();
      t = &Task.Triggers(TrgIdx);
    }
  } else {
    t = &Task.Triggers(TrgIdx);
  }
  t->SetEnabled(s.Enabled);

  TDateTime date = s.StartDate, time = s.StartTime;
  if ((type == ttLogon || type == ttEvent) && !s.Activate) date = time = 0;
  // Rounds to the whole minute: 10:30:20 gives 10:30, while 23:59:40 gives 1440 minutes, which is
  // midnight of the next day.
  const double dayPart = time - std::floor(time);
  const TDateTime start = std::trunc(date) + std::round(dayPart * 1440) / 1440;

  // An end at or before the start is moved to one minute after it; 0 clears the end.
  if (a.UseEndDate) t->SetEndTime(start >= a.EndDate ? start + 1.0 / 1440 : a.EndDate);
  else t->SetEndTime(0);

  t->SetStopAtDurationEnd(a.StopEndDuration);
  t->SetDuration(a.RepeatTask ? static_cast<uint32_t>(a.MinutesDuration) * 60 : 0);
  t->SetInterval(a.RepeatTask ? static_cast<uint32_t>(a.MinutesInterval) * 60 : 0);
  t->SetExecutionTimeLimit(a.UseLimit ? static_cast<uint32_t>(a.MinutesLimit) * 60 : 0);

  switch (type) {
    case ttTime: t->SetRandomDelay(GetDelaySeconds(s.Random, s.RandomDelay)); break;
    case ttDaily: t->SetDaysInterval(s.EveryDay ? 1 : s.Days); break;
    case ttWeekly:
      t->SetWeeksInterval(s.Weeks);
      t->SetDaysOfWeek((s.WeekDays & 0x7F) ? (s.WeekDays & 0x7F) : 2);
      break;
    case ttMonthly:
      t->SetDaysOfMonth(s.MonthDays ? static_cast<int>(s.MonthDays) : 1);
      t->SetRunOnLastDayOfMonth((s.MonthDays & LastDayBit) != 0);
      t->SetMonthsOfYear(s.Months);
      break;
    case ttMonthlyDow:
      t->SetWeeksOfMonth(s.MonthStart ? s.MonthStart : 1);
      t->SetRunOnLastWeekOfMonth((s.MonthStart & LastWeekBit) != 0);
      // The test is on the combo's bits, but the fallback is in the scheduler's mask, where 2 is
      // Monday.
      t->SetDaysOfWeek(s.Weekdays ? ComboToWeekdays(s.Weekdays) : 2);
      t->SetMonthsOfYear(s.Months);
      break;
    case ttEvent:
      t->SetSubscription(s.EventQuery);
      t->SetDelay(GetDelaySeconds(s.Delay, s.EventDelay));
      break;
    case ttLogon:
      t->SetLogonUserId(s.LogonUser);
      t->SetDelay(GetDelaySeconds(s.Delay, s.EventDelay));
      break;
    default: break;
  }
  t->SetStartTime(start);
  return t->Index();
}

// Stops at the first missing file. Error is written only on failure, so an older text in it stays
// on success.
bool CheckTaskList(TQvAction Action, const std::wstring& FPath, const std::wstring& Tasks, std::wstring& Error) {
  if (Trim(Tasks).empty()) {
    Error = LoadResString(L"No tasks specified!");
    return false;
  }
  if (Action == paSchedule || Action == paTellvane) return true;
  std::wstring rest = Tasks;
  while (!Trim(rest).empty()) {
    // Cuts the item off the front of rest, which is what ends the loop. Two commas in a row give
    // an empty item, which is skipped.
    const std::wstring item = CutNextQuotedItem(rest, L',', L'"');
    if (item.empty()) continue;
    const std::wstring file = MakeFullFileName(FPath, item, TaskFileExt[Action]);
    if (!FileExists(file)) {
      Error = LoadResString(L"File not found:") + L"\r\n" + file;
      return false;
    }
  }
  return true;
}

// The path is made relative before the test for quotes, so a blank in the part that drops out
// causes none. Field a with the file my job in FPath gives a,"my job".
std::wstring AppendTaskFiles(std::wstring Tasks, const std::wstring& FPath, const std::vector<std::wstring>& Files) {
  for (const std::wstring& f : Files) {
    if (!Tasks.empty()) Tasks += L",";
    Tasks += QuoteIfContains(MakeRelativePath(FPath, f), L" ,");
  }
  return Tasks;
}

std::wstring TaskFilesFolder(const std::wstring& Tasks, const std::wstring& FPath) {
  std::wstring rest = Tasks;
  const std::wstring first = CutNextQuotedItem(rest, L',', L'"');
  return IsFullPath(first) ? ExtractFilePath(first) : FPath;
}
