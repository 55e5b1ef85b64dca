// The unattended run from the planner's command line to the main program and
// back into the settings file: through the main form in this process (with
// the clock, the boxes, the logon and the event log as doubles), and through
// Almanor.exe itself.
#include "platform/rtl/Win.h"
#include "planner/ui/MainForm.h"
#include "planner/Events.h"
#include "planner/tests/PlannerFixture.h"
#include "foundation/SystemInfo.h"
#include "tools/testsupport/ChildProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>

using namespace plannertest;

namespace {

// A folder with a blank in its name holding the main program (the stand-in),
// a backup task and the planner's settings with the schedules Daily (3 x 4,
// incremental) and Weekly (2 x 7, full on Mondays, differential).
class TRunFolder {
 public:
  TRunFolder() {
    EXPECT_TRUE(CreateDirectoryW(Path.c_str(), nullptr));
    EXPECT_TRUE(CopyFileW(testsupport::StandinPath().c_str(), MainProgram.c_str(), FALSE));
    testsupport::WriteBytes(Task, "[Global]\r\n");
    TSchedTask daily, weekly;
    daily.SName = L"Daily";
    daily.Task = Task;
    daily.Cycles = 3;
    daily.Steps = 4;
    daily.FirstDay = 0;
    daily.Diff = false;
    weekly.SName = L"Weekly";
    weekly.Task = Task;
    WritePlannerIni(Ini, {daily, weekly});
  }

  testsupport::TempDir Dir;
  const std::wstring Path = Dir / L"run dir";
  const std::wstring MainProgram = Path + L"\\Velmora.exe";
  const std::wstring Task = Path + L"\\Weekly task.buj";
  const std::wstring Ini = Path + L"\\planner.ini";
  const std::wstring Log = Path + L"\\standin.log";
};

// The settings of a run folder with one schedule, Daily, of 1073741824
// cycles of 2 steps (2^31 steps in all), under a Count of 2147483647.
void WriteHostileSettings(const TRunFolder& Run) {
  TSchedTask daily;
  daily.SName = L"Daily";
  daily.Task = Run.Task;
  daily.Cycles = 1073741824;
  daily.Steps = 2;
  daily.FirstDay = 0;
  WritePlannerIni(Run.Ini, {daily});
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(Run.Ini);
  ini.WriteInteger(L"Config", L"Count", 2147483647);
  ini.UpdateFile();
}

const wchar_t HostileError[] = L"Invalid number of cycles (1073741824) or steps per cycle (2)!";

// A visible top-level window of process Pid that shows a static text.
struct TFoundBox {
  DWORD Pid = 0;
  HWND Box = nullptr;
  std::wstring Text;
};

BOOL CALLBACK FindStaticText(HWND Child, LPARAM Lp) {
  auto* f = reinterpret_cast<TFoundBox*>(Lp);
  wchar_t cls[32] = {}, text[1024] = {};
  GetClassNameW(Child, cls, 32);
  if (lstrcmpiW(cls, L"Static") != 0 || GetWindowTextW(Child, text, 1024) <= 0) return TRUE;
  f->Text = text;
  return FALSE;
}

BOOL CALLBACK FindBox(HWND Top, LPARAM Lp) {
  auto* f = reinterpret_cast<TFoundBox*>(Lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(Top, &pid);
  if (pid != f->Pid || !IsWindowVisible(Top)) return TRUE;
  EnumChildWindows(Top, FindStaticText, Lp);
  if (f->Text.empty()) return TRUE;
  f->Box = Top;
  return FALSE;
}

// Waits (generously: a loaded machine starts programs slowly) while the
// process runs until it shows a box.
TFoundBox WaitForBox(const testsupport::TChild& Process) {
  TFoundBox found;
  found.Pid = Process.Pid();
  for (int i = 0; i < 1200 && Process.Running(); ++i) {
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&found));
    if (found.Box) break;
    Sleep(50);
  }
  return found;
}

// The editor's window of process Pid: top-level, visible, with the editor's caption.
struct TWindows {
  DWORD Pid = 0;
  HWND Editor = nullptr;
  std::vector<HWND> Others;  // boxes and dialogs
};

BOOL CALLBACK ListWindows(HWND Top, LPARAM Lp) {
  auto* w = reinterpret_cast<TWindows*>(Lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(Top, &pid);
  if (pid != w->Pid || !IsWindowVisible(Top)) return TRUE;
  wchar_t caption[256] = {};
  GetWindowTextW(Top, caption, 256);
  if (std::wstring(caption).starts_with(L"Configure backup schedules"))
    w->Editor = Top;
  else
    w->Others.push_back(Top);
  return TRUE;
}

// Closes the editor as its user would, until the program has ended: every
// box first (their texts are returned in order), then the editor's window.
std::vector<std::wstring> CloseEditor(const testsupport::TChild& Process) {
  std::vector<std::wstring> texts;
  std::vector<HWND> closed;
  for (int i = 0; i < 2400 && Process.Running(); ++i) {
    TWindows w;
    w.Pid = Process.Pid();
    EnumWindows(ListWindows, reinterpret_cast<LPARAM>(&w));
    if (!w.Others.empty()) w.Editor = nullptr;  // a box first
    for (HWND h : w.Others) {
      if (std::find(closed.begin(), closed.end(), h) != closed.end()) continue;
      TFoundBox box;
      EnumChildWindows(h, FindStaticText, reinterpret_cast<LPARAM>(&box));
      texts.push_back(box.Text);
      closed.push_back(h);
      PostMessageW(h, WM_CLOSE, 0, 0);
    }
    if (w.Editor && std::find(closed.begin(), closed.end(), w.Editor) == closed.end()) {
      closed.push_back(w.Editor);
      PostMessageW(w.Editor, WM_CLOSE, 0, 0);
    }
    Sleep(50);
  }
  return texts;
}

// Almanor.exe copied into the run folder.
std::wstring ProgramIn(const TRunFolder& Run) {
  const std::wstring almanor = testsupport::ExeFolder() + L"\\Almanor.exe";
  EXPECT_TRUE(testsupport::FileExists(almanor)) << "build the target Almanor first";
  const std::wstring program = Run.Path + L"\\Almanor.exe";
  EXPECT_TRUE(CopyFileW(almanor.c_str(), program.c_str(), FALSE));
  return program;
}

}  // namespace

TEST(Almanor, WeeklyScheduleRunFromTheCommandLine) {
  TRunFolder run;
  TCurrentFolder cwd(run.Path);  // where the planner finds the main program
  TEnvVar logVar(L"VELMORA_STANDIN_LOG", run.Log);
  testsupport::TRecorder boxes{raCancel};
  TEventRecorder events;
  TLogonDouble lsa;
  lsa.UserName = GetCurrentUserName();
  TEventSourceKey source(L"Velmora");
  const TDateTime monday = EncodeDateTime(2024, 1, 8, 6, 0, 0, 0);
  TFixedClock clock(monday);
  const std::wstring head = L"\"" + run.MainProgram + L"\" \"" + run.Task + L"\" /startapp:almanor";

  // Almanor.exe Weekly /ini:<folder>\planner.ini, with options for the main program.
  const std::vector<std::wstring> args{L"Weekly", L"/ini:" + run.Ini, L"/delay:2", L"-hide", L"/logmode:2"};
  auto form = MakeForm<THauptForm>(args);
  EXPECT_EQ(run.MainProgram, form->QvPath);
  EXPECT_TRUE(form->CheckSchedule());
  std::vector<std::wstring> lines = WaitForCommandLines(run.Log, 1);
  EXPECT_EQ((std::vector<std::wstring>{head + L" /mode:full /backupdir:BuMo1F /force -hide /logmode:2"}), lines);
  std::vector<TUserReport> seen = boxes.Take();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(L"Backup started for schedule: Weekly\r\nBackup task: " + run.Task + L"\r\nMode: Full / Step: 1",
            seen[0].Text);
  EXPECT_EQ(2, seen[0].Timeout);
  EXPECT_EQ((TStoredState{2, 1, DayNumber(monday)}), StoredState(run.Ini, 1));
  EXPECT_EQ((TStoredState{0, 0, 0}), StoredState(run.Ini, 0));

  // A second run the same day only says so, in a box that closes itself.
  form = MakeForm<THauptForm>(args);
  EXPECT_TRUE(form->CheckSchedule());
  seen = boxes.Take();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(L"Backup already done for this day!\r\nSchedule: Weekly\r\nBackup task: " + run.Task, seen[0].Text);
  EXPECT_EQ(2, seen[0].Timeout);
  EXPECT_EQ(mdtInformation, seen[0].Kind);
  EXPECT_EQ((TStoredState{2, 1, DayNumber(monday)}), StoredState(run.Ini, 1));

  // Under a batch logon on Tuesday: the default options, the reports as events.
  lsa.LogonType = Batch;
  clock.Set(monday + 1);
  form = MakeForm<THauptForm>(std::vector<std::wstring>{L"Weekly", L"/ini:" + run.Ini});
  EXPECT_TRUE(form->CheckSchedule());
  lines = WaitForCommandLines(run.Log, 2);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(head + L" /mode:differential /backupdir:BuTu1D /force /hide /logmode:1 \"/ini:" + run.Ini + L"\"",
            lines[1]);
  EXPECT_EQ((TStoredState{3, 1, DayNumber(monday) + 1}), StoredState(run.Ini, 1));

  form = MakeForm<THauptForm>(std::vector<std::wstring>{L"Weekly", L"/ini:" + run.Ini});
  EXPECT_TRUE(form->CheckSchedule());
  form = MakeForm<THauptForm>(std::vector<std::wstring>{L"Monthly", L"/ini:" + run.Ini});
  EXPECT_TRUE(form->CheckSchedule());
  EXPECT_EQ((std::vector<TEvent>{
                {L"Velmora", EVENTLOG_INFORMATION_TYPE, 2, EvBackupStarted, {L"Weekly", run.Task, L"Differential", L"2"}},
                {L"Velmora", EVENTLOG_INFORMATION_TYPE, 2, EvAlreadyDone, {L"Weekly", run.Task}},
                {L"Velmora", EVENTLOG_ERROR_TYPE, 2, EvScheduleNotFound, {L"Monthly", run.Ini}},
            }),
            events.Take());
  EXPECT_TRUE(boxes.Reports.empty());
  EXPECT_EQ(2u, RecordedCommandLines(run.Log).size());
}

TEST(Almanor, ProgramRunsAScheduleWithoutShowingItsWindow) {
  const std::wstring almanor = testsupport::ExeFolder() + L"\\Almanor.exe";
  ASSERT_TRUE(testsupport::FileExists(almanor)) << "build the target Almanor first";
  TRunFolder run;
  const std::wstring program = run.Path + L"\\Almanor.exe";
  ASSERT_TRUE(CopyFileW(almanor.c_str(), program.c_str(), FALSE));

  // The program reads the real clock: the day of the run lies between these.
  const int before = DayNumber(Date());
  testsupport::TChild child;
  ASSERT_TRUE(child.Start(L"\"" + program + L"\" Daily \"/ini:" + run.Ini + L"\" /delay:1",
                          {{L"VELMORA_STANDIN_LOG", run.Log}, {L"VELMORA_STANDIN_EXIT", L""}}));
  // Its timed box closes itself, and the program ends on its own.
  EXPECT_EQ(0, child.Wait(120000)) << child.Windows();
  const int after = DayNumber(Date());

  EXPECT_EQ((std::vector<std::wstring>{L"\"" + run.MainProgram + L"\" \"" + run.Task +
                                       L"\" /startapp:almanor /mode:full /backupdir:Bu01F /force /hide "
                                       L"/logmode:1 \"/ini:" + run.Ini + L"\""}),
            WaitForCommandLines(run.Log, 1));
  const TStoredState state = StoredState(run.Ini, 0);
  EXPECT_EQ(2, state.NextCycle);
  EXPECT_EQ(0, state.LastFull);
  EXPECT_GE(state.LastDay, before);
  EXPECT_LE(state.LastDay, after);
  // Only the run stored its state: the window never closed, so the editor's
  // file was not written.
  EXPECT_EQ(L"none", TUnicodeIniFile::CreateForRead(run.Ini).ReadString(L"Unicode", L"Program", L"none"));
}

TEST(Almanor, ScheduleBeyondTheLimitsIsReportedAndNotRun) {
  TRunFolder run;
  WriteHostileSettings(run);
  TCurrentFolder cwd(run.Path);
  TEnvVar logVar(L"VELMORA_STANDIN_LOG", run.Log);
  testsupport::TRecorder boxes{raCancel};
  TEventRecorder events;
  TLogonDouble lsa;
  lsa.UserName = GetCurrentUserName();
  TEventSourceKey source(L"Velmora");
  TFixedClock clock(EncodeDateTime(2024, 1, 8, 6, 0, 0, 0));
  const std::wstring lines = L"\r\nSchedule: Daily\r\nBackup task: " + run.Task;

  auto form = MakeForm<THauptForm>(std::vector<std::wstring>{L"Daily", L"/ini:" + run.Ini});
  EXPECT_EQ(1u, form->Schedules.size());
  EXPECT_TRUE(form->CheckSchedule());
  std::vector<TUserReport> seen = boxes.Take();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(HostileError + lines, seen[0].Text);
  EXPECT_EQ(mdtError, seen[0].Kind);

  lsa.LogonType = Batch;
  form = MakeForm<THauptForm>(std::vector<std::wstring>{L"Daily", L"/ini:" + run.Ini});
  EXPECT_TRUE(form->CheckSchedule());
  EXPECT_EQ((std::vector<TEvent>{
                {L"Velmora", EVENTLOG_ERROR_TYPE, 2, EvStartFailed, {HostileError, L"Daily", run.Task}}}),
            events.Take());
  EXPECT_TRUE(boxes.Reports.empty());
  EXPECT_TRUE(RecordedCommandLines(run.Log).empty());
  EXPECT_EQ((TStoredState{0, 0, 0}), StoredState(run.Ini, 0));
}

TEST(Almanor, ProgramEndsWithTheErrorOfASettingsFileBeyondTheLimits) {
  const std::wstring almanor = testsupport::ExeFolder() + L"\\Almanor.exe";
  ASSERT_TRUE(testsupport::FileExists(almanor)) << "build the target Almanor first";
  TRunFolder run;
  WriteHostileSettings(run);
  const std::wstring program = run.Path + L"\\Almanor.exe";
  ASSERT_TRUE(CopyFileW(almanor.c_str(), program.c_str(), FALSE));

  testsupport::TChild child;
  ASSERT_TRUE(child.Start(L"\"" + program + L"\" Daily \"/ini:" + run.Ini + L"\"",
                          {{L"VELMORA_STANDIN_LOG", run.Log}, {L"VELMORA_STANDIN_EXIT", L""}}));
  // The error box, which nobody but the user closes.
  const TFoundBox box = WaitForBox(child);
  ASSERT_NE(nullptr, box.Box) << (child.Running() ? "no box" : "the program has ended");
  EXPECT_EQ(HostileError + (L"\r\nSchedule: Daily\r\nBackup task: " + run.Task), box.Text);
  PostMessageW(box.Box, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, child.Wait(60000)) << child.Windows();

  EXPECT_TRUE(RecordedCommandLines(run.Log).empty());
  EXPECT_EQ((TStoredState{0, 0, 0}), StoredState(run.Ini, 0));
}

TEST(Almanor, OptionsWithBlanksReachTheMainProgramAsOneItem) {
  TRunFolder run;
  const std::wstring program = ProgramIn(run);
  testsupport::TChild child;
  ASSERT_TRUE(child.Start(L"\"" + program + L"\" Daily \"/ini:" + run.Ini + L"\" /delay:1 \"/logdir:C:\\My Logs\" -hide",
                          {{L"VELMORA_STANDIN_LOG", run.Log}, {L"VELMORA_STANDIN_EXIT", L""}}));
  EXPECT_EQ(0, child.Wait(120000)) << child.Windows();
  EXPECT_EQ((std::vector<std::wstring>{L"\"" + run.MainProgram + L"\" \"" + run.Task +
                                       L"\" /startapp:almanor /mode:full /backupdir:Bu01F /force "
                                       L"\"/logdir:C:\\My Logs\" -hide"}),
            WaitForCommandLines(run.Log, 1));
}

// A settings file another program holds open without sharing while the
// editor starts: the editor says so, and closing it leaves the file as it was.
TEST(Almanor, EditorNeverWritesASettingsFileItCouldNotRead) {
  TRunFolder run;
  std::vector<TSchedTask> three(3);
  for (size_t i = 0; i < three.size(); ++i) {
    three[i].SName = L"S" + std::to_wstring(i);
    three[i].Task = run.Task;
  }
  WritePlannerIni(run.Ini, three);
  const std::string before = testsupport::ReadBytes(run.Ini);
  const std::wstring program = ProgramIn(run);
  HANDLE lock = CreateFileW(run.Ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  testsupport::TChild child;
  ASSERT_TRUE(child.Start(L"\"" + program + L"\" \"/ini:" + run.Ini + L"\""));
  // Released once the editor has tried to read it: what it read counts.
  const TFoundBox box = WaitForBox(child);
  CloseHandle(lock);
  ASSERT_NE(nullptr, box.Box) << (child.Running() ? "no box" : "the program has ended");
  const std::vector<std::wstring> texts = CloseEditor(child);
  EXPECT_EQ(0, child.Wait(60000)) << child.Windows();
  ASSERT_FALSE(texts.empty());
  EXPECT_THAT(texts[0], testing::HasSubstr(run.Ini));
  EXPECT_THAT(texts, testing::Contains(L"The backup schedules were not saved, because their file could not be "
                                       L"read:\r\n" + texts[0]));
  EXPECT_EQ(before, testsupport::ReadBytes(run.Ini));
}
