/*
 * Puts each report or question of the backup core on the screen as a modal box or dialog. Most of
 * them take their place from Pos, which asks WindowPos anew at each call, so a dialog follows the
 * window as it is at that moment.
 */
#include "platform/rtl/Win.h"
#include "mailprofile_backup/ui/ScreenUi.h"
#include "mailprofile_backup/ui/SelectProfileDlg.h"
#include "crypto_mail/mail/ui/BuMailDlg.h"
#include "crypto_mail/mail/ui/NewPwdDlg.h"
#include "foundation/InitProg.h"
#include "foundation/ui/SelectDlg.h"
#include "foundation/ui/WinPlacement.h"
#include "foundation/ui/WinUtils.h"
#include "platform/i18n/GetText.h"

namespace tellvane {

TPoint TScreenUi::Pos() const {
  TPoint p{0, 0};
  if (WindowPos && WindowPos(p)) return p;
  return DefaultDialogPos;
}

TReportAnswer TScreenUi::Report(const TUserReport& R) {
  TUserReport r = R;
  TPoint p{0, 0};
  if (WindowPos && WindowPos(p)) {
    // Only a report still at the default place is moved to the window; a place chosen by the
    // caller stays.
    if (r.Place == DefaultDialogPos) r.Place = p;
  } else if (r.Kind == mdtError) {
    r.Text = ProgramName + L"\r\n" + r.Text;
    // Replaces whatever default answer the report came with, but just in this copy.
    r.Default = raYes;
  }
  return TScreenReports::Report(r);
}

int TScreenUi::Choice(const std::wstring& Title, const std::wstring& Text, const std::vector<std::wstring>& Buttons,
                      const std::wstring& Option, int PreSelection) {
  TFormPtr<TSelectDialog> dialog = MakeForm<TSelectDialog>();
  return dialog->Execute(Pos(), Title, Text, mtConfirmation, 0, Buttons, Option, 0, PreSelection, L"");
}

bool TScreenUi::SelectFolder(const std::wstring& Title, const std::wstring& Home, std::wstring& Folder) {
  // Tested first because calling an empty std::function throws; unset counts as a cancelled
  // choice.
  return FolderDialog && FolderDialog(Title, Home, Folder);
}

bool TScreenUi::SelectProfile(TProfileList& List, std::wstring& Profile) {
  return ::SelectProfile(Pos(), List, Profile);
}

bool TScreenUi::NewPassword(std::string& Pwd) {
  return ::NewPassword(Pos(), _(L"File encryption"), Pwd, true, false, 8);
}

bool TScreenUi::EditMail(TMailData& Data, TMailMode& Mode) {
  return EditMailSettings(Mailer, _(L"Backup mail data"), Data, Mode);
}

}  // namespace tellvane
