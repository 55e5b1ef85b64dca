// The dialog that edits the error classes on which the action after a
// backup is not carried out (the mask: scheduling/ErrorActions.h).
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "scheduling/ErrorActions.h"

#include <array>

class TErrorActionDialog : public TSuiteDialog {
 public:
  TErrorActionDialog();
  // Placed at APos; SubAction names the action as the user sees it. True
  // on OK; only then is CheckMask written.
  bool Execute(TPoint APos, const std::wstring& SubAction, int& CheckMask);

  TGroupBox* gbSettings;
  TCheckBox *cbErr1, *cbErr2, *cbErr4, *cbErr8, *cbErr16;
  TButton *OKBtn, *CancelBtn;

  std::array<TCheckBox*, 5> Boxes() const { return {cbErr1, cbErr2, cbErr4, cbErr8, cbErr16}; }

 private:
  // The group (and the dialog with it) as wide as its caption and boxes
  // need at the form's resolution.
  void FitToCaptions();
};

bool EditErrorActions(TPoint APos, const std::wstring& SubAction, int& CheckMask);
