// Small helpers shared by the test executables.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under %TEMP%, removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder, without trailing backslash.
  const std::wstring& Path() const { return path_; }
  // Path() + "\" + Name.
  std::wstring operator/(const std::wstring& Name) const { return path_ + L"\\" + Name; }

 private:
  std::wstring path_;
};

// Folder of the running test executable, without trailing backslash.
std::wstring ExeFolder();
// The stand-in main program built beside the tests (bin\standin\Velmora.exe).
std::wstring StandinPath();
// Copies the stand-in into Folder as Velmora.exe, where the programs find
// their main program.
void InstallStandin(const std::wstring& Folder);

std::string ReadBytes(const std::wstring& File);
void WriteBytes(const std::wstring& File, const std::string& Data);
using ::FileExists;  // the runtime's
// The names in a folder, without "." and "..", sorted.
std::vector<std::wstring> ListFolder(const std::wstring& Folder);
// Removes a folder and everything in it; missing folders are fine.
void RemoveTree(const std::wstring& Folder);

// Starts CommandLine, waits up to TimeoutMs and returns its exit code
// (or -1 when it did not start or did not end in time).
long RunAndWait(const std::wstring& CommandLine, const std::wstring& WorkDir = L"",
                unsigned TimeoutMs = 60000);

}  // namespace testsupport
