// Notification-area icons of a window: each routine fills one
// NOTIFYICONDATAW (the full record of the system's headers) and hands it to
// the forms layer's shell call (TTrayIcon::NotifyProc). All return whether
// that call succeeded.
#pragma once
#include "platform/rtl/Win.h"
#include <string>

// NIM_ADD without balloon icon (see AddTrayIconEx).
bool AddTrayIcon(HWND Wnd, UINT ID, UINT CallbackMessage, HICON Icon, const std::wstring& InfoTitle,
                 const std::wstring& Info, const std::wstring& Tip, bool Sound);
// NIM_ADD: the callback message when > 0, the icon when given, a balloon
// when InfoTitle is not empty, the tip when not empty. The balloon's flags
// are NIIF_USER | NIIF_LARGE_ICON with an icon or balloon icon, else
// NIIF_INFO; NIIF_NOSOUND without Sound.
bool AddTrayIconEx(HWND Wnd, UINT ID, UINT CallbackMessage, HICON Icon, HICON BalloonIcon,
                   const std::wstring& InfoTitle, const std::wstring& Info, const std::wstring& Tip, bool Sound);
// NIM_MODIFY of the tip; nothing is sent for an empty tip (false).
bool SetTrayTip(HWND Wnd, UINT ID, const std::wstring& Tip, bool Sound);
// NIM_MODIFY of the icon (when given) and the tip (when not empty).
bool SetTrayIconImage(HWND Wnd, UINT ID, HICON Icon, bool Sound, const std::wstring& Tip = {});
bool DeleteTrayIcon(HWND Wnd, UINT ID);
