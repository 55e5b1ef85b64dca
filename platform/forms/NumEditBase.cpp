/*
 * Screens typed characters and clipboard messages before the edit control sees them, and swaps
 * left and right alignment for right-to-left text.
 */
#include "platform/forms/NumEditBase.h"
#include "platform/i18n/TextMarkers.h"

std::function<void(UINT Type)> BeepProc = [](UINT Type) { MessageBeep(Type); };

void ErrorBeep() {
  // An empty BeepProc silences the sound.
  if (BeepProc) BeepProc(MB_ICONHAND);
}

const wchar_t SUDAssociated[] = RN_(L"%s is already associated with %s");

TFilterEdit::TFilterEdit(TControl* AParent) : TEdit(AParent) {}

bool TFilterEdit::RightToLeftReading() const {
  return (GetWindowLongPtrW(FHandle, GWL_EXSTYLE) & WS_EX_RTLREADING) != 0;
}

void TFilterEdit::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  TAlignment shown = Value;
  if (RightToLeftReading() && Value != taCenter) shown = Value == taLeftJustify ? taRightJustify : taLeftJustify;
  TEdit::SetAlignment(shown);
}

LRESULT TFilterEdit::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  switch (Msg) {
    case WM_CHAR:
      // Backspace and Ctrl combinations also arrive as WM_CHAR, so an override of AcceptsChar must
      // let through those it wants to keep working.
      if (!AcceptsChar(static_cast<wchar_t>(W))) return 0;
      break;
    case WM_PASTE:
    case WM_CUT:
      if (ReadOnly()) return 0;
      break;
  }
  return TEdit::WndProc(Msg, W, L);
}
