// The one recorder of what logic tells and asks the user. Handed to a core as
// its reports, it records every report, log line and wait; while it lives it
// also receives every report that would show on the screen (SetReportHook:
// the suite's message boxes, whoever opens them), so a test of a window
// records through the same object. Questions take their answers from
// Answers, oldest first; without one, DefaultAnswer (No: nobody to ask).
#pragma once
#include "foundation/UserReports.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/ScopedHook.h"
#include <deque>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

// A virtual base: a test's recorder of a program's extension of
// TUserReports derives from both.
class TRecorder : public virtual TUserReports {
 public:
  explicit TRecorder(TReportAnswer Default = raNo) : DefaultAnswer(Default) {}
  TReportAnswer Report(const TUserReport& R) override {
    Reports.push_back(R);
    if (!Answers.empty()) {
      const TReportAnswer a = Answers.front();
      Answers.pop_front();
      return a;
    }
    return DefaultAnswer;
  }
  void LogLine(const std::wstring& Line) override { Lines.push_back(Line); }
  void KeepResponsive() override { ++Waits; }

  // The reports so far, and none afterwards.
  std::vector<TUserReport> Take() {
    std::vector<TUserReport> r;
    r.swap(Reports);
    return r;
  }
  // The texts of the reports so far, and none afterwards.
  std::vector<std::wstring> TakeTexts() {
    std::vector<std::wstring> t;
    for (const TUserReport& r : Take()) t.push_back(r.Text);
    return t;
  }
  // The texts of the reports of one kind so far.
  std::vector<std::wstring> Texts(TMsgDialogType Kind) const {
    std::vector<std::wstring> t;
    for (const TUserReport& r : Reports)
      if (r.Kind == Kind) t.push_back(r.Text);
    return t;
  }
  // Answers the next questions, in this order.
  TRecorder& Answer(std::initializer_list<TReportAnswer> A) {
    Answers.insert(Answers.end(), A);
    return *this;
  }

  std::vector<TUserReport> Reports;
  std::vector<std::wstring> Lines;
  int Waits = 0;
  std::deque<TReportAnswer> Answers;
  TReportAnswer DefaultAnswer = raNo;

 private:
  // Last: installed once the record exists, removed before it goes.
  TScopedHook FScreen{SetReportHook, [this](const TUserReport& R) { return Report(R); }};
};

}  // namespace testsupport

inline void PrintTo(const TUserReport& R, std::ostream* os) {
  *os << "kind " << R.Kind << " timeout " << R.Timeout << " \"" << WideToUtf8(R.Text) << '"';
}
