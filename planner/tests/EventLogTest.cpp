// Event-log entries, the registration test of the source, and the logon
// type of the process's own session from its token.
#include "platform/rtl/Win.h"
#include "planner/EventLog.h"
#include "planner/tests/PlannerFixture.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/StrConv.h"

#include <gtest/gtest.h>

using namespace plannertest;

TEST(EventLog, WritesOneEntryThroughTheSource) {
  TEventRecorder log;
  EXPECT_EQ(0u, WriteEventLog(L"Velmora", EVENTLOG_ERROR_TYPE, 2, 0xC000001A, {L"", L"C:\\p.ini"}));
  EXPECT_EQ((std::vector<TEvent>{{L"Velmora", EVENTLOG_ERROR_TYPE, 2, 0xC000001A, {L"", L"C:\\p.ini"}}}),
            log.Take());
  EXPECT_EQ(0, log.OpenHandles);

  log.ReportResult = ERROR_LOG_FILE_FULL;
  EXPECT_EQ(static_cast<DWORD>(ERROR_LOG_FILE_FULL), WriteEventLog(L"Velmora", 4, 2, 0x40000018, {}));
  EXPECT_EQ(0, log.OpenHandles);

  // A source that cannot be opened: nothing written, and no error.
  log.Take();
  log.OpenSucceeds = false;
  EXPECT_EQ(0u, WriteEventLog(L"Velmora", 4, 2, 0x40000018, {L"x"}));
  EXPECT_TRUE(log.Events.empty());
}

TEST(EventLog, SourceRegisteredWhenItsKeyExists) {
  const std::wstring source = L"PlannerTest" + std::to_wstring(GetCurrentProcessId());
  EXPECT_FALSE(IsEventSourceRegistered(source));
  {
    TEventSourceKey key(source);
    EXPECT_TRUE(IsEventSourceRegistered(source));
  }
  EXPECT_FALSE(IsEventSourceRegistered(source));
}

TEST(EventLog, LogonTypeFromTheGroupsOfTheProcessToken) {
  struct TCase {
    const wchar_t* TokenUser;
    ULONG Type;
    bool Readable;
    ULONG Expected;
  } cases[] = {
      {L"Anna", Batch, true, Batch},
      {L"ANNA", Batch, true, Batch},  // user names ignore case
      {L"Anna", Interactive, true, Interactive},
      {L"Anna", Network, true, Network},
      {L"Anna", Service, true, Service},
      {L"Anna", NewCredentials, true, 0},  // no group of its own
      {L"Bert", Batch, true, 0},            // the token of another user
      {L"Anna", Batch, false, 0},           // a token that cannot be read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << WideToUtf8(c.TokenUser) << " type " << c.Type);
    TLogonDouble token;
    token.UserName = c.TokenUser;
    token.LogonType = c.Type;
    token.Readable = c.Readable;
    EXPECT_EQ(c.Expected, GetLogonType(L"anna"));
    EXPECT_EQ(c.Expected == Batch, IsBatchLogon(L"anna"));
    // The batch group is asked first, and only for the user's own token.
    if (c.Readable && c.TokenUser != std::wstring(L"Bert")) {
      EXPECT_EQ(WinBatchSid, token.Asked.at(0));
    } else {
      EXPECT_TRUE(token.Asked.empty());
    }
  }
}

TEST(EventLog, SystemTokenOfThisProcess) {
  wchar_t user[256];
  DWORD n = 256;
  ASSERT_TRUE(GetUserNameW(user, &n));
  const bool secur32Loaded = GetModuleHandleW(L"secur32.dll") != nullptr;

  TLogonTokenApi api;
  EXPECT_TRUE(AnsiSameText(user, api.TokenUserName())) << WideToUtf8(api.TokenUserName());
  EXPECT_TRUE(api.HasGroup(WinWorldSid));  // every token holds Everyone
  EXPECT_FALSE(api.HasGroup(WinBatchSid));
  // Whatever else the system reports, a test run is no batch logon.
  EXPECT_FALSE(IsBatchLogon(user));
  EXPECT_NE(0u, GetLogonType(user));
  EXPECT_EQ(0u, GetLogonType(L"Somebody else"));
  // Reading the token loads no security package.
  if (!secur32Loaded) EXPECT_EQ(nullptr, GetModuleHandleW(L"secur32.dll"));
}
