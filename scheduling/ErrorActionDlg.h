// The error classes on which the action after a backup (standby, shutdown,
// ...) is not carried out: a bit mask that the callers pass to the main
// program as /erractions, and the dialog that edits it.
#pragma once
#include "foundation/ui/MsgDialogs.h"

#include <array>

// The mask's bits in the order of their check boxes.
constexpr std::array<int, 5> ErrorActionBits = {1, 2, 4, 8, 16};

// Which boxes show Mask checked (higher bits are ignored), and the mask of
// checked boxes.
std::array<bool, 5> ErrorMaskToBoxes(int Mask);
int ErrorBoxesToMask(const std::array<bool, 5>& Boxes);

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
};

bool EditErrorActions(TPoint APos, const std::wstring& SubAction, int& CheckMask);
