/*
 * Turns time modes, locales, sort tags and dates into the values the window shows, as free
 * functions without shared state. A click on a column header passes through NextSortTag, and the
 * resulting tag then drives both SortHeaderImage and CompareFileRows. FromDateChanged and
 * ToDateChanged put a period back in order after one of its dates was edited.
 */
#include "device_backup/DeviceView.h"
#include "copyengine/FileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/QvUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

TTimeSlotControls TimeSlotControls(TTimeMode Mode) {
  TTimeSlotControls c;
  switch (Mode) {
    case tmNewer: c.FromDate = true; break;
    case tmOlder: c.ToDate = true; break;
    case tmSpan: c.FromDate = c.ToDate = c.FromTo = true; break;
    case tmToday: c.FromDate = c.FromIsTime = true; break;
    case tmLastDays:
    case tmPrevDays: c.Days = true; break;
    default: break;
  }
  return c;
}

namespace {

int LocaleNumber(const std::wstring& LocaleName, LCTYPE Type) {
  DWORD value = 0;
  // LOCALE_RETURN_NUMBER writes a DWORD in place of text, but the size is still given in
  // characters: 4 bytes / 2 = 2.
  const wchar_t* name = LocaleName.empty() ? LOCALE_NAME_USER_DEFAULT : LocaleName.c_str();
  if (GetLocaleInfoEx(name, Type | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&value),
                      sizeof(value) / sizeof(wchar_t)) == 0)
    return -1;
  return static_cast<int>(value);
}

}  // namespace

std::wstring LocalePickerDateFormat(const std::wstring& LocaleName) {
  switch (LocaleNumber(LocaleName, LOCALE_IDATE)) {
    case 0: return L"MM/dd/yyyy";
    case 1: return L"dd.MM.yyyy";
    // Year first; a failed lookup (-1) ends here too.
    default: return L"yyyy-MM-dd";
  }
}

std::wstring LocalePickerTimeFormat(const std::wstring& LocaleName) {
  return LocaleNumber(LocaleName, LOCALE_ITIME) == 1 ? L"HH:mm" : L"hh:mm tt";
}

int FileImageIndex(TContentType Type) {
  static const struct {
    TContentType Type;
    int Image;
  } images[] = {{ctImage, 8},        {ctDocument, 3},       {ctContact, 7},      {ctAudio, 9},
                {ctVideo, 10},       {ctTelevision, 11},    {ctPlayList, 12},    {ctMemo, 5},
                {ctEmail, 13},       {ctProgram, 14},       {ctGenericFile, 15}, {ctCalendar, 16},
                {ctGenericMessage, 4}, {ctTypeCertificate, 6}, {ctMediaCast, 17}};
  for (const auto& i : images)
    if (i.Type == Type) return i.Image;
  // Types without an image, such as ctFolder, give -1.
  return -1;
}

int NextSortTag(int Tag, int Column) {
  // From name ascending (0), a click on column 1 gives 0x11 and a second click 0x01.
  if ((Tag & 0xF) == Column) return Tag ^ SortDescending;
  return Column == fcName ? Column : Column | SortDescending;
}

int SortHeaderImage(int Tag, int Column) {
  if ((Tag & 0xF) != Column) return -1;
  return (Tag & SortDescending) ? 1 : 0;
}

int CompareFileRows(int Tag, const std::wstring& S1, const std::wstring& S2) {
  int c;
  switch (Tag & 0xF) {
    case fcDate: c = CompareDateTimeStr(S1, S2); break;
    case fcSize: c = CompareSizeStrings(S1, S2); break;
    default: c = AnsiCompareText(S1, S2);
  }
  return (Tag & SortDescending) ? -c : c;
}

std::wstring FilterSummary(TFilterMode Mode, const std::wstring& Text) {
  switch (Mode) {
    case fmInclude: return SafeFormat(_(L"only %s"), {Text});
    case fmExclude: return SafeFormat(_(L"all except %s"), {Text});
    default: return _(L"All files");
  }
}

void FromDateChanged(TTimePeriod& Period) {
  // Only whole days count: from 100.5 and to 98.25 give to = 101, while two times on the same day
  // stay as they are.
  if (std::floor(Period.Dat2) < std::floor(Period.Dat1)) Period.Dat2 = std::floor(Period.Dat1) + 1;
}

void ToDateChanged(TTimePeriod& Period) {
  // With from 100.5 and to 98.25, from becomes 98, the start of that day.
  if (std::floor(Period.Dat2) < std::floor(Period.Dat1)) Period.Dat1 = std::floor(Period.Dat2);
}
