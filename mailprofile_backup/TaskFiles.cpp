/*
 * Stores and loads the task files through which a mail profile's backup settings reach the main
 * program. Each writer works out its default texts first, and the backup writer its encrypted
 * secrets too, then passes a lambda to UpdateTaskFile, which opens the file, lets the lambda set
 * the keys, writes the result and turns an exception into a report and a false result.
 * LoadBackupTask goes the opposite way: it fills a local record, corrects values that are out of
 * range and hands the record over once it is complete. Reader and writers share the section and
 * key names of the TaskFile namespace.
 */
#include "platform/rtl/Win.h"
#include "mailprofile_backup/TaskFiles.h"
#include "crypto_mail/crypto/Crypt.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskFileKeys.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Streams.h"

#include <vector>

using namespace TaskFile;

namespace {

// Folders below a profile that a backup skips.
const wchar_t kDefaultDirFilter[] = L"*cache*,log*,crash*,calendar-data,backup,datareporting";
// This folder is also named in kDefaultDirFilter: the profile's own section skips it and a second
// section backs it up, so that the calendar can be switched on and off by itself. A change of the
// name has to be made in both constants.
const wchar_t kCalendarDir[] = L"calendar-data";
const wchar_t kCalendarDirFilter[] = L"backup";
// Extensions the main program stores without compressing them.
const wchar_t kNoCompTypes[] =
    L"7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,"
    L"png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

// Shared by both writers, so that a backup task and the restore task beside it carry the same
// value.
constexpr int kTimespan = 2;
// kLogShort and kLogLong are also the bounds of the range check in LoadBackupTask, and kLogShort
// is its fallback.
constexpr int kLogShort = 1;
constexpr int kLogLong = 2;

// Notes keep double quotes as "#" in the file.
std::wstring NoteToFile(const std::wstring& Note) { return ReplaceChar(Note, L'"', L'#'); }
// Undoes NoteToFile on loading: a note shown as "Mail" is stored as #Mail# and comes back with its
// quotes.
std::wstring NoteFromFile(const std::wstring& Value) { return ReplaceChar(Value, L'#', L'"'); }

// Every item between commas, empty ones included.
std::vector<std::wstring> SplitAtCommas(const std::wstring& Text) {
  // The result holds at least one item: empty text gives one empty item, and "a,,b" gives "a", ""
  // and "b".
  std::vector<std::wstring> Items;
  for (size_t Start = 0;;) {
    const size_t Comma = Text.find(L',', Start);
    Items.push_back(Text.substr(Start, Comma == std::wstring::npos ? std::wstring::npos : Comma - Start));
    if (Comma == std::wstring::npos) return Items;
    // After a trailing comma Start equals the length of the text. That is still a valid position
    // for find and substr, so "a," ends with an empty item instead of an exception.
    Start = Comma + 1;
  }
}

// A folder of that name counts as no file, as does a path whose attributes cannot be read.
bool FileExistsAt(const std::wstring& FileName) {
  const DWORD Attr = GetFileAttributesW(FileName.c_str());
  return Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void WriteProgramInfo(TUnicodeIniFile& Ini, const std::wstring& ProgVersion) {
  Ini.WriteProgramInfo(Program, ProgramName);
  Ini.WriteProgramInfo(Version, ProgVersion);
}

// The cause goes on a line of its own; without one the message ends after its first line, with no
// empty line below it.
void ReportSaveError(TUserReports& Reports, const std::wstring& FileName, const std::wstring& Cause) {
  std::wstring Text = SafeFormat(_(L"Error saving task \"%s\"!"), {FileName});
  if (!Cause.empty()) Text += L"\r\n" + Cause;
  Reports.Error(Text);
}

// Opens the file for update, lets Fill set its keys and writes it. Fill must
// not fail: whatever can fail is done before the file is opened, because an
// update file that is let go writes what it holds.
template <class TFill>
bool UpdateTaskFile(const std::wstring& FileName, TUserReports& Reports, TFill Fill) {
  // The attribute check, the opening and the writing share one try block, so that the caller gets
  // a report and false whichever of them throws.
  try {
    // A read-only task file stays as it is: the replacing rename behind
    // UpdateFile does not refuse it on every system.
    const DWORD Attr = GetFileAttributesW(FileName.c_str());
    // A file that does not exist yet has no attributes and passes this check. The exception thrown
    // for a read-only file is caught below and so takes the same way to the user as a failed
    // write.
    if (Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_READONLY))
      throw EFCreateError(FileErrorMessage(L"Cannot write file", FileName, ERROR_ACCESS_DENIED), ERROR_ACCESS_DENIED);
    TUnicodeIniFile Ini = TUnicodeIniFile::CreateForWrite(FileName, false);
    Fill(Ini);
    // Called here rather than left to the end of Ini's life, so that an exception from writing is
    // caught and reported and true is returned only after the write.
    Ini.UpdateFile();
    return true;
  } catch (const Exception& E) {
    ReportSaveError(Reports, FileName, E.Message);
    return false;
  }
}

}  // namespace

// The whole code is compared, so a code with a region such as "de-AT" gets "Drv?".
std::wstring DefaultDriveId(const std::wstring& LangCode) {
  return SameText(LangCode, L"de") ? L"Lw?" : L"Drv?";
}

std::wstring MakeBackupTaskName(const std::wstring& JobDir, const std::wstring& Profile) {
  return ReplaceExtension(AddPathDelimiter(JobDir) + L"tb-" + MakeValidFileName(Profile), BackupExt);
}

// Folder and base name stay the same, which keeps the two tasks of a profile side by side:
// "tb-Profile A.buj" leads to "tb-Profile A.rsj".
std::wstring MakeRestoreTaskName(const std::wstring& BackupTaskName) {
  return ReplaceExtension(BackupTaskName, RestoreExt);
}

// The placeholder is stored as it is and not replaced here, so the same log name fits a backup
// task and its restore task.
std::wstring MakeTaskLogName(const std::wstring& LogDir) {
  return AddPathDelimiter(LogDir) + TaskNamePlaceholder + L"." + L"log";
}

bool WriteBackupTask(const std::wstring& FileName, const TBackupTask& Task, const TBackupSources& Sources,
                     TUserReports& Reports) {
  std::wstring PasswordText;
  TMailSecretTexts MailSecrets;
  // Encrypting can throw, so it is done before the task file is opened; a failure here leaves the
  // file untouched.
  try {
    PasswordText = EncryptSecretText(Task.Password);
    MailSecrets = EncryptMailSecrets(Task.MailData);
  } catch (const Exception& E) {
    ReportSaveError(Reports, FileName, E.Message);
    return false;
  }

  // The caller's masks are added to the built-in ones and do not replace them. With ExcludedDirs
  // "x,y" the list has six masks of its own and two more, eight in all.
  std::wstring DirFilterList = kDefaultDirFilter;
  if (!Sources.ExcludedDirs.empty()) DirFilterList += L"," + Sources.ExcludedDirs;
  // The default note carries double quotes, which NoteToFile turns into "#" below, just as it does
  // for a note the user typed.
  const std::wstring Note =
      Task.Note.empty() ? L"\"" + _(L"Thunderbird mail backup") + L"\"" : Task.Note;
  const std::wstring DriveIdValue = Task.DriveId.empty() ? DefaultDriveId(LanguageCode) : Task.DriveId;
  // The calendar folder is appended with its own backslash further down, so a trailing one has to
  // go first: "C:\p\" becomes "C:\p" and then "C:\p\calendar-data".
  const std::wstring ProfileDir = TrimRightChar(Sources.ProfileDir, L'\\');

  return UpdateTaskFile(FileName, Reports, [&](TUnicodeIniFile& Ini) {
    WriteProgramInfo(Ini, Sources.ProgVersion);

    // Keys given a literal value here have no counterpart in TBackupTask. They are set on each
    // save, so a different value entered for them elsewhere lasts only until the next save.
    Ini.WriteBool(SectGlobal, FtpBackup, false);
    Ini.WriteString(SectGlobal, Destination, Sources.Destination);
    Ini.WriteString(SectGlobal, TaskFile::Note, NoteToFile(Note));
    Ini.WriteString(SectGlobal, DriveId, DriveIdValue);
    Ini.WriteInteger(SectGlobal, SendMail, Task.MailMode);
    Ini.WriteBool(SectGlobal, DeleteFile, false);
    Ini.WriteInteger(SectGlobal, DeleteDirs, 0);
    Ini.WriteBool(SectGlobal, Verify, false);
    Ini.WriteBool(SectGlobal, UseVss, false);
    Ini.WriteBool(SectGlobal, Compress, Task.Compress);
    Ini.WriteBool(SectGlobal, CompressAsZip, true);
    Ini.WriteString(SectGlobal, NoCompTypes, kNoCompTypes);
    Ini.WriteInteger(SectGlobal, Encrypt, Task.Encrypt);
    Ini.WriteBool(SectGlobal, FixPassword, Task.FixPassword);
    Ini.WriteString(SectGlobal, Password, PasswordText);
    Ini.WriteInteger(SectGlobal, LogFile, Task.LogFile);
    Ini.WriteString(SectGlobal, LogName, MakeTaskLogName(Sources.LogDir));
    Ini.WriteInteger(SectGlobal, Timespan, kTimespan);
    Ini.WriteBool(SectGlobal, IgnoreDst, true);
    Ini.WriteBool(SectGlobal, AllowJunctions, false);
    Ini.WriteBool(SectGlobal, FollowJunctions, false);
    Ini.WriteBool(SectGlobal, ScanDirectories, false);
    Ini.WriteBool(SectGlobal, NoWriteCache, false);
    Ini.WriteBool(SectGlobal, TimestampFile, false);
    Ini.WriteBool(SectGlobal, SkipUnavailDir, false);
    Ini.WriteInteger(SectGlobal, DestMode, 0);
    Ini.WriteInteger(SectGlobal, SyncMode, Task.SyncMode);
    Ini.WriteBool(SectGlobal, UseRecycler, Task.UseRecycler);
    Ini.WriteBool(SectGlobal, CopySummary, false);
    Ini.WriteBool(SectGlobal, CopyPermissions, false);
    Ini.WriteBool(SectGlobal, CreationTime, true);
    Ini.WriteBool(SectGlobal, EmptyDirs, true);
    Ini.WriteBool(SectGlobal, ClearDest, false);
    Ini.WriteBool(SectGlobal, ArchBit, false);
    Ini.WriteBool(SectGlobal, UseArch, false);
    Ini.WriteBool(SectGlobal, OnlyArch, false);

    WriteMailData(Ini, SectMail, Task.MailData, MailSecrets);

    // Surplus masks of an older, longer list stay; Count tells the valid ones.
    const std::vector<std::wstring> Masks = SplitAtCommas(DirFilterList);
    // The masks are numbered from 0, so Count is one more than the last number written.
    for (size_t I = 0; I < Masks.size(); ++I)
      Ini.WriteString(SectDirFilter, Numbered(Mask, static_cast<int>(I)), Masks[I]);
    Ini.WriteInteger(SectDirFilter, Count, static_cast<int>(Masks.size()));
    // Has to agree with the size of Dirs and with the loop below, which writes one section for
    // each entry.
    Ini.WriteInteger(SectGlobal, DirCount, 2);

    // Holds what differs between the two folder sections; the keys they have in common are written
    // with fixed values in the loop.
    struct TDirKeys {
      bool Enabled;
      std::wstring Source;
      int FilterMode;
      const std::wstring* Filter;  // not written when null
      std::wstring Exclude;
      std::wstring DirFilter;
    };
    // The list of file names is stored with "|" between the names, so "a,b" becomes "a|b"; the
    // file types in Exclude keep their commas.
    const std::wstring FileFilter = ReplaceChar(Sources.ExcludedFiles, L',', L'|');
    // The first entry is the profile without its calendar folder, the second is that folder alone.
    // FileFilter must outlive the array, because the first entry keeps a pointer to it.
    const TDirKeys Dirs[2] = {
        {true, ProfileDir, 2, &FileFilter, Sources.ExcludedTypes, DirFilterList},
        {Sources.IncludeCalendar, ProfileDir + L"\\" + kCalendarDir, 0, nullptr, L"", kCalendarDirFilter},
    };
    for (int I = 0; I < 2; ++I) {
      const TDirKeys& D = Dirs[I];
      const std::wstring Sect = DirSection(I);
      // The calendar section is written even when it is switched off; only this key tells the
      // difference, and DirCount can stay at 2.
      Ini.WriteBool(Sect, Enabled, D.Enabled);
      Ini.WriteString(Sect, Source, D.Source);
      Ini.WriteString(Sect, Volume, L"");
      Ini.WriteBool(Sect, Regular, false);
      Ini.WriteInteger(Sect, FilterMode, D.FilterMode);
      // Without a filter the key is left as it stands in the file rather than emptied.
      if (D.Filter) Ini.WriteString(Sect, Filter, *D.Filter);
      Ini.WriteBool(Sect, ExtRegular, false);
      Ini.WriteInteger(Sect, ExtFilterMode, 0);
      Ini.WriteString(Sect, ExtFilter, L"*");
      Ini.WriteInteger(Sect, Attributes, 0);
      Ini.WriteInteger(Sect, SyncCount, 0);
      Ini.WriteInteger(Sect, BackupMode, 1);
      Ini.WriteString(Sect, Exclude, D.Exclude);
      Ini.WriteString(Sect, TaskFile::DirFilter, D.DirFilter);
      Ini.WriteBool(Sect, IncludeDirs, false);
      Ini.WriteInteger(Sect, SubCount, 0);
    }
  });
}

// Task.Form is stored as its plain number, so the caller has to rule out bfNotFound (-1) before it
// comes here.
bool WriteRestoreTask(const std::wstring& FileName, const TRestoreTask& Task, TUserReports& Reports) {
  const std::wstring DriveIdValue = Task.DriveId.empty() ? DefaultDriveId(LanguageCode) : Task.DriveId;
  return UpdateTaskFile(FileName, Reports, [&](TUnicodeIniFile& Ini) {
    WriteProgramInfo(Ini, Task.ProgVersion);
    Ini.EraseSection(SectGlobal);
    Ini.WriteString(SectRestore, Source, Task.Source);
    Ini.WriteString(SectRestore, DestDir, Task.DestDir);
    Ini.WriteInteger(SectRestore, Origin, 0);
    Ini.WriteBool(SectRestore, Overwrite, false);
    Ini.WriteInteger(SectRestore, RestoreMode, 0);
    Ini.WriteBool(SectRestore, ClearDest, Task.ClearDest);
    Ini.WriteInteger(SectRestore, LogFile, Task.LogFile);
    Ini.WriteString(SectRestore, LogName, MakeTaskLogName(Task.LogDir));
    Ini.WriteBool(SectRestore, CreationTime, true);
    Ini.WriteBool(SectRestore, CopyPermissions, false);
    Ini.WriteBool(SectRestore, AllowJunctions, false);
    Ini.WriteBool(SectRestore, CopySummary, false);
    Ini.WriteBool(SectRestore, EmptyDirs, false);
    Ini.WriteInteger(SectRestore, UnCompress, Task.Form);
    Ini.WriteBool(SectRestore, NoDecrypt, false);
    Ini.WriteString(SectRestore, Password, L"");
    Ini.WriteBool(SectRestore, SecurityCopies, false);
    Ini.WriteInteger(SectRestore, BakSecMode, 0);
    Ini.WriteBool(SectRestore, BakDirs, true);
    Ini.WriteBool(SectRestore, BakFiles, true);
    Ini.WriteString(SectRestore, BakPrefix, L"~");
    Ini.WriteString(SectRestore, BakSuffix, L"bak");
    Ini.WriteInteger(SectRestore, SyncSecMode, 0);
    Ini.WriteBool(SectRestore, SyncDirs, true);
    Ini.WriteBool(SectRestore, SyncFiles, true);
    Ini.WriteString(SectRestore, SyncPrefix, L"_");
    Ini.WriteString(SectRestore, SyncSuffix, L"sync");
    Ini.DeleteKey(SectRestore, DirPrefix);
    Ini.WriteString(SectRestore, DriveId, DriveIdValue);
    Ini.WriteInteger(SectRestore, Timespan, kTimespan);
    Ini.WriteBool(SectRestore, IgnoreDst, true);
    Ini.WriteBool(SectRestore, FtpBackup, false);
  });
}

bool LoadBackupTask(const std::wstring& FileName, TBackupTask& Task) {
  if (!FileExistsAt(FileName)) return false;
  try {
    const TUnicodeIniFile Ini = TUnicodeIniFile::CreateForRead(FileName);
    if (Ini.Unreadable()) return false;
    // Everything is read into a local record, so an exception halfway cannot leave the caller's
    // Task half filled.
    TBackupTask T;
    T.Note = NoteFromFile(Ini.ReadString(SectGlobal, TaskFile::Note, L""));
    T.DriveId = Ini.ReadString(SectGlobal, DriveId, DefaultDriveId(LanguageCode));
    // WriteBackupTask does not store this value, so the counter in the file survives a save.
    T.BackupCount = Ini.ReadInteger(SectGlobal, BackupCount, DefBackupCount);
    T.Compress = Ini.ReadBool(SectGlobal, Compress, true);
    ReadMailData(Ini, SectMail, T.MailData);
    // The fallback is taken from a fresh TMailData, which keeps the default port in one place.
    if (T.MailData.Port < 1 || T.MailData.Port > 65535) T.MailData.Port = TMailData{}.Port;
    const int Mode = Ini.ReadInteger(SectGlobal, SendMail, mmNone);
    // The number is checked against the enum's range before it is cast. A mode within the range
    // still becomes mmNone when the server or the recipients are empty, so the mail data must be
    // read before this line.
    T.MailMode = Mode >= mmNone && Mode <= mmError && !T.MailData.SMTP.empty() && !T.MailData.Recipients.empty()
                     ? static_cast<TMailMode>(Mode)
                     : mmNone;
    T.Encrypt = Ini.ReadInteger(SectGlobal, Encrypt, DefEncrypt);
    // Corrected before FixPassword is read, because that setting depends on the final mode.
    if (T.Encrypt < 0) T.Encrypt = DefEncrypt;
    T.FixPassword = T.Encrypt > 0 && Ini.ReadBool(SectGlobal, FixPassword, false);
    T.Password = DecryptSecretText(Ini.ReadString(SectGlobal, Password, L""));
    T.LogFile = Ini.ReadInteger(SectGlobal, LogFile, kLogShort);
    if (T.LogFile < kLogShort || T.LogFile > kLogLong) T.LogFile = kLogShort;
    T.SyncMode = Ini.ReadInteger(SectGlobal, SyncMode, 0);
    // Corrected before UseRecycler is worked out: a stored 5 becomes 0 here, and the recycler
    // setting is then off whatever the file says.
    if (T.SyncMode < 0 || T.SyncMode > 1) T.SyncMode = 0;
    T.UseRecycler = T.SyncMode != 0 && Ini.ReadBool(SectGlobal, UseRecycler, false);
    Task = std::move(T);
    return true;
  } catch (const Exception&) {
    return false;
  }
}
