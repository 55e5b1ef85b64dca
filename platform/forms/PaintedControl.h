// Helpers of the controls that paint themselves (the draw grid, the text
// view): their window class, and what a scroll bar asks of them.
#pragma once
#include "platform/rtl/Win.h"

#include <functional>

// Registers a window class of the layer's own with double clicks and the
// given cursor (IDC_*); a second call for the same name does nothing.
void RegisterPaintedClass(const wchar_t* Name, LPCWSTR Cursor);

// The position that a WM_VSCROLL or WM_HSCROLL message (W) asks of the
// window's bar Bar (SB_VERT, SB_HORZ), a line being Line and a page Page;
// the bar's present position for a request that moves nothing.
int ScrollRequestPos(HWND Wnd, int Bar, WPARAM W, int Line, int Page);

// The messages that painted controls answer alike: no erasing of the
// background, WM_PAINT through Paint, the arrow and character keys wanted.
// True (with Result) when Msg was one of them.
bool PaintedControlMessage(HWND Wnd, UINT Msg, const std::function<void(HDC)>& Paint, LRESULT& Result);
