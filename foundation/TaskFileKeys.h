// Names and defaults of the main program's task files: backup tasks (".buj")
// and restore tasks (".rsj"), kept as TUnicodeIniFile texts.
//
// The main program owns both formats and writes many keys besides these;
// the suite's programs write and read only the ones named here. Numbered
// sections and keys ("Dir", "Mask", "SubDir" + number) carry the index as
// three decimal digits counting from 0. The "Mail" section holds a report
// mail record; its keys belong to that record's unit (BuMailDlg).
#pragma once
#include <string>

namespace TaskFile {

inline constexpr wchar_t BackupExt[] = L"buj";
inline constexpr wchar_t RestoreExt[] = L"rsj";

// Sections.
inline constexpr wchar_t SectUnicode[] = L"Unicode";
inline constexpr wchar_t SectGlobal[] = L"Global";
inline constexpr wchar_t SectMail[] = L"Mail";
inline constexpr wchar_t SectDirFilter[] = L"DirFilter";
inline constexpr wchar_t SectDir[] = L"Dir";  // + three-digit index
inline constexpr wchar_t SectRestore[] = L"Restore";

// [Unicode], beside "Encoding" of the file class.
inline constexpr wchar_t Program[] = L"Program";
inline constexpr wchar_t Version[] = L"Version";
inline constexpr wchar_t ProgramName[] = L"Velmora";

// [Global] of a backup task (several also in [Restore]).
inline constexpr wchar_t FtpBackup[] = L"FtpBackup";
inline constexpr wchar_t Destination[] = L"Destination";
inline constexpr wchar_t Note[] = L"Note";
inline constexpr wchar_t DriveId[] = L"DriveId";
inline constexpr wchar_t SendMail[] = L"SendMail";
inline constexpr wchar_t DeleteFile[] = L"DeleteFile";
inline constexpr wchar_t DeleteDirs[] = L"DeleteDirs";
inline constexpr wchar_t Verify[] = L"Verify";
inline constexpr wchar_t UseVss[] = L"UseVss";
inline constexpr wchar_t Compress[] = L"Compress";
inline constexpr wchar_t CompressAsZip[] = L"CompressAsZip";
inline constexpr wchar_t NoCompTypes[] = L"NoCompTypes";
inline constexpr wchar_t Encrypt[] = L"Encrypt";
inline constexpr wchar_t FixPassword[] = L"FixPassword";
inline constexpr wchar_t Password[] = L"Password";
inline constexpr wchar_t LogFile[] = L"LogFile";
inline constexpr wchar_t LogName[] = L"LogName";
inline constexpr wchar_t Timespan[] = L"Timespan";
inline constexpr wchar_t IgnoreDst[] = L"IgnoreDst";
inline constexpr wchar_t AllowJunctions[] = L"AllowJunctions";
inline constexpr wchar_t FollowJunctions[] = L"FollowJunctions";
inline constexpr wchar_t ScanDirectories[] = L"ScanDirectories";
inline constexpr wchar_t NoWriteCache[] = L"NoWriteCache";
inline constexpr wchar_t TimestampFile[] = L"TimestampFile";
inline constexpr wchar_t SkipUnavailDir[] = L"SkipUnavailDir";
inline constexpr wchar_t DestMode[] = L"DestMode";
inline constexpr wchar_t SyncMode[] = L"SyncMode";
inline constexpr wchar_t UseRecycler[] = L"UseRecycler";
inline constexpr wchar_t CopySummary[] = L"CopySummary";
inline constexpr wchar_t CopyPermissions[] = L"CopyPermissions";
inline constexpr wchar_t CreationTime[] = L"CreationTime";
inline constexpr wchar_t EmptyDirs[] = L"EmptyDirs";
inline constexpr wchar_t ClearDest[] = L"ClearDest";
inline constexpr wchar_t ArchBit[] = L"ArchBit";
inline constexpr wchar_t UseArch[] = L"UseArch";
inline constexpr wchar_t OnlyArch[] = L"OnlyArch";
inline constexpr wchar_t DirCount[] = L"DirCount";
inline constexpr wchar_t BackupCount[] = L"BackupCount";

// [DirFilter]: "Mask" + three-digit index, and the number of valid masks.
inline constexpr wchar_t Mask[] = L"Mask";
inline constexpr wchar_t Count[] = L"Count";

// [Dir + index]: one source folder of a backup task.
inline constexpr wchar_t Enabled[] = L"Enabled";
inline constexpr wchar_t Source[] = L"Source";
inline constexpr wchar_t Volume[] = L"Volume";
inline constexpr wchar_t Regular[] = L"Regular";
inline constexpr wchar_t FilterMode[] = L"FilterMode";
inline constexpr wchar_t Filter[] = L"Filter";
inline constexpr wchar_t ExtRegular[] = L"ExtRegular";
inline constexpr wchar_t ExtFilterMode[] = L"ExtFilterMode";
inline constexpr wchar_t ExtFilter[] = L"ExtFilter";
inline constexpr wchar_t Attributes[] = L"Attributes";
inline constexpr wchar_t SyncCount[] = L"SyncCount";
inline constexpr wchar_t BackupMode[] = L"BackupMode";
inline constexpr wchar_t Exclude[] = L"Exclude";
inline constexpr wchar_t Include[] = L"Include";
inline constexpr wchar_t DirFilter[] = L"DirFilter";
inline constexpr wchar_t IncludeDirs[] = L"IncludeDirs";
inline constexpr wchar_t SubCount[] = L"SubCount";
inline constexpr wchar_t SubDir[] = L"SubDir";  // + three-digit index

// [Restore] of a restore task (with Source, ClearDest, LogFile, LogName,
// CreationTime, CopyPermissions, AllowJunctions, CopySummary, EmptyDirs,
// Password, DriveId, Timespan, IgnoreDst, FtpBackup as above).
inline constexpr wchar_t DestDir[] = L"DestDir";
inline constexpr wchar_t Origin[] = L"Origin";
inline constexpr wchar_t Overwrite[] = L"Overwrite";
inline constexpr wchar_t RestoreMode[] = L"RestoreMode";
inline constexpr wchar_t UnCompress[] = L"UnCompress";
inline constexpr wchar_t NoDecrypt[] = L"NoDecrypt";
inline constexpr wchar_t SecurityCopies[] = L"SecurityCopies";
inline constexpr wchar_t BakSecMode[] = L"BakSecMode";
inline constexpr wchar_t BakDirs[] = L"BakDirs";
inline constexpr wchar_t BakFiles[] = L"BakFiles";
inline constexpr wchar_t BakPrefix[] = L"BakPrefix";
inline constexpr wchar_t BakSuffix[] = L"BakSuffix";
inline constexpr wchar_t SyncSecMode[] = L"SyncSecMode";
inline constexpr wchar_t SyncDirs[] = L"SyncDirs";
inline constexpr wchar_t SyncFiles[] = L"SyncFiles";
inline constexpr wchar_t SyncPrefix[] = L"SyncPrefix";
inline constexpr wchar_t SyncSuffix[] = L"SyncSuffix";
inline constexpr wchar_t DirPrefix[] = L"DirPrefix";

// Defaults that more than one reader shares. Readers with defaults of their
// own (Compress: 1 for the mail-profile backup, 0 for the watchdog) keep
// them beside their reading code.
inline constexpr int DefBackupCount = 1;  // cycle counter of date placeholders
inline constexpr int DefDirCount = 0;
inline constexpr int DefDestMode = 0;
inline constexpr int DefEncrypt = 0;

// "%taskname%" in LogName stands for the task file's name without folder and
// extension.
inline constexpr wchar_t TaskNamePlaceholder[] = L"%taskname%";
// A NoCompTypes value of "#" is an empty list; an empty value means the
// reader's own list.
inline constexpr wchar_t EmptyListMark[] = L"#";

// Name + Index as three decimal digits ("Dir000", "Mask012", "SubDir100").
inline std::wstring Numbered(const wchar_t* Name, int Index) {
  std::wstring Digits = std::to_wstring(Index < 0 ? 0 : Index);
  if (Digits.size() < 3) Digits.insert(0, 3 - Digits.size(), L'0');
  return Name + Digits;
}
inline std::wstring DirSection(int Index) { return Numbered(SectDir, Index); }

}  // namespace TaskFile
