/*
 * Parses a settings file once into a list of sections, each a vector of entries in file order, and
 * serves typed reads and writes from memory until UpdateFile writes it back. The typed accessors
 * convert text around the virtual ReadString and WriteString, so they know nothing of the storage.
 * A lookup folds the name, hashes the folded key and goes through TSection::Find. Code that
 * changes an entry vector must keep Slots, Keys and IndexValid in step with it: Append does so at
 * once, DeleteKey by marking the index stale.
 */
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Handles.h"
#include "platform/i18n/TextMarkers.h"

#include <algorithm>
#include <iterator>

const wchar_t SIniNoSection[] =
    RN_(L"The settings file \"%s\" could not be read: it holds no section. It is not overwritten.");
const wchar_t SIniTooLarge[] =
    RN_(L"The settings file \"%s\" could not be read: it is too large. It is not overwritten.");
const wchar_t SIniDamaged[] =
    RN_(L"The settings file \"%s\" could not be read: its text is damaged. It is not overwritten.");

namespace {

// Sections and keys are compared by this upper-case form. Plain ASCII, by
// far the most common, is mapped here as the system maps it, without a call.
std::wstring Fold(std::wstring_view s) {
  // One character from 0x80 up sends the whole string to AnsiUpperCase, so a name is folded
  // entirely by one rule.
  if (std::any_of(s.begin(), s.end(), [](wchar_t c) { return c >= 0x80; })) return AnsiUpperCase(s);
  std::wstring r(s);
  for (wchar_t& c : r)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return r;
}

size_t HashOf(std::wstring_view Key) { return std::hash<std::wstring_view>{}(Key); }

// Sections with up to this many keys are searched instead of indexed.
constexpr size_t FewKeys = 8;

// A line break inside a name or value would end the line early.
std::wstring OneLine(const std::wstring& s) {
  std::wstring out = s;
  std::replace_if(out.begin(), out.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
  return out;
}

// Numbers in INI files do not follow the locale: "." (reading also ",").
TFormatSettings NumberSettings(wchar_t DecimalSeparator) {
  TFormatSettings fs;
  fs.DecimalSeparator = DecimalSeparator;
  fs.ThousandSeparator = L'\0';
  return fs;
}

}  // namespace

// ---- TCustomIniFile ----

int32_t TCustomIniFile::ReadInteger(const std::wstring& Section, const std::wstring& Ident, int32_t Default) const {
  int v;
  // The empty default makes a missing key fail the conversion just as a malformed value does. v is
  // read only after success, so it needs no initial value.
  return TryStrToInt(Trim(ReadString(Section, Ident, L"")), v) ? v : Default;
}

void TCustomIniFile::WriteInteger(const std::wstring& Section, const std::wstring& Ident, int32_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

int64_t TCustomIniFile::ReadInt64(const std::wstring& Section, const std::wstring& Ident, int64_t Default) const {
  int64_t v;
  return TryStrToInt64(Trim(ReadString(Section, Ident, L"")), v) ? v : Default;
}

void TCustomIniFile::WriteInt64(const std::wstring& Section, const std::wstring& Ident, int64_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

// Any integer is accepted: "2" and "-1" are true, while the word "true" is not a number and yields
// Default.
bool TCustomIniFile::ReadBool(const std::wstring& Section, const std::wstring& Ident, bool Default) const {
  int v;
  return TryStrToInt(Trim(ReadString(Section, Ident, L"")), v) ? v != 0 : Default;
}

void TCustomIniFile::WriteBool(const std::wstring& Section, const std::wstring& Ident, bool Value) {
  WriteString(Section, Ident, Value ? L"1" : L"0");
}

double TCustomIniFile::ReadFloat(const std::wstring& Section, const std::wstring& Ident, double Default) const {
  static const TFormatSettings dot = NumberSettings(L'.'), comma = NumberSettings(L',');
  std::wstring text = ReadString(Section, Ident, L"");
  double v;
  // The condition groups as (dot or comma) ? v : Default. "1.5" passes the first attempt; "1,5"
  // fails it and passes the second.
  return TryStrToFloat(text, v, dot) || TryStrToFloat(text, v, comma) ? v : Default;
}

void TCustomIniFile::WriteFloat(const std::wstring& Section, const std::wstring& Ident, double Value) {
  static const TFormatSettings dot = NumberSettings(L'.');
  WriteString(Section, Ident, FloatToStr(Value, dot));
}

// ---- TMemIniFile ----

// ---- TMemIniFile ----

const TMemIniFile::TEntry* TMemIniFile::TSection::Find(std::wstring_view Key, size_t Hash) const {
  // DeleteKey only marks the index stale, and the rebuild happens here on the next lookup. Hence
  // the mutable index fields: even a const lookup can write to the section.
  if (!IndexValid) BuildIndex();
  if (Slots.empty()) {
    // The hash is compared before the key, which spares most string comparisons. Lines without "="
    // carry an empty Key and must never match.
    for (const TEntry& e : Entries)
      if (e.HasValue && e.Hash == Hash && e.Key == Key) return &e;
    return nullptr;
  }
  // The table size is a power of two, so the mask replaces a modulo: with 16 slots a hash of 35
  // starts at slot 3.
  const size_t mask = Slots.size() - 1;
  // Ends only at a match or a free slot, so the table must never be full; BuildIndex and Append
  // keep it at most half full.
  for (size_t i = Hash & mask; Slots[i]; i = (i + 1) & mask) {
    const TEntry& e = Entries[Slots[i] - 1];
    if (e.Hash == Hash && e.Key == Key) return &e;
  }
  return nullptr;
}

const TMemIniFile::TEntry* TMemIniFile::TSection::Find(const std::wstring& Key) const {
  return Find(Key, HashOf(Key));
}

// Linear probing without any growth: the caller makes sure that a table exists and has room. Keys
// rises only for a key not yet present, so it counts distinct keys.
bool TMemIniFile::TSection::Insert(size_t I) const {
  const TEntry& e = Entries[I];
  const size_t mask = Slots.size() - 1;
  size_t j = e.Hash & mask;
  for (; Slots[j]; j = (j + 1) & mask) {
    const TEntry& other = Entries[Slots[j] - 1];
    if (other.Hash == e.Hash && other.Key == e.Key) return false;  // the first one stays
  }
  Slots[j] = static_cast<uint32_t>(I + 1);
  ++Keys;
  return true;
}

void TMemIniFile::TSection::BuildIndex() const {
  IndexValid = true;
  Slots.clear();
  // Repeated keys are counted too, which gives an upper bound for sizing the table. At FewKeys or
  // below, Slots stays empty and Find searches the entries.
  Keys = static_cast<size_t>(std::count_if(Entries.begin(), Entries.end(), [](const TEntry& e) { return e.HasValue; }));
  if (Keys <= FewKeys) return;
  // Nine keys need at least 18 slots, so 16 doubles to 32; 17 keys need 34 and get 64.
  size_t size = 16;
  while (size < 2 * Keys) size *= 2;  // at most half full
  Slots.assign(size, 0);
  // Starts again from zero because Insert now counts the distinct keys.
  Keys = 0;
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].HasValue) Insert(i);
}

void TMemIniFile::TSection::Append(TEntry Entry) {
  if (Entry.HasValue) Entry.Hash = HashOf(Entry.Key);
  // Slots holds entry numbers, not pointers, so it survives a reallocation of the vector.
  Entries.push_back(std::move(Entry));
  // A stale index needs no upkeep here, since the next Find rebuilds it from all entries.
  if (!Entries.back().HasValue || !IndexValid) return;
  // Without a table the ninth valued entry triggers the first build. With 32 slots and 16 keys,
  // one more would give 34 > 32, so a larger table is built. BuildIndex already covers the entry
  // just pushed; Insert is for the case where the table has room.
  if (Slots.empty() ? ++Keys > FewKeys : (Keys + 1) * 2 > Slots.size())
    BuildIndex();
  else if (!Slots.empty())
    Insert(Entries.size() - 1);
}

// teAnsiOrUTF8 is a rule for recognising a file, not something to write in, so an instance that
// decodes no file starts with teAnsi.
TMemIniFile::TMemIniFile(const std::wstring& AFileName, TTextEncoding DefaultEncoding)
    : TCustomIniFile(AFileName), FEncoding(DefaultEncoding == teAnsiOrUTF8 ? teAnsi : DefaultEncoding) {
  std::string bytes;
  try {
    bytes = ReadFileBytes(AFileName, MaxIniFileSize);
  } catch (const EFileTooLarge&) {
    FUnreadable = iuTooLarge;
    return;
  } catch (const EFOpenError& e) {
    // Only a file that is not there reads as empty; one that is there but
    // cannot be read must not be taken for empty and overwritten later.
    if (e.ErrorCode != ERROR_FILE_NOT_FOUND && e.ErrorCode != ERROR_PATH_NOT_FOUND) throw;
    return;
  }
  if (MixedUtf16(bytes)) {
    FUnreadable = iuDamaged;
    return;
  }
  TTextEncoding read;
  const std::wstring text = DecodeText(bytes, DefaultEncoding, read);
  // Releases the raw bytes before parsing, so that they are not held in memory beside the decoded
  // text and the growing sections.
  bytes = std::string();
  // UTF-16 is written back in the one form the class library reads.
  const bool utf16 = read == teUTF16BE || read == teUTF16LENoBOM || read == teUTF16BENoBOM;
  FEncoding = utf16 ? teUTF16LE : read;
  // Lines end at CR LF, LF or CR; the empty lines between two breaks say
  // nothing and are passed over like blank ones.
  TSection* section = nullptr;
  bool content = false;  // a line other than blanks, tabs and comments
  const wchar_t* p = text.data();
  const wchar_t* const end = p + text.size();
  while (p < end) {
    const wchar_t* eol = p;
    while (eol < end && *eol != L'\r' && *eol != L'\n') ++eol;
    const std::wstring_view line(p, static_cast<size_t>(eol - p));
    if (!content) {
      const size_t first = line.find_first_not_of(L" \t");
      content = first != std::wstring_view::npos && line[first] != L';';
    }
    // The line is a view into text; ParseLine copies what it keeps, so nothing refers to text
    // after the constructor.
    ParseLine(line, section);
    // Steps over one character only. After CR LF the next round therefore starts at the LF and
    // sees an empty line, which ParseLine skips.
    p = eol + 1;
  }
  // Blank lines and comments make an empty file; anything else, zero bytes
  // of a file cut short by a crash included, is content that gave nothing.
  if (FSections.empty() && content) FUnreadable = iuNoSection;
}

std::wstring TMemIniFile::UnreadableText() const {
  const wchar_t* text = FUnreadable == iuTooLarge    ? SIniTooLarge
                        : FUnreadable == iuNoSection ? SIniNoSection
                        : FUnreadable == iuDamaged   ? SIniDamaged
                                                     : L"";
  return Format(text, {FileName()});
}

TMemIniFile::TSection* TMemIniFile::FindSection(const std::wstring& Section) {
  auto it = FSectionIndex.find(Fold(Section));
  return it == FSectionIndex.end() ? nullptr : &*it->second;
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const std::wstring& Section) const {
  // Shares one lookup between both overloads; the non-const one changes nothing itself.
  return const_cast<TMemIniFile*>(this)->FindSection(Section);
}

// An existing section is returned under its first spelling: "[MAIN]" after "[Main]" continues
// "Main". List elements keep their address as others come and go, which the iterators in
// FSectionIndex and the section pointer held during parsing rely on.
TMemIniFile::TSection& TMemIniFile::AddSection(const std::wstring& Section) {
  std::wstring key = Fold(Section);
  auto it = FSectionIndex.find(key);
  if (it != FSectionIndex.end()) return *it->second;
  TSection s;
  s.Name = Section;
  s.Key = key;
  FSections.push_back(std::move(s));
  FSectionIndex.emplace(std::move(key), std::prev(FSections.end()));
  return FSections.back();
}

void TMemIniFile::ParseLine(std::wstring_view Line, TSection*& Section) {
  const std::wstring_view t = TrimView(Line);
  if (t.empty() || t.front() == L';') return;
  // "[ Main ]" has 8 characters; the 6 between the brackets trim to "Main". "[Main" without the
  // closing bracket is no header and is kept as a line without "=". The size test keeps size() - 2
  // from wrapping.
  if (t.front() == L'[' && t.back() == L']' && t.size() >= 2) {
    Section = &AddSection(std::wstring(TrimView(t.substr(1, t.size() - 2))));
    return;
  }
  if (!Section) return;  // before the first section
  // In "a = b=c" the first "=" is at 2, which gives the name "a" and the value "b=c".
  const size_t eq = t.find(L'=');
  TEntry e;
  if (eq == std::wstring_view::npos) {
    e.Name = t;
    e.HasValue = false;
  } else {
    e.Name = TrimView(t.substr(0, eq));
    e.Value = TrimView(t.substr(eq + 1));
    e.Key = Fold(e.Name);
    e.HasValue = true;
  }
  Section->Append(std::move(e));
}

std::wstring TMemIniFile::ReadString(const std::wstring& Section, const std::wstring& Ident,
                                     const std::wstring& Default) const {
  const TSection* s = FindSection(Section);
  const TEntry* e = s ? s->Find(Fold(Ident)) : nullptr;
  // A key that is present with an empty value returns that empty value, not Default.
  return e ? e->Value : Default;
}

// Line breaks are replaced before folding, so the key searched for is the one the written line
// will have. A missing section is created first.
void TMemIniFile::WriteString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Value) {
  TSection& s = AddSection(OneLine(Section));
  std::wstring name = OneLine(Ident);
  std::wstring key = Fold(name);
  if (const TEntry* e = s.Find(key)) {
    // The cast is sound because s itself is not const. Value takes no part in Key or Hash, so the
    // index stays valid, and the entry keeps its place and the spelling of its name.
    const_cast<TEntry*>(e)->Value = OneLine(Value);
    return;
  }
  // The hash of 0 is a placeholder that Append replaces.
  s.Append(TEntry{name, OneLine(Value), key, 0, true});
}

void TMemIniFile::ReadSection(const std::wstring& Section, TStringList& Strings) const {
  Strings.Clear();
  if (const TSection* s = FindSection(Section))
    for (const auto& e : s->Entries)
      if (e.HasValue) Strings.Add(e.Name);
}

void TMemIniFile::VisitSection(const std::wstring& Section, const TValueVisitor& Visit) const {
  // Find cannot return nullptr here, as e itself matches its own key. Visit must not add or delete
  // keys in this section, because the loop runs over its entry vector.
  if (const TSection* s = FindSection(Section))
    for (const auto& e : s->Entries)
      if (e.HasValue) Visit(e.Name, s->Find(e.Key, e.Hash)->Value);
}

void TMemIniFile::ReadSections(TStringList& Strings) const {
  Strings.Clear();
  for (const auto& s : FSections) Strings.Add(s.Name);
}

// Unlike VisitSection, a repeated key appears with its own value each time, and lines without "="
// are listed as well.
void TMemIniFile::ReadSectionValues(const std::wstring& Section, TStringList& Strings) const {
  Strings.Clear();
  if (const TSection* s = FindSection(Section))
    for (const auto& e : s->Entries) Strings.Add(e.HasValue ? e.Name + L"=" + e.Value : e.Name);
}

bool TMemIniFile::SectionExists(const std::wstring& Section) const { return FindSection(Section) != nullptr; }

bool TMemIniFile::ValueExists(const std::wstring& Section, const std::wstring& Ident) const {
  const TSection* s = FindSection(Section);
  return s && s->Find(Fold(Ident));
}

void TMemIniFile::EraseSection(const std::wstring& Section) {
  auto it = FSectionIndex.find(Fold(Section));
  if (it == FSectionIndex.end()) return;
  // The list element goes first, since the index entry holds the iterator needed to erase it.
  FSections.erase(it->second);
  FSectionIndex.erase(it);
}

void TMemIniFile::DeleteKey(const std::wstring& Section, const std::wstring& Ident) {
  TSection* s = FindSection(Section);
  if (!s) return;
  std::wstring key = Fold(Ident);
  size_t before = s->Entries.size();
  // Removing only the first match would bring a later duplicate to light as the key's value.
  std::erase_if(s->Entries, [&](const TEntry& e) { return e.HasValue && e.Key == key; });
  // Erasing shifts the entry numbers stored in Slots. Marking the index stale lets several
  // deletions share one rebuild.
  if (s->Entries.size() != before) s->IndexValid = false;
}

// Only sections go: FEncoding and FUnreadable stay, so an unreadable instance still refuses
// UpdateFile after Clear or SetStrings.
void TMemIniFile::Clear() {
  FSectionIndex.clear();
  FSections.clear();
}

void TMemIniFile::GetStrings(TStringList& List) const {
  List.Clear();
  for (const auto& s : FSections) {
    List.Add(L"[" + s.Name + L"]");
    for (const auto& e : s.Entries) List.Add(e.HasValue ? e.Name + L"=" + e.Value : e.Name);
    List.Add(L"");
  }
}

void TMemIniFile::SetStrings(const TStringList& List) {
  Clear();
  TSection* section = nullptr;
  for (int i = 0; i < List.Count(); ++i) ParseLine(List[i], section);
}

void TMemIniFile::UpdateFile() {
  if (Unreadable()) throw EWriteError(UnreadableText(), ERROR_INVALID_DATA);
  TStringList lines;
  GetStrings(lines);
  WriteFileReplacing(FileName(), EncodeText(lines.Text(), FEncoding));
}
