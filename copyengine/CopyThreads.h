// Copy threads: one source (a file by name, or a device stream given as a
// TFileData) to one destination file, plainly or as a gzip member, a
// single-entry zip file or an encrypted container, with verification and
// the source's time stamps, attributes, permissions, alternate data streams
// and summary properties. Every run ends with one result code in ErrorCode
// (the code or-ed with ErrorType); the thread never shows anything.
//
// TCopyThread copies plainly or through the shell, TGZipThread adds gzip
// output, TWinCopyThread adds zip output and takes everything from one
// TCopyOptions set. A caller creates the thread suspended, starts it and
// polls Done while it keeps processing messages (progress reports are
// synchronised with the main thread), then reads the results and frees it.
//
// Every block of work first looks at the pause flag and, while paused,
// waits on the pause event (Paused resets it);
// CancelThread sets the break flag and releases a pause, so the loop ends
// at its next block with 128. The data are read to the source's end: a
// source that turns out shorter or longer than its known size fails with
// 260, so a file that changes while it is copied is never reported as a
// success. Encrypted compressed data go through the encryption as they
// are deflated: no plaintext or deflated data is staged anywhere.
//
// The destination is never written in place. Every copy (the shell's too)
// writes a temporary file in the destination's folder, named
// "~cp-<computer>-<process>-<number>.tmp" (8 hex digits each: a CRC of the
// computer's name, the writer's process id, a count within the process),
// and renames it over the destination (MoveFileEx, replacing and write-
// through) only after the data, the verification and the time stamps have
// succeeded (a failed time stamp, 527, keeps the older copy); a step that
// only warns (attributes, permissions, streams, summary) keeps the new copy
// as before. Any other failure or a
// cancel removes the temporary file and leaves an existing destination as
// it was, time stamp and attributes included. A read-only destination
// loses that attribute just before the rename (262 when it cannot), and
// gets it back when the rename fails (257).
// A run that was killed leaves its temporary file behind. The next copy
// into that folder removes it when its writer is gone: the name carries
// this computer's tag and the id of a process that no longer runs (files
// of another computer sharing the folder: last written over a day ago),
// and the file can be opened exclusively, so a file that anyone still
// holds stays (as does one whose process id a new process has taken, until
// that one ends). A process looks at a folder at most once a minute.
//
// The watchdog runs the same classes with a few behaviours switched
// (TEngineSwitches): short reads fail at once, the compressed total of a
// plain copy is its uncompressed total, and reads without a destination
// report acPrepare.
#pragma once
#include "platform/rtl/Win.h"
#include "crypto_mail/crypto/AesLib.h"
#include "copyengine/ExtFileUtils.h"
#include "copyengine/ZLibEx.h"
#include "foundation/FileUtils.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Flags.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Threads.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum TCopyOption {
  coCompress, coZipCompress, coVerify, coOverwrite, coStorage, coAltStreams, coPermissions,
  coAttributes, coTimeStamp, coCreationTime, coCheckTime, coNoCache, coResetArchive
};
// Passed on as a 16-bit value.
using TCopyOptions = TFlags<TCopyOption, uint16_t>;
TCopyOptions FlagSetOf(TCopyOption);
// The set of one option.
constexpr TCopyOptions CopyOptionBit(TCopyOption Option) { return Option; }

enum TShellCopyMode { scmCopy, scmQuiet };
using TShellCopyModes = TFlags<TShellCopyMode>;
TShellCopyModes FlagSetOf(TShellCopyMode);
constexpr TShellCopyModes ShellCopyBit(TShellCopyMode Mode) { return Mode; }

// Result codes (the low part of ErrorCode).
constexpr int crHeaderRead = 4;  // reading a gzip or container header failed while verifying
constexpr int crZipRecords = 5;  // writing the zip headers, directory or end records failed
constexpr int crBadHeader = 8;  // no gzip member, or an unreadable zip local header
constexpr int crUserBreak = 128;
constexpr int crCreate = 257;  // no destination name, or creating the destination failed
constexpr int crOpen = 258;  // opening the source failed
constexpr int crRead = 260;  // a source read failed, or the bytes read differ from the source's size
constexpr int crWrite = 261;  // a destination write, flush, trailer write or shell copy failed
constexpr int crResetAttr = 262;  // resetting the attributes of an existing destination failed
constexpr int crDiskFull = 263;  // write error 112, a short write, or no compressed output
constexpr int crEncrypt = 266;
constexpr int crVerify = 268;
constexpr int crNotFound = 270;
constexpr int crVerifyOpen = 278;  // the destination could not be opened for verification
constexpr int crSetAttr = 518;
constexpr int crSetTime = 527;
constexpr int crStorage = 528;
constexpr int crPermissions = 531;
constexpr int crAltStreams = 549;
// Error types (ErrorType).
constexpr int etCopy = 0x1000, etGZip = 0x2000, etZip = 0x4000, etEncrypt = 0x5000;

// Behaviours of the watchdog's engine.
enum TEngineSwitch : unsigned {
  esShortReadFails,    // a read that returns fewer bytes than asked gives 260
  esCTotalFromUTotal,  // a plain copy sets CTotal to UTotal
  esPrepareProgress,   // reads without a destination report acPrepare
};
using TEngineSwitches = TFlags<TEngineSwitch>;
TEngineSwitches FlagSetOf(TEngineSwitch);
constexpr TEngineSwitches WatchdogEngine = esShortReadFails | esCTotalFromUTotal | esPrepareProgress;

// A write to the destination failed: "System error: %s" with the system's
// text for ErrorCode.
class EWriteFileStreamError : public Exception {
 public:
  explicit EWriteFileStreamError(uint32_t Code);
  uint32_t ErrorCode;
};

// The destination file, written by its handle.
class TWriteFileStream : public THandleStream {
 public:
  // Creates AFileName for writing (replacing it with Overwrite, else only
  // when it does not exist), with WriteMode or-ed into the attributes and
  // flags and ExtraAccess into the access asked for. Raises
  // EWriteFileStreamError with the system error.
  TWriteFileStream(const std::wstring& AFileName, bool Overwrite, uint32_t WriteMode, uint16_t ShareMode,
                   uint32_t ExtraAccess = 0);
  ~TWriteFileStream() override;
  TWriteFileStream(const TWriteFileStream&) = delete;
  TWriteFileStream& operator=(const TWriteFileStream&) = delete;
  // Raises EWriteFileStreamError when the system write fails; returns the
  // bytes written (fewer only when the disk is full).
  int32_t Write(const void* Buffer, int32_t Count) override;
  using THandleStream::Read;
  using THandleStream::Write;
  // One read by the handle.
  bool FileRead(void* Buffer, int32_t Count, int32_t& NRead);

 private:
  TFileHandle FFile;  // owns FHandle
};

// A block buffer from a process-wide cache of the buffers of finished
// copies: a caller that runs many copies allocates (and the system clears)
// no new buffer for each. Its contents are undefined when taken.
class TCopyBuffer {
 public:
  TCopyBuffer() = default;
  ~TCopyBuffer() { Release(); }
  TCopyBuffer(const TCopyBuffer&) = delete;
  TCopyBuffer& operator=(const TCopyBuffer&) = delete;
  // At least Size bytes (nonzero); the one held before goes back first.
  void Take(size_t Size);
  // Gives the buffer back to the cache.
  void Release();
  uint8_t* data() const { return FData; }

 private:
  uint8_t* FData = nullptr;
  size_t FCapacity = 0;
};

// Copy threads run on reusable workers (TThread's thWorker): a caller that
// copies many files one after the other creates a system thread only for
// the first, and the next copy finds an idle worker.
class TCopyThread : public TThread {
 public:
  // A file source, BufSize bytes per block.
  TCopyThread(const std::wstring& ASourceName, const std::wstring& ADestName, bool ASuspend, int ABufSize,
              TThreadPriority APriority, TEngineSwitches ASwitches = 0);
  // A stream source: the stream of ASource (one reference held), its block size.
  TCopyThread(const TFileData& ASource, const std::wstring& ADestName, bool ASuspend, TThreadPriority APriority,
              TEngineSwitches ASwitches = 0);
  // Cancels a running copy and waits for its end.
  ~TCopyThread() override;

  // The running loop ends at its next block with 128; a pause is released.
  virtual void CancelThread();

  bool CheckTime() const { return FCheckTime; }
  void SetCheckTime(bool Value) { FCheckTime = Value; }
  bool CopyAttr() const { return FCopyAttr; }
  void SetCopyAttr(bool Value) { FCopyAttr = Value; }
  bool CopyCreationTime() const { return FCopyCrTm; }
  void SetCopyCreationTime(bool Value) { FCopyCrTm = Value; }
  bool CopyPermissions() const { return FCopyAcl; }
  void SetCopyPermissions(bool Value) { FCopyAcl = Value; }
  bool CopyStorage() const { return FCopyStorage; }
  void SetCopyStorage(bool Value) { FCopyStorage = Value; }
  bool CopyAltStreams() const { return FCopyAltStreams; }
  void SetCopyAltStreams(bool Value) { FCopyAltStreams = Value; }
  bool CopyTimeStamp() const { return FCopyTimeStamp; }
  void SetCopyTimeStamp(bool Value) { FCopyTimeStamp = Value; }
  // Seconds to wait for the destination when verifying.
  uint32_t VerifyDelay() const { return FMaxWait; }
  void SetVerifyDelay(uint32_t Value) { FMaxWait = Value; }
  // The thread has finished its work (ErrorCode and SysErrorMsg are final).
  bool Done() const { return Terminated(); }
  int32_t ErrorType() const { return FErrFlag; }
  int32_t ErrorCode() const { return FError; }
  TShellCopyModes ShellCopy() const { return FShellCopy; }
  void SetShellCopy(TShellCopyModes Value) { FShellCopy = Value; }
  const TFileProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TFileProgressEvent Value);
  bool Overwrite() const { return FOverwrite; }
  void SetOverwrite(bool Value) { FOverwrite = Value; }
  bool Paused() const { return FPaused; }
  void SetPaused(bool Value);
  // Compressed size in thousandths of the uncompressed size; -1 when not computed.
  int32_t Ratio() const { return FRatio; }
  bool ResetArchiveBit() const { return FResetArchive; }
  void SetResetArchiveBit(bool Value) { FResetArchive = Value; }
  const std::wstring& SysErrorMsg() const { return FSysErrMsg; }
  // Kept for callers: the engine stages nothing in it.
  const std::wstring& TempDir() const;
  void SetTempDir(const std::wstring& Value);
  void SetNoWriteCache(bool Value);

 protected:
  void Execute() override;
  // The last step of every thread body: waits while paused, computes the
  // ratio and the message, sets ErrorCode and ends (Done).
  virtual void FinishThread(int Result);
  virtual void ReportProgress(TFileAction Action, bool SpeedLimit, int64_t Count);

  // The work of a thread body, without FinishThread; exceptions are caught
  // by Execute.
  virtual int Run();
  // Ends a running thread before the members of a derived class go; every
  // destructor calls it first.
  void StopAndWait();

  // Stores a failing step's system value (0: nothing).
  void SetSysError(uint32_t Value);
  void WaitWhilePaused() {
    if (FPaused) FEvent.WaitFor();
  }
  // Whether the data's CRC is read afterwards (verification, gzip, zip).
  virtual bool CrcWanted() const { return FVerify || FCompress; }
  // Takes the block buffer once the source's size is known: a file smaller
  // than the block size gets a buffer of its size (and one byte more, so
  // that a single read sees its end).
  void SizeBuffer();
  bool GetUserBreak() const { return FUserBreak.load(); }
  // Whether the size of the source is known (always for files).
  bool SizeKnown() const { return !FIStreamSource || SourceFileData.FileSize > 0; }
  // Reads up to Count bytes of the source, several reads if need be; Got
  // below Count means the end of the source. 0 or 260.
  int ReadBlock(uint8_t* Buffer, uint32_t Count, uint32_t& Got);
  // Whether the source holds anything more (a read of one block); 0 or 260
  // (also when there is more).
  int CheckSourceEnd();
  // Opens the source and creates the temporary destination.
  int OpenStreams();
  void ReleaseStreams();
  // 257 for an existing destination without overwrite; removes the
  // leftovers of gone writers from the destination's folder.
  int CheckDestination();
  int CreateTempDest();
  // Renames the finished temporary file over the destination (by its
  // handle while it is open), then closes the streams; 0, 257 or 262 (the
  // temporary file removed).
  int ReplaceDestination();
  // Removes the temporary file of a failed run.
  void DiscardDestination();
  int CopyData(TStream* Dest, bool SpeedLimit, int64_t Count);
  // A failed destination write gives 263 for a full disk, else WriteError.
  int CompressData(TStream& Dest, bool SpeedLimit, int WriteError = crWrite);
  int FinishDestination(bool ACopyStorage, bool ACopyAltStreams, bool ACopyPermissions);
  // The source's times and attributes on the open copy: 0, 518 or 527.
  int SetTimesAndAttributes(HANDLE File);
  int CopyFile();
  int ShellCopyFile();
  std::unique_ptr<TExtFileStream> OpenDestForRead(int& Result);
  int VerifyCopy();
  // Maps a failed write to 263 (disk full) or Other, keeping the message.
  int WriteFailure(const Exception& E, int Other);
  void WriteDest(const std::string& Bytes);

  // ---- fields ----
  TFileProgressEvent FOnProgress;
  bool FCheckTime = true;
  TShellCopyModes FShellCopy = 0;
  bool FCompress = false;
  uint32_t FSysError = 0;
  bool FIStreamSource = false;
  bool FEnableSpLimit = false;
  std::atomic<bool> FPaused{false};
  TEvent FEvent{true, true};
  int32_t FError = 0;
  int32_t FErrFlag = etCopy;
  std::wstring FSysErrMsg;
  std::wstring SourceName, DestName, SourceNameXL, DestNameXL;
  mutable std::wstring fTmpDir;  // the user's temporary folder until set
  TFileData SourceFileData;
  TCopyBuffer FBuffer;
  TComPtr<IStream> iSource;
  std::unique_ptr<TStream> sSource;
  std::unique_ptr<TWriteFileStream> sDest;
  uint64_t SrcSize = 0;
  uint32_t FMaxWait = 5;
  uint32_t FWriteMode = 0x08000000;
  uint32_t FBufSize = 0;
  std::atomic<bool> FUserBreak{false};
  bool FCopyTimeStamp = true;
  bool FCopyAttr = true;
  bool FResetArchive = false;
  bool FCopyCrTm = false;
  bool FCopyStorage = false;
  bool FCopyAltStreams = false;
  bool FCopyAcl = false;
  bool FOverwrite = false;
  bool FVerify = false;
  TZCompressionLevel FCompLevel = zcDefault;
  uint32_t FCrc = 0;
  uint64_t UTotal = 0;
  uint64_t CTotal = 0;
  int32_t FRatio = -1;
  TEncryption* FCrypting = nullptr;
  TFileAction FAction = acNone;
  int64_t FCount = 0;
  TEngineSwitches FSwitches = 0;
  // The file being written (long-path form): a temporary name beside the
  // destination; empty when there is none.
  std::wstring FTempNameXL;
  // Code of an exception that escapes the body in the current phase.
  int FFailCode = crWrite;
};

class TGZipThread : public TCopyThread {
 public:
  TGZipThread(const std::wstring& ASourceName, const std::wstring& ADestName, TEncryption* AEncryption,
              bool ASuspend, int ABufSize, TThreadPriority APriority, TEngineSwitches ASwitches = 0);
  TGZipThread(const TFileData& ASource, const std::wstring& ADestName, TEncryption* AEncryption, bool ASuspend,
              TThreadPriority APriority, TEngineSwitches ASwitches = 0);
  ~TGZipThread() override;

  TZCompressionLevel CompressionLevel() const { return FCompLevel; }
  void SetCompressionLevel(TZCompressionLevel Value) { FCompLevel = Value; }
  uint32_t Crc() const { return FCrc; }
  const std::wstring& Filename() const { return FName; }
  void SetFilename(const std::wstring& Value) { FName = Value; }

 protected:
  int Run() override;
  int GZipFile();
  int ZipFile(bool Deflate);
  int WriteZipData(bool Deflate, bool KnownEmpty);
  // Deflates the source into an encrypted stream on the destination
  // (salt, verifier, data, code) in one pass.
  int CompressEncrypted();
  int EncryptFile();
  int EncryptData();
  int VerifyGZip();
  int VerifyZip();
  int VerifyEncryptedFile();
  // Inflates CSize bytes of Source (no output) into FCrc-style CRC; 0, 128 or 268.
  int InflateCheck(TStream& Source, int64_t CSize, uint32_t& Crc, int64_t& Size);
  int DecryptCheck(TStream& Source, int64_t Length);

  std::wstring FName;
};

class TWinCopyThread : public TGZipThread {
 public:
  TWinCopyThread(const std::wstring& ASourceName, const std::wstring& ADestName, TEncryption* AEncryption,
                 TCopyOptions AOptions, bool ASuspend, int ABufSize, TThreadPriority APriority,
                 TEngineSwitches ASwitches = 0);
  TWinCopyThread(const TFileData& ASource, const std::wstring& ADestName, TEncryption* AEncryption,
                 TCopyOptions AOptions, bool ASuspend, TThreadPriority APriority, TEngineSwitches ASwitches = 0);
  ~TWinCopyThread() override;

 protected:
  int Run() override;
  bool CrcWanted() const override { return TGZipThread::CrcWanted() || FZipCompress; }

 private:
  void SetErrorType();
  bool FZipCompress = false;
};
