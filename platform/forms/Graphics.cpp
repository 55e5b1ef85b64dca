/*
 * Wraps GDI for the forms code: colour values, fonts, canvases, 32-bit bitmaps and image lists. A
 * TFont is a set of plain fields whose GDI font is looked up when Handle() is called, and the text
 * functions go through that. A canvas makes its pen or brush from the current colour fields inside
 * the drawing call that needs it. A TBitmap keeps pixels that both GDI and plain code reach, so
 * GdiFlush runs before they are read directly. TImageList wraps a common-controls list, and its
 * changing methods call Changed() to drop the resized copy DrawSized keeps.
 */
#include "platform/forms/Graphics.h"
#include "platform/rtl/SysUtils.h"

#include <commctrl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

COLORREF ColorToRGB(TColor C) {
  // The markers go first because both have bits within SystemColorBase: clDefaultColor would
  // otherwise pass the next test and come back as system colour 0. A real reference such as
  // clBtnFace, 0xFF00000F, becomes GetSysColor(15).
  if (C == clNoColor || C == clDefaultColor) return 0;
  if (C & SystemColorBase) return GetSysColor(static_cast<int>(C & 0xFF));
  return C & 0xFFFFFF;
}

// ---- TFont ----

TFont::TFont() = default;
// The cached GDI font is not copied; the new object finds the same shared one at its first
// Handle() call.
TFont::TFont(const TFont& O)
    : Name(O.Name), Height(O.Height), Style(O.Style), Color(O.Color), PixelsPerInch(O.PixelsPerInch) {}
TFont& TFont::operator=(const TFont& O) {
  if (this != &O) {
    Name = O.Name;
    Height = O.Height;
    Style = O.Style;
    Color = O.Color;
    PixelsPerInch = O.PixelsPerInch;
    Changed();
  }
  return *this;
}
// Only forgets the handle. Deleting the font here would take it away from the other TFont objects
// that share it.
TFont::~TFont() { Changed(); }

// PixelsPerInch is left out: fonts with the same pixel height compare equal even when their point
// sizes differ.
bool TFont::operator==(const TFont& O) const {
  return Name == O.Name && Height == O.Height && Style == O.Style && Color == O.Color;
}

// The sign flips because a negative Height means character height. With Height -11 at 96 dpi,
// MulDiv rounds -8.25 to -8 and the size is 8; SetSize(8) rounds 10.67 to 11 and gives -11 again.
int TFont::Size() const { return -MulDiv(Height, 72, PixelsPerInch); }
void TFont::SetSize(int Points) { Height = -MulDiv(Points, PixelsPerInch, 72); }

void TFont::Changed() { FHandle = nullptr; }

namespace {
// The GDI fonts made so far, one per name, height and style, shared by every
// TFont and kept for the process's life: each control copies its parent's
// font, and a GDI font of its own would cost a font match per control.
// Guarded, as other threads measure text too.
HFONT SharedFont(const std::wstring& Name, int Height, TFontStyles Style) {
  static SRWLOCK lock = SRWLOCK_INIT;
  // Held by a pointer that is never deleted, so the map outlives static destruction and late
  // callers still find it.
  static auto* fonts = new std::map<std::tuple<std::wstring, int, unsigned>, HFONT>;
  const auto key = std::make_tuple(Name, Height, static_cast<unsigned>(Style.Bits()));
  AcquireSRWLockExclusive(&lock);
  // A new key gets a null entry. If creating the font fails the entry stays null, so the next call
  // with that key tries again.
  HFONT& font = (*fonts)[key];
  if (!font) {
    LOGFONTW lf{};
    lf.lfHeight = Height;
    lf.lfWeight = (Style & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (Style & fsItalic) ? 1 : 0;
    lf.lfUnderline = (Style & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (Style & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    // Copies at most LF_FACESIZE - 1 characters and the terminator; the map key keeps the full
    // name.
    lstrcpynW(lf.lfFaceName, Name.c_str(), LF_FACESIZE);
    font = CreateFontIndirectW(&lf);
  }
  const HFONT result = font;
  ReleaseSRWLockExclusive(&lock);
  return result;
}
}  // namespace

HFONT TFont::Handle() const {
  // The fields are public and SetSize doesn't call Changed(), so the values the handle was made
  // from are compared on each call. Color is absent because it isn't part of a GDI font.
  if (FHandle && (FMadeName != Name || FMadeHeight != Height || FMadeStyle != Style)) FHandle = nullptr;
  if (!FHandle) {
    FHandle = SharedFont(Name, Height, Style);
    FMadeName = Name;
    FMadeHeight = Height;
    FMadeStyle = Style;
  }
  return FHandle;
}

// ---- TCanvas ----

TCanvas::~TCanvas() = default;

// Callers must select the returned object again when done, as TextOut, TextRect and TextExtent do.
HGDIOBJ TCanvas::SelectFont() { return SelectObject(FDC, Font.Handle()); }

void TCanvas::FillRect(const TRect& R) {
  const TGdiObject<HBRUSH> b(CreateSolidBrush(ColorToRGB(BrushColor)));
  RECT r = R;
  ::FillRect(FDC, &r, b.get());
}

void TCanvas::FrameRect(const TRect& R) {
  // GDI draws a frame with a brush, so PenColor goes into one here. The frame is one unit thick
  // whatever PenWidth says.
  const TGdiObject<HBRUSH> b(CreateSolidBrush(ColorToRGB(PenColor)));
  RECT r = R;
  ::FrameRect(FDC, &r, b.get());
}

void TCanvas::Rectangle(const TRect& R) {
  const TGdiObject<HPEN> pen(CreatePen(PS_SOLID, PenWidth, ColorToRGB(PenColor)));
  const TGdiObject<HBRUSH> brush(CreateSolidBrush(ColorToRGB(BrushColor)));
  // Declared after the pen and brush, the guards are destroyed before them, so they finish while
  // both objects still exist. Keep this order.
  const TSelectGuard selectPen(FDC, pen.get()), selectBrush(FDC, brush.get());
  ::Rectangle(FDC, R.Left, R.Top, R.Right, R.Bottom);
}

void TCanvas::MoveTo(int X, int Y) { MoveToEx(FDC, X, Y, nullptr); }

// Draws from the current position and moves it to X, Y. GDI leaves out the end pixel itself, so
// callers that need it must aim one further.
void TCanvas::LineTo(int X, int Y) {
  const TGdiObject<HPEN> pen(CreatePen(PS_SOLID, PenWidth, ColorToRGB(PenColor)));
  const TSelectGuard selectPen(FDC, pen.get());
  ::LineTo(FDC, X, Y);
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  std::vector<POINT> pts;
  for (const auto& p : Points) pts.push_back(POINT{p.X, p.Y});
  const TGdiObject<HPEN> pen(CreatePen(PS_SOLID, PenWidth, ColorToRGB(PenColor)));
  const TGdiObject<HBRUSH> brush(CreateSolidBrush(ColorToRGB(BrushColor)));
  const TSelectGuard selectPen(FDC, pen.get()), selectBrush(FDC, brush.get());
  ::Polygon(FDC, pts.data(), static_cast<int>(pts.size()));
}

void TCanvas::TextOut(int X, int Y, const std::wstring& Text) {
  HGDIOBJ old = SelectFont();
  SetBkMode(FDC, TRANSPARENT);
  SetTextColor(FDC, Font.Color == clDefaultColor ? 0 : ColorToRGB(Font.Color));
  ::TextOutW(FDC, X, Y, Text.c_str(), static_cast<int>(Text.size()));
  SelectObject(FDC, old);
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const std::wstring& Text) {
  HGDIOBJ old = SelectFont();
  SetBkMode(FDC, TRANSPARENT);
  SetTextColor(FDC, Font.Color == clDefaultColor ? 0 : ColorToRGB(Font.Color));
  RECT r = R;
  // ETO_CLIPPED without ETO_OPAQUE cuts the text at R but doesn't fill R, so the background has to
  // be painted beforehand.
  ExtTextOutW(FDC, X, Y, ETO_CLIPPED, &r, Text.c_str(), static_cast<UINT>(Text.size()), nullptr);
  SelectObject(FDC, old);
}

TSize TCanvas::TextExtent(const std::wstring& Text) {
  HGDIOBJ old = SelectFont();
  SIZE s{};
  GetTextExtentPoint32W(FDC, Text.c_str(), static_cast<int>(Text.size()), &s);
  SelectObject(FDC, old);
  return TSize{s.cx, s.cy};
}

int TCanvas::TextWidth(const std::wstring& Text) { return TextExtent(Text).cx; }
int TCanvas::TextHeight(const std::wstring& Text) { return TextExtent(Text).cy; }

// GDI draws this rectangle by XOR, so a second call with the same R removes it.
void TCanvas::DrawFocusRect(const TRect& R) {
  RECT r = R;
  ::DrawFocusRect(FDC, &r);
}

void TCanvas::StretchDraw(const TRect& R, TBitmap& Source) {
  if (Source.Empty()) return;
  SetStretchBltMode(FDC, HALFTONE);
  StretchBlt(FDC, R.Left, R.Top, R.Width(), R.Height(), Source.Canvas().Handle(), 0, 0,
             Source.Width(), Source.Height(), SRCCOPY);
}

void DrawTextColored(HDC DC, const TFont& Font, TColor Color, const std::wstring& Text, const TRect& R, UINT Flags) {
  const TSelectGuard font(DC, Font.Handle());
  SetBkMode(DC, TRANSPARENT);
  SetTextColor(DC, ColorToRGB(Color));
  RECT r = R;
  DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &r, Flags);
}

TSize MeasureText(HDC DC, const TFont& Font, const std::wstring& Text, UINT Flags) {
  const TSelectGuard font(DC, Font.Handle());
  RECT r{0, 0, 0, 0};
  // The rectangle starts at 0, 0, so after DT_CALCRECT its right and bottom edges are the width
  // and height. Nothing is drawn.
  DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &r, Flags | DT_CALCRECT);
  return TSize{r.right, r.bottom};
}

// The base is built before FContext exists, so it starts with a null context and FDC is set in the
// body.
TMeasureCanvas::TMeasureCanvas() : FContext(CreateCompatibleDC(nullptr)) { FDC = FContext.get(); }
TMeasureCanvas::~TMeasureCanvas() = default;

// ---- pictures at a resolution ----

bool ScalesPictures(int PictureDpi, int Dpi) {
  // The percentage is rounded before the test: from 96 dpi, 114 gives 119 and doesn't scale, while
  // 115 gives 120 and does. A zero or negative resolution never scales, which also keeps the
  // divisor above zero.
  return PictureDpi > 0 && Dpi > 0 && (Dpi < PictureDpi || MulDiv(100, Dpi, PictureDpi) >= 120);
}

int PictureSize(int Size, int PictureDpi, int Dpi) {
  // A side of 16 made for 96 dpi becomes 20 at 120 dpi and 12 at 72, but stays 16 at 110.
  return ScalesPictures(PictureDpi, Dpi) ? MulDiv(Size, Dpi, PictureDpi) : Size;
}

// ---- TBitmap ----

TBitmap::~TBitmap() { Clear(); }

void TBitmap::Clear() {
  if (FCanvas) {
    // The bitmap must leave the context before either is deleted, since GDI won't delete a bitmap
    // that is still selected. A reference obtained from Canvas() is dead after this, and so is a
    // pointer from Pixels().
    SelectObject(FCanvas->Handle(), FOldBitmap);
    FCanvas.reset();
    FContext.reset();
  }
  FBitmap.reset();
  FBits = nullptr;
  FWidth = FHeight = 0;
}

void TBitmap::SetSize(int W, int H) {
  Clear();
  PixelsPerInch = 96;
  if (W <= 0 || H <= 0) return;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = W;
  // A negative height makes the rows top-down, so pixel x, y is FBits[y * FWidth + x]. The other
  // methods here count on that.
  bi.bmiHeader.biHeight = -H;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  FBitmap.reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!FBitmap) throw EInOutError(L"Cannot create bitmap", GetLastError());
  FBits = static_cast<uint32_t*>(bits);
  FWidth = W;
  FHeight = H;
}

// The context is made at the first call and kept, with the bitmap selected into it, until Clear()
// or SetSize().
TCanvas& TBitmap::Canvas() {
  if (!FCanvas) {
    FContext.reset(CreateCompatibleDC(nullptr));
    FCanvas = std::make_unique<TCanvas>(FContext.get());
    FOldBitmap = SelectObject(FContext.get(), FBitmap.get());
  }
  return *FCanvas;
}

void TBitmap::Assign(const TBitmap& Source) {
  SetSize(Source.FWidth, Source.FHeight);
  if (FBits && Source.FBits) {
    // GDI may still hold batched drawing for the source; without the flush the copy could miss it.
    GdiFlush();
    std::copy(Source.FBits, Source.FBits + FWidth * FHeight, FBits);
  }
  // Comes after SetSize, which resets the resolution to 96.
  PixelsPerInch = Source.PixelsPerInch;
}

void TBitmap::SaveToFile(const std::wstring& FileName) const {
  GdiFlush();
  // Rows in a .bmp file are padded to a multiple of four bytes: a width of 5 needs 15 bytes and
  // takes 16.
  const int rowSize = (FWidth * 3 + 3) & ~3;
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof(ih);
  ih.biWidth = FWidth;
  ih.biHeight = FHeight;  // bottom-up
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  ih.biSizeImage = rowSize * FHeight;
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(fh) + sizeof(ih);
  fh.bfSize = fh.bfOffBits + ih.biSizeImage;
  std::string data(reinterpret_cast<const char*>(&fh), sizeof(fh));
  data.append(reinterpret_cast<const char*>(&ih), sizeof(ih));
  std::string row(rowSize, '\0');
  // Memory is top-down and the file bottom-up, so the last row is written first. The top byte of
  // each pixel is dropped. An empty bitmap skips the loop and yields headers only.
  for (int y = FHeight - 1; y >= 0; --y) {
    for (int x = 0; x < FWidth; ++x) {
      uint32_t p = FBits[y * FWidth + x];
      row[x * 3] = static_cast<char>(p & 0xFF);
      row[x * 3 + 1] = static_cast<char>((p >> 8) & 0xFF);
      row[x * 3 + 2] = static_cast<char>((p >> 16) & 0xFF);
    }
    data += row;
  }
  TFileHandle h(CreateFileW(FileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!h) throw EInOutError(L"Cannot create \"" + FileName + L"\"", GetLastError());
  DWORD written = 0;
  BOOL ok = WriteFile(h.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  // Read before the handle is closed, as closing may change the last error.
  DWORD err = GetLastError();
  h.reset();
  if (!ok) throw EInOutError(L"Cannot write \"" + FileName + L"\"", err);
}

void DrawTransparent(TCanvas& Canvas, int X, int Y, int W, int H, TBitmap& Picture) {
  if (Picture.Empty()) return;
  GdiFlush();
  // Rows are top-down, so the first pixel of the last row is the bottom-left one: index 240 in a
  // 16 x 16 picture. RGB() below reorders it, because the pixel holds red in its high byte and a
  // COLORREF in its low one.
  const uint32_t key = Picture.Pixels()[(Picture.Height() - 1) * Picture.Width()];
  // A blend with the key colour would leave a fringe of it around the picture.
  const int oldMode = SetStretchBltMode(Canvas.Handle(), COLORONCOLOR);
  GdiTransparentBlt(Canvas.Handle(), X, Y, W, H, Picture.Canvas().Handle(), 0, 0, Picture.Width(), Picture.Height(),
                    RGB((key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF));
  SetStretchBltMode(Canvas.Handle(), oldMode);
}

// ---- TImageList ----

TImageList::TImageList(int W, int H) : FWidth(W), FHeight(H) { Make(); }
TImageList::~TImageList() {
  if (FHandle) ImageList_Destroy(FHandle);
}

// Must run whenever the images change, or DrawSized could go on drawing from an old copy.
void TImageList::Changed() {
  FSized.reset();
  ++FVersion;
}

void TImageList::Make() {
  Changed();
  if (FHandle) ImageList_Destroy(FHandle);
  FHandle = ImageList_Create(FWidth, FHeight, ILC_COLOR24 | ILC_MASK, 4, 4);
}

int TImageList::Count() const { return ImageList_GetImageCount(FHandle); }

void TImageList::SetSize(int W, int H) {
  FWidth = W;
  FHeight = H;
  PixelsPerInch = 96;
  Make();
}

// The list owns Handle from here on and destroys it later. Passing the current handle again is
// allowed and only updates the size. PixelsPerInch is left to the caller, as Stretched shows.
void TImageList::SetHandle(HIMAGELIST Handle, int W, int H) {
  Changed();
  if (FHandle && FHandle != Handle) ImageList_Destroy(FHandle);
  FHandle = Handle;
  FWidth = W;
  FHeight = H;
}

void TImageList::Clear() {
  Changed();
  ImageList_RemoveAll(FHandle);
}

// Returns the index of the new image, or -1 for an empty bitmap or a failure. A bitmap several
// images wide adds several, and the index is that of the first.
int TImageList::Add(const TBitmap& Image, TColor TransparentColor) {
  if (Image.Empty()) return -1;
  Changed();
  // The list selects the image into a context of its own, which a bitmap
  // still selected into its canvas cannot be: the pixels go over in a copy.
  GdiFlush();
  const int w = Image.Width(), h = Image.Height();
  TBitmap colors(w, h);
  const uint32_t* src = const_cast<TBitmap&>(Image).Pixels();
  uint32_t* dst = colors.Pixels();
  if (TransparentColor == clNoColor) {
    std::copy(src, src + static_cast<size_t>(w) * h, dst);
    return ImageList_Add(FHandle, colors.Handle(), nullptr);
  }
  // The mask is made here: pixels of the key colour become transparent (mask
  // bit set, image pixel black), as the list's drawing expects.
  const COLORREF key = ColorToRGB(TransparentColor);
  // Swaps red and blue to match the pixel layout: clRed, 0x0000FF as a TColor, is looked for as
  // 0xFF0000.
  const uint32_t keyPixel = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
  // CreateBitmap expects rows padded to 16 bits: a width of 16 takes 2 bytes, 17 takes 4.
  const int rowBytes = ((w + 15) / 16) * 2;
  std::vector<uint8_t> maskBits(static_cast<size_t>(rowBytes) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = src[y * w + x] & 0xFFFFFF;
      if (p == keyPixel) {
        // The leftmost pixel is the highest bit, so x = 10 sets 0x20 in the row's second byte.
        maskBits[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        dst[y * w + x] = 0;
      } else {
        dst[y * w + x] = p;
      }
    }
  }
  const TGdiObject<HBITMAP> mask(CreateBitmap(w, h, 1, 1, maskBits.data()));
  return ImageList_Add(FHandle, colors.Handle(), mask.get());
}

int TImageList::AddIcon(HICON Icon) {
  Changed();
  return ImageList_AddIcon(FHandle, Icon);
}

bool TImageList::GetBitmap(int Index, TBitmap& Image) const {
  if (Index < 0 || Index >= Count()) return false;
  Image.SetSize(FWidth, FHeight);
  // Set after SetSize, which would put it back to 96.
  Image.PixelsPerInch = PixelsPerInch;
  TCanvas& c = Image.Canvas();
  c.BrushColor = BkColor == clNoColor ? clBtnFace : BkColor;
  c.FillRect(TRect(0, 0, FWidth, FHeight));
  ImageList_Draw(FHandle, Index, c.Handle(), 0, 0, ILD_TRANSPARENT);
  return true;
}

void TImageList::Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled) const {
  if (Index < 0 || Index >= Count()) return;
  if (Enabled) {
    ImageList_Draw(FHandle, Index, Canvas.Handle(), X, Y, ILD_TRANSPARENT);
  } else {
    IMAGELISTDRAWPARAMS p{};
    p.cbSize = sizeof(p);
    p.himl = FHandle;
    p.i = Index;
    p.hdcDst = Canvas.Handle();
    p.x = X;
    p.y = Y;
    p.rgbBk = CLR_NONE;
    // With CLR_NONE as the blend colour, ILD_BLEND50 mixes the image with what is already on the
    // canvas, so a disabled image looks half faded.
    p.rgbFg = CLR_NONE;
    p.fStyle = ILD_TRANSPARENT | ILD_BLEND50;
    ImageList_DrawIndirect(&p);
  }
}

void TImageList::DrawSized(TCanvas& Canvas, int X, int Y, int W, int H, int Index, bool Enabled) const {
  if (W == FWidth && H == FHeight) {
    Draw(Canvas, X, Y, Index, Enabled);
    return;
  }
  // One size is cached, so switching between sizes rebuilds the copy. The counts are compared too
  // because code using Handle() can add images without Changed() being called.
  if (!FSized || FSized->Width() != W || FSized->Height() != H || FSized->Count() != Count()) {
    FSized = Stretched(W, H);
    if (!FSized) return;
  }
  FSized->Draw(Canvas, X, Y, Index, Enabled);
}

std::unique_ptr<TImageList> TImageList::Stretched(int W, int H) const {
  HIMAGELIST sized = StretchImageList(FHandle, W, H);
  if (!sized) return nullptr;
  auto copy = std::make_unique<TImageList>(W, H);
  // Replaces the empty list the constructor made, which SetHandle destroys.
  copy->SetHandle(sized, W, H);
  // Scales the resolution with the height: images 16 high for 96 dpi, stretched to 24, count as
  // made for 144.
  copy->PixelsPerInch = FHeight > 0 ? MulDiv(PixelsPerInch, H, FHeight) : PixelsPerInch;
  copy->BkColor = BkColor;
  return copy;
}

namespace {

// Stretches Source (whole) into Into (W x H).
void StretchInto(HBITMAP Source, HBITMAP Into, int W, int H, int Mode) {
  BITMAP info{};
  if (!GetObjectW(Source, sizeof info, &info)) return;
  const TCreatedDC src(CreateCompatibleDC(nullptr)), dst(CreateCompatibleDC(nullptr));
  const TSelectGuard selectSrc(src.get(), Source), selectDst(dst.get(), Into);
  SetStretchBltMode(dst.get(), Mode);
  StretchBlt(dst.get(), 0, 0, W, H, src.get(), 0, 0, info.bmWidth, std::abs(info.bmHeight), SRCCOPY);
}

}  // namespace

HIMAGELIST StretchImageList(HIMAGELIST Source, int W, int H) {
  const int n = ImageList_GetImageCount(Source);
  HIMAGELIST scaled = ImageList_Create(W, H, ILC_COLOR24 | ILC_MASK, std::max(n, 1), 4);
  if (!scaled) return nullptr;
  for (int i = 0; i < n; ++i) {
    // The list keeps its bitmaps selected into contexts of its own, where no
    // other context can select them: an icon of the image gives copies of
    // its picture and mask.
    const HICON icon = ImageList_GetIcon(Source, i, ILD_NORMAL);
    if (!icon) break;
    ICONINFO parts{};
    const BOOL split = GetIconInfo(icon, &parts);
    // GetIconInfo hands out bitmaps of its own, which the caller must delete, so the icon can go
    // at once.
    DestroyIcon(icon);
    if (!split) break;
    const TGdiObject<HBITMAP> color(parts.hbmColor), iconMask(parts.hbmMask);
    const TGdiObject<HBITMAP> image(CreateBitmap(W, H, 1, 32, nullptr));
    const TGdiObject<HBITMAP> mask(CreateBitmap(W, H, 1, 1, nullptr));
    StretchInto(color.get(), image.get(), W, H, HALFTONE);
    // The picture is averaged for smoothness, but a mask pixel is either set or not, so it is
    // stretched without blending.
    StretchInto(iconMask.get(), mask.get(), W, H, COLORONCOLOR);
    // Stopping rather than skipping keeps each copied image at its index in Source.
    if (ImageList_Add(scaled, image.get(), mask.get()) < 0) break;  // the list stays as far as it got
  }
  return scaled;
}
