/*
 * Provides a combo box with checkable list items and a group box whose caption is a check box that
 * enables its children. In the combo box the item objects hold the checked states, and CalcText
 * derives the text, the hint and the count from them. It does so only when asked and only after
 * Changed has marked them stale, so code that stores a state from outside CalcText must call
 * Changed afterwards. In the group box, user clicks and SetChecked both end in ApplyChecked, which
 * passes the state on to the children.
 */
#include "foundation/ui/CheckCtrls.h"
#include "foundation/ui/StyleUtils.h"

#include <algorithm>

namespace {
// The state is the item's object pointer itself, 0 or 1, and is not an address to follow. An item
// without an object therefore counts as unchecked.
void* StateObject(bool Checked) { return reinterpret_cast<void*>(static_cast<intptr_t>(Checked ? 1 : 0)); }

// A flat check box in the colours of an application style (the frame
// control knows only the system colours).
void DrawStyledCheck(TCanvas& C, const TRect& Box, bool Checked, TColor Mark) {
  const TStyle& st = StyleServices();
  C.BrushColor = st.Color(scEdit);
  C.FillRect(Box);
  C.PenColor = st.SystemColor(clBtnShadow);
  C.FrameRect(Box);
  if (!Checked) return;
  const int w = Box.Width();
  C.PenColor = Mark;
  // Pen and points are fractions of the width, so the mark grows with the box. For w = 16 the pen
  // is 2 wide and the mark runs from (4, 8) through (6, 10) to (12, 4) inside the box.
  C.PenWidth = std::max(1, w / 8);
  C.MoveTo(Box.Left + w / 4, Box.Top + w / 2);
  C.LineTo(Box.Left + w * 2 / 5, Box.Top + w * 2 / 3);
  C.LineTo(Box.Left + w * 3 / 4, Box.Top + w / 4);
  C.PenWidth = 1;
}
}  // namespace

// ---- TCheckComboBox ----

TCheckComboBox::TCheckComboBox(TControl* AParent)
    : TOwnerDrawCombo(AParent),
      FCheckWidth(GetSystemMetrics(SM_CXMENUCHECK)),
      FCheckHeight(GetSystemMetrics(SM_CYMENUCHECK)) {
  ShowHint = true;
  SetColor(clWindow);
}

// Only marks the text as stale, so several changes in a row cost one rebuild. The open list is a
// window of its own and has to be redrawn separately.
void TCheckComboBox::Changed() {
  bCalcText = true;
  Invalidate();
  RedrawList();
}

void TCheckComboBox::RedrawList() {
  if (ListHandle() && IsWindowVisible(ListHandle())) InvalidateRect(ListHandle(), nullptr, FALSE);
}

void TCheckComboBox::StoreChecked(int Index, bool Checked) { Items.SetObjects(Index, StateObject(Checked)); }

bool TCheckComboBox::IsChecked(int nIndex) const {
  if (nIndex < 0 || nIndex >= Items.Count()) return false;
  return Items.Objects(nIndex) != nullptr;
}

// A valid index raises OnCheckClick even if the state stays the same, and calls from code raise it
// as well as clicks. CheckAll and SetSelected do not raise it.
void TCheckComboBox::SetChecked(int nIndex, bool checked) {
  if (nIndex < 0 || nIndex >= Items.Count()) return;
  StoreChecked(nIndex, checked);
  Changed();
  if (OnCheckClick) OnCheckClick(this);
}

int TCheckComboBox::AddChecked(const std::wstring& value, bool checked) {
  const int index = Items.AddObject(value, StateObject(checked));
  Changed();
  return index;
}

void TCheckComboBox::CheckAll(bool checked) {
  for (int i = 0, n = Items.Count(); i < n; ++i) StoreChecked(i, checked);
  Changed();
}

// An item is written "long|short": "Monday|Mo" gives "Monday" here and "Mo" from GetShortString.
// Without a bar both return the whole text.
std::wstring TCheckComboBox::GetLongString(int AIndex) const {
  const std::wstring s = Items[AIndex];
  return s.substr(0, s.find(L'|'));
}

std::wstring TCheckComboBox::GetShortString(int AIndex) const {
  const std::wstring s = Items[AIndex];
  const size_t bar = s.find(L'|');
  return bar == std::wstring::npos ? s : s.substr(bar + 1);
}

// Builds the short texts for display, the long texts for the hint and the count. FCheckedCount
// still holds the previous result when the default item is considered: 1 before and 0 now means
// that the last item has just been unchecked, so the default waits; 0 before and 0 now checks it.
// Setting FCheckedCount to 0 before Changed is thus how other methods ask for the default item.
void TCheckComboBox::CalcText() {
  if (!bCalcText) return;
  const int n = Items.Count();
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (IsChecked(i)) ++count;
  // The default item stands in for an empty choice; an item unchecked in
  // the open list leaves it alone until the list closes.
  if (FCheckedCount == 0 && count == 0 && FDefaultIndex >= 0 && FDefaultIndex < n) StoreChecked(FDefaultIndex, true);
  std::wstring shorts, longs;
  FCheckedCount = 0;
  for (int i = 0; i < n; ++i) {
    if (!IsChecked(i)) continue;
    ++FCheckedCount;
    if (!shorts.empty()) {
      shorts += L',';
      longs += L',';
    }
    shorts += GetShortString(i);
    longs += GetLongString(i);
  }
  sHint = shorts;
  if (ShowHint) SetHint(FHintPrefix + longs);
  bCalcText = false;
}

// The rebuild comes first because it may check the default item and so turn a count of 0 into 1.
int TCheckComboBox::CheckedCount() {
  CalcText();
  return FCheckedCount;
}

// A fixed text replaces the list of checked items, but CalcText still runs to keep the hint and
// the count up to date.
std::wstring TCheckComboBox::DisplayText() {
  CalcText();
  return FFixedText.empty() ? sHint : FFixedText;
}

// Bit i stands for item i, so items 0 and 2 give 1 + 4 = 5; items from 32 on do not fit and are
// left out. CalcText has not run here, so a default item still waiting to be checked is missing
// from the mask.
uint32_t TCheckComboBox::Selected() {
  uint32_t mask = 0;
  for (int i = 0, n = std::min(Items.Count(), 32); i < n; ++i)
    if (IsChecked(i)) mask |= uint32_t{1} << i;
  Changed();
  return mask;
}

// A Value of 5 checks items 0 and 2 and unchecks the rest of the first 32; later items keep their
// state. With a Value of 0 the count stays 0, which lets the next rebuild check the default item.
void TCheckComboBox::SetSelected(uint32_t Value) {
  FCheckedCount = 0;
  for (int i = 0, n = std::min(Items.Count(), 32); i < n; ++i) {
    const bool on = (Value >> i) & 1;
    StoreChecked(i, on);
    if (on) ++FCheckedCount;
  }
  Changed();
}

TSelected TCheckComboBox::SelectedIndexes() const {
  TSelected s;
  for (int i = 0, n = std::min(Items.Count(), 256); i < n; ++i) s[i] = IsChecked(i);
  return s;
}

void TCheckComboBox::SetSelectedIndexes(const TSelected& Value) {
  // An equal set ends here without a redraw. Items from 256 on are neither compared nor changed.
  if (Value == SelectedIndexes()) return;
  for (int i = 0, n = std::min(Items.Count(), 256); i < n; ++i) StoreChecked(i, Value[i]);
  Changed();
}

void TCheckComboBox::SetCaption(const std::wstring& Value) {
  if (Value == FFixedText) return;
  FFixedText = Value;
  Changed();
}

void TCheckComboBox::SetHintPrefix(const std::wstring& Value) {
  if (Value == FHintPrefix) return;
  FHintPrefix = Value;
  Changed();
}

void TCheckComboBox::SetDefaultIndex(int Value) {
  if (Value == FDefaultIndex) return;
  // The old default item is unchecked even if the user had checked it. The count of 0 then lets
  // CalcText check the new one if no other item is checked; an index outside the list means no
  // default.
  if (FDefaultIndex >= 0 && FDefaultIndex < Items.Count()) StoreChecked(FDefaultIndex, false);
  FDefaultIndex = Value;
  FCheckedCount = 0;
  Changed();
}

void TCheckComboBox::SetColorFocus(TColor Value) {
  FColorFocus = Value;
  Invalidate();
}

void TCheckComboBox::SetColorNotFocus(TColor Value) {
  FColorNotFocus = Value;
  Invalidate();
}

void TCheckComboBox::CNCommand(WORD Code) {
  if (Code == CBN_CLOSEUP) {
    bool any = false;
    for (int i = 0, n = Items.Count(); i < n && !any; ++i) any = IsChecked(i);
    // Closed with nothing checked: the default item, at the next drawing.
    if (!any) {
      // The zero tells CalcText that the empty choice is final and not a step in the open list.
      FCheckedCount = 0;
      Changed();
    }
  }
  TOwnerDrawCombo::CNCommand(Code);
}

LRESULT TCheckComboBox::ListWndProc(UINT Msg, WPARAM W, LPARAM L) {
  auto toggle = [this](int Index) {
    RECT r{};
    if (DefaultListHandler(LB_GETITEMRECT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
      InvalidateRect(ListHandle(), &r, FALSE);
    SetChecked(Index, !IsChecked(Index));
  };
  switch (Msg) {
    case WM_LBUTTONDOWN: {
      // The casts keep the sign: a point above or left of the list has negative coordinates, and
      // 0xFFFF must become -1, not 65535.
      const POINT p{static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L))};
      RECT client{};
      GetClientRect(ListHandle(), &client);
      const int h = static_cast<int>(DefaultListHandler(LB_GETITEMHEIGHT, 0, 0));
      if (PtInRect(&client, p) && h > 0) {
        // Rows above the pointer plus the first visible item: with h = 16, y = 40 and top item 3
        // this is 40 / 16 + 3 = 5. The checks that follow reject the empty area below the last
        // item.
        const int index = p.y / h + static_cast<int>(DefaultListHandler(LB_GETTOPINDEX, 0, 0));
        RECT item{};
        if (index < Items.Count() &&
            DefaultListHandler(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != LB_ERR &&
            PtInRect(&item, p))
          toggle(index);
      }
      break;
    }
    case WM_LBUTTONUP:
      // Swallowed, so that the click leaves the list open.
      return 0;
    case WM_CHAR:
      if (W == L' ') {
        // Asked of the default handler, because the same message sent to the list would be
        // answered with -1 below.
        const int index = static_cast<int>(DefaultListHandler(LB_GETCURSEL, 0, 0));
        if (index >= 0 && index < Items.Count()) toggle(index);
        return 0;
      }
      break;
    case LB_GETCURSEL:
      // The combo box never copies an item into its edit part.
      return -1;
  }
  return DefaultListHandler(Msg, W, L);
}

void TCheckComboBox::CNDrawItem(DRAWITEMSTRUCT& D) {
  TCanvas c(D.hDC);
  c.Font = FFont;
  const TRect r(D.rcItem);
  const int index = static_cast<int>(D.itemID);
  // Without a current item Windows passes an item ID of -1, which is drawn as the edit part and
  // must not be used as an index.
  const bool editPart = index < 0 || (D.itemState & ODS_COMBOBOXEDIT);
  const bool selected = (D.itemState & ODS_SELECTED) != 0;
  const TStyle& st = StyleServices();
  TColor bg, fg;
  if (st.IsSystem) {
    bg = editPart ? (selected ? FColorFocus : FColorNotFocus) : PaintColor();
    fg = !Enabled() ? clBtnShadow : FFont.Color != clDefaultColor ? FFont.Color : clWindowText;
  } else {
    // The highlight colours are for the edit part alone; a selected row in the list keeps the
    // normal background.
    bg = editPart && selected ? st.Highlight : st.Color(scComboBox);
    fg = !Enabled() ? st.FontColor(sfWindowTextDisabled)
                    : editPart && selected ? st.HighlightText : st.FontColor(sfListItemTextNormal);
  }
  c.BrushColor = bg;
  c.FillRect(r);
  std::wstring text;
  TRect textRect = r;
  if (editPart) {
    text = DisplayText();
  } else {
    const int top = r.Top + (r.Height() - FCheckHeight) / 2;
    RECT box{r.Left + 2, top, r.Left + 2 + FCheckWidth, top + FCheckHeight};
    if (st.IsSystem)
      DrawFrameControl(D.hDC, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (IsChecked(index) ? DFCS_CHECKED : 0));
    else
      DrawStyledCheck(c, TRect(box), IsChecked(index), fg);
    text = GetLongString(index);
    textRect.Left = box.right + 2;
  }
  DrawTextColored(D.hDC, FFont, fg, L" " + text, textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (D.itemState & ODS_FOCUS) c.DrawFocusRect(r);
}

// ---- TCheckGroupBox ----

TCheckGroupBox::TCheckGroupBox(TControl* AParent)
    : TGroupBox(AParent),
      FCheckWidth(GetSystemMetrics(SM_CXMENUCHECK)),
      FCheckHeight(GetSystemMetrics(SM_CYMENUCHECK)),
      CbIndent(FCheckWidth * 35 / 20) {
  CheckBox = new TCheckBox(this);
  CheckBox->SetBounds(FCheckWidth / 3, 0, FCheckWidth, CheckBox->Height());
  CheckBox->SetCaption(L"");
  CheckBox->OnClick = Bind(this, &TCheckGroupBox::CheckClick);
  // The group box itself gets only a blank; the visible text belongs to the check box, where
  // Caption and SetCaption find it.
  TGroupBox::SetCaption(L" ");
}

std::wstring TCheckGroupBox::Caption() const { return CheckBox->Caption(); }

void TCheckGroupBox::SetCaption(const std::wstring& Value) {
  if (Value == CheckBox->Caption()) return;
  CheckBox->SetCaption(Value);
  Invalidate();
}

void TCheckGroupBox::SetChecked(bool Value) {
  FChecked = Value;
  // The check box's click follows (as a user's click would).
  if (CheckBox->Checked() != Value) CheckBox->SetChecked(Value);
  // Needed when the check box already had this value, since no click follows then.
  ApplyChecked();
  Invalidate();
}

// The children are switched before OnCheckClick, so that its handler finds them in their new
// state.
void TCheckGroupBox::CheckClick(TObject*) {
  FChecked = CheckBox->Checked();
  ApplyChecked();
  Invalidate();
  if (OnCheckClick) OnCheckClick(this);
}

void TCheckGroupBox::ApplyChecked() {
  // The check box is left out, because a disabled one could not be used to switch the group on
  // again.
  for (TControl* c : Controls())
    if (c != CheckBox) c->SetEnabled(FChecked);
  CheckBox->SetHint(Hint());
}

void TCheckGroupBox::Loaded() {
  TGroupBox::Loaded();
  // Children added since the state was last applied have not been switched yet.
  ApplyChecked();
}

void TCheckGroupBox::Paint(TCanvas& Canvas) {
  const std::wstring caption = CheckBox->Caption();
  const int textW = caption.empty() ? 0 : MeasureText(Canvas.Handle(), FFont, caption, DT_SINGLELINE).cx;
  // Text and check mark get a fifth more room: 84 + 16 = 100 becomes 120. The width is set only
  // when it differs, so that painting does not resize the check box each time.
  const int width = (textW + FCheckWidth) * 120 / 100;
  if (CheckBox->Width() != width) CheckBox->SetWidth(width);
  const TRect r = ClientRect();
  // The top line runs at about half the caption's height, so that the caption sits across it.
  const int top = CaptionHeight() / 2 - 1;
  // A 3D frame: the highlight one pixel right and down, the shadow on it.
  Canvas.PenColor = StyledSystemColor(clBtnHighlight);
  Canvas.FrameRect(TRect(r.Left + 1, top + 1, r.Right, r.Bottom));
  Canvas.PenColor = StyledSystemColor(clBtnShadow);
  Canvas.FrameRect(TRect(r.Left, top, r.Right - 1, r.Bottom - 1));
}
