/*
 * Builds a mail from the mailer's public fields and sends it in one blocking call. The
 * constructors wire the SMTP client's events, login mechanisms and log once; the wrappers look up
 * the public handlers when an event comes, so these may be assigned later. Send copies host, port,
 * login and TLS mode into the client each time, encodes the message, connects, authenticates,
 * transfers and disconnects. Failures on that path end as entries of one error list, which also
 * decides the result. TLS is set up at most once, and its outcome is remembered for later sends.
 */
#include "crypto_mail/mail/mMailer10.h"
#include "crypto_mail/crypto/CryptCore.h"
#include "foundation/UserReports.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrConv.h"
#include "platform/smtp/MailError.h"
#include <algorithm>

namespace {

const wchar_t kNoSecure[] = L"Error creating SSL session.";
const wchar_t kUnknownError[] =
    L"Unknown or other error: Can not determine owner, other error, or the error can not be revealed.";

// HMAC-MD5 from CNG; the provider is opened once per process.
std::string HmacMd5(std::string_view Key, std::string_view Data) {
  // Initialised on the first call. A provider that failed to open stays null for the rest of the
  // process, so each later call throws as well.
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_MD5_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
      h = nullptr;
    return h;
  }();
  // An empty key may come with a null data pointer; CNG then gets the address of this byte with
  // length 0 instead.
  UCHAR zero = 0;
  TCngHash hash;
  std::string digest(16, '\0');
  // The || chain stops at the first failing step, so no step works on a hash that was not created.
  // The exception is an EMailError, which Send records as seSmtp with this text.
  if (!provider ||
      !BCRYPT_SUCCESS(BCryptCreateHash(provider, hash.Put(), nullptr, 0,
                                       Key.empty() ? &zero : reinterpret_cast<PUCHAR>(const_cast<char*>(Key.data())),
                                       static_cast<ULONG>(Key.size()), 0)) ||
      !BCRYPT_SUCCESS(BCryptHashData(hash.Get(), reinterpret_cast<PUCHAR>(const_cast<char*>(Data.data())),
                                     static_cast<ULONG>(Data.size()), 0)) ||
      !BCRYPT_SUCCESS(BCryptFinishHash(hash.Get(), reinterpret_cast<PUCHAR>(digest.data()), 16, 0)))
    throw smtp::EMailError(L"MD5 is not available.");
  return digest;
}

std::string HmacSha1(std::string_view Key, std::string_view Data) {
  THmacSha1Context ctx;
  HmacSha1Init(ctx);
  HmacSha1SetKey(Key.data(), Key.size(), ctx);
  HmacSha1Update(Data.data(), Data.size(), ctx);
  std::string digest(Sha1DigestSize, '\0');
  HmacSha1Final(reinterpret_cast<uint8_t*>(digest.data()), Sha1DigestSize, ctx);
  return digest;
}

// ISO 8859-1: characters beyond it become "?".
std::string Latin1(std::wstring_view S) {
  std::string out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    wchar_t c = S[i];
    // The low half is skipped, so U+1F600, stored as D83D DE00, becomes one "?" and not two. A
    // high half at the end of the text also gives one "?".
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size()) ++i;  // one mark per surrogate pair
    out += c <= 0xFF ? static_cast<char>(c) : '?';
  }
  return out;
}

bool StartsWithNoCase(std::wstring_view S, std::wstring_view Prefix) {
  return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
}

// A missing path and a folder both count as no file.
bool IsFile(const std::wstring& Name) {
  DWORD a = GetFileAttributesW(Name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring TempFolder() {
  wchar_t buf[261];
  DWORD n = GetTempPathW(261, buf);
  // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small. Both
  // give an empty folder here, which leaves the log name relative to the current directory.
  return n && n < 261 ? std::wstring(buf, n) : std::wstring();
}

smtp::TTlsUse TlsUse(TSecTransfer Mode) {
  switch (Mode) {
    case stExplicit: return smtp::TTlsUse::Explicit;
    case stRequired: return smtp::TTlsUse::Required;
    case stImplicit: return smtp::TTlsUse::Implicit;
    default: return smtp::TTlsUse::None;
  }
}

}  // namespace

TmMailer::TmMailer(const std::wstring& Path, const std::wstring& Root, const std::wstring& Cert,
                   const std::wstring& Key, const std::wstring& Pwd) {
  Init(Path, Root, Cert, Key, Pwd);
}

TmMailer::TmMailer() { Init(L"", L"", L"", L"", L""); }

TmMailer::~TmMailer() {
  // The wrappers capture this. They are cleared first, so that a connection ended while the
  // members are destroyed no longer calls the user's handlers.
  FClient.OnConnected = nullptr;
  FClient.OnDisconnected = nullptr;
}

void TmMailer::Init(const std::wstring& Path, const std::wstring& Root, const std::wstring& Cert,
                    const std::wstring& Key, const std::wstring& Pwd) {
  FClient.HeloName = HeloName;
  FClient.ConnectTimeout = 30000;
  FClient.ReadTimeout = 30000;

  // All four mechanisms share this one provider, so Send fills in the login once for whichever of
  // them is used.
  FProvider = std::make_shared<smtp::TUserPassProvider>();
  FClient.SaslMechanisms = {std::make_shared<smtp::TSaslLogin>(FProvider),
                            std::make_shared<smtp::TSaslPlain>(FProvider),
                            std::make_shared<smtp::TSaslCram>(FProvider, "CRAM-MD5", HmacMd5),
                            std::make_shared<smtp::TSaslCram>(FProvider, "CRAM-SHA1", HmacSha1)};

  FClient.OnConnected = [this] {
    if (OnConnected) OnConnected(this);
  };
  FClient.OnDisconnected = [this] {
    if (OnDisconnected) OnDisconnected(this);
  };
  FClient.OnFailedRecipient = [this](const std::wstring& Address, const std::wstring& Reply, bool& Continue) {
    // The flag only decides whether the session goes on; the recipient is recorded as an error in
    // either case. Without an address the server's reply serves as text, less its control
    // characters: "550 no\r\n" becomes "550 no".
    Continue = ContinueOnFailedRecipient;
    std::wstring text = Address;
    if (text.empty())
      for (wchar_t c : Reply)
        if (c >= 32) text += c;
    AddError(seFailedRecipient, text);
  };
  FClient.OnWorkBegin = [this](smtp::TWorkMode Mode, int64_t Max) {
    if (OnBeginSend) OnBeginSend(&FClient, Mode, Max);
  };
  FClient.OnWork = [this](smtp::TWorkMode Mode, int64_t Count) {
    if (OnSending)
      OnSending(&FClient, Mode, Count);
    else
      DefaultReports().KeepResponsive();
  };
  FClient.OnWait = [] { DefaultReports().KeepResponsive(); };
  FClient.OnWorkEnd = [this](smtp::TWorkMode Mode) {
    if (OnEndSend) OnEndSend(&FClient, Mode);
  };

  // The TLS files are kept; the libraries load at the first send that asks
  // for TLS (LoadTls), not before: loading and starting OpenSSL takes a
  // noticeable time that a program would otherwise spend before its window.
  FKeyPassword = Pwd;
  FTlsFolder = Path;
  // File names are appended directly to this folder, so "C:\tls" must become "C:\tls\". An empty
  // folder stays empty, because LoadTls takes that as the default one.
  if (!FTlsFolder.empty() && FTlsFolder.back() != L'\\' && FTlsFolder.back() != L'/') FTlsFolder += L'\\';
  FTlsRoot = Root;
  FTlsCert = Cert;
  FTlsKey = Key;

  FLog.FileName = TempFolder() + L"SmtpLog.txt";
  FClient.Log = &FLog;
}

bool TmMailer::LoadTls() {
  if (FTlsLoaded) return FTLSAvail;
  // Set before the work, so that a failed load is not tried again at each send; the first result
  // stands for the mailer's lifetime.
  FTlsLoaded = true;
  // TLS needs the libraries (from the folder given, else from the default
  // folder) and all three files.
  const std::wstring& dir = FTlsFolder;
  // Checked before any library is touched: a mailer built without the three names never loads
  // OpenSSL.
  FTLSAvail = !FTlsRoot.empty() && !FTlsCert.empty() && !FTlsKey.empty();
  if (FTLSAvail) {
    auto tryLoad = [this](const std::wstring& Folder) {
      // A library that loads but cannot create a context is dropped like one that did not load.
      // Both attempts share FFailedFunctions, which is why Send removes repeated names before
      // logging them.
      auto lib = smtp::TTlsLibrary::Load(Folder, FFailedFunctions);
      return lib && lib->CanCreateContext() ? lib : nullptr;
    };
    FTls = tryLoad(dir);  // an empty folder is the default one
    if (!FTls && !dir.empty()) FTls = tryLoad(L"");
    // The files are looked for in the given folder even when the libraries came from the default
    // one.
    FTLSAvail = FTls && IsFile(dir + FTlsRoot) && IsFile(dir + FTlsCert) && IsFile(dir + FTlsKey);
  }
  if (FTLSAvail) {
    FClient.Tls = FTls;
    FClient.TlsOptions.RootFile = dir + FTlsRoot;
    FClient.TlsOptions.CertFile = dir + FTlsCert;
    FClient.TlsOptions.KeyFile = dir + FTlsKey;
    // Runs when the client asks for the key password. An assigned OnSSLPassword replaces the
    // constructor's password completely: it starts from an empty text, and what it leaves there is
    // used.
    FClient.TlsOptions.KeyPassword = [this] {
      std::wstring pw = FKeyPassword;
      if (OnSSLPassword) {
        pw.clear();
        OnSSLPassword(pw);
      }
      return WideToAnsi(pw);
    };
  }
  return FTLSAvail;
}

std::wstring TmMailer::About() const { return L"TmMailer 1.0 - SMTP mail sender with TLS and SASL"; }

void TmMailer::AddExtraHeader(const std::wstring& fId, const std::wstring& fContents) {
  // Names compare without case, and a replaced header keeps its place and its first spelling:
  // "x-id" after "X-ID" changes only the value.
  for (auto& [name, value] : FExtraHeaders)
    if (SameText(name, fId)) {
      value = fContents;
      return;
    }
  FExtraHeaders.emplace_back(fId, fContents);
}

smtp::TMailMessage TmMailer::PrepareMessage() const {
  smtp::TMailMessage m;
  switch (ContentType) {
    case ctUtf8:
      m.AddText(WideToUtf8(FBody.Text()), L"text/plain; charset=utf-8", L"8bit");
      break;
    case ctHtml:
      if (FBody.Count() > 0) {
        // In multipart/alternative the last part is the preferred one, so the plain text must come
        // before the HTML. With an empty plain body the HTML goes out as a single part.
        int alt = m.AddContainer(L"multipart/alternative");
        m.AddText(Latin1(FBody.Text()), L"text/plain; charset=iso-8859-1", L"8bit", alt);
        m.AddText(Latin1(FHTMLBody.Text()), L"text/html; charset=iso-8859-1", L"8bit", alt);
      } else {
        m.AddText(Latin1(FHTMLBody.Text()), L"text/html; charset=iso-8859-1", L"8bit");
      }
      break;
    default:
      m.AddText(Latin1(FBody.Text()), L"text/plain; charset=iso-8859-1", L"8bit");
  }

  const TStringList& files = FAttachments.AttachedFiles();
  for (int i = 0; i < files.Count(); ++i) {
    const std::wstring& line = files[i];
    size_t bar = line.find(L'|');
    // Without a "|" bar is npos, and substr takes the whole line as the path. "a.csv|text/csv"
    // keeps its type, "a.log|plain" becomes "application/plain", and "a.txt" or "a.txt|" gets the
    // type from the file name.
    std::wstring file = Trim(line.substr(0, bar));
    std::wstring type = bar == std::wstring::npos ? std::wstring() : Trim(line.substr(bar + 1));
    if (file.empty()) continue;
    if (type.empty())
      type = smtp::MimeTypeOfFile(file);
    else if (type.find(L'/') == std::wstring::npos)
      type = L"application/" + type;
    m.AddAttachment(file, type, StartsWithNoCase(type, L"text/plain") ? L"8bit" : L"");
  }

  m.Recipients = Recipients;
  m.CCList = CCList;
  m.BCCList = BCCList;
  m.From = From;
  m.Subject = Subject;
  m.ExtraHeaders = FExtraHeaders;
  m.Priority = Priority;
  return m;
}

bool TmMailer::SaveToFile(const std::wstring& AFilename) {
  // Composing may throw too, for example over an attachment, so it stands inside the try. The
  // error list is left as it is.
  try {
    PrepareMessage().SaveToFile(AFilename);
    return true;
  } catch (...) {
    return false;
  }
}

bool TmMailer::Send() {
  if (FSending) return false;  // a send is running further up this thread
  FSending = true;
  // Runs on every way out of Send. It overwrites the provider's copy of the password before
  // emptying it and lets the next send start; the public Password field stays.
  struct TGuard {
    TmMailer* M;
    ~TGuard() {
      M->FProvider->Password.assign(M->FProvider->Password.size(), '\0');
      M->FProvider->Password.clear();
      M->FSending = false;
    }
  } guard{this};

  // Cleared only after the nested-call check, so that a refused call leaves the running send's
  // errors in place.
  FErrorList.clear();
  try {
    if (FSecureMode != stNone && !LoadTls()) {
      AddError(seNoSecure, kNoSecure);
      if (FLog.Active() && !FFailedFunctions.empty()) {
        FLog.Labelled(L"Error " + DateTimeToStr(Now()), kNoSecure);
        std::vector<std::wstring> names;
        for (const std::wstring& f : FFailedFunctions)
          if (std::find(names.begin(), names.end(), f) == names.end()) names.push_back(f);
        for (const std::wstring& f : names) FLog.Error(Format(L"Loading function %s failed", {f}));
      }
    } else {
      smtp::TMailMessage msg = PrepareMessage();
      FProvider->Username = WideToUtf8(UserId);
      FProvider->Password = WideToUtf8(Password);
      // Both parts are needed for a login; with either one empty the mail is sent without SASL.
      FClient.UseSasl = !UserId.empty() && !Password.empty();
      FClient.HeloName = HeloName;
      FClient.UseTLS = TlsUse(FSecureMode);
      FClient.Host = Host;
      // Only the low 16 bits count: 65561 becomes 25.
      FClient.Port = static_cast<uint16_t>(Port & 0xFFFF);
      FClient.SendTimeout = SendTimeout;
      try {
        // Encoded before connecting, so a message that cannot be built never opens a connection.
        std::string data = msg.Encode();
        FClient.Connect();
        try {
          FClient.Authenticate();
          FClient.Send(msg, data);
        } catch (...) {
          // Closes the session before the error travels on; otherwise the client would still be
          // connected when the next send starts.
          FClient.Disconnect();
          throw;
        }
        FClient.Disconnect();
      } catch (const smtp::EMailError& E) {
        // Mail errors keep their own text; any other exception reaches the outer handler and gets
        // the general one.
        AddError(seSmtp, E.Message);
      }
    }
  } catch (...) {
    AddError(seUnknown, kUnknownError);
  }
  // A refused recipient makes this false even when ContinueOnFailedRecipient let the mail go out
  // to the others.
  return FErrorList.empty();
}
