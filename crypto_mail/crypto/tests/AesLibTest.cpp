#include "crypto_mail/crypto/AesLib.h"
#include "crypto_mail/crypto/tests/HostPython.h"
#include "crypto_mail/crypto/tests/ProviderTest.h"
#include "crypto_mail/crypto/tests/TestBytes.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <atomic>
#include <limits>
#include <sstream>
#include <thread>

using namespace testbytes;

namespace {

constexpr int Buf = 4096;

using testsupport::Bytes;
using testsupport::Load;

std::string Encrypt(TEncryption& Enc, const std::string& Plain) {
  TMemoryStream Src, Dst;
  Load(Src, Plain);
  EXPECT_EQ(Enc.EncryptStreamEx(Src, Dst, false), orOk);
  return Bytes(Dst);
}

TOpResult Decrypt(TEncryption& Enc, const std::string& Data, std::string* Plain = nullptr,
                  int64_t SLength = -1) {
  TMemoryStream Src, Dst;
  Load(Src, Data);
  TOpResult R = Enc.DecryptStreamEx(Src, &Dst, SLength < 0 ? Src.Size() : SLength, false);
  if (Plain) *Plain = Bytes(Dst);
  return R;
}

// A stream whose reads stop early: the source ends before its stated length.
class TShortStream : public TMemoryStream {
 public:
  int32_t Limit = 0;
  int32_t Read(void* Buffer, int32_t Count) override {
    int32_t N = std::min(Count, std::max<int32_t>(Limit - static_cast<int32_t>(Position()), 0));
    return TMemoryStream::Read(Buffer, N);
  }
  using TMemoryStream::Read;
};

}  // namespace

// The stream encryption, once per provider.
class AesLib : public TProviderTest {};
INSTANTIATE_FOR_PROVIDERS(AesLib);

TEST_P(AesLib, DecryptsDataOfAnIndependentWriter) {
  // Made with Python's hashlib and python3-cryptography for the password
  // "golden password" and the salt 10 11 12 ...
  const char* Golden[] = {
      "1011121314151617f35bc6d1f2b3d9ccfd2c83a93d258bbab0fa4c3f736b059bc3ce47c77d066a6f3a6fefdf099b05a7b6"
      "4c93789bc9fd2243723273209d5c",
      "101112131415161718191a1b2dbd7898476f9a0df670518376b94f8c6d9df014547f3cb53d41f01383ae24fae0a0e03cf2"
      "9a42cf53528bc9701e2012602ff8f3454176",
      "101112131415161718191a1b1c1d1e1fa1c2e3bfb709c735aa826bb8a9e7e167799e4d916d30679ea6c529fa413359ae05"
      "cf2093451985a627967c824c1af90ab2dfc5aae1538f",
  };
  for (int Mode = 1; Mode <= 3; ++Mode) {
    TEncryption Enc("golden password", Mode, 7);  // small buffer: many passes
    std::string Plain;
    EXPECT_EQ(Decrypt(Enc, FromHex(Golden[Mode - 1]), &Plain), orOk) << Mode;
    EXPECT_EQ(Plain, "The quick brown fox jumps over the lazy dog");

    // A wrong password is found by the verifier: nothing is written.
    TEncryption Wrong("golden passwort", Mode, 7);
    EXPECT_EQ(Decrypt(Wrong, FromHex(Golden[Mode - 1]), &Plain), orError);
    EXPECT_EQ(Plain, "");
  }
}

TEST_P(AesLib, OutputIsReadByAnIndependentReader) {
  // Sizes around the buffer size and across several key-stream refills;
  // one password longer than an HMAC block.
  struct Case { int Mode; std::string Pwd; size_t Size; };
  const std::string LongPwd = Pattern(100, 5);
  const Case Cases[] = {
      {1, "secret", 0},       {1, "secret", 1},        {2, "secret", Buf - 1},
      {3, "secret", Buf},     {1, "secret", Buf + 1},  {2, "\xe4\xf6\xfc-ANSI", 3 * Buf + 5},
      {3, LongPwd, 20000},
  };
  testsupport::TempDir Dir;
  std::ostringstream Jobs;
  int I = 0;
  for (const Case& C : Cases) {
    TEncryption Enc(C.Pwd, C.Mode, Buf);
    const std::string Plain = Pattern(C.Size, I + 1);
    const std::string Data = Encrypt(Enc, Plain);
    EXPECT_EQ(Data.size(), FCryptSaltLen(C.Mode) + 12 + C.Size);
    // Our own reader agrees.
    std::string Back;
    EXPECT_EQ(Decrypt(Enc, Data, &Back), orOk);
    EXPECT_EQ(Back, Plain);

    const std::wstring EncFile = Dir / (L"enc" + std::to_wstring(I)), PlainFile = Dir / (L"plain" + std::to_wstring(I));
    testsupport::WriteBytes(EncFile, Data);
    testsupport::WriteBytes(PlainFile, Plain);
    Jobs << "stream " << C.Mode << " " << ToHex(C.Pwd) << " " << hostpython::UnixPath(EncFile) << " "
         << hostpython::UnixPath(PlainFile) << "\n";
    ++I;
  }
  testsupport::WriteBytes(Dir / L"jobs", Jobs.str());
  const std::string Answer =
      hostpython::Run("check_aes.py", Dir / L"result", {hostpython::UnixPath(Dir / L"jobs")});
  std::string Expected;
  for (size_t K = 0; K < std::size(Cases); ++K) Expected += "OK\n";
  EXPECT_EQ(Answer, Expected);
}

TEST_P(AesLib, KeyModeFollowsThePasswordLength) {
  struct Case { size_t Len; int Mode; int Header; };
  const Case Cases[] = {{0, 1, 10}, {31, 1, 10}, {32, 2, 14}, {47, 2, 14}, {48, 3, 18}, {200, 3, 18}};
  for (const Case& C : Cases) {
    TEncryption Enc(std::string(C.Len, 'k'), 0, Buf);
    EXPECT_EQ(Enc.KeyMode(), C.Mode) << C.Len;
    EXPECT_EQ(Enc.GetHeaderSize(), C.Header);
    EXPECT_EQ(Enc.GetTrailerSize(), 10);
  }
  TEncryption Enc("short", 0, Buf);
  Enc.SetKeyMode(3);
  EXPECT_EQ(Enc.KeyMode(), 3);
  Enc.SetKeyMode(7);
  EXPECT_EQ(Enc.KeyMode(), 1);

  // Only the first 128 bytes of a password count.
  TEncryption Long(Pattern(200), 0, Buf), Cut(Pattern(128), 0, Buf);
  std::string Back;
  EXPECT_EQ(Decrypt(Cut, Encrypt(Long, "data"), &Back), orOk);
  EXPECT_EQ(Back, "data");
}

TEST_P(AesLib, EncryptionsDifferAndBothDecrypt) {
  TEncryption Enc("pw", 1, Buf);
  const std::string A = Encrypt(Enc, "same data"), B = Encrypt(Enc, "same data");
  EXPECT_NE(A, B);
  EXPECT_NE(A.substr(0, 8), B.substr(0, 8));  // new salt
  for (const std::string& D : {A, B}) {
    std::string Back;
    EXPECT_EQ(Decrypt(Enc, D, &Back), orOk);
    EXPECT_EQ(Back, "same data");
  }
  // An empty source: header and trailer only; decrypting writes nothing.
  const std::string Empty = Encrypt(Enc, "");
  EXPECT_EQ(Empty.size(), 8u + 12u);
  std::string Back = "x";
  EXPECT_EQ(Decrypt(Enc, Empty, &Back), orOk);
  EXPECT_EQ(Back, "");
}

TEST_P(AesLib, DamagedOrMisreadDataFails) {
  TEncryption Enc("pw", 2, 100);
  const std::string Plain = Pattern(1000);
  const std::string Good = Encrypt(Enc, Plain);
  const int H = Enc.GetHeaderSize();

  std::string Tampered = Good;
  Tampered[H + 500] ^= 1;
  std::string Back;
  EXPECT_EQ(Decrypt(Enc, Tampered, &Back), orError);
  std::string BadCode = Good;
  BadCode.back() ^= 0x80;
  EXPECT_EQ(Decrypt(Enc, BadCode), orError);
  // The stated length must be the data's: one byte less or more fails.
  EXPECT_EQ(Decrypt(Enc, Good, nullptr, static_cast<int64_t>(Good.size()) - 1), orError);
  EXPECT_EQ(Decrypt(Enc, Good + "x", nullptr, static_cast<int64_t>(Good.size()) + 1), orError);

  // Another key mode reads another salt length.
  for (int Mode : {1, 3}) {
    TEncryption Other("pw", Mode, 100);
    EXPECT_EQ(Decrypt(Other, Good), orError) << Mode;
  }

  // Shorter than header and trailer: an error before anything is read.
  TMemoryStream Src, Dst;
  Load(Src, Good);
  EXPECT_EQ(Enc.DecryptStreamEx(Src, &Dst, H + 9, false), orError);
  EXPECT_EQ(Src.Position(), 0);
  // Lengths so negative that subtracting header and trailer would wrap.
  const int64_t Min = std::numeric_limits<int64_t>::min();
  for (int64_t Length : {Min, Min + H + 9, int64_t{-1}}) {
    EXPECT_EQ(Enc.DecryptStreamEx(Src, &Dst, Length, false), orError) << Length;
    EXPECT_EQ(Src.Position(), 0) << Length;
  }

  // The source ends before its stated length: an error, not an endless loop.
  TShortStream Short;
  Short.WriteBuffer(Good.data(), static_cast<int32_t>(Good.size()));
  Short.SetPosition(0);
  Short.Limit = H + 300;
  EXPECT_EQ(Enc.DecryptStreamEx(Short, nullptr, static_cast<int64_t>(Good.size()), false), orError);
}

TEST_P(AesLib, ProgressCancelAndCheckOnly) {
  TEncryption Enc("pw", 1, 16);
  std::vector<int64_t> Totals;
  Enc.OnProgress = [&](TFileAction A, int64_t N, bool Limit) {
    EXPECT_EQ(A, acEncrypt);
    EXPECT_TRUE(Limit);
    Totals.push_back(N);
  };
  TMemoryStream Src, Dst;
  Load(Src, Pattern(32));
  ASSERT_EQ(Enc.EncryptStreamEx(Src, Dst, true), orOk);
  // An exact multiple of the buffer ends with a pass that reads nothing.
  EXPECT_EQ(Totals, (std::vector<int64_t>{16, 32, 32}));
  const std::string Data = Bytes(Dst);

  Totals.clear();
  Enc.OnProgress = [&](TFileAction A, int64_t N, bool) {
    EXPECT_EQ(A, acDecrypt);
    Totals.push_back(N);
  };
  // Without a destination the data is only checked.
  Load(Src, Data);
  EXPECT_EQ(Enc.DecryptStreamEx(Src, nullptr, Src.Size(), false), orOk);
  EXPECT_EQ(Totals, (std::vector<int64_t>{16, 32}));

  // Cancel ends after the pass that asked for it, without a trailer.
  Enc.OnProgress = nullptr;
  int Calls = 0;
  auto CancelAtSecond = [&] { return ++Calls == 2; };
  Load(Src, Pattern(100));
  Dst.Clear();
  EXPECT_EQ(Enc.EncryptStreamEx(Src, Dst, false, CancelAtSecond), orUserBreak);
  EXPECT_EQ(Dst.Size(), 10 + 32);
  Calls = 0;
  Load(Src, Data);
  Dst.Clear();
  EXPECT_EQ(Enc.DecryptStreamEx(Src, &Dst, Src.Size(), false, CancelAtSecond), orUserBreak);
  EXPECT_EQ(Dst.Size(), 32);
}

TEST_P(AesLib, PausedUntilTheEventIsSet) {
  TEncryption Enc("pw", 1, 16);
  TEvent Gate(true, false);
  Enc.SetEvent(&Gate);
  std::atomic<int> Passes{0};
  Enc.OnProgress = [&](TFileAction, int64_t, bool) { ++Passes; };
  TMemoryStream Src, Dst;
  Load(Src, Pattern(40));
  TOpResult R = orError;
  std::thread Worker([&] { R = Enc.EncryptStreamEx(Src, Dst, false); });
  Sleep(100);
  EXPECT_EQ(Passes.load(), 0);
  Gate.SetEvent();
  Worker.join();
  EXPECT_EQ(R, orOk);
  EXPECT_EQ(Passes.load(), 3);
}

// With a pause flag the gate is waited on only while the flag is set.
TEST_P(AesLib, PauseFlagDecidesWhetherTheGateIsWaitedOn) {
  TEncryption Enc("pw", 1, 16);
  TEvent Gate(true, false);
  std::atomic<bool> Paused{false};
  Enc.SetEvent(&Gate, &Paused);
  TMemoryStream Src, Dst;
  Load(Src, Pattern(40));
  EXPECT_EQ(Enc.EncryptStreamEx(Src, Dst, false), orOk);

  Paused = true;
  std::atomic<int> Passes{0};
  Enc.OnProgress = [&](TFileAction, int64_t, bool) { ++Passes; };
  Load(Src, Pattern(40));
  Dst.Clear();
  TOpResult R = orError;
  std::thread Worker([&] { R = Enc.EncryptStreamEx(Src, Dst, false); });
  Sleep(100);
  EXPECT_EQ(Passes.load(), 0);
  Paused = false;
  Gate.SetEvent();
  Worker.join();
  EXPECT_EQ(R, orOk);
  EXPECT_EQ(Passes.load(), 3);
}

TEST_P(AesLib, BlockInterfaceInAnyPieces) {
  TEncryption Enc("pw", 3, Buf);
  const std::string Plain = Pattern(49);
  TMemoryStream Out;
  ASSERT_TRUE(Enc.WriteHeader(Out));
  std::string Work = Plain;
  size_t Pos = 0;
  for (size_t N : {1, 15, 16, 17}) {
    Enc.EncryptBlock(Work.data() + Pos, static_cast<uint32_t>(N));
    Pos += N;
  }
  Out.WriteBuffer(Work.data(), static_cast<int32_t>(Work.size()));
  ASSERT_TRUE(Enc.WriteTrailer(Out));
  std::string Back;
  EXPECT_EQ(Decrypt(Enc, Bytes(Out), &Back), orOk);
  EXPECT_EQ(Back, Plain);

  // And read back through the block interface in other pieces.
  Out.SetPosition(0);
  ASSERT_TRUE(Enc.ReadHeader(Out));
  std::string Data = Bytes(Out).substr(18, 49);
  Enc.DecryptBlock(Data.data(), 30);
  Enc.DecryptBlock(Data.data() + 30, 19);
  Out.SetPosition(18 + 49);
  EXPECT_TRUE(Enc.ReadTrailer(Out));
  EXPECT_EQ(Data, Plain);
  // The code is used up: a second trailer fails instead of writing one.
  EXPECT_FALSE(Enc.WriteTrailer(Out));
}
