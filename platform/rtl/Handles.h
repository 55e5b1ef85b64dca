// Owners of system handles.
//
// TUniqueHandle<Traits> owns one handle as unique_ptr owns memory: it closes
// the handle when it goes, moves and never copies. The traits give the
// handle's type, the value that means "no handle" and the function that
// closes one, so every kind of handle is a type of its own and carries its
// invalid value: INVALID_HANDLE_VALUE for files and searches (what
// CreateFileW and FindFirstFileW return on failure), null for the rest. A
// null handle never comes back from a successful open either, so a file or
// search owner treats it as invalid too and never closes it.
//
// Moving leaves the source empty; reset() closes the old handle and put()
// does so before an API writes a new one through the pointer. So a handle is
// closed exactly once whichever way it leaves an owner; release() hands it
// over unclosed, to a new owner or to one that leaks it on purpose.
//
// A context from GetDC goes back to its window, so TWindowDC holds both.
// TSelectGuard selects a GDI object into a context for a scope and selects
// the previous one back when it goes. Declare the object's owner before the
// guard: the object is then selected out before it is deleted.
#pragma once
#include "platform/rtl/Win.h"
#include <utility>

template <class Traits>
class TUniqueHandle {
 public:
  using THandle = typename Traits::THandle;

  constexpr TUniqueHandle() noexcept = default;
  explicit TUniqueHandle(THandle Handle) noexcept : FHandle(Handle) {}
  TUniqueHandle(TUniqueHandle&& Other) noexcept : FHandle(Other.release()) {}
  TUniqueHandle& operator=(TUniqueHandle&& Other) noexcept {
    reset(Other.release());
    return *this;
  }
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  ~TUniqueHandle() { reset(); }

  THandle get() const noexcept { return FHandle; }
  bool Valid() const noexcept { return Traits::Valid(FHandle); }
  explicit operator bool() const noexcept { return Valid(); }

  // Gives up the handle without closing it.
  THandle release() noexcept { return std::exchange(FHandle, Traits::Invalid()); }
  // Closes the handle held (unless it is Handle itself) and takes Handle.
  void reset(THandle Handle = Traits::Invalid()) noexcept {
    const THandle old = std::exchange(FHandle, Handle);
    if (Traits::Valid(old) && old != Handle) Traits::Close(old);
  }
  // Closes the handle now; false when closing failed (GetLastError tells
  // why). Nothing to close counts as success.
  bool Close() noexcept {
    const THandle old = release();
    return !Traits::Valid(old) || Traits::Close(old);
  }
  // Closes the handle held and returns where an API may store a new one.
  THandle* put() noexcept {
    reset();
    return &FHandle;
  }

 private:
  THandle FHandle = Traits::Invalid();
};

// CreateFileW, and the other opens that fail with INVALID_HANDLE_VALUE
// (CreateToolhelp32Snapshot).
struct TFileHandleTraits {
  using THandle = HANDLE;
  static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static bool Valid(HANDLE H) noexcept { return H != INVALID_HANDLE_VALUE && H != nullptr; }
  static bool Close(HANDLE H) noexcept { return CloseHandle(H) != FALSE; }
};
using TFileHandle = TUniqueHandle<TFileHandleTraits>;

// FindFirstFileW.
struct TFindHandleTraits {
  using THandle = HANDLE;
  static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static bool Valid(HANDLE H) noexcept { return H != INVALID_HANDLE_VALUE && H != nullptr; }
  static bool Close(HANDLE H) noexcept { return FindClose(H) != FALSE; }
};
using TFindHandle = TUniqueHandle<TFindHandleTraits>;

// Kernel objects that fail with null: events, processes, threads, tokens.
// (INVALID_HANDLE_VALUE is a real value here: the current process.)
struct TKernelHandleTraits {
  using THandle = HANDLE;
  static constexpr HANDLE Invalid() noexcept { return nullptr; }
  static bool Valid(HANDLE H) noexcept { return H != nullptr; }
  static bool Close(HANDLE H) noexcept { return CloseHandle(H) != FALSE; }
};
using TKernelHandle = TUniqueHandle<TKernelHandleTraits>;
using TEventHandle = TKernelHandle;
using TProcessHandle = TKernelHandle;
using TThreadHandle = TKernelHandle;

struct TRegKeyTraits {
  using THandle = HKEY;
  static constexpr HKEY Invalid() noexcept { return nullptr; }
  static bool Valid(HKEY H) noexcept { return H != nullptr; }
  static bool Close(HKEY H) noexcept { return RegCloseKey(H) == ERROR_SUCCESS; }
};
using TRegKey = TUniqueHandle<TRegKeyTraits>;

// LoadLibraryW and its kin.
struct TLibraryHandleTraits {
  using THandle = HMODULE;
  static constexpr HMODULE Invalid() noexcept { return nullptr; }
  static bool Valid(HMODULE H) noexcept { return H != nullptr; }
  static bool Close(HMODULE H) noexcept { return FreeLibrary(H) != FALSE; }
};
using TLibraryHandle = TUniqueHandle<TLibraryHandleTraits>;

// Pens, brushes, fonts, bitmaps (T: HPEN, HBRUSH, HFONT, HBITMAP, HGDIOBJ).
template <class T>
struct TGdiObjectTraits {
  using THandle = T;
  static constexpr T Invalid() noexcept { return nullptr; }
  static bool Valid(T H) noexcept { return H != nullptr; }
  static bool Close(T H) noexcept { return DeleteObject(H) != FALSE; }
};
template <class T>
using TGdiObject = TUniqueHandle<TGdiObjectTraits<T>>;

// A context that was made, not borrowed: CreateCompatibleDC, CreateDCW, a
// print dialog's context.
struct TCreatedDCTraits {
  using THandle = HDC;
  static constexpr HDC Invalid() noexcept { return nullptr; }
  static bool Valid(HDC H) noexcept { return H != nullptr; }
  static bool Close(HDC H) noexcept { return DeleteDC(H) != FALSE; }
};
using TCreatedDC = TUniqueHandle<TCreatedDCTraits>;

// The context of a window (null: the screen) from GetDC, released to it;
// with Whole, of the whole window with its frame (GetWindowDC).
class TWindowDC {
 public:
  explicit TWindowDC(HWND Wnd, bool Whole = false) noexcept
      : FWnd(Wnd), FDC(Whole ? GetWindowDC(Wnd) : GetDC(Wnd)) {}
  TWindowDC(TWindowDC&& Other) noexcept
      : FWnd(Other.FWnd), FDC(std::exchange(Other.FDC, nullptr)) {}
  TWindowDC& operator=(TWindowDC&& Other) noexcept {
    if (this != &Other) {
      Release();
      FWnd = Other.FWnd;
      FDC = std::exchange(Other.FDC, nullptr);
    }
    return *this;
  }
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  ~TWindowDC() { Release(); }

  HDC get() const noexcept { return FDC; }
  HWND Window() const noexcept { return FWnd; }
  bool Valid() const noexcept { return FDC != nullptr; }
  explicit operator bool() const noexcept { return Valid(); }

 private:
  void Release() noexcept {
    if (FDC) ReleaseDC(FWnd, std::exchange(FDC, nullptr));
  }
  HWND FWnd;
  HDC FDC;
};

// Object selected into DC for the guard's lifetime (not for regions, whose
// selection returns no previous object).
class TSelectGuard {
 public:
  TSelectGuard(HDC DC, HGDIOBJ Object) noexcept : FDC(DC), FPrevious(SelectObject(DC, Object)) {}
  TSelectGuard(const TSelectGuard&) = delete;
  TSelectGuard& operator=(const TSelectGuard&) = delete;
  ~TSelectGuard() {
    if (FPrevious) SelectObject(FDC, FPrevious);
  }
  // What the context held before; null when the selection failed.
  HGDIOBJ Previous() const noexcept { return FPrevious; }

 private:
  HDC FDC;
  HGDIOBJ FPrevious;
};
