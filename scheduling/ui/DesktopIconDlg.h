// The dialog that edits the name, description and options of a desktop
// shortcut that runs backup tasks of the main program (the options and
// their state: scheduling/DesktopIconOptions.h).
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "scheduling/DesktopIconOptions.h"

#include <string>

class TDesktopIconDialog : public TSuiteDialog {
 public:
  TDesktopIconDialog();
  // ATasks blank-separated (quoted where needed); AAutoTasks the comma text
  // of the automatic backups "number: name" (empty: none offered).
  // RunAsStat -1 hides "Run as administrator", else gives 0 or 1 back.
  // True on OK; only then are the var arguments written.
  bool Execute(const std::wstring& ACaption, const std::wstring& ATasks, const std::wstring& AAutoTasks,
               std::wstring& Shortcut, std::wstring& Description, std::wstring& Options, int& RunAsStat,
               int& AutoTask);

  TLabeledEdit *edShortcut, *edDescription, *edTasks;
  TSpeedButton* btAutoTask;
  TComboBox* cbAutoTask;
  TRadioGroup* rgStatus;
  TCheckBox *cbSplash, *cbRunAs, *cbParallel;
  TBitBtn* bbErrorAction;
  TGroupBox* gbAction;
  TRadioButton *rbNone, *rbStandby, *rbHibernate, *rbLogoff, *rbRestart, *rbShutdown, *rbLockDown, *rbHybridDown;
  TCheckBox* cbAction;
  TButton *OKBtn, *CancelBtn;

  TRadioButton* ActionButton(int Action) const;
  TDesktopIconState ReadState() const;
  void ShowState(const TDesktopIconState& State);
  int AutoTaskNr = -1;
  int ActErr = 0;
  const std::wstring& Act() const { return FAct; }

  bool KeyDown(WORD& Key, TShiftState Shift) override;

 private:
  // Widens the status and action choices, the boxes and the button to their
  // captions (translated, at the form's resolution), the dialog to hold
  // them and its full-width rows with it.
  void FitToCaptions();
  void ShowTasks(bool HasAutoTasks);
  // The list of automatic backups behind the tasks' field, as wide as its
  // items need (the list drops as wide) and no wider than the field.
  void PlaceAutoTaskList();
  void rbActionClick(TObject* Sender);
  void bbErrorActionClick(TObject* Sender);
  void btAutoTaskClick(TObject* Sender);
  void cbAutoTaskCloseUp(TObject* Sender);
  void cbParallelClick(TObject* Sender);

  std::wstring FOpt, FTask, FAct, FDesc;
};

bool EditDesktopIcon(const std::wstring& ACaption, const std::wstring& ATasks, const std::wstring& AAutoTasks,
                     std::wstring& Shortcut, std::wstring& Description, std::wstring& Options, int& RunAsStat,
                     int& AutoTask);
// With the run-as choice as a Boolean (run-as state 0 or 1); the var
// arguments are written only on OK.
bool EditDesktopIcon(const std::wstring& ACaption, const std::wstring& ATasks, const std::wstring& AAutoTasks,
                     std::wstring& Shortcut, std::wstring& Description, std::wstring& Options, bool& RunAsAdmin,
                     int& AutoTask);
// The same without automatic tasks.
bool EditDesktopIcon(const std::wstring& ACaption, const std::wstring& ATasks, std::wstring& Shortcut,
                     std::wstring& Description, std::wstring& Options, bool& RunAsAdmin);
// Without automatic tasks and without the run-as choice.
bool EditSimpleDesktopIcon(const std::wstring& ACaption, const std::wstring& ATasks, std::wstring& Shortcut,
                           std::wstring& Description, std::wstring& Options);
