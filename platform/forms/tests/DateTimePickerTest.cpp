// The date-time picker switched between date and time at run time, and the
// pickers and the picked tree nodes under the dark style.
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Style.h"
#include "platform/forms/tests/Snapshot.h"

#include <gtest/gtest.h>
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

// Under the dark style a date picker, a time picker with its up-down
// buttons and a tree with picked nodes (the tree without the focus) paint
// dark, with light text; the picked nodes in the style's highlight, the
// others not. Under the system style the pickers stay light.
TEST(DateTimePicker, PickersAndPickedNodesFollowTheStyle) {
  for (const wchar_t* styleName : {L"Windows10 Dark", L"Windows"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(styleName)));
    ASSERT_TRUE(TStyleManager::TrySetStyle(styleName, false));
    const bool dark = StyleServices().Dark;
    TFormPtr<TForm> form(new TForm);
    form->SetClientSize(300, 220);
    form->SetBounds(30, 30, form->Width(), form->Height());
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
    }
    form->Hide();
  }
  TStyleManager::TrySetStyle(L"Windows", false);
}

}  // namespace
