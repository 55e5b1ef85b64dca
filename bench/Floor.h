// Shared by the floor programs (bare Win32, nothing of ours): the clock and
// the top-level window they show their control in.
#pragma once
#include "platform/rtl/Win.h"

inline double FloorSeconds() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// A hidden top-level window of class "FloorFrame" with Proc, W x H pixels.
inline HWND MakeFloorFrame(WNDPROC Proc, const wchar_t* Title, int W, int H) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"FloorFrame";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, Title, WS_OVERLAPPEDWINDOW, 0, 0, W, H, nullptr, nullptr, inst,
                         nullptr);
}
