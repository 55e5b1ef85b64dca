#include "watchdog/tests/WatchdogTestSupport.h"
#include "foundation/BuConsts.h"
#include "foundation/InitProg.h"
#include "foundation/QvUtils.h"
#include "tools/testsupport/ScopedHook.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utility>

using namespace wdtest;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Folders bound to existing task files, with pending names.
struct TSettingsFixture {
  TempDir tmp;
  std::wstring task = tmp / L"task.buj";
  TSettingsFixture() { testsupport::WriteBytes(task, "[Global]\r\n"); }
  TMonTask& Add(TMonitorCore& Core, const std::wstring& Dir, std::initializer_list<std::wstring> Pending) {
    Core.Tasks.push_back(std::make_unique<TMonTask>(task, Dir));
    for (const std::wstring& name : Pending)
      if (Core.Tasks.back()->FileList.AddNew(name)) ++Core.FileCount;
    return *Core.Tasks.back();
  }
};

TEST(Settings, RoundTrip) {
  TSettingsFixture s;
  TCoreFixture a(s.tmp.Path());
  a.Core.Place.Top = 10, a.Core.Place.Left = 20, a.Core.Place.Height = 500, a.Core.Place.Width = 700;
  a.Core.JobDir = L"D:\\Jobs\\";
  a.Core.BuInterval = -1;
  a.Core.SysTray = true;
  a.Core.WriteLog = true;
  s.Add(a.Core, L"C:\\one", {L"\u00dcnic\u00f8de \u2713.txt", L"a=b.txt", L"semi;colon.txt", L"sub\\x.txt"}).RetainBak = 3;
  s.Add(a.Core, L"C:\\two", {}).MonStatus = mtDisabled;
  s.Add(a.Core, L"C:\\three", {L"Makefile"}).MonStatus = mtInvalid;
  a.Core.SaveMonitorSettings();
  EXPECT_THAT(a.Errors(), IsEmpty());

  TCoreFixture b(s.tmp.Path());
  b.Core.DHeight = 400;
  b.Core.ReadMonitorSettings();
  EXPECT_THAT(b.Errors(), IsEmpty());
  EXPECT_THAT(b.Lines, IsEmpty());
  EXPECT_EQ(b.Core.Place.Top, 10);
  EXPECT_EQ(b.Core.Place.Left, 20);
  EXPECT_EQ(b.Core.Place.Height, 500);
  EXPECT_EQ(b.Core.Place.Width, 700);
  EXPECT_EQ(b.Core.JobDir, L"D:\\Jobs\\");
  EXPECT_EQ(b.Core.BuInterval, -1);
  EXPECT_TRUE(b.Core.SysTray);
  EXPECT_TRUE(b.Core.WriteLog);
  ASSERT_EQ(b.Core.Tasks.size(), 3u);
  EXPECT_EQ(b.Core.FileCount, 5);
  const TMonTask& one = *b.Core.Tasks[0];
  EXPECT_EQ(one.BuTask, s.task);
  EXPECT_EQ(one.Dir, L"C:\\one");
  EXPECT_EQ(one.RetainBak, 3);
  EXPECT_EQ(one.MonStatus, mtEnabled);
  EXPECT_EQ(Items(one.FileList), Items(a.Core.Tasks[0]->FileList));
  EXPECT_EQ(b.Core.Tasks[1]->MonStatus, mtDisabled);
  EXPECT_EQ(b.Core.Tasks[1]->FileList.Count(), 0);
  // An invalid folder is stored with the user's choice.
  EXPECT_EQ(b.Core.Tasks[2]->MonStatus, mtEnabled);
  EXPECT_THAT(Items(b.Core.Tasks[2]->FileList), ElementsAre(L"Makefile"));

  // Read with the class library's rules by the next start, and a height
  // or width below the laid-out one is raised; the place stays.
  TCoreFixture c(s.tmp.Path());
  c.Core.DHeight = 600;
  c.Core.DWidth = 800;
  c.Core.ReadMonitorSettings();
  EXPECT_EQ(c.Core.Place.Height, 600);
  EXPECT_EQ(c.Core.Place.Width, 800);
  EXPECT_EQ(c.Core.Place.Top, 10);
  EXPECT_EQ(c.Core.Place.Left, 20);
}

// The size saved at 96 dpi is read at 144 dpi as the same window, scaled;
// the designed height (of 144 dpi) is the least after scaling.
TEST(Settings, SizeAtAnotherResolution) {
  TSettingsFixture s;
  TCoreFixture a(s.tmp.Path());
  a.Core.Place = {20, 10, 700, 500};
  a.Core.Dpi = 96;
  a.Core.SaveMonitorSettings();
  for (const auto& [designed, height] : {std::pair{705, 750}, std::pair{800, 800}}) {
    TCoreFixture b(s.tmp.Path());
    b.Core.Dpi = 144;
    b.Core.DHeight = designed;
    b.Core.ReadMonitorSettings();
    EXPECT_EQ(b.Core.Place.Left, 20);
    EXPECT_EQ(b.Core.Place.Top, 10);
    EXPECT_EQ(b.Core.Place.Width, 1050);
    EXPECT_EQ(b.Core.Place.Height, height);
  }
}

// The journal of a run killed before it saved: its finished names leave the
// pending lists at the next start, unless their source changed since, the
// name belongs to another folder, or the kill cut the line; the next save
// empties it.
TEST(Settings, JournalOfAKilledRun) {
  TSettingsFixture s;
  const std::wstring src = s.tmp / L"src";
  CreateDirectoryW(src.c_str(), nullptr);
  for (const wchar_t* name : {L"done.txt", L"changed.txt", L"cut.txt", L"placed.txt", L"rotated.txt"})
    testsupport::WriteBytes(src + L"\\" + name, "x");
  TCoreFixture a(s.tmp.Path());
  s.Add(a.Core, src, {L"done.txt", L"changed.txt", L"cut.txt", L"placed.txt", L"rotated.txt"});
  s.Add(a.Core, s.tmp / L"other", {L"done.txt"});
  a.Core.SaveMonitorSettings();
  const auto time = [&](const wchar_t* Name) { return LastWriteTime(src + L"\\" + Name); };
  const std::wstring cut = s.tmp / L"cut.done";
  {
    TRunJournal journal, cutJournal;
    journal.SetFileName(a.Core.JournalName());
    journal.Record({time(L"done.txt"), s.task, src, L"DONE.txt"});
    journal.Record({time(L"changed.txt") - 1, s.task, src, L"changed.txt"});
    // Recorded before the last rename of a copy whose versions were moved
    // aside: it counts only with the copy in its place.
    const std::wstring placed = s.tmp / L"placed.txt", rotated = s.tmp / L"rotated.txt";
    testsupport::WriteBytes(placed, "x");
    journal.Record({time(L"placed.txt"), s.task, src, L"placed.txt", placed});
    journal.Record({time(L"rotated.txt"), s.task, src, L"rotated.txt", rotated});
    cutJournal.SetFileName(cut);
    cutJournal.Record({time(L"cut.txt"), s.task, src, L"cut.txt"});
  }
  // The last line lost its line break.
  const std::string cutLine = testsupport::ReadBytes(cut);
  testsupport::WriteBytes(a.Core.JournalName(),
                          testsupport::ReadBytes(a.Core.JournalName()) + cutLine.substr(0, cutLine.size() - 2));

  TCoreFixture b(s.tmp.Path());
  b.Core.ReadMonitorSettings();
  ASSERT_EQ(b.Core.Tasks.size(), 2u);
  EXPECT_THAT(Items(b.Core.Tasks[0]->FileList), ElementsAre(L"changed.txt", L"cut.txt", L"rotated.txt"));
  EXPECT_THAT(Items(b.Core.Tasks[1]->FileList), ElementsAre(L"done.txt"));
  EXPECT_EQ(b.Core.FileCount, 4);
  b.Core.SaveMonitorSettings();
  EXPECT_FALSE(FileExists(b.Core.JournalName()));
}

// Defaults of a missing file, and a pending count that is too large.
TEST(Settings, DefaultsAndBounds) {
  TSettingsFixture s;
  TCoreFixture a(s.tmp.Path());
  a.Core.Place.Top = 5, a.Core.DHeight = 300, a.Core.DWidth = 400, a.Core.JobDir = L"J\\";
  a.Core.ReadMonitorSettings();
  EXPECT_EQ(a.Core.Place.Top, 5);
  EXPECT_EQ(a.Core.Place.Height, 300);
  EXPECT_EQ(a.Core.Place.Width, 400);
  EXPECT_EQ(a.Core.JobDir, L"J\\");
  EXPECT_EQ(a.Core.BuInterval, 1800);
  EXPECT_FALSE(a.Core.SysTray);
  EXPECT_TRUE(a.Core.Tasks.empty());

  testsupport::WriteBytes(a.Core.IniName,
                          "[Config]\r\nCount=3\r\n[Monitor00]\r\nBackupTask=" + WideToUtf8(s.task) +
                              "\r\nDirectory=C:\\d\r\nEnabled=0\r\nCount=2000000000\r\nFile000=a\r\nFile001=\r\n"
                              "File1=short key\r\nFile002=b\r\n[Monitor01]\r\nBackupTask=\r\n[Monitor02]\r\n"
                              "BackupTask=" + WideToUtf8(s.task) + "\r\nCount=1\r\nFile000=c\r\nFile001=beyond count\r\n");
  TCoreFixture b(s.tmp.Path());
  b.Core.ReadMonitorSettings();
  ASSERT_EQ(b.Core.Tasks.size(), 2u);
  EXPECT_EQ(b.Core.Tasks[0]->MonStatus, mtDisabled);
  EXPECT_THAT(Items(b.Core.Tasks[0]->FileList), ElementsAre(L"a", L"b"));
  EXPECT_THAT(Items(b.Core.Tasks[1]->FileList), ElementsAre(L"c"));
  EXPECT_EQ(b.Core.FileCount, 3);
}

TEST(Settings, TwentySixFoldersStoreTwentyFive) {
  TSettingsFixture s;
  TCoreFixture a(s.tmp.Path());
  for (int i = 0; i < 26; ++i) s.Add(a.Core, L"C:\\f" + IntToStr(i), {L"n" + IntToStr(i)});
  a.Core.SaveMonitorSettings();
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(a.Core.IniName);
  EXPECT_EQ(ini.ReadInteger(L"Config", L"Count", 0), 26);
  EXPECT_TRUE(ini.SectionExists(L"Monitor24"));
  EXPECT_FALSE(ini.SectionExists(L"Monitor25"));

  TCoreFixture b(s.tmp.Path());
  b.Core.ReadMonitorSettings();
  ASSERT_EQ(b.Core.Tasks.size(), 25u);
  EXPECT_EQ(b.Core.Tasks[24]->Dir, L"C:\\f24");
  EXPECT_EQ(b.Core.FileCount, 25);

  // Fewer folders: the sections of the removed ones go.
  b.Core.Tasks.resize(2);
  b.Core.SaveMonitorSettings();
  TUnicodeIniFile after = TUnicodeIniFile::CreateForRead(a.Core.IniName);
  EXPECT_TRUE(after.SectionExists(L"Monitor01"));
  EXPECT_FALSE(after.SectionExists(L"Monitor02"));
}

// A task file that is missing at start (a network drive not yet there)
// keeps its folder and pending files, invalid, and is stored like any
// invalid folder.
TEST(Settings, MissingTaskKept) {
  TSettingsFixture s;
  TCoreFixture a(s.tmp.Path());
  const std::wstring gone = s.tmp / L"net\\task.buj";
  a.Core.Tasks.push_back(std::make_unique<TMonTask>(gone, L"N:\\data"));
  a.Core.Tasks.back()->FileList.Add(L"report.docx");
  a.Core.SaveMonitorSettings();

  TCoreFixture b(s.tmp.Path());
  b.Core.ReadMonitorSettings();
  ASSERT_EQ(b.Core.Tasks.size(), 1u);
  EXPECT_EQ(b.Core.Tasks[0]->MonStatus, mtInvalid);
  EXPECT_THAT(Items(b.Core.Tasks[0]->FileList), ElementsAre(L"report.docx"));
  EXPECT_EQ(b.Core.FileCount, 1);
  EXPECT_THAT(b.Lines, ElementsAre(L"Task not found: " + gone));

  b.Core.SaveMonitorSettings();
  TCoreFixture c(s.tmp.Path());
  c.Core.ReadMonitorSettings();
  ASSERT_EQ(c.Core.Tasks.size(), 1u);
  EXPECT_EQ(c.Core.Tasks[0]->BuTask, gone);
  EXPECT_THAT(Items(c.Core.Tasks[0]->FileList), ElementsAre(L"report.docx"));
}

// A settings file that could not be read at start is never overwritten,
// even once it can be written again.
TEST(Settings, UnreadableFileNeverOverwritten) {
  TSettingsFixture s;
  TCoreFixture a(s.tmp.Path());
  s.Add(a.Core, L"C:\\one", {L"keep.txt"});
  a.Core.SaveMonitorSettings();
  const std::string before = testsupport::ReadBytes(a.Core.IniName);

  TCoreFixture b(s.tmp.Path());
  HANDLE lock = CreateFileW(b.Core.IniName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  b.Core.ReadMonitorSettings();
  CloseHandle(lock);
  ASSERT_EQ(b.Errors().size(), 1u);
  EXPECT_TRUE(b.Core.Tasks.empty());
  b.Core.SaveMonitorSettings();
  EXPECT_EQ(b.Errors().size(), 2u);
  EXPECT_EQ(testsupport::ReadBytes(b.Core.IniName), before);

  // Without reports the error is raised.
  b.Core.Reports = nullptr;
  EXPECT_THROW(b.Core.SaveMonitorSettings(), Exception);
}

// Saves that fail, unattended: every failure reaches the log, but while its
// box is open (the timer's runs go on inside the modal box) no second box
// opens. Both a file that is held open and one whose text is no settings
// file.
TEST(Settings, FailedSavesOneBoxAtATime) {
  struct TRunsInsideTheBox : TCoreFixture {
    using TCoreFixture::TCoreFixture;
    bool Inside = false;
    TReportAnswer Report(const TUserReport& R) override {
      // Four more runs while a box is open.
      if (!Inside) {
        Inside = true;
        for (int i = 0; i < 4; ++i) Core.RunBackups(false);
        Inside = false;
      }
      return TCoreFixture::Report(R);
    }
  };
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held open" : "no settings text");
    TSettingsFixture s;
    TRunsInsideTheBox f(s.tmp.Path());
    s.Add(f.Core, L"C:\one", {});
    f.Core.SaveMonitorSettings();
    const std::string before = held ? testsupport::ReadBytes(f.Core.IniName) : std::string(100, 'x');
    if (!held) testsupport::WriteBytes(f.Core.IniName, before);
    f.Core.ReadMonitorSettings();
    TFileHandle lock(held ? CreateFileW(f.Core.IniName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        0, nullptr)
                          : INVALID_HANDLE_VALUE);
    f.Reports.clear();
    f.Lines.clear();
    f.Core.RunBackups(false);
    ASSERT_EQ(f.Errors().size(), 1u);
    ASSERT_EQ(f.Lines.size(), 5u);
    for (const std::wstring& line : f.Lines) EXPECT_THAT(line, testing::EndsWith(f.Errors()[0])) << WideToUtf8(line);
    // The next failure, with no box open, shows one again.
    f.Core.RunBackups(false);
    EXPECT_EQ(f.Errors().size(), 2u);
    lock.reset();
    EXPECT_EQ(testsupport::ReadBytes(f.Core.IniName), before);
  }
}

// Damaged and foreign settings files: each is read at once, to a bounded
// result or with an error; one that was read is saved again with all it
// gave, one that could not be read is never written.
TEST(Settings, HostileFiles) {
  TSettingsFixture s;
  const std::string task = "BackupTask=" + WideToUtf8(s.task) + "\r\n";
  const std::string head = "[Config]\r\nCount=1\r\n[Monitor00]\r\n" + task;
  const std::wstring wide = L"[Config]\r\nCount=1\r\n[Monitor00]\r\nBackupTask=" + s.task +
                            L"\r\nCount=1\r\nFile000=\u00e4\u20ac.txt\r\n";
  const std::string bigEndian = BigEndian(wide);
  std::string many = head + "Count=100000\r\n";
  for (int i = 0; i < 100000; ++i) many += WideToUtf8(Format(L"File%.3d=f%d.txt\r\n", {i, i}));
  const std::string noise = Noise(4096);
  struct TCase {
    const char* Name;
    std::string Bytes;
    size_t Tasks;
    int Files;                  // pending names; -1: not checked
    const wchar_t* First;       // the first pending name, or nullptr
    bool Error;
  };
  const TCase cases[] = {
      {"NULs in a name and a line", head + "Count=3\r\nFile000=a" + std::string(1, '\0') + "b\r\n" + std::string(3, '\0') +
                                        "\r\nFile001=c\r\n",
       1, -1, nullptr, false},
      {"UTF-8 without byte-order mark", WideToUtf8(wide), 1, 1, L"\u00e4\u20ac.txt", false},
      {"UTF-16BE", bigEndian, 1, 1, L"\u00e4\u20ac.txt", false},
      {"huge counts", "[Config]\r\nCount=2147483647\r\n[Monitor00]\r\n" + task + "Count=2147483647\r\nFile2147483646=x\r\n",
       1, 1, L"x", false},
      {"100,000 pending names", many, 1, 100000, L"f0.txt", false},
      {"noise without a section", noise, 0, 0, nullptr, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCoreFixture a(s.tmp.Path());
    testsupport::WriteBytes(a.Core.IniName, c.Bytes);
    a.Core.ReadMonitorSettings();
    EXPECT_EQ(a.Errors().size(), c.Error ? 1u : 0u);
    ASSERT_EQ(a.Core.Tasks.size(), c.Tasks);
    if (c.Files >= 0) EXPECT_EQ(a.Core.FileCount, c.Files);
    if (c.First) EXPECT_EQ(a.Core.Tasks[0]->FileList[0], c.First);
    a.Core.SaveMonitorSettings();
    if (c.Error) {
      EXPECT_EQ(testsupport::ReadBytes(a.Core.IniName), c.Bytes);
      continue;
    }
    TCoreFixture b(s.tmp.Path());
    b.Core.ReadMonitorSettings();
    EXPECT_THAT(b.Errors(), IsEmpty());
    ASSERT_EQ(b.Core.Tasks.size(), c.Tasks);
    for (size_t i = 0; i < c.Tasks; ++i) EXPECT_EQ(Items(b.Core.Tasks[i]->FileList), Items(a.Core.Tasks[i]->FileList));
  }
}

// The main program's settings: drive pattern, types not to compress (a
// sorted list with the built-in one) and the log folder.
TEST(Settings, MainProgramFiles) {
  TempDir tmp;
  const std::wstring logs = tmp / L"logs";
  CreateDirectoryW(logs.c_str(), nullptr);
  testsupport::TScopedHook ini(MainIniFile, tmp / L"Velmora.ini");
  testsupport::TScopedHook cfg(ConfigFile, tmp / L"Velmora.cfg");
  testsupport::TScopedHook folder(SettingsFolder, tmp.Path());
  const TQvSettings saved = MainProgramSettings;
  TCoreFixture f(tmp.Path());

  f.Core.ReadMainProgramFiles();
  EXPECT_EQ(f.Core.NoCompress, L"");
  EXPECT_EQ(f.Core.LogDir, tmp.Path() + L"\\");
  EXPECT_EQ(f.Core.DriveId, DefaultDriveId());

  {
    TUnicodeIniFile main = TUnicodeIniFile::CreateForWrite(MainIniFile);
    main.WriteString(L"Config", L"NoCompress", L"raw,JPG,aaa");
    main.WriteString(L"Config", L"DriveId", L"Disk?");
    main.WriteString(L"Config", L"ProtDir", logs);
    main.UpdateFile();
  }
  f.Core.ReadMainProgramFiles();
  EXPECT_THAT(f.Core.NoCompress, testing::StartsWith(L"7z,aaa,ace,arc,"));
  EXPECT_THAT(f.Core.NoCompress, testing::HasSubstr(L",jpeg,JPG,lha,"));
  EXPECT_THAT(f.Core.NoCompress, testing::HasSubstr(L",rar,raw,webm,"));
  EXPECT_EQ(f.Core.DriveId, L"Disk?");
  EXPECT_EQ(f.Core.LogDir, logs + L"\\");

  // A log folder that is gone: the settings folder.
  RemoveDirectoryW(logs.c_str());
  f.Core.ReadMainProgramFiles();
  EXPECT_EQ(f.Core.LogDir, tmp.Path() + L"\\");
  MainProgramSettings = saved;
}

}  // namespace
