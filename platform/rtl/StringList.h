// The runtime's string list: texts with optional objects (untyped pointers
// that the list does not own), optionally kept sorted, with the runtime's
// text forms (lines, comma text, delimited text, name=value lines) and
// loading and saving of text files in ANSI, UTF-8 or UTF-16LE.
//
// Comparisons follow CaseSensitive: by default they ignore case
// (AnsiCompareText); case-sensitive ones compare by the user's locale too.
// Errors raise EStringListError; file errors the EInOutError family of
// Streams.h with the system error code.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Streams.h"
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Encodings of text files. Loading takes the encoding from a byte-order mark
// (FF FE: UTF-16LE, FE FF: UTF-16BE, EF BB BF: UTF-8); without one it
// recognises UTF-16 (text of ASCII characters holds zero bytes on one side
// of most characters, ANSI and UTF-8 none) and, with the default
// teAnsiOrUTF8, UTF-8 (valid, with at least one multi-byte sequence);
// anything else is read in the given default.
enum TTextEncoding {
  teAnsi,          // the system's ANSI code page, no mark
  teAnsiOrUTF8,    // reading only: UTF-8 without mark where the bytes are, else ANSI
  teUTF8,          // UTF-8 with byte-order mark
  teUTF8NoBOM,     // UTF-8 without mark
  teUTF16LE,       // UTF-16 little endian with byte-order mark
  teUTF16BE,       // UTF-16 big endian with byte-order mark
  teUTF16LENoBOM,  // UTF-16 little endian without mark
  teUTF16BENoBOM,  // UTF-16 big endian without mark
};

// Decodes the bytes of a text file. Encoding receives what the text was read
// as (teUTF8 as the default without a mark gives teUTF8NoBOM), so that
// EncodeText gives the file's form back.
std::wstring DecodeText(std::string_view Bytes, TTextEncoding Default, TTextEncoding& Encoding);
// Bytes without a mark whose zero bytes show UTF-16 text, but of neither byte
// order throughout: UTF-16 with a byte inserted or lost on the way, which
// reads as neither 8-bit text nor UTF-16.
bool MixedUtf16(std::string_view Bytes);
// The bytes of Text in Encoding, with its byte-order mark where it has one.
std::string EncodeText(std::wstring_view Text, TTextEncoding Encoding);

// A file larger than a reader takes (ReadFileBytes with MaxSize).
class EFileTooLarge : public EReadError {
 public:
  using EReadError::EReadError;
};

// Reads a whole file (opened for reading, denying writers); raises
// EFOpenError / EReadError with the system error code, EFileTooLarge for a
// file of more than MaxSize bytes.
std::string ReadFileBytes(const std::wstring& FileName, int64_t MaxSize = INT64_MAX);
// Writes Data as the whole content of FileName without ever leaving a
// partial file: the data goes to a new file in the same folder, is flushed,
// and then replaces FileName in one step. On failure the temporary file is
// removed, FileName is left as it was and EFCreateError / EWriteError is
// raised with the system error code. The temporary name is
// "<FileName>.<pid>-<n>.tmp" (hexadecimal); such files that an earlier save
// killed before its end left behind are removed first, when their process
// has ended.
void WriteFileReplacing(const std::wstring& FileName, std::string_view Data);

class TStringList {
 public:
  // Compares the items at Index1 and Index2 of List (negative, 0, positive).
  using TStringListSortCompare = std::function<int(const TStringList& List, int Index1, int Index2)>;

  TStringList() = default;
  virtual ~TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList& operator=(const TStringList&) = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  const std::wstring& operator[](int Index) const { return Strings(Index); }
  const std::wstring& Strings(int Index) const;
  // Not allowed on a sorted list.
  void SetStrings(int Index, const std::wstring& S);
  void* Objects(int Index) const;
  void SetObjects(int Index, void* AObject);

  // On a sorted list Add inserts at the sorted place and follows Duplicates
  // (dupIgnore returns the index of the present item); returns the index.
  int Add(const std::wstring& S) { return AddObject(S, nullptr); }
  virtual int AddObject(const std::wstring& S, void* AObject);
  // Insert and Move are not allowed on a sorted list.
  void Insert(int Index, const std::wstring& S) { InsertObject(Index, S, nullptr); }
  virtual void InsertObject(int Index, const std::wstring& S, void* AObject);
  virtual void Delete(int Index);
  virtual void Clear();
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  void AddStrings(const TStringList& Strings);
  // Adds Strings at the end without objects, moving them; not allowed on a
  // sorted list.
  void Append(std::vector<std::wstring> Strings);
  // Replaces the items by Source's texts and objects; this list keeps its own
  // settings (a sorted list sorts them).
  virtual void Assign(const TStringList& Source);

  // Index of the first item equal to S, -1 when none.
  int IndexOf(std::wstring_view S) const;
  // Binary search of a sorted list (call it only on one): True when S is
  // present, Index is then its first occurrence, else where S would go.
  bool Find(std::wstring_view S, int& Index) const;
  void Sort();
  // Sorts the list, keeps only the first of equal items and makes the list
  // Sorted. Items in strictly ascending order already (a sorted list saved
  // and read back) cost one compare each.
  void SortUnique();
  // Stable sort by Compare, which sees the list as it was before sorting.
  void CustomSort(const TStringListSortCompare& Compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  // Compares two texts by the list's case rule.
  int CompareStrings(std::wstring_view S1, std::wstring_view S2) const;

  // Every line followed by CR LF. Setting splits at CR LF, LF or CR; a final
  // line break adds no empty line.
  std::wstring Text() const;
  void SetText(std::wstring_view Value);
  // Items separated by commas; an item holding a blank (or any character up
  // to a blank), a comma or a double quote is enclosed in double quotes with
  // inner quotes doubled. Reading splits at commas and blanks outside quotes;
  // like the class library, which walks the text as a zero-terminated
  // string, it ends at the first NUL character.
  std::wstring CommaText() const;
  void SetCommaText(std::wstring_view Value);
  // The same with Delimiter and QuoteChar; with StrictDelimiter only the
  // delimiter separates, and only items holding it or the quote are quoted.
  std::wstring DelimitedText() const;
  void SetDelimitedText(std::wstring_view Value);
  wchar_t Delimiter() const { return FDelimiter; }
  void SetDelimiter(wchar_t Value) { FDelimiter = Value; }
  wchar_t QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(wchar_t Value) { FQuoteChar = Value; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool Value) { FStrictDelimiter = Value; }

  // name=value lines, split at the first NameValueSeparator.
  wchar_t NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(wchar_t Value) { FNameValueSeparator = Value; }
  // The text before the separator; empty when the item has none.
  std::wstring Names(int Index) const;
  // The text after the separator; empty when the item has none.
  std::wstring ValueFromIndex(int Index) const;
  int IndexOfName(std::wstring_view Name) const;
  // The value of the first item named Name; empty when there is none.
  std::wstring Values(std::wstring_view Name) const;
  // Sets the value of the first item named Name, adding one when there is
  // none; an empty Value deletes the item.
  void SetValues(std::wstring_view Name, std::wstring_view Value);

  void LoadFromStream(TStream& Stream, TTextEncoding DefaultEncoding = teAnsi);
  void LoadFromFile(const std::wstring& FileName, TTextEncoding DefaultEncoding = teAnsi);
  void SaveToStream(TStream& Stream, TTextEncoding Encoding = teAnsi) const;
  // Replaces the file as a whole (WriteFileReplacing).
  void SaveToFile(const std::wstring& FileName, TTextEncoding Encoding = teAnsi) const;

 private:
  struct TItem {
    std::wstring S;
    void* Obj = nullptr;
  };
  void CheckIndex(int Index) const;
  void CheckUnsorted() const;
  void AddSplit(std::wstring_view Value, wchar_t Delim, wchar_t Quote, bool Strict);
  std::wstring JoinDelimited(wchar_t Delim, wchar_t Quote, bool Strict) const;

  std::vector<TItem> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
  wchar_t FDelimiter = L',';
  wchar_t FQuoteChar = L'"';
  bool FStrictDelimiter = false;
  wchar_t FNameValueSeparator = L'=';
};
