/*
 * Builds display text for system error codes and formats strings so that a runtime formatting
 * error becomes text. SystemErrorText asks the system for a message and appends the code in hex
 * through SafeFormat. Both SafeFormat overloads end in the vector one, which catches the error.
 */
#include "platform/rtl/Win.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/WinApiUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Streams.h"

namespace {

std::wstring HexCode(std::wstring_view Fmt, uint32_t Code) { return SafeFormat(Fmt, {Code}); }

}  // namespace

std::wstring SystemErrorText(uint32_t ErrorCode) {
  if (IsVistaOrLater()) {
    std::wstring s = SystemMessage(ErrorCode);
    if (s.empty()) return LoadResString(L"Error code") + HexCode(L" = 0x%.8x", ErrorCode);
    return s + HexCode(L" (0x%.8x)", ErrorCode);
  }
  std::wstring s;
  // Bits 16 to 26 select the text: 0x80070005 gives 7, so the message of its low word, 5, is
  // looked up.
  switch ((ErrorCode >> 16) & 0x7FF) {
    case 0:
    case 7:
      s = SystemMessage(ErrorCode & 0xFFFF);
      break;
    case 1:
      s = LoadResString(L"Remote procedure call error");
      break;
    case 2:
      s = LoadResString(L"Dispatch error");
      break;
    case 3:
      s = LoadResString(L"Storage error");
      break;
    case 8:
      s = LoadResString(L"Windows error");
      break;
    case 128:
      s = LoadResString(L"Error in SHFileOperation");
      break;
    case 129:
      s = LoadResString(L"ShellExecute error");
      break;
    default:
      s = LoadResString(L"Unknown system error code");
  }
  return s + HexCode(L" (0x%.8x)", ErrorCode);
}

std::wstring SafeFormat(std::wstring_view Fmt, const std::vector<TVarRec>& Args) {
  try {
    return Format(Fmt, Args);
  } catch (const Exception&) {
    return LoadResString(L"Format error: ") + std::wstring(Fmt);
  }
}

std::wstring SafeFormat(std::wstring_view Fmt, std::initializer_list<TVarRec> Args) {
  return SafeFormat(Fmt, std::vector<TVarRec>(Args));
}
