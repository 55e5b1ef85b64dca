/*
 * Paints a one-pixel line in the border colour, on a background taken from the parent unless a
 * colour was set.
 */
#include "platform/rtl/Win.h"
#include "platform/forms/Separator.h"

TSeparator::TSeparator(TControl* AParent) : TCustomContainer(AParent, WS_VISIBLE) {
  SetWindowPos(FHandle, nullptr, 0, 0, 100, 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TColor TSeparator::PaintColor() const {
  if (Color() == clDefaultColor && Parent()) return Parent()->PaintColor();
  return TCustomContainer::PaintColor();
}

void TSeparator::Paint(TCanvas& Canvas) {
  const TRect r = ClientRect();
  Canvas.BrushColor = StyleServices().Color(scBorder);
  // At the initial height of 2 this is the lower row.
  const int y = r.Top + r.Height() / 2;
  Canvas.FillRect(TRect(r.Left, y, r.Right, y + 1));
}
