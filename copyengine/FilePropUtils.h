// Document summary properties of a file (structured-storage property sets),
// read from one file and written to another.
//
// Opening a file's property-set storage goes through TPropertyStorageServices
// (the system's StgOpenStorageEx unless a test installs another), so that the
// walk over sets and properties runs wherever a storage can be had. Both
// routines initialise COM on the calling thread for their own duration.
#pragma once
#include "platform/rtl/Win.h"
#include <objidl.h>
#include <propidl.h>
#include <cstdint>
#include <string>
#include <vector>

// One property: its id and its value (an owned copy).
struct TFileProperty {
  TFileProperty();
  TFileProperty(const TFileProperty& Other);
  TFileProperty& operator=(const TFileProperty& Other);
  ~TFileProperty();
  PROPID PropId = 0;
  PROPVARIANT PropVariant;
};
using TFilePropertyArray = std::vector<TFileProperty>;

struct TFilePropertySet {
  GUID FormatId{};
  TFilePropertyArray PropArray;
};
using TFileSummary = std::vector<TFilePropertySet>;

// Every property set of FileName with all its properties; a set that cannot
// be opened or walked is left out, a value that cannot be read is VT_EMPTY.
// S_OK or the failing HRESULT.
HRESULT ReadFileSummary(const std::wstring& FileName, TFileSummary& Summary);
// Writes the sets into FileName's storage, opening or creating each set and
// committing it. A set that can be neither opened nor created, or whose
// write fails, is skipped. S_OK for an empty summary; else the result of
// the last commit, or of opening the storage when that fails.
HRESULT WriteFileSummary(const std::wstring& FileName, const TFileSummary& Summary);

class TPropertyStorageServices {
 public:
  virtual ~TPropertyStorageServices() = default;
  // The property-set storage of FileName: StgOpenStorageEx with Mode, format
  // "any" for reading or "file" for writing.
  virtual HRESULT Open(const std::wstring& FileName, DWORD Mode, bool ForWrite,
                       IPropertySetStorage** Storage);
};
TPropertyStorageServices& PropertyStorageServices();
// nullptr restores the system's; returns the previously installed services
// (nullptr: the system's); see TService.
TPropertyStorageServices* SetPropertyStorageServices(TPropertyStorageServices* Services);
