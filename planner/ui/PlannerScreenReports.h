// The planner's reports on the screen: the suite's message boxes (a box for
// every report with a text: information boxes that close themselves after
// the report's timeout, error boxes, Yes/No questions); the event-log
// entries are the event log's.
#pragma once
#include "foundation/ui/ScreenReports.h"
#include "planner/PlannerReports.h"

class TPlannerScreenReports : public TScreenReports, public TPlannerReports {
 public:
  using TScreenReports::TScreenReports;
  using TPlannerReports::Report;
  TReportAnswer Report(const TUserReport& R) override { return TScreenReports::Report(R); }
};
