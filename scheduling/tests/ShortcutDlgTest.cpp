// The options of starter shortcuts and of desktop icons of the main
// program: reading and writing them as tables of round trips, and both
// dialogs driven with OK, Cancel and the keyboard.
#include "platform/rtl/Win.h"
#include "scheduling/ui/DesktopIconDlg.h"
#include "scheduling/ui/ErrorActionDlg.h"
#include "scheduling/ui/ShortcutDlg.h"
#include "foundation/BuConsts.h"
#include "platform/forms/FileCtrl.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::TScopedHook;

namespace {

// The key is posted, not sent, so it waits in the message queue and is handled when messages are
// next pumped. In a modal handler that is after the handler's remaining lines, unless the test
// pumps messages itself as the F11 test does.
void PressKey(HWND Wnd, WORD Key) {
  PostMessageW(Wnd, WM_KEYDOWN, Key, 1);
  // A key-up carries repeat count 1 with bits 30 and 31 set: the key was down before and is now
  // being released.
  PostMessageW(Wnd, WM_KEYUP, Key, 0xC0000001);
}

// A state with three known groups. Parsing can select only from such a list, which is why the
// unknown name Nope drops out of one row below. The second name holds a blank, so it has to come
// back in quotes.
TShortcutState Groups(bool ShowLock = false) {
  TShortcutState s;
  s.Configs = {L"Daily", L"Week end", L"Other"};
  s.ShowLock = ShowLock;
  return s;
}

// The cast is to a reference, so a handler that meets another kind of form throws std::bad_cast
// instead of reading the wrong object.
TDesktopIconDialog& Icon(TForm& F) { return dynamic_cast<TDesktopIconDialog&>(F); }
TShortcutDialog& Shortcut(TForm& F) { return dynamic_cast<TShortcutDialog&>(F); }

// Left counts from the parent's edge, so two right edges compare only between controls that share
// a parent.
int RightEdge(const TControl* C) { return C->Left() + C->Width(); }

}  // namespace

// The output is a normal form, not a copy of the input: selected groups first, then /force whether
// or not it was given, then the options in a fixed order. Unknown values are dropped,
// abbreviations are written out, and /term survives only beside an action that allows it.
TEST(ShortcutOptions, RoundTrips) {
  const struct {
    // Tells whether the lock screen choice is offered. Without it /lockscreen is read but not
    // written, as the two /lockscreen rows show.
    bool ShowLock;
    const wchar_t* Input;
    const wchar_t* Output;
  } cases[] = {
      {false, L"\"Daily\" \"Week end\" /end:shutdown /term \"/ini:C:\\My Settings\\x.ini\"",
       L"Daily \"Week end\" /force \"/ini:C:\\My Settings\\x.ini\" /end:shutdown /term"},
      {false, L"/end:poweroff", L"/force /end:shutdown"},
      {false, L"-e:l", L"/force /end:logoff"},
      {false, L"/end:later", L"/force"},
      {false, L"/p", L"/force /prompt"},  // an abbreviation of prompt
      {false, L"/logmode:0", L"/force"},
      {false, L"/logmode:x", L"/force /logmode:1"},
      {false, L"/lockscreen", L"/force"},  // the choice is not offered
      {true, L"/lockscreen", L"/force /lockscreen"},
      {false, L"/suspend:standby /term", L"/force /suspend:standby /term"},
      {false, L"/su:h /term", L"/force /suspend:hibernate /term"},
      {false, L"/prompt /term", L"/force /prompt"},
      {false, L"/term", L"/force"},
      {false, L"/erractions:x /erractions:3", L"/force /erractions:3"},
      {false, L"Nope Other /force /startapp:x", L"Other /force"},
      // The order of the output.
      {true, L"/erractions:3 /end:restart /lockscreen /logmode:1 /ini:C:\\x.ini /term",
       L"/force /ini:C:\\x.ini /logmode:1 /lockscreen /end:restart /term /erractions:3"},
  };
  for (const auto& c : cases) {
    // Each row starts from a fresh state, since parsing fills in the one it is given and an
    // earlier row's choices could otherwise carry over.
    TShortcutState s = Groups(c.ShowLock);
    ParseShortcutOptions(s, c.Input);
    EXPECT_EQ(c.Output, ShortcutCommandLine(s)) << testing::PrintToString(c.Input);
    // What was written reads back to the same.
    TShortcutState again = Groups(c.ShowLock);
    // The second pass starts from the written text and compares text with text. For example,
    // "/end:poweroff" becomes "/force /end:shutdown", which must then stay as it is.
    ParseShortcutOptions(again, ShortcutCommandLine(s));
    EXPECT_EQ(ShortcutCommandLine(s), ShortcutCommandLine(again));
  }
  TShortcutState s = Groups();
  ParseShortcutOptions(s, L"/end:shutdown");
  // Action is the position in the dialog's radio group too: the dialog test below expects
  // ItemIndex 5 for the same option.
  EXPECT_EQ(5, s.Action);
  EXPECT_EQ(L"/force /end:shutdown", BuildShortcutOptions(s));
}

TEST(ShortcutOptions, DialogShowsTheCommandLineAndWritesItOnOk) {
  // The hook lasts as long as this test and makes the settings folder independent of the machine.
  // The second dialog has no ini path and must show this folder.
  TScopedHook settings(SettingsFolder, std::wstring(L"C:\\Users\\Bob\\AppData\\Roaming\\Velmora6\\"));
  std::wstring name = L"Nightly";
  std::wstring cmd = L"\"Daily\" \"Week end\" /end:shutdown /term \"/ini:C:\\My Settings\\Deep\\Folder\\x.ini\"";
  const std::wstring original = cmd;
  auto d = MakeForm<TShortcutDialog>();
  // The handler is queued before Execute because Execute runs the dialog modally and returns only
  // once it is closed. The checks inside therefore see the controls as filled from the command
  // line.
  PushModalHandler([](TForm& F) {
    TShortcutDialog& d = Shortcut(F);
    EXPECT_EQ(L"Edit Windows Scheduled Task", d.Caption());
    EXPECT_EQ(L"Next", d.OKBtn->Caption());
    EXPECT_EQ(L"Name of task:", d.edName->EditLabel()->Caption());
    EXPECT_EQ(L"Nightly", d.edName->Text());
    EXPECT_TRUE(d.lbConfigs->Selected(0));
    EXPECT_TRUE(d.lbConfigs->Selected(1));
    EXPECT_FALSE(d.lbConfigs->Selected(2));
    EXPECT_EQ(5, d.rgAction->ItemIndex());
    EXPECT_TRUE(d.cbTerm->Checked());
    EXPECT_TRUE(d.cbTerm->Enabled());
    EXPECT_FALSE(d.cbLockScreen->Visible());
    // A long path is shortened to fit the list's width. The expected text comes from the same
    // function, font and width, so the check holds whatever the display settings are.
    EXPECT_EQ(MinimizeName(L"C:\\My Settings\\Deep\\Folder\\x.ini", d.lbIniPath->Font(), d.lbConfigs->Width()),
              d.lbIniPath->Caption());
    // Return goes to the edit field, not the button, which proves that the key reaches OK from
    // there.
    PressKey(d.edName->Handle(), VK_RETURN);
  });
  // The groups are comma text, so a name with a blank needs quotes to stay one entry. The name and
  // the command line go in and come back through the same variables. The last argument is the
  // caption of the OK button; when it is empty, the second dialog shows "OK".
  ASSERT_TRUE(d->Execute(L"Edit Windows Scheduled Task", L"Name of task:", false, L"Daily,\"Week end\",Other", name,
                         cmd, L"Next"));
  EXPECT_EQ(L"Nightly", name);
  EXPECT_EQ(L"Daily \"Week end\" /force \"/ini:C:\\My Settings\\Deep\\Folder\\x.ini\" /end:shutdown /term", cmd);

  // Cancel and Esc change nothing; without an ini path the settings folder shows.
  cmd = L"/prompt /term";
  auto d2 = MakeForm<TShortcutDialog>();
  PushModalHandler([](TForm& F) {
    TShortcutDialog& d = Shortcut(F);
    EXPECT_EQ(L"OK", d.OKBtn->Caption());
    EXPECT_TRUE(d.cbLockScreen->Visible());
    EXPECT_FALSE(d.cbTerm->Enabled());  // no /term with a prompt
    EXPECT_FALSE(d.cbTerm->Checked());
    EXPECT_NE(std::wstring::npos, d.lbIniPath->Caption().find(L"Velmora6"));
    // The edit gives Esc something to discard; without it the check on the name below would prove
    // nothing.
    d.edName->SetText(L"changed");
    PressKey(d.edName->Handle(), VK_ESCAPE);
  });
  EXPECT_FALSE(d2->Execute(L"Create Desktop shortcut", L"Name of shortcut:", true, L"Daily", name, cmd, L""));
  EXPECT_EQ(L"Nightly", name);
  // The text must stay as it was given, not in normal form. A write on Esc would show at once,
  // because "/prompt /term" would come back as "/force /prompt".
  EXPECT_EQ(L"/prompt /term", cmd);
}

TEST(ShortcutOptions, TerminateFollowsTheActionAndOkNeedsGroupAndName) {
  // The recorder answers the error boxes and keeps their texts, so the refusals below need no user
  // and can be compared in order at the end.
  testsupport::TRecorder boxes(raOk);
  auto d = MakeForm<TShortcutDialog>();
  // Asks the close check directly whether OK would be accepted. The result is set to OK for the
  // call and then cleared, so the dialog stays open for the next question. The answer starts as
  // true, so a false can come only from the check itself.
  auto query = [&](TShortcutDialog& D) {
    D.ModalResult = mrOk;
    bool can = true;
    D.FormCloseQuery(&D, can);
    D.ModalResult = mrNone;
    return can;
  };
  PushModalHandler([&](TForm& F) {
    TShortcutDialog& s = Shortcut(F);
    s.rgAction->SetItemIndex(2);  // standby
    EXPECT_TRUE(s.cbTerm->Enabled());
    // Checked first, so that the change to "none" has something to clear: the box must lose its
    // tick as well as be disabled.
    s.cbTerm->SetChecked(true);
    s.rgAction->SetItemIndex(0);  // none
    EXPECT_FALSE(s.cbTerm->Enabled());
    EXPECT_FALSE(s.cbTerm->Checked());
    s.rgAction->SetItemIndex(1);  // prompt
    EXPECT_FALSE(s.cbTerm->Enabled());

    // The name is still "x" here, so the missing group is the only reason to refuse. Each later
    // step removes one reason and leaves a single new one.
    EXPECT_FALSE(query(s));  // no group
    s.lbConfigs->SetSelected(0, true);
    s.edName->SetText(L"");
    EXPECT_FALSE(query(s));
    s.edName->SetText(L"Night: all");
    EXPECT_FALSE(query(s));
    s.edName->SetText(L"Night all");
    EXPECT_TRUE(query(s));
    // Cancel ends the dialog although the last check passed, so Execute must return false.
    s.CancelBtn->Click();
  });
  std::wstring name = L"x", cmd;
  EXPECT_FALSE(d->Execute(L"Create Desktop shortcut", L"Name of shortcut:", true, L"Daily", name, cmd, L""));
  // Three refusals give three boxes, in the order of the calls: group, empty name, then the colon
  // in the name. The accepted name and Cancel add none.
  EXPECT_EQ((std::vector<std::wstring>{L"Please select at least one backup group!",
                                       L"Please specify a name for this task!",
                                       L"\"Night: all\" contains invalid characters (* ? < > : \" / \\ |)!"}),
            boxes.Texts(mdtError));
}

TEST(DesktopIconOptions, StatusAndActionTables) {
  // The position in this array is the Status value, and also the index in the dialog's status
  // group, where "silent" is 4 and "error" is 3.
  const wchar_t* const prompts[] = {L"quiet", L"delay", L"wait", L"error", L"silent"};
  for (int i = 0; i < 5; ++i) {
    TDesktopIconState s;
    ParseDesktopIconOptions(s, std::wstring(L"/prompt:") + prompts[i]);
    EXPECT_EQ(i, s.Status) << prompts[i];
    // The input has no /hide, yet it is written: a fresh state includes it, and the dialog drops
    // it when cbSplash is unchecked.
    EXPECT_EQ(std::wstring(L" /prompt:") + prompts[i] + L" /hide", BuildDesktopIconOptions(s));
  }
  TDesktopIconState odd;
  odd.Status = -1;  // nothing chosen: delay
  EXPECT_EQ(L" /prompt:delay /hide", BuildDesktopIconOptions(odd));
  const struct {
    const wchar_t* Option;
    int Action;
  } actions[] = {
      {L"", iaNone},
      {L" /suspend:standby", iaStandby},
      {L" /suspend:hibernate", iaHibernate},
      {L" /end:logoff", iaLogoff},
      {L" /end:restart", iaRestart},
      {L" /end:shutdown", iaShutdown},
      {L" /end:lockdown", iaLockDown},
      {L" /end:hybrid", iaHybridDown},
  };
  // No prompt is given in these rows, so each output also shows the default, delay. The empty
  // option stands for no action and adds nothing.
  for (const auto& a : actions) {
    TDesktopIconState s;
    ParseDesktopIconOptions(s, a.Option);
    EXPECT_EQ(a.Action, s.Action) << a.Option;
    EXPECT_EQ(std::wstring(L" /prompt:delay /hide") + a.Option, BuildDesktopIconOptions(s));
  }
  TDesktopIconState s;
  // The single letter is enough for "hybrid", and the unknown value after it does not reset the
  // choice already made.
  ParseDesktopIconOptions(s, L"/end:h /end:later");
  EXPECT_EQ(iaHybridDown, s.Action);
}

// Options with a control of their own are read into fields and written once from there. Other
// switches are kept as text and follow at the end, with a leading dash turned into a slash and
// quotes where there is a blank. A plain word such as task.buj is dropped.
TEST(DesktopIconOptions, ShownOptionsAreWrittenOnceAndOthersComeBackQuoted) {
  const struct {
    const wchar_t* Input;
    const wchar_t* Output;
  } cases[] = {
      // A new shortcut.
      {L"", L" /prompt:delay /hide"},
      {L"/prompt:silent /parallel /end:hybrid /erractions:3",
       L" /prompt:silent /parallel /hide /end:hybrid /erractions:3"},
      {L"/noaction", L" /prompt:delay /hide /noaction"},
      {L"/noaction /parallel", L" /prompt:delay /parallel /hide"},
      {L"/erractions:3 /erractions:5 /parallel /parallel", L" /prompt:delay /parallel /hide /erractions:5"},
      {L"\"/ini:C:\\My Settings\\x.ini\" /xyz -nosound /prompt:error task.buj",
       L" /prompt:error /hide \"/ini:C:\\My Settings\\x.ini\" /xyz /nosound"},
  };
  for (const auto& c : cases) {
    TDesktopIconState s;
    ParseDesktopIconOptions(s, c.Input);
    // The text starts with a blank because it is meant to be appended to something. Reading it
    // back must cope with that blank and give the same text.
    const std::wstring out = BuildDesktopIconOptions(s);
    EXPECT_EQ(c.Output, out) << testing::PrintToString(c.Input);
    TDesktopIconState again;
    ParseDesktopIconOptions(again, out);
    EXPECT_EQ(out, BuildDesktopIconOptions(again));
  }
  TDesktopIconState s;
  ParseDesktopIconOptions(s, L"/parallel /noaction /erractions:3 \"/ini:C:\\My Settings\\x.ini\"");
  EXPECT_TRUE(s.Parallel);
  // The /noaction is still read next to /parallel, so it is the writing that leaves it out in the
  // table above.
  EXPECT_FALSE(s.ActionChangeable);
  EXPECT_EQ(3, s.ActErr);
  // Only the option without a control is kept here. If /parallel or /erractions stayed in this
  // text as well, they would be written twice.
  EXPECT_EQ(L" \"/ini:C:\\My Settings\\x.ini\"", s.FOpt);
}

TEST(DesktopIconOptions, TasksAndAutomaticTasks) {
  TTasksView one = ShowTasksView(L"Daily.buj", true);
  EXPECT_EQ(1, one.Count);
  EXPECT_EQ(L"Daily.buj", one.Text);
  EXPECT_FALSE(one.ShowHint);
  // The second argument says whether automatic tasks may be offered. The button still needs a
  // single task: with two tasks and the same argument it stays hidden below.
  EXPECT_TRUE(one.AutoTaskButton);
  EXPECT_FALSE(one.ParallelBox);
  EXPECT_FALSE(ShowTasksView(L"Daily.buj", false).AutoTaskButton);
  // One name with a blank, quoted to stay one task.
  TTasksView quoted = ShowTasksView(L"\"Default user\"", false);
  EXPECT_EQ(1, quoted.Count);
  EXPECT_EQ(L"Default user", quoted.Text);
  EXPECT_FALSE(quoted.ParallelBox);
  TTasksView two = ShowTasksView(L"a.buj \"C:\\My Tasks\\b.buj\"", true);
  EXPECT_EQ(2, two.Count);
  EXPECT_EQ(L"2 selected tasks", two.Text);
  // The hint has one task per line without the quotes, which served only to keep the blank inside
  // one name.
  EXPECT_EQ(L"a.buj\r\nC:\\My Tasks\\b.buj", two.Hint);
  EXPECT_TRUE(two.ShowHint);
  EXPECT_FALSE(two.AutoTaskButton);
  EXPECT_TRUE(two.ParallelBox);

  const struct {
    const wchar_t* Item;
    int Nr;
    const wchar_t* Text;
  } choices[] = {
      {L"2: Weekly", 2, L"Automatic backup 2: Weekly"},
      {L"0: By request", 0, L"Automatic backups: By request"},
      {L"x: Monthly", 1, L"Automatic backup 1: Monthly"},
  };
  for (const auto& c : choices) {
    // The number is taken from the text before the colon, not from the position in the list. Zero
    // gets the plural wording, and a prefix that is no number counts as 1.
    const TAutoTaskChoice r = AutoTaskChoice(c.Item);
    EXPECT_EQ(c.Nr, r.Nr) << c.Item;
    EXPECT_EQ(c.Text, r.Text) << c.Item;
  }
}

TEST(DesktopIconDialog, ReadsEditsAndWritesOnce) {
  std::wstring shortcut = L"Backups", description = L"Two tasks",
               options = L"/prompt:silent /parallel /end:hybrid /erractions:3 /xyz";
  // An automatic task of 5 goes in, but the list of automatic tasks passed below is empty, so -1
  // must come back.
  int runAs = 0, autoTask = 5;
  PushModalHandler([](TForm& F) {
    TDesktopIconDialog& d = Icon(F);
    EXPECT_EQ(L"Desktop icon", d.Caption());
    EXPECT_EQ(4, d.rgStatus->ItemIndex());
    EXPECT_TRUE(d.rbHybridDown->Checked());
    EXPECT_TRUE(d.cbParallel->Checked());
    EXPECT_TRUE(d.cbParallel->Visible());
    EXPECT_FALSE(d.cbAction->Visible());
    EXPECT_TRUE(d.cbRunAs->Visible());
    EXPECT_FALSE(d.btAutoTask->Visible());
    EXPECT_EQ(L"2 selected tasks", d.edTasks->Text());
    EXPECT_EQ(3, d.ActErr);
    EXPECT_TRUE(d.bbErrorAction->Enabled());
    EXPECT_EQ(L"Disable Hybrid shutdown on errors", d.bbErrorAction->Hint());
    // The error mask is edited from the copy and replaces the read one.
    PushModalHandler([](TForm& E) {
      // This handler serves the second dialog, which opens inside the Click below. It has to be
      // queued before that Click, which returns only after the inner dialog has closed.
      TErrorActionDialog& e = dynamic_cast<TErrorActionDialog&>(E);
      EXPECT_EQ(L"No Hybrid shutdown on these errors", e.gbSettings->Caption());
      EXPECT_TRUE(e.cbErr1->Checked());
      EXPECT_TRUE(e.cbErr2->Checked());
      e.cbErr8->SetChecked(true);
      e.OKBtn->Click();
    });
    d.bbErrorAction->Click();
    // The error mask was 3, which is 1 + 2 and ticks the first two boxes. Ticking cbErr8 adds 8,
    // so 11 comes back and is written as /erractions:11.
    EXPECT_EQ(11, d.ActErr);
    d.cbRunAs->SetChecked(true);
    PressKey(d.edShortcut->Handle(), VK_RETURN);
  });
  ASSERT_TRUE(EditDesktopIcon(L"Desktop icon", L"a.buj b.buj", L"", shortcut, description, options, runAs, autoTask));
  EXPECT_EQ(L" /prompt:silent /parallel /hide /end:hybrid /erractions:11 /xyz", options);
  EXPECT_EQ(1, runAs);
  EXPECT_EQ(-1, autoTask);
  EXPECT_EQ(L"Two tasks", description);
}

TEST(DesktopIconDialog, NewSimpleShortcutAndTheNoActionRule) {
  // These strings pass through three dialogs in turn: the second reads what the first wrote, and
  // the third must leave the second's result alone.
  std::wstring shortcut, description, options;
  PushModalHandler([](TForm& F) {
    TDesktopIconDialog& d = Icon(F);
    EXPECT_FALSE(d.cbRunAs->Visible());
    EXPECT_FALSE(d.btAutoTask->Visible());
    EXPECT_FALSE(d.cbParallel->Visible());
    EXPECT_TRUE(d.rbNone->Checked());
    EXPECT_FALSE(d.bbErrorAction->Enabled());
    EXPECT_EQ(L"", d.bbErrorAction->Hint());
    // With one task and no automatic tasks the field reaches the button's right edge.
    EXPECT_EQ(RightEdge(d.btAutoTask), RightEdge(d.edTasks));
    EXPECT_EQ(L"Daily.buj", d.edTasks->Text());
    d.OKBtn->Click();
  });
  ASSERT_TRUE(EditSimpleDesktopIcon(L"Desktop icon", L"Daily.buj", shortcut, description, options));
  EXPECT_EQ(L" /prompt:delay /hide", options);

  PushModalHandler([](TForm& F) {
    TDesktopIconDialog& d = Icon(F);
    d.rbStandby->SetChecked(true);
    EXPECT_TRUE(d.bbErrorAction->Enabled());
    EXPECT_EQ(L"Disable Standby on errors", d.bbErrorAction->Hint());
    d.cbAction->SetChecked(false);
    d.cbSplash->SetChecked(false);
    d.rgStatus->SetItemIndex(3);
    d.OKBtn->Click();
  });
  ASSERT_TRUE(EditSimpleDesktopIcon(L"Desktop icon", L"Daily.buj", shortcut, description, options));
  // Unchecking cbAction gives /noaction, and unchecking cbSplash removes the /hide the first
  // dialog had written. No error was chosen, so no /erractions appears although there is an
  // action.
  EXPECT_EQ(L" /prompt:error /noaction /suspend:standby", options);

  // Cancel and Esc keep everything.
  PushModalHandler([](TForm& F) {
    Icon(F).rbShutdown->SetChecked(true);
    PressKey(Icon(F).edShortcut->Handle(), VK_ESCAPE);
  });
  EXPECT_FALSE(EditSimpleDesktopIcon(L"Desktop icon", L"Daily.buj", shortcut, description, options));
  EXPECT_EQ(L" /prompt:error /noaction /suspend:standby", options);
}

TEST(DesktopIconDialog, AutomaticBackupChosen) {
  std::wstring shortcut = L"Nightly", description = L"One task", options;
  int runAs = -1, autoTask = -1;
  PushModalHandler([](TForm& F) {
    TDesktopIconDialog& d = Icon(F);
    EXPECT_TRUE(d.btAutoTask->Visible());
    // With the button visible the field stops 5 pixels before it, instead of reaching its right
    // edge.
    EXPECT_EQ(d.btAutoTask->Left() - 5, RightEdge(d.edTasks));
    std::vector<std::wstring> items;
    for (int i = 0; i < d.cbAutoTask->Items.Count(); ++i) items.push_back(d.cbAutoTask->Items[i]);
    // Two tasks are given; the dialog puts a heading and "0: By request" before them and "None"
    // after them. An entry's index is therefore its number plus one, so index 3 below is "2:
    // Weekly".
    EXPECT_EQ((std::vector<std::wstring>{L"Automatic backups:", L"0: By request", L"1: Nightly run", L"2: Weekly",
                                         L"None"}),
              items);
    EXPECT_EQ(RightEdge(d.edTasks), RightEdge(d.cbAutoTask));
    EXPECT_LE(d.cbAutoTask->Width(), 201);
    // The heading changes nothing.
    d.cbAutoTask->SetItemIndex(0);
    // The choice takes effect in the close-up event, so the test calls it by hand after setting
    // each index.
    d.cbAutoTask->OnCloseUp(d.cbAutoTask);
    EXPECT_EQ(-1, d.AutoTaskNr);
    d.cbAutoTask->SetItemIndex(3);
    d.cbAutoTask->OnCloseUp(d.cbAutoTask);
    EXPECT_EQ(2, d.AutoTaskNr);
    EXPECT_EQ(L"Automatic backup 2: Weekly", d.edTasks->Text());
    EXPECT_EQ(L"Automatic backup 2: Weekly", d.edDescription->Text());
    EXPECT_FALSE(d.cbAction->Visible());
    // "None" goes back to the tasks given.
    d.cbAutoTask->SetItemIndex(4);
    d.cbAutoTask->OnCloseUp(d.cbAutoTask);
    EXPECT_EQ(-1, d.AutoTaskNr);
    // The tasks and the description replaced by the automatic backup must both come back, so the
    // dialog has to remember what it was given.
    EXPECT_EQ(L"Daily.buj", d.edTasks->Text());
    EXPECT_EQ(L"One task", d.edDescription->Text());
    EXPECT_TRUE(d.cbAction->Visible());
    d.cbAutoTask->SetItemIndex(1);
    d.cbAutoTask->OnCloseUp(d.cbAutoTask);
    EXPECT_EQ(L"Automatic backups: By request", d.edTasks->Text());
    d.OKBtn->Click();
  });
  ASSERT_TRUE(EditDesktopIcon(L"Desktop icon", L"Daily.buj", L"\"1: Nightly run\",\"2: Weekly\"", shortcut,
                              description, options, runAs, autoTask));
  // Zero is a real choice, "By request", and must not be taken for -1, which means no automatic
  // task.
  EXPECT_EQ(0, autoTask);
  EXPECT_EQ(-1, runAs);
  EXPECT_EQ(L"Automatic backups: By request", description);
}

TEST(DesktopIconDialog, F11ShowsTheTaskList) {
  testsupport::TRecorder boxes(raCancel);
  std::wstring shortcut, description, options;
  PushModalHandler([](TForm& F) {
    TDesktopIconDialog& d = Icon(F);
    d.SetActiveControl(d.edTasks);
    PressKey(d.edTasks->Handle(), VK_F11);
    // The posted F11 is still in the queue. It must be handled here, before Cancel closes the
    // dialog.
    Application->ProcessMessages();
    d.CancelBtn->Click();
  });
  EditSimpleDesktopIcon(L"Desktop icon", L"a.buj b.buj c.buj", shortcut, description, options);
  // An assertion that stops the test, because the next line reads the first report and would run
  // past an empty list.
  ASSERT_EQ(1u, boxes.Reports.size());
  EXPECT_EQ(L"a.buj\r\nb.buj\r\nc.buj", boxes.Reports[0].Text);
}
