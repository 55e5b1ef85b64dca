// A fake Thunderbird folder for the tests: profiles.ini and installs.ini
// as bytes, profile folders as given, all in a fresh temporary folder.
#pragma once
#include "platform/rtl/Win.h"
#include "mailprofile_backup/ProfileList.h"
#include "tools/testsupport/TestSupport.h"
#include <string>

namespace testsupport {

// A fake Thunderbird folder: profiles.ini and installs.ini as bytes, the
// profile folders as given.
class FakeThunderbird {
 public:
  FakeThunderbird() {
    Tb.TbApp = Dir.Path() + L"\\Thunderbird\\";
    Tb.TbProf = Tb.TbApp + L"profiles.ini";
    CreateDirectoryW(Tb.TbApp.c_str(), nullptr);
    CreateDirectoryW((Tb.TbApp + L"Profiles").c_str(), nullptr);
  }
  // A folder below the Thunderbird folder ("/" separated).
  void Folder(const std::wstring& Rel) {
    std::wstring p = Tb.TbApp;
    for (wchar_t c : Rel) {
      if (c == L'/') CreateDirectoryW(p.c_str(), nullptr);
      p += c == L'/' ? L'\\' : c;
    }
    CreateDirectoryW(p.c_str(), nullptr);
  }
  void Profiles(const std::string& Bytes) { testsupport::WriteBytes(Tb.TbProf, Bytes); }
  void Installs(const std::string& Bytes) { testsupport::WriteBytes(Tb.InstallsFile(), Bytes); }
  std::string ProfilesBytes() const { return testsupport::ReadBytes(Tb.TbProf); }

  TempDir Dir;
  TThunderbirdFiles Tb;
  TProfileList List;
};

inline std::string Section(int N, const std::string& Name, const std::string& Path, bool Default = false) {
  std::string s = "[Profile" + std::to_string(N) + "]\r\nName=" + Name + "\r\nIsRelative=1\r\nPath=" + Path + "\r\n";
  if (Default) s += "Default=1\r\n";
  return s + "\r\n";
}

inline std::string Utf16(const std::wstring& Text) {
  std::string b = "\xFF\xFE";
  b.append(reinterpret_cast<const char*>(Text.data()), Text.size() * 2);
  return b;
}

}  // namespace testsupport
