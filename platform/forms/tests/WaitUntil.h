// Waiting in the forms tests: for a condition, never for a fixed time.
#pragma once
#include "platform/forms/Forms.h"

#include <functional>

// Waits until Done holds, handling the messages meanwhile; false when it did
// not within TimeoutMs.
inline bool WaitUntil(const std::function<bool()>& Done, DWORD TimeoutMs = 10000) {
  const DWORD start = GetTickCount();
  while (!Done()) {
    if (GetTickCount() - start > TimeoutMs) return false;
    Application->ProcessMessages();
    Sleep(10);
  }
  return true;
}
