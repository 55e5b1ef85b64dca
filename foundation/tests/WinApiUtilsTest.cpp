/*
 * Checks Windows version flags, optional system functions, version blocks, process lookups and
 * folder lookups, largely against the running system. Several tests change process-wide state,
 * such as environment variables, bound function pointers and ShellIsVista, and put it back because
 * other tests in the same process read it. For the version test this executable is copied and
 * started as a child, which reports its result through the exit code.
 */
#include "platform/rtl/Win.h"
#include "foundation/BuConsts.h"
#include "foundation/SystemInfo.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinShell.h"
#include "platform/rtl/CmdLine.h"
#include "platform/rtl/SysUtils.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"
#include "tools/testsupport/ChildProcess.h"

#include <gtest/gtest.h>
#include <knownfolders.h>
#include <cstring>
#include <set>
#include <string>

using testsupport::ExeFolder;
using testsupport::TempDir;

namespace {

std::wstring Kernel32() { return GetWindowsFolder() + L"\\system32\\kernel32.dll"; }

// The functions must answer for the new version right after SetWinVersion, while the Is variables
// are refreshed through SetOsFlags. Each row therefore checks both sets in that order.
TEST(WinApiUtils, VersionFlags) {
  const struct {
    TWinVersion V;
    bool NT4, W2000, Vista;        // WinApiUtils
    bool Is2000, Is7, Is8, Is10;   // BuConsts
  } cases[] = {
      {{VER_PLATFORM_WIN32_WINDOWS, 4, 10}, false, false, false, false, false, false, false},
      {{VER_PLATFORM_WIN32_NT, 4, 0}, true, false, false, false, false, false, false},
      {{VER_PLATFORM_WIN32_NT, 5, 1}, true, true, false, true, false, false, false},
      {{VER_PLATFORM_WIN32_NT, 6, 0}, true, true, true, true, false, false, false},
      {{VER_PLATFORM_WIN32_NT, 6, 1}, true, true, true, true, true, false, false},
      {{VER_PLATFORM_WIN32_NT, 6, 2}, true, true, true, true, true, true, false},
      {{VER_PLATFORM_WIN32_NT, 6, 3}, true, true, true, true, true, true, false},
      {{VER_PLATFORM_WIN32_NT, 10, 0}, true, true, true, true, true, true, true},
  };
  // Taken before the first row replaces it, since SetOsFlags needs the real version again after
  // the loop.
  const TWinVersion saved = WinVersion();
  testsupport::TScopedHook version(SetWinVersion, saved);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.V.PlatformId << " " << c.V.Major << "." << c.V.Minor);
    SetWinVersion(c.V);
    EXPECT_EQ(c.NT4, IsNT4OrLater());
    EXPECT_EQ(c.W2000, IsWin2000OrLater());
    EXPECT_EQ(c.Vista, IsVistaOrLater());
    SetOsFlags(WinVersion());
    EXPECT_EQ(c.Is2000, IsWin2000);
    // This flag needs no column in the table: it depends on the major version alone, so 6.0
    // already turns it on.
    EXPECT_EQ(c.V.Major >= 6, IsVista);
    EXPECT_EQ(c.Is7, IsWin7);
    EXPECT_EQ(c.Is8, IsWin8);
    EXPECT_EQ(c.Is10, IsWin10);
  }
  // The loop leaves the flags of its last row, 10.0, behind.
  SetOsFlags(saved);
  // Before Windows 2000 there is no version block to read.
  SetWinVersion({VER_PLATFORM_WIN32_NT, 4, 0});
  TFileVersionInfo info;
  EXPECT_FALSE(ReadFileVersionInfo(Kernel32(), info));
}

TEST(WinApiUtils, ProductYears) {
  // The end year comes from the date passed in. The trailing space belongs to the text.
  EXPECT_EQ(IntToStr(ProductFirstYear) + L"-2031 ", FormatProductYears(EncodeDate(2031, 7, 1)));
  EXPECT_EQ(L' ', ProductYears.back());
}

// A system on which some optional functions are missing.
class MissingFunctions : public testing::Test {
 protected:
  // Takes the place of GetProcAddress: a listed name gives null, other names are looked up as
  // usual. It is static because GetOptionalProc is a plain function pointer, and so missing_ has
  // to be static too.
  static FARPROC Lookup(HMODULE Module, const char* Name) {
    return missing_.count(Name) ? nullptr : GetProcAddress(Module, Name);
  }
  // The names and the replaced lookup must be in place before BindOptionalFunctions runs, because
  // the pointers are fetched there.
  void Miss(std::initializer_list<const char*> Names) {
    for (const char* n : Names) missing_.insert(n);
    GetOptionalProc = &Lookup;
    BindOptionalFunctions();
  }
  // Runs even when a check in the test has failed. Restoring the lookup alone would leave the
  // bound pointers null, so they are bound again.
  void TearDown() override {
    missing_.clear();
    GetOptionalProc = saved_;
    BindOptionalFunctions();
  }
  static inline std::set<std::string> missing_;
  // Initialised when the fixture is built, before Miss can replace the lookup.
  TGetOptionalProc saved_ = GetOptionalProc;
};

TEST_F(MissingFunctions, EveryCallerHasAFallback) {
  // All present first: the bound functions answer.
  EXPECT_NE(nullptr, pCreateProcessWithLogonW);
  EXPECT_NE(nullptr, pQueryFullProcessImageNameW);
  EXPECT_NE(nullptr, SetSuspendStateFunction());
  const std::wstring image = GetProcessImageName(GetCurrentProcessId());
  // 0 means equal; the comparison ignores case, as the two paths may differ in it.
  EXPECT_EQ(0, AnsiCompareText(ParamStr(0), image)) << image;
  EXPECT_TRUE(IsWindows64Bit());
  EXPECT_TRUE(Is64BitProcess());

  Miss({"CreateProcessWithLogonW", "SetSuspendState", "FindFirstStreamW", "FindNextStreamW",
        "QueryFullProcessImageNameW", "GetNativeSystemInfo", "GetUserNameExW",
        "ShutdownBlockReasonDestroy"});
  EXPECT_EQ(nullptr, pCreateProcessWithLogonW);
  EXPECT_EQ(nullptr, SetSuspendStateFunction());
  EXPECT_EQ(nullptr, pFindFirstStreamW);
  EXPECT_EQ(nullptr, pFindNextStreamW);
  EXPECT_EQ(nullptr, pQueryFullProcessImageNameW);
  EXPECT_EQ(L"", GetProcessImageName(GetCurrentProcessId()));
  // With the functions missing both answers turn to false, though process and system are the same
  // as above.
  EXPECT_FALSE(IsWindows64Bit());
  EXPECT_FALSE(Is64BitProcess());
  EXPECT_FALSE(DestroyShutdownBlockReason(nullptr));
  // On failure the caller's string must stay untouched.
  std::wstring name = L"unchanged";
  EXPECT_FALSE(GetExtendedUserName(2, name));
  EXPECT_EQ(L"unchanged", name);
  // Without the extended name the plain user name is the answer.
  EXPECT_EQ(GetCurrentUserName(), GetDomainUserName());
  EXPECT_FALSE(GetCurrentUserName().empty());
}

TEST(WinApiUtils, VersionBlocks) {
  // The programs' own blocks are checked where the programs are started.
  TFileVersionInfo info;
  ASSERT_TRUE(ReadFileVersionInfo(Kernel32(), info));
  EXPECT_FALSE(info.Company.empty());
  ASSERT_NE(std::wstring::npos, info.Version.find(L'.'));
  EXPECT_EQ(info.Version.substr(0, info.Version.rfind(L'.')), GetFileVersionShort(Kernel32(), L"none"));

  // The stand-in has no version block.
  info.Company = info.Version = L"stale";
  // A failed read must clear both fields, or the caller would show the data of an earlier file.
  EXPECT_FALSE(ReadFileVersionInfo(testsupport::StandinPath(), info));
  EXPECT_EQ(L"", info.Company);
  EXPECT_EQ(L"", info.Version);
  EXPECT_EQ(L"none", GetFileVersionShort(testsupport::StandinPath(), L"none"));
  EXPECT_EQ(L"none", GetFileVersionShort(ExeFolder() + L"\\no such file.exe", L"none"));
}

TEST(WinApiUtils, ProcessesAndLibraries) {
  const std::wstring exe = ParamStr(0);
  const std::wstring exeName = exe.substr(exe.rfind(L'\\') + 1);
  // The second argument selects the full path instead of the bare file name, which is why exeName
  // fails with true below. The upper-case path shows that case is ignored.
  EXPECT_TRUE(IsProcessRunning(exeName, false));
  EXPECT_TRUE(IsProcessRunning(AnsiUpperCase(exe), true));
  EXPECT_FALSE(IsProcessRunning(exeName, true));
  EXPECT_FALSE(IsProcessRunning(L"no-such-process-qx.exe", false));

  // SetErrorMode returns the previous mode. Setting a known one first lets the last call prove
  // that both the failed and the successful load put it back; that call also restores the original
  // mode.
  const UINT before = SetErrorMode(SEM_FAILCRITICALERRORS);
  EXPECT_EQ(nullptr, LoadLibraryWithErrorMode(L"no-such-library-qx.dll", 0x8000));
  HMODULE lib = LoadLibraryWithErrorMode(L"version.dll", 0x8000);
  EXPECT_NE(nullptr, lib);
  FreeLibrary(lib);
  EXPECT_EQ(static_cast<UINT>(SEM_FAILCRITICALERRORS), SetErrorMode(before));
}

TEST(WinApiUtils, NamesAndFolders) {
  EXPECT_FALSE(GetLocalComputerName().empty());
  EXPECT_FALSE(GetWindowsFolder().empty());
  EXPECT_FALSE(GetAllUsersFolder().empty());
  wchar_t saved[1024];
  DWORD n = GetEnvironmentVariableW(L"ALLUSERSPROFILE", saved, 1024);
  // A null value deletes the variable, which forces the fallback to the Windows folder.
  SetEnvironmentVariableW(L"ALLUSERSPROFILE", nullptr);
  EXPECT_EQ(GetWindowsFolder(), GetAllUsersFolder());
  // n is 0 if the variable did not exist, and then leaving it deleted is the original state.
  if (n) SetEnvironmentVariableW(L"ALLUSERSPROFILE", saved);
}

TEST(WinShell, KnownFoldersAndTheirFallbacks) {
  // Also the reference values for the second round, where ShellIsVista is false.
  const std::wstring appData = GetUserAppDataFolder(), docs = GetUserDocumentsFolder();
  ASSERT_FALSE(appData.empty());
  EXPECT_NE(L'\\', appData.back());
  EXPECT_EQ(GetKnownFolder(FOLDERID_RoamingAppData), appData);
  const std::wstring pf = GetProgramFilesFolder(0);
  EXPECT_FALSE(pf.empty());
  // The number 9 gives the same folder as 0, and adding 0x80 to 2 changes nothing.
  EXPECT_EQ(pf, GetProgramFilesFolder(9));
  EXPECT_EQ(GetProgramFilesFolder(2), GetProgramFilesFolder(0x80 | 2));

  // Before Vista: the CSIDL numbers give the same folders.
  ShellIsVista = false;
  // Only the direct lookup comes back empty; the functions below must still find the same folders.
  EXPECT_EQ(L"", GetKnownFolder(FOLDERID_RoamingAppData));
  EXPECT_EQ(appData, GetUserAppDataFolder());
  EXPECT_EQ(docs, GetUserDocumentsFolder());
  EXPECT_EQ(pf, GetProgramFilesFolder(0));
  ShellIsVista = true;

  // The variables decide where they exist; else the known folder.
  wchar_t x86[1024];
  DWORD n = GetEnvironmentVariableW(L"ProgramFiles(x86)", x86, 1024);
  SetEnvironmentVariableW(L"ProgramFiles(x86)", nullptr);
  EXPECT_EQ(GetKnownFolder(FOLDERID_ProgramFilesX86), GetProgramFilesFolder(2));
  SetEnvironmentVariableW(L"ProgramFiles(x86)", L"Q:\\PF86\\");
  // The trailing backslash of the variable is cut off.
  EXPECT_EQ(L"Q:\\PF86", GetProgramFilesFolder(2));
  if (n) SetEnvironmentVariableW(L"ProgramFiles(x86)", x86);
  else SetEnvironmentVariableW(L"ProgramFiles(x86)", nullptr);
  wchar_t common[1024];
  n = GetEnvironmentVariableW(L"CommonProgramW6432", common, 1024);
  SetEnvironmentVariableW(L"CommonProgramW6432", L"Q:\\Common");
  EXPECT_EQ(L"Q:\\Common", GetProgramFilesFolder(5));
  // Deleting it makes 5 fall back to the folder of 1, and is also the right final state if the
  // variable did not exist before.
  SetEnvironmentVariableW(L"CommonProgramW6432", nullptr);
  EXPECT_EQ(GetProgramFilesFolder(1), GetProgramFilesFolder(5));
  if (n) SetEnvironmentVariableW(L"CommonProgramW6432", common);
}

// Run in a copy of this executable for which Wine reports another Windows
// version; the parent passes the expected version in SUITE_EXPECT_WINVER.
TEST(WinVersionChild, ReportsTheSystemVersion) {
  wchar_t expected[32];
  // The call returns 0 when the variable is missing, so the test stops here if started without its
  // parent.
  ASSERT_TRUE(GetEnvironmentVariableW(L"SUITE_EXPECT_WINVER", expected, 32)) << "runs as the child of VersionOfTheRunningSystem only";
  EXPECT_EQ(expected, IntToStr(WinVersion().Major) + L"." + IntToStr(WinVersion().Minor));
  // One value serves both flags, because the parent passes 10.0, 5.2 and 6.1, and none of these
  // lies between Windows 8 and 10.
  const bool ten = WinVersion().Major >= 10;
  EXPECT_EQ(ten, IsWin10);
  EXPECT_EQ(ten, IsWin8);
  EXPECT_TRUE(IsWin2000);
}

TEST(WinApiUtils, VersionOfTheRunningSystem) {
  TempDir dir;
  const struct {
    const wchar_t *Wine, *Expected;
  } cases[] = {{L"win10", L"10.0"}, {L"winxp64", L"5.2"}, {L"win7", L"6.1"}};
  for (const auto& c : cases) {
    // Wine's setting is stored per file name, so the copy needs a name of its own. The process id
    // keeps simultaneous runs apart.
    const std::wstring exeName = std::wstring(L"winver-probe-") + c.Wine + L"-" +
                                 IntToStr(GetCurrentProcessId()) + L".exe";
    const std::wstring probe = dir / exeName;
    ASSERT_TRUE(CopyFileW(ParamStr(0).c_str(), probe.c_str(), FALSE));
    const std::wstring key = L"Software\\Wine\\AppDefaults\\" + exeName;
    // Must be written before the child starts. The size is in bytes and includes the final null:
    // "win7" has 5 characters with it, so 10 bytes.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Version", REG_SZ, c.Wine,
                                             static_cast<DWORD>((wcslen(c.Wine) + 1) * sizeof(wchar_t))));
    testsupport::TChild child;
    // The quotes keep a path with spaces in one piece. The filter stops the child from running
    // this test again and starting children of its own.
    ASSERT_TRUE(child.Start(L"\"" + probe + L"\" --gtest_filter=WinVersionChild.*",
                            {{L"SUITE_EXPECT_WINVER", c.Expected}}));
    // A gtest program exits with 0 when its tests pass. This is an EXPECT so that a failure still
    // reaches the removal of the key.
    EXPECT_EQ(0, child.Wait(120000)) << c.Wine;
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  }
}

}  // namespace
