/*
 * Builds one quoted python3 command line, starts it through the host shell and returns the bytes
 * of its result file, with std::runtime_error for a path without a mapping or a run without an
 * answer.
 */
#include "crypto_mail/crypto/tests/HostPython.h"
#include "platform/rtl/Win.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <stdexcept>

namespace hostpython {

std::string UnixPath(const std::wstring& WinPath) {
  std::string p = testsupport::UnixPath(WinPath);
  if (p.empty()) throw std::runtime_error("no Unix name for " + WideToUtf8(WinPath));
  return p;
}

std::string Run(const std::string& Script, const std::wstring& ResultFile,
                const std::vector<std::string>& Args, unsigned TimeoutMs) {
  // The scripts live beside this source file.
  std::string Dir = __FILE__;
  // Without a separator npos + 1 is 0, which erases the whole name.
  Dir.erase(Dir.find_last_of("/\\") + 1);
  std::string Cmd = "/usr/bin/python3 " + testsupport::ShellQuote(Dir + Script) + " " +
                    testsupport::ShellQuote(UnixPath(ResultFile));
  for (const std::string& A : Args) Cmd += " " + testsupport::ShellQuote(A);
  // An answer left by an earlier run would pass for this one.
  DeleteFileW(ResultFile.c_str());
  if (testsupport::RunHostShell(Cmd, TimeoutMs) >= 0 && testsupport::FileExists(ResultFile))
    return testsupport::ReadBytes(ResultFile);
  throw std::runtime_error("no answer from " + Script);
}

}  // namespace hostpython
