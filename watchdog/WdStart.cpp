/*
 * Paints a picture in code and shows it in a borderless window with a line of text below. The
 * constructor draws the picture once; ShowMsg sets the text, shows the form and then makes one
 * colour transparent, so the colours used while drawing decide what stays visible.
 * DrawStartPicture first writes pixels directly and then draws over them with GDI.
 */
#include "watchdog/WdStart.h"
#include "platform/rtl/Handles.h"
#include <cmath>

namespace {

constexpr int PictureWidth = 414, PictureHeight = 176;

// The pen has the fill colour, so no outline in another colour appears.
void FillEllipse(HDC DC, COLORREF Color, int Left, int Top, int Right, int Bottom) {
  TGdiObject<HBRUSH> brush(CreateSolidBrush(Color));
  TGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, Color));
  const HGDIOBJ oldBrush = SelectObject(DC, brush.get());
  const HGDIOBJ oldPen = SelectObject(DC, pen.get());
  Ellipse(DC, Left, Top, Right, Bottom);
  // The old objects go back before brush and pen are destroyed, as GDI does not delete an object
  // that is still selected.
  SelectObject(DC, oldPen);
  SelectObject(DC, oldBrush);
}

}  // namespace

void DrawStartPicture(TBitmap& Picture) {
  Picture.SetSize(PictureWidth, PictureHeight);
  // A band from deep to light blue with rounded ends on white.
  uint32_t* px = Picture.Pixels();
  const double radius = 30;
  for (int y = 0; y < PictureHeight; ++y)
    for (int x = 0; x < PictureWidth; ++x) {
      // Distance to the inner rectangle, 0 for x from 30 to 383. At the corner (0, 0) both
      // distances are 30, and 1800 exceeds 900, so the pixel stays white; at (0, 88) the sum is
      // just 900 and the pixel belongs to the band.
      const double dx = x < radius ? radius - x : x > PictureWidth - 1 - radius ? x - (PictureWidth - 1 - radius) : 0;
      const double dy = y < radius ? radius - y : y > PictureHeight - 1 - radius ? y - (PictureHeight - 1 - radius) : 0;
      uint32_t c = 0xFFFFFF;
      if (dx * dx + dy * dy <= radius * radius) {
        const double t = static_cast<double>(x) / PictureWidth;
        const int r = static_cast<int>(20 + 40 * t), g = static_cast<int>(70 + 90 * t), b = static_cast<int>(150 + 80 * t);
        // Pixels hold red in the high byte, the reverse of the RGB() values passed to GDI below.
        c = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
      }
      px[y * PictureWidth + x] = c;
    }
  TCanvas& canvas = Picture.Canvas();
  const HDC dc = canvas.Handle();
  GdiFlush();
  // A watching eye: a white almond with a blue iris and a dark pupil.
  FillEllipse(dc, RGB(250, 250, 246), 24, 58, 144, 118);
  FillEllipse(dc, RGB(40, 120, 200), 62, 66, 106, 110);
  FillEllipse(dc, RGB(10, 30, 60), 74, 78, 94, 98);
  // The light parts are off-white on purpose of the colour key in ShowMsg: pure white would become
  // a hole.
  FillEllipse(dc, RGB(250, 250, 246), 86, 80, 92, 86);
  // Name and subtitle.
  TFont big = canvas.Font;
  big.Name = L"Arial";
  // A negative height sets the character height in pixels, not the height of the line cell.
  big.Height = -44;
  big.Style = fsBold;
  big.Color = TColor(0xF8F8F4);
  DrawTextColored(dc, big, big.Color, L"Sentrel", TRect(164, 40, 404, 96), DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  TFont small = big;
  small.Height = -16;
  small.Style = 0;
  DrawTextColored(dc, small, small.Color, L"Folder watchdog", TRect(166, 98, 404, 124),
                  DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  // GDI may batch its calls; the flush completes them before the pixels are read directly.
  GdiFlush();
}

TStartScreen::TStartScreen(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  // Has to match the white around the band and the colour key, or a box would show around the
  // picture.
  SetColor(clWhite);
  Position = poScreenCenter;
  DefaultMonitor = dmPrimary;
  // The 26 extra rows hold the label, which starts 4 below the picture and is 18 high.
  SetClientSize(PictureWidth, PictureHeight + 26);
  Image = new TImage(this);
  Image->SetBounds(0, 0, PictureWidth, PictureHeight);
  DrawStartPicture(Image->Picture());
  lblVers = new TLabel(this);
  lblVers->SetAutoSize(false);
  lblVers->SetAlignment(taCenter);
  TFont bold = lblVers->Font();
  bold.Style = fsBold;
  lblVers->SetFont(bold);
  lblVers->SetBounds(0, PictureHeight + 4, PictureWidth, 18);
}

void TStartScreen::ShowMsg(const std::wstring& VersInfo) {
  lblVers->SetCaption(VersInfo);
  Show();
  // White is the transparent colour: only the picture and the text show.
  const HWND wnd = Handle();
  // SetLayeredWindowAttributes fails on a window without WS_EX_LAYERED, so the style is added
  // first, keeping the others.
  SetWindowLongPtrW(wnd, GWL_EXSTYLE, GetWindowLongPtrW(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  SetLayeredWindowAttributes(wnd, RGB(255, 255, 255), 255, LWA_COLORKEY);
  Repaint();
}
