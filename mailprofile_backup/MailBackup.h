// The mail-profile backup without its window: set-up from the command line
// and the settings file, the backup run through the main program, the
// unattended run with its power action, restore and move.
//
// TMailBackup tells and asks the user only through TMailBackupUi, the
// program's extension of TUserReports: the screen's (TScreenUi of
// ui/ScreenUi.h) shows the suite's boxes and dialogs, tests answer with a
// recorder. While the main program runs the user's side is kept responsive
// (KeepResponsive). Command lines of the main program come from
// QvCommandLine alone. The window (TMainForm) fills the window-only fields
// (WinStatusPrompt, ...) from its controls and binds the power actions; an
// unattended run never reads the window-only fields.
#pragma once
#include "platform/rtl/Win.h"
#include "foundation/BuConsts.h"
#include "foundation/QvCommandLine.h"
#include "foundation/UserReports.h"
#include "foundation/WindowPlace.h"
#include "mailprofile_backup/ProfileList.h"
#include "mailprofile_backup/TaskFiles.h"
#include <functional>
#include <string>
#include <vector>

namespace tellvane {

// The answer of TMailBackupUi::Choice: the index of the pressed button (0,
// 1, ...), plus chOptionTicked when the check box was ticked (also as a
// preselection); chClosed when the dialog was closed without a button.
enum TChoiceAnswer { chClosed = -1, chButtonMask = 0xFF, chOptionTicked = 256 };

// What the flows ask beyond the reports.
class TMailBackupUi : public virtual TUserReports {
 public:
  // The button-choice dialog with the check box Option (none when empty);
  // PreSelection: the button to focus, plus chOptionTicked to tick the box.
  virtual int Choice(const std::wstring& Title, const std::wstring& Text, const std::vector<std::wstring>& Buttons,
                     const std::wstring& Option, int PreSelection) = 0;
  // The folder dialog; Folder is where it starts and, on true, the choice.
  virtual bool SelectFolder(const std::wstring& Title, const std::wstring& Home, std::wstring& Folder) = 0;
  // The choice of a profile of List, Profile the candidate; on true the choice.
  virtual bool SelectProfile(TProfileList& List, std::wstring& Profile) = 0;
  // A new password for the task's encryption (entered twice); false when cancelled.
  virtual bool NewPassword(std::string& Pwd) = 0;
  // The mail settings dialog on the task's mail data and mode; false when cancelled.
  virtual bool EditMail(TMailData& Data, TMailMode& Mode) = 0;
};

// The command line: options by their first matching name (abbreviations
// allowed); the first other argument is the profile.
struct TMailBackupOptions {
  bool Force = false;
  bool IniGiven = false;
  std::wstring Ini;      // the "ini" value as given
  std::wstring JobDir;   // "taskdir"
  std::wstring BuDir;    // "backupdir"
  int LogMode = -1;
  std::wstring LogDir;   // with trailing "\" when given
  bool UseDarkMode = false;
  std::wstring ExcludedDirs;
  TDownMode LogOffMode = dmNone;
  bool LockScreen = false;
  TSuspendMode SuspendMode = smNone;
  int WaitDelay = 5;
  TStatusPrompt StatusPrompt = spDelay;
  bool StatusOnTop = false;
  std::wstring MailProfile;
};
TMailBackupOptions ReadMailBackupOptions(const std::vector<std::wstring>& Args);

// The settings file for the "ini" value (placeholders already replaced):
// a full path ending in "\" or without extension is a folder for
// ProgName + ".ini"; a full path with extension as it is; a name without "\"
// in SettingsDir (".ini" added without a dot); else ".ini" added unless
// present and expanded against the current folder.
std::wstring MailBackupIniName(const std::wstring& Value, const std::wstring& SettingsDir,
                               const std::wstring& ProgName);
// The task folder: Given (placeholders replaced) when it exists; else the
// main program's [Config] JobDir from MainIni when that folder exists; else
// UserPath + "Velmora\". With a trailing "\", relative ones expanded.
std::wstring MailBackupJobDir(const std::wstring& Given, const std::wstring& UserPath, const std::wstring& MainIni);

// The form of the backup in Folder: bfZip "prefs.js.zip", bfGzip ".gz" or
// ".gze", bfCopies "prefs.js", bfNotFound none of them.
TBackupForm DetectBackupCompression(const std::wstring& Folder);

// Results of RunMainProgram besides the main program's own codes (1..255).
enum TMainProgramResult { mpSuccess = 0, mpNotStarted = 7, mpWaitFailed = 8 };

// Where the program looks: set up by the program from the system, by tests
// from their own folders.
struct TMailBackupPaths {
  std::wstring AppPath, UserPath, ProgPath;  // with trailing "\"
  std::wstring ProgramDir;                   // the program's own folder
  std::wstring QvPath;                       // the main program; empty: not found
  TThunderbirdFiles Tb;
};
TMailBackupPaths SystemPaths();

class TMailBackup {
 public:
  // Reads the command line and the settings file; finds the profiles.
  // DesignedPlace: the window's position when none is stored.
  TMailBackup(TMailBackupUi& Ui, const std::vector<std::wstring>& Args, TMailBackupPaths Paths,
              TWindowPlace DesignedPlace = {});

  bool CheckPreconditions();
  std::wstring MakeBackupTaskName(const std::wstring& Profile) const;
  // The task's settings from BuTaskName (defaults when it is missing).
  void LoadTask();
  void StartBackup(const std::wstring& TaskName, bool Unattended);
  // Writes the task file (Changed then false); a failure has been reported.
  bool WriteTask(const std::wstring& TaskName, bool Unattended);
  // Creates the backup folder (date placeholders replaced); a failure is reported.
  bool MakeBackupFolder();
  // What a scheduled task or a desktop shortcut runs with: the backup folder
  // made, the backup task written and the settings stored (the unattended
  // run takes its backup folder from them); false when the folder or the
  // task failed.
  bool PrepareTaskRun();
  std::wstring BuildStatusOptions(bool Unattended) const;
  // mpSuccess, the main program's own code (1..255), mpNotStarted or
  // mpWaitFailed; a failure has been reported.
  int RunMainProgram(const std::wstring& CommandLine);
  // True while RunMainProgram waits for the main program: the backup,
  // restore and move then refuse to start (the user's side stays responsive
  // meanwhile, so its buttons still reach them).
  bool Running() const { return FRunning; }
  // Called with true when a run of the main program starts, with false when
  // it has ended (the window shows the run).
  std::function<void(bool Running)> OnRunning;
  // The unattended run; false without "force".
  bool CheckForce();
  // Writes the settings of a window run; a failure is reported. Nothing is
  // written over a settings file that could not be read (SettingsUnreadable).
  void WriteSettings();

  // Restore and move of the current profile.
  bool CheckProfile();
  void Restore();
  void Move();
  bool SelectRestoreSource(std::wstring& Folder);

  // Makes the current profile's names and folder (after a choice).
  void SetProfile(const std::wstring& Profile);

  TMailBackupUi& Ui;
  TMailBackupPaths Paths;
  TMailBackupOptions Options;
  TProfileList ProfileList;
  bool ProfFound = false;
  std::wstring IniName, JobDir, LogDir, BuDir, ExcludedDirs;
  std::wstring DestDir, RealDir, MailProfile, MailDir, BuTaskName, ReTaskName;
  std::wstring ExcludedFiles = L"parent.lock,global-messages-db.sqlite";
  std::wstring ExcludedTypes = L"SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK";
  bool BackupCalendar = true;
  TWindowPlace Place;  // the window's position (no size)
  // Why the settings file could not be read (empty: it was read, or it is
  // missing); the window says so, and the file is kept as it is.
  std::wstring SettingsUnreadable;
  TBackupTask Task;  // BackupCount starts at the reader's default, 1
  bool Changed = false;
  // The window's status choices (list "Status window", seconds, on top).
  TStatusPrompt WinStatusPrompt = spDelay;
  int WinWaitDelay = 5;
  bool WinStatusOnTop = false;
  int LogFileIndex = 0;  // the "Log file" choice
  // Runs before the power action of an unattended run (the window removes
  // its shutdown block reason).
  std::function<void()> BeforePowerAction;
  // The window handle that owns the shell's move.
  HWND OwnerWindow = nullptr;

 private:
  // Reports that a run is under way and returns true; false when none is.
  bool RefuseWhileRunning();
  bool FRunning = false;
  std::wstring BackupFolder() const;
  bool AwaitThunderbirdClosed(const std::wstring& Ending, const std::wstring& Failure);
  void UpdateProfileLocation(const std::wstring& NewDir);
};

}  // namespace tellvane
