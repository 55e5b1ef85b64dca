// A double of CreateProcessWithLogonW for the tests: it records what was
// asked of the system, fails chosen calls with chosen error codes, and
// otherwise starts the same command line under the current account, so the
// started program really runs and its exit code comes back.
#pragma once
#include "platform/rtl/Win.h"
#include "starter/LogonProcess.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class TLogonDouble : public ostrelo::TLogonProcessApi {
 public:
  struct TCall {
    std::wstring User;
    std::optional<std::wstring> Domain;  // none: null was passed
    std::wstring Password;
    DWORD LogonFlags = 0;
    std::wstring CommandLine;
    std::optional<std::wstring> CurrentDirectory;
    DWORD CreationFlags = 0;
    DWORD StartFlags = 0;
    WORD ShowWindow = 0;
  };

  TLogonDouble() : FPrevious(ostrelo::SetLogonProcessApi(this)) {}
  ~TLogonDouble() override { ostrelo::SetLogonProcessApi(FPrevious); }
  TLogonDouble(const TLogonDouble&) = delete;
  TLogonDouble& operator=(const TLogonDouble&) = delete;

  bool CreateProcessWithLogon(const wchar_t* User, const wchar_t* Domain, const wchar_t* Password,
                              DWORD LogonFlags, wchar_t* CommandLine, DWORD CreationFlags,
                              const wchar_t* CurrentDirectory, STARTUPINFOW& StartupInfo,
                              PROCESS_INFORMATION& ProcessInfo) override {
    TCall c;
    c.User = User ? User : L"";
    if (Domain) c.Domain = Domain;
    c.Password = Password ? Password : L"";
    c.LogonFlags = LogonFlags;
    c.CommandLine = CommandLine ? CommandLine : L"";
    if (CurrentDirectory) c.CurrentDirectory = CurrentDirectory;
    c.CreationFlags = CreationFlags;
    c.StartFlags = StartupInfo.dwFlags;
    c.ShowWindow = StartupInfo.wShowWindow;
    const size_t n = Calls.size();
    Calls.push_back(c);
    if (auto f = Failures.find(n); f != Failures.end()) {
      SetLastError(f->second);
      return false;
    }
    return CreateProcessW(nullptr, CommandLine, nullptr, nullptr, FALSE, CreationFlags, nullptr,
                          CurrentDirectory, &StartupInfo, &ProcessInfo) != FALSE;
  }

  std::vector<TCall> Calls;
  // Call number (from 0) -> the error code that call fails with (0: none).
  std::map<size_t, DWORD> Failures;

 private:
  ostrelo::TLogonProcessApi* FPrevious;
};
