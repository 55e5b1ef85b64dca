#include "platform/rtl/Win.h"
#include "foundation/QvUtils.h"

#include <memory>

std::wstring GetSettingsPath(const std::wstring& Default) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Velmora6", 0, KEY_READ, &raw) != ERROR_SUCCESS)
    return Default;
  std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)> key(raw, &RegCloseKey);
  std::wstring value;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), L"IniPath", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(wchar_t)) {
    value.resize(size / sizeof(wchar_t));
    if (RegQueryValueExW(key.get(), L"IniPath", nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()),
                         &size) != ERROR_SUCCESS)
      value.clear();
    value.resize(wcsnlen(value.c_str(), size / sizeof(wchar_t)));
  }
  return value.empty() ? Default : value;
}
