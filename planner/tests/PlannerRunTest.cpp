// Runs of schedules without a window, with the clock set: the steps and
// their folders, the reports and where they go, and the state stored after
// each start. The main program is the stand-in, started for real; the
// screen and the event log are recording doubles.
#include "platform/rtl/Win.h"
#include "planner/PlannerRun.h"
#include "planner/Events.h"
#include "planner/tests/PlannerFixture.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/SystemInfo.h"

#include <gtest/gtest.h>

using namespace plannertest;

namespace {

// "<mode> <folder>" of a recorded command line.
std::wstring ModeAndFolder(const std::wstring& CmdLine) {
  // The match begins at the space before the slash, so the value starts Option.size() + 3
  // characters later: for " /mode:full" that is 4 + 3 = 7. It ends at the next space; for the last
  // option find returns npos and substr stops at the end of the line. A missing option gives "?",
  // which matches no expected folder.
  auto value = [&CmdLine](const std::wstring& Option) {
    const size_t p = CmdLine.find(L" /" + Option + L":");
    if (p == std::wstring::npos) return std::wstring(L"?");
    const size_t start = p + Option.size() + 3;
    return CmdLine.substr(start, CmdLine.find(L' ', start) - start);
  };
  return value(L"mode") + L" " + value(L"backupdir");
}

const TDateTime Monday = EncodeDateTime(2024, 1, 1, 9, 30, 0, 0);

class PlannerRun : public testing::Test {
 protected:
  PlannerRun() {
    testsupport::WriteBytes(task_, "[Global]\r\n");
    settings_.QvPath = testsupport::StandinPath();
    settings_.IniName = ini_;
  }
  // Every report went through the run's reports, none to a box or the event
  // log directly.
  void TearDown() override {
    EXPECT_TRUE(boxes_.Reports.empty());
    EXPECT_TRUE(events_.Events.empty());
  }

  TSchedTask Weekly() const {
    TSchedTask s;
    s.SName = L"Weekly";
    s.Task = task_;
    return s;  // 2 cycles of 7 steps, full backup on Mondays, differential
  }
  // With FirstDay 0 the full backup hangs on the position in the count and not on a weekday: with
  // 4 steps, runs 1, 5 and 9 are full.
  TSchedTask Rotation(int Cycles, int Steps, bool Diff) const {
    TSchedTask s;
    s.SName = L"Daily";
    s.Task = task_;
    s.Cycles = Cycles;
    s.Steps = Steps;
    s.FirstDay = 0;
    s.Diff = Diff;
    return s;
  }

  // A settings file with these schedules, and the schedules as the planner
  // has read them.
  void Load(const std::vector<TSchedTask>& Schedules) {
    // The file and schedules_ begin equal. A test that edits schedules_ afterwards changes only
    // the copy in memory, which is the one the next run works from; the file follows when that run
    // stores its state.
    WritePlannerIni(ini_, Schedules);
    schedules_ = Schedules;
  }
  // A new run object each time, built from the settings and schedules as they are now. Changes a
  // test makes to settings_ therefore take effect at the next call, and the state one run advances
  // in schedules_ is where the next begins.
  TPlannerRun MakeRun() { return TPlannerRun(settings_, schedules_, screen_, eventLog_); }

  // Runs schedule Index at Time and returns "<mode> <folder>" of the
  // Starts starts it is expected to make.
  std::vector<std::wstring> Run(TDateTime Time, size_t Starts, int Index = 0) {
    clock_.Set(Time);
    MakeRun().RunSchedule(Index, L" /hide");
    // The log only grows during a test, so the wait is for the total and not for the new lines
    // alone. With Starts 0 it returns at once; when too few starts arrive it gives up after 2400
    // waits of 50 ms, and the caller's comparison fails.
    const std::vector<std::wstring> lines = WaitForCommandLines(log_, seen_ + Starts);
    std::vector<std::wstring> made;
    // Every line beyond seen_ is returned, not just the first Starts of them, so a surplus start
    // fails the comparison too.
    for (size_t i = seen_; i < lines.size(); ++i) made.push_back(ModeAndFolder(lines[i]));
    seen_ = lines.size();
    return made;
  }

  std::wstring Started(const std::wstring& Name, const std::wstring& Mode, int Step) const {
    return L"Backup started for schedule: " + Name + L"\r\nBackup task: " + task_ + L"\r\nMode: " + Mode +
           L" / Step: " + std::to_wstring(Step);
  }

  // The order of the members matters: the paths are built from dir_, and logVar_ and clock_ are
  // initialised from members above them. Destruction runs backwards, so the folder goes last.
  testsupport::TempDir dir_;
  const std::wstring log_ = dir_ / L"standin.log";
  const std::wstring task_ = dir_ / L"Daily task.buj";
  const std::wstring ini_ = dir_ / L"planner.ini";
  TEnvVar logVar_{L"VELMORA_STANDIN_LOG", log_};
  TFixedClock clock_{Monday};
  TPlannerRunSettings settings_;
  TSchedules schedules_;
  // MakeRun hands these two to the run as its screen and its event log, so the recorder that holds
  // a report tells where the run sent it.
  TPlannerRecorder screen_, eventLog_;
  // Last: the boxes shown directly.
  testsupport::TRecorder boxes_{raCancel};
  // Catches entries written through the event-log interface directly, past eventLog_; TearDown
  // expects none.
  TEventRecorder events_;
  size_t seen_ = 0;
};

}  // namespace

TEST_F(PlannerRun, WeeklyScheduleOverThreeWeeks) {
  // The state expected after each day. NextCycle is the step to run next, counted from 1 to 14
  // over both cycles; LastFull is the step number that begins the cycle last backed up in full, so
  // 1 or 8.
  struct TDay {
    std::vector<std::wstring> Starts;
    int NextCycle, LastFull;
  } days[] = {
      {{L"full BuMo1F"}, 2, 1},
      {{L"differential BuTu1D"}, 3, 1},
      {{L"differential BuWe1D"}, 4, 1},
      {{L"differential BuTh1D"}, 5, 1},
      {{L"differential BuFr1D"}, 6, 1},
      {{L"differential BuSa1D"}, 7, 1},
      {{L"differential BuSu1D"}, 8, 1},
      // A new cycle: its full backup first (waited for), then today's full step.
      {{L"full BuMo2F", L"full BuMo2F"}, 9, 8},
      {{L"differential BuTu2D"}, 10, 8},
      {{L"differential BuWe2D"}, 11, 8},
      {{L"differential BuTh2D"}, 12, 8},
      {{L"differential BuFr2D"}, 13, 8},
      {{L"differential BuSa2D"}, 14, 8},
      {{L"differential BuSu2D"}, 1, 8},  // the last step: the counter wraps
      {{L"full BuMo1F", L"full BuMo1F"}, 2, 1},
      {{L"differential BuTu1D"}, 3, 1},
      {{L"differential BuWe1D"}, 4, 1},
      {{L"differential BuTh1D"}, 5, 1},
      {{L"differential BuFr1D"}, 6, 1},
      {{L"differential BuSa1D"}, 7, 1},
      {{L"differential BuSu1D"}, 8, 1},
  };
  // A second schedule in front puts the weekly one at index 1, so a run that used or stored the
  // wrong index would show up.
  TSchedTask other = Rotation(3, 4, false);
  Load({other, Weekly()});
  for (int d = 0; d < 21; ++d) {
    SCOPED_TRACE(testing::Message() << "day " << d);
    // Two cycles of 7 steps repeat after 14 days: day 7 is step 8, day 13 is step 14 and day 14 is
    // step 1 again.
    const int step = (d % 14) + 1;
    EXPECT_EQ(days[d].Starts, Run(Monday + d, days[d].Starts.size(), 1));
    EXPECT_EQ((TStoredState{days[d].NextCycle, days[d].LastFull, DayNumber(Monday) + d}), StoredState(ini_, 1));
    const std::vector<TShown> seen = screen_.TakeShown();
    ASSERT_EQ(days[d].Starts.size(), seen.size());
    for (const TShown& b : seen) {
      // Steps 1 and 8 leave 1 when divided by 7 and are the full ones. On day 7 both starts are
      // reported alike, as Full with step 8.
      EXPECT_EQ(Started(L"Weekly", step % 7 == 1 ? L"Full" : L"Differential", step), b.Text);
      EXPECT_EQ(5, b.Timeout);
      EXPECT_EQ(mdtInformation, b.Kind);
    }
  }
  // The other schedule is left alone.
  EXPECT_EQ((TStoredState{0, 0, 0}), StoredState(ini_, 0));
  EXPECT_TRUE(eventLog_.Reports.empty());
}

TEST_F(PlannerRun, WeeklyScheduleFirstStartedOnWednesdayWaitsForMonday) {
  // The report contains the name of the weekday, which would otherwise follow the language of the
  // machine.
  TEnglishFormats english;
  Load({Weekly()});
  // Days 2 to 6 are Wednesday to Sunday. Waiting stores nothing, so each day starts from the same
  // untouched state and gives the same report.
  for (int d = 2; d < 7; ++d) {
    EXPECT_TRUE(Run(Monday + d, 0).empty());
    const std::vector<TShown> seen = screen_.TakeShown();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(L"First full backup on next \"Monday\"!\r\nSchedule: Weekly\r\nBackup task: " + task_, seen[0].Text);
    EXPECT_EQ(5, seen[0].Timeout);
    EXPECT_EQ((TStoredState{0, 0, 0}), StoredState(ini_, 0));
  }
  EXPECT_FALSE(testsupport::FileExists(log_));  // nothing was started
  // Silent: the same report as an event.
  schedules_[0].Silent = true;
  EXPECT_TRUE(Run(Monday + 5, 0).empty());
  EXPECT_EQ((std::vector<TPlannerEvent>{{EVENTLOG_INFORMATION_TYPE, EvWaitForFirstDay, {L"Monday", L"Weekly", task_}}}),
            eventLog_.TakeLogged());
  EXPECT_TRUE(screen_.Reports.empty());
  schedules_[0].Silent = false;

  // One start only, unlike the later Mondays of the three-week test: this schedule has not run
  // before, so its first full step is not preceded by a separate full backup.
  EXPECT_EQ((std::vector<std::wstring>{L"full BuMo1F"}), Run(Monday + 7, 1));
  EXPECT_EQ((TStoredState{2, 1, DayNumber(Monday) + 7}), StoredState(ini_, 0));
}

TEST_F(PlannerRun, ThreeCyclesOfFourIncrementalSteps) {
  Load({Rotation(3, 4, false)});
  const wchar_t* folders[] = {L"Bu01F", L"Bu02I", L"Bu03I", L"Bu04I", L"Bu05F", L"Bu06I", L"Bu07I",
                              L"Bu08I", L"Bu09F", L"Bu10I", L"Bu11I", L"Bu12I", L"Bu01F"};
  // Three cycles of 4 make 12 steps; the 13th run shows the return to the first folder.
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(testing::Message() << "run " << i + 1);
    const bool full = folders[i][4] == L'F';
    const std::wstring expected = std::wstring(full ? L"full " : L"incremental ") + folders[i];
    EXPECT_EQ(std::vector<std::wstring>{expected}, Run(Monday + i, 1));
    // The next step is i % 12 + 2, or 1 once that passes 12: i = 10 gives 12, i = 11 gives 13 and
    // so 1, i = 12 gives 2. LastFull stays 0, as a rotation without a weekday does not record it.
    EXPECT_EQ((TStoredState{i % 12 + 2 > 12 ? 1 : i % 12 + 2, 0, DayNumber(Monday) + i}), StoredState(ini_, 0));
    const std::vector<TShown> seen = screen_.TakeShown();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(Started(L"Daily", full ? L"Full" : L"Incremental", i % 12 + 1), seen[0].Text);
  }
}

TEST_F(PlannerRun, TenCyclesOfTwelveStepsUseThreeDigits) {
  // 10 cycles of 12 steps make 120, so the folder numbers are padded to three digits from the
  // first step on.
  Load({Rotation(10, 12, true)});
  EXPECT_EQ(std::vector<std::wstring>{L"full Bu001F"}, Run(Monday, 1));
  EXPECT_EQ(std::vector<std::wstring>{L"differential Bu002D"}, Run(Monday + 1, 1));
  // Jumping ahead in memory saves the runs between. Step 13 is the first of the second cycle and
  // so full; step 120 is the last, after which the counter goes back to 1.
  schedules_[0].NextCyc = 13;
  EXPECT_EQ(std::vector<std::wstring>{L"full Bu013F"}, Run(Monday + 2, 1));
  schedules_[0].NextCyc = 120;
  EXPECT_EQ(std::vector<std::wstring>{L"differential Bu120D"}, Run(Monday + 3, 1));
  EXPECT_EQ((TStoredState{1, 0, DayNumber(Monday) + 3}), StoredState(ini_, 0));
}

TEST_F(PlannerRun, MissedMondayMakesUpTheFullBackupWhoseExitCodeIsReported) {
  // Week 1 done; the planner next runs on Tuesday of week 2 with step 8.
  TSchedTask s = Weekly();
  // LastFull 1 belongs to the first cycle while step 8 opens the second, so the run has to make
  // the second cycle's full backup before today's differential one.
  s.NextCyc = 8;
  s.LastFull = 1;
  s.LastDay = DayNumber(Monday) + 6;
  const TDateTime tuesday = Monday + 8;
  TEnvVar exit(L"VELMORA_STANDIN_EXIT", L"300");
  {
    Load({s});
    EXPECT_EQ((std::vector<std::wstring>{L"full BuMo2F", L"differential BuTu2D"}), Run(tuesday, 2));
    // The exit code takes the place of the started report for the full backup. It does not stop
    // the run: the differential backup still starts, and the state moves on to 9 and 8.
    const std::vector<TShown> seen = screen_.TakeShown();
    ASSERT_EQ(2u, seen.size());
    // The waited full backup ended with 300: its low 8 bits are reported.
    EXPECT_EQ(L"\"Velmora.exe\" returned exit code: 44\r\nSchedule: Weekly\r\nBackup task: " + task_, seen[0].Text);
    EXPECT_EQ(mdtError, seen[0].Kind);
    EXPECT_EQ(Started(L"Weekly", L"Differential", 8), seen[1].Text);
    EXPECT_EQ((TStoredState{9, 8, DayNumber(tuesday)}), StoredState(ini_, 0));
    EXPECT_TRUE(eventLog_.Reports.empty());
  }
  // In a batch logon the same reports are events.
  settings_.IsBatch = true;
  // The first run advanced the state in the file and in memory, so both are set back before the
  // same Tuesday is run again.
  Load({s});
  EXPECT_EQ((std::vector<std::wstring>{L"full BuMo2F", L"differential BuTu2D"}), Run(tuesday, 2));
  EXPECT_TRUE(screen_.Reports.empty());
  EXPECT_EQ((std::vector<TPlannerEvent>{
                {EVENTLOG_INFORMATION_TYPE, EvStartFailed, {L"ExitCode = 44", L"Weekly", task_}},
                {EVENTLOG_INFORMATION_TYPE, EvBackupStarted, {L"Weekly", task_, L"Differential", L"8"}},
            }),
            eventLog_.TakeLogged());
}

TEST_F(PlannerRun, SecondRunOnTheSameDay) {
  // Step 3 ran today (NextCycle 4); on the wrap, step 12 ran today (NextCycle 1).
  enum TAnswer { aNone, aNo, aYes };
  // After equals the state before the run in every case, because a repeated step must not advance
  // the counter. The step repeated is the one before NextCyc: 3 for 4, and 12 for 1.
  struct TCase {
    int NextCyc;
    bool Interactive, Silent;
    TAnswer Answer;
    std::vector<std::wstring> Starts;
    TStoredState After;
  } cases[] = {
      {4, false, false, aNone, {}, {4, 0, 45292}},
      {4, true, false, aNo, {}, {4, 0, 45292}},
      {4, true, false, aYes, {L"incremental Bu03I"}, {4, 0, 45292}},
      {1, true, false, aYes, {L"incremental Bu12I"}, {1, 0, 45292}},
      {4, true, true, aNone, {}, {4, 0, 45292}},
  };
  // Guards the day number written out in the table against a change of the date in Monday.
  ASSERT_EQ(45292, DayNumber(Monday));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "next " << c.NextCyc << (c.Interactive ? " interactive" : "")
                                    << (c.Silent ? " silent" : ""));
    TSchedTask s = Rotation(3, 4, false);
    s.NextCyc = c.NextCyc;
    s.LastDay = DayNumber(Monday);
    s.Silent = c.Silent;
    settings_.Wait = 3;
    settings_.IntAct = c.Interactive;
    Load({s});
    // An answer is queued only where the question is expected; the other cases must get by without
    // one.
    if (c.Answer != aNone) screen_.Answer({c.Answer == aYes ? raYes : raNo});
    EXPECT_EQ(c.Starts, Run(Monday + 0.5, c.Starts.size()));
    EXPECT_EQ(c.After, StoredState(ini_, 0));

    const std::wstring done = L"Backup already done for this day!\r\nSchedule: Daily\r\nBackup task: " + task_;
    // The question preselects Yes.
    if (c.Interactive && !c.Silent) EXPECT_EQ(raYes, screen_.Reports.at(0).Default);
    const std::vector<TShown> seen = screen_.TakeShown();
    // Silent wins over interactive: nobody is asked, the step is not repeated, and the report goes
    // to the event log.
    if (c.Silent) {
      EXPECT_TRUE(seen.empty());
      EXPECT_EQ((std::vector<TPlannerEvent>{{EVENTLOG_INFORMATION_TYPE, EvAlreadyDone, {L"Daily", task_}}}),
                eventLog_.TakeLogged());
      continue;
    }
    ASSERT_EQ(1u + c.Starts.size(), seen.size());
    if (c.Interactive) {
      EXPECT_EQ(done + L"\r\nRun again?", seen[0].Text);
      EXPECT_EQ(mdtConfirm, seen[0].Kind);
    } else {
      EXPECT_EQ(done, seen[0].Text);
      // Wait was set to 3 above, so the timeout of the notice follows the setting. The question
      // has no such check.
      EXPECT_EQ(3, seen[0].Timeout);
    }
    if (!c.Starts.empty()) {
      EXPECT_EQ(Started(L"Daily", L"Incremental", c.NextCyc == 1 ? 12 : 3), seen[1].Text);
    }
  }
  EXPECT_TRUE(eventLog_.Reports.empty());
}

TEST_F(PlannerRun, FailedStartStoresNothing) {
  TSchedTask s = Weekly();
  s.NextCyc = 3;
  s.LastFull = 1;
  s.LastDay = DayNumber(Monday);
  Load({s});
  // The name in the message is the file name of this path, without its folder.
  settings_.QvPath = dir_ / L"Velmora.exe";  // no such program
  EXPECT_TRUE(Run(Monday + 2, 0).empty());
  const std::vector<TShown> seen = screen_.TakeShown();
  ASSERT_EQ(1u, seen.size());
  // The system's own text for the error is looked up, so the comparison holds in any language of
  // Windows.
  EXPECT_EQ(L"Error " + SystemErrorText(ERROR_FILE_NOT_FOUND) +
                L" on starting \"Velmora.exe\"!\r\nSchedule: Weekly\r\nBackup task: " + task_,
            seen[0].Text);
  EXPECT_EQ(mdtError, seen[0].Kind);
  EXPECT_EQ((TStoredState{3, 1, DayNumber(Monday)}), StoredState(ini_, 0));
  // Nor is the state advanced in memory: the next run repeats the step.
  EXPECT_EQ(3, schedules_[0].NextCyc);
  EXPECT_EQ(DayNumber(Monday), schedules_[0].LastDay);

  schedules_[0].Silent = true;
  // Still the same step on the same day. The entry carries the bare error text, then schedule and
  // task, without the sentence around it in the box.
  EXPECT_TRUE(Run(Monday + 2, 0).empty());
  EXPECT_TRUE(screen_.Reports.empty());
  EXPECT_EQ((std::vector<TPlannerEvent>{
                {EVENTLOG_ERROR_TYPE, EvStartFailed, {SystemErrorText(ERROR_FILE_NOT_FOUND), L"Weekly", task_}}}),
            eventLog_.TakeLogged());

  settings_.QvPath = testsupport::StandinPath();
  // With a program that can be started, the step that failed twice now runs: step 3, the Wednesday
  // of the first cycle.
  EXPECT_EQ(std::vector<std::wstring>{L"differential BuWe1D"}, Run(Monday + 2, 1));
  EXPECT_FALSE(testsupport::FileExists(dir_ / L"Velmora.exe"));
}

TEST_F(PlannerRun, WeeklyScheduleWithoutFullBackupDayIsAnError) {
  // 0 and 8 lie just outside the weekdays 1 to 7. Each is tried on a schedule that has not run yet
  // and on one that is at step 9, so the check cannot depend on the stored state.
  for (int firstDay : {0, 8}) {
    for (int next : {0, 9}) {
      SCOPED_TRACE(testing::Message() << "first day " << firstDay << ", next " << next);
      TSchedTask s = Weekly();
      s.FirstDay = firstDay;
      s.NextCyc = next;
      s.LastFull = next ? 1 : 0;
      Load({s});
      EXPECT_TRUE(Run(Monday + 7, 0).empty());
      const std::vector<TShown> seen = screen_.TakeShown();
      ASSERT_EQ(1u, seen.size());
      EXPECT_EQ(L"Invalid weekday of the full backup (" + std::to_wstring(firstDay) +
                    L")!\r\nSchedule: Weekly\r\nBackup task: " + task_,
                seen[0].Text);
      EXPECT_EQ(mdtError, seen[0].Kind);
      EXPECT_EQ((TStoredState{next, next ? 1 : 0, 0}), StoredState(ini_, 0));
    }
  }
  TSchedTask s = Weekly();
  s.FirstDay = 0;
  s.Silent = true;
  Load({s});
  EXPECT_TRUE(Run(Monday, 0).empty());
  EXPECT_EQ((std::vector<TPlannerEvent>{
                {EVENTLOG_ERROR_TYPE, EvStartFailed, {L"Invalid weekday of the full backup (0)!", L"Weekly", task_}}}),
            eventLog_.TakeLogged());
  EXPECT_FALSE(testsupport::FileExists(log_));
}

TEST_F(PlannerRun, StateThatCannotBeStoredIsReported) {
  Load({Rotation(3, 4, false)});
  // The folder "missing" is not there, so the file cannot be written. The backup has been started
  // by then, which is why its started report comes first and the failure second.
  settings_.IniName = dir_ / L"missing\\planner.ini";
  EXPECT_EQ(std::vector<std::wstring>{L"full Bu01F"}, Run(Monday, 1));
  std::vector<TShown> seen = screen_.TakeShown();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(mdtError, seen[1].Kind);
  EXPECT_NE(std::wstring::npos, seen[1].Text.find(L"missing\\planner.ini")) << WideToUtf8(seen[1].Text);
  // A silent schedule's run reports are events, but the failure is a box
  // while somebody can close it.
  Load({Rotation(3, 4, false)});
  schedules_[0].Silent = true;
  EXPECT_EQ(std::vector<std::wstring>{L"full Bu01F"}, Run(Monday, 1));
  // Timeout 0, unlike the started box: the failure stays until somebody closes it.
  EXPECT_EQ((std::vector<TShown>{{mdtError, seen[1].Text, 0}}), screen_.TakeShown());
  EXPECT_EQ((std::vector<TPlannerEvent>{{EVENTLOG_INFORMATION_TYPE, EvBackupStarted, {L"Daily", task_, L"Full", L"1"}}}),
            eventLog_.TakeLogged());
  // In a batch logon nobody could close the box: the failure is an event.
  settings_.IsBatch = true;
  Load({Rotation(3, 4, false)});
  EXPECT_EQ(std::vector<std::wstring>{L"full Bu01F"}, Run(Monday, 1));
  EXPECT_TRUE(screen_.Reports.empty());
  const std::vector<TPlannerEvent> events = eventLog_.TakeLogged();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(EvBackupStarted, events[0].Id);
  EXPECT_EQ(EvStartFailed, events[1].Id);
  EXPECT_EQ(EVENTLOG_ERROR_TYPE, events[1].Type);
  // The entry carries the full text of the box as its first string, followed by the schedule and
  // the task.
  EXPECT_EQ(seen[1].Text, events[1].Strings.at(0));
  EXPECT_EQ((std::vector<std::wstring>{L"Daily", task_}),
            std::vector<std::wstring>(events[1].Strings.begin() + 1, events[1].Strings.end()));
}

TEST_F(PlannerRun, UnattendedRunDecision) {
  Load({Rotation(3, 4, true)});
  const std::wstring none = dir_ / L"none.ini";
  // CheckSchedule returns true when the run is over and false when the editor should open. A
  // missing name is no error for an interactive user, so that case has no box, but in a batch
  // logon it is logged.
  struct TCase {
    const char* Title;
    std::wstring SchedName, IniName;
    bool NoMainProgram;
    std::vector<std::wstring> Boxes;   // interactive
    std::vector<TPlannerEvent> Events;       // in a batch logon
    bool DoneInteractive;
  } cases[] = {
      {"no schedule name", L"", ini_, false, {}, {{EVENTLOG_ERROR_TYPE, EvScheduleNotFound, {L"", ini_}}}, false},
      {"no settings file", L"Daily", none, false, {L"Velmora\r\nFile\r\n\"" + none + L"\"\r\nnot found!"},
       {{EVENTLOG_ERROR_TYPE, EvScheduleNotFound, {L"Daily", none}}}, false},
      {"unknown schedule", L"Monthly", ini_, false, {L"Schedule \"Monthly\" not found!"},
       {{EVENTLOG_ERROR_TYPE, EvScheduleNotFound, {L"Monthly", ini_}}}, false},
      {"no main program, no name", L"", ini_, true, {L"\"Velmora.exe\" not found on this system!"},
       {{EVENTLOG_ERROR_TYPE, EvNoMainProgram, {}}, {EVENTLOG_ERROR_TYPE, EvScheduleNotFound, {L"", ini_}}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    for (bool batch : {false, true}) {
      settings_.IsBatch = batch;
      settings_.SchedName = c.SchedName;
      settings_.IniName = c.IniName;
      // An empty path stands for a main program that was not found.
      settings_.QvPath = c.NoMainProgram ? L"" : testsupport::StandinPath();
      // In a batch logon nothing is left for the editor: the run is over.
      EXPECT_EQ(batch || c.DoneInteractive, MakeRun().CheckSchedule());
      std::vector<std::wstring> texts;
      for (const TShown& b : screen_.TakeShown()) {
        texts.push_back(b.Text);
        EXPECT_EQ(mdtError, b.Kind);
        EXPECT_EQ(0, b.Timeout);
      }
      EXPECT_EQ(batch ? std::vector<std::wstring>{} : c.Boxes, texts);
      // The reports change sides completely: boxes only when interactive, entries only in a batch
      // logon, in the order of the checks, with the main program before the schedule.
      EXPECT_EQ(batch ? c.Events : std::vector<TPlannerEvent>{}, eventLog_.TakeLogged());
    }
  }
  EXPECT_FALSE(testsupport::FileExists(log_));
}

TEST_F(PlannerRun, ScheduleFoundWithoutMainProgram) {
  // Reported, and the run goes on to report its failed start.
  Load({Rotation(3, 4, true)});
  settings_.IsBatch = true;
  // The schedule is stored as "Daily", so finding it here shows that names are compared without
  // regard to case.
  settings_.SchedName = L"daily";
  settings_.QvPath.clear();
  EXPECT_TRUE(MakeRun().CheckSchedule());
  const std::vector<TPlannerEvent> events = eventLog_.TakeLogged();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ((TPlannerEvent{EVENTLOG_ERROR_TYPE, EvNoMainProgram, {}}), events[0]);
  // The second entry comes from the attempted start, so the schedule was found; a failed search
  // would have logged EvScheduleNotFound instead.
  EXPECT_EQ(EvStartFailed, events[1].Id);
  EXPECT_EQ(EVENTLOG_ERROR_TYPE, events[1].Type);
  EXPECT_EQ(3u, events[1].Strings.size());
  EXPECT_TRUE(screen_.Reports.empty());
  EXPECT_EQ((TStoredState{0, 0, 0}), StoredState(ini_, 0));
}
