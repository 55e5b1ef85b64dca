// A Thunderbird folder in the Wine user's own roaming application data, with
// the profiles "default-release" (the default) and "Profile A", for tests
// that start Tellvane itself; removed when the object goes, and the user's
// own folder, if any, put back. Tests that use it share the ctest resource
// lock "user_thunderbird".
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <string>

namespace testsupport {

class TUserThunderbird {
 public:
  TUserThunderbird() : TbApp(AppData() + L"\\Thunderbird\\"), FAside(AppData() + L"\\Thunderbird") {
    CreateDirectoryW(TbApp.c_str(), nullptr);
    for (const wchar_t* f : {L"Profiles", L"Profiles\\pa.Profile A", L"Profiles\\d.default-release"})
      CreateDirectoryW((TbApp + f).c_str(), nullptr);
    WriteBytes(TbApp + L"profiles.ini", std::string("[Install1234]\r\nDefault=Profiles/d.default-release\r\nLocked=1\r\n\r\n") +
                                            "[Profile0]\r\nName=default-release\r\nIsRelative=1\r\n"
                                            "Path=Profiles/d.default-release\r\n\r\n"
                                            "[Profile1]\r\nName=Profile A\r\nIsRelative=1\r\n"
                                            "Path=Profiles/pa.Profile A\r\n\r\n");
    WriteBytes(TbApp + L"installs.ini", "[1234]\r\nDefault=Profiles/d.default-release\r\nLocked=1\r\n");
  }
  TUserThunderbird(const TUserThunderbird&) = delete;
  TUserThunderbird& operator=(const TUserThunderbird&) = delete;

  // Tellvane's settings that open its window without a question: the
  // profile "Profile A" and a backup folder.
  static std::string WindowSettings(const std::wstring& BackupDir) {
    return "[Config]\r\nMailProfile=Profile A\r\nBackupDirectory=" + WideToAnsi(BackupDir) + "\r\n";
  }

  // The roaming application data (the environment names the known folder).
  static std::wstring AppData() {
    wchar_t buf[MAX_PATH + 1] = {};
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buf, MAX_PATH);
    return n > 0 && n <= MAX_PATH ? std::wstring(buf, n) : std::wstring();
  }

  std::wstring TbApp;

 private:
  TSetAside FAside;
};

}  // namespace testsupport
