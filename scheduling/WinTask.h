// The Task Scheduler 2.0 object model of the programs: the connection
// (TWinTaskScheduler), the root folder with its registered tasks and
// subfolders, task definitions with their triggers, actions and settings,
// and the texts of dates, durations and triggers.
//
// Seams: every object holds a seam object of SchedSeams.h where the
// scheduler's interface would be, and all conversions and rules live here,
// above the seams. The programs get the COM implementation (SchedCom.h);
// tests install the recording doubles of scheduling/tests. Raw values cross
// the seams as the scheduler has them: ISO 8601 texts, integers,
// VARIANT_BOOL -1/0.
//
// Ownership: the scheduler owns its folder, a folder its registered tasks
// and subfolders, a registered task its definition wrapper, a TWinTask its
// settings wrapper and wrapper collections; seam objects are shared like the
// COM references they stand for. A refresh replaces the objects below it, so
// callers keep indexes, not references, across RegisterTask, DeleteTask and
// the folder operations. The settings wrapper takes its idle settings on
// first use and TWinTask::Refresh takes the settings anew, so no wrapper
// outlives a definition replaced through XmlText.
//
// What Wine (8) lacks: it cannot count a folder's tasks (E_NOTIMPL, which
// a folder takes as an empty list) and reports state 3 for every task;
// Run, Stop, the next run time, the last result, logon type, run level,
// idle settings, Data and the trigger and action collections' Count, Item
// and Remove answer E_NOTIMPL; it keeps neither a task's Enabled nor the
// principal's user, makes only daily triggers (whose Type and Repetition
// answer E_NOTIMPL) and exec actions, keeps neither, and its type library
// declares none of the per-type triggers of TaskSchedApi.h. Those parts
// are tested through the doubles.
//
// A connection and everything read through it belong to the thread that
// made it (COM objects stay in the apartment that made them): the main
// thread, in the apartment the main block initialises, or the work of a
// TSchedulerCheck (SchedulerCheck.h), which releases it before it returns.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/com/ComUtils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Threads.h"
#include "scheduling/SchedSeams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- dates, durations and trigger texts ----

// The result of IsoToDateTime. Zone is the designator as written ("Z",
// "+02:00") when it is one; HasZone is True whenever text followed the
// seconds.
struct TIsoDateTime {
  TDateTime Value = 0;
  bool HasZone = false;
  std::wstring Zone;
};

// Reads the next decimal number of S and removes everything up to its end;
// 0 (and S emptied) when S holds no digit. Only the low 16 bits are kept.
uint16_t CutNextNumber(std::wstring& S);
// yyyy-mm-ddThh:nn:ss[zone]; the value is the clock time as written.
// Invalid dates give (0, False).
TIsoDateTime IsoToDateTime(const std::wstring& Text);
TDateTime IsoDateTimeValue(const std::wstring& Text);
// Empty for values below 1. With AddZone, Zone is appended when given,
// else the local zone's offset valid at DateTime ("Z" for 0).
std::wstring DateTimeToIso(bool AddZone, TDateTime DateTime, const std::wstring& Zone = L"");
// P[nD][T[nH][nM][nS]] (letter case ignored); anything else reads 0, or
// the parts read up to it.
uint32_t DurationToSeconds(const std::wstring& Text);
// P{d}D and T{h}H{m}M{s}S with the non-zero parts; empty for 0.
std::wstring SecondsToDuration(uint32_t Seconds);
// The locale's date and time; empty before 1 January 2000.
std::wstring DateTimeToText(TDateTime DateTime);

// Minutes east of UTC of the local zone at a local date-time. Tests replace
// it through SetUtcOffsetFunc (an empty function restores the system's,
// which follows the daylight-saving rule of that date); the previous one is
// returned.
using TUtcOffsetFunc = std::function<int(TDateTime LocalTime)>;
TUtcOffsetFunc SetUtcOffsetFunc(TUtcOffsetFunc Func);
int UtcOffsetAt(TDateTime LocalTime);

// Pieces of TWinTaskTrigger::TriggerString.
std::wstring TimeText(TDateTime DateTime);
std::wstring CountText(const std::wstring& Singular, const std::wstring& PluralFmt, uint32_t N);
// "every ..." with the largest non-zero unit of Seconds.
std::wstring IntervalText(uint32_t Seconds);
// The same span without "every" ("12 hours").
std::wstring SpanText(uint32_t Seconds);
std::wstring DaysOfWeekText(int Mask);
std::wstring WeeksOfMonthText(int Mask);
std::wstring DaysOfMonthText(int Mask);
std::wstring MonthsText(int Mask);

// ---- enumerations ----

enum TWinTaskCompatibility { tcAT, tcXP, tcVista, tcWin7, tcWin10 };
enum TMultipleInstances { miParallel, miQueue, miIgnoreNew, miStopExisting };
enum TWinTaskActionType { taExec, taCom, taMail, taMessage };
enum TWinTaskTriggerType {
  ttEvent,
  ttTime,
  ttDaily,
  ttWeekly,
  ttMonthly,
  ttMonthlyDow,
  ttIdle,
  ttRegistration,
  ttBoot,
  ttLogon,
  ttSessionStateChange,
  ttCustom,
};
enum TLogonType { ltNone, ltPassword, ltS4U, ltToken, ltGroup, ltService, ltTokenPassword };
enum TWinTaskStatus { tsUnknown, tsReady, tsQueued, tsRunning, tsDisabled };

// An index outside a list.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// ---- task definitions ----

class TWinTask;

class TWinTaskAction {
 public:
  TWinTaskAction(int Index, std::shared_ptr<TSchedAction> Action);
  TSchedAction& TaskAction() const { return *pAction; }
  int Index() const { return FIndex; }

  TWinTaskActionType ActionType() const;  // read anew each time
  std::wstring ActionTypeAsString() const;
  std::wstring Id() const;
  void SetId(const std::wstring& Value);
  // Program-start actions only (EOleSysError E_NOINTERFACE on others).
  std::wstring Path() const;  // one level of double quotes removed
  void SetPath(const std::wstring& Value);
  std::wstring Arguments() const;
  void SetArguments(const std::wstring& Value);
  std::wstring WorkingDirectory() const;
  void SetWorkingDirectory(const std::wstring& Value);

 private:
  friend class TWinTaskActions;
  void SetTaskAction(std::shared_ptr<TSchedAction> Value);
  std::shared_ptr<TSchedAction> pAction;
  TWinTaskActionType FActionType = taExec;
  int FIndex;
};

class TWinTaskActions {
 public:
  explicit TWinTaskActions(TWinTask& ATask) : FTask(ATask) {}
  TWinTaskAction& New(TWinTaskActionType AActionType);
  // Wraps an action of the definition; the definition is not changed.
  TWinTaskAction& Add(std::shared_ptr<TSchedAction> AAction);
  void ClearAll();
  void Remove(int AIndex);
  int Count() const { return static_cast<int>(FItems.size()); }
  TWinTaskAction& Items(int Index) const;
  void Reset() { FItems.clear(); }  // the wrappers only

 private:
  TWinTask& FTask;
  std::vector<std::unique_ptr<TWinTaskAction>> FItems;
};

class TWinTaskTrigger {
 public:
  TWinTaskTrigger(int Index, std::shared_ptr<TSchedTrigger> Trigger);
  TSchedTrigger& TaskTrigger() const { return *pTrigger; }
  int Index() const { return FIndex; }

  TWinTaskTriggerType TriggerType() const { return FTriggerType; }
  std::wstring TriggerTypeAsString() const;
  std::wstring TriggerString() const;
  std::wstring Id() const;
  void SetId(const std::wstring& Value);
  bool Enabled() const;
  void SetEnabled(bool Value);
  // Local clock time as written in the boundary; 0 when unset or unreadable.
  TDateTime StartTime() const;
  void SetStartTime(TDateTime Value);
  TDateTime EndTime() const;
  void SetEndTime(TDateTime Value);
  // The start boundary carried a zone designator when the trigger was
  // taken; writes of StartTime and EndTime then carry that designator (or,
  // when set here, the offset valid at the written time).
  bool UseTimeZone() const { return FTimeZone; }
  void SetUseTimeZone(bool Value) { FTimeZone = Value; }

  // Seconds.
  uint32_t ExecutionTimeLimit() const;
  void SetExecutionTimeLimit(uint32_t Value);
  uint32_t Interval() const;
  void SetInterval(uint32_t Value);
  uint32_t Duration() const;
  void SetDuration(uint32_t Value);
  bool StopAtDurationEnd() const;
  void SetStopAtDurationEnd(bool Value);
  // Setting the end, the time limit, the repetition or a delay to none
  // (0, False) writes nothing while the trigger holds none: a new trigger
  // carries only what was set (Wine's daily trigger implements none of them
  // and refuses even the empty values; Windows reads a missing one as none).

  // Of some trigger types only: on others they read 0, False or empty and
  // ignore writes, without a call.
  int DaysInterval() const;  // daily; writes > 0
  void SetDaysInterval(int Value);
  int DaysOfWeek() const;  // weekly, monthly day-of-week; bit 0 Sunday; writes 1..127
  void SetDaysOfWeek(int Value);
  int WeeksInterval() const;  // weekly; writes > 0
  void SetWeeksInterval(int Value);
  int DaysOfMonth() const;  // monthly; bit 31 the last day; writes non-zero
  void SetDaysOfMonth(int Value);
  int MonthsOfYear() const;  // monthly, monthly day-of-week; writes 1..4095
  void SetMonthsOfYear(int Value);
  bool RunOnLastDayOfMonth() const;  // monthly
  void SetRunOnLastDayOfMonth(bool Value);
  int WeeksOfMonth() const;  // monthly day-of-week; reads bit 4 for the last week; writes 1..31
  void SetWeeksOfMonth(int Value);
  bool RunOnLastWeekOfMonth() const;  // monthly day-of-week
  void SetRunOnLastWeekOfMonth(bool Value);
  uint32_t RandomDelay() const;  // time, daily, weekly, monthly, monthly day-of-week
  void SetRandomDelay(uint32_t Value);
  uint32_t Delay() const;  // event, boot, logon
  void SetDelay(uint32_t Value);
  std::wstring LogonUserId() const;  // logon
  void SetLogonUserId(const std::wstring& Value);
  std::wstring Subscription() const;  // event
  void SetSubscription(const std::wstring& Value);

  // StartTime now (local), LogonUserId AUserId.
  void SetToDefault(const std::wstring& AUserId);

 private:
  friend class TWinTaskTriggers;
  void SetTaskTrigger(std::shared_ptr<TSchedTrigger> Value);
  bool Is(std::initializer_list<TWinTaskTriggerType> Types) const;
  std::wstring Boundary(TDateTime Value) const;
  // Writes Value, unless it is empty and so is the trigger's (unreadable
  // counts as empty).
  void SetTextUnlessNone(TTriggerProp Prop, const std::wstring& Value);
  std::shared_ptr<TSchedTrigger> pTrigger;
  TWinTaskTriggerType FTriggerType = ttCustom;
  bool FTimeZone = false;
  std::wstring FZone;  // the designator read from the start boundary
  int FIndex;
};

class TWinTaskTriggers {
 public:
  explicit TWinTaskTriggers(TWinTask& ATask) : FTask(ATask) {}
  TWinTaskTrigger& New(TWinTaskTriggerType ATriggerType);
  TWinTaskTrigger& Add(std::shared_ptr<TSchedTrigger> ATrigger);
  void ClearAll();
  void Remove(int AIndex);
  int Count() const { return static_cast<int>(FItems.size()); }
  TWinTaskTrigger& Items(int Index) const;
  void Reset() { FItems.clear(); }

 private:
  TWinTask& FTask;
  std::vector<std::unique_ptr<TWinTaskTrigger>> FItems;
};

class TWinTaskIdleSettings {
 public:
  explicit TWinTaskIdleSettings(std::shared_ptr<TSchedIdleSettings> AIdleSettings);
  uint32_t IdleDuration() const;  // seconds
  void SetIdleDuration(uint32_t Value);
  uint32_t WaitTimeout() const;  // seconds
  void SetWaitTimeout(uint32_t Value);
  bool StopOnIdleEnd() const;
  void SetStopOnIdleEnd(bool Value);
  bool RestartOnIdle() const;
  void SetRestartOnIdle(bool Value);

 private:
  std::shared_ptr<TSchedIdleSettings> pIdleSettings;
};

class TWinTaskSettings {
 public:
  explicit TWinTaskSettings(std::shared_ptr<TSchedSettings> ASettings);
  ~TWinTaskSettings();

  bool AllowDemandStart() const;
  void SetAllowDemandStart(bool Value);
  bool AllowHardTerminate() const;
  void SetAllowHardTerminate(bool Value);
  TWinTaskCompatibility Compatibility() const;
  void SetCompatibility(TWinTaskCompatibility Value);
  // Hours; -1 when not set (writing a negative value removes it).
  int DeleteExpiredTaskAfter() const;
  void SetDeleteExpiredTaskAfter(int Value);
  bool DisallowOnBatteries() const;
  void SetDisallowOnBatteries(bool Value);
  uint32_t ExecutionTimeLimit() const;  // hours; 0 writes no limit
  void SetExecutionTimeLimit(uint32_t Value);
  bool Hidden() const;
  void SetHidden(bool Value);
  // Taken from the settings on first use.
  TWinTaskIdleSettings& IdleSettings();
  TMultipleInstances MultipleInstances() const;
  void SetMultipleInstances(TMultipleInstances Value);
  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority Value);
  uint32_t RestartCount() const;
  void SetRestartCount(uint32_t Value);
  uint32_t RestartInterval() const;  // minutes
  void SetRestartInterval(uint32_t Value);
  bool RunIfMissed() const;
  void SetRunIfMissed(bool Value);
  bool RunOnlyIfIdle() const;
  void SetRunOnlyIfIdle(bool Value);
  bool RunOnlyIfNetwork() const;
  void SetRunOnlyIfNetwork(bool Value);
  bool StopOnBatteries() const;
  void SetStopOnBatteries(bool Value);
  bool WakeToRun() const;
  void SetWakeToRun(bool Value);

 private:
  bool Flag(TSettingsProp P) const;
  void SetFlag(TSettingsProp P, bool Value);
  std::shared_ptr<TSchedSettings> pSettings;
  std::unique_ptr<TWinTaskIdleSettings> FIdleSettings;
};

class TWinTask {
 public:
  explicit TWinTask(std::shared_ptr<TSchedDefinition> ADefinition);
  ~TWinTask();
  TWinTask(const TWinTask&) = delete;
  TWinTask& operator=(const TWinTask&) = delete;

  // Rebuilds the wrappers of triggers, actions and settings from the definition.
  void Refresh();
  TWinTaskAction& NewAction(TWinTaskActionType AActionType);
  // True when removed or AIndex is outside the list; False when the
  // scheduler refused.
  bool DeleteAction(int AIndex);
  TWinTaskTrigger& NewTrigger(TWinTaskTriggerType ATriggerType);
  bool DeleteTrigger(int AIndex);
  // The first program-start action whose path ends with AppFilter
  // (ignoring case), or -1; SelectedAction takes the result.
  int IndexOfApp(const std::wstring& AppFilter);
  int IndexOfNextExecAction(int FromIndex);

  const std::shared_ptr<TSchedDefinition>& Definition() const { return pDefinition; }
  std::wstring Author() const;
  void SetAuthor(const std::wstring& Value);
  std::wstring Description() const;
  void SetDescription(const std::wstring& Value);
  std::wstring Documentation() const;
  void SetDocumentation(const std::wstring& Value);
  TDateTime Date() const;
  void SetDate(TDateTime Value);
  std::wstring DateAsString() const;
  std::wstring DisplayName() const;
  void SetDisplayName(const std::wstring& Value);
  std::wstring GroupId() const;
  void SetGroupId(const std::wstring& Value);
  std::wstring Id() const;
  void SetId(const std::wstring& Value);
  std::wstring UserId() const;
  void SetUserId(const std::wstring& Value);
  TLogonType LogonType() const;
  void SetLogonType(TLogonType Value);
  bool HighestRunLevel() const;
  void SetHighestRunLevel(bool Value);
  std::wstring UserData() const;
  void SetUserData(const std::wstring& Value);
  std::wstring XmlText() const;
  // Replaces the whole definition, then refreshes.
  void SetXmlText(const std::wstring& Value);
  std::wstring CompatibilityAsString() const;

  TWinTaskSettings& Settings() { return *FSettings; }
  int SelectedAction() const { return FSelectedAction; }
  int ActionCount() const { return FActions.Count(); }
  int TriggerCount() const { return FTriggers.Count(); }
  TWinTaskActions& Actions() { return FActions; }
  TWinTaskTriggers& Triggers() { return FTriggers; }
  TWinTaskAction& Actions(int Index) const { return FActions.Items(Index); }
  TWinTaskTrigger& Triggers(int Index) const { return FTriggers.Items(Index); }
  TWinTaskAction& GetAction(int Index) const { return Actions(Index); }
  TWinTaskTrigger& GetTrigger(int Index) const { return Triggers(Index); }

 private:
  friend class TWinTaskActions;
  friend class TWinTaskTriggers;
  std::shared_ptr<TSchedDefinition> pDefinition;
  TWinTaskActions FActions;
  int FSelectedAction = -1;
  TWinTaskTriggers FTriggers;
  std::unique_ptr<TWinTaskSettings> FSettings;
};

// ---- connection, folders and registered tasks ----

class TWinRegisteredTask {
 public:
  explicit TWinRegisteredTask(std::shared_ptr<TSchedRegisteredTask> ARegisteredTask);
  ~TWinRegisteredTask();

  // Reloads the definition's triggers and actions.
  void Refresh();
  void Run();
  void Stop();
  int IndexOfApp(const std::wstring& AppFilter) { return FTask->IndexOfApp(AppFilter); }

  const std::wstring& TaskName() const { return FTaskName; }
  int TaskIndex() const { return FIndex; }
  void SetTaskIndex(int Value) { FIndex = Value; }
  TWinTask& Definition() const { return *FTask; }
  bool Enabled() const;
  void SetEnabled(bool Value);
  TWinTaskStatus Status() const;
  std::wstring StatusAsString() const;
  int LastResult() const;
  TDateTime LastRunTime() const;
  TDateTime NextRunTime() const;
  std::wstring LastRunTimeAsString() const;
  std::wstring NextRunTimeAsString() const;
  int NumberOfMissedRuns() const;
  std::wstring Path() const;
  std::wstring Xml() const;

 private:
  std::shared_ptr<TSchedRegisteredTask> pRegisteredTask;
  std::wstring FTaskName;
  int FIndex = -1;
  std::unique_ptr<TWinTask> FTask;
};

class TWinTaskSubFolder {
 public:
  explicit TWinTaskSubFolder(std::shared_ptr<TSchedFolder> ATaskFolder);
  std::wstring Name() const;
  std::wstring Path() const;

 private:
  std::shared_ptr<TSchedFolder> pTaskFolder;
};

class TWinTaskFolder {
 public:
  explicit TWinTaskFolder(std::shared_ptr<TSchedFolder> ARootFolder);
  ~TWinTaskFolder();

  // Enumerates tasks and subfolders anew; a task or subfolder that cannot
  // be read is left out, a list the scheduler cannot count (E_NOTIMPL) is
  // empty. 0, or the HRESULT of the enumeration that failed.
  HRESULT Refresh();
  int IndexOfTask(const std::wstring& TaskName) const;
  int IndexOfFolder(const std::wstring& FolderName) const;
  // The operations below decide by the scheduler's answer: ErrorCode 0 on
  // success (the index is -1 when the task is not listed afterwards, as
  // hidden ones are), else its HRESULT and text.
  int RegisterTask(const std::wstring& TaskName, TWinTask& ATask, std::wstring Username, std::wstring Password);
  bool DeleteTask(const std::wstring& TaskName);
  int CreateFolder(const std::wstring& AName);
  bool DeleteFolder(const std::wstring& AName);

  TWinRegisteredTask& GetTask(int Index) const;
  TWinTaskSubFolder& GetFolder(int Index) const;
  TWinRegisteredTask& Tasks(int Index) const { return GetTask(Index); }
  TWinTaskSubFolder& Folders(int Index) const { return GetFolder(Index); }

  HRESULT ErrorCode() const { return FErrorCode; }
  const std::wstring& ErrorMessage() const { return FErrMsg; }
  std::wstring FolderName() const;  // empty for the root folder
  std::wstring FolderPath() const;
  int FolderCount() const { return FNumFolders; }
  int NumberOfTasks() const { return FNumTasks; }
  int TaskCount() const { return FNumTasks; }
  // The scheduler's folder (for what the model does not cover, GetTask).
  const std::shared_ptr<TSchedFolder>& RootFolder() const { return pRootFolder; }

 private:
  friend class TWinTaskScheduler;
  void SetError(const EOleSysError& E);
  void ClearError();
  // Runs a change of the scheduler's folder: false with the error kept when
  // it raises, else the lists are read again and the error cleared.
  template <class F>
  bool Change(F&& Call);
  std::shared_ptr<TSchedFolder> pRootFolder;
  std::shared_ptr<TSchedList<TSchedRegisteredTask>> pTaskCollection;
  std::shared_ptr<TSchedList<TSchedFolder>> pTaskFolderCollection;
  int FNumTasks = 0;
  int FNumFolders = 0;
  std::vector<std::unique_ptr<TWinRegisteredTask>> FTasks;
  std::vector<std::unique_ptr<TWinTaskSubFolder>> FFolders;
  std::wstring FErrMsg;
  HRESULT FErrorCode = 0;
};

class TWinTaskScheduler {
 public:
  // Initialises COM security and creates the service; connects nothing.
  TWinTaskScheduler();
  ~TWinTaskScheduler();
  TWinTaskScheduler(const TWinTaskScheduler&) = delete;
  TWinTaskScheduler& operator=(const TWinTaskScheduler&) = delete;

  // Connects the service (EOleSysError when that fails) and opens Path.
  HRESULT Init();
  // Opens Path anew and enumerates it. When the folder cannot be opened the
  // previous folder object stays, holding the failure.
  HRESULT Refresh();
  // A new, unregistered definition for this Windows version.
  std::unique_ptr<TWinTask> NewTask();
  static bool IsRunning();

  const std::wstring& Path() const { return FFolder; }
  HRESULT SetPath(const std::wstring& Value);
  // Null until a folder was opened.
  TWinTaskFolder* TaskFolder() const { return FTaskFolder.get(); }
  HRESULT Result() const { return FResult; }

 private:
  std::shared_ptr<TSchedService> pService;
  std::wstring FFolder = L"\\";
  std::unique_ptr<TWinTaskFolder> FTaskFolder;
  HRESULT FResult = 0;
};

// The scheduler's service object, here or on another machine.
class CoTaskScheduler_ {
 public:
  static std::shared_ptr<TSchedService> Create();
  static std::shared_ptr<TSchedService> CreateRemote(const std::wstring& MachineName);
};

// The suite's code for "Task Scheduler 2.0 is not available" (Windows XP).
constexpr HRESULT TaskSchedulerNotAvailable = static_cast<HRESULT>(0xA0001322);
// SCHED_E_SERVICE_NOT_RUNNING.
constexpr HRESULT TaskSchedulerNotRunning = static_cast<HRESULT>(0x80041315);

// Checks the system, connects and opens the root folder. Scheduler gets the
// object when it was made and connected (also when the folder could not be
// opened: the result tells); otherwise it is left empty. A success code
// means usable.
HRESULT ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler>& Scheduler);
BYTE GetServiceState(const std::wstring& MachineName, const std::wstring& ServiceName);
TWinTaskCompatibility CompatibilityForWindows();
