// Faults of a copy onto an older destination: the copying process killed
// half-way, a full disk, a cancel, a source that grows or shrinks, a
// destination that cannot be replaced. The older destination stays byte for
// byte with its time stamp and attributes, nothing partial stands under its
// name, and the next copy into the folder removes what a killed run left.
#include "copyengine/CopyThreads.h"
#include "copyengine/FileUtils.h"
#include "copyengine/tests/CopyTestSupport.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/ChildProcess.h"
#include "tools/testsupport/Skips.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

using namespace copytest;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

constexpr int Buf = 64 * 1024;
constexpr TCopyOptions Base = CopyOptionBit(coOverwrite) | CopyOptionBit(coAttributes) |
                              CopyOptionBit(coTimeStamp) | CopyOptionBit(coCheckTime);
constexpr TCopyOptions Gz = CopyOptionBit(coCompress);
constexpr TCopyOptions Zip = CopyOptionBit(coZipCompress);

struct TKind {
  const char* Name;
  TCopyOptions Options;
  bool Encrypted;
  const wchar_t* Ext;
};

enum { kPlain, kGzip, kZip, kCrypt, kGzipCrypt, kZipAes };
const TKind Kinds[] = {
    {"plain", 0, false, L".bin"},          {"gzip", Gz, false, L".gz"},
    {"zip", Zip | Gz, false, L".zip"},     {"encrypted", 0, true, L".enc"},
    {"gzip encrypted", Gz, true, L".gz"},  {"zip AES", Zip, true, L".zip"},
};

// Bytes that deflate stores as they are: a staged copy of them, compressed
// or not, holds them verbatim.
std::string RandomData(size_t Count, uint64_t Seed) {
  std::string Out(Count, '\0');
  uint64_t X = Seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i < Count; i += 8) {
    X ^= X << 13;
    X ^= X >> 7;
    X ^= X << 17;
    std::memcpy(&Out[i], &X, std::min<size_t>(8, Count - i));
  }
  return Out;
}

constexpr DWORD ReadOnly = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;

FILETIME OldTime() {
  FILETIME T;
  T.dwLowDateTime = 0x12345600;
  T.dwHighDateTime = 0x01D5C000;  // late 2019
  return T;
}

// An older copy at File: its bytes, last-write time and attributes.
struct TOlder {
  std::wstring File;
  std::string Bytes;
  DWORD Attr;

  TOlder(const std::wstring& AFile, DWORD AAttr = FILE_ATTRIBUTE_ARCHIVE)
      : File(AFile), Bytes("older backup\n" + RandomData(10000, 7)), Attr(AAttr) {
    WriteBytes(File, Bytes);
    SetLastWriteTime(File, OldTime());
    SetFileAttributesW(File.c_str(), Attr);
  }
  void ExpectKept() const {
    EXPECT_EQ(Bytes, ReadBytes(File));
    const FILETIME T = LastWriteTime(File);
    EXPECT_TRUE(T.dwLowDateTime == OldTime().dwLowDateTime && T.dwHighDateTime == OldTime().dwHighDateTime);
    EXPECT_EQ(Attr, GetFileAttributesW(File.c_str()));
  }
};

bool IsTempName(const std::wstring& Name) {
  return Name.size() > 8 && Name.compare(0, 4, L"~cp-") == 0 && Name.compare(Name.size() - 4, 4, L".tmp") == 0;
}

std::vector<std::wstring> TempFiles(const std::wstring& Folder) {
  std::vector<std::wstring> Out;
  for (const std::wstring& Name : testsupport::ListFolder(Folder))
    if (IsTempName(Name)) Out.push_back(Name);
  return Out;
}

std::wstring EnvVar(const wchar_t* Name) {
  wchar_t Buf[1024];
  const DWORD n = GetEnvironmentVariableW(Name, Buf, 1024);
  return n > 0 && n < 1024 ? std::wstring(Buf, n) : std::wstring();
}

std::wstring ExePath() {
  wchar_t Buf[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, Buf, MAX_PATH);
  return std::wstring(Buf, n);
}

std::unique_ptr<TWinCopyThread> NewCopy(const TKind& K, const std::wstring& Src, const std::wstring& Dest,
                                        TEncryption& Enc, TCopyOptions Extra = 0) {
  return std::make_unique<TWinCopyThread>(Src, Dest, K.Encrypted ? &Enc : nullptr, Base | K.Options | Extra, true,
                                          Buf, tpNormal);
}

// Starts this executable as the child below, copying Src onto Dest as K,
// and kills it once it has read half the source (a false result: it
// never got there).
bool CopyAndKillHalfWay(int Kind, const std::wstring& Src, const std::wstring& Dest, const std::wstring& Signal,
                        const std::wstring& Temp = L"") {
  testsupport::TChild Child;
  std::map<std::wstring, std::wstring> Env = {{L"COPYFAULT_SOURCE", Src},
                                              {L"COPYFAULT_DEST", Dest},
                                              {L"COPYFAULT_KIND", std::to_wstring(Kind)},
                                              {L"COPYFAULT_SIGNAL", Signal}};
  if (!Temp.empty()) Env[L"TEMP"] = Env[L"TMP"] = Temp;
  if (!Child.Start(L"\"" + ExePath() + L"\" --gtest_filter=CopyFaultChild.*", Env)) return false;
  for (int i = 0; i < 12000 && !testsupport::FileExists(Signal) && Child.Running(); ++i) Sleep(10);
  if (!testsupport::FileExists(Signal)) return false;
  HANDLE P = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, Child.Pid());
  if (!P) return false;
  TerminateProcess(P, 9);
  const bool Ended = WaitForSingleObject(P, 30000) == WAIT_OBJECT_0;
  CloseHandle(P);
  return Ended;
}

class CopyFaults : public ::testing::Test {
 protected:
  testsupport::TempDir Dir;

  std::wstring Folder(const std::wstring& Name) {
    const std::wstring F = Dir / Name;
    CreateDirectoryW(F.c_str(), nullptr);
    return F;
  }
};

}  // namespace

// The child of the kill tests: copies as its environment says; at half the
// source it signals through a file and waits to be killed.
TEST(CopyFaultChild, CopiesUntilKilled) {
  const std::wstring Src = EnvVar(L"COPYFAULT_SOURCE");
  ASSERT_FALSE(Src.empty()) << "runs as the child of the kill tests only";
  const TKind& K = Kinds[std::stoi(EnvVar(L"COPYFAULT_KIND"))];
  const std::wstring Signal = EnvVar(L"COPYFAULT_SIGNAL");
  TEncryption Enc(TestPassword, 3, Buf);
  auto T = NewCopy(K, Src, EnvVar(L"COPYFAULT_DEST"), Enc);
  WIN32_FILE_ATTRIBUTE_DATA A{};
  GetFileAttributesExW(Src.c_str(), GetFileExInfoStandard, &A);
  const int64_t Half = ((int64_t(A.nFileSizeHigh) << 32) | A.nFileSizeLow) / 2;
  T->SetOnProgress([&](TFileAction, int64_t C, bool) {
    if (C < Half) return;
    WriteBytes(Signal, "half");
    Sleep(INFINITE);
  });
  RunToEnd(*T);
  FAIL() << "the copy ended before it was killed: " << T->ErrorCode();
}

// Killed at half the data: the older copy stays as it was, beside one
// temporary file. The next copy into the folder removes that leftover (and
// only leftovers whose writer is gone) and then replaces the older copy.
TEST_F(CopyFaults, KilledHalfWay) {
  const std::string Data = RandomData(8 << 20, 1);
  const std::wstring Src = Dir / L"source.bin";
  WriteBytes(Src, Data);
  for (int Kind : {kPlain, kGzip, kZip, kCrypt}) {
    const TKind& K = Kinds[Kind];
    SCOPED_TRACE(K.Name);
    const std::wstring F = Folder(L"kill" + std::to_wstring(Kind));
    const TOlder Older(F + L"\\backup" + K.Ext, Kind == kPlain ? ReadOnly : FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_TRUE(CopyAndKillHalfWay(Kind, Src, Older.File, Dir / (L"signal" + std::to_wstring(Kind))));
    Older.ExpectKept();
    const std::vector<std::wstring> Left = TempFiles(F);
    ASSERT_EQ(1u, Left.size());
    EXPECT_GT(ReadBytes(F + L"\\" + Left[0]).size(), 0u);

    // Files of the pattern that are not stale leftovers stay: this process's
    // own, one still held open, another computer's of today, other names.
    // Another computer's file from two days ago goes.
    std::vector<std::wstring> Kept;
    std::wstring Gone;
    HANDLE Held = INVALID_HANDLE_VALUE;
    if (Kind == kPlain) {
      const std::wstring L = Left[0];  // ~cp-<computer>-<process>-<number>.tmp
      wchar_t Own[16];
      std::swprintf(Own, 16, L"%08x", unsigned(GetCurrentProcessId()));
      const std::wstring Foreign = L"~cp-" + std::wstring(8, L'0') + L"-" + L.substr(13);
      Kept = {L.substr(0, 13) + Own + L.substr(21), L.substr(0, 22) + L"ffffffff.tmp", Foreign,
              L"~cp-other.tmp"};
      Gone = L"~cp-" + std::wstring(8, L'1') + L"-" + L.substr(13);
      for (const std::wstring& Name : Kept) WriteBytes(F + L"\\" + Name, "x");
      WriteBytes(F + L"\\" + Gone, "x");
      FILETIME Now;
      GetSystemTimeAsFileTime(&Now);
      ULARGE_INTEGER Old;
      Old.LowPart = Now.dwLowDateTime;
      Old.HighPart = Now.dwHighDateTime;
      Old.QuadPart -= 2ull * 24 * 3600 * 10000000;
      SetLastWriteTime(F + L"\\" + Gone, FILETIME{Old.LowPart, Old.HighPart});
      Held = CreateFileW((F + L"\\" + Kept[1]).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    }
    TEncryption Enc(TestPassword, 3, Buf);
    auto T = NewCopy(K, Src, Older.File, Enc, CopyOptionBit(coVerify));
    RunToEnd(*T);
    if (Held != INVALID_HANDLE_VALUE) CloseHandle(Held);
    EXPECT_EQ(0, T->ErrorCode()) << WideToUtf8(T->SysErrorMsg());
    std::sort(Kept.begin(), Kept.end());
    EXPECT_EQ(Kept, TempFiles(F));
    EXPECT_FALSE(testsupport::FileExists(F + L"\\" + Left[0]));
    if (Kind == kPlain) {
      EXPECT_EQ(Data, ReadBytes(Older.File));
      EXPECT_EQ(DWORD(FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesW(Older.File.c_str()));
    }
  }
}

// An encrypted compressed copy killed half-way leaves no file in the
// destination's folder or the temporary folder that holds any run of the
// source's bytes; the completed copy passes the outside reader.
TEST_F(CopyFaults, KilledEncryptedCompressionLeavesNoPlaintext) {
  const std::string Data = RandomData(80 << 20, 2);
  const std::wstring Src = Dir / L"secret.bin";
  WriteBytes(Src, Data);
  // Every 8-byte word of the source at 4 KiB steps (with a bit table of
  // their low 20 bits in front of the set, for speed).
  std::unordered_set<uint64_t> Words;
  std::vector<bool> Low(1 << 20);
  for (size_t i = 0; i + 8 <= Data.size(); i += 4096) {
    uint64_t W;
    std::memcpy(&W, &Data[i], 8);
    Words.insert(W);
    Low[W & 0xFFFFF] = true;
  }
  auto HoldsSourceBytes = [&](const std::wstring& Folder) {
    for (const std::wstring& Name : testsupport::ListFolder(Folder)) {
      const std::string Bytes = ReadBytes(Folder + L"\\" + Name);
      for (size_t i = 0; i + 8 <= Bytes.size(); ++i) {
        uint64_t W;
        std::memcpy(&W, &Bytes[i], 8);
        if (Low[W & 0xFFFFF] && Words.count(W)) return WideToUtf8(Name);
      }
    }
    return std::string();
  };
  for (int Kind : {kGzipCrypt, kZipAes}) {
    const TKind& K = Kinds[Kind];
    SCOPED_TRACE(K.Name);
    const std::wstring F = Folder(L"crypt" + std::to_wstring(Kind)), Temp = Folder(L"temp" + std::to_wstring(Kind));
    const TOlder Older(F + L"\\backup" + K.Ext);
    ASSERT_TRUE(CopyAndKillHalfWay(Kind, Src, Older.File, Dir / (L"signal" + std::to_wstring(Kind)), Temp));
    Older.ExpectKept();
    EXPECT_EQ(1u, TempFiles(F).size());
    EXPECT_EQ(std::vector<std::wstring>{}, testsupport::ListFolder(Temp));
    EXPECT_EQ("", HoldsSourceBytes(F));

  }
  // The completed copy (one of them: both go the same way) passes 7z.
  const std::wstring Dest = Dir / L"crypt5\\backup.zip";
  TEncryption Enc(TestPassword, 3, Buf);
  auto T = NewCopy(Kinds[kZipAes], Src, Dest, Enc);
  RunToEnd(*T);
  ASSERT_EQ(0, T->ErrorCode()) << WideToUtf8(T->SysErrorMsg());
  EXPECT_EQ(std::vector<std::wstring>{}, TempFiles(Dir / L"crypt5"));
  const std::vector<std::string> Jobs = {"zipaes\t" + UnixPath(Dest) + "\t" + UnixPath(Src) + "\t" +
                                         Hex(TestPassword)};
  EXPECT_EQ(std::vector<std::string>{"OK"}, CheckOutputs(Jobs, Dir.Path()));
}

// Failures within the process: the older copy stays, no temporary file is
// left.
TEST_F(CopyFaults, FailuresKeepTheOlderCopy) {
  enum TFault { Cancel, Grow, Shrink, Locked };
  const struct {
    TFault Fault;
    const char* Name;
    int Result;
  } Faults[] = {{Cancel, "cancel", crUserBreak}, {Grow, "grows", crRead}, {Shrink, "shrinks", crRead},
                {Locked, "destination locked", crCreate}};
  const std::wstring F = Folder(L"out");
  for (const auto& Fault : Faults) {
    for (int Kind : {kPlain, kGzip, kZip, kCrypt, kGzipCrypt}) {
      const TKind& K = Kinds[Kind];
      SCOPED_TRACE(std::string(K.Name) + ", " + Fault.Name);
      const std::wstring Src = Dir / L"changing.bin";
      WriteBytes(Src, RandomData(16 * Buf, Kind));
      const TOlder Older(F + L"\\backup" + K.Ext, Kind == kGzip ? ReadOnly : FILE_ATTRIBUTE_ARCHIVE);
      // Held open without sharing deletion: it cannot be replaced.
      HANDLE Lock = Fault.Fault != Locked ? INVALID_HANDLE_VALUE
                                          : CreateFileW(Older.File.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                        OPEN_EXISTING, 0, nullptr);
      TEncryption Enc(TestPassword, 3, Buf);
      auto T = NewCopy(K, Src, Older.File, Enc);
      bool Done = false;
      T->SetOnProgress([&](TFileAction, int64_t C, bool) {
        if (C < 4 * Buf || Done) return;
        Done = true;
        if (Fault.Fault == Cancel) {
          T->CancelThread();
        } else if (Fault.Fault != Locked) {
          HANDLE H = CreateFileW(Src.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
          LARGE_INTEGER At;
          At.QuadPart = Fault.Fault == Grow ? 16 * Buf + 10 : 8 * Buf + 10;
          SetFilePointerEx(H, At, nullptr, FILE_BEGIN);
          SetEndOfFile(H);
          CloseHandle(H);
        }
      });
      RunToEnd(*T);
      if (Lock != INVALID_HANDLE_VALUE) CloseHandle(Lock);
      EXPECT_EQ(Fault.Result, T->ErrorCode() & 0xFFF) << WideToUtf8(T->SysErrorMsg());
      Older.ExpectKept();
      EXPECT_EQ(std::vector<std::wstring>{}, TempFiles(F));
      SetFileAttributesW(Older.File.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
}

// A read-only hidden destination is replaced and ends with the source's
// attributes; a read-only source gives a read-only copy. Verified copies
// are closed before their rename, the others renamed while still open.
TEST_F(CopyFaults, ReplacesAReadOnlyDestination) {
  const std::wstring F = Folder(L"out");
  for (DWORD SourceAttr : {DWORD(FILE_ATTRIBUTE_ARCHIVE), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE)}) {
    for (int Kind : {kPlain, kZip}) {
      for (bool Verify : {true, false}) {
        SCOPED_TRACE(std::string(Kinds[Kind].Name) + " source attributes " + std::to_string(SourceAttr) +
                     (Verify ? " verified" : ""));
        const std::wstring Src = Dir / L"new.bin";
        SetFileAttributesW(Src.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteBytes(Src, "new content");
        SetFileAttributesW(Src.c_str(), SourceAttr);
        const TOlder Older(F + L"\\dest" + Kinds[Kind].Ext, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        TEncryption Enc(TestPassword, 3, Buf);
        auto T = NewCopy(Kinds[Kind], Src, Older.File, Enc, Verify ? CopyOptionBit(coVerify) : TCopyOptions{});
        RunToEnd(*T);
        EXPECT_EQ(0, T->ErrorCode()) << WideToUtf8(T->SysErrorMsg());
        EXPECT_EQ(SourceAttr, GetFileAttributesW(Older.File.c_str()));
        if (Kind == kPlain) {
          EXPECT_EQ("new content", ReadBytes(Older.File));
        }
        EXPECT_EQ(std::vector<std::wstring>{}, TempFiles(F));
        SetFileAttributesW(Older.File.c_str(), FILE_ATTRIBUTE_NORMAL);
      }
    }
  }
  SetFileAttributesW((Dir / L"new.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A full disk (a small tmpfs mounted in the test's folder): 263, the older
// copy stays, no temporary file is left.
TEST_F(CopyFaults, FullDiskKeepsTheOlderCopy) {
  const std::wstring F = Folder(L"small");
  const std::string Mount = UnixPath(F);
  ASSERT_FALSE(Mount.empty());
  if (testsupport::RunHostShell("test \"$(id -u)\" = 0") != 0) SUITE_SKIP(NoMount);
  ASSERT_EQ(testsupport::RunHostShell("mount -t tmpfs -o size=1m tmpfs " + testsupport::ShellQuote(Mount)), 0)
      << "no tmpfs could be mounted at " << Mount;
  struct TUnmount {
    std::string Path;
    ~TUnmount() { testsupport::RunHostShell("umount -l " + testsupport::ShellQuote(Path)); }
  } Unmount{Mount};
  const std::wstring Src = Dir / L"large.bin";
  WriteBytes(Src, RandomData(2 << 20, 3));
  for (int Kind : {kPlain, kGzip, kZip, kCrypt, kGzipCrypt}) {
    const TKind& K = Kinds[Kind];
    SCOPED_TRACE(K.Name);
    const TOlder Older(F + L"\\backup" + K.Ext);
    TEncryption Enc(TestPassword, 3, Buf);
    auto T = NewCopy(K, Src, Older.File, Enc);
    RunToEnd(*T);
    EXPECT_EQ(crDiskFull, T->ErrorCode() & 0xFFF) << WideToUtf8(T->SysErrorMsg());
    Older.ExpectKept();
    EXPECT_EQ(std::vector<std::wstring>{}, TempFiles(F));
    DeleteFileW(Older.File.c_str());
  }
}
