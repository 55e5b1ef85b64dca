// Shell services: the special folders of the user and of the system.
//
// Every folder function returns the folder without trailing backslash, or an
// empty text when Windows cannot name it. From Windows Vista on the known
// folders are used, before that the CSIDL numbers.
#pragma once
#include "platform/rtl/Win.h"
#include <string>

// Recorded at start: NT platform with a major version above 5.
extern bool ShellIsVista;

// SHGetSpecialFolderLocation and SHGetPathFromIDList.
std::wstring GetSpecialFolder(int CSIDL);
// SHGetKnownFolderPath on Windows Vista or later, else empty.
std::wstring GetKnownFolder(const GUID& FolderId);
std::wstring GetUserDocumentsFolder();
std::wstring GetUserAppDataFolder();
// The user's Startup folder (programs started at logon).
std::wstring GetUserStartupFolder();
// Kind (low 7 bits): 0 Program Files, 1 common files, 2 Program Files (x86),
// 3 common files (x86), 4 the 64-bit Program Files, 5 the 64-bit common
// files; any other kind as 0.
std::wstring GetProgramFilesFolder(int Kind);
// Asks the shell to refresh its views.
void NotifyShellChange();

// The taskbar's edge (ABE_LEFT 0, ABE_TOP 1, ABE_RIGHT 2, ABE_BOTTOM 3) and
// rectangle from the shell; false with Edge -1 when there is no taskbar.
bool GetTaskbarPosition(int& Edge, RECT& Rect);
// The shell call behind GetTaskbarPosition; tests replace it.
extern bool (*TaskbarPositionProc)(int& Edge, RECT& Rect);
