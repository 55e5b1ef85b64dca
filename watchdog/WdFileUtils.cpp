/*
 * Wraps Windows file calls for long paths and reports failures as return values, and builds the
 * names of backup copies. Attribute changes read the old value, compute the new one and write it
 * only if it differs; DeleteFileLong goes through the same path to drop the read-only attribute.
 * Folder creation climbs to the nearest existing ancestor and creates the missing levels on the
 * way back. The naming routines at the end work on text alone and do not touch the disk.
 */
#include "platform/rtl/Win.h"
#include "watchdog/WdFileUtils.h"
#include "copyengine/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Keeps the first character, so "C:\a\\" gives "C:\a" while a lone "\" stays.
std::wstring WithoutTrailingDelimiter(const std::wstring& Path) {
  std::wstring s = Path;
  while (s.size() > 1 && s.back() == L'\\') s.pop_back();
  return s;
}

// Has to run right after the failed call, before another Windows call replaces the thread's error
// code. Default steps in for a code of 0, which callers would take for success.
uint32_t LastErrorOr(uint32_t Default) {
  const DWORD e = GetLastError();
  return e ? e : Default;
}

// A handle for reading or writing the attributes of what FileName names,
// a link's target with FollowLink.
TFileHandle OpenForAttributes(const std::wstring& FileName, DWORD Access, bool FollowLink) {
  // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW cannot open folders;
  // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (FollowLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return TFileHandle(CreateFileW(MakeLongPath(FileName).c_str(), Access,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 flags, nullptr));
}

}  // namespace

bool ForceDirectoriesLong(const std::wstring& Dir) {
  const std::wstring dir = WithoutTrailingDelimiter(Dir);
  if (dir.empty()) return false;
  const DWORD attr = GetFileAttributesW(MakeLongPath(dir).c_str());
  // An existing file of that name is a failure, not a folder to be used.
  if (attr != INVALID_FILE_ATTRIBUTES) return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const std::wstring parent = ExtractFileDir(dir);
  // Ends the recursion: a missing drive or share root cannot be created, and a name without a
  // parent leaves nothing to climb to.
  if (parent.empty() || parent == dir || ExtractFileDrive(dir) == dir) return false;
  if (!ForceDirectoriesLong(parent)) return false;
  // Another thread or process may have created the folder since the check above, which counts as
  // success.
  return CreateDirectoryW(MakeLongPath(dir).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

int FileGetAttrLong(const std::wstring& FileName, bool FollowLink) {
  const DWORD attr = GetFileAttributesW(MakeLongPath(FileName).c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return -1;
  // GetFileAttributesW describes the link itself, so only a link that is to be followed needs the
  // handle below.
  if (!FollowLink || !(attr & FILE_ATTRIBUTE_REPARSE_POINT)) return static_cast<int>(attr);
  TFileHandle h = OpenForAttributes(FileName, FILE_READ_ATTRIBUTES, true);
  BY_HANDLE_FILE_INFORMATION info;
  if (!h || !GetFileInformationByHandle(h.get(), &info)) return -1;
  return static_cast<int>(info.dwFileAttributes);
}

uint32_t FileSetAttrLong(const std::wstring& FileName, int Attr, bool FollowLink) {
  DWORD attr = static_cast<DWORD>(Attr) & SettableAttributes;
  // A read-only folder has 0x11; clearing read-only leaves 0x10, which the mask turns into 0. In
  // FILE_BASIC_INFO a 0 means "leave unchanged", so clearing the last attribute has to be written
  // as FILE_ATTRIBUTE_NORMAL.
  if (attr == 0) attr = FILE_ATTRIBUTE_NORMAL;
  if (!FollowLink) return SetFileAttributesW(MakeLongPath(FileName).c_str(), attr) ? 0 : LastErrorOr(1);
  TFileHandle h = OpenForAttributes(FileName, FILE_WRITE_ATTRIBUTES, true);
  if (!h) return LastErrorOr(2);
  FILE_BASIC_INFO info{};  // zero times stay as they are
  info.FileAttributes = attr;
  return SetFileInformationByHandle(h.get(), FileBasicInfo, &info, sizeof(info)) ? 0 : LastErrorOr(1);
}

uint32_t ChangeFileAttributes(const std::wstring& FileName, int Attr, bool Clear, bool FollowLink) {
  const int old = FileGetAttrLong(FileName, FollowLink);
  // Has to come before the bit arithmetic: -1 has every bit set, and clearing one of them would
  // write nearly all the others.
  if (old == -1) return ERROR_FILE_NOT_FOUND;
  const int value = Clear ? (old & ~Attr) : (old | Attr);
  return value == old ? 0 : FileSetAttrLong(FileName, value, FollowLink);
}

uint32_t ChangeFileAttributesLong(const std::wstring& FileName, int Attr, bool Clear, bool FollowLink) {
  // The routines below apply MakeLongPath again, so it has to accept its own result.
  return ChangeFileAttributes(MakeLongPath(FileName), Attr, Clear, FollowLink);
}

uint32_t DeleteFileLong(const std::wstring& FileName, bool ResetReadOnly) {
  if (ResetReadOnly) {
    // Windows refuses to delete a read-only file. The link is not followed, because DeleteFileW
    // removes the link and not its target.
    if (uint32_t e = ChangeFileAttributesLong(FileName, FILE_ATTRIBUTE_READONLY, true, false)) return e;
  }
  return DeleteFileW(MakeLongPath(FileName).c_str()) ? 0 : LastErrorOr(1);
}

uint32_t DeleteExistingFile(const std::wstring& FileName, bool ResetReadOnly) {
  // A file that vanishes after this check still gives an error from DeleteFileLong.
  if (!LongPathFileExists(FileName, true)) return 0;
  return DeleteFileLong(FileName, ResetReadOnly);
}

uint32_t RenameFileLong(const std::wstring& OldName, const std::wstring& NewName) {
  // MoveFileW does not overwrite: if NewName exists, the call fails and both files stay.
  return MoveFileW(MakeLongPath(OldName).c_str(), MakeLongPath(NewName).c_str()) ? 0 : LastErrorOr(1);
}

bool IsDirectoryName(const std::wstring& Name) {
  const DWORD attr = GetFileAttributesW(MakeLongPath(Name).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

uint32_t CreateUtf8TextFile(const std::wstring& FileName) {
  TFileHandle h(CreateFileW(MakeLongPath(FileName).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return LastErrorOr(1);
  static const char Bom[3] = {'\xEF', '\xBB', '\xBF'};
  DWORD written = 0;
  if (!WriteFile(h.get(), Bom, 3, &written, nullptr)) return LastErrorOr(1);
  // A short write without an error code is reported as a full disk.
  if (written != 3) return ERROR_DISK_FULL;
  // Closed here and not by the destructor, so that a failing close reaches the caller.
  return h.Close() ? 0 : LastErrorOr(1);
}

std::wstring DeleteDrive(const std::wstring& FileName) {
  const std::wstring drive = ExtractFileDrive(FileName);
  return drive.empty() ? FileName : MakeRelativePath(drive, FileName);
}

std::wstring ReplaceExtensionWithSuffix(const std::wstring& FileName, const std::wstring& Suffix,
                                        const std::wstring& Ext) {
  // Ext may come with or without its dot: "a.tar.gz" with "-1" gives "a.tar-1.bz2" for both ".bz2"
  // and "bz2".
  const std::wstring ext = !Ext.empty() && Ext[0] == L'.' ? Ext.substr(1) : Ext;
  return DeleteExtension(FileName) + Suffix + (ext.empty() ? L"" : L"." + ext);
}

std::wstring InsertSuffixBeforeExtension(const std::wstring& FileName, const std::wstring& Suffix) {
  return ReplaceExtensionWithSuffix(FileName, Suffix, ExtractExtension(FileName));
}

bool ExtractVolumeLabel(const std::wstring& Dest, std::wstring& Label) {
  Label.clear();
  if (Dest.empty() || Dest[0] != L':') return false;
  std::wstring rest = Dest;
  // Colons act as quotes and the backslash as separator: ":My Disk:\bak\" gives "My Disk", while
  // "::\bak" gives an empty label and so false.
  Label = CutNextQuotedItem(rest, L'\\', L':');
  return !Label.empty();
}
