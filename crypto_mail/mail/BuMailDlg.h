// Report-mail settings of a backup task of the main program: the record
// TMailData and its INI section (the caller names the section; the
// mail-profile backup uses "Mail" of its backup task file).
//
// Passwords are held in clear in memory and stored only as short-secret texts
// under the suite key (Crypt.h). Attachments are the comma text of a string
// list; each attachment is stored under its own key "Attachment" + n, in its
// comma-text form, so that a path holding a blank or a comma stays one item.
#pragma once
#include "crypto_mail/mail/SecTransfer.h"
#include "crypto_mail/mail/mMailer10.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ui/HListBox.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/NumEdit.h"
#include "platform/forms/Menus.h"
#include <functional>
#include <string>

// Mail mode of a task: no mail; as the recipients' marks say; only after
// errors. As a log mode: never attach the log; always; only after errors.
enum TMailMode { mmNone, mmAlways, mmError };
// The log attached as it is, packed in a zip file, or in a zip file
// encrypted with CryptKey.
enum TZipMode { zmNo, zmYes, zmEncrypt };

struct TMailData {
  std::wstring SMTP;
  std::wstring Username;
  std::wstring Password;
  std::wstring Sender;      // an address (holds "@") or a display name
  std::wstring ReplyTo;     // also the sender address when Sender is a name
  std::wstring Recipients;  // comma list; "#" prefix: only on errors, "*": off
  std::wstring Subject;     // may hold placeholders of the mail category
  std::wstring Attachments; // comma text of the further files
  std::string CryptKey;     // password of the encrypted zip, ANSI code page
  int Port = 25;
  TSecTransfer SecureMode = stNone;
  TMailMode LogMode = mmNone;
  TZipMode ZipMode = zmNo;
};

// Keys read back as "Attachment" + 0 to 9.
constexpr int MaxReadAttachments = 10;

void ClearMailData(TMailData& AMailDat);
// Never fails: missing or unusable keys take their defaults, an unreadable
// secret reads as empty.
void ReadMailData(const TUnicodeIniFile& IniFile, const std::wstring& Section, TMailData& AMailDat);
// Erases the section and writes every key. Raises ESecretError, before the
// section changes, for a secret that the ANSI code page cannot hold or that
// is longer than SecretLen bytes.
void WriteMailData(TUnicodeIniFile& IniFile, const std::wstring& Section, const TMailData& AMailDat);

// The two secrets of a record as their stored texts. A caller that must not
// touch a file before every step that can fail has passed prepares them
// first (raises ESecretError as above) and then writes with them.
struct TMailSecretTexts {
  std::wstring Password;
  std::wstring CryptKey;
};
TMailSecretTexts EncryptMailSecrets(const TMailData& AMailDat);
void WriteMailData(TUnicodeIniFile& IniFile, const std::wstring& Section, const TMailData& AMailDat,
                   const TMailSecretTexts& Secrets);

// Short-secret texts under the suite key, as every settings and task file
// of the suite keeps them.
// EncryptSecretText raises ESecretError for a secret longer than SecretLen
// bytes; an empty secret gives an empty text. DecryptSecretText gives an
// empty secret for an empty, damaged or foreign text.
std::wstring EncryptSecretText(const std::string& Secret);
std::string DecryptSecretText(const std::wstring& Text);

// ---- the dialog ----
//
// TMailDialog edits a TMailData (and the task's mail mode). Its controls
// are read into a record by ReadControls and checked by CheckMailInput,
// which never touches a window. The histories (server, user, subject and
// the addresses of sender, reply and recipients) live in the main
// program's INI file.

// The control an input error concerns.
enum TMailInputField { mfNone, mfServer, mfUser, mfRecipients, mfReply };
struct TMailInputError {
  TMailInputField Field = mfNone;
  std::wstring Msg;  // translated; empty with mfNone
};
// The first failing rule: server, user name, at least one recipient, an
// address ("@") in the sender or the reply address.
TMailInputError CheckMailInput(const TMailData& AMailDat);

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
