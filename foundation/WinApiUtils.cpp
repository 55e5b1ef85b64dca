/*
 * Wraps Windows calls for versions, optional functions, files, processes and application windows.
 * Functions that may be absent are looked up through GetOptionalProc, and a null pointer means
 * that they are not there; four of them are bound during static initialisation, SetSuspendState at
 * its first request. The version is read once and then answered from the record, which
 * SetWinVersion can replace. Window listing goes through the replaceable TAppWindowApi:
 * GetAppWindows takes its facts, filters them with IsAppWindow, and GetAppWindowList puts the
 * result into a string list.
 */
#include "foundation/WinApiUtils.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Services.h"

#include <tlhelp32.h>
#include <float.h>
#include <vector>

namespace {

FARPROC DefaultGetProc(HMODULE Module, const char* Name) {
  return Module ? GetProcAddress(Module, Name) : nullptr;
}

TWinVersion& RecordedVersion() {
  // Read at the first call, so static initialisers may already ask for the version.
  static TWinVersion version = ReadWinVersion();
  return version;
}

template <class T>
T Bind(const wchar_t* Module, const char* Name) {
  // GetModuleHandleW finds only modules that are already loaded and takes no reference to them.
  // For a missing module the default lookup gives null.
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetOptionalProc(GetModuleHandleW(Module), Name)));
}

std::wstring TrimRightBlanks(std::wstring s) {
  while (!s.empty() && s.back() <= L' ') s.pop_back();
  return s;
}

bool SuspendStateBound = false;
TSetSuspendState SuspendState = nullptr;

// Binds the optional functions before the main block runs.
[[maybe_unused]] const bool Bound = (BindOptionalFunctions(), true);

}  // namespace

TGetOptionalProc GetOptionalProc = DefaultGetProc;

// These null values are constant initialisation, which comes before the dynamic initialisation of
// Bound above; they therefore do not wipe out what it has bound.
TCreateProcessWithLogonW pCreateProcessWithLogonW = nullptr;
TFindFirstStreamW pFindFirstStreamW = nullptr;
TFindNextStreamW pFindNextStreamW = nullptr;
TQueryFullProcessImageNameW pQueryFullProcessImageNameW = nullptr;

TWinVersion ReadWinVersion() {
  TWinVersion v;
  using TRtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  // RtlGetVersion gives the real system version, whereas GetVersionEx may answer according to the
  // program's manifest.
  auto rtlGetVersion = reinterpret_cast<TRtlGetVersion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW info{};
  // Windows needs the structure's size filled in before the call. A result of 0 is success;
  // otherwise v keeps its initial values.
  info.dwOSVersionInfoSize = sizeof(info);
  if (rtlGetVersion && rtlGetVersion(&info) == 0) {
    v.PlatformId = info.dwPlatformId;
    v.Major = info.dwMajorVersion;
    v.Minor = info.dwMinorVersion;
    v.Build = info.dwBuildNumber;
  }
  return v;
}

const TWinVersion& WinVersion() { return RecordedVersion(); }

TWinVersion SetWinVersion(const TWinVersion& Version) {
  // A copy, since the record is overwritten next; the caller can pass it back later to restore the
  // version.
  TWinVersion old = RecordedVersion();
  RecordedVersion() = Version;
  return old;
}

bool IsNT4OrLater() {
  return WinVersion().PlatformId == VER_PLATFORM_WIN32_NT && WinVersion().Major > 3;
}
bool IsWin2000OrLater() {
  // Windows 2000 is version 5.0, so Major > 4 includes it and NT 4.0 fails.
  return WinVersion().PlatformId == VER_PLATFORM_WIN32_NT && WinVersion().Major > 4;
}
bool IsVistaOrLater() {
  // Vista is version 6.0; XP, with 5.1, fails.
  return WinVersion().PlatformId == VER_PLATFORM_WIN32_NT && WinVersion().Major > 5;
}

void BindOptionalFunctions() {
  pCreateProcessWithLogonW = Bind<TCreateProcessWithLogonW>(L"advapi32.dll", "CreateProcessWithLogonW");
  // Makes the next SetSuspendStateFunction look the function up again, so a changed
  // GetOptionalProc takes effect there too.
  SuspendStateBound = false;
  pFindFirstStreamW = Bind<TFindFirstStreamW>(L"kernel32.dll", "FindFirstStreamW");
  pFindNextStreamW = Bind<TFindNextStreamW>(L"kernel32.dll", "FindNextStreamW");
  pQueryFullProcessImageNameW =
      Bind<TQueryFullProcessImageNameW>(L"kernel32.dll", "QueryFullProcessImageNameW");
}

TSetSuspendState SetSuspendStateFunction() {
  if (!SuspendStateBound) {
    // powrprof.dll stays loaded for the life of the process.
    static HMODULE powrprof = LoadLibraryWithErrorMode(L"powrprof.dll", 0x8000);
    SuspendState = reinterpret_cast<TSetSuspendState>(
        powrprof ? reinterpret_cast<void*>(GetOptionalProc(powrprof, "SetSuspendState")) : nullptr);
    // Set even when nothing was found, so a failed lookup is not repeated until the next
    // BindOptionalFunctions.
    SuspendStateBound = true;
  }
  return SuspendState;
}

bool IsWindows64Bit() {
  using TGetNativeSystemInfo = void(WINAPI*)(LPSYSTEM_INFO);
  // GetNativeSystemInfo describes the real machine even to a 32-bit process, which GetSystemInfo
  // would tell of an x86 processor.
  auto getNativeSystemInfo = Bind<TGetNativeSystemInfo>(L"kernel32.dll", "GetNativeSystemInfo");
  if (!getNativeSystemInfo) return false;
  SYSTEM_INFO si{};
  getNativeSystemInfo(&si);
  return si.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_INTEL;
}

bool Is64BitProcess() {
  if (!IsWindows64Bit()) return false;
  using TIsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto isWow64Process = Bind<TIsWow64Process>(L"kernel32.dll", "IsWow64Process");
  BOOL wow64 = FALSE;
  // On 64-bit Windows a process is either native or a 32-bit one under WOW64, so "not WOW64" means
  // 64-bit. If the question cannot be asked, the answer is false.
  return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && !wow64;
}

bool IsScreenReaderActive() {
  BOOL active = FALSE;
  // The call's own success and the flag it fills must both hold.
  return SystemParametersInfoW(SPI_GETSCREENREADER, 0, &active, 0) && active;
}

std::wstring GetWindowsFolder() {
  wchar_t buf[MAX_PATH + 1];
  UINT n = GetWindowsDirectoryW(buf, MAX_PATH + 1);
  // On success n is the length without the closing null. A larger n is the size needed, and buf
  // was not filled.
  if (n == 0 || n > MAX_PATH) return {};
  return std::wstring(buf, n);
}

bool DestroyShutdownBlockReason(HWND Wnd) {
  const TLibraryHandle user32(LoadLibraryWithErrorMode(L"user32.dll", 0x8000));
  if (!user32) return false;
  using TShutdownBlockReasonDestroy = BOOL(WINAPI*)(HWND);
  auto destroy = reinterpret_cast<TShutdownBlockReasonDestroy>(
      reinterpret_cast<void*>(GetOptionalProc(user32.get(), "ShutdownBlockReasonDestroy")));
  return destroy && destroy(Wnd);
}

HMODULE LoadLibraryWithErrorMode(const std::wstring& FileName, UINT ErrorMode) {
  // The error mode belongs to the whole process, so it is put back after the load.
  UINT oldMode = SetErrorMode(ErrorMode);
  // A mask of 0 changes nothing and only reads the control word.
  unsigned int oldFpu = _control87(0, 0);
  // Masks these floating-point exceptions while the library's start code runs, so that a
  // calculation in there does not raise one. _MCW_EM limits this change and the later restore to
  // the exception bits.
  _control87(oldFpu | _EM_INVALID | _EM_ZERODIVIDE | _EM_OVERFLOW | _EM_UNDERFLOW, _MCW_EM);
  HMODULE h = LoadLibraryW(FileName.c_str());
  _control87(oldFpu, _MCW_EM);
  SetErrorMode(oldMode);
  return h;
}

bool ReadFileVersionInfo(const std::wstring& FileName, TFileVersionInfo& Info) {
  if (!IsWin2000OrLater()) return false;
  // Cleared only after the version test: on older systems the caller's Info stays as it was, while
  // later failures leave it empty.
  Info = TFileVersionInfo{};
  DWORD dummy = 0;
  DWORD size = GetFileVersionInfoSizeW(FileName.c_str(), &dummy);
  if (size == 0) return false;
  // VerQueryValueW returns pointers into this block, so it must live until the last value has been
  // copied out.
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(FileName.c_str(), 0, size, block.data())) return false;
  struct LangCp {
    WORD Lang, CodePage;
  }* translation = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &len) ||
      !translation || len < sizeof(LangCp))
    return false;
  wchar_t sub[16];
  // The string table is named by language and code page in hexadecimal: 0x0409 and 0x04B0 give
  // "040904B0". Only the first translation entry is used.
  swprintf(sub, 16, L"%04X%04X", translation->Lang, translation->CodePage);
  auto value = [&](const wchar_t* Key) {
    std::wstring path = std::wstring(L"\\StringFileInfo\\") + sub + L"\\" + Key;
    wchar_t* text = nullptr;
    UINT n = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &n) || !text)
      return std::wstring();
    return TrimRightBlanks(text);
  };
  Info.Company = value(L"CompanyName");
  Info.Description = value(L"FileDescription");
  Info.Version = value(L"FileVersion");
  Info.InternalName = value(L"InternalName");
  Info.Copyright = value(L"LegalCopyright");
  Info.Comments = value(L"Comments");
  return true;
}

std::wstring GetFileVersionShort(const std::wstring& FileName, const std::wstring& Default) {
  TFileVersionInfo info;
  if (!ReadFileVersionInfo(FileName, info)) return Default;
  std::wstring v = info.Version;
  size_t dot = v.rfind(L'.');
  if (dot != std::wstring::npos) v.erase(dot);
  return v;
}

std::wstring GetProcessImageName(DWORD ProcessId) {
  if (!pQueryFullProcessImageNameW) return {};
  // The limited right is enough for the image name and is granted for more processes than the full
  // query right.
  const TProcessHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ProcessId));
  if (!process) return {};
  wchar_t buf[1024];
  DWORD n = 1024;
  // n goes in as the room in buf and comes back as the length without the closing null.
  if (!pQueryFullProcessImageNameW(process.get(), 0, buf, &n)) return {};
  return std::wstring(buf, n);
}

bool IsProcessRunning(const std::wstring& Name, bool FullPath) {
  const TFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set.
  entry.dwSize = sizeof(entry);
  for (BOOL ok = Process32FirstW(snapshot.get(), &entry); ok;
       ok = Process32NextW(snapshot.get(), &entry)) {
    std::wstring text;
    if (FullPath) {
      // Id 0 is the system's idle process, which cannot be opened.
      if (entry.th32ProcessID != 0) text = GetProcessImageName(entry.th32ProcessID);
    } else {
      text = entry.szExeFile;
    }
    // Compares whole names without regard to case or locale. A process whose path cannot be read
    // has an empty text and is passed over.
    if (!text.empty() && CompareStringOrdinal(text.c_str(), -1, Name.c_str(), -1, TRUE) == CSTR_EQUAL)
      return true;
  }
  return false;
}

// ---- application windows and their processes ----

std::vector<TWindowFacts> TAppWindowApi::TopLevelWindows() {
  std::vector<TWindowFacts> list;
  // The callback captures nothing, as Windows needs a plain function, so the list travels in
  // Param. EnumWindows returns only when the walk is over, which keeps the local list's address
  // valid throughout.
  EnumWindows(
      [](HWND Wnd, LPARAM Param) -> BOOL {
        TWindowFacts w;
        w.Handle = Wnd;
        wchar_t title[1026] = {};
        const int n = GetWindowTextW(Wnd, title, 1026);
        w.Title.assign(title, n > 0 ? n : 0);
        w.Visible = IsWindowVisible(Wnd) != FALSE;
        w.Owner = GetWindow(Wnd, GW_OWNER);
        w.ExStyle = static_cast<DWORD>(GetWindowLongPtrW(Wnd, GWL_EXSTYLE));
        GetWindowThreadProcessId(Wnd, &w.ProcessId);
        reinterpret_cast<std::vector<TWindowFacts>*>(Param)->push_back(std::move(w));
        // TRUE asks for the next window; FALSE would end the walk.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  return list;
}

HWND TAppWindowApi::DesktopWindow() { return GetDesktopWindow(); }

HWND TAppWindowApi::ShellWindow() { return GetShellWindow(); }

DWORD TAppWindowApi::CurrentProcessId() { return GetCurrentProcessId(); }

HANDLE TAppWindowApi::OpenProcess(DWORD Access, DWORD ProcessId) {
  return ::OpenProcess(Access, FALSE, ProcessId);
}

std::wstring TAppWindowApi::ProcessImageName(HANDLE Process) {
  wchar_t name[MAX_PATH + 1] = {};
  DWORD size = MAX_PATH;
  if (!QueryFullProcessImageNameW(Process, 0, name, &size)) return {};
  return std::wstring(name, size);
}

bool TAppWindowApi::TerminateProcess(HANDLE Process, UINT ExitCode) {
  return ::TerminateProcess(Process, ExitCode) != FALSE;
}

// The owner closes the handle as it goes.
void TAppWindowApi::CloseProcess(HANDLE Process) { TProcessHandle{Process}; }

namespace {
// constinit guarantees that this needs no start code, so static initialisers elsewhere can already
// use the service.
constinit TService<TAppWindowApi> AppWindowService;
}  // namespace

TAppWindowApi& AppWindowApi() { return AppWindowService.Get(); }

TAppWindowApi* SetAppWindowApi(TAppWindowApi* Api) { return AppWindowService.Set(Api); }

bool IsAppWindow(const TWindowFacts& Window, HWND DesktopWnd) {
  if (!Window.Visible) return false;
  // A window owned by another one, such as a dialog, is left out; the desktop as owner counts as
  // none.
  if (Window.Owner && Window.Owner != DesktopWnd) return false;
  // WS_EX_APPWINDOW outweighs WS_EX_TOOLWINDOW when a window has both.
  return (Window.ExStyle & WS_EX_TOOLWINDOW) == 0 || (Window.ExStyle & WS_EX_APPWINDOW) != 0;
}

bool IsAppWindow(HWND Wnd) {
  // Only the three fields that the test reads are filled. They come straight from Windows, not
  // from the installed TAppWindowApi.
  TWindowFacts w;
  w.Visible = IsWindowVisible(Wnd) != FALSE;
  w.Owner = GetWindow(Wnd, GW_OWNER);
  w.ExStyle = static_cast<DWORD>(GetWindowLongPtrW(Wnd, GWL_EXSTYLE));
  return IsAppWindow(w, GetDesktopWindow());
}

std::vector<TWindowFacts> GetAppWindows() {
  TAppWindowApi& api = AppWindowApi();
  const HWND desktop = api.DesktopWindow();
  std::vector<TWindowFacts> list;
  // The list is a temporary of this loop, so its entries can be moved out instead of copied.
  for (auto& w : api.TopLevelWindows())
    if (IsAppWindow(w, desktop) && !w.Title.empty()) list.push_back(std::move(w));
  return list;
}

bool GetAppWindowList(TStringList& List) {
  List.Clear();
  // The handle goes in as the object beside its title, so a chosen line leads back to its window.
  for (const auto& w : GetAppWindows()) List.AddObject(w.Title, w.Handle);
  return true;
}
