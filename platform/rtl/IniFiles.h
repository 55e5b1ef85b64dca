// INI files of the runtime: the TCustomIniFile interface and TMemIniFile,
// which holds the whole file in memory.
//
// Reading (at creation): the encoding comes from a byte-order mark (UTF-16LE,
// UTF-8), else from the default given. Each line is trimmed of blanks; empty
// lines and lines beginning with ";" are skipped; "[name]" opens a section
// (name trimmed; a repeated section continues the first one); lines before
// the first section are dropped. Other lines are key=value, split at the
// first "=", with the blanks around key and value removed; the value is
// otherwise taken as it stands (quotes, "=" and ";" included), so a value of
// blanks reads as empty. A line without "=" is kept as it is but names no
// key. Sections and keys are found ignoring case.
//
// Only reading trims: a value written with blanks around it reads back as
// written from the same instance, and without them once the file is read.
//
// A file that exists but cannot be read raises at creation (EFOpenError /
// EReadError): an instance never stands for a file it could not read, so
// UpdateFile never replaces such a file. A missing file reads as empty.
// A file that was read but gives nothing an INI file holds (text other than
// blanks, tabs, line breaks and comments, yet no section: binary data, zero
// bytes, an encoding not recognised), whose bytes are damaged UTF-16 (of
// mixed byte order, MixedUtf16) or that is larger than MaxIniFileSize
// leaves the instance
// empty and Unreadable: UpdateFile then refuses to replace the file
// (EWriteError naming it), whatever was written into the instance since.
//
// Files without a byte-order mark are recognised as UTF-16 and (with the
// default teAnsiOrUTF8) as UTF-8 as DecodeText does. UpdateFile writes
// UTF-16 of either byte order, with or without mark, as UTF-16LE with mark,
// the form the class library reads; everything else as it was read.
//
// UpdateFile rewrites the whole file in Encoding: per section "[name]", its
// key=value lines and an empty line, every line ending with CR LF. It goes
// through a temporary file in the same folder that replaces the original in
// one step; on failure the original stays intact and EFCreateError /
// EWriteError carries the system error code. A save that was killed leaves
// its temporary file ("<name>.<pid>-<n>.tmp", both numbers hexadecimal):
// UpdateFile first removes those of its own file whose process has ended.
//
// Sections are kept in a list in file order with an index by folded name,
// and each section's keys likewise, so that reading a file and looking up a
// value take time linear in the file and constant in the number of sections.
// The file's text is parsed where it was decoded, line by line, without a
// copy of the lines; a section's key index is a table of entry numbers,
// made once the section has more than a few keys (a few are searched).
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/StringList.h"
#include <cstdint>
#include <functional>
#include <list>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

class TCustomIniFile {
 public:
  explicit TCustomIniFile(std::wstring AFileName) : FFileName(std::move(AFileName)) {}
  virtual ~TCustomIniFile() = default;
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;

  const std::wstring& FileName() const { return FFileName; }

  virtual std::wstring ReadString(const std::wstring& Section, const std::wstring& Ident,
                                  const std::wstring& Default) const = 0;
  virtual void WriteString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Value) = 0;

  // TryStrToInt / TryStrToInt64 of the value with blanks around it removed
  // (decimal, or hexadecimal after "$" or "0x"); Default for a missing or
  // invalid value.
  int32_t ReadInteger(const std::wstring& Section, const std::wstring& Ident, int32_t Default) const;
  void WriteInteger(const std::wstring& Section, const std::wstring& Ident, int32_t Value);
  virtual int64_t ReadInt64(const std::wstring& Section, const std::wstring& Ident, int64_t Default) const;
  void WriteInt64(const std::wstring& Section, const std::wstring& Ident, int64_t Value);
  // A number: 0 is False, any other True; Default for anything else.
  bool ReadBool(const std::wstring& Section, const std::wstring& Ident, bool Default) const;
  // "1" or "0".
  void WriteBool(const std::wstring& Section, const std::wstring& Ident, bool Value);
  // FloatToStr with "." as decimal separator, whatever the locale; read with
  // "." or ",". Default for a missing or invalid value.
  double ReadFloat(const std::wstring& Section, const std::wstring& Ident, double Default) const;
  void WriteFloat(const std::wstring& Section, const std::wstring& Ident, double Value);

  // Strings is emptied first in each of these.
  virtual void ReadSection(const std::wstring& Section, TStringList& Strings) const = 0;  // the keys
  // Calls Visit for each key ReadSection lists, in that order, with the
  // value ReadString gives for it (a key repeated in the section: the first
  // one's value each time), without copying the section.
  using TValueVisitor = std::function<void(const std::wstring& Ident, const std::wstring& Value)>;
  virtual void VisitSection(const std::wstring& Section, const TValueVisitor& Visit) const = 0;
  virtual void ReadSections(TStringList& Strings) const = 0;
  virtual void ReadSectionValues(const std::wstring& Section, TStringList& Strings) const = 0;  // key=value
  virtual bool SectionExists(const std::wstring& Section) const = 0;
  virtual bool ValueExists(const std::wstring& Section, const std::wstring& Ident) const = 0;
  virtual void EraseSection(const std::wstring& Section) = 0;
  virtual void DeleteKey(const std::wstring& Section, const std::wstring& Ident) = 0;
  virtual void UpdateFile() = 0;

 private:
  std::wstring FFileName;
};

// Why an INI file's content was not taken (TMemIniFile::UnreadableReason).
enum TIniUnreadable {
  iuNone,       // read
  iuNoSection,  // text that opens no section
  iuTooLarge,   // more than MaxIniFileSize bytes
  iuDamaged,    // UTF-16 of mixed byte order (MixedUtf16)
};

// The largest INI file read: settings and task files are a few kilobytes.
constexpr int64_t MaxIniFileSize = 64 << 20;

// The texts of the reasons, with %s for the file name (for LoadResString).
extern const wchar_t SIniNoSection[];
extern const wchar_t SIniTooLarge[];
extern const wchar_t SIniDamaged[];

class TMemIniFile : public TCustomIniFile {
 public:
  explicit TMemIniFile(const std::wstring& AFileName, TTextEncoding DefaultEncoding = teAnsiOrUTF8);

  // Line breaks in Section, Ident or Value are written as blanks: they would
  // split the line and forge other keys or sections.
  std::wstring ReadString(const std::wstring& Section, const std::wstring& Ident,
                          const std::wstring& Default) const override;
  void WriteString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Value) override;
  void ReadSection(const std::wstring& Section, TStringList& Strings) const override;
  void VisitSection(const std::wstring& Section, const TValueVisitor& Visit) const override;
  void ReadSections(TStringList& Strings) const override;
  void ReadSectionValues(const std::wstring& Section, TStringList& Strings) const override;
  // A section exists when its header is present, even without keys.
  bool SectionExists(const std::wstring& Section) const override;
  bool ValueExists(const std::wstring& Section, const std::wstring& Ident) const override;
  void EraseSection(const std::wstring& Section) override;
  // Removes every entry of that key in the section.
  void DeleteKey(const std::wstring& Section, const std::wstring& Ident) override;
  void UpdateFile() override;

  // Removes all sections.
  void Clear();
  // The whole content as the lines UpdateFile writes; SetStrings replaces the
  // content by lines read by the rules above.
  void GetStrings(TStringList& List) const;
  void SetStrings(const TStringList& List);
  // The encoding the file was read in and UpdateFile writes.
  TTextEncoding Encoding() const { return FEncoding; }
  void SetEncoding(TTextEncoding Value) { FEncoding = Value; }
  // The file was there but its content could not be taken (see above).
  bool Unreadable() const { return FUnreadable != iuNone; }
  TIniUnreadable UnreadableReason() const { return FUnreadable; }
  // The reason's text (SIniNoSection / SIniTooLarge / SIniDamaged) with the file's name.
  std::wstring UnreadableText() const;

 private:
  struct TEntry {
    std::wstring Name;
    std::wstring Value;
    std::wstring Key;  // Name folded for lookups
    size_t Hash = 0;   // of Key
    bool HasValue;     // false: a line without "=", kept as Name
  };
  struct TSection {
    std::wstring Name;
    std::wstring Key;
    std::vector<TEntry> Entries;
    // Open addressing by Hash: entry number + 1 of the first entry of each
    // key, 0 for a free slot; empty while the section has few keys, made
    // again after deletions.
    mutable std::vector<uint32_t> Slots;
    // Entries with a value while Slots is empty, else the keys in Slots.
    mutable size_t Keys = 0;
    mutable bool IndexValid = true;
    const TEntry* Find(std::wstring_view Key, size_t Hash) const;
    const TEntry* Find(const std::wstring& Key) const;
    void Append(TEntry Entry);
    // Puts entry I into Slots unless its key is there; false when it was.
    bool Insert(size_t I) const;
    void BuildIndex() const;
  };

  TSection* FindSection(const std::wstring& Section);
  const TSection* FindSection(const std::wstring& Section) const;
  TSection& AddSection(const std::wstring& Section);
  // One line of the file; Section is the section it belongs to (nullptr
  // before the first), moved on by a section header.
  void ParseLine(std::wstring_view Line, TSection*& Section);

  std::list<TSection> FSections;
  // Folded name -> the section in FSections.
  std::unordered_map<std::wstring, std::list<TSection>::iterator> FSectionIndex;
  TTextEncoding FEncoding;
  TIniUnreadable FUnreadable = iuNone;
};
