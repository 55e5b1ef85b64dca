/*
 * Writes entries to the Windows event log and works out how this process was logged on, calling
 * Windows through two replaceable objects. WriteEventLog fetches the current event-log object once
 * and runs register, report and deregister on it in that order. GetLogonType first compares the
 * token's user with the name given and then probes the token for one group after another. Both
 * objects are reached through globals, so a replacement installed by a Set function serves the
 * calls that follow.
 */
#include "platform/rtl/Win.h"
#include "planner/EventLog.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Services.h"
#include "platform/rtl/SysUtils.h"

namespace {

// constinit rules out initialisation at run time, so both services are ready before the
// constructors of other globals run.
constinit TService<TEventLogApi> EventLogService;
constinit TService<TLogonTokenApi> LogonTokenService;

}  // namespace

// ---- event log ----

HANDLE TEventLogApi::RegisterSource(const std::wstring& Source) {
  return RegisterEventSourceW(nullptr, Source.c_str());
}

DWORD TEventLogApi::Report(HANDLE EventLog, WORD EventType, WORD Category, DWORD EventId,
                           const std::vector<std::wstring>& Strings) {
  // The pointers borrow the text of Strings, which must stay unchanged until ReportEventW returns.
  std::vector<LPCWSTR> texts;
  texts.reserve(Strings.size());
  for (const auto& s : Strings) texts.push_back(s.c_str());
  if (!ReportEventW(EventLog, EventType, Category, EventId, nullptr, static_cast<WORD>(texts.size()),
                    0, texts.empty() ? nullptr : texts.data(), nullptr))
    return GetLastError();
  return 0;
}

void TEventLogApi::DeregisterSource(HANDLE EventLog) { DeregisterEventSource(EventLog); }

TEventLogApi& EventLogApi() { return EventLogService.Get(); }
TEventLogApi* SetEventLogApi(TEventLogApi* Api) { return EventLogService.Set(Api); }

DWORD WriteEventLog(const std::wstring& Source, WORD EventType, WORD Category, DWORD EventId,
                    const std::vector<std::wstring>& Strings) {
  TEventLogApi& api = EventLogApi();
  HANDLE log = api.RegisterSource(Source);
  if (!log) return 0;
  const DWORD result = api.Report(log, EventType, Category, EventId, Strings);
  api.DeregisterSource(log);
  return result;
}

bool IsEventSourceRegistered(const std::wstring& Source) {
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\" + Source;
  TRegKey h;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, h.put()) == ERROR_SUCCESS;
}

// ---- logon type ----

std::wstring TLogonTokenApi::TokenUserName() {
  TKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  DWORD size = 0;
  // Asks only for the size: without a buffer the call fails but stores the number of bytes needed
  // in size.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, name, &nameSize, domain,
                         &domainSize, &use))
    return {};
  return name;
}

bool TLogonTokenApi::HasGroup(WELL_KNOWN_SID_TYPE Group) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  BOOL member = FALSE;
  // The null token makes Windows check the caller's own token. A failed call counts as not being a
  // member.
  return CreateWellKnownSid(Group, nullptr, sid, &size) && CheckTokenMembership(nullptr, sid, &member) &&
         member;
}

TLogonTokenApi& LogonTokenApi() { return LogonTokenService.Get(); }
TLogonTokenApi* SetLogonTokenApi(TLogonTokenApi* Api) { return LogonTokenService.Set(Api); }

ULONG GetLogonType(const std::wstring& UserName) {
  TLogonTokenApi& api = LogonTokenApi();
  if (!AnsiSameText(api.TokenUserName(), UserName)) return 0;
  const struct {
    WELL_KNOWN_SID_TYPE Group;
    SECURITY_LOGON_TYPE Type;
  } groups[] = {{WinBatchSid, Batch},
                {WinInteractiveSid, Interactive},
                {WinServiceSid, Service},
                {WinNetworkSid, Network}};
  // The first match decides: a token holding both the batch and the interactive group gives Batch,
  // 4.
  for (const auto& g : groups)
    if (api.HasGroup(g.Group)) return g.Type;
  return 0;
}

bool IsBatchLogon(const std::wstring& UserName) { return GetLogonType(UserName) == Batch; }
