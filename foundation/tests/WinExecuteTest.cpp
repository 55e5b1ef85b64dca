/*
 * Starts a helper program through StartProcess and checks what WaitForProcess and PollProcess make
 * of its exit code and its handle, and that window messages are still handled meanwhile. The
 * fixture steers the program through environment variables, and the program logs how it was
 * started. In these tests the handle stays open after a timeout without Always and while a poll
 * reports running; once the exit code has been fetched it is closed. Starts that fail raise
 * EProcessError.
 */
#include "platform/rtl/Win.h"
#include "foundation/WinExecute.h"
#include "foundation/ExtSysUtils.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

// The stand-in main program with the given exit code and delay, logging
// into a temporary folder.
class StandinRun : public ::testing::Test {
 protected:
  void SetUp() override { Set(L"VELMORA_STANDIN_LOG", tmp_ / L"standin.log"); }
  void TearDown() override {
    for (const wchar_t* v : {L"VELMORA_STANDIN_LOG", L"VELMORA_STANDIN_EXIT", L"VELMORA_STANDIN_DELAY"})
      SetEnvironmentVariableW(v, nullptr);
  }
  static void Set(const wchar_t* Name, const std::wstring& Value) { SetEnvironmentVariableW(Name, Value.c_str()); }
  // The variables must be set before StartProcess, because a child receives its environment when
  // it is created. Exit is text, so that a case can give the code in decimal or hexadecimal.
  HANDLE Start(const std::wstring& Exit, int DelayMs = 0, const std::wstring& WorkDir = L"") {
    Set(L"VELMORA_STANDIN_EXIT", Exit);
    Set(L"VELMORA_STANDIN_DELAY", std::to_wstring(DelayMs));
    return StartProcess(L"\"" + testsupport::StandinPath() + L"\" task.buj /force", WorkDir);
  }
  std::string Log() { return testsupport::ReadBytes(tmp_ / L"standin.log"); }
  TempDir tmp_;
};

// GetHandleInformation fails for a closed handle. Ask right after the wait, since Windows may give
// the same value to a handle opened later.
bool HandleOpen(HANDLE H) {
  DWORD flags = 0;
  return GetHandleInformation(H, &flags) != 0;
}

int gPosted = 0;
LRESULT CALLBACK CountingProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_APP + 7) {
    ++gPosted;
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

}  // namespace

TEST_F(StandinRun, ExitCodesAndTheMark) {
  // 255 is the last code that gets ProcessExitMark and 256 the first that does not; 0 stays a
  // plain 0.
  struct {
    std::wstring exit;
    uint32_t want;
  } cases[] = {
      {L"0", 0},
      {L"3", 3 | ProcessExitMark},
      {L"255", 255 | ProcessExitMark},
      // not the main program's codes: they come back whole and unmarked
      {L"256", 256},
      {L"0xC0000005", 0xC0000005},
  };
  for (const auto& c : cases) {
    HANDLE h = Start(c.exit, 0, tmp_.Path());
    uint32_t r = WaitForProcess(h, 0, false);
    EXPECT_EQ(r, c.want) << c.exit;
    EXPECT_FALSE(HandleOpen(h)) << c.exit;
  }
  // the command line and working folder reached the program
  std::string log = Log();
  EXPECT_NE(log.find("task.buj /force"), std::string::npos) << log;
  std::string cwd = "cwd: " + WideToUtf8(tmp_.Path());
  EXPECT_NE(log.find(cwd), std::string::npos) << log;
}

TEST_F(StandinRun, TimeoutKeepsOrClosesTheHandle) {
  // The delay of 3000 ms outlasts the wait of 100 ms, so the first call times out. A time of 0 in
  // the next call waits without a limit.
  HANDLE h = Start(L"4", 3000);
  EXPECT_EQ(WaitForProcess(h, 100, false), uint32_t(WAIT_TIMEOUT));
  ASSERT_TRUE(HandleOpen(h));
  // waited again until the end: the program's own code
  EXPECT_EQ(WaitForProcess(h, 0, false), 4 | ProcessExitMark);
  EXPECT_FALSE(HandleOpen(h));

  // with Always the handle goes; a program still running gives no exit code
  h = Start(L"4", 3000);
  EXPECT_EQ(WaitForProcess(h, 100, true), uint32_t(WAIT_TIMEOUT));
  EXPECT_FALSE(HandleOpen(h));
}

TEST_F(StandinRun, PollingTellsRunningFromTheExitCode258) {
  // 258 is also the value of WAIT_TIMEOUT, so the number alone cannot tell a running program from
  // this exit code; the Running flag does.
  HANDLE h = Start(L"258", 2000);
  TProcessPoll poll = PollProcess(h, 1);
  EXPECT_TRUE(poll.Running);
  ASSERT_TRUE(HandleOpen(h));
  while (poll.Running) poll = PollProcess(h, 100);
  EXPECT_EQ(poll.Result, 258u);
  EXPECT_FALSE(HandleOpen(h));
}

TEST_F(StandinRun, WindowMessagesAreHandledDuringTheWait) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountingProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"WaitForProcessTest";
  RegisterClassW(&wc);
  HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
  ASSERT_NE(wnd, nullptr);
  gPosted = 0;
  HANDLE h = Start(L"0", 500);
  PostMessageW(wnd, WM_APP + 7, 0, 0);
  // A posted message stays in the queue until this thread fetches it. The count can therefore
  // reach 1 only if WaitForProcess dispatches messages while the program runs.
  EXPECT_EQ(gPosted, 0);
  EXPECT_EQ(WaitForProcess(h, 0, false), 0u);
  EXPECT_EQ(gPosted, 1);
  DestroyWindow(wnd);
}

TEST(StartProcess, FailureRaisesWithTheSystemText) {
  TempDir tmp;
  try {
    StartProcess(L"\"" + tmp.Path() + L"\\missing.exe\" /x", L"");
    FAIL() << "started a missing program";
  } catch (const EProcessError& e) {
    EXPECT_EQ(e.Message, SystemErrorText(ERROR_FILE_NOT_FOUND));
  }
  try {
    // The program exists this time, so the error comes from the working folder and has a different
    // system text.
    StartProcess(L"\"" + testsupport::StandinPath() + L"\"", tmp / L"no\\folder");
    FAIL() << "started in a missing folder";
  } catch (const EProcessError& e) {
    EXPECT_EQ(e.Message, SystemErrorText(ERROR_DIRECTORY)) << e.what();
  }
}
