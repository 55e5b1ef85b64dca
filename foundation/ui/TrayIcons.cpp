/*
 * Adds, changes and deletes notification-area icons by filling a shell record and sending it with
 * the matching message. Each public function that sends starts from TrayRecord, which sets the
 * window and ID that identify the icon, so later calls must use the same pair as the add. The
 * uFlags bits tell the shell which fields to read; what is not flagged stays as it was on a
 * modify.
 */
#include "foundation/ui/TrayIcons.h"
#include "platform/forms/Menus.h"
#include <iterator>
#include <shellapi.h>

namespace {

NOTIFYICONDATAW TrayRecord(HWND Wnd, UINT ID) {
  // Zeroed so that fields a caller does not set hold no stray data; cbSize tells the shell which
  // layout of the record it gets.
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof(d);
  d.hWnd = Wnd;
  d.uID = ID;
  return d;
}

void CopyText(wchar_t* Dest, size_t Size, const std::wstring& Text) {
  // Copies at most Size - 1 characters and adds the terminator, so longer text is cut: szTip has
  // 128 places and keeps 127 characters.
  lstrcpynW(Dest, Text.c_str(), static_cast<int>(Size));
}

bool Send(DWORD Message, NOTIFYICONDATAW& Data) { return TTrayIcon::NotifyProc(Message, &Data) != FALSE; }

}  // namespace

bool AddTrayIcon(HWND Wnd, UINT ID, UINT CallbackMessage, HICON Icon, const std::wstring& InfoTitle,
                 const std::wstring& Info, const std::wstring& Tip, bool Sound) {
  return AddTrayIconEx(Wnd, ID, CallbackMessage, Icon, nullptr, InfoTitle, Info, Tip, Sound);
}

bool AddTrayIconEx(HWND Wnd, UINT ID, UINT CallbackMessage, HICON Icon, HICON BalloonIcon,
                   const std::wstring& InfoTitle, const std::wstring& Info, const std::wstring& Tip, bool Sound) {
  NOTIFYICONDATAW d = TrayRecord(Wnd, ID);
  if (CallbackMessage > 0) {
    d.uFlags |= NIF_MESSAGE;
    d.uCallbackMessage = CallbackMessage;
  }
  if (Icon) {
    d.uFlags |= NIF_ICON;
    d.hIcon = Icon;
  }
  // The title decides: Info given without a title is not sent.
  if (!InfoTitle.empty()) {
    d.uFlags |= NIF_INFO;
    CopyText(d.szInfoTitle, std::size(d.szInfoTitle), InfoTitle);
    CopyText(d.szInfo, std::size(d.szInfo), Info);
  }
  if (!Tip.empty()) {
    d.uFlags |= NIF_TIP;
    CopyText(d.szTip, std::size(d.szTip), Tip);
  }
  // The condition is (BalloonIcon || Icon) as a whole. This assigns the flags, so the sound bit
  // has to be added afterwards.
  d.dwInfoFlags = BalloonIcon || Icon ? NIIF_USER | NIIF_LARGE_ICON : NIIF_INFO;
  if (!Sound) d.dwInfoFlags |= NIIF_NOSOUND;
  d.hBalloonIcon = BalloonIcon;
  return Send(NIM_ADD, d);
}

bool SetTrayTip(HWND Wnd, UINT ID, const std::wstring& Tip, bool Sound) {
  // Returns before any shell call, so an empty text cannot be used to clear a tip.
  if (Tip.empty()) return false;
  NOTIFYICONDATAW d = TrayRecord(Wnd, ID);
  d.uFlags = NIF_TIP;
  CopyText(d.szTip, std::size(d.szTip), Tip);
  if (!Sound) d.dwInfoFlags = NIIF_NOSOUND;
  return Send(NIM_MODIFY, d);
}

bool SetTrayIconImage(HWND Wnd, UINT ID, HICON Icon, bool Sound, const std::wstring& Tip) {
  // With neither icon nor tip the record still goes out, with no field flagged.
  NOTIFYICONDATAW d = TrayRecord(Wnd, ID);
  if (Icon) {
    d.uFlags |= NIF_ICON;
    d.hIcon = Icon;
  }
  if (!Tip.empty()) {
    d.uFlags |= NIF_TIP;
    CopyText(d.szTip, std::size(d.szTip), Tip);
  }
  if (!Sound) d.dwInfoFlags = NIIF_NOSOUND;
  return Send(NIM_MODIFY, d);
}

bool DeleteTrayIcon(HWND Wnd, UINT ID) {
  NOTIFYICONDATAW d = TrayRecord(Wnd, ID);
  return Send(NIM_DELETE, d);
}
