// The mail settings dialog, driven through PushModalHandler: what OK needs,
// the password input and its mask, the port on a change of TLS mode, the
// recipient list and the histories kept in a settings file.
#include "platform/rtl/Win.h"
#include "starter/ui/MailDlg.h"
#include "crypto_mail/mail/ui/NewPwdDlg.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/StrConv.h"
#include "foundation/ui/tests/LayoutSweep.h"
#include "tools/testsupport/ScopedHook.h"
#include "starter/tests/StarterRecorder.h"
#include "tools/testsupport/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ostrelo;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Copies the list into a vector so that gMock's container matchers can compare it and print it on
// a mismatch; an empty list gives an empty vector.
std::vector<std::wstring> Vec(const TStringList& L) {
  std::vector<std::wstring> v;
  for (int i = 0; i < L.Count(); ++i) v.push_back(L[i]);
  return v;
}

// The fixture clears the queued modal handlers before and after a test. They live outside the
// fixture, so an answer left over by a failed test would otherwise reply to the next test's
// dialog.
class MailDialog : public testing::Test {
 protected:
  MailDialog() { ClearModalHandlers(); }
  ~MailDialog() override { ClearModalHandlers(); }
  // Answers the address input with Text (empty: cancel) and records its title.
  void AnswerAddress(const std::wstring& Text) {
    // Text is copied into the handler because the handler runs after AnswerAddress has returned.
    // The cast to a reference throws if a different dialog opens, so an answer can't go unnoticed
    // to the wrong one.
    PushModalHandler([this, Text](TForm& F) {
      auto& d = dynamic_cast<TInputTextDialog&>(F);
      inputs_.push_back(d.Caption());
      d.TextFeld->SetText(Text);
      (Text.empty() ? d.btnCancel : d.btnOk)->Click();
    });
  }
  static bool QueryOk(TMailDialog& D) {
    // The close query is called directly with mrOk, as if OK had been pressed, and the result is
    // put back to mrNone so that the dialog stays open for the steps that follow.
    D.ModalResult = mrOk;
    bool can = true;
    D.FormCloseQuery(&D, can);
    D.ModalResult = mrNone;
    return can;
  }

  testsupport::TempDir dir_;
  // The captions in the order the address inputs opened; the caption tells an add from an edit.
  std::vector<std::wstring> inputs_;
  // Message boxes are recorded and answered with raYes until a test changes DefaultAnswer.
  testsupport::TRecorder recorder_{raYes};
};

// Two handlers are queued before Execute and used in that order: the first drives the mail dialog,
// the second answers the address input that opens from inside the first.
TEST_F(MailDialog, OkNeedsServerThenRecipient) {
  TFormPtr<TMailDialog> d(new TMailDialog);
  TMailData m = DefaultValues();
  bool serverFocused = false;
  PushModalHandler([&](TForm& F) {
    auto& f = dynamic_cast<TMailDialog&>(F);
    // Server and recipients are both missing here, yet one message comes: the server check is
    // first and ends the query.
    EXPECT_FALSE(QueryOk(f));
    serverFocused = f.ActiveControl() == f.cbServer;
    f.cbServer->SetText(L"mail.example.org");
    EXPECT_FALSE(QueryOk(f));  // no recipient: the add input opens
    EXPECT_THAT(Vec(f.lbRecipients->Items.ToStringList()), ElementsAre(L"bob@example.org"));
    f.btnOk->Click();
  });
  AnswerAddress(L"bob@example.org");
  ASSERT_TRUE(d->Execute(L"", false, m));
  EXPECT_THAT(Texts(recorder_), ElementsAre(L"Please specify an SMTP server!", L"Please specify at least one recipient!"));
  EXPECT_TRUE(serverFocused);
  EXPECT_THAT(inputs_, ElementsAre(L"New mail recipient"));
  EXPECT_EQ(L"mail.example.org", m.SMTP);
  EXPECT_EQ(L"bob@example.org", m.Recipients);
  EXPECT_FALSE(m.Enabled);

  // Even to switch the mail off, OK needs both.
  m = DefaultValues();
  // Enabled starts true so that the cancel can be told apart: the box is unchecked in the dialog,
  // and the record must still say true afterwards.
  m.Enabled = true;
  recorder_.Reports.clear();
  PushModalHandler([&](TForm& F) {
    auto& f = dynamic_cast<TMailDialog&>(F);
    EXPECT_TRUE(f.cbMail->Visible());
    EXPECT_EQ(L"Send error report", f.cbMail->Caption());
    f.cbMail->SetChecked(false);
    EXPECT_FALSE(QueryOk(f));
    f.btnCancel->Click();
  });
  EXPECT_FALSE(d->Execute(L"Send error report", true, m));
  EXPECT_TRUE(m.Enabled);
  EXPECT_THAT(Texts(recorder_), ElementsAre(L"Please specify an SMTP server!"));
}

// Subject is the one field edited in the dialog, so it shows that the controls are written back,
// while the other values must survive the trip through the controls unchanged.
TEST_F(MailDialog, FieldsTravelBothWays) {
  TFormPtr<TMailDialog> d(new TMailDialog);
  TMailData m = DefaultValues();
  m.SMTP = L"smtp.example.org";
  m.Port = 587;
  m.Username = L"night";
  m.Password = "secret12";
  m.Sender = L"box@example.org";
  m.ReplyTo = L"admin@example.org";
  m.Recipients = L"a@example.org,b@example.org";
  m.Subject = L"Report";
  m.SecureMode = stRequired;
  m.WriteLog = true;
  PushModalHandler([&](TForm& F) {
    auto& f = dynamic_cast<TMailDialog&>(F);
    // The mask has one U+25CF per character: "secret12" gives 8 of them.
    EXPECT_EQ(std::wstring(8, L'\x25CF'), f.edSmtpPwd->Text());
    EXPECT_FALSE(f.cbShowPwd->Visible());
    EXPECT_FALSE(f.cbMail->Visible());
    EXPECT_EQ(L"587", f.edPort->Text());
    EXPECT_EQ(2, f.cbSecure->ItemIndex());
    f.edSubject->SetText(L"Changed");
    f.btnOk->Click();
  });
  // The dialog works on a copy, so m keeps the expected values for the comparisons.
  TMailData out = m;
  ASSERT_TRUE(d->Execute(L"", false, out));
  EXPECT_EQ(m.SMTP, out.SMTP);
  EXPECT_EQ(587, out.Port);
  EXPECT_EQ("secret12", out.Password);
  EXPECT_EQ(m.Recipients, out.Recipients);
  EXPECT_EQ(L"Changed", out.Subject);
  EXPECT_EQ(stRequired, out.SecureMode);
  EXPECT_TRUE(out.WriteLog);
  // Sender and Reply-To go to the front of the address history.
  EXPECT_THAT(Vec(*d->hl), ElementsAre(L"box@example.org", L"admin@example.org"));
}

TEST_F(MailDialog, PasswordInputMaskAndShow) {
  TFormPtr<TMailDialog> d(new TMailDialog);
  TMailData m = DefaultValues();
  PushModalHandler([&](TForm& F) {
    auto& f = dynamic_cast<TMailDialog&>(F);
    // The handler for the password dialog is pushed from inside the running one, just before
    // bbPasswordClick opens that dialog. The click returns after the inner dialog has closed, so
    // capturing by reference holds.
    PushModalHandler([&](TForm& P) {
      auto& p = dynamic_cast<TNewPwdDialog&>(P);
      EXPECT_EQ(L"Mail settings", p.Caption());
      // The confirmation panel is hidden, so the password is entered once and OK is accepted
      // without a repeat.
      EXPECT_FALSE(p.paConfirm->Visible());
      // Minimum 8: a strong password of 7 characters rates 0, with 8 it rates.
      auto left = [&p] {
        // GDI may still hold the drawing calls in its batch; the flush has them carried out before
        // the bitmap memory is read directly. The pixel read is column 1 of the third row in
        // memory, with the top byte masked off.
        GdiFlush();
        TBitmap& bar = p.imgBar->Picture();
        return bar.Pixels()[2 * bar.Width() + 1] & 0xFFFFFF;
      };
      p.edtPwd->SetText(L"Ab1!Cd2");
      // The bar's left end at a rating of 0 serves as the reference colour; one more character
      // must change it.
      const uint32_t none = left();
      p.edtPwd->SetText(L"Ab1!Cd2@");
      EXPECT_NE(none, left());
      EXPECT_EQ(0xFFu, left() >> 16);  // red
      p.edtPwd->SetText(L"longer-pw");
      p.btnOk->Click();
    });
    f.bbPasswordClick(f.bbPassword);
    EXPECT_EQ(std::wstring(9, L'\x25CF'), f.edSmtpPwd->Text());
    f.cbShowPwd->SetChecked(true);
    EXPECT_EQ(L"longer-pw", f.edSmtpPwd->Text());
    f.cbShowPwd->SetChecked(false);
    EXPECT_EQ(std::wstring(9, L'\x25CF'), f.edSmtpPwd->Text());
    f.btnCancel->Click();
  });
  // Cancel drops the password entered in the dialog: it was shown there, but the record stays
  // empty.
  EXPECT_FALSE(d->Execute(L"", true, m));
  EXPECT_TRUE(m.Password.empty());
}

// Picking a mode sets its port, but picking the present mode again leaves the field alone. So 2525
// survives index 0, and 4650 typed after 465 survives a second index 3, but a real change to index
// 1 replaces it with 25.
TEST_F(MailDialog, PortFollowsAChangeOfModeOnly) {
  TFormPtr<TMailDialog> d(new TMailDialog);
  TMailData m = DefaultValues();
  m.Port = 2525;
  PushModalHandler([&](TForm& F) {
    auto& f = dynamic_cast<TMailDialog&>(F);
    auto choose = [&](int I) {
      f.cbSecure->SetItemIndex(I);
      f.cbSecureCloseUp(f.cbSecure);
      return f.edPort->Text();
    };
    EXPECT_EQ(L"2525", choose(0));  // the same mode again
    EXPECT_EQ(L"465", choose(3));
    f.edPort->SetValue(4650);
    EXPECT_EQ(L"4650", choose(3));
    EXPECT_EQ(L"25", choose(1));
    EXPECT_EQ(L"25", choose(2));
    f.btnCancel->Click();
  });
  EXPECT_FALSE(d->Execute(L"", false, m));
}

TEST_F(MailDialog, RecipientsAddRemoveEdit) {
  TFormPtr<TMailDialog> d(new TMailDialog);
  TMailData m = DefaultValues();
  m.Recipients = L"a@example.org,b@example.org,c@example.org";
  PushModalHandler([&](TForm& F) {
    auto& f = dynamic_cast<TMailDialog&>(F);
    TListBox& l = *f.lbRecipients;
    AnswerAddress(L"B@example.org");  // already listed
    f.btnAddClick(f.btnAdd);
    EXPECT_EQ(3, l.Items.Count());
    EXPECT_EQ(1, l.ItemIndex());
    recorder_.DefaultAnswer = raNo;
    f.btnRemoveClick(f.btnRemove);
    EXPECT_EQ(3, l.Items.Count());
    recorder_.DefaultAnswer = raYes;
    f.btnRemoveClick(f.btnRemove);
    EXPECT_THAT(Vec(l.Items.ToStringList()), ElementsAre(L"a@example.org", L"c@example.org"));
    EXPECT_EQ(1, l.ItemIndex());
    f.btnRemoveClick(f.btnRemove);
    EXPECT_EQ(0, l.ItemIndex());  // the last one
    AnswerAddress(L"z@example.org");
    f.btnEditClick(f.btnEdit);
    EXPECT_THAT(Vec(l.Items.ToStringList()), ElementsAre(L"z@example.org"));
    f.btnOk->Click();
  });
  // OK also needs a server; the record is filled before Execute reads it.
  m.SMTP = L"s";
  ASSERT_TRUE(d->Execute(L"", false, m));
  EXPECT_EQ(L"z@example.org", m.Recipients);
  EXPECT_THAT(inputs_, ElementsAre(L"New mail recipient", L"Edit mail recipient"));
  // The three texts are the removal questions, one answered No and two Yes; the duplicate address
  // brought no message.
  ASSERT_EQ(3u, Texts(recorder_).size());
  EXPECT_EQ(L"Remove recipient:\r\nb@example.org\r\nfrom list?", Texts(recorder_)[0]);
}

TEST_F(MailDialog, HistoriesReadOnceAndWrittenBack) {
  const std::wstring ini = dir_ / L"Velmora.ini";
  {
    auto f = TUnicodeIniFile::CreateForWrite(ini);
    f.WriteString(L"SmtpServer", L"History0", L"smtp.one");
    f.WriteString(L"SmtpServer", L"History1", L"smtp.two");
    f.WriteString(L"MailUser", L"History0", L"user1");
    f.WriteString(L"MailTo", L"Address0", L"old@example.org");
    f.WriteString(L"Other", L"Keep", L"yes");
    f.UpdateFile();
  }
  const std::wstring other = dir_ / L"Other.ini";
  {
    auto f = TUnicodeIniFile::CreateForWrite(other);
    f.WriteString(L"SmtpServer", L"History0", L"smtp.other");
    f.UpdateFile();
  }
  {
    TFormPtr<TMailDialog> d(new TMailDialog);
    d->LoadFromIni(ini);
    // Had the second file been read as well, smtp.other would show up in the server box.
    d->LoadFromIni(other);  // only once
    EXPECT_THAT(Vec(d->cbServer->Items.ToStringList()), ElementsAre(L"smtp.one", L"smtp.two"));
    EXPECT_THAT(Vec(d->cbUser->Items.ToStringList()), ElementsAre(L"user1"));
    TMailData m = DefaultValues();
    m.SMTP = L"smtp.one";
    m.Recipients = L"x@example.org";
    m.Sender = L"new@example.org";
    PushModalHandler([](TForm& F) {
      auto& f = dynamic_cast<TMailDialog&>(F);
      EXPECT_THAT(Vec(f.cbSender->Items.ToStringList()), ElementsAre(L"old@example.org"));
      f.btnOk->Click();
    });
    ASSERT_TRUE(d->Execute(L"", false, m));
  }
  // The file is read after the dialog is gone, so a write made as late as its destruction would
  // count too.
  const auto f = TUnicodeIniFile::CreateForRead(ini);
  // The newest address takes number 0 and the older one moves to 1. The section Other, which the
  // dialog doesn't use, must come through the rewrite.
  EXPECT_EQ(L"new@example.org", f.ReadString(L"MailTo", L"Address0", L""));
  EXPECT_EQ(L"old@example.org", f.ReadString(L"MailTo", L"Address1", L""));
  EXPECT_EQ(L"smtp.two", f.ReadString(L"SmtpServer", L"History1", L""));
  EXPECT_EQ(L"yes", f.ReadString(L"Other", L"Keep", L""));
  const std::string bytes = testsupport::ReadBytes(ini);
  EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));  // still UTF-16
}

// The server and user boxes show their arrow on the first paint, with one
// remembered entry and before the first one, at both resolutions and in
// both styles.
TEST_F(MailDialog, HistoryCombosShowTheirArrowAtOnce) {
  // The second file exists but holds no history, which gives the boxes their state before the
  // first entry.
  const std::wstring one = dir_ / L"One.ini", none = dir_ / L"None.ini";
  {
    auto f = TUnicodeIniFile::CreateForWrite(one);
    f.WriteString(L"SmtpServer", L"History0", L"smtp.one");
    f.WriteString(L"MailUser", L"History0", L"user1");
    f.UpdateFile();
    auto g = TUnicodeIniFile::CreateForWrite(none);
    g.WriteString(L"Other", L"Keep", L"yes");
    g.UpdateFile();
  }
  testsupport::ForEachLayoutCase([&](const testsupport::TLayoutCase& c) {
    // The arrow carries no text, so the German cases would repeat the English ones.
    if (c.German) return;
    for (const std::wstring& ini : {one, none}) {
      TMailData m = DefaultValues();
      testsupport::SweepModal<TMailDialog>(
          c,
          [&](TMailDialog& D) {
            D.LoadFromIni(ini);
            D.Execute(L"", false, m);
          },
          [](TMailDialog& D) {
            // Messages are pumped while waiting, since the dialog paints in answer to them.
            const testsupport::TPicture pic =
                testsupport::WaitForPaintedPicture(D.Handle(), [] { Application->ProcessMessages(); });
            ASSERT_FALSE(pic.SingleColour()) << "the dialog did not paint";
            for (TComboBox* combo : {D.cbServer, D.cbUser}) {
              EXPECT_EQ(combo->Style(), csDropDown);
              // The least number of arrow pixels grows with the resolution: 6 at 96 dpi, 9 at 144
              // dpi.
              EXPECT_GE(testsupport::ComboArrowPixels(pic, D.Handle(), combo->Handle()),
                        MulDiv(6, D.PixelsPerInch(), 96));
            }
          });
    }
  });
}

}  // namespace
