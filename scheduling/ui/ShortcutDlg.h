// The dialog that edits the command line of a starter shortcut (or starter
// task); the options and their state: scheduling/ShortcutOptions.h. The
// starter adds the form's own handlers (choosing groups and actions).
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "scheduling/ShortcutOptions.h"

#include <string>
#include <vector>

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
  // Widens the action group, the boxes and the buttons to their captions
  // (translated, at the form's resolution) and the dialog to hold them.
  void FitToCaptions();
  int FActErr = 0;
  std::wstring FIniPath;
};
