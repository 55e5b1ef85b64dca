// A stand-in device on disk (a folder per device) and a TDeviceBackup over
// it, at a fixed clock and with fixed formats, reporting to a recorder.
#pragma once
#include "platform/rtl/Win.h"
#include "copyengine/FileUtils.h"
#include "device_backup/DeviceBackup.h"
#include "device_backup/tests/DeviceRecorder.h"
#include "device_backup/tests/StandinScope.h"
#include "platform/rtl/DateTime.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The user's formats fixed for a test; the previous ones come back.
class TFixedFormats {
 public:
  TFixedFormats() : FSaved(FormatSettings) {
    FormatSettings = TFormatSettings{};
    FormatSettings.ShortDateFormat = L"dd.mm.yyyy";
    FormatSettings.DateSeparator = L'.';
    FormatSettings.LongTimeFormat = L"hh:nn:ss";
    FormatSettings.ShortTimeFormat = L"hh:nn";
  }
  ~TFixedFormats() { FormatSettings = FSaved; }

 private:
  TFormatSettings FSaved;
};

inline void MakeFolder(const std::wstring& Folder) { SHCreateDirectoryExW(nullptr, Folder.c_str(), nullptr); }

// Files below Folder, relative, sorted; folders end with "\".
inline void ListTree(const std::wstring& Folder, const std::wstring& Prefix, std::vector<std::wstring>& Out) {
  for (const auto& name : ListFolder(Folder)) {
    const std::wstring full = Folder + L"\\" + name;
    if (DirectoryExists(full)) {
      Out.push_back(Prefix + name + L"\\");
      ListTree(full, Prefix + name + L"\\", Out);
    } else {
      Out.push_back(Prefix + name);
    }
  }
}
inline std::vector<std::wstring> Tree(const std::wstring& Folder) {
  std::vector<std::wstring> out;
  ListTree(Folder, L"", out);
  return out;
}

class BackupFixture : public testing::Test {
 protected:
  // 5 March 2024, noon.
  static TDateTime Today() { return EncodeDate(2024, 3, 5); }

  // A file of the device "phone" (storage and folders in Rel) with its
  // last-write time given as local time.
  void DeviceFile(const std::wstring& Rel, const std::string& Data, TDateTime Local) {
    const std::wstring path = Device() + L"\\" + Rel;
    MakeFolder(ExtractFileDir(path));
    if (!FileExists(Device() + L"\\device.ini")) DeviceIni("");
    WriteBytes(path, Data);
    SetLocalTime(path, Local);
  }
  static void SetLocalTime(const std::wstring& Path, TDateTime Local) {
    FILETIME ft = LocalDateTimeToUtcFileTime(Local);
    HANDLE h = CreateFileW(Path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
  }
  void DeviceIni(const std::string& Text) {
    MakeFolder(Device());
    WriteBytes(Device() + L"\\device.ini", "[Device]\r\nName=Phone\r\n" + Text);
  }
  std::wstring Device() const { return dir_ / L"devices\\phone"; }
  std::wstring Dest() const { return dir_ / L"dest"; }

  // Loads the devices from disk and opens "Phone" with its content read.
  TDeviceBackup& Open() {
    backup_.reset();
    scope_.reset();
    scope_ = std::make_unique<TStandinScope>(standin::LoadDevices(dir_ / L"devices"));
    backup_ = std::make_unique<TDeviceBackup>();
    TDeviceBackup& b = *backup_;
    b.SetReports(&reports_);
    b.SettingsDir = dir_.Path() + L"\\";
    b.TaskDir = dir_.Path() + L"\\";
    b.DesktopDir = dir_ / L"desktop";
    EXPECT_EQ(1, b.LoadDeviceList(L""));
    EXPECT_TRUE(b.SelectDevice(0));
    b.Job.DeviceName = L"Phone";
    b.Job.Destination = Dest() + L"\\%device%";
    b.Job.Folders = {L"Phone\\DCIM"};
    return b;
  }
  // Runs the backup into a fresh destination; the files made there.
  std::vector<std::wstring> RunFresh() {
    RemoveTree(Dest());
    backup_->BackupDeviceFolders();
    return Tree(Dest() + L"\\Phone\\Phone\\DCIM");
  }
  bool Logged(const std::wstring& Line) const {
    return std::find(backup_->Log.begin(), backup_->Log.end(), Line) != backup_->Log.end();
  }

  // A box that a test did not take fails it; unanswered questions get No.
  void TearDown() override { EXPECT_EQ(0u, reports_.Reports.size()) << testing::PrintToString(reports_.Reports); }

  TDeviceRecorder reports_;
  TFixedFormats formats_;
  TFixedClock clock_{EncodeDateTime(2024, 3, 5, 12, 0, 0, 0)};
  TempDir dir_;
  std::unique_ptr<TStandinScope> scope_;
  std::unique_ptr<TDeviceBackup> backup_;
};

}  // namespace testsupport
