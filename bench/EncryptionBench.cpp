// Stream encryption speed, once per crypto provider (libcrypto beside the
// program, and CNG): 256 MiB encrypted (AES-256, key mode 3) and checked
// again through TEncryption with a 64 KB buffer, the two halves of the work
// on their own (key stream, HMAC-SHA1), and the cost of one header (key
// derivation with 1000 PBKDF2 iterations); against the host's
// `openssl enc -aes-256-ctr` plus `openssl dgst -sha1 -hmac` on the same data
// (run beside Wine through /bin/sh, from a file in the page cache).
#include "bench/BenchSupport.h"
#include "tools/testsupport/TestSupport.h"
#include "crypto_mail/crypto/AesLib.h"
#include "crypto_mail/crypto/CryptCore.h"
#include "crypto_mail/crypto/LibCrypto.h"
#include "platform/rtl/StrConv.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int64_t DataSize = int64_t(256) << 20;
constexpr int BufSize = 65536;

void Report(const char* Label, double Secs) {
  std::printf("%-40s %8.1f MB/s  (%.3f s)\n", Label, DataSize / 1e6 / Secs, Secs);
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
// Returns the time of both, 0 when there is none.
double OpenSslFigures(TMemoryStream& Data) {
  wchar_t Temp[MAX_PATH];
  GetTempPathW(MAX_PATH, Temp);
  const std::wstring Dir = Temp;
  const std::wstring DataFile = Dir + L"encbench.dat", Script = Dir + L"encbench.sh", Result = Dir + L"encbench.txt";
  DeleteFileW(Result.c_str());
  Data.SaveToFile(DataFile);
  const std::string D = testsupport::UnixPath(DataFile), R = testsupport::UnixPath(Result);
  if (D.empty()) {
    std::printf("openssl: not under Wine, skipped\n");
    return 0;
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
    return 0;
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
      double Both = 0;
      if (std::sscanf(Buf, "%lld %lld %lld", &S, &M, &E) == 3) {
        Report("openssl enc -aes-256-ctr", (M - S) / 1e9);
        Report("openssl dgst -sha1 -hmac", (E - M) / 1e9);
        Report("openssl, both", (E - S) / 1e9);
        Both = (E - S) / 1e9;
      }
      DeleteFileW(Result.c_str());
      DeleteFileW(Script.c_str());
      DeleteFileW(DataFile.c_str());
      return Both;
    }
    Sleep(20);
  }
  std::printf("openssl: no answer\n");
  return 0;
}

// Key derivation on its own (the 66 bytes of key mode 3) through both
// providers, in alternating batches (the best batch of each counts), so that
// a change in the machine's load does not favour one.
void KeyDerivationFigures() {
  const TCryptProvider* Lib = LibCryptoProvider();
  const TCryptProvider* Providers[] = {&CngProvider(), Lib};
  double Best[2] = {1e9, 1e9};
  const uint8_t Salt[16] = {};
  uint8_t Out[66];
  const int Batch = 50;
  for (int Round = 0; Round < 20; ++Round) {
    for (int P = 0; P < 2; ++P) {
      if (!Providers[P]) continue;
      const double T = Seconds();
      for (int I = 0; I < Batch; ++I) Providers[P]->Pbkdf2("benchmark password", 18, Salt, 16, 1000, Out, 66);
      Best[P] = std::min(Best[P], (Seconds() - T) * 1000 / Batch);
    }
  }
  for (int P = 0; P < 2; ++P)
    if (Providers[P])
      std::printf("PBKDF2 (1000 iterations, 66 bytes), %-9ls %.3f ms each\n", Providers[P]->Name(), Best[P]);
}

// Returns the time of EncryptStream, 0 when the provider is not there.
double ProviderFigures(TMemoryStream& Plain, TCryptProviderKind Kind) {
  if (!SelectCryptProvider(Kind)) {
    std::printf("-- libcrypto: %ls not beside the program, skipped\n", LibCryptoDll);
    return 0;
  }
  std::printf("-- %ls\n", CryptProvider().Name());
  TEncryption Enc("benchmark password", 3, BufSize);
  TMemoryStream Encrypted;
  Encrypted.SetSize(DataSize + 64);
  Encrypted.SetPosition(0);
  Plain.SetPosition(0);
  double T = Seconds();
  const bool Ok = Enc.EncryptStream(Plain, Encrypted, false);
  const double Encrypt = Seconds() - T;
  Report("TEncryption.EncryptStream", Encrypt);

  Encrypted.SetPosition(0);
  T = Seconds();
  const bool Checked = Enc.DecryptStream(Encrypted, nullptr, DataSize + Enc.GetHeaderSize() + 10, false);
  Report("TEncryption.DecryptStream (check)", Seconds() - T);
  if (!Ok || !Checked) std::printf("encryption failed\n");

  // Where the time goes: the two passes over the data on their own, on the
  // encrypted copy in place (its bytes do not matter here).
  TFCryptContext Ctx;
  uint8_t Salt[16] = {}, Ver[2];
  FCryptInit(3, "benchmark password", 18, Salt, Ver, Ctx);
  uint8_t* Data = Encrypted.Memory();
  T = Seconds();
  for (int64_t I = 0; I < DataSize; I += BufSize) FCryptKeyStream(Data + I, BufSize, Ctx);
  Report("  key stream (AES-ECB of counters, XOR)", Seconds() - T);
  T = Seconds();
  for (int64_t I = 0; I < DataSize; I += BufSize) HmacSha1Update(Data + I, BufSize, Ctx.Hmac);
  Report("  HMAC-SHA1", Seconds() - T);

  const int Rounds = 1000;
  TMemoryStream Sink;
  T = Seconds();
  for (int I = 0; I < Rounds; ++I) Enc.WriteHeader(Sink);
  std::printf("%-40s %8.3f ms each\n", "header (salt, key derivation, keys)", (Seconds() - T) * 1000 / Rounds);
  return Encrypt;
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

  std::printf("provider chosen at start: %ls\n", CryptProvider().Name());
  const double Lib = ProviderFigures(Plain, cpLibCrypto);
  const double Cng = ProviderFigures(Plain, cpCng);
  std::printf("-- key derivation\n");
  KeyDerivationFigures();
  std::printf("-- host\n");
  const double OpenSsl = OpenSslFigures(Plain);
  if (OpenSsl > 0) {
    std::printf("-- against openssl's two passes (target: at least 0.80)\n");
    if (Lib > 0) std::printf("%-40s %8.2f\n", "libcrypto EncryptStream", OpenSsl / Lib);
    std::printf("%-40s %8.2f\n", "CNG EncryptStream", OpenSsl / Cng);
  }
  return 0;
}
