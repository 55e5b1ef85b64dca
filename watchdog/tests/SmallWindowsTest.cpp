#include "platform/rtl/Win.h"
#include "watchdog/ShowHint.h"
#include "watchdog/tests/WatchdogTestSupport.h"
#include <gtest/gtest.h>

using wdtest::PumpFor;

// Delay 0 stays until closed; with a delay the timer closes the window.
TEST(HintWindow, DelayAndClose) {
  TFormPtr<TfrmShowHint> hint = MakeForm<TfrmShowHint>();
  hint->Execute(TPoint(100, 100), mdtError, L"Title", L"", 0);
  EXPECT_FALSE(hint->Visible());

  hint->Execute(TPoint(100, 100), mdtError, L"Title", L"Line one\r\nA second, longer line of the hint", 0);
  EXPECT_TRUE(hint->Visible());
  EXPECT_EQ(hint->Caption(), L"Title");
  EXPECT_TRUE(hint->imgIcon->Visible());
  EXPECT_FALSE(hint->Timer->Enabled());
  PumpFor(300);
  EXPECT_TRUE(hint->Visible());
  // The text fits: its label lies inside the window, above the button.
  EXPECT_LE(hint->stInfo->Left() + hint->stInfo->Width(), hint->ClientWidth());
  EXPECT_LE(hint->stInfo->Top() + hint->stInfo->Height(), hint->btClose->Top());
  hint->btClose->Click();
  EXPECT_FALSE(hint->Visible());

  hint->Execute(TPoint(100, 100), mdtCustom, L"Title", L"Text", 5);
  EXPECT_TRUE(hint->Visible());
  EXPECT_FALSE(hint->imgIcon->Visible());
  EXPECT_TRUE(hint->Timer->Enabled());
  EXPECT_EQ(hint->Timer->Interval(), 5000u);
  hint->Timer->OnTimer(hint->Timer);
  EXPECT_FALSE(hint->Visible());
  EXPECT_FALSE(hint->Timer->Enabled());
}
