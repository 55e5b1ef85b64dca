#include "platform/rtl/Win.h"
#include "foundation/WinExecute.h"
#include "foundation/ExtSysUtils.h"
#include "platform/rtl/Handles.h"

namespace {

// Dispatches what waits in the thread's queue. A WM_QUIT is kept for the
// caller's loop: QuitSeen is set and the message is posted again later.
void PumpMessages(bool& QuitSeen, int& QuitCode) {
  MSG msg;
  while (!QuitSeen && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      QuitSeen = true;
      QuitCode = static_cast<int>(msg.wParam);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

HANDLE StartProcess(const std::wstring& CmdLine, const std::wstring& WorkDir) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  std::wstring cmd = CmdLine;  // CreateProcessW may write into it
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                      WorkDir.empty() ? nullptr : WorkDir.c_str(), &si, &pi))
    throw EProcessError(SystemErrorText(GetLastError()));
  const TThreadHandle thread(pi.hThread);  // not needed
  return pi.hProcess;
}

namespace {

// The result of the ended process of Handle, which is closed.
uint32_t EndResult(HANDLE Handle) {
  const TProcessHandle process(Handle);
  DWORD code = 0;
  if (!GetExitCodeProcess(Handle, &code)) return GetLastError();
  return code >= 1 && code <= 255 ? code | ProcessExitMark : code;
}

}  // namespace

TProcessPoll PollProcess(HANDLE Handle, int Milliseconds) {
  if (WaitForSingleObject(Handle, static_cast<DWORD>(Milliseconds > 0 ? Milliseconds : 0)) == WAIT_TIMEOUT)
    return {.Running = true};
  return {.Running = false, .Result = EndResult(Handle)};
}

uint32_t WaitForProcess(HANDLE Handle, int Milliseconds, bool Always) {
  if (Milliseconds > 0) {
    const TProcessPoll poll = PollProcess(Handle, Milliseconds);
    if (!poll.Running) return poll.Result;
    // Still running: its "exit code" would be STILL_ACTIVE, which is no result.
    if (Always) TProcessHandle(Handle).reset();
    return WAIT_TIMEOUT;
  }
  bool quit = false;
  int quitCode = 0;
  for (;;) {
    DWORD w = quit ? WaitForSingleObject(Handle, 100) : MsgWaitForMultipleObjects(1, &Handle, FALSE, 100, QS_ALLINPUT);
    if (w == WAIT_OBJECT_0 || w == WAIT_FAILED) break;
    PumpMessages(quit, quitCode);
  }
  if (quit) PostQuitMessage(quitCode);
  return EndResult(Handle);
}
