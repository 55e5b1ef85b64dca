// Doubles and helpers of the planner's tests: the clock, the run's reports
// (the boxes of the screen are recorded by testsupport's recorder), the
// event log, the logon session, the registration of the event source, and
// the record of the stand-in main program.
#pragma once
#include "platform/rtl/Win.h"
#include "foundation/IniFileUtils.h"
#include "planner/EventLog.h"
#include "planner/PlannerReports.h"
#include "planner/PlannerRun.h"
#include "planner/Schedules.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// Beside the type, where gtest finds it.
inline void PrintTo(const TPlannerEvent& E, std::ostream* os) {
  *os << "type " << E.Type << " id 0x" << std::hex << E.Id << std::dec << " [";
  for (const auto& s : E.Strings) *os << '"' << WideToUtf8(s) << "\" ";
  *os << "]";
}

namespace plannertest {

using testsupport::TFixedClock;

// The runtime's English names and formats for the test's duration.
class TEnglishFormats {
 public:
  TEnglishFormats() : FSaved(FormatSettings) { FormatSettings = TFormatSettings{}; }
  ~TEnglishFormats() { FormatSettings = FSaved; }

 private:
  TFormatSettings FSaved;
};

// A box as the tests compare it.
struct TShown {
  TMsgDialogType Kind = mdtInformation;
  std::wstring Text;
  int Timeout = 0;
  bool operator==(const TShown&) const = default;
};

inline void PrintTo(const TShown& S, std::ostream* os) {
  *os << "kind " << S.Kind << " timeout " << S.Timeout << " \"" << WideToUtf8(S.Text) << '"';
}

// The recorder of the planner's reports: every report, as testsupport's
// recorder keeps it, and beside it its event-log entry (Events: one for
// each report, Id 0 where there is none).
class TPlannerRecorder : public testsupport::TRecorder, public TPlannerReports {
 public:
  using testsupport::TRecorder::TRecorder;
  using testsupport::TRecorder::Report;
  TReportAnswer Report(const TUserReport& R, const TPlannerEvent& Event) override {
    Events.push_back(Event);
    return Report(R);
  }
  // The reports so far as the screen shows them: those with a text.
  std::vector<TShown> TakeShown() {
    Events.clear();
    std::vector<TShown> shown;
    for (const TUserReport& r : Take())
      if (!r.Text.empty()) shown.push_back({r.Kind, r.Text, r.Timeout});
    return shown;
  }
  // The reports so far as the event log writes them: those with an entry.
  std::vector<TPlannerEvent> TakeLogged() {
    Take();
    std::vector<TPlannerEvent> logged;
    for (TPlannerEvent& e : Events)
      if (e.Id != 0) logged.push_back(std::move(e));
    Events.clear();
    return logged;
  }

  std::vector<TPlannerEvent> Events;
};

struct TEvent {
  std::wstring Source;
  WORD Type = 0, Category = 0;
  DWORD Id = 0;
  std::vector<std::wstring> Strings;
  bool operator==(const TEvent&) const = default;
};

inline void PrintTo(const TEvent& E, std::ostream* os) {
  *os << WideToUtf8(E.Source) << " type " << E.Type << " cat " << E.Category << " id 0x" << std::hex
      << E.Id << std::dec << " [";
  for (const auto& s : E.Strings) *os << '"' << WideToUtf8(s) << "\" ";
  *os << "]";
}

// The event log as the planner sees it; records the entries written.
class TEventRecorder : public TEventLogApi {
 public:
  HANDLE RegisterSource(const std::wstring& Source) override {
    FSource = Source;
    if (!OpenSucceeds) return nullptr;
    ++OpenHandles;
    return reinterpret_cast<HANDLE>(0x1234);
  }
  DWORD Report(HANDLE Log, WORD Type, WORD Category, DWORD Id, const std::vector<std::wstring>& Strings) override {
    EXPECT_EQ(Log, reinterpret_cast<HANDLE>(0x1234));
    Events.push_back({FSource, Type, Category, Id, Strings});
    return ReportResult;
  }
  void DeregisterSource(HANDLE Log) override {
    EXPECT_EQ(Log, reinterpret_cast<HANDLE>(0x1234));
    --OpenHandles;
  }
  std::vector<TEvent> Take() {
    std::vector<TEvent> e;
    e.swap(Events);
    return e;
  }
  std::vector<TEvent> Events;
  bool OpenSucceeds = true;
  DWORD ReportResult = 0;
  int OpenHandles = 0;

 private:
  std::wstring FSource;
  testsupport::TScopedHook FHook{SetEventLogApi, static_cast<TEventLogApi*>(this)};
};

// The process token as the logon-type test reads it: its user, and the
// group of its logon type.
class TLogonDouble : public TLogonTokenApi {
 public:
  std::wstring TokenUserName() override {
    ++UserReads;
    return Readable ? UserName : std::wstring();
  }
  bool HasGroup(WELL_KNOWN_SID_TYPE Group) override {
    Asked.push_back(Group);
    return Readable && Group == GroupOf(LogonType);
  }
  static WELL_KNOWN_SID_TYPE GroupOf(ULONG Type) {
    switch (Type) {
      case Interactive: return WinInteractiveSid;
      case Network: return WinNetworkSid;
      case Batch: return WinBatchSid;
      case Service: return WinServiceSid;
      default: return WinNullSid;  // a type without a group of its own
    }
  }

  bool Readable = true;
  std::wstring UserName;  // set by the tests
  ULONG LogonType = Interactive;
  std::vector<WELL_KNOWN_SID_TYPE> Asked;
  int UserReads = 0;

 private:
  testsupport::TScopedHook FHook{SetLogonTokenApi, static_cast<TLogonTokenApi*>(this)};
};

// The event source registered for the test, removed again when the test
// made it.
class TEventSourceKey {
 public:
  explicit TEventSourceKey(const std::wstring& Source)
      : FKey(L"SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\" + Source) {
    HKEY h = nullptr;
    DWORD disp = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, FKey.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &h, &disp) ==
        ERROR_SUCCESS) {
      RegCloseKey(h);
      FCreated = disp == REG_CREATED_NEW_KEY;
    } else {
      ADD_FAILURE() << "cannot create the event source key";
    }
  }
  ~TEventSourceKey() {
    if (FCreated) RegDeleteKeyW(HKEY_LOCAL_MACHINE, FKey.c_str());
  }

 private:
  std::wstring FKey;
  bool FCreated = false;
};

// Sets an environment variable for the test (inherited by started programs).
class TEnvVar {
 public:
  TEnvVar(const std::wstring& Name, const std::wstring& Value) : FName(Name) {
    wchar_t buf[4096];
    const DWORD n = GetEnvironmentVariableW(Name.c_str(), buf, 4096);
    if (n > 0 && n < 4096) FSaved = std::wstring(buf, n);
    SetEnvironmentVariableW(Name.c_str(), Value.c_str());
  }
  ~TEnvVar() { SetEnvironmentVariableW(FName.c_str(), FSaved ? FSaved->c_str() : nullptr); }

 private:
  std::wstring FName;
  std::optional<std::wstring> FSaved;
};

// The current folder for the test's duration.
class TCurrentFolder {
 public:
  explicit TCurrentFolder(const std::wstring& Folder) {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
    FSaved.assign(buf, n < MAX_PATH ? n : 0);
    EXPECT_TRUE(SetCurrentDirectoryW(Folder.c_str()));
  }
  ~TCurrentFolder() { SetCurrentDirectoryW(FSaved.c_str()); }

 private:
  std::wstring FSaved;
};

// The command lines the stand-in main program recorded in LogFile.
inline std::vector<std::wstring> RecordedCommandLines(const std::wstring& LogFile) {
  std::vector<std::wstring> lines;
  if (!testsupport::FileExists(LogFile)) return lines;
  const std::string log = testsupport::ReadBytes(LogFile);
  size_t pos = 0;
  while ((pos = log.find("cmdline: ", pos)) != std::string::npos) {
    pos += 9;
    const size_t end = log.find('\n', pos);
    lines.push_back(Utf8ToWide(log.substr(pos, end - pos)));
  }
  return lines;
}

// Waits (up to a generous limit: a loaded machine starts programs slowly,
// under the whole suite's load once more than 30 s) until the stand-in has
// recorded Count starts, and returns the records.
inline std::vector<std::wstring> WaitForCommandLines(const std::wstring& LogFile, size_t Count) {
  std::vector<std::wstring> lines;
  for (int i = 0; i < 2400; ++i) {
    lines = RecordedCommandLines(LogFile);
    if (lines.size() >= Count) break;
    Sleep(50);
  }
  return lines;
}

// Text as a UTF-16LE file with byte-order mark, as the settings files are.
inline void WriteUtf16File(const std::wstring& File, const std::wstring& Text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : Text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  testsupport::WriteBytes(File, bytes);
}

// A settings file of the planner with the schedules in the given order.
inline void WritePlannerIni(const std::wstring& File, const std::vector<TSchedTask>& Schedules) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(File, true);
  ini.WriteInteger(L"Config", L"Count", static_cast<int>(Schedules.size()));
  for (size_t i = 0; i < Schedules.size(); ++i) {
    const std::wstring sect = L"Sched" + std::wstring(i < 10 ? L"0" : L"") + std::to_wstring(i);
    const TSchedTask& s = Schedules[i];
    ini.WriteString(sect, L"Name", s.SName);
    ini.WriteString(sect, L"Task", s.Task);
    ini.WriteInteger(sect, L"Cycles", s.Cycles);
    ini.WriteInteger(sect, L"Steps", s.Steps);
    ini.WriteInteger(sect, L"FirstDay", s.FirstDay);
    ini.WriteBool(sect, L"Differential", s.Diff);
    ini.WriteInteger(sect, L"NextCycle", s.NextCyc);
    ini.WriteInteger(sect, L"LastFull", s.LastFull);
    ini.WriteInteger(sect, L"LastDay", s.LastDay);
    ini.WriteBool(sect, L"Silent", s.Silent);
  }
  ini.UpdateFile();
}

// NextCycle, LastFull and LastDay of section SchedNN as stored.
struct TStoredState {
  int NextCycle = -1, LastFull = -1, LastDay = -1;
  bool operator==(const TStoredState&) const = default;
};
inline void PrintTo(const TStoredState& S, std::ostream* os) {
  *os << "{NextCycle " << S.NextCycle << ", LastFull " << S.LastFull << ", LastDay " << S.LastDay << "}";
}
inline TStoredState StoredState(const std::wstring& File, int Index) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(File);
  const std::wstring sect = L"Sched" + std::wstring(Index < 10 ? L"0" : L"") + std::to_wstring(Index);
  return {ini.ReadInteger(sect, L"NextCycle", -1), ini.ReadInteger(sect, L"LastFull", -1),
          ini.ReadInteger(sect, L"LastDay", -1)};
}

}  // namespace plannertest
