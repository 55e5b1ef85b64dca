/*
 * Turns the shorthands into TUserReport records for the virtual Report, and holds the process-wide
 * receiver and hook. While no receiver is installed, DefaultReports gives Nobody, which has no log
 * and answers raNone.
 */
#include "foundation/UserReports.h"

void TUserReports::Error(const std::wstring& Text, int Timeout) {
  Report({.Kind = mdtError, .Text = Text, .Timeout = Timeout, .Default = raCancel, .Place = Place});
}

void TUserReports::Warning(const std::wstring& Text, int Timeout) {
  Report({.Kind = mdtWarning, .Text = Text, .Timeout = Timeout, .Default = raCancel, .Place = Place});
}

void TUserReports::Inform(const std::wstring& Text, int Timeout) {
  Report({.Kind = mdtInformation, .Text = Text, .Timeout = Timeout, .Default = raCancel, .Place = Place});
}

bool TUserReports::Confirm(const std::wstring& Question, bool DefaultYes) {
  // Any answer but raYes counts as No, including the raNone of an unattended run or a closed box.
  return Report({.Kind = mdtConfirm, .Text = Question, .Default = DefaultYes ? raYes : raNo, .Place = Place}) == raYes;
}

TReportAnswer TUnattendedReports::Report(const TUserReport& R) {
  if (!R.Text.empty()) LogLine(R.Kind == mdtError || R.Kind == mdtConfirmError ? L"*** " + R.Text : R.Text);
  return raNone;
}

void TUnattendedReports::LogLine(const std::wstring& Line) {
  if (FLog) FLog(Line);
}

namespace {

TUnattendedReports Nobody;
TUserReports* Installed = nullptr;
TReportHook Hook;

}  // namespace

TReportHook SetReportHook(TReportHook NewHook) {
  // After the swap the parameter holds the previous hook, which goes back to the caller for
  // restoring.
  std::swap(NewHook, Hook);
  return NewHook;
}

const TReportHook& ReportHook() { return Hook; }

TUserReports& DefaultReports() { return Installed ? *Installed : Nobody; }

TUserReports* SetDefaultReports(TUserReports* R) {
  TUserReports* previous = Installed;
  // R is not owned: it must stay alive until another one is installed.
  Installed = R;
  return previous;
}
