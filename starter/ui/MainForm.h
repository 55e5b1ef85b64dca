// Main window of Ostrelo: its named groups of task files, each run under a
// Windows account.
//
// The window edits a TStarterSettings record (Groups.h): the group list
// cbTasks shows the names of Settings.Groups in their order, and the
// controls show the group at TaskIndex. StoreGroup writes the controls back
// into that group before anything else looks at the record (choosing,
// adding or editing groups, saving, starting). Runs go through Run
// (GroupRun.h), which reports through the window's Reports.
#pragma once
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "foundation/BuConsts.h"
#include "starter/GroupRun.h"
#include "starter/Groups.h"
#include "starter/ui/ScreenStarterReports.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TTaskScheduleDialog;
class TWinTaskScheduler;

namespace ostrelo {

class TAppDialog;
class TMailDialog;

class TMainForm : public TForm {
 public:
  // Args: the program's arguments (without the program).
  explicit TMainForm(std::vector<std::wstring> Args = {});
  ~TMainForm() override;

  TComboBox* cbTasks;
  TButton* bbNewGroup;
  TButton* bbEditGroups;
  TLabeledEdit* edAccount;
  TGroupBox* gbPassword;
  TRadioButton* rbPwdPrompt;
  TRadioButton* rbPwdFixed;
  TButton* btnUserPwd;
  TLabeledEdit* edLogDir;
  TButton* bbLogDir;
  TLabel* laTasks;
  TCheckListBox* lbTasks;
  TButton* bbAddTask;
  TButton* bbRemTask;
  TBitBtn* UpBtn;
  TBitBtn* DownBtn;
  TButton* bbEdit;
  TRadioGroup* rgStatus;
  TPanel* paStat;
  TEdit* reWait;
  TUpDown* udWait;
  TPanel* paSettings;
  TCheckBox* cbSound;
  TCheckBox* cbSplash;
  TCheckBox* cbParallel;
  TCheckBox* cbDelay;
  TEdit* reDelay;
  TUpDown* udDelay;
  TCheckBox* cbRunAs;
  TCheckBox* cbMail;
  TButton* MailBtn;
  TButton* bbStart;
  TButton* bbNewWinTask;
  TButton* bbEditWinTask;
  TButton* bbDesktop;
  TButton* bbStartApp;
  TButton* bbShowQvLog;
  TButton* bbShowLog;
  TButton* bbInfo;
  TButton* bbHelp;
  TButton* bbQuit;
  TLabel* laVersion;
  TOpenDialog* OpenDialog;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormHelp(TObject* Sender);
  void FormAfterMonitorDpiChanged(TObject* Sender);
  void cbTasksCloseUp(TObject* Sender);
  void cbTasksDrawItem(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);
  void bbNewGroupClick(TObject* Sender);
  void bbEditGroupsClick(TObject* Sender);
  void bbAddTaskClick(TObject* Sender);
  void bbRemTaskClick(TObject* Sender);
  void UpBtnClick(TObject* Sender);
  void DownBtnClick(TObject* Sender);
  void lbTasksDrawItem(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);
  void lbTasksDblClick(TObject* Sender);
  void rgStatusClick(TObject* Sender);
  void btnUserPwdClick(TObject* Sender);
  void rbPwdFixedClick(TObject* Sender);
  void rbPwdPromptClick(TObject* Sender);
  void bbLogDirClick(TObject* Sender);
  void cbParallelClick(TObject* Sender);
  void cbDelayClick(TObject* Sender);
  void reDelayChange(TObject* Sender);
  void cbMailClick(TObject* Sender);
  void MailBtnClick(TObject* Sender);
  void bbQuitClick(TObject* Sender);
  void bbInfoClick(TObject* Sender);
  void bbHelpClick(TObject* Sender);
  void bbStartClick(TObject* Sender);
  void bbStartAppClick(TObject* Sender);
  void bbNewWinTaskClick(TObject* Sender);
  void bbEditWinTaskClick(TObject* Sender);
  void bbDesktopClick(TObject* Sender);
  void bbShowQvLogClick(TObject* Sender);
  void bbShowLogClick(TObject* Sender);

  // The unattended run of the command line's groups (UnattendedRun.h);
  // true when it ran and the window is not shown; ExitCode is then the
  // program's.
  bool CheckForce();
  int ExitCode = 0;

  void ShowGroup(int N);
  void StoreGroup();
  void UpdateDelayControls();
  void SaveSettings();

  TStarterSettings Settings;
  std::wstring ProgVersName, ProgVersDate, UserPath, AppPath, IniName, JobDir, QvPath, ConfigList, AIniPath,
      LogName;
  std::string UserPwd;  // fixed password being edited
  int TaskIndex = -1;
  bool UseDarkMode = false;

  // The window's reports: its boxes, the password input and the action
  // prompt of the unattended run.
  TScreenStarterReports Reports;
  TGroupRun Run{Reports};

  // The Task Scheduler connection of the window's life and the result of
  // connecting; the wizard gets it only on success.
  std::unique_ptr<TWinTaskScheduler> TaskScheduler;
  HRESULT TaskSchedStatus = E_FAIL;
  // Connects once, when the wizard is first needed (a wizard's dialog given
  // gets it once the window has shown): nothing the window shows depends on
  // the scheduler, so the start never waits for the service.
  // TaskSchedStatus holds the result.
  HRESULT ConnectScheduler();
  // The program's dialogs when given (not owned; FormShow hands them their
  // settings files, ConnectScheduler the connection); without them the form
  // makes its own on first use (MailDlg, AppDlg, TaskDialog).
  TMailDialog* MailDialog = nullptr;
  TAppDialog* AppDialog = nullptr;
  TTaskScheduleDialog* TaskSchedDialog = nullptr;
  // The main program's INI in the settings folder, and its printer settings
  // for the log viewer.
  std::wstring QvIniName;
  TPrinterSettings PrtSettings;
  // Where desktop shortcuts go (empty: the user's desktop).
  std::wstring DesktopDir;

  // The folder dialog and the mail settings dialog (MailDialog, without its
  // show-password box); tests replace them.
  std::function<bool(const std::wstring& Title, std::wstring& Folder)> SelectDirectory;
  std::function<bool(const std::wstring& Prompt, TMailData& Data)> ExecuteMailDialog;

 private:
  // The dialogs given, or the form's own, made and loaded on first use (each
  // a window of many controls that the start need not wait for).
  TMailDialog& MailDlg();
  TAppDialog& AppDlg();
  TTaskScheduleDialog& TaskDialog();
  void ReadCommandLine();
  void FillGroupList();
  void AddGroup(const std::wstring& Name);
  // Refuses (with an error box) a name that cannot be passed on a command line.
  bool AcceptGroupName(const std::wstring& Name) const;
  void MoveTask(int Delta);
  void SetDelaySeconds(int Seconds);
  TTaskProperties* CurrentGroup();
  // The group names as a comma list.
  std::wstring GroupNames() const;
  // The options proposed for a new scheduled task or shortcut.
  std::wstring ProposedOptions() const;
  // Widens what its caption (translated, at the form's resolution) needs,
  // moves what follows to the right and widens the window to hold it.
  void FitToCaptions();
  void ScaleItemHeights();

  std::vector<std::wstring> FArgs;
  std::wstring FIniOption;
  bool FForce = false;  // started for an unattended run
  std::wstring FIniReadError;  // the settings file could not be read: never write it
  bool FUpdating = false;      // controls being filled: their events do nothing
  bool FSchedulerAsked = false;
  TFormPtr<TMailDialog> FOwnMailDialog;
  TFormPtr<TAppDialog> FOwnAppDialog;
  TFormPtr<TTaskScheduleDialog> FOwnTaskDialog;
};

}  // namespace ostrelo
