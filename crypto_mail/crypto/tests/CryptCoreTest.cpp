/*
 * Checks the hash, HMAC, AES and key derivation primitives against published vectors, and then
 * uses them to recompute what the FCrypt functions should produce. The CryptCore tests run once
 * per provider, while the Prng tests need none and run once. Contexts follow a fixed order
 * throughout: set up, feed, finish, after which they are used up. Many tests compare one whole
 * call with the same input cut into pieces, since buffering across block borders is where the
 * results could differ.
 */
#include "crypto_mail/crypto/CryptCore.h"
#include "crypto_mail/crypto/tests/ProviderTest.h"
#include "crypto_mail/crypto/tests/TestBytes.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>

using namespace testbytes;

namespace {

// Runs the whole life of a hash context in one call, so each use starts fresh; empty data still
// passes through Sha1Update, with length 0.
std::string Sha1(const std::string& Data) {
  TSha1Context Ctx;
  Sha1Init(Ctx);
  Sha1Update(Data.data(), Data.size(), Ctx);
  uint8_t D[20];
  Sha1Final(D, Ctx);
  return ToHex(D, 20);
}

// MacLen below 20 keeps the leading bytes of the code. The key must be complete before the first
// update, because later key bytes are ignored.
std::string Hmac(const std::string& Key, const std::string& Data, unsigned MacLen = 20) {
  THmacSha1Context Ctx;
  HmacSha1Init(Ctx);
  HmacSha1SetKey(Key.data(), Key.size(), Ctx);
  HmacSha1Update(Data.data(), Data.size(), Ctx);
  uint8_t Mac[20];
  HmacSha1Final(Mac, MacLen, Ctx);
  return ToHex(Mac, MacLen);
}

}  // namespace

// The standard algorithms and the core over them, once per provider.
class CryptCore : public TProviderTest {};
INSTANTIATE_FOR_PROVIDERS(CryptCore);

// The key length may be given in bytes or in bits: 16 and 24 are bytes, 256 is bits and means 32
// bytes.
TEST_P(CryptCore, AesMatchesFips197) {
  struct Case { unsigned KeyLen; const char* Cipher; };
  const Case Cases[] = {
      {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {256, "8ea2b7ca516745bfeafc49904b496089"},  // 32 bytes given in bits
  };
  const std::string Plain = FromHex("00112233445566778899aabbccddeeff");
  uint8_t Key[32];
  // Key bytes count up from 00 to 1f; the shorter keys are the first 16 or 24 of them.
  for (int I = 0; I < 32; ++I) Key[I] = static_cast<uint8_t>(I);
  for (const Case& C : Cases) {
    TAesContext Ctx;
    ASSERT_TRUE(AesSetEncryptKey(Key, C.KeyLen, Ctx));
    uint8_t Out[16];
    ASSERT_TRUE(AesEncryptBlock(reinterpret_cast<const uint8_t*>(Plain.data()), Out, Ctx));
    EXPECT_EQ(ToHex(Out, 16), C.Cipher) << C.KeyLen;
  }
  // Rounds doubles as the sign of a usable key: 0 means none is set.
  EXPECT_EQ(TAesContext().Rounds, 0);
  TAesContext Ctx;
  // A valid key goes in first, so the refused length below has to clear it rather than leave its
  // 12 rounds behind.
  EXPECT_TRUE(AesSetEncryptKey(Key, 192, Ctx));
  EXPECT_EQ(Ctx.Rounds, 12);
  // An unsupported length leaves no key, and encrypting then fails.
  EXPECT_FALSE(AesSetEncryptKey(Key, 20, Ctx));
  EXPECT_EQ(Ctx.Rounds, 0);
  uint8_t Out[16] = {};
  EXPECT_FALSE(AesEncryptBlock(Key, Out, Ctx));
}

// The lengths exercise the padding. The 56-byte text leaves no room for the 0x80 byte and the
// 8-byte length in its block, so a second block is needed; a million bytes fill exactly 15625
// blocks and the padding gets one of its own.
TEST_P(CryptCore, Sha1MatchesFips180) {
  EXPECT_EQ(Sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Sha1(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Prng, Sha1CompressOfPaddedBlockGivesDigest) {
  // "abc" padded by hand to one block, compressed from the initial values.
  uint8_t Block[64] = {'a', 'b', 'c', 0x80};
  // Three bytes are 24 bits. The length is stored big-endian in the last eight bytes, so a value
  // this small touches only the final one.
  Block[63] = 24;  // bit length
  uint32_t H[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  Sha1Compress(H, Block);
  uint8_t D[20];
  // SHA-1 writes its words with the most significant byte first: byte 5 of the digest is H[1]
  // shifted right by 16.
  for (int I = 0; I < 20; ++I) D[I] = static_cast<uint8_t>(H[I / 4] >> (24 - 8 * (I % 4)));
  EXPECT_EQ(ToHex(D, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// Keys of 80 bytes exceed the 64-byte block and are hashed before use; the 12-byte case checks
// that a short code is the start of the full one.
TEST_P(CryptCore, HmacMatchesRfc2202) {
  struct Case { std::string Key, Data; unsigned MacLen; const char* Mac; };
  const Case Cases[] = {
      {std::string(20, '\x0b'), "Hi There", 20, "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", 20, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), 20, "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'), 20,
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(20, '\x0c'), "Test With Truncation", 12, "4c1a03424b55e07fe7f27be1"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First", 20,
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       20, "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const Case& C : Cases) EXPECT_EQ(Hmac(C.Key, C.Data, C.MacLen), C.Mac) << C.Data;
}

TEST_P(CryptCore, HmacOfNoDataClosesTheKey) {
  // Final without any Update: the key must still be used.
  THmacSha1Context Ctx;
  HmacSha1Init(Ctx);
  HmacSha1SetKey("key", 3, Ctx);
  uint8_t Mac[20];
  HmacSha1Final(Mac, 20, Ctx);
  EXPECT_EQ(ToHex(Mac, 20), "f42bb0eeb018ebbd4597ae7213711ec60760843f");
  // Empty key and empty data.
  EXPECT_EQ(Hmac("", ""), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

TEST_P(CryptCore, HmacKeyInPiecesEqualsWholeKey) {
  const std::string Data = "Test Using Larger Than Block-Size Key - Hash Key First";
  // Lengths 63, 64 and 65 surround the block size, where the key changes from being used as it is
  // to being hashed first.
  for (std::string Key : {std::string(80, '\xaa'), Pattern(64), Pattern(63), Pattern(65), Pattern(200)}) {
    for (size_t Cut1 : {size_t(1), size_t(30), size_t(64)}) {
      // The cuts are capped at the key's length, so later pieces may be empty. An 80-byte key with
      // Cut1 = 30 splits into 30, 34 and 16 bytes, the last starting exactly at the block border;
      // with Cut1 = 1 it splits into 1, 34 and 45, and the last piece crosses it.
      const size_t C1 = std::min(Cut1, Key.size()), C2 = std::min(C1 + 34, Key.size());
      THmacSha1Context Ctx;
      HmacSha1Init(Ctx);
      HmacSha1SetKey(Key.data(), C1, Ctx);
      HmacSha1SetKey(Key.data() + C1, C2 - C1, Ctx);
      HmacSha1SetKey(Key.data() + C2, Key.size() - C2, Ctx);
      HmacSha1Update(Data.data(), Data.size(), Ctx);
      // Key bytes after the data has started are ignored.
      HmacSha1SetKey("ignored", 7, Ctx);
      uint8_t Mac[20];
      HmacSha1Final(Mac, 20, Ctx);
      EXPECT_EQ(ToHex(Mac, 20), Hmac(Key, Data)) << Key.size() << " cut at " << C1;
    }
  }
}

// The 25-byte output needs two 20-byte SHA-1 blocks, the second one cut short. The strings with a
// zero byte carry explicit lengths, since a plain literal would end at the zero.
TEST_P(CryptCore, Pbkdf2MatchesRfc6070) {
  struct Case { std::string Pwd, Salt; unsigned Iterations; size_t Len; const char* Out; };
  const Case Cases[] = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
      // An empty password (not in the RFC; value from Python's hashlib).
      {"", "salt", 2, 20, "133a4ce837b4d2521ee2bf03e11c71ca794e0797"},
  };
  for (const Case& C : Cases) {
    uint8_t Out[32];
    DeriveKeyMaterial(C.Pwd.data(), C.Pwd.size(), C.Salt.data(), C.Salt.size(), C.Iterations, Out, C.Len);
    EXPECT_EQ(ToHex(Out, C.Len), C.Out) << C.Pwd << " " << C.Iterations;
    // The provider's own (the core derives with CNG's).
    if (C.Pwd.empty()) continue;
    // Wiped so that the core's correct result cannot pass for the provider's if the provider
    // writes nothing.
    std::memset(Out, 0, sizeof(Out));
    CryptProvider().Pbkdf2(C.Pwd.data(), C.Pwd.size(), C.Salt.data(), C.Salt.size(), C.Iterations, Out, C.Len);
    EXPECT_EQ(ToHex(Out, C.Len), C.Out) << C.Pwd << " " << C.Iterations;
  }
}

TEST_P(CryptCore, FCryptInitRefusesBadInput) {
  TFCryptContext Ctx;
  // One byte over the limit of 128. The later calls pass 128 of the same bytes, so there the mode
  // alone decides: 0 and 4 lie just outside the valid 1 to 3.
  const std::string Pwd(129, 'p');
  uint8_t Salt[16] = {}, Ver[2];
  EXPECT_EQ(FCryptInit(1, Pwd.data(), 129, Salt, Ver, Ctx), FCryptPwdTooLong);
  EXPECT_EQ(FCryptInit(0, Pwd.data(), 128, Salt, Ver, Ctx), FCryptBadMode);
  EXPECT_EQ(FCryptInit(4, Pwd.data(), 128, Salt, Ver, Ctx), FCryptBadMode);
  EXPECT_EQ(FCryptInit(3, Pwd.data(), 128, Salt, Ver, Ctx), 0);
  EXPECT_EQ(Ctx.Mode, 3);
  EXPECT_EQ(Ctx.PwdLen, 128u);
}

TEST_P(CryptCore, FCryptInitDerivesKeysAndVerifier) {
  // Key material by PBKDF2 (1000 iterations): AES key, HMAC key, verifier;
  // the first key-stream block is AES of counter value 1.
  const std::string Pwd = "golden password";
  for (int Mode = 1; Mode <= 3; ++Mode) {
    const unsigned K = FCryptKeyLen(Mode);
    const std::string Salt = Pattern(FCryptSaltLen(Mode), Mode);
    // Room for the largest mode: two 32-byte keys and the 2-byte verifier.
    uint8_t Material[66];
    DeriveKeyMaterial(Pwd.data(), Pwd.size(), Salt.data(), Salt.size(), 1000, Material, 2 * K + 2);
    TFCryptContext Ctx;
    uint8_t Ver[2];
    ASSERT_EQ(FCryptInit(Mode, Pwd.data(), static_cast<unsigned>(Pwd.size()), Salt.data(), Ver, Ctx), 0);
    EXPECT_EQ(ToHex(Ver, 2), ToHex(Material + 2 * K, 2));

    TAesContext Aes;
    ASSERT_TRUE(AesSetEncryptKey(Material, K, Aes));
    // The counter is little-endian: its lowest byte comes first, so block one is 01 00 ... and
    // block two 02 00 ...
    uint8_t Counter[16] = {1}, Expected[32];
    AesEncryptBlock(Counter, Expected, Aes);
    Counter[0] = 2;
    AesEncryptBlock(Counter, Expected + 16, Aes);
    // The key stream is combined with the data by XOR, so running it over zeros exposes the stream
    // itself.
    uint8_t Stream[32] = {};
    FCryptKeyStream(Stream, 32, Ctx);
    EXPECT_EQ(ToHex(Stream, 32), ToHex(Expected, 32)) << Mode;

    // The code covers what was fed, keyed with the second part.
    uint8_t Mac[10];
    FCryptEncrypt(Stream, 5, Ctx);
    EXPECT_EQ(FCryptEnd(Mac, Ctx), 10u);
    // Stream now holds the encrypted bytes, so the code is taken over ciphertext, not plaintext.
    // Only these 5 bytes count: the 32 that went through FCryptKeyStream advanced the cipher but
    // never reached the HMAC.
    EXPECT_EQ(ToHex(Mac, 10), Hmac(std::string(reinterpret_cast<char*>(Material) + K, K),
                                   std::string(reinterpret_cast<char*>(Stream), 5), 10));
  }
}

TEST_P(CryptCore, KeyStreamInPiecesEqualsOnePiece) {
  const std::string Salt = Pattern(8);
  const std::string Data = Pattern(3 * FCryptKeyStreamSize + 100, 7);
  // Each run sets up a new context with the same password and salt, hence the same key stream.
  // Whatever the pieces leave over goes into one last call, so an empty list means a single pass.
  auto Run = [&](std::initializer_list<size_t> Pieces) {
    TFCryptContext Ctx;
    uint8_t Ver[2];
    FCryptInit(1, "pw", 2, Salt.data(), Ver, Ctx);
    std::string Out = Data;
    size_t Pos = 0;
    for (size_t N : Pieces) {
      FCryptKeyStream(Out.data() + Pos, N, Ctx);
      Pos += N;
    }
    FCryptKeyStream(Out.data() + Pos, Out.size() - Pos, Ctx);
    return Out;
  };
  const std::string Whole = Run({});
  EXPECT_NE(Whole.substr(0, 100), Data.substr(0, 100));
  // These cuts fall at 1, 16, 32 and 49, both on and inside 16-byte AES blocks.
  EXPECT_EQ(Run({1, 15, 16, 17}), Whole);
  // Across the refills of the key-stream buffer.
  EXPECT_EQ(Run({FCryptKeyStreamSize - 1, 2, 5000, 1}), Whole);

  // Encrypting then decrypting in different pieces restores the data, with
  // equal codes on both sides.
  TFCryptContext E, D;
  uint8_t Ver[2], MacE[10], MacD[10];
  FCryptInit(2, "pw", 2, Pattern(12).data(), Ver, E);
  FCryptInit(2, "pw", 2, Pattern(12).data(), Ver, D);
  std::string Buf = Data;
  FCryptEncrypt(Buf.data(), 17, E);
  FCryptEncrypt(Buf.data() + 17, Buf.size() - 17, E);
  // The codes can only agree if decryption feeds the HMAC before it changes the data, as
  // encryption feeds it afterwards.
  FCryptDecrypt(Buf.data(), 4097, D);
  FCryptDecrypt(Buf.data() + 4097, Buf.size() - 4097, D);
  FCryptEnd(MacE, E);
  FCryptEnd(MacD, D);
  EXPECT_EQ(Buf, Data);
  EXPECT_EQ(ToHex(MacE, 10), ToHex(MacD, 10));
}

TEST_P(CryptCore, UsedUpContextsRaise) {
  // A hash before its start or after its end, a core without a key or after
  // its code: an exception, never a crash.
  TSha1Context Sha;
  uint8_t D[20];
  EXPECT_THROW(Sha1Update("a", 1, Sha), ECryptError);
  Sha1Init(Sha);
  Sha1Final(D, Sha);
  EXPECT_THROW(Sha1Final(D, Sha), ECryptError);

  TFCryptContext Ctx;
  uint8_t Ver[2], Mac[10], Data[4] = {};
  EXPECT_THROW(FCryptKeyStream(Data, 4, Ctx), ECryptError);
  ASSERT_EQ(FCryptInit(1, "pw", 2, Pattern(8).data(), Ver, Ctx), 0);
  FCryptEncrypt(Data, 4, Ctx);
  FCryptEnd(Mac, Ctx);
  EXPECT_THROW(FCryptEncrypt(Data, 4, Ctx), ECryptError);
  EXPECT_THROW(FCryptEnd(Mac, Ctx), ECryptError);
}

namespace {

// A predictable entropy source: 3 bytes per call, counting.
unsigned CountingEntropy(void* Buffer, unsigned Len) {
  // Carries on across calls and wraps from 255 to 0, so successive fills differ.
  static uint8_t Next = 0;
  unsigned N = std::min(Len, 3u);
  for (unsigned I = 0; I < N; ++I) static_cast<uint8_t*>(Buffer)[I] = Next++;
  return N;
}

// Constant entropy makes two generators identical, which lets one be checked against the other.
unsigned ZeroEntropy(void* Buffer, unsigned Len) {
  std::memset(Buffer, 0, Len);
  return Len;
}

}  // namespace

TEST(Prng, PrngRefreshesAtTheEndOfItsOutput) {
  TPrngContext A, B;
  PrngInit(ZeroEntropy, A);
  PrngInit(ZeroEntropy, B);
  EXPECT_EQ(A.Pos, 0u);
  // The refresh overwrites Output in place, so the first block must be copied before any bytes are
  // drawn.
  uint8_t Snapshot[PrngPoolSize];
  std::memcpy(Snapshot, A.Output, PrngPoolSize);

  // 300 bytes: the whole output buffer, one refresh, 40 bytes more.
  uint8_t Out[300];
  PrngRandomBytes(Out, 300, A);
  EXPECT_EQ(0, std::memcmp(Out, Snapshot, PrngPoolSize));
  EXPECT_EQ(0, std::memcmp(Out + PrngPoolSize, A.Output, 40));
  EXPECT_NE(0, std::memcmp(Out + PrngPoolSize, Snapshot, 40));
  EXPECT_EQ(A.Pos, 40u);

  // The same bytes in pieces; 260 from position 0 ends refreshed at 0.
  uint8_t Pieces[300];
  PrngRandomBytes(Pieces, 1, B);
  // 1 + 259 uses up the 260-byte buffer exactly. The refresh happens at once, not at the next
  // request, so Pos is back at 0 and Output already holds the new block.
  PrngRandomBytes(Pieces + 1, 259, B);
  EXPECT_EQ(B.Pos, 0u);
  EXPECT_EQ(0, std::memcmp(B.Output, Out + PrngPoolSize, 40));
  PrngRandomBytes(Pieces + 260, 40, B);
  EXPECT_EQ(0, std::memcmp(Pieces, Out, 300));

  PrngClear(A);
  // Compares the raw bytes of the whole struct, so a field that PrngClear forgets shows up without
  // being named here.
  const uint8_t* Raw = reinterpret_cast<const uint8_t*>(&A);
  EXPECT_TRUE(std::all_of(Raw, Raw + sizeof(A), [](uint8_t C) { return C == 0; }));
}

TEST(Prng, PrngFollowsItsEntropy) {
  // A source that gives few bytes per call fills the whole pool; different
  // entropy gives different output; system entropy differs between contexts.
  TPrngContext A, B, C, D;
  PrngInit(CountingEntropy, A);
  PrngInit(ZeroEntropy, B);
  EXPECT_NE(0, std::memcmp(A.Output, B.Output, PrngPoolSize));
  PrngInit(SystemEntropy, C);
  PrngInit(SystemEntropy, D);
  uint8_t X[32], Y[32];
  PrngRandomBytes(X, 32, C);
  PrngRandomBytes(Y, 32, D);
  EXPECT_NE(ToHex(X, 32), ToHex(Y, 32));

  // The counter supplies 8 bytes at most. Asking for 20 returns 8 and stays within P; a smaller
  // request is met exactly.
  uint8_t P[8] = {};
  EXPECT_EQ(PerformanceCounterEntropy(P, 20), 8u);
  EXPECT_EQ(PerformanceCounterEntropy(P, 3), 3u);
}
