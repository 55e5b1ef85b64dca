/*
 * Runs a group's checked task files in the main program under the group's account. RunGroup
 * settles the password, builds the command line that all starts share, and then either starts a
 * process per file and polls them in turn, or starts one process for all files and waits for it.
 * Both ways pass the wait result through ResultOf, which makes a code and a text of it, and then
 * through ReportResult, which decides whether it is told. Failures go out through FReports; the
 * bool of RunGroup and EditTask only says whether the password prompt was cancelled.
 */
#include "platform/rtl/Win.h"
#include "starter/GroupRun.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/QvCommandLine.h"
#include "foundation/QvUtils.h"
#include "foundation/WinExecute.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/SysUtils.h"

namespace ostrelo {

// Returns at once with raNone, so a message does not hold up an unattended run. Only mdtError
// raises ErrCount; the other kinds become plain lines.
TReportAnswer TRunLog::Report(const TUserReport& R) {
  if (R.Kind == mdtError) {
    LogList.push_back(L"  *** " + R.Text);
    ++ErrCount;
  } else {
    LogList.push_back(R.Text);
  }
  return raNone;
}

std::wstring TGroupRun::BuildCommandLine(const TTaskProperties& Group) const {
  TStarterCallOptions o;
  o.Prompt = StatusModePrompt(Group.Status);
  o.IniPath = AIniPath;
  o.LogDir = Group.AltLogDir;
  o.Hide = Group.NoSplash;
  o.NoSound = !Group.PlaySound;
  o.Elevate = Group.RunAs;
  o.WaitSeconds = Group.Delay;
  return StarterBaseCommandLine(QvPath, o);
}

// Handle holds a process only after true. On failure it is reset, which lets the polling loop of
// RunGroup skip that slot. Only EProcessError becomes a text; other exceptions reach the caller.
bool TGroupRun::StartBackupProcess(const std::wstring& Account, const std::string& Password,
                                   TProcessHandle& Handle, std::wstring& ErrorText,
                                   const std::wstring& CommandLine) {
  std::wstring domain, user;
  SplitAccount(Account, domain, user);
  try {
    Handle = StartProcessAsUser(user, domain, AnsiToWide(Password), L"", CommandLine);
    ErrorText.clear();
    return true;
  } catch (const EProcessError& e) {
    Handle.reset();
    ErrorText = SafeFormat(_(L"Error on starting Velmora: %s"), {e.Message});
    return false;
  }
}

// A result with ProcessExitMark carries the exit code in its low byte: ProcessExitMark | 4 gives
// 4, which is RunBackupErrors. A nonzero result without the mark is taken as a system error number
// and gives RunWaitFailed.
int TGroupRun::ResultOf(uint32_t WaitResult, std::wstring& ErrorText) const {
  ErrorText.clear();
  if (WaitResult == 0) return RunSucceeded;
  if (WaitResult & ProcessExitMark) {
    const int code = static_cast<int>(WaitResult & 0xFF);
    if (code) ErrorText = SafeFormat(_(L"Error reported by Velmora: %s"), {ExitCodeText(WaitResult)});
    return code;
  }
  ErrorText = SafeFormat(_(L"Error on executing Velmora: %s"), {SystemErrorText(WaitResult)});
  return RunWaitFailed;
}

int TGroupRun::CheckBackupProcess(TProcessHandle& Handle, std::wstring& ErrorText) {
  const TProcessPoll poll = PollProcess(Handle.get(), 100);
  if (poll.Running) return RunStillRunning;
  // Giving up the handle also empties the caller's slot, which tells RunGroup that this process is
  // done.
  Handle.release();  // closed by PollProcess
  return ResultOf(poll.Result, ErrorText);
}

int TGroupRun::RunBackupProcess(const std::wstring& Account, const std::string& Password,
                                std::wstring& ErrorText, const std::wstring& CommandLine) {
  TProcessHandle h;
  if (!StartBackupProcess(Account, Password, h, ErrorText, CommandLine)) return RunStartFailed;
  return ResultOf(WaitForProcess(h.release(), 0, false), ErrorText);
}

std::wstring TGroupRun::TaskLine(const std::wstring& FileName) const {
  return _(L"Backup task") + L": " + FileName;
}

void TGroupRun::ReportResult(const TTaskProperties& Group, bool Interactive, int Result,
                             const std::wstring& Text) {
  // Covers RunStillRunning (-1) as well as success.
  if (Result <= RunSucceeded) return;
  // The main program has shown its own errors in its status window.
  if (Interactive && Result == RunBackupErrors && Group.Status >= stmAlwaysWait) return;
  FReports.Error(Text);
}

bool TGroupRun::RunGroup(const TTaskProperties& Group, bool Interactive) {
  if (Group.CheckedCount() == 0) {
    FReports.Error(_(L"No backup tasks specified!"));
    return true;
  }
  std::string pwd = Group.Pwd;
  // The stored password is used only if PwdPrompt is off and there is one. Otherwise it is cleared
  // first, so that AskPassword does not receive it.
  if (Group.PwdPrompt || pwd.empty()) {
    pwd.clear();
    const std::wstring prompt =
        SafeFormat(_(L"Enter the password for user \"%s\"\r\nto start the the backups of group \"%s\""),
                   {Group.User, Group.Desc});
    if (!FReports.AskPassword(Caption, prompt, pwd)) return false;
  }
  const std::wstring base = BuildCommandLine(Group);
  // A task file not there (a drive not yet mounted) is reported; the others run.
  auto present = [this](const TTaskEntry& T) {
    if (FileExists(T.FileName)) return true;
    FReports.Error(ExitCodeText(ProcessExitMark | RunTaskNotFound) + L" - " + TaskLine(T.FileName));
    return false;
  };

  if (Group.ParProc) {
    // One slot for each task, unchecked and missing ones included, so that handles[p] and
    // Group.Tasks[p] stay the same task. Slots without a process remain empty.
    std::vector<TProcessHandle> handles(Group.Tasks.size());
    for (size_t p = 0; p < Group.Tasks.size(); ++p) {
      const TTaskEntry& t = Group.Tasks[p];
      if (!t.Checked || !present(t)) continue;
      FReports.LogLine(L"      " + TaskLine(t.FileName));
      // The number passed is the position in the list, not a count of starts: with the second of
      // three tasks unchecked, 0 and 2 are passed.
      const std::wstring cmd =
          StarterParallelCommandLine(base, static_cast<int>(p), Group.StartDelay, t.FileName);
      std::wstring error;
      if (!StartBackupProcess(Group.User, pwd, handles[p], error, cmd)) FReports.Error(error);
      FReports.KeepResponsive();
    }
    // Ends after a full pass that finds no process running. Each poll may wait 100 ms, which keeps
    // the loop from spinning; with three processes, KeepResponsive is called about every 300 ms.
    for (bool running = true; running;) {
      running = false;
      for (size_t p = 0; p < handles.size(); ++p) {
        if (!handles[p]) continue;
        std::wstring error;
        const int r = CheckBackupProcess(handles[p], error);
        if (r == RunStillRunning)
          running = true;
        else
          ReportResult(Group, Interactive, r, error + L" - " + TaskLine(Group.Tasks[p].FileName));
      }
      FReports.KeepResponsive();
    }
    return true;
  }

  std::vector<std::wstring> files;
  for (const TTaskEntry& t : Group.Tasks) {
    if (!t.Checked || !present(t)) continue;
    files.push_back(t.FileName);
    FReports.LogLine(L"      " + TaskLine(t.FileName));
  }
  // The missing files have been reported by present, so nothing is left to start.
  if (files.empty()) return true;
  std::wstring error;
  const int r = RunBackupProcess(Group.User, pwd, error, StarterSerialCommandLine(base, files));
  ReportResult(Group, Interactive, r, error);
  return true;
}

// An index outside the list throws from at(). The prompt comes only when no password is stored,
// whatever PwdPrompt says, and the call returns after the started process has ended.
bool TGroupRun::EditTask(const TTaskProperties& Group, int TaskIndex) {
  const std::wstring& file = Group.Tasks.at(TaskIndex).FileName;
  std::string pwd = Group.Pwd;
  if (pwd.empty()) {
    const std::wstring prompt =
        SafeFormat(_(L"Enter the password for user \"%s\"\r\nto start the backup task \"%s\""),
                   {Group.User, ExtractFileName(file)});
    if (!FReports.AskPassword(Caption, prompt, pwd)) return false;
  }
  std::wstring error;
  if (RunBackupProcess(Group.User, pwd, error, StarterEditCommandLine(QvPath, Group.AltLogDir, file)) !=
      RunSucceeded)
    FReports.Error(error);
  return true;
}

}  // namespace ostrelo
