// Starting a process under another Windows account: a run of the main
// program, or an application of the user's.
//
// StartProcessAsUser calls CreateProcessWithLogonW through TLogonProcessApi,
// a narrow interface that tests replace (Wine's function starts nothing).
// Everything around the call, the start-up information, the flags and the
// error text, is ours and runs above the seam.
#pragma once
#include "platform/rtl/Win.h"
#include "foundation/UserReports.h"
#include "foundation/WinExecute.h"
#include "platform/rtl/Handles.h"
#include <string>

namespace ostrelo {

class TLogonProcessApi {
 public:
  virtual ~TLogonProcessApi() = default;
  // CreateProcessWithLogonW (no application name, no environment block);
  // false with the last error when it fails, and with ERROR_CALL_NOT_IMPLEMENTED
  // when the system has no such function.
  virtual bool CreateProcessWithLogon(const wchar_t* User, const wchar_t* Domain, const wchar_t* Password,
                                      DWORD LogonFlags, wchar_t* CommandLine, DWORD CreationFlags,
                                      const wchar_t* CurrentDirectory, STARTUPINFOW& StartupInfo,
                                      PROCESS_INFORMATION& ProcessInfo);
};

TLogonProcessApi& LogonProcessApi();
// Installs another implementation (nullptr: the real one); returns the
// previously installed one (nullptr: the real one); see TService.
TLogonProcessApi* SetLogonProcessApi(TLogonProcessApi* Api);

// Starts CommandLine under the account User in Domain (none when empty),
// logged on with its profile, with a shown window, normal priority and
// WorkingDir (none when empty) as its folder. Returns the process; the
// thread handle is closed. Raises EProcessError with the system's text for
// the error + " (0x" + the code in eight hexadecimal digits + ")"; a failure
// that leaves no error code counts as ERROR_CALL_NOT_IMPLEMENTED (120).
TProcessHandle StartProcessAsUser(const std::wstring& User, const std::wstring& Domain,
                                  const std::wstring& Password, const std::wstring& WorkingDir,
                                  const std::wstring& CommandLine);

// The first blank-separated item of a command line (a quoted item may hold
// blanks), dequoted.
std::wstring CommandLineProgram(const std::wstring& CommandLine);

// Starts App under Account ("user" or "domain\user") without working folder
// and without waiting; a failure is reported as the error "Error starting
// application: %s".
void StartApplication(const std::wstring& Account, const std::string& Pwd, const std::wstring& App,
                      TUserReports& Reports);

}  // namespace ostrelo
