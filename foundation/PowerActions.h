// The power actions after unattended runs: shut-down, log-off, suspend and
// locking the workstation.
//
// They go through TPowerApi, the one seam to the system's shut-down,
// log-off, suspend and privilege calls: programs use the real one, tests
// install a double (the real calls would end the test session).
#pragma once
#include "platform/rtl/Win.h"
#include "foundation/BuConsts.h"  // TDownMode, TSuspendMode
#include "foundation/UserReports.h"
#include <string>

class TPowerApi {
 public:
  virtual ~TPowerApi() = default;
  // Enables a privilege in the process token; TokenOpened false when the
  // token could not be opened.
  struct TPrivilegeResult {
    bool TokenOpened = false;
    bool Enabled = false;
  };
  virtual TPrivilegeResult EnablePrivilege(const std::wstring& Name);
  virtual bool ExitSession(UINT Flags, DWORD Reason);
  virtual bool InitiateShutdown(bool Restart, DWORD Reason);
  // False when the function is missing or fails.
  virtual bool SetSuspendState(bool Hibernate, bool ForceCritical, bool DisableWakeEvent);
  virtual bool LockWorkStation();
};

TPowerApi& PowerApi();
// Installs another implementation (nullptr: the real one); returns the
// previously installed one (nullptr: the real one); see TService.
TPowerApi* SetPowerApi(TPowerApi* Api);

bool EnterSuspendState(bool Hibernate, bool ForceCritical, bool DisableWakeEvent);
// True on non-NT platforms and when the token cannot be opened.
bool EnableShutdownPrivilege();
// The shut-down privilege, then the call; false when either fails.
bool ExitWindowsPrivileged(UINT Flags, DWORD Reason);
bool InitiateShutdownPrivileged(bool Restart, DWORD Reason);

// The power step that ends an unattended run, without a question: with a
// DownMode other than dmNone a log-off (dmLogOff: flags 16, ending hung
// programs) or an immediate shut-down (every other mode; a restart for
// dmRestart), with the reason "planned"; else with a SuspendMode other than
// smNone stand-by or hibernation. A failure is reported as an error with the
// system's detail on the next line.
void RunPowerStep(TDownMode DownMode, TSuspendMode SuspendMode, TUserReports& Reports);
// The run log's line for the step: "The system will be shut down!" and the
// like for a shut-down, restart or log-off, else for stand-by or hibernation;
// empty for no step and for dmPowerOff.
std::wstring PowerStepAnnouncement(TDownMode DownMode, TSuspendMode SuspendMode);
