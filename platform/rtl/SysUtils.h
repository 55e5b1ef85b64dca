// The runtime's exception classes. Routines that fail on files raise
// EInOutError with the system error code; conversions raise EConvertError.
// No exception may leave a window procedure, a thread body or a COM callback:
// those boundaries catch Exception (and std::exception) and report it.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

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
