/*
 * Builds and parses the headers and trailers of three copy formats: gzip, a zip archive with a
 * single entry, and an encrypted container. The writers return little-endian byte strings and
 * leave the output to the caller. The zip writers share one TZipEntry, whose Version, Flags and
 * Method are derived from the same fields, so the local and central headers agree. The readers
 * first reset their results, then parse a TStream from its current position (the container reader
 * from the start) and turn exceptions into a failure result. On success they leave the stream just
 * after the header.
 */
#include "platform/rtl/Win.h"
#include "copyengine/CopyFormats.h"
#include "platform/rtl/StrConv.h"
#include <cstring>
#include <vector>

namespace {

// Bits above the low 16 are dropped without notice, so a caller must make sure that a length fits.
void Put16(std::string& S, uint32_t V) {
  S += static_cast<char>(V & 0xFF);
  S += static_cast<char>((V >> 8) & 0xFF);
}
void Put32(std::string& S, uint32_t V) {
  Put16(S, V & 0xFFFF);
  Put16(S, V >> 16);
}
void Put64(std::string& S, uint64_t V) {
  Put32(S, static_cast<uint32_t>(V));
  Put32(S, static_cast<uint32_t>(V >> 32));
}
uint32_t Get16(const uint8_t* P) { return P[0] | (P[1] << 8); }
// Get16 returns an unsigned value, so shifting the upper half cannot overflow into a sign bit.
uint32_t Get32(const uint8_t* P) { return Get16(P) | (Get16(P + 2) << 16); }
uint64_t Get64(const uint8_t* P) { return Get32(P) | (static_cast<uint64_t>(Get32(P + 4)) << 32); }

// In a 32-bit zip size or offset field this value means that the real one is in a ZIP64 record.
constexpr uint32_t Max32 = 0xFFFFFFFF;

// Unicode of the code page 437 bytes 0x80..0xFF.
const uint16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The code page 437 byte of a Latin-1 character above 0x7F that a zip name
// may carry in that code page; 0 when it must go into UTF-8 instead.
uint8_t Cp437Byte(wchar_t C) {
  switch (C) {
    // Characters whose code page 437 place readers disagree on.
    case 0x00A0: case 0x00A7: case 0x00AA: case 0x00B6: case 0x00B7: case 0x00BA: case 0x00E1:
      return 0;
    default:
      break;
  }
  // The index gives the byte: 0x00E9 is at index 2 and becomes 0x82. No match can yield 0, so 0 is
  // free to mean "not found".
  for (int i = 0; i < 128; ++i)
    if (Cp437High[i] == C) return static_cast<uint8_t>(0x80 + i);
  return 0;
}

// The Latin-1 character a code page 437 byte is read as.
wchar_t Cp437Char(uint8_t B) {
  // These two bytes stand for printable signs in code page 437 and must be tested before the ASCII
  // shortcut below.
  if (B == 0x14) return 0x00B6;
  if (B == 0x15) return 0x00A7;
  if (B < 0x80) return B;
  switch (B) {
    case 0xB3: return 0x00A6;
    case 0xF4: return 0x00B6;
    case 0xF5: return 0x00A7;
    case 0xA6: case 0xA7: return 0x00D7;
    default: break;
  }
  const uint16_t U = Cp437High[B - 0x80];
  // Characters outside Latin-1, such as Greek letters, all become the multiplication sign. A
  // Latin-1 character that Cp437Byte does encode reads back unchanged.
  return U <= 0xFF ? static_cast<wchar_t>(U) : 0x00D7;
}

// Reads exactly Count bytes; raises EReadError when the stream ends first.
std::vector<uint8_t> ReadBytes(TStream& Stream, size_t Count) {
  std::vector<uint8_t> B(Count);
  // A count of 0 leaves the stream alone and gives an empty vector, which callers must not index.
  if (Count) Stream.ReadBuffer(B.data(), static_cast<int32_t>(Count));
  return B;
}

// The terminating zero is consumed but not returned. A stream that ends before it raises, which
// ReadGzHeader reports as 4.
std::string ReadToZero(TStream& Stream) {
  std::string S;
  uint8_t C;
  for (;;) {
    Stream.ReadBuffer(&C, 1);
    if (C == 0) return S;
    S += static_cast<char>(C);
  }
}

}  // namespace

// Lowest byte first: 0x1234 with Count 3 gives 34 12 00. Count must not exceed 8, the width of
// Value.
std::string LeBytes(uint64_t Value, int Count) {
  std::string S;
  for (int i = 0; i < Count; ++i) S += static_cast<char>((Value >> (8 * i)) & 0xFF);
  return S;
}

// ---- gzip ----

std::string EncodeGzName(const std::wstring& Name, bool& Utf8, unsigned CodePage) {
  Utf8 = false;
  if (Name.empty()) return std::string();
  bool Latin = true;
  // One character above 0xFF sends the whole name to UTF-8, even if the code page could hold it.
  for (wchar_t C : Name)
    if (C > 0xFF) Latin = false;
  if (Latin) {
    const UINT Cp = CodePage == CP_ACP ? GetACP() : CodePage;
    // WideCharToMultiByte refuses the no-best-fit flag and the default-character pointer for
    // UTF-8, so this page is handled apart. Utf8 stays false here: the name counts as being in the
    // caller's code page.
    if (Cp == CP_UTF8) return WideToUtf8(Name);
    BOOL UsedDefault = FALSE;
    // This call only measures. It also shows whether a character would be replaced by the default
    // one, which would lose the name.
    const int n = WideCharToMultiByte(Cp, WC_NO_BEST_FIT_CHARS, Name.data(), static_cast<int>(Name.size()),
                                      nullptr, 0, nullptr, &UsedDefault);
    if (n > 0 && !UsedDefault) {
      std::string S(n, '\0');
      WideCharToMultiByte(Cp, WC_NO_BEST_FIT_CHARS, Name.data(), static_cast<int>(Name.size()), S.data(), n,
                          nullptr, &UsedDefault);
      // Exact only when it reads back as the same name.
      if (!UsedDefault && AnsiToWide(S, Cp) == Name) return S;
    }
  }
  Utf8 = true;
  return WideToUtf8(Name);
}

// The order is fixed: 10 bytes, the extra field, then the name with its zero. The size
// placeholders therefore start at offset 16 (10 + 2 for the length + 4 for the subfield header),
// whatever the name.
std::string GzHeaderBytes(const std::wstring& Name, uint32_t UnixTime, int KeyMode, unsigned CodePage) {
  bool Utf8;
  const std::string NameBytes = EncodeGzName(Name, Utf8, CodePage);
  std::string S;
  S += '\x1F';
  S += '\x8B';
  S += '\x08';
  uint8_t Flags = 0x04;
  if (!NameBytes.empty()) Flags |= 0x08;
  if (KeyMode > 0) Flags |= 0x20;
  S += static_cast<char>(Flags);
  Put32(S, UnixTime);
  S += '\0';
  // This byte doubles as the name's encoding mark: ReadGzHeader decodes the name as UTF-8 when it
  // is not 0.
  S += static_cast<char>(Utf8 ? 11 : 0);
  // The extra field's length: 4 + 16 for the sizes, and 4 + 2 more for the key mode subfield.
  Put16(S, KeyMode > 0 ? 26 : 20);
  Put16(S, 0x0001);
  Put16(S, 16);
  // Zero sizes mean "not known yet"; ReadGzHeader then works them out from the stream's length and
  // the trailer.
  Put64(S, 0);
  Put64(S, 0);
  if (KeyMode > 0) {
    S += "XK";
    Put16(S, 2);
    Put16(S, static_cast<uint32_t>(KeyMode));
  }
  if (!NameBytes.empty()) {
    S += NameBytes;
    S += '\0';
  }
  return S;
}

// The size is kept modulo 2^32: 5 GiB is stored as 1 GiB. The full value fits only in the extra
// field.
std::string GzTrailerBytes(uint32_t Crc, uint64_t USize) {
  std::string S;
  Put32(S, Crc);
  Put32(S, static_cast<uint32_t>(USize));
  return S;
}

// These 16 bytes have the layout of the placeholders in GzHeaderBytes, compressed size first, as
// ReadGzHeader expects.
std::string GzSizesBytes(uint64_t CSize, uint64_t USize) {
  std::string S;
  Put64(S, CSize);
  Put64(S, USize);
  return S;
}

// Returns 0 on success, 8 for a wrong signature or impossible sizes, and 4 when reading raises.
// After a failure the results may be partly filled. KeyMode is -1 unless the header has flag 0x20,
// and 0 if it has the flag but no key subfield.
int ReadGzHeader(TStream& Stream, std::wstring& Name, uint32_t& UnixTime, int64_t& USize, int64_t& CSize,
                 int& KeyMode, unsigned CodePage) {
  Name.clear();
  UnixTime = 0;
  USize = 0;
  CSize = 0;
  KeyMode = -1;
  try {
    const std::vector<uint8_t> H = ReadBytes(Stream, 10);
    if (H[0] != 0x1F || H[1] != 0x8B) return 8;
    const uint8_t Flags = H[3];
    UnixTime = Get32(&H[4]);
    int Key = 0;
    if (Flags & 0x04) {
      int Rest = static_cast<int>(Get16(ReadBytes(Stream, 2).data()));
      // Subfields: id, length, data.
      while (Rest >= 4) {
        const std::vector<uint8_t> Sub = ReadBytes(Stream, 4);
        Rest -= 4;
        const uint32_t Len = Get16(&Sub[2]);
        // A subfield longer than the rest ends the parsing; the remaining bytes are still skipped
        // below, so that the name is read from the right place.
        if (static_cast<int>(Len) > Rest) break;
        const std::vector<uint8_t> Data = ReadBytes(Stream, Len);
        Rest -= static_cast<int>(Len);
        if (Sub[0] == 0x01 && Sub[1] == 0x00 && Len >= 16) {
          CSize = static_cast<int64_t>(Get64(&Data[0]));
          USize = static_cast<int64_t>(Get64(&Data[8]));
        } else if (Sub[0] == 'X' && Sub[1] == 'K' && Len >= 2) {
          Key = static_cast<int>(Get16(&Data[0]));
        }
      }
      if (Rest > 0) ReadBytes(Stream, static_cast<size_t>(Rest));
    }
    std::string NameBytes;
    if (Flags & 0x08) NameBytes = ReadToZero(Stream);
    if (Flags & 0x10) ReadToZero(Stream);
    if (Flags & 0x02) ReadBytes(Stream, 2);
    KeyMode = (Flags & 0x20) ? Key : -1;
    Name = H[9] != 0 ? Utf8ToWide(NameBytes) : AnsiToWide(NameBytes, CodePage);
    const int64_t Pos = Stream.Position();
    // The data and the 8-byte trailer must fit into the file.
    const int64_t Room = Stream.Size() - Pos - 8;
    if (CSize == 0) CSize = Room;
    if (CSize < 0 || CSize > Room || USize < 0) return 8;
    // The trailer's last four bytes give the size modulo 2^32. A truly empty file also comes here
    // and gets 0 again. The position must be restored, as the caller continues with the data.
    if (USize == 0) {
      Stream.Seek(-4, soEnd);
      USize = static_cast<int64_t>(Get32(ReadBytes(Stream, 4).data()));
      Stream.SetPosition(Pos);
    }
    return 0;
  } catch (const Exception&) {
    return 4;
  }
}

// ---- zip ----

std::string EncodeZipName(const std::wstring& Name, bool& Utf8) {
  std::string S;
  S.reserve(Name.size());
  for (wchar_t C : Name) {
    uint8_t B = C < 0x80 ? static_cast<uint8_t>(C) : C <= 0xFF ? Cp437Byte(C) : 0;
    // No byte fits this character, so the whole name is encoded anew as UTF-8; the two encodings
    // are never mixed in one name.
    if (B == 0 && C != 0) {
      Utf8 = true;
      return WideToUtf8(Name);
    }
    S += static_cast<char>(B);
  }
  Utf8 = false;
  return S;
}

std::wstring DecodeZipName(std::string_view Bytes, bool Utf8) {
  std::wstring W;
  if (Utf8) {
    W = Utf8ToWide(Bytes);
  } else {
    W.reserve(Bytes.size());
    for (char C : Bytes) W += Cp437Char(static_cast<uint8_t>(C));
  }
  // Zip names separate folders with a slash, while Windows paths use a backslash.
  for (wchar_t& C : W)
    if (C == L'/') C = L'\\';
  return W;
}

// The zip version needed to extract: 5.1 for AES, 4.5 for ZIP64, else 2.0. AES is tested first
// because its version covers ZIP64 too.
uint16_t TZipEntry::Version() const { return KeyMode > 0 ? 51 : Zip64 ? 45 : 20; }

// 0x0800 marks a UTF-8 name and 0x0001 encryption. A deflated entry with a UTF-8 name and no key
// gets 0x0882.
uint16_t TZipEntry::Flags() const {
  uint16_t F = 0x0080;
  if (Utf8Name) F |= 0x0800;
  if (KeyMode > 0) F |= 0x0001;
  else if (Deflated) F |= 0x0002;
  return F;
}

// 99 says that the entry is AES encrypted; the real method, 8 or 0, then goes into the extra field
// by PutAesExtra.
uint16_t TZipEntry::Method() const { return KeyMode > 0 ? 99 : Deflated ? 8 : 0; }

namespace {

// Writes 11 bytes, 4 of header and 7 of data. Both headers count them as AesExtraSize, so the two
// must change together.
void PutAesExtra(std::string& S, const TZipEntry& E) {
  Put16(S, 0x9901);
  Put16(S, 7);
  Put16(S, E.Ae2 ? 2 : 1);
  S += "AE";
  S += static_cast<char>(E.KeyMode);
  Put16(S, E.Deflated ? 8 : 0);
}

}  // namespace

std::string ZipLocalHeaderBytes(const TZipEntry& E) {
  std::string S;
  Put32(S, 0x04034B50);
  Put16(S, E.Version());
  Put16(S, E.Flags());
  Put16(S, E.Method());
  Put32(S, E.DosTime);
  // AE-2 entries carry no CRC, since their authentication code protects the data.
  Put32(S, E.Ae2 ? 0 : E.Crc);
  // With Zip64 both fields get the marker even for small sizes, because a local header's ZIP64
  // subfield must hold both.
  Put32(S, E.Zip64 ? Max32 : static_cast<uint32_t>(E.CSize));
  Put32(S, E.Zip64 ? Max32 : static_cast<uint32_t>(E.USize));
  Put16(S, static_cast<uint32_t>(E.Name.size()));
  Put16(S, (E.Zip64 ? 20 : 0) + (E.KeyMode > 0 ? AesExtraSize : 0));
  S += E.Name;
  if (E.Zip64) {
    Put16(S, 0x0001);
    Put16(S, 16);
    // Uncompressed size first, the reverse of the gzip order; ReadZipHeader depends on it.
    Put64(S, E.USize);
    Put64(S, E.CSize);
  }
  if (E.KeyMode > 0) PutAesExtra(S, E);
  return S;
}

std::string ZipCentralHeaderBytes(const TZipEntry& E) {
  // Unlike the local header, this one moves just the sizes that are too large. With 5 GiB packed
  // to 1 GiB, N is 1 and the subfield takes 4 + 8 bytes; with two small sizes it is an empty
  // 4-byte subfield.
  const bool BigU = E.Zip64 && E.USize > Max32;
  const bool BigC = E.Zip64 && E.CSize > Max32;
  const uint32_t N = (BigU ? 1 : 0) + (BigC ? 1 : 0);
  std::string S;
  Put32(S, 0x02014B50);
  Put16(S, E.Version());
  Put16(S, E.Version());
  Put16(S, E.Flags());
  Put16(S, E.Method());
  Put32(S, E.DosTime);
  Put32(S, E.Ae2 ? 0 : E.Crc);
  Put32(S, BigC ? Max32 : static_cast<uint32_t>(E.CSize));
  Put32(S, BigU ? Max32 : static_cast<uint32_t>(E.USize));
  Put16(S, static_cast<uint32_t>(E.Name.size()));
  Put16(S, (E.Zip64 ? 4 + 8 * N : 0) + (E.KeyMode > 0 ? AesExtraSize : 0));
  Put16(S, 0);  // comment
  Put16(S, 0);  // disk
  Put16(S, 0);  // internal attributes
  Put32(S, E.Attributes & 0xFFFF);
  Put32(S, 0);  // local header offset
  S += E.Name;
  if (E.Zip64) {
    Put16(S, 0x0001);
    Put16(S, 8 * N);
    if (BigU) Put64(S, E.USize);
    if (BigC) Put64(S, E.CSize);
  }
  if (E.KeyMode > 0) PutAesExtra(S, E);
  return S;
}

// DirOffset is where the central directory starts, counted from the archive's start. The entry
// counts are fixed at 1.
std::string ZipEndBytes(uint64_t DirOffset, uint64_t DirSize) {
  std::string S;
  const uint64_t DirEnd = DirOffset + DirSize;
  const bool Zip64 = DirEnd > Max32;
  if (Zip64) {
    Put32(S, 0x06064B50);
    // The record's length without its first 12 bytes: 2 + 2 + 4 + 4 + 4 * 8.
    Put64(S, 44);
    Put16(S, 45);
    Put16(S, 45);
    Put32(S, 0);
    Put32(S, 0);
    Put64(S, 1);
    Put64(S, 1);
    Put64(S, DirSize);
    Put64(S, DirOffset);
    Put32(S, 0x07064B50);
    Put32(S, 0);
    Put64(S, DirEnd);  // the ZIP64 end record starts right after the directory
    Put32(S, 1);
  }
  Put32(S, 0x06054B50);
  Put16(S, 0);
  Put16(S, 0);
  Put16(S, 1);
  Put16(S, 1);
  Put32(S, Zip64 && DirSize > Max32 ? Max32 : static_cast<uint32_t>(DirSize));
  // The marker sends readers to the ZIP64 record, even if only the directory's end, not its start,
  // lies beyond 4 GiB.
  Put32(S, Zip64 ? Max32 : static_cast<uint32_t>(DirOffset));
  Put16(S, 0);
  return S;
}

bool ReadZipHeader(TStream& Stream, TZipFileInfo& Info) {
  Info = TZipFileInfo();
  try {
    const std::vector<uint8_t> H = ReadBytes(Stream, 30);
    if (Get32(&H[0]) != 0x04034B50) return false;
    Info.Flag = static_cast<uint16_t>(Get16(&H[6]));
    Info.Method = static_cast<uint16_t>(Get16(&H[8]));
    Info.TimeStamp = Get32(&H[10]);
    Info.Crc = Get32(&H[14]);
    Info.CSize = Get32(&H[18]);
    Info.USize = Get32(&H[22]);
    const std::vector<uint8_t> Name = ReadBytes(Stream, Get16(&H[26]));
    Info.Filename = DecodeZipName(std::string_view(reinterpret_cast<const char*>(Name.data()), Name.size()),
                                  (Info.Flag & 0x0800) != 0);
    const std::vector<uint8_t> Extra = ReadBytes(Stream, Get16(&H[28]));
    size_t Pos = 0;
    // Pos never passes the end, since Size is checked against what is left, so this unsigned
    // subtraction cannot wrap.
    while (Extra.size() - Pos >= 4) {
      const uint32_t Id = Get16(&Extra[Pos]);
      const size_t Size = Get16(&Extra[Pos + 2]);
      Pos += 4;
      if (Size > Extra.size() - Pos) break;
      // A subfield of no bytes may end the field: no element is indexed.
      const uint8_t* Data = Extra.data() + Pos;
      if (Id == 0x0001) {
        // The subfield holds a size only if its 32-bit field has the marker. Used is where the
        // compressed size starts: 8 if the uncompressed size came first, else 0.
        size_t Used = 0;
        if (Info.USize == Max32 && Size >= 8) {
          Info.USize = static_cast<int64_t>(Get64(Data));
          Used = 8;
        }
        if (Info.CSize == Max32 && Size >= Used + 8) Info.CSize = static_cast<int64_t>(Get64(Data + Used));
      } else if (Id == 0x9901 && Size >= 5) {
        // The key strength follows the 2-byte version and the 2-byte vendor id. Info.Method stays
        // as in the header.
        Info.KeyMode = Data[4];
      }
      Pos += Size;
    }
    // The sizes as read must be true of this file: the data lie between
    // here and its end.
    if (Info.CSize < 0 || Info.USize < 0 || Info.CSize > Stream.Size() - Stream.Position()) return false;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// ---- encrypted container ----

std::string CryptHeaderBytes(int KeyMode, uint32_t UnixTime, uint16_t Attr) {
  std::string S = "XKE";
  // 67 is 0x43, and the key mode goes into bits 3 and 4: mode 1 gives 0x4B. Modes above 3 would
  // spill into other bits, and ReadCryptHeader would not recognize the header.
  S += static_cast<char>(67 + 8 * KeyMode);
  Put32(S, UnixTime);
  Put16(S, Attr);
  return S;
}

// A stream without the signature is no failure: the result is true, KeyMode 0, and the stream is
// back at its start. False means that an exception was raised.
bool ReadCryptHeader(TStream& Stream, int& KeyMode, TCryptHeader& Header) {
  KeyMode = 0;
  Header = TCryptHeader();
  try {
    Stream.SetPosition(0);
    uint8_t B[10];
    // Read, unlike ReadBuffer, may return fewer bytes, so a stream shorter than the signature
    // counts as having no header.
    const int32_t Got = Stream.Read(B, 4);
    // The mask ignores bit 0 and the two key mode bits; the others must equal 0x42. For 0x4B this
    // holds, and the shift below gives mode 1.
    if (Got == 4 && std::memcmp(B, "XKE", 3) == 0 && (B[3] & ~0x19) == 0x42) {
      KeyMode = (B[3] >> 3) & 3;
      Header.Mode = B[3];
      // Bit 0 announces the time and attributes. Without it the header is just these four bytes,
      // and the stream stays after them.
      if (B[3] & 1) {
        Stream.SetPosition(0);
        Stream.ReadBuffer(B, 10);
        Header.UnixTime = Get32(&B[4]);
        Header.Attr = static_cast<uint16_t>(Get16(&B[8]));
      }
    } else {
      Stream.SetPosition(0);
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}
