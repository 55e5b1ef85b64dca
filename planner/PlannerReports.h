// The two reports of the planner's run: boxes on the screen, and entries in
// the Application event log under the main program's source.
#pragma once
#include "planner/PlannerRun.h"

// The suite's message boxes: information boxes that close themselves after
// the report's timeout, error boxes, and Yes/No questions.
class TScreenReports : public TPlannerReports {
 public:
  bool Report(const TPlannerReport& R) override;
};

// Entries of the source "Velmora", category 2; a question is written as its
// entry and answered No.
class TEventLogReports : public TPlannerReports {
 public:
  // SourceRegistered: the source is registered; without, entries are dropped.
  explicit TEventLogReports(bool SourceRegistered) : FSourceRegistered(SourceRegistered) {}
  bool Report(const TPlannerReport& R) override;

 private:
  void WritePlannerEvent(WORD EventType, DWORD EventId, const std::vector<std::wstring>& Strings);

  bool FSourceRegistered;
};
