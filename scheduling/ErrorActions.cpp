/*
 * Converts between the error mask and check boxes by position; mask 5 (1 + 4) checks the first and
 * third boxes.
 */
#include "platform/rtl/Win.h"
#include "scheduling/ErrorActions.h"

std::array<bool, 5> ErrorMaskToBoxes(int Mask) {
  std::array<bool, 5> boxes{};
  for (size_t i = 0; i < boxes.size(); ++i) boxes[i] = (Mask & ErrorActionBits[i]) != 0;
  return boxes;
}

int ErrorBoxesToMask(const std::array<bool, 5>& Boxes) {
  int mask = 0;
  for (size_t i = 0; i < Boxes.size(); ++i)
    if (Boxes[i]) mask |= ErrorActionBits[i];
  return mask;
}
