// TShellDirDialog: choose a folder in a shell tree with quick roots
// (Desktop, Documents, Computer, Network), an optional file list beside the
// tree, a combo box of the last 15 folders, free-space information, and
// folder creation and deletion. One dialog per program is kept from its
// first use to the end; its history, position and layout go to a section
// of a settings file whenever it closes.
//
// Deleting: the folder confirmed is captured before anything moves, and
// exactly that folder goes; a drive root never does. DeleteDirectory never
// descends into a link (junction, directory symbolic link): it removes the
// link itself. Whether a folder is a link, and removing one, go through
// TFolderLinks (Wine makes no junctions; tests mark folders as links).
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/Menus.h"
#include "platform/forms/ShellCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include <functional>
#include <string>

// ---- logic without a window ----

// What the dialog shows for a folder: the tree's root, the folder to select
// (empty: none) and the root button that is down (0 Desktop, 1 Documents,
// 2 Computer, 3 Network).
struct TFolderChoice {
  std::wstring Root;
  std::wstring Path;
  int Button = 2;
  bool operator==(const TFolderChoice&) const = default;
};
// Path empty: DefaultDir. Still empty: the desktop without selection. A
// folder that does not exist: Documents (or CurrentDir when that is empty)
// under the computer. An existing "\\" path: under the network; any other
// under the computer.
TFolderChoice ChooseFolderRoot(const std::wstring& Path, const std::wstring& DefaultDir,
                               const std::function<bool(const std::wstring&)>& DirExists,
                               const std::wstring& Documents, const std::wstring& CurrentDir);

// Puts Path at the top of the recent folders (15 at most, the oldest
// dropped); a folder already there (ignoring case) moves up and takes
// Path's spelling. An empty Path changes nothing.
void AddToDirList(TStringList& DirList, const std::wstring& Path);
// "<available> free of <total>" for the volume of Path; empty when unknown.
std::wstring FreeSpaceText(const std::wstring& Path);
// "C:\", "C:" (any letter).
bool IsDriveRoot(const std::wstring& Path);

// What DeleteDirectory asks about links.
class TFolderLinks {
 public:
  virtual ~TFolderLinks() = default;
  // The folder is a reparse point (junction, symbolic link).
  virtual bool IsLink(const std::wstring& Folder);
  // Removes the link itself, never what it points to.
  virtual bool RemoveLink(const std::wstring& Folder);
};
// The links in use; SetFolderLinks(nullptr) restores the system's. Returns
// the previously installed ones (nullptr: the system's).
TFolderLinks& FolderLinks();
TFolderLinks* SetFolderLinks(TFolderLinks* Links);

// Deletes the files and subfolders of Base (+ "\" + SubPath), and the folder
// itself when DeleteBase or SubPath is not empty, counting deleted files and
// folders and the failures. A folder keeps when anything in it could not be
// deleted. Links are removed, not entered. A drive root is never deleted
// (one error).
void DeleteDirectory(const std::wstring& Base, const std::wstring& SubPath, bool DeleteBase, int& Errors,
                     int& FileCount, int& DirCount);

// ---- the dialog ----

class TShellDirDialog : public TSuiteDialog {
 public:
  TShellDirDialog();
  bool Execute(const std::wstring& ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const std::wstring& HomeDir,
               std::wstring& Dir);
  void LoadFromIni(const std::wstring& IniName, const std::wstring& Section);
  void ResetPosition();
  void SelectFolder(const std::wstring& Path);
  void AddToDirList(const std::wstring& Path);
  // The popup menu's actions and the buttons.
  void DeleteFolder();
  void CreateFolder();
  void GoUp();
  void GoHome();
  void SetRootButton(int Index);

  TPanel* PanelLeft;
  TPanel* panRoot;
  TSpeedButton* RootButtons[4];  // Desktop, Documents, Computer, Network
  TShellTreeView* ShellTreeView;
  TPanel* Panel1;
  TCheckBox* cbxFiles;
  TSpeedButton* HomeBtn;
  TSpeedButton* UpBtn;
  TSpeedButton* NewBtn;
  TLabel* Label1;
  TComboBox* cbxSelectedDir;
  TStaticText* laVolHint;
  TButton* btbOK;
  TButton* btbCancel;
  TSplitter* Splitter;
  TPanel* PanelRight;
  TShellListView* ShellListView;
  TPopupMenu* PopupMenu;
  TStringList DirList;

 private:
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void TreeChange(TObject* Sender, TTreeNode* Node);
  void FolderTyped(TObject* Sender);
  void FilesClick(TObject* Sender);
  void SetFileView(bool On);
  void ShowFolder(const std::wstring& Path);
  void FillCombo();
  void SetFolderLine(const std::wstring& Text);
  void SaveToIni();
  void SizeColumns();
  void RefreshSelected();

  std::wstring FDefaultDir, FIniName, FIniSection;
  // Width of the file panel, also while it is hidden.
  int FFileWidth = 390;
  bool FTyping = false;
  bool FSettingLine = false;
};

void SetChooseDirectoryIni(const std::wstring& IniName, const std::wstring& Section);
bool ChooseDirectoryEx(const std::wstring& ATitle, bool Hidden, bool FileView, bool ZipAsFiles,
                       const std::wstring& HomeDir, std::wstring& Dir);
bool ChooseDirectory(const std::wstring& ATitle, bool Hidden, bool FileView, const std::wstring& HomeDir,
                     std::wstring& Dir);
// The kept dialog (nullptr before the first use); freeing it saves nothing.
TShellDirDialog* ChooseDirectoryDialog();
void FreeChooseDirectoryDialog();
