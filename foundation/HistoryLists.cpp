/*
 * Moves most-recent-first text lists between a TStringList and numbered keys of an INI section.
 * The variants taking a file name open the file and hand over to ReadHistoryList or
 * WriteHistoryList, and the shortest ones also fix the count at DefaultHistoryCount. AddToHistory
 * changes the list in memory, so a new entry reaches the file with the next save.
 */
#include "platform/rtl/Win.h"
#include "foundation/HistoryLists.h"
#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::wstring Prefix(const std::wstring& KeyPrefix) {
  return KeyPrefix.empty() ? std::wstring(L"History") : KeyPrefix;
}

}  // namespace

void ReadHistoryList(const TCustomIniFile& IniFile, const std::wstring& Section,
                     const std::wstring& KeyPrefix, bool Convert, int Count, TStringList& List) {
  // A missing section leaves List as it was, so entries the caller put there beforehand survive.
  if (!IniFile.SectionExists(Section)) return;
  List.Clear();
  const std::wstring prefix = Prefix(KeyPrefix);
  for (int i = 0; i < Count; ++i) {
    std::wstring s = IniFile.ReadString(Section, prefix + IntToStr(i), L"");
    // Gaps close up: with History0 and History2 filled and History1 empty, the texts become items
    // 0 and 1.
    if (s.empty()) continue;
    List.Add(Convert ? ReplaceChar(s, L'#', L'"') : s);
  }
}

void LoadHistoryListFile(const std::wstring& FileName, const std::wstring& Section,
                         const std::wstring& KeyPrefix, bool Convert, int Count, TStringList& List) {
  ReadHistoryList(TUnicodeIniFile::CreateForRead(FileName), Section, KeyPrefix, Convert, Count, List);
}

void LoadHistoryList(const std::wstring& FileName, const std::wstring& Section,
                     const std::wstring& KeyPrefix, TStringList& List, bool Convert) {
  LoadHistoryListFile(FileName, Section, KeyPrefix, Convert, DefaultHistoryCount, List);
}

void WriteHistoryList(TCustomIniFile& IniFile, const std::wstring& Section,
                      const std::wstring& KeyPrefix, bool Convert, int Count,
                      const TStringList& List, bool Erase) {
  // Without Erase, keys beyond the written ones stay: saving 3 items over 5 leaves History3 and
  // History4 for the next load.
  if (Erase) IniFile.EraseSection(Section);
  const std::wstring prefix = Prefix(KeyPrefix);
  const int n = Count < List.Count() ? Count : List.Count();
  for (int i = 0; i < n; ++i)
    IniFile.WriteString(Section, prefix + IntToStr(i), Convert ? ReplaceChar(List[i], L'"', L'#') : List[i]);
}

void SaveHistoryListFile(const std::wstring& FileName, const std::wstring& Section,
                         const std::wstring& KeyPrefix, bool Convert, int Count,
                         const TStringList& List, bool Erase) {
  // A plain TMemIniFile, because a writing TUnicodeIniFile would turn the file into UTF-16LE.
  TMemIniFile ini(FileName);
  WriteHistoryList(ini, Section, KeyPrefix, Convert, Count, List, Erase);
  UpdateFileInItsEncoding(ini);
}

void SaveHistoryList(const std::wstring& FileName, const std::wstring& Section,
                     const std::wstring& KeyPrefix, bool Erase, const TStringList& List,
                     bool Convert) {
  SaveHistoryListFile(FileName, Section, KeyPrefix, Convert, DefaultHistoryCount, List, Erase);
}

void AddToHistory(TStringList& List, const std::wstring& Text, int Max) {
  if (Text.empty()) return;
  for (int i = 0; i < List.Count(); ++i) {
    if (AnsiSameText(List[i], Text)) {
      List.Move(i, 0);
      List.SetStrings(0, Text);
      return;
    }
  }
  // At most one entry goes, so a list of 52 with Max 50 stays at 52. The second test keeps an
  // empty list from deleting index -1 when Max is 0.
  if (List.Count() >= Max && List.Count() > 0) List.Delete(List.Count() - 1);
  List.Insert(0, Text);
}

void AddToHistoryList(TStringList& List, const std::wstring& Text) {
  AddToHistory(List, Text, DefaultHistoryCount);
}
