// A double of the window list and the process calls for the tests: it lists
// the test's windows, records which processes were opened, ended and closed,
// and fails chosen opens and terminations with chosen error codes. No real
// process is touched.
#pragma once
#include "platform/rtl/Win.h"
#include "foundation/WinApiUtils.h"

#include <map>
#include <string>
#include <vector>

class TWindowDouble : public TAppWindowApi {
 public:
  TWindowDouble() : FPrevious(SetAppWindowApi(this)) {}
  ~TWindowDouble() override { SetAppWindowApi(FPrevious); }
  TWindowDouble(const TWindowDouble&) = delete;
  TWindowDouble& operator=(const TWindowDouble&) = delete;

  // A visible, unowned application window of process Pid.
  TWindowFacts& Add(uintptr_t Handle, const std::wstring& Title, DWORD Pid) {
    TWindowFacts w;
    w.Handle = reinterpret_cast<HWND>(Handle);
    w.Title = Title;
    w.Visible = true;
    w.ProcessId = Pid;
    return Windows.emplace_back(w);
  }

  std::vector<TWindowFacts> TopLevelWindows() override { return Windows; }
  HWND DesktopWindow() override { return Desktop; }
  HWND ShellWindow() override { return Shell; }
  DWORD CurrentProcessId() override { return OwnPid; }
  HANDLE OpenProcess(DWORD Access, DWORD Pid) override {
    Opened.push_back(Pid);
    Access_ = Access;
    if (auto f = OpenFailures.find(Pid); f != OpenFailures.end()) {
      SetLastError(f->second);
      return nullptr;
    }
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(Pid) + 0x10000);
  }
  std::wstring ProcessImageName(HANDLE Process) override {
    auto n = Images.find(PidOf(Process));
    return n == Images.end() ? L"" : n->second;
  }
  bool TerminateProcess(HANDLE Process, UINT ExitCode) override {
    Ended.push_back(PidOf(Process));
    ExitCodes.push_back(ExitCode);
    if (auto f = TerminateFailures.find(PidOf(Process)); f != TerminateFailures.end()) {
      SetLastError(f->second);
      return false;
    }
    return true;
  }
  void CloseProcess(HANDLE Process) override { Closed.push_back(PidOf(Process)); }

  std::vector<TWindowFacts> Windows;
  HWND Desktop = reinterpret_cast<HWND>(0x10);
  HWND Shell = nullptr;
  DWORD OwnPid = 1;
  std::map<DWORD, std::wstring> Images;  // exe path of a process (none: unreadable)
  std::map<DWORD, DWORD> OpenFailures, TerminateFailures;  // pid -> error code
  std::vector<DWORD> Opened, Ended, Closed;
  std::vector<UINT> ExitCodes;
  DWORD Access_ = 0;

 private:
  static DWORD PidOf(HANDLE H) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(H) - 0x10000); }
  TAppWindowApi* FPrevious;
};
