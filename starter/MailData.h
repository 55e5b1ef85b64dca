// The error-mail settings of Ostrelo: the record TMailData and its settings
// section "Mail". They differ from the report-mail record of a backup task
// (the global TMailData of crypto_mail/mail/MailData.h) and live in
// namespace ostrelo for that reason.
#pragma once
#include "crypto_mail/mail/SecTransfer.h"
#include "foundation/IniFileUtils.h"
#include <string>

namespace ostrelo {

struct TMailData {
  std::wstring SMTP;
  std::wstring Username;
  std::string Password;  // ANSI code page
  std::wstring Sender;
  std::wstring ReplyTo;
  std::wstring Recipients;  // comma list
  std::wstring Subject;
  int Port = 25;
  TSecTransfer SecureMode = stNone;
  bool WriteLog = false;  // SMTP log; not kept in the settings file
  bool Enabled = false;   // send the error report
};

// All texts empty, port 25, no TLS, WriteLog and Enabled off.
TMailData DefaultValues();

// Reads the section "Mail" over Data: missing keys take their defaults
// ("Ostrelo" as sender, the translated "Ostrelo error report" as subject);
// Enabled reads false without a server or recipients. WriteLog stays.
void ReadMailSection(const TCustomIniFile& IniFile, TMailData& Data);
// Erases "Mail" and writes every key but WriteLog; PasswordText is the
// password's short-secret text (EncryptSecretText), prepared beforehand.
void WriteMailSection(TCustomIniFile& IniFile, const TMailData& Data, const std::wstring& PasswordText);

}  // namespace ostrelo
