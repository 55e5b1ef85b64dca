/*
 * Finds out who the running program is and where its files belong. ProgramPath and ProgramName
 * come from the executable's path during static initialisation; InitProgramInfo later fills
 * ProgramVersionInfo, which GetProgramVersion then prefers to reading the file again. The folder
 * functions build on the user's application-data folder and fall back to ProgramPath.
 */
#include "platform/rtl/Win.h"
#include "foundation/InitProg.h"
#include "foundation/WinShell.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/CmdLine.h"
#include "platform/rtl/DateTime.h"

#include <shlobj.h>

namespace {

std::wstring ExeFolder() {
  std::wstring exe = ParamStr(0);
  // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the folder is empty.
  return exe.substr(0, exe.find_last_of(L'\\') + 1);
}

std::wstring ExeName() {
  std::wstring exe = ParamStr(0);
  std::wstring name = exe.substr(exe.find_last_of(L'\\') + 1);
  size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

}  // namespace

// Initialisers of globals in other source files must not rely on these two, as the order between
// source files is not fixed.
std::wstring ProgramPath = ExeFolder();
std::wstring ProgramName = ExeName();
std::wstring ConfigFile;
TFileVersionInfo ProgramVersionInfo;

std::wstring FormatVersionText(const std::wstring& Version, int Parts) {
  std::wstring v = Version;
  size_t parts = 1;
  for (wchar_t c : v)
    if (c == L'.') ++parts;
  for (; parts > static_cast<size_t>(Parts < 1 ? 1 : Parts); --parts) v.erase(v.rfind(L'.'));
  return LoadResString(L"Version") + L" " + v;
}

std::wstring GetProgramVersion(int Parts, const std::wstring& DefaultVersion) {
  std::wstring v = ProgramVersionInfo.Version;
  if (v.empty()) v = GetFileVersionShort(ParamStr(0), DefaultVersion);
  return FormatVersionText(v, Parts);
}

void InitProgramInfo(const std::wstring& Name, const std::wstring& Version,
                     const std::wstring& Copyright, std::wstring& FileDate, std::wstring& Caption,
                     int Parts) {
  const std::wstring exe = ParamStr(0);
  if (ReadFileVersionInfo(exe, ProgramVersionInfo)) {
    if (ProgramVersionInfo.InternalName.empty()) ProgramVersionInfo.InternalName = Name;
  } else {
    ProgramVersionInfo.InternalName = Name;
    ProgramVersionInfo.Version = Version;
    ProgramVersionInfo.Copyright = Copyright;
  }
  // Must follow the block above, because GetProgramVersion reads the Version set there.
  ProgramVersionInfo.Comments = GetProgramVersion(Parts, L"0.0.0.0");
  Caption = ProgramVersionInfo.InternalName + L" (" + ProgramVersionInfo.Comments + L")";
  FileDate.clear();
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(exe.c_str(), GetFileExInfoStandard, &data))
    FileDate = DateToStr(UtcFileTimeToLocalDateTime(data.ftLastWriteTime));
}

std::wstring GetAppDataFolder() { return GetUserAppDataFolder(); }

std::wstring GetAppDataSubfolder(const std::wstring& Sub, bool Create) {
  std::wstring folder = GetAppDataFolder();
  // The fallback ends with a backslash, while the normal result does so just when Sub does.
  if (folder.empty()) return ProgramPath;
  folder += L"\\" + Sub;
  if (Create) {
    int rc = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS && rc != ERROR_FILE_EXISTS)
      return ProgramPath;
    // The "exists" codes accepted above can also mean a plain file of that name, so check that it
    // is a folder.
    DWORD attr = GetFileAttributesW(folder.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) return ProgramPath;
  }
  return folder;
}

std::wstring GetDocumentsFolder() { return GetUserDocumentsFolder(); }

std::wstring GetProgramFilesDir() { return GetProgramFilesFolder(0); }
