/*
 * Supplies the file routines of the copy engine: time stamps and their conversion, long path
 * names, copying of data, alternate streams and permissions, size texts, and renaming through an
 * open handle. Streams, permissions and shell copies go through three replaceable service objects,
 * whose default methods call the system; the free functions hold the surrounding logic, such as
 * the stream loop and the release of a security descriptor. Routines returning uint32_t for a file
 * operation give a Win32 error code, with 0 for success. The service slots are the only state kept
 * here between calls.
 */
#include "platform/rtl/Win.h"
#include "copyengine/FileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinShellLinks.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Services.h"
#include "platform/rtl/SysUtils.h"
#include <aclapi.h>
#include <shellapi.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t TicksPerDay = 864000000000ULL;

uint64_t Ticks(const FILETIME& Ft) {
  return (static_cast<uint64_t>(Ft.dwHighDateTime) << 32) | Ft.dwLowDateTime;
}

FILETIME FromTicks(uint64_t T) {
  FILETIME Ft;
  Ft.dwLowDateTime = static_cast<DWORD>(T);
  Ft.dwHighDateTime = static_cast<DWORD>(T >> 32);
  return Ft;
}

// Now in UTC, from the runtime's (replaceable) clock.
FILETIME UtcNow() { return LocalDateTimeToUtcFileTime(Now()); }

bool Convertible(const FILETIME& Ft) {
  SYSTEMTIME St;
  return FileTimeToSystemTime(&Ft, &St) != FALSE;
}

// Opened for attribute writing with backup semantics and no sharing.
HANDLE OpenForTimes(const std::wstring& FileName) {
  // Backup semantics is what lets CreateFileW open a folder, so folder times can be set the same
  // way as file times.
  return CreateFileW(FileName.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::wstring FolderOf(const std::wstring& Path) {
  // The separator stays on the result so that a name can be appended directly: C:\a\b.txt gives
  // C:\a\, and a bare name gives an empty string.
  const size_t p = Path.find_last_of(L"\\/");
  return p == std::wstring::npos ? std::wstring() : Path.substr(0, p + 1);
}

bool IsRelative(const std::wstring& Path) {
  return Path.empty() || (Path[0] != L'\\' && Path[0] != L'/' && (Path.size() < 2 || Path[1] != L':'));
}

// Follows one link only: the target is not examined again. A relative target is taken from the
// link's folder, so C:\d\link pointing to sub\f gives C:\d\sub\f; if the target cannot be read,
// the link's own name is returned.
std::wstring LinkTargetOrSelf(const std::wstring& FileName) {
  const DWORD Attr = GetFileAttributesW(FileName.c_str());
  std::wstring Target;
  if (Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_REPARSE_POINT) &&
      GetReparseTarget(FileName, Target)) {
    if (IsRelative(Target)) Target = FolderOf(FileName) + Target;
    return Target;
  }
  return FileName;
}

constinit TService<TStreamServices> StreamService;
constinit TService<TSecurityServices> SecurityService;
constinit TService<TShellCopyServices> ShellCopyService;

}  // namespace

// ---- File times ----

void ClearFileTimestamps(TFileTimestamps& T) { T = TFileTimestamps(); }

void FindDataToTimestamps(const WIN32_FIND_DATAW& FindData, TFileTimestamps& T) {
  T.Valid = true;
  T.CreationTime = FindData.ftCreationTime;
  T.LastAccessTime = FindData.ftLastAccessTime;
  T.LastWriteTime = FindData.ftLastWriteTime;
}

void DatesToFileTimestamps(TFileTimestamps& T, TDateTime Created, TDateTime Modified) {
  T.Valid = true;
  T.CreationTime = LocalDateTimeToFileTime(Created);
  T.LastAccessTime = LocalDateTimeToFileTime(Modified);
  T.LastWriteTime = T.LastAccessTime;
}

uint32_t SetFileTimestamps(const std::wstring& FileName, const TFileTimestamps& T, bool NotInFuture,
                           bool FollowLink, bool AllTimes) {
  const std::wstring Target = FollowLink ? LinkTargetOrSelf(FileName) : FileName;
  const TFileHandle H(OpenForTimes(Target));
  if (!H) return GetLastError();
  return SetFileTimestamps(H.get(), T, NotInFuture, AllTimes);
}

uint32_t SetFileTimestamps(HANDLE File, const TFileTimestamps& T, bool NotInFuture, bool AllTimes) {
  const FILETIME NowFt = UtcNow();
  FILETIME Times[3] = {T.CreationTime, T.LastAccessTime, T.LastWriteTime};
  for (FILETIME& Ft : Times) {
    // Times that are not Valid become the present, even without NotInFuture. With it, up to one
    // day ahead is tolerated: a stamp 23 hours ahead stays, one 25 hours ahead becomes now, as
    // does one that cannot be converted.
    if (!T.Valid || (NotInFuture && (!Convertible(Ft) || Ticks(Ft) > Ticks(NowFt) + TicksPerDay)))
      Ft = NowFt;
  }
  // SetFileTime leaves a time unchanged where it gets a null pointer, so without AllTimes the
  // creation and access times survive.
  const BOOL Ok = AllTimes ? SetFileTime(File, &Times[0], &Times[1], &Times[2])
                           : SetFileTime(File, nullptr, nullptr, &Times[2]);
  return Ok ? 0 : GetLastError();
}

TDateTime GetFileDate(const std::wstring& FileName) {
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  if (GetFileAttributeData(FileName, Data, true) != 0) return 0;
  TDateTime Result;
  return FileTimeToDateTime(Data.ftLastWriteTime, Result) ? Result : 0;
}

uint32_t SetFileDate(const std::wstring& FileName, TDateTime DateTime) {
  const TFileHandle H(OpenForTimes(FileName));
  if (!H) return GetLastError();
  const FILETIME Ft = DateTimeToFileTime(DateTime);
  return SetFileTime(H.get(), nullptr, nullptr, &Ft) ? 0 : GetLastError();
}

bool FileTimeToLocalDateTime(const FILETIME& FileTime, TDateTime& DateTime) {
  FILETIME Local;
  SYSTEMTIME St;
  // FileTimeToLocalFileTime uses the time zone offset in force now, whatever the date being
  // converted. On failure DateTime is left as it was.
  if (!FileTimeToLocalFileTime(&FileTime, &Local) || !FileTimeToSystemTime(&Local, &St)) return false;
  try {
    DateTime = SystemTimeToDateTime(St);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

TDateTime FileTimeToLocalDate(const FILETIME& FileTime) {
  TDateTime Result;
  return FileTimeToLocalDateTime(FileTime, Result) ? Result : EncodeDate(1980, 1, 1);
}

FILETIME LocalDateTimeToFileTime(TDateTime DateTime) {
  try {
    return LocalDateTimeToUtcFileTime(DateTime);
  } catch (const Exception&) {
    // A date that cannot be converted becomes tick 0, the start of 1601, so callers get a value
    // instead of an exception.
    return FromTicks(0);
  }
}

uint32_t FileTimeToDosTime(const FILETIME& FileTime) {
  FILETIME Local;
  WORD Date = 0, Time = 0;
  if (!FileTimeToLocalFileTime(&FileTime, &Local) || !FileTimeToDosDateTime(&Local, &Date, &Time))
    return 0xFFFFFFFF;
  // The date fills the high word and the time the low one. Local time 10:20:30 becomes 0x528F in
  // the low word, since seconds are kept in units of two.
  return (static_cast<uint32_t>(Date) << 16) | Time;
}

int64_t DateTimeToUnixTime(TDateTime DateTime) {
  // Rounded because a time of day is seldom an exact binary fraction, and cutting off could lose a
  // second; 1.5 days past UnixDateDelta gives 129600.
  return static_cast<int64_t>(std::nearbyint((DateTime - UnixDateDelta) * 86400.0));
}

int64_t FileTimeToUnixTime(const FILETIME& FileTime) {
  TDateTime Dt;
  FileTimeToDateTime(FileTime, Dt);
  return DateTimeToUnixTime(Dt);
}

// ---- Long paths ----

std::wstring MakeLongPath(const std::wstring& Path) {
  // A network path gets its prefix at any length: \\srv\share becomes \\?\UNC\srv\share. A path
  // already prefixed is returned as it is, so calling this twice does no harm.
  if (Path.size() >= 2 && Path[0] == L'\\' && Path[1] == L'\\') {
    if (Path.compare(0, 4, L"\\\\?\\") == 0) return Path;
    return L"\\\\?\\UNC\\" + Path.substr(2);
  }
  if (Path.size() < 2 || Path[1] != L':') return Path;
  // A drive path is prefixed from 248 characters on, the length at which CreateDirectoryW stops
  // taking plain names, well before MAX_PATH.
  if (Path.size() < 248) return Path;
  return L"\\\\?\\" + Path;
}

bool LongPathFileExists(const std::wstring& FileName, bool FollowLink) {
  const std::wstring Long = MakeLongPath(FileName);
  const DWORD Attr = GetFileAttributesW(Long.c_str());
  if (Attr == INVALID_FILE_ATTRIBUTES || (Attr & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // GetFileAttributesW describes the link itself, so a second query decides: a link whose target
  // is missing or is a folder does not count as a file.
  if (FollowLink && (Attr & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    return GetFileAttributeData(Long, Data, true) == 0 && !(Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  return true;
}

std::wstring SlashesToBackslashes(const std::wstring& Text) {
  std::wstring S = Text;
  for (wchar_t& c : S)
    if (c == L'/') c = L'\\';
  return S;
}

// ---- Copies and streams ----

uint32_t CopyFileData(const std::wstring& Source, const std::wstring& Dest, int BufSize) {
  // Creating Dest would empty the source if both were the same file, so this test must come before
  // the streams are opened.
  if (IsSamePath(Source, Dest)) return 0;
  if (BufSize <= 0) BufSize = 64 * 1024;
  try {
    TExtFileStream Src(Source, fmOpenRead | fmShareDenyNone);
    TExtFileStream Dst(Dest, fmCreate);
    std::unique_ptr<uint8_t[]> Buffer(new uint8_t[BufSize]);
    for (;;) {
      int32_t Got = 0, Put = 0;
      if (uint32_t rc = Src.Read(Buffer.get(), BufSize, Got)) return rc;
      if (Got > 0) {
        if (uint32_t rc = Dst.Write(Buffer.get(), Got, Put)) return rc;
        if (Put < Got) return ERROR_DISK_FULL;
      }
      // A short read marks the end: 128 KiB in blocks of 64 KiB take three reads, the last of 0
      // bytes.
      if (Got < BufSize) break;
    }
  } catch (const EExtFileStreamError& E) {
    return E.ErrorCode;
  }
  return 0;
}

uint32_t FindFirstStream(const std::wstring& FileName, TWin32FindStream& Rec) {
  return StreamServices().FindFirst(FileName, Rec);
}

uint32_t FindNextStream(TWin32FindStream& Rec) { return StreamServices().FindNext(Rec); }

void FindCloseStream(TWin32FindStream& Rec) {
  if (Rec.FindHandle != INVALID_HANDLE_VALUE) StreamServices().FindClose(Rec);
  Rec.FindHandle = INVALID_HANDLE_VALUE;
}

// ":Zone.Identifier:$DATA" gives "Zone.Identifier", and "::$DATA", the file's own data, gives an
// empty name that CopyAlternateStreams skips.
std::wstring AlternateStreamName(const std::wstring& EntryName) {
  // ":name:$DATA": the name lies between the first colon and the colon of
  // the type; a "$" inside the name belongs to it.
  std::wstring S = EntryName;
  const size_t Type = S.rfind(L":$");
  if (Type != std::wstring::npos) S.erase(Type);
  if (!S.empty() && S[0] == L':') S.erase(0, 1);
  if (!S.empty() && S.back() == L':') S.pop_back();
  return S;
}

uint32_t CopyAlternateStreams(const std::wstring& Source, const std::wstring& Dest) {
  TWin32FindStream Rec;
  uint32_t rc = FindFirstStream(Source, Rec);
  while (rc == 0) {
    // The unnamed entry is the file's own data.
    const std::wstring Name = AlternateStreamName(Rec.Name);
    if (!Name.empty()) {
      rc = StreamServices().CopyStream(Source + L":" + Name, Dest + L":" + Name, 0x40000);
      if (rc != 0) break;
    }
    rc = FindNextStream(Rec);
  }
  FindCloseStream(Rec);
  // ERROR_HANDLE_EOF is how the search says that no stream is left, also when the first call finds
  // none, so it counts as success.
  return rc == ERROR_HANDLE_EOF ? 0 : rc;
}

uint32_t CopyFileSecurity(const std::wstring& Source, const std::wstring& Dest) {
  // One reference serves the whole call, so the object that made the descriptor also frees it.
  TSecurityServices& Services = SecurityServices();
  PACL Dacl = nullptr;
  PSECURITY_DESCRIPTOR Descriptor = nullptr;
  uint32_t rc = Services.GetDacl(Source, Dacl, Descriptor);
  if (rc == 0) rc = Services.SetDacl(Dest, Dacl);
  // Dacl points into Descriptor, so it must be freed only after SetDacl, and also when SetDacl
  // failed.
  if (Descriptor) Services.FreeDescriptor(Descriptor);
  return rc;
}

HRESULT ShellCopyItem(HWND Wnd, const std::wstring& Source, const std::wstring& Dest, bool Silent) {
  return ShellCopyServices().CopyItem(Wnd, Source, Dest, Silent ? 0x102694 : 0x2080);
}

int ShellCopyFiles(HWND Wnd, const std::wstring& Source, const std::wstring& Dest, bool Silent,
                   const std::wstring& ProgressTitle) {
  return ShellCopyServices().CopyFiles(Wnd, Source, Dest, Silent ? 0x2695 : 0x2081, ProgressTitle);
}

// ---- System services ----

uint32_t TStreamServices::FindFirst(const std::wstring& FileName, TWin32FindStream& Rec) {
  // Without the system function the caller gets this code, which CopyAlternateStreams passes on as
  // a failure.
  if (!pFindFirstStreamW) return ERROR_CALL_NOT_IMPLEMENTED;
  WIN32_FIND_STREAM_DATA Data{};
  Rec.FindHandle = pFindFirstStreamW(FileName.c_str(), FindStreamInfoStandard, &Data, 0);
  if (Rec.FindHandle == INVALID_HANDLE_VALUE) return GetLastError();
  Rec.StreamSize = Data.StreamSize.QuadPart;
  Rec.Name = Data.cStreamName;
  return 0;
}

uint32_t TStreamServices::FindNext(TWin32FindStream& Rec) {
  if (!pFindNextStreamW) return ERROR_CALL_NOT_IMPLEMENTED;
  WIN32_FIND_STREAM_DATA Data{};
  if (!pFindNextStreamW(Rec.FindHandle, &Data)) return GetLastError();
  Rec.StreamSize = Data.StreamSize.QuadPart;
  Rec.Name = Data.cStreamName;
  return 0;
}

// The owner closes the search as it goes.
void TStreamServices::FindClose(TWin32FindStream& Rec) { TFindHandle{Rec.FindHandle}; }

uint32_t TStreamServices::CopyStream(const std::wstring& Source, const std::wstring& Dest, int BufSize) {
  return CopyFileData(Source, Dest, BufSize);
}

uint32_t TSecurityServices::GetDacl(const std::wstring& FileName, PACL& Dacl,
                                    PSECURITY_DESCRIPTOR& Descriptor) {
  return GetNamedSecurityInfoW(FileName.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                               nullptr, &Dacl, nullptr, &Descriptor);
}

uint32_t TSecurityServices::SetDacl(const std::wstring& FileName, PACL Dacl) {
  return SetNamedSecurityInfoW(const_cast<wchar_t*>(FileName.c_str()), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION, nullptr, nullptr, Dacl, nullptr);
}

void TSecurityServices::FreeDescriptor(PSECURITY_DESCRIPTOR Descriptor) { LocalFree(Descriptor); }

HRESULT TShellCopyServices::CopyItem(HWND Wnd, const std::wstring& Source, const std::wstring& Dest,
                                     DWORD Flags) {
  return RunFileOperation(Wnd, Source, Dest, Flags, foCopy);
}

int TShellCopyServices::CopyFiles(HWND Wnd, const std::wstring& Source, const std::wstring& Dest,
                                  DWORD Flags, const std::wstring& ProgressTitle) {
  return ShellFileOperation(Wnd, Source, Dest, Flags, FO_COPY, ProgressTitle);
}

// The free functions above ask for the services at each call, so a replacement counts from the
// next call on.
TStreamServices& StreamServices() { return StreamService.Get(); }
TStreamServices* SetStreamServices(TStreamServices* Services) { return StreamService.Set(Services); }
TSecurityServices& SecurityServices() { return SecurityService.Get(); }
TSecurityServices* SetSecurityServices(TSecurityServices* Services) { return SecurityService.Set(Services); }
TShellCopyServices& ShellCopyServices() { return ShellCopyService.Get(); }
TShellCopyServices* SetShellCopyServices(TShellCopyServices* Services) { return ShellCopyService.Set(Services); }

// ---- Size strings and small routines ----

bool StrToSize(const std::wstring& Text, int64_t& Size, wchar_t DecimalSeparator) {
  Size = 0;
  TFormatSettings Settings = FormatSettings;
  if (DecimalSeparator != L'\0') Settings.DecimalSeparator = DecimalSeparator;
  std::wstring S = Trim(Text);
  // Blank text means size 0 and succeeds, while a unit without a number fails below.
  if (S.empty()) S = L"0";
  double Base = 1000;
  if (S.back() == L'B' || S.back() == L'b') S.pop_back();
  if (!S.empty() && (S.back() == L'I' || S.back() == L'i')) {
    S.pop_back();
    Base = 1024;
  }
  S = Trim(S);
  // Nothing but a unit is no size.
  if (S.empty()) return false;
  const wchar_t Last = static_cast<wchar_t>(towupper(S.back()));
  double Factor = 1;
  std::wstring Number = S;
  if (Last < L'0') return false;
  if (Last > L'9') {
    switch (Last) {
      case L'K': Factor = Base; break;
      case L'M': Factor = Base * Base; break;
      case L'G': Factor = Base * Base * Base; break;
      case L'T': Factor = Base * Base * Base * Base; break;
      default: return false;
    }
    const size_t Blank = S.find(L' ');
    Number = Blank != std::wstring::npos ? S.substr(0, Blank) : S.substr(0, S.size() - 1);
  }
  double Value;
  if (!TryStrToFloat(Number, Value, Settings)) return false;
  Size = static_cast<int64_t>(std::nearbyint(Value * Factor));
  return true;
}

int CompareSizeStrings(const std::wstring& S1, const std::wstring& S2) {
  int64_t A = 0, B = 0;
  // Text that is no size counts as 0 and so sorts with empty text; 1 KiB (1024) sorts after 1 KB
  // (1000).
  if (!StrToSize(S1, A)) A = 0;
  if (!StrToSize(S2, B)) B = 0;
  return A < B ? -1 : A > B ? 1 : 0;
}

// A negative N would turn into a huge unsigned length, hence the clamp to 0.
std::wstring Spaces(int N) { return std::wstring(N > 0 ? N : 0, L' '); }

std::wstring FormatCountText(const std::wstring& ZeroText, const std::wstring& OneText,
                             const std::wstring& ManyFormat, int Count, bool Thousands) {
  if (Count == 1) return OneText;
  if (Count == 0 && !ZeroText.empty()) return ZeroText;
  // The grouped form starts at 10000, so 9999 is still printed plainly. %.0n takes a
  // floating-point value, hence the cast.
  if (Thousands && Count > 9999)
    return SafeFormat(StringReplace(ManyFormat, L"%u", L"%.0n", rfReplaceAll), {static_cast<double>(Count)});
  return SafeFormat(ManyFormat, {Count});
}

void GetDataPaths(std::wstring& AppDataPath, std::wstring& DocumentsPath) {
  std::wstring ProgramFiles;
  GetStandardPaths(AppDataPath, DocumentsPath, ProgramFiles);
}

bool RenameOpenFile(HANDLE File, const std::wstring& Target, bool Replace) {
  // The system's own form of the name: a long-path name as it is, any other
  // made full as the system does for a rename by name.
  std::wstring Nt;
  if (Target.compare(0, 4, L"\\\\?\\") == 0) {
    Nt = L"\\??\\" + Target.substr(4);
  } else {
    std::wstring Full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(Target.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
    // GetFullPathNameW returns the needed size including the terminator when the buffer is too
    // small, else the length without it, so n >= size means another try with n characters.
    if (n >= Full.size()) {
      Full.resize(n);
      n = GetFullPathNameW(Target.c_str(), n, Full.data(), nullptr);
    }
    if (n == 0 || n >= Full.size()) return false;
    Full.resize(n);
    if (Full.size() > 2 && Full[0] == L'\\' && Full[1] == L'\\')
      Nt = L"\\??\\UNC\\" + Full.substr(2);
    else if (Full.size() > 2 && Full[1] == L':' && Full[2] == L'\\')
      Nt = L"\\??\\" + Full;
    else
      return false;
  }
  // The structure already holds one character of FileName, which leaves room for a terminator; the
  // vector zeroes it.
  std::vector<uint8_t> Buf(sizeof(FILE_RENAME_INFO) + Nt.size() * sizeof(wchar_t));
  auto* Info = reinterpret_cast<FILE_RENAME_INFO*>(Buf.data());
  Info->ReplaceIfExists = Replace;
  Info->RootDirectory = nullptr;
  Info->FileNameLength = static_cast<DWORD>(Nt.size() * sizeof(wchar_t));
  std::memcpy(Info->FileName, Nt.data(), Nt.size() * sizeof(wchar_t));
  return SetFileInformationByHandle(File, FileRenameInfo, Info, static_cast<DWORD>(Buf.size())) != FALSE;
}
