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

uint32_t WaitForProcess(HANDLE Handle, int Milliseconds, bool Always) {
  uint32_t result = 0;
  if (Milliseconds > 0) {
    if (WaitForSingleObject(Handle, static_cast<DWORD>(Milliseconds)) == WAIT_TIMEOUT)
      result = WAIT_TIMEOUT;
  } else {
    bool quit = false;
    int quitCode = 0;
    for (;;) {
      DWORD w = quit ? WaitForSingleObject(Handle, 100)
                     : MsgWaitForMultipleObjects(1, &Handle, FALSE, 100, QS_ALLINPUT);
      if (w == WAIT_OBJECT_0 || w == WAIT_FAILED) break;
      PumpMessages(quit, quitCode);
    }
    if (quit) PostQuitMessage(quitCode);
  }
  if (result == WAIT_TIMEOUT && !Always) return WAIT_TIMEOUT;
  const TProcessHandle process(Handle);  // closed from here on
  // Still running: its "exit code" would be STILL_ACTIVE, which is no result.
  if (result == WAIT_TIMEOUT) return WAIT_TIMEOUT;
  DWORD code = 0;
  if (!GetExitCodeProcess(Handle, &code))
    result = GetLastError();
  else if (code >= 1 && code <= 255)
    result = code | ProcessExitMark;
  else
    result = code;
  return result;
}
