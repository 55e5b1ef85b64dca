#include "platform/rtl/Win.h"
#include "foundation/BuConsts.h"
#include "platform/rtl/SysUtils.h"

bool IsWin2000 = false;
bool IsVista = false;
bool IsWin7 = false;
bool IsWin8 = false;
bool IsWin10 = false;
bool IsWin64 = false;
bool IsProcess64 = false;
bool ScreenReaderActive = false;
std::wstring ProductYears;

void SetOsFlags(const TWinVersion& V) {
  IsWin2000 = V.PlatformId == VER_PLATFORM_WIN32_NT && V.Major >= 5;
  IsVista = V.Major >= 6;
  IsWin7 = V.Major >= 10 || (V.Major == 6 && V.Minor >= 1);
  IsWin8 = V.Major >= 10 || (V.Major == 6 && V.Minor >= 2);
  IsWin10 = V.Major >= 10;
  IsWin64 = IsWindows64Bit();
  IsProcess64 = Is64BitProcess();
  ScreenReaderActive = IsScreenReaderActive();
}

std::wstring FormatProductYears(TDateTime Today) {
  int year, month, day;
  DecodeDate(Today, year, month, day);
  return IntToStr(ProductFirstYear) + L"-" + IntToStr(year) + L" ";
}

namespace {

// The unit's start: flags and years once, before the main block.
[[maybe_unused]] const bool Initialised = [] {
  SetOsFlags(WinVersion());
  SYSTEMTIME now;
  GetLocalTime(&now);
  ProductYears = FormatProductYears(EncodeDate(now.wYear, now.wMonth, now.wDay));
  return true;
}();

}  // namespace
