/*
 * Loads OpenSSL's libcrypto at run time and offers its EVP functions as a crypt provider.
 * LoadLibCrypto loads the DLL, fills a table of function pointers and fetches the algorithms once;
 * the provider then makes a separate EVP context for each cipher or hash. Those objects own their
 * context but only refer to the provider's function table, so the provider must outlive everything
 * it made. A failed load gives null, while a failed call later on throws ECryptError through Fail.
 */
#include "crypto_mail/crypto/LibCrypto.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Modules.h"
#include "platform/rtl/StrConv.h"
#include <algorithm>
#include <cstdio>
#include <vector>

#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#endif
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

// OpenSSL's parameter record (OSSL_PARAM) and the one type we pass.
struct TOsslParam {
  // Field order and types must match OpenSSL's own record, because libcrypto reads the array
  // directly.
  const char* Key;
  unsigned DataType;
  void* Data;
  size_t DataSize;
  size_t ReturnSize;
};
constexpr unsigned kOsslParamUtf8String = 4;
// The ReturnSize OpenSSL uses for a parameter that nothing has written to yet.
constexpr size_t kOsslParamUnmodified = static_cast<size_t>(-1);

// Signatures are declared by hand, with OpenSSL's objects as plain void pointers, so the compiler
// can't check them against the DLL. Member names must equal the exported names, since FN uses one
// name for both the lookup and the slot. A new function needs a member here and a line in BindAll.
struct TApi {
  void* (*EVP_CIPHER_fetch)(void* LibCtx, const char* Algorithm, const char* Properties);
  void (*EVP_CIPHER_free)(void* Cipher);
  void* (*EVP_CIPHER_CTX_new)();
  void (*EVP_CIPHER_CTX_free)(void* Ctx);
  int (*EVP_EncryptInit_ex2)(void* Ctx, const void* Cipher, const unsigned char* Key, const unsigned char* Iv,
                             const TOsslParam* Params);
  int (*EVP_CIPHER_CTX_set_padding)(void* Ctx, int Padding);
  int (*EVP_EncryptUpdate)(void* Ctx, unsigned char* Out, int* OutLen, const unsigned char* In, int InLen);
  void* (*EVP_MD_fetch)(void* LibCtx, const char* Algorithm, const char* Properties);
  void (*EVP_MD_free)(void* Md);
  void* (*EVP_MD_CTX_new)();
  void (*EVP_MD_CTX_free)(void* Ctx);
  int (*EVP_DigestInit_ex2)(void* Ctx, const void* Md, const TOsslParam* Params);
  int (*EVP_DigestUpdate)(void* Ctx, const void* Data, size_t Len);
  int (*EVP_DigestFinal_ex)(void* Ctx, unsigned char* Md, unsigned* Len);
  void* (*EVP_MAC_fetch)(void* LibCtx, const char* Algorithm, const char* Properties);
  void (*EVP_MAC_free)(void* Mac);
  void* (*EVP_MAC_CTX_new)(void* Mac);
  void (*EVP_MAC_CTX_free)(void* Ctx);
  int (*EVP_MAC_init)(void* Ctx, const unsigned char* Key, size_t KeyLen, const TOsslParam* Params);
  int (*EVP_MAC_update)(void* Ctx, const unsigned char* Data, size_t Len);
  int (*EVP_MAC_final)(void* Ctx, unsigned char* Out, size_t* OutLen, size_t OutSize);
  int (*PKCS5_PBKDF2_HMAC)(const char* Pass, int PassLen, const unsigned char* Salt, int SaltLen, int Iter,
                           const void* Md, int KeyLen, unsigned char* Out);
  void (*ERR_clear_error)();
};

template <class T>
bool Bind(HMODULE Module, const char* Name, T& Slot) {
  Slot = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(Module, Name)));
  return Slot != nullptr;
}

bool BindAll(HMODULE M, TApi& A) {
  // Each function is looked up even after a miss, and a single miss makes the result false. A DLL
  // lacking one of them is thus refused at load instead of failing later through a null pointer.
  bool Ok = true;
#define FN(name) Ok &= Bind(M, #name, A.name)
  FN(EVP_CIPHER_fetch);
  FN(EVP_CIPHER_free);
  FN(EVP_CIPHER_CTX_new);
  FN(EVP_CIPHER_CTX_free);
  FN(EVP_EncryptInit_ex2);
  FN(EVP_CIPHER_CTX_set_padding);
  FN(EVP_EncryptUpdate);
  FN(EVP_MD_fetch);
  FN(EVP_MD_free);
  FN(EVP_MD_CTX_new);
  FN(EVP_MD_CTX_free);
  FN(EVP_DigestInit_ex2);
  FN(EVP_DigestUpdate);
  FN(EVP_DigestFinal_ex);
  FN(EVP_MAC_fetch);
  FN(EVP_MAC_free);
  FN(EVP_MAC_CTX_new);
  FN(EVP_MAC_CTX_free);
  FN(EVP_MAC_init);
  FN(EVP_MAC_update);
  FN(EVP_MAC_final);
  FN(PKCS5_PBKDF2_HMAC);
  FN(ERR_clear_error);
#undef FN
  return Ok;
}

// EVP's lengths are int in places: data goes in pieces below that.
constexpr size_t kMaxPiece = size_t(1) << 30;

// Takes ownership of a context that NewAes finishes setting up with key and padding before handing
// the object out.
class TEvpAes final : public TAesCipher {
 public:
  TEvpAes(const TApi& A, void* Ctx) : FApi(A), FCtx(Ctx) {}
  ~TEvpAes() override { FApi.EVP_CIPHER_CTX_free(FCtx); }
  void Encrypt(const void* In, void* Out, size_t Len) override;

 private:
  const TApi& FApi;
  void* FCtx;
};

class TEvpSha1 final : public TSha1Hash {
 public:
  TEvpSha1(const TApi& A, void* Ctx) : FApi(A), FCtx(Ctx) {}
  ~TEvpSha1() override { FApi.EVP_MD_CTX_free(FCtx); }
  void Update(const void* Data, size_t Len) override;
  void Final(uint8_t* Digest20) override;

 private:
  const TApi& FApi;
  void* FCtx;
};

class TEvpHmac final : public TSha1Hash {
 public:
  TEvpHmac(const TApi& A, void* Ctx) : FApi(A), FCtx(Ctx) {}
  ~TEvpHmac() override { FApi.EVP_MAC_CTX_free(FCtx); }
  void Update(const void* Data, size_t Len) override;
  void Final(uint8_t* Digest20) override;

 private:
  const TApi& FApi;
  void* FCtx;
};

class TLibCryptoProvider final : public TCryptProvider {
 public:
  TLibCryptoProvider() = default;
  ~TLibCryptoProvider() override;
  bool Load(const std::wstring& Folder);

  TCryptProviderKind Kind() const override { return cpLibCrypto; }
  const wchar_t* Name() const override { return L"libcrypto"; }
  std::unique_ptr<TAesCipher> NewAes(const void* Key, unsigned Len) const override;
  std::unique_ptr<TSha1Hash> NewSha1() const override;
  std::unique_ptr<TSha1Hash> NewHmacSha1(const void* Key, size_t Len) const override;
  void Pbkdf2(const void* Pwd, size_t PwdLen, const void* Salt, size_t SaltLen, unsigned Iterations, void* Out,
              size_t OutLen) const override;

 private:
  TLibraryHandle FLib;
  TApi FApi{};
  // Indexed by key length as Len / 8 - 2.
  void* FAes[3] = {};  // AES-128, -192, -256 in ECB mode
  void* FSha1 = nullptr;
  void* FHmac = nullptr;
};

// Empties the calling thread's OpenSSL error queue before throwing, so that old entries don't turn
// up in a later, unrelated check.
[[noreturn]] void Fail(const TApi& A, const wchar_t* What) {
  A.ERR_clear_error();
  wchar_t Msg[160];
  std::swprintf(Msg, 160, L"Cryptographic provider: %ls failed (libcrypto)", What);
  throw ECryptError(Msg);
}

void TEvpAes::Encrypt(const void* In, void* Out, size_t Len) {
  const unsigned char* P = static_cast<const unsigned char*>(In);
  unsigned char* Q = static_cast<unsigned char*>(Out);
  while (Len > 0) {
    // A piece of 1 GiB fits an int and is a multiple of 16, so each call ends on a block boundary;
    // 3 GiB takes three calls.
    const int N = static_cast<int>(std::min(Len, kMaxPiece));
    int Done = 0;
    // With padding off, EVP holds back an incomplete last block: 20 bytes in give 16 out, Done
    // differs from N, and the call raises instead of losing the tail.
    if (FApi.EVP_EncryptUpdate(FCtx, Q, &Done, P, N) != 1 || Done != N) Fail(FApi, L"AES");
    P += N;
    Q += N;
    Len -= static_cast<size_t>(N);
  }
}

void TEvpSha1::Update(const void* Data, size_t Len) {
  // No splitting is needed, as this length is a size_t. Empty data skips the call, so Data may be
  // null then.
  if (Len > 0 && FApi.EVP_DigestUpdate(FCtx, Data, Len) != 1) Fail(FApi, L"SHA-1");
}

// The context is finished but not freed here; the destructor does that.
void TEvpSha1::Final(uint8_t* Digest20) {
  unsigned N = 0;
  if (FApi.EVP_DigestFinal_ex(FCtx, Digest20, &N) != 1 || N != Sha1DigestSize) Fail(FApi, L"SHA-1");
}

void TEvpHmac::Update(const void* Data, size_t Len) {
  if (Len > 0 && FApi.EVP_MAC_update(FCtx, static_cast<const unsigned char*>(Data), Len) != 1)
    Fail(FApi, L"HMAC-SHA1");
}

void TEvpHmac::Final(uint8_t* Digest20) {
  size_t N = 0;
  // The buffer size goes in as the limit, and the length that comes back must be exactly 20.
  if (FApi.EVP_MAC_final(FCtx, Digest20, &N, Sha1DigestSize) != 1 || N != Sha1DigestSize) Fail(FApi, L"HMAC-SHA1");
}

TLibCryptoProvider::~TLibCryptoProvider() {
  // The algorithms go before the library that made them.
  if (!FLib) return;
  for (void* C : FAes)
    if (C) FApi.EVP_CIPHER_free(C);
  if (FSha1) FApi.EVP_MD_free(FSha1);
  if (FHmac) FApi.EVP_MAC_free(FHmac);
}

// False means the provider can't be used and must be dropped; the destructor copes with whichever
// stage was reached.
bool TLibCryptoProvider::Load(const std::wstring& Folder) {
  std::wstring Dir = Folder.empty() ? ProgramFolder() : Folder;
  // Also guards Dir.back() below, which is undefined on an empty string.
  if (Dir.empty()) return false;
  // "C:\App" gets a backslash added, while "C:/App/" stays as it is.
  if (Dir.back() != L'\\' && Dir.back() != L'/') Dir += L'\\';
  FLib.reset(LoadLibraryByPath(Dir + LibCryptoDll));
  if (!FLib) return false;
  if (!BindAll(FLib.get(), FApi)) {
    // An empty FLib also makes the destructor return at once, so it never calls through an
    // incomplete table.
    FLib.reset();
    return false;
  }
  const char* AesNames[] = {"AES-128-ECB", "AES-192-ECB", "AES-256-ECB"};
  // Null library context and properties select OpenSSL's defaults. Fetching is a costly lookup, so
  // it is done once here and the results are shared by the contexts made later.
  for (int I = 0; I < 3; ++I) FAes[I] = FApi.EVP_CIPHER_fetch(nullptr, AesNames[I], nullptr);
  FSha1 = FApi.EVP_MD_fetch(nullptr, "SHA1", nullptr);
  FHmac = FApi.EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  // One missing algorithm fails the whole load; those that were fetched are released by the
  // destructor.
  const bool Ok = FAes[0] && FAes[1] && FAes[2] && FSha1 && FHmac;
  // A failed fetch leaves entries in the thread's error queue, so it is cleared whatever the
  // outcome.
  FApi.ERR_clear_error();
  return Ok;
}

std::unique_ptr<TAesCipher> TLibCryptoProvider::NewAes(const void* Key, unsigned Len) const {
  // The length also picks the array element below, so it is checked first: 16, 24 and 32 give 0, 1
  // and 2.
  if (Len != 16 && Len != 24 && Len != 32) Fail(FApi, L"AES key");
  void* Ctx = FApi.EVP_CIPHER_CTX_new();
  if (!Ctx) Fail(FApi, L"AES key");
  // From here the object owns Ctx, so a throw from Fail below frees it.
  auto Cipher = std::make_unique<TEvpAes>(FApi, Ctx);
  // Padding is switched off after the init, which makes output as long as input and leaves nothing
  // for a final call to deliver.
  if (FApi.EVP_EncryptInit_ex2(Ctx, FAes[Len / 8 - 2], static_cast<const unsigned char*>(Key), nullptr, nullptr) != 1 ||
      FApi.EVP_CIPHER_CTX_set_padding(Ctx, 0) != 1)
    Fail(FApi, L"AES key");
  return Cipher;
}

std::unique_ptr<TSha1Hash> TLibCryptoProvider::NewSha1() const {
  void* Ctx = FApi.EVP_MD_CTX_new();
  if (!Ctx) Fail(FApi, L"SHA-1");
  auto Hash = std::make_unique<TEvpSha1>(FApi, Ctx);
  if (FApi.EVP_DigestInit_ex2(Ctx, FSha1, nullptr) != 1) Fail(FApi, L"SHA-1");
  return Hash;
}

std::unique_ptr<TSha1Hash> TLibCryptoProvider::NewHmacSha1(const void* Key, size_t Len) const {
  // The context is tied to the HMAC algorithm at creation; which hash it runs on is set by the
  // parameters of the init.
  void* Ctx = FApi.EVP_MAC_CTX_new(FHmac);
  if (!Ctx) Fail(FApi, L"HMAC-SHA1");
  auto Hash = std::make_unique<TEvpHmac>(FApi, Ctx);
  // A writable array, because the record's Data pointer is not const.
  char Digest[] = "SHA1";
  // The size leaves out the terminating zero: sizeof is 5, so 4 is passed. The record with a null
  // key ends the list.
  const TOsslParam Params[] = {{"digest", kOsslParamUtf8String, Digest, sizeof(Digest) - 1, kOsslParamUnmodified},
                               {nullptr, 0, nullptr, 0, 0}};
  if (FApi.EVP_MAC_init(Ctx, static_cast<const unsigned char*>(Key), Len, Params) != 1) Fail(FApi, L"HMAC-SHA1");
  return Hash;
}

void TLibCryptoProvider::Pbkdf2(const void* Pwd, size_t PwdLen, const void* Salt, size_t SaltLen,
                                unsigned Iterations, void* Out, size_t OutLen) const {
  // Stands in for an empty salt, so that a null Salt is not passed on.
  const unsigned char NoSalt = 0;
  // This function takes int for the lengths and the iteration count, so callers must keep all four
  // values within int range.
  if (FApi.PKCS5_PBKDF2_HMAC(static_cast<const char*>(Pwd), static_cast<int>(PwdLen),
                             SaltLen ? static_cast<const unsigned char*>(Salt) : &NoSalt, static_cast<int>(SaltLen),
                             static_cast<int>(Iterations), FSha1, static_cast<int>(OutLen),
                             static_cast<unsigned char*>(Out)) != 1)
    Fail(FApi, L"PBKDF2");
}

}  // namespace

std::unique_ptr<TCryptProvider> LoadLibCrypto(const std::wstring& Folder) {
  auto P = std::make_unique<TLibCryptoProvider>();
  // On failure P goes out of scope, which releases whatever was fetched and the library with it.
  if (!P->Load(Folder)) return nullptr;
  return P;
}
