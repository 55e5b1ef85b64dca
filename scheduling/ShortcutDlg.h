// The command line of a starter shortcut (or starter task): the backup
// groups to run, the action after the backups and the starter's options,
// and the dialog that edits it.
//
// ParseShortcutOptions and BuildShortcutOptions read and write the options
// over TShortcutState, the state of the dialog's controls; the form copies
// that state to its controls and back. The starter adds the form's own
// handlers (choosing groups and actions).
#pragma once
#include "foundation/ui/MsgDialogs.h"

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

class TShortcutDialog : public TSuiteDialog {
 public:
  TShortcutDialog();
  // ATitle the caption, ACaption the label of the name, AShowLock offers the
  // lock-screen choice, ConfigList the groups as comma text, APrompt the OK
  // button's caption (empty: "OK"). True on OK; only then are AName and
  // CmdLine written.
  bool Execute(const std::wstring& ATitle, const std::wstring& ACaption, bool AShowLock,
               const std::wstring& ConfigList, std::wstring& AName, std::wstring& CmdLine,
               const std::wstring& APrompt);

  TLabel* Label1;
  TListBox* lbConfigs;
  TRadioGroup* rgAction;
  TCheckBox* cbTerm;
  TLabeledEdit* edName;
  TLabel* Label2;
  TCheckBox *cbWritelog, *cbLockScreen;
  TLabel *Label3, *lbIniPath;
  TButton *OKBtn, *CancelBtn;

  // Ostrelo's handlers: the terminate box follows the action; OK needs a
  // group and, while the name shows, a valid file name.
  void rgActionClick(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);

  TShortcutState ReadState() const;
  void ShowState(const TShortcutState& State);

 private:
  int FActErr = 0;
  std::wstring FIniPath;
};
