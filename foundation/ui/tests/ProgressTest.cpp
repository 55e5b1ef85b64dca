/*
 * Tests the progress controls from the geometry up to the status window that uses them. A bar's
 * style sets its status, the status decides whether the timer runs, and each step moves Current
 * and calls OnIncrement; ProgressBarRect turns the resulting offset into the rectangle to paint.
 * In nudge mode the caller's Nudge calls take the place of the timer. TStatusWindow combines such
 * a bar with two labels and a Cancel button that sets Stopped. Tests that wait for the timer have
 * to process messages meanwhile.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/StatusWin.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(Progress, ResetPerStyle) {
  auto f = MakeForm<TForm>();
  auto* bar = new TNewProgressBar(f.get());
  EXPECT_EQ(bar->Width(), 151);
  EXPECT_EQ(bar->Height(), 11);
  EXPECT_EQ(bar->ProgressStatus(), psOff);
  // The rows run in order on one bar. npsNormal comes last to show that leaving a moving style
  // stops the timer. It also resets Position to 0, whereas the moving styles leave the 40 alone
  // and set their own starting offset, 0 or 5.
  const struct {
    TNewProgressBarStyle Style;
    TProgressStatus Status;
    int Offset;
  } cases[] = {{npsReverse, psOn, 0}, {npsContinuous, psOn, 5}, {npsNormal, psOff, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Style);
    bar->SetPosition(40);
    bar->SetStyle(c.Style);
    EXPECT_EQ(bar->ProgressStatus(), c.Status);
    EXPECT_EQ(bar->TimerRunning(), c.Status == psOn);
    if (c.Style == npsNormal) {
      EXPECT_EQ(bar->Position(), 0);
    } else {
      EXPECT_EQ(bar->Current(), c.Offset);
      EXPECT_TRUE(bar->Forward());
      EXPECT_EQ(bar->Position(), 40);
    }
  }
}

TEST(Progress, StatusRunsTheTimer) {
  auto f = MakeForm<TForm>();
  auto* p = new TCustomProgress(f.get());
  EXPECT_EQ(p->Width(), 150);
  EXPECT_EQ(p->Height(), 14);
  EXPECT_FALSE(p->TimerRunning());
  p->Start();
  EXPECT_TRUE(p->TimerRunning());
  // Pausing stops the timer but keeps the status at psOn, so Pause(false) can carry on from there.
  // psNudge, in contrast, is a status of its own that runs without the timer.
  p->Pause(true);
  EXPECT_FALSE(p->TimerRunning());
  EXPECT_EQ(p->ProgressStatus(), psOn);
  p->Pause(false);
  EXPECT_TRUE(p->TimerRunning());
  p->SetProgressStatus(psNudge);
  EXPECT_FALSE(p->TimerRunning());
  p->Stop();
  EXPECT_FALSE(p->TimerRunning());
}

TEST(Progress, ElevenNudgesAtInterval10MakeOneStep) {
  auto f = MakeForm<TForm>();
  auto* p = new TCustomProgress(f.get());
  int steps = 0;
  p->OnIncrement = [&](TObject*) { ++steps; };
  // Outside psNudge a nudge does nothing.
  for (int i = 0; i < 20; ++i) p->Nudge();
  EXPECT_EQ(steps, 0);
  p->SetProgressStatus(psNudge);
  // A step is due when the count goes past the interval, not when it reaches it: ten nudges leave
  // the counter at 10, and the eleventh makes the step and clears it.
  for (int i = 0; i < 10; ++i) p->Nudge();
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(p->NudgeCounter, 10);
  p->Nudge();
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(p->Current(), 2);
  EXPECT_EQ(p->NudgeCounter, 0);
  // 22 nudges are two full rounds of eleven, which makes three steps in all and brings Current to
  // 6.
  for (int i = 0; i < 22; ++i) p->Nudge();
  EXPECT_EQ(steps, 3);
  // A new psNudge starts counting again.
  for (int i = 0; i < 5; ++i) p->Nudge();
  // The five nudges counted so far are dropped by the restart, but Current keeps its 6. One more
  // step with the new increment of 5 therefore ends at 11.
  p->Stop();
  p->SetProgressStatus(psNudge);
  EXPECT_EQ(p->NudgeCounter, 0);
  p->SetIncrement(5);
  for (int i = 0; i < 11; ++i) p->Nudge();
  EXPECT_EQ(p->Current(), 11);
}

TEST(Progress, BarAndBlockRectangles) {
  // In the first row the bar runs from 2 to 149, which is 147 pixels; half of that is 73.5, cut to
  // 73, so the right edge is 2 + 73 = 75. The moving block is 50 pixels wide. In npsReverse the
  // offset counts from the side the block started from: going back, 20 puts the right edge at 149
  // - 20 = 129. In npsContinuous the offset is the right edge itself, so 120 gives 70 to 120, and
  // both ends are cut to the bar.
  const struct {
    TNewProgressBarStyle Style;
    int Width, Height, Border, Min, Max, Position;
    int Offset;
    bool Forward;
    TRect Rect;
    int OffsetAfter;
    bool ForwardAfter;
  } cases[] = {
      // Position bars: inset by the 1-pixel frame and the border.
      {npsNormal, 151, 11, 1, 0, 100, 50, 0, true, TRect(2, 2, 75, 9), 0, true},
      {npsNormal, 151, 11, 1, 0, 100, 0, 0, true, TRect(2, 2, 2, 9), 0, true},
      {npsNormal, 151, 11, 1, 0, 100, 100, 0, true, TRect(2, 2, 149, 9), 0, true},
      {npsNormal, 151, 11, 0, 10, 20, 15, 0, true, TRect(1, 1, 75, 10), 0, true},
      {npsNormal, 151, 11, 1, 0, 100, 150, 0, true, TRect(2, 2, 149, 9), 0, true},
      // Max equal to Min: an empty bar.
      {npsNormal, 151, 11, 1, 50, 50, 50, 0, true, TRect(2, 2, 2, 9), 0, true},
      // A border wider than half the height.
      {npsNormal, 151, 11, 5, 0, 100, 100, 0, true, TRect(4, 4, 147, 7), 0, true},
      {npsNormal, 100, 3, 1, 0, 100, 100, 0, true, TRect(0, 0, 100, 3), 0, true},
      // A block going back and forth.
      {npsReverse, 151, 11, 1, 0, 100, 0, 10, true, TRect(12, 2, 62, 9), 10, true},
      {npsReverse, 151, 11, 1, 0, 100, 0, 98, true, TRect(100, 2, 150, 9), 98, true},
      {npsReverse, 151, 11, 1, 0, 100, 0, 99, true, TRect(99, 2, 149, 9), 0, false},
      {npsReverse, 151, 11, 1, 0, 100, 0, 20, false, TRect(79, 2, 129, 9), 20, false},
      {npsReverse, 151, 11, 1, 0, 100, 0, 99, false, TRect(2, 2, 52, 9), 0, true},
      // A block running in from the left, through and out.
      {npsContinuous, 151, 11, 1, 0, 100, 0, 5, true, TRect(2, 2, 5, 9), 5, true},
      {npsContinuous, 151, 11, 1, 0, 100, 0, 30, true, TRect(2, 2, 30, 9), 30, true},
      {npsContinuous, 151, 11, 1, 0, 100, 0, 52, true, TRect(2, 2, 52, 9), 52, true},
      {npsContinuous, 151, 11, 1, 0, 100, 0, 120, true, TRect(70, 2, 120, 9), 120, true},
      {npsContinuous, 151, 11, 1, 0, 100, 0, 160, true, TRect(110, 2, 149, 9), 160, true},
      {npsContinuous, 151, 11, 1, 0, 100, 0, 196, true, TRect(2, 2, 5, 9), 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Style << " offset " << c.Offset << " position " << c.Position);
    TProgressGeometry g;
    g.Style = c.Style;
    g.Width = c.Width;
    g.Height = c.Height;
    g.Border = c.Border;
    g.Min = c.Min;
    g.Max = c.Max;
    g.Position = c.Position;
    // Copies, because ProgressBarRect changes both arguments: at the end of a run it turns the
    // block round or starts it again. Offset 99 going forward, for example, comes back as 0 going
    // backward.
    int offset = c.Offset;
    bool forward = c.Forward;
    EXPECT_EQ(ProgressBarRect(g, offset, forward), c.Rect);
    EXPECT_EQ(offset, c.OffsetAfter);
    EXPECT_EQ(forward, c.ForwardAfter);
  }
}

namespace {

// One bar of each style and a striped TCustomProgress, stacked 25 pixels apart, for the
// screenshots.
class TProgressForm : public TForm {
 public:
  TProgressForm() {
    SetClientSize(240, 130);
    for (int i = 0; i < 3; ++i) {
      Bars[i] = new TNewProgressBar(this);
      Bars[i]->SetBounds(20, 20 + 25 * i, 200, 14);
    }
    // No SetStyle call for this bar: setting npsNormal would put Position back to 0. The other two
    // need theirs, as it also starts their timers.
    Bars[0]->SetPosition(60);
    Bars[1]->SetStyle(npsReverse);
    Bars[2]->SetStyle(npsContinuous);
    Bars[2]->SetFlat(false);
    Stripes = new TCustomProgress(this);
    Stripes->SetBounds(20, 95, 200, 14);
    // A TCustomProgress stands still after construction, so it has to be started explicitly.
    Stripes->Start();
  }
  // Index 0 is the position bar, 1 the block going back and forth, 2 the one running through. The
  // screenshot test reads its pixels from index 0.
  TNewProgressBar* Bars[3];
  TCustomProgress* Stripes;
};

}  // namespace

TEST(Progress, Screenshots) {
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    auto f = MakeForm<TProgressForm>();
    f->SetBounds(80, 80, f->Width(), f->Height());
    f->Show();
    // Let the blocks run a little, then hold them for the picture.
    const DWORD until = GetTickCount() + 300;
    while (GetTickCount() < until) {
      Application->ProcessMessages();
      Sleep(10);
    }
    // With the timers stopped the blocks stay where they are while the picture is taken and the
    // controls are compared with it.
    for (TNewProgressBar* b : f->Bars) b->Pause(true);
    f->Stripes->Pause(true);
    const auto shot = testsupport::SaveSnapshot(*f, dark ? L"progress-dark" : L"progress-light");
    ASSERT_FALSE(shot.Picture.Empty());
    EXPECT_FALSE(shot.File.empty());
    const uint32_t background = shot.Picture.Dominant();
    testsupport::ExpectControlsDrawn(shot, *f, *f, background);
    // The position bar: filled to 60 %, empty after that, framed.
    const RECT r = testsupport::RectInWindow(f->Handle(), f->Bars[0]->Handle());
    // The middle row keeps clear of the upper and lower frame. The bar is 200 pixels wide, so 60
    // percent ends near 120: the sample at 110 must still be filled and the one at 125 already
    // empty.
    const int mid = (r.top + r.bottom) / 2;
    const uint32_t filled = shot.Picture.At(r.left + 10, mid), empty = shot.Picture.At(r.left + 180, mid);
    EXPECT_NE(filled, empty);
    EXPECT_EQ(shot.Picture.At(r.left + 110, mid), filled);
    EXPECT_EQ(shot.Picture.At(r.left + 125, mid), empty);
    EXPECT_NE(shot.Picture.At(r.left, mid), empty);  // the frame
    // The exact fill colour is fixed for the light style only; in the dark style it just has to
    // differ from the empty part.
    if (!dark) {
      EXPECT_EQ(filled, 0x0070A0u);
    }
    f->Hide();
  }
  ApplyDarkStyle(false);
}

TEST(Progress, TimerMovesTheBlock) {
  auto f = MakeForm<TForm>();
  auto* bar = new TNewProgressBar(f.get());
  int steps = 0;
  bar->OnIncrement = [&](TObject*) { ++steps; };
  bar->SetStyle(npsContinuous);
  const DWORD until = GetTickCount() + 5000;
  // Ends as soon as three steps were made. The limit of five seconds leaves room for a slow
  // machine and lets a timer that never fires fail the test instead of hanging it.
  while (steps < 3 && GetTickCount() < until) {
    Application->ProcessMessages();
    Sleep(5);
  }
  EXPECT_GE(steps, 3);
  // npsContinuous starts at offset 5, so a larger value shows that the block has moved.
  EXPECT_GT(bar->Current(), 5);
}

// ---- the status window ----

TEST(StatusWindow, ShowStatusPerInterval) {
  // The interval selects the kind of bar: 0 hides it, a negative value gives a position bar
  // without a timer, and a positive value gives a running block with that timer interval.
  const struct {
    int Interval;
    bool AllowBreak;
    bool BarVisible;
    TNewProgressBarStyle Style;
    bool Running;
  } cases[] = {{0, true, false, npsNormal, false}, {-1, false, true, npsNormal, false}, {5, true, true, npsContinuous, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Interval);
    auto w = MakeForm<TStatusWindow>();
    // Set beforehand to show that ShowStatus clears a cancel left over from earlier work.
    w->Stopped = true;
    w->ShowStatus(TPoint(100, 100), L"Copying", L"Reading the list", c.AllowBreak, c.Interval);
    EXPECT_TRUE(w->Showing());
    EXPECT_FALSE(w->Stopped);
    EXPECT_EQ(w->Caption(), L"Copying");
    EXPECT_EQ(w->StatusLabel->Caption(), L"Reading the list");
    EXPECT_EQ(w->ProgLabel->Caption(), L"");
    EXPECT_EQ(w->ProgressBar->Visible(), c.BarVisible);
    if (c.BarVisible) {
      EXPECT_EQ(w->ProgressBar->Style(), c.Style);
      EXPECT_EQ(w->ProgressBar->TimerRunning(), c.Running);
      EXPECT_EQ(w->ProgressBar->Position(), 0);
    }
    if (c.Running) {
      EXPECT_EQ(w->ProgressBar->Interval(), 5u);
    }
    EXPECT_EQ(w->btnCancel->Visible(), c.AllowBreak);
    // Without Cancel the window ends where the button would begin; with it, 5 pixels below the
    // button. For a button at 90 that is 25 high, the client height is 90 or 120.
    const int bottom = w->btnCancel->Top() + (c.AllowBreak ? w->btnCancel->Height() + 5 : 0);
    EXPECT_EQ(w->ClientHeight(), bottom);
    // Cancel stays centred.
    EXPECT_LE(std::abs(w->btnCancel->Left() * 2 + w->btnCancel->Width() - w->ClientWidth()), 1);
    w->Hide();
  }
}

TEST(StatusWindow, ASecondCallKeepsTheBar) {
  auto w = MakeForm<TStatusWindow>();
  w->ShowStatus(TPoint(100, 100), L"Copying", L"first", true, -1);
  w->SetProgress(40);
  w->SetInfo(L"file.txt");
  EXPECT_EQ(w->ProgressBar->Position(), 40);
  // While the window is showing, an empty title keeps the old caption and the interval is ignored:
  // the bar stays a position bar at 40 although 5 would ask for a running block. The status text
  // and Cancel do follow the new call, and the info line is emptied.
  w->ShowStatus(TPoint(300, 300), L"", L"second", false, 5);
  EXPECT_EQ(w->Caption(), L"Copying");
  EXPECT_EQ(w->StatusLabel->Caption(), L"second");
  EXPECT_EQ(w->ProgLabel->Caption(), L"");
  EXPECT_EQ(w->ProgressBar->Style(), npsNormal);
  EXPECT_EQ(w->ProgressBar->Position(), 40);
  EXPECT_FALSE(w->ProgressBar->TimerRunning());
  EXPECT_FALSE(w->btnCancel->Visible());
  // An interval of 0 would hide the bar in a first call, but here it stays visible.
  w->ShowStatus(TPoint(300, 300), L"Verifying", L"third", true, 0);
  EXPECT_EQ(w->Caption(), L"Verifying");
  EXPECT_TRUE(w->ProgressBar->Visible());
  // Progress is clamped into the bar's range.
  w->SetProgress(150);
  EXPECT_EQ(w->ProgressBar->Position(), 100);
  w->SetProgress(-5);
  EXPECT_EQ(w->ProgressBar->Position(), 0);
  w->Hide();
}

TEST(StatusWindow, CancelSetsStopped) {
  auto w = MakeForm<TStatusWindow>();
  w->ShowStatus(TPoint(100, 100), L"Copying", L"working", true, 10);
  Application->ProcessMessages();
  EXPECT_FALSE(w->Stopped);
  // Escape is posted to the button and goes through the message loop, which tests the keyboard
  // route to Cancel; the click below tests the direct one.
  PostMessageW(w->btnCancel->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
  Application->ProcessMessages();
  EXPECT_TRUE(w->Stopped);
  // Called on a window that is still showing, so Stopped is cleared by a repeated call as well.
  w->ShowStatus(TPoint(100, 100), L"", L"again", true, 10);
  EXPECT_FALSE(w->Stopped);
  w->btnCancel->Click();
  EXPECT_TRUE(w->Stopped);
  w->Hide();
}

TEST(StatusWindow, LongPathsAreShortenedToTheBar) {
  auto w = MakeForm<TStatusWindow>();
  const std::wstring path =
      L"C:\\Users\\Someone\\Documents\\Projects\\Backups of the year\\Monthly archives\\March\\Week 3\\report.txt";
  w->SetStatus(path);
  const std::wstring shown = w->StatusLabel->Caption();
  EXPECT_NE(shown, path);
  // The middle of the path is replaced by "...\" while the file name survives; "report.txt" is the
  // last 10 characters.
  EXPECT_NE(shown.find(L"...\\"), std::wstring::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 10), L"report.txt");
  TMeasureCanvas c;
  // The width has to be measured in the label's own font, otherwise the comparison with the bar
  // would mean nothing.
  c.Font = w->StatusLabel->Font();
  EXPECT_LE(c.TextWidth(shown), w->ProgressBar->Width());
  // A path that already fits must come through unchanged.
  w->SetInfo(L"C:\\short.txt");
  EXPECT_EQ(w->ProgLabel->Caption(), L"C:\\short.txt");
}
