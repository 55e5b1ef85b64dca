/*
 * Splits paths as plain text, with no such files needed, and then tests the existence checks
 * against the Windows system directory.
 */
#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"
#include <gtest/gtest.h>

TEST(FileNames, Parts) {
  struct Case {
    const wchar_t *path, *name, *filePath, *dir, *ext, *drive;
  } cases[] = {
      {L"C:\\a\\b.txt", L"b.txt", L"C:\\a\\", L"C:\\a", L".txt", L"C:"},
      {L"C:\\b.txt", L"b.txt", L"C:\\", L"C:\\", L".txt", L"C:"},
      {L"C:b", L"b", L"C:", L"C:", L"", L"C:"},
      {L"\\\\srv\\share\\x\\y.tar.gz", L"y.tar.gz", L"\\\\srv\\share\\x\\", L"\\\\srv\\share\\x", L".gz",
       L"\\\\srv\\share"},
      {L"a.dir\\noext", L"noext", L"a.dir\\", L"a.dir", L"", L""},
      {L"plain", L"plain", L"", L"", L"", L""},
      {L"\\x", L"x", L"\\", L"\\", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFilePath(c.path), c.filePath) << c.path;
    EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(ExtractFileDrive(c.path), c.drive) << c.path;
  }
  // The dot belongs to the folder, so the extension is appended, not swapped.
  EXPECT_EQ(ChangeFileExt(L"a.dir\\noext", L".cfg"), L"a.dir\\noext.cfg");
  EXPECT_EQ(ChangeFileExt(L"C:\\x\\Velmora.exe", L".ini"), L"C:\\x\\Velmora.ini");
}

TEST(FileNames, Existence) {
  wchar_t sys[MAX_PATH];
  GetSystemDirectoryW(sys, MAX_PATH);
  std::wstring dir = sys;
  EXPECT_TRUE(DirectoryExists(dir));
  EXPECT_FALSE(FileExists(dir));
  // kernel32.dll is present on Windows, and neither check accepts the other's kind.
  EXPECT_TRUE(FileExists(dir + L"\\kernel32.dll"));
  EXPECT_FALSE(DirectoryExists(dir + L"\\kernel32.dll"));
  EXPECT_FALSE(FileExists(L""));
  EXPECT_FALSE(FileExists(dir + L"\\no-such-file"));
}
