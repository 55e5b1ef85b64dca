/*
 * Tests the lookup functions against real catalogues on disk, mostly the German ones. The
 * functions share process-wide state, so a test selects a language first and the fixture takes it
 * back afterwards. Registered resource domains, ignored classes and folder bindings are not reset
 * between tests.
 */
#include "platform/rtl/Win.h"
#include "platform/i18n/GetText.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::ExeFolder;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// The catalogues under test are the ones the build compiles from locale\*.po
// into locale\ beside the test executable.
class GetText : public testing::Test {
 protected:
  // Setting the language also drops the loaded catalogues, so the next test loads its own.
  void TearDown() override {
    UseLanguage(L"");
    TextDomain(L"default");
  }
};

TEST_F(GetText, GermanCatalogueTranslatesThroughAllLookups) {
  UseLanguage(L"de");
  EXPECT_EQ(L"de", GetCurrentLanguage());
  EXPECT_EQ(L"Dateien von einem tragbaren Ger\u00E4t sichern", _(L"Backup files from a portable device"));
  EXPECT_EQ(L"Fehler beim Schreiben in \"%s\"", dgettext(L"Units", L"Error writing to \"%s\""));
  // Not in the default domain: unchanged.
  EXPECT_EQ(L"Error writing to \"%s\"", _(L"Error writing to \"%s\""));
  EXPECT_EQ(L"No such text", _(L"No such text"));
  EXPECT_EQ(L"", _(L""));

  TextDomain(L"Units");
  EXPECT_EQ(L"%s ist kein g\u00FCltiger Hexadezimalwert", _(L"%s is not a valid hex value"));
}

TEST_F(GetText, ResourceStringsFallBackToTheirDomains) {
  UseLanguage(L"de");
  // Expects the original text because "Units" is not registered yet; no function removes a domain
  // once it is added.
  EXPECT_EQ(L"%s is not a valid octal value", LoadResString(L"%s is not a valid octal value"));
  AddDomainForResourceString(L"Units");
  AddDomainForResourceString(L"Units");
  EXPECT_EQ(L"%s ist kein g\u00FCltiger Oktalwert", LoadResString(L"%s is not a valid octal value"));
  // This text is found in the default domain, which is asked before the registered ones.
  EXPECT_EQ(L"Sicherungspl\u00E4ne einrichten", LoadResString(L"Configure backup schedules"));
}

TEST_F(GetText, LanguagesWithoutCatalogueLeaveTextsUntranslated) {
  // "fr" has no catalogue. The codes with dots, backslashes or colons fail the letter check,
  // although "de\" would lead to an existing folder.
  for (const wchar_t* code : {L"", L"fr", L"..\\de", L"de\\..\\de", L"d:", L"de\\"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(code)));
    UseLanguage(code);
    EXPECT_EQ(L"Sentrel", _(L"Sentrel"));
  }
  // Falls back to the part before the underscore, "de".
  UseLanguage(L"de_AT");
  EXPECT_EQ(L"Sentrel \u2013 Ordnerw\u00E4chter", _(L"Sentrel"));
}

TEST_F(GetText, BoundDomainReadsItsOwnFolder) {
  TempDir dir;
  // CreateDirectoryW makes one level at a time, so the parent has to come first.
  CreateDirectoryW((dir / L"de").c_str(), nullptr);
  CreateDirectoryW((dir / L"de\\LC_MESSAGES").c_str(), nullptr);
  WriteBytes(dir / L"de\\LC_MESSAGES\\mine.mo",
             ReadBytes(ExeFolder() + L"\\locale\\de\\LC_MESSAGES\\Units.mo"));
  UseLanguage(L"de");
  // Makes the domain keep an empty catalogue from the default folder; the lookup after
  // BindTextDomain succeeds only if binding drops it.
  EXPECT_EQ(L"x", dgettext(L"mine", L"x"));
  BindTextDomain(L"mine", dir.Path());
  EXPECT_EQ(L"%s ist kein g\u00FCltiger Bin\u00E4rwert", dgettext(L"mine", L"%s is not a valid binary value"));
  BindTextDomain(L"mine", L"");
  EXPECT_EQ(L"y", dgettext(L"mine", L"y"));
}

TEST_F(GetText, IgnoredClasses) {
  EXPECT_FALSE(IsTranslationIgnored(L"TFont"));
  TranslationIgnoreClass(L"TFont");
  EXPECT_TRUE(IsTranslationIgnored(L"TFont"));
  EXPECT_FALSE(IsTranslationIgnored(L"TLabel"));
}

}  // namespace
