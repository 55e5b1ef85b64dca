/*
 * Edits one set of mail settings and returns it when the user confirms with OK. Execute parks its
 * arguments in members, FormShow fills the controls from them, and after OK Execute reads the
 * controls back into the caller's data. The password is the exception: it lives in MailPwd, and
 * its edit field merely displays it. The address list hl serves the sender and reply boxes as well
 * as the recipient prompts. LoadFromIni must come before Execute for stored addresses to be
 * offered, and FormDestroy writes the histories back.
 */
#include "platform/rtl/Win.h"
#include "starter/ui/MailDlg.h"
#include "crypto_mail/mail/ui/BuMailDlg.h"
#include "platform/i18n/GetText.h"
#include "crypto_mail/mail/ui/NewPwdDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/ListUtils.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/SysUtils.h"

namespace ostrelo {

namespace {

const wchar_t* const SmtpServerSection = L"SmtpServer";
const wchar_t* const MailUserSection = L"MailUser";
const wchar_t* const MailToSection = L"MailTo";
const wchar_t* const AddressPrefix = L"Address";

// Looks a message up in the "dialogs" text domain at the moment it is shown.
std::wstring Dlg(const wchar_t* Text) { return dgettext(L"dialogs", Text); }

std::wstring Mask(size_t Length) { return std::wstring(Length, L'\x25CF'); }

}  // namespace

TMailDialog::TMailDialog() : hl(std::make_unique<TStringList>()) {
  SetCaption(DN_(L"Mail settings"));
  SetBorderStyle(bsDialog);
  SetClientSize(440, 470);
  HintKey = true;

  cbServer = AddLabeled<TComboBox>(this, DN_(L"SMTP server:"), Bounds(10, 26, 320, 23)).Control;
  edPort = new TRangeEdit(this);
  edPort->SetBounds(340, 26, 90, 23);
  edPort->SetMinValue(1);
  edPort->SetMaxValue(32767);
  edPort->SetValue(25);
  cbUser = AddLabeled<TComboBox>(this, DN_(L"User name:"), Bounds(10, 74, 200, 23)).Control;
  edSmtpPwd = AddLabeled<TEdit>(this, DN_(L"Password:"), Bounds(220, 74, 150, 23)).Control;
  // Typing here would never reach MailPwd, and the field may hold just mask characters, so the
  // password is changed through the button alone.
  edSmtpPwd->SetReadOnly(true);
  edSmtpPwd->SetHint(DN_(L"Click button to enter password"));
  bbPassword = new TButton(this);
  bbPassword->SetCaption(DN_(L"..."));
  bbPassword->SetBounds(376, 73, 54, 25);
  bbPassword->OnClick = Bind(this, &TMailDialog::bbPasswordClick);
  cbShowPwd = new TCheckBox(this);
  cbShowPwd->SetCaption(DN_(L"Show password"));
  cbShowPwd->SetBounds(220, 102, 210, 20);
  cbShowPwd->OnClick = Bind(this, &TMailDialog::cbShowPwdClick);
  cbSender = AddLabeled<TComboBox>(this, DN_(L"Sender:"), Bounds(10, 144, 205, 23)).Control;
  cbReply = AddLabeled<TComboBox>(this, DN_(L"Reply-To:"), Bounds(225, 144, 205, 23)).Control;
  lbRecipients = AddLabeled<TListBox>(this, DN_(L"Recipients:"), Bounds(10, 192, 320, 90)).Control;
  lbRecipients->OnDblClick = Bind(this, &TMailDialog::btnEditClick);
  btnAdd = Make<TButton>(this, {.Caption = DN_(L"Add"), .Bounds = Bounds(340, 192, 90, 26),
                                .OnClick = Bind(this, &TMailDialog::btnAddClick)});
  btnRemove = Make<TButton>(this, {.Caption = DN_(L"Remove"), .Bounds = Bounds(340, 224, 90, 26),
                                   .OnClick = Bind(this, &TMailDialog::btnRemoveClick)});
  btnEdit = Make<TButton>(this, {.Caption = DN_(L"Edit"), .Bounds = Bounds(340, 256, 90, 26),
                                 .OnClick = Bind(this, &TMailDialog::btnEditClick)});
  edSubject = AddLabeled<TEdit>(this, DN_(L"Subject:"), Bounds(10, 308, 420, 23)).Control;
  gbSecure = new TGroupBox(this);
  gbSecure->SetCaption(DN_(L"Use secure data connection"));
  gbSecure->SetBounds(10, 340, 420, 52);
  cbSecure = new TComboBox(gbSecure, csDropDownList);
  cbSecure->SetBounds(10, 20, 400, 23);
  // The order of these entries must follow the values of TSecTransfer, because FormShow and
  // Execute cast between list index and mode.
  cbSecure->Items.Assign(std::vector<std::wstring>{DN_(L"None"), DN_(L"If available (explicit)"),
                                                   DN_(L"Require (explicit)"), DN_(L"Always (implicit)")});
  cbSecure->SetItemIndex(0);
  cbSecure->OnCloseUp = Bind(this, &TMailDialog::cbSecureCloseUp);
  cbMailLog = new TCheckBox(this);
  cbMailLog->SetCaption(DN_(L"Write communication log to file"));
  cbMailLog->SetBounds(10, 400, 420, 20);
  cbMail = new TCheckBox(this);
  cbMail->SetCaption(DN_(L"Enable mail delivery"));
  cbMail->SetBounds(10, 424, 250, 20);
  const TDialogButtons buttons = AddDialogButtons(this);
  btnOk = buttons.Ok;
  btnCancel = buttons.Cancel;
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnDestroy = Bind(this, &TMailDialog::FormDestroy);
  OnShow = Bind(this, &TMailDialog::FormShow);
}

TMailDialog::~TMailDialog() = default;

// Runs after OK and Cancel alike, so changes made to the histories in a cancelled dialog are saved
// too.
void TMailDialog::FormDestroy(TObject*) {
  if (FIniName.empty()) return;
  try {
    SaveHistoryCombo(FIniName, SmtpServerSection, true, *cbServer, -1, false);
    SaveHistoryCombo(FIniName, MailUserSection, true, *cbUser, -1, false);
    SaveHistoryListFile(FIniName, MailToSection, AddressPrefix, false, DefaultHistoryCount, *hl, true);
  } catch (const Exception&) {
    // the histories are a convenience: a file that cannot be written keeps the old ones
  }
}

void TMailDialog::LoadFromIni(const std::wstring& AIniName) {
  // The first file name given stays for the life of the dialog. A later call returns here and so
  // cannot replace histories that have grown since.
  if (!FIniName.empty() || AIniName.empty()) return;
  FIniName = AIniName;
  LoadHistoryCombo(FIniName, SmtpServerSection, *cbServer, -1, false);
  LoadHistoryCombo(FIniName, MailUserSection, *cbUser, -1, false);
  // Their arrow from the first use on, also with one entry or none.
  for (TComboBox* c : {cbServer, cbUser}) c->SetStyle(csDropDown);
  LoadHistoryListFile(FIniName, MailToSection, AddressPrefix, false, DefaultHistoryCount, *hl);
}

void TMailDialog::ShowPassword() {
  // The mask is measured on the converted text, giving one mark per wide character and not per
  // byte.
  edSmtpPwd->SetText(cbShowPwd->Checked() ? AnsiToWide(MailPwd) : Mask(AnsiToWide(MailPwd).size()));
}

void TMailDialog::FormShow(TObject*) {
  const std::wstring& Prompt = FPrompt;
  const bool ShowPwd = FShowPwd;
  const TMailData& AMailDat = FData;
  cbShowPwd->SetVisible(ShowPwd);
  // Each showing starts with the password masked, whatever was chosen the time before.
  cbShowPwd->SetChecked(false);
  cbMail->SetCaption(Prompt);
  // An empty prompt hides the delivery check box, yet its state is still set below and returned by
  // Execute.
  cbMail->SetVisible(!Prompt.empty());
  cbServer->SetText(AMailDat.SMTP);
  edPort->SetValue(AMailDat.Port);
  cbUser->SetText(AMailDat.Username);
  MailPwd = AMailDat.Password;
  // Has to follow the new MailPwd and the cleared check box, as it reads both.
  ShowPassword();
  cbSender->Items.Assign(*hl);
  cbSender->SetText(AMailDat.Sender);
  cbReply->Items.Assign(*hl);
  cbReply->SetText(AMailDat.ReplyTo);
  lbRecipients->Clear();
  // Splits a copy of the comma-separated list; blank items are dropped, so "one, ,two" yields the
  // two entries "one" and "two".
  std::wstring list = AMailDat.Recipients;
  while (!list.empty()) {
    const std::wstring r = Trim(CutNextItem(list, L','));
    if (!r.empty()) lbRecipients->Items.Add(r);
  }
  // Selecting the first entry gives Edit and Remove something to work on at once.
  if (lbRecipients->Items.Count() > 0) lbRecipients->SetItemIndex(0);
  edSubject->SetText(AMailDat.Subject);
  // Remembered so that cbSecureCloseUp can tell a real change of mode from picking the same entry
  // again.
  fSecureMode = AMailDat.SecureMode;
  cbSecure->SetItemIndex(static_cast<int>(fSecureMode));
  cbMailLog->SetChecked(AMailDat.WriteLog);
  cbMail->SetChecked(AMailDat.Enabled);
}

bool TMailDialog::Execute(const std::wstring& Prompt, bool ShowPwd, TMailData& AMailDat) {
  // The controls are filled when the dialog shows (its windows are made
  // again for the monitor's scale then).
  FPrompt = Prompt;
  FShowPwd = ShowPwd;
  FData = AMailDat;
  // Until this point only the dialog's own copy was touched, so cancelling leaves AMailDat as it
  // was.
  if (ShowModal() != mrOk) return false;
  AMailDat.SMTP = cbServer->Text();
  AMailDat.Port = static_cast<int>(edPort->Value());
  AMailDat.Username = cbUser->Text();
  // Taken from MailPwd, since the edit field may contain mask characters.
  AMailDat.Password = MailPwd;
  AMailDat.Sender = cbSender->Text();
  AMailDat.ReplyTo = cbReply->Text();
  std::wstring recipients;
  // The comma goes before every entry but the first, giving "one,two", the form that FormShow
  // splits again.
  for (int i = 0; i < lbRecipients->Items.Count(); ++i) recipients += (i ? L"," : L"") + lbRecipients->Items[i];
  AMailDat.Recipients = recipients;
  AMailDat.Subject = edSubject->Text();
  // No selection is reported as a negative index and is stored as the first mode.
  AMailDat.SecureMode = static_cast<TSecTransfer>(cbSecure->ItemIndex() < 0 ? 0 : cbSecure->ItemIndex());
  AMailDat.WriteLog = cbMailLog->Checked();
  AMailDat.Enabled = cbMail->Checked();
  // The next FormShow offers these addresses in both the sender and the reply box.
  AddToHistory(*hl, AMailDat.ReplyTo, DefaultHistoryCount);
  AddToHistory(*hl, AMailDat.Sender, DefaultHistoryCount);
  return true;
}

// Checks apply to OK only, so Cancel works with incomplete settings.
void TMailDialog::FormCloseQuery(TObject*, bool& CanClose) {
  if (ModalResult != mrOk) return;
  if (Trim(cbServer->Text()).empty()) {
    ErrorDialog(Dlg(L"Please specify an SMTP server!"));
    cbServer->SetFocus();
    CanClose = false;
  } else if (lbRecipients->Items.Count() == 0) {
    ErrorDialog(Dlg(L"Please specify at least one recipient!"));
    CanClose = false;
    // Opens the prompt for a new recipient straight away. The dialog stays open even if one is
    // entered, and OK has to be pressed again.
    btnAddClick(btnAdd);
  }
}

void TMailDialog::bbPasswordClick(TObject*) {
  // The prompt works on a copy, so cancelling it keeps the current password.
  std::string pwd = MailPwd;
  if (NewPassword(GetBottomLeftPos(bbPassword), Caption(), pwd, false, false, 8)) {
    MailPwd = pwd;
    ShowPassword();
  }
}

void TMailDialog::cbShowPwdClick(TObject*) { ShowPassword(); }

void TMailDialog::btnAddClick(TObject*) {
  std::wstring s;
  if (!InputTextWithHistory(GetCursorPoint(), Dlg(L"New mail recipient"), Dlg(L"Address:"), false, L"", hl.get(),
                            false, s))
    return;
  s = Trim(s);
  if (s.empty()) return;
  // An address already in the list is selected instead of being added a second time.
  int i = lbRecipients->Items.IndexOf(s);
  if (i < 0) i = lbRecipients->Items.Add(s);
  lbRecipients->SetItemIndex(i);
}

void TMailDialog::btnRemoveClick(TObject*) {
  const int i = lbRecipients->ItemIndex();
  if (i < 0) return;
  if (!ConfirmDialog(SafeFormat(Dlg(L"Remove recipient:\r\n%s\r\nfrom list?"), {lbRecipients->Items[i]}))) return;
  lbRecipients->Items.Delete(i);
  const int n = lbRecipients->Items.Count();
  // Keeps the selection near the removed entry. Of three entries, removing index 0 selects the one
  // that moved up to 0; removing index 2 leaves n = 2, so index 1 is selected. An emptied list
  // gets no selection.
  if (n > 0) lbRecipients->SetItemIndex(i < n ? i : n - 1);
}

void TMailDialog::btnEditClick(TObject*) {
  const int i = lbRecipients->ItemIndex();
  // Also reached by a double click on the list, where there may be no selected entry.
  if (i < 0) return;
  std::wstring s = lbRecipients->Items[i];
  if (!InputTextWithHistory(GetCursorPoint(), Dlg(L"Edit mail recipient"), Dlg(L"Address:"), false, L"", hl.get(),
                            false, s))
    return;
  s = Trim(s);
  // An emptied text leaves the old address in place; deleting is left to Remove, which asks first.
  if (!s.empty()) lbRecipients->Items.SetStrings(i, s);
}

void TMailDialog::cbSecureCloseUp(TObject*) {
  const int i = cbSecure->ItemIndex();
  // Choosing the current mode again must not touch the port, or one the user entered, such as
  // 2525, would be lost.
  if (i < 0 || i == static_cast<int>(fSecureMode)) return;
  fSecureMode = static_cast<TSecTransfer>(i);
  // A changed mode does replace the port: 465 for implicit security, 25 for the other modes.
  // FormShow sets the mode without coming through here, so a stored port survives opening the
  // dialog.
  edPort->SetValue(fSecureMode == stImplicit ? 465 : 25);
}

}  // namespace ostrelo
