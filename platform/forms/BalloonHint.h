// A hint in a balloon that the program shows at a point of its choice and
// hides on demand (for hints that depend on where the mouse is inside a
// control, which the controls' own hints cannot do).
//
// The balloon is a tracking tooltip window owned by the control given to the
// constructor; ShowHint shows it after Delay milliseconds (at once for 0),
// a new ShowHint replaces the text and the place, HideHint hides it and
// cancels a pending show. Texts are shown as given: line breaks break lines.
#pragma once
#include "platform/forms/StdCtrls.h"

class TBalloonHint : public TComponent {
 public:
  explicit TBalloonHint(TControl* AOwner);
  ~TBalloonHint() override;

  // The balloon's tip points at Pos (screen coordinates).
  void ShowHint(TPoint Pos, const std::wstring& Text);
  void HideHint();
  // Shown now (not pending).
  bool Showing() const;
  bool Pending() const { return FTimer->Enabled(); }
  const std::wstring& Text() const { return FText; }
  TPoint Position() const { return FPos; }
  HWND Handle() const { return FHandle; }
  unsigned Delay() const { return FDelay; }
  void SetDelay(unsigned Value) { FDelay = Value; }

 private:
  void Activate();
  TControl* FControl;
  HWND FHandle = nullptr;
  TTimer* FTimer;
  std::wstring FText;
  TPoint FPos;
  unsigned FDelay = 500;
};
