// TmMailer against the SMTP test server on 127.0.0.1 (the server and its
// helpers: platform/smtp/tests). The server's folder holds the TLS files the
// programs would ship (root file, client certificate and key); the OpenSSL
// libraries come from the test program's folder.
#include "crypto_mail/mail/mMailer10.h"
#include "foundation/ui/ScreenReports.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/ScopedHook.h"
#include "platform/rtl/StrConv.h"
#include "platform/smtp/Base64.h"
#include "platform/smtp/tests/TestServer.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

using smtptest::TSummary;

namespace {

// The ö takes two bytes in UTF-8, so the log test below searches for the UTF-8 form of the
// password and for its Base64.
const std::wstring kPassword = L"Wönderland-42";

std::wstring KeyPassword() { return Utf8ToWide(testsupport::ReadBytes(smtptest::File(L"client.key.password"))); }

// Folder: of the TLS files (the libraries come from the program's folder).
std::unique_ptr<TmMailer> NewMailer(const std::string& Prefix, const std::string& Port = "mail.plain",
                                    const std::wstring& Folder = smtptest::Folder()) {
  // Returns a mailer that can send as it stands, over a plain connection and with a UTF-8 text
  // body; the tests override single fields afterwards. Host is a number, not a name, which matters
  // for the certificate check in the TLS tests.
  auto m = std::make_unique<TmMailer>(Folder, L"client-ca.pem", L"client.crt", L"client.key", KeyPassword());
  m->ContentType = ctUtf8;
  m->Host = L"127.0.0.1";
  m->Port = smtptest::Port(Port);
  // The sender address is the key under which Arrived and Arrives look up the mail. It has to be
  // unique per mailer, or a test would find the mail of another one.
  m->From.Address = Utf8ToWide(smtptest::UniqueSender(Prefix));
  m->Recipients.SetEMailAddresses(L"bob@example.org");
  m->Subject = L"Report";
  m->AddToBody(L"Backup finished.");
  return m;
}

// Uses EXPECT, since gtest's ASSERT macros need a function that returns void. When nothing arrived
// the caller still gets a summary object, and its comparisons go on.
TSummary Arrived(const TmMailer& M) {
  TSummary s;
  EXPECT_TRUE(smtptest::Received(WideToUtf8(M.From.Address), s)) << "nothing arrived";
  return s;
}

// The silent counterpart of Arrived: a mail that does not come is the answer false and not a test
// failure, so tests can demand that nothing was delivered.
bool Arrives(const TmMailer& M) {
  TSummary s;
  return smtptest::Received(WideToUtf8(M.From.Address), s);
}

// Joins the list into one string, a line per error with the numeric type first, such as
// "1:Authentication Failed\n". Comparing the whole string checks type, text and number of errors
// at once, but ties the tests to the numeric values of the error types.
std::string Errors(const TmMailer& M) {
  std::string out;
  for (const TSendError& e : M.ErrorList()) out += std::to_string(e.ErrType) + ":" + WideToUtf8(e.ErrMsg) + "\n";
  return out;
}

bool Contains(const std::wstring& S, const wchar_t* Part) { return S.find(Part) != std::wstring::npos; }

// Restores the default folder of the TLS libraries.
struct TDefaultTlsFolder {
  // The destructor sets the empty folder, not the one found before, so two of these objects must
  // not be nested.
  explicit TDefaultTlsFolder(const std::wstring& Folder) { smtp::TTlsLibrary::SetDefaultFolder(Folder); }
  ~TDefaultTlsFolder() { smtp::TTlsLibrary::SetDefaultFolder(L""); }
};

class Mailer : public testing::Test {
 protected:
  // gtest calls this once before the first test of the fixture and TearDownTestSuite once after
  // the last, so the tests share one object. MailerDefaults at the end does not use the fixture
  // and runs without it.
  static void SetUpTestSuite() { FRoot = new smtptest::TTrustedRoot("mail"); }
  static void TearDownTestSuite() {
    delete FRoot;
    FRoot = nullptr;
  }
  static smtptest::TTrustedRoot* FRoot;
};
smtptest::TTrustedRoot* Mailer::FRoot = nullptr;

}  // namespace

TEST_F(Mailer, SendsAUtf8MailWithHeadersAndEvents) {
  auto m = NewMailer("utf8");
  m->Port += 0x10000;  // only the low 16 bits count
  m->UserId = L"alice";  // no password: no authentication
  m->From.Name = L"Jörg Müller";
  m->Subject = L"Sicherung für März: fertig ✓";
  m->Priority = smtp::mpHigh;
  m->ClearBody();
  m->AddToBody(L"Grüße,");
  m->AddToBody(L".the backup");
  m->AddToBody(L".");
  m->AddExtraHeader(L"User-Agent", L"Tellvane 1.0");
  m->AddExtraHeader(L"Reply-To", L"first@example.org");
  m->AddExtraHeader(L"reply-to", L"reply@example.org");  // replaces the earlier value

  std::vector<std::string> events;
  // Starting at -1 lets a first count of 0 pass the check in OnSending. If OnBeginSend never ran,
  // size would stay -1 and the comparison with the raw size would fail.
  int64_t size = -1, last = -1;
  m->OnConnected = [&](TmMailer* Sender) { events.push_back(Sender == m.get() ? "connected" : "?"); };
  m->OnDisconnected = [&](TmMailer* Sender) { events.push_back(Sender == m.get() ? "disconnected" : "?"); };
  m->OnBeginSend = [&](smtp::TSmtpClient*, smtp::TWorkMode Mode, int64_t Max) {
    events.push_back(Mode == smtp::wmWrite ? "begin" : "?");
    size = Max;
  };
  // The counts are running totals, not the size of each block, so they may repeat but never fall,
  // and the last one has to reach the maximum given to OnBeginSend.
  m->OnSending = [&](smtp::TSmtpClient*, smtp::TWorkMode, int64_t Count) {
    EXPECT_GE(Count, last);
    last = Count;
  };
  m->OnEndSend = [&](smtp::TSmtpClient*, smtp::TWorkMode) { events.push_back("end"); };

  ASSERT_TRUE(m->Send()) << Errors(*m);
  EXPECT_TRUE(m->ErrorList().empty());
  // OnSending is left out of the list because the number of its calls is not fixed; the order of
  // the other four is.
  EXPECT_EQ(events, (std::vector<std::string>{"connected", "begin", "end", "disconnected"}));
  TSummary s = Arrived(*m);
  // The maximum announced before sending has to match the bytes the server stored, so it must
  // count headers and body as they are after encoding.
  EXPECT_EQ(static_cast<size_t>(size), s.Get("raw").size());
  EXPECT_EQ(last, size);
  EXPECT_EQ(s.Get("auth_mechanism"), "");
  EXPECT_EQ(s.Get("header.subject"), WideToUtf8(m->Subject));
  EXPECT_EQ(s.Get("header.from"), WideToUtf8(L"Jörg Müller <" + m->From.Address + L">"));
  EXPECT_EQ(s.Get("header.user-agent"), "Tellvane 1.0");
  // All returns each value of a header, so a leftover first Reply-To would show up here. The names
  // differ only in case, which must not make them two headers.
  EXPECT_EQ(s.All("header.reply-to"), std::vector<std::string>{"reply@example.org"});
  EXPECT_EQ(s.Get("header.x-priority"), "2 (High)");
  EXPECT_EQ(s.Get("part.0.type"), "text/plain");
  EXPECT_EQ(s.Get("part.0.charset"), "utf-8");
  EXPECT_EQ(s.Get("part.0.cte"), "8bit");
  // SMTP ends the data at a line with a single dot. A line that starts with a dot therefore goes
  // out with a second one, which the receiver removes; without that the mail would end before its
  // last line and ".the backup" would lose its dot.
  EXPECT_EQ(s.Get("part.0.text"), WideToUtf8(L"Grüße,\n.the backup\n.\n"));
  EXPECT_EQ(s.Get("defects"), "0");
}

TEST_F(Mailer, EachSaslMechanismAndTheLogKeepsCredentialsOut) {
  testsupport::TempDir dir;
  std::vector<std::string> used;
  // The name given in EHLO selects what the test server offers: "auth-PLAIN" leaves only PLAIN,
  // while "Test" gets the full choice and ends up with LOGIN.
  for (const wchar_t* helo : {L"auth-LOGIN", L"auth-PLAIN", L"auth-CRAM-MD5", L"auth-CRAM-SHA1", L"Test"}) {
    auto m = NewMailer("sasl");
    // All mailers of this test write to the same file and it is read once at the end, so each must
    // append to what the earlier ones logged.
    m->SetLogname(dir / L"smtp.log");
    m->SetWriteLogFile(true);
    m->HeloName = helo;
    m->UserId = L"alice";
    m->Password = kPassword;
    ASSERT_TRUE(m->Send()) << WideToUtf8(helo) << ": " << Errors(*m);
    m->SetWriteLogFile(false);
    TSummary s = Arrived(*m);
    EXPECT_EQ(s.Get("auth_login"), "alice");
    EXPECT_EQ(s.Get("ehlo"), WideToUtf8(helo));
    used.push_back(s.Get("auth_mechanism"));
  }
  // With everything offered, the first of the mailer's order.
  EXPECT_EQ(used, (std::vector<std::string>{"LOGIN", "PLAIN", "CRAM-MD5", "CRAM-SHA1", "LOGIN"}));

  // HeloName keeps its default here. A refused login has to end the send with exactly one error of
  // type 1 and without a delivery.
  auto m = NewMailer("badpass");
  m->SetLogname(dir / L"smtp.log");
  m->SetWriteLogFile(true);
  m->UserId = L"alice";
  m->Password = L"wrong";
  EXPECT_FALSE(m->Send());
  m->SetWriteLogFile(false);
  EXPECT_EQ(Errors(*m), "1:Authentication Failed\n");
  EXPECT_FALSE(Arrives(*m));

  std::string log = testsupport::ReadBytes(dir / L"smtp.log");
  const std::string pw = WideToUtf8(kPassword);
  // AUTH LOGIN sends user and password as two Base64 strings, AUTH PLAIN as one string of NUL,
  // user, NUL, password. The NULs are added as single characters, because a literal starting with
  // \0 would be taken as empty.
  for (const std::string& secret :
       {pw, std::string("wrong"), smtp::Base64Encode(pw), smtp::Base64Encode("alice"),
        smtp::Base64Encode(std::string(1, '\0') + "alice" + '\0' + pw)})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  EXPECT_NE(log.find("\r\n" + std::string(46, '=') + "\r\nStat "), std::string::npos);
  EXPECT_NE(log.find(": Connected.\r\n"), std::string::npos);
  EXPECT_NE(log.find(": Disconnected.\r\n"), std::string::npos);
  // The CRAM command carries no credentials and is logged as sent; the argument of AUTH PLAIN
  // holds them and is replaced by a fixed text, whose length gives nothing away.
  EXPECT_NE(log.find(": AUTH CRAM-SHA1<EOL>\r\n"), std::string::npos);
  EXPECT_NE(log.find(": AUTH PLAIN xxxxxx<EOL>\r\n"), std::string::npos);
}

TEST_F(Mailer, ContentTypesOfTheBody) {
  struct {
    TContentType Type;
    bool WithText;
    // Keys of the server's summary with their values; only the ones listed are compared. A key the
    // summary lacks reads as "", so {"part.1.type", ""} states that there is no second part.
    std::vector<std::pair<std::string, std::string>> Expected;
  } cases[] = {
      {ctAscii, true,
       {{"part.0.type", "text/plain"}, {"part.0.charset", "iso-8859-1"}, {"part.0.text", "Grüße\n"}}},
      {ctHtml, false, {{"part.0.type", "text/html"}, {"part.0.charset", "iso-8859-1"}, {"part.0.text", "<b>Grüße</b>\n"}}},
      {ctHtml, true,
       {{"part.0.type", "multipart/alternative"},
        {"part.1.type", "text/plain"},
        {"part.1.text", "Grüße\n"},
        {"part.2.type", "text/html"},
        {"part.2.cte", "8bit"},
        {"part.2.text", "<b>Grüße</b>\n"}}},
      {ctUtf8, true, {{"part.0.type", "text/plain"}, {"part.0.charset", "utf-8"}, {"part.1.type", ""}}},
  };
  for (const auto& k : cases) {
    auto m = NewMailer("content");
    m->ContentType = k.Type;
    m->ClearBody();
    if (k.WithText) m->AddToBody(L"Grüße");
    // Set in each case, even for the plain text types, where it must not turn the mail into a
    // multipart one. With ctHtml the text body decides: without it the mail is a single text/html
    // part, with it both become alternatives, plain text first.
    m->HTMLBody().Add(L"<b>Grüße</b>");
    ASSERT_TRUE(m->Send()) << Errors(*m);
    TSummary s = Arrived(*m);
    for (const auto& [key, value] : k.Expected) EXPECT_EQ(s.Get(key), value) << k.Type << " " << key;
  }
}

TEST_F(Mailer, AttachmentsWithTheirTypesAndNames) {
  testsupport::TempDir dir;
  // The content begins like a PNG although the name says zip, so application/zip below can only
  // come from the extension. The length 7 is needed because the data holds a NUL, at which a plain
  // literal would be cut.
  testsupport::WriteBytes(dir / L"image.zip", std::string("\x89PNG\0\x01\xff", 7));
  testsupport::WriteBytes(dir / L"plain.dat", "abc");
  // A line starting with a dot, in an attachment that goes out as 8bit: the doubling of dots has
  // to work here too and not just in the body.
  testsupport::WriteBytes(dir / L"notes.dat", "line 1\r\n.line 2\r\n");
  testsupport::WriteBytes(dir / L"Übersicht März.txt", "Ä\r\n");
  testsupport::WriteBytes(dir / L"photo.dat", "png");
  auto m = NewMailer("attach");
  TStringList files;
  files.Add(dir / L"image.zip");                  // type from the extension
  // The word after the bar has no slash, so it is put behind application/: the result is
  // application/plain, not text/plain.
  files.Add(dir / L"plain.dat|plain");            // a subtype of application/
  files.Add(dir / L"notes.dat|text/plain");       // as given, 8bit
  files.Add(dir / L"Übersicht März.txt");         // text/plain from the extension, non-ASCII name
  // Blanks around the bar and at the end are dropped, both from the file name and from the type.
  files.Add(dir / L"photo.dat | image/png ");     // a full type
  m->Attachments().SetAttachedFiles(files);
  ASSERT_TRUE(m->Send()) << Errors(*m);
  TSummary s = Arrived(*m);
  // part.0 is the container and part.1 the mail text, so the first file is part.2 and the fifth
  // part.6. Files of a text type travel as 8bit and image.zip as Base64; its hex value shows that
  // the NUL and the high bytes survive.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"part.0.type", "multipart/mixed"},
      {"part.1.type", "text/plain"},
      {"part.2.type", "application/zip"},
      {"part.2.filename", "image.zip"},
      {"part.2.cte", "base64"},
      {"part.2.hex", "89504e470001ff"},
      {"part.3.type", "application/plain"},
      {"part.3.filename", "plain.dat"},
      {"part.4.type", "text/plain"},
      {"part.4.cte", "8bit"},
      {"part.4.text", "line 1\n.line 2\n"},
      {"part.5.type", "text/plain"},
      {"part.5.cte", "8bit"},
      {"part.5.filename", WideToUtf8(L"Übersicht März.txt")},
      {"part.5.disposition", "attachment"},
      {"part.6.type", "image/png"},
      {"part.6.hex", "706e67"},
      {"defects", "0"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(s.Get(key), value) << key;
}

TEST_F(Mailer, RejectedRecipientWithAndWithoutContinuing) {
  // The server refuses the second of three recipients. Without continuing, the send stops there
  // and leaves two errors: the address, then the server's reply. With continuing, the mail goes to
  // bob and carl and only the address is reported, yet Send still returns false; false therefore
  // does not mean that nothing was delivered.
  for (bool cont : {false, true}) {
    auto m = NewMailer("reject");
    m->Recipients.SetEMailAddresses(L"bob@example.org, reject-1@example.org, carl@example.org");
    m->ContinueOnFailedRecipient = cont;
    EXPECT_FALSE(m->Send());
    ASSERT_EQ(m->ErrorList().size(), cont ? 1u : 2u) << Errors(*m);
    EXPECT_EQ(m->ErrorList()[0].ErrType, seFailedRecipient);
    EXPECT_EQ(m->ErrorList()[0].ErrMsg, L"reject-1@example.org");
    if (cont) {
      EXPECT_EQ(Arrived(*m).All("rcpt"), (std::vector<std::string>{"bob@example.org", "carl@example.org"}));
    } else {
      EXPECT_EQ(m->ErrorList()[1].ErrType, seSmtp);
      // Only the reply code and the blank after it are compared, not the server's wording.
      EXPECT_EQ(m->ErrorList()[1].ErrMsg.substr(0, 4), L"550 ");
      EXPECT_FALSE(Arrives(*m));
    }
  }
}

TEST_F(Mailer, FailuresBecomeErrorsNeverExceptions) {
  testsupport::TempDir dir;
  WSADATA wsa;
  // For the socket calls of the test itself; WSACleanup below balances it.
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  // The socket is bound but never listens, so a connection to its port is refused, while the port
  // stays taken and no other program can answer on it. The port is 0 in the bind call, which lets
  // Windows choose a free one; getsockname then tells which.
  SOCKET closed = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  int len = sizeof(a);
  getsockname(closed, reinterpret_cast<sockaddr*>(&a), &len);

  auto m = NewMailer("failures");
  m->Port = ntohs(a.sin_port);  // nobody listens
  EXPECT_FALSE(m->Send());
  ASSERT_EQ(m->ErrorList().size(), 1u);
  EXPECT_EQ(m->ErrorList()[0].ErrType, seSmtp);
  // 10061 is the Winsock code for a refused connection.
  EXPECT_TRUE(Contains(m->ErrorList()[0].ErrMsg, L"10061")) << Errors(*m);
  // Only after the send, since closing the socket frees the port.
  closesocket(closed);
  WSACleanup();

  // A missing attachment stops the mail before any connection.
  m = NewMailer("failures");
  bool connected = false;
  m->OnConnected = [&](TmMailer*) { connected = true; };
  m->Attachments().AttachedFiles().Add(dir / L"missing.pdf");
  EXPECT_FALSE(m->Send());
  EXPECT_FALSE(connected);
  ASSERT_EQ(m->ErrorList().size(), 1u);
  EXPECT_EQ(m->ErrorList()[0].ErrType, seSmtp);
  EXPECT_TRUE(Contains(m->ErrorList()[0].ErrMsg, L"missing.pdf")) << Errors(*m);
  // Three saves, each with a different state: the attachment is still missing, then the folder is
  // missing, then nothing is. Clear has to come before the second one, or the attachment would
  // still be the reason for its failure.
  EXPECT_FALSE(m->SaveToFile(dir / L"mail.eml"));
  m->Attachments().Clear();
  EXPECT_FALSE(m->SaveToFile(dir / L"no folder\\mail.eml"));
  EXPECT_TRUE(m->SaveToFile(dir / L"mail.eml"));
  std::string saved = testsupport::ReadBytes(dir / L"mail.eml");
  EXPECT_NE(saved.find("\r\nSubject: Report\r\n"), std::string::npos);
  // The empty line that ends the headers has to stand directly before the body.
  EXPECT_NE(saved.find("\r\n\r\nBackup finished.\r\n"), std::string::npos);

  // Anything else, such as a handler that throws, is an unknown error.
  m = NewMailer("failures");
  // The exception is caught inside Send and becomes an error of type 0 with a fixed text; the
  // "handler" of the exception does not appear in it.
  m->OnConnected = [](TmMailer*) { throw std::runtime_error("handler"); };
  EXPECT_FALSE(m->Send());
  EXPECT_EQ(Errors(*m),
            "0:Unknown or other error: Can not determine owner, other error, or the error can not be revealed.\n");
}

TEST_F(Mailer, TlsModesCertificatesAndTheKeyPassword) {
  // With STARTTLS the connection begins in plain text and is then upgraded, which fits stExplicit
  // and stRequired; stImplicit needs a port that expects TLS from the first byte.
  struct {
    const char* Port;
    TSecTransfer Mode;
  } cases[] = {{"mail.starttls", stExplicit}, {"mail.starttls", stRequired},
               {"mail.implicit", stImplicit}};
  for (const auto& k : cases) {
    auto m = NewMailer("tls", k.Port);
    m->SetSecureTransfer(k.Mode);
    m->UserId = L"alice";
    m->Password = kPassword;
    ASSERT_TRUE(m->Send()) << k.Port << ": " << Errors(*m);
    TSummary s = Arrived(*m);
    // Only the start is compared, as the protocol version depends on what both sides agree on.
    EXPECT_EQ(s.Get("tls").substr(0, 4), "TLSv");
    EXPECT_EQ(s.Get("auth_login"), "alice");
    if (k.Mode == stImplicit) {
      EXPECT_EQ(s.Get("client_cert"), "SMTP test client");
    }
  }

  auto m = NewMailer("tls", "mail.implicit");
  m->SetSecureTransfer(stImplicit);
  // The handler gets the password by reference and may replace it. The same mailer then sends
  // again with a wrong one and fails, so an earlier success does not spare the next send from
  // loading the key.
  m->OnSSLPassword = [](std::wstring& P) { P = KeyPassword(); };
  EXPECT_TRUE(m->Send()) << Errors(*m);
  m->OnSSLPassword = [](std::wstring& P) { P = L"wrong"; };
  EXPECT_FALSE(m->Send());
  // at throws on an empty list, which gtest reports as a failure; an index would read past the
  // end.
  EXPECT_TRUE(Contains(m->ErrorList().at(0).ErrMsg, L"Could not load the private key")) << Errors(*m);

  // An untrusted certificate and a host name the certificate does not name.
  m = NewMailer("tls", "untrusted");
  m->SetSecureTransfer(stImplicit);
  EXPECT_FALSE(m->Send());
  EXPECT_TRUE(Contains(m->ErrorList().at(0).ErrMsg, L"certificate verification failed")) << Errors(*m);
  m = NewMailer("tls", "mail.starttls");
  m->Host = L"localhost";
  m->SetSecureTransfer(stRequired);
  EXPECT_FALSE(m->Send());
  EXPECT_TRUE(Contains(m->ErrorList().at(0).ErrMsg, L"certificate verification failed")) << Errors(*m);
  EXPECT_FALSE(Arrives(*m));
}

TEST_F(Mailer, TlsIsSetUpAtTheFirstSecureSendNotAtConstruction) {
  // The TLS files come after the mailer was made (as a program makes it at
  // its start): the first secure send finds them.
  testsupport::TempDir files;
  // The folder is still empty at this point, so the constructor may take the names but must not
  // need the files.
  auto m = NewMailer("latetls", "mail.implicit", files.Path());
  for (const wchar_t* f : {L"client-ca.pem", L"client.crt", L"client.key"})
    testsupport::WriteBytes(files / f, testsupport::ReadBytes(smtptest::File(f)));
  m->SetSecureTransfer(stImplicit);
  ASSERT_TRUE(m->Send()) << Errors(*m);
  EXPECT_EQ(Arrived(*m).Get("client_cert"), "SMTP test client");
}

TEST_F(Mailer, WithoutTlsOnlyPlainMailGoesOut) {
  // Three folders: files gets the certificate files but no libraries, empty stays empty, and stubs
  // gets both, with a stub in place of the libraries.
  testsupport::TempDir files, empty, stubs;
  for (const wchar_t* f : {L"client-ca.pem", L"client.crt", L"client.key"})
    testsupport::WriteBytes(files / f, testsupport::ReadBytes(smtptest::File(f)));
  // The same DLL is stored under both library names. It can be loaded but lacks functions the
  // mailer looks up, which the log has to show below.
  std::string stub = testsupport::ReadBytes(testsupport::ExeFolder() + L"\\tlsstub.dll");
  testsupport::WriteBytes(stubs / smtp::TTlsLibrary::CryptoDll, stub);
  testsupport::WriteBytes(stubs / smtp::TTlsLibrary::SslDll, stub);
  for (const wchar_t* f : {L"client-ca.pem", L"client.crt", L"client.key"})
    testsupport::WriteBytes(stubs / f, testsupport::ReadBytes(smtptest::File(f)));

  // The secure send must fail before it connects, and must not fall back to plain text although
  // stExplicit starts that way. Then the same mailer sends without TLS through the same port, so
  // the failed setup must not block it. The fields are set here because these mailers do not come
  // from NewMailer.
  auto check = [](TmMailer& M, const char* What) {
    SCOPED_TRACE(What);
    M.Host = L"127.0.0.1";
    M.Port = smtptest::Port("mail.starttls");
    M.From.Address = Utf8ToWide(smtptest::UniqueSender("notls"));
    M.Recipients.SetEMailAddresses(L"bob@example.org");
    bool connected = false;
    M.OnConnected = [&](TmMailer*) { connected = true; };
    M.SetSecureTransfer(stExplicit);
    EXPECT_FALSE(M.Send());
    EXPECT_EQ(Errors(M), "3:Error creating SSL session.\n");
    // Has to be checked before the plain send, which connects and sets the flag.
    EXPECT_FALSE(connected);
    M.SetSecureTransfer(stNone);
    EXPECT_TRUE(M.Send()) << Errors(M);
    EXPECT_EQ(Arrived(M).Get("tls"), "");
  };

  TmMailer noFiles;
  check(noFiles, "no TLS files");
  TmMailer missingKey(smtptest::Folder(), L"client-ca.pem", L"client.crt", L"no-such.key", L"");
  check(missingKey, "a TLS file missing");

  // Libraries neither in the folder given nor in the default one.
  TDefaultTlsFolder noLibraries(empty.Path());
  TmMailer noLibs(files.Path(), L"client-ca.pem", L"client.crt", L"client.key", L"");
  check(noLibs, "no libraries");

  // Libraries without the functions: the log names them.
  TmMailer badLibs(stubs.Path() + L"\\", L"client-ca.pem", L"client.crt", L"client.key", L"");
  badLibs.SetLogname(files / L"smtp.log");
  badLibs.SetWriteLogFile(true);
  check(badLibs, "libraries without the functions");
  badLibs.SetWriteLogFile(false);
  std::string log = testsupport::ReadBytes(files / L"smtp.log");
  EXPECT_NE(log.find(": Error "), std::string::npos);
  EXPECT_NE(log.find(": Error creating SSL session.\r\n"), std::string::npos);
  EXPECT_NE(log.find(": *** Loading function SSL_CTX_new failed\r\n"), std::string::npos);
  EXPECT_NE(log.find(": *** Loading function d2i_X509 failed\r\n"), std::string::npos);
  // The search starts one character behind the first mention of the function, so it skips that
  // message and finds only a second one. The log covers two sends, and the function may be named
  // just once.
  EXPECT_EQ(log.find("Loading function SSL_CTX_new failed", log.find("SSL_CTX_new") + 1), std::string::npos)
      << "named twice";
}

TEST_F(Mailer, ASendCannotStartWhileOneIsRunning) {
  // Through OnSending, and through the message queue that the mailer
  // processes while the data flows.
  auto m = NewMailer("reentry");
  std::vector<bool> nested;
  // Each progress call tries to start another send on the same mailer. The attempts have to return
  // false at once, and the outer send must finish without an error in its list.
  m->OnSending = [&](smtp::TSmtpClient*, smtp::TWorkMode, int64_t) { nested.push_back(m->Send()); };
  EXPECT_TRUE(m->Send()) << Errors(*m);
  ASSERT_FALSE(nested.empty());
  for (bool b : nested) EXPECT_FALSE(b);
  EXPECT_TRUE(m->ErrorList().empty());

  // A lambda serves as window procedure only if it captures nothing; statics can be used without a
  // capture.
  static TmMailer* target;
  static std::vector<bool>* results;
  target = m.get();
  results = &nested;
  nested.clear();
  WNDCLASSW wc{};
  wc.lpszClassName = L"MailerReentryTest";
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpfnWndProc = [](HWND H, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
    if (Msg == WM_APP) {
      results->push_back(target->Send());
      return 0;
    }
    return DefWindowProcW(H, Msg, W, L);
  };
  RegisterClassW(&wc);
  // A message-only window: it never shows on the screen but receives posted messages.
  HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(wnd, nullptr);
  // Without a handler of its own, the sender keeps the screen responsive.
  m->OnSending = nullptr;
  TScreenReports screen;
  testsupport::TScopedHook reports(SetDefaultReports, &screen);
  // The first mail of this mailer has already arrived under the old address, and Arrives would
  // find that one.
  m->From.Address = Utf8ToWide(smtptest::UniqueSender("reentry"));
  // Posted before the send, the message waits in the queue of this thread. It is handled only if
  // Send processes messages, so the one false in nested shows two things: the queue was served,
  // and the second send was refused.
  PostMessageW(wnd, WM_APP, 0, 0);
  EXPECT_TRUE(m->Send()) << Errors(*m);
  EXPECT_EQ(nested, std::vector<bool>{false});
  EXPECT_TRUE(Arrives(*m));
  // The window goes first, because Windows does not unregister a class that still has one.
  DestroyWindow(wnd);
  UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

// A server that never completes its reply: the send ends at its time
// limit with an error, and the screen stays responsive while it waits.
TEST_F(Mailer, ASlowServerEndsAtTheTimeLimitAndTheScreenStaysResponsive) {
  auto m = NewMailer("slow", "trickle");
  // In milliseconds; the error text below gives it as 2 seconds.
  m->SendTimeout = 2000;
  testsupport::TRecorder screen;
  testsupport::TScopedHook reports(SetDefaultReports, &screen);
  EXPECT_FALSE(m->Send());
  EXPECT_EQ(Errors(*m),
            "1:The mail server did not complete the delivery within 2 seconds; the connection was closed.\n");
  // Shows that the mailer kept calling the reports while it waited, instead of blocking until the
  // limit.
  EXPECT_GT(screen.Waits, 0);
}

TEST(MailerDefaults, AfterConstruction) {
  TmMailer m;
  EXPECT_FALSE(m.About().empty());
  EXPECT_EQ(m.Port, 25);
  EXPECT_EQ(m.HeloName, L"Test");
  EXPECT_EQ(m.ContentType, ctAscii);
  EXPECT_FALSE(m.ContinueOnFailedRecipient);
  EXPECT_TRUE(m.ErrorList().empty());
  // GetTempPathW returns at most MAX_PATH + 1 = 261 characters. The path ends with a backslash, so
  // the file name can follow directly.
  wchar_t temp[261];
  GetTempPathW(261, temp);
  EXPECT_EQ(m.Logname(), std::wstring(temp) + L"SmtpLog.txt");
}
