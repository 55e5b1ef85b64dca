/*
 * Forwards the forms' yes/no box and combo box history calls to the shared dialog and list
 * helpers.
 */
#include "device_backup/FormHelpers.h"
#include "foundation/ui/ListUtils.h"

int ConfirmYesNoDialogPos(TPoint APos, const std::wstring& Msg, TMsgDlgBtn DefButton,
                          TDefaultMonitor DefMonitor) {
  // The 0 means no time-out.
  return ShowMessageBox(APos, Msg, 0, mdtConfirmYesNo, DefButton, DefMonitor);
}

void AddComboHistory(TComboBox& Combo, const std::wstring& Text) { AddToHistoryCombo(Combo, Text); }

void AddComboTextToHistory(TComboBox& Combo) { AddToHistoryCombo(Combo, Combo.Text()); }
