// The rules behind Ferrowen's window that need no window: which time-slot
// controls a mode shows, the pickers' formats from a locale, the file
// list's images and sort order, the filter summary and the date pair.
#pragma once
#include "copyengine/TextFilter.h"
#include "device_backup/PortableDeviceUtils.h"
#include "device_backup/TimeSlotDlg.h"
#include <string>

// The time-slot controls a mode shows.
struct TTimeSlotControls {
  bool FromDate = false, ToDate = false, FromTo = false, Days = false;
  bool FromIsTime = false;  // FromDate as time picker
  bool operator==(const TTimeSlotControls&) const = default;
};
TTimeSlotControls TimeSlotControls(TTimeMode Mode);

// The pickers' formats of a locale (empty: the user's): date by the order
// of day, month and year, time "HH:mm" for 24 hours, else "hh:mm tt".
std::wstring LocalePickerDateFormat(const std::wstring& LocaleName = L"");
std::wstring LocalePickerTimeFormat(const std::wstring& LocaleName = L"");

// Image of imlFiles for a content type; -1: none.
int FileImageIndex(TContentType Type);

// The file list's sort state: column in the low 4 bits, 0x10 descending.
constexpr int SortDescending = 0x10;
enum TFileColumn { fcName, fcDate, fcSize };
// The state after a click on Column: the same column reverses, another
// sorts names ascending, dates and sizes descending.
int NextSortTag(int Tag, int Column);
// Header image of Column: 1 descending, 0 ascending, -1 none.
int SortHeaderImage(int Tag, int Column);
// Compares two rows' texts of the sort column, reversed for descending.
int CompareFileRows(int Tag, const std::wstring& S1, const std::wstring& S2);

// "All files", "only %s", "all except %s".
std::wstring FilterSummary(TFilterMode Mode, const std::wstring& Text);

// A "from" date changed: a "to" date before it becomes "from" + 1 day.
void FromDateChanged(TTimePeriod& Period);
// A "to" date changed: a "from" date after it moves to the "to" date.
void ToDateChanged(TTimePeriod& Period);
