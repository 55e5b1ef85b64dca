/*
 * Provides what self-painting controls share: registering their window class, turning scroll bar
 * requests into positions, and answering the paint, erase and dialog key messages.
 */
#include "platform/forms/PaintedControl.h"

#include <mutex>
#include <set>
#include <string>

void RegisterPaintedClass(const wchar_t* Name, LPCWSTR Cursor) {
  static std::mutex lock;
  static auto* done = new std::set<std::wstring>;
  const std::lock_guard<std::mutex> guard(lock);
  // A repeated name stops here, so each class is registered once, whichever thread asks first.
  if (!done->insert(Name).second) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, Cursor);
  wc.lpszClassName = Name;
  RegisterClassExW(&wc);
}

// The result is not limited to the range: at position 2, a page of 10 up gives -8, so the caller
// must clamp it.
int ScrollRequestPos(HWND Wnd, int Bar, WPARAM W, int Line, int Page) {
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_TRACKPOS | SIF_POS | SIF_RANGE;
  GetScrollInfo(Wnd, Bar, &si);
  switch (LOWORD(W)) {
    case SB_LINEUP: return si.nPos - Line;
    case SB_LINEDOWN: return si.nPos + Line;
    case SB_PAGEUP: return si.nPos - Page;
    case SB_PAGEDOWN: return si.nPos + Page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return si.nTrackPos;
    case SB_TOP: return si.nMin;
    case SB_BOTTOM: return si.nMax;
  }
  return si.nPos;
}

bool PaintedControlMessage(HWND Wnd, UINT Msg, const std::function<void(HDC)>& Paint, LRESULT& Result) {
  switch (Msg) {
    case WM_ERASEBKGND:
      // Claiming the background as erased prevents flicker, but obliges Paint to cover the whole
      // area.
      Result = 1;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Wnd, &ps);
      Paint(dc);
      EndPaint(Wnd, &ps);
      Result = 0;
      return true;
    }
    case WM_GETDLGCODE:
      Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return true;
  }
  return false;
}
