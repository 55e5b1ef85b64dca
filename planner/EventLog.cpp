#include "platform/rtl/Win.h"
#include "planner/EventLog.h"
#include "foundation/WinApiUtils.h"
#include "platform/rtl/Services.h"
#include "platform/rtl/SysUtils.h"

namespace {

constinit TService<TEventLogApi> EventLogService;
constinit TService<TLogonSessionApi> LogonSessionService;

}  // namespace

// ---- event log ----

HANDLE TEventLogApi::RegisterSource(const std::wstring& Source) {
  return RegisterEventSourceW(nullptr, Source.c_str());
}

DWORD TEventLogApi::Report(HANDLE EventLog, WORD EventType, WORD Category, DWORD EventId,
                           const std::vector<std::wstring>& Strings) {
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

// ---- logon sessions ----

bool TLogonSessionApi::Bind() {
  Unbind();
  FLibrary.reset(LoadLibraryWithErrorMode(L"Secur32.dll", SEM_NOOPENFILEERRORBOX));
  if (!FLibrary) return false;
  FGetData = reinterpret_cast<decltype(FGetData)>(
      reinterpret_cast<void*>(GetOptionalProc(FLibrary.get(), "LsaGetLogonSessionData")));
  FFree = reinterpret_cast<decltype(FFree)>(
      reinterpret_cast<void*>(GetOptionalProc(FLibrary.get(), "LsaFreeReturnBuffer")));
  if (FGetData && FFree) return true;
  Unbind();
  return false;
}

void TLogonSessionApi::Unbind() {
  FLibrary.reset();
  FGetData = nullptr;
  FFree = nullptr;
}

bool TLogonSessionApi::ProcessLogonId(LUID& LogonId) {
  TKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  TOKEN_STATISTICS stats{};
  DWORD size = 0;
  const bool ok = GetTokenInformation(token.get(), TokenStatistics, &stats, sizeof stats, &size) != FALSE;
  if (ok) LogonId = stats.AuthenticationId;
  return ok;
}

NTSTATUS TLogonSessionApi::GetLogonSessionData(LUID& LogonId, PSECURITY_LOGON_SESSION_DATA* Data) {
  return FGetData(&LogonId, Data);
}

NTSTATUS TLogonSessionApi::FreeReturnBuffer(void* Buffer) { return FFree(Buffer); }

TLogonSessionApi& LogonSessionApi() { return LogonSessionService.Get(); }
TLogonSessionApi* SetLogonSessionApi(TLogonSessionApi* Api) { return LogonSessionService.Set(Api); }

ULONG GetLogonType(const std::wstring& UserName) {
  TLogonSessionApi& api = LogonSessionApi();
  if (!api.Bind()) return 0;
  ULONG result = 0;
  LUID id{};
  PSECURITY_LOGON_SESSION_DATA data = nullptr;
  if (api.ProcessLogonId(id) && LsaNtStatusToWinError(api.GetLogonSessionData(id, &data)) == 0 &&
      data) {
    const std::wstring user(data->UserName.Buffer ? data->UserName.Buffer : L"",
                            data->UserName.Length / sizeof(wchar_t));
    if (AnsiSameText(user, UserName)) result = data->LogonType;
    api.FreeReturnBuffer(data);
  }
  api.Unbind();
  return result;
}

bool IsBatchLogon(const std::wstring& UserName) { return GetLogonType(UserName) == Batch; }
