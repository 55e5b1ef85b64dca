/*
 * Runs one SMTP session over a TSocket, with a TTlsSession on top of it while FTls is set. Connect
 * fixes the session's deadline, reads the greeting and leaves the server's EHLO lines in
 * FExtensions, which Authenticate and Send consult, so it has to come first. Commands go out
 * through WriteRaw or WriteSecret and replies come in through ReadLine, which keeps surplus bytes
 * in FBuffer for the next line. These three wait in WaitForSocket, where both time limits are
 * applied, and protocol failures travel as EMailError.
 */
#include "platform/smtp/SmtpClient.h"
#include "platform/rtl/StrConv.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/smtp/Base64.h"
#include "platform/smtp/MailError.h"
#include <algorithm>
#include <cctype>
#include <climits>

namespace smtp {

namespace {

// SendData flushes its buffer on reaching this size, so it also sets how often OnWork reports
// progress.
constexpr size_t kDataChunk = 32 * 1024;
// A reply's bounds: real ones are a few lines of at most 512 bytes.
constexpr size_t kMaxReplyLines = 1000;
constexpr size_t kMaxReplyBytes = 64 * 1024;
constexpr int kMaxSaslRounds = 10;
constexpr unsigned kWaitSlice = 50;  // ms between two OnWait calls

const wchar_t STimeLimit[] =
    RN_(L"The mail server did not complete the delivery within %d seconds; the connection was closed.");
const wchar_t SReplyTooLong[] = RN_(L"The mail server sent an overlong reply; the connection was closed.");
const wchar_t SNoStartTls[] =
    RN_(L"The server does not offer STARTTLS: the connection goes on without encryption.");

// Ignores case and wants the word to end there: "AUTH" matches "auth PLAIN" and "AUTH=LOGIN" but
// not "AUTHX".
bool StartsWithWord(std::string_view Line, std::string_view Word) {
  if (Line.size() < Word.size()) return false;
  for (size_t i = 0; i < Word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(Line[i])) != std::toupper(static_cast<unsigned char>(Word[i])))
      return false;
  return Line.size() == Word.size() || Line[Word.size()] == ' ' || Line[Word.size()] == '=';
}

bool IsAsciiData(std::string_view S) {
  for (char c : S)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::wstring TSmtpReply::Text() const {
  std::string s = std::to_string(Code);
  for (const std::string& l : Lines)
    if (!l.empty()) s += " " + l;
  return Utf8ToWide(s);
}

TSmtpClient::~TSmtpClient() {
  // An exception leaving a destructor would end the program, so whatever Disconnect lets through,
  // such as one thrown by OnWait, stops here.
  try {
    OnConnected = nullptr;
    OnDisconnected = nullptr;
    Disconnect();
  } catch (...) {
  }
}

void TSmtpClient::Connect() {
  // A session still open ends under its own deadline, before FDeadline is replaced below.
  Disconnect();
  if (UseTLS != TTlsUse::None && !Tls) throw EMailError(L"Error creating SSL session.");
  // Taken before the TCP connect, so connecting uses up part of the session's time. UINT64_MAX is
  // a moment that never comes, so SendTimeout 0 means no deadline.
  FDeadline = SendTimeout ? GetTickCount64() + SendTimeout : UINT64_MAX;
  FNoStartTls = FLoginInClear = false;
  // Caps a time-out at the session's limit and gives an unlimited one that limit: with SendTimeout
  // 300000, 0 becomes 300000 and 30000 stays. Without a SendTimeout the value passes unchanged.
  auto bounded = [this](unsigned Ms) { return SendTimeout && (!Ms || Ms > SendTimeout) ? SendTimeout : Ms; };
  FSocket.Connect(Host, Port, bounded(ConnectTimeout), bounded(ReadTimeout));
  if (Log) Log->Status(L"Connected.");
  try {
    if (OnConnected) OnConnected();
    // Here the handshake precedes the greeting, which already arrives encrypted.
    if (UseTLS == TTlsUse::Implicit) FTls = std::make_unique<TTlsSession>(Tls, TlsOptions, FSocket.Handle(), Host);
    Expect(ReadReply(), {220});
    Ehlo();
    if (UseTLS == TTlsUse::Explicit || UseTLS == TTlsUse::Required) {
      if (HasExtension("STARTTLS")) {
        Expect(Command("STARTTLS"), {220});
        FBuffer.clear();  // nothing read before the handshake may count
        FTls = std::make_unique<TTlsSession>(Tls, TlsOptions, FSocket.Handle(), Host);
        // The list read before the handshake came unprotected and may differ from what the server
        // offers under TLS, so it is replaced.
        Ehlo();
      } else if (UseTLS == TTlsUse::Required) {
        throw EMailError(L"The server does not offer STARTTLS.");
      } else {
        // Authenticate turns this into FLoginInClear if it goes on to send a login.
        FNoStartTls = true;
        if (Log) Log->Status(LoadResString(SNoStartTls));
      }
    }
  } catch (...) {
    // Close and not Disconnect: after a failure the dialogue may be out of step, so no QUIT is
    // tried.
    Close();
    throw;
  }
}

void TSmtpClient::Ehlo() {
  // The name goes into a command line: no blanks, no control characters.
  std::string helo = CleanAddress(HeloName);
  if (helo.empty()) helo = "localhost";
  TSmtpReply r = Command("EHLO " + helo);
  if (r.Code == 250) {
    // The first line is the server's own greeting text, not an extension. Skipping it is valid
    // because ReadReply returns at least one line.
    FExtensions.assign(r.Lines.begin() + 1, r.Lines.end());
  } else {
    Expect(Command("HELO " + helo), {250});
    FExtensions.clear();
  }
}

bool TSmtpClient::HasExtension(std::string_view Name) const {
  for (const std::string& e : FExtensions)
    if (StartsWithWord(e, Name)) return true;
  return false;
}

// The order of SaslMechanisms decides, not the server's. A mechanism answered with 504 gives way
// to the next one, while a refusal ends the search, so that a wrong password is not tried again by
// other means.
void TSmtpClient::Authenticate() {
  if (!UseSasl) return;
  std::vector<std::string> offered;
  for (const std::string& e : FExtensions) {
    if (!StartsWithWord(e, "AUTH")) continue;
    std::string list = e.substr(5);
    size_t pos = 0;
    // Splits at blanks: "PLAIN LOGIN" gives two names, and a doubled blank gives an empty piece
    // that is dropped.
    while (pos < list.size()) {
      size_t end = list.find(' ', pos);
      if (end == std::string::npos) end = list.size();
      if (end > pos) offered.push_back(list.substr(pos, end - pos));
      pos = end + 1;
    }
  }
  for (const auto& m : SaslMechanisms) {
    if (!m || !m->IsReadyToStart()) continue;
    bool isOffered = false;
    for (const std::string& o : offered)
      if (o.size() == m->Name().size() && StartsWithWord(o, m->Name())) isOffered = true;
    if (!isOffered) continue;
    // Set before the exchange, since the login may have gone out even if the server then refuses
    // it.
    FLoginInClear = FLoginInClear || (FNoStartTls && !FTls);
    TAuthResult r = RunSasl(*m);
    if (r == TAuthResult::Ok) return;
    if (r == TAuthResult::Refused) break;
  }
  throw EMailError(L"Authentication Failed");
}

TSmtpClient::TAuthResult TSmtpClient::RunSasl(TSaslMechanism& Mechanism) {
  std::string name = Mechanism.Name();
  std::string initial;
  // An empty initial response is sent as "=", which tells the server that there is one and that it
  // is empty.
  if (Mechanism.Start(initial))
    WriteSecret("AUTH " + name + " " + (initial.empty() ? "=" : Base64Encode(initial)), "AUTH " + name + " xxxxxx");
  else
    WriteLine("AUTH " + name);
  // A server that keeps sending 334 is given up as Refused after kMaxSaslRounds replies.
  for (int round = 0; round < kMaxSaslRounds; ++round) {
    TSmtpReply r = ReadReply();
    if (r.Code == 235) return TAuthResult::Ok;
    if (r.Code == 504) return TAuthResult::Unsupported;
    if (r.Code != 334) return TAuthResult::Refused;
    std::string challenge;
    if (!Base64Decode(r.Lines.empty() ? "" : r.Lines[0], challenge)) {
      WriteLine("*");  // cancels the exchange
      // Takes the reply to the cancellation; left unread, it would pass for the answer to the next
      // command.
      ReadReply();
      return TAuthResult::Refused;
    }
    WriteSecret(Base64Encode(Mechanism.Respond(challenge)), "xxxxxx");
  }
  return TAuthResult::Refused;
}

void TSmtpClient::Send(const TMailMessage& Envelope, std::string_view Data) {
  std::string mail = "MAIL FROM:<" + CleanAddress(Envelope.From.Address) + ">";
  // Declared only when the server offers it and the data holds a byte of 0x80 or more.
  if (HasExtension("8BITMIME") && !IsAsciiData(Data)) mail += " BODY=8BITMIME";
  Expect(Command(mail), {250});
  for (const TEmailAddressList* list : {&Envelope.Recipients, &Envelope.CCList, &Envelope.BCCList}) {
    for (const TEmailAddressItem& item : list->Items) {
      std::string addr = CleanAddress(item.Address);
      if (addr.empty()) continue;
      TSmtpReply r = Command("RCPT TO:<" + addr + ">");
      if (r.Code == 250 || r.Code == 251) continue;
      // Stays false without a handler, so by default the first refused recipient ends the whole
      // Send.
      bool cont = false;
      if (OnFailedRecipient) OnFailedRecipient(Utf8ToWide(addr), r.Text(), cont);
      if (!cont) throw EMailError(r.Text());
    }
  }
  Expect(Command("DATA"), {354});
  SendData(Data);
  // DATA is answered twice: 354 invites the text, and this reply, after the closing dot, tells
  // whether the message was accepted.
  Expect(ReadReply(), {250});
}

void TSmtpClient::SendData(std::string_view Data) {
  if (OnWorkBegin) OnWorkBegin(wmWrite, static_cast<int64_t>(Data.size()));
  // Being a destructor, this reports the end even when a write throws. For the same reason an
  // OnWorkEnd handler must not throw.
  struct TEnd {
    TSmtpClient* C;
    ~TEnd() {
      if (C->OnWorkEnd) C->OnWorkEnd(wmWrite);
    }
  } end{this};
  std::string chunk;
  // The loop leaves at most 32767 bytes, and the ending adds up to 5, so the buffer does not grow
  // again.
  chunk.reserve(kDataChunk + 8);
  // Kept across chunks, so a dot that opens a line is doubled even right after a flush. "a\n.b"
  // goes out as "a\r\n..b\r\n.\r\n".
  bool lineStart = true;
  for (size_t i = 0; i < Data.size(); ++i) {
    char c = Data[i];
    if (lineStart && c == '.') chunk += '.';  // dot-stuffing
    if (c == '\r' || c == '\n') {
      chunk += "\r\n";
      // A CR LF pair counts as one line end, while a lone CR or LF also becomes CR LF. Looking
      // ahead in Data, not in chunk, keeps this right at a flush.
      if (c == '\r' && i + 1 < Data.size() && Data[i + 1] == '\n') ++i;
      lineStart = true;
    } else {
      chunk += c;
      lineStart = false;
    }
    if (chunk.size() >= kDataChunk) {
      WriteRaw(chunk);
      chunk.clear();
      if (OnWork) OnWork(wmWrite, static_cast<int64_t>(i + 1));
    }
  }
  // The closing dot must stand on a line of its own. Empty Data sends just that line.
  if (!lineStart) chunk += "\r\n";
  chunk += ".\r\n";
  WriteRaw(chunk);
  if (OnWork) OnWork(wmWrite, static_cast<int64_t>(Data.size()));
}

void TSmtpClient::Disconnect() {
  if (!FSocket.Connected()) return;
  // QUIT is a courtesy whose failure must not prevent Close. Past the deadline WriteLine raises at
  // once, and the connection is closed without it.
  try {
    WriteLine("QUIT");
    ReadReply();
  } catch (const EMailError&) {
  }
  Close();
}

void TSmtpClient::Close() {
  // TLS goes first, because its closing alert still needs the open socket.
  if (FTls) {
    try {
      FTls->Shutdown();
    } catch (const EMailError&) {
    }
    FTls.reset();
  }
  // Noted before the socket closes, so that OnDisconnected fires once per connection and a
  // repeated Close stays silent.
  bool was = FSocket.Connected();
  FSocket.Close();
  FBuffer.clear();
  FExtensions.clear();
  if (!was) return;
  if (Log) Log->Status(L"Disconnected.");
  if (OnDisconnected) OnDisconnected();
}

void TSmtpClient::WaitForSocket(bool Write) {
  const uint64_t start = GetTickCount64();
  const uint64_t opEnd = ReadTimeout ? start + ReadTimeout : UINT64_MAX;
  for (;;) {
    const uint64_t now = GetTickCount64();
    // Checked before the read limit, so the session's message wins when both have passed. Seconds
    // are rounded up: 1500 ms reads as 2.
    if (now >= FDeadline)
      throw EMailError(Format(LoadResString(STimeLimit), {static_cast<int>((SendTimeout + 999) / 1000)}));
    if (now >= opEnd) throw EMailError(Write ? L"Write timed out." : L"Read timed out.");
    // At least 1 after the two checks, which matters because SetTimeouts takes 0 as no limit.
    const uint64_t left = std::min(FDeadline, opEnd) - now;
    // The blocking call that follows may wait too (a partial TLS record):
    // no longer than the time left.
    FSocket.SetTimeouts(static_cast<unsigned>(std::min<uint64_t>(left, UINT_MAX - 1)));
    // With OnWait set, the wait is cut into slices and both limits are checked again after each
    // one.
    if (FSocket.Wait(Write, static_cast<unsigned>(std::min<uint64_t>(left, OnWait ? kWaitSlice : UINT_MAX - 1))))
      return;
    if (OnWait) OnWait();
  }
}

void TSmtpClient::WriteRaw(std::string_view Data) {
  if (Log) Log->Sent(Data);
  WaitForSocket(true);
  if (FTls)
    FTls->Write(Data.data(), static_cast<int>(Data.size()));
  else
    FSocket.SendAll(Data.data(), static_cast<int>(Data.size()));
}

void TSmtpClient::WriteLine(std::string_view Line) { WriteRaw(std::string(Line) + "\r\n"); }

// Does not use WriteRaw, which would log the real line; the log gets Shown instead.
void TSmtpClient::WriteSecret(std::string_view Line, std::string_view Shown) {
  if (Log) Log->SentSecret(std::string(Shown) + "\r\n");
  std::string data = std::string(Line) + "\r\n";
  WaitForSocket(true);
  if (FTls)
    FTls->Write(data.data(), static_cast<int>(data.size()));
  else
    FSocket.SendAll(data.data(), static_cast<int>(data.size()));
  SecureZeroMemory(data.data(), data.size());
}

std::string TSmtpClient::ReadLine() {
  for (;;) {
    size_t p = FBuffer.find('\n');
    if (p != std::string::npos) {
      std::string line = FBuffer.substr(0, p);
      FBuffer.erase(0, p + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // Reached only while no complete line is buffered, so it bounds a line that never ends.
    if (FBuffer.size() > kMaxReplyBytes) throw EMailError(LoadResString(SReplyTooLong));
    // TLS may hold decoded bytes while the socket itself has nothing left; waiting then could last
    // until the time-out.
    if (!FTls || !FTls->Pending()) WaitForSocket(false);
    char buf[4096];
    int n = FTls ? FTls->Read(buf, sizeof(buf)) : FSocket.Recv(buf, sizeof(buf));
    if (n <= 0) throw EMailError(L"Connection closed gracefully.");
    if (Log) Log->Received(std::string_view(buf, static_cast<size_t>(n)));
    FBuffer.append(buf, static_cast<size_t>(n));
  }
}

TSmtpReply TSmtpClient::ReadReply() {
  TSmtpReply r;
  size_t bytes = 0;
  for (;;) {
    std::string line = ReadLine();
    bytes += line.size();
    if (r.Lines.size() >= kMaxReplyLines || bytes > kMaxReplyBytes) throw EMailError(LoadResString(SReplyTooLong));
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
        !std::isdigit(static_cast<unsigned char>(line[1])) || !std::isdigit(static_cast<unsigned char>(line[2])) ||
        (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
      throw EMailError(L"Invalid reply from the server: " + Utf8ToWide(line));
    if (r.Lines.empty()) r.Code = std::stoi(line.substr(0, 3));
    // "250-SIZE 100" gives "SIZE 100". A bare "250" gives an empty text, so a returned reply has
    // at least one line.
    r.Lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
    // A hyphen after the code announces more lines; a blank or nothing marks the last.
    if (line.size() == 3 || line[3] == ' ') return r;
  }
}

TSmtpReply TSmtpClient::Command(std::string_view Line) {
  WriteLine(Line);
  return ReadReply();
}

TSmtpReply TSmtpClient::Expect(TSmtpReply Reply, std::initializer_list<int> Codes) {
  for (int c : Codes)
    if (Reply.Code == c) return Reply;
  throw EMailError(Reply.Text());
}

}  // namespace smtp
