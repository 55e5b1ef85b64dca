/*
 * Compiles a regular expression with PCRE2 and searches subjects for it. SetRegEx builds a block
 * of code and match data and installs it only once both exist; Match needs that block and raises
 * without it. The block's destructor releases whichever parts were created, so a failure halfway
 * leaks nothing.
 */
#include "copyengine/PcreRegex.h"
#include <pcre2.h>

struct TPcreRegex::TCompiled {
  pcre2_code* Code = nullptr;
  pcre2_match_data* MatchData = nullptr;
  ~TCompiled() {
    if (MatchData) pcre2_match_data_free(MatchData);
    if (Code) pcre2_code_free(Code);
  }
};

namespace {

std::wstring ErrorText(int Code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(Code, buf, sizeof buf / sizeof buf[0]);
  if (n < 0) return L"PCRE2 error " + std::to_wstring(Code);
  return std::wstring(reinterpret_cast<const wchar_t*>(buf), static_cast<size_t>(n));
}

}  // namespace

TPcreRegex::TPcreRegex(bool Caseless) : FCaseless(Caseless) {}

TPcreRegex::~TPcreRegex() = default;

void TPcreRegex::SetRegEx(const std::wstring& Value) {
  // Dropping the old block first means a failed compile leaves Match raising instead of searching
  // with the previous expression, while RegEx() already returns the rejected text.
  FCompiled.reset();
  FRegEx = Value;
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (FCaseless ? PCRE2_CASELESS : 0);
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto compiled = std::make_unique<TCompiled>();
  compiled->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Value.c_str()), Value.size(), options,
                                 &error, &offset, nullptr);
  if (!compiled->Code)
    throw ERegexError(ErrorText(error) + L" at offset " + std::to_wstring(offset) + L" of \"" + Value + L"\"");
  compiled->MatchData = pcre2_match_data_create_from_pattern(compiled->Code, nullptr);
  if (!compiled->MatchData) throw ERegexError(L"Out of memory for a regular expression");
  FCompiled = std::move(compiled);
}

bool TPcreRegex::Match(std::wstring_view Subject) const {
  if (!FCompiled) throw ERegexError(L"No valid regular expression");
  static const wchar_t empty[] = L"";
  // An empty view may carry a null pointer, so a real empty string goes to PCRE2.
  const wchar_t* s = Subject.empty() ? empty : Subject.data();
  int rc = pcre2_match(FCompiled->Code, reinterpret_cast<PCRE2_SPTR>(s), Subject.size(), 0, 0,
                       FCompiled->MatchData, nullptr);
  if (rc >= 0) return true;
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  throw ERegexError(ErrorText(rc));
}
