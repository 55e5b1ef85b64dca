#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/StrConv.h"

const char* Exception::what() const noexcept {
  try {
    what_ = WideToUtf8(Message);
  } catch (...) {
    return "exception";
  }
  return what_.c_str();
}

int AnsiCompareText(std::wstring_view S1, std::wstring_view S2) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, S1.data(), static_cast<int>(S1.size()),
                        S2.data(), static_cast<int>(S2.size())) - CSTR_EQUAL;
}

bool AnsiSameText(std::wstring_view S1, std::wstring_view S2) { return AnsiCompareText(S1, S2) == 0; }
