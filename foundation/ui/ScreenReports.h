// The screen's reports: the suite's message boxes (which a test's box hook
// receives instead, like every box), the window's messages handled during
// long waits, log lines handed to the window that shows them. A program's
// screen implementation of its own questions derives from this and from the
// core's extension of TUserReports (both derive from it virtually).
#pragma once
#include "foundation/UserReports.h"
#include "platform/forms/Dialogs.h"
#include <functional>
#include <string>

class TScreenReports : public virtual TUserReports {
 public:
  explicit TScreenReports(std::function<void(const std::wstring& Line)> Log = {}) : FLog(std::move(Log)) {}
  TReportAnswer Report(const TUserReport& R) override;
  void LogLine(const std::wstring& Line) override;
  void KeepResponsive() override;

 private:
  std::function<void(const std::wstring& Line)> FLog;
};

// The modal result of a box as an answer, and back; a box's default button
// as the answer it gives, and back.
TReportAnswer AnswerOf(int ModalResult);
int ModalResultOf(TReportAnswer Answer);
TReportAnswer AnswerOfButton(TMsgDlgBtn Button);
TMsgDlgBtn ButtonOf(TReportAnswer Answer);
