// Screenshots of the advanced-schedule, error-action, shortcut and
// desktop-icon dialogs in the light and the dark style, kept as artefacts:
// each shows its style's background and every visible control painted.
#include "platform/rtl/Win.h"
#include "scheduling/ui/AdvancedScheduleDlg.h"
#include "scheduling/ui/DesktopIconDlg.h"
#include "scheduling/ui/ErrorActionDlg.h"
#include "scheduling/ui/ShortcutDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Shows the dialog through Show, takes its picture once painted and checks it.
// Designed names the controls that overlap on purpose.
void Picture(const std::wstring& Name, const std::function<void()>& Show,
             const std::function<testsupport::TDesignedOverlaps(TForm&)>& Designed = {}) {
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    const std::wstring name = Name + (dark ? L"-dark" : L"-light");
    testsupport::TSnapshot shot;
    uint32_t background = 0;
    PushModalHandler([&](TForm& F) {
      F.SetBounds(30, 30, F.Width(), F.Height());
      shot = testsupport::SaveSnapshot(F, name, Designed ? Designed(F) : testsupport::TDesignedOverlaps{});
      background = shot.Picture.Dominant();
      testsupport::ExpectControlsDrawn(shot, F, F, background);
      F.ModalResult = mrCancel;
    });
    Show();
    EXPECT_FALSE(shot.File.empty()) << testing::PrintToString(name);
    ASSERT_FALSE(shot.Picture.Empty());
    ASSERT_FALSE(shot.Picture.SingleColour());
    testsupport::ExpectStyleBackground(background, dark);
  }
  ApplyDarkStyle(false);
}

}  // namespace

TEST(DialogPictures, AdvancedSchedule) {
  Picture(L"advanced-schedule", [] {
    TAdvancedSettings s;
    s.RepeatTask = true;
    s.MinutesInterval = 30;
    s.MinutesDuration = 720;
    s.UseLimit = true;
    s.MinutesLimit = 4320;
    s.PowerOnly = true;
    s.StopBattery = true;
    s.UseEndDate = true;
    s.EndDate = EncodeDateTime(2030, 12, 31, 17, 45, 0, 0);
    EditAdvancedSettings(s);
  });
}

TEST(DialogPictures, ErrorActions) {
  Picture(L"error-actions", [] {
    int mask = 5;
    EditErrorActions(TPoint(30, 30), L"Shutdown", mask);
  });
}

TEST(DialogPictures, Shortcut) {
  Picture(L"shortcut", [] {
    std::wstring name = L"Nightly", cmd = L"Daily \"Week end\" /end:shutdown /term /logmode:1 /ini:C:\\Settings\\x.ini";
    auto d = MakeForm<TShortcutDialog>();
    d->Execute(L"Create Desktop shortcut", L"Name of shortcut:", true, L"Daily,\"Week end\",Monthly,Archive", name,
               cmd, L"");
  });
}

TEST(DialogPictures, DesktopIcon) {
  Picture(L"desktop-icon", [] {
    std::wstring shortcut = L"Backups", description = L"Daily and weekly backups",
                 options = L"/prompt:error /parallel /end:lockdown /erractions:3";
    int runAs = 0, autoTask = -1;
    EditDesktopIcon(L"Desktop icon", L"Daily.buj \"Week end.buj\"", L"", shortcut, description, options, runAs,
                    autoTask);
  }, [](TForm& F) {
    // The list of automatic backups lies behind the tasks' field; only its drop-down shows.
    auto& d = dynamic_cast<TDesktopIconDialog&>(F);
    return testsupport::TDesignedOverlaps{{d.cbAutoTask, d.edTasks}};
  });
}
