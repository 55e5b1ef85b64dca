/*
 * Runs the modal dialog that edits the mail settings of one task and can send a test mail with
 * them. EditMailSettings builds the form, Init loads the histories, and Execute copies the record
 * into the controls and, only after OK, back out through ReadControls. The close query and the
 * test mail go through CheckInput, which reads the controls with that same method, so what is
 * checked is what is stored. Both passwords are held in MailPwd and CryptPwd rather than in
 * controls. Sender, reply address and recipient input share the address list hl, which the
 * destructor writes back to the INI file.
 */
#include "platform/rtl/Win.h"
#include "crypto_mail/mail/ui/BuMailDlg.h"
#include "crypto_mail/crypto/Crypt.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/StringList.h"
#include "crypto_mail/mail/ui/MailTestDlg.h"
#include "crypto_mail/mail/ui/NewPwdDlg.h"
#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/ui/EditHistListDlg.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/ListUtils.h"
#include "foundation/ui/PlaceHolderDlg.h"
#include "foundation/ui/ShowTextDlg.h"
#include "foundation/ui/StatusWin.h"
#include "foundation/ui/WinPlacement.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

// ---- TMailDialog ----

std::function<std::wstring(TPoint APos, const std::wstring& AAction)> MailPlaceHolderHook =
    [](TPoint APos, const std::wstring& AAction) { return InsertPlaceHolder(APos, ptMail, AAction); };
std::function<void(const std::wstring& Title, const std::wstring& FileName)> MailShowLogHook =
    [](const std::wstring& Title, const std::wstring& FileName) {
      TPrinterSettings printer;
      InitPrinterSettings(printer);
      ShowTextFile(Title, FileName, TPoint(-1, -1), stModal, {sbOpen, sbErase, sbPrint, sbSearch}, printer, true, 0);
    };
const wchar_t MailTestLogName[] = L"QvSmtp.log";

namespace {

// Section names in the INI file. Init and the destructor must use the same section and prefix for
// the addresses, or the list saved on closing is not found the next time.
const wchar_t kSecSmtpServer[] = L"SmtpServer";
const wchar_t kSecMailUser[] = L"MailUser";
const wchar_t kSecSubjects[] = L"Subjects";
const wchar_t kSecMailTo[] = L"MailTo";
const wchar_t kAddressPrefix[] = L"Address";
// Limit for server, user and subject; the address list uses DefaultHistoryCount instead.
constexpr int kComboHistory = 15;
constexpr int kImplicitPort = 465;
const wchar_t kHeloName[] = L"Velmora";

// Below the left edge of a control, in screen coordinates.
TPoint BelowControl(const TControl* Control) {
  RECT r{};
  GetWindowRect(Control->Handle(), &r);
  return TPoint(r.left, r.bottom);
}

TPoint MousePos() {
  POINT p{};
  GetCursorPos(&p);
  return TPoint(p.x, p.y);
}

// The length is taken after the conversion, so a character stored in several bytes still shows as
// one bullet.
std::wstring PasswordMask(const std::string& Pwd) { return std::wstring(AnsiToWide(Pwd).size(), L'\u25CF'); }

// clear() alone would leave the characters in the buffer, and a plain memset before it could be
// optimised away; SecureZeroMemory is not.
void WipeString(std::string& S) {
  if (!S.empty()) SecureZeroMemory(S.data(), S.size());
  S.clear();
}

// A group box holding radio buttons of its own, one under the other.
TGroupBox* RadioBox(TControl* Parent, const std::wstring& Caption, const TRect& Place,
                    std::initializer_list<std::pair<TRadioButton**, const wchar_t*>> Buttons) {
  auto* box = new TGroupBox(Parent);
  box->SetCaption(Caption);
  box->SetBounds(Place.Left, Place.Top, Place.Width(), Place.Height());
  // The first button starts below the caption. With a step of 22, three buttons end at 20 + 2 * 22
  // + 19 = 83, which fits the box height of 92 used by the callers.
  int top = 20;
  // Each new button is stored through the caller's pointer, so the member is valid as soon as
  // RadioBox returns. The box is the parent, which keeps the choice in one box independent of the
  // other.
  for (const auto& [button, caption] : Buttons) {
    *button = new TRadioButton(box);
    (*button)->SetCaption(caption);
    (*button)->SetBounds(10, top, Place.Width() - 20, 19);
    top += 22;
  }
  return box;
}

}  // namespace

// Creates the controls and connects the handlers, but loads no data: the histories come with Init
// and the settings with Execute. Captions are only marked for translation with N_, while texts put
// together at run time go through _.
TMailDialog::TMailDialog() {
  TextDomain.clear();  // the program's default domain
  HintKey = true;
  SetCaption(N_(L"E-Mail configuration"));
  SetBorderStyle(bsDialog);
  SetClientSize(600, 570);

  lbTask = new TLabel(this);
  lbTask->SetBounds(10, 8, 580, 17);
  TFont bold = lbTask->Font();
  bold.Style = fsBold;
  lbTask->SetFont(bold);

  // One menu serves five combo boxes; pmiEditListClick learns from PopupComponent which one it was
  // opened on.
  pmEditList = new TPopupMenu(this);
  pmiEditList = new TMenuItem(pmEditList);
  pmiEditList->SetCaption(N_(L"Edit list ..."));
  pmiEditList->OnClick = Bind(this, &TMailDialog::pmiEditListClick);
  pmEditList->Items()->Add(pmiEditList);
  // It has no click handler: choosing it just closes the menu.
  pmiCancel = new TMenuItem(pmEditList);
  pmiCancel->SetCaption(N_(L"Cancel"));
  pmEditList->Items()->Add(pmiCancel);
  pmEditList->Rebuild();

  edServer = AddLabeled<THistoryCombo>(this, N_(L"SMTP &server:"), Bounds(10, 48, 250, 21)).Control;
  edPort = AddLabeled<TRangeEdit>(this, N_(L"&Port:"), Bounds(270, 48, 60, 21)).Control;
  edPort->SetMinValue(0);
  edPort->SetMaxValue(65535);
  edPort->SetValue(25);
  udPort = new TNumUpDown(this);
  udPort->SetAssociate(edPort);
  // The item index is used directly as a TSecTransfer, both in Execute and in cbSecureCloseUp, so
  // the captions must stay in the order of that enum.
  cbSecure = AddLabeled<TComboBox>(this, N_(L"Secure &connection:"), Bounds(370, 48, 220, 21), csOwnerDrawFixed)
                 .Control;
  for (const wchar_t* item : {N_(L"None"), N_(L"If available (explicit)"), N_(L"Require (explicit)"),
                              N_(L"Always (implicit)")})
    cbSecure->Items.Add(item);
  cbSecure->SetItemIndex(0);
  cbSecure->OnCloseUp = Bind(this, &TMailDialog::cbSecureCloseUp);
  cbSecure->OnDrawItem = Bind(this, &TMailDialog::cbSecureDrawItem);

  edUsername = AddLabeled<THistoryCombo>(this, N_(L"&User name:"), Bounds(10, 93, 250, 21)).Control;
  edtSmtpPwd = AddLabeled<TEdit>(this, N_(L"Pass&word:"), Bounds(270, 93, 220, 21)).Control;
  // The field shows only bullets and is never read back; ReadControls takes the password from
  // MailPwd.
  edtSmtpPwd->SetReadOnly(true);
  bbPassword = new TButton(this);
  bbPassword->SetCaption(N_(L"Set ..."));
  bbPassword->SetBounds(500, 92, 90, 23);
  bbPassword->OnClick = Bind(this, &TMailDialog::bbPasswordClick);

  edSender = AddLabeled<TComboBox>(this, N_(L"S&ender:"), Bounds(10, 138, 285, 21)).Control;
  edReply = AddLabeled<TComboBox>(this, N_(L"&Reply address:"), Bounds(305, 138, 285, 21)).Control;

  lbRecipients = AddLabeled<TCheckListBox>(this, N_(L"Rec&ipients:"), Bounds(10, 183, 480, 80)).Control;
  // The third state is needed for the recipients that get a mail only on errors; it is stored as a
  // leading # in the record.
  lbRecipients->AllowGrayed = true;
  lbRecipients->OnDblClick = Bind(this, &TMailDialog::btnEditRecClick);
  lbRecNote = new TLabel(this);
  lbRecNote->SetCaption(N_(L"The recipients marked with a square will receive a mail only in case of errors"));
  lbRecNote->SetBounds(10, 266, 480, 17);
  auto button = [this](const wchar_t* Caption, int Left, int Top, void (TMailDialog::*Click)(TObject*)) {
    auto* b = new TButton(this);
    b->SetCaption(Caption);
    b->SetBounds(Left, Top, 90, 23);
    b->OnClick = Bind(this, Click);
    return b;
  };
  btnAddRec = button(N_(L"Add"), 500, 183, &TMailDialog::btnAddRecClick);
  btnEditRec = button(N_(L"Edit"), 500, 211, &TMailDialog::btnEditRecClick);
  btnRemRec = button(N_(L"Remove"), 500, 239, &TMailDialog::btnRemRecClick);

  edSubject = AddLabeled<THistoryCombo>(this, N_(L"Su&bject:"), Bounds(10, 306, 480, 21)).Control;
  btnPhSubject = button(N_(L"Placeholder"), 500, 305, &TMailDialog::btnPhSubjectClick);

  RadioBox(this, N_(L"Attach log file"), Bounds(10, 337, 170, 92),
           {{&rbLogNever, N_(L"Never")}, {&rbLogAlways, N_(L"Always")}, {&rbLogError, N_(L"Only on errors")}});
  for (TRadioButton* rb : {rbLogNever, rbLogAlways, rbLogError}) rb->OnClick = Bind(this, &TMailDialog::rbLogClick);
  rgZip = new TRadioGroup(this);
  rgZip->SetCaption(N_(L"Pack as zip file"));
  rgZip->SetBounds(190, 337, 160, 92);
  // The order must match TZipMode, because item indexes are compared with zmYes and zmEncrypt and
  // set from the record.
  rgZip->SetItems({N_(L"No"), N_(L"Plain text"), N_(L"Encrypted")});
  rgZip->SetItemIndex(0);
  rgZip->OnClick = Bind(this, &TMailDialog::rgZipClick);
  RadioBox(this, N_(L"Send mail"), Bounds(360, 337, 230, 92),
           {{&rbNever, N_(L"Never")}, {&rbError, N_(L"Only on errors")},
            {&rbAlways, N_(L"As specified in list of recipients")}});

  lbAttach = AddLabeled<TListBox>(this, N_(L"Further a&ttachments:"), Bounds(10, 452, 480, 72), lbStandard, true)
                 .Control;
  btnAddAtt = button(N_(L"Add"), 500, 452, &TMailDialog::btnAddAttClick);
  btnEditAtt = button(N_(L"Edit"), 500, 480, &TMailDialog::btnEditAttClick);
  btnRemAtt = button(N_(L"Remove"), 500, 508, &TMailDialog::btnRemAttClick);

  const TDialogButtons buttons = AddDialogButtons(this);
  btnOk = buttons.Ok;
  btnOk->SetCaption(N_(L"OK"));
  btnCancel = buttons.Cancel;
  btnCancel->SetCaption(N_(L"Cancel"));
  btnTest = new TButton(this);
  btnTest->SetCaption(N_(L"Test"));
  btnTest->SetBounds(10, btnOk->Top(), 90, btnOk->Height());
  btnTest->SetAnchors(akLeft | akBottom);
  btnTest->OnClick = Bind(this, &TMailDialog::btnTestClick);

  for (TControl* c : std::initializer_list<TControl*>{edServer, edUsername, edSubject, edSender, edReply})
    c->PopupMenu = pmEditList;
  // The history combo boxes look like the address ones from the first use on.
  for (THistoryCombo* c : {edServer, edUsername, edSubject}) {
    c->SetMaxItems(kComboHistory);
    c->DropDownWhenEmpty = true;
  }

  OnShow = Bind(this, &TMailDialog::FormShow);
  OnCloseQuery = Bind(this, &TMailDialog::FormCloseQuery);
  OnAfterMonitorDpiChanged = [this](TObject*, int OldDPI, int NewDPI) { ScaleComboItemHeights(this, OldDPI, NewDPI); };
}

// Execute wipes the passwords on its normal way out; wiping them again here covers the case that
// an exception left it early.
TMailDialog::~TMailDialog() {
  WipeString(MailPwd);
  WipeString(CryptPwd);
  // Without a successful Init there is no file to write to. Otherwise the address list is saved
  // however the dialog was closed, so changes made to it survive a Cancel.
  if (FIniName.empty()) return;
  // An exception leaving a destructor would end the program.
  try {
    SaveHistoryList(FIniName, kSecMailTo, kAddressPrefix, true, hl, false);
  } catch (...) {
    // A history that cannot be kept is not worth an error on closing.
  }
}

// The check at the start keeps a repeated call from scaling the item heights a second time.
void TMailDialog::AfterConstruction() {
  if (Constructed()) return;
  TSuiteDialog::AfterConstruction();
  // The item height follows the monitor whatever the application's Tag says.
  ScaleComboItemHeights(this, 96, Monitor().PixelsPerInch);
}

// Must run before Execute, which fills the sender and reply boxes from hl. An empty name does not
// use up the one load; after a real one, later calls are ignored and cannot overwrite entries
// added meanwhile.
void TMailDialog::Init(const std::wstring& AIniName) {
  if (fInitDone || AIniName.empty()) return;
  fInitDone = true;
  FIniName = AIniName;
  edServer->LoadFromIni(AIniName, kSecSmtpServer);
  edUsername->LoadFromIni(AIniName, kSecMailUser);
  edSubject->LoadFromIni(AIniName, kSecSubjects);
  LoadHistoryListFile(AIniName, kSecMailTo, kAddressPrefix, false, DefaultHistoryCount, hl);
}

// To be called after each change of hl. The text is saved and put back because replacing the items
// of a combo box can disturb what the user has typed.
void TMailDialog::SetAddressItems() {
  for (TComboBox* c : {edSender, edReply}) {
    const std::wstring text = c->Text();
    c->Items.Assign(hl);
    c->SetText(text);
  }
}

void TMailDialog::ShowPassword() { edtSmtpPwd->SetText(PasswordMask(MailPwd)); }

// Both settings are read when the dialog is shown, not when it is built, so a change in between
// still takes effect.
void TMailDialog::FormShow(TObject*) {
  SetControlsShowHint(this, Application->ShowHint());
  SetStaticTabStops(this, ScreenReaderActive);
}

bool TMailDialog::KeyDown(WORD& Key, TShiftState Shift) {
  if (Key == VK_F1) {
    // F1 is used up here: the key is cleared and the base class does not get to see it.
    Key = 0;
    FormHelp(this);
    return false;
  }
  return TSuiteDialog::KeyDown(Key, Shift);
}

void TMailDialog::FormHelp(TObject*) { ShowHelpTopic(L"qv-options.html#mail"); }

// Fills the controls, runs the dialog and returns true after OK. On Cancel AMailDat and AMode stay
// as they were, since ReadControls writes to them only in the OK branch.
bool TMailDialog::Execute(TmMailer* AMailer, const std::wstring& ATask, TMailData& AMailDat, TMailMode& AMode) {
  // Held only while the dialog runs and reset at the end; btnTestClick does nothing without it.
  fMailer = AMailer;
  Position = poScreenCenter;
  lbTask->SetCaption(ATask);
  // The part before the first colon is what the placeholder picker receives: "Backup: Docs" gives
  // "Backup". Without a colon find returns npos and the whole title is taken.
  Action = ATask.substr(0, ATask.find(L':'));

  rbNever->SetChecked(AMode == mmNone);
  rbAlways->SetChecked(AMode == mmAlways);
  rbError->SetChecked(AMode == mmError);
  edServer->SetText(AMailDat.SMTP);
  edUsername->SetText(AMailDat.Username);
  WipeString(MailPwd);
  MailPwd = WideToAnsi(AMailDat.Password);
  // MailPwd is a narrow copy and may not hold every character of the original. As long as this
  // flag is false, the original is handed back after OK.
  FPasswordSet = false;
  ShowPassword();
  SetAddressItems();
  edSender->SetText(AMailDat.Sender);
  edReply->SetText(AMailDat.ReplyTo);
  lbRecipients->Clear();
  size_t start = 0;
  const std::wstring& rec = AMailDat.Recipients;
  // Splits the list at commas and turns the leading mark into a check state: "a,#b,*c" gives a
  // checked, b grayed and c unchecked. After the last piece start becomes size + 1, which ends the
  // loop, also for an empty list.
  while (start <= rec.size()) {
    size_t end = rec.find(L',', start);
    if (end == std::wstring::npos) end = rec.size();
    std::wstring piece = rec.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    TCheckBoxState state = cbChecked;
    if (piece[0] == L'#') state = cbGrayed;
    else if (piece[0] == L'*') state = cbUnchecked;
    if (state != cbChecked) piece.erase(0, 1);
    // A piece that was nothing but a mark is dropped, just like an empty one.
    if (piece.empty()) continue;
    lbRecipients->SetState(lbRecipients->Items.Add(piece), state);
  }
  cbSecure->SetItemIndex(AMailDat.SecureMode);
  // Kept equal to the box, so that closing the drop-down on the same entry does not replace the
  // stored port.
  fSecureMode = AMailDat.SecureMode;
  edPort->SetValue(AMailDat.Port);
  rbLogNever->SetChecked(AMailDat.LogMode == mmNone);
  rbLogAlways->SetChecked(AMailDat.LogMode == mmAlways);
  rbLogError->SetChecked(AMailDat.LogMode == mmError);
  fZipMode = AMailDat.ZipMode;
  rgZip->SetItemIndex(AMailDat.ZipMode);
  rgZip->SetEnabled(AMailDat.LogMode != mmNone);
  WipeString(CryptPwd);
  CryptPwd = AMailDat.CryptKey;
  edSubject->SetText(AMailDat.Subject);
  TStringList attachments;
  // ReadControls writes the list with the matching CommaText, which quotes entries where needed,
  // so paths with commas or blanks survive the round trip.
  attachments.SetCommaText(AMailDat.Attachments);
  lbAttach->Items.Assign(attachments);

  const bool ok = ShowModal() == mrOk;
  if (ok) {
    // Saved before ReadControls overwrites the field with the text converted back from MailPwd.
    const std::wstring password = AMailDat.Password;
    ReadControls(AMailDat, AMode);
    // An unchanged password keeps its characters exactly.
    if (!FPasswordSet) AMailDat.Password = password;
    AddToHistory(hl, AMailDat.Sender, DefaultHistoryCount);
    AddToHistory(hl, AMailDat.ReplyTo, DefaultHistoryCount);
  }
  WipeString(MailPwd);
  WipeString(CryptPwd);
  fMailer = nullptr;
  return ok;
}

void TMailDialog::ReadControls(TMailData& AMailDat, TMailMode& AMode) const {
  // With no button checked the result is mmNone.
  AMode = rbError->Checked() ? mmError : rbAlways->Checked() ? mmAlways : mmNone;
  AMailDat.SMTP = edServer->Text();
  AMailDat.Port = static_cast<int>(edPort->Value());
  AMailDat.Username = edUsername->Text();
  AMailDat.Password = AnsiToWide(MailPwd);
  AMailDat.Sender = edSender->Text();
  AMailDat.ReplyTo = edReply->Text();
  std::wstring rec;
  for (int i = 0; i < lbRecipients->Items.Count(); ++i) {
    if (!rec.empty()) rec += L',';
    const TCheckBoxState state = lbRecipients->State(i);
    // Puts back the marks that Execute removed; a checked recipient is written without one.
    if (state == cbGrayed) rec += L'#';
    else if (state == cbUnchecked) rec += L'*';
    rec += lbRecipients->Items[i];
  }
  AMailDat.Recipients = rec;
  AMailDat.Subject = edSubject->Text();
  AMailDat.SecureMode = fSecureMode;
  AMailDat.LogMode = rbLogAlways->Checked() ? mmAlways : rbLogError->Checked() ? mmError : mmNone;
  const int zip = rgZip->ItemIndex();
  // An index outside the known choices, such as -1 for no selection, counts as zmNo.
  AMailDat.ZipMode = zip == zmYes ? zmYes : zip == zmEncrypt ? zmEncrypt : zmNo;
  // The key goes into the record only together with encryption; switching to plain zip and
  // pressing OK drops a key stored earlier.
  AMailDat.CryptKey = AMailDat.ZipMode == zmEncrypt ? CryptPwd : std::string();
  AMailDat.Attachments = lbAttach->Items.ToStringList().CommaText();
}

bool TMailDialog::CheckInput() {
  TMailData data;
  TMailMode mode;
  ReadControls(data, mode);
  const TMailInputError error = CheckMailInput(data);
  // The record holds both passwords, so it is cleared before a message box can keep it waiting in
  // memory.
  ClearMailData(data);
  if (error.Field == mfNone) return true;
  ErrorDialog(error.Msg);
  switch (error.Field) {
    case mfServer: SetActiveControl(edServer); break;
    case mfUser: SetActiveControl(edUsername); break;
    // Opens the input for a new recipient at once. The result is still false even if one is added,
    // so the user has to press OK or Test again.
    case mfRecipients: btnAddRecClick(btnAddRec); break;
    case mfSender: SetActiveControl(edSender); break;
    default: SetActiveControl(edReply); break;
  }
  return false;
}

void TMailDialog::FormCloseQuery(TObject*, bool& CanClose) {
  // Nothing closes the dialog while a test mail is on its way.
  if (FSending) {
    CanClose = false;
    return;
  }
  // The input is checked only on OK; any other way of closing must work with incomplete settings
  // too.
  if (ModalResult != mrOk) return;
  if (!CheckInput()) {
    CanClose = false;
    return;
  }
  // rgZipClick does not accept encryption without a password, so this catches a record that
  // already came in with encryption chosen and an empty key.
  if (rgZip->ItemIndex() == zmEncrypt && CryptPwd.empty()) {
    CanClose = false;
    ErrorDialog(_(L"Please specify a password for the encrypted zip file!"));
    SetActiveControl(rgZip->Button(zmEncrypt));
  }
}

void TMailDialog::bbPasswordClick(TObject*) {
  std::string pwd;
  // A cancelled input leaves the old password and FPasswordSet alone.
  if (!EnterPassword(BelowControl(bbPassword), Caption(), pwd)) return;
  WipeString(MailPwd);
  MailPwd = pwd;
  WipeString(pwd);
  // From now on Execute returns the new password instead of the original text.
  FPasswordSet = true;
  ShowPassword();
}

void TMailDialog::cbSecureCloseUp(TObject*) {
  const int index = cbSecure->ItemIndex();
  if (index < stNone || index > stImplicit) return;
  const auto mode = static_cast<TSecTransfer>(index);
  // Choosing the same entry again keeps a port typed by hand. A real change sets the usual port:
  // from none to implicit gives 465, and from there to an explicit mode gives 25.
  if (mode == fSecureMode) return;
  edPort->SetValue(mode == stImplicit ? kImplicitPort : 25);
  fSecureMode = mode;
}

void TMailDialog::cbSecureDrawItem(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect,
                                   TOwnerDrawState State) {
  auto& combo = *static_cast<TComboBox*>(Sender);
  if (State & odSelected) {
    Canvas.BrushColor = StyleServices().SystemColor(clHighlight);
    Canvas.Font.Color = StyleServices().SystemColor(clHighlightText);
  } else {
    Canvas.BrushColor = combo.PaintColor();
    Canvas.Font.Color = combo.Enabled() ? combo.PaintTextColor() : StyleServices().FontColor(sfWindowTextDisabled);
  }
  // The background is painted before the index is checked, so a box without a selection is still
  // filled.
  Canvas.FillRect(Rect);
  if (Index < 0 || Index >= combo.Items.Count()) return;
  // Centres the text vertically: in a row 20 high, text 14 high starts 3 below the top.
  Canvas.TextRect(Rect, Rect.Left, Rect.Top + (Rect.Height() - Canvas.TextHeight(L"Xy")) / 2,
                  L" " + combo.Items[Index]);
}

// Only the enabled state changes. The zip choice stays as it is, and ReadControls stores it even
// while the group is disabled.
void TMailDialog::rbLogClick(TObject*) { rgZip->SetEnabled(!rbLogNever->Checked()); }

void TMailDialog::rgZipClick(TObject*) {
  const int index = rgZip->ItemIndex();
  // Before the dialog is visible, as when Execute sets the index, the choice is only noted; a
  // password is asked for only when the user picks encryption.
  if (!Showing() || index != zmEncrypt) {
    fZipMode = index == zmYes ? zmYes : index == zmEncrypt ? zmEncrypt : zmNo;
    return;
  }
  std::string pwd;
  if (NewPassword(BelowControl(rgZip), _(L"File encryption"), pwd, true, false,
                  MainProgramSettings.OtherSettings.MinPwdLength) &&
      !pwd.empty()) {
    // The old password is replaced only once a new one has been given. If the user goes from plain
    // zip to encrypted and cancels, both fZipMode and CryptPwd are untouched and the group returns
    // to plain zip.
    WipeString(CryptPwd);
    CryptPwd = pwd;
    WipeString(pwd);
    fZipMode = zmEncrypt;
    return;
  }
  // No password: the choice before stays.
  rgZip->SetItemIndex(fZipMode);
}

void TMailDialog::btnAddRecClick(TObject*) {
  std::wstring s;
  if (!InputTextWithHistory(BelowControl(btnAddRec), _(L"New mail recipient"), _(L"Address:"), false, L"", &hl,
                            false, s))
    return;
  // Comes before the tests on the text, because the input works on hl and may have changed it even
  // if the address is not used.
  SetAddressItems();
  s = Trim(s);
  // A recipient already in the list is not added twice; the input is then dropped without a
  // message.
  if (s.empty() || lbRecipients->Items.IndexOf(s) >= 0) return;
  const int index = lbRecipients->Items.Add(s);
  lbRecipients->SetChecked(index, true);
  lbRecipients->SetItemIndex(index);
}

// Also runs on a double click in the list.
void TMailDialog::btnEditRecClick(TObject*) {
  const int index = lbRecipients->ItemIndex();
  if (index < 0) return;
  std::wstring s = lbRecipients->Items[index];
  if (!InputTextWithHistory(BelowControl(btnEditRec), _(L"Edit mail recipient"), _(L"Address:"), false, L"", &hl,
                            false, s))
    return;
  SetAddressItems();
  s = Trim(s);
  if (s.empty()) return;
  // Replacing the text can reset the check state, so it is read first and set again afterwards.
  const TCheckBoxState state = lbRecipients->State(index);
  lbRecipients->Items.SetStrings(index, s);
  lbRecipients->SetState(index, state);
  lbRecipients->SetItemIndex(index);
}

void TMailDialog::btnRemRecClick(TObject*) {
  const int index = lbRecipients->ItemIndex();
  if (index < 0) return;
  if (!ConfirmDialogPos(BelowControl(btnRemRec),
                        SafeFormat(_(L"Remove recipient:\r\n%s\r\nfrom list?"), {lbRecipients->Items[index]})))
    return;
  lbRecipients->Items.Delete(index);
  const int count = lbRecipients->Items.Count();
  // Selects the entry that moved into the gap, or the new last one: removing index 2 of three
  // leaves a count of 2 and selects index 1.
  if (count > 0) lbRecipients->SetItemIndex(std::min(index, count - 1));
}

void TMailDialog::AddAttachments(const std::vector<std::wstring>& Files) {
  std::wstring left;
  // With 8 entries in the list and 4 files chosen, two are added and the other two are named
  // together in one message at the end.
  for (const std::wstring& f : Files) {
    if (lbAttach->Items.Count() < MaxAttachments) lbAttach->Items.Add(f);
    else left += L"\r\n" + f;
  }
  if (!left.empty())
    ErrorDialog(SafeFormat(_(L"The maximum number of attachments is %u!"), {static_cast<unsigned>(MaxAttachments)}) +
                L"\r\n" + _(L"These files were not added:") + left);
}

void TMailDialog::btnAddAttClick(TObject*) {
  // Checked before the file dialog opens, so that nobody selects files for a full list.
  if (lbAttach->Items.Count() >= MaxAttachments) {
    ErrorDialogPos(MousePos(),
                   SafeFormat(_(L"The maximum number of attachments is %u!"), {static_cast<unsigned>(MaxAttachments)}));
    return;
  }
  TOpenDialog od(nullptr);
  od.Title = _(L"Select files to be attached");
  od.Filter = _(L"All files") + L"|*.*";
  od.Options = ofAllowMultiSelect | ofFileMustExist | ofPathMustExist | ofHideReadOnly | ofEnableSizing;
  const int index = lbAttach->ItemIndex();
  if (index >= 0) {
    std::wstring path = lbAttach->Items[index];
    // An entry may carry more text after a bar. That character cannot occur in a Windows file
    // name, so everything before it is the path; without a bar the whole entry is used.
    path = path.substr(0, path.find(L'|'));
    od.InitialDir = ExtractFileDir(path);
  }
  if (od.InitialDir.empty()) od.InitialDir = SettingsFolder;
  if (!od.Execute()) return;
  // Files may be empty after a single choice; FileName is then the only result.
  AddAttachments(od.Files.empty() ? std::vector<std::wstring>{od.FileName} : od.Files);
}

// With an entry selected this edits it; without a selection it asks for a path and adds it, within
// the same limit as the Add button.
void TMailDialog::btnEditAttClick(TObject*) {
  // With multiple selection the item index can point to the focused entry although none is
  // selected, hence the look at SelCount.
  const int index = lbAttach->SelCount() > 0 ? lbAttach->ItemIndex() : -1;
  std::wstring s;
  if (index < 0) {
    if (lbAttach->Items.Count() >= MaxAttachments) {
      ErrorDialogPos(MousePos(), SafeFormat(_(L"The maximum number of attachments is %u!"),
                                            {static_cast<unsigned>(MaxAttachments)}));
      return;
    }
    if (!InputText(BelowControl(btnEditAtt), _(L"Add attachment"), _(L"File path:"), false, s)) return;
    s = Trim(s);
    if (!s.empty()) lbAttach->Items.Add(s);
    return;
  }
  s = lbAttach->Items[index];
  if (!InputText(BelowControl(btnEditAtt), _(L"Edit attachment"), _(L"File path:"), false, s)) return;
  s = Trim(s);
  // Empty input keeps the old entry; removing one is left to the Remove button.
  if (!s.empty()) lbAttach->Items.SetStrings(index, s);
}

void TMailDialog::btnRemAttClick(TObject*) {
  if (lbAttach->SelCount() == 0) return;
  if (!ConfirmDialogPos(BelowControl(btnRemAtt), _(L"Remove selected attachments?"))) return;
  // Runs from the end because each deletion moves the later entries down by one. Going forwards
  // with 1 and 2 selected, deleting 1 would move the other to index 1 and the loop would miss it.
  for (int i = lbAttach->Items.Count() - 1; i >= 0; --i)
    if (lbAttach->Selected(i)) lbAttach->Items.Delete(i);
}

void TMailDialog::btnPhSubjectClick(TObject*) {
  if (!MailPlaceHolderHook) return;
  const std::wstring ph = MailPlaceHolderHook(BelowControl(btnPhSubject), Action);
  if (ph.empty()) return;
  DWORD from = 0, to = 0;
  edSubject->Perform(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  std::wstring text = edSubject->Text();
  // Limits the selection to the text: a start beyond the end would make replace throw, and an end
  // before the start would make the unsigned difference wrap around.
  from = std::min<DWORD>(from, static_cast<DWORD>(text.size()));
  to = std::clamp<DWORD>(to, from, static_cast<DWORD>(text.size()));
  text.replace(from, to - from, ph);
  edSubject->SetText(text);
  // Puts the caret right after the inserted text: 5 characters inserted at position 6 leave it at
  // 11.
  const DWORD caret = from + static_cast<DWORD>(ph.size());
  edSubject->Perform(CB_SETEDITSEL, 0, MAKELPARAM(caret, caret));
}

void TMailDialog::pmiEditListClick(TObject*) {
  TControl* source = pmEditList->PopupComponent;
  const TPoint pos = source ? BelowControl(source) : DefaultDialogPos;
  // Both boxes show the shared address list, so both are refreshed; the other three each have a
  // history of their own.
  if (source == edSender || source == edReply) {
    if (DeleteFromHistList(pos, _(L"Edit list"), _(L"Mail addresses:"), hl)) SetAddressItems();
    return;
  }
  auto* combo = dynamic_cast<THistoryCombo*>(source);
  if (!combo) return;
  // The user edits a copy, so the combo box keeps its history unless the list dialog is confirmed.
  TStringList list;
  list.Assign(combo->HistoryList());
  if (!DeleteFromHistList(pos, _(L"Edit list"), _(L"Entries:"), list)) return;
  const std::wstring text = combo->Text();
  combo->AssignList(list);
  combo->SetText(text);
}

// The dialog stays disabled, and refuses to close, until Send has
// returned: Send lets messages through while the mail goes out.
void TMailDialog::btnTestClick(TObject*) {
  // FSending stops a second click that arrives through the message handling during Send.
  if (FSending || !fMailer || !CheckInput()) return;
  TMailData data;
  TMailMode mode;
  ReadControls(data, mode);

  auto status = MakeForm<TStatusWindow>();
  status->ShowStatus(BelowControl(btnTest), _(L"Checking mail settings"), _(L"Sending mail"), false, 5);
  FSending = true;
  SetEnabled(false);
  TmMailer& m = *fMailer;
  const std::wstring logFile = AddPathDelimiter(GetLogDirectory()) + MailTestLogName;
  bool ok = false;
  std::wstring exceptionText;
  try {
    // The mailer belongs to the caller and may still hold an earlier mail, so body, headers,
    // attachments and recipients are emptied first.
    m.ClearBody();
    m.ClearExtraHeaders();
    m.Attachments().Clear();
    m.Subject = std::wstring(kHeloName) + L": " + _(L"Mail delivery test on ") + DateTimeToStr(Now());
    m.AddToBody(_(L"This is a test mail from ") + ProgramName + L" (" + ProgramVersionInfo.Version + L")");
    m.Recipients.Clear();
    // Taken from the list box because data.Recipients contains the # and * marks. The check state
    // is ignored: the test mail goes to every entry.
    for (int i = 0; i < lbRecipients->Items.Count(); ++i) m.Recipients.Add().Address = lbRecipients->Items[i];
    m.Host = data.SMTP;
    m.Port = data.Port;
    m.UserId = data.Username;
    m.Password = data.Password;
    m.SetSecureTransfer(data.SecureMode);
    m.HeloName = kHeloName;
    m.SetLogname(logFile);
    m.SetWriteLogFile(true);
    // CheckInput made sure there is a sender address.
    MailSender(data, kHeloName, m.From.Name, m.From.Address);
    m.AddExtraHeader(L"User-Agent", ProgramName + L" " + ProgramVersionInfo.Version);
    m.AddExtraHeader(L"Sender", m.From.Address);
    // An empty header would be malformed.
    if (!Trim(data.ReplyTo).empty()) m.AddExtraHeader(L"Reply-To", data.ReplyTo);
    ok = m.Send();
  } catch (const std::exception& E) {
    exceptionText = AnsiToWide(E.what());
  } catch (...) {
    exceptionText = _(L"Unknown error");
  }
  // Reached after an exception too, so the caller's mailer keeps neither the log switched on nor
  // the password.
  m.SetWriteLogFile(false);
  m.Password.clear();
  status.reset();
  SetEnabled(true);
  FSending = false;
  // A close asked for while the mail went out (a queued click, Esc) is void.
  ModalResult = mrNone;
  ClearMailData(data);

  // "If available" went on without TLS: the user must learn what that cost.
  const std::wstring inClear =
      m.PasswordSentInClear()
          ? L"\r\n\r\n" + _(L"Warning: the server offers no encryption; the password was sent unencrypted.")
          : L"";
  // One sign of trouble is enough: if Send returns true but the error list has an entry, the
  // result is still shown as an error.
  if (!ok || !m.ErrorList().empty() || !exceptionText.empty()) {
    std::wstring msg = SafeFormat(_(L"Error during mail delivery (SMTP: %s:%u)"),
                                  {m.Host, static_cast<unsigned>(m.Port)});
    // For a failed recipient ErrMsg is only the part to be named and gets a sentence around it;
    // other messages are shown as they are.
    for (const TSendError& e : m.ErrorList())
      msg += L"\r\n - " + (e.ErrType == seFailedRecipient
                               ? SafeFormat(_(L"Could not deliver mail to %s!"), {e.ErrMsg})
                               : e.ErrMsg);
    if (!exceptionText.empty()) msg += L"\r\n - " + exceptionText;
    ShowMailStatus(msg + inClear, logFile, mtError);
  } else {
    std::wstring msg = SafeFormat(_(L"Mail notifications were sent to: %s"), {m.Recipients.EMailAddresses()});
    // Moves what follows each colon and blank to a new line. The replacement does not contain the
    // searched text, so going on at p + 1 always ends.
    for (size_t p = msg.find(L": "); p != std::wstring::npos; p = msg.find(L": ", p + 1)) msg.replace(p, 2, L":\r\n");
    ShowMailStatus(msg + inClear, logFile, inClear.empty() ? mtInformation : mtWarning);
  }
}

// Init has to come first so that the histories are there when Execute fills the controls. The
// address list is saved when the dialog is destroyed on return.
bool EditMailSettings(TmMailer* AMailer, const std::wstring& ATask, TMailData& AMailDat, TMailMode& AMode) {
  auto dialog = MakeForm<TMailDialog>();
  dialog->Init(MainIniFile);
  return dialog->Execute(AMailer, ATask, AMailDat, AMode);
}
