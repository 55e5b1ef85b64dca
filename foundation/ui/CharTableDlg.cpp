/*
 * Builds the dialog in code and keeps the choice in one place, the grid's current cell. A typed
 * hex value moves that cell, and CharCode works out the answer from it once the dialog has closed
 * with mrOk. Headers are drawn in the grid's original font and characters in the caller's, which
 * Execute sets before the dialog is shown.
 */
#include "foundation/ui/CharTableDlg.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/SysUtils.h"

TCharTableDialog::TCharTableDialog() {
  SetCaption(DN_(L"Character table"));
  SetBorderStyle(bsDialog);
  SetClientSize(401, 255);
  Position = poScreenCenter;
  CharGrid = new TDrawGrid(this);
  CharGrid->SetBounds(5, 5, 391, 200);
  CharGrid->SetDefaultColWidth(20);
  CharGrid->SetDefaultRowHeight(20);
  // One header line and 16 cells each way, so code 255 lies in cell (16, 16).
  CharGrid->SetColCount(17);
  CharGrid->SetRowCount(17);
  CharGrid->OnDrawCell = Bind(this, &TCharTableDialog::CharGridDrawCell);
  CharGrid->OnDblClick = Bind(this, &TCharTableDialog::CharGridDblClick);
  DefFontName = CharGrid->Font().Name;
  GridFontName = DefFontName;
  leValue = new TLabeledEdit(this);
  leValue->EditLabel()->SetCaption(DN_(L"Hex value:"));
  leValue->SetBounds(5, 228, 80, 21);
  leValue->SetMaxLength(2);
  leValue->OnChange = Bind(this, &TCharTableDialog::leValueChange);
  btnSelect = new TButton(this);
  btnSelect->SetCaption(DN_(L"Select"));
  btnSelect->SetBounds(241, 225, 75, 25);
  btnSelect->ModalResult = mrOk;
  btnSelect->SetDefault(true);
  btnCancel = new TButton(this);
  btnCancel->SetCaption(DN_(L"Cancel"));
  btnCancel->SetBounds(321, 225, 75, 25);
  btnCancel->ModalResult = mrCancel;
  btnCancel->SetCancel(true);
}

int TCharTableDialog::CharCode() const { return CodeOfCell(CharGrid->Col(), CharGrid->Row()); }

void TCharTableDialog::CharGridDrawCell(TObject*, int ACol, int ARow, TCanvas& Canvas, const TRect& Rect,
                                        TGridDrawState State) {
  std::wstring text;
  TFont font = Canvas.Font;
  if (ACol == 0 && ARow == 0) return;
  if (ACol == 0 || ARow == 0) {
    font.Name = DefFontName;
    // Both headers run from 00 to 0F. Row 5 reads 04 and column 2 reads 01, which together give
    // code 0x41, the letter A.
    text = IntToHex(ACol == 0 ? ARow - 1 : ACol - 1, 2);
  } else {
    font.Name = GridFontName;
    const int code = CodeOfCell(ACol, ARow);
    // Control characters have no picture.
    if (code >= 32 && (code < 127 || code >= 160)) text = std::wstring(1, static_cast<wchar_t>(code));
  }
  // The size is set at 96 dpi first and the height then scaled once: -11 becomes -22 at 192 dpi.
  font.PixelsPerInch = 96;
  font.SetSize(8);
  font.Height = MulDiv(font.Height, PixelsPerInch(), 96);
  // Without DT_NOPREFIX the character & would be taken as an underline mark and not drawn.
  DrawTextColored(Canvas.Handle(), font, Canvas.Font.Color, text, Rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void TCharTableDialog::CharGridDblClick(TObject*) { ModalResult = mrOk; }

void TCharTableDialog::leValueChange(TObject*) {
  int value = 0;
  // The "$" makes the text read as hexadecimal. Text that gives no value from 0 to 255 leaves the
  // current cell as it is.
  if (!TryStrToInt(L"$" + leValue->Text(), value) || value < 0 || value > 255) return;
  // "41" is 65, so the column is 65 % 16 + 1 = 2 and the row 65 / 16 + 1 = 5.
  CharGrid->MoveTo(value % 16 + 1, value / 16 + 1);
}

int TCharTableDialog::Execute(TPoint APos, const std::wstring& FontName) {
  PlaceForm(*Screen, this, APos, false);
  if (!FontName.empty()) GridFontName = FontName;
  SetActiveControl(CharGrid);
  CharGrid->Invalidate();
  return ShowModal() == mrOk ? CharCode() : 0;
}

int ShowCharTable(TPoint APos, const std::wstring& FontName) {
  auto dialog = MakeForm<TCharTableDialog>();
  return dialog->Execute(APos, FontName);
}
