// The self-drawn text view: lines and positions of the text it holds, the
// caret and selection by keys and mouse, scrolling a long text, what it
// paints, and copying.
#include "platform/forms/TextView.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/Menus.h"
#include "platform/forms/tests/Snapshot.h"
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A shown form whose client area is a view of Text.
struct TViewForm {
  TFormPtr<TForm> Form = MakeForm<TForm>();
  TTextView* View;
  explicit TViewForm(std::wstring Text = L"") {
    Form->SetClientSize(400, 200);
    View = new TTextView(Form.get());
    View->SetAlign(alClient);
    View->TakeText(std::move(Text));
    Form->Show();
  }
};

// Count lines: Before, the line's number, After, CR LF.
std::wstring NumberedLines(int Count, const std::wstring& Before, const std::wstring& After) {
  std::wstring text;
  for (int i = 0; i < Count; ++i) text += Before + std::to_wstring(i) + After + L"\r\n";
  return text;
}

// A key with Shift and Ctrl as given (the view reads them from the keyboard state).
void Press(TTextView& V, WORD Key, TShiftState Shift = TShiftState()) {
  BYTE saved[256], state[256];
  GetKeyboardState(saved);
  std::memcpy(state, saved, sizeof state);
  state[VK_SHIFT] = (Shift & ssShift) ? 0x80 : 0;
  state[VK_CONTROL] = (Shift & ssCtrl) ? 0x80 : 0;
  SetKeyboardState(state);
  V.Perform(WM_KEYDOWN, Key, 1);
  SetKeyboardState(saved);
}

LPARAM At(TPoint P) { return MAKELPARAM(P.X, P.Y); }

using TSel = std::pair<size_t, size_t>;
TSel Sel(const TTextView& V) { return {V.SelStartPos(), V.SelEndPos()}; }

TEST(FormsTextView, LinesAndPositions) {
  TViewForm f;
  TTextView& v = *f.View;
  const struct {
    const char* Name;
    std::wstring Text;
    std::vector<std::wstring> Lines;
  } cases[] = {
      {"CR LF, last line empty", L"a\r\nbc\r\n", {L"a", L"bc", L""}},
      {"LF only, no last break", L"a\nb", {L"a", L"b"}},
      {"empty", L"", {L""}},
      {"empty line between", L"x\r\n\r\ny", {L"x", L"", L"y"}},
      {"a CR inside a line stays", L"a\rb\r\n", {L"a\rb", L""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    v.SetCaption(c.Text);
    EXPECT_EQ(v.Text(), c.Text);
    ASSERT_EQ(v.LineCount(), static_cast<int>(c.Lines.size()));
    for (int i = 0; i < v.LineCount(); ++i) {
      EXPECT_EQ(v.Line(i), c.Lines[static_cast<size_t>(i)]) << i;
      // Every character of the line and its break belong to it.
      const size_t end = i + 1 < v.LineCount() ? v.LineStart(i + 1) : c.Text.size() + 1;
      for (size_t p = v.LineStart(i); p < end; ++p) EXPECT_EQ(v.LineOfChar(p), i) << p;
    }
    EXPECT_EQ(v.Line(-1), L"");
    EXPECT_EQ(v.Line(v.LineCount()), L"");
  }

  // A selection deleted: the lines after it move up, the caret stays at its start.
  int changes = 0;
  v.OnChange = [&](TObject*) { ++changes; };
  v.SetCaption(L"one\r\ntwo\r\nthree\r\n");
  v.SetSel(7, 5);
  EXPECT_EQ(v.SelText(), L"tw");
  EXPECT_EQ(v.CaretPos(), 5u);
  EXPECT_EQ(v.CaretLine(), 1);
  v.SetSel(2, 10);
  v.DeleteSelection();
  EXPECT_EQ(v.Text(), L"onthree\r\n");
  EXPECT_EQ(v.LineCount(), 2);
  EXPECT_EQ(Sel(v), TSel(2, 2));
  EXPECT_EQ(changes, 2);
  // Positions past the end are the end.
  v.SetSel(3, 99);
  EXPECT_EQ(Sel(v), TSel(3, 9));
}

TEST(FormsTextView, KeysMoveTheCaretAndSelect) {
  TViewForm f;
  TTextView& v = *f.View;
  //                 0         10  12      19
  v.SetCaption(L"alpha beta\r\ngamma\r\n\tdelta \u4E2D\r\n");
  const size_t end = v.Text().size();
  const struct {
    const char* Name;
    WORD Key;
    TShiftState Shift;
    size_t Start, End, Caret;
  } steps[] = {
      {"Ctrl+Right to the next word", VK_RIGHT, ssCtrl, 6, 6, 6},
      {"Ctrl+Right to the word's end", VK_RIGHT, ssCtrl, 10, 10, 10},
      {"Right over CR LF in one step", VK_RIGHT, TShiftState(), 12, 12, 12},
      {"Left back over it", VK_LEFT, TShiftState(), 10, 10, 10},
      {"Ctrl+Left to the word's start", VK_LEFT, ssCtrl, 6, 6, 6},
      {"Shift+End selects to the line's end", VK_END, ssShift, 6, 10, 10},
      {"Shift+Down extends into the next line", VK_DOWN, ssShift, 6, 17, 17},
      {"Home collapses at the line's start", VK_HOME, TShiftState(), 12, 12, 12},
      {"Down to the tab's line", VK_DOWN, TShiftState(), 19, 19, 19},
      {"End of a line with a wide character", VK_END, TShiftState(), 27, 27, 27},
      {"Ctrl+Shift+Home selects back to the start", VK_HOME, ssCtrl | ssShift, 0, 27, 0},
      {"Ctrl+End", VK_END, ssCtrl, end, end, end},
      {"Down at the last line stays", VK_DOWN, TShiftState(), end, end, end},
      {"Up from the empty last line", VK_UP, TShiftState(), 19, 19, 19},
      {"Ctrl+A selects all", 'A', ssCtrl, 0, end, end},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Name);
    Press(v, s.Key, s.Shift);
    EXPECT_EQ(Sel(v), TSel(s.Start, s.End));
    EXPECT_EQ(v.CaretPos(), s.Caret);
  }
}

TEST(FormsTextView, MouseAndHitTesting) {
  TViewForm f;
  TTextView& v = *f.View;
  // A tab, a wide character and a surrogate pair.
  v.SetCaption(L"x\tA wide \u4E2D pair \U0001F600 end\r\n\tA\r\nsecond word here\r\n");
  // Every position between characters is found again at its point; the
  // points grow along the line, and never split the pair.
  const std::wstring line = v.Line(0);
  int lastX = -1;
  for (size_t p = 0; p <= line.size(); ++p) {
    const TPoint pt = v.PointFromPos(p);
    if (p > 0 && line[p - 1] >= 0xD800 && line[p - 1] <= 0xDBFF) continue;
    EXPECT_GT(pt.X, lastX) << p;
    lastX = pt.X;
    EXPECT_EQ(v.PosFromPoint(TPoint(pt.X, pt.Y + 1)), p) << p;
  }
  // A tab reaches the same stop after a narrow character as from the line's start.
  EXPECT_EQ(v.PointFromPos(2).X, v.PointFromPos(v.LineStart(1) + 1).X);
  EXPECT_GT(v.PointFromPos(2).X, v.PointFromPos(1).X + 1);

  // Click, Shift+click, drag, double click.
  const size_t second = v.LineStart(2);
  const TPoint word = v.PointFromPos(second + 7);  // "word"
  v.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(v.PointFromPos(second + 2)));
  v.Perform(WM_LBUTTONUP, 0, At(v.PointFromPos(second + 2)));
  EXPECT_EQ(Sel(v), TSel(second + 2, second + 2));
  v.Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(word));
  v.Perform(WM_LBUTTONUP, MK_SHIFT, At(word));
  EXPECT_EQ(Sel(v), TSel(second + 2, second + 7));
  v.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(v.PointFromPos(1)));
  v.Perform(WM_MOUSEMOVE, MK_LBUTTON, At(v.PointFromPos(second + 6)));
  v.Perform(WM_LBUTTONUP, 0, At(v.PointFromPos(second + 6)));
  EXPECT_EQ(Sel(v), TSel(1, second + 6));
  EXPECT_EQ(v.CaretPos(), second + 6);
  v.Perform(WM_MOUSEMOVE, MK_LBUTTON, At(v.PointFromPos(0)));
  EXPECT_EQ(v.CaretPos(), second + 6) << "no drag after the button went up";
  v.Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, At(TPoint(word.X + 2, word.Y + 1)));
  EXPECT_EQ(v.SelText(), L"word");
  // A click below the last line lands on it.
  v.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(TPoint(1, v.ClientHeight() - 1)));
  v.Perform(WM_LBUTTONUP, 0, At(TPoint(1, v.ClientHeight() - 1)));
  EXPECT_EQ(v.CaretLine(), v.LineCount() - 1);
}

TEST(FormsTextView, ScrollingALongText) {
  TViewForm f(NumberedLines(200000, L"line ", L""));
  TTextView& v = *f.View;
  ASSERT_EQ(v.LineCount(), 200001);
  const int visible = v.VisibleLines();
  ASSERT_GT(visible, 3);
  EXPECT_EQ(v.FirstVisibleLine(), 0);

  // The caret far down comes into view at the bottom, then at the top.
  v.SetSel(v.LineStart(150000), v.LineStart(150000) + 4);
  v.ScrollCaret();
  EXPECT_EQ(v.FirstVisibleLine(), 150000 - visible + 1);
  v.SetSel(v.LineStart(1000), v.LineStart(1000));
  v.ScrollCaret();
  EXPECT_EQ(v.FirstVisibleLine(), 1000);
  v.ScrollCaret();
  EXPECT_EQ(v.FirstVisibleLine(), 1000) << "a caret in view scrolls nothing";

  // The wheel, by the system's lines a notch; the bar; page keys.
  UINT perNotch = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
  v.Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_EQ(v.FirstVisibleLine(), 1000 + static_cast<int>(perNotch));
  v.Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), 0);
  EXPECT_EQ(v.FirstVisibleLine(), 1000 + static_cast<int>(perNotch)) << "half a notch waits";
  v.Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), 0);
  EXPECT_EQ(v.FirstVisibleLine(), 1000);
  v.Perform(WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(v.FirstVisibleLine(), 1000 + visible);
  v.Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(v.FirstVisibleLine(), 200001 - visible);
  v.Perform(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(v.FirstVisibleLine(), 0);
  v.SetSel(v.LineStart(2), v.LineStart(2));
  Press(v, VK_NEXT);
  EXPECT_EQ(v.FirstVisibleLine(), visible);
  EXPECT_EQ(v.CaretLine(), 2 + visible) << "view and caret move a page";

  v.ScrollToEnd();
  EXPECT_EQ(v.CaretPos(), v.Text().size());
  EXPECT_EQ(v.FirstVisibleLine(), 200001 - visible);
  v.ScrollLines(-10);
  EXPECT_EQ(v.FirstVisibleLine(), 200001 - visible - 10);
}

// The view paints its lines in the style's colours, the selection in the
// highlight colours, only where the selected characters are.
TEST(FormsTextView, PaintsTheLinesAndTheSelection) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    ASSERT_TRUE(TStyleManager::TrySetStyle(dark ? L"Windows10 Dark" : L"Windows", false));
    TViewForm f(NumberedLines(500, L"Line number ", L" of the log"));
    TTextView& v = *f.View;
    v.SetSel(v.LineStart(300) + 5, v.LineStart(300) + 11);  // "number"
    v.ScrollCaret();
    const auto shot = testsupport::SaveSnapshot(*f.Form, dark ? L"textview-dark" : L"textview-light");
    const POINT origin = testsupport::ClientOriginInWindow(f.Form->Handle(), v.Handle());
    const TPoint from = v.PointFromPos(v.LineStart(300) + 5), to = v.PointFromPos(v.LineStart(300) + 11);
    const int lineHeight = v.PointFromPos(v.LineStart(301)).Y - from.Y;
    ASSERT_GT(lineHeight, 0);
    ASSERT_GE(from.Y, 0);
    auto rgb = [](TColor C) {
      const COLORREF c = ColorToRGB(C);
      return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
    };
    const uint32_t back = rgb(v.PaintColor()), highlight = rgb(StyleServices().Highlight);
    const RECT client{origin.x, origin.y, origin.x + v.ClientWidth(), origin.y + v.ClientHeight()};
    const RECT selected{origin.x + from.X, origin.y + from.Y, origin.x + to.X, origin.y + from.Y + lineHeight};
    int inside = 0, outside = 0;
    for (int y = client.top; y < client.bottom; ++y)
      for (int x = client.left; x < client.right; ++x) {
        if (shot.Picture.At(x, y) != highlight) continue;
        const bool in = x >= selected.left && x < selected.right && y >= selected.top && y < selected.bottom;
        ++(in ? inside : outside);
      }
    EXPECT_GT(inside, (selected.right - selected.left) * lineHeight / 3);
    EXPECT_EQ(outside, 0);
    // Text on the lines above the selection, the background around it.
    const RECT above{client.left, client.top, client.right, origin.y + from.Y};
    EXPECT_GT(shot.Picture.CountOther(above, back), (above.bottom - above.top) * 10);
    EXPECT_EQ(shot.Picture.Dominant(), back);
    testsupport::ExpectStyleBackground(back, dark);
  }
  TStyleManager::TrySetStyle(L"Windows", false);
}

TEST(FormsFocus, TextViewCopiesTheSelection) {
  TViewForm f;
  TTextView& v = *f.View;
  v.SetCaption(L"first line\r\nsecond \u00FCml\r\n");
  ASSERT_TRUE(Clipboard().SetAsText(L"before"));
  EXPECT_FALSE(v.CopyToClipboard()) << "nothing selected";
  Press(v, 'C', ssCtrl);
  EXPECT_EQ(Clipboard().AsText(), L"before");
  v.SetSel(6, 18);
  Press(v, 'C', ssCtrl);
  EXPECT_EQ(Clipboard().AsText(), L"line\r\nsecond");
  v.SetSel(12, 22);
  Press(v, VK_INSERT, ssCtrl);
  EXPECT_EQ(Clipboard().AsText(), L"second \u00FCml");
  Clipboard().Clear();
}

// The context menu of a read-only edit control: Copy with a selection, Select
// All with a text; from the keyboard it opens at the caret.
TEST(FormsFocus, TextViewContextMenu) {
  TViewForm f;
  TTextView& v = *f.View;
  const std::wstring text = L"first line\r\nsecond\r\n";
  ASSERT_NE(v.PopupMenu, nullptr);
  TMenuItem* items = v.PopupMenu->Items();
  ASSERT_EQ(items->Count(), 2);
  TMenuItem* copy = items->Items(0);
  TMenuItem* all = items->Items(1);
  auto opening = [&] { v.PopupMenu->OnPopup(v.PopupMenu); };

  opening();
  EXPECT_EQ(copy->Caption(), L"&Copy");
  EXPECT_EQ(all->Caption(), L"Select &All");
  EXPECT_FALSE(copy->Enabled()) << "nothing to copy";
  EXPECT_FALSE(all->Enabled()) << "no text";

  v.SetCaption(text);
  opening();
  EXPECT_FALSE(copy->Enabled());
  EXPECT_TRUE(all->Enabled());
  all->Click();
  EXPECT_EQ(Sel(v), TSel(0, text.size()));
  opening();
  EXPECT_TRUE(copy->Enabled());
  ASSERT_TRUE(Clipboard().SetAsText(L"before"));
  copy->Click();
  EXPECT_EQ(Clipboard().AsText(), text);
  Clipboard().Clear();

  // Shift+F10: a menu shows below the caret (closed again from a timer that
  // runs inside the menu's loop).
  v.SetSel(13, 13);
  static RECT shown;
  static int ticks;
  shown = RECT{};
  ticks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (menu && IsWindowVisible(menu)) {
      GetWindowRect(menu, &shown);
      EndMenu();
    } else if (++ticks > 500) {
      EndMenu();
    }
  });
  v.Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(v.Handle()), -1);
  KillTimer(nullptr, timer);
  ASSERT_GT(shown.right, shown.left) << "no menu showed";
  const TPoint caret = v.ClientToScreen(v.PointFromPos(13));
  EXPECT_EQ(shown.left, caret.X);
  EXPECT_GT(shown.top, caret.Y);
}

}  // namespace
