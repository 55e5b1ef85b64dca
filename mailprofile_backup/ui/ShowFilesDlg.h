// A plain file view of one folder and its subfolders: a report list of
// folders and files whose navigation never leaves the folder it started in
// (RootName).
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/DateTime.h"
#include <cstdint>
#include <string>
#include <vector>

// One line of the view.
struct TShownFile {
  std::wstring Name;
  bool Folder = false;
  uint64_t Size = 0;
  TDateTime Modified = 0;  // local time
};
// Folders, then files, each sorted by name ignoring case; without "." and "..".
std::vector<TShownFile> ReadShownFiles(const std::wstring& Folder);
// Whether Folder lies below RootName (both ignoring case and a trailing "\").
bool CanGoUp(const std::wstring& Folder, const std::wstring& RootName);
// The parent of Folder with a trailing "\", never above RootName.
std::wstring FolderUp(const std::wstring& Folder, const std::wstring& RootName);
// The subfolder Name of Folder with a trailing "\"; Folder for a name that
// would leave it ("", ".", "..", one holding "\" or "/").
std::wstring FolderDown(const std::wstring& Folder, const std::wstring& Name);

class TShowFilesDialog : public TSuiteDialog {
 public:
  TShowFilesDialog();
  void AfterConstruction() override;
  using TForm::Show;
  // Shows Dir modally; an error box when it does not exist.
  void Show(const std::wstring& ATitle, const std::wstring& Dir);
  // Shows Folder (a folder at or below RootName) in the panel and the list.
  void OpenFolder(const std::wstring& Folder);

  TPanel* pnTop;
  TListView* lvFiles;
  TPanel* pnBottom;
  TButton* btnDirUp;
  TButton* btnClose;
  std::wstring RootName;
  std::wstring CurrentFolder;  // with trailing "\"

 private:
  void FormResize(TObject* Sender);
  void btnDirUpClick(TObject* Sender);
  void lvFilesDblClick(TObject* Sender);
  std::vector<TShownFile> FFiles;
};

void ShowFiles(const std::wstring& ATitle, const std::wstring& Dir);
