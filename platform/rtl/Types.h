// Plain value types shared by the runtime, the settings records and the
// forms layer: points, sizes, rectangles and the font-style set.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/Flags.h"
#include <cstdint>

struct TPoint {
  int X = 0, Y = 0;
  TPoint() = default;
  TPoint(int AX, int AY) : X(AX), Y(AY) {}
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int cx = 0, cy = 0;
  bool operator==(const TSize&) const = default;
};

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  TRect() = default;
  TRect(int L, int T, int R, int B) : Left(L), Top(T), Right(R), Bottom(B) {}
  TRect(const RECT& r) : Left(r.left), Top(r.top), Right(r.right), Bottom(r.bottom) {}
  operator RECT() const { return RECT{Left, Top, Right, Bottom}; }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Contains(TPoint P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
  bool operator==(const TRect&) const = default;
};

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TFlags<TFontStyle, uint8_t>;
TFontStyles FlagSetOf(TFontStyle);

// The printer's paper orientation (settings records and the printer object).
enum TPrinterOrientation { poPortrait, poLandscape };
