// The wizard's form: the page flow with and without the program page, the
// checks of the task field, and the pages shown and read back.
#include "platform/rtl/Win.h"
#include "scheduling/TaskSchedForm.h"
#include "foundation/ui/MemoDlg.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <cmath>

using testsupport::TScopedHook;
using testsupport::TempDir;

namespace {

TTaskScheduleDialog& Dialog(TForm& F) { return dynamic_cast<TTaskScheduleDialog&>(F); }

class WizardForm : public testing::Test {
 protected:
  WizardForm() {
    form_->Wizard.DomainUser = L"HOST\\me";
    ResetScheduleDefaults(pages_, EncodeDateTime(2026, 3, 1, 10, 0, 0, 0), L"HOST\\me");
    pages_.Program.Action = paBackup;
    pages_.Program.FPath = dir_.Path() + L"\\";
    pages_.JobName = L"Backup-Daily";
  }
  TempDir dir_;
  TFormPtr<TTaskScheduleDialog> form_ = MakeForm<TTaskScheduleDialog>();
  TWizardPages pages_;
  std::vector<std::wstring> boxes_;
  TScopedHook hook_{SetMsgBoxHook, [this](const TMsgBoxCall& C) {
                      boxes_.push_back(C.Text);
                      return mrOk;
                    }};
};

}  // namespace

TEST_F(WizardForm, PageFlowWithTheProgramPage) {
  testsupport::WriteBytes(dir_ / L"Daily.buj", "[Global]\r\n");
  PushModalHandler([this](TForm& F) {
    TTaskScheduleDialog& d = Dialog(F);
    EXPECT_EQ(d.tsProgram, d.pcMain->ActivePage());
    EXPECT_FALSE(d.btnBack->Enabled());
    d.edTasks->SetText(L"");
    d.btnNext->Click();
    EXPECT_EQ(d.tsProgram, d.pcMain->ActivePage());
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
    EXPECT_EQ(4, d.pcSteps->ActivePageIndex());
    EXPECT_EQ(L"On waking up the computer:", d.laEvent->Caption());
    d.btnNext->Click();
    EXPECT_EQ(d.tsUser, d.pcMain->ActivePage());
    EXPECT_EQ(L"Done", d.btnNext->Caption());
    d.btnBack->Click();
    EXPECT_EQ(d.tsSchedule, d.pcMain->ActivePage());
    EXPECT_EQ(4, d.pcSteps->ActivePageIndex());
    EXPECT_EQ(L"Next", d.btnNext->Caption());
    d.btnNext->Click();
    d.btnNext->Click();
  });
  EXPECT_EQ(mrOk, form_->ShowPages(pages_, true));
  ASSERT_EQ(2u, boxes_.size());
  EXPECT_EQ(L"No tasks specified!", boxes_[0]);
  EXPECT_EQ(L"File not found:\r\n" + (dir_ / L"Missing.buj"), boxes_[1]);
  EXPECT_EQ(L"Daily", pages_.Program.Tasks);
  EXPECT_EQ(scWakeUp, pages_.Schedule.Cycle);
}

TEST_F(WizardForm, PageFlowWithoutTheProgramPage) {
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
  s.DayOfMonth = false;
  s.MonthStart = 1 | LastWeekBit;
  s.Weekdays = 0x41;
  s.Months = 5;
  s.WeekDays = 34;
  s.Random = true;
  s.RandomDelay = SetDelayControls(120);
  s.StartTime = (8 * 60 + 30) / 1440.0;
  pages_.User.LoggedUser = false;
  pages_.User.UserName = L"HOST\\anna";
  pages_.WorkDir = L"C:\\My Jobs";
  TWizardPages read;
  PushModalHandler([&](TForm& F) {
    TTaskScheduleDialog& d = Dialog(F);
    read = d.ReadPages();
    // Dates and times are kept equal on the five pages.
    d.dpOneTime->SetDateTime(EncodeDate(2027, 1, 2));
    d.SyncDates(d.dpOneTime);
    EXPECT_EQ(EncodeDate(2027, 1, 2), std::trunc(d.dpStartWeekly->DateTime()));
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
    PushModalHandler([&](TForm& M) {
      auto& memo = dynamic_cast<TMemoDialog&>(M);
      shown = memo.Memo->Text();
      title = M.Caption();
      memo.Memo->SetText(L"<QueryList>\r\n<Query/>\r\n</QueryList>");
      M.ModalResult = mrOk;
    });
    d.btEventEdit->Click();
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
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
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
        testsupport::ExpectControlsDrawn(shot, F, F, shot.Picture.Dominant());
        F.ModalResult = mrCancel;
      });
      form_->ShowPages(pages_, true);
      EXPECT_FALSE(shot.File.empty());
      ASSERT_FALSE(shot.Picture.SingleColour());
      if (dark)
        EXPECT_LT(testsupport::Brightness(shot.Picture.Dominant()), 80);
      else
        EXPECT_GT(testsupport::Brightness(shot.Picture.Dominant()), 160);
    }
  }
  ApplyDarkStyle(false);
}
