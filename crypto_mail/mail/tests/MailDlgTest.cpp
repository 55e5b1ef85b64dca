// TMailDialog driven through its modal handler, the input check as a table,
// and the test mail sent for real to the SMTP test server on 127.0.0.1.
#include "platform/rtl/Win.h"
#include "crypto_mail/mail/ui/BuMailDlg.h"
#include "crypto_mail/mail/ui/MailTestDlg.h"
#include "crypto_mail/mail/ui/NewPwdDlg.h"
#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/ui/EditHistListDlg.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ui/tests/DialogSteps.h"
#include "foundation/ui/tests/LayoutSweep.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/tests/Snapshot.h"
#include "platform/i18n/TextCheck.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrConv.h"
#include "platform/smtp/tests/TestServer.h"
#include "tools/testsupport/Picture.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testsupport::TScopedHook;

// The cast to a reference throws std::bad_cast when another form opens, so a wrong dialog cannot
// be driven by mistake.
TMailDialog& Dlg(TForm& F) { return dynamic_cast<TMailDialog&>(F); }

// Holds every field of the record, so two records can be compared, and shown in a failure, as one
// text. CryptKey is appended as bytes because it is an ANSI string, not a wide one. A new field of
// TMailData must be added here, or the tests that compare dumps will not notice it.
std::string Dump(const TMailData& M) {
  return WideToUtf8(L"SMTP=" + M.SMTP + L"|Port=" + std::to_wstring(M.Port) + L"|User=" + M.Username +
                    L"|Pwd=" + M.Password + L"|Sender=" + M.Sender + L"|Reply=" + M.ReplyTo + L"|Rec=" +
                    M.Recipients + L"|Subject=" + M.Subject + L"|Att=" + M.Attachments + L"|Tls=" +
                    std::to_wstring(M.SecureMode) + L"|Log=" + std::to_wstring(M.LogMode) + L"|Zip=" +
                    std::to_wstring(M.ZipMode)) +
         "|Key=" + M.CryptKey;
}


// The main program's settings file and log folder in a fresh folder.
class MailDialog : public testing::Test {
 protected:
  void SetUp() override {
    // Both globals are process-wide. The old values are kept for TearDown, so that a test neither
    // reads nor changes real settings and later tests find the globals as they were.
    FOldIni = MainIniFile;
    FOldSettings = SettingsFolder;
    MainIniFile = Dir / L"Velmora.ini";
    // The closing backslash belongs to the value here, unlike in Dir.Path().
    SettingsFolder = Dir.Path() + L"\\";
  }
  void TearDown() override {
    MainIniFile = FOldIni;
    SettingsFolder = FOldSettings;
  }
  testsupport::TempDir Dir;
  std::wstring FOldIni, FOldSettings;
};

// A record with something in every field. The attachments hold a blank and a comma, which need
// quoting in comma text, and the recipients carry each of the three marks: none, "#" and "*".
TMailData Filled() {
  TMailData m;
  m.SMTP = L"smtp.example.org";
  m.Port = 587;
  m.Username = L"alice";
  m.Password = L"Pässword 1";
  m.Sender = L"Backup Robot";
  m.ReplyTo = L"robot@example.org";
  m.Recipients = L"a@x,#b@x,*c@x";
  m.Subject = L"Backup %name% of %date%";
  TStringList att;
  att.Add(L"C:\\My Files\\report 1.txt");
  att.Add(L"C:\\data\\a,b.csv|text/csv");
  m.Attachments = att.CommaText();
  m.CryptKey = "zip-Key-7";
  m.SecureMode = stRequired;
  m.LogMode = mmError;
  m.ZipMode = zmEncrypt;
  return m;
}

TEST(CheckMailInput, FirstFailingRule) {
  // Rows that break several rules show their order: with everything empty only the server is
  // reported. A recipient that is switched off still counts as one, but blanks and marks without
  // an address do not. A sender that is a mailbox makes the reply address optional, yet a reply
  // address that is given must still be valid.
  const struct {
    const wchar_t *Server, *User, *Recipients, *Sender, *Reply;
    TMailInputField Field;
    const wchar_t* Msg;
  } cases[] = {
      {L"smtp", L"u", L"a@x", L"me@x", L"", mfNone, L""},
      {L"smtp", L"u", L"#a@x", L"Robot", L"r@x", mfNone, L""},
      {L"smtp", L"u", L",*a@x,", L"", L"r@x", mfNone, L""},
      {L"", L"", L"", L"", L"", mfServer, L"Please specify an SMTP server!"},
      {L"  ", L"u", L"a@x", L"me@x", L"", mfServer, L"Please specify an SMTP server!"},
      {L"smtp", L"", L"", L"", L"", mfUser, L"Please specify a user name!"},
      {L"smtp", L"u", L"", L"", L"", mfRecipients, L"Please specify at least one recipient!"},
      {L"smtp", L"u", L", ,#,*", L"me@x", L"", mfRecipients, L"Please specify at least one recipient!"},
      {L"smtp", L"u", L"a@x", L"Robot", L"robot", mfReply, L"Please specify a valid reply address!"},
      {L"smtp", L"u", L"a@x", L"", L"", mfReply, L"Please specify a valid reply address!"},
      {L"smtp", L"u", L"a@x", L"Backup PC <backup@example.org>", L"", mfNone, L""},
      {L"smtp", L"u", L"a@x", L"Robot", L"Robot <r@x>", mfNone, L""},
      {L"smtp", L"u", L"a@x", L"Backup PC backup@example.org", L"", mfSender,
       L"Please specify a valid sender address!"},
      {L"smtp", L"u", L"a@x", L"<me@x> more", L"r@x", mfSender, L"Please specify a valid sender address!"},
      {L"smtp", L"u", L"a@x", L"me@x", L"not an address", mfReply, L"Please specify a valid reply address!"},
      {L"smtp", L"u", L"a@x", L"Robot", L"@x", mfReply, L"Please specify a valid reply address!"},
  };
  // Each row starts from a fresh record, so only the five fields of the table differ from the
  // defaults.
  for (const auto& c : cases) {
    TMailData m;
    m.SMTP = c.Server;
    m.Username = c.User;
    m.Recipients = c.Recipients;
    m.Sender = c.Sender;
    m.ReplyTo = c.Reply;
    const TMailInputError e = CheckMailInput(m);
    EXPECT_EQ(e.Field, c.Field) << Dump(m);
    EXPECT_EQ(e.Msg, c.Msg) << Dump(m);
  }
}

// Mailboxes as the sender and reply fields hold them: the display name and
// the address, or refused (empty address in the table).
TEST(ParseMailbox, NameAndAddressOrRefused) {
  // An empty Address column means that the text is refused. The rows cover quoting and escapes in
  // names, domain literals, misplaced dots, missing or extra parts, and line breaks, which would
  // otherwise carry further lines into the mail's header or the SMTP dialogue.
  const struct {
    const wchar_t *Text, *Name, *Address;
  } cases[] = {
      {L"backup@example.org", L"", L"backup@example.org"},
      {L"Backup PC <backup@example.org>", L"Backup PC", L"backup@example.org"},
      {L"  \"Doe, Jane\" <j.doe+bu@mail.example.org>  ", L"Doe, Jane", L"j.doe+bu@mail.example.org"},
      {L"\"a \\\"b\\\" c\" <x@y>", L"a \"b\" c", L"x@y"},
      {L"<x@[192.0.2.1]>", L"", L"x@[192.0.2.1]"},
      {L"J\u00f6rg <j\u00f6rg@b\u00fccher.example>", L"J\u00f6rg", L"j\u00f6rg@b\u00fccher.example"},
      {L"\"quoted.local\"@example.org", L"", L"\"quoted.local\"@example.org"},
      {L"", L"", L""},
      {L"Backup PC", L"", L""},
      {L"Backup PC backup@example.org", L"", L""},
      {L"Backup PC <backup@example.org", L"", L""},
      {L"Backup PC <backup@example.org> x", L"", L""},
      {L"<backup example@org>", L"", L""},
      {L"a@b@c", L"", L""},
      {L"@example.org", L"", L""},
      {L"user@", L"", L""},
      {L"a..b@example.org", L"", L""},
      {L".a@example.org", L"", L""},
      {L"a@example..org", L"", L""},
      {L"a@example.org.", L"", L""},
      {L"\"a b\"@example.org", L"", L""},
      {L"Na\nme <a@b>", L"", L""},
      {L"a\r\nRCPT TO:<x@y>@b", L"", L""},
  };
  for (const auto& c : cases) {
    // Filled beforehand, so a successful parse must set both: a bare address has to empty the
    // name, not leave "old" in it.
    std::wstring name = L"old", address = L"old";
    const bool ok = ParseMailbox(c.Text, name, address);
    SCOPED_TRACE(WideToUtf8(c.Text));
    EXPECT_EQ(ok, *c.Address != 0);
    // After a refusal the contents of both results are left open, so nothing is checked about
    // them.
    if (!ok) continue;
    EXPECT_EQ(name, c.Name);
    EXPECT_EQ(address, c.Address);
  }
}

// The dialog's focus after a refused OK, for each rule; no recipient opens
// the add-recipient input instead.
TEST_F(MailDialog, RefusedOkFocusesTheField) {
  // Every row breaks one rule only. The Focus text selects the control expected in the second
  // step, and "input" stands for the add-recipient dialog.
  const struct {
    const wchar_t *Server, *User, *Recipients, *Sender, *Reply;
    const char* Focus;
  } cases[] = {
      {L"", L"u", L"a@x", L"", L"r@x", "server"},
      {L"smtp", L"", L"a@x", L"", L"r@x", "user"},
      {L"smtp", L"u", L"a@x", L"", L"robot", "reply"},
      {L"smtp", L"u", L"a@x", L"Robot robot@x", L"", "sender"},
      {L"smtp", L"u", L"", L"", L"r@x", "input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Focus);
    TMailData m;
    m.SMTP = c.Server;
    m.Username = c.User;
    m.Recipients = c.Recipients;
    m.Sender = c.Sender;
    m.ReplyTo = c.Reply;
    // Taken before the dialog opens, to show at the end that a refused OK followed by Cancel
    // changes nothing in the record.
    const std::string before = Dump(m);
    TMailMode mode = mmAlways;
    testsupport::TRecorder boxes(raOk);
    testsupport::TDialogSteps steps;
    bool inputShown = false;
    // Pushed before EditMailSettings, which returns only when the dialog closes. The handler
    // therefore has to start all further work, and the locals it captures by reference stay alive
    // until then.
    PushModalHandler([&](TForm& F) {
      TMailDialog& d = Dlg(F);
      steps.Start(F, {[&] {
                        // The input dialog opens during the click below, so its handler must be
                        // waiting already. It answers with Cancel, so no recipient is added.
                        if (std::string(c.Focus) == "input")
                          PushModalHandler([&](TForm& Input) {
                            // The pointer form of the cast gives null for another dialog, which
                            // then shows as a failed expectation after the dialog has closed.
                            inputShown = dynamic_cast<TInputTextDialog*>(&Input) != nullptr;
                            Input.ModalResult = mrCancel;
                          });
                        d.btnOk->Click();
                      },
                      [&] {
                        // One error box is expected in every row, also in the one that goes on to
                        // the input dialog.
                        ASSERT_EQ(boxes.Reports.size(), 1u);
                        EXPECT_EQ(boxes.Reports[0].Kind, mdtError);
                        const std::string f = c.Focus;
                        // The first branch is cast to TControl*, so that the controls of different
                        // classes fit one conditional expression. For "input" the result is null
                        // and the focus check is left out.
                        TControl* expected = f == "server" ? static_cast<TControl*>(d.edServer)
                                             : f == "user"  ? d.edUsername
                                             : f == "reply"  ? d.edReply
                                             : f == "sender" ? d.edSender
                                                             : nullptr;
                        if (expected) {
                          EXPECT_EQ(d.ActiveControl(), expected);
                        }
                        // Cancel ends the modal loop; the refused OK has left the dialog open.
                        d.btnCancel->Click();
                      }});
    });
    EXPECT_FALSE(EditMailSettings(nullptr, L"Task", m, mode));
    // Zero steps left proves that both ran; without this a step that never came would let the row
    // pass with its checks skipped.
    EXPECT_EQ(steps.Left(), 0u);
    EXPECT_EQ(inputShown, std::string(c.Focus) == "input");
    EXPECT_EQ(Dump(m), before);
  }
}

TEST_F(MailDialog, OkWritesTheRecordBackUnchanged) {
  const TMailMode modes[] = {mmAlways, mmError, mmNone};
  // A second record with settings the dialog must not tidy up on its own. Port 2465 with implicit
  // TLS has to survive opening, although choosing that mode in the list sets 465.
  TMailData stale = Filled();
  stale.ZipMode = zmYes;  // a key without encryption is not kept
  stale.SecureMode = stImplicit;
  stale.Port = 2465;
  for (const TMailData& original : {Filled(), stale}) {
    for (TMailMode mode : modes) {
      TMailData m = original;
      TMailMode am = mode;
      PushModalHandler([&](TForm& F) {
        TMailDialog& d = Dlg(F);
        EXPECT_EQ(d.lbTask->Caption(), L"Mail backup: Profile 1");
        // "a@x,#b@x,*c@x" becomes three rows without their marks: no mark is checked, "#" is
        // grayed and "*" is unchecked.
        ASSERT_EQ(d.lbRecipients->Items.Count(), 3);
        EXPECT_EQ(d.lbRecipients->Items[0], L"a@x");
        EXPECT_EQ(d.lbRecipients->State(0), cbChecked);
        EXPECT_EQ(d.lbRecipients->Items[1], L"b@x");
        EXPECT_EQ(d.lbRecipients->State(1), cbGrayed);
        EXPECT_EQ(d.lbRecipients->Items[2], L"c@x");
        EXPECT_EQ(d.lbRecipients->State(2), cbUnchecked);
        ASSERT_EQ(d.lbAttach->Items.Count(), 2);
        // Comma and type come back as part of one entry, so the list was split as comma text and
        // not at every comma.
        EXPECT_EQ(d.lbAttach->Items[1], L"C:\\data\\a,b.csv|text/csv");
        // One dot for each of the ten characters of the password; the field never shows the text.
        EXPECT_EQ(d.edtSmtpPwd->Text(), std::wstring(10, L'\u25CF'));
        EXPECT_EQ(d.cbSecure->ItemIndex(), original.SecureMode);
        EXPECT_TRUE(d.rgZip->Enabled());
        d.btnOk->Click();
      });
      ASSERT_TRUE(EditMailSettings(nullptr, L"Mail backup: Profile 1", m, am));
      TMailData expected = original;
      // The only change OK may make: without zmEncrypt the zip password is dropped. The first
      // record keeps its key, the second loses it.
      if (expected.ZipMode != zmEncrypt) expected.CryptKey.clear();
      EXPECT_EQ(Dump(m), Dump(expected));
      EXPECT_EQ(am, mode);

      auto ini = TUnicodeIniFile::CreateForWrite(Dir / L"task.ini");
      WriteMailData(ini, L"Mail", m);
      TMailData back;
      // Reads from the same INI object, so no file needs to be written. What OK produced must also
      // survive storage unchanged.
      ReadMailData(ini, L"Mail", back);
      EXPECT_EQ(Dump(back), Dump(m));
    }
  }
}

// Changes text, number, list, radio and TLS controls before leaving with Cancel. None of this may
// reach the record or the mode, so the dialog has to work on its controls until OK.
TEST_F(MailDialog, CancelLeavesTheRecord) {
  TMailData m = Filled();
  TMailMode mode = mmError;
  PushModalHandler([&](TForm& F) {
    TMailDialog& d = Dlg(F);
    d.edServer->SetText(L"other");
    d.edPort->SetValue(1);
    d.edSender->SetText(L"x@y");
    d.lbRecipients->SetState(0, cbUnchecked);
    d.lbAttach->Items.Clear();
    d.rbLogNever->SetChecked(true);
    d.rbAlways->SetChecked(true);
    d.cbSecure->SetItemIndex(stImplicit);
    // The close-up handler is called by hand, as after a user's choice in the list. It may change
    // the port as well, which Cancel must discard too.
    d.cbSecureCloseUp(d.cbSecure);
    d.btnCancel->Click();
  });
  EXPECT_FALSE(EditMailSettings(nullptr, L"Task", m, mode));
  EXPECT_EQ(Dump(m), Dump(Filled()));
  // The mail mode is a separate argument and not part of the dump, so it needs its own check.
  EXPECT_EQ(mode, mmError);
}

TEST_F(MailDialog, TlsListSetsThePort) {
  TMailData m = Filled();
  m.SecureMode = stNone;
  m.Port = 25;
  TMailMode mode = mmAlways;
  PushModalHandler([&](TForm& F) {
    TMailDialog& d = Dlg(F);
    // Selects a TLS mode as a user would and returns the port that results. The order of the calls
    // below matters, since each one starts from the mode and port the one before left.
    auto choose = [&](TSecTransfer T) {
      d.cbSecure->SetItemIndex(T);
      d.cbSecureCloseUp(d.cbSecure);
      return d.edPort->Value();
    };
    EXPECT_EQ(choose(stImplicit), 465);
    EXPECT_EQ(choose(stNone), 25);
    d.edPort->SetValue(587);
    EXPECT_EQ(choose(stNone), 587);  // the mode already set keeps a typed port
    // A change of mode replaces even a typed port: 587 becomes 25, the port for STARTTLS as well
    // as for no TLS.
    EXPECT_EQ(choose(stRequired), 25);
    // Typed after the last change of mode, so this is the value OK must store.
    d.edPort->SetValue(587);
    d.btnOk->Click();
  });
  ASSERT_TRUE(EditMailSettings(nullptr, L"Task", m, mode));
  EXPECT_EQ(m.SecureMode, stRequired);
  EXPECT_EQ(m.Port, 587);
}

TEST_F(MailDialog, ZipChoiceOnlyWithALog) {
  TMailData m = Filled();
  m.LogMode = mmNone;
  TMailMode mode = mmAlways;
  PushModalHandler([&](TForm& F) {
    TMailDialog& d = Dlg(F);
    // The record has no log but an encrypted zip, so opening the dialog must already disable the
    // choice, not only a later click on a radio button.
    EXPECT_FALSE(d.rgZip->Enabled());
    d.rbLogAlways->SetChecked(true);
    EXPECT_TRUE(d.rgZip->Enabled());
    d.rbLogNever->SetChecked(true);
    EXPECT_FALSE(d.rgZip->Enabled());
    d.rbLogError->SetChecked(true);
    EXPECT_TRUE(d.rgZip->Enabled());
    d.btnCancel->Click();
  });
  // Only the enabling is of interest here; the handler leaves with Cancel, so the result says
  // nothing.
  EditMailSettings(nullptr, L"Task", m, mode);
}

TEST_F(MailDialog, PasswordButton) {
  TMailData m = Filled();
  TMailMode mode = mmAlways;
  PushModalHandler([&](TForm& F) {
    TMailDialog& d = Dlg(F);
    // The password dialog is modal inside the mail dialog. Its handler is pushed before the click,
    // and the click returns only after it has closed, so the checks below see the final state.
    PushModalHandler([&](TForm& P) {
      auto& p = dynamic_cast<TNewPwdDialog&>(P);
      EXPECT_EQ(p.Caption(), d.Caption());
      // The old password is not offered for editing; the field starts empty.
      EXPECT_TRUE(p.edtPwd->Text().empty());
      p.edtPwd->SetText(L"Wönderland-42");
      p.btnOk->Click();
    });
    d.bbPasswordClick(d.bbPassword);
    EXPECT_EQ(d.edtSmtpPwd->Text(), std::wstring(13, L'\u25CF'));
    // MailPassword gives the ANSI form, while the record keeps the wide text, so both are checked.
    // "Wönderland-42" has 13 characters, which the field shows as 13 dots.
    EXPECT_EQ(d.MailPassword(), WideToAnsi(L"Wönderland-42"));
    // Cancel keeps the password.
    PushModalHandler([](TForm& P) { P.ModalResult = mrCancel; });
    d.bbPasswordClick(d.bbPassword);
    EXPECT_EQ(d.edtSmtpPwd->Text(), std::wstring(13, L'\u25CF'));
    d.btnOk->Click();
  });
  ASSERT_TRUE(EditMailSettings(nullptr, L"Task", m, mode));
  EXPECT_EQ(m.Password, L"Wönderland-42");
}

TEST_F(MailDialog, EncryptedNeedsAPassword) {
  TMailData m = Filled();
  m.ZipMode = zmYes;
  m.CryptKey.clear();
  TMailMode mode = mmAlways;
  // Holds the selected zip mode after each of the three attempts, in order.
  std::vector<int> after;
  PushModalHandler([&](TForm& F) {
    TMailDialog& d = Dlg(F);
    // Selecting "encrypted" asks for a password at once. The helper prepares the answer, makes the
    // choice and notes where the selection stands once the password dialog has closed.
    auto encrypt = [&](std::function<void(TNewPwdDialog&)> Answer) {
      PushModalHandler([Answer](TForm& P) {
        auto& p = dynamic_cast<TNewPwdDialog&>(P);
        EXPECT_EQ(p.Caption(), L"File encryption");
        // A zip password is typed twice and cannot be shown, because a typing error would only
        // come to light when somebody tries to open the file.
        EXPECT_TRUE(p.paConfirm->Visible());
        EXPECT_FALSE(p.btnShow->Visible());
        Answer(p);
      });
      d.rgZip->SetItemIndex(zmEncrypt);
      after.push_back(d.rgZip->ItemIndex());
    };
    // Cancel and an empty password both put the selection back to zmYes; only the third attempt,
    // with two equal entries, stays on zmEncrypt.
    encrypt([](TNewPwdDialog& P) { P.btnCancel->Click(); });
    encrypt([](TNewPwdDialog& P) { P.btnOk->Click(); });  // empty
    encrypt([](TNewPwdDialog& P) {
      P.edtPwd->SetText(L"Zip-Secret-9");
      P.edtRepPwd->SetText(L"Zip-Secret-9");
      P.btnOk->Click();
    });
    d.btnOk->Click();
  });
  ASSERT_TRUE(EditMailSettings(nullptr, L"Task", m, mode));
  EXPECT_EQ(after, (std::vector<int>{zmYes, zmYes, zmEncrypt}));
  EXPECT_EQ(m.ZipMode, zmEncrypt);
  EXPECT_EQ(m.CryptKey, "Zip-Secret-9");
}

// A record that says "Encrypted" without a key: OK refuses it.
TEST_F(MailDialog, OkRefusesEncryptedWithoutKey) {
  TMailData m = Filled();
  // Filled() says zmEncrypt, so clearing the key creates a state the dialog itself does not let
  // arise, but which a record may bring along.
  m.CryptKey.clear();
  const std::string before = Dump(m);
  TMailMode mode = mmAlways;
  testsupport::TRecorder boxes(raOk);
  testsupport::TDialogSteps steps;
  PushModalHandler([&](TForm& F) {
    TMailDialog& d = Dlg(F);
    // The click and the checks are separate steps, so the second looks at the dialog after the
    // message box has been answered and the focus has moved.
    steps.Start(F, {[&] { d.btnOk->Click(); },
                    [&] {
                      ASSERT_EQ(boxes.Reports.size(), 1u);
                      EXPECT_EQ(boxes.Reports[0].Text, L"Please specify a password for the encrypted zip file!");
                      // The focus goes to the radio button of the encrypted choice, where the
                      // missing password can be supplied.
                      EXPECT_EQ(d.ActiveControl(), d.rgZip->Button(zmEncrypt));
                      d.btnCancel->Click();
                    }});
  });
  EXPECT_FALSE(EditMailSettings(nullptr, L"Task", m, mode));
  EXPECT_EQ(steps.Left(), 0u);
  EXPECT_EQ(Dump(m), before);
}

TEST_F(MailDialog, HistoriesInTheMainIni) {
  // The file mixes sections the dialog owns with foreign ones. The foreign sections must survive
  // the rewrite, while "Stale9" in the address section must go.
  testsupport::WriteBytes(MainIniFile,
                          "[Own]\r\nKey=Value\r\n[MailTo]\r\nAddress0=old@x\r\nAddress1=gone@x\r\nStale9=z\r\n"
                          "[SmtpServer]\r\nHistory0=smtp.old\r\n[Other]\r\nA=1\r\nB=two words\r\n");
  TMailData m = Filled();
  m.Sender = L"me@x";
  m.ReplyTo = L"reply@x";
  TMailMode mode = mmAlways;
  PushModalHandler([&](TForm& F) {
    TMailDialog& d = Dlg(F);
    EXPECT_EQ(d.edServer->Items.Count(), 1);
    // The two addresses of MailTo fill the sender list here; sender and reply share that one
    // history, the other combo boxes have their own.
    EXPECT_EQ(d.edSender->Items.Count(), 2);
    d.edServer->AddItem(L"smtp.new");
    d.edUsername->AddItem(L"bob");
    d.edSubject->AddItem(L"Report %date%");
    // "Edit list ..." on the sender: both address combos take the new list.
    d.pmEditList->PopupComponent = d.edSender;
    PushModalHandler([](TForm& E) {
      auto& e = dynamic_cast<TEditHistListDialog&>(E);
      e.lbxStringList->SetItemIndex(1);  // gone@x
      e.btnDelete->Click();
      e.btnOk->Click();
    });
    d.pmiEditListClick(d.pmiEditList);
    // The edit was started on the sender only, yet both address lists lose "gone@x".
    for (TComboBox* c : {d.edSender, d.edReply}) {
      ASSERT_EQ(c->Items.Count(), 1);
      EXPECT_EQ(c->Items[0], L"old@x");
    }
    // Replacing the items must not clear or change the text typed in the fields.
    EXPECT_EQ(d.edSender->Text(), L"me@x");
    EXPECT_EQ(d.edReply->Text(), L"reply@x");
    d.btnOk->Click();
  });
  ASSERT_TRUE(EditMailSettings(nullptr, L"Task", m, mode));
  const auto ini = TUnicodeIniFile::CreateForRead(MainIniFile);
  auto ReadIni = [&](const wchar_t* Section, const wchar_t* Key) { return ini.ReadString(Section, Key, L"<none>"); };
  EXPECT_EQ(ReadIni(L"Own", L"Key"), L"Value");
  EXPECT_EQ(ReadIni(L"Other", L"A"), L"1");
  EXPECT_EQ(ReadIni(L"Other", L"B"), L"two words");
  // The newest entry comes first, and the older ones move down by one.
  EXPECT_EQ(ReadIni(L"SmtpServer", L"History0"), L"smtp.new");
  EXPECT_EQ(ReadIni(L"SmtpServer", L"History1"), L"smtp.old");
  EXPECT_EQ(ReadIni(L"MailUser", L"History0"), L"bob");
  EXPECT_EQ(ReadIni(L"Subjects", L"History0"), L"Report %date%");
  // The texts of both address fields joined the history at OK, reply before sender, followed by
  // what the list edit left. The count ends at three, so neither the deleted address nor the old
  // key remains.
  EXPECT_EQ(ReadIni(L"MailTo", L"Address0"), L"reply@x");
  EXPECT_EQ(ReadIni(L"MailTo", L"Address1"), L"me@x");
  EXPECT_EQ(ReadIni(L"MailTo", L"Address2"), L"old@x");
  EXPECT_EQ(ReadIni(L"MailTo", L"Address3"), L"<none>");
  EXPECT_EQ(ReadIni(L"MailTo", L"Stale9"), L"<none>");
}

TEST_F(MailDialog, AttachmentsStopAtTen) {
  TMailData m = Filled();
  TStringList att;
  // Eight entries leave room for two. Of the four files the open dialog returns, the first two are
  // added, and the error names the last two.
  for (int i = 0; i < 8; ++i) att.Add(L"C:\\f" + std::to_wstring(i) + L".txt");
  m.Attachments = att.CommaText();
  TMailMode mode = mmAlways;
  testsupport::TRecorder boxes(raOk);
  int opened = 0;
  // Takes the place of the system's open dialog and answers with four files. The counter shows
  // later whether the dialog was asked for at all.
  TScopedHook open(TCommonDialog::ExecuteHook, [&](TCommonDialog& D) {
    ++opened;
    auto& od = dynamic_cast<TOpenDialog&>(D);
    EXPECT_EQ(od.Title, L"Select files to be attached");
    EXPECT_TRUE(od.Options & ofAllowMultiSelect);
    od.Files = {L"C:\\n1.txt", L"C:\\n2.txt", L"C:\\n3.txt", L"C:\\n4.txt"};
    od.FileName = od.Files[0];
    return true;
  });
  PushModalHandler([&](TForm& F) {
    TMailDialog& d = Dlg(F);
    d.btnAddAttClick(d.btnAddAtt);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(d.lbAttach->Items.Count(), 10);
    EXPECT_EQ(d.lbAttach->Items[9], L"C:\\n2.txt");
    ASSERT_EQ(boxes.Reports.size(), 1u);
    EXPECT_EQ(boxes.Reports[0].Kind, mdtError);
    EXPECT_THAT(boxes.Reports[0].Text, testing::StartsWith(L"The maximum number of attachments is 10!"));
    // The files left out are listed one per line, so the user can see which of the selection is
    // missing; "n2.txt", the last one taken, must not be among them.
    EXPECT_THAT(boxes.Reports[0].Text, testing::HasSubstr(L"C:\\n3.txt\r\nC:\\n4.txt"));
    EXPECT_THAT(boxes.Reports[0].Text, testing::Not(testing::HasSubstr(L"n2.txt")));
    // Full: refused at the mouse position, no open dialog.
    // The display is shared with other tests, which may move the mouse too:
    // the box stands where the mouse was just before or just after the click.
    SetCursorPos(123, 145);
    POINT before{}, after{};
    GetCursorPos(&before);
    d.btnAddAttClick(d.btnAddAtt);
    GetCursorPos(&after);
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(boxes.Reports.size(), 2u);
    EXPECT_EQ(boxes.Reports[1].Text, L"The maximum number of attachments is 10!");
    EXPECT_THAT(boxes.Reports[1].Place, testing::AnyOf(TPoint(before.x, before.y), TPoint(after.x, after.y)));
    d.btnOk->Click();
  });
  ASSERT_TRUE(EditMailSettings(nullptr, L"Task", m, mode));
  // Counted after splitting the comma text again, as a reader of the record would do it.
  TStringList back;
  back.SetCommaText(m.Attachments);
  EXPECT_EQ(back.Count(), 10);
}

// ---- the test mail, sent for real ----

const std::wstring kPassword = L"Wönderland-42";

// The password lies beside the key file of the test server, so it is read from there and not
// repeated in the code.
std::wstring KeyPassword() { return Utf8ToWide(testsupport::ReadBytes(smtptest::File(L"client.key.password"))); }

std::unique_ptr<TmMailer> NewMailer() {
  // Built with all three TLS files, so that one mailer serves plain and encrypted tests; the
  // libraries load only when a test asks for TLS.
  return std::make_unique<TmMailer>(smtptest::Folder(), L"client-ca.pem", L"client.crt", L"client.key",
                                    KeyPassword());
}

// The icon of the image list that the dialog shows (its TMsgDlgType), -1
// for none.
int ShownIcon(TMailTestDialog& T) {
  // The dialog is judged by what it draws: each icon of the list is painted on the dialog's
  // background colour and compared with the picture shown.
  if (!T.imgIcon->Visible()) return -1;
  TBitmap& pic = T.imgIcon->Picture();
  const int w = pic.Width(), h = pic.Height();
  for (int i = 0; i < T.ilIcons->Count(); ++i) {
    TBitmap ref(w, h);
    ref.Canvas().BrushColor = T.PaintColor();
    ref.Canvas().FillRect(TRect(0, 0, w, h));
    T.ilIcons->Draw(ref.Canvas(), 0, 0, i);
    // GDI may hold drawing calls back in a batch. They must be carried out before the bitmap's
    // memory is read directly.
    GdiFlush();
    bool same = true;
    // The mask leaves out the top byte of each pixel, which carries no colour and may differ
    // between two equal pictures.
    for (int p = 0; p < w * h && same; ++p) same = (pic.Pixels()[p] & 0xFFFFFF) == (ref.Pixels()[p] & 0xFFFFFF);
    if (same) return i;
  }
  // Visible, but like none of the icons. This differs from -1 on purpose, so a wrong picture is
  // not taken for a hidden one.
  return -2;
}

// What TMailTestDialog showed.
struct TStatusShown {
  std::wstring Text;
  int Icon = -1;
  // Counts the status dialogs, so a test can tell one that never came from one with an empty text.
  int Shown = 0;
  TMailTestDialog* Dialog = nullptr;
};

class TestMail : public MailDialog {
 protected:
  // One trusted root serves all tests of the class: set up before the first and removed after the
  // last, not once per test.
  static void SetUpTestSuite() { FRoot = new smtptest::TTrustedRoot("mail"); }
  static void TearDownTestSuite() {
    delete FRoot;
    FRoot = nullptr;
  }
  void SetUp() override {
    // The base fixture comes first here and last in TearDown, so the folder and the settings are
    // in place for as long as this class uses its own values.
    MailDialog::SetUp();
    FOldName = ProgramName;
    FOldVersion = ProgramVersionInfo.Version;
    ProgramName = L"Tellvane";
    ProgramVersionInfo.Version = L"4.2.1";
  }
  void TearDown() override {
    ProgramName = FOldName;
    ProgramVersionInfo.Version = FOldVersion;
    MailDialog::TearDown();
  }

  TMailData Plain(const std::string& Prefix) {
    TMailData m;
    m.SMTP = L"127.0.0.1";
    m.Port = smtptest::Port("mail.plain");
    m.Username = L"alice";
    m.Password = kPassword;
    // A sender address of its own for each mail. The tests ask the server for the mail by this
    // address, so mails of other tests are not mistaken for it.
    m.Sender = Utf8ToWide(smtptest::UniqueSender(Prefix));
    m.Recipients = L"a@example.org,#b@example.org,*c@example.org";
    return m;
  }

  // Opens the dialog over M, clicks Test Clicks times (During runs inside
  // the dialog first), reads every status dialog and leaves with Cancel.
  TStatusShown Run(TmMailer& Mailer, TMailData& M, int Clicks = 1,
                   const std::function<void(TMailDialog&)>& During = {}) {
    TStatusShown shown;
    TMailMode mode = mmAlways;
    PushModalHandler([&](TForm& F) {
      TMailDialog& d = Dlg(F);
      if (During) During(d);
      for (int i = 0; i < Clicks; ++i) {
        // Each Test click ends in a modal status dialog, so one handler is pushed per click. It
        // copies text and icon before OK closes the dialog.
        PushModalHandler([&](TForm& S) {
          auto& t = dynamic_cast<TMailTestDialog&>(S);
          shown.Text = t.lbText->Caption();
          shown.Icon = ShownIcon(t);
          shown.Dialog = &t;
          ++shown.Shown;
          t.btnOk->Click();
        });
        d.btnTest->Click();
        // A Cancel or close request that arrived while the mail was being sent would have left a
        // result here.
        EXPECT_EQ(d.ModalResult, mrNone);  // nothing asked during the send closes it
        // The dialog is disabled during the send; it must be usable again after every click,
        // whether the mail went out or failed.
        EXPECT_TRUE(IsWindowEnabled(d.Handle()));
        EXPECT_TRUE(d.Showing());
      }
      d.btnCancel->Click();
    });
    const std::string before = Dump(M);
    // Leaving with Cancel gives false, and the record must be unchanged: the test mail uses what
    // the dialog shows without storing it.
    EXPECT_FALSE(EditMailSettings(&Mailer, L"Task: test", M, mode));
    EXPECT_EQ(Dump(M), before);
    return shown;
  }

  static smtptest::TTrustedRoot* FRoot;
  std::wstring FOldName, FOldVersion;
};
smtptest::TTrustedRoot* TestMail::FRoot = nullptr;

TEST_F(TestMail, PlainToEveryRecipientWithLog) {
  const TDateTime at = EncodeDateTime(2026, 3, 14, 9, 26, 53, 0);
  // The clock stands still for the whole test, so the time in the subject can be compared exactly.
  testsupport::TFixedClock clock(at);
  auto mailer = NewMailer();
  TMailData m = Plain("dlgplain");
  TStatusShown shown = Run(*mailer, m);

  smtptest::TSummary s;
  ASSERT_TRUE(smtptest::Received(WideToUtf8(m.Sender), s));
  // A test mail goes to everyone: the marks "#" and "*" that limit a real report are ignored, and
  // they do not become part of the address.
  EXPECT_EQ(s.All("rcpt"), (std::vector<std::string>{"a@example.org", "b@example.org", "c@example.org"}));
  EXPECT_EQ(s.Get("header.subject"), WideToUtf8(L"Velmora: Mail delivery test on " + DateTimeToStr(at)));
  EXPECT_EQ(s.Get("part.0.text"), "This is a test mail from Tellvane (4.2.1)\n");
  // The sender is a bare address, so the header gets the default name in front of it.
  EXPECT_EQ(s.Get("header.from"), "Velmora <" + WideToUtf8(m.Sender) + ">");
  EXPECT_EQ(s.Get("header.sender"), WideToUtf8(m.Sender));
  EXPECT_EQ(s.Get("header.user-agent"), "Tellvane 4.2.1");
  EXPECT_TRUE(s.All("header.reply-to").empty()) << "an empty Reply-To header";
  EXPECT_EQ(s.Get("ehlo"), "Velmora");
  EXPECT_EQ(s.Get("auth_login"), "alice");
  EXPECT_EQ(s.Get("tls"), "");
  EXPECT_EQ(s.Get("defects"), "0");

  EXPECT_EQ(shown.Shown, 1);
  EXPECT_EQ(shown.Icon, mtInformation);
  EXPECT_THAT(shown.Text, testing::StartsWith(L"Mail notifications were sent to:\r\na@example.org"));

  // The log: switched off after the send, shown through the viewer and
  // deleted after a question.
  const std::wstring log = Dir / L"QvSmtp.log";
  ASSERT_TRUE(testsupport::FileExists(log));
  const std::string text = testsupport::ReadBytes(log);
  EXPECT_THAT(text, testing::HasSubstr("AUTH"));
  // The login is sent in Base-64, so the user name is searched in that form. The log may say that
  // a login took place, but not with what.
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("YWxpY2U")));  // "alice" in Base-64
  EXPECT_THAT(text, testing::Not(testing::HasSubstr(WideToUtf8(kPassword))));
  ASSERT_NE(shown.Dialog, nullptr);
  // The pointer still compares equal after the dialog was closed, so the same object can be used
  // below for the two log buttons.
  EXPECT_EQ(shown.Dialog, MailTestDialog.get());  // kept for later calls
  std::wstring viewed;
  TScopedHook view(MailShowLogHook, [&](const std::wstring&, const std::wstring& File) { viewed = File; });
  MailTestDialog->btnShowClick(MailTestDialog->btnShow);
  EXPECT_EQ(viewed, log);
  {
    // The braces end this recorder before the next one starts, so the same click is answered first
    // with no, which keeps the file, and then with yes.
    testsupport::TRecorder no(raNo);
    MailTestDialog->btnDeleteClick(MailTestDialog->btnDelete);
    ASSERT_EQ(no.Reports.size(), 1u);
    EXPECT_EQ(no.Reports[0].Text, L"Delete log file \"" + log + L"\"?");
    EXPECT_TRUE(testsupport::FileExists(log));
  }
  testsupport::TRecorder yes(raYes);
  MailTestDialog->btnDeleteClick(MailTestDialog->btnDelete);
  EXPECT_FALSE(testsupport::FileExists(log));
}

TEST_F(TestMail, StartTlsWithADisplayName) {
  auto mailer = NewMailer();
  TMailData m = Plain("dlgtls");
  m.Port = smtptest::Port("mail.starttls");
  m.SecureMode = stRequired;
  // Copied before the next line replaces Sender: the unique address moves to the reply field,
  // which then has to supply the sender address.
  m.ReplyTo = m.Sender;
  m.Sender = L"Backup Robot";
  TStatusShown shown = Run(*mailer, m);
  smtptest::TSummary s;
  ASSERT_TRUE(smtptest::Received(WideToUtf8(m.ReplyTo), s)) << WideToUtf8(shown.Text);
  // The server's own record of the TLS version proves that the mode took effect, which the success
  // text alone would not show.
  EXPECT_THAT(s.Get("tls"), testing::StartsWith("TLS"));
  EXPECT_EQ(s.Get("auth_login"), "alice");
  EXPECT_EQ(s.Get("header.from"), "Backup Robot <" + WideToUtf8(m.ReplyTo) + ">");
  EXPECT_EQ(s.Get("header.sender"), WideToUtf8(m.ReplyTo));
  EXPECT_EQ(s.Get("header.reply-to"), WideToUtf8(m.ReplyTo));
  EXPECT_EQ(s.All("rcpt").size(), 3u);
  EXPECT_THAT(shown.Text, testing::StartsWith(L"Mail notifications were sent to:\r\n"));
}

// A sender with a display name goes out as that name at its address; a
// sender the server refuses fails the test mail.
TEST_F(TestMail, SenderWithADisplayNameAndARefusedOne) {
  auto mailer = NewMailer();
  TMailData m = Plain("dlgname");
  // Kept apart, since Sender is about to hold name and address together, while the server stores
  // mails under the address alone.
  const std::wstring address = m.Sender;
  m.Sender = L"Backup PC <" + address + L">";
  TStatusShown shown = Run(*mailer, m);
  smtptest::TSummary s;
  ASSERT_TRUE(smtptest::Received(WideToUtf8(address), s)) << WideToUtf8(shown.Text);
  // The envelope takes only the address; the display name belongs in the From header.
  EXPECT_EQ(s.Get("mail_from"), WideToUtf8(address));
  EXPECT_EQ(s.Get("header.from"), "Backup PC <" + WideToUtf8(address) + ">");
  EXPECT_EQ(s.Get("header.sender"), WideToUtf8(address));
  EXPECT_EQ(shown.Icon, mtInformation);

  // The test server answers senders with this prefix with code 553. The same mailer is used again,
  // so the error text must come from this send alone.
  TMailData refused = Plain("refused-sender");
  refused.Sender = L"Backup PC <" + refused.Sender + L">";
  shown = Run(*mailer, refused);
  EXPECT_EQ(shown.Icon, mtError);
  EXPECT_THAT(shown.Text, testing::StartsWith(L"Error during mail delivery (SMTP: 127.0.0.1:" +
                                              std::to_wstring(refused.Port) + L")\r\n - 553"));
}

// "If available" with a server that offers no TLS: the mail goes out, and
// the result warns that the password went unencrypted.
TEST_F(TestMail, IfAvailableWithoutTlsWarnsOfTheClearPassword) {
  auto mailer = NewMailer();
  TMailData m = Plain("dlgclear");
  // stExplicit uses STARTTLS only if the server offers it. With this server the login therefore
  // goes out in clear, and the mail still counts as sent: a warning, not an error.
  m.SecureMode = stExplicit;
  TStatusShown shown = Run(*mailer, m);
  smtptest::TSummary s;
  ASSERT_TRUE(smtptest::Received(WideToUtf8(m.Sender), s)) << WideToUtf8(shown.Text);
  EXPECT_EQ(s.Get("tls"), "");
  EXPECT_EQ(shown.Icon, mtWarning);
  EXPECT_THAT(shown.Text, testing::StartsWith(L"Mail notifications were sent to:\r\n"));
  EXPECT_THAT(shown.Text, testing::EndsWith(
                              L"\r\n\r\nWarning: the server offers no encryption; the password was sent unencrypted."));
}

TEST_F(TestMail, FailuresShowAsErrors) {
  auto mailer = NewMailer();
  TMailData m = Plain("dlgreject");
  m.Recipients = L"reject-me@example.org";
  TStatusShown shown = Run(*mailer, m);
  EXPECT_EQ(shown.Icon, mtError);
  // Every entry of the error list on a line of its own: the rejected
  // recipient, then the server's answer that ended the session.
  EXPECT_THAT(shown.Text, testing::StartsWith(L"Error during mail delivery (SMTP: 127.0.0.1:" +
                                              std::to_wstring(m.Port) +
                                              L")\r\n - Could not deliver mail to reject-me@example.org!\r\n - 550"));

  // A port nobody listens on.
  const int closedPort = 1;
  TMailData closed = Plain("dlgclosed");
  closed.Port = closedPort;
  shown = Run(*mailer, closed);
  EXPECT_THAT(shown.Text, testing::StartsWith(L"Error during mail delivery (SMTP: 127.0.0.1:" +
                                              std::to_wstring(closedPort) + L")\r\n - "));
  // The fixed part up to the dash has 51 characters for port 1, so more than 60 means that at
  // least ten characters of an actual error text follow.
  EXPECT_GT(shown.Text.size(), 60u) << "no connection error text";
  EXPECT_EQ(shown.Icon, mtError);
  smtptest::TSummary s;
  EXPECT_FALSE(smtptest::Received(WideToUtf8(closed.Sender), s));
}

// While Send runs the dialog is disabled: Test, Cancel and Esc do nothing.
TEST_F(TestMail, DisabledWhileSending) {
  auto mailer = NewMailer();
  TMailData m = Plain("dlgbusy");
  int begun = 0;
  std::vector<bool> enabledDuringSend;
  TMailDialog* dialog = nullptr;
  // Called from within Send, while the Test click is still running. Whatever is tried here meets
  // the dialog in its busy state.
  mailer->OnBeginSend = [&](smtp::TSmtpClient*, smtp::TWorkMode, int64_t) {
    ++begun;
    enabledDuringSend.push_back(IsWindowEnabled(dialog->Handle()) != FALSE);
    dialog->btnTest->Click();
    dialog->btnCancel->Click();
    // Posted messages take effect only when they are fetched, so ProcessMessages follows. Without
    // it Esc and close would arrive after the send and prove nothing.
    PostMessageW(dialog->edServer->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(dialog->Handle(), WM_CLOSE, 0, 0);
    Application->ProcessMessages();
    EXPECT_TRUE(dialog->Showing());
  };
  // The second argument list entry that matters is During: it stores the dialog's address before
  // the first click, so the event above never sees a null pointer.
  TStatusShown shown = Run(*mailer, m, 2, [&](TMailDialog& D) { dialog = &D; });
  // One begin for each of the two clicks: the clicks made inside the event started no further
  // send.
  EXPECT_EQ(begun, 2);
  EXPECT_EQ(enabledDuringSend, (std::vector<bool>{false, false}));
  EXPECT_EQ(shown.Shown, 2);

  // A failed send (refused before any data) enables it again too.
  TMailData bad = Plain("dlgbusy2");
  bad.Recipients = L"reject@example.org";
  begun = 0;
  enabledDuringSend.clear();
  // The recipient is refused before any data flows, so a begin event would not come. OnConnected
  // is the point at which this send can be observed.
  mailer->OnBeginSend = nullptr;
  mailer->OnConnected = [&](TmMailer*) {
    ++begun;
    enabledDuringSend.push_back(IsWindowEnabled(dialog->Handle()) != FALSE);
  };
  shown = Run(*mailer, bad, 1, [&](TMailDialog& D) { dialog = &D; });
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(enabledDuringSend, std::vector<bool>{false});
  EXPECT_THAT(shown.Text, testing::StartsWith(L"Error during mail delivery"));
}

TEST_F(MailDialog, TextsAreCatalogued) {
  // The forms are only created, never shown, and their texts are compared with the translation
  // catalogue. A text missing there is listed in the failure.
  TFormPtr<TMailDialog> form(new TMailDialog);
  EXPECT_THAT(UncataloguedFormTexts(*form), testing::IsEmpty());
  TFormPtr<TMailTestDialog> test(new TMailTestDialog);
  EXPECT_THAT(UncataloguedFormTexts(*test), testing::IsEmpty());
}

TEST_F(MailDialog, Screenshots) {
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    testsupport::TSnapshot shot;
    // A fresh record for each style, so both pictures show the same contents.
    TMailData m = Filled();
    TMailMode mode = mmError;
    PushModalHandler([&](TForm& F) {
      TMailDialog& d = Dlg(F);
      d.lbRecipients->SetItemIndex(0);
      shot = testsupport::SaveSnapshot(d, dark ? L"maildlg-dark" : L"maildlg-light");
      // The most frequent colour of the picture is taken as the background against which the
      // controls must stand out, so the check works for the light and the dark style.
      testsupport::ExpectControlsDrawn(shot, d, d, shot.Picture.Dominant());
      F.ModalResult = mrCancel;
    });
    EditMailSettings(nullptr, L"Mail backup: Profile 1", m, mode);
    ASSERT_FALSE(shot.Picture.Empty());
    EXPECT_FALSE(shot.File.empty());
  }
  // The style applies to the whole process, so it is set back to light for the tests that follow.
  ApplyDarkStyle(false);
}

TEST_F(MailDialog, StatusScreenshotAfterAFailure) {
  testsupport::TSnapshot shot;
  PushModalHandler([&](TForm& F) {
    auto& t = dynamic_cast<TMailTestDialog&>(F);
    EXPECT_EQ(ShownIcon(t), mtError);
    // A bitmap of one pixel is enough, since only its canvas is needed to measure text in the
    // label's font.
    TBitmap measure(1, 1);
    measure.Canvas().Font = t.lbText->Font();
    EXPECT_GE(t.lbText->Width(), measure.Canvas().TextWidth(L"Error during mail delivery (SMTP: 127.0.0.1:2525)"));
    // Label and window must both be wide enough: a label that fits its text could still be cut off
    // at the window's edge.
    EXPECT_GE(t.ClientWidth(), t.lbText->Left() + t.lbText->Width());
    shot = testsupport::SaveSnapshot(t, L"mailstatus-error");
    testsupport::ExpectControlsDrawn(shot, t, t, shot.Picture.Dominant());
    t.btnOk->Click();
  });
  EXPECT_TRUE(ShowMailStatus(L"Error during mail delivery (SMTP: 127.0.0.1:2525)\r\n"
                             L" - Could not deliver mail to reject@example.org!",
                             Dir / L"QvSmtp.log", mtError));
  ASSERT_FALSE(shot.Picture.Empty());
  EXPECT_FALSE(shot.File.empty());
  // The custom type shows no icon.
  PushModalHandler([&](TForm& F) {
    auto& t = dynamic_cast<TMailTestDialog&>(F);
    EXPECT_EQ(ShownIcon(t), -1);
    t.btnOk->Click();
  });
  // mtCustom has no icon, so ShownIcon must report a hidden image, -1, and not a mismatch, -2.
  ShowMailStatus(L"Text", L"", mtCustom);
}

TEST_F(MailDialog, ALogThatCannotBeDeletedIsReported) {
  const std::wstring log = Dir / L"QvSmtp.log";
  testsupport::WriteBytes(log, "220 ready\r\n");
  // Opened without FILE_SHARE_DELETE: as long as this handle lives, Windows refuses to delete the
  // file with a sharing violation, while reading stays possible.
  TFileHandle held(CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  testsupport::TRecorder yes(raYes);
  PushModalHandler([&](TForm& F) {
    auto& t = dynamic_cast<TMailTestDialog&>(F);
    t.btnDeleteClick(t.btnDelete);
    t.btnOk->Click();
  });
  ShowMailStatus(L"Mail notifications were sent", log, mtInformation);
  // The first report is the question, answered with yes, and the second is the error. Its text
  // must carry the system's reason for the failure.
  ASSERT_EQ(yes.Reports.size(), 2u);
  EXPECT_EQ(yes.Reports[1].Kind, mdtError);
  EXPECT_EQ(yes.Reports[1].Text,
            L"Cannot delete file \"" + log + L"\". " + SystemErrorText(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(testsupport::FileExists(log));
}

TEST_F(MailDialog, PlaceholderReplacesTheSelection) {
  TMailData m = Filled();
  m.Subject = L"Backup XX done";
  TMailMode mode = mmAlways;
  std::wstring action;
  // Stands in for the placeholder menu. It keeps the action name it was given and returns the
  // chosen placeholder.
  TScopedHook ph(MailPlaceHolderHook, [&](TPoint, const std::wstring& A) {
    action = A;
    return std::wstring(L"%date%");
  });
  PushModalHandler([&](TForm& F) {
    TMailDialog& d = Dlg(F);
    // Selects the characters from 7 up to but not including 9: "Backup " has seven, so this is
    // exactly "XX". The placeholder replaces them and leaves the rest of the subject alone.
    d.edSubject->Perform(CB_SETEDITSEL, 0, MAKELPARAM(7, 9));
    d.btnPhSubjectClick(d.btnPhSubject);
    d.btnOk->Click();
  });
  ASSERT_TRUE(EditMailSettings(nullptr, L"Mail backup: Profile 1", m, mode));
  // The title "Mail backup: Profile 1" is passed on only up to the colon.
  EXPECT_EQ(action, L"Mail backup");
  EXPECT_EQ(m.Subject, L"Backup %date% done");
}

TEST_F(MailDialog, RecipientButtons) {
  TMailData m = Filled();
  TMailMode mode = mmAlways;
  testsupport::TRecorder boxes(raYes);
  // Prepares the answer for the next input dialog; Text is copied into the handler, because the
  // argument is gone by the time the dialog opens.
  auto answer = [](const std::wstring& Text) {
    PushModalHandler([Text](TForm& F) {
      auto& i = dynamic_cast<TInputTextDialog&>(F);
      i.TextFeld->SetText(Text);
      i.btnOk->Click();
    });
  };
  PushModalHandler([&](TForm& F) {
    TMailDialog& d = Dlg(F);
    answer(L" new@x ");
    d.btnAddRecClick(d.btnAddRec);
    ASSERT_EQ(d.lbRecipients->Items.Count(), 4);
    // Blanks around the typed address are removed, and a new recipient starts checked and
    // selected.
    EXPECT_EQ(d.lbRecipients->Items[3], L"new@x");
    EXPECT_EQ(d.lbRecipients->State(3), cbChecked);
    EXPECT_EQ(d.lbRecipients->ItemIndex(), 3);
    // "b@x" is in the list already; addresses compare without case, so the count stays at four.
    answer(L"B@X");  // there already
    d.btnAddRecClick(d.btnAddRec);
    EXPECT_EQ(d.lbRecipients->Items.Count(), 4);
    // Editing keeps the mark.
    d.lbRecipients->SetItemIndex(1);
    answer(L"bee@x");
    d.btnEditRecClick(d.btnEditRec);
    EXPECT_EQ(d.lbRecipients->Items[1], L"bee@x");
    EXPECT_EQ(d.lbRecipients->State(1), cbGrayed);
    // Removing the last entry selects the one before it.
    d.btnRemRecClick(d.btnRemRec);
    ASSERT_EQ(boxes.Reports.size(), 1u);
    EXPECT_EQ(boxes.Reports[0].Text, L"Remove recipient:\r\nbee@x\r\nfrom list?");
    // Removing row 1 of four keeps the index, which now stands on the entry that moved up.
    EXPECT_EQ(d.lbRecipients->ItemIndex(), 1);
    d.lbRecipients->SetItemIndex(2);
    d.btnRemRecClick(d.btnRemRec);
    EXPECT_EQ(d.lbRecipients->ItemIndex(), 1);
    d.btnOk->Click();
  });
  ASSERT_TRUE(EditMailSettings(nullptr, L"Task", m, mode));
  // The grayed and the new entry were removed; the two left keep their marks, so "c@x" is still
  // written with "*".
  EXPECT_EQ(m.Recipients, L"a@x,*c@x");
}

TEST_F(MailDialog, AttachmentEditAndRemove) {
  TMailData m = Filled();
  TMailMode mode = mmAlways;
  testsupport::TRecorder boxes(raYes);
  // Collects the captions of the input dialogs: the same button adds or edits depending on the
  // selection, and the caption tells the two apart.
  std::vector<std::wstring> titles;
  auto answer = [&](const std::wstring& Text) {
    PushModalHandler([&titles, Text](TForm& F) {
      auto& i = dynamic_cast<TInputTextDialog&>(F);
      titles.push_back(i.Caption());
      i.TextFeld->SetText(Text);
      i.btnOk->Click();
    });
  };
  PushModalHandler([&](TForm& F) {
    TMailDialog& d = Dlg(F);
    // Nothing selected: a typed entry is added, a type after "|" included.
    answer(L"D:\\log.txt|plain");
    d.btnEditAttClick(d.btnEditAtt);
    ASSERT_EQ(d.lbAttach->Items.Count(), 3);
    EXPECT_EQ(d.lbAttach->Items[2], L"D:\\log.txt|plain");
    // With a selection that entry is edited.
    d.lbAttach->SetSelected(0, true);
    answer(L"E:\\other.txt");
    d.btnEditAttClick(d.btnEditAtt);
    EXPECT_EQ(d.lbAttach->Items[0], L"E:\\other.txt");
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"Add attachment", L"Edit attachment"}));
    // Every selected entry goes, after the question.
    d.lbAttach->SetSelected(0, true);
    d.lbAttach->SetSelected(2, true);
    d.btnRemAttClick(d.btnRemAtt);
    ASSERT_EQ(boxes.Reports.size(), 1u);
    EXPECT_EQ(boxes.Reports[0].Text, L"Remove selected attachments?");
    ASSERT_EQ(d.lbAttach->Items.Count(), 1);
    EXPECT_EQ(d.lbAttach->Items[0], L"C:\\data\\a,b.csv|text/csv");
    d.btnOk->Click();
  });
  ASSERT_TRUE(EditMailSettings(nullptr, L"Task", m, mode));
  TStringList back;
  back.SetCommaText(m.Attachments);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back[0], L"C:\\data\\a,b.csv|text/csv");
}

// ---- layout ----

// A settings file with a history for every history combo box.
void WriteHistories(const std::wstring& Ini) {
  // Two entries for each section. MailTo serves both the sender and the reply box, so four
  // sections cover five combo boxes.
  testsupport::WriteBytes(Ini,
                          "[SmtpServer]\r\nHistory0=smtp.example.org\r\nHistory1=mail.example.net\r\n"
                          "[MailUser]\r\nHistory0=alice\r\nHistory1=bob\r\n"
                          "[Subjects]\r\nHistory0=Backup %name% of %date%\r\nHistory1=Report\r\n"
                          "[MailTo]\r\nAddress0=robot@example.org\r\nAddress1=a@example.org\r\n");
}

// Runs the mail dialog on Filled() with the histories of Ini, scaled to the
// case; Check runs once it shows.
void RunMailDialog(const testsupport::TLayoutCase& C, const std::wstring& Ini,
                   const std::function<void(TMailDialog&)>& Check) {
  TMailData m = Filled();
  TMailMode mode = mmError;
  // The dialog is created here for the given layout case and not through EditMailSettings, so Init
  // names the settings file explicitly before Execute shows the dialog.
  testsupport::SweepModal<TMailDialog>(
      C,
      [&](TMailDialog& D) {
        D.Init(Ini);
        D.Execute(nullptr, L"Mail backup: Profile 1", m, mode);
      },
      Check);
}

TEST_F(MailDialog, LaidOutInEveryCase) {
  const std::wstring withHistory = Dir / L"history.ini";
  WriteHistories(withHistory);
  testsupport::ForEachLayoutCase([&](const testsupport::TLayoutCase& c) {
    // Without and with histories (their texts are the combo boxes' items).
    for (const std::wstring& ini : {std::wstring(Dir / L"none.ini"), withHistory}) {
      RunMailDialog(c, ini, [&](TMailDialog& D) {
        testsupport::ExpectLayout(D);
        if (c.German) EXPECT_EQ(D.Caption(), L"E-Mail-Konfiguration");
      });
    }
    for (TMsgDlgType type : {mtWarning, mtError, mtInformation, mtConfirmation, mtCustom})
      for (const wchar_t* text : {L"Mail notifications were sent to: a@example.org",
                                  L"Error during mail delivery (SMTP: smtp.example.org:587)\r\n"
                                  L" - Could not deliver mail to reject@example.org!\r\n - Timeout"}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        testsupport::SweepModal<TMailTestDialog>(
            c, [&](TMailTestDialog& D) { D.Execute(text, Dir / L"QvSmtp.log", type); },
            testsupport::CheckShown<TMailTestDialog>);
      }
    // Goes through the combinations of the two options, since the confirmation row and the show
    // button change the height and the button row of the dialog.
    testsupport::ForEachOptionPair("confirm", "show", [&](bool confirm, bool show) {
      std::wstring pwd = L"secret";
      testsupport::SweepModal<TNewPwdDialog>(
          c, [&](TNewPwdDialog& D) { D.Execute(TPoint(40, 40), L"File encryption", pwd, confirm, show, 8); },
          testsupport::CheckShown<TNewPwdDialog>);
    });
  });
}

// The history combo boxes show their arrow on the first paint, with a
// history and before the first one (a settings file without their
// sections), at both resolutions and in both styles.
TEST_F(MailDialog, HistoryCombosShowTheirArrowAtOnce) {
  const std::wstring withHistory = Dir / L"history.ini";
  WriteHistories(withHistory);
  const std::wstring firstUse = Dir / L"first.ini";
  // The file exists but lacks the history sections, as at the first use of the dialog in an
  // installation that already has settings.
  testsupport::WriteBytes(firstUse, "[Other]\r\nKey=Value\r\n");
  testsupport::ForEachLayoutCase([&](const testsupport::TLayoutCase& c) {
    // Leaves only this case; the sweep goes on with the next one.
    if (c.German) return;
    for (const std::wstring& ini : {firstUse, withHistory}) {
      RunMailDialog(c, ini, [&](TMailDialog& D) {
        // The first paint, before anything else touches the dialog.
        const testsupport::TPicture pic =
            testsupport::WaitForPaintedPicture(D.Handle(), [] { Application->ProcessMessages(); });
        // A picture of one colour means that nothing was painted yet, and every arrow check after
        // it would fail for the wrong reason.
        ASSERT_FALSE(pic.SingleColour()) << "the dialog did not paint";
        // The first three boxes have a class of their own, so they are cast to TComboBox* to give
        // the list one element type.
        for (TComboBox* combo : {static_cast<TComboBox*>(D.edServer), static_cast<TComboBox*>(D.edUsername),
                                 static_cast<TComboBox*>(D.edSubject), D.edSender, D.edReply}) {
          SCOPED_TRACE(WideToUtf8(combo->Text()));
          EXPECT_EQ(combo->Style(), csDropDown);
          // The least number of arrow pixels grows with the resolution: 6 at 96 dpi, 9 at 144 dpi.
          EXPECT_GE(testsupport::ComboArrowPixels(pic, D.Handle(), combo->Handle()), MulDiv(6, D.PixelsPerInch(), 96));
        }
      });
    }
  });
}

}  // namespace
