/*
 * Checks shell links and shell file operations. Links are written, read back with the matching
 * functions, and then read by the host's lnkinfo and straight from the header bytes, so that a
 * mistake shared by writer and reader would show. File operations first run against a recording
 * object handed out by FileOperationFactory, which shows the flags and items asked for without
 * touching the disk. The last test moves, copies and deletes real files. Tests that handle links
 * create TComInit first, because shell links are COM objects.
 */
#include "platform/rtl/Win.h"
#include "foundation/WinShellLinks.h"
#include "platform/com/ComUtils.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/FileOperationStub.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

using testsupport::TempDir;

namespace {

// The Unix name of a file (under Wine); empty elsewhere.
// Runs lnkinfo of the host on a link and returns its output.
bool RunLnkInfo(const std::wstring& Link, const TempDir& Tmp, std::string& Output) {
  // Wine shows the host's root folder as drive Z:. Without the tool there the answer is false and
  // Output keeps its value.
  if (GetFileAttributesW(L"Z:\\usr\\bin\\lnkinfo") == INVALID_FILE_ATTRIBUTES) return false;
  const std::wstring out = Tmp / L"lnkinfo.txt";
  // The tool is a host program, so both paths are turned into Unix ones, and they are quoted
  // because a name may hold blanks. Its error messages go to the same file and so reach Output
  // too.
  if (testsupport::RunHostShell("/usr/bin/lnkinfo " + testsupport::ShellQuote(testsupport::UnixPath(Link)) + " > " +
                                testsupport::ShellQuote(testsupport::UnixPath(out)) + " 2>&1") < 0)
    return false;
  Output = testsupport::ReadBytes(out);
  return true;
}

// The LinkFlags field of a link's header.
DWORD LinkFlags(const std::wstring& Link) {
  std::string b = testsupport::ReadBytes(Link);
  // The field takes bytes 20 to 23, lowest first, so at least 24 bytes are needed. The bytes 00 20
  // 00 00 give 0x20 << 8 = 0x2000. Each passes through uint8_t, because a signed char of 0x80 or
  // more would otherwise fill the higher bits with ones.
  if (b.size() < 24) return 0;
  return DWORD(uint8_t(b[20])) | DWORD(uint8_t(b[21])) << 8 | DWORD(uint8_t(b[22])) << 16 | DWORD(uint8_t(b[23])) << 24;
}

// The value after "Name" and the colon on a line of lnkinfo's output.
std::string Field(const std::string& Out, const std::string& Name) {
  // The tab ties the name to the start of an indented entry. The value begins after the first
  // colon that follows, so the colon of a path is kept: "\tLocal path : C:\a" gives "C:\a".
  // Without a line break the value runs to the end of the output.
  size_t p = Out.find("\t" + Name);
  if (p == std::string::npos) return "<missing>";
  p = Out.find(':', p);
  size_t e = Out.find('\n', p);
  std::string v = Out.substr(p + 1, e - p - 1);
  while (!v.empty() && (v[0] == ' ' || v[0] == '\t')) v.erase(0, 1);
  return v;
}

}  // namespace

TEST(ShellLinks, WrittenLinksReadBack) {
  TComInit com;
  TempDir tmp;
  const std::wstring target = testsupport::StandinPath();
  const std::wstring link = tmp / L"Backup task.lnk";
  // Quotes, blanks and a colon in the arguments show that they come back unaltered.
  const std::wstring args = L"\"C:\\Tasks\\my task.buj\" /force /startapp:scheduler";
  ASSERT_EQ(CreateShellLink(link, target, target, args, tmp.Path(), L"Backup with Velmora", 0, true), S_OK);

  std::wstring t, a, w, d;
  bool runAs = false;
  EXPECT_EQ(ReadShellLink(link, t, a, runAs, w, d), S_OK);
  // File names ignore case on Windows, so the target is compared that way; the other texts must
  // match exactly.
  EXPECT_EQ(CompareStringOrdinal(t.c_str(), -1, target.c_str(), -1, TRUE), CSTR_EQUAL) << t;
  EXPECT_EQ(a, args);
  EXPECT_EQ(w, tmp.Path());
  EXPECT_EQ(d, L"Backup with Velmora");
  EXPECT_TRUE(runAs);

  // without the flag, through the simple form
  const std::wstring simple = tmp / L"simple.lnk";
  ASSERT_EQ(CreateSimpleShellLink(simple, target, L"", L"", L"", false), S_OK);
  EXPECT_TRUE(ReadShellLinkInfo(simple, t, a, w, d));
  EXPECT_EQ(a, L"");
  EXPECT_EQ(w, L"");
  EXPECT_EQ(d, L"");
  EXPECT_EQ(ReadShellLink(simple, t, a, runAs, w, d), S_OK);
  EXPECT_FALSE(runAs);

  // an outside reader sees the same
  const std::wstring icon = tmp / L"icon.lnk";
  ASSERT_EQ(CreateShellLink(icon, target, L"C:\\windows\\system32\\shell32.dll", L"/x", tmp.Path(),
                            L"With icon", 12, true),
            S_OK);
  std::string out;
  // A host without lnkinfo fails the test here; it is not skipped.
  ASSERT_TRUE(RunLnkInfo(icon, tmp, out)) << "lnkinfo (Debian package liblnk-utils) did not run";
  EXPECT_EQ(Field(out, "Local path"), WideToUtf8(target)) << out;
  EXPECT_EQ(Field(out, "Command line arguments"), "/x") << out;
  EXPECT_EQ(Field(out, "Working directory"), WideToUtf8(tmp.Path())) << out;
  EXPECT_EQ(Field(out, "Description"), "With icon") << out;
  EXPECT_EQ(Field(out, "Icon location"), "C:\\windows\\system32\\shell32.dll") << out;
  // lnkinfo does not show the run-as flag: it is bit 0x2000 of the header's
  // LinkFlags at offset 20
  EXPECT_EQ(LinkFlags(icon) & SLDF_RUNAS_USER, DWORD(SLDF_RUNAS_USER));
  EXPECT_EQ(LinkFlags(simple) & SLDF_RUNAS_USER, 0u);
}

TEST(ShellLinks, FilesThatAreNoLinksFail) {
  TComInit com;
  TempDir tmp;
  // The outputs start with other values, so that the checks prove they are cleared when reading
  // fails.
  std::wstring t = L"x", a = L"x", w = L"x", d = L"x";
  bool runAs = true;
  HRESULT hr = ReadShellLink(tmp / L"missing.lnk", t, a, runAs, w, d);
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(t.empty() && a.empty() && w.empty() && d.empty() && !runAs);

  const std::wstring text = tmp / L"text.lnk";
  testsupport::WriteBytes(text, "this is not a shortcut at all");
  EXPECT_TRUE(FAILED(ReadShellLink(text, t, a, runAs, w, d)));
  EXPECT_EQ(t, L"");
  EXPECT_FALSE(ReadShellLinkInfo(text, t, a, w, d));
  EXPECT_FALSE(ReadShellLinkInfo(tmp / L"missing.lnk", t, a, w, d));
}

namespace {

// A file-operation object that records what is asked of it.
class RecordingFileOperation : public testsupport::FileOperationStub {
 public:
  // One request to move, copy or delete. For a delete, folder and name are empty; for the others
  // an empty name means that null was passed.
  struct Call {
    std::wstring what, item, folder, name;
  };
  DWORD Flags = 0;
  HWND Owner = nullptr;
  std::vector<Call> Calls;
  bool Performed = false;
  // The answer of MoveItem. The request is recorded in either case, so a test can also look at one
  // that failed.
  HRESULT FailMove = S_OK;

  HRESULT STDMETHODCALLTYPE SetOperationFlags(DWORD f) override {
    Flags = f;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND w) override {
    Owner = w;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveItem(IShellItem* item, IShellItem* folder, LPCWSTR name,
                                     IFileOperationProgressSink*) override {
    Calls.push_back({L"move", PathOf(item), PathOf(folder), name ? name : L""});
    return FailMove;
  }
  HRESULT STDMETHODCALLTYPE CopyItem(IShellItem* item, IShellItem* folder, LPCWSTR name,
                                     IFileOperationProgressSink*) override {
    Calls.push_back({L"copy", PathOf(item), PathOf(folder), name ? name : L""});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DeleteItem(IShellItem* item, IFileOperationProgressSink*) override {
    Calls.push_back({L"delete", PathOf(item), L"", L""});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PerformOperations() override {
    Performed = true;
    return S_OK;
  }
};

// Puts op_ in the place of the object that the file functions would otherwise create. The factory
// is a global holding a lambda with this fixture's address, so TearDown must restore the old one
// before the fixture is destroyed. That also covers a test that sets a factory of its own.
class FileOperationSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = FileOperationFactory;
    FileOperationFactory = [this](IFileOperation** Op) {
      *Op = &op_;
      // The caller receives a reference of its own and has to release it; a test checks that Refs
      // ends at 0.
      op_.AddRef();
      return S_OK;
    };
  }
  void TearDown() override { FileOperationFactory = old_; }
  RecordingFileOperation op_;
  TFileOperationFactory old_;
  TempDir tmp_;
};

}  // namespace

TEST_F(FileOperationSeam, MoveCopyAndDeleteAskForTheRightThings) {
  testsupport::WriteBytes(tmp_ / L"a.txt", "a");
  std::wstring sub = tmp_ / L"sub";
  CreateDirectoryW(sub.c_str(), nullptr);
  // A made-up handle is enough, because the recorder only stores it for comparison.
  HWND owner = reinterpret_cast<HWND>(0x1234);

  EXPECT_EQ(ShellMoveItem(owner, tmp_ / L"a.txt", sub + L"\\b.txt", false), S_OK);
  EXPECT_EQ(op_.Flags, 0x2080u);
  EXPECT_EQ(op_.Owner, owner);
  ASSERT_EQ(op_.Calls.size(), 1u);
  EXPECT_EQ(op_.Calls[0].what, L"move");
  EXPECT_EQ(op_.Calls[0].item, tmp_ / L"a.txt");
  // The target path arrives in two parts: its folder as an item and its last part as the new name.
  EXPECT_EQ(op_.Calls[0].folder, sub);
  EXPECT_EQ(op_.Calls[0].name, L"b.txt");
  EXPECT_TRUE(op_.Performed);

  // Clears the recorder, so that flags and calls below belong to the next operation alone.
  op_ = {};
  EXPECT_EQ(ShellMoveItem(nullptr, tmp_ / L"a.txt", sub + L"\\b.txt", true), S_OK);
  // The silent form adds 0x100614 to the flags of the plain move: 0x2080 | 0x100614 = 0x102694.
  EXPECT_EQ(op_.Flags, 0x102694u);

  op_ = {};
  EXPECT_EQ(RunFileOperation(nullptr, tmp_ / L"a.txt", sub + L"\\c.txt", 0x614, foCopy), S_OK);
  EXPECT_EQ(op_.Flags, 0x614u);
  ASSERT_EQ(op_.Calls.size(), 1u);
  EXPECT_EQ(op_.Calls[0].what, L"copy");
  EXPECT_EQ(op_.Calls[0].name, L"c.txt");

  // Undo adds 0x40 and silent adds 0x100614, independently of each other: 0x2000 | 0x40 | 0x100614
  // = 0x102654.
  struct {
    bool undo, silent;
    DWORD flags;
  } del[] = {{false, false, 0x2000}, {true, false, 0x2040}, {false, true, 0x102614}, {true, true, 0x102654}};
  for (const auto& c : del) {
    op_ = {};
    EXPECT_EQ(ShellDeleteFolder(nullptr, sub, c.undo, c.silent), S_OK);
    EXPECT_EQ(op_.Flags, c.flags);
    ASSERT_EQ(op_.Calls.size(), 1u);
    EXPECT_EQ(op_.Calls[0].what, L"delete");
    EXPECT_EQ(op_.Calls[0].item, sub);
  }
  // nothing happened on disk: the double only records
  EXPECT_TRUE(testsupport::FileExists(tmp_ / L"a.txt"));
  EXPECT_EQ(op_.Refs, 0);
}

TEST_F(FileOperationSeam, FailuresStopAndComeBack) {
  testsupport::WriteBytes(tmp_ / L"a.txt", "a");
  op_.FailMove = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  EXPECT_EQ(ShellMoveItem(nullptr, tmp_ / L"a.txt", tmp_ / L"b.txt", true), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  // The error from MoveItem must end the operation before PerformOperations, and it comes back
  // unchanged.
  EXPECT_FALSE(op_.Performed);

  op_ = {};
  EXPECT_TRUE(FAILED(ShellMoveItem(nullptr, tmp_ / L"missing.txt", tmp_ / L"b.txt", true)));
  // A missing source fails earlier than a refused move: the object is not asked to move anything.
  EXPECT_TRUE(op_.Calls.empty());
  EXPECT_FALSE(op_.Performed);

  // This factory fails without setting the pointer, so its error has to be returned before the
  // pointer is used.
  FileOperationFactory = [](IFileOperation**) { return REGDB_E_CLASSNOTREG; };
  EXPECT_EQ(ShellDeleteFolder(nullptr, tmp_.Path(), false, true), REGDB_E_CLASSNOTREG);
}

TEST(ShellFileOperations, MoveCopyAndDeleteFiles) {
  TempDir tmp;
  // The steps build on each other: a moves to b, b is copied to c, then b is deleted, so only c is
  // left at the end.
  std::wstring a = tmp / L"a.txt", b = tmp / L"b.txt", c = tmp / L"c.txt";
  testsupport::WriteBytes(a, "content");
  EXPECT_EQ(ShellMoveFiles(nullptr, a, b, true), 0);
  EXPECT_FALSE(testsupport::FileExists(a));
  EXPECT_EQ(testsupport::ReadBytes(b), "content");
  EXPECT_EQ(ShellFileOperation(nullptr, b, c, 0x614, foCopy,
                               L"Copying"),
            0);
  EXPECT_EQ(testsupport::ReadBytes(c), "content");
  EXPECT_EQ(ShellDeleteFiles(nullptr, b, L"", true, false), 0);
  EXPECT_FALSE(testsupport::FileExists(b));
  EXPECT_NE(ShellDeleteFiles(nullptr, tmp / L"missing.txt", L"", true, false), 0);
  EXPECT_TRUE(testsupport::FileExists(c));
}
