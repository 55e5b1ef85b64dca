// Helpers for the suite's main program: where its settings and its
// executable are, copying settings from older places, its help file, option
// strings for its command line, the log file of a task, drive and volume
// paths, the texts of its exit codes, and the programs' caption and about
// texts.
//
// Volume paths name their drive by the label of the volume it carries:
// ":" + label + ":" + "\" + the rest (":Backup:\daily"). An empty label is no
// volume name: it never selects a drive.
#pragma once
#include "platform/rtl/Win.h"
#include "foundation/BuConsts.h"
#include "foundation/UserReports.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Types.h"
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// ---- questions to the user ----


// ---- settings folder and main program ----

// The value IniPath of HKEY_CURRENT_USER\Software\Velmora6, or Default when
// the key or the value is missing or empty. The folder is not checked.
std::wstring GetSettingsPath(const std::wstring& Default);
// Full path of the main program's executable, searched in this order: the
// program's own folder, the value Program of the key Software\Velmora6 of
// HKEY_LOCAL_MACHINE (in the registry view of the process, then in the other
// one), the current folder; empty when none names an existing file.
std::wstring FindMainProgram();
// The main program's folder under the roaming application data, the
// Documents folder and the Program Files folder, each with a trailing
// backslash (a folder that cannot be found stays empty).
void GetStandardPaths(std::wstring& AppDataPath, std::wstring& DocumentsPath,
                      std::wstring& ProgramFilesPath);
// When FileName is missing, copies the file of the same name from
// BaseFolder + "Velmora5\" with its time stamp; failures are ignored.
void CopyLegacySettingsFile(const std::wstring& BaseFolder, const std::wstring& FileName);
// When FileName is missing, copies the file of the same name from the main
// program's folder under the roaming application data. True when FileName is
// that file itself or the copy was made.
bool CopySettingsFromAppData(const std::wstring& FileName);

// ---- a program's settings file ----
// Every program keeps its settings file in the suite's settings folder; what
// differs between the programs comes in as arguments.

// GetSettingsPath(Default), a relative folder placed under the roaming
// application-data folder (when there is one).
std::wstring SuiteSettingsFolder(const std::wstring& Default);
// A program's settings folder, with a trailing backslash: PortableDir (the
// folder of a program that may run from a stick; empty: none) when AppPath
// is empty or PortableDir lies on a USB drive; else SuiteSettingsFolder with
// AppPath as default, created when missing, and AppPath when it cannot be.
std::wstring ProgramSettingsFolder(const std::wstring& AppPath, const std::wstring& PortableDir = L"");
// The settings file Name + ".ini" in Folder.
std::wstring ProgramSettingsFile(const std::wstring& Folder, const std::wstring& Name);
// A missing FileName is copied from the main program's folder under the
// roaming application data, else from the previous version's folder there
// (CopySettingsFromAppData, CopyLegacySettingsFile).
void CopyPreviousSettingsFile(const std::wstring& FileName);
// The settings file that the value of an "ini" option names (its path
// placeholders replaced): a full path that ends with "\" or has no extension
// is a folder holding Name + ".ini", another full path is the file itself; a
// relative name lies in Folder, with ".ini" when it has no dot.
std::wstring IniOptionFile(const std::wstring& Value, const std::wstring& Folder, const std::wstring& Name);

// What the programs read of the main program's settings: its INI file
// ([Config] JobDir, ProtDir, DriveId, NoCompress and the section Printer) and
// the dark-mode setting of the suite's configuration file. Missing or
// unreadable files leave the defaults (DefDriveId: DefaultDriveId()).
TQvSettings ReadMainProgramSettings(const std::wstring& IniName, const std::wstring& ConfigName);
// The printer section of a settings file; missing values keep their defaults.
void ReadPrinterSettings(const TCustomIniFile& IniFile, const std::wstring& Section,
                         TPrinterSettings& Settings);
// Start of every program that uses the helpers below: SettingsFolder (a
// relative folder is placed under the roaming application data), MainIniFile,
// CurrentUserName and MainProgramSettings (with ConfigFile as the suite's
// configuration file).
void InitSuiteSettings(const std::wstring& Folder);
// The main program's log folder, else SettingsFolder, each with a trailing
// backslash; else the roaming application-data folder (without).
std::wstring GetLogDirectory();

// ---- help ----

// The help file: ProgramPath + the translated name of "qve-help.chm", or
// ProgramPath + "qve-help.chm" when the translated one is missing.
std::wstring HelpFileName();
// Opens the help file (at Topic when not empty) in the HTML help viewer;
// Reports say when the file is missing or help cannot be shown.
void ShowHelpTopic(const std::wstring& Topic, TUserReports& Reports = DefaultReports());

// ---- options of the main program's command line ----

// " /" + Name.
std::wstring FormatOption(const std::wstring& Name);
// " /Name:Value", the whole option in double quotes when it holds a blank.
std::wstring FormatOptionValue(const std::wstring& Name, const std::wstring& Value);
std::wstring FormatOptionInt(const std::wstring& Name, int64_t N);
// "no ", "1st ", "2nd ", "3rd ", "<N>th " (translated).
std::wstring OrdinalText(int N);

// ---- task logs ----

// The task file's LogName with its placeholders expanded: empty when the
// file names none, nothing when the file cannot be read.
std::optional<std::wstring> ReadTaskLogName(const std::wstring& TaskFile);
// The log file of a task file, a full path: [Global] LogName with its
// placeholders replaced, below GetLogDirectory when relative; DefaultLogName
// when the task is missing or names no log.
std::wstring GetTaskLogName(const std::wstring& TaskFile);
// Every "%volume%" replaced by Volume, every %evar(NAME)% by the environment
// variable NAME (when not empty), then the date placeholders with Count as
// cycle.
std::wstring ExpandDestinationPlaceholders(const std::wstring& Dest, const std::wstring& Volume,
                                           int Count);
// The placeholders of LogNamePlaceholders replaced; Dest gives "%dest%",
// "%drive%" and "%volume%".
std::wstring ReplaceLogPlaceholders(const std::wstring& Text, const std::wstring& Dest);

// ---- drives and volumes ----

// "Lw?" for German, else "Drv?": the folder pattern of a source drive.
std::wstring DefaultDriveId();
// The folder for the drive of Path, with a trailing backslash: a UNC path
// without its leading "\\", a path without ":" as it is, otherwise DriveId
// with the upper-case drive letter in place of each "?" (or appended).
std::wstring DriveFolderName(const std::wstring& DriveId, const std::wstring& Path);
// Whether Path is a volume path (begins with ":").
bool IsVolumePath(const std::wstring& Path);
// What ResolveVolumePath made of a path.
enum TVolumePathResult {
  vpOrdinary = 0,  // an ordinary path, unchanged
  vpResolved = 1,  // it named a volume that was found: now the drive path
  vpNotFound = 2,  // empty, or its volume was not found (with Prompt: asked
                   // to insert the medium, the user said no); unchanged
};
// VolumeName is the label of any volume path, else empty. With Prompt, a
// missing volume is asked for through Reports (a retry question).
TVolumePathResult ResolveVolumePath(std::wstring& Path, std::wstring& VolumeName, bool Prompt,
                                    TUserReports& Reports = DefaultReports());
// The resolved path, or Path unchanged when it is no volume path or the
// volume is not found.
std::wstring ExpandVolumePath(const std::wstring& Path, bool Prompt, TUserReports& Reports = DefaultReports());
// False for an empty path and for a volume path whose volume is not found.
bool IsVolumeAvailable(const std::wstring& Path);
// A volume path becomes its drive path (asking for the medium while it is
// missing; empty when cancelled). An ordinary path on a local fixed or
// removable drive with a label becomes a volume path; any other path gives
// an error at the mouse position and an empty result.
std::wstring ConvertToVolumePath(const std::wstring& Path, TUserReports& Reports = DefaultReports());

// ---- exit codes ----

// Text of an exit code of the main program (with or without the mark of
// WaitForProcess, which only codes 1..255 carry): 1..6 its own results; a
// code above 255 an unexpected error with the full code; any other an
// unexpected error. Ends with "!".
std::wstring ExitCodeText(uint32_t Code);

// ---- captions and about texts ----

// Program name [+ " - " + Text] [+ " [" + FileName without folder + "]"].
std::wstring ProgramCaption(const std::wstring& Text, const std::wstring& FileName);
std::wstring UserNameText();
// " - 64-bit" or " - 32-bit", by the process.
std::wstring BitnessText();
std::wstring ProgramNameVersion(int Parts);
std::wstring AboutLineText();
std::wstring AboutText();
// Name, bitness, version and DateText, the about text and, when PackageExe
// has a version block, the program package it belongs to.
std::wstring ProgramInfoText(const std::wstring& PackageExe, const std::wstring& DateText, int Parts);
// -1, 0 or 1 comparing two texts as date-times of the user's locale; a text
// that is no date-time counts as 0.
int CompareDateTimeStr(const std::wstring& S1, const std::wstring& S2);
