/*
 * Asks Windows for user, computer and shared folder names through fixed buffers of 1024
 * characters. Failures end in an empty text or false, which GetDomainUserName and
 * GetAllUsersFolder use to move on to their fallbacks.
 */
#include "foundation/SystemInfo.h"
#include "foundation/WinApiUtils.h"
#include "platform/rtl/Handles.h"

namespace {

constexpr int kNameSamCompatible = 2;

// The expansion of a single %NAME%; empty when the variable does not exist.
std::wstring ExpandVariable(const wchar_t* Text) {
  wchar_t buf[1024];
  DWORD n = ExpandEnvironmentStringsW(Text, buf, 1024);
  // The count includes the closing null; above 1024 it is the size needed, and the buffer holds no
  // usable text.
  if (n == 0 || n > 1024) return {};
  std::wstring s(buf);
  // Windows leaves an unknown %NAME% as it stands, so an unchanged text means that the variable
  // does not exist.
  return s == Text ? std::wstring() : s;
}

}  // namespace

std::wstring GetCurrentUserName() {
  wchar_t buf[1024];
  DWORD n = 1024;
  return GetUserNameW(buf, &n) ? std::wstring(buf) : std::wstring();
}

bool GetExtendedUserName(int NameFormat, std::wstring& Name) {
  const TLibraryHandle secur32(LoadLibraryWithErrorMode(L"Secur32.dll", 0x8000));
  if (!secur32) return false;
  using TGetUserNameExW = BOOLEAN(WINAPI*)(int, LPWSTR, PULONG);
  auto getUserNameEx = reinterpret_cast<TGetUserNameExW>(
      reinterpret_cast<void*>(GetOptionalProc(secur32.get(), "GetUserNameExW")));
  wchar_t buf[1024];
  ULONG n = 1024;
  bool ok = getUserNameEx && getUserNameEx(NameFormat, buf, &n);
  // Name is written only on success; otherwise the caller's text stays.
  if (ok) Name = buf;
  return ok;
}

std::wstring GetDomainUserName() {
  std::wstring name;
  if (GetExtendedUserName(kNameSamCompatible, name)) return name;
  return GetCurrentUserName();
}

std::wstring GetLocalComputerName() {
  wchar_t buf[1024];
  DWORD n = 1024;
  return GetComputerNameW(buf, &n) ? std::wstring(buf) : std::wstring();
}

std::wstring GetAllUsersFolder() {
  std::wstring s = ExpandVariable(L"%ALLUSERSPROFILE%");
  return s.empty() ? GetWindowsFolder() : s;
}

std::wstring GetPublicFolder() {
  if (WinVersion().PlatformId != VER_PLATFORM_WIN32_NT) return {};
  return ExpandVariable(L"%PUBLIC%");
}
