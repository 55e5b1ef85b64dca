#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/tests/WaitUntil.h"
#include "platform/rtl/Threads.h"
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

class TSyncThread : public TThread {
 public:
  explicit TSyncThread(std::function<void()> Method) : TThread(true), FMethod(std::move(Method)) {}
  ~TSyncThread() override {
    if (!Suspended()) WaitFor();
  }
  std::atomic<bool> Served{false};

 protected:
  void Execute() override {
    Synchronize(FMethod);
    Served = true;
  }

 private:
  std::function<void()> FMethod;
};

HWND FindMessageBox(DWORD ThreadId) {
  HWND found = nullptr;
  EnumThreadWindows(
      ThreadId,
      [](HWND hwnd, LPARAM lp) -> BOOL {
        wchar_t cls[16] = {};
        GetClassNameW(hwnd, cls, 16);
        if (IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770") {
          *reinterpret_cast<HWND*>(lp) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

// The way the programs wait for a worker: sleep a little, process messages.
TEST(FormsThreads, ProcessMessagesServesSynchronize) {
  DWORD ranOn = 0;
  TSyncThread t([&] { ranOn = GetCurrentThreadId(); });
  t.Start();
  for (int i = 0; i < 60000 && !t.Served; ++i) {
    Sleep(1);
    Application->ProcessMessages();
  }
  EXPECT_TRUE(t.Served);
  EXPECT_EQ(ranOn, GetCurrentThreadId());
  t.WaitFor();
}

// A message box's own loop serves Synchronize too.
TEST(FormsThreads, ModalMessageBoxServesSynchronize) {
  DWORD ranOn = 0;
  TSyncThread t([&] { ranOn = GetCurrentThreadId(); });
  // Closes the box once the worker was served (or, should that never happen,
  // after a while, so that a fault fails the test instead of hanging it).
  const DWORD mainThread = GetCurrentThreadId();
  std::pair<TSyncThread*, DWORD> args(&t, mainThread);
  HANDLE closer = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* args = static_cast<std::pair<TSyncThread*, DWORD>*>(p);
        for (int i = 0; i < 3000 && !args->first->Served; ++i) Sleep(10);
        for (int i = 0; i < 3000; ++i) {
          if (HWND box = FindMessageBox(args->second)) {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return 0;
          }
          Sleep(10);
        }
        return 1;
      },
      &args, 0, nullptr);
  ASSERT_NE(closer, nullptr);
  t.Start();
  MessageBoxW(nullptr, L"Waiting for a worker", L"FormsThreads", MB_OK);
  EXPECT_TRUE(t.Served);
  EXPECT_EQ(ranOn, mainThread);
  t.WaitFor();
  WaitForSingleObject(closer, INFINITE);
  CloseHandle(closer);
}

// Set-up queued from OnShow runs from the message loop after the show, in
// the order queued, once the form and its controls have painted; a call
// queued by a running one waits for the next turn of the loop.
TEST(FormsShow, AfterShowRunsOnceTheWindowHasPainted) {
  auto f = MakeForm<TForm>();
  auto* button = new TButton(f.get());
  button->SetBounds(10, 10, 80, 25);
  std::vector<std::wstring> calls;
  auto painted = [&](const wchar_t* Name) {
    const bool clean = !GetUpdateRect(f->Handle(), nullptr, FALSE) && !GetUpdateRect(button->Handle(), nullptr, FALSE);
    calls.push_back(std::wstring(Name) + (clean && f->Showing() ? L" painted" : L" unpainted"));
  };
  f->OnShow = [&](TObject*) {
    f->AfterShow([&] {
      painted(L"first");
      f->AfterShow([&] { painted(L"queued by the first"); });
    });
    f->AfterShow([&] { painted(L"second"); });
  };
  f->Show();
  EXPECT_TRUE(calls.empty());
  MSG msg;
  // One turn of the loop: the form's own posted message.
  ASSERT_TRUE(PeekMessageW(&msg, f->Handle(), WM_APP, 0xBFFF, PM_REMOVE));
  DispatchMessageW(&msg);
  EXPECT_EQ((std::vector<std::wstring>{L"first painted", L"second painted"}), calls);
  Application->ProcessMessages();
  EXPECT_EQ((std::vector<std::wstring>{L"first painted", L"second painted", L"queued by the first painted"}), calls);
}

namespace {

// Moves the mouse to P of the screen as the user's hand does (one input
// event: one WM_MOUSEMOVE to the window there).
void MoveMouseTo(TPoint P) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = static_cast<LONG>((P.X * 65536LL + 32768) / GetSystemMetrics(SM_CXSCREEN));
  in.mi.dy = static_cast<LONG>((P.Y * 65536LL + 32768) / GetSystemMetrics(SM_CYSCREEN));
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in, sizeof in);
}

}  // namespace

// A shown form has no tooltip window until the mouse moves over it; the move
// that makes it shows the hint of the control under the mouse (the text
// before the bar), hints set before and after it alike.
TEST(FormsHints, ToolTipMadeByTheFirstMouseMove) {
  // Away from where the form shows, so that its show brings no mouse move.
  MoveMouseTo(TPoint(1200, 950));
  auto f = MakeForm<TForm>();
  f->SetBounds(500, 400, 300, 200);
  auto* before = new TButton(f.get());
  before->SetBounds(10, 10, 120, 30);
  before->SetHint(L"Save the file|Writes the task file");
  auto* after = new TButton(f.get());
  after->SetBounds(10, 60, 120, 30);
  f->Show();
  Application->ProcessMessages();
  EXPECT_EQ(f->ToolTip(), nullptr);
  after->SetHint(L"Close");

  auto shownHint = [&]() -> std::wstring {
    if (!f->ToolTip() || !IsWindowVisible(f->ToolTip())) return L"";
    // The tooltip copies up to 1024 characters.
    wchar_t text[1024] = {};
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.lpszText = text;
    if (!SendMessageW(f->ToolTip(), TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&ti))) return L"";
    return text;
  };
  for (auto [control, hint] : {std::pair<TControl*, const wchar_t*>{before, L"Save the file"}, {after, L"Close"}}) {
    SCOPED_TRACE(testing::PrintToString(hint));
    const TPoint centre = control->ClientToScreen(TPoint(60, 15));
    // The display is shared with other tests: the mouse is moved again
    // when one of them took it away before the hint showed.
    ASSERT_TRUE(WaitUntil([&] {
      POINT p{};
      if (!GetCursorPos(&p) || p.x != centre.X || p.y != centre.Y) MoveMouseTo(centre);
      return shownHint() == hint;
    }));
  }
}
