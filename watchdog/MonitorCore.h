// What the watchdog's main window owns and runs, without any window: the
// list of monitored folders with their pending files and the total count,
// the settings file, the task files' settings, the change handler of the
// directory watches, the backup runs and the day's log file.
//
// Everything here runs on the main thread. Backup threads hand each file's
// name, result and log line over by Synchronize; a name leaves the pending
// state only when its copy succeeded (or its source is gone): until its
// thread has reported it, it sits in the task's RunList, which the settings
// file stores with the pending names, and a failed copy returns it to the
// task's FileList. Once a thread has reported its last name the settings
// file is saved (once per run, not per file), so that a start after a crash
// does not copy the finished names again; until then the run's journal
// beside the settings file holds each finished file (see RunJournal.h), so
// that a kill during a run repeats none either. A folder whose thread still
// runs gets no second one.
//
// Log lines leave through the reports (the window's memo), after the log
// file has taken them while a run holds it open; waits keep the screen
// responsive through them. Times come from the runtime's clock (Now).
#pragma once
#include "foundation/WindowPlace.h"
#include "platform/rtl/Handles.h"
#include "watchdog/MonTasks.h"
#include "watchdog/RunJournal.h"
#include "watchdog/SentrelReports.h"
#include <memory>
#include <string>
#include <vector>

// Folders after these are kept in the list but not in the settings file.
constexpr int MaxStoredFolders = 25;

// What LoadTaskSettings did.
enum TTaskLoad { tlLoaded = 0, tlInvalid = 2 };

class TMonitorCore {
 public:
  TMonitorCore() = default;
  // Stops the backup threads still running (the copy running in each is
  // cancelled) and waits for them.
  ~TMonitorCore();
  TMonitorCore(const TMonitorCore&) = delete;
  TMonitorCore& operator=(const TMonitorCore&) = delete;

  // ---- settings ----
  std::wstring IniName;  // the settings file
  // What the window keeps in the settings file. Reading takes the values
  // already here as defaults for the window's position and JobDir, and
  // DHeight and DWidth, the designed client size, for its size (DHeight is
  // also the least height). Sizes are pixels at Dpi, the window's resolution.
  TWindowPlace Place;
  int DHeight = 0, DWidth = 0;
  int Dpi = 96;
  std::wstring JobDir;
  int BuInterval = 1800;  // seconds, -1 on demand
  bool SysTray = false;   // "Keep running in background"
  bool WriteLog = false;  // "Write log to file"
  // Defaults for tasks, and the log folder (with trailing "\").
  std::wstring DriveId, NoCompress, LogDir;

  // The main program's settings (MainIniFile, ConfigFile) into
  // MainProgramSettings, and from them DriveId, NoCompress (empty without
  // that file) and LogDir (the settings file's folder when the main
  // program's is missing).
  void ReadMainProgramFiles();
  // Reads the settings file into the fields and the folder list, less the
  // names that the journal of a killed run holds as copied. A file that
  // exists but cannot be read, or whose text is not a settings file, is
  // reported (an error) and never written.
  void ReadMonitorSettings();
  // Writes the settings file; the pending names of each of the first
  // MaxStoredFolders folders include those of a running backup. A failure is
  // logged and reported as an error, unless an error is already being
  // reported (the screen's box is open: runs go on meanwhile).
  void SaveMonitorSettings();

  // ---- folders ----
  std::vector<std::unique_ptr<TMonTask>> Tasks;
  int FileCount = 0;  // pending files of all folders

  // Applies the task file to Task: tlLoaded, or tlInvalid (with mtInvalid
  // and a log line) when it cannot be read, does not list the folder or the
  // folder is missing.
  TTaskLoad LoadTaskSettings(TMonTask& Task);
  // The OnNotify handler of the watches: ChgNotId is the folder's list
  // position counting from 1.
  void DirectoryChanged(TDirectoryWatch* Sender, int ChgNotId, TWatchAction Action, const std::wstring& FileName);

  // ---- runs ----
  // One run over all enabled folders with pending files. With Wait it
  // keeps the screen responsive (100 ms apart, the threads' log lines as
  // they come) until every backup thread has ended, then closes the log
  // file. Saves the settings.
  void RunBackups(bool Wait);
  // Keeps the screen responsive (100 ms apart) until every backup thread
  // has ended, then closes the log file.
  void WaitForBackups();
  bool HasThreads() const;
  // Frees the backup threads that have ended; closes the log file when none
  // is left.
  void ReleaseFinishedThreads();
  // Asks every running backup thread to stop and waits for it; the names it
  // did not finish stay pending.
  void StopBackups();
  // The run's journal: the settings file's name with ".done".
  std::wstring JournalName() const;
  // The day's log file: LogDir + "Sentrel yyyy-mm-dd.log".
  std::wstring LogFileName() const;
  bool WLog = false;  // the log file is open
  // Writes Text to the open log file and hands it to the reports.
  void WriteLogLine(const std::wstring& Text);

  // Where log lines, errors and waits go, and whom the folder list's
  // questions ask. Without reports, log lines are dropped, waits keep the
  // default reports' screen responsive, and an error (a settings file that
  // cannot be read or written) is raised.
  TSentrelReports* Reports = nullptr;

 private:
  void ReadSettings(const TCustomIniFile& Ini);
  TTaskLoad ApplyTaskFile(const TCustomIniFile& Ini, TMonTask& Task);
  void ReportError(const std::wstring& Message);
  void OpenLogFile();
  void CloseLogFile();
  void ReleaseThread(TMonTask& Task);
  void FileDone(TMonTask& Task, const std::wstring& FileName, int Result);
  // Returns a name to Task's pending list (and the total).
  void AddPending(TMonTask& Task, const std::wstring& FileName);

  // Points the journal to JournalName().
  void UseJournal();
  // Takes the journal's copied names out of the pending lists.
  void ApplyJournal();

  TRunJournal FJournal;
  TFileHandle fProt;  // the open log file
  std::wstring FLogName;
  // Why the settings file could not be read at start; it is then never written.
  std::wstring FUnreadable;
  bool FReporting = false;  // an error is being shown
  bool FEnding = false;     // the destructor runs
};
