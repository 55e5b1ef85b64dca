/*
 * Tests choosing and deleting folders at three levels: the functions that pick a tree root and
 * keep the history, DeleteDirectory on real temporary trees, and the dialog as ChooseDirectoryEx
 * shows it. The dialog tests share a fixture that builds a small folder tree, collects message
 * boxes and frees the dialog around each test, because the dialog outlives the call that showed
 * it. Its Run queues the steps to perform while the dialog shows and cancels if they leave it
 * open. Folder links and the shell's file operation are replaced by recording doubles through
 * TScopedHook, so tests can check what was asked for.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/ShellDirDlg.h"
#include "foundation/PathUtils.h"
#include "foundation/WinShellLinks.h"
#include "foundation/ui/SelectDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "platform/rtl/IniFiles.h"
#include "tools/testsupport/FileOperationStub.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <functional>
#include <set>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::TScopedHook;

namespace {

// ---- logic ----

TEST(ShellDirLogic, RootChoice) {
  // Stands in for the disk, so the result does not depend on the machine. Paths must match
  // exactly, including case.
  const std::set<std::wstring> existing{L"C:\\data", L"\\\\server\\share", L"D:\\home"};
  auto exists = [&](const std::wstring& P) { return existing.count(P) > 0; };
  // The last member of the choice goes with the root: 0 for the desktop, 2 for rfMyComputer, 3 for
  // rfNetwork. For a local path the dialog test below finds the button with index 2 pressed.
  const struct {
    const char* Name;
    std::wstring Path, Default, Documents;
    TFolderChoice Choice;
  } cases[] = {
      {"empty, no default", L"", L"", L"C:\\docs", {L"rfDesktop", L"", 0}},
      {"empty, the default", L"", L"D:\\home", L"C:\\docs", {L"rfMyComputer", L"D:\\home", 2}},
      {"local", L"C:\\data", L"", L"C:\\docs", {L"rfMyComputer", L"C:\\data", 2}},
      {"UNC", L"\\\\server\\share", L"", L"C:\\docs", {L"rfNetwork", L"\\\\server\\share", 3}},
      {"missing: documents", L"C:\\gone", L"", L"C:\\docs", {L"rfMyComputer", L"C:\\docs", 2}},
      {"missing UNC: documents", L"\\\\nobody\\x", L"", L"C:\\docs", {L"rfMyComputer", L"C:\\docs", 2}},
      {"missing, no documents: current", L"C:\\gone", L"", L"", {L"rfMyComputer", L"C:\\cwd", 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // An existing path wins, and an empty one gives way to the default. A missing path falls back
    // to the documents folder, then to the current one; both are taken without asking exists, as
    // neither is in the set. The root follows the path finally chosen, so a missing UNC path ends
    // under rfMyComputer.
    EXPECT_EQ(ChooseFolderRoot(c.Path, c.Default, exists, c.Documents, L"C:\\cwd"), c.Choice);
  }
}

TEST(ShellDirLogic, History) {
  TStringList list;
  // Fills the history to its limit of 15 with the newest first: f14 on top and f0 at the bottom.
  // The next new folder therefore pushes out f0 and leaves f1 last.
  for (int i = 0; i < 15; ++i) AddToDirList(list, L"C:\\f" + std::to_wstring(i));
  ASSERT_EQ(list.Count(), 15);
  EXPECT_EQ(list[0], L"C:\\f14");
  AddToDirList(list, L"C:\\new");
  ASSERT_EQ(list.Count(), 15);
  EXPECT_EQ(list[0], L"C:\\new");
  EXPECT_EQ(list[14], L"C:\\f1") << "the oldest dropped";
  // The history compares without regard to case. C:\f5 is taken out and its new spelling goes on
  // top, so the count stays at 15 and nothing else drops out.
  AddToDirList(list, L"c:\\F5");
  ASSERT_EQ(list.Count(), 15);
  EXPECT_EQ(list[0], L"c:\\F5") << "moved up in the new spelling";
  EXPECT_EQ(list.IndexOf(L"C:\\f5"), 0);
  // An empty path is not recorded, so the top entry stays.
  AddToDirList(list, L"");
  EXPECT_EQ(list[0], L"c:\\F5");
}

// A root is a letter and a colon, with or without a slash of either kind. A digit is no drive
// letter, and a letter without the colon is not enough.
TEST(ShellDirLogic, DriveRoots) {
  for (const wchar_t* p : {L"C:\\", L"c:", L"Z:/"}) EXPECT_TRUE(IsDriveRoot(p)) << p;
  for (const wchar_t* p : {L"C:\\a", L"\\\\server\\share", L"", L"1:\\", L"C"}) EXPECT_FALSE(IsDriveRoot(p)) << p;
}

// ---- DeleteDirectory ----

void MakeFile(const std::wstring& F, const char* Data = "x") { testsupport::WriteBytes(F, Data); }

// base\a\b\f1, base\a\f2, base\c\, base\f3 (hidden, read-only)
void MakeTree(const std::wstring& Base) {
  // CreateDirectoryW makes one level at a time, so parents come before children. If the base is
  // still there from an earlier deletion that kept it, this call merely fails and the rest is
  // built inside it.
  CreateDirectoryW(Base.c_str(), nullptr);
  CreateDirectoryW((Base + L"\\a").c_str(), nullptr);
  CreateDirectoryW((Base + L"\\a\\b").c_str(), nullptr);
  CreateDirectoryW((Base + L"\\c").c_str(), nullptr);
  MakeFile(Base + L"\\a\\b\\f1");
  MakeFile(Base + L"\\a\\f2");
  MakeFile(Base + L"\\f3");
  // The attributes come last, after the file is written. Windows normally refuses to delete a
  // read-only file, so f3 goes only if the deletion deals with the attribute, and it must also
  // find hidden files.
  SetFileAttributesW((Base + L"\\f3").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
}

TEST(DeleteDirectory, CountsAndKeepsTheBaseWhenAsked) {
  TempDir dir;
  const std::wstring base = dir / L"base";
  MakeTree(base);
  MakeFile(dir / L"beside");
  int errors = 0, files = 0, dirs = 0;
  // With the base kept, the folders counted are a, a\b and c. The base itself is not counted.
  DeleteDirectory(base, L"", false, errors, files, dirs);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(files, 3);
  EXPECT_EQ(dirs, 3);
  EXPECT_TRUE(DirectoryExists(base));
  EXPECT_TRUE(testsupport::ListFolder(base).empty());
  MakeTree(base);
  errors = files = dirs = 0;
  // Now the base goes too and makes the fourth folder. The trailing backslash must make no
  // difference.
  DeleteDirectory(base + L"\\", L"", true, errors, files, dirs);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(dirs, 4);
  EXPECT_FALSE(DirectoryExists(base));
  // The file next to the base shows that deletion stayed inside it.
  EXPECT_EQ(testsupport::ListFolder(dir.Path()), (std::vector<std::wstring>{L"beside"}));
}

TEST(DeleteDirectory, ALockedFileKeepsItsFolderAndParents) {
  TempDir dir;
  const std::wstring base = dir / L"base";
  MakeTree(base);
  const std::wstring locked = base + L"\\a\\b\\f1";
  // A share mode of 0 keeps everyone else from opening or deleting the file until the handle is
  // closed.
  HANDLE h = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  int errors = 0, files = 0, dirs = 0;
  DeleteDirectory(base, L"", true, errors, files, dirs);
  CloseHandle(h);
  EXPECT_EQ(errors, 3) << "the file, then a and the base, not empty; b is not tried";
  EXPECT_TRUE(FileExists(locked));
  EXPECT_TRUE(DirectoryExists(base + L"\\a"));
  EXPECT_FALSE(DirectoryExists(base + L"\\c"));
  EXPECT_FALSE(FileExists(base + L"\\a\\f2"));
  // f2 and f3 are gone and f1 stays. Of the folders only c could be removed, since a and the base
  // still lead to the locked file.
  EXPECT_EQ(files, 2);
  EXPECT_EQ(dirs, 1);
}

// Links as the test says they are; removing one is recorded, not done.
class TTestLinks : public TFolderLinks {
 public:
  std::set<std::wstring> Links;
  std::vector<std::wstring> Removed, Asked;
  // Noting each question lets a test show where the deletion looked, and above all where it did
  // not.
  bool IsLink(const std::wstring& Folder) override {
    Asked.push_back(Folder);
    return Links.count(Folder) > 0;
  }
  // Reports success but leaves the folder on disk, so a test can check afterwards that its
  // contents were not touched.
  bool RemoveLink(const std::wstring& Folder) override {
    Removed.push_back(Folder);
    return true;
  }
};

TEST(DeleteDirectory, RemovesALinkWithoutEnteringIt) {
  TempDir dir;
  const std::wstring base = dir / L"base";
  MakeTree(base);
  TTestLinks links;
  links.Links = {base + L"\\a"};
  // The hook holds a pointer to links, so links is declared first and outlives it.
  TScopedHook hook(SetFolderLinks, &links);
  int errors = 0, files = 0, dirs = 0;
  DeleteDirectory(base, L"", false, errors, files, dirs);
  EXPECT_EQ(links.Removed, (std::vector<std::wstring>{base + L"\\a"}));
  EXPECT_TRUE(FileExists(base + L"\\a\\b\\f1")) << "nothing below the link touched";
  EXPECT_TRUE(FileExists(base + L"\\a\\f2"));
  // Asking about base\a itself is expected. A question about a path below it would mean the link
  // had been entered.
  for (const std::wstring& a : links.Asked) EXPECT_EQ(a.find(base + L"\\a\\"), std::wstring::npos) << a;
  EXPECT_FALSE(DirectoryExists(base + L"\\c"));
  EXPECT_FALSE(FileExists(base + L"\\f3"));
  EXPECT_EQ(errors, 0);
  // Only f3 counts as a file, because f1 and f2 lie behind the link. The folders are c and the
  // link itself, which counts as a removed folder.
  EXPECT_EQ(files, 1);
  EXPECT_EQ(dirs, 2);
  // A base that is a link: only the link.
  links.Removed.clear();
  // The base is checked as well: when it is a link, it is removed as one and the files still in it
  // stay.
  links.Links = {base};
  DeleteDirectory(base, L"", true, errors, files, dirs);
  EXPECT_EQ(links.Removed, (std::vector<std::wstring>{base}));
  EXPECT_TRUE(FileExists(base + L"\\a\\f2"));
}

TEST(DeleteDirectory, NeverADriveRoot) {
  TTestLinks links;
  TScopedHook hook(SetFolderLinks, &links);
  for (const wchar_t* root : {L"C:\\", L"C:"}) {
    int errors = 0, files = 0, dirs = 0;
    DeleteDirectory(root, L"", true, errors, files, dirs);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(files + dirs, 0);
    // The refusal comes before anything else: one error is counted and the link check is not even
    // reached.
    EXPECT_TRUE(links.Asked.empty());
  }
}

// ---- the dialog ----

// A file-operation object that records what is asked of it.
class TRecordingFileOperation : public testsupport::FileOperationStub {
 public:
  DWORD Flags = 0;
  HWND Owner = nullptr;
  std::vector<std::wstring> Deleted;
  bool Performed = false;

  HRESULT STDMETHODCALLTYPE SetOperationFlags(DWORD f) override {
    Flags = f;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND w) override {
    Owner = w;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DeleteItem(IShellItem* item, IFileOperationProgressSink*) override {
    // The shell item is turned back into its path, so a test can compare plain strings.
    Deleted.push_back(PathOf(item));
    return S_OK;
  }
  // In IFileOperation, DeleteItem only queues the work and this call carries it out. The double
  // notes the call and deletes nothing.
  HRESULT STDMETHODCALLTYPE PerformOperations() override {
    Performed = true;
    return S_OK;
  }
};

// Gives each dialog test a temporary folder with Projects (alpha, beta and three files) and a
// hidden Secret. Members are destroyed in reverse order, so the box hook goes before the vector it
// fills.
class DirDialog : public testing::Test {
 protected:
  void SetUp() override {
    // A dialog left from another test would bring its history, position and settings along, so
    // each test starts by freeing it.
    FreeChooseDirectoryDialog();
    ClearModalHandlers();
    SetChooseDirectoryIni(L"", L"");
    // The shell objects behind the tree and the file list need COM on this thread, in a
    // single-threaded apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Root = Dir.Path();
    CreateDirectoryW((Root + L"\\Projects").c_str(), nullptr);
    CreateDirectoryW((Root + L"\\Projects\\alpha").c_str(), nullptr);
    CreateDirectoryW((Root + L"\\Projects\\beta").c_str(), nullptr);
    CreateDirectoryW((Root + L"\\Secret").c_str(), nullptr);
    SetFileAttributesW((Root + L"\\Secret").c_str(), FILE_ATTRIBUTE_HIDDEN);
    for (const wchar_t* f : {L"a.txt", L"b.log", L"c.dat"}) MakeFile(Root + L"\\Projects\\" + f, "some bytes");
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the dialog is gone before the temporary
    // folder it may be showing.
    FreeChooseDirectoryDialog();
    ClearModalHandlers();
    SetChooseDirectoryIni(L"", L"");
  }
  // Runs the dialog on Path; Drive acts while it shows (default: Cancel).
  bool Run(std::wstring& Path, const std::function<void(TShellDirDialog&)>& Drive, bool Hidden = false,
           bool FileView = false, const std::wstring& Home = L"") {
    // Drive is copied into the handler, which runs inside ChooseDirectoryEx. Steps that already
    // clicked OK or Cancel keep their result; otherwise the dialog is cancelled, and Run returns
    // false.
    PushModalHandler([Drive](TForm& F) {
      Drive(dynamic_cast<TShellDirDialog&>(F));
      if (F.ModalResult == mrNone) F.ModalResult = mrCancel;
    });
    return ChooseDirectoryEx(L"Choose", Hidden, FileView, true, Home, Path);
  }
  static std::vector<std::wstring> Children(TShellDirDialog& D) {
    std::vector<std::wstring> names;
    TTreeNode* n = D.ShellTreeView->Selected();
    // The node is filled first, so its children can be counted without expanding it in the tree.
    D.ShellTreeView->PopulateNode(n);
    for (int i = 0; i < n->Count(); ++i) names.push_back(n->Item(i)->Text());
    return names;
  }

  TempDir Dir;
  std::wstring Root;
  std::vector<TMsgBoxCall> Boxes;
  // The hook reads Answer when a box comes up, not when it is installed. Answer is declared later
  // and gets its value later, but before a test can show a box.
  TScopedHook BoxHook{SetMsgBoxHook, [this](const TMsgBoxCall& C) {
                        Boxes.push_back(C);
                        return Answer;
                      }};
  int Answer = mrOk;
};

TEST_F(DirDialog, ShowsThePathAndGivesItBack) {
  std::wstring path = Root + L"\\Projects";
  EXPECT_TRUE(Run(path, [&](TShellDirDialog& D) {
    EXPECT_EQ(D.ShellTreeView->Path(), Root + L"\\Projects");
    EXPECT_EQ(D.cbxSelectedDir->Text(), Root + L"\\Projects");
    EXPECT_NE(D.laVolHint->Caption().find(L" free of "), std::wstring::npos) << testing::PrintToString(D.laVolHint->Caption());
    EXPECT_TRUE(D.RootButtons[2]->Down());
    EXPECT_EQ(Children(D), (std::vector<std::wstring>{L"alpha", L"beta"}));
    // The folder line follows the selection.
    D.ShellTreeView->SetSelected(D.ShellTreeView->Selected()->Item(1));
    // Item 1 is beta, as the children come in the order alpha, beta. Selecting it in the tree is
    // enough to change the text and keep OK enabled.
    EXPECT_EQ(D.cbxSelectedDir->Text(), Root + L"\\Projects\\beta");
    EXPECT_TRUE(D.btbOK->Enabled());
    D.btbOK->Click();
  }));
  // The path handed back ends with a backslash, while the history entry checked below does not.
  EXPECT_EQ(path, Root + L"\\Projects\\beta\\");
  ASSERT_GT(ChooseDirectoryDialog()->DirList.Count(), 0);
  EXPECT_EQ(ChooseDirectoryDialog()->DirList[0], Root + L"\\Projects\\beta");
  // Cancel leaves Dir alone.
  std::wstring other = Root;
  EXPECT_FALSE(Run(other, [](TShellDirDialog& D) {
    // The selection moves before Cancel, so an unchanged path shows that the new choice was
    // dropped and not merely that nothing happened.
    D.ShellTreeView->SetPath(D.ShellTreeView->Path() + L"\\Projects");
    D.btbCancel->Click();
  }));
  EXPECT_EQ(other, Root);
}

TEST_F(DirDialog, HiddenFoldersOnlyWhenAsked) {
  for (bool hidden : {false, true}) {
    std::wstring path = Root;
    Run(path, [&](TShellDirDialog& D) {
      const auto names = Children(D);
      EXPECT_EQ(std::count(names.begin(), names.end(), L"Secret"), hidden ? 1 : 0);
      // Projects is there in both passes, which shows that the children were really listed when
      // Secret is absent.
      EXPECT_EQ(std::count(names.begin(), names.end(), L"Projects"), 1);
    }, hidden);
  }
}

TEST_F(DirDialog, TypingAPath) {
  std::wstring path = Root;
  Run(path, [&](TShellDirDialog& D) {
    const std::wstring full = Root + L"\\Projects\\alpha";
    // As typing changes the text.
    auto type = [&D](const std::wstring& Text) {
      D.cbxSelectedDir->SetText(Text);
      D.cbxSelectedDir->OnChange(D.cbxSelectedDir);
    };
    // Partly: the tree stays and what is typed stays as typed.
    for (size_t n : {full.size() - 3, full.size() - 1}) {
      const std::wstring part = full.substr(0, n);
      type(part);
      EXPECT_EQ(D.cbxSelectedDir->Text(), part);
      EXPECT_FALSE(D.btbOK->Enabled());
      EXPECT_EQ(D.ShellTreeView->Path(), Root);
    }
    // Enter does nothing while OK is disabled.
    WORD key = VK_RETURN;
    D.KeyDown(key, TShiftState());
    EXPECT_EQ(D.ModalResult, mrNone);
    // The last letter makes the path exist: the tree jumps to the folder and OK becomes available,
    // so Enter now closes the dialog.
    type(full);
    EXPECT_EQ(D.cbxSelectedDir->Text(), full);
    EXPECT_TRUE(D.btbOK->Enabled());
    EXPECT_EQ(D.ShellTreeView->Path(), full);
    // KeyDown takes the key by reference and may change it, so it is set again before the second
    // press.
    key = VK_RETURN;
    D.KeyDown(key, TShiftState());
    EXPECT_EQ(D.ModalResult, mrOk);
  });
  EXPECT_EQ(path, Root + L"\\Projects\\alpha\\");
}

TEST_F(DirDialog, NewFolderWithParents) {
  std::wstring path = Root + L"\\Projects";
  Run(path, [&](TShellDirDialog& D) {
    std::wstring caption;
    PushModalHandler([&](TForm& Q) {
      caption = Q.Caption();
      // The question is a plain form with no known class here, so its edit field is found by
      // looking through the controls.
      for (TControl* c : Q.Controls())
        if (auto* e = dynamic_cast<TEdit*>(c)) e->SetText(L"new\\deep\\leaf");
      Q.ModalResult = mrOk;
    });
    D.NewBtn->Click();
    EXPECT_EQ(caption, Root + L"\\Projects");
    // Missing parents are created along with the last folder, and the tree then selects that one.
    // No message box comes up on success.
    EXPECT_TRUE(DirectoryExists(Root + L"\\Projects\\new\\deep\\leaf"));
    EXPECT_EQ(D.ShellTreeView->Path(), Root + L"\\Projects\\new\\deep\\leaf");
  });
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(DirDialog, MissingHomeIsReportedAndDropped) {
  const std::wstring home = Root + L"\\gone";
  std::wstring path = Root;
  Run(path, [&](TShellDirDialog& D) {
    // The history is set by hand to two known entries, so that exactly one is left once the
    // missing home folder is dropped.
    D.DirList.Clear();
    D.DirList.Add(Root);
    D.DirList.Add(home);
    // The button shows although the folder does not exist; that is found out only on the click.
    EXPECT_TRUE(D.HomeBtn->Visible());
    D.HomeBtn->Click();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, L"Directory not found:\r\n" + home + L"!");
    EXPECT_EQ(D.DirList.IndexOf(home), -1);
    EXPECT_EQ(D.cbxSelectedDir->Items.Count(), 1);
  }, false, false, home);
}

TEST_F(DirDialog, HistoryAndLayoutSavedAndReadBack) {
  const std::wstring ini = Dir / L"prog.ini";
  // The empty History1 leaves a gap that reading must skip and not take for the end, so two
  // entries remain.
  testsupport::WriteBytes(ini, "[Dirs]\r\nHistory0=C:\\old\r\nHistory1=\r\nHistory2=C:\\older\r\nTop=0\r\nHeight=460\r\n"
                               "Fileview=1\r\n");
  SetChooseDirectoryIni(ini, L"Dirs");
  std::wstring path = Root + L"\\Projects";
  Run(path, [&](TShellDirDialog& D) {
    EXPECT_EQ(D.DirList.Count(), 2) << "empty entries skipped";
    EXPECT_EQ(D.cbxSelectedDir->Items.Count(), 2);
    EXPECT_TRUE(D.cbxFiles->Checked());
    EXPECT_EQ(D.Height(), 460);
    const TRect work = Screen->PrimaryMonitor().WorkareaRect;
    // A saved Top of 0 does not count as a position. Comparing the middles allows 2 pixels for the
    // halves lost in rounding.
    EXPECT_NEAR(D.Left() + D.Width() / 2, work.Left + work.Width() / 2, 2) << "Top = 0 centres";
    // A new place and height before OK, so the values found in the file can only come from this
    // dialog and not from the text written above.
    D.SetBounds(30, 40, D.Width(), 440);
    D.btbOK->Click();
  }, false, true);
  TMemIniFile read(ini);
  // The chosen folder goes in front and the others move down. They are numbered without the old
  // gap: C:\older goes from History2 to the second place on reading and back to History2.
  EXPECT_EQ(read.ReadString(L"Dirs", L"History0", L""), Root + L"\\Projects");
  EXPECT_EQ(read.ReadString(L"Dirs", L"History1", L""), L"C:\\old");
  EXPECT_EQ(read.ReadString(L"Dirs", L"History2", L""), L"C:\\older");
  EXPECT_EQ(read.ReadInteger(L"Dirs", L"Top", -1), 40);
  EXPECT_EQ(read.ReadInteger(L"Dirs", L"Left", -1), 30);
  EXPECT_EQ(read.ReadInteger(L"Dirs", L"Height", -1), 440);
  EXPECT_TRUE(read.ValueExists(L"Dirs", L"DirWidth"));
  EXPECT_TRUE(read.ReadBool(L"Dirs", L"Fileview", false));
  // A fresh dialog reads it back.
  FreeChooseDirectoryDialog();
  Run(path, [&](TShellDirDialog& D) {
    EXPECT_EQ(D.Top(), 40);
    EXPECT_EQ(D.DirList[0], Root + L"\\Projects");
  });
}

// Sizes saved after a use at 96 dpi read back in proportion at 144 dpi.
TEST_F(DirDialog, SavedSizesFollowTheResolution) {
  const std::wstring ini = Dir / L"prog.ini";
  SetChooseDirectoryIni(ini, L"Dirs");
  std::wstring path = Root + L"\\Projects";
  int dirWidth = 0;
  Run(path, [&](TShellDirDialog& D) {
    D.SetBounds(30, 40, D.Width(), 440);
    dirWidth = D.PanelLeft->Width();
    D.btbOK->Click();
  });
  TFormPtr<TShellDirDialog> d = MakeForm<TShellDirDialog>();
  // The scaling comes before loading, because the saved sizes are converted to the resolution the
  // form has at that moment.
  d->ScaleForPPI(144);
  d->LoadFromIni(ini, L"Dirs");
  // 440 saved at 96 dpi becomes 440 * 144 / 96 = 660.
  EXPECT_EQ(d->Height(), 660);
  EXPECT_EQ(d->PanelLeft->Width(), MulDiv(dirWidth, 144, 96));
}

TEST_F(DirDialog, FilesBesideTheTree) {
  std::wstring path = Root + L"\\Projects";
  Run(path, [&](TShellDirDialog& D) {
    D.cbxFiles->SetChecked(true);
    ASSERT_TRUE(D.PanelRight->Visible());
    std::vector<std::wstring> names;
    for (int i = 0; i < D.ShellListView->ItemCount(); ++i) names.push_back(D.ShellListView->CellText(i, 0));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"b.log", L"c.dat"}));
    // The file holds 10 bytes, so sizes are rounded up to whole kilobytes and do not show as 0.
    EXPECT_EQ(D.ShellListView->CellText(0, 1), L"1 KB");
    EXPECT_GE(D.PanelRight->Width(), 380) << "the designed width of the file panel";
    D.cbxFiles->SetChecked(false);
    EXPECT_FALSE(D.PanelRight->Visible());
    // Without the file panel the window shrinks to the width of the tree's panel, leaving no empty
    // space on the right.
    EXPECT_EQ(D.ClientWidth(), D.PanelLeft->Width());
  }, false, true);
}

// Answers the delete question with Button (0 Definitely, 1 To recycle bin).
void AnswerDelete(int Button) {
  PushModalHandler([Button](TForm& F) {
    auto& s = dynamic_cast<TSelectDialog&>(F);
    // at() throws if the question has fewer buttons. As the answer is only queued here, this must
    // be called before DeleteFolder.
    s.Buttons.at(Button)->Click();
  });
}

TEST_F(DirDialog, DeleteDefinitely) {
  std::wstring path = Root + L"\\Projects";
  MakeFile(Root + L"\\Projects\\alpha\\x");
  Run(path, [&](TShellDirDialog& D) {
    D.ShellTreeView->SetPath(Root + L"\\Projects\\alpha");
    AnswerDelete(0);
    D.DeleteFolder();
    // The selected folder no longer exists, so the tree has to move to its parent.
    EXPECT_EQ(D.ShellTreeView->Path(), Root + L"\\Projects") << "the selection moved up";
  });
  EXPECT_FALSE(DirectoryExists(Root + L"\\Projects\\alpha"));
  EXPECT_TRUE(DirectoryExists(Root + L"\\Projects\\beta"));
  EXPECT_TRUE(FileExists(Root + L"\\Projects\\a.txt"));
  ASSERT_EQ(Boxes.size(), 1u);
  // The chosen folder counts too: alpha is the one directory, and the x inside it the one file.
  EXPECT_EQ(Boxes[0].Text, L"1 directories with 1 files deleted!");
}

TEST_F(DirDialog, DeleteDefinitelyKeepsALockedFile) {
  std::wstring path = Root + L"\\Projects";
  const std::wstring locked = Root + L"\\Projects\\alpha\\locked";
  MakeFile(locked);
  HANDLE h = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Run(path, [&](TShellDirDialog& D) {
    D.ShellTreeView->SetPath(Root + L"\\Projects\\alpha");
    AnswerDelete(0);
    D.DeleteFolder();
  });
  // The lock is released only after the dialog has ended, and before the temporary folder has to
  // be cleared away.
  CloseHandle(h);
  EXPECT_TRUE(FileExists(locked));
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].DlgType, mdtError);
  // The error names the folder that was to be deleted, not the locked file that stopped it.
  EXPECT_EQ(Boxes[0].Text, L"Error deleting directory:\r\n" + Root + L"\\Projects\\alpha!");
}

TEST_F(DirDialog, DeleteToTheRecycleBin) {
  TRecordingFileOperation op;
  TScopedHook factory(FileOperationFactory, [&op](IFileOperation** Op) {
    *Op = &op;
    // The caller gets a reference of its own, as COM requires of a factory, and will release it.
    // The object itself lives on this test's stack.
    op.AddRef();
    return S_OK;
  });
  std::wstring path = Root + L"\\Projects";
  Run(path, [&](TShellDirDialog& D) {
    D.ShellTreeView->SetPath(Root + L"\\Projects\\beta");
    AnswerDelete(1);
    D.DeleteFolder();
  });
  EXPECT_TRUE(op.Performed);
  EXPECT_EQ(op.Deleted, (std::vector<std::wstring>{Root + L"\\Projects\\beta"}));
  // FOF_ALLOWUNDO is what makes the shell move an item to the recycle bin instead of deleting it
  // for good.
  EXPECT_TRUE(op.Flags & FOF_ALLOWUNDO);
  EXPECT_EQ(op.Owner, Application->Handle());
  EXPECT_TRUE(DirectoryExists(Root + L"\\Projects\\beta")) << "the double deletes nothing";
  ASSERT_EQ(Boxes.size(), 1u);
  // The message follows the results of the operation and not a look at the disk: the double
  // reports success while the folder is still there.
  EXPECT_EQ(Boxes[0].Text, Root + L"\\Projects\\beta moved to Recycle Bin!");
}

TEST_F(DirDialog, CancelledDeleteAndDriveRoot) {
  std::wstring path = Root + L"\\Projects";
  Run(path, [&](TShellDirDialog& D) {
    // Cancelling the question ends the deletion without a message, so the single box counted below
    // belongs to the drive root.
    PushModalHandler([](TForm& F) { F.ModalResult = mrCancel; });
    D.DeleteFolder();
    EXPECT_EQ(D.ShellTreeView->Path(), Root + L"\\Projects") << "nothing moved";
    D.ShellTreeView->SetPath(L"C:\\");
    // No answer is queued this time, because a drive root is refused before the question is asked.
    D.DeleteFolder();
  });
  EXPECT_TRUE(DirectoryExists(Root + L"\\Projects"));
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, L"A drive root cannot be deleted:\r\nC:\\!");
}

TEST_F(DirDialog, Screenshots) {
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    std::wstring path = Root + L"\\Projects";
    uint32_t background = 0;
    Run(path, [&](TShellDirDialog& D) {
      D.cbxFiles->SetChecked(true);
      const auto shot = testsupport::SaveSnapshot(D, dark ? L"directory-dark" : L"directory-light");
      EXPECT_FALSE(shot.File.empty());
      // The most frequent colour of the picture is taken as the background, against which the
      // controls must stand out.
      background = shot.Picture.Dominant();
      testsupport::ExpectControlsDrawn(shot, D, D, background);
    }, false, true);
    // The next pass must build its dialog anew under the other style and not show the one kept
    // from this pass.
    FreeChooseDirectoryDialog();
  }
  // The style applies to the whole program, so it is switched back for the tests that follow.
  ApplyDarkStyle(false);
}

}  // namespace
