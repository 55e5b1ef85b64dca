/*
 * Tests the combo box with check boxes in its list and the group box whose check box enables its
 * contents. The tests of behaviour set states in code or send the controls their window messages,
 * and count OnCheckClick calls to show which changes are reported. Weekdays supplies the combo box
 * for the first tests and for TCheckForm, the form behind the list test and the screenshots. Those
 * two switch the style for the whole program and go back to the light one at the end.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/CheckCtrls.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The long name stands before the bar and the short one after it. Indexes below count from 0, so 0
// is Monday, 4 is Friday and 6 is Sunday.
const wchar_t* const kWeekdays[] = {L"Monday|Mo", L"Tuesday|Tu", L"Wednesday|We", L"Thursday|Th",
                                    L"Friday|Fr", L"Saturday|Sa", L"Sunday|Su"};

TCheckComboBox* Weekdays(TControl* Parent) {
  auto* cb = new TCheckComboBox(Parent);
  cb->SetBounds(10, 10, 160, 21);
  for (const wchar_t* d : kWeekdays) cb->AddChecked(d, false);
  return cb;
}

// The notification the combo box sends its parent when the list closes.
void CloseUp(TCheckComboBox* Cb) {
  // The message goes to the parent window, as from a real combo box, so closing can be tested
  // without a list on the screen.
  SendMessageW(GetParent(Cb->Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Cb->Handle()), CBN_CLOSEUP),
               reinterpret_cast<LPARAM>(Cb->Handle()));
}

}  // namespace

TEST(CheckCombo, ShowsTheShortNamesOfTheCheckedItems) {
  auto f = MakeForm<TForm>();
  auto* cb = Weekdays(f.get());
  cb->SetHintPrefix(L"Days: ");
  int clicks = 0;
  cb->OnCheckClick = [&](TObject*) { ++clicks; };
  cb->SetChecked(0, true);
  cb->SetChecked(4, true);
  cb->SetChecked(7, true);  // no such item
  // Two calls changed an item and fired once each; index 7 lies outside 0 to 6 and fired nothing.
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(cb->DisplayText(), L"Mo,Fr");
  EXPECT_EQ(cb->Hint(), L"Days: Monday,Friday");
  EXPECT_EQ(cb->CheckedCount(), 2);
  EXPECT_EQ(cb->GetLongString(6), L"Sunday");
  EXPECT_EQ(cb->GetShortString(6), L"Su");
  // An item without "|" is its own short name; a fixed caption replaces the list.
  cb->AddChecked(L"Holiday", true);
  EXPECT_EQ(cb->DisplayText(), L"Mo,Fr,Holiday");
  cb->SetCaption(L"Weekdays");
  EXPECT_EQ(cb->DisplayText(), L"Weekdays");
  EXPECT_EQ(cb->Hint(), L"Days: Monday,Friday,Holiday");
  // CheckAll changes every item without OnCheckClick.
  cb->CheckAll(false);
  EXPECT_EQ(cb->CheckedCount(), 0);
  EXPECT_FALSE(cb->IsChecked(-1));
  // Still 2, so AddChecked with a checked item was silent as well.
  EXPECT_EQ(clicks, 2);
}

TEST(CheckCombo, DefaultItemWhenTheListClosesEmpty) {
  auto f = MakeForm<TForm>();
  auto* cb = Weekdays(f.get());
  int closeUps = 0;
  cb->OnCloseUp = [&](TObject*) { ++closeUps; };
  cb->SetDefaultIndex(0);
  CloseUp(cb);
  EXPECT_EQ(closeUps, 1);
  EXPECT_EQ(cb->CheckedCount(), 1);
  EXPECT_TRUE(cb->IsChecked(0));
  // Unchecked in the open list, the default waits for the list to close.
  cb->SetChecked(0, false);
  EXPECT_EQ(cb->CheckedCount(), 0);
  // Another item checked meanwhile is the whole choice.
  cb->SetChecked(3, true);
  EXPECT_EQ(cb->CheckedCount(), 1);
  EXPECT_FALSE(cb->IsChecked(0));
  cb->SetChecked(3, false);
  EXPECT_EQ(cb->CheckedCount(), 0);
  CloseUp(cb);
  EXPECT_EQ(cb->CheckedCount(), 1);
  EXPECT_TRUE(cb->IsChecked(0));
  // Another default unchecks the previous default item.
  cb->SetChecked(2, true);
  cb->SetDefaultIndex(5);
  EXPECT_FALSE(cb->IsChecked(0));
  // Item 2 was already checked, so the new default, item 5, is not checked itself and only "We" is
  // shown.
  EXPECT_EQ(cb->DisplayText(), L"We");
}

TEST(CheckCombo, SelectedMaskCoversTheFirst32Items) {
  auto f = MakeForm<TForm>();
  auto* cb = new TCheckComboBox(f.get());
  for (int i = 0; i < 40; ++i) cb->AddChecked(L"Item " + std::to_wstring(i), i == 1 || i == 33 || i == 35);
  int clicks = 0;
  cb->OnCheckClick = [&](TObject*) { ++clicks; };
  cb->SetSelected(5);
  EXPECT_EQ(cb->Selected(), 5u);
  // The mask 5 has bits 0 and 2. Item 1 loses its check because its bit is clear, while 33 and 35
  // keep theirs: the mask has no bits for them, so setting it must leave them alone.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(cb->IsChecked(i), i == 0 || i == 2 || i == 33 || i == 35) << i;
  // The set of indexes reaches further; setting it fires nothing.
  TSelected s = cb->SelectedIndexes();
  EXPECT_EQ(s.count(), 4u);
  EXPECT_TRUE(s[33]);
  TSelected want;
  want[1] = want[39] = true;
  cb->SetSelectedIndexes(want);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(cb->IsChecked(i), i == 1 || i == 39) << i;
  // Of items 1 and 39 only the first fits into the mask, as bit 1, which is the value 2.
  EXPECT_EQ(cb->Selected(), 2u);
  EXPECT_EQ(clicks, 0);
}

TEST(CheckGroupBox, UncheckingDisablesEverythingButTheCheckBox) {
  auto f = MakeForm<TForm>();
  auto* gb = new TCheckGroupBox(f.get());
  gb->SetBounds(10, 10, 200, 120);
  gb->SetCaption(L"Send a report");
  gb->SetHint(L"Mail after each run");
  auto* ed = new TEdit(gb);
  ed->SetBounds(10, 30, 100, 21);
  auto* panel = new TPanel(gb);
  panel->SetBounds(10, 60, 100, 40);
  int clicks = 0;
  gb->OnCheckClick = [&](TObject*) { ++clicks; };
  EXPECT_EQ(gb->CheckBox->Caption(), L"Send a report");
  EXPECT_EQ(gb->Caption(), L"Send a report");
  gb->SetChecked(true);
  EXPECT_TRUE(ed->Enabled());
  EXPECT_TRUE(panel->Enabled());
  EXPECT_EQ(gb->CheckBox->Hint(), L"Mail after each run");
  gb->SetChecked(false);
  EXPECT_FALSE(ed->Enabled());
  EXPECT_FALSE(panel->Enabled());
  EXPECT_TRUE(gb->CheckBox->Enabled());
  EXPECT_EQ(clicks, 2);
  // The user's click on the check box: checked, and the box told.
  gb->CheckBox->Perform(BM_SETCHECK, BST_CHECKED);
  // BN_CLICKED only tells the box of a click and does not change the check box, so the new state
  // had to be set before it for the box to read.
  SendMessageW(gb->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(gb->CheckBox->Handle()), BN_CLICKED),
               reinterpret_cast<LPARAM>(gb->CheckBox->Handle()));
  EXPECT_TRUE(gb->Checked());
  EXPECT_TRUE(ed->Enabled());
  EXPECT_EQ(clicks, 3);
}

TEST(CheckGroupBox, ControlsMadeAfterTheBoxFollowItOnceBuilt) {
  // Nothing here calls SetChecked, so the edit can only be disabled by the box applying its
  // unchecked state once the form is built. The edit is created after the box, too late for the
  // box's constructor to reach it.
  class TBoxForm : public TForm {
   public:
    TBoxForm() {
      gb = new TCheckGroupBox(this);
      ed = new TEdit(gb);
    }
    TCheckGroupBox* gb;
    TEdit* ed;
  };
  auto f = MakeForm<TBoxForm>();
  EXPECT_FALSE(f->gb->Checked());
  EXPECT_FALSE(f->ed->Enabled());
}

namespace {

// The form for the pictures. Monday and Friday are checked, which is the mask 0x11 (bits 0 and 4).
// The group box starts unchecked, so a test that wants the edit and the check box in it enabled
// must check it first.
class TCheckForm : public TForm {
 public:
  TCheckForm() {
    SetClientSize(260, 180);
    cbDays = Weekdays(this);
    cbDays->SetHintPrefix(L"Days: ");
    cbDays->SetChecked(0, true);
    cbDays->SetChecked(4, true);
    gbReport = new TCheckGroupBox(this);
    gbReport->SetBounds(10, 50, 240, 120);
    gbReport->SetCaption(L"Send a report");
    edAddress = new TEdit(gbReport);
    edAddress->SetBounds(10, 30, 200, 21);
    edAddress->SetText(L"admin@example.org");
    cbOnError = new TCheckBox(gbReport);
    cbOnError->SetBounds(10, 60, 200, 17);
    cbOnError->SetCaption(L"Only after errors");
  }
  TCheckComboBox* cbDays;
  TCheckGroupBox* gbReport;
  TEdit* edAddress;
  TCheckBox* cbOnError;
};

// The form's picture with the dropped-down list pasted where it shows.
testsupport::TPicture WithList(const testsupport::TPicture& Form, HWND FormWnd, HWND List) {
  using testsupport::TPicture;
  const TPicture list = testsupport::WaitForPaintedPicture(List, [] { Application->ProcessMessages(); });
  RECT fr{}, lr{};
  GetWindowRect(FormWnd, &fr);
  GetWindowRect(List, &lr);
  TPicture all;
  // The picture starts at the form's upper left corner and grows only to the right and downwards.
  // A form from 100 to 400 with a list from 110 to 450 gives a width of 350. What neither of them
  // covers stays grey.
  all.Width = std::max(fr.right, lr.right) - fr.left;
  all.Height = std::max(fr.bottom, lr.bottom) - fr.top;
  all.Pixels.assign(static_cast<size_t>(all.Width) * all.Height, 0x808080);
  auto paste = [&all](const TPicture& P, int X, int Y) {
    // Pixels outside the picture are dropped, as when the list reaches above the form or to the
    // left of it.
    for (int y = 0; y < P.Height; ++y)
      for (int x = 0; x < P.Width; ++x)
        if (X + x >= 0 && X + x < all.Width && Y + y >= 0 && Y + y < all.Height)
          all.Pixels[static_cast<size_t>(Y + y) * all.Width + X + x] = P.At(x, y);
  };
  paste(Form, 0, 0);
  paste(list, lr.left - fr.left, lr.top - fr.top);
  return all;
}

}  // namespace

// The list window, keys and clicks, and the pictures of the dropped-down
// list (it takes the mouse and the focus): run from the ctest entry
// foundation_ui_focus, alone.
TEST(UiFocus, CheckComboListClicksAndSpaceToggleAndKeepItOpen) {
  auto f = MakeForm<TCheckForm>();
  TCheckComboBox* cb = f->cbDays;
  int clicks = 0;
  cb->OnCheckClick = [&](TObject*) { ++clicks; };
  f->Show();
  cb->SetFocus();
  cb->SetDroppedDown(true);
  Application->ProcessMessages();
  ASSERT_TRUE(cb->DroppedDown());
  const HWND list = cb->ListHandle();
  ASSERT_NE(list, nullptr) << "the list window was not subclassed";
  EXPECT_TRUE(IsWindowVisible(list));
  RECT item{};
  ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item)), LB_ERR);
  const LPARAM at = MAKELPARAM(item.left + 30, (item.top + item.bottom) / 2);
  // Posted and not sent, so that the click passes through the message loop as a user's would.
  PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(list, WM_LBUTTONUP, 0, at);
  Application->ProcessMessages();
  EXPECT_TRUE(cb->IsChecked(2));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(cb->DroppedDown());
  // The combo box asks its list which item is chosen: none.
  EXPECT_EQ(cb->ItemIndex(), -1);
  // Space toggles the highlighted item (the list's own selection).
  const int highlighted = static_cast<int>(CallWindowProcW(reinterpret_cast<WNDPROC>(GetClassLongPtrW(list, GCLP_WNDPROC)),
                                                           list, LB_GETCURSEL, 0, 0));
  // The call above goes straight to the window procedure of the list's class, past the subclass.
  // Through the subclass the list answers that nothing is chosen, as ItemIndex has just shown, and
  // the highlighted row could not be read.
  ASSERT_GE(highlighted, 0);
  const bool before = cb->IsChecked(highlighted);
  PostMessageW(cb->Handle(), WM_CHAR, L' ', 1);
  Application->ProcessMessages();
  EXPECT_NE(cb->IsChecked(highlighted), before);
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(cb->DroppedDown());
  // Restore a known state for the pictures: Monday and Friday.
  cb->SetSelected(0x11);
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    // From the second round on the list has to be opened again, as each round ends by closing it.
    cb->SetDroppedDown(true);
    Application->ProcessMessages();
    const auto shot = testsupport::SaveSnapshot(*f, dark ? L"checkcombo-closed-dark" : L"checkcombo-closed-light");
    ASSERT_FALSE(shot.Picture.Empty());
    const auto all = WithList(shot.Picture, f->Handle(), cb->ListHandle());
    testsupport::SavePicture(all, testsupport::ArtefactsFolder() + (dark ? L"\\checkcombo-dropped-dark.bmp"
                                                                          : L"\\checkcombo-dropped-light.bmp"));
    // The list shows its seven items with check boxes: each row holds more
    // than its background.
    RECT lr{}, fr{};
    GetWindowRect(cb->ListHandle(), &lr);
    GetWindowRect(f->Handle(), &fr);
    for (int i = 0; i < 7; ++i) {
      RECT r{};
      SendMessageW(cb->ListHandle(), LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
      // Moves the row from the list's client coordinates to those of the joined picture; the extra
      // 1 steps over the list's border.
      OffsetRect(&r, lr.left - fr.left + 1, lr.top - fr.top + 1);
      // Sampled at the right end of the row, away from the check box and the name.
      const uint32_t bg = all.At(r.right - 3, r.top + 1);
      EXPECT_GT(all.CountOther(r, bg), 20) << "row " << i;
    }
    testsupport::ExpectControlsDrawn(shot, *f, *f, shot.Picture.Dominant());
    cb->SetDroppedDown(false);
    Application->ProcessMessages();
  }
  // The style holds for the whole program, so later tests would run dark without this.
  ApplyDarkStyle(false);
  f->Hide();
}

TEST(CheckCtrls, Screenshots) {
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    auto f = MakeForm<TCheckForm>();
    f->gbReport->SetChecked(true);
    f->SetBounds(60, 60, f->Width(), f->Height());
    f->Show();
    auto shot = testsupport::SaveSnapshot(*f, dark ? L"checkgroup-on-dark" : L"checkgroup-on-light");
    ASSERT_FALSE(shot.Picture.Empty());
    const uint32_t background = shot.Picture.Dominant();
    testsupport::ExpectControlsDrawn(shot, *f, *f, background);
    // The closed combo box shows the short names on its own colour.
    const RECT cr = testsupport::RectInWindow(f->Handle(), f->cbDays->Handle());
    // More than a third of the rectangle must differ: for 160 by 21 pixels that is over 1120 of
    // 3360, more than the short text could fill without a background of its own.
    EXPECT_GT(shot.Picture.CountOther(cr, background), (cr.right - cr.left) * (cr.bottom - cr.top) / 3);
    // Unchecked, the edit inside turns grey: its text changes colour.
    const RECT er = testsupport::RectInWindow(f->Handle(), f->edAddress->Handle());
    // Copied because the next snapshot overwrites shot.
    const testsupport::TPicture on = shot.Picture;
    f->gbReport->SetChecked(false);
    shot = testsupport::SaveSnapshot(*f, dark ? L"checkgroup-off-dark" : L"checkgroup-off-light");
    bool differs = false;
    for (int y = er.top; y < er.bottom && !differs; ++y)
      for (int x = er.left; x < er.right && !differs; ++x) differs = on.At(x, y) != shot.Picture.At(x, y);
    EXPECT_TRUE(differs) << "the disabled edit looks as before";
    f->Hide();
  }
  ApplyDarkStyle(false);
}
