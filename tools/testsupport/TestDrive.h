// Drive letters mapped to folders of a test, with volume labels.
//
// A bare link in the prefix's dosdevices folder is seen by file access at
// once, but the mount manager, which answers volume queries and the list of
// drives, only reads that folder when it starts. So a drive is defined
// through the mount manager itself, as Wine's configuration tool does: it
// makes the link and the volume together, and removes both again. A label
// is a ".windows-label" file in the folder.
#pragma once
#include "platform/rtl/Win.h"
#include "tools/testsupport/TestSupport.h"

#include <winioctl.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

namespace testsupport {

class TTestDrive {
 public:
  // Label nullptr: no label file.
  TTestDrive(wchar_t Letter, const std::wstring& Folder, const wchar_t* Label) : FLetter(Letter) {
    if (Label) WriteBytes(Folder + L"\\.windows-label", Narrow(Label));
    const std::string path = UnixPath(Folder);
    if (!path.empty()) FDefined = Define(path.c_str());
  }
  ~TTestDrive() {
    if (FDefined) Define(nullptr);
  }
  TTestDrive(const TTestDrive&) = delete;
  TTestDrive& operator=(const TTestDrive&) = delete;

  bool Defined() const { return FDefined; }
  wchar_t Letter() const { return FLetter; }
  std::wstring Root() const { return std::wstring(1, FLetter) + L":\\"; }

 private:
  // Wine's mount-manager request: a drive letter, its type and the Unix
  // folder it stands for; no folder removes the drive.
  struct TUnixDrive {
    ULONG size, type, fs_type;
    DWORD serial;
    ULONGLONG unix_dev;
    WCHAR letter;
    USHORT mount_point_offset, device_offset, label_offset;
  };
  bool Define(const char* UnixPath) {
    std::vector<char> buf(sizeof(TUnixDrive) + (UnixPath ? strlen(UnixPath) + 1 : 0));
    auto* d = reinterpret_cast<TUnixDrive*>(buf.data());
    d->size = static_cast<ULONG>(buf.size());
    d->letter = static_cast<WCHAR>(towlower(FLetter));
    d->type = UnixPath ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
    if (UnixPath) {
      d->mount_point_offset = sizeof(TUnixDrive);
      strcpy(buf.data() + sizeof(TUnixDrive), UnixPath);
    }
    HANDLE mgr = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (mgr == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    BOOL ok = DeviceIoControl(mgr, CTL_CODE(0x6d, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS),
                              buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0, &got, nullptr);
    CloseHandle(mgr);
    return ok != FALSE;
  }
  static std::string Narrow(const wchar_t* S) {
    std::string s;
    for (; *S; ++S) s += static_cast<char>(*S);
    return s;
  }
  wchar_t FLetter;
  bool FDefined = false;
};

// Declared before the drives of a test, so that it goes after them. Wine maps
// Unix folders back to drives from a list of drive roots that it reads at
// most once a second; until then a new folder that reuses a removed root's
// inode would still be named by the old letter.
struct TDriveListRefresh {
  ~TDriveListRefresh() { Sleep(1100); }
};

// Free drive letters, from Z downwards.
inline std::vector<wchar_t> FreeDriveLetters(size_t Count) {
  std::vector<wchar_t> letters;
  DWORD used = GetLogicalDrives();
  for (int i = 25; i >= 3 && letters.size() < Count; --i) {
    wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', 0};
    if (!(used & (1u << i)) && GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) letters.push_back(root[0]);
  }
  return letters;
}

}  // namespace testsupport
