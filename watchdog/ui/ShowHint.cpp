/*
 * Shows short messages in a window that does not block the caller, with icons that are computed
 * instead of loaded. ShowHintWindow creates the shared window on its first call and afterwards
 * reuses it; Execute then replaces text, icon, size and delay, so a new hint takes the place of
 * the old one. The constructor has MakeHintIcons fill the image list, where DrawIcon colours each
 * pixel by asking a shape and a glyph function about sample points. After FreeSharedHintWindow,
 * the next hint creates a new window.
 */
#include "watchdog/ui/ShowHint.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/i18n/TextMarkers.h"
#include <algorithm>
#include <cmath>

namespace {

TfrmShowHint* Shared = nullptr;

// The icon of a message type in ilIcons.
int IconIndexOf(TMsgDialogType Type) {
  // The numbers are positions in the designs array of MakeHintIcons, so both must change together.
  // Types not named here get the question icon.
  switch (Type) {
    case mdtWarning:
      return 0;
    case mdtError:
    case mdtConfirmError:
      return 1;
    case mdtInformation:
      return 2;
    case mdtCustom:
      return 4;
    default:
      return 3;
  }
}

// The icons are drawn on a 32 x 32 grid: each sample point lies in one layer
// of the icon's shape; a pixel averages the colours of its 4 x 4 samples and
// is transparent when less than half of them hit the shape.
enum TLayer { lyOutside, lyOutline, lyFill, lyGlyph };

constexpr int IconSize = 32;
// Marks transparent pixels when the image is added to the list. A design must not produce exactly
// this colour, or those pixels would turn into holes.
constexpr uint32_t KeyColor = 0xFF00FF;

double Distance(double X, double Y, double Cx, double Cy) { return std::hypot(X - Cx, Y - Cy); }

// Distance of (X, Y) from the segment (Ax, Ay) - (Bx, By).
double SegmentDistance(double X, double Y, double Ax, double Ay, double Bx, double By) {
  const double dx = Bx - Ax, dy = By - Ay;
  // The position of the nearest point along the segment, 0 at A and 1 at B. Clamping makes points
  // beyond an end measure to that end, which gives strokes round caps: for (16, 11) - (16, 20) and
  // the point (18, 25), 126 / 81 is cut to 1 and the distance is that to (16, 20), about 5.4. The
  // ends must differ, as the squared length is the divisor.
  const double t = std::clamp(((X - Ax) * dx + (Y - Ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return Distance(X, Y, Ax + t * dx, Ay + t * dy);
}

TLayer CircleLayer(double X, double Y) {
  const double d = Distance(X, Y, 16, 16);
  return d > 15 ? lyOutside : d > 13.6 ? lyOutline : lyFill;
}

TLayer TriangleLayer(double X, double Y) {
  const double ax = 16, ay = 2, bx = 30.5, by = 29, cx = 1.5, cy = 29;
  // Inside when on the inner side of all three edges (clockwise order).
  const auto side = [&](double Px, double Py, double Qx, double Qy) {
    // The cross product divided by the edge's length is the signed distance from the edge,
    // positive inside. The smallest of the three therefore tells how deep a point lies: (16, 20)
    // has about 8.5, 9 and 8.5, so it is fill.
    return ((Qx - Px) * (Y - Py) - (Qy - Py) * (X - Px)) / std::hypot(Qx - Px, Qy - Py);
  };
  const double inner = std::min({side(ax, ay, bx, by), side(bx, by, cx, cy), side(cx, cy, ax, ay)});
  return inner < 0 ? lyOutside : inner < 1.5 ? lyOutline : lyFill;
}

TLayer RoundedSquareLayer(double X, double Y) {
  const double r = 6, lo = 1 + r, hi = 31 - r;
  // Clamping finds the nearest point of an inner square from 7 to 25, which keeps the sides
  // straight and rounds only the corners. (1.5, 16) is 5.5 away and so outline, while (2, 2) is
  // about 7.1 away and outside.
  const double d = Distance(X, Y, std::clamp(X, lo, hi), std::clamp(Y, lo, hi));
  return d > r ? lyOutside : d > r - 1.4 ? lyOutline : lyFill;
}

bool Exclamation(double X, double Y) {
  return SegmentDistance(X, Y, 16, 11, 16, 20) < 2.1 || Distance(X, Y, 16, 24.5) < 2.2;
}

bool Cross(double X, double Y) {
  return SegmentDistance(X, Y, 10.5, 10.5, 21.5, 21.5) < 2.2 || SegmentDistance(X, Y, 21.5, 10.5, 10.5, 21.5) < 2.2;
}

bool Info(double X, double Y) {
  return Distance(X, Y, 16, 8.5) < 2.3 || SegmentDistance(X, Y, 16, 13, 16, 23) < 2 ||
         SegmentDistance(X, Y, 13.5, 13, 16, 13) < 1.1 || SegmentDistance(X, Y, 12.5, 23.5, 19.5, 23.5) < 1.1;
}

bool Question(double X, double Y) {
  // An arc over the top, down to the stem, and the dot.
  const double ring = std::abs(Distance(X, Y, 16, 11.5) - 5);
  // Cutting the lower left quarter off the ring leaves an arc from the left over the top and the
  // right side to (16, 16.5), where the stem starts.
  const bool arc = ring < 2 && !(Y > 11.5 && X < 16);
  return arc || SegmentDistance(X, Y, 16, 16.5, 16, 19.5) < 2 || Distance(X, Y, 16, 24.5) < 2.2;
}

bool Dots(double X, double Y) {
  return Distance(X, Y, 9.5, 16) < 2.6 || Distance(X, Y, 16, 16) < 2.6 || Distance(X, Y, 22.5, 16) < 2.6;
}

struct TIconDesign {
  TLayer (*Shape)(double X, double Y);
  bool (*Glyph)(double X, double Y);
  uint32_t Outline, Fill, GlyphColor;  // 0xRRGGBB
};

void DrawIcon(TBitmap& Image, const TIconDesign& D) {
  Image.SetSize(IconSize, IconSize);
  uint32_t* px = Image.Pixels();
  constexpr int Samples = 4;
  for (int y = 0; y < IconSize; ++y)
    for (int x = 0; x < IconSize; ++x) {
      int hits = 0, r = 0, g = 0, b = 0;
      for (int sy = 0; sy < Samples; ++sy)
        for (int sx = 0; sx < Samples; ++sx) {
          const double X = x + (sx + 0.5) / Samples, Y = y + (sy + 0.5) / Samples;
          TLayer layer = D.Shape(X, Y);
          if (layer == lyOutside) continue;
          // The glyph is asked only within the fill, so it can never paint over the outline.
          if (layer == lyFill && D.Glyph(X, Y)) layer = lyGlyph;
          const uint32_t c = layer == lyOutline ? D.Outline : layer == lyFill ? D.Fill : D.GlyphColor;
          ++hits;
          r += (c >> 16) & 0xFF;
          g += (c >> 8) & 0xFF;
          b += c & 0xFF;
        }
      // With 7 of 16 hits the pixel becomes transparent, with 8 it is drawn. The division is thus
      // reached only with at least 8 hits, and since misses add no colour, the edges stay free of
      // the key colour.
      px[y * IconSize + x] = 2 * hits < Samples * Samples
                                 ? KeyColor
                                 : static_cast<uint32_t>((r / hits) << 16 | (g / hits) << 8 | (b / hits));
    }
}

void MakeHintIcons(TImageList& List) {
  const TIconDesign designs[] = {
      {TriangleLayer, Exclamation, 0x9A7000, 0xF7C520, 0x202020},  // warning
      {CircleLayer, Cross, 0x8C1C1C, 0xD83A32, 0xFFFFFF},          // error
      {CircleLayer, Info, 0x1C4A94, 0x2F73D2, 0xFFFFFF},           // information
      {CircleLayer, Question, 0x1C5E6E, 0x2C96AE, 0xFFFFFF},       // question
      {RoundedSquareLayer, Dots, 0x505860, 0x8890A0, 0xFFFFFF},    // custom
  };
  for (const TIconDesign& d : designs) {
    TBitmap image;
    DrawIcon(image, d);
    List.Add(image, TColor(KeyColor));
  }
}

}  // namespace

TfrmShowHint::TfrmShowHint(TComponent* AOwner) : TForm(AOwner) {
  TextDomain = DialogsTextDomain;
  SetCaption(DN_(L"Show text"));
  SetBorderStyle(bsDialog);
  Position = poScreenCenter;
  KeyPreview = true;
  SetClientSize(300, 110);
  imgIcon = new TImage(this);
  imgIcon->SetBounds(12, 12, 32, 32);
  stInfo = new TLabel(this);
  stInfo->SetBounds(56, 12, 230, 40);
  stInfo->SetAutoSize(false);
  btClose = new TButton(this);
  btClose->SetCaption(DN_(L"Close"));
  btClose->SetBounds(112, 76, 90, 25);
  btClose->SetDefault(true);
  btClose->SetCancel(true);
  btClose->OnClick = [this](TObject*) { Close(); };
  Timer = new TTimer(this);
  Timer->SetEnabled(false);
  Timer->OnTimer = Bind(this, &TfrmShowHint::TimerTimer);
  ilIcons = std::make_unique<TImageList>(IconSize, IconSize);
  MakeHintIcons(*ilIcons);
  OnAfterMonitorDpiChanged = [this](TObject*, int OldDPI, int NewDPI) { ScaleImageList(*ilIcons, OldDPI, NewDPI); };
}

void TfrmShowHint::AfterConstruction() {
  // A repeated call ends here, so the icons are not scaled twice.
  if (Constructed()) return;
  TForm::AfterConstruction();
  if (Application->Tag == 0) ScaleImageList(*ilIcons, 96, PixelsPerInch());
}

void TfrmShowHint::Execute(TPoint APos, TMsgDialogType HintType, const std::wstring& ATitle,
                           const std::wstring& AHint, int Delay) {
  if (AHint.empty()) return;
  // Stops the delay of an earlier hint, which could otherwise close the window on the new text.
  Timer->SetEnabled(false);
  SetCaption(ATitle);
  const bool icon = HintType != mdtCustom;
  imgIcon->SetVisible(icon);
  const int margin = MulDiv(10, Monitor().PixelsPerInch, 96);
  const int iconSize = ilIcons->Height();
  if (icon) {
    TBitmap& picture = imgIcon->Picture();
    picture.SetSize(ilIcons->Width(), iconSize);
    // The picture has no transparency of its own here, so the window's colour is laid under the
    // icon first.
    picture.Canvas().BrushColor = PaintColor();
    picture.Canvas().FillRect(TRect(0, 0, ilIcons->Width(), iconSize));
    ilIcons->Draw(picture.Canvas(), 0, 0, IconIndexOf(HintType));
    imgIcon->SetBounds(imgIcon->Left(), imgIcon->Top(), ilIcons->Width(), iconSize);
    imgIcon->PictureChanged();
  }
  const int left = icon ? imgIcon->Left() + iconSize + margin : imgIcon->Left();
  const int top = stInfo->Top();
  const int minHeight = icon ? top + iconSize : 2 * top;
  TMeasureCanvas measure;
  const TSize text = MeasureText(measure.Handle(), stInfo->Font(), AHint, DT_NOPREFIX);
  const int textHeight = std::max<int>(text.cy, minHeight);
  stInfo->SetBounds(left, top, text.cx, text.cy);
  stInfo->SetCaption(AHint);
  // At 96 dpi with an icon, left is 12 + 32 + 10 = 54. A text of 200 x 15 gives a width of 200 +
  // 24 + 54 = 278 and, with the minimum of 44 for the icon, a height of 44 + 30 + 25 = 99. A
  // narrow text still leaves room for the button.
  const int width = std::max<int>(text.cx, btClose->Width() + left) + 2 * top + left;
  const int height = textHeight + 3 * margin + btClose->Height();
  SetClientSize(width, height);
  btClose->SetBounds((width - btClose->Width()) / 2, height - margin - btClose->Height(), btClose->Width(),
                     btClose->Height());
  PlaceForm(*Screen, this, APos, false);
  if (Delay > 0) {
    Timer->SetInterval(static_cast<unsigned>(Delay) * 1000);
    Timer->SetEnabled(true);
  }
  Show();
}

void TfrmShowHint::TimerTimer(TObject*) {
  // The timer would go on firing at each interval, so it is stopped to close the window just once.
  Timer->SetEnabled(false);
  Close();
}

TfrmShowHint* SharedHintWindow() { return Shared; }

void FreeSharedHintWindow() {
  if (!Shared) return;
  TfrmShowHint* f = Shared;
  // Cleared before the deletion, so that SharedHintWindow no longer hands out the window while it
  // is being destroyed.
  Shared = nullptr;
  TFormDeleter()(f);
}

void ShowHintWindow(TPoint APos, TMsgDialogType HintType, const std::wstring& ATitle, const std::wstring& AHint,
                    int Delay) {
  if (!Shared) {
    Shared = new TfrmShowHint;
    // A plain new does not run this step, and without it the icons would miss their scaling to the
    // monitor.
    Shared->AfterConstruction();
  }
  Shared->Execute(APos, HintType, ATitle, AHint, Delay);
}
