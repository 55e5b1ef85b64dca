#include "platform/rtl/Win.h"
#include "copyengine/FileErrors.h"
#include "foundation/ExtSysUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

const wchar_t* KindText(int Kind) {
  switch (Kind) {
    case 1: return L"Could not create file";
    case 2: return L"Could not open file";
    case 3: return L"Could not close file";
    case 4: return L"Could not read from file";
    case 5: return L"Could not write to file";
    case 6: return L"Attributes could not be set";
    case 7: return L"Low disk space";
    case 8: return L"Illegal file header";
    case 9: return L"Corrupt file";
    case 10: return L"Encryption failed";
    case 11: return L"Decryption failed";
    case 12: return L"Verification failed";
    case 13: return L"Path too long";
    case 14: return L"File not found";
    case 15: return L"Timestamp could not be set";
    case 16: return L"Error copying document summary";
    case 17: return L"Timeout error on copying file";
    case 18: return L"Undefined stream";
    case 19: return L"Permissions could not be copied";
    case 20: return L"File already exists";
    case 21: return L"Size mismatch";
    case 22: return L"Could not open destination file for verification";
    case 23: return L"Could not create directory";
    case 24: return L"Could not read from FTP";
    case 25: return L"Could not write to FTP";
    case 26: return L"Could not connect to FTP server";
    case 27: return L"FTP connection was closed by server";
    case 28: return L"Could not open FTP data connection";
    case 29: return L"Timeout error on copying file via FTP";
    case 30: return L"Different content";
    case 31: return L"Error creating new zip segment";
    case 32: return L"Illegal zip signature";
    case 33: return L"Could not extract file";
    case 34: return L"Unsupported file format";
    case 35: return L"Could not rename temporary file";
    case 36: return L"Error reading next zip segment";
    case 37: return L"Error copying alternate data streams";
    case 38: return L"Error deleting file";
    case 40: return L"Invalid zip format";
    case 128: return L"Terminated by user";
    default: return nullptr;
  }
}

const wchar_t* ClassText(int Class) {
  switch (Class) {
    case 1: return L"Error - ";
    case 2: return L"Warning - ";
    case 3: return L"Error(2) - ";
    default: return nullptr;
  }
}

const wchar_t* OperationText(int Op) {
  switch (Op) {
    case 1: return L"Copy";
    case 2: return L"gzip";
    case 3: return L"gunzip";
    case 4: return L"Zip";
    case 5: return L"Encrypt";
    case 6: return L"Decrypt";
    case 7: return L"Unzip";
    default: return nullptr;
  }
}

// Text taken literally into a format pattern.
std::wstring EscapePercent(const std::wstring& S) { return StringReplace(S, L"%", L"%%", rfReplaceAll); }

}  // namespace

std::wstring ErrorText(int Code, const std::wstring& FileName, const std::wstring& Detail) {
  const int Kind = Code & 0xFF;
  std::wstring Text;
  if (Kind == 0) {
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
  if (FileName.empty()) return Op.empty() ? Text : Text + L" (-> " + Op + L")";
  const std::wstring Pattern = EscapePercent(Text);
  if (Op.empty() && Detail.empty()) return SafeFormat(Pattern + L": \"%s\"", {FileName});
  if (Op.empty()) return SafeFormat(Pattern + L": \"%s\" (%s)", {FileName, Detail});
  if (Detail.empty()) return SafeFormat(Pattern + L": \"%s\" (-> %s)", {FileName, Op});
  return SafeFormat(Pattern + L": \"%s\" (%s) (-> %s)", {FileName, Detail, Op});
}
