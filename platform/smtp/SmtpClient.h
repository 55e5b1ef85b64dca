// SMTP client (RFC 5321) over a TSocket, optionally inside TLS: greeting,
// EHLO (HELO when EHLO is refused) and its extensions, STARTTLS or TLS from
// the first byte, SASL authentication, MAIL/RCPT/DATA with dot-stuffing,
// QUIT. Every call blocks the calling thread, bounded by the time-outs:
// every read and write by ReadTimeout, the whole session from Connect to
// Disconnect by SendTimeout, so that a server trickling bytes or sending
// endless replies cannot hold the caller (a reply is bounded in lines and
// bytes too). While it waits for the server, OnWait is called about every
// 50 ms (a window handles its messages there). Failures raise EMailError
// with the server's reply or the layer's text.
//
// The log, when given, sees everything sent and received in clear text; the
// lines of an AUTH exchange reach it masked.
#pragma once
#include "platform/smtp/MailMessage.h"
#include "platform/smtp/Sasl.h"
#include "platform/smtp/SmtpLog.h"
#include "platform/smtp/Socket.h"
#include "platform/smtp/Tls.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace smtp {

enum class TTlsUse {
  None,      // never
  Explicit,  // STARTTLS when the server offers it
  Required,  // STARTTLS, failing when the server does not offer it
  Implicit,  // TLS from the first byte
};

enum TWorkMode { wmRead, wmWrite };

struct TSmtpReply {
  int Code = 0;
  std::vector<std::string> Lines;  // the texts after the code
  // The code and the lines, joined by blanks.
  std::wstring Text() const;
};

class TSmtpClient {
 public:
  TSmtpClient() = default;
  ~TSmtpClient();
  TSmtpClient(const TSmtpClient&) = delete;
  TSmtpClient& operator=(const TSmtpClient&) = delete;

  std::wstring Host;
  uint16_t Port = 25;
  std::wstring HeloName = L"Test";
  unsigned ConnectTimeout = 30000;  // ms
  unsigned ReadTimeout = 30000;     // ms, every read and write
  unsigned SendTimeout = 300000;    // ms, the whole session (0: none)
  TTlsUse UseTLS = TTlsUse::None;
  std::shared_ptr<TTlsLibrary> Tls;  // needed for any TLS use
  TTlsOptions TlsOptions;
  // Authenticate() uses the first mechanism of the list that the server
  // offers and that has a user name and a password.
  bool UseSasl = false;
  std::vector<std::shared_ptr<TSaslMechanism>> SaslMechanisms;
  TSmtpLog* Log = nullptr;  // not owned

  // Called again and again while waiting for the server.
  std::function<void()> OnWait;
  std::function<void()> OnConnected;
  std::function<void()> OnDisconnected;
  // The server refused a recipient; set Continue to go on with the others
  // (otherwise Send raises the reply).
  std::function<void(const std::wstring& Address, const std::wstring& ReplyText, bool& Continue)> OnFailedRecipient;
  // Around the message data: its size, the bytes sent so far, the end.
  std::function<void(TWorkMode Mode, int64_t CountMax)> OnWorkBegin;
  std::function<void(TWorkMode Mode, int64_t Count)> OnWork;
  std::function<void(TWorkMode Mode)> OnWorkEnd;

  // Connects, reads the greeting, says EHLO and starts TLS as UseTLS asks.
  // On failure the connection is closed again.
  void Connect();
  bool Connected() const { return FSocket.Connected(); }
  bool Encrypted() const { return FTls != nullptr; }
  // TLS was asked for if available (Explicit), the server offered none, and
  // Authenticate sent the login over the unencrypted connection.
  bool LoginSentInClear() const { return FLoginInClear; }
  // Extension lines of the last EHLO reply ("AUTH PLAIN LOGIN", "8BITMIME").
  const std::vector<std::string>& Extensions() const { return FExtensions; }
  // Nothing unless UseSasl; raises EMailError "Authentication Failed".
  void Authenticate();
  // Sends Data (an encoded message) from Envelope's sender to its
  // recipients, CC and BCC.
  void Send(const TMailMessage& Envelope, std::string_view Data);
  // QUIT and close; never raises for the connection's sake.
  void Disconnect();

 private:
  enum class TAuthResult { Ok, Refused, Unsupported };
  void Close();
  void Ehlo();
  bool HasExtension(std::string_view Name) const;
  TAuthResult RunSasl(TSaslMechanism& Mechanism);
  void SendData(std::string_view Data);
  void WriteRaw(std::string_view Data);
  void WriteLine(std::string_view Line);
  void WriteSecret(std::string_view Line, std::string_view Shown);
  // Waits until the socket can be read (Write: written), bounded by
  // ReadTimeout and the session's deadline, calling OnWait meanwhile.
  void WaitForSocket(bool Write);
  std::string ReadLine();
  TSmtpReply ReadReply();
  TSmtpReply Command(std::string_view Line);
  // Raises the reply unless its code is one of Codes.
  TSmtpReply Expect(TSmtpReply Reply, std::initializer_list<int> Codes);

  TSocket FSocket;
  std::unique_ptr<TTlsSession> FTls;
  std::string FBuffer;
  std::vector<std::string> FExtensions;
  uint64_t FDeadline = 0;  // GetTickCount64 at which the session ends
  bool FNoStartTls = false;  // Explicit went on without TLS
  bool FLoginInClear = false;
};

}  // namespace smtp
