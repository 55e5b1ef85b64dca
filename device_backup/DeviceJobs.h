// A device backup job as one plain record, and the files it lives in: task
// files (".fwj") and the program's settings file, both UTF-16LE INI files
// with a [Unicode] section. The window edits the record; task files, the
// settings and the run read it.
//
// Reading follows the same rules for both files (ReadJobValues): a missing
// key keeps the current value, "#" is an empty no-compress list, an invalid
// filter is ignored, a time value that cannot be read sets the mode to
// tmAll. Dates and times are written in the user's formats.
#pragma once
#include "copyengine/TextFilter.h"
#include "device_backup/TimeSlotDlg.h"
#include "foundation/WindowPlace.h"
#include "platform/rtl/IniFiles.h"
#include <string>
#include <vector>

enum TOverwriteRule { orWhenOlder, orAll, orNone };

struct TDeviceJob {
  std::wstring DeviceName;   // friendly name
  std::wstring Destination;  // as entered, placeholders kept
  int Overwrite = orWhenOlder;
  bool ArchBit = false;
  bool Compress = false;
  bool CompressAsZip = false;  // counts only with Compress
  // Extensions not to compress, without dot: sorted and without duplicates
  // (ignoring case).
  std::vector<std::wstring> NoCompTypes;
  bool FilterRegular = false;
  TFilterMode FilterMode = fmOff;
  std::wstring Filter = L"*";
  TTimePeriod TimePeriod;
  // Device paths of the folders to back up ("Phone\DCIM\Camera"), in order.
  std::vector<std::wstring> Folders;
};

// Mode tmAll, trModify, 7 days, 06:00, Dat1 = Today minus 12 months, Dat2 = Today.
TTimePeriod DefaultTimePeriod(TDateTime Today);
// Defaults of a new job: rule 0, no compression, the default list, filter off.
TDeviceJob DefaultDeviceJob(TDateTime Today);

// The list from a comma-separated text (blanks trimmed, empty items dropped).
std::vector<std::wstring> ParseNoCompTypes(const std::wstring& Text);
// Comma-separated; "#" for an empty list.
std::wstring NoCompTypesText(const std::vector<std::wstring>& Types);
// Whether Extension (without dot) is in the list, ignoring case.
bool IsNoCompType(const TDeviceJob& Job, const std::wstring& Extension);
// "as zip" applies: both boxes checked.
inline bool ZipCompress(const TDeviceJob& Job) { return Job.Compress && Job.CompressAsZip; }

// Overwrite, ArchBit, Compress, CompressAsZip, NoCompTypes, the filter and
// the time slot, by the reading rules.
void ReadJobValues(const TCustomIniFile& Ini, TDeviceJob& Job);
// The same keys.
void WriteJobValues(TCustomIniFile& Ini, const TDeviceJob& Job);

// The task file anew: every key, the folders as Dir00, Dir01, ...
// ProgramName and Version go to [Unicode]. Raises EWriteError (or the
// runtime's file errors) when it cannot be written.
void WriteTaskFile(const std::wstring& FileName, const TDeviceJob& Job, const std::wstring& ProgramName,
                   const std::wstring& Version);
// The most folders a task holds (keys Dir00 .. Dir9999).
constexpr int MaxTaskFolders = 10000;
// A task file over Job (which supplies what is missing); raises when the
// file cannot be read or gives nothing (EReadError). Folders are the stored
// paths, in order: DirCount of them at most, and no more than the highest
// folder key present names.
void ReadTaskFile(const std::wstring& FileName, TDeviceJob& Job);

struct TDeviceSettings {
  TWindowPlace Place;  // the window's position (no size)
  TDeviceJob Job;      // DeviceName, Destination and Folders are not stored
  std::vector<std::wstring> DestHistory;
};
// Missing or unreadable: Settings as they are. The message why the file
// could not be read (it is then never to be written); empty when it was read
// or is missing.
std::wstring ReadDeviceSettings(const std::wstring& FileName, TDeviceSettings& Settings);
// Updates the file (keeping what else it holds); the history section is
// written anew. Raises when it cannot be written.
void WriteDeviceSettings(const std::wstring& FileName, const TDeviceSettings& Settings,
                         const std::wstring& ProgramName, const std::wstring& Version);
