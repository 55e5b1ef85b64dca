/*
 * Reads and writes settings files and decides when and in which encoding they reach the disk. A
 * writing TUnicodeIniFile collects changes in memory and marks itself modified; UpdateFile writes
 * them and clears the mark, and the destructor writes whatever is still marked. Both turn away a
 * file that was found unreadable, sharing FRefused so that the user is told once.
 * UpdateFileInItsEncoding is the separate way for a plain TMemIniFile whose encoding should be
 * kept where possible.
 */
#include "platform/rtl/Win.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/UserReports.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/SysUtils.h"

#include <cwctype>

namespace {

const wchar_t kUnicodeSection[] = L"Unicode";
const wchar_t kEncodingKey[] = L"Encoding";
const wchar_t kEncodingValue[] = L"UTF-16LE";

}  // namespace

TUnicodeIniFile::TUnicodeIniFile(const std::wstring& FileName, bool ReadOnly, bool ClearEntries)
    : TMemIniFile(FileName), FReadOnly(ReadOnly) {
  // A read-only instance stops here, before the encoding and the marker entry are touched.
  if (ReadOnly) return;
  if (ClearEntries) Clear();
  SetEncoding(teUTF16LE);
  if (ClearEntries || !ValueExists(kUnicodeSection, kEncodingKey))
    TMemIniFile::WriteString(kUnicodeSection, kEncodingKey, kEncodingValue);
  // Set even when no entry changes later, so an instance that is merely created and destroyed
  // still writes its file.
  FModified = true;
}

TUnicodeIniFile TUnicodeIniFile::CreateForRead(const std::wstring& FileName) {
  return TUnicodeIniFile(FileName, true, false);
}

TUnicodeIniFile TUnicodeIniFile::CreateForWrite(const std::wstring& FileName, bool ClearEntries) {
  // The object is built directly in the caller's variable; no temporary is destroyed on the way,
  // which would write the file early.
  return TUnicodeIniFile(FileName, false, ClearEntries);
}

TUnicodeIniFile::~TUnicodeIniFile() {
  if (FReadOnly || !FModified) return;
  if (Unreadable()) {
    // The only notice the user gets that the settings were not saved.
    if (!FRefused) DefaultReports().Error(UnreadableMessage(*this));
    return;
  }
  try {
    UpdateFile();
  } catch (...) {
    // Nothing can be reported from here; UpdateFile reports to callers that ask.
  }
}

void TUnicodeIniFile::WriteProgramInfo(const std::wstring& Ident, const std::wstring& Value) {
  WriteString(kUnicodeSection, Ident, Value);
}

int64_t TUnicodeIniFile::ReadInt64(const std::wstring& Section, const std::wstring& Ident,
                                   int64_t Default) const {
  std::wstring s = Trim(ReadString(Section, Ident, L""));
  int64_t value = 0;
  // "0x1F" becomes "$1F" and gives 31. Testing each digit first rejects texts such as "0x-5" or
  // "0x 5" before the conversion sees them.
  if (s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) {
    for (size_t i = 2; i < s.size(); ++i)
      if (!iswxdigit(s[i])) return Default;
    return TryStrToInt64(L"$" + s.substr(2), value) ? value : Default;
  }
  // Just the bare prefix "0x" can match here, since longer texts were handled above.
  if (s.size() > 1 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) return Default;
  return TryStrToInt64(s, value) ? value : Default;
}

void TUnicodeIniFile::EraseSectionValues(const std::wstring& Section) {
  ClearSectionValues(*this, Section);
}

void TUnicodeIniFile::WriteString(const std::wstring& Section, const std::wstring& Ident,
                                  const std::wstring& Value) {
  TMemIniFile::WriteString(Section, Ident, Value);
  FModified = true;
}

void TUnicodeIniFile::EraseSection(const std::wstring& Section) {
  TMemIniFile::EraseSection(Section);
  FModified = true;
}

void TUnicodeIniFile::DeleteKey(const std::wstring& Section, const std::wstring& Ident) {
  TMemIniFile::DeleteKey(Section, Ident);
  FModified = true;
}

void TUnicodeIniFile::UpdateFile() {
  if (FReadOnly) return;
  if (Unreadable()) {
    // Tells the destructor that the caller already got this message, so it is not shown a second
    // time.
    FRefused = true;
    throw EWriteError(UnreadableMessage(*this), ERROR_INVALID_DATA);
  }
  try {
    TMemIniFile::UpdateFile();
  } catch (const EStreamError& e) {
    // The failure leaves here as EWriteError with the system error code kept. FModified stays set,
    // so the destructor tries the write once more.
    throw EWriteError(Format(LoadResString(L"Error writing to \"%s\""), {FileName()}), e.ErrorCode);
  }
  FModified = false;
}

bool ReadBoolFromIniFile(const std::wstring& FileName, const std::wstring& Section,
                         const std::wstring& Ident, bool Default) {
  try {
    return TUnicodeIniFile::CreateForRead(FileName).ReadBool(Section, Ident, Default);
  } catch (const EInOutError&) {
    // Catches file access errors alone; other exceptions still reach the caller.
    return Default;
  }
}

void ClearSectionValues(TCustomIniFile& IniFile, const std::wstring& Section) {
  TStringList keys;
  // The names are copied out first, because deleting keys changes the section they are read from.
  IniFile.ReadSection(Section, keys);
  for (int i = 0; i < keys.Count(); ++i) IniFile.DeleteKey(Section, keys[i]);
}

std::wstring UnreadableMessage(const TMemIniFile& IniFile) {
  switch (IniFile.UnreadableReason()) {
    case iuNoSection: return SafeFormat(LoadResString(SIniNoSection), {IniFile.FileName()});
    case iuTooLarge: return SafeFormat(LoadResString(SIniTooLarge), {IniFile.FileName()});
    case iuDamaged: return SafeFormat(LoadResString(SIniDamaged), {IniFile.FileName()});
    case iuNone: break;
  }
  return L"";
}

void UpdateFileInItsEncoding(TMemIniFile& IniFile) {
  if (IniFile.Unreadable()) throw EWriteError(UnreadableMessage(IniFile), ERROR_INVALID_DATA);
  // The main program reads a file without a mark as ANSI: one that held
  // UTF-8 without a mark is written so that it reads what we read.
  if (IniFile.Encoding() == teAnsi || IniFile.Encoding() == teUTF8NoBOM) {
    // Try ANSI first, then compare the text after a trip through the code page. With code page
    // 1252, Greek letters do not come back unchanged, so such a file becomes UTF-16LE; plain ASCII
    // text passes and stays ANSI. Files in other encodings skip this test and keep theirs.
    IniFile.SetEncoding(teAnsi);
    TStringList lines;
    IniFile.GetStrings(lines);
    const std::wstring text = lines.Text();
    if (AnsiToWide(WideToAnsi(text)) != text) IniFile.SetEncoding(teUTF16LE);
  }
  IniFile.UpdateFile();
}
