/*
 * Loads, edits and saves lists of texts, and holds the byte-level file code beneath them. On
 * loading, bytes come from ReadFileBytes or a stream, DecodeText settles the encoding and widens
 * them, and SetText splits the result into items; saving runs the other way through Text,
 * EncodeText and WriteFileReplacing. The items live in one vector, and while FSorted is set that
 * vector must stay in CompareStrings order, because Find searches it by halves. AddObject
 * therefore picks the place itself on a sorted list, and operations that take a position or
 * replace a text in place refuse one through CheckUnsorted. Changing the case rule changes the
 * order too, so it sorts again.
 */
#include "platform/rtl/StringList.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/StrConv.h"

#include <algorithm>
#include <cstring>
#include <numeric>

// ---- text files ----

namespace {

// A DWORD as WriteFileReplacing writes it ("%lx"): 1 to 8 lower-case
// hexadecimal digits without leading zeros.
bool ParseHex(std::wstring_view Text, DWORD& Value) {
  // Eight digits fill the 32 bits of a DWORD exactly, so the shift below cannot push a digit out.
  // A lone "0" passes; "01" does not, as "%lx" would not write it.
  if (Text.empty() || Text.size() > 8 || (Text.size() > 1 && Text[0] == L'0')) return false;
  Value = 0;
  for (wchar_t c : Text) {
    int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
    if (digit < 0) return false;
    Value = Value << 4 | static_cast<DWORD>(digit);
  }
  return true;
}

// The process id in Name when it is a temporary file of WriteFileReplacing
// for the file Base: "<Base>.<pid>-<n>.tmp"; 0 otherwise.
DWORD TempFileOwner(std::wstring_view Name, std::wstring_view Base) {
  // The length test comes first because it makes the index of the full stop valid. The base name
  // is compared without regard to case, as Windows treats file names.
  if (Name.size() <= Base.size() + 1 || Name[Base.size()] != L'.' ||
      AnsiUpperCase(Name.substr(0, Base.size())) != AnsiUpperCase(Base))
    return 0;
  Name.remove_prefix(Base.size() + 1);
  const std::wstring_view ext = L".tmp";
  if (Name.size() < ext.size() || Name.substr(Name.size() - ext.size()) != ext) return 0;
  Name.remove_suffix(ext.size());
  size_t dash = Name.find(L'-');
  DWORD pid = 0, counter = 0;
  // With Base "a.ini", the name "a.ini.1f4-2.tmp" is cut down to "1f4-2" and gives process 0x1f4,
  // which is 500. A second dash would land in the counter part and fail there, as it is no
  // hexadecimal digit.
  if (dash == std::wstring_view::npos || !ParseHex(Name.substr(0, dash), pid) ||
      !ParseHex(Name.substr(dash + 1), counter))
    return 0;
  return pid;
}

// Removes the temporary files that saves of FileName killed before their end
// left behind: only names of the exact pattern, only of ended processes.
void RemoveStaleTempFiles(const std::wstring& FileName) {
  // Without a separator find_last_of returns npos, and adding 1 wraps it round to 0. The colon
  // counts as a separator so that "C:x.ini" splits into "C:" and "x.ini".
  const size_t cut = FileName.find_last_of(L"\\/:") + 1;  // 0 without a folder
  const std::wstring folder = FileName.substr(0, cut), base = FileName.substr(cut);
  if (base.empty()) return;
  WIN32_FIND_DATAW found;
  // The wildcard is only a coarse filter that also lets through names of other origin, so
  // TempFileOwner checks each name found before anything is deleted.
  TFindHandle search(FindFirstFileW((FileName + L".*-*.tmp").c_str(), &found));
  if (!search) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    DWORD pid = TempFileOwner(found.cFileName, base);
    // A running process may still be writing its file, so that one stays. The result of the
    // deletion is ignored: a file that cannot be removed now does not stop the save and is tried
    // again by the next one.
    if (pid != 0 && ProcessEnded(pid))
      DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search.get(), &found));
}

}  // namespace

namespace {

// UTF-16 without a mark: INI and list texts are mostly ASCII, so in UTF-16
// most characters (at least a quarter of many) have a zero byte on one side
// and hardly any on the other. ANSI and UTF-8 text holds no zero bytes at
// all (a stray one, as a damaged file may carry, does not make it UTF-16).
// Pairs of two zero bytes say nothing of the byte order (a file cut short by
// a crash ends in zeros) and are not counted.
struct TZeroBytes {
  size_t Pairs = 0, Low = 0, High = 0;  // byte pairs; only the first / only the second byte zero
  // The halving drops an odd last byte, so both indexes in the loop stay inside Bytes.
  explicit TZeroBytes(std::string_view Bytes) : Pairs(Bytes.size() / 2) {
    for (size_t i = 0; i < Pairs; ++i) {
      const bool low = Bytes[2 * i] == 0, high = Bytes[2 * i + 1] == 0;
      if (low && !high) ++Low;
      if (high && !low) ++High;
    }
  }
  // Half of the pairs is enough in a text of any length; a quarter is enough only from 8 zeros on,
  // so that a few zeros in a short text prove nothing. With 20 pairs, 8 zeros pass (32 >= 20),
  // while 7 fail both tests (14 < 20, and fewer than 8).
  bool Many(size_t Zeros) const { return Pairs > 0 && (Zeros * 2 >= Pairs || (Zeros >= 8 && Zeros * 4 >= Pairs)); }
  // teUTF16LE, teUTF16BE or teAnsi (neither).
  TTextEncoding Utf16() const {
    // An "A" is 41 00 in little endian, so zeros in the second byte speak for that order. The
    // other side may hold up to one zero for every eight: 16 in High tolerate 2 in Low, but not 3.
    if (Many(High) && Low * 8 <= High) return teUTF16LE;
    if (Many(Low) && High * 8 <= Low) return teUTF16BE;
    return teAnsi;
  }
};

TTextEncoding GuessUtf16(std::string_view Bytes) { return TZeroBytes(Bytes).Utf16(); }

// Valid UTF-8 (shortest forms, no surrogates, at most U+10FFFF) holding at
// least one multi-byte sequence; pure ASCII reads the same in any encoding.
bool IsMultiByteUtf8(std::string_view Bytes) {
  bool multi = false;
  for (size_t i = 0; i < Bytes.size();) {
    const auto b = static_cast<uint8_t>(Bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // C0 and C1 could only begin overlong two-byte forms, and F5 and above would exceed U+10FFFF,
    // so they are refused as lead bytes. The mask keeps the payload bits: C3 A9 starts with 3 and
    // becomes 3 << 6 | 0x29 = 0xE9.
    if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07;
    else return false;
    // A sequence cut off by the end of the data makes the whole text count as not UTF-8. The test
    // must also precede the loop, which reads len - 1 further bytes.
    if (i + len > Bytes.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto c = static_cast<uint8_t>(Bytes[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    // The lead byte alone does not rule out overlong forms of three and four bytes: E0 80 80
    // passes all tests above but yields 0, which is below 0x800 and so belongs in a shorter form.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    multi = true;
    i += len;
  }
  return multi;
}

std::wstring DecodeUtf16(std::string_view Bytes, bool BigEndian) {
  // An odd last byte is dropped, since half a code unit has no meaning.
  std::wstring out(Bytes.size() / 2, L'\0');
  static_assert(sizeof(wchar_t) == 2, "UTF-16 code units");
  if (!BigEndian) {  // the machine's own order
    std::memcpy(out.data(), Bytes.data(), out.size() * sizeof(wchar_t));
    return out;
  }
  const int lo = BigEndian ? 1 : 0, hi = 1 - lo;
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<wchar_t>(static_cast<uint8_t>(Bytes[2 * i + lo]) |
                                  (static_cast<uint8_t>(Bytes[2 * i + hi]) << 8));
  return out;
}

}  // namespace

// The tests run from the strongest evidence to the weakest and the first match wins: a mark, then
// the pattern of zero bytes, then the default. Data shorter than a mark does not match it, because
// substr stops at the end; empty data falls through to the default and gives an empty text.
std::wstring DecodeText(std::string_view Bytes, TTextEncoding Default, TTextEncoding& Encoding) {
  auto marked = [&](std::string_view Mark) { return Bytes.substr(0, Mark.size()) == Mark; };
  if (marked("\xFF\xFE")) {
    Encoding = teUTF16LE;
    Bytes.remove_prefix(2);
  } else if (marked("\xFE\xFF")) {
    Encoding = teUTF16BE;
    Bytes.remove_prefix(2);
  } else if (marked("\xEF\xBB\xBF")) {
    Encoding = teUTF8;
    Bytes.remove_prefix(3);
  } else if (TTextEncoding utf16 = GuessUtf16(Bytes); utf16 != teAnsi) {
    // The variant without a mark is reported, so that encoding the text again does not add a mark
    // the file did not have.
    Encoding = utf16 == teUTF16LE ? teUTF16LENoBOM : teUTF16BENoBOM;
  } else if (Default == teUTF8 || Default == teUTF8NoBOM || (Default == teAnsiOrUTF8 && IsMultiByteUtf8(Bytes))) {
    Encoding = teUTF8NoBOM;
  } else {
    // teAnsiOrUTF8 is a question rather than a form of file, so it is answered here with teAnsi
    // and the caller does not receive it back.
    Encoding = Default == teAnsiOrUTF8 ? teAnsi : Default;
  }
  switch (Encoding) {
    case teUTF16LE:
    case teUTF16LENoBOM:
      return DecodeUtf16(Bytes, false);
    case teUTF16BE:
    case teUTF16BENoBOM:
      return DecodeUtf16(Bytes, true);
    case teUTF8:
    case teUTF8NoBOM:
      return Utf8ToWide(Bytes);
    case teAnsi:
    case teAnsiOrUTF8:
      break;
  }
  return AnsiToWide(Bytes);
}

bool MixedUtf16(std::string_view Bytes) {
  // True when the zeros of both sides together are many but neither side dominates. With 100
  // pairs, 50 in High and 30 in Low, both byte orders fail the one-in-eight test, yet 80 zeros are
  // far more than half the pairs.
  const TZeroBytes zeros(Bytes);
  return zeros.Utf16() == teAnsi && zeros.Many(zeros.Low + zeros.High);
}

std::string EncodeText(std::wstring_view Text, TTextEncoding Encoding) {
  switch (Encoding) {
    case teUTF16LE:
    case teUTF16LENoBOM:
    case teUTF16BE:
    case teUTF16BENoBOM: {
      // The byte order and the mark are decided separately, so one loop serves the four UTF-16
      // forms. The bytes are taken by shifting and so do not depend on the machine's own order.
      const bool big = Encoding == teUTF16BE || Encoding == teUTF16BENoBOM;
      const bool mark = Encoding == teUTF16LE || Encoding == teUTF16BE;
      std::string out;
      out.reserve(2 + 2 * Text.size());
      if (mark) out += big ? "\xFE\xFF" : "\xFF\xFE";
      for (wchar_t c : Text) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
      }
      return out;
    }
    case teUTF8:
      return "\xEF\xBB\xBF" + WideToUtf8(Text);
    case teUTF8NoBOM:
      return WideToUtf8(Text);
    case teAnsi:
    case teAnsiOrUTF8:
      break;
  }
  return WideToAnsi(Text);
}

std::string ReadFileBytes(const std::wstring& FileName, int64_t MaxSize) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  int64_t size = file.Size();
  auto tooLarge = [&] {
    return EFileTooLarge(FileErrorMessage(L"Cannot read file", FileName, ERROR_FILE_TOO_LARGE), ERROR_FILE_TOO_LARGE);
  };
  // Checked before the buffer is made, so an oversized file costs no memory.
  if (size > MaxSize) throw tooLarge();
  // Read in place; the size is only where reading starts (the file may grow
  // or shrink meanwhile), and one byte more finds its end without growing.
  std::string data(size > 0 ? static_cast<size_t>(size) + 1 : 0, '\0');
  size_t used = 0;
  for (;;) {
    // For a file of 1000 bytes the buffer holds 1001: the first read can fill 1000, and the second
    // asks for the one left, gets 0 and ends the loop without growing. A file reported as empty
    // starts with no buffer and gets its first 64 KB here, so that a read still takes place.
    if (used == data.size()) data.resize(used + 64 * 1024);
    // The cap of 16 MB per call keeps the count well within int32_t however large the buffer is.
    const int32_t n = file.Read(data.data() + used, static_cast<int32_t>(std::min<size_t>(data.size() - used, 1u << 24)));
    // Zero bytes mean the end of the file or a failure; only LastError tells the two apart.
    if (n <= 0) {
      if (file.LastError()) throw EReadError(FileErrorMessage(L"Cannot read file", FileName, file.LastError()),
                                             file.LastError());
      break;
    }
    if (static_cast<int64_t>(used) + n > MaxSize) throw tooLarge();  // it grew meanwhile
    used += static_cast<size_t>(n);
  }
  // Cuts off the spare byte or the unused rest of the last growth.
  data.resize(used);
  return data;
}

void WriteFileReplacing(const std::wstring& FileName, std::string_view Data) {
  RemoveStaleTempFiles(FileName);
  // The temporary name is unique to this process and call; CREATE_NEW never
  // takes over a file that someone else left.
  static LONG counter = 0;
  std::wstring temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD code = 0;
  // Only a name that is already taken is worth another try with the next counter value. Any other
  // error, such as a missing folder, would repeat itself and ends the loop at once.
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    wchar_t suffix[40];
    // The process id separates processes and the interlocked counter separates threads within one.
    // The format must stay in step with ParseHex and TempFileOwner, or abandoned files would no
    // longer be recognised.
    swprintf(suffix, 40, L".%lx-%lx.tmp", GetCurrentProcessId(),
             static_cast<unsigned long>(InterlockedIncrement(&counter)));
    temp = FileName + suffix;
    // The share mode of 0 keeps others from opening the file while it is incomplete.
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      code = GetLastError();
      if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
    }
  }
  // The message names the file the caller asked for, not the temporary one.
  if (h == INVALID_HANDLE_VALUE) throw EFCreateError(FileErrorMessage(L"Cannot create file", FileName, code), code);
  TFileHandle file(h);
  code = 0;

  const char* p = Data.data();
  size_t left = Data.size();
  // The first error in code ends the loop and makes the later steps skip the replacement.
  while (left > 0 && code == 0) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1u << 24));
    DWORD done = 0;
    // A write that succeeds but moves nothing is turned into an error, because left would not
    // shrink and the loop would not end.
    if (!WriteFile(file.get(), p, chunk, &done, nullptr))
      code = GetLastError();
    else if (done == 0)
      code = ERROR_WRITE_FAULT;
    p += done;
    left -= done;
  }
  // The data is flushed before the rename, so that FileName does not come to stand for content
  // that has not reached the disk.
  if (code == 0 && !FlushFileBuffers(file.get())) code = GetLastError();
  // The handle has to be closed before the move, since it was opened without sharing and would
  // block the rename. An error found earlier is kept in preference to one from closing.
  if (!file.Close() && code == 0) code = GetLastError();
  if (code == 0 && !MoveFileExW(temp.c_str(), FileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    code = GetLastError();
  if (code != 0) {
    // By now the handle is closed, so the file can be deleted. The cause is already held in code,
    // and the deletion's own result cannot overwrite it.
    DeleteFileW(temp.c_str());
    throw EWriteError(FileErrorMessage(L"Cannot write file", FileName, code), code);
  }
}

// ---- TStringList ----

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EStringListError(L"List index out of bounds (" + std::to_wstring(Index) + L")");
}

// Guards the operations where the caller decides what stands at a position; on a sorted list they
// could break the order that Find depends on.
void TStringList::CheckUnsorted() const {
  if (FSorted) throw EStringListError(L"Operation not allowed on sorted list");
}

const std::wstring& TStringList::Strings(int Index) const {
  CheckIndex(Index);
  return FItems[Index].S;
}

void TStringList::SetStrings(int Index, const std::wstring& S) {
  CheckUnsorted();
  CheckIndex(Index);
  FItems[Index].S = S;
}

void* TStringList::Objects(int Index) const {
  CheckIndex(Index);
  return FItems[Index].Obj;
}

void TStringList::SetObjects(int Index, void* AObject) {
  // There is no check for a sorted list here, because objects take no part in the order.
  CheckIndex(Index);
  FItems[Index].Obj = AObject;
}

int TStringList::AddObject(const std::wstring& S, void* AObject) {
  int index = Count();
  if (FSorted) {
    // Find sets index even when it returns false: it is then the place where S belongs, and the
    // insertion below uses it. On an unsorted list index stays at Count(), which appends.
    if (Find(S, index)) {
      // The present item is left wholly as it is, so AObject is not stored and the item keeps its
      // own object.
      if (FDuplicates == dupIgnore) return index;
      if (FDuplicates == dupError) throw EStringListError(L"List does not allow duplicates");
      // dupAccept: after the equal items, so equal items keep their order of addition
      while (index < Count() && CompareStrings(FItems[index].S, S) == 0) ++index;
    }
  }
  FItems.insert(FItems.begin() + index, TItem{S, AObject});
  return index;
}

void TStringList::InsertObject(int Index, const std::wstring& S, void* AObject) {
  CheckUnsorted();
  // Index may equal Count(), which appends; this is why CheckIndex is not used.
  if (Index < 0 || Index > Count())
    throw EStringListError(L"List index out of bounds (" + std::to_wstring(Index) + L")");
  FItems.insert(FItems.begin() + Index, TItem{S, AObject});
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  FItems.erase(FItems.begin() + Index);
}

void TStringList::Clear() { FItems.clear(); }

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  std::swap(FItems[Index1], FItems[Index2]);
}

void TStringList::Move(int CurIndex, int NewIndex) {
  // Equal indexes return before the checks, so this case raises nothing even on a sorted list.
  if (CurIndex == NewIndex) return;
  CheckUnsorted();
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  // NewIndex is the item's place in the finished list, counted after it has been taken out:
  // Move(0, 2) on a, b, c, d first leaves b, c, d and then gives b, c, a, d.
  TItem item = std::move(FItems[CurIndex]);
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, std::move(item));
}

void TStringList::AddStrings(const TStringList& Strings) {
  // Adding to the vector while the loop below runs over it would invalidate the iteration, so the
  // list's own items are added from a copy.
  if (&Strings == this) {
    TStringList copy(Strings);
    AddStrings(copy);
    return;
  }
  for (const auto& item : Strings.FItems) AddObject(item.S, item.Obj);
}

// The items go straight into the vector without passing through AddObject, so neither the
// duplicates rule nor an override of AddObject applies to them.
void TStringList::Append(std::vector<std::wstring> Strings) {
  CheckUnsorted();
  FItems.reserve(FItems.size() + Strings.size());
  for (std::wstring& s : Strings) FItems.push_back(TItem{std::move(s), nullptr});
}

void TStringList::Assign(const TStringList& Source) {
  // Without this the Clear below would empty the source before it is read.
  if (&Source == this) return;
  Clear();
  AddStrings(Source);
}

int TStringList::CompareStrings(std::wstring_view S1, std::wstring_view S2) const {
  if (!FCaseSensitive) return AnsiCompareText(S1, S2);
  // CompareStringW answers 1, 2 or 3 for less, equal and greater; taking away CSTR_EQUAL, which is
  // 2, gives the usual -1, 0 and 1.
  return CompareStringW(LOCALE_USER_DEFAULT, 0, S1.data(), static_cast<int>(S1.size()), S2.data(),
                        static_cast<int>(S2.size())) - CSTR_EQUAL;
}

int TStringList::IndexOf(std::wstring_view S) const {
  if (FSorted) {
    int index;
    return Find(S, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(FItems[i].S, S) == 0) return i;
  return -1;
}

// Narrows down to the first item not less than S, which is why an equal middle item moves hi and
// does not end the search. For c in a, c, c, e the middles are 2, 1 and 0, and Index becomes 1,
// the first c. The items must be in the order of the current case rule.
bool TStringList::Find(std::wstring_view S, int& Index) const {
  int lo = 0, hi = Count();  // first item not less than S lies in [lo, hi]
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (CompareStrings(FItems[mid].S, S) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  Index = lo;
  return lo < Count() && CompareStrings(FItems[lo].S, S) == 0;
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  if (Count() < 2) return;
  // Items in order already (a list read back as it was written) cost one
  // compare each.
  bool ordered = true;
  // Stops at the first pair out of order. Equal neighbours count as ordered, since a stable sort
  // would leave them as they are.
  for (int i = 1; i < Count() && ordered; ++i) ordered = Compare(*this, i - 1, i) <= 0;
  if (ordered) return;
  std::vector<int> order(FItems.size());
  // Index numbers are sorted instead of the items, because Compare reads the items through the
  // list by index and they must not move while it does. They are moved only once the order is
  // final.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(*this, a, b) < 0; });
  std::vector<TItem> sorted;
  sorted.reserve(FItems.size());
  for (int i : order) sorted.push_back(std::move(FItems[i]));
  FItems = std::move(sorted);
}

void TStringList::Sort() {
  CustomSort([](const TStringList& List, int a, int b) {
    return List.CompareStrings(List.FItems[a].S, List.FItems[b].S);
  });
}

void TStringList::SortUnique() {
  // Set first so that the early return below also leaves the list marked as sorted. Sort still
  // works afterwards, as it rearranges the vector directly and does not ask CheckUnsorted.
  FSorted = true;
  bool ascending = true;
  for (int i = 1; i < Count() && ascending; ++i) ascending = CompareStrings(FItems[i - 1].S, FItems[i].S) < 0;
  if (ascending) return;
  Sort();
  // Each item against the one before it in sorted order; the first of a run stays.
  std::vector<bool> keep(FItems.size(), true);
  // The comparisons are finished before any item moves, because the loop below leaves moved-from
  // texts behind that could no longer be compared. For a, a, b, b, c the marks are 1, 0, 1, 0, 1,
  // and three items remain.
  for (size_t i = 1; i < FItems.size(); ++i) keep[i] = CompareStrings(FItems[i - 1].S, FItems[i].S) != 0;
  size_t kept = 0;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (!keep[i]) continue;
    // Skips moving an item onto itself, which happens until the first duplicate has been dropped.
    if (kept != i) FItems[kept] = std::move(FItems[i]);
    ++kept;
  }
  FItems.resize(kept);
}

void TStringList::SetSorted(bool Value) {
  if (Value == FSorted) return;
  // The items are put in order before the flag is set. Equal items already present stay, whatever
  // Duplicates says; switching off leaves the order as it is.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  // The new rule can order the same texts differently, and Find would miss items in the old order.
  if (FSorted) Sort();
}

std::wstring TStringList::Text() const {
  std::wstring out;
  for (const auto& item : FItems) {
    out += item.S;
    out += L"\r\n";
  }
  return out;
}

void TStringList::SetText(std::wstring_view Value) {
  // Value must not point into this list's own texts, as they are destroyed here before it is read.
  Clear();
  size_t start = 0;
  while (start < Value.size()) {
    size_t end = Value.find_first_of(L"\r\n", start);
    if (end == std::wstring_view::npos) {
      Add(std::wstring(Value.substr(start)));
      break;
    }
    Add(std::wstring(Value.substr(start, end - start)));
    // CR LF is stepped over as one break, so "a\r\n\nb" gives a, an empty line and b. The length
    // test keeps a CR at the very end from being looked past.
    start = end + (Value[end] == L'\r' && end + 1 < Value.size() && Value[end + 1] == L'\n' ? 2 : 1);
  }
}

std::wstring TStringList::JoinDelimited(wchar_t Delim, wchar_t Quote, bool Strict) const {
  // A single empty item would otherwise give an empty text, which is also the form of an empty
  // list; two quotes keep them apart when read back.
  if (Count() == 1 && FItems[0].S.empty()) return std::wstring(2, Quote);
  std::wstring out;
  for (int i = 0; i < Count(); ++i) {
    const std::wstring& s = FItems[i].S;
    // Quotes are added only where reading would split or misread the item. With the double quote
    // as Quote, say "hi" becomes "say ""hi""".
    bool quote = std::any_of(s.begin(), s.end(), [&](wchar_t c) {
      return c == Delim || c == Quote || c == L'\0' || (!Strict && c <= L' ');
    });
    if (i > 0) out += Delim;
    if (!quote) {
      out += s;
      continue;
    }
    out += Quote;
    for (wchar_t c : s) {
      if (c == Quote) out += Quote;
      out += c;
    }
    out += Quote;
  }
  return out;
}

void TStringList::AddSplit(std::wstring_view Value, wchar_t Delim, wchar_t Quote, bool Strict) {
  Value = Value.substr(0, Value.find(L'\0'));  // the text ends at a NUL
  const size_t n = Value.size();
  // False at the end of the text and in strict mode, so the loops that skip blanks need no further
  // test of their own.
  auto blank = [&](size_t i) { return !Strict && i < n && Value[i] > L'\0' && Value[i] <= L' '; };
  size_t i = 0;
  while (blank(i)) ++i;
  while (i < n) {
    std::wstring item;
    if (Value[i] == Quote) {
      // Quoted: doubled quotes stand for one; an unclosed quote runs to the end.
      for (++i; i < n; ++i) {
        if (Value[i] == Quote) {
          if (i + 1 < n && Value[i + 1] == Quote) {
            item += Quote;
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          item += Value[i];
        }
      }
    } else {
      // An unquoted item may be empty: in a,,b the second comma is met at once, and an empty item
      // is added between a and b.
      size_t start = i;
      while (i < n && Value[i] != Delim && (Strict || Value[i] > L' ')) ++i;
      item.assign(Value.substr(start, i - start));
    }
    Add(item);
    while (blank(i)) ++i;
    // A delimiter is optional here. After a blank, or directly after a closing quote, the loop
    // simply goes on with the next item, so in non-strict mode a b gives two items just as a,b
    // does.
    if (i < n && Value[i] == Delim) {
      if (i + 1 == n) Add(L"");  // a trailing delimiter ends with an empty item
      do ++i;
      while (blank(i));
    }
  }
}

std::wstring TStringList::CommaText() const { return JoinDelimited(L',', L'"', false); }

void TStringList::SetCommaText(std::wstring_view Value) {
  Clear();
  AddSplit(Value, L',', L'"', false);
}

std::wstring TStringList::DelimitedText() const {
  return JoinDelimited(FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStringList::SetDelimitedText(std::wstring_view Value) {
  Clear();
  AddSplit(Value, FDelimiter, FQuoteChar, FStrictDelimiter);
}

std::wstring TStringList::Names(int Index) const {
  const std::wstring& s = Strings(Index);
  // Only the first separator splits: for a=b=c the name is a, and ValueFromIndex gives b=c.
  size_t p = s.find(FNameValueSeparator);
  return p == std::wstring::npos ? std::wstring() : s.substr(0, p);
}

std::wstring TStringList::ValueFromIndex(int Index) const {
  const std::wstring& s = Strings(Index);
  size_t p = s.find(FNameValueSeparator);
  return p == std::wstring::npos ? std::wstring() : s.substr(p + 1);
}

int TStringList::IndexOfName(std::wstring_view Name) const {
  // Goes through the items one by one even on a sorted list, because the order is that of the
  // whole texts and not of the names. Items without a separator are passed over, even when their
  // whole text equals Name.
  for (int i = 0; i < Count(); ++i) {
    std::wstring_view s = FItems[i].S;
    size_t p = s.find(FNameValueSeparator);
    if (p != std::wstring_view::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
  }
  return -1;
}

std::wstring TStringList::Values(std::wstring_view Name) const {
  int i = IndexOfName(Name);
  return i < 0 ? std::wstring() : ValueFromIndex(i);
}

void TStringList::SetValues(std::wstring_view Name, std::wstring_view Value) {
  int i = IndexOfName(Name);
  if (Value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  // The line is built before anything is deleted or replaced, so Name and Value may refer to the
  // text of the item being changed.
  std::wstring line(Name);
  line += FNameValueSeparator;
  line += Value;
  if (i < 0) {
    Add(line);
  } else if (FSorted) {
    // The new text may belong at another place in the order, so the item is taken out and added
    // again, carrying its object along. On an unsorted list the text is replaced where it stands,
    // and the object stays with it.
    void* obj = FItems[i].Obj;
    Delete(i);
    AddObject(line, obj);
  } else {
    FItems[i].S = std::move(line);
  }
}

void TStringList::LoadFromStream(TStream& Stream, TTextEncoding DefaultEncoding) {
  TMemoryStream mem;
  // A count of 0 copies the whole stream from its beginning, wherever its position was.
  mem.CopyFrom(Stream, 0);
  const auto& bytes = mem.Bytes();
  TTextEncoding used;
  SetText(DecodeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                     DefaultEncoding, used));
}

void TStringList::LoadFromFile(const std::wstring& FileName, TTextEncoding DefaultEncoding) {
  TTextEncoding used;
  // The file is read and decoded before SetText clears the list, so a file that cannot be read
  // leaves the items as they were. The encoding found is not kept; saving uses the one passed to
  // it.
  SetText(DecodeText(ReadFileBytes(FileName), DefaultEncoding, used));
}

void TStringList::SaveToStream(TStream& Stream, TTextEncoding Encoding) const {
  std::string bytes = EncodeText(Text(), Encoding);
  for (size_t done = 0; done < bytes.size();) {
    // WriteBuffer takes a 32-bit count, so longer data goes out in pieces of at most 1 GB. An
    // empty list writes nothing in the forms without a mark.
    int32_t n = static_cast<int32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
    Stream.WriteBuffer(bytes.data() + done, n);
    done += n;
  }
}

void TStringList::SaveToFile(const std::wstring& FileName, TTextEncoding Encoding) const {
  WriteFileReplacing(FileName, EncodeText(Text(), Encoding));
}
