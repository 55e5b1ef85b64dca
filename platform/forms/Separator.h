// A horizontal line that separates parts of a dialog (the class library
// draws it with a shape): one pixel in the style's border colour, across
// the control's width at its vertical centre.
#pragma once
#include "platform/forms/Forms.h"

class TSeparator : public TCustomContainer {
 public:
  explicit TSeparator(TControl* AParent);
  TColor PaintColor() const override;

 protected:
  void Paint(TCanvas& Canvas) override;
};
