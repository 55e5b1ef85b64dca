#include "copyengine/ZLibEx.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <zlib.h>
#include <string>

namespace {

constexpr size_t ZBuf = 65536;

// Bytes that do not compress.
std::string Noise(size_t Len, uint32_t Seed = 1) {
  std::string Out(Len, '\0');
  for (size_t I = 0; I < Len; ++I) {
    Seed = Seed * 1103515245u + 12345u;
    Out[I] = static_cast<char>(Seed >> 16);
  }
  return Out;
}

// Text-like bytes that compress well but not to nothing.
std::string Words(size_t Len) {
  static const char* const W[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta "};
  std::string Out;
  uint32_t Seed = 7;
  while (Out.size() < Len) {
    Seed = Seed * 1103515245u + 12345u;
    Out += W[(Seed >> 16) % 6];
  }
  Out.resize(Len);
  return Out;
}

using testsupport::Bytes;
using testsupport::Load;

std::string Compress(const std::string& Data, int WindowBits = 15, TZCompressionLevel Level = zcDefault) {
  TMemoryStream Out;
  {
    TZCompressionStream Z(Out, Level, WindowBits);
    if (!Data.empty()) Z.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
    Z.Finish();
  }
  return Bytes(Out);
}

// Reads everything in pieces of the given size.
std::string ReadAll(TZDecompressionStream& Z, size_t Piece) {
  std::string Out, Buf(Piece, '\0');
  for (;;) {
    int32_t N = Z.Read(Buf.data(), static_cast<int32_t>(Piece));
    if (N <= 0) break;
    Out.append(Buf.data(), static_cast<size_t>(N));
  }
  return Out;
}

// zlib's one-shot reader and writer, as the reference.
std::string ZlibUncompress(const std::string& Data, size_t Size) {
  std::string Out(Size + 1, '\0');
  uLongf Len = static_cast<uLongf>(Out.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(Out.data()), &Len,
                       reinterpret_cast<const Bytef*>(Data.data()), static_cast<uLong>(Data.size())),
            Z_OK);
  Out.resize(Len);
  return Out;
}

std::string ZlibCompress(const std::string& Data) {
  uLongf Len = compressBound(static_cast<uLong>(Data.size()));
  std::string Out(Len, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(Out.data()), &Len,
                      reinterpret_cast<const Bytef*>(Data.data()), static_cast<uLong>(Data.size()), 6),
            Z_OK);
  Out.resize(Len);
  return Out;
}

// A target that takes only Limit bytes in all, then fails its writes.
class TFailingStream : public TMemoryStream {
 public:
  int64_t Limit = 0;
  int32_t Write(const void* Buffer, int32_t Count) override {
    const int64_t Room = std::max<int64_t>(Limit - Size(), 0);
    return TMemoryStream::Write(Buffer, static_cast<int32_t>(std::min<int64_t>(Count, Room)));
  }
  using TMemoryStream::Write;
};

}  // namespace

TEST(ZLibEx, RoundTripsAgainstZlib) {
  const size_t Sizes[] = {0, 1, ZBuf - 1, ZBuf, ZBuf + 1, 3 * ZBuf + 17};
  for (size_t Size : Sizes) {
    for (const std::string& Data : {Noise(Size, static_cast<uint32_t>(Size)), Words(Size)}) {
      // Our output is read by zlib's own reader, and zlib's output by ours.
      const std::string Ours = Compress(Data);
      EXPECT_EQ(ZlibUncompress(Ours, Data.size()), Data) << Size;
      for (const std::string& Packed : {Ours, ZlibCompress(Data)}) {
        for (size_t Piece : {size_t(1) << 20, size_t(4093)}) {
          TMemoryStream Src;
          Load(Src, Packed);
          TZDecompressionStream Z(Src);
          EXPECT_EQ(ReadAll(Z, Piece), Data) << Size << " in pieces of " << Piece;
        }
      }
      // Raw deflate, as the copy engine writes it.
      TMemoryStream Raw;
      Load(Raw, Compress(Data, -15, zcFastest));
      TZDecompressionStream Z(Raw, -15);
      EXPECT_EQ(ReadAll(Z, 65536), Data) << Size;
    }
  }
}

TEST(ZLibEx, EmptyRawDeflateIsOneEmptyBlock) {
  TMemoryStream Out;
  { TZCompressionStream Z(Out, zcDefault, -15); }  // finished by the destructor
  EXPECT_EQ(Bytes(Out), std::string("\x03\x00", 2));
}

TEST(ZLibEx, FileTargetIsWrittenByHandle) {
  // Output starts at the target's position; the file gets what a memory
  // target gets.
  testsupport::TempDir Dir;
  const std::string Data = Words(5 * ZBuf + 3);
  {
    TFileStream File(Dir / L"out.z", fmCreate);
    File.WriteBuffer("HEAD", 4);
    TZCompressionStream Z(File, zcMax, 15);
    int Progress = 0;
    Z.OnProgress = [&](TCustomZStream* Sender) {
      EXPECT_EQ(Sender, &Z);
      ++Progress;
    };
    Z.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
    Z.Finish();
    EXPECT_EQ(Z.Position(), static_cast<int64_t>(Data.size()));
    EXPECT_GT(Z.CompressionRate(), 50.0f);
    EXPECT_EQ(Progress, static_cast<int>((File.Size() - 4) / ZBuf));
  }
  const std::string File = testsupport::ReadBytes(Dir / L"out.z");
  EXPECT_EQ(File.substr(0, 4), "HEAD");
  EXPECT_EQ(File.substr(4), Compress(Data, 15, zcMax));
}

TEST(ZLibEx, LengthLimitStopsAtTheEntrysEnd) {
  // Two raw deflate entries back to back, then a trailer, as in a zip file.
  const std::string First = Words(3 * ZBuf), Second = Noise(1000);
  const std::string A = Compress(First, -15), B = Compress(Second, -15);
  TMemoryStream Src;
  Load(Src, "PK" + A + B + "TRAILER");
  Src.SetPosition(2);
  {
    TZDecompressionStream Z(Src, static_cast<int64_t>(A.size()), -15);
    EXPECT_EQ(ReadAll(Z, 1000), First);
  }
  EXPECT_EQ(Src.Position(), static_cast<int64_t>(2 + A.size()));
  {
    // No limit (0 = the whole source): the deflate end gives back the rest.
    TZDecompressionStream Z(Src, int64_t(0), -15);
    EXPECT_EQ(ReadAll(Z, 333), Second);
  }
  EXPECT_EQ(Src.Position(), static_cast<int64_t>(2 + A.size() + B.size()));
  char Trailer[7];
  Src.ReadBuffer(Trailer, 7);
  EXPECT_EQ(std::string(Trailer, 7), "TRAILER");

  // A limit shorter than the entry ends early, without error.
  Src.SetPosition(2);
  TZDecompressionStream Short(Src, static_cast<int64_t>(A.size() / 2), -15);
  const std::string Part = ReadAll(Short, 4096);
  EXPECT_LT(Part.size(), First.size());
  EXPECT_EQ(Part, First.substr(0, Part.size()));
  EXPECT_EQ(Src.Position(), static_cast<int64_t>(2 + A.size() / 2));
}

TEST(ZLibEx, SmallReadsAtTheLimitLoseNothing) {
  // zlib may have taken the last input byte while output is still pending;
  // that output must come out although the source has nothing more to give.
  // Small alphabets and trailing runs make such endings frequent.
  for (uint32_t Seed = 1; Seed <= 40; ++Seed) {
    std::string Data;
    uint32_t X = Seed;
    for (size_t I = 0; I < 50 + Seed * 50; ++I) {
      X = X * 1103515245u + 12345u;
      Data += "abc"[(X >> 16) % (Seed % 2 ? 3 : 2)];
    }
    Data.append(Seed * 7 % 300, 'x');
    const std::string Packed = Compress(Data, -15);
    TMemoryStream Src;
    Load(Src, Packed + "NEXT");
    TZDecompressionStream Z(Src, static_cast<int64_t>(Packed.size()), -15);
    EXPECT_EQ(ReadAll(Z, 1), Data) << Seed;
  }
}

TEST(ZLibEx, FailedWritesSurface) {
  const std::string Small = Words(1000), Large = Noise(2 * ZBuf);
  {
    // The last, partly filled buffer goes out in Finish, which reports.
    TFailingStream Target;
    Target.Limit = 10;
    TZCompressionStream Z(Target);
    EXPECT_EQ(Z.Write(Small.data(), static_cast<int32_t>(Small.size())), 1000);
    EXPECT_THROW(Z.Finish(), EWriteError);
    EXPECT_THROW(Z.Write("x", 1), EZCompressionError);
  }  // and the destructor stays quiet
  {
    // A full buffer fails in Write.
    TFailingStream Target;
    Target.Limit = ZBuf - 1;
    TZCompressionStream Z(Target, zcNone, -15);
    EXPECT_THROW(Z.Write(Large.data(), static_cast<int32_t>(Large.size())), EWriteError);
  }
  {
    // A handle the system refuses to write: the system's code and message.
    testsupport::TempDir Dir;
    testsupport::WriteBytes(Dir / L"ro", "");
    HANDLE H = CreateFileW((Dir / L"ro").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    {
      THandleStream Target(H);
      TZCompressionStream Z(Target, zcDefault, -15);
      Z.Write(Small.data(), static_cast<int32_t>(Small.size()));
      try {
        Z.Finish();
        ADD_FAILURE() << "no error";
      } catch (const ZLibEx::EWriteFileStreamError& E) {
        EXPECT_EQ(E.ErrorCode, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
        EXPECT_NE(E.Message.find(L" (0x00000005)"), std::wstring::npos) << E.what();
        EXPECT_GT(E.Message.size(), 13u);
      }
    }
    CloseHandle(H);
  }
}

TEST(ZLibEx, OperationsTheStreamsDoNotOffer) {
  TMemoryStream M;
  TZCompressionStream C(M);
  char B[4];
  EXPECT_THROW(C.Read(B, 4), EZCompressionError);
  EXPECT_THROW(C.Seek(1, soCurrent), EZCompressionError);
  EXPECT_THROW(C.Seek(0, soBeginning), EZCompressionError);
  EXPECT_EQ(C.CompressionRate(), 0.0f);
  try {
    C.Seek(0, soEnd);
  } catch (const EZCompressionError& E) {
    EXPECT_EQ(E.Message, L"Invalid ZStream operation!");
  }

  TMemoryStream Src;
  Load(Src, Compress("data"));
  TZDecompressionStream D(Src);
  EXPECT_THROW(D.Write("x", 1), EZDecompressionError);

  // Damaged data raises with zlib's message.
  TMemoryStream Bad;
  Load(Bad, "\x78\x9c not deflate at all");
  TZDecompressionStream Z(Bad);
  try {
    Z.Read(B, 4);
    ADD_FAILURE() << "no error";
  } catch (const EZDecompressionError& E) {
    EXPECT_EQ(E.Message, L"data error");
  }
}

TEST(ZLibEx, DecompressionSeeks) {
  const std::string Data = Words(100000);
  const std::string Packed = Compress(Data, -15);
  TMemoryStream Src;
  Load(Src, "XY" + Packed + "tail");
  Src.SetPosition(2);
  TZDecompressionStream Z(Src, static_cast<int64_t>(Packed.size()), -15);
  char Buf[10];
  EXPECT_EQ(Z.Seek(50000, soBeginning), 50000);
  Z.ReadBuffer(Buf, 10);
  EXPECT_EQ(std::string(Buf, 10), Data.substr(50000, 10));
  EXPECT_EQ(Z.Seek(30, soCurrent), 50040);
  EXPECT_THROW(Z.Seek(100, soBeginning), EZDecompressionError);
  EXPECT_THROW(Z.Seek(-1, soCurrent), EZDecompressionError);
  EXPECT_EQ(Z.Seek(0, soEnd), 100000);
  EXPECT_EQ(Z.Read(Buf, 10), 0);
  // Back to the start: the same data again, within the same limit.
  EXPECT_EQ(Z.Seek(0, soBeginning), 0);
  EXPECT_EQ(ReadAll(Z, 65536), Data);
  EXPECT_EQ(Src.Position(), static_cast<int64_t>(2 + Packed.size()));
}

TEST(ZLibEx, OthersMovingTheStreamDoNotDisturb) {
  const std::string Data = Noise(3 * ZBuf);
  TMemoryStream Out;
  {
    TZCompressionStream Z(Out, zcDefault, 15);
    Z.WriteBuffer(Data.data(), ZBuf + 10);
    Out.SetPosition(0);  // someone else moves the target
    Z.WriteBuffer(Data.data() + ZBuf + 10, static_cast<int32_t>(Data.size() - ZBuf - 10));
    Out.SetPosition(1);
    Z.Finish();
  }
  const std::string Packed = Bytes(Out);
  EXPECT_EQ(ZlibUncompress(Packed, Data.size()), Data);

  TMemoryStream Src;
  Load(Src, Packed);
  TZDecompressionStream Z(Src);
  int Reads = 0;
  Z.OnProgress = [&](TCustomZStream*) { ++Reads; };
  std::string Back(Data.size(), '\0');
  Z.ReadBuffer(Back.data(), 1000);
  Src.SetPosition(0);  // and the source
  Z.ReadBuffer(Back.data() + 1000, static_cast<int32_t>(Data.size() - 1000));
  EXPECT_EQ(Back, Data);
  EXPECT_EQ(Reads, static_cast<int>((Packed.size() + ZBuf - 1) / ZBuf));
}
