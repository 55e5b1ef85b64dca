// Reports to the Windows Application event log, and the test whether the
// planner runs in a batch logon (started by the Task Scheduler for a task
// that runs whether or not its user is logged on).
//
// Both services go through a narrow interface each: the event log
// (register, report, deregister) and the process token (its user and its
// well-known groups). The program uses the system's; tests install doubles
// that record what was asked.
//
// The logon type is read from the token, not asked of the Local Security
// Authority: its logon-session query loads Secur32.dll and its security
// packages, which costs start-up time. Every token of a logon session carries
// the well-known group of the session's logon type (a batch logon: BATCH,
// S-1-5-3), so both give the same answer.
#pragma once
#include "platform/rtl/Win.h"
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

// ---- logon type ----

class TLogonTokenApi {
 public:
  virtual ~TLogonTokenApi() = default;
  // The user name, without domain, of this process's token; empty when it
  // cannot be read.
  virtual std::wstring TokenUserName();
  // The token of this process holds the well-known group Group, enabled
  // (CheckTokenMembership).
  virtual bool HasGroup(WELL_KNOWN_SID_TYPE Group);
};

TLogonTokenApi& LogonTokenApi();
TLogonTokenApi* SetLogonTokenApi(TLogonTokenApi* Api);

// The logon type (SECURITY_LOGON_TYPE: 2 interactive, 3 network, 4 batch,
// 5 service) of this process's own logon session, from the group of that
// type in its token, when the token belongs to UserName (ignoring case); 0
// when it belongs to another user, cannot be read, or holds none of these
// groups. Another session of the same user (an interactive one beside this
// batch run) does not count. Remote and cached interactive logons carry the
// interactive group and give 2.
ULONG GetLogonType(const std::wstring& UserName);
bool IsBatchLogon(const std::wstring& UserName);
