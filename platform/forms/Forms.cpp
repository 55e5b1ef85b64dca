#include "platform/forms/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/StrConv.h"

#include <commctrl.h>

namespace {

TApplication TheApplication;
const wchar_t kFormClass[] = L"TForm";

void RegisterFormClass(WNDPROC proc) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = LoadIconW(wc.hInstance, L"MAINICON");
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kFormClass;
  RegisterClassExW(&wc);
  registered = true;
}

}  // namespace

TApplication* Application = &TheApplication;

// ---- TForm ----

TForm::TForm() = default;

TForm::~TForm() {
  if (FHandle) {
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
}

void TForm::CreateHandle() {
  if (FHandle) return;
  RegisterFormClass(&TForm::StaticWndProc);
  CreateWindowExW(0, kFormClass, FCaption.c_str(), WS_OVERLAPPEDWINDOW, Left, Top, Width,
                  Height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!FHandle) throw EInOutError(L"Cannot create window", GetLastError());
  FormCreate();
}

std::wstring TForm::Caption() const { return FCaption; }

void TForm::SetCaption(const std::wstring& Value) {
  FCaption = Value;
  if (FHandle) SetWindowTextW(FHandle, Value.c_str());
}

bool TForm::Visible() const { return FHandle && IsWindowVisible(FHandle); }

void TForm::Show() {
  CreateHandle();
  ShowWindow(FHandle, SW_SHOW);
  SetForegroundWindow(FHandle);
}

void TForm::Hide() {
  if (FHandle) ShowWindow(FHandle, SW_HIDE);
}

void TForm::Close() {
  if (FHandle) PostMessageW(FHandle, WM_CLOSE, 0, 0);
}

LRESULT TForm::WndProc(UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_CLOSE: {
      bool canClose = true;
      FormCloseQuery(canClose);
      if (!canClose) return 0;
      if (Application->MainForm() == this) {
        Application->Terminate();
      } else {
        Hide();
      }
      return 0;
    }
    case WM_DESTROY:
      FormDestroy();
      return 0;
  }
  return DefWindowProcW(FHandle, Msg, wParam, lParam);
}

LRESULT CALLBACK TForm::StaticWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TForm* form = nullptr;
  if (msg == WM_NCCREATE) {
    form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    form->FHandle = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  } else {
    form = reinterpret_cast<TForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (!form) return DefWindowProcW(hwnd, msg, wp, lp);
  try {
    LRESULT r = form->WndProc(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      form->FHandle = nullptr;
    }
    return r;
  } catch (...) {
    Application->HandleException(std::current_exception());
    return 0;
  }
}

// ---- TApplication ----

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

void TApplication::Initialize() {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
  if (!FMainForm) FMainForm = form.get();
  form->CreateHandle();
  FForms.push_back(std::move(form));
}

void TApplication::Terminate() {
  if (FTerminated) return;
  FTerminated = true;
  PostQuitMessage(0);
}

bool TApplication::HandleMessage(MSG& msg) {
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    return false;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!HandleMessage(msg)) break;
  }
}

void TApplication::Run() {
  if (FMainForm && ShowMainForm && !FTerminated) FMainForm->Show();
  MSG msg;
  while (!FTerminated) {
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r <= 0) break;
    HandleMessage(msg);
  }
  FForms.clear();
}

void TApplication::HandleException(const std::exception_ptr& e) {
  std::wstring text = L"Unknown error";
  try {
    std::rethrow_exception(e);
  } catch (const Exception& ex) {
    text = ex.Message;
  } catch (const std::exception& ex) {
    text = Utf8ToWide(ex.what());
  } catch (...) {
  }
  HWND owner = FMainForm ? FMainForm->Handle() : nullptr;
  MessageBoxW(owner, text.c_str(), Title.c_str(), MB_OK | MB_ICONERROR);
}
