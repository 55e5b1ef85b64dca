// Runs a check script with the host's Python (Debian's /usr/bin/python3 and
// its python3-cryptography) from a test running under Wine.
//
// Wine starts a Linux program through CreateProcess but gives back no handle
// to wait on, so the script reports through a file: it writes its answer
// beside the result path and renames it into place when done; the test
// polls for it.
#pragma once
#include <string>
#include <vector>

namespace hostpython {

// The Linux path of a Windows path (Wine's own mapping).
std::string UnixPath(const std::wstring& WinPath);

// Runs Script (a file beside the test sources) as
//   python3 <script> <result file> <args...>
// and returns the text it wrote to the result file. Raises std::runtime_error
// when the program cannot start or gives no answer within TimeoutMs.
std::string Run(const std::string& Script, const std::wstring& ResultFile,
                const std::vector<std::string>& Args, unsigned TimeoutMs = 120000);

}  // namespace hostpython
