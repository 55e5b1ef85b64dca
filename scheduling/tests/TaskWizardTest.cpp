// The wizard's Execute and its smaller operations over the service double:
// which task is meant, what is asked, what is registered and the results.
// The pages are answered through ShowPages, everything else the wizard
// tells and asks by the recorder.
#include "platform/rtl/Win.h"
#include "scheduling/TaskSchedWizard.h"
#include "scheduling/tests/SchedDouble.h"
#include "scheduling/tests/SchedRecorder.h"
#include "foundation/ExtSysUtils.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace scheddouble;

namespace {

// Handed to the wizard without quotes; the registered action has to hold the quoted form, since
// the path contains spaces.
const wchar_t Exe[] = L"C:\\Program Files\\Velmora\\Almanor.exe";
const wchar_t QuotedExe[] = L"\"C:\\Program Files\\Velmora\\Almanor.exe\"";

// Drives the wizard without a window: the double plays the scheduler, the recorder answers
// questions and keeps the reports, and ShowPages stands for the pages. A test prepares its tasks
// and answers, connects, runs, and then reads the result number, the registered definitions and
// the recorder.
class Wizard : public testing::Test {
 protected:
  Wizard() {
    w_.ExePath = Exe;
    w_.CurrentUser = L"me";
    w_.DomainUser = L"HOST\\me";
    // onPages_ and pagesResult_ are read when the pages are shown, so a test can set or change
    // them after the constructor and between two runs. onPages_ may alter the pages as a user
    // would.
    w_.ShowPages = [this](TWizardPages& P, bool ShowProgPage) {
      ++shown_;
      progPage_ = ShowProgPage;
      if (onPages_) onPages_(P);
      return pagesResult_;
    };
    rec_.TaskListResult = stChosen;
  }
  void Connect() {
    // Tasks are added to the double beforehand, since connecting reads the list. The wizard gets a
    // plain pointer, so after connecting again it has to be given the new one, which happens here
    // in the same step.
    EXPECT_EQ(S_OK, ConnectTaskScheduler(s_));
    w_.InitTaskScheduler(s_.get());
  }
  // By default the task runs the wizard's own program and so counts as one of its tasks; another
  // path makes it a foreign one.
  std::shared_ptr<TRegisteredTaskDouble> AddTask(const std::wstring& Name, const std::wstring& Program = Exe) {
    return api_.Root()->AddTask(Name, Program);
  }
  TDefinitionDouble& Def(const std::shared_ptr<TRegisteredTaskDouble>& T) {
    return static_cast<TDefinitionDouble&>(*T->Def);
  }
  TDefinitionDouble& Registered(size_t I = 0) {
    // Counts registrations, not tasks: a task registered twice has two entries. An index without a
    // registration throws and fails the test.
    return static_cast<TDefinitionDouble&>(*api_.Root()->Registered.at(I));
  }
  // Answers the next question for a task's name with Text.
  void TypeName(const std::wstring& Text) { rec_.TaskNames.push_back(Text); }
  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> t;
    for (const auto& b : rec_.Reports) t.push_back(b.Text);
    return t;
  }
  int Run(int AIndex, TQvAction A, const std::wstring& Task, const std::wstring& Options = L"") {
    // AIndex is -1 for a new task, -2 for one read from a task file, 0 for a choice from the list,
    // and otherwise the number of the task counted from 1. The task number handed back through
    // taskNr_ counts from 0, so a run with index 1 gives 0.
    return w_.Execute(AIndex, A, L"C:\\Jobs", Task, Options, taskNr_, trgNr_, false);
  }

  TSchedulerApiDouble api_;
  std::unique_ptr<TWinTaskScheduler> s_;
  // Declared before the wizard, which is built on it and sees later changes to its answers. In the
  // same way the double stands before the connection, so it outlives it.
  TSchedRecorder rec_{raYes};
  TTaskScheduleWizard w_{rec_};
  // The two numbers start at -9, which no test expects, so a value the wizard failed to set shows
  // up.
  int shown_ = 0, pagesResult_ = TTaskScheduleWizard::PagesDone, taskNr_ = -9, trgNr_ = -9;
  bool progPage_ = false;
  std::function<void(TWizardPages&)> onPages_;
};

}  // namespace

TEST_F(Wizard, WithoutConnectionNothingHappens) {
  // Connect was not called, so the wizard has no scheduler. The result is the same 2 that a
  // cancelled run gives; the report tells the user the reason.
  EXPECT_EQ(2, Run(-1, paSchedule, L"Daily"));
  EXPECT_EQ(std::vector<std::wstring>{L"Scheduled tasks are not available on this computer!"}, Texts());
  EXPECT_EQ(2, w_.DeleteTrigger(1, 0));
}

TEST_F(Wizard, NewTaskPerAction) {
  // An empty Typed means the name is built from action and task without a question, as in
  // Schedule-Daily. Backup and mail profile tasks ask for the name. Tag is the text stored in the
  // definition and can differ from the name: the task Mail backup carries Tellvane-default.
  const struct {
    TQvAction Action;
    std::wstring Task, Options, Typed, Name, Tag;
    bool ProgPage;
  } cases[] = {
      {paSchedule, L"Daily", L"/hide", L"", L"Schedule-Daily", L"Schedule-Daily", true},
      {paBackup, L"Data.buj,Mail.buj", L"", L"Backup-Data", L"Backup-Data", L"Backup", true},
      {paStarter, L"Groups", L"/start:A", L"", L"Starter-Groups", L"Starter-Groups", false},
      {paTellvane, L"default", L"\"default\" /status", L"Mail backup", L"Mail backup", L"Tellvane-default", false},
  };
  Connect();
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!c.Typed.empty()) TypeName(c.Typed);
    TWizardPages shown;
    // Keeps the pages as the wizard filled them, because the expected arguments depend on the
    // program page. The lambda is replaced in each round before the run, so it does not refer to
    // the variable of an earlier round.
    onPages_ = [&](TWizardPages& P) { shown = P; };
    EXPECT_EQ(1, Run(-1, c.Action, c.Task, c.Options));
    EXPECT_EQ(c.ProgPage, progPage_);
    ASSERT_EQ(n + 1, api_.Root()->Registered.size());
    TDefinitionDouble& d = Registered(n++);
    EXPECT_EQ(L"This task was created by Velmora", d.RegInfo->Texts[TRegInfoProp::Description]);
    EXPECT_EQ(L"me", d.RegInfo->Texts[TRegInfoProp::Author]);
    EXPECT_EQ(L"HOST\\me", d.Principal_->Texts[TPrincipalProp::UserId]);
    // The number for ltToken: the task runs as the logged-on user, which is why the registration
    // below passes neither user nor password.
    EXPECT_EQ(3, d.Principal_->Ints[TPrincipalProp::LogonType]);
    EXPECT_EQ(c.Tag, d.DataText);
    ASSERT_EQ(1u, d.Actions_->Items.size());
    EXPECT_EQ(QuotedExe, d.Actions_->Items[0]->Texts[TActionProp::Path]);
    // The folder was given to Run without a closing backslash; the prepared command line is
    // expected with one.
    const std::wstring prepared = PreparedCommandLine(c.Action, L"C:\\Jobs\\", c.Task, c.Options);
    EXPECT_EQ(TaskActionArguments(shown.Program, prepared), d.Actions_->Items[0]->Texts[TActionProp::Arguments]);
    // Without a program page there is nothing to add, so the prepared command line must arrive
    // unchanged.
    if (!c.ProgPage) {
      EXPECT_EQ(prepared, d.Actions_->Items[0]->Texts[TActionProp::Arguments]);
    }
    ASSERT_EQ(1u, d.Triggers_->Items.size());
    EXPECT_EQ(2, d.Triggers_->Items[0]->Ints[TTriggerProp::Type]);
    const auto calls = api_.Log->Take();
    // Searched by its beginning, as the number of calls before the registration differs from case
    // to case.
    const auto reg = std::find_if(calls.begin(), calls.end(), [](const std::wstring& C) {
      return C.starts_with(L"Root.RegisterTaskDefinition");
    });
    ASSERT_NE(reg, calls.end());
    // n has already been raised, so the first case expects Definition#1.
    EXPECT_EQ(L"Root.RegisterTaskDefinition(\"" + c.Name + L"\", Definition#" + std::to_wstring(n) +
                  L", 6, \"\", \"\", 3, \"\")",
              *reg);
  }
  // No name is left over, so the actions that should ask for one did ask.
  EXPECT_TRUE(rec_.TaskNames.empty());
  EXPECT_TRUE(rec_.Reports.empty());
}

TEST_F(Wizard, ExistingNameIsEditedOnlyOnYes) {
  auto t = AddTask(L"Schedule-Daily");
  Def(t).Principal_->Texts[TPrincipalProp::UserId] = L"HOST\\old";
  Def(t).Principal_->Ints[TPrincipalProp::LogonType] = 3;
  Connect();
  rec_.DefaultAnswer = raNo;
  // A declined edit ends the run before the pages appear and gives 2.
  EXPECT_EQ(2, Run(-1, paSchedule, L"Daily"));
  EXPECT_EQ(std::vector<std::wstring>{L"Task \"Schedule-Daily\" already exists - edit?"}, Texts());
  EXPECT_EQ(0, shown_);
  rec_.DefaultAnswer = raYes;
  EXPECT_EQ(1, Run(-1, paSchedule, L"Daily"));
  EXPECT_EQ(1, shown_);
  ASSERT_EQ(1u, api_.Root()->Registered.size());
  // The task's own definition is changed and registered again. No new one is made, so settings the
  // wizard does not know stay in the task.
  EXPECT_EQ(t->Def, api_.Root()->Registered[0]);
  EXPECT_TRUE(api_.Service->NewDefinitions.empty());
  // The logged-on user shown is the one registered.
  EXPECT_EQ(L"HOST\\me", Def(t).Principal_->Texts[TPrincipalProp::UserId]);
}

TEST_F(Wizard, TypedNamesAreCheckedAndLookedUp) {
  AddTask(L"Other");
  Connect();
  TypeName(L" ");
  TypeName(L"a|b");
  // The box is repeated until a name is usable. The blank is trimmed, so its message quotes an
  // empty name; the name with the bar is refused too; Other is valid but taken, and the No to
  // editing ends the run with 2.
  TypeName(L"Other");
  rec_.DefaultAnswer = raNo;
  EXPECT_EQ(2, Run(-1, paBackup, L"Data.buj"));
  const std::vector<TUserReport> boxes = rec_.Take();
  ASSERT_EQ(3u, boxes.size());
  EXPECT_EQ(mdtError, boxes[0].Kind);
  EXPECT_EQ(L"", boxes[0].Caption);
  EXPECT_TRUE(boxes[0].Text.starts_with(L"Task Scheduler\r\n\"\" contains invalid characters")) << boxes[0].Text;
  EXPECT_TRUE(boxes[1].Text.starts_with(L"Task Scheduler\r\n\"a|b\" contains invalid characters"));
  EXPECT_EQ(L"Task \"Other\" already exists - edit?", boxes[2].Text);
  EXPECT_EQ(mdtConfirm, boxes[2].Kind);
  EXPECT_EQ(raYes, boxes[2].Default);
  EXPECT_TRUE(api_.Root()->Registered.empty());
  EXPECT_EQ(std::vector<std::wstring>(3, L"AskTaskName Backup|Name of new scheduled task:"), rec_.Questions);
  // Cancel in the name box.
  EXPECT_EQ(2, Run(-1, paBackup, L"Data.buj"));
  EXPECT_EQ(0, shown_);
}

TEST_F(Wizard, ChoosingFromTheList) {
  Connect();
  // No task of the program.
  rec_.TaskListResult = stNoTask;
  // Starting backups cannot create a task from here, so the run ends with 7 and a plain message. A
  // schedule offers to create one: No gives 2, Yes goes on as for a new task. The message names
  // the program belonging to the action.
  EXPECT_EQ(7, Run(0, paStarter, L""));
  EXPECT_EQ(L"No scheduled tasks using Ostrelo found!", Texts().at(0));
  rec_.Take();
  rec_.DefaultAnswer = raNo;
  EXPECT_EQ(2, Run(0, paSchedule, L"Daily"));
  EXPECT_EQ(L"No scheduled tasks using Almanor found!\r\nCreate new task?", Texts().at(0));
  rec_.DefaultAnswer = raYes;
  EXPECT_EQ(1, Run(0, paSchedule, L"Daily"));
  ASSERT_EQ(1u, api_.Root()->Registered.size());
  EXPECT_EQ(L"Schedule-Daily", api_.Root()->Tasks.at(0)->TaskName);
  // List changed, or cancelled.
  rec_.TaskListResult = stChanged;
  // 6 tells the caller that the list was changed, so that it can read its own view again.
  EXPECT_EQ(6, Run(0, paSchedule, L"Daily"));
  rec_.TaskListResult = stClosed;
  rec_.ChosenTask = 3;
  EXPECT_EQ(2, Run(0, paSchedule, L"Daily"));
  // The task last marked in the list is handed back even when the list was closed without a
  // choice, so the caller can keep its selection.
  EXPECT_EQ(3, taskNr_);
  EXPECT_EQ(0, trgNr_);
  EXPECT_EQ(L"SelectTask Alternating schedule|Almanor.exe", rec_.Questions.back());
}

TEST_F(Wizard, StarterTaskEditedAndRenamed) {
  auto t = AddTask(L"Starter-Groups");
  Def(t).Actions_->Items[0]->Texts[TActionProp::Arguments] = L"/start:A";
  Def(t).Triggers_->Add(2);
  AddTask(L"Other");
  Connect();
  rec_.StarterCmdLine = L"/start:B";
  // The recorder's dialog for starter tasks is cancelled unless StarterOk is set, so the new
  // command line is thrown away and nothing is registered.
  EXPECT_EQ(2, Run(0, paStarter, L"", L"A,B"));
  EXPECT_EQ((std::vector<std::wstring>{L"SelectTask Start backups|Almanor.exe",
                                      L"EditStarterTask A,B|Starter-Groups|/start:A"}),
            rec_.Questions);
  EXPECT_TRUE(api_.Root()->Registered.empty());

  rec_.StarterOk = true;
  EXPECT_EQ(1, Run(0, paStarter, L"", L"A,B"));
  EXPECT_EQ(L"/start:B", Def(t).Actions_->Items[0]->Texts[TActionProp::Arguments]);
  // The name was not changed, so the task was updated in place and there are still two.
  EXPECT_EQ(2u, api_.Root()->Tasks.size());

  // A name held by another task is refused and asked again; the old task
  // goes once the renamed one is registered.
  rec_.StarterNames = {L"other", L"Starter-New"};
  EXPECT_EQ(1, Run(0, paStarter, L"", L"A,B"));
  EXPECT_EQ(L"Task \"other\" already exists!", Texts().back());
  std::vector<std::wstring> tasks;
  for (const auto& task : api_.Root()->Tasks) tasks.push_back(task->TaskName);
  EXPECT_EQ((std::vector<std::wstring>{L"Other", L"Starter-New"}), tasks);
  // After the old task is gone the list is Other, Starter-New, so the renamed task is found at
  // index 1 and no longer at 0.
  EXPECT_EQ(1, taskNr_);
}

// When the old task of a renamed starter task cannot be deleted, the renamed
// copy goes again (both would start the groups), and the user is told.
TEST_F(Wizard, ARenameWhoseOldTaskStaysIsUndoneAndTold) {
  // A failure with arguments hits just the deletion of the old task, so the copy can still be
  // removed and one task remains. Without arguments every deletion fails, the undoing too, and the
  // message has to name both tasks.
  const struct {
    const wchar_t* Failing;
    std::vector<std::wstring> Tasks;
    const wchar_t* Text;
  } cases[] = {
      {L"Root.DeleteTask(\"Starter-Groups\", 0)", {L"Starter-Groups"},
       L"Task \"Starter-Groups\" could not be renamed and was left as it was!\r\n"},
      {L"Root.DeleteTask", {L"Starter-Groups", L"Starter-New"},
       L"Task \"Starter-Groups\" could not be renamed: the tasks \"Starter-Groups\" and \"Starter-New\" both exist "
       L"now!\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Failing));
    api_.Root()->Tasks.clear();
    auto t = AddTask(L"Starter-Groups");
    Def(t).Actions_->Items[0]->Texts[TActionProp::Arguments] = L"/start:A";
    Def(t).Triggers_->Add(2);
    // Connects anew in each round, because the double's tasks were replaced and the wizard must
    // not work on the list of the round before.
    Connect();
    api_.Log->Fail.clear();
    api_.Log->Fail[c.Failing] = E_ACCESSDENIED;
    rec_.StarterOk = true;
    rec_.StarterNames = {L"Starter-New"};
    rec_.StarterCmdLine = L"/start:B";
    EXPECT_EQ(2, Run(0, paStarter, L"", L"A,B"));
    std::vector<std::wstring> tasks;
    for (const auto& task : api_.Root()->Tasks) tasks.push_back(task->TaskName);
    EXPECT_EQ(c.Tasks, tasks);
    const std::vector<TUserReport> boxes = rec_.Take();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(mdtError, boxes[0].Kind);
    EXPECT_TRUE(boxes[0].Text.starts_with(c.Text)) << WideToUtf8(boxes[0].Text);
    // The system's reason stands at the end of either message.
    EXPECT_TRUE(boxes[0].Text.ends_with(EOleSysError(E_ACCESSDENIED).Message)) << WideToUtf8(boxes[0].Text);
    // The old task is still there and stays the selected one.
    EXPECT_EQ(0, taskNr_);
  }
}

// An existing task's arguments may carry another action than the caller's:
// the user data names the action the rebuilt arguments start.
TEST_F(Wizard, TheUserDataFollowsTheActionOfTheArguments) {
  // Start is the beginning of the rebuilt arguments, with two spaces between the job and its
  // switches. The kind of job found in the old arguments decides the tag: Data.rsj with /restore
  // gives Restore, although the caller passes paBackup in all three cases.
  const struct {
    const wchar_t* Arguments;
    const wchar_t* Tag;
    const wchar_t* Start;
  } cases[] = {
      {L"C:\\Jobs\\Data.buj /force /hide", L"Backup", L"C:\\Jobs\\Data.buj  /force"},
      {L"C:\\Jobs\\Data.rsj /restore /hide", L"Restore", L"C:\\Jobs\\Data.rsj  /restore"},
      {L"Weekly /mode /hide", L"Schedule-Weekly", L"Weekly  /hide"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Arguments));
    api_.Root()->Tasks.clear();
    // Emptied so that Registered() without an index means the registration of this case.
    api_.Root()->Registered.clear();
    auto t = AddTask(L"Backup-Data");
    Def(t).Actions_->Items[0]->Texts[TActionProp::Arguments] = c.Arguments;
    Def(t).Triggers_->Add(2);
    Connect();
    EXPECT_EQ(1, Run(1, paBackup, L"C:\\Jobs\\Data.buj"));
    ASSERT_EQ(1u, api_.Root()->Registered.size());
    EXPECT_EQ(c.Tag, Registered().DataText);
    EXPECT_TRUE(Registered().Actions_->Items[0]->Texts[TActionProp::Arguments].starts_with(c.Start))
        << WideToUtf8(Registered().Actions_->Items[0]->Texts[TActionProp::Arguments]);
  }
}

TEST_F(Wizard, RegistrationFailures) {
  Connect();
  // 4 tells the caller that the run may be repeated with other account data, which is what Retry
  // serves; 2 ends it. The codes are told apart one by one: the neighbours 0x80070534 and
  // 0x80070535 give different results.
  const struct {
    HRESULT Code;
    int Result;
  } cases[] = {{static_cast<HRESULT>(0x8007052E), 4}, {static_cast<HRESULT>(0x80070534), 4},
               {static_cast<HRESULT>(0x80070057), 4}, {static_cast<HRESULT>(0x80070535), 2},
               {E_ACCESSDENIED, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    api_.Log->Fail[L"Root.RegisterTaskDefinition"] = c.Code;
    EXPECT_EQ(c.Result, Run(-1, paSchedule, L"Daily"));
    const std::vector<TUserReport> boxes = rec_.Take();
    // One box and no question whether to edit: the refused registration of the round before left
    // no task named Schedule-Daily behind.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_TRUE(boxes[0].Text.starts_with(L"Could not create or modify scheduled task!\r\n" +
                                          SystemErrorText(static_cast<uint32_t>(c.Code)) + L" - "))
        << boxes[0].Text;
  }
  EXPECT_TRUE(api_.Root()->Tasks.empty());
}

// A setter the scheduler has not implemented (Wine's principal) leaves its
// default and the task is registered; any other refused value ends with the
// box and nothing registered, never with an exception out of the wizard.
TEST_F(Wizard, ValuesTheSchedulerRefuses) {
  Connect();
  // Shown separates the two moments of failure: the user is set while the definition is being
  // made, so the pages do not appear; WakeToRun is written from the answers after them.
  const struct {
    const wchar_t* Failing;
    HRESULT Code;
    int Result, Shown;
    size_t Registered;
  } cases[] = {
      {L"Principal.put_UserId", E_NOTIMPL, 1, 1, 1},
      {L"Principal.put_LogonType", E_NOTIMPL, 1, 1, 1},
      {L"Principal.put_UserId", E_ACCESSDENIED, 2, 0, 0},     // while creating: before the pages
      {L"Settings.put_WakeToRun", E_ACCESSDENIED, 2, 1, 0},   // after the pages
      {L"Settings.put_WakeToRun", E_NOTIMPL, 2, 1, 0},        // only the principal may lack a setter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Failing) + " " + std::to_string(c.Code));
    api_.Root()->Registered.clear();
    // The accepted cases leave a task Schedule-Daily, which would make the next round ask about
    // editing it and add a report.
    api_.Root()->Tasks.clear();
    api_.Log->Fail.clear();
    api_.Log->Fail[c.Failing] = c.Code;
    shown_ = 0;
    EXPECT_EQ(c.Result, Run(-1, paSchedule, L"Daily"));
    EXPECT_EQ(c.Shown, shown_);
    EXPECT_EQ(c.Registered, api_.Root()->Registered.size());
    const std::vector<TUserReport> boxes = rec_.Take();
    if (c.Result == 1) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(1u, boxes.size());
      EXPECT_EQ(mdtError, boxes[0].Kind);
      EXPECT_EQ(L"Error creating new scheduled task!\r\n- " + EOleSysError(c.Code).Message, boxes[0].Text);
    }
  }
}

TEST_F(Wizard, CancelRegistersNothing) {
  Connect();
  pagesResult_ = TTaskScheduleWizard::PagesDone + 1;
  // Any value other than PagesDone should count as a cancel here; one above it is used.
  EXPECT_EQ(2, Run(-1, paSchedule, L"Daily"));
  EXPECT_TRUE(api_.Root()->Registered.empty());
  // The definition is made before the pages, as they are filled from it. Without a registration it
  // stays unknown to the scheduler.
  EXPECT_EQ(1u, api_.Service->NewDefinitions.size());
}

TEST_F(Wizard, ExistingTaskWrittenBack) {
  // The task still points to a former place of the program. Its file name alone makes it one of
  // the wizard's tasks, and writing it back replaces the path with the present one.
  auto t = AddTask(L"Schedule-Weekly", L"D:\\Old Place\\Almanor.exe");
  auto trg = Def(t).Triggers_->Add(3);
  trg->Ints[TTriggerProp::DaysOfWeek] = 2;
  trg->Ints[TTriggerProp::WeeksInterval] = 1;
  Connect();
  // The pages must first show what was loaded, the weekly cycle, before the answers change the
  // folder and the cycle.
  onPages_ = [](TWizardPages& P) {
    EXPECT_EQ(scWeekly, P.Schedule.Cycle);
    P.WorkDir = L"C:\\My Jobs";
    P.Schedule.Cycle = scDaily;
  };
  EXPECT_EQ(1, w_.Execute(1, paSchedule, L"C:\\Jobs", L"Weekly", L"", taskNr_, trgNr_, false));
  auto& a = *Def(t).Actions_->Items[0];
  EXPECT_EQ(QuotedExe, a.Texts[TActionProp::Path]);
  // The working folder is written without quotes despite its space, unlike the program path.
  EXPECT_EQ(L"C:\\My Jobs", a.Texts[TActionProp::WorkingDirectory]);
  // The weekly trigger is replaced by the daily one, type 3 by type 2, and not joined by it;
  // otherwise the task would run on both schedules.
  ASSERT_EQ(1u, Def(t).Triggers_->Items.size());
  EXPECT_EQ(2, Def(t).Triggers_->Items[0]->Ints[TTriggerProp::Type]);
  EXPECT_EQ(0, trgNr_);
  EXPECT_EQ(0, taskNr_);
}

TEST_F(Wizard, RefusedTriggerEndsWithTheBox) {
  auto t = AddTask(L"Schedule-Boot");
  Def(t).Triggers_->Add(8);
  Connect();
  // The trigger is looked at while the task is being loaded, so the run ends before the pages and
  // the task keeps its definition.
  EXPECT_EQ(2, w_.Execute(1, paSchedule, L"C:\\Jobs", L"Boot", L"", taskNr_, trgNr_, false));
  ASSERT_EQ(1u, rec_.Reports.size());
  EXPECT_TRUE(rec_.Reports[0].Text.starts_with(L"The trigger mode \"")) << rec_.Reports[0].Text;
  EXPECT_EQ(0, shown_);
  EXPECT_TRUE(api_.Root()->Registered.empty());
}

TEST_F(Wizard, SmallOperations) {
  auto a = AddTask(L"A");
  Def(a).DataText = L"Schedule-Daily";
  auto b = AddTask(L"B", L"C:\\Other\\tool.exe");
  Def(b).DataText = L"Schedule-Weekly";
  auto c = AddTask(L"C");
  Def(c).DataText = L"Tellvane-default";
  Connect();
  // The search goes by the stored tag and ignores case, whatever program the task runs: B belongs
  // to another program and is still found. The result counts from 1, so 0 is free to mean that
  // there is none.
  EXPECT_EQ(2, w_.GetUserTask(paSchedule, L"weekly"));
  EXPECT_EQ(3, w_.GetUserTask(paTellvane, L"DEFAULT"));
  EXPECT_EQ(0, w_.GetUserTask(paStarter, L"weekly"));

  TStringList list;
  list.Add(L"old");
  EXPECT_EQ(0, w_.GetActiveTasks(L"almanor.exe", list));
  // The list is added to and not cleared: the old entry keeps index 0 and C follows. Its object
  // slot holds the task's index counted from 0, here 2. B runs another program and is left out.
  ASSERT_EQ(2, list.Count());
  EXPECT_EQ(L"C", list.Strings(1));
  EXPECT_EQ(2, static_cast<int>(reinterpret_cast<intptr_t>(list.Objects(1))));

  EXPECT_TRUE(w_.GetStatus(1).starts_with(L"Status: "));
  EXPECT_NE(std::wstring::npos, w_.GetStatus(1).find(L"\r\nNext run time: "));
  // Numbers count from 1, so with three tasks 0 and 4 are outside and give an empty text instead
  // of an exception.
  EXPECT_EQ(L"", w_.GetStatus(0));
  EXPECT_EQ(L"", w_.GetStatus(4));

  api_.Log->Take();
  // Numbers outside the list are ignored before the scheduler is called, as the empty log shows.
  w_.RunTask(0);
  w_.RunTask(4);
  w_.DeleteTask(4);
  EXPECT_TRUE(api_.Log->Take().empty());
  w_.RunTask(3);
  w_.DeleteTask(3);
  EXPECT_EQ(2u, api_.Root()->Tasks.size());
}

TEST_F(Wizard, DeleteTriggerAsksThePassword) {
  auto t = AddTask(L"Two");
  Def(t).Triggers_->Add(2);
  Def(t).Triggers_->Add(3);
  Def(t).Principal_->Texts[TPrincipalProp::UserId] = L"HOST\\anna";
  // The number for ltPassword. Registering such a task again needs the password, which the
  // scheduler does not give out, so the user has to be asked even for a small change.
  Def(t).Principal_->Ints[TPrincipalProp::LogonType] = 1;
  Connect();
  // The recorder has no password yet, which counts as a cancel: the result is 2 and the task stays
  // as it was. The task is counted from 1, the trigger from 0.
  EXPECT_EQ(2, w_.DeleteTrigger(1, 0));
  EXPECT_EQ(std::vector<std::wstring>{L"AskPassword Two|To change this scheduled task requires a password!"},
            rec_.Questions);
  EXPECT_TRUE(api_.Root()->Registered.empty());

  rec_.Password = "pw";
  api_.Log->Take();
  EXPECT_EQ(1, w_.DeleteTrigger(1, 0));
  const auto calls = api_.Log->Take();
  // The complete call is compared: user and logon type come from the task, the password from the
  // answer, and Definition#1 is the task's own definition.
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      L"Root.RegisterTaskDefinition(\"Two\", Definition#1, 6, \"HOST\\anna\", \"pw\", 1, \"\")"),
            calls.end());

  api_.Log->Fail[L"Root.RegisterTaskDefinition"] = static_cast<HRESULT>(0x8007052E);
  // The same split as in Execute: 4 for trouble with the account, 2 for other failures. The
  // message is built the other way round, though, with the general sentence at the end.
  EXPECT_EQ(4, w_.DeleteTrigger(1, 0));
  EXPECT_TRUE(rec_.Reports.back().Text.ends_with(L"\r\nCould not create or modify scheduled task!"));
  api_.Log->Fail[L"Root.RegisterTaskDefinition"] = E_ACCESSDENIED;
  EXPECT_EQ(2, w_.DeleteTrigger(1, 0));
}

// A task file's definition: read whole into the new definition; without a
// trigger in it the wizard adds one.
TEST_F(Wizard, ImportedDefinitionGetsANewTrigger) {
  testsupport::TempDir dir;
  testsupport::WriteBytes(dir / L"Task.xml", "<Task/>");
  Connect();
  // A task from a file has no name of its own for the wizard, so it is asked for.
  TypeName(L"Imported");
  EXPECT_EQ(1, Run(-2, paBackup, dir / L"Task.xml"));
  const auto calls = api_.Log->Take();
  // The XML is handed over as text and the double does not parse it, so the definition has no
  // trigger when the wizard looks for one.
  EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                         [](const std::wstring& C) { return C.starts_with(L"Definition.put_XmlText(\"<Task/>"); }),
            calls.end());
  ASSERT_EQ(1u, api_.Root()->Registered.size());
  EXPECT_EQ(1u, Registered().Triggers_->Items.size());
  EXPECT_EQ(L"Imported", api_.Root()->Tasks.at(0)->TaskName);
}

// Called again with Retry after a registration that failed on the account,
// the wizard shows what the user entered before instead of loading the task
// again; a new task never keeps those values.
TEST_F(Wizard, RetryShowsThePreviousValues) {
  auto t = AddTask(L"Schedule-Weekly");
  auto trg = Def(t).Triggers_->Add(3);
  trg->Ints[TTriggerProp::DaysOfWeek] = 2;
  trg->Ints[TTriggerProp::WeeksInterval] = 1;
  Def(t).Principal_->Ints[TPrincipalProp::LogonType] = 3;
  Connect();
  api_.Log->Fail[L"Root.RegisterTaskDefinition"] = static_cast<HRESULT>(0x8007052E);
  onPages_ = [](TWizardPages& P) {
    // Another user than the logged-on one means logon by password, type 1 in the registration
    // expected below.
    P.User.LoggedUser = false;
    P.User.UserName = L"HOST\\anna";
    P.User.Password = L"wrong";
    P.Schedule.Weeks = 3;
  };
  auto run = [&](int AIndex, const std::wstring& Task, bool Retry) {
    return w_.Execute(AIndex, paSchedule, L"C:\\Jobs", Task, L"", taskNr_, trgNr_, Retry);
  };
  EXPECT_EQ(4, run(1, L"Weekly", false));
  api_.Log->Fail.clear();
  api_.Log->Take();

  TWizardPages shown;
  onPages_ = [&](TWizardPages& P) {
    // Copied before the password is changed, so it holds what the wizard offered, not what was
    // answered.
    shown = P;
    P.User.Password = L"right";
  };
  EXPECT_EQ(1, run(1, L"Weekly", true));
  EXPECT_FALSE(shown.User.LoggedUser);
  EXPECT_EQ(L"HOST\\anna", shown.User.UserName);
  EXPECT_EQ(L"wrong", shown.User.Password);
  EXPECT_EQ(3, shown.Schedule.Weeks);
  const auto calls = api_.Log->Take();
  const auto reg = std::find_if(calls.begin(), calls.end(), [](const std::wstring& C) {
    return C.starts_with(L"Root.RegisterTaskDefinition(\"Schedule-Weekly\"");
  });
  ASSERT_NE(reg, calls.end());
  // The second run sends the corrected password together with the user and the logon type kept
  // from the first.
  EXPECT_TRUE(reg->ends_with(L", 6, \"HOST\\anna\", \"right\", 1, \"\")")) << *reg;
  ASSERT_EQ(1u, Def(t).Triggers_->Items.size());
  EXPECT_EQ(3, Def(t).Triggers_->Items[0]->Ints[TTriggerProp::WeeksInterval]);

  // Without Retry the task is loaded again: no password is kept.
  onPages_ = [&](TWizardPages& P) { shown = P; };
  // The remaining runs are cancelled at the pages; they only show what the wizard fills in.
  pagesResult_ = TTaskScheduleWizard::PagesDone + 1;
  EXPECT_EQ(2, run(1, L"Weekly", false));
  EXPECT_EQ(L"", shown.User.Password);
  // The 3 now comes from the task's trigger, where the successful run stored it, and no longer
  // from the kept pages.
  EXPECT_EQ(3, shown.Schedule.Weeks);
  // Nor does a new task.
  EXPECT_EQ(2, run(-1, L"Daily", true));
  EXPECT_EQ(L"", shown.User.Password);
  EXPECT_TRUE(shown.User.LoggedUser);
  EXPECT_EQ(1, shown.Schedule.Weeks);
}

// The arguments of a task without the program page survive a Retry.
TEST_F(Wizard, RetryKeepsTheArgumentsOfAMailProfileTask) {
  auto t = AddTask(L"Thunderbird Backup-default");
  Def(t).Actions_->Items[0]->Texts[TActionProp::Arguments] = L"\"default\" /status:delay";
  Def(t).Triggers_->Add(2);
  Connect();
  // Retry is set although no run came before, so there are no earlier values to fall back on.
  // Execute gets no options either, so the arguments can only come from the task itself.
  EXPECT_EQ(1, w_.Execute(1, paTellvane, L"", L"default", L"", taskNr_, trgNr_, true));
  EXPECT_EQ(L"\"default\" /status:delay", Def(t).Actions_->Items[0]->Texts[TActionProp::Arguments]);
}

// A task file whose definition holds a trigger: that trigger is edited, not a
// second one added; one the wizard cannot show is refused, and the definition
// made for it is gone.
TEST_F(Wizard, ImportedDefinitionWithItsTrigger) {
  // The scheduler's parsing of the file, as far as the trigger goes.
  struct TParsed : TDefinitionDouble {
    TParsed(TLog ALog, long AType) : TDefinitionDouble(std::move(ALog)), Type(AType) {}
    void SetXmlText(const std::wstring& Value) override {
      // The text is stored and logged first, as by the plain double, and then the trigger appears
      // as if it had been read from the text.
      TDefinitionDouble::SetXmlText(Value);
      Triggers_->Add(Type);
    }
    long Type;
  };
  testsupport::TempDir dir;
  testsupport::WriteBytes(dir / L"Task.xml", "<Task/>");
  Connect();
  // Does not keep the definition alive, so expired() can tell later whether the wizard has let go
  // of it.
  std::weak_ptr<TDefinitionDouble> made;
  long type = 2;
  // Takes the place of the service's NewTask. The type is captured by reference, so changing the
  // variable below changes what the next file seems to contain.
  w_.NewDefinition = [&] {
    auto d = std::make_shared<TParsed>(api_.Log, type);
    made = d;
    return std::make_unique<TWinTask>(d);
  };
  TypeName(L"Imported");
  EXPECT_EQ(1, Run(-2, paBackup, dir / L"Task.xml"));
  ASSERT_EQ(1u, api_.Root()->Registered.size());
  EXPECT_EQ(1u, Registered().Triggers_->Items.size());
  // The trigger shown is the one found in the file, the first of the definition.
  EXPECT_EQ(0, trgNr_);

  type = 8;  // at boot
  TypeName(L"Imported at boot");
  EXPECT_EQ(2, Run(-2, paBackup, dir / L"Task.xml"));
  ASSERT_FALSE(rec_.Reports.empty());
  EXPECT_TRUE(rec_.Reports.back().Text.starts_with(L"The trigger mode \"")) << rec_.Reports.back().Text;
  // Still the registration of the first run; the refused file added none.
  EXPECT_EQ(1u, api_.Root()->Registered.size());
  EXPECT_TRUE(made.expired());
}
