#include "watchdog/tests/WatchdogTestSupport.h"
#include "copyengine/FileUtils.h"
#include "watchdog/BackupThread.h"
#include "watchdog/RunJournal.h"
#include "watchdog/WdFileUtils.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace wdtest;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;
using testsupport::ReadBytes;
using testsupport::TFixedClock;
using testsupport::WriteBytes;

namespace {

const TDateTime RunTime = EncodeDateTime(2024, 5, 17, 14, 5, 9, 0);

// A source folder, a destination and a thread's reports.
struct TThreadRun {
  TempDir tmp;
  std::wstring src = tmp / L"src", dest = tmp / L"dest";
  std::vector<std::pair<std::wstring, int>> Files;
  std::vector<std::wstring> Lines;
  TThreadRun() {
    CreateDirectoryW(src.c_str(), nullptr);
    CreateDirectoryW(dest.c_str(), nullptr);
  }
  void Write(const std::wstring& Name, const std::string& Data) { WriteBytes(src + L"\\" + Name, Data); }
  // The copies' folder below dest without drive folder.
  std::wstring Below() const { return dest + L"\\" + DeleteDrive(src); }
  void Run(std::initializer_list<std::wstring> Names, int Compress, int Retain, const std::wstring& NoComp = L"jpg",
           const std::wstring& Drv = L"") {
    Files.clear();
    Lines.clear();
    TMatchList list;
    for (const std::wstring& n : Names) list.Add(n);
    TBackupThread t(1, dest + L"\\", src, Drv, NoComp, list, Compress, Retain,
                    [this](const std::wstring& S) { Lines.push_back(S); },
                    [this](const std::wstring& N, int R) { Files.push_back({N, R}); });
    ASSERT_TRUE(PumpUntil([&] { return t.Ended(); }));
  }
};

std::string Content(const char* Name, int Size) {
  std::string s;
  while (static_cast<int>(s.size()) < Size) s += std::string(Name) + " line " + std::to_string(s.size()) + "\n";
  s.resize(Size);
  return s;
}

// Every output format against listed (jpg) and unlisted extensions, checked
// by gzip, unzip and Python's zipfile.
TEST(BackupThread, OutputFormats) {
  struct TCase {
    int Compress;
    std::vector<std::wstring> Names;  // photo.jpg, report.docx, Makefile
    std::string Check;  // run with {jpg}, {docx}, {make} and the sources {sjpg}, {sdocx}, {smake}
  };
  const std::string zipType =
      "/usr/bin/python3 -c 'import sys,zipfile\n"
      "z=zipfile.ZipFile(sys.argv[1]); [i]=z.infolist()\n"
      "assert i.filename==sys.argv[2] and i.compress_type==int(sys.argv[3]), (i.filename, i.compress_type)\n"
      "assert z.read(i)==open(sys.argv[4],\"rb\").read()' ";
  const std::vector<TCase> cases = {
      {0, {L"photo.jpg", L"report.docx", L"Makefile"}, "cmp {jpg} {sjpg} && cmp {docx} {sdocx} && cmp {make} {smake}"},
      {1, {L"photo.jpg", L"report.docx.gz", L"Makefile.gz"},
       "cmp {jpg} {sjpg} && gzip -t {docx} {make} && zcat {docx} | cmp - {sdocx} && zcat {make} | cmp - {smake}"},
      {2, {L"photo.jpg.zip", L"report.docx.zip", L"Makefile.zip"},
       "unzip -tq {jpg} && unzip -tq {docx} && unzip -tq {make} && unzip -p {docx} | cmp - {sdocx} && " + zipType +
           "{jpg} photo.jpg 0 {sjpg} && " + zipType + "{docx} report.docx 8 {sdocx} && " + zipType +
           "{make} Makefile 8 {smake}"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Compress);
    TThreadRun r;
    r.Write(L"photo.jpg", Content("jpeg", 70000));
    r.Write(L"report.docx", Content("docx", 300000));
    r.Write(L"Makefile", Content("all:", 5000));
    r.Run({L"photo.jpg", L"report.docx", L"Makefile"}, c.Compress, 0);
    EXPECT_THAT(r.Files, ElementsAre(std::pair<std::wstring, int>{L"Makefile", 0},
                                     std::pair<std::wstring, int>{L"photo.jpg", 0},
                                     std::pair<std::wstring, int>{L"report.docx", 0}));
    std::vector<std::wstring> sorted = {c.Names[2], c.Names[0], c.Names[1]};
    EXPECT_EQ(Tree(r.Below()), sorted);
    EXPECT_EQ(Host(c.Check, {{"jpg", r.Below() + L"\\" + c.Names[0]},
                             {"docx", r.Below() + L"\\" + c.Names[1]},
                             {"make", r.Below() + L"\\" + c.Names[2]},
                             {"sjpg", r.src + L"\\photo.jpg"},
                             {"sdocx", r.src + L"\\report.docx"},
                             {"smake", r.src + L"\\Makefile"}}),
              0);
  }
}

// Four runs over one changed file: the versions kept, their contents and
// the count in the log line.
TEST(BackupThread, Versions) {
  struct TCase {
    int Compress, Retain;
    const wchar_t* Source;
    std::vector<std::wstring> Copies;  // newest first
    std::vector<const wchar_t*> Counts;  // of the four log lines
  };
  const std::vector<TCase> cases = {
      {1, 3, L"report.docx",
       {L"report.docx.gz", L"report.bak-1.docx.gz", L"report.bak-2.docx.gz", L"report.bak-3.docx.gz"},
       {L"", L" (+1)", L" (+2)", L" (+3)"}},
      {1, 1, L"report.docx", {L"report.docx.gz", L"report.bak-1.docx.gz"}, {L"", L" (+1)", L" (+1)", L" (+1)"}},
      {1, 0, L"report.docx", {L"report.docx.gz"}, {L"", L"", L"", L""}},
      {0, 1, L"Makefile", {L"Makefile", L"Makefile.bak-1"}, {L"", L" (+1)", L" (+1)", L" (+1)"}},
      {2, 2, L"photo.jpg", {L"photo.jpg.zip", L"photo.bak-1.jpg.zip", L"photo.bak-2.jpg.zip"},
       {L"", L" (+1)", L" (+2)", L" (+2)"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.Source)) + " retain " + std::to_string(c.Retain));
    TThreadRun r;
    for (int v = 1; v <= 4; ++v) {
      const std::string data = Content(("version " + std::to_string(v)).c_str(), 1000 * v);
      r.Write(c.Source, data);
      WriteBytes(r.tmp / (L"v" + IntToStr(v)), data);
      r.Run({c.Source}, c.Compress, c.Retain);
      ASSERT_EQ(r.Lines.size(), 1u);
      EXPECT_THAT(r.Lines[0], EndsWith(L" => " + r.dest + L"\\" + c.Counts[v - 1]));
    }
    std::vector<std::wstring> sorted = c.Copies;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Tree(r.Below()), sorted);
    // Copy i holds version 4 - i.
    std::string script = "true";
    std::vector<std::pair<std::string, std::wstring>> paths;
    for (size_t i = 0; i < c.Copies.size(); ++i) {
      const std::string n = std::to_string(i);
      const std::string read = c.Compress == 1 ? "zcat {c" + n + "}" : c.Compress == 2 ? "unzip -p {c" + n + "}" : "cat {c" + n + "}";
      script += " && " + read + " | cmp - {v" + n + "}";
      paths.push_back({"c" + n, r.Below() + L"\\" + c.Copies[i]});
      paths.push_back({"v" + n, r.tmp / (L"v" + IntToStr(4 - static_cast<int>(i)))});
    }
    EXPECT_EQ(Host(script, paths), 0);
  }
}

// A folder per source drive ("Drv?"), or the whole structure without one.
TEST(BackupThread, DriveFolders) {
  TThreadRun r;
  r.Write(L"a.txt", "a");
  r.Run({L"a.txt"}, 0, 0, L"", L"Drv?");
  const wchar_t letter = static_cast<wchar_t>(towupper(r.src[0]));
  EXPECT_THAT(Tree(r.dest), ElementsAre(std::wstring(L"Drv") + letter + L"\\" + DeleteDrive(r.src) + L"\\a.txt"));
  TThreadRun s;
  s.Write(L"a.txt", "a");
  s.Run({L"a.txt"}, 0, 0, L"", L"");
  EXPECT_THAT(Tree(s.dest), ElementsAre(DeleteDrive(s.src) + L"\\a.txt"));
}

// A source removed from Linux while its copy runs (the copy reads on) has no
// attributes left when the copy takes its place: the copy keeps those it
// was given instead of taking -1 as read-only, hidden, system and offline.
TEST(BackupThread, SourceGoneDuringCopy) {
  TThreadRun r;
  r.Write(L"big.bin", "first");
  r.Run({L"big.bin"}, 1, 1, L"");
  const std::wstring source = r.src + L"\\big.bin", target = r.Below() + L"\\big.bin.gz", keep = r.tmp / L"keep";
  ASSERT_EQ(Host("head -c 24000000 /dev/urandom > {s} && cp {s} {k}", {{"s", source}, {"k", keep}}), 0);

  TMatchList list;
  list.Add(L"big.bin");
  r.Files.clear();
  r.Lines.clear();
  bool removed = false, copying = false;
  TBackupThread t(1, r.dest + L"\\", r.src, L"", L"", list, 1, 1,
                  [&](const std::wstring& S) { r.Lines.push_back(S); },
                  [&](const std::wstring& N, int R) { r.Files.push_back({N, R}); });
  // The copy writes to a temporary name in the run's staging folder.
  const auto copyRunning = [&] {
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((r.dest + L"\\~Sentrel-01.tmp\\~cp-*.tmp").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
  };
  ASSERT_TRUE(PumpUntil([&] {
    if (!removed && copyRunning()) {
      removed = Host("rm {s}", {{"s", source}}) == 0;
      copying = copyRunning();
    }
    return t.Ended();
  }));
  ASSERT_TRUE(removed && copying) << "the copy ended before its source was removed";
  EXPECT_THAT(r.Files, ElementsAre(std::pair<std::wstring, int>{L"big.bin", 0}));
  ASSERT_EQ(r.Lines.size(), 1u);
  EXPECT_THAT(r.Lines[0], EndsWith(L" (+1)"));
  const DWORD attr = GetFileAttributesW(target.c_str());
  EXPECT_EQ(attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_OFFLINE),
            0u)
      << std::hex << attr;
  EXPECT_EQ(Host("zcat {t} | cmp - {k}", {{"t", target}, {"k", keep}}), 0);
}

// The destination's names are taken without regard to case, a killed run's
// staged files are cleared, and the staging folder goes with the run.
TEST(BackupThread, ListedDestination) {
  TThreadRun r;
  ForceDirectoriesLong(r.Below() + L"\\sub");
  WriteBytes(r.Below() + L"\\sub\\A.TXT", "copy");
  WriteBytes(r.Below() + L"\\sub\\a.BAK-1.txt", "older");
  const std::wstring stage = r.dest + L"\\~Sentrel-01.tmp";
  CreateDirectoryW(stage.c_str(), nullptr);
  WriteBytes(stage + L"\\7", "left by a killed run");
  CreateDirectoryW((r.src + L"\\sub").c_str(), nullptr);
  r.Write(L"sub\\a.txt", "new");
  r.Write(L"b.txt", "b");
  r.Run({L"sub\\a.txt", L"b.txt"}, 0, 2);
  EXPECT_THAT(r.Files, ElementsAre(std::pair<std::wstring, int>{L"b.txt", 0},
                                   std::pair<std::wstring, int>{L"sub\\a.txt", 0}));
  ASSERT_EQ(r.Lines.size(), 2u);
  EXPECT_THAT(r.Lines[1], EndsWith(L" (+2)"));
  EXPECT_FALSE(DirectoryExists(stage));
  const std::vector<std::wstring> tree = Tree(r.dest);
  ASSERT_EQ(tree.size(), 4u);
  std::vector<std::string> contents;
  for (const std::wstring& name : tree) contents.push_back(ReadBytes(r.dest + L"\\" + name));
  EXPECT_THAT(contents, ElementsAre("b", "copy", "older", "new"));
  EXPECT_THAT(tree[3], EndsWith(L"\\sub\\a.txt"));
}

// What the run's journal is told, and when: a new file once its copy is in
// place; a file whose versions were moved aside just before its copy takes
// their place, with that place (a kill on either side of that rename is
// then told apart at the next start); without versions after the copy has
// replaced the old one.
TEST(BackupThread, CopiedEventAroundTheLastRename) {
  struct TSeen {
    std::wstring Name, Copy;
    std::string Text;  // the file at the copy's place, empty for none
    bool VersionThere;
  };
  for (const int retain : {0, 2}) {
    SCOPED_TRACE(retain);
    TThreadRun r;
    ForceDirectoriesLong(r.Below());
    const std::wstring target = r.Below() + L"\\kept.txt", bak1 = r.Below() + L"\\kept.bak-1.txt";
    WriteBytes(target, "current");
    r.Write(L"kept.txt", "new");
    r.Write(L"fresh.txt", "fresh");
    TMatchList list;
    list.Add(L"kept.txt");
    list.Add(L"fresh.txt");
    std::mutex lock;
    std::vector<TSeen> seen;
    TBackupThread t(1, r.dest + L"\\", r.src, L"", L"", list, 0, retain, [](const std::wstring&) {},
                    [](const std::wstring&, int) {},
                    [&](const std::wstring& Name, uint64_t Time, const std::wstring& Copy) {
                      EXPECT_EQ(Time, LastWriteTime(r.src + L"\\" + Name));
                      const std::wstring placed = r.Below() + L"\\" + Name;
                      std::lock_guard<std::mutex> guard(lock);
                      seen.push_back({Name, Copy, FileExists(placed) ? ReadBytes(placed) : "", FileExists(bak1)});
                    });
    ASSERT_TRUE(PumpUntil([&] { return t.Ended(); }));
    std::sort(seen.begin(), seen.end(), [](const TSeen& A, const TSeen& B) { return A.Name < B.Name; });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Name, L"fresh.txt");
    EXPECT_EQ(seen[0].Copy, L"");
    EXPECT_EQ(seen[0].Text, "fresh");
    EXPECT_EQ(seen[1].Name, L"kept.txt");
    if (retain > 0) {
      EXPECT_EQ(seen[1].Copy, target);
      EXPECT_EQ(seen[1].Text, "") << "told after the copy took its place";
      EXPECT_TRUE(seen[1].VersionThere) << "told before the versions were moved";
      EXPECT_EQ(ReadBytes(bak1), "current");
    } else {
      EXPECT_EQ(seen[1].Copy, L"");
      EXPECT_EQ(seen[1].Text, "new") << "told before the copy replaced the old one";
    }
    EXPECT_EQ(ReadBytes(target), "new");
  }
}

TEST(BackupFiles, Names) {
  EXPECT_EQ(InsertSuffixBeforeExtension(L"C:\\d\\report.docx", L".bak-1"), L"C:\\d\\report.bak-1.docx");
  EXPECT_EQ(InsertSuffixBeforeExtension(L"C:\\d.x\\Makefile", L".bak-2"), L"C:\\d.x\\Makefile.bak-2");
  EXPECT_EQ(ReplaceExtensionWithSuffix(L"a.tar.gz", L"-1", L".bz2"), L"a.tar-1.bz2");
  EXPECT_EQ(DeleteDrive(L"C:\\a\\b.txt"), L"a\\b.txt");
  EXPECT_EQ(DeleteDrive(L"\\\\server\\share\\a\\b.txt"), L"a\\b.txt");
  EXPECT_EQ(DeleteDrive(L"a\\b.txt"), L"a\\b.txt");
  std::wstring label;
  EXPECT_TRUE(ExtractVolumeLabel(L":My Disk:\\bak\\", label));
  EXPECT_EQ(label, L"My Disk");
  EXPECT_FALSE(ExtractVolumeLabel(L"::\\bak", label));
  EXPECT_FALSE(ExtractVolumeLabel(L"C:\\bak", label));
}

// ---- runs of the core ----

// A core with one folder bound to a task; Keys on top of a plain task that
// keeps the whole structure.
struct TRunFixture {
  TempDir tmp;
  std::wstring src = tmp / L"src", dest = tmp / L"dest";
  TFixedClock clock{RunTime};
  TFixedLocale locale;
  TCoreFixture f{tmp.Path()};
  explicit TRunFixture(std::vector<TKey> Keys = {}, const std::wstring& Dest = L"{dest}") {
    CreateDirectoryW(src.c_str(), nullptr);
    CreateDirectoryW(dest.c_str(), nullptr);
    Keys.push_back({L"", L"DestMode", L"1"});
    Keys.push_back({L"Dir", L"BackupMode", L"1"});
    WriteTaskFile(tmp / L"t.buj", src, Expand(Dest, {{L"dest", dest}}), Keys);
    f.Add(tmp / L"t.buj", src);
  }
  TMonTask& Task() { return *f.Core.Tasks[0]; }
  // Writes the files and reports them as changed. A file a running copy
  // still reads (without sharing it for writing) is written once it is free.
  void Change(std::initializer_list<std::wstring> Names) {
    for (const std::wstring& n : Names) {
      for (int tries = 0;; ++tries) {
        try {
          WriteBytes(src + L"\\" + n, "data of " + WideToUtf8(n));
          break;
        } catch (const std::exception&) {
          if (tries == 200) throw;
          Sleep(50);
        }
      }
      f.Core.DirectoryChanged(nullptr, 1, waModified, n);
    }
  }
  std::wstring Copy(const std::wstring& Name) const { return dest + L"\\" + DeleteDrive(src) + L"\\" + Name; }
  std::wstring Line(const std::wstring& Name, const std::wstring& Rest = L"") const {
    return L"2024-05-17 14:05:09 - 01: " + src + L"\\" + Name + L" => " + dest + L"\\" + Rest;
  }
};

// A source held open without sharing is logged and stays pending; so is a
// copy whose older version cannot be moved; a source that is gone is not.
TEST(BackupRun, FailedCopiesStayPending) {
  TRunFixture r({{L"", L"Compress", L"1"}});
  r.Task().RetainBak = 1;
  r.Change({L"free.txt", L"locked.txt", L"held.txt", L"gone.txt"});
  r.f.Core.RunBackups(true);
  DeleteFileW((r.src + L"\\gone.txt").c_str());
  r.f.Lines.clear();
  r.Change({L"free.txt", L"held.txt"});

  HANDLE source = CreateFileW((r.src + L"\\locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE version = CreateFileW(r.Copy(L"held.txt.gz").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(source, INVALID_HANDLE_VALUE);
  ASSERT_NE(version, INVALID_HANDLE_VALUE);
  for (const wchar_t* name : {L"gone.txt", L"locked.txt"}) r.f.Core.DirectoryChanged(nullptr, 1, waModified, name);
  r.f.Core.RunBackups(true);
  CloseHandle(source);
  CloseHandle(version);

  ASSERT_EQ(r.f.Lines.size(), 4u);
  EXPECT_EQ(r.f.Lines[0], r.Line(L"free.txt", L" (+1)"));
  EXPECT_EQ(r.f.Lines[1], r.Line(L"gone.txt") + L"\r\n  *** Error - File not found (-> gzip)");
  EXPECT_THAT(r.f.Lines[2], StartsWith(r.Line(L"held.txt", L" (+1)") + L"\r\n  *** Error - Error deleting file: \"" +
                                       r.Copy(L"held.txt.gz") + L"\" ("));
  EXPECT_EQ(r.f.Lines[3], r.Line(L"locked.txt") + L"\r\n  *** Error - Could not open file (-> gzip)");
  EXPECT_THAT(Items(r.Task().FileList), ElementsAre(L"held.txt", L"locked.txt"));
  EXPECT_EQ(r.f.Core.FileCount, 2);
  EXPECT_TRUE(FileExists(r.Copy(L"held.txt.gz.tmp")));

  r.f.Lines.clear();
  r.f.Core.RunBackups(true);
  ASSERT_EQ(r.f.Lines.size(), 2u);
  EXPECT_EQ(r.f.Lines[0], r.Line(L"held.txt", L" (+1)"));
  EXPECT_EQ(r.f.Lines[1], r.Line(L"locked.txt", L" (+1)"));
  EXPECT_EQ(r.f.Core.FileCount, 0);
  EXPECT_THAT(Tree(r.dest + L"\\" + DeleteDrive(r.src)),
              ElementsAre(L"free.bak-1.txt.gz", L"free.txt.gz", L"gone.txt.gz", L"held.bak-1.txt.gz", L"held.txt.gz",
                          L"locked.bak-1.txt.gz", L"locked.txt.gz"));
}

// A destination on a volume that is not there: one line per run, the error
// count grows, the files wait.
TEST(BackupRun, MissingVolume) {
  TRunFixture r({}, L":NoSuchLabel:\\bak");
  r.Change({L"a.txt"});
  r.f.Core.RunBackups(true);
  r.f.Core.RunBackups(true);
  EXPECT_THAT(r.f.Lines, ElementsAre(L" *** 2024-05-17 14:05:09 - 01: Drive \"NoSuchLabel\" not ready!",
                                     L" *** 2024-05-17 14:05:09 - 01: Drive \"NoSuchLabel\" not ready!"));
  EXPECT_EQ(r.Task().ErrCount, 2);
  EXPECT_THAT(Items(r.Task().FileList), ElementsAre(L"a.txt"));
  EXPECT_EQ(r.f.Core.FileCount, 1);
  EXPECT_EQ(r.Task().BuThread, nullptr);
}

TEST(BackupRun, HourPlaceholder) {
  TRunFixture r({}, L"{dest}\\h%HOUR%");
  r.Change({L"a.txt"});
  r.f.Core.RunBackups(true);
  EXPECT_THAT(Tree(r.dest), ElementsAre(L"h14\\" + DeleteDrive(r.src) + L"\\a.txt"));
  EXPECT_THAT(r.f.Lines, ElementsAre(L"2024-05-17 14:05:09 - 01: " + r.src + L"\\a.txt => " + r.dest + L"\\h14\\"));
}

// Until a thread has reported a name, the settings file keeps it pending;
// while the thread runs, its folder gets no second one.
TEST(BackupRun, RunningThread) {
  TRunFixture r;
  r.Change({L"a.txt", L"b.txt"});
  // Nothing is pumped: the thread waits at its first hand-over.
  r.f.Core.RunBackups(false);
  TBackupThread* first = r.Task().BuThread.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(r.f.Core.FileCount, 0);
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(r.f.Core.IniName);
    EXPECT_EQ(ini.ReadInteger(L"Monitor00", L"Count", 0), 2);
    EXPECT_EQ(ini.ReadString(L"Monitor00", L"File001", L""), L"b.txt");
  }
  r.Change({L"a.txt", L"c.txt"});
  r.f.Core.RunBackups(false);
  EXPECT_EQ(r.Task().BuThread.get(), first);
  EXPECT_THAT(Items(r.Task().FileList), ElementsAre(L"a.txt", L"c.txt"));
  EXPECT_EQ(r.Task().RunStatus(), rsOff);

  ASSERT_TRUE(PumpUntil([&] {
    r.f.Core.ReleaseFinishedThreads();
    return !r.Task().BuThread;
  }));
  EXPECT_EQ(r.f.Lines.size(), 2u);
  r.f.Core.RunBackups(true);
  EXPECT_EQ(r.f.Lines.size(), 4u);
  EXPECT_EQ(r.f.Core.FileCount, 0);
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(r.f.Core.IniName);
  EXPECT_EQ(ini.ReadInteger(L"Monitor00", L"Count", -1), 0);
}

// The day's log file: the byte-order mark once, one line per file, two
// runs of a day in one file, the next day in a new one.
TEST(BackupRun, LogFile) {
  TRunFixture r;
  r.f.Core.WriteLog = true;
  const std::wstring day1 = r.tmp / L"Sentrel 2024-05-17.log", day2 = r.tmp / L"Sentrel 2024-05-18.log";
  r.Change({L"a.txt"});
  r.f.Core.RunBackups(true);
  EXPECT_FALSE(r.f.Core.WLog);
  r.Change({L"b.txt", L"c.txt"});
  r.f.Core.RunBackups(true);
  const std::string expected = "\xEF\xBB\xBF" + WideToUtf8(r.Line(L"a.txt")) + "\r\n" + WideToUtf8(r.Line(L"b.txt")) +
                               "\r\n" + WideToUtf8(r.Line(L"c.txt")) + "\r\n";
  EXPECT_EQ(ReadBytes(day1), expected);
  EXPECT_EQ(r.f.Lines.size(), 3u);

  r.clock.Set(RunTime + 1);
  r.Change({L"\u00e4.txt"});
  r.f.Core.RunBackups(true);
  EXPECT_EQ(ReadBytes(day1), expected);
  EXPECT_EQ(ReadBytes(day2), "\xEF\xBB\xBF" + WideToUtf8(L"2024-05-18 14:05:09 - 01: " + r.src + L"\\\u00e4.txt => " +
                                                         r.dest + L"\\") + "\r\n");
}

TEST(BackupRun, UnwritableLogFolder) {
  TRunFixture r;
  r.f.Core.WriteLog = true;
  r.f.Core.LogDir = r.tmp / L"no such folder\\";
  r.Change({L"a.txt"});
  r.f.Core.RunBackups(true);
  EXPECT_THAT(r.f.Lines, ElementsAre(r.Line(L"a.txt")));
  EXPECT_FALSE(r.f.Core.WLog);
  EXPECT_FALSE(DirectoryExists(r.f.Core.LogDir));
}

}  // namespace
