// THistoryList: a most-recent-first list of texts (with optional objects)
// kept in INI sections under the keys History0, History1, ...; duplicates
// are found ignoring case. A second string list (StrList) can mirror the
// entries after its own items.
#pragma once
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include <string>

class THistoryList : public TStringList {
 public:
  THistoryList() = default;

  int MaxLen() const { return FMaxLen; }
  // Accepts 1 to 100 (other values are ignored); entries beyond it are deleted.
  void SetMaxLen(int Value);

  TStringList* StrList() const { return FStrList; }
  // Removes the mirrored entries from the previous list and appends the
  // entries to the new one (nullptr: no mirror).
  void SetStrList(TStringList* Value);

  // s goes to the top (an entry equal to it is removed first); the last
  // entries go beyond MaxLen. Nothing for an empty s.
  void AddString(const std::wstring& s);
  void AddStringObject(const std::wstring& s, void* AObject);
  void RemString(const std::wstring& s);
  // Removes the mirrored entries, then empties the list.
  void ClearAll();
  // The first MaxLen texts of AList become the entries.
  void AssignList(const TStringList& AList);

  // Reads History0 .. History<MaxLen-1>; "?" stands for a single blank,
  // empty and missing values are skipped.
  void LoadFromIni(const TCustomIniFile& IniFile, const std::wstring& IniSection);
  void LoadFromIni(const std::wstring& IniName, const std::wstring& IniSection);
  // Writes every entry; a single blank is stored (and kept) as "?".
  void SaveToIni(TCustomIniFile& IniFile, const std::wstring& IniSection, bool Erase);
  // The same into the named file, written in the encoding it was read in;
  // a new file, or one without byte-order mark, becomes UTF-16LE with mark.
  void SaveToIni(const std::wstring& IniName, const std::wstring& IniSection, bool Erase);

 private:
  int IndexOfEntry(const std::wstring& s) const;
  void RemoveMirror();
  void UpdateMirror();

  int FMaxLen = 15;
  TStringList* FStrList = nullptr;
  int ListSizeBefore = 0;
};
