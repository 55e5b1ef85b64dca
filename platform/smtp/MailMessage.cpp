/*
 * Turns a message into the bytes of a MIME mail and converts addresses between objects and text.
 * Encode builds the body first: TEncoder follows the parts as a tree, linked by ParentPart, and
 * returns each entity as a pair of headers and body, which a container nests between boundary
 * lines. The message's own headers then go in front of the top entity's, so that both form one
 * header block. Free header texts are cleaned, then folded or encoded by helpers that are told how
 * many columns are already taken.
 */
#include "platform/smtp/MailMessage.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/StringList.h"
#include "platform/smtp/Base64.h"
#include "platform/smtp/MailError.h"
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>

namespace smtp {

namespace {

constexpr size_t kLineWidth = 76;        // folding aims at this width
constexpr size_t kMaxEightBitLine = 998;  // longest line SMTP carries

bool IsPrintableAscii(std::wstring_view S) {
  for (wchar_t c : S)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// Control characters (line breaks included) become blanks.
std::wstring CleanText(std::wstring_view S) {
  std::wstring out(S);
  for (wchar_t& c : out)
    if (c < 0x20 || c == 0x7F) c = L' ';
  return out;
}

std::string Narrow(std::wstring_view S) { return std::string(S.begin(), S.end()); }  // ASCII only

size_t LastLineLength(const std::string& S) {
  size_t p = S.rfind('\n');
  return p == std::string::npos ? S.size() : S.size() - p - 1;
}

// Judges by the lead byte alone. A stray continuation byte (0x80 to 0xBF) counts as 1, so a scan
// moves on in any case.
size_t Utf8Length(unsigned char Lead) {
  if (Lead >= 0xF0) return 4;
  if (Lead >= 0xE0) return 3;
  if (Lead >= 0xC0) return 2;
  return 1;
}

// RFC 2047 "B" words of UTF-8, each of whole characters; Used columns are
// taken on the first line, every further word goes on a line of its own.
std::string EncodedWords(std::wstring_view Text, size_t Used) {
  std::string utf8 = WideToUtf8(Text);
  std::string out;
  bool firstLine = true;
  size_t i = 0;
  while (i < utf8.size()) {
    // Later lines lose one column to their leading blank: 75 columns leave 63 for Base64, which is
    // 15 groups or 45 bytes. After "Subject: " (Used 9) the first line takes 39 bytes.
    size_t room = firstLine ? (Used < kLineWidth ? kLineWidth - Used : 0) : kLineWidth - 1;
    size_t maxBytes = room >= 16 ? (room - 12) / 4 * 3 : 0;  // "=?UTF-8?B?" + "?=" take 12
    // Too little room beside the header name: start on the next line. That one has room for 45
    // bytes, so this branch cannot repeat, and the blank at the end of out prevents a second break
    // below.
    if (maxBytes == 0) {
      out += "\r\n ";
      firstLine = false;
      continue;
    }
    // Readers drop the white space between neighbouring encoded words, so this break adds nothing
    // to the text.
    if (!out.empty() && out.back() != ' ') out += "\r\n ";
    size_t j = i;
    while (j < utf8.size()) {
      size_t len = Utf8Length(static_cast<unsigned char>(utf8[j]));
      // The first character goes in even if it is too long (16 columns allow 3 bytes, a character
      // may have 4). Without j > i the word would stay empty and the loop would not end.
      if (j > i && j + len - i > maxBytes) break;
      j += len;
    }
    // A sequence cut off at the end of the text would carry j past it.
    j = std::min(j, utf8.size());
    out += "=?UTF-8?B?" + Base64Encode(std::string_view(utf8).substr(i, j - i)) + "?=";
    i = j;
    firstLine = false;
  }
  return out;
}

// Printable ASCII folded before blanks (unfolding gives the text back).
std::string FoldAscii(const std::string& Text, size_t Used) {
  std::string out;
  size_t col = Used, start = 0;
  while (start < Text.size()) {
    // Searching from start + 1 leaves each blank at the front of its token: "ab cd" splits into
    // "ab" and " cd". A break before such a token gives a continuation line that starts with a
    // blank, as folding requires.
    size_t next = Text.find(' ', start + 1);
    if (next == std::string::npos) next = Text.size();
    std::string_view token(Text.data() + start, next - start);
    // col > Used keeps the first token on the header's own line. A word longer than the width is
    // not split.
    if (token[0] == ' ' && col + token.size() > kLineWidth && col > Used) {
      out += "\r\n";
      col = 0;
    }
    out += token;
    col += token.size();
    start = next;
  }
  return out;
}

// A header value of free text: as it is, or encoded words when it holds
// anything but printable ASCII (or something that looks like an encoded word).
std::string Unstructured(std::wstring_view Text, size_t Used) {
  // Cleaning first means that a line break or tab, now a blank, does not by itself force encoded
  // words.
  std::wstring t = CleanText(Text);
  if (IsPrintableAscii(t) && t.find(L"=?") == std::wstring::npos) return FoldAscii(Narrow(t), Used);
  return EncodedWords(t, Used);
}

// Characters that a display name can carry only within quotes. The dot is one of them, so "Sales
// Dept." gets quoted.
bool IsSpecial(wchar_t C) { return std::wstring_view(L"()<>[]:;@\\,.\"").find(C) != std::wstring_view::npos; }

bool NeedsQuotes(std::wstring_view Name) {
  // Without quotes, blanks at either end would be lost on reading.
  if (Name.empty() || Name.front() == L' ' || Name.back() == L' ') return true;
  for (wchar_t c : Name)
    if (IsSpecial(c)) return true;
  return false;
}

// Puts a backslash before quotes and backslashes: a"b becomes "a\"b". SetText undoes this.
std::wstring QuotedString(std::wstring_view S) {
  std::wstring out = L"\"";
  for (wchar_t c : S) {
    if (c == L'"' || c == L'\\') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

// A display name in a header.
std::string Phrase(std::wstring_view Name, size_t Used) {
  // Encoded words are not recognised inside quotes, so a name takes either one form or the other.
  std::wstring n = CleanText(Name);
  if (!IsPrintableAscii(n) || n.find(L"=?") != std::wstring::npos) return EncodedWords(n, Used);
  return Narrow(NeedsQuotes(n) ? QuotedString(n) : n);
}

std::string AddressHeader(const TEmailAddressItem& Item, size_t Used) {
  std::string addr = CleanAddress(Item.Address);
  if (Trim(Item.Name).empty()) return addr;
  std::string out = Phrase(Item.Name, Used);
  return out + " <" + addr + ">";
}

void AddAddressList(std::string& Out, const char* Name, const TEmailAddressList& List) {
  if (List.Items.empty()) return;
  std::string line = std::string(Name) + ": ";
  bool first = true;
  for (const TEmailAddressItem& item : List.Items) {
    if (!first) {
      line += ",";
      // Fold before an item that would not fit (judged by its plain length).
      size_t guess = item.Name.size() + item.Address.size() + 4;
      // The blank added next marks the new line as a continuation of this header. A name that
      // turns into encoded words may be longer than guessed, but folds by itself from the column
      // passed below.
      if (LastLineLength(line) + guess + 1 > kLineWidth) line += "\r\n";
      line += " ";
    }
    line += AddressHeader(item, LastLineLength(line));
    first = false;
  }
  Out += line + "\r\n";
}

// CR LF, a lone CR and a lone LF each become one CR LF, so text that is already normalised comes
// out unchanged.
std::string NormalizeLineBreaks(std::string_view S) {
  std::string out;
  out.reserve(S.size() + S.size() / 40);
  for (size_t i = 0; i < S.size(); ++i) {
    char c = S[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < S.size() && S[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Text (with CR LF line breaks) that 8bit can carry unchanged.
bool FitsEightBit(std::string_view S) {
  size_t lineStart = 0;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '\0') return false;
    if (S[i] == '\n') {
      // The distance includes the CR before this LF: a line of 998 bytes gives 999 and still
      // passes. The last line, having no break, is compared with 998 itself.
      if (i - lineStart > kMaxEightBitLine + 1) return false;
      lineStart = i + 1;
    }
  }
  return S.size() - lineStart <= kMaxEightBitLine;
}

bool IsAscii(std::string_view S) {
  for (char c : S)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool StartsWithNoCase(std::wstring_view S, std::wstring_view Prefix) {
  return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
}

std::string RandomHex(size_t Bytes) {
  static std::mutex lock;
  static std::mt19937_64 gen = [] {
    LARGE_INTEGER qpc;
    QueryPerformanceCounter(&qpc);
    uint64_t seed = static_cast<uint64_t>(qpc.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32);
    // The counter and the process ID go in first, so the seed still varies between runs when
    // random_device throws.
    try {
      std::random_device rd;
      seed ^= (uint64_t(rd()) << 32) | rd();
    } catch (...) {
    }
    return std::mt19937_64(seed);
  }();
  static const char kHex[] = "0123456789abcdef";
  // Each draw changes the shared generator, so the lock is held for the whole loop.
  std::lock_guard<std::mutex> guard(lock);
  std::string out;
  for (size_t i = 0; i < Bytes; ++i) {
    unsigned v = static_cast<unsigned>(gen() & 0xFF);
    out += kHex[v >> 4];
    out += kHex[v & 15];
  }
  return out;
}

// RFC 2231 value: UTF-8 with every byte outside the attribute characters
// percent-encoded.
std::string ExtendedValue(std::wstring_view S) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "UTF-8''";
  // Works on UTF-8 bytes, so one character can give several escapes: U+00E4 becomes "%C3%A4", a
  // blank "%20". The unsigned type keeps the argument of isalnum in its valid range.
  for (unsigned char c : WideToUtf8(S)) {
    if (std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// One encoded MIME entity. The empty line between the two is left to the user of the pair, which
// lets Encode append Headers directly to the message's own.
struct TEntity {
  std::string Headers;  // each line ending in CR LF
  std::string Body;
};

// Builds the entities by recursion: Top starts with the parts that have no parent, Part picks the
// method by kind, and Container calls Part again for its children. It keeps a reference to the
// message, which must outlive it.
class TEncoder {
 public:
  explicit TEncoder(const TMailMessage& M) : FMsg(M) {}

  TEntity Top() const {
    std::vector<int> roots = Children(-1);
    if (roots.size() == 1) return Part(roots[0]);
    if (roots.empty()) return {"Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n", ""};
    return Container(L"multipart/mixed", roots);
  }

 private:
  // Keeps the order of the parts list. Parts whose chain of parents does not lead through
  // containers to -1 are not reached and so are left out; this includes parents that form a loop,
  // which therefore cannot cause endless recursion.
  std::vector<int> Children(int Parent) const {
    std::vector<int> out;
    for (size_t i = 0; i < FMsg.Parts.size(); ++i)
      if (FMsg.Parts[i].ParentPart == Parent && static_cast<int>(i) != Parent) out.push_back(static_cast<int>(i));
    return out;
  }

  TEntity Part(int Index) const {
    const TMessagePart& p = FMsg.Parts[Index];
    switch (p.Kind) {
      case TMessagePart::pkContainer: return Container(p.ContentType, Children(Index));
      case TMessagePart::pkAttachment: return Attachment(p);
      default: return Text(p);
    }
  }

  TEntity Text(const TMessagePart& P) const {
    std::string body = NormalizeLineBreaks(P.Body);
    std::wstring cte = P.TransferEncoding;
    if (cte.empty()) cte = IsAscii(body) ? L"7bit" : L"8bit";
    if (SameText(cte, L"base64")) {
      // Encodes the original bytes, not the normalised copy: in a charset such as UTF-16,
      // inserting single CR or LF bytes would ruin the text.
      body = Base64Encode(P.Body, 76);
    } else if (!FitsEightBit(body)) {
      // Overrides even an encoding the caller asked for when the text holds a NUL or a line of
      // more than 998 bytes.
      cte = L"base64";
      body = Base64Encode(P.Body, 76);
    }
    std::wstring type = P.ContentType.empty() ? L"text/plain" : P.ContentType;
    return {"Content-Type: " + WideToUtf8(CleanText(type)) + "\r\nContent-Transfer-Encoding: " + Narrow(CleanText(cte)) +
                "\r\n",
            body};
  }

  TEntity Attachment(const TMessagePart& P) const {
    std::string data;
    try {
      data = ReadFileBytes(P.FileName);
    } catch (const Exception& E) {
      // Passes the text of the file error on as the mail layer's own exception, the one Encode
      // promises for an unreadable attachment.
      throw EMailError(E.Message);
    }
    std::wstring type = CleanText(P.ContentType.empty() ? MimeTypeOfFile(P.FileName) : P.ContentType);
    std::wstring cte = P.TransferEncoding;
    std::string body;
    if (cte.empty()) cte = StartsWithNoCase(type, L"text/plain") ? L"8bit" : L"base64";
    if (!SameText(cte, L"base64")) {
      // An attachment sent this way arrives with CR LF line breaks whatever the file had; Base64
      // keeps its bytes exact.
      body = NormalizeLineBreaks(data);
      if (!FitsEightBit(body)) cte = L"base64";
    }
    // Tested again because the check above may just have switched to Base64; the result then
    // replaces the normalised copy.
    if (SameText(cte, L"base64")) body = Base64Encode(data, 76);

    // For a name without a path find_last_of returns npos, and npos + 1 wraps to 0, which keeps
    // the whole name.
    std::wstring name = P.FileName.substr(P.FileName.find_last_of(L"\\/") + 1);
    name = CleanText(name);
    std::string nameParam, fileParam;
    if (IsPrintableAscii(name)) {
      nameParam = "name=" + Narrow(QuotedString(name));
      fileParam = "filename=" + Narrow(QuotedString(name));
    } else {
      // The two headers carry the name in different forms, so a mail program that knows just one
      // of them still finds it. Base64 is made without line breaks here, since one inside the
      // quotes would break the header.
      nameParam = "name=\"=?UTF-8?B?" + Base64Encode(WideToUtf8(name)) + "?=\"";
      fileParam = "filename*=" + ExtendedValue(name);
    }
    return {"Content-Type: " + WideToUtf8(type) + ";\r\n\t" + nameParam + "\r\nContent-Transfer-Encoding: " +
                Narrow(CleanText(cte)) + "\r\nContent-Disposition: attachment;\r\n\t" + fileParam + "\r\n",
            body};
  }

  TEntity Container(const std::wstring& Type, const std::vector<int>& Parts) const {
    // '_' is not in the Base64 alphabet, so no Base64 body can contain this line, and 24 random
    // hex digits make a match in plain text practically impossible. The '=' is why the parameter
    // must be quoted.
    std::string boundary = "=_Part_" + RandomHex(12);
    TEntity e;
    e.Headers = "Content-Type: " + WideToUtf8(CleanText(Type)) + ";\r\n\tboundary=\"" + boundary + "\"\r\n";
    for (int i : Parts) {
      TEntity child = Part(i);
      // The line break before a delimiter belongs to the delimiter.
      e.Body += "--" + boundary + "\r\n" + child.Headers + "\r\n" + child.Body + "\r\n";
    }
    e.Body += "--" + boundary + "--\r\n";
    return e;
  }

  const TMailMessage& FMsg;
};

// Keeps the ASCII letters, digits, dots and hyphens after the last '@', so nothing in the address
// can end the Message-ID early. Without an '@', or with nothing left, the result is "localhost".
std::string MessageIdDomain(const std::wstring& Address) {
  std::string out;
  size_t at = Address.rfind(L'@');
  if (at != std::wstring::npos)
    for (wchar_t c : Address.substr(at + 1))
      if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' || c == L'-')
        out += static_cast<char>(c);
  return out.empty() ? "localhost" : out;
}

}  // namespace

// ---- addresses ----

std::wstring TEmailAddressItem::Text() const {
  // SetText reads this form back. The quotes also keep a comma in the name from splitting the item
  // in SetEMailAddresses.
  if (Name.empty()) return Address;
  return (NeedsQuotes(Name) ? QuotedString(Name) : Name) + L" <" + Address + L">";
}

void TEmailAddressItem::SetText(std::wstring_view Value) {
  std::wstring s = Trim(Value);
  size_t lt = std::wstring::npos;
  bool quoted = false;
  // Finds the last '<' outside quotes, so one inside a quoted name does not count. A backslash
  // within quotes skips the next character, so that \" does not end the quoted part.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'\\' && quoted) ++i;
    else if (s[i] == L'"') quoted = !quoted;
    else if (s[i] == L'<' && !quoted) lt = i;
  }
  size_t gt = lt == std::wstring::npos ? std::wstring::npos : s.find(L'>', lt);
  // Without a complete pair of angle brackets the whole trimmed text is the address, and an
  // earlier name is cleared.
  if (gt == std::wstring::npos) {
    Name.clear();
    Address = s;
    return;
  }
  Address = Trim(std::wstring_view(s).substr(lt + 1, gt - lt - 1));
  std::wstring name = Trim(std::wstring_view(s).substr(0, lt));
  if (name.size() >= 2 && name.front() == L'"' && name.back() == L'"') {
    std::wstring plain;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      // A backslash directly before the closing quote has nothing to escape and is kept as it is.
      if (name[i] == L'\\' && i + 2 < name.size()) ++i;
      plain += name[i];
    }
    name = plain;
  }
  Name = name;
}

std::wstring TEmailAddressList::EMailAddresses() const {
  std::wstring out;
  for (const TEmailAddressItem& item : Items) {
    if (!out.empty()) out += L", ";
    out += item.Text();
  }
  return out;
}

void TEmailAddressList::SetEMailAddresses(std::wstring_view Value) {
  Items.clear();
  std::wstring piece;
  bool quoted = false;
  int angle = 0;
  auto flush = [&] {
    // Pieces of blanks alone add no item: "a; ;b" gives two.
    if (!Trim(piece).empty()) Add().SetText(piece);
    piece.clear();
  };
  for (size_t i = 0; i < Value.size(); ++i) {
    wchar_t c = Value[i];
    // Keeps the backslash with its character, as SetText still has to undo the escape. An escaped
    // quote must not toggle quoted.
    if (c == L'\\' && quoted && i + 1 < Value.size()) {
      piece += c;
      piece += Value[++i];
      continue;
    }
    // The check angle > 0 keeps a stray '>' from taking the count below zero, after which no
    // separator would match any more.
    if (c == L'"') quoted = !quoted;
    else if (c == L'<' && !quoted) ++angle;
    else if (c == L'>' && !quoted && angle > 0) --angle;
    else if ((c == L',' || c == L';') && !quoted && angle == 0) {
      flush();
      continue;
    }
    piece += c;
  }
  // The last item has no separator after it.
  flush();
}

// ---- helpers ----

std::string CleanAddress(std::wstring_view Address) {
  std::wstring out;
  for (wchar_t c : Address)
    if (c > L' ' && c != 0x7F && c != L'<' && c != L'>') out += c;
  return WideToUtf8(out);
}

std::wstring MimeTypeOfFile(const std::wstring& FileName) {
  static const struct {
    const wchar_t* Ext;
    const wchar_t* Type;
  } kTypes[] = {
      {L"txt", L"text/plain"},
      {L"log", L"text/plain"},
      {L"ini", L"text/plain"},
      {L"csv", L"text/csv"},
      {L"htm", L"text/html"},
      {L"html", L"text/html"},
      {L"xml", L"text/xml"},
      {L"css", L"text/css"},
      {L"rtf", L"application/rtf"},
      {L"pdf", L"application/pdf"},
      {L"json", L"application/json"},
      {L"zip", L"application/zip"},
      {L"gz", L"application/gzip"},
      {L"7z", L"application/x-7z-compressed"},
      {L"tar", L"application/x-tar"},
      {L"exe", L"application/octet-stream"},
      {L"doc", L"application/msword"},
      {L"docx", L"application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {L"xls", L"application/vnd.ms-excel"},
      {L"xlsx", L"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {L"ppt", L"application/vnd.ms-powerpoint"},
      {L"pptx", L"application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {L"odt", L"application/vnd.oasis.opendocument.text"},
      {L"ods", L"application/vnd.oasis.opendocument.spreadsheet"},
      {L"jpg", L"image/jpeg"},
      {L"jpeg", L"image/jpeg"},
      {L"png", L"image/png"},
      {L"gif", L"image/gif"},
      {L"bmp", L"image/bmp"},
      {L"tif", L"image/tiff"},
      {L"tiff", L"image/tiff"},
      {L"ico", L"image/x-icon"},
      {L"mp3", L"audio/mpeg"},
      {L"wav", L"audio/wav"},
      {L"mp4", L"video/mp4"},
      {L"avi", L"video/x-msvideo"},
  };
  size_t slash = FileName.find_last_of(L"\\/");
  size_t dot = FileName.rfind(L'.');
  // A dot before the last slash belongs to a folder: "C:\v1.2\readme" has no extension.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return L"application/octet-stream";
  std::wstring ext = FileName.substr(dot + 1);
  for (const auto& t : kTypes)
    if (SameText(ext, t.Ext)) return t.Type;
  TRegKey key;
  std::wstring type;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (L"." + ext).c_str(), 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS) {
    wchar_t buf[256];
    // One character of the buffer stays free because a registry string may lack its terminator.
    // The size comes back in bytes, at most 510, so the index below is at most 255. A longer value
    // makes the query fail and leaves type empty.
    DWORD size = sizeof(buf) - sizeof(wchar_t), kind = 0;
    if (RegQueryValueExW(key.get(), L"Content Type", nullptr, &kind, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS &&
        kind == REG_SZ) {
      buf[size / sizeof(wchar_t)] = L'\0';
      type = buf;
    }
  }
  return type.find(L'/') != std::wstring::npos ? CleanText(type) : L"application/octet-stream";
}

std::string RfcDate(TDateTime Local) {
  // Fixed English names, as the mail date format wants them in any system language.
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(Local, y, mo, d, h, mi, s, ms);
  long offset = 0;  // minutes east of UTC
  try {
    FILETIME ft = LocalDateTimeToUtcFileTime(Local);
    SYSTEMTIME st;
    // The offset is the local time minus the same moment in UTC, in days: 14:03 against 13:03 is
    // 1/24 day, times 1440 gives 60 minutes, written "+0100". Rounding removes the floating-point
    // error. If the conversion fails, the offset stays 0.
    if (FileTimeToSystemTime(&ft, &st)) offset = std::lround((Local - SystemTimeToDateTime(st)) * 1440.0);
  } catch (const Exception&) {
  }
  char sign = offset < 0 ? '-' : '+';
  // The sign is written separately, so that -210 minutes gives "-0330" and not a minus in both
  // fields.
  offset = std::labs(offset);
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[DayOfWeek(Local) - 1], d,
                kMonths[mo - 1], y, h, mi, s, sign, offset / 60, offset % 60);
  return buf;
}

// ---- message ----

void TMailMessage::Clear() {
  From = {};
  Recipients.Clear();
  CCList.Clear();
  BCCList.Clear();
  Subject.clear();
  Priority = mpNormal;
  ExtraHeaders.clear();
  Parts.clear();
}

int TMailMessage::AddText(std::string Body, std::wstring ContentType, std::wstring TransferEncoding, int Parent) {
  TMessagePart& p = Parts.emplace_back();
  p.Kind = TMessagePart::pkText;
  p.Body = std::move(Body);
  p.ContentType = std::move(ContentType);
  p.TransferEncoding = std::move(TransferEncoding);
  p.ParentPart = Parent;
  return static_cast<int>(Parts.size()) - 1;
}

// Add the container before its children, which name it by the index returned here: if it is 0, the
// texts inside are added with Parent 0.
int TMailMessage::AddContainer(std::wstring ContentType, int Parent) {
  TMessagePart& p = Parts.emplace_back();
  p.Kind = TMessagePart::pkContainer;
  p.ContentType = std::move(ContentType);
  p.ParentPart = Parent;
  return static_cast<int>(Parts.size()) - 1;
}

int TMailMessage::AddAttachment(std::wstring FileName, std::wstring ContentType, std::wstring TransferEncoding,
                                int Parent) {
  TMessagePart& p = Parts.emplace_back();
  p.Kind = TMessagePart::pkAttachment;
  // Stores just the name; a missing file shows up when the message is encoded.
  p.FileName = std::move(FileName);
  p.ContentType = std::move(ContentType);
  p.TransferEncoding = std::move(TransferEncoding);
  p.ParentPart = Parent;
  return static_cast<int>(Parts.size()) - 1;
}

std::string TMailMessage::Encode() const {
  // Comes first, so an unreadable attachment ends the call before any header is built.
  TEntity body = TEncoder(*this).Top();
  std::string h;
  // 6 is the length of "From: ", the columns taken before the value; the 9 for the subject is
  // counted the same way.
  h += "From: " + AddressHeader(From, 6) + "\r\n";
  AddAddressList(h, "To", Recipients);
  AddAddressList(h, "Cc", CCList);
  h += "Subject: " + Unstructured(Subject, 9) + "\r\n";
  h += "Date: " + RfcDate(Now()) + "\r\n";
  h += "Message-ID: <" + RandomHex(16) + "@" + MessageIdDomain(From.Address) + ">\r\n";
  h += "MIME-Version: 1.0\r\n";
  static const char* kPriority[] = {"1 (Highest)", "2 (High)", "3 (Normal)", "4 (Low)", "5 (Lowest)"};
  // Indexed by the enum value, so the table must keep the order of TMessagePriority. Normal
  // priority writes no header.
  if (Priority != mpNormal) h += std::string("X-Priority: ") + kPriority[Priority] + "\r\n";
  for (const auto& [name, value] : ExtraHeaders) {
    // Field names: printable ASCII without blanks and colons.
    std::string n;
    for (wchar_t c : name)
      if (c > L' ' && c < 0x7F && c != L':') n += static_cast<char>(c);
    if (n.empty()) continue;
    h += n + ": " + Unstructured(value, n.size() + 2) + "\r\n";
  }
  // body.Headers completes the header block, and the CR LF after it is the empty line that starts
  // the body.
  return h + body.Headers + "\r\n" + body.Body;
}

// Encode finishes before WriteFileReplacing is called, so a failure there leaves an existing file
// untouched.
void TMailMessage::SaveToFile(const std::wstring& FileName) const { WriteFileReplacing(FileName, Encode()); }

}  // namespace smtp
