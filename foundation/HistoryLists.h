// History lists kept in INI sections under numbered keys (History0, ...).
//
// With Convert a double quote is stored as "#" and "#" read back as a
// double quote.
#pragma once
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include <string>

constexpr int DefaultHistoryCount = 50;

// Only when the section exists: List is emptied and filled from the keys
// KeyPrefix + 0 .. KeyPrefix + (Count - 1) ("History" for an empty prefix);
// empty values are skipped.
void ReadHistoryList(const TCustomIniFile& IniFile, const std::wstring& Section,
                     const std::wstring& KeyPrefix, bool Convert, int Count, TStringList& List);
// The same from a file opened read-only.
void LoadHistoryListFile(const std::wstring& FileName, const std::wstring& Section,
                         const std::wstring& KeyPrefix, bool Convert, int Count, TStringList& List);
void LoadHistoryList(const std::wstring& FileName, const std::wstring& Section,
                     const std::wstring& KeyPrefix, TStringList& List, bool Convert);

// Erases the section first when Erase; writes the first Count items.
void WriteHistoryList(TCustomIniFile& IniFile, const std::wstring& Section,
                      const std::wstring& KeyPrefix, bool Convert, int Count,
                      const TStringList& List, bool Erase);
// The same into the named file, which is then written in the encoding it
// was read in (UpdateFileInItsEncoding; raises on failure).
void SaveHistoryListFile(const std::wstring& FileName, const std::wstring& Section,
                         const std::wstring& KeyPrefix, bool Convert, int Count,
                         const TStringList& List, bool Erase);
void SaveHistoryList(const std::wstring& FileName, const std::wstring& Section,
                     const std::wstring& KeyPrefix, bool Erase, const TStringList& List,
                     bool Convert);

// Text goes to the top: an entry equal to it (ignoring case) moves there and
// takes its spelling; otherwise the last entry goes when the list holds Max
// or more. Nothing for an empty Text.
void AddToHistory(TStringList& List, const std::wstring& Text, int Max);
void AddToHistoryList(TStringList& List, const std::wstring& Text);
