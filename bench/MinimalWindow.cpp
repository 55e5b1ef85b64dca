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
// on a thread of its own (in the multithreaded apartment, releasing all
// there), posts the window that it is done, and waits for that thread at
// its end: what Almanor does after its window shows.
//
// Built a fourth time as BareForm: MinimalPlatform whose window holds, before
// it shows, as many child windows of the same classes as Sentrel's main form
// (labels, edits, a memo, owner-drawn buttons, check boxes, a list box, a
// combo box, containers for the group boxes and spin buttons), each made by
// one CreateWindowExW with its final bounds, style and text and given the
// font without a redraw. The difference to Sentrel is the share of our
// layers in building and showing a form.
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
constexpr UINT WM_CONNECTED = WM_APP + 1;

// The connection's thread: the window to tell when it is done.
DWORD WINAPI ConnectScheduler(void* Param) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE,
                       nullptr, 0, nullptr);
  ITaskService* service = nullptr;
  ITaskFolder* root = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                 reinterpret_cast<void**>(&service)))) {
    VARIANT empty{};
    VariantInit(&empty);
    if (SUCCEEDED(service->Connect(empty, empty, empty, empty))) {
      BSTR path = SysAllocString(L"\\");
      service->GetFolder(path, &root);
      SysFreeString(path);
    }
  }
  if (root) root->Release();
  if (service) service->Release();
  CoUninitialize();
  PostMessageW(static_cast<HWND>(Param), WM_CONNECTED, 0, 0);
  return 0;
}
#endif

// Registers a window class with the arrow cursor and the dialog background.
bool RegisterWindowClass(HINSTANCE Instance, WNDPROC Proc, const wchar_t* Name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.hInstance = Instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = Name;
  return RegisterClassExW(&wc) != 0;
}

#ifdef BARE_FORM
// One child window of the form: class, style, extended style, text, bounds.
struct TBareChild {
  const wchar_t* Class;
  DWORD Style, ExStyle;
  const wchar_t* Text;
  int Left, Top, Width, Height;
  int Parent;  // index of a container child, or -1 for the form
};

constexpr DWORD kLabel = SS_LEFTNOWORDWRAP | SS_NOTIFY | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kButton = BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kBox = WS_CLIPCHILDREN | WS_VISIBLE;

// Sentrel's main form, as its constructor lays it out at 96 dpi.
const TBareChild kChildren[] = {
    {L"STATIC", kLabel, 0, L"Directories to be monitored", 8, 8, 160, 13, -1},
    {L"LISTBOX", LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL |
                     WS_TABSTOP | WS_VISIBLE,
     WS_EX_CLIENTEDGE, L"", 8, 26, 330, 120, -1},
    {L"STATIC", kLabel, 0, L"Associated backup task", 346, 8, 130, 13, -1},
    {L"EDIT", kEdit, WS_EX_CLIENTEDGE, L"", 346, 26, 246, 21, -1},
    {L"STATIC", kLabel, 0, L"Destination:", 346, 52, 70, 13, -1},
    {L"EDIT", kEdit, WS_EX_CLIENTEDGE, L"", 346, 68, 246, 21, -1},
    {L"STATIC", kLabel, 0, L"", 346, 94, 0, 13, -1},
    {L"STATIC", kLabel, 0, L"", 346, 110, 0, 13, -1},
    {L"STATIC", kLabel, 0, L"Retain previous file versions:", 346, 129, 160, 13, -1},
    {L"EDIT", kEdit, WS_EX_CLIENTEDGE, L"0", 530, 126, 40, 21, -1},
    {L"TBareBox", WS_VISIBLE, 0, L"", 570, 126, 16, 21, -1},
    {L"BUTTON", kButton, 0, L"Add directory", 8, 152, 120, 25, -1},
    {L"BUTTON", kButton, 0, L"Remove directory", 134, 152, 130, 25, -1},
    {L"BUTTON", kButton, 0, L"Edit backup task", 346, 152, 120, 25, -1},
    {L"BUTTON", kButton, 0, L"Show filter settings", 472, 152, 120, 25, -1},
    {L"TBareBox", kBox, WS_EX_CONTROLPARENT, L"Backup settings", 8, 184, 330, 74, -1},  // 15
    {L"BUTTON", kCheck, 0, L"Automatic backup every", 10, 21, 160, 19, 15},
    {L"EDIT", kEdit, WS_EX_CLIENTEDGE, L"0", 172, 19, 48, 21, 15},
    {L"TBareBox", WS_VISIBLE, 0, L"", 220, 19, 16, 21, 15},
    {L"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0,
     L"", 240, 19, 84, 21, 15},
    {L"BUTTON", kCheck, 0, L"Keep running in background", 10, 46, 250, 19, 15},
    {L"TBareBox", kBox, WS_EX_CONTROLPARENT, L"Next backup", 346, 184, 246, 74, -1},  // 21
    {L"TBareBox", 0, 0, L"", 10, 24, 26, 26, 21},
    {L"STATIC", kLabel, 0, L"", 44, 22, 0, 13, 21},
    {L"STATIC", kLabel, 0, L"Not scheduled", 44, 22, 70, 13, 21},
    {L"STATIC", kLabel, 0, L"", 44, 46, 0, 13, 21},
    {L"BUTTON", kButton, 0, L"Show files", 156, 42, 84, 23, 21},
    {L"STATIC", kLabel, 0, L"Backup log:", 8, 264, 60, 13, -1},
    {L"EDIT", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE,
     WS_EX_CLIENTEDGE, L"", 8, 280, 584, 128, -1},
    {L"BUTTON", kCheck, 0, L"Write log to file", 442, 261, 150, 19, -1},
    {L"BUTTON", kButton, 0, L"Copy log to clipboard", 166, 412, 140, 23, -1},
    {L"BUTTON", kButton, 0, L"Clear log", 312, 412, 100, 23, -1},
    {L"BUTTON", kButton, 0, L"Show log file", 452, 412, 140, 23, -1},
    {L"BUTTON", kButton, 0, L"Start", 300, 440, 90, 25, -1},
    {L"BUTTON", kButton, 0, L"Stop", 396, 440, 90, 25, -1},
    {L"BUTTON", kButton, 0, L"Quit", 492, 440, 100, 25, -1},
    {L"BUTTON", kButton, 0, L"Open menu", 8, 440, 100, 25, -1},
};

// The children of Form, in order, with one font; and the form's tooltip window.
void MakeChildren(HWND Form, HINSTANCE Instance) {
  RegisterWindowClass(Instance, DefWindowProcW, L"TBareBox");
  LOGFONTW lf{};
  lf.lfHeight = -11;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpyW(lf.lfFaceName, L"Tahoma");
  HFONT font = CreateFontIndirectW(&lf);
  HWND made[sizeof kChildren / sizeof kChildren[0]] = {};
  int id = 1000;
  for (size_t i = 0; i < sizeof kChildren / sizeof kChildren[0]; ++i) {
    const TBareChild& c = kChildren[i];
    made[i] = CreateWindowExW(c.ExStyle, c.Class, c.Text, c.Style | WS_CHILD | WS_CLIPSIBLINGS, c.Left, c.Top,
                              c.Width, c.Height, c.Parent < 0 ? Form : made[c.Parent],
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), Instance, nullptr);
    SendMessageW(made[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, Form, nullptr, Instance, nullptr);
}
#endif

LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
#ifdef MINIMAL_SCHEDULER
  if (Msg == WM_CONNECTED) return 0;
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
  if (!RegisterWindowClass(Instance, WndProc, L"MinimalWindow")) return 1;
#ifdef BARE_FORM
  // The size of Sentrel's main form (a client area of 600 x 470).
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT size{0, 0, 600, 470};
  AdjustWindowRectEx(&size, style, FALSE, 0);
#else
  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT size{0, 0, 400, 300};
#endif
  HWND wnd = CreateWindowExW(0, L"MinimalWindow", L"Minimal window", style,
                             CW_USEDEFAULT, CW_USEDEFAULT, size.right - size.left, size.bottom - size.top, nullptr,
                             nullptr, Instance, nullptr);
  if (!wnd) return 1;
#ifdef BARE_FORM
  MakeChildren(wnd, Instance);
#endif
  ShowWindow(wnd, Show);
  UpdateWindow(wnd);
#ifdef MINIMAL_SCHEDULER
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HANDLE connection = CreateThread(nullptr, 0, &ConnectScheduler, wnd, 0, nullptr);
#endif
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
#ifdef MINIMAL_SCHEDULER
  if (connection) {
    WaitForSingleObject(connection, INFINITE);
    CloseHandle(connection);
  }
#endif
  return 0;
}
