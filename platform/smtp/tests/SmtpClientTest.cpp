// The client against the test server on 127.0.0.1 (TestServer.h).
#include "platform/smtp/MailError.h"
#include "platform/smtp/SmtpClient.h"
#include "platform/smtp/Base64.h"
#include "platform/smtp/tests/TestServer.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

using namespace smtp;
using smtptest::TSummary;

namespace {

const std::string kUser = "alice";
// The hex escape ends at the "n" because that is no hex digit; a letter from a to f in its place
// would be read as part of the escape.
const std::string kPassword = "W\xC3\xB6nderland-42";  // UTF-8

// The libraries are loaded at the first call and then shared by the tests. A failed load is kept
// as null, and the names of the failed functions are dropped.
std::shared_ptr<TTlsLibrary> Tls() {
  static std::shared_ptr<TTlsLibrary> lib = [] {
    std::vector<std::wstring> failed;
    return TTlsLibrary::Load(testsupport::ExeFolder(), failed);
  }();
  return lib;
}

// Sets the host, port, TLS mode and time-outs anew but leaves TlsOptions, the SASL settings and
// the log alone. A test may therefore call it again on a used client, for instance to undo a
// changed Host.
void Prepare(TSmtpClient& C, const std::string& Port, TTlsUse Use = TTlsUse::None) {
  C.Host = L"127.0.0.1";
  C.Port = smtptest::Port(Port);
  C.UseTLS = Use;
  C.Tls = Tls();
  C.ConnectTimeout = C.ReadTimeout = 10000;
}

// The sender doubles as the key under which the arrived mail is looked up, so tests pass a unique
// one. The text added here is Parts[0], which some tests clear or move.
TMailMessage Message(const std::string& Sender) {
  TMailMessage m;
  m.From.Address = Utf8ToWide(Sender);
  m.Recipients.Add().Address = L"bob@example.org";
  m.Subject = L"Test";
  m.AddText("Hello\r\n", L"text/plain; charset=utf-8", L"8bit");
  return m;
}

// Connects, authenticates, sends M and disconnects; the summary of what arrived.
TSummary Deliver(TSmtpClient& C, const TMailMessage& M) {
  C.Connect();
  // Called for clients without SASL settings too, so it must pass quietly when no login is wanted.
  C.Authenticate();
  C.Send(M, M.Encode());
  C.Disconnect();
  TSummary s;
  // ASSERT_TRUE cannot be used in a function that returns a value. After a failure the caller goes
  // on with a summary in which nothing was found.
  EXPECT_TRUE(smtptest::Received(WideToUtf8(M.From.Address), s)) << "nothing arrived";
  return s;
}

// Other kinds of exception pass through and fail the test, so a text from here proves that the
// error was an EMailError.
std::wstring ErrorOf(const std::function<void()>& Fn) {
  try {
    Fn();
  } catch (const EMailError& E) {
    return E.Message;
  }
  return L"(no error)";
}

bool Contains(const std::wstring& S, const wchar_t* Part) { return S.find(Part) != std::wstring::npos; }

// A protocol log in a folder of its own, switched on; Text switches it off.
struct TLogFile {
  // Declared before Log so that it is destroyed after it: the log goes first, then the folder that
  // holds its file.
  testsupport::TempDir Dir;
  TSmtpLog Log;
  TLogFile() {
    Log.FileName = Dir / L"smtp.log";
    Log.SetActive(true);
  }
  // Call this after the last session to be checked, because nothing switches the log on again.
  std::string Text() {
    Log.SetActive(false);
    return testsupport::ReadBytes(Log.FileName);
  }
};

// One root serves the whole suite: it is created before the first test and deleted after the last.
// Tests that expect the server's certificate to be accepted belong in this fixture, not in a plain
// TEST.
class SmtpTls : public testing::Test {
 protected:
  static void SetUpTestSuite() { FRoot = new smtptest::TTrustedRoot("smtp"); }
  static void TearDownTestSuite() {
    delete FRoot;
    FRoot = nullptr;
  }
  static smtptest::TTrustedRoot* FRoot;
};
smtptest::TTrustedRoot* SmtpTls::FRoot = nullptr;

}  // namespace

TEST(SmtpClient, DeliversEnvelopeHeadersAndBodyIntact) {
  TSmtpClient c;
  Prepare(c, "smtp.plain");
  std::string sender = smtptest::UniqueSender("plain");
  TMailMessage m = Message(sender);
  m.From.Name = L"Ann Example";
  m.Recipients.SetEMailAddresses(L"Bob <bob@example.org>, carl@example.org");
  m.CCList.Add().Address = L"cc@example.org";
  m.BCCList.Add().Address = L"hidden@example.org";
  // The umlauts and the dash force encoded words, and the length forces folds; the server's
  // decoded subject must still equal this text.
  m.Subject = L"Grüße aus Köln – a subject long enough to be folded over more than one line, surely";
  m.ExtraHeaders.push_back({L"Reply-To", L"reply@example.org"});
  // Drops the text that Message added, so that the one below becomes the sole part and is reported
  // as part 0.
  m.Parts.clear();
  // Lines that start with a dot must arrive as they were sent.
  m.AddText(WideToUtf8(L".\r\n.hidden\r\n..two\r\nÄnderung\r\nlast line without break"), L"text/plain; charset=utf-8",
            L"8bit");

  TSummary s = Deliver(c, m);
  EXPECT_EQ(s.Get("mail_from"), sender);
  // The envelope lists To, Cc and Bcc recipients in this order. The hidden one must appear here
  // but nowhere in the header.
  EXPECT_EQ(s.All("rcpt"),
            (std::vector<std::string>{"bob@example.org", "carl@example.org", "cc@example.org", "hidden@example.org"}));
  // The body holds a non-ASCII letter and goes as 8bit, which has to be announced in MAIL FROM.
  EXPECT_NE(s.Get("mail_options").find("BODY=8BITMIME"), std::string::npos);
  EXPECT_EQ(s.Get("header.from"), "Ann Example <" + sender + ">");
  EXPECT_EQ(s.Get("header.to"), "Bob <bob@example.org>, carl@example.org");
  EXPECT_EQ(s.Get("header.cc"), "cc@example.org");
  EXPECT_FALSE(s.Has("header.bcc"));
  EXPECT_EQ(s.Get("header.subject"), WideToUtf8(m.Subject));
  EXPECT_EQ(s.Get("header.reply-to"), "reply@example.org");
  EXPECT_TRUE(s.Has("header.date"));
  EXPECT_TRUE(s.Has("header.message-id"));
  EXPECT_EQ(s.Get("part.0.type"), "text/plain");
  EXPECT_EQ(s.Get("part.0.charset"), "utf-8");
  // SMTP ends the data with a line break.
  EXPECT_EQ(s.Get("part.0.text"), WideToUtf8(L".\n.hidden\n..two\nÄnderung\nlast line without break\n"));
  EXPECT_EQ(s.Get("defects"), "0");
  EXPECT_EQ(s.Get("tls"), "");
}

TEST(SmtpClient, AttachmentsArriveWithTypesNamesAndContent) {
  testsupport::TempDir dir;
  std::string binary;
  // As 7 is odd, the product taken modulo 256 runs through all byte values in every 256 steps, so
  // 3000 bytes hold NUL, CR and LF many times.
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i * 7);
  std::string text = "first\nsecond\r\n.dot line\r\n";
  // The length of 5 keeps the text from ending at its NUL.
  std::string textWithNul = std::string("a\0b\r\n", 5);
  testsupport::WriteBytes(dir / L"data.bin", binary);
  testsupport::WriteBytes(dir / L"Bericht für März.txt", text);
  testsupport::WriteBytes(dir / L"zero.txt", textWithNul);

  TSmtpClient c;
  Prepare(c, "smtp.plain");
  TMailMessage m = Message(smtptest::UniqueSender("attach"));
  int alt = m.AddContainer(L"multipart/alternative");
  // Message made the plain text before the container existed, so it is moved under it here. The
  // server numbers the tree from the root: mixed 0, alternative 1, its plain and HTML texts 2 and
  // 3, then the attachments 4 to 6.
  m.Parts[0].ParentPart = alt;
  m.AddText("<p>Hello</p>", L"text/html; charset=iso-8859-1", L"8bit", alt);
  m.AddAttachment(dir / L"data.bin", L"");
  m.AddAttachment(dir / L"Bericht für März.txt", L"text/plain", L"8bit");
  m.AddAttachment(dir / L"zero.txt", L"text/plain", L"8bit");  // cannot go as 8bit

  TSummary s = Deliver(c, m);
  const std::pair<const char*, const char*> types[] = {
      {"part.0.type", "multipart/mixed"},  {"part.1.type", "multipart/alternative"},
      {"part.2.type", "text/plain"},       {"part.3.type", "text/html"},
      {"part.4.type", "application/octet-stream"}, {"part.5.type", "text/plain"},
      {"part.6.type", "text/plain"}};
  for (const auto& [key, type] : types) EXPECT_EQ(s.Get(key), type) << key;
  EXPECT_EQ(s.Get("part.3.text"), "<p>Hello</p>");
  EXPECT_EQ(s.Get("part.4.disposition"), "attachment");
  EXPECT_EQ(s.Get("part.4.filename"), "data.bin");
  EXPECT_EQ(s.Get("part.4.cte"), "base64");
  std::string hex;
  // The bytes must be unsigned, as a negative char shifted right would index in front of the
  // digits.
  for (unsigned char ch : binary) {
    static const char* d = "0123456789abcdef";
    hex += d[ch >> 4];
    hex += d[ch & 15];
  }
  EXPECT_EQ(s.Get("part.4.hex"), hex);
  EXPECT_EQ(s.Get("part.5.filename"), WideToUtf8(L"Bericht für März.txt"));
  EXPECT_EQ(s.Get("part.5.cte"), "8bit");
  EXPECT_EQ(s.Get("part.5.text"), "first\nsecond\n.dot line\n");  // text goes in canonical line breaks
  // 8bit was asked for, but a NUL is not allowed in 8bit data, so the encoder falls back to
  // base64. The five bytes then arrive unchanged, CRLF included.
  EXPECT_EQ(s.Get("part.6.cte"), "base64");
  EXPECT_EQ(s.Get("part.6.hex"), "6100620d0a");
  EXPECT_EQ(s.Get("defects"), "0");
}

TEST_F(SmtpTls, EveryTlsModeReachesTheServer) {
  struct {
    const char* Port;
    TTlsUse Use;
    bool Encrypted;
  } cases[] = {
      {"smtp.starttls", TTlsUse::Explicit, true},
      {"smtp.starttls", TTlsUse::Required, true},
      {"smtp.implicit", TTlsUse::Implicit, true},
      {"smtp.plain", TTlsUse::Explicit, false},  // not offered: goes on in clear
  };
  // A new client and a new sender for each mode keep a setting or a mail of one round from
  // answering for another.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Port);
    TSmtpClient c;
    Prepare(c, k.Port, k.Use);
    TSummary s = Deliver(c, Message(smtptest::UniqueSender("tls")));
    if (k.Encrypted)
      EXPECT_TRUE(s.Get("tls") == "TLSv1.3" || s.Get("tls") == "TLSv1.2") << s.Get("tls");
    else
      EXPECT_EQ(s.Get("tls"), "");
  }
  TSmtpClient c;
  Prepare(c, "smtp.plain", TTlsUse::Required);
  // Explicit and Required differ in this case alone: without STARTTLS the first goes on in clear,
  // while the second raises and leaves no connection behind.
  EXPECT_TRUE(Contains(ErrorOf([&] { c.Connect(); }), L"does not offer STARTTLS"));
  EXPECT_FALSE(c.Connected());
}

TEST_F(SmtpTls, RefusesUntrustedCertificatesAndWrongHostNames) {
  TSmtpClient c;
  Prepare(c, "untrusted", TTlsUse::Implicit);
  std::wstring e = ErrorOf([&] { c.Connect(); });
  EXPECT_TRUE(Contains(e, L"certificate verification failed")) << WideToUtf8(e);
  EXPECT_FALSE(c.Connected());

  // The certificate names 127.0.0.1, not "localhost".
  Prepare(c, "smtp.starttls", TTlsUse::Required);
  c.Host = L"localhost";
  e = ErrorOf([&] { c.Connect(); });
  EXPECT_TRUE(Contains(e, L"certificate verification failed")) << WideToUtf8(e);
  // The general message is the same as for an untrusted chain; this word shows that the name was
  // the cause.
  EXPECT_TRUE(Contains(e, L"mismatch")) << WideToUtf8(e);

  // A root file makes its authorities trusted.
  Prepare(c, "untrusted", TTlsUse::Implicit);
  // The port is the one refused at the top of the test, and the same client is used again. A
  // failed Connect must therefore leave the client usable.
  c.TlsOptions.RootFile = smtptest::File(L"untrusted-ca.pem");
  EXPECT_EQ(Deliver(c, Message(smtptest::UniqueSender("rootfile"))).Get("tls").substr(0, 4), "TLSv");
}

TEST_F(SmtpTls, OffersTheClientCertificate) {
  TSmtpClient c;
  Prepare(c, "smtp.implicit", TTlsUse::Implicit);
  c.TlsOptions.CertFile = smtptest::File(L"client.crt");
  c.TlsOptions.KeyFile = smtptest::File(L"client.key");
  // The password is handed over as a function, so replacing it below takes effect at the next
  // Connect of the same client.
  c.TlsOptions.KeyPassword = [] { return testsupport::ReadBytes(smtptest::File(L"client.key.password")); };
  EXPECT_EQ(Deliver(c, Message(smtptest::UniqueSender("clientcert"))).Get("client_cert"), "SMTP test client");

  c.TlsOptions.KeyPassword = [] { return std::string("wrong"); };
  EXPECT_TRUE(Contains(ErrorOf([&] { c.Connect(); }), L"Could not load the private key"));
  // The callback is called from within OpenSSL's C code, which an exception must not cross. It has
  // to end as the ordinary key error: a runtime_error that escaped would not be caught by ErrorOf.
  c.TlsOptions.KeyPassword = [] () -> std::string { throw std::runtime_error("no password"); };
  EXPECT_TRUE(Contains(ErrorOf([&] { c.Connect(); }), L"Could not load the private key"));
}

TEST(SmtpClient, AuthenticatesAndTheLogMasksEveryCredential) {
  TLogFile log;
  auto provider = std::make_shared<TUserPassProvider>(TUserPassProvider{kUser, kPassword});
  for (const char* mech : {"LOGIN", "PLAIN"}) {
    SCOPED_TRACE(mech);
    TSmtpClient c;
    Prepare(c, "smtp.plain");
    c.Log = &log.Log;
    // The HELO name tells the test server which mechanism to offer. The client holds both in both
    // rounds, so the one reported below shows that it chose by the server's offer.
    c.HeloName = Utf8ToWide(std::string("auth-") + mech);
    c.UseSasl = true;
    c.SaslMechanisms = {std::make_shared<TSaslLogin>(provider), std::make_shared<TSaslPlain>(provider)};
    TSummary s = Deliver(c, Message(smtptest::UniqueSender("auth")));
    EXPECT_EQ(s.Get("auth_mechanism"), mech);
    EXPECT_EQ(s.Get("auth_login"), kUser);
  }
  // Read once after both rounds, so the checks below cover the LOGIN and the PLAIN session
  // together.
  std::string text = log.Text();
  // Looks for the password as it is and for the Base64 forms that cross the wire. The last is the
  // PLAIN response: NUL, user, NUL, password, joined piece by piece because a literal would stop
  // at the first NUL.
  for (const std::string& secret :
       {kPassword, Base64Encode(kPassword), Base64Encode(kUser), Base64Encode(std::string(1, '\0') + kUser + '\0' + kPassword)})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  // PLAIN sends its response on the command line, so the mechanism stays readable and the rest is
  // masked. LOGIN sends user and password as lines of their own, which are masked whole.
  EXPECT_NE(text.find(": AUTH PLAIN xxxxxx<EOL>\r\n"), std::string::npos);
  EXPECT_NE(text.find(": AUTH LOGIN<EOL>\r\n"), std::string::npos);
  EXPECT_NE(text.find("Sent "), std::string::npos);
  EXPECT_NE(text.find(": xxxxxx<EOL>\r\n"), std::string::npos);
}

TEST(SmtpClient, FailedAuthenticationIsReported) {
  auto provider = std::make_shared<TUserPassProvider>(TUserPassProvider{kUser, "wrong"});
  for (const wchar_t* helo : {L"auth-PLAIN", L"auth-none"}) {  // wrong password; nothing offered
    TSmtpClient c;
    Prepare(c, "smtp.plain");
    c.HeloName = helo;
    c.UseSasl = true;
    c.SaslMechanisms = {std::make_shared<TSaslPlain>(provider)};
    c.Connect();
    // A refused password and a server without a usable mechanism must give the same text, and the
    // connection must still allow an orderly Disconnect.
    EXPECT_EQ(ErrorOf([&] { c.Authenticate(); }), L"Authentication Failed");
    c.Disconnect();
  }
}

TEST(SmtpClient, RejectedRecipients) {
  TMailMessage m = Message(smtptest::UniqueSender("reject"));
  m.Recipients.SetEMailAddresses(L"reject-me@example.org, bob@example.org");
  std::vector<std::wstring> failed;
  // Both rounds send the same message. In the first the callback declines, and Send raises with
  // the server's reply; in the second it agrees, and the other recipient is served.
  for (bool cont : {false, true}) {
    TSmtpClient c;
    Prepare(c, "smtp.plain");
    // Continue carries the answer back to Send, which goes on to the next recipient or gives up.
    c.OnFailedRecipient = [&](const std::wstring& Address, const std::wstring& Reply, bool& Continue) {
      failed.push_back(Address + L" | " + Reply);
      Continue = cont;
    };
    c.Connect();
    if (cont) {
      c.Send(m, m.Encode());
    } else {
      std::wstring e = ErrorOf([&] { c.Send(m, m.Encode()); });
      EXPECT_EQ(e.substr(0, 4), L"550 ") << WideToUtf8(e);
    }
    c.Disconnect();
  }
  // The callback must run once per round, whichever answer it gives. The count is asserted because
  // the next line reads an entry.
  ASSERT_EQ(failed.size(), 2u);
  // The address takes 21 characters, the separator 3 and the start of the reply 6, which makes 30.
  EXPECT_EQ(failed[0].substr(0, 30), L"reject-me@example.org | 550 5.");
  TSummary s;
  ASSERT_TRUE(smtptest::Received(WideToUtf8(m.From.Address), s));
  // The refused address must not be in the envelope that arrived. The sender is shared by both
  // rounds, but the first one ended in an error.
  EXPECT_EQ(s.All("rcpt"), std::vector<std::string>{"bob@example.org"});
}

TEST(SmtpClient, ConnectionFailures) {
  WSADATA wsa;
  // The test makes sockets itself before a client exists, so it must start Winsock on its own;
  // WSACleanup at the end balances this.
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  // A bound port nobody listens on refuses; a listener that never answers
  // runs into the read time-out.
  SOCKET closed = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), silent = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Zeroed, so the port is 0 and the system picks a free one for each bind. Since bind does not
  // write to the address, both sockets can use it.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  // The system completes incoming connections for a listening socket although accept is never
  // called. The client thus connects and then waits in vain for the greeting.
  ASSERT_EQ(listen(silent, 1), 0);
  auto portOf = [](SOCKET S) {
    sockaddr_in b{};
    // getsockname reads the size of the buffer from here, so it must be set before the call.
    int len = sizeof(b);
    getsockname(S, reinterpret_cast<sockaddr*>(&b), &len);
    return ntohs(b.sin_port);
  };

  TSmtpClient c;
  c.Host = L"127.0.0.1";
  c.Port = portOf(closed);
  std::wstring e = ErrorOf([&] { c.Connect(); });
  EXPECT_TRUE(Contains(e, L"Socket Error # 10061")) << WideToUtf8(e);

  c.Port = portOf(silent);
  c.ReadTimeout = 300;
  EXPECT_EQ(ErrorOf([&] { c.Connect(); }), L"Read timed out.");
  EXPECT_FALSE(c.Connected());
  // Both sockets stay open until now, so that no other program can take over their ports during
  // the test.
  closesocket(closed);
  closesocket(silent);
  WSACleanup();
}

// A server that trickles a reply that never ends passes every per-read
// time-out: only the session's deadline ends it. One that sends reply lines
// without end must not grow the client. Both let the caller's window work.
TEST(SmtpClient, MisbehavingServersEndWithinTheSessionsBounds) {
  const struct {
    const char* port;
    std::wstring error;
  } cases[] = {
      {"trickle",
       L"The mail server did not complete the delivery within 2 seconds; the connection was closed."},
      {"endless", L"The mail server sent an overlong reply; the connection was closed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    TSmtpClient client;
    Prepare(client, c.port);
    // In milliseconds, and the source of the "2 seconds" in the expected text. It is shorter than
    // the 10000 that Prepare sets for a single read, so the deadline must strike first. Despite
    // its name it also limits Connect.
    client.SendTimeout = 2000;
    int waits = 0;
    client.OnWait = [&] { ++waits; };
    EXPECT_EQ(ErrorOf([&] { client.Connect(); }), c.error);
    EXPECT_FALSE(client.Connected());
    // Waits are counted where the server is slow and the client has to wait between pieces; for
    // the endless replies no count is demanded.
    if (std::string(c.port) == "trickle") EXPECT_GT(waits, 0);
  }
}

// "If available" goes on in clear with a server that offers no STARTTLS;
// the log says so, and the client tells whether the login went in clear.
TEST_F(SmtpTls, ExplicitWithoutStartTlsGoesOnInClearAndSaysSo) {
  TLogFile log;
  auto provider = std::make_shared<TUserPassProvider>(TUserPassProvider{kUser, kPassword});
  for (bool login : {false, true}) {
    SCOPED_TRACE(login);
    TSmtpClient c;
    Prepare(c, "smtp.plain", TTlsUse::Explicit);
    c.Log = &log.Log;
    // The mechanisms are set in both rounds, so this switch alone decides whether a login takes
    // place.
    c.UseSasl = login;
    c.SaslMechanisms = {std::make_shared<TSaslPlain>(provider)};
    TSummary s = Deliver(c, Message(smtptest::UniqueSender("nostarttls")));
    EXPECT_EQ(s.Get("tls"), "");
    EXPECT_EQ(s.Get("auth_login"), login ? kUser : "");
    // An unencrypted session is not enough for this to be true: without a login it must stay
    // false.
    EXPECT_EQ(c.LoginSentInClear(), login);
  }
  // Where the server offers it, nothing goes in clear.
  TSmtpClient c;
  // This client gets no log, so the line looked for below can come only from the sessions in clear
  // above.
  Prepare(c, "smtp.starttls", TTlsUse::Explicit);
  c.UseSasl = true;
  c.SaslMechanisms = {std::make_shared<TSaslPlain>(provider)};
  Deliver(c, Message(smtptest::UniqueSender("starttls")));
  EXPECT_FALSE(c.LoginSentInClear());
  EXPECT_NE(log.Text().find(": The server does not offer STARTTLS: the connection goes on without encryption.\r\n"),
            std::string::npos);
}

TEST(TlsLibrary, LoadsOnlyCompleteLibraries) {
  testsupport::TempDir empty, stub;
  std::vector<std::wstring> failed;
  EXPECT_EQ(TTlsLibrary::Load(empty.Path(), failed), nullptr);
  // A library that is missing altogether adds no names; the list tells of functions that a loaded
  // library lacks.
  EXPECT_TRUE(failed.empty());

  // The stub is a loadable DLL without the needed functions. Copied under both names, it gets past
  // loading and fails at the binding.
  std::string dll = testsupport::ReadBytes(testsupport::ExeFolder() + L"\\tlsstub.dll");
  testsupport::WriteBytes(stub / TTlsLibrary::CryptoDll, dll);
  testsupport::WriteBytes(stub / TTlsLibrary::SslDll, dll);
  EXPECT_EQ(TTlsLibrary::Load(stub.Path() + L"\\", failed), nullptr);
  // The names come from both libraries, SSL_* from libssl and the other two from libcrypto, so
  // binding must go on after the first failure and collect the rest.
  for (const wchar_t* fn : {L"SSL_CTX_new", L"SSL_connect", L"d2i_X509", L"X509_VERIFY_PARAM_set1_host"})
    EXPECT_NE(std::find(failed.begin(), failed.end(), fn), failed.end()) << WideToUtf8(fn);

  // The default folder is the program's own, unless set otherwise.
  failed.clear();
  auto lib = TTlsLibrary::Load(L"", failed);
  ASSERT_NE(lib, nullptr);
  EXPECT_TRUE(failed.empty());
  EXPECT_TRUE(lib->CanCreateContext());
  // The default holds for the whole process and is consulted at each Load, so it must be put back
  // below. The library loaded before it stays in use, as lib still holds it.
  TTlsLibrary::SetDefaultFolder(empty.Path());
  EXPECT_EQ(TTlsLibrary::Load(L"", failed), nullptr);
  TTlsLibrary::SetDefaultFolder(L"");
  EXPECT_NE(TTlsLibrary::Load(L"", failed), nullptr);
}
