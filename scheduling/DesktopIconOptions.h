// The name, description and options of a desktop shortcut that runs backup
// tasks of the main program, as the desktop-icon dialog (ui/DesktopIconDlg.h)
// edits them.
//
// The options are the main program's: ParseDesktopIconOptions reads them
// into TDesktopIconState (the state of the dialog's controls),
// BuildDesktopIconOptions writes them back; options the dialog does not show
// survive in FOpt, quoted as they came, after the ones it writes. The form
// copies the state to its controls and back.
#pragma once
#include <string>

// Actions after the backup, in the order of the radio buttons.
enum TIconAction { iaNone, iaStandby, iaHibernate, iaLogoff, iaRestart, iaShutdown, iaLockDown, iaHybridDown };

struct TDesktopIconState {
  int Status = 1;                 // rgStatus: quiet, delay, wait, error, silent
  int Action = iaNone;            // the checked radio button
  bool Splash = true;             // cbSplash: no splash screen
  bool ActionChangeable = true;   // cbAction
  bool Parallel = false;          // cbParallel
  int ActErr = 0;                 // mask of /erractions
  std::wstring FOpt;              // the options not shown, each with its leading blank
};

// What edTasks and the controls beside it show for the task list FTask.
struct TTasksView {
  int Count = 0;
  std::wstring Text;        // the one task (unquoted), or "%u selected tasks" for several
  std::wstring Hint;        // the tasks one per line
  bool ShowHint = false;    // several tasks
  bool AutoTaskButton = false;  // one task and automatic tasks offered
  bool ParallelBox = false;     // several tasks
};
TTasksView ShowTasksView(const std::wstring& Tasks, bool HasAutoTasks);

// An entry "number: name" of the automatic tasks chosen: its number (1 when
// it has none) and the text that stands for the tasks.
struct TAutoTaskChoice {
  int Nr = -1;
  std::wstring Text;
};
TAutoTaskChoice AutoTaskChoice(const std::wstring& Item);

// Reads Options into State; BuildDesktopIconOptions writes them back.
void ParseDesktopIconOptions(TDesktopIconState& State, std::wstring Options);
std::wstring BuildDesktopIconOptions(const TDesktopIconState& State);
