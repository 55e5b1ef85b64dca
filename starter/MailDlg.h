// The error-mail settings of Ostrelo: the record TMailData and its settings
// section "Mail". They differ from the report-mail record of a backup task
// (the global TMailData of crypto_mail/mail/MailData.h) and live in
// namespace ostrelo for that reason.
#pragma once
#include "crypto_mail/mail/SecTransfer.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/NumEdit.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include <memory>
#include <string>

namespace ostrelo {

struct TMailData {
  std::wstring SMTP;
  std::wstring Username;
  std::string Password;  // ANSI code page
  std::wstring Sender;
  std::wstring ReplyTo;
  std::wstring Recipients;  // comma list
  std::wstring Subject;
  int Port = 25;
  TSecTransfer SecureMode = stNone;
  bool WriteLog = false;  // SMTP log; not kept in the settings file
  bool Enabled = false;   // send the error report
};

// All texts empty, port 25, no TLS, WriteLog and Enabled off.
TMailData DefaultValues();

// Reads the section "Mail" over Data: missing keys take their defaults
// ("Ostrelo" as sender, the translated "Ostrelo error report" as subject);
// Enabled reads false without a server or recipients. WriteLog stays.
void ReadMailSection(const TCustomIniFile& IniFile, TMailData& Data);
// Erases "Mail" and writes every key but WriteLog; PasswordText is the
// password's short-secret text (EncryptSecretText), prepared beforehand.
void WriteMailSection(TCustomIniFile& IniFile, const TMailData& Data, const std::wstring& PasswordText);

// ---- the mail settings dialog ----

// "Mail settings": edits a TMailData. The histories of servers, users and
// addresses are read once from a settings file (LoadFromIni) and written
// back to it when the dialog goes.
class TMailDialog : public TSuiteDialog {
 public:
  TMailDialog();
  ~TMailDialog() override;

  // Prompt: caption of "Enable mail delivery" (hidden when empty); ShowPwd:
  // "Show password" visible. True on OK with AMailDat filled.
  bool Execute(const std::wstring& Prompt, bool ShowPwd, TMailData& AMailDat);
  static TMailData DefaultValues() { return ostrelo::DefaultValues(); }
  void LoadFromIni(const std::wstring& AIniName);

  TComboBox* cbServer;
  TRangeEdit* edPort;
  TComboBox* cbUser;
  TEdit* edSmtpPwd;
  TButton* bbPassword;
  TCheckBox* cbShowPwd;
  TComboBox* cbSender;
  TComboBox* cbReply;
  TListBox* lbRecipients;
  TButton* btnAdd;
  TButton* btnRemove;
  TButton* btnEdit;
  TEdit* edSubject;
  TGroupBox* gbSecure;
  TComboBox* cbSecure;
  TCheckBox* cbMailLog;
  TCheckBox* cbMail;
  TButton* btnOk;
  TButton* btnCancel;

  void FormShow(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void bbPasswordClick(TObject* Sender);
  void btnAddClick(TObject* Sender);
  void btnRemoveClick(TObject* Sender);
  void btnEditClick(TObject* Sender);
  void cbSecureCloseUp(TObject* Sender);
  void cbShowPwdClick(TObject* Sender);

  std::wstring FIniName;
  std::string MailPwd;
  std::unique_ptr<TStringList> hl;  // address history
  TSecTransfer fSecureMode = stNone;

 private:
  void ShowPassword();
  std::wstring FPrompt;
  bool FShowPwd = false;
  TMailData FData;
};

}  // namespace ostrelo
