// The main window of Ostrelo over a settings file of its own: the groups it
// shows, their editing through the dialogs (driven by PushModalHandler), the
// task list, the delay and password controls, "Start backup" over the logon
// double and the stand-in, the tools (applications, scheduled tasks over the
// scheduler double, desktop shortcuts, the two log viewers) and its pictures.
#include "platform/rtl/Win.h"
#include "starter/ui/MainForm.h"
#include "crypto_mail/mail/ui/BuMailDlg.h"
#include "crypto_mail/mail/ui/NewPwdDlg.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvCommandLine.h"
#include "foundation/ui/EditHistListDlg.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "platform/rtl/StrConv.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/WinShellLinks.h"
#include "foundation/ui/ShowTextDlg.h"
#include "scheduling/ui/ShortcutDlg.h"
#include "scheduling/TaskSchedDlg.h"
#include "scheduling/ui/SchedScreenReports.h"
#include "scheduling/ui/TaskSchedForm.h"
#include "scheduling/tests/SchedDouble.h"
#include "starter/ui/AppDlg.h"
#include "starter/ui/MailDlg.h"
#include "starter/tests/LogonDouble.h"
#include "starter/tests/StarterRecorder.h"
#include "tools/testsupport/TestSupport.h"

#include "platform/rtl/Modules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace ostrelo;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::TScopedHook;
using testsupport::WriteBytes;

namespace {

// The fixture writes a settings file with three groups that the tests refer to by index: 0 Daily
// has a fixed password and a second task that is unchecked, 1 Weekly is parallel with a delay and
// a task file that doesn't exist, 2 Monthly has no tasks but a log folder. LastTask makes Weekly
// the group shown first.
class StarterWindow : public testing::Test {
 protected:
  StarterWindow() {
    testsupport::InstallStandin(dir_.Path());
    // The installed test program writes what it was given into this log, which
    // StartBackupStoresSavesAndRuns reads back.
    WriteBytes(dir_ / L"standin.ini", "log=" + WideToUtf8(dir_ / L"standin.log") + "\r\n");
    a_ = Task(L"a.buj");
    b_ = Task(L"b.buj");
    cd_ = Task(L"c d.buj");
    // Just a path: neither the file nor its folder is created, so this task counts as missing.
    gone_ = dir_ / L"offline\\gone.buj";
    // The settings file holds the password as encrypted text; the window must come back with
    // "DailyPw1" from it.
    const std::string pwd = WideToUtf8(EncryptSecretText("DailyPw1"));
    // A "#" before a task file marks it as unchecked. Keys left out are meant to fall back to
    // defaults: Weekly has no PasswordPrompt and is shown with the prompt chosen.
    WriteBytes(Ini(),
               "[Config]\r\nTaskCount=3\r\nLastTask=weekly\r\nLastDir=" + U(dir_.Path()) +
                   "\\\r\n"
                   "[Task00]\r\nDescription=Daily\r\nUsername=dom\\daily\r\nPassword=" + pwd +
                   "\r\nPasswordPrompt=0\r\nCount=2\r\nTaskFile00=" + U(a_) + "\r\nTaskFile01=#" + U(b_) +
                   "\r\n"
                   "[Task01]\r\nDescription=Weekly\r\nUsername=weekly\r\nParallel=1\r\nStartDelay=30\r\n"
                   "StatusWindow=3\r\nWaitTime=9\r\nCount=3\r\nTaskFile00=" + U(a_) + "\r\nTaskFile01=" +
                   U(gone_) + "\r\nTaskFile02=" + U(cd_) +
                   "\r\n"
                   "[Task02]\r\nDescription=Monthly\r\nUsername=monthly\r\nNoSplash=1\r\nRunAs=1\r\nStatusWindow=2\r\n"
                   "PlaySound=0\r\nLogDirectory=" + U(dir_.Path()) + "\r\n");
    ClearModalHandlers();
  }
  ~StarterWindow() override { ClearModalHandlers(); }

  static std::string U(const std::wstring& S) { return WideToUtf8(S); }
  std::wstring Ini() const { return dir_ / L"Ostrelo.ini"; }
  // Creates a task file with a bare section, enough for the file to exist, and returns its full
  // path.
  std::wstring Task(const std::wstring& Name) {
    WriteBytes(dir_ / Name, "[Global]\r\n");
    return dir_ / Name;
  }
  // Before: what the program sets between creating the window and showing it.
  TFormPtr<TMainForm> Open(const std::function<void(TMainForm&)>& Before = {}) {
    // The /ini: option ties the window to the fixture's file, so a test neither reads nor writes
    // the settings of the account it runs under.
    auto f = MakeForm<TMainForm>(std::vector<std::wstring>{L"/ini:" + Ini()});
    // Starts go to the program installed in the temporary folder.
    f->Run.QvPath = dir_ / L"Velmora.exe";
    // Before runs ahead of FormShow, because the show already passes data on to the dialogs it
    // finds assigned, such as the mail dialog's history file.
    if (Before) Before(*f);
    f->FormShow(f.get());
    Application->ProcessMessages();  // what comes after the show
    return f;
  }
  // Takes the names from Settings rather than from the combo box, so the tests see what would be
  // saved.
  std::vector<std::wstring> Names(const TMainForm& F) const {
    std::vector<std::wstring> n;
    for (const auto& g : F.Settings.Groups) n.push_back(g.Desc);
    return n;
  }
  // Returns the rows of the task list as text with "+" for a checked and "-" for an unchecked one,
  // so that order and marks are compared together.
  std::vector<std::wstring> ListItems(const TMainForm& F) const {
    std::vector<std::wstring> items;
    for (int i = 0; i < F.lbTasks->Items.Count(); ++i)
      items.push_back((F.lbTasks->Checked(i) ? L"+" : L"-") + F.lbTasks->Items[i]);
    return items;
  }

  TempDir dir_;
  // As a member it is in place before a test opens its window, and it outlives that window.
  scheddouble::TSchedulerApiDouble sched_;  // the connection the wizard gets
  std::wstring a_, b_, cd_, gone_;
  testsupport::TRecorder recorder_{raOk};
};

// An empty option gives the settings folder. With a path, a trailing backslash or a missing
// extension means a folder, and the default file name is added; otherwise it is the file itself,
// and ".." is resolved. A bare name lands beside the program and gets .ini if it has no extension.
// AIniPath is filled just for the options with a path.
TEST(StarterIni, TheIniOption) {
  const std::wstring app = L"C:\\Apps\\Ostrelo\\", settings = L"C:\\Users\\u\\AppData\\Velmora6\\";
  struct {
    std::wstring option, ini, aIniPath;
  } cases[] = {
      {L"", settings + L"Ostrelo.ini", L""},
      {L"C:\\cfg\\", L"C:\\cfg\\Ostrelo.ini", L"C:\\cfg\\"},
      {L"C:\\cfg\\my.ini", L"C:\\cfg\\my.ini", L"C:\\cfg\\"},
      {L"C:\\cfg\\sub", L"C:\\cfg\\sub\\Ostrelo.ini", L"C:\\cfg\\sub\\"},
      {L"C:\\cfg\\x\\..\\My dir\\s.cfg", L"C:\\cfg\\My dir\\s.cfg", L"C:\\cfg\\My dir\\"},
      {L"mine", app + L"mine.ini", L""},
      {L"mine.cfg", app + L"mine.cfg", L""},
  };
  for (const auto& c : cases) {
    const TIniChoice r = StarterIniFile(c.option, app, settings, L"Ostrelo");
    EXPECT_EQ(c.ini, r.IniName) << c.option;
    EXPECT_EQ(c.aIniPath, r.AIniPath) << c.option;
  }
}

// LastTask says "weekly" while the group is called "Weekly": the name is matched without regard to
// case and gives index 1.
TEST_F(StarterWindow, ShowsTheGroupOfLastTask) {
  auto f = Open();
  EXPECT_EQ(Ini(), f->IniName);
  EXPECT_EQ(dir_.Path() + L"\\", f->AIniPath);
  ASSERT_EQ(3, f->cbTasks->Items.Count());
  EXPECT_EQ(L"Monthly", f->cbTasks->Items[2]);
  EXPECT_EQ(1, f->TaskIndex);
  EXPECT_EQ(1, f->cbTasks->ItemIndex());
  EXPECT_EQ(L"weekly", f->edAccount->Text());
  EXPECT_TRUE(f->rbPwdPrompt->Checked());
  EXPECT_EQ(3, f->rgStatus->ItemIndex());
  EXPECT_TRUE(f->paStat->Visible());
  EXPECT_EQ(9, f->udWait->Position());
  EXPECT_TRUE(f->cbParallel->Checked());
  EXPECT_TRUE(f->cbDelay->Checked());
  EXPECT_TRUE(f->cbDelay->Enabled());
  EXPECT_EQ(30, f->udDelay->Position());
  EXPECT_TRUE(f->cbSound->Checked());  // PlaySound reads true
  // The missing file is listed with its mark like the others; opening the window doesn't drop it
  // and reports nothing.
  EXPECT_THAT(ListItems(*f), ElementsAre(L"+" + a_, L"+" + gone_, L"+" + cd_));
  EXPECT_EQ(0, f->lbTasks->ItemIndex());
  EXPECT_TRUE(Texts(recorder_).empty());

  // Setting the index and then calling the close-up handler does what a pick from the dropped-down
  // list does; the handler loads the group into the controls.
  f->cbTasks->SetItemIndex(0);
  f->cbTasksCloseUp(f->cbTasks);
  EXPECT_EQ(L"dom\\daily", f->edAccount->Text());
  EXPECT_TRUE(f->rbPwdFixed->Checked());
  EXPECT_EQ("DailyPw1", f->UserPwd);
  EXPECT_TRUE(f->paStat->Visible());
  // Daily isn't parallel, so a delay between starts has no use and its box is disabled.
  EXPECT_FALSE(f->cbDelay->Enabled());
  EXPECT_THAT(ListItems(*f), ElementsAre(L"+" + a_, L"-" + b_));
  f->cbTasks->SetItemIndex(2);
  f->cbTasksCloseUp(f->cbTasks);
  // Status mode 2 hides the panel with the display time that mode 3 showed for Weekly.
  EXPECT_FALSE(f->paStat->Visible());
  EXPECT_TRUE(f->cbSplash->Checked() && f->cbRunAs->Checked());
  EXPECT_FALSE(f->cbSound->Checked());
  EXPECT_TRUE(f->bbShowQvLog->Enabled());  // its log folder exists
  // A group without tasks has no row to select.
  EXPECT_EQ(-1, f->lbTasks->ItemIndex());
}

// Arguments starting with "/" or "-" are options; the others are group names and are joined with
// commas into ConfigList. The first name decides the group shown: Monthly gives 2 although
// LastTask names Weekly. An unknown name gives 0, and without names LastTask counts and gives 1.
// The ini option is also accepted shortened, as -i: or /in:.
TEST_F(StarterWindow, GroupsNamedOnTheCommandLine) {
  struct {
    std::vector<std::wstring> args;
    std::wstring configList;
    int shown;
  } cases[] = {{{L"Monthly", L"-i:" + Ini(), L"Daily", L"/f"}, L"Monthly,Daily", 2},
               {{L"/ini:" + Ini(), L"unknown"}, L"unknown", 0},
               {{L"/in:" + Ini()}, L"", 1}};
  for (const auto& c : cases) {
    // The form is made directly instead of through Open because the arguments differ from case to
    // case.
    auto f = MakeForm<TMainForm>(c.args);
    f->FormShow(f.get());
    EXPECT_EQ(Ini(), f->IniName) << c.configList;
    EXPECT_EQ(c.configList, f->ConfigList);
    EXPECT_EQ(c.shown, f->TaskIndex) << c.configList;
  }
}

TEST_F(StarterWindow, AddingGroups) {
  auto f = Open();
  // Queues one answer to the name input; Name and Ok are copied, as the handler runs later, inside
  // the click.
  auto type = [](const std::wstring& Name, bool Ok = true) {
    PushModalHandler([Name, Ok](TForm& F) {
      auto& d = dynamic_cast<TInputStringDialog&>(F);
      EXPECT_EQ(L"Add new group", d.Caption());
      d.TextFeld->SetText(Name);
      (Ok ? d.btnOk : d.btnCancel)->Click();
    });
  };
  f->cbTasks->SetItemIndex(0);
  f->cbTasksCloseUp(f->cbTasks);
  f->edAccount->SetText(L"dom\\changed");  // stored before the dialog

  // An existing name in other case asks; No stays, Yes shows that group.
  recorder_.DefaultAnswer = raNo;
  type(L"WEEKLY");
  f->bbNewGroupClick(f->bbNewGroup);
  EXPECT_THAT(Texts(recorder_), ElementsAre(L"Group \"WEEKLY\" already exists - Edit?"));
  EXPECT_EQ(0, f->TaskIndex);
  recorder_.DefaultAnswer = raYes;
  type(L"WEEKLY");
  f->bbNewGroupClick(f->bbNewGroup);
  EXPECT_EQ(1, f->TaskIndex);
  EXPECT_EQ(L"weekly", f->edAccount->Text());
  // The edit made in Daily before the dialog opened has reached Settings, although the window now
  // shows Weekly.
  EXPECT_EQ(L"dom\\changed", f->Settings.Groups[0].User);

  // Refused names.
  recorder_.Reports.clear();
  // These characters would break names given on the command line: a comma separates the names in
  // ConfigList, a quote ends a quoted argument, and a leading "/" or "-" makes the name an option.
  for (const std::wstring name : {L"a,b", L"say \"x\"", L"/force", L"-t"}) {
    type(name);
    f->bbNewGroupClick(f->bbNewGroup);
  }
  EXPECT_THAT(Texts(recorder_), ElementsAre(L"\"a,b\" contains invalid characters (,)!",
                                  L"\"say \"x\"\" contains invalid characters (\")!",
                                  L"\"/force\" contains invalid characters (/)!",
                                  L"\"-t\" contains invalid characters (-)!"));
  type(L"Extra", false);
  f->bbNewGroupClick(f->bbNewGroup);
  // The refused names and the cancelled one have added nothing.
  EXPECT_EQ(3u, f->Settings.Groups.size());

  // A new name: a new group with the defaults, at the end, shown.
  type(L"Extra");
  f->bbNewGroupClick(f->bbNewGroup);
  ASSERT_EQ(4u, f->Settings.Groups.size());
  EXPECT_EQ(3, f->TaskIndex);
  EXPECT_EQ(L"Extra", f->cbTasks->Items[3]);
  EXPECT_EQ(3, f->cbTasks->ItemIndex());
  EXPECT_EQ(L"", f->edAccount->Text());
  EXPECT_TRUE(f->rbPwdPrompt->Checked());
  EXPECT_EQ(1, f->rgStatus->ItemIndex());
  EXPECT_THAT(ListItems(*f), IsEmpty());
  // No answer is left over, so the expected inputs did open.
  EXPECT_EQ(0u, PendingModalHandlers());
}

// The dialog edits a list of names, but the data behind a name has to follow it through a rename,
// a move and a deletion. The test changes the list in one go and then looks at the data of the
// groups at their new places.
TEST_F(StarterWindow, EditingTheGroupListKeepsEachGroupsData) {
  auto f = Open();
  f->edAccount->SetText(L"weekly2");  // the shown group (Weekly), stored first
  PushModalHandler([](TForm& F) {
    auto& d = dynamic_cast<TEditHistListDialog&>(F);
    EXPECT_EQ(L"Edit group list", d.Caption());
    TListBox& l = *d.lbxStringList;
    EXPECT_EQ(1, l.ItemIndex());
    l.Items.SetStrings(0, L"Daily 2");  // renamed
    l.Items.SetStrings(2, L"-Monthly");  // refused afterwards
    // The list allows several selected rows, so the old selection is cleared first and just row 1,
    // Weekly, moves up.
    l.SetItemIndex(-1);
    l.SetSelected(1, true);
    d.btnUp->Click();  // Weekly first
    d.btnOk->Click();
  });
  f->bbEditGroupsClick(f->bbEditGroups);
  EXPECT_THAT(Texts(recorder_), ElementsAre(L"\"-Monthly\" contains invalid characters (-)!"));
  // The refused new name leaves the old one, Monthly, in place, while the rename and the move from
  // the same dialog still take effect.
  EXPECT_THAT(Names(*f), ElementsAre(L"Weekly", L"Daily 2", L"Monthly"));
  // The shown group moved from index 1 to 0, and TaskIndex has to move with it; otherwise the next
  // store would write Weekly's controls into another group.
  EXPECT_EQ(0, f->TaskIndex);
  EXPECT_EQ(L"weekly2", f->edAccount->Text());
  // From here on the groups are checked by values that are their own, such as Weekly's delay of 30
  // and Daily's password, to show that no data was swapped by the move.
  const TTaskProperties& weekly = f->Settings.Groups[0];
  EXPECT_TRUE(weekly.ParProc);
  EXPECT_EQ(30, weekly.StartDelay);
  EXPECT_EQ(3, weekly.Status);
  EXPECT_EQ(3u, weekly.Tasks.size());
  const TTaskProperties& daily = f->Settings.Groups[1];
  EXPECT_EQ(L"dom\\daily", daily.User);
  EXPECT_EQ("DailyPw1", daily.Pwd);
  EXPECT_FALSE(daily.PwdPrompt);
  ASSERT_EQ(2u, daily.Tasks.size());
  EXPECT_FALSE(daily.Tasks[1].Checked);
  EXPECT_TRUE(f->Settings.Groups[2].RunAs);

  // Deleting the shown group: the one now at its place is shown.
  PushModalHandler([](TForm& F) {
    auto& d = dynamic_cast<TEditHistListDialog&>(F);
    d.lbxStringList->SetItemIndex(-1);
    d.lbxStringList->SetSelected(0, true);
    d.btnDelete->Click();
    d.btnOk->Click();
  });
  f->bbEditGroupsClick(f->bbEditGroups);
  EXPECT_THAT(Names(*f), ElementsAre(L"Daily 2", L"Monthly"));
  EXPECT_EQ(L"dom\\daily", f->edAccount->Text());
  // The controls and TaskIndex must mean the same group after the deletion, whatever the index is.
  EXPECT_EQ(L"dom\\daily", f->Settings.Groups[f->TaskIndex].User);

  // An emptied list gets "New group".
  PushModalHandler([](TForm& F) {
    auto& d = dynamic_cast<TEditHistListDialog&>(F);
    // With the rows selected together, one click on Delete empties the list.
    for (int i = 0; i < d.lbxStringList->Items.Count(); ++i) d.lbxStringList->SetSelected(i, true);
    d.btnDelete->Click();
    d.btnOk->Click();
  });
  f->bbEditGroupsClick(f->bbEditGroups);
  // An emptied list is replaced with one default group, so the window still has something to show
  // and to save.
  EXPECT_THAT(Names(*f), ElementsAre(L"New group"));
  EXPECT_EQ(0, f->TaskIndex);
  EXPECT_EQ(L"", f->edAccount->Text());
  EXPECT_EQ(1, f->cbTasks->Items.Count());
}

TEST_F(StarterWindow, TaskListButtons) {
  auto f = Open();
  const std::wstring x = Task(L"x.buj"), y = Task(L"y y.buj"), other = dir_ / L"other";
  CreateDirectoryW(other.c_str(), nullptr);
  // The third file lies in a folder of its own, so that the test can tell which of the chosen
  // files LastDir is taken from.
  const std::wstring z = other + L"\\z.buj";
  WriteBytes(z, "z");
  std::wstring initialDir;
  // The hook answers in place of the system's file dialog while it is in scope: it checks how the
  // dialog was set up and returns three files.
  TScopedHook dialog(TCommonDialog::ExecuteHook, [&](TCommonDialog& D) {
    auto& o = dynamic_cast<TOpenDialog&>(D);
    initialDir = o.InitialDir;
    EXPECT_EQ(L"Select backup task", o.Title);
    EXPECT_EQ(L"buj", o.DefaultExt);
    EXPECT_EQ(L"Backup tasks|*.buj|all|*.*", o.Filter);
    EXPECT_TRUE(o.Options.Contains(ofAllowMultiSelect));
    o.Files = {x, y, z};
    o.FileName = x;
    return true;
  });
  f->bbAddTaskClick(f->bbAddTask);
  EXPECT_EQ(dir_.Path() + L"\\", initialDir);
  EXPECT_THAT(ListItems(*f), ElementsAre(L"+" + a_, L"+" + gone_, L"+" + cd_, L"+" + x, L"+" + y, L"+" + z));
  // LastDir becomes the folder of the last file in Files, z.buj, and not that of FileName, which
  // is x.buj.
  EXPECT_EQ(other + L"\\", f->Settings.LastDir);
  // Without a LastDir the file dialog starts in JobDir.
  f->Settings.LastDir.clear();
  f->JobDir = L"C:\\jobs\\";
  f->bbAddTaskClick(f->bbAddTask);
  EXPECT_EQ(L"C:\\jobs\\", initialDir);

  // Moving keeps the entry (and its mark) selected; removing selects the
  // entry at the same place, or the last one.
  while (f->lbTasks->Items.Count() > 4) f->lbTasks->Items.Delete(4);
  // Unchecking gone_ in row 1 gives it a mark of its own, so the comparisons show that the mark
  // travels with the entry: to row 2 on the first move and to row 0 in the end.
  f->lbTasks->SetChecked(1, false);
  f->lbTasks->SetItemIndex(1);
  f->DownBtnClick(f->DownBtn);
  EXPECT_EQ(2, f->lbTasks->ItemIndex());
  EXPECT_THAT(ListItems(*f), ElementsAre(L"+" + a_, L"+" + cd_, L"-" + gone_, L"+" + x));
  // From row 2 two clicks reach the top; the third must change neither the order nor the
  // selection.
  f->UpBtnClick(f->UpBtn);
  f->UpBtnClick(f->UpBtn);
  f->UpBtnClick(f->UpBtn);  // at the top already
  EXPECT_EQ(0, f->lbTasks->ItemIndex());
  EXPECT_THAT(ListItems(*f), ElementsAre(L"-" + gone_, L"+" + a_, L"+" + cd_, L"+" + x));
  f->lbTasks->SetItemIndex(3);
  f->DownBtnClick(f->DownBtn);  // at the bottom already
  EXPECT_EQ(3, f->lbTasks->ItemIndex());
  // Removing a_ from row 1 brings cd_ up into that row, which stays selected. Removing the last
  // row, 2, afterwards leaves the selection on 1.
  f->lbTasks->SetItemIndex(1);
  f->bbRemTaskClick(f->bbRemTask);
  EXPECT_EQ(1, f->lbTasks->ItemIndex());
  EXPECT_THAT(ListItems(*f), ElementsAre(L"-" + gone_, L"+" + cd_, L"+" + x));
  f->lbTasks->SetItemIndex(2);
  f->bbRemTaskClick(f->bbRemTask);
  EXPECT_EQ(1, f->lbTasks->ItemIndex());
  // StoreGroup carries the rows and their marks from the list into Settings, here into group 1.
  f->StoreGroup();
  ASSERT_EQ(2u, f->Settings.Groups[1].Tasks.size());
  EXPECT_FALSE(f->Settings.Groups[1].Tasks[0].Checked);
  EXPECT_EQ(cd_, f->Settings.Groups[1].Tasks[1].FileName);
}

TEST_F(StarterWindow, DelayControls) {
  auto f = Open();
  // Enabled follows the parallel box and checked follows the seconds, independently of each other:
  // 30 seconds in a serial group show a checked but disabled box.
  struct {
    bool parallel;
    int seconds;
    bool boxEnabled, boxChecked;
  } shown[] = {{false, 0, false, false}, {false, 30, false, true}, {true, 0, true, false}, {true, 25, true, true}};
  for (const auto& c : shown) {
    SCOPED_TRACE(testing::Message() << c.parallel << " " << c.seconds);
    f->cbParallel->SetChecked(c.parallel);
    f->udDelay->SetPosition(c.seconds);
    f->UpdateDelayControls();
    EXPECT_EQ(c.boxEnabled, f->cbDelay->Enabled());
    EXPECT_EQ(c.boxEnabled, f->reDelay->Enabled());
    EXPECT_EQ(c.boxEnabled, f->udDelay->Enabled());
    EXPECT_EQ(c.boxChecked, f->cbDelay->Checked());
  }
  // Checking the box at 0 seconds proposes 20, an existing 45 is kept, and unchecking sets 0. The
  // zero is what marks the delay as off, so the state survives storing and showing the group.
  struct {
    int before;
    bool check;
    int after;
  } clicks[] = {{0, true, 20}, {45, true, 45}, {45, false, 0}};
  // The delay box is enabled just for a parallel group, so this comes before the clicks.
  f->cbParallel->SetChecked(true);
  for (const auto& c : clicks) {
    SCOPED_TRACE(testing::Message() << c.before << (c.check ? " checked" : " unchecked"));
    f->udDelay->SetPosition(c.before);
    f->UpdateDelayControls();
    f->cbDelay->SetChecked(c.check);
    EXPECT_EQ(c.after, f->udDelay->Position());
    EXPECT_EQ(c.check, f->cbDelay->Checked());
    f->StoreGroup();
    f->ShowGroup(f->TaskIndex);  // unchecked stays unchecked
    EXPECT_EQ(c.check, f->cbDelay->Checked());
  }
}

TEST_F(StarterWindow, PasswordRadios) {
  auto f = Open();
  // The new-password dialog answers with a password, empty, or is cancelled.
  auto answer = [](const char* Pwd) {
    // A null Pwd cancels the dialog; otherwise both fields get the same text, since this use of
    // the dialog has the confirmation.
    PushModalHandler([Pwd](TForm& F) {
      auto& d = dynamic_cast<TNewPwdDialog&>(F);
      EXPECT_EQ(L"User name: weekly", d.Caption());
      if (!Pwd) {
        d.btnCancel->Click();
        return;
      }
      d.edtPwd->SetText(Utf8ToWide(Pwd));
      d.edtRepPwd->SetText(Utf8ToWide(Pwd));
      d.btnOk->Click();
    });
  };
  // The rule behind the table: the fixed choice holds just with a password that isn't empty.
  // Choosing it without one opens the dialog, and an empty or cancelled answer goes back to the
  // prompt. Choosing the prompt drops the password. The button may replace or clear the password,
  // and its cancel changes nothing.
  struct {
    const char* name;
    std::string pwdBefore;
    bool fixedBefore;
    int click;  // 0 "Use fixed password", 1 "Prompt for password", 2 the password button
    const char* dialog;  // answer of the dialog; nullptr: cancelled; "-": not shown
    std::string pwdAfter;
    bool fixedAfter;
  } cases[] = {
      {"fixed without password asks", "", false, 0, "Secret1", "Secret1", true},
      {"fixed, dialog cancelled", "", false, 0, nullptr, "", false},
      {"fixed, empty answer", "", false, 0, "", "", false},
      {"fixed with a password asks nothing", "Old1", false, 0, "-", "Old1", true},
      {"prompt empties the password", "Old1", true, 1, "-", "", false},
      {"button, new password", "", false, 2, "New22", "New22", true},
      {"button, cleared", "Old1", true, 2, "", "", false},
      {"button, cancelled", "Old1", true, 2, nullptr, "Old1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The starting state is put into the group and loaded with ShowGroup before an answer is
    // queued, so the answer is still there for the click under test.
    f->Settings.Groups[1].Pwd = c.pwdBefore;
    f->Settings.Groups[1].PwdPrompt = !c.fixedBefore;
    f->ShowGroup(1);
    ASSERT_EQ(c.fixedBefore, f->rbPwdFixed->Checked());
    // The null case is tested first because a std::string can't be built from a null pointer; the
    // conversion makes this a comparison of text, not of addresses.
    if (!c.dialog || std::string(c.dialog) != "-") answer(c.dialog);
    if (c.click == 0)
      f->rbPwdFixed->SetChecked(true);
    else if (c.click == 1)
      f->rbPwdPrompt->SetChecked(true);
    else
      f->btnUserPwdClick(f->btnUserPwd);
    EXPECT_EQ(0u, PendingModalHandlers());
    // An answer left by a failed case must not reply to a dialog of the next one.
    ClearModalHandlers();
    EXPECT_EQ(c.pwdAfter, f->UserPwd);
    EXPECT_EQ(c.fixedAfter, f->rbPwdFixed->Checked());
    EXPECT_EQ(!c.fixedAfter, f->rbPwdPrompt->Checked());
    // Storing must put the same pair into the group: the password and whether to prompt.
    f->StoreGroup();
    EXPECT_EQ(c.pwdAfter, f->Settings.Groups[1].Pwd);
    EXPECT_EQ(!c.fixedAfter, f->Settings.Groups[1].PwdPrompt);
  }
}

TEST_F(StarterWindow, StartBackupStoresSavesAndRuns) {
  // Declared before the window, so the double is still installed while the window is destroyed.
  TLogonDouble logon;
  auto f = Open();
  // The parallel group, with a fixed password entered now.
  f->edAccount->SetText(L"dom\\weekly");
  // The password is set before the fixed choice is checked, so the choice finds one and asks
  // nothing.
  f->UserPwd = "WeeklyPw";
  f->rbPwdFixed->SetChecked(true);
  f->bbStartClick(f->bbStart);
  // The missing file is reported and kept; the others ran.
  EXPECT_THAT(Texts(recorder_), ElementsAre(L"Task not found! - Backup task: " + gone_));
  // A parallel group makes one start per task file; of the three entries the missing one is
  // skipped, which leaves two.
  ASSERT_EQ(2u, logon.Calls.size());
  // "dom\weekly" is split at the backslash into user and domain before the logon.
  EXPECT_EQ(L"weekly", logon.Calls[0].User);
  EXPECT_EQ(std::optional<std::wstring>(L"dom"), logon.Calls[0].Domain);
  EXPECT_EQ(L"WeeklyPw", logon.Calls[0].Password);
  EXPECT_THAT(logon.Calls[0].CommandLine, HasSubstr(L"/prompt:error /ini:" + dir_.Path() + L"\\ "));
  EXPECT_THAT(logon.Calls[0].CommandLine, HasSubstr(L" /xinst:1 " + a_));
  // Number and delay follow the place in the list, the missing file included: the third entry gets
  // /xinst:3 and 2 * 30 = 60 seconds. The path contains a space and is therefore quoted.
  EXPECT_THAT(logon.Calls[1].CommandLine, HasSubstr(L" /delay:60 /xinst:3 \"" + cd_ + L"\""));
  // The log is read right after the click, so the started programs must have written to it by the
  // time the click returns.
  const std::string log = ReadBytes(dir_ / L"standin.log");
  EXPECT_THAT(log, HasSubstr("task: " + U(a_)));
  EXPECT_THAT(log, HasSubstr("task: " + U(cd_)));
  {
    TStarterSettings saved;
    // The file is read into a fresh record, which shows what the start has saved rather than what
    // the window holds. LastTask now has the group's own spelling.
    ReadStarterSettings(Ini(), saved);
    EXPECT_EQ(L"Weekly", saved.LastTask);
    ASSERT_EQ(3u, saved.Groups.size());
    EXPECT_EQ(L"dom\\weekly", saved.Groups[1].User);
    EXPECT_EQ("WeeklyPw", saved.Groups[1].Pwd);
    EXPECT_FALSE(saved.Groups[1].PwdPrompt);
    ASSERT_EQ(3u, saved.Groups[1].Tasks.size());
    EXPECT_EQ(gone_, saved.Groups[1].Tasks[1].FileName);
  }

  // The serial group with its fixed password.
  recorder_.Reports.clear();
  f->cbTasks->SetItemIndex(0);
  f->cbTasksCloseUp(f->cbTasks);
  // With b_ checked as well, the serial group has two files to run.
  f->lbTasks->SetChecked(1, true);
  f->bbStartClick(f->bbStart);
  EXPECT_THAT(Texts(recorder_), IsEmpty());
  // One more call and not two: a serial group passes its files together in a single command line,
  // in list order.
  ASSERT_EQ(3u, logon.Calls.size());
  EXPECT_EQ(L"DailyPw1", logon.Calls[2].Password);
  EXPECT_THAT(logon.Calls[2].CommandLine, HasSubstr(L" /force /noaction " + a_ + L" " + b_));
  TStarterSettings saved;
  ReadStarterSettings(Ini(), saved);
  EXPECT_EQ(L"Daily", saved.LastTask);
  EXPECT_TRUE(saved.Groups[0].Tasks[1].Checked);

  // Closing saves too; an unreadable file is never written.
  f->edAccount->SetText(L"dom\\closing");
  // The account was changed without storing it; closing the window has to store the shown group
  // and then save.
  f->Close();
  ReadStarterSettings(Ini(), saved);
  EXPECT_EQ(L"dom\\closing", saved.Groups[0].User);
}

// A file held by another program, and one whose content gave nothing: the
// window says so when it opens and again at each save, which it refuses.
TEST_F(StarterWindow, UnreadableSettingsAreNeverWritten) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "zero bytes");
    // The second case has a file that can be read but consists of zero bytes and so contains no
    // settings.
    if (!held) WriteBytes(Ini(), std::string(2048, '\0'));
    const std::string before = ReadBytes(Ini());
    // A share mode of 0 keeps others from opening the file while the handle is open. Where no lock
    // is needed the value is null, so the check for INVALID_HANDLE_VALUE fits both cases.
    HANDLE lock = held ? CreateFileW(Ini().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) : nullptr;
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    auto f = Open();
    // The lock is gone before the save, so the file could be written by then; the window must
    // still refuse, because it has not read the groups in it.
    if (lock) CloseHandle(lock);
    // Take hands out the reports and empties the recorder, so the later comparison sees just the
    // message of the save.
    const std::vector<std::wstring> opened = Texts(recorder_.Take());
    ASSERT_EQ(1u, opened.size());
    EXPECT_THAT(opened[0], HasSubstr(Ini()));
    // The window works with a default group here; saving that would replace the groups in the
    // file.
    EXPECT_THAT(Names(*f), ElementsAre(L"New group"));
    f->SaveSettings();
    EXPECT_THAT(Texts(recorder_.Take()), ElementsAre(opened[0]));
    EXPECT_EQ(before, ReadBytes(Ini()));
  }
}

TEST_F(StarterWindow, EditingATaskFromTheList) {
  TLogonDouble logon;
  auto f = Open();
  f->cbTasks->SetItemIndex(0);
  f->cbTasksCloseUp(f->cbTasks);
  // With no row selected the double click takes the first task of the list.
  f->lbTasks->SetItemIndex(-1);  // the first entry then
  f->lbTasksDblClick(f->lbTasks);
  ASSERT_EQ(1u, logon.Calls.size());
  // The main program is started under the group's account with the task file and /edit, and with
  // the group's fixed password, so nothing is asked.
  EXPECT_EQ(QuotedArg(f->Run.QvPath) + L" /startapp:ostrelo " + a_ + L" /edit", logon.Calls[0].CommandLine);
  EXPECT_EQ(L"DailyPw1", logon.Calls[0].Password);

  f->ShowGroup(2);  // no tasks
  f->lbTasksDblClick(f->lbTasks);
  EXPECT_THAT(Texts(recorder_), ElementsAre(L"No backup tasks specified!"));
  // For an empty group there is a message and no further start; the count is still that of the
  // first part.
  EXPECT_EQ(1u, logon.Calls.size());
}

TEST_F(StarterWindow, F11ShowsWhatTheFocusedControlIs) {
  auto f = Open();
  f->reWait->SetTextHint(L"");
  // F11 shows the hint of the focused control as a message. A button of the status radio group
  // gives the text of its group, while a radio button in a plain group box gives its own hint. An
  // empty text brings no message.
  struct {
    TControl* control;
    std::wstring text;
  } cases[] = {{f->rgStatus->Button(0), L"Status window"},
               {f->rbPwdFixed, L""},  // in a plain group box: its own (empty) hint
               {f->edAccount, L"User account:"},
               {f->cbTasks, L"Group name"},
               {f->bbAddTask, L"Add backup task to list"},
               {f->cbParallel, L""}};
  for (const auto& c : cases) {
    recorder_.Reports.clear();
    f->SetActiveControl(c.control);
    // The key is passed by reference: the handler sets it to 0 to mark it as used, also where
    // there is nothing to show.
    WORD key = VK_F11;
    f->FormKeyDown(f.get(), key, TShiftState());
    EXPECT_EQ(0, key);
    if (c.text.empty())
      EXPECT_THAT(Texts(recorder_), IsEmpty());
    else
      EXPECT_THAT(Texts(recorder_), ElementsAre(c.text));
  }
}

TEST_F(StarterWindow, MailBoxAndLogFolder) {
  auto f = Open();
  int dialogs = 0;
  bool dialogAnswer = false, enabledByDialog = false;
  // The window calls the mail dialog through this member, so the test can replace it with a
  // function that counts the calls and gives the answer of the case.
  f->ExecuteMailDialog = [&](const std::wstring& Prompt, ostrelo::TMailData& Data) {
    ++dialogs;
    EXPECT_EQ(L"Send mail on errors", Prompt);
    if (dialogAnswer) Data.Enabled = enabledByDialog;  // cancel leaves the record
    return dialogAnswer;
  };
  // The dialog opens when the box gets checked while mail is still off. In the other cases the
  // state of the box is copied to Enabled without asking. After a dialog, box and record must
  // agree, also when it was cancelled.
  struct {
    bool enabledBefore, check, answer, enabledByDialog;
    int dialogs;
    bool boxAfter, enabledAfter;
  } cases[] = {
      {false, true, true, true, 1, true, true},     // checked: the dialog decides
      {false, true, true, false, 1, false, false},  // OK without enabling
      {false, true, false, true, 1, false, false},  // cancelled
      {true, false, true, true, 0, false, false},   // unchecked: copied
      {true, true, true, false, 0, true, true},     // while enabled: copied
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enabledBefore << c.check << c.answer << c.enabledByDialog);
    f->Settings.Mail.Enabled = c.enabledBefore;
    // Bringing the box into its starting state can run its handler too, so counter, answers and
    // Enabled are set again after it. In the last case unchecking copies false into Enabled, which
    // has to be true again before the click that counts.
    f->cbMail->SetChecked(!c.check);  // the state the click comes from
    dialogs = 0;
    dialogAnswer = c.answer;
    enabledByDialog = c.enabledByDialog;
    f->Settings.Mail.Enabled = c.enabledBefore;
    f->cbMail->SetChecked(c.check);
    EXPECT_EQ(c.dialogs, dialogs);
    EXPECT_EQ(c.boxAfter, f->cbMail->Checked());
    EXPECT_EQ(c.enabledAfter, f->Settings.Mail.Enabled);
  }

  // The folder dialog starts at the nearest existing folder of the field.
  std::wstring start;
  f->SelectDirectory = [&](const std::wstring& Title, std::wstring& Folder) {
    EXPECT_EQ(L"Select log directory", Title);
    // Folder comes in as the proposed start and goes out as the choice, so the start is kept
    // before it is overwritten.
    start = Folder;
    Folder = L"D:\\chosen";
    return true;
  };
  // Neither "not" nor "yet" exists, so the search goes up two levels to the temporary folder.
  f->edLogDir->SetText(dir_ / L"not\\yet");
  f->bbLogDirClick(f->bbLogDir);
  // A trailing backslash is added where it is missing, so both spellings of the folder pass.
  EXPECT_EQ(dir_.Path() + L"\\", AddPathDelimiter(start));
  EXPECT_EQ(L"D:\\chosen", f->edLogDir->Text());
}

TEST_F(StarterWindow, Screenshots) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    SetDarkStyleName(L"Windows10 Dark");
    // The style is chosen before the window is created, so the window is built in it.
    ApplyDarkStyle(dark);
    auto f = Open();
    f->Show();
    // The missing file selected below the present ones: grey all the same.
    f->lbTasks->SetItemIndex(1);
    const testsupport::TSnapshot shot = testsupport::SaveSnapshot(*f, dark ? L"ostrelo-dark" : L"ostrelo-light");
    ASSERT_FALSE(shot.Picture.Empty());
    EXPECT_FALSE(shot.File.empty());
    // The most frequent colour of the picture is taken as the window's background and must suit
    // the style.
    const uint32_t background = shot.Picture.Dominant();
    testsupport::ExpectControlsDrawn(shot, *f, *f, background);
    testsupport::ExpectStyleBackground(background, dark);
    // The rows of the task list: the missing file's text in the grey-text colour.
    const POINT origin = testsupport::ClientOriginInWindow(f->Handle(), f->lbTasks->Handle());
    const COLORREF grey = ColorToRGB(StyledSystemColor(clGrayText));
    // A COLORREF keeps red in its low byte, the picture's pixels keep it in the third; red and
    // blue change places here, or the comparison would look for another colour.
    const uint32_t greyPixel = (GetRValue(grey) << 16) | (GetGValue(grey) << 8) | GetBValue(grey);
    // Counts the pixels of a row that have exactly the grey-text colour. The rows' positions are
    // relative to the list, so its origin in the window is added, and the part with the check box
    // is left out.
    auto count = [&](int Row) {
      const TRect r = f->lbTasks->ItemRect(Row);
      int n = 0;
      const int dx = origin.x, dy = origin.y;
      for (int y = dy + r.Top; y < dy + r.Bottom; ++y)
        for (int x = dx + r.Left + f->lbTasks->CheckWidth() + 2; x < dx + r.Right; ++x)
          n += shot.Picture.At(x, y) == greyPixel ? 1 : 0;
      return n;
    };
    // Row 1 is the missing file and selected as well; rows 0 and 2 exist and must have no grey
    // text.
    EXPECT_GT(count(1), 10);
    EXPECT_EQ(0, count(0));
    EXPECT_EQ(0, count(2));
    f->Hide();
  }
  // The style applies to the whole process, so it is set back for the tests that follow.
  ApplyDarkStyle(false);
}


// The arrows of the task list's move buttons are drawn for 96 dpi; at
// 144 dpi the buttons paint them half as large again, the form calling
// nothing for it.
TEST_F(StarterWindow, MoveButtonGlyphsFollowTheResolution) {
  const uint32_t arrow = 0x2050C0;  // the arrows' colour
  SIZE painted[2]{};
  for (int i : {0, 1}) {
    const testsupport::TLayoutCase c{i == 0 ? 96 : 144};
    SCOPED_TRACE(c.Name());
    auto f = Open();
    // The window is scaled before it is shown, and nothing is done to the buttons afterwards:
    // their glyphs have to follow by themselves.
    c.Scale(*f);
    f->Show();
    const testsupport::TSnapshot shot = testsupport::SaveSnapshot(*f, L"ostrelo-move-buttons" + c.Suffix());
    ASSERT_FALSE(shot.Picture.SingleColour());
    for (TBitBtn* b : {f->UpBtn, f->DownBtn}) {
      // Bounds gives the smallest rectangle around the pixels in the arrow's colour, within the
      // button's part of the picture.
      const RECT r = shot.Picture.Bounds(testsupport::RectInWindow(f->Handle(), b->Handle()), arrow);
      EXPECT_GT(r.bottom - r.top, 0) << "no arrow on the button";
      painted[i] = SIZE{r.right - r.left, r.bottom - r.top};
    }
    f->Hide();
  }
  EXPECT_LE(painted[0].cy, 16);
  // 144 / 96 is 3 / 2, so twice the large size is compared with three times the small one in whole
  // numbers. The tolerance of 2 allows for rounding: 11 pixels may become 16 or 17, which gives 32
  // or 34 against 33.
  EXPECT_NEAR(painted[1].cx * 2, painted[0].cx * 3, 2);
  EXPECT_NEAR(painted[1].cy * 2, painted[0].cy * 3, 2);
}


// ---- tools ----

TEST_F(StarterWindow, ApplicationUnderTheGroupsAccount) {
  TLogonDouble logon;
  // The window gets plain pointers to these dialogs. They are declared before it and therefore
  // destroyed after it.
  auto mail = MakeForm<ostrelo::TMailDialog>();
  auto app = MakeForm<TAppDialog>();
  auto f = Open([&](TMainForm& F) {
    F.MailDialog = mail.get();
    F.AppDialog = app.get();
  });
  EXPECT_EQ(dir_ / L"Velmora.ini", mail->FIniName);  // the histories' file, handed over at show
  f->cbTasks->SetItemIndex(0);
  f->cbTasksCloseUp(f->cbTasks);
  const std::wstring program = dir_ / L"Velmora.exe";
  PushModalHandler([&](TForm& F) {
    auto& d = dynamic_cast<TAppDialog&>(F);
    EXPECT_EQ(L"dom\\daily", d.edAccount->Text());
    // The path is quoted and followed by an argument; both must arrive in the command line
    // unchanged.
    d.cbApp->SetText(L"\"" + program + L"\" /x");
    d.bbStartApp->Click();
  });
  f->bbStartAppClick(f->bbStartApp);
  // The group's fixed password: nothing asked; the program not waited for.
  ASSERT_EQ(1u, logon.Calls.size());
  // The application dialog got the account as one text; for the start it is split into user and
  // domain again.
  EXPECT_EQ(L"daily", logon.Calls[0].User);
  EXPECT_EQ(std::optional<std::wstring>(L"dom"), logon.Calls[0].Domain);
  EXPECT_EQ(L"DailyPw1", logon.Calls[0].Password);
  EXPECT_EQ(L"\"" + program + L"\" /x", logon.Calls[0].CommandLine);
  EXPECT_THAT(Texts(recorder_), IsEmpty());
  EXPECT_EQ(0u, PendingModalHandlers());
}

TEST_F(StarterWindow, MailButtonOpensTheMailDialogWithoutShowPassword) {
  auto mail = MakeForm<ostrelo::TMailDialog>();
  auto f = Open([&](TMainForm& F) { F.MailDialog = mail.get(); });
  PushModalHandler([](TForm& F) {
    auto& d = dynamic_cast<ostrelo::TMailDialog&>(F);
    EXPECT_FALSE(d.cbShowPwd->Visible());
    EXPECT_EQ(L"Send mail on errors", d.cbMail->Caption());
    d.cbServer->SetText(L"smtp.example.org");
    d.lbRecipients->Items.Add(L"bob@example.org");
    // Enabling the mail inside the dialog has to come back to the window: its own box is checked
    // afterwards, without a click on it.
    d.cbMail->SetChecked(true);
    d.btnOk->Click();
  });
  f->MailBtnClick(f->MailBtn);
  EXPECT_TRUE(f->cbMail->Checked());
  EXPECT_EQ(L"smtp.example.org", f->Settings.Mail.SMTP);
  EXPECT_EQ(0u, PendingModalHandlers());
}

TEST_F(StarterWindow, ScheduledTasksWithoutTheSchedulerGiveItsText) {
  // The service is stopped before the window opens, so that the attempt to connect fails.
  sched_.ServiceStates[L"schedule"] = SERVICE_STOPPED;
  auto wizard = MakeForm<TTaskScheduleDialog>();
  auto f = Open([&](TMainForm& F) { F.TaskSchedDialog = wizard.get(); });
  // With a wizard assigned ahead of the show, the failed status is there as soon as the window is
  // open.
  ASSERT_TRUE(FAILED(f->TaskSchedStatus));
  EXPECT_FALSE(wizard->IsAvailable());
  f->bbNewWinTaskClick(f->bbNewWinTask);
  f->bbEditWinTaskClick(f->bbEditWinTask);
  const std::wstring text = TaskSchedulerErrorText(f->TaskSchedStatus);
  EXPECT_FALSE(text.empty());
  // Both buttons give the text for this status, one message per click, and open no dialog.
  EXPECT_THAT(Texts(recorder_), ElementsAre(text, text));
}

// The window asks nothing of the Task Scheduler before the wizard is needed.
TEST_F(StarterWindow, ConnectsToTheSchedulerWhenTheWizardIsFirstNeeded) {
  // No wizard is assigned before the show in this test, and neither a call nor a scheduler object
  // may exist until the click.
  auto f = Open();
  EXPECT_TRUE(sched_.Log->Calls.empty());
  EXPECT_EQ(nullptr, f->TaskScheduler);
  PushModalHandler([](TForm& F) { F.ModalResult = mrCancel; });  // the task's name
  f->bbNewWinTaskClick(f->bbNewWinTask);
  // The connection is made and kept although the user cancels the name dialog.
  EXPECT_EQ(S_OK, f->TaskSchedStatus);
  EXPECT_NE(nullptr, f->TaskScheduler);
  EXPECT_FALSE(sched_.Log->Calls.empty());
  EXPECT_EQ(0u, PendingModalHandlers());
}

// Adds a schedule wizard with a fixed program path and account, so the expected task texts don't
// depend on the machine. The wizard's pages are replaced with a function that counts its calls,
// runs onPages_ if a test has set it, and answers OK.
class StarterTasks : public StarterWindow {
 protected:
  StarterTasks() {
    wizard_->Wizard.ExePath = L"C:\\Apps\\Ostrelo.exe";
    wizard_->Wizard.CurrentUser = L"me";
    wizard_->Wizard.DomainUser = L"HOST\\me";
    wizard_->Wizard.ShowPages = [this](TWizardPages&, bool ShowProgPage) {
      EXPECT_FALSE(ShowProgPage);
      ++shown_;
      if (onPages_) onPages_();
      return static_cast<int>(mrOk);
    };
    // The window is opened last, when the wizard is fully set up, and gets it before the show.
    f_ = Open([this](TMainForm& F) { F.TaskSchedDialog = wizard_.get(); });
  }
  // Answers the shortcut dialog: the groups chosen by index, the name, OK.
  void Shortcut(std::vector<int> Groups, const std::wstring& Name, const std::function<void(TShortcutDialog&)>& Check = {}) {
    // The arguments are copied because the handler runs after Shortcut has returned.
    PushModalHandler([=, this](TForm& F) {
      auto& d = dynamic_cast<TShortcutDialog&>(F);
      // The same dialog serves scheduled tasks and desktop shortcuts; its captions tell which of
      // the two the window asked for.
      shortcut_ = {d.Caption(), d.edName->EditLabel()->Caption(), d.OKBtn->Caption()};
      // The names are appended, so a test that opens the dialog again has them twice.
      for (int i = 0; i < d.lbConfigs->Items.Count(); ++i) configs_.push_back(d.lbConfigs->Items[i]);
      // Check runs before the handler selects or types something, so it sees the dialog's own
      // proposals. An empty Name cancels at the end.
      if (Check) Check(d);
      for (int g : Groups) d.lbConfigs->SetSelected(g, true);
      d.edName->SetText(Name);
      (Name.empty() ? d.CancelBtn : d.OKBtn)->Click();
    });
  }

  // Declared before the window, which holds a pointer to it and is therefore destroyed first.
  TFormPtr<TTaskScheduleDialog> wizard_ = MakeForm<TTaskScheduleDialog>();
  TFormPtr<TMainForm> f_;
  int shown_ = 0;
  std::function<void()> onPages_;
  std::vector<std::wstring> shortcut_, configs_;
};

TEST_F(StarterTasks, NewScheduledTaskAskedAgainAfterARefusedAccount) {
  ASSERT_TRUE(wizard_->IsAvailable());
  // Groups 0 and 2 are chosen, so the arguments must name Daily and Monthly and leave out Weekly.
  Shortcut({0, 2}, L"Nightly", [](TShortcutDialog& D) {
    EXPECT_FALSE(D.cbLockScreen->Visible());
    EXPECT_TRUE(D.cbWritelog->Checked());  // the proposed logmode
  });
  // The first registration refuses the account: the wizard shows again.
  sched_.Log->Fail[L"Root.RegisterTaskDefinition"] = static_cast<HRESULT>(0x8007052E);
  // The failure is lifted when the pages show for the second time; the registration after that
  // succeeds. Without this the wizard would go on being refused.
  onPages_ = [this] {
    if (shown_ == 2) sched_.Log->Fail.clear();
  };
  f_->bbNewWinTaskClick(f_->bbNewWinTask);
  EXPECT_THAT(shortcut_, ElementsAre(L"Create Windows Scheduled Task", L"Name of task:", L"Next"));
  EXPECT_THAT(configs_, ElementsAre(L"Daily", L"Weekly", L"Monthly"));
  EXPECT_EQ(2, shown_);
  ASSERT_EQ(1u, sched_.Root()->Tasks.size());
  // The window puts "Starter-" before the name that was typed.
  EXPECT_EQ(L"Starter-Nightly", sched_.Root()->Tasks[0]->TaskName);
  auto& def = static_cast<scheddouble::TDefinitionDouble&>(*sched_.Root()->Registered.back());
  EXPECT_EQ(L"Starter-Nightly", def.DataText);
  ASSERT_EQ(1u, def.Actions_->Items.size());
  EXPECT_EQ(L"C:\\Apps\\Ostrelo.exe", def.Actions_->Items[0]->Texts[TActionProp::Path]);
  // The group names come first, separated by spaces, then the options. The log mode stems from the
  // check box that the dialog proposes.
  EXPECT_EQ(L"Daily Monthly /force /ini:" + dir_.Path() + L"\\ /logmode:1",
            def.Actions_->Items[0]->Texts[TActionProp::Arguments]);
  EXPECT_EQ(1u, Texts(recorder_).size());  // the refusal

  // Cancelled in the shortcut dialog: no wizard.
  Shortcut({}, L"");
  f_->bbNewWinTaskClick(f_->bbNewWinTask);
  // The count is still that of the first part, so the pages did not open after the cancel.
  EXPECT_EQ(2, shown_);
  EXPECT_EQ(0u, PendingModalHandlers());
}

TEST_F(StarterTasks, EditingWithoutTasksOffersANewOne) {
  // Takes the place of the screen that lists the tasks and reports that there are none.
  struct TNoTask : TSchedScreenReports {
    TSelectTaskResult SelectTask(const std::wstring&, TWinTaskScheduler&, const std::wstring&, int&, int&) override {
      return stNoTask;
    }
  } list;
  wizard_->Wizard.Reports = &list;
  recorder_.DefaultAnswer = raNo;
  f_->bbEditWinTaskClick(f_->bbEditWinTask);
  // Two messages are recorded, and the question whether to create a task is the second.
  ASSERT_EQ(2u, Texts(recorder_).size());
  EXPECT_EQ(L"No scheduled tasks using Ostrelo found!\r\nCreate new task?", Texts(recorder_)[1]);
  EXPECT_EQ(0, shown_);

  recorder_.DefaultAnswer = raYes;
  // After Yes the way is the same as for a new task, so the shortcut dialog needs an answer with a
  // group and a name.
  Shortcut({1}, L"Weekly run");
  f_->bbEditWinTaskClick(f_->bbEditWinTask);
  EXPECT_THAT(shortcut_, ElementsAre(L"Create Windows Scheduled Task", L"Name of task:", L"Next"));
  EXPECT_EQ(1, shown_);
  ASSERT_EQ(1u, sched_.Root()->Tasks.size());
  EXPECT_EQ(L"Starter-Weekly run", sched_.Root()->Tasks[0]->TaskName);
}

TEST_F(StarterTasks, EditingHandsTheGroupsToTheTasksDialog) {
  auto task = sched_.Root()->AddTask(L"Starter-Old", L"C:\\Apps\\Ostrelo.exe");
  // The task gets a trigger, so that the choice of trigger 0 made below has something to refer to.
  static_cast<scheddouble::TDefinitionDouble&>(*task->Def).Triggers_->Add(2);
  f_->TaskScheduler->TaskFolder()->Refresh();  // the window connected before
  // Chooses the first task and its first trigger at once. The edit step then keeps the list of
  // groups it is given and returns false, which ends the editing.
  struct TFirstTask : TSchedScreenReports {
    std::wstring Configs;
    TSelectTaskResult SelectTask(const std::wstring&, TWinTaskScheduler&, const std::wstring&, int& T,
                                 int& Trg) override {
      T = 0;
      Trg = 0;
      return stChosen;
    }
    bool EditStarterTask(const std::wstring& ConfigList, std::wstring&, std::wstring&) override {
      Configs = ConfigList;
      return false;
    }
  } list;
  wizard_->Wizard.Reports = &list;
  const std::wstring& configs = list.Configs;
  f_->bbEditWinTaskClick(f_->bbEditWinTask);
  // The group names arrive in the window's order, joined with commas as in ConfigList.
  EXPECT_EQ(L"Daily,Weekly,Monthly", configs);
  EXPECT_THAT(Texts(recorder_), IsEmpty());
}

TEST_F(StarterTasks, DesktopShortcut) {
  // The shortcut goes to a folder in the temporary directory, so the real desktop is left alone.
  f_->DesktopDir = dir_ / L"Desktop";
  CreateDirectoryW(f_->DesktopDir.c_str(), nullptr);
  Shortcut({0}, L"Night run", [this](TShortcutDialog& D) {
    // The lock screen box is offered for a shortcut but hidden for a scheduled task.
    EXPECT_TRUE(D.cbLockScreen->Visible());
    D.cbLockScreen->SetChecked(true);
    // "Terminate" only for the actions from Standby on.
    D.rgAction->SetItemIndex(1);
    EXPECT_FALSE(D.cbTerm->Enabled());
    D.rgAction->SetItemIndex(2);
    EXPECT_TRUE(D.cbTerm->Enabled());
    D.cbTerm->SetChecked(true);
    // No group, then a name with ":": refused, the dialog stays.
    auto ok = [&D] {
      // Asks the close query as OK would and then takes the result back, so the dialog stays open
      // for the next attempt.
      D.ModalResult = mrOk;
      bool can = true;
      D.FormCloseQuery(&D, can);
      D.ModalResult = mrNone;
      return can;
    };
    D.edName->SetText(L"Night run");
    // The name is fine but no group is selected: that is the first refusal.
    EXPECT_FALSE(ok());
    D.lbConfigs->SetSelected(0, true);
    // Now a group is selected, but the name becomes the name of the .lnk file, where a colon isn't
    // allowed. The focus goes to the name field.
    D.edName->SetText(L"Night: run");
    EXPECT_FALSE(ok());
    EXPECT_EQ(D.edName, D.ActiveControl());
    EXPECT_EQ(2u, Texts(recorder_).size());
  });
  f_->bbDesktopClick(f_->bbDesktop);
  EXPECT_THAT(shortcut_, ElementsAre(L"Create Desktop shortcut", L"Name of shortcut:", L"OK"));
  ASSERT_EQ(2u, Texts(recorder_).size());
  EXPECT_EQ(L"Please select at least one backup group!", Texts(recorder_)[0]);
  EXPECT_THAT(Texts(recorder_)[1], HasSubstr(L"\"Night: run\" contains invalid characters"));

  const std::wstring link = f_->DesktopDir + L"\\Night run.lnk";
  const std::wstring exe = ProgramFileName();
  // The options of the dialog follow in a fixed order: lock screen, then action 2 as
  // /suspend:standby, then /term.
  const std::wstring args = L"Daily /force /ini:" + dir_.Path() + L"\\ /logmode:1 /lockscreen /suspend:standby /term";
  std::wstring target, arguments, workDir, description;
  // Starts as true, so the later false must come from reading the link.
  bool admin = true;
  ASSERT_TRUE(SUCCEEDED(ReadShellLink(link, target, arguments, admin, workDir, description)));
  EXPECT_TRUE(AnsiSameText(exe, target)) << target;
  EXPECT_EQ(args, arguments);
  EXPECT_EQ(ExtractFilePath(exe), workDir);
  EXPECT_EQ(L"Night run", description);
  EXPECT_FALSE(admin);
  // A second reader checks the link file as well. Its entries are looked up with count first,
  // because at throws for a missing key.
  const auto info = testsupport::LinkInfo(link, dir_ / L"lnkinfo.txt");
  EXPECT_EQ("Night run", info.count("Description") ? info.at("Description") : "") << testing::PrintToString(info);
  EXPECT_EQ(WideToUtf8(args), info.count("Command line arguments") ? info.at("Command line arguments") : "");
  EXPECT_EQ(WideToUtf8(ExtractFilePath(exe)), info.count("Working directory") ? info.at("Working directory") : "");

  // The same name again: replaced only on Yes.
  recorder_.Reports.clear();
  recorder_.DefaultAnswer = raNo;
  Shortcut({1}, L"Night run");
  f_->bbDesktopClick(f_->bbDesktop);
  EXPECT_THAT(Texts(recorder_), ElementsAre(L"Replace existing desktop shortcut \"Night run\"?"));
  // After No the link must still hold the arguments of the first run.
  ASSERT_TRUE(ReadShellLinkInfo(link, target, arguments, workDir, description));
  EXPECT_EQ(args, arguments);
  recorder_.DefaultAnswer = raYes;
  Shortcut({1}, L"Night run");
  f_->bbDesktopClick(f_->bbDesktop);
  ASSERT_TRUE(ReadShellLinkInfo(link, target, arguments, workDir, description));
  // The replaced link is built from the new dialog alone: lock screen, standby and terminate from
  // the first one are gone.
  EXPECT_EQ(L"Weekly /force /ini:" + dir_.Path() + L"\\ /logmode:1", arguments);
  EXPECT_EQ(0u, PendingModalHandlers());
}

// What a viewer shows: title, buttons and where its two markers lead from
// the end of the text.
struct TViewed {
  std::wstring Title, Sections, Errors;
  // Erase starts true and Open, Print and Search start false, the reverse of what both tests
  // expect, so a record that was not filled makes them fail.
  bool Erase = true, Font = true, Open = false, Print = false, Search = false;
  std::wstring ErrorLine, SectionLine;
};
TViewed Look(TShowTextDialog& D) {
  TViewed v;
  v.Title = D.Caption();
  v.Sections = D.PrevSectBtn->Hint() + L"|" + D.NextSectBtn->Hint();
  v.Errors = D.PrevErrBtn->Hint() + L"|" + D.NextErrBtn->Hint();
  v.Erase = D.DeleteBtn->Visible();
  v.Font = D.FontBtn->Visible();
  v.Open = D.OpenBtn->Visible();
  v.Print = D.PrintBtn->Visible();
  v.Search = D.SearchBtn->Visible();
  D.PrevError();
  v.ErrorLine = D.StatusBar->PanelText(0);
  D.PrevSection();
  v.SectionLine = D.StatusBar->PanelText(0);
  return v;
}

TEST_F(StarterWindow, BackupLogViewer) {
  // The main program's INI beside the settings holds the printer settings.
  WriteBytes(dir_ / L"Velmora.ini", "[Printer]\r\nFontName=Arial\r\nFontSize=8\r\n");
  auto f = Open();
  EXPECT_EQ(dir_ / L"Velmora.ini", f->QvIniName);
  f->QvPath = dir_ / L"Velmora.exe";
  f->cbTasks->SetItemIndex(2);  // Monthly: its log folder is the test's folder
  f->cbTasksCloseUp(f->cbTasks);
  // Nothing without a selected task file.
  f->bbShowQvLogClick(f->bbShowQvLog);
  EXPECT_THAT(Texts(recorder_), IsEmpty());
  // A task file that is gone has no log.
  f->lbTasks->SetItemIndex(f->lbTasks->Items.Add(gone_));
  f->bbShowQvLogClick(f->bbShowQvLog);
  EXPECT_THAT(Texts(recorder_), ElementsAre(L"Log not available"));

  // The log is missing: the file dialog in its folder; cancelled, nothing.
  f->lbTasks->Items.SetStrings(0, a_);
  // Collects title, filter and start folder of the file dialogs that open; the hook cancels them,
  // so no viewer may follow.
  std::vector<std::wstring> asked;
  TScopedHook dialog(TCommonDialog::ExecuteHook, [&](TCommonDialog& D) {
    auto& o = dynamic_cast<TOpenDialog&>(D);
    asked.push_back(o.Title + L"|" + o.Filter + L"|" + o.InitialDir);
    return false;
  });
  f->bbShowQvLogClick(f->bbShowQvLog);
  EXPECT_THAT(asked, ElementsAre(L"Select log file|Log files|*.log|all|*.*|" + dir_.Path() + L"\\"));

  WriteBytes(dir_ / L"Velmora.log", "Velmora - Backup A\r\ncopy a\r\n  *** failed b\r\ncopy c\r\nVelmora - Backup B\r\ncopy d\r\n");
  TViewed v;
  PushModalHandler([&](TForm& F) {
    auto& d = dynamic_cast<TShowTextDialog&>(F);
    // Font name and size come from the Printer section written at the start, not from the window's
    // own settings file.
    EXPECT_EQ(L"Arial", d.PrinterSettings.FontName);
    EXPECT_EQ(8, d.PrinterSettings.FontSize);
    v = Look(d);
    F.ModalResult = mrOk;
  });
  f->bbShowQvLogClick(f->bbShowQvLog);
  // The log exists now, so no second file dialog was opened.
  EXPECT_EQ(1u, asked.size());
  EXPECT_EQ(f->ProgVersName + L" [" + (dir_ / L"Velmora.log") + L"]", v.Title);
  EXPECT_EQ(L"Previous section|Next section", v.Sections);
  EXPECT_EQ(L"Previous error|Next error", v.Errors);
  EXPECT_FALSE(v.Erase);
  EXPECT_TRUE(v.Font && v.Open && v.Print && v.Search);
  EXPECT_THAT(v.ErrorLine, HasSubstr(L"Line: 3 of"));
  EXPECT_THAT(v.SectionLine, HasSubstr(L"Line: 1 of"));
  EXPECT_EQ(nullptr, SharedTextViewer());  // modal: gone again
}

TEST_F(StarterWindow, OwnLogViewer) {
  auto f = Open();
  // An earlier run may have left a log, so it is removed to reach the message about the missing
  // file.
  DeleteFileW(f->LogName.c_str());
  f->bbShowLogClick(f->bbShowLog);
  EXPECT_THAT(Texts(recorder_), ElementsAre(L"Log file not found: " + f->LogName));

  WriteBytes(f->LogName, "Ostrelo (4.4.0.0)\r\n  ==> Start: 1\r\n  *** Unknown group: X\r\n  ==> End: 2\r\n\r\n"
                         "Ostrelo (4.4.0.0)\r\n  ==> Start: 3\r\n  ==> End: 4\r\n\r\n");
  f->bbShowLogClick(f->bbShowLog);
  TShowTextDialog* d = SharedTextViewer();
  ASSERT_NE(nullptr, d);
  EXPECT_TRUE(d->Visible());  // modeless: the window goes on
  const TViewed v = Look(*d);
  EXPECT_EQ(f->Caption() + L" [" + f->LogName + L"]", v.Title);
  EXPECT_EQ(L"Previous section|Next section", v.Sections);
  EXPECT_FALSE(v.Erase);
  EXPECT_FALSE(v.Font);
  EXPECT_TRUE(v.Open && v.Print && v.Search);
  EXPECT_THAT(v.ErrorLine, HasSubstr(L"Line: 3 of"));
  EXPECT_THAT(v.SectionLine, HasSubstr(L"Line: 1 of"));
  // The viewer is shared and stays open after the click, so the test has to free it; a later test
  // would otherwise find it.
  FreeSharedTextViewer();
  EXPECT_EQ(1u, Texts(recorder_).size());
}

}  // namespace

// Ostrelo's window, its application and its mail dialog laid out at 96 and
// 144 dpi, light and dark, English and German: the window in each status
// mode (the display time shows in some) with the group's tasks listed, the
// mail dialog with and without its two optional boxes.
TEST_F(StarterWindow, LaidOutInEveryCase) {
  // The resource strings' domains, as the program registers them.
  for (const wchar_t* d : {RuntimeTextDomain, L"Indy10", L"Units"}) AddDomainForResourceString(d);
  // Noted in the German case and checked at the end, so the test can't pass without having laid
  // out the translated window.
  bool german = false;
  testsupport::ForEachLayoutCase([&](const testsupport::TLayoutCase& c) {
    {
      // Scaling comes before the show, through the callback of Open.
      auto f = Open([&](TMainForm& F) { c.Scale(F); });
      f->Show();
      if (c.German) {
        // The translated caption proves that the language is active; otherwise the German cases
        // would measure the English texts.
        EXPECT_EQ(L"Ausgewählte Sicherungsaufträge", f->laTasks->Caption());
        german = true;
      }
      // The layout is to be checked with rows in the task list.
      ASSERT_GT(f->lbTasks->Items.Count(), 0);
      for (int mode = 0; mode < StatusModeCount; ++mode) {
        f->rgStatus->SetItemIndex(mode);
        SCOPED_TRACE("status mode " + std::to_string(mode));
        testsupport::ExpectLayout(*f);
      }
      f->Hide();
    }
    {
      auto d = MakeForm<TAppDialog>();
      c.Scale(*d);
      PushModalHandler([](TForm& F) {
        SCOPED_TRACE("application dialog");
        testsupport::ExpectLayout(F);
        // Ends the modal loop after the check; without a result Execute would not return.
        F.ModalResult = mrCancel;
      });
      std::wstring user = L"dom\\daily", app;
      std::string pwd = "DailyPw1";
      d->Execute(user, pwd, app);
    }
    // The two arguments switch the optional boxes together: a prompt shows the box for sending
    // mail, and the flag shows the one for the password.
    for (const bool optional : {true, false}) {
      auto d = MakeForm<ostrelo::TMailDialog>();
      c.Scale(*d);
      PushModalHandler([&](TForm& F) {
        SCOPED_TRACE(optional ? "mail dialog with its boxes" : "mail dialog without its boxes");
        testsupport::ExpectLayout(F);
        F.ModalResult = mrCancel;
      });
      ostrelo::TMailData m;
      m.SMTP = L"mail.example.org";
      m.Recipients = L"bob@example.org, anna@example.org";
      // The prompt is translated at the call, so it has the language of the present case and its
      // real width.
      d->Execute(optional ? _(L"Send mail on errors") : L"", optional, m);
    }
  });
  EXPECT_TRUE(german);
}
