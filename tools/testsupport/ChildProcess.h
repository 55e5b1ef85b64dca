// Starting a test's child process with its own environment variables.
#pragma once
#include "platform/rtl/Win.h"
#include <map>
#include <string>
#include <utility>

namespace testsupport {

class TChild {
 public:
  TChild() = default;
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  ~TChild() {
    if (process_) {
      // Ended before the next test starts the program again.
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 10000);
      }
      CloseHandle(process_);
    }
  }

  // Starts CommandLine in WorkDir (empty: this process's folder) with the
  // process's environment, in which Env's variables replace those of the same
  // name (an empty value removes one).
  bool Start(const std::wstring& CommandLine, const std::map<std::wstring, std::wstring>& Env = {},
             const std::wstring& WorkDir = L"") {
    std::map<std::wstring, std::wstring> vars;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
      std::wstring entry = p;
      size_t eq = entry.find(L'=', 1);
      if (eq != std::wstring::npos) vars[Upper(entry.substr(0, eq))] = entry;
    }
    FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : Env) {
      if (value.empty())
        vars.erase(Upper(name));
      else
        vars[Upper(name)] = name + L"=" + value;
    }
    std::wstring env;
    for (const auto& [key, entry] : vars) env += entry + L'\0';
    env += L'\0';
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = CommandLine;
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        env.data(), WorkDir.empty() ? nullptr : WorkDir.c_str(), &si, &pi))
      return false;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
    return true;
  }

  DWORD Pid() const { return pid_; }

  // The captions of the process's visible windows and the texts of their
  // controls, one window a line: what a test that waited in vain shows, so a
  // question or error box left open says what it asked.
  std::wstring Windows() const {
    std::pair<DWORD, std::wstring> found{pid_, L""};
    EnumWindows(
        [](HWND Wnd, LPARAM Param) -> BOOL {
          auto* f = reinterpret_cast<std::pair<DWORD, std::wstring>*>(Param);
          DWORD pid = 0;
          GetWindowThreadProcessId(Wnd, &pid);
          if (pid != f->first || !IsWindowVisible(Wnd)) return TRUE;
          f->second += L"[" + TextOf(Wnd) + L"]";
          EnumChildWindows(
              Wnd,
              [](HWND Child, LPARAM P) -> BOOL {
                const std::wstring text = TextOf(Child);
                if (IsWindowVisible(Child) && !text.empty()) *reinterpret_cast<std::wstring*>(P) += L" \"" + text + L"\"";
                return TRUE;
              },
              reinterpret_cast<LPARAM>(&f->second));
          f->second += L"\n";
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.second.empty() ? L"(no visible window)" : found.second;
  }
  bool Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  // The exit code, or -1 when the process did not end within TimeoutMs.
  long Wait(unsigned TimeoutMs) {
    if (!process_ || WaitForSingleObject(process_, TimeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }

 private:
  static std::wstring TextOf(HWND Wnd) {
    wchar_t text[256] = {};
    // Does not wait for a window that does not answer.
    DWORD_PTR length = 0;
    SendMessageTimeoutW(Wnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000, &length);
    return text;
  }
  static std::wstring Upper(std::wstring s) {
    for (wchar_t& c : s)
      if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
    return s;
  }
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

}  // namespace testsupport
