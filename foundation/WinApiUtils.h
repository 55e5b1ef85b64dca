// Windows versions and bitness, version blocks, process search, and the
// optional Windows functions bound by name.
//
// The version this process runs on is read once (RtlGetVersion, which does
// not depend on the manifest) and can be replaced by tests through
// SetWinVersion. Optional functions are looked up through GetOptionalProc,
// which tests replace to play a system where a function is missing; the
// functions bound at start are bound again by BindOptionalFunctions.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/StringList.h"
#include <string>
#include <vector>

struct TWinVersion {
  DWORD PlatformId = 0;
  DWORD Major = 0;
  DWORD Minor = 0;
  DWORD Build = 0;
};

// The recorded version of Windows.
const TWinVersion& WinVersion();
// Replaces the recorded version; returns the previous one.
TWinVersion SetWinVersion(const TWinVersion& Version);
// What Windows itself reports.
TWinVersion ReadWinVersion();

// NT platform and major version above 3 / 4 / 5.
bool IsNT4OrLater();
bool IsWin2000OrLater();
bool IsVistaOrLater();

// Looks up an optional function of a loaded module; GetProcAddress unless
// replaced.
using TGetOptionalProc = FARPROC (*)(HMODULE Module, const char* Name);
extern TGetOptionalProc GetOptionalProc;

// Bound at start; empty when the function is missing.
using TCreateProcessWithLogonW = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR,
                                               DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                                               LPPROCESS_INFORMATION);
using TSetSuspendState = BOOLEAN(WINAPI*)(BOOLEAN Hibernate, BOOLEAN ForceCritical,
                                          BOOLEAN DisableWakeEvent);
using TFindFirstStreamW = HANDLE(WINAPI*)(LPCWSTR, STREAM_INFO_LEVELS, LPVOID, DWORD);
using TFindNextStreamW = BOOL(WINAPI*)(HANDLE, LPVOID);
using TQueryFullProcessImageNameW = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

extern TCreateProcessWithLogonW pCreateProcessWithLogonW;
extern TFindFirstStreamW pFindFirstStreamW;
extern TFindNextStreamW pFindNextStreamW;
extern TQueryFullProcessImageNameW pQueryFullProcessImageNameW;

// Binds the functions above (done once at start), and has SetSuspendState
// bound again at its next use.
void BindOptionalFunctions();

// SetSuspendState of "powrprof.dll", bound at its first use, not at start
// (loading the library costs start-up time); the library stays loaded.
// Empty when the library or the function is missing.
TSetSuspendState SetSuspendStateFunction();

// GetNativeSystemInfo reports a processor other than x86; False when the
// function is missing.
bool IsWindows64Bit();
// 64-bit Windows and a process that is not emulated (IsWow64Process).
bool Is64BitProcess();
bool IsScreenReaderActive();
std::wstring GetWindowsFolder();
// ShutdownBlockReasonDestroy, loaded for the call; False when missing.
bool DestroyShutdownBlockReason(HWND Wnd);
// Loads a library with the given error mode and the floating-point
// exceptions masked; both are restored afterwards.
HMODULE LoadLibraryWithErrorMode(const std::wstring& FileName, UINT ErrorMode);

struct TFileVersionInfo {
  std::wstring Company, Description, Version, InternalName, Copyright, Comments;
};

// The strings of the first language of a file's version block; False (and
// Info empty) when there is none.
bool ReadFileVersionInfo(const std::wstring& FileName, TFileVersionInfo& Info);
// "FileVersion" without its last part (6.2.3.0 gives 6.2.3); Default when
// the file has no version block.
std::wstring GetFileVersionShort(const std::wstring& FileName, const std::wstring& Default);

// Full path of a process image; empty when it cannot be determined.
std::wstring GetProcessImageName(DWORD ProcessId);
// Whether a process runs whose image path (FullPath) or executable name
// equals Name, ignoring case.
bool IsProcessRunning(const std::wstring& Name, bool FullPath);

// ---- application windows and their processes ----

// What the window list needs to know of a top-level window.
struct TWindowFacts {
  HWND Handle = nullptr;
  std::wstring Title;
  bool Visible = false;
  HWND Owner = nullptr;
  DWORD ExStyle = 0;
  DWORD ProcessId = 0;
};

// The top-level windows and the process calls that end their programs, one
// seam: the real one lists and ends every program of the session, tests
// install a double.
class TAppWindowApi {
 public:
  virtual ~TAppWindowApi() = default;
  // The top-level windows in z-order (EnumWindows); titles up to 1025
  // characters.
  virtual std::vector<TWindowFacts> TopLevelWindows();
  virtual HWND DesktopWindow();
  virtual HWND ShellWindow();
  virtual DWORD CurrentProcessId();
  // OpenProcess; nullptr with the last error when it fails.
  virtual HANDLE OpenProcess(DWORD Access, DWORD ProcessId);
  // The exe path of an opened process (up to 260 characters); empty when it
  // cannot be read.
  virtual std::wstring ProcessImageName(HANDLE Process);
  // TerminateProcess; false with the last error when it fails.
  virtual bool TerminateProcess(HANDLE Process, UINT ExitCode);
  virtual void CloseProcess(HANDLE Process);
};

TAppWindowApi& AppWindowApi();
// Installs another implementation (nullptr: the real one); returns the
// previously installed one (nullptr: the real one); see TService.
TAppWindowApi* SetAppWindowApi(TAppWindowApi* Api);

// Visible, owned by none or by the desktop window, and no tool window
// (WS_EX_TOOLWINDOW) unless it is also an application window
// (WS_EX_APPWINDOW).
bool IsAppWindow(const TWindowFacts& Window, HWND DesktopWnd);
bool IsAppWindow(HWND Wnd);
// The application windows with a title, in z-order.
std::vector<TWindowFacts> GetAppWindows();
// Their titles, each with its window handle as object (List is cleared
// first).
bool GetAppWindowList(TStringList& List);
