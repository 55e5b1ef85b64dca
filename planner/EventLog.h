// Reports to the Windows Application event log, and the test whether the
// planner runs in a batch logon (started by the Task Scheduler for a task
// that runs whether or not its user is logged on).
//
// Both services go through a narrow interface each: the event log
// (register, report, deregister) and the logon-session query of the Local
// Security Authority ("Secur32.dll", bound by name). The program uses the
// system's; tests install doubles that record what was asked.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/Handles.h"
#include <ntsecapi.h>
#include <string>
#include <vector>

// ---- event log ----

class TEventLogApi {
 public:
  virtual ~TEventLogApi() = default;
  // RegisterEventSourceW on the local computer; nullptr on failure.
  virtual HANDLE RegisterSource(const std::wstring& Source);
  // ReportEventW without user SID and binary data; 0 or the system error code.
  virtual DWORD Report(HANDLE EventLog, WORD EventType, WORD Category, DWORD EventId,
                       const std::vector<std::wstring>& Strings);
  virtual void DeregisterSource(HANDLE EventLog);
};

TEventLogApi& EventLogApi();
// Installs another implementation (nullptr: the system's); returns the previous.
TEventLogApi* SetEventLogApi(TEventLogApi* Api);

// Writes one entry. 0 when written, and also when the source could not be
// opened; the system error code when writing failed.
DWORD WriteEventLog(const std::wstring& Source, WORD EventType, WORD Category, DWORD EventId,
                    const std::vector<std::wstring>& Strings);
// The key SYSTEM\CurrentControlSet\Services\Eventlog\Application\<Source>
// of HKEY_LOCAL_MACHINE opens for reading.
bool IsEventSourceRegistered(const std::wstring& Source);

// ---- logon sessions ----

class TLogonSessionApi {
 public:
  virtual ~TLogonSessionApi() = default;
  // Loads "Secur32.dll" and binds LsaGetLogonSessionData and
  // LsaFreeReturnBuffer; False when the library or a function is missing.
  virtual bool Bind();
  // Frees what Bind loaded.
  virtual void Unbind();
  // The logon session of this process's token (its authentication id).
  virtual bool ProcessLogonId(LUID& LogonId);
  virtual NTSTATUS GetLogonSessionData(LUID& LogonId, PSECURITY_LOGON_SESSION_DATA* Data);
  virtual NTSTATUS FreeReturnBuffer(void* Buffer);

 private:
  TLibraryHandle FLibrary;
  NTSTATUS(NTAPI* FGetData)(PLUID, PSECURITY_LOGON_SESSION_DATA*) = nullptr;
  NTSTATUS(NTAPI* FFree)(PVOID) = nullptr;
};

TLogonSessionApi& LogonSessionApi();
TLogonSessionApi* SetLogonSessionApi(TLogonSessionApi* Api);

// The logon type (SECURITY_LOGON_TYPE: 2 interactive, 4 batch, ...) of this
// process's own logon session when that session belongs to UserName
// (ignoring case); 0 when it belongs to another user, cannot be read, or the
// functions are missing. Another session of the same user (an interactive
// one beside this batch run) does not count.
ULONG GetLogonType(const std::wstring& UserName);
bool IsBatchLogon(const std::wstring& UserName);
