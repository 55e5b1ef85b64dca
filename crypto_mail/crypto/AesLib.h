// Password-based encryption of streams in the AES layout of salt, 2-byte
// password verifier, AES-CTR data and a 10-byte HMAC-SHA1 code:
//
//   offset 0      salt (8, 12 or 16 bytes for key mode 1, 2, 3)
//   offset S      verifier: derived bytes 2K and 2K+1 (K = AES key length)
//   offset S+2    ciphertext, N bytes
//   offset S+2+N  first 10 bytes of HMAC-SHA1 over the ciphertext
//
// The stream carries neither its key mode nor its length; the reader is told
// both. An object serves one stream at a time, in the thread that calls it;
// another thread may pause it through the event.
#pragma once
#include "crypto_mail/crypto/CryptCore.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Threads.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a running file operation is doing (progress reports).
enum TFileAction {
  acNone, acCopy, acCompress, acUnCompress, acEncrypt, acDecrypt, acVerify, acZipVerify,
  acAddVerify, acFtpWrite, acFtpRead, acScan, acZipCopy, acSegmentCopy, acPrepare
};

// A negative count first announces the bytes of a phase; running byte
// counts follow. ASpeedLimit lets the receiver throttle.
using TFileProgressEvent = std::function<void(TFileAction AAction, int64_t ACount, bool ASpeedLimit)>;
// True asks the running operation to stop.
using TStatusEvent = std::function<bool()>;

enum TOpResult { orOk, orError, orUserBreak };

// Holds the password (at most 128 bytes), the key mode, the working buffer
// and the pause event; encrypts nothing itself.
class TCrypt {
 public:
  // Password: bytes in the ANSI code page. AMode 1-3, anything else chooses
  // by the password's length (see SetKeyMode).
  TCrypt(const std::string& Password, int AMode, int ABufSize);
  // Wipes the password and the buffer.
  virtual ~TCrypt();
  TCrypt(const TCrypt&) = delete;
  TCrypt& operator=(const TCrypt&) = delete;

  int KeyMode() const { return FMode; }
  // 1, 2 or 3 are used as given; any other value chooses by the password:
  // fewer than 32 bytes 1, 32 to 47 bytes 2, 48 or more 3. Takes effect at
  // the next header.
  void SetKeyMode(int Value);
  int GetHeaderSize() const { return static_cast<int>(FCryptSaltLen(FMode) + FCryptVerifierLen); }
  int GetTrailerSize() const { return FCryptMacLen; }

 protected:
  int FMode = 1;
  TFCryptContext FCryptCtx;
  std::string FPwd;
  uint32_t CBufSize;
  std::vector<uint8_t> CBuffer;
  TEvent* FEvent = nullptr;  // not owned
  const std::atomic<bool>* FPaused = nullptr;  // not owned
  void WaitWhilePaused() {
    if (FEvent && (!FPaused || FPaused->load())) FEvent->WaitFor(INFINITE);
  }
};

class TEncryption : public TCrypt {
 public:
  TEncryption(const std::string& Password, int AMode, int ABufSize);
  ~TEncryption() override;

  // Pause gate, not owned: every pass of the stream loops first waits for it.
  // With a pause flag (not owned) a pass waits only while the flag is set;
  // the owner resets the event before it sets the flag.
  void SetEvent(TEvent* Value, const std::atomic<bool>* Paused = nullptr) {
    FEvent = Value;
    FPaused = Paused;
  }
  // Called once per pass of the stream loops with the bytes read so far.
  TFileProgressEvent OnProgress;

  // The block interface, for callers that drive the stream themselves.
  // A new salt, new keys; writes salt and verifier. False when that fails.
  bool WriteHeader(TStream& sDest);
  void EncryptBlock(void* Buffer, uint32_t BLen);
  bool WriteTrailer(TStream& sDest);
  // Reads salt and verifier; true when the verifier matches the password.
  bool ReadHeader(TStream& sSource);
  void DecryptBlock(void* Buffer, uint32_t BLen);
  // True when the stored code matches the data.
  bool ReadTrailer(TStream& sSource);

  // Both streams from their current positions; nothing is seeked.
  TOpResult EncryptStreamEx(TStream& sSource, TStream& sDest, bool SpeedLimit,
                            const TStatusEvent& CancelEncryption = nullptr);
  bool EncryptStream(TStream& sSource, TStream& sDest, bool SpeedLimit);
  // SLength: bytes of the whole encrypted stream (header, data, trailer).
  // sDest may be null: the data is then checked without being written.
  // Callers discard the output of any call that does not return orOk.
  TOpResult DecryptStreamEx(TStream& sSource, TStream* sDest, int64_t SLength, bool SpeedLimit,
                            const TStatusEvent& CancelDecryption = nullptr);
  bool DecryptStream(TStream& sSource, TStream* sDest, int64_t SLength, bool SpeedLimit);

 private:
  TPrngContext FPrngCtx;
};
