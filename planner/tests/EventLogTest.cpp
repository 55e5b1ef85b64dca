// Event-log entries, the registration test of the source, and the logon
// type of the process's own session.
#include "platform/rtl/Win.h"
#include "planner/EventLog.h"
#include "planner/tests/PlannerFixture.h"
#include "foundation/WinApiUtils.h"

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

TEST(EventLog, LogonTypeOfTheProcessOwnSession) {
  struct TCase {
    const wchar_t* SessionUser;
    ULONG Type;
    bool Available;
    NTSTATUS Status;
    ULONG Expected;
  } cases[] = {
      {L"Anna", Batch, true, 0, Batch},
      {L"ANNA", Batch, true, 0, Batch},        // user names ignore case
      {L"Anna", Interactive, true, 0, Interactive},
      {L"Bert", Batch, true, 0, 0},            // the session of another user
      {L"Anna", Batch, true, static_cast<NTSTATUS>(0xC0000022), 0},  // access denied
      {L"Anna", Batch, false, 0, 0},           // no Secur32.dll or functions
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << WideToUtf8(c.SessionUser) << " type " << c.Type);
    TLogonDouble lsa;
    lsa.UserName = c.SessionUser;
    lsa.LogonType = c.Type;
    lsa.Available = c.Available;
    lsa.Status = c.Status;
    lsa.OwnId = LUID{0x51f00, 0};
    EXPECT_EQ(c.Expected, GetLogonType(L"anna"));
    EXPECT_EQ(c.Expected == Batch, IsBatchLogon(L"anna"));
    // Only the process's own session is asked, and its data released.
    for (const LUID& id : lsa.Asked) EXPECT_EQ(0x51f00u, id.LowPart);
    EXPECT_EQ(c.Available ? 2u : 0u, lsa.Asked.size());
    EXPECT_EQ(0, lsa.Outstanding);
    EXPECT_EQ(c.Available ? lsa.Binds : 0, lsa.Unbinds);
  }
}

namespace {

// Stand-ins for the functions of Secur32.dll, handed out by GetOptionalProc.
struct TFakeLsa {
  static inline std::wstring User;
  static inline LUID Asked{};
  static inline int Outstanding = 0;
  static inline SECURITY_LOGON_SESSION_DATA Data{};
  static NTSTATUS NTAPI GetData(PLUID Id, PSECURITY_LOGON_SESSION_DATA* Out) {
    Asked = *Id;
    Data = SECURITY_LOGON_SESSION_DATA{};
    Data.UserName.Buffer = User.data();
    Data.UserName.Length = static_cast<USHORT>(User.size() * sizeof(wchar_t));
    Data.LogonType = Batch;
    *Out = &Data;
    ++Outstanding;
    return 0;
  }
  static NTSTATUS NTAPI Free(PVOID) {
    --Outstanding;
    return 0;
  }
  static FARPROC Lookup(HMODULE, const char* Name) {
    void* fn = nullptr;
    if (std::string(Name) == "LsaGetLogonSessionData") fn = reinterpret_cast<void*>(&GetData);
    if (std::string(Name) == "LsaFreeReturnBuffer") fn = reinterpret_cast<void*>(&Free);
    return reinterpret_cast<FARPROC>(fn);
  }
};

class TOptionalProcs {
 public:
  explicit TOptionalProcs(TGetOptionalProc Lookup) : FSaved(GetOptionalProc) { GetOptionalProc = Lookup; }
  ~TOptionalProcs() { GetOptionalProc = FSaved; }

 private:
  TGetOptionalProc FSaved;
};

}  // namespace

TEST(EventLog, SystemLogonQueryAsksForThisProcessSession) {
  wchar_t user[256];
  DWORD n = 256;
  ASSERT_TRUE(GetUserNameW(user, &n));
  // Whatever the system reports, a test run is no batch logon.
  EXPECT_FALSE(IsBatchLogon(user));

  TLogonSessionApi api;
  LUID own{};
  ASSERT_TRUE(api.ProcessLogonId(own));
  {
    // The functions bound by name, played here: the session of the token is asked.
    TOptionalProcs fake(&TFakeLsa::Lookup);
    TFakeLsa::User = user;
    TFakeLsa::Asked = LUID{0xFFFF, 0x7FFF};
    EXPECT_EQ(static_cast<ULONG>(Batch), GetLogonType(user));
    EXPECT_TRUE(IsBatchLogon(user));
    EXPECT_EQ(own.LowPart, TFakeLsa::Asked.LowPart);
    EXPECT_EQ(own.HighPart, TFakeLsa::Asked.HighPart);
    EXPECT_EQ(0, TFakeLsa::Outstanding);
  }
  {
    // Without the functions: no batch logon.
    TOptionalProcs missing([](HMODULE, const char*) -> FARPROC { return nullptr; });
    EXPECT_FALSE(api.Bind());
    EXPECT_EQ(0u, GetLogonType(user));
  }
}
