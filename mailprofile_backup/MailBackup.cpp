/*
 * Prepares and starts backups, restores and moves of a Thunderbird profile; the copying itself is
 * left to a separate main program, which gets a task file and a command line. The constructor
 * merges command line, settings file and profile list into the object's state. SetProfile then
 * derives the mail folder and task names, and LoadTask reads the task stored under that name, so
 * they run in this order before a backup or restore. Both end in RunMainProgram, which keeps
 * handling the user's messages while it waits; the FRunning flag therefore turns away a second
 * operation begun meanwhile. Dialogs and error messages go through the Ui object.
 */
#include "platform/rtl/Win.h"
#include "mailprofile_backup/MailBackup.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/PowerActions.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinDevUtils.h"
#include "foundation/WinExecute.h"
#include "foundation/WinShellLinks.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/CmdLine.h"

#include <shlobj.h>

namespace tellvane {

namespace {

const wchar_t ConfigSection[] = L"Config";
const wchar_t ProgVersionDefault[] = L"4.6";

// Stops at three characters so that a drive root keeps its backslash: "C:\Mail\" becomes
// "C:\Mail", but "C:\" stays, since "C:" alone would mean the current folder of that drive.
std::wstring StripDelimiter(std::wstring Path) {
  while (Path.size() > 3 && Path.back() == L'\\') Path.pop_back();
  return Path;
}

// The leading (signed) number of S; Default when there is none.
int LeadingNumber(const std::wstring& S, int Default) {
  // "-5x" gives -5 because reading ends at the first non-digit; "x5", a lone "-" and an empty text
  // give Default.
  size_t i = 0;
  bool negative = false;
  if (i < S.size() && (S[i] == L'-' || S[i] == L'+')) negative = S[i++] == L'-';
  if (i >= S.size() || !iswdigit(S[i])) return Default;
  long long n = 0;
  for (; i < S.size() && iswdigit(S[i]) && n < 1000000000; ++i) n = n * 10 + (S[i] - L'0');
  return static_cast<int>(negative ? -n : n);
}

// The first of Names that Value abbreviates; -1 for none (and for an empty value).
int MatchValue(const std::wstring& Value, std::initializer_list<const wchar_t*> Names) {
  if (Value.empty()) return -1;
  int i = 0;
  for (const wchar_t* name : Names) {
    if (TextMatchesOption(Value, name)) return i;
    ++i;
  }
  return -1;
}

// Path below its drive: "C:\a\b" gives "a\b"; a UNC path gives nothing (its
// drive folder holds all of it).
std::wstring PathBelowDrive(const std::wstring& Path) {
  // "C:a" has no backslash to skip, so the cut falls after two characters instead of three and
  // still gives "a".
  if (Path.size() >= 2 && Path[1] == L':') return Path.substr(Path.size() > 2 && Path[2] == L'\\' ? 3 : 2);
  return {};
}

std::wstring VersionText() { return GetProgramVersion(3, ProgVersionDefault); }

std::wstring WindowCaption() { return _(L"Backup and restore Thunderbird mail data"); }

// The buttons of the restore's choices.
constexpr int rbOtherDirectory = 0, rbContinue = 1;
// Where a restore goes: into the profile's folder, or into another one that
// the profile then uses.
enum TRestoreMode { rmProfileFolder = 1, rmOtherFolder = 2 };

}  // namespace

// ---- command line and folders ----

TMailBackupOptions ReadMailBackupOptions(const std::vector<std::wstring>& Args) {
  TMailBackupOptions o;
  bool profileSeen = false;
  for (const std::wstring& arg : Args) {
    if (arg.empty() || (arg[0] != L'/' && arg[0] != L'-')) {
      // The first argument without a switch character is the profile and later ones are ignored.
      // An empty argument counts too: it uses up the place and leaves the profile empty.
      if (!profileSeen) o.MailProfile = arg;
      profileSeen = true;
      continue;
    }
    const std::wstring word = arg.substr(1);
    // ReadOptionValue both reads the word from v and hands the option's value back in it, so v has
    // to start as a fresh copy for each argument.
    std::wstring v = word;
    if (TextMatchesOption(word, L"force")) {
      o.Force = true;
    } else if (ReadOptionValue(v, L"ini")) {
      o.IniGiven = true;
      o.Ini = v;
    } else if (ReadOptionValue(v, L"taskdir")) {
      o.JobDir = v;
    } else if (ReadOptionValue(v, L"backupdir")) {
      o.BuDir = v;
    } else if (ReadOptionValue(v, L"logmode")) {
      // A missing number counts as 0, and WriteTask takes 0 as a given log mode that replaces the
      // task's own.
      o.LogMode = LeadingNumber(v, 0);
    } else if (ReadOptionValue(v, L"logdir")) {
      o.LogDir = AddPathDelimiter(v);
    } else if (TextMatchesOption(word, L"dark")) {
      o.UseDarkMode = true;
    } else if (ReadOptionValue(v, L"exclude")) {
      o.ExcludedDirs = v;
    } else if (ReadOptionValue(v, L"end")) {
      switch (MatchValue(v, {L"shutdown", L"lockdown", L"logoff", L"restart", L"poweroff", L"hybrid"})) {
        case 0: o.LogOffMode = dmShutdown; break;
        case 1: o.LogOffMode = dmShutdown; o.LockScreen = true; break;
        case 2: o.LogOffMode = dmLogOff; break;
        case 3: o.LogOffMode = dmRestart; break;
        case 4: o.LogOffMode = dmPowerOff; break;
        case 5: o.LogOffMode = dmHybrid; break;
        // An unknown value leaves the mode as it was, whereas an unknown prompt value further down
        // selects spDelay.
        default: break;
      }
    } else if (ReadOptionValue(v, L"suspend")) {
      switch (MatchValue(v, {L"standby", L"hibernate"})) {
        case 0: o.SuspendMode = smStandby; break;
        case 1: o.SuspendMode = smHibernate; break;
        default: break;
      }
    } else if (ReadOptionValue(v, L"wait")) {
      // The fallback of 5 matches the default of WaitTime in the settings file.
      o.WaitDelay = LeadingNumber(v, 5);
    } else if (ReadOptionValue(v, L"prompt")) {
      switch (MatchValue(v, {L"wait", L"quiet", L"error", L"silent"})) {
        case 0: o.StatusPrompt = spWait; break;
        case 1: o.StatusPrompt = spQuiet; break;
        case 2: o.StatusPrompt = spError; break;
        case 3: o.StatusPrompt = spSilent; break;
        default: o.StatusPrompt = spDelay; break;
      }
    } else if (ReadOptionValue(v, L"status")) {
      switch (MatchValue(v, {L"ontop", L"normal"})) {
        case 0: o.StatusOnTop = true; break;
        case 1: o.StatusOnTop = false; break;
        default: break;
      }
    }
  }
  return o;
}

// Only a relative value with a folder in it, such as "sub\my", is handled here: it becomes
// "sub\my.ini" and is then expanded. Bare names and full paths go to IniOptionFile together with
// the settings folder.
std::wstring MailBackupIniName(const std::wstring& Value, const std::wstring& SettingsDir,
                               const std::wstring& ProgName) {
  if (IsFullPath(Value) || Value.find(L'\\') == std::wstring::npos) return IniOptionFile(Value, SettingsDir, ProgName);
  return ExpandIfRelative(AddExtension(Value, L"ini"));
}

// Tries the given folder, then the JobDir entry of the main program's settings, then a folder
// below UserPath. The first two count only if they exist; a given folder that is missing is passed
// over without a message. The last may not exist yet, and CheckPreconditions creates it. The
// result ends in a backslash.
std::wstring MailBackupJobDir(const std::wstring& Given, const std::wstring& UserPath, const std::wstring& MainIni) {
  std::wstring dir;
  if (!Given.empty()) dir = ExpandIfRelative(AddPathDelimiter(ReplacePathPlaceholders(Given)));
  if (dir.empty() || !DirectoryExists(dir)) {
    dir = AddPathDelimiter(UserPath) + L"Velmora\\";
    if (FileExists(MainIni)) {
      try {
        std::wstring main = TUnicodeIniFile::CreateForRead(MainIni).ReadString(L"Config", L"JobDir", L"");
        // The default is already in dir, so a missing entry, a vanished folder or an exception
        // while reading simply leaves it in place.
        if (!main.empty() && DirectoryExists(main)) dir = AddPathDelimiter(main);
      } catch (const Exception&) {
      }
    }
  }
  return AddPathDelimiter(ExpandIfRelative(dir));
}

// Judges the whole folder by its prefs.js alone. If several forms lie side by side, zip wins over
// gzip and gzip over the plain copy. bfNotFound also serves the restore as the sign that a folder
// holds no mail data.
TBackupForm DetectBackupCompression(const std::wstring& Folder) {
  const std::wstring f = AddPathDelimiter(Folder) + L"prefs.js";
  if (FileExists(f + L".zip")) return bfZip;
  if (FileExists(f + L".gz") || FileExists(f + L".gze")) return bfGzip;
  if (FileExists(f)) return bfCopies;
  return bfNotFound;
}

// Gathers the folders in one structure that the constructor takes as a parameter, so the class
// itself does not look them up.
TMailBackupPaths SystemPaths() {
  TMailBackupPaths p;
  GetStandardPaths(p.AppPath, p.UserPath, p.ProgPath);
  p.ProgramDir = ExtractFilePath(ParamStr(0));
  p.QvPath = FindMainProgram();
  p.Tb = UserThunderbirdFiles();
  return p;
}

// ---- TMailBackup ----

TMailBackup::TMailBackup(TMailBackupUi& AUi, const std::vector<std::wstring>& Args, TMailBackupPaths APaths,
                         TWindowPlace DesignedPlace)
    : Ui(AUi), Paths(std::move(APaths)), Place(DesignedPlace) {
  // BackupFolder passes this count to the date placeholders, so it needs a value even before
  // LoadTask has run.
  Task.BackupCount = 1;
  ProfFound = FindProfiles(Paths.Tb, ProfileList);
  Options = ReadMailBackupOptions(Args);
  BuDir = Options.BuDir;
  ExcludedDirs = Options.ExcludedDirs;
  if (!Options.LogDir.empty()) LogDir = AddPathDelimiter(ReplacePathPlaceholders(Options.LogDir));

  const std::wstring settings = ProgramSettingsFolder(Paths.AppPath, Paths.ProgramDir);
  const std::wstring mainIni = settings + ReplaceExtension(MainProgramExe, L"ini");
  // Follows the reading of the options and the settings folder, as it depends on both.
  JobDir = MailBackupJobDir(Options.JobDir, Paths.UserPath, mainIni);

  if (Options.IniGiven) {
    IniName = MailBackupIniName(ReplacePathPlaceholders(Options.Ini), settings, L"Tellvane");
  } else {
    IniName = ProgramSettingsFile(settings, L"Tellvane");
    // Done only for the default settings file; a file named on the command line is used as it is.
    CopyPreviousSettingsFile(IniName);
  }

  // Kept apart from MailProfile because a stored profile may have been deleted since; it is
  // checked against the list below.
  std::wstring savedProfile;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
    // Place already holds the designed position, which the constructor was given as the starting
    // value.
    ReadWindowPlace(ini, ConfigSection, Place);
    DestDir = ini.ReadString(ConfigSection, L"BackupDirectory", L"");
    savedProfile = ini.ReadString(ConfigSection, L"MailProfile", L"");
    BackupCalendar = ini.ReadBool(ConfigSection, L"BackupCalendar", true);
    WinWaitDelay = ini.ReadInteger(ConfigSection, L"WaitTime", 5);
    const int status = ini.ReadInteger(ConfigSection, L"StatusWindow", spDelay);
    // The number comes from an editable file, so it is checked against the enumeration's bounds
    // before the cast; anything outside becomes spDelay.
    WinStatusPrompt = status >= spWait && status <= spSilent ? static_cast<TStatusPrompt>(status) : spDelay;
    WinStatusOnTop = ini.ReadBool(ConfigSection, L"StatusOnTop", false);
    ExcludedFiles = ini.ReadString(ConfigSection, L"ExcludedFiles", ExcludedFiles);
    ExcludedTypes = ini.ReadString(ConfigSection, L"ExcludedTypes", ExcludedTypes);
    // A message stored here, or in the handler below, makes WriteSettings do nothing, so a file
    // that could not be read is not overwritten with defaults.
    SettingsUnreadable = UnreadableMessage(ini);
  } catch (const Exception& e) {
    SettingsUnreadable = e.Message;
  }
  // DestDir stays as entered because it goes back into the settings and the task; RealDir is the
  // expanded form used for access to the disk.
  RealDir = ExpandVolumePath(DestDir, false);
  // The command line comes first, then the default profile for a forced run, then the stored one
  // if it is still listed. A profile from the command line is taken unchecked here; CheckForce and
  // CheckProfile report an unknown one.
  if (!Options.MailProfile.empty())
    MailProfile = Options.MailProfile;
  else if (Options.Force)
    MailProfile = ProfileList.DefaultProfile();
  else if (ProfileList.IsInList(savedProfile))
    MailProfile = savedProfile;
}

bool TMailBackup::CheckPreconditions() {
  if (!ProfFound) {
    Ui.Error(_(L"No Thunderbird profiles found!"));
    return false;
  }
  if (Paths.QvPath.empty()) {
    Ui.Error(SafeFormat(_(L"\"%s\" not found on this system!"), {std::wstring(MainProgramExe)}));
    return false;
  }
  // Creates the job folder if needed, so that task files can be written to it afterwards.
  if (!ForceDirectories(JobDir)) {
    Ui.Error(SafeFormat(_(L"Error accessing directory: \"%s\""), {JobDir}));
    return false;
  }
  return true;
}

std::wstring TMailBackup::MakeBackupTaskName(const std::wstring& Profile) const {
  // The leading :: reaches the free function; without it the name would find this member, which
  // takes a single argument.
  return ::MakeBackupTaskName(JobDir, Profile);
}

// Sets the folder and both task names together so that they belong to the same profile. Task still
// holds the previous profile's values until LoadTask is called.
void TMailBackup::SetProfile(const std::wstring& Profile) {
  MailProfile = Profile;
  MailDir = ProfileList.GetFullPath(Profile);
  BuTaskName = MakeBackupTaskName(Profile);
  ReTaskName = MakeRestoreTaskName(BuTaskName);
}

// Replaces Task with what is stored under BuTaskName. A missing file is normal for a profile
// without a task and gives no message; only an existing file that fails to load is reported.
void TMailBackup::LoadTask() {
  TBackupTask task;
  task.BackupCount = 1;
  // The defaults then; a later save refuses to replace the file.
  if (!LoadBackupTask(BuTaskName, task) && FileExists(BuTaskName))
    Ui.Error(_(L"Error reading from backup task") + L" \"" + BuTaskName + L"\"");
  Task = task;
  if (Task.DriveId.empty()) Task.DriveId = DefaultDriveId();
  // Task has just been taken from the file or the defaults, so there is nothing to save yet, even
  // if the drive id was filled in.
  Changed = false;
}

std::wstring TMailBackup::BackupFolder() const {
  return ReplaceDatePlaceholders(RealDir, Task.BackupCount);
}

// RunMainProgram handles user messages while it waits, so another command can arrive in the middle
// of a run; the public operations ask here first.
bool TMailBackup::RefuseWhileRunning() {
  if (!FRunning) return false;
  Ui.Error(_(L"Velmora is already running for this profile!"));
  return true;
}

// An unattended run takes the folder, prompt, delay and window option from the command line, an
// attended one from the settings. The folder has to exist and the task has to be written before
// the main program starts, and a failure of either ends the run with no process started.
void TMailBackup::StartBackup(const std::wstring& TaskName, bool Unattended) {
  if (RefuseWhileRunning()) return;
  const bool ownFolder = Unattended && !BuDir.empty();
  std::wstring folder = ownFolder ? ExpandVolumePath(BuDir, true, Ui) : RealDir;
  // Only the local folder gets its date placeholders replaced; WriteTask passes on BuDir or
  // DestDir as entered.
  folder = ReplaceDatePlaceholders(folder, Task.BackupCount);
  if (folder.empty()) {
    Ui.Error(_(L"Destination") + L": " + _(L"No directory specified!"));
    return;
  }
  if (!ForceDirectories(folder)) {
    Ui.Error(SafeFormat(_(L"Could not create directory:\r\n\"%s\""), {folder}));
    return;
  }
  if (!WriteTask(TaskName, Unattended)) return;
  // Without the record a restore asks for the folder by hand: the backup still runs.
  try {
    WriteBackupProfilesIni(folder, MailProfile, MailDir);
  } catch (const Exception& e) {
    Ui.Error(e.Message);
  }
  const TStatusPrompt prompt = Unattended ? Options.StatusPrompt : WinStatusPrompt;
  const int wait = Unattended ? Options.WaitDelay : WinWaitDelay;
  const bool onTop = Unattended ? Options.StatusOnTop : WinStatusOnTop;
  RunMainProgram(MailBackupCommandLine(Paths.QvPath, TaskName, prompt, wait, onTop));
}

// Combines the stored task with the current folders and exclusions and writes it to TaskName.
// Changed is cleared only after success, so a failed write leaves the changes marked as unsaved.
bool TMailBackup::WriteTask(const std::wstring& TaskName, bool Unattended) {
  const bool ownFolder = Unattended && !BuDir.empty();
  // Works on a copy so that a log mode from the command line holds for this file only: with
  // LogFile 2 in Task and LogMode 1, the file gets 1 and Task keeps 2.
  TBackupTask task = Task;
  if (Unattended && Options.LogMode >= 0) task.LogFile = Options.LogMode;
  TBackupSources sources;
  sources.Destination = ownFolder ? BuDir : DestDir;
  sources.LogDir = LogDir;
  sources.ProfileDir = MailDir;
  sources.IncludeCalendar = BackupCalendar;
  sources.ExcludedFiles = ExcludedFiles;
  sources.ExcludedTypes = ExcludedTypes;
  sources.ExcludedDirs = ExcludedDirs;
  sources.ProgVersion = VersionText();
  if (!WriteBackupTask(TaskName, task, sources, Ui)) return false;
  Changed = false;
  return true;
}

bool TMailBackup::MakeBackupFolder() {
  const std::wstring folder = BackupFolder();
  if (ForceDirectories(folder)) return true;
  Ui.Error(SafeFormat(_(L"Could not create directory:\r\n\"%s\""), {folder}));
  return false;
}

// The settings are saved only once the folder and the task are in place; trouble in saving them is
// reported but does not change the result.
bool TMailBackup::PrepareTaskRun() {
  if (!MakeBackupFolder() || !WriteTask(BuTaskName, false)) return false;
  WriteSettings();
  return true;
}

std::wstring TMailBackup::BuildStatusOptions(bool Unattended) const {
  if (Unattended) return MailBackupStatusOptions(Options.StatusPrompt, Options.WaitDelay, Options.StatusOnTop);
  return MailBackupStatusOptions(WinStatusPrompt, WinWaitDelay, WinStatusOnTop);
}

// Blocks until the main program has ended, which lets callers do follow-up work directly after it.
// Returns mpSuccess, the program's own exit code, or one of mpNotStarted and mpWaitFailed.
int TMailBackup::RunMainProgram(const std::wstring& CommandLine) {
  if (RefuseWhileRunning()) return mpNotStarted;
  // The destructor resets the flag and sends OnRunning(false) on every way out, so an early return
  // cannot leave the object locked. It runs after the error messages below, which therefore still
  // appear in the running state.
  struct TRun {
    TMailBackup& B;
    explicit TRun(TMailBackup& AB) : B(AB) {
      B.FRunning = true;
      if (B.OnRunning) B.OnRunning(true);
    }
    ~TRun() {
      B.FRunning = false;
      if (B.OnRunning) B.OnRunning(false);
    }
  } run(*this);
  HANDLE process = nullptr;
  try {
    process = StartProcess(CommandLine, L"");
  } catch (const EProcessError& e) {
    Ui.Error(SafeFormat(_(L"Error on starting Velmora: %s"), {e.Message}));
    return mpNotStarted;
  }
  // The user's side handles its messages every 100 ms while the main program
  // runs; WaitForProcess then only reads the ended process's code.
  while (WaitForSingleObject(process, 100) == WAIT_TIMEOUT) Ui.KeepResponsive();
  const uint32_t code = WaitForProcess(process, 0, true);
  if (code == 0) return mpSuccess;
  // The mark separates the program's own exit codes from system errors. With the mark set, the low
  // byte is the code: mark plus 3 is reported and returned as 3.
  if (code & ProcessExitMark) {
    const uint32_t own = code & 0xFF;
    Ui.Error(SafeFormat(_(L"Error reported by Velmora: %s"), {ExitCodeText(own)}));
    return static_cast<int>(own);
  }
  Ui.Error(SafeFormat(_(L"Error on executing Velmora: %s"), {SystemErrorText(code)}));
  return mpWaitFailed;
}

// True means that a forced run was requested and dealt with, not that the backup succeeded. The
// power step follows even if the preconditions failed or the backup gave up, but an unknown
// profile returns before it.
bool TMailBackup::CheckForce() {
  if (!Options.Force) return false;
  if (CheckPreconditions()) {
    if (ProfileList.NotInList(MailProfile)) {
      Ui.Error(SafeFormat(_(L"Profile \"%s\" not found!"), {ProfileList.GetProfileName(MailProfile)}));
      return true;
    }
    SetProfile(MailProfile);
    LoadTask();
    // Returns only after the main program has ended, so the computer is not shut down or suspended
    // while the backup is still being made.
    StartBackup(BuTaskName, true);
  }
  if (BeforePowerAction) BeforePowerAction();
  RunPowerStep(Options.LogOffMode, Options.SuspendMode, Ui);
  return true;
}

// Writes the same keys that the constructor reads, so a new setting needs a line in both places.
// Values given only for an unattended run, such as BuDir, are not stored.
void TMailBackup::WriteSettings() {
  if (!SettingsUnreadable.empty()) return;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName);
    ini.WriteProgramInfo(L"Program", L"Tellvane");
    ini.WriteProgramInfo(L"Version", VersionText());
    WriteWindowPlace(ini, ConfigSection, Place);
    ini.WriteString(ConfigSection, L"BackupDirectory", DestDir);
    ini.WriteString(ConfigSection, L"MailProfile", MailProfile);
    ini.WriteBool(ConfigSection, L"BackupCalendar", BackupCalendar);
    ini.WriteInteger(ConfigSection, L"WaitTime", WinWaitDelay);
    ini.WriteInteger(ConfigSection, L"StatusWindow", WinStatusPrompt);
    ini.WriteBool(ConfigSection, L"StatusOnTop", WinStatusOnTop);
    ini.WriteString(ConfigSection, L"ExcludedFiles", ExcludedFiles);
    ini.WriteString(ConfigSection, L"ExcludedTypes", ExcludedTypes);
    ini.UpdateFile();
  } catch (const Exception& e) {
    Ui.Error(e.Message);
  }
}

// ---- restore and move ----

bool TMailBackup::CheckProfile() {
  // Reads the profiles again because Thunderbird may have changed them since the start; MailDir is
  // refreshed from the new list below.
  ProfFound = FindProfiles(Paths.Tb, ProfileList);
  if (!ProfFound) {
    Ui.Error(_(L"No Thunderbird profiles found!"));
    return false;
  }
  if (ProfileList.NotInList(MailProfile)) {
    Ui.Error(SafeFormat(_(L"Profile \"%s\" not found!"), {ProfileList.GetProfileName(MailProfile)}));
    return false;
  }
  MailDir = ProfileList.GetFullPath(MailProfile);
  return true;
}

// Asks until a folder with mail data is chosen or the dialog is cancelled. Folder is the starting
// point as well as the result: a rejected choice is stored in it so that the next dialog opens
// there, hence its content counts only when the method returns true.
bool TMailBackup::SelectRestoreSource(std::wstring& Folder) {
  for (;;) {
    std::wstring folder = Folder;
    if (!Ui.SelectFolder(_(L"Select directory from which to restore files"), L"", folder)) return false;
    if (DetectBackupCompression(folder) != bfNotFound) {
      Folder = folder;
      return true;
    }
    Ui.Error(SafeFormat(_(L"No Thunderbird data found in \"%s\"!"), {folder}));
    Folder = folder;
  }
}

// Looks at most twice: once at the start and once after the user clicks to continue. Closing the
// question returns false without a message; a program that is still running is reported with
// Failure.
bool TMailBackup::AwaitThunderbirdClosed(const std::wstring& Ending, const std::wstring& Failure) {
  const wchar_t exe[] = L"Thunderbird.exe";
  if (!IsProcessRunning(exe, false)) return true;
  const std::wstring text = _(L"Please close the running Thunderbird application\r\nand then click \"Continue\" ") + Ending;
  if (Ui.Choice(WindowCaption(), text, {_(L"Continue")}, L"", 0) == chClosed) return false;
  if (!IsProcessRunning(exe, false)) return true;
  Ui.Error(_(L"Thunderbird is still running - ") + Failure);
  return false;
}

void TMailBackup::UpdateProfileLocation(const std::wstring& NewDir) {
  MailDir = StripDelimiter(NewDir);
  // The task file records the profile's folder, so it is out of date until WriteTask runs again.
  Changed = true;
  try {
    // MailDir is already set at this point and stays at the new folder even if this update throws,
    // because the data is there by now.
    UpdateProfilesIni(Paths.Tb, ProfileList, MailProfile, MailDir);
  } catch (const Exception& e) {
    Ui.Error(e.Message);
  }
}

// First finds the backup, then the target, and only then writes the task and starts the main
// program. Cancelling any question ends it before mail data is touched. ReTaskName comes from
// SetProfile, which must have run earlier.
void TMailBackup::Restore() {
  if (RefuseWhileRunning() || !CheckProfile()) return;
  const std::wstring backup = AddPathDelimiter(BackupFolder());
  const std::wstring driveId = Task.DriveId.empty() ? DefaultDriveId() : Task.DriveId;
  const std::wstring info = backup + L"bu-profiles.ini";
  auto sourceOf = [&](const std::wstring& Dir) {
    // Mirrors the layout of the backup: for "C:\Users\p" it joins the backup folder, the folder of
    // drive C and "Users\p".
    return StripDelimiter(backup + DriveFolderName(driveId, Dir) + PathBelowDrive(Dir));
  };
  std::wstring source = sourceOf(MailDir);
  bool byHand = false;
  if (!RealDir.empty() && FileExists(info)) {
    const std::wstring recorded = StripDelimiter(ReadBackupProfilePath(info, MailProfile));
    // Differs also when the record has no entry for this profile; after a confirmation, source
    // then stays derived from MailDir.
    if (!AnsiSameText(recorded, MailDir) &&
        !Ui.Confirm(SafeFormat(_(L"Thunderbird configuration was changed since last backup!\r\n"
                                 L"Restore data of profile \"%s\" anyway?"),
                               {ProfileList.GetProfileName(MailProfile)})))
      return;
    // The backup lies where the profile was when it was made.
    if (!recorded.empty()) source = sourceOf(recorded);
    if (!DirectoryExists(source) || DetectBackupCompression(source) == bfNotFound) {
      if (!Ui.Confirm(SafeFormat(_(L"Could not find backup directory \"%s\"!\r\nRestore from another directory?"),
                                 {source})))
        return;
      byHand = true;
    }
  } else {
    if (!Ui.Confirm(_(L"Could not find backup information for selected profile!\r\n"
                      L"Select backup directory manually?")))
      return;
    byHand = true;
  }
  if (byHand) {
    std::wstring start = FindExistingFolder(source, L"");
    // With no existing folder found for source, the dialog starts at the part of RealDir that
    // precedes its placeholders, since the rest is not a literal path.
    if (start.empty()) start = PathBeforePlaceholders(RealDir);
    if (!SelectRestoreSource(start)) return;
    source = StripDelimiter(start);
  }
  const TBackupForm form = DetectBackupCompression(source);

  std::wstring target = MailDir;
  if (!ForceDirectories(target)) {
    Ui.Error(SafeFormat(_(L"Could not create directory:\r\n\"%s\""), {target}));
    return;
  }
  const std::wstring title = _(L"Restore mail data from: ") + backup;
  const std::vector<std::wstring> buttons = {_(L"Other directory"), _(L"Continue")};
  // The answer packs the button's index, under chButtonMask, together with chOptionTicked, and the
  // last argument is built the same way. The indexes are positions in buttons, so their order has
  // to agree with rbOtherDirectory and rbContinue.
  int answer = Ui.Choice(
      title,
      SafeFormat(_(L"Restoring mail data to \"%s\" will overwrite all existing mails of profile \"%s\"!"),
                 {target, ProfileList.GetProfileName(MailProfile)}),
      buttons, _(L"Clear mail profile completely prior to restoring"), rbContinue + chOptionTicked);
  if (answer == chClosed) return;
  bool clear = (answer & chOptionTicked) != 0;
  TRestoreMode mode = rmProfileFolder;
  if ((answer & chButtonMask) == rbOtherDirectory) {
    for (;;) {
      std::wstring folder = Paths.UserPath;
      if (!Ui.SelectFolder(_(L"Select directory to which to restore files"), Paths.UserPath, folder)) return;
      folder = StripDelimiter(folder);
      // An empty folder is accepted at once and keeps the earlier choice about clearing. For a
      // folder with content the user decides anew: continue takes it with the new tick, the other
      // button opens the selection again.
      if (IsDirectoryEmpty(folder)) {
        target = folder;
        break;
      }
      answer = Ui.Choice(title, SafeFormat(_(L"The selected directory \"%s\" is not empty!"), {folder}), buttons,
                         _(L"Clear directory completely prior to restoring?"), rbOtherDirectory + chOptionTicked);
      if (answer == chClosed) return;
      if ((answer & chButtonMask) == rbContinue) {
        target = folder;
        clear = (answer & chOptionTicked) != 0;
        break;
      }
    }
    mode = rmOtherFolder;
  }
  TRestoreTask restore;
  restore.Source = source;
  restore.DestDir = target;
  restore.ClearDest = clear;
  restore.LogFile = LogFileIndex + 1;
  restore.LogDir = LogDir;
  // Both ways to a source have already found a prefs.js, so the fallback matters only if it
  // vanished in the meantime.
  restore.Form = form == bfNotFound ? bfCopies : form;
  restore.DriveId = driveId;
  restore.ProgVersion = VersionText();
  if (!WriteRestoreTask(ReTaskName, restore, Ui)) return;
  // Asked last before the start, so that no restore begins while Thunderbird has the profile's
  // files open.
  if (!AwaitThunderbirdClosed(_(L"to start the restore!"), _(L"restore aborted!"))) return;
  const int result = RunMainProgram(MailRestoreCommandLine(Paths.QvPath, ReTaskName));
  // Thunderbird is pointed at the new folder only when it holds the restored data.
  if (mode == rmOtherFolder && result == mpSuccess) UpdateProfileLocation(target);
}

// Moves the files first and changes the profile's entry only afterwards, so a failed move leaves
// Thunderbird pointing at the old folder.
void TMailBackup::Move() {
  if (RefuseWhileRunning()) return;
  if (!Ui.Confirm(_(L"Move mail data of the selected profile to a different location?"))) return;
  if (!AwaitThunderbirdClosed(_(L"to move mail data!"), _(L"cannot move mail data!"))) return;
  const std::wstring docs = StripDelimiter(Paths.UserPath);
  std::wstring proposed = AddPathDelimiter(docs) + L"Mail";
  // Proposing the folder the profile already uses would be refused further down, so its parent is
  // offered instead.
  if (AnsiSameText(proposed, StripDelimiter(MailDir))) proposed = docs;
  bool created = false;
  if (!DirectoryExists(proposed)) {
    // Created ahead of time so that the selection can start in it; created remembers this so that
    // a cancelled dialog removes it again. RemoveDirectoryW deletes only an empty folder, so
    // content added meanwhile survives.
    if (ForceDirectories(proposed))
      created = true;
    else
      proposed = docs;
  }
  std::wstring folder = proposed;
  if (!Ui.SelectFolder(_(L"Select new mail folder"), Paths.Tb.TbApp + L"Profiles", folder)) {
    if (created) RemoveDirectoryW(proposed.c_str());
    return;
  }
  if (!ForceDirectories(folder)) {
    Ui.Error(SafeFormat(_(L"Could not create directory:\r\n\"%s\""), {folder}));
    return;
  }
  // Both sides are stripped before the comparison, otherwise "D:\Mail\" and "D:\Mail" would pass
  // as different folders.
  folder = StripDelimiter(folder);
  if (AnsiSameText(folder, StripDelimiter(MailDir))) {
    Ui.Error(_(L"The source directory is the same as the destination directory") + L":\r\n" + folder);
    return;
  }
  const std::wstring old = StripDelimiter(MailDir);
  const HRESULT hr = ShellMoveItem(OwnerWindow, old, folder, true);
  if (FAILED(hr)) {
    Ui.Error(SafeFormat(_(L"Error moving mail data from \"%s\"\r\nto \"%s\""), {old, folder}) + L"\r\n" +
                   SystemErrorText(static_cast<uint32_t>(hr)));
    return;
  }
  // The move may have taken the old folder away, so it is put back empty; the result is not
  // checked.
  ForceDirectories(old);
  UpdateProfileLocation(folder);
  // Reads the path from ProfileList, so it has to come after UpdateProfileLocation.
  Ui.Inform(SafeFormat(_(L"Mail data successfully moved to:\r\n\"%s\""), {ProfileList.GetPathName(MailProfile)}));
}

}  // namespace tellvane
