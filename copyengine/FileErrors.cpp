/*
 * Turns a numeric result code into one line of text. ErrorText splits the code into bit fields,
 * looks each up in a table function that answers nullptr for a value it does not know, and joins
 * the pieces with the file name, the detail and the operation. The table functions return plain
 * literals, and LoadResString is applied to them only when a message is built.
 */
#include "platform/rtl/Win.h"
#include "copyengine/FileErrors.h"
#include "foundation/ExtSysUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Values without a case, such as 39, give nullptr, and ErrorText then prints the whole code in
// hex. A new kind must fit in eight bits and stay clear of 0, which ErrorText handles before it
// gets here.
const wchar_t* KindText(int Kind) {
  switch (Kind) {
    case 1: return RN_(L"Could not create file");
    case 2: return RN_(L"Could not open file");
    case 3: return RN_(L"Could not close file");
    case 4: return RN_(L"Could not read from file");
    case 5: return RN_(L"Could not write to file");
    case 6: return RN_(L"Attributes could not be set");
    case 7: return RN_(L"Low disk space");
    case 8: return RN_(L"Illegal file header");
    case 9: return RN_(L"Corrupt file");
    case 10: return RN_(L"Encryption failed");
    case 11: return RN_(L"Decryption failed");
    case 12: return RN_(L"Verification failed");
    case 13: return RN_(L"Path too long");
    case 14: return RN_(L"File not found");
    case 15: return RN_(L"Timestamp could not be set");
    case 16: return RN_(L"Error copying document summary");
    case 17: return RN_(L"Timeout error on copying file");
    case 18: return RN_(L"Undefined stream");
    case 19: return RN_(L"Permissions could not be copied");
    case 20: return RN_(L"File already exists");
    case 21: return RN_(L"Size mismatch");
    case 22: return RN_(L"Could not open destination file for verification");
    case 23: return RN_(L"Could not create directory");
    case 24: return RN_(L"Could not read from FTP");
    case 25: return RN_(L"Could not write to FTP");
    case 26: return RN_(L"Could not connect to FTP server");
    case 27: return RN_(L"FTP connection was closed by server");
    case 28: return RN_(L"Could not open FTP data connection");
    case 29: return RN_(L"Timeout error on copying file via FTP");
    case 30: return RN_(L"Different content");
    case 31: return RN_(L"Error creating new zip segment");
    case 32: return RN_(L"Illegal zip signature");
    case 33: return RN_(L"Could not extract file");
    case 34: return RN_(L"Unsupported file format");
    case 35: return RN_(L"Could not rename temporary file");
    case 36: return RN_(L"Error reading next zip segment");
    case 37: return RN_(L"Error copying alternate data streams");
    case 38: return RN_(L"Error deleting file");
    case 40: return RN_(L"Invalid zip format");
    case 128: return RN_(L"Terminated by user");
    default: return nullptr;
  }
}

const wchar_t* ClassText(int Class) {
  switch (Class) {
    case 1: return RN_(L"Error - ");
    case 2: return RN_(L"Warning - ");
    case 3: return RN_(L"Error(2) - ");
    default: return nullptr;
  }
}

const wchar_t* OperationText(int Op) {
  switch (Op) {
    case 1: return RN_(L"Copy");
    case 2: return RN_(L"gzip");
    case 3: return RN_(L"gunzip");
    case 4: return RN_(L"Zip");
    case 5: return RN_(L"Encrypt");
    case 6: return RN_(L"Decrypt");
    case 7: return RN_(L"Unzip");
    default: return nullptr;
  }
}

// Text taken literally into a format pattern.
std::wstring EscapePercent(const std::wstring& S) { return StringReplace(S, L"%", L"%%", rfReplaceAll); }

}  // namespace

std::wstring ErrorText(int Code, const std::wstring& FileName, const std::wstring& Detail) {
  // Code 0x1107 splits into kind 7, class 1 and operation 1, so with the file name a.txt the
  // result is: Error - Low disk space: "a.txt" (-> Copy).
  const int Kind = Code & 0xFF;
  std::wstring Text;
  if (Kind == 0) {
    // Kind 0 takes the system's message for 0 and ignores the class bits; the operation is still
    // appended below.
    Text = SystemMessage(0);
  } else {
    if (const wchar_t* C = ClassText((Code >> 8) & 0xF)) Text = LoadResString(C);
    if (const wchar_t* K = KindText(Kind))
      Text += LoadResString(K);
    else
      Text += SafeFormat(LoadResString(L"Unknown error code ($%.8x)"), {static_cast<unsigned>(Code)});
  }
  const wchar_t* OpName = OperationText((Code >> 12) & 0xF);
  const std::wstring Op = OpName ? LoadResString(OpName) : std::wstring();
  // Without a file name the Detail is dropped, and no format call is made, so Text needs no
  // escaping here.
  if (FileName.empty()) return Op.empty() ? Text : Text + L" (-> " + Op + L")";
  // Text becomes part of the pattern, so a percent sign in it must be doubled or it would be read
  // as a placeholder; FileName and Detail go in as arguments and need no escaping.
  const std::wstring Pattern = EscapePercent(Text);
  if (Op.empty() && Detail.empty()) return SafeFormat(Pattern + L": \"%s\"", {FileName});
  if (Op.empty()) return SafeFormat(Pattern + L": \"%s\" (%s)", {FileName, Detail});
  if (Detail.empty()) return SafeFormat(Pattern + L": \"%s\" (-> %s)", {FileName, Op});
  return SafeFormat(Pattern + L": \"%s\" (%s) (-> %s)", {FileName, Detail, Op});
}
