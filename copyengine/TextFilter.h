// The name filter: a file or folder name passes when it matches a list of
// wildcard masks or one regular expression (include), when it does not
// (exclude), or always (off).
//
// Mask list: items separated by Separator ("|"), each a mask of
// WildcardMatch.h, always compared without regard to case; an item
// beginning with "!" is negated; a list beginning with "+" needs every item
// to match, otherwise one matching item suffices. The result starts true;
// items are tested in turn, each setting it (any-mode) or and-ed into it
// (all-mode), and testing stops once it differs from all-mode: at the first
// failing item in all-mode, at the first matching one in any-mode. An empty
// item leaves the result as it is, so in any-mode a list that begins with
// the separator stops at once and lets everything pass.
//
// A file filter gives every item without extension ".*" when it is set
// ("readme" means "readme.*"); an empty item too, so that "|*.txt" becomes
// ".*|*.txt" and has no empty item left. An item that ends with "." tests a
// name without extension with a "." appended, so that "*." passes
// "README"; "readme" (stored as "readme.*") passes "README.txt", not
// "README", as the main program reads the same list.
//
// A regular expression that cannot decide on a name (PCRE2 stops at its match
// or depth limit) lets the name pass in either mode: a backup takes a name
// too many rather than silently leaving one out. The first such failure
// after the filter was set is kept in LastError and reported to OnError.
//
// The filter is itself the compiled expression (the base class). The mask
// list is cut and compiled when it is set, not for every name.
#pragma once
#include "copyengine/PcreRegex.h"
#include "copyengine/WildcardMatch.h"
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum TFilterMode { fmOff, fmInclude, fmExclude };

class EFilterError : public Exception {
 public:
  using Exception::Exception;
};

class TTextFilter;
using TFilterErrorEvent = std::function<void(const TTextFilter& Sender, const std::wstring& Message)>;

class TTextFilter : public TPcreRegex {
 public:
  // AIgnoreCase makes the regular expression caseless; masks always are.
  TTextFilter(bool AIsFileFilter, bool AIgnoreCase);

  // Mask list, mode off, mask "*".
  void Reset();
  // Copies Regular, Mode, the mask list, the separator and the expression.
  void Assign(const TTextFilter& AFilter);
  // True when AText passes; also when the expression cannot decide on it.
  bool MatchesFilter(std::wstring_view AText) const;
  // The first failure to decide since the filter was set, reset or
  // assigned; empty when there was none.
  const std::wstring& LastError() const { return FLastError; }
  // Called with LastError when it is set, so once per filter text.
  TFilterErrorEvent OnError;

  // The expression when Regular, else the mask list.
  std::wstring Filter() const;
  // Raises EFilterError ("Illegal regular expression!", "Illegal mask!") for
  // an invalid value and leaves the filter letting everything through ("."
  // or "*"); Mode and Regular stay as they were.
  void SetFilter(const std::wstring& Value);

  TFilterMode Mode() const { return FMode; }
  void SetMode(TFilterMode Value) { FMode = Value; }
  bool Regular() const { return FRegExp; }
  void SetRegular(bool Value) { FRegExp = Value; }
  bool IsFileFilter() const { return FIsFileFilter; }
  // "." for a regular expression, "*" for a mask list.
  std::wstring MatchAll() const { return FRegExp ? L"." : L"*"; }
  wchar_t Separator() const { return FSep; }
  void SetSeparator(wchar_t Value);

 private:
  struct TItem {
    bool Empty = false;  // changes nothing
    bool Negated = false;
    bool EndsWithDot = false;  // a name without extension is tested as "name."
    std::optional<TWildcardMask> Mask; // none: malformed, never matches
  };
  // Cuts FMask at the separator and compiles its items; false when one of
  // them is malformed.
  bool ParseMask();
  // The answer for a name the expression cannot decide; reports the first.
  bool Undecided(std::wstring_view AText, const ERegexError& E) const;

  bool FRegExp = false;
  bool FIsFileFilter;
  TFilterMode FMode = fmOff;
  std::wstring FMask;
  wchar_t FSep = L'|';
  bool FAllMode = false;
  std::vector<TItem> FItems;
  mutable std::wstring FLastError;
};
