/*
 * Checks the browser for a profile folder, from its path rules to its painted window. FolderUp,
 * FolderDown and CanGoUp are tested on bare path texts, the dialog on real files in a temporary
 * folder. ShowFiles returns when the dialog is closed, so the tests first register a modal handler
 * that works the controls, notes what it sees and clicks btnClose. The notes are compared after
 * ShowFiles has returned.
 */
#include "platform/rtl/Win.h"
#include "mailprofile_backup/ui/ShowFilesDlg.h"
#include "tools/testsupport/Picture.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::WriteBytes;

// Results end in "\", and case is ignored when a path is compared with the root, though the given
// spelling is kept. A folder outside the root, or above it, leads back to the root itself.
TEST(ShowFiles, NavigationStaysBelowItsRoot) {
  const std::wstring root = L"C:\\Root\\";
  EXPECT_EQ(FolderUp(L"C:\\Root\\a\\b\\", root), L"C:\\Root\\a\\");
  EXPECT_EQ(FolderUp(L"c:\\ROOT\\a", root), L"c:\\ROOT\\");
  EXPECT_EQ(FolderUp(L"C:\\Root\\", root), root);
  EXPECT_EQ(FolderUp(L"C:\\Root", root), root);
  EXPECT_EQ(FolderUp(L"C:\\", root), root);
  EXPECT_EQ(FolderUp(L"C:\\Other\\x\\", root), root);
  // "C:\Rooted" begins with the letters of "C:\Root" without lying below it, so the comparison has
  // to include the separator.
  EXPECT_EQ(FolderUp(L"C:\\Rooted\\x\\", root), root);
  EXPECT_TRUE(CanGoUp(L"c:\\root\\A", root));
  EXPECT_FALSE(CanGoUp(L"C:\\ROOT", root));
  EXPECT_FALSE(CanGoUp(L"C:\\", root));
  EXPECT_EQ(FolderDown(root, L"sub"), L"C:\\Root\\sub\\");
  // A name that is empty, consists of dots or contains a separator is no plain subfolder, and the
  // folder stays where it is.
  for (const wchar_t* name : {L"", L".", L"..", L"a\\..\\..", L"../x"}) EXPECT_EQ(FolderDown(root, name), root) << name;
}

TEST(ShowFiles, BrowsesTheProfileFolder) {
  TempDir dir;
  const std::wstring root = dir / L"profile";
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW((root + L"\\Mail").c_str(), nullptr);
  CreateDirectoryW((root + L"\\Mail\\Local Folders").c_str(), nullptr);
  // 3000 bytes are 2.93 KB and shown as 3 KB, and the files of one byte as 1 KB: sizes are rounded
  // up.
  WriteBytes(root + L"\\prefs.js", std::string(3000, 'x'));
  WriteBytes(root + L"\\abook.sqlite", "x");
  WriteBytes(root + L"\\Mail\\Inbox", "x");

  std::vector<std::wstring> seen;
  PushModalHandler([&](TForm& F) {
    auto& d = dynamic_cast<TShowFilesDialog&>(F);
    seen.push_back(d.Caption());
    // Puts the visible state into one text: the panel, whether "up" is possible, then
    // name/size/type per line. A folder has no size, hence "Mail//File folder".
    auto state = [&] {
      std::wstring s = d.pnTop->Caption() + L" | " + (d.btnDirUp->Enabled() ? L"up" : L"top") + L" |";
      for (int i = 0; i < d.lvFiles->ItemCount(); ++i)
        s += L" " + d.lvFiles->Item(i)->Caption() + L"/" + d.lvFiles->Item(i)->SubItem(0) + L"/" +
             d.lvFiles->Item(i)->SubItem(1);
      return s;
    };
    seen.push_back(state());
    seen.push_back(d.lvFiles->Hint());
    d.lvFiles->SetItemIndex(0);
    d.lvFiles->OnDblClick(d.lvFiles);
    seen.push_back(state());
    d.lvFiles->SetItemIndex(1);  // a file: nothing happens
    d.lvFiles->OnDblClick(d.lvFiles);
    seen.push_back(state());
    d.btnDirUp->Click();
    seen.push_back(state());
    // Already at the root, where the button is disabled: the state must not change.
    d.btnDirUp->Click();
    seen.push_back(state());
    d.btnClose->Click();
  });
  ShowFiles(L"", root);
  const std::wstring r = L" " + root;
  EXPECT_EQ(seen, (std::vector<std::wstring>{
                      L"Show files",
                      r + L" | top | Mail//File folder abook.sqlite/1 KB/SQLITE prefs.js/3 KB/JS",
                      L"Directory: " + root,
                      r + L"\\Mail | up | Local Folders//File folder Inbox/1 KB/File",
                      r + L"\\Mail | up | Local Folders//File folder Inbox/1 KB/File",
                      r + L" | top | Mail//File folder abook.sqlite/1 KB/SQLITE prefs.js/3 KB/JS",
                      r + L" | top | Mail//File folder abook.sqlite/1 KB/SQLITE prefs.js/3 KB/JS",
                  }));

  testsupport::TRecorder boxes(raOk);
  // No handler is registered here: a missing folder is reported as an error, without a dialog.
  ShowFiles(L"Mail profile: x", root + L"\\missing");
  ASSERT_EQ(boxes.Reports.size(), 1u);
  EXPECT_EQ(boxes.Reports[0].Text, L"Directory not found:\r\n" + root + L"\\missing!");
  EXPECT_EQ(boxes.Reports[0].Kind, mdtError);
}

// The dialog as painted: the folder in the panel, the list with its lines.
TEST(ShowFiles, Picture) {
  TempDir dir;
  for (int i = 0; i < 5; ++i) WriteBytes(dir / (L"file" + std::to_wstring(i) + L".msf"), "x");
  CreateDirectoryW((dir / L"Mail").c_str(), nullptr);
  testsupport::TPicture pic;
  RECT list{};
  PushModalHandler([&](TForm& F) {
    auto& d = dynamic_cast<TShowFilesDialog&>(F);
    // The dialog may not be painted yet when the handler runs, so messages are processed while
    // waiting for the picture.
    pic = testsupport::WaitForPaintedPicture(d.Handle(), [] { Application->ProcessMessages(); });
    list = testsupport::RectInWindow(d.Handle(), d.lvFiles->Handle());
    if (const char* shot = getenv("TELLVANE_SHOT")) {
      std::string s = shot;
      testsupport::SavePicture(pic, std::wstring(s.begin(), s.end()));
    }
    d.btnClose->Click();
  });
  ShowFiles(L"Mail profile: Default user", dir.Path());
  ASSERT_FALSE(pic.Empty());
  ASSERT_FALSE(pic.SingleColour());
  // The list's background, and text on it: lines of six entries and the header.
  const uint32_t back = pic.At(list.right - 30, list.bottom - 30);
  // More than 100 pixels in the area of the first lines must differ from the background sampled
  // near the lower right corner, which means text was drawn. The strip near the bottom, below the
  // six entries, must show no other colour at all.
  EXPECT_GT(pic.CountOther(RECT{list.left + 4, list.top + 30, list.left + 150, list.top + 140}, back), 100);
  EXPECT_EQ(pic.CountOther(RECT{list.left + 4, list.bottom - 60, list.right - 30, list.bottom - 30}, back), 0);
}

}  // namespace
