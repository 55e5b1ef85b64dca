// ZIP64 with 5 GB of data: slow (about 30 seconds), so these run only when
// asked for by name (--gtest_filter=Zip64Slow.*), which the ctest entry
// "copyengine_slow" does.
#include "copyengine/CopyFormats.h"
#include "copyengine/CopyThreads.h"
#include "copyengine/FileUtils.h"
#include "copyengine/tests/CopyTestSupport.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <zlib.h>

using namespace copytest;

namespace {

constexpr uint64_t FiveGB = 5000000000ULL;


std::string ReadAt(const std::wstring& File, int64_t Offset, size_t Count) {
  TFileStream S(File, fmOpenRead);
  S.Seek(Offset, Offset < 0 ? soEnd : soBeginning);
  std::string B(Count, '\0');
  S.ReadBuffer(B.data(), static_cast<int32_t>(Count));
  return B;
}

uint32_t Le32(const std::string& S, size_t At) {
  return uint8_t(S[At]) | uint8_t(S[At + 1]) << 8 | uint8_t(S[At + 2]) << 16 | uint32_t(uint8_t(S[At + 3])) << 24;
}

}  // namespace

// The engine deflates 5 GB of zeros from a device stream: the size fields
// hold 0xFFFFFFFF, the ZIP64 extras the sizes; the archive itself stays
// small, so it has no ZIP64 end record. Python's zipfile and 7z read it.
TEST(Zip64Slow, FiveGigabytesOfZerosDeflated) {
  testsupport::TempDir Dir;
  const std::wstring Dest = Dir / L"big.zip";
  TComPtr<TTestStream> S;
  S.Attach(new TTestStream(FiveGB));
  TWinCopyThread T(StreamFileData(S.Get(), L"zeros.bin", int64_t(FiveGB), 0x80000), Dest, nullptr,
                   CopyOptionBit(coZipCompress) | CopyOptionBit(coCompress) | CopyOptionBit(coTimeStamp), true,
                   tpNormal);
  // The fastest level: the readers inflate it three times faster.
  T.SetCompressionLevel(zcFastest);
  RunToEnd(T);
  ASSERT_EQ(0, T.ErrorCode()) << WideToUtf8(T.SysErrorMsg());

  const std::string Local = ReadAt(Dest, 0, 30 + 9 + 20);
  EXPECT_EQ(45, uint8_t(Local[4]));
  EXPECT_EQ(0xFFFFFFFFu, Le32(Local, 18));
  EXPECT_EQ(0xFFFFFFFFu, Le32(Local, 22));
  EXPECT_EQ(LeBytes(1, 2) + LeBytes(16, 2) + LeBytes(FiveGB, 8), Local.substr(39, 12));
  const uint64_t CSize = uint64_t(Le32(Local, 51)) | uint64_t(Le32(Local, 55)) << 32;
  EXPECT_LT(CSize, 0xFFFFFFFFULL);
  const std::string End = ReadAt(Dest, -22, 22);
  ASSERT_EQ(0x06054B50u, Le32(End, 0));
  const uint32_t DirStart = Le32(End, 16);
  EXPECT_EQ(30 + 9 + 20 + CSize, DirStart);
  const std::string Central = ReadAt(Dest, DirStart, 46 + 9 + 12);
  EXPECT_EQ(uint32_t(CSize), Le32(Central, 20));
  EXPECT_EQ(0xFFFFFFFFu, Le32(Central, 24));
  EXPECT_EQ(LeBytes(1, 2) + LeBytes(8, 2) + LeBytes(FiveGB, 8), Central.substr(55));

  const auto Answers = CheckOutputs({"zip64\t" + UnixPath(Dest) + "\t" + std::to_string(FiveGB)}, Dir.Path(), 900000);
  ASSERT_EQ(1u, Answers.size());
  EXPECT_EQ("OK", Answers[0]);
}

// An archive that passes 4 GiB ends with the ZIP64 end record and its
// locator. Its 5 GB of stored zeros are a hole of a sparse file, written
// around the engine's own header and record builders.
TEST(Zip64Slow, EndRecordsPastFourGigabytes) {
  testsupport::TempDir Dir;
  const std::wstring Dest = Dir / L"sparse.zip";
  TZipEntry E;
  E.Name = EncodeZipName(L"zeros.bin", E.Utf8Name);
  E.DosTime = FileTimeToDosTime(FixedFileTime());
  E.Zip64 = true;
  E.USize = E.CSize = FiveGB;
  const std::string Mega(1000000, '\0');
  const uLong MegaCrc = crc32(0, reinterpret_cast<const Bytef*>(Mega.data()), uInt(Mega.size()));
  uLong Crc = 0;
  for (int i = 0; i < 5000; ++i) Crc = crc32_combine(Crc, MegaCrc, z_off_t(Mega.size()));
  E.Crc = uint32_t(Crc);
  {
    TWriteFileStream W(Dest, true, 0, 0);
    const std::string Local = ZipLocalHeaderBytes(E);
    W.WriteBuffer(Local.data(), int32_t(Local.size()));
    const int64_t DirStart = W.Seek(int64_t(Local.size() + FiveGB), soBeginning);
    const std::string Central = ZipCentralHeaderBytes(E);
    W.WriteBuffer(Central.data(), int32_t(Central.size()));
    const std::string EndBytes = ZipEndBytes(uint64_t(DirStart), Central.size());
    ASSERT_EQ(56u + 20u + 22u, EndBytes.size());
    W.WriteBuffer(EndBytes.data(), int32_t(EndBytes.size()));
  }
  const std::string Tail = ReadAt(Dest, -98, 98);
  EXPECT_EQ(0x06064B50u, Le32(Tail, 0));
  EXPECT_EQ(0x07064B50u, Le32(Tail, 56));
  EXPECT_EQ(0x06054B50u, Le32(Tail, 76));
  EXPECT_EQ(0xFFFFFFFFu, Le32(Tail, 76 + 16));

  const auto Answers = CheckOutputs({"zip64\t" + UnixPath(Dest) + "\t" + std::to_string(FiveGB)}, Dir.Path(), 900000);
  ASSERT_EQ(1u, Answers.size());
  EXPECT_EQ("OK", Answers[0]);
}
