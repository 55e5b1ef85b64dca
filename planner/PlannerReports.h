// The planner's reports: what its run tells and asks the user, each report
// with its entry in the Application event log beside its box (the entries
// use the main program's event source; planner/Events.h). The screen
// (planner/ui/PlannerScreenReports.h) shows the box, the event log writes the
// entry; the run picks which of the two gets a report.
#pragma once
#include "platform/rtl/Win.h"
#include "foundation/UserReports.h"
#include <string>
#include <vector>

// An entry of the event log; Id 0: none.
struct TPlannerEvent {
  WORD Type = EVENTLOG_INFORMATION_TYPE;
  DWORD Id = 0;
  std::vector<std::wstring> Strings;  // the entry's insertion strings
  bool operator==(const TPlannerEvent&) const = default;
};

class TPlannerReports : public virtual TUserReports {
 public:
  using TUserReports::Report;
  // Reports R, whose entry in the event log is Event. Here the box alone:
  // R, or nothing for an empty text (an entry without a box).
  virtual TReportAnswer Report(const TUserReport& R, const TPlannerEvent& Event);
};

// Entries of the source "Velmora", category 2, and no boxes: a report
// without an entry is dropped, a question is written as its entry and
// answered No (nobody to ask).
class TEventLogReports : public TPlannerReports {
 public:
  // SourceRegistered: the source is registered; without, entries are dropped.
  explicit TEventLogReports(bool SourceRegistered) : FSourceRegistered(SourceRegistered) {}
  TReportAnswer Report(const TUserReport& R) override { return raNone; }
  TReportAnswer Report(const TUserReport& R, const TPlannerEvent& Event) override;

 private:
  bool FSourceRegistered;
};
