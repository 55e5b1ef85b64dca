// Number texts of the number edits and the byte-size display.
//
// Grouping only ever separates digits: a sign and the blanks of a padded
// width stay in front of the first group.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum TNumMode { nmDecimal, nmHex, nmOctal, nmBin, nmZeroDec };

// Decimal text with leading zeros to at least Digits digits.
std::wstring ZeroPaddedStr(int Digits, int64_t Value);
// Digits 0: plain decimal; else right-aligned with blanks to abs(Digits)
// characters, and for negative Digits the digits grouped by threes with the
// locale's thousands separator.
std::wstring IntToStrWidth(int Digits, int64_t Value);
std::wstring PadLeftChar(std::wstring_view S, wchar_t Ch, int Len);
// Ch inserted every GroupSize characters counted from the right.
std::wstring InsertGroupChar(std::wstring_view S, int GroupSize, wchar_t Ch);
std::wstring IntToDecGrouped(int64_t Value, int Digits, int GroupSize, bool ZeroPad);
std::wstring IntToHexGrouped(int64_t Value, int Digits, int GroupSize);
std::wstring IntToOctGrouped(uint32_t Value, int Digits, int GroupSize);
std::wstring IntToBinGrouped(uint32_t Value, int Digits, int GroupSize);

// Optional "-", optional "$" (hex), "%" (octal) or "!" (binary); blanks are
// ignored. The raising forms raise EConvertError.
bool TryHexToInt64(std::wstring_view S, int64_t& Value);
int64_t HexToInt64(std::wstring_view S);
bool TryOctToInt64(std::wstring_view S, int64_t& Value);
int64_t OctToInt64(std::wstring_view S);
bool TryBinToInt64(std::wstring_view S, int64_t& Value);
int64_t BinToInt64(std::wstring_view S);

// Whether Value shown with Decimals places (1 or 2) is near an integer.
bool IsNearInteger(int Decimals, double Value);
// "1023 B", "1.50 KiB", "2 GiB", ... (Decimal: units of 1000); the locale's
// decimal separator unless DecimalSeparator is not L'\0'.
std::wstring FormatByteSize(bool Decimal, bool TrimZeros, wchar_t DecimalSeparator, int64_t Size);
