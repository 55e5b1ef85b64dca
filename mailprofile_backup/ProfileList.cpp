/*
 * Reads Thunderbird's registered profiles into a list, settles which one is the default, and
 * writes a moved profile back. FindProfiles drives the reading: ReadProfilesIni fills the list, a
 * second time as UTF-8 if needed, and DefaultProfile then marks one entry. The encoding found is
 * left in the TThunderbirdFiles record, and UpdateProfilesIni reads and writes the file with it,
 * so it needs the same record and list that an earlier read filled. The record in a backup folder
 * is a separate small file with one section per profile name.
 */
#include "platform/rtl/Win.h"
#include "mailprofile_backup/ProfileList.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace {

const wchar_t BackupProfilesIni[] = L"bu-profiles.ini";

bool IsPlainAscii(const std::wstring& S) {
  for (wchar_t c : S)
    if (c > 0x7F) return false;
  return true;
}

// Stops at three characters so that a drive root such as "C:\" keeps its backslash; without it the
// path would mean the current folder of that drive.
std::wstring ExcludeTrailingBackslash(std::wstring Path) {
  while (Path.size() > 3 && Path.back() == L'\\') Path.pop_back();
  return Path;
}

std::wstring ProfileSection(int N) { return L"Profile" + std::to_wstring(N); }

}  // namespace

// ---- TProfileList ----

int TProfileList::IndexOf(const std::wstring& AProfile) const {
  // Searches the names from the file, not the labels, so relabelling an entry as the default user
  // does not hide it.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (AnsiSameText(FItems[i].Name, AProfile)) return static_cast<int>(i);
  return -1;
}

void TProfileList::Clear() { FItems.clear(); }

std::wstring TProfileList::GetDisplayName(const std::wstring& AProfile) const {
  if (AnsiSameText(AProfile, DefProfile)) return _(L"Default user");
  return AProfile;
}

int TProfileList::AddProfile(const std::wstring& AProfile, const std::wstring& APath, const std::wstring& AFull,
                             bool ARelative, bool ADefault, int ANumber) {
  FItems.push_back({AProfile, std::make_unique<TMailProfile>(GetDisplayName(AProfile), APath, AFull, ARelative,
                                                             ADefault, ANumber)});
  // The first entry flagged as default wins. Its label was built before this line, so it still
  // shows the plain name until SetDefault relabels it.
  if (DefProfile.empty() && ADefault) DefProfile = AProfile;
  return Count() - 1;
}

std::wstring TProfileList::GetProfileName(const std::wstring& AProfile) const {
  const int i = IndexOf(AProfile);
  return i < 0 ? AProfile : GetDisplayName(FItems[i].Profile->ProfileName);
}

void TProfileList::SetDefault(const std::wstring& AProfile) {
  const int i = IndexOf(AProfile);
  // Labels and flags are reset only when the new default is in the list; for an unknown name the
  // entries keep theirs and just DefProfile changes.
  if (i >= 0)
    for (TItem& item : FItems) {
      item.Profile->ProfileName = item.Name;
      item.Profile->Default = false;
    }
  // Must come before the relabelling below, because GetDisplayName compares with DefProfile.
  DefProfile = AProfile;
  if (i >= 0) {
    FItems[i].Profile->ProfileName = GetDisplayName(AProfile);
    FItems[i].Profile->Default = true;
  }
}

std::wstring TProfileList::DefaultProfile() {
  std::wstring result;
  if (Count() == 1) {
    result = FItems[0].Name;
  } else if (Count() > 1) {
    if (!DefProfile.empty()) {
      result = DefProfile;
    } else if (IsInList(L"default-release")) {
      result = FItems[IndexOf(L"default-release")].Name;
    } else if (IsInList(L"default")) {
      result = FItems[IndexOf(L"default")].Name;
    } else {
      result = FItems[0].Name;
      // The folder name's ending serves as the extension here: "Profiles/ab12.default-release"
      // yields ".default-release". The first match ends the search.
      for (const TItem& item : FItems)
        if (AnsiSameText(ExtractFileExt(item.Profile->Path), L".default-release")) {
          result = item.Name;
          break;
        }
    }
  }
  // An empty list arrives here with an empty name, which clears DefProfile.
  SetDefault(result);
  return result;
}

std::wstring TProfileList::GetPathName(const std::wstring& AProfile) const {
  const int i = IndexOf(AProfile);
  if (i < 0) return {};
  const TMailProfile& p = *FItems[i].Profile;
  return p.Relative ? L"<Thunderbird>/" + p.Path : p.Path;
}

std::wstring TProfileList::GetFullPath(const std::wstring& AProfile) const {
  const int i = IndexOf(AProfile);
  return i < 0 ? std::wstring() : FItems[i].Profile->FullPath;
}

void TProfileList::SetDefaultFromPath(const std::wstring& APath) {
  // Both sides get a trailing delimiter, so paths differing only in that still match. Without a
  // match the default stays as it was.
  const std::wstring path = AddPathDelimiter(APath);
  for (const TItem& item : FItems)
    if (!item.Profile->Path.empty() && AnsiSameText(AddPathDelimiter(item.Profile->Path), path)) {
      SetDefault(item.Name);
      return;
    }
}

// ---- files ----

TThunderbirdFiles UserThunderbirdFiles() {
  TThunderbirdFiles tb;
  tb.TbApp = AddPathDelimiter(GetAppDataFolder()) + L"Thunderbird\\";
  tb.TbProf = tb.TbApp + L"profiles.ini";
  return tb;
}

bool HasUtf8Sequence(const std::wstring& S) {
  // Only the low byte's top bits are tested. The UTF-8 bytes C3 BC of "ü" read as two characters
  // give C0 and 80 after masking, so they match; a real "ü" (FC) before "r" (72) does not. Writing
  // i + 1 on the left keeps an empty string from wrapping the unsigned size.
  for (size_t i = 0; i + 1 < S.size(); ++i)
    if ((S[i] & 0xC0) == 0xC0 && (S[i + 1] & 0xC0) == 0x80) return true;
  return false;
}

std::wstring ReadInstallDefault(const std::wstring& FileName, const std::wstring& Section, TTextEncoding Encoding) {
  if (!FileExists(FileName)) return {};
  try {
    TMemIniFile ini(FileName, Encoding);
    return ini.ReadString(Section, L"Default", L"");
  } catch (const Exception&) {
    return {};
  }
}

bool ReadProfilesIni(TThunderbirdFiles& Tb, TProfileList& List, const TTextEncoding* Encoding) {
  // A second read must start from nothing: a name left in DefProfile by the first would keep
  // AddProfile from taking the correctly decoded one.
  List.Clear();
  List.DefProfile.clear();
  try {
    TMemIniFile ini(Tb.TbProf, Encoding ? *Encoding : teAnsi);
    Tb.TbEnc = ini.Encoding();
    const bool ansi = Tb.TbEnc == teAnsi;
    // Thunderbird writes both files alike: a UTF-8 profiles.ini means a UTF-8 installs.ini.
    const bool utf8 = Tb.TbEnc == teUTF8 || Tb.TbEnc == teUTF8NoBOM;

    std::wstring installDefault;
    TStringList sections;
    ini.ReadSections(sections);
    // Only the first section starting with "install" counts. The rest of its name is the section
    // to look up in the other file: "InstallAB12" leads to [AB12].
    for (int i = 0; i < sections.Count(); ++i)
      if (AnsiSameText(sections[i].substr(0, 7), L"install")) {
        const std::wstring id = sections[i].substr(7);
        if (!id.empty()) installDefault = ReadInstallDefault(Tb.InstallsFile(), id, utf8 ? teUTF8 : teAnsi);
        break;
      }

    bool failed = false;
    // Gaps in the numbering are skipped, and sections from Profile10 on are not read.
    for (int n = 0; n <= 9; ++n) {
      const std::wstring section = ProfileSection(n);
      if (!ini.SectionExists(section)) continue;
      const std::wstring name = ini.ReadString(section, L"Name", L"default-release");
      const std::wstring path = ini.ReadString(section, L"Path", L"");
      const bool relative = ini.ReadBool(section, L"IsRelative", true);
      const bool isDefault = ini.ReadBool(section, L"Default", false);
      // The loop still runs to its end, but the false result makes FindProfiles discard this list
      // and read again.
      if (ansi && (HasUtf8Sequence(name) || HasUtf8Sequence(path))) failed = true;
      const std::wstring full = relative ? Tb.TbApp + ReplaceChar(path, L'/', L'\\') : path;
      // Entries whose folder is missing and repeated names are dropped, so an index in the list
      // can differ from the section number; that is why n is stored with the entry.
      if (DirectoryExists(full) && List.NotInList(name))
        List.AddProfile(name, path, ExcludeTrailingBackslash(full), relative, isDefault, n);
    }
    // Waits until the loop has filled the list, since it searches the entries; a match overrides
    // the default taken from the Default flags.
    if (!failed && !installDefault.empty()) List.SetDefaultFromPath(installDefault);
    return !failed;
  } catch (const Exception&) {
    return false;
  }
}

bool FindProfiles(TThunderbirdFiles& Tb, TProfileList& List) {
  if (!FileExists(Tb.TbProf)) {
    List.Clear();
    List.DefProfile.clear();
    return false;
  }
  if (!ReadProfilesIni(Tb, List, nullptr)) {
    const TTextEncoding utf8 = teUTF8;
    // The result is not checked: the count below decides, so an unreadable file ends as an empty
    // list.
    ReadProfilesIni(Tb, List, &utf8);
  }
  if (List.Count() == 0) return false;
  List.DefaultProfile();
  return true;
}

void WriteBackupProfilesIni(const std::wstring& BackupDir, const std::wstring& AProfile,
                            const std::wstring& ProfileDir) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(AddPathDelimiter(BackupDir) + BackupProfilesIni);
  ini.WriteString(AProfile, L"Path", ProfileDir);
  ini.UpdateFile();
}

std::wstring ReadBackupProfilePath(const std::wstring& FileName, const std::wstring& AProfile) {
  try {
    return TUnicodeIniFile::CreateForRead(FileName).ReadString(AProfile, L"Path", L"");
  } catch (...) {
    return {};
  }
}

void UpdateProfilesIni(TThunderbirdFiles& Tb, TProfileList& List, const std::wstring& AProfile,
                       const std::wstring& NewDir) {
  const int i = List.IndexOf(AProfile);
  if (i < 0) return;
  TMemIniFile ini(Tb.TbProf, Tb.TbEnc);
  ini.SetEncoding(Tb.TbEnc);
  TMailProfile& p = List.Profiles(i);
  const std::wstring dir = ExcludeTrailingBackslash(NewDir);
  p.FullPath = dir;
  // With TbApp "C:\TB\", the folder "C:\TB\Profiles\work" becomes "Profiles\work", differs from
  // FullPath and is stored as relative "Profiles/work"; "D:\Mail\work" stays absolute.
  const std::wstring path = ExcludeTrailingBackslash(IsInFolder(Tb.TbApp, dir) ? MakeRelativePath(Tb.TbApp, dir) : dir);
  p.Relative = !AnsiSameText(path, p.FullPath);
  p.Path = p.Relative ? ReplaceChar(path, L'\\', L'/') : path;
  // A section number is known for every entry read from the file.
  const std::wstring section = ProfileSection(p.Number < 0 ? i : p.Number);
  ini.WriteString(section, L"Name", List.Names(i));
  ini.WriteBool(section, L"IsRelative", p.Relative);
  ini.WriteString(section, L"Path", p.Path);
  ini.WriteBool(section, L"Default", p.Default);
  // The ANSI code page may not hold the new folder: "?" would point nowhere.
  if (Tb.TbEnc == teAnsi && !IsPlainAscii(dir)) Tb.TbEnc = teUTF8NoBOM;
  // Set again because the encoding may just have changed; TbEnc keeps the new value for the next
  // update.
  ini.SetEncoding(Tb.TbEnc);
  ini.UpdateFile();
}
