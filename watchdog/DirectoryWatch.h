// Reports changes below one folder as they happen.
//
// A TDirectoryWatch owns a message-only window and, while it runs, one
// TDirWatchThread. The thread keeps one overlapped ReadDirectoryChangesW
// request open on the folder; every change record it receives is copied
// into a block of memory and posted to the window (WM_DIRWATCH_NOTIFY),
// failures likewise (WM_DIRWATCH_ERROR). The window procedure runs on the
// thread that created the watch and calls the events there; it frees every
// block it receives. The owner's only signal to the thread is the abort event.
//
// Nothing is lost silently: a buffer overflow, a failed request and records
// that could not be posted (the window's queue was full) all reach OnError,
// the latter two as soon as the window accepts messages again.
//
// Start returns once the first request is in place, so that every change
// made after it is reported.
//
// Stopping: the thread cancels its pending request and waits for the
// cancellation before it ends; the buffer, the change event and the folder
// handle go only after that. A thread that does not end within 3 s is
// terminated; its request is then cancelled from outside, and should even
// that not complete, the buffer, the event and the handle are deliberately
// left allocated rather than freed under a request that may still write.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Flags.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

const UINT WM_DIRWATCH_ERROR = WM_USER + 137;
const UINT WM_DIRWATCH_NOTIFY = WM_USER + 138;

enum TWatchOption { woFileName, woDirName, woAttributes, woSize, woLastWrite, woLastAccess, woCreation, woSecurity };
// Ordinal = system action code - 1.
enum TWatchAction { waAdded, waRemoved, waModified, waRenamedOld, waRenamedNew };

// One byte each.
using TWatchOptions = TFlags<TWatchOption, uint8_t>;
using TWatchActions = TFlags<TWatchAction, uint8_t>;
TWatchOptions FlagSetOf(TWatchOption);
TWatchActions FlagSetOf(TWatchAction);

// The ReadDirectoryChangesW filter bits of a set of options.
DWORD NotifyFilter(TWatchOptions Options);

// ---- Change buffers ----

enum TChangeBufferResult {
  cbRecords,    // every record was handed over
  cbOverflow,   // no bytes: the system dropped the changes of this pass
  cbMalformed,  // a record reaches past the bytes, overlaps the next one or
                // sits at an odd offset; the records before it were handed over
};

// Walks the FILE_NOTIFY_INFORMATION records in the first Bytes bytes of a
// DWORD-aligned Buffer (records may follow each other without padding) and hands each one's action and name (relative to the
// watched folder, no terminator) to OnRecord; a NextEntryOffset of 0 ends.
TChangeBufferResult WalkChangeBuffer(const void* Buffer, size_t Bytes,
                                     const std::function<void(DWORD Action, std::wstring_view FileName)>& OnRecord);

// Posts Msg with wParam to Wnd and a zero-terminated copy of Text as lParam;
// the receiver frees it with FreePostedText. When the post fails the copy is
// freed here and false is returned (GetLastError tells why).
bool PostText(HWND Wnd, UINT Msg, WPARAM wParam, std::wstring_view Text);
void FreePostedText(LPARAM lParam);

// ---- The worker ----

class TDirWatchThread : public TThread {
 public:
  // Opens the folder and starts at once. BufferSize is a number of records
  // of maximal name length. Raises EInOutError "Error trying to create file
  // handle for "%s". Error code: %d" when the folder cannot be opened.
  TDirWatchThread(const std::wstring& Directory, HWND WndHandle, int BufferSize, HANDLE AbortEvent,
                  DWORD TypeFilter, bool aWatchSubTree);
  // Waits for the thread, cancels a request that is still pending and frees
  // the buffer, the change event and the folder handle.
  ~TDirWatchThread() override;

  // Waits until the first request is in place (or has failed, or the thread
  // has ended); false when that takes longer than TimeoutMs.
  bool WaitUntilWatching(DWORD TimeoutMs);

  // Bytes of one record with a name of MAX_PATH characters.
  static constexpr int RecordSize = 12 + MAX_PATH * 2;

 protected:
  void Execute() override;

 private:
  // Cancels a pending request and waits (up to TimeoutMs) for it to complete;
  // false when it is still pending.
  bool CancelRequest(DWORD TimeoutMs);
  // Posts an error, or keeps it for a later try when it cannot be posted
  // (or earlier ones are still waiting).
  void PostError(DWORD Code, const std::wstring& Text);
  // Posts the kept errors in order; true when none is left.
  bool FlushErrors();
  void PostRecord(DWORD Action, std::wstring_view FileName);

  bool FWatchSubTree;
  HANDLE FAbortEvent;  // owned by the watch
  std::unique_ptr<TEvent> FChangeEvent;
  TEvent FWatching{true, false};  // set once the first request was issued
  DWORD FBufferSize;
  HWND FWndHandle;
  TFileHandle FDirHandle;
  std::wstring FDirectory;
  std::unique_ptr<DWORD[]> FIOResult;
  DWORD FFilter;
  // A member, not on the thread's stack: it must outlive a terminated thread
  // until the request is cancelled.
  OVERLAPPED FOverlapped{};
  bool FRequestIssued = false;
  // Errors not yet delivered, oldest first; one of each code.
  struct TPendingError {
    DWORD Code;
    std::wstring Text;
  };
  std::vector<TPendingError> FPendingErrors;
};

// ---- The watch ----

class TDirectoryWatch;
using TFileChangeNotifyEvent =
    std::function<void(TDirectoryWatch* Sender, int ChgNotId, TWatchAction Action, const std::wstring& FileName)>;
using TOnError = std::function<void(TDirectoryWatch* Sender, int ErrorCode, const std::wstring& ErrorMessage)>;
using TWatchChangeEvent = std::function<void(TDirectoryWatch* Sender)>;

class TDirectoryWatch {
 public:
  // Creates the window (on the calling thread, which will run the events).
  explicit TDirectoryWatch(int AId);
  virtual ~TDirectoryWatch();
  TDirectoryWatch(const TDirectoryWatch&) = delete;
  TDirectoryWatch& operator=(const TDirectoryWatch&) = delete;

  // Raises Exception "Please specify a directory to watch" without a
  // directory, and the thread's error when the folder cannot be opened.
  void Start();
  void Stop();
  bool Running() const { return FWatchThread != nullptr; }
  // Started, but its thread has ended (its request failed).
  bool ThreadEnded() const { return FWatchThread && FWatchThread->Finished(); }

  bool WatchSubTree() const { return FWatchSubTree; }
  void SetWatchSubTree(bool Value);
  TWatchOptions WatchOptions() const { return FWatchOptions; }
  void SetWatchOptions(TWatchOptions Value);
  TWatchActions WatchActions() const { return FWatchActions; }
  void SetWatchActions(TWatchActions Value);
  const std::wstring& Directory() const { return FDirectory; }
  // Trimmed; the same folder in another case changes nothing.
  void SetDirectory(const std::wstring& Value);

  int Id() const { return FId; }
  HWND WndHandle() const { return FWndHandle; }
  int BufferSize = 32;
  TFileChangeNotifyEvent OnNotify;
  TWatchChangeEvent OnChange;
  TOnError OnError;

 protected:
  virtual void Change();
  virtual void Notify(int Action, const std::wstring& FileName);

 private:
  static LRESULT CALLBACK StaticWndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
  LRESULT WatchWndProc(UINT Msg, WPARAM wParam, LPARAM lParam);
  void StartThread();
  void StopThread();
  void Restart();

  TWatchOptions FWatchOptions = TWatchOptions::FromBits(0xFF);
  TWatchActions FWatchActions = TWatchActions::FromBits(31);
  bool FWatchSubTree = true;
  std::unique_ptr<TDirWatchThread> FWatchThread;
  int FId;
  HWND FWndHandle = nullptr;
  std::wstring FDirectory;
  std::unique_ptr<TEvent> FAbortEvent;
};
