/*
 * Carries out and announces the power step at the end of a run. RunPowerStep picks one action and
 * passes it through the installed TPowerApi; shut-down, restart and log-off first enable the
 * shut-down privilege, suspending does not. Failures come back as false, and their detail is read
 * from the thread's last error, so no other system call may come between a failed action and that
 * reading.
 */
#include "platform/rtl/Win.h"
#include "foundation/PowerActions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/WinApiUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Services.h"

TPowerApi::TPrivilegeResult TPowerApi::EnablePrivilege(const std::wstring& Name) {
  TPrivilegeResult r;
  TKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())) return r;
  r.TokenOpened = true;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(nullptr, Name.c_str(), &tp.Privileges[0].Luid)) {
    AdjustTokenPrivileges(token.get(), FALSE, &tp, 0, nullptr, nullptr);
    // AdjustTokenPrivileges also reports success when the token does not hold the privilege; only
    // the last error tells whether it was really enabled.
    r.Enabled = GetLastError() == ERROR_SUCCESS;
  }
  return r;
}

bool TPowerApi::ExitSession(UINT Flags, DWORD Reason) { return ExitWindowsEx(Flags, Reason) != FALSE; }

bool TPowerApi::InitiateShutdown(bool Restart, DWORD Reason) {
  // No machine name means the local computer; the delay is 0 and programs are closed by force, so
  // unsaved work in them can be lost.
  return InitiateSystemShutdownExW(nullptr, nullptr, 0, TRUE, Restart ? TRUE : FALSE, Reason) != FALSE;
}

bool TPowerApi::SetSuspendState(bool Hibernate, bool ForceCritical, bool DisableWakeEvent) {
  const TSetSuspendState setSuspendState = SetSuspendStateFunction();
  if (!setSuspendState) return false;
  return setSuspendState(Hibernate, ForceCritical, DisableWakeEvent) != FALSE;
}

// The leading "::" selects the system function; without it the method would call itself.
bool TPowerApi::LockWorkStation() { return ::LockWorkStation() != FALSE; }

namespace {
// Being constant-initialized, the service is ready before the dynamic initializers of other
// globals run.
constinit TService<TPowerApi> PowerService;
}  // namespace

TPowerApi& PowerApi() { return PowerService.Get(); }

TPowerApi* SetPowerApi(TPowerApi* Api) { return PowerService.Set(Api); }

bool EnterSuspendState(bool Hibernate, bool ForceCritical, bool DisableWakeEvent) {
  return PowerApi().SetSuspendState(Hibernate, ForceCritical, DisableWakeEvent);
}

bool EnableShutdownPrivilege() {
  if (WinVersion().PlatformId != VER_PLATFORM_WIN32_NT) return true;
  const TPowerApi::TPrivilegeResult r = PowerApi().EnablePrivilege(L"SeShutdownPrivilege");
  // If the token could not be opened, the action is still tried and its own result decides.
  return !r.TokenOpened || r.Enabled;
}

bool ExitWindowsPrivileged(UINT Flags, DWORD Reason) {
  return EnableShutdownPrivilege() && PowerApi().ExitSession(Flags, Reason);
}

bool InitiateShutdownPrivileged(bool Restart, DWORD Reason) {
  return EnableShutdownPrivilege() && PowerApi().InitiateShutdown(Restart, Reason);
}

void RunPowerStep(TDownMode DownMode, TSuspendMode SuspendMode, TUserReports& Reports) {
  constexpr DWORD Planned = 0x80000000;
  bool ok = true;
  // A DownMode takes precedence: SuspendMode is looked at only for dmNone.
  if (DownMode != dmNone)
    ok = DownMode == dmLogOff ? ExitWindowsPrivileged(EWX_LOGOFF | EWX_FORCEIFHUNG, Planned)
                              : InitiateShutdownPrivileged(DownMode == dmRestart, Planned);
  else if (SuspendMode != smNone)
    ok = EnterSuspendState(SuspendMode == smHibernate, false, false);
  if (ok) return;
  const DWORD code = GetLastError();  // before the texts are looked up
  const std::wstring failure =
      DownMode != dmNone ? _(L"Error on shutting down or logging off!") : _(L"Error on suspending system!");
  Reports.Error(L"  *** " + failure + L"\r\n" + SystemErrorText(code));
}

std::wstring PowerStepAnnouncement(TDownMode DownMode, TSuspendMode SuspendMode) {
  switch (DownMode) {
    case dmShutdown: return _(L"The system will be shut down!");
    case dmRestart: return _(L"The system will be restarted!");
    case dmLogOff: return _(L"The user will be logged off!");
    // Returns here so that a SuspendMode set as well is not announced; RunPowerStep shuts down in
    // this mode.
    case dmPowerOff: return {};
    default: break;
  }
  if (SuspendMode == smStandby) return _(L"The system will enter the standby state!");
  if (SuspendMode == smHibernate) return _(L"The system will enter the hibernate state!");
  return {};
}
