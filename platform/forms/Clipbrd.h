// Text on the system clipboard (the class library's Clipboard.AsText).
//
// The clipboard is shared by every program of the desktop: opening it fails
// while another one holds it, so each access tries again for a short while
// before it gives up.
#pragma once
#include <string>

class TClipboard {
 public:
  // The clipboard's Unicode text; empty when it holds none or cannot be opened.
  std::wstring AsText() const;
  // Empties the clipboard and puts Value on it; false when it cannot be opened.
  bool SetAsText(const std::wstring& Value);
  bool HasText() const;
  bool Clear();
};

TClipboard& Clipboard();
