#include "copyengine/CopyFormats.h"
#include "platform/rtl/Streams.h"
#include <gtest/gtest.h>
#include <zlib.h>
#include <algorithm>

namespace {

std::string Bytes(std::initializer_list<int> List) {
  std::string S;
  for (int B : List) S += static_cast<char>(B);
  return S;
}

std::string Zeros(size_t N) { return std::string(N, '\0'); }

TMemoryStream StreamOf(const std::string& S) {
  TMemoryStream M;
  M.Write(S.data(), static_cast<int32_t>(S.size()));
  M.SetPosition(0);
  return M;
}

const uint32_t Time = 1600000000;  // 0x5F5E1000

std::string FromHex(const std::string& Hex) {
  std::string S;
  for (size_t i = 0; i + 1 < Hex.size(); i += 2) S += static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16));
  return S;
}

// Head, then zeros up to Length: a file of any size without its bytes.
class TLongStream : public TStream {
 public:
  TLongStream(std::string Head, int64_t Length) : FHead(std::move(Head)), FLength(Length) {}
  int32_t Read(void* Buffer, int32_t Count) override {
    const int32_t N = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(Count, FLength - FPos)));
    auto* B = static_cast<char*>(Buffer);
    for (int32_t i = 0; i < N; ++i, ++FPos) B[i] = FPos < int64_t(FHead.size()) ? FHead[FPos] : '\0';
    return N;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    FPos = (Origin == soBeginning ? 0 : Origin == soCurrent ? FPos : FLength) + Offset;
    return FPos;
  }
  int64_t Size() override { return FLength; }

 private:
  std::string FHead;
  int64_t FLength;
  int64_t FPos = 0;
};

}  // namespace

// gzip headers: ASCII, U+0142 (UTF-8, OS byte 11), U+00E1 (ANSI code page
// 1252, OS byte 0), no name, and an encrypted member with its key mode.
TEST(CopyFormats, GzipHeaderBytes) {
  const std::string Fixed = Bytes({0x1F, 0x8B, 0x08});
  const std::string TimeBytes = Bytes({0x00, 0x10, 0x5E, 0x5F});
  const std::string Extra = Bytes({0x14, 0x00, 0x01, 0x00, 0x10, 0x00}) + Zeros(16);
  struct {
    const wchar_t* Name;
    int KeyMode;
    std::string Expected;
  } Cases[] = {
      {L"a.txt", 0, Fixed + "\x0C" + TimeBytes + Bytes({0, 0}) + Extra + "a.txt" + Zeros(1)},
      {L"\u0142.txt", 0, Fixed + "\x0C" + TimeBytes + Bytes({0, 11}) + Extra + "\xC5\x82.txt" + Zeros(1)},
      {L"\u00E1.txt", 0, Fixed + "\x0C" + TimeBytes + Bytes({0, 0}) + Extra + "\xE1.txt" + Zeros(1)},
      {L"", 0, Fixed + "\x04" + TimeBytes + Bytes({0, 0}) + Extra},
      {L"a", 3,
       Fixed + "\x2C" + TimeBytes + Bytes({0, 0, 0x1A, 0x00, 0x01, 0x00, 0x10, 0x00}) + Zeros(16) +
           Bytes({'X', 'K', 2, 0, 3, 0}) + "a" + Zeros(1)},
  };
  for (auto& C : Cases) EXPECT_EQ(C.Expected, GzHeaderBytes(C.Name, Time, C.KeyMode, 1252));
  // A name the ANSI code page cannot hold exactly goes into UTF-8 (code
  // page 1251 has no U+00E1).
  bool Utf8;
  EXPECT_EQ("\xC3\xA1", EncodeGzName(L"\u00E1", Utf8, 1251));
  EXPECT_TRUE(Utf8);
  EXPECT_EQ(Bytes({0x78, 0x56, 0x34, 0x12, 0x05, 0x00, 0x00, 0x00}), GzTrailerBytes(0x12345678, 0x100000005ULL));
}

// Zip local headers of the three names: ASCII and code page 437 names
// without flag 0x0800, U+0142 and U+00E1 in UTF-8 with it.
TEST(CopyFormats, ZipLocalHeaderBytes) {
  struct {
    const wchar_t* Name;
    std::string Stored;
    int Flags;
  } Cases[] = {{L"a.txt", "a.txt", 0x80},
               {L"\u00E9t\u00E9.txt", "\x82t\x82.txt", 0x80},
               {L"\u0142.txt", "\xC5\x82.txt", 0x880},
               {L"\u00E1.txt", "\xC3\xA1.txt", 0x880}};
  for (auto& C : Cases) {
    TZipEntry E;
    E.Name = EncodeZipName(C.Name, E.Utf8Name);
    E.DosTime = 0x52645F33;
    E.Deflated = true;
    E.Crc = 0x11223344;
    E.CSize = 0x1234;
    E.USize = 0x5678;
    const std::string Expected = Bytes({0x50, 0x4B, 0x03, 0x04, 20, 0, (C.Flags & 0xFF) | 2, C.Flags >> 8, 8, 0}) +
                                 Bytes({0x33, 0x5F, 0x64, 0x52, 0x44, 0x33, 0x22, 0x11, 0x34, 0x12, 0, 0,
                                        0x78, 0x56, 0, 0}) +
                                 Bytes({int(C.Stored.size()), 0, 0, 0}) + C.Stored;
    EXPECT_EQ(Expected, ZipLocalHeaderBytes(E));
    EXPECT_EQ(std::wstring(C.Name), DecodeZipName(E.Name, E.Utf8Name));
  }
}

TEST(CopyFormats, ZipCentralHeaderAndExtras) {
  TZipEntry E;
  E.Name = "a";
  E.DosTime = 0x52645F33;
  E.Deflated = true;
  E.Crc = 0xAABBCCDD;
  E.CSize = 10;
  E.USize = 20;
  E.Attributes = 0x12345621;
  EXPECT_EQ(Bytes({0x50, 0x4B, 0x01, 0x02, 20, 0, 20, 0, 0x82, 0, 8, 0, 0x33, 0x5F, 0x64, 0x52, 0xDD, 0xCC, 0xBB,
                   0xAA, 10, 0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x21, 0x56, 0, 0, 0, 0, 0, 0}) +
                "a",
            ZipCentralHeaderBytes(E));

  // Above 0xFF000000 but below 4 GiB: the local header has the ZIP64 extra
  // and 0xFFFFFFFF, the central header the real sizes and an empty extra.
  E.Zip64 = true;
  E.USize = 4278190081ULL;
  E.CSize = 4000000000ULL;
  const std::string Local = ZipLocalHeaderBytes(E);
  EXPECT_EQ(Bytes({45, 0}), Local.substr(4, 2));
  EXPECT_EQ(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 20, 0}), Local.substr(18, 12));
  EXPECT_EQ(Bytes({1, 0, 16, 0}) + LeBytes(4278190081ULL, 8) + LeBytes(4000000000ULL, 8), Local.substr(31));
  const std::string Central = ZipCentralHeaderBytes(E);
  EXPECT_EQ(LeBytes(4000000000ULL, 4) + LeBytes(4278190081ULL, 4) + Bytes({1, 0, 4, 0}), Central.substr(20, 12));
  EXPECT_EQ(Bytes({1, 0, 0, 0}), Central.substr(47));

  // 5 GB: both central fields move into the extra (uncompressed first).
  E.USize = 5000000000ULL;
  E.CSize = 4300000000ULL;
  const std::string Big = ZipCentralHeaderBytes(E);
  EXPECT_EQ(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 20, 0}), Big.substr(20, 12));
  EXPECT_EQ(Bytes({1, 0, 16, 0}) + LeBytes(5000000000ULL, 8) + LeBytes(4300000000ULL, 8), Big.substr(47));

  // AES: AE-2 (under 20 bytes) without CRC, AE-1 with it; the extra carries
  // the key mode and the real method.
  E = TZipEntry();
  E.Name = "s";
  E.KeyMode = 3;
  E.Deflated = true;
  E.Crc = 0x01020304;
  E.Ae2 = true;
  std::string L = ZipLocalHeaderBytes(E);
  EXPECT_EQ(Bytes({51, 0, 0x81, 0, 99, 0}), L.substr(4, 6));
  EXPECT_EQ(Zeros(4), L.substr(14, 4));
  EXPECT_EQ(Bytes({1, 0, 11, 0}), L.substr(26, 4));
  EXPECT_EQ(Bytes({0x01, 0x99, 7, 0, 2, 0, 'A', 'E', 3, 8, 0}), L.substr(31));
  EXPECT_EQ(Zeros(4), ZipCentralHeaderBytes(E).substr(16, 4));
  E.Ae2 = false;
  L = ZipLocalHeaderBytes(E);
  EXPECT_EQ(Bytes({4, 3, 2, 1}), L.substr(14, 4));
  EXPECT_EQ(Bytes({0x01, 0x99, 7, 0, 1, 0, 'A', 'E', 3, 8, 0}), L.substr(31));
}

TEST(CopyFormats, ZipEndRecords) {
  // Below 4 GiB: the end record alone.
  EXPECT_EQ(Bytes({0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 47, 0, 0, 0, 0x10, 0x20, 0, 0, 0, 0}),
            ZipEndBytes(0x2010, 47));
  // Passing 4 GiB: the ZIP64 end record and its locator first.
  const uint64_t Offset = 0x100000010ULL;
  const std::string S = ZipEndBytes(Offset, 47);
  ASSERT_EQ(56u + 20u + 22u, S.size());
  EXPECT_EQ(Bytes({0x50, 0x4B, 0x06, 0x06}) + LeBytes(44, 8) + Bytes({45, 0, 45, 0}) + Zeros(8) + LeBytes(1, 8) +
                LeBytes(1, 8) + LeBytes(47, 8) + LeBytes(Offset, 8),
            S.substr(0, 56));
  EXPECT_EQ(Bytes({0x50, 0x4B, 0x06, 0x07}) + Zeros(4) + LeBytes(Offset + 47, 8) + LeBytes(1, 4), S.substr(56, 20));
  EXPECT_EQ(LeBytes(47, 4) + LeBytes(0xFFFFFFFF, 4), S.substr(76 + 12, 8));
}

// Code page 437 names: what the writer keeps there reads back unchanged;
// the reader's own mapping of the other bytes.
TEST(CopyFormats, ZipNameCodePage) {
  std::wstring Latin;
  for (wchar_t C = 0x20; C < 0x100; ++C)
    if (C < 0x7F || C >= 0xA0) Latin += C;
  for (wchar_t C : Latin) {
    bool Utf8;
    const std::string B = EncodeZipName(std::wstring(1, C), Utf8);
    const bool Excluded = C == 0xA0 || C == 0xA7 || C == 0xAA || C == 0xB6 || C == 0xB7 || C == 0xBA || C == 0xE1;
    if (Excluded) {
      EXPECT_TRUE(Utf8) << int(C);
    }
    std::wstring Expected(1, C == L'/' ? L'\\' : C);
    EXPECT_EQ(Expected, DecodeZipName(B, Utf8)) << int(C);
  }
  EXPECT_EQ(L"\u00B6\u00A7\u00A6\u00B6\u00A7\u00D7\u00D7\u00D7\u00E1\\",
            DecodeZipName("\x14\x15\xB3\xF4\xF5\xA6\xA7\xB0\xA0/", false));
}

TEST(CopyFormats, ReadersRoundTripTheWriters) {
  // gzip: name, time, sizes, key mode.
  for (int KeyMode : {0, 2}) {
    std::string File = GzHeaderBytes(L"\u0142\u00E9.txt", Time, KeyMode, 1252);
    File.replace(GzSizesOffset, 16, GzSizesBytes(3, 0x123456789ULL));
    File += "abc" + GzTrailerBytes(1, 0x123456789ULL);
    TMemoryStream M = StreamOf(File);
    std::wstring Name;
    uint32_t T;
    int64_t U, C;
    int K;
    ASSERT_EQ(0, ReadGzHeader(M, Name, T, U, C, K, 1252));
    EXPECT_EQ(L"\u0142\u00E9.txt", Name);
    EXPECT_EQ(Time, T);
    EXPECT_EQ(0x123456789LL, U);
    EXPECT_EQ(3, C);
    EXPECT_EQ(KeyMode ? KeyMode : -1, K);
    EXPECT_EQ(int64_t(File.size()) - 11, M.Position());
  }
  // A member of another writer (no extra field): sizes from the stream's
  // length and the trailer; a name in the ANSI code page.
  {
    const std::string File = Bytes({0x1F, 0x8B, 8, 0x08, 0, 0, 0, 0, 0, 0, 0xE9, 0}) + "xyz" + Bytes({1, 2, 3, 4, 9, 0, 0, 0});
    TMemoryStream M = StreamOf(File);
    std::wstring Name;
    uint32_t T;
    int64_t U, C;
    int K;
    ASSERT_EQ(0, ReadGzHeader(M, Name, T, U, C, K, 1252));
    EXPECT_EQ(L"\u00E9", Name);
    EXPECT_EQ(3, C);
    EXPECT_EQ(9, U);
    EXPECT_EQ(12, M.Position());
  }
  {
    TMemoryStream NotGz = StreamOf("PK\x03\x04 and more bytes");
    TMemoryStream Short = StreamOf("\x1F\x8B\x08");
    std::wstring Name;
    uint32_t T;
    int64_t U, C;
    int K;
    EXPECT_EQ(8, ReadGzHeader(NotGz, Name, T, U, C, K));
    EXPECT_EQ(4, ReadGzHeader(Short, Name, T, U, C, K));
  }
  // zip: ZIP64 sizes from the extra, the AES key mode, the position at the data.
  {
    TZipEntry E;
    E.Name = EncodeZipName(L"dir/\u00FC.bin", E.Utf8Name);
    E.Zip64 = true;
    E.KeyMode = 2;
    E.Deflated = true;
    E.DosTime = 0x52645F33;
    E.Crc = 7;
    E.USize = 5000000000ULL;
    E.CSize = 4400000000ULL;
    const std::string H = ZipLocalHeaderBytes(E);
    TLongStream M(H, int64_t(H.size() + E.CSize) + 100);
    TZipFileInfo Info;
    ASSERT_TRUE(ReadZipHeader(M, Info));
    EXPECT_EQ(L"dir\\\u00FC.bin", Info.Filename);
    EXPECT_EQ(99, Info.Method);
    EXPECT_EQ(0x81, Info.Flag);
    EXPECT_EQ(0x52645F33u, Info.TimeStamp);
    EXPECT_EQ(7u, Info.Crc);
    EXPECT_EQ(5000000000LL, Info.USize);
    EXPECT_EQ(4400000000LL, Info.CSize);
    EXPECT_EQ(2, Info.KeyMode);
    EXPECT_EQ(int64_t(H.size()), M.Position());
    TMemoryStream Bad = StreamOf("PK\x05\x06" + Zeros(40));
    EXPECT_FALSE(ReadZipHeader(Bad, Info));
  }
}

// Sizes a header gives that cannot be true of the file are refused as a bad
// header: negative ones, and data (with a gzip trailer) past the file's end.
TEST(CopyFormats, ReadersRefuseImpossibleSizes) {
  auto Gz = [](uint64_t CSize, uint64_t USize, const std::string& Data) {
    std::string File = GzHeaderBytes(L"a", Time, 0);
    File.replace(GzSizesOffset, 16, GzSizesBytes(CSize, USize));
    return File + Data + GzTrailerBytes(0, USize);
  };
  struct {
    const char* What;
    std::string File;
    int Result;
  } GzCases[] = {
      {"compressed size -1",
       FromHex("1f8b080400105e5f0000140001001000ffffffffffffffff000000000000000003000000000000000000"), 8},
      {"uncompressed size negative", Gz(3, 0x8000000000000000ULL, "abc"), 8},
      {"data past the end", Gz(4, 3, "abc"), 8},
      {"data into the trailer", Gz(3, 3, "abc").substr(0, 43), 8},
      {"no sizes, no room for the trailer", Bytes({0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0}) + "xyz", 8},
      {"data and trailer fill the file", Gz(3, 3, "abc"), 0},
  };
  for (const auto& C : GzCases) {
    TMemoryStream M = StreamOf(C.File);
    std::wstring Name;
    uint32_t T;
    int64_t U, Cs;
    int K;
    EXPECT_EQ(C.Result, ReadGzHeader(M, Name, T, U, Cs, K)) << C.What;
  }

  auto Zip = [](uint64_t CSize, uint64_t USize, size_t DataBytes, bool Zip64 = true) {
    TZipEntry E;
    E.Name = "a";
    E.Zip64 = Zip64;
    E.CSize = CSize;
    E.USize = USize;
    return ZipLocalHeaderBytes(E) + Zeros(DataBytes);
  };
  struct {
    const char* What;
    std::string File;
    bool Read;
  } ZipCases[] = {
      {"compressed size negative", Zip(~0ULL, 5, 5), false},
      {"uncompressed size negative", Zip(5, 1ULL << 63, 5), false},
      {"data past the end", Zip(6, 5, 5), false},
      {"32-bit size past the end", Zip(9, 9, 4, false), false},
      {"data fill the file", Zip(5, 5, 5), true},
  };
  for (const auto& C : ZipCases) {
    TMemoryStream M = StreamOf(C.File);
    TZipFileInfo Info;
    EXPECT_EQ(C.Read, ReadZipHeader(M, Info)) << C.What;
  }

  // A subfield of no bytes at the end of the extra field.
  TMemoryStream M = StreamOf(FromHex("504b0304" + std::string(44, '0') + "01000400" + "61" + "99990000"));
  TZipFileInfo Info;
  ASSERT_TRUE(ReadZipHeader(M, Info));
  EXPECT_EQ(L"a", Info.Filename);
  EXPECT_EQ(0, Info.KeyMode);
  EXPECT_EQ(35, M.Position());
}

// The container header: ten bytes with bit 0 of the mode byte, four without;
// bits 0, 3 and 4 are left out of the magic check; a foreign file is read as
// a bare encrypted stream from its first byte.
TEST(CopyFormats, CryptHeader) {
  EXPECT_EQ(Bytes({'X', 'K', 'E', 0x5B, 0x00, 0x10, 0x5E, 0x5F, 0x21, 0x00}), CryptHeaderBytes(3, Time, 0x21));
  struct {
    std::string File;
    int KeyMode;
    int64_t Position;
    uint32_t Time;
  } Cases[] = {{CryptHeaderBytes(2, Time, 0x20) + "data", 2, 10, Time},
               {Bytes({'X', 'K', 'E', 0x4A}) + "data", 1, 4, 0},
               {Bytes({'X', 'K', 'E', 0x43}) + Zeros(6) + "data", 0, 10, 0},
               {Bytes({'X', 'K', 'E', 0x53}) + Zeros(6), 2, 10, 0},
               {"XKF" + Zeros(7), 0, 0, 0},
               {Bytes({'X', 'K', 'E', 0xC3}) + Zeros(6), 0, 0, 0},
               {"XK", 0, 0, 0}};
  for (auto& C : Cases) {
    TMemoryStream M = StreamOf(C.File);
    int K = -1;
    TCryptHeader H;
    ASSERT_TRUE(ReadCryptHeader(M, K, H));
    EXPECT_EQ(C.KeyMode, K);
    EXPECT_EQ(C.Position, M.Position());
    EXPECT_EQ(C.Time, H.UnixTime);
  }
}
