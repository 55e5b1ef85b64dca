/*
 * Asks for a password in a modal form that is built in code and laid out afresh for each question.
 * The free functions make a form and call an Execute overload; the byte-string overloads all end
 * in the wide-string one, which sizes the form, shows it and hands back the entry. For a byte
 * string, FAnsi is set while the form is shown, so that FormCloseQuery can refuse an OK before any
 * conversion takes place. Temporary copies of the password are overwritten as soon as they have
 * served.
 */
#include "foundation/ui/PasswordDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ui/DlgGlyphs.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// The zeroing must come before clear, which sets the size to 0 and would leave nothing to
// overwrite. SecureZeroMemory is used because the compiler may drop an ordinary memset whose
// result is never read.
void Wipe(std::wstring& S) {
  SecureZeroMemory(S.data(), S.size() * sizeof(wchar_t));
  S.clear();
}

}  // namespace

// Converts one character at a time to the code page and back; a character that was replaced on the
// way comes back different. With code page 1252 and the text "aЖ", "a" survives the round trip and
// "Ж" is returned.
std::wstring FirstCharOutsideCodePage(const std::wstring& Text, unsigned CodePage) {
  for (size_t i = 0; i < Text.size();) {
    // Both halves of a surrogate pair must be converted together, as neither means anything alone.
    // An unpaired half is tested as a single unit.
    const size_t n = IS_HIGH_SURROGATE(Text[i]) && i + 1 < Text.size() && IS_LOW_SURROGATE(Text[i + 1]) ? 2 : 1;
    std::wstring ch = Text.substr(i, n);
    std::string ansi = WideToAnsi(ch, CodePage);
    const bool same = AnsiToWide(ansi, CodePage) == ch;
    // The byte copy is a piece of the password, so it is wiped before either way out of the loop
    // body.
    SecureZeroMemory(ansi.data(), ansi.size());
    if (!same) return ch;
    Wipe(ch);
    i += n;
  }
  return L"";
}

TPasswordDialog::TPasswordDialog() {
  SetCaption(DN_(L"Dialog"));
  SetBorderStyle(bsDialog);
  SetBorderIcons(0);
  SetClientSize(526, 181);
  HintKey = true;

  pnBottom = new TPanel(this);
  pnBottom->BevelOuter = bvNone;
  pnBottom->ShowCaption = false;
  pnBottom->SetHeight(41);
  pnBottom->SetAlign(alBottom);
  auto button = [this](const std::wstring& Caption, int Result) {
    auto* b = new TButton(pnBottom);
    b->SetCaption(Caption);
    // The button's result is what ShowModal returns, so mrYes lets a caller tell Skip from OK.
    b->ModalResult = Result;
    // The left edge and width are provisional: Execute fits the width to the caption and places
    // the row once it knows whether Skip is shown.
    b->SetBounds(0, 8, 75, 25);
    return b;
  };
  btnOk = button(DN_(L"OK"), mrOk);
  btnOk->SetDefault(true);
  btnSkip = button(DN_(L"Skip"), mrYes);
  btnCancel = button(DN_(L"Cancel"), mrCancel);
  btnCancel->SetCancel(true);

  pnTop = new TPanel(this);
  pnTop->BevelOuter = bvNone;
  pnTop->ShowCaption = false;
  pnTop->SetHeight(30);
  pnTop->SetAlign(alTop);
  lblPrompt = new TStaticText(pnTop);
  // Execute measures the prompt and sets the label's size itself.
  lblPrompt->SetAutoSize(false);
  lblPrompt->SetBounds(10, 8, 500, 15);
  TFont bold = lblPrompt->Font();
  bold.Style = fsBold;
  lblPrompt->SetFont(bold);

  pnInput = new TPanel(this);
  pnInput->BevelOuter = bvNone;
  pnInput->ShowCaption = false;
  pnInput->SetHeight(40);
  pnInput->SetAlign(alTop);
  lblPwd = new TLabel(pnInput);
  lblPwd->SetCaption(DN_(L"Password:"));
  lblPwd->SetBounds(10, 12, 60, 13);
  edtPwd = new TEdit(pnInput);
  edtPwd->SetBounds(80, 8, 398, 21);
  // Anchored on both sides, the edit grows when Execute widens the form for a long prompt.
  edtPwd->SetAnchors(akLeft | akTop | akRight);
  edtPwd->SetPasswordChar(L'*');
  edtPwd->SetHint(DN_(L"Password"));
  edtPwd->SetTextHint(DN_(L"Password"));
  lblPwd->FocusControl = edtPwd;
  bbPaste = new TBitBtn(pnInput);
  DrawDlgGlyph(bbPaste->Glyph(), dgPaste);
  bbPaste->SetBounds(486, 6, 28, 25);
  bbPaste->SetAnchors(akRight | akTop);
  bbPaste->SetHint(DN_(L"Paste from clipboard"));
  bbPaste->OnClick = Bind(this, &TPasswordDialog::bbPasteClick);

  gbEncrypt = new TGroupBox(this);
  gbEncrypt->SetCaption(DN_(L"AES encryption depth:"));
  gbEncrypt->SetHeight(50);
  gbEncrypt->SetAlign(alTop);
  auto radio = [this](const std::wstring& Caption, int Left) {
    auto* r = new TRadioButton(gbEncrypt);
    r->SetCaption(Caption);
    r->SetBounds(Left, 22, 110, 17);
    return r;
  };
  rbEncAuto = radio(DN_(L"Automatic"), 16);
  rbEnc128 = radio(DN_(L"128 bit"), 136);
  rbEnc256 = radio(DN_(L"256 bit"), 256);
  OnCloseQuery = Bind(this, &TPasswordDialog::FormCloseQuery);
}

int TPasswordDialog::Execute(TPoint APos, const std::wstring& Title, const std::wstring& Prompt, bool Skip, bool Enc,
                             std::wstring& Pwd, int& EncMode) {
  PlaceForm(*Screen, this, APos, false);
  SetCaption(Title);
  // Read after PlaceForm, so that the spacing suits the monitor the form now stands on.
  const int a = ScaleToMonitorDpi(2, Monitor());
  const int lines = CountLines(Prompt);
  const int promptW = GetMaxTextWidthFont(Prompt, lblPrompt->Font());
  lblPrompt->SetCaption(Prompt);
  // Font heights may be negative, hence abs. Two lines with a height of -11 and a = 2 give 2 * (11
  // + 2) + 4 = 30 pixels.
  lblPrompt->SetBounds(lblPrompt->Left(), a, promptW, lines * (std::abs(lblPrompt->Font().Height) + a) + 2 * a);
  pnTop->SetHeight(lblPrompt->Height() + 2 * a);
  edtPwd->SetText(L"");
  SetActiveControl(edtPwd);
  btnSkip->SetVisible(Skip);
  gbEncrypt->SetVisible(Enc);
  // The left margin is repeated on the right: a 600 pixel prompt at left 10 makes the client area
  // 620 wide.
  if (ClientWidth() < promptW) SetClientWidth(2 * lblPrompt->Left() + promptW);
  // The group's height at the form's resolution now (it may have moved to
  // another monitor since it was made).
  SetClientHeight(pnTop->Height() + pnInput->Height() + pnBottom->Height() + (Enc ? gbEncrypt->Height() : 0));
  // The widths must be final before the row is placed, and only the buttons on show take part in
  // it.
  for (TButton* b : {btnOk, btnSkip, btnCancel}) b->SetWidth(WidthForCaption(b));
  if (Skip) PlaceButtonRow({btnOk, btnSkip, btnCancel});
  else PlaceButtonRow({btnOk, btnCancel});
  if (EncMode == 1) rbEnc128->SetChecked(true);
  else if (EncMode == 2) rbEnc256->SetChecked(true);
  else rbEncAuto->SetChecked(true);
  const int result = ShowModal();
  // EncMode is written only if the depth group was shown; otherwise the caller's value stays even
  // after OK.
  if (result == mrOk) {
    Pwd = edtPwd->Text();
    if (Enc) EncMode = rbEnc128->Checked() ? 1 : rbEnc256->Checked() ? 3 : 0;
  }
  // The password does not stay in the window.
  edtPwd->SetText(L"");
  return result;
}

// FAnsi is set only around the modal call, so a later wide-string call on the same form is not
// checked. The conversion runs after FormCloseQuery has let the OK pass, and the wide copy is
// wiped whatever the result.
int TPasswordDialog::Execute(TPoint APos, const std::wstring& Title, const std::wstring& Prompt, bool Skip, bool,
                             std::string& Pwd, int& EncMode) {
  std::wstring pwd;
  FAnsi = true;
  const int result = Execute(APos, Title, Prompt, Skip, false, pwd, EncMode);
  FAnsi = false;
  if (result == mrOk) Pwd = WideToAnsi(pwd);
  Wipe(pwd);
  return result;
}

int TPasswordDialog::Execute(TPoint APos, const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd) {
  int encMode = 0;
  return Execute(APos, Title, Prompt, false, false, Pwd, encMode);
}

int TPasswordDialog::Execute(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd) {
  return Execute(DefaultDialogPos, Title, Prompt, Pwd);
}

// Runs when the form is about to close. Only an OK in byte-string mode is checked, so Cancel and
// Skip work whatever the edit holds.
void TPasswordDialog::FormCloseQuery(TObject*, bool& CanClose) {
  if (!FAnsi || ModalResult != mrOk) return;
  std::wstring pwd = edtPwd->Text();
  const std::wstring bad = FirstCharOutsideCodePage(pwd);
  Wipe(pwd);
  if (bad.empty()) return;
  CanClose = false;
  ErrorDialog(SafeFormat(dgettext(DialogsTextDomain,
                                  L"The password must not contain the character \"%s\": the code page of the system "
                                  L"cannot hold it."),
                         {bad}));
  SetActiveControl(edtPwd);
}

void TPasswordDialog::bbPasteClick(TObject*) {
  // Emptied first, so that the clipboard text replaces the entry instead of being inserted into
  // it. Without text on the clipboard the edit stays empty.
  edtPwd->SetText(L"");
  edtPwd->Perform(WM_PASTE);
  SetActiveControl(edtPwd);
}

int AskPassword(TPoint APos, const std::wstring& Title, const std::wstring& Prompt, bool Skip, bool Enc,
                std::wstring& Pwd, int& EncMode) {
  auto dialog = MakeForm<TPasswordDialog>();
  return dialog->Execute(APos, Title, Prompt, Skip, Enc, Pwd, EncMode);
}

int AskAnsiPasswordEx(TPoint APos, const std::wstring& Title, const std::wstring& Prompt, bool Skip,
                      std::string& Pwd, int& EncMode) {
  auto dialog = MakeForm<TPasswordDialog>();
  return dialog->Execute(APos, Title, Prompt, Skip, false, Pwd, EncMode);
}

// The depth is never asked here, so encMode only fills the parameter.
int AskAnsiPassword(const std::wstring& Title, const std::wstring& Prompt, bool Skip, std::string& Pwd) {
  int encMode = 0;
  return AskAnsiPasswordEx(DefaultDialogPos, Title, Prompt, Skip, Pwd, encMode);
}
