// The runtime's exception classes. Routines that fail on files raise
// EInOutError with the system error code; conversions raise EConvertError.
// No exception may leave a window procedure, a thread body or a COM callback:
// those boundaries catch Exception (and std::exception) and report it.
#pragma once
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

// ---- Format ----
// One argument of Format: integers (signed and unsigned, up to 64 bits),
// floating point, characters, texts and pointers convert implicitly, so that
// Format(L"%s: %d", {Name, Count}) reads like the runtime's call.
class TVarRec {
 public:
  enum TKind { vtInteger, vtUnsigned, vtFloat, vtChar, vtString, vtPointer, vtBoolean };
  TVarRec(int v) : Kind(vtInteger), I(v) {}
  TVarRec(long v) : Kind(vtInteger), I(v) {}
  TVarRec(long long v) : Kind(vtInteger), I(v) {}
  TVarRec(unsigned v) : Kind(vtUnsigned), U(v) {}
  TVarRec(unsigned long v) : Kind(vtUnsigned), U(v) {}
  TVarRec(unsigned long long v) : Kind(vtUnsigned), U(v) {}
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
};

// The runtime's Format: %[index:][-][width][.precision]type with the types
// d u x e f g n m p s (upper case too) and %%; "*" takes width or precision
// from the arguments. A specifier that does not fit its argument, or a
// missing argument, raises EConvertError.
std::wstring Format(std::wstring_view Fmt, std::initializer_list<TVarRec> Args);
std::wstring Format(std::wstring_view Fmt, const std::vector<TVarRec>& Args);

// Case-insensitive comparison by the user's locale (negative, 0, positive).
int AnsiCompareText(std::wstring_view S1, std::wstring_view S2);
bool AnsiSameText(std::wstring_view S1, std::wstring_view S2);
