// TCharTableDialog: the characters 0 to 255 of a font in a 16 x 16 table
// under a header row and column of hexadecimal numbers. A click, the arrow
// keys or a hexadecimal value typed into "Hex value:" choose a character;
// a double click or "Select" answers its code, Cancel 0.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/Grids.h"
#include "platform/forms/StdCtrls.h"
#include <string>

class TCharTableDialog : public TSuiteDialog {
 public:
  TCharTableDialog();
  // The code of the chosen character; 0 when cancelled.
  int Execute(TPoint APos, const std::wstring& FontName);
  // The code of the current cell.
  int CharCode() const;
  // Cell (column c, row r, 1 to 16) holds code (r - 1) x 16 + (c - 1).
  static int CodeOfCell(int ACol, int ARow) { return (ARow - 1) * 16 + (ACol - 1); }

  TDrawGrid* CharGrid;
  TLabeledEdit* leValue;
  TButton* btnSelect;
  TButton* btnCancel;

 private:
  void CharGridDrawCell(TObject* Sender, int ACol, int ARow, TCanvas& Canvas, const TRect& Rect,
                        TGridDrawState State);
  void CharGridDblClick(TObject* Sender);
  void leValueChange(TObject* Sender);

  std::wstring DefFontName;
  std::wstring GridFontName;
};

// The code of the character chosen in FontName (0: none).
int ShowCharTable(TPoint APos, const std::wstring& FontName);
