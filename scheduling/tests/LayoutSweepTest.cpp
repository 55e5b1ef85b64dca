// Every form of the scheduling dialogs laid out at 96 and 144 dpi, in the
// light and the dark style, in English and German: each page and each state
// in which controls appear or disappear, shown through the dialog's own
// Execute path. (The task list, which needs the scheduler's double, has its
// sweep beside its other tests.)
#include "platform/rtl/Win.h"
#include "scheduling/ui/AdvancedScheduleDlg.h"
#include "scheduling/ui/DesktopIconDlg.h"
#include "scheduling/ui/ErrorActionDlg.h"
#include "scheduling/ui/ShortcutDlg.h"
#include "scheduling/ui/TaskSchedForm.h"
#include "foundation/LangUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tools/testsupport/Layout.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The layout of F in the state named State.
void Check(const TForm& F, const char* State, const testsupport::TDesignedOverlaps& Designed = {}) {
  SCOPED_TRACE(State);
  testsupport::ExpectLayout(F, Designed);
}

TWizardPages WizardPages(TQvAction Action, const std::wstring& Folder) {
  TWizardPages p;
  ResetScheduleDefaults(p, EncodeDateTime(2026, 3, 1, 10, 0, 0, 0), L"HOST\\backup-operator");
  p.Program.Action = Action;
  p.Program.FPath = Folder + L"\\";
  p.Program.Tasks = L"Daily,\"Week end\"";
  p.JobName = L"Backup-Daily";
  p.Program.EndAction = 4;
  return p;
}

}  // namespace

TEST(LayoutSweep, EveryFormOfScheduling) {
  // The resource strings' domains, as the programs register them.
  for (const wchar_t* d : {RuntimeTextDomain, L"Indy10", L"Units"}) AddDomainForResourceString(d);
  testsupport::TempDir dir;
  testsupport::TRecorder boxes{raOk};
  bool german = false;
  testsupport::ForEachLayoutCase([&](const testsupport::TLayoutCase& c) {
    // The wizard: the program page with and without its task button (a
    // task found by its key), or none; the schedule page in each kind of
    // schedule; the user page (reached through Next: "Done") with and
    // without the password.
    struct {
      TQvAction Action;
      bool ProgPage;
    } const wizards[] = {{paBackup, true}, {paSchedule, true}, {paStarter, false}};
    for (const auto& run : wizards) {
      TFormPtr<TTaskScheduleDialog> w = MakeForm<TTaskScheduleDialog>();
      w->Wizard.DomainUser = L"HOST\\backup-operator";
      c.Scale(*w);
      TWizardPages pages = WizardPages(run.Action, dir.Path());
      PushModalHandler([&](TForm& F) {
        auto& d = dynamic_cast<TTaskScheduleDialog&>(F);
        if (c.German && run.Action == paBackup) {
          EXPECT_EQ(L"Aufgabe ausführen:", d.rgCycle->Caption());
          german = true;
        }
        if (run.ProgPage) Check(F, run.Action == paBackup ? "program page" : "program page of a keyed task");
        d.pcMain->SetActivePage(d.tsSchedule);
        for (int cycle = scDaily; cycle <= scWakeUp; ++cycle) {
          d.rgCycle->SetItemIndex(cycle);
          Check(F, ("schedule " + std::to_string(cycle)).c_str());
        }
        d.btnNext->Click();
        EXPECT_EQ(d.tsUser, d.pcMain->ActivePage());
        for (TRadioButton* r : {d.rbAnyUser, d.rbLoggedUser}) {
          r->SetChecked(true);
          Check(F, r == d.rbAnyUser ? "user page with password" : "user page, logged-on user");
        }
        F.ModalResult = mrCancel;
      });
      w->ShowPages(pages, run.ProgPage);
    }

    // Advanced settings, with every option on and off.
    for (const bool on : {false, true}) {
      TFormPtr<TAdvancedScheduleDialog> d = MakeForm<TAdvancedScheduleDialog>();
      c.Scale(*d);
      TAdvancedSettings s;
      s.RepeatTask = s.UseLimit = s.PowerOnly = s.StopBattery = s.UseEndDate = on;
      s.MinutesInterval = 30;
      s.MinutesDuration = 720;
      s.MinutesLimit = 4320;
      s.EndDate = EncodeDateTime(2030, 12, 31, 17, 45, 0, 0);
      PushModalHandler([&](TForm& F) {
        Check(F, on ? "advanced, options on" : "advanced, options off");
        F.ModalResult = mrCancel;
      });
      d->Execute(s);
    }

    // Error actions of the longest subsequent action.
    {
      TFormPtr<TErrorActionDialog> d = MakeForm<TErrorActionDialog>();
      c.Scale(*d);
      PushModalHandler([&](TForm& F) {
        Check(F, "error actions");
        F.ModalResult = mrCancel;
      });
      int mask = 5;
      d->Execute(TPoint(30, 30), dgettext(L"dialogs", L"Lock and shutdown"), mask);
    }

    // The shortcut dialog as Ostrelo shows it for a scheduled task and for
    // a desktop shortcut (with the lock box).
    struct {
      const char* State;
      std::wstring Title, Name, Prompt;
      bool Lock;
    } const shortcuts[] = {
        {"shortcut for a scheduled task", _(L"Create Windows Scheduled Task"), _(L"Name of task:"), _(L"Next"), false},
        {"desktop shortcut", _(L"Create Desktop shortcut"), _(L"Name of shortcut:"), _(L"OK"), true},
    };
    for (const auto& s : shortcuts) {
      TFormPtr<TShortcutDialog> d = MakeForm<TShortcutDialog>();
      c.Scale(*d);
      PushModalHandler([&](TForm& F) {
        Check(F, s.State);
        F.ModalResult = mrCancel;
      });
      std::wstring name = L"Nightly", cmd = L"Daily /end:shutdown /term /logmode:1";
      d->Execute(s.Title, s.Name, s.Lock, L"Daily,\"Week end\",Monthly", name, cmd, s.Prompt);
    }

    // The desktop icon dialog with and without the run-as box, with two
    // tasks (the parallel box on and off) and with one and the button of
    // the automatic backups.
    struct {
      const char* State;
      std::wstring Tasks, AutoTasks, Options;
      int RunAs;
    } const icons[] = {
        {"desktop icon", L"Daily.buj \"Week end.buj\"", L"", L"/prompt:error /end:lockdown", 0},
        {"desktop icon, parallel", L"Daily.buj \"Week end.buj\"", L"", L"/parallel", 0},
        {"desktop icon with automatic backups", L"Daily.buj", L"\"1: Daily backup of the documents\",\"2: Weekly\"",
         L"", -1},
    };
    for (const auto& i : icons) {
      TFormPtr<TDesktopIconDialog> d = MakeForm<TDesktopIconDialog>();
      c.Scale(*d);
      PushModalHandler([&](TForm& F) {
        auto& icon = dynamic_cast<TDesktopIconDialog&>(F);
        // The list of automatic backups lies behind the tasks' field; only its drop-down shows.
        Check(F, i.State, {{icon.cbAutoTask, icon.edTasks}});
        F.ModalResult = mrCancel;
      });
      std::wstring shortcut = L"Backups", description = L"Daily and weekly backups", options = i.Options;
      int runAs = i.RunAs, autoTask = -1;
      d->Execute(L"Desktop icon", i.Tasks, i.AutoTasks, shortcut, description, options, runAs, autoTask);
    }
  });
  EXPECT_TRUE(german);
}
