/*
 * Implements a grid control with uniform cells, fixed leading rows and columns, one selected cell
 * and scrolling by whole cells. WndProc turns keys and clicks into MoveTo, which asks OnSelectCell
 * and then scrolls the cell into view, while the wheel and scroll bars go to ScrollBy and leave
 * the selection alone. FTopRow and FLeftCol name the first scrolling row and column shown, and
 * CellRect, MouseToCell and Paint derive positions from them. Changes to counts or sizes must be
 * followed by UpdateScrollBars, as the bars are computed from those fields.
 */
#include "platform/forms/Grids.h"
#include "platform/forms/PaintedControl.h"
#include "platform/rtl/Handles.h"

#include <algorithm>

namespace {

const wchar_t kGridClass[] = L"TDrawGrid";

// The line lies to the right of and below each cell, outside its CellRect, so cells repeat every
// width + 1 pixels.
constexpr int GridLineWidth = 1;

}  // namespace

TDrawGrid::TDrawGrid(TControl* AParent) : TControl(AParent) {
  RegisterPaintedClass(kGridClass, IDC_ARROW);
  CreateWnd(kGridClass, WS_TABSTOP | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE, 320, 120);
  UpdateScrollBars();
}

void TDrawGrid::SetColCount(int Value) {
  // Leaves at least one scrolling column, which keeps the clamp in MoveTo valid. The count is
  // stored first because MoveTo limits the selection by it.
  FColCount = std::max(Value, FFixedCols + 1);
  MoveTo(FCol, FRow);
  UpdateScrollBars();
  Invalidate();
}

void TDrawGrid::SetRowCount(int Value) {
  FRowCount = std::max(Value, FFixedRows + 1);
  MoveTo(FCol, FRow);
  UpdateScrollBars();
  Invalidate();
}

void TDrawGrid::SetFixedCols(int Value) {
  // With 5 columns, a request for 7 fixed ones gives 4, so one can still scroll. The first visible
  // column is then pushed past the fixed ones.
  FFixedCols = std::clamp(Value, 0, FColCount - 1);
  FLeftCol = std::max(FLeftCol, FFixedCols);
  MoveTo(FCol, FRow);
  UpdateScrollBars();
  Invalidate();
}

void TDrawGrid::SetFixedRows(int Value) {
  FFixedRows = std::clamp(Value, 0, FRowCount - 1);
  FTopRow = std::max(FTopRow, FFixedRows);
  MoveTo(FCol, FRow);
  UpdateScrollBars();
  Invalidate();
}

void TDrawGrid::SetDefaultColWidth(int Value) {
  FColWidth = std::max(Value, 1);
  UpdateScrollBars();
  Invalidate();
}

void TDrawGrid::SetDefaultRowHeight(int Value) {
  FRowHeight = std::max(Value, 1);
  UpdateScrollBars();
  Invalidate();
}

// Scales by M / D with rounding, so a width of 64 at 120 / 96 becomes 80. The minimum of 1 keeps
// cells from vanishing.
void TDrawGrid::ChangeScale(int M, int D) {
  FColWidth = std::max(MulDiv(FColWidth, M, D), 1);
  FRowHeight = std::max(MulDiv(FRowHeight, M, D), 1);
  UpdateScrollBars();
}

// Counts only rows that fit completely: a client height of 120 with one fixed row and rows of 24
// leaves 95 pixels, and 95 / 25 is 3. At least 1 is returned, so paging always moves.
int TDrawGrid::VisibleRows() const {
  const int free = ClientHeight() - FFixedRows * (FRowHeight + GridLineWidth);
  return std::max(free / (FRowHeight + GridLineWidth), 1);
}

int TDrawGrid::VisibleCols() const {
  const int free = ClientWidth() - FFixedCols * (FColWidth + GridLineWidth);
  return std::max(free / (FColWidth + GridLineWidth), 1);
}

// Out-of-range targets are clamped, so callers needn't check. Returns true only if the selection
// changed; choosing the current cell just scrolls it into view, without asking OnSelectCell. The
// handler runs before FCol and FRow change and can refuse the move.
bool TDrawGrid::MoveTo(int ACol, int ARow) {
  ACol = std::clamp(ACol, FFixedCols, FColCount - 1);
  ARow = std::clamp(ARow, FFixedRows, FRowCount - 1);
  if (ACol == FCol && ARow == FRow) {
    ScrollInView();
    return false;
  }
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
  if (!can) return false;
  FCol = ACol;
  FRow = ARow;
  ScrollInView();
  Invalidate();
  return true;
}

void TDrawGrid::ScrollInView() {
  const int rows = VisibleRows(), cols = VisibleCols();
  int top = FTopRow, left = FLeftCol;
  if (FRow < top) top = FRow;
  // With 5 visible rows from row 1, selecting row 8 makes the top 4, so rows 4 to 8 show. The
  // clamps below then avoid empty space after the last row or column.
  if (FRow >= top + rows) top = FRow - rows + 1;
  if (FCol < left) left = FCol;
  if (FCol >= left + cols) left = FCol - cols + 1;
  top = std::clamp(top, FFixedRows, std::max(FFixedRows, FRowCount - rows));
  left = std::clamp(left, FFixedCols, std::max(FFixedCols, FColCount - cols));
  if (top != FTopRow || left != FLeftCol) {
    FTopRow = top;
    FLeftCol = left;
    UpdateScrollBars();
    Invalidate();
  }
}

void TDrawGrid::UpdateScrollBars() {
  if (!FHandle || FUpdatingBars) return;
  // Showing or hiding a bar resizes the client area, which comes back here.
  FUpdatingBars = true;
  for (int bar : {SB_VERT, SB_HORZ}) {
    const bool vert = bar == SB_VERT;
    const int scrolled = vert ? FRowCount - FFixedRows : FColCount - FFixedCols;
    const int page = vert ? VisibleRows() : VisibleCols();
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range is inclusive and leaves out the fixed part. With 10 rows, 1 fixed and 5 visible,
    // it is 0 to 8 and the furthest position is 4, which is FTopRow 5, the same limit ScrollBy
    // uses.
    si.nMax = scrolled - 1;
    si.nPage = static_cast<UINT>(std::min(page, scrolled));
    si.nPos = (vert ? FTopRow - FFixedRows : FLeftCol - FFixedCols);
    ShowScrollBar(FHandle, bar, page < scrolled);
    SetScrollInfo(FHandle, bar, &si, TRUE);
  }
  FUpdatingBars = false;
}

void TDrawGrid::ScrollBy(int Bar, int Delta) {
  if (Bar == SB_VERT) {
    const int top = std::clamp(FTopRow + Delta, FFixedRows, std::max(FFixedRows, FRowCount - VisibleRows()));
    if (top == FTopRow) return;
    FTopRow = top;
  } else {
    const int left = std::clamp(FLeftCol + Delta, FFixedCols, std::max(FFixedCols, FColCount - VisibleCols()));
    if (left == FLeftCol) return;
    FLeftCol = left;
  }
  UpdateScrollBars();
  Invalidate();
}

// Returns an empty rectangle for a cell that is scrolled away or outside the client area; a partly
// visible cell keeps its full size. With one fixed column, width 64 and FLeftCol 3, column 3
// starts at 65 and column 2 is empty.
TRect TDrawGrid::CellRect(int ACol, int ARow) const {
  if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount) return TRect();
  const int pitchX = FColWidth + GridLineWidth, pitchY = FRowHeight + GridLineWidth;
  int x, y;
  if (ACol < FFixedCols) {
    x = ACol * pitchX;
  } else {
    if (ACol < FLeftCol) return TRect();
    x = (FFixedCols + ACol - FLeftCol) * pitchX;
  }
  if (ARow < FFixedRows) {
    y = ARow * pitchY;
  } else {
    if (ARow < FTopRow) return TRect();
    y = (FFixedRows + ARow - FTopRow) * pitchY;
  }
  const TRect client = ClientRect();
  if (x >= client.Right || y >= client.Bottom) return TRect();
  return TRect(x, y, x + FColWidth, y + FRowHeight);
}

bool TDrawGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const {
  // Needed before the division, which rounds towards zero and would place -5 in cell 0.
  if (X < 0 || Y < 0) return false;
  const int pitchX = FColWidth + GridLineWidth, pitchY = FRowHeight + GridLineWidth;
  int c = X / pitchX, r = Y / pitchY;
  // Undoes the shift in CellRect: with a pitch of 65, one fixed column and FLeftCol 3, X = 140
  // falls in slot 2, which is column 4.
  if (c >= FFixedCols) c = c - FFixedCols + FLeftCol;
  if (r >= FFixedRows) r = r - FFixedRows + FTopRow;
  if (c >= FColCount || r >= FRowCount) return false;
  ACol = c;
  ARow = r;
  return true;
}

void TDrawGrid::DrawCell(int ACol, int ARow, TCanvas& Canvas, const TRect& Rect, TGridDrawState State) {
  const TStyle& st = StyleServices();
  if (State & gdFixed) {
    Canvas.BrushColor = st.SystemColor(clBtnFace);
    Canvas.Font.Color = st.FontColor(sfButtonTextNormal);
  } else if (State & gdSelected) {
    Canvas.BrushColor = st.Highlight;
    Canvas.Font.Color = st.HighlightText;
  } else {
    Canvas.BrushColor = PaintColor();
    Canvas.Font.Color = PaintTextColor();
  }
  Canvas.FillRect(Rect);
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, Canvas, Rect, State);
  // Drawn after OnDrawCell so that the handler's painting can't cover it.
  if (State & gdFocused) Canvas.DrawFocusRect(Rect);
}

void TDrawGrid::Paint(HDC DC) {
  const TRect client = ClientRect();
  if (client.Width() <= 0 || client.Height() <= 0) return;
  TBitmap buffer(client.Width(), client.Height());
  TCanvas& c = buffer.Canvas();
  const TStyle& st = StyleServices();
  c.BrushColor = PaintColor();
  c.FillRect(client);
  const bool focused = Focused();
  auto drawRow = [&](int Row) {
    auto drawCol = [&](int Col) {
      const TRect r = CellRect(Col, Row);
      if (r.Width() <= 0) return;
      TGridDrawState state = 0;
      if (Col < FFixedCols || Row < FFixedRows) state |= gdFixed;
      else if (Col == FCol && Row == FRow) {
        state |= gdSelected;
        if (focused) state |= gdFocused;
      }
      // Reset for each cell, since DrawCell and its handler may change the canvas font.
      c.Font = FFont;
      DrawCell(Col, Row, c, r, state);
      c.PenColor = (state & gdFixed) ? st.SystemColor(clBtnShadow) : st.Color(scBorder);
      c.MoveTo(r.Right, r.Top);
      c.LineTo(r.Right, r.Bottom);
      // LineTo leaves out its end pixel, so aiming one left of the cell covers its whole width.
      c.LineTo(r.Left - 1, r.Bottom);
    };
    for (int col = 0; col < FFixedCols; ++col) drawCol(col);
    for (int col = FLeftCol; col < FColCount; ++col) {
      if (CellRect(col, Row).Width() <= 0) break;
      drawCol(col);
    }
  };
  for (int row = 0; row < FFixedRows; ++row) drawRow(row);
  for (int row = FTopRow; row < FRowCount; ++row) {
    // Tests the first scrolling column, because CellRect is also empty for a column scrolled out
    // of view.
    if (CellRect(FFixedCols < FColCount ? FLeftCol : 0, row).Height() <= 0) break;
    drawRow(row);
  }
  BitBlt(DC, 0, 0, client.Width(), client.Height(), c.Handle(), 0, 0, SRCCOPY);
}

void TDrawGrid::KeyNavigate(WORD Key) {
  int col = FCol, row = FRow;
  switch (Key) {
    case VK_LEFT: --col; break;
    case VK_RIGHT: ++col; break;
    case VK_UP: --row; break;
    case VK_DOWN: ++row; break;
    case VK_PRIOR: row -= VisibleRows(); break;
    case VK_NEXT: row += VisibleRows(); break;
    case VK_HOME: col = FFixedCols; break;
    case VK_END: col = FColCount - 1; break;
    default: return;
  }
  // The steps above may leave the grid's range; MoveTo clamps them.
  MoveTo(col, row);
}

LRESULT TDrawGrid::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  if (LRESULT r = 0; PaintedControlMessage(FHandle, Msg, [this](HDC DC) { Paint(DC); }, r)) return r;
  switch (Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate();
      break;
    case WM_SIZE: {
      LRESULT r = TControl::WndProc(Msg, W, L);
      // The base class handles the new size first. The bars and the selected cell's visibility are
      // then worked out again, as fewer cells may fit.
      UpdateScrollBars();
      ScrollInView();
      Invalidate();
      return r;
    }
    case WM_KEYDOWN:
      KeyNavigate(static_cast<WORD>(W));
      return 0;
    case WM_LBUTTONDOWN: {
      if (CanFocus()) ::SetFocus(FHandle);
      int col = 0, row = 0;
      // The casts keep the sign, as mouse coordinates can be negative. Clicks on fixed cells don't
      // select, but still reach the base class below.
      if (MouseToCell(static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)), col, row) &&
          col >= FFixedCols && row >= FFixedRows) {
        MoveTo(col, row);
        Click();
      }
      break;
    }
    case WM_MOUSEWHEEL:
      // Only the sign of the wheel movement counts: three rows per message.
      ScrollBy(SB_VERT, static_cast<short>(HIWORD(W)) > 0 ? -3 : 3);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
      const int bar = Msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
      const int page = bar == SB_VERT ? VisibleRows() : VisibleCols();
      const int now = bar == SB_VERT ? FTopRow - FFixedRows : FLeftCol - FFixedCols;
      // Scroll bar positions start at 0 after the fixed part, so the difference from the current
      // position is the number of cells to move.
      ScrollBy(bar, ScrollRequestPos(FHandle, bar, W, 1, page) - now);
      return 0;
    }
  }
  return TControl::WndProc(Msg, W, L);
}
