// Wildcard masks for file and folder names, shared by the name filter and
// the watchdog's folder filters.
//
// Mask syntax:
//   *        any run of characters, the empty run and path delimiters included
//   ?        exactly one character (a surrogate pair counts as one)
//   [set]    one character of the set; members are characters and ranges
//            "a-z"; a "!" right after "[" negates the set; a "-" first or
//            last in the set is a plain member
//   other    the character itself; "." is literal, there is no escape
// Names and masks are compared without regard to case, both folded to upper
// case by the system's one-to-one mapping of all letters (AnsiUpperCase),
// so "É" matches "é".
//
// A malformed mask is one with an unclosed "[", an empty set ("[]", "[!]")
// or a reversed range ("[z-a]"). The whole mask is checked when it is
// compiled, so a malformed mask raises EMaskError there, even in a part that a
// given name would never reach; a compiled mask never raises.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class EMaskError : public Exception {
 public:
  using Exception::Exception;
};

// The case folding the masks use: AnsiUpperCase, with a short cut for ASCII.
std::wstring FoldCase(std::wstring_view S);

class TWildcardMask {
 public:
  // Raises EMaskError for a malformed mask.
  explicit TWildcardMask(std::wstring_view Mask);

  bool Matches(std::wstring_view Name) const { return MatchesFolded(FoldCase(Name)); }
  // Name already passed through FoldCase (lets a caller fold a name once for
  // several masks).
  bool MatchesFolded(std::wstring_view FoldedName) const;

 private:
  enum TTokenKind : uint8_t { tkChar, tkAny, tkStar, tkSet };
  struct TToken {
    TTokenKind Kind;
    bool Negated;       // tkSet
    wchar_t Ch;         // tkChar, folded
    uint32_t First;     // tkSet: index into FRanges
    uint32_t Count;     // tkSet: number of ranges
  };
  struct TRange {
    char32_t Low, High;  // folded code points, inclusive
  };
  // Length in code units of the character matched by Token at Name[Pos], 0 if none.
  size_t MatchOne(const TToken& Token, std::wstring_view Name, size_t Pos) const;

  std::vector<TToken> FTokens;
  std::vector<TRange> FRanges;
};

// One-off test of Name against Mask; raises EMaskError for a malformed mask.
bool MatchesMask(std::wstring_view Name, std::wstring_view Mask);
