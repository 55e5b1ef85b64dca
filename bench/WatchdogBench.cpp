// The watchdog's core under load:
// - Files of 1 KiB created in a watched folder: the time until all are
//   pending.
// - The watchdog's job: every file of a folder pending and copied by
//   RunBackups(Wait), first into an empty destination, then as changed files
//   with two older versions kept. Each row alternates rounds of the core, of
//   its floor (bin/bench/minimal/WatchdogFloor.exe: the same job with bare
//   Win32 calls) and of cp -p (and cp -p --backup=numbered for versions),
//   each into a destination of its own, and prints their medians with the
//   load average at the row's start and end.
// - The settings file with 100,000 pending names: saving it; reading it
//   alternated with a floor routine and Python's configparser reading the
//   same file, then the reading step by step.
// - One DirectoryChanged with 100,000 names pending.
// - For comparison, the copy engine alone: 1,000 of the files, each through
//   its own TWinCopyThread polled every millisecond from the main thread.
//
// Usage: WatchdogBench [files] [rounds]   (default 2,000 files, 5 rounds;
// 0 files: only the settings file)
#include "bench/BenchSupport.h"
#include "copyengine/CopyThreads.h"
#include "foundation/IniFileUtils.h"
#include "foundation/TaskFileKeys.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include "watchdog/MatchList.h"
#include "watchdog/MonitorCore.h"
#include "watchdog/MonTasks.h"
#include "watchdog/WdFileUtils.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

int FileCount = 2000;
int Rounds = 5;
constexpr int ManyNames = 100000;

std::wstring Folder(const std::wstring& Base, const wchar_t* Name) {
  const std::wstring f = Base + L"\\" + Name;
  CreateDirectoryW(f.c_str(), nullptr);
  return f;
}

std::wstring FileName(int I) { return L"f" + std::to_wstring(100000 + I) + L".dat"; }

void WriteFiles(const std::wstring& Dir, char Fill) {
  const std::string data(1024, Fill);
  for (int i = 0; i < FileCount; ++i) {
    const std::wstring name = Dir + L"\\" + FileName(i);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
    CloseHandle(h);
  }
}

// Runs Script in the host's shell; what it wrote to $OUT.
std::string Host(const std::string& Script, const std::wstring& Out) {
  DeleteFileW(Out.c_str());
  const std::string out = testsupport::ShellQuote(testsupport::UnixPath(Out));
  if (testsupport::RunHostShell("OUT=" + out + "\n" + Script, 1800000) != 0) return "";
  return testsupport::ReadBytes(Out);
}

std::string Unix(const std::wstring& Path) { return testsupport::ShellQuote(testsupport::UnixPath(Path)); }

// Seconds of "cp -p <Options>" copying Src's files into Dest; -1 when it failed.
double CpTime(const std::string& Options, const std::wstring& Src, const std::wstring& Dest, const std::wstring& Out) {
  const std::string r = Host("t0=$(date +%s%N)\ncp -p " + Options + " " + Unix(Src) + "/* " + Unix(Dest) +
                                 "/ || exit 1\nt1=$(date +%s%N)\necho \"$t0 $t1\" > \"$OUT\"\n",
                             Out);
  long long t0 = 0, t1 = 0;
  if (std::sscanf(r.c_str(), "%lld %lld", &t0, &t1) != 2) return -1;
  return (t1 - t0) / 1e9;
}

// Seconds of the floor program's job; -1 when it failed.
double FloorTime(const std::wstring& Src, const std::wstring& Dest, int Retain, const std::wstring& Out) {
  DeleteFileW(Out.c_str());
  const std::wstring exe = testsupport::ExeFolder() + L"\\minimal\\WatchdogFloor.exe";
  const long code = testsupport::RunAndWait(L"\"" + exe + L"\" \"" + Src + L"\" \"" + Dest + L"\" " +
                                                std::to_wstring(Retain) + L" \"" + Out + L"\"",
                                            L"", 3600000);
  int files = 0, failures = 0;
  double seconds = -1;
  if (code != 0 || std::sscanf(testsupport::ReadBytes(Out).c_str(), "%d %lf %d", &files, &seconds, &failures) != 3 ||
      files != FileCount)
    return -1;
  return seconds;
}

// The core with one folder bound to a task that copies the whole structure
// into Dest, its log written to a file as a user's would be.
struct TCoreJob {
  TMonitorCore Core;
  std::wstring Copies;  // the folder of the copies
  TCoreJob(const std::wstring& Tmp, const std::wstring& Src, const std::wstring& Dest) {
    const std::wstring task = Tmp + L"\\job.buj";
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(task);
    ini.WriteString(TaskFile::SectGlobal, TaskFile::Destination, Dest);
    ini.WriteInteger(TaskFile::SectGlobal, TaskFile::DirCount, 1);
    ini.WriteInteger(TaskFile::SectGlobal, TaskFile::DestMode, 1);
    ini.WriteString(TaskFile::DirSection(0), TaskFile::Source, Src);
    ini.WriteInteger(TaskFile::DirSection(0), TaskFile::BackupMode, 1);
    ini.UpdateFile();
    Core.IniName = Tmp + L"\\Job.ini";
    Core.LogDir = Tmp + L"\\";
    Core.WriteLog = true;
    Core.Tasks.push_back(std::make_unique<TMonTask>(task, Src));
    if (Core.LoadTaskSettings(*Core.Tasks[0]) != tlLoaded) std::printf("task not usable\n");
    Copies = Dest + L"\\" + DeleteDrive(Src);
  }
  // Seconds of one run over all files; -1 when a file stayed pending.
  double Run(int Retain) {
    TMonTask& t = *Core.Tasks[0];
    t.RetainBak = Retain;
    for (int i = 0; i < FileCount; ++i) t.FileList.Add(FileName(i));
    Core.FileCount = FileCount;
    const double s = Seconds();
    Core.RunBackups(true);
    const double seconds = Seconds() - s;
    return Core.FileCount == 0 ? seconds : -1;
  }
};

struct TColumn {
  const char* Name;
  std::vector<double> Rates;  // files per second of each round
  bool Failed = false;
  void Add(double Seconds) {
    if (Seconds <= 0) Failed = true;
    else Rates.push_back(FileCount / Seconds);
  }
};

void PrintRow(const char* What, double LoadStart, const std::vector<TColumn>& Columns) {
  std::printf("  %-26s", What);
  const double ours = Median(Columns[0].Rates);
  for (const TColumn& c : Columns) {
    const double rate = Median(c.Rates);
    std::printf("  %s %7.0f", c.Name, rate);
    if (&c != &Columns[0] && rate > 0) std::printf(" (x%.2f)", ours / rate);
    if (c.Failed) std::printf(" FAILED");
  }
  std::printf("  files/s, median of %d; load %.1f-%.1f\n", Rounds, LoadStart, LoadAverage());
  std::fflush(stdout);
}

// The watchdog's job against its floor and cp -p, alternated round by round.
void CopyRows(const std::wstring& Tmp, const std::wstring& Src, const std::wstring& Out) {
  const std::wstring destOurs = Folder(Tmp, L"ours"), destFloor = Folder(Tmp, L"floor"), destCp = Folder(Tmp, L"cp"),
                     destNum = Folder(Tmp, L"cpnum");
  TCoreJob job(Tmp, Src, destOurs);
  std::printf("The watchdog's job: %d files of 1 KiB; ours, floor (x ours/floor), cp -p (x ours/cp)\n", FileCount);

  std::vector<TColumn> fresh = {{"ours"}, {"floor"}, {"cp -p"}};
  double load = LoadAverage();
  for (int round = 0; round < Rounds; ++round) {
    Host("rm -rf " + Unix(destOurs) + "/* " + Unix(destFloor) + "/* " + Unix(destCp) + "/*\n: > \"$OUT\"\n", Out);
    fresh[0].Add(job.Run(0));
    fresh[1].Add(FloorTime(Src, destFloor, 0, Out));
    fresh[2].Add(CpTime("", Src, destCp, Out));
  }
  PrintRow("new copies", load, fresh);

  // The copies are there: a first pass makes the first versions, uncounted.
  job.Run(2);
  FloorTime(Src, destFloor, 2, Out);
  CpTime("--backup=numbered", Src, destNum, Out);
  std::vector<TColumn> versions = {{"ours"}, {"floor"}, {"cp -p"}, {"cp -p --backup=numbered"}};
  load = LoadAverage();
  for (int round = 0; round < Rounds; ++round) {
    versions[0].Add(job.Run(2));
    versions[1].Add(FloorTime(Src, destFloor, 2, Out));
    versions[2].Add(CpTime("", Src, destCp, Out));
    versions[3].Add(CpTime("--backup=numbered", Src, destNum, Out));
  }
  PrintRow("changed, RetainBak 2", load, versions);
}

// Creates the files from another thread while this one pumps; the seconds
// until all of them are pending, or until the last report, when some never
// come (a watch error such as a buffer overflow drops a pass).
double CreateAndWait(TMonitorCore& Core, const std::wstring& Dir, char Fill) {
  const double start = Seconds();
  std::atomic<bool> written{false};
  std::thread writer([&] {
    WriteFiles(Dir, Fill);
    written = true;
  });
  double last = start;
  for (int seen = -1; Core.FileCount < FileCount;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    Application->ProcessMessages();
    if (Core.FileCount != seen) {
      seen = Core.FileCount;
      last = Seconds();
    } else if (written && Seconds() - last > 3) {
      break;
    }
  }
  writer.join();
  return last - start;
}

// The floor of reading the pending names: the file read with one ReadFile,
// its UTF-16LE text split into lines in place, and the values of the keys
// "File..." of [Monitor00] taken, with nothing of ours. The count taken; -1
// when the file could not be read.
int FloorPendingNames(const std::wstring& Name, std::vector<std::wstring>& Names) {
  Names.clear();
  HANDLE h = CreateFileW(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size;
  GetFileSizeEx(h, &size);
  std::wstring text(static_cast<size_t>(size.QuadPart) / 2, L'\0');
  DWORD n = 0;
  const BOOL ok = ReadFile(h, text.data(), static_cast<DWORD>(size.QuadPart), &n, nullptr);
  CloseHandle(h);
  if (!ok) return -1;
  bool inSection = false;
  for (size_t start = text.empty() || text[0] != 0xFEFF ? 0 : 1; start < text.size();) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring_view line(text.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line[0] == L'[') {
      inSection = line == L"[Monitor00]";
      continue;
    }
    if (!inSection || line.compare(0, 4, L"File") != 0) continue;
    const size_t eq = line.find(L'=');
    if (eq != std::wstring_view::npos) Names.emplace_back(line.substr(eq + 1));
  }
  return static_cast<int>(Names.size());
}

// Reading the settings file with the pending names: ours (ReadMonitorSettings)
// alternated with the floor and configparser; then the same reading step by
// step through the public calls it is made of, each the median of the
// rounds, to show where the time goes.
void PendingNamesRows(const std::wstring& IniName, const std::wstring& Out) {
  const std::string script =
      "/usr/bin/python3 -c 'import configparser,sys,time\n"
      "t=time.perf_counter(); c=configparser.ConfigParser(interpolation=None,strict=False); c.optionxform=str\n"
      "c.read(sys.argv[1],encoding=\"utf-16\"); t=time.perf_counter()-t\n"
      "print(t, len(c[\"Monitor00\"]))' " +
      Unix(IniName) + " > \"$OUT\"\n";
  int oursCount = 0, floorCount = 0, pyKeys = 0;
  std::vector<std::wstring> floorNames;
  const TAlternation a = Alternate(Rounds, {[&] {
                                             TMonitorCore reader;
                                             reader.IniName = IniName;
                                             const double s = Seconds();
                                             reader.ReadMonitorSettings();
                                             const double t = Seconds() - s;
                                             oursCount = reader.FileCount;
                                             return oursCount == ManyNames ? t : -1;
                                           },
                                           [&] {
                                             const double s = Seconds();
                                             floorCount = FloorPendingNames(IniName, floorNames);
                                             const double t = Seconds() - s;
                                             return floorCount == ManyNames ? t : -1;
                                           },
                                           [&] {
                                             double t = -1;
                                             if (std::sscanf(Host(script, Out).c_str(), "%lf %d", &t, &pyKeys) != 2)
                                               return -1.0;
                                             return t;
                                           }},
                                   1);
  PrintRowHeader("Reading the settings file (ours ReadMonitorSettings, floor: bare calls, peer: configparser)");
  PrintRow("100,000 pending names, read", a.Figures[0], a.Figures[1], a.Figures[2], a, Milliseconds,
           a.Failures[0] + a.Failures[1] + a.Failures[2]);
  std::printf("  (names read: ours %d, floor %d; keys configparser read: %d)\n", oursCount, floorCount, pyKeys);

  // The steps, in the order the reading takes them.
  std::string bytes;
  std::wstring text;
  std::unique_ptr<TMemIniFile> ini;
  std::vector<std::wstring> names;
  TMatchList list;
  const std::wstring section = L"Monitor00";
  bool mixed = false;
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"read the file (ReadFileBytes)", [&] { bytes = ReadFileBytes(IniName); }},
      {"mixed UTF-16 check (MixedUtf16)", [&] { mixed = MixedUtf16(bytes); }},
      {"decode (DecodeText)",
       [&] {
         TTextEncoding e;
         text = DecodeText(bytes, teAnsiOrUTF8, e);
       }},
      {"TMemIniFile: all three, split, parse, index", [&] { ini = std::make_unique<TMemIniFile>(IniName); }},
      {"VisitSection, NumberedIndex, names copied",
       [&] {
         names.clear();
         ini->VisitSection(section, [&](const std::wstring& Ident, const std::wstring& Value) {
           if (NumberedIndex(Ident, L"File") >= 0) names.push_back(Value);
         });
       }},
      {"sort pending names (AddMany)",
       [&] {
         list.Clear();
         list.AddMany(names);
       }},
      {"free the file, the names and the list", [&] {
         ini.reset();
         names.clear();
         list.Clear();
       }},
  };
  std::vector<std::function<double()>> timed;
  for (const auto& step : steps)
    timed.push_back([&step] {
      const double s = Seconds();
      step.second();
      return Seconds() - s;
    });
  const TAlternation b = Alternate(Rounds, timed, 1);
  std::printf("  steps (median of %d, load %.1f-%.1f)%s\n", Rounds, b.LoadStart, b.LoadEnd,
              mixed ? " MIXED UTF-16" : "");
  for (size_t i = 0; i < steps.size(); ++i)
    std::printf("    %-46s %9.1f ms\n", steps[i].first, Median(b.Figures[i]) * 1000);
  std::printf("    %-46s %9.1f ms\n", "of which split, parse, index",
              (Median(b.Figures[3]) - Median(b.Figures[0]) - Median(b.Figures[1]) - Median(b.Figures[2])) * 1000);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) FileCount = std::max(0, std::atoi(argv[1]));
  if (argc > 2) Rounds = std::max(1, std::atoi(argv[2]));
  testsupport::TempDir tmp;
  const std::wstring src = Folder(tmp.Path(), L"src");
  const std::wstring out = tmp / L"out.txt";
  const std::wstring task = tmp / L"task.buj";
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(task);
    ini.WriteString(TaskFile::SectGlobal, TaskFile::Destination, tmp / L"dest");
    ini.WriteInteger(TaskFile::SectGlobal, TaskFile::DirCount, 1);
    ini.WriteInteger(TaskFile::SectGlobal, TaskFile::DestMode, 1);
    ini.WriteString(TaskFile::DirSection(0), TaskFile::Source, src);
    ini.WriteInteger(TaskFile::DirSection(0), TaskFile::BackupMode, 1);
    ini.UpdateFile();
  }

  if (FileCount > 0) {
    std::printf("Watchdog core: %d files of 1 KiB created in a watched folder\n", FileCount);
    TMonitorCore core;
    core.IniName = tmp / L"Sentrel.ini";
    int errors = 0;
    core.Tasks.push_back(std::make_unique<TMonTask>(task, src));
    TMonTask& t = *core.Tasks[0];
    if (core.LoadTaskSettings(t) != tlLoaded) {
      std::printf("task not usable\n");
      return 1;
    }
    TDirectoryWatch watch(1);
    watch.SetDirectory(src);
    watch.SetWatchOptions(t.Watches);
    watch.OnNotify = [&](TDirectoryWatch* S, int Id, TWatchAction A, const std::wstring& N) {
      core.DirectoryChanged(S, Id, A, N);
    };
    watch.OnError = [&](TDirectoryWatch*, int, const std::wstring&) { ++errors; };
    watch.Start();
    const double created = CreateAndWait(core, src, 'a');
    std::printf("  created, until all pending: %.2f s (%d pending, %d watch errors)\n", created, core.FileCount, errors);
    watch.Stop();
    CopyRows(tmp.Path(), src, out);

    const std::wstring engine = Folder(tmp.Path(), L"engine");
    const int engineFiles = std::min(1000, FileCount);
    const double s = Seconds();
    for (int i = 0; i < engineFiles; ++i) {
      const std::wstring name = L"\\" + FileName(i);
      TWinCopyThread copy(src + name, engine + name, nullptr, TCopyOptions::FromBits(0x188), false, 0x80000,
                          tpNormal, WatchdogEngine);
      while (!copy.Done()) Sleep(1);
    }
    std::printf("  copy engine alone, %d of the files: %.0f files/s\n", engineFiles, engineFiles / (Seconds() - s));
  }

  std::printf("Settings file with %d pending names\n", ManyNames);
  {
    TMonitorCore core;
    core.IniName = tmp / L"Many.ini";
    core.Tasks.push_back(std::make_unique<TMonTask>(task, src));
    for (int i = 0; i < ManyNames; ++i)
      core.Tasks[0]->FileList.Add(L"sub\\folder\\file name " + std::to_wstring(1000000 + i) + L".txt");
    core.FileCount = ManyNames;
    double s = Seconds();
    core.SaveMonitorSettings();
    std::printf("  SaveMonitorSettings %.3f s\n", Seconds() - s);
    PendingNamesRows(core.IniName, out);

    // One change with all of them pending (the first and a later one).
    TMonTask& t = *core.Tasks[0];
    t.MonFilter.IncludeExts = false;
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
      const std::wstring name = L"sub\\folder\\file name " + std::to_wstring(1050000 + i) + L"b.txt";
      s = Seconds();
      core.DirectoryChanged(nullptr, 1, waModified, name);
      times.push_back(Seconds() - s);
    }
    std::sort(times.begin(), times.end());
    std::printf("  DirectoryChanged with %d pending: median %.1f us, slowest %.1f us (of %zu)\n", ManyNames,
                times[times.size() / 2] * 1e6, times.back() * 1e6, times.size());
  }

  std::printf("Task file with %d source folders, the watched one last\n", ManyNames);
  {
    const std::wstring big = tmp / L"big.buj";
    {
      TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(big);
      ini.WriteString(TaskFile::SectGlobal, TaskFile::Destination, tmp / L"dest");
      ini.WriteInteger(TaskFile::SectGlobal, TaskFile::DirCount, ManyNames);
      ini.WriteInteger(TaskFile::SectGlobal, TaskFile::DestMode, 1);
      for (int i = 0; i < ManyNames; ++i)
        ini.WriteString(TaskFile::DirSection(i), TaskFile::Source,
                        i + 1 == ManyNames ? src : tmp / (L"no such folder " + std::to_wstring(i)));
      ini.UpdateFile();
    }
    TMonitorCore core;
    core.Tasks.push_back(std::make_unique<TMonTask>(big, src));
    double s = Seconds();
    const TTaskCheck check = CheckTaskFile(big, nullptr);
    const double checked = Seconds() - s;
    s = Seconds();
    const TTaskLoad load = core.LoadTaskSettings(*core.Tasks[0]);
    const double loaded = Seconds() - s;
    std::printf("  CheckTaskFile %.3f s (%s), LoadTaskSettings %.3f s (%s)\n", checked,
                check == tcUsable ? "usable" : "NOT usable", loaded, load == tlLoaded ? "loaded" : "NOT loaded");
  }
  return 0;
}
