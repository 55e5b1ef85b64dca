/*
 * Paints a countdown as a two-coloured disc, keeping its progress as an angle in whole degrees
 * rather than as the position given. SetPosition converts and requests a repaint; Draw paints the
 * angle and also changes state, ending a full turn and swapping the colours.
 */
#include "watchdog/ui/Prgrss.h"
#include "platform/rtl/Handles.h"
#include <algorithm>
#include <cmath>

TClkProgress::TClkProgress(TControl* AParent) : TCustomProgress(AParent) {
  SetBounds(0, 0, 26, 26);
  SetBackColor(clWhite);
  SetForeColor(clBlack);
  SetProgressStatus(psNudge);
}

void TClkProgress::SetInterval(int Value) {
  FTurn = Value;
  Invalidate();
}

// Calculated from the rounded angle, so small steps can be lost: with an interval of 1000,
// position 1 becomes 0 degrees and reads back as 0.
int TClkProgress::Position() const { return FTurn < 1 ? 0 : MulDiv(FAngle, FTurn, 360); }

void TClkProgress::SetPosition(int Value) {
  const int angle = FTurn < 1 ? 0 : MulDiv(Value, 360, FTurn);
  if (angle == FAngle) return;
  FAngle = angle;
  Invalidate();
}

void TClkProgress::Reset() {
  FAngle = 0;
  Toggle = true;
  Invalidate();
}

void TClkProgress::SetFlat(bool Value) {
  FFlat = Value;
  Invalidate();
}

namespace {

void Ellipse(HDC DC, COLORREF Pen, COLORREF Brush, int L, int T, int R, int B) {
  const TGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, Pen));
  const TGdiObject<HBRUSH> brush(CreateSolidBrush(Brush));
  const TSelectGuard selectPen(DC, pen.get()), selectBrush(DC, brush.get());
  ::Ellipse(DC, L, T, R, B);
}

}  // namespace

void TClkProgress::Draw(TCanvas& Canvas, int Width, int Height) {
  // The excess of a turn is dropped: 400 degrees restart at 0, not 40.
  if (FAngle >= 360) {
    FAngle = 0;
    Toggle = !Toggle;
  }
  const HDC dc = Canvas.Handle();
  const int h = Height;
  Canvas.BrushColor = PaintColor();
  Canvas.FillRect(TRect(0, 0, Width, Height));
  const COLORREF shadow = ColorToRGB(clBtnShadow), face = ColorToRGB(clBtnFace);
  if (FFlat) {
    Ellipse(dc, shadow, face, 0, 0, h, h);
  } else {
    Ellipse(dc, shadow, shadow, 0, 0, h - 1, h - 1);
    Ellipse(dc, ColorToRGB(clBtnHighlight), face, 1, 1, h, h);
  }
  // Keeps d odd so that r is exact: height 26 gives d 25 and r 12.
  const int d = h % 2 == 0 ? h - 1 : h - 2;
  const int r = (d - 1) / 2;
  const COLORREF first = ColorToRGB(Toggle ? ForeColor() : BackColor());
  const COLORREF second = ColorToRGB(Toggle ? BackColor() : ForeColor());
  if (FAngle > 0) Ellipse(dc, face, first, 1, 1, d, d);
  const double a = FAngle * 3.14159265358979323846 / 180;
  const int x = std::clamp(r + static_cast<int>(std::lround(r * std::sin(a))), 1, d);
  const int y = std::clamp(r - static_cast<int>(std::lround(r * std::cos(a))), 1, d);
  const TGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, face));
  const TGdiObject<HBRUSH> brush(CreateSolidBrush(second));
  const TSelectGuard selectPen(dc, pen.get()), selectBrush(dc, brush.get());
  // GDI draws pies counterclockwise by default, so this one runs from twelve o'clock back to (x,
  // y) and covers the remaining part.
  if (FAngle > 0) ::Pie(dc, 1, 1, d, d, r, 1, x, y);
  else ::Ellipse(dc, 1, 1, d, d);
}
