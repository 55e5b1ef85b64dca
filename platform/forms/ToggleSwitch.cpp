/*
 * Draws an on/off switch on an owner-drawn BUTTON window and keeps its state. A click arrives as
 * BN_CLICKED in CNCommand, which calls Click; that flips FState through SetState and then hands
 * over to the base class. The setters only store a value and call Invalidate, so all drawing
 * happens later in CNDrawItem, which reads the fields afresh each time.
 */
#include "platform/rtl/Win.h"
#include "platform/forms/ToggleSwitch.h"
#include "platform/rtl/Handles.h"

#include <algorithm>

TToggleSwitch::TToggleSwitch(TControl* AParent) : TControl(AParent) {
  CreateWnd(L"BUTTON", BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, 0, 80, 20);
}

void TToggleSwitch::SetState(TToggleSwitchState Value) {
  // Setting the present state again costs no repaint.
  if (Value == FState) return;
  FState = Value;
  Invalidate();
}

void TToggleSwitch::SetStateCaptions(const std::wstring& On, const std::wstring& Off) {
  FCaptionOn = On;
  FCaptionOff = Off;
  Invalidate();
}

void TToggleSwitch::SetThumbColor(TColor Value) {
  FThumbColor = Value;
  Invalidate();
}

void TToggleSwitch::SetSwitchWidth(int Value) {
  // Zero, negative and other widths under 10 are stored as 10.
  FSwitchWidth = std::max(Value, 10);
  Invalidate();
}

void TToggleSwitch::Click() {
  // The state flips before the base Click runs, so an OnClick handler that asks State() gets the
  // new one.
  SetState(IsOn() ? tssOff : tssOn);
  TControl::Click();
}

void TToggleSwitch::ScaleBy(int M, int D) {
  TControl::ScaleBy(M, D);
  // For example, 50 scaled by 144/96 becomes 75.
  FSwitchWidth = MulDiv(FSwitchWidth, M, D);
}

void TToggleSwitch::TranslateTexts(const TTranslate& Tr) {
  TControl::TranslateTexts(Tr);
  SetStateCaptions(Tr(FCaptionOn), Tr(FCaptionOff));
}

TColor TToggleSwitch::PaintColor() const {
  // With no colour of its own the switch takes its parent's, so the area around the rounded track
  // blends into the form.
  if (Color() == clDefaultColor && Parent()) return Parent()->PaintColor();
  return TControl::PaintColor();
}

void TToggleSwitch::CNCommand(WORD Code) {
  if (Code == BN_CLICKED) Click();
}

LRESULT TToggleSwitch::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  // A quick second click toggles again instead of becoming a double click.
  if (Msg == WM_LBUTTONDBLCLK) Msg = WM_LBUTTONDOWN;
  return TControl::WndProc(Msg, W, L);
}

void TToggleSwitch::CNDrawItem(DRAWITEMSTRUCT& D) {
  TCanvas c(D.hDC);
  c.Font = FFont;
  const TRect r(D.rcItem);
  const TStyle& st = StyleServices();
  const bool enabled = Enabled();
  c.BrushColor = PaintColor();
  c.FillRect(r);

  // The track: a rounded bar, filled while on.
  const int h = std::min(r.Height() - 2, MulDiv(FSwitchWidth, 1, 2));
  // In a row 20 high with width 50, h is min(18, 25) = 18 and the track spans 1 to 51 across and 1
  // to 19 down.
  const TRect track(r.Left + 1, r.Top + (r.Height() - h) / 2, r.Left + 1 + FSwitchWidth, r.Top + (r.Height() - h) / 2 + h);
  const COLORREF text = ColorToRGB(enabled ? PaintTextColor() : st.FontColor(sfWindowTextDisabled));
  const COLORREF frame = enabled ? text : ColorToRGB(st.FontColor(sfWindowTextDisabled));
  // A disabled switch is not filled even when on; the thumb's place and the caption still tell its
  // state.
  const COLORREF fill = IsOn() && enabled ? ColorToRGB(st.SystemColor(clHighlight)) : ColorToRGB(PaintColor());
  {
    // Pen and brush are declared before the guards and so destroyed after them: GDI will not
    // delete an object still selected into a DC.
    const TGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, frame));
    const TGdiObject<HBRUSH> brush(CreateSolidBrush(fill));
    const TSelectGuard selectPen(D.hDC, pen.get());
    const TSelectGuard selectBrush(D.hDC, brush.get());
    RoundRect(D.hDC, track.Left, track.Top, track.Right, track.Bottom, h, h);
  }
  // The thumb: a disc at the left end (off) or the right end (on).
  const int inset = std::max(3, h / 5), d = h - 2 * inset;
  // With h = 18, inset is 3 and d is 12, so x is 4 when off and 51 - 3 - 12 = 36 when on.
  const int x = IsOn() ? track.Right - inset - d : track.Left + inset;
  const COLORREF thumb = !enabled ? ColorToRGB(st.FontColor(sfWindowTextDisabled))
                         : FThumbColor == clDefaultColor ? text
                                                         : ColorToRGB(FThumbColor);
  {
    const TGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, thumb));
    const TGdiObject<HBRUSH> brush(CreateSolidBrush(thumb));
    const TSelectGuard selectPen(D.hDC, pen.get());
    const TSelectGuard selectBrush(D.hDC, brush.get());
    Ellipse(D.hDC, x, track.Top + inset, x + d, track.Top + inset + d);
  }
  // The caption of the state.
  TRect cap(track.Right + 6, r.Top, r.Right, r.Bottom);
  DrawTextColored(D.hDC, FFont, enabled ? PaintTextColor() : st.FontColor(sfWindowTextDisabled), StateCaption(), cap,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (D.itemState & ODS_FOCUS) {
    const TSize s = MeasureText(D.hDC, FFont, StateCaption(), DT_SINGLELINE | DT_NOPREFIX);
    const int top = r.Top + (r.Height() - s.cy) / 2;
    // The right edge stops at r.Right, so a long caption cannot push the focus frame out of the
    // control.
    c.DrawFocusRect(TRect(cap.Left - 2, top - 1, std::min<int>(cap.Left + s.cx + 2, r.Right), top + s.cy + 1));
  }
}
