// File streams that report the system error code, a buffered copy that keeps
// the time stamp, and file-time helpers.
//
// File times are FILETIME values in UTC. The conversions to and from
// TDateTime here apply no time-zone shift: the fields stay as they are.
//
// Reparse points (links and junctions) cannot be made under every system we
// test on, so what their resolution asks of the file system goes through
// TReparseServices, which tests replace.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// A file operation failed; ErrorCode is the system error code.
class EExtFileStreamError : public EInOutError {
 public:
  EExtFileStreamError(std::wstring Msg, uint32_t FError) : EInOutError(std::move(Msg), FError) {}
  // The runtime's CreateResFmt: the translated ResString formatted with Args.
  EExtFileStreamError(std::wstring_view ResString, std::initializer_list<TVarRec> Args,
                      uint32_t FError);
};

// Raised by CopyFileKeepStamps.
class ECopyError : public EExtFileStreamError {
 public:
  using EExtFileStreamError::EExtFileStreamError;
};

// A file opened (or created) as a stream, closed when the stream goes.
class TExtFileStream : public THandleStream {
 public:
  // (Mode & 0xFF00) == 0xFF00 creates the file (replacing one that exists)
  // with the share mode of the low byte (0xFF: exclusive); Rights are the
  // runtime's permission bits, which Windows files do not have. Any other
  // Mode opens an existing file with the runtime's open and share modes.
  // Raises EExtFileStreamError with the system error code.
  TExtFileStream(const std::wstring& AFileName, uint16_t Mode, uint32_t Rights = 0);
  ~TExtFileStream() override;
  TExtFileStream(const TExtFileStream&) = delete;
  TExtFileStream& operator=(const TExtFileStream&) = delete;

  using THandleStream::Read;
  using THandleStream::Write;
  // One read or write call; the bytes moved go to ReadCount / WriteCount.
  // Returns 0 or the system error code; never raises.
  uint32_t Read(void* Buffer, int32_t Count, int32_t& ReadCount);
  uint32_t Write(const void* Buffer, int32_t Count, int32_t& WriteCount);

  const std::wstring& FileName() const { return FFileName; }

 protected:
  std::wstring FFileName;

 private:
  TFileHandle FFile;  // owns FHandle
};

// Copies Source to Dest with the source's last-write time and the attributes
// Attr (the source's when Attr is negative), BufferSize bytes at a time (a
// default size when BufferSize is 0 or less). The copy goes into a temporary
// file beside Dest, which replaces Dest only when it is complete, so that a
// failure leaves an existing Dest as it was. Nothing happens when both names
// are the same. Raises ECopyError with the system error code.
// It keeps its own temporary file instead of WriteFileReplacing: the copy
// is streamed rather than held in memory, gets its stamp before it replaces
// Dest, and a read-only Dest is made writable for the replacement.
void CopyFileKeepStamps(const std::wstring& Source, const std::wstring& Dest, int Attr = -1,
                        int BufferSize = 64 * 1024);

// The attribute data of Path, of a link's target when FollowLink is set.
// Returns 0 or a system error code.
uint32_t GetFileAttributeData(const std::wstring& Path, WIN32_FILE_ATTRIBUTE_DATA& Data,
                              bool FollowLink);
// The last-write time (links followed); zero when it cannot be read.
FILETIME GetFileLastWriteTime(const std::wstring& Path);
// Sets the last-write time only. With NotInFuture a time more than one day
// ahead of the current UTC time, or one that cannot be converted, is replaced
// by the current UTC time. Returns 0 or a system error code.
uint32_t SetFileLastWriteTime(const std::wstring& Path, const FILETIME& FileTime, bool NotInFuture);

// No zone shift. False (and DateTime the current time) when FileTime cannot
// be converted.
bool FileTimeToDateTime(const FILETIME& FileTime, TDateTime& DateTime);
// Zero when DateTime cannot be converted.
FILETIME DateTimeToFileTime(TDateTime DateTime);
void ClearFileTime(FILETIME& FileTime);

// True when the folder holds nothing but "." and "..".
bool IsDirectoryEmpty(const std::wstring& Dir);
// Creates Dir with every missing parent; true when it is a folder afterwards
// (false for an empty name or a file in the way).
bool ForceDirectories(const std::wstring& Dir);
// Deletes FileName; when that fails, false and Error receives the translated
// reason with the file name and the system's text.
bool DeleteFileReporting(const std::wstring& FileName, std::wstring& Error);

// The path that a reparse point (a link) resolves to, with a drive letter.
// Only on Windows Vista or later and only for entries with the reparse-point
// attribute; False otherwise or when the target cannot be found.
bool GetReparseTarget(const std::wstring& Path, std::wstring& Target);

// What the resolution of reparse points asks of the file system.
class TReparseServices {
 public:
  virtual ~TReparseServices() = default;
  // GetFileAttributesExW; 0 or the system error code.
  virtual uint32_t QueryAttributeData(const std::wstring& Path, WIN32_FILE_ATTRIBUTE_DATA& Data);
  // The final path of what Path names, with the NT device name of its volume
  // (\Device\HarddiskVolume3\dir\file); False when it cannot be found.
  virtual bool FinalPath(const std::wstring& Path, bool IsFolder, std::wstring& DevicePath);
  // The DOS-device target of a drive ("C:" gives \Device\HarddiskVolume3);
  // empty when the drive does not exist.
  virtual std::wstring DriveDevice(wchar_t Letter);
};
// The services in use; SetReparseServices(nullptr) restores the system's.
// Returns the previously installed ones (nullptr: the system's); see TService.
TReparseServices& ReparseServices();
TReparseServices* SetReparseServices(TReparseServices* Services);
