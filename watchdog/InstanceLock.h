// One watchdog per settings file. Two processes on the same settings would
// watch and copy the same folders and overwrite each other's settings: the
// first one holds a named lock for its settings file and marks its main
// window; a later one finds that window, asks it to show itself (the
// registered message "SentrelShow", answered 1) and ends.
//
// The lock is a mutex named after the settings file, so that it goes with
// its process however that ends; the mark is a window property of the same
// name, found by enumerating the top-level windows.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/Handles.h"
#include <string>

// The message that asks the first process to show its window.
UINT SentrelShowMessage();

class TInstanceLock {
 public:
  // Takes the lock of SettingsFile when it is free.
  explicit TInstanceLock(const std::wstring& SettingsFile);
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // This process holds the lock: it is the first one.
  bool First() const { return FOwned; }
  // The first one marks its main window, where later ones find it.
  void MarkWindow(HWND Wnd);

  enum THandOver {
    hoShown,     // the first process showed its window
    hoFirstNow,  // it ended meanwhile: the lock is this process's now
    hoNoAnswer   // its window did not answer until MaxMs
  };
  // A later process: asks the first one to show its window, waiting up to
  // MaxMs for its window to appear and answer.
  THandOver HandOver(DWORD MaxMs = 30000);

 private:
  bool TryLock();
  HWND FindFirstWindow() const;
  std::wstring FName;  // of the mutex and of the window property
  TKernelHandle FMutex;
  bool FOwned = false;
  HWND FMarked = nullptr;
};
