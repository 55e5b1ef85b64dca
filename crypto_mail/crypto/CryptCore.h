// Primitives under the stream encryption: AES encryption, SHA-1, HMAC-SHA1
// and PBKDF2-HMAC-SHA1, the counter-mode file-encryption core that ties them
// together (salt, 2-byte password verifier, AES-CTR with a little-endian
// counter, 10-byte HMAC), and a random generator built on the SHA-1
// compression function.
//
// The standard algorithms come from a provider (CryptProvider.h): libcrypto
// when it is there, CNG otherwise; key derivation is always CNG's. Contexts are plain records owned by their
// callers; the provider objects they hold are released when the context is
// destroyed or re-initialised, and key material is wiped. A provider call
// that fails (never expected) raises ECryptError; nothing continues with a
// bad key.
#pragma once
#include "crypto_mail/crypto/CryptProvider.h"
#include <cstddef>
#include <cstdint>
#include <memory>

// ---- AES (encryption only; counter mode needs no decryption) ----
struct TAesContext {
  std::unique_ptr<TAesCipher> Cipher;
  int Rounds = 0;       // 10, 12 or 14; 0 = no key
  bool Encrypt = false;  // holds an encryption key
};

// Key lengths 16, 24, 32 in bytes or 128, 192, 256 in bits; false for any
// other length, which leaves the context without a key.
bool AesSetEncryptKey(const void* Key, unsigned KeyLen, TAesContext& Ctx);
// One 16-byte block; false (no output) when the context holds no key.
bool AesEncryptBlock(const uint8_t* In16, uint8_t* Out16, TAesContext& Ctx);

// ---- SHA-1 ----
struct TSha1Context {
  std::unique_ptr<TSha1Hash> Hash;
};

void Sha1Init(TSha1Context& Ctx);
void Sha1Update(const void* Data, size_t Len, TSha1Context& Ctx);
// Writes the digest and leaves the context empty (Sha1Init starts anew).
void Sha1Final(uint8_t* Digest20, TSha1Context& Ctx);
// The bare compression function on one 64-byte block (read as big-endian
// words) and five chaining words, as the random generator uses it.
void Sha1Compress(uint32_t* H5, const uint8_t* Block64);

// ---- HMAC-SHA1 ----
constexpr uint32_t HmacKeyClosed = 0xFFFFFFFF;  // KeyLen once data has started

struct THmacSha1Context {
  uint8_t Key[64] = {};
  uint32_t KeyLen = 0;    // key bytes so far, HmacKeyClosed after the first data
  TSha1Context KeyHash;   // running hash of a key longer than 64 bytes
  std::unique_ptr<TSha1Hash> Mac;
};

void HmacSha1Init(THmacSha1Context& Ctx);
// Appends key bytes; ignored once data has started.
void HmacSha1SetKey(const void* Key, size_t Len, THmacSha1Context& Ctx);
void HmacSha1Update(const void* Data, size_t Len, THmacSha1Context& Ctx);
// Writes the first MacLen (at most 20) bytes of the code; a context that saw
// no data closes its key first, so the code of empty data is right.
void HmacSha1Final(uint8_t* Mac, unsigned MacLen, THmacSha1Context& Ctx);

// ---- PBKDF2-HMAC-SHA1 ----
void DeriveKeyMaterial(const void* Pwd, size_t PwdLen, const void* Salt, size_t SaltLen,
                       unsigned Iterations, void* Out, size_t OutLen);

// ---- File-encryption core ----
constexpr unsigned FCryptMaxPwdLen = 128;
constexpr unsigned FCryptMacLen = 10;
constexpr unsigned FCryptVerifierLen = 2;
constexpr unsigned FCryptIterations = 1000;
constexpr int FCryptPwdTooLong = -100;
constexpr int FCryptBadMode = -101;
// Key stream is made this many bytes at a time: one AES call over a buffer
// of consecutive counter blocks.
constexpr unsigned FCryptKeyStreamSize = 4096;

constexpr unsigned FCryptKeyLen(int Mode) { return 8 * Mode + 8; }
constexpr unsigned FCryptSaltLen(int Mode) { return 4 * Mode + 4; }

struct TFCryptContext {
  TFCryptContext() = default;
  ~TFCryptContext();
  TFCryptContext(const TFCryptContext&) = delete;
  TFCryptContext& operator=(const TFCryptContext&) = delete;

  uint8_t Counter[16] = {};
  uint8_t KeyStream[FCryptKeyStreamSize] = {};
  TAesContext Aes;
  THmacSha1Context Hmac;
  unsigned Pos = FCryptKeyStreamSize;  // FCryptKeyStreamSize: no key-stream bytes left
  unsigned PwdLen = 0;
  int Mode = 0;
};

// 0, FCryptPwdTooLong or FCryptBadMode. Salt has FCryptSaltLen(Mode) bytes.
int FCryptInit(int Mode, const void* Pwd, unsigned PwdLen, const void* Salt, uint8_t* Verifier2,
               TFCryptContext& Ctx);
void FCryptKeyStream(void* Data, size_t Len, TFCryptContext& Ctx);
void FCryptEncrypt(void* Data, size_t Len, TFCryptContext& Ctx);
void FCryptDecrypt(void* Data, size_t Len, TFCryptContext& Ctx);
// Writes the 10-byte authentication code; returns 10.
unsigned FCryptEnd(uint8_t* Mac, TFCryptContext& Ctx);

// ---- Random generator ----
constexpr unsigned PrngPoolSize = 260;  // 13 SHA-1 digests, the first multiple of 20 >= 256

// Writes up to Len bytes of entropy and returns how many (at least 1).
using TEntropyFunction = unsigned (*)(void* Buffer, unsigned Len);

struct TPrngContext {
  uint8_t Pool[PrngPoolSize];
  uint8_t Output[PrngPoolSize];
  unsigned Pos;  // read position in Output
  TEntropyFunction Entropy;
};

// min(Len, 8) bytes of the high-resolution performance counter.
unsigned PerformanceCounterEntropy(void* Buffer, unsigned Len);
// Len bytes of the system's random generator (BCryptGenRandom); the
// performance counter only if that ever fails.
unsigned SystemEntropy(void* Buffer, unsigned Len);

void PrngInit(TEntropyFunction Entropy, TPrngContext& Ctx);
void PrngRandomBytes(void* Out, size_t Len, TPrngContext& Ctx);
void PrngClear(TPrngContext& Ctx);
