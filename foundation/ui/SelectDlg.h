// TSelectDialog: a question with any number of answer buttons, laid out
// three to a row above a right-aligned last row that ends with Cancel, and
// an optional check box. It answers the index of the pressed button, plus
// 256 when the check box was ticked; Cancel and closing the window answer
// -1 (Cancel alone, without other buttons, answers 0).
//
// The buttons are made at each showing and freed after the run. Every call
// of ShowSelectDialog makes and frees a form of its own, so a call while
// another one shows (from a timer, or message pumping during a wait) leaves
// the first alone.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/StdCtrls.h"
#include <memory>
#include <string>
#include <vector>

using TButtonArray = std::vector<std::wstring>;

class TSelectDialog : public TSuiteDialog {
 public:
  TSelectDialog();
  // PreSelection: the button to focus (-1: Cancel); its bit 8 (256) ticks the
  // check box. ButtonWidth 0: 105 (both at 96 dpi). DefaultButton: the
  // caption of the Cancel button (empty: "Cancel").
  int Execute(TPoint APos, const std::wstring& ATitle, const std::wstring& ACaption, TMsgDlgType DlgType,
              TFontStyles ACaptionFormat, const TButtonArray& AButtons, const std::wstring& AOption,
              int ButtonWidth, int PreSelection, const std::wstring& DefaultButton);

  TImage* imgIcon;
  std::unique_ptr<TImageList> ilIcons;  // warning, error, information, confirmation
  TCheckBox* cbOption;
  TStaticText* stCaption;
  // The buttons of the current showing, Cancel last.
  std::vector<TButton*> Buttons;
  int Selection = -1;

 protected:
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;

 private:
  void FormShow(TObject* Sender);
  void ButtonClick(TObject* Sender);
  void FreeButtons();

  int FBw = 0;
  int FPreSel = 0;
  bool ActiveScreenReader;
  std::wstring FCaption, FOption, FDefault;
  TButtonArray FButtons;
};

int ShowSelectDialog(const std::wstring& ATitle, const std::wstring& ACaption, TMsgDlgType DlgType,
                     TFontStyles ACaptionFormat, const TButtonArray& AButtons, const std::wstring& AOption,
                     int ButtonWidth, int PreSelection, const std::wstring& DefaultButton);
