// An owner-drawn drop-down list combo box whose list window is subclassed,
// so that a kind can act on the list's own messages (a click that must not
// close it, keys), and whose item height follows the form's DPI.
//
// The list window is not known before it first paints: the first
// WM_CTLCOLORLISTBOX that names a list window other than the one subclassed
// subclasses that one (ForgetList makes the next one do so again, after
// the combo box's window was made anew).
#pragma once
#include "platform/forms/StdCtrls.h"

class TOwnerDrawCombo : public TComboBox {
 public:
  explicit TOwnerDrawCombo(TControl* AParent);
  ~TOwnerDrawCombo() override;
  // The drop-down list window, nullptr until it was subclassed.
  HWND ListHandle() const { return FListHandle; }
  // Gives the list window its own procedure back and forgets it.
  void ForgetList();

 protected:
  // Messages of the list window; DefaultListHandler passes one on.
  virtual LRESULT ListWndProc(UINT Msg, WPARAM W, LPARAM L);
  LRESULT DefaultListHandler(UINT Msg, WPARAM W, LPARAM L);
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  // The item height scales with the form.
  void ChangeScale(int M, int D) override;

 private:
  static LRESULT CALLBACK ListProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR Id, DWORD_PTR Self);
  void SubclassList(HWND List);
  HWND FListHandle = nullptr;
};
