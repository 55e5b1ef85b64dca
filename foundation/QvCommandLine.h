// The command lines with which the suite's programs start the main program.
//
// Each program builds its lines here and nowhere else, so that what the
// main program is given stays in one place. Every option is written by
// FormatOption / FormatOptionValue (a blank, "/", the name and ":" + value;
// an option holding a blank in double quotes); the executable and task
// files are quoted when they hold a blank.
#pragma once
#include <string>
#include <vector>

// The status window of the main program during a run: the value of its
// option "prompt".
enum TStatusPrompt { spWait, spDelay, spQuiet, spError, spSilent };
// "wait", "delay", "quiet", "error", "silent".
std::wstring StatusPromptValue(TStatusPrompt Prompt);
// Whether the option "wait" (seconds the status window stays) goes with it:
// for spDelay and spError.
bool StatusPromptWaits(TStatusPrompt Prompt);

// A path as one argument: in double quotes when it holds a blank.
std::wstring QuotedArg(const std::wstring& Path);

// ---- mail-profile backup ----

// The status options of a backup: prompt, wait (delay and error only),
// status ontop or normal, hide and force.
std::wstring MailBackupStatusOptions(TStatusPrompt Prompt, int WaitSeconds, bool OnTop);
// Exe, the task file, startapp:tellvane and the status options.
std::wstring MailBackupCommandLine(const std::wstring& Exe, const std::wstring& TaskFile,
                                   TStatusPrompt Prompt, int WaitSeconds, bool OnTop);
// Exe, the restore task file, hide, prompt:wait and restore.
std::wstring MailRestoreCommandLine(const std::wstring& Exe, const std::wstring& RestoreTask);

// ---- starter ----

// The options of a starter group, in the order they are written.
struct TStarterCallOptions {
  TStatusPrompt Prompt = spDelay;
  std::wstring IniPath;  // "ini" when not empty
  std::wstring LogDir;   // "logdir" when not empty
  bool Hide = false;     // "hide"
  bool NoSound = false;  // "nosound"
  bool Elevate = false;  // "elevate"
  int WaitSeconds = 0;   // "wait" for spDelay and spError
};
// Exe, startapp:ostrelo, the group's options, force and noaction.
std::wstring StarterBaseCommandLine(const std::wstring& Exe, const TStarterCallOptions& Options);
// One task of a parallel group at Position (0-based over all entries of the
// group): the base line, "delay" with Position * StartDelay seconds (when both
// are above 0), "xinst" with Position + 1, and the task file.
std::wstring StarterParallelCommandLine(const std::wstring& Base, int Position, int StartDelay,
                                        const std::wstring& TaskFile);
// A serial group: the base line and every task file.
std::wstring StarterSerialCommandLine(const std::wstring& Base, const std::vector<std::wstring>& TaskFiles);
// Editing a task: exe, startapp:ostrelo, logdir (when not empty), the task
// file and edit.
std::wstring StarterEditCommandLine(const std::wstring& Exe, const std::wstring& LogDir,
                                    const std::wstring& TaskFile);

// ---- planner ----

enum TPlannerMode { pmFull, pmDifferential, pmIncremental };
// "full", "differential", "incremental".
std::wstring PlannerModeValue(TPlannerMode Mode);
// The arguments after the executable: the task file, startapp:almanor, mode,
// backupdir with the folder name, force, then Options as given (each of its
// options with its leading blank).
std::wstring PlannerRunArguments(const std::wstring& TaskFile, TPlannerMode Mode,
                                 const std::wstring& BackupDir, const std::wstring& Options);
// The executable always in double quotes, a blank and the arguments.
std::wstring PlannerRunCommandLine(const std::wstring& Exe, const std::wstring& Arguments);
// Editing a schedule's task: exe, the task file, startapp:almanor and edit.
std::wstring PlannerEditCommandLine(const std::wstring& Exe, const std::wstring& TaskFile);

// ---- watchdog ----

// Editing a task: exe, the task file and edit.
std::wstring WatchdogEditCommandLine(const std::wstring& Exe, const std::wstring& TaskFile);

// ---- scheduled tasks ----

// The options with which a scheduled task of the wizard starts the main
// program: force and startapp:scheduler.
std::wstring SchedulerTaskOptions();
