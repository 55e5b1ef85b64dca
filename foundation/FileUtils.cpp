/*
 * Opens, copies, stamps and creates files and folders through the Windows API and hands failures
 * on as system error codes or exceptions carrying them. A copy runs from a TExtFileStream into a
 * TTempFile beside the destination, gets its time stamp there and is then moved into place.
 * Attribute queries and link resolution go through the replaceable TReparseServices, and
 * GetFileAttributeData calls GetReparseTarget when it has to follow a link. GetLastError is read
 * straight after a failing call, because later calls may overwrite it.
 */
#include "platform/rtl/Win.h"
#include "foundation/FileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/WinApiUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Services.h"

#include <winternl.h>

#include <memory>
#include <vector>

namespace {

constexpr int kDefaultCopyBuffer = 64 * 1024;
// 24 * 3600 seconds of 10,000,000 units each.
constexpr uint64_t kTicksPerDay = 864000000000ULL;  // 100-ns units

uint64_t Ticks(const FILETIME& Ft) { return (uint64_t(Ft.dwHighDateTime) << 32) | Ft.dwLowDateTime; }

FILETIME FromTicks(uint64_t T) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(T);
  ft.dwHighDateTime = static_cast<DWORD>(T >> 32);
  return ft;
}

// The runtime's share modes (fmShareExclusive .. fmShareDenyNone).
DWORD ShareFlags(unsigned ShareMode) {
  // Only the share bits count, so a full open mode can be passed in. Values other than the three
  // listed share nothing.
  switch (ShareMode & 0xF0) {
    case 0x20: return FILE_SHARE_READ;
    case 0x30: return FILE_SHARE_WRITE;
    case 0x40: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return 0;
  }
}

// A new file beside Dest that receives a copy; removed when it goes unless
// it has been moved into place.
class TTempFile {
 public:
  // Returns 0 or the system error code of the last attempt.
  uint32_t Create(const std::wstring& Dest) {
    // Shared by all instances in the process. Together with the process id it gives concurrent
    // copies different names; a name left over from an earlier process only costs another attempt.
    static LONG counter = 0;
    size_t slash = Dest.rfind(L'\\');
    // The file must lie in the folder of Dest, because MoveFileExW is called without the flag that
    // permits a move to another volume. A Dest without a backslash gives an empty folder, so both
    // names are relative to the same place.
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : Dest.substr(0, slash + 1);
    uint32_t rc = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && (rc == ERROR_FILE_EXISTS || rc == ERROR_ALREADY_EXISTS);
         ++attempt) {
      FName = folder + L"~cpy" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(InterlockedIncrement(&counter)) + L".tmp";
      FHandle.reset(CreateFileW(FName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
      if (FHandle) return 0;
      rc = GetLastError();
    }
    // The last name tried was not created here, so it is forgotten; otherwise the destructor would
    // delete a file that belongs to someone else.
    FName.clear();
    return rc;
  }
  ~TTempFile() {
    // The file is open without sharing, so it can be deleted only after its handle is closed.
    FHandle.reset();
    if (!FName.empty() && !FKept) DeleteFileW(FName.c_str());
  }
  HANDLE Handle() const { return FHandle.get(); }
  void Close() { FHandle.reset(); }
  const std::wstring& Name() const { return FName; }
  void Keep() { FKept = true; }

 private:
  std::wstring FName;
  TFileHandle FHandle;
  bool FKept = false;
};

constinit TService<TReparseServices> gServices;

using TNtQueryObject = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);

// The object name of a handle (\Device\HarddiskVolume3\dir\file).
bool ObjectName(HANDLE H, std::wstring& Name) {
  static TNtQueryObject query = [] {
    HMODULE ntdll = GetModuleHandleW(L"NTDLL.DLL");
    return ntdll ? reinterpret_cast<TNtQueryObject>(
                       reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryObject")))
                 : nullptr;
  }();
  if (!query) return false;
  std::vector<uint8_t> buf(4096);
  ULONG need = 0;
  LONG st = query(H, 1 /* ObjectNameInformation */, buf.data(), static_cast<ULONG>(buf.size()), &need);
  // A name that does not fit in 4096 bytes makes the call fail and report the size it needs; the
  // second call uses that size.
  if (st < 0 && need > buf.size()) {
    buf.resize(need);
    st = query(H, 1, buf.data(), static_cast<ULONG>(buf.size()), &need);
  }
  if (st < 0) return false;
  auto* name = reinterpret_cast<UNICODE_STRING*>(buf.data());
  if (!name->Buffer || !name->Length) return false;
  // Length counts bytes, not characters: 46 bytes are 23 characters.
  Name.assign(name->Buffer, name->Length / sizeof(wchar_t));
  return true;
}

// Compares without regard to case and independently of the locale. The size test comes first so
// that the comparison does not read past the end of S.
bool StartsWithText(const std::wstring& S, const std::wstring& Prefix) {
  return S.size() >= Prefix.size() &&
         CompareStringOrdinal(S.data(), static_cast<int>(Prefix.size()), Prefix.data(),
                              static_cast<int>(Prefix.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

// ---- exceptions and the stream ----

EExtFileStreamError::EExtFileStreamError(std::wstring_view ResString,
                                         std::initializer_list<TVarRec> Args, uint32_t FError)
    : EInOutError(SafeFormat(LoadResString(ResString), Args), FError) {}

TExtFileStream::TExtFileStream(const std::wstring& AFileName, uint16_t Mode, uint32_t Rights)
    : THandleStream(INVALID_HANDLE_VALUE), FFileName(AFileName) {
  // The high byte tells creating from opening. 0xFFFF creates the file for exclusive use, while
  // 0xFF40 creates it and lets others read and write.
  if ((Mode & 0xFF00) == 0xFF00) {
    unsigned share = Mode & 0xFF;
    FFile.reset(CreateFileW(AFileName.c_str(), GENERIC_READ | GENERIC_WRITE,
                            share == 0xFF ? 0 : ShareFlags(share), nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    FHandle = FFile.get();
    if (!FFile) {
      // The code is saved before the message is built, since expanding the name and fetching the
      // text may change the thread's last error.
      uint32_t code = GetLastError();
      throw EExtFileStreamError(RN_(L"Cannot create file \"%s\". %s"),
                                {ExpandIfRelative(AFileName), SystemErrorText(code)}, code);
    }
    return;
  }
  DWORD access = 0;
  switch (Mode & 0x0F) {
    case fmOpenRead: access = GENERIC_READ; break;
    case fmOpenWrite: access = GENERIC_WRITE; break;
    default: access = GENERIC_READ | GENERIC_WRITE; break;
  }
  FFile.reset(CreateFileW(AFileName.c_str(), access, ShareFlags(Mode), nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  FHandle = FFile.get();
  if (!FFile) {
    uint32_t code = GetLastError();
    throw EExtFileStreamError(RN_(L"Cannot open file \"%s\". %s"),
                              {ExpandIfRelative(AFileName), SystemErrorText(code)}, code);
  }
}

TExtFileStream::~TExtFileStream() = default;

uint32_t TExtFileStream::Read(void* Buffer, int32_t Count, int32_t& ReadCount) {
  DWORD n = 0;
  ReadCount = 0;
  // Cast to DWORD, a negative count would become a request for gigabytes.
  if (Count < 0) return ERROR_INVALID_PARAMETER;
  if (!ReadFile(FHandle, Buffer, static_cast<DWORD>(Count), &n, nullptr)) return GetLastError();
  ReadCount = static_cast<int32_t>(n);
  return 0;
}

uint32_t TExtFileStream::Write(const void* Buffer, int32_t Count, int32_t& WriteCount) {
  DWORD n = 0;
  WriteCount = 0;
  if (Count < 0) return ERROR_INVALID_PARAMETER;
  if (!WriteFile(FHandle, Buffer, static_cast<DWORD>(Count), &n, nullptr)) return GetLastError();
  WriteCount = static_cast<int32_t>(n);
  return 0;
}

// ---- copy ----

void CopyFileKeepStamps(const std::wstring& Source, const std::wstring& Dest, int Attr,
                        int BufferSize) {
  if (!Source.empty() && IsSamePath(Source, Dest)) return;
  DWORD srcAttr = GetFileAttributesW(Source.c_str());
  // A folder as Source and an empty Dest are reported with the same error as a missing file.
  if (srcAttr == INVALID_FILE_ATTRIBUTES || (srcAttr & FILE_ATTRIBUTE_DIRECTORY) || Dest.empty())
    throw ECopyError(L"File not found: \"%s\"", {Source}, ERROR_FILE_NOT_FOUND);
  const FILETIME stamp = GetFileLastWriteTime(Source);
  const DWORD attrs = Attr < 0 ? srcAttr : static_cast<DWORD>(Attr);
  if (BufferSize <= 0) BufferSize = kDefaultCopyBuffer;

  std::unique_ptr<TExtFileStream> src;
  try {
    // Sharing everything but deletion lets the copy start while another program has the file open
    // for writing, provided that program shares reading.
    src = std::make_unique<TExtFileStream>(Source, fmOpenRead | fmShareDenyNone);
  } catch (const EExtFileStreamError& e) {
    throw ECopyError(L"Error opening \"%s\"", {Source}, e.ErrorCode);
  }

  // From here on, leaving by an exception lets the destructor remove the unfinished file.
  TTempFile tmp;
  if (uint32_t rc = tmp.Create(Dest)) throw ECopyError(L"Error creating \"%s\"", {Dest}, rc);

  std::vector<uint8_t> buf(static_cast<size_t>(BufferSize));
  for (;;) {
    int32_t got = 0;
    if (uint32_t rc = src->Read(buf.data(), BufferSize, got))
      throw ECopyError(L"Error reading from \"%s\"", {Source}, rc);
    if (got > 0) {
      DWORD put = 0;
      if (!WriteFile(tmp.Handle(), buf.data(), static_cast<DWORD>(got), &put, nullptr))
        throw ECopyError(L"Error writing to \"%s\"", {Dest}, GetLastError());
      // WriteFile can succeed and still write less than asked; that is treated as a full disk.
      if (put < static_cast<DWORD>(got)) throw ECopyError(L"Error writing to \"%s\"", {Dest}, ERROR_DISK_FULL);
    }
    // A short read marks the end. With a 65536-byte buffer, 150000 bytes arrive as 65536, 65536
    // and 18928; for exactly 131072 bytes a third read returns 0 and ends the loop.
    if (got < BufferSize) break;
  }
  src.reset();
  // The handle shares nothing, so MoveFileExW could not rename the file while it is open.
  tmp.Close();

  if (uint32_t rc = SetFileLastWriteTime(tmp.Name(), stamp, true))
    throw ECopyError(L"Error setting timestamps of \"%s\"", {Dest}, rc);

  // Only a complete copy replaces Dest; a read-only Dest is made writable first.
  DWORD oldAttr = GetFileAttributesW(Dest.c_str());
  if (oldAttr != INVALID_FILE_ATTRIBUTES && !(oldAttr & FILE_ATTRIBUTE_DIRECTORY) &&
      !SetFileAttributesW(Dest.c_str(), FILE_ATTRIBUTE_ARCHIVE))
    throw ECopyError(L"Error creating \"%s\"", {Dest}, GetLastError());
  if (!MoveFileExW(tmp.Name().c_str(), Dest.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // Saved before the old attributes are put back, because that call may replace the last error.
    uint32_t rc = GetLastError();
    if (oldAttr != INVALID_FILE_ATTRIBUTES && !(oldAttr & FILE_ATTRIBUTE_DIRECTORY))
      SetFileAttributesW(Dest.c_str(), oldAttr);
    throw ECopyError(L"Error creating \"%s\"", {Dest}, rc);
  }
  // The temporary name is gone now. If setting the attributes fails below, the exception leaves
  // the new contents in Dest.
  tmp.Keep();

  if (!SetFileAttributesW(Dest.c_str(), attrs))
    throw ECopyError(L"Error setting attributes of \"%s\"", {Dest}, GetLastError());
}

// ---- attributes and times ----

uint32_t GetFileAttributeData(const std::wstring& Path, WIN32_FILE_ATTRIBUTE_DATA& Data,
                              bool FollowLink) {
  TReparseServices& fs = ReparseServices();
  std::wstring name = Path;
  uint32_t rc = fs.QueryAttributeData(name, Data);
  std::wstring target;
  // When the target cannot be resolved, Data keeps the link's own attributes and the result stays
  // 0. When it is resolved, the second query decides both.
  if (rc == 0 && FollowLink && (Data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      GetReparseTarget(Path, target)) {
    name = MakeAbsolutePath(ParentFolder(Path), target);
    rc = fs.QueryAttributeData(name, Data);
  }
  if (rc != ERROR_SHARING_VIOLATION && rc != ERROR_LOCK_VIOLATION) return rc;
  // A file in use by someone who shares nothing: its folder entry still tells.
  WIN32_FIND_DATAW fd;
  // By now name may be the link's target. If the search fails or finds a folder, the caller gets a
  // sharing violation, even where the first error was a lock violation.
  const TFindHandle h(FindFirstFileW(name.c_str(), &fd));
  if (!h) return ERROR_SHARING_VIOLATION;
  if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_SHARING_VIOLATION;
  Data.dwFileAttributes = fd.dwFileAttributes;
  Data.ftCreationTime = fd.ftCreationTime;
  Data.ftLastAccessTime = fd.ftLastAccessTime;
  Data.ftLastWriteTime = fd.ftLastWriteTime;
  Data.nFileSizeHigh = fd.nFileSizeHigh;
  Data.nFileSizeLow = fd.nFileSizeLow;
  return 0;
}

FILETIME GetFileLastWriteTime(const std::wstring& Path) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (GetFileAttributeData(Path, d, true) != 0) return FromTicks(0);
  return d.ftLastWriteTime;
}

uint32_t SetFileLastWriteTime(const std::wstring& Path, const FILETIME& FileTime, bool NotInFuture) {
  FILETIME ft = FileTime;
  if (NotInFuture) {
    SYSTEMTIME st;
    const uint64_t now = Ticks(LocalDateTimeToUtcFileTime(Now()));
    // A time 23 hours ahead is kept, one 25 hours ahead becomes the current time. The conversion
    // is tested first, so an invalid value is replaced whatever its size.
    if (!FileTimeToSystemTime(&ft, &st) || Ticks(ft) > now + kTicksPerDay) ft = FromTicks(now);
  }
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened, so its time could not be set.
  TFileHandle h(CreateFileW(Path.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return GetLastError();
  // The null pointers leave the creation and last-access times unchanged.
  if (!SetFileTime(h.get(), nullptr, nullptr, &ft)) return GetLastError();
  return 0;
}

bool FileTimeToDateTime(const FILETIME& FileTime, TDateTime& DateTime) {
  SYSTEMTIME st;
  if (FileTimeToSystemTime(&FileTime, &st)) {
    // A time that the system accepts can still be refused by the runtime's conversion; both
    // failures end in the fallback below.
    try {
      DateTime = SystemTimeToDateTime(st);
      return true;
    } catch (const EConvertError&) {
    }
  }
  DateTime = Now();
  return false;
}

FILETIME DateTimeToFileTime(TDateTime DateTime) {
  SYSTEMTIME st = DateTimeToSystemTime(DateTime);
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return FromTicks(0);
  return ft;
}

void ClearFileTime(FILETIME& FileTime) { FileTime = FromTicks(0); }

bool IsDirectoryEmpty(const std::wstring& Dir) {
  WIN32_FIND_DATAW fd;
  // The pattern "*.*" also matches names without a dot.
  const TFindHandle h(FindFirstFileW((AddPathDelimiter(Dir) + L"*.*").c_str(), &fd));
  // The root of an empty drive has no "." entry, so a search that finds nothing there means empty.
  if (!h) return true;
  bool empty = true;
  do {
    std::wstring n = fd.cFileName;
    if (n != L"." && n != L"..") empty = false;
  } while (empty && FindNextFileW(h.get(), &fd));
  return empty;
}

// Works from the deepest existing folder downwards: if only C:\a exists, C:\a\b\c first recurses
// to create C:\a\b and then creates c. Trailing backslashes are dropped, but "C:\" keeps its own.
bool ForceDirectories(const std::wstring& Dir) {
  std::wstring dir = Dir;
  while (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
  if (dir.empty()) return false;
  if (DirectoryExists(dir)) return true;
  if (ExtractFileDrive(dir) == dir) return false;  // a drive or share that is not there
  const std::wstring parent = ExtractFileDir(dir);
  if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
  // The second test covers a folder that someone else created after the check above.
  return CreateDirectoryW(dir.c_str(), nullptr) != FALSE || DirectoryExists(dir);
}

// ---- reparse points ----

bool GetReparseTarget(const std::wstring& Path, std::wstring& Target) {
  Target.clear();
  if (!IsVistaOrLater()) return false;
  TReparseServices& fs = ReparseServices();
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (fs.QueryAttributeData(Path, d) != 0 || !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  std::wstring dev;
  if (!fs.FinalPath(Path, (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, dev)) return false;
  // Translates the device path back to a drive letter. If C: is \Device\HarddiskVolume3, then
  // \Device\HarddiskVolume3\dir\file loses its first 24 characters and becomes C:\dir\file. The
  // first matching letter wins.
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    std::wstring device = fs.DriveDevice(letter);
    if (device.empty()) continue;
    // The closing backslash keeps HarddiskVolume1 from matching HarddiskVolume12.
    device = AddPathDelimiter(device);
    if (StartsWithText(dev, device)) {
      Target = std::wstring(1, letter) + L":\\" + dev.substr(device.size());
      return true;
    }
  }
  return false;
}

uint32_t TReparseServices::QueryAttributeData(const std::wstring& Path, WIN32_FILE_ATTRIBUTE_DATA& Data) {
  if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &Data)) return GetLastError();
  return 0;
}

bool TReparseServices::FinalPath(const std::wstring& Path, bool IsFolder, std::wstring& DevicePath) {
  // Opening without FILE_FLAG_OPEN_REPARSE_POINT makes the system follow the link, so the handle
  // refers to the target. Folders need the backup flag to be opened at all.
  TFileHandle h(CreateFileW(Path.c_str(), GENERIC_EXECUTE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            IsFolder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr));
  if (!h) return false;
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()), VOLUME_NAME_NT);
  // If the buffer is too small, the result is the size needed including the final null; otherwise
  // it is the length without it. A 300-character path returns 301, and the second call gets 302.
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()), VOLUME_NAME_NT);
  }
  if (n > 0 && n < buf.size()) {
    DevicePath = buf.substr(0, n);
    return true;
  }
  // Reached when the final path could not be obtained; the kernel's name for the handle has the
  // same device form.
  return ObjectName(h.get(), DevicePath);
}

std::wstring TReparseServices::DriveDevice(wchar_t Letter) {
  // QueryDosDeviceW expects the drive without a trailing backslash.
  wchar_t drive[3] = {Letter, L':', 0};
  std::wstring buf(1024, L'\0');
  DWORD n = QueryDosDeviceW(drive, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0) return {};
  return std::wstring(buf.c_str());  // the first of the targets
}

bool DeleteFileReporting(const std::wstring& FileName, std::wstring& Error) {
  if (DeleteFileW(FileName.c_str())) return true;
  const uint32_t code = GetLastError();
  Error = SafeFormat(LoadResString(RN_(L"Cannot delete file \"%s\". %s")), {FileName, SystemErrorText(code)});
  return false;
}

TReparseServices& ReparseServices() { return gServices.Get(); }

TReparseServices* SetReparseServices(TReparseServices* Services) { return gServices.Set(Services); }
