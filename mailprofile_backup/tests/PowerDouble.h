// The system's power calls of an unattended run, recorded in place of the
// real ones (which would end the test session): "exit <flags> <reason>",
// "shutdown <reason>" or "restart <reason>", "standby" or "hibernate" with
// the critical and wake-event flags.
#pragma once
#include "foundation/ui/WinUtils.h"
#include <string>
#include <vector>

namespace tellvane {

class TPowerDouble : public TPowerApi {
 public:
  TPrivilegeResult EnablePrivilege(const std::wstring&) override { return {true, true}; }
  bool ExitSession(UINT Flags, DWORD Reason) override {
    Calls.push_back(L"exit " + std::to_wstring(Flags) + L" " + std::to_wstring(Reason));
    return true;
  }
  bool InitiateShutdown(bool Restart, DWORD Reason) override {
    Calls.push_back(std::wstring(Restart ? L"restart " : L"shutdown ") + std::to_wstring(Reason));
    return true;
  }
  bool SetSuspendState(bool Hibernate, bool ForceCritical, bool DisableWakeEvent) override {
    Calls.push_back(std::wstring(Hibernate ? L"hibernate" : L"standby") + std::to_wstring(ForceCritical) +
                    std::to_wstring(DisableWakeEvent));
    return true;
  }
  std::vector<std::wstring> Calls;
};

}  // namespace tellvane
