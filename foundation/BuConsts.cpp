/*
 * Holds program-wide settings and works out the Windows version flags, the product years and the
 * date and time patterns. The flags and years are filled during static initialisation, before main
 * runs. The patterns start as 24-hour, year-first text and change only when SetDateTimeFormats
 * runs, directly or through InitDateTimeFormats, which feeds it the user's locale.
 */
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

const wchar_t BuiltinNoCompress[] =
    L"7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,"
    L"png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";
std::wstring ProductYears;

TQvSettings MainProgramSettings;
std::wstring SettingsFolder;
std::wstring MainIniFile;
std::wstring CurrentUserName;
std::wstring DefaultLogName;

std::wstring PickerTimeFormat = L"HH:mm";
std::wstring ShortTimeFormat = L"hh:nn";
std::wstring LongTimeFormat = L"hh:nn:ss";
std::wstring PickerDateFormat = L"yyyy-MM-dd";
std::wstring DateFormat = L"yyyy-mm-dd";

// The version flags are cumulative: version 6.1 sets IsVista and IsWin7 but leaves IsWin8 and
// IsWin10 false.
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

// The result ends in a space.
std::wstring FormatProductYears(TDateTime Today) {
  int year, month, day;
  DecodeDate(Today, year, month, day);
  return IntToStr(ProductFirstYear) + L"-" + IntToStr(year) + L" ";
}

// Text that is no number, empty included, falls back to 24-hour time and year-first dates. Only
// the order of the date parts follows IDate; the separators are fixed.
void SetDateTimeFormats(const std::wstring& ITime, const std::wstring& IDate) {
  if (StrToIntDef(ITime, 1) != 0) {
    // Picker patterns write minutes as mm, the other time patterns as nn, so the two kinds are not
    // interchangeable.
    PickerTimeFormat = L"HH:mm";
    ShortTimeFormat = L"hh:nn";
    LongTimeFormat = L"hh:nn:ss";
  } else {
    PickerTimeFormat = L"hh:mm tt";
    ShortTimeFormat = L"hh:nn am/pm";
    LongTimeFormat = L"hh:nn:ss am/pm";
  }
  switch (StrToIntDef(IDate, 2)) {
    case 0:
      PickerDateFormat = L"MM/dd/yyyy";
      break;
    case 1:
      PickerDateFormat = L"dd.MM.yyyy";
      break;
    default:
      PickerDateFormat = L"yyyy-MM-dd";
  }
  DateFormat = PickerDateFormat;
}

void InitDateTimeFormats() {
  auto info = [](LCTYPE Type) {
    wchar_t buf[16] = {};
    int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, Type, buf, 16);
    // The returned length counts the terminating null, hence n - 1; 0 means failure and gives an
    // empty string, which selects the defaults.
    return n > 0 ? std::wstring(buf, n - 1) : std::wstring();
  };
  SetDateTimeFormats(info(LOCALE_ITIME), info(LOCALE_IDATE));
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
