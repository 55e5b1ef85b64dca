#include "copyengine/WildcardMatch.h"

namespace {

// Reads the character at Pos (a surrogate pair as one); returns its length.
size_t ReadChar(std::wstring_view S, size_t Pos, char32_t& Cp) {
  wchar_t c = S[Pos];
  if (IS_HIGH_SURROGATE(c) && Pos + 1 < S.size() && IS_LOW_SURROGATE(S[Pos + 1])) {
    Cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (S[Pos + 1] - 0xDC00);
    return 2;
  }
  Cp = c;
  return 1;
}

// The other case of one character (for ranges, which keep their bounds as written).
char32_t LowerChar(char32_t Cp) {
  wchar_t buf[2];
  size_t len = 1;
  if (Cp >= 0x10000) {
    buf[0] = static_cast<wchar_t>(0xD800 + ((Cp - 0x10000) >> 10));
    buf[1] = static_cast<wchar_t>(0xDC00 + ((Cp - 0x10000) & 0x3FF));
    len = 2;
  } else {
    buf[0] = static_cast<wchar_t>(Cp);
  }
  std::wstring lower = AnsiLowerCase(std::wstring_view(buf, len));
  char32_t out = Cp;
  ReadChar(lower, 0, out);
  return out;
}

}  // namespace

std::wstring FoldCase(std::wstring_view S) {
  for (wchar_t c : S)
    if (c >= 0x80) return AnsiUpperCase(S);
  return UpperCase(S);
}

TWildcardMask::TWildcardMask(std::wstring_view Mask) {
  auto malformed = [&](const wchar_t* Why) {
    return EMaskError(L"Invalid mask \"" + std::wstring(Mask) + L"\": " + Why);
  };
  std::wstring folded = FoldCase(Mask);
  size_t i = 0;
  while (i < Mask.size()) {
    wchar_t c = Mask[i];
    if (c == L'*') {
      if (FTokens.empty() || FTokens.back().Kind != tkStar) FTokens.push_back({tkStar, false, 0, 0, 0});
      ++i;
    } else if (c == L'?') {
      FTokens.push_back({tkAny, false, 0, 0, 0});
      ++i;
    } else if (c == L'[') {
      TToken t{tkSet, false, 0, static_cast<uint32_t>(FRanges.size()), 0};
      size_t j = i + 1;
      if (j < Mask.size() && Mask[j] == L'!') {
        t.Negated = true;
        ++j;
      }
      size_t first = j;
      bool closed = false;
      while (j < Mask.size()) {
        if (Mask[j] == L']') {
          closed = true;
          break;
        }
        char32_t low, high;
        size_t len = ReadChar(Mask, j, low);
        // A "-" between two members makes a range; first or last it is a member.
        if (j + len + 1 < Mask.size() && Mask[j + len] == L'-' && Mask[j + len + 1] != L']' &&
            !(j == first && Mask[j] == L'-')) {
          size_t hlen = ReadChar(Mask, j + len + 1, high);
          if (high < low) throw malformed(L"reversed range");
          FRanges.push_back({low, high});
          j += len + 1 + hlen;
        } else {
          char32_t member;
          ReadChar(folded, j, member);
          FRanges.push_back({member, member});
          j += len;
        }
        ++t.Count;
      }
      if (!closed) throw malformed(L"unclosed \"[\"");
      if (t.Count == 0) throw malformed(L"empty set");
      FTokens.push_back(t);
      i = j + 1;
    } else {
      FTokens.push_back({tkChar, false, folded[i], 0, 0});
      ++i;
    }
  }
}

size_t TWildcardMask::MatchOne(const TToken& Token, std::wstring_view Name, size_t Pos) const {
  switch (Token.Kind) {
    case tkChar:
      return Name[Pos] == Token.Ch ? 1 : 0;
    case tkAny: {
      char32_t cp;
      return ReadChar(Name, Pos, cp);
    }
    case tkSet: {
      char32_t cp;
      size_t len = ReadChar(Name, Pos, cp);
      // Ranges keep their bounds as written; the name's character is folded
      // to upper case, so its lower-case form is tried as well ("[a-z]").
      char32_t lower = 0;
      bool haveLower = false;
      bool in = false;
      for (uint32_t k = Token.First; k < Token.First + Token.Count && !in; ++k) {
        const TRange& r = FRanges[k];
        if (cp >= r.Low && cp <= r.High) {
          in = true;
        } else if (r.Low != r.High) {
          if (!haveLower) {
            lower = LowerChar(cp);
            haveLower = true;
          }
          in = lower >= r.Low && lower <= r.High;
        }
      }
      return in != Token.Negated ? len : 0;
    }
    case tkStar:
      break;
  }
  return 0;
}

bool TWildcardMask::MatchesFolded(std::wstring_view Name) const {
  // Greedy matching that returns to the last star on a mismatch: every
  // star only ever grows, so the work is bounded by tokens x name length.
  const size_t none = static_cast<size_t>(-1);
  size_t t = 0, n = 0;
  size_t starToken = none, starName = 0;
  while (n < Name.size()) {
    if (t < FTokens.size()) {
      if (FTokens[t].Kind == tkStar) {
        starToken = ++t;
        starName = n;
        continue;
      }
      if (size_t len = MatchOne(FTokens[t], Name, n)) {
        ++t;
        n += len;
        continue;
      }
    }
    if (starToken == none) return false;
    char32_t cp;
    starName += ReadChar(Name, starName, cp);
    n = starName;
    t = starToken;
  }
  while (t < FTokens.size() && FTokens[t].Kind == tkStar) ++t;
  return t == FTokens.size();
}

bool MatchesMask(std::wstring_view Name, std::wstring_view Mask) { return TWildcardMask(Mask).Matches(Name); }
