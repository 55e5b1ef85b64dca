// The schedule editor's window without a user: its controls set, its
// handlers fired, the boxes recorded and answered by the recorder, the
// file and task dialogs through their hooks, the Task Scheduler over the
// service double. The window is never shown, so nothing here needs the focus.
#include "platform/rtl/Win.h"
#include "planner/ui/MainForm.h"
#include "planner/tests/PlannerFixture.h"
#include "scheduling/ui/DesktopIconDlg.h"
#include "scheduling/ui/SchedScreenReports.h"
#include "scheduling/ui/TaskSchedForm.h"
#include "scheduling/tests/SchedDouble.h"
#include "foundation/InitProg.h"
#include "foundation/QvCommandLine.h"
#include "foundation/QvUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/WinExecute.h"
#include "foundation/WinShellLinks.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/testsupport/Layout.h"
#include "scheduling/TaskSchedDlg.h"

#include <gtest/gtest.h>

using namespace plannertest;

namespace {

// The fixture for the form tests. Its constructor writes a settings file with three schedules
// before a test builds an editor: Weekly carries a rotation in progress, Daily has 4 steps in 3
// cycles, Monthly uses the second task file. Weekly leaves cycles and steps at their defaults,
// which the list shows as 2 and 7. The tests rely on this order, so row 0 is Weekly, row 1 Daily
// and row 2 Monthly.
class EditorForm : public testing::Test {
 protected:
  EditorForm() {
    lsa_.UserName = GetCurrentUserName();
    testsupport::WriteBytes(task_, "[Global]\r\n");
    testsupport::WriteBytes(other_, "[Global]\r\n");
    TSchedTask weekly, daily, monthly;
    weekly.SName = L"Weekly";
    weekly.Task = task_;
    weekly.FirstDay = 3;
    weekly.Diff = true;
    // A state other than zero, so that a test can tell a kept rotation (4, 1, 45000) from one that
    // a replace has reset to zeros.
    weekly.NextCyc = 4;
    weekly.LastFull = 1;
    weekly.LastDay = 45000;
    daily.SName = L"Daily";
    daily.Task = task_;
    daily.Cycles = 3;
    daily.Steps = 4;
    daily.FirstDay = 0;
    daily.Diff = false;
    monthly.SName = L"Monthly";
    monthly.Task = other_;
    monthly.Steps = 30;
    monthly.FirstDay = 0;
    WritePlannerIni(ini_, {weekly, daily, monthly});
  }

  // The editor over the service double, as FormShow leaves it.
  TFormPtr<THauptForm> Editor(TTaskScheduleDialog* Wizard = nullptr) {
    // The show handler is called directly, without showing the window. The scheduler check runs on
    // a thread of its own, so the wait and the message loop must both follow before a test reads
    // the list or the buttons. Tasks and failures for the service double have to be set before
    // this call, because the check reads them here. The wizard is passed as a plain pointer and
    // must outlive the form: declare it first.
    auto f = MakeForm<THauptForm>(std::vector<std::wstring>{L"/ini:" + ini_}, std::make_unique<TSchedulerLink>());
    f->QvPath = testsupport::StandinPath();
    f->TaskScheduleDialog = Wizard;
    f->FormShow(f.get());
    f->WaitForSchedulerCheck();
    Application->ProcessMessages();  // what comes after the show
    return f;
  }
  // Fills the fields as if the user had typed them. LastWd is set along with them, so that the
  // weekday the form remembers matches the one shown and none is left over from a row selected
  // earlier.
  void SetEditor(THauptForm& F, const TScheduleEdit& E) {
    F.LastWd = E.WeekDay;
    F.ShowEditor(E);
  }
  // One row as text, caption first. In the result, index 2 is the "A" mark, 5 the weekday and 6
  // the backup mode.
  static std::vector<std::wstring> Row(const THauptForm& F, int I) {
    TListItem* item = F.lvSchedules->Item(I);
    std::vector<std::wstring> r{item->Caption()};
    for (int c = 0; c < item->SubItemCount(); ++c) r.push_back(item->SubItem(c));
    return r;
  }
  static std::vector<std::wstring> Captions(const THauptForm& F) {
    std::vector<std::wstring> r;
    for (int i = 0; i < F.lvSchedules->ItemCount(); ++i) r.push_back(F.lvSchedules->Item(i)->Caption());
    return r;
  }

  // Members are built in the order written and destroyed in reverse. The folder comes first
  // because the paths are made from it, and log_ must stand before logVar_, which takes its value.
  // The doubles at the end are gone before the folder is removed.
  testsupport::TempDir dir_;
  const std::wstring task_ = dir_ / L"Weekly task.buj";
  const std::wstring other_ = dir_ / L"Other task.buj";
  const std::wstring ini_ = dir_ / L"planner settings.ini";
  const std::wstring log_ = dir_ / L"standin.log";
  TEnvVar logVar_{L"VELMORA_STANDIN_LOG", log_};
  TEnglishFormats english_;
  testsupport::TRecorder boxes_{raCancel};
  TLogonDouble lsa_;
  TEventRecorder events_;
  scheddouble::TSchedulerApiDouble api_;
};

}  // namespace

TEST_F(EditorForm, ListAndFieldsOfTheSelectedSchedule) {
  // Two conditions make a schedule active: a task named "Schedule-" plus its name, and that task
  // starting this very program. Weekly meets both and gets its "A". Daily has a task of the right
  // name that starts another program, so its mark stays blank.
  api_.Root()->AddTask(L"Schedule-Weekly", L"\"" + ParamStr(0) + L"\"");
  api_.Root()->AddTask(L"Schedule-Daily", L"C:\\Program Files\\Velmora\\Tellvane.exe");
  auto f = Editor();
  EXPECT_TRUE(boxes_.TakeTexts().empty());
  ASSERT_EQ(3, f->lvSchedules->ItemCount());
  EXPECT_EQ((std::vector<std::wstring>{L"Weekly", L"Weekly task.buj", L"A", L"2", L"7", L"Wed", L"Diff"}),
            Row(*f, 0));
  EXPECT_EQ((std::vector<std::wstring>{L"Daily", L"Weekly task.buj", L" ", L"3", L"4", L"", L"Incr"}), Row(*f, 1));
  // The item's data holds the index into the schedule list, so the third row carries 2.
  EXPECT_EQ(2, reinterpret_cast<intptr_t>(f->lvSchedules->Item(2)->Data));
  EXPECT_EQ(0, f->lvSchedules->ItemIndex());
  // The order of the fields is name, task, cycles, steps, weekday, differential, silent. Weekday 0
  // is the blank entry and 1 is Monday, which makes Weekly's 3 the "Wed" of its row.
  EXPECT_EQ((TScheduleEdit{L"Weekly", task_, 2, 7, 3, true, false}), f->ReadEditor());
  EXPECT_TRUE(f->cbWeekDay->Enabled());
  EXPECT_EQ(f->leName, f->ActiveControl());
  // The wizard holds the connection.
  EXPECT_TRUE(f->btnCreateTask->Enabled());
  EXPECT_TRUE(f->btnShowTasks->Enabled());

  // A daily schedule: no weekday; turned weekly, Monday.
  f->lvSchedules->SetItemIndex(1);
  f->lvSchedulesClick(f->lvSchedules);
  EXPECT_FALSE(f->cbWeekDay->Enabled());
  EXPECT_EQ(0, f->cbWeekDay->ItemIndex());
  // Setting the text fires the change handler. At 7 steps the weekday box is enabled and a blank
  // becomes Monday; at 6 it goes back to blank.
  f->edSteps->SetText(L"7");
  EXPECT_TRUE(f->cbWeekDay->Enabled());
  EXPECT_EQ(1, f->cbWeekDay->ItemIndex());
  f->edSteps->SetText(L"6");
  EXPECT_EQ(0, f->cbWeekDay->ItemIndex());
  // The weekly one keeps its day through other step counts.
  f->lvSchedules->SetItemIndex(0);
  WORD enter = VK_RETURN;
  // Enter must load the row as a click does. Had Daily's values stayed in the editor, the step
  // from 5 to 7 would give Monday (1) and not Weekly's Wednesday (3).
  f->lvSchedulesKeyDown(f->lvSchedules, enter, {});
  f->edSteps->SetText(L"5");
  f->edSteps->SetText(L"7");
  EXPECT_EQ(3, f->cbWeekDay->ItemIndex());
  // The blank picked in the open box is Monday.
  f->cbWeekDay->SetItemIndex(0);
  f->cbWeekDayCloseUp(f->cbWeekDay);
  EXPECT_EQ(1, f->cbWeekDay->ItemIndex());

  f->btnResetClick(f->btnReset);
  EXPECT_EQ(TScheduleEdit{}, f->ReadEditor());
  EXPECT_EQ(1, f->rgMode->ItemIndex());  // incremental
}

TEST_F(EditorForm, CheckInputFocusesTheField) {
  auto f = Editor();
  TOpenDialog* asked = nullptr;
  // Takes the place of the file dialog: it picks other_ and answers as if confirmed. The pointer
  // is kept so that title, extension and folder can be read after the click, which needs the
  // dialog to outlive its own execution.
  testsupport::TScopedHook files(TCommonDialog::ExecuteHook, [&](TCommonDialog& D) {
    asked = dynamic_cast<TOpenDialog*>(&D);
    if (asked) asked->FileName = other_;
    return asked != nullptr;
  });
  struct TCase {
    const char* What;
    TScheduleEdit E;
    TControl* Focus;
  };
  // The name check ignores case, as "weekly" collides with Weekly. Both cases with 100 cycles are
  // refused, but the field blamed differs: at 7 steps (700 in all) the focus goes to the cycles,
  // at 10 steps (1000) to the steps.
  const TCase cases[] = {
      {"no name", {L"", task_, 2, 7, 1}, f->leName},
      {"a name in use", {L"weekly", task_, 2, 7, 1}, f->leName},
      {"cycles 0", {L"New", task_, 0, 4, 0}, f->edCycles},
      {"100 x 7", {L"New", task_, 100, 7, 1}, f->edCycles},
      {"100 x 10", {L"New", task_, 100, 10, 0}, f->edSteps},
  };
  for (const TCase& c : cases) {
    // Two neighbouring cases expect the same control, so the focus is cleared first. Otherwise a
    // handler that sets no focus would pass on what the case before it left.
    f->SetActiveControl(nullptr);
    SetEditor(*f, c.E);
    f->btnAddClick(f->btnAdd);
    EXPECT_EQ(1u, boxes_.Take().size()) << c.What;
    EXPECT_EQ(c.Focus, f->ActiveControl()) << c.What;
  }
  // 7 steps without a weekday: only with the box left blank by hand.
  SetEditor(*f, {L"New", task_, 2, 7, 1});
  // The index is set without firing cbWeekDayCloseUp, which would turn the blank into Monday and
  // so hide the missing weekday.
  f->cbWeekDay->SetItemIndex(0);
  f->SetActiveControl(nullptr);
  f->btnAddClick(f->btnAdd);
  EXPECT_EQ((std::vector<std::wstring>{L"Please select the weekday of the full backup!"}), boxes_.TakeTexts());
  EXPECT_EQ(f->cbWeekDay, f->ActiveControl());
  // A missing task opens the task dialog, which puts its choice in.
  SetEditor(*f, {L"New", dir_ / L"gone.buj", 2, 7, 1});
  f->btnAddClick(f->btnAdd);
  EXPECT_EQ((std::vector<std::wstring>{L"Please select a valid backup task!"}), boxes_.TakeTexts());
  ASSERT_NE(nullptr, asked);
  EXPECT_EQ(L"buj", asked->DefaultExt);
  EXPECT_EQ(L"Select backup task", asked->Title);
  // The dialog opens in the folder of the missing file, here with its closing backslash. The
  // chosen file goes into the field, but the add ends there: the count below is still 3, and the
  // user has to press Add again.
  EXPECT_EQ(dir_ / L"", asked->InitialDir);
  EXPECT_EQ(other_, f->leTask->Text());
  EXPECT_EQ(3u, f->Schedules.size());  // nothing added so far
}

TEST_F(EditorForm, AddReplaceRemove) {
  // A scheduled task without a schedule of that name yet. It must exist before the editor reads
  // the scheduler, so that the row added later can find its "A".
  api_.Root()->AddTask(L"Schedule-Yearly", L"\"" + ParamStr(0) + L"\"");
  auto f = Editor();
  // Add: the row appended and selected, Active from the scheduled tasks.
  SetEditor(*f, {L"Yearly", other_, 3, 12, 0, true, true});
  f->btnAddClick(f->btnAdd);
  EXPECT_TRUE(boxes_.TakeTexts().empty());
  ASSERT_EQ(4u, f->Schedules.size());
  EXPECT_EQ(3, f->lvSchedules->ItemIndex());
  EXPECT_EQ((std::vector<std::wstring>{L"Yearly", L"Other task.buj", L"A", L"3", L"12", L"", L"Diff"}), Row(*f, 3));
  // Silent has no column in the list, so it is checked in the schedule itself.
  EXPECT_TRUE(f->Schedules[3].Silent);

  // Replace: No changes nothing, Yes overwrites and restarts the rotation.
  f->lvSchedules->SetItemIndex(0);
  f->lvSchedulesClick(f->lvSchedules);
  // The same name in other letters. The row being replaced does not count as a duplicate of
  // itself, so the form gets as far as the question, which still quotes the old name.
  SetEditor(*f, {L"WEEKLY", task_, 4, 7, 5, false, false});
  boxes_.Answers = {raNo};
  f->btnReplaceClick(f->btnReplace);
  EXPECT_EQ((std::vector<std::wstring>{L"Replace and reset selected backup schedule \"Weekly\"?"}), boxes_.TakeTexts());
  EXPECT_EQ(L"Weekly", f->Schedules[0].SName);
  EXPECT_EQ(4, f->Schedules[0].NextCyc);
  boxes_.Answers = {raYes};
  f->btnReplaceClick(f->btnReplace);
  EXPECT_EQ(1u, boxes_.Take().size());
  const TSchedTask& s = f->Schedules[0];
  EXPECT_EQ(L"WEEKLY", s.SName);
  EXPECT_EQ(4, s.Cycles);
  EXPECT_EQ(5, s.FirstDay);
  EXPECT_FALSE(s.Diff);
  // The values were 4, 1 and 45000 before the replace; the sum is a short way to check that all
  // three went to zero.
  EXPECT_EQ(0, s.NextCyc + s.LastFull + s.LastDay);
  EXPECT_EQ((std::vector<std::wstring>{L"WEEKLY", L"Weekly task.buj", L" ", L"4", L"7", L"Fri", L"Incr"}), Row(*f, 0));
  EXPECT_EQ(0, f->lvSchedules->ItemIndex());
  // Renamed to a name with a scheduled task, it becomes active.
  SetEditor(*f, {L"yearly", task_, 4, 7, 5});
  boxes_.Answers = {raYes};
  f->btnReplaceClick(f->btnReplace);
  EXPECT_EQ((std::vector<std::wstring>{L"Please select a unique name for this schedule!"}), boxes_.TakeTexts());
  f->lvSchedules->SetItemIndex(3);
  SetEditor(*f, {L"yearly", task_, 4, 7, 5});
  boxes_.Answers = {raYes};
  f->btnReplaceClick(f->btnReplace);
  EXPECT_EQ(1u, boxes_.Take().size());
  EXPECT_EQ(L"A", Row(*f, 3)[2]);

  // Remove: the row after it is selected, the last one when it was last.
  f->lvSchedules->SetItemIndex(1);
  boxes_.Answers = {raNo};
  f->btnRemoveClick(f->btnRemove);
  EXPECT_EQ((std::vector<std::wstring>{L"Remove selected backup schedule \"Daily\" from list?"}), boxes_.TakeTexts());
  EXPECT_EQ(4u, f->Schedules.size());
  boxes_.Answers = {raYes};
  f->btnRemoveClick(f->btnRemove);
  // Daily was row 1 of four. Monthly moves up into its place, is selected, and its values are
  // loaded into the editor.
  EXPECT_EQ((std::vector<std::wstring>{L"WEEKLY", L"Monthly", L"yearly"}), Captions(*f));
  EXPECT_EQ(1, f->lvSchedules->ItemIndex());
  EXPECT_EQ(L"Monthly", f->leName->Text());
  f->lvSchedules->SetItemIndex(2);
  // One answer for each of the three removals that follow. The first takes the last row, index 2,
  // so the selection falls back to 1; the other two empty the list.
  boxes_.Answers = {raYes, raYes, raYes};
  f->btnRemoveClick(f->btnRemove);
  EXPECT_EQ(1, f->lvSchedules->ItemIndex());
  f->btnRemoveClick(f->btnRemove);
  f->btnRemoveClick(f->btnRemove);
  EXPECT_EQ(0, f->lvSchedules->ItemCount());
  EXPECT_EQ(TScheduleEdit{}, f->ReadEditor());  // the editor cleared
  boxes_.Take();
  f->btnRemoveClick(f->btnRemove);  // nothing selected: nothing asked
  EXPECT_TRUE(boxes_.TakeTexts().empty());
}

TEST_F(EditorForm, AHundredthScheduleIsRefused) {
  TSchedules many;
  // Fills the list exactly to the limit, S0 to S98. The schedule tried afterwards is valid in
  // every field, so the count alone can be what refuses it.
  for (int i = 0; i < MaxSchedules; ++i) {
    TSchedTask s;
    s.SName = L"S" + std::to_wstring(i);
    s.Task = task_;
    many.push_back(s);
  }
  WritePlannerIni(ini_, many);
  auto f = Editor();
  ASSERT_EQ(99u, f->Schedules.size());
  SetEditor(*f, {L"Hundredth", task_, 2, 7, 1});
  f->btnAddClick(f->btnAdd);
  EXPECT_EQ((std::vector<std::wstring>{L"No more than 99 backup schedules can be kept!"}), boxes_.TakeTexts());
  EXPECT_EQ(99u, f->Schedules.size());
  EXPECT_EQ(99, f->lvSchedules->ItemCount());
}

// Closing writes the file; a run that stored its step meanwhile keeps it.
TEST_F(EditorForm, ClosingKeepsTheStateOfARunDuringEditing) {
  auto f = Editor();
  // Replace Daily, keep Weekly and Monthly.
  f->lvSchedules->SetItemIndex(1);
  SetEditor(*f, {L"Daily", task_, 5, 4, 0});
  boxes_.Answers = {raYes};
  f->btnReplaceClick(f->btnReplace);
  boxes_.Take();
  // The scheduled run of Weekly and Daily while the editor is open.
  {
    // Written behind the editor's back, as the scheduled program would do it. The block ends the
    // ini object's life before the form closes and writes the same file.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(ini_);
    TSchedTask ran;
    ran.NextCyc = 5;
    ran.LastFull = 1;
    ran.LastDay = 45001;
    WriteScheduleState(ini, 0, ran);
    WriteScheduleState(ini, 1, ran);
    ini.UpdateFile();
  }
  TCloseAction action = caHide;
  f->FormClose(f.get(), action);
  EXPECT_TRUE(boxes_.TakeTexts().empty());
  // Weekly was not touched in the editor, so the file's newer step 5 wins over the 4 loaded at the
  // start. Daily was replaced, which restarts its rotation, so the run's values for it are
  // dropped. Monthly never ran and stays at zeros.
  EXPECT_EQ((TStoredState{5, 1, 45001}), StoredState(ini_, 0));
  EXPECT_EQ((TStoredState{0, 0, 0}), StoredState(ini_, 1));
  EXPECT_EQ((TStoredState{0, 0, 0}), StoredState(ini_, 2));
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(ini_);
  EXPECT_EQ(3, ini.ReadInteger(L"Config", L"Count", -1));
  // Section numbers count from 0, so Sched01 is the second schedule, Daily, with the 5 cycles of
  // the replace.
  EXPECT_EQ(5, ini.ReadInteger(L"Sched01", L"Cycles", -1));
  EXPECT_EQ(f->JobDir, ini.ReadString(L"Config", L"JobDir", L""));
  EXPECT_EQ(f->Top(), ini.ReadInteger(L"Config", L"Top", -1));
  EXPECT_EQ(ProgramName, ini.ReadString(L"Unicode", L"Program", L""));

  // A file that cannot be replaced (held open by another program): its box.
  // (Wine does not refuse to replace a read-only file for root.)
  const HANDLE lock = CreateFileW(ini_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  f->FormClose(f.get(), action);
  CloseHandle(lock);
  const std::vector<TUserReport> seen = boxes_.Take();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(mdtError, seen[0].Kind);
  EXPECT_NE(std::wstring::npos, seen[0].Text.find(ini_)) << WideToUtf8(seen[0].Text);
}

TEST_F(EditorForm, PlacementInTheWorkArea) {
  // Reports the same monitor for whatever point is asked, so the cases depend on neither the real
  // screen nor its resolution.
  class TFakeScreen : public TScreen {
   public:
    TMonitor MonitorFromPoint(TPoint) const override { return M; }
    TMonitor M;
  };
  TFakeScreen scr;
  scr.M.WorkareaRect = TRect(0, 0, 1000, 700);
  struct TCase {
    const char* What;
    // The window is 400 by 300 in an area of 1000 by 700, with a margin of 50 pixels at 96 dpi. At
    // 144 dpi the margin is 50 * 144 / 96 = 75, so a left of 900 becomes 1000 - 400 - 75 = 525. A
    // position of exactly 0 is moved as well, while 10 is left alone.
    int Dpi, Monitors, Left, Top, WantLeft, WantTop;
  } cases[] = {
      {"inside", 96, 1, 100, 100, 100, 100},
      {"over the right and bottom", 96, 1, 700, 500, 1000 - 400 - 50, 700 - 300 - 50},
      {"left of and above", 96, 1, -30, -10, 50, 50},
      {"on the edges", 96, 1, 0, 0, 50, 50},
      {"144 dpi", 144, 1, 900, 600, 1000 - 400 - 75, 700 - 300 - 75},
      {"too wide for the area", 96, 1, 10, 10, 50, 10},
      {"two monitors", 96, 2, 900, -10, 900, -10},
  };
  for (const TCase& c : cases) {
    scr.M.PixelsPerInch = c.Dpi;
    int left = c.Left, top = c.Top;
    // The width hangs on the case's name, so the two texts must change together. At 1200 wide,
    // fitting the right edge alone would give 1000 - 1200 - 50 = -250; the expected 50 shows that
    // the left edge has the last word.
    const int width = std::string(c.What) == "too wide for the area" ? 1200 : 400;
    FitRectToWorkArea(scr, c.Monitors, left, top, width, 300);
    EXPECT_EQ(c.WantLeft, left) << c.What;
    EXPECT_EQ(c.WantTop, top) << c.What;
  }
}

TEST_F(EditorForm, TaskButtons) {
  auto weekly = api_.Root()->AddTask(L"Schedule-Weekly", L"\"" + ParamStr(0) + L"\"");
  static_cast<scheddouble::TDefinitionDouble&>(*weekly->Def).Triggers_->Add(2);  // daily
  auto wizard = MakeForm<TTaskScheduleDialog>();
  int shown = 0, pagesOk = 1;
  // Stands in for the user on the wizard's pages: OK for the first pagesOk showings, then Cancel.
  // Both counters are captured by reference, so the test resets them between its parts.
  wizard->Wizard.ShowPages = [&](TWizardPages&, bool) { return ++shown > pagesOk ? mrCancel : mrOk; };
  // As the task list does: the folder enumerated anew, the first task chosen.
  struct TFirstTask : TSchedScreenReports {
    int Selected = 0;
    TSelectTaskResult SelectTask(const std::wstring&, TWinTaskScheduler& S, const std::wstring&, int& T,
                                 int& Trg) override {
      ++Selected;
      S.Refresh();
      T = 0;
      Trg = 0;
      return stChosen;
    }
  } list;
  wizard->Wizard.Reports = &list;
  const int& selected = list.Selected;
  auto f = Editor(wizard.get());
  ASSERT_TRUE(wizard->IsAvailable());
  // Counts the registrations since the log was last taken. Taking empties the log, so a second
  // call at once would give 0.
  auto registered = [&] {
    size_t n = 0;
    for (const std::wstring& c : api_.Log->Take()) n += c.starts_with(L"Root.RegisterTaskDefinition(") ? 1 : 0;
    return n;
  };

  // Create: only for a listed name.
  const struct {
    std::wstring Name, Box;
  } refused[] = {
      {L"", L"Please specify a name for this schedule!"},
      {L"Yearly", L"Schedule \"Yearly\" not found!"},
      {L"a:b", L"\"a:b\" contains invalid characters (* ? < > : \" / \\ |)!"},
  };
  for (const auto& r : refused) {
    f->leName->SetText(r.Name);
    f->btnCreateTaskClick(f->btnCreateTask);
    EXPECT_EQ((std::vector<std::wstring>{r.Box}), boxes_.TakeTexts());
  }
  EXPECT_EQ(0, shown);
  // Drops what building the editor and the refused names logged, so the count below starts here.
  api_.Log->Take();
  // Finds the schedule Daily despite the small letter, and the task's arguments then carry the
  // name as typed.
  f->leName->SetText(L"daily");
  f->btnCreateTaskClick(f->btnCreateTask);
  EXPECT_EQ(1, shown);
  EXPECT_EQ(1u, registered());
  ASSERT_EQ(1u, api_.Root()->Registered.size());
  const auto& action = static_cast<scheddouble::TDefinitionDouble&>(*api_.Root()->Registered[0]).Actions_->Items.at(0);
  // The schedule name as it stands, the options in the program page's order.
  EXPECT_EQ(L"daily  /hide /prompt:delay /wait:3 \"/ini:" + ini_ + L"\" /logmode:1",
            action->Texts[TActionProp::Arguments]);
  EXPECT_TRUE(boxes_.TakeTexts().empty());

  // The logon refused (1326): create asks once, edit again while it gets 4.
  api_.Log->Fail[L"Root.RegisterTaskDefinition"] = static_cast<HRESULT>(0x8007052E);
  shown = 0;
  // Far more confirmations than needed: a single showing then proves that create stops by itself
  // after the failure and not because of a Cancel.
  pagesOk = 5;
  f->leName->SetText(L"Monthly");
  try {
    f->btnCreateTaskClick(f->btnCreateTask);
  } catch (const Exception& e) {
    ADD_FAILURE() << "create: " << WideToUtf8(e.Message);
  }
  EXPECT_EQ(1, shown);
  EXPECT_EQ(1u, registered());
  std::vector<std::wstring> texts = boxes_.TakeTexts();
  ASSERT_EQ(1u, texts.size());
  EXPECT_TRUE(texts[0].starts_with(L"Could not create or modify scheduled task!\r\n")) << WideToUtf8(texts[0]);
  shown = 0;
  // Edit goes round again after a failure. Showings 1 and 2 are confirmed, each fails to register
  // and gives a box; showing 3 is cancelled. That makes 3 showings, 3 selections from the task
  // list, 2 registrations and 2 boxes.
  pagesOk = 2;
  f->leName->SetText(L"Weekly");
  try {
    f->btnShowTasksClick(f->btnShowTasks);
  } catch (const Exception& e) {
    ADD_FAILURE() << "edit: " << WideToUtf8(e.Message);
  }
  EXPECT_EQ(3, shown);
  EXPECT_EQ(3, selected);
  EXPECT_EQ(2u, registered());
  const std::vector<std::wstring> boxes = boxes_.TakeTexts();
  ASSERT_EQ(2u, boxes.size());
  for (const std::wstring& b : boxes)
    EXPECT_TRUE(b.starts_with(L"Could not create or modify scheduled task!\r\n")) << WideToUtf8(b);
}

TEST_F(EditorForm, WithoutTheSchedulerTheEditorCloses) {
  // Access denied on connecting, set before the form exists because the check starts with the
  // show. The form is really shown here, and not through Editor(), since the test has to see it
  // hidden again.
  api_.Log->Fail[L"Service.Connect"] = static_cast<HRESULT>(0x80070005);
  auto f = MakeForm<THauptForm>(std::vector<std::wstring>{L"/ini:" + ini_}, std::make_unique<TSchedulerLink>());
  f->Show();
  f->WaitForSchedulerCheck();
  Application->ProcessMessages();
  const std::vector<std::wstring> seen = boxes_.TakeTexts();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(ProgramNameVersion(3) + L"\r\n" + TaskSchedulerErrorText(static_cast<HRESULT>(0x80070005)), seen[0]);
  EXPECT_FALSE(f->Showing());
}

TEST_F(EditorForm, EditingATaskStartsTheMainProgram) {
  auto f = Editor();
  f->lvSchedules->SetItemIndex(2);
  f->bbEditClick(f->bbEdit);
  // The main program is a process of its own that writes its command line when it gets that far,
  // so the log is waited for and not read at once.
  EXPECT_EQ((std::vector<std::wstring>{PlannerEditCommandLine(f->QvPath, other_)}), WaitForCommandLines(log_, 1));
  f->lvSchedules->SetItemIndex(0);
  f->QvPath = dir_ / L"missing\\Velmora.exe";
  std::wstring message;
  try {
    f->bbEditClick(f->bbEdit);
  } catch (const EProcessError& e) {
    message = e.Message;
    // What the window's boundary does with it: the error box.
    Application->HandleException(std::current_exception());
  }
  EXPECT_FALSE(message.empty());
  const std::vector<TUserReport> seen = boxes_.Take();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(mdtError, seen[0].Kind);
  EXPECT_EQ(message, seen[0].Text);
  // Still the one entry of the first click: the failed start has run nothing.
  EXPECT_EQ(1u, RecordedCommandLines(log_).size());
}

// The desktop shortcut through the real dialog, read back by the shell
// link reader and lnkinfo.
TEST_F(EditorForm, DesktopShortcut) {
  auto f = Editor();
  // A folder name with a space, so that a path left unquoted on the way would show.
  const std::wstring desktop = dir_ / L"desk top";
  ASSERT_TRUE(CreateDirectoryW(desktop.c_str(), nullptr));
  f->DesktopFolder = [&] { return desktop; };
  bool asked = false;
  // The handler must be in place before the click, as the click does not return until the modal
  // dialog has closed. It checks the suggested texts and then makes the user's choices.
  PushModalHandler([&](TForm& F) {
    auto& d = dynamic_cast<TDesktopIconDialog&>(F);
    asked = true;
    EXPECT_EQ(L"QvSched-Weekly", d.edShortcut->Text());
    EXPECT_EQ(L"Weekly", d.edDescription->Text());
    d.rgStatus->SetItemIndex(1);
    d.cbRunAs->SetChecked(true);
    d.ModalResult = mrOk;
  });
  f->btnShortcutClick(f->btnShortcut);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(boxes_.TakeTexts().empty());
  const std::wstring link = desktop + L"\\QvSched-Weekly.lnk";
  std::wstring target, args, work, desc;
  // Starts at the opposite of what is expected, so the true below can come from nowhere but the
  // link.
  bool runAs = false;
  ASSERT_EQ(S_OK, ReadShellLink(link, target, args, runAs, work, desc));
  EXPECT_EQ(ParamStr(0), target);
  const std::wstring ini = L"\"/ini:" + ini_ + L"\"";
  EXPECT_EQ(L"\"Weekly\" /prompt:delay /hide /logmode:1 " + ini + L" /interactive", args);
  EXPECT_EQ(f->JobDir, work);
  EXPECT_EQ(L"Weekly", desc);
  EXPECT_TRUE(runAs);

  const std::wstring out = dir_ / L"lnkinfo.txt";
  // A second reader, independent of the shell's: the tool on the host parses the file itself. Its
  // error output goes into the same text, which is shown when a check fails.
  ASSERT_EQ(0, testsupport::RunHostShell("lnkinfo " + testsupport::ShellQuote(testsupport::UnixPath(link)) + " > " +
                                         testsupport::ShellQuote(testsupport::UnixPath(out)) + " 2>&1"));
  const std::string info = testsupport::ReadBytes(out);
  EXPECT_NE(std::string::npos, info.find(WideToUtf8(args))) << info;
  EXPECT_NE(std::string::npos, info.find("Weekly")) << info;

  // An existing link: No keeps it.
  const std::string before = testsupport::ReadBytes(link);
  PushModalHandler([](TForm& F) {
    auto& d = dynamic_cast<TDesktopIconDialog&>(F);
    // A changed description would change the file's bytes, so the comparison below would notice a
    // link written in spite of the No.
    d.edDescription->SetText(L"changed");
    d.ModalResult = mrOk;
  });
  boxes_.Answers = {raNo};
  f->btnShortcutClick(f->btnShortcut);
  EXPECT_EQ((std::vector<std::wstring>{L"Replace existing desktop shortcut: QvSched-Weekly?"}), boxes_.TakeTexts());
  EXPECT_EQ(before, testsupport::ReadBytes(link));
  // Cancel in the dialog: nothing asked, nothing written.
  PushModalHandler([](TForm& F) { F.ModalResult = mrCancel; });
  f->btnShortcutClick(f->btnShortcut);
  EXPECT_TRUE(boxes_.TakeTexts().empty());
  EXPECT_EQ(before, testsupport::ReadBytes(link));
}

// The overloads with the run-as choice as a Boolean write back only on OK.
TEST(DesktopIconOverloads, WriteBackOnlyOnOk) {
  for (const bool ok : {false, true}) {
    PushModalHandler([ok](TForm& F) {
      auto& d = dynamic_cast<TDesktopIconDialog&>(F);
      EXPECT_TRUE(d.cbRunAs->Visible());
      d.edShortcut->SetText(L"New link");
      d.cbRunAs->SetChecked(true);
      d.ModalResult = ok ? mrOk : mrCancel;
    });
    std::wstring link = L"Link", desc = L"Desc", options = L" /hide";
    // Each half starts with the opposite of what its handler picks: false here with the box
    // checked, true below with it cleared. A value that is kept and one that is written back can
    // therefore never look alike.
    bool runAs = false;
    EXPECT_EQ(ok, EditDesktopIcon(L"Caption", L"Weekly", link, desc, options, runAs));
    EXPECT_EQ(ok ? L"New link" : L"Link", link);
    EXPECT_EQ(ok, runAs);
    if (!ok) {
      EXPECT_EQ(L" /hide", options);
    }

    PushModalHandler([ok](TForm& F) {
      auto& d = dynamic_cast<TDesktopIconDialog&>(F);
      d.cbRunAs->SetChecked(false);
      d.ModalResult = ok ? mrOk : mrCancel;
    });
    runAs = true;
    int autoTask = 5;
    EXPECT_EQ(ok, EditDesktopIcon(L"Caption", L"Weekly", L"1: Daily", link, desc, options, runAs, autoTask));
    EXPECT_EQ(!ok, runAs);
    // OK without a choice among the offered tasks gives -1, and Cancel leaves the 5.
    EXPECT_EQ(ok ? -1 : 5, autoTask);
  }
}

// The editor with three schedules, Weekly active, in both styles.
TEST_F(EditorForm, Screenshots) {
  api_.Root()->AddTask(L"Schedule-Weekly", L"\"" + ParamStr(0) + L"\"");
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    SetDarkStyleName(L"Windows10 Dark");
    // Set before the form is built, so that its controls are created in the style being tested.
    ApplyDarkStyle(dark);
    auto f = MakeForm<THauptForm>(std::vector<std::wstring>{L"/ini:" + ini_}, std::make_unique<TSchedulerLink>());
    f->Show();
    f->WaitForSchedulerCheck();
    Application->ProcessMessages();
    ASSERT_EQ(3, f->lvSchedules->ItemCount());
    const testsupport::TSnapshot shot = testsupport::SaveSnapshot(*f, dark ? L"almanor-dark" : L"almanor-light");
    ASSERT_FALSE(shot.Picture.Empty());
    EXPECT_FALSE(shot.File.empty());
    const uint32_t background = shot.Picture.Dominant();
    testsupport::ExpectControlsDrawn(shot, *f, *f, background);
    testsupport::ExpectStyleBackground(background, dark);
    // The "A" column: drawn in Weekly's row (the first, selected), empty in Daily's.
    const POINT origin = testsupport::ClientOriginInWindow(f->Handle(), f->lvSchedules->Handle());
    const int dx = origin.x, dy = origin.y;
    const int left = f->lvSchedules->ColumnWidth(0) + f->lvSchedules->ColumnWidth(1);
    const int right = left + f->lvSchedules->ColumnWidth(2);
    // Counts the pixels in the row's "A" cell that differ from the row's own colour, sampled in
    // the cell's corner because the selected row has another background. The inset of 2 pixels
    // keeps the grid lines out of the count, so a blank cell gives exactly 0.
    auto cell = [&](int Row) {
      const TRect r = f->lvSchedules->Item(Row)->DisplayRect();
      const uint32_t rowColour = shot.Picture.At(dx + left + 2, dy + r.Top + 2);
      int n = 0;
      for (int y = dy + r.Top + 2; y < dy + r.Bottom - 2; ++y)
        for (int x = dx + left + 2; x < dx + right - 2; ++x) n += shot.Picture.At(x, y) != rowColour ? 1 : 0;
      return n;
    };
    EXPECT_GT(cell(0), 5);
    EXPECT_EQ(0, cell(1));
    if (dark) {
      // The list's header dark too, and its grid lines in the style's border
      // colour: the line under the last row across the whole list.
      const HWND header = reinterpret_cast<HWND>(f->lvSchedules->Perform(LVM_GETHEADER));
      const RECT h = testsupport::RectInWindow(f->Handle(), header);
      int darkHeader = 0;
      for (int y = h.top; y < h.bottom; ++y)
        for (int x = h.left; x < h.right; ++x) darkHeader += testsupport::Brightness(shot.Picture.At(x, y)) < 90;
      // Two thirds of the area is enough, as the captions and dividers are drawn in lighter
      // colours.
      EXPECT_GT(darkHeader, (h.right - h.left) * (h.bottom - h.top) * 2 / 3) << "a light header";
      const COLORREF border = ColorToRGB(StyleServices().Color(scBorder));
      // A COLORREF holds blue in the high byte and red in the low one; the picture's pixels are
      // the other way round, so the channels are put together anew before comparing.
      const uint32_t line = (GetRValue(border) << 16) | (GetGValue(border) << 8) | GetBValue(border);
      const int y = dy + f->lvSchedules->Item(2)->DisplayRect().Bottom - 1;
      const int width = f->lvSchedules->ClientWidth();
      EXPECT_EQ(shot.Picture.CountOther(RECT{dx, y, dx + width, y + 1}, line), 0) << "no dark row line";
    }
    f->Hide();
  }
  // The style applies to the whole process, so the tests that follow get the light one back.
  ApplyDarkStyle(false);
}

// The editor in every case of the layout check, empty and with each kind of
// schedule selected: weekly (its start day offered), a daily and a monthly
// cycle.
class LayoutSweep : public EditorForm {};

TEST_F(LayoutSweep, EveryFormOfAlmanor) {
  testsupport::ForEachLayoutCase([&](const testsupport::TLayoutCase& c) {
    // Built anew in each case, so that the captions come up in that case's language, and scaled
    // before it is shown. A failed ASSERT in here leaves this call of the lambda, not the test
    // function.
    auto f = Editor();
    if (c.German) EXPECT_EQ(f->laSchedules->Caption(), L"Sicherungspl\u00e4ne:");
    c.Scale(*f);
    f->Show();
    ASSERT_EQ(3, f->lvSchedules->ItemCount());
    for (int row = 0; row < 3; ++row) {
      SCOPED_TRACE(f->lvSchedules->Item(row)->Caption());
      f->lvSchedules->SetItemIndex(row);
      f->lvSchedulesClick(f->lvSchedules);
      // Weekly in row 0 is the one schedule with 7 steps, so it alone offers the start day.
      ASSERT_EQ(f->cbWeekDay->Enabled(), row == 0);
      testsupport::ExpectLayout(*f);
    }
    SCOPED_TRACE("new schedule");
    f->btnResetClick(f->btnReset);
    testsupport::ExpectLayout(*f);
    f->Hide();
  });
}

TEST_F(EditorForm, F11ShowsTheHintAndInfoTheProgram) {
  auto f = Editor();
  const struct {
    TControl* Focus;
    std::wstring Box;
  } cases[] = {{f->btnAdd, L"Add new schedule"}, {f->leName, L"Name:"}, {f->btnSelTask, L"Select backup task"}};
  for (const auto& c : cases) {
    f->SetActiveControl(c.Focus);
    WORD key = VK_F11;
    // The key is passed by reference, and the handler sets it to 0 to mark it as used. It is
    // therefore declared afresh for each control.
    f->FormKeyDown(f.get(), key, {});
    EXPECT_EQ(0, key);
    EXPECT_EQ((std::vector<std::wstring>{c.Box}), boxes_.TakeTexts());
  }
  f->btInfoClick(f->btInfo);
  EXPECT_EQ((std::vector<std::wstring>{ProgramInfoText(f->QvPath, f->ProgVersDate, 3)}), boxes_.TakeTexts());
}
