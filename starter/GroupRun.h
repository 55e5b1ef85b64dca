// Runs of a group: the main program under the group's account with the
// group's checked task files, as one process for all of them (serial) or
// one per task file side by side (parallel), and the start of one task file
// for editing.
//
// TGroupRun works on a group record and tells and asks through its reports
// (StarterReports.h): a window run shows error boxes and the password input,
// the unattended run's log (TRunLog) writes "  *** " lines and counts them.
// The processes are started by StartProcessAsUser (LogonProcess.h); while it
// waits, the run keeps its reports responsive (a window handles its
// messages), but a run cannot be cancelled from there.
#pragma once
#include "starter/Groups.h"
#include "starter/LogonProcess.h"
#include "starter/StarterReports.h"
#include <string>
#include <vector>

namespace ostrelo {

// Result codes of one run of the main program: RunSucceeded, the main
// program's exit code (1..255; RunTaskNotFound and RunBackupErrors among
// them), or one of ours.
constexpr int RunStillRunning = -1;  // parallel polling only
constexpr int RunSucceeded = 0;
constexpr int RunTaskNotFound = 1;   // the main program's "Task not found!"
constexpr int RunBackupErrors = 4;   // the main program's errors during the backup
constexpr int RunStartFailed = 7;
constexpr int RunWaitFailed = 8;

// The log of an unattended run: log lines are kept; an error becomes
// "  *** " + its text and counts one; other reports become lines (a question
// among them is answered No). The password questions and the waits go to
// Asker, the run's user.
class TRunLog : public TStarterReports {
 public:
  explicit TRunLog(TStarterReports& Asker) : FAsker(Asker) {}
  TReportAnswer Report(const TUserReport& R) override;
  void LogLine(const std::wstring& Line) override { LogList.push_back(Line); }
  void KeepResponsive() override { FAsker.KeepResponsive(); }
  bool AskPassword(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd) override {
    return FAsker.AskPassword(Title, Prompt, Pwd);
  }

  std::vector<std::wstring> LogList;
  int ErrCount = 0;

 private:
  TStarterReports& FAsker;
};

class TGroupRun {
 public:
  explicit TGroupRun(TStarterReports& Reports) : FReports(Reports) {}

  std::wstring QvPath;    // the main program's executable
  std::wstring AIniPath;  // folder of a full-path "ini" option, else empty
  std::wstring Caption;   // title of the password prompts

  // The main program with startapp:ostrelo, the group's options, force and
  // noaction.
  std::wstring BuildCommandLine(const TTaskProperties& Group) const;

  // Starts CommandLine under Account; false with "Error on starting
  // Velmora: ..." in ErrorText when it fails.
  bool StartBackupProcess(const std::wstring& Account, const std::string& Password, TProcessHandle& Handle,
                          std::wstring& ErrorText, const std::wstring& CommandLine);
  // Waits up to 100 ms: RunStillRunning (Handle stays) or the result code
  // with its text (Handle closed).
  int CheckBackupProcess(TProcessHandle& Handle, std::wstring& ErrorText);
  // Starts and waits for the end: RunSucceeded, the main program's code
  // (1..255), RunStartFailed or RunWaitFailed, with the error text.
  int RunBackupProcess(const std::wstring& Account, const std::string& Password, std::wstring& ErrorText,
                       const std::wstring& CommandLine);

  // Runs the group's checked task files. False when the password prompt was
  // cancelled (nothing started). Interactive: a window run, where
  // RunBackupErrors is not reported when the status window waits for the
  // user (stmAlwaysWait and the modes after it).
  bool RunGroup(const TTaskProperties& Group, bool Interactive);
  // Opens task file TaskIndex of the group in the main program for editing,
  // under the group's account. False when the password prompt was cancelled.
  bool EditTask(const TTaskProperties& Group, int TaskIndex);

 private:
  int ResultOf(uint32_t WaitResult, std::wstring& ErrorText) const;
  void ReportResult(const TTaskProperties& Group, bool Interactive, int Result, const std::wstring& Text);
  std::wstring TaskLine(const std::wstring& FileName) const;

  TStarterReports& FReports;
};

}  // namespace ostrelo
