// Runs of a group: the main program under the group's account with the
// group's checked task files, as one process for all of them (serial) or
// one per task file side by side (parallel), and the start of one task file
// for editing.
//
// TGroupRun works on a group record and reports through TRunReport: a window
// run shows error boxes, the unattended run writes "  *** " lines into the
// run log and counts them. The processes are started by StartProcessAsUser
// (LogonProcess.h); waiting handles the thread's window messages, so the
// window stays responsive, but a run cannot be cancelled from it.
#pragma once
#include "starter/Groups.h"
#include "starter/LogonProcess.h"
#include <functional>
#include <string>
#include <vector>

namespace ostrelo {

// Result codes of one run of the main program.
constexpr int RunStillRunning = -1;  // parallel polling only
constexpr int RunStartFailed = 7;
constexpr int RunWaitFailed = 8;

class TRunReport {
 public:
  virtual ~TRunReport() = default;
  virtual void ReportRunError(const std::wstring& Text) = 0;
  virtual void AddLogLine(const std::wstring& Line) = 0;
};

// The run log and its error count: ReportRunError adds "  *** " + Text and
// counts one error.
class TRunLog : public TRunReport {
 public:
  void ReportRunError(const std::wstring& Text) override;
  void AddLogLine(const std::wstring& Line) override { LogList.push_back(Line); }

  std::vector<std::wstring> LogList;
  int ErrCount = 0;
};

// A window run: the log lines are kept, errors show in an error box.
class TWindowRunReport : public TRunLog {
 public:
  void ReportRunError(const std::wstring& Text) override;
};

class TGroupRun {
 public:
  explicit TGroupRun(TRunReport& Report);

  std::wstring QvPath;    // the main program's executable
  std::wstring AIniPath;  // folder of a full-path "ini" option, else empty
  std::wstring Caption;   // title of the password prompts
  // Asks for the password of an account (OK: true); the password dialog at
  // its default place unless replaced.
  std::function<bool(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd)> AskPassword;
  // Handles pending window messages (Application->ProcessMessages unless
  // replaced).
  std::function<void()> ProcessMessages;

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
  // Starts and waits for the end: 0, the main program's code (1..255),
  // RunStartFailed or RunWaitFailed, with the error text.
  int RunBackupProcess(const std::wstring& Account, const std::string& Password, std::wstring& ErrorText,
                       const std::wstring& CommandLine);

  // Runs the group's checked task files. False when the password prompt was
  // cancelled (nothing started). Interactive: a window run, where result 4
  // ("Errors during backup") is not reported for status modes 2 and up.
  bool RunGroup(const TTaskProperties& Group, bool Interactive);
  // Opens task file TaskIndex of the group in the main program for editing,
  // under the group's account. False when the password prompt was cancelled.
  bool EditTask(const TTaskProperties& Group, int TaskIndex);

 private:
  int ResultOf(uint32_t WaitResult, std::wstring& ErrorText) const;
  void ReportResult(const TTaskProperties& Group, bool Interactive, int Result, const std::wstring& Text);
  std::wstring TaskLine(const std::wstring& FileName) const;

  TRunReport& FReport;
};

}  // namespace ostrelo
