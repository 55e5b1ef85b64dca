// The providers of the standard algorithms under the stream encryption:
// AES encryption of whole blocks, SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1.
//
// Two providers give the same bytes: OpenSSL's libcrypto (its EVP interface,
// the DLL loaded at run time from the program's folder, see LibCrypto.h) and
// Windows CNG (bcrypt). libcrypto is preferred: under Wine, CNG sets AES up
// and tears it down for every 16-byte block. The provider is chosen once per
// process at its first use; SelectCryptProvider changes it for the contexts
// set up afterwards (tests, benchmarks). A context keeps the provider it was
// set up with.
//
// Provider objects are safe to share between threads; the ciphers and hashes
// they make serve one thread at a time. A provider call that fails (never
// expected) raises ECryptError.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"
#include <bcrypt.h>
#include <cstddef>
#include <cstdint>
#include <memory>

class ECryptError : public Exception {
 public:
  using Exception::Exception;
};

// Owned CNG objects: movable, not copyable.
class TCngKey {
 public:
  TCngKey() = default;
  ~TCngKey() { Reset(); }
  TCngKey(TCngKey&& Other) noexcept : FHandle(Other.FHandle) { Other.FHandle = nullptr; }
  TCngKey& operator=(TCngKey&& Other) noexcept;
  TCngKey(const TCngKey&) = delete;
  TCngKey& operator=(const TCngKey&) = delete;
  BCRYPT_KEY_HANDLE Get() const { return FHandle; }
  BCRYPT_KEY_HANDLE* Put() { Reset(); return &FHandle; }
  void Reset();

 private:
  BCRYPT_KEY_HANDLE FHandle = nullptr;
};

class TCngHash {
 public:
  TCngHash() = default;
  ~TCngHash() { Reset(); }
  TCngHash(TCngHash&& Other) noexcept : FHandle(Other.FHandle) { Other.FHandle = nullptr; }
  TCngHash& operator=(TCngHash&& Other) noexcept;
  TCngHash(const TCngHash&) = delete;
  TCngHash& operator=(const TCngHash&) = delete;
  BCRYPT_HASH_HANDLE Get() const { return FHandle; }
  BCRYPT_HASH_HANDLE* Put() { Reset(); return &FHandle; }
  void Reset();

 private:
  BCRYPT_HASH_HANDLE FHandle = nullptr;
};

constexpr unsigned Sha1DigestSize = 20;

// AES under one key, encrypting whole blocks independently (ECB).
class TAesCipher {
 public:
  virtual ~TAesCipher() = default;
  // Len is a multiple of 16; In and Out may be the same buffer.
  virtual void Encrypt(const void* In, void* Out, size_t Len) = 0;
};

// A running SHA-1 or HMAC-SHA1.
class TSha1Hash {
 public:
  virtual ~TSha1Hash() = default;
  virtual void Update(const void* Data, size_t Len) = 0;
  // The 20-byte result; the object is used up.
  virtual void Final(uint8_t* Digest20) = 0;
};

enum TCryptProviderKind { cpCng, cpLibCrypto };

class TCryptProvider {
 public:
  virtual ~TCryptProvider() = default;
  virtual TCryptProviderKind Kind() const = 0;
  virtual const wchar_t* Name() const = 0;
  // Key of 16, 24 or 32 bytes.
  virtual std::unique_ptr<TAesCipher> NewAes(const void* Key, unsigned Len) const = 0;
  virtual std::unique_ptr<TSha1Hash> NewSha1() const = 0;
  // Key of 1 to 64 bytes (a longer one is hashed by the caller, an empty one
  // equals a single zero byte).
  virtual std::unique_ptr<TSha1Hash> NewHmacSha1(const void* Key, size_t Len) const = 0;
  // PBKDF2-HMAC-SHA1 with a password of at least one byte (as for the HMAC
  // key above). The core derives with CNG's; the other is there to compare.
  virtual void Pbkdf2(const void* Pwd, size_t PwdLen, const void* Salt, size_t SaltLen,
                      unsigned Iterations, void* Out, size_t OutLen) const = 0;
};

// The provider of the contexts set up now: libcrypto when it loads from the
// program's folder, CNG otherwise (chosen at the first call).
const TCryptProvider& CryptProvider();
// The providers themselves; LibCryptoProvider is null when libcrypto is not
// there or lacks a function used.
const TCryptProvider& CngProvider();
const TCryptProvider* LibCryptoProvider();
// Makes Kind the provider of the contexts set up from now on; false, with
// nothing changed, when that provider is not available.
bool SelectCryptProvider(TCryptProviderKind Kind);
