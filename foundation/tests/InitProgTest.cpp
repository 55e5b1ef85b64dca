/*
 * Checks how a program learns its name, version texts and folders. Some tests work on process-wide
 * state, which they put back: ProgramVersionInfo is copied and restored, and the SettingsPath
 * fixture redirects HKEY_CURRENT_USER to a scratch key, so that IniPath can be set without
 * touching the user's settings. Names of folders and keys outside the temporary folder contain the
 * process id, which keeps parallel runs apart. The folder functions are followed from the plain
 * default through the registry value to the fallback when a folder cannot be created.
 */
#include "platform/rtl/Win.h"
#include "foundation/InitProg.h"
#include "foundation/QvUtils.h"
#include "platform/rtl/CmdLine.h"
#include "platform/rtl/SysUtils.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

TEST(InitProg, ProgramIdentity) {
  const std::wstring exe = ParamStr(0);
  // The + 1 keeps the last backslash, so ProgramPath ends with one and file names can be appended
  // directly.
  EXPECT_EQ(exe.substr(0, exe.rfind(L'\\') + 1), ProgramPath);
  EXPECT_EQ(L"foundation_tests", ProgramName);
}

TEST(InitProg, VersionTexts) {
  const struct {
    const wchar_t* Version;
    // An upper limit on the numbers shown: 5 still gives the four that exist, and "7" is not
    // padded to three. Zero is treated like 1.
    int Parts;
    const wchar_t* Want;
  } cases[] = {{L"6.2.3.0", 3, L"Version 6.2.3"}, {L"6.2.3.0", 2, L"Version 6.2"},
               {L"6.2.3.0", 5, L"Version 6.2.3.0"}, {L"6.2.3.0", 1, L"Version 6"},
               {L"6.2.3.0", 0, L"Version 6"}, {L"7", 3, L"Version 7"}};
  for (const auto& c : cases) EXPECT_EQ(c.Want, FormatVersionText(c.Version, c.Parts)) << c.Parts;
}

TEST(InitProg, ProgramInfoWithoutVersionBlock) {
  const TFileVersionInfo saved = ProgramVersionInfo;
  std::wstring date, caption;
  InitProgramInfo(L"Probe", L"2.5.1.7", L"(c) nobody", date, caption, 3);
  EXPECT_EQ(L"Probe", ProgramVersionInfo.InternalName);
  EXPECT_EQ(L"2.5.1.7", ProgramVersionInfo.Version);
  EXPECT_EQ(L"(c) nobody", ProgramVersionInfo.Copyright);
  EXPECT_EQ(L"Version 2.5.1", ProgramVersionInfo.Comments);
  EXPECT_EQ(L"Probe (Version 2.5.1)", caption);
  EXPECT_FALSE(date.empty());
  ProgramVersionInfo.Version.clear();
  // With the stored version cleared, the second argument takes its place and is cut to two
  // numbers.
  EXPECT_EQ(L"Version 0.0", GetProgramVersion(2, L"0.0.0.0"));
  ProgramVersionInfo = saved;
}

TEST(InitProg, AppDataSubfolder) {
  const std::wstring appData = GetAppDataFolder();
  // Stops the test here on failure: with an empty folder the paths below, including the one given
  // to RemoveTree, would start at the root of the drive.
  ASSERT_FALSE(appData.empty());
  const std::wstring sub = L"suite-test-" + IntToStr(GetCurrentProcessId());
  EXPECT_EQ(appData + L"\\" + sub + L"\\x", GetAppDataSubfolder(sub + L"\\x", false));
  // With false the path is only put together; with true, below, both missing levels are created.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((appData + L"\\" + sub).c_str()));
  EXPECT_EQ(appData + L"\\" + sub + L"\\x", GetAppDataSubfolder(sub + L"\\x", true));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((appData + L"\\" + sub + L"\\x").c_str()));
  testsupport::RemoveTree(appData + L"\\" + sub);
  // Windows allows no < or > in file names, so the folder cannot be created and the program's own
  // folder comes back.
  EXPECT_EQ(ProgramPath, GetAppDataSubfolder(L"bad<name>", true));
  EXPECT_FALSE(GetDocumentsFolder().empty());
  EXPECT_FALSE(GetProgramFilesDir().empty());
}

// HKEY_CURRENT_USER of this process redirected to a key of the test's own.
class SettingsPath : public testing::Test {
 protected:
  void SetUp() override {
    root_ = L"Software\\SuiteTest-" + IntToStr(GetCurrentProcessId());
    // Created in the real hive, before the redirection; from then on HKEY_CURRENT_USER means this
    // key throughout the process.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, root_.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key_, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, key_));
  }
  void TearDown() override {
    // Has to come first: root_ is a path in the real hive, and RegDeleteTreeW would look for it
    // inside the scratch key while the redirection lasts.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str());
  }
  void SetIniPath(const wchar_t* Value) {
    // The size is in bytes and includes the terminating zero, as REG_SZ requires. The call creates
    // the subkey when it is missing.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Velmora6", L"IniPath", REG_SZ, Value,
                    static_cast<DWORD>((wcslen(Value) + 1) * sizeof(wchar_t)));
  }
  std::wstring root_;
  HKEY key_ = nullptr;
};

TEST_F(SettingsPath, RegistryValueOrDefault) {
  EXPECT_EQ(L"Velmora6\\", GetSettingsPath(L"Velmora6\\"));
  // An empty value counts as no value, so the default is kept.
  SetIniPath(L"");
  EXPECT_EQ(L"Velmora6\\", GetSettingsPath(L"Velmora6\\"));
  SetIniPath(L"D:\\Settings\\");
  EXPECT_EQ(L"D:\\Settings\\", GetSettingsPath(L"Velmora6\\"));
}

// A program's settings folder and file: the registry's folder (a relative
// one under the roaming application data) or AppPath, created when missing;
// AppPath when it cannot be; the program's own folder without an AppPath.
TEST_F(SettingsPath, ProgramSettingsFolderAndFile) {
  TempDir dir;
  const std::wstring app = dir / L"app\\", prog = dir / L"prog\\";
  // IniPath is not set yet, so the folder passed in is used and created.
  EXPECT_EQ(app, ProgramSettingsFolder(app, prog));
  EXPECT_TRUE(DirectoryExists(app));
  EXPECT_EQ(prog, ProgramSettingsFolder(L"", prog));
  EXPECT_EQ(app + L"Tool.ini", ProgramSettingsFile(app, L"Tool"));

  SetIniPath((dir / L"set\\deep").c_str());
  // The registry value has no backslash at its end, but the result does, and both missing levels
  // are created.
  EXPECT_EQ(dir / L"set\\deep\\", ProgramSettingsFolder(app));
  EXPECT_TRUE(DirectoryExists(dir / L"set\\deep"));
  SetIniPath(L"Suite-rel\\");
  EXPECT_EQ(GetAppDataFolder() + L"\\Suite-rel\\", SuiteSettingsFolder(app));
  testsupport::WriteBytes(dir / L"file", "");
  SetIniPath((dir / L"file\\sub").c_str());  // below a file: cannot be created
  EXPECT_EQ(app, ProgramSettingsFolder(app));
}

TEST(SettingsFile, TheIniOption) {
  // A full path without an extension is a folder and gets Tool.ini, whereas a relative name
  // without one is a file: "D:\\x" gives D:\\x\\Tool.ini, but "my" gives C:\\S\\my.ini. An
  // existing extension stays.
  const struct {
    std::wstring Value, File;
  } cases[] = {
      {L"D:\\x\\", L"D:\\x\\Tool.ini"}, {L"D:\\x", L"D:\\x\\Tool.ini"}, {L"D:\\x\\a.cfg", L"D:\\x\\a.cfg"},
      {L"my", L"C:\\S\\my.ini"},       {L"my.set", L"C:\\S\\my.set"},  {L"sub\\my", L"C:\\S\\sub\\my.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.File, IniOptionFile(c.Value, L"C:\\S", L"Tool")) << c.Value;
}

}  // namespace
