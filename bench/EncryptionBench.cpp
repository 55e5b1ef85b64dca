// Stream encryption speed: 256 MiB encrypted (AES-256, key mode 3) and
// checked again through TEncryption with a 64 KB buffer, against the host's
// `openssl enc -aes-256-ctr` plus `openssl dgst -sha1 -hmac` on the same data
// (run beside Wine through /bin/sh, from a file in the page cache); and the
// cost of one header (key derivation with 1000 PBKDF2 iterations).
#include "bench/BenchSupport.h"
#include "tools/testsupport/TestSupport.h"
#include "crypto_mail/crypto/AesLib.h"
#include "platform/rtl/StrConv.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int64_t DataSize = int64_t(256) << 20;
constexpr int BufSize = 65536;

void Report(const char* Label, double Secs) {
  std::printf("%-36s %8.1f MB/s  (%.3f s)\n", Label, DataSize / 1e6 / Secs, Secs);
}

bool WriteText(const std::wstring& File, const std::string& Text) {
  HANDLE H = CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return false;
  DWORD N = 0;
  const bool Ok = WriteFile(H, Text.data(), static_cast<DWORD>(Text.size()), &N, nullptr) && N == Text.size();
  CloseHandle(H);
  return Ok;
}

// Times openssl on the host: Wine starts Linux programs without a handle to
// wait on, so the script renames its answer into place and we poll for it.
void OpenSslFigures(TMemoryStream& Data) {
  wchar_t Temp[MAX_PATH];
  GetTempPathW(MAX_PATH, Temp);
  const std::wstring Dir = Temp;
  const std::wstring DataFile = Dir + L"encbench.dat", Script = Dir + L"encbench.sh", Result = Dir + L"encbench.txt";
  DeleteFileW(Result.c_str());
  Data.SaveToFile(DataFile);
  const std::string D = testsupport::UnixPath(DataFile), R = testsupport::UnixPath(Result);
  if (D.empty()) {
    std::printf("openssl: not under Wine, skipped\n");
    return;
  }
  const std::string Key = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  WriteText(Script,
            "cat '" + D + "' >/dev/null\n"
            "s=$(date +%s%N)\n"
            "openssl enc -aes-256-ctr -K " + Key + " -iv 01000000000000000000000000000000 -in '" + D +
                "' -out /dev/null\n"
            "m=$(date +%s%N)\n"
            "openssl dgst -sha1 -hmac secretkey12345678901234567890123 '" + D + "' >/dev/null\n"
            "e=$(date +%s%N)\n"
            "echo \"$s $m $e\" > '" + R + ".tmp' && mv '" + R + ".tmp' '" + R + "'\n");
  std::wstring Cmd = L"Z:\\bin\\sh \"" + Utf8ToWide(testsupport::UnixPath(Script)) + L"\"";
  STARTUPINFOW Si{};
  Si.cb = sizeof(Si);
  PROCESS_INFORMATION Pi{};
  if (!CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi)) {
    std::printf("openssl: /bin/sh did not start (%lu)\n", GetLastError());
    return;
  }
  if (Pi.hThread) CloseHandle(Pi.hThread);
  if (Pi.hProcess) CloseHandle(Pi.hProcess);
  for (int Waited = 0; Waited < 600000; Waited += 20) {
    HANDLE H = CreateFileW(Result.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (H != INVALID_HANDLE_VALUE) {
      char Buf[128] = {};
      DWORD N = 0;
      ReadFile(H, Buf, sizeof(Buf) - 1, &N, nullptr);
      CloseHandle(H);
      long long S = 0, M = 0, E = 0;
      if (std::sscanf(Buf, "%lld %lld %lld", &S, &M, &E) == 3) {
        Report("openssl enc -aes-256-ctr", (M - S) / 1e9);
        Report("openssl dgst -sha1 -hmac", (E - M) / 1e9);
        Report("openssl, both", (E - S) / 1e9);
      }
      DeleteFileW(Result.c_str());
      DeleteFileW(Script.c_str());
      DeleteFileW(DataFile.c_str());
      return;
    }
    Sleep(20);
  }
  std::printf("openssl: no answer\n");
}

}  // namespace

int main() {
  TMemoryStream Plain;
  Plain.SetSize(DataSize);
  uint32_t Seed = 1;
  for (int64_t I = 0; I < DataSize; I += 4) {
    Seed = Seed * 1103515245u + 12345u;
    std::memcpy(Plain.Memory() + I, &Seed, 4);
  }

  TEncryption Enc("benchmark password", 3, BufSize);
  TMemoryStream Encrypted;
  Encrypted.SetSize(DataSize + 64);
  Encrypted.SetPosition(0);
  Plain.SetPosition(0);
  double T = Seconds();
  const bool Ok = Enc.EncryptStream(Plain, Encrypted, false);
  Report("TEncryption.EncryptStream", Seconds() - T);

  Encrypted.SetPosition(0);
  T = Seconds();
  const bool Checked = Enc.DecryptStream(Encrypted, nullptr, DataSize + Enc.GetHeaderSize() + 10, false);
  Report("TEncryption.DecryptStream (check)", Seconds() - T);
  if (!Ok || !Checked) std::printf("encryption failed\n");

  const int Headers = 200;
  TMemoryStream Sink;
  T = Seconds();
  for (int I = 0; I < Headers; ++I) Enc.WriteHeader(Sink);
  std::printf("%-36s %8.2f ms each\n", "header (PBKDF2, 1000 iterations)", (Seconds() - T) * 1000 / Headers);

  OpenSslFigures(Plain);
  return 0;
}
