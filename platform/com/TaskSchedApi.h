// Task Scheduler 2.0 declarations that mingw-w64's <taskschd.h> lacks: the
// per-type trigger interfaces other than the daily and time triggers, the
// named-value collection of event triggers, the session-state change type
// and trigger type 12 (custom trigger).
//
// Written from the published interface definitions: same IIDs, same method
// order (dual interfaces, so IDispatch's seven slots come first). Each
// interface sits inside mingw-w64's "interface defined" guard, so that a
// later <taskschd.h> which declares it wins. IIDs are constants of their own
// here (libuuid has none of them); __uuidof works through __CRT_UUID_DECL.
#pragma once
#include "platform/rtl/Win.h"

#include <objbase.h>
#include <oleauto.h>
#include <taskschd.h>

// Not an enumerator of TASK_TRIGGER_TYPE2 in mingw-w64 10; a name of our own
// so that a header that adds TASK_TRIGGER_CUSTOM_TRIGGER_01 does not clash.
inline constexpr TASK_TRIGGER_TYPE2 TaskTriggerCustom01 = static_cast<TASK_TRIGGER_TYPE2>(12);

// ---- ITaskNamedValuePair ----
#ifndef __ITaskNamedValuePair_INTERFACE_DEFINED__
#define __ITaskNamedValuePair_INTERFACE_DEFINED__
// An interface's IID is spelled three times: in this constant, in the MIDL_INTERFACE string and in
// __CRT_UUID_DECL. The compiler does not compare them, so a digit changed in one place makes
// QueryInterface ask for a different interface depending on which form the caller used. inline
// constexpr lets several source files include the header and still share one definition.
inline constexpr IID IID_ITaskNamedValuePair = {
    0x39038068, 0x2b46, 0x4afd, {0x86, 0x62, 0x7b, 0xb6, 0xf8, 0x68, 0xd2, 0x21}};
// Calls go by vtable position, not by name. IDispatch fills slots 0 to 6, so get_Name is slot 7
// and put_Value is slot 10; moving or inserting a method would make callers reach the wrong
// function without a compile error. Strings returned through BSTR* belong to the caller, who
// releases them with SysFreeString; the put methods take a BSTR from SysAllocString, not a plain
// wide literal, because its length is stored ahead of the text.
MIDL_INTERFACE("39038068-2b46-4afd-8662-7bb6f868d221")
ITaskNamedValuePair : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* pValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Value(BSTR value) = 0;
};
// This specialises the template behind mingw-w64's __uuidof, so it has to follow the interface
// declaration and stay at global scope. The eight trailing bytes are passed flat here, without the
// inner braces that the IID constant uses.
__CRT_UUID_DECL(ITaskNamedValuePair, 0x39038068, 0x2b46, 0x4afd, 0x86, 0x62, 0x7b, 0xb6, 0xf8, 0x68, 0xd2, 0x21)
#endif

// ---- ITaskNamedValueCollection ----
#ifndef __ITaskNamedValueCollection_INTERFACE_DEFINED__
#define __ITaskNamedValueCollection_INTERFACE_DEFINED__
inline constexpr IID IID_ITaskNamedValueCollection = {
    0xb4ef826b, 0x63c3, 0x46e4, {0xa5, 0x04, 0xef, 0x69, 0xe4, 0xf7, 0xea, 0x4d}};
// Follows ITaskNamedValuePair because get_Item and Create return that type. The pairs and the
// enumerator come back as COM references that the caller must Release. The double underscore in
// get__NewEnum is the get_ prefix joined to the automation property name _NewEnum.
MIDL_INTERFACE("b4ef826b-63c3-46e4-a504-ef69e4f7ea4d")
ITaskNamedValueCollection : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, ITaskNamedValuePair** ppPair) = 0;
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE Create(BSTR name, BSTR value, ITaskNamedValuePair** ppPair) = 0;
  virtual HRESULT STDMETHODCALLTYPE Remove(LONG index) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};
// When copying a GUID, the first three groups become whole numbers and the last two are split into
// bytes in written order: a504 becomes 0xa5, 0x04.
__CRT_UUID_DECL(ITaskNamedValueCollection, 0xb4ef826b, 0x63c3, 0x46e4, 0xa5, 0x04, 0xef, 0x69, 0xe4, 0xf7, 0xea, 0x4d)
#endif

// ---- IEventTrigger (type 0) ----
#ifndef __IEventTrigger_INTERFACE_DEFINED__
#define __IEventTrigger_INTERFACE_DEFINED__
inline constexpr IID IID_IEventTrigger = {
    0xd45b0167, 0x9653, 0x4eef, {0xb9, 0x4f, 0x07, 0x32, 0xca, 0x7a, 0xf2, 0x51}};
// ITrigger adds 13 methods to IDispatch's 7, so a derived trigger's own methods begin at slot 20,
// here get_Subscription. An ITrigger pointer must be turned into this type with QueryInterface,
// not a cast. Subscription holds the event query as XML text, while ValueQueries pairs names with
// XPath expressions. Delay is an ISO 8601 duration in text form, such as PT5M for five minutes.
MIDL_INTERFACE("d45b0167-9653-4eef-b94f-0732ca7af251")
IEventTrigger : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_Subscription(BSTR* pQuery) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Subscription(BSTR query) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* pDelay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ValueQueries(ITaskNamedValueCollection** ppNamedXPaths) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ValueQueries(ITaskNamedValueCollection* pNamedXPaths) = 0;
};
__CRT_UUID_DECL(IEventTrigger, 0xd45b0167, 0x9653, 0x4eef, 0xb9, 0x4f, 0x07, 0x32, 0xca, 0x7a, 0xf2, 0x51)
#endif

// ---- IWeeklyTrigger (type 3) ----
#ifndef __IWeeklyTrigger_INTERFACE_DEFINED__
#define __IWeeklyTrigger_INTERFACE_DEFINED__
inline constexpr IID IID_IWeeklyTrigger = {
    0x5038fc98, 0x82ff, 0x436d, {0x87, 0x28, 0xa5, 0x12, 0xa5, 0x7c, 0x9d, 0xc1}};
// DaysOfWeek is a bit mask, with Sunday as 1 and each following day doubling up to Saturday at 64.
// Monday and Wednesday together are 2 + 8 = 10. WeeksInterval is a plain count, so 2 means every
// second week.
MIDL_INTERFACE("5038fc98-82ff-436d-8728-a512a57c9dc1")
IWeeklyTrigger : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_DaysOfWeek(short* pDays) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DaysOfWeek(short days) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WeeksInterval(short* pWeeks) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WeeksInterval(short weeks) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RandomDelay(BSTR* pRandomDelay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RandomDelay(BSTR randomDelay) = 0;
};
__CRT_UUID_DECL(IWeeklyTrigger, 0x5038fc98, 0x82ff, 0x436d, 0x87, 0x28, 0xa5, 0x12, 0xa5, 0x7c, 0x9d, 0xc1)
#endif

// ---- IMonthlyTrigger (type 4) ----
#ifndef __IMonthlyTrigger_INTERFACE_DEFINED__
#define __IMonthlyTrigger_INTERFACE_DEFINED__
inline constexpr IID IID_IMonthlyTrigger = {
    0x97c45ef1, 0x6b02, 0x4a1a, {0x9c, 0x0e, 0x1e, 0xbf, 0xba, 0x15, 0x00, 0xac}};
// Both calendar fields are masks in which day or month n is bit n-1. The 1st and the 15th give 1 +
// 16384 = 16385. Days need a LONG because 31 bits do not fit in a short, while twelve months do.
// The last day has its own VARIANT_BOOL, whose true value is VARIANT_TRUE (-1), not 1.
MIDL_INTERFACE("97c45ef1-6b02-4a1a-9c0e-1ebfba1500ac")
IMonthlyTrigger : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_DaysOfMonth(LONG* pDays) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DaysOfMonth(LONG days) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MonthsOfYear(short* pMonths) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MonthsOfYear(short months) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RunOnLastDayOfMonth(VARIANT_BOOL* pLastDay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RunOnLastDayOfMonth(VARIANT_BOOL lastDay) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RandomDelay(BSTR* pRandomDelay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RandomDelay(BSTR randomDelay) = 0;
};
__CRT_UUID_DECL(IMonthlyTrigger, 0x97c45ef1, 0x6b02, 0x4a1a, 0x9c, 0x0e, 0x1e, 0xbf, 0xba, 0x15, 0x00, 0xac)
#endif

// ---- IMonthlyDOWTrigger (type 5) ----
#ifndef __IMonthlyDOWTrigger_INTERFACE_DEFINED__
#define __IMonthlyDOWTrigger_INTERFACE_DEFINED__
inline constexpr IID IID_IMonthlyDOWTrigger = {
    0x77d025a3, 0x90fa, 0x43aa, {0xb5, 0x2e, 0xcd, 0xa5, 0x49, 0x9b, 0x94, 0x6a}};
// Repeats several IMonthlyTrigger methods but does not derive from it, and the slots differ:
// get_MonthsOfYear is slot 24 here and slot 22 there. Weeks one to four are the bits 1, 2, 4 and
// 8, and the last week is a separate flag. The second Tuesday is therefore DaysOfWeek 4 with
// WeeksOfMonth 2.
MIDL_INTERFACE("77d025a3-90fa-43aa-b52e-cda5499b946a")
IMonthlyDOWTrigger : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_DaysOfWeek(short* pDays) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DaysOfWeek(short days) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WeeksOfMonth(short* pWeeks) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WeeksOfMonth(short weeks) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MonthsOfYear(short* pMonths) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MonthsOfYear(short months) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RunOnLastWeekOfMonth(VARIANT_BOOL* pLastWeek) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RunOnLastWeekOfMonth(VARIANT_BOOL lastWeek) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RandomDelay(BSTR* pRandomDelay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RandomDelay(BSTR randomDelay) = 0;
};
__CRT_UUID_DECL(IMonthlyDOWTrigger, 0x77d025a3, 0x90fa, 0x43aa, 0xb5, 0x2e, 0xcd, 0xa5, 0x49, 0x9b, 0x94, 0x6a)
#endif

// ---- IIdleTrigger (type 6): no members of its own ----
#ifndef __IIdleTrigger_INTERFACE_DEFINED__
#define __IIdleTrigger_INTERFACE_DEFINED__
inline constexpr IID IID_IIdleTrigger = {
    0xd537d2b0, 0x9fb3, 0x4d34, {0x97, 0x39, 0x1f, 0xf5, 0xce, 0x7b, 0x1e, 0xf3}};
// The vtable is the same as ITrigger's; the separate type exists to carry its own IID, which
// QueryInterface can use to recognise an idle trigger.
MIDL_INTERFACE("d537d2b0-9fb3-4d34-9739-1ff5ce7b1ef3")
IIdleTrigger : public ITrigger {};
__CRT_UUID_DECL(IIdleTrigger, 0xd537d2b0, 0x9fb3, 0x4d34, 0x97, 0x39, 0x1f, 0xf5, 0xce, 0x7b, 0x1e, 0xf3)
#endif

// ---- IRegistrationTrigger (type 7) ----
#ifndef __IRegistrationTrigger_INTERFACE_DEFINED__
#define __IRegistrationTrigger_INTERFACE_DEFINED__
inline constexpr IID IID_IRegistrationTrigger = {
    0x4c8fec3a, 0xc218, 0x4e0c, {0xb2, 0x3d, 0x62, 0x90, 0x24, 0xdb, 0x91, 0xa2}};
// IBootTrigger below has the same method layout, yet the two are unrelated types with different
// IIDs, so one cannot stand in for the other in QueryInterface.
MIDL_INTERFACE("4c8fec3a-c218-4e0c-b23d-629024db91a2")
IRegistrationTrigger : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* pDelay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
};
__CRT_UUID_DECL(IRegistrationTrigger, 0x4c8fec3a, 0xc218, 0x4e0c, 0xb2, 0x3d, 0x62, 0x90, 0x24, 0xdb, 0x91, 0xa2)
#endif

// ---- IBootTrigger (type 8) ----
#ifndef __IBootTrigger_INTERFACE_DEFINED__
#define __IBootTrigger_INTERFACE_DEFINED__
inline constexpr IID IID_IBootTrigger = {
    0x2a9c35da, 0xd357, 0x41f4, {0xbb, 0xc1, 0x20, 0x7a, 0xc1, 0xb1, 0xf3, 0xcb}};
MIDL_INTERFACE("2a9c35da-d357-41f4-bbc1-207ac1b1f3cb")
IBootTrigger : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* pDelay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
};
__CRT_UUID_DECL(IBootTrigger, 0x2a9c35da, 0xd357, 0x41f4, 0xbb, 0xc1, 0x20, 0x7a, 0xc1, 0xb1, 0xf3, 0xcb)
#endif

// ---- ILogonTrigger (type 9) ----
#ifndef __ILogonTrigger_INTERFACE_DEFINED__
#define __ILogonTrigger_INTERFACE_DEFINED__
inline constexpr IID IID_ILogonTrigger = {
    0x72dade38, 0xfae4, 0x4b3e, {0xba, 0xf4, 0x5d, 0x00, 0x9a, 0xf0, 0x2b, 0x1c}};
// Delay keeps slots 20 and 21, and UserId follows at 22 and 23.
MIDL_INTERFACE("72dade38-fae4-4b3e-baf4-5d009af02b1c")
ILogonTrigger : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* pDelay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR* pUser) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};
__CRT_UUID_DECL(ILogonTrigger, 0x72dade38, 0xfae4, 0x4b3e, 0xba, 0xf4, 0x5d, 0x00, 0x9a, 0xf0, 0x2b, 0x1c)
#endif

// ---- ISessionStateChangeTrigger (type 11) ----
#ifndef __ISessionStateChangeTrigger_INTERFACE_DEFINED__
#define __ISessionStateChangeTrigger_INTERFACE_DEFINED__
// Declared with the interface: a header that has the one has the other.
typedef enum _TASK_SESSION_STATE_CHANGE_TYPE {
  TASK_CONSOLE_CONNECT = 1,
  TASK_CONSOLE_DISCONNECT = 2,
  TASK_REMOTE_CONNECT = 3,
  TASK_REMOTE_DISCONNECT = 4,
  // The explicit value matters: numbering jumps from 4 to 7, and without it this enumerator would
  // become 5 and the next one 6. These numbers are passed through put_StateChange, so they must
  // not be renumbered.
  TASK_SESSION_LOCK = 7,
  TASK_SESSION_UNLOCK = 8
} TASK_SESSION_STATE_CHANGE_TYPE;
inline constexpr IID IID_ISessionStateChangeTrigger = {
    0x754da71b, 0x4385, 0x4475, {0x9d, 0xd9, 0x59, 0x82, 0x94, 0xfa, 0x36, 0x41}};
// The first four methods match ILogonTrigger's in order, and StateChange follows at slots 24 and
// 25. The enum has to be declared before this point because both StateChange signatures use it.
MIDL_INTERFACE("754da71b-4385-4475-9dd9-598294fa3641")
ISessionStateChangeTrigger : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* pDelay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR* pUser) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StateChange(TASK_SESSION_STATE_CHANGE_TYPE* pType) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StateChange(TASK_SESSION_STATE_CHANGE_TYPE type) = 0;
};
__CRT_UUID_DECL(ISessionStateChangeTrigger, 0x754da71b, 0x4385, 0x4475, 0x9d, 0xd9, 0x59, 0x82, 0x94, 0xfa, 0x36, 0x41)
#endif
