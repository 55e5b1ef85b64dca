/*
 * Checks the conversions between numbers and text: padding, digit groups, parsing in several
 * bases, and byte sizes with units. Some of the functions take their separators from the global
 * FormatSettings, so the fixture sets a point and a comma before each test and restores the old
 * settings after it. Parsing comes in two forms, Try functions that return false and plain ones
 * that throw EConvertError with a translated message. Most tests are tables of input and exact
 * result, in which the values on either side of a limit matter most.
 */
#include "platform/rtl/Win.h"
#include "foundation/NumberUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>
#include <climits>

namespace {

// Fixed separators, whatever the machine's locale.
class NumberUtils : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = FormatSettings;
    FormatSettings.DecimalSeparator = L'.';
    FormatSettings.ThousandSeparator = L',';
  }
  void TearDown() override { FormatSettings = saved_; }
  TFormatSettings saved_;
};

TEST_F(NumberUtils, DecimalTexts) {
  // The width counts digits, not the sign, so -7 at width 4 takes five characters. Longer numbers
  // are never cut.
  EXPECT_EQ(L"00042", ZeroPaddedStr(5, 42));
  EXPECT_EQ(L"12345", ZeroPaddedStr(2, 12345));
  EXPECT_EQ(L"-0007", ZeroPaddedStr(4, -7));
  EXPECT_EQ(L"-5", IntToStrWidth(0, -5));
  EXPECT_EQ(L"    42", IntToStrWidth(6, 42));
  // The smallest value has no positive counterpart in 64 bits, so its sign cannot be split off by
  // simple negation.
  EXPECT_EQ(L"-9223372036854775808", IntToStrWidth(0, INT64_MIN));
  // Grouping separates digits only: never "- 123", "-,123" or a separator
  // among the padding blanks.
  EXPECT_EQ(L"-123,456", IntToStrWidth(-1, -123456));
  EXPECT_EQ(L"-123", IntToStrWidth(-4, -123));
  // A negative width asks for grouping, and its amount is applied before the separators go in:
  // "-123456" is padded to nine characters, and the comma makes it ten.
  EXPECT_EQ(L"  -123,456", IntToStrWidth(-9, -123456));
  EXPECT_EQ(L"1,234", IntToStrWidth(-3, 1234));
  EXPECT_EQ(L"    123", IntToStrWidth(-7, 123));
  EXPECT_EQ(L"   123,456", IntToStrWidth(-9, 123456));
}

TEST_F(NumberUtils, GroupedTextsInEveryBase) {
  // Groups are counted from the right, and separators come on top of the width: 1234 at width 8
  // takes nine characters. Blanks share the width with the sign, zeros do not: -42 at width 6
  // gives "   -42" or "-000 042". A group size of 0 turns grouping off, and negative numbers
  // appear in hexadecimal as 64-bit two's complement.
  const struct {
    std::wstring Got;
    const wchar_t* Want;
  } cases[] = {
      {IntToDecGrouped(1234567, 0, 3, false), L"1 234 567"},
      {IntToDecGrouped(-123456, 0, 3, false), L"-123 456"},
      {IntToDecGrouped(-123, 0, 3, false), L"-123"},
      {IntToDecGrouped(1234, 8, 3, false), L"    1 234"},
      {IntToDecGrouped(-42, 6, 3, false), L"   -42"},
      {IntToDecGrouped(42, 6, 3, true), L"000 042"},
      {IntToDecGrouped(-42, 6, 3, true), L"-000 042"},
      {IntToDecGrouped(1234, 0, 0, false), L"1234"},
      {IntToHexGrouped(0xABCDEF, 8, 4), L"00AB CDEF"},
      {IntToHexGrouped(-1, 0, 4), L"FFFF FFFF FFFF FFFF"},
      {IntToHexGrouped(0, 0, 4), L"0"},
      {IntToHexGrouped(255, 1, 0), L"FF"},
      {IntToOctGrouped(8, 4, 0), L"0010"},
      {IntToOctGrouped(0xFFFFFFFF, 0, 3), L"37 777 777 777"},
      {IntToBinGrouped(5, 8, 4), L"0000 0101"},
      {IntToBinGrouped(0, 0, 4), L"0"},
      {InsertGroupChar(L"123456", 3, L'.'), L"123.456"},
      {InsertGroupChar(L"1234", 0, L'.'), L"1234"},
      {InsertGroupChar(L"", 3, L'.'), L""},
      {PadLeftChar(L"7", L'0', 3), L"007"},
      {PadLeftChar(L"1234", L'0', 3), L"1234"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Want, c.Got);
}

TEST_F(NumberUtils, ParsingInEveryBase) {
  using TryFn = bool (*)(std::wstring_view, int64_t&);
  const struct {
    // The sign comes before the base prefix, which is $, % or !, and blanks between digits are
    // skipped: "1F 00" is 0x1F00. Sixteen F digits fill all 64 bits and give -1, while a
    // seventeenth digit is an error. A sign or prefix alone is no number.
    TryFn Try;
    const wchar_t* S;
    bool Ok;
    int64_t Value;
  } cases[] = {
      {TryHexToInt64, L"1F", true, 31},       {TryHexToInt64, L"$1f", true, 31},
      {TryHexToInt64, L"-1F", true, -31},     {TryHexToInt64, L"-$1F", true, -31},
      {TryHexToInt64, L"1F 00", true, 0x1F00}, {TryHexToInt64, L"FFFFFFFFFFFFFFFF", true, -1},
      {TryHexToInt64, L"1G", false, 0},       {TryHexToInt64, L"", false, 0},
      {TryHexToInt64, L"$", false, 0},        {TryHexToInt64, L"-", false, 0},
      {TryHexToInt64, L"10000000000000000", false, 0},
      {TryOctToInt64, L"17", true, 15},       {TryOctToInt64, L"%17", true, 15},
      {TryOctToInt64, L"-%1 7", true, -15},   {TryOctToInt64, L"8", false, 0},
      {TryOctToInt64, L"1A", false, 0},       {TryOctToInt64, L"%", false, 0},
      {TryBinToInt64, L"101", true, 5},       {TryBinToInt64, L"!1010 0101", true, 0xA5},
      {TryBinToInt64, L"-!1", true, -1},      {TryBinToInt64, L"2", false, 0},
  };
  for (const auto& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(c.Ok, c.Try(c.S, v)) << c.S;
    // The value is compared on success alone, so the test fixes no rule for what a failed call
    // leaves in v.
    if (c.Ok) {
      EXPECT_EQ(c.Value, v) << c.S;
    }
  }
  EXPECT_EQ(-31, HexToInt64(L"-1F"));
  EXPECT_EQ(31, HexToInt64(L"$1F"));
  EXPECT_EQ(5, BinToInt64(L"101"));
  EXPECT_EQ(8, OctToInt64(L"10"));
}

TEST_F(NumberUtils, ConversionErrorsInTheUsersLanguage) {
  try {
    HexToInt64(L"1G");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(L"1G is not a valid hex value", e.Message);
  }
  EXPECT_THROW(OctToInt64(L"9"), EConvertError);
  EXPECT_THROW(BinToInt64(L"12"), EConvertError);

  // Makes the translations of this text domain available to the message lookup, which the German
  // text expected below depends on.
  AddDomainForResourceString(L"Units");
  UseLanguage(L"de");
  try {
    OctToInt64(L"9");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(L"9 ist kein g\u00FCltiger Oktalwert", e.Message);
  }
  // Back to untranslated messages, since the language is shared by the whole process.
  UseLanguage(L"");
}

TEST_F(NumberUtils, NearInteger) {
  // With no decimals every value here counts as near. Otherwise the tolerance shrinks with each
  // decimal: at one, a distance of 0.05 on either side of 2 passes and 0.15 does not; at two,
  // 0.005 passes and 0.02 does not. At three even 1.0 is refused.
  const struct {
    int Decimals;
    double Value;
    bool Near;
  } cases[] = {{0, 1.5, true},    {-1, 1.5, true},    {3, 1.0, false},   {1, 2.05, true},
               {1, 2.15, false},  {1, 1.95, true},    {2, 2.005, true},  {2, 2.02, false}};
  for (const auto& c : cases) EXPECT_EQ(c.Near, IsNearInteger(c.Decimals, c.Value)) << c.Decimals << " " << c.Value;
}

TEST_F(NumberUtils, FormatByteSizeBoundaries) {
  const int64_t K = 1024, M = K * K, G = M * K;
  const struct {
    // Decimal selects steps of 1000 with kB instead of 1024 with KiB. Trim drops decimals that are
    // all zero, so "1.00" becomes "1" but "1.50" stays.
    bool Decimal, Trim;
    wchar_t Sep;
    int64_t Size;
    // Sizes show three significant digits: 1.00, 10.0, 100. The unit is chosen before rounding, so
    // one byte less than 1 MiB reads "1024 KiB". GiB is the last step here, and 1024 of them stay
    // in that unit.
    const wchar_t* Want;
  } cases[] = {
      {false, false, L'.', 1023, L"1023 B"},
      {false, false, L'.', -5, L"-5 B"},
      {false, false, L'.', 1024, L"1.00 KiB"},
      {false, false, L'.', 1536, L"1.50 KiB"},
      {false, true, L'.', 1024, L"1 KiB"},
      {false, false, L'.', 10 * K, L"10.0 KiB"},
      {false, true, L'.', 10 * K + 40, L"10 KiB"},
      {false, false, L'.', 100 * K, L"100 KiB"},
      {false, false, L'.', M - 1, L"1024 KiB"},
      {false, false, L'.', M, L"1.00 MiB"},
      {false, false, L'.', 15 * M / 2, L"7.50 MiB"},
      {false, true, L'.', G * 3 / 2, L"1.50 GiB"},
      {false, true, L'.', 2 * G, L"2 GiB"},
      {false, false, L'.', 2 * G, L"2.00 GiB"},
      {false, false, L'.', 1024 * G, L"1024.00 GiB"},
      {true, false, L'.', 999, L"999 B"},
      {true, false, L'.', 1000, L"1.00 kB"},
      {true, false, L'.', 1500000, L"1.50 MB"},
      {true, true, L'.', 3000000000, L"3 GB"},
      {false, false, L',', 1536, L"1,50 KiB"},
      {false, false, L'\0', 1536, L"1.50 KiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Want, FormatByteSize(c.Decimal, c.Trim, c.Sep, c.Size)) << c.Size;
  // A separator of L'\\0' means the one in FormatSettings, looked up at the time of the call, so
  // the change shows at once.
  FormatSettings.DecimalSeparator = L',';
  EXPECT_EQ(L"1,50 KiB", FormatByteSize(false, false, L'\0', 1536));
}

}  // namespace
