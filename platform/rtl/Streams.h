// Streams of the runtime: an abstract byte stream, a memory stream and a
// stream over a Windows file handle.
//
// Read and Write move at most Count bytes and return how many they moved;
// ReadBuffer and WriteBuffer move all of them or raise EReadError /
// EWriteError. Positions and sizes are 64-bit. THandleStream does not own
// its handle; TFileStream opens (and closes) its file and raises EFOpenError
// / EFCreateError, both EInOutError with the system error code, when it
// cannot. A handle stream keeps the system error code of its last failed
// call (LastError), and ReadBuffer / WriteBuffer pass it on in ErrorCode.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class EStreamError : public EInOutError {
 public:
  using EInOutError::EInOutError;
  explicit EStreamError(std::wstring Msg) : EInOutError(std::move(Msg), 0) {}
};
class EReadError : public EStreamError { public: using EStreamError::EStreamError; };
class EWriteError : public EStreamError { public: using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { public: using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { public: using EStreamError::EStreamError; };

class TStream {
 public:
  virtual ~TStream() = default;

  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  // Byte-array overloads with an offset into the array.
  virtual int32_t Read(std::vector<uint8_t>& Buffer, int32_t Offset, int32_t Count);
  virtual int32_t Write(const std::vector<uint8_t>& Buffer, int32_t Offset, int32_t Count);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t NewSize);

  void ReadBuffer(void* Buffer, int32_t Count);
  void WriteBuffer(const void* Buffer, int32_t Count);
  // Copies Count bytes from Source's position (Count 0: the whole of Source
  // from its beginning); returns the number of bytes copied.
  int64_t CopyFrom(TStream& Source, int64_t Count);
  // System error code of the last failed Read, Write or Seek; 0 when the
  // last call succeeded or the stream has no such codes.
  virtual uint32_t LastError() const { return 0; }
};

// The message of a failed file operation: Action, the full path in double
// quotes, a full stop and the system's text for Code, e.g.
// `Cannot open file "C:\x\y.ini". The system cannot find the file specified.`
std::wstring FileErrorMessage(std::wstring_view Action, const std::wstring& FileName, uint32_t Code);

class TMemoryStream : public TStream {
 public:
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  using TStream::Read;
  using TStream::Write;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t NewSize) override;
  void Clear();
  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }
  const std::vector<uint8_t>& Bytes() const { return FData; }
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::wstring& FileName);
  void SaveToStream(TStream& Stream);
  void SaveToFile(const std::wstring& FileName);

 private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

class THandleStream : public TStream {
 public:
  explicit THandleStream(HANDLE AHandle) : FHandle(AHandle) {}
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  using TStream::Read;
  using TStream::Write;
  void SetSize(int64_t NewSize) override;
  HANDLE Handle() const { return FHandle; }
  uint32_t LastError() const override { return FLastError; }

 protected:
  HANDLE FHandle;
  uint32_t FLastError = 0;
};

// Open modes, combinable as in the runtime: one access mode or'ed with one
// share mode; fmCreate creates or truncates.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

class TFileStream : public THandleStream {
 public:
  TFileStream(const std::wstring& AFileName, uint16_t Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  const std::wstring& FileName() const { return FFileName; }

 private:
  std::wstring FFileName;
  TFileHandle FFile;  // owns FHandle
};
