// Colours, fonts, canvases, bitmaps and image lists (points and rectangles
// are in platform/rtl/Types.h).
//
// TColor is the class library's colour value: 0x00BBGGRR for a plain colour
// (the same bits as a COLORREF), or 0xFF0000nn for "system colour nn" (a
// reference that ColorToRGB resolves through GetSysColor). clDefaultColor and
// clNoColor are markers, never painted.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Types.h"
#include <commctrl.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using TColor = uint32_t;
constexpr TColor SystemColorBase = 0xFF000000;
constexpr TColor clNoColor = 0x1FFFFFFF;
constexpr TColor clDefaultColor = 0x20000000;
constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clNavy = 0x800000, clSilver = 0xC0C0C0,
                 clGray = 0x808080, clRed = 0x0000FF, clBlue = 0xFF0000, clGreen = 0x008000,
                 clMaroon = 0x000080, clYellow = 0x00FFFF;
constexpr TColor clScrollBar = SystemColorBase | COLOR_SCROLLBAR,
                 clActiveBorder = SystemColorBase | COLOR_ACTIVEBORDER,
                 clWindow = SystemColorBase | COLOR_WINDOW,
                 clWindowText = SystemColorBase | COLOR_WINDOWTEXT,
                 clWindowFrame = SystemColorBase | COLOR_WINDOWFRAME,
                 clBtnFace = SystemColorBase | COLOR_BTNFACE,
                 clBtnShadow = SystemColorBase | COLOR_BTNSHADOW,
                 clBtnHighlight = SystemColorBase | COLOR_BTNHIGHLIGHT,
                 clBtnText = SystemColorBase | COLOR_BTNTEXT,
                 clGrayText = SystemColorBase | COLOR_GRAYTEXT,
                 clHighlight = SystemColorBase | COLOR_HIGHLIGHT,
                 clHighlightText = SystemColorBase | COLOR_HIGHLIGHTTEXT,
                 clInfoBk = SystemColorBase | COLOR_INFOBK,
                 clInfoText = SystemColorBase | COLOR_INFOTEXT;

inline bool IsSystemColor(TColor C) { return C >= 0x1000000 && C != clNoColor && C != clDefaultColor; }
COLORREF ColorToRGB(TColor C);

// A font description with a lazily made GDI font. Height is in pixels
// (negative: character height, as LOGFONT); Size is in points at the
// font's PixelsPerInch.
class TFont {
 public:
  TFont();
  TFont(const TFont& Other);
  TFont& operator=(const TFont& Other);
  ~TFont();

  std::wstring Name = L"Tahoma";
  int Height = -11;
  TFontStyles Style = 0;
  TColor Color = clDefaultColor;  // clDefaultColor: the text colour of the style
  int PixelsPerInch = 96;

  int Size() const;
  void SetSize(int Points);
  HFONT Handle() const;
  // Drops the GDI font after a change of the fields above.
  void Changed();
  bool operator==(const TFont& O) const;

 private:
  // Shared with every font of the same name, height and style; never freed.
  mutable HFONT FHandle = nullptr;
  mutable std::wstring FMadeName;
  mutable int FMadeHeight = 0;
  mutable TFontStyles FMadeStyle = 0;
};

// Drawing on a device context the canvas does not own (or owns, for bitmaps
// and the measuring canvas). Brush and pen colours apply to the next call.
class TCanvas {
 public:
  explicit TCanvas(HDC ADC = nullptr) : FDC(ADC) {}
  virtual ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  HDC Handle() const { return FDC; }
  void SetHandle(HDC ADC) { FDC = ADC; }

  TColor BrushColor = clWhite;
  TColor PenColor = clBlack;
  int PenWidth = 1;
  TFont Font;

  void FillRect(const TRect& R);
  void FrameRect(const TRect& R);
  void Rectangle(const TRect& R);
  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void Polygon(const std::vector<TPoint>& Points);
  // Text with a transparent background in Font.Color (black when clDefaultColor).
  void TextOut(int X, int Y, const std::wstring& Text);
  void TextRect(const TRect& R, int X, int Y, const std::wstring& Text);
  int TextWidth(const std::wstring& Text);
  int TextHeight(const std::wstring& Text);
  TSize TextExtent(const std::wstring& Text);
  void DrawFocusRect(const TRect& R);
  void StretchDraw(const TRect& R, class TBitmap& Source);

 protected:
  // Selects the font into the context; returns the previous one.
  HGDIOBJ SelectFont();
  HDC FDC;
};

// Text drawn by the controls themselves: DrawTextW with Flags into R, in Font
// and Color (ColorToRGB), on a transparent background.
void DrawTextColored(HDC DC, const TFont& Font, TColor Color, const std::wstring& Text, const TRect& R, UINT Flags);
// The size DrawTextW gives Text in Font (DT_CALCRECT with Flags).
TSize MeasureText(HDC DC, const TFont& Font, const std::wstring& Text, UINT Flags);

// A canvas on a memory context of the screen, for measuring text.
class TMeasureCanvas : public TCanvas {
 public:
  TMeasureCanvas();
  ~TMeasureCanvas() override;

 private:
  TCreatedDC FContext;
};

// Pictures (glyphs, images of image lists) are made for a resolution, 96 dpi
// unless they were scaled. Shown at another resolution they grow only from
// 120 % on (a smaller step only blurs them) and shrink whenever it is lower.
bool ScalesPictures(int PictureDpi, int Dpi);
// The size a side of Size pixels of a picture made for PictureDpi takes at Dpi.
int PictureSize(int Size, int PictureDpi, int Dpi);

// A device-independent 32-bit bitmap with its own canvas.
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int W, int H) { SetSize(W, H); }
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // A new picture, made for 96 dpi.
  void SetSize(int W, int H);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return !FBitmap; }
  // The resolution the picture is made for (Assign copies it).
  int PixelsPerInch = 96;
  HBITMAP Handle() const { return FBitmap.get(); }
  TCanvas& Canvas();
  // Top-down 32-bit pixels (BGRA), Width() * Height() of them.
  uint32_t* Pixels() { return FBits; }
  void Assign(const TBitmap& Source);
  void Clear();
  // Writes a 24-bit .bmp file.
  void SaveToFile(const std::wstring& FileName) const;

 private:
  TGdiObject<HBITMAP> FBitmap;
  HGDIOBJ FOldBitmap = nullptr;
  uint32_t* FBits = nullptr;
  int FWidth = 0, FHeight = 0;
  TCreatedDC FContext;  // the canvas's, with FBitmap selected into it
  std::unique_ptr<TCanvas> FCanvas;
};

// Draws Picture stretched pixel for pixel to W x H at X, Y; its pixels of
// the bottom-left pixel's colour are transparent.
void DrawTransparent(TCanvas& Canvas, int X, int Y, int W, int H, TBitmap& Picture);

// A list of same-sized images with masks (a system image list).
class TImageList {
 public:
  TImageList(int W = 16, int H = 16);
  ~TImageList();
  TImageList(const TImageList&) = delete;
  TImageList& operator=(const TImageList&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Count() const;
  HIMAGELIST Handle() const { return FHandle; }
  TColor BkColor = clNoColor;
  // The resolution the images are made for.
  int PixelsPerInch = 96;
  // The size the images take at Dpi (PictureSize).
  TSize SizeAt(int Dpi) const {
    return TSize{PictureSize(FWidth, PixelsPerInch, Dpi), PictureSize(FHeight, PixelsPerInch, Dpi)};
  }
  // Empties the list and changes the image size (images for 96 dpi).
  void SetSize(int W, int H);
  // Adds a bitmap (its pixels equal to TransparentColor form the mask).
  int Add(const TBitmap& Image, TColor TransparentColor = clNoColor);
  int AddIcon(HICON Icon);
  bool GetBitmap(int Index, TBitmap& Image) const;
  void Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled = true) const;
  // Draws the image stretched to W x H, from a copy of the list at that size
  // that is made once and kept until the list changes.
  void DrawSized(TCanvas& Canvas, int X, int Y, int W, int H, int Index, bool Enabled = true) const;
  void Clear();
  // Takes over another system image list of the given image size.
  void SetHandle(HIMAGELIST Handle, int W, int H);
  // A copy with the images stretched to W x H, made for the resolution
  // that size stands for (nullptr when none could be made).
  std::unique_ptr<TImageList> Stretched(int W, int H) const;
  // Counts the changes of the images, so that a copy knows it is stale.
  unsigned Version() const { return FVersion; }

 private:
  void Make();
  void Changed();
  HIMAGELIST FHandle = nullptr;
  int FWidth, FHeight;
  unsigned FVersion = 0;
  mutable std::unique_ptr<TImageList> FSized;
};

// A new system image list with the images of Source stretched to W x H
// (nullptr when none could be made); it stops at an image it cannot copy.
HIMAGELIST StretchImageList(HIMAGELIST Source, int W, int H);
