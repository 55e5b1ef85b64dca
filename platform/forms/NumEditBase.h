// The base of edits for typed values (number edits), and the error sound.
//
// TFilterEdit is an EDIT control that refuses characters its kind does not
// take (AcceptsChar), ignores paste and cut while it is read-only (copy still
// works) and places its text left, right or centred, mirrored when the text
// reads right to left.
#pragma once
#include "platform/forms/StdCtrls.h"

#include <functional>

// Plays the system's error sound (MessageBeep 16) through BeepProc.
void ErrorBeep();
// The sound itself; tests replace it to count the beeps.
extern std::function<void(UINT Type)> BeepProc;

// The class library's text of a spin control bound twice: edit name, the
// other spin control's name.
extern const wchar_t SUDAssociated[];

class TFilterEdit : public TEdit {
 public:
  explicit TFilterEdit(TControl* AParent);
  // The alignment as set; the window is right-aligned for taLeftJustify
  // (and the other way round) while the text reads right to left.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool RightToLeftReading() const;

 protected:
  // Whether a typed character goes into the text; characters refused here
  // never reach the edit.
  virtual bool AcceptsChar(wchar_t Key) { return true; }
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;

 private:
  TAlignment FAlignment = taLeftJustify;
};
