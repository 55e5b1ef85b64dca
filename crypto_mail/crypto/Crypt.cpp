/*
 * Turns a short secret into printable text and back. EncryptString pads the secret, EncryptToText
 * adds the length prefix, encrypts the record and writes it in groups of Base-85; DecryptFromText
 * and DecryptString undo these steps in reverse. Both directions must agree on the key and on the
 * prefix rule, as the text itself names neither. Buffers that held plain data are overwritten
 * along the way, and DescrambleKey supplies a key from its stored digits.
 */
#include "crypto_mail/crypto/Crypt.h"
#include "crypto_mail/crypto/AesLib.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/Streams.h"
#include <algorithm>

// 48 hexadecimal digits; see DescrambleKey.
const char SuiteKeyText[] = "DCC7F982569099DF34D5D6CECBD3CD7215E483B87F80FCD7";

namespace {

constexpr uint8_t KeyXor = 0xA7;
constexpr int RecordBufSize = 4096;
// Its high byte is 31, which stays below the 34 to 255 of one-byte prefixes; so the first byte
// alone tells the reader which form follows.
constexpr int MaxPrefixed = 8191;  // largest length the prefix can hold

// Overwrites the bytes but keeps the length, so a wiped string is not empty.
void Wipe(std::string& S) {
  if (!S.empty()) SecureZeroMemory(S.data(), S.size());
}

void Wipe(TMemoryStream& M) {
  if (M.Size() > 0) SecureZeroMemory(M.Memory(), static_cast<size_t>(M.Size()));
}

}  // namespace

std::string SecretToAnsi(const std::wstring& Secret, unsigned CodePage) {
  std::string Result = WideToAnsi(Secret, CodePage);
  // A character that the code page cannot hold does not survive the way there and back, so
  // comparing both ends finds it.
  std::wstring Back = AnsiToWide(Result, CodePage);
  const bool Same = Back == Secret;
  SecureZeroMemory(Back.data(), Back.size() * sizeof(wchar_t));
  if (!Same) {
    Wipe(Result);
    throw ESecretError(L"The password contains characters that cannot be stored. "
                       L"Use only characters of the system code page.");
  }
  // Counts bytes, not characters: in a multi-byte code page fewer than 64 characters can already
  // be too long.
  if (Result.size() > static_cast<size_t>(SecretLen)) {
    Wipe(Result);
    throw ESecretError(L"The password is too long: at most 64 bytes can be stored.");
  }
  return Result;
}

void EncodeBase85Group(const uint8_t* Group, int Count, std::string& Out) {
  uint32_t Value = 0;
  // Big-endian, with missing bytes taken as zero. The single byte 0x41 gives 0x41000000, whose
  // first two digits are 20 and 75, written as "5l".
  for (int I = 0; I < 4; ++I) Value = Value << 8 | (I < Count ? Group[I] : 0);
  // A short group of zeros must keep its digits, since "z" stands for four bytes: one zero byte
  // becomes "!!".
  if (Count == 4 && Value == 0) {
    Out += 'z';
    return;
  }
  char Digits[5];
  for (int I = 4; I >= 0; --I) {
    Digits[I] = static_cast<char>(Value % 85 + 33);
    Value /= 85;
  }
  Out.append(Digits, Count + 1);
}

bool DecodeBase85Group(const char* Digits, int Count, std::string& Out) {
  if (Count < 2 || Count > 5) return false;
  uint64_t Value = 0;
  for (int I = 0; I < 5; ++I) {
    // Missing digits count as the highest one, which makes up for the digits cut off by the
    // encoder. "5l" is read as "5luuu", 0x41028C2F, and its top byte is 0x41 again.
    const char C = I < Count ? Digits[I] : 'u';
    if (C < '!' || C > 'u') return false;
    Value = Value * 85 + static_cast<uint64_t>(C - 33);
  }
  // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits hold, hence the 64-bit sum. Nothing
  // has been appended to Out yet.
  if (Value > 0xFFFFFFFFu) return false;
  for (int I = 0; I < Count - 1; ++I) Out += static_cast<char>(Value >> (24 - 8 * I));
  return true;
}

std::string EncryptToText(const std::string& Key, const std::string& Padded, int N) {
  std::string Record;
  // 222 is the last length that fits one byte (222 + 33 = 255). A length of 300 is written as the
  // bytes 1 and 44.
  if (N <= 222) {
    Record += static_cast<char>(N + 33);
  } else {
    Record += static_cast<char>(N / 256);
    Record += static_cast<char>(N % 256);
  }
  Record += Padded;

  std::string Data;
  if (Key.empty()) {
    Data.swap(Record);
  } else {
    TMemoryStream Plain, Encrypted;
    Plain.WriteBuffer(Record.data(), static_cast<int32_t>(Record.size()));
    // EncryptStream reads from the current position, which the write left at the end.
    Plain.SetPosition(0);
    Wipe(Record);
    // Mode 0 chooses the key mode by the length of Key. DecryptFromText does the same, so both
    // sides arrive at the same mode.
    TEncryption Enc(Key, 0, RecordBufSize);
    const bool Ok = Enc.EncryptStream(Plain, Encrypted, false);
    Wipe(Plain);
    if (!Ok) throw ESecretError(L"The password could not be encrypted.");
    Data.assign(reinterpret_cast<const char*>(Encrypted.Memory()), static_cast<size_t>(Encrypted.Size()));
  }

  std::string Text;
  Text.reserve(Data.size() / 4 * 5 + 5);
  const uint8_t* P = reinterpret_cast<const uint8_t*>(Data.data());
  for (size_t I = 0; I < Data.size(); I += 4)
    EncodeBase85Group(P + I, static_cast<int>(std::min<size_t>(4, Data.size() - I)), Text);
  // With an empty key this is the plain record.
  Wipe(Data);
  return Text;
}

std::string EncryptString(const std::string& Key, const std::string& S, int Len) {
  if (S.empty()) return {};
  if (S.size() > static_cast<size_t>(std::max(Len, 0)) || S.size() > static_cast<size_t>(MaxPrefixed))
    throw ESecretError(L"The password is too long to be stored.");
  const int N = static_cast<int>(S.size());
  std::string Padded = S;
  // With Len 64, a secret of 10 bytes gets 53 of padding: 1 + 10 + 53 = 64. Secrets of 1 to 63
  // bytes thus give texts of equal length, unless "z" shortens a group.
  if (Len - N - 1 > 0) {
    std::string Pad(static_cast<size_t>(Len - N - 1), '\0');
    SystemEntropy(Pad.data(), static_cast<unsigned>(Pad.size()));
    // Six bits give 64 equally likely characters, codes 33 to 96.
    for (char& C : Pad) C = static_cast<char>(33 + (static_cast<uint8_t>(C) & 63));
    Padded += Pad;
  }
  std::string Text = EncryptToText(Key, Padded, N);
  Wipe(Padded);
  return Text;
}

bool DecryptFromText(const std::string& Key, const std::string& Text, std::string& Record) {
  Record.clear();
  std::string Data;
  for (size_t I = 0; I < Text.size();) {
    // Valid only where a group starts; inside one, DecodeBase85Group refuses "z" because it lies
    // above "u".
    if (Text[I] == 'z') {
      Data.append(4, '\0');
      ++I;
      continue;
    }
    const size_t Count = std::min<size_t>(5, Text.size() - I);
    if (!DecodeBase85Group(Text.data() + I, static_cast<int>(Count), Data)) return false;
    I += Count;
  }
  if (Key.empty()) {
    Record.swap(Data);
    return true;
  }
  TMemoryStream Encrypted, Plain;
  Encrypted.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
  Encrypted.SetPosition(0);
  TEncryption Enc(Key, 0, RecordBufSize);
  const bool Ok = Enc.DecryptStream(Encrypted, &Plain, Encrypted.Size(), false);
  // Record is filled only after the trailer matched; otherwise it stays empty.
  if (Ok) Record.assign(reinterpret_cast<const char*>(Plain.Memory()), static_cast<size_t>(Plain.Size()));
  Wipe(Plain);
  return Ok;
}

std::string DecryptString(const std::string& Key, const std::string& Text) {
  if (Text.empty()) return {};
  std::string Record;
  if (!DecryptFromText(Key, Text, Record) || Record.empty()) return {};
  const uint8_t B = static_cast<uint8_t>(Record[0]);
  size_t Start = 1, N;
  if (B <= 32) {
    N = B * 256u + (Record.size() > 1 ? static_cast<uint8_t>(Record[1]) : 0u);
    Start = 2;
  } else {
    N = B - 33u;
  }
  // The check keeps substr from throwing on a record that ends within its prefix. An N beyond the
  // end is cut to what is there.
  std::string Result = Start < Record.size() ? Record.substr(Start, N) : std::string();
  Wipe(Record);
  return Result;
}

std::string DescrambleKey(const std::string& HexText) {
  if (HexText.size() != 48) return {};
  uint8_t Bytes[24];
  for (int I = 0; I < 24; ++I) {
    int Byte = 0;
    for (int J = 0; J < 2; ++J) {
      const char C = HexText[2 * I + J];
      int Digit;
      if (C >= '0' && C <= '9')
        Digit = C - '0';
      else if (C >= 'A' && C <= 'F')
        Digit = C - 'A' + 10;
      else if (C >= 'a' && C <= 'f')
        Digit = C - 'a' + 10;
      else
        return {};
      Byte = Byte << 4 | Digit;
    }
    Bytes[I] = static_cast<uint8_t>(Byte ^ KeyXor);
  }
  uint8_t Values[12];
  for (int J = 0; J < 12; ++J) {
    // Each pair of bytes yields one value: even places join the two low halves, odd places the two
    // high ones. A = 0x12 and B = 0x34 give 0x42 at an even place and 0x13 at an odd one.
    const uint8_t A = Bytes[2 * J], B = Bytes[2 * J + 1];
    Values[J] = J % 2 == 0 ? static_cast<uint8_t>((B & 0x0F) << 4 | (A & 0x0F))
                           : static_cast<uint8_t>((A & 0xF0) | (B >> 4));
  }
  // The first value is the key's length, limited to the 11 values that follow it.
  const int L = std::min<int>(Values[0], 11);
  std::string Key(reinterpret_cast<const char*>(Values + 1), static_cast<size_t>(L));
  SecureZeroMemory(Bytes, sizeof(Bytes));
  SecureZeroMemory(Values, sizeof(Values));
  return Key;
}
