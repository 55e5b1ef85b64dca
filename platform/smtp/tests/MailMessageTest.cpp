/*
 * Checks how a mail is turned into text, with no server involved: Base64, address lists, header
 * cleaning and folding, dates and ids, attachments and MIME types. The message tests fill a
 * TMailMessage, call Encode and judge the resulting bytes. HeaderLines cuts the header block into
 * its physical lines, which serves the checks on line length and line starts. Unfolded builds on
 * it and joins the lines of one header again, which serves the checks on values.
 */
#include "platform/smtp/Base64.h"
#include "platform/smtp/MailError.h"
#include "platform/smtp/MailMessage.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <regex>

using namespace smtp;

namespace {

std::vector<std::string> HeaderLines(const std::string& Encoded) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t end = Encoded.find("\r\n", pos);
    // A header whose last line lacks its CRLF also stops here, and that unfinished tail is
    // dropped. As a blank line ends the loop, no returned string is empty, so callers may look at
    // the first character.
    if (end == std::string::npos || end == pos) break;  // the blank line ends the header
    out.push_back(Encoded.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

// The value of a header with its folds removed.
std::string Unfolded(const std::string& Encoded, const std::string& Name) {
  std::string value;
  bool in = false;
  for (const std::string& l : HeaderLines(Encoded)) {
    // Splitting has already removed the CRLF, so the leading blank or tab stays in the value, as
    // unfolding requires. The first header with this exact spelling wins, and a header that is
    // absent gives an empty text.
    if (in && (l[0] == ' ' || l[0] == '\t')) {
      value += l;
    } else if (in) {
      break;
    } else if (l.rfind(Name + ": ", 0) == 0) {
      value = l.substr(Name.size() + 2);
      in = true;
    }
  }
  return value;
}

using TClock = testsupport::TFixedClock;

}  // namespace

TEST(Base64, EncodesAndDecodesStrictly) {
  // The last case needs its explicit length, as the literal would otherwise end at the NUL. Its
  // bits 000000 001111 111111 111110 are the values 0, 15, 63 and 62, so it covers both "/" and
  // "+".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff\xfe", 3), "AP/+"}};
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(Base64Encode(plain), coded);
    // The preset text shows that decoding replaces the output, also for the empty input, where it
    // must become empty.
    std::string back = "unchanged";
    ASSERT_TRUE(Base64Decode(coded, back)) << coded;
    EXPECT_EQ(back, plain);
  }
  // These break the form in different ways: a length that is no multiple of four, data after
  // padding, too much padding, a foreign character, leading padding, a blank. A refused text must
  // leave the output as it was.
  for (const char* bad : {"Zg=", "Zg=a", "Z===", "Zm9v!A==", "=Zm9", "Zm 9v"}) {
    std::string out = "unchanged";
    EXPECT_FALSE(Base64Decode(bad, out)) << bad;
    EXPECT_EQ(out, "unchanged");
  }
  // 57 bytes make one line of 76 characters.
  EXPECT_EQ(Base64Encode(std::string(60, 'a'), 76),
            Base64Encode(std::string(57, 'a')) + "\r\n" + Base64Encode("aaa") + "\r\n");
}

TEST(EmailAddressList, ParsesQuotedNamesAndSeparators) {
  TEmailAddressList list;
  list.SetEMailAddresses(L" Ann <ann@x.org>, \"Last, First\" <lf@x.org>; bob@x.org ,, \"Q \\\"uoted\\\"\" <q@x.org>");
  // The empty item between the two commas adds no entry. A wrong count stops the test here, before
  // the loop indexes four entries.
  ASSERT_EQ(list.Count(), 4);
  const std::pair<std::wstring, std::wstring> expected[] = {
      {L"Ann", L"ann@x.org"}, {L"Last, First", L"lf@x.org"}, {L"", L"bob@x.org"}, {L"Q \"uoted\"", L"q@x.org"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i].Name, expected[i].first);
    EXPECT_EQ(list[i].Address, expected[i].second);
  }
  // The text form quotes what needs it and reads back the same.
  EXPECT_EQ(list.EMailAddresses(),
            L"Ann <ann@x.org>, \"Last, First\" <lf@x.org>, bob@x.org, \"Q \\\"uoted\\\"\" <q@x.org>");
  TEmailAddressList again;
  again.SetEMailAddresses(list.EMailAddresses());
  EXPECT_EQ(again.EMailAddresses(), list.EMailAddresses());
}

TEST(MailMessage, NoTextCanStartAHeaderOrCommand) {
  TMailMessage m;
  m.From.Name = L"Eve\r\nX-Injected: from";
  m.From.Address = L"eve@x.org>\r\nRCPT TO:<evil@x.org";
  m.Recipients.Add().Address = L"bob@x.org\nBcc: evil@x.org";
  m.Subject = L"Hello\r\nBcc: evil@x.org";
  m.ExtraHeaders.push_back({L"Reply-To", L"a@x.org\r\nX-Injected: extra"});
  m.ExtraHeaders.push_back({L"X-Bad\r\nName: y", L"v"});
  m.AddText("body", L"text/plain; charset=utf-8\r\nX-Injected: type", L"8bit");
  std::string e = m.Encode();
  for (const std::string& l : HeaderLines(e)) {
    EXPECT_NE(l.rfind("Bcc:", 0), 0u) << l;
    EXPECT_NE(l.rfind("X-Injected:", 0), 0u) << l;
    EXPECT_NE(l.rfind("RCPT", 0), 0u) << l;
  }
  // An address loses its line breaks, blanks and angle brackets altogether, so the remains form
  // one word.
  EXPECT_EQ(CleanAddress(m.From.Address), "eve@x.orgRCPTTO:evil@x.org");
  // In a subject CR and LF each become a blank, hence the two blanks. In a header name they vanish
  // together with the colon and the blank.
  EXPECT_EQ(Unfolded(e, "Subject"), "Hello  Bcc: evil@x.org");
  EXPECT_EQ(Unfolded(e, "X-BadNamey"), "v");
}

TEST(MailMessage, LongSubjectsFoldIntoShortLinesAndDecodeBack) {
  // Non-ASCII: UTF-8 encoded words of whole characters, each line short.
  std::wstring subject;
  // The emoji takes two wchar_t units and four UTF-8 bytes, so a careless cut could split it in
  // either form.
  for (int i = 0; i < 12; ++i) subject += L"Grüße aus Köln \U0001F600 ";
  TMailMessage m;
  m.From.Address = L"a@x.org";
  m.Subject = subject;
  std::string e = m.Encode();
  for (const std::string& l : HeaderLines(e)) EXPECT_LE(l.size(), 76u) << l;
  std::string value = Unfolded(e, "Subject"), decoded;
  std::regex word(R"(=\?UTF-8\?B\?([A-Za-z0-9+/=]+)\?=)");
  size_t words = 0;
  for (std::sregex_iterator it(value.begin(), value.end(), word), end; it != end; ++it, ++words) {
    std::string part;
    ASSERT_TRUE(Base64Decode((*it)[1].str(), part));
    // Each word is decoded by itself, because half a character at its end would turn into U+FFFD
    // here but go unnoticed once the parts are joined.
    EXPECT_FALSE(Utf8ToWide(part).find(L'\uFFFD') != std::wstring::npos) << "a character was split";
    decoded += part;
  }
  // One round of the subject is 23 bytes of UTF-8, so twelve make 276. An encoded word of at most
  // 75 characters carries 45 bytes, which takes at least seven words.
  EXPECT_GT(words, 5u);
  EXPECT_EQ(decoded, WideToUtf8(subject));

  // Printable ASCII: folded before blanks only, so unfolding restores it.
  std::wstring ascii;
  // This gives 130 characters, so at least one fold is needed, and it ends in a blank that must
  // survive.
  for (int i = 0; i < 20; ++i) ascii += L"word" + std::to_wstring(i) + L" ";
  m.Subject = ascii;
  e = m.Encode();
  EXPECT_EQ(Unfolded(e, "Subject"), WideToUtf8(ascii));
  for (const std::string& l : HeaderLines(e)) EXPECT_LE(l.size(), 78u) << l;
}

TEST(MailMessage, DateAndMessageIdHeaders) {
  TClock clock(EncodeDateTime(2024, 3, 6, 14, 3, 9, 500));
  TMailMessage m;
  m.From.Address = L"ann@Mail.Example.org";
  std::string e = m.Encode();
  // The half second is cut off and not rounded up. The zone offset is left open, as it depends on
  // the machine.
  EXPECT_TRUE(std::regex_match(Unfolded(e, "Date"), std::regex(R"(Wed, 06 Mar 2024 14:03:09 [+-]\d{4})")))
      << Unfolded(e, "Date");
  EXPECT_TRUE(std::regex_match(Unfolded(e, "Message-ID"), std::regex(R"(<[0-9a-f]{32}@Mail\.Example\.org>)")));
  // Encoding the same message again gives another id, so two calls of Encode do not return equal
  // bytes.
  EXPECT_NE(Unfolded(m.Encode(), "Message-ID"), Unfolded(e, "Message-ID"));
  EXPECT_TRUE(std::regex_match(RfcDate(EncodeDateTime(2023, 12, 31, 23, 59, 59, 0)),
                               std::regex(R"(Sun, 31 Dec 2023 23:59:59 [+-]\d{4})")));
}

TEST(MailMessage, MissingAttachmentRaisesWithItsName) {
  testsupport::TempDir dir;
  TMailMessage m;
  m.AddText("x", L"text/plain", L"8bit");
  // Adding a file that does not exist must not raise, as this call stands outside the try block;
  // the error belongs to Encode.
  m.AddAttachment(dir / L"missing.pdf", L"");
  try {
    m.Encode();
    FAIL() << "no error";
  } catch (const EMailError& E) {
    EXPECT_NE(E.Message.find(L"missing.pdf"), std::wstring::npos) << WideToUtf8(E.Message);
  }
}

TEST(MailMessage, MimeTypeOfFileByExtension) {
  // The case of the extension does not matter, and a dot in a folder name does not start one.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\a\\report.TXT", L"text/plain"}, {L"x.pdf", L"application/pdf"}, {L"photo.jpeg", L"image/jpeg"},
      {L"a.zip", L"application/zip"},        {L"noext", L"application/octet-stream"},
      {L"dir.d\\noext", L"application/octet-stream"}};
  for (const auto& [file, type] : cases) EXPECT_EQ(MimeTypeOfFile(file), type) << WideToUtf8(file);
}
