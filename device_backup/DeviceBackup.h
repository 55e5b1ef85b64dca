// The working logic of Ferrowen without its window: the device list, task
// files, the backup run of the selected device folders, the destination's
// placeholders, the log and its file, the desktop shortcut and the start
// step of an unattended run.
//
// The window (TMainForm) owns one TDeviceBackup, shows its log and device
// names and edits its Job. The logic tells and asks the user only through
// its reports (TDeviceReports): boxes, the window's view of the log and of
// the folder being copied, and the task file names to save as and to open.
//
// A run copies up to four files of a folder at once, each with a
// TWinCopyThread over the object's stream, and waits for them in order,
// keeping the window responsive through the reports; a second run asked
// for while one runs (from the message processing) is refused. Names from
// the device become safe path components, so that no storage, folder or
// file name leads out of the destination.
#pragma once
#include "platform/rtl/Win.h"
#include "copyengine/CopyThreads.h"
#include "copyengine/TextFilter.h"
#include "device_backup/DeviceJobs.h"
#include "device_backup/PortableDeviceUtils.h"
#include "foundation/BuConsts.h"
#include "foundation/UserReports.h"
#include "platform/rtl/Types.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// The reports of a device backup: the user's, and what the window shows of
// its work and asks for it. Without a window nothing shows and no file name
// is given.
class TDeviceReports : public virtual TUserReports {
 public:
  // The log or the device list changed.
  virtual void LogChanged() {}
  // The device folder being copied.
  virtual void ShowLastDir(const std::wstring& Text) {}
  // The task file to save as, or to open, in Folder (FileName: the current
  // task): False when cancelled, else FileName set.
  virtual bool AskSaveTaskName(const std::wstring& Folder, std::wstring& FileName) { return false; }
  virtual bool AskOpenTaskName(const std::wstring& Folder, std::wstring& FileName) { return false; }
};

// The answers of QuerySaveTask.
enum TSaveQuery {
  sqGoOn,           // nothing changed, saved, or the changes dropped
  sqNothingToSave,  // the changes dropped, and there is no task file
  sqCancel          // the user cancelled, or saving failed
};

// What OpenTask did.
enum TTaskOpen {
  toCancelled,  // nothing: a run, the save question or the file choice cancelled
  toFailed,     // a file was chosen but not loaded
  toLoaded
};

// Task folder: [Config] JobDir of the main program's INI in SettingsDir when
// it names an existing folder, else UserPath + "Velmora\"; a full path with
// trailing backslash.
std::wstring DeviceTaskFolder(const std::wstring& SettingsDir, const std::wstring& UserPath);

// Name as one safe path component: characters not allowed in Windows names
// become "_", trailing dots and blanks become "_", reserved device names
// (also with blanks before an extension, and the console names) get a "_"
// in front, an empty name is "_".
std::wstring SafeFileName(const std::wstring& Name);

class TDeviceBackup {
 public:
  TDeviceBackup();
  ~TDeviceBackup();
  TDeviceBackup(const TDeviceBackup&) = delete;
  TDeviceBackup& operator=(const TDeviceBackup&) = delete;

  // ---- state ----
  TDeviceJob Job;
  std::wstring TaskName;     // current task file, empty: none
  std::wstring TaskDir;      // with trailing backslash
  std::wstring SettingsDir;  // with trailing backslash
  std::wstring IniName;      // the program's settings file
  std::wstring DesktopDir;   // where shortcuts go (default: the user's desktop)
  TEditStatus EditStatus = esNew;
  bool ForceTask = false, CloseProg = false, UseDarkMode = false;
  // The program's exit code: kRunFailed when an unattended run could not
  // load its task.
  static constexpr int kRunFailed = 1;
  int ExitCode = 0;
  // Why the program's settings file could not be read (then it is never
  // written); told by the start step.
  std::wstring SettingsError;
  TCopyOptions CopyOptions = 0;
  int FileCount = 0;
  TDateTime StartTime = 0;
  std::vector<std::wstring> Log;
  std::vector<std::wstring> DeviceNames;  // as listed

  // Where the backup tells and asks (not owned); nullptr: the default
  // reports (DefaultReports), with no window and no file names.
  void SetReports(TDeviceReports* Reports) { FReports = Reports; }
  TDeviceReports& Reports() const;
  // Run with "force" and "close": nobody to ask; what would be a box goes
  // to the log.
  bool Unattended() const { return ForceTask && CloseProg; }

  TPortableDeviceManager& DevManager();
  TPortableDevice* Device() const { return FDevice; }
  // A run, or the reading of the device's content, is under way.
  bool Running() const { return FRunning; }

  // ---- log ----
  void AddLogLine(const std::wstring& Text, int Indent = 0);
  void ClearLog();
  // Counts the clearings of the log: between two of them lines are only
  // added, and the last one rewritten.
  int LogGeneration() const { return FLogGeneration; }
  // "fw-" + the task's name with "log", in SettingsDir.
  std::wstring LogFileName() const;
  // The log as UTF-8 with byte-order mark; False when it cannot be written.
  bool SaveLog();

  // ---- devices ----
  // Lists the devices anew (Heading first in a cleared log); the count.
  int LoadDeviceList(const std::wstring& Heading);
  // Opens the device at Index (-1: none) and reads its content.
  bool SelectDevice(int Index);
  // Reads the open device's content; False without device or with at most
  // one object.
  bool ReopenDevice();

  // ---- task files ----
  bool LoadTask(const std::wstring& FileName);
  bool SaveTask(const std::wstring& FileName);
  // Asks for the file name (AskSaveTaskName), then saves; False when
  // cancelled or not saved.
  bool SaveTaskAs();
  // A changed task: asks whether to save it first (at the reports' Place).
  TSaveQuery QuerySaveTask();
  // Closing: refused during a run or when the save question is cancelled.
  bool QueryClose();
  // Another task: the save question, then the file to open
  // (AskOpenTaskName), loaded into a cleared log.
  TTaskOpen OpenTask();
  void SetEditStatus(TEditStatus Status);
  // A job setting changed.
  void MarkChanged() { SetEditStatus(esChanged); }

  // ---- the run ----
  // Backs up Job.Folders of the open device; False when nothing ran.
  bool BackupDeviceFolders();
  // The folder at Index with everything below it, into BaseDest\SubPath:
  // subfolders first, then the folder's files. Folders deeper than
  // MaxFolderDepth below it are left out and named in the log. Names that
  // collide in a destination folder (ignoring case, or once made safe)
  // get " (2)", " (3)", ... before their extension, logged.
  static constexpr int MaxFolderDepth = 200;
  void CopyFolder(int Index, const std::wstring& BaseDest, const std::wstring& SubPath);
  bool MatchesFilters(const std::wstring& Name, TDateTime Time);
  // Time: the file's local last-write time.
  bool MatchesTimeSlot(TDateTime Time) const;
  // The 13 device placeholders for today ("%device%" first, made safe).
  std::wstring ExpandDestination(const std::wstring& Dest, const std::wstring& DeviceName) const;

  // ---- command line and start ----
  // Task file and options of the program's arguments.
  void ReadCommandLine(const std::vector<std::wstring>& Args);
  // The start step: device list, task, and with force the run and its log
  // lines; with close also SaveLog. True when the window is to close. A
  // task that is missing or does not load is told to the user; an
  // unattended run logs why, writes its log, sets ExitCode and closes.
  bool RunStartStep();

  // ---- desktop shortcut ----
  // "Qv-FwBu-" + the task's base name + ".lnk" in DesktopDir.
  std::wstring ShortcutFileName() const;
  // Asks, then writes the link (errors reported); True when written.
  bool CreateDesktopShortcut();

 private:
  // An error: a box, or a log line in an unattended run.
  void Tell(const std::wstring& Text);
  void ReadDirectoryStructure();
  void ShowObjectCount(int Count, bool NewLine);
  // The names used in one destination folder, upper-cased.
  using TUsedNames = std::set<std::wstring>;
  // SafeFileName(DeviceName), or with " (n)" before its extension when that
  // name + Suffix is used already; the name taken is added to Used.
  std::wstring DistinctName(TUsedNames& Used, const std::wstring& DeviceName, const std::wstring& Suffix);
  // The files a destination folder held before the run wrote to it, by
  // upper-cased name, with their last-write times; a folder the run made
  // holds none. Read once per folder, so that no name is looked up again.
  struct TExistingFile {
    FILETIME LastWrite;
    bool Link;  // a link: its target is asked for
  };
  using TExistingFiles = std::unordered_map<std::wstring, TExistingFile>;
  void CopyFiles(TPortableDeviceObject& Object, const std::wstring& Folder, const std::wstring& DevicePath,
                 TUsedNames& Used, const TExistingFiles& Existing);
  // During a run or a reading of the device the log's view is told at the
  // polls only: Poll tells it of lines added since, then keeps the window
  // answering; PollDue says whether kPollMs have passed since the last.
  static constexpr ULONGLONG kPollMs = 100;
  // Copies of one folder running at once.
  static constexpr size_t kInFlight = 4;
  void FlushLog();
  void Poll();
  bool PollDue() const;
  // The device path of an object made of safe components.
  std::wstring SafeDevicePath(TPortableDeviceObject& Object);

  TDeviceReports* FReports = nullptr;
  std::unique_ptr<TPortableDeviceManager> FManager;
  TPortableDevice* FDevice = nullptr;
  TTextFilter FFilter{true, true};
  TDateTime FToday = 0;
  bool FRunning = false;
  int FLogGeneration = 0;
  bool FLogPending = false;
  ULONGLONG FLastPoll = 0;
  TDeviceClock FClock;  // of the run
};
