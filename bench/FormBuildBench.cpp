// The forms layer's cost per control while a form is built: for each kind of
// control, a hidden form with 40 of them made as the programs make them (one
// Make call with caption and bounds, then AfterConstruction: translation and
// scaling), against the floor: a bare top-level window with the same 40
// windows of the same classes, each created by one CreateWindowExW with its
// final bounds, style and text and given the font without a redraw. Both are
// destroyed after each round. A first row builds the form alone (its tooltip
// window waits for the first mouse move) against the bare top-level window.
//
// A second table does the same with the form shown (without activation)
// and painted before it is freed: what showing costs per control, the
// frame and background messages Wine sends to every child and the first
// paint.
//
// Beside the time, the messages sent to the windows per control (a
// WH_CALLWNDPROC hook of the thread), which count the work each call starts
// in the window procedures and, for most of them, Wine's server.
//
// Usage: FormBuildBench [rounds]   (default 31)
//        FormBuildBench trace      prints the messages of one control of each kind
#include "bench/BenchSupport.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/FormBuilder.h"
#include "platform/forms/StdCtrls.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kControls = 40;
long Messages = 0;
bool Trace = false;
// Forms are shown and painted before they are freed.
bool Shown = false;

void ShowAndPaint(HWND Wnd) {
  if (!Shown) return;
  ShowWindow(Wnd, SW_SHOWNOACTIVATE);
  RedrawWindow(Wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

LRESULT CALLBACK CountMessages(int Code, WPARAM W, LPARAM L) {
  if (Code == HC_ACTION) {
    ++Messages;
    if (Trace) std::printf(" %04x", reinterpret_cast<CWPSTRUCT*>(L)->message);
  }
  return CallNextHookEx(nullptr, Code, W, L);
}

LRESULT CALLBACK FloorProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) { return DefWindowProcW(Wnd, Msg, W, L); }

// A kind: how ours makes one control at a place, and the window the floor
// makes for it.
struct TKind {
  const char* Name;
  void (*Ours)(TForm* Form, const TRect& Place, const std::wstring& Caption);
  const wchar_t* Class;
  DWORD Style, ExStyle;
};

template <class T>
void MakeOurs(TForm* Form, const TRect& Place, const std::wstring& Caption) {
  Make<T>(Form, {.Caption = Caption, .Bounds = Place});
}

void MakeCombo(TForm* Form, const TRect& Place, const std::wstring&) {
  Make<TComboBox>(Form, {.Bounds = Place}, csDropDownList);
}

void MakeNothing(TForm*, const TRect&, const std::wstring&) {}

// The first row: the form alone (no Class), the cost of a form of its own.
const TKind kKinds[] = {
    {"form alone", &MakeNothing, nullptr, 0, 0},
    {"label", &MakeOurs<TLabel>, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOTIFY | WS_VISIBLE, 0},
    {"edit", &MakeOurs<TEdit>, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP | WS_VISIBLE, WS_EX_CLIENTEDGE},
    {"button", &MakeOurs<TButton>, L"BUTTON", BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, 0},
    {"check box", &MakeOurs<TCheckBox>, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0},
    {"combo box", &MakeCombo, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0},
    {"list box", &MakeOurs<TListBox>, L"LISTBOX", LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE,
     WS_EX_CLIENTEDGE},
    {"group box", &MakeOurs<TGroupBox>, L"TContainer", WS_CLIPCHILDREN | WS_VISIBLE, WS_EX_CONTROLPARENT},
};

TRect PlaceOf(int I) { return Bounds(8 + (I % 4) * 150, 8 + (I / 4) * 30, 140, 24); }

double BuildOurs(const TKind& K) {
  const double start = Seconds();
  {
    TFormPtr<TForm> form(new TForm);
    form->SetClientSize(620, 320);
    for (int i = 0; i < kControls; ++i) K.Ours(form.get(), PlaceOf(i), L"Caption " + std::to_wstring(i));
    form->AfterConstruction();
    ShowAndPaint(form->Handle());
  }
  return Seconds() - start;
}

double BuildFloor(const TKind& K) {
  static const HFONT font = [] {
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy(lf.lfFaceName, L"Tahoma");
    return CreateFontIndirectW(&lf);
  }();
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FloorProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FloorForm";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  const double start = Seconds();
  HINSTANCE inst = GetModuleHandleW(nullptr);
  HWND frame = CreateWindowExW(WS_EX_CONTROLPARENT, L"FloorForm", L"Floor", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                               0, 0, 640, 360, nullptr, nullptr, inst, nullptr);
  for (int i = 0; K.Class && i < kControls; ++i) {
    const TRect r = PlaceOf(i);
    const std::wstring caption = L"Caption " + std::to_wstring(i);
    HWND c = CreateWindowExW(K.ExStyle, K.Class, caption.c_str(), K.Style | WS_CHILD | WS_CLIPSIBLINGS, r.Left,
                             r.Top, r.Width(), r.Height(), frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)),
                             inst, nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  ShowAndPaint(frame);
  DestroyWindow(frame);
  return Seconds() - start;
}

// Messages sent per control while one form of the kind is built and freed.
double MessagesPerControl(double (*Build)(const TKind&), const TKind& K) {
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &CountMessages, nullptr, GetCurrentThreadId());
  Messages = 0;
  Build(K);
  UnhookWindowsHookEx(hook);
  return static_cast<double>(Messages) / (K.Class ? kControls : 1);
}

}  // namespace

// The messages (hexadecimal) sent while a form with one control of each kind
// is built: ours, then the floor's.
void TraceKinds() {
  for (const TKind& k : kKinds) {
    if (!k.Class) continue;
    TForm form;
    form.SetClientSize(620, 320);
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &CountMessages, nullptr, GetCurrentThreadId());
    Trace = true;
    std::printf("%s, ours:", k.Name);
    k.Ours(&form, PlaceOf(0), L"Caption");
    std::printf("\n");
    UnhookWindowsHookEx(hook);
    Trace = false;
  }
}

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  // No DPI scaling after construction, also for the forms that are shown.
  Application->Tag = 1;
  if (argc > 1 && std::string(argv[1]) == "trace") {
    TraceKinds();
    return 0;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
  char title[96];
  std::snprintf(title, sizeof title, "A hidden form with %d controls of a kind, built and freed (floor: bare Win32)",
                kControls);
  // One row per kind; the messages are counted while the forms stay hidden.
  std::vector<std::pair<double, double>> messages;
  auto rows = [&](const char* Title) {
    PrintRowHeader(Title);
    for (const TKind& k : kKinds) {
      const TAlternation a =
          Alternate(rounds, {[&k] { return BuildOurs(k); }, [&k] { return BuildFloor(k); }}, 2);
      PrintRow(k.Name, a.Figures[0], a.Figures[1], {}, a, Milliseconds, a.Failures[0]);
      if (!Shown) messages.push_back({MessagesPerControl(&BuildOurs, k), MessagesPerControl(&BuildFloor, k)});
    }
  };
  rows(title);
  std::printf("messages sent per control while building and freeing (ours, floor; the form alone: per form)\n");
  for (size_t i = 0; i < messages.size(); ++i)
    std::printf("  %-15s %8.1f %8.1f\n", kKinds[i].Name, messages[i].first, messages[i].second);
  Shown = true;
  rows("The same forms shown (not activated) and painted before they are freed");
  return 0;
}
