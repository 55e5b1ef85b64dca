// Texts for system error codes and formatting that never raises.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The system's message for ErrorCode followed by " (0x0000000N)"; "Error code
// = 0x0000000N" when the system has no message for it. Before Windows Vista
// the text is chosen by the facility of the code.
std::wstring SystemErrorText(uint32_t ErrorCode);

// Format(Fmt, Args); when the arguments do not fit the format, the
// translated "Format error: " followed by Fmt. Never raises a runtime error.
std::wstring SafeFormat(std::wstring_view Fmt, std::initializer_list<TVarRec> Args);
std::wstring SafeFormat(std::wstring_view Fmt, const std::vector<TVarRec>& Args);
