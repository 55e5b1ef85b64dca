#include "copyengine/CopyThreads.h"
#include "copyengine/CopyFormats.h"
#include "copyengine/FilePropUtils.h"
#include "copyengine/FileUtils.h"
#include "copyengine/tests/CopyTestSupport.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <memory>

using namespace copytest;
using testsupport::ReadBytes;
using testsupport::TScopedHook;
using testsupport::WriteBytes;

namespace {

constexpr int Buf = 4096;
constexpr TCopyOptions Base = CopyOptionBit(coOverwrite) | CopyOptionBit(coAttributes) |
                              CopyOptionBit(coTimeStamp) | CopyOptionBit(coCheckTime);
constexpr TCopyOptions Gz = CopyOptionBit(coCompress);
constexpr TCopyOptions Zip = CopyOptionBit(coZipCompress);
constexpr TCopyOptions Verify = CopyOptionBit(coVerify);

enum TFormat { fPlain, fGzip, fZipStored, fZipDeflated, fCrypt, fZipAes, fGzipCrypt };

struct TFormatCase {
  TFormat Format;
  const char* Name;
  TCopyOptions Options;
  bool Encrypted;
  const wchar_t* Ext;
  int ErrorType;
};

const TFormatCase Formats[] = {
    {fPlain, "plain", 0, false, L".bin", etCopy},
    {fGzip, "gzip", Gz, false, L".gz", etGZip},
    {fZipStored, "zip stored", Zip, false, L".zip", etZip},
    {fZipDeflated, "zip deflated", Zip | Gz, false, L".zip", etZip},
    {fCrypt, "encrypted", 0, true, L".enc", etEncrypt},
    {fZipAes, "zip AES", Zip, true, L".zip", etZip},
    {fGzipCrypt, "gzip encrypted", Gz, true, L".gz", etGZip},
};

std::unique_ptr<TEncryption> NewEncryption() {
  return std::make_unique<TEncryption>(TestPassword, 3, Buf);
}

// Records the progress reports (on the main thread).
struct TProgressLog {
  std::vector<std::pair<TFileAction, int64_t>> Reports;
  TFileProgressEvent Event() {
    return [this](TFileAction A, int64_t C, bool) { Reports.emplace_back(A, C); };
  }
  bool Has(TFileAction A) const {
    for (auto& R : Reports)
      if (R.first == A) return true;
    return false;
  }
};

// A security double that runs an action on the written file when the
// engine sets its permissions (after the data are written and the file is
// closed, before the verification).
struct TSecurityHook : TSecurityServices {
  std::function<void(const std::wstring&)> OnSet;
  std::vector<std::wstring> SetOn;
  uint32_t GetDacl(const std::wstring&, PACL& Dacl, PSECURITY_DESCRIPTOR& Descriptor) override {
    Dacl = nullptr;
    Descriptor = nullptr;
    return 0;
  }
  uint32_t SetDacl(const std::wstring& FileName, PACL) override {
    SetOn.push_back(FileName);
    if (OnSet) OnSet(FileName);
    return 0;
  }
  void FreeDescriptor(PSECURITY_DESCRIPTOR) override {}
};

class CopyThreads : public ::testing::Test {
 protected:
  testsupport::TempDir Dir;

  std::wstring Source(const std::string& Data, const std::wstring& Name = L"src.bin") {
    const std::wstring P = Dir / Name;
    WriteBytes(P, Data);
    SetLastWriteTime(P, FixedFileTime());
    return P;
  }
};

bool SameTime(const FILETIME& A, const FILETIME& B) {
  return A.dwLowDateTime == B.dwLowDateTime && A.dwHighDateTime == B.dwHighDateTime;
}

}  // namespace

// Every format, every size around the block size and one of 100 KB,
// file and stream sources: the output passes the outside
// readers and holds the source's bytes; the copy carries the attributes and
// the last-write time.
TEST_F(CopyThreads, EveryFormatPassesOutsideReaders) {
  const size_t Sizes[] = {0, 1, Buf - 1, Buf, Buf + 1, 3 * Buf + 7, 100000};
  std::vector<std::string> Jobs;
  std::vector<std::string> JobNames;
  auto Enc = NewEncryption();
  for (const TFormatCase& F : Formats) {
    for (size_t Size : Sizes) {
      for (bool FromStream : {false, true}) {
        SCOPED_TRACE(std::string(F.Name) + " size " + std::to_string(Size) + (FromStream ? " stream" : " file"));
        const std::string Data = TestData(Size, static_cast<uint32_t>(Size + F.Format));
        const std::wstring Tag = std::to_wstring(F.Format) + L"-" + std::to_wstring(Size) + (FromStream ? L"s" : L"f");
        const std::wstring Expected = Dir / (L"expected-" + Tag);
        WriteBytes(Expected, Data);
        const std::wstring Dest = Dir / (L"out-" + Tag + F.Ext);
        const std::wstring EntryName = L"entry-" + Tag + L".bin";
        std::unique_ptr<TWinCopyThread> T;
        TComPtr<TTestStream> Stream;
        if (FromStream) {
          Stream.Attach(new TTestStream(Data));
          Stream->ChunkLimit = 1000;  // a device hands out less than asked
          TFileData D = StreamFileData(Stream.Get(), EntryName, Size, Buf);
          D.FileAttr = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
          T = std::make_unique<TWinCopyThread>(D, Dest, F.Encrypted ? Enc.get() : nullptr, Base | F.Options, true,
                                               tpNormal);
        } else {
          const std::wstring Src = Source(Data, EntryName);
          SetFileAttributesW(Src.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
          T = std::make_unique<TWinCopyThread>(Src, Dest, F.Encrypted ? Enc.get() : nullptr,
                                               Base | Verify | F.Options, true, Buf, tpNormal);
        }
        RunToEnd(*T);
        ASSERT_EQ(0, T->ErrorCode()) << WideToUtf8(T->SysErrorMsg());
        EXPECT_EQ(F.ErrorType, T->ErrorType());
        EXPECT_TRUE(SameTime(FixedFileTime(), LastWriteTime(Dest)));
        EXPECT_EQ(DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesW(Dest.c_str()));
        if (FromStream) {
          EXPECT_GE(Stream->Commits.load(), 1);
        }
        const std::string Out = UnixPath(Dest), Exp = UnixPath(Expected), Pwd = Hex(TestPassword);
        switch (F.Format) {
          case fPlain: EXPECT_EQ(Data, ReadBytes(Dest)); continue;
          case fGzip: Jobs.push_back("gzip\t" + Out + "\t" + Exp); break;
          case fZipStored:
          case fZipDeflated: Jobs.push_back("zip\t" + Out + "\t" + Exp + "\t" + WideToUtf8(EntryName)); break;
          case fCrypt: Jobs.push_back("crypt\t" + Out + "\t" + Exp + "\t" + Pwd); break;
          case fZipAes: Jobs.push_back("zipaes\t" + Out + "\t" + Exp + "\t" + Pwd); break;
          case fGzipCrypt: Jobs.push_back("gzipcrypt\t" + Out + "\t" + Exp + "\t" + Pwd); break;
        }
        JobNames.push_back(WideToUtf8(Dest));
      }
    }
  }
  const std::vector<std::string> Answers = CheckOutputs(Jobs, Dir.Path());
  ASSERT_EQ(Jobs.size(), Answers.size()) << (Answers.empty() ? "" : Answers[0]);
  for (size_t i = 0; i < Jobs.size(); ++i) EXPECT_EQ("OK", Answers[i]) << JobNames[i];
}

// Zip entries: stored without coCompress, deflated with it; an empty
// source is always stored; the ratio is the compressed share.
TEST_F(CopyThreads, ZipMethodAndRatio) {
  struct {
    size_t Size;
    TCopyOptions Options;
    uint16_t Method;
  } Cases[] = {{5000, Zip, 0}, {5000, Zip | Gz, 8}, {0, Zip | Gz, 0}};
  for (auto& C : Cases) {
    const std::wstring Dest = Dir / L"m.zip";
    TWinCopyThread T(Source(std::string(C.Size, 'x')), Dest, nullptr, Base | C.Options, true, Buf, tpNormal);
    RunToEnd(T);
    ASSERT_EQ(0, T.ErrorCode());
    TFileStream S(Dest, fmOpenRead);
    TZipFileInfo Info;
    ASSERT_TRUE(ReadZipHeader(S, Info));
    EXPECT_EQ(C.Method, Info.Method);
    EXPECT_EQ(int64_t(C.Size), Info.USize);
    if (C.Method == 8) {
      EXPECT_GT(T.Ratio(), 0);
      EXPECT_LT(T.Ratio(), 100);
    }
  }
}

TEST_F(CopyThreads, ResultCodes) {
  const std::wstring Existing = Dir / L"existing.bin";
  WriteBytes(Existing, "old content");
  const std::wstring Src = Source(TestData(10000));

  // An existing destination without overwrite: 257, the file unchanged.
  for (const TFormatCase& F : Formats) {
    auto Enc = NewEncryption();
    TWinCopyThread T(Src, Existing, F.Encrypted ? Enc.get() : nullptr, (Base & ~CopyOptionBit(coOverwrite)) | F.Options,
                     true, Buf, tpNormal);
    RunToEnd(T);
    EXPECT_EQ(crCreate | F.ErrorType, T.ErrorCode()) << F.Name;
    EXPECT_EQ("old content", ReadBytes(Existing));
  }
  // A missing source: 270; no destination name: 257.
  {
    TWinCopyThread T(Dir / L"missing.bin", Dir / L"x.gz", nullptr, Base | Gz, true, Buf, tpNormal);
    RunToEnd(T);
    EXPECT_EQ(crNotFound | etGZip, T.ErrorCode());
    EXPECT_FALSE(testsupport::FileExists(Dir / L"x.gz"));
  }
  {
    TWinCopyThread T(Src, L"", nullptr, Base, true, Buf, tpNormal);
    RunToEnd(T);
    EXPECT_EQ(crCreate | etCopy, T.ErrorCode());
  }
  // A source nobody may open: 258 with the system's text.
  {
    HANDLE Lock = CreateFileW(Src.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, Lock);
    TWinCopyThread T(Src, Dir / L"y.bin", nullptr, Base, true, Buf, tpNormal);
    RunToEnd(T);
    CloseHandle(Lock);
    EXPECT_EQ(crOpen | etCopy, T.ErrorCode());
    EXPECT_NE(std::wstring::npos, T.SysErrorMsg().find(L"src.bin"));
  }
}

// The destination is locked after writing: 26 attempts, then 278 with the
// waiting time in the message.
TEST_F(CopyThreads, LockedDestinationDuringVerification) {
  const std::wstring Dest = Dir / L"locked.bin";
  HANDLE Lock = INVALID_HANDLE_VALUE;
  TSecurityHook Hook;
  Hook.OnSet = [&](const std::wstring& Written) {
    Lock = CreateFileW(Written.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  TScopedHook Scope(SetSecurityServices, &Hook);
  TWinCopyThread T(Source(TestData(5000)), Dest, nullptr, Verify | CopyOptionBit(coPermissions), true, Buf, tpNormal);
  T.SetVerifyDelay(1);
  RunToEnd(T);
  ASSERT_NE(INVALID_HANDLE_VALUE, Lock);
  CloseHandle(Lock);
  EXPECT_EQ(crVerifyOpen | etCopy, T.ErrorCode());
  const std::wstring Msg = T.SysErrorMsg();
  EXPECT_EQ(L" (1000ms)", Msg.substr(Msg.size() - 9)) << WideToUtf8(Msg);
  ASSERT_EQ(1u, Hook.SetOn.size());
}

// A byte changed after writing is caught by the verification of every
// format; the bad copy is removed and the previous version stays.
TEST_F(CopyThreads, VerificationCatchesACorruptedByte) {
  const std::wstring Src = Source(TestData(20000));
  for (const TFormatCase& F : Formats) {
    SCOPED_TRACE(F.Name);
    const std::wstring Dest = Dir / (L"corrupt" + std::wstring(F.Ext));
    WriteBytes(Dest, "the previous version");
    TSecurityHook Hook;
    Hook.OnSet = [&](const std::wstring& Written) {
      std::string Bytes = ReadBytes(Written);
      Bytes[Bytes.size() / 2] ^= 0x55;
      WriteBytes(Written, Bytes);
    };
    TScopedHook Scope(SetSecurityServices, &Hook);
    auto Enc = NewEncryption();
    TWinCopyThread T(Src, Dest, F.Encrypted ? Enc.get() : nullptr,
                     Base | Verify | CopyOptionBit(coPermissions) | F.Options, true, Buf, tpNormal);
    RunToEnd(T);
    EXPECT_EQ(crVerify | F.ErrorType, T.ErrorCode()) << WideToUtf8(T.SysErrorMsg());
    EXPECT_EQ("the previous version", ReadBytes(Dest));
    EXPECT_EQ(1u, Hook.SetOn.size());
    for (const std::wstring& Written : Hook.SetOn) EXPECT_FALSE(LongPathFileExists(Written, false));
  }
}

// An exception in the thread body (here from the progress event) still
// ends the thread with Done, a result and the message.
TEST_F(CopyThreads, ExceptionInTheBodyEndsWithDone) {
  const std::wstring Dest = Dir / L"throw.gz";
  TWinCopyThread T(Source(TestData(3 * Buf)), Dest, nullptr, Base | Gz, true, Buf, tpNormal);
  int Calls = 0;
  T.SetOnProgress([&](TFileAction, int64_t, bool) {
    if (++Calls == 3) throw Exception(L"progress display failed");
  });
  RunToEnd(T);
  EXPECT_TRUE(T.Done());
  EXPECT_EQ(crWrite | etGZip, T.ErrorCode());
  EXPECT_EQ(L"progress display failed", T.SysErrorMsg());
  EXPECT_FALSE(testsupport::FileExists(Dest));
}

TEST_F(CopyThreads, PauseDelaysTheEndAndCancelReleasesIt) {
  const std::wstring Src = Source(TestData(10 * Buf));
  {
    TWinCopyThread T(Src, Dir / L"paused.bin", nullptr, Base, true, Buf, tpNormal);
    T.SetPaused(true);
    T.Start();
    for (int i = 0; i < 20; ++i) CheckSynchronize(10);
    EXPECT_FALSE(T.Done());
    T.SetPaused(false);
    RunToEnd(T);
    EXPECT_EQ(0, T.ErrorCode());
    EXPECT_EQ(ReadBytes(Src), ReadBytes(Dir / L"paused.bin"));
  }
  {
    // A paused thread ends at once when cancelled: 128, no partial copy left.
    TWinCopyThread T(Src, Dir / L"cancelled.gz", nullptr, Base | Gz, true, Buf, tpNormal);
    T.SetPaused(true);
    T.Start();
    for (int i = 0; i < 10; ++i) CheckSynchronize(10);
    EXPECT_FALSE(T.Done());
    T.CancelThread();
    RunToEnd(T);
    EXPECT_EQ(crUserBreak | etGZip, T.ErrorCode());
    EXPECT_FALSE(testsupport::FileExists(Dir / L"cancelled.gz"));
  }
  {
    // Cancelled while copying, from its own progress report.
    TWinCopyThread T(Src, Dir / L"cancelled.bin", nullptr, Base, true, Buf, tpNormal);
    T.SetOnProgress([&](TFileAction, int64_t C, bool) {
      if (C > 2 * Buf) T.CancelThread();
    });
    RunToEnd(T);
    EXPECT_EQ(crUserBreak | etCopy, T.ErrorCode());
  }
}

// Progress: the phase's total first (negative), then running counts.
TEST_F(CopyThreads, ProgressReports) {
  const std::wstring Src = Source(TestData(3 * Buf + 5));
  TProgressLog Log;
  TWinCopyThread T(Src, Dir / L"p.gz", nullptr, Base | Gz | Verify, true, Buf, tpNormal);
  T.SetOnProgress(Log.Event());
  RunToEnd(T);
  ASSERT_EQ(0, T.ErrorCode());
  const std::vector<std::pair<TFileAction, int64_t>> Expected = {
      {acCompress, -(3 * Buf + 5)}, {acCompress, Buf},     {acCompress, 2 * Buf}, {acCompress, 3 * Buf},
      {acCompress, 3 * Buf + 5},    {acVerify, -(3 * Buf + 5)}, {acVerify, Buf},  {acVerify, 2 * Buf},
      {acVerify, 3 * Buf},          {acVerify, 3 * Buf + 5}};
  EXPECT_EQ(Expected, Log.Reports);
}

// Stream sources are read to their end; a size that disagrees with the
// bytes fails, a missing size does not truncate.
TEST_F(CopyThreads, StreamSourceSizes) {
  const std::string Data = TestData(3 * Buf + 100);
  struct {
    const char* Name;
    int64_t Reported;
    int Result;
  } Cases[] = {{"exact", int64_t(Data.size()), 0},
               {"missing", 0, 0},
               {"understated", int64_t(Data.size()) - 1, crRead},
               {"overstated", int64_t(Data.size()) + 1, crRead}};
  for (auto& C : Cases) {
    for (TCopyOptions Options : {TCopyOptions(0), Gz, Zip, TCopyOptions(Zip | Gz)}) {
      SCOPED_TRACE(std::string(C.Name) + " options " + std::to_string(Options.Bits()));
      TComPtr<TTestStream> S;
      S.Attach(new TTestStream(Data));
      S->ChunkLimit = 777;
      const std::wstring Dest = Dir / L"dev.out";
      const std::string Before = testsupport::FileExists(Dest) ? ReadBytes(Dest) : "";
      TWinCopyThread T(StreamFileData(S.Get(), L"dev.bin", C.Reported, Buf), Dest, nullptr, Base | Options, true,
                       tpNormal);
      RunToEnd(T);
      EXPECT_EQ(C.Result, T.ErrorCode() & 0xFFF);
      if (C.Result) {
        EXPECT_EQ(L"The source changed during the copy (" + std::to_wstring(C.Reported) + L" bytes expected)",
                  T.SysErrorMsg());
        // The previous copy stays as it was.
        EXPECT_EQ(Before, ReadBytes(Dest));
        continue;
      }
      // The copy holds every byte (read back through our own readers).
      const std::string Out = ReadBytes(Dest);
      if (Options == 0) {
        EXPECT_EQ(Data, Out);
      }
      if (Options & Zip) {
        TMemoryStream M;
        M.Write(Out.data(), int32_t(Out.size()));
        M.SetPosition(0);
        TZipFileInfo Info;
        ASSERT_TRUE(ReadZipHeader(M, Info));
        EXPECT_EQ(int64_t(Data.size()), Info.USize);
      }
    }
  }
  // A failing read: 260 with the system's text, nothing left behind.
  TComPtr<TTestStream> S;
  S.Attach(new TTestStream(Data));
  S->FailAt = 5000;
  TWinCopyThread T(StreamFileData(S.Get(), L"dev.bin", int64_t(Data.size()), Buf), Dir / L"fail.gz", nullptr, Base | Gz,
                   true, tpNormal);
  RunToEnd(T);
  EXPECT_EQ(crRead | etGZip, T.ErrorCode());
  EXPECT_NE(std::wstring::npos, T.SysErrorMsg().find(L"0x80030"));
  EXPECT_FALSE(testsupport::FileExists(Dir / L"fail.gz"));
}

// A file that grows or shrinks while it is copied is never reported as a
// success, and an existing destination that was replaced does not stay as
// a partial file with the source's time stamp.
TEST_F(CopyThreads, SourceChangingDuringTheCopyFails) {
  for (bool Grow : {true, false}) {
    for (TCopyOptions Options : {TCopyOptions(0), Gz, Zip, TCopyOptions(Zip | Gz)}) {
      SCOPED_TRACE(std::string(Grow ? "grows" : "shrinks") + " options " + std::to_string(Options.Bits()));
      const std::wstring Src = Source(TestData(4 * Buf));
      const std::wstring Dest = Dir / L"changing.out";
      WriteBytes(Dest, "previous version");
      TWinCopyThread T(Src, Dest, nullptr, Base | Options, true, Buf, tpNormal);
      bool Changed = false;
      T.SetOnProgress([&](TFileAction, int64_t C, bool) {
        if (C <= 0 || Changed) return;
        Changed = true;
        HANDLE H = CreateFileW(Src.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        LARGE_INTEGER At;
        At.QuadPart = Grow ? 4 * Buf + 10 : 2 * Buf + 10;
        SetFilePointerEx(H, At, nullptr, FILE_BEGIN);
        SetEndOfFile(H);
        CloseHandle(H);
      });
      RunToEnd(T);
      EXPECT_EQ(crRead, T.ErrorCode() & 0xFFF);
      EXPECT_EQ("previous version", ReadBytes(Dest));
    }
  }
}

// Encrypted compressed data are deflated through the encryption in one
// pass: nothing is staged in the temporary folder, however large the source.
TEST_F(CopyThreads, EncryptedCompressionStagesNothing) {
  const uint64_t Size = 52428801;
  const std::wstring Temp = Dir / L"temp";
  CreateDirectoryW(Temp.c_str(), nullptr);
  for (const TFormatCase* F : {&Formats[fGzipCrypt], &Formats[fZipAes]}) {
    SCOPED_TRACE(F->Name);
    TComPtr<TTestStream> S;
    S.Attach(new TTestStream(Size));
    const std::wstring Dest = Dir / (L"staged" + std::wstring(F->Ext));
    auto Enc = NewEncryption();
    TWinCopyThread T(StreamFileData(S.Get(), L"zeros.bin", int64_t(Size), 0x80000), Dest, Enc.get(),
                     Base | F->Options, true, tpNormal);
    T.SetTempDir(Temp);
    std::vector<std::wstring> Staged;
    T.SetOnProgress([&](TFileAction A, int64_t, bool) {
      EXPECT_EQ(acCompress, A);
      for (const std::wstring& Name : testsupport::ListFolder(Temp)) Staged.push_back(Name);
    });
    RunToEnd(T);
    ASSERT_EQ(0, T.ErrorCode()) << WideToUtf8(T.SysErrorMsg());
    EXPECT_EQ(std::vector<std::wstring>{}, Staged);
  }
}

// A plain copy with a buffer of several 64 KiB pieces and a part, sizes
// around the pieces and the buffer, verified, with and without the
// watchdog's switches (a short read fails): the copy holds the source's
// bytes and reports its progress once a buffer.
TEST_F(CopyThreads, PlainCopyThroughALargeBuffer) {
  constexpr int64_t Large = 200 * 1024, Piece = 64 * 1024;
  const struct {
    int64_t Size;
    std::vector<int64_t> Progress;
  } Cases[] = {{0, {0}},
               {Piece - 1, {-(Piece - 1), Piece - 1}},
               {Piece + 1, {-(Piece + 1), Piece + 1}},
               {Large, {-Large, Large}},
               {2 * Large + 3 * Piece + 7, {-(2 * Large + 3 * Piece + 7), Large, 2 * Large, 2 * Large + 3 * Piece + 7}}};
  for (TEngineSwitches Switches : {TEngineSwitches(0), WatchdogEngine})
    for (const auto& C : Cases) {
      SCOPED_TRACE("size " + std::to_string(C.Size) + " switches " + std::to_string(Switches.Bits()));
      const std::string Data = TestData(static_cast<size_t>(C.Size));
      const std::wstring Dest = Dir / L"large.bin";
      WriteBytes(Dest, "previous version");
      TWinCopyThread T(Source(Data), Dest, nullptr, Base | Verify, true, static_cast<int>(Large), tpNormal, Switches);
      TProgressLog Log;
      T.SetOnProgress(Log.Event());
      RunToEnd(T);
      ASSERT_EQ(0, T.ErrorCode()) << WideToUtf8(T.SysErrorMsg());
      EXPECT_EQ(Data, ReadBytes(Dest));
      std::vector<int64_t> Copied;
      for (const auto& R : Log.Reports)
        if (R.first == acCopy) Copied.push_back(R.second);
      EXPECT_EQ(C.Progress, Copied);
    }
}

// The watchdog's switches: one read per block (a short one fails), acPrepare
// for reads without a destination, CTotal of a plain copy from UTotal.
TEST_F(CopyThreads, WatchdogSwitches) {
  struct TProbe : TWinCopyThread {
    using TWinCopyThread::TWinCopyThread;
    uint64_t Compressed() const { return CTotal; }
  };
  const std::string Data = TestData(3 * Buf);
  for (TEngineSwitches Switches : {TEngineSwitches(0), WatchdogEngine}) {
    TComPtr<TTestStream> S;
    S.Attach(new TTestStream(Data));
    S->ChunkLimit = 1000;
    TProbe T(StreamFileData(S.Get(), L"dev.bin", int64_t(Data.size()), Buf), Dir / L"w.bin", nullptr, Base, true,
             tpNormal, Switches);
    RunToEnd(T);
    EXPECT_EQ(Switches ? crRead | etCopy : 0, T.ErrorCode());
  }
  for (TEngineSwitches Switches : {TEngineSwitches(0), WatchdogEngine}) {
    TProbe T(Source(Data), Dir / L"w2.bin", nullptr, Base, true, Buf, tpNormal, Switches);
    RunToEnd(T);
    EXPECT_EQ(0, T.ErrorCode());
    EXPECT_EQ(Switches ? Data.size() : 0u, T.Compressed());
  }
}

// The shell copy: the quiet flags for small files, verification by reading
// the source again (acVerify, or acPrepare in the watchdog's engine), time
// stamps with creation time.
TEST_F(CopyThreads, ShellCopy) {
  struct TShellDouble : TShellCopyServices {
    std::vector<DWORD> Flags;
    HRESULT CopyItem(HWND, const std::wstring& Source, const std::wstring& Dest, DWORD F) override {
      Flags.push_back(F);
      return CopyFileW(Source.c_str(), Dest.c_str(), FALSE) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }
  } Shell;
  TScopedHook ShellCopies(SetShellCopyServices, &Shell);
  struct {
    size_t Size;
    TShellCopyModes Modes;
    TEngineSwitches Switches;
    DWORD Flags;
    TFileAction ReadAction;
  } Cases[] = {{1000, ShellCopyBit(scmCopy), 0, 0x102694, acVerify},
               {0x100000, ShellCopyBit(scmCopy), WatchdogEngine, 0x2080, acPrepare},
               {0x100000, ShellCopyBit(scmCopy) | ShellCopyBit(scmQuiet), 0, 0x102694, acVerify}};
  for (auto& C : Cases) {
    Shell.Flags.clear();
    const std::wstring Dest = Dir / L"shell.bin";
    DeleteFileW(Dest.c_str());
    TWinCopyThread T(Source(TestData(C.Size)), Dest, nullptr, Base | Verify | CopyOptionBit(coCreationTime), true,
                     Buf, tpNormal, C.Switches);
    T.SetShellCopy(C.Modes);
    TProgressLog Log;
    T.SetOnProgress(Log.Event());
    RunToEnd(T);
    EXPECT_EQ(0, T.ErrorCode()) << WideToUtf8(T.SysErrorMsg());
    EXPECT_EQ(std::vector<DWORD>{C.Flags}, Shell.Flags);
    EXPECT_TRUE(Log.Has(C.ReadAction));
    EXPECT_TRUE(SameTime(FixedFileTime(), LastWriteTime(Dest)));
  }
}

// Steps after the data (here the summary properties) only warn: the copy
// stays.
TEST_F(CopyThreads, MetadataFailureKeepsTheCopy) {
  struct TNoStorage : TPropertyStorageServices {
    HRESULT Open(const std::wstring&, DWORD, bool, IPropertySetStorage** S) override {
      *S = nullptr;
      return STG_E_FILENOTFOUND;
    }
  } NoStorage;
  TScopedHook Storage(SetPropertyStorageServices, &NoStorage);
  const std::wstring Dest = Dir / L"kept.bin";
  TWinCopyThread T(Source("data"), Dest, nullptr, Base | CopyOptionBit(coStorage), true, Buf, tpNormal);
  RunToEnd(T);
  EXPECT_EQ(crStorage | etCopy, T.ErrorCode());
  EXPECT_NE(std::wstring::npos, T.SysErrorMsg().find(L"0x80030002")) << WideToUtf8(T.SysErrorMsg());
  EXPECT_EQ("data", ReadBytes(Dest));
}

// A thread created running (as the watchdog does), long paths on both sides.
TEST_F(CopyThreads, RunningAtOnceWithLongPaths) {
  std::wstring Deep = Dir.Path();
  std::vector<std::wstring> Folders;
  while (Deep.size() < 300) {
    Deep += L"\\" + std::wstring(60, L'd');
    ASSERT_TRUE(CreateDirectoryW(MakeLongPath(Deep).c_str(), nullptr));
    Folders.push_back(Deep);
  }
  const std::wstring Src = Deep + L"\\source.txt", Dest = Deep + L"\\copy.txt.gz";
  const std::string Data = TestData(10000);
  {
    HANDLE H = CreateFileW(MakeLongPath(Src).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD Put;
    WriteFile(H, Data.data(), DWORD(Data.size()), &Put, nullptr);
    CloseHandle(H);
  }
  TWinCopyThread T(Src, Dest, nullptr, Base | Gz | Verify, false, Buf, tpNormal, WatchdogEngine);
  RunToEnd(T);
  EXPECT_EQ(0, T.ErrorCode()) << WideToUtf8(T.SysErrorMsg());
  EXPECT_TRUE(LongPathFileExists(Dest, false));
  DeleteFileW(MakeLongPath(Src).c_str());
  DeleteFileW(MakeLongPath(Dest).c_str());
  for (auto F = Folders.rbegin(); F != Folders.rend(); ++F) RemoveDirectoryW(MakeLongPath(*F).c_str());
}

// The option sets keep the bits their callers pass on (the copy options as a
// 16-bit value, 0x188 the plain options of the device backup).
TEST(CopyThreadSets, KeepTheirBits) {
  struct {
    unsigned bits, passed;
  } cases[] = {
      {TCopyOptions(coCompress).Bits(), 0x1},         {TCopyOptions(coZipCompress).Bits(), 0x2},
      {TCopyOptions(coVerify).Bits(), 0x4},           {TCopyOptions(coOverwrite).Bits(), 0x8},
      {TCopyOptions(coStorage).Bits(), 0x10},         {TCopyOptions(coAltStreams).Bits(), 0x20},
      {TCopyOptions(coPermissions).Bits(), 0x40},     {TCopyOptions(coAttributes).Bits(), 0x80},
      {TCopyOptions(coTimeStamp).Bits(), 0x100},      {TCopyOptions(coCreationTime).Bits(), 0x200},
      {TCopyOptions(coCheckTime).Bits(), 0x400},      {TCopyOptions(coNoCache).Bits(), 0x800},
      {TCopyOptions(coResetArchive).Bits(), 0x1000},  {(coOverwrite | coAttributes | coTimeStamp).Bits(), 0x188},
      {TShellCopyModes(scmCopy).Bits(), 1},           {TShellCopyModes(scmQuiet).Bits(), 2},
      {TEngineSwitches(esShortReadFails).Bits(), 1},  {TEngineSwitches(esCTotalFromUTotal).Bits(), 2},
      {TEngineSwitches(esPrepareProgress).Bits(), 4}, {WatchdogEngine.Bits(), 7},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].bits, cases[i].passed) << i;
  static_assert(sizeof(TCopyOptions) == 2);
}
