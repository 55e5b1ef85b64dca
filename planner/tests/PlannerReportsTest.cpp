// The run's two reports: the suite's boxes and the planner's event-log
// entries, each showing only its own form of a report.
#include "platform/rtl/Win.h"
#include "planner/PlannerReports.h"
#include "planner/Events.h"
#include "planner/tests/PlannerFixture.h"

#include <gtest/gtest.h>

using namespace plannertest;

namespace {

const TPlannerReport Started{prInformation, L"started", 4, EVENTLOG_INFORMATION_TYPE, EvBackupStarted,
                             {L"Weekly", L"C:\\t.buj", L"Full", L"1"}};
// An error box beside an information entry, as for an exit code.
const TPlannerReport ExitCode{prError, L"exit code", 0, EVENTLOG_INFORMATION_TYPE, EvStartFailed,
                              {L"ExitCode = 44", L"Weekly", L"C:\\t.buj"}};
const TPlannerReport Again{prQuestion, L"again?", 0, EVENTLOG_INFORMATION_TYPE, EvAlreadyDone,
                           {L"Weekly", L"C:\\t.buj"}};
const TPlannerReport BoxOnly{prError, L"no file", 0, EVENTLOG_ERROR_TYPE, 0, {}};
const TPlannerReport EntryOnly{prError, L"", 0, EVENTLOG_ERROR_TYPE, EvScheduleNotFound, {L"", L"C:\\p.ini"}};

}  // namespace

TEST(PlannerReports, ScreenShowsTheTextInTheSuiteBoxes) {
  struct TCase {
    const char* Title;
    TPlannerReport Report;
    std::deque<int> Answers;
    bool Result;
    std::vector<TBox> Boxes;
  } cases[] = {
      {"timed information", Started, {}, false, {{L"started", 4, mdtInformation}}},
      {"error", ExitCode, {}, false, {{L"exit code", 0, mdtError}}},
      {"box only", BoxOnly, {}, false, {{L"no file", 0, mdtError}}},
      {"question, Yes", Again, {mrYes}, true, {{L"again?", 0, mdtConfirm}}},
      {"question, No", Again, {mrNo}, false, {{L"again?", 0, mdtConfirm}}},
      {"question, closed", Again, {}, false, {{L"again?", 0, mdtConfirm}}},
      {"entry only", EntryOnly, {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    TBoxRecorder boxes;
    TEventRecorder events;
    boxes.Answers = c.Answers;
    TScreenReports screen;
    EXPECT_EQ(c.Result, screen.Report(c.Report));
    const std::vector<TBox> seen = boxes.Take();
    ASSERT_EQ(c.Boxes.size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(c.Boxes[i].Text, seen[i].Text);
      EXPECT_EQ(c.Boxes[i].Timeout, seen[i].Timeout);
      EXPECT_EQ(c.Boxes[i].Type, seen[i].Type);
    }
    EXPECT_TRUE(events.Events.empty());
  }
}

TEST(PlannerReports, EventLogWritesTheEntryOfTheRegisteredSource) {
  struct TCase {
    const char* Title;
    TPlannerReport Report;
    std::vector<TEvent> Events;
  } cases[] = {
      {"information", Started,
       {{L"Velmora", EVENTLOG_INFORMATION_TYPE, 2, EvBackupStarted, {L"Weekly", L"C:\\t.buj", L"Full", L"1"}}}},
      {"error box, information entry", ExitCode,
       {{L"Velmora", EVENTLOG_INFORMATION_TYPE, 2, EvStartFailed, {L"ExitCode = 44", L"Weekly", L"C:\\t.buj"}}}},
      // Nobody can answer: the entry, and No.
      {"question", Again, {{L"Velmora", EVENTLOG_INFORMATION_TYPE, 2, EvAlreadyDone, {L"Weekly", L"C:\\t.buj"}}}},
      {"entry only", EntryOnly, {{L"Velmora", EVENTLOG_ERROR_TYPE, 2, EvScheduleNotFound, {L"", L"C:\\p.ini"}}}},
      {"box only", BoxOnly, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    TBoxRecorder boxes;
    boxes.Answers = {mrYes};
    TEventRecorder events;
    TEventLogReports eventLog(true);
    EXPECT_FALSE(eventLog.Report(c.Report));
    EXPECT_EQ(c.Events, events.Take());
    EXPECT_EQ(0, events.OpenHandles);
    EXPECT_TRUE(boxes.Boxes.empty());

    // Without the source registered the entry is dropped, and nothing replaces it.
    TEventLogReports unregistered(false);
    EXPECT_FALSE(unregistered.Report(c.Report));
    EXPECT_TRUE(events.Events.empty());
    EXPECT_TRUE(boxes.Boxes.empty());
  }
}
