// The toggle switch, the balloon hint, the separator line, a list box's
// horizontal scroll width, path names shortened to a width and the glyphs
// of bitmap buttons at the form's resolution.
#include "platform/forms/BalloonHint.h"
#include "platform/forms/FileCtrl.h"
#include "platform/forms/Separator.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/ToggleSwitch.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/testsupport/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <functional>
#include <utility>

namespace {

void PressKey(HWND Wnd, WORD Key) {
  PostMessageW(Wnd, WM_KEYDOWN, Key, 1);
  PostMessageW(Wnd, WM_KEYUP, Key, 0xC0000001);
  Application->ProcessMessages();
}

uint32_t Rgb(TColor C) {
  const COLORREF c = ColorToRGB(C);
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

}  // namespace

TEST(FormsSwitch, AClickOrSpaceTogglesAndFiresTheClick) {
  auto f = MakeForm<TForm>();
  auto* ts = new TToggleSwitch(f.get());
  int clicks = 0;
  std::vector<bool> seen;
  ts->OnClick = [&](TObject*) {
    ++clicks;
    seen.push_back(ts->IsOn());
  };
  // Code sets the state without an event.
  ts->SetState(tssOn);
  ts->SetState(tssOff);
  EXPECT_EQ(clicks, 0);
  // A click, then Space: the handler sees the new state.
  SendMessageW(ts->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(ts->IsOn());
  PressKey(ts->Handle(), VK_SPACE);
  EXPECT_FALSE(ts->IsOn());
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_EQ(clicks, 2);
}

TEST(FormsSwitch, CaptionsTranslateAndTheWidthScales) {
  TFormPtr<TForm> f(new TForm);
  auto* ts = new TToggleSwitch(f.get());
  ts->SetStateCaptions(L"Yes", L"No");
  ts->SetSwitchWidth(40);
  ts->TranslateTexts([](const std::wstring& S) { return L"<" + S + L">"; });
  EXPECT_EQ(ts->CaptionOn(), L"<Yes>");
  EXPECT_EQ(ts->StateCaption(), L"<No>");
  ts->ScaleBy(3, 2);
  EXPECT_EQ(ts->SwitchWidth(), 60);
}

TEST(FormsSwitch, ThumbAndCaptionArePainted) {
  auto f = MakeForm<TForm>();
  f->SetClientSize(200, 60);
  auto* ts = new TToggleSwitch(f.get());
  ts->SetBounds(10, 10, 120, 30);
  ts->SetStateCaptions(L"Yes", L"No");
  ts->SetSwitchWidth(40);
  ts->SetThumbColor(clGreen);
  ts->SetState(tssOn);
  f->SetBounds(30, 30, f->Width(), f->Height());
  f->Show();
  const testsupport::TSnapshot shot = testsupport::SaveSnapshot(*f, L"toggle-switch");
  ASSERT_FALSE(shot.Picture.Empty());
  const RECT r = testsupport::RectInWindow(f->Handle(), ts->Handle());
  const uint32_t background = shot.Picture.Dominant();
  // The thumb sits in the right half of the track in its colour; the
  // caption right of the track shows more than the background.
  const RECT right{r.left + 21, r.top, r.left + 41, r.bottom}, left{r.left + 1, r.top, r.left + 20, r.bottom};
  int green = 0, greenLeft = 0;
  for (int y = right.top; y < right.bottom; ++y)
    for (int x = right.left; x < right.right; ++x) green += shot.Picture.At(x, y) == Rgb(clGreen);
  for (int y = left.top; y < left.bottom; ++y)
    for (int x = left.left; x < left.right; ++x) greenLeft += shot.Picture.At(x, y) == Rgb(clGreen);
  EXPECT_GT(green, 20);
  EXPECT_EQ(greenLeft, 0);
  EXPECT_GT(shot.Picture.CountOther(RECT{r.left + 46, r.top, r.right, r.bottom}, background), 10);
  f->Hide();
}

TEST(FormsBalloon, ShownAtAPointAndHiddenOnDemand) {
  auto f = MakeForm<TForm>();
  f->SetBounds(40, 40, 300, 200);
  f->Show();
  auto* hint = new TBalloonHint(f.get());
  hint->SetDelay(0);
  hint->ShowHint(TPoint(120, 110), L"first line\r\nsecond line");
  Application->ProcessMessages();
  EXPECT_TRUE(hint->Showing());
  EXPECT_EQ(hint->Text(), L"first line\r\nsecond line");
  EXPECT_EQ(hint->Position(), TPoint(120, 110));
  // The tooltip holds the text it shows.
  wchar_t text[100] = {};
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = f->Handle();
  ti.uId = 1;
  ti.lpszText = text;
  SendMessageW(hint->Handle(), TTM_GETTEXTW, 100, reinterpret_cast<LPARAM>(&ti));
  EXPECT_STREQ(text, L"first line\r\nsecond line");
  hint->HideHint();
  Application->ProcessMessages();
  EXPECT_FALSE(hint->Showing());

  // With a delay it waits for its timer; hiding cancels the wait.
  hint->SetDelay(100);
  hint->ShowHint(TPoint(60, 60), L"later");
  EXPECT_TRUE(hint->Pending());
  EXPECT_FALSE(hint->Showing());
  hint->HideHint();
  EXPECT_FALSE(hint->Pending());
  hint->ShowHint(TPoint(60, 60), L"later");
  for (int i = 0; i < 100 && !hint->Showing(); ++i) {
    Sleep(10);
    Application->ProcessMessages();
  }
  EXPECT_TRUE(hint->Showing());
  f->Hide();
}

TEST(FormsSeparator, ALineInTheBorderColour) {
  auto f = MakeForm<TForm>();
  f->SetClientSize(200, 40);
  auto* sep = new TSeparator(f.get());
  sep->SetBounds(10, 18, 180, 2);
  f->SetBounds(50, 50, f->Width(), f->Height());
  f->Show();
  const testsupport::TSnapshot shot = testsupport::SaveSnapshot(*f, L"separator");
  ASSERT_FALSE(shot.Picture.Empty());
  const RECT r = testsupport::RectInWindow(f->Handle(), sep->Handle());
  const uint32_t line = Rgb(StyleServices().Color(scBorder));
  int onLine = 0;
  for (int x = r.left; x < r.right; ++x) onLine += shot.Picture.At(x, r.top + 1) == line;
  EXPECT_EQ(onLine, r.right - r.left);
  f->Hide();
}

namespace {

// Shows F and runs Body at 96 dpi, scaled to 144 and back to 96, with the
// side a 16-pixel picture of 96 dpi takes there.
void AtEachResolution(TForm& F, const std::function<void(int Ppi, int Side)>& Body) {
  F.SetBounds(30, 30, F.Width(), F.Height());
  F.Show();
  for (int ppi : {96, 144, 96}) {
    SCOPED_TRACE(ppi);
    F.ScaleForPPI(ppi);
    Body(ppi, MulDiv(16, ppi, 96));
  }
  F.Hide();
}

}  // namespace

// A bitmap button's glyph and an image list's image on a speed button are
// made for 96 dpi; the form scaled to 144 dpi and back paints them at
// 24 and again at 16 pixels, without a pixel of the glyph's key colour.
TEST(FormsGlyphs, PaintedAtTheFormsResolution) {
  const uint32_t red = 0xE00000, green = 0x00A000, key = 0xFF00FF;
  auto f = MakeForm<TForm>();
  f->SetClientSize(200, 60);
  auto* bitBtn = new TBitBtn(f.get());
  bitBtn->SetBounds(10, 10, 80, 40);
  bitBtn->SetCaption(L"Go");
  TBitmap& g = bitBtn->Glyph();
  g.SetSize(16, 16);
  std::fill(g.Pixels(), g.Pixels() + 16 * 16, red);
  g.Pixels()[15 * 16] = key;  // the bottom-left pixel names the transparent colour
  auto* speed = new TSpeedButton(f.get());
  speed->SetBounds(100, 10, 40, 40);
  TImageList images(16, 16);
  TBitmap pic(16, 16);
  std::fill(pic.Pixels(), pic.Pixels() + 16 * 16, green);
  images.Add(pic);
  speed->Images = &images;
  speed->ImageIndex = 0;
  AtEachResolution(*f, [&](int ppi, int side) {
    EXPECT_EQ(bitBtn->GlyphSize().cx, side);
    EXPECT_EQ(speed->GlyphSize().cy, side);
    const testsupport::TSnapshot shot = testsupport::SaveSnapshot(*f, L"glyphs-" + std::to_wstring(ppi));
    ASSERT_FALSE(shot.Picture.SingleColour());
    for (auto [button, colour] : {std::pair<TControl*, uint32_t>{bitBtn, red}, {speed, green}}) {
      const RECT r = testsupport::RectInWindow(f->Handle(), button->Handle());
      const RECT glyph = shot.Picture.Bounds(r, colour);
      EXPECT_EQ(glyph.right - glyph.left, side);
      EXPECT_EQ(glyph.bottom - glyph.top, side);
      EXPECT_EQ(shot.Picture.CountOther(r, key), (r.right - r.left) * (r.bottom - r.top));
    }
    // The caption's ink begins the scaled gap (and the letter's own
    // bearing) right of the glyph.
    const RECT r = testsupport::RectInWindow(f->Handle(), bitBtn->Handle());
    const RECT glyph = shot.Picture.Bounds(r, red);
    const uint32_t face = shot.Picture.At(glyph.left - 1, glyph.top);
    int ink = glyph.right;
    const auto faceOnly = [&](int X) {
      return shot.Picture.CountOther(RECT{X, glyph.top, X + 1, glyph.bottom}, face) == 0;
    };
    while (ink < r.right && faceOnly(ink)) ++ink;
    TMeasureCanvas c;
    c.Font = bitBtn->Font();
    ABC g{};
    {
      const TSelectGuard font(c.Handle(), c.Font.Handle());
      ASSERT_TRUE(GetCharABCWidthsW(c.Handle(), L'G', L'G', &g));
    }
    EXPECT_EQ(bitBtn->GlyphSpacing(), MulDiv(4, ppi, 96));
    EXPECT_NEAR(ink - glyph.right, bitBtn->GlyphSpacing() + std::max(0, g.abcA), 1);
  });
}

// A list view's small images, made for 96 dpi, show at 24 pixels in the
// rows and the column header once the form is at 144 dpi, and at 16 again
// back at 96: the images follow the form as the text does.
TEST(FormsGlyphs, ListViewImagesFollowTheFormsResolution) {
  const uint32_t green = 0x00A000, blue = 0x0000C0;
  auto f = MakeForm<TForm>();
  f->SetClientSize(240, 160);
  auto* lv = new TListView(f.get());
  lv->SetBounds(10, 10, 220, 140);
  lv->AddColumn(L"Name", 150);
  TImageList images(16, 16);
  for (uint32_t colour : {green, blue}) {
    TBitmap pic(16, 16);
    std::fill(pic.Pixels(), pic.Pixels() + 16 * 16, colour);
    images.Add(pic);
  }
  lv->SetSmallImages(&images);
  lv->AddItem(L"first")->SetImageIndex(0);
  lv->SetColumnImage(0, 1);
  AtEachResolution(*f, [&](int ppi, int side) {
    ASSERT_NE(lv->ShownSmallImages(), nullptr);
    EXPECT_EQ(lv->ShownSmallImages()->Width(), side);
    const testsupport::TSnapshot shot = testsupport::SaveSnapshot(*f, L"listview-images-" + std::to_wstring(ppi));
    ASSERT_FALSE(shot.Picture.SingleColour());
    const RECT r = testsupport::RectInWindow(f->Handle(), lv->Handle());
    for (uint32_t colour : {green, blue}) {
      SCOPED_TRACE(colour);
      const RECT image = shot.Picture.Bounds(r, colour);
      EXPECT_EQ(image.right - image.left, side);
      EXPECT_EQ(image.bottom - image.top, side);
    }
    // The row is as high as its image at least.
    EXPECT_GE(lv->Item(0)->DisplayRect().Height(), side);
  });
}

TEST(FormsLists, ListBoxScrollWidth) {
  auto f = MakeForm<TForm>();
  auto* lb = new TListBox(f.get());
  lb->SetBounds(0, 0, 100, 80);
  lb->Items.Add(std::wstring(60, L'W'));
  EXPECT_EQ(lb->ScrollWidth(), 0);
  lb->SetScrollWidth(500);
  EXPECT_EQ(lb->ScrollWidth(), 500);
  f->Show();
  Application->ProcessMessages();
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE};
  ASSERT_TRUE(GetScrollInfo(lb->Handle(), SB_HORZ, &si));
  EXPECT_GT(si.nMax, 100);
  lb->SetScrollWidth(0);
  EXPECT_EQ(lb->ScrollWidth(), 0);
  f->Hide();
}

TEST(FormsPaths, MinimizeNameCutsLeadingFolders) {
  TFont font;
  TMeasureCanvas c;
  c.Font = font;
  const std::wstring path = L"C:\\Program Files\\Backup Planner\\Settings\\planner.ini";
  auto width = [&c](const std::wstring& S) { return c.TextWidth(S); };
  // Wide enough: unchanged.
  EXPECT_EQ(path, MinimizeName(path, font, width(path)));
  const struct {
    const wchar_t* Fits;
  } steps[] = {
      {L"C:\\...\\Backup Planner\\Settings\\planner.ini"},
      {L"C:\\...\\Settings\\planner.ini"},
      {L"C:\\...\\planner.ini"},
      {L"...\\planner.ini"},
  };
  for (const auto& s : steps) EXPECT_EQ(s.Fits, MinimizeName(path, font, width(s.Fits))) << s.Fits;
  // Nothing fits: the file name is left.
  EXPECT_EQ(L"planner.ini", MinimizeName(path, font, 5));
}
