// Threads and events of the runtime.
//
// TThread runs Execute on its own thread. Terminate only sets the Terminated
// flag, which Execute polls; WaitFor waits for the end and returns
// ReturnValue. An exception that leaves Execute is caught and kept in
// FatalException; it never ends the process. After Execute, OnTerminate runs
// on the main thread (through Synchronize), then the object deletes itself
// when FreeOnTerminate is set.
//
// The system thread is always created suspended: C++ builds the derived part
// of the object after TThread's constructor, so Execute must not run before
// the whole object exists. Start runs it; a class that starts at once (passes
// CreateSuspended false) calls Start() as the last step of its own
// constructor. Destroying a thread that never started does not run Execute.
//
// The destructor sets Terminated and waits for the end of Execute; a derived
// class whose Execute uses its own members calls Terminate and WaitFor in its
// own destructor, before those members go.
//
// A thread made with thWorker runs Execute on a reusable worker instead of a
// system thread of its own: workers have a small stack reserve (256 KiB) and
// wait a few seconds for the next body after one ends, so a caller that runs
// many short threads one after the other pays thread creation once. Handle()
// is then an event signalled at the end (waitable like a thread handle),
// ThreadID that of the worker once it runs, and the priority applies while
// the body runs.
//
// Synchronize(Method) runs Method on the main (user-interface) thread and
// waits for it. The main thread serves these calls from any message loop
// (TApplication::Run, ProcessMessages, modal loops, message boxes), through a
// hidden message window that the main thread creates when it first creates a
// TThread (or calls Synchronize, Queue, CheckSynchronize or WaitFor), from
// CheckSynchronize, and while it waits in TThread::WaitFor or the destructor
// (so a worker synchronising at its end cannot deadlock with a main thread
// that waits for it). Called on the main thread itself, Synchronize runs
// Method directly. An exception raised by Method is passed back to the
// caller. Queue does not wait; an exception raised by a queued method goes
// to the queue's exception handler (SetQueueExceptionHandler; the forms
// layer installs Application->HandleException) once the batch it came with
// has run, and is dropped when there is none. CheckSynchronize, called
// directly, raises the first of a batch to its caller instead.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include <exception>
#include <functional>

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };
// Where Execute runs (see above).
enum TThreadHost { thOwnThread, thWorker };

class TThread {
 public:
  // The thread runs when Start is called (see above for CreateSuspended).
  explicit TThread(bool CreateSuspended, TThreadHost Host = thOwnThread);
  // Waits for the thread to end (after Terminate) before it is destroyed.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Runs a suspended thread; does nothing for one that has been started.
  void Start();
  void Terminate();
  // Waits for the end of the thread (Execute and OnTerminate); returns
  // ReturnValue. Raises Exception for a thread that was never started.
  uint32_t WaitFor();
  bool Terminated() const;
  // True once Execute and OnTerminate have run.
  bool Finished() const;
  // True until Start.
  bool Suspended() const;

  HANDLE Handle() const { return FHandle.get(); }
  DWORD ThreadID() const { return FThreadID; }
  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority Value);
  // When true the object deletes itself after Execute has ended.
  bool FreeOnTerminate = false;
  int32_t ReturnValue = 0;
  std::exception_ptr FatalException;
  // Called on the main thread (through Synchronize) after Execute has ended.
  std::function<void(TThread*)> OnTerminate;

  static void Synchronize(TThread* Thread, const std::function<void()>& Method);
  // Posts Method to the main thread without waiting.
  static void Queue(TThread* Thread, const std::function<void()>& Method);

 protected:
  virtual void Execute() = 0;
  void Synchronize(const std::function<void()>& Method) { Synchronize(this, Method); }
  virtual void DoTerminate();

 private:
  static DWORD WINAPI ThreadProc(void* Param);
  // Execute and OnTerminate; Done (when given) receives the event that shows
  // the end of a worker's task, none for a FreeOnTerminate thread.
  static DWORD RunBody(TThread* Self, HANDLE* Done);
  // Runs Self's body on the calling worker; returns its end event for the
  // worker to signal once it is idle again.
  static HANDLE RunOnWorker(TThread* Self);
  TThreadHandle FHandle;
  bool FOnWorker = false;
  TThreadPriority FPriority = tpNormal;
  DWORD FThreadID = 0;
  volatile LONG FTerminated = 0;
  volatile LONG FFinished = 0;
  // Set when the object goes before Start: the thread ends without Execute.
  volatile LONG FDiscarded = 0;
  bool FSuspended = true;
};

// Runs the calls waiting from Synchronize and Queue; returns true when it ran
// any. Call it on the main thread. Message loops do this on their own.
bool CheckSynchronize(DWORD TimeoutMs = 0);
// The thread that serves Synchronize (the one that first used the runtime).
DWORD MainThreadID();
// Receives, on the main thread, the exceptions of queued methods (see above).
// It must not raise; what it raises is dropped. Returns the previous handler.
using TQueueExceptionHandler = std::function<void(const std::exception_ptr& E)>;
TQueueExceptionHandler SetQueueExceptionHandler(TQueueExceptionHandler Handler);

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A Windows event object (manual or automatic reset), owned.
class TEvent {
 public:
  explicit TEvent(bool ManualReset = true, bool InitialState = false);
  ~TEvent();
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;
  void SetEvent();
  void ResetEvent();
  TWaitResult WaitFor(DWORD Timeout = INFINITE);
  HANDLE Handle() const { return FHandle.get(); }

 private:
  TEventHandle FHandle;
};

// A critical section, for the small locks the programs need.
class TCriticalSection {
 public:
  TCriticalSection() { InitializeCriticalSection(&FSection); }
  ~TCriticalSection() { DeleteCriticalSection(&FSection); }
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;
  void Enter() { EnterCriticalSection(&FSection); }
  void Leave() { LeaveCriticalSection(&FSection); }

 private:
  CRITICAL_SECTION FSection;
};
