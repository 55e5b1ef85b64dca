// The scheduled-task list over the service double: which tasks are listed
// with which texts, sorting, the result rules, what the dialog asks the
// scheduler (run, stop, enable, delete), the status poll and its fault.
#include "platform/rtl/Win.h"
#include "scheduling/ui/SelSchedTaskDlg.h"
#include "scheduling/tests/SchedDouble.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/rtl/StrConv.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace scheddouble;
using testsupport::TScopedHook;

namespace {

// The default program of Add. The tests filter by "Almanor.exe" or "almanor.EXE", so a row appears
// when the file name of this path matches, whatever its case.
const wchar_t Almanor[] = L"C:\\Apps\\Almanor.exe";
const HRESULT FileNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
const HRESULT TaskGone = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
// The scheduler's task states.
const long TaskDisabled = 1, TaskReady = 3, TaskRunning = 4;

// Seconds and milliseconds are zero, which is why the expected date texts end in ":00".
TDateTime At(int Y, int Mo, int D, int H = 0, int Mi = 0) { return EncodeDateTime(Y, Mo, D, H, Mi, 0, 0); }

// The slash in the date pattern stands for DateSeparator, so 1 May 2024 comes out as "2024-05-01".
// The sort by date reads these texts back, so the pattern matters there too.
TFormatSettings FixedLocale() {
  TFormatSettings s;
  s.DateSeparator = L'-';
  s.ShortDateFormat = L"yyyy/mm/dd";
  s.LongTimeFormat = L"hh:nn:ss";
  return s;
}

// A registered task whose state follows Enabled, as the scheduler's does.
class TTaskDouble : public TRegisteredTaskDouble {
 public:
  using TRegisteredTaskDouble::TRegisteredTaskDouble;
  // The base gets the call first, then the state is set to match. Switching on gives Ready
  // whatever the state was before. The dialog tests rely on this to see "Disabled" in the row
  // right after the click.
  void SetEnabled(VARIANT_BOOL Value) override {
    TRegisteredTaskDouble::SetEnabled(Value);
    TaskState = Value ? TaskReady : TaskDisabled;
  }
  // The cast is unchecked. It holds because Add builds its tasks with a TDefinitionDouble; a task
  // given another definition must not use it.
  TDefinitionDouble& DefinitionDouble() { return static_cast<TDefinitionDouble&>(*Def); }
};

// The keys are posted, not sent, so nothing happens until a message loop runs: the dialog's own
// after the modal handler returns, or ProcessMessages. The last argument holds a repeat count of
// 1, and for the release also the bits for "was down" and "going up".
void PressKey(HWND Wnd, WORD Key) {
  PostMessageW(Wnd, WM_KEYDOWN, Key, 1);
  PostMessageW(Wnd, WM_KEYUP, Key, 0xC0000001);
}

// Casting to a reference throws std::bad_cast when some other form was opened, so a handler cannot
// work on the wrong dialog.
TSelectSchedTaskDialog& Dialog(TForm& F) { return dynamic_cast<TSelectSchedTaskDialog&>(F); }

// Reads the rows from top to bottom, so one comparison checks both which tasks are listed and how
// they are sorted.
std::vector<std::wstring> Captions(const TListView& L) {
  std::vector<std::wstring> c;
  for (int i = 0; i < L.ItemCount(); ++i) c.push_back(L.Item(i)->Caption());
  return c;
}

// Gives the row in the sorted view, which is not the task's index in the folder: with the three
// tasks sorted by name, Weekly is row 2 but folder index 0.
int IndexOf(const TListView& L, const std::wstring& Caption) {
  for (int i = 0; i < L.ItemCount(); ++i)
    if (L.Item(i)->Caption() == Caption) return i;
  return -1;
}

// Runs the list and its dialog against a scheduler kept in memory. A test fills the folder of
// api_, calls Connect to get s_ over it, then works on a TSchedTaskList or opens the dialog
// through Run. Tasks put into the folder after Connect need s_->Refresh() or another Connect
// before the dialog is opened.
class TaskList : public testing::Test {
 protected:
  // Appends to the root folder, so the order of the Add calls sets the folder indexes the tests
  // expect. The task and its definition share the log of api_, which puts their calls in one
  // sequence.
  std::shared_ptr<TTaskDouble> Add(const std::wstring& Name, const std::wstring& Program = Almanor) {
    auto def = std::make_shared<TDefinitionDouble>(api_.Log);
    def->AddExec(Program);
    auto t = std::make_shared<TTaskDouble>(api_.Log, Name, def);
    api_.Root()->Tasks.push_back(t);
    return t;
  }
  // Three tasks of the program in folder order Weekly, Nightly, Failed,
  // and one of another program.
  void AddThree() {
    // Weekly has two triggers so that a test can choose the second line. Its details show type 2
    // as "every day" and type 9 as a logon, and the double space in the arguments must survive to
    // the Parameters text.
    auto weekly = Add(L"Weekly");
    weekly->LastRun = At(2024, 5, 1, 10, 30);
    weekly->NextRun = At(2024, 5, 8, 10, 30);
    weekly->DefinitionDouble().Triggers_->Add(2)->Texts[TTriggerProp::StartBoundary] = L"2024-05-01T10:30:00";
    weekly->DefinitionDouble().Triggers_->Add(9);
    weekly->DefinitionDouble().RegInfo->Texts[TRegInfoProp::Author] = L"PC\\bob";
    weekly->DefinitionDouble().RegInfo->Texts[TRegInfoProp::Description] = L"Weekly backups";
    weekly->DefinitionDouble().Actions_->Items[0]->Texts[TActionProp::Arguments] = L"Weekly  /hide";
    auto nightly = Add(L"Nightly");
    // A running task is the case where the switch is locked and the run button stops instead of
    // starting.
    nightly->TaskState = TaskRunning;
    nightly->LastRun = At(2024, 5, 6, 22, 0);
    nightly->NextRun = At(2024, 5, 7, 22, 0);
    nightly->LastResult = 0x41301;  // running
    nightly->DefinitionDouble().Triggers_->Add(2);
    // This task takes folder index 2 but gets no row, so Failed is row 2 of the unsorted list with
    // folder index 3. A mix-up of the two kinds of index shows up here.
    Add(L"Other", L"C:\\Other\\tool.exe");
    auto failed = Add(L"Failed");
    // The only one of the three with a failing last result, which the hint tests need. Without a
    // next run time, its text has to come from the trigger.
    failed->LastRun = At(2024, 4, 30, 8, 0);
    failed->LastResult = static_cast<long>(FileNotFound);
    failed->DefinitionDouble().Triggers_->Add(9);  // at logon: no next run time
  }
  TWinTaskScheduler& Connect() {
    // EXPECT is used because the ASSERT macros need a function that returns void. The log is
    // emptied afterwards so that the calls made while connecting don't count in a test.
    EXPECT_EQ(S_OK, ConnectTaskScheduler(s_));
    api_.Log->Take();
    return *s_;
  }
  // The calls since the last look that start with Prefix.
  std::vector<std::wstring> Calls(const std::wstring& Prefix) {
    // Take empties the log, so calls that don't match Prefix are gone as well. A second question
    // with another prefix about the same step would find nothing.
    std::vector<std::wstring> r;
    for (const std::wstring& c : api_.Log->Take())
      if (c.compare(0, Prefix.size(), Prefix) == 0) r.push_back(c);
    return r;
  }
  TSelectTaskResult Run(const std::function<void(TSelectSchedTaskDialog&)>& Handler, int& TaskIndex,
                        int& TrgIndex) {
    // The handler is queued before the dialog opens, as SelectScheduledTask returns only after it
    // has closed. It is copied into the closure because it stays in the queue when no dialog
    // opens.
    PushModalHandler([Handler](TForm& F) { Handler(Dialog(F)); });
    return SelectScheduledTask(L"Alternating schedule", *s_, L"Almanor.exe", TaskIndex, TrgIndex);
  }

  // GoogleTest builds the fixture anew for each test, so these settings are made before any task
  // is added or any text is formatted.
  TScopedHook version_{SetWinVersion, TWinVersion{VER_PLATFORM_WIN32_NT, 10, 0, 0}};
  TScopedHook locale_{FormatSettings, FixedLocale()};
  TSchedulerApiDouble api_;
  // Empty until Connect is called. It is declared after api_ and so destroyed before it.
  std::unique_ptr<TWinTaskScheduler> s_;
  // Answers Yes to every question unless a test changes DefaultAnswer, so deleting, running and
  // stopping go through without a user.
  testsupport::TRecorder boxes_{raYes};
};

}  // namespace

TEST_F(TaskList, RowsOfTheProgramWithTheirFallbacks) {
  AddThree();
  // Has neither a last nor a next run time, so both of its texts are fallbacks.
  auto wake = Add(L"WakeUp");
  wake->DefinitionDouble().Triggers_->Add(0);  // the wizard's wake-up event
  Add(L"Plain");                         // no trigger: no next run
  // The filter has no folder and a different case from the action's path, and must still match.
  TSchedTaskList list(Connect(), L"almanor.EXE");
  // Six tasks are in the folder; Fill returns the number of rows, so "Other" is not counted.
  ASSERT_EQ(5, list.Fill(false));
  const std::vector<TTaskRow>& r = list.Rows();
  EXPECT_EQ(L"Weekly", r[0].Name);
  EXPECT_EQ(0, r[0].TaskIndex);
  EXPECT_EQ(L"Ready", r[0].Status);
  EXPECT_EQ(L"2024-05-01 10:30:00", r[0].LastRun);
  EXPECT_EQ(L"2024-05-08 10:30:00", r[0].NextRun);
  EXPECT_EQ(L"Running", r[1].Status);
  EXPECT_EQ(L"Failed", r[2].Name);
  EXPECT_EQ(3, r[2].TaskIndex);  // its index in the folder, "Other" included
  // The HRESULT has its top bit set and is negative as an int. It is kept as it is, so that the
  // error text can be looked up from it later.
  EXPECT_EQ(static_cast<int>(FileNotFound), r[2].LastResult);
  EXPECT_EQ(L"on logon", r[2].NextRun);
  EXPECT_EQ(L"Not yet run", r[3].LastRun);
  EXPECT_EQ(L"on wake up", r[3].NextRun);
  EXPECT_EQ(L"", r[4].NextRun);
  // Details of a task as the dialog shows them.
  const TTaskDetails d = list.Details(0);
  EXPECT_EQ(L"Properties of task: Weekly", d.Caption);
  EXPECT_EQ(L"PC\\bob", d.Creator);
  EXPECT_EQ(L"Weekly backups", d.Comment);
  EXPECT_TRUE(d.HasAction);
  EXPECT_EQ(Almanor, d.Application);
  EXPECT_EQ(L"Weekly  /hide", d.Parameters);
  ASSERT_EQ(2u, d.Triggers.size());
  // The time comes from the trigger's StartBoundary. The shown numbers start at 1, while the
  // trigger index handed to the caller starts at 0.
  EXPECT_EQ(L"1: At 10:30 every day", d.Triggers[0]);
  EXPECT_EQ(L"2: At logon of any user", d.Triggers[1]);
  EXPECT_EQ(2, list.TriggerCount(0));
}

TEST_F(TaskList, NoTaskOfTheProgramGivesSevenAndShowsNothing) {
  Add(L"Other", L"C:\\Other\\tool.exe");
  Connect();
  bool shown = false;
  // Unusual start values, so that the checks below can tell "left alone" from "set to 0 or -1".
  int task = 42, trg = 43;
  EXPECT_EQ(stNoTask, Run([&](TSelectSchedTaskDialog& D) { shown = true, D.ModalResult = mrCancel; }, task, trg));
  EXPECT_FALSE(shown);
  // No dialog took the handler, so it is still queued. It must be cleared, or the next dialog
  // would run it with references to locals of this test.
  EXPECT_EQ(1u, PendingModalHandlers());
  ClearModalHandlers();
  EXPECT_EQ(42, task);
  EXPECT_EQ(43, trg);
}

// The task index is written in every case, the trigger index only on mrOk. A deletion or an empty
// selection gives stChanged whichever button closed the dialog; otherwise mrOk gives stChosen and
// mrCancel stClosed.
TEST_F(TaskList, ResultRules) {
  const struct {
    int Modal, Selected;
    bool Changed;
    int Triggers, Line;
    TSelectTaskResult Result;
    int Task, Trg;
  } cases[] = {
      {mrOk, 2, false, 0, -1, stChosen, 2, -1},       // edit a task without triggers
      {mrOk, 2, false, 3, -1, stChosen, 2, 0},        // no line chosen
      {mrOk, 2, false, 3, 2, stChosen, 2, 2},         // the chosen trigger line
      {mrCancel, 2, false, 3, 2, stClosed, 2, 99},
      {mrCancel, 1, true, 3, 2, stChanged, 1, 99},    // a task was deleted
      {mrOk, 1, true, 3, 1, stChanged, 1, 1},
      {mrCancel, -1, false, 0, -1, stChanged, -1, 99},  // nothing selected
      {mrYes, -1, true, 0, -1, stChanged, -1, 99},    // the last task was deleted
  };
  for (const auto& c : cases) {
    // 77 appears nowhere in the table, so a task index that was not written would fail. 99 in the
    // Trg column means the trigger index was left alone.
    int task = 77, trg = 99;
    EXPECT_EQ(c.Result, SelectTaskResult(c.Modal, c.Selected, c.Changed, c.Triggers, c.Line, task, trg));
    EXPECT_EQ(c.Task, task);
    EXPECT_EQ(c.Trg, trg);
  }
}

TEST_F(TaskList, EditCloseAndKeys) {
  AddThree();
  Connect();
  // The three dialogs below share these variables, so each check also depends on what the previous
  // dialog left behind.
  int task = -5, trg = -5;
  // Edit with a chosen trigger line.
  EXPECT_EQ(stChosen, Run(
                      [](TSelectSchedTaskDialog& D) {
                        EXPECT_EQ(L"Select Scheduled Task (Alternating schedule)", D.Caption());
                        // The dialog opens sorted by name with the first row selected. That row is
                        // Failed, hence folder index 3 for row 0.
                        EXPECT_EQ((std::vector<std::wstring>{L"Failed", L"Nightly", L"Weekly"}), Captions(*D.lvTasks));
                        EXPECT_EQ(0, D.lvTasks->ItemIndex());
                        EXPECT_EQ(3, D.SelectedTaskIndex);
                        // Row 2 in the view, folder index 0. SelectedTaskIndex and the details
                        // must follow at once, without a message loop in between.
                        D.lvTasks->SetItemIndex(IndexOf(*D.lvTasks, L"Weekly"));
                        EXPECT_EQ(0, D.SelectedTaskIndex);
                        EXPECT_EQ(L"Properties of task: Weekly", D.gbDetails->Caption());
                        EXPECT_EQ(L"Weekly backups", D.edComment->Text());
                        ASSERT_EQ(2, D.lbTriggers->Items.Count());
                        // The second of Weekly's two trigger lines; its index 1 is what the caller
                        // gets in trg.
                        D.lbTriggers->SetItemIndex(1);
                        D.btbEdit->Click();
                      },
                      task, trg));
  EXPECT_EQ(0, task);
  EXPECT_EQ(1, trg);
  // Enter edits, no trigger line chosen: 0.
  EXPECT_EQ(stChosen, Run(
                      [](TSelectSchedTaskDialog& D) {
                        D.lvTasks->SetItemIndex(IndexOf(*D.lvTasks, L"Nightly"));
                        // Handled once this handler has returned and the dialog's loop runs, so
                        // nothing can be checked after it in here.
                        PressKey(D.lvTasks->Handle(), VK_RETURN);
                      },
                      task, trg));
  EXPECT_EQ(1, task);
  // Nightly has one trigger and no line was chosen, so the first is taken. The 1 from the previous
  // dialog is overwritten.
  EXPECT_EQ(0, trg);
  // Esc closes: the task index, the trigger index unchanged.
  trg = 7;
  EXPECT_EQ(stClosed, Run([](TSelectSchedTaskDialog& D) { PressKey(D.lvTasks->Handle(), VK_ESCAPE); }, task, trg));
  // Failed, the row selected on opening, is reported even though the dialog was merely closed.
  EXPECT_EQ(3, task);
  EXPECT_EQ(7, trg);
  EXPECT_TRUE(boxes_.Reports.empty());
}

TEST_F(TaskList, EditWithoutSelectionAsks) {
  AddThree();
  Connect();
  int task = 0, trg = 0;
  // "Yes, rectify" keeps the dialog open (Enter tries again); "No" lets it
  // close with stChanged.
  struct TRectify : testsupport::TRecorder {
    // Set by the modal handler, since the dialog exists only while SelectScheduledTask runs.
    TSelectSchedTaskDialog* Dialog = nullptr;
    TReportAnswer Report(const TUserReport& R) override {
      // Recorded first, so that Reports.size() already counts the current question.
      TRecorder::Report(R);
      // The first question gives size 1, posts Enter and answers Yes; Enter then brings the
      // second, with size 2, which is answered No. Without this line the two would go on asking
      // each other for ever.
      if (Reports.size() > 1) return raNo;
      PressKey(Dialog->lvTasks->Handle(), VK_RETURN);
      return raYes;
    }
  } boxes;
  TSelectSchedTaskDialog*& dialog = boxes.Dialog;
  EXPECT_EQ(stChanged, Run(
                       [&](TSelectSchedTaskDialog& D) {
                         dialog = &D;
                         // Takes the selection away; the dialog selects a row by itself when it
                         // opens.
                         D.lvTasks->SetItemIndex(-1);
                         EXPECT_EQ(-1, D.SelectedTaskIndex);
                         D.btbEdit->Click();
                       },
                       task, trg));
  ASSERT_EQ(2u, boxes.Reports.size());
  EXPECT_EQ(L"No task selected - rectify?", boxes.Reports[0].Text);
  EXPECT_EQ(mdtConfirm, boxes.Reports[0].Kind);
  // The recorder made last gets the questions, so the fixture's one must stay empty.
  EXPECT_TRUE(boxes_.Reports.empty());
  EXPECT_EQ(-1, task);
}

// Checks the sort in three layers: the click rule and its Tag, the comparison of two cell texts,
// and both together in the dialog.
TEST_F(TaskList, Sorting) {
  TTaskSort s;
  EXPECT_EQ(0, s.Tag());
  s.Click(2);  // another column: descending first
  // The tag is the column number, plus 16 when descending: column 2 descending is 18, and turned
  // round it is 2 again.
  EXPECT_EQ(2 + 16, s.Tag());
  s.Click(2);  // the same column: turned round
  EXPECT_EQ(2, s.Tag());
  s.Click(0);  // the name: ascending first
  EXPECT_EQ(0, s.Tag());
  s.Click(0);
  EXPECT_EQ(16, s.Tag());
  s.Click(1);
  EXPECT_EQ(1 + 16, s.Tag());
  // The name is compared without regard to case. By character code "Beta" would come first, as
  // capitals precede small letters. The last argument turns the order round.
  EXPECT_LT(CompareTaskTexts(0, L"alpha", L"Beta", false), 0);
  EXPECT_GT(CompareTaskTexts(0, L"alpha", L"Beta", true), 0);
  EXPECT_EQ(0, CompareTaskTexts(1, L"READY", L"ready", false));
  // Column 2 is compared as date-times read from the texts, so these have to be in the format that
  // locale_ sets.
  EXPECT_LT(CompareTaskTexts(2, L"2024-05-01 10:30:00", L"2024-05-06 22:00:00", false), 0);
  // A text that is no date-time counts as 0.
  EXPECT_LT(CompareTaskTexts(2, L"Not yet run", L"2024-05-01 10:30:00", false), 0);
  EXPECT_EQ(0, CompareTaskTexts(3, L"on logon", L"", false));

  // Added before the other tasks, so it takes folder index 0 and moves Weekly to 1, which the
  // refill check below relies on.
  auto never = Add(L"Never");
  never->DefinitionDouble().Triggers_->Add(2);
  AddThree();
  Connect();
  int task = 0, trg = 0;
  Run(
      [this](TSelectSchedTaskDialog& D) {
        TListView& l = *D.lvTasks;
        // Calls the event directly, as a click on the column header would.
        l.OnColumnClick(&l, 2);  // last run: newest first, "Not yet run" last
        EXPECT_EQ((std::vector<std::wstring>{L"Nightly", L"Weekly", L"Failed", L"Never"}), Captions(l));
        EXPECT_EQ(2 + 16, l.Tag);
        l.OnColumnClick(&l, 2);
        EXPECT_EQ((std::vector<std::wstring>{L"Never", L"Failed", L"Weekly", L"Nightly"}), Captions(l));
        l.OnColumnClick(&l, 1);  // status, descending: "Running" before "Ready"
        // Just the first row is checked, because the other tasks share one status and their order
        // among themselves is not the point here.
        EXPECT_EQ(L"Nightly", Captions(l).front());
        EXPECT_EQ(L"Running", l.Item(0)->SubItem(0));
        l.OnColumnClick(&l, 0);
        EXPECT_EQ((std::vector<std::wstring>{L"Failed", L"Never", L"Nightly", L"Weekly"}), Captions(l));
        // A refill keeps the order.
        api_.Root()->Tasks[1]->TaskState = TaskRunning;
        // Folder index 1 is Weekly, the last row by name. Its new status must appear in row 3
        // without moving any row.
        D.tmUpdate->OnTimer(D.tmUpdate);
        EXPECT_EQ(L"Running", l.Item(3)->SubItem(0));
        EXPECT_EQ((std::vector<std::wstring>{L"Failed", L"Never", L"Nightly", L"Weekly"}), Captions(l));
        D.ModalResult = mrCancel;
      },
      task, trg);
}

TEST_F(TaskList, SwitchAndRunButtonFollowTheState) {
  // The switch can be used only for a ready or a disabled task and shows off only for a disabled
  // one. The run button is disabled only for a disabled task and offers to stop only a running
  // one.
  const struct {
    TWinTaskStatus Status;
    bool SwitchEnabled, On, RunEnabled;
    int Glyph;
    const wchar_t* Hint;
  } cases[] = {
      {tsReady, true, true, true, 0, L"Run task"},     {tsDisabled, true, false, false, 0, L"Run task"},
      {tsRunning, false, true, true, 1, L"Stop task"}, {tsQueued, false, true, true, 0, L"Run task"},
      {tsUnknown, false, true, true, 0, L"Run task"},
  };
  for (const auto& c : cases) {
    const TSwitchView s = EnabledStateView(c.Status);
    EXPECT_EQ(c.SwitchEnabled, s.Enabled) << c.Status;
    EXPECT_EQ(c.On, s.On) << c.Status;
    EXPECT_EQ(c.On ? clGreen : clRed, s.ThumbColor);
    const TRunButtonView r = RunStateView(c.Status);
    EXPECT_EQ(c.RunEnabled, r.Enabled) << c.Status;
    EXPECT_EQ(c.Glyph, r.Glyph);
    EXPECT_EQ(c.Hint, r.Hint);
  }
  AddThree();
  Connect();
  int task = 0, trg = 0;
  Run(
      [this](TSelectSchedTaskDialog& D) {
        // The running task: its switch is locked, and the button carries the image and hint for
        // stopping.
        D.lvTasks->SetItemIndex(IndexOf(*D.lvTasks, L"Nightly"));
        EXPECT_FALSE(D.tsStatus->Enabled());
        EXPECT_EQ(1, D.btbRun->ImageIndex);
        EXPECT_EQ(L"Stop task", D.btbRun->Hint());
        D.lvTasks->SetItemIndex(IndexOf(*D.lvTasks, L"Weekly"));
        EXPECT_TRUE(D.tsStatus->Enabled());
        EXPECT_TRUE(D.tsStatus->IsOn());
        EXPECT_EQ(clGreen, D.tsStatus->ThumbColor());
        api_.Log->Take();
        // Switching a ready task off: the scheduler is told, the run button goes.
        SendMessageW(D.tsStatus->Handle(), BM_CLICK, 0, 0);
        // One call and no more: showing the new state in the switch must not send another change
        // to the scheduler. False is logged as 0, true as -1, the values of VARIANT_BOOL.
        EXPECT_EQ(std::vector<std::wstring>{L"Task.put_Enabled(\"Weekly\", 0)"}, Calls(L"Task.put_"));
        EXPECT_FALSE(D.tsStatus->IsOn());
        EXPECT_EQ(clRed, D.tsStatus->ThumbColor());
        EXPECT_FALSE(D.btbRun->Enabled());
        // The row is brought up to date by the click itself; no timer tick was triggered here.
        EXPECT_EQ(L"Disabled", D.lvTasks->Item(IndexOf(*D.lvTasks, L"Weekly"))->SubItem(0));
        SendMessageW(D.tsStatus->Handle(), BM_CLICK, 0, 0);
        EXPECT_EQ(std::vector<std::wstring>{L"Task.put_Enabled(\"Weekly\", -1)"}, Calls(L"Task.put_"));
        EXPECT_TRUE(D.btbRun->Enabled());
        D.ModalResult = mrCancel;
      },
      task, trg);
}

TEST_F(TaskList, RunAndStopAskFirst) {
  AddThree();
  Connect();
  int task = 0, trg = 0;
  Run(
      [this](TSelectSchedTaskDialog& D) {
        D.lvTasks->SetItemIndex(IndexOf(*D.lvTasks, L"Weekly"));
        api_.Log->Take();
        D.btbRun->Click();
        EXPECT_EQ(std::vector<std::wstring>{L"Task.Run(\"Weekly\", 0:I4)"}, Calls(L"Task.Run"));
        // With No as the answer the question still appears, but the scheduler must not be called.
        boxes_.DefaultAnswer = raNo;
        D.btbRun->Click();
        EXPECT_TRUE(Calls(L"Task.Run").empty());
        boxes_.DefaultAnswer = raYes;
        // The same button on a running task asks another question and calls Stop instead of Run.
        D.lvTasks->SetItemIndex(IndexOf(*D.lvTasks, L"Nightly"));
        D.btbRun->Click();
        EXPECT_EQ(std::vector<std::wstring>{L"Task.Stop(\"Nightly\", 0)"}, Calls(L"Task.Stop"));
        D.ModalResult = mrCancel;
      },
      task, trg);
  // Two questions about running, one answered Yes and one No, then the one about stopping, which
  // is why that is at index 2.
  ASSERT_EQ(3u, boxes_.Reports.size());
  EXPECT_EQ(L"Run selected task?", boxes_.Reports[0].Text);
  EXPECT_EQ(mdtConfirm, boxes_.Reports[0].Kind);
  EXPECT_EQ(L"Stop selected task?", boxes_.Reports[2].Text);
}

TEST_F(TaskList, DeletingByNameAndAfterwards) {
  AddThree();
  Connect();
  int task = 0, trg = 0;
  // A deletion makes any close return 6.
  EXPECT_EQ(stChanged, Run(
                       [this](TSelectSchedTaskDialog& D) {
                         D.lvTasks->SetItemIndex(IndexOf(*D.lvTasks, L"Weekly"));
                         api_.Log->Take();
                         // The fixture answers the question with Yes, so the deletion is carried
                         // out within this call.
                         D.btnDelete->Click();
                         EXPECT_EQ(std::vector<std::wstring>{L"Root.DeleteTask(\"Weekly\", 0)"},
                                   Calls(L"Root.DeleteTask"));
                         EXPECT_EQ((std::vector<std::wstring>{L"Failed", L"Nightly"}), Captions(*D.lvTasks));
                         // The selected row is gone, so the selection falls to the first one and
                         // the details change with it.
                         EXPECT_EQ(0, D.lvTasks->ItemIndex());
                         EXPECT_EQ(L"Properties of task: Failed", D.gbDetails->Caption());
                         D.btbCancel->Click();
                       },
                       task, trg));
  EXPECT_EQ(L"Delete the task \"Weekly\"?", boxes_.Reports.at(0).Text);
  // The folder was enumerated anew: indexes count without Weekly.
  EXPECT_EQ(2, task);

  // Deleting the last listed task closes the dialog with 6.
  api_.Root()->Tasks.erase(api_.Root()->Tasks.begin(), api_.Root()->Tasks.begin() + 1);  // Nightly
  // The scheduler object keeps its own enumeration; without this the dialog would still list
  // Nightly.
  s_->Refresh();
  EXPECT_EQ(stChanged, Run(
                       [](TSelectSchedTaskDialog& D) {
                         ASSERT_EQ(1, D.lvTasks->ItemCount());
                         // No button closes the dialog here. The list becoming empty does, and the
                         // result then holds no task index.
                         D.btnDelete->Click();
                       },
                       task, trg));
  EXPECT_EQ(-1, task);
  EXPECT_EQ(1, s_->TaskFolder()->TaskCount());  // Other is left
}

// Sorted by status, a state change re-sorts the rows: the selection, and
// so what Delete removes, stays on the selected task, which the question
// names.
TEST_F(TaskList, TheSelectionStaysOnItsTaskWhenTheRowsSortAnew) {
  const struct {
    const wchar_t* Changed;
    long State;
  } cases[] = {
      {L"Nightly", TaskDisabled},  // the selected row moves up
      {L"Failed", TaskRunning},    // the selected row moves down
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Changed));
    // Both passes share one fixture. With tasks left over, index 3 would not be the Failed of this
    // pass, and with boxes left over, Reports[0] would be the question of the previous one.
    api_.Root()->Tasks.clear();
    boxes_.Take();
    AddThree();
    api_.Root()->Tasks[3]->TaskState = TaskDisabled;  // Failed
    // Connecting again makes s_ enumerate the tasks just created.
    Connect();
    int task = 0, trg = 0;
    Run(
        [&](TSelectSchedTaskDialog& D) {
          TListView& l = *D.lvTasks;
          l.OnColumnClick(&l, 1);  // status, descending: Running, Ready, Disabled
          ASSERT_EQ((std::vector<std::wstring>{L"Nightly", L"Weekly", L"Failed"}), Captions(l));
          // Weekly, in the middle, so that it can be pushed either way. With Nightly disabled it
          // becomes row 0; with Failed running it becomes row 2.
          l.SetItemIndex(1);
          for (auto& t : api_.Root()->Tasks)
            if (t->TaskName == c.Changed) t->TaskState = c.State;
          // The tick reads the changed state and sorts again. A selection kept by row number would
          // now be on another task.
          D.tmUpdate->OnTimer(D.tmUpdate);
          ASSERT_TRUE(l.Selected());
          EXPECT_EQ(L"Weekly", l.Selected()->Caption());
          EXPECT_EQ(L"Properties of task: Weekly", D.gbDetails->Caption());
          api_.Log->Take();
          D.btnDelete->Click();
          EXPECT_EQ(std::vector<std::wstring>{L"Root.DeleteTask(\"Weekly\", 0)"}, Calls(L"Root.DeleteTask"));
          D.btbCancel->Click();
        },
        task, trg);
    ASSERT_FALSE(boxes_.Reports.empty());
    EXPECT_EQ(L"Delete the task \"Weekly\"?", boxes_.Reports[0].Text);
  }
}

TEST_F(TaskList, AFailedDeletionShowsTheSchedulersMessage) {
  AddThree();
  Connect();
  // Makes calls of this name fail with the given code. A key that includes the arguments, as in
  // the polling tests, fails for that one task alone.
  api_.Log->Fail[L"Root.DeleteTask"] = E_ACCESSDENIED;
  int task = 0, trg = 0;
  // A deletion that failed does not count as a change, so closing gives stClosed and not
  // stChanged.
  EXPECT_EQ(stClosed, Run(
                          [](TSelectSchedTaskDialog& D) {
                            D.btnDelete->Click();
                            EXPECT_EQ(3, D.lvTasks->ItemCount());
                            EXPECT_EQ(3, D.SelectedTaskIndex);
                            D.btbCancel->Click();
                          },
                          task, trg));
  // The question comes first, then the error.
  ASSERT_EQ(2u, boxes_.Reports.size());
  EXPECT_EQ(mdtError, boxes_.Reports[1].Kind);
  EXPECT_EQ(EOleSysError(E_ACCESSDENIED).Message, boxes_.Reports[1].Text);
  EXPECT_EQ(s_->TaskFolder()->ErrorMessage(), boxes_.Reports[1].Text);
}

TEST_F(TaskList, PollShowsStateChangesWithoutANewEnumeration) {
  AddThree();
  TSchedTaskList list(Connect(), L"Almanor.exe");
  list.Fill(false);
  // Nothing has changed since Fill, so the first poll must report nothing.
  EXPECT_EQ(TSchedTaskList::plSame, list.Poll());
  api_.Root()->Tasks[0]->TaskState = TaskRunning;
  api_.Log->Take();
  // The poll stores the state it has read: the change is reported once, and the poll after it
  // gives plSame again.
  EXPECT_EQ(TSchedTaskList::plChanged, list.Poll());
  EXPECT_EQ(L"Running", list.Rows()[0].Status);
  // The states are read from the tasks already held. Enumerating the folder on every tick is what
  // the poll avoids.
  EXPECT_TRUE(Calls(L"Root.GetTasks").empty());
  EXPECT_EQ(TSchedTaskList::plSame, list.Poll());

  // The same through the dialog's timer.
  int task = 0, trg = 0;
  Run(
      [this](TSelectSchedTaskDialog& D) {
        EXPECT_TRUE(D.tmUpdate->Enabled());
        EXPECT_EQ(1000u, D.tmUpdate->Interval());
        // Weekly was left running above, so the dialog opens with "Running" and going back to
        // Ready is a change it has to show.
        api_.Root()->Tasks[0]->TaskState = TaskReady;
        api_.Log->Take();
        D.tmUpdate->OnTimer(D.tmUpdate);
        EXPECT_EQ(L"Ready", D.lvTasks->Item(IndexOf(*D.lvTasks, L"Weekly"))->SubItem(0));
        EXPECT_TRUE(Calls(L"Root.GetTasks").empty());
        D.ModalResult = mrCancel;
      },
      task, trg);
}

TEST_F(TaskList, ATaskDeletedElsewhereReloadsOnceWithoutABox) {
  AddThree();
  TSchedTaskList list(Connect(), L"Almanor.exe");
  list.Fill(false);
  // Another program deletes Weekly: reading its state fails from now on.
  api_.Log->Fail[L"Task.get_State(\"Weekly\")"] = TaskGone;
  // The list still holds the task, so its next poll fails on the state, while a new enumeration no
  // longer finds it.
  api_.Root()->Tasks.erase(api_.Root()->Tasks.begin());
  // The failed read leads to a single new enumeration, which succeeds and leaves Nightly and
  // Failed.
  EXPECT_EQ(TSchedTaskList::plReloaded, list.Poll());
  ASSERT_EQ(2u, list.Rows().size());
  EXPECT_EQ(L"Nightly", list.Rows()[0].Name);
  // The failure set for Weekly is still in place but no longer matters, as no row asks for that
  // task.
  EXPECT_EQ(TSchedTaskList::plSame, list.Poll());
  // When the new enumeration fails too, the poll gives up.
  api_.Root()->Tasks[0]->TaskState = TaskReady;
  // Now reading the state and enumerating both fail, so there is nothing left to recover with.
  api_.Log->Fail[L"Root.GetTasks"] = E_ACCESSDENIED;
  api_.Log->Fail[L"Task.get_State(\"Nightly\")"] = TaskGone;
  EXPECT_EQ(TSchedTaskList::plFailed, list.Poll());
  api_.Log->Fail.clear();

  // In the dialog: no box, and a poll that failed stops.
  api_.Root()->Tasks.clear();
  AddThree();
  // The folder was rebuilt behind the scheduler object, which has to enumerate it before the
  // dialog opens.
  s_->Refresh();
  int task = 0, trg = 0;
  Run(
      [this](TSelectSchedTaskDialog& D) {
        api_.Log->Fail[L"Task.get_State(\"Weekly\")"] = TaskGone;
        api_.Root()->Tasks.erase(api_.Root()->Tasks.begin());
        D.tmUpdate->OnTimer(D.tmUpdate);
        EXPECT_EQ((std::vector<std::wstring>{L"Failed", L"Nightly"}), Captions(*D.lvTasks));
        // A poll that recovered by reloading keeps the timer going; only the failed one below
        // stops it.
        EXPECT_TRUE(D.tmUpdate->Enabled());
        api_.Log->Fail[L"Task.get_State(\"Nightly\")"] = TaskGone;
        api_.Log->Fail[L"Root.GetTasks"] = E_ACCESSDENIED;
        D.tmUpdate->OnTimer(D.tmUpdate);
        EXPECT_FALSE(D.tmUpdate->Enabled());
        D.tmUpdate->OnTimer(D.tmUpdate);  // a late tick changes nothing
        D.ModalResult = mrCancel;
      },
      task, trg);
  EXPECT_TRUE(boxes_.Reports.empty());
}

TEST_F(TaskList, ResultHintOverTheImageOfAFailedRun) {
  AddThree();
  Connect();
  int task = 0, trg = 0;
  Run(
      [](TSelectSchedTaskDialog& D) {
        // Without a delay the balloon appears within the mouse event, so it can be checked without
        // running messages.
        D.bhSchedule->SetDelay(0);
        const TListItem& failed = *D.lvTasks->Item(IndexOf(*D.lvTasks, L"Failed"));
        const TRect row = failed.DisplayRect();
        // The image sits at the right end of the name column, so a point 4 pixels left of the
        // column's edge is over it.
        const int right = row.Left + D.lvTasks->ColumnWidth(0);
        const int y = (row.Top + row.Bottom) / 2;
        D.lvTasks->OnMouseMove(D.lvTasks, {}, right - 4, y);
        EXPECT_TRUE(D.bhSchedule->Showing());
        EXPECT_EQ(WrapText(SystemErrorText(static_cast<uint32_t>(FileNotFound)), 50), D.bhSchedule->Text());
        EXPECT_EQ(D.ResultHintPos(failed), D.bhSchedule->Position());
        // Elsewhere on the row, or over a task that succeeded: hidden.
        D.lvTasks->OnMouseMove(D.lvTasks, {}, row.Left + 10, y);
        EXPECT_FALSE(D.bhSchedule->Showing());
        const TListItem& weekly = *D.lvTasks->Item(IndexOf(*D.lvTasks, L"Weekly"));
        // The same distance from the left as over the image, but Weekly has no failed run, so the
        // row decides.
        D.lvTasks->OnMouseMove(D.lvTasks, {}, right - 4, (weekly.DisplayRect().Top + weekly.DisplayRect().Bottom) / 2);
        EXPECT_FALSE(D.bhSchedule->Showing());
        D.ModalResult = mrCancel;
      },
      task, trg);
  // "one two" has 7 characters and fits in 8, while adding " three" would not. The space at the
  // break is dropped.
  EXPECT_EQ(L"one two\r\nthree", WrapText(L"one two three", 8));
  // A word longer than the width stays in one piece: 10 letters on a line meant for 5.
  EXPECT_EQ(L"abcdefghij\r\nk", WrapText(L"abcdefghij k", 5));
}

TEST_F(TaskList, F11ShowsTheHintOfTheRunButton) {
  AddThree();
  Connect();
  int task = 0, trg = 0;
  Run(
      [](TSelectSchedTaskDialog& D) {
        D.lvTasks->SetItemIndex(IndexOf(*D.lvTasks, L"Weekly"));
        // The run button gets the focus first, as F11 asks for the hint of that one control.
        D.SetActiveControl(D.btbRun);
        PressKey(D.btbRun->Handle(), VK_F11);
        // Handles the posted key now; the dialog is closed right after.
        Application->ProcessMessages();
        D.ModalResult = mrCancel;
      },
      task, trg);
  ASSERT_EQ(1u, boxes_.Reports.size());
  EXPECT_EQ(L"Run task", boxes_.Reports[0].Text);
  EXPECT_EQ(mdtCustom, boxes_.Reports[0].Kind);
}

namespace {

// The picture of a window with a region (Top) pasted onto Base at (X, Y),
// inside the region only; the result covers both.
testsupport::TPicture Paste(const testsupport::TPicture& Base, const testsupport::TPicture& Top, HWND TopWnd, int X,
                            int Y, uint32_t Fill) {
  // Negative when Top sticks out to the left of or above Base. With X = -10, a Base 300 wide and a
  // Top 50 wide, left is -10 and the result is 310 wide.
  const int left = std::min(0, X), top = std::min(0, Y);
  testsupport::TPicture r;
  r.Width = std::max(Base.Width, X + Top.Width) - left;
  r.Height = std::max(Base.Height, Y + Top.Height) - top;
  // Fill shows where neither picture reaches, for instance beside a balloon that hangs over the
  // edge.
  r.Pixels.assign(static_cast<size_t>(r.Width) * r.Height, Fill);
  // GetWindowRgn copies into a region that must already exist, so an empty one is made first.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  // ERROR is also the answer for a window without a region; its whole rectangle is then pasted.
  const bool shaped = GetWindowRgn(TopWnd, region) != ERROR;
  // Subtracting left and top moves the origin: with X = -10 the first column of Top lands in
  // column 0 and that of Base in column 10.
  auto put = [&r, left, top](const testsupport::TPicture& P, int PX, int PY, HRGN Inside) {
    for (int y = 0; y < P.Height; ++y)
      for (int x = 0; x < P.Width; ++x)
        if (!Inside || PtInRegion(Inside, x, y))
          r.Pixels[static_cast<size_t>(PY + y - top) * r.Width + (PX + x - left)] = P.At(x, y);
  };
  put(Base, 0, 0, nullptr);
  // Comes second, so that Top covers Base where they overlap.
  put(Top, X, Y, shaped ? region : nullptr);
  DeleteObject(region);
  return r;
}

// R may reach beyond the picture and is cut to it; its right and bottom edges are not included.
int CountColour(const testsupport::TPicture& P, const RECT& R, uint32_t Colour) {
  int n = 0;
  for (int y = std::max<int>(R.top, 0); y < std::min<int>(R.bottom, P.Height); ++y)
    for (int x = std::max<int>(R.left, 0); x < std::min<int>(R.right, P.Width); ++x) n += P.At(x, y) == Colour;
  return n;
}

}  // namespace

// The list with a running task and one whose last run failed, its image
// and the error text in the balloon.
// The balloon hides when its window loses the activation to another test's
// window: alone, from the ctest entry scheduling_focus.
class TaskListFocus : public TaskList {};

TEST_F(TaskListFocus, Screenshots) {
  AddThree();
  Connect();
  for (bool dark : {false, true}) {
    // The name has to be set before the style is applied, as the next call turns it on or off.
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    int task = 0, trg = 0;
    Run(
        [dark](TSelectSchedTaskDialog& D) {
          // Closes the dialog however the checks end.
          D.ModalResult = mrCancel;
          D.SetBounds(20, 20, D.Width(), D.Height());
          const TListItem& failed = *D.lvTasks->Item(IndexOf(*D.lvTasks, L"Failed"));
          const TRect image = D.ResultImageRect(failed);
          D.bhSchedule->SetDelay(0);
          // Two pixels inside the right edge of the image and halfway down, so that the balloon
          // opens.
          D.lvTasks->OnMouseMove(D.lvTasks, {}, image.Right - 2, (image.Top + image.Bottom) / 2);
          ASSERT_TRUE(D.bhSchedule->Showing());
          const testsupport::TSnapshot shot = testsupport::SaveSnapshot(D, dark ? L"task-list-form-dark" : L"task-list-form-light");
          ASSERT_FALSE(shot.Picture.Empty());
          const uint32_t background = shot.Picture.Dominant();
          testsupport::ExpectControlsDrawn(shot, D, D, background);
          // The failed run's image: red in its place.
          const RECT list = testsupport::RectInWindow(D.Handle(), D.lvTasks->Handle());
          // The image rectangle is relative to the list. It is moved by the list's place in the
          // window picture plus 2: a list at 10 and an image at 100 give 112.
          const RECT img{list.left + 2 + image.Left, list.top + 2 + image.Top, list.left + 2 + image.Right,
                         list.top + 2 + image.Bottom};
          EXPECT_GT(CountColour(shot.Picture, img, 0xD02020), 10);
          // The balloon, pasted where it shows.
          // Shown again should it have gone (its time ran out, the activation moved).
          const testsupport::TPicture balloon = testsupport::WaitForPaintedPicture(D.bhSchedule->Handle(), [&] {
            if (!D.bhSchedule->Showing())
              D.lvTasks->OnMouseMove(D.lvTasks, {}, image.Right - 2, (image.Top + image.Bottom) / 2);
            // Lets the balloon paint, which needs its messages handled while the picture is waited
            // for.
            Application->ProcessMessages();
          });
          ASSERT_FALSE(balloon.Empty());
          EXPECT_FALSE(balloon.SingleColour());
          RECT f{}, b{};
          GetWindowRect(D.Handle(), &f);
          GetWindowRect(D.bhSchedule->Handle(), &b);
          // Both rectangles are in screen coordinates, so their difference is the balloon's place
          // relative to the form. It may be negative, which Paste allows for.
          const testsupport::TPicture all = Paste(shot.Picture, balloon, D.bhSchedule->Handle(), b.left - f.left, b.top - f.top, 0);
          EXPECT_TRUE(testsupport::SavePicture(
              all, testsupport::ArtefactsFolder() + (dark ? L"\\task-list-dark.bmp" : L"\\task-list-light.bmp")));
          testsupport::ExpectStyleBackground(background, dark);
          D.ModalResult = mrCancel;
        },
        task, trg);
  }
  // The style applies to the whole program, so the light one is put back for the tests that
  // follow.
  ApplyDarkStyle(false);
}

// The list laid out at 96 and 144 dpi, light and dark, English and German,
// with each task's details shown, and shrunk to its minimum size.
TEST_F(TaskList, LaidOutInEveryCase) {
  AddThree();
  Connect();
  // Set inside a German case and checked at the end, so the test cannot pass without having seen
  // one.
  bool german = false;
  testsupport::ForEachLayoutCase([&](const testsupport::TLayoutCase& c) {
    // The form is made here and opened with Execute, not through SelectScheduledTask, because it
    // has to be scaled before it is shown.
    TFormPtr<TSelectSchedTaskDialog> d = MakeForm<TSelectSchedTaskDialog>();
    c.Scale(*d);
    PushModalHandler([&](TForm& F) {
      TSelectSchedTaskDialog& list = Dialog(F);
      if (c.German) {
        // Shows that the German texts are really in place, as the layout check alone would pass
        // with English ones too.
        EXPECT_EQ(L"Aufgabe bearbeiten", list.btbEdit->Caption());
        german = true;
      }
      for (int i = 0; i < list.lvTasks->ItemCount(); ++i) {
        // Each task brings details and trigger lines of different lengths, so the layout is
        // checked for each of them.
        list.lvTasks->SetItemIndex(i);
        SCOPED_TRACE(WideToUtf8(list.lvTasks->Item(i)->Caption()));
        testsupport::ExpectLayout(F);
      }
      testsupport::ExpectLayoutAtMinimumSize(F);
      F.ModalResult = mrCancel;
    });
    int task = 0, trg = 0;
    d->Execute(L"Alternating schedule", *s_, L"Almanor.exe", task, trg);
  });
  EXPECT_TRUE(german);
}
