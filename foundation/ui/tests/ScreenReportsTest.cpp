#include "foundation/ui/ScreenReports.h"
#include "tools/testsupport/Recorder.h"
#include <gtest/gtest.h>

// The screen shows every report as the suite's box of its kind, at its place,
// with its default button, and gives the button pressed as the answer.
TEST(ScreenReports, BoxesOfEveryKindAndTheirAnswers) {
  testsupport::TRecorder boxes;
  TScreenReports screen;
  screen.Place = TPoint(40, 50);
  boxes.Answer({raOk, raOk, raNo, raYes, raRetry});
  screen.Error(L"E", 3);
  screen.Inform(L"I");
  EXPECT_FALSE(screen.Confirm(L"Q1", false));
  EXPECT_TRUE(screen.Confirm(L"Q2"));
  EXPECT_EQ(raRetry, screen.Report({.Kind = mdtConfirmRetry, .Caption = L"Title", .Text = L"R"}));
  const std::vector<TUserReport> shown = boxes.Take();
  ASSERT_EQ(5u, shown.size());
  EXPECT_EQ(mdtError, shown[0].Kind);
  EXPECT_EQ(3, shown[0].Timeout);
  EXPECT_EQ(TPoint(40, 50), shown[0].Place);
  EXPECT_EQ(mdtInformation, shown[1].Kind);
  EXPECT_EQ(mdtConfirm, shown[2].Kind);
  EXPECT_EQ(raNo, shown[2].Default);
  EXPECT_EQ(raYes, shown[3].Default);
  EXPECT_EQ(L"Title", shown[4].Caption);
  EXPECT_EQ(L"R", shown[4].Text);
  // A "|" in the text is text, not the end of a caption.
  screen.Inform(L"* ? < > : \" / \\ |");
  const std::vector<TUserReport> bar = boxes.Take();
  ASSERT_EQ(1u, bar.size());
  EXPECT_EQ(L"", bar[0].Caption);
  EXPECT_EQ(L"* ? < > : \" / \\ |", bar[0].Text);
}

// A text holding a "|" is all text: the box's caption stays its kind's.
TEST(ScreenReports, ABarInTheTextIsNoCaption) {
  testsupport::TRecorder boxes;
  TScreenReports().Error(L"a | b");
  const std::vector<TUserReport> shown = boxes.Take();
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ(L"", shown[0].Caption);
  EXPECT_EQ(L"a | b", shown[0].Text);
}
