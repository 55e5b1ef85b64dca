// The one place that includes <windows.h>.
//
// Several of our routines carry the names of Win32 macros (CopyFile,
// DeleteFile, GetCurrentDirectory, ...). Every source includes this header
// (directly or through another of ours) before anything else, and the macros
// are removed here, so a name never half-applies. Code that wants the API
// itself calls the explicit wide function (CopyFileW, DeleteFileW, ...).
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <winsock2.h>
#include <windows.h>

#undef CopyFile
#undef DeleteFile
#undef MoveFile
#undef CreateDirectory
#undef RemoveDirectory
#undef GetCurrentDirectory
#undef SetCurrentDirectory
#undef GetTempPath
#undef GetFileAttributes
#undef SetFileAttributes
#undef GetUserName
#undef GetComputerName
#undef FindWindow
#undef GetObject
#undef LoadString
#undef MessageBox
#undef CreateWindow
#undef DrawText
#undef GetMessage
#undef SendMessage
#undef PostMessage
#undef GetWindowText
#undef SetWindowText
#undef GetClassName
#undef GetModuleFileName
#undef ExpandEnvironmentStrings
#undef FormatMessage
#undef GetDiskFreeSpaceEx
#undef GetVolumeInformation
#undef GetDriveType
#undef CreateEvent
#undef CreateMutex
#undef OpenEvent
#undef GetEnvironmentVariable
#undef SetEnvironmentVariable
#undef Yield
#undef GetFreeSpace
#undef ReportEvent
#undef StartService
#undef LoadLibrary
#undef GetUserDefaultLocaleName
#undef EnumDateFormats

// The runtime's names (Exception, Format, TStringList, TDateTime, ...) live in
// the global namespace, like the program code that uses them throughout; our
// helpers take care not to reuse a Win32 function's name except where the
// macro is removed above.
