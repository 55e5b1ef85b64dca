/*
 * Uses OpenSSL, loaded from DLLs at run time, to run the client side of TLS on a socket that is
 * already connected. TTlsLibrary::Load fills a TApi table with function pointers, and a
 * TTlsSession makes its OpenSSL calls through it, holding the library by shared_ptr so that the
 * pointers stay valid. The session's constructor does the whole setup and handshake, so a
 * constructed session is ready for Read and Write. OpenSSL's error queue and the Winsock error are
 * shared state, which is why calls are bracketed by clearing the one and saving the other.
 */
#include "platform/smtp/Tls.h"
#include "platform/rtl/Modules.h"
#include "platform/rtl/StrConv.h"
#include "platform/smtp/MailError.h"
#include "platform/smtp/Socket.h"
#include <wincrypt.h>
#include <ws2tcpip.h>
#include <cstring>
#include <mutex>

#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#endif
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace smtp {

namespace {

// The few OpenSSL constants we use (ssl.h, tls1.h, x509_vfy.h).
constexpr int kSslCtrlSetTlsextHostname = 55;
constexpr int kTlsextNametypeHostName = 0;
constexpr int kSslCtrlSetMinProtoVersion = 123;
constexpr long kTls12Version = 0x0303;
constexpr int kSslVerifyPeer = 0x01;
constexpr int kSslFiletypePem = 1;
constexpr int kSslErrorSyscall = 5;
constexpr int kSslErrorZeroReturn = 6;
constexpr long kX509VOk = 0;
constexpr unsigned kX509CheckFlagNoPartialWildcards = 0x4;

using TPasswordCallback = int (*)(char* Buf, int Size, int RwFlag, void* User);

// Guards GDefaultFolder, so it can be set and read from different threads.
std::mutex GFolderLock;
std::wstring GDefaultFolder;

}  // namespace

// OpenSSL's types appear as void*, so its headers are not needed. Each member must bear the exact
// exported name, from which BindAll derives the lookup, and the exact signature, as Bind casts
// without any check.
struct TTlsLibrary::TApi {
  // libssl
  const void* (*TLS_client_method)();
  void* (*SSL_CTX_new)(const void* Method);
  void (*SSL_CTX_free)(void* Ctx);
  long (*SSL_CTX_ctrl)(void* Ctx, int Cmd, long Larg, void* Parg);
  void* (*SSL_CTX_get_cert_store)(const void* Ctx);
  void (*SSL_CTX_set_verify)(void* Ctx, int Mode, void* Callback);
  int (*SSL_CTX_load_verify_locations)(void* Ctx, const char* File, const char* Path);
  int (*SSL_CTX_use_certificate_chain_file)(void* Ctx, const char* File);
  int (*SSL_CTX_use_PrivateKey_file)(void* Ctx, const char* File, int Type);
  int (*SSL_CTX_check_private_key)(const void* Ctx);
  void (*SSL_CTX_set_default_passwd_cb)(void* Ctx, TPasswordCallback Callback);
  void (*SSL_CTX_set_default_passwd_cb_userdata)(void* Ctx, void* User);
  void* (*SSL_new)(void* Ctx);
  void (*SSL_free)(void* Ssl);
  int (*SSL_set_fd)(void* Ssl, int Fd);
  long (*SSL_ctrl)(void* Ssl, int Cmd, long Larg, void* Parg);
  void* (*SSL_get0_param)(void* Ssl);
  int (*SSL_connect)(void* Ssl);
  int (*SSL_read)(void* Ssl, void* Buf, int Num);
  int (*SSL_pending)(const void* Ssl);
  int (*SSL_write)(void* Ssl, const void* Buf, int Num);
  int (*SSL_shutdown)(void* Ssl);
  int (*SSL_get_error)(const void* Ssl, int Ret);
  long (*SSL_get_verify_result)(const void* Ssl);
  // libcrypto
  int (*X509_STORE_add_cert)(void* Store, void* X509);
  void* (*d2i_X509)(void** X509, const unsigned char** In, long Len);
  void (*X509_free)(void* X509);
  const char* (*X509_verify_cert_error_string)(long Code);
  unsigned long (*ERR_get_error)();
  void (*ERR_error_string_n)(unsigned long Code, char* Buf, size_t Len);
  void (*ERR_clear_error)();
  int (*X509_VERIFY_PARAM_set1_host)(void* Param, const char* Name, size_t Len);
  int (*X509_VERIFY_PARAM_set1_ip_asc)(void* Param, const char* Ip);
  void (*X509_VERIFY_PARAM_set_hostflags)(void* Param, unsigned Flags);
};

namespace {

// A missing function is noted and the binding goes on, so the caller gets the full list at once.
template <class T>
void Bind(HMODULE Module, const char* Name, T& Slot, std::vector<std::wstring>& Failed) {
  Slot = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(Module, Name)));
  if (!Slot) Failed.push_back(Utf8ToWide(Name));
}

bool BindAll(HMODULE Ssl, HMODULE Crypto, TTlsLibrary::TApi& A, std::vector<std::wstring>& Failed) {
  // The list may arrive with entries in it, so success means that this call added none.
  size_t before = Failed.size();
#define SSL_FN(name) Bind(Ssl, #name, A.name, Failed)
#define CRYPTO_FN(name) Bind(Crypto, #name, A.name, Failed)
  SSL_FN(TLS_client_method);
  SSL_FN(SSL_CTX_new);
  SSL_FN(SSL_CTX_free);
  SSL_FN(SSL_CTX_ctrl);
  SSL_FN(SSL_CTX_get_cert_store);
  SSL_FN(SSL_CTX_set_verify);
  SSL_FN(SSL_CTX_load_verify_locations);
  SSL_FN(SSL_CTX_use_certificate_chain_file);
  SSL_FN(SSL_CTX_use_PrivateKey_file);
  SSL_FN(SSL_CTX_check_private_key);
  SSL_FN(SSL_CTX_set_default_passwd_cb);
  SSL_FN(SSL_CTX_set_default_passwd_cb_userdata);
  SSL_FN(SSL_new);
  SSL_FN(SSL_free);
  SSL_FN(SSL_set_fd);
  SSL_FN(SSL_ctrl);
  SSL_FN(SSL_get0_param);
  SSL_FN(SSL_connect);
  SSL_FN(SSL_read);
  SSL_FN(SSL_pending);
  SSL_FN(SSL_write);
  SSL_FN(SSL_shutdown);
  SSL_FN(SSL_get_error);
  SSL_FN(SSL_get_verify_result);
  CRYPTO_FN(X509_STORE_add_cert);
  CRYPTO_FN(d2i_X509);
  CRYPTO_FN(X509_free);
  CRYPTO_FN(X509_verify_cert_error_string);
  CRYPTO_FN(ERR_get_error);
  CRYPTO_FN(ERR_error_string_n);
  CRYPTO_FN(ERR_clear_error);
  CRYPTO_FN(X509_VERIFY_PARAM_set1_host);
  CRYPTO_FN(X509_VERIFY_PARAM_set1_ip_asc);
  CRYPTO_FN(X509_VERIFY_PARAM_set_hostflags);
#undef SSL_FN
#undef CRYPTO_FN
  return Failed.size() == before;
}

}  // namespace

TTlsLibrary::TTlsLibrary() : FApi(std::make_unique<TApi>()) {}

TTlsLibrary::~TTlsLibrary() = default;

void TTlsLibrary::SetDefaultFolder(const std::wstring& Folder) {
  std::lock_guard<std::mutex> lock(GFolderLock);
  GDefaultFolder = Folder;
}

std::wstring TTlsLibrary::DefaultFolder() {
  {
    // The copy to return is made under the lock. Without a folder set, the program's own folder
    // serves.
    std::lock_guard<std::mutex> lock(GFolderLock);
    if (!GDefaultFolder.empty()) return GDefaultFolder;
  }
  return ProgramFolder();
}

// Returns null on failure. FailedFunctions gets entries only once both DLLs are loaded, so null
// with nothing added means that the folder or a DLL was the trouble.
std::shared_ptr<TTlsLibrary> TTlsLibrary::Load(const std::wstring& Folder, std::vector<std::wstring>& FailedFunctions) {
  std::wstring dir = Folder.empty() ? DefaultFolder() : Folder;
  if (dir.empty()) return nullptr;
  if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
  std::shared_ptr<TTlsLibrary> lib(new TTlsLibrary);
  // libcrypto first: libssl imports it by name and finds it loaded.
  lib->FCrypto.reset(LoadLibraryByPath(dir + CryptoDll));
  if (!lib->FCrypto) return nullptr;
  lib->FSsl.reset(LoadLibraryByPath(dir + SslDll));
  if (!lib->FSsl) return nullptr;
  if (!BindAll(lib->FSsl.get(), lib->FCrypto.get(), *lib->FApi, FailedFunctions)) return nullptr;
  return lib;
}

// Tries the library out by creating a context and freeing it again.
bool TTlsLibrary::CanCreateContext() const {
  void* ctx = FApi->SSL_CTX_new(FApi->TLS_client_method());
  if (!ctx) return false;
  FApi->SSL_CTX_free(ctx);
  return true;
}

// ---- session ----

namespace {

// User is the address of the session's FKeyPassword, registered in the constructor. The result is
// the password's length, without a terminating zero, or -1 for failure.
int PasswordCallback(char* Buf, int Size, int, void* User) {
  // Called inside OpenSSL: nothing may escape.
  try {
    auto* fn = static_cast<std::function<std::string()>*>(User);
    std::string pw = *fn ? (*fn)() : std::string();
    // A password longer than OpenSSL's buffer is refused, not cut, since a cut one would merely be
    // wrong.
    if (pw.size() > static_cast<size_t>(Size)) return -1;
    std::memcpy(Buf, pw.data(), pw.size());
    SecureZeroMemory(pw.data(), pw.size());
    return static_cast<int>(pw.size());
  } catch (...) {
    return -1;
  }
}

// Takes over Source and closes it. A store that could not be opened arrives as null and adds
// nothing.
void AddRoots(const TTlsLibrary::TApi& A, void* Store, HCERTSTORE Source) {
  if (!Source) return;
  PCCERT_CONTEXT c = nullptr;
  // Each call frees the context passed in, so the loop leaves none behind when it ends with null.
  while ((c = CertEnumCertificatesInStore(Source, c))) {
    // d2i_X509 advances the pointer it is given, hence a copy. A certificate it cannot parse is
    // skipped.
    const unsigned char* p = c->pbCertEncoded;
    if (void* x = A.d2i_X509(nullptr, &p, static_cast<long>(c->cbCertEncoded))) {
      A.X509_STORE_add_cert(Store, x);  // a duplicate is fine
      // The store holds its own reference, so ours is released whether or not the certificate was
      // added.
      A.X509_free(x);
    }
  }
  CertCloseStore(Source, 0);
}

// Tells a literal address from a name; the constructor checks the certificate differently for
// each.
bool IsIpAddress(const std::wstring& Host) {
  IN_ADDR v4;
  IN6_ADDR v6;
  return InetPtonW(AF_INET, Host.c_str(), &v4) == 1 || InetPtonW(AF_INET6, Host.c_str(), &v6) == 1;
}

std::wstring Quoted(const std::wstring& File) { return L"\"" + File + L"\""; }

}  // namespace

// FKeyPassword is a member because OpenSSL keeps its address for as long as the context lives.
TTlsSession::TTlsSession(std::shared_ptr<TTlsLibrary> Library, const TTlsOptions& Options, SOCKET Socket,
                         const std::wstring& HostName)
    : FLib(std::move(Library)), FKeyPassword(Options.KeyPassword) {
  const TTlsLibrary::TApi& A = FLib->Api();
  // Leaves the thread's error queue empty for later calls; the catch block below then frees what
  // was created.
  auto fail = [&](const std::wstring& Text) {
    A.ERR_clear_error();
    throw EMailError(Text);
  };
  try {
    A.ERR_clear_error();
    FCtx = A.SSL_CTX_new(A.TLS_client_method());
    if (!FCtx) fail(L"Error creating SSL context.");
    // Done through the general control call, because OpenSSL offers this setting as a macro, not
    // as an exported function. Versions below TLS 1.2 are refused.
    A.SSL_CTX_ctrl(FCtx, kSslCtrlSetMinProtoVersion, kTls12Version, nullptr);
    // Makes the handshake fail when the server's certificate does not verify. Without a callback,
    // OpenSSL's verdict stands.
    A.SSL_CTX_set_verify(FCtx, kSslVerifyPeer, nullptr);

    // Belongs to the context and must not be freed here.
    void* store = A.SSL_CTX_get_cert_store(FCtx);
    AddRoots(A, store, CertOpenSystemStoreW(0, L"ROOT"));
    // The user's own registry store as well: under Wine the "ROOT" view is
    // built once per process and misses roots added since.
    AddRoots(A, store,
             CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                           CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG,
                           L"Root"));
    // Parsing or adding roots may have left errors that have no bearing on the steps below.
    A.ERR_clear_error();

    // These roots add to those from Windows and do not replace them.
    if (!Options.RootFile.empty() &&
        A.SSL_CTX_load_verify_locations(FCtx, WideToUtf8(Options.RootFile).c_str(), nullptr) != 1)
      fail(L"Could not load the root certificates " + Quoted(Options.RootFile) + L".");
    if (!Options.CertFile.empty() &&
        A.SSL_CTX_use_certificate_chain_file(FCtx, WideToUtf8(Options.CertFile).c_str()) != 1)
      fail(L"Could not load the certificate " + Quoted(Options.CertFile) + L".");
    if (!Options.KeyFile.empty()) {
      // Has to be in place before the key file is read, since an encrypted key asks for its
      // password during that call.
      A.SSL_CTX_set_default_passwd_cb(FCtx, PasswordCallback);
      A.SSL_CTX_set_default_passwd_cb_userdata(FCtx, &FKeyPassword);
      if (A.SSL_CTX_use_PrivateKey_file(FCtx, WideToUtf8(Options.KeyFile).c_str(), kSslFiletypePem) != 1)
        fail(L"Could not load the private key " + Quoted(Options.KeyFile) + L".");
      if (A.SSL_CTX_check_private_key(FCtx) != 1)
        fail(L"The private key " + Quoted(Options.KeyFile) + L" does not match the certificate.");
    }

    FSsl = A.SSL_new(FCtx);
    if (!FSsl) fail(L"Error creating SSL session.");
    // The socket stays the caller's: freeing the session does not close it.
    A.SSL_set_fd(FSsl, static_cast<int>(Socket));
    std::string host = WideToUtf8(HostName);
    void* param = A.SSL_get0_param(FSsl);
    // An address is matched against the certificate's IP entries, and no server name is sent, as
    // that extension carries DNS names only.
    if (IsIpAddress(HostName)) {
      A.X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
      A.SSL_ctrl(FSsl, kSslCtrlSetTlsextHostname, kTlsextNametypeHostName, host.data());
      // A wildcard must fill its whole label: "*.example.com" may match, "m*.example.com" may not.
      A.X509_VERIFY_PARAM_set_hostflags(param, kX509CheckFlagNoPartialWildcards);
      A.X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    }

    int rc = A.SSL_connect(FSsl);
    if (rc != 1) {
      // Read at once, because later calls may change the thread's last error.
      int wsa = WSAGetLastError();
      // A certificate problem is reported first, as it says more than the general handshake error
      // that comes with it.
      long verify = A.SSL_get_verify_result(FSsl);
      if (verify != kX509VOk)
        fail(L"TLS negotiation failed: certificate verification failed: " +
             Utf8ToWide(A.X509_verify_cert_error_string(verify)) + L".");
      std::wstring why;
      // Looks for the most exact reason first: OpenSSL's queue, then the socket's error. With
      // neither, the server is taken to have hung up.
      if (unsigned long code = A.ERR_get_error()) {
        char buf[256] = {};
        A.ERR_error_string_n(code, buf, sizeof(buf));
        why = Utf8ToWide(buf);
      } else if (wsa == WSAETIMEDOUT) {
        why = L"Read timed out.";
      } else if (wsa) {
        why = SocketErrorText(wsa);
      } else {
        why = L"Connection closed by the server.";
      }
      fail(L"TLS negotiation failed: " + why);
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so both handles are
    // freed here.
    if (FSsl) A.SSL_free(FSsl);
    if (FCtx) A.SSL_CTX_free(FCtx);
    FSsl = FCtx = nullptr;
    throw;
  }
}

TTlsSession::~TTlsSession() {
  const TTlsLibrary::TApi& A = FLib->Api();
  if (FSsl) A.SSL_free(FSsl);
  if (FCtx) A.SSL_CTX_free(FCtx);
}

int TTlsSession::Read(void* Buffer, int Len) {
  const TTlsLibrary::TApi& A = FLib->Api();
  // SSL_get_error also looks at the queue, so an older entry would distort its answer.
  A.ERR_clear_error();
  int n = A.SSL_read(FSsl, Buffer, Len);
  if (n > 0) return n;
  int wsa = WSAGetLastError();
  int err = A.SSL_get_error(FSsl, n);
  // The peer ended TLS with a closing alert. ReadLine turns the 0 into its "Connection closed"
  // error.
  if (err == kSslErrorZeroReturn) return 0;
  if (err == kSslErrorSyscall && wsa == WSAETIMEDOUT) throw EMailError(L"Read timed out.");
  if (err == kSslErrorSyscall && wsa) throw EMailError(SocketErrorText(wsa));
  if (unsigned long code = A.ERR_get_error()) {
    char buf[256] = {};
    A.ERR_error_string_n(code, buf, sizeof(buf));
    A.ERR_clear_error();
    throw EMailError(L"TLS read error: " + Utf8ToWide(buf));
  }
  return 0;  // the peer closed the connection without a closing alert
}

// Counts bytes already decrypted, which a wait on the socket would not notice.
bool TTlsSession::Pending() const { return FLib->Api().SSL_pending(FSsl) > 0; }

void TTlsSession::Write(const void* Buffer, int Len) {
  const TTlsLibrary::TApi& A = FLib->Api();
  const char* p = static_cast<const char*>(Buffer);
  while (Len > 0) {
    A.ERR_clear_error();
    int n = A.SSL_write(FSsl, p, Len);
    if (n <= 0) {
      int wsa = WSAGetLastError();
      A.SSL_get_error(FSsl, n);
      A.ERR_clear_error();
      throw EMailError(wsa == WSAETIMEDOUT ? std::wstring(L"Write timed out.")
                                           : wsa ? SocketErrorText(wsa) : std::wstring(L"TLS write error."));
    }
    // Moves past what was taken: with 10 bytes left and 4 written, the next round offers 6.
    p += n;
    Len -= n;
  }
}

void TTlsSession::Shutdown() {
  const TTlsLibrary::TApi& A = FLib->Api();
  // Sends our closing alert without waiting for the peer's. The result is ignored because
  // TSmtpClient::Close drops the connection next.
  A.SSL_shutdown(FSsl);
  A.ERR_clear_error();
}

}  // namespace smtp
