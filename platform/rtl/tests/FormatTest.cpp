/*
 * Checks Format and the conversions around it: numbers to text and back, trimming, case,
 * comparison and replacement, and the locale records read from Windows. The fixture puts a default
 * TFormatSettings into the global record and restores the old one afterwards, while single tests
 * pass their own record or change the global one. Format cases share one table type that pairs a
 * format and its arguments with the expected text. The conversion tests cover the Try, Def and
 * throwing forms, which must agree on what is valid.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/StrConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Fixed settings for every test here: the machine's locale never counts.
class FormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FormatSettings;
    // A freshly built record, not the system's locale, is the baseline; results such as
    // 1,234,567.89 and $1,234.50 depend on it.
    FormatSettings = TFormatSettings();  // "." and ",", "$", as declared
  }
  void TearDown() override { FormatSettings = saved_; }

  static TFormatSettings German() {
    TFormatSettings fs;
    fs.DecimalSeparator = L',';
    fs.ThousandSeparator = L'.';
    fs.CurrencyString = L"\u20AC";
    // Format 3 puts the symbol after the amount with a blank, and negative format 8 adds a leading
    // minus: -3,00 and then the symbol.
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
    return fs;
  }

 private:
  TFormatSettings saved_;
};

struct Case {
  const wchar_t* fmt;
  std::vector<TVarRec> args;
  // Null where no text is compared: the row is skipped, or the call is expected to throw.
  const wchar_t* expected;
};

TEST_F(FormatTest, Specifiers) {
  int x = 0;
  const Case cases[] = {
      {L"%%", {}, L"%"},
      {L"a%db", {42}, L"a42b"},
      {L"%D|%5d|%-5d|%05d", {1, 42, 42, 42}, L"1|   42|42   |   42"},  // no zero flag: width only
      {L"%.5d|%3.5d|%5d", {-12, 7, -12}, L"-00012|00007|  -12"},
      {L"%d", {std::numeric_limits<long long>::min()}, L"-9223372036854775808"},
      {L"%d", {std::numeric_limits<unsigned long long>::max()}, L"18446744073709551615"},
      {L"%u|%u|%u", {-1, -1LL, 7u}, L"4294967295|18446744073709551615|7"},
      {L"%x|%X|%.8x|%x|%x", {255, 255, 5, -1, -1LL}, L"FF|FF|00000005|FFFFFFFF|FFFFFFFFFFFFFFFF"},
      {L"%1x %s|%2x %s", {3, L"a", 15, L"b"}, L"3 a| F b"},
      {L"%s|%5s|%-10s|%.3s|%-6.2s|", {L"", L"ab", L"left", L"abcdef", L"xyz"}, L"|   ab|left      |abc|xy    |"},
      {L"%s%s", {L'x', std::wstring(L"yz")}, L"xyz"},
      {L"%0:s %1:u %0:s", {L"a", 5}, L"a 5 a"},
      {L"%1:s %s %0:s %s", {L"a", L"b", L"c"}, L"b c a b"},
      {L"%*d|%-*d|%.*f|%*.*f", {5, 42, 4, 7, 1, 3.14159, 6, 2, 2.5}, L"   42|7   |3.1|  2.50"},
      {L"%*:s", {1, L"x"}, L"x"},
      {L"%p", {reinterpret_cast<const void*>(0x1234abcd)}, L"000000001234ABCD"},
      {L"%p", {static_cast<const void*>(nullptr)}, L"0000000000000000"},
      {L"%p", {static_cast<const void*>(&x)}, nullptr},  // checked below: 16 digits
  };
  // Precision pads digits with zeros and width then pads with blanks, so %3.5d turns 7 into 00007.
  // A star takes its number from the arguments in order. An explicit index also moves the position
  // for what follows: %1:s %s %0:s %s reads arguments 1, 2, 0 and 1, giving b c a b.
  for (const auto& c : cases) {
    // The address of x differs from run to run, so only its length is checked, after the loop.
    if (!c.expected) continue;
    EXPECT_EQ(Format(c.fmt, c.args), c.expected) << c.fmt;
  }
  EXPECT_EQ(Format(L"%p", {static_cast<const void*>(&x)}).size(), 16u);
  // the initializer-list form is the same engine
  EXPECT_EQ(Format(L"%s: %d", {L"Files", 3}), L"Files: 3");
}

TEST_F(FormatTest, Floats) {
  const Case cases[] = {
      {L"%f|%5.2f|%.0f|%.1f", {1.5, 3.14159, 2.5, -0.05}, L"1.50| 3.14|3|-0.1"},
      // half away from zero on the decimal digits; 2.675 is below it in binary
      {L"%.2f|%.2f|%.2f", {0.125, 2.675, -0.125}, L"0.13|2.67|-0.13"},
      {L"%.2f|%f", {-0.004, 0.0}, L"0.00|0.00"},
      {L"%e|%.3e|%E", {1000.0, -0.00123456, 0.0}, L"1.00000000000000E+003|-1.23E-003|0.00000000000000E+000"},
      {L"%g|%g|%g|%g|%.3g", {0.1, 100.0, 1e20, 1.0 / 3, 1234.5}, L"0.1|100|1E020|0.333333333333333|1.23E003"},
      {L"%g|%g|%g", {0.0001, 0.00001, -2.5e-10}, L"0.0001|1E-005|-2.5E-010"},
      {L"%n|%.0n|%n|%.1n", {1234567.891, 999.5, -1000.0, 12.0}, L"1,234,567.89|1,000|-1,000.00|12.0"},
      {L"%m|%m|%.0m|%10m|", {1234.5, -1234.5, 7.0, 1.0}, L"$1,234.50|($1,234.50)|$7|     $1.00|"},
      {L"%f|%f|%e", {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::nan("")}, L"INF|-INF|NAN"},
  };
  // A value that rounds to zero loses its minus sign: -0.004 gives 0.00. For %e and %g the
  // precision counts significant digits, including the one before the point, so %.3e shows 1.23;
  // with %.3g, 1234.5 has too many whole digits for three and switches to an exponent.
  for (const auto& c : cases) EXPECT_EQ(Format(c.fmt, c.args), c.expected) << c.fmt;
}

TEST_F(FormatTest, LocaleSettings) {
  TFormatSettings de = German();
  // The record passed as the last argument is used for this call alone; the global one still has
  // the defaults here.
  EXPECT_EQ(Format(L"%n|%.1f|%m|%m", {1234567.891, 2.25, 1234.5, -3.0}, de),
            L"1.234.567,89|2,3|1.234,50 \u20AC|-3,00 \u20AC");
  // the global record is what the plain calls use
  FormatSettings = de;
  EXPECT_EQ(Format(L"%.2f", {1.5}), L"1,50");
  EXPECT_EQ(FloatToStr(0.5), L"0,5");

  // every negative currency pattern
  const wchar_t* negatives[16] = {L"($1)", L"-$1", L"$-1", L"$1-", L"(1$)", L"-1$", L"1-$", L"1$-",
                                  L"-1 $", L"-$ 1", L"1 $-", L"$ 1-", L"$ -1", L"1- $", L"($ 1)", L"(1 $)"};
  const wchar_t* positives[4] = {L"$1", L"1$", L"$ 1", L"1 $"};
  TFormatSettings fs;
  // Without decimals the amount is just 1, so the rows differ only in where sign, symbol and blank
  // go.
  fs.CurrencyDecimals = 0;
  // The array index is the format number, in the same order as Windows' LOCALE_INEGCURR, so the
  // rows must not be rearranged.
  for (int i = 0; i < 16; ++i) {
    fs.NegCurrFormat = i;
    EXPECT_EQ(Format(L"%m", {-1.0}, fs), negatives[i]) << i;
  }
  for (int i = 0; i < 4; ++i) {
    fs.CurrencyFormat = i;
    EXPECT_EQ(Format(L"%m", {1.0}, fs), positives[i]) << i;
  }
}

TEST_F(FormatTest, MismatchesRaise) {
  const Case cases[] = {
      {L"%d", {L"x"}, nullptr}, {L"%s", {5}, nullptr},         {L"%d", {true}, nullptr},
      {L"%s", {true}, nullptr}, {L"%f", {5}, nullptr},         {L"%x", {1.5}, nullptr},
      {L"%d", {L'c'}, nullptr}, {L"%p", {5}, nullptr},         {L"%s", {static_cast<const void*>(nullptr)}, nullptr},
      {L"%d", {}, nullptr},     {L"%s %s", {L"a"}, nullptr},   {L"%2:s", {L"a", L"b"}, nullptr},
      {L"abc %", {}, nullptr},  {L"%z", {1}, nullptr},         {L"%5-d", {1}, nullptr},
      {L"%*d", {L"a", 1}, nullptr}, {L"%.*f", {1.0, 1.0}, nullptr}, {L"%5", {1}, nullptr},
      // a damaged text must not pad one value to gigabytes
      {L"%2000000000d", {1}, nullptr}, {L"%.2000000000d", {1}, nullptr}, {L"%*s", {2000000000, L"a"}, nullptr},
  };
  // Arguments are not converted to suit a specifier: an integer fails for %s and for %f, and a
  // bool for both %d and %s. A star must also find an integer, and a minus sign has to stand
  // before the width.
  for (const auto& c : cases) EXPECT_THROW(Format(c.fmt, c.args), EConvertError) << c.fmt;
  try {
    Format(L"%d items", {L"x"});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, L"Format '%d items' invalid or incompatible with argument");
  }
  // Running out of arguments has its own message, apart from the one for a wrong type. FAIL
  // catches the case where nothing is thrown.
  try {
    Format(L"%s and %s", {L"x"});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, L"No argument for format '%s and %s'");
  }
}

TEST_F(FormatTest, IntegersToText) {
  // Written as a subtraction because 9223372036854775808 does not fit a long long before the minus
  // is applied.
  EXPECT_EQ(IntToStr(-9223372036854775807LL - 1), L"-9223372036854775808");
  EXPECT_EQ(UIntToStr(18446744073709551615ULL), L"18446744073709551615");
  EXPECT_EQ(IntToHex(255, 4), L"00FF");
  // The digit count is a minimum, and a negative number shows the full width of its type: -1 has 8
  // digits as int, 16 as long long and 4 as short.
  EXPECT_EQ(IntToHex(-1, 2), L"FFFFFFFF");
  EXPECT_EQ(IntToHex(-1LL, 0), L"FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(static_cast<short>(-1), 1), L"FFFF");
  EXPECT_EQ(IntToHex(0x12345678u, 2), L"12345678");
  // True is written as -1 unless the second argument asks for words.
  EXPECT_EQ(BoolToStr(true), L"-1");
  EXPECT_EQ(BoolToStr(false, true), L"False");
}

TEST_F(FormatTest, TextToIntegers) {
  struct {
    const wchar_t* text;
    bool ok;
    int value;
  } ints[] = {
      {L"42", true, 42},          {L"  -17", true, -17},        {L"+5", true, 5},
      {L"007", true, 7},          {L"$FF", true, 255},          {L"0x1f", true, 31},
      {L"-$10", true, -16},       {L"x1A", true, 26},           {L"$FFFFFFFF", true, -1},
      {L"$80000000", true, INT32_MIN}, {L"2147483647", true, INT32_MAX}, {L"-2147483648", true, INT32_MIN},
      {L"2147483648", false, 0},  {L"$100000000", false, 0},    {L"", false, 0},
      {L"  ", false, 0},          {L"12 ", false, 0},           {L"1.5", false, 0},
      {L"-", false, 0},           {L"$", false, 0},             {L"0x", false, 0},
      {L"\t1", false, 0},         {L"1e3", false, 0},           {L"$G", false, 0},
  };
  // Hexadecimal text may fill all 32 bits and is then read as signed, so $FFFFFFFF is -1, while
  // decimal 2147483648 is out of range. Leading blanks are accepted, but a tab or a trailing blank
  // is not.
  for (const auto& c : ints) {
    int v = -999;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(StrToIntDef(c.text, -999), c.ok ? c.value : -999) << c.text;
  }
  struct {
    const wchar_t* text;
    bool ok;
    int64_t value;
  } int64s[] = {
      {L"9223372036854775807", true, INT64_MAX},
      {L"-9223372036854775808", true, INT64_MIN},
      {L"9223372036854775808", false, 0},
      {L"$FFFFFFFFFFFFFFFF", true, -1},
      {L"$FFFFFFFF", true, 4294967295LL},
      {L"$1FFFFFFFFFFFFFFFF", false, 0},
  };
  // The same $FFFFFFFF is positive here because it fits in 64 bits; only 16 hex digits with the
  // top bit set turn negative.
  for (const auto& c : int64s) {
    int64_t v = 0;
    EXPECT_EQ(TryStrToInt64(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToInt64Def(L"x", 5), 5);
  EXPECT_EQ(StrToInt(L" 12"), 12);
  try {
    StrToInt(L"12a");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, L"'12a' is not a valid integer value");
  }
  EXPECT_THROW(StrToInt64(L""), EConvertError);
}

TEST_F(FormatTest, FloatsAndText) {
  struct {
    double value;
    const wchar_t* text;
  } out[] = {
      {0, L"0"},           {0.1, L"0.1"},           {-1.5, L"-1.5"},        {100, L"100"},
      {1.0 / 3, L"0.333333333333333"},              {123456789012345.0, L"123456789012345"},
      {1234567890123456.0, L"1.23456789012346E15"}, {1e20, L"1E20"},        {0.0001, L"0.0001"},
      {0.00001, L"1E-5"},  {2.5e-10, L"2.5E-10"},   {0.1 + 0.2, L"0.3"},
  };
  // Output stops at 15 significant digits, so 0.1 + 0.2 reads 0.3, and a 16-digit whole number
  // moves to an exponent. Unlike %g, the exponent has no leading zeros.
  for (const auto& c : out) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;

  struct {
    const wchar_t* text;
    bool ok;
    double value;
  } in[] = {
      {L"1.5", true, 1.5},   {L" -2.25 ", true, -2.25}, {L"+3", true, 3},    {L".5", true, 0.5},
      {L"5.", true, 5},      {L"1e3", true, 1000},      {L"1.5E-2", true, 0.015},
      {L"", false, 0},       {L"1,5", false, 0},        {L"1.5x", false, 0}, {L"e3", false, 0},
      {L"1e", false, 0},     {L"1e999", false, 0},      {L".", false, 0},    {L"1 000", false, 0},
  };
  // Blanks are accepted at both ends here, unlike with integers. A value too large for a double,
  // such as 1e999, is refused and not turned into infinity.
  for (const auto& c : in) {
    double v = -1;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  TFormatSettings de = German();
  EXPECT_DOUBLE_EQ(StrToFloat(L"1,5", de), 1.5);
  double v;
  // With a decimal comma the point is only the thousand separator, and parsing does not accept it.
  EXPECT_FALSE(TryStrToFloat(L"1.5", v, de));
  EXPECT_DOUBLE_EQ(StrToFloatDef(L"?", 2.5), 2.5);
  try {
    StrToFloat(L"abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, L"'abc' is not a valid floating point value");
  }
  // what FloatToStr writes, StrToFloat reads back
  for (double v : {0.1, -123.456, 1e20, 2.5e-10, 1.0 / 3}) EXPECT_EQ(FloatToStr(StrToFloat(FloatToStr(v))), FloatToStr(v));
}

TEST_F(FormatTest, Texts) {
  // Trimming takes control characters as well as blanks, as the \x01 at the end shows.
  EXPECT_EQ(Trim(L" \t\r\n a b \x01"), L"a b");
  EXPECT_EQ(TrimLeft(L"  a "), L"a ");
  EXPECT_EQ(TrimRight(L"  a \n"), L"  a");
  EXPECT_EQ(Trim(L"   "), L"");
  EXPECT_EQ(UpperCase(L"abc\u00e4z"), L"ABC\u00e4Z");
  EXPECT_EQ(LowerCase(L"ABC\u00c4Z"), L"abc\u00c4z");
  // The plain case functions change ASCII letters only, while the Ansi ones also handle umlauts.
  // The sharp s stays because it has no single-letter capital in this mapping.
  EXPECT_EQ(AnsiUpperCase(L"abc\u00e4\u00df"), L"ABC\u00c4\u00df");
  EXPECT_EQ(AnsiLowerCase(L"ABC\u00c4"), L"abc\u00e4");

  EXPECT_EQ(CompareText(L"abc", L"ABC"), 0);
  EXPECT_LT(CompareText(L"abc", L"abd"), 0);
  EXPECT_GT(CompareText(L"abcd", L"ABC"), 0);
  EXPECT_LT(CompareText(L"a", L"_"), 0);  // 'A' (65) before '_' (95)
  EXPECT_FALSE(SameText(L"\u00e4", L"\u00c4"));  // ASCII only
  EXPECT_TRUE(SameText(L"Hello", L"hELLO"));
  EXPECT_LT(CompareStr(L"ABC", L"abc"), 0);
  EXPECT_GT(CompareStr(L"ab", L"a"), 0);
  EXPECT_EQ(CompareStr(L"x", L"x"), 0);

  struct {
    const wchar_t *s, *from, *to;
    TReplaceFlags flags;
    const wchar_t* expected;
  } cases[] = {
      {L"a-b-c", L"-", L"+", 0, L"a+b-c"},
      {L"a-b-c", L"-", L"+", rfReplaceAll, L"a+b+c"},
      {L"Abc abc ABC", L"abc", L"x", rfReplaceAll, L"Abc x ABC"},
      {L"Abc abc ABC", L"abc", L"x", rfReplaceAll | rfIgnoreCase, L"x x x"},
      {L"\u00c4rger \u00e4rger", L"\u00e4", L"ae", rfReplaceAll | rfIgnoreCase, L"aerger aerger"},
      {L"aaa", L"aa", L"a", rfReplaceAll, L"aa"},  // no rescan of replaced text
      {L"aaa", L"a", L"aa", rfReplaceAll, L"aaaaaa"},
      {L"abc", L"", L"x", rfReplaceAll, L"abc"},
      {L"abc", L"c", L"", 0, L"ab"},
  };
  // Without rfReplaceAll only the first match changes, and an empty search text changes nothing.
  // The search goes on behind the inserted text: aaa with aa to a gives a plus the leftover a.
  // Ignoring case covers umlauts here, though SameText does not.
  for (const auto& c : cases) EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.expected) << c.s;
}

TEST_F(FormatTest, LocaleRecordsFromTheSystem) {
  TFormatSettings us = GetLocaleFormatSettings(0x0409);
  EXPECT_EQ(us.DecimalSeparator, L'.');
  EXPECT_EQ(us.ThousandSeparator, L',');
  EXPECT_EQ(us.ShortDateFormat, L"m/d/yyyy");
  // Windows writes this as h:mm tt; minutes become nn and the marker AMPM, the letters that
  // FormatDateTime reads.
  EXPECT_EQ(us.ShortTimeFormat, L"h:nn AMPM");
  EXPECT_EQ(us.LongTimeFormat, L"h:nn:ss AMPM");
  EXPECT_EQ(us.LongMonthNames[0], L"January");
  // Index 0 is Sunday, whereas Windows numbers its day names from Monday, so the names have to be
  // shifted when they are read.
  EXPECT_EQ(us.ShortDayNames[0], L"Sun");

  TFormatSettings de = GetLocaleFormatSettings(0x0407);
  EXPECT_EQ(de.DecimalSeparator, L',');
  EXPECT_EQ(de.ThousandSeparator, L'.');
  EXPECT_EQ(de.DateSeparator, L'.');
  // the system's "dd.MM.yyyy" or "d.M.yyyy", in our letters
  EXPECT_TRUE(de.ShortDateFormat == L"dd/mm/yyyy" || de.ShortDateFormat == L"d/m/yyyy")
      << WideToUtf8(de.ShortDateFormat);
  EXPECT_EQ(de.LongTimeFormat, L"hh:nn:ss");
  EXPECT_EQ(de.LongMonthNames[2], L"M\u00e4rz");
  EXPECT_EQ(de.LongDayNames[0], L"Sonntag");
  EXPECT_EQ(de.LongDayNames[1], L"Montag");
  EXPECT_EQ(de.CurrencyString, L"\u20AC");
}

}  // namespace
