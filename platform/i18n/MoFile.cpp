/*
 * Turns the bytes of a catalogue into a map from UTF-16 msgid to UTF-16 translation. Load checks
 * the header and both string tables, collects views of all pairs, and converts them only when the
 * whole file has been walked, because the charset comes from one of the entries. The map is
 * replaced as the last step, so each earlier failure leaves the catalogue empty. LoadFromFile
 * reads the file into memory and passes it on to Load.
 */
#include "platform/rtl/Win.h"
#include "platform/i18n/MoFile.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/StrConv.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kMagic = 0x950412DE;
// What a little-endian read of the magic number yields when the file was written big-endian.
constexpr uint32_t kMagicSwapped = 0xDE120495;

class Reader {
 public:
  Reader(std::string_view Data, bool BigEndian) : data_(Data), big_(BigEndian) {}

  bool Word(uint64_t Offset, uint32_t& Value) const {
    // Subtracts after the first comparison instead of adding 4 to Offset, so nothing can wrap:
    // with 30 bytes, offset 28 leaves 2 and fails.
    if (Offset > data_.size() || data_.size() - Offset < 4) return false;
    auto b = reinterpret_cast<const unsigned char*>(data_.data() + Offset);
    Value = big_ ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                 : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
    return true;
  }

  // String number Index of the table at TableOffset (length, offset pairs).
  bool String(uint32_t TableOffset, uint32_t Index, std::string_view& Text) const {
    // Computed in 64 bits: index 0x20000000 times 8 is 2^32, which would wrap to 0 in 32 bits and
    // point back at the start of the table.
    uint64_t entry = uint64_t(TableOffset) + uint64_t(Index) * 8;
    uint32_t length = 0, offset = 0;
    if (!Word(entry, length) || !Word(entry + 4, offset)) return false;
    if (offset > data_.size() || data_.size() - offset < length) return false;
    Text = data_.substr(offset, length);
    return true;
  }

 private:
  std::string_view data_;
  bool big_;
};

// Code page of the charset named in a catalogue header; 0 when unknown.
unsigned CharsetCodePage(std::string_view Header) {
  std::string lower(Header);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t p = lower.find("charset=");
  if (p == std::string::npos) return CP_UTF8;
  p += 8;
  size_t e = p;
  while (e < lower.size() && !std::isspace(static_cast<unsigned char>(lower[e])) && lower[e] != ';')
    ++e;
  std::string name = lower.substr(p, e - p);
  // Names are in lower case because the header was lowered first. ASCII is a subset of UTF-8, and
  // "charset" is the placeholder CHARSET of a template header nobody filled in.
  static const struct {
    const char* Name;
    unsigned CodePage;
  } kCharsets[] = {{"utf-8", CP_UTF8},        {"utf8", CP_UTF8},          {"charset", CP_UTF8},
                   {"ascii", CP_UTF8},        {"us-ascii", CP_UTF8},      {"iso-8859-1", 28591},
                   {"iso-8859-2", 28592},     {"iso-8859-15", 28605},     {"cp1250", 1250},
                   {"windows-1250", 1250},    {"cp1251", 1251},           {"windows-1251", 1251},
                   {"cp1252", 1252},          {"windows-1252", 1252}};
  for (const auto& c : kCharsets)
    if (name == c.Name) return c.CodePage;
  return 0;
}

// The text up to the first NUL (the singular of a plural entry).
std::string_view FirstPart(std::string_view s) {
  size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

bool TMoFile::Load(std::string_view Data) {
  FEntries.clear();
  // The header fields read below end at byte 20, so after this check those Word calls cannot fail
  // and their results are not tested.
  if (Data.size() < 28) return false;
  uint32_t magic = 0;
  Reader probe(Data, false);
  probe.Word(0, magic);
  if (magic != kMagic && magic != kMagicSwapped) return false;
  Reader r(Data, magic == kMagicSwapped);
  uint32_t revision = 0, count = 0, originals = 0, translations = 0;
  r.Word(4, revision);
  r.Word(8, count);
  r.Word(12, originals);
  r.Word(16, translations);
  // The upper 16 bits are the major revision; 0 and 1 are accepted with any minor one.
  if ((revision >> 16) > 1) return false;
  // Both tables must lie inside the data.
  for (uint32_t table : {originals, translations})
    if (table > Data.size() || (Data.size() - table) / 8 < count) return false;

  unsigned codePage = CP_UTF8;
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  // The table check above has limited count to an eighth of the data size, which also bounds this
  // allocation.
  pairs.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view id, text;
    if (!r.String(originals, i, id) || !r.String(translations, i, text)) return false;
    // The entry with the empty msgid is the header. It only sets the code page and is not stored,
    // so Find never returns it.
    if (id.empty()) {
      codePage = CharsetCodePage(text);
      if (codePage == 0) return false;
      continue;
    }
    pairs.emplace_back(id, text);
  }
  auto wide = [codePage](std::string_view s) {
    return codePage == CP_UTF8 ? Utf8ToWide(s) : AnsiToWide(s, codePage);
  };
  std::unordered_map<std::wstring, std::wstring> entries;
  entries.reserve(pairs.size());
  for (const auto& [id, text] : pairs) {
    std::string_view singular = FirstPart(text);
    if (singular.empty()) continue;
    // With duplicate keys the first entry stays, as emplace does not overwrite.
    entries.emplace(wide(FirstPart(id)), wide(singular));
  }
  FEntries = std::move(entries);
  return true;
}

bool TMoFile::LoadFromFile(const std::wstring& FileName) {
  FEntries.clear();
  TFileHandle h(CreateFileW(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return false;
  std::string data;
  LARGE_INTEGER size{};
  // Files of 64 MiB (67108864 bytes) or more are refused, which also keeps the size within the
  // DWORD that ReadFile takes.
  bool ok = GetFileSizeEx(h.get(), &size) && size.QuadPart < (64 << 20);
  if (ok) {
    data.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file skips the read and is then turned down by Load; a short read counts as
    // failure.
    ok = data.empty() || (ReadFile(h.get(), data.data(), static_cast<DWORD>(data.size()), &got, nullptr) &&
                          got == data.size());
  }
  h.reset();
  return ok && Load(data);
}

bool TMoFile::Find(std::wstring_view MsgId, std::wstring& Translation) const {
  auto it = FEntries.find(std::wstring(MsgId));
  if (it == FEntries.end()) return false;
  Translation = it->second;
  return true;
}
