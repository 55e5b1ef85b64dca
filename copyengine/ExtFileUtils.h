// The description of a copy source: a file on disk or a data stream of a
// portable device.
#pragma once
#include "copyengine/FileUtils.h"
#include "platform/com/ComUtils.h"
#include "platform/rtl/DateTime.h"
#include <objidl.h>
#include <cstdint>
#include <string>

struct TFileStreamData {
  TComPtr<IStream> FileStream;  // one reference held
  uint32_t BufferSize = 0;      // the block size to use with that stream
};

struct TFileData {
  std::wstring FileName;    // without folders
  std::wstring FullPath;
  TFileStreamData StreamData;  // empty for files on disk
  int64_t FileSize = 0;
  uint32_t FileAttr = FILE_ATTRIBUTE_ARCHIVE;
  TFileTimestamps TimeStamps;
};

// Names empty, size 0, attributes archive, no times, no stream.
void ClearFileData(TFileData& Data);
// Clears Data, sets FileName to the name part of Path (also when the file is
// missing), then looks the path up (long paths too); when found, fills in
// times, size and attributes and returns True.
bool ReadFileData(const std::wstring& Path, TFileData& Data);
// The creation time as a local date and time (1980-01-01 when it cannot be
// converted).
TDateTime FileDataCreationDate(const TFileData& Data);
