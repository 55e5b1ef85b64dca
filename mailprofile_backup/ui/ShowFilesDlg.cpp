/*
 * Shows one folder at a time in a report list and lets the user move between it and its
 * subfolders. Show fixes RootName, and each move then goes through OpenFolder, which reads the
 * folder, fills the list and decides whether the button for going up is enabled. FolderUp and
 * FolderDown only compute paths, while ReadShownFiles does the disk access. FFiles keeps the
 * entries behind the rows, so a double click can tell a folder from a file.
 */
#include "platform/rtl/Win.h"
#include "mailprofile_backup/ui/ShowFilesDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Column widths are in average characters of the list's font at 96 dpi.
constexpr int CharWidth = 6;

std::wstring SizeText(const TShownFile& F) {
  if (F.Folder) return {};
  // Rounds up, so a small file does not show as empty: 1 byte gives 1 KB, 1025 bytes give 2 KB,
  // and only 0 bytes give 0 KB.
  return std::to_wstring((F.Size + 1023) / 1024) + L" KB";
}

std::wstring TypeText(const TShownFile& F) {
  if (F.Folder) return dgettext(DialogsTextDomain, L"File folder");
  const std::wstring ext = ExtractExtension(F.Name);
  return ext.empty() ? dgettext(DialogsTextDomain, L"File") : UpperCase(ext);
}

}  // namespace

std::vector<TShownFile> ReadShownFiles(const std::wstring& Folder) {
  std::vector<TShownFile> files;
  WIN32_FIND_DATAW fd;
  TFindHandle h(FindFirstFileW((AddPathDelimiter(Folder) + L"*").c_str(), &fd));
  // A folder that cannot be read gives an empty list, the same as one without entries.
  if (!h) return files;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    TShownFile f;
    f.Name = name;
    f.Folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 1 give 4294967297 bytes.
    f.Size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    FILETIME local;
    SYSTEMTIME st;
    // When a conversion fails, Modified stays 0 and OpenFolder leaves the date column blank.
    if (FileTimeToLocalFileTime(&fd.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &st))
      f.Modified = SystemTimeToDateTime(st);
    files.push_back(f);
  } while (FindNextFileW(h.get(), &fd));
  std::sort(files.begin(), files.end(), [](const TShownFile& A, const TShownFile& B) {
    // Folders come first whatever their names; names are compared only within the same kind.
    if (A.Folder != B.Folder) return A.Folder;
    return AnsiCompareText(A.Name, B.Name) < 0;
  });
  return files;
}

bool CanGoUp(const std::wstring& Folder, const std::wstring& RootName) {
  return IsInFolder(RootName, Folder) && !IsSamePath(RootName, Folder);
}

std::wstring FolderUp(const std::wstring& Folder, const std::wstring& RootName) {
  if (!CanGoUp(Folder, RootName)) return AddPathDelimiter(RootName);
  std::wstring f = AddPathDelimiter(Folder);
  // Without its last delimiter the path can be cut after the one before: "C:\A\B\" becomes
  // "C:\A\B", then "C:\A\".
  f.pop_back();
  const std::wstring up = f.substr(0, f.find_last_of(L'\\') + 1);
  return IsInFolder(RootName, up) ? up : AddPathDelimiter(RootName);
}

std::wstring FolderDown(const std::wstring& Folder, const std::wstring& Name) {
  if (Name.empty() || Name == L"." || Name == L".." || Name.find_first_of(L"\\/") != std::wstring::npos)
    return AddPathDelimiter(Folder);
  return AddPathDelimiter(Folder) + Name + L"\\";
}

TShowFilesDialog::TShowFilesDialog() {
  SetCaption(DN_(L"Dialog"));
  SetBorderStyle(bsSizeable);
  SetClientSize(600, 380);
  HintKey = true;
  pnTop = new TPanel(this);
  pnTop->SetAlign(alTop);
  pnTop->SetHeight(28);
  pnTop->Alignment = taLeftJustify;
  pnBottom = new TPanel(this);
  pnBottom->SetAlign(alBottom);
  pnBottom->SetHeight(44);
  pnBottom->BevelOuter = bvNone;
  btnDirUp = new TButton(pnBottom);
  btnDirUp->SetBounds(8, 8, 150, 28);
  btnDirUp->SetCaption(DN_(L"One directory up"));
  btnDirUp->OnClick = Bind(this, &TShowFilesDialog::btnDirUpClick);
  btnClose = new TButton(pnBottom);
  btnClose->SetBounds(492, 8, 100, 28);
  btnClose->SetAnchors(akRight | akTop);
  btnClose->SetCaption(DN_(L"Close"));
  // With SetCancel below, Esc closes the dialog just as a click does.
  btnClose->ModalResult = mrCancel;
  btnClose->SetCancel(true);
  lvFiles = new TListView(this);
  lvFiles->SetAlign(alClient);
  lvFiles->AddColumn(DN_(L"Name"), 32 * CharWidth);
  lvFiles->AddColumn(DN_(L"Size"), 12 * CharWidth);
  lvFiles->AddColumn(DN_(L"Type"), 13 * CharWidth);
  lvFiles->AddColumn(DN_(L"Date modified"), 18 * CharWidth);
  lvFiles->OnDblClick = Bind(this, &TShowFilesDialog::lvFilesDblClick);
  OnResize = Bind(this, &TShowFilesDialog::FormResize);
  // "One directory up" as wide as its translated caption needs.
  OnAfterMonitorDpiChanged = [this](TObject*, int, int) { btnDirUp->SetWidth(WidthForCaption(btnDirUp)); };
}

void TShowFilesDialog::FormResize(TObject*) {
  const int ppi = PixelsPerInch();
  // The name column takes the width the three fixed columns leave, counted in characters at 96
  // dpi. A client width of 600 gives 327.67 * 75 / 475 = 51.7, rounded to 52 characters or 312
  // pixels. At 192 dpi a width of 1200 gives 52 again, scaled to 624 pixels.
  const double chars = (ClientWidth() * 96.0 / ppi - 272.0 - 1.0 / 3) * 75 / 475;
  lvFiles->SetColumnWidth(0, MulDiv(static_cast<int>(std::lround(chars)) * CharWidth, ppi, 96));
  const int widths[] = {12, 13, 18};
  for (int i = 0; i < 3; ++i) lvFiles->SetColumnWidth(i + 1, MulDiv(widths[i] * CharWidth, ppi, 96));
}

void TShowFilesDialog::OpenFolder(const std::wstring& Folder) {
  // A folder outside RootName is replaced by RootName, so a wrong path cannot lead out of the
  // tree.
  CurrentFolder = IsInFolder(RootName, Folder) ? AddPathDelimiter(Folder) : RootName;
  std::wstring shown = CurrentFolder;
  // A drive root such as "C:\" keeps its delimiter, since "C:" alone means something else; longer
  // paths lose it.
  if (shown.size() > 3) shown.pop_back();
  pnTop->SetCaption(L" " + shown);
  lvFiles->SetHint(dgettext(DialogsTextDomain, L"Directory:") + L" " + shown);
  FFiles = ReadShownFiles(CurrentFolder);
  lvFiles->Clear();
  // Rows are added in the order of FFiles; lvFilesDblClick uses the row number as an index into
  // it.
  for (const TShownFile& f : FFiles) {
    TListItem* item = lvFiles->AddItem(f.Name);
    item->AddSubItem(SizeText(f));
    item->AddSubItem(TypeText(f));
    item->AddSubItem(f.Modified > 0 ? FormatDateTime(L"yyyy-mm-dd hh:nn", f.Modified) : L"");
  }
  btnDirUp->SetEnabled(CanGoUp(CurrentFolder, RootName));
}

void TShowFilesDialog::btnDirUpClick(TObject*) { OpenFolder(FolderUp(CurrentFolder, RootName)); }

void TShowFilesDialog::lvFilesDblClick(TObject*) {
  const int i = lvFiles->ItemIndex();
  // Does nothing without a selected row or on a file; files are not opened from here.
  if (i < 0 || i >= static_cast<int>(FFiles.size()) || !FFiles[i].Folder) return;
  OpenFolder(FolderDown(CurrentFolder, FFiles[i].Name));
}

void TShowFilesDialog::AfterConstruction() {
  if (Constructed()) return;
  TSuiteDialog::AfterConstruction();
  // Called by hand so that the button fits its caption from the start, not only after a change of
  // pixel density. The handler ignores the values passed.
  OnAfterMonitorDpiChanged(this, 96, PixelsPerInch());
}

void TShowFilesDialog::Show(const std::wstring& ATitle, const std::wstring& Dir) {
  SetCaption(ATitle.empty() ? dgettext(DialogsTextDomain, L"Show files") : ATitle);
  if (!DirectoryExists(Dir)) {
    ErrorDialog(SafeFormat(dgettext(DialogsTextDomain, L"Directory not found:\r\n%s!"), {Dir}));
    return;
  }
  // RootName must be set before OpenFolder, which checks the folder against it.
  RootName = AddPathDelimiter(Dir);
  OpenFolder(RootName);
  // Sets the column widths before the dialog appears, without relying on a resize event.
  FormResize(this);
  ShowModal();
}

void ShowFiles(const std::wstring& ATitle, const std::wstring& Dir) {
  TFormPtr<TShowFilesDialog> dialog = MakeForm<TShowFilesDialog>();
  dialog->Show(ATitle, Dir);
}
