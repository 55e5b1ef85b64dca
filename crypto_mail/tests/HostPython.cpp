/*
 * Starts a Python script on the Unix host from a program under Wine and returns the bytes of the
 * file the script writes. UnixPath translates the result file's name for the script; Run waits for
 * that file to appear and not for the process.
 */
#include "crypto_mail/tests/HostPython.h"
#include "platform/rtl/Win.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <stdexcept>

namespace hostpython {

std::string UnixPath(const std::wstring& WinPath) {
  using TGetUnixName = char*(CDECL*)(const wchar_t*);
  auto Fn = reinterpret_cast<TGetUnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!Fn) throw std::runtime_error("not running under Wine");
  char* Name = Fn(WinPath.c_str());
  if (!Name) throw std::runtime_error("no Unix name for " + WideToUtf8(WinPath));
  std::string Result(Name);
  // Wine allocates the name on the process heap, and the caller has to free it there.
  HeapFree(GetProcessHeap(), 0, Name);
  return Result;
}

std::string Run(const std::string& Script, const std::wstring& ResultFile,
                const std::vector<std::string>& Args, unsigned TimeoutMs) {
  // The scripts live beside this source file.
  std::string Dir = __FILE__;
  Dir.erase(Dir.find_last_of("/\\") + 1);
  std::wstring Cmd = L"Z:\\usr\\bin\\python3 \"" + Utf8ToWide(Dir + Script) + L"\" \"" +
                     Utf8ToWide(UnixPath(ResultFile)) + L"\"";
  for (const std::string& A : Args) Cmd += L" \"" + Utf8ToWide(A) + L"\"";
  // A file left from an earlier run would be taken for the answer.
  DeleteFileW(ResultFile.c_str());

  STARTUPINFOW Si{};
  Si.cb = sizeof(Si);
  PROCESS_INFORMATION Pi{};
  if (!CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi))
    throw std::runtime_error("cannot start /usr/bin/python3: error " + std::to_string(GetLastError()));
  if (Pi.hThread) CloseHandle(Pi.hThread);
  if (Pi.hProcess) CloseHandle(Pi.hProcess);

  for (unsigned Waited = 0; Waited < TimeoutMs; Waited += 20) {
    // The file is read as soon as it exists, so a script has to make it appear complete, for
    // instance by a rename.
    if (testsupport::FileExists(ResultFile)) return testsupport::ReadBytes(ResultFile);
    Sleep(20);
  }
  throw std::runtime_error("no answer from " + Script);
}

}  // namespace hostpython
