/*
 * Hooks the drop-down list's window procedure and leads its messages to a virtual method of the
 * combo box. WndProc installs the hook when the list asks for its colours, ListProc receives the
 * messages, and whatever is not handled goes on through DefaultListHandler.
 */
#include "platform/forms/OwnerDrawCombo.h"

#include <commctrl.h>

namespace {
const UINT_PTR kListSubclassId = 0x4F44;  // "OD"
}

TOwnerDrawCombo::TOwnerDrawCombo(TControl* AParent) : TComboBox(AParent, csOwnerDrawFixed) {}

TOwnerDrawCombo::~TOwnerDrawCombo() { ForgetList(); }

void TOwnerDrawCombo::ForgetList() {
  // The list may already be gone, hence the IsWindow test.
  if (FListHandle && IsWindow(FListHandle)) RemoveWindowSubclass(FListHandle, &TOwnerDrawCombo::ListProc, kListSubclassId);
  FListHandle = nullptr;
}

void TOwnerDrawCombo::SubclassList(HWND List) {
  ForgetList();
  if (SetWindowSubclass(List, &TOwnerDrawCombo::ListProc, kListSubclassId, reinterpret_cast<DWORD_PTR>(this)))
    FListHandle = List;
}

LRESULT CALLBACK TOwnerDrawCombo::ListProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR, DWORD_PTR Self) {
  auto* combo = reinterpret_cast<TOwnerDrawCombo*>(Self);
  // This is the window's last message, so the hook and the stored handle must go now.
  if (Msg == WM_NCDESTROY) {
    RemoveWindowSubclass(Wnd, &TOwnerDrawCombo::ListProc, kListSubclassId);
    if (combo->FListHandle == Wnd) combo->FListHandle = nullptr;
    return DefSubclassProc(Wnd, Msg, W, L);
  }
  try {
    return combo->ListWndProc(Msg, W, L);
  } catch (...) {
    // Exceptions must not unwind through the system code that called this procedure.
    Application->HandleException(std::current_exception());
    return 0;
  }
}

LRESULT TOwnerDrawCombo::ListWndProc(UINT Msg, WPARAM W, LPARAM L) { return DefaultListHandler(Msg, W, L); }

LRESULT TOwnerDrawCombo::DefaultListHandler(UINT Msg, WPARAM W, LPARAM L) {
  return DefSubclassProc(FListHandle, Msg, W, L);
}

LRESULT TOwnerDrawCombo::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_CTLCOLORLISTBOX) {
    const HWND list = reinterpret_cast<HWND>(L);
    if (list && list != FListHandle) SubclassList(list);
  }
  return TComboBox::WndProc(Msg, W, L);
}

void TOwnerDrawCombo::ChangeScale(int M, int D) {
  // The field of the closed control is measured again with the new font.
  TComboBox::ChangeScale(M, D);
  // Going from 96 to 144, an item height of 16 becomes 16 * 144 / 96 = 24.
  SetItemHeight(MulDiv(ItemHeight(), M, D));
  // The drop-down height follows the item height.
  const TRect r = BoundsRect();
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
}
