// The one recorder of what logic tells and asks the user. Handed to a core as
// its reports, it records every report, log line and wait; while it lives it
// also answers the suite's message boxes (a window's reports go there), so a
// test of a window records through the same object. Questions take their
// answers from Answers, oldest first; without one, DefaultAnswer (No: nobody
// to ask). Header only: test executables that use it link foundation_ui.
#pragma once
#include "foundation/UserReports.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/ScreenReports.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/ScopedHook.h"
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

class TRecorder : public TUserReports {
 public:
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
  // The texts of the reports so far (of one kind, or all), and none afterwards.
  std::vector<std::wstring> TakeTexts() {
    std::vector<std::wstring> t;
    for (const TUserReport& r : Take()) t.push_back(r.Text);
    return t;
  }
  std::vector<std::wstring> Texts(TMsgDialogType Kind) const {
    std::vector<std::wstring> t;
    for (const TUserReport& r : Reports)
      if (r.Kind == Kind) t.push_back(r.Text);
    return t;
  }
  // Answers the next questions (Yes, No, ...).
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
  TScopedHook FBoxes{SetMsgBoxHook, [this](const TMsgBoxCall& C) {
                       return ModalResultOf(Report({.Kind = C.DlgType,
                                                    .Caption = C.Caption,
                                                    .Text = C.Text,
                                                    .Timeout = C.Timeout,
                                                    .Default = AnswerOf(ButtonResult(C.DefButton)),
                                                    .Place = C.Pos}));
                     }};
  static int ButtonResult(TMsgDlgBtn B) {
    switch (B) {
      case mbYes: return mrYes;
      case mbNo: return mrNo;
      case mbOK: return mrOk;
      case mbCancel: return mrCancel;
      case mbRetry: return mrRetry;
      default: return mrNone;
    }
  }
};

}  // namespace testsupport

inline void PrintTo(const TUserReport& R, std::ostream* os) {
  *os << "kind " << R.Kind << " timeout " << R.Timeout << " \"" << WideToUtf8(R.Text) << '"';
}
