/*
 * Implements the provider interface on Windows CNG and decides which provider the process uses.
 * The CNG algorithm handles are opened once in a static object, and each cipher or hash made from
 * them owns its own handle, freed by a small move-only wrapper. Set-up and data calls pass their
 * status through Check, which turns a failure into ECryptError. The choice of provider sits in one
 * atomic pointer, filled by the first CryptProvider call or by SelectCryptProvider, and read by
 * whoever sets up a context.
 */
#include "crypto_mail/crypto/CryptProvider.h"
#include "crypto_mail/crypto/LibCrypto.h"
#include <algorithm>
#include <atomic>
#include <cstdio>

TCngKey& TCngKey::operator=(TCngKey&& Other) noexcept {
  // Without this test a self-move would destroy the handle and then keep nothing.
  if (this != &Other) {
    Reset();
    FHandle = Other.FHandle;
    Other.FHandle = nullptr;
  }
  return *this;
}

// Leaves the handle null, so the destructor, Put and move assignment can run it again without
// destroying a handle twice.
void TCngKey::Reset() {
  if (FHandle) BCryptDestroyKey(FHandle);
  FHandle = nullptr;
}

TCngHash& TCngHash::operator=(TCngHash&& Other) noexcept {
  if (this != &Other) {
    Reset();
    FHandle = Other.FHandle;
    Other.FHandle = nullptr;
  }
  return *this;
}

void TCngHash::Reset() {
  if (FHandle) BCryptDestroyHash(FHandle);
  FHandle = nullptr;
}

namespace {

[[noreturn]] void Fail(const wchar_t* What, NTSTATUS Status) {
  wchar_t Msg[160];
  std::swprintf(Msg, 160, L"Cryptographic provider: %ls failed (0x%.8lx)", What,
                static_cast<unsigned long>(Status));
  throw ECryptError(Msg);
}

void Check(NTSTATUS Status, const wchar_t* What) {
  if (!BCRYPT_SUCCESS(Status)) Fail(What, Status);
}

// CNG declares even its input buffers as non-const PUCHAR, hence the const_cast.
PUCHAR Bytes(const void* P) { return static_cast<PUCHAR>(const_cast<void*>(P)); }

// CNG takes 32-bit lengths.
template <class F>
void InChunks(const void* Data, size_t Len, F Fn) {
  const uint8_t* P = static_cast<const uint8_t*>(Data);
  while (Len > 0) {
    // Pieces of 1 GiB are a multiple of 16, so a split never cuts an AES block: 2.5 GiB goes as 1,
    // 1 and 0.5 GiB. With Len 0, Fn is not called at all.
    ULONG N = static_cast<ULONG>(std::min<size_t>(Len, 0x40000000));
    Fn(P, N);
    P += N;
    Len -= N;
  }
}

class TCngAes final : public TAesCipher {
 public:
  TCngKey Key;
  void Encrypt(const void* In, void* Out, size_t Len) override {
    uint8_t* Q = static_cast<uint8_t*>(Out);
    InChunks(In, Len, [&](const uint8_t* P, ULONG N) {
      ULONG Done = 0;
      Check(BCryptEncrypt(Key.Get(), Bytes(P), N, nullptr, nullptr, 0, Q, N, &Done, 0), L"AES");
      // The call itself succeeded here, so the message carries status 0.
      if (Done != N) Fail(L"AES", 0);
      Q += N;
    });
  }
};

class TCngSha1 final : public TSha1Hash {
 public:
  TCngHash Hash;
  void Update(const void* Data, size_t Len) override {
    InChunks(Data, Len, [&](const uint8_t* P, ULONG N) { Check(BCryptHashData(Hash.Get(), Bytes(P), N, 0), L"SHA-1"); });
  }
  void Final(uint8_t* Digest20) override {
    Check(BCryptFinishHash(Hash.Get(), Digest20, Sha1DigestSize, 0), L"SHA-1");
    Hash.Reset();
  }
};

// The algorithm providers, opened once per process.
class TCngProvider final : public TCryptProvider {
 public:
  TCngProvider() {
    // A constructor that throws gets no destructor call, so the handles already opened are closed
    // here before the exception goes on.
    try {
      Check(BCryptOpenAlgorithmProvider(&FAes, BCRYPT_AES_ALGORITHM, nullptr, 0), L"AES");
      // Set on the algorithm handle before any key is made, because keys inherit the mode; CNG's
      // default for AES is CBC.
      Check(BCryptSetProperty(FAes, BCRYPT_CHAINING_MODE,
                              reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                              sizeof(BCRYPT_CHAIN_MODE_ECB), 0),
            L"AES-ECB");
      Check(BCryptOpenAlgorithmProvider(&FSha1, BCRYPT_SHA1_ALGORITHM, nullptr, 0), L"SHA-1");
      // The same SHA-1 algorithm opened with the HMAC flag: keyed hashes and PBKDF2 need this
      // handle, plain hashes use FSha1.
      Check(BCryptOpenAlgorithmProvider(&FHmac, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG),
            L"HMAC-SHA1");
    } catch (...) {
      Close();
      throw;
    }
  }
  ~TCngProvider() override { Close(); }

  TCryptProviderKind Kind() const override { return cpCng; }
  const wchar_t* Name() const override { return L"CNG"; }

  std::unique_ptr<TAesCipher> NewAes(const void* Key, unsigned Len) const override {
    auto C = std::make_unique<TCngAes>();
    Check(BCryptGenerateSymmetricKey(FAes, C->Key.Put(), nullptr, 0, Bytes(Key), Len, 0), L"AES key");
    return C;
  }
  std::unique_ptr<TSha1Hash> NewSha1() const override {
    auto H = std::make_unique<TCngSha1>();
    Check(BCryptCreateHash(FSha1, H->Hash.Put(), nullptr, 0, nullptr, 0, 0), L"SHA-1");
    return H;
  }
  std::unique_ptr<TSha1Hash> NewHmacSha1(const void* Key, size_t Len) const override {
    auto H = std::make_unique<TCngSha1>();
    Check(BCryptCreateHash(FHmac, H->Hash.Put(), nullptr, 0, Bytes(Key), static_cast<ULONG>(Len), 0), L"HMAC-SHA1");
    return H;
  }
  void Pbkdf2(const void* Pwd, size_t PwdLen, const void* Salt, size_t SaltLen, unsigned Iterations, void* Out,
              size_t OutLen) const override {
    // Gives an empty salt a real address, so a null Salt is not passed on.
    uint8_t NoSalt = 0;
    Check(BCryptDeriveKeyPBKDF2(FHmac, Bytes(Pwd), static_cast<ULONG>(PwdLen), SaltLen ? Bytes(Salt) : &NoSalt,
                                static_cast<ULONG>(SaltLen), Iterations, Bytes(Out), static_cast<ULONG>(OutLen), 0),
          L"PBKDF2");
  }

 private:
  void Close() {
    // Skips null handles, so it also works after a constructor that stopped halfway.
    for (BCRYPT_ALG_HANDLE* H : {&FAes, &FSha1, &FHmac}) {
      if (*H) BCryptCloseAlgorithmProvider(*H, 0);
      *H = nullptr;
    }
  }
  BCRYPT_ALG_HANDLE FAes = nullptr;
  BCRYPT_ALG_HANDLE FSha1 = nullptr;
  BCRYPT_ALG_HANDLE FHmac = nullptr;
};

std::atomic<const TCryptProvider*> GSelected{nullptr};

}  // namespace

const TCryptProvider& CngProvider() {
  // Opened at the first call, by one thread only; if the constructor throws, the next call tries
  // again.
  static const TCngProvider P;
  return P;
}

const TCryptProvider* LibCryptoProvider() {
  // Loaded once and kept until the process ends: contexts anywhere, static
  // ones included, may still hold objects it made.
  static const TCryptProvider* const P = LoadLibCrypto(L"").release();
  return P;
}

const TCryptProvider& CryptProvider() {
  if (const TCryptProvider* P = GSelected.load(std::memory_order_acquire)) return *P;
  const TCryptProvider* Lib = LibCryptoProvider();
  // CNG is opened here only when libcrypto did not load.
  const TCryptProvider* Chosen = Lib ? Lib : &CngProvider();
  const TCryptProvider* Expected = nullptr;
  // A selection made meanwhile stands.
  GSelected.compare_exchange_strong(Expected, Chosen, std::memory_order_acq_rel);
  // Reads the pointer again instead of returning Chosen: if another thread selected CNG after the
  // first load, the exchange fails and CNG is what comes back.
  return *GSelected.load(std::memory_order_acquire);
}

bool SelectCryptProvider(TCryptProviderKind Kind) {
  const TCryptProvider* P = Kind == cpLibCrypto ? LibCryptoProvider() : &CngProvider();
  if (!P) return false;
  GSelected.store(P, std::memory_order_release);
  return true;
}
