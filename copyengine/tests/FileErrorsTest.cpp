/*
 * Checks the text that ErrorText builds from a packed code, a file name and a detail. In the rows
 * the top hex digit picks the arrow suffix, the next one the class and the low byte the message:
 * 0x520F splits into 5 for "(-> Encrypt)", 2 for "Warning" and 0F for the timestamp text.
 */
#include "copyengine/FileErrors.h"
#include "platform/rtl/Streams.h"
#include <gtest/gtest.h>

TEST(FileErrors, ErrorText) {
  struct {
    int Code;
    // An empty FileName or Detail drops its quotes or parentheses too. A percent sign in a name
    // must come out unchanged.
    const wchar_t *FileName, *Detail, *Text;
  } Cases[] = {
      {0x2107, L"", L"", L"Error - Low disk space (-> gzip)"},
      {0x4105, L"", L"", L"Error - Could not write to file (-> Zip)"},
      {257, L"", L"", L"Error - Could not create file"},
      {270, L"", L"", L"Error - File not found"},
      {291, L"", L"", L"Error - Could not rename temporary file"},
      {518, L"", L"", L"Warning - Attributes could not be set"},
      {0x520F, L"", L"", L"Warning - Timestamp could not be set (-> Encrypt)"},
      {0x1316, L"", L"", L"Error(2) - Could not open destination file for verification (-> Copy)"},
      {128, L"", L"", L"Terminated by user"},
      {0x2080, L"", L"", L"Terminated by user (-> gzip)"},
      {39, L"", L"", L"Unknown error code ($00000027)"},
      {200, L"", L"", L"Unknown error code ($000000C8)"},
      {0x8101, L"", L"", L"Error - Could not create file"},
      {0x110E, L"C:\\a.txt", L"", L"Error - File not found: \"C:\\a.txt\" (-> Copy)"},
      {0x010E, L"C:\\a.txt", L"", L"Error - File not found: \"C:\\a.txt\""},
      {0x010E, L"C:\\a.txt", L"busy", L"Error - File not found: \"C:\\a.txt\" (busy)"},
      {0x710E, L"C:\\100%.txt", L"busy", L"Error - File not found: \"C:\\100%.txt\" (busy) (-> Unzip)"},
      {0x0127, L"x", L"", L"Error - Unknown error code ($00000127): \"x\""},
  };
  // The code is streamed in decimal, so a failure in the 0x2107 row is reported as 8455.
  for (auto& C : Cases) EXPECT_EQ(std::wstring(C.Text), ErrorText(C.Code, C.FileName, C.Detail)) << C.Code;
  // Kind 0: the system's text for success in place of the class.
  EXPECT_EQ(SystemMessage(0) + L" (-> Copy)", ErrorText(0x1100));
}
