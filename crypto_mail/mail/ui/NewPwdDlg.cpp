/*
 * Asks for a password in a modal form and rates it while it is typed. The Execute overloads lead
 * to the one with a wide string and a position, which sets up the fields, runs the form and
 * empties the edits again. The byte string overload sets FAnsi and FMaxBytes around that call,
 * because FormCloseQuery checks them while the form is still open. DrawBar redraws the quality
 * image on typing, on resizing and once before the form is shown. Local copies of the password are
 * wiped after use.
 */
#include "crypto_mail/mail/ui/NewPwdDlg.h"
#include "crypto_mail/crypto/PasswordStrength.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ui/DlgGlyphs.h"
#include "foundation/ui/PasswordDlg.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// The characters are overwritten first, since clear() alone would leave them in the buffer.
// SecureZeroMemory is used because the compiler may not drop it as a dead store.
void Wipe(std::wstring& S) {
  SecureZeroMemory(S.data(), S.size() * sizeof(wchar_t));
  S.clear();
}

// One channel of the blend from From to To at X of Span.
int Blend(int X, int Span, int From, int To) {
  // With Span 160, X 80 gives 127.5, rounded to 128, on the way from 0 to 255, and 191.5, rounded
  // to 192, on the way from 255 down to 128.
  return std::clamp(static_cast<int>(std::lround(static_cast<double>(X) * (To - From) / Span + From)), 0, 255);
}

}  // namespace

void DrawQualityBar(TBitmap& Bitmap, int Q, TColor Background, const TFont& Font) {
  const int width = Bitmap.Width(), height = Bitmap.Height();
  if (width <= 0 || height <= 0) return;
  TCanvas& c = Bitmap.Canvas();
  // At least 1, because Blend divides by it: a bitmap one pixel wide would otherwise give 0 / 0.
  const int half = std::max(width / 2, 1);
  for (int x = 0; x < width; ++x) {
    if (x < half) c.BrushColor = RGB(255, Blend(x, half, 0, 255), 0);
    else c.BrushColor = RGB(Blend(x - half, half, 255, 0), Blend(x - half, half, 255, 128), 0);
    c.FillRect(TRect(x, 0, x + 1, height));
  }
  // The gradient was painted over the full width, and the unreached part is now covered: width 320
  // and Q 50 cover from x = 160 on. The colour at a given x therefore does not depend on Q. Frame
  // and text come last so that nothing paints over them.
  const int filled = static_cast<int>(std::lround(static_cast<double>(width) * Q / 100));
  c.BrushColor = Background;
  c.FillRect(TRect(std::clamp(filled, 0, width), 0, width, height));
  c.PenColor = clBlack;
  c.FrameRect(TRect(0, 0, width, height));
  DrawTextColored(c.Handle(), Font, clBlack, IntToStr(Q) + L"%", TRect(0, 0, width, height),
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

TNewPwdDialog::TNewPwdDialog() {
  SetCaption(DN_(L"Dialog"));
  SetBorderStyle(bsDialog);
  SetClientSize(340, 190);
  HintKey = true;

  paBottom = new TPanel(this);
  paBottom->BevelOuter = bvNone;
  paBottom->ShowCaption = false;
  paBottom->SetHeight(82);
  paBottom->SetAlign(alBottom);
  paPwd = new TPanel(this);
  paPwd->BevelOuter = bvNone;
  paPwd->ShowCaption = false;
  paPwd->SetHeight(56);
  paPwd->SetAlign(alTop);
  paConfirm = new TPanel(this);
  paConfirm->BevelOuter = bvNone;
  paConfirm->ShowCaption = false;
  paConfirm->SetHeight(52);
  paConfirm->SetAlign(alTop);

  auto edit = [](TPanel* Panel, const std::wstring& Caption, const std::wstring& TextHint, TLabel*& Label) {
    const TLabeled<TEdit> l = AddLabeled<TEdit>(Panel, Caption, Bounds(10, 24, 320, 21));
    l.Control->SetPasswordChar(L'*');
    l.Control->SetTextHint(TextHint);
    l.Control->SetAnchors(akLeft | akTop | akRight);
    Label = l.Label;
    return l.Control;
  };
  edtPwd = edit(paPwd, DN_(L"Enter password:"), DN_(L"Password"), lbPwd);
  edtPwd->OnChange = edtPwd->OnExit = Bind(this, &TNewPwdDialog::edtPwdExit);
  btnShow = new TSpeedButton(paPwd);
  DrawDlgGlyph(btnShow->Glyph(), dgEye);
  btnShow->SetBounds(307, 23, 23, 23);
  btnShow->SetAnchors(akRight | akTop);
  // A group of its own with AllowAllUp lets the button stay down or up at each click; btnShowClick
  // reads that state from Down().
  btnShow->GroupIndex = 1;
  btnShow->AllowAllUp = true;
  btnShow->SetHint(DN_(L"Show password"));
  btnShow->OnClick = Bind(this, &TNewPwdDialog::btnShowClick);
  edtRepPwd = edit(paConfirm, DN_(L"Repeat password:"), DN_(L"Confirm password"), lbRepPwd);

  const TLabeled<TImage> bar = AddLabeled<TImage>(paBottom, DN_(L"Quality:"), Bounds(10, 22, 320, 20));
  lbQuality = bar.Label;
  imgBar = bar.Control;
  imgBar->SetAnchors(akLeft | akTop | akRight);
  const TDialogButtons buttons = AddDialogButtons(paBottom);
  btnOk = buttons.Ok;
  btnOk->SetCaption(DN_(L"OK"));
  btnCancel = buttons.Cancel;
  btnCancel->SetCaption(DN_(L"Cancel"));

  OnCloseQuery = Bind(this, &TNewPwdDialog::FormCloseQuery);
  OnResize = [this](TObject*) { DrawBar(); };
}

void TNewPwdDialog::DrawBar() {
  std::wstring pwd = edtPwd->Text();
  // A password shorter than FMinLen is rated 0 whatever its characters are; with a minimum of 8,
  // seven characters show 0%.
  const int q = static_cast<int>(pwd.size()) < FMinLen ? 0 : PasswordQuality(pwd);
  Wipe(pwd);
  const TRect r = imgBar->ClientRect();
  TBitmap& pic = imgBar->Picture();
  // The bitmap follows the size of the image control, so the bar is drawn pixel for pixel and not
  // stretched.
  if (pic.Width() != r.Width() || pic.Height() != r.Height()) pic.SetSize(r.Width(), r.Height());
  DrawQualityBar(pic, q, PaintColor(), imgBar->Font());
  imgBar->PictureChanged();
}

void TNewPwdDialog::edtPwdExit(TObject*) { DrawBar(); }

void TNewPwdDialog::btnShowClick(TObject*) {
  // The mask character 0 shows the text as typed; both edits change together.
  const wchar_t mask = btnShow->Down() ? 0 : L'*';
  edtPwd->SetPasswordChar(mask);
  edtRepPwd->SetPasswordChar(mask);
}

bool TNewPwdDialog::AnsiAccepted() {
  std::wstring pwd = edtPwd->Text();
  // The conversion is made just to count the bytes, and only if the code page holds the whole
  // text. Both copies are wiped before a message box can keep this method waiting.
  const std::wstring bad = FirstCharOutsideCodePage(pwd);
  std::string ansi = bad.empty() ? WideToAnsi(pwd) : std::string();
  const size_t bytes = ansi.size();
  SecureZeroMemory(ansi.data(), ansi.size());
  Wipe(pwd);
  std::wstring msg;
  if (!bad.empty())
    msg = SafeFormat(dgettext(DialogsTextDomain, L"The password must not contain the character \"%s\": the code page of the system cannot "
                        L"hold it."),
                     {bad});
  else if (FMaxBytes > 0 && bytes > static_cast<size_t>(FMaxBytes))
    msg = SafeFormat(dgettext(DialogsTextDomain, L"The password is too long: at most %d bytes can be stored."), {FMaxBytes});
  if (msg.empty()) return true;
  ErrorDialog(msg);
  SetActiveControl(edtPwd);
  return false;
}

void TNewPwdDialog::FormCloseQuery(TObject*, bool& CanClose) {
  // Cancel and closing the window pass unchecked.
  if (ModalResult != mrOk) return;
  if (FConf) {
    std::wstring pwd = edtPwd->Text(), rep = edtRepPwd->Text();
    const bool equal = pwd == rep;
    const int len = static_cast<int>(pwd.size());
    Wipe(pwd);
    Wipe(rep);
    // With a minimum of 8, "abc" entered twice is refused, while two empty edits pass. Without
    // FConf neither test is made, and a short password merely shows a bar of 0.
    if (!equal || (len < FMinLen && len > 0)) {
      CanClose = false;
      // The length of the first entry picks the message and the edit to go back to, so a short
      // password is reported as short even when the two also differ.
      if (len < FMinLen) {
        ErrorDialog(SafeFormat(dgettext(DialogsTextDomain, L"Minimum length of password is %u characters"), {static_cast<unsigned>(FMinLen)}));
        SetActiveControl(edtPwd);
      } else {
        ErrorDialog(dgettext(DialogsTextDomain, L"Passwords do not match!"));
        SetActiveControl(edtRepPwd);
      }
      return;
    }
  }
  if (FAnsi && !AnsiAccepted()) CanClose = false;
}

bool TNewPwdDialog::Execute(TPoint APos, const std::wstring& Title, std::wstring& Pwd, bool Confirm, bool Show,
                            int MinLen) {
  PlaceForm(*Screen, this, APos, false);
  SetCaption(Title);
  edtPwd->SetText(Show ? Pwd : L"");
  edtRepPwd->SetText(Show ? Pwd : L"");
  // The full width comes from the second edit, which Show does not narrow; edtPwd may still be
  // narrowed from an earlier call. With a button 23 wide, 27 is taken off: 320 becomes 293.
  const int full = edtRepPwd->Width();
  edtPwd->SetWidth(Show ? full - btnShow->Width() * 12 / 10 : full);
  FConf = Confirm;
  FMinLen = MinLen;
  btnShow->SetVisible(Show);
  paConfirm->SetVisible(Confirm);
  // The confirmation panel's height at the form's resolution now (it may
  // have moved to another monitor since it was made).
  SetClientHeight(paPwd->Height() + paBottom->Height() + (Confirm ? paConfirm->Height() : 0));
  edtRepPwd->SetTabStop(Confirm);
  SetActiveControl(edtPwd);
  DrawBar();
  const bool ok = ShowModal() == mrOk;
  // Pwd is left as it was on Cancel. The edits are emptied in both cases, so that a form kept for
  // another call does not hold the password.
  if (ok) Pwd = edtPwd->Text();
  edtPwd->SetText(L"");
  edtRepPwd->SetText(L"");
  return ok;
}

bool TNewPwdDialog::Execute(TPoint APos, const std::wstring& Title, std::string& Pwd, bool Confirm, bool Show,
                            int MinLen, int MaxBytes) {
  std::wstring pwd = Show ? AnsiToWide(Pwd) : std::wstring();
  // Both must be set before the inner Execute, whose modal loop runs FormCloseQuery and with it
  // AnsiAccepted. FAnsi is taken back so that a later call with a wide string is not held to the
  // code page.
  FAnsi = true;
  FMaxBytes = MaxBytes;
  const bool ok = Execute(APos, Title, pwd, Confirm, Show, MinLen);
  FAnsi = false;
  // Checked on OK already: the conversion keeps every character.
  if (ok) Pwd = MaxBytes == SecretLen ? SecretToAnsi(pwd) : WideToAnsi(pwd);
  Wipe(pwd);
  return ok;
}

bool TNewPwdDialog::Execute(const std::wstring& Title, std::wstring& Pwd, bool Confirm, bool Show, int MinLen) {
  return Execute(DefaultDialogPos, Title, Pwd, Confirm, Show, MinLen);
}

bool TNewPwdDialog::Execute(const std::wstring& Title, std::string& Pwd, bool Confirm, bool Show, int MinLen,
                            int MaxBytes) {
  return Execute(DefaultDialogPos, Title, Pwd, Confirm, Show, MinLen, MaxBytes);
}

bool NewPassword(TPoint APos, const std::wstring& Title, std::string& Pwd, bool Confirm, bool Show, int MinLen,
                 int MaxBytes) {
  auto dialog = MakeForm<TNewPwdDialog>();
  return dialog->Execute(APos, Title, Pwd, Confirm, Show, MinLen, MaxBytes);
}

bool EnterPassword(TPoint APos, const std::wstring& Title, std::string& Pwd, int MaxBytes) {
  // The 8 does not refuse a shorter entry, because the minimum is enforced only together with
  // confirmation.
  return NewPassword(APos, Title, Pwd, false, false, 8, MaxBytes);
}
