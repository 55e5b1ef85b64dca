#include "crypto_mail/crypto/AesLib.h"
#include "crypto_mail/crypto/CryptCore.h"
#include "crypto_mail/crypto/LibCrypto.h"
#include "crypto_mail/crypto/tests/TestBytes.h"
#include "tools/testsupport/ChildProcess.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <cstdlib>

using namespace testbytes;

namespace {

struct TStreamResult {
  std::string Verifier, Data, Mac;
};

// Encrypts Plain with a fixed salt in uneven pieces, across several
// key-stream refills; SwitchTo, when given, is selected half-way.
TStreamResult EncryptWith(TCryptProviderKind Kind, int Mode, const std::string& Plain,
                          const TCryptProviderKind* SwitchTo = nullptr) {
  const TCryptProviderKind Previous = CryptProvider().Kind();
  EXPECT_TRUE(SelectCryptProvider(Kind));
  TFCryptContext Ctx;
  uint8_t Ver[2], Mac[10];
  EXPECT_EQ(FCryptInit(Mode, "provider test", 13, Pattern(FCryptSaltLen(Mode), 3).data(), Ver, Ctx), 0);
  std::string Data = Plain;
  size_t Pos = 0;
  for (size_t N : {size_t(1), size_t(FCryptKeyStreamSize - 1), size_t(70000)}) {
    FCryptEncrypt(Data.data() + Pos, N, Ctx);
    Pos += N;
    if (SwitchTo && Pos > Data.size() / 2) SelectCryptProvider(*SwitchTo);
  }
  FCryptEncrypt(Data.data() + Pos, Data.size() - Pos, Ctx);
  FCryptEnd(Mac, Ctx);
  SelectCryptProvider(Previous);
  return {ToHex(Ver, 2), Data, ToHex(Mac, 10)};
}

}  // namespace

TEST(CryptProvider, ProvidersGiveTheSameBytes) {
  ASSERT_NE(LibCryptoProvider(), nullptr) << "libcrypto-3-x64.dll is not beside the test executable";
  const std::string Plain = Pattern(5 * FCryptKeyStreamSize + 70007, 11);
  for (int Mode = 1; Mode <= 3; ++Mode) {
    const TStreamResult Cng = EncryptWith(cpCng, Mode, Plain);
    const TStreamResult Lib = EncryptWith(cpLibCrypto, Mode, Plain);
    EXPECT_NE(Cng.Data.substr(0, 64), Plain.substr(0, 64));
    EXPECT_EQ(Lib.Verifier, Cng.Verifier) << Mode;
    EXPECT_TRUE(Lib.Data == Cng.Data) << Mode;
    EXPECT_EQ(Lib.Mac, Cng.Mac) << Mode;
    // A context keeps the provider it was set up with.
    const TCryptProviderKind ToCng = cpCng;
    const TStreamResult Switched = EncryptWith(cpLibCrypto, Mode, Plain, &ToCng);
    EXPECT_TRUE(Switched.Data == Cng.Data) << Mode;
    EXPECT_EQ(Switched.Mac, Cng.Mac) << Mode;
  }
}

TEST(CryptProvider, LibCryptoLoadsFromTheFolderGiven) {
  const std::wstring Exe = testsupport::ExeFolder();
  for (const std::wstring& Folder : {Exe, Exe + L"\\"}) {
    auto P = LoadLibCrypto(Folder);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->Kind(), cpLibCrypto);
    // Usable on its own, and gone cleanly with its objects.
    auto Hash = P->NewSha1();
    Hash->Update("abc", 3);
    uint8_t D[20];
    Hash->Final(D);
    EXPECT_EQ(ToHex(D, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  }
  // Nowhere else: not from a folder without it, nor a file that is no library.
  testsupport::TempDir Empty, Broken;
  EXPECT_EQ(LoadLibCrypto(Empty.Path()), nullptr);
  testsupport::WriteBytes(Broken / LibCryptoDll, "MZ but not a library");
  EXPECT_EQ(LoadLibCrypto(Broken.Path()), nullptr);
}

TEST(CryptProvider, ProviderFollowsTheLibraryBesideTheProgram) {
  // In a child (the variable set) the expected provider is given; in the
  // test run it is libcrypto, which lies beside the test executable.
  const char* Expected = std::getenv("CRYPTO_TEST_PROVIDER");
  const TCryptProviderKind Kind =
      Expected ? (std::string(Expected) == "cng" ? cpCng : cpLibCrypto) : cpLibCrypto;
  EXPECT_EQ(CryptProvider().Kind(), Kind);
  TEncryption Enc("pw", 3, 4096);
  TMemoryStream Src, Enc1, Dst;
  testsupport::Load(Src, Pattern(10000));
  ASSERT_TRUE(Enc.EncryptStream(Src, Enc1, false));
  Enc1.SetPosition(0);
  ASSERT_TRUE(Enc.DecryptStream(Enc1, &Dst, Enc1.Size(), false));
  EXPECT_EQ(testsupport::Bytes(Dst), Pattern(10000));
  if (Expected) return;

  // Copies of this program in a folder without the library and in one with
  // a broken library run this test again and find CNG.
  wchar_t Self[MAX_PATH];
  GetModuleFileNameW(nullptr, Self, MAX_PATH);
  testsupport::TempDir Without, Broken;
  testsupport::WriteBytes(Broken / LibCryptoDll, "MZ but not a library");
  for (const testsupport::TempDir* Dir : {&Without, &Broken}) {
    const std::wstring Exe = *Dir / L"crypto_tests.exe", Report = *Dir / L"report.json";
    ASSERT_TRUE(CopyFileW(Self, Exe.c_str(), FALSE));
    testsupport::TChild Child;
    ASSERT_TRUE(Child.Start(L"\"" + Exe + L"\" --gtest_filter=CryptProvider.ProviderFollowsTheLibraryBesideTheProgram"
                            L" --gtest_output=json:\"" + Report + L"\"",
                            {{L"CRYPTO_TEST_PROVIDER", L"cng"}}, Dir->Path()));
    EXPECT_EQ(Child.Wait(60000), 0) << testsupport::ReadBytes(Report);
    const std::string Json = testsupport::ReadBytes(Report);
    EXPECT_NE(Json.find("\"tests\": 1,"), std::string::npos) << Json;
    EXPECT_NE(Json.find("\"failures\": 0,"), std::string::npos) << Json;
  }
}
