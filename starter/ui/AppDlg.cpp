/*
 * Lets the user choose a file manager or another program and the account to run it under, then
 * hands account, password and command line back to the caller; nothing is started here. A start
 * button only records its choice in Mode and ends the dialog with mrOk. FormCloseQuery then checks
 * the field that Mode selects, and Execute reads that same field for its result. LoadFromIni
 * belongs before Execute: it fills in the stored values and notes the file and section that
 * FormDestroy writes back to.
 */
#include "platform/rtl/Win.h"
#include "starter/ui/AppDlg.h"
#include "crypto_mail/mail/ui/NewPwdDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/WinExecute.h"
#include "foundation/ui/ListUtils.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/SysUtils.h"
#include "starter/Groups.h"
#include "starter/LogonProcess.h"

namespace ostrelo {

TAppDialog::TAppDialog() {
  SetCaption(N_(L"Start an application under different user account"));
  SetBorderStyle(bsDialog);
  SetClientSize(460, 230);
  HintKey = true;
  TextDomain.clear();

  edAccount = AddLabeled<TEdit>(this, N_(L"User account:"), Bounds(10, 26, 250, 23)).Control;
  edFileMgr = AddLabeled<TEdit>(this, N_(L"User selected file manager"), Bounds(10, 76, 320, 23)).Control;
  bbSelFileMgr = Make<TButton>(this, {.Caption = L"...", .Bounds = Bounds(336, 75, 30, 26),
                                      .Hint = N_(L"Select file manager"),
                                      .OnClick = Bind(this, &TAppDialog::bbSelFileMgrClick)});
  bbStartFileMgr = Make<TButton>(this, {.Caption = N_(L"Start"), .Bounds = Bounds(372, 75, 78, 26),
                                        .Hint = N_(L"Start file manager"),
                                        .OnClick = Bind(this, &TAppDialog::bbStartFileMgrClick)});
  // The mrOk result brings FormCloseQuery into play, which relies on the click handler having set
  // Mode by then.
  bbStartFileMgr->ModalResult = mrOk;
  cbApp = AddLabeled<TComboBox>(this, N_(L"Other application"), Bounds(10, 126, 320, 23)).Control;
  bbSelApp = Make<TButton>(this, {.Caption = L"...", .Bounds = Bounds(336, 125, 30, 26),
                                  .Hint = N_(L"Select application"), .OnClick = Bind(this, &TAppDialog::bbSelAppClick)});
  bbStartApp = Make<TButton>(this, {.Caption = N_(L"Start"), .Bounds = Bounds(372, 125, 78, 26),
                                    .Hint = N_(L"Start application"),
                                    .OnClick = Bind(this, &TAppDialog::bbStartAppClick)});
  bbStartApp->ModalResult = mrOk;
  btnClose = Make<TButton>(this, {.Caption = N_(L"Close"), .Bounds = Bounds(372, 190, 78, 28)});
  btnClose->ModalResult = mrCancel;
  btnClose->SetCancel(true);
  OpenDialog = new TOpenDialog(this);
  OpenDialog->Filter = _(L"Programs|*.exe|all|*.*");
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnDestroy = Bind(this, &TAppDialog::FormDestroy);
  // The account reaches its field only here, so each showing starts from the name passed to
  // Execute and not from an earlier entry.
  OnShow = [this](TObject*) { edAccount->SetText(FUser); };
  Mode = amFileMgr;
}

void TAppDialog::LoadFromIni(const std::wstring& AIniName, const std::wstring& ASection) {
  // Both names are kept before the file is read, so FormDestroy saves to it even when this first
  // read fails.
  FIniName = AIniName;
  FSection = ASection;
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FIniName);
    // The current position and size serve as defaults, so a missing key changes nothing.
    const int top = ini.ReadInteger(FSection, L"Top", Top()), left = ini.ReadInteger(FSection, L"Left", Left());
    SetBounds(left, top, ini.ReadInteger(FSection, L"Width", Width()), ini.ReadInteger(FSection, L"Height", Height()));
    edFileMgr->SetText(ini.ReadString(FSection, L"FileManager", L""));
    TStringList history;
    ReadHistoryList(ini, FSection, L"App", false, DefaultHistoryCount, history);
    cbApp->Items.Assign(history);
    cbApp->SetText(ini.ReadString(FSection, L"Application", L""));
  } catch (const Exception&) {
    // an unreadable file leaves the defaults
  }
}

void TAppDialog::FormDestroy(TObject*) {
  // Without a call to LoadFromIni there is no place to save to.
  if (FIniName.empty()) return;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName);
    // Clearing the section first drops history entries that lie beyond the end of a list that has
    // become shorter.
    ini.EraseSection(FSection);
    ini.WriteInteger(FSection, L"Top", Top());
    ini.WriteInteger(FSection, L"Left", Left());
    ini.WriteInteger(FSection, L"Height", Height());
    ini.WriteInteger(FSection, L"Width", Width());
    ini.WriteString(FSection, L"FileManager", edFileMgr->Text());
    // The text is stored apart from the history, so a command line that was typed but never
    // started is still there next time.
    ini.WriteString(FSection, L"Application", cbApp->Text());
    WriteHistoryList(ini, FSection, L"App", false, DefaultHistoryCount, cbApp->Items.ToStringList(), false);
    ini.UpdateFile();
  } catch (const Exception&) {
    // the section is a convenience: a file that cannot be written keeps the old one
  }
}

// The three arguments change only on success; closing the dialog or cancelling the password leaves
// them as they were.
bool TAppDialog::Execute(std::wstring& User, std::string& Pwd, std::wstring& App) {
  FUser = User;
  if (ShowModal() != mrOk) return false;
  const std::wstring account = Trim(edAccount->Text());
  // The comparison ignores case: with User "Backup", an entry of " backup " is trimmed, counts as
  // the same account and keeps a password that is already there.
  if (Pwd.empty() || !AnsiSameText(account, User)) {
    const std::wstring title = _(L"Password for user: ") + account;
    std::string pwd;
    bool ok;
    if (AskPassword) {
      ok = AskPassword(title, pwd);
    } else {
      TFormPtr<TNewPwdDialog> d(new TNewPwdDialog);
      ok = d->Execute(title, pwd, false, false, 8);
    }
    if (!ok) return false;
    Pwd = pwd;
  }
  User = account;
  App = Mode == amApp ? cbApp->Text() : edFileMgr->Text();
  // A command line joins the history only after the password step, so a cancelled prompt adds
  // nothing.
  if (Mode == amApp) AddToHistoryCombo(*cbApp, App);
  return true;
}

// Only a start button is checked; closing in another way needs no valid program. The file manager
// must be the plain path of an existing file, while the other application may carry arguments, as
// just its program part is looked up.
void TAppDialog::FormCloseQuery(TObject*, bool& CanClose) {
  if (ModalResult != mrOk) return;
  if (Mode == amFileMgr) {
    if (!FileExists(Trim(edFileMgr->Text()))) {
      ErrorDialog(_(L"Please specify a file manager!"));
      edFileMgr->SetFocus();
      CanClose = false;
    }
  } else if (!FileExists(CommandLineProgram(Trim(cbApp->Text())))) {
    ErrorDialog(_(L"Please specify an application!"));
    cbApp->SetFocus();
    CanClose = false;
  }
}

void TAppDialog::bbStartAppClick(TObject*) { Mode = amApp; }

void TAppDialog::bbStartFileMgrClick(TObject*) { Mode = amFileMgr; }

// Opens the picker at the current file, so "C:\Tools\fm.exe" gives folder "C:\Tools\" and name
// "fm.exe". An empty or missing folder falls back to the program files folder. An empty result
// means cancelled, and callers then keep their field.
std::wstring TAppDialog::SelectFile(const std::wstring& Title, const std::wstring& Current) {
  const std::wstring folder = ExtractFilePath(Current);
  OpenDialog->Title = Title;
  OpenDialog->InitialDir = !folder.empty() && DirectoryExists(folder) ? folder : GetProgramFilesDir();
  OpenDialog->FileName = ExtractFileName(Current);
  return OpenDialog->Execute() ? OpenDialog->FileName : L"";
}

void TAppDialog::bbSelAppClick(TObject*) {
  // Arguments are cut off first, since the picker needs a plain file path.
  const std::wstring file = SelectFile(_(L"Select application"), CommandLineProgram(cbApp->Text()));
  if (!file.empty()) AddToHistoryCombo(*cbApp, file);
}

void TAppDialog::bbSelFileMgrClick(TObject*) {
  const std::wstring file = SelectFile(_(L"Select file manager"), edFileMgr->Text());
  if (!file.empty()) edFileMgr->SetText(file);
}

}  // namespace ostrelo
