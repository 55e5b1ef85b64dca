#include "platform/rtl/Win.h"
#include "planner/PlannerReports.h"
#include "foundation/ui/MsgDialogs.h"
#include "planner/EventLog.h"
#include "planner/Events.h"

bool TScreenReports::Report(const TPlannerReport& R) {
  if (R.Text.empty()) return false;
  switch (R.Kind) {
    case prInformation:
      InfoDialog(R.Text, R.Timeout);
      return false;
    case prError:
      ErrorDialog(R.Text, R.Timeout);
      return false;
    case prQuestion:
      return ConfirmDialog(R.Text);
  }
  return false;
}

bool TEventLogReports::Report(const TPlannerReport& R) {
  if (R.EventId != 0) WritePlannerEvent(R.EventType, R.EventId, R.Strings);
  return false;
}

void TEventLogReports::WritePlannerEvent(WORD EventType, DWORD EventId, const std::vector<std::wstring>& Strings) {
  if (FSourceRegistered)
    WriteEventLog(PlannerEventSourceName, EventType, PlannerEventCategory, EventId, Strings);
}
