// Tellvane.exe started unattended over a Thunderbird folder in the Wine
// user's own roaming application data, made here and removed afterwards.
// Runs alone from the ctest entry "mailprofile_backup_e2e".
#include "platform/rtl/Win.h"
#include "foundation/InitProg.h"
#include "mailprofile_backup/ProfileList.h"
#include "mailprofile_backup/tests/FakeThunderbird.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

TEST(TellvaneEndToEnd, UnattendedBackup) {
  if (!testsupport::AskedForByName("TellvaneEndToEnd")) GTEST_SKIP() << "runs from its own ctest entry";
  const std::wstring tbApp = GetAppDataFolder() + L"\\Thunderbird\\";
  if (DirectoryExists(tbApp)) GTEST_SKIP() << "the user has a Thunderbird folder of its own";
  struct TRemove {
    std::wstring Folder;
    ~TRemove() { testsupport::RemoveTree(Folder); }
  } remove{tbApp};
  CreateDirectoryW(tbApp.c_str(), nullptr);
  for (const wchar_t* f : {L"Profiles", L"Profiles\\pa.Profile A", L"Profiles\\d.default-release"})
    CreateDirectoryW((tbApp + f).c_str(), nullptr);
  WriteBytes(tbApp + L"profiles.ini", "[Install1234]\r\nDefault=Profiles/d.default-release\r\nLocked=1\r\n\r\n" +
                                          testsupport::Section(0, "default-release", "Profiles/d.default-release") +
                                          testsupport::Section(1, "Profile A", "Profiles/pa.Profile A"));
  WriteBytes(tbApp + L"installs.ini", "[1234]\r\nDefault=Profiles/d.default-release\r\nLocked=1\r\n");

  TempDir dir;
  const std::wstring prog = dir / L"Tell vane";
  CreateDirectoryW(prog.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW((testsupport::ExeFolder() + L"\\Tellvane.exe").c_str(), (prog + L"\\Tellvane.exe").c_str(),
                        FALSE));
  testsupport::InstallStandin(prog);
  const std::wstring ini = dir / L"settings.ini", jobs = dir / L"jobs", bu = dir / L"backup", logs = dir / L"logs";
  CreateDirectoryW(jobs.c_str(), nullptr);
  const std::string settings = "[Config]\r\nBackupDirectory=" + WideToAnsi(dir / L"elsewhere") + "\r\n";
  WriteBytes(ini, settings);

  const long rc = testsupport::RunAndWait(L"\"" + prog + L"\\Tellvane.exe\" \"Profile A\" /force /ini:" + ini +
                                              L" /taskdir:" + jobs + L" /backupdir:" + bu + L" /logdir:" + logs +
                                              L" /prompt:silent /exclude:Trash,,Junk",
                                          dir.Path(), 120000);
  EXPECT_EQ(rc, 0);

  const std::wstring task = jobs + L"\\tb-Profile A.buj";
  const std::string log = ReadBytes(prog + L"\\standin.log");
  const std::string u8 = WideToUtf8(prog);
  EXPECT_NE(log.find("cmdline: \"" + u8 + "\\Velmora.exe\" \"" + WideToUtf8(task) +
                     "\" /startapp:tellvane /prompt:silent /status:normal /hide /force\n"),
            std::string::npos)
      << log;
  const std::string profile = WideToUtf8(tbApp) + "Profiles\\pa.Profile A";
  for (const std::string& line : std::vector<std::string>{
           "Destination=" + WideToUtf8(bu), "LogName=" + WideToUtf8(logs) + "\\%taskname%.log",
        "Source=" + profile, "Source=" + profile + "\\calendar-data", "Mask006=Trash", "Mask007=", "Mask008=Junk",
        std::string("[Mail]"), std::string("Port=25")})
    EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(ReadBackupProfilePath(bu + L"\\bu-profiles.ini", L"Profile A"), Utf8ToWide(profile));
  EXPECT_EQ(ReadBytes(ini), settings);
  EXPECT_FALSE(DirectoryExists(dir / L"elsewhere"));
}

}  // namespace
