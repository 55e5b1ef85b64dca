/*
 * The path queries first cut a path down to its drive root with DriveRoot, so a path without a
 * drive is answered before a device is touched. GetDriveKind settles volume and network roots from
 * the text alone and leaves drive letters to GetPathDriveType, which asks IsUsbDrive about fixed
 * drives. That question goes through gServices, the one piece of shared state here.
 * FindDriveByLabel builds letter roots itself and reads each through GetVolumeLabel.
 */
#include "platform/rtl/Win.h"
#include "foundation/WinDevUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Services.h"
#include "platform/rtl/SysUtils.h"

#include <winioctl.h>

#include <vector>

namespace {

constinit TService<TDriveServices> gServices;

// No "insert a disk" box while a drive is probed.
class TNoDiskBoxes {
 public:
  // Guards nest: GetPathDriveType holds one while IsUsbDrive makes another, and the inner one puts
  // back the suppressed mode it found, not the thread's original one.
  TNoDiskBoxes() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &FOld); }
  ~TNoDiskBoxes() { SetThreadErrorMode(FOld, nullptr); }
  TNoDiskBoxes(const TNoDiskBoxes&) = delete;
  TNoDiskBoxes& operator=(const TNoDiskBoxes&) = delete;

 private:
  DWORD FOld = 0;
};

bool StartsWithText(const std::wstring& S, std::wstring_view Prefix) {
  return S.size() >= Prefix.size() &&
         CompareStringOrdinal(S.data(), static_cast<int>(Prefix.size()), Prefix.data(),
                              static_cast<int>(Prefix.size()), TRUE) == CSTR_EQUAL;
}

// The root of the path's drive: "X:\", "\\server\share\" or a volume root
// "\\?\Volume{...}\"; empty for a path without drive. "\\?\X:\..." and
// "\\?\UNC\server\share\..." count as their drive and share.
std::wstring DriveRoot(const std::wstring& Path) {
  std::wstring p = Path;
  // The two longer prefixes are tested before the plain one, which would match them too and leave
  // "UNC\server" without a recognisable drive. For example, "\\?\UNC\srv\data\x" becomes
  // "\\srv\data\x" here and ends as "\\srv\data\".
  if (StartsWithText(p, L"\\\\?\\UNC\\")) {
    p = L"\\\\" + p.substr(8);
  } else if (StartsWithText(p, L"\\\\?\\Volume{")) {
    // The search starts behind the four characters of "\\?\", so the first backslash found is the
    // one that ends the volume name.
    size_t end = p.find(L'\\', 4);
    return end == std::wstring::npos ? p + L"\\" : p.substr(0, end + 1);
  } else if (StartsWithText(p, L"\\\\?\\") || StartsWithText(p, L"\\\\.\\")) {
    p = p.substr(4);
  }
  if (p.size() >= 2 && p[1] == L':' && iswalpha(p[0])) return p.substr(0, 2) + L"\\";
  if (p.size() > 2 && p[0] == L'\\' && p[1] == L'\\') {
    size_t server = p.find(L'\\', 2);
    // A server name alone, or an empty one, has no share and so no root.
    if (server == std::wstring::npos || server == 2) return {};
    size_t share = p.find(L'\\', server + 1);
    if (share == std::wstring::npos) return p + L"\\";
    if (share == server + 1) return {};
    return p.substr(0, share + 1);
  }
  return {};
}

bool IsNetworkRoot(const std::wstring& Root) { return Root.size() > 2 && Root[0] == L'\\' && Root[1] == L'\\' && Root[2] != L'?'; }

}  // namespace

unsigned GetPathDriveType(const std::wstring& Path) {
  std::wstring root = DriveRoot(Path);
  if (root.empty()) return DRIVE_NO_ROOT_DIR;
  TNoDiskBoxes guard;
  unsigned type = GetDriveTypeW(root.c_str());
  // USB hard disks report themselves as fixed, so only that type needs the bus query.
  if (type == DRIVE_FIXED && IsUsbDrive(Path)) type = DRIVE_REMOVABLE;
  return type;
}

int GetDriveKind(const std::wstring& Path) {
  std::wstring root = DriveRoot(Path);
  if (root.empty()) return 2;
  // Tested before the drive type is asked, so a volume path counts as local even on a removable
  // disk.
  if (StartsWithText(root, L"\\\\?\\Volume{")) return 1;
  if (IsNetworkRoot(root)) return 4;
  switch (GetPathDriveType(Path)) {
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
      return 3;
    case DRIVE_REMOTE:
      return 4;
    case DRIVE_FIXED:
    case DRIVE_RAMDISK:
      return 1;
    default:
      return 0;
  }
}

bool IsLocalDrive(const std::wstring& Path) {
  int kind = GetDriveKind(Path);
  return kind == 1 || kind == 3;
}

bool GetVolumeLabel(const std::wstring& Path, std::wstring& Label) {
  std::wstring root = DriveRoot(Path);
  wchar_t name[MAX_PATH + 1] = {0};
  TNoDiskBoxes guard;
  // Label receives display text on failure, so callers must test the result, as FindDriveByLabel
  // does before comparing.
  if (root.empty() ||
      !GetVolumeInformationW(root.c_str(), name, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0)) {
    Label = LoadResString(L"not available");
    return false;
  }
  Label = Trim(name);
  return true;
}

bool FindDriveByLabel(const std::wstring& Label, int FromDrive, std::wstring& Drive) {
  Drive.clear();
  DWORD drives = GetLogicalDrives();
  // Bit i of the mask stands for letter A + i: a mask of 0x0C has bits 2 and 3, giving "C:\" and
  // "D:\". A start of 26 or more finds nothing.
  for (int i = FromDrive < 0 ? 0 : FromDrive; i < 26; ++i) {
    if (!(drives & (1u << i))) continue;
    std::wstring root = std::wstring(1, static_cast<wchar_t>(L'A' + i)) + L":\\";
    std::wstring label;
    if (GetVolumeLabel(root, label) && AnsiSameText(label, Label)) {
      Drive = root;
      return true;
    }
  }
  return false;
}

bool IsUsbDrive(const std::wstring& Path) {
  std::wstring root = DriveRoot(Path);
  if (root.empty()) return false;
  std::wstring device;
  // A device is opened without the trailing backslash, which would name the root folder instead:
  // "C:\" becomes "\\.\C:".
  if (root.size() == 3 && root[1] == L':')
    device = L"\\\\.\\" + root.substr(0, 2);
  else
    device = root.substr(0, root.size() - 1);
  int bus = 0;
  TNoDiskBoxes guard;
  return DriveServices().StorageBusType(device, bus) && bus == BusTypeUsb;
}

bool TDriveServices::StorageBusType(const std::wstring& DevicePath, int& BusType) {
  // Access 0 is enough to query device properties and needs no administrator rights.
  TFileHandle h(CreateFileW(DevicePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
  if (!h) return false;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  std::vector<uint8_t> buf(1024);
  DWORD got = 0;
  BOOL ok = DeviceIoControl(h.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buf.data(),
                            static_cast<DWORD>(buf.size()), &got, nullptr);
  h.reset();
  // The descriptor has a variable length, so the reply must reach the end of BusType before that
  // field is read.
  if (!ok || got < offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof(STORAGE_BUS_TYPE)) return false;
  BusType = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buf.data())->BusType;
  return true;
}

TDriveServices& DriveServices() { return gServices.Get(); }

TDriveServices* SetDriveServices(TDriveServices* Services) { return gServices.Set(Services); }
