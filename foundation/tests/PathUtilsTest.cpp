/*
 * Checks the path helpers by feeding them literal paths and comparing the result with the exact
 * text expected. Rows sit in local tables, and one loop per table prints the failing input, so a
 * new case is normally just a new row. The tables fix edge behaviour that callers can come to
 * depend on: empty input, trailing backslashes, letter case and UNC names. ExistingFolders differs
 * in that it creates a real folder and changes the process's current directory, which it has to
 * put back.
 */
#include "platform/rtl/Win.h"
#include "foundation/PathUtils.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

namespace {

// One row for a helper with one or two string arguments; b stays empty and unread where the helper
// takes only a.
struct Case2 {
  std::wstring a, b, want;
};

}  // namespace

TEST(PathUtils, Extensions) {
  // Only a dot after the last backslash starts an extension, so the one in "a.b" is ignored, and
  // of "tar.gz" only "gz" counts. A name that begins with its sole dot is all extension:
  // ".profile" gives "profile".
  Case2 extract[] = {
      {L"C:\\a.b\\file", L"", L""}, {L"file.", L"", L""}, {L"archive.tar.gz", L"", L"gz"},
      {L"C:\\x\\y.txt", L"", L"txt"}, {L"", L"", L""}, {L".profile", L"", L"profile"},
  };
  for (const auto& c : extract) EXPECT_EQ(ExtractExtension(c.a), c.want) << c.a;
  EXPECT_EQ(DeleteExtension(L"C:\\a.b\\file"), L"C:\\a.b\\file");
  EXPECT_EQ(DeleteExtension(L"C:\\a.b\\file.tar.gz"), L"C:\\a.b\\file.tar");
  EXPECT_EQ(DeleteExtension(L"file."), L"file");

  // The new extension may come with or without its dot. An empty one removes the old extension
  // together with the dot, and an empty name stays empty instead of becoming ".ini".
  Case2 replace[] = {
      {L"", L"ini", L""},           {L"task.buj", L"rsj", L"task.rsj"}, {L"task.buj", L".rsj", L"task.rsj"},
      {L"task.buj", L"", L"task"},  {L"C:\\a.b\\task", L"ini", L"C:\\a.b\\task.ini"},
  };
  for (const auto& c : replace) EXPECT_EQ(ReplaceExtension(c.a, c.b), c.want) << c.a << L" " << c.b;

  // Mode 0 appends unless the name already ends in that extension, ignoring case: "task.buj"
  // becomes "task.buj.ini" but "task.INI" is kept. Mode 1 replaces the extension, and mode 2
  // appends even a duplicate, giving "task.ini.ini". A bare trailing dot is reused, not doubled.
  struct {
    std::wstring name, ext;
    int mode;
    std::wstring want;
  } add[] = {
      {L"task", L"ini", 0, L"task.ini"},      {L"task.INI", L"ini", 0, L"task.INI"},
      {L"task.", L"ini", 0, L"task.ini"},     {L"task.buj", L"ini", 0, L"task.buj.ini"},
      {L"task.buj", L".ini", 0, L"task.buj.ini"}, {L"task.ini", L".ini", 0, L"task.ini"},
      {L"task.buj", L"ini", 1, L"task.ini"},  {L"task.ini", L"ini", 2, L"task.ini.ini"},
      {L"", L"ini", 0, L""},                  {L"task", L"", 2, L"task"},
  };
  for (const auto& c : add) EXPECT_EQ(AddExtension(c.name, c.ext, c.mode), c.want) << c.name << L" " << c.mode;
}

TEST(PathUtils, JoiningAndFullNames) {
  EXPECT_EQ(AddPathDelimiter(L""), L"");
  EXPECT_EQ(AddPathDelimiter(L"C:\\x"), L"C:\\x\\");
  EXPECT_EQ(AddPathDelimiter(L"C:\\x\\"), L"C:\\x\\");
  EXPECT_EQ(JoinPath(L"C:\\x", L""), L"C:\\x");
  EXPECT_EQ(JoinPath(L"", L"n"), L"n");
  EXPECT_EQ(JoinPath(L"C:\\x\\", L"n"), L"C:\\x\\n");

  // Here the extension is only a default: "x.buj" keeps its own, where AddExtension in mode 0
  // would append a second one. A name with a drive or a UNC start ignores the folder.
  struct {
    std::wstring dir, name, ext, want;
  } full[] = {
      {L"C:\\cfg", L"x", L"ini", L"C:\\cfg\\x.ini"},
      {L"C:\\cfg\\", L"x", L".ini", L"C:\\cfg\\x.ini"},
      {L"C:\\cfg", L"x.buj", L"ini", L"C:\\cfg\\x.buj"},
      {L"C:\\cfg", L"D:\\y", L"ini", L"D:\\y.ini"},
      {L"C:\\cfg", L"D:\\y.txt", L"ini", L"D:\\y.txt"},
      {L"C:\\cfg", L"\\\\srv\\share\\z", L"", L"\\\\srv\\share\\z"},
      {L"", L"x", L"ini", L"x.ini"},
  };
  for (const auto& c : full) EXPECT_EQ(MakeFullFileName(c.dir, c.name, c.ext), c.want) << c.name;

  // The parts are joined without resolving "..", so the result can still contain "sub\..".
  EXPECT_EQ(MakeAbsolutePath(L"C:\\base", L"sub\\..\\f"), L"C:\\base\\sub\\..\\f");
  EXPECT_EQ(MakeAbsolutePath(L"C:\\base", L"D:\\f"), L"D:\\f");
  EXPECT_EQ(MakeAbsolutePath(L"C:\\base", L"\\\\srv\\s\\f"), L"\\\\srv\\s\\f");
}

TEST(PathUtils, FolderRelations) {
  // A match must end at a path separator, which is why "C:\ab" is not inside "C:\a". The folder
  // counts as inside itself, and an empty folder contains nothing.
  struct {
    std::wstring folder, path;
    bool in;
  } in[] = {
      {L"C:\\a", L"C:\\a\\b", true},   {L"C:\\a\\", L"c:\\A", true},  {L"C:\\a", L"C:\\ab", false},
      {L"C:\\a", L"C:\\", false},      {L"", L"C:\\a", false},        {L"\\\\srv\\share", L"\\\\SRV\\Share\\x", true},
      {L"\\\\srv\\share", L"\\\\srv\\shared", false},
  };
  for (const auto& c : in) EXPECT_EQ(IsInFolder(c.folder, c.path), c.in) << c.folder << L" " << c.path;

  EXPECT_TRUE(IsSamePath(L"C:\\Data", L"c:\\data\\"));
  EXPECT_FALSE(IsSamePath(L"C:\\Data", L"C:\\Data2"));
  // Two empty paths name no folder, so they are not reported as the same one.
  EXPECT_FALSE(IsSamePath(L"", L""));

  // A path outside the base comes back unchanged, and the base itself gives an empty string.
  // Callers therefore can't take the result as relative without checking.
  Case2 rel[] = {
      {L"C:\\base", L"c:\\BASE\\", L""},
      {L"C:\\base", L"C:\\base\\sub\\f.txt", L"sub\\f.txt"},
      {L"C:\\base\\", L"C:\\base\\f.txt", L"f.txt"},
      {L"C:\\base", L"C:\\basement\\f.txt", L"C:\\basement\\f.txt"},
      {L"\\\\srv\\s", L"\\\\srv\\s\\x\\y", L"x\\y"},
  };
  for (const auto& c : rel) EXPECT_EQ(MakeRelativePath(c.a, c.b), c.want) << c.a << L" " << c.b;

  // A trailing backslash is ignored before the last part is cut off. Where nothing can be cut, as
  // in "name" or "\a", the input is returned, so a loop that climbs upwards must stop when the
  // result no longer changes.
  Case2 parent[] = {
      {L"C:\\a\\b", L"", L"C:\\a"}, {L"C:\\a\\b\\", L"", L"C:\\a"}, {L"C:\\a", L"", L"C:"},
      {L"\\a", L"", L"\\a"},        {L"name", L"", L"name"},        {L"\\\\srv\\s\\x", L"", L"\\\\srv\\s"},
  };
  for (const auto& c : parent) EXPECT_EQ(ParentFolder(c.a), c.want) << c.a;
}

TEST(PathUtils, LongPaths) {
  std::wstring seg(100, L'd');
  std::wstring dir = L"\\\\?\\C:\\" + seg + L"\\" + seg + L"\\" + seg;  // beyond 260 characters
  std::wstring file = dir + L"\\" + seg + L".dat";
  ASSERT_GT(file.size(), 260u);
  EXPECT_TRUE(IsInFolder(dir, file));
  EXPECT_EQ(ExtractExtension(file), L"dat");
  EXPECT_EQ(MakeRelativePath(dir, file), seg + L".dat");
  EXPECT_EQ(ParentFolder(file), dir);
  EXPECT_EQ(ReplaceExtension(file, L"txt"), dir + L"\\" + seg + L".txt");
  // The file name alone has 104 characters, more than the limit of 60, so the result is "..."
  // followed by its last 57 characters.
  std::wstring s = ShortenPath(file, 60);
  EXPECT_EQ(s.size(), 60u);
  EXPECT_EQ(s.substr(0, 3), L"...");
}

// Folders are dropped from the right while the root and file name stay. With a limit of 22,
// keeping "bbb" would take 23 characters, so "C:\aaa\...\file.txt" with 19 is chosen. A limit of 3
// leaves no room beside the dots, and the path is returned whole.
TEST(PathUtils, ShortenPath) {
  struct {
    std::wstring path;
    int max;
    std::wstring want;
  } cases[] = {
      {L"C:\\aaa\\bbb\\ccc\\file.txt", 16, L"C:\\...\\file.txt"},
      {L"C:\\aaa\\bbb\\ccc\\file.txt", 20, L"C:\\aaa\\...\\file.txt"},
      {L"C:\\aaa\\bbb\\ccc\\file.txt", 23, L"C:\\aaa\\bbb\\ccc\\file.txt"},  // exactly MaxLen
      {L"C:\\aaa\\bbb\\ccc\\file.txt", 22, L"C:\\aaa\\...\\file.txt"},
      {L"averyveryverylongfilename.txt", 10, L"...ame.txt"},
      {L"C:\\aaa\\verylongfilename.txt", 12, L"...ename.txt"},  // the file name alone does not fit
      {L"C:\\aaa\\bbb\\ccc\\", 12, L"C:\\...\\ccc\\"},
      {L"C:\\abc", 3, L"C:\\abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenPath(c.path, c.max), c.want) << c.path << L" " << c.max;

  // Never longer than MaxLen, whatever the shape of the path.
  const std::wstring paths[] = {L"C:\\a\\b\\c\\d\\e\\f\\g\\h.txt", L"\\\\server\\share\\folder\\sub\\file.name",
                                L"C:\\x\\" + std::wstring(80, L'y'), std::wstring(50, L'\\'),
                                L"C:\\aaa\\bbb\\ccc\\"};
  // Starts at 4 because a limit of 3 returns the path uncut, and runs one past the full length to
  // cover paths that need no shortening.
  for (const auto& p : paths)
    for (int max = 4; max <= static_cast<int>(p.size()) + 1; ++max) {
      std::wstring s = ShortenPath(p, max);
      EXPECT_LE(static_cast<int>(s.size()), max) << p << L" " << max;
    }
}

TEST(PathUtils, FileNameCharacters) {
  EXPECT_TRUE(IsValidFileName(L""));
  EXPECT_TRUE(IsValidFileName(L"Report 2024 (final) \u00e4\u20ac.txt"));
  // The code is printed as a number because control characters would be unreadable in the failure
  // message.
  for (wchar_t ch : std::wstring(L"\"*/:<>?\\|\x01\x1f"))
    EXPECT_FALSE(IsValidFileName(std::wstring(L"a") + ch + L"b")) << static_cast<int>(ch);
  // The literal is split after \x09 because "d" is a hex digit and would otherwise join the
  // escape. Each bad character gets its own replacement, hence the two underscores for "?" and the
  // tab.
  EXPECT_EQ(MakeValidFileName(L"a|b:c?\x09" L"d", L'_'), L"a_b_c__d");
  EXPECT_EQ(MakeValidFileName(L"ok-name", L'_'), L"ok-name");

  EXPECT_FALSE(IsSubDirName(L"."));
  EXPECT_FALSE(IsSubDirName(L".."));
  EXPECT_TRUE(IsSubDirName(L".git"));
  // The optional list rejects names by their first character, in addition to "." and "..".
  EXPECT_FALSE(IsSubDirName(L".git", {L'.', L'~'}));
  EXPECT_FALSE(IsSubDirName(L"~tmp", {L'.', L'~'}));
  EXPECT_TRUE(IsSubDirName(L"data", {L'.', L'~'}));
}

TEST(PathUtils, ExistingFolders) {
  testsupport::TempDir tmp;
  std::wstring x = tmp / L"x";
  ASSERT_TRUE(CreateDirectoryW(x.c_str(), nullptr));
  // Neither "z" nor "y" exists, so the search climbs to x. The default is returned only when no
  // parent is found or the path is not absolute.
  EXPECT_EQ(FindExistingFolder(x + L"\\y\\z", L"dflt"), x);
  EXPECT_EQ(FindExistingFolder(x, L"dflt"), x);
  EXPECT_EQ(FindExistingFolder(L"", L"dflt"), L"dflt");
  EXPECT_EQ(FindExistingFolder(L"relative\\x", L"dflt"), L"dflt");
  EXPECT_EQ(FindExistingFolder(L"\\\\nosuchserver\\share\\x", L"dflt"), L"dflt");
  // the first letter without a drive
  DWORD drives = GetLogicalDrives();
  wchar_t missing = 0;
  // Bit i of the mask stands for the letter 'A' + i. The search goes from Z down to D and leaves
  // missing at 0 if all of these are taken, which the assertion below reports.
  for (int i = 25; i >= 3 && !missing; --i)
    if (!(drives & (1u << i))) missing = static_cast<wchar_t>(L'A' + i);
  ASSERT_NE(missing, 0);
  EXPECT_EQ(FindExistingFolder(std::wstring(1, missing) + L":\\a\\b", L"dflt"), L"dflt");
  // long-path prefix: the nearest existing parent is found as well
  EXPECT_EQ(FindExistingFolder(L"\\\\?\\" + x + L"\\" + std::wstring(200, L'q') + L"\\r", L"dflt"),
            L"\\\\?\\" + x);

  wchar_t cur[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cur);
  // The current directory belongs to the whole process and Windows won't remove a folder in use as
  // one, so the old value is restored before the temporary folder goes out of scope.
  ASSERT_TRUE(SetCurrentDirectoryW(x.c_str()));
  EXPECT_TRUE(IsSamePath(ExpandIfRelative(L"f.txt"), x + L"\\f.txt"));
  EXPECT_EQ(ExpandIfRelative(L"D:\\abs.txt"), L"D:\\abs.txt");
  SetCurrentDirectoryW(cur);
}
