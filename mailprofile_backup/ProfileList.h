// Thunderbird's registered profiles: its "profiles.ini" and "installs.ini",
// the list the window chooses from, and the record "bu-profiles.ini" that a
// backup folder keeps of where each profile's folder lay.
//
// Nothing here opens a window: the Thunderbird folder comes in a
// TThunderbirdFiles record, so that tests pass folders of their own. Each
// entry keeps the number of its "Profile" section, where UpdateProfilesIni
// writes after a move. "profiles.ini" has no byte-order mark in most
// installations; a file read with the ANSI code page whose names hold UTF-8
// sequences is read again as UTF-8 (FindProfiles).
#pragma once
#include "platform/rtl/StringList.h"
#include <memory>
#include <string>
#include <vector>

// One registered profile.
class TMailProfile {
 public:
  TMailProfile(std::wstring AProfileName, std::wstring APath, std::wstring AFull, bool ARelative,
               bool ADefault, int ANumber = -1)
      : ProfileName(std::move(AProfileName)), Path(std::move(APath)), FullPath(std::move(AFull)),
        Default(ADefault), Relative(ARelative), Number(ANumber) {}

  std::wstring ProfileName;  // label: the name, or "Default user"
  std::wstring Path;         // as "profiles.ini" holds it ("/" when relative)
  std::wstring FullPath;     // the absolute folder, without trailing "\"
  bool Default;
  bool Relative;  // Path is relative to the Thunderbird folder
  int Number;     // N of the section "Profile" + N; -1: none
};

// The profiles by their names in "profiles.ini" (compared ignoring case),
// in the order they were added.
class TProfileList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::wstring& Names(int Index) const { return FItems[Index].Name; }
  TMailProfile& Profiles(int Index) { return *FItems[Index].Profile; }
  const TMailProfile& Profiles(int Index) const { return *FItems[Index].Profile; }
  int IndexOf(const std::wstring& AProfile) const;
  void Clear();

  // "Default user" (translated) for DefProfile, else AProfile.
  std::wstring GetDisplayName(const std::wstring& AProfile) const;
  int AddProfile(const std::wstring& AProfile, const std::wstring& APath, const std::wstring& AFull,
                 bool ARelative, bool ADefault, int ANumber = -1);
  bool NotInList(const std::wstring& AProfile) const { return IndexOf(AProfile) < 0; }
  bool IsInList(const std::wstring& AProfile) const { return IndexOf(AProfile) >= 0; }
  // AProfile when absent, else the entry's label.
  std::wstring GetProfileName(const std::wstring& AProfile) const;
  // Marks AProfile (also one not in the list) as the default.
  void SetDefault(const std::wstring& AProfile);
  // The default: the only one; DefProfile; "default-release"; "default"; the
  // first whose Path ends in ".default-release"; the first. It is marked.
  std::wstring DefaultProfile();
  // Path, with "<Thunderbird>/" before a relative one; empty when absent.
  std::wstring GetPathName(const std::wstring& AProfile) const;
  std::wstring GetFullPath(const std::wstring& AProfile) const;
  // SetDefault of the first entry whose Path names the folder APath.
  void SetDefaultFromPath(const std::wstring& APath);

  std::wstring DefProfile;

 private:
  struct TItem {
    std::wstring Name;
    std::unique_ptr<TMailProfile> Profile;
  };
  std::vector<TItem> FItems;
};

// Thunderbird's folder and the encoding "profiles.ini" was last read in.
struct TThunderbirdFiles {
  std::wstring TbApp;   // with trailing "\"
  std::wstring TbProf;  // TbApp + "profiles.ini"
  TTextEncoding TbEnc = teAnsi;
  std::wstring InstallsFile() const { return TbApp + L"installs.ini"; }
};

// The files of Thunderbird under the roaming application data of the user.
TThunderbirdFiles UserThunderbirdFiles();

// True when some character but the last has its top bits 11 (of 16) and the
// next one 10: UTF-8 bytes read as ANSI.
bool HasUtf8Sequence(const std::wstring& S);
// [Section] Default of FileName (read by its mark, else in Encoding); empty
// when either is missing.
std::wstring ReadInstallDefault(const std::wstring& FileName, const std::wstring& Section,
                                TTextEncoding Encoding = teAnsi);
// Reads the list from "profiles.ini" (Encoding: the mark, else the ANSI code
// page; else as given). False when the file cannot be read, or was read as
// ANSI and holds UTF-8 sequences in a name or path.
bool ReadProfilesIni(TThunderbirdFiles& Tb, TProfileList& List, const TTextEncoding* Encoding);
// ReadProfilesIni, again as UTF-8 when the first read failed; true with at
// least one profile, whose default is then marked.
bool FindProfiles(TThunderbirdFiles& Tb, TProfileList& List);

// Records Path = Folder of the profile in BackupDir + "bu-profiles.ini";
// raises the file's error.
void WriteBackupProfilesIni(const std::wstring& BackupDir, const std::wstring& AProfile,
                            const std::wstring& ProfileDir);
// The recorded Path; empty on any failure.
std::wstring ReadBackupProfilePath(const std::wstring& FileName, const std::wstring& AProfile);

// After AProfile's folder moved to NewDir: updates its entry and writes its
// own "Profile" section of "profiles.ini" in TbEnc (an ANSI file becomes
// UTF-8 without mark when NewDir is not plain ASCII). Raises the file's
// error; nothing is written for a profile not in the list.
void UpdateProfilesIni(TThunderbirdFiles& Tb, TProfileList& List, const std::wstring& AProfile,
                       const std::wstring& NewDir);
