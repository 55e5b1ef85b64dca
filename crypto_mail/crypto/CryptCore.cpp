/*
 * Supplies the primitives behind the encrypted streams: AES in counter mode, HMAC-SHA1 over the
 * ciphertext, key derivation and a pooled random generator. FCryptInit derives all keys from
 * password and salt into one TFCryptContext; FCryptEncrypt or FCryptDecrypt then advance its key
 * stream and its HMAC together, and FCryptEnd delivers the code. Data must therefore pass in
 * stream order, and each stream needs its own FCryptInit. The random generator keeps separate
 * state and has to be started by PrngInit.
 */
#include "crypto_mail/crypto/CryptCore.h"
#include <algorithm>
#include <cstring>

namespace {

// Works in steps of eight bytes and finishes the rest singly. The memcpy calls allow any alignment
// of Data and Key.
void XorBytes(uint8_t* Data, const uint8_t* Key, size_t Len) {
  size_t I = 0;
  for (; I + 8 <= Len; I += 8) {
    uint64_t A, B;
    std::memcpy(&A, Data + I, 8);
    std::memcpy(&B, Key + I, 8);
    A ^= B;
    std::memcpy(Data + I, &A, 8);
  }
  for (; I < Len; ++I) Data[I] ^= Key[I];
}

// A hash used before its init or after its final.
TSha1Hash& Running(const std::unique_ptr<TSha1Hash>& Hash, const wchar_t* What) {
  if (!Hash) throw ECryptError(std::wstring(What) + L" used without being started");
  return *Hash;
}

// N must be 1 to 31: for 0 the right shift would be by 32, which is undefined.
uint32_t Rol(uint32_t X, int N) { return (X << N) | (X >> (32 - N)); }

uint32_t LoadLE32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

void StoreLE32(uint8_t* P, uint32_t V) {
  for (int I = 0; I < 4; ++I) P[I] = static_cast<uint8_t>(V >> (8 * I));
}

}  // namespace

// ---- AES ----

bool AesSetEncryptKey(const void* Key, unsigned KeyLen, TAesContext& Ctx) {
  // Cleared first and marked usable last, so a refused length or an exception from the provider
  // leaves a context that AesEncryptBlock rejects.
  Ctx.Cipher.reset();
  Ctx.Rounds = 0;
  Ctx.Encrypt = false;
  // The length may come in bits or bytes: 128 and 16 both mean a 16-byte key.
  unsigned Len = (KeyLen == 128 || KeyLen == 192 || KeyLen == 256) ? KeyLen / 8 : KeyLen;
  if (Len != 16 && Len != 24 && Len != 32) return false;
  Ctx.Cipher = CryptProvider().NewAes(Key, Len);
  // 10, 12 or 14 rounds for 16, 24 or 32 bytes.
  Ctx.Rounds = static_cast<int>(Len / 4 + 6);
  Ctx.Encrypt = true;
  return true;
}

bool AesEncryptBlock(const uint8_t* In16, uint8_t* Out16, TAesContext& Ctx) {
  if (!Ctx.Encrypt) return false;
  Ctx.Cipher->Encrypt(In16, Out16, 16);
  return true;
}

// ---- SHA-1 ----

void Sha1Init(TSha1Context& Ctx) { Ctx.Hash = CryptProvider().NewSha1(); }

void Sha1Update(const void* Data, size_t Len, TSha1Context& Ctx) { Running(Ctx.Hash, L"SHA-1").Update(Data, Len); }

void Sha1Final(uint8_t* Digest20, TSha1Context& Ctx) {
  Running(Ctx.Hash, L"SHA-1").Final(Digest20);
  // Ends this hash: a further update or final throws until Sha1Init starts a new one.
  Ctx.Hash.reset();
}

// Folds one 64-byte block into the five words of H. It adds no padding and no message length,
// which lets PrngMixPool chain it in its own way.
void Sha1Compress(uint32_t* H, const uint8_t* Block) {
  uint32_t W[80];
  for (int T = 0; T < 16; ++T)
    W[T] = uint32_t(Block[4 * T]) << 24 | uint32_t(Block[4 * T + 1]) << 16 |
           uint32_t(Block[4 * T + 2]) << 8 | uint32_t(Block[4 * T + 3]);
  for (int T = 16; T < 80; ++T) W[T] = Rol(W[T - 3] ^ W[T - 8] ^ W[T - 14] ^ W[T - 16], 1);
  uint32_t A = H[0], B = H[1], C = H[2], D = H[3], E = H[4];
  for (int T = 0; T < 80; ++T) {
    uint32_t F, K;
    if (T < 20) {
      F = (B & C) | (~B & D);
      K = 0x5A827999;
    } else if (T < 40) {
      F = B ^ C ^ D;
      K = 0x6ED9EBA1;
    } else if (T < 60) {
      F = (B & C) | (B & D) | (C & D);
      K = 0x8F1BBCDC;
    } else {
      F = B ^ C ^ D;
      K = 0xCA62C1D6;
    }
    uint32_t Tmp = Rol(A, 5) + F + E + K + W[T];
    E = D;
    D = C;
    C = Rol(B, 30);
    B = A;
    A = Tmp;
  }
  H[0] += A;
  H[1] += B;
  H[2] += C;
  H[3] += D;
  H[4] += E;
}

// ---- HMAC-SHA1 ----

void HmacSha1Init(THmacSha1Context& Ctx) {
  SecureZeroMemory(Ctx.Key, sizeof(Ctx.Key));
  Ctx.KeyLen = 0;
  Ctx.KeyHash.Hash.reset();
  Ctx.Mac.reset();
}

void HmacSha1SetKey(const void* Key, size_t Len, THmacSha1Context& Ctx) {
  // Pieces from several calls are joined to one key. Once the first data has closed the key, later
  // pieces are ignored.
  if (Ctx.KeyLen == HmacKeyClosed || Len == 0) return;
  if (Ctx.KeyLen + Len <= sizeof(Ctx.Key)) {
    std::memcpy(Ctx.Key + Ctx.KeyLen, Key, Len);
    Ctx.KeyLen += static_cast<uint32_t>(Len);
    return;
  }
  // Beyond one block the key is replaced by its digest: hash it as it comes.
  if (Ctx.KeyLen <= sizeof(Ctx.Key)) {
    // The bytes gathered so far must enter the hash before the new piece.
    Sha1Init(Ctx.KeyHash);
    Sha1Update(Ctx.Key, Ctx.KeyLen, Ctx.KeyHash);
  }
  Sha1Update(Key, Len, Ctx.KeyHash);
  // Held below HmacKeyClosed, so that a very long key cannot look like a closed one.
  Ctx.KeyLen = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(Ctx.KeyLen) + Len, HmacKeyClosed - 1));
}

namespace {

// Turns the gathered key into the running HMAC at the first update or final; later calls return at
// once.
void CloseKey(THmacSha1Context& Ctx) {
  if (Ctx.KeyLen == HmacKeyClosed) return;
  size_t Len = Ctx.KeyLen;
  if (Len > sizeof(Ctx.Key)) {
    Sha1Final(Ctx.Key, Ctx.KeyHash);
    Len = Sha1DigestSize;
  }
  // The key is padded with zeros to one block, so an empty key equals a
  // single zero byte (which the provider accepts everywhere).
  const uint8_t Zero = 0;
  Ctx.Mac = CryptProvider().NewHmacSha1(Len ? Ctx.Key : &Zero, Len ? Len : 1);
  // The HMAC object has taken the key by now, so this copy can go.
  SecureZeroMemory(Ctx.Key, sizeof(Ctx.Key));
  Ctx.KeyLen = HmacKeyClosed;
}

}  // namespace

void HmacSha1Update(const void* Data, size_t Len, THmacSha1Context& Ctx) {
  // Closes the key even when Len is 0.
  CloseKey(Ctx);
  if (Len > 0) Running(Ctx.Mac, L"HMAC-SHA1").Update(Data, Len);
}

void HmacSha1Final(uint8_t* Mac, unsigned MacLen, THmacSha1Context& Ctx) {
  // Needed here too: without any update this gives the code of an empty message.
  CloseKey(Ctx);
  uint8_t Full[Sha1DigestSize];
  Running(Ctx.Mac, L"HMAC-SHA1").Final(Full);
  Ctx.Mac.reset();
  // A shorter code is the start of the full digest; a MacLen above 20 still copies 20 bytes.
  std::memcpy(Mac, Full, std::min<unsigned>(MacLen, sizeof(Full)));
  SecureZeroMemory(Full, sizeof(Full));
}

// ---- PBKDF2 ----

void DeriveKeyMaterial(const void* Pwd, size_t PwdLen, const void* Salt, size_t SaltLen,
                       unsigned Iterations, void* Out, size_t OutLen) {
  // CNG's whatever the provider: libcrypto's is no faster under Wine (see
  // the encryption benchmark). The password is the HMAC key: an empty one
  // equals a single zero byte.
  const uint8_t Zero = 0;
  CngProvider().Pbkdf2(PwdLen ? Pwd : &Zero, PwdLen ? PwdLen : 1, Salt, SaltLen, Iterations, Out, OutLen);
}

// ---- File-encryption core ----

TFCryptContext::~TFCryptContext() {
  SecureZeroMemory(Counter, sizeof(Counter));
  SecureZeroMemory(KeyStream, sizeof(KeyStream));
}

int FCryptInit(int Mode, const void* Pwd, unsigned PwdLen, const void* Salt, uint8_t* Verifier2,
               TFCryptContext& Ctx) {
  // Both checks come before the context is touched, so a refused call leaves it as it was.
  if (PwdLen > FCryptMaxPwdLen) return FCryptPwdTooLong;
  if (Mode < 1 || Mode > 3) return FCryptBadMode;
  Ctx.Mode = Mode;
  Ctx.PwdLen = PwdLen;
  const unsigned K = FCryptKeyLen(Mode);
  // Sized for the longest key. With K = 16, bytes 0 to 15 are the AES key, 16 to 31 the HMAC key,
  // and 32 and 33 the verifier.
  uint8_t Material[2 * 32 + 2];
  DeriveKeyMaterial(Pwd, PwdLen, Salt, FCryptSaltLen(Mode), FCryptIterations, Material, 2 * K + 2);
  // Marks the key stream as used up, so the first byte of data triggers a refill.
  Ctx.Pos = FCryptKeyStreamSize;
  std::memset(Ctx.Counter, 0, sizeof(Ctx.Counter));
  AesSetEncryptKey(Material, K, Ctx.Aes);
  HmacSha1Init(Ctx.Hmac);
  HmacSha1SetKey(Material + K, K, Ctx.Hmac);
  Verifier2[0] = Material[2 * K];
  Verifier2[1] = Material[2 * K + 1];
  SecureZeroMemory(Material, sizeof(Material));
  return 0;
}

namespace {

// Lays out the next counter blocks (bytes 0-7 a little-endian 64-bit number,
// incremented before each block; bytes 8-15 zero) and encrypts them at once.
void RefillKeyStream(TFCryptContext& Ctx) {
  if (!Ctx.Aes.Encrypt) throw ECryptError(L"Encryption core used without a key");
  uint64_t Value = 0;
  // Reads the counter from its highest byte down, as it is stored little-endian.
  for (int I = 7; I >= 0; --I) Value = Value << 8 | Ctx.Counter[I];
  for (unsigned Off = 0; Off < FCryptKeyStreamSize; Off += 16) {
    // Counting before use makes the first block of a stream number 1, not 0. Later refills carry
    // on from the last number, so no block of the key stream repeats.
    ++Value;
    for (int I = 0; I < 8; ++I) Ctx.KeyStream[Off + I] = static_cast<uint8_t>(Value >> (8 * I));
    std::memset(Ctx.KeyStream + Off + 8, 0, 8);
  }
  // The last counter must be saved before the next line, which encrypts the blocks in place and
  // overwrites them.
  std::memcpy(Ctx.Counter, Ctx.KeyStream + FCryptKeyStreamSize - 16, 16);
  Ctx.Aes.Cipher->Encrypt(Ctx.KeyStream, Ctx.KeyStream, FCryptKeyStreamSize);
  Ctx.Pos = 0;
}

}  // namespace

// Pos outlives the call, so the split into calls does not matter: 5 bytes and then 11 give the
// same result as 16 at once. XOR is its own inverse, so the same code encrypts and decrypts.
void FCryptKeyStream(void* Data, size_t Len, TFCryptContext& Ctx) {
  uint8_t* P = static_cast<uint8_t*>(Data);
  while (Len > 0) {
    if (Ctx.Pos >= FCryptKeyStreamSize) RefillKeyStream(Ctx);
    size_t N = std::min<size_t>(Len, FCryptKeyStreamSize - Ctx.Pos);
    XorBytes(P, Ctx.KeyStream + Ctx.Pos, N);
    P += N;
    Len -= N;
    Ctx.Pos += static_cast<unsigned>(N);
  }
}

void FCryptEncrypt(void* Data, size_t Len, TFCryptContext& Ctx) {
  // The code covers the ciphertext, so encryption comes before the HMAC here and after it in
  // FCryptDecrypt. Swapping either order would make the two sides disagree.
  FCryptKeyStream(Data, Len, Ctx);
  HmacSha1Update(Data, Len, Ctx.Hmac);
}

void FCryptDecrypt(void* Data, size_t Len, TFCryptContext& Ctx) {
  HmacSha1Update(Data, Len, Ctx.Hmac);
  FCryptKeyStream(Data, Len, Ctx);
}

unsigned FCryptEnd(uint8_t* Mac, TFCryptContext& Ctx) {
  HmacSha1Final(Mac, FCryptMacLen, Ctx.Hmac);
  return FCryptMacLen;
}

// ---- Random generator ----

unsigned PerformanceCounterEntropy(void* Buffer, unsigned Len) {
  LARGE_INTEGER Counter;
  if (!QueryPerformanceCounter(&Counter)) {
    Counter.LowPart = GetTickCount();
    Counter.HighPart = 0;
  }
  // The counter has 8 bytes, so a longer request is filled in part, and the caller has to ask
  // again for the rest.
  unsigned N = std::min(Len, 8u);
  std::memcpy(Buffer, &Counter.QuadPart, N);
  return N;
}

unsigned SystemEntropy(void* Buffer, unsigned Len) {
  if (BCRYPT_SUCCESS(BCryptGenRandom(nullptr, static_cast<PUCHAR>(Buffer), Len,
                                     BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return Len;
  // May deliver fewer than Len bytes; PrngRefresh goes by the returned count.
  return PerformanceCounterEntropy(Buffer, Len);
}

namespace {

// Each 20-byte slice becomes the SHA-1 compression of the 64 bytes from it
// on (the buffer seen as a ring), chained from the 20 bytes before it.
void PrngMixPool(uint8_t* Buf) {
  for (unsigned I = 0; I < PrngPoolSize; I += Sha1DigestSize) {
    // The slice before the first is the last one; adding the pool size keeps the unsigned
    // difference from wrapping. Slices are replaced in place, so later ones already build on mixed
    // bytes.
    const unsigned Prev = (I + PrngPoolSize - Sha1DigestSize) % PrngPoolSize;
    uint32_t H[5];
    for (int K = 0; K < 5; ++K) H[K] = LoadLE32(Buf + Prev + 4 * K);
    uint8_t Block[64];
    for (unsigned K = 0; K < 64; ++K) Block[K] = Buf[(I + K) % PrngPoolSize];
    Sha1Compress(H, Block);
    for (int K = 0; K < 5; ++K) StoreLE32(Buf + I + 4 * K, H[K]);
  }
}

void PrngRefresh(TPrngContext& Ctx) {
  // The old pool becomes the next output, and the new pool is made from fresh entropy and the
  // complement of the old one. Both are mixed afterwards, so they do not stay plain copies of each
  // other's input.
  std::memcpy(Ctx.Output, Ctx.Pool, PrngPoolSize);
  unsigned Done = 0;
  while (Done < PrngPoolSize) {
    unsigned N = Ctx.Entropy(Ctx.Pool + Done, PrngPoolSize - Done);
    // A source that reports nothing still moves on, so the loop always ends.
    Done += std::clamp(N, 1u, PrngPoolSize - Done);
  }
  for (unsigned I = 0; I < PrngPoolSize; ++I) Ctx.Pool[I] ^= static_cast<uint8_t>(~Ctx.Output[I]);
  PrngMixPool(Ctx.Pool);
  PrngMixPool(Ctx.Output);
}

}  // namespace

void PrngInit(TEntropyFunction Entropy, TPrngContext& Ctx) {
  // Clears the whole context, so Entropy has to be set after it.
  std::memset(&Ctx, 0, sizeof(Ctx));
  Ctx.Entropy = Entropy;
  PrngRefresh(Ctx);
  for (int I = 0; I < 20; ++I) PrngMixPool(Ctx.Pool);
  // The first refresh made its output from the zeroed pool, the same in every run. This one
  // replaces it with output that depends on the entropy gathered above.
  PrngRefresh(Ctx);
  Ctx.Pos = 0;
}

void PrngRandomBytes(void* Out, size_t Len, TPrngContext& Ctx) {
  uint8_t* P = static_cast<uint8_t*>(Out);
  while (Len > 0) {
    size_t N = std::min<size_t>(Len, PrngPoolSize - Ctx.Pos);
    std::memcpy(P, Ctx.Output + Ctx.Pos, N);
    P += N;
    Len -= N;
    Ctx.Pos += static_cast<unsigned>(N);
    // Renewed as soon as it is used up, so Pos stays below the pool size between calls and no
    // output byte is handed out twice.
    if (Ctx.Pos == PrngPoolSize) {
      PrngRefresh(Ctx);
      Ctx.Pos = 0;
    }
  }
}

// Also clears the entropy function, so the context needs PrngInit before it is used again.
void PrngClear(TPrngContext& Ctx) { SecureZeroMemory(&Ctx, sizeof(Ctx)); }
