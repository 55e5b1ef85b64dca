// The run's two reports: the suite's boxes and the planner's event-log
// entries, each showing only its own form of a report.
#include "platform/rtl/Win.h"
#include "planner/PlannerReports.h"
#include "planner/ui/PlannerScreenReports.h"
#include "planner/Events.h"
#include "planner/tests/PlannerFixture.h"

#include <gtest/gtest.h>

using namespace plannertest;

namespace {

// A report in both its forms.
struct TBoth {
  // The tests count a report as having no screen form when its Text is empty, and no log form when
  // its entry's Id is 0.
  TUserReport Box;
  TPlannerEvent Entry;
};

const TBoth Started{{.Kind = mdtInformation, .Text = L"started", .Timeout = 4},
                    {EVENTLOG_INFORMATION_TYPE, EvBackupStarted, {L"Weekly", L"C:\\t.buj", L"Full", L"1"}}};
// An error box beside an information entry, as for an exit code.
const TBoth ExitCode{{.Kind = mdtError, .Text = L"exit code"},
                     {EVENTLOG_INFORMATION_TYPE, EvStartFailed, {L"ExitCode = 44", L"Weekly", L"C:\\t.buj"}}};
const TBoth Again{{.Kind = mdtConfirm, .Text = L"again?"},
                  {EVENTLOG_INFORMATION_TYPE, EvAlreadyDone, {L"Weekly", L"C:\\t.buj"}}};
const TBoth BoxOnly{{.Kind = mdtError, .Text = L"no file"}, {EVENTLOG_ERROR_TYPE, 0, {}}};
const TBoth EntryOnly{{.Kind = mdtError, .Text = L""}, {EVENTLOG_ERROR_TYPE, EvScheduleNotFound, {L"", L"C:\\p.ini"}}};

}  // namespace

// Each case passes both forms of a report to the screen. Only the box may come out, with the kind,
// text and timeout it was given; a report with an empty text shows nothing.
TEST(PlannerReports, ScreenShowsTheTextInTheSuiteBoxes) {
  struct TCase {
    const char* Title;
    TBoth Report;
    std::deque<TReportAnswer> Answers;
    bool Yes;
    std::vector<TShown> Boxes;
  } cases[] = {
      {"timed information", Started, {}, false, {{mdtInformation, L"started", 4}}},
      {"error", ExitCode, {}, false, {{mdtError, L"exit code", 0}}},
      {"box only", BoxOnly, {}, false, {{mdtError, L"no file", 0}}},
      {"question, Yes", Again, {raYes}, true, {{mdtConfirm, L"again?", 0}}},
      {"question, No", Again, {raNo}, false, {{mdtConfirm, L"again?", 0}}},
      {"question, closed", Again, {}, false, {{mdtConfirm, L"again?", 0}}},
      {"entry only", EntryOnly, {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    testsupport::TRecorder boxes(raCancel);
    TEventRecorder events;
    // Answers is the queue of replies for the boxes. The closed question queues none, and its
    // result must then differ from raYes, just as for No.
    boxes.Answers = c.Answers;
    TPlannerScreenReports screen;
    EXPECT_EQ(c.Yes, screen.Report(c.Report.Box, c.Report.Entry) == raYes);
    std::vector<TShown> seen;
    for (const TUserReport& r : boxes.Take()) seen.push_back({r.Kind, r.Text, r.Timeout});
    EXPECT_EQ(c.Boxes, seen);
    EXPECT_TRUE(events.Events.empty());
  }
}

// The mirror of the screen test: the entry is written under the source Velmora with category 2,
// its type taken from the entry and not from the box. ExitCode shows the difference, with an error
// box but an information entry.
TEST(PlannerReports, EventLogWritesTheEntryOfTheRegisteredSource) {
  struct TCase {
    const char* Title;
    TBoth Report;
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
    // The box recorder is set up with raYes, the one answer the checks below rule out, so a box
    // shown by mistake could not pass as a plain No.
    testsupport::TRecorder boxes(raYes);
    TEventRecorder events;
    TEventLogReports eventLog(true);
    EXPECT_NE(raYes, eventLog.Report(c.Report.Box, c.Report.Entry));
    // Take also empties the recorder, so the checks for no events further down see only what the
    // later calls wrote.
    EXPECT_EQ(c.Events, events.Take());
    // Registering the source counts up and deregistering counts down, so 0 means the handle was
    // given back, also when no entry was written.
    EXPECT_EQ(0, events.OpenHandles);
    // A report without its entry has none to write.
    EXPECT_NE(raYes, eventLog.Report(c.Report.Box));
    EXPECT_TRUE(events.Events.empty());
    EXPECT_TRUE(boxes.Reports.empty());

    // Without the source registered the entry is dropped, and nothing replaces it.
    TEventLogReports unregistered(false);
    EXPECT_NE(raYes, unregistered.Report(c.Report.Box, c.Report.Entry));
    EXPECT_TRUE(events.Events.empty());
    EXPECT_TRUE(boxes.Reports.empty());
  }
}
