#include "platform/rtl/Win.h"
#include "foundation/PowerActions.h"
#include "foundation/WinApiUtils.h"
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
    r.Enabled = GetLastError() == ERROR_SUCCESS;
  }
  return r;
}

bool TPowerApi::ExitSession(UINT Flags, DWORD Reason) { return ExitWindowsEx(Flags, Reason) != FALSE; }

bool TPowerApi::InitiateShutdown(bool Restart, DWORD Reason) {
  return InitiateSystemShutdownExW(nullptr, nullptr, 0, TRUE, Restart ? TRUE : FALSE, Reason) != FALSE;
}

bool TPowerApi::SetSuspendState(bool Hibernate, bool ForceCritical, bool DisableWakeEvent) {
  const TSetSuspendState setSuspendState = SetSuspendStateFunction();
  if (!setSuspendState) return false;
  return setSuspendState(Hibernate, ForceCritical, DisableWakeEvent) != FALSE;
}

bool TPowerApi::LockWorkStation() { return ::LockWorkStation() != FALSE; }

namespace {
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
  return !r.TokenOpened || r.Enabled;
}

bool ExitWindowsPrivileged(UINT Flags, DWORD Reason) {
  return EnableShutdownPrivilege() && PowerApi().ExitSession(Flags, Reason);
}

bool InitiateShutdownPrivileged(bool Restart, DWORD Reason) {
  return EnableShutdownPrivilege() && PowerApi().InitiateShutdown(Restart, Reason);
}
