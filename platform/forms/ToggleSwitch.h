// A switch between off and on: a rounded track with a thumb, and the caption
// of the current state beside it.
//
// The window is an owner-drawn button, so focus, Tab and the Space key behave
// as on any button: a click or Space toggles the state and fires OnClick.
// Setting the state from code fires nothing.
#pragma once
#include "platform/forms/Forms.h"

enum TToggleSwitchState { tssOff, tssOn };

class TToggleSwitch : public TControl {
 public:
  explicit TToggleSwitch(TControl* AParent);

  TToggleSwitchState State() const { return FState; }
  void SetState(TToggleSwitchState Value);
  bool IsOn() const { return FState == tssOn; }
  // Captions of the two states (translated with the form).
  const std::wstring& CaptionOn() const { return FCaptionOn; }
  const std::wstring& CaptionOff() const { return FCaptionOff; }
  void SetStateCaptions(const std::wstring& On, const std::wstring& Off);
  std::wstring StateCaption() const { return IsOn() ? FCaptionOn : FCaptionOff; }
  TColor ThumbColor() const { return FThumbColor; }
  void SetThumbColor(TColor Value);
  // Width of the track in pixels (scaled with the form).
  int SwitchWidth() const { return FSwitchWidth; }
  void SetSwitchWidth(int Value);

  // The user's toggle: flips the state, then OnClick.
  void Click() override;
  void ScaleBy(int M, int D) override;
  void TranslateTexts(const TTranslate& Tr) override;
  bool TranslatesCaption() const override { return false; }
  TColor PaintColor() const override;

 protected:
  void CNCommand(WORD Code) override;
  void CNDrawItem(DRAWITEMSTRUCT& D) override;
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;

 private:
  TToggleSwitchState FState = tssOff;
  std::wstring FCaptionOn = L"On", FCaptionOff = L"Off";
  TColor FThumbColor = clDefaultColor;  // the style's text colour
  int FSwitchWidth = 50;
};
