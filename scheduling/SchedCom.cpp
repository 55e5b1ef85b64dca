/*
 * Puts the scheduler interfaces of SchedCom.h on top of the Windows Task Scheduler COM objects. A
 * caller gets the API object, creates a service, connects it, and walks from there to folders,
 * registered tasks and definitions, whose parts are wrapped in the same way. A wrapper holds one
 * COM pointer and keeps no copy of the properties, so reads and writes go straight to the object.
 * Properties are picked by an enumerator and split into a text form and a number form. Failed COM
 * calls become exceptions through OleCheck, except in InitializeSecurity, which returns its
 * HRESULT, while ServiceState reports failure as 0.
 */
#include "platform/rtl/Win.h"
#include "scheduling/SchedCom.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Services.h"

#include <winsvc.h>

namespace {

// ---- calls ----

template <class I>
using TGetText = HRESULT (STDMETHODCALLTYPE I::*)(BSTR*);
// Getter and setter differ in BSTR* against BSTR, so a swapped pair of method pointers does not
// compile.
template <class I>
using TPutText = HRESULT (STDMETHODCALLTYPE I::*)(BSTR);

// Reads a text property through a pointer to its COM getter. The getter allocates the BSTR and
// leaves it to the caller, so it goes into a TBStr and is then copied out as a wstring.
template <class I>
std::wstring GetText(I* Obj, TGetText<I> Get) {
  TBStr value;
  OleCheck((Obj->*Get)(value.Put()));
  return value.Str();
}

// The BSTR made from Value belongs to this function and has to last until the setter returns,
// which the local variable ensures.
template <class I>
void PutText(I* Obj, TPutText<I> Put, const std::wstring& Value) {
  TBStr value(Value);
  OleCheck((Obj->*Put)(value.Get()));
}

// A number-like property (VARIANT_BOOL, short, INT, LONG, enumerations).
template <class I, class V>
long GetInt(I* Obj, HRESULT (STDMETHODCALLTYPE I::*Get)(V*)) {
  // V is deduced from the getter, so the variable has exactly the width the COM method writes.
  // VARIANT_TRUE is a 16-bit -1 and widens to -1, not 1; callers should test for nonzero.
  V value{};
  OleCheck((Obj->*Get)(&value));
  return static_cast<long>(value);
}

// The cast to the setter's own type makes no range check: for a 16-bit property 65537 would arrive
// as 1. Booleans are not normalised either, so true is to be passed as VARIANT_TRUE, which is -1.
template <class I, class V>
void PutInt(I* Obj, HRESULT (STDMETHODCALLTYPE I::*Put)(V), long Value) {
  OleCheck((Obj->*Put)(static_cast<V>(Value)));
}

// Raised when a property is asked for in a form it does not have, such as a number read as text,
// or is written though it is read-only. Being noreturn, it can end a function that has to return a
// value.
[[noreturn]] void WrongForm() { throw EOleSysError(E_INVALIDARG); }

// Asks whether the object also has interface I. The HRESULT is dropped on purpose: an empty
// pointer is the answer "no", and the callers go on to another interface.
template <class I, class From>
TComPtr<I> Query(const TComPtr<From>& Obj) {
  TComPtr<I> out;
  Obj.As(out);
  return out;
}

// Like Query, but for an interface the caller cannot do without: a missing one raises the error of
// the failed query instead of giving an empty pointer.
template <class I, class From>
TComPtr<I> Require(const TComPtr<From>& Obj) {
  TComPtr<I> out;
  OleCheck(Obj.As(out));
  return out;
}

// The common path from a COM call with an out parameter to a shared wrapper. Get receives the
// address for an I* and returns the HRESULT; T is the wrapper class built around the result. The
// reference the call hands out moves into the wrapper and is released with it. Two calls for the
// same object give two separate wrappers, so compare contents, not pointers.
template <class T, class I, class F>
std::shared_ptr<T> Wrap(F&& Get) {
  TComPtr<I> obj;
  OleCheck(Get(obj.Put()));
  // A call can succeed and still leave the pointer null. Stopping here means a wrapper made by
  // Wrap never holds null, so its methods use F unchecked.
  if (!obj) throw EOleSysError(E_POINTER);
  return std::make_shared<T>(std::move(obj));
}

// ---- definition parts ----

class TComRegInfo : public TSchedRegInfo {
 public:
  // Takes over the reference; the methods below borrow the raw pointer from F for the length of
  // one call.
  explicit TComRegInfo(TComPtr<IRegistrationInfo> Obj) : F(std::move(Obj)) {}
  std::wstring Text(TRegInfoProp P) override {
    IRegistrationInfo* o = F.Get();
    switch (P) {
      case TRegInfoProp::Author: return GetText(o, &IRegistrationInfo::get_Author);
      case TRegInfoProp::Description: return GetText(o, &IRegistrationInfo::get_Description);
      case TRegInfoProp::Documentation: return GetText(o, &IRegistrationInfo::get_Documentation);
      case TRegInfoProp::Date: return GetText(o, &IRegistrationInfo::get_Date);
    }
    // Reached only for a value that is none of the four cases above.
    WrongForm();
  }
  void SetText(TRegInfoProp P, const std::wstring& V) override {
    IRegistrationInfo* o = F.Get();
    switch (P) {
      case TRegInfoProp::Author: return PutText(o, &IRegistrationInfo::put_Author, V);
      case TRegInfoProp::Description: return PutText(o, &IRegistrationInfo::put_Description, V);
      case TRegInfoProp::Documentation: return PutText(o, &IRegistrationInfo::put_Documentation, V);
      case TRegInfoProp::Date: return PutText(o, &IRegistrationInfo::put_Date, V);
    }
    WrongForm();
  }
  // The four registration properties handled here are texts, so both number forms refuse.
  long Int(TRegInfoProp) override { WrongForm(); }
  void SetInt(TRegInfoProp, long) override { WrongForm(); }

 private:
  TComPtr<IRegistrationInfo> F;
};

class TComPrincipal : public TSchedPrincipal {
 public:
  // The principal mixes both forms: names and ids are texts, logon type and run level are numbers.
  // A new property has to go into the matching pair of switches, or it ends in WrongForm.
  explicit TComPrincipal(TComPtr<IPrincipal> Obj) : F(std::move(Obj)) {}
  std::wstring Text(TPrincipalProp P) override {
    IPrincipal* o = F.Get();
    switch (P) {
      case TPrincipalProp::DisplayName: return GetText(o, &IPrincipal::get_DisplayName);
      case TPrincipalProp::GroupId: return GetText(o, &IPrincipal::get_GroupId);
      case TPrincipalProp::Id: return GetText(o, &IPrincipal::get_Id);
      case TPrincipalProp::UserId: return GetText(o, &IPrincipal::get_UserId);
      default: WrongForm();
    }
  }
  void SetText(TPrincipalProp P, const std::wstring& V) override {
    IPrincipal* o = F.Get();
    switch (P) {
      case TPrincipalProp::DisplayName: return PutText(o, &IPrincipal::put_DisplayName, V);
      case TPrincipalProp::GroupId: return PutText(o, &IPrincipal::put_GroupId, V);
      case TPrincipalProp::Id: return PutText(o, &IPrincipal::put_Id, V);
      case TPrincipalProp::UserId: return PutText(o, &IPrincipal::put_UserId, V);
      default: WrongForm();
    }
  }
  long Int(TPrincipalProp P) override {
    IPrincipal* o = F.Get();
    switch (P) {
      case TPrincipalProp::LogonType: return GetInt(o, &IPrincipal::get_LogonType);
      case TPrincipalProp::RunLevel: return GetInt(o, &IPrincipal::get_RunLevel);
      default: WrongForm();
    }
  }
  void SetInt(TPrincipalProp P, long V) override {
    IPrincipal* o = F.Get();
    switch (P) {
      case TPrincipalProp::LogonType: return PutInt(o, &IPrincipal::put_LogonType, V);
      case TPrincipalProp::RunLevel: return PutInt(o, &IPrincipal::put_RunLevel, V);
      default: WrongForm();
    }
  }

 private:
  TComPtr<IPrincipal> F;
};

class TComIdleSettings : public TSchedIdleSettings {
 public:
  // The two time spans are texts in the scheduler's duration format, for example PT10M for ten
  // minutes. They pass through unparsed, so a malformed one is noticed only if COM rejects it.
  explicit TComIdleSettings(TComPtr<IIdleSettings> Obj) : F(std::move(Obj)) {}
  std::wstring Text(TIdleProp P) override {
    IIdleSettings* o = F.Get();
    switch (P) {
      case TIdleProp::IdleDuration: return GetText(o, &IIdleSettings::get_IdleDuration);
      case TIdleProp::WaitTimeout: return GetText(o, &IIdleSettings::get_WaitTimeout);
      default: WrongForm();
    }
  }
  void SetText(TIdleProp P, const std::wstring& V) override {
    IIdleSettings* o = F.Get();
    switch (P) {
      case TIdleProp::IdleDuration: return PutText(o, &IIdleSettings::put_IdleDuration, V);
      case TIdleProp::WaitTimeout: return PutText(o, &IIdleSettings::put_WaitTimeout, V);
      default: WrongForm();
    }
  }
  long Int(TIdleProp P) override {
    IIdleSettings* o = F.Get();
    switch (P) {
      case TIdleProp::StopOnIdleEnd: return GetInt(o, &IIdleSettings::get_StopOnIdleEnd);
      case TIdleProp::RestartOnIdle: return GetInt(o, &IIdleSettings::get_RestartOnIdle);
      default: WrongForm();
    }
  }
  void SetInt(TIdleProp P, long V) override {
    IIdleSettings* o = F.Get();
    switch (P) {
      case TIdleProp::StopOnIdleEnd: return PutInt(o, &IIdleSettings::put_StopOnIdleEnd, V);
      case TIdleProp::RestartOnIdle: return PutInt(o, &IIdleSettings::put_RestartOnIdle, V);
      default: WrongForm();
    }
  }

 private:
  TComPtr<IIdleSettings> F;
};

class TComSettings : public TSchedSettings {
 public:
  // Time spans are texts here too, while flags, counts and enumerations share the number form.
  // GetInt and PutInt take the width from the method pointer, so VARIANT_BOOL, int and enumeration
  // properties can stand side by side in one switch.
  explicit TComSettings(TComPtr<ITaskSettings> Obj) : F(std::move(Obj)) {}
  std::wstring Text(TSettingsProp P) override {
    ITaskSettings* o = F.Get();
    switch (P) {
      case TSettingsProp::DeleteExpiredTaskAfter: return GetText(o, &ITaskSettings::get_DeleteExpiredTaskAfter);
      case TSettingsProp::ExecutionTimeLimit: return GetText(o, &ITaskSettings::get_ExecutionTimeLimit);
      case TSettingsProp::RestartInterval: return GetText(o, &ITaskSettings::get_RestartInterval);
      default: WrongForm();
    }
  }
  void SetText(TSettingsProp P, const std::wstring& V) override {
    ITaskSettings* o = F.Get();
    switch (P) {
      case TSettingsProp::DeleteExpiredTaskAfter:
        return PutText(o, &ITaskSettings::put_DeleteExpiredTaskAfter, V);
      case TSettingsProp::ExecutionTimeLimit: return PutText(o, &ITaskSettings::put_ExecutionTimeLimit, V);
      case TSettingsProp::RestartInterval: return PutText(o, &ITaskSettings::put_RestartInterval, V);
      default: WrongForm();
    }
  }
  long Int(TSettingsProp P) override {
    ITaskSettings* o = F.Get();
    switch (P) {
      case TSettingsProp::AllowDemandStart: return GetInt(o, &ITaskSettings::get_AllowDemandStart);
      case TSettingsProp::AllowHardTerminate: return GetInt(o, &ITaskSettings::get_AllowHardTerminate);
      case TSettingsProp::Compatibility: return GetInt(o, &ITaskSettings::get_Compatibility);
      case TSettingsProp::DisallowStartIfOnBatteries:
        return GetInt(o, &ITaskSettings::get_DisallowStartIfOnBatteries);
      case TSettingsProp::Hidden: return GetInt(o, &ITaskSettings::get_Hidden);
      case TSettingsProp::MultipleInstances: return GetInt(o, &ITaskSettings::get_MultipleInstances);
      case TSettingsProp::Priority: return GetInt(o, &ITaskSettings::get_Priority);
      case TSettingsProp::RestartCount: return GetInt(o, &ITaskSettings::get_RestartCount);
      case TSettingsProp::StartWhenAvailable: return GetInt(o, &ITaskSettings::get_StartWhenAvailable);
      case TSettingsProp::RunOnlyIfIdle: return GetInt(o, &ITaskSettings::get_RunOnlyIfIdle);
      case TSettingsProp::RunOnlyIfNetworkAvailable:
        return GetInt(o, &ITaskSettings::get_RunOnlyIfNetworkAvailable);
      case TSettingsProp::StopIfGoingOnBatteries: return GetInt(o, &ITaskSettings::get_StopIfGoingOnBatteries);
      case TSettingsProp::WakeToRun: return GetInt(o, &ITaskSettings::get_WakeToRun);
      default: WrongForm();
    }
  }
  // Mirrors Int case by case. The values go on unchecked apart from the cast in PutInt, and a
  // refusal by COM comes back as an exception.
  void SetInt(TSettingsProp P, long V) override {
    ITaskSettings* o = F.Get();
    switch (P) {
      case TSettingsProp::AllowDemandStart: return PutInt(o, &ITaskSettings::put_AllowDemandStart, V);
      case TSettingsProp::AllowHardTerminate: return PutInt(o, &ITaskSettings::put_AllowHardTerminate, V);
      case TSettingsProp::Compatibility: return PutInt(o, &ITaskSettings::put_Compatibility, V);
      case TSettingsProp::DisallowStartIfOnBatteries:
        return PutInt(o, &ITaskSettings::put_DisallowStartIfOnBatteries, V);
      case TSettingsProp::Hidden: return PutInt(o, &ITaskSettings::put_Hidden, V);
      case TSettingsProp::MultipleInstances: return PutInt(o, &ITaskSettings::put_MultipleInstances, V);
      case TSettingsProp::Priority: return PutInt(o, &ITaskSettings::put_Priority, V);
      case TSettingsProp::RestartCount: return PutInt(o, &ITaskSettings::put_RestartCount, V);
      case TSettingsProp::StartWhenAvailable: return PutInt(o, &ITaskSettings::put_StartWhenAvailable, V);
      case TSettingsProp::RunOnlyIfIdle: return PutInt(o, &ITaskSettings::put_RunOnlyIfIdle, V);
      case TSettingsProp::RunOnlyIfNetworkAvailable:
        return PutInt(o, &ITaskSettings::put_RunOnlyIfNetworkAvailable, V);
      case TSettingsProp::StopIfGoingOnBatteries:
        return PutInt(o, &ITaskSettings::put_StopIfGoingOnBatteries, V);
      case TSettingsProp::WakeToRun: return PutInt(o, &ITaskSettings::put_WakeToRun, V);
      default: WrongForm();
    }
  }
  // The idle settings are a COM object of their own. The wrapper holds its own reference, so it
  // may outlive this one.
  std::shared_ptr<TSchedIdleSettings> IdleSettings() override {
    return Wrap<TComIdleSettings, IIdleSettings>([&](IIdleSettings** Out) { return F->get_IdleSettings(Out); });
  }

 private:
  TComPtr<ITaskSettings> F;
};

// ---- triggers ----

class TComTrigger : public TSchedTrigger {
 public:
  // Holds the trigger by its base interface, whatever its kind. Properties of one kind are reached
  // by querying for the specific interface at the time of the call, so asking a daily trigger for
  // its event subscription raises "no such interface" rather than returning an empty text.
  explicit TComTrigger(TComPtr<ITrigger> Obj) : F(std::move(Obj)) {}

  std::wstring Text(TTriggerProp P) override {
    ITrigger* o = F.Get();
    switch (P) {
      case TTriggerProp::Id: return GetText(o, &ITrigger::get_Id);
      case TTriggerProp::StartBoundary: return GetText(o, &ITrigger::get_StartBoundary);
      case TTriggerProp::EndBoundary: return GetText(o, &ITrigger::get_EndBoundary);
      case TTriggerProp::ExecutionTimeLimit: return GetText(o, &ITrigger::get_ExecutionTimeLimit);
      // Repetition() returns a temporary that lives until the end of the full expression, so the
      // raw pointer from Get() stays valid throughout GetText. Do not store that pointer in a
      // variable of its own.
      case TTriggerProp::RepetitionInterval:
        return GetText(Repetition().Get(), &IRepetitionPattern::get_Interval);
      case TTriggerProp::RepetitionDuration:
        return GetText(Repetition().Get(), &IRepetitionPattern::get_Duration);
      // Null selects reading; SetText passes the address of the new text to the same helper.
      case TTriggerProp::RandomDelay: return RandomDelay(nullptr);
      case TTriggerProp::Delay: return Delay(nullptr);
      // Two kinds of trigger have a user: logon and session state change. The first is tried
      // softly with Query, the second with Require, so for another kind the error comes from the
      // last attempt.
      case TTriggerProp::UserId:
        if (auto t = Query<ILogonTrigger>(F)) return GetText(t.Get(), &ILogonTrigger::get_UserId);
        return GetText(Require<ISessionStateChangeTrigger>(F).Get(), &ISessionStateChangeTrigger::get_UserId);
      case TTriggerProp::Subscription:
        return GetText(Require<IEventTrigger>(F).Get(), &IEventTrigger::get_Subscription);
      default: WrongForm();
    }
  }

  void SetText(TTriggerProp P, const std::wstring& V) override {
    ITrigger* o = F.Get();
    switch (P) {
      case TTriggerProp::Id: return PutText(o, &ITrigger::put_Id, V);
      case TTriggerProp::StartBoundary: return PutText(o, &ITrigger::put_StartBoundary, V);
      case TTriggerProp::EndBoundary: return PutText(o, &ITrigger::put_EndBoundary, V);
      case TTriggerProp::ExecutionTimeLimit: return PutText(o, &ITrigger::put_ExecutionTimeLimit, V);
      case TTriggerProp::RepetitionInterval:
        return PutText(Repetition().Get(), &IRepetitionPattern::put_Interval, V);
      case TTriggerProp::RepetitionDuration:
        return PutText(Repetition().Get(), &IRepetitionPattern::put_Duration, V);
      // In write mode the helper returns an empty string, which is of no use here.
      case TTriggerProp::RandomDelay: RandomDelay(&V); return;
      case TTriggerProp::Delay: Delay(&V); return;
      case TTriggerProp::UserId:
        if (auto t = Query<ILogonTrigger>(F)) return PutText(t.Get(), &ILogonTrigger::put_UserId, V);
        return PutText(Require<ISessionStateChangeTrigger>(F).Get(), &ISessionStateChangeTrigger::put_UserId, V);
      case TTriggerProp::Subscription:
        return PutText(Require<IEventTrigger>(F).Get(), &IEventTrigger::put_Subscription, V);
      default: WrongForm();
    }
  }

  long Int(TTriggerProp P) override {
    ITrigger* o = F.Get();
    switch (P) {
      case TTriggerProp::Type: return GetInt(o, &ITrigger::get_Type);
      case TTriggerProp::Enabled: return GetInt(o, &ITrigger::get_Enabled);
      case TTriggerProp::RepetitionStopAtDurationEnd:
        return GetInt(Repetition().Get(), &IRepetitionPattern::get_StopAtDurationEnd);
      case TTriggerProp::DaysInterval:
        return GetInt(Require<IDailyTrigger>(F).Get(), &IDailyTrigger::get_DaysInterval);
      // Weekly triggers and monthly triggers by day of week both have this property, on unrelated
      // interfaces. The value is a bit mask of days, passed through as it is.
      case TTriggerProp::DaysOfWeek:
        if (auto t = Query<IWeeklyTrigger>(F)) return GetInt(t.Get(), &IWeeklyTrigger::get_DaysOfWeek);
        return GetInt(Require<IMonthlyDOWTrigger>(F).Get(), &IMonthlyDOWTrigger::get_DaysOfWeek);
      case TTriggerProp::WeeksInterval:
        return GetInt(Require<IWeeklyTrigger>(F).Get(), &IWeeklyTrigger::get_WeeksInterval);
      case TTriggerProp::DaysOfMonth:
        return GetInt(Require<IMonthlyTrigger>(F).Get(), &IMonthlyTrigger::get_DaysOfMonth);
      // Shared by the two monthly kinds: by day of month, tried first, and by day of week.
      case TTriggerProp::MonthsOfYear:
        if (auto t = Query<IMonthlyTrigger>(F)) return GetInt(t.Get(), &IMonthlyTrigger::get_MonthsOfYear);
        return GetInt(Require<IMonthlyDOWTrigger>(F).Get(), &IMonthlyDOWTrigger::get_MonthsOfYear);
      case TTriggerProp::RunOnLastDayOfMonth:
        return GetInt(Require<IMonthlyTrigger>(F).Get(), &IMonthlyTrigger::get_RunOnLastDayOfMonth);
      case TTriggerProp::WeeksOfMonth:
        return GetInt(Require<IMonthlyDOWTrigger>(F).Get(), &IMonthlyDOWTrigger::get_WeeksOfMonth);
      case TTriggerProp::RunOnLastWeekOfMonth:
        return GetInt(Require<IMonthlyDOWTrigger>(F).Get(), &IMonthlyDOWTrigger::get_RunOnLastWeekOfMonth);
      default: WrongForm();
    }
  }

  // Follows the same interface choices as Int, in the same order. Change both together, or a value
  // could be written to one kind of trigger and not be readable again.
  void SetInt(TTriggerProp P, long V) override {
    ITrigger* o = F.Get();
    switch (P) {
      case TTriggerProp::Enabled: return PutInt(o, &ITrigger::put_Enabled, V);
      case TTriggerProp::RepetitionStopAtDurationEnd:
        return PutInt(Repetition().Get(), &IRepetitionPattern::put_StopAtDurationEnd, V);
      case TTriggerProp::DaysInterval:
        return PutInt(Require<IDailyTrigger>(F).Get(), &IDailyTrigger::put_DaysInterval, V);
      // The kind of the trigger decides which setter is used; on a trigger with neither interface
      // Require raises before anything is written.
      case TTriggerProp::DaysOfWeek:
        if (auto t = Query<IWeeklyTrigger>(F)) return PutInt(t.Get(), &IWeeklyTrigger::put_DaysOfWeek, V);
        return PutInt(Require<IMonthlyDOWTrigger>(F).Get(), &IMonthlyDOWTrigger::put_DaysOfWeek, V);
      case TTriggerProp::WeeksInterval:
        return PutInt(Require<IWeeklyTrigger>(F).Get(), &IWeeklyTrigger::put_WeeksInterval, V);
      case TTriggerProp::DaysOfMonth:
        return PutInt(Require<IMonthlyTrigger>(F).Get(), &IMonthlyTrigger::put_DaysOfMonth, V);
      case TTriggerProp::MonthsOfYear:
        if (auto t = Query<IMonthlyTrigger>(F)) return PutInt(t.Get(), &IMonthlyTrigger::put_MonthsOfYear, V);
        return PutInt(Require<IMonthlyDOWTrigger>(F).Get(), &IMonthlyDOWTrigger::put_MonthsOfYear, V);
      case TTriggerProp::RunOnLastDayOfMonth:
        return PutInt(Require<IMonthlyTrigger>(F).Get(), &IMonthlyTrigger::put_RunOnLastDayOfMonth, V);
      case TTriggerProp::WeeksOfMonth:
        return PutInt(Require<IMonthlyDOWTrigger>(F).Get(), &IMonthlyDOWTrigger::put_WeeksOfMonth, V);
      case TTriggerProp::RunOnLastWeekOfMonth:
        return PutInt(Require<IMonthlyDOWTrigger>(F).Get(), &IMonthlyDOWTrigger::put_RunOnLastWeekOfMonth, V);
      default: WrongForm();  // Type is read-only
    }
  }

 private:
  // Fetches the repetition pattern anew for each access, since the wrapper keeps no second
  // pointer. Interval, duration and the stop flag all pass through here. The null check stands in
  // for the one in Wrap, which is not used because the raw interface is needed.
  TComPtr<IRepetitionPattern> Repetition() {
    TComPtr<IRepetitionPattern> r;
    OleCheck(F->get_Repetition(r.Put()));
    if (!r) throw EOleSysError(E_POINTER);
    return r;
  }

  // Reads the property (Value null: its text) or writes *Value, on the
  // first of the interfaces I... that the trigger has.
  template <class I, class... More>
  std::wstring OnFirst(const std::wstring* Value, TGetText<I> Get, TPutText<I> Put, auto... Rest) {
    // Each level tests one interface and takes its getter and setter off the front of the list.
    // With five interfaces, the first level leaves four in More and eight method pointers in Rest.
    // The first match ends the search: if its call fails, the exception goes out and no further
    // interface is tried.
    if (auto t = Query<I>(F)) {
      if (!Value) return GetText(t.Get(), Get);
      PutText(t.Get(), Put, *Value);
      // Writing has no result; the empty string only satisfies the return type shared with
      // reading.
      return {};
    }
    // Has to be decided at compile time: with More empty, the recursive call in the other branch
    // would name no interface and would not compile.
    if constexpr (sizeof...(More) == 0) {
      throw EOleSysError(E_NOINTERFACE);
    } else {
      return OnFirst<More...>(Value, Rest...);
    }
  }

  // The random delay belongs to the triggers that follow the calendar: time, daily, weekly and
  // both monthly kinds. The pairs of method pointers must stand in the order of the interfaces in
  // angle brackets; a pair out of place does not compile.
  std::wstring RandomDelay(const std::wstring* V) {
    return OnFirst<ITimeTrigger, IDailyTrigger, IWeeklyTrigger, IMonthlyTrigger, IMonthlyDOWTrigger>(
        V, &ITimeTrigger::get_RandomDelay, &ITimeTrigger::put_RandomDelay,  //
        &IDailyTrigger::get_RandomDelay, &IDailyTrigger::put_RandomDelay,    //
        &IWeeklyTrigger::get_RandomDelay, &IWeeklyTrigger::put_RandomDelay,  //
        &IMonthlyTrigger::get_RandomDelay, &IMonthlyTrigger::put_RandomDelay,
        &IMonthlyDOWTrigger::get_RandomDelay, &IMonthlyDOWTrigger::put_RandomDelay);
  }

  // The fixed delay belongs to the triggers that follow an occurrence: event, boot, logon,
  // registration and session change. The list shares no interface with that of RandomDelay, so a
  // daily trigger asked for Delay ends in E_NOINTERFACE.
  std::wstring Delay(const std::wstring* V) {
    return OnFirst<IEventTrigger, IBootTrigger, ILogonTrigger, IRegistrationTrigger, ISessionStateChangeTrigger>(
        V, &IEventTrigger::get_Delay, &IEventTrigger::put_Delay,  //
        &IBootTrigger::get_Delay, &IBootTrigger::put_Delay,       //
        &ILogonTrigger::get_Delay, &ILogonTrigger::put_Delay,     //
        &IRegistrationTrigger::get_Delay, &IRegistrationTrigger::put_Delay,
        &ISessionStateChangeTrigger::get_Delay, &ISessionStateChangeTrigger::put_Delay);
  }

  TComPtr<ITrigger> F;
};

class TComTriggers : public TSchedTriggers {
 public:
  explicit TComTriggers(TComPtr<ITriggerCollection> Obj) : F(std::move(Obj)) {}
  long Count() override { return GetInt(F.Get(), &ITriggerCollection::get_Count); }
  // Position goes to COM unchanged, and the scheduler's collections count from 1: with three
  // triggers the valid positions are 1 to 3. A position outside that range raises through Wrap.
  std::shared_ptr<TSchedTrigger> Item(long Position) override {
    return Wrap<TComTrigger, ITrigger>([&](ITrigger** Out) { return F->get_Item(Position, Out); });
  }
  // Type fixes the kind of the new trigger, and with it the specific interfaces that Text,
  // SetText, Int and SetInt will find on it. It cannot be changed afterwards. The trigger is
  // already part of the collection when it is returned.
  std::shared_ptr<TSchedTrigger> Create(long Type) override {
    return Wrap<TComTrigger, ITrigger>(
        [&](ITrigger** Out) { return F->Create(static_cast<TASK_TRIGGER_TYPE2>(Type), Out); });
  }
  // Remove takes its index as a VARIANT, unlike get_Item above. The temporary lasts until the call
  // is over. Later items move up, so a loop that removes several should run from the last position
  // down.
  void Remove(long Position) override { OleCheck(F->Remove(TVariant(Position).Get())); }
  void Clear() override { OleCheck(F->Clear()); }

 private:
  TComPtr<ITriggerCollection> F;
};

// ---- actions ----

class TComAction : public TSchedAction {
 public:
  // Id and Type come from the base interface and work for an action of another kind too; path,
  // arguments and working directory need an action that starts a program.
  explicit TComAction(TComPtr<IAction> Obj) : F(std::move(Obj)) {}
  std::wstring Text(TActionProp P) override {
    switch (P) {
      case TActionProp::Id: return GetText(F.Get(), &IAction::get_Id);
      case TActionProp::Path: return GetText(Exec().Get(), &IExecAction::get_Path);
      case TActionProp::Arguments: return GetText(Exec().Get(), &IExecAction::get_Arguments);
      case TActionProp::WorkingDirectory: return GetText(Exec().Get(), &IExecAction::get_WorkingDirectory);
      default: WrongForm();
    }
  }
  void SetText(TActionProp P, const std::wstring& V) override {
    switch (P) {
      case TActionProp::Id: return PutText(F.Get(), &IAction::put_Id, V);
      case TActionProp::Path: return PutText(Exec().Get(), &IExecAction::put_Path, V);
      case TActionProp::Arguments: return PutText(Exec().Get(), &IExecAction::put_Arguments, V);
      case TActionProp::WorkingDirectory: return PutText(Exec().Get(), &IExecAction::put_WorkingDirectory, V);
      default: WrongForm();
    }
  }
  long Int(TActionProp P) override {
    // Type is the one number an action has, and it is read-only, so SetInt refuses outright.
    if (P != TActionProp::Type) WrongForm();
    return GetInt(F.Get(), &IAction::get_Type);
  }
  void SetInt(TActionProp, long) override { WrongForm(); }

 private:
  // Queries on each use and raises if the action does not start a program. The callers use the
  // result within one expression, which keeps the temporary pointer alive for the call.
  TComPtr<IExecAction> Exec() { return Require<IExecAction>(F); }
  TComPtr<IAction> F;
};

class TComActions : public TSchedActions {
 public:
  explicit TComActions(TComPtr<IActionCollection> Obj) : F(std::move(Obj)) {}
  long Count() override { return GetInt(F.Get(), &IActionCollection::get_Count); }
  std::shared_ptr<TSchedAction> Item(long Position) override {
    return Wrap<TComAction, IAction>([&](IAction** Out) { return F->get_Item(Position, Out); });
  }
  // As with triggers, Type settles which specific interface the new action has; Exec() succeeds
  // later only if it was created as a program start.
  std::shared_ptr<TSchedAction> Create(long Type) override {
    return Wrap<TComAction, IAction>(
        [&](IAction** Out) { return F->Create(static_cast<TASK_ACTION_TYPE>(Type), Out); });
  }
  void Remove(long Position) override { OleCheck(F->Remove(TVariant(Position).Get())); }
  void Clear() override { OleCheck(F->Clear()); }

 private:
  TComPtr<IActionCollection> F;
};

// ---- service level ----

class TComRegisteredTask : public TSchedRegisteredTask {
 public:
  // A task as it stands registered with the scheduler. State, run times and results are asked for
  // anew on each call, so two calls in a row may differ.
  explicit TComRegisteredTask(TComPtr<IRegisteredTask> Obj) : F(std::move(Obj)) {}
  std::wstring Name() override { return GetText(F.Get(), &IRegisteredTask::get_Name); }
  std::wstring Path() override { return GetText(F.Get(), &IRegisteredTask::get_Path); }
  long State() override { return GetInt(F.Get(), &IRegisteredTask::get_State); }
  // GetInt widens the flag to long and the cast narrows it again; -1 survives both steps, so
  // VARIANT_TRUE comes back as VARIANT_TRUE.
  VARIANT_BOOL Enabled() override {
    return static_cast<VARIANT_BOOL>(GetInt(F.Get(), &IRegisteredTask::get_Enabled));
  }
  void SetEnabled(VARIANT_BOOL Value) override { OleCheck(F->put_Enabled(Value)); }
  void Run(const TVariant& Params) override {
    // COM hands back the started instance here. It is released on return and not passed on, which
    // does not end the task; stopping goes through Stop.
    TComPtr<IRunningTask> running;
    OleCheck(F->Run(Params.Get(), running.Put()));
  }
  void Stop(long Flags) override { OleCheck(F->Stop(Flags)); }
  // A DATE is a double: whole days since 30 December 1899, with the time of day as the fraction.
  // GetInt would cut the fraction off, turning 2.5 (1 January 1900, noon) into 2, so both run
  // times are read by hand.
  DATE LastRunTime() override {
    DATE d = 0;
    OleCheck(F->get_LastRunTime(&d));
    return d;
  }
  DATE NextRunTime() override {
    DATE d = 0;
    OleCheck(F->get_NextRunTime(&d));
    return d;
  }
  long LastTaskResult() override { return GetInt(F.Get(), &IRegisteredTask::get_LastTaskResult); }
  long NumberOfMissedRuns() override { return GetInt(F.Get(), &IRegisteredTask::get_NumberOfMissedRuns); }
  // Returns the same wrapper class that NewTask gives, which is what RegisterTaskDefinition
  // accepts. To change a registered task, edit this definition and register it again; the edits
  // alone do not reach the scheduler.
  std::shared_ptr<TSchedDefinition> Definition() override {
    return Wrap<TComSchedDefinition, ITaskDefinition>(
        [&](ITaskDefinition** Out) { return F->get_Definition(Out); });
  }
  std::wstring Xml() override { return GetText(F.Get(), &IRegisteredTask::get_Xml); }

 private:
  TComPtr<IRegisteredTask> F;
};

class TComTaskList : public TSchedList<TSchedRegisteredTask> {
 public:
  explicit TComTaskList(TComPtr<IRegisteredTaskCollection> Obj) : F(std::move(Obj)) {}
  long Count() override { return GetInt(F.Get(), &IRegisteredTaskCollection::get_Count); }
  // This collection takes its index as a VARIANT, whereas triggers and actions take a plain long.
  std::shared_ptr<TSchedRegisteredTask> Item(long Position) override {
    return Wrap<TComRegisteredTask, IRegisteredTask>(
        [&](IRegisteredTask** Out) { return F->get_Item(TVariant(Position).Get(), Out); });
  }

 private:
  TComPtr<IRegisteredTaskCollection> F;
};

// Folders and folder lists create each other: GetFolders makes a list, and Item of the list makes
// a folder. Item is therefore only declared in the list class and defined after TComFolder is
// complete.
class TComFolder;

class TComFolderList : public TSchedList<TSchedFolder> {
 public:
  explicit TComFolderList(TComPtr<ITaskFolderCollection> Obj) : F(std::move(Obj)) {}
  long Count() override { return GetInt(F.Get(), &ITaskFolderCollection::get_Count); }
  std::shared_ptr<TSchedFolder> Item(long Position) override;

 private:
  TComPtr<ITaskFolderCollection> F;
};

class TComFolder : public TSchedFolder {
 public:
  explicit TComFolder(TComPtr<ITaskFolder> Obj) : F(std::move(Obj)) {}
  std::wstring Name() override { return GetText(F.Get(), &ITaskFolder::get_Name); }
  std::wstring Path() override { return GetText(F.Get(), &ITaskFolder::get_Path); }
  // Flags go to the scheduler as they are. The list is a COM collection of its own and is read
  // item by item through TComTaskList.
  std::shared_ptr<TSchedList<TSchedRegisteredTask>> GetTasks(long Flags) override {
    return Wrap<TComTaskList, IRegisteredTaskCollection>(
        [&](IRegisteredTaskCollection** Out) { return F->GetTasks(Flags, Out); });
  }
  std::shared_ptr<TSchedList<TSchedFolder>> GetFolders(long Flags) override {
    return Wrap<TComFolderList, ITaskFolderCollection>(
        [&](ITaskFolderCollection** Out) { return F->GetFolders(Flags, Out); });
  }
  // The BSTR is a named local because the lambda uses it inside Wrap; it must exist until the COM
  // call has returned. A task that does not exist raises an exception rather than giving null, so
  // a caller testing for existence has to catch it.
  std::shared_ptr<TSchedRegisteredTask> GetTask(const std::wstring& Path) override {
    TBStr path(Path);
    return Wrap<TComRegisteredTask, IRegisteredTask>(
        [&](IRegisteredTask** Out) { return F->GetTask(path.Get(), Out); });
  }
  // Sddl carries the security descriptor as a VARIANT, so that a caller can also pass an empty
  // one. The result is the new folder, ready for use.
  std::shared_ptr<TSchedFolder> CreateFolder(const std::wstring& Name, const TVariant& Sddl) override {
    TBStr name(Name);
    return Wrap<TComFolder, ITaskFolder>(
        [&](ITaskFolder** Out) { return F->CreateFolder(name.Get(), Sddl.Get(), Out); });
  }
  void DeleteFolder(const std::wstring& Name, long Flags) override {
    // The temporary BSTR lives until the end of this statement, which covers the call.
    OleCheck(F->DeleteFolder(TBStr(Name).Get(), Flags));
  }
  void DeleteTask(const std::wstring& Name, long Flags) override {
    OleCheck(F->DeleteTask(TBStr(Name).Get(), Flags));
  }
  std::shared_ptr<TSchedRegisteredTask> RegisterTaskDefinition(
      const std::wstring& Path, const std::shared_ptr<TSchedDefinition>& Definition, long Flags,
      const TVariant& UserId, const TVariant& Password, long LogonType, const TVariant& Sddl) override {
    // The COM call needs the real ITaskDefinition, which only TComSchedDefinition can supply. A
    // null definition and another implementation of TSchedDefinition both give a null pointer here
    // and are refused as an invalid argument.
    auto* com = dynamic_cast<TComSchedDefinition*>(Definition.get());
    if (!com) throw EOleSysError(E_INVALIDARG);
    TBStr path(Path);
    TComPtr<IRegisteredTask> task;
    // Creating and updating both go through this call; Flags tell them apart. User, password and
    // descriptor stay VARIANTs, since an empty one and an empty string are different things to
    // COM.
    OleCheck(F->RegisterTaskDefinition(path.Get(), com->Com(), Flags, UserId.Get(), Password.Get(),
                                       static_cast<TASK_LOGON_TYPE>(LogonType), Sddl.Get(), task.Put()));
    // Unlike Wrap, this accepts success without a task, as when the flags ask for validation only.
    // Callers have to be ready for null.
    if (!task) return nullptr;
    return std::make_shared<TComRegisteredTask>(std::move(task));
  }

 private:
  TComPtr<ITaskFolder> F;
};

// Stands here because Wrap builds a TComFolder, whose constructor must be known by then.
std::shared_ptr<TSchedFolder> TComFolderList::Item(long Position) {
  return Wrap<TComFolder, ITaskFolder>(
      [&](ITaskFolder** Out) { return F->get_Item(TVariant(Position).Get(), Out); });
}

class TComService : public TSchedService {
 public:
  explicit TComService(TComPtr<ITaskService> Obj) : F(std::move(Obj)) {}
  // Has to succeed before GetFolder or NewTask is used on this service. The four arguments are
  // passed on as VARIANTs; empty ones mean the local machine and the current user.
  void Connect(const TVariant& Server, const TVariant& User, const TVariant& Domain,
               const TVariant& Password) override {
    OleCheck(F->Connect(Server.Get(), User.Get(), Domain.Get(), Password.Get()));
  }
  std::shared_ptr<TSchedFolder> GetFolder(const std::wstring& Path) override {
    TBStr path(Path);
    return Wrap<TComFolder, ITaskFolder>([&](ITaskFolder** Out) { return F->GetFolder(path.Get(), Out); });
  }
  // Gives an empty definition that belongs to no folder yet. It becomes a task once it is filled
  // in and handed to RegisterTaskDefinition of a folder.
  std::shared_ptr<TSchedDefinition> NewTask(long Flags) override {
    return Wrap<TComSchedDefinition, ITaskDefinition>(
        [&](ITaskDefinition** Out) { return F->NewTask(static_cast<DWORD>(Flags), Out); });
  }

 private:
  TComPtr<ITaskService> F;
};

// ---- the system ----

struct TServiceHandleTraits {
  using THandle = SC_HANDLE;
  // The service manager's functions report failure with a null handle, not with
  // INVALID_HANDLE_VALUE.
  static constexpr SC_HANDLE Invalid() noexcept { return nullptr; }
  static bool Valid(SC_HANDLE H) noexcept { return H != nullptr; }
  // Service handles must be closed with CloseServiceHandle; CloseHandle is not for them.
  static bool Close(SC_HANDLE H) noexcept { return CloseServiceHandle(H) != FALSE; }
};
using TServiceHandle = TUniqueHandle<TServiceHandleTraits>;

// constinit guarantees that no constructor has to run at start-up, so static objects of other
// files can use the API whatever the order in which they are initialised.
constinit TService<TTaskSchedulerApi> ApiService;

// The coclass TaskScheduler (libuuid has none of the scheduler's GUIDs).
constexpr CLSID TaskSchedulerClsid = {0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};

}  // namespace

// ---- TComSchedDefinition ----

TComSchedDefinition::TComSchedDefinition(TComPtr<ITaskDefinition> Definition)
    : FDefinition(std::move(Definition)) {}

// The five parts of a definition are fetched through Wrap on each call, and a part keeps its own
// COM reference.
std::shared_ptr<TSchedRegInfo> TComSchedDefinition::RegistrationInfo() {
  return Wrap<TComRegInfo, IRegistrationInfo>(
      [&](IRegistrationInfo** Out) { return FDefinition->get_RegistrationInfo(Out); });
}

std::shared_ptr<TSchedPrincipal> TComSchedDefinition::Principal() {
  return Wrap<TComPrincipal, IPrincipal>([&](IPrincipal** Out) { return FDefinition->get_Principal(Out); });
}

std::shared_ptr<TSchedSettings> TComSchedDefinition::Settings() {
  return Wrap<TComSettings, ITaskSettings>([&](ITaskSettings** Out) { return FDefinition->get_Settings(Out); });
}

std::shared_ptr<TSchedTriggers> TComSchedDefinition::Triggers() {
  return Wrap<TComTriggers, ITriggerCollection>(
      [&](ITriggerCollection** Out) { return FDefinition->get_Triggers(Out); });
}

std::shared_ptr<TSchedActions> TComSchedDefinition::Actions() {
  return Wrap<TComActions, IActionCollection>(
      [&](IActionCollection** Out) { return FDefinition->get_Actions(Out); });
}

// Free text stored with the task; it is passed through without being interpreted.
std::wstring TComSchedDefinition::Data() { return GetText(FDefinition.Get(), &ITaskDefinition::get_Data); }

void TComSchedDefinition::SetData(const std::wstring& Value) {
  PutText(FDefinition.Get(), &ITaskDefinition::put_Data, Value);
}

std::wstring TComSchedDefinition::XmlText() { return GetText(FDefinition.Get(), &ITaskDefinition::get_XmlText); }

// Sets the whole definition from XML, not a single property. Text the scheduler cannot accept
// raises an exception.
void TComSchedDefinition::SetXmlText(const std::wstring& Value) {
  PutText(FDefinition.Get(), &ITaskDefinition::put_XmlText, Value);
}

// Takes over the caller's reference. The service need not be connected yet, but Connect has to
// come before the other methods.
std::shared_ptr<TSchedService> MakeComSchedService(TComPtr<ITaskService> Service) {
  return std::make_shared<TComService>(std::move(Service));
}

// ---- TTaskSchedulerApi ----

HRESULT TTaskSchedulerApi::InitializeSecurity(LONG AuthnServices, DWORD AuthnLevel, DWORD ImpLevel,
                                              DWORD Capabilities) {
  // COM accepts this once per process, and a later call fails with RPC_E_TOO_LATE. The HRESULT is
  // returned rather than raised, so the caller decides whether that matters. The null arguments
  // leave the security descriptor and the authentication list at their defaults.
  return CoInitializeSecurity(nullptr, AuthnServices, nullptr, nullptr, AuthnLevel, ImpLevel, nullptr,
                              Capabilities, nullptr);
}

BYTE TTaskSchedulerApi::ServiceState(const std::wstring& Machine, const std::wstring& Service) {
  // An empty Machine means this computer. The manager handle is declared before the service
  // handle, so the service handle is closed first.
  TServiceHandle manager(OpenSCManagerW(Machine.empty() ? nullptr : Machine.c_str(), nullptr,
                                        SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE |
                                            SC_MANAGER_QUERY_LOCK_STATUS));
  if (!manager) return 0;
  TServiceHandle service(OpenServiceW(manager.get(), Service.c_str(), GENERIC_READ | SERVICE_INTERROGATE));
  if (!service) return 0;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.get(), &status)) return 0;
  // The real states start at 1 (stopped) and running is 4, so the 0 returned by the failure paths
  // cannot be mistaken for a state. It does not tell a missing service from an unreachable
  // machine.
  return static_cast<BYTE>(status.dwCurrentState & 0xFF);
}

// Creates the scheduler object without connecting it: in this process for an empty Machine,
// otherwise through COM on the named computer. The caller still has to call Connect, and COM must
// already be initialised on the thread.
std::shared_ptr<TSchedService> TTaskSchedulerApi::CreateService(const std::wstring& Machine) {
  TComPtr<ITaskService> service;
  if (Machine.empty()) {
    OleCheck(CoCreateInstance(TaskSchedulerClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITaskService),
                              reinterpret_cast<void**>(service.Put())));
  } else {
    COSERVERINFO server{};
    // pwszName is not const, so it points into a local copy, which must last until
    // CoCreateInstanceEx returns.
    std::wstring name = Machine;
    server.pwszName = name.data();
    MULTI_QI qi{&__uuidof(ITaskService), nullptr, S_OK};
    OleCheck(CoCreateInstanceEx(TaskSchedulerClsid, nullptr, CLSCTX_REMOTE_SERVER | CLSCTX_LOCAL_SERVER,
                                &server, 1, &qi));
    // The interface has a result of its own beside that of the call, so both are checked before
    // pItf is used.
    OleCheck(qi.hr);
    // pItf arrives with a reference already counted for the caller, so the pointer is attached
    // rather than copied.
    service.Attach(static_cast<ITaskService*>(qi.pItf));
  }
  return MakeComSchedService(std::move(service));
}

// The access point for the rest of the program. It asks the holder each time, so a change made by
// SetTaskSchedulerApi shows at the next call; do not keep the reference across one.
TTaskSchedulerApi& TaskSchedulerApi() { return ApiService.Get(); }

// Puts another implementation behind TaskSchedulerApi() and hands on what the holder's Set
// returns.
TTaskSchedulerApi* SetTaskSchedulerApi(TTaskSchedulerApi* Api) { return ApiService.Set(Api); }
