// Protocol log of an SMTP connection: a text file that, while active,
// records status texts and every piece of data sent and received, one line
// each, in this form (T: the short date and " hh:nn:ss.zzz" of now):
//   Stat T: Connected.
//   Sent T: EHLO host<EOL>
//   Recv T: 250-mail.example.com<EOL>250 HELP<EOL>
// In data, CR LF shows as "<EOL>", a lone CR as "<CR>", a lone LF as "<LF>".
// Credentials never reach the file: the client marks the lines of an AUTH
// exchange as secret, and sent data holding "USER" or "PASS" is replaced.
// Lines are bytes (data as it went over the wire, our texts in UTF-8) ending
// in CR LF. A file that cannot be opened leaves the log inactive.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/Handles.h"
#include <string>
#include <string_view>

namespace smtp {

class TSmtpLog {
 public:
  TSmtpLog() = default;
  ~TSmtpLog();
  TSmtpLog(const TSmtpLog&) = delete;
  TSmtpLog& operator=(const TSmtpLog&) = delete;

  // Takes effect at the next activation.
  std::wstring FileName;

  bool Active() const { return FFile.Valid(); }
  // On: opens FileName for appending and writes an empty line and a line of
  // 46 "="; off: closes the file.
  void SetActive(bool Value);

  // "Stat T: " + Text.
  void Status(std::wstring_view Text);
  // A status line "*** " + Text.
  void Error(std::wstring_view Text);
  // A status line Label + ": " + Text.
  void Labelled(std::wstring_view Label, std::wstring_view Text);
  void Sent(std::string_view Data);
  // Sent data that carries a credential: written as Replacement.
  void SentSecret(std::string_view Replacement);
  void Received(std::string_view Data);

 private:
  void Line(std::string_view Kind, std::string_view Text);
  TFileHandle FFile;
};

}  // namespace smtp
