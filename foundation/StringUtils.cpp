/*
 * Cuts, tests, quotes and searches wide texts. The CutNext functions share one protocol: they take
 * an item and its separator off the front of the caller's S, so the next call gives the next item
 * and an emptied S ends the loop. SplitToLines is such a loop over CutNextQuotedItem, and the
 * CutNextInt64 overloads all end in the one with a separator set and an Error flag. Nothing is
 * kept between calls; progress lives in the caller's S or Pos.
 */
#include "platform/rtl/Win.h"
#include "foundation/StringUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::wstring_view LeadingBlanksRemoved(std::wstring_view S) {
  size_t i = S.find_first_not_of(L' ');
  return i == std::wstring_view::npos ? std::wstring_view() : S.substr(i);
}

std::wstring TrailingBlanksRemoved(std::wstring_view S) {
  size_t i = S.find_last_not_of(L' ');
  return std::wstring(i == std::wstring_view::npos ? std::wstring_view() : S.substr(0, i + 1));
}

// The text between an opening Quote and its closing one, doubled quotes made
// single; text after the closing quote is dropped.
std::wstring Dequoted(std::wstring_view S, wchar_t Quote) {
  std::wstring out;
  // S begins with the opening quote, so reading starts at 1. With " as Quote, "a""b"x gives a"b:
  // the pair adds one quote and ++i steps over its second half, then the single quote ends the
  // text.
  for (size_t i = 1; i < S.size(); ++i) {
    if (S[i] == Quote) {
      if (i + 1 < S.size() && S[i + 1] == Quote) {
        out += Quote;
        ++i;
      } else {
        break;
      }
    } else {
      out += S[i];
    }
  }
  return out;
}

}  // namespace

bool TextMatchesOption(std::wstring_view S, std::wstring_view Name) {
  // A longer S cannot be a beginning of Name. "comp" matches "compress", "compressed" does not.
  if (S.size() > Name.size()) return false;
  return AnsiLowerCase(S) == Name.substr(0, S.size());
}

bool ReadOptionValue(std::wstring& S, std::wstring_view Name) {
  size_t colon = S.find(L':');
  // Only the first colon splits, so a value may hold more of them: "dir:c:\x" leaves "c:\x". Text
  // that starts with the colon has an empty name, which matches.
  if (colon == std::wstring::npos || !TextMatchesOption(std::wstring_view(S).substr(0, colon), Name))
    return false;
  S.erase(0, colon + 1);
  return true;
}

std::wstring PeekNextItem(const std::wstring& S, wchar_t Sep) { return S.substr(0, S.find(Sep)); }

std::wstring CutNextItem(std::wstring& S, wchar_t Sep) {
  size_t p = S.find(Sep);
  std::wstring item = S.substr(0, p);
  // Without a separator p is npos and p + 1 would wrap to 0, erasing nothing; a caller looping
  // until S is empty would never end.
  S.erase(0, p == std::wstring::npos ? S.size() : p + 1);
  return item;
}

std::wstring CutNextQuotedItem(std::wstring& S, wchar_t Sep, wchar_t Quote) {
  S = std::wstring(LeadingBlanksRemoved(S));
  if (S.empty()) return {};
  if (S[0] != Quote) return CutNextItem(S, Sep);
  // A doubled quote flips this twice and so leaves it unchanged, which lets the scan treat pairs
  // and single quotes alike.
  bool inside = true;
  size_t p = 1;
  for (; p < S.size(); ++p) {
    if (S[p] == Quote)
      inside = !inside;
    else if (S[p] == Sep && !inside)
      break;
  }
  // Blanks between the closing quote and Sep are dropped first, so that an empty quoted item is
  // just two characters long and caught by the size test below.
  std::wstring item = TrailingBlanksRemoved(std::wstring_view(S).substr(0, p));
  S.erase(0, p < S.size() ? p + 1 : S.size());
  return item.size() <= 2 ? std::wstring() : Dequoted(item, Quote);
}

int64_t CutNextInt64(std::wstring& S, std::wstring_view Seps, bool& Error, int64_t Default) {
  S = std::wstring(LeadingBlanksRemoved(S));
  if (S.empty()) return Default;
  size_t p = S.find_first_of(Seps);
  std::wstring item = S.substr(0, p);
  S.erase(0, p == std::wstring::npos ? S.size() : p + 1);
  int64_t value = 0;
  if (!TryStrToInt64(item, value)) {
    // Error is set here but never cleared, so one flag can collect the result of several cuts. The
    // bad item has already left S, and the next call goes on behind it.
    Error = true;
    return Default;
  }
  return value;
}

int64_t CutNextInt64(std::wstring& S, wchar_t Sep, bool& Error, int64_t Default) {
  return CutNextInt64(S, std::wstring_view(&Sep, 1), Error, Default);
}

int64_t CutNextInt64(std::wstring& S, std::wstring_view Seps, int64_t Default) {
  bool error = false;
  return CutNextInt64(S, Seps, error, Default);
}

int64_t CutNextInt64(std::wstring& S, wchar_t Sep, int64_t Default) {
  bool error = false;
  return CutNextInt64(S, std::wstring_view(&Sep, 1), error, Default);
}

std::wstring SplitToLines(std::wstring S, wchar_t Sep, wchar_t Quote, int& Count) {
  std::wstring lines;
  Count = 0;
  bool first = true;
  while (!S.empty()) {
    std::wstring item = CutNextQuotedItem(S, Sep, Quote);
    if (!first) lines += L"\r\n";
    lines += item;
    // A separator at the very end adds no item, since S is empty by then: "a," counts 1. ",a" also
    // counts 1, though its text starts with a line break.
    if (!(first && item.empty())) ++Count;
    first = false;
  }
  return lines;
}

std::wstring FindEnclosedItem(std::wstring_view S, wchar_t Delim, int& Pos) {
  if (Pos < 1 || static_cast<size_t>(Pos) > S.size()) return {};
  size_t a = S.find(Delim, static_cast<size_t>(Pos - 1));
  if (a == std::wstring_view::npos) return {};
  size_t b = S.find(Delim, a + 1);
  if (b == std::wstring_view::npos) return {};
  // b is 0-based, so b + 1 is the second Delim's position and b + 2 the one after it. In "x%ab%y"
  // b is 4 and Pos becomes 6, the "y".
  Pos = static_cast<int>(b + 2);
  return std::wstring(S.substr(a, b - a + 1));
}

std::wstring QuoteIfContains(std::wstring_view S, std::wstring_view Chars) {
  if (S.empty()) return {};
  // An empty Chars asks for quoting in any case; it needs its own test because a search for no
  // characters finds nothing.
  if (!Chars.empty() && S.find_first_of(Chars) == std::wstring_view::npos) return std::wstring(S);
  std::wstring out = L"\"";
  for (wchar_t c : S) {
    if (c == L'"') out += c;
    out += c;
  }
  return out + L"\"";
}

std::wstring RemoveChars(std::wstring_view S, std::wstring_view Chars) {
  std::wstring out;
  for (wchar_t c : S)
    if (Chars.find(c) == std::wstring_view::npos) out += c;
  return out;
}

std::wstring RemoveSpaces(std::wstring_view S) { return RemoveChars(S, L" "); }

std::wstring ReplaceChar(std::wstring_view S, wchar_t OldCh, wchar_t NewCh) {
  std::wstring out(S);
  for (wchar_t& c : out)
    if (c == OldCh) c = NewCh;
  return out;
}

std::wstring RepeatChar(wchar_t Ch, uint8_t Count) { return std::wstring(Count, Ch); }

std::wstring TrimLeftChar(std::wstring_view S, wchar_t Ch) {
  size_t i = S.find_first_not_of(Ch);
  return i == std::wstring_view::npos ? std::wstring() : std::wstring(S.substr(i));
}

std::wstring TrimRightChar(std::wstring_view S, wchar_t Ch) {
  size_t i = S.find_last_not_of(Ch);
  return i == std::wstring_view::npos ? std::wstring() : std::wstring(S.substr(0, i + 1));
}

std::wstring ChangeCase(std::wstring_view S, TTextChange Mode) {
  switch (Mode) {
    case tcLower:
      return AnsiLowerCase(S);
    case tcUpper:
      return AnsiUpperCase(S);
    default:
      return std::wstring(S);
  }
}

bool IsEmptyStr(std::wstring_view S) { return S.empty(); }

int TextPos(std::wstring_view SubStr, std::wstring_view S) { return TextPosEx(SubStr, S, 1); }

int TextPosEx(std::wstring_view SubStr, std::wstring_view S, int Offset) {
  if (SubStr.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size()) return 0;
  // Both texts are upper-cased to ignore case. Offset 3 starts at index 2, and the result counts
  // from the start of S, not from Offset.
  size_t p = AnsiUpperCase(S).find(AnsiUpperCase(SubStr), static_cast<size_t>(Offset - 1));
  return p == std::wstring::npos ? 0 : static_cast<int>(p + 1);
}
