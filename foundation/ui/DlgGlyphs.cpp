/*
 * Paints small toolbar-style pictures with GDI calls and puts them on buttons. Each path starts by
 * resizing the target bitmap and flooding it with the key colour, so the drawing code only adds
 * the visible shapes and the rest stays key-coloured. A caller either draws into a bitmap of its
 * own or gets a finished button, whose picture comes from a callback or from one of the fixed
 * glyphs.
 */
#include "foundation/ui/DlgGlyphs.h"
#include "platform/rtl/Handles.h"

#include <algorithm>

namespace {

const int GlyphSize = 16;

// The bitmap at the glyph's size, filled with the key colour.
TCanvas& PrepareGlyph(TBitmap& Bitmap) {
  Bitmap.SetSize(GlyphSize, GlyphSize);
  TCanvas& c = Bitmap.Canvas();
  c.BrushColor = RGB(255, 0, 255);
  c.FillRect(TRect(0, 0, GlyphSize, GlyphSize));
  return c;
}

// Paints the glyph on a prepared canvas.
void DrawGlyph(TCanvas& c, TDlgGlyph Glyph) {
  const int s = GlyphSize;
  switch (Glyph) {
    case dgArrowUp:
    case dgArrowDown: {
      c.BrushColor = c.PenColor = RGB(0x20, 0x50, 0xC0);
      const bool up = Glyph == dgArrowUp;
      // For the up arrow tip is 2, base 9 and stemEnd 13, for the down arrow 13, 6 and 2. The
      // stem's rectangle needs top before bottom, hence min and max: rows 9 to 13 or 2 to 6.
      const int tip = up ? 2 : s - 3, base = up ? 9 : s - 10, stemEnd = up ? s - 3 : 2;
      c.Polygon({TPoint(s / 2, tip), TPoint(2, base), TPoint(s - 3, base)});
      c.FillRect(TRect(s / 2 - 2, std::min(base, stemEnd), s / 2 + 2, std::max(base, stemEnd) + 1));
      break;
    }
    case dgPaste:
      c.BrushColor = RGB(0xB0, 0x80, 0x40);
      c.PenColor = RGB(0x60, 0x40, 0x20);
      c.Rectangle(TRect(2, 2, 13, 15));
      c.BrushColor = RGB(0xFF, 0xFF, 0xFF);
      c.PenColor = RGB(0x60, 0x60, 0x60);
      c.Rectangle(TRect(6, 6, 15, 16));
      c.BrushColor = RGB(0x80, 0x80, 0x80);
      c.FillRect(TRect(5, 1, 10, 4));
      for (int y = 9; y < 15; y += 2) {
        c.MoveTo(8, y);
        c.LineTo(13, y);
      }
      break;
    case dgEye: {
      // Pen and brushes are declared before the guards that select them, so on leaving the scope
      // they are deselected first and deleted afterwards.
      const TGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(0x30, 0x30, 0x30)));
      const TGdiObject<HBRUSH> white(CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF)));
      const TGdiObject<HBRUSH> iris(CreateSolidBrush(RGB(0x20, 0x60, 0xB0)));
      const TSelectGuard selectPen(c.Handle(), pen.get());
      {
        const TSelectGuard selectBrush(c.Handle(), white.get());
        Ellipse(c.Handle(), 1, 4, s - 1, s - 4);
      }
      const TSelectGuard selectBrush(c.Handle(), iris.get());
      Ellipse(c.Handle(), 5, 5, s - 5, s - 5);
      break;
    }
    case dgPercent:
      c.PenColor = RGB(40, 80, 170);
      c.BrushColor = RGB(40, 80, 170);
      c.Rectangle(TRect(2, 2, 6, 6));
      c.Rectangle(TRect(10, 10, 14, 14));
      // Two parallel lines one pixel apart make the stroke two pixels wide.
      for (int d = 0; d < 2; ++d) {
        c.MoveTo(12 + d, 2);
        c.LineTo(3 + d, 14);
      }
      break;
  }
}

}  // namespace

void DrawDlgGlyph(TBitmap& Bitmap, TDlgGlyph Glyph) { DrawGlyph(PrepareGlyph(Bitmap), Glyph); }

TBitBtn* MakeGlyphButton(TControl* Parent, const std::wstring& Hint, const TRect& Bounds,
                         const std::function<void(TCanvas&)>& Draw) {
  auto* b = new TBitBtn(Parent);
  b->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
  b->SetHint(Hint);
  Draw(PrepareGlyph(b->Glyph()));
  // Called after Draw, because the pixels were changed directly through the bitmap's canvas.
  b->GlyphChanged();
  return b;
}

TBitBtn* MakeGlyphButton(TControl* Parent, const std::wstring& Hint, const TRect& Bounds, TDlgGlyph Glyph) {
  return MakeGlyphButton(Parent, Hint, Bounds, [Glyph](TCanvas& C) { DrawGlyph(C, Glyph); });
}
