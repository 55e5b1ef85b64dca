// Ostrelo's error-mail record beside the report-mail record of a backup
// task: both in one translation unit, linked with crypto_mail and starter.
#include "platform/rtl/Win.h"
#include "crypto_mail/mail/MailData.h"
#include "starter/MailData.h"

#include <gtest/gtest.h>
#include <type_traits>

namespace {

TEST(MailData, BothRecordsLiveSideBySide) {
  static_assert(!std::is_same_v<::TMailData, ostrelo::TMailData>);
  ::TMailData task;
  ClearMailData(task);
  task.Attachments = L"a.log";
  ostrelo::TMailData starter = ostrelo::DefaultValues();
  EXPECT_EQ(25, task.Port);
  EXPECT_EQ(25, starter.Port);
  EXPECT_EQ(stNone, starter.SecureMode);
  EXPECT_TRUE(starter.SMTP.empty() && starter.Sender.empty() && starter.Subject.empty());
  EXPECT_FALSE(starter.WriteLog);
  EXPECT_FALSE(starter.Enabled);
  // The starter keeps its password through the suite's short-secret text.
  starter.Password = "pw";
  EXPECT_EQ(starter.Password, DecryptSecretText(EncryptSecretText(starter.Password)));
}

}  // namespace
