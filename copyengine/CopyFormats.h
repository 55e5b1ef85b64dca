// Byte layouts of the copy engine's output files and their readers.
//
// gzip member: RFC 1952 with an extra field that always carries subfield
// 0x0001 (16 bytes: compressed size, uncompressed size, 64-bit each) and, for
// encrypted data (flag 0x20), subfield "XK" with the key mode. The OS byte is
// 0 for a name in the ANSI code page, 11 for a UTF-8 name.
//
// Single-entry zip file: local header at offset 0, the entry data, one
// central directory header, then (only when the archive passes 4 GiB) the
// ZIP64 end record and its locator, and the end record. A ZIP64 extra goes
// into the local header for sources above 0xFF000000 bytes, so that the
// compressed size can never outgrow the 32-bit fields unnoticed; an AES
// extra (AE-1, or AE-2 below 20 bytes) for encrypted entries. Names are in
// code page 437 where that keeps them exactly, else UTF-8 (flag 0x0800).
//
// Encrypted container: "XKE", a mode byte (67 + 8 x key mode), the Unix time
// and the attributes, then the TEncryption stream.
//
// All numbers little-endian. The builders give the bytes; the copy threads
// write them and fill in sizes and CRCs after the data.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/Streams.h"
#include <cstdint>
#include <string>
#include <string_view>

// Value as Count little-endian bytes.
std::string LeBytes(uint64_t Value, int Count);

// ---- gzip ----

// Offset of the compressed size in the header; the uncompressed size follows.
constexpr int64_t GzSizesOffset = 16;
// The name bytes: the ANSI code page (CodePage 0: the process's) when every
// character is below U+0100 and converts exactly, else UTF-8 (Utf8 set).
std::string EncodeGzName(const std::wstring& Name, bool& Utf8, unsigned CodePage = CP_ACP);
// The header with zero sizes; KeyMode 0: not encrypted. An empty name
// leaves out the name flag and the name.
std::string GzHeaderBytes(const std::wstring& Name, uint32_t UnixTime, int KeyMode,
                          unsigned CodePage = CP_ACP);
// CRC-32 and the uncompressed size modulo 2^32.
std::string GzTrailerBytes(uint32_t Crc, uint64_t USize);
// The two sizes as written at GzSizesOffset.
std::string GzSizesBytes(uint64_t CSize, uint64_t USize);

// Reads a gzip header at the stream's position: 0, 8 when it is no gzip
// member or its sizes cannot be true (negative, or data and trailer past
// the end of the stream), 4 when a read failed. KeyMode is -1 for data that
// is not encrypted. Sizes missing from the header are taken from the
// stream's length and the trailer.
int ReadGzHeader(TStream& Stream, std::wstring& Name, uint32_t& UnixTime, int64_t& USize,
                 int64_t& CSize, int& KeyMode, unsigned CodePage = CP_ACP);

// ---- zip ----

constexpr uint64_t Zip64Threshold = 0xFF000000;
constexpr int64_t ZipCrcOffset = 14;
constexpr int64_t ZipSizesOffset = 18;
constexpr uint32_t AesExtraSize = 11;

// Code page 437 when every character is one that the zip name rule allows
// there, else UTF-8 (Utf8 set).
std::string EncodeZipName(const std::wstring& Name, bool& Utf8);
// Back from the stored bytes (code page 437 as the writer uses it, or UTF-8);
// "/" becomes "\".
std::wstring DecodeZipName(std::string_view Bytes, bool Utf8);

struct TZipEntry {
  std::string Name;  // encoded
  bool Utf8Name = false;
  uint32_t DosTime = 0;
  uint32_t Crc = 0;
  uint64_t USize = 0;
  uint64_t CSize = 0;
  bool Zip64 = false;     // ZIP64 extra in the local header
  bool Deflated = false;  // the data (under any encryption) are deflated
  int KeyMode = 0;        // 0: not encrypted
  bool Ae2 = false;       // AE-2: no CRC
  uint32_t Attributes = 0;

  uint16_t Version() const;
  uint16_t Flags() const;
  uint16_t Method() const;
  // Offset of the 64-bit sizes in the local ZIP64 extra.
  int64_t Zip64SizesOffset() const { return 30 + static_cast<int64_t>(Name.size()) + 4; }
};

// Local header, name and extras with the entry's values (32-bit size fields
// 0xFFFFFFFF with the ZIP64 extra).
std::string ZipLocalHeaderBytes(const TZipEntry& E);
// Central directory header, name and extras for the entry at offset 0.
std::string ZipCentralHeaderBytes(const TZipEntry& E);
// The end records after a directory at DirOffset of DirSize bytes: the ZIP64
// end record and locator first when the directory ends above 0xFFFFFFFF.
std::string ZipEndBytes(uint64_t DirOffset, uint64_t DirSize);

// The local header as read back.
struct TZipFileInfo {
  std::wstring Filename;
  uint16_t Flag = 0;
  uint16_t Method = 0;
  uint32_t TimeStamp = 0;
  uint32_t Crc = 0;
  int64_t CSize = 0;
  int64_t USize = 0;
  int KeyMode = 0;  // 0: none
};
// Reads the local header at the stream's position and leaves it at the
// entry's data. False when the signature is wrong, a read failed, or the
// sizes cannot be true (negative, or data past the end of the stream).
bool ReadZipHeader(TStream& Stream, TZipFileInfo& Info);

// ---- encrypted container ----

struct TCryptHeader {
  char Id[3] = {'X', 'K', 'E'};
  uint8_t Mode = 0;
  uint32_t UnixTime = 0;
  uint16_t Attr = 0;
};
std::string CryptHeaderBytes(int KeyMode, uint32_t UnixTime, uint16_t Attr);
// Reads the container header at offset 0 and leaves the stream at the
// encrypted data. A file without the container's magic gives KeyMode 0 and
// position 0 (a bare encrypted stream). False only when a read failed.
bool ReadCryptHeader(TStream& Stream, int& KeyMode, TCryptHeader& Header);
