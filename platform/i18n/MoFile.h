// Reader of gettext message catalogues (.mo files).
//
// The whole file is checked before anything is taken from it: the magic
// number decides the byte order, and every table and every string must lie
// inside the data. A damaged or hostile catalogue is rejected as a whole
// (Load returns false and the catalogue stays empty); nothing is read out of
// bounds. Texts are converted to UTF-16 once, when loading, from the charset
// the catalogue's header names (UTF-8 when it names none). For plural
// entries only the singular is kept; entries with a context keep the context
// in their key, so a plain lookup does not find them.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

class TMoFile {
 public:
  // Replaces the content; false (and empty) when Data is no valid catalogue.
  bool Load(std::string_view Data);
  // The same from a file; false when it cannot be read or is invalid.
  bool LoadFromFile(const std::wstring& FileName);
  void Clear() { FEntries.clear(); }

  // The translation of MsgId; false when the catalogue has none (or only an
  // empty one, which gettext treats as untranslated).
  bool Find(std::wstring_view MsgId, std::wstring& Translation) const;
  size_t Count() const { return FEntries.size(); }

 private:
  std::unordered_map<std::wstring, std::wstring> FEntries;
};
