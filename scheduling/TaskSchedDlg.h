// The scheduled-task wizard's unit: the actions of the suite's scheduled
// tasks, the option grammar of the wizard's program page, the arguments of
// a task's program action, and the text shown when the Task Scheduler
// could not be reached.
//
// Every task the wizard makes starts the calling program itself; the action
// (TQvAction) fixes the task's name, the tag in its user data, the kind of
// task files and the options that open its command line. The program page
// is the plain record TProgramPageState: BuildTaskOptions writes it as
// options, ParseTaskCommandLine reads a task's arguments back into it, and
// the wizard's form only binds its controls to the record.
#pragma once
#include "platform/rtl/Win.h"
#include <string>

// ---- actions ----

enum TQvAction { paBackup, paRestore, paCleanup, paSchedule, paVerify, paStarter, paTellvane };

// By ordinal: the tag kept in a task's user data, and the task-file
// extension ("" for the actions without task files).
extern const wchar_t* const UserDataTag[7];
extern const wchar_t* const TaskFileExt[7];

// paBackup, paRestore, paCleanup and paVerify: the actions on task files.
bool IsFileAction(TQvAction Action);
// paSchedule, paStarter and paTellvane: tasks found again by a key (the
// schedule, the starter task, the mail profile).
bool IsKeyedAction(TQvAction Action);

// The user data written into a task: the tag, followed by "-" + Key for
// the keyed actions.
std::wstring TaskUserData(TQvAction Action, const std::wstring& Key);
// The name of a new task: the prefix with Key for the keyed actions, with
// the base name of the first file of the comma-separated ATask otherwise.
std::wstring NewTaskName(TQvAction Action, const std::wstring& ATask);
// The options that open a task's command line, each with its leading
// blank (one blank for the actions without options of their own).
std::wstring BaseOptions(TQvAction Action);

// Translated texts of the action (the program's catalogue).
std::wstring ActionText(TQvAction Action);
// The label of the wizard's task field (empty for paStarter).
std::wstring TaskFieldLabel(TQvAction Action);
// The filter of the task-file dialog: filter text + "|*" + extension.
std::wstring TaskFileFilter(TQvAction Action);
std::wstring WizardCaption(TQvAction Action);

// ---- the program page ----

// Settings of the wizard's program page (defaults of a new task).
struct TProgramPageState {
  TQvAction Action = paBackup;
  std::wstring FPath;      // base folder of task files, with a trailing delimiter
  bool Hide = true;        // no splash screen
  bool Parallel = false;   // parallel processing
  int Prompt = 1;          // status window: wait, delay, quiet, error, silent
  int Wait = 3;            // close after (seconds)
  int ActErr = 0;          // error-action mask
  int Priority = 0;        // normal, low, high
  std::wstring IniFile;
  int LogMode = 0;         // as in task, short, long, verbose
  int EndAction = 0;       // none, standby, hibernate, logoff, shutdown, restart
  std::wstring UserOptions;  // further options
  std::wstring Tasks;      // comma-separated, quoted where needed
  bool operator==(const TProgramPageState&) const = default;
};

// The close-after time counts (and is written) for the status windows
// "close automatically" and "wait only on errors".
bool WaitControlsEnabled(int Prompt);

// The options of the page, starting with the action's base options. WithIni
// for a task's arguments (the ini file then goes in when given), without
// for the wizard's read-only display.
std::wstring BuildTaskOptions(const TProgramPageState& Page, bool WithIni);
// Reads a task's arguments into the page: tasks (made relative to FPath)
// into Tasks, the options into their settings, anything else into
// UserOptions; the words of the file actions switch between them.
void ParseTaskCommandLine(TProgramPageState& Page, std::wstring Args);

// The user data of a task the wizard writes: the tag of the action its
// arguments carry (the page's, which a task's arguments may have switched
// from the caller's), with the caller's Key while that is the caller's
// action, else with the schedule name of the page's tasks.
std::wstring TaskUserData(const TProgramPageState& Page, TQvAction CallerAction, const std::wstring& Key);

// The arguments of the task's program action when the wizard is finished:
// for paStarter and paTellvane the command line held for the task
// unchanged; otherwise the tasks (the schedule name as it stands; task
// files made absolute), BuildTaskOptions(True) and the further options.
std::wstring TaskActionArguments(const TProgramPageState& Page, const std::wstring& CommandLine);
// The command line a new task starts from: the key or the task files of
// ATask (relative to FPath, quoted where needed) and AOptions.
std::wstring PreparedCommandLine(TQvAction Action, const std::wstring& FPath, const std::wstring& ATask,
                                 const std::wstring& AOptions);

// ---- scheduler errors ----

// The message for a failed ConnectTaskScheduler: Windows XP's own text for
// 0xA0001322, else the connecting error with the system's text of Code.
std::wstring TaskSchedulerErrorText(HRESULT Code);
