// The date-time picker switched between date and time at run time, and the
// drawing of the common controls in the styles: the pickers and their
// calendar, the picked tree nodes, a report list's header and grid lines,
// disabled check boxes and radio buttons, the page control's frame.
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/Style.h"
#include "platform/forms/tests/Snapshot.h"
#include "platform/forms/tests/WaitUntil.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::wstring WindowText(HWND Wnd) {
  wchar_t buffer[64] = {};
  GetWindowTextW(Wnd, buffer, 64);
  return buffer;
}

TEST(DateTimePicker, SwitchesKindKeepingValueAndPlace) {
  TFormPtr<TForm> form(new TForm);
  auto* picker = new TDateTimePicker(form.get());
  picker->SetBounds(10, 20, 120, 21);
  const TDateTime value = EncodeDate(2024, 3, 5) + (14 * 60 + 37) / 1440.0;
  picker->SetDateTime(value);
  int changes = 0;
  picker->OnChange = [&](TObject*) { ++changes; };

  picker->SetKind(dtkTime);
  EXPECT_EQ(picker->Kind(), dtkTime);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(picker->Handle(), GWL_STYLE)) & DTS_TIMEFORMAT, static_cast<DWORD>(DTS_TIMEFORMAT));
  EXPECT_NEAR(picker->DateTime(), value, 1.0 / 86400);
  EXPECT_EQ(picker->Left(), 10);
  EXPECT_EQ(picker->Width(), 120);
  picker->SetFormat(L"HH:mm");
  EXPECT_EQ(WindowText(picker->Handle()), L"14:37");

  picker->SetKind(dtkDate);
  EXPECT_EQ(picker->Kind(), dtkDate);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(picker->Handle(), GWL_STYLE)) & DTS_UPDOWN, 0u);
  picker->SetFormat(L"dd.MM.yyyy");
  EXPECT_EQ(WindowText(picker->Handle()), L"05.03.2024");
  EXPECT_NEAR(picker->DateTime(), value, 1.0 / 86400);
  EXPECT_EQ(changes, 0);
}

// A rectangle of a control's client area in its form's picture.
RECT InPicture(const TForm& Form, HWND Control, RECT R) {
  MapWindowPoints(Control, nullptr, reinterpret_cast<POINT*>(&R), 2);
  RECT f{};
  GetWindowRect(Form.Handle(), &f);
  OffsetRect(&R, -f.left, -f.top);
  return R;
}

RECT ClientRectOf(HWND Wnd) {
  RECT r{};
  GetClientRect(Wnd, &r);
  return r;
}

// Pixels of R whose brightness lies in [Low, High].
int CountBrightness(const testsupport::TPicture& P, RECT R, int Low, int High) {
  int n = 0;
  for (int y = std::max<int>(R.top, 0); y < std::min<int>(R.bottom, P.Height); ++y)
    for (int x = std::max<int>(R.left, 0); x < std::min<int>(R.right, P.Width); ++x) {
      const int b = testsupport::Brightness(P.At(x, y));
      if (b >= Low && b <= High) ++n;
    }
  return n;
}

int Area(RECT R) { return (R.right - R.left) * (R.bottom - R.top); }

uint32_t Pixel(TColor C) {
  const COLORREF c = ColorToRGB(C);
  return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

// A form of that client size at (30, 30) of the screen.
TFormPtr<TForm> FormAt30(int ClientWidth, int ClientHeight) {
  TFormPtr<TForm> form(new TForm);
  form->SetClientSize(ClientWidth, ClientHeight);
  form->SetBounds(30, 30, form->Width(), form->Height());
  return form;
}

// The colour most pixels of R have.
uint32_t DominantIn(const testsupport::TPicture& P, RECT R) {
  std::map<uint32_t, int> count;
  for (int y = std::max<int>(R.top, 0); y < std::min<int>(R.bottom, P.Height); ++y)
    for (int x = std::max<int>(R.left, 0); x < std::min<int>(R.right, P.Width); ++x) ++count[P.At(x, y)];
  return std::max_element(count.begin(), count.end(), [](auto& A, auto& B) { return A.second < B.second; })->first;
}

// The colours of R other than Background.
std::set<uint32_t> ColoursIn(const testsupport::TPicture& P, RECT R, uint32_t Background) {
  std::set<uint32_t> colours;
  for (int y = std::max<int>(R.top, 0); y < std::min<int>(R.bottom, P.Height); ++y)
    for (int x = std::max<int>(R.left, 0); x < std::min<int>(R.right, P.Width); ++x)
      if (P.At(x, y) != Background) colours.insert(P.At(x, y));
  return colours;
}


// Under the dark style a date picker, a time picker with its up-down
// buttons and a tree with picked nodes (the tree without the focus) paint
// dark, with light text; the picked nodes in the style's highlight, the
// others not. Under the system style the pickers stay light, and the picked
// nodes of the tree without the focus stand clearly apart from its window
// colour.
TEST(DateTimePicker, PickersAndPickedNodesFollowTheStyle) {
  for (const wchar_t* styleName : {L"Windows10 Dark", L"Windows"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(styleName)));
    ASSERT_TRUE(TStyleManager::TrySetStyle(styleName, false));
    const bool dark = StyleServices().Dark;
    TFormPtr<TForm> form = FormAt30(300, 220);
    auto* date = new TDateTimePicker(form.get());
    date->SetBounds(10, 10, 130, 23);
    date->SetFormat(L"dd.MM.yyyy");
    date->SetDateTime(EncodeDate(2024, 3, 5));
    auto* time = new TDateTimePicker(form.get());
    time->SetBounds(150, 10, 130, 23);
    time->SetKind(dtkTime);
    time->SetFormat(L"HH:mm");
    time->SetDateTime(EncodeDate(2024, 3, 5) + 0.5);
    auto* tree = new TTreeView(form.get());
    tree->SetBounds(10, 44, 280, 166);
    tree->SetMultiSelect(true);
    TTreeNode* root = tree->AddChild(nullptr, L"Device");
    std::vector<TTreeNode*> kids;
    for (const wchar_t* s : {L"DCIM", L"Music", L"Notes"}) kids.push_back(tree->AddChild(root, s));
    root->Expand();
    tree->Select(kids[0], true);
    tree->Select(kids[2], true);
    form->Show();
    const auto shot = testsupport::SaveSnapshot(*form, dark ? L"pickers-tree-dark" : L"pickers-tree-light");
    EXPECT_FALSE(shot.File.empty());
    ASSERT_FALSE(shot.Picture.SingleColour());
    const testsupport::TPicture& pic = shot.Picture;
    for (TDateTimePicker* p : {date, time}) {
      const RECT r = InPicture(*form, p->Handle(), ClientRectOf(p->Handle()));
      if (dark) {
        EXPECT_GT(CountBrightness(pic, r, 0, 80), Area(r) * 2 / 3) << "a light picker";
        EXPECT_GT(CountBrightness(pic, r, 170, 255), 10) << "no light text";
      } else {
        EXPECT_GT(CountBrightness(pic, r, 170, 255), Area(r) / 2) << "a dark picker";
      }
    }
    HWND upDown = GetWindow(time->Handle(), GW_CHILD);
    ASSERT_NE(upDown, nullptr);
    const RECT ud = InPicture(*form, upDown, ClientRectOf(upDown));
    if (dark) {
      EXPECT_GT(CountBrightness(pic, ud, 0, 100), Area(ud) / 2) << "light up-down buttons";
    }
    if (dark) {
      const uint32_t highlight = Pixel(StyleServices().Highlight);
      for (TTreeNode* n : {root, kids[0], kids[1], kids[2]}) {
        const RECT r = InPicture(*form, tree->Handle(), n->DisplayRect());
        const int marked = Area(r) - pic.CountOther(r, highlight);
        if (tree->IsSelected(n))
          EXPECT_GT(marked, Area(r) / 2) << testing::PrintToString(n->Text());
        else
          EXPECT_EQ(marked, 0) << testing::PrintToString(n->Text());
        EXPECT_EQ(CountBrightness(pic, r, 200, 255) > 0, true) << "no light text";
        EXPECT_LT(CountBrightness(pic, r, 170, 255), Area(r) / 2) << "a light node";
      }
    } else {
      ASSERT_NE(GetFocus(), tree->Handle());
      const uint32_t window = Pixel(clWindow);
      for (TTreeNode* n : {root, kids[0], kids[1], kids[2]}) {
        const RECT r = InPicture(*form, tree->Handle(), n->DisplayRect());
        const uint32_t mark = DominantIn(pic, r);
        if (tree->IsSelected(n))
          EXPECT_GE(std::abs(testsupport::Brightness(mark) - testsupport::Brightness(window)), 32)
              << testing::PrintToString(n->Text()) << " marked in " << std::hex << mark;
        else
          EXPECT_EQ(mark, window) << testing::PrintToString(n->Text());
      }
    }
    form->Hide();
  }
  TStyleManager::TrySetStyle(L"Windows", false);
}

const wchar_t* const StyleNames[] = {L"Windows10 Dark", L"Windows"};

// The calendar a date picker drops down paints in the style: dark with
// light text under the dark style, light again under the system style.
TEST(DateTimePicker, DroppedDownCalendarFollowsTheStyle) {
  for (const wchar_t* styleName : StyleNames) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(styleName)));
    ASSERT_TRUE(TStyleManager::TrySetStyle(styleName, false));
    const bool dark = StyleServices().Dark;
    TFormPtr<TForm> form = FormAt30(220, 60);
    auto* date = new TDateTimePicker(form.get());
    date->SetBounds(10, 10, 130, 23);
    date->SetDateTime(EncodeDate(2024, 3, 5));
    form->Show();
    testsupport::SaveSnapshot(*form, dark ? L"calendar-form-dark" : L"calendar-form-light");
    // A click on the drop-down button at the right end.
    const RECT c = ClientRectOf(date->Handle());
    const LPARAM at = MAKELPARAM(c.right - 6, c.bottom / 2);
    // The display is shared with other tests: a window of theirs that comes
    // to the front closes the calendar again, so the click is repeated while
    // none shows.
    HWND calendar = nullptr;
    bool shown = false;
    for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
      PostMessageW(date->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
      PostMessageW(date->Handle(), WM_LBUTTONUP, 0, at);
      shown = WaitUntil(
          [&] {
            calendar = reinterpret_cast<HWND>(date->Perform(DTM_GETMONTHCAL));
            return calendar && IsWindowVisible(calendar);
          },
          3000);
    }
    ASSERT_TRUE(shown) << "no calendar dropped down";
    const testsupport::TPicture pic =
        testsupport::WaitForPaintedPicture(calendar, [] { Application->ProcessMessages(); });
    ASSERT_FALSE(pic.SingleColour());
    testsupport::SavePicture(pic, testsupport::ArtefactsFolder() + (dark ? L"\\calendar-dark.bmp" : L"\\calendar-light.bmp"));
    const RECT all{0, 0, pic.Width, pic.Height};
    if (dark) {
      EXPECT_GT(CountBrightness(pic, all, 0, 80), Area(all) / 2) << "a light calendar";
      EXPECT_GT(CountBrightness(pic, all, 170, 255), 50) << "no light text";
    } else {
      EXPECT_GT(CountBrightness(pic, all, 170, 255), Area(all) / 2) << "a dark calendar";
    }
    date->Perform(DTM_CLOSEMONTHCAL);
    form->Hide();
  }
  TStyleManager::TrySetStyle(L"Windows", false);
}

// A report list with grid lines: under the dark style its header is dark
// with light text and its lines are drawn in the style's border colour
// (a line at the right edge of each column, one under each row); under the
// system style the control draws its own lines again.
TEST(StyledDrawing, ListHeaderAndGridLines) {
  for (const wchar_t* styleName : StyleNames) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(styleName)));
    ASSERT_TRUE(TStyleManager::TrySetStyle(styleName, false));
    const bool dark = StyleServices().Dark;
    TFormPtr<TForm> form = FormAt30(300, 200);
    auto* list = new TListView(form.get());
    list->SetBounds(10, 10, 280, 180);
    list->AddColumn(L"Schedule", 110);
    list->AddColumn(L"Next run", 120);
    list->SetRowSelect(true);
    list->SetGridLines(true);
    for (const wchar_t* s : {L"Daily", L"Weekly", L"Monthly"}) list->AddItem(s)->SetSubItem(0, L"12:00");
    form->Show();
    const auto shot = testsupport::SaveSnapshot(*form, dark ? L"list-grid-dark" : L"list-grid-light");
    ASSERT_FALSE(shot.Picture.SingleColour());
    const testsupport::TPicture& pic = shot.Picture;
    const HWND header = reinterpret_cast<HWND>(list->Perform(LVM_GETHEADER));
    ASSERT_NE(header, nullptr);
    const RECT h = InPicture(*form, header, ClientRectOf(header));
    const RECT rows = InPicture(*form, list->Handle(), ClientRectOf(list->Handle()));
    const RECT first = InPicture(*form, list->Handle(), RECT(list->Item(0)->DisplayRect()));
    // The column line and the line under the first row, away from the text.
    RECT column{};
    SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&column));
    column = InPicture(*form, header, column);
    const RECT vertical{column.right - 2, h.bottom, column.right + 1, rows.bottom};
    const RECT horizontal{rows.left, first.bottom - 2, rows.right, first.bottom + 1};
    if (dark) {
      EXPECT_GT(CountBrightness(pic, h, 0, 90), Area(h) * 2 / 3) << "a light header";
      EXPECT_GT(CountBrightness(pic, h, 170, 255), 10) << "no light text in the header";
      // The lines: one pixel, all of it in the border colour.
      const uint32_t line = Pixel(StyleServices().Color(scBorder));
      EXPECT_EQ(pic.CountOther(RECT{column.right - 1, h.bottom, column.right, rows.bottom}, line), 0)
          << "no column line";
      EXPECT_EQ(pic.CountOther(RECT{rows.left, first.bottom - 1, rows.right, first.bottom}, line), 0)
          << "no row line";
    } else {
      const uint32_t window = Pixel(clWindow);
      EXPECT_GE(pic.CountOther(vertical, window), (rows.bottom - h.bottom) / 2) << "no column line";
      EXPECT_GE(pic.CountOther(horizontal, window), (rows.right - rows.left) / 2) << "no row line";
    }
    form->Hide();
  }
  TStyleManager::TrySetStyle(L"Windows", false);
}

// A disabled check box or radio button shows its caption flat in the
// style's disabled text colour, dimmer than an enabled caption, in both
// styles (the system's drawing without a theme embosses it, a light copy
// under a grey one).
TEST(StyledDrawing, DisabledChoicesShowADimFlatCaption) {
  for (const wchar_t* styleName : StyleNames) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(styleName)));
    ASSERT_TRUE(TStyleManager::TrySetStyle(styleName, false));
    const bool dark = StyleServices().Dark;
    TFormPtr<TForm> form = FormAt30(200, 100);
    auto* enabled = new TCheckBox(form.get());
    enabled->SetBounds(10, 10, 180, 20);
    enabled->SetCaption(L"Enabled WWW");
    auto* check = new TCheckBox(form.get());
    check->SetBounds(10, 40, 180, 20);
    check->SetCaption(L"Disabled WWW");
    check->SetChecked(true);
    check->SetEnabled(false);
    auto* radio = new TRadioButton(form.get());
    radio->SetBounds(10, 70, 180, 20);
    radio->SetCaption(L"Disabled WWW");
    radio->SetEnabled(false);
    form->Show();
    const auto shot = testsupport::SaveSnapshot(*form, dark ? L"disabled-choices-dark" : L"disabled-choices-light");
    ASSERT_FALSE(shot.Picture.SingleColour());
    const uint32_t back = Pixel(form->PaintColor());
    auto captionRect = [&](TControl* C) {
      RECT r = testsupport::RectInWindow(form->Handle(), C->Handle());
      r.left += 20;  // right of the box
      return r;
    };
    const uint32_t grey = Pixel(StyleServices().FontColor(sfWindowTextDisabled));
    const std::set<uint32_t> normal = ColoursIn(shot.Picture, captionRect(enabled), back);
    ASSERT_FALSE(normal.empty()) << "no enabled caption";
    // Flat: the grey and its smoothed edges towards the background, no
    // pixel beyond either (an embossed caption has a light copy).
    auto between = [](uint32_t P, uint32_t A, uint32_t B) {
      for (int shift : {0, 8, 16}) {
        const int p = (P >> shift) & 0xFF, a = (A >> shift) & 0xFF, b = (B >> shift) & 0xFF;
        if (p < std::min(a, b) || p > std::max(a, b)) return false;
      }
      return true;
    };
    for (TControl* c : {static_cast<TControl*>(check), static_cast<TControl*>(radio)}) {
      const RECT r = captionRect(c);
      for (uint32_t p : ColoursIn(shot.Picture, r, back))
        EXPECT_TRUE(between(p, back, grey)) << std::hex << p << " beside " << grey << " on " << back;
      EXPECT_GT(Area(r) - shot.Picture.CountOther(r, grey), 20) << "no caption in the disabled colour";
    }
    // Dimmer: nearer the background than the enabled caption's ink.
    const int b = testsupport::Brightness(back);
    int contrast = 0;
    for (uint32_t p : normal) contrast = std::max(contrast, std::abs(testsupport::Brightness(p) - b));
    EXPECT_LT(std::abs(testsupport::Brightness(grey) - b), contrast);
    form->Hide();
  }
  TStyleManager::TrySetStyle(L"Windows", false);
}

// Under the dark style a sunken edge (list view, edit, memo, list box) is a
// line of the border colour round one of the control's own colour, also for
// a control made under the light style before the switch; a scroll bar
// inside stays drawn.
TEST(StyledDrawing, SunkenEdgesInTheBorderColour) {
  ASSERT_TRUE(TStyleManager::TrySetStyle(L"Windows", false));
  TFormPtr<TForm> form = FormAt30(600, 200);
  auto* list = new TListView(form.get());
  list->SetBounds(10, 10, 280, 180);
  list->AddColumn(L"Name", 200);
  for (int i = 0; i < 30; ++i) list->AddItem(L"Row " + std::to_wstring(i));
  auto* edit = new TEdit(form.get());
  edit->SetBounds(300, 10, 280, 24);
  edit->SetCaption(L"text");
  auto* memo = new TMemo(form.get());
  memo->SetBounds(300, 50, 280, 60);
  auto* box = new TListBox(form.get());
  box->SetBounds(300, 120, 280, 70);
  box->Items.Add(L"item");
  form->Show();
  ASSERT_TRUE(TStyleManager::TrySetStyle(L"Windows10 Dark", false));
  const auto shot = testsupport::SaveSnapshot(*form, L"sunken-edges-dark");
  ASSERT_FALSE(shot.Picture.SingleColour());
  const testsupport::TPicture& pic = shot.Picture;
  const uint32_t line = Pixel(StyleServices().Color(scBorder));
  const auto ring = [&](RECT R, uint32_t Colour) {
    int other = pic.CountOther(RECT{R.left, R.top, R.right, R.top + 1}, Colour);
    other += pic.CountOther(RECT{R.left, R.bottom - 1, R.right, R.bottom}, Colour);
    other += pic.CountOther(RECT{R.left, R.top, R.left + 1, R.bottom}, Colour);
    other += pic.CountOther(RECT{R.right - 1, R.top, R.right, R.bottom}, Colour);
    return other;
  };
  const std::vector<std::pair<const char*, TControl*>> framed = {
      {"list view", list}, {"edit", edit}, {"memo", memo}, {"list box", box}};
  for (const auto& [kind, c] : framed) {
    SCOPED_TRACE(kind);
    const RECT outer = testsupport::RectInWindow(form->Handle(), c->Handle());
    const uint32_t back = Pixel(c->PaintColor());
    EXPECT_EQ(ring(outer, line), 0) << "the outer line";
    const RECT inner{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
    EXPECT_EQ(ring(inner, back), 0) << "the inner line";
    if (c != list) continue;
    // The vertical scroll bar, right inside the edge, is more than background.
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    const RECT scroll{inner.right - 1 - bar, inner.top + 1, inner.right - 1, inner.bottom - 1};
    EXPECT_GT(pic.CountOther(scroll, back), Area(scroll) / 2) << "no scroll bar";
  }
  form->Hide();
  TStyleManager::TrySetStyle(L"Windows", false);
}

// Under the dark style the page control frames its page and its tabs in
// one line of the style's border colour, nothing light around the page.
TEST(StyledDrawing, PageFrameInTheBorderColour) {
  ASSERT_TRUE(TStyleManager::TrySetStyle(L"Windows10 Dark", false));
  TFormPtr<TForm> form = FormAt30(300, 200);
  auto* pc = new TPageControl(form.get());
  pc->SetBounds(10, 10, 280, 180);
  std::vector<TTabSheet*> pages;
  for (const wchar_t* s : {L"General", L"Mail"}) {
    pages.push_back(new TTabSheet(pc));
    pages.back()->SetCaption(s);
  }
  pc->SetActivePage(pages[0]);
  form->Show();
  const auto shot = testsupport::SaveSnapshot(*form, L"page-frame-dark");
  ASSERT_FALSE(shot.Picture.SingleColour());
  const testsupport::TPicture& pic = shot.Picture;
  const uint32_t line = Pixel(StyleServices().Color(scBorder));
  const RECT page = testsupport::RectInWindow(form->Handle(), pages[0]->Handle());
  const RECT left{page.left - 2, page.top, page.left - 1, page.bottom};
  const RECT bottom{page.left, page.bottom + 1, page.right, page.bottom + 2};
  const RECT right{page.right + 1, page.top, page.right + 2, page.bottom};
  for (const RECT& r : {left, bottom, right}) EXPECT_EQ(pic.CountOther(r, line), 0) << r.left << "," << r.top;
  // Nothing light in the frame's two pixels or the tab strip but the captions.
  const RECT control = testsupport::RectInWindow(form->Handle(), pc->Handle());
  const RECT strip{control.left, control.top, control.right, page.top - 2};
  EXPECT_EQ(CountBrightness(pic, RECT{page.left - 2, page.top, page.left, page.bottom}, 120, 255), 0);
  EXPECT_EQ(CountBrightness(pic, RECT{page.right, page.top, page.right + 2, page.bottom}, 120, 255), 0);
  EXPECT_GT(CountBrightness(pic, strip, 170, 255), 10) << "no tab captions";
  EXPECT_LT(CountBrightness(pic, strip, 120, 255), Area(strip) / 4) << "light tabs";
  form->Hide();
  TStyleManager::TrySetStyle(L"Windows", false);
}

}  // namespace
