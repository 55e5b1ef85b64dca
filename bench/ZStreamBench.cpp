// Compression stream speed: 64 MiB of text-like data deflated (raw, default
// level, as the copy engine writes it) and inflated through our streams and
// through zlib's own calls on the same data, in 64 KB blocks.
#include "bench/BenchSupport.h"
#include "copyengine/ZLibEx.h"
#include <zlib.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The size is a multiple of Block, so the loops below feed exactly 1024 full blocks.
constexpr size_t DataSize = 64u << 20;
constexpr size_t Block = 65536;

// Counts what is written, keeps nothing.
class TNullStream : public TStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t Count) override {
    FPos += Count;
    return Count;
  }
  // Any origin other than soBeginning counts from the current position, so seeking by 0 from there
  // tells the current count.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    FPos = Origin == soBeginning ? Offset : FPos + Offset;
    return FPos;
  }
  using TStream::Read;
  using TStream::Write;

 private:
  int64_t FPos = 0;
};

// The generator starts from a fixed seed, so each run measures the same bytes.
std::string TextData() {
  static const char* const Words[] = {"backup ", "folder ", "copy ", "the ", "file\r\n", "2024-05-17 ",
                                      "error ", "device ", "of ", "and ", "C:\\Users\\", "12345 "};
  std::string Out;
  Out.reserve(DataSize + 16);
  uint32_t Seed = 1;
  while (Out.size() < DataSize) {
    Seed = Seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so the word is picked by the upper 16.
    Out += Words[(Seed >> 16) % 12];
    // The low byte passes through its 256 values before repeating, so a number goes in once every
    // 256 words.
    if ((Seed & 0xFF) == 7) Out += std::to_string(Seed);
  }
  Out.resize(DataSize);
  return Out;
}

// Secs must not be 0. The rate is in decimal megabytes of uncompressed data, for inflate too: 64
// MiB in 0.5 s prints 134.2 MB/s.
void Report(const char* Label, double Secs) {
  std::printf("%-28s %8.1f MB/s  (%.3f s)\n", Label, DataSize / 1e6 / Secs, Secs);
}

}  // namespace

int main() {
  const std::string Data = TextData();
  std::vector<uint8_t> Out(Block);

  // zlib's own deflate.
  std::string Packed;
  double T = Seconds();
  {
    z_stream Z{};
    // Negative window bits select raw deflate, without zlib's header and checksum; the inflate
    // calls must pass -15 as well.
    deflateInit2(&Z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    for (size_t Pos = 0; Pos <= Data.size(); Pos += Block) {
      const bool Last = Pos + Block >= Data.size();
      Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()) + Pos);
      Z.avail_in = static_cast<uInt>(std::min(Block, Data.size() - Pos));
      // A completely filled output block may mean that deflate holds more, so it is called again
      // until it leaves room.
      do {
        Z.next_out = Out.data();
        Z.avail_out = Block;
        deflate(&Z, Last ? Z_FINISH : Z_NO_FLUSH);
        // The output is kept because both inflate runs read it.
        Packed.append(reinterpret_cast<char*>(Out.data()), Block - Z.avail_out);
      } while (Z.avail_out == 0);
      if (Last) break;
    }
    deflateEnd(&Z);
  }
  Report("deflate, zlib", Seconds() - T);

  T = Seconds();
  {
    TNullStream Sink;
    TZCompressionStream Z(Sink, zcDefault, -15);
    for (size_t Pos = 0; Pos < Data.size(); Pos += Block)
      Z.WriteBuffer(Data.data() + Pos, static_cast<int32_t>(std::min(Block, Data.size() - Pos)));
    // Finish is inside the timed part, as Z_FINISH is in the zlib run.
    Z.Finish();
  }
  Report("deflate, TZCompressionStream", Seconds() - T);

  T = Seconds();
  {
    z_stream Z{};
    inflateInit2(&Z, -15);
    Z.next_in = reinterpret_cast<Bytef*>(Packed.data());
    Z.avail_in = static_cast<uInt>(Packed.size());
    int Code;
    // Each round overwrites Out. Any code but Z_OK ends the loop, normally Z_STREAM_END.
    do {
      Z.next_out = Out.data();
      Z.avail_out = Block;
      Code = inflate(&Z, Z_NO_FLUSH);
    } while (Code == Z_OK);
    inflateEnd(&Z);
  }
  Report("inflate, zlib", Seconds() - T);

  TMemoryStream Src;
  Src.WriteBuffer(Packed.data(), static_cast<int32_t>(Packed.size()));
  Src.SetPosition(0);
  // The clock starts after the packed data is in the memory stream, so filling it is not measured.
  T = Seconds();
  {
    TZDecompressionStream Z(Src, static_cast<int64_t>(Packed.size()), -15);
    int64_t Total = 0;
    for (int32_t N; (N = Z.Read(Out.data(), Block)) > 0;) Total += N;
    if (Total != static_cast<int64_t>(Data.size()))
      std::printf("inflate gave %lld bytes\n", static_cast<long long>(Total));
  }
  Report("inflate, TZDecompressionStream", Seconds() - T);
  std::printf("compressed to %.1f %%\n", 100.0 * static_cast<double>(Packed.size()) / DataSize);
  return 0;
}
