// Placeholders in names and destinations: date, time and counters, the
// user's folders and the environment's folders.
//
// Placeholders are literals enclosed in "%" and are found ignoring case.
// Dates and times come from the runtime's clock (Now), read once per call,
// so that one text never mixes two moments.
#pragma once
#include "platform/rtl/DateTime.h"
#include <string>

// Replaced by ReplaceDatePlaceholders, in this order.
inline constexpr const wchar_t* DatePlaceholders[] = {
    L"%date%",  L"%yaw%",  L"%dow%",   L"%ldow%",   L"%dnw%", L"%day%",  L"%week%",
    L"%dom%",   L"%wom%",  L"%month%", L"%lmonth%", L"%year%", L"%user%", L"%computer%"};
// Replaced after the date table and the counters (%d#n%, %w#n%, %m#n%, %v#n%).
inline constexpr const wchar_t* TimePlaceholders[] = {
    L"%time%", L"%hour%",     L"%minute%",      L"%d#?%",   L"%w#?%", L"%m#?%",
    L"%v#?%",  L"%username%", L"%computername%", L"%volume%", L"%mode%"};
// Replaced by ReplacePathPlaceholders: the user's folders, then the
// environment's folders.
inline constexpr const wchar_t* FolderPlaceholders[] = {
    L"%perspath%", L"%apppath%",  L"%profile%",  L"%desktop%",      L"%favorites%", L"%progfiles%",
    L"%progpath%", L"%username%", L"%computername%", L"%user%", L"%computer%"};
inline constexpr const wchar_t* EnvFolderPlaceholders[] = {
    L"%appdata%",      L"%localappdata%",      L"%allusersprofile%",         L"%public%",
    L"%programfiles%", L"%commonprogramfiles%", L"%programfiles(x86)%",
    L"%commonprogramfiles(x86)%", L"%programdata%", L"%userprofile%"};
// Offered for mail subjects; the main program expands them.
inline constexpr const wchar_t* MailSubjectPlaceholders[] = {
    L"%taskname%", L"%username%", L"%computername%", L"%start%",
    L"%end%",      L"%duration%", L"%status%",       L"%computer%"};
// Offered for device destinations: "%device%" and the date table without
// "%user%" and "%computer%".
inline constexpr const wchar_t* DevicePlaceholders[] = {
    L"%device%", L"%date%",  L"%yaw%",   L"%dow%",  L"%ldow%",  L"%dnw%",    L"%day%",
    L"%week%",   L"%dom%",   L"%wom%",   L"%month%", L"%lmonth%", L"%year%"};

// Every placeholder of the date table, the counters (only when Cycle > 0)
// and the time table replaced by the values of now.
std::wstring ReplaceDatePlaceholders(const std::wstring& Text, int Cycle = 0);
// The folder placeholders replaced (folders without trailing backslash).
std::wstring ReplacePathPlaceholders(const std::wstring& Text);
// The leading folders of Path (each with "\") before the first element that
// holds a "%"; Path itself when it holds none.
std::wstring PathBeforePlaceholders(const std::wstring& Path);
// Text without any "." (for abbreviated day and month names).
std::wstring RemoveFixedChars(const std::wstring& Text);
// Replaces every occurrence of Placeholder ignoring case.
std::wstring ReplacePlaceholder(const std::wstring& Text, const std::wstring& Placeholder,
                                const std::wstring& Value);

// Calendar numbers of a date.
int DayOfTheYear(TDateTime Date);
// 1 = Monday .. 7 = Sunday.
int DayOfTheWeek(TDateTime Date);
// ISO 8601 week: weeks begin on Monday and belong to the year (and the month,
// for the week of the month) that holds their Thursday. Year receives that
// year.
int WeekOfTheYear(TDateTime Date, int& Year);
int WeekOfTheYear(TDateTime Date);
int WeekOfTheMonth(TDateTime Date);
// "%yaw%" as the main program writes it into its names: the calendar year,
// "-", the ISO week (2 digits); only in January does a week above 25 count
// for the previous year. So 30 December in ISO week 1 gives "<year>-01", not
// the ISO week-year's "<year + 1>-01".
std::wstring YearAndWeekText(TDateTime Date);
