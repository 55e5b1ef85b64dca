// The countdown clock of the watchdog: a disc whose part from twelve o'clock
// clockwise to the current angle shows the elapsed time in the first colour
// (ForeColor, or BackColor after an odd number of full turns), the rest in
// the other. Interval is the value of a full turn, Position the value shown;
// an Interval below 1 (interval on demand) shows position 0.
#pragma once
#include "foundation/ui/Progress.h"

class TClkProgress : public TCustomProgress {
 public:
  explicit TClkProgress(TControl* AParent);

  int Interval() const { return FTurn; }
  void SetInterval(int Value);
  int Position() const;
  void SetPosition(int Value);
  // Angle 0 with the colours in their first order.
  void Reset();
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  // The elapsed part is in ForeColor (else in BackColor).
  bool Toggle = true;
  // Draws the clock into Canvas (a picture of Width x Height).
  void Draw(TCanvas& Canvas, int Width, int Height) override;

 private:
  int FTurn = 10;
  int FAngle = 0;
  bool FFlat = true;
};
