#include "platform/rtl/Win.h"
#include "foundation/WinDevUtils.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

#include <winioctl.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

using testsupport::TempDir;

namespace {

// A drive letter mapped to a folder of the test, with an optional volume
// label (".windows-label" in its root). A bare link in the prefix's
// dosdevices folder is seen by file access at once, but the mount manager,
// which answers volume queries and the list of drives, only reads that
// folder when it starts. So the drive is defined through the mount manager
// itself, as Wine's configuration tool does: it makes the link and the
// volume together, and removes both again.
class TTestDrive {
 public:
  TTestDrive(wchar_t Letter, const std::wstring& Folder, const wchar_t* Label) : FLetter(Letter) {
    if (Label) testsupport::WriteBytes(Folder + L"\\.windows-label", Narrow(Label));
    using TUnixName = char*(CDECL*)(const wchar_t*);
    auto unixName = reinterpret_cast<TUnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return;
    char* path = unixName(Folder.c_str());
    if (!path) return;
    FDefined = Define(path);
    HeapFree(GetProcessHeap(), 0, path);
  }
  ~TTestDrive() {
    if (!FDefined) return;
    Define(nullptr);
  }
  bool Defined() const { return FDefined; }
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
std::vector<wchar_t> FreeLetters(size_t Count) {
  std::vector<wchar_t> letters;
  DWORD used = GetLogicalDrives();
  for (int i = 25; i >= 3 && letters.size() < Count; --i) {
    wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', 0};
    if (!(used & (1u << i)) && GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) letters.push_back(root[0]);
  }
  return letters;
}

// Reports chosen device paths as USB devices and records what was asked.
class FakeBus : public TDriveServices {
 public:
  bool StorageBusType(const std::wstring& DevicePath, int& BusType) override {
    Asked.push_back(DevicePath);
    ErrorMode = GetThreadErrorMode();
    BusType = UsbDevices.count(DevicePath) ? BusTypeUsb : BusTypeSata;
    return true;
  }
  std::set<std::wstring> UsbDevices;
  std::vector<std::wstring> Asked;
  DWORD ErrorMode = 0;
};

}  // namespace

TEST(WinDevUtils, DriveKindsWithoutDisk) {
  struct {
    std::wstring path;
    int kind;
  } cases[] = {
      {L"relative\\name.txt", 2},
      {L"", 2},
      {L"\\\\server\\share\\x", 4},
      {L"\\\\?\\UNC\\server\\share\\x", 4},
      {L"\\\\?\\Volume{6b29fc40-ca47-1067-b31d-00dd010662da}\\dir", 1},
      {L"\\\\?\\VOLUME{6b29fc40-ca47-1067-b31d-00dd010662da}\\", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(GetDriveKind(c.path), c.kind) << c.path;
  EXPECT_FALSE(IsLocalDrive(L"\\\\server\\share\\x"));
}

TEST(WinDevUtils, MappedDrivesLabelsAndKinds) {
  std::vector<wchar_t> letters = FreeLetters(4);
  ASSERT_EQ(letters.size(), 4u);
  // letters[0] > letters[1] > letters[2]; the lowest letter comes first in a search
  TempDir a, b, c;
  TDriveListRefresh refresh;
  TTestDrive first(letters[2], a.Path(), L"QvBackup");
  TTestDrive second(letters[1], b.Path(), L"QVBACKUP");
  TTestDrive plain(letters[0], c.Path(), nullptr);
  if (!first.Defined()) GTEST_SKIP() << "drives cannot be mapped here";
  ASSERT_TRUE(second.Defined() && plain.Defined());

  std::wstring label;
  EXPECT_TRUE(GetVolumeLabel(first.Root() + L"some\\file.txt", label));
  EXPECT_EQ(label, L"QvBackup");
  EXPECT_TRUE(GetVolumeLabel(plain.Root(), label));
  EXPECT_EQ(label, L"");
  std::wstring missing = std::wstring(1, letters[3]) + L":\\";
  EXPECT_FALSE(GetVolumeLabel(missing, label));
  EXPECT_EQ(label, L"not available");

  std::wstring drive;
  EXPECT_TRUE(FindDriveByLabel(L"qvbackup", 0, drive));
  EXPECT_EQ(drive, first.Root());
  EXPECT_TRUE(FindDriveByLabel(L"QvBackup", letters[2] - L'A' + 1, drive));
  EXPECT_EQ(drive, second.Root());
  EXPECT_FALSE(FindDriveByLabel(L"QvBackup", letters[1] - L'A' + 1, drive));
  EXPECT_EQ(drive, L"");
  EXPECT_FALSE(FindDriveByLabel(L"NoSuchLabel", 0, drive));

  EXPECT_EQ(GetPathDriveType(first.Root() + L"x"), unsigned(DRIVE_FIXED));
  EXPECT_EQ(GetDriveKind(first.Root() + L"x"), 1);
  EXPECT_EQ(GetDriveKind(L"\\\\?\\" + first.Root() + L"x"), 1);
  EXPECT_EQ(GetDriveKind(missing + L"x"), 0);
  EXPECT_TRUE(IsLocalDrive(plain.Root()));
  EXPECT_FALSE(IsLocalDrive(missing));

  // the same fixed drive on the USB bus counts as removable
  FakeBus bus;
  bus.UsbDevices = {L"\\\\.\\" + first.Root().substr(0, 2)};
  TDriveServices* old = SetDriveServices(&bus);
  DWORD oldMode = 0;
  SetThreadErrorMode(0, &oldMode);
  EXPECT_TRUE(IsUsbDrive(first.Root() + L"dir"));
  EXPECT_TRUE(bus.ErrorMode & SEM_FAILCRITICALERRORS);  // no "insert a disk" box while probing
  EXPECT_EQ(GetThreadErrorMode(), 0u);
  SetThreadErrorMode(oldMode, nullptr);
  EXPECT_EQ(GetPathDriveType(first.Root() + L"dir"), unsigned(DRIVE_REMOVABLE));
  EXPECT_EQ(GetDriveKind(first.Root()), 3);
  EXPECT_TRUE(IsLocalDrive(first.Root()));
  EXPECT_EQ(GetDriveKind(second.Root()), 1);
  EXPECT_FALSE(IsUsbDrive(L"\\\\?\\Volume{6b29fc40-ca47-1067-b31d-00dd010662da}\\x"));
  EXPECT_EQ(bus.Asked.back(), L"\\\\?\\Volume{6b29fc40-ca47-1067-b31d-00dd010662da}");
  EXPECT_FALSE(IsUsbDrive(L"relative"));
  SetDriveServices(old);
}
