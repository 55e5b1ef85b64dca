// The two seams under the Task Scheduler wrapper (WinTask.h).
//
// Service level: the system around the scheduler (COM security, the state
// of a Windows service) and the scheduler's service, folders, task lists
// and registered tasks. Definition level: one small interface per part of a
// task definition (registration info, principal, settings, idle settings,
// triggers, actions) with the definition's own Data and XmlText.
//
// Both hold the scheduler's raw values: ISO 8601 texts, integers and
// VARIANT_BOOL (-1 true, 0 false), so that every conversion and rule of the
// wrapper sits above them. A failing call raises EOleSysError with the
// scheduler's HRESULT. Objects are shared like the COM objects they stand
// for: whoever keeps one keeps it alive.
//
// The programs use the COM implementation (SchedCom.h); tests install the
// recording doubles of scheduling/tests through SetTaskSchedulerApi or hand
// a definition double to TWinTask.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/com/ComUtils.h"

#include <memory>
#include <string>

// ---- definition level ----

enum class TRegInfoProp { Author, Description, Documentation, Date };
enum class TPrincipalProp { DisplayName, GroupId, Id, UserId, LogonType, RunLevel };
enum class TSettingsProp {
  AllowDemandStart,
  AllowHardTerminate,
  Compatibility,
  DeleteExpiredTaskAfter,
  DisallowStartIfOnBatteries,
  ExecutionTimeLimit,
  Hidden,
  MultipleInstances,
  Priority,
  RestartCount,
  RestartInterval,
  StartWhenAvailable,
  RunOnlyIfIdle,
  RunOnlyIfNetworkAvailable,
  StopIfGoingOnBatteries,
  WakeToRun,
};
enum class TIdleProp { IdleDuration, WaitTimeout, StopOnIdleEnd, RestartOnIdle };
// Repetition* are the properties of the trigger's repetition pattern; the
// ones after them belong to the per-type trigger interfaces.
enum class TTriggerProp {
  Type,
  Id,
  Enabled,
  StartBoundary,
  EndBoundary,
  ExecutionTimeLimit,
  RepetitionInterval,
  RepetitionDuration,
  RepetitionStopAtDurationEnd,
  DaysInterval,
  DaysOfWeek,
  WeeksInterval,
  DaysOfMonth,
  MonthsOfYear,
  RunOnLastDayOfMonth,
  WeeksOfMonth,
  RunOnLastWeekOfMonth,
  RandomDelay,
  Delay,
  UserId,
  Subscription,
};
// Path, Arguments and WorkingDirectory are those of a program-start action.
enum class TActionProp { Type, Id, Path, Arguments, WorkingDirectory };

// One part of a definition. Texts are read and written with Text/SetText,
// numbers, enumerations and VARIANT_BOOLs with Int/SetInt; asking a property
// in the other form is a fault of the caller (E_INVALIDARG).
template <class TProp>
class TSchedPart {
 public:
  virtual ~TSchedPart() = default;
  virtual std::wstring Text(TProp Prop) = 0;
  virtual void SetText(TProp Prop, const std::wstring& Value) = 0;
  virtual long Int(TProp Prop) = 0;
  virtual void SetInt(TProp Prop, long Value) = 0;
};

using TSchedRegInfo = TSchedPart<TRegInfoProp>;
using TSchedPrincipal = TSchedPart<TPrincipalProp>;
using TSchedIdleSettings = TSchedPart<TIdleProp>;
using TSchedTrigger = TSchedPart<TTriggerProp>;
using TSchedAction = TSchedPart<TActionProp>;

class TSchedSettings : public TSchedPart<TSettingsProp> {
 public:
  virtual std::shared_ptr<TSchedIdleSettings> IdleSettings() = 0;
};

// The triggers or actions of a definition; positions are 1-based.
template <class TItem>
class TSchedCollection {
 public:
  virtual ~TSchedCollection() = default;
  virtual long Count() = 0;
  virtual std::shared_ptr<TItem> Item(long Position) = 0;
  // A new item of the scheduler's type value, added at the end.
  virtual std::shared_ptr<TItem> Create(long Type) = 0;
  virtual void Remove(long Position) = 0;
  virtual void Clear() = 0;
};

using TSchedTriggers = TSchedCollection<TSchedTrigger>;
using TSchedActions = TSchedCollection<TSchedAction>;

class TSchedDefinition {
 public:
  virtual ~TSchedDefinition() = default;
  virtual std::shared_ptr<TSchedRegInfo> RegistrationInfo() = 0;
  virtual std::shared_ptr<TSchedPrincipal> Principal() = 0;
  virtual std::shared_ptr<TSchedSettings> Settings() = 0;
  virtual std::shared_ptr<TSchedTriggers> Triggers() = 0;
  virtual std::shared_ptr<TSchedActions> Actions() = 0;
  virtual std::wstring Data() = 0;
  virtual void SetData(const std::wstring& Value) = 0;
  virtual std::wstring XmlText() = 0;
  // Replaces the whole definition: parts taken before are void.
  virtual void SetXmlText(const std::wstring& Value) = 0;
};

// ---- service level ----

class TSchedRegisteredTask {
 public:
  virtual ~TSchedRegisteredTask() = default;
  virtual std::wstring Name() = 0;
  virtual std::wstring Path() = 0;
  virtual long State() = 0;  // TASK_STATE
  virtual VARIANT_BOOL Enabled() = 0;
  virtual void SetEnabled(VARIANT_BOOL Value) = 0;
  virtual void Run(const TVariant& Params) = 0;  // the running task is released at once
  virtual void Stop(long Flags) = 0;
  virtual DATE LastRunTime() = 0;
  virtual DATE NextRunTime() = 0;
  virtual long LastTaskResult() = 0;
  virtual long NumberOfMissedRuns() = 0;
  virtual std::shared_ptr<TSchedDefinition> Definition() = 0;
  virtual std::wstring Xml() = 0;
};

// An enumeration's result; positions are 1-based.
template <class TItem>
class TSchedList {
 public:
  virtual ~TSchedList() = default;
  virtual long Count() = 0;
  virtual std::shared_ptr<TItem> Item(long Position) = 0;
};

class TSchedFolder {
 public:
  virtual ~TSchedFolder() = default;
  virtual std::wstring Name() = 0;
  virtual std::wstring Path() = 0;
  virtual std::shared_ptr<TSchedList<TSchedRegisteredTask>> GetTasks(long Flags) = 0;
  virtual std::shared_ptr<TSchedList<TSchedFolder>> GetFolders(long Flags) = 0;
  // The registered task of that path (a name in this folder).
  virtual std::shared_ptr<TSchedRegisteredTask> GetTask(const std::wstring& Path) = 0;
  virtual std::shared_ptr<TSchedFolder> CreateFolder(const std::wstring& Name, const TVariant& Sddl) = 0;
  virtual void DeleteFolder(const std::wstring& Name, long Flags) = 0;
  virtual void DeleteTask(const std::wstring& Name, long Flags) = 0;
  // Definition: one that the service made (NewTask, a registered task's).
  virtual std::shared_ptr<TSchedRegisteredTask> RegisterTaskDefinition(
      const std::wstring& Path, const std::shared_ptr<TSchedDefinition>& Definition, long Flags,
      const TVariant& UserId, const TVariant& Password, long LogonType, const TVariant& Sddl) = 0;
};

class TSchedService {
 public:
  virtual ~TSchedService() = default;
  virtual void Connect(const TVariant& Server, const TVariant& User, const TVariant& Domain,
                       const TVariant& Password) = 0;
  virtual std::shared_ptr<TSchedFolder> GetFolder(const std::wstring& Path) = 0;
  virtual std::shared_ptr<TSchedDefinition> NewTask(long Flags) = 0;
};

// The system's side: the default implementation calls it.
class TTaskSchedulerApi {
 public:
  virtual ~TTaskSchedulerApi() = default;
  // CoInitializeSecurity for this process with no descriptor, service list
  // or authentication list and no reserved values; its HRESULT.
  virtual HRESULT InitializeSecurity(LONG AuthnServices, DWORD AuthnLevel, DWORD ImpLevel,
                                     DWORD Capabilities);
  // Low byte of a Windows service's current state (1 stopped, 4 running,
  // ...); 0 when the service manager, the service or its status cannot be
  // opened or read. An empty Machine is the local machine.
  virtual BYTE ServiceState(const std::wstring& Machine, const std::wstring& Service);
  // The scheduler's service object, in process (empty Machine) or on the
  // named machine; raises EOleSysError.
  virtual std::shared_ptr<TSchedService> CreateService(const std::wstring& Machine);
};

TTaskSchedulerApi& TaskSchedulerApi();
// Installs another implementation (nullptr: the system's); returns the previous.
TTaskSchedulerApi* SetTaskSchedulerApi(TTaskSchedulerApi* Api);
