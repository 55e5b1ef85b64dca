// The screen's reports: the suite's message boxes (which a test's box hook
// receives instead, like every box), the window's messages handled during
// long waits, log lines handed to the window that shows them.
#pragma once
#include "foundation/UserReports.h"
#include "platform/forms/Dialogs.h"
#include <functional>
#include <string>

// A virtual base: a program's extension of TUserReports (its own questions)
// is implemented for the screen by a class deriving from both.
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
