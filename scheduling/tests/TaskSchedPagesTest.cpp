// The wizard's pages over the definition double: a task loaded into the
// page records and its trigger written back, compared raw.
#include "platform/rtl/Win.h"
#include "scheduling/TaskSchedPages.h"
#include "scheduling/tests/SchedDouble.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <map>

using namespace scheddouble;
using testsupport::TScopedHook;

namespace {

// Seconds and the time of day may be left out, so At(2026, 3, 1) is midnight and compares equal to
// a date without a time part.
TDateTime At(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0) { return EncodeDateTime(Y, Mo, D, H, Mi, S, 0); }

// The 35 seconds matter: a start proposed from this time must come out as 10:00 sharp, which shows
// that the load cuts the seconds off.
const TDateTime Now_ = At(2026, 3, 1, 10, 0, 35);
const wchar_t Me[] = L"HOST\\me";

// A trigger's raw values as the scheduler reads them: empty texts and zero
// numbers are the same as absent ones.
struct TRawTrigger {
  std::map<TTriggerProp, std::wstring> Texts;
  std::map<TTriggerProp, long> Ints;
  // EXPECT_EQ needs this. It compares both maps entry by entry, so an absent key and a key holding
  // zero would differ; Raw removes that difference first.
  bool operator==(const TRawTrigger&) const = default;
};

// Works for a TRawTrigger and for the trigger double alike, as both have Texts and Ints. Both
// sides of a comparison must go through it: a disabled trigger listed without Enabled then equals
// a saved one with Enabled=0. Type 0 of a wake-up trigger is dropped on both sides too.
template <class TTrigger>
TRawTrigger Raw(const TTrigger& Trigger) {
  TRawTrigger r;
  for (const auto& [p, v] : Trigger.Texts)
    if (!v.empty()) r.Texts[p] = v;
  for (const auto& [p, v] : Trigger.Ints)
    if (v != 0) r.Ints[p] = v;
  return r;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TRawTrigger. Without it a failed comparison could not name the differing properties.
void PrintTo(const TRawTrigger& R, std::ostream* os) {
  for (const auto& [p, v] : R.Texts) *os << WideToUtf8(PropName(p)) << "=" << WideToUtf8(v) << " ";
  for (const auto& [p, v] : R.Ints) *os << WideToUtf8(PropName(p)) << "=" << v << " ";
}

// The tests put raw values into the definition double, load them through the wrapper into pages_,
// change pages_ as a user would, save, and then read the double's raw values again. The double is
// thus both the input and the place where the result is checked.
class Pages : public testing::Test {
 protected:
  // The definition with one trigger of that raw content, wrapped.
  std::shared_ptr<TTriggerDouble> AddTrigger(const TRawTrigger& R) {
    // The content must hold a Type, or at() throws. The values are laid over whatever Add has set
    // up, while the round trip test replaces the maps whole.
    auto t = def_->Triggers_->Add(R.Ints.at(TTriggerProp::Type));
    for (const auto& [p, v] : R.Texts) t->Texts[p] = v;
    for (const auto& [p, v] : R.Ints) t->Ints[p] = v;
    // The trigger went into the double directly, past task_, so the wrapper is refreshed before a
    // test loads from it.
    task_.Refresh();
    // The shared pointer stays valid when a test clears the trigger list, and shows the raw values
    // after a save that keeps the same trigger.
    return t;
  }
  // TrgIdx counts from 0, and -1 stands for a new trigger. The flag passed as true is the one for
  // the program page, which splits the action's arguments into page fields.
  TLoadResult Load(int TrgIdx) {
    return LoadTaskPages(task_, TrgIdx, L"Weekly", true, cmd_, pages_, Now_, Me);
  }

  // Must be declared before task_: members are initialised in the order of declaration, and task_
  // is built from it.
  std::shared_ptr<TDefinitionDouble> def_ = std::make_shared<TDefinitionDouble>();
  TWinTask task_{def_};
  TWizardPages pages_;
  std::wstring cmd_;
  // One fixed offset for any date, so the boundaries ending in Z give the same result whatever the
  // time zone or summer time of the machine.
  TScopedHook offset_{SetUtcOffsetFunc, [](TDateTime) { return 120; }};
};

using P = TTriggerProp;
// COM's VARIANT_TRUE is -1, not 1, and the raw values are compared as plain numbers.
constexpr long On = -1;

// Cycle is the schedule kind the pages must show after loading, checked before the trigger is
// written back.
struct TRoundTrip {
  const char* Name;
  TRawTrigger Trigger;
  int Cycle;
};

}  // namespace

// Every trigger the wizard shows is written back as it was when nothing is
// changed on the pages.
TEST_F(Pages, LoadThenSaveKeepsTheTrigger) {
  const std::wstring start = L"2026-03-02T08:30:00";
  // Weekday masks start with Sunday as 1, so 34 is 2 + 32, Monday and Friday, and 3 is Sunday and
  // Monday. Day masks start with day 1 in bit 0: 0x80004001 is day 1, day 15 (bit 14) and the last
  // day (bit 31), a negative number once cast to a 32-bit long. Weeks 17 is 1 + 16, first and
  // last. Months 4095 is all twelve, 5 is January and March.
  const TRoundTrip cases[] = {
      {"daily every day", {{{P::StartBoundary, start}}, {{P::Type, 2}, {P::Enabled, On}, {P::DaysInterval, 1}}}, scDaily},
      {"daily every 3 days, repeated",
       {{{P::StartBoundary, start}, {P::RepetitionInterval, L"PT1H"}, {P::RepetitionDuration, L"PT8H"}},
        {{P::Type, 2}, {P::Enabled, On}, {P::DaysInterval, 3}, {P::RepetitionStopAtDurationEnd, On}}},
       scDaily},
      {"weekly Monday and Friday every 2 weeks",
       {{{P::StartBoundary, start}}, {{P::Type, 3}, {P::Enabled, On}, {P::WeeksInterval, 2}, {P::DaysOfWeek, 34}}},
       scWeekly},
      {"monthly 1, 15 and last",
       {{{P::StartBoundary, start}},
        {{P::Type, 4}, {P::Enabled, On}, {P::DaysOfMonth, static_cast<long>(0x80004001u)},
         {P::RunOnLastDayOfMonth, On}, {P::MonthsOfYear, 4095}}},
       scMonthly},
      {"first and last Sunday",
       {{{P::StartBoundary, start}},
        {{P::Type, 5}, {P::Enabled, On}, {P::WeeksOfMonth, 17}, {P::RunOnLastWeekOfMonth, On},
         {P::DaysOfWeek, 1}, {P::MonthsOfYear, 5}}},
       scMonthly},
      {"second Monday and Sunday",
       {{{P::StartBoundary, start}},
        {{P::Type, 5}, {P::Enabled, On}, {P::WeeksOfMonth, 2}, {P::DaysOfWeek, 3}, {P::MonthsOfYear, 4095}}},
       scMonthly},
      {"one time, random delay",
       {{{P::StartBoundary, start}, {P::RandomDelay, L"PT5M"}}, {{P::Type, 1}, {P::Enabled, On}}}, scOneTime},
      {"logon with user and delay, disabled",
       {{{P::StartBoundary, start}, {P::UserId, L"HOST\\anna"}, {P::Delay, L"PT1M30S"}}, {{P::Type, 9}}}, scLogon},
      {"wake-up, activated",
       {{{P::StartBoundary, start}, {P::Subscription, L"<QueryList/>"}, {P::Delay, L"PT2M"}},
        {{P::Type, 0}, {P::Enabled, On}}},
       scWakeUp},
      {"wake-up without start", {{{P::Subscription, L"<QueryList/>"}}, {{P::Type, 0}, {P::Enabled, On}}}, scWakeUp},
      {"expiry at 14:00",
       {{{P::StartBoundary, start}, {P::EndBoundary, L"2026-06-30T14:00:00"}},
        {{P::Type, 2}, {P::Enabled, On}, {P::DaysInterval, 1}}},
       scDaily},
      {"25-hour limit",
       {{{P::StartBoundary, start}, {P::ExecutionTimeLimit, L"P1DT1H"}},
        {{P::Type, 2}, {P::Enabled, On}, {P::DaysInterval, 1}}},
       scDaily},
      {"start in UTC",
       {{{P::StartBoundary, L"2026-03-02T08:30:00Z"}, {P::EndBoundary, L"2026-06-30T14:00:00Z"}},
        {{P::Type, 2}, {P::Enabled, On}, {P::DaysInterval, 1}}},
       scDaily},
  };
  for (const TRoundTrip& c : cases) {
    SCOPED_TRACE(c.Name);
    def_ = std::make_shared<TDefinitionDouble>();
    // A local wrapper is needed because def_ has just been replaced, while task_ still wraps the
    // definition the fixture started with.
    TWinTask task(def_);
    def_->Principal_->Texts[TPrincipalProp::UserId] = L"HOST\\anna";
    auto trigger = def_->Triggers_->Add(c.Trigger.Ints.at(P::Type));
    // Whole maps are assigned, so nothing Add may have preset stays and the trigger holds exactly
    // the values of the case.
    trigger->Texts = c.Trigger.Texts;
    trigger->Ints = c.Trigger.Ints;
    task.Refresh();

    const TLoadResult r = LoadTaskPages(task, 0, L"T", true, cmd_, pages_, Now_, Me);
    // A refused trigger ends the whole test here, since saving pages that were not loaded would
    // say nothing.
    ASSERT_TRUE(r.Loaded);
    EXPECT_EQ(c.Cycle, pages_.Schedule.Cycle);
    // OldType tells the save which type the pages were loaded from. With the cycle unchanged the
    // trigger keeps its place, so the returned index is 0 again.
    EXPECT_EQ(0, SaveTaskTrigger(task, 0, r.OldType, pages_));
    ASSERT_EQ(1u, def_->Triggers_->Items.size());
    EXPECT_EQ(Raw(c.Trigger), Raw(*def_->Triggers_->Items[0]));
  }
}

TEST_F(Pages, TriggersTheWizardCannotShowAreRefused) {
  // Type 9 is the logon trigger, which the round trip test loads with a user. Here its user is
  // empty, and it is refused.
  const struct {
    long Type;
    std::wstring User;
  } cases[] = {{9, L""}, {6, L""}, {7, L""}, {8, L""}, {11, L""}, {12, L""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    // Each case must be the only trigger, because Load(0) reads the first one.
    def_->Triggers_->Items.clear();
    AddTrigger({{{P::UserId, c.User}}, {{P::Type, c.Type}}});
    const TLoadResult r = Load(0);
    EXPECT_FALSE(r.Loaded);
    EXPECT_FALSE(r.RefusedType.empty());
  }
}

TEST_F(Pages, LoadingTheTaskAndItsTrigger) {
  def_->RegInfo->Texts[TRegInfoProp::Description] = L"Nightly";
  def_->RegInfo->Texts[TRegInfoProp::Date] = L"2026-02-01T12:00:00";
  def_->Principal_->Texts[TPrincipalProp::UserId] = L"HOST\\anna";
  def_->Principal_->Ints[TPrincipalProp::LogonType] = 1;  // password
  auto action = def_->AddExec(L"C:\\Prog\\Velmora.exe");
  // The quotes belong to the stored value only; the page shows the directory without them.
  action->Texts[TActionProp::WorkingDirectory] = L"\"C:\\My Jobs\"";
  // Loading splits this: the task name goes to Tasks, and /prompt:quiet becomes prompt choice 2.
  action->Texts[TActionProp::Arguments] = L"Daily /hide /prompt:quiet";
  def_->Settings_->Ints[TSettingsProp::StartWhenAvailable] = On;
  def_->Settings_->Ints[TSettingsProp::Compatibility] = 1;
  // No start, an end in the past.
  AddTrigger({{{P::EndBoundary, L"2025-01-01T00:00:00"}}, {{P::Type, 2}, {P::DaysInterval, 1}}});
  pages_.Program.Action = paSchedule;

  const TLoadResult r = Load(0);
  ASSERT_TRUE(r.Loaded);
  EXPECT_EQ(ttDaily, r.OldType);
  EXPECT_EQ(L"Weekly", pages_.JobName);
  EXPECT_EQ(L"Nightly", pages_.User.Description);
  EXPECT_FALSE(pages_.User.LoggedUser);
  EXPECT_EQ(L"HOST\\anna", pages_.User.UserName);
  EXPECT_EQ(L"C:\\My Jobs", pages_.WorkDir);
  EXPECT_EQ(L"Daily", pages_.Program.Tasks);
  EXPECT_EQ(2, pages_.Program.Prompt);
  EXPECT_TRUE(pages_.AdvSet.ReRun);
  // Nothing has been saved yet: loading alone raises the compatibility level in the definition
  // from 1 to at least 2.
  EXPECT_GE(def_->Settings_->Ints[TSettingsProp::Compatibility], 2);
  EXPECT_EQ(L"1st Schedule", pages_.Schedule.TriggerLabel);
  // The raw trigger has no Enabled value, and that reads as off.
  EXPECT_FALSE(pages_.Schedule.Enabled);
  // The start at the current time cut down to the minute.
  EXPECT_EQ(At(2026, 3, 1), pages_.Schedule.StartDate);
  // The time is a fraction of a day, kept apart from the date. The 35 seconds of Now_ would add
  // about 0.0004, far more than the tolerance.
  EXPECT_NEAR(10.0 / 24, pages_.Schedule.StartTime, 1e-9);
  // A past end is off, with the proposal a year after the registration.
  EXPECT_FALSE(pages_.AdvSet.UseEndDate);
  // 1 February 2026 12:00 plus 366 days less one second is 2 February 2027 11:59:59.
  EXPECT_NEAR(At(2026, 2, 1, 12) + 366 - 1.0 / 86400, pages_.AdvSet.EndDate, 1e-9);

  // The logged-on user shows the current one, and a new trigger is daily.
  def_->Principal_->Ints[TPrincipalProp::LogonType] = 3;
  const TLoadResult n = Load(-1);
  EXPECT_TRUE(pages_.User.LoggedUser);
  EXPECT_EQ(Me, pages_.User.UserName);
  EXPECT_EQ(ttDaily, n.OldType);
  EXPECT_EQ(scDaily, pages_.Schedule.Cycle);
  EXPECT_EQ(L"New schedule", pages_.Schedule.TriggerLabel);

  // Without the program page the arguments are kept as they are.
  cmd_.clear();
  LoadTaskPages(task_, 0, L"T", false, cmd_, pages_, Now_, Me);
  EXPECT_EQ(L"Daily /hide /prompt:quiet", cmd_);
}

TEST_F(Pages, ATaskWithoutProgramActionGetsOne) {
  // Loading is enough to add the action and select it; no save is involved.
  Load(-1);
  ASSERT_EQ(1u, def_->Actions_->Items.size());
  EXPECT_EQ(0, task_.SelectedAction());
}

TEST_F(Pages, MonthlyLastIsReadFromTheFlagAndWrittenToBoth) {
  // DaysOfMonth holds day 1 only, without the bit for the last day, so "last" can come from the
  // flag alone.
  auto t = AddTrigger({{{P::StartBoundary, L"2026-03-02T08:30:00"}},
                       {{P::Type, 4}, {P::DaysOfMonth, 1}, {P::RunOnLastDayOfMonth, On}, {P::MonthsOfYear, 4095}}});
  TLoadResult r = Load(0);
  EXPECT_EQ(0x80000001u, pages_.Schedule.MonthDays);
  SaveTaskTrigger(task_, 0, r.OldType, pages_);
  // The bit and the flag are written together, so the two raw values agree after a save even
  // though they did not before.
  EXPECT_EQ(static_cast<long>(0x80000001u), t->Ints[P::DaysOfMonth]);
  EXPECT_EQ(On, t->Ints[P::RunOnLastDayOfMonth]);

  // "Last" unchecked stops the last-day runs.
  r = Load(0);
  // The page keeps "last" in this one bit. Clearing it must reset the flag as well, or the
  // last-day runs would go on.
  pages_.Schedule.MonthDays &= ~LastDayBit;
  SaveTaskTrigger(task_, 0, r.OldType, pages_);
  EXPECT_EQ(1, t->Ints[P::DaysOfMonth]);
  EXPECT_EQ(0, t->Ints[P::RunOnLastDayOfMonth]);

  // On: the last week from the flag alone, kept on saving.
  def_->Triggers_->Items.clear();
  auto last = AddTrigger({{}, {{P::Type, 5}, {P::WeeksOfMonth, 1}, {P::RunOnLastWeekOfMonth, On}, {P::DaysOfWeek, 2},
                               {P::MonthsOfYear, 1}}});
  r = Load(0);
  EXPECT_EQ(1 | LastWeekBit, pages_.Schedule.MonthStart);
  SaveTaskTrigger(task_, 0, r.OldType, pages_);
  EXPECT_EQ(1 | LastWeekBit, last->Ints[P::WeeksOfMonth]);
  EXPECT_EQ(On, last->Ints[P::RunOnLastWeekOfMonth]);

  // On: the last week, and nothing chosen.
  def_->Triggers_->Items.clear();
  // The reverse of the case above: the week mask has 16, the last week, and the flag is absent.
  auto dow = AddTrigger({{}, {{P::Type, 5}, {P::WeeksOfMonth, 16}, {P::DaysOfWeek, 2}, {P::MonthsOfYear, 1}}});
  r = Load(0);
  pages_.Schedule.MonthStart = 1;
  // Weekdays, used for the monthly cycle, is a different field from WeekDays, used for the weekly
  // one. Left empty, it is saved as 2, Monday.
  pages_.Schedule.Weekdays = 0;
  SaveTaskTrigger(task_, 0, r.OldType, pages_);
  EXPECT_EQ(1, dow->Ints[P::WeeksOfMonth]);
  EXPECT_EQ(0, dow->Ints[P::RunOnLastWeekOfMonth]);
  EXPECT_EQ(2, dow->Ints[P::DaysOfWeek]);
}

TEST_F(Pages, ATypeChangeReplacesTheTrigger) {
  AddTrigger({{{P::StartBoundary, L"2026-03-02T08:30:00"}}, {{P::Type, 2}, {P::DaysInterval, 1}}});
  // A second trigger makes the move visible: once the first is removed, this one slides to index 0
  // and the replacement is appended at index 1.
  AddTrigger({{{P::StartBoundary, L"2026-03-02T08:30:00"}}, {{P::Type, 1}}});
  const TLoadResult r = Load(0);
  pages_.Schedule.Cycle = scWeekly;
  pages_.Schedule.WeekDays = 0;
  // Empties the log, so that the calls taken after the save are those of the save alone.
  def_->Log->Take();
  // The index changes from 0 to 1, so a caller has to go on with the returned one.
  EXPECT_EQ(1, SaveTaskTrigger(task_, 0, r.OldType, pages_));
  const auto calls = def_->Log->Take();
  // The scheduler's collection counts from 1, so Remove(1) is the trigger at index 0. Create(3) is
  // the weekly type.
  EXPECT_NE(std::find(calls.begin(), calls.end(), L"Triggers.Remove(1)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), L"Triggers.Create(3)"), calls.end());
  ASSERT_EQ(2u, def_->Triggers_->Items.size());
  EXPECT_EQ(1, def_->Triggers_->Items[0]->Ints[P::Type]);
  EXPECT_EQ(2, def_->Triggers_->Items[1]->Ints[P::DaysOfWeek]);  // Monday when none

  // When the old one cannot be removed it is written on.
  int told = 0;
  def_->Log->Fail[L"Triggers.Remove"] = E_FAIL;
  const TLoadResult r2 = Load(1);
  pages_.Schedule.Cycle = scDaily;
  // The callback runs once for the failed removal. The index and the number of triggers stay the
  // same, as no second trigger is created beside the old one.
  EXPECT_EQ(1, SaveTaskTrigger(task_, 1, r2.OldType, pages_, [&] { ++told; }));
  EXPECT_EQ(1, told);
  EXPECT_EQ(2u, def_->Triggers_->Items.size());
}

TEST_F(Pages, StartAndEndBoundaries) {
  auto t = AddTrigger({{{P::StartBoundary, L"2026-03-02T08:30:00"}}, {{P::Type, 1}}});
  TLoadResult r = Load(0);
  // Whole minutes.
  pages_.Schedule.StartTime = (8 * 3600 + 30 * 60 + 40) / 86400.0;
  SaveTaskTrigger(task_, 0, r.OldType, pages_);
  EXPECT_EQ(L"2026-03-02T08:31:00", t->Texts[P::StartBoundary]);
  // An end before the start: one minute after it.
  pages_.AdvSet.UseEndDate = true;
  // Noon on 1 March lies before the start just saved, 2 March 8:31, so the end becomes 8:32 on
  // that day.
  pages_.AdvSet.EndDate = At(2026, 3, 1, 12);
  SaveTaskTrigger(task_, 0, r.OldType, pages_);
  EXPECT_EQ(L"2026-03-02T08:32:00", t->Texts[P::EndBoundary]);

  // Logon and wake-up without "Activate": no start boundary.
  def_->Triggers_->Items.clear();
  auto ev = AddTrigger({{{P::StartBoundary, L"2026-03-02T08:30:00"}}, {{P::Type, 0}}});
  r = Load(0);
  // Activate is not stored by itself; it follows from the start boundary being there.
  EXPECT_TRUE(pages_.Schedule.Activate);
  pages_.Schedule.Activate = false;
  SaveTaskTrigger(task_, 0, r.OldType, pages_);
  EXPECT_EQ(L"", ev->Texts[P::StartBoundary]);
}

TEST(PageControls, DelayControlsByUnit) {
  // 90 is no whole minute and stays in seconds; 120 becomes 2 minutes and 3600 becomes 1 hour.
  // 50000 seconds are 13.9 hours, shown as 13. Zero gives the proposal of 1 hour.
  const struct {
    uint32_t Seconds;
    TDelayControls Controls;
  } cases[] = {{0, {duHours, 24, 1}},      {90, {duSeconds, 599, 90}}, {120, {duMinutes, 719, 2}},
               {3600, {duHours, 24, 1}},   {50000, {duHours, 24, 13}}, {1800, {duMinutes, 719, 30}}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.Controls, SetDelayControls(c.Seconds)) << c.Seconds;
    // Not every value comes back: zero shows as 1 hour, and 50000 as 13 hours, which is 46800. So
    // only whole minutes above zero and below 12 hours are checked.
    if (c.Seconds % 60 == 0 && c.Seconds < 43200 && c.Seconds > 0) {
      EXPECT_EQ(c.Seconds, GetDelaySeconds(true, c.Controls)) << c.Seconds;
    }
  }
  // With the delay switched off the controls do not count, even when they hold 3 hours.
  EXPECT_EQ(0u, GetDelaySeconds(false, {duHours, 24, 3}));
  EXPECT_EQ(TDelayControls({duMinutes, 719, 1}), DelayUnitChosen(duMinutes));
  EXPECT_EQ(TDelayControls({duSeconds, 599, 30}), DelayUnitChosen(duSeconds));
  EXPECT_EQ(TDelayControls({duHours, 24, 1}), DelayUnitChosen(duHours));
}

TEST(PageControls, DayAndMonthMasks) {
  EXPECT_EQ(0x40, WeekdaysToCombo(1));  // Sunday last in the combo
  // 3 is Sunday (1) and Monday (2). The combo starts with Monday, so Monday moves to bit 0 and
  // Sunday to bit 6, giving 0x41.
  EXPECT_EQ(0x41, WeekdaysToCombo(3));
  EXPECT_EQ(1, ComboToWeekdays(0x40));
  EXPECT_EQ(3, ComboToWeekdays(0x41));
  // Covers each non-empty set of the seven days, so the two conversions must undo each other
  // exactly.
  for (int d = 1; d < 128; ++d) EXPECT_EQ(d, ComboToWeekdays(WeekdaysToCombo(d)));
  // At least one box stays checked: an empty mask turns into January here and into Monday for the
  // weekdays, while a mask that has a bit is left as it is.
  EXPECT_EQ(1, MonthBoxClicked(0));
  EXPECT_EQ(0x800, MonthBoxClicked(0x800));
  EXPECT_EQ(2, WeekdayBoxClicked(0));
  EXPECT_EQ(64, WeekdayBoxClicked(64));
}

TEST(PageControls, EventQueryEditedInLines) {
  const std::wstring shown = QueryForEditing(DefaultWakeUpQuery);
  EXPECT_EQ(0u, shown.find(L"<QueryList>\r\n<Query Id=\"0\" Path=\"System\">\r\n<Select"));
  // Each place where two tags touched has got a line break. Taking the breaks out again must
  // restore the query character by character.
  EXPECT_EQ(std::wstring::npos, shown.find(L"><"));
  EXPECT_EQ(DefaultWakeUpQuery, QueryFromEditing(shown));
}

TEST(PageControls, ScheduleDefaults) {
  TWizardPages p;
  // The event query is the one value set here that outlives the reset; the cycle, the user choice
  // and the password do not.
  p.Schedule.EventQuery = L"<x/>";
  p.Schedule.Cycle = scMonthly;
  p.User.LoggedUser = false;
  p.User.Password = L"secret";
  ResetScheduleDefaults(p, Now_, Me);
  EXPECT_EQ(scDaily, p.Schedule.Cycle);
  EXPECT_EQ(L"<x/>", p.Schedule.EventQuery);
  EXPECT_EQ(At(2026, 3, 1), p.Schedule.StartDate);
  EXPECT_EQ(TDelayControls({duSeconds, 599, 30}), p.Schedule.RandomDelay);
  EXPECT_EQ(2, p.Schedule.WeekDays);
  EXPECT_EQ(0xFFF, p.Schedule.Months);
  EXPECT_TRUE(p.AdvSet.PowerOnly && p.AdvSet.StopBattery);
  // 4320 minutes are 72 hours, or three days.
  EXPECT_EQ(4320, p.AdvSet.MinutesLimit);
  EXPECT_TRUE(p.User.LoggedUser);
  EXPECT_EQ(Me, p.User.UserName);
  EXPECT_EQ(L"", p.User.Password);
  EXPECT_EQ(1, SchedulePageOfCycle(scWeekly));
  // Wake-up and logon share one page.
  EXPECT_EQ(4, SchedulePageOfCycle(scWakeUp));
  EXPECT_EQ(4, SchedulePageOfCycle(scLogon));
}

TEST(PageControls, ChosenTaskFilesAppended) {
  // Files in the jobs folder lose the folder, others keep the full path. Names with a space or a
  // comma are quoted, because the comma separates the entries.
  EXPECT_EQ(L"Daily.buj,\"Week end.buj\",\"a,b.buj\",D:\\Other\\x.buj",
            AppendTaskFiles(L"", L"C:\\Jobs\\",
                            {L"C:\\Jobs\\Daily.buj", L"C:\\Jobs\\Week end.buj", L"C:\\Jobs\\a,b.buj",
                             L"D:\\Other\\x.buj"}));
  // The existing entry is kept as typed, and a file in a subfolder is written relative to the jobs
  // folder.
  EXPECT_EQ(L"Daily,Sub\\y.buj", AppendTaskFiles(L"Daily", L"C:\\Jobs\\", {L"C:\\Jobs\\Sub\\y.buj"}));
  // The folder comes from the first entry, with its quotes taken off; a bare name falls back to
  // the jobs folder.
  EXPECT_EQ(L"D:\\Other\\", TaskFilesFolder(L"\"D:\\Other\\x y.buj\",Daily", L"C:\\Jobs\\"));
  EXPECT_EQ(L"C:\\Jobs\\", TaskFilesFolder(L"Daily", L"C:\\Jobs\\"));
}

// A new daily trigger carries only what was set: no end, repetition or time
// limit is written as empty, so a scheduler that implements none of them
// (Wine's daily trigger refuses even the empty values) takes it. A trigger
// that has an end loses it when the end is cleared.
TEST_F(Pages, ANewTriggerWritesOnlyWhatWasSet) {
  // An existing trigger at index 0, so the new one must be created at index 1 and not written over
  // it.
  AddTrigger({{{P::StartBoundary, L"2026-03-02T08:30:00"}}, {{P::Type, 2}, {P::DaysInterval, 1}}});
  const TLoadResult r = Load(-1);
  pages_.Schedule.Cycle = scDaily;
  // Reading these properties fails as well as writing them, like a trigger that does not implement
  // them at all.
  for (const wchar_t* refused : {L"Trigger.put_EndBoundary", L"Trigger.put_ExecutionTimeLimit",
                                 L"Trigger.put_Repetition.Interval", L"Trigger.put_Repetition.Duration",
                                 L"Trigger.put_Repetition.StopAtDurationEnd", L"Trigger.get_EndBoundary",
                                 L"Trigger.get_ExecutionTimeLimit", L"Trigger.get_Repetition.Interval",
                                 L"Trigger.get_Repetition.Duration", L"Trigger.get_Repetition.StopAtDurationEnd"})
    def_->Log->Fail[refused] = E_NOTIMPL;
  const int made = SaveTaskTrigger(task_, -1, r.OldType, pages_);
  ASSERT_EQ(1, made);
  auto t = def_->Triggers_->Items.at(1);
  EXPECT_EQ(1, t->Ints[P::DaysInterval]);
  EXPECT_FALSE(t->Texts[P::StartBoundary].empty());
  // count() is used because Texts[...] would insert an empty entry and hide whether the save wrote
  // one.
  EXPECT_EQ(0u, t->Texts.count(P::EndBoundary));

  // Set by the user, the end is written; cleared again, it is emptied.
  def_->Log->Fail.clear();
  pages_.AdvSet.UseEndDate = true;
  pages_.AdvSet.EndDate = At(2026, 6, 1, 12);
  // The trigger now exists, so its own index and type are passed. The type stays daily, and t
  // remains the trigger being written.
  SaveTaskTrigger(task_, made, ttDaily, pages_);
  EXPECT_EQ(L"2026-06-01T12:00:00", t->Texts[P::EndBoundary]);
  pages_.AdvSet.UseEndDate = false;
  SaveTaskTrigger(task_, made, ttDaily, pages_);
  // The entry is still there but empty: clearing has to overwrite the earlier end, as leaving the
  // property alone would keep it.
  EXPECT_EQ(1u, t->Texts.count(P::EndBoundary));
  EXPECT_EQ(L"", t->Texts[P::EndBoundary]);
}
