/*
 * Checks the in-memory INI class against files given byte by byte. Most tests write raw bytes,
 * load them into a TMemIniFile, read or edit through it, call UpdateFile and compare the bytes on
 * disk; edits live in the instance until that call. Two rules run through the later tests: a file
 * that could not be opened or understood must not be replaced, and a save puts the whole new
 * content in place or leaves the old file alone. A lock helper brings about sharing errors, and
 * suspended child processes supply the process ids that temporary file names carry.
 */
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// The bytes of a literal, zero bytes included.
template <size_t N>
std::string Bytes(const char (&Literal)[N]) {
  // N counts the closing zero, so a literal of two bytes is an array of 3 and gives a string of 2.
  // Building the string from a plain pointer would stop at the first zero byte of UTF-16 text.
  return std::string(Literal, N - 1);
}

std::vector<std::wstring> Items(const TStringList& l) {
  std::vector<std::wstring> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}

// Holds a file open without sharing, as another program might.
class TLock {
 public:
  // Share mode 0 makes other opens fail with ERROR_SHARING_VIOLATION. The file has to exist; if it
  // does not, Held() is false, which the tests check before they rely on the lock.
  explicit TLock(const std::wstring& Name)
      : h_(CreateFileW(Name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~TLock() { Release(); }
  bool Held() const { return h_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (Held()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

// A process of this test executable, started suspended; Process receives it.
DWORD StartSuspended(TProcessHandle& Process) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // Quoted because the path may contain blanks. Should the process ever be resumed, it would only
  // list its tests instead of running them again.
  std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --gtest_list_tests";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets a buffer of its own. On failure 0
  // is returned and Process is left as it was.
  if (!CreateProcessW(exe, cmd.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi))
    return 0;
  CloseHandle(pi.hThread);
  Process.reset(pi.hProcess);
  return pi.dwProcessId;
}

void End(TProcessHandle& Process) {
  // TerminateProcess only starts the ending, so End() waits, for at most 10 seconds. The handle
  // stays with the owner, which keeps the process id taken.
  TerminateProcess(Process.get(), 1);
  WaitForSingleObject(Process.get(), 10000);
}

// The number as WriteFileReplacing puts it into a temporary name.
std::wstring Hex(DWORD Value) {
  // Lower case without leading zeros, so 6699 becomes 1a2b; a DWORD needs at most 8 digits.
  wchar_t text[16];
  swprintf(text, 16, L"%lx", Value);
  return text;
}

}  // namespace

TEST(MemIniFile, ValuesLoseTheirBlanksOnly) {
  TempDir dir;
  const std::wstring name = dir / L"v.ini";
  // Keys are looked up in lower case. The first equals sign splits a line, so "Eq = a = b" gives
  // "a = b", and quotes stay, unlike with GetPrivateProfileStringW, which strips an enclosing
  // pair.
  const struct {
    const char* line;
    const wchar_t* key;
    const wchar_t* value;
  } cases[] = {
      {"Key = value", L"key", L"value"},
      {"Blank=   ", L"blank", L""},
      {"Tabs=\t x \t", L"tabs", L"x"},
      {"Quoted = \" quoted \"", L"quoted", L"\" quoted \""},
      {"Single='a b'  ", L"single", L"'a b'"},
      {"Eq = a = b", L"eq", L"a = b"},
      {"Semi = ; not a comment", L"semi", L"; not a comment"},
      {"Brackets=[not a section]", L"brackets", L"[not a section]"},
      {"Path = C:\\Program Files\\x.exe /p:\"q r\"", L"path", L"C:\\Program Files\\x.exe /p:\"q r\""},
      {"Inner blanks =a  b", L"inner blanks", L"a  b"},
  };
  std::string text = "[S]\r\n";
  for (const auto& c : cases) text += std::string(c.line) + "\r\n";
  WriteBytes(name, text);
  {
    TMemIniFile ini(name);
    for (const auto& c : cases) {
      EXPECT_TRUE(ini.ValueExists(L"S", c.key)) << c.line;
      EXPECT_EQ(ini.ReadString(L"S", c.key, L"?"), c.value) << c.line;
    }
  }

  // Written and read back: as stored but for the blanks around; Base-85
  // secrets (every character "!" to "u" and "z" first and last) unchanged.
  std::wstring base85;
  // The range has 85 characters and z makes 86. Each of the 86 rotations below starts with another
  // character, and ends with another, so signs such as the bracket, the semicolon, the equals sign
  // and the quote stand at both edges once.
  for (wchar_t c = L'!'; c <= L'u'; ++c) base85 += c;
  base85 += L'z';
  std::vector<std::pair<std::wstring, std::wstring>> values = {
      {L"a=b=c", L"a=b=c"},       {L"\"quoted\"", L"\"quoted\""}, {L"  leading", L"leading"},
      {L"trailing  ", L"trailing"}, {L" ", L""},                   {L"", L""},
      {L"\u00FC\u20AC", L"\u00FC\u20AC"},
  };
  for (size_t i = 0; i < base85.size(); ++i) {
    const std::wstring secret = base85.substr(i) + base85.substr(0, i);
    values.emplace_back(secret, secret);
  }
  {
    TMemIniFile ini(name);
    ini.SetEncoding(teUTF16LE);
    ini.EraseSection(L"S");
    for (size_t i = 0; i < values.size(); ++i) ini.WriteString(L"S", L"k" + std::to_wstring(i), values[i].first);
    // Each line break character becomes one blank: CR LF turns into two and the single LF into
    // one.
    ini.WriteString(L"S", L"forged", L"x\r\n[Other]\ny=1");
    ini.UpdateFile();
  }
  TMemIniFile ini(name);
  EXPECT_EQ(ini.Encoding(), teUTF16LE);
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(ini.ReadString(L"s", L"K" + std::to_wstring(i), L"?"), values[i].second) << i;
  // a line break cannot start a section or key of its own
  EXPECT_FALSE(ini.SectionExists(L"Other"));
  EXPECT_EQ(ini.ReadString(L"S", L"forged", L""), L"x  [Other] y=1");
}

TEST(MemIniFile, ReadingRulesAndRewrite) {
  TempDir dir;
  const std::wstring name = dir / L"r.ini";
  // The text mixes CR LF, LF and a lone CR as line ends, and [MAIN] near the end goes on with [
  // Main ], so its kEy entry is a second one of Key.
  WriteBytes(name,
             "stray=dropped\r\n"
             "; comment\n"
             "  [ Main ]  \r\n"
             " Key =  value\r"
             "Other=a=b\r\n"
             "   \r\n"
             "noequals\r\n"
             "[second]\r\n"
             "k=v\r\n"
             "[MAIN]\r\n"
             "Later=1\r\n"
             "kEy=shadowed\r\n");
  TMemIniFile ini(name);
  TStringList l;
  ini.ReadSections(l);
  EXPECT_EQ(Items(l), (std::vector<std::wstring>{L"Main", L"second"}));
  EXPECT_EQ(ini.ReadString(L"main", L"KEY", L""), L"value");
  EXPECT_EQ(ini.ReadString(L"Main", L"stray", L"none"), L"none");
  EXPECT_EQ(ini.ReadString(L"SECOND", L"K", L""), L"v");
  // A line without an equals sign is no key, so ReadSection leaves it out, but it stays in the
  // section: ReadSectionValues shows it at index 2, behind Key and Other, and the save writes it
  // back.
  EXPECT_FALSE(ini.ValueExists(L"Main", L"noequals"));
  ini.ReadSection(L"Main", l);
  EXPECT_EQ(Items(l), (std::vector<std::wstring>{L"Key", L"Other", L"Later", L"kEy"}));
  ini.ReadSectionValues(L"Main", l);
  EXPECT_EQ(l[2], L"noequals");

  ini.DeleteKey(L"main", L"key");  // every entry of it
  EXPECT_FALSE(ini.ValueExists(L"Main", L"Key"));
  ini.EraseSection(L"SECOND");
  ini.WriteString(L"New", L"x", L"1");
  ini.WriteString(L"main", L"Other", L"c");
  ini.UpdateFile();
  // The save drops the stray line and the comment, ends every line with CR LF and puts an empty
  // line behind each section. Other keeps its place because its value was replaced, while the new
  // section goes to the end.
  EXPECT_EQ(ReadBytes(name),
            "[Main]\r\nOther=c\r\nnoequals\r\nLater=1\r\n\r\n"
            "[New]\r\nx=1\r\n\r\n");
  EXPECT_EQ(ini.Encoding(), teAnsi);
}

// VisitSection gives what ReadSection and ReadString give: every key in file
// order, a repeated key with its first value each time; in a section of a
// few keys (searched) and one of many (indexed), before and after edits.
TEST(MemIniFile, VisitSectionSeesWhatReadSectionAndReadStringSee) {
  // [few] at the end goes on with [Few], so that section holds k three times, with 1, 2 and 3, and
  // each visit of k gives 1.
  std::string text = "[Few]\r\nk=1\r\nnoequals\r\nK=2\r\nempty=\r\n[Many]\r\n";
  for (int i = 0; i < 40; ++i) text += "key" + std::to_string(i) + "=v" + std::to_string(i) + "\r\n";
  text += "KEY7=shadowed\r\nnoequals\r\nkey39 = again\r\n[few]\r\nk=3\r\n";
  TempDir dir;
  const std::wstring name = dir / L"visit.ini";
  WriteBytes(name, text);
  TMemIniFile ini(name);
  using TPairs = std::vector<std::pair<std::wstring, std::wstring>>;
  auto visited = [&](const std::wstring& Section) {
    TPairs v;
    ini.VisitSection(Section, [&](const std::wstring& Ident, const std::wstring& Value) { v.emplace_back(Ident, Value); });
    return v;
  };
  auto read = [&](const std::wstring& Section) {
    TStringList keys;
    ini.ReadSection(Section, keys);
    TPairs v;
    for (int i = 0; i < keys.Count(); ++i) v.emplace_back(keys[i], ini.ReadString(Section, keys[i], L"?"));
    return v;
  };
  EXPECT_EQ(visited(L"FEW"), (TPairs{{L"k", L"1"}, {L"K", L"1"}, {L"empty", L""}, {L"k", L"1"}}));
  TPairs many = visited(L"many");
  // 40 numbered keys plus KEY7 and the second key39 make 42; noequals is no key.
  ASSERT_EQ(many.size(), 42u);
  EXPECT_EQ(many[7], (std::pair<std::wstring, std::wstring>{L"key7", L"v7"}));
  EXPECT_EQ(many[40], (std::pair<std::wstring, std::wstring>{L"KEY7", L"v7"}));
  EXPECT_EQ(many[41], (std::pair<std::wstring, std::wstring>{L"key39", L"v39"}));
  EXPECT_EQ(many, read(L"Many"));
  EXPECT_TRUE(visited(L"missing").empty());

  ini.DeleteKey(L"Many", L"Key7");
  ini.DeleteKey(L"few", L"k");
  ini.WriteString(L"MANY", L"key39", L"written");
  for (int i = 40; i < 60; ++i) ini.WriteString(L"Many", L"Key" + std::to_wstring(i), L"w" + std::to_wstring(i));
  many = visited(L"Many");
  // DeleteKey took both entries of key7, so 42 falls to 40, and the 20 keys from Key40 to Key59
  // make 60. key39 moves from index 39 to 38, right before its repeat, and both give the written
  // value.
  ASSERT_EQ(many.size(), 60u);
  EXPECT_EQ(many[38], (std::pair<std::wstring, std::wstring>{L"key39", L"written"}));
  EXPECT_EQ(many[39], (std::pair<std::wstring, std::wstring>{L"key39", L"written"}));
  EXPECT_EQ(many, read(L"Many"));
  EXPECT_EQ(visited(L"Few"), (TPairs{{L"empty", L""}}));
  EXPECT_EQ(ini.ReadString(L"many", L"KEY59", L""), L"w59");
  EXPECT_FALSE(ini.ValueExists(L"many", L"key7"));
}

// Sections and keys match in any letter case, beyond ASCII too.
TEST(MemIniFile, NamesMatchInAnyCase) {
  TempDir dir;
  const std::wstring name = dir / L"c.ini";
  WriteBytes(name, "\xEF\xBB\xBF[Main]\r\nKey=ascii\r\n[\xC3\x84rger]\r\nSchl\xC3\xBCssel=umlaut\r\n");
  TMemIniFile ini(name);
  const struct {
    const wchar_t *Section, *Key, *Value;
  } cases[] = {{L"mAIN", L"kEY", L"ascii"}, {L"\u00e4RGER", L"SCHL\u00dcSSEL", L"umlaut"}, {L"\u00c4rger", L"schl\u00fcssel", L"umlaut"}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadString(c.Section, c.Key, L""), c.Value) << WideToUtf8(c.Section);
}

TEST(MemIniFile, SectionsKeepTheirOrderThroughEdits) {
  TStringList lines;
  for (int i = 0; i < 1000; ++i) {
    lines.Add(L"[s" + std::to_wstring(i) + L"]");
    lines.Add(L"k=" + std::to_wstring(i));
  }
  lines.Add(L"[S5]");  // continues [s5]
  lines.Add(L"extra=1");
  TMemIniFile ini(L"unused.ini");
  ini.SetStrings(lines);
  ini.EraseSection(L"S3");
  ini.EraseSection(L"s3");
  EXPECT_FALSE(ini.SectionExists(L"s3"));
  ini.WriteString(L"S3", L"k", L"again");  // a new section goes last
  ini.WriteString(L"s7", L"K", L"seven");

  TStringList sections;
  ini.ReadSections(sections);
  // 999 old sections without s3, then S3 as the last, make 1000; [S5] adds none because it belongs
  // to s5.
  std::vector<std::wstring> expected;
  for (int i = 0; i < 1000; ++i)
    if (i != 3) expected.push_back(L"s" + std::to_wstring(i));
  expected.push_back(L"S3");
  EXPECT_EQ(Items(sections), expected);
  EXPECT_EQ(ini.ReadString(L"s5", L"EXTRA", L""), L"1");
  EXPECT_EQ(ini.ReadString(L"s3", L"k", L""), L"again");
  EXPECT_EQ(ini.ReadString(L"S7", L"k", L""), L"seven");
  EXPECT_EQ(ini.ReadString(L"s999", L"k", L""), L"999");

  // Clear() has to forget the names along with the lines, or s0 could lead to an entry that is
  // gone.
  ini.Clear();
  EXPECT_FALSE(ini.SectionExists(L"s0"));
  ini.WriteString(L"s0", L"k", L"x");
  ini.ReadSections(sections);
  EXPECT_EQ(Items(sections), std::vector<std::wstring>{L"s0"});
}

TEST(MemIniFile, TypedValues) {
  TempDir dir;
  TMemIniFile ini(dir / L"t.ini");
  // Text that is no whole number gives the default: 0x has no digits, 12a has a rest, and
  // 2147483648 is one above INT32_MAX. $FFFFFFFF fits 32 bits and is taken as -1. ReadBool goes by
  // the number, so only 0 is false here, and the word false yields the default, true.
  struct Case {
    const wchar_t* text;
    int32_t integer;  // with default -7
    bool boolean;     // with default true
  } cases[] = {
      {L"0x1F", 31, true},  {L"$ff", 255, true},      {L"-12", -12, true},  {L" 7 ", 7, true},
      {L"0", 0, false},     {L"0x", -7, true},        {L"12a", -7, true},   {L"2147483648", -7, true},
      {L"$FFFFFFFF", -1, true}, {L"false", -7, true}, {L"", -7, true},
  };
  for (const auto& c : cases) {
    ini.WriteString(L"S", L"v", c.text);
    EXPECT_EQ(ini.ReadInteger(L"S", L"v", -7), c.integer) << c.text;
    EXPECT_EQ(ini.ReadBool(L"S", L"v", true), c.boolean) << c.text;
  }
  EXPECT_FALSE(ini.ReadBool(L"S", L"missing", false));
  ini.WriteString(L"S", L"big", L"0x7FFFFFFFFFFFFFFF");
  EXPECT_EQ(ini.ReadInt64(L"S", L"big", 0), INT64_MAX);
  // The magnitude of INT64_MIN has no positive counterpart in 64 bits, so a reader that negates at
  // the end would lose it.
  ini.WriteInt64(L"S", L"neg", INT64_MIN);
  EXPECT_EQ(ini.ReadInt64(L"S", L"neg", 0), INT64_MIN);
  ini.WriteBool(L"S", L"b", true);
  ini.WriteInteger(L"S", L"i", -5);
  ini.WriteFloat(L"S", L"f", 0.1);
  EXPECT_EQ(ini.ReadString(L"S", L"b", L""), L"1");
  EXPECT_EQ(ini.ReadString(L"S", L"i", L""), L"-5");
  EXPECT_EQ(ini.ReadString(L"S", L"f", L""), L"0.1");  // not the locale's separator
  ini.WriteString(L"S", L"f", L"1,5");
  // A comma is accepted on reading, although WriteFloat writes a point.
  EXPECT_EQ(ini.ReadFloat(L"S", L"f", 0), 1.5);
  ini.WriteString(L"S", L"f", L"x");
  EXPECT_EQ(ini.ReadFloat(L"S", L"f", 2.5), 2.5);
}

TEST(MemIniFile, EncodingFromMarkOrContent) {
  TempDir dir;
  struct Case {
    // Some literals are split before a letter such as e, because a hex escape takes in the hex
    // digits that follow it.
    std::string bytes;
    // A mark outweighs the default. Without one, the bytes C3 BC read as one character for teUTF8
    // and as two for teAnsi, teAnsiOrUTF8 goes by the content, and UTF-16 is recognised even with
    // teAnsi.
    TTextEncoding defaultEncoding, expected;
    std::wstring value;
    // A rewritten file gains what UpdateFile adds: the first case has 20 bytes and gets CR LF
    // twice, 8 bytes in UTF-16, which makes 28.
    std::string rewritten;
  } cases[] = {
      {std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xFC\0\xAC\x20", 20), teAnsi, teUTF16LE, L"\u00FC\u20AC",
       std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xFC\0\xAC\x20\r\0\n\0\r\0\n\0", 28)},
      {"\xEF\xBB\xBF[S]\nk=\xC3\xBC\xE2\x82\xAC", teAnsi, teUTF8, L"\u00FC\u20AC",
       "\xEF\xBB\xBF[S]\r\nk=\xC3\xBC\xE2\x82\xAC\r\n\r\n"},
      {"[S]\nk=plain", teAnsi, teAnsi, L"plain", "[S]\r\nk=plain\r\n\r\n"},
      {"[S]\nk=\xC3\xBC", teUTF8, teUTF8NoBOM, L"\u00FC", "[S]\r\nk=\xC3\xBC\r\n\r\n"},
      // Without a mark: UTF-16 of either order is recognised, and written
      // back as the class library reads it, with a mark; so is UTF-8, kept.
      {Bytes("[\0S\0]\0\n\0k\0=\0\xFC\0"), teAnsi, teUTF16LE, L"\u00FC",
       Bytes("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xFC\0\r\0\n\0\r\0\n\0")},
      {Bytes("\xFE\xFF\0[\0S\0]\0\n\0k\0=\x20\xAC"), teAnsi, teUTF16LE, L"\u20AC",
       Bytes("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xAC\x20\r\0\n\0\r\0\n\0")},
      {Bytes("\0[\0S\0]\0\n\0k\0=\0\xFC"), teAnsi, teUTF16LE, L"\u00FC",
       Bytes("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xFC\0\r\0\n\0\r\0\n\0")},
      {"[S]\nk=Gr\xC3\xBC\xC3\x9F" "e", teAnsiOrUTF8, teUTF8NoBOM, L"Gr\u00FC\u00DFe",
       "[S]\r\nk=Gr\xC3\xBC\xC3\x9F" "e\r\n\r\n"},
      // ANSI stays ANSI: bytes that are no UTF-8, a stray NUL kept as it was,
      // and UTF-8 where the caller asks for ANSI.
      {"[S]\nk=Gr\xFC\xDF" "e", teAnsiOrUTF8, teAnsi, L"Gr\u00FC\u00DFe", "[S]\r\nk=Gr\xFC\xDF" "e\r\n\r\n"},
      {Bytes("[S]\nk=tmp\0,bak"), teAnsiOrUTF8, teAnsi, std::wstring(L"tmp\0,bak", 8),
       Bytes("[S]\r\nk=tmp\0,bak\r\n\r\n")},
      {"[S]\nk=\xC3\xBC", teAnsi, teAnsi, L"\u00C3\u00BC", "[S]\r\nk=\xC3\xBC\r\n\r\n"},
  };
  for (const auto& c : cases) {
    std::wstring name = dir / L"e.ini";
    WriteBytes(name, c.bytes);
    TMemIniFile ini(name, c.defaultEncoding);
    EXPECT_FALSE(ini.Unreadable());
    EXPECT_EQ(ini.Encoding(), c.expected);
    EXPECT_EQ(ini.ReadString(L"s", L"k", L""), c.value);
    ini.UpdateFile();  // in the encoding it was read in
    EXPECT_EQ(ReadBytes(name), c.rewritten) << c.expected;
  }
}

TEST(MemIniFile, UnreadableFileIsNeverTakenForEmpty) {
  TempDir dir;
  const std::wstring name = dir / L"locked.ini";
  const std::string content = "[S]\r\nk=v\r\n";
  WriteBytes(name, content);
  TLock lock(name);
  ASSERT_TRUE(lock.Held());
  try {
    TMemIniFile ini(name);
    ADD_FAILURE() << "a locked file was read";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_NE(e.Message.find(L"\"" + name + L"\""), std::wstring::npos);
  }
  lock.Release();
  EXPECT_EQ(ReadBytes(name), content);

  // a file that is not there reads as empty and is created on writing
  TMemIniFile fresh(dir / L"new.ini");
  TStringList sections;
  fresh.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 0);
  fresh.WriteString(L"A", L"b", L"c");
  fresh.UpdateFile();
  EXPECT_EQ(ReadBytes(dir / L"new.ini"), "[A]\r\nb=c\r\n\r\n");
}

// UTF-16BE text without a mark, a byte inserted in its middle.
std::string Utf16BeHalfShifted() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "[Section" + std::to_string(i) + "]\r\nKey=Value\r\n";
  std::string bytes;
  for (char c : text) bytes += std::string(1, '\0') + c;
  // The text has 950 characters, so 1900 bytes; the x goes in at offset 951, inside a pair, and
  // everything behind it is out of step. Without the first byte, as one case below uses it, the
  // front half looks like UTF-16LE and the back half like UTF-16BE.
  return bytes.insert(bytes.size() / 2 + 1, "x");
}

// A file that was read but gave no section, or is too large to be read,
// is never replaced, whatever was written into the instance; blank text or
// comments only are an empty file.
TEST(MemIniFile, UnreadableFileIsNeverWritten) {
  TempDir dir;
  // The too large file starts with a proper section of 8 bytes that replace 8 blanks, so it is
  // exactly one byte over the limit and its size alone is the reason to refuse it.
  const struct {
    std::string bytes;
    TIniUnreadable reason;
  } cases[] = {
      {"k=v\r\nno section\r\n", iuNoSection},
      {Bytes("\x1F\x8B\x08\0\x12\x34\0\0\xFF\x01garbage"), iuNoSection},
      {Bytes("\xFF\xFE") + "[S]\r\nk=v\r\n", iuNoSection},  // bytes behind a UTF-16 mark
      {std::string(MaxIniFileSize + 1, ' ').replace(0, 8, "[S]\nk=v\n"), iuTooLarge},
      // UTF-16 without a mark with one byte lost or inserted half-way: the
      // aligned half alone would be written back in place of the whole
      {Utf16BeHalfShifted(), iuDamaged},
      {Utf16BeHalfShifted().substr(1), iuDamaged},
      {std::string(4096, '\0'), iuNoSection},
      {"", iuNone},
      {"\xEF\xBB\xBF", iuNone},
      {" \r\n\t\r\n; only a comment\r\n", iuNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::wstring name = dir / L"u.ini";
    WriteBytes(name, c.bytes);
    TMemIniFile ini(name);
    EXPECT_EQ(ini.UnreadableReason(), c.reason);
    EXPECT_EQ(ini.Unreadable(), c.reason != iuNone);
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.Count(), 0);
    // Edits in memory are accepted even for an unreadable file; it is UpdateFile that refuses. For
    // the blank files it has to succeed, since an exception would end the test.
    ini.WriteString(L"New", L"k", L"v");
    if (c.reason == iuNone) {
      ini.UpdateFile();
      continue;
    }
    try {
      ini.UpdateFile();
      ADD_FAILURE() << "an unreadable file was written";
    } catch (const EWriteError& e) {
      EXPECT_NE(e.Message.find(L"\"" + name + L"\""), std::wstring::npos) << WideToUtf8(e.Message);
      EXPECT_EQ(e.Message, ini.UnreadableText());
    }
    // Compared as a bool, since EXPECT_EQ would print both contents on a failure, and one is
    // larger than MaxIniFileSize.
    EXPECT_TRUE(ReadBytes(name) == c.bytes);
  }
}

TEST(MemIniFile, UpdateFileReplacesWholeOrNothing) {
  TempDir dir;
  const std::wstring name = dir / L"u.ini";
  const std::string original = "[S]\r\nk=old\r\n\r\n";
  WriteBytes(name, original);
  TMemIniFile ini(name);
  ini.WriteString(L"S", L"k", L"new");

  {
    // Taken after the instance has read the file, so only the save runs into it.
    TLock lock(name);  // the original cannot be replaced now
    ASSERT_TRUE(lock.Held());
    try {
      ini.UpdateFile();
      ADD_FAILURE() << "replaced a file held open";
    } catch (const EInOutError& e) {
      EXPECT_NE(e.ErrorCode, 0u);
      EXPECT_EQ(e.Message.substr(0, 18), L"Cannot write file ");
    }
  }
  EXPECT_EQ(ReadBytes(name), original);
  EXPECT_EQ(testsupport::ListFolder(dir.Path()), std::vector<std::wstring>{L"u.ini"});

  // The edit outlived the failed save, so a second call with the lock gone is enough.
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(name), "[S]\r\nk=new\r\n\r\n");
  EXPECT_EQ(testsupport::ListFolder(dir.Path()), std::vector<std::wstring>{L"u.ini"});

  // a folder that is gone: nothing is created, the code tells why
  TMemIniFile lost(dir / L"gone\\x.ini");
  try {
    lost.UpdateFile();
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  }
}

// A save killed before its rename leaves "<name>.<pid>-<n>.tmp" behind; the
// next save of that file removes those of ended processes, and nothing else.
TEST(MemIniFile, SaveRemovesTempFilesOfEndedSavesOnly) {
  TempDir dir;
  const std::wstring name = dir / L"u.ini";
  WriteBytes(name, "[S]\r\nk=old\r\n");
  TProcessHandle gone, ended, running;
  // Suspended processes do not end by themselves, so running is sure to be alive during the save.
  const DWORD goneId = StartSuspended(gone), endedId = StartSuspended(ended), runningId = StartSuspended(running);
  ASSERT_TRUE(goneId && endedId && runningId);
  End(gone);
  gone.reset();  // no handle left: the id names no process any more
  End(ended);    // ended, but a handle still holds it

  const std::string full(256 * 1024, 'x');
  // Both must go: names match in any letter case, and the number behind the dash is hexadecimal,
  // as in 2f.
  const std::vector<std::wstring> stale = {L"u.ini." + Hex(goneId) + L"-1.tmp",
                                           L"U.INI." + Hex(endedId) + L"-2f.tmp"};
  // From the third on these carry the id of an ended process, so nothing but the name protects
  // them. The one with a 0 before the id differs because Hex() writes no leading zeros.
  std::vector<std::wstring> kept = {
      L"u.ini." + Hex(GetCurrentProcessId()) + L"-7.tmp",  // this process saving
      L"u.ini." + Hex(runningId) + L"-1.tmp",               // another running process
      // not the exact pattern of this file's temporary files
      L"u.ini." + Hex(goneId) + L".tmp",
      L"u.ini." + Hex(goneId) + L"-1.tmp.bak",
      L"u.ini." + Hex(goneId) + L"-1x.tmp",
      L"u.ini." + Hex(goneId) + L"-.tmp",
      L"u.ini.0" + Hex(goneId) + L"-1.tmp",
      L"u.ini.x" + Hex(goneId) + L"-1.tmp",
      L"u.ini.ini." + Hex(goneId) + L"-1.tmp",  // another file's
      L"xu.ini." + Hex(goneId) + L"-1.tmp",
      L"v.ini." + Hex(goneId) + L"-1.tmp",
  };
  for (const auto& f : stale) WriteBytes(dir / f, full);
  for (const auto& f : kept) WriteBytes(dir / f, full);
  // The name fits the pattern exactly, but it is a folder and has to stay.
  const std::wstring folder = L"u.ini." + Hex(goneId) + L"-3.tmp";
  ASSERT_TRUE(CreateDirectoryW((dir / folder).c_str(), nullptr));
  kept.push_back(folder);

  TMemIniFile ini(name);
  ini.WriteString(L"S", L"k", L"new");
  ini.UpdateFile();
  End(running);

  EXPECT_EQ(ReadBytes(name), "[S]\r\nk=new\r\n\r\n");
  kept.push_back(L"u.ini");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(testsupport::ListFolder(dir.Path()), kept);
}

// Hostile files: NULs, missing or wrong marks, huge counts and sizes. Each
// ends read with its content, or unreadable and left as it was; what was
// read is written back whole, never smaller.
TEST(MemIniFile, HostileFilesEndReadWholeOrUntouched) {
  TempDir dir;
  const int many = 100000;
  auto repeat = [](int Count, const std::function<std::string(int)>& Line) {
    std::string s;
    for (int i = 0; i < Count; ++i) s += Line(i);
    return s;
  };
  // Works for ASCII only: each character becomes a pair with a zero byte, in front for big-endian
  // and behind for little-endian.
  auto utf16 = [](const std::string& Ascii, bool BigEndian) {
    std::string s;
    for (char c : Ascii) s += BigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return s;
  };
  const std::string task = "[Task]\r\nExclude=tmp,bak\r\nDest=D:\\Backup\r\n\r\n";
  // The binary entry steps by 37, which is odd, so its 4096 bytes run through all 256 values 16
  // times and contain zeros as well as line breaks.
  const struct {
    const char* name;
    std::string bytes;
    bool readable;
  } corpus[] = {
      {"NUL in a comma list", Bytes("[Task]\r\nExclude=tmp\0,bak\r\n\r\n"), true},
      {"NULs only", std::string(4096, '\0'), false},
      {"UTF-16LE without mark", utf16(task, false), true},
      {"UTF-16BE without mark", utf16(task, true), true},
      {"UTF-16BE with mark", Bytes("\xFE\xFF") + utf16(task, true), true},
      {"UTF-8 without mark", "[Gr\xC3\xBC\xC3\x9F" "e]\r\nName=\xC3\xA9t\xC3\xA9\r\n\r\n", true},
      {"binary", repeat(4096, [](int i) { return std::string(1, static_cast<char>(i * 37 + 11)); }), false},
      {"100,000 sections", repeat(many, [](int i) { return "[S" + std::to_string(i) + "]\r\nk=v\r\n\r\n"; }), true},
      {"a key 100,000 times", "[S]\r\n" + repeat(many, [](int i) { return "k=" + std::to_string(i) + "\r\n"; }) + "\r\n",
       true},
      {"a value of 10 MB", "[S]\r\nk=" + std::string(10 << 20, 'v') + "\r\n\r\n", true},
      {"a line of 10 MB without section", std::string(10 << 20, '='), false},
      {"an unclosed section name", "[S\r\nk=v\r\n", false},
  };
  for (const auto& c : corpus) {
    SCOPED_TRACE(c.name);
    const std::wstring name = dir / L"hostile.ini";
    WriteBytes(name, c.bytes);
    TMemIniFile ini(name);
    EXPECT_EQ(ini.Unreadable(), !c.readable);
    // Taken before the save, so it can be set against what a second instance reads back from the
    // new file.
    TStringList held;
    ini.GetStrings(held);
    if (!c.readable) {
      EXPECT_EQ(held.Count(), 0);
      EXPECT_THROW(ini.UpdateFile(), EWriteError);
      EXPECT_TRUE(ReadBytes(name) == c.bytes);
      continue;
    }
    EXPECT_GT(held.Count(), 0);
    ini.UpdateFile();
    // Rewriting may add a mark or line ends but must lose nothing; UTF-16BE without a mark grows
    // by the 2 bytes of the mark.
    EXPECT_GE(ReadBytes(name).size(), c.bytes.size());
    TMemIniFile back(name);
    TStringList reread;
    back.GetStrings(reread);
    EXPECT_TRUE(reread.Text() == held.Text());
  }
}
