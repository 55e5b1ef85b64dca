/*
 * Describes a file on disk as a TFileData from its path and one attribute query, and gives its
 * creation time as a local date.
 */
#include "platform/rtl/Win.h"
#include "copyengine/ExtFileUtils.h"
#include "foundation/FileUtils.h"

void ClearFileData(TFileData& Data) { Data = TFileData(); }

bool ReadFileData(const std::wstring& Path, TFileData& Data) {
  ClearFileData(Data);
  const size_t p = Path.find_last_of(L"\\:");
  Data.FileName = p == std::wstring::npos ? Path : Path.substr(p + 1);
  // The attribute query is a directory search where the file is locked.
  WIN32_FILE_ATTRIBUTE_DATA Fd{};
  if (Path.empty() || GetFileAttributeData(MakeLongPath(Path), Fd, false) != 0) return false;
  Data.TimeStamps.Valid = true;
  Data.TimeStamps.CreationTime = Fd.ftCreationTime;
  Data.TimeStamps.LastAccessTime = Fd.ftLastAccessTime;
  Data.TimeStamps.LastWriteTime = Fd.ftLastWriteTime;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined;
  // high 1 and low 0x80000000 give 6 GiB.
  Data.FileSize = static_cast<int64_t>((static_cast<uint64_t>(Fd.nFileSizeHigh) << 32) | Fd.nFileSizeLow);
  Data.FileAttr = Fd.dwFileAttributes;
  return true;
}

TDateTime FileDataCreationDate(const TFileData& Data) {
  return FileTimeToLocalDate(Data.TimeStamps.CreationTime);
}
