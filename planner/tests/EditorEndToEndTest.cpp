// The editor as a user runs it, over Wine's real Task Scheduler: a schedule
// added, its scheduled task and desktop shortcut created, the window closed;
// then Almanor.exe started as the shortcut starts it runs the schedule's
// step of today through the stand-in main program.
#include "platform/rtl/Win.h"
#include "tools/testsupport/Skips.h"
#include "planner/ui/MainForm.h"
#include "planner/tests/PlannerFixture.h"
#include "scheduling/ui/DesktopIconDlg.h"
#include "scheduling/SchedCom.h"
#include "scheduling/SchedulerCheck.h"
#include "scheduling/ui/TaskSchedForm.h"
#include "scheduling/WinTask.h"
#include "scheduling/tests/SchedDouble.h"
#include "scheduling/tests/WineScheduler.h"
#include "foundation/QvCommandLine.h"
#include "foundation/SystemInfo.h"
#include "foundation/WinShellLinks.h"
#include "platform/rtl/Handles.h"
#include "tools/testsupport/ChildProcess.h"

#include <winsvc.h>

#include <gtest/gtest.h>

using namespace plannertest;
using namespace scheddouble;
using namespace winsched;

namespace {

}  // namespace

// The state the editor shows, read from Wine's real scheduler by the check
// on its own thread (in the multithreaded apartment), with a connection of
// that thread's own: the window's link stays unconnected.
TEST(EditorEndToEnd, TheSchedulersStateReadOnAThreadOfItsOwn) {
  if (!UnderWine()) SUITE_SKIP(WindowsBehavesOtherwise) << "; it runs over Wine's Task Scheduler";
  ASSERT_TRUE(ScheduleRuns()) << "the service \"Schedule\" does not run";
  TComInit com;
  TSchedulerLink link;
  TSchedulerState state;
  state.Status = E_FAIL;
  TSchedulerCheck check([&] { state = link.ReadState(L"Almanor.exe"); }, [] {});
  check.Wait();
  EXPECT_EQ(S_OK, state.Status);
  EXPECT_TRUE(state.Available);
  EXPECT_EQ(nullptr, link.Scheduler());
}

TEST(EditorEndToEnd, ScheduleTaskShortcutAndTheRunOfTheShortcut) {
  if (!UnderWine()) SUITE_SKIP(WindowsBehavesOtherwise) << "; it runs over Wine's Task Scheduler";
  ASSERT_TRUE(ScheduleRuns()) << "the service \"Schedule\" does not run";
  TComInit com;
  const std::wstring almanor = testsupport::ExeFolder() + L"\\Almanor.exe";
  ASSERT_TRUE(testsupport::FileExists(almanor)) << "build the target Almanor first";
  testsupport::TempDir dir;
  const std::wstring folder = dir / L"run dir";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring program = folder + L"\\Almanor.exe", mainProgram = folder + L"\\Velmora.exe";
  ASSERT_TRUE(CopyFileW(almanor.c_str(), program.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(testsupport::StandinPath().c_str(), mainProgram.c_str(), FALSE));
  const std::wstring task = folder + L"\\Weekly task.buj", ini = folder + L"\\planner.ini";
  const std::wstring log = folder + L"\\standin.log";
  testsupport::WriteBytes(task, "[Global]\r\n");
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini);
    f.WriteString(L"Config", L"JobDir", folder + L"\\");
    f.UpdateFile();
  }
  testsupport::TRecorder boxes{raCancel};
  TLogonDouble lsa;
  lsa.UserName = GetCurrentUserName();
  const int today = DayNumber(Date()), weekday = WeekdayOf(Date());

  auto wizard = MakeForm<TTaskScheduleDialog>();
  auto parts = std::make_shared<TDefinitionDouble>();
  auto editor = MakeForm<THauptForm>(std::vector<std::wstring>{L"/ini:" + ini}, std::make_unique<TSchedulerLink>());
  ASSERT_EQ(S_OK, editor->ConnectScheduler());
  TWinTaskScheduler* scheduler = editor->TaskScheduler->Scheduler();
  ASSERT_NE(nullptr, scheduler);
  wizard->Wizard.NewDefinition = [&]() { return NewWineTask(*scheduler, parts); };
  editor->TaskScheduleDialog = wizard.get();
  editor->DesktopFolder = [&] { return folder; };
  editor->FormShow(editor.get());
  editor->WaitForSchedulerCheck();
  Application->ProcessMessages();  // what comes after the show
  ASSERT_TRUE(editor->btnCreateTask->Enabled());
  EXPECT_EQ(0, editor->lvSchedules->ItemCount());

  // Weekly: full backups on today's weekday.
  editor->leName->SetText(L"Weekly");
  editor->leTask->SetText(task);
  editor->edSteps->SetText(L"7");
  editor->cbWeekDay->SetItemIndex(weekday);
  editor->rgMode->SetItemIndex(0);
  editor->btnAddClick(editor->btnAdd);
  ASSERT_EQ(1, editor->lvSchedules->ItemCount());

  // Its scheduled task, through the wizard's pages.
  const std::wstring taskName = L"Schedule-Weekly";
  PushModalHandler([](TForm& F) {
    auto& d = dynamic_cast<TTaskScheduleDialog&>(F);
    d.btnNext->Click();
    d.btnNext->Click();
    d.btnNext->Click();
  });
  editor->btnCreateTaskClick(editor->btnCreateTask);
  for (const TUserReport& b : boxes.Take()) ADD_FAILURE() << WideToUtf8(b.Text);
  std::shared_ptr<TSchedRegisteredTask> found;
  EXPECT_EQ(S_OK, CodeOf([&] { found = scheduler->TaskFolder()->RootFolder()->GetTask(taskName); }));
  EXPECT_NE(nullptr, found);
  ASSERT_EQ(1u, parts->Actions_->Items.size());
  const std::wstring self = ParamStr(0);
  EXPECT_EQ(self.find(L' ') == std::wstring::npos ? self : L"\"" + self + L"\"",
            parts->Actions_->Items[0]->Texts[TActionProp::Path]);
  EXPECT_EQ(L"Schedule-Weekly", parts->DataText);
  EXPECT_TRUE(scheduler->TaskFolder()->DeleteTask(taskName));

  // Its shortcut, the dialog confirmed as it opens.
  PushModalHandler([](TForm& F) { F.ModalResult = mrOk; });
  editor->btnShortcutClick(editor->btnShortcut);
  for (const TUserReport& b : boxes.Take()) ADD_FAILURE() << WideToUtf8(b.Text);
  TCloseAction action = caHide;
  editor->FormClose(editor.get(), action);
  EXPECT_TRUE(boxes.Take().empty());
  EXPECT_EQ((TStoredState{0, 0, 0}), StoredState(ini, 0));

  std::wstring target, args, work, desc;
  bool runAs = true;
  ASSERT_EQ(S_OK, ReadShellLink(folder + L"\\QvSched-Weekly.lnk", target, args, runAs, work, desc));
  EXPECT_EQ(ParamStr(0), target);  // the planner's own program: here the test's
  EXPECT_EQ(L"\"Weekly\" /prompt:delay /hide /logmode:1 \"/ini:" + ini + L"\" /interactive", args);
  EXPECT_EQ(folder + L"\\", work);
  EXPECT_FALSE(runAs);

  // Almanor.exe run as the link runs it.
  testsupport::TChild child;
  ASSERT_TRUE(child.Start(L"\"" + program + L"\" " + args,
                          {{L"VELMORA_STANDIN_LOG", log}, {L"VELMORA_STANDIN_EXIT", L""}}, work));
  // Its timed box closes itself, and the program ends on its own.
  EXPECT_EQ(0, child.Wait(120000)) << child.Windows();
  const int after = DayNumber(Date());
  EXPECT_EQ((std::vector<std::wstring>{PlannerRunCommandLine(
                mainProgram, PlannerRunArguments(task, pmFull, L"Bu" + DayCode(weekday) + L"1F",
                                                 L" /prompt:delay /hide /logmode:1"))}),
            WaitForCommandLines(log, 1));
  const TStoredState state = StoredState(ini, 0);
  EXPECT_EQ(2, state.NextCycle);
  EXPECT_EQ(1, state.LastFull);
  EXPECT_GE(state.LastDay, today);
  EXPECT_LE(state.LastDay, after);
}
