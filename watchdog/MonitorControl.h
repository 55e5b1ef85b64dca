// The monitoring control of the watchdog without its window: adding and
// editing monitored folders, starting and stopping the directory watches,
// the one-second countdown that starts the backup runs, requests from other
// processes, the warning about unavailable destinations and the state of
// the notification-area icon. The main window owns one, hands it the values
// of its controls and shows what it leaves in its display fields after each
// call; it tells and asks the user through the core's reports.
//
// Everything runs on the main thread. Ending waits: StopMonitoring and
// FinishBackups return only when every backup thread has ended, keeping the
// screen responsive meanwhile, since the threads hand their log lines over
// by Synchronize.
#pragma once
#include "platform/rtl/Win.h"
#include "watchdog/MonitorCore.h"
#include <functional>
#include <string>
#include <vector>

enum TTaskBarStatus { tbsOff, tbsWait, tbsRun };

// The notification-area icon that the control drives, with one image per
// state; the main window implements it.
class TStatusIcon {
 public:
  virtual ~TStatusIcon() = default;
  // Adds the icon of Status with Tip, with a balloon when Info is not empty.
  virtual void Add(TTaskBarStatus Status, const std::wstring& Tip, const std::wstring& InfoTitle,
                   const std::wstring& Info) = 0;
  // Changes the image to Status's, and the tip when Tip is not empty.
  virtual void SetImage(TTaskBarStatus Status, const std::wstring& Tip) = 0;
  virtual void SetTip(const std::wstring& Tip) = 0;
  virtual void Remove() = 0;
};
// Clock colours: pending files, none pending.
constexpr uint32_t ClockPendingColor = 3937500;
constexpr uint32_t ClockIdleColor = 0x008000;

// The countdown of TimeCount seconds: "2 h 5 m", "10 m", "9 m 59 s", "59 s";
// "on demand" when Periodic is off.
std::wstring CountdownText(int TimeCount, bool Periodic);

// The options of the command line, abbreviations allowed ("/f", "-forc"):
// the first of hide, dark and force that begins with the given word.
struct TSentrelOptions {
  bool Hide = false, Dark = false, Force = false;
};
TSentrelOptions ReadSentrelOptions(const std::vector<std::wstring>& Args);

// The interval controls: a value in a unit, with the editor's range and step.
enum TIntervalUnit { iuSeconds, iuMinutes, iuHours };
struct TIntervalSetting {
  TIntervalUnit Unit;
  int Value, Min, Max, Step;
  bool operator==(const TIntervalSetting&) const = default;
};
// The editor's defaults of a unit.
TIntervalSetting UnitDefaults(TIntervalUnit Unit);
// The controls for a stored interval: below 1 ten minutes; above 7199 whole
// hours, above 299 whole minutes; a multiple of 3600 in hours, one that is
// no multiple of 60 in seconds, else in minutes.
TIntervalSetting IntervalSetting(int BuInterval);
// Seconds of the controls' interval; -1 when periodic backups are off.
int GetIntervalSeconds(bool Periodic, int Value, TIntervalUnit Unit);

// The program's own settings file in the suite's settings folder.
std::wstring SentrelSettingsFile();

// The link that starts the program at logon: "Sentrel.lnk" in Folder.
std::wstring StartupLinkName(const std::wstring& Folder);
// Writes the link to Exe with the options hide and force and Description.
HRESULT WriteStartupLink(const std::wstring& Link, const std::wstring& Exe, const std::wstring& Description);

class TMonitorControl {
 public:
  TMonitorControl() = default;
  TMonitorControl(const TMonitorControl&) = delete;
  TMonitorControl& operator=(const TMonitorControl&) = delete;

  TMonitorCore Core;
  // The notification icon (none: nothing is shown) and the program's name
  // with version (the icon's tip and balloon title).
  TStatusIcon* Icon = nullptr;
  std::wstring ProgVersName;

  int TimeCount = 0;
  bool InstantBackup = false;
  TTaskBarStatus TbStatus = tbsOff;
  bool Monitoring() const { return FMonitoring; }

  // ---- display ----
  std::wstring FilesText;      // laFiles
  std::wstring CountText;      // laCount
  std::wstring TimeStatus, FileStatus;
  bool FilesVisible = false;   // sbViewFiles
  bool StartEnabled = true;    // bbStart, pmiStartImm while monitoring
  bool ClockVisible = false;   // cpWait
  int ClockPosition = 0;
  uint32_t ClockColor = ClockIdleColor;

  // ---- folders ----
  // Checks every folder and its task file again: a missing task file, a
  // task against the rules and a missing folder each give a log line and
  // an invalid folder.
  void CheckFolders();
  // Adds a folder from a task file that the user chooses (starting in
  // InitialDir), with RetainBak older versions: the task's one source
  // folder, or the one chosen of several. An unusable task file is
  // reported. The new folder's index, or -1 when nothing was added.
  int AddFolder(const std::wstring& InitialDir, int RetainBak);
  // What the folder buttons may do for the folder at Index (-1: none
  // selected): remove it (not while monitoring), edit its task (while no
  // watch or run uses it), show its filter.
  struct TFolderActions {
    bool Remove = false, Edit = false, Filter = false;
    bool operator==(const TFolderActions&) const = default;
  };
  TFolderActions FolderActions(int Index) const;
  // The folder at Index has its task file; a missing one is reported.
  bool CanEditTask(int Index);
  // Edits the task of the folder at Index in the main program MainProgram
  // and waits for it, then checks the task again (an error marks the folder
  // invalid). A failed start or run is reported at ErrorPlace; a missing
  // task file starts nothing (CanEditTask).
  void EditTask(int Index, const std::wstring& MainProgram, TPoint ErrorPlace);

  // Checks the enabled folders' tasks and starts a watch for each usable
  // one; Interval is the value of the interval controls (-1 on demand).
  // False, with the error reported, when no watch started.
  bool StartMonitoring(int Interval);
  // Stops the watches; runs the final backup of the pending files and
  // waits for every backup thread (a wait for copies already running is
  // logged first, as in FinishBackups).
  void StopMonitoring();
  // Waits for the backup threads still running without a final run and
  // frees the watches (ending without background).
  void FinishBackups();
  // The countdown's one-second step.
  void Tick();
  // "SentrelForce": a request (wParam not 0) or its withdrawal; the answer.
  LRESULT ForceRequest(WPARAM W);
  // OnError of the watches.
  void WatchError(TDirectoryWatch* Sender, int ErrorCode, const std::wstring& Message);
  // The hint about the destination that was missing most often, when that
  // count is above Limit.
  void ShowDestinationWarning(int Limit);

  // The status dialog's text: the watched folders, numbered.
  std::wstring InfoText() const;
  // The pending files of every enabled folder as "nn: name"; "No files"
  // when none are pending.
  void ListPendingFiles(TStringList& List) const;

  // ---- notification icon ----
  // Added with the icon of TbStatus, with a balloon (at hiding).
  void AddIcon();
  // The taskbar was created again: the icon, when there was one, with the
  // current state and tip.
  void TaskbarCreated();
  void DeleteIcon();
  bool IconShown() const { return FIconShown; }
  // The tip: ProgVersName, then the status lines while monitoring.
  const std::wstring& Tip() const { return FTip; }

  // The folder's label in the list (number counting from 1).
  std::function<std::wstring(int Number)> OnFolderLabel;

 private:
  void LogError(int Number, const std::wstring& Message);
  // A thread posts its last error before it ends, so WatchError may come
  // too early to see the end: every tick looks for ended threads as well.
  void CheckWatches();
  // Starts a watch whose thread has ended again, or marks its folder
  // invalid with a log line: the folder is gone; it ended again before the
  // next tick (Message); it does not start (the start's error).
  void RestartWatch(TDirectoryWatch* Sender, const std::wstring& Message);
  void SetIdle();
  // A log line before a wait for backup threads that still copy.
  void AnnounceWait();
  // An error of a task file that CheckTaskFile found unusable.
  void ReportTaskFile(TTaskCheck Check, const std::wstring& FileName);
  // The log line of a task file that CheckTaskFile found unusable.
  void LogTaskCheck(TTaskCheck Check, const std::wstring& FileName);
  bool FMonitoring = false;
  bool FIconShown = false;
  // Watches started again since the last tick.
  std::vector<TDirectoryWatch*> FRestarted;
  std::wstring FTip;
};
