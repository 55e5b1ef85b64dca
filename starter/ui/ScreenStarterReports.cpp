#include "platform/rtl/Win.h"
#include "starter/ui/ScreenStarterReports.h"
#include "foundation/ui/PasswordDlg.h"
#include "foundation/ui/SelectDlg.h"
#include "platform/i18n/GetText.h"

namespace ostrelo {

bool TScreenStarterReports::AskPassword(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd) {
  return AskAnsiPassword(Title, Prompt, false, Pwd) == mrOk;
}

bool TScreenStarterReports::AskAction(const std::wstring& Groups, TActionChoice& Choice) {
  // The buttons in the order of TRunAction; the select dialog adds this to
  // the button's index when its check box is ticked.
  constexpr int OptionChecked = 256;
  const TButtonArray buttons = {_(L"Only backup"),        _(L"Backup + Standby"), _(L"Backup + Hibernate"),
                                _(L"Backup + Logoff"),    _(L"Backup + Restart"), _(L"Backup + Shutdown")};
  const int r = ShowSelectDialog(L"Velmora", _(L"Start configurated backups as different user:") + L"\r\n" + Groups,
                                 mtConfirmation, fsBold, buttons,
                                 _(L"Terminate all running programs before starting backups"), 200, 0, L"");
  if (r < 0) return false;
  Choice.TermProgs = (r & OptionChecked) != 0;
  Choice.Action = static_cast<TRunAction>(r & (OptionChecked - 1));
  return true;
}

}  // namespace ostrelo
