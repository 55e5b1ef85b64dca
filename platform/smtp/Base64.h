// Base64 (RFC 4648) for SASL exchanges and MIME bodies.
#pragma once
#include <string>
#include <string_view>

namespace smtp {

// LineLength 0: one line; otherwise CR LF after every LineLength characters
// (a multiple of 4) and after the last line.
std::string Base64Encode(std::string_view Data, size_t LineLength = 0);
// Strict: only the alphabet, padding at the end and nothing else; false
// (Out unchanged) for anything malformed.
bool Base64Decode(std::string_view Text, std::string& Out);

}  // namespace smtp
