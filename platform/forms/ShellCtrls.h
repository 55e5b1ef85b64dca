// Controls over the shell namespace: a folder tree (TShellTreeView) and a
// file list linked to it (TShellListView); beside them a splitter, and
// InputQuery, the one-line question box.
//
// The tree keeps, per node, the absolute item identifier list of its shell
// item; children are enumerated through IShellFolder when a node expands
// for the first time, so the tree grows as the user opens it. The roots are
// "rfDesktop", "rfPersonal", "rfMyComputer", "rfNetwork" or a folder path.
// The shell is used on the main thread, with COM initialised by the caller
// (the programs' start-up does; tests do in their main).
#pragma once
#include "platform/forms/ComCtrls.h"
#include <shlobj.h>
#include <memory>
#include <string>
#include <vector>

// An owned absolute item identifier list.
struct TPidlDeleter {
  void operator()(ITEMIDLIST* P) const { CoTaskMemFree(P); }
};
using TPidl = std::unique_ptr<ITEMIDLIST, TPidlDeleter>;

enum TShellObjectType { otFolders, otNonFolders, otHidden };
using TShellObjectTypes = TFlags<TShellObjectType>;
TShellObjectTypes FlagSetOf(TShellObjectType);

// One item of the namespace under a node or in the list.
struct TShellFolder {
  TPidl AbsoluteID;
  std::wstring DisplayName;
  std::wstring PathName;  // file-system path, empty for virtual items
  ULONG Attributes = 0;   // SFGAO_*
  bool IsFileSystem() const { return (Attributes & SFGAO_FILESYSTEM) != 0; }
  bool IsLink() const { return (Attributes & SFGAO_LINK) != 0; }
};

class TShellListView;

class TShellTreeView : public TTreeView {
 public:
  explicit TShellTreeView(TControl* AParent);
  ~TShellTreeView() override;

  // "rfDesktop", "rfPersonal", "rfMyComputer", "rfNetwork" or a folder.
  const std::wstring& Root() const { return FRoot; }
  void SetRoot(const std::wstring& Value);
  TShellObjectTypes ObjectTypes() const { return FObjectTypes; }
  // Rebuilds the tree when it changes.
  void SetObjectTypes(TShellObjectTypes Value);
  // Zip files (stream folders) are shown as folders unless this is on.
  bool ZipAsFiles() const { return FZipAsFiles; }
  void SetZipAsFiles(bool Value);

  // The file-system path of the selected folder (empty for virtual ones).
  std::wstring Path() const;
  // Selects the folder Path, opening the nodes on the way; raises
  // EShellError when it is not below the root.
  void SetPath(const std::wstring& Value);
  // The shell item of a node (nullptr for none).
  TShellFolder* Folder(TTreeNode* Node) const;
  TShellFolder* SelectedFolder() const { return Folder(Selected()); }
  // Enumerates the children of Node again (keeping it expanded when it was).
  void RefreshNode(TTreeNode* Node);
  // The list that shows the files of the selected folder (nullptr: none).
  void SetShellListView(TShellListView* Value);
  // Fills Node's children now (as expanding does).
  void PopulateNode(TTreeNode* Node);

 protected:
  LRESULT CNNotify(NMHDR& N, bool& Handled) override;
  // A right click selects the node under the mouse before its menu shows.
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;

 private:
  void Rebuild();
  TTreeNode* AddNode(TTreeNode* Parent, TPidl Pidl);
  void SelectionChanged(TTreeNode* Node);

  std::wstring FRoot = L"rfMyComputer";
  TShellObjectTypes FObjectTypes = otFolders;
  bool FZipAsFiles = true;
  std::vector<std::unique_ptr<TShellFolder>> FFolders;
  TShellListView* FListView = nullptr;
  HIMAGELIST FImages = nullptr;
};

// The files of a folder, sorted by name: name, size, type and time of
// change, in four columns that the owner adds with its own captions. The
// folder is read straight from the file system (the shell takes
// milliseconds an item) into a virtual list: the window asks for the rows
// in view only, and a type name comes from the shell once per extension
// when a row first shows it.
class TShellListView : public TListView {
 public:
  explicit TShellListView(TControl* AParent);
  // The folder whose items are listed (a file-system path).
  const std::wstring& Folder() const { return FFolder; }
  void SetFolder(const std::wstring& Value);
  TShellObjectTypes ObjectTypes = otNonFolders;
  // Zip files are listed with the files when this is on.
  bool ZipAsFiles = true;
  void Refresh() { Fill(); }
  std::wstring CellText(int Index, int Column) const override;

 private:
  struct TFile {
    std::wstring Name;
    uint64_t Size = 0;
    FILETIME Modified{};
    size_t Type = 0;  // index into FTypes
  };
  struct TFileType {
    std::wstring Extension;
    mutable std::wstring Name;  // from the shell when first shown
    mutable bool Known = false;
  };
  void Fill();
  std::wstring FFolder;
  std::vector<TFile> FFiles;
  std::vector<TFileType> FTypes;
};

class EShellError : public std::exception {
 public:
  explicit EShellError(const char* Msg) : FMsg(Msg) {}
  const char* what() const noexcept override { return FMsg; }

 private:
  const char* FMsg;
};

// A bar between two aligned controls that the user drags to resize the one
// it follows (the control aligned to the same side just before it).
class TSplitter : public TCustomContainer {
 public:
  explicit TSplitter(TControl* AParent);
  int MinSize = 30;
  TNotifyEvent OnMoved;
  // Moves the splitter as a drag by Delta pixels would.
  void MoveBy(int Delta);

 protected:
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  void Paint(TCanvas& Canvas) override;

 private:
  TControl* Target() const;
  bool FDragging = false;
  int FStartX = 0;
};

// Asks for one line of text; true on OK (Value then holds the text).
bool InputQuery(const std::wstring& ACaption, const std::wstring& APrompt, std::wstring& Value);
