/*
 * Asks the system for the executable's path with a growing buffer and loads libraries with a
 * restricted dependency search.
 */
#include "platform/rtl/Modules.h"

std::wstring ProgramFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L"";
    // A result equal to the buffer size means the path was cut off, so the buffer doubles: 260,
    // 520 and so on.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring ProgramFolder() {
  const std::wstring path = ProgramFileName();
  // Without a separator npos + 1 wraps to 0, giving an empty folder.
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

HMODULE LoadLibraryByPath(const std::wstring& Path) {
  HMODULE h = LoadLibraryExW(Path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!h && GetLastError() == ERROR_INVALID_PARAMETER)  // Windows 7 without the safe-search update
    h = LoadLibraryExW(Path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return h;
}
