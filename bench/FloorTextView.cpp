// The floor for the log viewer: a bare Win32 program (nothing of ours) that
// does the viewer's work with plain calls. It reads a UTF-8 log, decodes it,
// indexes its lines, shows a window that draws the lines in view with a
// status bar under it, and then steps to the next mark (case-insensitive)
// Count times from the top and Count times from the last tenth: selection,
// scroll position, scroll bar and status text per step, as the viewer does.
// Usage: FloorTextView <log> <mark> <count> <result file>; the result file
// gets "load <seconds>", "steps <seconds>" and "peak <bytes>" (working set).
#include "platform/rtl/Win.h"
#include "bench/Floor.h"

#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Measures loading a log into a painted window and then jumping from match to match. wmain decodes
// the file into Text and indexes it in Starts, and both stay unchanged from then on. Each step
// moves the selection and TopLine, and ViewProc draws from these same globals when a paint message
// arrives. The font, line height and both child windows must be set up before the frame is laid
// out and shown.
std::wstring Text;
// Offset in Text of each line's first character, ascending and starting with 0: "a\nb" gives 0 and
// 2.
std::vector<size_t> Starts;
// The selection is half open, SelEnd excluded; equal values mean none. The next search starts at
// SelEnd.
size_t SelStart = 0, SelEnd = 0;
int TopLine = 0, LineHeight = 16;
HFONT Font = nullptr;
HWND View = nullptr, Status = nullptr;

int LineOf(size_t Pos) {
  return static_cast<int>(std::upper_bound(Starts.begin(), Starts.end(), Pos) - Starts.begin()) - 1;
}

LRESULT CALLBACK ViewProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Wnd, &ps);
    RECT client;
    GetClientRect(Wnd, &client);
    // Everything is drawn into a bitmap and copied in one go, so half-drawn rows don't show.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ oldBmp = SelectObject(mem, bmp), oldFont = SelectObject(mem, Font);
    SetBkColor(mem, GetSysColor(COLOR_WINDOW));
    // With no text, ETO_OPAQUE simply fills the rectangle with the background colour.
    ExtTextOutW(mem, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
    for (int line = TopLine, y = 0; line < static_cast<int>(Starts.size()) && y < client.bottom;
         ++line, y += LineHeight) {
      const size_t s = Starts[line];
      // The last line has no following start and ends with the text. The line break characters are
      // then trimmed, as they are not to be drawn.
      size_t e = line + 1 < static_cast<int>(Starts.size()) ? Starts[line + 1] : Text.size();
      while (e > s && (Text[e - 1] == L'\n' || Text[e - 1] == L'\r')) --e;
      RECT row{0, y, client.right, y + LineHeight};
      SetBkMode(mem, TRANSPARENT);
      ExtTextOutW(mem, 2, y, ETO_CLIPPED, &row, Text.data() + s, static_cast<UINT>(e - s), nullptr);
      // True when the selection overlaps this line; it is then clipped to the line, so a selection
      // across several lines is drawn piece by piece.
      if (SelEnd > s && SelStart < e) {
        SIZE a{}, b{};
        const size_t from = std::max(SelStart, s), to = std::min(SelEnd, e);
        // Both widths are measured from the line's start, which gives the left and right edges of
        // the selected part. The 2 added below is the margin the line was drawn with.
        GetTextExtentPoint32W(mem, Text.data() + s, static_cast<int>(from - s), &a);
        GetTextExtentPoint32W(mem, Text.data() + s, static_cast<int>(to - s), &b);
        RECT sel{2 + a.cx, y, 2 + b.cx, y + LineHeight};
        SetBkMode(mem, OPAQUE);
        SetBkColor(mem, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(mem, GetSysColor(COLOR_HIGHLIGHTTEXT));
        ExtTextOutW(mem, sel.left, y, ETO_OPAQUE | ETO_CLIPPED, &sel, Text.data() + from,
                    static_cast<UINT>(to - from), nullptr);
        // Without this, the following rows would be drawn in the highlight's text colour.
        SetTextColor(mem, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(mem, GetSysColor(COLOR_WINDOW));
      }
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
    // The old objects go back first, because a bitmap can't be deleted while it is selected into a
    // device context.
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
    EndPaint(Wnd, &ps);
    return 0;
  }
  // Claims the background as erased, since WM_PAINT covers the whole client area; erasing first
  // would flicker.
  if (Msg == WM_ERASEBKGND) return 1;
  return DefWindowProcW(Wnd, Msg, W, L);
}

LRESULT CALLBACK FrameProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_SIZE && View && Status) {
    // The status bar places itself at the bottom on WM_SIZE, so its height is read after this and
    // the view gets what is left.
    SendMessageW(Status, WM_SIZE, 0, 0);
    RECT s;
    GetWindowRect(Status, &s);
    MoveWindow(View, 0, 0, LOWORD(L), HIWORD(L) - (s.bottom - s.top), TRUE);
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

// Handles what is queued and returns once the queue is empty, without waiting for more.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

int wmain(int Argc, wchar_t** Argv) {
  if (Argc < 5) return 2;
  const std::wstring mark = Argv[2];
  const int count = _wtoi(Argv[3]);
  const double start = FloorSeconds();

  // Read and decode.
  HANDLE file = CreateFileW(Argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  // A leading UTF-8 byte order mark is left out of the text; a file shorter than three bytes can't
  // match.
  const size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  // The first call only counts the UTF-16 units, so that Text can be sized for the second.
  const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(got - skip), nullptr, 0);
  Text.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, static_cast<int>(got - skip), Text.data(), n);
  // Swapping with an empty string gives the buffer back; clear() could keep its capacity.
  std::string().swap(bytes);
  Starts.push_back(0);
  // A line starts after each line feed, so a text ending in one has an empty last line, and an
  // empty file has one line.
  for (size_t i = 0; i < Text.size(); ++i)
    if (Text[i] == L'\n') Starts.push_back(i + 1);

  // The window: the view over a status bar.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  HINSTANCE inst = GetModuleHandleW(nullptr);
  HWND frame = MakeFloorFrame(FrameProc, L"Log", 860, 560);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ViewProc;
  wc.hInstance = inst;
  wc.lpszClassName = L"FloorView";
  RegisterClassExW(&wc);
  View = CreateWindowExW(WS_EX_CLIENTEDGE, L"FloorView", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0,
                         10, 10, frame, nullptr, inst, nullptr);
  Status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame, nullptr, inst, nullptr);
  Font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH, L"Courier New");
  HDC dc = GetDC(View);
  HGDIOBJ old = SelectObject(dc, Font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // Taken from the chosen font before the first paint, since ViewProc spaces the rows by it.
  LineHeight = tm.tmHeight;
  SelectObject(dc, old);
  ReleaseDC(View, dc);
  RECT r;
  GetClientRect(frame, &r);
  // The children were made after the frame had its size, so a WM_SIZE sent by hand lays them out.
  SendMessageW(frame, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
  ShowWindow(frame, SW_SHOW);
  UpdateWindow(frame);
  Pump();
  const double loaded = FloorSeconds() - start;

  // The steps: a case-insensitive search from the selection's end.
  wchar_t* fold = new wchar_t[65536];
  // Each UTF-16 unit first maps to itself, then all but 0 are upper-cased in one call. The search
  // compares through this table instead of calling the system for each character.
  for (int i = 0; i < 65536; ++i) fold[i] = static_cast<wchar_t>(i);
  CharUpperBuffW(fold + 1, 65535);
  RECT client;
  GetClientRect(View, &client);
  // Counts whole lines only, and at least 1 for a very low view.
  const int visible = std::max<int>(client.bottom / LineHeight, 1);
  // Selects the next match and brings it into view; false means no match was left, and the
  // selection stays as it was.
  auto step = [&] {
    auto it = std::search(Text.begin() + static_cast<ptrdiff_t>(SelEnd), Text.end(), mark.begin(), mark.end(),
                          [&](wchar_t A, wchar_t B) { return fold[A] == fold[B]; });
    if (it == Text.end()) return false;
    SelStart = static_cast<size_t>(it - Text.begin());
    SelEnd = SelStart + mark.size();
    const int line = LineOf(SelStart);
    if (line < TopLine || line >= TopLine + visible) TopLine = std::max(line - visible + 1, 0);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, static_cast<int>(Starts.size()) - 1,
                  static_cast<UINT>(visible), TopLine, 0};
    SetScrollInfo(View, SB_VERT, &si, FALSE);
    // This only marks the view for painting. The step loop dispatches no queued messages, so the
    // steps' time doesn't include ViewProc's drawing.
    InvalidateRect(View, nullptr, FALSE);
    wchar_t text[64];
    swprintf(text, 64, L" Line: %d of %d", line + 1, static_cast<int>(Starts.size()));
    SendMessageW(Status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    return true;
  };
  const double stepsStart = FloorSeconds();
  for (size_t from : {size_t{0}, Text.size() * 9 / 10}) {
    // An empty selection at the starting point makes the first search begin there; 1000 characters
    // give starts of 0 and 900.
    SelStart = SelEnd = from;
    for (int i = 0; i < count && step(); ++i) {
    }
  }
  const double steps = FloorSeconds() - stepsStart;
  delete[] fold;
  DestroyWindow(frame);

  FILE* out = _wfopen(Argv[4], L"w");
  if (!out) return 1;
  // The peak covers the whole life of the process, so it is read after the steps.
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  std::fprintf(out, "load %.6f\nsteps %.6f\npeak %.0f\n", loaded, steps, static_cast<double>(pmc.PeakWorkingSetSize));
  std::fclose(out);
  return 0;
}
