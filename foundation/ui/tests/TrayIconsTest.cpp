/*
 * Calls the tray icon routines with made-up handles and compares the records collected by
 * TTrayRecorder. The first test makes its calls before it checks the list by index, so the order
 * of the calls and the rows of the expected table belong together. The taskbar query is tested
 * apart, through a replaced procedure.
 */
#include "foundation/ui/TrayIcons.h"
#include "foundation/WinShell.h"
#include "platform/forms/tests/TrayRecorder.h"
#include <gtest/gtest.h>
#include <shellapi.h>
#include <vector>

using testsupport::TScopedHook;

namespace {

std::vector<TTrayCall>& Calls = TTrayRecorder::Calls();

const HWND Wnd = reinterpret_cast<HWND>(0x1234);
const HICON Icon = reinterpret_cast<HICON>(0x77), Balloon = reinterpret_cast<HICON>(0x78);

}  // namespace

// What each routine hands to the shell: the full record, window and ID,
// the flags by the values given, the balloon's flags.
TEST(TrayIcons, Records) {
  TTrayRecorder recorder;
  EXPECT_TRUE(AddTrayIcon(Wnd, 2, WM_USER + 1, Icon, L"Title", L"Balloon text", L"Tip", false));
  EXPECT_TRUE(AddTrayIconEx(Wnd, 2, 0, nullptr, Balloon, L"", L"", L"", true));
  EXPECT_TRUE(AddTrayIconEx(Wnd, 3, 0, nullptr, nullptr, L"T", L"", L"", true));
  EXPECT_TRUE(SetTrayTip(Wnd, 2, L"Line 1\r\nLine 2", false));
  // An empty tip returns false and leaves no record. Eight calls therefore make seven records, and
  // the icon change that follows is Calls[4].
  EXPECT_FALSE(SetTrayTip(Wnd, 2, L"", false));
  EXPECT_TRUE(SetTrayIconImage(Wnd, 2, Icon, false));
  EXPECT_TRUE(SetTrayIconImage(Wnd, 2, nullptr, false, L"Tip"));
  EXPECT_TRUE(DeleteTrayIcon(Wnd, 2));
  ASSERT_EQ(Calls.size(), 7u);

  // One row per record, in call order. The flags name just the values given: the second call has
  // no message, tray icon or text and yields 0, the third has a title alone and yields NIF_INFO.
  const struct {
    DWORD Message;
    UINT Flags;
    DWORD InfoFlags;
  } expected[] = {{NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_INFO | NIF_TIP, 0x34},
                  {NIM_ADD, 0, 0x24},
                  {NIM_ADD, NIF_INFO, NIIF_INFO},
                  {NIM_MODIFY, NIF_TIP, NIIF_NOSOUND},
                  {NIM_MODIFY, NIF_ICON, NIIF_NOSOUND},
                  {NIM_MODIFY, NIF_TIP, NIIF_NOSOUND},
                  {NIM_DELETE, 0, 0}};
  for (size_t i = 0; i < Calls.size(); ++i) {
    SCOPED_TRACE(i);
    const NOTIFYICONDATAW& d = Calls[i].Data;
    EXPECT_EQ(d.cbSize, sizeof(NOTIFYICONDATAW));
    EXPECT_EQ(d.hWnd, Wnd);
    EXPECT_EQ(Calls[i].Message, expected[i].Message);
    EXPECT_EQ(d.uFlags, expected[i].Flags);
    if (Calls[i].Message == NIM_ADD) {
      EXPECT_EQ(d.dwInfoFlags, expected[i].InfoFlags);
    }
  }
  // The record contains handles, so its size depends on the pointer width.
  EXPECT_EQ(sizeof(NOTIFYICONDATAW), sizeof(void*) == 8 ? 976u : 956u);
  const NOTIFYICONDATAW& add = Calls[0].Data;
  EXPECT_EQ(add.uID, 2u);
  EXPECT_EQ(add.uCallbackMessage, UINT(WM_USER + 1));
  EXPECT_EQ(add.hIcon, Icon);
  EXPECT_STREQ(add.szInfoTitle, L"Title");
  EXPECT_STREQ(add.szInfo, L"Balloon text");
  EXPECT_STREQ(add.szTip, L"Tip");
  EXPECT_EQ(Calls[1].Data.hBalloonIcon, Balloon);
  EXPECT_STREQ(Calls[3].Data.szTip, L"Line 1\r\nLine 2");
  EXPECT_EQ(Calls[4].Data.hIcon, Icon);
}

TEST(TrayIcons, TaskbarPositionIsReplaceable) {
  TScopedHook hook(TaskbarPositionProc, [](int& Edge, RECT& Rect) {
    Edge = ABE_TOP;
    Rect = {0, 0, 800, 40};
    return true;
  });
  // Starts at a value other than ABE_TOP, so an edge left unset would show.
  int edge = -2;
  RECT r{};
  EXPECT_TRUE(GetTaskbarPosition(edge, r));
  EXPECT_EQ(edge, ABE_TOP);
  EXPECT_EQ(r.bottom, 40);
}
