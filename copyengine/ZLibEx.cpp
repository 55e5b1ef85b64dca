/*
 * Both stream classes drive a z_stream through the single FBuffer of their base class. When
 * compressing, Write points zlib at the caller's bytes, Deflate runs until they are consumed, and
 * WriteOutput empties FBuffer into the target whenever it fills; Finish then drains what zlib
 * still holds. When decompressing, Read points zlib at the caller's memory and refills FBuffer
 * from the source as input runs out, and Seek is built on Read. FStreamPos is recorded after each
 * transfer, so that Reposition can restore the other stream's position before the next one.
 */
#include "copyengine/ZLibEx.h"
#include <algorithm>

namespace {

constexpr size_t ZBufferSize = 65536;
constexpr int32_t SkipPiece = 8192;
const wchar_t InvalidOperation[] = L"Invalid ZStream operation!";

std::wstring ZMessage(int Code) {
  const char* Msg = zError(Code);
  return std::wstring(Msg, Msg + std::char_traits<char>::length(Msg));
}

// zlib's buffer error only says that no progress was possible.
void CheckDeflate(int Code) {
  if (Code < 0 && Code != Z_BUF_ERROR) throw EZCompressionError(ZMessage(Code));
}

// Data that asks for a preset dictionary cannot be ours: damaged.
void CheckInflate(int Code) {
  if (Code == Z_NEED_DICT) Code = Z_DATA_ERROR;
  if (Code < 0 && Code != Z_BUF_ERROR) throw EZDecompressionError(ZMessage(Code));
}

int ZLevel(TZCompressionLevel Level) {
  switch (Level) {
    case zcNone: return 0;
    case zcFastest: return 1;
    case zcMax: return 9;
    default: return Z_DEFAULT_COMPRESSION;
  }
}

}  // namespace

ZLibEx::EWriteFileStreamError::EWriteFileStreamError(uint32_t Code)
    : Exception(SystemMessage(Code) + Format(L" (0x%.8x)", {Code})), ErrorCode(Code) {}

// ---- TCustomZStream ----

TCustomZStream::TCustomZStream(TStream& Stream)
    : FStream(&Stream), FStreamStartPos(Stream.Position()), FStreamPos(FStreamStartPos),
      FBuffer(ZBufferSize) {}

void TCustomZStream::Reposition() {
  if (FStream->Position() != FStreamPos) FStream->SetPosition(FStreamPos);
}

void TCustomZStream::DoProgress() {
  if (OnProgress) OnProgress(this);
}

// ---- TZCompressionStream ----

TZCompressionStream::TZCompressionStream(TStream& dest) : TCustomZStream(dest) {
  Init(Z_DEFAULT_COMPRESSION, 15);
}

TZCompressionStream::TZCompressionStream(TStream& dest, TZCompressionLevel compressionLevel, int windowBits)
    : TCustomZStream(dest) {
  Init(ZLevel(compressionLevel), windowBits);
}

TZCompressionStream::TZCompressionStream(TCompressionLevel compressionLevel, TStream& dest)
    : TCustomZStream(dest) {
  // The cast relies on both enums listing their levels in the same order; a level added to one
  // must be added at the same place in the other.
  Init(ZLevel(static_cast<TZCompressionLevel>(compressionLevel)), 15);
}

void TZCompressionStream::Init(int Level, int WindowBits) {
  CheckDeflate(deflateInit2(&FZStream, Level, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY));
  FZStream.next_out = FBuffer.data();
  FZStream.avail_out = static_cast<uInt>(FBuffer.size());
}

TZCompressionStream::~TZCompressionStream() {
  // After a failure nothing more is sent to the target. An exception that left a destructor would
  // end the process, so it is swallowed here.
  if (!FFinished && !FFailed) {
    try {
      Finish();
    } catch (...) {
      // Nobody to tell: callers that need to know call Finish themselves.
    }
  }
  deflateEnd(&FZStream);
}

int32_t TZCompressionStream::Read(void*, int32_t) { throw EZCompressionError(InvalidOperation); }

void TZCompressionStream::WriteTarget(const void* Buffer, int32_t Count) {
  if (Count <= 0) return;
  if (auto* Handle = dynamic_cast<THandleStream*>(FStream)) {
    DWORD Written = 0;
    if (!WriteFile(Handle->Handle(), Buffer, static_cast<DWORD>(Count), &Written, nullptr))
      throw ZLibEx::EWriteFileStreamError(GetLastError());
    // A file write stops short only when the disk is full.
    if (Written != static_cast<DWORD>(Count)) throw ZLibEx::EWriteFileStreamError(ERROR_DISK_FULL);
  } else {
    FStream->WriteBuffer(Buffer, Count);
  }
}

// Writes the first Count bytes of the output buffer and empties it.
void TZCompressionStream::WriteOutput(size_t Count) {
  WriteTarget(FBuffer.data(), static_cast<int32_t>(Count));
  FTotalOut += static_cast<int64_t>(Count);
  FZStream.next_out = FBuffer.data();
  FZStream.avail_out = static_cast<uInt>(FBuffer.size());
  FStreamPos = FStream->Position();
}

// Without a flush the loop ends once the input is consumed, and output short of a full buffer
// waits for later calls. With Z_FINISH it goes on until zlib reports the end. If finishing yields
// 70000 bytes into an empty buffer, 65536 are written inside the loop and the other 4464 after it.
void TZCompressionStream::Deflate(int Flush) {
  try {
    Reposition();
    for (;;) {
      const int Code = deflate(&FZStream, Flush);
      CheckDeflate(Code);
      if (FZStream.avail_out == 0) {
        WriteOutput(FBuffer.size());
        DoProgress();
      }
      if (Flush == Z_NO_FLUSH ? FZStream.avail_in == 0 : (Code == Z_STREAM_END || Code == Z_BUF_ERROR))
        break;
    }
    if (Flush == Z_FINISH) {
      const size_t Rest = FBuffer.size() - FZStream.avail_out;
      if (Rest > 0) WriteOutput(Rest);
    }
  } catch (...) {
    // The target may now hold part of a block, so the data cannot be continued: Write and Finish
    // refuse from here on.
    FFailed = true;
    throw;
  }
}

int32_t TZCompressionStream::Write(const void* Buffer, int32_t Count) {
  if (FFinished || FFailed) throw EZCompressionError(InvalidOperation);
  if (Count <= 0) return 0;
  // The cast is needed because next_in is not const by default; deflate only reads from it.
  // Deflate returns normally only when all input is consumed, so the caller may reuse its buffer
  // afterwards.
  FZStream.next_in = static_cast<Bytef*>(const_cast<void*>(Buffer));
  FZStream.avail_in = static_cast<uInt>(Count);
  Deflate(Z_NO_FLUSH);
  FTotalIn += Count;
  return Count;
}

void TZCompressionStream::Finish() {
  if (FFinished) return;
  if (FFailed) throw EZCompressionError(InvalidOperation);
  FZStream.next_in = nullptr;
  FZStream.avail_in = 0;
  Deflate(Z_FINISH);
  FFinished = true;
}

int64_t TZCompressionStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  if (Offset == 0 && Origin == soCurrent) return FTotalIn;
  throw EZCompressionError(InvalidOperation);
}

float TZCompressionStream::CompressionRate() const {
  if (FTotalIn == 0) return 0;
  // Output still in the buffer counts too.
  const double Out = static_cast<double>(FTotalOut + static_cast<int64_t>(FBuffer.size() - FZStream.avail_out));
  // 1000 bytes in and 250 out give 75; 1100 out give -10, since data that does not compress can
  // grow.
  return static_cast<float>((1.0 - Out / static_cast<double>(FTotalIn)) * 100.0);
}

// ---- TZDecompressionStream ----

TZDecompressionStream::TZDecompressionStream(TStream& source) : TZDecompressionStream(source, int64_t(0), 15) {}

TZDecompressionStream::TZDecompressionStream(TStream& source, int64_t ALength)
    : TZDecompressionStream(source, ALength, 15) {}

// The type of the second argument picks the overload: a plain int is window bits, an int64_t is
// the length limit. A limit of 500 must therefore be passed as int64_t(500).
TZDecompressionStream::TZDecompressionStream(TStream& source, int WindowBits)
    : TZDecompressionStream(source, int64_t(0), WindowBits) {}

// FLength copies SLength, which works because SLength is declared first in the class.
TZDecompressionStream::TZDecompressionStream(TStream& source, int64_t ALength, int WindowBits)
    : TCustomZStream(source), SLength(ALength > 0 ? ALength : source.Size()), FLength(SLength) {
  Init(WindowBits);
}

void TZDecompressionStream::Init(int WindowBits) {
  FZStream.next_in = FBuffer.data();
  FZStream.avail_in = 0;
  CheckInflate(inflateInit2(&FZStream, WindowBits));
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&FZStream); }

int32_t TZDecompressionStream::Write(const void*, int32_t) { throw EZDecompressionError(InvalidOperation); }

int32_t TZDecompressionStream::Read(void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  FZStream.next_out = static_cast<Bytef*>(Buffer);
  FZStream.avail_out = static_cast<uInt>(Count);
  Reposition();
  while (FZStream.avail_out > 0 && !FEnd) {
    bool SourceDone = false;
    if (FZStream.avail_in == 0) {
      // With a limit of 100000 the requests are 65536, then 34464, then nothing.
      const int32_t Want = static_cast<int32_t>(std::clamp<int64_t>(SLength, 0, static_cast<int64_t>(FBuffer.size())));
      SLength -= Want;
      const int32_t Got = Want > 0 ? FStream->Read(FBuffer.data(), Want) : 0;
      if (Got > 0) {
        FZStream.next_in = FBuffer.data();
        FZStream.avail_in = static_cast<uInt>(Got);
        FStreamPos = FStream->Position();
        DoProgress();
      } else if (FStream->LastError() != 0) {
        throw EReadError(L"Stream read error", FStream->LastError());
      } else {
        // The source has nothing more, but zlib may still hold output.
        SourceDone = true;
      }
    }
    // CheckInflate lets the buffer error pass, so an exhausted source is recognised by inflate
    // adding no output. Without this test the loop would never end on data that is cut short; such
    // data ends as a short read.
    const uInt Before = FZStream.avail_out;
    const int Code = inflate(&FZStream, Z_NO_FLUSH);
    CheckInflate(Code);
    if (Code == Z_STREAM_END) {
      FEnd = true;
      // Give back what follows the deflate data.
      if (FZStream.avail_in > 0) {
        // If 1000 bytes were read and the deflate data ended after 992, the source moves back by
        // 8.
        FStream->Seek(-static_cast<int64_t>(FZStream.avail_in), soCurrent);
        FZStream.avail_in = 0;
        FStreamPos = FStream->Position();
      }
    } else if (SourceDone && FZStream.avail_out == Before) {
      break;
    }
  }
  const int32_t Produced = Count - static_cast<int32_t>(FZStream.avail_out);
  FTotalOut += Produced;
  return Produced;
}

void TZDecompressionStream::Skip(int64_t Count) {
  uint8_t Piece[SkipPiece];
  while (Count > 0) {
    const int32_t N = Read(Piece, static_cast<int32_t>(std::min<int64_t>(Count, SkipPiece)));
    // The data ended first, so a seek beyond the end stops there and Seek returns the smaller
    // position.
    if (N <= 0) break;
    Count -= N;
  }
}

// Apart from a full restart there is no way back. With 5000 bytes produced, Seek(8000,
// soBeginning) discards 3000 more, while Seek(3000, soBeginning) raises.
int64_t TZDecompressionStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  if (Offset == 0 && Origin == soBeginning) {
    // The reset keeps the window bits. Input still in the buffer belongs to the old position and
    // must be dropped along with it.
    CheckInflate(inflateReset(&FZStream));
    FZStream.next_in = FBuffer.data();
    FZStream.avail_in = 0;
    FStream->SetPosition(FStreamStartPos);
    FStreamPos = FStreamStartPos;
    SLength = FLength;
    FTotalOut = 0;
    FEnd = false;
  } else if (Origin == soCurrent && Offset >= 0) {
    Skip(Offset);
  } else if (Origin == soBeginning && Offset >= FTotalOut) {
    Skip(Offset - FTotalOut);
  } else if (Origin == soEnd && Offset == 0) {
    Skip(INT64_MAX);
  } else {
    throw EZDecompressionError(InvalidOperation);
  }
  return FTotalOut;
}
