// Task definitions over the definition double: what the wrapper writes to
// the scheduler (raw values), what it reads back, and which calls it makes.
#include "platform/rtl/Win.h"
#include "scheduling/WinTask.h"
#include "scheduling/tests/SchedDouble.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <functional>

using namespace scheddouble;
using testsupport::TScopedHook;

namespace {

TDateTime At(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0) { return EncodeDateTime(Y, Mo, D, H, Mi, S, 0); }

// The wrapper and the tests share one definition double. A test writes through the wrapper and
// looks at the raw value, or sets the raw value and reads through the wrapper; the log shows which
// calls were made in between. The double is declared before the wrapper because members are
// initialised in that order and the wrapper is built from it.
class Definition : public testing::Test {
 protected:
  // A trigger of the given scheduler type in the definition, wrapped.
  TWinTaskTrigger& TriggerOfType(long Type) {
    // The trigger is added behind the wrapper's back, so Refresh is needed before the wrapper
    // knows it. The log is emptied afterwards, leaving a test to see nothing but its own calls.
    // The new trigger is the last one.
    def_->Triggers_->Add(Type);
    task_.Refresh();
    def_->Log->Take();
    return task_.Triggers(task_.TriggerCount() - 1);
  }
  // The raw side of the trigger that was added last, whether by TriggerOfType or by NewTrigger.
  std::shared_ptr<TTriggerDouble> LastTrigger() { return def_->Triggers_->Items.back(); }

  std::shared_ptr<TDefinitionDouble> def_ = std::make_shared<TDefinitionDouble>();
  TWinTask task_{def_};
  // A fixed offset of 120 minutes replaces that of the machine, which is where the +02:00 expected
  // below comes from.
  TScopedHook offset_{SetUtcOffsetFunc, [](TDateTime) { return 120; }};
};

}  // namespace

// Each enumeration is written and compared with its raw number, then read back. A raw number
// outside the known range must still read as a defined value, since other programs can write tasks
// too.
TEST_F(Definition, EnumerationsBothWaysWithTheirFallback) {
  TWinTaskSettings& s = task_.Settings();
  auto& raw = def_->Settings_->Ints;

  // The position in this array is the raw value, so the order matters; the arrays of instances and
  // logon types work the same way.
  const TWinTaskCompatibility compat[] = {tcAT, tcXP, tcVista, tcWin7, tcWin10};
  for (long v = 0; v < 5; ++v) {
    s.SetCompatibility(compat[v]);
    EXPECT_EQ(v, raw[TSettingsProp::Compatibility]);
    EXPECT_EQ(compat[v], s.Compatibility());
  }
  // A level above the known ones reads as the newest one, not as the oldest.
  raw[TSettingsProp::Compatibility] = 6;
  EXPECT_EQ(tcWin10, s.Compatibility());
  EXPECT_EQ(L"Windows 10", task_.CompatibilityAsString());
  raw[TSettingsProp::Compatibility] = 1;
  EXPECT_EQ(L"Windows XP", task_.CompatibilityAsString());

  const TMultipleInstances instances[] = {miParallel, miQueue, miIgnoreNew, miStopExisting};
  for (long v = 0; v < 4; ++v) {
    s.SetMultipleInstances(instances[v]);
    EXPECT_EQ(v, raw[TSettingsProp::MultipleInstances]);
    EXPECT_EQ(instances[v], s.MultipleInstances());
  }
  raw[TSettingsProp::MultipleInstances] = 4;
  EXPECT_EQ(miParallel, s.MultipleInstances());

  // The scheduler counts the other way round: 0 is the most urgent and 10 the least. Each priority
  // is written as one fixed number.
  const struct {
    TThreadPriority Priority;
    long Value;
  } written[] = {{tpIdle, 10},  {tpLowest, 9},  {tpLower, 7},         {tpNormal, 5},
                 {tpHigher, 3}, {tpHighest, 1}, {tpTimeCritical, 0}};
  for (const auto& w : written) {
    s.SetPriority(w.Priority);
    EXPECT_EQ(w.Value, raw[TSettingsProp::Priority]) << w.Priority;
  }
  // Reading accepts more numbers than are written: 2 joins 3 as higher, 4 and 6 join 5 as normal,
  // and 8 joins 7 as lower. The last entry is for 11, which is out of range and reads as normal.
  const TThreadPriority read[] = {tpTimeCritical, tpHighest, tpHigher, tpHigher, tpNormal, tpNormal,
                                  tpNormal,       tpLower,   tpLower,  tpLowest, tpIdle,   tpNormal};
  for (long v = 0; v < 12; ++v) {
    raw[TSettingsProp::Priority] = v;  // 4 (written by another tool) and 6 read as normal
    EXPECT_EQ(read[v], s.Priority()) << v;
  }

  const TLogonType logons[] = {ltNone, ltPassword, ltS4U, ltToken, ltGroup, ltService, ltTokenPassword};
  for (long v = 0; v < 7; ++v) {
    task_.SetLogonType(logons[v]);
    EXPECT_EQ(v, def_->Principal_->Ints[TPrincipalProp::LogonType]);
    EXPECT_EQ(logons[v], task_.LogonType());
  }
  def_->Principal_->Ints[TPrincipalProp::LogonType] = 7;
  EXPECT_EQ(ltNone, task_.LogonType());
}

// The raw numbers have gaps, so types cannot be converted by a plain cast: triggers skip 10, and
// actions jump from 0 to 5.
TEST_F(Definition, TriggerAndActionTypes) {
  const struct {
    TWinTaskTriggerType Type;
    long Value;
    const wchar_t* Text;
  } triggers[] = {
      {ttEvent, 0, L"On an event"}, {ttTime, 1, L"One time"},  {ttDaily, 2, L"Daily"},      {ttWeekly, 3, L"Weekly"},
      {ttMonthly, 4, L"Monthly"},   {ttMonthlyDow, 5, L"Monthly"}, {ttIdle, 6, L"On idle"},
      {ttRegistration, 7, L"On task creation/modification"},   {ttBoot, 8, L"At startup"},
      {ttLogon, 9, L"At log on"},   {ttSessionStateChange, 11, L"On session state change"},
      {ttCustom, 12, L"Custom trigger"},
  };
  for (const auto& t : triggers) {
    def_->Log->Take();
    TWinTaskTrigger& made = task_.NewTrigger(t.Type);
    // The creation is the second entry of the log, after one other call, and the log was emptied
    // just before. at() throws if the call was never made.
    EXPECT_EQ(L"Triggers.Create(" + std::to_wstring(t.Value) + L")", def_->Log->Calls.at(1));
    EXPECT_EQ(t.Type, made.TriggerType());
    EXPECT_EQ(t.Text, made.TriggerTypeAsString());
  }
  // Read back: 10 is no type of ours.
  EXPECT_EQ(ttCustom, TriggerOfType(10).TriggerType());
  // The value above the gap must still be recognised, although 10 and 13 on either side fall back
  // to custom.
  EXPECT_EQ(ttSessionStateChange, TriggerOfType(11).TriggerType());
  EXPECT_EQ(ttCustom, TriggerOfType(13).TriggerType());

  const struct {
    TWinTaskActionType Type;
    long Value;
    const wchar_t* Text;
  } actions[] = {{taExec, 0, L"Start a program"}, {taCom, 5, L"File handler"},
                 {taMail, 6, L"Send an email"},   {taMessage, 7, L"Display a message"}};
  for (const auto& a : actions) {
    def_->Log->Take();
    TWinTaskAction& made = task_.NewAction(a.Type);
    EXPECT_EQ(L"Actions.Create(" + std::to_wstring(a.Value) + L")", def_->Log->Calls.at(1));
    EXPECT_EQ(a.Type, made.ActionType());
    EXPECT_EQ(a.Text, made.ActionTypeAsString());
    // A new action also becomes the selected one, so code that works on the selection goes on with
    // it.
    EXPECT_EQ(made.Index(), task_.SelectedAction());
  }
  // The raw type changes without a Refresh, so the result shows that the type is asked for on each
  // read. Index 3 is the last of the four actions made above.
  def_->Actions_->Items.back()->Ints[TActionProp::Type] = 3;  // read anew, unknown: a program start
  EXPECT_EQ(taExec, task_.Actions(3).ActionType());
}

namespace {

// A type-specific trigger property: a write of Value, a read, and the types
// that have it.
struct TTypedProperty {
  const char* Name;
  std::function<void(TWinTaskTrigger&)> Write;
  // True when the read gives zero, false or an empty text, the answer expected from a trigger that
  // lacks the property.
  std::function<bool(TWinTaskTrigger&)> ReadsNeutral;
  // Raw scheduler numbers, not values of the wrapper's enumeration; 10 is in none of the lists.
  std::vector<long> Types;
};

}  // namespace

// The scheduler keeps these properties on separate interfaces for each trigger type. The wrapper
// must therefore look at the type first: on other types a write does nothing, a read gives the
// neutral value, and neither reaches the scheduler.
TEST_F(Definition, TypeSpecificPropertiesOnOtherTypesAreNeutralWithoutACall) {
  // The values written are never neutral and lie inside the accepted ranges. A neutral read after
  // the write can thus only mean that the type lacks the property.
  const std::vector<TTypedProperty> properties = {
      {"DaysInterval", [](auto& T) { T.SetDaysInterval(2); }, [](auto& T) { return T.DaysInterval() == 0; }, {2}},
      {"DaysOfWeek", [](auto& T) { T.SetDaysOfWeek(3); }, [](auto& T) { return T.DaysOfWeek() == 0; }, {3, 5}},
      {"WeeksInterval", [](auto& T) { T.SetWeeksInterval(2); }, [](auto& T) { return T.WeeksInterval() == 0; }, {3}},
      {"DaysOfMonth", [](auto& T) { T.SetDaysOfMonth(4); }, [](auto& T) { return T.DaysOfMonth() == 0; }, {4}},
      {"MonthsOfYear", [](auto& T) { T.SetMonthsOfYear(5); }, [](auto& T) { return T.MonthsOfYear() == 0; }, {4, 5}},
      {"RunOnLastDayOfMonth", [](auto& T) { T.SetRunOnLastDayOfMonth(true); },
       [](auto& T) { return !T.RunOnLastDayOfMonth(); }, {4}},
      {"WeeksOfMonth", [](auto& T) { T.SetWeeksOfMonth(2); }, [](auto& T) { return T.WeeksOfMonth() == 0; }, {5}},
      {"RunOnLastWeekOfMonth", [](auto& T) { T.SetRunOnLastWeekOfMonth(true); },
       [](auto& T) { return !T.RunOnLastWeekOfMonth(); }, {5}},
      {"RandomDelay", [](auto& T) { T.SetRandomDelay(60); }, [](auto& T) { return T.RandomDelay() == 0; },
       {1, 2, 3, 4, 5}},
      // Registration and session-state triggers have a delay at the
      // scheduler, not in this model.
      {"Delay", [](auto& T) { T.SetDelay(60); }, [](auto& T) { return T.Delay() == 0; }, {0, 8, 9}},
      {"UserId", [](auto& T) { T.SetLogonUserId(L"bob"); }, [](auto& T) { return T.LogonUserId().empty(); }, {9}},
      {"Subscription", [](auto& T) { T.SetSubscription(L"<QueryList/>"); },
       [](auto& T) { return T.Subscription().empty(); }, {0}},
  };
  // The loop includes 10, which is no known type, so an unknown trigger must be neutral for each
  // property as well.
  for (long type = 0; type <= 12; ++type) {
    TWinTaskTrigger& t = TriggerOfType(type);
    auto& raw = *LastTrigger();
    for (const TTypedProperty& p : properties) {
      const bool has = std::find(p.Types.begin(), p.Types.end(), type) != p.Types.end();
      p.Write(t);
      const bool neutral = p.ReadsNeutral(t);
      // Taken after both the write and the read, so the list covers the two together. Taking it
      // also empties the log for the next property.
      const std::vector<std::wstring> calls = def_->Log->Take();
      if (has) {
        EXPECT_FALSE(neutral) << p.Name << " of type " << type;
        EXPECT_FALSE(calls.empty()) << p.Name << " of type " << type;
      } else {
        EXPECT_TRUE(neutral) << p.Name << " of type " << type;
        EXPECT_EQ(std::vector<std::wstring>{}, calls) << p.Name << " of type " << type;
      }
    }
    if (type == 2) {
      // Spot checks that the value reached the right raw field in the scheduler's form; the 60
      // seconds of the delay, for instance, are stored as PT1M.
      EXPECT_EQ(2, raw.Ints[TTriggerProp::DaysInterval]);
      EXPECT_EQ(L"PT1M", raw.Texts[TTriggerProp::RandomDelay]);
    }
    if (type == 5) {
      EXPECT_EQ(-1, raw.Ints[TTriggerProp::RunOnLastWeekOfMonth]);  // VARIANT_BOOL
    }
    if (type == 9) {
      EXPECT_EQ(L"bob", raw.Texts[TTriggerProp::UserId]);
    }
  }
}

// Bit masks have an upper limit with all their bits set: 127 for seven weekdays, 4095 for twelve
// months, 31 for four weeks and the last one. Intervals need at least 1. A value outside is
// ignored without an error and without a call.
TEST_F(Definition, RangeGuardsOfTriggerWrites) {
  using P = TTriggerProp;
  const struct {
    long Type;
    P Prop;
    std::function<void(TWinTaskTrigger&, int)> Set;
    // Ignored values must leave no trace; written ones must arrive unchanged.
    std::vector<int> Ignored, Written;
  } cases[] = {
      {2, P::DaysInterval, [](auto& T, int V) { T.SetDaysInterval(V); }, {0, -1}, {1, 365}},
      {3, P::DaysOfWeek, [](auto& T, int V) { T.SetDaysOfWeek(V); }, {0, 128, -1}, {1, 127}},
      {5, P::DaysOfWeek, [](auto& T, int V) { T.SetDaysOfWeek(V); }, {0, 128}, {1, 127}},
      {3, P::WeeksInterval, [](auto& T, int V) { T.SetWeeksInterval(V); }, {0, -2}, {1, 52}},
      {4, P::MonthsOfYear, [](auto& T, int V) { T.SetMonthsOfYear(V); }, {0, 4096}, {1, 4095}},
      {5, P::WeeksOfMonth, [](auto& T, int V) { T.SetWeeksOfMonth(V); }, {0, 32}, {1, 21, 31}},
      // Bit 31 is the last day of the month, alone or with other days.
      {4, P::DaysOfMonth, [](auto& T, int V) { T.SetDaysOfMonth(V); }, {0},
       {static_cast<int>(0x80000000u), static_cast<int>(0x80000003u), 1}},
  };
  for (const auto& c : cases) {
    TWinTaskTrigger& t = TriggerOfType(c.Type);
    auto& raw = LastTrigger()->Ints;
    // The ignored values come first, while the property has no entry yet. The check uses count
    // because reading with [] would create the entry.
    for (int v : c.Ignored) {
      c.Set(t, v);
      EXPECT_EQ(0u, raw.count(c.Prop)) << v;
      EXPECT_TRUE(def_->Log->Take().empty()) << v;
    }
    for (int v : c.Written) {
      c.Set(t, v);
      EXPECT_EQ(v, raw[c.Prop]) << v;
    }
  }
}

TEST_F(Definition, WeeksOfMonthReadsTheLastWeekAsBit4) {
  TWinTaskTrigger& t = TriggerOfType(5);
  auto& raw = LastTrigger()->Ints;
  // 1 + 4 are the first and third week. The last week is a flag of its own at the scheduler, and
  // the wrapper adds it as 16: 1 + 4 + 16 = 21. With the flag off the same mask reads as 5.
  raw[TTriggerProp::WeeksOfMonth] = 1 + 4;
  raw[TTriggerProp::RunOnLastWeekOfMonth] = -1;
  EXPECT_EQ(21, t.WeeksOfMonth());
  EXPECT_TRUE(t.RunOnLastWeekOfMonth());
  raw[TTriggerProp::RunOnLastWeekOfMonth] = 0;
  EXPECT_EQ(5, t.WeeksOfMonth());
}

// The setters take plain numbers, but their units differ: seconds for triggers and idle settings,
// hours for the task's time limit and expiry, minutes for the restart interval. Mixing them up
// would still give a valid duration.
TEST_F(Definition, UnitsOfDurations) {
  TWinTaskTrigger& t = TriggerOfType(2);
  auto& trigger = LastTrigger()->Texts;
  // 90000 seconds are 86400 + 3600, one day and one hour. The task's own limit reaches the same
  // text below from 25 hours.
  t.SetExecutionTimeLimit(90000);  // seconds
  EXPECT_EQ(L"P1DT1H", trigger[TTriggerProp::ExecutionTimeLimit]);
  t.SetInterval(300);
  t.SetDuration(86400);
  EXPECT_EQ(L"PT5M", trigger[TTriggerProp::RepetitionInterval]);
  EXPECT_EQ(L"P1D", trigger[TTriggerProp::RepetitionDuration]);
  // One and a half days, 86400 + 43200 = 129600 seconds: days and hours must both be counted.
  trigger[TTriggerProp::RepetitionDuration] = L"P1DT12H";
  EXPECT_EQ(129600u, t.Duration());
  t.SetStopAtDurationEnd(true);
  EXPECT_EQ(-1, LastTrigger()->Ints[TTriggerProp::RepetitionStopAtDurationEnd]);

  TWinTaskSettings& s = task_.Settings();
  auto& settings = def_->Settings_->Texts;
  s.SetExecutionTimeLimit(25);  // hours, as the advanced dialog offers them
  EXPECT_EQ(L"P1DT1H", settings[TSettingsProp::ExecutionTimeLimit]);
  EXPECT_EQ(25u, s.ExecutionTimeLimit());
  // The wrapper would write this as days, but hours above 24 are valid too and must be read.
  settings[TSettingsProp::ExecutionTimeLimit] = L"PT72H";
  EXPECT_EQ(72u, s.ExecutionTimeLimit());
  // Zero hours empties the text here, whereas for DeleteExpiredTaskAfter zero is written as PT0S
  // and only -1 empties it.
  s.SetExecutionTimeLimit(0);
  EXPECT_EQ(L"", settings[TSettingsProp::ExecutionTimeLimit]);
  // 90 minutes are split into one hour and 30 minutes, and the parts are added up again on
  // reading.
  s.SetRestartInterval(90);  // minutes
  EXPECT_EQ(L"PT1H30M", settings[TSettingsProp::RestartInterval]);
  EXPECT_EQ(90u, s.RestartInterval());

  // DeleteExpiredTaskAfter in hours: absent -1, PT0S 0; -1 removes it.
  EXPECT_EQ(-1, s.DeleteExpiredTaskAfter());
  settings[TSettingsProp::DeleteExpiredTaskAfter] = L"PT0S";
  EXPECT_EQ(0, s.DeleteExpiredTaskAfter());
  // 30 days of 24 hours give 720.
  settings[TSettingsProp::DeleteExpiredTaskAfter] = L"P30D";
  EXPECT_EQ(720, s.DeleteExpiredTaskAfter());
  const struct {
    int Hours;
    const wchar_t* Text;
  } writes[] = {{-1, L""}, {0, L"PT0S"}, {48, L"P2D"}, {30, L"P1DT6H"}, {1, L"PT1H"}};
  // The rows run on one settings object, so each write must replace the text before it, including
  // the change from empty to PT0S.
  for (const auto& w : writes) {
    s.SetDeleteExpiredTaskAfter(w.Hours);
    EXPECT_EQ(w.Text, settings[TSettingsProp::DeleteExpiredTaskAfter]) << w.Hours;
  }

  TWinTaskIdleSettings& idle = s.IdleSettings();
  idle.SetIdleDuration(600);  // seconds
  idle.SetWaitTimeout(3600);
  idle.SetStopOnIdleEnd(true);
  EXPECT_EQ(L"PT10M", def_->Settings_->Idle->Texts[TIdleProp::IdleDuration]);
  EXPECT_EQ(L"PT1H", def_->Settings_->Idle->Texts[TIdleProp::WaitTimeout]);
  EXPECT_EQ(-1, def_->Settings_->Idle->Ints[TIdleProp::StopOnIdleEnd]);
  EXPECT_EQ(600u, idle.IdleDuration());
}

TEST_F(Definition, FlagsAreVariantBools) {
  TWinTaskSettings& s = task_.Settings();
  auto& raw = def_->Settings_->Ints;
  // Pairs each raw property with its setter and getter, since some names differ: RunIfMissed, for
  // example, stands for StartWhenAvailable. The lambdas hold references to the settings and stay
  // inside this test.
  const struct {
    TSettingsProp Prop;
    std::function<void(bool)> Set;
    std::function<bool()> Get;
  } flags[] = {
      {TSettingsProp::AllowDemandStart, [&](bool V) { s.SetAllowDemandStart(V); },
       [&] { return s.AllowDemandStart(); }},
      {TSettingsProp::AllowHardTerminate, [&](bool V) { s.SetAllowHardTerminate(V); },
       [&] { return s.AllowHardTerminate(); }},
      {TSettingsProp::DisallowStartIfOnBatteries, [&](bool V) { s.SetDisallowOnBatteries(V); },
       [&] { return s.DisallowOnBatteries(); }},
      {TSettingsProp::Hidden, [&](bool V) { s.SetHidden(V); }, [&] { return s.Hidden(); }},
      {TSettingsProp::StartWhenAvailable, [&](bool V) { s.SetRunIfMissed(V); }, [&] { return s.RunIfMissed(); }},
      {TSettingsProp::RunOnlyIfIdle, [&](bool V) { s.SetRunOnlyIfIdle(V); }, [&] { return s.RunOnlyIfIdle(); }},
      {TSettingsProp::RunOnlyIfNetworkAvailable, [&](bool V) { s.SetRunOnlyIfNetwork(V); },
       [&] { return s.RunOnlyIfNetwork(); }},
      {TSettingsProp::StopIfGoingOnBatteries, [&](bool V) { s.SetStopOnBatteries(V); },
       [&] { return s.StopOnBatteries(); }},
      {TSettingsProp::WakeToRun, [&](bool V) { s.SetWakeToRun(V); }, [&] { return s.WakeToRun(); }},
  };
  for (const auto& f : flags) {
    // True is written first on purpose. It leaves -1, the true of a VARIANT_BOOL, so the 0
    // afterwards must come from a write and not from a missing entry.
    f.Set(true);
    EXPECT_EQ(-1, raw[f.Prop]) << PropName(f.Prop);
    EXPECT_TRUE(f.Get());
    f.Set(false);
    EXPECT_EQ(0, raw[f.Prop]) << PropName(f.Prop);
    EXPECT_FALSE(f.Get());
  }
  task_.SetHighestRunLevel(true);
  // The run level is a number, not a VARIANT_BOOL, so true is 1 here and not -1.
  EXPECT_EQ(1, def_->Principal_->Ints[TPrincipalProp::RunLevel]);
  // Only 1 was written for the highest level; another nonzero value must not be read as true.
  def_->Principal_->Ints[TPrincipalProp::RunLevel] = 2;
  EXPECT_FALSE(task_.HighestRunLevel());
  task_.SetHighestRunLevel(false);
  EXPECT_EQ(0, def_->Principal_->Ints[TPrincipalProp::RunLevel]);
}

TEST_F(Definition, RegistrationInfoPrincipalAndData) {
  task_.SetDate(At(2024, 5, 1, 10, 30));
  EXPECT_EQ(L"2024-05-01T10:30:00", def_->RegInfo->Texts[TRegInfoProp::Date]);  // never with a zone
  // The zone is cut off, not converted: 18:00 stays 18:00 although the fixed offset is two hours
  // and the text says one.
  def_->RegInfo->Texts[TRegInfoProp::Date] = L"2023-12-24T18:00:00+01:00";
  EXPECT_DOUBLE_EQ(At(2023, 12, 24, 18), task_.Date());
  task_.SetAuthor(L"PC\\bob");
  task_.SetDescription(L"Weekly backup");
  task_.SetUserId(L"PC\\bob");
  task_.SetUserData(L"Schedule-Weekly");
  EXPECT_EQ(L"PC\\bob", def_->RegInfo->Texts[TRegInfoProp::Author]);
  EXPECT_EQ(L"Weekly backup", task_.Description());
  EXPECT_EQ(L"PC\\bob", def_->Principal_->Texts[TPrincipalProp::UserId]);
  // The user data belongs to the definition itself, not to the registration info beside it.
  EXPECT_EQ(L"Schedule-Weekly", def_->DataText);
}

// A boundary keeps the zone ending it was stored with, and only its date and time are replaced.
// Changing the ending would move the start of a task that was created with another offset.
TEST_F(Definition, BoundariesKeepTheirZoneDesignator) {
  testsupport::TFixedClock clock(At(2024, 1, 15, 9));
  const TDateTime seven = At(2024, 6, 3, 7);
  const struct {
    const wchar_t* Stored;
    bool UseTimeZone;
    const wchar_t* Written;
  } cases[] = {
      {L"2024-05-01T08:00:00Z", true, L"2024-06-03T07:00:00Z"},  // not moved to the local offset
      {L"2024-05-01T08:00:00+05:30", true, L"2024-06-03T07:00:00+05:30"},
      {L"2024-05-01T08:00:00", false, L"2024-06-03T07:00:00"},
      {L"", false, L"2024-06-03T07:00:00"},
  };
  for (const auto& c : cases) {
    auto raw = def_->Triggers_->Add(1);
    raw->Texts[TTriggerProp::StartBoundary] = c.Stored;
    // The stored text is set before the Refresh, so that the wrapper finds the zone ending in it.
    task_.Refresh();
    TWinTaskTrigger& w = task_.Triggers(task_.TriggerCount() - 1);
    EXPECT_EQ(c.UseTimeZone, w.UseTimeZone()) << testing::PrintToString(c.Stored);
    w.SetStartTime(seven);
    w.SetEndTime(seven + 1);
    EXPECT_EQ(c.Written, raw->Texts[TTriggerProp::StartBoundary]);
    // The end has no stored text of its own, yet it gets the same ending as the start. Position 8
    // is the day, so 03 becomes 04, one day later.
    EXPECT_EQ(std::wstring(c.Written).replace(8, 2, L"04"), raw->Texts[TTriggerProp::EndBoundary]);
  }
  // A zone added where there was none: the offset at the written time.
  TWinTaskTrigger& t = TriggerOfType(1);
  // The zone is switched on before the time is set, because the ending is added when the boundary
  // is written. 120 minutes give +02:00.
  t.SetUseTimeZone(true);
  t.SetStartTime(seven);
  EXPECT_EQ(L"2024-06-03T07:00:00+02:00", LastTrigger()->Texts[TTriggerProp::StartBoundary]);
}

TEST_F(Definition, NewTriggerStartsNowForThePrincipalsUser) {
  testsupport::TFixedClock clock(At(2024, 3, 9, 14, 45, 10));
  // Set before the trigger is made, because a new logon trigger takes its user from the principal.
  def_->Principal_->Texts[TPrincipalProp::UserId] = L"PC\\bob";
  TWinTaskTrigger& logon = task_.NewTrigger(ttLogon);
  EXPECT_EQ(L"2024-03-09T14:45:10", LastTrigger()->Texts[TTriggerProp::StartBoundary]);
  EXPECT_EQ(L"PC\\bob", LastTrigger()->Texts[TTriggerProp::UserId]);
  EXPECT_FALSE(logon.UseTimeZone());
  task_.NewTrigger(ttDaily);
  // A daily trigger has no user, so the entry must be missing altogether. count tells missing from
  // empty and does not create the entry.
  EXPECT_EQ(0u, LastTrigger()->Texts.count(TTriggerProp::UserId));
  EXPECT_EQ(2, task_.TriggerCount());
}

// The wrapper counts from 0 and the scheduler's collections from 1, so each position has to be
// raised by one on the way. Without that, the wrong entry or none would be removed.
TEST_F(Definition, RemovePositionsAreOneBased) {
  def_->AddExec(L"C:\\one.exe");
  def_->AddExec(L"C:\\two.exe");
  def_->Triggers_->Add(2);
  def_->Triggers_->Add(3);
  task_.Refresh();
  def_->Log->Take();
  // Position 0 must arrive as Remove(1). The second action then moves up, and its Index has to
  // follow.
  EXPECT_TRUE(task_.DeleteAction(0));
  EXPECT_EQ((std::vector<std::wstring>{L"Definition.get_Actions()", L"Actions.Remove(1)"}), def_->Log->Take());
  ASSERT_EQ(1, task_.ActionCount());
  EXPECT_EQ(L"C:\\two.exe", task_.Actions(0).Path());
  EXPECT_EQ(0, task_.Actions(0).Index());
  EXPECT_EQ(1u, def_->Actions_->Items.size());

  def_->Log->Take();
  // The second trigger, number 2 at the scheduler, goes; the daily one stays.
  EXPECT_TRUE(task_.DeleteTrigger(1));
  EXPECT_EQ((std::vector<std::wstring>{L"Definition.get_Triggers()", L"Triggers.Remove(2)"}), def_->Log->Take());
  EXPECT_EQ(ttDaily, task_.Triggers(0).TriggerType());

  // Outside the list: nothing to do. Refused: False, the wrapper stays.
  EXPECT_TRUE(task_.DeleteAction(1));
  // Deleting outside the list counts as success, because the entry is not there anyway. Access
  // outside it throws, as shown below.
  EXPECT_TRUE(task_.DeleteTrigger(-1));
  EXPECT_TRUE(def_->Log->Take().empty());
  def_->Log->Fail[L"Triggers.Remove"] = E_ACCESSDENIED;
  // The scheduler refused, so the wrapper must keep its entry; otherwise the two lists would no
  // longer match and later positions would be wrong.
  EXPECT_FALSE(task_.DeleteTrigger(0));
  EXPECT_EQ(1, task_.TriggerCount());
  EXPECT_THROW(task_.Triggers(1), EListError);

  // The simulated failure is taken back first, so that the clearing below runs under normal
  // conditions.
  def_->Log->Fail.clear();
  def_->Log->Take();
  task_.Triggers().ClearAll();
  EXPECT_EQ((std::vector<std::wstring>{L"Definition.get_Triggers()", L"Triggers.Clear()"}), def_->Log->Take());
  EXPECT_EQ(0, task_.TriggerCount());
  EXPECT_TRUE(def_->Triggers_->Items.empty());
}

TEST_F(Definition, IndexOfApp) {
  // Puts an action that starts no program at position 0, so the match has to be found at 1.
  def_->Actions_->Add(6);  // an e-mail action
  def_->AddExec(L"\"C:\\Program Files\\Velmora\\VELMORA.EXE\"");
  def_->AddExec(L"C:\\Other\\Velmora.exe");
  task_.Refresh();
  def_->Log->Take();
  // The file name alone is compared, without quotes, folder or case. Both programs match and the
  // first one wins; it also becomes the selected action.
  EXPECT_EQ(1, task_.IndexOfApp(L"Velmora.exe"));
  EXPECT_EQ(1, task_.SelectedAction());
  // The e-mail action's path is never asked for.
  const std::vector<std::wstring> calls = def_->Log->Take();
  // One request for a path means that the mail action was skipped by its type and that the search
  // stopped at the first match.
  EXPECT_EQ(1, std::count(calls.begin(), calls.end(), L"Action.get_Path()"));
  EXPECT_EQ(L"C:\\Program Files\\Velmora\\VELMORA.EXE", task_.Actions(1).Path());

  def_->Log->Take();
  // An empty name matches nothing and clears the selection made above, without asking the
  // scheduler.
  EXPECT_EQ(-1, task_.IndexOfApp(L""));
  EXPECT_EQ(-1, task_.SelectedAction());
  EXPECT_TRUE(def_->Log->Take().empty());
  EXPECT_EQ(-1, task_.IndexOfApp(L"Almanor.exe"));
  // The search includes the start position itself. A negative start counts as the beginning, so -5
  // passes the mail action and gives 1; a start past the end gives -1.
  EXPECT_EQ(2, task_.IndexOfNextExecAction(2));
  EXPECT_EQ(1, task_.IndexOfNextExecAction(-5));
  EXPECT_EQ(-1, task_.IndexOfNextExecAction(3));
}

// Quotes are removed only when they enclose the whole path, and a doubled quote inside then
// becomes a single one. An unclosed quote is left as it stands.
TEST_F(Definition, PathLosesOneLevelOfQuotes) {
  const struct {
    const wchar_t* Stored;
    const wchar_t* Read;
  } cases[] = {
      {L"\"C:\\My Tools\\Almanor.exe\"", L"C:\\My Tools\\Almanor.exe"},
      {L"C:\\Tools\\Almanor.exe", L"C:\\Tools\\Almanor.exe"},
      {L"\"C:\\a\"\"b.exe\"", L"C:\\a\"b.exe"},
      {L"\"C:\\unclosed.exe", L"\"C:\\unclosed.exe"},
      {L"\"\"x\"\"", L"\"x\""},  // de-quoting gives nothing: the inside as it stands
      {L"\"\"", L""},
  };
  for (const auto& c : cases) {
    auto raw = def_->AddExec(c.Stored);
    task_.Refresh();
    // Each row adds one more action to the same definition, so the row's own action is the last
    // one.
    EXPECT_EQ(c.Read, task_.Actions(task_.ActionCount() - 1).Path()) << testing::PrintToString(c.Stored);
    // Only reading removes quotes. A path with a blank therefore keeps the quotes it was given
    // when it is written.
    task_.Actions(task_.ActionCount() - 1).SetPath(c.Stored);
    EXPECT_EQ(c.Stored, raw->Texts[TActionProp::Path]);  // written unchanged
  }
}

TEST_F(Definition, WrappersFollowADefinitionReplacedByXml) {
  // The idle settings are taken on first use only.
  EXPECT_EQ(0, std::count(def_->Log->Calls.begin(), def_->Log->Calls.end(), L"Settings.get_IdleSettings()"));
  // Two uses must make one call: the object is fetched at the first and kept. This also fills the
  // wrapper's copy, which has to be given up when the definition is replaced below.
  task_.Settings().IdleSettings();
  task_.Settings().IdleSettings();
  EXPECT_EQ(1, std::count(def_->Log->Calls.begin(), def_->Log->Calls.end(), L"Settings.get_IdleSettings()"));

  def_->AddExec(L"C:\\old.exe");
  task_.Refresh();
  // Held here so that the old settings outlive the replacement and can be checked at the end.
  const auto oldSettings = def_->Settings_;
  task_.SetXmlText(L"<Task/>");
  EXPECT_EQ(0, task_.ActionCount());  // refreshed from the new definition
  // Written through wrappers that were already in use before the XML. The values must land in the
  // new settings, where tpLower is 7 and 60 seconds are PT1M.
  task_.Settings().SetPriority(tpLower);
  task_.Settings().IdleSettings().SetWaitTimeout(60);
  EXPECT_EQ(7, def_->Settings_->Ints[TSettingsProp::Priority]);
  EXPECT_EQ(L"PT1M", def_->Settings_->Idle->Texts[TIdleProp::WaitTimeout]);
  // Empty maps prove that nothing went to the old objects, as it would if the wrapper had kept the
  // idle settings it fetched first.
  EXPECT_TRUE(oldSettings->Ints.empty());
  EXPECT_TRUE(oldSettings->Idle->Texts.empty());
}
