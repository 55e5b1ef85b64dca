/*
 * Reads name, times, size and attributes of a path from its directory entry into a TFileData, and
 * gives the creation time as a local date.
 */
#include "platform/rtl/Win.h"
#include "device_backup/copyengine/ExtFileUtils.h"

void ClearFileData(TFileData& Data) { Data = TFileData(); }

bool ReadFileData(const std::wstring& Path, TFileData& Data) {
  ClearFileData(Data);
  const size_t p = Path.find_last_of(L"\\:");
  Data.FileName = p == std::wstring::npos ? Path : Path.substr(p + 1);
  WIN32_FIND_DATAW Fd{};
  const HANDLE H = FindFirstFileW(MakeLongPath(Path).c_str(), &Fd);
  // On failure FileName is already set, while the other fields keep their cleared defaults.
  if (H == INVALID_HANDLE_VALUE) return false;
  FindClose(H);
  FindDataToTimestamps(Fd, Data.TimeStamps);
  Data.FileSize = static_cast<int64_t>((static_cast<uint64_t>(Fd.nFileSizeHigh) << 32) | Fd.nFileSizeLow);
  Data.FileAttr = Fd.dwFileAttributes;
  return true;
}

TDateTime FileDataCreationDate(const TFileData& Data) {
  return FileTimeToLocalDate(Data.TimeStamps.CreationTime);
}
