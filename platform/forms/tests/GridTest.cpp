// The draw grid: geometry of fixed and scrolled cells, the current cell by
// mouse and keys, double click, and what OnDrawCell is asked to paint.
#include "platform/forms/Grids.h"
#include "platform/forms/tests/Snapshot.h"
#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

void PressKey(HWND Wnd, WORD Key) {
  PostMessageW(Wnd, WM_KEYDOWN, Key, 1);
  PostMessageW(Wnd, WM_KEYUP, Key, 0xC0000001);
  Application->ProcessMessages();
}

// A 17 x 17 grid of 20-pixel cells (a header row and column) showing about
// ten rows: the shape of the character table.
struct TGridForm {
  TFormPtr<TForm> Form = MakeForm<TForm>();
  TDrawGrid* Grid;
  TGridForm() {
    Form->SetClientSize(420, 240);
    Grid = new TDrawGrid(Form.get());
    Grid->SetBounds(5, 5, 391, 200);
    Grid->SetDefaultColWidth(20);
    Grid->SetDefaultRowHeight(20);
    Grid->SetColCount(17);
    Grid->SetRowCount(17);
  }
};

TEST(FormsGrid, CellsOfTheFixedAndTheScrolledPart) {
  TGridForm g;
  TDrawGrid& grid = *g.Grid;
  EXPECT_EQ(grid.Col(), 1);
  EXPECT_EQ(grid.Row(), 1);
  // Cells with a one-pixel line after each.
  EXPECT_EQ(grid.CellRect(0, 0), TRect(0, 0, 20, 20));
  EXPECT_EQ(grid.CellRect(2, 3), TRect(42, 63, 62, 83));
  int col = -1, row = -1;
  ASSERT_TRUE(grid.MouseToCell(50, 70, col, row));
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(2, 3));
  // The last row is out of view until the grid scrolls there; the header
  // row stays.
  EXPECT_EQ(grid.CellRect(5, 16).Width(), 0);
  grid.MoveTo(5, 16);
  EXPECT_GT(grid.TopRow(), 1);
  EXPECT_GT(grid.CellRect(5, 16).Height(), 0);
  EXPECT_EQ(grid.CellRect(5, 0), TRect(105, 0, 125, 20));
  EXPECT_EQ(grid.CellRect(5, 1).Width(), 0);
  ASSERT_TRUE(grid.MouseToCell(90, 25, col, row));
  EXPECT_EQ(row, grid.TopRow());
  // The current cell never goes into the header or beyond the grid.
  grid.MoveTo(0, 40);
  EXPECT_EQ(std::make_pair(grid.Col(), grid.Row()), std::make_pair(1, 16));
}

TEST(FormsGrid, MouseAndKeysMoveTheCurrentCell) {
  TGridForm g;
  TDrawGrid& grid = *g.Grid;
  int clicks = 0, doubleClicks = 0;
  grid.OnClick = [&](TObject*) { ++clicks; };
  grid.OnDblClick = [&](TObject*) { ++doubleClicks; };
  g.Form->Show();
  const TRect cell = grid.CellRect(4, 3);
  const LPARAM at = MAKELPARAM(cell.Left + 5, cell.Top + 5);
  grid.Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
  grid.Perform(WM_LBUTTONUP, 0, at);
  EXPECT_EQ(std::make_pair(grid.Col(), grid.Row()), std::make_pair(4, 3));
  EXPECT_EQ(clicks, 1);
  grid.Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  EXPECT_EQ(doubleClicks, 1);
  // A click on a header cell moves nothing.
  grid.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(std::make_pair(grid.Col(), grid.Row()), std::make_pair(4, 3));
  EXPECT_EQ(clicks, 1);

  const struct {
    WORD Key;
    int Col, Row;
  } keys[] = {{VK_RIGHT, 5, 3}, {VK_DOWN, 5, 4}, {VK_LEFT, 4, 4}, {VK_UP, 4, 3},  {VK_HOME, 1, 3},
              {VK_LEFT, 1, 3},  {VK_END, 16, 3}, {VK_RIGHT, 16, 3}, {VK_UP, 16, 2}, {VK_UP, 16, 1}, {VK_UP, 16, 1}};
  for (const auto& k : keys) {
    PressKey(grid.Handle(), k.Key);
    EXPECT_EQ(std::make_pair(grid.Col(), grid.Row()), std::make_pair(k.Col, k.Row)) << "key " << k.Key;
  }
  // OnSelectCell can refuse a cell.
  grid.OnSelectCell = [](TObject*, int ACol, int, bool& CanSelect) { CanSelect = ACol != 15; };
  PressKey(grid.Handle(), VK_LEFT);
  EXPECT_EQ(grid.Col(), 16);
  g.Form->Hide();
}

TEST(FormsGrid, OwnerDrawsEveryVisibleCellWithItsState) {
  TGridForm g;
  TDrawGrid& grid = *g.Grid;
  std::map<std::pair<int, int>, TGridDrawState> drawn;
  grid.OnDrawCell = [&](TObject*, int ACol, int ARow, TCanvas& Canvas, const TRect& Rect, TGridDrawState State) {
    drawn[{ACol, ARow}] = State;
    if (ACol == 2 && ARow == 2) {
      Canvas.BrushColor = RGB(0, 0, 255);
      Canvas.FillRect(Rect);
    }
  };
  grid.MoveTo(3, 2);
  g.Form->Show();
  const testsupport::TSnapshot shot = testsupport::SaveSnapshot(*g.Form, L"grid");
  ASSERT_FALSE(shot.Picture.Empty());
  EXPECT_TRUE(drawn.at({0, 0}) & gdFixed);
  EXPECT_TRUE(drawn.at({5, 0}) & gdFixed);
  EXPECT_TRUE(drawn.at({0, 5}) & gdFixed);
  EXPECT_TRUE(drawn.at({3, 2}) & gdSelected);
  EXPECT_FALSE(drawn.at({2, 2}) & (gdSelected | gdFixed));
  EXPECT_EQ(drawn.count({1, 16}), 0u);  // out of view
  // The cell the owner painted shows in the picture.
  const TRect cell = grid.CellRect(2, 2);
  const TPoint inGrid = grid.ClientToScreen(TPoint(cell.Left + 10, cell.Top + 10));
  RECT w{};
  GetWindowRect(g.Form->Handle(), &w);
  EXPECT_EQ(shot.Picture.At(inGrid.X - w.left, inGrid.Y - w.top), 0x0000FFu);
  g.Form->Hide();
}

}  // namespace
