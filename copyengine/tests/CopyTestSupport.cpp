/*
 * Feeds the copy tests their input and has their output judged. TTestStream hands out bytes or
 * zeros in order, and StreamFileData wraps it in the record a copy thread takes. TestData and
 * FixedFileTime are repeatable, so a test can compare a finished copy with them. CheckOutputs
 * passes jobs to a Python script on the host through one file and reads the answers from another,
 * with both paths translated by UnixPath.
 */
#include "copyengine/tests/CopyTestSupport.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace copytest {

const char TestPassword[] = "Correct horse 7";

HRESULT TTestStream::QueryInterface(REFIID Riid, void** Obj) {
  if (Riid == IID_IUnknown || Riid == IID_IStream || Riid == IID_ISequentialStream) {
    *Obj = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *Obj = nullptr;
  return E_NOINTERFACE;
}

ULONG TTestStream::Release() {
  // The count is copied because Refs no longer exists once the object has deleted itself. Refs
  // starts at 1, which is the creator's own reference.
  const ULONG n = --Refs;
  if (n == 0) delete this;
  return n;
}

HRESULT TTestStream::Read(void* Buffer, ULONG Count, ULONG* Got) {
  if (Got) *Got = 0;
  if (Pos >= FailAt) return STG_E_READFAULT;
  uint64_t n = std::min<uint64_t>(Count, Size - Pos);
  if (ChunkLimit) n = std::min<uint64_t>(n, ChunkLimit);
  // Bytes before FailAt are still delivered: with FailAt 5000 and reads of 4096, the calls give
  // 4096, then 904, then the fault.
  if (FailAt != UINT64_MAX) n = std::min<uint64_t>(n, FailAt - Pos);
  if (Zeros)
    std::memset(Buffer, 0, n);
  else
    std::memcpy(Buffer, Data.data() + Pos, n);
  Pos += n;
  if (Got) *Got = static_cast<ULONG>(n);
  // S_FALSE also follows a read cut by ChunkLimit, so only a count of zero marks the end.
  return n < Count ? S_FALSE : S_OK;
}

TFileData StreamFileData(TTestStream* Stream, const std::wstring& Name, int64_t ReportedSize,
                         uint32_t BufferSize) {
  TFileData D;
  D.FileName = Name;
  D.FullPath = L"Phone\\Internal storage\\DCIM\\" + Name;
  D.StreamData.FileStream = Stream;
  D.StreamData.BufferSize = BufferSize;
  D.FileSize = ReportedSize;
  D.FileAttr = FILE_ATTRIBUTE_NORMAL;
  D.TimeStamps.Valid = true;
  D.TimeStamps.CreationTime = D.TimeStamps.LastAccessTime = D.TimeStamps.LastWriteTime = FixedFileTime();
  return D;
}

std::string TestData(size_t Count, uint32_t Seed) {
  std::string S(Count, '\0');
  uint32_t X = Seed * 2654435761u + 1;
  for (size_t i = 0; i < Count; ++i) {
    X = X * 1103515245u + 12345u;
    // Small letters with runs: deflate gains something, not everything.
    S[i] = static_cast<char>('a' + ((X >> 16) % 7));
  }
  return S;
}

FILETIME FixedFileTime() {
  // The first 4 is the weekday, which the conversion ignores; the second is the day.
  SYSTEMTIME St{2021, 3, 4, 4, 5, 6, 7, 0};
  FILETIME Ft;
  SystemTimeToFileTime(&St, &Ft);
  return Ft;
}

void SetLastWriteTime(const std::wstring& File, const FILETIME& Time) {
  HANDLE H = CreateFileW(File.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (H == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open for times");
  SetFileTime(H, nullptr, nullptr, &Time);
  CloseHandle(H);
}

FILETIME LastWriteTime(const std::wstring& File) {
  WIN32_FILE_ATTRIBUTE_DATA D{};
  GetFileAttributesExW(File.c_str(), GetFileExInfoStandard, &D);
  return D.ftLastWriteTime;
}

std::string UnixPath(const std::wstring& WinPath) {
  const std::string Path = testsupport::UnixPath(WinPath);
  if (Path.empty()) throw std::runtime_error("no Unix name for " + WideToUtf8(WinPath));
  return Path;
}

std::vector<std::string> CheckOutputs(const std::vector<std::string>& Jobs, const std::wstring& WorkDir,
                                      unsigned TimeoutMs) {
  const std::wstring JobFile = WorkDir + L"\\jobs.txt";
  const std::wstring ResultFile = WorkDir + L"\\result.txt";
  std::string Text;
  for (const std::string& J : Jobs) Text += J + "\n";
  testsupport::WriteBytes(JobFile, Text);
  // An old result must go first, since the file's existence is taken below as proof that this run
  // answered.
  DeleteFileW(ResultFile.c_str());
  // The script lives beside this source file.
  std::string Dir = __FILE__;
  Dir.erase(Dir.find_last_of("/\\") + 1);
  const std::string Cmd = "/usr/bin/python3 " + testsupport::ShellQuote(Dir + "check_outputs.py") + " " +
                          testsupport::ShellQuote(UnixPath(ResultFile)) + " " +
                          testsupport::ShellQuote(UnixPath(JobFile));
  if (testsupport::RunHostShell(Cmd, TimeoutMs) < 0 || !testsupport::FileExists(ResultFile))
    throw std::runtime_error("no answer from check_outputs.py");
  const std::string Answer = testsupport::ReadBytes(ResultFile);
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < Answer.size()) {
    size_t End = Answer.find('\n', Start);
    // A last line without a newline still counts, while a final newline adds no empty entry.
    if (End == std::string::npos) End = Answer.size();
    Lines.push_back(Answer.substr(Start, End - Start));
    Start = End + 1;
  }
  return Lines;
}

std::string Hex(const std::string& Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string S;
  // Unsigned, or bytes from 0x80 up could give a negative index; 0xE9 becomes "e9".
  for (unsigned char C : Bytes) {
    S += Digits[C >> 4];
    S += Digits[C & 15];
  }
  return S;
}

}  // namespace copytest
