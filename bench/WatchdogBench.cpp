// The watchdog's core under load:
// - 10,000 files of 1 KiB created in a watched folder: the time until all
//   are pending; RunBackups(Wait) in files per second; then all of them
//   changed again and copied with two versions kept. Beside each copy, cp -p
//   and rsync -a of the same files in the same run, as ratios.
// - The settings file with 100,000 pending names: saving and reading it,
//   beside Python's configparser reading the same file.
// - One DirectoryChanged with 100,000 names pending.
// - For comparison, the copy engine alone: 1,000 of the files, each through
//   its own TWinCopyThread polled every millisecond from the main thread.
#include "bench/BenchSupport.h"
#include "copyengine/CopyThreads.h"
#include "foundation/IniFileUtils.h"
#include "foundation/TaskFileKeys.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include "watchdog/MonitorCore.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int FileCount = 10000;
constexpr int ManyNames = 100000;

std::wstring Folder(const std::wstring& Base, const wchar_t* Name) {
  const std::wstring f = Base + L"\\" + Name;
  CreateDirectoryW(f.c_str(), nullptr);
  return f;
}

void WriteFiles(const std::wstring& Dir, char Fill) {
  const std::string data(1024, Fill);
  for (int i = 0; i < FileCount; ++i) {
    const std::wstring name = Dir + L"\\f" + std::to_wstring(100000 + i) + L".dat";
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

// Seconds of cp -p and rsync -a copying Src's files into fresh folders.
bool ToolTimes(const std::wstring& Src, const std::wstring& Base, const std::wstring& Out, double& Cp, double& Rsync) {
  const std::string s = testsupport::ShellQuote(testsupport::UnixPath(Src) + "/"),
                    b = testsupport::ShellQuote(testsupport::UnixPath(Base));
  const std::string r = Host("t() { date +%s%N; }\ncd " + b + " && mkdir -p cp rsync\n"
                             "t0=$(t); cp -p " + s + "* cp/\nt1=$(t)\n"
                             "if command -v rsync >/dev/null; then rsync -a " + s + " rsync/; t2=$(t); else t2=0; fi\n"
                             "echo \"$t0 $t1 $t2\" > \"$OUT\"\n",
                             Out);
  long long t0 = 0, t1 = 0, t2 = 0;
  if (std::sscanf(r.c_str(), "%lld %lld %lld", &t0, &t1, &t2) != 3) return false;
  Cp = (t1 - t0) / 1e9;
  Rsync = t2 ? (t2 - t1) / 1e9 : 0;
  return true;
}

// Copied: the files the run copied (those that were pending); the tools
// copy all of them. Ratios: the core's files/s over the tool's.
void PrintCopy(const char* What, int Copied, double Engine, double Cp, double Rsync) {
  const double rate = Copied / Engine;
  std::printf("  %-34s %9.0f files/s   cp -p %9.0f (x%.3g)", What, rate, FileCount / Cp, rate * Cp / FileCount);
  if (Rsync > 0)
    std::printf("   rsync -a %9.0f (x%.3g)\n", FileCount / Rsync, rate * Rsync / FileCount);
  else
    std::printf("   rsync: not installed\n");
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

}  // namespace

int main() {
  testsupport::TempDir tmp;
  const std::wstring src = Folder(tmp.Path(), L"src"), dest = Folder(tmp.Path(), L"dest");
  const std::wstring out = tmp / L"out.txt";
  const std::wstring task = tmp / L"task.buj";
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(task);
    ini.WriteString(TaskFile::SectGlobal, TaskFile::Destination, dest);
    ini.WriteInteger(TaskFile::SectGlobal, TaskFile::DirCount, 1);
    ini.WriteInteger(TaskFile::SectGlobal, TaskFile::DestMode, 1);
    ini.WriteString(TaskFile::DirSection(0), TaskFile::Source, src);
    ini.WriteInteger(TaskFile::DirSection(0), TaskFile::BackupMode, 1);
    ini.UpdateFile();
  }

  std::printf("Watchdog core: %d files of 1 KiB in a watched folder, plain copies\n", FileCount);
  {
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

    double created = CreateAndWait(core, src, 'a');
    std::printf("  created, until all pending: %.2f s (%d pending, %d watch errors)\n", created, core.FileCount, errors);
    int copied = core.FileCount;
    double s = Seconds();
    core.RunBackups(true);
    const double first = Seconds() - s;
    double cp = 0, rsync = 0;
    ToolTimes(src, Folder(tmp.Path(), L"tools1"), out, cp, rsync);
    PrintCopy("RunBackups(Wait), first copies", copied, first, cp, rsync);

    t.RetainBak = 2;
    errors = 0;
    created = CreateAndWait(core, src, 'b');
    std::printf("  changed, until all pending: %.2f s (%d pending, %d watch errors)\n", created, core.FileCount, errors);
    copied = core.FileCount;
    s = Seconds();
    core.RunBackups(true);
    const double second = Seconds() - s;
    ToolTimes(src, Folder(tmp.Path(), L"tools2"), out, cp, rsync);
    PrintCopy("RunBackups(Wait), RetainBak 2", copied, second, cp, rsync);
    watch.Stop();

    const std::wstring engine = Folder(tmp.Path(), L"engine");
    constexpr int EngineFiles = 1000;
    s = Seconds();
    for (int i = 0; i < EngineFiles; ++i) {
      const std::wstring name = L"\\f" + std::to_wstring(100000 + i) + L".dat";
      TWinCopyThread copy(src + name, engine + name, nullptr, TCopyOptions::FromBits(0x188), false, 0x80000,
                          tpNormal, WatchdogEngine);
      while (!copy.Done()) Sleep(1);
    }
    std::printf("  copy engine alone, %d of the files: %.0f files/s\n", EngineFiles, EngineFiles / (Seconds() - s));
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
    const double save = Seconds() - s;
    TMonitorCore reader;
    reader.IniName = core.IniName;
    s = Seconds();
    reader.ReadMonitorSettings();
    const double read = Seconds() - s;
    const std::string py = Host(
        "/usr/bin/python3 -c 'import configparser,sys,time\n"
        "t=time.perf_counter(); c=configparser.ConfigParser(interpolation=None,strict=False); c.optionxform=str\n"
        "c.read(sys.argv[1],encoding=\"utf-16\"); t=time.perf_counter()-t\n"
        "print(t, len(c[\"Monitor00\"]))' " +
            testsupport::ShellQuote(testsupport::UnixPath(core.IniName)) + " > \"$OUT\"\n",
        out);
    double pyRead = 0;
    int pyKeys = 0;
    std::sscanf(py.c_str(), "%lf %d", &pyRead, &pyKeys);
    std::printf("  SaveMonitorSettings %.3f s, ReadMonitorSettings %.3f s (%d read back)\n", save, read,
                reader.FileCount);
    if (pyRead > 0)
      std::printf("  configparser reads the same file in %.3f s (%d keys): read x%.2f\n", pyRead, pyKeys, pyRead / read);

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
  return 0;
}
