// A grid of cells that its owner draws (the class library's TDrawGrid).
//
// Fixed rows and columns (headers) stay at the top and left while the rest
// scrolls. One cell is current: a click, the arrow keys, Home, End, Page Up
// and Page Down move it within the non-fixed cells, and the grid scrolls to
// keep it in view. Each cell is painted by OnDrawCell onto a canvas whose
// background is already filled in the style's colours (button face for
// fixed cells, highlight for the current one); grid lines follow each cell.
// Painting goes through a bitmap, so the grid does not flicker.
#pragma once
#include "platform/forms/Forms.h"

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TFlags<TGridDrawStateItem>;
TGridDrawState FlagSetOf(TGridDrawStateItem);

using TDrawCellEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, TCanvas& Canvas, const TRect& Rect, TGridDrawState State)>;
using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;

class TDrawGrid : public TControl {
 public:
  explicit TDrawGrid(TControl* AParent);

  int ColCount() const { return FColCount; }
  int RowCount() const { return FRowCount; }
  void SetColCount(int Value);
  void SetRowCount(int Value);
  int FixedCols() const { return FFixedCols; }
  int FixedRows() const { return FFixedRows; }
  void SetFixedCols(int Value);
  void SetFixedRows(int Value);
  int DefaultColWidth() const { return FColWidth; }
  int DefaultRowHeight() const { return FRowHeight; }
  void SetDefaultColWidth(int Value);
  void SetDefaultRowHeight(int Value);

  // The current cell.
  int Col() const { return FCol; }
  int Row() const { return FRow; }
  void SetCol(int Value) { MoveTo(Value, FRow); }
  void SetRow(int Value) { MoveTo(FCol, Value); }
  // Moves the current cell (kept inside the non-fixed cells) and scrolls it
  // into view; OnSelectCell may refuse. False when the cell did not change.
  bool MoveTo(int ACol, int ARow);
  // The first scrolled row and column shown after the fixed ones.
  int TopRow() const { return FTopRow; }
  int LeftCol() const { return FLeftCol; }

  // The rectangle of a cell in client coordinates (grid line excluded);
  // empty when the cell is out of view.
  TRect CellRect(int ACol, int ARow) const;
  // The cell at a client point; false when there is none.
  bool MouseToCell(int X, int Y, int& ACol, int& ARow) const;

  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;

  bool TranslatesCaption() const override { return false; }

 protected:
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  void ChangeScale(int M, int D) override;
  TStyleColor DefaultColorElement() const override { return scEdit; }
  TStyleFont DefaultFontElement() const override { return sfEditBoxTextNormal; }
  // Draws one cell: background, OnDrawCell, focus rectangle.
  virtual void DrawCell(int ACol, int ARow, TCanvas& Canvas, const TRect& Rect, TGridDrawState State);

 private:
  void Paint(HDC DC);
  void KeyNavigate(WORD Key);
  void ScrollBy(int Bar, int Delta);
  void ScrollInView();
  void UpdateScrollBars();
  // Scrolled rows (columns) that fit after the fixed ones, at least one.
  int VisibleRows() const;
  int VisibleCols() const;

  int FColCount = 5, FRowCount = 5;
  int FFixedCols = 1, FFixedRows = 1;
  int FColWidth = 64, FRowHeight = 24;
  int FCol = 1, FRow = 1;
  int FTopRow = 1, FLeftCol = 1;
  bool FUpdatingBars = false;
};
