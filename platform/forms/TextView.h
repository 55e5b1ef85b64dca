// A read-only view of a large text such as a log, drawn by the control
// itself.
//
// The view holds the text once, with the start of every line, and draws only
// the lines in view: a text of millions of lines loads, scrolls and jumps at
// once, where an edit control would lay out the whole text and copy it
// several times. Lines end at LF; a CR before it belongs to the break.
// Positions count characters of the text (CR LF counts 2), as an edit
// control's do.
//
// Text is measured with the font, and only for the lines in view; a tab
// goes to the next multiple of 8 average character widths. The view has a
// selection (anchor and caret), the keyboard of a read-only edit control
// (arrows, Home, End, pages, Ctrl for words and the text's ends, Shift to
// select, Ctrl+A, Ctrl+C and Ctrl+Insert to copy), the mouse (click,
// Shift+click, drag, double click for a word), the wheel and a context menu
// (Copy, Select All) unless the owner gives it a PopupMenu of its own.
// Colours come from the active style at paint time; the font scales with the
// form.
#pragma once
#include "platform/forms/Forms.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

class TTextView : public TControl {
 public:
  explicit TTextView(TControl* AParent);

  // The whole text; SetCaption copies it, TakeText takes it over. Both put
  // the caret at the start, scroll to the top and fire OnChange.
  std::wstring Caption() const override { return FText; }
  void SetCaption(const std::wstring& Value) override;
  void TakeText(std::wstring&& Value);
  const std::wstring& Content() const { return FText; }

  // Lines as the edit control counts them: a text ending in a break has an
  // empty last line.
  int LineCount() const { return static_cast<int>(FLineStarts.size()); }
  // Line Index without its break (empty when out of range).
  std::wstring Line(int Index) const { return std::wstring(LineView(Index)); }
  std::wstring_view LineView(int Index) const;
  // First character of a line (clamped to the text), and the line of a character.
  size_t LineStart(int Index) const;
  int LineOfChar(size_t Pos) const;

  // The selection runs from the anchor Start to the caret End (clamped to
  // the text); it does not scroll.
  void SetSel(size_t Start, size_t End);
  size_t SelStartPos() const { return std::min(FAnchor, FCaret); }
  size_t SelEndPos() const { return std::max(FAnchor, FCaret); }
  size_t CaretPos() const { return FCaret; }
  std::wstring SelText() const { return FText.substr(SelStartPos(), SelEndPos() - SelStartPos()); }
  // The line of the selection's start (the caret's without a selection).
  int CaretLine() const { return LineOfChar(SelStartPos()); }
  void SelectAll() { SetSel(0, FText.size()); }
  // Puts the selection on the clipboard; false when there is none or the
  // clipboard cannot be opened.
  bool CopyToClipboard() const;
  // Removes the selected text (the view's owner edits; the user cannot).
  void DeleteSelection();

  // Scrolls as little as needed to show the caret.
  void ScrollCaret();
  // Scrolls by Count lines (negative: up).
  void ScrollLines(int Count);
  int FirstVisibleLine() const { return FTopLine; }
  // Lines that fit the client area wholly (at least one).
  int VisibleLines() const;
  // The caret to the end of the text, scrolled into view.
  void ScrollToEnd();
  // The character nearest to a client point (hit test of the mouse).
  size_t PosFromPoint(TPoint P) const;
  // The client position of the top left of a character.
  TPoint PointFromPos(size_t Pos) const;

  TNotifyEvent OnChange;

  bool TranslatesCaption() const override { return false; }

 protected:
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  TStyleColor DefaultColorElement() const override { return scEdit; }
  TStyleFont DefaultFontElement() const override { return sfEditBoxTextNormal; }

 private:
  void MakeContextMenu();
  // Indexes the lines of FText.
  void Reindex();
  void TextChanged();
  void Paint(HDC DC);
  void UpdateMetrics() const;
  void UpdateScrollBars();
  void ScrollTo(int TopLine, int LeftPx);
  void UpdateCaret();
  // Moves the caret (extending the selection with Extend) and shows it.
  void MoveCaret(size_t Pos, bool Extend);
  void KeyNavigate(WORD Key, TShiftState Shift);
  // The left edges of the first characters of Line (pixels from the start
  // of the line; one more than characters, the last is the end of the last
  // one): up to MaxChars characters, or up to the first whose end passes
  // MaxX.
  // DC has the view's font selected (nullptr: the view's own).
  void LineEdges(HDC DC, int Line, size_t MaxChars, int MaxX, std::vector<int>& Edges) const;
  // The x of Pos within its line, and the position in Line whose left edge
  // is nearest to X (both pixels from the start of the line).
  int XOf(size_t Pos) const;
  size_t PosOfX(int Line, int X) const;
  // The position one character after (before) Pos: CR LF and surrogate
  // pairs are one step.
  size_t NextPos(size_t Pos) const;
  size_t PrevPos(size_t Pos) const;
  size_t WordStart(size_t Pos) const;
  size_t WordEnd(size_t Pos) const;
  int Margin() const;
  int TextWidthPx() const;

  std::wstring FText;
  std::vector<size_t> FLineStarts{0};
  int FMaxColumns = 0;  // an upper bound of the widest line, in columns
  // The width the horizontal bar offers: from FMaxColumns, widened when a
  // line drawn turns out wider.
  mutable int FMaxWidthPx = 0;
  size_t FAnchor = 0, FCaret = 0;
  int FTopLine = 0, FLeftPx = 0;
  int FWantedX = -1;  // kept while Up and Down move the caret
  int FWheelDelta = 0;
  bool FDragging = false;
  bool FHasCaret = false;
  bool FUpdatingBars = false;
  int FBars[2][3] = {{-1, -1, -1}, {-1, -1, -1}};  // range, page and position last set
  mutable bool FMetricsValid = false;
  mutable int FLineHeight = 16, FCharWidth = 8;
};
