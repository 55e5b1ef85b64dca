/*
 * Runs the password dialog through its entry functions EnterPassword and NewPassword and checks
 * the quality bar, the rules for accepting an entry, the layout and the look. These calls return
 * only when the dialog closes, so a test first queues a handler with PushModalHandler, which then
 * fills in and closes the form. Where OK may bring up a message, TDialogSteps splits the work, and
 * its second step runs only if the dialog is still open. The password goes in and out by reference
 * and has to keep its old value unless the entry is accepted.
 */
#include "platform/rtl/Win.h"
#include "crypto_mail/crypto/PasswordStrength.h"
#include "crypto_mail/mail/ui/NewPwdDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ui/tests/DialogSteps.h"
#include "platform/forms/tests/Snapshot.h"
#include "platform/i18n/TextCheck.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/ScopedHook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The cast to a reference throws if another form is open, so a test cannot go on with the wrong
// dialog.
TNewPwdDialog& Dlg(TForm& F) { return dynamic_cast<TNewPwdDialog&>(F); }

// A pixel of a bitmap as 0x00RRGGBB.
uint32_t Pixel(TBitmap& B, int X, int Y) {
  // GDI collects drawing calls; without the flush, reading the memory directly could miss the
  // latest ones.
  GdiFlush();
  return B.Pixels()[Y * B.Width() + X] & 0xFFFFFF;
}

uint32_t Rgb(TColor C) {
  // A COLORREF has red in its lowest byte, the bitmap has blue there, so 0x0000FF becomes
  // 0xFF0000.
  const COLORREF c = ColorToRGB(C);
  return static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
}


TEST(QualityBar, BlendFillFrameAndText) {
  TFont font;
  TBitmap bar(100, 21);
  DrawQualityBar(bar, 100, clWhite, font);
  // Red to yellow over the left half, yellow to green over the right one,
  // inside a black frame (y = 2 stays above the text).
  const struct {
    int X;
    uint32_t Colour;
  } full[] = {{0, 0x000000}, {1, 0xFF0500}, {25, 0xFF8000}, {50, 0xFFFF00}, {98, 0x0A8500}, {99, 0x000000}};
  // The bar is 100 pixels wide, so x equals the percentage. On the left half green grows by 255/50
  // per pixel: 5 at x = 1, 128 at x = 25. On the right half red falls the same way, to 10 at x =
  // 98, while green sinks towards half strength.
  for (const auto& p : full) EXPECT_EQ(Pixel(bar, p.X, 2), p.Colour) << "x = " << p.X;
  EXPECT_EQ(Pixel(bar, 50, 0), 0x000000u);
  // Beyond the rating: the background.
  DrawQualityBar(bar, 50, clWhite, font);
  // A rating of 50 colours the pixels up to x = 49; x = 50 is the first of the background.
  EXPECT_EQ(Pixel(bar, 49, 2), 0xFFFA00u);
  EXPECT_EQ(Pixel(bar, 50, 2), 0xFFFFFFu);
  // "50%" in black in the middle.
  int black = 0;
  // The area lies inside the frame, so black pixels can only come from the text. A low limit is
  // enough, as the exact number depends on the font.
  for (int x = 30; x < 70; ++x)
    for (int y = 5; y < 16; ++y) black += Pixel(bar, x, y) == 0;
  EXPECT_GT(black, 10);
  DrawQualityBar(bar, 0, clWhite, font);
  EXPECT_EQ(Pixel(bar, 1, 2), 0xFFFFFFu);
}

// The bar follows the typing; below MinLen it shows 0.
TEST(NewPwdDialog, BarFollowsTheEntry) {
  std::string pwd;
  PushModalHandler([](TForm& F) {
    TNewPwdDialog& d = Dlg(F);
    // A reference to the dialog's own bitmap, so the later reads see what each SetText has
    // redrawn.
    TBitmap& bar = d.imgBar->Picture();
    const uint32_t background = Rgb(d.PaintColor());
    ASSERT_FALSE(bar.Empty());
    EXPECT_EQ(Pixel(bar, 1, 2), background);
    d.edtPwd->SetText(L"Ab1!");
    EXPECT_EQ(Pixel(bar, 1, 2), background);  // 4 characters, MinLen 8
    d.edtPwd->SetText(L"Ab1!Cd2@");
    ASSERT_GT(PasswordQuality(L"Ab1!Cd2@"), 10);
    // Only the red byte is compared; at x = 1 green is already above 0.
    EXPECT_EQ(Pixel(bar, 1, 2) >> 16, 0xFFu);  // red
    d.btnOk->Click();
  });
  ASSERT_TRUE(EnterPassword(TPoint(20, 20), L"Backup", pwd));
  EXPECT_EQ(pwd, "Ab1!Cd2@");
}

TEST(NewPwdDialog, ConfirmationRules) {
  // All cases pass a minimum of 8. It does not apply to an empty entry, nor without the
  // confirmation, where "a" is accepted. The length is checked before the repetition: "abc" with
  // an empty repetition gets the message about the length.
  const struct {
    bool Confirm;
    const wchar_t *Pwd, *Repeat;
    const wchar_t* Message;  // nullptr: OK closes
    bool FocusRepeat;
  } cases[] = {
      {true, L"", L"", nullptr, false},
      {true, L"abcdefgh", L"abcdefgh", nullptr, false},
      {true, L"abcdefg", L"abcdefg", L"Minimum length of password is 8 characters", false},
      {true, L"abc", L"", L"Minimum length of password is 8 characters", false},
      {true, L"abcdefgh1", L"abcdefgh2", L"Passwords do not match!", true},
      {false, L"a", L"", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.Pwd)) + " / " + testing::PrintToString(std::wstring(c.Repeat)));
    // Takes the place of the message boxes: it records each one and answers it, so that no real
    // box stops the test.
    testsupport::TRecorder boxes(raCancel);
    testsupport::TDialogSteps steps;
    std::string pwd = "old";
    PushModalHandler([&](TForm& F) {
      TNewPwdDialog& d = Dlg(F);
      steps.Start(F, {[&] {
                        EXPECT_EQ(d.paConfirm->Visible(), c.Confirm);
                        d.edtPwd->SetText(c.Pwd);
                        d.edtRepPwd->SetText(c.Repeat);
                        d.btnOk->Click();
                      },
                      [&] {
                        // Reached only when OK left the dialog open, which is wrong for a case
                        // without a message. Cancel then closes it, or the test would hang.
                        EXPECT_NE(c.Message, nullptr) << "OK did not close the dialog";
                        EXPECT_EQ(d.ActiveControl(), c.FocusRepeat ? d.edtRepPwd : d.edtPwd);
                        d.btnCancel->Click();
                      }});
    });
    const bool ok = NewPassword(TPoint(20, 20), L"Mail", pwd, c.Confirm, false, 8);
    EXPECT_EQ(ok, c.Message == nullptr);
    EXPECT_EQ(pwd, ok ? WideToAnsi(c.Pwd) : "old");
    if (c.Message) {
      ASSERT_EQ(boxes.Reports.size(), 1u);
      EXPECT_EQ(boxes.Reports[0].Text, c.Message);
      EXPECT_EQ(boxes.Reports[0].Kind, mdtError);
    } else {
      EXPECT_TRUE(boxes.Reports.empty());
    }
  }
}

// A settings file keeps SecretLen bytes in the system's code page: more, or
// a character the code page lacks, is refused with the dialog open, not cut
// or replaced.
TEST(NewPwdDialog, RefusesWhatCannotBeStored) {
  // The cases depend on it: in 1252 é is one byte, so 63 x and é make exactly 64, and the Cyrillic
  // letter does not exist.
  ASSERT_EQ(GetACP(), 1252u) << "the tests run with code page 1252";
  // A MaxBytes of 0 lifts the limit on the length, so 65 characters pass, but not the check of the
  // characters.
  const struct {
    std::wstring Pwd;
    int MaxBytes;
    const wchar_t* Refusal;  // part of the message, nullptr: accepted
  } cases[] = {
      {std::wstring(64, L'x'), SecretLen, nullptr},
      {std::wstring(63, L'x') + L"\u00E9", SecretLen, nullptr},
      {std::wstring(65, L'x'), SecretLen, L"at most 64 bytes"},
      {L"pass\u0416word", SecretLen, L"\"\u0416\""},
      {L"pass\u0416word", 0, L"\"\u0416\""},
      {std::wstring(65, L'x'), 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Pwd) + " max " + std::to_string(c.MaxBytes));
    testsupport::TRecorder boxes(raCancel);
    testsupport::TDialogSteps steps;
    std::string pwd = "old";
    PushModalHandler([&](TForm& F) {
      TNewPwdDialog& d = Dlg(F);
      steps.Start(F, {[&] {
                        d.edtPwd->SetText(c.Pwd);
                        d.btnOk->Click();
                      },
                      [&] {
                        EXPECT_TRUE(d.Showing());
                        EXPECT_EQ(d.ActiveControl(), d.edtPwd);
                        d.btnCancel->Click();
                      }});
    });
    const bool ok = NewPassword(TPoint(20, 20), L"Mail", pwd, false, false, 0, c.MaxBytes);
    EXPECT_EQ(ok, c.Refusal == nullptr);
    if (c.Refusal) {
      EXPECT_EQ(pwd, "old");
      ASSERT_EQ(boxes.Reports.size(), 1u);
      // Only a part of the text is compared: the limit, or the refused character in quotes.
      EXPECT_THAT(boxes.Reports[0].Text, testing::HasSubstr(c.Refusal));
    } else {
      EXPECT_EQ(pwd, WideToAnsi(c.Pwd));
      EXPECT_TRUE(boxes.Reports.empty());
    }
  }
}

TEST(NewPwdDialog, ShowAndConfirmShapeTheDialog) {
  // The two dialogs below store their heights here; the difference must be the height of the
  // confirmation panel.
  int withConfirm = 0, without = 0;
  std::string pwd = "Secret1!";
  PushModalHandler([&](TForm& F) {
    TNewPwdDialog& d = Dlg(F);
    EXPECT_EQ(d.Caption(), L"Mail password");
    EXPECT_EQ(d.edtPwd->Text(), L"Secret1!");
    EXPECT_EQ(d.edtRepPwd->Text(), L"Secret1!");
    EXPECT_TRUE(d.btnShow->Visible());
    // The button takes its width and a fifth more as a gap: at a width of 30 the edit is 36
    // narrower than the one below it.
    EXPECT_EQ(d.edtPwd->Width(), d.edtRepPwd->Width() - d.btnShow->Width() * 12 / 10);
    EXPECT_TRUE(d.edtRepPwd->TabStop());
    EXPECT_EQ(d.ActiveControl(), d.edtPwd);
    // "Show password" toggles both edits between text and stars.
    EXPECT_EQ(d.edtPwd->PasswordChar(), L'*');
    // Sent to the window as a real click, so the button changes its own state before the edits
    // follow.
    SendMessageW(d.btnShow->Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(d.btnShow->Down());
    EXPECT_EQ(d.edtPwd->PasswordChar(), 0);
    EXPECT_EQ(d.edtRepPwd->PasswordChar(), 0);
    SendMessageW(d.btnShow->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(d.edtRepPwd->PasswordChar(), L'*');
    withConfirm = d.ClientHeight();
    d.btnCancel->Click();
  });
  EXPECT_FALSE(NewPassword(TPoint(20, 20), L"Mail password", pwd, true, true, 8));
  EXPECT_EQ(pwd, "Secret1!");
  PushModalHandler([&](TForm& F) {
    TNewPwdDialog& d = Dlg(F);
    // EnterPassword starts with an empty edit although pwd still holds a value.
    EXPECT_EQ(d.edtPwd->Text(), L"");
    EXPECT_FALSE(d.btnShow->Visible());
    EXPECT_FALSE(d.paConfirm->Visible());
    EXPECT_FALSE(d.edtRepPwd->TabStop());
    EXPECT_EQ(d.edtPwd->Width(), d.edtRepPwd->Width());
    without = d.ClientHeight();
    EXPECT_EQ(withConfirm - without, d.paConfirm->Height());
    d.btnCancel->Click();
  });
  EXPECT_FALSE(EnterPassword(TPoint(20, 20), L"Mail password", pwd));
}

TEST(NewPwdDialog, TextsAreCatalogued) {
  // The form is only constructed, not shown; its texts are already set then.
  TFormPtr<TNewPwdDialog> form(new TNewPwdDialog);
  EXPECT_THAT(UncataloguedFormTexts(*form), testing::IsEmpty());
}

TEST(NewPwdDialog, Screenshots) {
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    testsupport::TSnapshot shot;
    std::string pwd = "Tr0ub4dor&3";
    PushModalHandler([&](TForm& F) {
      TNewPwdDialog& d = Dlg(F);
      // Stored outside the handler, because the picture is checked again after the dialog has
      // closed.
      shot = testsupport::SaveSnapshot(d, dark ? L"newpwd-dark" : L"newpwd-light");
      testsupport::ExpectControlsDrawn(shot, d, d, shot.Picture.Dominant());
      // The bar's left end is red, its frame black.
      RECT w{};
      GetWindowRect(d.Handle(), &w);
      // The picture starts at the window's corner, not at the client area, so the point goes to
      // screen coordinates first and the window's origin is taken off. One pixel further left lies
      // the frame.
      const TPoint p = d.imgBar->ClientToScreen(TPoint(1, 2));
      EXPECT_EQ(shot.Picture.At(p.X - w.left, p.Y - w.top) >> 16, 0xFFu);
      EXPECT_EQ(shot.Picture.At(p.X - w.left - 1, p.Y - w.top), 0u);
      F.ModalResult = mrCancel;
    });
    NewPassword(TPoint(30, 30), L"Password of the backup", pwd, true, true, 8);
    ASSERT_FALSE(shot.Picture.Empty());
    EXPECT_FALSE(shot.File.empty());
  }
  // Back to the light style, so that later tests do not run in the dark one.
  ApplyDarkStyle(false);
}

}  // namespace
