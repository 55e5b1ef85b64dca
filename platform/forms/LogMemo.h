// A read-only memo for large texts such as logs: no limit on the text's
// length, no word wrap, both scroll bars, and the selection stays visible
// when the memo loses the focus (search hits stay marked).
#pragma once
#include "platform/forms/StdCtrls.h"

class TLogMemo : public TMemo {
 public:
  explicit TLogMemo(TControl* AParent);
  void SetCaption(const std::wstring& Value) override;
  // Selection in characters of the window text (CR LF counts 2).
  void SetSel(size_t Start, size_t End);
  size_t SelStartPos() const;
  size_t SelEndPos() const;
  // First character of a line, and the line of a character.
  size_t LineStart(int Line) const;
  int LineOfChar(size_t Pos) const;
  void ScrollCaret();
  void ScrollLines(int Count);
};
