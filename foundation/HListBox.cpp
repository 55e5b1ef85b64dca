/*
 * Keeps a list of recent strings, newest first and without duplicates when they are added through
 * AddStringObject, and stores it in an INI section. An attached string list can carry a copy of
 * the history behind its own entries. ListSizeBefore marks where that copy begins, so the host's
 * own entries must not change in number while it is attached.
 */
#include "platform/rtl/Win.h"
#include "foundation/HListBox.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::wstring HistoryKey(int i) { return L"History" + IntToStr(i); }

}  // namespace

int THistoryList::IndexOfEntry(const std::wstring& s) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Strings(i), s)) return i;
  return -1;
}

void THistoryList::SetMaxLen(int Value) {
  // A length outside 1 to 100 is ignored and the old limit stays.
  if (Value < 1 || Value > 100) return;
  FMaxLen = Value;
  while (Count() > FMaxLen) Delete(Count() - 1);
  UpdateMirror();
}

void THistoryList::RemoveMirror() {
  if (!FStrList) return;
  while (FStrList->Count() > ListSizeBefore) FStrList->Delete(FStrList->Count() - 1);
}

void THistoryList::UpdateMirror() {
  if (!FStrList) return;
  RemoveMirror();
  for (int i = 0; i < Count(); ++i) FStrList->AddObject(Strings(i), Objects(i));
}

void THistoryList::SetStrList(TStringList* Value) {
  // The old list loses its copy before the new one is measured. A host with 3 entries and 5
  // history strings holds 8 and is later cut back to 3.
  RemoveMirror();
  FStrList = Value;
  ListSizeBefore = FStrList ? FStrList->Count() : 0;
  UpdateMirror();
}

void THistoryList::AddString(const std::wstring& s) { AddStringObject(s, nullptr); }

void THistoryList::AddStringObject(const std::wstring& s, void* AObject) {
  if (s.empty()) return;
  // Adding C to A, B, C gives C, A, B. Case is ignored in the search, so the newest spelling
  // replaces the old one.
  int i = IndexOfEntry(s);
  if (i >= 0) Delete(i);
  InsertObject(0, s, AObject);
  while (Count() > FMaxLen) Delete(Count() - 1);
  UpdateMirror();
}

void THistoryList::RemString(const std::wstring& s) {
  int i = IndexOfEntry(s);
  if (i >= 0) Delete(i);
  UpdateMirror();
}

void THistoryList::ClearAll() {
  RemoveMirror();
  Clear();
}

void THistoryList::AssignList(const TStringList& AList) {
  Clear();
  for (int i = 0; i < AList.Count() && i < FMaxLen; ++i) Add(AList[i]);
}

void THistoryList::LoadFromIni(const TCustomIniFile& IniFile, const std::wstring& IniSection) {
  Clear();
  for (int i = 0; i < FMaxLen; ++i) {
    std::wstring s = IniFile.ReadString(IniSection, HistoryKey(i), L"");
    // A single blank is stored as "?". Missing or empty keys are skipped, so gaps in the numbering
    // close up.
    if (s == L"?") s = L" ";
    if (!s.empty()) Add(s);
  }
}

void THistoryList::LoadFromIni(const std::wstring& IniName, const std::wstring& IniSection) {
  LoadFromIni(TMemIniFile(IniName), IniSection);
}

void THistoryList::SaveToIni(TCustomIniFile& IniFile, const std::wstring& IniSection, bool Erase) {
  if (Erase) IniFile.EraseSection(IniSection);
  for (int i = 0; i < Count(); ++i) {
    if (Strings(i) == L" ") SetStrings(i, L"?");
    IniFile.WriteString(IniSection, HistoryKey(i), Strings(i));
  }
}

void THistoryList::SaveToIni(const std::wstring& IniName, const std::wstring& IniSection, bool Erase) {
  TMemIniFile ini(IniName);
  // Switched before writing, since an ANSI file cannot hold characters outside its code page.
  if (ini.Encoding() == teAnsi || ini.Encoding() == teUTF8NoBOM) ini.SetEncoding(teUTF16LE);
  SaveToIni(ini, IniSection, Erase);
  ini.UpdateFile();
}
