#include "watchdog/InstanceLock.h"
#include "foundation/PathUtils.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <cwchar>

namespace {

// A name for the settings file's lock: object and atom names are short and
// take no backslash, so the full path, upper-cased, is hashed (FNV-1a).
std::wstring LockName(const std::wstring& SettingsFile) {
  uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : UpperCase(ExpandIfRelative(SettingsFile))) {
    hash ^= static_cast<uint16_t>(c);
    hash *= 1099511628211ull;
  }
  wchar_t text[17];
  swprintf(text, 17, L"%016llX", static_cast<unsigned long long>(hash));
  return L"Sentrel.Instance." + std::wstring(text);
}

}  // namespace

UINT SentrelShowMessage() {
  static const UINT id = RegisterWindowMessageW(L"SentrelShow");
  return id;
}

TInstanceLock::TInstanceLock(const std::wstring& SettingsFile) : FName(LockName(SettingsFile)) {
  FMutex.reset(CreateMutexW(nullptr, FALSE, (L"Local\\" + FName).c_str()));
  TryLock();
}

TInstanceLock::~TInstanceLock() {
  if (FMarked && IsWindow(FMarked)) RemovePropW(FMarked, FName.c_str());
  if (FOwned) ReleaseMutex(FMutex.get());
}

bool TInstanceLock::TryLock() {
  if (!FOwned && FMutex) {
    const DWORD r = WaitForSingleObject(FMutex.get(), 0);
    // An abandoned lock: its process ended without releasing it.
    FOwned = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
  return FOwned;
}

void TInstanceLock::MarkWindow(HWND Wnd) {
  if (!FOwned || !Wnd) return;
  SetPropW(Wnd, FName.c_str(), reinterpret_cast<HANDLE>(1));
  FMarked = Wnd;
}

HWND TInstanceLock::FindFirstWindow() const {
  struct TFind {
    const wchar_t* Name;
    HWND Found;
  } find{FName.c_str(), nullptr};
  EnumWindows(
      [](HWND Wnd, LPARAM P) -> BOOL {
        auto* f = reinterpret_cast<TFind*>(P);
        if (!GetPropW(Wnd, f->Name)) return TRUE;
        f->Found = Wnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.Found;
}

TInstanceLock::THandOver TInstanceLock::HandOver(DWORD MaxMs) {
  if (TryLock()) return hoFirstNow;
  // The first one may bring its window to the front.
  AllowSetForegroundWindow(ASFW_ANY);
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND wnd = FindFirstWindow()) {
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutW(wnd, SentrelShowMessage(), 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) && answer == 1)
        return hoShown;
    }
    // Still starting (its window not marked yet), or ending.
    if (TryLock()) return hoFirstNow;
    if (GetTickCount() - start > MaxMs) return hoNoAnswer;
    Sleep(100);
  }
}
