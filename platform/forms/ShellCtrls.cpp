/*
 * Shows shell folders in a tree that fills in as it is opened, lists the files of the selected
 * folder, and adds a splitter and a one-line question dialog. A tree node's Data points to a
 * record owned by FFolders, so the nodes must go before the records. A change of selection hands
 * the tree's path to the linked list, which reads the directory, sorts the files and reports a row
 * count; cell texts are made later, on request.
 */
#include "platform/forms/ShellCtrls.h"
#include "platform/rtl/Handles.h"
#include "platform/forms/FormBuilder.h"
#include "platform/rtl/SysUtils.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>

TShellObjectTypes FlagSetOf(TShellObjectType);

namespace {

// A COM pointer released when it goes.
template <class T>
struct TComRef {
  T* P = nullptr;
  ~TComRef() {
    if (P) P->Release();
  }
  T* operator->() const { return P; }
  // Gives an out parameter the raw slot. Nothing is released first, so it is meant for a reference
  // that is still empty.
  T** operator&() { return &P; }
  explicit operator bool() const { return P != nullptr; }
};

// The folder object of an absolute identifier list (the desktop for the empty list).
bool BindFolder(PCIDLIST_ABSOLUTE Pidl, IShellFolder** Folder) {
  TComRef<IShellFolder> desktop;
  if (FAILED(SHGetDesktopFolder(&desktop))) return false;
  if (ILIsEmpty(Pidl)) {
    *Folder = desktop.P;
    // Ownership passes to the caller: with P cleared the destructor does not release the desktop.
    desktop.P = nullptr;
    return true;
  }
  return SUCCEEDED(desktop->BindToObject(Pidl, nullptr, IID_IShellFolder, reinterpret_cast<void**>(Folder)));
}

TPidl SpecialFolder(int Csidl) {
  PIDLIST_ABSOLUTE p = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, Csidl, &p))) return nullptr;
  return TPidl(p);
}

// The desktop is the root of the namespace, so a list parsed by its folder object is already
// absolute.
TPidl ParsePath(const std::wstring& Path) {
  PIDLIST_ABSOLUTE p = nullptr;
  TComRef<IShellFolder> desktop;
  if (FAILED(SHGetDesktopFolder(&desktop))) return nullptr;
  ULONG eaten = 0;
  if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, const_cast<LPWSTR>(Path.c_str()), &eaten, &p, nullptr)))
    return nullptr;
  return TPidl(p);
}

std::wstring PathOf(PCIDLIST_ABSOLUTE Pidl) {
  // Virtual items have no path; the call then fails and the result is an empty string.
  wchar_t buf[MAX_PATH * 2] = {};
  return SHGetPathFromIDListW(Pidl, buf) ? std::wstring(buf) : std::wstring();
}

std::wstring DisplayNameOf(PCIDLIST_ABSOLUTE Pidl) {
  SHFILEINFOW info{};
  // SHGFI_PIDL makes the first argument an identifier list instead of a path. When the call fails
  // the zeroed record yields an empty name.
  SHGetFileInfoW(reinterpret_cast<LPCWSTR>(Pidl), 0, &info, sizeof(info), SHGFI_PIDL | SHGFI_DISPLAYNAME);
  return info.szDisplayName;
}

// The result is an index into the system image list, the one the tree's constructor attaches; -1
// when the shell gives none.
int IconOf(PCIDLIST_ABSOLUTE Pidl, bool Open) {
  SHFILEINFOW info{};
  if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(Pidl), 0, &info, sizeof(info),
                      SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | (Open ? SHGFI_OPENICON : 0)))
    return -1;
  return info.iIcon;
}

ULONG AttributesOf(PCIDLIST_ABSOLUTE Pidl) {
  SHFILEINFOW info{};
  // In and out: on entry the bits to ask about (SHGFI_ATTR_SPECIFIED), on return those that apply
  // to the item.
  info.dwAttributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_LINK | SFGAO_STREAM |
                      SFGAO_HIDDEN | SFGAO_FILESYSANCESTOR;
  if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(Pidl), 0, &info, sizeof(info), SHGFI_PIDL | SHGFI_ATTRIBUTES |
                                                                                   SHGFI_ATTR_SPECIFIED))
    return 0;
  return info.dwAttributes;
}

// The children of Parent, sorted by display name: folders or non-folders.
std::vector<TPidl> Children(PCIDLIST_ABSOLUTE Parent, bool Folders, bool Hidden, bool ZipAsFiles) {
  std::vector<TPidl> out;
  TComRef<IShellFolder> folder;
  if (!BindFolder(Parent, &folder.P)) return out;
  // Files are asked for together with folders, because a zip file is a folder to the shell and
  // would otherwise be missing when it counts as a file.
  SHCONTF flags = Folders ? SHCONTF_FOLDERS : SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
  if (Hidden) flags |= SHCONTF_INCLUDEHIDDEN;
  TComRef<IEnumIDList> items;
  if (folder->EnumObjects(nullptr, flags, &items) != S_OK || !items) return out;
  PITEMID_CHILD child = nullptr;
  ULONG got = 0;
  struct TEntry {
    std::wstring Name;
    TPidl Pidl;
  };
  std::vector<TEntry> entries;
  while (items->Next(1, &child, &got) == S_OK && got == 1) {
    ULONG attr = SFGAO_FOLDER | SFGAO_STREAM | SFGAO_HIDDEN;
    PCUITEMID_CHILD one = child;
    folder->GetAttributesOf(1, &one, &attr);
    // A zip file is both folder and stream. With ZipAsFiles on it fails isFolder, so it is kept
    // for Folders false and skipped for Folders true; with it off the other way round.
    const bool zip = (attr & SFGAO_FOLDER) && (attr & SFGAO_STREAM);
    const bool isFolder = (attr & SFGAO_FOLDER) && !(zip && ZipAsFiles);
    const bool keep = Folders ? isFolder : !isFolder;
    if (keep && (Hidden || !(attr & SFGAO_HIDDEN))) {
      // The enumerator yields a list relative to Parent; ILCombine makes a new absolute one, which
      // the entry owns.
      TPidl abs(ILCombine(Parent, child));
      STRRET s{};
      std::wstring name;
      if (SUCCEEDED(folder->GetDisplayNameOf(child, SHGDN_INFOLDER, &s))) {
        wchar_t* text = nullptr;
        if (SUCCEEDED(StrRetToStrW(&s, child, &text))) {
          name = text;
          CoTaskMemFree(text);
        }
      }
      entries.push_back({std::move(name), std::move(abs)});
    }
    // The enumerator hands over each child list, so it is freed here whether the item was kept or
    // skipped.
    CoTaskMemFree(child);
  }
  // Names that compare equal give false both ways, the strict order that std::sort requires.
  std::sort(entries.begin(), entries.end(), [](const TEntry& A, const TEntry& B) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.Name.c_str(), -1, B.Name.c_str(), -1) ==
           CSTR_LESS_THAN;
  });
  for (auto& e : entries) out.push_back(std::move(e.Pidl));
  return out;
}

}  // namespace

// ---- TShellTreeView ----

TShellTreeView::TShellTreeView(TControl* AParent) : TTreeView(AParent) {
  SHFILEINFOW info{};
  // The shell owns the system image list and the path is just a sample item to get at it; the
  // handle must not be destroyed with the tree.
  FImages = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  if (FImages) Perform(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(FImages));
  SetStyleBit(TVS_SHOWSELALWAYS | TVS_HASBUTTONS, true);
}

TShellTreeView::~TShellTreeView() {
  // The nodes point into FFolders: they go first.
  Clear();
}

TShellFolder* TShellTreeView::Folder(TTreeNode* Node) const {
  return Node ? static_cast<TShellFolder*>(Node->Data) : nullptr;
}

// Rebuilds even for an unchanged value: the constructor adds no nodes, so SetRoot with the default
// root is what first fills the tree.
void TShellTreeView::SetRoot(const std::wstring& Value) {
  FRoot = Value;
  Rebuild();
}

void TShellTreeView::SetObjectTypes(TShellObjectTypes Value) {
  if (Value == FObjectTypes) return;
  FObjectTypes = Value;
  Rebuild();
}

void TShellTreeView::SetZipAsFiles(bool Value) {
  if (Value == FZipAsFiles) return;
  FZipAsFiles = Value;
  Rebuild();
}

TTreeNode* TShellTreeView::AddNode(TTreeNode* Parent, TPidl Pidl) {
  auto f = std::make_unique<TShellFolder>();
  f->DisplayName = DisplayNameOf(Pidl.get());
  f->PathName = PathOf(Pidl.get());
  f->Attributes = AttributesOf(Pidl.get());
  f->AbsoluteID = std::move(Pidl);
  // The node keeps a plain pointer to the record. It stays valid when FFolders grows, since the
  // vector moves the unique_ptrs and not the records.
  TTreeNode* node = AddChild(Parent, f->DisplayName, f.get());
  TVITEMW it{};
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  it.hItem = node->ItemId();
  it.iImage = IconOf(f->AbsoluteID.get(), false);
  it.iSelectedImage = IconOf(f->AbsoluteID.get(), true);
  // Folders may have children; they are enumerated on expanding.
  it.cChildren = (f->Attributes & (SFGAO_HASSUBFOLDER | SFGAO_FOLDER)) ? 1 : 0;
  Perform(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  FFolders.push_back(std::move(f));
  return node;
}

void TShellTreeView::Rebuild() {
  // Nodes first, then the records they point to.
  Clear();
  FFolders.clear();
  TPidl root;
  if (FRoot == L"rfDesktop") root = SpecialFolder(CSIDL_DESKTOP);
  else if (FRoot == L"rfPersonal") root = SpecialFolder(CSIDL_PERSONAL);
  else if (FRoot == L"rfMyComputer") root = SpecialFolder(CSIDL_DRIVES);
  else if (FRoot == L"rfNetwork") root = SpecialFolder(CSIDL_NETWORK);
  else root = ParsePath(FRoot);
  // A root that cannot be resolved leaves the tree empty, and SetPath then raises.
  if (!root) return;
  TTreeNode* top = AddNode(nullptr, std::move(root));
  PopulateNode(top);
  top->Expand();
}

void TShellTreeView::PopulateNode(TTreeNode* Node) {
  TShellFolder* f = Folder(Node);
  // Existing children mean the node was filled before, so expanding it again costs nothing.
  if (!f || Node->Count() > 0) return;
  std::vector<TPidl> kids = Children(f->AbsoluteID.get(), true, (FObjectTypes & otHidden) != 0, FZipAsFiles);
  for (TPidl& k : kids) AddNode(Node, std::move(k));
  // Takes away the expand button that AddNode gave on the mere chance of children.
  if (kids.empty()) Node->SetHasChildren(false);
}

void TShellTreeView::RefreshNode(TTreeNode* Node) {
  if (!Node) return;
  const bool expanded = Node->Expanded();
  const std::wstring selected = Path();
  Node->DeleteChildren();
  // An earlier, empty enumeration may have taken the button off. With the children deleted Count
  // is 0, so PopulateNode enumerates again.
  Node->SetHasChildren(true);
  PopulateNode(Node);
  if (expanded) Node->Expand();
  (void)selected;
}

std::wstring TShellTreeView::Path() const {
  TShellFolder* f = SelectedFolder();
  return f ? f->PathName : L"";
}

// Walks down from the top node, filling one level at a time and choosing the child that leads to
// the target, first by identifier list and then by path.
void TShellTreeView::SetPath(const std::wstring& Value) {
  TPidl target = ParsePath(Value);
  if (!target) throw EShellError("the folder is not in the shell namespace");
  if (TopCount() == 0) throw EShellError("the tree has no root");
  TTreeNode* node = TopItem(0);
  while (true) {
    TShellFolder* f = Folder(node);
    if (ILIsEqual(f->AbsoluteID.get(), target.get())) break;
    PopulateNode(node);
    TTreeNode* next = nullptr;
    for (int i = 0; i < node->Count() && !next; ++i) {
      TShellFolder* c = Folder(node->Item(i));
      if (ILIsParent(c->AbsoluteID.get(), target.get(), FALSE)) next = node->Item(i);
    }
    if (!next) {
      // The same folder may be reached under another name (a drive under
      // the computer, a path): compare the file-system paths.
      for (int i = 0; i < node->Count() && !next; ++i) {
        // A prefix counts only at a folder boundary. For "C:\Data\Sub" the child "C:\" fits as it
        // ends in a backslash and "C:\Data" as one follows it, but "C:\Dat" does not.
        const std::wstring p = Folder(node->Item(i))->PathName;
        if (!p.empty() && (CompareText(p, Value) == 0 ||
                           (Value.size() > p.size() && CompareText(Value.substr(0, p.size()), p) == 0 &&
                            (p.back() == L'\\' || Value[p.size()] == L'\\'))))
          next = node->Item(i);
      }
    }
    // The nodes opened so far stay open and the selection is left as it was.
    if (!next) throw EShellError("the folder is not below the root");
    node->Expand();
    node = next;
    if (CompareText(Folder(node)->PathName, Value) == 0) break;
  }
  SetSelected(node);
  // Called directly too, so the list follows even if this node was selected already and the window
  // reports no change.
  SelectionChanged(node);
}

// The list is filled at once. The pointer is not owned, so it has to be reset before the list
// goes.
void TShellTreeView::SetShellListView(TShellListView* Value) {
  FListView = Value;
  if (FListView) FListView->SetFolder(Path());
}

void TShellTreeView::SelectionChanged(TTreeNode* Node) {
  if (FListView) FListView->SetFolder(Path());
}

LRESULT TShellTreeView::CNNotify(NMHDR& N, bool& Handled) {
  if (N.code == TVN_ITEMEXPANDINGW) {
    auto& n = reinterpret_cast<NMTREEVIEWW&>(N);
    // This notification comes before the node opens, so the children are in place when it does;
    // lParam carries the TTreeNode.
    if (n.action == TVE_EXPAND) PopulateNode(reinterpret_cast<TTreeNode*>(n.itemNew.lParam));
  }
  const LRESULT r = TTreeView::CNNotify(N, Handled);
  // After the inherited handling, so that Path already answers for the new selection.
  if (N.code == TVN_SELCHANGEDW) SelectionChanged(Selected());
  return r;
}

LRESULT TShellTreeView::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_RBUTTONDOWN) {
    TVHITTESTINFO hit{};
    // The coordinates are signed: a plain LOWORD would turn -1 into 65535.
    hit.pt = POINT{static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L))};
    if (auto item = reinterpret_cast<HTREEITEM>(Perform(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        item && (hit.flags & TVHT_ONITEM))
      Perform(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  }
  return TTreeView::WndProc(Msg, W, L);
}

// ---- TShellListView ----

TShellListView::TShellListView(TControl* AParent) : TListView(AParent, vsReport, false, true) { SetRowSelect(true); }

void TShellListView::SetFolder(const std::wstring& Value) {
  FFolder = Value;
  Fill();
}

namespace {

bool IsZipName(const std::wstring& Name) {
  return Name.size() > 4 && CompareText(Name.substr(Name.size() - 4), L".zip") == 0;
}

}  // namespace

void TShellListView::Fill() {
  FFiles.clear();
  FTypes.clear();
  if (!FFolder.empty()) {
    // A folder of the file system is read straight; a zip file is a folder
    // to the shell, listed here only as a file when ZipAsFiles is on.
    WIN32_FIND_DATAW fd{};
    // "C:\" becomes "C:\*" and "C:\Data" becomes "C:\Data\*". When the folder cannot be read the
    // list is simply empty.
    const std::wstring mask = FFolder + (FFolder.back() == L'\\' ? L"*" : L"\\*");
    if (TFindHandle h{FindFirstFileExW(mask.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0)}) {
      do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !(ObjectTypes & otHidden)) continue;
        if (!ZipAsFiles && IsZipName(fd.cFileName)) continue;
        TFile f;
        f.Name = fd.cFileName;
        f.Size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        f.Modified = fd.ftLastWriteTime;
        // Files of one extension share their type.
        const size_t dot = f.Name.rfind(L'.');
        const std::wstring ext = dot == std::wstring::npos ? L"" : f.Name.substr(dot);
        // Starts one past the end and stays there when no extension matches. With ".txt" and
        // ".doc" known, "A.TXT" gets 0, while "b.pdf" keeps 2 and is appended at that index.
        f.Type = FTypes.size();
        for (size_t t = 0; t < FTypes.size(); ++t)
          if (CompareText(FTypes[t].Extension, ext) == 0) f.Type = t;
        if (f.Type == FTypes.size()) FTypes.push_back({ext, L"", false});
        FFiles.push_back(std::move(f));
      } while (FindNextFileW(h.get(), &fd));
    }
  }
  // Sorting moves the files but not FTypes, so the Type indexes stay right.
  std::sort(FFiles.begin(), FFiles.end(), [](const TFile& A, const TFile& B) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.Name.c_str(), -1, B.Name.c_str(), -1) ==
           CSTR_LESS_THAN;
  });
  SetVirtualCount(static_cast<int>(FFiles.size()));
}

std::wstring TShellListView::CellText(int Index, int Column) const {
  if (Index < 0 || static_cast<size_t>(Index) >= FFiles.size()) return L"";
  const TFile& f = FFiles[static_cast<size_t>(Index)];
  switch (Column) {
    case 0:
      return f.Name;
    case 1:
      // Rounded up: 0 bytes give 0 KB, 1 and 1024 give 1, 1025 gives 2.
      return std::to_wstring((f.Size + 1023) / 1024) + L" KB";
    case 2: {
      // The type name of files with the extension ("File" and the like for none).
      const TFileType& t = FTypes[f.Type];
      if (!t.Known) {
        SHFILEINFOW info{};
        // With SHGFI_USEFILEATTRIBUTES the shell goes by the name alone, so the file "x.txt" need
        // not exist. Known is set even for an empty answer, so the question is asked once per
        // extension.
        SHGetFileInfoW((L"x" + t.Extension).c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                       SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME);
        t.Name = info.szTypeName;
        t.Known = true;
      }
      return t.Name;
    }
    case 3: {
      FILETIME local{};
      SYSTEMTIME st{};
      FileTimeToLocalFileTime(&f.Modified, &local);
      FileTimeToSystemTime(&local, &st);
      wchar_t when[64];
      swprintf(when, 64, L"%04u-%02u-%02u %02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
      return when;
    }
  }
  return L"";
}

// ---- TSplitter ----

TSplitter::TSplitter(TControl* AParent) : TCustomContainer(AParent) {
  SetWidth(4);
  SetAlign(alLeft);
}

TControl* TSplitter::Target() const {
  // The control aligned to the same side just before the splitter, nearest to it.
  TControl* best = nullptr;
  for (TControl* c : Parent()->Controls()) {
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    // With left-aligned controls at 0 to 100 and 100 to 200 and the splitter at 200, both lie
    // before it and the one at 100 wins.
    if (Align() == alLeft && c->Left() + c->Width() <= Left() && (!best || c->Left() > best->Left())) best = c;
    if (Align() == alRight && c->Left() >= Left() + Width() && (!best || c->Left() < best->Left())) best = c;
  }
  return best;
}

void TSplitter::MoveBy(int Delta) {
  TControl* t = Target();
  if (!t || Delta == 0) return;
  // A right-aligned target lies on the far side, so a move to the right narrows it: 200 wide and
  // Delta 10 give 190. Neither side goes below MinSize.
  const int w = std::max(MinSize, Align() == alRight ? t->Width() - Delta : t->Width() + Delta);
  t->SetWidth(w);
  Parent()->Realign();
  if (OnMoved) OnMoved(this);
}

void TSplitter::Paint(TCanvas& Canvas) {
  TCustomContainer::Paint(Canvas);
  // A grip line along the middle.
  const TRect r = ClientRect();
  Canvas.BrushColor = StyleServices().Dark ? clGray : clBtnShadow;
  Canvas.FillRect(TRect(r.Width() / 2 - 1, r.Top, r.Width() / 2 + 1, r.Bottom));
}

LRESULT TSplitter::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  switch (Msg) {
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
      return TRUE;
    case WM_LBUTTONDOWN:
      FDragging = true;
      FStartX = static_cast<short>(LOWORD(L));
      SetCapture(FHandle);
      return 0;
    case WM_MOUSEMOVE:
      // FStartX is relative to the splitter, which moves along on Realign. Grabbed at 2 with the
      // mouse now at 7, Delta is 5; after the move the mouse is at 2 again and Delta is 0.
      if (FDragging) MoveBy(static_cast<short>(LOWORD(L)) - FStartX);
      return 0;
    case WM_LBUTTONUP:
      if (FDragging) {
        FDragging = false;
        ReleaseCapture();
      }
      return 0;
  }
  return TCustomContainer::WndProc(Msg, W, L);
}

// ---- InputQuery ----

bool InputQuery(const std::wstring& ACaption, const std::wstring& APrompt, std::wstring& Value) {
  auto form = MakeForm<TForm>();
  form->SetBorderStyle(bsDialog);
  form->SetCaption(ACaption);
  form->SetClientSize(360, 100);
  form->Position = poMainFormCenter;
  auto edit = AddLabeled<TEdit>(form.get(), APrompt, Bounds(10, 26, 340, 21));
  edit.Control->SetText(Value);
  AddDialogButtons(form.get());
  form->SetActiveControl(edit.Control);
  // On any answer but OK the caller's Value stays untouched.
  if (form->ShowModal() != mrOk) return false;
  Value = edit.Control->Text();
  return true;
}
