/*
 * Reads and writes the clipboard's Unicode text. Each access that needs the clipboard open holds a
 * TOpenClipboard on the stack, whose destructor closes it on every return path.
 */
#include "platform/rtl/Win.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/Forms.h"

#include <cstring>

namespace {

// Opens the clipboard for the scope; another program may hold it a moment.
class TOpenClipboard {
 public:
  TOpenClipboard() {
    HWND owner = Application->Handle();
    // Up to 50 tries with a 10 ms pause after each failure: the caller waits about half a second
    // at worst.
    for (int i = 0; i < 50 && !FOpen; ++i) {
      FOpen = OpenClipboard(owner) != FALSE;
      if (!FOpen) Sleep(10);
    }
  }
  ~TOpenClipboard() {
    if (FOpen) CloseClipboard();
  }
  TOpenClipboard(const TOpenClipboard&) = delete;
  TOpenClipboard& operator=(const TOpenClipboard&) = delete;
  explicit operator bool() const { return FOpen; }

 private:
  bool FOpen = false;
};

}  // namespace

std::wstring TClipboard::AsText() const {
  const TOpenClipboard open;
  if (!open) return L"";
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return L"";
  const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
  if (!text) return L"";
  // The block may be larger than the text; the text ends at its terminator.
  const size_t room = GlobalSize(data) / sizeof(wchar_t);
  std::wstring result(text, wcsnlen(text, room));
  GlobalUnlock(data);
  return result;
}

bool TClipboard::SetAsText(const std::wstring& Value) {
  const TOpenClipboard open;
  if (!open) return false;
  // Emptying also makes the window that opened the clipboard its owner.
  EmptyClipboard();
  const size_t bytes = (Value.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!mem) return false;
  void* p = GlobalLock(mem);
  if (!p) {
    GlobalFree(mem);
    return false;
  }
  std::memcpy(p, Value.c_str(), bytes);
  GlobalUnlock(mem);
  // Once set, the memory belongs to the clipboard.
  if (!SetClipboardData(CF_UNICODETEXT, mem)) {
    // After a failure the block still belongs to this function and has to be freed here.
    GlobalFree(mem);
    return false;
  }
  return true;
}

bool TClipboard::HasText() const {
  // CF_TEXT counts as well, because the system converts it to Unicode on request.
  return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE || IsClipboardFormatAvailable(CF_TEXT) != FALSE;
}

bool TClipboard::Clear() {
  const TOpenClipboard open;
  return open && EmptyClipboard() != FALSE;
}

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}
