/*
 * Pins the wording of SystemErrorText for known, unknown and facility-based codes, and shows that
 * SafeFormat answers bad arguments with text instead of an exception.
 */
#include "platform/rtl/Win.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/WinApiUtils.h"
#include "platform/rtl/Streams.h"
#include "tools/testsupport/ScopedHook.h"
#include <gtest/gtest.h>

TEST(SystemErrorText, SystemMessageWithCode) {
  ASSERT_FALSE(SystemMessage(5).empty());
  EXPECT_EQ(SystemErrorText(5), SystemMessage(5) + L" (0x00000005)");
  // a code the system has no text for
  EXPECT_EQ(SystemErrorText(0x2000ABCD), L"Error code = 0x2000ABCD");
}

TEST(SystemErrorText, BeforeVistaByFacility) {
  // Replaces the reported Windows version by 5.1, so the branch for older systems is tested on a
  // newer one.
  testsupport::TScopedHook xp(SetWinVersion, TWinVersion{VER_PLATFORM_WIN32_NT, 5, 1, 2600});
  struct {
    uint32_t code;
    std::wstring text;
  } cases[] = {
      {0x000106BA, L"Remote procedure call error"}, {0x80020009, L"Dispatch error"},
      {0x80030002, L"Storage error"},               {0x80080005, L"Windows error"},
      {0x80800001, L"Error in SHFileOperation"},    {0x80810002, L"ShellExecute error"},
      {0x80040154, L"Unknown system error code"},
  };
  // The facility sits above the low 16 bits: 0x80030002 has facility 3, storage.
  for (const auto& c : cases) {
    wchar_t hex[16];
    // Padding to eight digits keeps the leading zeros of 0x000106BA.
    swprintf(hex, 16, L"%08X", c.code);
    EXPECT_EQ(SystemErrorText(c.code), c.text + L" (0x" + hex + L")");
  }
  // facilities 0 and 7: the system's text of the low 16 bits
  EXPECT_EQ(SystemErrorText(0x80070005), SystemMessage(5) + L" (0x80070005)");
}

TEST(SafeFormat, NeverRaises) {
  EXPECT_EQ(SafeFormat(L"%s has %d files", {L"C:\\x", 3}), L"C:\\x has 3 files");
  // A wrong argument type here and a missing argument below both return the unformatted pattern
  // behind a prefix.
  EXPECT_EQ(SafeFormat(L"%d files", {L"three"}), L"Format error: %d files");
  EXPECT_EQ(SafeFormat(L"%s and %s", {L"one"}), L"Format error: %s and %s");
  EXPECT_EQ(SafeFormat(L"no placeholders", {}), L"no placeholders");
}
