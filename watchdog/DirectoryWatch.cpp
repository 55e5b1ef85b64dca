/*
 * Watches a folder with overlapped ReadDirectoryChangesW requests on a thread of its own and
 * passes what it finds to the owner's events. The thread splits each finished request into records
 * and posts every name or error as a heap block to a message-only window; the window procedure
 * turns the message into OnNotify or OnError and frees the block. Events therefore run on the
 * thread that created the watch, which must pump messages. Stopping goes through the abort event,
 * which must be set before the thread object is destroyed.
 */
#include "watchdog/DirectoryWatch.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/Streams.h"
#include <cstring>

namespace {

const wchar_t kWindowClass[] = L"TDirectoryWatchWindow";
// How long a thread may take to end after the abort event before it is terminated.
const DWORD kStopTimeoutMs = 3000;
// How long a cancelled request may take to complete.
const DWORD kCancelTimeoutMs = 5000;
// How long Start waits for the first request to be in place.
const DWORD kStartTimeoutMs = 5000;
// Retry interval for an error that could not be posted.
const DWORD kRetryMs = 100;

// Indexed by the value of TWatchOption, so the order here must follow that enumeration from
// woFileName to woSecurity.
const DWORD kFilterBits[8] = {
    FILE_NOTIFY_CHANGE_FILE_NAME,  FILE_NOTIFY_CHANGE_DIR_NAME,    FILE_NOTIFY_CHANGE_ATTRIBUTES,
    FILE_NOTIFY_CHANGE_SIZE,       FILE_NOTIFY_CHANGE_LAST_WRITE,  FILE_NOTIFY_CHANGE_LAST_ACCESS,
    FILE_NOTIFY_CHANGE_CREATION,   FILE_NOTIFY_CHANGE_SECURITY,
};

// Copies the bytes because a record may start at an address that is not a multiple of 4 (see
// WalkChangeBuffer).
DWORD ReadDword(const uint8_t* P) {
  DWORD v;
  std::memcpy(&v, P, sizeof v);
  return v;
}

}  // namespace

DWORD NotifyFilter(TWatchOptions Options) {
  DWORD filter = 0;
  // Options 0 and 3, for example, give FILE_NAME (1) | SIZE (8) = 9; an empty set gives 0.
  for (int i = woFileName; i <= woSecurity; ++i)
    if (Options.Contains(static_cast<TWatchOption>(i))) filter |= kFilterBits[i];
  return filter;
}

// Checks each record against the bytes left before handing it on, so a bad length or link ends the
// walk instead of reading past the buffer. Records before a malformed one have already gone to
// OnRecord by then. The name passed is a view into Buffer, without a terminating zero, and holds
// only during the call.
TChangeBufferResult WalkChangeBuffer(const void* Buffer, size_t Bytes,
                                     const std::function<void(DWORD Action, std::wstring_view FileName)>& OnRecord) {
  if (Bytes == 0) return cbOverflow;
  const auto* base = static_cast<const uint8_t*>(Buffer);
  const size_t header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
  size_t offset = 0;
  for (;;) {
    // offset stays below Bytes, as the check of next further down ensures, so this subtraction
    // cannot wrap.
    if (Bytes - offset < header) return cbMalformed;
    const uint8_t* record = base + offset;
    DWORD next = ReadDword(record + offsetof(FILE_NOTIFY_INFORMATION, NextEntryOffset));
    DWORD action = ReadDword(record + offsetof(FILE_NOTIFY_INFORMATION, Action));
    DWORD nameBytes = ReadDword(record + offsetof(FILE_NOTIFY_INFORMATION, FileNameLength));
    if (nameBytes % 2 != 0 || nameBytes > Bytes - offset - header) return cbMalformed;
    OnRecord(action, std::wstring_view(reinterpret_cast<const wchar_t*>(record + header), nameBytes / 2));
    if (next == 0) return cbRecords;
    // Windows puts records at DWORD boundaries, Wine right after each other.
    if (next % 2 != 0 || next < header + nameBytes || next >= Bytes - offset) return cbMalformed;
    // A five-letter name takes 10 bytes after the 12 of the header: the next record starts at 24
    // when aligned to DWORDs and at 22 when packed, and both pass the check.
    offset += next;
  }
}

// Posts a zero-terminated heap copy of Text. On success the block belongs to whoever takes the
// message, who must call FreePostedText; on failure it is freed here and false is returned.
bool PostText(HWND Wnd, UINT Msg, WPARAM wParam, std::wstring_view Text) {
  auto copy = std::make_unique<wchar_t[]>(Text.size() + 1);
  std::memcpy(copy.get(), Text.data(), Text.size() * sizeof(wchar_t));
  copy[Text.size()] = L'\0';
  if (!PostMessageW(Wnd, Msg, wParam, reinterpret_cast<LPARAM>(copy.get()))) return false;
  copy.release();  // the receiver's now
  return true;
}

void FreePostedText(LPARAM lParam) { delete[] reinterpret_cast<wchar_t*>(lParam); }

// ---- TDirWatchThread ----

TDirWatchThread::TDirWatchThread(const std::wstring& Directory, HWND WndHandle, int BufferSize,
                                 HANDLE AbortEvent, DWORD TypeFilter, bool aWatchSubTree)
    : TThread(false),
      FWatchSubTree(aWatchSubTree),
      FAbortEvent(AbortEvent),
      FChangeEvent(std::make_unique<TEvent>(false, false)),
      FWndHandle(WndHandle),
      FDirectory(Directory),
      FFilter(TypeFilter) {
  // Backup semantics are needed to open a folder at all, and the overlapped flag lets the thread
  // wait for a change and the abort event together. The sharing flags let others go on writing,
  // renaming and deleting meanwhile.
  FDirHandle.reset(CreateFileW(Directory.c_str(), FILE_LIST_DIRECTORY,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
  if (!FDirHandle) {
    DWORD error = GetLastError();
    throw EInOutError(Format(L"Error trying to create file handle for \"%s\". Error code: %d",
                             {Directory, static_cast<int>(error)}),
                      error);
  }
  // BufferSize counts records, not bytes; zero or less is taken as one.
  size_t records = BufferSize > 0 ? static_cast<size_t>(BufferSize) : 1;
  FBufferSize = static_cast<DWORD>(records * RecordSize);
  FIOResult = std::make_unique<DWORD[]>(FBufferSize / sizeof(DWORD));
  // Last, because Execute uses the handle and the buffer at once.
  Start();
}

TDirWatchThread::~TDirWatchThread() {
  // Terminate does not signal the events Execute waits on, so without the abort event set
  // beforehand WaitFor could wait for the next change in the folder.
  if (!Suspended()) {
    Terminate();
    WaitFor();
  }
  if (!CancelRequest(kCancelTimeoutMs)) {
    // The system may still write into the buffer and signal the event:
    // leave them (and the handle the request runs on) rather than free them.
    (void)FIOResult.release();
    (void)FChangeEvent.release();
    (void)FDirHandle.release();
  }
}

// True also when the thread has already ended, so a failed first request does not cost the caller
// the whole timeout.
bool TDirWatchThread::WaitUntilWatching(DWORD TimeoutMs) {
  const HANDLE waitFor[2] = {FWatching.Handle(), Handle()};
  DWORD r = WaitForMultipleObjects(2, waitFor, FALSE, TimeoutMs);
  return r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1;
}

// True when the system no longer uses the buffer and FOverlapped, which includes the case that no
// request was ever issued.
bool TDirWatchThread::CancelRequest(DWORD TimeoutMs) {
  if (!FRequestIssued || HasOverlappedIoCompleted(&FOverlapped)) return true;
  CancelIoEx(FDirHandle.get(), &FOverlapped);
  // The completion, cancelled or not, signals the change event.
  WaitForSingleObject(FChangeEvent->Handle(), TimeoutMs);
  return HasOverlappedIoCompleted(&FOverlapped);
}

// Older errors go first to keep their order. What cannot be posted is kept for a retry, one entry
// per code, so a full queue that loses a thousand records leaves a single pending overflow error.
// Code 0 means the calling thread's last error.
void TDirWatchThread::PostError(DWORD Code, const std::wstring& Text) {
  if (Code == 0) Code = GetLastError();
  if (FlushErrors() && PostText(FWndHandle, WM_DIRWATCH_ERROR, Code, Text)) return;
  for (const TPendingError& e : FPendingErrors)
    if (e.Code == Code) return;
  FPendingErrors.push_back({Code, Text});
}

bool TDirWatchThread::FlushErrors() {
  size_t posted = 0;
  while (posted < FPendingErrors.size() &&
         PostText(FWndHandle, WM_DIRWATCH_ERROR, FPendingErrors[posted].Code, FPendingErrors[posted].Text))
    ++posted;
  // Only the errors posted are dropped; the first failure and those after it stay, in order.
  FPendingErrors.erase(FPendingErrors.begin(), FPendingErrors.begin() + static_cast<ptrdiff_t>(posted));
  return FPendingErrors.empty();
}

void TDirWatchThread::PostRecord(DWORD Action, std::wstring_view FileName) {
  if (!PostText(FWndHandle, WM_DIRWATCH_NOTIFY, Action, FileName)) {
    // The window's queue is full (or the window gone): the owner must
    // learn that changes were lost.
    PostError(ERROR_NOTIFY_ENUM_DIR, SystemMessage(ERROR_NOTIFY_ENUM_DIR));
  }
}

void TDirWatchThread::Execute() {
  FOverlapped = OVERLAPPED{};
  FOverlapped.hEvent = FChangeEvent->Handle();
  const HANDLE waitFor[2] = {FChangeEvent->Handle(), FAbortEvent};
  bool aborted = false;
  auto fail = [this](DWORD Code) {
    PostError(Code, SystemMessage(Code));
    Terminate();
  };
  while (!Terminated()) {
    try {
      BOOL issued = ReadDirectoryChangesW(FDirHandle.get(), FIOResult.get(), FBufferSize, FWatchSubTree, FFilter,
                                          nullptr, &FOverlapped, nullptr);
      // Read before SetEvent, which could change the last error.
      DWORD error = GetLastError();
      FRequestIssued = FRequestIssued || issued;
      // Set after a failed request too: it releases Start, and the error arrives as a message.
      FWatching.SetEvent();
      if (!issued) {
        fail(error);
        break;
      }
      DWORD woken;
      for (;;) {
        // Waits without limit unless errors are pending; then it wakes every 100 ms to post them
        // again. If both events are signalled, the change is handled first and the abort is seen
        // in the next round.
        woken = WaitForMultipleObjects(2, waitFor, FALSE, FPendingErrors.empty() ? INFINITE : kRetryMs);
        if (woken != WAIT_TIMEOUT) break;
        FlushErrors();
      }
      if (woken != WAIT_OBJECT_0) {
        aborted = woken == WAIT_OBJECT_0 + 1;
        // The request must be finished before the thread leaves, since the system writes into the
        // buffer until then.
        CancelRequest(kCancelTimeoutMs);
        Terminate();
        break;
      }
      DWORD bytes = 0;
      if (!GetOverlappedResult(FDirHandle.get(), &FOverlapped, &bytes, FALSE)) {
        // Windows completes an overflow with success and no bytes, Wine
        // with this error: either way it is an overflow, not the end.
        DWORD error = GetLastError();
        if (error != ERROR_NOTIFY_ENUM_DIR) {
          fail(error);
          break;
        }
        bytes = 0;
      }
      FlushErrors();
      // The buffer is walked completely before the next request reuses it. Changes made meanwhile
      // are collected by the system on the folder handle.
      switch (WalkChangeBuffer(FIOResult.get(), bytes,
                               [this](DWORD Action, std::wstring_view Name) { PostRecord(Action, Name); })) {
        case cbOverflow:
          PostError(ERROR_NOTIFY_ENUM_DIR, SystemMessage(ERROR_NOTIFY_ENUM_DIR));
          break;
        case cbMalformed:
          PostError(ERROR_INVALID_DATA, SystemMessage(ERROR_INVALID_DATA));
          break;
        case cbRecords:
          break;
      }
    } catch (const Exception& e) {
      // Caught inside the loop: an exception is reported and the watch goes on with a new request.
      PostError(0, e.Message);
    } catch (const std::exception& e) {
      PostError(0, Utf8ToWide(e.what()));
    }
  }
  // An error that ends the thread must still reach the owner.
  while (!aborted && !FlushErrors())
    aborted = WaitForSingleObject(FAbortEvent, kRetryMs) == WAIT_OBJECT_0;
}

// ---- TDirectoryWatch ----

TDirectoryWatch::TDirectoryWatch(int AId) : FId(AId) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The class is registered by the first watch of the process and found by later ones.
  if (!GetClassInfoExW(inst, kWindowClass, &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TDirectoryWatch::StaticWndProc;
    wc.hInstance = inst;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
  }
  FWndHandle = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, nullptr);
  if (!FWndHandle) {
    DWORD error = GetLastError();
    throw EInOutError(L"Cannot create the window of a directory watch: " + SystemMessage(error), error);
  }
  // Messages sent during creation come before this and are handled by StaticWndProc without an
  // object.
  SetWindowLongPtrW(FWndHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TDirectoryWatch::~TDirectoryWatch() {
  try {
    Stop();
  } catch (...) {
    // an OnChange handler's error; nothing may leave a destructor
  }
  // Reclaim what the thread posted and nobody received.
  MSG msg;
  while (PeekMessageW(&msg, FWndHandle, WM_DIRWATCH_ERROR, WM_DIRWATCH_NOTIFY, PM_REMOVE)) FreePostedText(msg.lParam);
  // Cleared first, so that the messages of DestroyWindow no longer reach this object.
  SetWindowLongPtrW(FWndHandle, GWLP_USERDATA, 0);
  DestroyWindow(FWndHandle);
}

void TDirectoryWatch::Start() {
  if (FDirectory.empty()) throw Exception(L"Please specify a directory to watch");
  if (Running()) return;
  StartThread();
  Change();
}

void TDirectoryWatch::Stop() {
  if (!Running()) return;
  StopThread();
  Change();
}

void TDirectoryWatch::StartThread() {
  if (FWatchThread) return;
  FAbortEvent = std::make_unique<TEvent>(false, false);
  try {
    // Throws when the folder cannot be opened; the watch then stays stopped, without an abort
    // event.
    FWatchThread = std::make_unique<TDirWatchThread>(FDirectory, FWndHandle, BufferSize, FAbortEvent->Handle(),
                                                     NotifyFilter(FWatchOptions), FWatchSubTree);
    FWatchThread->WaitUntilWatching(kStartTimeoutMs);
  } catch (...) {
    FAbortEvent.reset();
    throw;
  }
}

void TDirectoryWatch::StopThread() {
  if (!FWatchThread) return;
  FAbortEvent->SetEvent();
  HANDLE thread = FWatchThread->Handle();
  if (WaitForSingleObject(thread, kStopTimeoutMs) != WAIT_OBJECT_0) {
    TerminateThread(thread, 0);
    // TerminateThread returns before the thread is gone. A request it leaves behind is cancelled
    // by the thread object's destructor.
    WaitForSingleObject(thread, kStopTimeoutMs);
  }
  // The thread object goes before the abort event, whose handle it uses.
  FWatchThread.reset();
  FAbortEvent.reset();
}

// A running watch fires OnChange twice here, and the setters add a third; a stopped one only gets
// the setter's. If Start throws, the watch stays stopped with the new setting stored.
void TDirectoryWatch::Restart() {
  if (!Running()) return;
  Stop();
  Start();
}

void TDirectoryWatch::SetWatchSubTree(bool Value) {
  if (Value == FWatchSubTree) return;
  FWatchSubTree = Value;
  Restart();
  Change();
}

void TDirectoryWatch::SetWatchOptions(TWatchOptions Value) {
  if (Value == FWatchOptions) return;
  FWatchOptions = Value;
  Restart();
  Change();
}

void TDirectoryWatch::SetWatchActions(TWatchActions Value) {
  if (Value == FWatchActions) return;
  FWatchActions = Value;
  Restart();
  Change();
}

void TDirectoryWatch::SetDirectory(const std::wstring& Value) {
  std::wstring folder = Trim(Value);
  // Compared without case, so a change of case alone is ignored.
  if (AnsiSameText(folder, FDirectory)) return;
  FDirectory = folder;
  Restart();
  Change();
}

void TDirectoryWatch::Change() {
  if (OnChange) OnChange(this);
}

void TDirectoryWatch::Notify(int Action, const std::wstring& FileName) {
  // The system's actions count from 1 and TWatchAction from 0: FILE_ACTION_RENAMED_NEW_NAME, 5,
  // becomes 4. Values outside the range are dropped.
  if (!OnNotify || Action < 1 || Action > waRenamedNew + 1) return;
  TWatchAction action = static_cast<TWatchAction>(Action - 1);
  if (FWatchActions.Contains(action)) OnNotify(this, FId, action, FileName);
}

LRESULT CALLBACK TDirectoryWatch::StaticWndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TDirectoryWatch*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  if (!self) {
    // With no object to take the message, its text is still freed here.
    if (Msg == WM_DIRWATCH_ERROR || Msg == WM_DIRWATCH_NOTIFY) {
      FreePostedText(lParam);
      return 0;
    }
    return DefWindowProcW(Wnd, Msg, wParam, lParam);
  }
  try {
    return self->WatchWndProc(Msg, wParam, lParam);
  } catch (...) {
    // No exception leaves a window procedure: it goes where those of queued
    // calls go (the forms layer shows it).
    const TQueueExceptionHandler handler = SetQueueExceptionHandler(nullptr);
    // The handler is read by swapping it out, so it is put back at once.
    SetQueueExceptionHandler(handler);
    if (handler) handler(std::current_exception());
    return 0;
  }
}

LRESULT TDirectoryWatch::WatchWndProc(UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg != WM_DIRWATCH_ERROR && Msg != WM_DIRWATCH_NOTIFY) return DefWindowProcW(FWndHandle, Msg, wParam, lParam);
  // The block goes whatever the events do.
  struct TPosted {
    LPARAM Block;
    ~TPosted() { FreePostedText(Block); }
  } posted{lParam};
  std::wstring text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
  if (Msg == WM_DIRWATCH_ERROR) {
    if (OnError) OnError(this, static_cast<int>(wParam), text);
  } else {
    Notify(static_cast<int>(wParam), text);
  }
  return 0;
}
