/*
 * Shows a long text by keeping it in one string beside an index of line starts, and measuring
 * characters only when a line is drawn or a position is looked up. A new text goes through
 * Reindex, then TextChanged refreshes bars, caret and picture. LineEdges turns characters into
 * pixels for painting, the caret and mouse hits alike, so the three agree. Keys and mouse end in
 * MoveCaret and scrolling ends in ScrollTo, which keeps the position within the text. Font metrics
 * are fetched on demand and dropped when the font changes.
 */
#include "platform/rtl/Win.h"
#include "platform/forms/TextView.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/Menus.h"
#include "platform/forms/PaintedControl.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/Handles.h"

#include <climits>
#include <optional>

namespace {

const wchar_t kTextViewClass[] = L"TTextView";

// Reindex estimates widths with this and LineEdges places tab stops with it, so both must use the
// same value.
constexpr int TabColumns = 8;

bool IsHighSurrogate(wchar_t C) { return C >= 0xD800 && C <= 0xDBFF; }
bool IsLowSurrogate(wchar_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

// East Asian wide characters of the basic plane (two columns).
bool IsWide(wchar_t C) {
  return C >= 0x1100 &&
         (C <= 0x115F || (C >= 0x2E80 && C <= 0xA4CF && C != 0x303F) || (C >= 0xAC00 && C <= 0xD7A3) ||
          (C >= 0xF900 && C <= 0xFAFF) || (C >= 0xFE30 && C <= 0xFE4F) || (C >= 0xFF00 && C <= 0xFF60) ||
          (C >= 0xFFE0 && C <= 0xFFE6));
}

// The underscore joins words, so Ctrl+arrows and a double click treat foo_bar as one.
bool IsWordChar(wchar_t C) { return C == L'_' || IsCharAlphaNumericW(C); }
bool IsBlank(wchar_t C) { return C == L' ' || C == L'\t'; }
bool IsBreak(wchar_t C) { return C == L'\r' || C == L'\n'; }

}  // namespace

TTextView::TTextView(TControl* AParent) : TControl(AParent) {
  // The window class has to exist before CreateWnd can use it.
  RegisterPaintedClass(kTextViewClass, IDC_IBEAM);
  CreateWnd(kTextViewClass, WS_TABSTOP | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE, 185, 89);
  UpdateScrollBars();
  MakeContextMenu();
}

// The menu of a read-only edit control: copy the selection, select all. Its
// texts are looked up each time it opens, so it follows the language.
void TTextView::MakeContextMenu() {
  auto* menu = new TPopupMenu(this);
  auto* copy = new TMenuItem(menu);
  copy->OnClick = [this](TObject*) { CopyToClipboard(); };
  menu->Items()->Add(copy);
  auto* all = new TMenuItem(menu);
  all->OnClick = [this](TObject*) { SelectAll(); };
  menu->Items()->Add(all);
  menu->OnPopup = [this, copy, all](TObject*) {
    copy->SetCaption(LoadResString(RN_(L"&Copy")));
    copy->SetEnabled(SelEndPos() > SelStartPos());
    all->SetCaption(LoadResString(RN_(L"Select &All")));
    all->SetEnabled(!FText.empty());
  };
  PopupMenu = menu;
}

// ---- text and lines ----

void TTextView::SetCaption(const std::wstring& Value) { TakeText(std::wstring(Value)); }

void TTextView::TakeText(std::wstring&& Value) {
  FText = std::move(Value);
  // The index is rebuilt before TextChanged, because scroll bars and caret are computed from the
  // line starts.
  Reindex();
  FAnchor = FCaret = 0;
  FTopLine = FLeftPx = 0;
  FWantedX = -1;
  TextChanged();
}

void TTextView::Reindex() {
  // The first line always starts at 0, so even an empty text has one line and LineCount() - 1 is a
  // valid index.
  FLineStarts.assign(1, 0);
  FLineStarts.reserve(FText.size() / 64 + 1);
  // The widest line in average character widths, from above: a tab counts
  // its most (8), a wide character two.
  size_t widest = 0, extra = 0, start = 0;
  const wchar_t* p = FText.data();
  const size_t n = FText.size();
  // For "ab", CR LF, tab, "c" the starts become 0 and 4. The first line counts 3 columns (its CR
  // included), the second 2 characters plus 7 for the tab, so the widest is 9.
  for (size_t i = 0; i < n; ++i) {
    const wchar_t c = p[i];
    if (c == L'\n') {
      widest = std::max(widest, i - start + extra);
      start = i + 1;
      extra = 0;
      FLineStarts.push_back(start);
    } else if (c == L'\t') {
      extra += TabColumns - 1;
    } else if (c >= 0x1100 && IsWide(c)) {
      ++extra;
    }
  }
  widest = std::max(widest, n - start + extra);
  // The cap keeps the product with the average character width in TextWidthPx within an int for
  // widths below 64 pixels.
  FMaxColumns = static_cast<int>(std::min<size_t>(widest, INT_MAX / 64));
  // Widths measured while painting belong to the previous text.
  FMaxWidthPx = 0;
}

void TTextView::TextChanged() {
  UpdateScrollBars();
  UpdateCaret();
  Invalidate();
  // Fired last, so a handler finds index, bars and caret already matching the new text.
  if (OnChange) OnChange(this);
}

// The view points into FText and is valid only until the text changes.
std::wstring_view TTextView::LineView(int Index) const {
  if (Index < 0 || Index >= LineCount()) return {};
  const size_t start = FLineStarts[static_cast<size_t>(Index)];
  size_t end = Index + 1 < LineCount() ? FLineStarts[static_cast<size_t>(Index) + 1] - 1 : FText.size();
  if (end > start && FText[end - 1] == L'\r' && end < FText.size() && FText[end] == L'\n') --end;
  return std::wstring_view(FText).substr(start, end - start);
}

size_t TTextView::LineStart(int Index) const {
  if (Index <= 0) return 0;
  return FLineStarts[std::min(static_cast<size_t>(Index), FLineStarts.size() - 1)];
}

int TTextView::LineOfChar(size_t Pos) const {
  const auto it = std::upper_bound(FLineStarts.begin(), FLineStarts.end(), Pos);
  return std::max(static_cast<int>(it - FLineStarts.begin()) - 1, 0);
}

// ---- selection ----

void TTextView::SetSel(size_t Start, size_t End) {
  // Start may lie after End; the caret then sits at the front of the selection, and SelStartPos
  // and SelEndPos put the two in order.
  FAnchor = std::min(Start, FText.size());
  FCaret = std::min(End, FText.size());
  FWantedX = -1;
  UpdateCaret();
  Invalidate();
}

bool TTextView::CopyToClipboard() const {
  if (SelEndPos() == SelStartPos()) return false;
  return Clipboard().SetAsText(SelText());
}

void TTextView::DeleteSelection() {
  // Read before the erase, as both ends of the selection are set to it afterwards.
  const size_t start = SelStartPos();
  FText.erase(start, SelEndPos() - start);
  Reindex();
  FAnchor = FCaret = start;
  FWantedX = -1;
  // Fewer lines may remain than the old top line needs; ScrollTo clamps it with the new index, so
  // Reindex must come first.
  ScrollTo(FTopLine, FLeftPx);
  TextChanged();
}

size_t TTextView::NextPos(size_t Pos) const {
  if (Pos >= FText.size()) return FText.size();
  const wchar_t c = FText[Pos];
  // In "a", CR LF, "b" the step from 1 leads to 3, so the caret never stops inside a break.
  if ((c == L'\r' && Pos + 1 < FText.size() && FText[Pos + 1] == L'\n') ||
      (IsHighSurrogate(c) && Pos + 1 < FText.size() && IsLowSurrogate(FText[Pos + 1])))
    return Pos + 2;
  return Pos + 1;
}

size_t TTextView::PrevPos(size_t Pos) const {
  if (Pos == 0) return 0;
  Pos = std::min(Pos, FText.size());
  const wchar_t c = FText[Pos - 1];
  if (Pos >= 2 && ((c == L'\n' && FText[Pos - 2] == L'\r') || (IsLowSurrogate(c) && IsHighSurrogate(FText[Pos - 2]))))
    return Pos - 2;
  return Pos - 1;
}

// Pos must not exceed the text length. Without a word character just before Pos, the result is Pos
// itself.
size_t TTextView::WordStart(size_t Pos) const {
  while (Pos > 0 && IsWordChar(FText[Pos - 1])) --Pos;
  return Pos;
}

size_t TTextView::WordEnd(size_t Pos) const {
  while (Pos < FText.size() && IsWordChar(FText[Pos])) ++Pos;
  return Pos;
}

// ---- geometry ----

void TTextView::UpdateMetrics() const {
  if (FMetricsValid) return;
  const TWindowDC dc(FHandle);
  // When measuring fails the previous metrics stay in use, at first 16 and 8, and the next call
  // tries again.
  if (!dc) return;
  const TSelectGuard font(dc.get(), FFont.Handle());
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(dc.get(), &tm)) return;
  // At least 1, because line height and character width are used as divisors.
  FLineHeight = std::max<int>(tm.tmHeight, 1);
  FCharWidth = std::max<int>(tm.tmAveCharWidth, 1);
  FMetricsValid = true;
}

int TTextView::Margin() const {
  UpdateMetrics();
  return std::max(FCharWidth / 4, 1);
}

int TTextView::TextWidthPx() const {
  UpdateMetrics();
  // The column estimate can fall short for wide glyphs, so a wider line met while painting takes
  // over. With 100 columns of 8 pixels and a margin of 2 the width is 804.
  return 2 * Margin() + std::max(FMaxColumns * FCharWidth, FMaxWidthPx);
}

int TTextView::VisibleLines() const {
  UpdateMetrics();
  // A partly visible line does not count: 100 pixels at 16 a line give 6. The minimum of 1 keeps
  // page keys moving in a tiny window.
  return std::max(ClientHeight() / FLineHeight, 1);
}

void TTextView::LineEdges(HDC DC, int Line, size_t MaxChars, int MaxX, std::vector<int>& Edges) const {
  const std::wstring_view s = LineView(Line).substr(0, MaxChars);
  Edges.assign(1, 0);
  if (s.empty()) return;
  std::optional<TWindowDC> own;
  // Declared after the device context, so it is destroyed first, while that context still exists.
  std::optional<TSelectGuard> font;
  if (!DC) {
    own.emplace(FHandle);
    DC = own->get();
    font.emplace(DC, FFont.Handle());
  }
  UpdateMetrics();
  const int tab = TabColumns * FCharWidth;
  std::vector<int> part;
  size_t i = 0;
  while (i < s.size() && Edges.back() <= MaxX) {
    if (s[i] == L'\t') {
      // A tab always advances, even from a stop: with stops every 64 pixels, an edge at 30 goes to
      // 64 and one at 64 goes to 128.
      Edges.push_back((Edges.back() / tab + 1) * tab);
      ++i;
      continue;
    }
    // Measured in pieces, so that a long line stops soon after MaxX.
    const size_t tabAt = std::min(s.find(L'\t', i), s.size());
    const size_t n = std::min<size_t>(tabAt - i, 1024);
    part.resize(n);
    SIZE size{};
    const int base = Edges.back();
    // The widths returned count from the start of the piece, so the piece's base is added below.
    // If the call fails, each character is taken as one average width.
    if (!GetTextExtentExPointW(DC, s.data() + i, static_cast<int>(n), 0, nullptr, part.data(), &size))
      for (size_t k = 0; k < n; ++k) part[k] = static_cast<int>(k + 1) * FCharWidth;
    for (size_t k = 0; k < n; ++k) Edges.push_back(base + part[k]);
    i += n;
  }
}

int TTextView::XOf(size_t Pos) const {
  Pos = std::min(Pos, FText.size());
  const int line = LineOfChar(Pos);
  std::vector<int> edges;
  // Only the characters before Pos are measured, with no pixel limit, so the last edge is the x
  // wanted. A position inside a line break gives the end of the line.
  LineEdges(nullptr, line, Pos - LineStart(line), INT_MAX, edges);
  return edges.back();
}

size_t TTextView::PosOfX(int Line, int X) const {
  const std::wstring_view line = LineView(Line);
  const size_t start = LineStart(Line);
  std::vector<int> edges;
  LineEdges(nullptr, Line, line.size(), X, edges);
  // With edges 0, 8 and 20, X 13 is below the midpoint 14 and gives character 1, while 14 gives
  // the end, 2. An X left of the line gives its start.
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    // The nearer edge of the character; never between the halves of a pair.
    if (X < (edges[i] + edges[i + 1]) / 2) return i > 0 && IsLowSurrogate(line[i]) ? start + i - 1 : start + i;
  }
  return start + edges.size() - 1;
}

size_t TTextView::PosFromPoint(TPoint P) const {
  UpdateMetrics();
  // Rounds down for points above the client area too: at line height 16, Y -1 and -16 give row -1
  // and -17 gives -2. Plain division would turn -1 into row 0.
  const int row = P.Y >= 0 ? P.Y / FLineHeight : -((FLineHeight - 1 - P.Y) / FLineHeight);
  const int line = std::clamp(FTopLine + row, 0, LineCount() - 1);
  return PosOfX(line, P.X - Margin() + FLeftPx);
}

TPoint TTextView::PointFromPos(size_t Pos) const {
  UpdateMetrics();
  // The reverse of PosFromPoint; the point lies outside the client area when the position is
  // scrolled out of view.
  return TPoint(Margin() + XOf(Pos) - FLeftPx, (LineOfChar(Pos) - FTopLine) * FLineHeight);
}

// ---- scrolling ----

void TTextView::UpdateScrollBars() {
  // The flag stops a message raised while the bars are being set from starting a second update
  // inside the first.
  if (!FHandle || FUpdatingBars) return;
  FUpdatingBars = true;
  // The bars always show (disabled when all fits), so the client area never
  // changes size under the view's feet. A bar is set only when it changes,
  // and repainted with the next paint: drawing it at once costs a round
  // trip to the display for every step of a search.
  const int bars[2][3] = {{LineCount() - 1, VisibleLines(), FTopLine},
                          {TextWidthPx() - 1, std::max(ClientWidth(), 1), FLeftPx}};
  bool changed = false;
  for (int i = 0; i < 2; ++i) {
    // FBars starts at -1, which no real page or position has, so the first call sets both bars.
    if (std::equal(bars[i], bars[i] + 3, FBars[i])) continue;
    std::copy(bars[i], bars[i] + 3, FBars[i]);
    changed = true;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    // The range includes its last value, and Windows stops the thumb a page before the end: 100
    // lines with 10 visible give positions 0 to 90, the same limit ScrollTo uses.
    si.nMax = bars[i][0];
    si.nPage = static_cast<UINT>(bars[i][1]);
    si.nPos = bars[i][2];
    SetScrollInfo(FHandle, i == 0 ? SB_VERT : SB_HORZ, &si, FALSE);
  }
  if (changed) RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
  FUpdatingBars = false;
}

void TTextView::ScrollTo(int TopLine, int LeftPx) {
  // The inner maximum keeps the upper limit from falling below 0, which std::clamp does not allow,
  // when the text is shorter than the window.
  TopLine = std::clamp(TopLine, 0, std::max(LineCount() - VisibleLines(), 0));
  LeftPx = std::clamp(LeftPx, 0, std::max(TextWidthPx() - ClientWidth(), 0));
  // Nothing is repainted when the position stays, so callers that changed something else must
  // invalidate themselves.
  if (TopLine == FTopLine && LeftPx == FLeftPx) return;
  FTopLine = TopLine;
  FLeftPx = LeftPx;
  UpdateScrollBars();
  UpdateCaret();
  Invalidate();
}

void TTextView::ScrollLines(int Count) { ScrollTo(FTopLine + Count, FLeftPx); }

void TTextView::ScrollCaret() {
  UpdateMetrics();
  const int line = LineOfChar(FCaret), visible = VisibleLines();
  int top = FTopLine;
  if (line < top) top = line;
  else if (line >= top + visible) top = line - visible + 1;
  // One average character width is kept free to the right of the caret, so it does not stick to
  // the edge.
  const int x = XOf(FCaret), room = std::max(ClientWidth() - 2 * Margin(), FCharWidth);
  int left = FLeftPx;
  if (x < left) left = x;
  else if (x + FCharWidth > left + room) left = x + FCharWidth - room;
  ScrollTo(top, left);
}

void TTextView::ScrollToEnd() {
  SetSel(FText.size(), FText.size());
  ScrollCaret();
}

// ---- caret, keys and mouse ----

void TTextView::UpdateCaret() {
  // Windows has one caret per message queue, so it is moved only while this view owns it.
  if (!FHasCaret) return;
  const TPoint p = PointFromPos(FCaret);
  SetCaretPos(p.X, p.Y);
}

void TTextView::MoveCaret(size_t Pos, bool Extend) {
  FCaret = std::min(Pos, FText.size());
  if (!Extend) FAnchor = FCaret;
  // ScrollCaret may find nothing to scroll and return early, so the caret and the picture are
  // refreshed here in any case.
  ScrollCaret();
  UpdateCaret();
  Invalidate();
}

void TTextView::KeyNavigate(WORD Key, TShiftState Shift) {
  const bool ctrl = (Shift & ssCtrl) != 0, extend = (Shift & ssShift) != 0;
  if (ctrl && (Key == 'A')) {
    SelectAll();
    return;
  }
  if (ctrl && (Key == 'C' || Key == VK_INSERT)) {
    CopyToClipboard();
    return;
  }
  const int line = LineOfChar(FCaret);
  // Up and Down keep the x the caret started from.
  auto toLine = [&](int Target) {
    // The first vertical move stores the x, and later ones reuse it, so crossing a short line does
    // not lose the column. Other caret moves reset it to -1.
    if (FWantedX < 0) FWantedX = XOf(FCaret);
    const int wanted = FWantedX;
    MoveCaret(PosOfX(std::clamp(Target, 0, LineCount() - 1), wanted), extend);
    FWantedX = wanted;
  };
  size_t p = FCaret;
  switch (Key) {
    case VK_UP: toLine(line - 1); return;
    case VK_DOWN: toLine(line + 1); return;
    case VK_PRIOR:
      ScrollLines(-VisibleLines());
      toLine(line - VisibleLines());
      return;
    case VK_NEXT:
      ScrollLines(VisibleLines());
      toLine(line + VisibleLines());
      return;
    case VK_LEFT:
      if (!ctrl) {
        p = PrevPos(p);
      } else {
        while (p > 0 && IsBlank(FText[p - 1])) --p;
        // From position 5 in "foo  bar" the blanks are skipped back to 3, then the word back to 0.
        // Punctuation and line breaks are crossed one step at a time.
        if (p > 0 && IsWordChar(FText[p - 1])) p = WordStart(p);
        else p = PrevPos(p);
      }
      break;
    case VK_RIGHT:
      if (!ctrl) {
        p = NextPos(p);
      } else {
        if (p < FText.size() && IsWordChar(FText[p])) p = WordEnd(p);
        else if (p < FText.size() && !IsBlank(FText[p])) p = NextPos(p);
        // After crossing a line break the caret stops at the start of the next line, before its
        // indentation. The test for an unmoved p comes first, which also keeps p - 1 from being
        // read at position 0.
        if (p == FCaret || !IsBreak(FText[p - 1]))
          while (p < FText.size() && IsBlank(FText[p])) ++p;
      }
      break;
    case VK_HOME: p = ctrl ? 0 : LineStart(line); break;
    // LineView leaves out the break, so End lands before CR LF.
    case VK_END: p = ctrl ? FText.size() : LineStart(line) + LineView(line).size(); break;
    default: return;
  }
  FWantedX = -1;
  MoveCaret(p, extend);
}

// ---- painting ----

void TTextView::Paint(HDC DC) {
  UpdateMetrics();
  const TRect client = ClientRect();
  if (client.Width() <= 0 || client.Height() <= 0) return;
  // Drawn into a bitmap and copied at once: no flicker while scrolling.
  TBitmap buffer(client.Width(), client.Height());
  HDC dc = buffer.Canvas().Handle();
  const TStyle& st = StyleServices();
  const COLORREF back = ColorToRGB(PaintColor()), fore = ColorToRGB(PaintTextColor());
  const COLORREF selBack = ColorToRGB(st.Highlight), selFore = ColorToRGB(st.HighlightText);
  const TSelectGuard font(dc, FFont.Handle());
  SetBkMode(dc, TRANSPARENT);
  auto fill = [dc](const RECT& R, COLORREF Colour) {
    SetBkColor(dc, Colour);
    // Opaque output without any text fills the rectangle with the background colour, so no brush
    // is needed.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &R, nullptr, 0, nullptr);
  };
  fill(RECT{0, 0, client.Width(), client.Height()}, back);
  const size_t selStart = SelStartPos(), selEnd = SelEndPos();
  // base turns an x within a line into a client x; right is the window's right edge in line
  // coordinates, where LineEdges may stop measuring.
  const int base = Margin() - FLeftPx, right = FLeftPx + client.Width();
  const int widthBefore = FMaxWidthPx;
  std::vector<int> edges;
  int y = 0;
  for (int line = FTopLine; line < LineCount() && y < client.Height(); ++line, y += FLineHeight) {
    const std::wstring_view s = LineView(line);
    const size_t start = LineStart(line);
    LineEdges(dc, line, s.size(), right, edges);
    const size_t measured = edges.size() - 1;
    // Only a line measured to its end tells its width; one cut off at the right edge does not.
    if (measured == s.size()) FMaxWidthPx = std::max(FMaxWidthPx, edges.back());
    // From the first character that reaches into view, tab-free runs at their edges.
    const size_t first = static_cast<size_t>(
        std::max<ptrdiff_t>(std::upper_bound(edges.begin(), edges.end(), FLeftPx) - edges.begin() - 1, 0));
    // Text output does not expand tabs, so each run between them is drawn at its own measured
    // edge.
    auto draw = [&](size_t From, size_t To, COLORREF Colour, const RECT& Clip) {
      SetTextColor(dc, Colour);
      for (size_t i = From; i < To;) {
        if (s[i] == L'\t') {
          ++i;
          continue;
        }
        size_t j = i;
        while (j < To && s[j] != L'\t') ++j;
        ExtTextOutW(dc, base + edges[i], y, ETO_CLIPPED, &Clip, s.data() + i, static_cast<UINT>(j - i), nullptr);
        i = j;
      }
    };
    const RECT row{0, y, client.Width(), y + FLineHeight};
    // For a line that ends left of the view first equals measured, and nothing is drawn.
    draw(first, measured, fore, row);
    // The selected part of the line over it.
    const size_t a = std::clamp(selStart, start, start + measured) - start;
    // Limits the selection to this line: with start 100 and 20 characters measured, a selection
    // from 90 to 105 gives 0 to 5. A line outside the selection gives a equal to b.
    const size_t b = std::clamp(selEnd, start, start + measured) - start;
    if (a < b) {
      const RECT sel{base + edges[a], y, base + edges[b], y + FLineHeight};
      fill(sel, selBack);
      // The fill has covered the normal text, so the selected characters are drawn again, clipped
      // to the selection.
      draw(std::max(a, first), b, selFore, sel);
    }
  }
  BitBlt(DC, 0, 0, client.Width(), client.Height(), dc, 0, 0, SRCCOPY);
  // Done once after all lines. Painting only ever widens the value, so the repaint this can cause
  // does not repeat without end.
  if (FMaxWidthPx != widthBefore) UpdateScrollBars();
}

LRESULT TTextView::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  if (LRESULT r = 0; PaintedControlMessage(FHandle, Msg, [this](HDC DC) { Paint(DC); }, r)) return r;
  switch (Msg) {
    case WM_SETFONT:
      // Line height, character width and the measured maximum all came from the old font.
      FMetricsValid = false;
      FMaxWidthPx = 0;
      UpdateScrollBars();
      if (FHasCaret) {
        UpdateMetrics();
        // The caret's height is fixed when it is created, so a new font needs a new caret, which
        // starts hidden.
        CreateCaret(FHandle, nullptr, 1, FLineHeight);
        ShowCaret(FHandle);
        UpdateCaret();
      }
      Invalidate();
      return 0;
    case WM_SIZE: {
      const LRESULT r = TControl::WndProc(Msg, W, L);
      UpdateScrollBars();
      // A taller window lowers the last possible top line: with 100 lines, going from 10 to 20
      // visible moves the top from 90 to 80.
      ScrollTo(FTopLine, FLeftPx);
      Invalidate();
      return r;
    }
    case WM_SETFOCUS:
      UpdateMetrics();
      CreateCaret(FHandle, nullptr, 1, FLineHeight);
      // Set before UpdateCaret, which does nothing without it.
      FHasCaret = true;
      UpdateCaret();
      ShowCaret(FHandle);
      break;
    case WM_KILLFOCUS:
      if (FHasCaret) DestroyCaret();
      FHasCaret = false;
      break;
    case WM_KEYDOWN:
      KeyNavigate(static_cast<WORD>(W), KeyboardShiftState());
      return 0;
    case WM_LBUTTONDOWN: {
      // Focus comes first, so that the caret normally exists by the time MoveCaret places it.
      if (CanFocus()) ::SetFocus(FHandle);
      const TPoint p(static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
      FWantedX = -1;
      MoveCaret(PosFromPoint(p), (W & MK_SHIFT) != 0);
      FDragging = true;
      // Capture keeps mouse moves coming when a drag leaves the window, which lets the selection
      // grow beyond the visible lines.
      SetCapture(FHandle);
      break;
    }
    case WM_MOUSEMOVE:
      if (FDragging && (W & MK_LBUTTON)) {
        // The casts to short keep the sign: above or left of the window the coordinates are
        // negative, and -1 would otherwise read as 65535.
        const TPoint p(static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
        MoveCaret(PosFromPoint(p), true);
      }
      break;
    case WM_LBUTTONUP:
      if (FDragging) {
        // Cleared before the release, which itself sends WM_CAPTURECHANGED.
        FDragging = false;
        ReleaseCapture();
      }
      break;
    case WM_CAPTURECHANGED:
      FDragging = false;
      break;
    case WM_LBUTTONDBLCLK: {
      const TPoint p(static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
      const size_t at = PosFromPoint(p);
      size_t from = WordStart(at), to = WordEnd(at);
      // Away from a word one character is selected instead; at the end of the text the selection
      // stays empty.
      if (from == to) to = NextPos(at);
      FAnchor = from;
      MoveCaret(to, true);
      break;
    }
    case WM_CONTEXTMENU:
      // From the keyboard: at the caret, as an edit control opens it.
      if (L == -1 && PopupMenu) {
        const TPoint p = ClientToScreen(PointFromPos(FCaret));
        // One line height lower, so the menu opens under the caret's line instead of covering it.
        return TControl::WndProc(Msg, W, MAKELPARAM(p.X, p.Y + FLineHeight));
      }
      break;
    case WM_MOUSEWHEEL: {
      UINT perNotch = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
      // Fine-grained wheels send parts of a notch, which add up here: three deltas of 40 make one
      // notch. The remainder keeps its sign, so -150 scrolls one notch and leaves -30.
      FWheelDelta += static_cast<short>(HIWORD(W));
      const int notches = FWheelDelta / WHEEL_DELTA;
      FWheelDelta %= WHEEL_DELTA;
      if (notches != 0) {
        const int lines = perNotch == WHEEL_PAGESCROLL ? VisibleLines() : static_cast<int>(perNotch);
        // A positive delta means the wheel turned away from the user, which scrolls up, hence the
        // minus.
        ScrollLines(-notches * lines);
      }
      return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      const int bar = Msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
      UpdateMetrics();
      const int step = bar == SB_VERT ? 1 : FCharWidth;
      // A horizontal page leaves one character width of overlap, so the reader keeps their place.
      const int page = bar == SB_VERT ? VisibleLines() : std::max(ClientWidth() - FCharWidth, FCharWidth);
      const int pos = ScrollRequestPos(FHandle, bar, W, step, page);
      if (bar == SB_VERT) ScrollTo(pos, FLeftPx);
      else ScrollTo(FTopLine, pos);
      return 0;
    }
  }
  return TControl::WndProc(Msg, W, L);
}
