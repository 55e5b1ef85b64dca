/*
 * Checks the log byte for byte: a fixed clock and a temporary folder make its output predictable,
 * so the whole file can be compared with one expected string.
 */
#include "platform/smtp/SmtpLog.h"
#include "platform/rtl/DateTime.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

using namespace smtp;

TEST(SmtpLog, WritesTheProtocolLineFormat) {
  TFormatSettings saved = FormatSettings;
  // The expected stamp takes its dashes from DateSeparator, which the slashes of the format stand
  // for.
  FormatSettings.ShortDateFormat = L"yyyy/mm/dd";
  FormatSettings.DateSeparator = L'-';
  FormatSettings.TimeSeparator = L':';
  testsupport::TFixedClock clock(EncodeDateTime(2024, 3, 6, 14, 3, 9, 250));

  testsupport::TempDir dir;
  // Existing text has to survive: the log appends after it, starting with an empty line and a rule
  // of 46 equal signs.
  testsupport::WriteBytes(dir / L"smtp.log", "earlier\r\n");
  TSmtpLog log;
  log.FileName = dir / L"smtp.log";
  log.Status(L"not active: not written");
  log.SetActive(true);
  log.Status(L"Connected.");
  log.Error(L"Loading function SSL_new failed");
  // A line break inside a status text comes out as two blanks, keeping one entry on one line.
  log.Labelled(L"Error 3/6/2024", L"Error creating SSL session.\r\nsecond line");
  log.Received("220 ready\r\n250-a\r\n250 b\r\n");
  log.Sent("EHLO x\r\n");
  log.Sent("line\rcr\nlf");
  log.Sent("USER bob\r\n");
  log.Sent("PASS secret\r\n");
  log.SentSecret("AUTH PLAIN xxxxxx\r\n");
  log.SetActive(false);
  log.Status(L"closed: not written");
  FormatSettings = saved;

  const std::string t = " 2024-03-06 14:03:09.250: ";
  EXPECT_EQ(testsupport::ReadBytes(dir / L"smtp.log"),
            "earlier\r\n"
            "\r\n" + std::string(46, '=') + "\r\n"
            "Stat" + t + "Connected.\r\n"
            "Stat" + t + "*** Loading function SSL_new failed\r\n"
            "Stat" + t + "Error 3/6/2024: Error creating SSL session.  second line\r\n"
            "Recv" + t + "220 ready<EOL>250-a<EOL>250 b<EOL>\r\n"
            "Sent" + t + "EHLO x<EOL>\r\n"
            "Sent" + t + "line<CR>cr<LF>lf\r\n"
            "Sent" + t + "USER xxxxxx\r\n"
            "Sent" + t + "PASS xxxxxx\r\n"
            "Sent" + t + "AUTH PLAIN xxxxxx<EOL>\r\n");
}

TEST(SmtpLog, AFileThatCannotBeOpenedLeavesTheLogOff) {
  testsupport::TempDir dir;
  TSmtpLog log;
  // Nothing creates this folder, so opening fails; SetActive leaves Active() false and later calls
  // write nothing.
  log.FileName = dir / L"no such folder\\smtp.log";
  log.SetActive(true);
  EXPECT_FALSE(log.Active());
  log.Status(L"ignored");
}
