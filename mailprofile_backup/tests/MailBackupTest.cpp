/*
 * Tests the backup, restore and move of mail profiles on real files in a temporary folder.
 * MailBackupRun sets up a fake Thunderbird folder and a substitute for the main program that logs
 * what it was given and ends with a chosen exit code; DamagedFiles and MailRestore build on it. A
 * test prepares its files and answers, creates a TMailBackup with Make and starts an action on it.
 * It then checks the messages in Ui.Log, the substitute's log and the files left on disk. Settings
 * have to be written before Make, because the new object has already read them.
 */
#include "platform/rtl/Win.h"
#include "mailprofile_backup/MailBackup.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/ui/SelectDlg.h"
#include "foundation/WinShellLinks.h"
#include "foundation/ui/WinUtils.h"
#include "mailprofile_backup/tests/FakeThunderbird.h"
#include "mailprofile_backup/tests/PowerDouble.h"
#include "mailprofile_backup/tests/RecordingUi.h"
#include "mailprofile_backup/ui/ScreenUi.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/FileOperationStub.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <shlobj.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tellvane;
using testsupport::FakeThunderbird;
using testsupport::ReadBytes;
using testsupport::Section;
using testsupport::TempDir;
using testsupport::TRecorder;
using testsupport::TScopedHook;
using testsupport::WriteBytes;

// Puts the options into one line of text, so that a single comparison covers them together and a
// failure shows which one differs. The settings name appears only when IniGiven is set, else "-".
// An option left out here would not be compared.
std::wstring Describe(const TMailBackupOptions& o) {
  return L"force=" + std::to_wstring(o.Force) + L" ini=" + (o.IniGiven ? o.Ini : L"-") + L" taskdir=" + o.JobDir +
         L" backupdir=" + o.BuDir + L" logmode=" + std::to_wstring(o.LogMode) + L" logdir=" + o.LogDir +
         L" dark=" + std::to_wstring(o.UseDarkMode) + L" exclude=" + o.ExcludedDirs + L" end=" +
         std::to_wstring(o.LogOffMode) + L" lock=" + std::to_wstring(o.LockScreen) + L" suspend=" +
         std::to_wstring(o.SuspendMode) + L" wait=" + std::to_wstring(o.WaitDelay) + L" prompt=" +
         std::to_wstring(o.StatusPrompt) + L" ontop=" + std::to_wstring(o.StatusOnTop) + L" profile=" +
         o.MailProfile;
}

TEST(MailBackupOptions, CommandLine) {
  // A case names only the options that should change; the others must keep their defaults. The
  // table shows that switches and values may be shortened, that a later switch wins ("/st:o" then
  // "/status:n" gives the default), that numbers are read up to the first other character
  // ("/w:12s" is 12), and that unknown switches are ignored.
  struct {
    std::vector<std::wstring> Args;
    std::function<void(TMailBackupOptions&)> Expect;
  } Cases[] = {
      {{L"/e:x"}, [](auto& o) { o.ExcludedDirs = L"x"; }},  // exclude before end
      {{L"-p:s"}, [](auto& o) { o.StatusPrompt = spSilent; }},
      {{L"/p:W"}, [](auto& o) { o.StatusPrompt = spWait; }},
      {{L"/p:q"}, [](auto& o) { o.StatusPrompt = spQuiet; }},
      {{L"/prompt:e"}, [](auto& o) { o.StatusPrompt = spError; }},
      {{L"/p:silent", L"/p:other"}, [](auto& o) { o.StatusPrompt = spDelay; }},
      {{L"/end:s"}, [](auto& o) { o.LogOffMode = dmShutdown; }},
      {{L"/end:lo"}, [](auto& o) { o.LogOffMode = dmShutdown; o.LockScreen = true; }},
      {{L"/end:logo"}, [](auto& o) { o.LogOffMode = dmLogOff; }},
      {{L"/en:r"}, [](auto& o) { o.LogOffMode = dmRestart; }},
      {{L"/end:p"}, [](auto& o) { o.LogOffMode = dmPowerOff; }},
      {{L"/end:h"}, [](auto& o) { o.LogOffMode = dmHybrid; }},
      {{L"/end:x", L"/end:"}, [](auto&) {}},
      {{L"/su:s"}, [](auto& o) { o.SuspendMode = smStandby; }},
      {{L"/suspend:h"}, [](auto& o) { o.SuspendMode = smHibernate; }},
      {{L"/su:x"}, [](auto&) {}},
      {{L"/st:o"}, [](auto& o) { o.StatusOnTop = true; }},
      {{L"/st:o", L"/status:n"}, [](auto&) {}},
      {{L"/w:12s"}, [](auto& o) { o.WaitDelay = 12; }},
      {{L"/w:x"}, [](auto& o) { o.WaitDelay = 5; }},
      {{L"/l:2x"}, [](auto& o) { o.LogMode = 2; }},  // logmode before logdir
      {{L"/logm:x"}, [](auto& o) { o.LogMode = 0; }},
      {{L"/logd:C:\\l"}, [](auto& o) { o.LogDir = L"C:\\l\\"; }},
      {{L"/f", L"-D", L"/i:a b.ini", L"/t:C:\\t", L"/b:D:\\b"},
       [](auto& o) {
         // This case mixes "/" and "-" as switch marks and has a settings name with a blank. The
         // task and backup folders come back as given, while the log folder in the case before
         // gains a trailing backslash.
         o.Force = o.UseDarkMode = o.IniGiven = true;
         o.Ini = L"a b.ini";
         o.JobDir = L"C:\\t";
         o.BuDir = L"D:\\b";
       }},
      {{L"/unknown", L"/x:y", L"/forced"}, [](auto&) {}},
      {{L"Profile A", L"/f", L"B"}, [](auto& o) { o.MailProfile = L"Profile A"; o.Force = true; }},
  };
  for (auto& C : Cases) {
    // Starts from the defaults for each case, so that nothing carries over from the case before.
    TMailBackupOptions expected;
    C.Expect(expected);
    EXPECT_EQ(Describe(ReadMailBackupOptions(C.Args)), Describe(expected)) << testing::PrintToString(C.Args);
  }
}

TEST(MailBackupOptions, SettingsFileName) {
  wchar_t cwd[MAX_PATH];
  // A relative name with a folder part is resolved against the current folder, so the expected
  // names have to be built from it at run time.
  GetCurrentDirectoryW(MAX_PATH, cwd);
  const std::wstring here = std::wstring(cwd) + L"\\";
  // A name without an extension is taken as a folder when it has a full path, so "D:\x" gives
  // "D:\x\Tellvane.ini". A bare name such as "my" goes into the settings folder passed in and
  // gains ".ini". An extension that is present stays, its case included.
  struct {
    std::wstring Value, Expected;
  } Cases[] = {
      {L"D:\\x\\", L"D:\\x\\Tellvane.ini"}, {L"D:\\x", L"D:\\x\\Tellvane.ini"},
      {L"D:\\x\\a.cfg", L"D:\\x\\a.cfg"},   {L"my", L"C:\\S\\my.ini"},
      {L"my.set", L"C:\\S\\my.set"},        {L"sub\\my", here + L"sub\\my.ini"},
      {L"sub\\my.INI", here + L"sub\\my.INI"},
  };
  for (auto& C : Cases) EXPECT_EQ(MailBackupIniName(C.Value, L"C:\\S\\", L"Tellvane"), C.Expected) << C.Value;
}

// Checks the order of choice: the folder given, if it exists; then JobDir from the main program's
// settings, if that folder exists; else "Velmora" below the user's folder.
TEST(MailBackupOptions, TaskFolder) {
  TempDir dir;
  const std::wstring user = dir.Path() + L"\\";
  const std::wstring given = dir / L"tasks", mainDir = dir / L"main jobs", mainIni = dir / L"Velmora.ini";
  CreateDirectoryW(given.c_str(), nullptr);
  EXPECT_EQ(MailBackupJobDir(given, user, mainIni), given + L"\\");
  EXPECT_EQ(MailBackupJobDir(dir / L"missing", user, mainIni), user + L"Velmora\\");
  EXPECT_EQ(MailBackupJobDir(L"", user, mainIni), user + L"Velmora\\");
  // From here on the main program's settings name a task folder, but one that is created only two
  // steps later.
  WriteBytes(mainIni, "[Config]\r\nJobDir=" + WideToAnsi(mainDir) + "\r\n");
  EXPECT_EQ(MailBackupJobDir(L"", user, mainIni), user + L"Velmora\\") << "its folder does not exist";
  CreateDirectoryW(mainDir.c_str(), nullptr);
  EXPECT_EQ(MailBackupJobDir(dir / L"missing", user, mainIni), mainDir + L"\\");
  // The folder given still wins now that JobDir is valid as well.
  EXPECT_EQ(MailBackupJobDir(given, user, mainIni), given + L"\\");
}

// The form of a backup is told by the name under which prefs.js is found in it.
TEST(MailBackupOptions, DetectBackupCompression) {
  TempDir dir;
  EXPECT_EQ(DetectBackupCompression(dir.Path()), bfNotFound);
  // This plain file stays in place to the end, so each later step also shows that a compressed
  // copy takes precedence over it.
  WriteBytes(dir / L"prefs.js", "x");
  EXPECT_EQ(DetectBackupCompression(dir.Path()), bfCopies);
  WriteBytes(dir / L"prefs.js.gze", "x");
  EXPECT_EQ(DetectBackupCompression(dir.Path() + L"\\"), bfGzip);
  // Removed so that the next check rests on the ".gz" file alone.
  DeleteFileW((dir / L"prefs.js.gze").c_str());
  WriteBytes(dir / L"prefs.js.gz", "x");
  EXPECT_EQ(DetectBackupCompression(dir.Path()), bfGzip);
  // The ".gz" file is still there, so this shows that zip is preferred to gzip.
  WriteBytes(dir / L"prefs.js.zip", "x");
  EXPECT_EQ(DetectBackupCompression(dir.Path()), bfZip);
  // The values the restore task's UnCompress takes.
  EXPECT_EQ(bfNotFound, -1);
  EXPECT_EQ(bfCopies, 0);
  EXPECT_EQ(bfGzip, 1);
  EXPECT_EQ(bfZip, 3);
}

// Two profiles ("Profile A", the default, and "other"), the stand-in as
// main program in a folder with a blank, a settings file of the test's own.
class MailBackupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Tb.Folder(L"Profiles/a.default-release");
    Tb.Folder(L"Profiles/o");
    WriteBytes(Tb.Tb.TbApp + L"Profiles\\a.default-release\\prefs.js", "user_pref();\n");
    // The default profile is listed second on purpose: code that simply took the first section
    // would pick "other" and fail the tests.
    Tb.Profiles(Section(0, "other", "Profiles/o") + Section(1, "Profile A", "Profiles/a.default-release", true));
    Root = Tb.Dir.Path() + L"\\";
    // The blank in the folder name makes a command line without proper quoting fail.
    const std::wstring qv = Root + L"main prog";
    CreateDirectoryW(qv.c_str(), nullptr);
    testsupport::InstallStandin(qv);
    Paths.AppPath = Root + L"AppData\\";
    Paths.UserPath = Root + L"Docs\\";
    Paths.ProgramDir = Root + L"prog\\";
    Paths.QvPath = qv + L"\\Velmora.exe";
    Paths.Tb = Tb.Tb;
    CreateDirectoryW(Paths.UserPath.c_str(), nullptr);
    Jobs = Root + L"jobs";
    CreateDirectoryW(Jobs.c_str(), nullptr);
    // Only the name is set. The file does not exist until a test or WriteSettings writes it, so a
    // plain Make starts from the default settings.
    Ini = Root + L"settings.ini";
  }
  // Replaces the whole file, so a delay set earlier is gone, and it counts from the next start of
  // the substitute.
  void ExitCode(const std::string& Code) { WriteBytes(Root + L"main prog\\standin.ini", "exit=" + Code + "\n"); }
  // Gives empty text when there is no log, which lets a test prove that the main program was not
  // started. The log outlives a run, so a test with several runs deletes it in between.
  std::string StandinLog() const {
    const std::wstring log = Root + L"main prog\\standin.log";
    return testsupport::FileExists(log) ? ReadBytes(log) : std::string();
  }
  // Adds the fixture's own settings file and task folder to the arguments, which keeps a run
  // inside the temporary folder. Paths is passed as it is at that moment, so a test changes it
  // before calling Make. All objects made this way report to the same Ui.
  std::unique_ptr<TMailBackup> Make(std::vector<std::wstring> Args) {
    Args.push_back(L"/ini:" + Ini);
    Args.push_back(L"/taskdir:" + Jobs);
    return std::make_unique<TMailBackup>(Ui, Args, Paths);
  }

  FakeThunderbird Tb;
  std::wstring Root, Jobs, Ini;
  TMailBackupPaths Paths;
  TRecordingUi Ui;
};

// Checks where the status window options come from: the window's fields when the argument is
// false, the command line when it is true.
TEST_F(MailBackupRun, StatusOptions) {
  auto b = Make({L"/p:e", L"/w:9", L"/st:o"});
  // A waiting time is expected only with the modes "delay" and "error"; the others must leave it
  // out.
  const struct {
    TStatusPrompt Prompt;
    const wchar_t* Normal;
  } Modes[] = {
      {spWait, L" /prompt:wait"},   {spDelay, L" /prompt:delay /wait:4"}, {spQuiet, L" /prompt:quiet"},
      {spError, L" /prompt:error /wait:4"}, {spSilent, L" /prompt:silent"},
  };
  for (const auto& M : Modes)
    for (bool onTop : {false, true}) {
      // The object was made with "/p:e /w:9 /st:o". Other values in the window's fields show that
      // the two sources are kept apart.
      b->WinStatusPrompt = M.Prompt;
      b->WinWaitDelay = 4;
      b->WinStatusOnTop = onTop;
      EXPECT_EQ(b->BuildStatusOptions(false),
                std::wstring(M.Normal) + (onTop ? L" /status:ontop" : L" /status:normal") + L" /hide /force");
    }
  EXPECT_EQ(b->BuildStatusOptions(true), L" /prompt:error /wait:9 /status:ontop /hide /force");

  // A window run at "Close automatically", 7 seconds, not on top.
  b->WinStatusPrompt = spDelay;
  b->WinWaitDelay = 7;
  b->WinStatusOnTop = false;
  b->SetProfile(L"Profile A");
  // There is no settings file in this test, so the backup folder has to be set by hand before the
  // start.
  b->RealDir = b->DestDir = Root + L"bu";
  // The values 7 and "normal" can only come from the window's fields, as the command line says 9
  // and "ontop".
  b->StartBackup(b->BuTaskName, false);
  EXPECT_NE(StandinLog().find("tb-Profile A.buj\" /startapp:tellvane /prompt:delay /wait:7 /status:normal /hide /force\n"),
            std::string::npos)
      << StandinLog();
}

// A window run keeps its choices, "Show always on top" among them; the
// profile from the settings counts only while it is in the list.
TEST_F(MailBackupRun, SettingsRoundTrip) {
  // Nothing has been saved yet, so no profile is selected.
  auto b = Make({});
  EXPECT_EQ(b->MailProfile, L"");
  b->DestDir = Root + L"bu\\%date%";
  b->MailProfile = L"other";
  b->BackupCalendar = false;
  b->WinWaitDelay = 12;
  b->WinStatusPrompt = spError;
  b->WinStatusOnTop = true;
  b->ExcludedFiles = L"a,b";
  b->ExcludedTypes = L"X";
  b->WriteSettings();
  EXPECT_EQ(Ui.Log, std::vector<std::wstring>{});
  // A second object reads what the first one wrote. The fields are set to other values than a new
  // object should have, so that a setting that was not stored shows up.
  auto c = Make({});
  EXPECT_EQ(c->DestDir, Root + L"bu\\%date%");
  // The placeholder is still in place in both: loading does not replace it.
  EXPECT_EQ(c->RealDir, c->DestDir);
  EXPECT_EQ(c->MailProfile, L"other");
  EXPECT_FALSE(c->BackupCalendar);
  EXPECT_EQ(c->WinWaitDelay, 12);
  EXPECT_EQ(c->WinStatusPrompt, spError);
  EXPECT_TRUE(c->WinStatusOnTop);
  EXPECT_EQ(c->ExcludedFiles, L"a,b");
  EXPECT_EQ(c->ExcludedTypes, L"X");
  // A name from the command line wins; an unattended run without one takes the default.
  EXPECT_EQ(Make({L"Profile X"})->MailProfile, L"Profile X");
  // The settings still name "other" here, yet an unattended run goes by Thunderbird's default and
  // not by the window's last choice.
  EXPECT_EQ(Make({L"/force"})->MailProfile, L"Profile A");
  // Rewrites profiles.ini without "other", while the settings file goes on naming it.
  Tb.Profiles(Section(1, "Profile A", "Profiles/a.default-release", true));
  Paths.Tb = Tb.Tb;
  EXPECT_EQ(Make({})->MailProfile, L"") << "\"other\" is gone";
}

// The record of the profile's place cannot be written: reported, and the
// backup runs all the same.
TEST_F(MailBackupRun, BackupWithoutItsRecord) {
  const std::wstring bu = Root + L"bu";
  CreateDirectoryW(bu.c_str(), nullptr);
  // A folder with the record's name stands in the way, so that the file cannot be written there.
  CreateDirectoryW((bu + L"\\bu-profiles.ini").c_str(), nullptr);
  auto b = Make({L"/force", L"/backupdir:" + bu});
  // True says that an unattended run was asked for and dealt with, not that it succeeded; it is
  // returned here in spite of the reported error.
  EXPECT_TRUE(b->CheckForce());
  ASSERT_EQ(Ui.Log.size(), 1u);
  EXPECT_NE(Ui.Log[0].find(L"bu-profiles.ini"), std::wstring::npos) << Ui.Log[0];
  EXPECT_NE(StandinLog().find("tb-Profile A.buj"), std::string::npos);
}

// Uses the real TScreenUi with the message boxes caught by the recorder, so that the texts are
// checked as the user would see them.
TEST_F(MailBackupRun, RunMainProgramResults) {
  TRecorder boxes(raOk);
  TScreenUi screen;
  TMailBackup b(screen, {L"/ini:" + Ini}, Paths);
  const std::wstring cmd = L"\"" + Paths.QvPath + L"\"";
  // Exit code 3 is a result of the main program with a text of its own. The codes 256 and
  // 0xC0000005 count as a failed run instead. 256 also shows that the code is not cut down to one
  // byte, which would make it 0 and so a success.
  struct {
    std::string Exit;
    int Result;
    std::wstring Text;  // the end of the box's text; empty: no box
  } Cases[] = {
      {"0", mpSuccess, L""},
      {"3", 3, L"Error reported by Velmora: Source directory not found!"},
      {"256", mpWaitFailed, L"Error on executing Velmora: "},
      {"0xC0000005", mpWaitFailed, L"Error on executing Velmora: "},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Exit);
    // Drops the boxes of the case before, as the recorder serves the whole table.
    boxes.Take();
    ExitCode(C.Exit);
    EXPECT_EQ(b.RunMainProgram(cmd), C.Result);
    if (C.Text.empty()) {
      EXPECT_TRUE(boxes.Reports.empty());
      continue;
    }
    ASSERT_EQ(boxes.Reports.size(), 1u);
    EXPECT_EQ(boxes.Reports[0].Kind, mdtError);
    EXPECT_EQ(boxes.Reports[0].Timeout, 0);
    // The leading line break belongs to the check: no window is set on this TScreenUi, so an error
    // starts with the program's name on a line of its own.
    EXPECT_NE(boxes.Reports[0].Text.find(L"\r\n" + C.Text), std::wstring::npos) << boxes.Reports[0].Text;
  }
  boxes.Take();
  // A program that cannot be started gives another result and another text than one that started
  // and then failed.
  EXPECT_EQ(b.RunMainProgram(L"\"" + Root + L"missing\\Velmora.exe\""), mpNotStarted);
  ASSERT_EQ(boxes.Reports.size(), 1u);
  EXPECT_NE(boxes.Reports[0].Text.find(L"\r\nError on starting Velmora: "), std::wstring::npos)
      << boxes.Reports[0].Text;
}

// While the main program runs the user's side keeps handling its messages.
TEST_F(MailBackupRun, RunMainProgramKeepsResponsive) {
  // The delay keeps the substitute running for a while, so that the caller really has to wait and
  // its waiting can be counted.
  WriteBytes(Root + L"main prog\\standin.ini", "exit=0\ndelay=500\n");
  auto b = Make({});
  EXPECT_EQ(b->RunMainProgram(L"\"" + Paths.QvPath + L"\""), mpSuccess);
  EXPECT_GT(Ui.Waits, 0);
  EXPECT_EQ(Ui.Log, std::vector<std::wstring>{});
}

// Hostile and damaged files through every reader of the program: its
// settings file, Thunderbird's profiles.ini and installs.ini, a backup task
// and the backup folder's record. Each read gives a bounded result (an
// unreadable settings file says why), and what the program writes back over
// such a file is never smaller than what it read.
class DamagedFiles : public MailBackupRun {
 protected:
  // Runs the readers over Bytes; the problems found, one a line.
  std::string Check(const std::string& Bytes) {
    // Problems are collected and not asserted on the spot, so that one run over a file names each
    // of them and the caller decides how to report them.
    std::string problems;
    auto problem = [&](const std::string& P) { problems += P + "\n"; };
    // The entries a file holds by the class library's rules (blank lines
    // and comments are none), those of section Skip left out; -1 when it
    // could not be read.
    auto entries = [](const std::wstring& File, const std::wstring& Skip) -> long {
      // Both an exception and a file marked unreadable give -1, which the check below treats as
      // "must not be written".
      try {
        TMemIniFile ini(File);
        if (ini.Unreadable()) return -1;
        TStringList lines;
        ini.GetStrings(lines);
        long n = 0;
        bool skip = false;
        for (int i = 0; i < lines.Count(); ++i) {
          const std::wstring& l = lines[i];
          if (l.empty()) continue;
          // front and back need a line that is not empty, which the line before ensures. Section
          // headings switch counting on or off and are not counted themselves.
          if (l.front() == L'[' && l.back() == L']')
            skip = AnsiSameText(l, L"[" + Skip + L"]");
          else if (!skip)
            ++n;
        }
        return n;
      } catch (const Exception&) {
        return -1;
      }
    };
    // A file that could not be read stays as it was; one that was read
    // loses no entry (the task's [Mail] is rewritten as a whole).
    auto kept = [&](const char* What, const std::wstring& File, long Before, const std::wstring& Skip) {
      // A file whose bytes are unchanged passes in any case. Otherwise the numbers of entries are
      // compared and not their contents: new keys may raise the number, but a fall from 5 to 4 is
      // reported.
      const std::string after = ReadBytes(File);
      if (after == Bytes) return;
      if (Before < 0) problem(std::string(What) + " that could not be read was written");
      else if (entries(File, Skip) < Before)
        problem(std::string(What) + " lost entries: " + std::to_string(Before) + " -> " +
                std::to_string(entries(File, Skip)));
    };
    // Check runs many times on one fixture, so messages and answers left from the file before are
    // dropped first.
    Ui.Take();
    Ui.Log.clear();

    // The settings file, read and written as a window run does.
    WriteBytes(Ini, Bytes);
    // Counted before WriteSettings, as the file may have other content afterwards.
    const long settingsBefore = entries(Ini, L"");
    auto b = Make({});
    // StatusWindow comes from the file as a number, so a damaged value must not end up outside the
    // enum.
    if (b->WinStatusPrompt < spWait || b->WinStatusPrompt > spSilent) problem("status window out of range");
    // Text read from a file cannot have more characters than the file has bytes; the list of
    // excluded files is allowed 64 more.
    if (b->DestDir.size() > Bytes.size() || b->ExcludedFiles.size() > Bytes.size() + 64) problem("settings unbounded");
    b->WriteSettings();
    kept("settings", Ini, settingsBefore, L"");
    if (!b->SettingsUnreadable.empty() && b->SettingsUnreadable.find(Ini) == std::wstring::npos)
      problem("the reason names no file: " + WideToUtf8(b->SettingsUnreadable));

    // Thunderbird's files: at most the ten profile sections it writes.
    FakeThunderbird tb;
    // A Thunderbird folder of its own takes the damaged bytes, so the fixture's profiles stay
    // intact for the following files.
    tb.Profiles(Bytes);
    tb.Installs(Bytes);
    TProfileList list;
    // A list reported as found must hold something, hence the check against 0 as well as 10.
    if (FindProfiles(tb.Tb, list) && (list.Count() == 0 || list.Count() > 10)) problem("profile list unbounded");
    if (ReadInstallDefault(tb.Tb.InstallsFile(), L"1234", teAnsi).size() > Bytes.size()) problem("installs unbounded");

    // A backup task, loaded and saved as the window does.
    const std::wstring task = Jobs + L"\\tb-damaged.buj";
    WriteBytes(task, Bytes);
    // The [Mail] section is left out of the count, because saving a task erases and rewrites it.
    const long taskBefore = entries(task, L"Mail");
    TBackupTask t;
    t.BackupCount = 1;
    // The result is not looked at: after a failed load the record still holds what it had before,
    // and those values have to pass the same range checks.
    LoadBackupTask(task, t);
    if (t.LogFile < 1 || t.LogFile > 2 || t.SyncMode < 0 || t.SyncMode > 1 || t.Encrypt < 0 ||
        t.MailData.Port < 1 || t.MailData.Port > 65535 || t.MailMode < mmNone || t.MailMode > mmError)
      problem("task values out of range");
    TBackupSources sources;
    sources.Destination = Root + L"bu";
    sources.ProfileDir = Root + L"profile";
    // Saving may be refused for a file that cannot be read. The return value does not matter here,
    // as kept judges by what is on disk.
    WriteBackupTask(task, t, sources, Ui);
    kept("task", task, taskBefore, L"Mail");

    // The backup folder's record.
    WriteBytes(Root + L"bu-profiles.ini", Bytes);
    if (ReadBackupProfilePath(Root + L"bu-profiles.ini", L"Profile A").size() > Bytes.size())
      problem("record unbounded");
    return problems;
  }
};

// Puts a zero byte before each character, so "A" becomes 00 41. That is valid UTF-16 for ASCII
// text only.
std::string Utf16Be(const std::string& Ascii, bool Mark) {
  std::string b = Mark ? "\xFE\xFF" : "";
  for (char c : Ascii) b += std::string{'\0', c};
  return b;
}

TEST_F(DamagedFiles, Table) {
  // One text holds keys for the settings, a backup task and a profile list, so that a single
  // damaged file gives each of these readers something to find.
  const std::string settings =
      "[Config]\r\nMailProfile=Profile A\r\nBackupDirectory=D:\\bu\r\nWaitTime=7\r\nStatusWindow=3\r\n"
      "[Global]\r\nBackupCount=4\r\nLogFile=2\r\n[Mail]\r\nServer=smtp.example.org\r\nPort=587\r\n" +
      Section(0, "Profile A", "Profiles/a.default-release");
  std::string entries = "[Config]\r\nWaitTime=7\r\n[Filter]\r\n";
  for (int i = 0; i < 100000; ++i) entries += "Mask" + std::to_string(i) + "=*.tmp\r\n";
  std::string sections;
  for (int i = 0; i < 100000; ++i) sections += Section(i, "p" + std::to_string(i), "Profiles/p");
  std::string withNuls = settings;
  // Overwrites the bytes at 3, 20, 37 and so on, which hits section names, keys, values and line
  // ends alike.
  for (size_t i = 3; i < withNuls.size(); i += 17) withNuls[i] = '\0';
  // Text with NUL characters inside needs its length spelled out, 54 for the NUL-ended lines,
  // since a string built from a plain literal would stop at the first NUL.
  const struct {
    const char* Name;
    // The huge counts lie just past the integer limits. Some would look valid if their upper bits
    // were dropped: SendMail 4294967297 would become 1 and Port 4294967321 would become 25.
    std::string Bytes;
  } cases[] = {
      {"empty", ""},
      {"only NULs", std::string(70000, '\0')},
      {"NULs inside", withNuls},
      {"NUL-ended lines", std::string("[Config]\0\r\nWaitTime=7\0\r\n[Profile0]\0\r\nName=x\0\r\nPath=y\r\n", 54)},
      {"no section mark", "MailProfile=Profile A\r\nWaitTime=7\r\nConfig]\r\n[Config\r\n"},
      {"UTF-16LE without mark", testsupport::Utf16(Utf8ToWide(settings)).substr(2)},
      {"UTF-16BE with mark", Utf16Be(settings, true)},
      {"UTF-16BE without mark", Utf16Be(settings, false)},
      {"odd UTF-16 length", testsupport::Utf16(Utf8ToWide(settings)) + "\x41"},
      {"broken UTF-8", "\xEF\xBB\xBF[Config]\r\nMailProfile=\xC3\x28\xF0\x9F\r\nWaitTime=7\r\n"},
      {"huge counts",
       "[Config]\r\nWaitTime=99999999999999999999\r\nStatusWindow=-2147483649\r\n[Global]\r\n"
       "BackupCount=-9223372036854775808\r\nSendMail=4294967297\r\nLogFile=0x7FFFFFFF\r\nSyncMode=$FFFFFFFF\r\n"
       "Encrypt=-1\r\n[Mail]\r\nServer=s\r\nRecipients=a@b\r\nPort=4294967321\r\nAttachments=2147483647\r\n"},
      {"100,000 entries", entries},
      {"100,000 profile sections", sections},
      {"a line of 1 MB", "[Config]\r\nBackupDirectory=" + std::string(1 << 20, 'x') + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Check(c.Bytes), "");
  }
  // What could not be read is named once the window shows, and kept.
  WriteBytes(Ini, std::string(70000, '\0'));
  // The text is checked in full, because the user learns from it both the reason and that the file
  // is kept.
  auto b = Make({});
  EXPECT_EQ(b->SettingsUnreadable,
            L"The settings file \"" + Ini + L"\" could not be read: it holds no section. It is not overwritten.");
  // So is a task file, when it is loaded; its save is refused.
  b->SetProfile(L"Profile A");
  // The task's file name is known only after SetProfile, so the damaged file is written after it
  // and before LoadTask.
  WriteBytes(b->BuTaskName, std::string(70000, '\0'));
  Ui.Log.clear();
  b->LoadTask();
  // After the failed load the task holds its default log setting.
  EXPECT_EQ(b->Task.LogFile, 1);
  EXPECT_EQ(Ui.Log, std::vector<std::wstring>{L"error: Error reading from backup task \"" + b->BuTaskName + L"\""});
  // Refusing the save keeps a file that could not be understood from being replaced by defaults;
  // the next line proves that its bytes are the same.
  EXPECT_FALSE(b->WriteTask(b->BuTaskName, false));
  EXPECT_EQ(ReadBytes(b->BuTaskName), std::string(70000, '\0'));
}

// The large corpus, run by hand (--gtest_also_run_disabled_tests): mutations
// of valid files; prints how many ran and the slowest.
TEST_F(DamagedFiles, DISABLED_Corpus) {
  // One seed each for the settings, Thunderbird's files and a backup task; i % 3 takes them in
  // turn.
  const std::string seeds[] = {
      "[Config]\r\nMailProfile=Profile A\r\nBackupDirectory=D:\\bu\r\nWaitTime=7\r\nStatusWindow=3\r\n",
      "[Install1234]\r\nDefault=Profiles/a\r\nLocked=1\r\n\r\n" + Section(0, "Profile A", "Profiles/a", true),
      "[Global]\r\nBackupCount=4\r\nLogFile=2\r\nSendMail=1\r\n[Mail]\r\nServer=s\r\nRecipients=a@b\r\nPort=25\r\n"
      "Attachments=3\r\nAttachment0=a\r\n[Filter]\r\nMask000=*.tmp\r\n",
  };
  // A fixed start value makes the run repeatable, so the number in a failure message leads back to
  // the same file.
  unsigned seed = 20261214;
  // A linear congruential generator. Its low bits repeat after short periods, so the lowest eight
  // are dropped before a remainder is taken.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  int runs = 0, failures = 0;
  double slowest = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string b = seeds[i % 3];
    // Counts from a value of 0 to 7 down to 0, so each file gets one to eight changes.
    for (int m = static_cast<int>(next() % 8); m >= 0; --m) {
      // Earlier changes may have emptied the text, and a remainder by zero must be avoided. The
      // position is within the text or 0, so insert, erase and substr do not throw.
      const size_t at = b.empty() ? 0 : next() % b.size();
      switch (next() % 6) {
        case 0: if (!b.empty()) b[at] = static_cast<char>(next()); break;
        case 1: b.insert(at, std::string(next() % 4 + 1, '\0')); break;
        case 2: b.erase(at, next() % 16); break;
        case 3: b.insert(at, b.substr(at, next() % 64)); break;
        case 4: b.insert(at, std::to_string(next()) + std::to_string(next())); break;
        default: if (next() % 4 == 0) b = Utf16Be(b, next() % 2); break;
      }
    }
    // Every 500th file, six in all, grows by 5 MB of one repeated byte, which shows how the
    // readers cope with size.
    if (i % 500 == 0) b += std::string(5 << 20, static_cast<char>(next()));
    // The time is taken around Check alone, without the making of the file.
    const auto start = std::chrono::steady_clock::now();
    const std::string p = Check(b);
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ++runs;
    if (!p.empty()) {
      ++failures;
      // Records the failure and goes on, so that one bad file does not hide the others.
      ADD_FAILURE() << i << ": " << p;
    }
  }
  std::printf("corpus: %d files, %d with problems, slowest %.2f s\n", runs, failures, slowest);
}

TEST_F(MailBackupRun, UnattendedPowerActions) {
  TPowerDouble power;
  // Declared after the double it points to, so it is destroyed first and no pointer to a dead
  // object stays behind.
  TScopedHook hook(SetPowerApi, &power);
  // An existing, empty settings file lets the end of the test show that the unattended runs wrote
  // nothing into it.
  WriteBytes(Ini, "");
  struct {
    std::wstring Option;
    std::wstring Call;  // empty: none
  } Cases[] = {
      {L"/end:logoff", L"exit 16 2147483648"}, {L"/end:shutdown", L"shutdown 2147483648"},
      {L"/end:lockdown", L"shutdown 2147483648"}, {L"/end:poweroff", L"shutdown 2147483648"},
      {L"/end:hybrid", L"shutdown 2147483648"}, {L"/end:restart", L"restart 2147483648"},
      {L"/suspend:standby", L"standby00"},       {L"/suspend:hibernate", L"hibernate00"},
      {L"/end:none", L""},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Option);
    // The double and Ui are shared by the whole table, so both logs are emptied before each case.
    power.Calls.clear();
    Ui.Log.clear();
    auto b = Make({L"/force", C.Option, L"/backupdir:" + Root + L"bu"});
    EXPECT_TRUE(b->CheckForce());
    EXPECT_EQ(Ui.Log, std::vector<std::wstring>{});
    EXPECT_EQ(power.Calls, C.Call.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{C.Call});
  }
  EXPECT_EQ(ReadBytes(Ini), "") << "an unattended run writes no settings";

  // Without "force" nothing runs.
  power.Calls.clear();
  // The power option alone does nothing: without "/force" CheckForce returns false and leaves the
  // program to its window.
  EXPECT_FALSE(Make({L"/end:logoff"})->CheckForce());
  EXPECT_TRUE(power.Calls.empty());
}

TEST_F(MailBackupRun, UnattendedFailures) {
  TPowerDouble power;
  TScopedHook hook(SetPowerApi, &power);
  // An unknown profile: reported, nothing started, no power action.
  auto b = Make({L"/force", L"Profile B", L"/end:shutdown", L"/backupdir:" + Root + L"bu"});
  EXPECT_TRUE(b->CheckForce());
  EXPECT_EQ(Ui.Log, std::vector<std::wstring>{L"error: Profile \"Profile B\" not found!"});
  EXPECT_EQ(StandinLog(), "");
  EXPECT_TRUE(power.Calls.empty());
  // The run stops before a task is written, so a mistyped profile name leaves no file behind.
  EXPECT_FALSE(testsupport::FileExists(Jobs + L"\\tb-Profile B.buj"));

  // A missing main program: reported, and the power action still runs.
  Ui.Log.clear();
  // An empty path means that the main program was not found. It is cleared before Make, which
  // passes the paths on to the new object.
  Paths.QvPath.clear();
  b = Make({L"/force", L"/end:restart"});
  EXPECT_TRUE(b->CheckForce());
  EXPECT_EQ(Ui.Log, std::vector<std::wstring>{L"error: \"Velmora.exe\" not found on this system!"});
  EXPECT_EQ(power.Calls, std::vector<std::wstring>{L"restart 2147483648"});

  // The power call fails: reported with its detail, after the run's own error.
  struct TFailing : TPowerDouble {
    bool SetSuspendState(bool, bool, bool) override {
      // Sets the error code that the program is expected to turn into the second line of its
      // message.
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  } failing;
  // Takes the place of the first double for the rest of the test; the two hooks are released in
  // reverse order.
  TScopedHook hook2(SetPowerApi, &failing);
  Ui.Log.clear();
  b = Make({L"/force", L"/suspend:s"});
  EXPECT_TRUE(b->CheckForce());
  // The main program's path is still empty, so its error comes first and the failed suspend
  // second.
  ASSERT_EQ(Ui.Log.size(), 2u);
  EXPECT_EQ(Ui.Log[1], L"error:   *** Error on suspending system!\r\n" + SystemErrorText(ERROR_ACCESS_DENIED));
}

// Without "backupdir" the settings' folder is the destination; a fresh task
// counts its first cycle as 1; bu-profiles.ini goes into the folder made.
TEST_F(MailBackupRun, UnattendedBackupToTheSettingsFolder) {
  // The byte order mark marks the file as UTF-8, so a temporary folder with other than ASCII
  // characters in its path is read correctly.
  WriteBytes(Ini, WideToUtf8(L"\xFEFF[Config]\r\nBackupDirectory=" + Root + L"bu\\%v#3%\r\n"));
  const std::string before = ReadBytes(Ini);
  auto b = Make({L"/force", L"/p:q"});
  EXPECT_TRUE(b->CheckForce());
  EXPECT_EQ(Ui.Log, std::vector<std::wstring>{});
  const std::string log = StandinLog();
  // The task keeps the placeholder for the main program to resolve, while this program resolves it
  // itself for the folder of its record, as the path with "bu\1" below shows.
  EXPECT_NE(log.find("Destination=" + WideToUtf8(Root) + "bu\\%v#3%\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\"" + WideToUtf8(Jobs) + "\\tb-Profile A.buj\" /startapp:tellvane /prompt:quiet "
                     "/status:normal /hide /force\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(ReadBackupProfilePath(Root + L"bu\\1\\bu-profiles.ini", L"Profile A"),
            Tb.Tb.TbApp + L"Profiles\\a.default-release");
  // The settings file has the same bytes as before, since an unattended run only reads it.
  EXPECT_EQ(ReadBytes(Ini), before);
}

}  // namespace

namespace {

// A window run of Tellvane at "Profile A" with its backup folder Root\bu.
class MailRestore : public MailBackupRun {
 protected:
  void SetUp() override {
    MailBackupRun::SetUp();
    // Written before Make, so that the new object already knows its backup folder. The byte order
    // mark has the file read as UTF-8.
    WriteBytes(Ini, WideToUtf8(L"\xFEFF[Config]\r\nBackupDirectory=" + Root + L"bu\r\n"));
    B = Make({});
    B->SetProfile(L"Profile A");
    // Follows SetProfile, which determines the task file to load.
    B->LoadTask();
    // Kept as the profile's original folder, because the tests change B->MailDir or expect it to
    // change.
    Profile = B->MailDir;
    Backup = Root + L"bu\\";
    CreateDirectoryW(Backup.c_str(), nullptr);
  }
  // The folder in the backup of a profile that lay in Dir.
  std::wstring SourceOf(const std::wstring& Dir) const { return Backup + L"DrvC\\" + Dir.substr(3); }
  // Creates missing parent folders as well, which the deep paths given by SourceOf need.
  void MakeSource(const std::wstring& Dir, const wchar_t* File) {
    SHCreateDirectoryExW(nullptr, Dir.c_str(), nullptr);
    WriteBytes(Dir + L"\\" + File, "x");
  }
  // Writes the record from which Restore learns where the profile lay when it was backed up.
  void Recorded(const std::wstring& Path) { WriteBackupProfilesIni(Backup, L"Profile A", Path); }
  // What the main program received; empty when it was not started.
  std::string Received() const { return StandinLog(); }
  std::unique_ptr<TMailBackup> B;
  std::wstring Profile, Backup;
};

// The line break is part of the search, so "UnCompress=1" is not found in a line that goes on
// after the 1.
bool Has(const std::string& Text, const std::wstring& Line) {
  return Text.find(WideToUtf8(Line) + "\r\n") != std::string::npos;
}

TEST_F(MailRestore, FromTheRecordedFolder) {
  ASSERT_EQ(Profile, Tb.Tb.TbApp + L"Profiles\\a.default-release");
  // SourceOf drops the three characters of the drive and puts the rest below DrvC: "C:\t\a" is
  // looked for in "bu\DrvC\t\a".
  const std::wstring source = SourceOf(Profile);
  // The ".gz" ending is what leads to UnCompress=1 below.
  MakeSource(source, L"prefs.js.gz");
  Recorded(Profile);
  // A choice is the number of the button plus chOptionTicked when the box is ticked. The 257 at
  // the end of the logged question is the same combination, 1 + 256, offered as the preset.
  Ui.Choices = {1 + chOptionTicked};  // Continue, clear
  B->Restore();
  ASSERT_EQ(Ui.Log.size(), 1u) << testing::PrintToString(Ui.Log);
  EXPECT_EQ(Ui.Log[0], L"choice: Restore mail data from: " + Backup + L" | Restoring mail data to \"" + Profile +
                           L"\" will overwrite all existing mails of profile \"Default user\"! | "
                           L"Clear mail profile completely prior to restoring | 257");
  const std::string got = Received();
  EXPECT_NE(got.find("cmdline: \"" + WideToUtf8(Paths.QvPath) + "\" \"" + WideToUtf8(Jobs) +
                     "\\tb-Profile A.rsj\" /hide /prompt:wait /restore\n"),
            std::string::npos)
      << got;
  EXPECT_TRUE(Has(got, L"Source=" + source)) << got;
  EXPECT_TRUE(Has(got, L"DestDir=" + Profile));
  EXPECT_TRUE(Has(got, L"UnCompress=1"));
  EXPECT_TRUE(Has(got, L"ClearDest=1"));
}

// The profile moved since the backup: No ends; Yes restores from where the
// backup was made, into the profile's folder of now.
TEST_F(MailRestore, FromAProfileThatMovedSince) {
  // The folder is only named in the record and does not exist as a profile. It differs from the
  // present one, which is what triggers the question.
  const std::wstring old = Root + L"old\\a";
  Recorded(old);
  Ui.Answer({raNo});
  B->Restore();
  ASSERT_EQ(Ui.Log.size(), 1u);
  EXPECT_EQ(Ui.Log[0], L"confirm: Thunderbird configuration was changed since last backup!\r\n"
                       L"Restore data of profile \"Default user\" anyway?");
  EXPECT_EQ(Received(), "");

  // The two sources hold different forms, so the number in UnCompress confirms, together with
  // Source, which of them was taken.
  MakeSource(SourceOf(old), L"prefs.js.zip");
  MakeSource(SourceOf(Profile), L"prefs.js");  // not the one to take
  Ui.Log.clear();
  Ui.Answer({raYes});
  // The button without chOptionTicked stands for an unticked box, hence ClearDest=0.
  Ui.Choices = {1};  // Continue, not clearing
  B->Restore();
  ASSERT_EQ(Ui.Log.size(), 2u) << testing::PrintToString(Ui.Log);
  const std::string got = Received();
  EXPECT_TRUE(Has(got, L"Source=" + SourceOf(old))) << got;
  EXPECT_TRUE(Has(got, L"DestDir=" + Profile));
  EXPECT_TRUE(Has(got, L"UnCompress=3"));
  EXPECT_TRUE(Has(got, L"ClearDest=0"));
}

// Without bu-profiles.ini, and with a recorded source that holds no
// Thunderbird data, the source is chosen by hand; a folder without prefs.js
// is refused and the dialog comes again.
TEST_F(MailRestore, SourceByHand) {
  const std::wstring empty = Root + L"nothing", good = Root + L"hand";
  CreateDirectoryW(empty.c_str(), nullptr);
  MakeSource(good, L"prefs.js");
  // The round without a record has to come first, because the record written in the second round
  // stays in the backup folder.
  for (bool withInfo : {false, true}) {
    SCOPED_TRACE(withInfo);
    Ui.Log.clear();
    // Removes the log of the round before, so that Received shows this round alone.
    DeleteFileW((Root + L"main prog\\standin.log").c_str());
    if (withInfo) {
      Recorded(Profile);
      SHCreateDirectoryExW(nullptr, SourceOf(Profile).c_str(), nullptr);  // no prefs.js
    }
    // Declining ends the flow at once: the question must be the only entry in the log.
    Ui.Answer({raNo});
    B->Restore();
    ASSERT_EQ(Ui.Log.size(), 1u);
    EXPECT_EQ(Ui.Log[0], withInfo ? L"confirm: Could not find backup directory \"" + SourceOf(Profile) +
                                         L"\"!\r\nRestore from another directory?"
                                   : std::wstring(L"confirm: Could not find backup information for selected "
                                                  L"profile!\r\nSelect backup directory manually?"));
    Ui.Log.clear();
    Ui.Answer({raYes});
    // The first folder holds no prefs.js and is refused, the second is accepted. With the question
    // before and the choice after, this makes five entries.
    Ui.Folders = {empty, good};
    Ui.Choices = {1 + chOptionTicked};
    B->Restore();
    ASSERT_EQ(Ui.Log.size(), 5u) << testing::PrintToString(Ui.Log);
    EXPECT_EQ(Ui.Log[1].rfind(L"folder: Select directory from which to restore files | ", 0), 0u);
    EXPECT_EQ(Ui.Log[2], L"error: No Thunderbird data found in \"" + empty + L"\"!");
    // The dialog opens again at the folder just refused and not at its first proposal.
    EXPECT_EQ(Ui.Log[3], L"folder: Select directory from which to restore files | " + empty);
    const std::string got = Received();
    EXPECT_TRUE(Has(got, L"Source=" + good)) << got;
    EXPECT_TRUE(Has(got, L"UnCompress=0"));
  }
  // Cancelling the folder dialog ends the flow.
  Ui.Log.clear();
  DeleteFileW((Root + L"main prog\\standin.log").c_str());
  Ui.Answer({raYes});
  // No folder is prepared this time, which counts as cancelling; the log ends with the question
  // and the dialog.
  B->Restore();
  EXPECT_EQ(Ui.Log.size(), 2u);
  EXPECT_EQ(Received(), "");
}

// Mode 2: into another folder, which Thunderbird then uses, but only after
// the main program succeeded.
TEST_F(MailRestore, IntoAnotherFolder) {
  MakeSource(SourceOf(Profile), L"prefs.js.gz");
  Recorded(Profile);
  const std::wstring fresh = Root + L"fresh", full = Root + L"full";
  CreateDirectoryW(fresh.c_str(), nullptr);
  // A single file is enough to make the folder count as not empty.
  MakeSource(full, L"old.txt");

  // A folder with files, taken without clearing; the run fails.
  ExitCode("3");
  // The first answer asks for another directory; the second continues with the filled one, its box
  // unticked, which gives ClearDest=0.
  Ui.Choices = {0 + chOptionTicked, 1};
  Ui.Folders = {full};
  B->Restore();
  std::string got = Received();
  EXPECT_TRUE(Has(got, L"DestDir=" + full)) << got;
  EXPECT_TRUE(Has(got, L"ClearDest=0"));
  EXPECT_EQ(Ui.Log.back(), L"error: Error reported by Velmora: Source directory not found!");
  TThunderbirdFiles tb = Tb.Tb;
  TProfileList list;
  // Read again from disk, so that the check does not rest on what B remembers.
  ASSERT_TRUE(FindProfiles(tb, list));
  EXPECT_EQ(list.GetFullPath(L"Profile A"), Profile) << "a failed run leaves profiles.ini alone";
  EXPECT_EQ(B->MailDir, Profile);

  ExitCode("0");
  DeleteFileW((Root + L"main prog\\standin.log").c_str());
  Ui.Log.clear();
  Ui.Choices = {0 + chOptionTicked, 0};  // Other directory, then again at the full one; the empty one is taken
  Ui.Folders = {full, fresh};
  B->Restore();
  // Two questions and two folder dialogs: the empty folder is taken without a further question.
  ASSERT_EQ(Ui.Log.size(), 4u) << testing::PrintToString(Ui.Log);
  EXPECT_NE(Ui.Log[2].find(L" | The selected directory \"" + full + L"\" is not empty! | "
                           L"Clear directory completely prior to restoring? | 256"),
            std::wstring::npos)
      << Ui.Log[2];
  got = Received();
  EXPECT_TRUE(Has(got, L"DestDir=" + fresh)) << got;
  EXPECT_TRUE(Has(got, L"ClearDest=1"));
  // After the successful run profiles.ini, MailDir and Changed must agree on the new folder, or
  // the program and Thunderbird would use different ones.
  ASSERT_TRUE(FindProfiles(tb, list));
  EXPECT_EQ(list.GetFullPath(L"Profile A"), fresh);
  EXPECT_EQ(B->MailDir, fresh);
  EXPECT_TRUE(B->Changed);
}

TEST_F(MailRestore, NotWhileThunderbirdRuns) {
  MakeSource(SourceOf(Profile), L"prefs.js");
  Recorded(Profile);
  // A copy of the stand-in named Thunderbird.exe, waiting.
  const std::wstring tbDir = Root + L"tb";
  CreateDirectoryW(tbDir.c_str(), nullptr);
  // The copy differs from the substitute only in its name and place, so the name Thunderbird.exe
  // must be enough for it to be noticed.
  ASSERT_TRUE(CopyFileW(testsupport::StandinPath().c_str(), (tbDir + L"\\Thunderbird.exe").c_str(), FALSE));
  WriteBytes(tbDir + L"\\standin.ini", "delay=60000\nlog=" + WideToUtf8(tbDir) + "\\tb.log\n");
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, so it needs a buffer of its own and not a
  // literal.
  std::wstring cmd = L"\"" + tbDir + L"\\Thunderbird.exe\"";
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // Ends the process on each way out, also when an ASSERT leaves the test early. Waiting for its
  // end lets go of the executable before the temporary folder is cleaned up.
  struct TEnd {
    PROCESS_INFORMATION& P;
    ~TEnd() {
      TerminateProcess(P.hProcess, 0);
      WaitForSingleObject(P.hProcess, 10000);
      CloseHandle(P.hProcess);
      CloseHandle(P.hThread);
    }
  } end{pi};
  Ui.Choices = {1, 0};  // Continue the restore, Continue with Thunderbird still running
  B->Restore();
  ASSERT_EQ(Ui.Log.size(), 3u) << testing::PrintToString(Ui.Log);
  EXPECT_EQ(Ui.Log[1], L"choice: Backup and restore Thunderbird mail data | Please close the running Thunderbird "
                       L"application\r\nand then click \"Continue\" to start the restore! |  | 0");
  EXPECT_EQ(Ui.Log[2], L"error: Thunderbird is still running - restore aborted!");
  // The restore task is written before the check for Thunderbird, so the file exists although
  // nothing was started.
  EXPECT_TRUE(testsupport::FileExists(Jobs + L"\\tb-Profile A.rsj"));
  EXPECT_EQ(Received(), "");
  // Closing the question ends it too.
  Ui.Log.clear();
  Ui.Choices = {1, chClosed};
  B->Restore();
  EXPECT_EQ(Ui.Log.size(), 2u);
  EXPECT_EQ(Received(), "");
}

// A file-operation object that records the move and then makes it.
class MovingFileOperation : public testsupport::FileOperationStub {
 public:
  std::wstring Log;
  HRESULT STDMETHODCALLTYPE SetOperationFlags(DWORD f) override {
    Log += L"flags " + std::to_wstring(f) + L";";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND) override { return S_OK; }
  // Only notes the paths, as a real file-operation object queues its moves until PerformOperations
  // is called.
  HRESULT STDMETHODCALLTYPE MoveItem(IShellItem* item, IShellItem* folder, LPCWSTR name,
                                     IFileOperationProgressSink*) override {
    FFrom = PathOf(item);
    FTo = PathOf(folder) + L"\\" + name;
    Log += L"move " + FFrom + L" to " + FTo + L";";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PerformOperations() override {
    // Into the existing, empty folder, as the shell merges them.
    RemoveDirectoryW(FTo.c_str());
    // MoveFileW does not replace an existing folder, which is why the empty target is removed
    // first. RemoveDirectoryW fails on a folder with content, so such a target makes the move fail
    // and nothing is lost.
    return MoveFileW(FFrom.c_str(), FTo.c_str()) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  }

 private:
  std::wstring FFrom, FTo;
};

TEST_F(MailRestore, MoveRefusals) {
  const std::wstring docs = Paths.UserPath + L"Mail";
  // Cancel removes the proposed folder the flow made.
  Ui.Folders = {L""};
  // The proposed folder is created for the dialog to start in, so a cancelled move has to take it
  // away again.
  B->Move();
  ASSERT_EQ(Ui.Log.size(), 2u);
  EXPECT_EQ(Ui.Log[0], L"confirm: Move mail data of the selected profile to a different location?");
  EXPECT_EQ(Ui.Log[1], L"folder: Select new mail folder | " + docs);
  EXPECT_FALSE(DirectoryExists(docs));
  // One that was there stays.
  CreateDirectoryW(docs.c_str(), nullptr);
  Ui.Folders = {L""};
  B->Move();
  // The flow may remove only what it made itself; a folder of the user's must survive the
  // cancelled dialog.
  EXPECT_TRUE(DirectoryExists(docs));
  // The profile lies in Documents\Mail: Documents is proposed.
  B->MailDir = docs;
  Ui.Log.clear();
  Ui.Folders = {L""};
  B->Move();
  // Proposing the present folder would make no sense, so its parent is offered, written without
  // the trailing backslash.
  EXPECT_EQ(Ui.Log.back(), L"folder: Select new mail folder | " + Paths.UserPath.substr(0, Paths.UserPath.size() - 1));
  // The same folder is refused.
  B->MailDir = Profile;
  Ui.Log.clear();
  // The trailing backslash must not make the same folder look like a different one.
  Ui.Folders = {Profile + L"\\"};
  B->Move();
  EXPECT_EQ(Ui.Log.back(),
            L"error: The source directory is the same as the destination directory:\r\n" + Profile);
  // No.
  Ui.Log.clear();
  Ui.Answer({raNo});
  B->Move();
  EXPECT_EQ(Ui.Log.size(), 1u);
}

// A failing shell (Wine 8's object answers E_NOTIMPL): reported, nothing moves.
TEST_F(MailRestore, MoveFailure) {
  // The factory fails before there is an object, so the move ends at its first step.
  TScopedHook factory(FileOperationFactory, [](IFileOperation**) { return E_NOTIMPL; });
  const std::string before = Tb.ProfilesBytes();
  const std::wstring target = Root + L"Mail Neu";
  Ui.Folders = {target};
  B->Move();
  ASSERT_FALSE(Ui.Log.empty());
  // Only the beginning is compared, because the last line carries the system's own text for the
  // error.
  EXPECT_EQ(Ui.Log.back().rfind(L"error: Error moving mail data from \"" + Profile + L"\"\r\nto \"" + target +
                                    L"\"\r\n",
                                0),
            0u)
      << Ui.Log.back();
  EXPECT_TRUE(testsupport::FileExists(Profile + L"\\prefs.js"));
  // A failed move must leave the files, the remembered folder and profiles.ini as they were, or
  // Thunderbird would look for its mail in the wrong place.
  EXPECT_EQ(B->MailDir, Profile);
  EXPECT_FALSE(B->Changed);
  EXPECT_EQ(Tb.ProfilesBytes(), before);
}

TEST_F(MailRestore, MoveThroughTheShell) {
  MovingFileOperation op;
  // Hands out an object on the stack. It is declared before the hook and so still exists when the
  // hook is released.
  TScopedHook factory(FileOperationFactory, [&op](IFileOperation** Op) {
    *Op = &op;
    return S_OK;
  });
  const std::wstring target = Root + L"Mail Neu";
  Ui.Folders = {target};
  B->Move();
  EXPECT_EQ(op.Log, L"flags " + std::to_wstring(0x102694) + L";move " + Profile + L" to " + target + L";");
  EXPECT_TRUE(testsupport::FileExists(target + L"\\prefs.js"));
  // The move took the whole folder away, so Profile exists here only if the program made it anew,
  // empty.
  EXPECT_TRUE(DirectoryExists(Profile));
  EXPECT_EQ(testsupport::ListFolder(Profile), std::vector<std::wstring>{});
  EXPECT_EQ(Ui.Log.back(), L"info: Mail data successfully moved to:\r\n\"" + target + L"\"");
  EXPECT_EQ(B->MailDir, target);
  TThunderbirdFiles tb = Tb.Tb;
  TProfileList list;
  ASSERT_TRUE(FindProfiles(tb, list));
  EXPECT_EQ(list.GetFullPath(L"Profile A"), target);
  // Changing the path must not change which profile is the default.
  EXPECT_EQ(list.DefProfile, L"Profile A");
}

}  // namespace

namespace {

// The program's reports: the suite's boxes at the window's panel while it
// is visible, at their default place otherwise, where an error names the
// program; the choice dialog, the folder dialog the window sets.
TEST(ScreenUi, ShowsTheSuitesDialogs) {
  TRecorder boxes(raOk);
  TScreenUi ui;
  // No WindowPos is set yet, which stands for a hidden window: the error then names the program
  // and appears at the default place.
  ui.Error(L"Unseen");
  ui.WindowPos = [](TPoint& P) {
    P = TPoint{120, 80};
    return true;
  };
  // Prepared for the confirmation that follows; the information and error boxes need no particular
  // answer.
  boxes.Answer({raNo});
  EXPECT_FALSE(ui.Confirm(L"Go?"));
  ui.Inform(L"Done");
  ui.Error(L"Bad");
  ASSERT_EQ(boxes.Reports.size(), 4u);
  EXPECT_EQ(boxes.Reports[0].Kind, mdtError);
  EXPECT_EQ(boxes.Reports[0].Text, ProgramName + L"\r\nUnseen");
  EXPECT_EQ(boxes.Reports[0].Place, TPoint(-1, -1));
  EXPECT_EQ(boxes.Reports[0].Default, raYes);
  EXPECT_EQ(boxes.Reports[1].Kind, mdtConfirm);
  EXPECT_EQ(boxes.Reports[1].Default, raYes);
  EXPECT_EQ(boxes.Reports[2].Kind, mdtInformation);
  EXPECT_EQ(boxes.Reports[3].Kind, mdtError);
  EXPECT_EQ(boxes.Reports[3].Text, L"Bad");
  EXPECT_EQ(boxes.Reports[3].Default, raCancel);
  // Starts at 1, because the first box was shown before the window had a position.
  for (size_t i = 1; i < boxes.Reports.size(); ++i) EXPECT_EQ(boxes.Reports[i].Place, TPoint(120, 80)) << i;

  std::wstring seen;
  // Stands in for the user while the dialog is open: it notes what is shown, clears the box and
  // presses the first button.
  PushModalHandler([&](TForm& F) {
    // The cast to a reference throws if another form is shown, so the wrong dialog cannot pass
    // unnoticed.
    auto& d = dynamic_cast<TSelectDialog&>(F);
    seen = d.Caption() + L" | " + d.stCaption->Caption() + L" | " + d.cbOption->Caption() + L" | " +
           (d.cbOption->Checked() ? L"checked" : L"clear");
    d.cbOption->SetChecked(false);
    d.Buttons[0]->Click();
  });
  // The preset is button 1 with the box ticked. The result 0 shows that the button pressed and the
  // cleared box count, not the preset.
  EXPECT_EQ(ui.Choice(L"Title", L"Text", {L"Other directory", L"Continue"}, L"Clear", 1 + chOptionTicked), 0);
  EXPECT_EQ(seen, L"Title | Text | Clear | checked");

  std::wstring folder = L"C:\\start";
  EXPECT_FALSE(ui.SelectFolder(L"Pick", L"C:\\", folder)) << "no folder dialog: cancelled";
  ui.FolderDialog = [](const std::wstring& Title, const std::wstring& Home, std::wstring& Folder) {
    // Joins the three arguments in the order they arrive, so the check below would show two of
    // them swapped.
    Folder = Title + L"|" + Home + L"|" + Folder;
    return true;
  };
  EXPECT_TRUE(ui.SelectFolder(L"Pick", L"C:\\", folder));
  EXPECT_EQ(folder, L"Pick|C:\\|C:\\start");
}

}  // namespace
