// Exceptions, the Format engine and the text and number conversions.
//
// Floating-point output goes through one decimal form (TDecimal): the value's
// 17 significant digits, rounded half away from zero to what a format needs,
// as the runtime does, so 0.125 with two decimals gives "0.13" on every C
// library. Locale data is read once into FormatSettings; everything that
// depends on the locale takes it from a TFormatSettings record.
#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/Handles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

// The conversion to UTF-8 happens on demand and its result is kept in what_, so the returned
// pointer belongs to the exception object. It lasts no longer than that object, and another call
// may replace the text behind it.
const char* Exception::what() const noexcept {
  try {
    what_ = WideToUtf8(Message);
  } catch (...) {
    // Nothing may leave a noexcept function, or the program would terminate. If the conversion
    // throws, for example for lack of memory, a string literal that needs no allocation stands in.
    return "exception";
  }
  return what_.c_str();
}

int AnsiCompareText(std::wstring_view S1, std::wstring_view S2) {
  // CompareStringW answers 1, 2 or 3 for less, equal or greater; subtracting CSTR_EQUAL (2) turns
  // that into the usual -1, 0 or 1. The lengths are passed because a view need not end with a null
  // character.
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, S1.data(), static_cast<int>(S1.size()),
                        S2.data(), static_cast<int>(S2.size())) - CSTR_EQUAL;
}

bool AnsiSameText(std::wstring_view S1, std::wstring_view S2) { return AnsiCompareText(S1, S2) == 0; }

// ---- Locale settings ----

namespace {

std::wstring LocaleText(LCID Locale, LCTYPE Type, const std::wstring& Default) {
  wchar_t buf[256];
  int n = GetLocaleInfoW(Locale, Type, buf, 256);
  // The count includes the terminating null: 0 means the call failed and 1 means an empty text.
  // Both give the default, so a locale that leaves an item empty cannot clear a preset value.
  if (n <= 1) return Default;
  return std::wstring(buf, n - 1);
}

int LocaleInt(LCID Locale, LCTYPE Type, int Default) {
  std::wstring s = LocaleText(Locale, Type, L"");
  int v;
  // v is set only when the parse succeeds, so it must not be read otherwise. Empty or non-numeric
  // locale text ends in the default.
  return TryStrToInt(s, v) ? v : Default;
}

wchar_t LocaleChar(LCID Locale, LCTYPE Type, wchar_t Default) {
  std::wstring s = LocaleText(Locale, Type, L"");
  // Only the first character of a longer separator text is used, since the settings record holds a
  // single character.
  return s.empty() ? Default : s[0];
}

// A Windows date picture ("dd.MM.yyyy", "dddd, MMMM d, yyyy") in our
// letters: months are m, the era (g) is dropped, the date separator becomes
// '/' so that DateSeparator takes its place.
std::wstring TranslateDatePicture(const std::wstring& Picture, wchar_t DateSep) {
  std::wstring out;
  for (size_t i = 0; i < Picture.size(); ++i) {
    wchar_t c = Picture[i];
    if (c == L'\'') {
      size_t end = Picture.find(L'\'', i + 1);
      // An unclosed quote runs to the end of the picture, which keeps the copy below within range.
      if (end == std::wstring::npos) end = Picture.size() - 1;
      // Quoted text is copied with its quotes, so letters in it such as M or y are not taken for
      // date fields.
      out.append(Picture, i, end - i + 1);
      i = end;
    } else if (c == L'M') {
      out += L'm';
    } else if (c == L'g') {
      // era: dropped
    } else if (c == L'y') {
      size_t n = 1;
      while (i + n < Picture.size() && Picture[i + n] == L'y') ++n;
      // A run of y is read as a whole: one or two become "yy", three or more become "yyyy". The
      // index then moves to the last y of the run, as the loop itself adds one more step.
      out += n <= 2 ? L"yy" : L"yyyy";
      i += n - 1;
    } else if (c == DateSep && DateSep != 0) {
      out += L'/';
    } else {
      out += c;
    }
  }
  // the era went away: no blanks left over at the ends
  size_t b = out.find_first_not_of(L' '), e = out.find_last_not_of(L' ');
  // If only blanks are left, b is npos and the substr arithmetic would be meaningless, so that
  // case returns an empty text first.
  return b == std::wstring::npos ? std::wstring() : out.substr(b, e - b + 1);
}

}  // namespace

// The record starts with the defaults of TFormatSettings, and each lookup passes the present value
// as its fallback. An item the locale cannot supply therefore keeps its default.
TFormatSettings GetLocaleFormatSettings(unsigned long Locale) {
  TFormatSettings fs;
  LCID lc = Locale;
  fs.DecimalSeparator = LocaleChar(lc, LOCALE_SDECIMAL, fs.DecimalSeparator);
  fs.ThousandSeparator = LocaleChar(lc, LOCALE_STHOUSAND, fs.ThousandSeparator);
  fs.CurrencyString = LocaleText(lc, LOCALE_SCURRENCY, fs.CurrencyString);
  fs.CurrencyFormat = LocaleInt(lc, LOCALE_ICURRENCY, fs.CurrencyFormat);
  fs.NegCurrFormat = LocaleInt(lc, LOCALE_INEGCURR, fs.NegCurrFormat);
  fs.CurrencyDecimals = LocaleInt(lc, LOCALE_ICURRDIGITS, fs.CurrencyDecimals);
  // This must come before the two date pictures are translated: they use fs.DateSeparator to find
  // the characters that become '/'.
  fs.DateSeparator = LocaleChar(lc, LOCALE_SDATE, fs.DateSeparator);
  fs.TimeSeparator = LocaleChar(lc, LOCALE_STIME, fs.TimeSeparator);
  std::wstring shortDate = LocaleText(lc, LOCALE_SSHORTDATE, L"");
  if (!shortDate.empty()) fs.ShortDateFormat = TranslateDatePicture(shortDate, fs.DateSeparator);
  std::wstring longDate = LocaleText(lc, LOCALE_SLONGDATE, L"");
  if (!longDate.empty()) fs.LongDateFormat = TranslateDatePicture(longDate, fs.DateSeparator);
  fs.TimeAMString = LocaleText(lc, LOCALE_S1159, fs.TimeAMString);
  fs.TimePMString = LocaleText(lc, LOCALE_S2359, fs.TimePMString);
  // Time formats are built from the clock kind, leading zero and marker position.
  std::wstring hour = LocaleInt(lc, LOCALE_ITLZERO, 0) == 0 ? L"h" : L"hh";
  std::wstring prefix, postfix;
  // A clock kind of 0 is the 12-hour clock, which needs an AM/PM marker; marker position 0 puts it
  // behind the time. That gives "h:nn AMPM", while a 24-hour locale with leading zeros gives
  // "hh:nn".
  if (LocaleInt(lc, LOCALE_ITIME, 0) == 0) {
    if (LocaleInt(lc, LOCALE_ITIMEMARKPOSN, 0) == 0)
      postfix = L" AMPM";
    else
      prefix = L"AMPM ";
  }
  fs.ShortTimeFormat = prefix + hour + L":nn" + postfix;
  fs.LongTimeFormat = prefix + hour + L":nn:ss" + postfix;
  for (int i = 0; i < 12; ++i) {
    // The month constants are consecutive, so adding i to the first one reaches the other months.
    fs.ShortMonthNames[i] = LocaleText(lc, LOCALE_SABBREVMONTHNAME1 + i, fs.ShortMonthNames[i]);
    fs.LongMonthNames[i] = LocaleText(lc, LOCALE_SMONTHNAME1 + i, fs.LongMonthNames[i]);
  }
  // The locale counts days from Monday (1) to Sunday (7); ours from Sunday.
  for (int i = 0; i < 7; ++i) {
    // Index 0 (Sunday) gives offset 6, the locale's seventh day; index 1 (Monday) gives offset 0,
    // its first.
    LCTYPE offset = (i + 6) % 7;
    fs.ShortDayNames[i] = LocaleText(lc, LOCALE_SABBREVDAYNAME1 + offset, fs.ShortDayNames[i]);
    fs.LongDayNames[i] = LocaleText(lc, LOCALE_SDAYNAME1 + offset, fs.LongDayNames[i]);
  }
  return fs;
}

// Filled during dynamic initialization of this file. Initializers of globals in other source files
// cannot rely on it being ready, and a later change of the regional settings does not reach it by
// itself.
TFormatSettings FormatSettings = GetLocaleFormatSettings(LOCALE_USER_DEFAULT);

// ---- Decimal form of floating-point values ----

namespace {

// A sign, a digit string and a power of ten: 123.45 is Digits "12345" with Exponent 3, and 0.05 is
// "5" with Exponent -1. Infinite and NaN leave Digits empty just as zero does, so Kind has to be
// tested before the digits are used.
struct TDecimal {
  enum { Finite, Infinite, NaN } Kind = Finite;
  bool Negative = false;
  int Exponent = 0;    // value = 0.Digits * 10^Exponent
  std::string Digits;  // significant digits, no leading or trailing zeros; empty = 0
};

// Restores the normal form after digits were cut or changed. The digits stand behind the decimal
// point, so dropping trailing zeros leaves Exponent valid. A value that became zero also loses its
// sign, which is why -0.001 with two decimals prints as "0.00" and not "-0.00".
void StripZeros(TDecimal& d) {
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  if (d.Digits.empty()) {
    d.Negative = false;
    d.Exponent = 0;
  }
}

TDecimal ToDecimal(double v) {
  TDecimal d;
  if (std::isnan(v)) {
    d.Kind = TDecimal::NaN;
    return d;
  }
  // signbit also sees the sign of negative zero, which a comparison with 0 would miss; the zero
  // branch below then clears it on purpose.
  d.Negative = std::signbit(v);
  if (std::isinf(v)) {
    d.Kind = TDecimal::Infinite;
    return d;
  }
  if (v == 0) {
    d.Negative = false;
    return d;
  }
  char buf[64];
  // Precision 16 counts the digits after the point, so with the leading one there are 17. The sign
  // was stored already, hence fabs, and the longest result stays far below the 64 bytes of the
  // buffer.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 16);
  std::string_view text(buf, r.ptr - buf);  // d.dddddddddddddddde[+-]xx
  size_t e = text.find('e');
  for (char ch : text.substr(0, e))
    if (ch != '.') d.Digits += ch;
  // The text has one digit before the point, TDecimal has none, so the exponent grows by one:
  // 1.2345e+02 becomes 0.12345 * 10^3.
  d.Exponent = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
  StripZeros(d);
  return d;
}

// Keeps Count significant digits (none for Count <= 0), rounding half away from zero.
void RoundDigits(TDecimal& d, int Count) {
  // Nothing to cut: zero stays zero, and missing digits are later supplied as '0' by DigitAt, so
  // the string is not extended here.
  if (d.Digits.empty() || Count >= static_cast<int>(d.Digits.size())) return;
  // With a negative Count the first digit lies at least one place beyond the first dropped one, so
  // the value is under half a unit and becomes zero: 0.0009 with two decimals has Exponent -3 and
  // Count -1.
  if (Count < 0) {
    d.Digits.clear();
  } else {
    // Count 0 is a real case: 0.005 with two decimals has Exponent -2, so Count is 0 and the first
    // digit alone decides. '5' rounds up and the carry branch turns the emptied string into "1"
    // with Exponent -1, which is 0.01.
    bool up = d.Digits[Count] >= '5';
    d.Digits.resize(Count);
    if (up) {
      int i = Count - 1;
      while (i >= 0 && d.Digits[i] == '9') d.Digits[i--] = '0';
      // The carry ran past the first digit. 9.96 kept to two digits goes from "99" to "00", then
      // "100" with Exponent raised from 1 to 2; stripping leaves "1", that is 10.
      if (i < 0) {
        d.Digits.insert(d.Digits.begin(), '1');
        ++d.Exponent;
      } else {
        ++d.Digits[i];
      }
    }
  }
  StripZeros(d);
}

// Positions outside the stored digits read as '0'. The formatting functions rely on this for
// places before the first digit as well as behind the last one.
wchar_t DigitAt(const TDecimal& d, int Index) {
  return Index >= 0 && Index < static_cast<int>(d.Digits.size()) ? static_cast<wchar_t>(d.Digits[Index])
                                                                   : L'0';
}

// Fixed notation without sign; ThousandSep 0 means no grouping.
std::wstring FixedText(const TDecimal& d, int Decimals, wchar_t DecimalSep, wchar_t ThousandSep) {
  std::wstring intPart;
  // Digits "12" with Exponent 4 give "1200", the last two from DigitAt. For values below 1 the
  // loop does not run and the "0" below takes its place.
  for (int i = 0; i < d.Exponent; ++i) intPart += DigitAt(d, i);
  if (intPart.empty()) intPart = L"0";
  std::wstring out;
  if (ThousandSep != 0) {
    for (size_t i = 0; i < intPart.size(); ++i) {
      // A separator goes where the number of digits still to come is a multiple of three: in
      // "1234567" before positions 1 and 4, giving "1,234,567".
      if (i > 0 && (intPart.size() - i) % 3 == 0) out += ThousandSep;
      out += intPart[i];
    }
  } else {
    out = intPart;
  }
  if (Decimals > 0) {
    out += DecimalSep;
    // For a value below 0.1 the index starts negative and yields the zeros behind the point: 0.05
    // has Exponent -1, so index -1 gives '0' and index 0 gives '5'.
    for (int k = 0; k < Decimals; ++k) out += DigitAt(d, d.Exponent + k);
  }
  return out;
}

// MinDigits is a minimum only: 5 with three digits is "005", with 0 it stays "5". The sign is
// written by the caller.
std::wstring ExponentDigits(int Exp, int MinDigits) {
  std::wstring s = std::to_wstring(Exp < 0 ? -Exp : Exp);
  if (static_cast<int>(s.size()) < MinDigits) s.insert(0, MinDigits - s.size(), L'0');
  return s;
}

// Scientific notation with exactly Precision digits: "1.00E+003".
std::wstring ExponentText(const TDecimal& d, int Precision, int ExpDigits, wchar_t DecimalSep) {
  std::wstring out(1, DigitAt(d, 0));
  if (Precision > 1) {
    out += DecimalSep;
    for (int i = 1; i < Precision; ++i) out += DigitAt(d, i);
  }
  // Exponent - 1 converts from 0.ddd to d.ddd notation. Zero has Exponent 0 and would come out as
  // E-001, so it is handled apart and prints E+000.
  int exp = d.Digits.empty() ? 0 : d.Exponent - 1;
  out += exp < 0 ? L"E-" : L"E+";
  return out + ExponentDigits(exp, ExpDigits);
}

// Shortest of fixed and scientific notation for a value already rounded to
// Precision digits: fixed while the integer digits fit into Precision and
// the value is at least 0.0001.
std::wstring GeneralText(const TDecimal& d, int Precision, int ExpDigits, wchar_t DecimalSep) {
  if (d.Digits.empty()) return L"0";
  int size = static_cast<int>(d.Digits.size());
  int x = d.Exponent;
  std::wstring out;
  // x is one more than the scientific exponent, so x = -3 is 0.0001, still fixed, and 0.00001 (x =
  // -4) becomes "1E-005" with three exponent digits. At 15 digits, 1E14 (x = 15) is written out
  // and 1E15 is not.
  if (x > Precision || x < -3) {
    out += DigitAt(d, 0);
    if (size > 1) {
      out += DecimalSep;
      for (int i = 1; i < size; ++i) out += DigitAt(d, i);
    }
    // Unlike ExponentText, this form writes no plus sign for a positive exponent.
    out += x - 1 < 0 ? L"E-" : L"E";
    return out + ExponentDigits(x - 1, ExpDigits);
  }
  if (x <= 0) {
    out = L"0";
    out += DecimalSep;
    // -x zeros follow the point before the first significant digit: 0.05 has x = -1 and gets one.
    out.append(-x, L'0');
    for (int i = 0; i < size; ++i) out += DigitAt(d, i);
    return out;
  }
  for (int i = 0; i < x; ++i) out += DigitAt(d, i);
  if (size > x) {
    out += DecimalSep;
    for (int i = x; i < size; ++i) out += DigitAt(d, i);
  }
  return out;
}

// In the patterns '$' marks the currency text and '1' the number; other characters are copied.
// Number must come without a sign, as the negative patterns bring their own minus or parentheses.
std::wstring CurrencyText(const std::wstring& Number, bool Negative, const TFormatSettings& fs) {
  static const wchar_t* const positive[] = {L"$1", L"1$", L"$ 1", L"1 $"};
  static const wchar_t* const negative[] = {L"($1)", L"-$1", L"$-1", L"$1-", L"(1$)", L"-1$",
                                            L"1-$", L"1$-", L"-1 $", L"-$ 1", L"1 $-", L"$ 1-",
                                            L"$ -1", L"1- $", L"($ 1)", L"(1 $)"};
  // The indexes come from the settings record, so they are clamped to the table sizes before use.
  const wchar_t* pattern = Negative ? negative[std::clamp(fs.NegCurrFormat, 0, 15)]
                                    : positive[std::clamp(fs.CurrencyFormat, 0, 3)];
  std::wstring out;
  for (const wchar_t* p = pattern; *p; ++p) {
    if (*p == L'$')
      out += fs.CurrencyString;
    else if (*p == L'1')
      out += Number;
    else
      out += *p;
  }
  return out;
}

// One float specifier (type E, F, G, N or M, upper case); Prec < 0: default.
std::wstring FloatSpec(double Value, wchar_t Type, int Prec, const TFormatSettings& fs) {
  TDecimal d = ToDecimal(Value);
  if (d.Kind == TDecimal::NaN) return L"NAN";
  if (d.Kind == TDecimal::Infinite) return d.Negative ? L"-INF" : L"INF";
  std::wstring text;
  switch (Type) {
    case L'E': {
      // ToDecimal delivers 17 digits, so at precision 18 the last place is a filled-in zero.
      int p = Prec < 0 ? 15 : std::clamp(Prec, 1, 18);
      RoundDigits(d, p);
      text = ExponentText(d, p, 3, fs.DecimalSeparator);
      break;
    }
    case L'G': {
      int p = Prec < 0 ? 15 : std::clamp(Prec, 1, 18);
      RoundDigits(d, p);
      text = GeneralText(d, p, 3, fs.DecimalSeparator);
      break;
    }
    case L'M': {
      int decimals = Prec < 0 ? std::clamp(fs.CurrencyDecimals, 0, 18) : std::min(Prec, 18);
      // The digits to keep are the integer digits plus the decimals. 1234.567 has Exponent 4, so
      // two decimals keep 6 digits: "123457", shown as 1,234.57.
      RoundDigits(d, d.Exponent + decimals);
      // Returns directly because the currency pattern already expresses the sign; the common exit
      // would add a second minus.
      return CurrencyText(FixedText(d, decimals, fs.DecimalSeparator, fs.ThousandSeparator),
                          d.Negative, fs);
    }
    default: {  // F, N
      int decimals = Prec < 0 ? 2 : std::min(Prec, 18);
      RoundDigits(d, d.Exponent + decimals);
      text = FixedText(d, decimals, fs.DecimalSeparator, Type == L'N' ? fs.ThousandSeparator : 0);
      break;
    }
  }
  return d.Negative ? L"-" + text : text;
}

// ---- Format ----

const wchar_t HexDigitChars[] = L"0123456789ABCDEF";

std::wstring HexText(uint64_t v) {
  std::wstring s;
  // The do loop runs at least once, so 0 gives "0" and not an empty text.
  do {
    s.insert(s.begin(), HexDigitChars[v & 15]);
    v >>= 4;
  } while (v != 0);
  return s;
}

constexpr long long kMaxFormatWidth = 0xFFFF;

// A Count of -1, an absent precision, is below any size and changes nothing. The cast keeps the
// comparison signed; as an unsigned number -1 would be huge.
void PadZeros(std::wstring& s, int Count) {
  if (Count > static_cast<int>(s.size())) s.insert(0, Count - s.size(), L'0');
}

// The callers rely on this not returning: after a failed type check they go straight on to use the
// argument.
[[noreturn]] void InvalidFormat(std::wstring_view Fmt) {
  throw EConvertError(L"Format '" + std::wstring(Fmt) + L"' invalid or incompatible with argument");
}

[[noreturn]] void ArgumentMissing(std::wstring_view Fmt) {
  throw EConvertError(L"No argument for format '" + std::wstring(Fmt) + L"'");
}

// The unsigned view of an integer argument for %u and %x: a negative value
// is its 32-bit pattern, or its 64-bit pattern for a 64-bit argument.
uint64_t UnsignedValue(const TVarRec& a) {
  if (a.Kind == TVarRec::vtUnsigned) return a.U;
  // A negative 32-bit argument is cut to its own width, so -1 in hexadecimal is FFFFFFFF and not
  // sixteen F's.
  if (a.I < 0 && !a.Wide) return static_cast<uint32_t>(a.I);
  return static_cast<uint64_t>(a.I);
}

// Reads each specifier in the order index with ':', '-', width, '.' with precision, type letter.
// The value is fetched after any '*' arguments, so "%*d" with 5 and 42 uses 5 as the width and
// prints 42 behind three blanks. Surplus arguments are ignored, missing ones throw.
std::wstring FormatImpl(std::wstring_view Fmt, const TVarRec* Args, size_t Count,
                        const TFormatSettings& fs) {
  std::wstring out;
  size_t next = 0;  // the argument the next specifier takes
  size_t n = Fmt.size();
  auto next_arg = [&]() -> const TVarRec& {
    if (next >= Count) ArgumentMissing(Fmt);
    return Args[next++];
  };
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = Fmt[i];
    if (c != L'%') {
      out += c;
      continue;
    }
    if (++i >= n) InvalidFormat(Fmt);
    if (Fmt[i] == L'%') {
      out += L'%';
      continue;
    }
    // A number: digits, or '*' for the next (integer) argument. -1: absent.
    // Widths and precisions beyond kMaxFormatWidth are invalid: a damaged
    // text must not pad one value to gigabytes.
    auto read_number = [&]() -> long long {
      // A '*' consumes an argument through next_arg and so shifts what the following parts of the
      // specifier receive.
      if (i < n && Fmt[i] == L'*') {
        ++i;
        // a negative value counts as absent
        const TVarRec& a = next_arg();
        if (a.Kind == TVarRec::vtInteger && a.I <= kMaxFormatWidth) return a.I < 0 ? -1 : a.I;
        if (a.Kind == TVarRec::vtUnsigned && a.U <= static_cast<uint64_t>(kMaxFormatWidth))
          return static_cast<long long>(a.U);
        InvalidFormat(Fmt);
      }
      if (i >= n || Fmt[i] < L'0' || Fmt[i] > L'9') return -1;
      long long v = 0;
      while (i < n && Fmt[i] >= L'0' && Fmt[i] <= L'9') {
        v = v * 10 + (Fmt[i++] - L'0');
        // Checked after each digit, so v stays small and cannot overflow however long the digit
        // run is. The limit also makes the later casts of the precision to int lossless.
        if (v > kMaxFormatWidth) InvalidFormat(Fmt);
      }
      return v;
    };
    // This first number may be an index or a width; only a ':' behind it tells which.
    long long width = read_number();
    bool left = false;
    if (i < n && Fmt[i] == L':') {
      ++i;
      if (width < 0) width = 0;
      // The index moves the running position, it does not just pick one argument: in "%1:s %s" the
      // second specifier takes argument 2. An index past the end is caught by next_arg.
      next = static_cast<size_t>(width);
      width = -1;
      if (i < n && Fmt[i] == L'-') {
        left = true;
        ++i;
      }
      width = read_number();
    } else if (width < 0 && i < n && Fmt[i] == L'-') {
      left = true;
      ++i;
      width = read_number();
    }
    long long prec = -1;
    if (i < n && Fmt[i] == L'.') {
      ++i;
      bool star = i < n && Fmt[i] == L'*';
      prec = read_number();
      // A negative '*' precision keeps -1 and so means the default, whereas a bare point means 0:
      // "%.f" prints 2.7 as "3".
      if (prec < 0 && !star) prec = 0;  // "%.f": no decimals
    }
    if (i >= n) InvalidFormat(Fmt);
    wchar_t type = Fmt[i];
    if (type >= L'a' && type <= L'z') type = static_cast<wchar_t>(type - L'a' + L'A');
    const TVarRec& a = next_arg();
    std::wstring text;
    switch (type) {
      case L'D':
        if (a.Kind == TVarRec::vtInteger) {
          // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose
          // magnitude does not fit into a signed one.
          uint64_t mag = a.I < 0 ? 0 - static_cast<uint64_t>(a.I) : static_cast<uint64_t>(a.I);
          text = std::to_wstring(mag);
          PadZeros(text, static_cast<int>(prec));
          // The minus goes in after the zero padding, so that "%.5d" prints -42 as "-00042".
          if (a.I < 0) text.insert(0, 1, L'-');
        } else if (a.Kind == TVarRec::vtUnsigned) {
          text = std::to_wstring(a.U);
          PadZeros(text, static_cast<int>(prec));
        } else {
          InvalidFormat(Fmt);
        }
        break;
      case L'U':
      case L'X':
        if (a.Kind != TVarRec::vtInteger && a.Kind != TVarRec::vtUnsigned) InvalidFormat(Fmt);
        text = type == L'U' ? std::to_wstring(UnsignedValue(a)) : HexText(UnsignedValue(a));
        PadZeros(text, static_cast<int>(prec));
        break;
      case L'E':
      case L'F':
      case L'G':
      case L'N':
      case L'M':
        if (a.Kind != TVarRec::vtFloat) InvalidFormat(Fmt);
        text = FloatSpec(a.F, type, static_cast<int>(prec), fs);
        break;
      case L'P':
        if (a.Kind != TVarRec::vtPointer) InvalidFormat(Fmt);
        text = HexText(reinterpret_cast<uintptr_t>(a.P));
        // Pointers are padded to the full width of the platform, 8 or 16 digits; a given precision
        // has no effect here.
        PadZeros(text, 2 * sizeof(void*));
        break;
      case L'S':
        if (a.Kind != TVarRec::vtString && a.Kind != TVarRec::vtChar) InvalidFormat(Fmt);
        // For texts the precision is a maximum length: "%.3s" prints "abcdef" as "abc".
        text = prec >= 0 && static_cast<size_t>(prec) < a.S.size() ? a.S.substr(0, prec) : a.S;
        break;
      default:
        InvalidFormat(Fmt);
    }
    // The width only pads; a longer text is not cut. An absent width is -1 and fails this test.
    if (width > static_cast<long long>(text.size())) {
      if (left)
        text.append(width - text.size(), L' ');
      else
        text.insert(0, width - text.size(), L' ');
    }
    out += text;
  }
  return out;
}

}  // namespace

std::wstring Format(std::wstring_view Fmt, std::initializer_list<TVarRec> Args) {
  return FormatImpl(Fmt, Args.begin(), Args.size(), FormatSettings);
}

std::wstring Format(std::wstring_view Fmt, const std::vector<TVarRec>& Args) {
  return FormatImpl(Fmt, Args.data(), Args.size(), FormatSettings);
}

// With a settings record of its own, a caller gets output that does not depend on the global
// FormatSettings.
std::wstring Format(std::wstring_view Fmt, const std::vector<TVarRec>& Args,
                    const TFormatSettings& Settings) {
  return FormatImpl(Fmt, Args.data(), Args.size(), Settings);
}

// ---- Numbers ----

std::wstring IntToStr(int64_t Value) { return std::to_wstring(Value); }

std::wstring UIntToStr(uint64_t Value) { return std::to_wstring(Value); }

// Digits is a minimum: 255 with four digits gives "00FF", while longer values keep all their
// digits.
std::wstring UIntToHex(uint64_t Value, int Digits) {
  std::wstring s = HexText(Value);
  PadZeros(s, Digits);
  return s;
}

namespace {

// The runtime's integer syntax: blanks, sign, "$"/"0x"/"x" for hexadecimal,
// digits, nothing after. Decimal values must fit into [-Max-1, Max];
// hexadecimal ones may use the unsigned range of the type (UMax).
bool ParseInteger(std::wstring_view S, uint64_t Max, uint64_t UMax, int64_t& Value) {
  size_t i = 0, n = S.size();
  while (i < n && S[i] == L' ') ++i;
  bool neg = false;
  // The index advances past either sign, but only '-' sets neg.
  if (i < n && (S[i] == L'-' || S[i] == L'+')) neg = S[i++] == L'-';
  bool hex = false;
  if (i < n && S[i] == L'$') {
    hex = true;
    ++i;
  } else if (i < n && (S[i] == L'x' || S[i] == L'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && S[i] == L'0' && (S[i + 1] == L'x' || S[i + 1] == L'X')) {
    hex = true;
    i += 2;
  }
  // A blank text, a lone sign or a bare prefix such as "0x" has no digits and is rejected.
  if (i >= n) return false;
  uint64_t v = 0;
  for (; i < n; ++i) {
    wchar_t c = S[i];
    unsigned d;
    if (c >= L'0' && c <= L'9')
      d = c - L'0';
    else if (hex && c >= L'a' && c <= L'f')
      d = c - L'a' + 10;
    else if (hex && c >= L'A' && c <= L'F')
      d = c - L'A' + 10;
    else
      return false;
    unsigned base = hex ? 16 : 10;
    // Tests v * base + d against UMax without computing it, as the product could wrap. With the
    // 32-bit limit, 429496729 may still take the digit 5 (4294967295) but not 6.
    if (v > (UMax - d) / base) return false;
    v = v * base + d;
  }
  if (hex) {
    // the bit pattern counts: the caller narrows it to its type
    Value = static_cast<int64_t>(neg ? 0 - v : v);
    return true;
  }
  // The negative side reaches one further: for int, "-2147483648" passes and "2147483648" fails,
  // though both got through the UMax test above.
  if (neg ? v > Max + 1 : v > Max) return false;
  Value = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace

bool TryStrToInt(std::wstring_view S, int& Value) {
  int64_t v;
  if (!ParseInteger(S, INT32_MAX, UINT32_MAX, v)) return false;
  // Keeps the low 32 bits, so "$FFFFFFFF" is accepted and gives -1. Value is written on success
  // only.
  Value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

bool TryStrToInt64(std::wstring_view S, int64_t& Value) {
  return ParseInteger(S, INT64_MAX, UINT64_MAX, Value);
}

int StrToInt(std::wstring_view S) {
  int v;
  if (!TryStrToInt(S, v)) throw EConvertError(L"'" + std::wstring(S) + L"' is not a valid integer value");
  return v;
}

int64_t StrToInt64(std::wstring_view S) {
  int64_t v;
  if (!TryStrToInt64(S, v)) throw EConvertError(L"'" + std::wstring(S) + L"' is not a valid integer value");
  return v;
}

int StrToIntDef(std::wstring_view S, int Default) {
  int v;
  return TryStrToInt(S, v) ? v : Default;
}

int64_t StrToInt64Def(std::wstring_view S, int64_t Default) {
  int64_t v;
  return TryStrToInt64(S, v) ? v : Default;
}

std::wstring FloatToStr(double Value, const TFormatSettings& Settings) {
  TDecimal d = ToDecimal(Value);
  if (d.Kind == TDecimal::NaN) return L"NAN";
  if (d.Kind == TDecimal::Infinite) return d.Negative ? L"-INF" : L"INF";
  // Fifteen digits hide the binary noise: 0.1 + 0.2 prints as "0.3". In return, the text need not
  // convert back to exactly the same double.
  RoundDigits(d, 15);
  std::wstring text = GeneralText(d, 15, 0, Settings.DecimalSeparator);
  return d.Negative ? L"-" + text : text;
}

bool TryStrToFloat(std::wstring_view S, double& Value, const TFormatSettings& Settings) {
  size_t i = 0, n = S.size();
  while (i < n && S[i] <= L' ') ++i;
  while (n > i && S[n - 1] <= L' ') --n;
  // The input is checked here and rebuilt with '.' as the decimal point, because from_chars knows
  // no locale. Thousand separators are not accepted.
  std::string text;  // the number in C syntax
  if (i < n && (S[i] == L'+' || S[i] == L'-')) {
    // A leading plus is skipped but not copied, since from_chars rejects it.
    if (S[i] == L'-') text += '-';
    ++i;
  }
  size_t digits = 0;
  auto take_digits = [&] {
    size_t count = 0;
    while (i < n && S[i] >= L'0' && S[i] <= L'9') {
      text += static_cast<char>(S[i++]);
      ++count;
    }
    return count;
  };
  digits += take_digits();
  if (i < n && S[i] == Settings.DecimalSeparator) {
    text += '.';
    ++i;
    digits += take_digits();
  }
  // Digits on one side of the separator are enough, so "5." and ".5" pass while a lone separator
  // does not. Words such as "INF", which FloatToStr can produce, fail here too.
  if (digits == 0) return false;
  if (i < n && (S[i] == L'e' || S[i] == L'E')) {
    text += 'e';
    ++i;
    if (i < n && (S[i] == L'+' || S[i] == L'-')) text += static_cast<char>(S[i++]);
    if (take_digits() == 0) return false;
  }
  if (i != n) return false;
  double v;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // A number outside the range of double, such as "1E400", counts as invalid, and Value stays
  // untouched.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  Value = v;
  return true;
}

double StrToFloat(std::wstring_view S, const TFormatSettings& Settings) {
  double v;
  if (!TryStrToFloat(S, v, Settings))
    throw EConvertError(L"'" + std::wstring(S) + L"' is not a valid floating point value");
  return v;
}

double StrToFloatDef(std::wstring_view S, double Default, const TFormatSettings& Settings) {
  double v;
  return TryStrToFloat(S, v, Settings) ? v : Default;
}

std::wstring BoolToStr(bool B, bool UseBoolStrs) {
  if (UseBoolStrs) return B ? L"True" : L"False";
  return B ? L"-1" : L"0";
}

// ---- Texts ----

std::wstring_view TrimView(std::wstring_view S) {
  size_t i = 0, n = S.size();
  while (i < n && S[i] <= L' ') ++i;
  while (n > i && S[n - 1] <= L' ') --n;
  // The result points into the storage of S and is valid only as long as that is; Trim makes a
  // copy. Control characters such as tabs and line breaks are cut along with blanks.
  return S.substr(i, n - i);
}

std::wstring Trim(std::wstring_view S) { return std::wstring(TrimView(S)); }

std::wstring TrimLeft(std::wstring_view S) {
  size_t i = 0;
  while (i < S.size() && S[i] <= L' ') ++i;
  return std::wstring(S.substr(i));
}

std::wstring TrimRight(std::wstring_view S) {
  size_t n = S.size();
  while (n > 0 && S[n - 1] <= L' ') --n;
  return std::wstring(S.substr(0, n));
}

// Changes the letters a to z only, so the result does not depend on the locale; AnsiUpperCase also
// maps other letters.
std::wstring UpperCase(std::wstring_view S) {
  std::wstring r(S);
  for (wchar_t& c : r)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return r;
}

std::wstring LowerCase(std::wstring_view S) {
  std::wstring r(S);
  for (wchar_t& c : r)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return r;
}

std::wstring AnsiUpperCase(std::wstring_view S) {
  std::wstring r(S);
  // The buffer is converted in place, so the length stays the same. StringReplace depends on that.
  if (!r.empty()) CharUpperBuffW(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

std::wstring AnsiLowerCase(std::wstring_view S) {
  std::wstring r(S);
  if (!r.empty()) CharLowerBuffW(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

// Compares by character code. The result is a difference, not just -1, 0 or 1, so callers should
// look at its sign; if one text begins the other, the shorter comes first.
int CompareStr(std::wstring_view S1, std::wstring_view S2) {
  size_t n = std::min(S1.size(), S2.size());
  for (size_t i = 0; i < n; ++i)
    if (S1[i] != S2[i]) return static_cast<int>(S1[i]) - static_cast<int>(S2[i]);
  return static_cast<int>(S1.size()) - static_cast<int>(S2.size());
}

int CompareText(std::wstring_view S1, std::wstring_view S2) {
  // Folding goes to upper case, which affects the order: 'a' counts as 65 and sorts before '_'
  // (95), while CompareStr puts it behind.
  auto up = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : static_cast<int>(c); };
  size_t n = std::min(S1.size(), S2.size());
  for (size_t i = 0; i < n; ++i) {
    int a = up(S1[i]), b = up(S2[i]);
    if (a != b) return a - b;
  }
  return static_cast<int>(S1.size()) - static_cast<int>(S2.size());
}

bool SameText(std::wstring_view S1, std::wstring_view S2) { return CompareText(S1, S2) == 0; }

std::wstring StringReplace(std::wstring_view S, std::wstring_view OldPattern,
                           std::wstring_view NewPattern, TReplaceFlags Flags) {
  // An empty pattern would match at each position without moving on, and replacing all would not
  // end.
  if (OldPattern.empty()) return std::wstring(S);
  // The upper-case mapping keeps every position, so offsets found in the
  // mapped text apply to S.
  std::wstring hayCase, patCase;
  std::wstring_view hay = S, pat = OldPattern;
  if (Flags & rfIgnoreCase) {
    // The mapped texts are for searching only; the output is cut from S and keeps its case. They
    // are declared outside this block because hay and pat refer to them until the end.
    hayCase = AnsiUpperCase(S);
    patCase = AnsiUpperCase(OldPattern);
    hay = hayCase;
    pat = patCase;
  }
  std::wstring out;
  size_t from = 0;
  while (true) {
    size_t at = hay.find(pat, from);
    if (at == std::wstring_view::npos) break;
    out.append(S.substr(from, at - from));
    out.append(NewPattern);
    // The search goes on behind the match, and inserted text is not searched again: replacing "aa"
    // by "a" in "aaaa" gives "aa".
    from = at + pat.size();
    if (!(Flags & rfReplaceAll)) break;
  }
  out.append(S.substr(from));
  return out;
}

bool ProcessEnded(unsigned long Pid) {
  TProcessHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Pid));
  // Other failures, such as denied access, mean the process may well exist, so they answer false.
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  // The zero timeout makes this a poll: a process handle is signaled once its process has ended.
  // Windows can reuse an ID, in which case the answer concerns the new process.
  return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

std::wstring SystemMessage(uint32_t Code) {
  wchar_t* buf = nullptr;
  // With ALLOCATE_BUFFER the system stores the address of its own buffer in buf, hence the cast of
  // &buf, and LocalFree has to release it. IGNORE_INSERTS leaves placeholders such as %1 in the
  // text, as there are no arguments for them.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, Code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text;
  if (n && buf) text.assign(buf, n);
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  // Empty when the system has no message for the code.
  return text;
}

// ---- file names ----

bool FileExists(const std::wstring& Name) {
  if (Name.empty()) return false;
  DWORD attr = GetFileAttributesW(Name.c_str());
  // A failed query, for a missing or an unreachable name, counts as not existing. The failure
  // value has all bits set, so it must be excluded before a flag is tested.
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& Name) {
  if (Name.empty()) return false;
  DWORD attr = GetFileAttributesW(Name.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// A colon separates too, so "C:a.txt" gives "a.txt". A path ending in a separator gives an empty
// name, and '/' is not treated as one.
std::wstring ExtractFileName(const std::wstring& Path) {
  size_t pos = Path.find_last_of(L"\\:");
  return pos == std::wstring::npos ? Path : Path.substr(pos + 1);
}

// The separator stays at the end, so this result followed by ExtractFileName gives the whole path
// again.
std::wstring ExtractFilePath(const std::wstring& Path) {
  size_t pos = Path.find_last_of(L"\\:");
  return pos == std::wstring::npos ? std::wstring() : Path.substr(0, pos + 1);
}

std::wstring ExtractFileDir(const std::wstring& Path) {
  size_t pos = Path.find_last_of(L"\\:");
  if (pos == std::wstring::npos) return {};
  // Keep the separator of a root ("C:\", "\") and a bare drive's colon.
  if (pos > 0 && Path[pos] == L'\\' && Path[pos - 1] != L':' && Path[pos - 1] != L'\\') return Path.substr(0, pos);
  return Path.substr(0, pos + 1);
}

std::wstring ExtractFileExt(const std::wstring& Path) {
  // Separators are searched along with the dot, so a dot in a directory name does not count:
  // "C:\dir.d\file" has no extension. Only the last dot matters, "a.tar.gz" giving ".gz".
  size_t pos = Path.find_last_of(L".\\:");
  return pos == std::wstring::npos || Path[pos] != L'.' ? std::wstring() : Path.substr(pos);
}

std::wstring ExtractFileDrive(const std::wstring& Path) {
  if (Path.size() >= 2 && Path[1] == L':') return Path.substr(0, 2);
  if (Path.size() > 2 && Path[0] == L'\\' && Path[1] == L'\\') {
    // The search starts behind the two leading backslashes. "\\server\share\file" gives
    // "\\server\share"; a path that ends before or with the share name is returned whole.
    size_t server = Path.find(L'\\', 2);
    if (server == std::wstring::npos) return Path;
    size_t share = Path.find(L'\\', server + 1);
    return share == std::wstring::npos ? Path : Path.substr(0, share);
  }
  return {};
}

// Ext has to bring its own dot, as nothing is inserted. An empty Ext removes the old extension,
// and a path without one gets Ext appended.
std::wstring ChangeFileExt(const std::wstring& Path, const std::wstring& Ext) {
  size_t pos = Path.find_last_of(L".\\:");
  if (pos == std::wstring::npos || Path[pos] != L'.') return Path + Ext;
  return Path.substr(0, pos) + Ext;
}
