// Hex texts and byte strings for the tests.
#pragma once
#include <cstdint>
#include <string>

namespace testbytes {

inline std::string FromHex(const std::string& Hex) {
  std::string Out;
  for (size_t I = 0; I + 1 < Hex.size(); I += 2) Out += static_cast<char>(std::stoi(Hex.substr(I, 2), nullptr, 16));
  return Out;
}

inline std::string ToHex(const void* Data, size_t Len) {
  static const char Digits[] = "0123456789abcdef";
  const uint8_t* P = static_cast<const uint8_t*>(Data);
  std::string Out;
  for (size_t I = 0; I < Len; ++I) {
    Out += Digits[P[I] >> 4];
    Out += Digits[P[I] & 15];
  }
  return Out;
}

inline std::string ToHex(const std::string& S) { return ToHex(S.data(), S.size()); }

// Bytes that do not repeat within a block (a counter mixed by a small LCG).
inline std::string Pattern(size_t Len, uint32_t Seed = 1) {
  std::string Out(Len, '\0');
  for (size_t I = 0; I < Len; ++I) {
    Seed = Seed * 1103515245u + 12345u;
    Out[I] = static_cast<char>(Seed >> 16);
  }
  return Out;
}

}  // namespace testbytes
