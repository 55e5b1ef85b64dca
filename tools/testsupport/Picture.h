// Pictures of windows for picture checks.
//
// A picture is copied from the window's own device context, so windows of
// other tests in front of it on the shared display do not count. A window
// that has not painted yet comes out in one colour (usually black), so the
// checks wait until the picture has more than one colour and stays the same
// between two looks, and only then assert on pixels. Header only: the test
// executables that use it link gdi32 through the forms layer.
#pragma once
#include "platform/rtl/Win.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct TPicture {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // 0x00RRGGBB, top row first

  bool Empty() const { return Pixels.empty(); }
  uint32_t At(int X, int Y) const { return Pixels[static_cast<size_t>(Y) * Width + X]; }
  bool operator==(const TPicture&) const = default;

  // The colour most pixels have.
  uint32_t Dominant() const {
    std::map<uint32_t, size_t> count;
    for (uint32_t p : Pixels) ++count[p];
    uint32_t best = 0;
    size_t most = 0;
    for (const auto& [colour, n] : count)
      if (n > most) best = colour, most = n;
    return best;
  }
  bool SingleColour() const {
    for (uint32_t p : Pixels)
      if (p != Pixels.front()) return false;
    return true;
  }
  // Pixels of R (window coordinates, clipped to the picture) other than Colour.
  int CountOther(RECT R, uint32_t Colour) const {
    int n = 0;
    for (int y = std::max<int>(R.top, 0); y < std::min<int>(R.bottom, Height); ++y)
      for (int x = std::max<int>(R.left, 0); x < std::min<int>(R.right, Width); ++x)
        if (At(x, y) != Colour) ++n;
    return n;
  }
  // The smallest rectangle around the pixels of R in Colour (empty: none).
  RECT Bounds(RECT R, uint32_t Colour) const {
    RECT b{R.right, R.bottom, R.left, R.top};
    for (int y = std::max<int>(R.top, 0); y < std::min<int>(R.bottom, Height); ++y)
      for (int x = std::max<int>(R.left, 0); x < std::min<int>(R.right, Width); ++x)
        if (At(x, y) == Colour) {
          b.left = std::min<LONG>(b.left, x), b.top = std::min<LONG>(b.top, y);
          b.right = std::max<LONG>(b.right, x + 1), b.bottom = std::max<LONG>(b.bottom, y + 1);
        }
    return b.left < b.right ? b : RECT{0, 0, 0, 0};
  }
};

// Perceived brightness 0..255.
inline int Brightness(uint32_t Colour) {
  const int r = (Colour >> 16) & 0xFF, g = (Colour >> 8) & 0xFF, b = Colour & 0xFF;
  return (299 * r + 587 * g + 114 * b) / 1000;
}

// The window as it is drawn now, frame included; empty when no picture
// could be taken.
inline TPicture CaptureWindow(HWND Wnd) {
  TPicture pic;
  RECT r{};
  if (!GetWindowRect(Wnd, &r)) return pic;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return pic;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bmp && bits) {
    HGDIOBJ old = SelectObject(mem, bmp);
    HDC src = GetWindowDC(Wnd);
    const BOOL ok = BitBlt(mem, 0, 0, w, h, src, 0, 0, SRCCOPY);
    ReleaseDC(Wnd, src);
    if (ok) {
      GdiFlush();
      const auto* px = static_cast<const uint32_t*>(bits);
      pic.Width = w;
      pic.Height = h;
      pic.Pixels.reserve(static_cast<size_t>(w) * h);
      for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) pic.Pixels.push_back(px[i] & 0xFFFFFF);
    }
    SelectObject(mem, old);
  }
  if (bmp) DeleteObject(bmp);
  DeleteDC(mem);
  return pic;
}

namespace detail {
inline BOOL CALLBACK AnyUpdatePending(HWND Wnd, LPARAM Pending) {
  if (IsWindowVisible(Wnd) && GetUpdateRect(Wnd, nullptr, FALSE)) *reinterpret_cast<bool*>(Pending) = true;
  return TRUE;
}
}  // namespace detail

// Waits (up to TimeoutMs) until Wnd and its children have no part left to
// paint and two pictures in a row are equal and not of a single colour;
// Pump runs the caller's message processing between looks (none for a window
// of another process). Returns the last picture (check SingleColour() when
// the wait may have run out).
inline TPicture WaitForPaintedPicture(HWND Wnd, const std::function<void()>& Pump, int TimeoutMs = 10000) {
  TPicture last;
  const DWORD start = GetTickCount();
  do {
    if (Pump) Pump();
    bool pending = GetUpdateRect(Wnd, nullptr, FALSE) != FALSE;
    EnumChildWindows(Wnd, detail::AnyUpdatePending, reinterpret_cast<LPARAM>(&pending));
    TPicture now = CaptureWindow(Wnd);
    if (!pending && !now.Empty() && !now.SingleColour() && now == last) return now;
    last = std::move(now);
    Sleep(30);
  } while (GetTickCount() - start < static_cast<DWORD>(TimeoutMs));
  return last;
}

// A child's rectangle in the coordinates of its top-level window's picture.
inline RECT RectInWindow(HWND Top, HWND Child) {
  RECT t{}, c{};
  GetWindowRect(Top, &t);
  GetWindowRect(Child, &c);
  return RECT{c.left - t.left, c.top - t.top, c.right - t.left, c.bottom - t.top};
}

// The origin of a child's client area in its top-level window's picture.
inline POINT ClientOriginInWindow(HWND Top, HWND Child) {
  POINT origin{0, 0};
  ClientToScreen(Child, &origin);
  RECT t{};
  GetWindowRect(Top, &t);
  return POINT{origin.x - t.left, origin.y - t.top};
}

// Writes the picture as a 32-bit .bmp file.
inline bool SavePicture(const TPicture& Pic, const std::wstring& File) {
  if (Pic.Empty()) return false;
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = Pic.Width;
  ih.biHeight = -Pic.Height;
  ih.biPlanes = 1;
  ih.biBitCount = 32;
  ih.biCompression = BI_RGB;
  const DWORD data = static_cast<DWORD>(Pic.Pixels.size() * 4);
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof ih;
  fh.bfSize = fh.bfOffBits + data;
  HANDLE f = CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok = WriteFile(f, &fh, sizeof fh, &n, nullptr) && WriteFile(f, &ih, sizeof ih, &n, nullptr) &&
            WriteFile(f, Pic.Pixels.data(), data, &n, nullptr) && n == data;
  CloseHandle(f);
  return ok;
}

}  // namespace testsupport
