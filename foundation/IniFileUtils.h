// The programs' settings files: UTF-16LE INI files with a byte-order mark
// and a marker section [Unicode] (Encoding=UTF-16LE).
//
// A TUnicodeIniFile made with CreateForRead never writes. One made with
// CreateForWrite is written by UpdateFile, which raises EWriteError "Error
// writing to "<file>"" (with the system error code) when the file cannot be
// written; the file is replaced as a whole through a temporary file, so a
// failed write leaves it as it was. Changes not yet written are written when
// the object is destroyed, but a destructor cannot report a failure: callers
// that must know call UpdateFile. An existing file that cannot be read
// raises at creation, so it is never overwritten with what little was read.
// One that was read but is Unreadable (no section in a non-empty text, too
// large: TMemIniFile) stays as it is: UpdateFile raises EWriteError with
// UnreadableMessage, and the destructor of a writing instance, which cannot
// raise, reports that text as an error through DefaultReports() instead
// (unless UpdateFile raised it already).
#pragma once
#include "platform/rtl/IniFiles.h"
#include <cstdint>
#include <string>

class TUnicodeIniFile : public TMemIniFile {
 public:
  static TUnicodeIniFile CreateForRead(const std::wstring& FileName);
  static TUnicodeIniFile CreateForWrite(const std::wstring& FileName, bool ClearEntries = false);
  ~TUnicodeIniFile() override;

  bool ReadOnly() const { return FReadOnly; }
  // Ident=Value in section [Unicode].
  void WriteProgramInfo(const std::wstring& Ident, const std::wstring& Value);
  // Decimal ("$" for hexadecimal), or hexadecimal after "0x"; Default for a
  // missing or invalid value.
  int64_t ReadInt64(const std::wstring& Section, const std::wstring& Ident, int64_t Default) const override;
  // Removes the entries of Section but keeps the section in its place.
  void EraseSectionValues(const std::wstring& Section);

  void WriteString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Value) override;
  void EraseSection(const std::wstring& Section) override;
  void DeleteKey(const std::wstring& Section, const std::wstring& Ident) override;
  // Writes the whole file (nothing for a read-only instance).
  void UpdateFile() override;

 private:
  TUnicodeIniFile(const std::wstring& FileName, bool ReadOnly, bool ClearEntries);
  bool FReadOnly;
  bool FModified = false;
  bool FRefused = false;  // UpdateFile raised that the file is unreadable
};

// The translated text of why IniFile's file could not be read, naming it;
// empty when it was read.
std::wstring UnreadableMessage(const TMemIniFile& IniFile);

// The value as an integer (non-zero is true) from a file opened read-only;
// Default for a missing file or value, or one that is no integer.
bool ReadBoolFromIniFile(const std::wstring& FileName, const std::wstring& Section,
                         const std::wstring& Ident, bool Default);
// Removes all entries of Section, keeping the section; nothing when it does
// not exist.
void ClearSectionValues(TCustomIniFile& IniFile, const std::wstring& Section);
// Writes the file of IniFile in the encoding it was read in (a new file:
// ANSI), except that a file of UTF-8 without mark, which the main program
// reads as ANSI, is written as ANSI. When the ANSI code page cannot hold
// its text exactly, the file becomes UTF-16LE with byte-order mark instead,
// so that nothing is lost. For files the suite shares with the main
// program, which keeps reading them.
// An Unreadable file is never written: EWriteError with UnreadableMessage.
void UpdateFileInItsEncoding(TMemIniFile& IniFile);
