// The wrapper over Wine's real Task Scheduler: what Wine implements
// (service state, security, connecting, the root folder, new definitions,
// registering, GetTask, deleting, registration info and settings) is used
// for real; the parts Wine lacks come from the definition double. The task
// file Wine writes is read back by Python's xml.etree on the Linux side.
#include "platform/rtl/Win.h"
#include "scheduling/SchedCom.h"
#include "scheduling/ui/SelSchedTaskDlg.h"
#include "scheduling/ui/TaskSchedForm.h"
#include "foundation/IniFileUtils.h"
#include "foundation/QvCommandLine.h"
#include "foundation/QvUtils.h"
#include "foundation/ui/InputTextDlg.h"
#include "scheduling/WinTask.h"
#include "scheduling/tests/SchedDouble.h"
#include "scheduling/tests/WineScheduler.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/ChildProcess.h"
#include "tools/testsupport/Skips.h"
#include "tools/testsupport/TestSupport.h"

#include <winsvc.h>

#include <gtest/gtest.h>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

using namespace scheddouble;
using namespace winsched;

namespace {

// The "Part.Name=value" lines of task_file.py.
std::set<std::string> TaskFileValues(const std::wstring& TaskFile, const std::wstring& WorkDir) {
  const std::wstring result = WorkDir + L"\\values.txt";
  std::string dir = __FILE__;
  dir.erase(dir.find_last_of("/\\") + 1);
  const std::string cmd = "/usr/bin/python3 " + testsupport::ShellQuote(dir + "task_file.py") + " " +
                          testsupport::ShellQuote(testsupport::UnixPath(result)) + " " +
                          testsupport::ShellQuote(testsupport::UnixPath(TaskFile));
  std::set<std::string> values;
  if (testsupport::RunHostShell(cmd) != 0 || !testsupport::FileExists(result)) return values;
  std::istringstream lines(testsupport::ReadBytes(result));
  for (std::string line; std::getline(lines, line);) values.insert(line);
  return values;
}

class WineScheduler : public testing::Test {
 protected:
  void SetUp() override {
    if (!UnderWine()) SUITE_SKIP(WindowsBehavesOtherwise) << "; docs/TaskScheduler-Windows-checks.md has Windows' checks";
    ASSERT_TRUE(ScheduleRuns()) << "the service \"Schedule\" does not run";
    ASSERT_EQ(S_OK, ConnectTaskScheduler(scheduler_));
    ASSERT_TRUE(scheduler_->TaskFolder());
  }
  void TearDown() override {
    // A task left by a failed check goes too.
    if (scheduler_ && !name_.empty()) CodeOf([&] { scheduler_->TaskFolder()->RootFolder()->DeleteTask(name_, 0); });
  }

  TComInit com_;
  std::unique_ptr<TWinTaskScheduler> scheduler_;
  std::wstring name_;
};

}  // namespace

TEST_F(WineScheduler, RegisterFindAndDeleteATask) {
  TWinTaskFolder& folder = *scheduler_->TaskFolder();
  EXPECT_EQ(L"", folder.FolderName());
  EXPECT_EQ(L"\\", folder.FolderPath());
  EXPECT_EQ(0, folder.TaskCount());  // Wine lists nothing

  std::unique_ptr<TWinTask> made = scheduler_->NewTask();
  auto* com = dynamic_cast<TComSchedDefinition*>(made->Definition().get());
  ASSERT_TRUE(com);
  EXPECT_EQ(tcWin7, made->Settings().Compatibility());  // the prefix reports Windows 7
  auto parts = std::make_shared<TDefinitionDouble>();
  TWinTask task(std::make_shared<TWineDefinition>(TComPtr<ITaskDefinition>(com->Com()), parts));
  task.Refresh();

  const TDateTime created = EncodeDateTime(2024, 5, 1, 10, 30, 0, 0);
  task.SetDescription(L"Weekly backup of the documents");
  task.SetAuthor(L"PC\\bob");
  task.SetDate(created);
  task.SetUserData(L"Schedule-Weekly");
  task.SetLogonType(ltToken);
  TWinTaskAction& action = task.NewAction(taExec);
  action.SetPath(L"C:\\Tools\\Almanor.exe");
  action.SetArguments(L"Weekly");
  TWinTaskTrigger& trigger = task.NewTrigger(ttWeekly);
  trigger.SetDaysOfWeek(0x22);
  TWinTaskSettings& settings = task.Settings();
  settings.SetExecutionTimeLimit(25);
  settings.SetPriority(tpLower);
  settings.SetDeleteExpiredTaskAfter(0);
  settings.SetRunIfMissed(true);
  settings.SetWakeToRun(true);
  settings.SetMultipleInstances(miQueue);
  settings.SetStopOnBatteries(false);

  // Read back from Wine's objects.
  EXPECT_EQ(L"Weekly backup of the documents", task.Description());
  EXPECT_EQ(L"PC\\bob", task.Author());
  EXPECT_DOUBLE_EQ(created, task.Date());
  EXPECT_EQ(25u, settings.ExecutionTimeLimit());
  EXPECT_EQ(tpLower, settings.Priority());
  EXPECT_EQ(0, settings.DeleteExpiredTaskAfter());
  EXPECT_EQ(miQueue, settings.MultipleInstances());
  EXPECT_TRUE(settings.RunIfMissed());
  EXPECT_EQ(3, parts->Principal_->Ints[TPrincipalProp::LogonType]);
  EXPECT_EQ(0x22, parts->Triggers_->Items.at(0)->Ints[TTriggerProp::DaysOfWeek]);

  name_ = L"Companion check " + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
  // Registered, but not listed: no error, no index.
  EXPECT_EQ(-1, folder.RegisterTask(name_, task, L"bob", L"secret"));
  EXPECT_EQ(0, folder.ErrorCode()) << WideToUtf8(folder.ErrorMessage());
  std::shared_ptr<TSchedRegisteredTask> found;
  ASSERT_EQ(S_OK, CodeOf([&] { found = folder.RootFolder()->GetTask(name_); }));
  EXPECT_EQ(name_, found->Name());

  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring file = std::wstring(system) + L"\\Tasks\\" + name_;
  ASSERT_TRUE(testsupport::FileExists(file));
  testsupport::TempDir dir;
  const std::set<std::string> values = TaskFileValues(file, dir.Path());
  for (const char* expected : {
           "Task=Task",
           "RegistrationInfo.Description=Weekly backup of the documents",
           "RegistrationInfo.Author=PC\\bob",
           "RegistrationInfo.Date=2024-05-01T10:30:00",
           "Settings.ExecutionTimeLimit=P1DT1H",
           "Settings.Priority=7",
           "Settings.DeleteExpiredTaskAfter=PT0S",
           "Settings.StartWhenAvailable=true",
           "Settings.WakeToRun=true",
           "Settings.MultipleInstancesPolicy=Queue",
           "Settings.StopIfGoingOnBatteries=false",
       })
    EXPECT_EQ(1u, values.count(expected)) << expected;

  EXPECT_TRUE(folder.DeleteTask(name_));
  EXPECT_EQ(0, folder.ErrorCode());
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), CodeOf([&] { folder.RootFolder()->GetTask(name_); }));
  EXPECT_FALSE(testsupport::FileExists(file));
  // Deleting it again is the scheduler's error.
  EXPECT_FALSE(folder.DeleteTask(name_));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), folder.ErrorCode());
  name_.clear();
}

TEST_F(WineScheduler, ExecActionAndDailyTriggerAtTheComImplementation) {
  std::unique_ptr<TWinTask> made = scheduler_->NewTask();
  TSchedDefinition& def = *made->Definition();

  const std::shared_ptr<TSchedTriggers> triggers = def.Triggers();
  std::shared_ptr<TSchedTrigger> daily;
  ASSERT_EQ(S_OK, CodeOf([&] { daily = triggers->Create(TASK_TRIGGER_DAILY); }));
  daily->SetText(TTriggerProp::StartBoundary, L"2024-05-06T08:00:00Z");
  daily->SetInt(TTriggerProp::DaysInterval, 3);
  EXPECT_EQ(L"2024-05-06T08:00:00Z", daily->Text(TTriggerProp::StartBoundary));
  EXPECT_EQ(3, daily->Int(TTriggerProp::DaysInterval));
  // A daily trigger has no weekly properties: asked for, the interface is missing.
  EXPECT_EQ(E_NOINTERFACE, CodeOf([&] { daily->Int(TTriggerProp::DaysOfWeek); }));
  // What Wine lacks, and the doubles stand in for.
  EXPECT_EQ(E_NOTIMPL, CodeOf([&] { daily->Int(TTriggerProp::Type); }));
  EXPECT_EQ(E_NOTIMPL, CodeOf([&] { daily->Text(TTriggerProp::RepetitionInterval); }));
  EXPECT_EQ(E_NOTIMPL, CodeOf([&] { triggers->Count(); }));
  EXPECT_EQ(E_NOTIMPL, CodeOf([&] { triggers->Create(TASK_TRIGGER_WEEKLY); }));
  EXPECT_EQ(E_NOTIMPL, CodeOf([&] { def.Settings()->IdleSettings(); }));

  std::shared_ptr<TSchedAction> exec;
  ASSERT_EQ(S_OK, CodeOf([&] { exec = def.Actions()->Create(TASK_ACTION_EXEC); }));
  exec->SetText(TActionProp::Path, L"\"C:\\My Tools\\Almanor.exe\"");
  exec->SetText(TActionProp::Arguments, L"Weekly /hide");
  EXPECT_EQ(L"\"C:\\My Tools\\Almanor.exe\"", exec->Text(TActionProp::Path));
  EXPECT_EQ(L"Weekly /hide", exec->Text(TActionProp::Arguments));
  EXPECT_EQ(TASK_ACTION_EXEC, exec->Int(TActionProp::Type));
  // Texts and numbers are asked in their own form.
  EXPECT_EQ(E_INVALIDARG, CodeOf([&] { exec->Int(TActionProp::Path); }));
}

TEST_F(WineScheduler, TheTaskListHasNothingToShow) {
  // Wine lists no tasks: the dialog returns stNoTask before it shows, and the
  // numbers it was given stay as they were.
  bool shown = false;
  PushModalHandler([&shown](TForm& F) {
    shown = true;
    F.ModalResult = mrCancel;
  });
  int task = 4, trigger = 2;
  EXPECT_EQ(stNoTask, SelectScheduledTask(L"Alternating schedule", *scheduler_, L"Almanor.exe", task, trigger));
  EXPECT_FALSE(shown);
  EXPECT_EQ(1u, PendingModalHandlers());
  ClearModalHandlers();
  EXPECT_EQ(4, task);
  EXPECT_EQ(2, trigger);
}

namespace {

// The command lines the stand-in main program recorded in LogFile.
std::vector<std::wstring> RecordedCommandLines(const std::wstring& LogFile) {
  std::vector<std::wstring> lines;
  if (!testsupport::FileExists(LogFile)) return lines;
  const std::string log = testsupport::ReadBytes(LogFile);
  for (size_t pos = 0; (pos = log.find("cmdline: ", pos)) != std::string::npos;) {
    pos += 9;
    const size_t end = log.find('\n', pos);
    lines.push_back(Utf8ToWide(log.substr(pos, end - pos)));
  }
  return lines;
}

}  // namespace

// New tasks of the three programs, copied into a folder with a blank in its
// name, through the wizard on Wine's connection: registration info and
// settings go to Wine, user data, principal, trigger and program action to
// the double composed with Wine's definition. Then Almanor's task is run as
// the scheduler would start it, with the stand-in main program beside it.
TEST_F(WineScheduler, WizardRegistersTheProgramsTasks) {
  testsupport::TempDir dir;
  const std::wstring folder = dir / L"Companion Suite\\";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  for (const wchar_t* exe : {L"Tellvane.exe", L"Ostrelo.exe", L"Almanor.exe"})
    ASSERT_TRUE(CopyFileW((testsupport::ExeFolder() + L"\\" + exe).c_str(), (folder + exe).c_str(), FALSE))
        << WideToUtf8(exe) << ": build the programs first";
  testsupport::InstallStandin(folder.substr(0, folder.size() - 1));

  // Almanor's settings with the schedule Daily (3 cycles of 4 steps) of a
  // backup task, and the options Almanor hands the wizard (DefOptions).
  const std::wstring ini = folder + L"planner settings.ini", task = folder + L"Daily task.buj";
  testsupport::WriteBytes(task, "[Global]\r\n");
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, true);
    f.WriteInteger(L"Config", L"Count", 1);
    f.WriteString(L"Sched00", L"Name", L"Daily");
    f.WriteString(L"Sched00", L"Task", task);
    f.WriteInteger(L"Sched00", L"Cycles", 3);
    f.WriteInteger(L"Sched00", L"Steps", 4);
    f.WriteInteger(L"Sched00", L"FirstDay", 0);
    f.WriteBool(L"Sched00", L"Differential", false);
    f.UpdateFile();
  }
  const std::wstring defOptions = FormatOption(L"hide") + FormatOptionValue(L"logmode", L"1") +
                                  FormatOptionValue(L"ini", ini);
  const std::wstring tellvane = L"\"default\"" + MailBackupStatusOptions(spDelay, 3, false);
  const std::wstring ostrelo = L"Daily,\"Week end\" /parallel /logmode:1";
  const struct {
    const wchar_t* Exe;
    TQvAction Action;
    std::wstring Task, Options, Typed, Name, Tag, Arguments;
  } cases[] = {
      {L"Tellvane.exe", paTellvane, L"default", tellvane, L"", L"Thunderbird Backup-default", L"Tellvane-default",
       tellvane},
      {L"Ostrelo.exe", paStarter, L"Groups", ostrelo, L"", L"Starter-Groups", L"Starter-Groups", ostrelo},
      {L"Almanor.exe", paSchedule, L"Daily", defOptions, L"/delay:1", L"Schedule-Daily", L"Schedule-Daily",
       L"Daily  /hide /prompt:delay /wait:3 \"/ini:" + ini + L"\" /logmode:1 /delay:1"},
  };
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  std::wstring almanorPath, almanorArgs;
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Name));
    auto form = MakeForm<TTaskScheduleDialog>();
    TTaskScheduleWizard& w = form->Wizard;
    w.ExePath = folder + c.Exe;
    w.CurrentUser = L"bob";
    w.DomainUser = L"PC\\bob";
    auto parts = std::make_shared<TDefinitionDouble>();
    w.NewDefinition = [&]() { return NewWineTask(*scheduler_, parts); };
    w.InitTaskScheduler(scheduler_.get());
    if (c.Action != paSchedule && c.Action != paStarter) {
      PushModalHandler([&](TForm& F) {
        dynamic_cast<TInputTextDialog&>(F).ModalResult = mrOk;
      });
    }
    const std::wstring typed = c.Typed;
    PushModalHandler([typed](TForm& F) {
      auto& d = dynamic_cast<TTaskScheduleDialog&>(F);
      if (d.pcMain->ActivePage() == d.tsProgram) {
        d.edUserOptions->SetText(typed);
        d.btnNext->Click();
      }
      d.btnNext->Click();
      d.btnNext->Click();
    });
    name_ = c.Name;
    int taskNr = 0, trgNr = 0;
    ASSERT_EQ(1, w.Execute(-1, c.Action, folder, c.Task, c.Options, taskNr, trgNr, false));
    ASSERT_EQ(1u, parts->Actions_->Items.size());
    const std::wstring path = parts->Actions_->Items[0]->Texts[TActionProp::Path];
    const std::wstring args = parts->Actions_->Items[0]->Texts[TActionProp::Arguments];
    EXPECT_EQ(L"\"" + folder + c.Exe + L"\"", path);
    EXPECT_EQ(c.Arguments, args);
    EXPECT_EQ(L"", parts->Actions_->Items[0]->Texts[TActionProp::WorkingDirectory]);
    EXPECT_EQ(c.Tag, parts->DataText);
    EXPECT_EQ(L"PC\\bob", parts->Principal_->Texts[TPrincipalProp::UserId]);
    ASSERT_EQ(1u, parts->Triggers_->Items.size());
    EXPECT_EQ(2, parts->Triggers_->Items[0]->Ints[TTriggerProp::Type]);
    if (c.Action == paSchedule) {
      almanorPath = path;
      almanorArgs = args;
    }

    const std::wstring file = std::wstring(system) + L"\\Tasks\\" + c.Name;
    ASSERT_TRUE(testsupport::FileExists(file));
    testsupport::TempDir values;
    const std::set<std::string> read = TaskFileValues(file, values.Path());
    EXPECT_EQ(1u, read.count("RegistrationInfo.Description=This task was created by Velmora"));
    EXPECT_EQ(1u, read.count("RegistrationInfo.Author=bob"));
    EXPECT_TRUE(scheduler_->TaskFolder()->DeleteTask(c.Name));
    EXPECT_FALSE(testsupport::FileExists(file));
    name_.clear();
  }

  // The scheduler starts the stored path with the stored arguments, in its
  // own folder when the task names none.
  ASSERT_FALSE(almanorPath.empty());
  const std::wstring log = dir / L"standin.log";
  testsupport::TChild almanor;
  ASSERT_TRUE(almanor.Start(almanorPath + L" " + almanorArgs, {{L"VELMORA_STANDIN_LOG", log}}, system));
  // Its timed boxes close themselves, and the program ends on its own.
  EXPECT_EQ(0, almanor.Wait(120000));
  EXPECT_EQ((std::vector<std::wstring>{PlannerRunCommandLine(
                folder + L"Velmora.exe",
                PlannerRunArguments(task, pmFull, L"Bu01F", L" /hide /prompt:delay /wait:3 /logmode:1"))}),
            RecordedCommandLines(log));
}

namespace {

std::wstring WithoutAccelerator(std::wstring Text) {
  std::erase(Text, L'&');
  return Text;
}

// A visible, enabled button of process Pid captioned Caption (without its
// accelerator) in a top-level window whose caption starts with Window.
HWND FindButton(DWORD Pid, const std::wstring& Window, const std::wstring& Caption) {
  struct TButtonSearch {
    const std::wstring& Caption;
    HWND Found = nullptr;
  } s{Caption};
  for (HWND top : testsupport::TopWindowsOf(Pid, true)) {
    wchar_t caption[256] = {};
    GetWindowTextW(top, caption, 256);
    if (!std::wstring(caption).starts_with(Window)) continue;
    EnumChildWindows(
        top,
        [](HWND Child, LPARAM P) -> BOOL {
          auto* s = reinterpret_cast<TButtonSearch*>(P);
          wchar_t text[256] = {};
          GetWindowTextW(Child, text, 256);
          if (!IsWindowVisible(Child) || !IsWindowEnabled(Child) || WithoutAccelerator(text) != s->Caption) return TRUE;
          s->Found = Child;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&s));
    if (s.Found) return s.Found;
  }
  return nullptr;
}

// Waits (generously: a loaded machine starts programs slowly) while the
// process runs until Found gives something.
template <class F>
auto WaitWhileRunning(const testsupport::TChild& Process, F Found) {
  for (int i = 0; i < 1200 && Process.Running(); ++i) {
    if (auto r = Found()) return r;
    Sleep(50);
  }
  return decltype(Found()){};
}

}  // namespace

// What a user does: Almanor's window creates the scheduled task of its
// schedule through the wizard's pages, on Wine's own scheduler. Wine lacks
// the principal's and the user data's setters, which leave their defaults,
// and implements of a daily trigger only its start, Enabled and interval:
// the wizard writes no end, repetition or time limit the user did not set,
// so the task registers. Read back: its name, and the registration info and
// settings of the task file (Wine's file holds no actions and no triggers:
// its writer and reader of those parts are stubs).
TEST_F(WineScheduler, AlmanorsWindowRegistersItsTaskOnWinesScheduler) {
  testsupport::TempDir dir;
  const std::wstring program = dir / L"Almanor.exe", ini = dir / L"planner.ini", task = dir / L"Evening.buj";
  ASSERT_TRUE(CopyFileW((testsupport::ExeFolder() + L"\\Almanor.exe").c_str(), program.c_str(), FALSE))
      << "build the target Almanor first";
  ASSERT_TRUE(CopyFileW(testsupport::StandinPath().c_str(), (dir / L"Velmora.exe").c_str(), FALSE));
  testsupport::WriteBytes(task, "[Global]\r\n");
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, true);
    f.WriteString(L"Config", L"JobDir", dir.Path() + L"\\");
    f.WriteInteger(L"Config", L"Count", 1);
    f.WriteString(L"Sched00", L"Name", L"Evening");
    f.WriteString(L"Sched00", L"Task", task);
    f.WriteInteger(L"Sched00", L"Cycles", 2);
    f.WriteInteger(L"Sched00", L"Steps", 3);
    f.UpdateFile();
  }
  name_ = L"Schedule-Evening";
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring file = std::wstring(system) + L"\\Tasks\\" + name_;
  ASSERT_FALSE(testsupport::FileExists(file));

  testsupport::TChild almanor;
  ASSERT_TRUE(almanor.Start(L"\"" + program + L"\" \"/ini:" + ini + L"\""));
  const DWORD pid = almanor.Pid();
  const HWND create = WaitWhileRunning(almanor, [&] { return FindButton(pid, L"", L"Create Windows Scheduled Task"); });
  ASSERT_TRUE(create) << WideToUtf8(almanor.Windows());
  PostMessageW(create, BM_CLICK, 0, 0);
  for (const wchar_t* button : {L"Next", L"Next", L"Done"}) {
    const HWND next = WaitWhileRunning(
        almanor, [&] { return FindButton(pid, L"Windows Scheduled Task Wizard", button); });
    ASSERT_TRUE(next) << WideToUtf8(button) << ": " << WideToUtf8(almanor.Windows());
    PostMessageW(next, BM_CLICK, 0, 0);
  }
  EXPECT_TRUE(WaitWhileRunning(almanor, [&] { return testsupport::FileExists(file); }))
      << WideToUtf8(almanor.Windows());
  EXPECT_TRUE(WaitWhileRunning(almanor, [&] {
    return almanor.Windows().find(L"Windows Scheduled Task Wizard") == std::wstring::npos;
  })) << WideToUtf8(almanor.Windows());
  const std::wstring windows = almanor.Windows();
  EXPECT_EQ(std::wstring::npos, windows.find(L"[Error]")) << WideToUtf8(windows);

  std::shared_ptr<TSchedRegisteredTask> found;
  ASSERT_EQ(S_OK, CodeOf([&] { found = scheduler_->TaskFolder()->RootFolder()->GetTask(name_); }));
  EXPECT_EQ(name_, found->Name());
  testsupport::TempDir values;
  const std::set<std::string> read = TaskFileValues(file, values.Path());
  EXPECT_EQ(1u, read.count("RegistrationInfo.Description=This task was created by Velmora"));
  EXPECT_EQ(1u, read.count("Settings.Enabled=true")) << read.size();

  PostMessageW(GetAncestor(create, GA_ROOT), WM_CLOSE, 0, 0);
  EXPECT_EQ(0, almanor.Wait(60000)) << WideToUtf8(almanor.Windows());
  EXPECT_TRUE(scheduler_->TaskFolder()->DeleteTask(name_));
  EXPECT_FALSE(testsupport::FileExists(file));
  name_.clear();
}
