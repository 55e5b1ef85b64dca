// The shell file list: a virtual list of a folder's files, whose window asks
// only for the rows it shows.
#include "platform/forms/ShellCtrls.h"
#include "tools/testsupport/Picture.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

#include <string>

namespace {

// Counts the cells the window asks for.
class TCountingShellList : public TShellListView {
 public:
  using TShellListView::TShellListView;
  std::wstring CellText(int Index, int Column) const override {
    ++Asked;
    return TShellListView::CellText(Index, Column);
  }
  mutable int Asked = 0;
};

std::wstring WindowCellText(HWND List, int Index, int Column) {
  wchar_t text[MAX_PATH] = {};
  LVITEMW it{};
  it.iSubItem = Column;
  it.pszText = text;
  it.cchTextMax = MAX_PATH;
  SendMessageW(List, LVM_GETITEMTEXTW, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&it));
  return text;
}

TEST(FormsShellList, AFolderAsAVirtualList) {
  testsupport::TempDir dir;
  const int files = 2000;
  for (int i = 0; i < files; ++i) testsupport::WriteBytes(dir / (L"f" + std::to_wstring(i) + L".dat"), "x");
  testsupport::WriteBytes(dir / L"B.log", std::string(2049, 'x'));
  testsupport::WriteBytes(dir / L"a.TXT", "");
  testsupport::WriteBytes(dir / L"hidden.dat", "x");
  SetFileAttributesW((dir / L"hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN);
  CreateDirectoryW((dir / L"sub").c_str(), nullptr);

  auto form = MakeForm<TForm>();
  form->SetClientSize(500, 300);
  auto* list = new TCountingShellList(form.get());
  list->SetAlign(alClient);
  for (const wchar_t* c : {L"Name", L"Size", L"Type", L"Modified"}) list->AddColumn(c, 110);
  form->Show();
  list->SetFolder(dir.Path());
  testsupport::WaitForPaintedPicture(form->Handle(), [] { Application->ProcessMessages(); });

  // Folders and hidden files are left out; names sort without case.
  ASSERT_EQ(list->ItemCount(), files + 2);
  EXPECT_EQ(list->CellText(0, 0), L"a.TXT");
  EXPECT_EQ(list->CellText(0, 1), L"0 KB");
  EXPECT_EQ(list->CellText(1, 0), L"B.log");
  EXPECT_EQ(list->CellText(1, 1), L"3 KB");
  EXPECT_EQ(list->CellText(1, 3).size(), 16u) << "yyyy-mm-dd hh:mm";
  // The window has the rows' texts through the list, and asked only for
  // the rows it shows.
  EXPECT_GT(list->Asked, 0);
  EXPECT_LT(list->Asked, 4 * 100);
  EXPECT_EQ(WindowCellText(list->Handle(), files + 1, 0), list->CellText(files + 1, 0));
  EXPECT_EQ(WindowCellText(list->Handle(), 1, 1), L"3 KB");

  // Shown hidden files and a refresh after a change.
  list->SetItemIndex(5);
  list->ObjectTypes = otNonFolders | otHidden;
  DeleteFileW((dir / L"a.TXT").c_str());
  list->Refresh();
  EXPECT_EQ(list->ItemCount(), files + 2);
  EXPECT_EQ(list->CellText(0, 0), L"B.log");
  EXPECT_EQ(list->ItemIndex(), -1) << "the selection does not stay on another file";
  list->SetFolder(L"");
  EXPECT_EQ(list->ItemCount(), 0);
}

}  // namespace
