#include "watchdog/tests/WatchdogTestSupport.h"
#include "foundation/WinDevUtils.h"
#include "platform/forms/tests/TrayRecorder.h"
#include "watchdog/BackupThread.h"
#include "watchdog/MonitorControl.h"
#include "watchdog/WdFileUtils.h"
#include "watchdog/ui/SentrelScreen.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shellapi.h>

using namespace wdtest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;
using testsupport::TFixedClock;
using testsupport::WriteBytes;

namespace {

const TDateTime RunTime = EncodeDateTime(2024, 5, 17, 14, 5, 9, 0);
const HICON IconOff = reinterpret_cast<HICON>(0x101), IconWait = reinterpret_cast<HICON>(0x102),
            IconRun = reinterpret_cast<HICON>(0x103);

std::vector<TTrayCall>& TrayCalls = TTrayRecorder::Calls();

// A control over Folders source folders (each with its own task file and
// destination), reporting to the fixture; its icon's shell calls are
// recorded.
struct TControlFixture : TSentrelRecorder {
  TempDir tmp;
  TFixedClock clock{RunTime};
  TFixedLocale locale;
  TTrayRecorder tray;
  TTrayStatusIcon icon;
  TMonitorControl c;

  explicit TControlFixture(int Folders = 1, const std::vector<TKey>& Keys = {}, const std::wstring& Dest = L"") {
    c.Core.IniName = tmp / L"Sentrel.ini";
    c.Core.LogDir = tmp.Path() + L"\\";
    c.Core.Reports = this;
    c.ProgVersName = L"Sentrel 1.0";
    icon.Icons[tbsOff] = IconOff;
    icon.Icons[tbsWait] = IconWait;
    icon.Icons[tbsRun] = IconRun;
    c.Icon = &icon;
    for (int i = 1; i <= Folders; ++i) {
      CreateDirectoryW(Src(i).c_str(), nullptr);
      CreateDirectoryW(Dst(i).c_str(), nullptr);
      std::vector<TKey> keys = Keys;
      keys.push_back({L"", L"DestMode", L"1"});
      keys.push_back({L"Dir", L"BackupMode", L"1"});
      const std::wstring task = tmp / (L"t" + std::to_wstring(i) + L".buj");
      WriteTaskFile(task, Src(i), Dest.empty() ? Dst(i) : Dest, keys);
      c.Core.Tasks.push_back(std::make_unique<TMonTask>(task, Src(i)));
    }
  }
  std::wstring Src(int I) const { return tmp / (L"src" + std::to_wstring(I)); }
  std::wstring Dst(int I) const { return tmp / (L"dest" + std::to_wstring(I)); }
  std::wstring Copy(const std::wstring& Name, int I = 1) const {
    return Dst(I) + L"\\" + DeleteDrive(Src(I)) + L"\\" + Name;
  }
  TMonTask& Task(int I = 1) { return *c.Core.Tasks[I - 1]; }
  // Writes a file into folder I and waits until its watch reported it.
  void Change(const std::wstring& Name, int I = 1, const std::string& Data = "data") {
    const int before = c.Core.FileCount;
    WriteBytes(Src(I) + L"\\" + Name, Data);
    ASSERT_TRUE(PumpUntil([&] { return c.Core.FileCount > before; }));
  }
  void Ticks(int N) {
    for (int i = 0; i < N; ++i) c.Tick();
  }
  // The recorded calls that add, delete or change the icon.
  std::vector<std::pair<DWORD, HICON>> IconCalls() const {
    std::vector<std::pair<DWORD, HICON>> out;
    for (const TTrayCall& t : TrayCalls)
      if (t.Message != NIM_MODIFY || (t.Data.uFlags & NIF_ICON)) out.push_back({t.Message, t.Icon()});
    return out;
  }
};

}  // namespace

TEST(MonitorControl, CountdownTexts) {
  const struct {
    int Seconds;
    bool Periodic;
    const wchar_t* Text;
  } cases[] = {{7530, true, L"2 h 5 m"}, {3600, true, L"1 h 0 m"}, {600, true, L"10 m"}, {599, true, L"9 m 59 s"},
               {61, true, L"1 m 1 s"},   {60, true, L"1 m 0 s"},   {59, true, L"59 s"},  {0, true, L"0 s"},
               {-1, false, L"on demand"}, {7530, false, L"on demand"}};
  for (const auto& t : cases) EXPECT_EQ(CountdownText(t.Seconds, t.Periodic), t.Text) << t.Seconds;
}

// Interval 30 with a file pending: the run starts at the 30th tick; the
// icon follows the state, the tip carries the status lines.
TEST(MonitorControl, TimedRunAndIcon) {
  TControlFixture x;
  ASSERT_TRUE(x.c.StartMonitoring(30));
  EXPECT_TRUE(x.c.ClockVisible);
  x.c.AddIcon();
  x.c.Tick();
  EXPECT_EQ(x.c.ClockColor, ClockIdleColor);
  EXPECT_FALSE(x.c.StartEnabled);
  x.Change(L"a.txt");
  x.Ticks(28);
  EXPECT_EQ(x.c.CountText, L"1 s");
  EXPECT_EQ(x.c.FilesText, L"1 file");
  EXPECT_EQ(x.c.ClockPosition, 29);
  EXPECT_EQ(x.c.ClockColor, ClockPendingColor);
  EXPECT_TRUE(x.c.FilesVisible);
  EXPECT_TRUE(x.c.StartEnabled);
  EXPECT_EQ(x.c.Tip(), L"Sentrel 1.0\r\nNext backup: 1 s\r\n1 file recognized as changed");
  EXPECT_EQ(TrayCalls.back().Tip(), x.c.Tip());
  EXPECT_EQ(x.Task().BuThread, nullptr);

  x.c.Tick();
  EXPECT_NE(x.Task().BuThread, nullptr);
  EXPECT_EQ(x.c.TimeCount, 30);
  EXPECT_EQ(x.c.Core.FileCount, 0);
  EXPECT_EQ(x.c.FilesText, L"No files");
  ASSERT_TRUE(PumpUntil([&] { return x.Task().BuThread->Ended(); }));
  // Added with the state of the hiding, then each change of state; the run
  // sets "waiting" and the tick's own state (files were pending) follows.
  EXPECT_THAT(x.IconCalls(), ElementsAre(std::pair{DWORD(NIM_DELETE), HICON{}}, std::pair{DWORD(NIM_ADD), IconOff},
                                         std::pair{DWORD(NIM_MODIFY), IconWait},
                                         std::pair{DWORD(NIM_MODIFY), IconRun},
                                         std::pair{DWORD(NIM_MODIFY), IconRun}));
  x.c.Tick();
  EXPECT_EQ(x.Task().BuThread, nullptr);
  EXPECT_TRUE(FileExists(x.Copy(L"a.txt")));

  TrayCalls.clear();
  x.c.StopMonitoring();
  EXPECT_FALSE(x.c.Monitoring());
  EXPECT_EQ(x.c.TbStatus, tbsOff);
  EXPECT_THAT(x.IconCalls(), ElementsAre(std::pair{DWORD(NIM_MODIFY), IconOff}));
  EXPECT_EQ(TrayCalls.back().Tip(), L"Sentrel 1.0");
  EXPECT_EQ(x.Task().DirWatch, nullptr);
}

// Requests: served at the next tick, withdrawn by 0, kept from before the
// start; on demand nothing runs by itself.
TEST(MonitorControl, RequestsAndOnDemand) {
  TControlFixture x;
  EXPECT_EQ(x.c.ForceRequest(1), 1);
  ASSERT_TRUE(x.c.StartMonitoring(-1));
  EXPECT_FALSE(x.c.ClockVisible);
  x.Change(L"a.txt");
  x.c.Tick();
  ASSERT_NE(x.Task().BuThread, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return x.Task().BuThread->Ended(); }));
  EXPECT_FALSE(x.c.InstantBackup);

  x.Change(L"b.txt");
  x.Ticks(200);
  EXPECT_EQ(x.c.CountText, L"on demand");
  EXPECT_EQ(x.c.TimeCount, -1);
  EXPECT_EQ(x.Task().BuThread, nullptr);
  EXPECT_EQ(x.c.ForceRequest(1), 1);
  EXPECT_EQ(x.c.ForceRequest(0), 1);
  x.c.Tick();
  EXPECT_EQ(x.Task().BuThread, nullptr);
  EXPECT_EQ(x.c.ForceRequest(7), 1);
  x.c.Tick();
  EXPECT_NE(x.Task().BuThread, nullptr);
  x.c.StopMonitoring();
  EXPECT_TRUE(FileExists(x.Copy(L"b.txt")));
}

// A destination that stays unavailable: timed runs warn from the fourth on,
// a requested run at once.
TEST(MonitorControl, DestinationWarning) {
  TControlFixture x(1, {}, L":NoSuchLabel:\\bak");
  x.c.OnFolderLabel = [](int N) { return L"folder " + std::to_wstring(N); };
  ASSERT_TRUE(x.c.StartMonitoring(30));
  x.Change(L"a.txt");
  x.Ticks(90);
  EXPECT_EQ(x.Task().ErrCount, 3);
  EXPECT_THAT(x.Hints, IsEmpty());
  x.Ticks(30);
  ASSERT_EQ(x.Hints.size(), 1u);
  EXPECT_EQ(x.Hints[0],
            L"Backup destination \":NoSuchLabel:\\bak\\\" not available!\r\nMonitored directory \"folder 1\"\r\n"
            L"This was the case with the last 4 backups.\r\nPlease check that the backup medium is connected correctly!");
  x.Ticks(30);
  EXPECT_EQ(x.Hints.size(), 2u);
  x.c.ForceRequest(1);
  x.c.Tick();
  ASSERT_EQ(x.Hints.size(), 3u);
  EXPECT_THAT(x.Hints[2], testing::Not(HasSubstr(L"This was the case")));
  x.c.StopMonitoring();
}

// A folder whose watch cannot be opened is marked and logged; the others
// are watched. With none left monitoring does not start.
TEST(MonitorControl, FolderThatCannotBeWatched) {
  TControlFixture x(2);
  {
    // Held without sharing: it exists, but no one else opens it.
    TFileHandle lock(CreateFileW(x.Src(1).c_str(), FILE_LIST_DIRECTORY, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(lock.Valid());
    ASSERT_TRUE(x.c.StartMonitoring(30));
  }
  EXPECT_EQ(x.Task(1).MonStatus, mtInvalid);
  EXPECT_EQ(x.Task(1).DirWatch, nullptr);
  EXPECT_EQ(x.Task(2).MonStatus, mtEnabled);
  ASSERT_NE(x.Task(2).DirWatch, nullptr);
  EXPECT_TRUE(x.Task(2).DirWatch->Running());
  ASSERT_EQ(x.Lines.size(), 1u);
  EXPECT_THAT(x.Lines[0], StartsWith(L" *** 2024-05-17 14:05:09 - 01: "));
  EXPECT_THAT(x.Lines[0], HasSubstr(x.Src(1)));
  x.c.StopMonitoring();

  TControlFixture y(1);
  TFileHandle lock(CreateFileW(y.Src(1).c_str(), FILE_LIST_DIRECTORY, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  EXPECT_FALSE(y.c.StartMonitoring(30));
  EXPECT_FALSE(y.c.Monitoring());
  EXPECT_THAT(y.Texts(mdtError), ElementsAre(L"Please specify at least one directory to be monitored!"));
  EXPECT_EQ(y.Task().DirWatch, nullptr);
}

// Errors of a watch are logged; a watch whose thread goes on stays.
TEST(MonitorControl, WatchErrors) {
  TControlFixture x;
  ASSERT_TRUE(x.c.StartMonitoring(30));
  TDirectoryWatch* watch = x.Task().DirWatch.get();
  x.c.WatchError(watch, ERROR_NOTIFY_ENUM_DIR, L"Changes were dropped");
  EXPECT_THAT(x.Lines, ElementsAre(L" *** 2024-05-17 14:05:09 - 01: Changes were dropped"));
  EXPECT_TRUE(watch->Running());
  EXPECT_EQ(x.Task().MonStatus, mtEnabled);
  x.c.StopMonitoring();
}

// A name that is no folder: the request fails, the thread posts its error
// and ends, and the watch is not started again; whether the error is
// handled before the thread has ended (the next tick finds the end) or
// after it.
TEST(MonitorControl, WatchThreadEnded) {
  for (bool tickFirst : {true, false}) {
    SCOPED_TRACE(tickFirst ? "tick first" : "error first");
    TControlFixture x;
    ASSERT_TRUE(x.c.StartMonitoring(30));
    TDirectoryWatch* watch = x.Task().DirWatch.get();
    const std::wstring file = x.tmp / L"file.txt";
    WriteBytes(file, "x");
    watch->SetDirectory(file);
    // No messages are handled meanwhile: the error waits in the queue.
    for (int i = 0; i < 1000 && !watch->ThreadEnded(); ++i) Sleep(10);
    ASSERT_TRUE(watch->ThreadEnded());
    EXPECT_THAT(x.Lines, IsEmpty());
    if (tickFirst) x.c.Tick();
    ASSERT_TRUE(PumpUntil([&] { return x.Lines.size() >= 2; }));
    x.c.Tick();
    EXPECT_EQ(x.Task().MonStatus, mtInvalid);
    EXPECT_FALSE(watch->Running());
    ASSERT_EQ(x.Lines.size(), 2u);
    const std::wstring notFound = L" *** 2024-05-17 14:05:09 - 01: Directory \"" + file + L"\" not found!";
    EXPECT_EQ(x.Lines[tickFirst ? 0 : 1], notFound);
    EXPECT_THAT(x.Lines[tickFirst ? 1 : 0], StartsWith(L" *** 2024-05-17 14:05:09 - 01: "));
    x.c.StopMonitoring();
  }
}

// The icon comes back with the current state and tip when the taskbar is
// created again; without an icon nothing is added.
TEST(MonitorControl, TaskbarCreated) {
  TControlFixture x;
  x.c.TaskbarCreated();
  EXPECT_THAT(TrayCalls, IsEmpty());
  ASSERT_TRUE(x.c.StartMonitoring(30));
  x.c.AddIcon();
  x.Change(L"a.txt");
  x.c.Tick();
  TrayCalls.clear();
  x.c.TaskbarCreated();
  ASSERT_EQ(TrayCalls.size(), 1u);
  EXPECT_EQ(TrayCalls[0].Message, DWORD(NIM_ADD));
  EXPECT_EQ(TrayCalls[0].Icon(), IconRun);
  EXPECT_EQ(TrayCalls[0].Tip(), L"Sentrel 1.0\r\nNext backup: 29 s\r\n1 file recognized as changed");
  x.c.DeleteIcon();
  EXPECT_EQ(TrayCalls.back().Message, DWORD(NIM_DELETE));
  TrayCalls.clear();
  x.c.TaskbarCreated();
  EXPECT_THAT(TrayCalls, IsEmpty());
  x.c.StopMonitoring();
}

// Ending waits for a copy that runs: stopping (also with nothing pending,
// the threads of the last run still copying) and ending without a final run.
TEST(MonitorControl, EndingWaitsForTheCopy) {
  const struct {
    const char* Name;
    void (TMonitorControl::*End)();
  } ways[] = {{"stop", &TMonitorControl::StopMonitoring}, {"finish", &TMonitorControl::FinishBackups}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    TControlFixture x(1, {{L"", L"Compress", L"1"}});
    x.c.Core.WriteLog = true;
    ASSERT_TRUE(x.c.StartMonitoring(-1));
    ASSERT_EQ(Host("head -c 67108864 /dev/urandom > {tmp}/big.bin && mv {tmp}/big.bin {src}/",
                   {{"tmp", x.tmp.Path()}, {"src", x.Src(1)}}),
              0);
    ASSERT_TRUE(PumpUntil([&] { return x.c.Core.FileCount > 0; }));
    x.c.ForceRequest(1);
    x.c.Tick();
    ASSERT_NE(x.Task().BuThread, nullptr);
    EXPECT_EQ(x.c.Core.FileCount, 0);
    (x.c.*way.End)();
    EXPECT_FALSE(x.c.Core.HasThreads());
    EXPECT_EQ(Host("gzip -t {gz}", {{"gz", x.Copy(L"big.bin.gz")}}), 0);
    const std::string log = testsupport::ReadBytes(x.tmp / L"Sentrel 2024-05-17.log");
    EXPECT_THAT(log, HasSubstr("big.bin"));
    EXPECT_EQ(x.Task().DirWatch, nullptr);
  }
}

TEST(MonitorControl, CommandLine) {
  const struct {
    std::vector<std::wstring> Args;
    bool Hide, Dark, Force;
  } cases[] = {{{L"/f"}, false, false, true},       {{L"-forc"}, false, false, true},
               {{L"/h"}, true, false, false},       {{L"/d"}, false, true, false},
               {{L"/HIDE", L"/force"}, true, false, true},
               {{L"/forced", L"/x", L"hide", L"/"}, false, false, false}};
  for (const auto& t : cases) {
    const TSentrelOptions o = ReadSentrelOptions(t.Args);
    EXPECT_EQ(o.Hide, t.Hide) << t.Args[0];
    EXPECT_EQ(o.Dark, t.Dark) << t.Args[0];
    EXPECT_EQ(o.Force, t.Force) << t.Args[0];
  }
}

TEST(MonitorControl, IntervalControls) {
  const struct {
    int Stored;
    TIntervalSetting Shown;
  } stored[] = {{7250, {iuHours, 2, 1, 12, 1}},   {450, {iuMinutes, 7, 1, 360, 1}}, {45, {iuSeconds, 45, 5, 295, 5}},
                {-1, {iuMinutes, 10, 1, 360, 1}}, {0, {iuMinutes, 10, 1, 360, 1}},  {3600, {iuHours, 1, 1, 12, 1}},
                {60, {iuMinutes, 1, 1, 360, 1}},  {1800, {iuMinutes, 30, 1, 360, 1}}};
  for (const auto& t : stored) EXPECT_EQ(IntervalSetting(t.Stored), t.Shown) << t.Stored;
  EXPECT_EQ(GetIntervalSeconds(true, 45, iuSeconds), 45);
  EXPECT_EQ(GetIntervalSeconds(true, 7, iuMinutes), 420);
  EXPECT_EQ(GetIntervalSeconds(true, 2, iuHours), 7200);
  EXPECT_EQ(GetIntervalSeconds(false, 2, iuHours), -1);
  EXPECT_EQ(UnitDefaults(iuSeconds), (TIntervalSetting{iuSeconds, 30, 5, 295, 5}));
  EXPECT_EQ(UnitDefaults(iuMinutes), (TIntervalSetting{iuMinutes, 10, 1, 360, 1}));
  EXPECT_EQ(UnitDefaults(iuHours), (TIntervalSetting{iuHours, 1, 1, 12, 1}));
}
