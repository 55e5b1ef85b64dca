// Identifiers of the planner's entries in the Application event log. The
// entries use the main program's event source "Velmora", whose message file
// holds their texts; every entry has category 2. The ids carry the message-id
// layout of Windows: 0xC... error, 0x4... information.
#pragma once
#include "platform/rtl/Win.h"

constexpr wchar_t PlannerEventSourceName[] = L"Velmora";
constexpr WORD PlannerEventCategory = 2;

// The main program could not be started (error: system text, schedule, task
// file), or the waited full backup ended with an exit code (information:
// "ExitCode = " + low 8 bits, schedule, task file).
constexpr DWORD EvStartFailed = 0xC0000015;
// "Velmora.exe" was not found (no strings).
constexpr DWORD EvNoMainProgram = 0xC0000016;
// A backup was started: schedule, task file, mode text, step number.
constexpr DWORD EvBackupStarted = 0x40000017;
// The schedule ran today already: schedule, task file.
constexpr DWORD EvAlreadyDone = 0x40000018;
// A weekly schedule waits for its first full-backup day: long day name,
// schedule, task file.
constexpr DWORD EvWaitForFirstDay = 0x40000019;
// No schedule name, no settings file or the schedule is not in it: schedule
// name from the command line, settings file.
constexpr DWORD EvScheduleNotFound = 0xC000001A;
