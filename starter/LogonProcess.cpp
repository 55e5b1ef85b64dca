/*
 * Starts a command line under another Windows account and turns a failure into an exception or a
 * message. StartApplication splits the account and converts the password; StartProcessAsUser
 * prepares the start-up data and makes the call through LogonProcessApi(), whose implementation
 * SetLogonProcessApi can exchange. An error code comes back as the text of an EProcessError, which
 * StartApplication catches and hands to Reports.
 */
#include "platform/rtl/Win.h"
#include "starter/LogonProcess.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/StringUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Services.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/SysUtils.h"
#include "starter/Groups.h"

namespace ostrelo {

bool TLogonProcessApi::CreateProcessWithLogon(const wchar_t* User, const wchar_t* Domain, const wchar_t* Password,
                                              DWORD LogonFlags, wchar_t* CommandLine, DWORD CreationFlags,
                                              const wchar_t* CurrentDirectory, STARTUPINFOW& StartupInfo,
                                              PROCESS_INFORMATION& ProcessInfo) {
  // The caller reads GetLastError after false, so a system without the function must leave a code
  // of its own here.
  if (!pCreateProcessWithLogonW) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  return pCreateProcessWithLogonW(User, Domain, Password, LogonFlags, nullptr, CommandLine, CreationFlags,
                                  nullptr, CurrentDirectory, &StartupInfo, &ProcessInfo) != FALSE;
}

namespace {
constinit TService<TLogonProcessApi> LogonService;
}  // namespace

TLogonProcessApi& LogonProcessApi() { return LogonService.Get(); }

TLogonProcessApi* SetLogonProcessApi(TLogonProcessApi* Api) { return LogonService.Set(Api); }

TProcessHandle StartProcessAsUser(const std::wstring& User, const std::wstring& Domain,
                                  const std::wstring& Password, const std::wstring& WorkingDir,
                                  const std::wstring& CommandLine) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION pi{};
  std::wstring cmd = CommandLine;  // the function may write into it
  // Some implementations fail without setting an error: a stale code must
  // not show up as the reason.
  SetLastError(ERROR_SUCCESS);
  if (!LogonProcessApi().CreateProcessWithLogon(User.c_str(), Domain.empty() ? nullptr : Domain.c_str(),
                                                Password.c_str(), LOGON_WITH_PROFILE, cmd.data(),
                                                NORMAL_PRIORITY_CLASS,
                                                WorkingDir.empty() ? nullptr : WorkingDir.c_str(), si, pi)) {
    // The code is read first, before another call can replace it. A refused logon, code 1326,
    // gives a message that ends in " (0x0000052E)".
    DWORD code = GetLastError();
    if (code == ERROR_SUCCESS) code = ERROR_CALL_NOT_IMPLEMENTED;
    throw EProcessError(SystemErrorText(code));  // the text and " (0x" + the code + ")"
  }
  // Owns the thread handle just to close it when the function returns.
  const TThreadHandle thread(pi.hThread);  // not needed
  return TProcessHandle(pi.hProcess);
}

std::wstring CommandLineProgram(const std::wstring& CommandLine) {
  // The item is cut from a copy, so the caller's command line stays whole.
  std::wstring s = CommandLine;
  return CutNextQuotedItem(s, L' ', L'"');
}

void StartApplication(const std::wstring& Account, const std::string& Pwd, const std::wstring& App,
                      TUserReports& Reports) {
  std::wstring domain, user;
  SplitAccount(Account, domain, user);
  try {
    // The returned process handle is dropped at once; the started process runs on without it.
    // Exceptions other than EProcessError pass to the caller.
    StartProcessAsUser(user, domain, AnsiToWide(Pwd), L"", App);
  } catch (const EProcessError& e) {
    Reports.Error(SafeFormat(_(L"Error starting application: %s"), {e.Message}));
  }
}

}  // namespace ostrelo
