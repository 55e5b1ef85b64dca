// Recording doubles of the Task Scheduler seams (scheduling/SchedSeams.h),
// for the tests of the scheduling library and of the programs that use it.
//
// Every call is written to a shared log as Object.call(arguments), for
// example Settings.put_Priority(7) or Root.DeleteTask("Weekly", 0); texts
// are quoted, variants show their type. Fail names calls that raise
// EOleSysError with a chosen HRESULT instead: by name ("Triggers.Remove")
// or by name and arguments ("Tasks.Item(2)"). Tests set and read the
// scheduler's raw values (ISO texts, integers, VARIANT_BOOL -1/0) in the
// public fields.
//
// Header only, so that every test executable can include it.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/com/ComUtils.h"
#include "scheduling/SchedSeams.h"

#include <winsvc.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scheddouble {

// One log is shared through TLog by a service, its folders, tasks and definitions, so calls on
// different objects stand in one sequence and a test can check their order. An entry in Fail stays
// in force until the test erases it: the call fails each time, not once.
struct TCallLog {
  std::vector<std::wstring> Calls;
  std::map<std::wstring, HRESULT> Fail;

  // Records the call, then raises when it was chosen to fail.
  void Call(const std::wstring& Name, const std::wstring& Args = L"") {
    // The text built here is also the key for Fail, so a key with arguments must match it exactly,
    // get_ and separators included: Item(2) on a task list is "Tasks.get_Item(2)", and a call
    // without arguments ends in "()".
    const std::wstring call = Name + L"(" + Args + L")";
    // Recorded before the lookup, so a call that is made to fail still appears in the log.
    Calls.push_back(call);
    for (const std::wstring& key : {call, Name}) {
      const auto f = Fail.find(key);
      // The presence of the entry decides, not its value: an entry holding S_OK raises too.
      if (f != Fail.end()) throw EOleSysError(f->second);
    }
  }
  // The calls recorded since the last Take, which forgets them.
  std::vector<std::wstring> Take() { return std::exchange(Calls, {}); }
};

using TLog = std::shared_ptr<TCallLog>;

// Quotes inside the text are not doubled or escaped; an expected log line must contain them as
// they are.
inline std::wstring Quote(const std::wstring& S) { return L"\"" + S + L"\""; }

// Keeps apart the ways of passing nothing: an unset variant shows as empty, a null one as null and
// an empty string as "". The type is part of the text for numbers, so 5 passed as VT_I4 (5:I4)
// does not match 5 passed as another integer type.
inline std::wstring Show(const TVariant& V) {
  switch (V.Type()) {
    case VT_EMPTY: return L"empty";
    case VT_NULL: return L"null";
    case VT_BSTR: return Quote(V.ToString());
    case VT_I4: return V.ToString() + L":I4";
    default: return V.ToString() + L":vt" + std::to_wstring(V.Type());
  }
}

// ---- names of the properties ----

inline const wchar_t* PropName(TRegInfoProp P) {
  // The enum value is the index, here and in the overloads below, so the names must stand in the
  // order of the enum. A property added there needs its name at the same position, or the log
  // names the wrong property or the read runs past the array.
  static const wchar_t* const names[] = {L"Author", L"Description", L"Documentation", L"Date"};
  return names[static_cast<int>(P)];
}
inline const wchar_t* PropName(TPrincipalProp P) {
  static const wchar_t* const names[] = {L"DisplayName", L"GroupId", L"Id", L"UserId", L"LogonType", L"RunLevel"};
  return names[static_cast<int>(P)];
}
inline const wchar_t* PropName(TSettingsProp P) {
  static const wchar_t* const names[] = {
      L"AllowDemandStart", L"AllowHardTerminate",   L"Compatibility",      L"DeleteExpiredTaskAfter",
      L"DisallowStartIfOnBatteries", L"ExecutionTimeLimit", L"Hidden",   L"MultipleInstances",
      L"Priority",         L"RestartCount",         L"RestartInterval",    L"StartWhenAvailable",
      L"RunOnlyIfIdle",    L"RunOnlyIfNetworkAvailable", L"StopIfGoingOnBatteries", L"WakeToRun"};
  return names[static_cast<int>(P)];
}
inline const wchar_t* PropName(TIdleProp P) {
  static const wchar_t* const names[] = {L"IdleDuration", L"WaitTimeout", L"StopOnIdleEnd", L"RestartOnIdle"};
  return names[static_cast<int>(P)];
}
inline const wchar_t* PropName(TTriggerProp P) {
  // The repetition properties carry a dotted name, and the accessor's prefix goes before the whole
  // of it: reading the interval is logged as Trigger.get_Repetition.Interval().
  static const wchar_t* const names[] = {
      L"Type",          L"Id",          L"Enabled",        L"StartBoundary",   L"EndBoundary",
      L"ExecutionTimeLimit", L"Repetition.Interval", L"Repetition.Duration", L"Repetition.StopAtDurationEnd",
      L"DaysInterval",  L"DaysOfWeek",  L"WeeksInterval",  L"DaysOfMonth",     L"MonthsOfYear",
      L"RunOnLastDayOfMonth", L"WeeksOfMonth", L"RunOnLastWeekOfMonth", L"RandomDelay", L"Delay",
      L"UserId",        L"Subscription"};
  return names[static_cast<int>(P)];
}
inline const wchar_t* PropName(TActionProp P) {
  static const wchar_t* const names[] = {L"Type", L"Id", L"Path", L"Arguments", L"WorkingDirectory"};
  return names[static_cast<int>(P)];
}

// ---- definition level ----

// A part: texts and integers by property; an absent text reads empty, an
// absent integer 0.
template <class TProp, class TBase = TSchedPart<TProp>>
class TPartDouble : public TBase {
 public:
  // Name is the object's part of each log line. Items of one collection share it, so the log alone
  // does not tell the first trigger from the second.
  TPartDouble(TLog Log, std::wstring Name) : FLog(std::move(Log)), FName(std::move(Name)) {}

  std::wstring Text(TProp P) override {
    FLog->Call(FName + L".get_" + PropName(P));
    // Looked up with find, not with [], so that reading adds no entry: a test can still tell from
    // Texts whether a property was ever set.
    const auto t = Texts.find(P);
    return t == Texts.end() ? L"" : t->second;
  }
  void SetText(TProp P, const std::wstring& V) override {
    // The log call comes before the store, so a put that is made to fail leaves the old value in
    // place.
    FLog->Call(FName + L".put_" + PropName(P), Quote(V));
    Texts[P] = V;
  }
  long Int(TProp P) override {
    // Logged in the same form as a text read; a key such as "Settings.get_Priority" in Fail
    // therefore works whichever accessor the code uses.
    FLog->Call(FName + L".get_" + PropName(P));
    const auto i = Ints.find(P);
    return i == Ints.end() ? 0 : i->second;
  }
  void SetInt(TProp P, long V) override {
    FLog->Call(FName + L".put_" + PropName(P), std::to_wstring(V));
    Ints[P] = V;
  }

  // Texts and integers are kept apart: a value stored with SetText is not seen by Int for the same
  // property. Tests that fill these maps directly leave no trace in the log.
  std::map<TProp, std::wstring> Texts;
  std::map<TProp, long> Ints;

 protected:
  TLog FLog;
  std::wstring FName;
};

using TRegInfoDouble = TPartDouble<TRegInfoProp>;
using TPrincipalDouble = TPartDouble<TPrincipalProp>;
using TIdleDouble = TPartDouble<TIdleProp>;
using TTriggerDouble = TPartDouble<TTriggerProp>;
using TActionDouble = TPartDouble<TActionProp>;

class TSettingsDouble : public TPartDouble<TSettingsProp, TSchedSettings> {
 public:
  // Log is copied rather than moved into the base, because the idle part needs it as well.
  TSettingsDouble(TLog Log) : TPartDouble(Log, L"Settings"), Idle(std::make_shared<TIdleDouble>(Log, L"Idle")) {}
  std::shared_ptr<TSchedIdleSettings> IdleSettings() override {
    FLog->Call(L"Settings.get_IdleSettings");
    // The same object each time, so what is written through one call's result is read back through
    // the next.
    return Idle;
  }
  std::shared_ptr<TIdleDouble> Idle;
};

// Triggers or actions: items are made with the type given and named
// "Trigger" or "Action" in the log.
template <class TItem, class TItemDouble, class TTypeProp>
class TCollectionDouble : public TSchedCollection<TItem> {
 public:
  TCollectionDouble(TLog Log, std::wstring Name, std::wstring ItemName)
      : FLog(std::move(Log)), FName(std::move(Name)), FItemName(std::move(ItemName)) {}

  long Count() override {
    FLog->Call(FName + L".get_Count");
    return static_cast<long>(Items.size());
  }
  std::shared_ptr<TItem> Item(long Position) override {
    FLog->Call(FName + L".get_Item", std::to_wstring(Position));
    // Positions count from 1, as in the scheduler's collections: with two items 1 and 2 are valid,
    // 0 and 3 raise E_INVALIDARG. The rejected call has been logged by then.
    if (Position < 1 || Position > static_cast<long>(Items.size())) throw EOleSysError(E_INVALIDARG);
    return Items[static_cast<size_t>(Position - 1)];
  }
  std::shared_ptr<TItem> Create(long Type) override {
    FLog->Call(FName + L".Create", std::to_wstring(Type));
    // The caller gets the stored object itself, so properties set after Create show up in Items.
    return Add(Type);
  }
  void Remove(long Position) override {
    FLog->Call(FName + L".Remove", std::to_wstring(Position));
    if (Position < 1 || Position > static_cast<long>(Items.size())) throw EOleSysError(E_INVALIDARG);
    // The items behind it move up: after removing 1 of three, the former second item is at 1. Code
    // that removes several must go from the last position to the first, or it skips items. An item
    // still held by a caller stays alive.
    Items.erase(Items.begin() + (Position - 1));
  }
  void Clear() override {
    FLog->Call(FName + L".Clear");
    Items.clear();
  }

  // An item of the given type, added without a call being recorded.
  std::shared_ptr<TItemDouble> Add(long Type) {
    auto item = std::make_shared<TItemDouble>(FLog, FItemName);
    // Written straight into the map, so no put_Type appears in the log, while a later read of Type
    // returns the value.
    item->Ints[TTypeProp::Type] = Type;
    Items.push_back(item);
    return item;
  }

  // Kept in position order, Items[0] being position 1, and typed as doubles so that tests reach
  // their Texts and Ints.
  std::vector<std::shared_ptr<TItemDouble>> Items;

 private:
  TLog FLog;
  std::wstring FName, FItemName;
};

using TTriggersDouble = TCollectionDouble<TSchedTrigger, TTriggerDouble, TTriggerProp>;
using TActionsDouble = TCollectionDouble<TSchedAction, TActionDouble, TActionProp>;

class TDefinitionDouble : public TSchedDefinition {
 public:
  // The parts are built from Log, since ALog has been moved from by then; this needs Log to be
  // declared before them. Without an argument the definition gets a log of its own, which suits a
  // test that uses no service.
  explicit TDefinitionDouble(TLog ALog = std::make_shared<TCallLog>())
      : Log(std::move(ALog)),
        RegInfo(std::make_shared<TRegInfoDouble>(Log, L"RegistrationInfo")),
        Principal_(std::make_shared<TPrincipalDouble>(Log, L"Principal")),
        Settings_(std::make_shared<TSettingsDouble>(Log)),
        Triggers_(std::make_shared<TTriggersDouble>(Log, L"Triggers", L"Trigger")),
        Actions_(std::make_shared<TActionsDouble>(Log, L"Actions", L"Action")) {}

  std::shared_ptr<TSchedRegInfo> RegistrationInfo() override {
    Log->Call(L"Definition.get_RegistrationInfo");
    return RegInfo;
  }
  std::shared_ptr<TSchedPrincipal> Principal() override {
    Log->Call(L"Definition.get_Principal");
    return Principal_;
  }
  std::shared_ptr<TSchedSettings> Settings() override {
    Log->Call(L"Definition.get_Settings");
    return Settings_;
  }
  std::shared_ptr<TSchedTriggers> Triggers() override {
    Log->Call(L"Definition.get_Triggers");
    return Triggers_;
  }
  std::shared_ptr<TSchedActions> Actions() override {
    Log->Call(L"Definition.get_Actions");
    return Actions_;
  }
  std::wstring Data() override {
    Log->Call(L"Definition.get_Data");
    return DataText;
  }
  void SetData(const std::wstring& Value) override {
    Log->Call(L"Definition.put_Data", Quote(Value));
    DataText = Value;
  }
  std::wstring XmlText() override {
    Log->Call(L"Definition.get_XmlText");
    // Gives back the text last stored, not one made from the parts: changing a trigger or a
    // setting does not alter it.
    return Xml;
  }
  // As the scheduler: the parts are new objects afterwards (empty ones, as
  // the double parses nothing).
  void SetXmlText(const std::wstring& Value) override {
    Log->Call(L"Definition.put_XmlText", Quote(Value));
    Xml = Value;
    // Parts fetched earlier live on but no longer belong to this definition, so writes through
    // them are lost to it; code under test must fetch them again after setting the XML. DataText
    // is kept.
    RegInfo = std::make_shared<TRegInfoDouble>(Log, L"RegistrationInfo");
    Principal_ = std::make_shared<TPrincipalDouble>(Log, L"Principal");
    Settings_ = std::make_shared<TSettingsDouble>(Log);
    Triggers_ = std::make_shared<TTriggersDouble>(Log, L"Triggers", L"Trigger");
    Actions_ = std::make_shared<TActionsDouble>(Log, L"Actions", L"Action");
  }

  // A program-start action with that path, added without a call recorded.
  std::shared_ptr<TActionDouble> AddExec(const std::wstring& Path) {
    // Type 0 is TASK_ACTION_EXEC, the scheduler's action that starts a program.
    auto a = Actions_->Add(0);
    a->Texts[TActionProp::Path] = Path;
    return a;
  }

  TLog Log;
  std::shared_ptr<TRegInfoDouble> RegInfo;
  std::shared_ptr<TPrincipalDouble> Principal_;
  std::shared_ptr<TSettingsDouble> Settings_;
  std::shared_ptr<TTriggersDouble> Triggers_;
  std::shared_ptr<TActionsDouble> Actions_;
  std::wstring DataText, Xml;
};

// ---- service level ----

class TRegisteredTaskDouble : public TSchedRegisteredTask {
 public:
  // TaskPath is made from the member TaskName, as AName is empty after the move, so TaskName must
  // stay declared before it. A task named Weekly gets the path \Weekly whatever folder holds it,
  // unless the test sets TaskPath.
  TRegisteredTaskDouble(TLog ALog, std::wstring AName, std::shared_ptr<TSchedDefinition> ADefinition)
      : Log(std::move(ALog)), TaskName(std::move(AName)), Def(std::move(ADefinition)), TaskPath(L"\\" + TaskName) {}

  std::wstring Name() override {
    // All tasks log as "Task", so the name is given as the first argument. That also lets Fail
    // pick one task, for example with the key Task.get_State("Weekly").
    Log->Call(L"Task.get_Name", Quote(TaskName));
    return TaskName;
  }
  std::wstring Path() override {
    Log->Call(L"Task.get_Path", Quote(TaskName));
    return TaskPath;
  }
  long State() override {
    Log->Call(L"Task.get_State", Quote(TaskName));
    return TaskState;
  }
  VARIANT_BOOL Enabled() override {
    Log->Call(L"Task.get_Enabled", Quote(TaskName));
    return IsEnabled;
  }
  void SetEnabled(VARIANT_BOOL Value) override {
    // VARIANT_TRUE is -1, so enabling the task Weekly is logged as Task.put_Enabled("Weekly", -1).
    Log->Call(L"Task.put_Enabled", Quote(TaskName) + L", " + std::to_wstring(Value));
    IsEnabled = Value;
  }
  // Run and Stop are recorded and nothing more: TaskState, LastRun and LastResult keep what the
  // test put there.
  void Run(const TVariant& Params) override { Log->Call(L"Task.Run", Quote(TaskName) + L", " + Show(Params)); }
  void Stop(long Flags) override { Log->Call(L"Task.Stop", Quote(TaskName) + L", " + std::to_wstring(Flags)); }
  DATE LastRunTime() override {
    Log->Call(L"Task.get_LastRunTime", Quote(TaskName));
    return LastRun;
  }
  DATE NextRunTime() override {
    Log->Call(L"Task.get_NextRunTime", Quote(TaskName));
    return NextRun;
  }
  long LastTaskResult() override {
    Log->Call(L"Task.get_LastTaskResult", Quote(TaskName));
    return LastResult;
  }
  long NumberOfMissedRuns() override {
    Log->Call(L"Task.get_NumberOfMissedRuns", Quote(TaskName));
    return MissedRuns;
  }
  std::shared_ptr<TSchedDefinition> Definition() override {
    Log->Call(L"Task.get_Definition", Quote(TaskName));
    // The definition itself, not a copy: changes made to it are visible in the task even when it
    // is not registered again.
    return Def;
  }
  std::wstring Xml() override {
    Log->Call(L"Task.get_Xml", Quote(TaskName));
    // Independent of the definition's own Xml; a test that needs both to agree has to set both.
    return XmlText;
  }

  TLog Log;
  std::wstring TaskName;
  // Held by the base type because a folder registers whatever definition it is handed; tests cast
  // it to reach the double's fields.
  std::shared_ptr<TSchedDefinition> Def;
  std::wstring TaskPath, XmlText;
  long TaskState = 3;  // ready
  VARIANT_BOOL IsEnabled = VARIANT_TRUE;
  // As an OLE date, 0 is midnight on 30 December 1899, not an empty value.
  DATE LastRun = 0, NextRun = 0;
  long LastResult = 0, MissedRuns = 0;
  bool Hidden = false;  // not listed by GetTasks
};

template <class TItem, class TItemDouble>
class TListDouble : public TSchedList<TItem> {
 public:
  // Items is taken by value, so the list is a snapshot: tasks or folders added or deleted later
  // change neither Count nor the positions. The elements themselves are shared with the folder.
  TListDouble(TLog Log, std::wstring Name, std::vector<std::shared_ptr<TItemDouble>> Items)
      : FLog(std::move(Log)), FName(std::move(Name)), FItems(std::move(Items)) {}
  long Count() override {
    FLog->Call(FName + L".get_Count");
    return static_cast<long>(FItems.size());
  }
  std::shared_ptr<TItem> Item(long Position) override {
    FLog->Call(FName + L".get_Item", std::to_wstring(Position));
    if (Position < 1 || Position > static_cast<long>(FItems.size())) throw EOleSysError(E_INVALIDARG);
    return FItems[static_cast<size_t>(Position - 1)];
  }

 private:
  TLog FLog;
  std::wstring FName;
  std::vector<std::shared_ptr<TItemDouble>> FItems;
};

// A folder named Name in the log ("Root" for "\").
class TFolderDouble : public TSchedFolder {
 public:
  TFolderDouble(TLog ALog, std::wstring AName, std::wstring APath)
      : Log(std::move(ALog)), FolderName(std::move(AName)), FolderPath(std::move(APath)) {}

  // Calls on the root are logged as Root.GetTask and the like, those on a subfolder under its bare
  // name, without its path.
  std::wstring LogName() const { return FolderName == L"\\" ? L"Root" : FolderName; }

  std::wstring Name() override {
    Log->Call(LogName() + L".get_Name");
    return FolderName;
  }
  std::wstring Path() override {
    Log->Call(LogName() + L".get_Path");
    return FolderPath;
  }
  std::shared_ptr<TSchedList<TSchedRegisteredTask>> GetTasks(long Flags) override {
    Log->Call(LogName() + L".GetTasks", std::to_wstring(Flags));
    std::vector<std::shared_ptr<TRegisteredTaskDouble>> listed;
    // Bit 1 of Flags is TASK_ENUM_HIDDEN. With three tasks, one of them hidden, flags 0 list two
    // and flags 1 list three.
    for (const auto& t : Tasks)
      if (!t->Hidden || (Flags & 1)) listed.push_back(t);
    // The list is called Tasks whichever folder it comes from, so a failure set for
    // "Tasks.get_Item(2)" applies to the second task of any folder's list.
    return std::make_shared<TListDouble<TSchedRegisteredTask, TRegisteredTaskDouble>>(Log, L"Tasks", listed);
  }
  std::shared_ptr<TSchedList<TSchedFolder>> GetFolders(long Flags) override {
    Log->Call(LogName() + L".GetFolders", std::to_wstring(Flags));
    return std::make_shared<TListDouble<TSchedFolder, TFolderDouble>>(Log, L"Folders", Folders);
  }
  std::shared_ptr<TSchedRegisteredTask> GetTask(const std::wstring& Path) override {
    Log->Call(LogName() + L".GetTask", Quote(Path));
    // Hidden is not looked at: a task left out of GetTasks can still be fetched by its name.
    const auto t = Find(Path);
    if (t == Tasks.end()) throw EOleSysError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    return *t;
  }
  std::shared_ptr<TSchedFolder> CreateFolder(const std::wstring& AName, const TVariant& Sddl) override {
    Log->Call(LogName() + L".CreateFolder", Quote(AName) + L", " + Show(Sddl));
    // The root's path already ends in a backslash, so none is added there: Backups below the root
    // becomes \Backups, and Daily below that becomes \Backups\Daily.
    auto f = std::make_shared<TFolderDouble>(Log, AName, FolderPath + (FolderPath == L"\\" ? L"" : L"\\") + AName);
    Folders.push_back(f);
    return f;
  }
  void DeleteFolder(const std::wstring& AName, long Flags) override {
    Log->Call(LogName() + L".DeleteFolder", Quote(AName) + L", " + std::to_wstring(Flags));
    // Searches the direct subfolders by name, ignoring case; a path such as \Backups finds nothing
    // here.
    const auto f = std::find_if(Folders.begin(), Folders.end(),
                                [&](const auto& F) { return AnsiSameText(F->FolderName, AName); });
    if (f == Folders.end()) throw EOleSysError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    Folders.erase(f);
  }
  void DeleteTask(const std::wstring& AName, long Flags) override {
    Log->Call(LogName() + L".DeleteTask", Quote(AName) + L", " + std::to_wstring(Flags));
    const auto t = Find(AName);
    if (t == Tasks.end()) throw EOleSysError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Takes the task out of the folder only; a task double the test or the code still holds
    // remains usable.
    Tasks.erase(t);
  }
  // Records the definition as Definition#n, n counting the definitions
  // registered here; an existing task of the name is replaced in place.
  std::shared_ptr<TSchedRegisteredTask> RegisterTaskDefinition(
      const std::wstring& APath, const std::shared_ptr<TSchedDefinition>& Definition, long Flags,
      const TVariant& UserId, const TVariant& Password, long LogonType, const TVariant& Sddl) override {
    // Stored before the call is logged, so that the number in the log counts this definition: the
    // first is Definition#1 and is found at Registered[0]. When the call is made to fail, the
    // definition stays in Registered but no task is added.
    Registered.push_back(Definition);
    Log->Call(LogName() + L".RegisterTaskDefinition",
              Quote(APath) + L", Definition#" + std::to_wstring(Registered.size()) + L", " + std::to_wstring(Flags) +
                  L", " + Show(UserId) + L", " + Show(Password) + L", " + std::to_wstring(LogonType) + L", " +
                  Show(Sddl));
    // The new task starts with the default state and run times, even when it replaces one; the
    // replaced double keeps its values but is no longer in the folder.
    auto task = std::make_shared<TRegisteredTaskDouble>(Log, APath, Definition);
    task->Hidden = !ListNewTasks;
    // Replacing in place keeps the task's position in later lists, which a test with fixed
    // positions relies on.
    const auto t = Find(APath);
    if (t != Tasks.end())
      *t = task;
    else
      Tasks.push_back(task);
    return task;
  }

  // A task of that name over a new definition double with one program-start
  // action of that path (none when empty); no call is recorded.
  std::shared_ptr<TRegisteredTaskDouble> AddTask(const std::wstring& TaskName, const std::wstring& Program = L"") {
    // The definition shares the folder's log, so calls on a task prepared here are recorded from
    // then on.
    auto def = std::make_shared<TDefinitionDouble>(Log);
    if (!Program.empty()) def->AddExec(Program);
    auto task = std::make_shared<TRegisteredTaskDouble>(Log, TaskName, def);
    Tasks.push_back(task);
    return task;
  }

  TLog Log;
  std::wstring FolderName, FolderPath;
  std::vector<std::shared_ptr<TRegisteredTaskDouble>> Tasks;
  std::vector<std::shared_ptr<TFolderDouble>> Folders;
  // Pointers, not copies: a definition changed after its registration shows the later values here
  // too.
  std::vector<std::shared_ptr<TSchedDefinition>> Registered;
  bool ListNewTasks = true;  // False: tasks registered from now on are not listed

 private:
  std::vector<std::shared_ptr<TRegisteredTaskDouble>>::iterator Find(const std::wstring& AName) {
    // Ignores case and compares the whole text with the task's name: "weekly" finds Weekly,
    // "\Weekly" does not. The iterator must be used before Tasks is changed, since adding or
    // erasing can invalidate it.
    return std::find_if(Tasks.begin(), Tasks.end(), [&](const auto& T) { return AnsiSameText(T->TaskName, AName); });
  }
};

class TServiceDouble : public TSchedService {
 public:
  // The root has the backslash as both name and path; LogName and CreateFolder test for exactly
  // that text.
  explicit TServiceDouble(TLog ALog) : Log(std::move(ALog)), Root(std::make_shared<TFolderDouble>(Log, L"\\", L"\\")) {}

  void Connect(const TVariant& Server, const TVariant& User, const TVariant& Domain,
               const TVariant& Password) override {
    // Connecting changes nothing in the double, and the other calls work without it; whether the
    // code connects first can be seen from the order in the log.
    Log->Call(L"Service.Connect", Show(Server) + L", " + Show(User) + L", " + Show(Domain) + L", " + Show(Password));
  }
  std::shared_ptr<TSchedFolder> GetFolder(const std::wstring& Path) override {
    Log->Call(L"Service.GetFolder", Quote(Path));
    if (Path == L"\\") return Root;
    // Looks at the folders directly below the root and compares full paths: \Backups is found,
    // while \Backups\Daily raises the not-found error.
    for (const auto& f : Root->Folders)
      if (AnsiSameText(f->FolderPath, Path)) return f;
    throw EOleSysError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  }
  std::shared_ptr<TSchedDefinition> NewTask(long Flags) override {
    Log->Call(L"Service.NewTask", std::to_wstring(Flags));
    auto def = std::make_shared<TDefinitionDouble>(Log);
    // Kept so that a test can inspect what the code put into a definition, also when it was never
    // registered.
    NewDefinitions.push_back(def);
    return def;
  }

  TLog Log;
  std::shared_ptr<TFolderDouble> Root;
  std::vector<std::shared_ptr<TDefinitionDouble>> NewDefinitions;
};

// The system: installed while it lives. ServiceStates answers by service
// name (lower case); others read 0.
class TSchedulerApiDouble : public TTaskSchedulerApi {
 public:
  TSchedulerApiDouble()
      : Log(std::make_shared<TCallLog>()), Service(std::make_shared<TServiceDouble>(Log)),
        FPrevious(SetTaskSchedulerApi(this)) {}
  // Puts back the API that was in place before. Nested doubles must therefore end in reverse
  // order, or a later destructor reinstalls one that is already gone.
  ~TSchedulerApiDouble() override { SetTaskSchedulerApi(FPrevious); }
  // The installed pointer is the address of this object; a copy's destructor would restore the
  // previous API while the original is still in use.
  TSchedulerApiDouble(const TSchedulerApiDouble&) = delete;
  TSchedulerApiDouble& operator=(const TSchedulerApiDouble&) = delete;

  HRESULT InitializeSecurity(LONG AuthnServices, DWORD AuthnLevel, DWORD ImpLevel, DWORD Capabilities) override {
    // By default the first call returns S_OK and later ones RPC_E_TOO_LATE. A failure set in Fail
    // is raised before SecurityResult is used up, so the prepared result is left for the next
    // call.
    Log->Call(L"CoInitializeSecurity", std::to_wstring(AuthnServices) + L", " + std::to_wstring(AuthnLevel) + L", " +
                                           std::to_wstring(ImpLevel) + L", " + std::to_wstring(Capabilities));
    // COM takes the first call of a process only.
    return std::exchange(SecurityResult, RPC_E_TOO_LATE);
  }
  BYTE ServiceState(const std::wstring& Machine, const std::wstring& AService) override {
    Log->Call(L"ServiceState", Quote(Machine) + L", " + Quote(AService));
    // The machine is logged but plays no part in the answer: a service has the same state on each
    // machine.
    const auto s = ServiceStates.find(AnsiLowerCase(AService));
    return s == ServiceStates.end() ? 0 : s->second;
  }
  std::shared_ptr<TSchedService> CreateService(const std::wstring& Machine) override {
    Log->Call(L"CreateService", Quote(Machine));
    // The same service for each call and machine, so folders and tasks set up by the test are
    // still there when the code creates the service again.
    return Service;
  }

  TLog Log;
  std::shared_ptr<TServiceDouble> Service;
  std::shared_ptr<TFolderDouble>& Root() { return Service->Root; }
  HRESULT SecurityResult = S_OK;  // of the next InitializeSecurity
  // The scheduler's own service counts as running unless the test changes or erases this entry.
  std::map<std::wstring, BYTE> ServiceStates{{L"schedule", SERVICE_RUNNING}};

 private:
  // Not owned: it is kept to be put back, never deleted here.
  TTaskSchedulerApi* FPrevious;
};

}  // namespace scheddouble
