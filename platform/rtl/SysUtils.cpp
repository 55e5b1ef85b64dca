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
