/*
 * Builds, fits and shows a small modal dialog with a delivery text, an icon and two buttons for a
 * log file. The constructor places the controls for a form of 400 by 170; Execute measures the
 * text at each showing and refits label, group box, form and button row, so one form can serve
 * texts of different length. Execute stores the log's name before ShowModal, and the Show and
 * Delete handlers read it from there while the dialog is open.
 */
#include "platform/rtl/Win.h"
#include "crypto_mail/mail/ui/MailTestDlg.h"
#include "crypto_mail/mail/ui/BuMailDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/ui/WinPlacement.h"
#include "foundation/ui/WinUtils.h"
#include "foundation/BuConsts.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

TFormPtr<TMailTestDialog> MailTestDialog;

TMailTestDialog::TMailTestDialog() {
  TextDomain.clear();  // the program's default domain
  SetCaption(N_(L"Mail delivery status"));
  SetBorderStyle(bsDialog);
  SetClientSize(400, 170);

  imgIcon = new TImage(this);
  imgIcon->SetBounds(12, 12, 32, 32);
  lbText = new TLabel(this);
  lbText->SetBounds(56, 12, 330, 40);
  lbText->SetAutoSize(false);

  gbLog = new TGroupBox(this);
  gbLog->SetCaption(N_(L"SMTP communication log"));
  gbLog->SetBounds(12, 70, 376, 55);
  gbLog->SetAnchors(akLeft | akBottom);
  btnShow = new TButton(gbLog);
  btnShow->SetCaption(N_(L"Show"));
  btnShow->SetBounds(10, 20, 90, 25);
  btnShow->OnClick = Bind(this, &TMailTestDialog::btnShowClick);
  btnDelete = new TButton(gbLog);
  btnDelete->SetCaption(N_(L"Delete"));
  btnDelete->SetBounds(110, 20, 90, 25);
  btnDelete->OnClick = Bind(this, &TMailTestDialog::btnDeleteClick);

  btnOk = new TButton(this);
  btnOk->SetCaption(N_(L"OK"));
  btnOk->SetBounds(0, 0, 90, 25);
  btnOk->ModalResult = mrOk;
  btnOk->SetDefault(true);
  btnOk->SetCancel(true);
  PlaceButtonRow({btnOk});

  ilIcons = std::make_unique<TImageList>(32, 32);
  ilIcons->BkColor = clSilver;
  for (LPCWSTR id : {IDI_WARNING, IDI_ERROR, IDI_INFORMATION, IDI_QUESTION, IDI_APPLICATION})
    ilIcons->AddIcon(LoadIconW(nullptr, id));
  ScaledImageLists = {ilIcons.get()};
  OnCreate = [this](TObject*) { SetStaticTabStops(this, ScreenReaderActive); };
}

void TMailTestDialog::Execute(const std::wstring& ACaption, const std::wstring& ALogFile, TMsgDlgType DlgType) {
  FLogFile = ALogFile;
  // Margins are given for 96 dpi and scaled here: at 144 dpi px(12) is 18. Lower values of
  // PixelsPerInch count as 96.
  const int ppi = std::max(PixelsPerInch(), 96);
  auto px = [ppi](int V) { return MulDiv(V, ppi, 96); };
  const int margin = px(12);
  const bool icon = DlgType != mtCustom;
  if (icon) ShowIcon(*imgIcon, *ilIcons, DlgType);
  imgIcon->SetVisible(icon);
  const int textLeft = icon ? imgIcon->Left() + imgIcon->Width() + margin : margin;

  // The widest line and the height of all of them in the label's font.
  TBitmap measure(1, 1);
  measure.Canvas().Font = lbText->Font();
  int widest = 0, lines = 0;
  // The test is <= so that an empty text still counts as one line. "a\r\nb" gives "a" (its CR is
  // cut off) and "b"; start then is 5, past the size of 4, and the loop ends.
  for (size_t start = 0; start <= ACaption.size();) {
    size_t end = ACaption.find(L'\n', start);
    if (end == std::wstring::npos) end = ACaption.size();
    std::wstring line = ACaption.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    widest = std::max(widest, measure.Canvas().TextWidth(line));
    ++lines;
    start = end + 1;
  }
  const int lineHeight = measure.Canvas().TextHeight(L"Xy");
  // A reserve of one tenth, so that the label does not break a line that just fits: 200 becomes
  // 220.
  const int textWidth = widest * 11 / 10;
  const int textHeight = std::max(lines * lineHeight, icon ? imgIcon->Height() : 0);
  lbText->SetCaption(ACaption);
  lbText->SetBounds(textLeft, margin, textWidth, lines * lineHeight);

  // A short text never makes the form narrower than the log group with a margin on both sides, 376
  // + 24 = 400 at 96 dpi.
  const int width = std::max(textLeft + textWidth + margin, gbLog->Width() + 2 * margin);
  const int height = margin + textHeight + margin + gbLog->Height() + margin + btnOk->Height() + px(8);
  SetClientSize(width, height);
  gbLog->SetBounds(margin, margin + textHeight + margin, gbLog->Width(), gbLog->Height());
  PlaceButtonRow({btnOk});
  Position = poScreenCenter;
  SetActiveControl(btnOk);
  ShowModal();
}

void TMailTestDialog::btnShowClick(TObject*) {
  // Without a hook installed the button does nothing.
  if (MailShowLogHook) MailShowLogHook(Caption(), FLogFile);
}

void TMailTestDialog::btnDeleteClick(TObject*) {
  RECT r{};
  GetWindowRect(btnDelete->Handle(), &r);
  if (!ConfirmDialogPos(TPoint(r.right, r.top), SafeFormat(_(L"Delete log file \"%s\"?"), {FLogFile}))) return;
  std::wstring error;
  // A log that is already gone is no error. The dialog stays open after the deletion, so a second
  // click ends here quietly.
  if (FileExists(FLogFile) && !DeleteFileReporting(FLogFile, error)) ErrorDialogPos(TPoint(r.right, r.top), error);
}

bool ShowMailStatus(const std::wstring& ACaption, const std::wstring& ALogFile, TMsgDlgType DlgType) {
  if (!MailTestDialog) MailTestDialog = MakeForm<TMailTestDialog>();
  MailTestDialog->Execute(ACaption, ALogFile, DlgType);
  return true;
}
