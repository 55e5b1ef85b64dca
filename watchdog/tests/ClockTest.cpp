#include "platform/rtl/Win.h"
#include "platform/forms/Forms.h"
#include "watchdog/ui/Prgrss.h"
#include <gtest/gtest.h>

namespace {

constexpr TColor Fore = RGB(0, 0x80, 0), Back = RGB(0xFF, 0xFF, 0xFF);
constexpr int Size = 41;

// The colour of a pixel, as a COLORREF.
TColor PixelAt(TBitmap& B, int X, int Y) {
  const uint32_t p = B.Pixels()[Y * B.Width() + X];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

struct TClockFixture {
  TFormPtr<TForm> form = MakeForm<TForm>();
  TClkProgress* clock = new TClkProgress(form.get());
  TBitmap picture{Size, Size};
  TClockFixture() {
    clock->SetForeColor(Fore);
    clock->SetBackColor(Back);
  }
  // Right and left of the centre, halfway to the edge.
  std::pair<TColor, TColor> Halves() {
    clock->Draw(picture.Canvas(), Size, Size);
    const int r = (Size - 2 - 1) / 2;
    return {PixelAt(picture, r + r / 2, r + 2), PixelAt(picture, r - r / 2, r + 2)};
  }
};

}  // namespace

TEST(Clock, HalfTurnAndFullTurn) {
  TClockFixture c;
  EXPECT_EQ(c.clock->Width(), 26);
  c.clock->SetInterval(1800);
  c.clock->SetPosition(900);
  EXPECT_EQ(c.clock->Position(), 900);
  EXPECT_EQ(c.Halves(), std::pair(Fore, Back));
  c.clock->SetPosition(450);
  // A quarter: twelve to three o'clock; below the centre on the right is
  // still to come.
  EXPECT_EQ(c.Halves(), std::pair(Back, Back));
  c.clock->SetPosition(0);
  EXPECT_EQ(c.Halves(), std::pair(Back, Back));

  c.clock->SetPosition(1800);
  c.Halves();
  EXPECT_FALSE(c.clock->Toggle);
  EXPECT_EQ(c.clock->Position(), 0);
  c.clock->SetPosition(900);
  EXPECT_EQ(c.Halves(), std::pair(Back, Fore));
  c.clock->Reset();
  EXPECT_TRUE(c.clock->Toggle);
  EXPECT_EQ(c.clock->Position(), 0);
}

// Interval on demand (-1) or 0: nothing is divided, the position is 0.
TEST(Clock, NoInterval) {
  for (int interval : {-1, 0}) {
    TClockFixture c;
    c.clock->SetInterval(interval);
    c.clock->SetPosition(900);
    EXPECT_EQ(c.clock->Position(), 0) << interval;
    EXPECT_EQ(c.Halves(), std::pair(Back, Back)) << interval;
  }
}
