// The main window's handler rules, without a window.
#include "platform/rtl/Win.h"
#include "mailprofile_backup/MainRules.h"
#include "mailprofile_backup/tests/RecordingUi.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace tellvane;

// "Encrypt files": the prompt is armed and the mode set only when switched on from 0.
TEST(MainRules, EncryptClick) {
  // The second row shows that ticking the box with mode 3 already chosen keeps 3 and still arms
  // the prompt; just mode 0 is turned into 1. Unticking leaves mode 2 in the controls, so the
  // choice is there when the box is ticked again.
  const struct {
    bool On;
    int Mode, WantMode;
    bool WantArmed;
  } Cases[] = {{true, 0, 1, true}, {true, 3, 3, true}, {false, 0, 0, false}, {false, 2, 2, false}};
  for (const auto& c : Cases) {
    TOptionControls o;
    o.Encrypt = c.On;
    o.CryptMode = c.Mode;
    // Starts enabled so that the check below proves the handler switches the button off, whichever
    // way the box was clicked.
    o.PwdButtonEnabled = true;
    bool changed = false;
    EncryptClicked(o, changed);
    EXPECT_EQ(o.CryptMode, c.WantMode) << c.On << c.Mode;
    EXPECT_EQ(o.PromptArmed, c.WantArmed);
    EXPECT_EQ(o.FixPwdEnabled, c.On);
    EXPECT_FALSE(o.PwdButtonEnabled);
    EXPECT_TRUE(changed);
  }
}

// "Use fixed password": asks once when armed, cancel unchecks and clears.
TEST(MainRules, FixedPasswordClick) {
  // The prompt needs three things at once: the box checked, the prompt armed and the password
  // button still disabled. The second row starts with the password "old" and ends with "":
  // cancelling does not bring the earlier password back.
  const struct {
    bool Checked, Armed, ButtonEnabled;
    int Answer;  // -1 cancel, else OK with "secret-1"
    int WantAsks;
    bool WantChecked;
    const char* WantPwd;
  } Cases[] = {
      {true, true, false, 1, 1, true, "secret-1"},
      {true, true, false, -1, 1, false, ""},
      {true, false, false, 1, 0, true, "old"},   // not armed (keyboard): keeps the password
      {true, true, true, 1, 0, true, "old"},     // button already enabled
      {false, true, false, 1, 0, false, ""},     // unchecking clears
  };
  for (const auto& c : Cases) {
    TOptionControls o;
    o.Encrypt = o.FixPwdEnabled = true;
    o.FixPwd = c.Checked;
    o.PromptArmed = c.Armed;
    o.PwdButtonEnabled = c.ButtonEnabled;
    TBackupTask task;
    task.Password = "old";
    bool changed = false;
    TRecordingUi ui;
    // An empty queue makes TRecordingUi::NewPassword return false, which is the cancel. Rows that
    // expect no prompt still queue "secret-1", so an unwanted prompt would show in the log and in
    // the task's password.
    if (c.Answer > 0) ui.Passwords = {"secret-1"};
    FixPwdClicked(o, task, changed, ui);
    SCOPED_TRACE(testing::Message() << c.Checked << c.Armed << c.ButtonEnabled << c.Answer);
    EXPECT_EQ(std::count(ui.Log.begin(), ui.Log.end(), L"password"), c.WantAsks);
    EXPECT_EQ(o.FixPwd, c.WantChecked);
    EXPECT_EQ(task.Password, c.WantPwd);
    EXPECT_EQ(o.PwdButtonEnabled, c.WantChecked);
    // The arming is used up by the click in each row, prompt or not, so one arming leads to at
    // most one question.
    EXPECT_FALSE(o.PromptArmed);
    EXPECT_TRUE(changed);
  }
  // The password button stores only on OK, with Changed.
  for (bool ok : {true, false}) {
    TBackupTask task;
    task.Password = "old";
    bool changed = false;
    TRecordingUi ui;
    if (ok) ui.Passwords = {"new-pass"};
    // Unlike a cancel at the check box, a cancel here keeps "old" and leaves changed false.
    PasswordButtonClicked(task, changed, ui);
    EXPECT_EQ(ui.Log, std::vector<std::wstring>{L"password"});
    EXPECT_EQ(task.Password, ok ? "new-pass" : "old");
    EXPECT_EQ(changed, ok);
  }
}

// Synchronisation off disables and unchecks the recycle bin.
TEST(MainRules, SyncAndRecycle) {
  // The recycle bin starts switched on in both rounds. The round with Sync off therefore shows
  // that control and task are both cleared, the other that neither is touched.
  for (bool on : {true, false}) {
    TOptionControls o;
    o.Sync = on;
    o.Recycle = true;
    TBackupTask task;
    task.UseRecycler = true;
    bool changed = false;
    SyncClicked(o, task, changed);
    EXPECT_EQ(task.SyncMode, on ? 1 : 0);
    EXPECT_EQ(o.RecycleEnabled, on);
    EXPECT_EQ(o.Recycle, on);
    EXPECT_EQ(task.UseRecycler, on);
    EXPECT_TRUE(changed);
  }
}

// A ticked box opens the mail dialog, and the mode that comes back decides whether the tick stays:
// mmError keeps it, while mmNone or a cancel removes it and stores mmNone. Unticking stores mmNone
// without a dialog. While the page is hidden, the handler must leave both box and task alone, as
// the first two rows check with a box and a mode that disagree.
TEST(MainRules, MailBox) {
  const struct {
    bool Shown, Checked;
    TMailMode Mode;
    int Answer;  // -1 cancel, else OK with that mode
    int WantDialogs;
    bool WantChecked;
    TMailMode WantMode;
    bool WantChanged;
  } Cases[] = {
      {false, true, mmNone, 1, 0, true, mmNone, false},    // page hidden: nothing
      {false, false, mmAlways, 1, 0, false, mmAlways, false},
      {true, false, mmAlways, 1, 0, false, mmNone, true},  // unchecked
      {true, true, mmNone, mmError, 1, true, mmError, true},
      {true, true, mmNone, mmNone, 1, false, mmNone, true},
      {true, true, mmNone, -1, 1, false, mmNone, true},   // cancel
  };
  for (const auto& c : Cases) {
    TOptionControls o;
    o.Mail = c.Checked;
    TBackupTask task;
    task.MailMode = c.Mode;
    bool changed = false;
    TRecordingUi ui;
    // The handler has to propose mmAlways although the task holds mmNone in these rows. The
    // expectation sits inside the callback, so it is checked just in the rows that open the
    // dialog.
    ui.MailDialog = [&](TMailData&, TMailMode& Mode) {
      EXPECT_EQ(Mode, mmAlways);
      if (c.Answer < 0) return false;
      Mode = static_cast<TMailMode>(c.Answer);
      return true;
    };
    MailClicked(o, task, changed, c.Shown, ui);
    SCOPED_TRACE(testing::Message() << c.Shown << c.Checked << c.Mode << c.Answer);
    EXPECT_EQ(std::count(ui.Log.begin(), ui.Log.end(), L"mail dialog"), c.WantDialogs);
    EXPECT_EQ(o.Mail, c.WantChecked);
    EXPECT_EQ(task.MailMode, c.WantMode);
    EXPECT_EQ(changed, c.WantChanged);
  }
  // "Edit" on an unchecked box checks it and opens the dialog once; on a
  // checked one it opens the dialog and keeps the box by the chosen mode.
  for (bool checked : {false, true}) {
    TOptionControls o;
    o.Mail = checked;
    TBackupTask task;
    // Box and task agree before the click, as they would after loading a task.
    task.MailMode = checked ? mmAlways : mmNone;
    bool changed = false;
    TRecordingUi ui;
    ui.MailDialog = [&](TMailData& Data, TMailMode& Mode) {
      Data.SMTP = L"smtp.example";
      Mode = mmError;
      return true;
    };
    MailButtonClicked(o, task, changed, true, ui);
    // The whole log is compared, not a count: if ticking the box from code opened the dialog a
    // second time, another entry would appear here.
    EXPECT_EQ(ui.Log, std::vector<std::wstring>{L"mail dialog"});
    EXPECT_TRUE(o.Mail);
    EXPECT_EQ(task.MailMode, mmError);
    EXPECT_EQ(task.MailData.SMTP, L"smtp.example");
    EXPECT_TRUE(changed);
  }
}

// The table is indexed by the mode: 1 and 3 show the panel, while 0, 2 and 4 hide it.
TEST(MainRules, SecondsPanel) {
  const bool want[] = {false, true, false, true, false};
  for (int mode = 0; mode < 5; ++mode) EXPECT_EQ(SecondsPanelVisible(mode), want[mode]) << mode;
}

// The choice is appended to the field, so "D:\bu\" and "%date%" give "D:\bu\%date%". With Label
// false, %volume% is refused in upper or lower case and the field stays as it was. An empty choice
// counts neither as a change nor as a refusal.
TEST(MainRules, Placeholder) {
  const struct {
    const wchar_t* Choice;
    bool Label;
    const wchar_t* WantField;
    bool WantChanged, WantRefused;
  } Cases[] = {
      {L"%date%", false, L"D:\\bu\\%date%", true, false},
      {L"%volume%", false, L"D:\\bu\\", false, true},
      {L"%Volume%", false, L"D:\\bu\\", false, true},
      {L"%volume%", true, L"D:\\bu\\%volume%", true, false},
      {L"", true, L"D:\\bu\\", false, false},
  };
  for (const auto& c : Cases) {
    std::wstring field = L"D:\\bu\\";
    const TPlaceholderInsert r = InsertPlaceholder(field, c.Choice, c.Label);
    EXPECT_EQ(field, c.WantField) << c.Choice << c.Label;
    EXPECT_EQ(r.Changed, c.WantChanged);
    EXPECT_EQ(r.Refused, c.WantRefused);
  }
}

// Loading a task and storing the controls again gives the same settings.
TEST(MainRules, ControlsOfTask) {
  TBackupTask t;
  t.Encrypt = 2;
  t.FixPassword = true;
  t.SyncMode = 1;
  t.UseRecycler = true;
  t.MailMode = mmError;
  TOptionControls c = ControlsOfTask(t);
  EXPECT_TRUE(c.Encrypt && c.FixPwd && c.FixPwdEnabled && c.PwdButtonEnabled && c.Sync && c.Recycle && c.Mail);
  EXPECT_EQ(c.CryptMode, 2);
  // Loading a task is not a click: with the prompt unarmed, a stored fixed password does not lead
  // to a question.
  EXPECT_FALSE(c.PromptArmed);
  // A fresh task, so the values checked below can come just from StoreControls.
  TBackupTask back;
  StoreControls(c, back);
  EXPECT_EQ(back.Encrypt, 2);
  EXPECT_TRUE(back.FixPassword && back.UseRecycler);
  EXPECT_EQ(back.SyncMode, 1);
  // Encryption off keeps its mode in the controls, writes 0.
  c.Encrypt = false;
  // Stored over the same task, which still holds mode 2 and the fixed password from the first
  // store. c.FixPwd is still true as well, yet false is written: without encryption no fixed
  // password is stored.
  StoreControls(c, back);
  EXPECT_EQ(back.Encrypt, 0);
  EXPECT_FALSE(back.FixPassword);
}

// A profile name with a blank is put in quotes, one without is passed bare. The option text brings
// its own leading blank and is appended as it is. The shortcut name drops folder and extension
// from the job file and puts "Backup " in front.
TEST(MainRules, Arguments) {
  EXPECT_EQ(BackupArguments(L"Profile A", L" /hide"), L"\"Profile A\" /hide");
  EXPECT_EQ(BackupArguments(L"default", L" /hide"), L"default /hide");
  EXPECT_EQ(ProposedShortcutName(L"C:\\jobs\\tb-Profile A.buj"), L"Backup tb-Profile A");
}

// The scheduled task's steps: an existing task offers run, edit and remove;
// the wizard runs again on "Retry" with fresh arguments.
TEST(MainRules, ScheduledTask) {
  // Existing is what FindTask returns: 0 means no task, and the wizard then gets -1 as its index;
  // 3 is passed on to the later steps as it is. Results are the wizard's return values in the
  // order of its runs, and Want is the complete log, so an extra step fails as surely as a missing
  // one.
  const struct {
    int Existing, Choice;
    std::vector<int> Results;
    std::vector<std::wstring> Want;
  } Cases[] = {
      {0, tkClosed, {1}, {L"find Profile A", L"args", L"wizard -1 Profile A a1 0"}},
      {0, tkClosed, {wzRetry, wzRetry, 1}, {L"find Profile A", L"args", L"wizard -1 Profile A a1 0", L"args",
                          L"wizard -1 Profile A a2 1", L"args", L"wizard -1 Profile A a3 1"}},
      {3, tkRun, {1}, {L"find Profile A", L"status 3", L"choose Scheduled task for mail profile: Profile A|st3",
                   L"run 3"}},
      {3, tkRemove, {1}, {L"find Profile A", L"status 3", L"choose Scheduled task for mail profile: Profile A|st3",
                   L"remove 3"}},
      {3, tkEdit, {2}, {L"find Profile A", L"status 3", L"choose Scheduled task for mail profile: Profile A|st3",
                   L"args", L"wizard 3 Profile A a1 0"}},
      {3, tkClosed, {1}, {L"find Profile A", L"status 3", L"choose Scheduled task for mail profile: Profile A|st3"}},
  };
  for (const auto& c : Cases) {
    std::vector<std::wstring> log;
    size_t run = 0;
    int args = 0;
    TScheduledTaskOps ops;
    ops.FindTask = [&](const std::wstring& P) {
      log.push_back(L"find " + P);
      return c.Existing;
    };
    ops.Status = [&](int I) {
      log.push_back(L"status " + std::to_wstring(I));
      return L"st" + std::to_wstring(I);
    };
    ops.Choose = [&](const std::wstring& Title, const std::wstring& Text) {
      log.push_back(L"choose " + Title + L"|" + Text);
      return c.Choice;
    };
    ops.Run = [&](int I) { log.push_back(L"run " + std::to_wstring(I)); };
    ops.Remove = [&](int I) { log.push_back(L"remove " + std::to_wstring(I)); };
    // The counter makes each call's text different, so a1, a2, a3 in the log prove that the
    // arguments are built again before each wizard run and not reused.
    ops.Arguments = [&] {
      log.push_back(L"args");
      return L"a" + std::to_wstring(++args);
    };
    // The last number logged is the Retry flag, 0 on the first run and 1 after a wzRetry. Results
    // {wzRetry, wzRetry, 1} thus give three runs: "a1 0", "a2 1", "a3 1". A run beyond the listed
    // results makes at() throw, which ends a needless loop as a test failure.
    ops.Wizard = [&](int I, const std::wstring& T, const std::wstring& O, bool Retry) {
      log.push_back(L"wizard " + std::to_wstring(I) + L" " + T + L" " + O + L" " + std::to_wstring(Retry));
      return c.Results.at(run++);
    };
    EditScheduledTask(L"Profile A", ops);
    EXPECT_EQ(log, c.Want);
  }
}

}  // namespace
