// File routines under the copy engine, beside those of foundation/FileUtils.h:
// time stamps and their conversions, long-path names, alternate data
// streams, permissions, shell copies, size strings and a few small helpers.
//
// Every routine reports failures as system error codes (or Booleans) and
// raises nothing, except that CopyFileData passes on exceptions other than
// the file-stream errors it maps to codes.
//
// Alternate data streams, access-control lists and the shell copy are not
// available on every system we run on. What the routines ask of them goes
// through TStreamServices, TSecurityServices and TShellCopyServices, whose
// default implementations call the system; tests install doubles.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/DateTime.h"
#include <cstdint>
#include <string>

// The three times of a file (UTC); Valid False: no times available.
struct TFileTimestamps {
  bool Valid = false;
  FILETIME CreationTime{};
  FILETIME LastAccessTime{};
  FILETIME LastWriteTime{};
};

// ---- File times and attributes ----
// "Without zone conversion" means the calendar fields are copied between
// FILETIME and TDateTime as they are.

void ClearFileTimestamps(TFileTimestamps& T);
void FindDataToTimestamps(const WIN32_FIND_DATAW& FindData, TFileTimestamps& T);
// Creation time from Created, last-access and last-write time from Modified;
// both local times.
void DatesToFileTimestamps(TFileTimestamps& T, TDateTime Created, TDateTime Modified);
// Sets the times of FileName: all three with AllTimes, else only the
// last-write time. An invalid record sets the current time; with NotInFuture
// a time that cannot be converted, or lies more than a day after now, is
// replaced by now (UTC, from the runtime's clock). FollowLink sets the times
// of a link's target. Returns 0 or the system error code.
uint32_t SetFileTimestamps(const std::wstring& FileName, const TFileTimestamps& T, bool NotInFuture,
                           bool FollowLink, bool AllTimes);
// The same for a file open with write access to its attributes.
uint32_t SetFileTimestamps(HANDLE File, const TFileTimestamps& T, bool NotInFuture, bool AllTimes);
// The last-write time (links followed) without zone conversion; 0 on failure.
TDateTime GetFileDate(const std::wstring& FileName);
// Sets only the last-write time, without zone conversion. 0 or the error.
uint32_t SetFileDate(const std::wstring& FileName, TDateTime DateTime);
// UTC file time to local TDateTime; False when it cannot be converted.
bool FileTimeToLocalDateTime(const FILETIME& FileTime, TDateTime& DateTime);
// The same; 1980-01-01 when it fails.
TDateTime FileTimeToLocalDate(const FILETIME& FileTime);
// Local TDateTime to UTC file time.
FILETIME LocalDateTimeToFileTime(TDateTime DateTime);
// Local DOS date (high word) and time (low word); 0xFFFFFFFF on failure.
uint32_t FileTimeToDosTime(const FILETIME& FileTime);
// (DateTime - 25569) x 86400, rounded to the nearest integer (ties to even).
int64_t DateTimeToUnixTime(TDateTime DateTime);
// Seconds since 1970-01-01 UTC of a UTC file time.
int64_t FileTimeToUnixTime(const FILETIME& FileTime);

// ---- Long paths ----

// "\\?\" before a drive path of 248 characters or more, "\\?\UNC\" for a
// network path; relative paths and paths already in that form stay as they are.
std::wstring MakeLongPath(const std::wstring& Path);
// Renames the open file File (opened with DELETE access) to Target, a path
// as MoveFileEx takes it; false when that fails.
bool RenameOpenFile(HANDLE File, const std::wstring& Target, bool Replace);
// A file (not a folder) exists at MakeLongPath(FileName); FollowLink also
// requires a link's target to exist.
bool LongPathFileExists(const std::wstring& FileName, bool FollowLink);
std::wstring SlashesToBackslashes(const std::wstring& Text);

// ---- Copies, streams, permissions ----

// Copies Source to Dest (created or replaced) in blocks of BufSize bytes;
// nothing when the names are the same (ignoring case). Returns 0, 112 for a
// short write, or the system error code of a failed open, read or write.
uint32_t CopyFileData(const std::wstring& Source, const std::wstring& Dest, int BufSize);

// One entry of the alternate-stream enumeration.
struct TWin32FindStream {
  HANDLE FindHandle = INVALID_HANDLE_VALUE;
  int64_t StreamSize = 0;
  std::wstring Name;  // ":name:$DATA"; "::$DATA" for the file's own data
};
// The system's stream enumeration; 120 when the system does not offer it,
// else 0 or the system error (38 at the end of the list).
uint32_t FindFirstStream(const std::wstring& FileName, TWin32FindStream& Rec);
uint32_t FindNextStream(TWin32FindStream& Rec);
void FindCloseStream(TWin32FindStream& Rec);
// The name to copy of a stream entry: ":abc:$DATA" gives "abc", the file's
// own data ("::$DATA") gives an empty name.
std::wstring AlternateStreamName(const std::wstring& EntryName);
// Copies every named data stream of Source to Dest. 0 when all went (the end
// of the list counts as success), else the first error.
uint32_t CopyAlternateStreams(const std::wstring& Source, const std::wstring& Dest);
// Copies the discretionary access-control list of Source to Dest; 0 or the error.
uint32_t CopyFileSecurity(const std::wstring& Source, const std::wstring& Dest);

// Copies one file to the full path Dest through the shell's file-operation
// object (flags 0x2080, silent 0x102694).
HRESULT ShellCopyItem(HWND Wnd, const std::wstring& Source, const std::wstring& Dest, bool Silent);
// The same through SHFileOperation (flags 0x2081, silent 0x2695).
int ShellCopyFiles(HWND Wnd, const std::wstring& Source, const std::wstring& Dest, bool Silent,
                   const std::wstring& ProgressTitle);

// ---- The services behind the routines above ----

class TStreamServices {
 public:
  virtual ~TStreamServices() = default;
  // FindFirstStreamW / FindNextStreamW / FindClose; 0 or the system error.
  virtual uint32_t FindFirst(const std::wstring& FileName, TWin32FindStream& Rec);
  virtual uint32_t FindNext(TWin32FindStream& Rec);
  virtual void FindClose(TWin32FindStream& Rec);
  // Copies one stream ("file:name" to "file:name"): CopyFileData.
  virtual uint32_t CopyStream(const std::wstring& Source, const std::wstring& Dest, int BufSize);
};

class TSecurityServices {
 public:
  virtual ~TSecurityServices() = default;
  // GetNamedSecurityInfoW for the DACL of a file; the descriptor is freed
  // with FreeDescriptor. 0 or the error.
  virtual uint32_t GetDacl(const std::wstring& FileName, PACL& Dacl, PSECURITY_DESCRIPTOR& Descriptor);
  // SetNamedSecurityInfoW with the DACL; 0 or the error.
  virtual uint32_t SetDacl(const std::wstring& FileName, PACL Dacl);
  virtual void FreeDescriptor(PSECURITY_DESCRIPTOR Descriptor);
};

class TShellCopyServices {
 public:
  virtual ~TShellCopyServices() = default;
  // RunFileOperation with the copy operation.
  virtual HRESULT CopyItem(HWND Wnd, const std::wstring& Source, const std::wstring& Dest, DWORD Flags);
  // ShellFileOperation with FO_COPY.
  virtual int CopyFiles(HWND Wnd, const std::wstring& Source, const std::wstring& Dest, DWORD Flags,
                        const std::wstring& ProgressTitle);
};

// The services in use; Set...(nullptr) restores the system's. Each setter
// returns the previously installed services (nullptr: the system's); see
// TService.
TStreamServices& StreamServices();
TStreamServices* SetStreamServices(TStreamServices* Services);
TSecurityServices& SecurityServices();
TSecurityServices* SetSecurityServices(TSecurityServices* Services);
TShellCopyServices& ShellCopyServices();
TShellCopyServices* SetShellCopyServices(TShellCopyServices* Services);

// ---- Size strings and small routines ----

// "1.5 KB" = 1500, "1.5 KiB" = 1536, "2 T" = 2 x 10^12, "12" = 12; the
// user's format settings with DecimalSeparator in place of theirs (unless it
// is 0). False (Size 0) for a text that is no size.
bool StrToSize(const std::wstring& Text, int64_t& Size, wchar_t DecimalSeparator = L'\0');
// -1, 0 or 1 by StrToSize (an unparsable text counts 0).
int CompareSizeStrings(const std::wstring& S1, const std::wstring& S2);
std::wstring Spaces(int N);
// OneText for 1; ZeroText for 0 when it is not empty; with Thousands and a
// Count above 9999, ManyFormat with "%u" as "%.0n"; else ManyFormat with Count.
std::wstring FormatCountText(const std::wstring& ZeroText, const std::wstring& OneText,
                             const std::wstring& ManyFormat, int Count, bool Thousands);
// The main program's data folder and the Documents folder (GetStandardPaths).
void GetDataPaths(std::wstring& AppDataPath, std::wstring& DocumentsPath);
