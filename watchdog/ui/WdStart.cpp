/*
 * Shows a borderless start screen in which white is see-through, and loads the picture for it from
 * the program's resources. The constructor lays out picture and version line in fixed pixels;
 * ShowMsg sets the text, shows the window and then makes white transparent. LoadBitmapResource
 * also works by itself for other bitmaps.
 */
#include "watchdog/ui/WdStart.h"
#include "platform/rtl/Handles.h"
#include <cstdlib>

namespace {

constexpr int PictureWidth = 414, PictureHeight = 176;

}  // namespace

bool LoadBitmapResource(TBitmap& Bitmap, const wchar_t* Name) {
  const TGdiObject<HBITMAP> loaded(
      static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), Name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  BITMAP info{};
  if (!loaded || !GetObjectW(loaded.get(), sizeof info, &info)) {
    Bitmap.Clear();
    return false;
  }
  Bitmap.SetSize(info.bmWidth, std::abs(info.bmHeight));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = Bitmap.Width();
  bi.bmiHeader.biHeight = -Bitmap.Height();  // top-down, as TBitmap keeps its pixels
  bi.bmiHeader.biPlanes = 1;
  // Has GDI convert a bitmap of any colour depth to one 32-bit value per pixel.
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  const TCreatedDC dc(CreateCompatibleDC(nullptr));
  GdiFlush();
  // GetDIBits returns the number of rows copied, so fewer than all count as a failure.
  return GetDIBits(dc.get(), loaded.get(), 0, Bitmap.Height(), Bitmap.Pixels(), &bi, DIB_RGB_COLORS) ==
         Bitmap.Height();
}

TStartScreen::TStartScreen(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetColor(clWhite);
  Position = poScreenCenter;
  DefaultMonitor = dmPrimary;
  SetClientSize(PictureWidth, PictureHeight + 26);
  Image = new TImage(this);
  Image->SetBounds(0, 0, PictureWidth, PictureHeight);
  LoadBitmapResource(Image->Picture(), L"STARTPICTURE");
  lblVers = new TLabel(this);
  lblVers->SetAutoSize(false);
  lblVers->SetAlignment(taCenter);
  TFont bold = lblVers->Font();
  bold.Style = fsBold;
  // Dark in either style: the light letters of a dark style would fade into
  // the see-through white.
  bold.Color = TColor(0x202020);
  lblVers->SetFont(bold);
  // The 26 pixels below the picture are 4 of space, 18 of text and 4 of space.
  lblVers->SetBounds(0, PictureHeight + 4, PictureWidth, 18);
}

void TStartScreen::ShowMsg(const std::wstring& VersInfo) {
  lblVers->SetCaption(VersInfo);
  Show();
  // White is the transparent colour: only the picture and the text show.
  const HWND wnd = Handle();
  // The layered style has to be set first, as the colour key only works on a layered window.
  SetWindowLongPtrW(wnd, GWL_EXSTYLE, GetWindowLongPtrW(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  SetLayeredWindowAttributes(wnd, RGB(255, 255, 255), 255, LWA_COLORKEY);
  // Paints at once instead of waiting for the message loop to get to it.
  Repaint();
}
