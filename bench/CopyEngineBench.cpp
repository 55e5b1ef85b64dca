// Copy engine speed: a 1 GiB text-like file copied plainly, as gzip and as
// zip (MB/s), and 10,000 files of 1 KiB (files per second), each file
// through its own TWinCopyThread with the watchdog's options and buffer.
// The same work is then done on the host by cp -p, gzip -6 and zip -6 on the
// same files in the same run (one process per file for the small files, as
// the engine runs one thread per file), and the ratios are printed.
#include "bench/BenchSupport.h"
#include "tools/testsupport/TestSupport.h"
#include "copyengine/CopyThreads.h"
#include "platform/rtl/StrConv.h"
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint64_t BigSize = 1ull << 30;
constexpr int SmallCount = 10000;
constexpr size_t SmallSize = 1024;
constexpr int BufSize = 0x80000;
// Overwrite, attributes and time stamps, as the watchdog copies.
constexpr TCopyOptions Plain = CopyOptionBit(coOverwrite) | CopyOptionBit(coAttributes) | CopyOptionBit(coTimeStamp);
constexpr TCopyOptions Gzip = Plain | CopyOptionBit(coCompress);
constexpr TCopyOptions Zip = Gzip | CopyOptionBit(coZipCompress);

bool WriteAll(const std::wstring& File, const char* Data, size_t Size, int Times = 1) {
  HANDLE H = CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return false;
  bool Ok = true;
  for (int i = 0; i < Times && Ok; ++i) {
    DWORD N = 0;
    Ok = WriteFile(H, Data, static_cast<DWORD>(Size), &N, nullptr) && N == Size;
  }
  CloseHandle(H);
  return Ok;
}

// 64 MiB of log-like text; deflate sees no repeats across the 32 KB window.
std::string TextData() {
  static const char* const Words[] = {"backup ", "folder ", "copy ", "the ", "file\r\n", "2024-05-17 ",
                                      "error ", "device ", "of ", "and ", "C:\\Users\\", "12345 "};
  std::string Out;
  const size_t Size = 64u << 20;
  Out.reserve(Size + 32);
  uint32_t Seed = 1;
  while (Out.size() < Size) {
    Seed = Seed * 1103515245u + 12345u;
    Out += Words[(Seed >> 16) % 12];
    if ((Seed & 0xFF) == 7) Out += std::to_string(Seed);
  }
  Out.resize(Size);
  return Out;
}

// Runs one copy to its end; false when it failed.
bool Copy(const std::wstring& Source, const std::wstring& Dest, TCopyOptions Options) {
  TWinCopyThread T(Source, Dest, nullptr, Options, false, BufSize, tpNormal);
  T.WaitFor();
  if (T.ErrorCode() != 0) {
    std::printf("copy of %s failed: %d %s\n", WideToUtf8(Source).c_str(), T.ErrorCode(),
                WideToUtf8(T.SysErrorMsg()).c_str());
    return false;
  }
  return true;
}

struct TFigures {
  double Engine[3] = {};  // seconds: plain, gzip, zip
  double Tool[3] = {};
};

// Runs the host's tools through /bin/sh; Wine gives no handle to wait on, so
// the script renames its answer into place and we poll for it.
bool HostTimes(const std::wstring& Dir, const std::wstring& Result, TFigures& Big, TFigures& Small) {
  const std::string D = testsupport::UnixPath(Dir), R = testsupport::UnixPath(Result);
  if (D.empty()) return false;
  const std::string Script =
      "cd '" + D + "' || exit 1\n"
      "t() { date +%s%N; }\n"
      "mkdir -p tool/cp tool/gz tool/zip\n"
      "cat big.txt >/dev/null\n"
      "t0=$(t); cp -p big.txt tool/cp/big.txt\n"
      "t1=$(t); gzip -6 -c big.txt > tool/gz/big.txt.gz\n"
      "t2=$(t); zip -6 -q -j tool/zip/big.txt.zip big.txt\n"
      "t3=$(t); cd small\n"
      "for f in *; do cp -p \"$f\" ../tool/cp/; done\n"
      "t4=$(t); for f in *; do gzip -6 -c \"$f\" > ../tool/gz/\"$f\".gz; done\n"
      "t5=$(t); for f in *; do zip -6 -q -j ../tool/zip/\"$f\".zip \"$f\"; done\n"
      "t6=$(t); cd ..\n"
      "echo \"$t0 $t1 $t2 $t3 $t4 $t5 $t6\" > '" + R + ".tmp' && mv '" + R + ".tmp' '" + R + "'\n";
  const std::wstring ScriptFile = Dir + L"\\tools.sh";
  if (!WriteAll(ScriptFile, Script.data(), Script.size())) return false;
  std::wstring Cmd = L"Z:\\bin\\sh \"" + Utf8ToWide(testsupport::UnixPath(ScriptFile)) + L"\"";
  STARTUPINFOW Si{};
  Si.cb = sizeof(Si);
  PROCESS_INFORMATION Pi{};
  if (!CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi)) return false;
  if (Pi.hThread) CloseHandle(Pi.hThread);
  if (Pi.hProcess) CloseHandle(Pi.hProcess);
  for (int Waited = 0; Waited < 1800000; Waited += 50) {
    HANDLE H = CreateFileW(Result.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (H != INVALID_HANDLE_VALUE) {
      char Buf[256] = {};
      DWORD N = 0;
      ReadFile(H, Buf, sizeof(Buf) - 1, &N, nullptr);
      CloseHandle(H);
      long long T[7] = {};
      if (std::sscanf(Buf, "%lld %lld %lld %lld %lld %lld %lld", &T[0], &T[1], &T[2], &T[3], &T[4], &T[5], &T[6]) !=
          7)
        return false;
      for (int i = 0; i < 3; ++i) {
        Big.Tool[i] = (T[i + 1] - T[i]) / 1e9;
        Small.Tool[i] = (T[i + 4] - T[i + 3]) / 1e9;
      }
      return true;
    }
    Sleep(50);
  }
  return false;
}

void RemoveFolder(const std::wstring& Dir) {
  // The host removes it faster than Wine would, file by file.
  const std::string D = testsupport::UnixPath(Dir);
  if (D.empty()) return;
  std::wstring Cmd = L"Z:\\bin\\rm -rf \"" + Utf8ToWide(D) + L"\"";
  STARTUPINFOW Si{};
  Si.cb = sizeof(Si);
  PROCESS_INFORMATION Pi{};
  if (CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi)) {
    if (Pi.hThread) CloseHandle(Pi.hThread);
    if (Pi.hProcess) CloseHandle(Pi.hProcess);
    for (int i = 0; i < 1200 && GetFileAttributesW(Dir.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  }
}

}  // namespace

// "--engine-only": no figures of the host's tools; "--big-only": the 1 GiB
// file only, no small files and no tools (shorter runs, for comparing two
// builds of the engine).
int main(int argc, char** argv) {
  const std::string Arg = argc > 1 ? argv[1] : "";
  const bool BigOnly = Arg == "--big-only";
  const bool EngineOnly = BigOnly || Arg == "--engine-only";
  const int Smalls = BigOnly ? 0 : SmallCount;
  wchar_t Temp[MAX_PATH];
  GetTempPathW(MAX_PATH, Temp);
  const std::wstring Dir = std::wstring(Temp) + L"copybench-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring Result = std::wstring(Temp) + L"copybench-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  CreateDirectoryW(Dir.c_str(), nullptr);
  for (const wchar_t* Sub : {L"\\small", L"\\engine", L"\\engine\\plain", L"\\engine\\gz", L"\\engine\\zip"})
    CreateDirectoryW((Dir + Sub).c_str(), nullptr);

  const std::string Text = TextData();
  const std::wstring Big = Dir + L"\\big.txt";
  if (!WriteAll(Big, Text.data(), Text.size(), static_cast<int>(BigSize / Text.size()))) {
    std::printf("cannot write the test file\n");
    return 1;
  }
  std::vector<std::wstring> SmallNames;
  for (int i = 0; i < Smalls; ++i) {
    SmallNames.push_back(L"f" + std::to_wstring(10000 + i) + L".txt");
    WriteAll(Dir + L"\\small\\" + SmallNames.back(), Text.data() + i * 4099, SmallSize);
  }

  TFigures BigFig, SmallFig;
  const TCopyOptions Options[3] = {Plain, Gzip, Zip};
  const wchar_t* Ext[3] = {L"", L".gz", L".zip"};
  const wchar_t* Sub[3] = {L"\\engine\\plain\\", L"\\engine\\gz\\", L"\\engine\\zip\\"};
  bool Ok = true;
  for (int k = 0; k < 3 && Ok; ++k) {
    const double S = Seconds();
    Ok = Copy(Big, Dir + Sub[k] + L"big.txt" + Ext[k], Options[k]);
    BigFig.Engine[k] = Seconds() - S;
  }
  for (int k = 0; k < 3 && Ok; ++k) {
    const double S = Seconds();
    for (const std::wstring& Name : SmallNames)
      if (!(Ok = Copy(Dir + L"\\small\\" + Name, Dir + Sub[k] + Name + Ext[k], Options[k]))) break;
    SmallFig.Engine[k] = Seconds() - S;
  }
  const bool HaveTools = Ok && !EngineOnly && HostTimes(Dir, Result, BigFig, SmallFig);
  RemoveFolder(Dir);
  DeleteFileW(Result.c_str());
  if (!Ok) return 1;

  const char* Names[3] = {"plain  / cp -p", "gzip   / gzip -6", "zip    / zip -6"};
  std::printf("Copy engine (TWinCopyThread, 512 KiB buffer) against the host's tools, same files, same run\n");
  std::printf("1 GiB text-like file         engine MB/s    tool MB/s   engine/tool\n");
  for (int k = 0; k < 3; ++k) {
    const double E = BigSize / 1e6 / BigFig.Engine[k];
    const double T = HaveTools ? BigSize / 1e6 / BigFig.Tool[k] : 0;
    std::printf("  %-24s %12.1f %12.1f %12.2f\n", Names[k], E, T, HaveTools ? E / T : 0.0);
  }
  if (!BigOnly) {
    std::printf("10000 files of 1 KiB       engine files/s  tool files/s  engine/tool\n");
    for (int k = 0; k < 3; ++k) {
      const double E = SmallCount / SmallFig.Engine[k];
      const double T = HaveTools ? SmallCount / SmallFig.Tool[k] : 0;
      std::printf("  %-24s %12.0f %12.0f %12.2f\n", Names[k], E, T, HaveTools ? E / T : 0.0);
    }
  }
  if (!HaveTools) std::printf("(host tools: no figures)\n");
  std::printf("(small files: one thread per file in the engine, one process per file for the tools)\n");
  return 0;
}
