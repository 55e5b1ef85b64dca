// Threads, Synchronize and events.
//
// Synchronize and Queue put a request on one process-wide queue (guarded by a
// critical section), set a manual-reset signal event and post a message to a
// hidden message-only window of the main thread. Whatever runs the main
// thread's messages (the application loop, ProcessMessages, a modal loop, a
// message box) dispatches that message to the window, whose procedure runs the
// queue. CheckSynchronize waits on the signal event instead, and WaitFor on
// the main thread waits for the thread and the signal event together, so that
// a worker that synchronises at its end is served while the main thread waits
// for it.
//
// The queue is taken whole under the lock and run outside it: a method that
// runs a message loop of its own (a message box) serves later requests, and
// workers never wait for the lock while a method runs. Errors of queued
// methods go to the handler only after the whole batch has run, so that a
// handler showing a box cannot let later requests overtake the rest of it.
//
// The main thread is the one that runs the static initialisers of this file,
// i.e. the process's first thread.
#include "platform/rtl/Win.h"
#include "platform/rtl/Threads.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A private message of our own window class.
const UINT kSyncMessage = WM_APP + 0x3A1;
const wchar_t kSyncWindowClass[] = L"TThreadSyncWindow";

struct SyncRequest {
  std::function<void()> Method;
  std::exception_ptr Error;
  // Signalled when a waiting caller's method has run; null for queued calls,
  // which the queue owns.
  HANDLE Done = nullptr;
};

struct SyncState {
  SyncState() {
    InitializeCriticalSection(&Lock);
    Signal = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  CRITICAL_SECTION Lock;
  HANDLE Signal;
  std::vector<SyncRequest*> Pending;
  TQueueExceptionHandler Handler;
  std::atomic<HWND> Window{nullptr};
  bool WindowFailed = false;  // main thread only
};

// Never destroyed: workers may still synchronise while the process ends.
SyncState& Sync() {
  static SyncState* state = new SyncState;
  return *state;
}

class TLock {
 public:
  explicit TLock(SyncState& S) : FS(S) { EnterCriticalSection(&FS.Lock); }
  ~TLock() { LeaveCriticalSection(&FS.Lock); }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

 private:
  SyncState& FS;
};

bool OnMainThread() { return GetCurrentThreadId() == MainThreadID(); }

// Hands the errors of queued methods to the handler, in order.
void ReportQueued(const std::vector<std::exception_ptr>& Errors) noexcept {
  if (Errors.empty()) return;
  try {
    TQueueExceptionHandler handler;
    {
      TLock lock(Sync());
      handler = Sync().Handler;
    }
    if (!handler) return;
    for (const std::exception_ptr& e : Errors) {
      try {
        handler(e);
      } catch (...) {
      }
    }
  } catch (...) {
  }
}

// Runs the waiting requests. Errors of waiting callers go back to them; those
// of queued methods go to the handler, except the first, which is rethrown
// when RethrowFirst is set.
bool RunQueue(bool RethrowFirst) {
  SyncState& s = Sync();
  std::vector<SyncRequest*> batch;
  std::vector<std::exception_ptr> errors;
  {
    TLock lock(s);
    // Reserved before anything is taken, so that keeping an error cannot fail.
    errors.reserve(s.Pending.size());
    batch.swap(s.Pending);
    ResetEvent(s.Signal);
  }
  for (SyncRequest* req : batch) {
    std::unique_ptr<SyncRequest> owned(req->Done ? nullptr : req);
    try {
      req->Method();
    } catch (...) {
      if (req->Done)
        req->Error = std::current_exception();
      else
        errors.push_back(std::current_exception());
    }
    if (req->Done) SetEvent(req->Done);
  }
  if (RethrowFirst && !errors.empty()) {
    std::exception_ptr first = errors.front();
    errors.erase(errors.begin());
    ReportQueued(errors);
    std::rethrow_exception(first);
  }
  ReportQueued(errors);
  return !batch.empty();
}

LRESULT CALLBACK SyncWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kSyncMessage) {
    // Nothing leaves a window procedure; RunQueue hands every error to its
    // caller or to the handler.
    try {
      RunQueue(false);
    } catch (...) {
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Creates the hidden window on the main thread, once. Without a window (no
// display) requests are still served by CheckSynchronize and WaitFor.
void EnsureSyncWindow() {
  SyncState& s = Sync();
  if (s.Window.load() || s.WindowFailed) return;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &SyncWndProc;
  wc.hInstance = inst;
  wc.lpszClassName = kSyncWindowClass;
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, kSyncWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst,
                           nullptr);
  if (!w) {
    s.WindowFailed = true;
    return;
  }
  s.Window.store(w);
  // Requests that came before the window existed.
  PostMessageW(w, kSyncMessage, 0, 0);
}

void Post(SyncRequest* req) {
  SyncState& s = Sync();
  {
    TLock lock(s);
    s.Pending.push_back(req);
    SetEvent(s.Signal);
  }
  if (HWND w = s.Window.load()) PostMessageW(w, kSyncMessage, 0, 0);
}

// Binds the main thread before main() runs.
[[maybe_unused]] const DWORD kMainThreadAtStart = (Sync(), MainThreadID());

const int kPriorities[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                           THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                           THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                           THREAD_PRIORITY_TIME_CRITICAL};

// ---- reusable workers ----

// The copy engine's bodies keep their buffers and zlib's state on the heap.
// Measured on a worker (CopyEngineBench --stack, under Wine): at most 7 KiB
// for plain, gzip, zip and encrypted copies with verification. The system's
// shell copy could not be measured there and may run deep in shell code, so
// the reserve stays well above that. Wine clears the whole reserve of every
// new thread.
constexpr SIZE_T kWorkerStackReserve = 256 * 1024;
// An idle worker ends after this long without work.
constexpr DWORD kWorkerIdleMs = 5000;

// A worker lives on its own stack: nothing of the heap goes when an idle
// one ends.
struct Worker {
  TEventHandle Wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  TThread* Task = nullptr;
};

struct WorkerPool {
  std::mutex Lock;
  std::vector<Worker*> Idle;
};

// Never destroyed: workers may still wait while the process ends.
WorkerPool& Pool() {
  static WorkerPool* pool = new WorkerPool;
  return *pool;
}

// What a worker runs for a task (TThread::RunOnWorker, set by the first
// Start); it returns the task's end event, for the worker to signal.
std::atomic<HANDLE (*)(TThread*)> WorkerBody{nullptr};

DWORD WINAPI WorkerProc(void* Param) {
  Worker w;
  w.Task = static_cast<TThread*>(Param);
  WorkerPool& pool = Pool();
  for (;;) {
    const HANDLE done = WorkerBody.load()(w.Task);
    w.Task = nullptr;
    if (!w.Wake) {
      if (done) SetEvent(done);
      return 0;
    }
    // Idle before the task's end shows: a caller that starts its next task
    // as soon as one ends finds this worker instead of making a thread.
    {
      std::lock_guard<std::mutex> lock(pool.Lock);
      pool.Idle.push_back(&w);
    }
    if (done) SetEvent(done);
    if (WaitForSingleObject(w.Wake.get(), kWorkerIdleMs) == WAIT_OBJECT_0) continue;
    {
      std::lock_guard<std::mutex> lock(pool.Lock);
      auto it = std::find(pool.Idle.begin(), pool.Idle.end(), &w);
      if (it != pool.Idle.end()) {
        pool.Idle.erase(it);
        return 0;
      }
    }
    // Taken just as it timed out: the task is on its way.
    WaitForSingleObject(w.Wake.get(), INFINITE);
  }
}

// Runs WorkerBody(Task) on an idle worker, or on a new one.
bool RunOnPool(TThread* Task) {
  WorkerPool& pool = Pool();
  {
    std::lock_guard<std::mutex> lock(pool.Lock);
    if (!pool.Idle.empty()) {
      Worker* w = pool.Idle.back();
      pool.Idle.pop_back();
      w->Task = Task;
      SetEvent(w->Wake.get());
      return true;
    }
  }
  HANDLE h = CreateThread(nullptr, kWorkerStackReserve, &WorkerProc, Task, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!h) return false;
  CloseHandle(h);
  return true;
}

}  // namespace

DWORD MainThreadID() {
  static const DWORD id = GetCurrentThreadId();
  return id;
}

TQueueExceptionHandler SetQueueExceptionHandler(TQueueExceptionHandler Handler) {
  SyncState& s = Sync();
  TLock lock(s);
  std::swap(s.Handler, Handler);
  return Handler;
}

bool CheckSynchronize(DWORD TimeoutMs) {
  if (!OnMainThread()) return false;
  EnsureSyncWindow();
  if (TimeoutMs > 0 && WaitForSingleObject(Sync().Signal, TimeoutMs) != WAIT_OBJECT_0) return false;
  return RunQueue(true);
}

// ---- TThread ----

TThread::TThread(bool CreateSuspended, TThreadHost Host) : FOnWorker(Host == thWorker) {
  if (OnMainThread()) EnsureSyncWindow();
  if (FOnWorker)
    FHandle.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  else
    FHandle.reset(CreateThread(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &FThreadID));
  if (!FHandle) throw EInOutError(L"Cannot create thread", GetLastError());
}

TThread::~TThread() {
  if (!FHandle) return;
  // A FreeOnTerminate thread deletes itself on its own thread: nothing to wait for.
  if (GetCurrentThreadId() != FThreadID) {
    if (FSuspended) {
      if (FOnWorker) return;
      InterlockedExchange(&FDiscarded, 1);
      ResumeThread(FHandle.get());
      WaitForSingleObject(FHandle.get(), INFINITE);
    } else {
      Terminate();
      try {
        WaitFor();
      } catch (...) {
      }
    }
  }
}

DWORD WINAPI TThread::ThreadProc(void* Param) { return RunBody(static_cast<TThread*>(Param), nullptr); }

DWORD TThread::RunBody(TThread* Self, HANDLE* Done) {
  if (Self->FDiscarded) return 0;
  try {
    Self->Execute();
  } catch (...) {
    Self->FatalException = std::current_exception();
  }
  const bool freeIt = Self->FreeOnTerminate;
  const DWORD result = static_cast<DWORD>(Self->ReturnValue);
  try {
    Self->DoTerminate();
  } catch (...) {
    if (!Self->FatalException) Self->FatalException = std::current_exception();
  }
  // A FreeOnTerminate thread goes with its event: nobody waits for it.
  if (Done) *Done = freeIt ? nullptr : Self->FHandle.get();
  InterlockedExchange(&Self->FFinished, 1);
  if (freeIt) delete Self;
  return result;
}

HANDLE TThread::RunOnWorker(TThread* Self) {
  Self->FThreadID = GetCurrentThreadId();
  const TThreadPriority priority = Self->FPriority;
  if (priority != tpNormal) SetThreadPriority(GetCurrentThread(), kPriorities[priority]);
  HANDLE done = nullptr;
  RunBody(Self, &done);
  if (priority != tpNormal) SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  return done;
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Start() {
  if (!FSuspended) return;
  FSuspended = false;
  if (!FOnWorker) {
    ResumeThread(FHandle.get());
  } else {
    WorkerBody = &TThread::RunOnWorker;
    if (RunOnPool(this)) return;
    FSuspended = true;
    throw EInOutError(L"Cannot create thread", GetLastError());
  }
}

void TThread::Terminate() { InterlockedExchange(&FTerminated, 1); }

bool TThread::Terminated() const { return FTerminated != 0; }

bool TThread::Finished() const { return FFinished != 0; }

bool TThread::Suspended() const { return FSuspended; }

uint32_t TThread::WaitFor() {
  if (FSuspended) throw Exception(L"Cannot wait for a thread that has not been started");
  if (OnMainThread()) {
    // Serve Synchronize (and messages sent from other threads) while waiting.
    HANDLE handles[2] = {FHandle.get(), Sync().Signal};
    for (;;) {
      DWORD r = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_SENDMESSAGE);
      if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
      if (r == WAIT_OBJECT_0 + 1) {
        RunQueue(false);
      } else {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      }
    }
  } else {
    WaitForSingleObject(FHandle.get(), INFINITE);
  }
  DWORD code = static_cast<DWORD>(ReturnValue);
  if (!FOnWorker) GetExitCodeThread(FHandle.get(), &code);
  return code;
}

TThreadPriority TThread::Priority() const {
  if (FOnWorker) return FPriority;
  int p = GetThreadPriority(FHandle.get());
  for (int i = tpIdle; i <= tpTimeCritical; ++i)
    if (kPriorities[i] == p) return static_cast<TThreadPriority>(i);
  return tpNormal;
}

void TThread::SetPriority(TThreadPriority Value) {
  if (FOnWorker) {
    FPriority = Value;
    return;
  }
  if (!SetThreadPriority(FHandle.get(), kPriorities[Value]))
    throw EInOutError(L"Cannot set the thread priority", GetLastError());
}

void TThread::Synchronize(TThread* Thread, const std::function<void()>& Method) {
  if (OnMainThread()) {
    EnsureSyncWindow();
    Method();
    return;
  }
  TEvent done(false, false);
  SyncRequest req;
  req.Method = Method;
  req.Done = done.Handle();
  Post(&req);
  WaitForSingleObject(req.Done, INFINITE);
  if (req.Error) std::rethrow_exception(req.Error);
}

void TThread::Queue(TThread* Thread, const std::function<void()>& Method) {
  if (OnMainThread()) {
    EnsureSyncWindow();
    Method();
    return;
  }
  auto req = std::make_unique<SyncRequest>();
  req->Method = Method;
  Post(req.release());
}

// ---- TEvent ----

TEvent::TEvent(bool ManualReset, bool InitialState)
    : FHandle(CreateEventW(nullptr, ManualReset, InitialState, nullptr)) {
  if (!FHandle) throw EInOutError(L"Cannot create event", GetLastError());
}

TEvent::~TEvent() = default;

void TEvent::SetEvent() { ::SetEvent(FHandle.get()); }

void TEvent::ResetEvent() { ::ResetEvent(FHandle.get()); }

TWaitResult TEvent::WaitFor(DWORD Timeout) {
  switch (WaitForSingleObject(FHandle.get(), Timeout)) {
    case WAIT_OBJECT_0:
      return wrSignaled;
    case WAIT_TIMEOUT:
      return wrTimeout;
    case WAIT_ABANDONED:
      return wrAbandoned;
    default:
      return wrError;
  }
}
