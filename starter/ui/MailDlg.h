// The error-mail settings dialog of Ostrelo; it edits the record of
// starter/MailData.h.
#pragma once
#include "starter/MailData.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/NumEdit.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include <memory>
#include <string>

namespace ostrelo {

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
