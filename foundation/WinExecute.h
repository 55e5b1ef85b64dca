// Starting a process and waiting for its end.
//
// WaitForProcess folds two kinds of result into one integer: a system error
// code, or a started program's own exit code marked with ProcessExitMark. A
// result carries the program's own code only when it has the mark and its
// value without the mark lies in 1..255 (the main program's codes are small).
// Any other non-zero exit code (256, a crash code such as 0xC0000005) comes
// back unmarked, as the full code, so that it reads as an unexpected error and
// never as success or as one of the program's own results.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"
#include <cstdint>
#include <string>

// A process could not be started.
class EProcessError : public Exception {
 public:
  using Exception::Exception;
};

constexpr uint32_t ProcessExitMark = 0x20000000;

// Starts CmdLine (no application name; handles inherited; the caller's
// environment; WorkDir as current folder, the caller's when empty) with a
// normal window and the busy cursor while it starts. Returns the process
// handle, which WaitForProcess closes. Raises EProcessError with the
// system's text for the error.
HANDLE StartProcess(const std::wstring& CmdLine, const std::wstring& WorkDir);

// Milliseconds > 0: one wait of that length. Milliseconds <= 0: waits until
// the process ends, handling the thread's window messages every 100 ms.
// Returns WAIT_TIMEOUT (258) when the process still runs; then the handle
// stays open unless Always is set (the result is still 258). Otherwise the
// handle is closed and the result is 0, the exit code 1..255 or'ed with
// ProcessExitMark, another non-zero exit code as it is, or the system error
// code of reading it. An exit code of 258 also returns 258: a caller that
// waits with a time limit and must tell the two apart uses PollProcess.
uint32_t WaitForProcess(HANDLE Handle, int Milliseconds, bool Always);

// One wait of up to Milliseconds for the process. Running: it still runs
// and the handle stays open. Otherwise it ended, the handle is closed and
// Result is what WaitForProcess returns for it.
struct TProcessPoll {
  bool Running = false;
  uint32_t Result = 0;
};
TProcessPoll PollProcess(HANDLE Handle, int Milliseconds);
