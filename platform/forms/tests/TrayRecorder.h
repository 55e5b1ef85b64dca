// The notification area's shell calls (TTrayIcon::NotifyProc), recorded
// instead of made while a TTrayRecorder lives; each call answers success.
#pragma once
#include "platform/forms/Menus.h"
#include "tools/testsupport/ScopedHook.h"

#include <shellapi.h>
#include <string>
#include <vector>

struct TTrayCall {
  DWORD Message;
  NOTIFYICONDATAW Data;
  HICON Icon() const { return Data.hIcon; }
  std::wstring Tip() const { return Data.szTip; }
};

class TTrayRecorder {
 public:
  TTrayRecorder() { Calls().clear(); }
  // The calls since the recorder was made (tests may clear them).
  static std::vector<TTrayCall>& Calls() {
    static std::vector<TTrayCall> calls;
    return calls;
  }

 private:
  static BOOL Record(DWORD Message, NOTIFYICONDATAW* Data) {
    Calls().push_back({Message, *Data});
    return TRUE;
  }
  testsupport::TScopedHook FHook{TTrayIcon::NotifyProc, &Record};
};
