// The floor for start-up: a plain Win32 program that shows one window and
// ends when it is closed. It links nothing of ours; StartupBench measures the
// programs against it.
//
// Built a second time as MinimalPlatform: with the programs' manifest, the
// common controls and the one known folder that every program reads before
// its window shows (so comctl32 and shell32 load at start). The difference of
// the two is the share of start-up that the platform takes for what the
// programs need.
//
// Built a third time as MinimalScheduler: MinimalPlatform that, once its
// window has shown, connects to the Task Scheduler and opens its root folder
// (what four of the programs do after their window shows).
#include "platform/rtl/Win.h"

#ifdef MINIMAL_PLATFORM
#include <commctrl.h>
#include <knownfolders.h>
#include <shlobj.h>
#endif
#ifdef MINIMAL_SCHEDULER
#include <taskschd.h>
#endif

namespace {

#ifdef MINIMAL_SCHEDULER
constexpr UINT WM_CONNECT = WM_APP + 1;
ITaskService* Service = nullptr;
ITaskFolder* Root = nullptr;

void ConnectScheduler() {
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE,
                       nullptr, 0, nullptr);
  if (FAILED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                              reinterpret_cast<void**>(&Service))))
    return;
  VARIANT empty{};
  VariantInit(&empty);
  if (FAILED(Service->Connect(empty, empty, empty, empty))) return;
  BSTR path = SysAllocString(L"\\");
  Service->GetFolder(path, &Root);
  SysFreeString(path);
}
#endif

LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
#ifdef MINIMAL_SCHEDULER
  if (Msg == WM_CONNECT) {
    ConnectScheduler();
    return 0;
  }
#endif
  if (Msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int Show) {
#ifdef MINIMAL_PLATFORM
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  PWSTR appData = nullptr;
  SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &appData);
  CoTaskMemFree(appData);
#endif
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = Instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"MinimalWindow";
  if (!RegisterClassExW(&wc)) return 1;
  HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"Minimal window", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, 400, 300, nullptr, nullptr, Instance, nullptr);
  if (!wnd) return 1;
  ShowWindow(wnd, Show);
  UpdateWindow(wnd);
#ifdef MINIMAL_SCHEDULER
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  PostMessageW(wnd, WM_CONNECT, 0, 0);
#endif
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
#ifdef MINIMAL_SCHEDULER
  if (Root) Root->Release();
  if (Service) Service->Release();
#endif
  return 0;
}
