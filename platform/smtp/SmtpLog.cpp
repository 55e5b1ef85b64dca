/*
 * Writes the client's traffic and status texts to an append-only text file. The public calls first
 * make their text fit on one line, then hand it to Line, which adds kind and time and writes it.
 * Until SetActive(true) has opened the file, Line drops what it gets.
 */
#include "platform/smtp/SmtpLog.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrConv.h"

namespace smtp {

namespace {

std::string Escaped(std::string_view Data) {
  std::string out;
  out.reserve(Data.size() + 16);
  for (size_t i = 0; i < Data.size(); ++i) {
    char c = Data[i];
    // Pairs are recognised within one piece of data only: a CR LF split over two reads shows as
    // "<CR>" and then "<LF>".
    if (c == '\r' && i + 1 < Data.size() && Data[i + 1] == '\n') {
      out += "<EOL>";
      ++i;
    } else if (c == '\r') {
      out += "<CR>";
    } else if (c == '\n') {
      out += "<LF>";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

TSmtpLog::~TSmtpLog() { SetActive(false); }

void TSmtpLog::SetActive(bool Value) {
  if (Value == Active()) return;
  if (!Value) {
    FFile.reset();
    return;
  }
  if (FileName.empty()) return;
  // Append access puts each write at the end of the file, and the share modes let others read,
  // write or delete it meanwhile.
  FFile.reset(CreateFileW(FileName.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!FFile) return;
  std::string head = "\r\n" + std::string(46, '=') + "\r\n";
  DWORD written = 0;
  WriteFile(FFile.get(), head.data(), static_cast<DWORD>(head.size()), &written, nullptr);
}

void TSmtpLog::Line(std::string_view Kind, std::string_view Text) {
  if (!Active()) return;
  TDateTime now = Now();
  std::string line(Kind);
  line += ' ';
  line += WideToUtf8(FormatDateTime(L"ddddd", now) + FormatDateTime(L" hh:nn:ss.zzz", now));
  line += ": ";
  line += Text;
  line += "\r\n";
  DWORD written = 0;
  WriteFile(FFile.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void TSmtpLog::Status(std::wstring_view Text) {
  std::string text = WideToUtf8(Text);
  // Texts may quote server replies; a line break inside one would look like a new log entry.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  Line("Stat", text);
}

void TSmtpLog::Error(std::wstring_view Text) { Status(L"*** " + std::wstring(Text)); }

void TSmtpLog::Labelled(std::wstring_view Label, std::wstring_view Text) {
  Status(std::wstring(Label) + L": " + std::wstring(Text));
}

void TSmtpLog::Sent(std::string_view Data) {
  // The whole piece is searched, so message data containing these letters is masked too.
  if (Data.find("USER") != std::string_view::npos)
    Line("Sent", "USER xxxxxx");
  else if (Data.find("PASS") != std::string_view::npos)
    Line("Sent", "PASS xxxxxx");
  else
    Line("Sent", Escaped(Data));
}

void TSmtpLog::SentSecret(std::string_view Replacement) { Line("Sent", Escaped(Replacement)); }

void TSmtpLog::Received(std::string_view Data) { Line("Recv", Escaped(Data)); }

}  // namespace smtp
