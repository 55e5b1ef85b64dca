/*
 * Decides whether a name passes a mask list or a regular expression. SetFilter takes its text for
 * whichever kind FRegExp selects at that moment, so the kind has to be set first; the other kind's
 * text stays stored. ParseMask turns FMask and FSep into FItems and FAllMode and has to run after
 * either changes. MatchesFilter tests against these items or searches with the base class, then
 * applies the mode.
 */
#include "copyengine/TextFilter.h"

namespace {

// Takes the text before the first Sep off S (all of S when there is none).
std::wstring_view CutFilterItem(std::wstring_view& S, wchar_t Sep) {
  size_t p = S.find(Sep);
  std::wstring_view item = S.substr(0, p);
  S = p == std::wstring_view::npos ? std::wstring_view() : S.substr(p + 1);
  return item;
}

// True when there is a dot after the last path delimiter.
bool HasExtension(std::wstring_view Name) {
  // The last delimiter of any kind decides: in "a.b\c" it is the backslash, so the dot before it
  // does not count.
  size_t p = Name.find_last_of(L".\\/:");
  return p != std::wstring_view::npos && Name[p] == L'.';
}

}  // namespace

TTextFilter::TTextFilter(bool AIsFileFilter, bool AIgnoreCase)
    : TPcreRegex(AIgnoreCase), FIsFileFilter(AIsFileFilter) {
  SetRegEx(L".");
  Reset();
}

void TTextFilter::Reset() {
  FLastError.clear();
  FRegExp = false;
  FMode = fmOff;
  FMask = L"*";
  ParseMask();
}

void TTextFilter::Assign(const TTextFilter& AFilter) {
  if (&AFilter == this) return;
  FLastError.clear();
  FRegExp = AFilter.FRegExp;
  FMode = AFilter.FMode;
  FMask = AFilter.FMask;
  FSep = AFilter.FSep;
  ParseMask();
  // A copied regular filter must test with the same expression.
  try {
    SetRegEx(AFilter.RegEx());
  } catch (const ERegexError&) {
    // The source may hold an expression that does not compile, since the base class keeps its
    // text; falling back to "." leaves this object with one it can search with.
    SetRegEx(L".");
  }
}

void TTextFilter::SetSeparator(wchar_t Value) {
  if (Value == FSep) return;
  FSep = Value;
  ParseMask();
}

std::wstring TTextFilter::Filter() const { return FRegExp ? RegEx() : FMask; }

bool TTextFilter::ParseMask() {
  FItems.clear();
  std::wstring_view rest = FMask;
  FAllMode = !rest.empty() && rest.front() == L'+';
  if (FAllMode) rest.remove_prefix(1);
  bool ok = true;
  // Text after the last separator counts only when there is some: "a|" gives one item, "|a" an
  // empty item and then "a".
  while (!rest.empty()) {
    std::wstring_view text = CutFilterItem(rest, FSep);
    TItem item;
    if (text.empty()) {
      item.Empty = true;
      FItems.push_back(std::move(item));
      continue;
    }
    if (text.front() == L'!') {
      item.Negated = true;
      text.remove_prefix(1);
    }
    item.EndsWithDot = !text.empty() && text.back() == L'.';
    try {
      item.Mask.emplace(text);
    } catch (const EMaskError&) {
      ok = false;
    }
    FItems.push_back(std::move(item));
  }
  return ok;
}

void TTextFilter::SetFilter(const std::wstring& Value) {
  FLastError.clear();
  if (FRegExp) {
    if (Value.empty()) {
      SetRegEx(L".");
      return;
    }
    try {
      SetRegEx(Value);
      // A trial search brings out failures that show only when matching, while the caller can
      // still be told.
      Match(L"xyz");
    } catch (const ERegexError&) {
      SetRegEx(L".");
      throw EFilterError(L"Illegal regular expression!");
    }
    return;
  }
  if (Value.empty()) {
    FMask = L"*";
  } else if (FIsFileFilter) {
    // Items are cut and joined again; a trailing separator is dropped, an
    // empty item becomes ".*".
    std::wstring_view rest = Value;
    std::wstring rebuilt;
    // For example, "readme||*.txt|" becomes "readme.*|.*|*.txt".
    for (bool first = true; !rest.empty(); first = false) {
      std::wstring_view item = CutFilterItem(rest, FSep);
      if (!first) rebuilt += FSep;
      rebuilt += item;
      if (!HasExtension(item)) rebuilt += L".*";
    }
    FMask = rebuilt;
  } else {
    FMask = Value;
  }
  if (!ParseMask()) {
    FMask = L"*";
    ParseMask();
    throw EFilterError(L"Illegal mask!");
  }
}

bool TTextFilter::MatchesFilter(std::wstring_view AText) const {
  if (FMode == fmOff) return true;
  bool result = true;
  if (FRegExp) {
    try {
      result = Match(AText);
    } catch (const ERegexError& e) {
      // Returned directly, so exclude mode does not turn this answer round.
      return Undecided(AText, e);
    }
  } else {
    std::wstring name = FoldCase(AText);
    // For a file filter, items ending with "." see a name without extension
    // as "name.", so that "*." matches it.
    std::wstring dotted;
    if (FIsFileFilter && !HasExtension(name)) dotted = name + L".";
    // With "+*.txt|!a*" the name "abc.txt" matches the first item and the result stays true; the
    // negated second item makes it false, which differs from FAllMode and ends the loop.
    for (const TItem& item : FItems) {
      if (!item.Empty) {
        const std::wstring& subject = item.EndsWithDot && !dotted.empty() ? dotted : name;
        bool r = item.Mask && item.Mask->MatchesFolded(subject);
        if (item.Negated) r = !r;
        result = FAllMode ? result && r : r;
      }
      if (result != FAllMode) break;
    }
  }
  return FMode == fmExclude ? !result : result;
}

bool TTextFilter::Undecided(std::wstring_view AText, const ERegexError& E) const {
  if (FLastError.empty()) {
    FLastError = L"The regular expression \"" + RegEx() + L"\" cannot decide on \"" + std::wstring(AText) +
                 L"\" (" + E.Message + L"); such names are taken";
    if (OnError) OnError(*this, FLastError);
  }
  return true;
}
