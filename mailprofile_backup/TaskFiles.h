// The main program's task files as the mail-profile backup writes them: a
// backup task for one Thunderbird profile and a restore task beside it.
//
// Files are updated in place: sections and keys written by the main program
// survive, only the keys listed in TaskFileKeys.h change. The "Mail" section
// is erased before it is written; a restore task loses its [Global] section
// and the key DirPrefix of [Restore]. Passwords go into the file only as
// short-secret texts. The main window collects its controls into the plain
// records below; the writers report their errors through the caller's
// reports.
#pragma once
#include "crypto_mail/mail/MailData.h"
#include "foundation/UserReports.h"
#include <string>

// The settings of a backup task that the main window edits; LoadBackupTask
// fills them, WriteBackupTask stores them.
struct TBackupTask {
  std::wstring Note;     // as shown: double quotes (stored as "#")
  std::wstring DriveId;  // drive-folder pattern, "?" for the letter; empty: default
  int BackupCount = 0;   // cycle counter of date placeholders; read only
  bool Compress = true;
  TMailMode MailMode = mmNone;
  TMailData MailData;
  int Encrypt = 0;           // encryption mode, 0 = none
  bool FixPassword = false;  // use the fixed password Password
  std::string Password;      // ANSI code page
  int LogFile = 1;           // 1 short, 2 long (an unattended "logmode" may give 0)
  int SyncMode = 0;          // 1: synchronise the backup folder
  bool UseRecycler = false;
};

// What else goes into a backup task: the profile and where it is backed up.
struct TBackupSources {
  std::wstring Destination;     // backup folder (may hold placeholders and a volume name)
  std::wstring LogDir;          // log folder, empty for the main program's
  std::wstring ProfileDir;      // the profile folder
  bool IncludeCalendar = true;  // back up its "calendar-data" too
  std::wstring ExcludedFiles;   // comma list of file names
  std::wstring ExcludedTypes;   // comma list of file types
  std::wstring ExcludedDirs;    // further folder masks (comma list), may be empty
  std::wstring ProgVersion;     // version text of this program
};

// Forms of a backup, as the restore task's UnCompress takes them; and
// bfNotFound, no backup found.
enum TBackupForm { bfNotFound = -1, bfCopies = 0, bfGzip = 1, bfZip = 3 };

struct TRestoreTask {
  std::wstring Source;   // backup folder that holds the profile's backup
  std::wstring DestDir;  // profile folder to restore into
  bool ClearDest = false;
  int LogFile = 1;
  std::wstring LogDir;
  TBackupForm Form = bfCopies;
  std::wstring DriveId;
  std::wstring ProgVersion;
};

// "Lw?" for the language code "de", else "Drv?".
std::wstring DefaultDriveId(const std::wstring& LangCode);
// JobDir + "tb-" + the profile name made a valid file name, its extension
// replaced by "buj".
std::wstring MakeBackupTaskName(const std::wstring& JobDir, const std::wstring& Profile);
// The same path with the extension "rsj".
std::wstring MakeRestoreTaskName(const std::wstring& BackupTaskName);
// LogDir + "%taskname%.log" (LogDir with a trailing "\" when given).
std::wstring MakeTaskLogName(const std::wstring& LogDir);

// False when the file could not be read or written; the failure has then been
// reported as the error "Error saving task "<file>"!" (with the cause on a
// second line) and the file is as it was.
bool WriteBackupTask(const std::wstring& FileName, const TBackupTask& Task, const TBackupSources& Sources,
                     TUserReports& Reports);
bool WriteRestoreTask(const std::wstring& FileName, const TRestoreTask& Task, TUserReports& Reports);
// False, with Task untouched, when the file does not exist or cannot be read
// (also when it gives nothing a task file holds).
// Missing keys take the defaults; SendMail counts only with a mail server and
// recipients; FixPassword only with encryption, UseRecycler only with
// synchronisation; LogFile outside 1..2 is 1, a mail port outside 1..65535
// is 25, SyncMode outside 0..1 and a negative Encrypt are 0.
bool LoadBackupTask(const std::wstring& FileName, TBackupTask& Task);
