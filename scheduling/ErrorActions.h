// The error classes on which the action after a backup (standby, shutdown,
// ...) is not carried out: a bit mask that the callers pass to the main
// program as /erractions, and the check boxes of its dialog
// (ui/ErrorActionDlg.h).
#pragma once
#include <array>

// The mask's bits in the order of their check boxes.
constexpr std::array<int, 5> ErrorActionBits = {1, 2, 4, 8, 16};

// Which boxes show Mask checked (higher bits are ignored), and the mask of
// checked boxes.
std::array<bool, 5> ErrorMaskToBoxes(int Mask);
int ErrorBoxesToMask(const std::array<bool, 5>& Boxes);
