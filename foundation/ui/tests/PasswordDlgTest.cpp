/*
 * Drives the password prompts without a user. A test queues a handler with PushModalHandler and
 * then calls AskPassword or AskAnsiPassword; while the dialog is modal the handler reads its
 * controls, types and clicks, and afterwards the test compares the return value and the in/out
 * variables. The handler has to be queued before the call, since the call returns only once the
 * dialog has closed. FirstCharOutsideCodePage is tested directly, and message boxes are collected
 * through a hook so that they can be counted and read.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/PasswordDlg.h"
#include "foundation/ui/tests/DialogSteps.h"
#include "platform/forms/Clipbrd.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The reference form of dynamic_cast throws std::bad_cast when some other form is modal, so a
// handler meeting the wrong dialog fails at once.
TPasswordDialog& Dlg(TForm& F) { return dynamic_cast<TPasswordDialog&>(F); }

// The handler makes the same two edits in each case, "new" and 128 bit, so the button alone
// decides what comes back: OK gives "new" and 1, while Skip and Cancel leave "old" and 2.
TEST(PasswordDialog, OnlyOkChangesPasswordAndDepth) {
  const struct {
    const char* Button;
    int Result;
    const wchar_t* Pwd;
    int EncMode;
  } cases[] = {{"ok", mrOk, L"new", 1}, {"skip", mrYes, L"old", 2}, {"cancel", mrCancel, L"old", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Button);
    std::wstring pwd = L"old";
    int encMode = 2;
    PushModalHandler([&c](TForm& F) {
      TPasswordDialog& d = Dlg(F);
      EXPECT_EQ(d.edtPwd->Text(), L"");  // never shows the old one
      EXPECT_TRUE(d.btnSkip->Visible());
      d.edtPwd->SetText(L"new");
      d.rbEnc128->SetChecked(true);
      const std::string b = c.Button;
      (b == "ok" ? d.btnOk : b == "skip" ? d.btnSkip : d.btnCancel)->Click();
    });
    EXPECT_EQ(AskPassword(TPoint(40, 40), L"Log file", L"Password of the log:", true, true, pwd, encMode), c.Result);
    EXPECT_EQ(pwd, c.Pwd);
    EXPECT_EQ(encMode, c.EncMode);
  }
}

// EncMode 1 presets 128 bit, 2 presets 256 bit, anything else Automatic;
// the answers are 0, 1 and 3.
TEST(PasswordDialog, EncModeInAndOut) {
  // The numbers going in and coming out differ for 256 bit: 2 presets it, but choosing it answers
  // 3. Passing 3 in again presets Automatic, as the row {3, 0, 2, 3} fixes.
  const struct {
    int In;
    int Preset;  // 0 automatic, 1 128 bit, 2 256 bit
    int Choose;
    int Out;
  } cases[] = {{1, 1, 0, 0}, {2, 2, 1, 1}, {0, 0, 2, 3}, {3, 0, 2, 3}, {-1, 0, 1, 1}, {2, 2, 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In);
    std::wstring pwd;
    int encMode = c.In;
    PushModalHandler([&c](TForm& F) {
      TPasswordDialog& d = Dlg(F);
      // The order of this array gives Preset and Choose their meaning: 0 is automatic, 1 is 128
      // bit, 2 is 256 bit.
      TRadioButton* radios[] = {d.rbEncAuto, d.rbEnc128, d.rbEnc256};
      EXPECT_TRUE(d.gbEncrypt->Visible());
      for (int i = 0; i < 3; ++i) EXPECT_EQ(radios[i]->Checked(), i == c.Preset) << i;
      radios[c.Choose]->SetChecked(true);
      d.btnOk->Click();
    });
    AskPassword(TPoint(40, 40), L"T", L"P", false, true, pwd, encMode);
    EXPECT_EQ(encMode, c.Out);
  }
  // Without the group EncMode stays.
  std::wstring pwd;
  // 2 is none of the possible answers 0, 1 and 3, so a write to encMode would show here.
  int encMode = 2;
  PushModalHandler([](TForm& F) {
    EXPECT_FALSE(Dlg(F).gbEncrypt->Visible());
    EXPECT_FALSE(Dlg(F).btnSkip->Visible());
    Dlg(F).btnOk->Click();
  });
  AskPassword(TPoint(40, 40), L"T", L"P", false, false, pwd, encMode);
  EXPECT_EQ(encMode, 2);
}

// Compares sizes between runs instead of fixed pixels, so the test does not depend on font or
// scaling.
TEST(PasswordDialog, PromptSizesTheDialog) {
  int oneLine = 0, twoLines = 0, narrow = 0, wide = 0, withGroup = 0, withoutGroup = 0;
  auto measure = [](int& Top, int& Width, int& Height) {
    // The handler runs after measure has returned. Its captures refer to the test's own variables,
    // which live until the end of the test.
    PushModalHandler([&](TForm& F) {
      Top = Dlg(F).pnTop->Height();
      Width = F.ClientWidth();
      Height = F.ClientHeight();
      F.ModalResult = mrCancel;
    });
  };
  std::wstring pwd;
  int encMode = 0, width = 0, height = 0, dummy = 0;
  measure(oneLine, narrow, withoutGroup);
  AskPassword(TPoint(40, 40), L"T", L"One line", false, false, pwd, encMode);
  measure(twoLines, width, withGroup);
  AskPassword(TPoint(40, 40), L"T", L"First line\r\nsecond line", false, true, pwd, encMode);
  measure(dummy, wide, height);
  AskPassword(TPoint(40, 40), L"T", std::wstring(150, L'M'), false, false, pwd, encMode);
  EXPECT_GT(twoLines, oneLine);
  EXPECT_EQ(width, narrow);
  EXPECT_GT(wide, narrow);
  // The second run has both an extra line and the group, so the growth of the prompt is added to
  // the 50 pixels wanted for the group. With prompt panels of 30 and 45 pixels the dialog must
  // grow by at least 65.
  EXPECT_GE(withGroup - withoutGroup, 50 + twoLines - oneLine);
}

// The result is the first character that does not fit, or an empty string when all fit. With
// 16-bit wchar_t the emoji takes two units, and both must come back together.
TEST(PasswordDialog, FirstCharOutsideCodePage) {
  const struct {
    const wchar_t* Text;
    unsigned CodePage;
    const wchar_t* Bad;
  } cases[] = {
      {L"plain", 1252, L""},
      {L"p\u00E4ss \u20AC", 1252, L""},        // a-umlaut and the euro sign are in 1252
      {L"x\u0416y\u0436", 1252, L"\u0416"},    // Cyrillic is not
      {L"\u0416\u0436", 1251, L""},            // but in 1251
      {L"a\U0001F600", 1252, L"\U0001F600"},   // a surrogate pair as one character
      {L"\u0105", 1252, L"\u0105"},            // no best-fit "a" either
  };
  for (const auto& c : cases) EXPECT_EQ(FirstCharOutsideCodePage(c.Text, c.CodePage), c.Bad) << c.CodePage;
}

// The byte-string overloads refuse a character the code page cannot hold:
// the dialog stays, says why and keeps the focus in the edit.
TEST(PasswordDialog, AnsiOverloadsRefuseWhatTheCodePageLacks) {
  // Both the refused letter and the expected bytes depend on the code page; under 1250, for
  // example, U+0142 would be accepted.
  ASSERT_EQ(GetACP(), 1252u) << "the tests run with code page 1252";
  std::vector<TMsgBoxCall> boxes;
  // Declared after boxes, so the hook is destroyed before the vector it writes to.
  testsupport::TScopedHook hook(SetMsgBoxHook, [&](const TMsgBoxCall& C) {
    boxes.push_back(C);
    return mrCancel;
  });
  testsupport::TDialogSteps steps;
  std::string pwd = "old";
  PushModalHandler([&](TForm& F) {
    TPasswordDialog& d = Dlg(F);
    // The second step can only run if the refused OK left the dialog open. Its own OK then closes
    // it, because the new text fits in 1252.
    steps.Start(F, {[&d] {
                      d.edtPwd->SetText(L"Pa\u0142ka");
                      d.btnOk->Click();
                    },
                    [&d, &boxes] {
                      EXPECT_TRUE(d.Showing());
                      EXPECT_EQ(boxes.size(), 1u);
                      EXPECT_EQ(d.ActiveControl(), d.edtPwd);
                      d.edtPwd->SetText(L"p\u00E4ss\u00F6");
                      d.btnOk->Click();
                    }});
  });
  EXPECT_EQ(AskAnsiPassword(L"Zip", L"Password of the zip file:", false, pwd), mrOk);
  // Zero steps left proves that the checks inside the second step really ran.
  EXPECT_EQ(steps.Left(), 0u);
  EXPECT_EQ(pwd, "p\xE4ss\xF6");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].DlgType, mdtError);
  EXPECT_NE(boxes[0].Text.find(L"\"\u0142\""), std::wstring::npos) << boxes[0].Text;
  // Skip leaves the password.
  PushModalHandler([](TForm& F) {
    Dlg(F).edtPwd->SetText(L"other");
    Dlg(F).btnSkip->Click();
  });
  EXPECT_EQ(AskAnsiPassword(L"Zip", L"P", true, pwd), mrYes);
  EXPECT_EQ(pwd, "p\xE4ss\xF6");
  // The Unicode overload takes any character.
  std::wstring wide;
  int encMode = 0;
  PushModalHandler([](TForm& F) {
    Dlg(F).edtPwd->SetText(L"\u0142");
    Dlg(F).btnOk->Click();
  });
  EXPECT_EQ(AskPassword(TPoint(10, 10), L"T", L"P", false, false, wide, encMode), mrOk);
  EXPECT_EQ(wide, L"\u0142");
  // Still the one box from the refusal: neither Skip nor the Unicode prompt added another.
  EXPECT_EQ(boxes.size(), 1u);
}

TEST(PasswordDialog, F11ShowsTheTextHintOfTheEdit) {
  std::vector<TMsgBoxCall> boxes;
  testsupport::TScopedHook hook(SetMsgBoxHook, [&](const TMsgBoxCall& C) {
    boxes.push_back(C);
    return mrCancel;
  });
  auto d = MakeForm<TPasswordDialog>();
  // A different Hint is set on purpose: the box must say "Password", so its text does not come
  // from Hint.
  d->edtPwd->SetHint(L"the hint");
  d->SetActiveControl(d->edtPwd);
  // Posted rather than sent, so the key passes through the message loop in ProcessMessages as a
  // real key press would.
  PostMessageW(d->edtPwd->Handle(), WM_KEYDOWN, VK_F11, 1);
  Application->ProcessMessages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, L"Password");
  EXPECT_EQ(boxes[0].DlgType, mdtCustom);
}

// The clipboard belongs to the desktop: from the ctest entry
// "dialogs_focus", alone.
TEST(DlgFocus, PasteReplacesThePassword) {
  ASSERT_TRUE(Clipboard().SetAsText(L"from the clipboard"));
  std::wstring pwd;
  int encMode = 0;
  // Text is typed first to show that pasting replaces the content and does not append to it.
  PushModalHandler([](TForm& F) {
    Dlg(F).edtPwd->SetText(L"typed");
    Dlg(F).bbPaste->Click();
    Dlg(F).btnOk->Click();
  });
  AskPassword(TPoint(10, 10), L"T", L"P", false, false, pwd, encMode);
  EXPECT_EQ(pwd, L"from the clipboard");
  Clipboard().Clear();
}

}  // namespace
