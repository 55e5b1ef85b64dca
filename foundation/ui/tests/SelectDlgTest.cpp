#include "platform/rtl/Win.h"
#include "foundation/BuConsts.h"
#include "foundation/ui/SelectDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

TSelectDialog& Dlg(TForm& F) { return dynamic_cast<TSelectDialog&>(F); }

TButtonArray Captions(int N) {
  TButtonArray a;
  for (int i = 0; i < N; ++i) a.push_back(L"Answer " + std::to_wstring(i));
  return a;
}

// Shows the dialog with N captions and runs Check while it shows; Finish
// ends it (default: the window's close box).
int RunDialog(int N, const std::function<void(TSelectDialog&)>& Check, int PreSelection = 0,
        const std::wstring& Option = L"") {
  PushModalHandler([Check](TForm& F) {
    Check(Dlg(F));
    if (F.ModalResult == mrNone) PostMessageW(F.Handle(), WM_CLOSE, 0, 0);
  });
  return ShowSelectDialog(L"Choose", L"What now?", mtConfirmation, 0, Captions(N), Option, 0, PreSelection, L"");
}

// Rows of three, the last row right-aligned and ending with Cancel: the
// column and row of each button, Cancel last.
TEST(SelectDialog, ButtonRows) {
  const struct {
    int N;
    std::vector<std::pair<int, int>> Places;  // column, row
  } cases[] = {
      {0, {{2, 0}}},
      {1, {{1, 0}, {2, 0}}},
      {2, {{0, 0}, {1, 0}, {2, 0}}},
      {3, {{0, 0}, {1, 0}, {2, 0}, {2, 1}}},
      {4, {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}}},
      {7, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}, {2, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.N);
    RunDialog(c.N, [&c](TSelectDialog& D) {
      ASSERT_EQ(D.Buttons.size(), c.Places.size());
      const int w = D.Buttons[0]->Width(), h = D.Buttons[0]->Height(), gap = 5;
      EXPECT_EQ(w, 105);
      // Cancel ends the last row, 2 gaps from the right edge.
      TButton* cancel = D.Buttons.back();
      EXPECT_TRUE(cancel->Cancel());
      EXPECT_EQ(cancel->Caption(), L"Cancel");
      const int right = cancel->Left() + w;
      EXPECT_EQ(right, D.ClientWidth() - 2 * gap);
      const int top = D.Buttons[0]->Top() - c.Places[0].second * (h * 30 / 26);
      for (size_t i = 0; i < D.Buttons.size(); ++i) {
        const auto [col, row] = c.Places[i];
        EXPECT_EQ(D.Buttons[i]->Left(), right - (3 - col) * w - (2 - col) * gap) << "button " << i;
        EXPECT_EQ(D.Buttons[i]->Top(), top + row * (h * 30 / 26)) << "button " << i;
        if (i + 1 < D.Buttons.size()) {
          EXPECT_EQ(D.Buttons[i]->Caption(), L"Answer " + std::to_wstring(i));
        }
      }
      EXPECT_EQ(D.ClientHeight(), cancel->Top() + h * 30 / 26 + gap);
      EXPECT_GE(D.ClientWidth(), 385);
      EXPECT_FALSE(D.cbOption->Visible());
      EXPECT_EQ(D.Caption(), L"Choose");
    });
  }
}

TEST(SelectDialog, Answers) {
  auto click = [](int Index) { return [Index](TSelectDialog& D) { D.Buttons[Index]->Click(); }; };
  EXPECT_EQ(RunDialog(2, click(0)), 0);
  EXPECT_EQ(RunDialog(2, click(1)), 1);
  EXPECT_EQ(RunDialog(2, click(2)), -1);                    // Cancel
  EXPECT_EQ(RunDialog(2, [](TSelectDialog&) {}), -1);       // the close box
  EXPECT_EQ(RunDialog(0, click(0)), 0);                     // Cancel alone
  // The ticked check box adds 256 to a button, not to Cancel.
  auto tickAnd = [](int Index) {
    return [Index](TSelectDialog& D) {
      EXPECT_TRUE(D.cbOption->Visible());
      EXPECT_EQ(D.cbOption->Caption(), L"Remember");
      D.cbOption->SetChecked(true);
      D.Buttons[Index]->Click();
    };
  };
  EXPECT_EQ(RunDialog(2, tickAnd(1), 0, L"Remember"), 257);
  EXPECT_EQ(RunDialog(2, tickAnd(2), 0, L"Remember"), -1);
  EXPECT_EQ(RunDialog(0, tickAnd(0), 0, L"Remember"), 256);
  // PreSelection 257 focuses button 1 and ticks the box.
  EXPECT_EQ(RunDialog(
                3,
                [](TSelectDialog& D) {
                  EXPECT_EQ(D.ActiveControl(), D.Buttons[1]);
                  EXPECT_TRUE(D.cbOption->Checked());
                  D.Buttons[1]->Click();
                },
                257, L"Remember"),
            257);
  // Without the bit the box stays unticked; beyond the buttons: Cancel.
  RunDialog(3, [](TSelectDialog& D) { EXPECT_FALSE(D.cbOption->Checked()); }, 2, L"Remember");
  RunDialog(3, [](TSelectDialog& D) { EXPECT_EQ(D.ActiveControl(), D.Buttons[3]); }, 4);
  RunDialog(3, [](TSelectDialog& D) { EXPECT_EQ(D.ActiveControl(), D.Buttons[3]); }, -1);
  // Enter presses the focused button.
  EXPECT_EQ(RunDialog(3, [](TSelectDialog& D) {
              PostMessageW(D.Buttons[2]->Handle(), WM_KEYDOWN, VK_RETURN, 1);
              Application->ProcessMessages();
            }, 2),
            2);
}

// The caption, the icon and the width follow the arguments.
TEST(SelectDialog, CaptionIconAndWidth) {
  PushModalHandler([](TForm& F) {
    TSelectDialog& d = Dlg(F);
    EXPECT_EQ(d.Caption(), L"Warning");
    EXPECT_TRUE(d.imgIcon->Visible());
    EXPECT_TRUE(d.stCaption->Font().Style & fsBold);
    // Two lines, the longer one wider than the three buttons.
    EXPECT_EQ(d.stCaption->Caption(), L"Short\r\n" + std::wstring(120, L'W'));
    EXPECT_GT(d.ClientWidth(), 385);
    EXPECT_GE(d.stCaption->Left() + d.stCaption->Width(), d.ClientWidth() - 10);
    EXPECT_GT(d.stCaption->Height(), 2 * std::abs(d.Font().Height));
    F.ModalResult = mrCancel;
  });
  ShowSelectDialog(L"", L"Short\r\n" + std::wstring(120, L'W'), mtWarning, fsBold, Captions(2), L"", 0, 0, L"");
  PushModalHandler([](TForm& F) {
    TSelectDialog& d = Dlg(F);
    EXPECT_EQ(d.Caption(), L"");
    EXPECT_FALSE(d.imgIcon->Visible());
    EXPECT_EQ(d.Buttons[0]->Width(), 80);
    EXPECT_EQ(d.Buttons.back()->Caption(), L"Later");
    F.ModalResult = mrCancel;
  });
  ShowSelectDialog(L"", L"Text", mtCustom, 0, Captions(1), L"", 80, 0, L"Later");
}

// Without a screen reader the caption is no tab stop and the focus goes to
// a button; with one the caption is a tab stop followed by the check box,
// and no control takes the focus.
TEST(SelectDialog, TabOrderAndScreenReader) {
  RunDialog(2, [](TSelectDialog& D) {
    EXPECT_FALSE(D.stCaption->TabStop());
    EXPECT_EQ(D.ActiveControl(), D.Buttons[0]);
    EXPECT_EQ(GetNextDlgTabItem(D.Handle(), D.Buttons[1]->Handle(), FALSE), D.cbOption->Handle());
    EXPECT_EQ(GetNextDlgTabItem(D.Handle(), D.cbOption->Handle(), FALSE), D.Buttons[2]->Handle());
  }, 0, L"Remember");
  testsupport::TScopedHook reader(ScreenReaderActive, true);
  RunDialog(2, [](TSelectDialog& D) {
    EXPECT_TRUE(D.stCaption->TabStop());
    EXPECT_EQ(D.ActiveControl(), nullptr);
    EXPECT_EQ(GetNextDlgTabItem(D.Handle(), D.stCaption->Handle(), FALSE), D.cbOption->Handle());
    EXPECT_EQ(GetNextDlgTabItem(D.Handle(), D.cbOption->Handle(), FALSE), D.Buttons[0]->Handle());
  }, 0, L"Remember");
}

// Focus follows the active window, which other tests' windows can take:
// this runs from the ctest entry "dialogs_focus", alone.
TEST(DlgFocus, SelectDialogFocus) {
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "screen reader" : "no screen reader");
    testsupport::TScopedHook hook(ScreenReaderActive, reader);
    HWND focused = nullptr, expected = nullptr;
    RunDialog(3, [&](TSelectDialog& D) {
      Application->ProcessMessages();
      focused = GetFocus();
      expected = reader ? D.Handle() : D.Buttons[1]->Handle();
      D.Buttons.back()->Click();
    }, 1);
    EXPECT_EQ(focused, expected);
  }
}

// A second call while the first dialog shows (here from a timer) works on a
// form of its own; the first runs on.
TEST(SelectDialog, ACreatorCalledWhileItsDialogShowsMakesASecondForm) {
  TSelectDialog* first = nullptr;
  TForm* second = nullptr;
  int inner = -2;
  TTimer timer(nullptr);
  timer.SetEnabled(false);
  timer.SetInterval(10);
  timer.OnTimer = [&](TObject*) {
    timer.SetEnabled(false);
    PushModalHandler([&](TForm& F) {
      second = &F;
      EXPECT_TRUE(first->Showing());
      Dlg(F).Buttons[1]->Click();
    });
    inner = ShowSelectDialog(L"Inner", L"Second", mtInformation, 0, Captions(2), L"", 0, 0, L"");
    EXPECT_TRUE(first->Showing());
    EXPECT_EQ(first->stCaption->Caption(), L"First");
    first->Buttons[0]->Click();
  };
  PushModalHandler([&](TForm& F) {
    first = &Dlg(F);
    timer.SetEnabled(true);
  });
  const int outer = ShowSelectDialog(L"Outer", L"First", mtInformation, 0, Captions(3), L"", 0, 0, L"");
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(outer, 0);
}

TEST(SelectDialog, Screenshots) {
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    testsupport::TSnapshot shot;
    uint32_t background = 0;
    PushModalHandler([&](TForm& F) {
      TSelectDialog& d = Dlg(F);
      shot = testsupport::SaveSnapshot(d, dark ? L"select-dark" : L"select-light");
      background = shot.Picture.Dominant();
      testsupport::ExpectControlsDrawn(shot, d, d, background);
      F.ModalResult = mrCancel;
    });
    ShowSelectDialog(L"Backup finished",
                     L"The backup of \"Daily\" is finished.\r\nWhat should happen next?", mtConfirmation,
                     fsBold,
                     {L"Shut down", L"Restart", L"Hibernate", L"Log off", L"Lock", L"Show log", L"Nothing"},
                     L"Do the same next time without asking", 0, 1, L"");
    ASSERT_FALSE(shot.Picture.Empty());
    EXPECT_FALSE(shot.File.empty());
    testsupport::ExpectStyleBackground(background, dark);
  }
  ApplyDarkStyle(false);
}

}  // namespace
