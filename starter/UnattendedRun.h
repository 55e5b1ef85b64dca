// The unattended run of Ostrelo: started with "force" and group names (by a
// scheduled task or a shortcut), it may end the running programs and lock
// the workstation, runs the groups under their accounts, writes the run log
// into its log file, mails it when errors were counted, and then shuts down,
// logs off or suspends the computer.
//
// TStarterRun is fed with the program's arguments and the settings read by
// the main window. Its reports (the screen's in the program) get only the
// missing-main-program box, the optional action prompt, the password
// questions of the groups and the power-action error boxes; everything else
// goes into its log, LogList and ErrCount. The windows and processes it ends, the
// workstation lock and the power actions go through the seams of
// WinApiUtils.h and WinUtils.h.
#pragma once
#include "foundation/BuConsts.h"
#include "starter/GroupRun.h"
#include "starter/Groups.h"
#include "starter/MailData.h"
#include "starter/StarterReports.h"
#include <string>
#include <vector>

namespace ostrelo {

// The command line: options (abbreviated to a leading part, the first match
// in the order force, term, logmode, prompt, lockscreen, dark, end, suspend,
// ini) and group names.
struct TStarterOptions {
  bool Force = false;
  bool TermProgs = false;
  bool WriteLog = false;
  bool ActPrompt = false;
  bool FLockScreen = false;
  bool UseDarkMode = false;
  TDownMode LogOffMode = dmNone;
  TSuspendMode SuspendMode = smNone;
  std::wstring IniOption;   // value of "ini" (empty without it)
  std::wstring LastTask;    // the first group name
  std::wstring ConfigList;  // all group names, joined by ","
};
TStarterOptions ReadStarterOptions(const std::vector<std::wstring>& Args);

// Ostrelo's exit code after an unattended run that could not read its
// settings file (any other run ends with 0, whatever its groups gave).
constexpr int StarterSettingsUnread = 1;

class TStarterRun {
 public:
  TStarterRun(const std::vector<std::wstring>& Args, TStarterReports& Reports);

  TStarterOptions Options;
  TStarterSettings Settings;
  // Why the settings file could not be read; empty when it was. Such a run
  // logs it as its error and runs no group.
  std::wstring SettingsError;
  // The program's exit code after CheckForce: 0 or StarterSettingsUnread.
  int ExitCode = 0;
  std::wstring QvPath;   // the main program (empty: not found)
  std::wstring LogName;  // the run's log file
  HWND Window = nullptr;  // its shutdown block reason is removed before the power action
  int RetryWait = 2000;   // milliseconds before the log file is tried again

  TStarterReports& Reports;
  TRunLog Log{Reports};
  TGroupRun Run{Log};

  const std::vector<std::wstring>& LogList() const { return Log.LogList; }
  int ErrCount() const { return Log.ErrCount; }

  // The unattended run; false for a window run. Without the main program an
  // error box, nothing else, and the result is Force.
  bool CheckForce();

  // Ends the programs of the application windows, each process once; not
  // Ostrelo's own nor the shell's. Failures: an error report (Interactive)
  // or two log lines and one error.
  void TerminatePrograms(bool Interactive);
  // The run log to the recipients of MailData; failures are ignored.
  void SendErrorMail(const TMailData& MailData);
  // Appends the log and an empty line to LogName (ANSI code page); false
  // when the file stayed locked.
  bool WriteLogFile();

 private:
  bool AskAction();
  // Ends programs and locks the screen as asked, then runs the command
  // line's groups.
  void RunGroups();
  void ReportTermError(const std::wstring& Name, DWORD Error, bool Interactive);
};

}  // namespace ostrelo
