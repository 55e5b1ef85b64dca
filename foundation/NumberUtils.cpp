/*
 * Turns integers into padded or grouped text and back, and byte counts into short texts with a
 * unit. The decimal functions go through Compose, which handles sign, grouping and width; the
 * hexadecimal, octal and binary ones use InBase and then InsertGroupChar. The parsers share
 * TryParse, which drops blanks, so grouped output can be read back. They come in pairs: one
 * returns false for bad input, the other raises EConvertError.
 */
#include "platform/rtl/Win.h"
#include "foundation/NumberUtils.h"
#include "foundation/StringUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstdlib>

namespace {

// Decimal digits of |Value| (the most negative value included).
std::wstring Magnitude(int64_t Value) {
  // Negated as unsigned, because the most negative value has no positive int64_t counterpart.
  uint64_t u = Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  return UIntToStr(u);
}

// Sign, digits grouped, then blanks in front up to Width characters of sign
// and digits.
std::wstring Compose(int64_t Value, std::wstring Digits, int Width, int GroupSize, wchar_t GroupCh) {
  std::wstring sign = Value < 0 ? L"-" : L"";
  // Group characters do not count towards Width: -1234567 has length 8 here, and grouping makes it
  // longer without taking blanks away.
  int len = static_cast<int>(sign.size() + Digits.size());
  std::wstring grouped = GroupCh ? InsertGroupChar(Digits, GroupSize, GroupCh) : Digits;
  return std::wstring(len < Width ? Width - len : 0, L' ') + sign + grouped;
}

std::wstring InBase(uint64_t Value, unsigned Base, int Digits) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring out;
  // The body runs at least once, so 0 gives "0" and not an empty text.
  do {
    out.insert(out.begin(), kDigits[Value % Base]);
    Value /= Base;
  } while (Value);
  return PadLeftChar(out, L'0', Digits);
}

// Optional "-", optional Prefix, then digits of Base; blanks anywhere.
bool TryParse(std::wstring_view S, unsigned Base, wchar_t Prefix, int64_t& Value) {
  std::wstring t = RemoveSpaces(S);
  size_t i = 0;
  bool negative = i < t.size() && t[i] == L'-';
  if (negative) ++i;
  // The prefix comes after the sign: "-$1F" is -31. A lone "-" or "$" has no digits and fails
  // below.
  if (i < t.size() && t[i] == Prefix) ++i;
  if (i >= t.size()) return false;
  uint64_t v = 0;
  for (; i < t.size(); ++i) {
    wchar_t c = t[i];
    unsigned d;
    if (c >= L'0' && c <= L'9')
      d = c - L'0';
    else if (c >= L'a' && c <= L'f')
      d = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
      d = c - L'A' + 10;
    else
      return false;
    // The limit is rearranged so that the test itself cannot overflow: v * Base + d must fit into
    // 64 unsigned bits. On failure Value is left alone.
    if (d >= Base || v > (UINT64_MAX - d) / Base) return false;
    v = v * Base + d;
  }
  // Values with the top bit set turn negative: sixteen F digits give -1, matching what
  // IntToHexGrouped writes for -1.
  Value = static_cast<int64_t>(negative ? 0 - v : v);
  return true;
}

int64_t ParseOrRaise(std::wstring_view S, unsigned Base, wchar_t Prefix, const wchar_t* Message) {
  int64_t v = 0;
  if (!TryParse(S, Base, Prefix, v)) throw EConvertError(Format(LoadResString(Message), {S}));
  return v;
}

}  // namespace

std::wstring ZeroPaddedStr(int Digits, int64_t Value) {
  // Digits does not count the sign: 4 digits and -7 give "-0007".
  return Compose(Value, PadLeftChar(Magnitude(Value), L'0', Digits), 0, 0, 0);
}

std::wstring IntToStrWidth(int Digits, int64_t Value) {
  // A negative Digits asks for thousands separators; its absolute value is the width.
  wchar_t sep = Digits < 0 ? FormatSettings.ThousandSeparator : L'\0';
  return Compose(Value, Magnitude(Value), std::abs(Digits), 3, sep);
}

std::wstring PadLeftChar(std::wstring_view S, wchar_t Ch, int Len) {
  int n = static_cast<int>(S.size());
  return std::wstring(n < Len ? Len - n : 0, Ch) + std::wstring(S);
}

std::wstring InsertGroupChar(std::wstring_view S, int GroupSize, wchar_t Ch) {
  std::wstring out(S);
  // A group size of 0 would keep the loop below from ending.
  if (GroupSize <= 0) return out;
  // Works from the right, where an insertion does not shift the part still to be done. "123456" in
  // threes gets one separator at 3 and then stops, so none lands in front.
  for (size_t i = out.size(); i > static_cast<size_t>(GroupSize);) {
    i -= GroupSize;
    out.insert(out.begin() + i, Ch);
  }
  return out;
}

std::wstring IntToDecGrouped(int64_t Value, int Digits, int GroupSize, bool ZeroPad) {
  // Here the padding zeros are grouped as well: 1234 with 6 digits in threes gives "001 234",
  // while without ZeroPad two blanks precede "1 234".
  if (ZeroPad) return Compose(Value, PadLeftChar(Magnitude(Value), L'0', Digits), 0, GroupSize, L' ');
  return Compose(Value, Magnitude(Value), std::abs(Digits), GroupSize, L' ');
}

std::wstring IntToHexGrouped(int64_t Value, int Digits, int GroupSize) {
  return InsertGroupChar(InBase(static_cast<uint64_t>(Value), 16, Digits), GroupSize, L' ');
}

std::wstring IntToOctGrouped(uint32_t Value, int Digits, int GroupSize) {
  return InsertGroupChar(InBase(Value, 8, Digits), GroupSize, L' ');
}

std::wstring IntToBinGrouped(uint32_t Value, int Digits, int GroupSize) {
  return InsertGroupChar(InBase(Value, 2, Digits), GroupSize, L' ');
}

bool TryHexToInt64(std::wstring_view S, int64_t& Value) { return TryParse(S, 16, L'$', Value); }
int64_t HexToInt64(std::wstring_view S) {
  return ParseOrRaise(S, 16, L'$', RN_(L"%s is not a valid hex value"));
}
bool TryOctToInt64(std::wstring_view S, int64_t& Value) { return TryParse(S, 8, L'%', Value); }
int64_t OctToInt64(std::wstring_view S) {
  return ParseOrRaise(S, 8, L'%', RN_(L"%s is not a valid octal value"));
}
bool TryBinToInt64(std::wstring_view S, int64_t& Value) { return TryParse(S, 2, L'!', Value); }
int64_t BinToInt64(std::wstring_view S) {
  return ParseOrRaise(S, 2, L'!', RN_(L"%s is not a valid binary value"));
}

bool IsNearInteger(int Decimals, double Value) {
  if (Decimals < 1) return true;
  if (Decimals > 2) return false;
  // The tolerance is one unit of the last decimal: 12.05 at one decimal is near 12, since 0.05 is
  // below 0.1.
  return std::fabs(Value - std::round(Value)) < (Decimals == 1 ? 0.1 : 0.01);
}

std::wstring FormatByteSize(bool Decimal, bool TrimZeros, wchar_t DecimalSeparator, int64_t Size) {
  static const wchar_t* const kUnits[2][3] = {{L"KiB", L"MiB", L"GiB"}, {L"kB", L"MB", L"GB"}};
  const double base = Decimal ? 1000.0 : 1024.0;
  const auto* units = kUnits[Decimal ? 1 : 0];
  // Negative sizes also end here and are shown in bytes.
  if (static_cast<double>(Size) < base) return IntToStr(Size) + L" B";
  // Works on a copy, so the caller's separator does not change the global settings; 0 keeps the
  // global one.
  TFormatSettings fs = FormatSettings;
  if (DecimalSeparator) fs.DecimalSeparator = DecimalSeparator;
  auto text = [&](double v, int places, const wchar_t* unit) {
    // Decimals go completely or not at all: 15360 bytes give "15 KiB" instead of "15.0 KiB", but
    // 1536 stays "1.50 KiB".
    if (TrimZeros && IsNearInteger(places, v)) places = 0;
    return Format(L"%.*f %s", std::vector<TVarRec>{places, v, unit}, fs);
  };
  auto placesFor = [](double v) { return v < 10 ? 2 : v < 100 ? 1 : 0; };
  double v = static_cast<double>(Size) / base;
  if (v < base) return text(v, placesFor(v), units[0]);
  v /= base;
  if (v < base) return text(v, placesFor(v), units[1]);
  v /= base;
  // The largest unit has no upper limit: 5000000000000 bytes in decimal units give "5000.00 GB",
  // or "5000 GB" with TrimZeros.
  return text(v, 2, units[2]);
}
