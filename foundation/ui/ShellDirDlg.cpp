/*
 * Lets the user pick a folder in a modal dialog whose shell tree, folder line and optional file
 * list follow one another. A call to ChooseDirectory reaches the kept dialog's Execute, which
 * resolves the start folder through ChooseFolderRoot, moves the tree and returns the text of the
 * folder line. Tree changes write the line through TreeChange, and typing in the line moves the
 * tree through FolderTyped; the flags FSettingLine and FTyping keep the two from answering each
 * other. The settings file must be named by SetChooseDirectoryIni before the first use, because it
 * is read only when the dialog is created.
 */
#include "foundation/ui/ShellDirDlg.h"
#include "platform/rtl/Handles.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinShell.h"
#include "foundation/WinShellLinks.h"
#include "foundation/WindowPlace.h"
#include "foundation/ui/SelectDlg.h"
#include "foundation/ui/WinUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Services.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

std::wstring Dlg(const wchar_t* Text) { return dgettext(DialogsTextDomain, Text); }

// The order is shared with RootButtons and with TFolderChoice::Button: index 2 is the computer in
// all three, so an entry cannot move in one place alone.
const wchar_t* const RootNames[] = {L"rfDesktop", L"rfPersonal", L"rfMyComputer", L"rfNetwork"};
constexpr int MaxDirList = 15;

constinit TService<TFolderLinks> Links;

std::wstring WithoutDelimiter(const std::wstring& Path) {
  // The length test spares "C:\", since "C:" alone would mean the current folder of that drive.
  // "C:\Temp\" becomes "C:\Temp".
  if (Path.size() > 3 && Path.back() == L'\\') return Path.substr(0, Path.size() - 1);
  return Path;
}

std::wstring CurrentFolder() {
  wchar_t buf[MAX_PATH * 2] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH * 2, buf);
  // When the buffer is too small the call returns the size it needs instead of a length, so a
  // value at or above the buffer size counts as failure and gives an empty string.
  return n > 0 && n < MAX_PATH * 2 ? std::wstring(buf, n) : std::wstring();
}

}  // namespace

// ---- logic ----

TFolderChoice ChooseFolderRoot(const std::wstring& Path, const std::wstring& DefaultDir,
                               const std::function<bool(const std::wstring&)>& DirExists,
                               const std::wstring& Documents, const std::wstring& CurrentDir) {
  std::wstring p = Path.empty() ? DefaultDir : Path;
  if (p.empty()) return {L"rfDesktop", L"", 0};
  // Existence is tested before the network prefix, so a share that cannot be reached also falls
  // back to Documents. DefaultDir goes through the same test when it stands in for an empty Path.
  if (!DirExists(p)) return {L"rfMyComputer", Documents.empty() ? CurrentDir : Documents, 2};
  if (p.rfind(L"\\\\", 0) == 0) return {L"rfNetwork", p, 3};
  return {L"rfMyComputer", p, 2};
}

void AddToDirList(TStringList& DirList, const std::wstring& Path) {
  if (Path.empty()) return;
  const int i = DirList.IndexOf(Path);
  if (i >= 0) {
    // Removing the old entry first leaves room for the insertion below, so the trimming loop is
    // needed only for a new folder. With 15 entries, a new path drops the entry at index 14 and
    // the count ends at 15 again.
    DirList.Delete(i);
  } else {
    while (DirList.Count() >= MaxDirList) DirList.Delete(DirList.Count() - 1);
  }
  DirList.Insert(0, Path);
}

std::wstring FreeSpaceText(const std::wstring& Path) {
  if (Path.empty()) return L"";
  ULARGE_INTEGER avail{}, total{}, free{};
  // The trailing delimiter is required by the system call when the path is a network share. The
  // first figure is what the calling user may use, which a quota can make smaller than the free
  // space of the volume.
  if (!GetDiskFreeSpaceExW(AddPathDelimiter(Path).c_str(), &avail, &total, &free)) return L"";
  return FormatByteSize(false, true, L'\0', static_cast<int64_t>(avail.QuadPart)) + Dlg(DN_(L" free of ")) +
         FormatByteSize(false, true, L'\0', static_cast<int64_t>(total.QuadPart));
}

bool IsDriveRoot(const std::wstring& Path) {
  // Both "C:" and "C:\" pass, "C:\Temp" does not. Network share roots have no drive letter and are
  // not recognised here.
  const bool letter = Path.size() >= 2 && iswalpha(Path[0]) && Path[1] == L':';
  return letter && (Path.size() == 2 || (Path.size() == 3 && (Path[2] == L'\\' || Path[2] == L'/')));
}

bool TFolderLinks::IsLink(const std::wstring& Folder) {
  const DWORD a = GetFileAttributesW(Folder.c_str());
  // The invalid value has all bits set, so without the first test a missing folder would be
  // reported as a link.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool TFolderLinks::RemoveLink(const std::wstring& Folder) {
  // A read-only attribute would make the removal fail. RemoveDirectoryW applied to a link removes
  // the link and leaves the target's contents alone.
  SetFileAttributesW(Folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  return RemoveDirectoryW(Folder.c_str()) != FALSE;
}

TFolderLinks& FolderLinks() { return Links.Get(); }
TFolderLinks* SetFolderLinks(TFolderLinks* L) { return Links.Set(L); }

// Works recursively with a fixed Base and a growing SubPath, depth first: subfolders, then files,
// then the folder itself. The three counters are only ever incremented, so the caller must set
// them to zero before the outermost call.
void DeleteDirectory(const std::wstring& Base, const std::wstring& SubPath, bool DeleteBase, int& Errors,
                     int& FileCount, int& DirCount) {
  const std::wstring folder = SubPath.empty() ? WithoutDelimiter(Base) : AddPathDelimiter(Base) + SubPath;
  // Only the outermost call can name a drive root, because deeper calls have a non-empty SubPath.
  if (SubPath.empty() && IsDriveRoot(Base)) {
    ++Errors;
    return;
  }
  // A folder that is already gone is not an error and changes no counter.
  if (!DirectoryExists(folder)) return;
  // Subfolders always go; DeleteBase decides only about the outermost folder, which can thus be
  // emptied and kept.
  const bool removeSelf = DeleteBase || !SubPath.empty();
  if (FolderLinks().IsLink(folder)) {
    // Only the link goes; its target stays untouched.
    if (removeSelf) {
      if (FolderLinks().RemoveLink(folder)) ++DirCount;
      else ++Errors;
    }
    return;
  }
  // The names are collected completely before anything is deleted, so the search does not run over
  // a folder that is changing, and its handle is out of scope by the time the recursion starts.
  std::vector<std::wstring> dirs, files;
  WIN32_FIND_DATAW fd{};
  if (TFindHandle h{FindFirstFileW((AddPathDelimiter(folder) + L"*").c_str(), &fd)}) {
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) dirs.push_back(name);
      else files.push_back(name);
    } while (FindNextFileW(h.get(), &fd));
  }
  // Paths stay relative to Base: inside SubPath "a" the subfolder "b" is passed on as "a\b".
  const std::wstring prefix = SubPath.empty() ? L"" : SubPath + L"\\";
  for (const std::wstring& d : dirs) DeleteDirectory(Base, prefix + d, DeleteBase, Errors, FileCount, DirCount);
  bool allFiles = true;
  for (const std::wstring& f : files) {
    const std::wstring file = AddPathDelimiter(folder) + f;
    // DeleteFileW refuses read-only files, so the attributes are replaced first.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    if (DeleteFileW(file.c_str())) {
      ++FileCount;
    } else {
      ++Errors;
      allFiles = false;
    }
  }
  // Only failures among the folder's own files skip the removal; a subfolder that stayed makes
  // RemoveDirectoryW fail and adds another error. If a holds b and b holds a locked file, deleting
  // a counts two errors: one for the file, none for b, one for a.
  if (allFiles && removeSelf) {
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (RemoveDirectoryW(folder.c_str())) ++DirCount;
    else ++Errors;
  }
}

// ---- the dialog ----

namespace {

TShellDirDialog* KeptDialog = nullptr;
std::wstring DirIniName, DirIniSection;

// Declared after the two strings and therefore destroyed before them, so they still exist when it
// clears them at program end.
struct TDirIniReset {
  ~TDirIniReset() {
    DirIniName.clear();
    DirIniSection.clear();
  }
} DirIniReset;

TSpeedButton* SmallButton(TControl* Parent, int Left, const std::wstring& Hint) {
  auto* b = new TSpeedButton(Parent);
  b->SetBounds(Left, 4, 21, 21);
  b->SetHint(Hint);
  return b;
}

// An empty OnClick is allowed: the separator and the Cancel entry are built that way and do
// nothing.
TMenuItem* MenuItem(TPopupMenu* Menu, const std::wstring& Caption, TNotifyEvent OnClick) {
  auto* item = new TMenuItem(Menu);
  item->SetCaption(Caption);
  item->OnClick = std::move(OnClick);
  Menu->Items()->Add(item);
  return item;
}

}  // namespace

// Builds the whole layout in code. The widths add up to the client width: 407 for the folder side,
// 4 for the splitter and 390 for the file side make 801, and 390 is also the initial FFileWidth.
TShellDirDialog::TShellDirDialog() {
  SetCaption(DN_(L"Select directory"));
  SetBorderIcons(biSystemMenu);
  SetClientSize(801, 406);
  HintKey = true;

  PanelRight = new TPanel(this);
  PanelRight->BevelOuter = bvNone;
  PanelRight->SetBounds(411, 0, 390, 406);
  PanelRight->SetAlign(alClient);
  ShellListView = new TShellListView(PanelRight);
  ShellListView->SetAlign(alClient);
  ShellListView->AddColumn(DN_(L"Name"), 200);
  ShellListView->AddColumn(DN_(L"Size"), 80);
  ShellListView->AddColumn(DN_(L"Type"), 100);
  ShellListView->AddColumn(DN_(L"Modified"), 120);

  PanelLeft = new TPanel(this);
  PanelLeft->BevelOuter = bvNone;
  PanelLeft->SetBounds(0, 0, 407, 406);
  PanelLeft->SetAlign(alLeft);
  Splitter = new TSplitter(this);
  Splitter->SetBounds(407, 0, 4, 406);
  Splitter->MinSize = 1;
  Splitter->OnMoved = [this](TObject*) { SizeColumns(); };

  panRoot = new TPanel(PanelLeft);
  panRoot->BevelOuter = bvLowered;
  panRoot->SetBounds(0, 0, 96, 315);
  panRoot->SetAlign(alLeft);
  const wchar_t* const captions[] = {DN_(L"Desktop"), DN_(L"Documents"), DN_(L"Computer"), DN_(L"Network")};
  for (int i = 0; i < 4; ++i) {
    auto* b = new TSpeedButton(panRoot);
    // Buttons are 71 high at a pitch of 72, so the last one starts at 217 and ends at 288.
    // SetFileView derives the minimum height of the dialog from that edge.
    b->SetBounds(1, 1 + i * 72, 94, 71);
    b->SetCaption(captions[i]);
    // The shared group index makes the four buttons exclusive, so one being down releases the
    // others.
    b->GroupIndex = 1;
    b->OnClick = [this, i](TObject*) { SetRootButton(i); };
    RootButtons[i] = b;
  }
  RootButtons[2]->SetDown(true);

  Panel1 = new TPanel(PanelLeft);
  Panel1->BevelOuter = bvNone;
  Panel1->SetHeight(91);
  Panel1->SetAlign(alBottom);
  ShellTreeView = new TShellTreeView(PanelLeft);
  ShellTreeView->SetAlign(alClient);

  cbxFiles = new TCheckBox(Panel1);
  cbxFiles->SetCaption(DN_(L"Show files"));
  cbxFiles->SetBounds(8, 6, 200, 17);
  cbxFiles->OnClick = Bind(this, &TShellDirDialog::FilesClick);
  HomeBtn = SmallButton(Panel1, 316, DN_(L"Go to default folder"));
  UpBtn = SmallButton(Panel1, 340, DN_(L"One folder up"));
  NewBtn = SmallButton(Panel1, 364, DN_(L"Create new folder"));
  for (TSpeedButton* b : {HomeBtn, UpBtn, NewBtn}) b->SetAnchors(akTop | akRight);
  HomeBtn->OnClick = [this](TObject*) { GoHome(); };
  UpBtn->OnClick = [this](TObject*) { GoUp(); };
  NewBtn->OnClick = [this](TObject*) { CreateFolder(); };
  Label1 = new TLabel(Panel1);
  Label1->SetCaption(DN_(L"Directory:"));
  Label1->SetBounds(8, 28, 100, 13);
  cbxSelectedDir = new TComboBox(Panel1);
  cbxSelectedDir->SetBounds(8, 43, 391, 21);
  cbxSelectedDir->SetAnchors(akLeft | akTop | akRight);
  cbxSelectedDir->SetHint(DN_(L"Directory"));
  cbxSelectedDir->SetDropDownCount(15);
  cbxSelectedDir->OnChange = Bind(this, &TShellDirDialog::FolderTyped);
  // A folder picked from the list goes through SelectFolder, which may also switch the root,
  // instead of only changing the text.
  cbxSelectedDir->OnCloseUp = [this](TObject*) {
    const int i = cbxSelectedDir->ItemIndex();
    if (i >= 0) SelectFolder(cbxSelectedDir->Items[i]);
  };
  Label1->FocusControl = cbxSelectedDir;
  laVolHint = new TStaticText(Panel1);
  laVolHint->SetAutoSize(false);
  laVolHint->SetBounds(8, 70, 210, 15);
  btbOK = new TButton(Panel1);
  btbOK->SetCaption(DN_(L"OK"));
  btbOK->SetBounds(226, 64, 71, 25);
  btbOK->SetDefault(true);
  btbOK->ModalResult = mrOk;
  btbOK->OnClick = [this](TObject*) { AddToDirList(cbxSelectedDir->Text()); };
  btbCancel = new TButton(Panel1);
  btbCancel->SetCaption(DN_(L"Cancel"));
  btbCancel->SetBounds(300, 64, 101, 25);
  btbCancel->SetCancel(true);
  btbCancel->ModalResult = mrCancel;
  for (TButton* b : {btbOK, btbCancel}) b->SetAnchors(akTop | akRight);

  PopupMenu = new TPopupMenu(this);
  MenuItem(PopupMenu, DN_(L"Create folder"), [this](TObject*) { CreateFolder(); });
  MenuItem(PopupMenu, DN_(L"Delete folder"), [this](TObject*) { DeleteFolder(); });
  MenuItem(PopupMenu, L"-", nullptr);
  MenuItem(PopupMenu, DN_(L"Update"), [this](TObject*) { RefreshSelected(); });
  MenuItem(PopupMenu, DN_(L"Cancel"), nullptr);
  // Rereads the selected node each time the menu opens, so its commands start from the current
  // state of the disk.
  PopupMenu->OnPopup = [this](TObject*) { RefreshSelected(); };
  PopupMenu->Rebuild();
  ShellTreeView->PopupMenu = PopupMenu;
  ShellTreeView->OnChange = Bind(this, &TShellDirDialog::TreeChange);

  OnCreate = [this](TObject*) {
    // Symbols in place of glyphs; set after the translation of the texts.
    HomeBtn->SetCaption(L"\u2302");
    UpBtn->SetCaption(L"\u2191");
    NewBtn->SetCaption(L"+");
  };
  OnShow = Bind(this, &TShellDirDialog::FormShow);
  OnClose = Bind(this, &TShellDirDialog::FormClose);
  OnKeyDown = Bind(this, &TShellDirDialog::FormKeyDown);
  OnResize = [this](TObject*) { SizeColumns(); };
  OnActivate = [this](TObject*) {
    if (TTreeNode* n = ShellTreeView->Selected()) SendMessageW(ShellTreeView->Handle(), TVM_ENSUREVISIBLE, 0,
                                                                reinterpret_cast<LPARAM>(n->ItemId()));
    if (ShellTreeView->CanFocus()) ShellTreeView->SetFocus();
  };
  Position = poScreenCenter;
}

void TShellDirDialog::ResetPosition() { SetBounds(50, 50, Width(), Height()); }

// Index must be 0 to 3, as it is used for both the buttons and RootNames without a check.
void TShellDirDialog::SetRootButton(int Index) {
  for (int i = 0; i < 4; ++i) RootButtons[i]->SetDown(i == Index);
  ShellTreeView->SetRoot(RootNames[Index]);
}

void TShellDirDialog::SetFolderLine(const std::wstring& Text) {
  // The flag makes FolderTyped ignore a change raised by this assignment; otherwise the dialog's
  // own text would be handled as typing and move the tree again.
  FSettingLine = true;
  cbxSelectedDir->SetText(Text);
  FSettingLine = false;
  laVolHint->SetCaption(FreeSpaceText(Text));
}

void TShellDirDialog::SelectFolder(const std::wstring& Path) {
  const TFolderChoice c =
      ChooseFolderRoot(Path, FDefaultDir, [](const std::wstring& P) { return DirectoryExists(P); },
                       GetUserDocumentsFolder(), CurrentFolder());
  // The buttons are set directly, not through SetRootButton, because the root is set below inside
  // the try block.
  for (int i = 0; i < 4; ++i) RootButtons[i]->SetDown(i == c.Button);
  try {
    // The root comes first, since the path is then looked up in the tree below it.
    ShellTreeView->SetRoot(c.Root);
    if (c.Path.empty()) {
      ShellTreeView->SetSelected(nullptr);
    } else {
      ShellTreeView->SetPath(c.Path);
      if (TTreeNode* n = ShellTreeView->Selected()) n->Expand();
    }
  } catch (...) {
  }
}

// Unlike SelectFolder this keeps the current root and applies no fallback, so callers that need
// another root set it beforehand.
void TShellDirDialog::ShowFolder(const std::wstring& Path) {
  try {
    ShellTreeView->SetPath(Path);
    if (TTreeNode* n = ShellTreeView->Selected())
      SendMessageW(ShellTreeView->Handle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(n->ItemId()));
  } catch (...) {
  }
}

// Dir is both the start folder and the result, and is left unchanged when the dialog is not
// confirmed. Since the dialog is reused, each call sets the title, default folder and object types
// again, before the folder is selected.
bool TShellDirDialog::Execute(const std::wstring& ATitle, bool Hidden, bool FileView, bool ZipAsFiles,
                              const std::wstring& HomeDir, std::wstring& Dir) {
  SetCaption(ATitle);
  FDefaultDir = HomeDir;
  ShellTreeView->SetObjectTypes(Hidden ? otFolders | otHidden : TShellObjectTypes(otFolders));
  ShellTreeView->SetZipAsFiles(ZipAsFiles);
  ShellListView->ObjectTypes = Hidden ? otNonFolders | otHidden : TShellObjectTypes(otNonFolders);
  ShellListView->ZipAsFiles = ZipAsFiles;
  SelectFolder(Dir);
  SetFolderLine(ShellTreeView->Path());
  cbxFiles->SetVisible(FileView);
  SetFileView(FileView && cbxFiles->Checked());
  const int r = ShowModal();
  if (r != mrOk) return false;
  // The result comes from the line and not from the tree, because the two can differ: for a folder
  // shortcut TreeChange puts the target into the line.
  const std::wstring line = cbxSelectedDir->Text();
  // "C:\Temp" is returned as "C:\Temp\". An empty line stays empty, as a lone delimiter would name
  // the root of the current drive.
  Dir = line.empty() ? line : AddPathDelimiter(line);
  return true;
}

void TShellDirDialog::AddToDirList(const std::wstring& Path) {
  ::AddToDirList(DirList, Path);
  FillCombo();
}

void TShellDirDialog::FillCombo() {
  // The text is saved and put back because changing the style and the items may disturb it;
  // FSettingLine keeps FolderTyped out meanwhile. Without history the box is shown without a
  // drop-down list.
  const std::wstring text = cbxSelectedDir->Text();
  FSettingLine = true;
  cbxSelectedDir->SetStyle(DirList.Count() == 0 ? csSimple : csDropDown);
  cbxSelectedDir->Items.Assign(DirList);
  cbxSelectedDir->SetText(text);
  FSettingLine = false;
}

void TShellDirDialog::FormShow(TObject*) {
  HomeBtn->SetVisible(!FDefaultDir.empty());
  HomeBtn->SetHint(Dlg(DN_(L"Default: ")) + FDefaultDir);
  FillCombo();
  const std::wstring line = cbxSelectedDir->Text();
  if (!line.empty() && DirectoryExists(line)) ShowFolder(line);
}

void TShellDirDialog::TreeChange(TObject*, TTreeNode* Node) {
  // While FolderTyped moves the tree, the line belongs to the user and must not be overwritten;
  // FolderTyped sets the OK button and the free space itself.
  if (FTyping) return;
  TShellFolder* f = ShellTreeView->Folder(Node);
  // Virtual shell folders have no place in the file system and cannot be chosen.
  btbOK->SetEnabled(f && f->IsFileSystem());
  std::wstring line = f ? f->PathName : L"";
  if (f && f->IsLink()) {
    const std::wstring lnk = AddPathDelimiter(line) + L"target.lnk";
    std::wstring target, args, work, desc;
    // If the shortcut file is missing or cannot be read, the line keeps the folder's own path.
    if (FileExists(lnk) && ReadShellLinkInfo(lnk, target, args, work, desc)) line = target;
  }
  SetFolderLine(line);
}

void TShellDirDialog::FolderTyped(TObject*) {
  if (FSettingLine) return;
  const std::wstring text = cbxSelectedDir->Text();
  const bool exists = !text.empty() && DirectoryExists(text);
  // The tree follows only an existing folder, and never rewrites what is typed.
  if (exists) {
    FTyping = true;
    SelectFolder(text);
    FTyping = false;
  }
  // Set here because TreeChange returned early. While a half-typed name does not exist, the tree
  // stays where it was, OK is disabled and the free space is blank.
  btbOK->SetEnabled(exists);
  laVolHint->SetCaption(exists ? FreeSpaceText(text) : L"");
}

void TShellDirDialog::FilesClick(TObject*) { SetFileView(cbxFiles->Visible() && cbxFiles->Checked()); }

void TShellDirDialog::SetFileView(bool On) {
  // Shrunk by the user, the folder side keeps its width and the root
  // buttons their height above the bottom panel; the file list a strip.
  const int roots = RootButtons[3]->Top() + RootButtons[3]->Height() + MulDiv(2, PixelsPerInch(), 96);
  // With the layout as built at 96 pixels per inch, the minimum width is 407 without files and 407
  // + 4 + 120 = 531 with them; the minimum height is 217 + 71 + 2 + 91 = 381.
  SetMinClientSize(PanelLeft->Width() + (On ? Splitter->Width() + MulDiv(120, PixelsPerInch(), 96) : 0),
                   roots + Panel1->Height());
  if (On) {
    Splitter->SetVisible(true);
    PanelRight->SetVisible(true);
    SetClientWidth(PanelLeft->Width() + Splitter->Width() + FFileWidth);
    ShellTreeView->SetShellListView(ShellListView);
    const std::wstring line = cbxSelectedDir->Text();
    // Selects the folder again after the list has been attached to the tree, so that both show the
    // same folder.
    if (!line.empty() && DirectoryExists(line)) ShowFolder(line);
  } else {
    // The width is taken before the panel is hidden, and only if it was visible, so a second call
    // with On false does not replace the remembered value.
    if (PanelRight->Visible()) FFileWidth = PanelRight->Width();
    ShellTreeView->SetShellListView(nullptr);
    PanelRight->SetVisible(false);
    Splitter->SetVisible(false);
    SetClientWidth(PanelLeft->Width());
  }
  const std::wstring path = ShellTreeView->Path();
  SetFolderLine(path);
  btbOK->SetEnabled(!path.empty() && DirectoryExists(path));
  SizeColumns();
}

void TShellDirDialog::SizeColumns() {
  if (!Showing() || !PanelRight->Visible() || ShellListView->ColumnCount() < 4) return;
  TMeasureCanvas c;
  c.Font = ShellListView->Font();
  // The lower bound of 1 protects the division below.
  const int ch = std::max(c.TextWidth(L"0"), 1);
  const int chars = ShellListView->ClientWidth() / ch;
  // Widths are counted in digits: the last three columns take 44 and 4 stay spare, the name gets
  // the rest. A list 100 digits wide gives 52, 12, 15 and 17; at 40 the name would get -8 and is
  // raised to 4.
  const int widths[] = {chars - 48, 12, 15, 17};
  for (int i = 0; i < 4; ++i) ShellListView->SetColumnWidth(i, std::max(widths[i], 4) * ch);
}

void TShellDirDialog::RefreshSelected() { ShellTreeView->RefreshNode(ShellTreeView->Selected()); }

// A missing selection or a top node leads to the Computer root. Inside Documents the tree keeps
// its root as long as the parent is not the top node; otherwise the parent is shown under
// Computer.
void TShellDirDialog::GoUp() {
  TTreeNode* node = ShellTreeView->Selected();
  if (!node || !node->Parent()) {
    SetRootButton(2);
  } else if (ShellTreeView->Root() == L"rfPersonal" && node->Parent()->Level() > 0) {
    ShellTreeView->SetSelected(node->Parent());
  } else {
    // Read before the root changes, because that changes the selection the path comes from.
    const std::wstring parent = ParentFolder(ShellTreeView->Path());
    SetRootButton(2);
    ShowFolder(parent);
  }
  if (ShellTreeView->CanFocus()) ShellTreeView->SetFocus();
}

void TShellDirDialog::GoHome() {
  if (FDefaultDir.empty()) return;
  // Serves as the existence test and also changes the current directory of the process, which
  // SelectFolder may later use as a fallback through CurrentFolder.
  if (SetCurrentDirectoryW(FDefaultDir.c_str())) {
    // In the network view, or for a default such as "D:\", the default folder itself becomes the
    // root of the tree and the root buttons stay as they are.
    if (ShellTreeView->Root() == L"rfNetwork" || (FDefaultDir.size() == 3 && IsDriveRoot(FDefaultDir))) {
      ShellTreeView->SetRoot(FDefaultDir);
    } else {
      SetRootButton(2);
      ShowFolder(FDefaultDir);
    }
  } else {
    ErrorDialog(SafeFormat(Dlg(DN_(L"Directory not found:\r\n%s!")), {FDefaultDir}), 0);
    // A default folder that cannot be entered is also taken out of the history.
    const int i = DirList.IndexOf(FDefaultDir);
    if (i >= 0) DirList.Delete(i);
    FillCombo();
    if (cbxSelectedDir->Items.Count() > 0) cbxSelectedDir->SetItemIndex(0);
  }
  if (ShellTreeView->CanFocus()) ShellTreeView->SetFocus();
}

void TShellDirDialog::CreateFolder() {
  // Taken before the prompt, so the new folder goes where the prompt's title says.
  const std::wstring path = ShellTreeView->Path();
  std::wstring name;
  if (!InputQuery(path, Dlg(DN_(L"New subdirectory:")), name) || name.empty()) return;
  const std::wstring folder = AddPathDelimiter(path) + name;
  // Creates missing levels in between too, so entering "a\b" makes both folders.
  if (ForceDirectories(folder)) {
    SetRootButton(2);
    ShowFolder(folder);
  } else {
    ErrorDialog(SafeFormat(Dlg(DN_(L"Could not create directory:\r\n%s!")), {folder}), 0);
  }
}

void TShellDirDialog::DeleteFolder() {
  // What the user confirms is what goes, whatever moves meanwhile.
  const std::wstring path = WithoutDelimiter(ShellTreeView->Path());
  if (path.empty()) return;
  // Refused before the question is asked, which also covers the recycle bin path that does not
  // pass through DeleteDirectory.
  if (IsDriveRoot(path)) {
    ErrorDialog(SafeFormat(Dlg(DN_(L"A drive root cannot be deleted:\r\n%s!")), {path}), 0);
    return;
  }
  const int answer =
      ShowSelectDialog(Dlg(DN_(L"Delete directory")), SafeFormat(Dlg(DN_(L"Delete \"%s\"")), {path}), mtConfirmation,
                       fsBold, {Dlg(DN_(L"Definitely")), Dlg(DN_(L"To recycle bin"))}, L"", 0, -1, L"");
  if (answer < 0) return;
  // Moves the tree off the folder before it is deleted. The path was captured above, so the new
  // selection does not affect what is removed.
  GoUp();
  bool ok;
  // The low byte is the index of the chosen entry: 0 deletes for good, 1 moves to the recycle bin.
  if ((answer & 0xFF) == 1) {
    HRESULT hr = S_OK;
    int r = 0;
    if (WinVersion().PlatformId == VER_PLATFORM_WIN32_NT && WinVersion().Major > 5)
      hr = ShellDeleteFolder(Application->Handle(), AddPathDelimiter(path), true, false);
    else
      r = ShellDeleteFiles(Application->Handle(), AddPathDelimiter(path), L"", false, true);
    // The two shell functions report in different ways and only one of them runs; the other result
    // keeps its initial success value.
    ok = SUCCEEDED(hr) && r == 0;
    if (ok) InfoDialog(SafeFormat(Dlg(DN_(L"%s moved to Recycle Bin!")), {path}), 0);
  } else {
    int errors = 0, files = 0, dirs = 0;
    DeleteDirectory(path, L"", true, errors, files, dirs);
    ok = errors == 0;
    if (ok)
      InfoDialog(SafeFormat(Dlg(DN_(L"%u directories with %u files deleted!")),
                            {static_cast<unsigned>(dirs), static_cast<unsigned>(files)}),
                 0);
  }
  // An error can mean that part of the contents is already gone, as DeleteDirectory continues
  // after a failure.
  if (!ok) ErrorDialog(SafeFormat(Dlg(DN_(L"Error deleting directory:\r\n%s!")), {path}), 0);
  RefreshSelected();
}

// Setting Key to 0 marks a keystroke as handled. Return is consumed even when OK is disabled, and
// Ctrl combinations not listed here keep their Key.
void TShellDirDialog::FormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (Key == VK_F5 && Shift == TShiftState()) {
    RefreshSelected();
    Key = 0;
  } else if (Key == VK_RETURN && Shift == TShiftState()) {
    // Only while OK could be pressed.
    if (btbOK->Enabled()) ModalResult = mrOk;
    Key = 0;
  } else if (Shift == TShiftState(ssCtrl)) {
    const wchar_t c = static_cast<wchar_t>(towupper(Key));
    switch (c) {
      // Goes through the button's click, so the same handler runs as with the mouse.
      case L'C': ClickSpeedButton(RootButtons[2]); break;
      case L'D': ClickSpeedButton(RootButtons[1]); break;
      case L'H': GoHome(); break;
      case L'N': CreateFolder(); break;
      case L'T': ClickSpeedButton(RootButtons[0]); break;
      case L'U': GoUp(); break;
      case L'W': ClickSpeedButton(RootButtons[3]); break;
      default: return;
    }
    Key = 0;
  }
}

void TShellDirDialog::FormClose(TObject*, TCloseAction&) { SaveToIni(); }

void TShellDirDialog::SaveToIni() {
  if (FIniName.empty() || FIniSection.empty()) return;
  try {
    TMemIniFile ini(FIniName);
    // Erased first, so a history that became shorter leaves no old entries behind.
    ini.EraseSection(FIniSection);
    for (int i = 0; i < DirList.Count(); ++i) ini.WriteString(FIniSection, L"History" + std::to_wstring(i), DirList[i]);
    ini.WriteInteger(FIniSection, L"Top", Top());
    ini.WriteInteger(FIniSection, L"Left", Left());
    const int ppi = PixelsPerInch();
    // Sizes are converted with the current pixels per inch, and LoadFromIni reads them back the
    // same way; Top and Left are stored as they are.
    WriteSizeAt96(ini, FIniSection, L"Height", Height(), ppi);
    WriteSizeAt96(ini, FIniSection, L"DirWidth", PanelLeft->Width(), ppi);
    // A hidden file panel is stored with its remembered width.
    WriteSizeAt96(ini, FIniSection, L"FileWidth", PanelRight->Visible() ? PanelRight->Width() : FFileWidth, ppi);
    ini.WriteBool(FIniSection, L"Fileview", cbxFiles->Checked());
    ini.UpdateFile();
  } catch (...) {
  }
}

void TShellDirDialog::LoadFromIni(const std::wstring& IniName, const std::wstring& Section) {
  // Remembered before the early return, so a settings file that does not exist yet can still be
  // written on closing.
  FIniName = IniName;
  FIniSection = Section;
  if (!FileExists(IniName) || Section.empty()) return;
  TMemIniFile ini(IniName);
  DirList.Clear();
  for (int i = 0; i < MaxDirList; ++i) {
    const std::wstring s = ini.ReadString(Section, L"History" + std::to_wstring(i), L"");
    if (!s.empty()) DirList.Add(s);
  }
  const int top = ini.ReadInteger(Section, L"Top", 0);
  const int left = ini.ReadInteger(Section, L"Left", Left());
  const auto scaled = [&](const wchar_t* Key, int Default) {
    return ReadSizeAt96(ini, Section, Key, Default, PixelsPerInch());
  };
  const int height = scaled(L"Height", Height());
  PanelLeft->SetWidth(scaled(L"DirWidth", PanelLeft->Width()));
  // At least 50 pixels at 96 per inch, which is 75 at 144, so a tiny stored value cannot make the
  // file list vanish.
  FFileWidth = std::max(scaled(L"FileWidth", FFileWidth), MulDiv(50, PixelsPerInch(), 96));
  cbxFiles->SetChecked(ini.ReadBool(Section, L"Fileview", false));
  // A top of 0 stands for no stored position and centres the dialog on the primary monitor: a work
  // area 1040 high and a height of 406 leave 317 above it.
  if (top == 0) {
    const TRect work = Screen->PrimaryMonitor().WorkareaRect;
    SetBounds(work.Left + (work.Width() - Width()) / 2, work.Top + (work.Height() - height) / 2, Width(), height);
    Position = poScreenCenter;
  } else {
    SetBounds(left, top, Width(), height);
    Position = poDesigned;
  }
  Splitter->SetLeft(PanelLeft->Width());
  FillCombo();
}

// ---- creators ----

void SetChooseDirectoryIni(const std::wstring& IniName, const std::wstring& Section) {
  // Read once, when ChooseDirectoryEx creates the dialog; a later call has no effect on a dialog
  // that already exists.
  DirIniName = IniName;
  DirIniSection = Section;
}

bool ChooseDirectoryEx(const std::wstring& ATitle, bool Hidden, bool FileView, bool ZipAsFiles,
                       const std::wstring& HomeDir, std::wstring& Dir) {
  // Later calls reuse the dialog with its history and layout, so the settings are loaded only at
  // creation.
  if (!KeptDialog) {
    KeptDialog = new TShellDirDialog;
    KeptDialog->AfterConstruction();
    KeptDialog->LoadFromIni(DirIniName, DirIniSection);
  }
  return KeptDialog->Execute(ATitle, Hidden, FileView, ZipAsFiles, HomeDir, Dir);
}

bool ChooseDirectory(const std::wstring& ATitle, bool Hidden, bool FileView, const std::wstring& HomeDir,
                     std::wstring& Dir) {
  return ChooseDirectoryEx(ATitle, Hidden, FileView, true, HomeDir, Dir);
}

TShellDirDialog* ChooseDirectoryDialog() { return KeptDialog; }

void FreeChooseDirectoryDialog() {
  if (!KeptDialog) return;
  TShellDirDialog* d = KeptDialog;
  // Cleared before the dialog is destroyed, so ChooseDirectoryDialog never returns a dialog that
  // is going away; the next ChooseDirectoryEx creates a new one.
  KeptDialog = nullptr;
  TFormDeleter()(d);
}
