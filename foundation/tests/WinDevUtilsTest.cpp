/*
 * Checks how paths are sorted into drive kinds, how a drive is found by its volume label and how a
 * disk on the USB bus is recognised. The cases that depend on the path's form alone need no disk;
 * the others map free letters to temporary folders. The mapped drives are first checked as fixed
 * ones, because FakeBus, hooked in afterwards, changes the answer for the same letter.
 */
#include "platform/rtl/Win.h"
#include "foundation/WinDevUtils.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestDrive.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

#include <winioctl.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

using testsupport::TempDir;
using testsupport::TDriveListRefresh;
using testsupport::TTestDrive;

namespace {

// Reports chosen device paths as USB devices and records what was asked.
class FakeBus : public TDriveServices {
 public:
  bool StorageBusType(const std::wstring& DevicePath, int& BusType) override {
    Asked.push_back(DevicePath);
    // Taken during the query, so that a test can see the error mode the caller has set around it.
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
  // Kind 2 is expected without a drive or share, 4 for a share in either spelling, and 1 for a
  // volume GUID path, whose "Volume" matches in any case.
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
  std::vector<wchar_t> letters = testsupport::FreeDriveLetters(4);
  ASSERT_EQ(letters.size(), 4u);
  // letters[0] > letters[1] > letters[2]; the lowest letter comes first in a search
  TempDir a, b, c;
  TDriveListRefresh refresh;
  TTestDrive first(letters[2], a.Path(), L"QvBackup");
  TTestDrive second(letters[1], b.Path(), L"QVBACKUP");
  TTestDrive plain(letters[0], c.Path(), nullptr);
  ASSERT_TRUE(first.Defined()) << "a drive could not be mapped";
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
  // The number continues a search: if letters[2] is M, then 'M' - 'A' + 1 = 13 goes on past M, and
  // the next drive with this label is found.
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
  // substr(0, 2) drops the backslash of the root, so "M:\" is registered as the device path
  // "\\.\M:".
  bus.UsbDevices = {L"\\\\.\\" + first.Root().substr(0, 2)};
  testsupport::TScopedHook services(SetDriveServices, &bus);
  DWORD oldMode = 0;
  // Starting from 0 proves two things: the flag seen by the bus was set by IsUsbDrive, and the old
  // mode was put back afterwards.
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
  // The volume itself is asked for, without the folder and the backslash before it.
  EXPECT_EQ(bus.Asked.back(), L"\\\\?\\Volume{6b29fc40-ca47-1067-b31d-00dd010662da}");
  EXPECT_FALSE(IsUsbDrive(L"relative"));
}
