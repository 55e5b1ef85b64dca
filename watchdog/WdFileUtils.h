// Small file routines of the watchdog's backup. Every routine that calls
// Windows turns its names into the long form first (MakeLongPath), so that
// copies deep below a destination work; results named "0 or error" are 0
// on success, else the system error code.
#pragma once
#include "platform/rtl/Win.h"
#include <cstdint>
#include <string>

// The attributes that FileSetAttrLong sets: read-only, hidden, system,
// archive, normal, temporary, offline, not content-indexed.
constexpr uint32_t SettableAttributes = 0x31A7;

// Creates Dir and its missing parents.
bool ForceDirectoriesLong(const std::wstring& Dir);
// The attributes, -1 when they cannot be read; FollowLink reads a link's target.
int FileGetAttrLong(const std::wstring& FileName, bool FollowLink);
// Sets Attr masked with SettableAttributes. 0 or error.
uint32_t FileSetAttrLong(const std::wstring& FileName, int Attr, bool FollowLink);
// Clear removes the bits of Attr, else adds them; writes only a changed
// value. 2 when the attributes cannot be read, else 0 or error.
uint32_t ChangeFileAttributes(const std::wstring& FileName, int Attr, bool Clear, bool FollowLink);
uint32_t ChangeFileAttributesLong(const std::wstring& FileName, int Attr, bool Clear, bool FollowLink);
// With ResetReadOnly the read-only attribute goes first (its error is
// returned when that fails). 0 or error.
uint32_t DeleteFileLong(const std::wstring& FileName, bool ResetReadOnly);
// 0 when the file does not exist, else DeleteFileLong.
uint32_t DeleteExistingFile(const std::wstring& FileName, bool ResetReadOnly);
// 0 or error.
uint32_t RenameFileLong(const std::wstring& OldName, const std::wstring& NewName);
// The entry itself (not a link's target) is a folder.
bool IsDirectoryName(const std::wstring& Name);
// Creates or truncates FileName and writes the UTF-8 byte-order mark. 0 or error.
uint32_t CreateUtf8TextFile(const std::wstring& FileName);

// The path below its drive: "C:\a\b" gives "a\b", "\\srv\share\a" gives
// "a"; a name without drive part stays as it is.
std::wstring DeleteDrive(const std::wstring& FileName);
// FileName without extension + Suffix + "." + Ext (no dot for an empty Ext).
std::wstring ReplaceExtensionWithSuffix(const std::wstring& FileName, const std::wstring& Suffix,
                                        const std::wstring& Ext);
// "report.docx" with ".bak-1" gives "report.bak-1.docx", "Makefile" "Makefile.bak-1".
std::wstring InsertSuffixBeforeExtension(const std::wstring& FileName, const std::wstring& Suffix);
// The label of a destination in the volume form (":label:\path"); false for
// any other destination and for an empty label.
bool ExtractVolumeLabel(const std::wstring& Dest, std::wstring& Label);
