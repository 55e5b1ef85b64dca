// Main window of Sentrel: the monitored folders, the monitoring controls,
// the countdown, the log and the notification icon.
//
// The window owns a TMonitorControl (the monitoring without window) and
// with it the folders and their watches, and the screen's side of it: the
// reports (boxes, the log, the task and folder choices, the hint) and the
// notification icon. Handlers read the controls into plain values, call the
// control and show its display fields (ShowState).
// Every way of ending waits for the backup threads that still copy.
#pragma once
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "foundation/ui/ListSelectDlg.h"
#include "foundation/ui/NumEdit.h"
#include "watchdog/MonitorControl.h"
#include "watchdog/ui/Prgrss.h"
#include "watchdog/ui/SentrelScreen.h"
#include <memory>
#include <string>
#include <vector>

class TfrmSentrel : public TForm {
 public:
  // Args: the program's arguments (without the program); IniName: the
  // settings file, empty for the program's own; StartupFolder: the folder
  // of the startup link, empty for the user's Startup folder.
  explicit TfrmSentrel(std::vector<std::wstring> Args = {}, std::wstring IniName = L"",
                       std::wstring StartupFolder = L"");

  TLabel* laMonDirs;
  TCheckListBox* lbDirs;
  TLabel* laTask;
  TEdit* edTask;
  TButton* bbEdit;
  TLabel* laBuDest;
  TEdit* edBuDest;
  TLabel* laBuMethod;
  TLabel* laCompress;
  TButton* bbFilter;
  TLabel* laRetainBak;
  TRangeEdit* edBakCount;
  TNumUpDown* udBakCount;
  TButton* btnAdd;
  TButton* btnRemove;
  TGroupBox* gbSettings;
  TCheckBox* cbPeriodic;
  TRangeEdit* reInterval;
  TNumUpDown* udInterval;
  TComboBox* cbIntUnit;
  TCheckBox* cbSysTray;
  TGroupBox* gbNext;
  TClkProgress* cpWait;
  TLabel* laCount;
  TLabel* laFiles;
  TLabel* laNoSched;
  TButton* sbViewFiles;
  TLabel* laLog;
  TMemo* meLog;
  TButton* bbCopy;
  TButton* bbClear;
  TButton* bbShowLog;
  TCheckBox* cbWriteLog;
  TButton* bbStart;
  TButton* bbStop;
  TBitBtn* bbQuit;
  // Images of bbQuit: 0 quit, 1 move to background.
  std::unique_ptr<TImageList> ilExitButton;
  TButton* bbMenu;
  TPopupMenu* pmSettings;
  TMenuItem* pmiStartup;
  TMenuItem* pmiDefaultSize;
  TMenuItem* pmiHelp;
  TMenuItem* pmiInfo;
  TMenuItem* pmiCancel;
  TTimer* tmBackup;
  TTimer* tmStart;
  TPopupMenu* pmTaskbar;
  TMenuItem* pmiVelmora;  // drawn: the logo and the name in bold
  std::unique_ptr<TBitmap> QvLogo;
  TMenuItem* pmiStartImm;
  TMenuItem* pmiStartStop;
  TMenuItem* pmiProg;
  TMenuItem* pmiQuit;

  // Decides whether the window is shown (option force); always false.
  bool CheckForce();
  // The countdown's step (tmBackup).
  void tmBackupTimer(TObject* Sender);
  // Closes the start screen (once, 3 s after it showed).
  void tmStartTimer(TObject* Sender);
  TForm* StartScreen() const { return FStartScreen.get(); }
  void bbStartClick(TObject* Sender);
  void bbStopClick(TObject* Sender);
  void bbQuitClick(TObject* Sender);
  void pmiStartImmClick(TObject* Sender);
  void pmiStartStopClick(TObject* Sender);
  void pmiProgClick(TObject* Sender);
  void pmiQuitClick(TObject* Sender);
  // Chooses a log file, starting in the log folder, and shows it.
  void bbShowLogClick(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  // The status dialog, placed by the taskbar; result 11 requests a backup,
  // every result but Cancel shows the window.
  void ShowStatusDialog();
  // Checked: writes the startup link when missing; unchecked: removes it.
  void pmiStartupClick(TObject* Sender);
  const std::wstring& StartupLink() const { return FStartupLink; }

  // Task editing: a folder from a task file chosen by the user, removing the
  // selected folder after confirmation, editing its task in the main
  // program (QvPath) and checking it again afterwards.
  void btnAddClick(TObject* Sender);
  void btnRemoveClick(TObject* Sender);
  void bbEditClick(TObject* Sender);
  // The selected folder's filter.
  void bbFilterClick(TObject* Sender);
  // The pending files of the enabled folders in ChangedFiles, below the
  // button.
  void sbViewFilesClick(TObject* Sender);
  // The list of pending files, made when first shown (not before the
  // window).
  TListSelectDialog& ChangedFilesList();
  TFormPtr<TListSelectDialog> ChangedFiles;
  // An entry: its label one row height from the left, the run's image
  // (watching, copying, or an invalid folder) at the left edge.
  void lbDirsDrawItem(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);
  std::unique_ptr<TImageList> ilTasks;
  void lbDirsClick(TObject* Sender);
  void lbDirsDblClick(TObject* Sender);
  void lbDirsClickCheck(TObject* Sender);
  void edBakCountChange(TObject* Sender);
  // The details of the folder at Index (edTask, edBuDest, method, compression,
  // retained versions); ClearFolderDetails empties them.
  void ShowFolderDetails(int Index);
  void ClearFolderDetails();
  // Remove, Edit and Filter enabled for what they can do for the selected
  // folder (nothing without one).
  void ShowFolderButtons();
  // A unit of cbIntUnit in the style's combo-box colours, after a blank.
  void cbIntUnitDrawItem(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);
  // The main program, started by "Edit backup task".
  std::wstring QvPath;

  bool StartMonitoring();
  void StopMonitoring();
  // The interval of the controls; -1 when periodic backups are off.
  int IntervalFromControls() const;

  TMonitorControl& Control() { return FControl; }
  TTrayStatusIcon& TrayIcon() { return FTrayIcon; }
  const TSentrelOptions& Options() const { return FOptions; }
  bool GoStandby = false;
  // Message ids: "SentrelForce" and "TaskbarCreated".
  const UINT msgId;
  const UINT msgTaskbarCreated;

 protected:
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;

 private:
  void FormCreate(TObject* Sender);
  // Checks every folder and its task file again (log lines for the faults)
  // and shows the first folder.
  void FormShow(TObject* Sender);
  // The retain counter right of its label; cbWriteLog as wide as its
  // caption plus a margin, at the log's right edge.
  void PlaceRetainCounter();
  void PlaceWriteLog();
  // Buttons as wide as their captions; the details column (and with it the
  // window) as wide as its widest text, its counter row and its buttons
  // need; the log buttons in one row left of "Show log file".
  void FitToTexts();
  // Pictures (unless the application's tag is set) and the owner-drawn
  // combo box's item heights from OldDpi to NewDpi; the placed controls
  // again.
  void FormAfterMonitorDpiChanged(int OldDpi, int NewDpi);
  // Labels every entry with its position and folder, and sets its check mark.
  void ShowFolders();
  void ShowState();
  void ShowWindowAgain();
  void SetIntervalControls(int BuInterval);
  // Unit, range, value, step and hint of the interval editor.
  void SetIntervalRange(const TIntervalSetting& Setting);
  void cbSysTrayClick(TObject* Sender);
  // The selection, or the whole log without one, to the clipboard.
  void bbCopyClick(TObject* Sender);
  void cbIntUnitChange(TObject* Sender);
  void cbPeriodicClick(TObject* Sender);
  void StoreControls();

  TFormPtr<TForm> FStartScreen;
  // Before the control, which reports to them until it has gone.
  TSentrelScreen FScreen;
  TTrayStatusIcon FTrayIcon;
  TMonitorControl FControl;
  TSentrelOptions FOptions;
  std::vector<std::wstring> FArgs;
  std::wstring FStartupFolder, FStartupLink, FProgVersDate;
  bool FEditing = false;  // the main program edits a task
};
