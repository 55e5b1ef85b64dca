// The connection, the root folder and its registered tasks over the service
// double: the order of the start function, what registering hands the
// scheduler, and how failures of the scheduler reach the caller.
#include "platform/rtl/Win.h"
#include "scheduling/WinTask.h"
#include "scheduling/TaskSchedDlg.h"
#include "scheduling/tests/SchedDouble.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/WinApiUtils.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace scheddouble;
using testsupport::TScopedHook;

namespace {

// HRESULT_FROM_WIN32 turns the Win32 code 2 into 0x80070002. The tests below expect it for a
// deleted task, a deleted folder and a path that is not there.
const HRESULT NotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
const HRESULT LogonFailure = static_cast<HRESULT>(0x8007052E);

TWinVersion Windows(DWORD Major, DWORD Minor) { return {VER_PLATFORM_WIN32_NT, Major, Minor, 0}; }

// A test gets its own double and a Windows version of 10.0. Folders and tasks are put into the
// double before connecting, because connecting already reads both lists; failures can be set at
// any later point through the Fail map of the log.
class Scheduler : public testing::Test {
 protected:
  // Connected over the double; the calls so far are forgotten.
  std::unique_ptr<TWinTaskScheduler> Connected() {
    std::unique_ptr<TWinTaskScheduler> s;
    // A failed connect is reported here but does not end the test, so the callers, which
    // dereference the result at once, rely on a double without a fatal failure set.
    EXPECT_EQ(S_OK, ConnectTaskScheduler(s));
    api_.Log->Take();
    return s;
  }
  // Reads the names through the folder object and not from the double, so a comparison shows what
  // the folder lists and in which order, even where the double holds more tasks.
  std::vector<std::wstring> Names(const TWinTaskFolder& F) {
    std::vector<std::wstring> n;
    for (int i = 0; i < F.TaskCount(); ++i) n.push_back(F.Tasks(i).TaskName());
    return n;
  }
  std::vector<std::wstring>& Calls() { return api_.Log->Calls; }

  // Holds for the whole test. A test that needs another version puts a second hook in an inner
  // scope; when that ends, 10.0 is back in force.
  TScopedHook version_{SetWinVersion, Windows(10, 0)};
  TSchedulerApiDouble api_;
};

}  // namespace

TEST_F(Scheduler, ConnectInItsOrder) {
  std::unique_ptr<TWinTaskScheduler> s;
  EXPECT_EQ(S_OK, ConnectTaskScheduler(s));
  ASSERT_TRUE(s);
  // The complete log is compared, so an added, missing or swapped call fails the test. The service
  // state is asked before COM security is set, and security is set before the service object is
  // created.
  EXPECT_EQ((std::vector<std::wstring>{
                L"ServiceState(\"\", \"schedule\")",
                L"CoInitializeSecurity(-1, 4, 3, 0)",
                L"CoInitializeSecurity(-1, 4, 3, 0)",  // the scheduler's own: too late, and accepted
                L"CreateService(\"\")",
                L"Service.Connect(empty, empty, empty, empty)",
                L"Service.GetFolder(\"\\\")",
                L"Root.GetTasks(0)",
                L"Tasks.get_Count()",
                L"Root.GetFolders(0)",
                L"Folders.get_Count()",
            }),
            api_.Log->Take());
  ASSERT_TRUE(s->TaskFolder());
  // The root has an empty name although its path is a backslash, so code that needs to address the
  // root has to use the path.
  EXPECT_EQ(L"", s->TaskFolder()->FolderName());
  EXPECT_EQ(L"\\", s->TaskFolder()->FolderPath());
  EXPECT_EQ(L"\\", s->Path());
}

TEST_F(Scheduler, ConnectFailures) {
  std::unique_ptr<TWinTaskScheduler> s;
  {
    TScopedHook xp(SetWinVersion, Windows(5, 1));
    EXPECT_EQ(TaskSchedulerNotAvailable, ConnectTaskScheduler(s));
    EXPECT_TRUE(api_.Log->Take().empty());  // nothing asked
  }
  for (BYTE state : {BYTE(1), BYTE(0)}) {  // stopped, or not readable
    api_.ServiceStates[L"schedule"] = state;
    // The state is checked before anything else is done: the log holds that one question and no
    // call to COM.
    EXPECT_EQ(TaskSchedulerNotRunning, ConnectTaskScheduler(s));
    EXPECT_EQ(std::vector<std::wstring>{L"ServiceState(\"\", \"schedule\")"}, api_.Log->Take());
  }
  api_.ServiceStates[L"schedule"] = SERVICE_RUNNING;

  api_.SecurityResult = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, ConnectTaskScheduler(s));
  EXPECT_FALSE(s);
  // The two calls are the question for the service state and the refused CoInitializeSecurity. The
  // start ends there and CreateService is not reached.
  EXPECT_EQ(2u, api_.Log->Take().size());

  // Security set before (by this process): the start goes on.
  api_.SecurityResult = RPC_E_TOO_LATE;
  EXPECT_EQ(S_OK, ConnectTaskScheduler(s));
  EXPECT_TRUE(s);

  // A failing Connect comes back as its code, with no half-made object.
  api_.Log->Fail[L"Service.Connect"] = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, ConnectTaskScheduler(s));
  // The pointer still held the good connection of the step before, so this also shows that a
  // failed Connect empties it and leaves no old object behind.
  EXPECT_FALSE(s);
  api_.Log->Fail.clear();

  // The service object cannot be made: the object says so.
  api_.Log->Fail[L"CreateService"] = REGDB_E_CLASSNOTREG;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, ConnectTaskScheduler(s));
  // Unlike after a failing Connect, the caller does get an object here, but one without a folder.
  // A non-null pointer is therefore no proof of success; the returned code is.
  ASSERT_TRUE(s);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, s->Result());
  EXPECT_EQ(nullptr, s->TaskFolder());
}

TEST_F(Scheduler, ErrorTexts) {
  EXPECT_EQ(L"Windows Task Scheduler 2.0 is not available on Windows XP",
            TaskSchedulerErrorText(TaskSchedulerNotAvailable));
  EXPECT_EQ(L"Error on connecting to Windows Task Scheduler:\r\n" + SystemErrorText(0x80041315),
            TaskSchedulerErrorText(TaskSchedulerNotRunning));
  // The number itself has to be in the text in hexadecimal, so the user can look it up whatever
  // wording the system has for it.
  EXPECT_NE(std::wstring::npos, TaskSchedulerErrorText(TaskSchedulerNotRunning).find(L"0x80041315"));
}

TEST_F(Scheduler, CompatibilityOfNewTasks) {
  const struct {
    TWinVersion Version;
    TWinTaskCompatibility Level;
  } cases[] = {
      {{VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0}, tcAT}, {Windows(5, 1), tcXP},   {Windows(6, 0), tcVista},
      {Windows(6, 1), tcWin7},                        {Windows(6, 3), tcWin7}, {Windows(10, 0), tcWin10},
  };
  // Connected while the version is still 10.0, since connecting under 5.1 would be refused. The
  // level is worked out when NewTask is called, so one connection serves the whole table.
  auto s = Connected();
  for (const auto& c : cases) {
    TScopedHook version(SetWinVersion, c.Version);
    EXPECT_EQ(c.Level, CompatibilityForWindows());
    std::unique_ptr<TWinTask> task = s->NewTask();
    // The level must also arrive in the definition. NewTask has just added its definition to the
    // double, so the last entry belongs to this case.
    EXPECT_EQ(c.Level, api_.Service->NewDefinitions.back()->Settings_->Ints[TSettingsProp::Compatibility]);
  }
  // Connected emptied the log, so entry 0 stems from the first case of the loop.
  EXPECT_EQ(L"Service.NewTask(0)", api_.Log->Calls.at(0));
}

TEST_F(Scheduler, RegisteredTasks) {
  auto weekly = api_.Root()->AddTask(L"Schedule-Weekly", L"\"C:\\Tools\\Almanor.exe\"");
  // The double hands out the path in quotes; Path must return it without them. The program is
  // quoted as well, and IndexOfApp still finds it as action 0 by its bare file name in another
  // case.
  weekly->TaskPath = L"\"\\Schedule-Weekly\"";
  auto s = Connected();
  TWinTaskFolder& f = *s->TaskFolder();
  ASSERT_EQ(1, f.TaskCount());
  TWinRegisteredTask& t = f.Tasks(0);
  EXPECT_EQ(L"\\Schedule-Weekly", t.Path());
  EXPECT_EQ(0, t.IndexOfApp(L"almanor.exe"));

  const struct {
    long State;
    TWinTaskStatus Status;
    const wchar_t* Text;
  } states[] = {{0, tsUnknown, L"Unknown"}, {1, tsDisabled, L"Disabled"}, {2, tsQueued, L"Queued"},
                {3, tsReady, L"Ready"},     {4, tsRunning, L"Running"},   {7, tsUnknown, L"Unknown"}};
  for (const auto& st : states) {
    // Changed in the double after the task was listed: the status is asked from the scheduler at
    // the time of the call and not remembered. A number outside the table, such as 7, is read as
    // unknown.
    weekly->TaskState = st.State;
    EXPECT_EQ(st.Status, t.Status()) << st.State;
    EXPECT_EQ(st.Text, t.StatusAsString()) << st.State;
  }

  // Never run: an early date, shown as nothing.
  weekly->LastRun = EncodeDate(1899, 12, 30);
  weekly->NextRun = EncodeDateTime(2024, 5, 6, 8, 0, 0, 0);
  weekly->LastResult = 0x41303;
  EXPECT_EQ(L"", t.LastRunTimeAsString());
  EXPECT_EQ(DateTimeToStr(weekly->NextRun), t.NextRunTimeAsString());
  EXPECT_EQ(0x41303, t.LastResult());

  api_.Log->Take();
  t.Run();
  t.Stop();
  t.SetEnabled(false);
  EXPECT_EQ((std::vector<std::wstring>{L"Task.Run(\"Schedule-Weekly\", 0:I4)", L"Task.Stop(\"Schedule-Weekly\", 0)",
                                       L"Task.put_Enabled(\"Schedule-Weekly\", 0)"}),
            api_.Log->Take());
  EXPECT_FALSE(t.Enabled());
  t.SetEnabled(true);
  // VARIANT_TRUE is -1, so a C++ true passed on as 1 would not match here.
  EXPECT_EQ(VARIANT_TRUE, weekly->IsEnabled);

  // Names are compared without regard to case and a missing one gives -1. Access by index is
  // stricter: an index past the end throws instead of returning something empty, so callers have
  // to check the count first.
  EXPECT_EQ(0, f.IndexOfTask(L"SCHEDULE-weekly"));
  EXPECT_EQ(-1, f.IndexOfTask(L"Schedule-Daily"));
  EXPECT_THROW(f.Tasks(1), EListError);
  EXPECT_THROW(f.Folders(0), EListError);
}

TEST_F(Scheduler, RegisterTaskHandsOverUserAndPasswordByLogonType) {
  auto s = Connected();
  TWinTaskFolder& f = *s->TaskFolder();
  // The arguments stand in the order user, password, logon type, security descriptor. Although the
  // caller passes SYSTEM and a password each time, the logon type decides what goes on: ltToken
  // drops both, ltService drops the password, the other two hand over both.
  const struct {
    TLogonType Logon;
    const wchar_t* Args;
  } cases[] = {
      {ltToken, L"\"\", \"\", 3, \"\""},
      {ltService, L"\"SYSTEM\", \"\", 5, \"\""},
      {ltPassword, L"\"SYSTEM\", \"secret\", 1, \"\""},
      {ltTokenPassword, L"\"SYSTEM\", \"secret\", 6, \"\""},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::unique_ptr<TWinTask> task = s->NewTask();
    task->SetLogonType(c.Logon);
    api_.Log->Take();
    // The same name each time: updated in place (flags 6), listed first.
    EXPECT_EQ(0, f.RegisterTask(L"Weekly", *task, L"SYSTEM", L"secret"));
    EXPECT_EQ(0, f.ErrorCode());
    const std::vector<std::wstring> calls = api_.Log->Take();
    // Two other calls come before the registration, hence index 2. The definitions are numbered in
    // the order they were made, and n is raised before use, so the first case expects
    // Definition#1.
    EXPECT_EQ(L"Root.RegisterTaskDefinition(\"Weekly\", Definition#" + std::to_wstring(++n) + L", 6, " + c.Args + L")",
              calls.at(2));
    // The scheduler gets the very definition object of the task, not a copy of it.
    EXPECT_EQ(task->Definition(), api_.Root()->Registered.back());
  }
  // Four registrations under one name leave one task.
  EXPECT_EQ(1u, api_.Root()->Tasks.size());
}

TEST_F(Scheduler, RegisterTaskDecidesByTheSchedulersAnswer) {
  api_.Root()->AddTask(L"Other");
  auto s = Connected();
  TWinTaskFolder& f = *s->TaskFolder();
  std::unique_ptr<TWinTask> task = s->NewTask();

  // Refused: -1 with the code and its text.
  api_.Log->Fail[L"Root.RegisterTaskDefinition"] = LogonFailure;
  // The return value alone does not tell a refusal from a task that was created but is not in the
  // list, as both give -1. ErrorCode makes the difference: non-zero here, zero in the two steps
  // that follow.
  EXPECT_EQ(-1, f.RegisterTask(L"Weekly", *task, L"bob", L"wrong"));
  EXPECT_EQ(LogonFailure, f.ErrorCode());
  EXPECT_EQ(EOleSysError(LogonFailure).Message, f.ErrorMessage());
  EXPECT_FALSE(f.ErrorMessage().empty());
  api_.Log->Fail.clear();

  // Created but not listed (hidden, or a scheduler that lists nothing).
  api_.Root()->ListNewTasks = false;
  EXPECT_EQ(-1, f.RegisterTask(L"Weekly", *task, L"", L""));
  EXPECT_EQ(0, f.ErrorCode());
  EXPECT_EQ(L"", f.ErrorMessage());
  // Other and Weekly: the task exists in the scheduler although the folder could not give an index
  // for it.
  EXPECT_EQ(2u, api_.Root()->Tasks.size());

  // Created, and the enumeration afterwards fails.
  api_.Root()->ListNewTasks = true;
  api_.Log->Fail[L"Root.GetTasks"] = E_OUTOFMEMORY;
  EXPECT_EQ(-1, f.RegisterTask(L"Daily", *task, L"", L""));
  EXPECT_EQ(0, f.ErrorCode());
  api_.Log->Fail.clear();
  // Daily was created in spite of its -1 and appears with the next successful listing. Weekly
  // stays unlisted, so the list is Other, Daily, Monthly and the new task has index 2.
  EXPECT_EQ(2, f.RegisterTask(L"Monthly", *task, L"", L""));
  EXPECT_EQ((std::vector<std::wstring>{L"Other", L"Daily", L"Monthly"}), Names(f));
}

TEST_F(Scheduler, DeleteAndFolderOperations) {
  api_.Root()->AddTask(L"Weekly");
  api_.Root()->AddTask(L"Daily");
  auto s = Connected();
  TWinTaskFolder& f = *s->TaskFolder();

  EXPECT_TRUE(f.DeleteTask(L"weekly"));
  EXPECT_EQ(0, f.ErrorCode());
  EXPECT_EQ(std::vector<std::wstring>{L"Daily"}, Names(f));
  EXPECT_FALSE(f.DeleteTask(L"Weekly"));
  EXPECT_EQ(NotFound, f.ErrorCode());
  EXPECT_EQ(EOleSysError(NotFound).Message, f.ErrorMessage());
  // Deleted, though the list cannot be read afterwards.
  api_.Log->Fail[L"Root.GetTasks"] = E_OUTOFMEMORY;
  // The result speaks for the deletion alone; a list that fails to load afterwards must not make
  // the caller think the task is still there.
  EXPECT_TRUE(f.DeleteTask(L"Daily"));
  EXPECT_EQ(0, f.ErrorCode());
  api_.Log->Fail.clear();

  api_.Log->Take();
  EXPECT_EQ(0, f.CreateFolder(L"Velmora"));
  EXPECT_EQ(L"Root.CreateFolder(\"Velmora\", \"\")", api_.Log->Calls.at(0));
  EXPECT_EQ(1, f.FolderCount());
  EXPECT_EQ(L"\\Velmora", f.Folders(0).Path());
  EXPECT_EQ(0, f.IndexOfFolder(L"VELMORA"));
  api_.Log->Fail[L"Root.CreateFolder"] = E_ACCESSDENIED;
  EXPECT_EQ(-1, f.CreateFolder(L"Other"));
  EXPECT_EQ(E_ACCESSDENIED, f.ErrorCode());
  api_.Log->Fail.clear();
  EXPECT_TRUE(f.DeleteFolder(L"Velmora"));
  // Zero after one deletion also shows that the refused folder Other was not entered into the
  // list.
  EXPECT_EQ(0, f.FolderCount());
  EXPECT_FALSE(f.DeleteFolder(L"Velmora"));
  EXPECT_EQ(NotFound, f.ErrorCode());
}

TEST_F(Scheduler, AnUnreadableTaskIsLeftOut) {
  // A key may name a method with its arguments and then fails for that one call. The scheduler
  // counts from 1, so item 2 is B; the three cases break its loading at the item, at the
  // definition and at the name.
  const struct {
    const wchar_t* Failing;
  } cases[] = {{L"Tasks.get_Item(2)"}, {L"Task.get_Definition(\"B\")"}, {L"Task.get_Name(\"B\")"}};
  for (const auto& c : cases) {
    // A double for each case, so the failure of one does not reach the next. It is declared before
    // the connection, which is therefore released first.
    TSchedulerApiDouble api;
    for (const wchar_t* name : {L"A", L"B", L"C"}) api.Root()->AddTask(name);
    api.Root()->CreateFolder(L"Sub", TVariant(L""));
    api.Log->Fail[c.Failing] = E_ACCESSDENIED;
    std::unique_ptr<TWinTaskScheduler> s;
    EXPECT_EQ(S_OK, ConnectTaskScheduler(s)) << testing::PrintToString(c.Failing);
    TWinTaskFolder& f = *s->TaskFolder();
    EXPECT_EQ(2, f.TaskCount());
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"C"}), Names(f));
    // TaskIndex is the position in the folder's own list: C is the scheduler's third item but has
    // index 1 here, because B was skipped.
    EXPECT_EQ(1, f.Tasks(1).TaskIndex());
    EXPECT_EQ(1, f.FolderCount());  // the folders after it are listed too
    EXPECT_EQ(0, f.ErrorCode());
  }
}

TEST_F(Scheduler, AListTheSchedulerCannotCountIsEmpty) {
  api_.Root()->AddTask(L"Weekly");
  api_.Root()->CreateFolder(L"Sub", TVariant(L""));
  // Set before connecting, so the connect itself meets it. The missing count is taken as no tasks,
  // and reading goes on with the folders, which is why Sub is still listed.
  api_.Log->Fail[L"Tasks.get_Count"] = E_NOTIMPL;  // as Wine's
  auto s = Connected();
  EXPECT_EQ(0, s->TaskFolder()->TaskCount());
  EXPECT_EQ(1, s->TaskFolder()->FolderCount());
  EXPECT_EQ(0, s->TaskFolder()->ErrorCode());
  // Any other failure of the count is the folder's.
  api_.Log->Fail[L"Tasks.get_Count"] = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, s->Refresh());
  EXPECT_EQ(E_ACCESSDENIED, s->TaskFolder()->ErrorCode());
}

TEST_F(Scheduler, AFolderThatCannotBeOpenedKeepsThePreviousOne) {
  api_.Root()->AddTask(L"Weekly");
  auto s = Connected();
  // Kept to compare the addresses: the failed SetPath must leave this same object in place with
  // its task, and only put the error into it.
  TWinTaskFolder* before = s->TaskFolder();
  EXPECT_EQ(NotFound, s->SetPath(L"\\Missing"));
  ASSERT_EQ(before, s->TaskFolder());
  EXPECT_EQ(NotFound, before->ErrorCode());
  EXPECT_EQ(EOleSysError(NotFound).Message, before->ErrorMessage());
  EXPECT_EQ(1, before->TaskCount());

  // An enumeration that fails is the new folder's.
  EXPECT_EQ(S_OK, s->SetPath(L"\\"));
  api_.Log->Fail[L"Root.GetFolders"] = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, s->Refresh());
  ASSERT_TRUE(s->TaskFolder());
  EXPECT_EQ(E_ACCESSDENIED, s->TaskFolder()->ErrorCode());

  // The first folder cannot be opened: none.
  TSchedulerApiDouble api;
  api.Log->Fail[L"Service.GetFolder"] = E_ACCESSDENIED;
  std::unique_ptr<TWinTaskScheduler> other;
  EXPECT_EQ(E_ACCESSDENIED, ConnectTaskScheduler(other));
  // The connection was made and only its folder is missing, so the object is handed over with the
  // code. Callers must test TaskFolder before using it.
  ASSERT_TRUE(other);
  EXPECT_EQ(nullptr, other->TaskFolder());
}
