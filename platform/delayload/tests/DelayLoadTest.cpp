// Functions of the libraries that load on first use, called through their
// stubs as any caller calls them.
#include "platform/rtl/Win.h"

#include <gtest/gtest.h>
#include <knownfolders.h>
#include <oleauto.h>
#include <shlobj.h>
#include <cwchar>
#include <string>

TEST(DelayLoad, LibraryLoadsAtTheFirstCall) {
  // Nothing in this program imports oleaut32.dll or called it yet.
  ASSERT_EQ(nullptr, GetModuleHandleW(L"oleaut32.dll"));
  BSTR s = SysAllocStringLen(L"abcdef", 3);
  EXPECT_NE(nullptr, GetModuleHandleW(L"oleaut32.dll"));
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(3u, SysStringLen(s));
  EXPECT_EQ(L"abc", std::wstring(s));
  SysFreeString(s);
}

TEST(DelayLoad, FunctionsDeclaredWithoutDllImport) {
  // The shell's headers declare SHGetKnownFolderPath without dllimport: the
  // call goes to the function itself, not through its import pointer.
  PWSTR path = nullptr;
  ASSERT_EQ(S_OK, SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path));
  ASSERT_NE(nullptr, path);
  wchar_t expected[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", expected, MAX_PATH), 0u);
  EXPECT_EQ(0, _wcsicmp(expected, path)) << path;
  CoTaskMemFree(path);
}
