#include "platform/forms/LogMemo.h"

TLogMemo::TLogMemo(TControl* AParent) : TMemo(AParent) {
  SetWordWrap(false);
  SetScrollBars(ssBoth);
  RecreateWnd(WindowStyle() | ES_NOHIDESEL | ES_READONLY, static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_EXSTYLE)));
  Perform(EM_SETLIMITTEXT, 0, 0);
}

void TLogMemo::SetCaption(const std::wstring& Value) {
  // The limit applies to the window made last (style changes make it anew).
  Perform(EM_SETLIMITTEXT, 0, 0);
  // Straight to the window: a large text is not read back to compare.
  SetWindowTextW(FHandle, Value.c_str());
  Change();
}

void TLogMemo::SetSel(size_t Start, size_t End) {
  Perform(EM_SETSEL, static_cast<WPARAM>(Start), static_cast<LPARAM>(End));
}

size_t TLogMemo::SelStartPos() const {
  DWORD s = 0, e = 0;
  Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  return s;
}

size_t TLogMemo::SelEndPos() const {
  DWORD s = 0, e = 0;
  Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  return e;
}

size_t TLogMemo::LineStart(int Line) const {
  const LRESULT r = Perform(EM_LINEINDEX, static_cast<WPARAM>(Line), 0);
  return r < 0 ? 0 : static_cast<size_t>(r);
}

int TLogMemo::LineOfChar(size_t Pos) const { return static_cast<int>(Perform(EM_LINEFROMCHAR, Pos, 0)); }

void TLogMemo::ScrollCaret() { Perform(EM_SCROLLCARET, 0, 0); }

void TLogMemo::ScrollLines(int Count) { Perform(EM_LINESCROLL, 0, Count); }
