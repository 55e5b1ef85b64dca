// The declarations of platform/com/TaskSchedApi.h against the system's Task
// Scheduler type library: each interface found by name has our IID, and
// each function found by name sits in the vtable slot we declared.
//
// A trigger of each kind is then made and filled through the COM
// implementation, which calls every property method declared there.
//
// Wine's type library declares none of these interfaces and Wine makes only
// daily triggers: there both checks skip and say so.
// docs/TaskScheduler-Windows-checks.md lists them for a run on Windows.
#include "platform/rtl/Win.h"
#include "platform/com/ComUtils.h"
#include "platform/com/TaskSchedApi.h"
#include "platform/rtl/StrConv.h"
#include "scheduling/WinTask.h"
#include "tools/testsupport/Skips.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The vtable slot of a virtual member function: the Itanium C++ ABI (GCC)
// stores 1 + the byte offset in the vtable in the pointer-to-member.
template <class C, class F>
long Slot(F C::*Method) {
  // The two words of a GCC pointer-to-member: the function part and the adjustment of the object
  // pointer. Only the first is used.
  struct TRep {
    ptrdiff_t Ptr, Adj;
  } rep;
  // Stops the build where a pointer-to-member has another size, since the bytes could then not be
  // read as these two words.
  static_assert(sizeof(Method) == sizeof(rep));
  // Copying the bytes is the defined way to look into the pointer; reading it through a cast
  // pointer would break the aliasing rules.
  std::memcpy(&rep, &Method, sizeof(rep));
  // With 8-byte pointers, byte offset 56 is stored as 57, and (57 - 1) / 8 gives slot 7.
  return static_cast<long>((rep.Ptr - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}

// A property has the same name for reading and writing, so a method is identified by name and kind
// together.
struct TMethod {
  const wchar_t* Name;
  INVOKEKIND Kind;
  // Counted from the start of the whole vtable, inherited methods included, which makes it
  // comparable with the library's offsets.
  long Slot;
};

// Holds what our header says about one interface, by two routes for the IID: the named constant
// and the one bound to the type. The first test compares them with each other, the second compares
// the constant with the library.
struct TInterface {
  const wchar_t* Name;
  IID Iid;
  IID Uuidof;  // what __uuidof gives
  // Only the methods the interface adds itself. IIdleTrigger adds none, so its list is empty and
  // just its IID is checked.
  std::vector<TMethod> Methods;
};

constexpr INVOKEKIND Get = INVOKE_PROPERTYGET, Put = INVOKE_PROPERTYPUT, Call = INVOKE_FUNC;

// Our declarations, slot by slot.
std::vector<TInterface> Declared() {
  // The slots are taken from the declarations themselves, so moving, adding or removing a virtual
  // method in the header changes these numbers without an edit here. A new method needs its own
  // row, or its slot is not checked directly.
  return {
      {L"ITaskNamedValuePair", IID_ITaskNamedValuePair, __uuidof(ITaskNamedValuePair),
       {{L"Name", Get, Slot(&ITaskNamedValuePair::get_Name)},
        {L"Name", Put, Slot(&ITaskNamedValuePair::put_Name)},
        {L"Value", Get, Slot(&ITaskNamedValuePair::get_Value)},
        {L"Value", Put, Slot(&ITaskNamedValuePair::put_Value)}}},
      {L"ITaskNamedValueCollection", IID_ITaskNamedValueCollection, __uuidof(ITaskNamedValueCollection),
       {{L"Count", Get, Slot(&ITaskNamedValueCollection::get_Count)},
        {L"Item", Get, Slot(&ITaskNamedValueCollection::get_Item)},
        {L"_NewEnum", Get, Slot(&ITaskNamedValueCollection::get__NewEnum)},
        {L"Create", Call, Slot(&ITaskNamedValueCollection::Create)},
        {L"Remove", Call, Slot(&ITaskNamedValueCollection::Remove)},
        {L"Clear", Call, Slot(&ITaskNamedValueCollection::Clear)}}},
      {L"IEventTrigger", IID_IEventTrigger, __uuidof(IEventTrigger),
       {{L"Subscription", Get, Slot(&IEventTrigger::get_Subscription)},
        {L"Subscription", Put, Slot(&IEventTrigger::put_Subscription)},
        {L"Delay", Get, Slot(&IEventTrigger::get_Delay)},
        {L"Delay", Put, Slot(&IEventTrigger::put_Delay)},
        {L"ValueQueries", Get, Slot(&IEventTrigger::get_ValueQueries)},
        {L"ValueQueries", Put, Slot(&IEventTrigger::put_ValueQueries)}}},
      {L"IWeeklyTrigger", IID_IWeeklyTrigger, __uuidof(IWeeklyTrigger),
       {{L"DaysOfWeek", Get, Slot(&IWeeklyTrigger::get_DaysOfWeek)},
        {L"DaysOfWeek", Put, Slot(&IWeeklyTrigger::put_DaysOfWeek)},
        {L"WeeksInterval", Get, Slot(&IWeeklyTrigger::get_WeeksInterval)},
        {L"WeeksInterval", Put, Slot(&IWeeklyTrigger::put_WeeksInterval)},
        {L"RandomDelay", Get, Slot(&IWeeklyTrigger::get_RandomDelay)},
        {L"RandomDelay", Put, Slot(&IWeeklyTrigger::put_RandomDelay)}}},
      {L"IMonthlyTrigger", IID_IMonthlyTrigger, __uuidof(IMonthlyTrigger),
       {{L"DaysOfMonth", Get, Slot(&IMonthlyTrigger::get_DaysOfMonth)},
        {L"DaysOfMonth", Put, Slot(&IMonthlyTrigger::put_DaysOfMonth)},
        {L"MonthsOfYear", Get, Slot(&IMonthlyTrigger::get_MonthsOfYear)},
        {L"MonthsOfYear", Put, Slot(&IMonthlyTrigger::put_MonthsOfYear)},
        {L"RunOnLastDayOfMonth", Get, Slot(&IMonthlyTrigger::get_RunOnLastDayOfMonth)},
        {L"RunOnLastDayOfMonth", Put, Slot(&IMonthlyTrigger::put_RunOnLastDayOfMonth)},
        {L"RandomDelay", Get, Slot(&IMonthlyTrigger::get_RandomDelay)},
        {L"RandomDelay", Put, Slot(&IMonthlyTrigger::put_RandomDelay)}}},
      {L"IMonthlyDOWTrigger", IID_IMonthlyDOWTrigger, __uuidof(IMonthlyDOWTrigger),
       {{L"DaysOfWeek", Get, Slot(&IMonthlyDOWTrigger::get_DaysOfWeek)},
        {L"DaysOfWeek", Put, Slot(&IMonthlyDOWTrigger::put_DaysOfWeek)},
        {L"WeeksOfMonth", Get, Slot(&IMonthlyDOWTrigger::get_WeeksOfMonth)},
        {L"WeeksOfMonth", Put, Slot(&IMonthlyDOWTrigger::put_WeeksOfMonth)},
        {L"MonthsOfYear", Get, Slot(&IMonthlyDOWTrigger::get_MonthsOfYear)},
        {L"MonthsOfYear", Put, Slot(&IMonthlyDOWTrigger::put_MonthsOfYear)},
        {L"RunOnLastWeekOfMonth", Get, Slot(&IMonthlyDOWTrigger::get_RunOnLastWeekOfMonth)},
        {L"RunOnLastWeekOfMonth", Put, Slot(&IMonthlyDOWTrigger::put_RunOnLastWeekOfMonth)},
        {L"RandomDelay", Get, Slot(&IMonthlyDOWTrigger::get_RandomDelay)},
        {L"RandomDelay", Put, Slot(&IMonthlyDOWTrigger::put_RandomDelay)}}},
      {L"IIdleTrigger", IID_IIdleTrigger, __uuidof(IIdleTrigger), {}},
      {L"IRegistrationTrigger", IID_IRegistrationTrigger, __uuidof(IRegistrationTrigger),
       {{L"Delay", Get, Slot(&IRegistrationTrigger::get_Delay)},
        {L"Delay", Put, Slot(&IRegistrationTrigger::put_Delay)}}},
      {L"IBootTrigger", IID_IBootTrigger, __uuidof(IBootTrigger),
       {{L"Delay", Get, Slot(&IBootTrigger::get_Delay)}, {L"Delay", Put, Slot(&IBootTrigger::put_Delay)}}},
      {L"ILogonTrigger", IID_ILogonTrigger, __uuidof(ILogonTrigger),
       {{L"Delay", Get, Slot(&ILogonTrigger::get_Delay)},
        {L"Delay", Put, Slot(&ILogonTrigger::put_Delay)},
        {L"UserId", Get, Slot(&ILogonTrigger::get_UserId)},
        {L"UserId", Put, Slot(&ILogonTrigger::put_UserId)}}},
      {L"ISessionStateChangeTrigger", IID_ISessionStateChangeTrigger, __uuidof(ISessionStateChangeTrigger),
       {{L"Delay", Get, Slot(&ISessionStateChangeTrigger::get_Delay)},
        {L"Delay", Put, Slot(&ISessionStateChangeTrigger::put_Delay)},
        {L"UserId", Get, Slot(&ISessionStateChangeTrigger::get_UserId)},
        {L"UserId", Put, Slot(&ISessionStateChangeTrigger::put_UserId)},
        {L"StateChange", Get, Slot(&ISessionStateChangeTrigger::get_StateChange)},
        {L"StateChange", Put, Slot(&ISessionStateChangeTrigger::put_StateChange)}}},
  };
}

// Test messages are narrow streams, so wide names are converted before they are written.
std::string Text(const std::wstring& S) { return WideToUtf8(S); }

// IIDs are compared as text so that a failure prints both in readable form.
std::wstring GuidText(const GUID& G) {
  // A GUID in braces takes 38 characters and the terminating zero, so 40 are enough. The zeroed
  // buffer yields an empty string should the conversion fail.
  wchar_t buf[40] = {};
  StringFromGUID2(G, buf, 40);
  return buf;
}

// The type library's own GUID of TaskScheduler 1.0 (LIBID_TaskScheduler).
constexpr GUID TaskSchedulerLib = {0xe34cb9f1, 0xc7f7, 0x424c, {0xbe, 0x29, 0x02, 0x7d, 0xcc, 0x09, 0x36, 0x3a}};

// Finds an interface of the library by name; its vtable description (the
// interface part of a dual interface).
TComPtr<ITypeInfo> FindInterface(ITypeLib* Lib, const wchar_t* Name) {
  for (UINT i = 0, n = Lib->GetTypeInfoCount(); i < n; ++i) {
    // A new string for each pass: Put hands out the place for the library to store the name in,
    // and the wrapper owns the result.
    TBStr name;
    // An entry whose name cannot be read is passed over, and the search goes on.
    if (FAILED(Lib->GetDocumentation(static_cast<INT>(i), name.Put(), nullptr, nullptr, nullptr))) continue;
    if (name.Str() != Name) continue;
    TComPtr<ITypeInfo> info;
    // The name matched but there is no description; the caller gets an empty pointer, just as for
    // an unknown name.
    if (FAILED(Lib->GetTypeInfo(i, info.Put()))) return {};
    TYPEKIND kind;
    // A dual interface is listed by its dispatch side. Index -1 asks for its other half, the
    // vtable interface.
    if (SUCCEEDED(Lib->GetTypeInfoType(i, &kind)) && kind == TKIND_DISPATCH) {
      HREFTYPE ref;
      TComPtr<ITypeInfo> vtable;
      if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref)) && SUCCEEDED(info->GetRefTypeInfo(ref, vtable.Put())))
        return vtable;
    }
    // Reached for a plain interface, and for a dispatch interface whose vtable half could not be
    // fetched.
    return info;
  }
  return {};
}

}  // namespace

TEST(TaskSchedApi, UuidofGivesTheDeclaredIid) {
  for (const TInterface& i : Declared())
    EXPECT_EQ(GuidText(i.Iid), GuidText(i.Uuidof)) << Text(i.Name);
  // IDispatch's seven slots come first; a trigger's own after ITrigger's.
  EXPECT_EQ(7, Slot(&ITaskNamedValuePair::get_Name));
  // put_Enabled is the last method of ITrigger, so this fails if ITrigger's declaration gains or
  // loses a method after it, or if the weekly trigger is derived from something else.
  EXPECT_EQ(Slot(&ITrigger::put_Enabled) + 1, Slot(&IWeeklyTrigger::get_DaysOfWeek));
  EXPECT_EQ(12, static_cast<int>(TaskTriggerCustom01));
}

TEST(TaskSchedApi, SlotsAndIidsEqualTheSystemsTypeLibrary) {
  // Declared before the library pointer and so destroyed after it; the interface is released while
  // COM is still initialised.
  TComInit com;
  TComPtr<ITypeLib> lib;
  const HRESULT loaded = LoadRegTypeLib(TaskSchedulerLib, 1, 0, LOCALE_NEUTRAL, lib.Put());
  if (FAILED(loaded)) SUITE_SKIP(WineTaskSchedulerTypeLibrary) << "; none is registered";
  const std::vector<TInterface> declared = Declared();
  // A first pass only counts. No interface found means that this library does not describe them,
  // and the test skips. If at least one is found, each missing one is a failure in the loop below.
  int found = 0;
  for (const TInterface& i : declared) found += FindInterface(lib.Get(), i.Name) ? 1 : 0;
  if (found == 0)
    SUITE_SKIP(WineTaskSchedulerTypeLibrary) << "; check on Windows";

  for (const TInterface& i : declared) {
    TComPtr<ITypeInfo> info = FindInterface(lib.Get(), i.Name);
    // Fatal, because the next lines use the pointer.
    ASSERT_TRUE(info) << Text(i.Name) << " is missing from the type library";
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
    EXPECT_EQ(GuidText(i.Iid), GuidText(attr->guid)) << Text(i.Name);
    // The count is copied first, since the attributes must not be read after they are released.
    const WORD functions = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    for (const TMethod& m : i.Methods) {
      // Without this flag a method that the library does not know would pass unnoticed, as no
      // comparison would ever run for it.
      bool seen = false;
      // Runs through all functions without stopping at a match, so a name and kind listed twice
      // would have both offsets checked.
      for (UINT f = 0; f < functions; ++f) {
        FUNCDESC* desc = nullptr;
        ASSERT_EQ(S_OK, info->GetFuncDesc(f, &desc));
        TBStr name;
        info->GetDocumentation(desc->memid, name.Put(), nullptr, nullptr, nullptr);
        // A library can describe a setter as assignment by value or by reference. Either counts as
        // our Put; Get and Call have to match exactly.
        const bool kind = desc->invkind == m.Kind || (m.Kind == Put && desc->invkind == INVOKE_PROPERTYPUTREF);
        if (name.Str() == m.Name && kind) {
          seen = true;
          // The library gives the offset in bytes. Divided by the pointer size it is a slot: 56 /
          // 8 = 7 in a 64-bit build.
          EXPECT_EQ(m.Slot, desc->oVft / static_cast<long>(sizeof(void*))) << Text(i.Name) << "." << Text(m.Name);
        }
        // Each description has to go back to the type info it came from, matched or not.
        info->ReleaseFuncDesc(desc);
      }
      EXPECT_TRUE(seen) << Text(i.Name) << "." << Text(m.Name) << " is missing from the type library";
    }
  }
}

TEST(TaskSchedApi, ATriggerOfEachKindThroughTheComImplementation) {
  if (testsupport::UnderWine()) SUITE_SKIP(WineTriggers) << "; check on Windows";
  // Stands before the scheduler, the task and the triggers so that they let go of their COM
  // objects before it ends.
  TComInit com;
  std::unique_ptr<TWinTaskScheduler> scheduler;
  ASSERT_EQ(S_OK, ConnectTaskScheduler(scheduler));
  // The task is filled but this test never registers it, so no scheduled task is left behind.
  std::unique_ptr<TWinTask> task = scheduler->NewTask();
  const std::shared_ptr<TSchedTriggers> triggers = task->Definition()->Triggers();
  using P = TTriggerProp;
  // The order of the rows matters: the checks at the end find the weekly trigger by its index.
  const struct {
    long Type;
    // Properties that hold text; durations use the ISO 8601 form, so "PT5M" is five minutes.
    std::map<P, std::wstring> Texts;
    // Numbers, bit masks and flags alike. Masks with two bits, such as 0x4001, show that more than
    // one bit survives. VARIANT_TRUE is -1, so a flag has to come back as -1 and not as 1.
    std::map<P, long> Ints;
  } cases[] = {
      {TASK_TRIGGER_EVENT,
       {{P::Subscription, L"<QueryList><Query Id=\"0\"><Select Path=\"Application\">*</Select></Query></QueryList>"},
        {P::Delay, L"PT5M"}},
       {}},
      {TASK_TRIGGER_TIME, {{P::RandomDelay, L"PT1M"}}, {}},
      {TASK_TRIGGER_DAILY, {{P::RandomDelay, L"PT2M"}}, {{P::DaysInterval, 3}}},
      {TASK_TRIGGER_WEEKLY, {{P::RandomDelay, L"PT3M"}}, {{P::DaysOfWeek, 0x22}, {P::WeeksInterval, 2}}},
      {TASK_TRIGGER_MONTHLY,
       {{P::RandomDelay, L"PT4M"}},
       {{P::DaysOfMonth, 0x4001}, {P::MonthsOfYear, 0x801}, {P::RunOnLastDayOfMonth, VARIANT_TRUE}}},
      {TASK_TRIGGER_MONTHLYDOW,
       {{P::RandomDelay, L"PT5M"}},
       {{P::DaysOfWeek, 0x1}, {P::WeeksOfMonth, 0x5}, {P::MonthsOfYear, 0x4}, {P::RunOnLastWeekOfMonth, VARIANT_TRUE}}},
      {TASK_TRIGGER_IDLE, {}, {}},
      {TASK_TRIGGER_REGISTRATION, {{P::Delay, L"PT30S"}}, {}},
      {TASK_TRIGGER_BOOT, {{P::Delay, L"PT1M"}}, {}},
      {TASK_TRIGGER_LOGON, {{P::Delay, L"PT2M"}, {P::UserId, L"SYSTEM"}}, {}},
      {TASK_TRIGGER_SESSION_STATE_CHANGE, {{P::Delay, L"PT3M"}, {P::UserId, L"SYSTEM"}}, {}},
  };
  for (const auto& c : cases) {
    std::shared_ptr<TSchedTrigger> t;
    try {
      t = triggers->Create(c.Type);
    } catch (const EOleSysError& e) {
      // Recorded without ending the test, so the remaining kinds are still tried.
      ADD_FAILURE() << "type " << c.Type << ": " << e.what();
      continue;
    }
    // Shows that the object made is of the kind asked for before its special properties are used.
    EXPECT_EQ(c.Type, t->Int(P::Type));
    // Set on each kind, because the start belongs to the common trigger interface and not to a
    // derived one.
    t->SetText(P::StartBoundary, L"2024-05-06T08:00:00");
    EXPECT_EQ(L"2024-05-06T08:00:00", t->Text(P::StartBoundary)) << c.Type;
    for (const auto& [p, v] : c.Texts) {
      t->SetText(p, v);
      // Writing and reading back uses both methods of the property. A wrong slot would call a
      // different method, and the value would hardly return unchanged.
      EXPECT_EQ(v, t->Text(p)) << "type " << c.Type << ", property " << static_cast<int>(p);
    }
    for (const auto& [p, v] : c.Ints) {
      t->SetInt(p, v);
      EXPECT_EQ(v, t->Int(p)) << "type " << c.Type << ", property " << static_cast<int>(p);
    }
  }
  // And through the wrapper: the weekly trigger's text.
  task->Refresh();
  // Index 3 counts from 0: event, time, daily, weekly. It holds only if the three Create calls
  // before it succeeded. The triggers were added through the definition, so the wrapper is
  // refreshed first.
  EXPECT_EQ(ttWeekly, task->Triggers(3).TriggerType());
  EXPECT_EQ(2, task->Triggers(3).WeeksInterval());
}
