// Activity indicators: TCustomProgress (barber-pole stripes moved by its own
// timer or by nudges) and TNewProgressBar, a flat bar showing a position
// (npsNormal) or a block moving back and forth (npsReverse) or running from
// left to right again and again (npsContinuous).
//
// Each step (timer tick, or every Interval + 1 nudges) moves the animation
// offset by Increment and repaints. Where the bar or block lies for a size,
// style and offset is ProgressBarRect, which the painting uses.
#pragma once
#include "platform/forms/StdCtrls.h"

enum TProgressStatus { psOn, psOff, psNudge };

class TCustomProgress : public TCustomContainer {
 public:
  explicit TCustomProgress(TControl* AParent);

  void Start() { SetProgressStatus(psOn); }
  void Stop() { SetProgressStatus(psOff); }
  // The timer stops while paused; the status stays.
  void Pause(bool Paused);
  // In psNudge: one step every Interval + 1 calls.
  void Nudge();
  TProgressStatus ProgressStatus() const { return FProgressStatus; }
  // The timer runs exactly in psOn; psNudge restarts the nudge count.
  void SetProgressStatus(TProgressStatus Value);

  unsigned Interval() const { return FProgressInterval; }
  void SetInterval(unsigned Value);
  int Increment() const { return FIncr; }
  void SetIncrement(int Value) { FIncr = Value; }
  TColor ForeColor() const { return FProgressForeColor; }
  void SetForeColor(TColor Value);
  TColor BackColor() const { return FProgressBackColor; }
  void SetBackColor(TColor Value);
  // The animation offset.
  int Current() const { return FProgressCurrent; }
  bool TimerRunning() const { return FProgressTimer->Enabled(); }

  int NudgeCounter = 0;
  TNotifyEvent OnIncrement;

 protected:
  // One step of the animation.
  void Step();
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  void Paint(TCanvas& Canvas) override;
  // Draws the control into Canvas (a picture of the client size).
  virtual void Draw(TCanvas& Canvas, int Width, int Height);

  TProgressStatus FProgressStatus = psOff;
  TTimer* FProgressTimer;
  TColor FProgressForeColor = RGB(0, 0, 0xFF);
  TColor FProgressBackColor = RGB(0xFF, 0, 0);
  unsigned FProgressInterval = 10;
  int FProgressCurrent = 0;
  int FIncr = 2;
};

enum TNewProgressBarStyle { npsNormal, npsReverse, npsContinuous };

// The bar (npsNormal) or block of a Width x Height bar with the inset of
// a 1-pixel frame and Border. For the moving styles Offset and Forward are
// the animation state: they restart (and turn) here as the painting does.
// A bar whose Max equals its Min is empty.
struct TProgressGeometry {
  TNewProgressBarStyle Style = npsNormal;
  int Width = 0, Height = 0;
  int Border = 1;
  int Min = 0, Max = 100, Position = 0;
  int BarWidth = 50;
};
TRect ProgressBarRect(const TProgressGeometry& G, int& Offset, bool& Forward);

class TNewProgressBar : public TCustomProgress {
 public:
  explicit TNewProgressBar(TControl* AParent);

  // npsNormal: position 0, stopped; the others: running from the start.
  void Reset();
  TNewProgressBarStyle Style() const { return FStyle; }
  void SetStyle(TNewProgressBarStyle Value);
  int Min() const { return FMin; }
  void SetMin(int Value);
  int Max() const { return FMax; }
  void SetMax(int Value);
  int Position() const { return FPos; }
  void SetPosition(int Value);
  int BarWidth() const { return FBarWidth; }
  void SetBarWidth(int Value);
  int Border() const { return FBorder; }
  void SetBorder(int Value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  // The background is the control's own colour (the parent's by default).
  bool Transparent() const { return FTrans; }
  void SetTransparent(bool Value);
  TColor BarColor() const { return ForeColor(); }
  void SetBarColor(TColor Value) { SetForeColor(Value); }
  bool Forward() const { return FBarFwd; }

 protected:
  void Draw(TCanvas& Canvas, int Width, int Height) override;

 private:
  int FBarWidth = 50;
  int FBorder = 1;
  int FPos = 0;
  int FMin = 0;
  int FMax = 100;
  bool FBarFwd = true;
  bool FFlat = true;
  bool FTrans = true;
  TNewProgressBarStyle FStyle = npsNormal;
};
