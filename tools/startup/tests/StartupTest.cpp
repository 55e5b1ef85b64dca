// The five programs start through their main block in the language asked
// for: the caption of the main window comes from the German catalogue.
#include "platform/rtl/Win.h"
#include "mailprofile_backup/tests/UserThunderbird.h"
#include "foundation/WinApiUtils.h"
#include "tools/testsupport/TestSupport.h"
#include "tools/testsupport/ChildProcess.h"

#include <gtest/gtest.h>
#include <string>

using testsupport::ExeFolder;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// Runs the built programs as child processes and checks what they show and carry. StartAndClose
// launches one, polls with FindMainWindow until a titled window appears, reads its caption and
// asks it to close; the Startup fixture supplies the folder and settings for that. The language
// tests compare these captions, while the version test only reads the executables' version data
// and starts nothing.
struct Found {
  DWORD Pid;
  HWND Wnd;
};

// Returning TRUE continues the enumeration, FALSE ends it at the first match. Windows of other
// processes, hidden ones and those without a title are passed over, as a program may own such
// helper windows beside its main one.
BOOL CALLBACK FindMainWindow(HWND Wnd, LPARAM Param) {
  auto* f = reinterpret_cast<Found*>(Param);
  DWORD pid = 0;
  GetWindowThreadProcessId(Wnd, &pid);
  if (pid != f->Pid || !IsWindowVisible(Wnd) || GetWindowTextLengthW(Wnd) == 0) return TRUE;
  f->Wnd = Wnd;
  return FALSE;
}

// Starts Program with Args, returns the caption of its main window and
// closes it; the program must then end with exit code 0.
std::wstring StartAndClose(const std::wstring& Program, const std::wstring& Args,
                           const std::wstring& WorkDir) {
  testsupport::TChild child;
  // Failures are added by hand because the ASSERT macros can only be used in functions returning
  // void. The empty caption returned then fails the caller's comparison as well.
  if (!child.Start(L"\"" + ExeFolder() + L"\\" + Program + L".exe\" " + Args, {}, WorkDir)) {
    ADD_FAILURE() << "cannot start " << testing::PrintToString(Program);
    return {};
  }
  Found f{child.Pid(), nullptr};
  // Up to 1200 tries with 50 ms between them, so about a minute for a slow start. The loop tests
  // f.Wnd and not the result of EnumWindows, which is also FALSE when the callback stops it on
  // success.
  for (int i = 0; i < 1200 && !f.Wnd; ++i) {
    EnumWindows(&FindMainWindow, reinterpret_cast<LPARAM>(&f));
    if (!f.Wnd) Sleep(50);
  }
  if (!f.Wnd) {
    ADD_FAILURE() << "no main window: " << testing::PrintToString(Program);
    return {};
  }
  wchar_t caption[256] = {};
  GetWindowTextW(f.Wnd, caption, 256);
  // Posting returns at once, without waiting for the program to handle the message; the end of the
  // process is awaited below, for at most 60 seconds.
  PostMessageW(f.Wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, child.Wait(60000)) << testing::PrintToString(Program) << child.Windows();
  return caption;
}

// GoogleTest builds a new fixture for each test, so a Velmora.cfg written by one test does not
// reach the next.
class Startup : public testing::Test {
 protected:
  // A settings folder of the test's own, not the user's, with an empty
  // settings file and the main program.
  void SetUp() override {
    WriteBytes(dir_ / L"settings.ini", "");
    // Tellvane's window needs a profile and a backup folder.
    WriteBytes(dir_ / L"tellvane.ini", testsupport::TUserThunderbird::WindowSettings(dir_ / L"bu"));
    testsupport::InstallStandin(dir_.Path());
  }
  // The inner quotes keep a path with blanks together as one argument.
  std::wstring Ini() const { return L"/ini:\"" + (dir_ / L"settings.ini") + L"\""; }
  std::wstring TellvaneIni() const { return L"/ini:\"" + (dir_ / L"tellvane.ini") + L"\""; }
  testsupport::TUserThunderbird tb_;
  std::wstring StartAndClose(const std::wstring& Program, const std::wstring& Args) {
    // The leading colons are needed: the member of the same name hides the free function, and only
    // that one takes a working folder.
    return ::StartAndClose(Program, Args, dir_.Path());
  }
  TempDir dir_;
};

TEST_F(Startup, EveryProgramInGerman) {
  const struct {
    const wchar_t *Program, *Caption;
    bool Head;  // the caption goes on with the bitness and version
  } cases[] = {
      {L"Sentrel", L"Datei\u00E4nderungs\u00FCberwachung mit direkter Sicherung (Sentrel - ", true},
      {L"Tellvane", L"Sicherung und Wiederherstellung der Thunderbird-Maildaten", false},
      {L"Ostrelo", L"Velmora unter einem anderen Benutzerkonto starten", false},
      {L"Ferrowen", L"Ferrowen - Dateien von einem tragbaren Ger\u00E4t sichern", false},
      {L"Almanor", L"Sicherungspl\u00E4ne einrichten - ", true},
  };
  for (const auto& c : cases) {
    const std::wstring ini = std::wstring(c.Program) == L"Tellvane" ? TellvaneIni() : Ini();
    const std::wstring caption = StartAndClose(c.Program, L"/lang:de " + ini);
    // Where Head is set, only the fixed beginning is compared: for Almanor the first 29
    // characters, up to and including the blank after the dash. A caption that is too short is no
    // problem for substr and simply compares unequal.
    EXPECT_EQ(c.Caption, c.Head ? caption.substr(0, wcslen(c.Caption)) : caption);
  }
}

TEST(Programs, VersionBlocks) {
  const struct {
    const wchar_t *Program, *Description;
  } cases[] = {{L"Sentrel", L"Folder watchdog"},   {L"Tellvane", L"Mail profile backup"},
               {L"Ostrelo", L"Task starter"},      {L"Ferrowen", L"Device backup"},
               {L"Almanor", L"Backup planner"}};
  for (const auto& c : cases) {
    const std::wstring exe = ExeFolder() + L"\\" + c.Program + L".exe";
    TFileVersionInfo info;
    // Stops here if the version data can't be read, since the checks below would otherwise look at
    // an unfilled info.
    ASSERT_TRUE(ReadFileVersionInfo(exe, info)) << testing::PrintToString(exe);
    EXPECT_EQ(L"Companion Tools", info.Company);
    EXPECT_EQ(c.Description, info.Description);
    EXPECT_EQ(L"1.0.0.0", info.Version);
    EXPECT_EQ(c.Program, info.InternalName);
    EXPECT_FALSE(info.Copyright.empty());
    EXPECT_FALSE(info.Comments.empty());
    EXPECT_EQ(L"1.0.0", GetFileVersionShort(exe, L"none"));
  }
}

TEST_F(Startup, LanguageFromTheConfigurationFile) {
  // Captions are compared in full here, bitness and version included, so the expected texts hold
  // for 64-bit builds of version 1.0.0 only.
  const std::wstring german = L"Datei\u00E4nderungs\u00FCberwachung mit direkter Sicherung (Sentrel - 64-bit Version 1.0.0)";
  // Must be written before the first start; it lies in the folder that the programs get as working
  // folder.
  WriteBytes(dir_ / L"Velmora.cfg", "[Language]\r\nLangID=de\r\n");
  EXPECT_EQ(german, StartAndClose(L"Sentrel", Ini()));
  EXPECT_EQ(german, StartAndClose(L"Sentrel", L"-L:De " + Ini()));
  // The option wins over the configured German, and French leads to the English caption.
  EXPECT_EQ(L"File change monitoring with direct backup (Sentrel - 64-bit Version 1.0.0)",
            StartAndClose(L"Sentrel", L"/lang:fr " + Ini()));
}

}  // namespace
