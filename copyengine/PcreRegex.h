// A compiled regular expression over PCRE2 with 16-bit code units, so that
// subjects are our UTF-16 strings as they are. Expressions are compiled as
// UTF with invalid UTF-16 in a subject (a lone surrogate in a file name)
// simply never matching; Caseless adds Unicode case folding.
//
// One object serves one thread at a time: matching reuses a match block.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"
#include <memory>
#include <string>
#include <string_view>

class ERegexError : public Exception {
 public:
  using Exception::Exception;
};

class TPcreRegex {
 public:
  explicit TPcreRegex(bool Caseless = false);
  virtual ~TPcreRegex();
  TPcreRegex(const TPcreRegex&) = delete;
  TPcreRegex& operator=(const TPcreRegex&) = delete;

  const std::wstring& RegEx() const { return FRegEx; }
  // Compiles Value. When it does not compile, ERegexError is raised with
  // PCRE's message and the object holds no expression (Match raises).
  void SetRegEx(const std::wstring& Value);
  bool Caseless() const { return FCaseless; }

  // Searches the expression anywhere in Subject. Raises ERegexError when
  // there is no compiled expression or matching fails (a resource limit).
  bool Match(std::wstring_view Subject) const;

 private:
  struct TCompiled;
  bool FCaseless;
  std::wstring FRegEx;
  std::unique_ptr<TCompiled> FCompiled;
};
