// Two monitored folders with their watches wired as monitoring wires them,
// changes made from inside Wine and from a Linux shell, several runs, and a
// new core that takes over what is left pending.
#include "watchdog/tests/WatchdogTestSupport.h"
#include "tools/testsupport/TestDrive.h"
#include "watchdog/WdFileUtils.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace wdtest;
using testing::ElementsAre;
using testsupport::TFixedClock;
using testsupport::WriteBytes;

namespace {

// Joins the core fixture to one live watch for each task. Tasks must be added to f before Start,
// which walks only the list it finds then. The handlers capture this, so the object has to stay at
// one address while its watches run; the test holds it through a unique_ptr.
struct TMonitor {
  TCoreFixture f;
  explicit TMonitor(const std::wstring& Folder) : f(Folder) {}
  void Start() {
    for (size_t i = 0; i < f.Core.Tasks.size(); ++i) {
      TMonTask& task = *f.Core.Tasks[i];
      // Ids count from 1 while the task index counts from 0: task 0 gets watch 1, task 1 gets
      // watch 2.
      auto watch = std::make_unique<TDirectoryWatch>(static_cast<int>(i) + 1);
      watch->SetDirectory(task.Dir);
      watch->SetWatchSubTree(true);
      watch->SetWatchActions(TWatchActions::FromBits(31));
      watch->SetWatchOptions(task.Watches);
      // Set before Start, so that no report can arrive while the handler is still missing.
      watch->OnNotify = [this](TDirectoryWatch* Sender, int Id, TWatchAction Action, const std::wstring& Name) {
        f.Core.DirectoryChanged(Sender, Id, Action, Name);
      };
      watch->Start();
      task.DirWatch = std::move(watch);
    }
  }
  // Waits until the folders hold exactly these pending names, then a little
  // longer so that late reports of the same changes are in.
  bool WaitPending(const std::vector<std::wstring>& One, const std::vector<std::wstring>& Two) {
    // The lists are compared as whole vectors, so the expected names must be given in the order
    // Items returns them. The result is false on a timeout, and also when a match found here no
    // longer holds after the extra wait, for instance because an unwanted name came in late.
    const bool ok = PumpUntil([&] {
      return Items(f.Core.Tasks[0]->FileList) == One && Items(f.Core.Tasks[1]->FileList) == Two;
    });
    PumpFor(300);
    return ok && Items(f.Core.Tasks[0]->FileList) == One && Items(f.Core.Tasks[1]->FileList) == Two;
  }
  std::string Dump() const {
    return testing::PrintToString(Items(f.Core.Tasks[0]->FileList)) + " " +
           testing::PrintToString(Items(f.Core.Tasks[1]->FileList));
  }
  // The lines of one folder (its number as "01").
  std::vector<std::wstring> Lines(const std::wstring& Id) const {
    std::vector<std::wstring> out;
    for (const std::wstring& line : f.Lines)
      if (line.find(L" - " + Id + L": ") != std::wstring::npos) out.push_back(line);
    return out;
  }
};

TEST(MonitorEndToEnd, TwoFoldersSeveralRuns) {
  const std::vector<wchar_t> letters = testsupport::FreeDriveLetters(8);
  ASSERT_EQ(letters.size(), 8u);
  TempDir tmp, volume;
  // Locals are destroyed in reverse order: the drive goes before this object and before the folder
  // that backs it.
  testsupport::TDriveListRefresh refresh;
  testsupport::TTestDrive drive(letters.back(), volume.Path(), L"WDE2E");
  ASSERT_TRUE(drive.Defined());
  TFixedClock clock(EncodeDateTime(2024, 5, 17, 9, 30, 0, 0));
  TFixedLocale locale;

  const std::wstring one = tmp / L"one", two = tmp / L"two", dest = tmp / L"dest";
  for (const std::wstring& d : {one, two, dest}) CreateDirectoryW(d.c_str(), nullptr);
  WriteTaskFile(tmp / L"gzip.buj", one, dest, {{L"", L"Compress", L"1"}, {L"Dir", L"BackupMode", L"1"}});
  // The destination names the volume by its label, the one given to the test drive above, so the
  // copies are expected under drive.Root() whatever letter was free.
  WriteTaskFile(tmp / L"zip.buj", two, L":WDE2E:\\bak",
                {{L"", L"Compress", L"1"}, {L"", L"CompressAsZip", L"1"}, {L"", L"DestMode", L"1"},
                 {L"Dir", L"BackupMode", L"1"}, {L"Dir", L"Exclude", L"tmp"}});
  EXPECT_EQ(CheckTaskFile(tmp / L"zip.buj", nullptr), tcUsable);

  auto m = std::make_unique<TMonitor>(tmp.Path());
  m->f.Core.WriteLog = true;
  m->f.Add(tmp / L"gzip.buj", one).RetainBak = 3;
  m->f.Add(tmp / L"zip.buj", two);
  m->Start();
  const wchar_t letter = static_cast<wchar_t>(towupper(one[0]));
  // Without DestMode the copies lie below a folder named for the source drive: a source C:\x\one
  // gives dest\DrvC\x\one. The second task sets DestMode to 1 and its path has no such folder.
  const std::wstring copies1 = dest + L"\\Drv" + letter + L"\\" + DeleteDrive(one);
  const std::wstring copies2 = drive.Root() + L"bak\\" + DeleteDrive(two);
  // A full log line is line1, the file name and to1, as in "2024-05-17 09:30:00 - 01: <one>\a.txt
  // => <dest>\".
  const std::wstring line1 = L"2024-05-17 09:30:00 - 01: " + one + L"\\", to1 = L" => " + dest + L"\\";
  const std::wstring line2 = L"2024-05-17 09:30:00 - 02: " + two + L"\\", to2 = L" => " + drive.Root() + L"bak\\";

  // Run 1: files from Wine and from Linux, a sub-folder made while watched.
  WriteBytes(one + L"\\a.txt", "a version 1");
  ASSERT_EQ(Host("printf 'b from linux' > {b} && mkdir {sub}", {{"b", one + L"\\b.txt"}, {"sub", two + L"\\sub"}}), 0);
  // The new folder's own watch is in place once its report is in.
  PumpFor(300);
  // skip.tmp matches the task's Exclude entry, so the wait below expects it to stay out of the
  // pending names.
  ASSERT_EQ(Host("printf d > {d} && printf t > {t}", {{"d", two + L"\\sub\\d.txt"}, {"t", two + L"\\skip.tmp"}}), 0);
  WriteBytes(two + L"\\c.txt", "c");
  ASSERT_TRUE(m->WaitPending({L"a.txt", L"b.txt"}, {L"c.txt", L"sub\\d.txt"})) << m->Dump();
  EXPECT_EQ(m->f.Core.FileCount, 4);
  // The lines and the count are checked straight afterwards without pumping, so the test relies on
  // the copies being finished when this returns.
  m->f.Core.RunBackups(true);
  EXPECT_EQ(m->f.Core.FileCount, 0);
  EXPECT_THAT(m->Lines(L"01"), ElementsAre(line1 + L"a.txt" + to1, line1 + L"b.txt" + to1));
  EXPECT_THAT(m->Lines(L"02"), ElementsAre(line2 + L"c.txt" + to2, line2 + L"sub\\d.txt" + to2));
  // f.Lines is cleared before each later run; this keeps every line in order for the comparison
  // with the log file.
  std::vector<std::wstring> logged = m->f.Lines;

  // Runs 2 to 4: a.txt changes each time, alternately from Wine and Linux.
  for (int v = 2; v <= 4; ++v) {
    m->f.Lines.clear();
    // The hour moves with v, giving 11:30, 12:30 and 13:30, but the date stays, so all runs write
    // to the same log file.
    clock.Set(EncodeDateTime(2024, 5, 17, 9 + v, 30, 0, 0));
    const std::string data = "a version " + std::to_string(v);
    if (v % 2)
      WriteBytes(one + L"\\a.txt", data);
    else
      ASSERT_EQ(Host("printf '" + data + "' > {a}", {{"a", one + L"\\a.txt"}}), 0);
    ASSERT_TRUE(m->WaitPending({L"a.txt"}, {})) << m->Dump();
    m->f.Core.RunBackups(true);
    // The suffix counts the older versions kept beside the new copy: run 2 moves version 1 to
    // bak-1 and logs (+1), run 4 reaches the RetainBak limit of 3.
    const std::wstring count = v == 2 ? L" (+1)" : v == 3 ? L" (+2)" : L" (+3)";
    EXPECT_THAT(m->f.Lines, ElementsAre(StringReplace(line1, L"09:30", IntToStr(9 + v) + L":30") +
                                        L"a.txt" + to1 + count));
    logged.insert(logged.end(), m->f.Lines.begin(), m->f.Lines.end());
  }

  // Run 5: renamed from Linux and from Wine; changed, then deleted from Wine
  // (its copy of run 1 stays) and from Linux (it never had one).
  m->f.Lines.clear();
  ASSERT_EQ(Host("mv {b} {e}", {{"b", one + L"\\b.txt"}, {"e", one + L"\\e.txt"}}), 0);
  WriteBytes(two + L"\\c.txt", "c changed");
  WriteBytes(one + L"\\h.txt", "h");
  // Both names must be pending before the files are deleted; otherwise the test would not show
  // that a deletion takes a pending name back out.
  ASSERT_TRUE(PumpUntil([&] {
    return m->f.Core.Tasks[0]->FileList.Contains(L"h.txt") && m->f.Core.Tasks[1]->FileList.Contains(L"c.txt");
  })) << m->Dump();
  DeleteFileW((two + L"\\c.txt").c_str());
  ASSERT_EQ(Host("rm {h}", {{"h", one + L"\\h.txt"}}), 0);
  MoveFileW((two + L"\\sub\\d.txt").c_str(), (two + L"\\sub\\f.txt").c_str());
  ASSERT_TRUE(m->WaitPending({L"e.txt"}, {L"sub\\f.txt"})) << m->Dump();
  m->f.Core.RunBackups(true);
  // The clock still stands where the last pass of the loop (v = 4) left it.
  const std::wstring at = L" 13:30:00 - ";
  // The two tasks' threads run side by side: their lines interleave freely.
  EXPECT_THAT(m->Lines(L"01"), ElementsAre(StringReplace(line1, L" 09:30:00 - ", at) + L"e.txt" + to1));
  EXPECT_THAT(m->Lines(L"02"), ElementsAre(StringReplace(line2, L" 09:30:00 - ", at) + L"sub\\f.txt" + to2));
  logged.insert(logged.end(), m->f.Lines.begin(), m->f.Lines.end());

  // Copies outlive their sources: b.txt and sub\d.txt were renamed and c.txt was deleted, yet
  // their copies remain. h.txt was gone before the run and has none.
  EXPECT_EQ(Tree(copies1), (std::vector<std::wstring>{L"a.bak-1.txt.gz", L"a.bak-2.txt.gz", L"a.bak-3.txt.gz",
                                                       L"a.txt.gz", L"b.txt.gz", L"e.txt.gz"}));
  EXPECT_EQ(Tree(copies2), (std::vector<std::wstring>{L"c.txt.zip", L"sub\\d.txt.zip", L"sub\\f.txt.zip"}));
  // Version 4 is the current copy and bak-1 to bak-3 hold versions 3, 2 and 1. c.txt.zip still
  // holds "c", as the changed text was deleted before it could be copied.
  EXPECT_EQ(Host("test \"$(zcat {a})\" = 'a version 4' && test \"$(zcat {a1})\" = 'a version 3' && "
                 "test \"$(zcat {a2})\" = 'a version 2' && test \"$(zcat {a3})\" = 'a version 1' && "
                 "test \"$(zcat {e})\" = 'b from linux' && test \"$(unzip -p {c})\" = c && "
                 "test \"$(unzip -p {f})\" = d && unzip -tq {f}",
                 {{"a", copies1 + L"\\a.txt.gz"}, {"a1", copies1 + L"\\a.bak-1.txt.gz"},
                  {"a2", copies1 + L"\\a.bak-2.txt.gz"}, {"a3", copies1 + L"\\a.bak-3.txt.gz"},
                  {"e", copies1 + L"\\e.txt.gz"}, {"c", copies2 + L"\\c.txt.zip"}, {"f", copies2 + L"\\sub\\f.txt.zip"}}),
            0);
  // The file is compared byte for byte: one UTF-8 byte order mark at the start, then each line
  // ended by CR LF.
  std::string log = "\xEF\xBB\xBF";
  for (const std::wstring& line : logged) log += WideToUtf8(line) + "\r\n";
  EXPECT_EQ(testsupport::ReadBytes(tmp / L"Sentrel 2024-05-17.log"), log);

  // Left pending at the end: a new core reads it back and copies it.
  WriteBytes(one + L"\\g.txt", "g");
  ASSERT_TRUE(m->WaitPending({L"g.txt"}, {})) << m->Dump();
  m->f.Core.SaveMonitorSettings();
  // The first core and its watches are gone before the next one reads the settings, so g.txt can
  // reach it only through the saved file.
  m.reset();

  TCoreFixture next(tmp.Path());
  next.Core.ReadMonitorSettings();
  ASSERT_EQ(next.Core.Tasks.size(), 2u);
  EXPECT_EQ(next.Core.FileCount, 1);
  for (auto& task : next.Core.Tasks) EXPECT_EQ(next.Core.LoadTaskSettings(*task), tlLoaded);
  EXPECT_EQ(next.Core.Tasks[0]->RetainBak, 3);
  next.Core.RunBackups(true);
  // There is no (+n) suffix, since g.txt had no earlier copy.
  EXPECT_THAT(next.Lines, ElementsAre(StringReplace(line1, L" 09:30:00 - ", at) + L"g.txt" + to1));
  EXPECT_EQ(Host("test \"$(zcat {g})\" = g", {{"g", copies1 + L"\\g.txt.gz"}}), 0);
  EXPECT_EQ(next.Core.FileCount, 0);
}

}  // namespace
