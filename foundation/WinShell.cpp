/*
 * User folders and most program folders are looked up through KnownOrSpecial, which picks the
 * known-folder or the CSIDL call by ShellIsVista. GetProgramFilesFolder asks environment variables
 * first for kinds 2 to 5 and uses that lookup when they give nothing. The taskbar query runs
 * through a replaceable function pointer.
 */
#include "foundation/WinShell.h"
#include "foundation/WinApiUtils.h"

#include <shellapi.h>
#include <shlobj.h>
#include <knownfolders.h>

// Copied once during static initialisation, so a later SetWinVersion does not change which folder
// calls are used.
bool ShellIsVista = IsVistaOrLater();

namespace {

// Three characters are kept so that "C:\" stays a root; "C:" would mean the current folder of that
// drive. "D:\Data\" becomes "D:\Data".
std::wstring WithoutTrailingBackslash(std::wstring s) {
  while (s.size() > 3 && s.back() == L'\\') s.pop_back();
  return s;
}

std::wstring EnvVar(const wchar_t* Name) {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableW(Name, buf, MAX_PATH + 1);
  // For a value that does not fit, the call returns the size it needs, which is above MAX_PATH,
  // and buf must not be used.
  if (n == 0 || n > MAX_PATH) return {};
  return std::wstring(buf, n);
}

std::wstring KnownOrSpecial(const GUID& Id, int CSIDL) {
  return ShellIsVista ? GetKnownFolder(Id) : GetSpecialFolder(CSIDL);
}

}  // namespace

std::wstring GetSpecialFolder(int CSIDL) {
  std::wstring result;
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL, &pidl)) && pidl) {
    wchar_t buf[MAX_PATH];
    if (SHGetPathFromIDListW(pidl, buf)) result = buf;
    CoTaskMemFree(pidl);
  }
  return WithoutTrailingBackslash(result);
}

std::wstring GetKnownFolder(const GUID& FolderId) {
  std::wstring result;
  if (!ShellIsVista) return result;
  PWSTR path = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FolderId, 0, nullptr, &path)) && path) result = path;
  // The buffer is released on failure too; CoTaskMemFree accepts a null pointer.
  CoTaskMemFree(path);
  return WithoutTrailingBackslash(result);
}

std::wstring GetUserDocumentsFolder() { return KnownOrSpecial(FOLDERID_Documents, CSIDL_PERSONAL); }

std::wstring GetUserAppDataFolder() { return KnownOrSpecial(FOLDERID_RoamingAppData, CSIDL_APPDATA); }

std::wstring GetUserStartupFolder() { return KnownOrSpecial(FOLDERID_Startup, CSIDL_STARTUP); }

std::wstring GetProgramFilesFolder(int Kind) {
  std::wstring result;
  // Higher bits are ignored: 0x82 is handled as 2.
  switch (Kind & 0x7F) {
    case 1:
      return KnownOrSpecial(FOLDERID_ProgramFilesCommon, CSIDL_PROGRAM_FILES_COMMON);
    case 2:
      result = EnvVar(L"ProgramFiles(x86)");
      if (result.empty()) result = KnownOrSpecial(FOLDERID_ProgramFilesX86, CSIDL_PROGRAM_FILESX86);
      break;
    case 3:
      result = EnvVar(L"CommonProgramFiles(x86)");
      if (result.empty())
        result = KnownOrSpecial(FOLDERID_ProgramFilesCommonX86, CSIDL_PROGRAM_FILES_COMMONX86);
      break;
    case 4:
      // In a 32-bit process on 64-bit Windows the Program Files known folder is the x86 one, so
      // this variable is asked first. 32-bit Windows does not define it, and the ordinary folder
      // is used.
      result = EnvVar(L"ProgramW6432");
      if (result.empty()) result = KnownOrSpecial(FOLDERID_ProgramFiles, CSIDL_PROGRAM_FILES);
      break;
    case 5:
      result = EnvVar(L"CommonProgramW6432");
      if (result.empty())
        result = KnownOrSpecial(FOLDERID_ProgramFilesCommon, CSIDL_PROGRAM_FILES_COMMON);
      if (result.empty()) result = GetSpecialFolder(CSIDL_PROGRAM_FILES_COMMON);
      break;
    default:
      return KnownOrSpecial(FOLDERID_ProgramFiles, CSIDL_PROGRAM_FILES);
  }
  return WithoutTrailingBackslash(result);
}

void NotifyShellChange() {
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &pidl)) && pidl) {
    SHChangeNotify(SHCNE_ALLEVENTS, SHCNF_IDLIST, pidl, nullptr);
    CoTaskMemFree(pidl);
  }
}

namespace {

bool ShellTaskbarPosition(int& Edge, RECT& Rect) {
  APPBARDATA data{};
  data.cbSize = sizeof(data);
  if (SHAppBarMessage(ABM_GETTASKBARPOS, &data) == 0) {
    // Both outputs are set on failure as well, so a caller never sees old values.
    Edge = -1;
    Rect = {};
    return false;
  }
  Edge = static_cast<int>(data.uEdge);
  Rect = data.rc;
  return true;
}

}  // namespace

// Called without a null check, so a replacement must be a real function.
bool (*TaskbarPositionProc)(int& Edge, RECT& Rect) = &ShellTaskbarPosition;

bool GetTaskbarPosition(int& Edge, RECT& Rect) { return TaskbarPositionProc(Edge, Rect); }
