/*
 * Lets the user tick the error classes on which a subsequent action is to be skipped, held by the
 * caller as one integer mask. Execute spreads the mask over five check boxes, fits and places the
 * form, and packs the boxes into the mask again on OK. Both conversions go by position, so the
 * order given by Boxes() has to agree with them.
 */
#include "platform/rtl/Win.h"
#include "scheduling/ui/ErrorActionDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"

#include <algorithm>

TErrorActionDialog::TErrorActionDialog() {
  HintKey = true;
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetCaption(DN_(L"Subsequent action"));
  SetClientSize(300, 190);
  gbSettings = new TGroupBox(this);
  gbSettings->SetBounds(8, 6, 284, 136);
  // Anchored on all sides, the group grows along with the client area; FitToCaptions depends on
  // that.
  gbSettings->SetAnchors(akLeft | akTop | akRight | akBottom);
  const wchar_t* const captions[] = {DN_(L"Task file not found"), DN_(L"Destination not accessible"),
                                     DN_(L"Source directory not found"), DN_(L"Invalid task configuration"),
                                     DN_(L"Other errors during backup")};
  // Same order as the captions above, which pairs each text with its box.
  TCheckBox** boxes[] = {&cbErr1, &cbErr2, &cbErr4, &cbErr8, &cbErr16};
  for (int i = 0; i < 5; ++i) {
    auto* c = new TCheckBox(gbSettings);
    c->SetCaption(captions[i]);
    c->SetBounds(12, 22 + 22 * i, 260, 19);
    *boxes[i] = c;
  }
  const TDialogButtons buttons = AddDialogButtons(this);
  OKBtn = buttons.Ok;
  CancelBtn = buttons.Cancel;
  OnAfterMonitorDpiChanged = [this](TObject*, int, int) { FitToCaptions(); };
}

void TErrorActionDialog::FitToCaptions() {
  int need = WidthForCaption(gbSettings);
  for (TCheckBox* c : Boxes()) need = std::max(need, c->Left() + FitWidthToCaption(c) + ScaleToFormDpi(12, this));
  // Only the dialog is resized; the anchors pass the growth on to the group. With a client width
  // of 300 and a group of 284, a need of 320 gives 336 and keeps the 16 of margins.
  if (need > gbSettings->Width()) SetClientWidth(ClientWidth() + need - gbSettings->Width());
}

bool TErrorActionDialog::Execute(TPoint APos, const std::wstring& SubAction, int& CheckMask) {
  // The caption counts towards the needed width, so it is set before FitToCaptions, and the form
  // is placed only once its size is final.
  gbSettings->SetCaption(SafeFormat(TranslateText(TextDomain, DN_(L"No %s on these errors")), {SubAction}));
  const std::array<bool, 5> checked = ErrorMaskToBoxes(CheckMask);
  for (size_t i = 0; i < checked.size(); ++i) Boxes()[i]->SetChecked(checked[i]);
  FitToCaptions();
  PlaceForm(*Screen, this, APos, false);
  if (ShowModal() != mrOk) return false;
  std::array<bool, 5> read{};
  for (size_t i = 0; i < read.size(); ++i) read[i] = Boxes()[i]->Checked();
  CheckMask = ErrorBoxesToMask(read);
  return true;
}

bool EditErrorActions(TPoint APos, const std::wstring& SubAction, int& CheckMask) {
  auto dialog = MakeForm<TErrorActionDialog>();
  return dialog->Execute(APos, SubAction, CheckMask);
}
