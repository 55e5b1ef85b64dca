// Main window of Tellvane.
//
// The window holds the backup logic (TMailBackup) and its screen reports and
// questions (TScreenUi).
// Made with the command line, it reads the settings and finds the profiles;
// CheckForce then runs an unattended backup, after which the window is
// never shown.
//
// The window edits Backup->Task and the window fields of Backup: ShowTask
// fills the controls from them with the handlers suspended, ReadControls
// reads them back. The handlers run the rules of MainRules.h on the
// option controls' state. A changed task is written before another
// profile is loaded and before the window closes; when that write fails the
// profile stays and the window stays open. A window that closes before it
// showed a profile (no profile found, a choice cancelled) writes nothing.
#pragma once
#include "mailprofile_backup/MainRules.h"
#include "mailprofile_backup/ui/ScreenUi.h"
#include "foundation/ui/CheckCtrls.h"
#include "foundation/ui/NumEdit.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/OwnerDrawCombo.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/CmdLine.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TmMailer;
class TWinTaskScheduler;
class TTaskScheduleDialog;

namespace tellvane {

class TMainForm : public TForm {
 public:
  explicit TMainForm(const std::vector<std::wstring>& Args = {},
                     TMailBackupPaths Paths = SystemPaths());
  ~TMainForm() override;

  // The unattended run; true when it ran (the window is then not shown).
  bool CheckForce();

  TScreenUi Ui;
  std::unique_ptr<TMailBackup> Backup;
  std::unique_ptr<TmMailer> mMailer;
  std::unique_ptr<TWinTaskScheduler> TaskScheduler;
  // Connects to the Task Scheduler once, when the wizard is first needed:
  // nothing the window shows depends on the scheduler, so the start never
  // waits for the service. TaskSchedStatus holds the result.
  HRESULT ConnectScheduler();
  HRESULT TaskSchedStatus = E_FAIL;
  // The wizard, made on first use (a window of many controls that the start
  // need not wait for); null without the Task Scheduler.
  TTaskScheduleDialog* TaskDialog();

  // Replaceable for tests: the user's desktop folder (with trailing "\"),
  // the program's own exe, the placeholder picker, the volume label of a
  // path's drive (empty: none).
  std::function<std::wstring()> DesktopFolder;
  std::wstring ExePath;
  std::function<std::wstring(TPoint Pos)> PickPlaceholder;
  std::function<std::wstring(const std::wstring& Path)> VolumeLabel;
  // The exe's file date as text, for the info box.
  std::wstring ProgVersDate;

  // ---- controls ----
  // The controls of the pages "Options", "Status window" and "Selections"
  // are made when their page first shows (null until then); meanwhile the
  // values they show live in Backup and in the option record.
  TLabeledEdit *leProfile, *leMailDir, *leBackupDir;
  TButton *bbProfile, *bbShowFiles, *btnVolume, *btnPlaceholder, *btDest;
  TCheckBox* cbCalendar;
  TPageControl* pcOptions;
  TTabSheet *tsSettings, *tsOptions, *tsStatus, *tsSelections;
  TCheckGroupBox* gbEncrypt;
  TCheckBox* cbFixPwd;
  TButton* btnCryptPassword;
  TRadioGroup* rgLog;
  TCheckBox* cbNoComp;
  TCheckBox *cbSync = nullptr, *cbSyncRecycle = nullptr, *cbMail = nullptr;
  TButton* MailBtn = nullptr;
  TOwnerDrawCombo* cbxStatus = nullptr;
  TPanel* paStat = nullptr;
  TRangeEdit* reWait = nullptr;
  TNumUpDown* udWait = nullptr;
  TCheckBox* cbStatusOnTop = nullptr;
  TLabel *laExcludedFiles = nullptr, *laExcludedTypes = nullptr;
  TListBox *lbExcludedFiles = nullptr, *lbExcludedTypes = nullptr;
  TButton *bbEditFiles = nullptr, *bbEditTypes = nullptr;
  TButton *bbShowLog, *bbWinTask, *bbBackupShortcut, *bbBackup, *bbRestore, *bbMove;
  TLabel* laProg;
  TButton *bbHelp, *bbInfo, *bbQuit;

  // ---- handlers ----
  void FormShow(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormHelp(TObject* Sender);
  void FormAfterMonitorDpiChanged(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void bbProfileClick(TObject* Sender);
  void bbShowFilesClick(TObject* Sender);
  void btDestClick(TObject* Sender);
  void leBackupDirChange(TObject* Sender);
  void btnVolumeClick(TObject* Sender);
  void btnPlaceholderClick(TObject* Sender);
  void gbEncryptClick(TObject* Sender);
  void cbFixPwdClick(TObject* Sender);
  void cbFixPwdMouseDown(TObject* Sender);
  void btnCryptPasswordClick(TObject* Sender);
  void cbSyncClick(TObject* Sender);
  void SetChanged(TObject* Sender);
  void cbMailClick(TObject* Sender);
  void MailBtnClick(TObject* Sender);
  void cbxStatusCloseUp(TObject* Sender);
  void cbxStatusDrawItem(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);
  void bbEditFilesClick(TObject* Sender);
  void bbEditTypesClick(TObject* Sender);
  void bbBackupClick(TObject* Sender);
  void bbRestoreClick(TObject* Sender);
  void bbMoveClick(TObject* Sender);
  void bbWinTaskClick(TObject* Sender);
  void bbBackupShortcutClick(TObject* Sender);
  void bbShowLogClick(TObject* Sender);
  void bbInfoClick(TObject* Sender);
  void bbHelpClick(TObject* Sender);
  void bbQuitClick(TObject* Sender);

  // The list editor on the comma list List; true on OK.
  bool EditFilterList(const std::wstring& Caption, std::wstring& List);

  // ---- routines ----
  // The current profile's task into the controls, handlers suspended;
  // Changed becomes false.
  void ShowTask();
  // The controls into Backup's task and window fields.
  void ReadControls();
  // Backup's status window fields into the page "Status window", if made.
  void ShowStatusControls();
  // The option record's part of the page "Options" into it, if made.
  void ShowOptionsPage();
  // Writes the task when Changed; false when the write failed.
  bool StoreChangedTask();
  // Makes Profile the current one and loads its task.
  void ChangeProfile(const std::wstring& Profile);
  TOptionControls ReadOptionControls() const;
  void ShowOptionControls(const TOptionControls& C);
  // Where boxes and dialogs show: below the top part (profile and folder).
  TPoint BelowTopPanel() const;
  // List heights after a change of the pixel density.
  void ScaleLists();

 private:
  TFormPtr<TTaskScheduleDialog> FTaskScheduleDialog;
  void MakeOptionsPage();
  void MakeStatusPage();
  void MakeSelectionsPage();
  // The backup folder (date placeholders replaced) made, the task written.
  bool PrepareTaskRun();
  void FillExclusionLists();
  bool FLoading = false;      // ShowTask fills the controls
  // FormShow got as far as the profile: the controls hold the settings and
  // the task. A window closed before that writes neither.
  bool FShown = false;
  bool FSchedulerAsked = false;
  std::wstring FIdleCaption;  // the caption while no run is under way
  bool FPromptArmed = false;  // a press on "Use fixed password" came first
  int FCryptMode = 0;         // the encryption mode, kept while encryption is off
  // The option controls as last shown: the page "Options" while not made.
  TOptionControls FOptions{.RecycleEnabled = true};  // as the page makes its controls
};

}  // namespace tellvane
