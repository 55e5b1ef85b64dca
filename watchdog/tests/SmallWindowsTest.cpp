/*
 * Opens the watchdog's small windows for real and checks what they show: the hint, the filter
 * view, the list dialog and the start screen. For the modal dialogs a handler is queued with
 * PushModalHandler before Execute; it plays the user and ends the dialog, after which the closed
 * form is still read. The hint and the start screen are shown without a modal loop and inspected
 * at once. Picture checks take a snapshot, find a control's place in it with RectInWindow, and
 * mostly count pixels by colour against thresholds.
 */
#include "platform/rtl/Win.h"
#include "watchdog/ui/SelectListItemDlg.h"
#include "watchdog/ui/ShowFilter.h"
#include "watchdog/ui/ShowHint.h"
#include "watchdog/ui/WdStart.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "watchdog/tests/WatchdogTestSupport.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

using wdtest::PumpFor;

// Delay 0 stays until closed; with a delay the timer closes the window.
TEST(HintWindow, DelayAndClose) {
  TFormPtr<TfrmShowHint> hint = MakeForm<TfrmShowHint>();
  // An empty text keeps the window hidden even though a title is given. This is checked first,
  // while the form has not yet been shown.
  hint->Execute(TPoint(100, 100), mdtError, L"Title", L"", 0);
  EXPECT_FALSE(hint->Visible());

  hint->Execute(TPoint(100, 100), mdtError, L"Title", L"Line one\r\nA second, longer line of the hint", 0);
  EXPECT_TRUE(hint->Visible());
  EXPECT_EQ(hint->Caption(), L"Title");
  EXPECT_TRUE(hint->imgIcon->Visible());
  // With delay 0 the timer stays off, and the 300 ms of pumping show that no pending message
  // closes the window either.
  EXPECT_FALSE(hint->Timer->Enabled());
  PumpFor(300);
  EXPECT_TRUE(hint->Visible());
  // The text fits: its label lies inside the window, above the button.
  EXPECT_LE(hint->stInfo->Left() + hint->stInfo->Width(), hint->ClientWidth());
  EXPECT_LE(hint->stInfo->Top() + hint->stInfo->Height(), hint->btClose->Top());
  hint->btClose->Click();
  EXPECT_FALSE(hint->Visible());

  // The delay is given in seconds and the interval is in milliseconds, so 5 becomes 5000. A custom
  // message has no icon, so the one left from the error shown before must disappear.
  hint->Execute(TPoint(100, 100), mdtCustom, L"Title", L"Text", 5);
  EXPECT_TRUE(hint->Visible());
  EXPECT_FALSE(hint->imgIcon->Visible());
  EXPECT_TRUE(hint->Timer->Enabled());
  EXPECT_EQ(hint->Timer->Interval(), 5000u);
  // The handler is called directly to save the five seconds of waiting. It has to do both things:
  // hide the window and stop the timer, which would otherwise go on firing for a closed hint.
  hint->Timer->OnTimer(hint->Timer);
  EXPECT_FALSE(hint->Visible());
  EXPECT_FALSE(hint->Timer->Enabled());
}

// The hint's icons, one per message type, as shown: a warning and an error
// differ, neither is blank, and each has its colour (yellow, red). At 144 dpi
// the list and the picture follow the resolution.
TEST(HintWindow, IconPictures) {
  for (int ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    TFormPtr<TfrmShowHint> hint = MakeForm<TfrmShowHint>();
    // No monitor really changes here, so both steps are played by hand: the form is scaled, then
    // its event is called with the old and the new resolution.
    if (ppi != 96) {
      hint->ScaleForPPI(ppi);
      hint->OnAfterMonitorDpiChanged(hint.get(), 96, ppi);
    }
    // 32 pixels at 96 dpi become 32 * 144 / 96 = 48 at 144 dpi.
    const int size = MulDiv(32, ppi, 96);
    EXPECT_EQ(hint->ilIcons->Count(), 5);
    EXPECT_EQ(hint->ilIcons->Width(), size);
    const struct {
      TMsgDialogType Type;
      const wchar_t* Name;
      // Pixels are 0xRRGGBB. For example 0xFFCC00 counts as the warning's yellow (red 255, green
      // 204, blue 0) but not as the error's red, because its green is not below 100.
      bool (*OwnColour)(uint32_t Pixel);
    } types[] = {
        {mdtWarning, L"warning",
         [](uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 150 && (p & 0xFF) < 100; }},
        {mdtError, L"error",
         [](uint32_t p) { return (p >> 16 & 0xFF) > 180 && (p >> 8 & 0xFF) < 100 && (p & 0xFF) < 100; }},
    };
    std::vector<std::vector<uint32_t>> icons;
    for (const auto& t : types) {
      SCOPED_TRACE(WideToUtf8(t.Name));
      // The same form serves both types, so the second Execute must replace the icon of the first.
      hint->Execute(TPoint(100, 100), t.Type, L"Sentrel", L"The destination is not available!", 0);
      const testsupport::TSnapshot shot =
          testsupport::SaveSnapshot(*hint, L"sentrel-hint-icon-" + std::wstring(t.Name) + L"-" + std::to_wstring(ppi));
      ASSERT_FALSE(shot.Picture.Empty());
      const RECT r = testsupport::RectInWindow(hint->Handle(), hint->imgIcon->Handle());
      // The size must match before going on: both icons then hold size * size pixels in the same
      // row order, which the comparison after the loop relies on.
      ASSERT_EQ(r.right - r.left, size);
      ASSERT_EQ(r.bottom - r.top, size);
      // The most common colour of the whole window stands for the background, so the test needs no
      // fixed colour for it.
      const uint32_t background = shot.Picture.Dominant();
      std::vector<uint32_t> icon;
      int drawn = 0, own = 0;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          const uint32_t p = shot.Picture.At(x, y);
          icon.push_back(p);
          if (p != background) ++drawn;
          if (t.OwnColour(p)) ++own;
        }
      // At 96 dpi the icon has 1024 pixels, so at least 341 must differ from the background and
      // 170 must have the type's own colour. At 144 dpi it has 2304, which gives 768 and 384.
      EXPECT_GE(drawn, size * size / 3);
      EXPECT_GE(own, size * size / 6);
      icons.push_back(std::move(icon));
    }
    int differ = 0;
    // Index i is the same spot in both icons, so this counts the places where warning and error
    // differ.
    for (size_t i = 0; i < icons[0].size(); ++i) differ += icons[0][i] != icons[1][i];
    EXPECT_GE(differ, size * size / 3);
  }
}

namespace {

std::vector<std::wstring> ListItems(const TListBox& List) {
  std::vector<std::wstring> items;
  for (int i = 0; i < List.Items.Count(); ++i) items.push_back(List.Items[i]);
  return items;
}

}  // namespace

// The filter view: texts for taking and skipping, the filter lines after the
// mode's line, the mark of a regular expression, and "All files".
TEST(FilterView, Texts) {
  using testing::ElementsAre;
  using testing::ElementsAreArray;
  wdtest::TFixedLocale locale;
  struct TCase {
    const char* Name;
    bool Include;
    TFilterMode Mode;
    bool Regular;
    const wchar_t* Filter;
    std::vector<std::wstring> FileLines;
  };
  const TCase cases[] = {
      {"include", true, fmInclude, false, L"*.txt|*.doc", {L"only :", L"*.txt", L"*.doc"}},
      {"exclude", false, fmExclude, false, L"~*.tmp", {L"all except :", L"~*.tmp"}},
      {"regular expression", true, fmInclude, true, L"^a.*$|^b$", {L"only :", L"^a.*$", L"^b$"}},
      {"all files", false, fmOff, false, L"*", {L"All files"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMonFilter mf;
    // One flag sets the direction for folders and for file types alike, so all three captions must
    // change with it.
    mf.IncludeSubDirs = c.Include;
    mf.IncludeExts = c.Include;
    mf.SubDirList.Add(L"My Files");
    mf.SubDirList.Add(L"plain\\deep");
    mf.ExtList.Add(L"tmp");
    // Added as tmp, bak but expected as bak, tmp: the types appear sorted, not in the order they
    // were added.
    mf.ExtList.Add(L"bak");
    // The mode stays fmInclude in every case, while the caption above this filter is expected to
    // follow IncludeSubDirs. Its list shows the parts between the bars without a line for the
    // mode.
    mf.SubDirFilter.SetMode(fmInclude);
    mf.SubDirFilter.SetFilter(L"a*|b c");
    mf.FileFilter.SetRegular(c.Regular);
    mf.FileFilter.SetMode(c.Mode);
    mf.FileFilter.SetFilter(c.Filter);
    TFormPtr<TShowFilterDialog> d = MakeForm<TShowFilterDialog>();
    bool shown = false;
    // The handler must be queued before Execute, which returns only once the dialog has a result.
    // The flag proves that the dialog really opened.
    PushModalHandler([&](TForm& F) {
      shown = true;
      F.ModalResult = mrOk;
    });
    d->Execute(mf);
    EXPECT_TRUE(shown);
    EXPECT_EQ(d->Caption(), L"Selection for subdirectories and files");
    EXPECT_EQ(d->laSubDirs->Caption(), c.Include ? L"included in this list" : L"not included in this list");
    EXPECT_EQ(d->laDirFilt->Caption(),
              c.Include ? L"matching these filter conditions" : L"not matching these filter conditions");
    EXPECT_EQ(d->laFileExt->Caption(), c.Include ? L"matching these file types" : L"not matching these file types");
    EXPECT_THAT(ListItems(*d->lbSubDirs), ElementsAre(L"My Files", L"plain\\deep"));
    EXPECT_THAT(ListItems(*d->lbDirFilt), ElementsAre(L"a*", L"b c"));
    EXPECT_THAT(ListItems(*d->lbFileExt), ElementsAre(L"bak", L"tmp"));
    EXPECT_THAT(ListItems(*d->lbFileFilt), ElementsAreArray(c.FileLines));
    EXPECT_EQ(d->laRegular->Visible(), c.Regular);
  }
}

// The list dialog starts on the first entry; OK gives the chosen one, Cancel -1.
TEST(ListDialog, Choice) {
  TStringList list;
  for (const wchar_t* s : {L"C:\\one", L"C:\\two", L"C:\\three"}) list.Add(s);
  // The value is both the expected result and the choice of button. Entry 2 is selected in both
  // passes, so -1 shows that Cancel discards a selection already made.
  for (int choice : {2, -1}) {
    TFormPtr<TSelectListItemDialog> d = MakeForm<TSelectListItemDialog>();
    PushModalHandler([&](TForm& F) {
      // The handler receives a plain TForm; the cast to a reference throws if some other form was
      // opened.
      auto& dlg = dynamic_cast<TSelectListItemDialog&>(F);
      EXPECT_EQ(dlg.lbxStringList->ItemIndex(), 0);
      EXPECT_EQ(dlg.lbxStringList->Items.Count(), 3);
      dlg.lbxStringList->SetItemIndex(2);
      (choice < 0 ? dlg.CancelBtn : dlg.OKBtn)->Click();
    });
    EXPECT_EQ(d->Execute(TPoint(200, 200), L"Title", L"Text", list), choice);
    EXPECT_EQ(d->Caption(), L"Title");
    EXPECT_EQ(d->lbDesc->Caption(), L"Text");
  }
}

// The start screen: its picture from the program's resources (blue band,
// white outside the rounded corners, the eye's white, the name in light
// letters) and the version below it.
TEST(StartScreen, PictureAndVersion) {
  TFormPtr<TStartScreen> s = MakeForm<TStartScreen>();
  TBitmap& picture = s->Image->Picture();
  // The size is asserted because the lookup below computes positions with a fixed row length of
  // 414.
  ASSERT_EQ(picture.Width(), 414);
  ASSERT_EQ(picture.Height(), 176);
  // Point (200, 160) is element 160 * 414 + 200 = 66440. The mask drops the top byte, leaving only
  // the colour.
  const auto at = [&](int X, int Y) { return picture.Pixels()[Y * 414 + X] & 0xFFFFFF; };
  std::set<uint32_t> colours;
  int light = 0;
  // This area of 240 by 56 pixels holds the name. More than 20 colours rule out a flat fill, and
  // more than 500 of the 13440 pixels must be light.
  for (int y = 40; y < 96; ++y)
    for (int x = 164; x < 404; ++x) {
      colours.insert(at(x, y));
      light += testsupport::Brightness(at(x, y)) > 200;
    }
  EXPECT_GT(colours.size(), 20u);
  EXPECT_GT(light, 500);
  EXPECT_EQ(at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(at(413, 175), 0xFFFFFFu);
  const uint32_t band = at(200, 160);
  EXPECT_GT(band & 0xFF, (band >> 16) & 0xFF) << std::hex << band;  // blue over red
  EXPECT_GT(at(40, 88) & 0xFF, 0xF0u);
  s->ShowMsg(L"1.2.3");
  EXPECT_TRUE(s->Visible());
  EXPECT_EQ(s->lblVers->Caption(), L"1.2.3");
  EXPECT_EQ(s->BorderStyle(), bsNone);
  const testsupport::TSnapshot shot = testsupport::SaveSnapshot(*s, L"Sentrel-StartScreen");
  EXPECT_FALSE(shot.File.empty());
}

// Pictures of the start screen in both styles at 96 and 144 dpi: it keeps
// its size at every resolution, shows its picture as loaded and the version
// below it in dark letters on its white (the see-through colour) in either
// style.
TEST(StartScreen, Pictures) {
  for (bool dark : {false, true}) {
    for (int ppi : {96, 144}) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + std::to_string(ppi));
      SetDarkStyleName(L"Windows10 Dark");
      // The style is applied before the form is made, so the form is created under it.
      ApplyDarkStyle(dark);
      TFormPtr<TStartScreen> s = MakeForm<TStartScreen>();
      s->ScaleForPPI(ppi);
      s->ShowMsg(L"1.2.3.4");
      // The sizes must not follow ScaleForPPI: 202 is the picture's 176 rows plus 26 for the
      // version.
      EXPECT_EQ(s->ClientWidth(), 414);
      EXPECT_EQ(s->ClientHeight(), 202);
      EXPECT_EQ(s->Image->Width(), 414);
      const testsupport::TSnapshot shot = testsupport::SaveSnapshot(
          *s, std::wstring(L"sentrel-start") + (dark ? L"-dark-" : L"-light-") + std::to_wstring(ppi));
      EXPECT_FALSE(shot.File.empty());
      ASSERT_FALSE(shot.Picture.Empty());
      const TBitmap& picture = s->Image->Picture();
      const RECT image = testsupport::RectInWindow(s->Handle(), s->Image->Handle());
      // Single pixels can be compared exactly only because the picture is drawn unscaled; any
      // stretching would shift or blend them.
      for (const TPoint p : {TPoint(200, 160), TPoint(80, 88), TPoint(0, 0)})
        EXPECT_EQ(shot.Picture.At(image.left + p.X, image.top + p.Y),
                  const_cast<TBitmap&>(picture).Pixels()[p.Y * 414 + p.X] & 0xFFFFFF)
            << p.X << "," << p.Y;
      const RECT label = testsupport::RectInWindow(s->Handle(), s->lblVers->Handle());
      // Light letters, as a dark style would normally give, would leave this count too low.
      int dark_text = 0;
      for (int y = label.top; y < label.bottom; ++y)
        for (int x = label.left; x < label.right; ++x) dark_text += testsupport::Brightness(shot.Picture.At(x, y)) < 100;
      EXPECT_GE(dark_text, 20);
    }
  }
  // The last pass leaves the dark style on for the whole program, so it is switched off for the
  // tests that follow.
  ApplyDarkStyle(false);
}
