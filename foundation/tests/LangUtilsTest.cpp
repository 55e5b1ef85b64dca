/*
 * Checks how the start of a program settles its configuration file and its language.
 * ReadStartOptions works through the options, sets ConfigFile and returns a language from /lang
 * or, failing that, from LangID in that file. GetLanguageCode adds the Windows user interface
 * language, then the user's language and finally "en", and StartLanguage builds on this to switch
 * the translations. Results travel in globals such as ConfigFile and LanguageCode, so the
 * StartOptions fixture fixes the starting values and restores them, and tests reset what else they
 * change.
 */
#include "platform/rtl/Win.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "platform/i18n/GetText.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

TEST(LangUtils, LangIdToCode) {
  // The low ten bits select the language and the rest is a regional variant: 0x0407 and 0x0807
  // both leave 7, hence "de". Numbers without an entry, such as 13, give "en".
  const struct {
    LANGID Id;
    const wchar_t* Code;
  } cases[] = {
      {0x0407, L"de"}, {0x0807, L"de"}, {0x0C0A, L"es"}, {0x0416, L"pt"}, {0x0414, L"no"},
      {0x7C04, L"zh"}, {0x0409, L"en"}, {146, L"ku"},    {120, L"ii"},    {1, L"ar"},
      {13, L"en"},     {0x040D, L"en"}, {0, L"en"},      {44, L"en"},     {40, L"en"},
      {0x3FF, L"en"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Code, LangIdToCode(c.Id)) << c.Id;
  int mapped = 0;
  // Goes through every primary number that fits in ten bits. English is counted by its number 9,
  // because its code is also the answer for unknown languages. The total fails as soon as an entry
  // is lost or added.
  for (LANGID primary = 1; primary < 0x400; ++primary)
    if (primary == 9 || LangIdToCode(primary) != L"en") ++mapped;
  EXPECT_EQ(82, mapped);
}

TEST(LangUtils, IsFullPath) {
  EXPECT_FALSE(IsFullPath(L""));
  EXPECT_TRUE(IsFullPath(L"\\x"));
  EXPECT_TRUE(IsFullPath(L"\\\\srv\\share"));
  // A drive letter with a colon is enough, although Windows resolves "C:x" against the current
  // directory of that drive.
  EXPECT_TRUE(IsFullPath(L"C:x"));
  EXPECT_FALSE(IsFullPath(L"a\\b"));
}

TEST(LangUtils, ExpandEnvVars) {
  SetEnvironmentVariableW(L"SUITE_TEST_DIR", L"C:\\Data");
  SetEnvironmentVariableW(L"SUITE_TEST_EMPTY", L"");
  const struct {
    // Percent signs pair up from left to right and names ignore case. In "50%% ..." the first two
    // enclose an empty name and stay as they are, so the next pair is read as a variable and
    // expanded.
    const wchar_t *S, *Want;
  } cases[] = {
      {L"%SUITE_TEST_DIR%\\x", L"C:\\Data\\x"},
      {L"%suite_test_dir%", L"C:\\Data"},
      {L"%SUITE_TEST_DIR%;%SUITE_TEST_DIR%", L"C:\\Data;C:\\Data"},
      {L"100%\\x 50%", L"100%\\x 50%"},
      {L"%NO_SUCH_VARIABLE_QX%\\y", L"%NO_SUCH_VARIABLE_QX%\\y"},
      {L"a%", L"a%"},
      // "% of %" names a variable that does not exist; the scan goes on after it.
      {L"50% of %SUITE_TEST_DIR%", L"50% of %SUITE_TEST_DIR%"},
      {L"50%% %SUITE_TEST_DIR%", L"50%% C:\\Data"},
      {L"no variables", L"no variables"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Want, ExpandEnvVars(c.S)) << c.S;
  SetEnvironmentVariableW(L"SUITE_TEST_DIR", nullptr);
  SetEnvironmentVariableW(L"SUITE_TEST_EMPTY", nullptr);
}

// Fixed program folder, default configuration file and current directory.
class StartOptions : public testing::Test {
 protected:
  void SetUp() override {
    savedPath_ = ProgramPath;
    savedConfig_ = ConfigFile;
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    savedCwd_ = cwd;
    // Relative /ini paths are resolved against the current directory, so the tests need one they
    // know.
    SetCurrentDirectoryW(dir_.Path().c_str());
    ProgramPath = L"P:\\prog\\";
    ConfigFile = kDefault;
  }
  void TearDown() override {
    // The members are destroyed after TearDown, and Windows does not remove a folder that is still
    // the current directory of a process.
    SetCurrentDirectoryW(savedCwd_.c_str());
    ProgramPath = savedPath_;
    ConfigFile = savedConfig_;
    SetEnvironmentVariableW(L"SUITE_TEST_CFG", nullptr);
  }
  static constexpr const wchar_t* kDefault = L"Q:\\AppData\\Velmora6\\Velmora.cfg";
  TempDir dir_;
  std::wstring savedPath_, savedConfig_, savedCwd_;
};

TEST_F(StartOptions, IniPortableAndLang) {
  SetEnvironmentVariableW(L"SUITE_TEST_CFG", L"E:\\cfg dir\\");
  const std::wstring cwd = dir_.Path() + L"\\";
  const struct {
    std::vector<std::wstring> Args;
    // Up to two leading letters are taken, in the case given: "german" gives "ge". A value with a
    // digit or a dot in that place gives nothing, and the last of several options wins. The name
    // may be shortened, even to nothing, as in "/:de".
    const wchar_t* Lang;
    // Without /portable, /ini supplies just the folder: D:\\x\\my.ini gives D:\\x\\Velmora.cfg.
    // With it, in either order, the name counts too and gives D:\\x\\my.cfg, and a relative path
    // starts at the program folder instead of the current directory.
    std::wstring Config;
  } cases[] = {
      {{}, L"", kDefault},
      {{L"/lang:german"}, L"ge", kDefault},
      {{L"/l:de"}, L"de", kDefault},
      {{L"-LANG:De"}, L"De", kDefault},
      {{L"/:de"}, L"de", kDefault},
      {{L"task", L"/lang:fr"}, L"fr", kDefault},
      {{L"/lang:it", L"/lang:fr"}, L"fr", kDefault},
      {{L"/lang:1x"}, L"", kDefault},
      {{L"/lang:..\\..\\x"}, L"", kDefault},
      {{L"/lang:d"}, L"d", kDefault},
      {{L"/portable"}, L"", L"P:\\prog\\Velmora.cfg"},
      {{L"/PORT"}, L"", L"P:\\prog\\Velmora.cfg"},
      {{L"/"}, L"", L"P:\\prog\\Velmora.cfg"},
      {{L"/portable:yes"}, L"", kDefault},
      {{L"/portable", L"/ini:sub\\my.ini"}, L"", L"P:\\prog\\sub\\my.cfg"},
      {{L"/portable", L"/ini:my.ini"}, L"", L"P:\\prog\\my.cfg"},
      {{L"/ini:sub\\my.ini"}, L"", cwd + L"sub\\Velmora.cfg"},
      {{L"/ini:my.ini"}, L"", kDefault},
      {{L"/ini:D:\\x\\my.ini"}, L"", L"D:\\x\\Velmora.cfg"},
      {{L"/portable", L"/ini:D:\\x\\my.ini"}, L"", L"D:\\x\\my.cfg"},
      {{L"/ini:D:\\x\\my.ini", L"/portable"}, L"", L"D:\\x\\my.cfg"},
      {{L"/ini:D:\\x\\"}, L"", L"D:\\x\\Velmora.cfg"},
      {{L"/i:a.ini", L"/ini:D:\\y\\"}, L"", L"D:\\y\\Velmora.cfg"},
      {{L"/ini:%SUITE_TEST_CFG%", L"/lang:nl"}, L"nl", L"E:\\cfg dir\\Velmora.cfg"},
  };
  for (const auto& c : cases) {
    std::wstring args;
    for (const auto& a : c.Args) args += a + L" ";
    // ReadStartOptions overwrites this global, so without the reset a case would start from the
    // result of the one before.
    ConfigFile = kDefault;
    EXPECT_EQ(c.Lang, ReadStartOptions(c.Args)) << args;
    EXPECT_EQ(c.Config, ConfigFile) << args;
  }
}

TEST_F(StartOptions, LanguageFromTheConfigurationFile) {
  const struct {
    // Section and key are found regardless of case and of blanks around the equals sign. The value
    // follows the same rule as /lang: "fr-FR" gives "fr", and "1" gives nothing.
    const char* Content;
    const wchar_t* Lang;
  } cases[] = {
      {"[Language]\r\nLangID=de\r\n", L"de"},
      {"[language]\r\nlangid = fr-FR\r\n", L"fr"},
      {"[Language]\r\nLangID=1\r\n", L""},
      {"[Language]\r\nLangID=\r\n", L""},
      {"[Other]\r\nLangID=de\r\n", L""},
  };
  for (const auto& c : cases) {
    WriteBytes(dir_ / L"Velmora.cfg", c.Content);
    ConfigFile = kDefault;
    EXPECT_EQ(c.Lang, ReadStartOptions({L"/ini:" + dir_.Path() + L"\\"})) << c.Content;
  }
  {
    // Replaces the plain text by a UTF-16 file, so the next call also proves that this encoding is
    // read. The block has to close first, because that is when the file is saved.
    auto ini = TUnicodeIniFile::CreateForWrite(dir_ / L"Velmora.cfg", true);
    ini.WriteString(L"Language", L"LangID", L"sv");
  }
  EXPECT_EQ(L"sv", ReadStartOptions({L"/ini:" + dir_.Path() + L"\\"}));
  // The option wins over the "sv" stored in the file.
  EXPECT_EQ(L"pl", ReadStartOptions({L"/lang:pl", L"/ini:" + dir_.Path() + L"\\"}));
  // Missing file.
  EXPECT_EQ(L"", ReadStartOptions({L"/ini:" + dir_.Path() + L"\\none\\"}));
  // A file that cannot be read counts as missing.
  HANDLE lock = CreateFileW((dir_ / L"Velmora.cfg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  EXPECT_EQ(L"", ReadStartOptions({L"/ini:" + dir_.Path() + L"\\"}));
  CloseHandle(lock);
}

// Fixed answers for the two Windows language queries. By their low ten bits they stand for German
// (7) and French (12); 0 stands for no answer.
LANGID WINAPI German() { return 0x0407; }
LANGID WINAPI French() { return 0x040C; }
LANGID WINAPI None() { return 0; }

TEST_F(StartOptions, GetLanguageCodeFallsBackToWindows) {
  const TGetLanguageId savedUI = GetUILanguageId, savedUser = GetUserLanguageId;
  GetUILanguageId = &German;
  GetUserLanguageId = &French;
  EXPECT_EQ(L"it", GetLanguageCode({L"/lang:it"}));
  EXPECT_EQ(L"it", LanguageCode);
  // An option without a value counts as absent, so the user interface language decides.
  EXPECT_EQ(L"de", GetLanguageCode({L"/lang:"}));
  EXPECT_EQ(L"de", LanguageCode);
  GetUILanguageId = &None;
  EXPECT_EQ(L"fr", GetLanguageCode({}));
  GetUserLanguageId = &None;
  EXPECT_EQ(L"en", GetLanguageCode({}));
  // The fixture does not restore these pointers or LanguageCode, so the test has to.
  GetUILanguageId = savedUI;
  GetUserLanguageId = savedUser;
  LanguageCode.clear();
}

TEST_F(StartOptions, StartLanguage) {
  StartLanguage(L"Velmora6\\", L"Velmora.cfg", {});
  EXPECT_EQ(GetAppDataFolder() + L"\\Velmora6\\Velmora.cfg", ConfigFile);
  // A leading backslash makes this a full path, so the application data folder is not put before
  // it. The empty file name is replaced by the program's name with .cfg.
  StartLanguage(L"\\suite_no_such_dir", L"", {});
  EXPECT_EQ(L"\\suite_no_such_dir\\" + ProgramName + L".cfg", ConfigFile);

  WriteBytes(dir_ / L"Velmora.cfg", "[Language]\r\nLangID=de\r\n");
  // "Units" is passed twice to show that a repeated text domain does no harm.
  StartLanguage(dir_.Path(), L"Velmora.cfg", {RuntimeTextDomain, L"Units", L"Units"});
  EXPECT_EQ(dir_ / L"Velmora.cfg", ConfigFile);
  EXPECT_EQ(L"de", LanguageCode);
  EXPECT_EQ(L"de", GetCurrentLanguage());
  EXPECT_EQ(L"%s ist kein g\u00FCltiger Hexadezimalwert", LoadResString(L"%s is not a valid hex value"));
  // The chosen language applies to the whole process and would otherwise translate messages that
  // later tests expect in English.
  UseLanguage(L"");
  LanguageCode.clear();
}

}  // namespace
