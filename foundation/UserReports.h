// How logic tells and asks the user: the one interface of every core (task
// files, settings, runs). A window's implementation (TScreenReports of
// foundation/ui/ScreenReports.h) shows the suite's message boxes and handles
// the window's messages during long waits; an unattended run logs
// (TUnattendedReports); the tests record with the one recorder
// (tools/testsupport/Recorder.h). A program's own questions (a folder, a
// profile, a password) extend this class. Where nobody can be asked, every
// question is answered No.
#pragma once
#include "platform/rtl/Types.h"
#include <functional>
#include <string>

// The kinds of the suite's message box: the icon, and the buttons of a question.
enum TMsgDialogType { mdtInformation, mdtWarning, mdtError, mdtConfirm, mdtConfirmError, mdtConfirmRetry,
                      mdtConfirmCancel, mdtConfirmYesNo, mdtCustom };

// What the user answered. raNone: nobody was asked, or the box closed by
// itself or with its close box (for a question: No).
enum TReportAnswer { raNone, raOk, raCancel, raRetry, raYes, raNo };

struct TUserReport {
  TMsgDialogType Kind = mdtInformation;
  std::wstring Caption;           // empty: the kind's own
  std::wstring Text;
  int Timeout = 0;                // seconds until the box closes by itself; 0: never
  TReportAnswer Default = raYes;  // the preselected button of a question
  TPoint Place{-1, -1};           // the box's top-left; (-1, -1): its default place
};

class TUserReports {
 public:
  virtual ~TUserReports() = default;
  // Tells or asks; the answer.
  virtual TReportAnswer Report(const TUserReport& R) = 0;
  // A line of the run's log; dropped where there is none.
  virtual void LogLine(const std::wstring& Line) {}
  // Called again and again during a long wait: a window handles its pending
  // messages, so that it stays responsive.
  virtual void KeepResponsive() {}

  // Shorthands; the boxes show at Place.
  void Error(const std::wstring& Text, int Timeout = 0);
  void Warning(const std::wstring& Text, int Timeout = 0);
  void Inform(const std::wstring& Text, int Timeout = 0);
  // Yes / No; DefaultYes preselects Yes. True only for Yes.
  bool Confirm(const std::wstring& Question, bool DefaultYes = true);

  TPoint Place{-1, -1};
};

// Where nobody can be asked (an unattended run, a program ending before its
// window shows): every report becomes a line through Log (errors with
// "*** " in front; none when Log is empty) and every question is answered No.
class TUnattendedReports : public TUserReports {
 public:
  explicit TUnattendedReports(std::function<void(const std::wstring& Line)> Log = {}) : FLog(std::move(Log)) {}
  TReportAnswer Report(const TUserReport& R) override;
  void LogLine(const std::wstring& Line) override;

 private:
  std::function<void(const std::wstring& Line)> FLog;
};

// Receives every report that would show on the screen (the suite's message
// boxes, whoever opens them) in place of the screen, while set: the tests'
// recorder. Returns the previous one.
using TReportHook = std::function<TReportAnswer(const TUserReport& R)>;
TReportHook SetReportHook(TReportHook Hook);
// The hook set, or an empty one.
const TReportHook& ReportHook();

// The reports of code that has no caller to ask (settings read at start, the
// foundation's own helpers): the screen once the main block has installed it,
// else nobody.
TUserReports& DefaultReports();
// Installs R (nullptr: nobody to ask) and returns the previous one.
TUserReports* SetDefaultReports(TUserReports* R);
