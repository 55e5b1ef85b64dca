// Start-up time: from CreateProcess until the program's main window is
// visible, for the five programs against MinimalWindow (the floor: a plain
// Win32 program that only shows a window) and xlogo (the native peer: a
// plain X program, started by the host's shell, that shows a window); the
// target is a median within 1.2 times that of MinimalWindow. Three more
// floors show the platform's share (bench/MinimalWindow.cpp): MinimalPlatform,
// the same program with the programs' manifest, common controls and known
// folder; MinimalScheduler, that one connecting to the Task Scheduler on a
// thread of its own once its window has shown (as Almanor does); BareForm, MinimalPlatform with as many child
// windows of the same classes as Sentrel's main form, made with bare calls
// (the share of our layers in building a form is Sentrel's time less its).
//
// Each round starts every program once, in turn, so that a change of load on
// the machine falls on all of them; a first round warms the file cache and is
// not counted. The window is found by polling the top-level windows every
// millisecond once the program first waits for input; then it is sent
// WM_CLOSE and the program must end.
//
// Beside the time, the processor time that the program's threads have used
// by the time its window shows (GetThreadTimes): on a busy machine the wait
// for a processor swamps the time, not this. Under Wine it comes in ticks of
// 10 ms, so its mean over the runs is printed, not the median.
//
// The number of windows in each program's main window when it showed is
// printed as well (the windows a form builds before it shows), how many
// of them were not visible, and the window's caption (a box shown at start in
// place of the main window would show there).
//
// Usage: StartupBench [rounds]   (default 21)
#include "bench/BenchSupport.h"
#include "mailprofile_backup/tests/UserThunderbird.h"
#include "platform/rtl/Handles.h"
#include "tools/testsupport/TestSupport.h"
#include "platform/rtl/StrConv.h"
#include <tlhelp32.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

struct TProgram {
  std::wstring Name, Exe;
  std::wstring Args;             // its command line after the program
  std::wstring Caption;          // of its window when it showed
  std::vector<double> CpuTimes;  // milliseconds of processor time
  int Windows = 0;               // child windows of its window when it showed
  int Hidden = 0;                // of those, the ones not visible
  bool Warm = false;             // after the first round, which is not counted
};

struct TFound {
  DWORD Pid;
  HWND Wnd;
};

BOOL CALLBACK FindVisibleWindow(HWND Wnd, LPARAM Param) {
  auto* f = reinterpret_cast<TFound*>(Param);
  DWORD pid = 0;
  GetWindowThreadProcessId(Wnd, &pid);
  if (pid != f->Pid || !IsWindowVisible(Wnd)) return TRUE;
  f->Wnd = Wnd;
  return FALSE;
}

// The processor time (user and kernel) of the threads of a process, in
// milliseconds.
// Counts a child window, and separately one that is not visible (made
// before it was needed).
BOOL CALLBACK CountWindow(HWND Wnd, LPARAM Param) {
  auto* counts = reinterpret_cast<int*>(Param);
  ++counts[0];
  if (!IsWindowVisible(Wnd)) ++counts[1];
  return TRUE;
}

double CpuMilliseconds(DWORD ProcessId) {
  TFileHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snap) return 0;
  auto ticks = [](const FILETIME& F) { return (static_cast<ULONGLONG>(F.dwHighDateTime) << 32) | F.dwLowDateTime; };
  ULONGLONG sum = 0;
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  for (BOOL ok = Thread32First(snap.get(), &te); ok; ok = Thread32Next(snap.get(), &te)) {
    if (te.th32OwnerProcessID != ProcessId) continue;
    TThreadHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, te.th32ThreadID));
    FILETIME created, exited, kernel, user;
    if (thread && GetThreadTimes(thread.get(), &created, &exited, &kernel, &user))
      sum += ticks(kernel) + ticks(user);
  }
  return static_cast<double>(sum) / 10000;
}

// One start: milliseconds until a top-level window of the process is
// visible; a negative value when none came within 20 s, when that window is
// a dialog box (an error shown at start, not the main window), or when the
// program did not end after being closed. Polling only begins when the
// program first waits for input, so that it does not compete with the start.
// Cpu: the program's processor time when its window was found; Windows: the
// number of windows inside it; Caption: its caption.
double TimeOneStart(const TProgram& P, const std::wstring& Folder, double& Cpu, int& Windows, int& Hidden,
                    std::wstring& Caption) {
  std::wstring cmd = L"\"" + P.Exe + L"\" " + P.Args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const double start = Seconds();
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, Folder.c_str(), &si, &pi))
    return -1;
  TProcessHandle process(pi.hProcess);
  TThreadHandle thread(pi.hThread);
  WaitForInputIdle(pi.hProcess, 20000);
  TFound f{pi.dwProcessId, nullptr};
  double shown = 0;
  for (;;) {
    EnumWindows(&FindVisibleWindow, reinterpret_cast<LPARAM>(&f));
    shown = Seconds();
    if (f.Wnd || shown - start > 20 || WaitForSingleObject(pi.hProcess, 1) != WAIT_TIMEOUT) break;
  }
  if (!f.Wnd) {
    TerminateProcess(pi.hProcess, 1);
    return -1;
  }
  Cpu = CpuMilliseconds(pi.dwProcessId);
  int counts[2] = {};
  EnumChildWindows(f.Wnd, &CountWindow, reinterpret_cast<LPARAM>(counts));
  Windows = counts[0];
  Hidden = counts[1];
  wchar_t cls[64] = {}, caption[128] = {};
  GetClassNameW(f.Wnd, cls, 64);
  GetWindowTextW(f.Wnd, caption, 128);
  Caption = caption;
  const bool dialog = std::wcscmp(cls, L"#32770") == 0;
  PostMessageW(f.Wnd, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    return -1;
  }
  return dialog ? -1 : (shown - start) * 1000;
}

// The peer: seconds from starting xlogo on the host until its window is
// viewable (polled with xwininfo), then it is ended; negative when it failed.
double PeerStart(const testsupport::TempDir& Dir) {
  const std::wstring stamps = Dir / L"peer.txt";
  const std::string out = testsupport::ShellQuote(testsupport::UnixPath(stamps));
  const std::string script =
      "t0=$(date +%s%N); xlogo -geometry 400x300 & p=$!\n"
      "n=0; until xwininfo -name xlogo 2>/dev/null | grep -q IsViewable; do n=$((n+1)); [ $n -lt 20000 ] || exit 1; done\n"
      "t1=$(date +%s%N); { kill $p; wait $p; } 2>/dev/null; echo \"$t0 $t1\" > " + out;
  if (testsupport::RunHostShell(script, 30000) != 0) return -1;
  long long t0 = 0, t1 = 0;
  if (std::sscanf(testsupport::ReadBytes(stamps).c_str(), "%lld %lld", &t0, &t1) != 2) return -1;
  return (t1 - t0) / 1e9;
}

double Mean(const std::vector<double>& V) {
  return V.empty() ? 0 : std::accumulate(V.begin(), V.end(), 0.0) / static_cast<double>(V.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  // bin/bench/StartupBench.exe; the programs sit in bin, the floors in bin/bench/minimal.
  const std::wstring bench = testsupport::ExeFolder();
  const std::wstring bin = bench.substr(0, bench.find_last_of(L'\\'));
  std::vector<TProgram> programs;
  for (const wchar_t* name : {L"MinimalWindow", L"MinimalPlatform", L"MinimalScheduler", L"BareForm"})
    programs.push_back({name, bench + L"\\minimal\\" + name + L".exe"});
  for (const wchar_t* name : {L"Sentrel", L"Tellvane", L"Ostrelo", L"Ferrowen", L"Almanor"})
    programs.push_back({name, bin + L"\\" + name + L".exe"});

  // As the start-up tests do: an empty settings file of our own and the
  // main program's stand-in, in the working folder.
  testsupport::TempDir dir;
  testsupport::WriteBytes(dir / L"settings.ini", "");
  if (!CopyFileW((bin + L"\\standin\\Velmora.exe").c_str(), (dir / L"Velmora.exe").c_str(), FALSE)) {
    std::printf("cannot copy the main program's stand-in\n");
    return 1;
  }
  for (auto& p : programs) p.Args = L"/ini:\"" + (dir / L"settings.ini") + L"\"";
  // Tellvane opens its main window only over a Thunderbird profile (without
  // one it shows a box and ends): a Thunderbird folder in the Wine user's
  // application data for the time of the runs (the user's own one is set
  // aside and put back), and settings that name a profile of it.
  testsupport::TUserThunderbird thunderbird;
  testsupport::WriteBytes(dir / L"tellvane.ini", testsupport::TUserThunderbird::WindowSettings(dir / L"backup"));
  for (auto& p : programs)
    if (p.Name == L"Tellvane") p.Args = L"/ini:\"" + (dir / L"tellvane.ini") + L"\"";

  // Steps: the programs in turn, then the peer.
  std::vector<std::function<double()>> steps;
  for (auto& p : programs)
    steps.push_back([&p, &dir] {
      double cpu = 0;
      const double ms = TimeOneStart(p, dir.Path(), cpu, p.Windows, p.Hidden, p.Caption);
      if (ms >= 0 && p.Warm) p.CpuTimes.push_back(cpu);
      p.Warm = true;
      return ms < 0 ? -1 : ms / 1000;
    });
  steps.push_back([&dir] { return PeerStart(dir); });
  const TAlternation a = Alternate(rounds, steps, 1);

  PrintRowHeader("Start to visible window (floor: MinimalWindow, peer: xlogo)");
  const auto& floor = a.Figures[0];
  const auto& peer = a.Figures.back();
  bool failed = false;
  for (size_t i = 0; i < programs.size(); ++i) {
    PrintRow(WideToUtf8(programs[i].Name), a.Figures[i], floor, peer, a, Milliseconds, a.Failures[i]);
    failed = failed || a.Failures[i] > 0;
  }
  if (a.Figures.back().empty()) std::printf("the peer (xlogo, xwininfo) gave no figure\n");
  const double cpuFloor = Mean(programs[0].CpuTimes);
  std::printf("processor time until the window showed, mean (ms; ticks of 10 ms under Wine), /floor;"
              " child windows of the window, of them hidden; its caption\n");
  for (const auto& p : programs)
    std::printf("  %-15s %8.1f %8.2f %6d %6d  %s\n", WideToUtf8(p.Name).c_str(), Mean(p.CpuTimes),
                cpuFloor > 0 ? Mean(p.CpuTimes) / cpuFloor : 0.0, p.Windows, p.Hidden,
                WideToUtf8(p.Caption).c_str());
  std::printf("target: ours/floor within 1.20\n");
  return failed ? 1 : 0;
}
