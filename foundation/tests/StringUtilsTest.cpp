/*
 * Checks the string helpers and PowerOfTwo against fixed inputs, partly as tables walked by a
 * loop. The functions that cut an item off take the string by reference, so their tables hold the
 * returned item and also the text that must be left. The tests share no state and can run in any
 * order.
 */
#include "platform/rtl/Win.h"
#include "foundation/MathUtils.h"
#include "foundation/StringUtils.h"

#include <gtest/gtest.h>
#include <climits>

namespace {

// S matches when it is a prefix of Name, ignoring case. An empty S therefore matches, while
// "portables" fails because it runs past the end of the name.
TEST(StringUtils, OptionMatching) {
  const struct {
    const wchar_t *S, *Name;
    bool Match;
  } cases[] = {
      {L"PORT", L"portable", true}, {L"portables", L"portable", false}, {L"", L"portable", true},
      {L"l", L"lang", true},        {L"LANG", L"lang", true},           {L"lx", L"lang", false},
      {L"portable", L"portable", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Match, TextMatchesOption(c.S, c.Name)) << c.S << " " << c.Name;
}

// The text before the first colon is matched as a shortened option name, so "i:abc" and even ":v"
// select ini. On a match only the value stays in s, with its case and spaces intact; otherwise s
// is left whole.
TEST(StringUtils, ValueOptions) {
  const struct {
    const wchar_t *S, *Name;
    bool Match;
    const wchar_t* After;
  } cases[] = {
      {L"ini:C:\\x.ini", L"ini", true, L"C:\\x.ini"},
      {L"ini", L"ini", false, L"ini"},
      {L"i:abc", L"ini", true, L"abc"},
      {L":v", L"ini", true, L"v"},
      {L"lang:de", L"ini", false, L"lang:de"},
      {L"INI: Mixed Case ", L"ini", true, L" Mixed Case "},
      {L"inix:a", L"ini", false, L"inix:a"},
  };
  for (const auto& c : cases) {
    std::wstring s = c.S;
    EXPECT_EQ(c.Match, ReadOptionValue(s, c.Name)) << c.S;
    EXPECT_EQ(c.After, s) << c.S;
  }
}

TEST(StringUtils, CutNextItem) {
  std::wstring s = L"a,b,,c";
  // Peeking leaves s alone, cutting removes the item and its separator. The empty item between two
  // commas and an exhausted string both return "", so the result alone does not tell them apart.
  EXPECT_EQ(L"a", PeekNextItem(s, L','));
  EXPECT_EQ(L"a,b,,c", s);
  EXPECT_EQ(L"a", CutNextItem(s, L','));
  EXPECT_EQ(L"b", CutNextItem(s, L','));
  EXPECT_EQ(L"", CutNextItem(s, L','));
  EXPECT_EQ(L"c", CutNextItem(s, L','));
  EXPECT_EQ(L"", s);
  EXPECT_EQ(L"", CutNextItem(s, L','));
}

// Spaces before an opening quote and after the closing one are dropped, and a doubled quote inside
// stands for one. A quote that is never closed takes the rest of the string, separators included.
TEST(StringUtils, CutNextQuotedItem) {
  const struct {
    wchar_t Sep, Quote;
    const wchar_t *S, *Item, *Rest;
  } cases[] = {
      {L',', L'"', L"\"a,b\",c", L"a,b", L"c"},
      {L',', L'"', L"  \"x \"\"y\"\"\"  ,z", L"x \"y\"", L"z"},
      {L',', L'"', L"\"\",z", L"", L"z"},
      {L',', L'"', L"\"x", L"", L""},  // at most two characters: empty
      {L',', L'"', L"plain, rest", L"plain", L" rest"},
      {L',', L'"', L"\"open,x", L"open,x", L""},
      {L',', L'"', L"   ", L"", L""},
      {L'\\', L':', L":C\\dir:\\next\\x", L"C\\dir", L"next\\x"},
      {L'\\', L':', L"a\\b", L"a", L"b"},
      {L';', L'\'', L"'it''s';more", L"it's", L"more"},
  };
  for (const auto& c : cases) {
    std::wstring s = c.S;
    EXPECT_EQ(c.Item, CutNextQuotedItem(s, c.Sep, c.Quote)) << c.S;
    EXPECT_EQ(c.Rest, s) << c.S;
  }
}

// A leading $ means hexadecimal: $1F is 16 + 15 = 31. Bad text gives the default and sets the
// error, but the item is still removed, so "x,3" leaves "3". Empty text gives the default without
// an error. The last row is one above the int64_t maximum.
TEST(StringUtils, CutNextInt64) {
  const struct {
    const wchar_t *S, *Seps;
    int64_t Value;
    bool Error;
    const wchar_t* Rest;
  } cases[] = {
      {L"12,34", L",", 12, false, L"34"},       {L"12x", L",", -1, true, L""},
      {L"", L",", -1, false, L""},              {L"  $1F;7", L";,", 31, false, L"7"},
      {L"-5", L",", -5, false, L""},            {L"900 s", L" ", 900, false, L"s"},
      {L"x,3", L",", -1, true, L"3"},           {L"9223372036854775808", L",", -1, true, L""},
  };
  for (const auto& c : cases) {
    std::wstring s = c.S;
    // Reset for each row, because a successful call does not clear the flag, as the check after
    // the loop shows.
    bool error = false;
    EXPECT_EQ(c.Value, CutNextInt64(s, c.Seps, error, -1)) << c.S;
    EXPECT_EQ(c.Error, error) << c.S;
    EXPECT_EQ(c.Rest, s) << c.S;
  }
  std::wstring s = L"7:8";
  bool error = true;  // stays as it was
  EXPECT_EQ(7, CutNextInt64(s, L':', error, 0));
  EXPECT_TRUE(error);
  EXPECT_EQ(8, CutNextInt64(s, L':', 0));
  // The call before took the 8 and emptied s, so this one returns its default.
  EXPECT_EQ(3, CutNextInt64(s, L":", 3));
}

TEST(StringUtils, SplitAndFind) {
  int count = -1;
  EXPECT_EQ(L"a\r\nb,c\r\nd", SplitToLines(L"a,\"b,c\",d", L',', L'"', count));
  EXPECT_EQ(3, count);
  // The leading empty item still produces a line break, yet count is 1 for these two lines of
  // text.
  EXPECT_EQ(L"\r\na", SplitToLines(L",a", L',', L'"', count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(L"", SplitToLines(L"", L',', L'"', count));
  EXPECT_EQ(0, count);

  const std::wstring text = L"x %a% y %b%";
  // Positions are 1-based. The first item fills 3 to 5, so pos moves to 6, just behind it.
  int pos = 1;
  EXPECT_EQ(L"%a%", FindEnclosedItem(text, L'%', pos));
  EXPECT_EQ(6, pos);
  EXPECT_EQ(L"%b%", FindEnclosedItem(text, L'%', pos));
  EXPECT_EQ(12, pos);
  EXPECT_EQ(L"", FindEnclosedItem(text, L'%', pos));
  EXPECT_EQ(12, pos);
  // From 10 only the closing % at 11 is left, which makes no pair, so pos must not move.
  pos = 10;
  EXPECT_EQ(L"", FindEnclosedItem(text, L'%', pos));
  EXPECT_EQ(10, pos);
}

TEST(StringUtils, QuotingAndCharacters) {
  EXPECT_EQ(L"\"a b\"", QuoteIfContains(L"a b", L" "));
  EXPECT_EQ(L"ab", QuoteIfContains(L"ab", L" ;"));
  // A quote in the text forces quoting even with an empty character list, and is doubled.
  EXPECT_EQ(L"\"a\"\"b\"", QuoteIfContains(L"a\"b", L""));
  EXPECT_EQ(L"", QuoteIfContains(L"", L""));
  EXPECT_EQ(L"ac", RemoveChars(L"aXbBc", L"XbB"));
  EXPECT_EQ(L"abc", RemoveSpaces(L" a b  c "));
  EXPECT_EQ(L"a/b/c", ReplaceChar(L"a\\b\\c", L'\\', L'/'));
  EXPECT_EQ(L"---", RepeatChar(L'-', 3));
  EXPECT_EQ(L"12", TrimLeftChar(L"0012", L'0'));
  EXPECT_EQ(L"", TrimLeftChar(L"000", L'0'));
  EXPECT_EQ(L"C:\\x", TrimRightChar(L"C:\\x\\\\", L'\\'));
  EXPECT_EQ(L"\u00E4bc", ChangeCase(L"\u00C4bC", tcLower));
  EXPECT_EQ(L"\u00C4BC", ChangeCase(L"\u00E4bC", tcUpper));
  EXPECT_EQ(L"\u00E4bC", ChangeCase(L"\u00E4bC", tcNone));
  EXPECT_TRUE(IsEmptyStr(L""));
  EXPECT_FALSE(IsEmptyStr(L" "));
}

// The sought text comes first, case is ignored, and the result is 1-based with 0 for not found.
// TextPosEx still counts from the start of the string, and a start of 0 or past the end finds
// nothing.
TEST(StringUtils, TextPos) {
  EXPECT_EQ(2, TextPos(L"b", L"ABC"));
  EXPECT_EQ(2, TextPos(L"\u00E4", L"X\u00C4"));
  EXPECT_EQ(0, TextPos(L"d", L"ABC"));
  EXPECT_EQ(0, TextPos(L"", L"ABC"));
  EXPECT_EQ(3, TextPosEx(L"a", L"aXa", 2));
  EXPECT_EQ(0, TextPosEx(L"a", L"aXa", 4));
  EXPECT_EQ(0, TextPosEx(L"a", L"aXa", 0));
}

// Exponents are held within 0 to 63: 70 acts like 63 and -3 like 0. Bit 63 is the sign bit, hence
// INT64_MIN.
TEST(MathUtils, PowerOfTwo) {
  EXPECT_EQ(PowerOfTwo(63), PowerOfTwo(70));
  EXPECT_EQ(INT64_MIN, PowerOfTwo(63));
  EXPECT_EQ(1, PowerOfTwo(-3));
  EXPECT_EQ(1, PowerOfTwo(0));
  EXPECT_EQ(1024, PowerOfTwo(10));
}

}  // namespace
