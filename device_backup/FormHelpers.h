// Small helpers of the device backup's forms: a yes/no box at a place and
// adding entered texts to a combo box's history.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/StdCtrls.h"
#include <string>

// A yes/no confirmation box at APos without time-out; the modal result.
int ConfirmYesNoDialogPos(TPoint APos, const std::wstring& Msg, TMsgDlgBtn DefButton,
                          TDefaultMonitor DefMonitor);
void AddComboHistory(TComboBox& Combo, const std::wstring& Text);
void AddComboTextToHistory(TComboBox& Combo);
