// The name, description and options of a desktop shortcut that runs backup
// tasks of the main program, and the dialog that edits them.
//
// The options are the main program's: ParseOptions reads them into
// TDesktopIconState (the state of the dialog's controls), BuildOptions
// writes them back; options the dialog does not show survive in FOpt,
// quoted as they came, after the ones it writes. The form copies the state
// to its controls and back.
#pragma once
#include "foundation/ui/MsgDialogs.h"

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
  std::wstring Text;        // FTask, or "%u selected tasks" for several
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

  static void ParseOptions(TDesktopIconState& State, std::wstring Options);
  static std::wstring BuildOptions(const TDesktopIconState& State);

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
  void ShowTasks(bool HasAutoTasks);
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
