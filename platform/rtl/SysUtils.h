// The runtime's exception classes. Routines that fail on files raise
// EInOutError with the system error code; conversions raise EConvertError.
// No exception may leave a window procedure, a thread body or a COM callback:
// those boundaries catch Exception (and std::exception) and report it.
#pragma once
#include "platform/rtl/Flags.h"
#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class Exception : public std::exception {
 public:
  explicit Exception(std::wstring Msg) : Message(std::move(Msg)) {}
  ~Exception() override = default;
  // The message in UTF-8, for std::exception users (test output, logs).
  const char* what() const noexcept override;

  std::wstring Message;

 private:
  mutable std::string what_;
};

// A file or device operation failed; ErrorCode is the system error code.
class EInOutError : public Exception {
 public:
  EInOutError(std::wstring Msg, uint32_t Code) : Exception(std::move(Msg)), ErrorCode(Code) {}
  uint32_t ErrorCode;
};

// A text could not be converted (a number, a date, a format and its arguments).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Silent cancellation: callers stop without showing a message.
class EAbort : public Exception {
 public:
  EAbort() : Exception(L"Operation aborted") {}
};

// Integer errors (a value outside its range).
class EIntError : public Exception {
 public:
  using Exception::Exception;
};

// ---- Format ----
// One argument of Format: integers (signed and unsigned, up to 64 bits),
// floating point, characters, texts and pointers convert implicitly, so that
// Format(L"%s: %d", {Name, Count}) reads like the runtime's call.
class TVarRec {
 public:
  enum TKind { vtInteger, vtUnsigned, vtFloat, vtChar, vtString, vtPointer, vtBoolean };
  TVarRec(int v) : Kind(vtInteger), I(v) {}
  TVarRec(long v) : Kind(vtInteger), I(v) {}
  TVarRec(long long v) : Kind(vtInteger), I(v), Wide(true) {}
  TVarRec(unsigned v) : Kind(vtUnsigned), U(v) {}
  TVarRec(unsigned long v) : Kind(vtUnsigned), U(v) {}
  TVarRec(unsigned long long v) : Kind(vtUnsigned), U(v), Wide(true) {}
  TVarRec(short v) : Kind(vtInteger), I(v) {}
  TVarRec(unsigned short v) : Kind(vtUnsigned), U(v) {}
  TVarRec(double v) : Kind(vtFloat), F(v) {}
  TVarRec(wchar_t v) : Kind(vtChar), S(1, v) {}
  TVarRec(bool v) : Kind(vtBoolean), I(v ? 1 : 0) {}
  TVarRec(const wchar_t* v) : Kind(vtString), S(v ? v : L"") {}
  TVarRec(const std::wstring& v) : Kind(vtString), S(v) {}
  TVarRec(std::wstring_view v) : Kind(vtString), S(v) {}
  TVarRec(const void* v) : Kind(vtPointer), P(v) {}

  TKind Kind;
  long long I = 0;
  unsigned long long U = 0;
  double F = 0;
  std::wstring S;
  const void* P = nullptr;
  // A 64-bit integer: %u and %x show a negative value as its 64-bit pattern
  // instead of the 32-bit one.
  bool Wide = false;
};

// ---- Locale settings ----
// What number and date formatting take from the locale. FormatSettings is
// filled from the user's locale at start; tests and callers that need fixed
// output set it (or pass their own record to the overloads that take one).
// Name arrays are 0-based: months January..December, days Sunday..Saturday.
struct TFormatSettings {
  wchar_t DecimalSeparator = L'.';
  wchar_t ThousandSeparator = L',';   // L'\0': no grouping
  std::wstring CurrencyString = L"$";
  int CurrencyFormat = 0;             // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  int NegCurrFormat = 0;              // 0..15 as the locale's negative currency pattern
  int CurrencyDecimals = 2;
  wchar_t DateSeparator = L'/';
  wchar_t TimeSeparator = L':';
  std::wstring ShortDateFormat = L"m/d/yyyy";
  std::wstring LongDateFormat = L"dddd, mmmm d, yyyy";
  std::wstring ShortTimeFormat = L"h:nn AMPM";
  std::wstring LongTimeFormat = L"h:nn:ss AMPM";
  std::wstring TimeAMString = L"AM";
  std::wstring TimePMString = L"PM";
  std::wstring ShortMonthNames[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                      L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  std::wstring LongMonthNames[12] = {L"January", L"February", L"March",     L"April",
                                     L"May",     L"June",     L"July",      L"August",
                                     L"September", L"October", L"November", L"December"};
  std::wstring ShortDayNames[7] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
  std::wstring LongDayNames[7] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                  L"Thursday", L"Friday", L"Saturday"};
};

// The settings of a locale (an LCID such as LOCALE_USER_DEFAULT); values the
// locale does not supply keep the defaults above.
TFormatSettings GetLocaleFormatSettings(unsigned long Locale);
extern TFormatSettings FormatSettings;

// The runtime's Format: %[index:][-][width][.precision]type with the types
// d u x e f g n m p s (upper case too) and %%; "*" takes index, width or
// precision from the (integer) arguments. A specifier that does not fit its
// argument, a missing argument, or an index, width or precision above 65535
// raises EConvertError. Numbers use
// FormatSettings unless a settings record is passed.
std::wstring Format(std::wstring_view Fmt, std::initializer_list<TVarRec> Args);
std::wstring Format(std::wstring_view Fmt, const std::vector<TVarRec>& Args);
std::wstring Format(std::wstring_view Fmt, const std::vector<TVarRec>& Args,
                    const TFormatSettings& Settings);

// ---- Numbers and texts ----
std::wstring IntToStr(int64_t Value);
std::wstring UIntToStr(uint64_t Value);
// Upper-case hexadecimal, at least Digits digits; a negative value shows the
// two's complement pattern of its own type's width (IntToHex(-1, 2) of an
// int is "FFFFFFFF").
std::wstring UIntToHex(uint64_t Value, int Digits);
template <std::integral T>
std::wstring IntToHex(T Value, int Digits) {
  if constexpr (sizeof(T) < sizeof(uint64_t) && std::signed_integral<T>)
    return UIntToHex(static_cast<std::make_unsigned_t<T>>(Value), Digits);
  else
    return UIntToHex(static_cast<uint64_t>(Value), Digits);
}

// Decimal or hexadecimal ("$", "0x", "x" after an optional sign) integers with
// optional leading blanks and nothing after the digits. Hexadecimal values
// may use the whole unsigned range of the type ("$FFFFFFFF" is -1).
// The raising forms raise EConvertError "'%s' is not a valid integer value".
bool TryStrToInt(std::wstring_view S, int& Value);
bool TryStrToInt64(std::wstring_view S, int64_t& Value);
int StrToInt(std::wstring_view S);
int64_t StrToInt64(std::wstring_view S);
int StrToIntDef(std::wstring_view S, int Default);
int64_t StrToInt64Def(std::wstring_view S, int64_t Default);

// Shortest text of up to 15 significant digits ("%g"-like: "0.1", "1E20").
std::wstring FloatToStr(double Value, const TFormatSettings& Settings = FormatSettings);
// Optional blanks around, sign, digits with the decimal separator of the
// settings, optional exponent. The raising form raises EConvertError
// "'%s' is not a valid floating point value".
bool TryStrToFloat(std::wstring_view S, double& Value,
                   const TFormatSettings& Settings = FormatSettings);
double StrToFloat(std::wstring_view S, const TFormatSettings& Settings = FormatSettings);
double StrToFloatDef(std::wstring_view S, double Default,
                     const TFormatSettings& Settings = FormatSettings);

// "-1"/"0", or "True"/"False" with UseBoolStrs.
std::wstring BoolToStr(bool B, bool UseBoolStrs = false);

// Remove characters <= ' ' at both ends, the start or the end.
std::wstring Trim(std::wstring_view S);
// The part of S that Trim keeps, without a copy.
std::wstring_view TrimView(std::wstring_view S);
std::wstring TrimLeft(std::wstring_view S);
std::wstring TrimRight(std::wstring_view S);

// ASCII letters only.
std::wstring UpperCase(std::wstring_view S);
std::wstring LowerCase(std::wstring_view S);
// All letters, by the system's case mapping.
std::wstring AnsiUpperCase(std::wstring_view S);
std::wstring AnsiLowerCase(std::wstring_view S);

// Ordinal comparison (CompareStr) and ASCII case-insensitive comparison
// (CompareText): negative, 0 or positive.
int CompareStr(std::wstring_view S1, std::wstring_view S2);
int CompareText(std::wstring_view S1, std::wstring_view S2);
bool SameText(std::wstring_view S1, std::wstring_view S2);

enum TReplaceFlag : unsigned { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TFlags<TReplaceFlag>;
TReplaceFlags FlagSetOf(TReplaceFlag);
// Replaces the first (or with rfReplaceAll every) occurrence of OldPattern;
// rfIgnoreCase compares by AnsiUpperCase. An empty OldPattern changes nothing.
std::wstring StringReplace(std::wstring_view S, std::wstring_view OldPattern,
                           std::wstring_view NewPattern, TReplaceFlags Flags = 0);

// Case-insensitive comparison by the user's locale (negative, 0, positive).
int AnsiCompareText(std::wstring_view S1, std::wstring_view S2);
bool AnsiSameText(std::wstring_view S1, std::wstring_view S2);

// The system's text for an error code, without trailing line breaks.
std::wstring SystemMessage(uint32_t Code);

// True when process Pid has ended. A process that runs, or one this process
// may not look at (any failure to open it but "no such process"), counts as
// running: whoever asks may then remove what the process left, never what it
// still uses.
bool ProcessEnded(unsigned long Pid);

// ---- file names ----
// A file (not a folder) of that name exists.
bool FileExists(const std::wstring& Name);
bool DirectoryExists(const std::wstring& Name);
// The parts of a file name; the separators are "\" and, for the drive, ":".
std::wstring ExtractFileName(const std::wstring& Path);  // after the last "\" or ":"
std::wstring ExtractFilePath(const std::wstring& Path);  // up to and with the last "\" or ":"
std::wstring ExtractFileDir(const std::wstring& Path);   // the same without a trailing "\" (but "C:\")
std::wstring ExtractFileExt(const std::wstring& Path);   // from the last "." of the name, or empty
// "X:" of a drive path, "\\server\share" of a UNC path, else empty.
std::wstring ExtractFileDrive(const std::wstring& Path);
std::wstring ChangeFileExt(const std::wstring& Path, const std::wstring& Ext);
