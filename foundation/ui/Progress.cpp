/*
 * Draws two progress controls through an off-screen picture. The base class moves slanted stripes
 * by an offset, FProgressCurrent, that Step advances either from the timer or from Nudge calls.
 * TNewProgressBar has its own Draw, which shows a filled or a travelling bar and gets its
 * rectangle from ProgressBarRect. Step only adds to the offset; wrapping it, and turning the bar
 * round, happens while drawing.
 */
#include "foundation/ui/Progress.h"
#include "foundation/ui/StyleUtils.h"

#include <algorithm>

// ---- TCustomProgress ----

TCustomProgress::TCustomProgress(TControl* AParent) : TCustomContainer(AParent, WS_VISIBLE) {
  SetBounds(0, 0, 150, 14);
  FProgressTimer = new TTimer(this);
  FProgressTimer->SetEnabled(false);
  FProgressTimer->SetInterval(FProgressInterval);
  FProgressTimer->OnTimer = [this](TObject*) { Step(); };
}

// The timer runs only in the psOn state. In psNudge the caller drives the movement, and its count
// starts afresh.
void TCustomProgress::SetProgressStatus(TProgressStatus Value) {
  if (Value == FProgressStatus) return;
  FProgressStatus = Value;
  FProgressTimer->SetEnabled(Value == psOn);
  if (Value == psNudge) NudgeCounter = 0;
  Invalidate();
}

void TCustomProgress::Pause(bool Paused) { FProgressTimer->SetEnabled(!Paused); }

// The interval serves here as a number of calls: with an interval of 50 the 51st call makes a step
// and restarts the count.
void TCustomProgress::Nudge() {
  if (FProgressStatus != psNudge) return;
  if (++NudgeCounter > static_cast<int>(FProgressInterval)) {
    Step();
    NudgeCounter = 0;
  }
}

void TCustomProgress::Step() {
  FProgressCurrent += FIncr;
  // Called before the repaint, so that what the handler changes shows in the same step.
  if (OnIncrement) OnIncrement(this);
  // Painted at once: a caller that nudges may let no messages through.
  Repaint();
}

void TCustomProgress::SetInterval(unsigned Value) {
  if (Value == FProgressInterval) return;
  FProgressInterval = Value;
  FProgressTimer->SetInterval(Value);
}

void TCustomProgress::SetForeColor(TColor Value) {
  FProgressForeColor = Value;
  Invalidate();
}

void TCustomProgress::SetBackColor(TColor Value) {
  FProgressBackColor = Value;
  Invalidate();
}

LRESULT TCustomProgress::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  // Painted in one piece from a picture: no background erased first.
  if (Msg == WM_ERASEBKGND) return 1;
  return TCustomContainer::WndProc(Msg, W, L);
}

void TCustomProgress::Paint(TCanvas& Canvas) {
  const TRect c = ClientRect();
  // An empty client area has nothing to draw, and no bitmap of zero size is made.
  if (c.Width() <= 0 || c.Height() <= 0) return;
  TBitmap picture(c.Width(), c.Height());
  Draw(picture.Canvas(), c.Width(), c.Height());
  BitBlt(Canvas.Handle(), 0, 0, c.Width(), c.Height(), picture.Canvas().Handle(), 0, 0, SRCCOPY);
}

void TCustomProgress::Draw(TCanvas& Canvas, int Width, int Height) {
  const int h = Height;
  // The pattern repeats every 2 * h pixels, so the jump back is not seen: at height 14 an offset
  // of 28 looks like 0.
  if (FProgressCurrent >= 2 * h) FProgressCurrent = 0;
  Canvas.BrushColor = FProgressBackColor;
  Canvas.FillRect(TRect(0, 0, Width, Height));
  // Must stay ahead of the loop, whose step of 2 * h would be 0 at height 0 and never end.
  if (h <= 0) return;
  Canvas.BrushColor = FProgressForeColor;
  Canvas.PenColor = FProgressForeColor;
  // Each stripe reaches 2 * h to the left of its right corner, so the loop runs past the right
  // edge to fill it.
  for (int x = 0; x <= Width + h; x += 2 * h) {
    const int a = x + FProgressCurrent;
    Canvas.Polygon({TPoint(a - h, 1), TPoint(a, 1), TPoint(a - h, h - 1), TPoint(a - 2 * h, h - 1)});
  }
}

// ---- geometry ----

TRect ProgressBarRect(const TProgressGeometry& G, int& Offset, bool& Forward) {
  const int w = G.Width, h = G.Height, bw = G.BarWidth;
  int d = 1 + G.Border;
  // In a low control the inset would eat up the bar: height 4 with border 2 gives d = 1 instead of
  // 3.
  if (h / 2 < d) d = h / 2 - 1;
  switch (G.Style) {
    case npsNormal: {
      int right = d;
      // An empty range leaves the bar empty and avoids a division by zero. The product is taken in
      // 64 bits so that large ranges do not overflow.
      if (G.Max != G.Min)
        right = d + static_cast<int>(static_cast<int64_t>(G.Position - G.Min) * (w - 2 * d) / (G.Max - G.Min));
      // A position outside the range is held at the ends; the inner max keeps the limits in order
      // when the control is narrower than its insets.
      return TRect(d, d, std::clamp(right, d, std::max(d, w - d)), h - d);
    }
    case npsReverse: {
      // With width 151, bar 30 and d = 1, offset 119 turns the bar round, and it starts back from
      // left 151 - 30 - 1 = 120.
      if (Offset >= w - bw - 2) {
        Offset = 0;
        Forward = !Forward;
      }
      const int left = Forward ? d + Offset : w - bw - d - Offset;
      return TRect(left, d, left + bw, h - d);
    }
    case npsContinuous: {
      // Offset is the bar's right edge here, and it runs on past the control so that the bar
      // slides out. With width 151 and bar 30 it restarts at 3 on reaching 178.
      if (Offset >= bw + w - bw / 10) Offset = bw / 10;
      const int right = std::min(Offset, w - d);
      // While the bar is still coming in, its left edge stays at the inset: with bar 30, offset 20
      // shows it from d to 20, and offset 100 from 70 to 100.
      const int left = Offset - bw > 1 ? Offset - bw : d;
      return TRect(left, d, right, h - d);
    }
  }
  return TRect();
}

// ---- TNewProgressBar ----

TNewProgressBar::TNewProgressBar(TControl* AParent) : TCustomProgress(AParent) {
  SetBounds(0, 0, 151, 11);
  FProgressForeColor = RGB(0x00, 0x70, 0xA0);
  FProgressBackColor = clBtnFace;
  Reset();
}

// The normal style goes back to position 0 and stops the animation; the other two start it, with
// the offset that ProgressBarRect also uses when it begins a new run.
void TNewProgressBar::Reset() {
  if (FStyle == npsNormal) {
    FPos = 0;
    Stop();
  } else {
    Start();
    FBarFwd = true;
    FProgressCurrent = FStyle == npsReverse ? 0 : FBarWidth / 10;
  }
  Invalidate();
}

void TNewProgressBar::SetStyle(TNewProgressBarStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Reset();
}

void TNewProgressBar::SetMin(int Value) {
  if (Value == FMin) return;
  FMin = Value;
  Invalidate();
}

void TNewProgressBar::SetMax(int Value) {
  if (Value == FMax) return;
  FMax = Value;
  Invalidate();
}

// The value is not checked against Min and Max here, so the three may be set in any order;
// ProgressBarRect limits the bar when it is drawn.
void TNewProgressBar::SetPosition(int Value) {
  if (Value == FPos) return;
  FPos = Value;
  Invalidate();
}

void TNewProgressBar::SetBarWidth(int Value) {
  if (Value == FBarWidth) return;
  FBarWidth = Value;
  Invalidate();
}

void TNewProgressBar::SetBorder(int Value) {
  if (Value == FBorder) return;
  FBorder = Value;
  Invalidate();
}

void TNewProgressBar::SetFlat(bool Value) {
  FFlat = Value;
  Invalidate();
}

void TNewProgressBar::SetTransparent(bool Value) {
  FTrans = Value;
  Invalidate();
}

void TNewProgressBar::Draw(TCanvas& Canvas, int Width, int Height) {
  const TStyle& st = StyleServices();
  TColor back = FProgressBackColor, bar = FProgressForeColor;
  if (!st.IsSystem) {
    back = st.Color(scPanel);
    bar = st.Color(scComboBox);
    // Two theme colours this close would hide the bar, so the control's own colour is used in its
    // styled form.
    if (ColorDistance(back, bar) < 50) bar = StyledSystemColor(FProgressForeColor);
  }
  // Transparent means painted in the colour behind it: the control's own if set, else the
  // parent's, else the button face.
  if (FTrans) back = StyledSystemColor(Color() != clDefaultColor ? Color() : Parent() ? Parent()->PaintColor() : clBtnFace);
  const TRect all(0, 0, Width, Height);
  Canvas.BrushColor = back;
  Canvas.FillRect(all);
  Canvas.PenColor = StyledSystemColor(clBtnShadow);
  Canvas.FrameRect(all);
  if (!FFlat) {
    Canvas.PenColor = StyledSystemColor(clBtnHighlight);
    Canvas.MoveTo(Width - 1, 0);
    Canvas.LineTo(Width - 1, Height - 1);
    // LineTo leaves out its end point, so -1 is needed to reach the pixel at 0.
    Canvas.LineTo(-1, Height - 1);
  }
  TProgressGeometry g;
  g.Style = FStyle;
  g.Width = Width;
  g.Height = Height;
  g.Border = FBorder;
  g.Min = FMin;
  g.Max = FMax;
  g.Position = FPos;
  g.BarWidth = FBarWidth;
  const TRect r = ProgressBarRect(g, FProgressCurrent, FBarFwd);
  // A position at the minimum gives a rectangle without width, and nothing is filled.
  if (r.Right > r.Left && r.Bottom > r.Top) {
    Canvas.BrushColor = bar;
    Canvas.FillRect(r);
  }
}
