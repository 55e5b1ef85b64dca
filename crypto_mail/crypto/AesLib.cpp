/*
 * Encrypts and decrypts whole streams with a password by putting header, blocks and trailer
 * together from the FCrypt functions. The stream loops use the same block methods that callers may
 * drive themselves, and the order is fixed: header, blocks in sequence, trailer. All of them share
 * FCryptCtx, which the header keys, each block advances and the trailer closes. Exceptions raised
 * inside these steps come back as false or orError.
 */
#include "crypto_mail/crypto/AesLib.h"
#include <algorithm>
#include <cstring>

// The password is cut so that FCryptInit does not refuse it as too long, and SetKeyMode runs last
// because it may choose by the cut length. With a buffer of 0 bytes the encryption loop would
// never see a short read and never end, hence the minimum of 1.
TCrypt::TCrypt(const std::string& Password, int AMode, int ABufSize)
    : FPwd(Password.substr(0, FCryptMaxPwdLen)),
      CBufSize(static_cast<uint32_t>(std::max(ABufSize, 1))),
      CBuffer(CBufSize) {
  SetKeyMode(AMode);
}

TCrypt::~TCrypt() {
  if (!FPwd.empty()) SecureZeroMemory(FPwd.data(), FPwd.size());
  if (!CBuffer.empty()) SecureZeroMemory(CBuffer.data(), CBuffer.size());
}

void TCrypt::SetKeyMode(int Value) {
  if (Value >= 1 && Value <= 3)
    FMode = Value;
  else if (FPwd.size() < 32)
    FMode = 1;
  else if (FPwd.size() < 48)
    FMode = 2;
  else
    FMode = 3;
}

TEncryption::TEncryption(const std::string& Password, int AMode, int ABufSize)
    : TCrypt(Password, AMode, ABufSize) {
  PrngInit(SystemEntropy, FPrngCtx);
}

TEncryption::~TEncryption() { PrngClear(FPrngCtx); }

bool TEncryption::WriteHeader(TStream& sDest) {
  try {
    // Room for the longest salt. The verifier is put right behind the S bytes in use, so one write
    // sends both: 8 + 2 = 10 bytes in mode 1.
    uint8_t Header[16 + FCryptVerifierLen];
    const unsigned S = FCryptSaltLen(FMode);
    PrngRandomBytes(Header, S, FPrngCtx);
    if (FCryptInit(FMode, FPwd.data(), static_cast<unsigned>(FPwd.size()), Header, Header + S,
                   FCryptCtx) != 0)
      return false;
    sDest.WriteBuffer(Header, static_cast<int32_t>(S + FCryptVerifierLen));
    return true;
  } catch (...) {
    return false;
  }
}

void TEncryption::EncryptBlock(void* Buffer, uint32_t BLen) { FCryptEncrypt(Buffer, BLen, FCryptCtx); }

bool TEncryption::WriteTrailer(TStream& sDest) {
  try {
    uint8_t Mac[FCryptMacLen];
    // Closes the running code; more data needs a new header first.
    FCryptEnd(Mac, FCryptCtx);
    sDest.WriteBuffer(Mac, FCryptMacLen);
    return true;
  } catch (...) {
    return false;
  }
}

bool TEncryption::ReadHeader(TStream& sSource) {
  try {
    uint8_t Salt[16], Stored[FCryptVerifierLen], Verifier[FCryptVerifierLen];
    sSource.ReadBuffer(Salt, static_cast<int32_t>(FCryptSaltLen(FMode)));
    // Salt and password give the keys and the expected verifier in one derivation. Two bytes let
    // about one wrong password in 65536 pass here; ReadTrailer then reports it.
    if (FCryptInit(FMode, FPwd.data(), static_cast<unsigned>(FPwd.size()), Salt, Verifier,
                   FCryptCtx) != 0)
      return false;
    sSource.ReadBuffer(Stored, FCryptVerifierLen);
    return std::memcmp(Stored, Verifier, FCryptVerifierLen) == 0;
  } catch (...) {
    return false;
  }
}

void TEncryption::DecryptBlock(void* Buffer, uint32_t BLen) { FCryptDecrypt(Buffer, BLen, FCryptCtx); }

bool TEncryption::ReadTrailer(TStream& sSource) {
  try {
    uint8_t Mac[FCryptMacLen], Stored[FCryptMacLen];
    FCryptEnd(Mac, FCryptCtx);
    sSource.ReadBuffer(Stored, FCryptMacLen);
    return std::memcmp(Mac, Stored, FCryptMacLen) == 0;
  } catch (...) {
    return false;
  }
}

TOpResult TEncryption::EncryptStreamEx(TStream& sSource, TStream& sDest, bool SpeedLimit,
                                       const TStatusEvent& CancelEncryption) {
  if (!WriteHeader(sDest)) return orError;
  int64_t Total = 0;
  int32_t N;
  do {
    try {
      WaitWhilePaused();
      // A read that does not fill the buffer counts as the end of the source. With a 4096-byte
      // buffer, 8192 bytes take three passes: 4096, 4096 and 0.
      N = sSource.Read(CBuffer.data(), static_cast<int32_t>(CBufSize));
      if (N < 0) return orError;
      Total += N;
      if (OnProgress) OnProgress(acEncrypt, Total, SpeedLimit);
      EncryptBlock(CBuffer.data(), static_cast<uint32_t>(N));
      sDest.WriteBuffer(CBuffer.data(), N);
      // Asked after the last block too. A break leaves the output without a trailer.
      if (CancelEncryption && CancelEncryption()) return orUserBreak;
    } catch (...) {
      return orError;
    }
  } while (static_cast<uint32_t>(N) == CBufSize);
  return WriteTrailer(sDest) ? orOk : orError;
}

bool TEncryption::EncryptStream(TStream& sSource, TStream& sDest, bool SpeedLimit) {
  return EncryptStreamEx(sSource, sDest, SpeedLimit) == orOk;
}

TOpResult TEncryption::DecryptStreamEx(TStream& sSource, TStream* sDest, int64_t SLength,
                                       bool SpeedLimit, const TStatusEvent& CancelDecryption) {
  // Too short to hold header and trailer (compared before subtracting, so
  // that no length can overflow): nothing is read.
  const int64_t Frame = int64_t{GetHeaderSize()} + GetTrailerSize();
  if (SLength < Frame) return orError;
  // In mode 1 the frame is 8 + 2 + 10 = 20 bytes, so an SLength of 1020 leaves 1000 bytes of data.
  int64_t Remaining = SLength - Frame;
  if (!ReadHeader(sSource)) return orError;
  int64_t Total = 0;
  do {
    try {
      WaitWhilePaused();
      // Must not read past the data, because the trailer follows it directly. Without data Want is
      // 0 and the single pass goes through with N = 0.
      const int32_t Want = static_cast<int32_t>(std::min<int64_t>(CBufSize, Remaining));
      const int32_t N = sSource.Read(CBuffer.data(), Want);
      // The source ended (or failed) before the data did.
      if (N < 0 || (N == 0 && Want > 0)) return orError;
      Total += N;
      if (OnProgress) OnProgress(acDecrypt, Total, SpeedLimit);
      DecryptBlock(CBuffer.data(), static_cast<uint32_t>(N));
      if (N > 0) {
        // The plain data leaves before ReadTrailer can judge it, as the code covers the whole
        // ciphertext.
        if (sDest) sDest->WriteBuffer(CBuffer.data(), N);
        Remaining -= N;
      }
      if (CancelDecryption && CancelDecryption()) return orUserBreak;
    } catch (...) {
      return orError;
    }
  } while (Remaining > 0);
  return ReadTrailer(sSource) ? orOk : orError;
}

bool TEncryption::DecryptStream(TStream& sSource, TStream* sDest, int64_t SLength, bool SpeedLimit) {
  return DecryptStreamEx(sSource, sDest, SLength, SpeedLimit) == orOk;
}
