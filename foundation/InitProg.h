// Program identity and the user's standard folders.
#pragma once
#include "foundation/WinApiUtils.h"
#include <string>

// Folder of the executable with trailing backslash, and its file name
// without folder and extension; set before the main block runs.
extern std::wstring ProgramPath;
extern std::wstring ProgramName;
// The suite's configuration file, set by StartLanguage.
extern std::wstring ConfigFile;
// The executable's version block as InitProgramInfo completed it.
extern TFileVersionInfo ProgramVersionInfo;

// Fills ProgramVersionInfo from the executable (Name, Version and Copyright
// stand in when it has no version block; Comments becomes the version text).
// Caption: program name and version text; FileDate: the executable's date.
void InitProgramInfo(const std::wstring& Name, const std::wstring& Version,
                     const std::wstring& Copyright, std::wstring& FileDate, std::wstring& Caption,
                     int Parts);
// FormatVersionText of the program's version (DefaultVersion when the
// executable has none).
std::wstring GetProgramVersion(int Parts, const std::wstring& DefaultVersion);
// "Version" (translated), a blank, and Version cut to at most Parts parts.
std::wstring FormatVersionText(const std::wstring& Version, int Parts);

// The roaming application-data folder without trailing backslash; empty on
// failure.
std::wstring GetAppDataFolder();
// GetAppDataFolder + "\" + Sub; ProgramPath when there is no application-data
// folder, or when Create is set and the folder cannot be created.
std::wstring GetAppDataSubfolder(const std::wstring& Sub, bool Create);
std::wstring GetDocumentsFolder();
std::wstring GetProgramFilesDir();
