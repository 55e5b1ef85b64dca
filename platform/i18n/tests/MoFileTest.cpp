/*
 * Tests the catalogue reader with catalogues built in memory and with the German one the build
 * compiles. BuildMo lays out small catalogues in either byte order, and ToBigEndian converts a
 * compiled one. The damage tests patch single words with PutWord and load the result through
 * GuardedBuffer, so that a read past the end crashes the test even where Load's answer would look
 * right.
 */
#include "platform/rtl/Win.h"
#include "platform/i18n/MoFile.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

using testsupport::ExeFolder;
using testsupport::ReadBytes;

namespace {

std::wstring GermanCatalogue(const std::wstring& Domain) {
  return ExeFolder() + L"\\locale\\de\\LC_MESSAGES\\" + Domain + L".mo";
}

// Writes v at byte offset at, which must leave four bytes in s. Little-endian 0x950412DE becomes
// DE 12 04 95; big-endian it becomes 95 04 12 DE.
void PutWord(std::string& s, size_t at, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) {
    int shift = big ? 24 - 8 * i : 8 * i;
    s[at + i] = static_cast<char>((v >> shift) & 0xFF);
  }
}

uint32_t GetWord(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Starts with the last byte, the highest in little-endian order, and shifts it up as the others
  // follow.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// A catalogue with the given (msgid, msgstr) pairs, as msgfmt lays it out
// (without hash table).
std::string BuildMo(const std::vector<std::pair<std::string, std::string>>& Entries, bool Big) {
  const uint32_t n = static_cast<uint32_t>(Entries.size());
  // A 28-byte header and two tables of 8 bytes per entry: two entries take 28 + 32 = 60 bytes, and
  // the strings follow. Header words not set below, such as the revision and the hash table size,
  // stay 0.
  std::string mo(28 + 16 * n, '\0');
  PutWord(mo, 0, 0x950412DE, Big);
  PutWord(mo, 8, n, Big);
  PutWord(mo, 12, 28, Big);
  PutWord(mo, 16, 28 + 8 * n, Big);
  for (int table = 0; table < 2; ++table) {
    for (uint32_t i = 0; i < n; ++i) {
      const std::string& text = table == 0 ? Entries[i].first : Entries[i].second;
      PutWord(mo, 28 + table * 8 * n + 8 * i, static_cast<uint32_t>(text.size()), Big);
      // The current size is where the text is about to be appended, so the offset must be written
      // before the append. The length above leaves out the closing NUL.
      PutWord(mo, 28 + table * 8 * n + 8 * i + 4, static_cast<uint32_t>(mo.size()), Big);
      mo += text;
      mo += '\0';
    }
  }
  return mo;
}

// Swaps every header, table and hash word of a little-endian catalogue.
std::string ToBigEndian(std::string mo) {
  const uint32_t n = GetWord(mo, 8), orig = GetWord(mo, 12), trans = GetWord(mo, 16);
  const uint32_t hashSize = GetWord(mo, 20), hashAt = GetWord(mo, 24);
  // Each position is listed once, since swapping a word a second time would undo the first swap.
  // The counts and offsets are read beforehand, while the words are still little-endian.
  std::vector<size_t> words;
  for (size_t at = 0; at < 28; at += 4) words.push_back(at);
  for (uint32_t i = 0; i < 2 * n; ++i) {
    words.push_back(orig + 4 * i);
    words.push_back(trans + 4 * i);
  }
  for (uint32_t i = 0; i < hashSize; ++i) words.push_back(hashAt + 4 * i);
  for (size_t at : words) PutWord(mo, at, GetWord(mo, at), true);
  return mo;
}

// The bytes placed right before an inaccessible page: a read past the end
// faults at once instead of going unnoticed.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(const std::string& Data) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const size_t page = si.dwPageSize;
    // Data rounded up to whole pages plus one page as the guard. With pages of 4096 bytes, 100
    // bytes need 2 pages and start at 4096 - 100 = 3996, ending right at the guard.
    const size_t pages = (Data.size() + page - 1) / page + 1;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, pages * page, MEM_COMMIT | MEM_RESERVE,
                                            PAGE_READWRITE));
    DWORD old;
    VirtualProtect(base_ + (pages - 1) * page, page, PAGE_NOACCESS, &old);
    data_ = base_ + (pages - 1) * page - Data.size();
    std::memcpy(data_, Data.data(), Data.size());
    size_ = Data.size();
  }
  ~GuardedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }
  std::string_view View() const { return {data_, size_}; }

 private:
  char* base_ = nullptr;
  char* data_ = nullptr;
  size_t size_ = 0;
};

TEST(MoFile, ReadsBothByteOrders) {
  // The plural text needs its explicit length, 10 + 1 + 10 = 21 bytes, because a plain literal
  // would end at the embedded NUL.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"},
      {"Cancel", "Abbrechen"},
      {"File", "Datei"},
      {"Untranslated", ""},
      {"One file", std::string("Eine Datei\0%d Dateien", 21)},
      {"menu\x04Open", "\xC3\x96" "ffnen"}};
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big endian" : "little endian");
    TMoFile mo;
    ASSERT_TRUE(mo.Load(BuildMo(entries, big)));
    std::wstring t;
    EXPECT_TRUE(mo.Find(L"Cancel", t));
    EXPECT_EQ(L"Abbrechen", t);
    EXPECT_TRUE(mo.Find(L"One file", t));
    EXPECT_EQ(L"Eine Datei", t);
    EXPECT_TRUE(mo.Find(L"menu\x04Open", t));
    EXPECT_EQ(L"\u00D6ffnen", t);
    // Empty translations are not stored, "Open" exists only under its key with the context, and
    // the empty msgid is the header.
    EXPECT_FALSE(mo.Find(L"Untranslated", t));
    EXPECT_FALSE(mo.Find(L"Open", t));
    EXPECT_FALSE(mo.Find(L"", t));
  }
}

TEST(MoFile, CharsetOfTheHeaderDecidesTheDecoding) {
  TMoFile mo;
  ASSERT_TRUE(mo.Load(BuildMo({{"", "Content-Type: text/plain; charset=ISO-8859-1\n"},
                               {"Gr\xFC\xDF" "e", "Gr\xFC\xDF" "e!"}},
                              false)));
  std::wstring t;
  EXPECT_TRUE(mo.Find(L"Gr\u00FC\u00DFe", t));
  EXPECT_EQ(L"Gr\u00FC\u00DFe!", t);
  // KOI8-R is not among the known charsets, so the catalogue is refused instead of being decoded
  // wrongly.
  EXPECT_FALSE(mo.Load(BuildMo({{"", "Content-Type: text/plain; charset=KOI8-R\n"}, {"a", "b"}}, false)));
}

TEST(MoFile, MsgfmtCatalogueInBothByteOrders) {
  const std::string le = ReadBytes(GermanCatalogue(L"default"));
  ASSERT_GT(le.size(), 28u);
  for (const std::string& data : {le, ToBigEndian(le)}) {
    TMoFile mo;
    ASSERT_TRUE(mo.Load(data));
    std::wstring t;
    EXPECT_TRUE(mo.Find(L"Sentrel", t));
    EXPECT_EQ(L"Sentrel \u2013 Ordnerw\u00E4chter", t);
  }
}

TEST(MoFile, DamagedCataloguesAreRejected) {
  // Two entries put the original table at 28, the translation table at 28 + 16 = 44 and the
  // strings from 60 on; the cases below patch words by these offsets.
  const std::string good = BuildMo({{"a", "b"}, {"cc", "dd"}}, false);
  struct Case {
    const char* What;
    size_t At;
    uint32_t Value;
  };
  const Case cases[] = {
      {"magic", 0, 0x12345678},
      {"major revision", 4, 0x00020000},
      {"count beyond the data", 8, 0x20000000},
      {"count that overflows the table size", 8, 0xFFFFFFFF},
      {"original table beyond the data", 12, 0xFFFFFFF0},
      {"translation table beyond the data", 16, static_cast<uint32_t>(good.size())},
      {"string length beyond the data", 28 + 4 * 0, 0x1000},
      {"string offset beyond the data", 28 + 4 * 1, 0x1000},
      {"offset plus length wraps around", 28 + 16 + 4, 0xFFFFFFF0},
      {"translation length wraps around", 28 + 16, 0xFFFFFFFF},
  };
  TMoFile mo;
  // Fills the catalogue first, so the first case also shows that a failed Load drops the old
  // content.
  ASSERT_TRUE(mo.Load(good));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::string bad = good;
    PutWord(bad, c.At, c.Value, false);
    GuardedBuffer buf(bad);
    EXPECT_FALSE(mo.Load(buf.View()));
    EXPECT_EQ(0u, mo.Count());
  }
  EXPECT_FALSE(mo.Load(good.substr(0, 27)));
  EXPECT_FALSE(mo.Load(""));
}

TEST(MoFile, NoReadOutsideTruncatedOrScrambledCatalogues) {
  const std::string real = ReadBytes(GermanCatalogue(L"default"));
  ASSERT_GT(real.size(), 28u);
  TMoFile mo;
  // The result of Load is left open, as a file cut just before a final NUL can still be valid;
  // what counts is that no read hits the guard page.
  for (size_t len = 0; len < real.size(); ++len) {
    GuardedBuffer buf(real.substr(0, len));
    mo.Load(buf.View());
  }
  // The fixed seed gives the same damage in each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string bad = real;
    for (int k = 0; k < 3; ++k) {
      // The remainder is taken before the mask: the position is at most size - 4 and is then
      // rounded down to a multiple of 4, so the word fits.
      size_t at = rng() % (bad.size() - 3) & ~size_t(3);
      // About one word in three is arbitrary; the others stay below 512, where they are more
      // likely to pass as lengths or offsets and get deeper into Load.
      PutWord(bad, at, rng() % 3 == 0 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng() % 512),
              false);
    }
    GuardedBuffer buf(bad);
    if (mo.Load(buf.View())) {
      std::wstring t;
      mo.Find(L"Sentrel", t);
    }
  }
  SUCCEED();
}

TEST(MoFile, MissingFileLoadsNothing) {
  TMoFile mo;
  EXPECT_FALSE(mo.LoadFromFile(ExeFolder() + L"\\locale\\none\\LC_MESSAGES\\none.mo"));
  EXPECT_EQ(0u, mo.Count());
}

}  // namespace
