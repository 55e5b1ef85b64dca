// Main window of Ferrowen: the connected devices, the chosen one's folder
// tree (several folders picked with Ctrl and Shift, in the order picked),
// the files of a folder, the job's settings and the progress log.
//
// Everything the program does goes through its TDeviceBackup (Backup), which
// tells and asks through ScreenReports; the window shows and edits
// Backup.Job (ShowJob fills the controls, ReadJob reads them back) and shows
// Backup.Log. The tree's selection is the job's
// folder list. While a run is in progress the controls that would start
// another one, load a task or change the device are disabled and closing
// is refused.
#pragma once
#include "device_backup/DeviceBackup.h"
#include "device_backup/DeviceView.h"
#include "device_backup/ui/DeviceScreenReports.h"
#include "foundation/ui/HListBox.h"
#include "foundation/ui/NumEdit.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/OwnerDrawCombo.h"
#include "platform/forms/StdCtrls.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TMainForm : public TForm {
 public:
  // Args: the program's arguments (without the program).
  explicit TMainForm(std::vector<std::wstring> Args = {});
  ~TMainForm() override;
  // Where the start step that closes the window leaves the program's exit
  // code (TDeviceBackup::ExitCode); nullptr: nowhere.
  int* ExitCode = nullptr;

  TListBox* lbDevices;
  TButton* bbRefresh;
  TImage* imgWarning;
  TGroupBox* gbDevice;
  TLabel *laManu, *laDesc, *laType, *laPower, *laFirmware;
  TTreeView* tvObjects;
  TListView* lvFiles;
  TPanel* paFileProc;
  TCheckBox* cbComp;
  // The compression's own controls are made when "Compress files" is first
  // checked (nullptr before).
  TCheckBox* cbZipComp = nullptr;
  TLabel* lbComp = nullptr;
  TListBox* NoCompList = nullptr;
  TBitBtn* bbNoComp = nullptr;
  TGroupBox* gbFilter;
  TEdit* edFilterMask;
  TLabel* lbRegular;
  TButton* FilterBtn;
  TGroupBox* gbTimeSlot;
  TOwnerDrawCombo* cbTimeSlot;
  // A mode's controls are made when a mode first shows them (nullptr
  // before); TmPeriod holds their values meanwhile.
  TDateTimePicker* FromDate = nullptr;
  TDateTimePicker* ToDate = nullptr;
  TRangeEdit* reDays = nullptr;
  TNumUpDown* udDays = nullptr;
  TLabel *lbFrom = nullptr, *lbTo = nullptr, *lbDays = nullptr;
  TRadioGroup* rgOverwrite;
  THistoryCombo* edDestDir;
  TBitBtn* bbPhDir;
  TBitBtn* bbDestDir;
  TCheckBox* cbArchive;
  TEdit* edLastDir;
  TButton *bbStart, *bbOpen, *bbSave, *bbSaveAs, *bbShortcut, *bbReset, *bbInfo, *bbHelp, *bbQuit;
  TMemo* meProgress;
  TButton* bbCopy;
  TTimer* tmStart;
  TOpenDialog* OpenDialog;
  TSaveDialog* SaveDialog;
  std::unique_ptr<TImageList> imlFiles;  // 0/1 sort arrows, 3.. content types

  TDeviceBackup Backup;
  // What Backup tells and asks, shown in this window.
  TDeviceScreenReports ScreenReports{*this};

  // The placeholder picker: True with the chosen placeholder. The folder
  // picker: True with the chosen folder (Dir holds the start). Unset: the
  // buttons do nothing.
  std::function<bool(TPoint Pos, std::wstring& Placeholder)> PickPlaceholder;
  std::function<bool(const std::wstring& Title, std::wstring& Dir)> PickDirectory;
  // Opens a topic of the help file (default: ShowHelpTopic).
  std::function<void(const std::wstring& Topic)> ShowHelp;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormResize(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormHelp(TObject* Sender);
  // Narrows the window to its monitor's work area where it is wider (the
  // right-hand column gives the width).
  void FitIntoMonitor();
  // The device group's values right of their widest caption.
  void PlaceDeviceValues();
  static constexpr int DesignClientWidth = 960;
  static constexpr int RefreshWidth = 170;  // bbRefresh's, at 96 dpi
  // Pixels the device column gave to the right-hand one.
  int FFromDeviceColumn = 0;
  void tmStartTimer(TObject* Sender);
  void lbDevicesClick(TObject* Sender);
  void bbRefreshClick(TObject* Sender);
  void tvObjectsClick(TObject* Sender);
  void tvObjectsKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void tvObjectsExpanding(TObject* Sender, TTreeNode* Node, bool& AllowExpansion);
  void lvFilesColumnClick(TObject* Sender, int Column);
  void lvFilesCompare(TObject* Sender, TListItem* Item1, TListItem* Item2, int& Compare);
  void cbCompClick(TObject* Sender);
  void bbNoCompClick(TObject* Sender);
  void FilterBtnClick(TObject* Sender);
  void cbTimeSlotCloseUp(TObject* Sender);
  void FromDateChange(TObject* Sender);
  void ToDateChange(TObject* Sender);
  void ConfigChange(TObject* Sender);
  void bbPhDirClick(TObject* Sender);
  void bbDestDirClick(TObject* Sender);
  void bbResetClick(TObject* Sender);
  void bbInfoClick(TObject* Sender);
  void bbCopyClick(TObject* Sender);
  void bbQuitClick(TObject* Sender);
  void bbOpenClick(TObject* Sender);
  void bbSaveClick(TObject* Sender);
  void bbSaveAsClick(TObject* Sender);
  void bbShortcutClick(TObject* Sender);
  void bbStartClick(TObject* Sender);

  // ---- routines ----
  int LoadDeviceList(const std::wstring& Heading);
  void SelectDevice(int Index, bool SelectAll);
  void ShowDeviceInfo();
  // The tree of the open device anew (one top node, its storages).
  void ShowDirectoryTree();
  void AddFolderNodes(TTreeNode* Node, int ObjectIndex);
  void ShowFolderFiles(int Index);
  // Selects the tree nodes of the job's folders in their order, expanding
  // the ancestors of deeper ones.
  void SelectJobFolders();
  void SetEditStatus(TEditStatus Status);
  void UpdateCompressionControls();
  void ShowFilterText();
  void ShowTimePeriod();
  void ReadTimePeriod();
  void ShowTimeSlotControls();
  // Job into the controls and back.
  void ShowJob();
  void ReadJob();
  // The job's folders from the tree's selection, in the order picked.
  std::vector<std::wstring> SelectedFolders() const;
  // The caption with the task's name.
  void UpdateCaption();
  // Controls that must not act during a run.
  void SetRunning(bool Value);

  int PHeight = 0;  // design height of paFileProc (96 dpi)
  // The main program (its version shows in the information box); empty: not found.
  std::wstring QvPath;

  void StyleChanged() override;
  // Backup.Log into meProgress, scrolled to its end.
  void ShowLog();

 private:
  // The device names, the open device's selected.
  void ShowDeviceList();
  // Fills a node's children on its first expansion.
  void FillNode(TTreeNode* Node);
  TTreeNode* NodeOfObject(TTreeNode* Parent, int ObjectIndex) const;
  void MakeImages();
  // Makes the time slot's controls that Show needs and do not exist yet,
  // showing TmPeriod's values.
  void MakeTimeSlotControls(const TTimeSlotControls& Show);
  // Makes the compression's controls once, showing the job's types.
  void MakeCompressionControls();
  // The job's types of files not to compress into NoCompList.
  void ShowNoCompTypes();

  TLabel* FDeviceCaptions[5] = {};
  std::wstring UserPath, AppPath;
  std::wstring ProgVersName, ProgVersDate;
  std::vector<std::wstring> FArgs;
  TDeviceSettings FSettings;
  TTextFilter FFilter{true, true};
  TTimePeriod TmPeriod;
  bool FShowing = false;  // ShowJob is filling the controls
  HWND FRunFocus = nullptr;  // the focus when a run started
  // What meProgress holds of the log: its generation, line count, last line
  // and where that line starts; whether it paints, and when it may again.
  static constexpr ULONGLONG kLogPaintMs = 200;
  int FShownGeneration = -1;
  size_t FShownCount = 0, FShownLastStart = 0;
  std::wstring FShownLast;
  bool FLogRedraw = true;
  bool FLogHidden = false;  // its visible bit cleared while it does not paint
  ULONGLONG FLogPaintDue = 0;
};
