// The command line of a starter shortcut (or starter task): the backup
// groups to run, the action after the backups and the starter's options.
//
// ParseShortcutOptions and BuildShortcutOptions read and write the options
// over TShortcutState, the state of the shortcut dialog's controls
// (ui/ShortcutDlg.h), which copies that state to its controls and back.
#pragma once
#include <string>
#include <vector>

// rgAction: 0 none, 1 prompt, 2 standby, 3 hibernate, 4 logoff, 5 shutdown,
// 6 restart.
struct TShortcutState {
  std::vector<std::wstring> Configs;  // the backup groups offered
  std::vector<bool> Selected;         // which of them are chosen
  int Action = 0;
  bool Term = false;        // terminate running programs first
  bool WriteLog = false;
  bool ShowLock = false;    // the lock-screen choice is offered
  bool LockScreen = false;
  int ActErr = 0;           // FActErr: mask of /erractions
  std::wstring IniPath;     // FIniPath: value of /ini
};

// Reads CmdLine: options into the state (abbreviations allowed), any other
// item selects the group of exactly that name.
void ParseShortcutOptions(TShortcutState& State, std::wstring CmdLine);
// "/force" and the options of the state, each further one with its
// leading blank.
std::wstring BuildShortcutOptions(const TShortcutState& State);
// The whole command line: each chosen group (quoted when it holds a blank)
// followed by one blank, then the options.
std::wstring ShortcutCommandLine(const TShortcutState& State);
// The terminate box counts only with an action after the backups that
// ends the session or suspends the computer.
bool TermAllowed(int Action);
