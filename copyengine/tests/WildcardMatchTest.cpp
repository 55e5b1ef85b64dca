/*
 * Checks mask matching through a table of masks and names, and then that malformed masks raise
 * EMaskError, both when compiled and when used for a match.
 */
#include "copyengine/WildcardMatch.h"
#include <gtest/gtest.h>

TEST(WildcardMatch, MatchesNames) {
  struct Case {
    const wchar_t* mask;
    const wchar_t* name;
    bool match;
  } cases[] = {
      {L"*", L"", true},
      {L"*", L"any\\path.txt", true},
      {L"*.txt", L"a.TXT", true},
      {L"*.txt", L"a.txt.bak", false},
      {L"a*b*c", L"axxbyyc", true},
      {L"a*b*c", L"axxbyy", false},
      {L"*a*a*a*b", L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {L"?", L"", false},
      {L"a?c", L"abc", true},
      {L"a?c", L"ac", false},
      // "." is an ordinary character
      {L"a.c", L"abc", false},
      {L"*.", L"name", false},
      {L"*.", L"name.", true},
      // a surrogate pair is one character
      {L"?", L"\U0001F600", true},
      {L"??", L"\U0001F600", false},
      {L"x*?", L"x\U0001F600", true},
      // case folding beyond ASCII
      {L"\u00C9t\u00E9*", L"\u00E9T\u00C9.doc", true},
      {L"*\u00D6L", L"\u00f6l", true},
      {L"\u0416*", L"\u0436\u0443\u043A", true},
      // sets, ranges, negation
      {L"[ab]*", L"Bx", true},
      {L"[ab]*", L"cx", false},
      {L"[a-c]", L"B", true},
      {L"[A-C]", L"b", true},
      {L"[!a-c]x", L"dX", true},
      {L"[!a-c]x", L"Ax", false},
      {L"[-a]", L"-", true},
      {L"[a-]", L"-", true},
      {L"[\u00E0-\u00FF]", L"\u00C9", true},
      {L"[_-a]", L"A", true},
      {L"[\U0001F600]", L"\U0001F600", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << "mask " << testing::PrintToString(std::wstring(c.mask))
                                                   << " name " << testing::PrintToString(std::wstring(c.name));
}

TEST(WildcardMatch, MalformedMasksRaiseWhenCompiled) {
  // The whole mask is checked: "q" already fails at the "o" of "ok*[a-", yet the open set behind
  // it still raises.
  for (const wchar_t* mask : {L"[abc", L"x*[", L"[]", L"[!]", L"[z-a]", L"ok*[a-"}) {
    EXPECT_THROW(TWildcardMask{mask}, EMaskError) << testing::PrintToString(std::wstring(mask));
    // the part a name would reach first is not enough to accept it
    EXPECT_THROW(MatchesMask(L"q", mask), EMaskError);
  }
  // Without an opening "[", a "]" is an ordinary character.
  EXPECT_NO_THROW(TWildcardMask{L"]"});
}
