/*
 * Answers text lookups from one process-wide state, guarded by a single lock that every public
 * function takes. A lookup goes through the domain's entry: if that holds no catalogue, one is
 * loaded for the current language and kept, and then searched. UseLanguage and BindTextDomain
 * store their setting and drop the affected catalogues, so the file is read at the next lookup and
 * not in the call itself. As loading happens under the lock, a first lookup makes other threads
 * wait for the file.
 */
#include "platform/rtl/Win.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/MoFile.h"
#include "platform/rtl/CmdLine.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

struct Domain {
  std::wstring Folder;  // empty: locale beside the executable
  std::shared_ptr<const TMoFile> Catalogue;  // null until loaded
};

struct State {
  // Not recursive: code that holds it must go through Lookup, since another public function of
  // this unit would lock it again.
  std::mutex Lock;
  std::wstring Language;
  std::wstring DefaultDomain = L"default";
  std::map<std::wstring, Domain> Domains;
  std::vector<std::wstring> ResourceDomains;
  std::set<std::wstring> IgnoredClasses;
};

State& Global() {
  static State state;
  return state;
}

// The code becomes a folder name in the catalogue path, so separators, dots and colons are
// refused: "..\de" or "d:" would lead out of the locale folder.
bool IsSafeCode(const std::wstring& Code) {
  return !Code.empty() && std::all_of(Code.begin(), Code.end(), [](wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_';
  });
}

std::wstring DefaultLocaleFolder() {
  std::wstring exe = ParamStr(0);
  // The + 1 keeps the trailing backslash; without one in the path, npos + 1 wraps to 0 and the
  // result is the relative "locale\".
  return exe.substr(0, exe.find_last_of(L'\\') + 1) + L"locale\\";
}

std::shared_ptr<const TMoFile> LoadCatalogue(const std::wstring& Folder, const std::wstring& Language,
                                             const std::wstring& DomainName) {
  auto catalogue = std::make_shared<TMoFile>();
  // An empty catalogue, not null, so that Lookup keeps it and does not try to load again for each
  // text.
  if (!IsSafeCode(Language)) return catalogue;
  std::wstring base = Folder.empty() ? DefaultLocaleFolder() : Folder;
  if (base.back() != L'\\') base += L'\\';
  std::vector<std::wstring> codes{Language};
  size_t sep = Language.find(L'_');
  // "pt_BR" gives the codes "pt_BR" and "pt"; "_BR" has nothing before the separator and gets no
  // fallback. The first file that loads is used alone: a text missing from "pt_BR" is not sought
  // in "pt".
  if (sep != std::wstring::npos && sep > 0) codes.push_back(Language.substr(0, sep));
  for (const auto& code : codes)
    if (catalogue->LoadFromFile(base + code + L"\\LC_MESSAGES\\" + DomainName + L".mo")) break;
  return catalogue;
}

// Caller holds the lock.
bool Lookup(State& s, const std::wstring& DomainName, std::wstring_view MsgId, std::wstring& Out) {
  // Creates the entry for a name not seen before, with an empty folder and so the default
  // location.
  Domain& d = s.Domains[DomainName];
  if (!d.Catalogue) d.Catalogue = LoadCatalogue(d.Folder, s.Language, DomainName);
  return d.Catalogue->Find(MsgId, Out);
}

}  // namespace

void UseLanguage(const std::wstring& Code) {
  State& s = Global();
  std::lock_guard<std::mutex> lock(s.Lock);
  s.Language = Code;
  // Only the catalogues go; the folders set by BindTextDomain stay.
  for (auto& [name, d] : s.Domains) d.Catalogue.reset();
}

std::wstring GetCurrentLanguage() {
  State& s = Global();
  std::lock_guard<std::mutex> lock(s.Lock);
  return s.Language;
}

void TextDomain(const std::wstring& DomainName) {
  State& s = Global();
  std::lock_guard<std::mutex> lock(s.Lock);
  s.DefaultDomain = DomainName;
}

std::wstring GetTextDomain() {
  State& s = Global();
  std::lock_guard<std::mutex> lock(s.Lock);
  return s.DefaultDomain;
}

void BindTextDomain(const std::wstring& DomainName, const std::wstring& Folder) {
  State& s = Global();
  std::lock_guard<std::mutex> lock(s.Lock);
  Domain& d = s.Domains[DomainName];
  d.Folder = Folder;
  d.Catalogue.reset();
}

void AddDomainForResourceString(const std::wstring& DomainName) {
  State& s = Global();
  std::lock_guard<std::mutex> lock(s.Lock);
  if (std::find(s.ResourceDomains.begin(), s.ResourceDomains.end(), DomainName) ==
      s.ResourceDomains.end())
    s.ResourceDomains.push_back(DomainName);
}

std::wstring _(std::wstring_view MsgId) {
  State& s = Global();
  std::lock_guard<std::mutex> lock(s.Lock);
  std::wstring out;
  if (!MsgId.empty() && Lookup(s, s.DefaultDomain, MsgId, out)) return out;
  return std::wstring(MsgId);
}

std::wstring dgettext(std::wstring_view DomainName, std::wstring_view MsgId) {
  State& s = Global();
  std::lock_guard<std::mutex> lock(s.Lock);
  std::wstring out;
  if (!MsgId.empty() && Lookup(s, std::wstring(DomainName), MsgId, out)) return out;
  return std::wstring(MsgId);
}

std::wstring LoadResString(std::wstring_view MsgId) {
  State& s = Global();
  std::lock_guard<std::mutex> lock(s.Lock);
  std::wstring out;
  if (MsgId.empty()) return out;
  if (Lookup(s, s.DefaultDomain, MsgId, out)) return out;
  for (const auto& d : s.ResourceDomains)
    if (Lookup(s, d, MsgId, out)) return out;
  return std::wstring(MsgId);
}

void TranslationIgnoreClass(const std::wstring& ClassName) {
  State& s = Global();
  std::lock_guard<std::mutex> lock(s.Lock);
  s.IgnoredClasses.insert(ClassName);
}

bool IsTranslationIgnored(const std::wstring& ClassName) {
  State& s = Global();
  std::lock_guard<std::mutex> lock(s.Lock);
  return s.IgnoredClasses.count(ClassName) != 0;
}
