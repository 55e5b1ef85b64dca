/*
 * Implements seekable byte streams over memory and over Windows handles. The base class builds
 * range checks, exact transfers, size and copying out of the virtual Read, Write and Seek. Read
 * and Write report a short transfer by their count, while ReadBuffer and WriteBuffer turn it into
 * an exception that carries LastError. A file stream only opens the file; its transfers run
 * through the handle stream beneath it.
 */
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int32_t kCopyBufferSize = 64 * 1024;
// Largest block moved by one Read/Write call when whole streams are copied.
constexpr int64_t kMaxBlock = 1 << 30;

std::wstring FullPath(const std::wstring& FileName) {
  if (FileName.empty()) return FileName;
  // The first call returns the length with the terminator, the second without it: 5, then 4 for
  // "C:\a". The path can grow between the calls if the current folder changes, hence the second
  // check. The result only serves messages, so every failure falls back to the name as given.
  DWORD n = GetFullPathNameW(FileName.c_str(), 0, nullptr, nullptr);
  if (n == 0) return FileName;
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(FileName.c_str(), n, out.data(), nullptr);
  if (n == 0 || n >= out.size()) return FileName;
  out.resize(n);
  return out;
}

void CheckRange(size_t Size, int32_t Offset, int32_t Count) {
  // Negative values are ruled out before the casts would make them huge. The sum is taken as
  // size_t, because two large int32_t values would overflow; their greatest sum, 4294967294, fits
  // even in 32 bits.
  if (Offset < 0 || Count < 0 || static_cast<size_t>(Offset) + static_cast<size_t>(Count) > Size)
    throw EStreamError(L"Buffer range out of bounds");
}

}  // namespace

// The caller passes the code it saved, because FullPath calls the system and may change the
// thread's last error.
std::wstring FileErrorMessage(std::wstring_view Action, const std::wstring& FileName, uint32_t Code) {
  std::wstring msg(Action);
  msg += L" \"";
  msg += FullPath(FileName);
  msg += L"\".";
  std::wstring sys = SystemMessage(Code);
  if (!sys.empty()) msg += L" " + sys;
  return msg;
}

// ---- TStream ----

int32_t TStream::Read(std::vector<uint8_t>& Buffer, int32_t Offset, int32_t Count) {
  CheckRange(Buffer.size(), Offset, Count);
  return Count ? Read(Buffer.data() + Offset, Count) : 0;
}

int32_t TStream::Write(const std::vector<uint8_t>& Buffer, int32_t Offset, int32_t Count) {
  CheckRange(Buffer.size(), Offset, Count);
  return Count ? Write(Buffer.data() + Offset, Count) : 0;
}

// Moves to the end and back, so the position is disturbed only during the call.
int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError(L"Stream size cannot be changed"); }

void TStream::ReadBuffer(void* Buffer, int32_t Count) {
  // One Read call has to deliver everything: a short count, including one at the end of the
  // stream, is an error. A Count of 0 or less does nothing.
  if (Count > 0 && Read(Buffer, Count) != Count) throw EReadError(L"Stream read error", LastError());
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
  if (Count > 0 && Write(Buffer, Count) != Count) throw EWriteError(L"Stream write error", LastError());
}

// A Count of 0 or less copies the whole source from its start; a positive one copies from the
// source's current position. The result is the number of bytes copied.
int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count <= 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(Count, kCopyBufferSize)));
  for (int64_t left = Count; left > 0;) {
    // 150000 bytes go as 65536, 65536 and 18928.
    int32_t n = static_cast<int32_t>(std::min<int64_t>(left, kCopyBufferSize));
    Source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return Count;
}

// ---- TMemoryStream ----

int32_t TMemoryStream::Read(void* Buffer, int32_t Count) {
  int64_t size = Size();
  // Seek may have left the position beyond the end; that reads as nothing.
  if (Count <= 0 || FPosition >= size) return 0;
  // The minimum is taken in 64 bits and never exceeds Count, so the cast loses nothing.
  int32_t n = static_cast<int32_t>(std::min<int64_t>(Count, size - FPosition));
  std::copy_n(FData.data() + FPosition, n, static_cast<uint8_t*>(Buffer));
  FPosition += n;
  return n;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  // With 4 bytes held and the position at 6, writing 2 resizes to 8 and leaves bytes 4 and 5 zero.
  int64_t end = FPosition + Count;
  if (end > Size()) FData.resize(static_cast<size_t>(end));  // a gap after the old end fills with zeros
  std::copy_n(static_cast<const uint8_t*>(Buffer), Count, FData.data() + FPosition);
  FPosition = end;
  return Count;
}

// A position past the end is accepted without growing the data; only a later Write does that.
int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : Size();
  int64_t pos = base + Offset;
  if (pos < 0) return -1;  // the position stays where it was
  FPosition = pos;
  return pos;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError(L"Stream size cannot be changed");
  FData.resize(static_cast<size_t>(NewSize));
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  // clear() alone keeps the capacity; this asks for the memory to be given back.
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  int64_t size = Stream.Size();
  if (size < 0) throw EReadError(L"Stream read error", Stream.LastError());
  FData.resize(static_cast<size_t>(size));
  FPosition = 0;
  for (int64_t done = 0; done < size;) {
    // ReadBuffer takes an int32_t count, so larger data goes in blocks: 3 GiB takes three.
    int32_t n = static_cast<int32_t>(std::min(size - done, kMaxBlock));
    Stream.ReadBuffer(FData.data() + done, n);
    done += n;
  }
}

void TMemoryStream::LoadFromFile(const std::wstring& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

// Writes all the data whatever FPosition is, and leaves it unchanged. The target is written from
// its own current position.
void TMemoryStream::SaveToStream(TStream& Stream) {
  int64_t size = Size();
  for (int64_t done = 0; done < size;) {
    int32_t n = static_cast<int32_t>(std::min(size - done, kMaxBlock));
    Stream.WriteBuffer(FData.data() + done, n);
    done += n;
  }
}

void TMemoryStream::SaveToFile(const std::wstring& FileName) {
  TFileStream file(FileName, fmCreate);
  SaveToStream(file);
}

// ---- THandleStream ----

int32_t THandleStream::Read(void* Buffer, int32_t Count) {
  // Cleared on each call, so that a result of 0 can be told apart: FLastError is 0 at the end of
  // the file and set after a failure.
  FLastError = 0;
  if (Count <= 0) return 0;
  DWORD n = 0;
  if (!ReadFile(FHandle, Buffer, static_cast<DWORD>(Count), &n, nullptr)) {
    FLastError = GetLastError();
    return 0;
  }
  return static_cast<int32_t>(n);
}

int32_t THandleStream::Write(const void* Buffer, int32_t Count) {
  FLastError = 0;
  if (Count <= 0) return 0;
  DWORD n = 0;
  if (!WriteFile(FHandle, Buffer, static_cast<DWORD>(Count), &n, nullptr)) {
    FLastError = GetLastError();
    return 0;
  }
  return static_cast<int32_t>(n);
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FLastError = 0;
  LARGE_INTEGER dist, pos;
  dist.QuadPart = Offset;
  DWORD method = Origin == soBeginning ? FILE_BEGIN : Origin == soCurrent ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(FHandle, dist, &pos, method)) {
    FLastError = GetLastError();
    return -1;
  }
  return pos.QuadPart;
}

void THandleStream::SetSize(int64_t NewSize) {
  int64_t old = Position();
  // SetEndOfFile cuts or extends the file at the current position, so the pointer has to move
  // there first.
  if (Seek(NewSize, soBeginning) < 0 || !SetEndOfFile(FHandle)) {
    // FLastError is set if Seek failed; otherwise the code is that of SetEndOfFile. It is saved
    // because the Seek back clears FLastError.
    uint32_t code = FLastError ? FLastError : GetLastError();
    Seek(old, soBeginning);
    FLastError = code;
    throw EStreamError(L"Stream size cannot be changed", code);
  }
  // A position beyond the new end moves to it: from 100 with a new size of 40 it becomes 40.
  Seek(std::min(old, NewSize), soBeginning);
}

// ---- TFileStream ----

namespace {

// The mode names what others are denied, while Windows wants what they are allowed, so denying
// writes becomes sharing reads only.
DWORD ShareMode(uint16_t Mode) {
  switch ((Mode & 0x00F0) >> 4) {
    case 2: return FILE_SHARE_READ;                      // fmShareDenyWrite
    case 3: return FILE_SHARE_WRITE;                     // fmShareDenyRead
    case 4: return FILE_SHARE_READ | FILE_SHARE_WRITE;   // fmShareDenyNone
    default: return 0;                                   // fmShareCompat, fmShareExclusive
  }
}

}  // namespace

TFileStream::TFileStream(const std::wstring& AFileName, uint16_t Mode)
    : THandleStream(INVALID_HANDLE_VALUE), FFileName(AFileName) {
  if ((Mode & fmCreate) == fmCreate) {
    // CREATE_ALWAYS empties a file that already exists.
    FFile.reset(CreateFileW(AFileName.c_str(), GENERIC_READ | GENERIC_WRITE, ShareMode(Mode), nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The base class works on this plain copy of the handle, while FFile keeps the handle itself.
    FHandle = FFile.get();
    if (!FFile) {
      // Taken before the message is built, since that makes further system calls.
      DWORD code = GetLastError();
      throw EFCreateError(FileErrorMessage(L"Cannot create file", AFileName, code), code);
    }
    return;
  }
  DWORD access;
  switch (Mode & 0x000F) {
    case fmOpenRead: access = GENERIC_READ; break;
    case fmOpenWrite: access = GENERIC_WRITE; break;
    case fmOpenReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    // Any other access value is refused before the system is asked.
    default:
      throw EFOpenError(FileErrorMessage(L"Cannot open file", AFileName, ERROR_INVALID_PARAMETER),
                        ERROR_INVALID_PARAMETER);
  }
  FFile.reset(CreateFileW(AFileName.c_str(), access, ShareMode(Mode), nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  FHandle = FFile.get();
  if (!FFile) {
    DWORD code = GetLastError();
    throw EFOpenError(FileErrorMessage(L"Cannot open file", AFileName, code), code);
  }
}

TFileStream::~TFileStream() = default;
