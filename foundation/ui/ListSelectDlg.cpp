/*
 * Offers a pop-up list and reports the choice as an integer, which travels in the item's object
 * pointer: AddItem casts it in and ClickItem casts it back for OnSelect. The methods that add
 * items all end in AddList, which keeps them ordered while FSorted is set. ShowList sizes the form
 * from the items and shows it; a choice, Esc or lost activation only hides it, so the same form
 * can be filled and shown again.
 */
#include "foundation/ui/ListSelectDlg.h"
#include "foundation/ui/WinPlacement.h"

#include <algorithm>
#include <cmath>

TListSelectDialog::TListSelectDialog() {
  SetBorderStyle(bsNone);
  SetClientSize(200, 200);
  lbSelect = new TListBox(this, lbOwnerDrawVariable);
  lbSelect->SetAlign(alClient);
  lbSelect->SetItemHeight(ListSelectItemHeight);
  lbSelect->OnDrawItem = Bind(this, &TListSelectDialog::DrawItem);
  lbSelect->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button == mbLeft) ClickItem(lbSelect->ItemAtPos(TPoint(X, Y)));
  };
  OnShow = [this](TObject*) { FitFormIntoWorkArea(*Screen, this); };
  // Esc closes the list as a click elsewhere does.
  KeyPreview = true;
  OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
    if (Key != VK_ESCAPE) return;
    Key = 0;
    Hide();
  };
}

void TListSelectDialog::Clear() { lbSelect->Items.Clear(); }

// AIndex counts in the filled list: with sorting on, "b", "a" and AIndex 0 select "a".
void TListSelectDialog::Assign(const TStringList& AItems, int AIndex) {
  Clear();
  AddList(AItems, L"");
  if (AIndex >= 0) lbSelect->SetItemIndex(AIndex);
}

void TListSelectDialog::AddList(const TStringList& AItems, const std::wstring& Prefix) {
  lbSelect->Items.BeginUpdate();
  for (int i = 0; i < AItems.Count(); ++i) {
    const std::wstring s = Prefix + AItems[i];
    void* obj = AItems.Objects(i);
    if (!FSorted) {
      lbSelect->Items.AddObject(s, obj);
      continue;
    }
    int at = 0;
    const int n = lbSelect->Items.Count();
    // CompareStringW gives 1 for less, 2 for equal and 3 for greater, so the walk passes equal
    // texts and a duplicate lands behind the earlier one.
    while (at < n && CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, lbSelect->Items[at].c_str(), -1,
                                    s.c_str(), -1) <= CSTR_EQUAL)
      ++at;
    lbSelect->Items.InsertObject(at, s, obj);
  }
  lbSelect->Items.EndUpdate();
}

// The count is taken before insertion. In a sorted list Add("b") then Add("a") shows "a" with
// object 1 above "b" with object 0.
void TListSelectDialog::Add(const std::wstring& AItem) { AddItem(AItem, lbSelect->Items.Count()); }

void TListSelectDialog::AddItem(const std::wstring& AItem, int AIndex) {
  TStringList one;
  one.AddObject(AItem, reinterpret_cast<void*>(static_cast<intptr_t>(AIndex)));
  AddList(one, L"");
}

std::wstring TListSelectDialog::GetItem(int Index) const {
  return Index >= 0 && Index < lbSelect->Items.Count() ? lbSelect->Items[Index] : L"";
}

void TListSelectDialog::SetBakColor(TColor Value) {
  if (Value != lbSelect->Color()) lbSelect->SetColor(Value);
}

void TListSelectDialog::SetSorted(bool Value) {
  if (Value == FSorted) return;
  FSorted = Value;
  if (FSorted) {
    // A copy is needed because Assign clears the list box first. The selection is dropped;
    // switching sorting off leaves the order as it is.
    const TStringList items = lbSelect->Items.ToStringList();
    Assign(items, -1);
  }
}

void TListSelectDialog::ShowList(TPoint APos, int AHeight) {
  const int n = lbSelect->Items.Count();
  if (n == 0) return;
  int widest = 0;
  for (int i = 0; i < n; ++i) widest = std::max(widest, GetTextWidth(lbSelect->Items[i], lbSelect->Font()));
  // With FWidth 200, a widest text of 180 gives 200 and one of 195 gives 217.
  const int w = widest + 11 < FWidth ? FWidth : widest + 22;
  // Ten items need 176; an AHeight of 100 limits that, one of 170 or more does not.
  const int h = AHeight != 0 && AHeight < ListSelectItemHeight * n ? AHeight : ListSelectItemHeight * n + 6;
  SetClientSize(w, h);
  PlaceForm(*Screen, this, APos, false);
  Show();
}

void TListSelectDialog::ClickItem(int Index) {
  if (Index < 0 || Index >= lbSelect->Items.Count()) return;
  lbSelect->SetItemIndex(Index);
  if (OnSelect)
    OnSelect(static_cast<int>(reinterpret_cast<intptr_t>(lbSelect->Items.Objects(lbSelect->ItemIndex()))));
  Hide();
}

void TListSelectDialog::DrawItem(TObject*, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
  const bool selected = (State & odSelected) != 0;
  Canvas.BrushColor = selected ? TColor(0xF0CAA6) : lbSelect->PaintColor();
  Canvas.FillRect(Rect);
  Canvas.Font = lbSelect->Font();
  Canvas.Font.Color = clBlack;
  const int off = static_cast<int>(std::lround(Rect.Height() * 0.18));
  Canvas.TextOut(Rect.Left + off, Rect.Top + off, lbSelect->Items[Index]);
  if (State & odFocused) Canvas.DrawFocusRect(Rect);
}

LRESULT TListSelectDialog::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  // The base class handles the message before the form hides; Showing() skips a form that is
  // already hidden.
  if (Msg == WM_ACTIVATE && LOWORD(W) == WA_INACTIVE && Showing()) {
    const LRESULT r = TForm::WndProc(Msg, W, L);
    Hide();
    return r;
  }
  return TForm::WndProc(Msg, W, L);
}
