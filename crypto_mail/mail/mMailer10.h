// The mail sender: composes one mail (plain text, UTF-8 or HTML, files
// attached, extra header lines) and sends it to an SMTP server, with TLS
// (explicit, required or implicit) and SASL authentication (LOGIN, PLAIN,
// CRAM-MD5, CRAM-SHA1, preferred in this order).
//
// TmMailer never raises to its caller: every problem of a Send becomes an
// entry of ErrorList, in the order it arose, and Send returns true only when
// that list stays empty. TLS is available only when the OpenSSL libraries
// load (from the folder given to the constructor, else from the program's
// folder) and the three TLS files given to the constructor exist; without
// it, a TLS mode fails at once with seNoSecure and nothing is sent. The
// libraries load, and the files are checked, once: at the first Send that
// asks for TLS, so that constructing a mailer at a program's start costs
// nothing.
//
// Sending runs in the calling (user-interface) thread. While the message
// data flows, OnSending is called, or, when it is not assigned, the
// application's message queue is processed so that the windows stay
// responsive (while waiting for the server it always is, through
// DefaultReports().KeepResponsive()); a Send started from there (or any other nested call) is
// refused and returns false without touching the running one.
#pragma once
#include "crypto_mail/mail/SecTransfer.h"
#include "platform/rtl/StringList.h"
#include "platform/smtp/SmtpClient.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum TContentType { ctAscii, ctHtml, ctUtf8 };

enum TSendErrorType { seUnknown, seSmtp, seFailedRecipient, seNoSecure };

struct TSendError {
  TSendErrorType ErrType = seUnknown;
  std::wstring ErrMsg;
};
using TSendErrors = std::vector<TSendError>;

// Supplies the password of the client key file.
using TGetPassword = std::function<void(std::wstring& APassword)>;
// Transfer events; the sender is the SMTP client.
using TWorkBeginEvent =
    std::function<void(smtp::TSmtpClient* ASender, smtp::TWorkMode AWorkMode, int64_t AWorkCountMax)>;
using TWorkEvent = std::function<void(smtp::TSmtpClient* ASender, smtp::TWorkMode AWorkMode, int64_t AWorkCount)>;
using TWorkEndEvent = std::function<void(smtp::TSmtpClient* ASender, smtp::TWorkMode AWorkMode)>;

// The files to attach, one line each: a file path, optionally followed by
// "|" and a type (a type with "/" is a full MIME type, any other a subtype
// of "application/").
class TAttachement {
 public:
  TStringList& AttachedFiles() { return fAttachedFiles; }
  const TStringList& AttachedFiles() const { return fAttachedFiles; }
  void SetAttachedFiles(const TStringList& Value) { fAttachedFiles.Assign(Value); }
  void Clear() { fAttachedFiles.Clear(); }

 private:
  TStringList fAttachedFiles;
};

class TmMailer {
 public:
  // Path: the folder of the OpenSSL libraries and the three TLS files; Root,
  // Cert and Key: the file names of the trusted roots, the client
  // certificate and its private key; Pwd: the key file's password.
  TmMailer(const std::wstring& Path, const std::wstring& Root, const std::wstring& Cert, const std::wstring& Key,
           const std::wstring& Pwd);
  // Without TLS files: TLS is never available.
  TmMailer();
  ~TmMailer();
  TmMailer(const TmMailer&) = delete;
  TmMailer& operator=(const TmMailer&) = delete;

  std::wstring About() const;

  TStringList& Body() { return FBody; }
  void SetBody(const TStringList& Value) { FBody.Assign(Value); }
  TStringList& HTMLBody() { return FHTMLBody; }
  void SetHTMLBody(const TStringList& Value) { FHTMLBody.Assign(Value); }
  TAttachement& Attachments() { return FAttachments; }

  std::wstring Host;
  int Port = 25;  // the low 16 bits are used
  std::wstring UserId;
  std::wstring Password;
  std::wstring HeloName = L"Test";
  smtp::TMessagePriority Priority = smtp::mpNormal;
  smtp::TEmailAddressItem From;
  smtp::TEmailAddressList Recipients, CCList, BCCList;
  std::wstring Subject;
  TContentType ContentType = ctAscii;
  bool ContinueOnFailedRecipient = false;
  // ms: the longest a Send may take, however slowly the server answers.
  unsigned SendTimeout = 300000;
  void SetSecureTransfer(TSecTransfer Value) { FSecureMode = Value; }

  // Errors of the last Send.
  const TSendErrors& ErrorList() const { return FErrorList; }
  // The last Send asked for TLS if available, the server offered none and
  // the login went over the connection unencrypted.
  bool PasswordSentInClear() const { return FClient.LoginSentInClear(); }

  // The protocol log: its file (by default "SmtpLog.txt" in the temporary
  // folder; a new name takes effect when the log is next switched on) and
  // the switch.
  std::wstring Logname() const { return FLog.FileName; }
  void SetLogname(const std::wstring& Value) { FLog.FileName = Value; }
  void SetWriteLogFile(bool Value) { FLog.SetActive(Value); }

  std::function<void(TmMailer* Sender)> OnConnected, OnDisconnected;
  TWorkBeginEvent OnBeginSend;
  TWorkEvent OnSending;
  TWorkEndEvent OnEndSend;
  TGetPassword OnSSLPassword;

  void ClearBody() { FBody.Clear(); }
  void AddToBody(const std::wstring& AText) { FBody.Add(AText); }
  void ClearExtraHeaders() { FExtraHeaders.clear(); }
  // Sets header fId to fContents, replacing an earlier value of that name.
  void AddExtraHeader(const std::wstring& fId, const std::wstring& fContents);

  // The message as Send would build it, saved as a mail file; false when
  // that fails.
  bool SaveToFile(const std::wstring& AFilename);
  bool Send();

 private:
  void Init(const std::wstring& Path, const std::wstring& Root, const std::wstring& Cert, const std::wstring& Key,
            const std::wstring& Pwd);
  // Loads the TLS libraries and checks the TLS files once, at the first
  // send that asks for TLS; true when TLS is available.
  bool LoadTls();
  smtp::TMailMessage PrepareMessage() const;
  void AddError(TSendErrorType Type, const std::wstring& Msg) { FErrorList.push_back({Type, Msg}); }

  TAttachement FAttachments;
  TStringList FBody, FHTMLBody;
  std::vector<std::pair<std::wstring, std::wstring>> FExtraHeaders;
  smtp::TSmtpLog FLog;
  std::shared_ptr<smtp::TUserPassProvider> FProvider;
  smtp::TSmtpClient FClient;
  std::shared_ptr<smtp::TTlsLibrary> FTls;
  std::vector<std::wstring> FFailedFunctions;  // of the library loads that failed
  std::wstring FKeyPassword;
  std::wstring FTlsFolder, FTlsRoot, FTlsCert, FTlsKey;  // as given to the constructor
  bool FTlsLoaded = false;
  bool FTLSAvail = false;
  TSecTransfer FSecureMode = stNone;
  TSendErrors FErrorList;
  bool FSending = false;
};
