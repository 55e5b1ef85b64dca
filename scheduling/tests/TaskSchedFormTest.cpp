// The wizard's form: the page flow with and without the program page, the
// checks of the task field, and the pages shown and read back.
#include "platform/rtl/Win.h"
#include "scheduling/ui/TaskSchedForm.h"
#include "foundation/ui/MemoDlg.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/TestSupport.h"

#include "foundation/BuConsts.h"
#include "platform/rtl/StrConv.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <tuple>

using testsupport::TScopedHook;
using testsupport::TempDir;

namespace {

// The cast to a reference throws if another window, such as an unexpected message box, reaches the
// handler, so no test goes on with the wrong form.
TTaskScheduleDialog& Dialog(TForm& F) { return dynamic_cast<TTaskScheduleDialog&>(F); }

// Each test gets a new folder, form and set of pages. A test first pushes a handler that plays the
// user and then calls ShowPages, which runs it while the form is shown; the handler ends the
// dialog by a click or by setting ModalResult.
class WizardForm : public testing::Test {
 protected:
  WizardForm() {
    form_->Wizard.DomainUser = L"HOST\\me";
    // A fixed date and user keep the defaults independent of the clock and the machine.
    ResetScheduleDefaults(pages_, EncodeDateTime(2026, 3, 1, 10, 0, 0, 0), L"HOST\\me");
    pages_.Program.Action = paBackup;
    // The folder has to end in a backslash, as the task names are resolved against it.
    pages_.Program.FPath = dir_.Path() + L"\\";
    pages_.JobName = L"Backup-Daily";
  }
  TempDir dir_;
  // The form is kept for the whole test, so a test can show it several times.
  TFormPtr<TTaskScheduleDialog> form_ = MakeForm<TTaskScheduleDialog>();
  TWizardPages pages_;
  // Answers message boxes with OK and records them. Without it the error boxes of the task check
  // would wait for a user.
  testsupport::TRecorder boxes_{raOk};
};

}  // namespace

TEST_F(WizardForm, PageFlowWithTheProgramPage) {
  // Daily exists and Missing does not; the task check below looks for real files.
  testsupport::WriteBytes(dir_ / L"Daily.buj", "[Global]\r\n");
  // Has to be pushed before ShowPages, which does not return until the dialog is closed.
  PushModalHandler([this](TForm& F) {
    TTaskScheduleDialog& d = Dialog(F);
    EXPECT_EQ(d.tsProgram, d.pcMain->ActivePage());
    EXPECT_FALSE(d.btnBack->Enabled());
    d.edTasks->SetText(L"");
    d.btnNext->Click();
    EXPECT_EQ(d.tsProgram, d.pcMain->ActivePage());
    // One good name does not save the list: the missing one alone keeps the page. Names without
    // folder or extension are completed, so "Missing" is looked for as Missing.buj in the test's
    // folder.
    d.edTasks->SetText(L"Daily,Missing");
    d.btnNext->Click();
    EXPECT_EQ(d.tsProgram, d.pcMain->ActivePage());
    d.edTasks->SetText(L"Daily");
    d.btnNext->Click();
    EXPECT_EQ(d.tsSchedule, d.pcMain->ActivePage());
    EXPECT_TRUE(d.btnBack->Enabled());
    d.btnBack->Click();
    EXPECT_EQ(d.tsProgram, d.pcMain->ActivePage());
    EXPECT_FALSE(d.btnBack->Enabled());
    d.btnNext->Click();
    d.rgCycle->SetItemIndex(scWakeUp);
    // There are six cycles but only five step pages, because the last two share the event page.
    // Waking up is the last cycle, yet its page has index 4, and the label tells which event is
    // meant.
    EXPECT_EQ(4, d.pcSteps->ActivePageIndex());
    EXPECT_EQ(L"On waking up the computer:", d.laEvent->Caption());
    d.btnNext->Click();
    EXPECT_EQ(d.tsUser, d.pcMain->ActivePage());
    EXPECT_EQ(L"Done", d.btnNext->Caption());
    d.btnBack->Click();
    EXPECT_EQ(d.tsSchedule, d.pcMain->ActivePage());
    // Going back must restore the step page of the chosen cycle, not begin again with the first
    // one.
    EXPECT_EQ(4, d.pcSteps->ActivePageIndex());
    EXPECT_EQ(L"Next", d.btnNext->Caption());
    // The first click leads to the user page, where the button reads "Done"; the second one closes
    // the wizard with mrOk.
    d.btnNext->Click();
    d.btnNext->Click();
  });
  EXPECT_EQ(mrOk, form_->ShowPages(pages_, true));
  // Two errors in the order of the two refused clicks. The total below shows that no other box
  // appeared.
  EXPECT_EQ((std::vector<std::wstring>{L"No tasks specified!", L"File not found:\r\n" + (dir_ / L"Missing.buj")}),
            boxes_.Texts(mdtError));
  EXPECT_EQ(2u, boxes_.Reports.size());
  // After OK the caller's pages hold what was entered.
  EXPECT_EQ(L"Daily", pages_.Program.Tasks);
  EXPECT_EQ(scWakeUp, pages_.Schedule.Cycle);
}

TEST_F(WizardForm, PageFlowWithoutTheProgramPage) {
  // A starter task has no program page to fill in, so the schedule page comes first and Back has
  // nowhere to go.
  pages_.Program.Action = paStarter;
  PushModalHandler([](TForm& F) {
    TTaskScheduleDialog& d = Dialog(F);
    EXPECT_EQ(d.tsSchedule, d.pcMain->ActivePage());
    EXPECT_FALSE(d.btnBack->Enabled());
    d.btnNext->Click();
    EXPECT_EQ(d.tsUser, d.pcMain->ActivePage());
    EXPECT_TRUE(d.btnBack->Enabled());
    d.btnBack->Click();
    EXPECT_EQ(d.tsSchedule, d.pcMain->ActivePage());
    EXPECT_FALSE(d.btnBack->Enabled());
    d.ModalResult = mrCancel;
  });
  EXPECT_EQ(mrCancel, form_->ShowPages(pages_, false));
}

TEST_F(WizardForm, PagesShownAreReadBack) {
  TSchedulePageState& s = pages_.Schedule;
  s.Cycle = scMonthly;
  // Selects the rule by week and weekday, so that MonthStart and Weekdays come into use.
  s.DayOfMonth = false;
  s.MonthStart = 1 | LastWeekBit;
  // Weekdays and WeekDays are two fields that differ only in case: this one belongs to the monthly
  // rule, the one below to the check boxes of the weekly page. Their different values reveal a
  // mix-up.
  s.Weekdays = 0x41;
  // Bit 0 is January, so 5 = 1 + 4 stands for January and March.
  s.Months = 5;
  s.WeekDays = 34;
  s.Random = true;
  // Goes through the helper so that the delay has the form in which the controls give it back.
  s.RandomDelay = SetDelayControls(120);
  // Times are fractions of a day: 8:30 is 510 of 1440 minutes, about 0.354.
  s.StartTime = (8 * 60 + 30) / 1440.0;
  pages_.User.LoggedUser = false;
  pages_.User.UserName = L"HOST\\anna";
  pages_.WorkDir = L"C:\\My Jobs";
  TWizardPages read;
  PushModalHandler([&](TForm& F) {
    TTaskScheduleDialog& d = Dialog(F);
    // Read before the dates are changed below, so that the synchronising cannot affect the
    // comparison.
    read = d.ReadPages();
    // Dates and times are kept equal on the five pages.
    d.dpOneTime->SetDateTime(EncodeDate(2027, 1, 2));
    // Called directly, with the picker that changed as the source for the others.
    d.SyncDates(d.dpOneTime);
    // The whole part of a date-time is the day; the fraction, the time, is cut off.
    EXPECT_EQ(EncodeDate(2027, 1, 2), std::trunc(d.dpStartWeekly->DateTime()));
    // Cancelled, because the comparison needs pages_ to keep the values set above.
    d.ModalResult = mrCancel;
  });
  form_->ShowPages(pages_, true);
  EXPECT_EQ(pages_.Schedule.Cycle, read.Schedule.Cycle);
  EXPECT_EQ(pages_.Schedule.MonthStart, read.Schedule.MonthStart);
  EXPECT_EQ(pages_.Schedule.Weekdays, read.Schedule.Weekdays);
  EXPECT_EQ(pages_.Schedule.Months, read.Schedule.Months);
  EXPECT_EQ(pages_.Schedule.WeekDays, read.Schedule.WeekDays);
  EXPECT_EQ(pages_.Schedule.RandomDelay, read.Schedule.RandomDelay);
  EXPECT_TRUE(read.Schedule.Random);
  // One second of tolerance, 1/86400 of a day, as the picker may round the fraction.
  EXPECT_NEAR(pages_.Schedule.StartTime, read.Schedule.StartTime, 1.0 / 86400);
  EXPECT_EQ(L"HOST\\anna", read.User.UserName);
  EXPECT_FALSE(read.User.LoggedUser);
  EXPECT_EQ(L"C:\\My Jobs", read.WorkDir);
}

// The wake-up event query: edited in lines, stored in one, and reset.
TEST_F(WizardForm, EventQueryEditedAndReset) {
  pages_.Schedule.Cycle = scWakeUp;
  std::wstring shown, title;
  PushModalHandler([&](TForm& F) {
    TTaskScheduleDialog& d = Dialog(F);
    d.pcMain->SetActivePage(d.tsSchedule);
    // The click on the edit button opens a second dialog inside the first and returns only when
    // that one is closed. Its handler therefore has to be waiting beforehand.
    PushModalHandler([&](TForm& M) {
      auto& memo = dynamic_cast<TMemoDialog&>(M);
      // Taken before the text is replaced, to check how the stored query was laid out for editing.
      shown = memo.Memo->Text();
      title = M.Caption();
      memo.Memo->SetText(L"<QueryList>\r\n<Query/>\r\n</QueryList>");
      M.ModalResult = mrOk;
    });
    d.btEventEdit->Click();
    // The line breaks exist only in the editor: three lines go in, and one line without breaks is
    // stored.
    EXPECT_EQ(L"<QueryList><Query/></QueryList>", d.ReadPages().Schedule.EventQuery);
    d.btEventReset->Click();
    EXPECT_EQ(DefaultWakeUpQuery, d.ReadPages().Schedule.EventQuery);
    d.ModalResult = mrCancel;
  });
  form_->ShowPages(pages_, false);
  EXPECT_NE(std::wstring::npos, shown.find(L"<QueryList>\r\n<Query Id=\"0\" Path=\"System\">\r\n<Select"));
  EXPECT_EQ(L"On waking up the computer:", title);
}

// Every page in the light and the dark style, kept as artefacts.
TEST_F(WizardForm, Pictures) {
  for (bool dark : {false, true}) {
    // The name says which style the next call is to load, so it is set first.
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    // Page 0 is the program page, 1 to 6 are the schedule page with cycles 0 to 5, and 7 is the
    // user page. Page 3 in the dark style is saved as "task-wizard-3-dark".
    for (int page = 0; page < 8; ++page) {
      const std::wstring name = L"task-wizard-" + std::to_wstring(page) + (dark ? L"-dark" : L"-light");
      testsupport::TSnapshot shot;
      PushModalHandler([&](TForm& F) {
        TTaskScheduleDialog& d = Dialog(F);
        F.SetBounds(30, 30, F.Width(), F.Height());
        if (page == 7) {
          d.pcMain->SetActivePage(d.tsUser);
        } else if (page > 0) {
          d.pcMain->SetActivePage(d.tsSchedule);
          d.rgCycle->SetItemIndex(page - 1);
        }
        F.Repaint();
        shot = testsupport::SaveSnapshot(F, name);
        // The most frequent colour of the picture is passed along as the form's background.
        testsupport::ExpectControlsDrawn(shot, F, F, shot.Picture.Dominant());
        F.ModalResult = mrCancel;
      });
      form_->ShowPages(pages_, true);
      EXPECT_FALSE(shot.File.empty());
      // A picture of one colour shows that nothing was drawn, and its brightness would say nothing
      // about the style.
      ASSERT_FALSE(shot.Picture.SingleColour());
      if (dark)
        EXPECT_LT(testsupport::Brightness(shot.Picture.Dominant()), 80);
      else
        EXPECT_GT(testsupport::Brightness(shot.Picture.Dominant()), 160);
    }
  }
  // The style applies to the whole application, so later tests would otherwise run in the dark
  // one.
  ApplyDarkStyle(false);
}

// F1 anywhere in the wizard opens its help topic.
TEST_F(WizardForm, F1OpensTheHelpTopic) {
  std::vector<std::wstring> topics;
  form_->ShowHelp = [&](const std::wstring& Topic) { topics.push_back(Topic); };
  PushModalHandler([](TForm& F) {
    TTaskScheduleDialog& d = Dialog(F);
    // A list of both pointers needs one common type, hence the casts. An edit field and a button
    // stand for the controls, as they handle keys differently.
    for (TControl* c : {static_cast<TControl*>(d.edTasks), static_cast<TControl*>(d.btnNext)}) {
      // Posted and then pumped, so that the key passes through the message loop like one that was
      // typed.
      PostMessageW(c->Handle(), WM_KEYDOWN, VK_F1, 0);
      Application->ProcessMessages();
    }
    F.ModalResult = mrCancel;
  });
  form_->ShowPages(pages_, true);
  // One call for each of the two keys; a second call for the same key would make the list longer.
  EXPECT_EQ((std::vector<std::wstring>{L"qv-sched.html", L"qv-sched.html"}), topics);
}

namespace {

// The names of the controls that the Tab key visits on the page shown, from
// the form's first stop round to it again. A window of the form's own making
// (a radio group's buttons) counts as the control it belongs to.
std::vector<std::wstring> TabStops(TTaskScheduleDialog& D) {
  // Keyed by window handle, since the system's tab functions know only handles.
  std::map<HWND, std::wstring> names;
  auto name = [&](TControl* C, const std::wstring& N) { names[C->Handle()] = N; };
  name(D.edJobName, L"edJobName");
  name(D.pcMain, L"pcMain");
  name(D.pcSteps, L"pcSteps");
  name(D.edTasks, L"edTasks");
  name(D.btnTask, L"btnTask");
  name(D.edWorkDir, L"edWorkDir");
  name(D.btWorkDir, L"btWorkDir");
  name(D.edIniFile, L"edIniFile");
  name(D.edOptions, L"edOptions");
  name(D.edUserOptions, L"edUserOptions");
  name(D.cbxPrompt, L"cbxPrompt");
  name(D.reWait, L"reWait");
  name(D.udWait, L"udWait");
  name(D.cbxPriority, L"cbxPriority");
  name(D.cbLog, L"cbLog");
  name(D.cbHide, L"cbHide");
  name(D.cbParallel, L"cbParallel");
  name(D.rgEnd, L"rgEnd");
  name(D.bbErrorAction, L"bbErrorAction");
  name(D.rgCycle, L"rgCycle");
  name(D.cbEnabled, L"cbEnabled");
  // The three arrays run in parallel, so the same index must mean the same page in each of them.
  const wchar_t* const pickers[] = {L"Daily", L"Weekly", L"Monthly", L"OneTime", L"Event"};
  TDateTimePicker* times[] = {D.tpStartDaily, D.tpStartWeekly, D.tpStartMonthly, D.tpOneTime, D.tpEventTime};
  TDateTimePicker* dates[] = {D.dpStartDaily, D.dpStartWeekly, D.dpStartMonthly, D.dpOneTime, D.dpEventTime};
  for (int i = 0; i < 5; ++i) {
    name(times[i], std::wstring(L"time") + pickers[i]);
    name(dates[i], std::wstring(L"date") + pickers[i]);
    // The five buttons share a name because only the one on the visible page can be a stop.
    name(D.btAdv[i], L"btAdv");
  }
  name(D.rbEveryDay, L"rbEveryDay");
  name(D.rbSkipDays, L"rbSkipDays");
  name(D.reDays, L"reDays");
  name(D.reWeeks, L"reWeeks");
  // One name for the whole row, so neighbouring stops merge into a single "weekday" in the result;
  // the months are treated likewise.
  for (TCheckBox* c : D.cbWeekdays) name(c, L"weekday");
  name(D.rbDayOfMonth, L"rbDayOfMonth");
  name(D.ccMonthDays, L"ccMonthDays");
  name(D.rbSpecialday, L"rbSpecialday");
  name(D.ccMonthStart, L"ccMonthStart");
  name(D.ccWeekdays, L"ccWeekdays");
  for (TCheckBox* c : D.cbMonths) name(c, L"month");
  name(D.cbRandom, L"cbRandom");
  name(D.reRandom, L"reRandom");
  name(D.cbRndUnit, L"cbRndUnit");
  name(D.cbActivate, L"cbActivate");
  name(D.cbDelay, L"cbDelay");
  name(D.reDelay, L"reDelay");
  name(D.cbDelUnit, L"cbDelUnit");
  name(D.btEventEdit, L"btEventEdit");
  name(D.btEventReset, L"btEventReset");
  name(D.leDesc, L"leDesc");
  name(D.rbAnyUser, L"rbAnyUser");
  name(D.rbLoggedUser, L"rbLoggedUser");
  name(D.edUser, L"edUser");
  name(D.edPwd, L"edPwd");
  name(D.cbRunLevel, L"cbRunLevel");
  name(D.btnBack, L"btnBack");
  name(D.btnNext, L"btnNext");
  name(D.btnCancel, L"btnCancel");
  // A std::function, because a lambda cannot call itself by name. It goes down through all nested
  // controls.
  std::function<void(TControl*)> labels = [&](TControl* C) {
    for (TControl* c : C->Controls()) {
      // The brackets keep captions apart from the names of controls.
      if (auto* l = dynamic_cast<TLabel*>(c)) names[l->Handle()] = L"[" + l->Caption() + L"]";
      labels(c);
    }
  };
  labels(&D);

  std::vector<std::wstring> stops;
  const HWND first = GetNextDlgTabItem(D.Handle(), nullptr, FALSE);
  HWND h = first;
  // The limit ends the walk if the order never returns to its first window.
  for (int i = 0; h && i < 200; ++i) {
    // Climbs to the nearest named window, so a radio button inside rgCycle counts as rgCycle.
    HWND owner = h;
    while (owner && !names.count(owner)) owner = GetParent(owner);
    // A stop with no named ancestor appears as "?" and makes the comparison fail instead of
    // vanishing.
    const std::wstring n = owner ? names[owner] : L"?";
    if (stops.empty() || stops.back() != n) stops.push_back(n);
    h = GetNextDlgTabItem(D.Handle(), h, FALSE);
    if (h == first) break;
  }
  return stops;
}

using TStops = std::vector<std::wstring>;

}  // namespace

// The Tab key reaches every control of each page in reading order: the
// page's fields, then Back, Next and Cancel. Of a group of radio buttons
// only the checked one is a stop; the arrow keys choose within the group.
TEST_F(WizardForm, TabOrderOfEveryPage) {
  std::vector<TStops> seen;
  PushModalHandler([&](TForm& F) {
    TTaskScheduleDialog& d = Dialog(F);
    seen.push_back(TabStops(d));
    // The file has to exist before the click, or the task check would keep the wizard on the first
    // page.
    d.edTasks->SetText(L"Daily");
    testsupport::WriteBytes(dir_ / L"Daily.buj", "[Global]\r\n");
    d.btnNext->Click();
    for (int cycle = scDaily; cycle <= scWakeUp; ++cycle) {
      d.rgCycle->SetItemIndex(cycle);
      seen.push_back(TabStops(d));
    }
    d.btnNext->Click();
    seen.push_back(TabStops(d));
    F.ModalResult = mrCancel;
  });
  form_->ShowPages(pages_, true);
  const TStops end = {L"btnBack", L"btnNext", L"btnCancel"};
  // Adds the buttons that end each page. On the first page Back is disabled and so no stop; the
  // copying then starts one element later.
  auto with = [&](TStops S, bool Back = true) {
    S.insert(S.end(), end.begin() + (Back ? 0 : 1), end.end());
    return S;
  };
  const TStops schedule = {L"rgCycle", L"cbEnabled"};
  auto page = [&](TStops S) {
    S.insert(S.begin(), schedule.begin(), schedule.end());
    return with(S);
  };
  // In the order in which the handler visited the pages. Disabled fields are no stops: reDays is
  // missing on the daily page because "every day" is checked there.
  const std::vector<TStops> expected = {
      with({L"edTasks", L"btnTask", L"edWorkDir", L"btWorkDir", L"edIniFile", L"edUserOptions", L"cbxPrompt",
            L"reWait", L"cbxPriority", L"cbLog", L"cbHide", L"cbParallel", L"rgEnd"},
           false),
      page({L"timeDaily", L"dateDaily", L"rbEveryDay", L"btAdv"}),
      page({L"timeWeekly", L"dateWeekly", L"reWeeks", L"weekday", L"btAdv"}),
      page({L"timeMonthly", L"dateMonthly", L"rbDayOfMonth", L"ccMonthDays", L"month", L"btAdv"}),
      page({L"timeOneTime", L"dateOneTime", L"cbRandom", L"btAdv"}),
      page({L"cbActivate", L"timeEvent", L"dateEvent", L"cbDelay", L"btAdv"}),
      page({L"cbActivate", L"timeEvent", L"dateEvent", L"cbDelay", L"btAdv", L"btEventEdit", L"btEventReset"}),
      with({L"leDesc", L"rbLoggedUser", L"cbRunLevel"}),
  };
  // Fatal, because the loop below uses one index for both lists.
  ASSERT_EQ(expected.size(), seen.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], seen[i]) << "page " << i;
}

// With a screen reader the static texts are stops too, each label just
// before the control it names.
TEST_F(WizardForm, LabelsComeBeforeTheirControlsForScreenReaders) {
  // Switched on before a new form is made. The fixture's form was built without a screen reader
  // and is not used here.
  TScopedHook reader(ScreenReaderActive, true);
  TFormPtr<TTaskScheduleDialog> form = MakeForm<TTaskScheduleDialog>();
  TStops stops;
  int tied = 0;
  PushModalHandler([&](TForm& F) {
    TTaskScheduleDialog& d = Dialog(F);
    stops = TabStops(d);
    // Every visible label tied to a control is followed by it.
    std::function<void(TControl*)> walk = [&](TControl* C) {
      for (TControl* c : C->Controls()) {
        auto* l = dynamic_cast<TLabel*>(c);
        // Labels on hidden pages are left out, since the tab search skips windows that are not
        // visible.
        if (l && l->FocusControl && IsWindowVisible(l->Handle())) {
          ++tied;
          EXPECT_EQ(l->FocusControl->Handle(), GetNextDlgTabItem(d.Handle(), l->Handle(), FALSE))
              << WideToUtf8(l->Caption());
        }
        walk(c);
      }
    };
    walk(&d);
    F.ModalResult = mrCancel;
  });
  form->ShowPages(pages_, true);
  // Guards the check inside the walk, which would pass without a single comparison if no label
  // were tied to a control.
  EXPECT_EQ(9, tied);
  ASSERT_FALSE(stops.empty());
  EXPECT_EQ(L"[Name of scheduled task:]", stops[0]);
  auto after = [&](const std::wstring& Label) {
    const auto at = std::find(stops.begin(), stops.end(), L"[" + Label + L"]");
    // A missing label, or one at the very end, gives "-" and never reads beyond the list.
    return at == stops.end() || at + 1 == stops.end() ? std::wstring(L"-") : *(at + 1);
  };
  EXPECT_EQ(L"edJobName", after(L"Name of scheduled task:"));
  EXPECT_EQ(L"edOptions", after(L"Command line parameters:"));
  EXPECT_EQ(L"reWait", after(L"Close after:"));
}

// "Next" carries its arrow right of the text, "Done" its check mark left of it.
TEST_F(WizardForm, NextAndDoneButtonImages) {
  // Centre (x) of the pixels near Colour on the button, and their count.
  auto glyph = [](TButton& B, uint32_t Colour, int& Count) {
    // Forces a new painting, so the picture shows the present caption and image.
    B.Invalidate();
    const testsupport::TPicture pic =
        testsupport::WaitForPaintedPicture(B.Handle(), [] { Application->ProcessMessages(); });
    auto similar = [](uint32_t A, uint32_t B) {
      // Compares the three colour channels one by one, each with a tolerance of 20 for smoothed
      // edges.
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((A >> shift) & 0xFF) - static_cast<int>((B >> shift) & 0xFF)) > 20) return false;
      return true;
    };
    long sum = 0;
    Count = 0;
    for (int y = 0; y < pic.Height; ++y)
      for (int x = 0; x < pic.Width; ++x)
        if (similar(pic.At(x, y), Colour)) {
          sum += x;
          ++Count;
        }
    // The mean x of the matching pixels, or -1 if there are none, together with the width needed
    // to tell the left half from the right.
    return std::pair<int, int>(Count ? static_cast<int>(sum / Count) : -1, pic.Width);
  };
  // The last channels, C0 and 30, lie 144 apart, far beyond the tolerance, so one image cannot be
  // taken for the other.
  const uint32_t arrow = 0x2050C0, check = 0x209030;
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    PushModalHandler([&](TForm& F) {
      TTaskScheduleDialog& d = Dialog(F);
      F.SetBounds(30, 30, F.Width(), F.Height());
      int n = 0;
      auto [x, w] = glyph(*d.btnNext, arrow, n);
      // More than 20 pixels are required so that a few stray ones do not pass for an image.
      EXPECT_GT(n, 20) << "no arrow on Next";
      EXPECT_GT(x, w / 2);
      d.btnNext->Click();
      ASSERT_EQ(L"Done", d.btnNext->Caption());
      std::tie(x, w) = glyph(*d.btnNext, check, n);
      EXPECT_GT(n, 20) << "no check mark on Done";
      EXPECT_LT(x, w / 2);
      glyph(*d.btnNext, arrow, n);
      // The arrow has to be gone completely, not just joined by the check mark.
      EXPECT_EQ(0, n);
      d.btnBack->Click();
      std::tie(x, w) = glyph(*d.btnNext, arrow, n);
      EXPECT_GT(x, w / 2);
      F.ModalResult = mrCancel;
    });
    // Without the program page a single Next reaches "Done", and no task file is needed.
    pages_.Program.Action = paStarter;
    form_->ShowPages(pages_, false);
  }
  ApplyDarkStyle(false);
}

// Unchecking the last month checks January again, the last weekday Monday;
// a time changed on one page is the time of all five.
TEST_F(WizardForm, MonthAndWeekdayBoxesAndTheSharedTime) {
  PushModalHandler([](TForm& F) {
    TTaskScheduleDialog& d = Dialog(F);
    // The boxes are cleared from January on, so the last one to go leaves no month; at that moment
    // January is checked again and the mask is 1.
    for (TCheckBox* c : d.cbMonths) c->SetChecked(false);
    EXPECT_TRUE(d.cbMonths[0]->Checked());
    EXPECT_EQ(1, d.ReadPages().Schedule.Months);
    // Makes sure that a day other than Monday is checked before all are cleared.
    d.cbWeekdays[4]->SetChecked(true);
    for (TCheckBox* c : d.cbWeekdays) c->SetChecked(false);
    // Sunday is bit 0, so the value 2 is Monday alone.
    EXPECT_EQ(2, d.ReadPages().Schedule.WeekDays);
    // 17:45 is 1065 of 1440 minutes, about 0.74 of a day.
    d.tpOneTime->SetDateTime((17 * 60 + 45) / 1440.0);
    d.SyncTimes(d.tpOneTime);
    for (TDateTimePicker* t : {d.tpStartDaily, d.tpStartWeekly, d.tpStartMonthly, d.tpEventTime})
      EXPECT_NEAR((17 * 60 + 45) / 1440.0, t->DateTime() - std::floor(t->DateTime()), 1e-6);
    EXPECT_NEAR((17 * 60 + 45) / 1440.0, d.ReadPages().Schedule.StartTime, 1e-6);
    F.ModalResult = mrCancel;
  });
  form_->ShowPages(pages_, true);
}

// The arrow keys choose within a group of radio buttons, round its ends:
// the options the Tab key does not stop at are reached so.
TEST_F(WizardForm, ArrowKeysChooseWithinARadioGroup) {
  PushModalHandler([](TForm& F) {
    TTaskScheduleDialog& d = Dialog(F);
    // Sends the key to the given button itself, so each step has to name the button that is chosen
    // at that moment.
    auto press = [](TControl* C, WORD Key) {
      PostMessageW(C->Handle(), WM_KEYDOWN, Key, 0);
      Application->ProcessMessages();
    };
    d.btnNext->Click();
    ASSERT_EQ(d.tsSchedule, d.pcMain->ActivePage());
    press(d.rgCycle->Button(scDaily), VK_DOWN);
    EXPECT_EQ(scWeekly, d.rgCycle->ItemIndex());
    // The step page has to follow the keyboard choice just as it follows a click.
    EXPECT_EQ(1, d.pcSteps->ActivePageIndex());
    press(d.rgCycle->Button(scWeekly), VK_UP);
    press(d.rgCycle->Button(scDaily), VK_UP);
    // Two steps up from Weekly: the first reaches Daily, the second wraps round to the last item.
    EXPECT_EQ(scWakeUp, d.rgCycle->ItemIndex());
    // Right acts like Down, and from the last item it wraps to the first.
    press(d.rgCycle->Button(scWakeUp), VK_RIGHT);
    EXPECT_EQ(scDaily, d.rgCycle->ItemIndex());

    press(d.rbEveryDay, VK_DOWN);
    EXPECT_TRUE(d.rbSkipDays->Checked());
    // The number of days can be edited only while its own option is checked.
    EXPECT_TRUE(d.reDays->Enabled());
    // With two buttons in the group, Down on the second wraps back to the first.
    press(d.rbSkipDays, VK_DOWN);
    EXPECT_TRUE(d.rbEveryDay->Checked());
    EXPECT_FALSE(d.reDays->Enabled());

    d.btnNext->Click();
    press(d.rbLoggedUser, VK_LEFT);
    EXPECT_TRUE(d.rbAnyUser->Checked());
    // Another account needs a name and a password, so both fields become available with this
    // choice.
    EXPECT_TRUE(d.edPwd->Visible());
    EXPECT_TRUE(d.edUser->Enabled());
    F.ModalResult = mrCancel;
  });
  // Prepared after the handler is pushed but before it runs; the first Next in it needs both the
  // file and the task name.
  testsupport::WriteBytes(dir_ / L"Daily.buj", "[Global]\r\n");
  pages_.Program.Tasks = L"Daily";
  form_->ShowPages(pages_, true);
}
