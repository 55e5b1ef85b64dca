// Report-mail settings of a backup task of the main program: the record
// TMailData, its INI section (the caller names the section; the
// mail-profile backup uses "Mail" of its backup task file) and the check of
// its input. The dialog that edits it is ui/BuMailDlg.h.
//
// Passwords are held in clear in memory and stored only as short-secret texts
// under the suite key (Crypt.h). Attachments are the comma text of a string
// list; each attachment is stored under its own key "Attachment" + n, in its
// comma-text form, so that a path holding a blank or a comma stays one item.
#pragma once
#include "crypto_mail/mail/SecTransfer.h"
#include "foundation/IniFileUtils.h"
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

// A mailbox as RFC 5322 writes it: "Name <address>", "\"Name\" <address>"
// or a bare address, where the address is local part "@" domain (each a
// dot-atom, the local part also a quoted string, the domain also a
// "[literal]"; letters beyond ASCII allowed). False for anything else.
bool ParseMailbox(const std::wstring& Text, std::wstring& Name, std::wstring& Address);
// The sender of a report mail: Sender's mailbox when Sender holds an
// address (named DefaultName when it gives no name), else Sender as the name
// at the address of ReplyTo. False when that address is none.
bool MailSender(const TMailData& AMailDat, const std::wstring& DefaultName, std::wstring& Name,
                std::wstring& Address);

// The control an input error concerns.
enum TMailInputField { mfNone, mfServer, mfUser, mfRecipients, mfSender, mfReply };
struct TMailInputError {
  TMailInputField Field = mfNone;
  std::wstring Msg;  // translated; empty with mfNone
};
// The first failing rule: server, user name, at least one recipient, a
// sender that holds an address ("@") is a mailbox, else the reply address is
// one; a reply address given is a mailbox.
TMailInputError CheckMailInput(const TMailData& AMailDat);
