/*
 * Converts between UTF-16 and byte strings with one helper for each direction; the public
 * functions only choose the code page.
 */
#include "platform/rtl/Win.h"
#include "platform/rtl/StrConv.h"

namespace {

std::wstring ToWide(std::string_view s, unsigned cp) {
  // The system call treats a length of 0 as an error, so empty text returns early.
  if (s.empty()) return {};
  // The first call measures, the second fills exactly n units. With an explicit length no
  // terminator is added and embedded zeros survive.
  int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string ToBytes(std::wstring_view s, unsigned cp) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view s) { return ToWide(s, CP_UTF8); }
std::string WideToUtf8(std::wstring_view s) { return ToBytes(s, CP_UTF8); }
std::wstring AnsiToWide(std::string_view s, unsigned CodePage) {
  return ToWide(s, CodePage ? CodePage : CP_ACP);
}
std::string WideToAnsi(std::wstring_view s, unsigned CodePage) {
  return ToBytes(s, CodePage ? CodePage : CP_ACP);
}
