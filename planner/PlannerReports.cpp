/*
 * Splits a report into its two forms: the base passes on a box that has text, the event log writes
 * an entry that has an id.
 */
#include "platform/rtl/Win.h"
#include "planner/PlannerReports.h"
#include "planner/EventLog.h"
#include "planner/Events.h"

TReportAnswer TPlannerReports::Report(const TUserReport& R, const TPlannerEvent&) {
  return R.Text.empty() ? raNone : Report(R);
}

TReportAnswer TEventLogReports::Report(const TUserReport&, const TPlannerEvent& Event) {
  if (Event.Id != 0 && FSourceRegistered)
    WriteEventLog(PlannerEventSourceName, Event.Type, PlannerEventCategory, Event.Id, Event.Strings);
  return raNone;
}
