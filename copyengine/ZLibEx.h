// Deflate and inflate as streams over zlib.
//
// TZCompressionStream is write-only: what is written is deflated into a
// target stream through one 64 KB buffer. A handle-based target (any file
// stream) is written directly by its handle; a failed or short write raises
// ZLibEx::EWriteFileStreamError. Finish ends the data and writes the rest,
// and reports a failure; the destructor finishes too when Finish was not
// called, but cannot report anything.
//
// TZDecompressionStream is read-only: it pulls deflated data from a source
// stream and can be limited to a number of compressed bytes, so that it
// stops at the end of a gzip member's data or a zip entry. When the deflate
// data ends before the limit, the source is moved back to the first byte
// after it (a trailer can be read next).
//
// Both take zlib's window bits: 15 for the zlib format, -15 for raw deflate
// (gzip and zip data). Neither owns its source or target; both put it back
// to where they left it when someone else moved it in between.
#pragma once
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include <zlib.h>
#include <cstdint>
#include <functional>
#include <vector>

enum TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };
// The older names of the same levels.
enum TCompressionLevel { clNone, clFastest, clDefault, clMax };

class EZLibError : public Exception {
 public:
  using Exception::Exception;
};
class EZCompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};
class EZDecompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};

namespace ZLibEx {

// A write by handle failed: the system's message and " (0x%.8x)" with the
// code. (The copy threads have their own class of this name.)
class EWriteFileStreamError : public Exception {
 public:
  explicit EWriteFileStreamError(uint32_t Code);
  uint32_t ErrorCode;
};

}  // namespace ZLibEx

class TCustomZStream : public TStream {
 public:
  ~TCustomZStream() override = default;
  TCustomZStream(const TCustomZStream&) = delete;
  TCustomZStream& operator=(const TCustomZStream&) = delete;

  // Called after each transfer of a full buffer to or from the other stream.
  std::function<void(TCustomZStream* Sender)> OnProgress;

 protected:
  explicit TCustomZStream(TStream& Stream);
  // Moves the other stream back to where this one left it.
  void Reposition();
  void DoProgress();

  TStream* FStream;
  int64_t FStreamStartPos;
  int64_t FStreamPos;
  z_stream FZStream{};
  std::vector<uint8_t> FBuffer;
};

class TZCompressionStream : public TCustomZStream {
 public:
  // zlib format (window bits 15), default level.
  explicit TZCompressionStream(TStream& dest);
  TZCompressionStream(TStream& dest, TZCompressionLevel compressionLevel, int windowBits);
  TZCompressionStream(TCompressionLevel compressionLevel, TStream& dest);
  // Finishes the data when Finish was not called; never throws.
  ~TZCompressionStream() override;

  // Raises EZCompressionError: the stream is write-only.
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  using TStream::Read;
  using TStream::Write;
  // Only Seek(0, soCurrent): the number of bytes written so far.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

  // Ends the deflate data and writes all that is left to the target. Raises
  // on any failure (zlib, a failed or short write). Writing after it raises.
  void Finish();
  // (1 - output / input) x 100; 0 before any input.
  float CompressionRate() const;

 protected:
  // Writes Count bytes of output to the target (by handle when it has one).
  // Not named WriteBuffer: that is TStream's, and compresses.
  void WriteTarget(const void* Buffer, int32_t Count);

 private:
  void Init(int Level, int WindowBits);
  void Deflate(int Flush);
  void WriteOutput(size_t Count);
  int64_t FTotalIn = 0;
  int64_t FTotalOut = 0;
  bool FFinished = false;
  bool FFailed = false;
};

class TZDecompressionStream : public TCustomZStream {
 public:
  // ALength above 0 limits the compressed bytes read from the source; 0 (or
  // less) means the whole source. Window bits 15 where not given.
  explicit TZDecompressionStream(TStream& source);
  TZDecompressionStream(TStream& source, int64_t ALength);
  TZDecompressionStream(TStream& source, int WindowBits);
  TZDecompressionStream(TStream& source, int64_t ALength, int WindowBits);
  ~TZDecompressionStream() override;

  // Returns fewer bytes than asked only at the end of the data, of the
  // source or of the limit. Raises EZDecompressionError for damaged data and
  // EReadError when the source fails.
  int32_t Read(void* Buffer, int32_t Count) override;
  // Raises EZDecompressionError: the stream is read-only.
  int32_t Write(const void* Buffer, int32_t Count) override;
  using TStream::Read;
  using TStream::Write;
  // Seek(0, soBeginning) starts again from the beginning; forward moves
  // (soCurrent, or soBeginning past the bytes read so far) read and discard;
  // Seek(0, soEnd) reads to the end. Returns the bytes produced so far.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

  // Compressed bytes that may still be read from the source.
  int64_t SLength;

 private:
  void Init(int WindowBits);
  void Skip(int64_t Count);
  int64_t FLength;  // the limit as given, for a restart
  int64_t FTotalOut = 0;
  bool FEnd = false;
};
