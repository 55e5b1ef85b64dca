// The dialog of the report-mail settings of a backup task (MailData.h).
#pragma once
#include "crypto_mail/mail/MailData.h"
#include "crypto_mail/mail/mMailer10.h"
#include "foundation/ui/HListBox.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/NumEdit.h"
#include "platform/forms/Menus.h"
#include <functional>
#include <string>

// ---- the dialog ----
//
// TMailDialog edits a TMailData (and the task's mail mode). Its controls
// are read into a record by ReadControls and checked by CheckMailInput,
// which never touches a window. The histories (server, user, subject and
// the addresses of sender, reply and recipients) live in the main
// program's INI file.


// The placeholder picker for the mail category (gives the placeholder, or
// nothing) and the text viewer for the SMTP log: the program sets them;
// unset, nothing happens.
extern std::function<std::wstring(TPoint APos, const std::wstring& AAction)> MailPlaceHolderHook;
extern std::function<void(const std::wstring& Title, const std::wstring& FileName)> MailShowLogHook;

// Log file of the test mail, in GetLogDirectory().
extern const wchar_t MailTestLogName[];
// At most this many attachments.
constexpr int MaxAttachments = 10;

class TMailDialog : public TSuiteDialog {
 public:
  TMailDialog();
  ~TMailDialog() override;
  void AfterConstruction() override;
  // F1: the help topic.
  bool KeyDown(WORD& Key, TShiftState Shift) override;
  // Once, with a non-empty name: the histories from that file.
  void Init(const std::wstring& AIniName);
  bool Execute(TmMailer* AMailer, const std::wstring& ATask, TMailData& AMailDat, TMailMode& AMode);

  // The record as the controls hold it (mode in AMode).
  void ReadControls(TMailData& AMailDat, TMailMode& AMode) const;
  // Checks the controls; on failure the box, the focus (or the add-recipient
  // input) and false.
  bool CheckInput();

  TLabel* lbTask;
  THistoryCombo* edServer;
  TRangeEdit* edPort;
  TNumUpDown* udPort;
  THistoryCombo* edUsername;
  TEdit* edtSmtpPwd;
  TButton* bbPassword;
  TComboBox* cbSecure;
  TComboBox* edSender;
  TComboBox* edReply;
  TCheckListBox* lbRecipients;
  TLabel* lbRecNote;
  TButton* btnAddRec;
  TButton* btnRemRec;
  TButton* btnEditRec;
  THistoryCombo* edSubject;
  TButton* btnPhSubject;
  TRadioButton* rbLogNever;
  TRadioButton* rbLogAlways;
  TRadioButton* rbLogError;
  TRadioGroup* rgZip;
  TListBox* lbAttach;
  TButton* btnAddAtt;
  TButton* btnRemAtt;
  TButton* btnEditAtt;
  TRadioButton* rbNever;
  TRadioButton* rbError;
  TRadioButton* rbAlways;
  TButton* btnTest;
  TButton* btnOk;
  TButton* btnCancel;
  TPopupMenu* pmEditList;
  TMenuItem* pmiEditList;
  TMenuItem* pmiCancel;

  // Handlers (public so that tests fire them as the user would).
  void bbPasswordClick(TObject* Sender);
  void cbSecureCloseUp(TObject* Sender);
  void rbLogClick(TObject* Sender);
  void rgZipClick(TObject* Sender);
  void btnAddRecClick(TObject* Sender);
  void btnEditRecClick(TObject* Sender);
  void btnRemRecClick(TObject* Sender);
  void btnAddAttClick(TObject* Sender);
  void btnEditAttClick(TObject* Sender);
  void btnRemAttClick(TObject* Sender);
  void btnPhSubjectClick(TObject* Sender);
  void pmiEditListClick(TObject* Sender);
  void btnTestClick(TObject* Sender);
  void FormHelp(TObject* Sender);
  // The SMTP password and the zip password while the dialog is open.
  const std::string& MailPassword() const { return MailPwd; }
  const std::string& ZipPassword() const { return CryptPwd; }
  TStringList& AddressHistory() { return hl; }

 private:
  void FormShow(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void cbSecureDrawItem(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);
  void SetAddressItems();
  void ShowPassword();
  // Appends Files up to MaxAttachments; the files left out in an error box.
  void AddAttachments(const std::vector<std::wstring>& Files);
  void SendTestMail();

  std::wstring FIniName;
  std::wstring Action;
  std::string CryptPwd, MailPwd;
  TStringList hl;
  TSecTransfer fSecureMode = stNone;
  TZipMode fZipMode = zmNo;  // the zip choice before the last click
  TmMailer* fMailer = nullptr;
  bool fInitDone = false;
  bool FPasswordSet = false;  // the password button was answered
  bool FSending = false;      // a test mail is on its way
};

bool EditMailSettings(TmMailer* AMailer, const std::wstring& ATask, TMailData& AMailDat, TMailMode& AMode);
