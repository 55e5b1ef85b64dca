/*
 * Checks the string list from single edits up to whole files: ordering and duplicates, the quoted
 * and delimited forms, line splitting, name and value pairs, and text encodings. Most tests walk a
 * table of cases, fill a fresh list for each and compare its whole contents, so a new rule usually
 * needs only a new row. Settings go in before the text or items they govern, since they act while
 * the list is being filled. The last test drops exact results and checks only that large or
 * malformed texts give bounded ones.
 */
#include "platform/rtl/StringList.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

namespace {

// Copying to a vector lets one comparison cover count, order and spelling, and lets gtest print
// all items on a mismatch.
std::vector<std::wstring> Items(const TStringList& l) {
  std::vector<std::wstring> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}

// The text of a literal, NUL characters included.
template <size_t N>
std::wstring Wide(const wchar_t (&Literal)[N]) {
  // N counts the terminating NUL, hence the minus one. The explicit length keeps embedded NULs:
  // tmp, a NUL and ,bak give 8 characters, where a plain conversion would stop at 3.
  return std::wstring(Literal, N - 1);
}

// The list comes back unsorted and with default settings, so items stay in the order given.
TStringList Make(std::initializer_list<const wchar_t*> items) {
  TStringList l;
  for (auto s : items) l.Add(s);
  return l;
}

}  // namespace

TEST(StringList, SortedFindAndDuplicates) {
  // All cases add c, a, B, A, b in that order. With duplicates ignored and case disregarded, the
  // earlier a and B win over A and b. The case-sensitive row puts a before A, so the order is not
  // that of the character codes, where capitals come first.
  struct Case {
    TDuplicates dup;
    bool caseSensitive;
    std::vector<std::wstring> result;
  } cases[] = {
      {dupIgnore, false, {L"a", L"B", L"c"}},
      {dupAccept, false, {L"a", L"A", L"B", L"b", L"c"}},  // equal items keep their order of addition
      {dupIgnore, true, {L"a", L"A", L"b", L"B", L"c"}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetCaseSensitive(c.caseSensitive);
    l.SetDuplicates(c.dup);
    l.SetSorted(true);
    int obj = 0;
    for (auto s : {L"c", L"a", L"B", L"A", L"b"}) l.AddObject(s, &obj);
    EXPECT_EQ(Items(l), c.result) << c.dup << c.caseSensitive;
  }

  TStringList l = Make({L"pear", L"Apple", L"fig"});
  l.SetSorted(true);  // sorts what is there
  EXPECT_EQ(Items(l), (std::vector<std::wstring>{L"Apple", L"fig", L"pear"}));
  // Starts at -1 so that the 1 below can only come from Find.
  int index = -1;
  EXPECT_TRUE(l.Find(L"FIG", index));
  EXPECT_EQ(index, 1);
  // A failed Find still sets the index: grape belongs between fig at 1 and pear at 2.
  EXPECT_FALSE(l.Find(L"grape", index));
  EXPECT_EQ(index, 2);  // where it would go
  EXPECT_EQ(l.IndexOf(L"PEAR"), 2);
  EXPECT_EQ(l.Add(L"apple"), 0);  // dupIgnore: the present one
  EXPECT_EQ(l.Count(), 3);
  l.SetDuplicates(dupError);
  EXPECT_THROW(l.Add(L"APPLE"), EStringListError);
  // No item equals x, so these two calls fail because a sorted list takes no item at a caller's
  // position, not because of dupError.
  EXPECT_THROW(l.Insert(0, L"x"), EStringListError);
  EXPECT_THROW(l.SetStrings(0, L"x"), EStringListError);
  EXPECT_THROW(l.Strings(3), EStringListError);
}

// Appended names sorted once, keeping the first of equal ones (by the
// list's case rule), whether they came in order or not.
TEST(StringList, SortUniqueKeepsTheFirstOfEqualItems) {
  // The items in present go in one by one through Add, those in appended with a single Append. In
  // the fourth row B, b and b are equal, and B stays because it was there first; the second row is
  // already in order across the seam between the two groups.
  const struct {
    std::vector<std::wstring> present, appended, result;
  } cases[] = {
      {{}, {L"a", L"b", L"c"}, {L"a", L"b", L"c"}},
      {{L"b"}, {L"c", L"d"}, {L"b", L"c", L"d"}},
      {{}, {L"c", L"A", L"b", L"a", L"B", L"a"}, {L"A", L"b", L"c"}},
      {{L"B"}, {L"a", L"b", L"b", L"c", L"C"}, {L"a", L"B", L"c"}},
      {{}, {L"x", L"X", L"x"}, {L"x"}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    TStringList l;
    for (const auto& s : c.present) l.Add(s);
    l.Append(c.appended);
    l.SortUnique();
    // SortUnique also switches the list to sorted, so later additions obey the sorted rules.
    EXPECT_TRUE(l.Sorted());
    EXPECT_EQ(Items(l), c.result) << testing::PrintToString(c.appended);
  }
  // Append puts items at the end whatever their order, so a list already marked sorted refuses it,
  // even for one item.
  TStringList sorted;
  sorted.SetSorted(true);
  EXPECT_THROW(sorted.Append({L"x"}), EStringListError);
}

TEST(StringList, EditingAndCustomSort) {
  TStringList l = Make({L"a", L"b", L"c", L"d"});
  EXPECT_EQ(l.IndexOf(L"C"), 2);  // case-insensitive by default
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf(L"C"), -1);
  // Step by step: Move gives b c d a, Exchange c b d a, Insert c x b d a, and Delete drops the a
  // at index 4.
  l.Move(0, 3);
  l.Exchange(0, 1);
  l.Insert(1, L"x");
  l.Delete(4);
  EXPECT_EQ(Items(l), (std::vector<std::wstring>{L"c", L"x", L"b", L"d"}));

  TStringList other = Make({L"1"});
  other.AddStrings(l);
  // A list added to itself must double once, from 5 items to 10. Reading the growing count during
  // the loop would never end.
  other.AddStrings(other);
  EXPECT_EQ(other.Count(), 10);
  // The comparison receives indexes, not strings; comparing j with i instead of i with j gives
  // descending order.
  other.CustomSort([](const TStringList& list, int i, int j) { return list[j].compare(list[i]); });
  EXPECT_EQ(other.CommaText(), L"x,x,d,d,c,c,b,b,1,1");
  TStringList sorted;
  sorted.SetSorted(true);
  // The ten items shrink to five, since the target ignores duplicates and sorts while it takes
  // them in.
  sorted.Assign(other);  // keeps its own settings: sorted, no duplicates
  EXPECT_EQ(sorted.CommaText(), L"1,b,c,d,x");
}

TEST(StringList, CommaTextRoundTrip) {
  // A blank, comma, quote or tab makes an item quoted, and a quote inside is doubled. An empty
  // item among others stays bare, but a list holding only an empty item is written as two quotes,
  // because empty text already stands for no items.
  struct Case {
    std::vector<std::wstring> items;
    std::wstring text;
  } cases[] = {
      {{L"a", L"b c", L"d,e", L"f\"g", L"", L"h"}, L"a,\"b c\",\"d,e\",\"f\"\"g\",,h"},
      {{L"C:\\My Files\\x.txt", L"tab\there"}, L"\"C:\\My Files\\x.txt\",\"tab\there\""},
      {{L""}, L"\"\""},
      {{L"x", L""}, L"x,"},
      {{}, L""},
  };
  for (const auto& c : cases) {
    TStringList l;
    for (const auto& s : c.items) l.Add(s);
    EXPECT_EQ(l.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(c.text);
    EXPECT_EQ(Items(back), c.items) << c.text;
  }
}

TEST(StringList, CommaAndDelimitedTextReading) {
  // Without strict reading, a closing quote ends its item even with no separator after it, so the
  // fourth row yields a"b and then c. An unclosed quote runs to the end of the text. A trailing
  // delimiter adds an empty item, as the row ending in c; shows.
  struct Case {
    std::wstring text;
    wchar_t delim;
    bool strict;
    std::vector<std::wstring> items;
  } cases[] = {
      {L"a b,c", L',', false, {L"a", L"b", L"c"}},  // blanks separate too
      {L"  \"x y\" , z ", L',', false, {L"x y", L"z"}},
      {L"a,,b", L',', false, {L"a", L"", L"b"}},
      {L"\"a\"\"b\"c", L',', false, {L"a\"b", L"c"}},
      {L"\"open, end", L',', false, {L"open, end"}},
      {L"a b;c;", L';', true, {L"a b", L"c", L""}},
      {L" a ; \"b;c\"", L';', true, {L" a ", L" \"b", L"c\""}},  // strict: quotes only at an item's start
      {L"\"b;c\";d", L';', true, {L"b;c", L"d"}},
      // The text ends at a NUL, as for the class library's zero-terminated walk.
      {Wide(L"tmp\0,bak"), L',', false, {L"tmp"}},
      {Wide(L"a,\"b\0c\",d"), L',', false, {L"a", L"b"}},
      {Wide(L"\0a,b"), L',', false, {}},
      {Wide(L"x;y\0;z"), L';', true, {L"x", L"y"}},
  };
  for (const auto& c : cases) {
    TStringList l;
    // The delimiter and strictness must be set first, because SetDelimitedText splits at once and
    // keeps only the items.
    l.SetDelimiter(c.delim);
    l.SetStrictDelimiter(c.strict);
    l.SetDelimitedText(c.text);
    EXPECT_EQ(Items(l), c.items) << testing::PrintToString(c.text);
  }
  TStringList l = Make({L"a b", L"c;d"});
  l.SetDelimiter(L';');
  l.SetQuoteChar(L'\'');
  l.SetStrictDelimiter(true);
  // In strict mode a blank needs no quoting, so only the item containing the delimiter is quoted.
  EXPECT_EQ(l.DelimitedText(), L"a b;'c;d'");
  EXPECT_EQ(l.CommaText(), L"\"a b\",c;d");  // comma text ignores those settings
}

TEST(StringList, TextSplitsAtEveryLineBreak) {
  // A break ends a line rather than separating two, so a single trailing one adds no empty line.
  // CR LF counts as one break but LF CR as two: the last row breaks at CR, CR LF, LF and LF,
  // giving four lines.
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"", {}},
      {L"a", {L"a"}},
      {L"a\r\nb", {L"a", L"b"}},
      {L"a\nb\rc", {L"a", L"b", L"c"}},
      {L"a\r\n", {L"a"}},
      {L"\r\n", {L""}},
      {L"a\n\r", {L"a", L""}},
      {L"a\r\r\nb\n\n", {L"a", L"", L"b", L""}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetText(c.text);
    EXPECT_EQ(Items(l), c.lines) << testing::PrintToString(std::wstring(c.text));
  }
  EXPECT_EQ(Make({L"a", L"", L"b"}).Text(), L"a\r\n\r\nb\r\n");
}

TEST(StringList, NamesAndValues) {
  TStringList l = Make({L"Path=C:\\x", L"Mode=a=b", L"plain", L"=empty"});
  // Names match regardless of case, and an item splits at its first separator, so the value keeps
  // its own equals sign.
  EXPECT_EQ(l.Values(L"MODE"), L"a=b");
  EXPECT_EQ(l.Names(1), L"Mode");
  EXPECT_EQ(l.ValueFromIndex(1), L"a=b");
  EXPECT_EQ(l.Names(2), L"");
  EXPECT_EQ(l.ValueFromIndex(2), L"");
  EXPECT_EQ(l.IndexOfName(L"plain"), -1);
  // The item plain has no separator and so no name at all; only =empty, at index 3, has an empty
  // one.
  EXPECT_EQ(l.IndexOfName(L""), 3);
  // Replaces the item with the name as spelled in this call, which is why Path turns into path in
  // the result.
  l.SetValues(L"path", L"D:\\y");
  l.SetValues(L"New", L"1");
  l.SetValues(L"Mode", L"");  // deletes
  EXPECT_EQ(Items(l), (std::vector<std::wstring>{L"path=D:\\y", L"plain", L"=empty", L"New=1"}));

  TStringList bar = Make({L"task.ini|1", L"other.ini|0"});
  bar.SetNameValueSeparator(L'|');
  EXPECT_EQ(bar.Values(L"OTHER.INI"), L"0");
}

TEST(StringList, FilesDetectAndWriteEncodings) {
  testsupport::TempDir dir;
  const std::wstring text = L"Gr\u00FC\u00DFe \u20AC";
  // Rows with zero bytes give their length: 2 bytes of mark, 7 characters and a CR LF at 2 bytes
  // each make 20. Literals are split before an e where a hex escape would otherwise swallow it as
  // a further digit.
  struct Case {
    TTextEncoding encoding;
    std::string bytes;
  } cases[] = {
      {teUTF16LE, std::string("\xFF\xFE" "G\0r\0\xFC\0\xDF\0" "e\0 \0\xAC\x20\r\0\n\0", 20)},
      {teUTF8, "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\r\n"},
      {teUTF8NoBOM, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\r\n"},
      {teUTF16BE, std::string("\xFE\xFF\0G\0r\0\xFC\0\xDF\0" "e\0 \x20\xAC\0\r\0\n", 20)},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.Add(text);
    l.SaveToFile(dir / L"t.txt", c.encoding);
    EXPECT_EQ(testsupport::ReadBytes(dir / L"t.txt"), c.bytes) << c.encoding;
    TStringList back;
    // without a mark the default applies
    back.LoadFromFile(dir / L"t.txt", c.encoding == teUTF8NoBOM ? teUTF8 : teAnsi);
    EXPECT_EQ(Items(back), std::vector<std::wstring>{text}) << c.encoding;
  }
  TStringList ansi = Make({L"plain", L"text"});
  // Saved with no encoding named, ASCII text gets no mark and one byte per character.
  ansi.SaveToFile(dir / L"a.txt");
  EXPECT_EQ(testsupport::ReadBytes(dir / L"a.txt"), "plain\r\ntext\r\n");

  // Without a mark: UTF-16 by its zero bytes, UTF-8 when valid with a
  // multi-byte sequence, else the default.
  const struct {
    // The teAnsi results assume the Western code page 1252, where byte 0x9F is U+0178 and 0x80 the
    // euro sign.
    std::string bytes;
    // The encoding reported back is the one found, not the one asked for: x with a default of
    // teUTF8 yields teUTF8NoBOM. Zero bytes lead to UTF-16 even when teAnsi is the default, while
    // UTF-8 without a mark is looked for only under teAnsiOrUTF8.
    TTextEncoding defaultEncoding, used;
    std::wstring text;
  } marks[] = {
      {"\xEF\xBB\xBFx", teAnsi, teUTF8, L"x"},
      {"x", teUTF8, teUTF8NoBOM, L"x"},
      {"plain", teAnsi, teAnsi, L"plain"},
      {std::string("[\0S\0]\0\xFC\0", 8), teAnsi, teUTF16LENoBOM, L"[S]\u00FC"},
      {std::string("\0[\0S\0]\0\xFC", 8), teUTF8, teUTF16BENoBOM, L"[S]\u00FC"},
      {"Gr\xC3\xBC\xC3\x9F" "e", teAnsiOrUTF8, teUTF8NoBOM, L"Gr\u00FC\u00DFe"},
      {"Gr\xC3\xBC\xC3\x9F" "e", teAnsi, teAnsi, L"Gr\u00C3\u00BC\u00C3\u0178e"},  // asked for ANSI
      {"Gr\xFC\xDF" "e", teAnsiOrUTF8, teAnsi, L"Gr\u00FC\u00DFe"},           // no UTF-8
      {"\xC3\xBC\xC3", teAnsiOrUTF8, teAnsi, L"\u00C3\u00BC\u00C3"},       // cut short
      {"\xED\xA0\x80", teAnsiOrUTF8, teAnsi, L"\u00ED\u00A0\u20AC"},      // a surrogate
      {"\xC0\xAF", teAnsiOrUTF8, teAnsi, L"\u00C0\u00AF"},                 // overlong
      {std::string("tmp\0,bak", 8), teAnsiOrUTF8, teAnsi, std::wstring(L"tmp\0,bak", 8)},  // a stray NUL
  };
  for (const auto& c : marks) {
    TTextEncoding used;
    EXPECT_EQ(DecodeText(c.bytes, c.defaultEncoding, used), c.text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(used, c.used) << testing::PrintToString(c.bytes);
  }

  EXPECT_THROW(ansi.LoadFromFile(dir / L"missing.txt"), EFOpenError);
}

// Hostile texts through every split and the decoding: each ends with a
// result no larger than its input allows.
TEST(StringList, HostileTextsEndBounded) {
  const size_t many = 100000;
  const std::wstring corpus[] = {
      std::wstring(many, L'\0'),
      std::wstring(many, L','),
      std::wstring(many, L'"'),
      std::wstring(many, L' '),
      std::wstring(many, L'\r'),
      Wide(L"\"a\0\"\0,\0\""),
      Wide(L"a\0\0b,c"),
      std::wstring(10 << 20, L'x'),
      L"\"unclosed, \"\"quote",
      L",,\" , \",\t\x01\x1F,",
      std::wstring{L'\uFFFF', wchar_t(0xD800), L',', wchar_t(0xDC00), L'\uFEFF'},
      [&] {
        // Every third piece opens a quote, doubles another and adds a NUL, so quoting, separators
        // and the end of text meet in one string.
        std::wstring s;
        for (size_t i = 0; i < many; ++i) s += i % 3 ? L"x," : Wide(L"\"y\"\"\0");
        return s;
      }(),
  };
  for (const std::wstring& text : corpus) {
    SCOPED_TRACE(text.size());
    // A text of n characters holds at most n separators and therefore at most n + 1 items.
    const size_t bound = text.size() + 1;
    TStringList l;
    l.SetCommaText(text);
    EXPECT_LE(static_cast<size_t>(l.Count()), bound);
    for (bool strict : {false, true}) {
      l.SetDelimiter(L';');
      l.SetStrictDelimiter(strict);
      l.SetDelimitedText(text);
      EXPECT_LE(static_cast<size_t>(l.Count()), bound);
    }
    l.SetText(text);
    EXPECT_LE(static_cast<size_t>(l.Count()), bound);
    TStringList back;
    // Counts can drift here if an empty item is lost in writing, as a lone one would be without
    // its quotes.
    back.SetCommaText(l.CommaText());  // what was kept survives its own form
    EXPECT_EQ(back.Count(), l.Count());
    TTextEncoding used;
    // Feeds the raw bytes of the wide text to the decoder, which may produce at most one character
    // per byte.
    const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    EXPECT_LE(DecodeText(bytes, teAnsi, used).size(), bytes.size());
  }
}
