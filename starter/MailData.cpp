/*
 * Moves the error-mail record between memory and the section "Mail" of an INI file. Reading fills
 * the stored fields with the file's values or defaults and checks them; writing replaces the whole
 * section and takes the password as text that the caller has already encrypted.
 */
#include "platform/rtl/Win.h"
#include "starter/MailData.h"
#include "crypto_mail/mail/MailData.h"
#include "platform/i18n/GetText.h"

namespace ostrelo {

namespace {
const wchar_t kMail[] = L"Mail";
}

TMailData DefaultValues() { return TMailData{}; }

void ReadMailSection(const TCustomIniFile& IniFile, TMailData& Data) {
  Data.SMTP = IniFile.ReadString(kMail, L"SMTP", L"");
  Data.Port = IniFile.ReadInteger(kMail, L"Port", 25);
  Data.Username = IniFile.ReadString(kMail, L"Username", L"");
  Data.Password = DecryptSecretText(IniFile.ReadString(kMail, L"Password", L""));
  Data.Sender = IniFile.ReadString(kMail, L"Sender", L"Ostrelo");
  Data.ReplyTo = IniFile.ReadString(kMail, L"ReplyTo", L"");
  Data.Recipients = IniFile.ReadString(kMail, L"Recipients", L"");
  Data.Subject = IniFile.ReadString(kMail, L"Subject", _(L"Ostrelo error report"));
  const int tls = IniFile.ReadInteger(kMail, L"UseTLS", 0);
  // The range is checked before the cast, so a number outside stNone to stImplicit reads as no
  // TLS.
  Data.SecureMode = tls >= stNone && tls <= stImplicit ? static_cast<TSecTransfer>(tls) : stNone;
  // Has to follow the reading of SMTP and Recipients: "Enabled" set in the file without a
  // recipient still gives false.
  Data.Enabled = IniFile.ReadBool(kMail, L"Enabled", false) && !Data.SMTP.empty() && !Data.Recipients.empty();
}

void WriteMailSection(TCustomIniFile& IniFile, const TMailData& Data, const std::wstring& PasswordText) {
  // Erased first, so that keys which are no longer written do not stay behind.
  IniFile.EraseSection(kMail);
  IniFile.WriteString(kMail, L"SMTP", Data.SMTP);
  IniFile.WriteInteger(kMail, L"Port", Data.Port);
  IniFile.WriteString(kMail, L"Username", Data.Username);
  IniFile.WriteString(kMail, L"Password", PasswordText);
  IniFile.WriteString(kMail, L"Sender", Data.Sender);
  IniFile.WriteString(kMail, L"ReplyTo", Data.ReplyTo);
  IniFile.WriteString(kMail, L"Recipients", Data.Recipients);
  IniFile.WriteString(kMail, L"Subject", Data.Subject);
  IniFile.WriteInteger(kMail, L"UseTLS", static_cast<int>(Data.SecureMode));
  IniFile.WriteBool(kMail, L"Enabled", Data.Enabled);
}

}  // namespace ostrelo
