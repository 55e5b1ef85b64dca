// Short secrets (passwords) kept as printable text in settings and task
// files. The secret gets a length prefix and random padding to a fixed size,
// is encrypted as one TEncryption stream under the suite key and written in
// Base-85 (characters "!" to "u", "z" for four zero bytes):
//
//   prefix   n + 33 for n = 1..222, else two bytes n div 256, n mod 256
//   secret   n bytes
//   padding  Len - n - 1 random characters "!" to "`" (none when not positive)
//
// With Len 64 and the suite key (key mode 1) a text is 105 characters, or
// 107 for a secret of exactly 64 bytes. The format and the key are shared
// with the other programs of the suite: change neither.
#pragma once
#include "platform/rtl/SysUtils.h"
#include <cstdint>
#include <string>

// Bytes a secret may have in the text (every caller passes this as Len).
constexpr int SecretLen = 64;

// The stored form of the suite key; DescrambleKey turns it into the key.
extern const char SuiteKeyText[];

// A secret the text cannot keep unaltered.
class ESecretError : public Exception {
 public:
  using Exception::Exception;
};

// The point of entry of a secret: converts it to the ANSI code page
// (CodePage 0: the process's) and raises ESecretError when a character has
// no place there or the result is longer than SecretLen bytes.
std::string SecretToAnsi(const std::wstring& Secret, unsigned CodePage = 0);

// The text of S; empty for an empty S. Raises ESecretError when S is longer
// than Len bytes (it would be cut).
std::string EncryptString(const std::string& Key, const std::string& S, int Len);
// The secret of a text made by EncryptString with the same key; empty for an
// empty, damaged or foreign text.
std::string DecryptString(const std::string& Key, const std::string& Text);

// The steps behind the two: Padded is the secret with its padding, N the
// length of the secret alone. An empty key leaves the record unencrypted.
std::string EncryptToText(const std::string& Key, const std::string& Padded, int N);
// The plain record of a text (prefix, secret, padding); false when the text
// is not Base-85 or does not decrypt.
bool DecryptFromText(const std::string& Key, const std::string& Text, std::string& Record);

// One group: Count (1-4) bytes give Count + 1 digits, a full group of zeros
// gives "z".
void EncodeBase85Group(const uint8_t* Group, int Count, std::string& Out);
// Count (2-5) digits give Count - 1 bytes; false for characters outside
// "!".."u" or a value beyond 32 bits.
bool DecodeBase85Group(const char* Digits, int Count, std::string& Out);

// The key from its stored form of 48 hexadecimal digits; empty for an empty
// or malformed text.
std::string DescrambleKey(const std::string& HexText);
