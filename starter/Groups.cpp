/*
 * Holds the rules for group records and moves them between memory and the starter's ini file. A
 * group is a numbered section and its task files are numbered keys within it; TaskCount and Count
 * limit which numbers are accepted. Reading takes the entries that exist, in ascending order, so
 * gaps close up, and writing numbers everything afresh from 0. Passwords are decrypted while
 * reading and encrypted before the file is opened for writing. The remaining functions turn
 * accounts, status modes, ini options and log names into the form a run needs.
 */
#include "platform/rtl/Win.h"
#include "starter/Groups.h"
#include "crypto_mail/mail/MailData.h"
#include "foundation/FileUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskFileKeys.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace ostrelo {

namespace {

const wchar_t kConfig[] = L"Config";

// GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small. In both
// cases Path comes back unchanged.
std::wstring ExpandPath(const std::wstring& Path) {
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(Path.c_str(), MAX_PATH * 4, buf, nullptr);
  return n > 0 && n < MAX_PATH * 4 ? std::wstring(buf, n) : Path;
}

// Pads but never cuts: 7 gives "07", 12 gives "12" and 100 gives "100".
std::wstring TwoDigits(int N) { return N < 10 ? L"0" + std::to_wstring(N) : std::to_wstring(N); }

// The numbers N below Count, ascending and each once, for which Names holds
// Prefix + TwoDigits(N) (the case of letters aside): the entries of a
// counted list that are there. A count read from a file bounds nothing by
// itself; the names the file holds do.
std::vector<int> CountedEntries(const TStringList& Names, const std::wstring& Prefix, int Count) {
  std::vector<int> found;
  for (int i = 0; i < Names.Count(); ++i) {
    const std::wstring& name = Names[i];
    // At least one and at most ten characters may follow the prefix. Ten digits fit a long long,
    // so stoll below cannot overflow on a name from the file.
    if (name.size() <= Prefix.size() || name.size() > Prefix.size() + 10 ||
        !AnsiSameText(name.substr(0, Prefix.size()), Prefix))
      continue;
    const std::wstring digits = name.substr(Prefix.size());
    if (digits.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
    const long long n = std::stoll(digits);
    // Testing against Count first keeps the cast to int in range. The comparison then accepts only
    // the spelling the writer uses: with Count 3, "Task02" passes, while "Task2", "Task002" and
    // "Task03" do not. A Count of 0 or less accepts nothing.
    if (n < Count && TwoDigits(static_cast<int>(n)) == digits) found.push_back(static_cast<int>(n));
  }
  // The names come in file order, and unique only removes neighbours, so sorting must come first.
  // Duplicates arise from names that differ in case, such as "Task01" and "TASK01".
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace

TTaskProperties::TTaskProperties(std::wstring ADesc) : Desc(std::move(ADesc)) { Reset(); }

// Desc and Index keep their values; the constructor relies on this, as it sets Desc before calling
// Reset.
void TTaskProperties::Reset() {
  User.clear();
  Pwd.clear();
  AltLogDir.clear();
  PwdPrompt = true;
  NoSplash = false;
  PlaySound = false;
  ParProc = false;
  RunAs = false;
  Delay = 5;
  StartDelay = 0;
  Status = stmCloseAutomatically;
  ClearTasks();
}

// Returns the new entry's index. A file already in the list is added again.
int TTaskProperties::AddTask(const std::wstring& AFilename, bool AEnabled) {
  Tasks.push_back({AFilename, AEnabled});
  return static_cast<int>(Tasks.size()) - 1;
}

// An index outside the list, such as -1, is ignored. Later tasks move down by one, so indexes kept
// elsewhere go stale.
void TTaskProperties::RemoveTask(int AIndex) {
  if (AIndex >= 0 && AIndex < static_cast<int>(Tasks.size())) Tasks.erase(Tasks.begin() + AIndex);
}

int TTaskProperties::CheckedCount() const {
  int n = 0;
  for (const auto& t : Tasks) n += t.Checked ? 1 : 0;
  return n;
}

// Mode is the index into texts, so their order must follow the stm values. N_ only marks the texts
// for translation; the caller gets the untranslated one. An unknown mode reads as "Close
// automatically".
const wchar_t* StatusModeText(int Mode) {
  static const wchar_t* const texts[StatusModeCount] = {
      N_(L"None"), N_(L"Close automatically"), N_(L"Always wait for prompt"),
      N_(L"Wait for prompt only on errors"), N_(L"Show only on errors")};
  return Mode >= 0 && Mode < StatusModeCount ? texts[Mode] : texts[stmCloseAutomatically];
}

// The default covers stmCloseAutomatically and unknown numbers alike, matching the fallback in
// StatusModeText.
TStatusPrompt StatusModePrompt(int Mode) {
  switch (Mode) {
    case stmNone: return spQuiet;
    case stmAlwaysWait: return spWait;
    case stmWaitOnErrors: return spError;
    case stmOnlyOnErrors: return spSilent;
    default: return spDelay;
  }
}

bool StatusModeWaits(int Mode) { return Mode == stmCloseAutomatically || Mode == stmWaitOnErrors; }

// Letter case is ignored and the first match wins; -1 means that no group has the name.
int FindGroup(const std::vector<TTaskProperties>& Groups, const std::wstring& Name) {
  for (size_t i = 0; i < Groups.size(); ++i)
    if (AnsiSameText(Groups[i].Desc, Name)) return static_cast<int>(i);
  return -1;
}

// The first backslash divides the name: "OFFICE\anna" gives the domain "OFFICE" and the user
// "anna". Without a backslash the domain is empty.
void SplitAccount(const std::wstring& Account, std::wstring& Domain, std::wstring& User) {
  const size_t p = Account.find(L'\\');
  if (p == std::wstring::npos) {
    Domain.clear();
    User = Account;
  } else {
    Domain = Account.substr(0, p);
    User = Account.substr(p + 1);
  }
}

// A slash or hyphen counts only as the first character, a comma or quote anywhere. Each is listed
// once: "-a,b,c" gives "-,". An empty result means that nothing was objected to.
std::wstring InvalidGroupNameChars(const std::wstring& Name) {
  std::wstring found;
  auto add = [&found](wchar_t C) {
    if (found.find(C) == std::wstring::npos) found += C;
  };
  if (!Name.empty() && (Name[0] == L'/' || Name[0] == L'-')) add(Name[0]);
  for (wchar_t c : Name)
    if (c == L',' || c == L'"') add(c);
  return found;
}

TIniChoice StarterIniFile(const std::wstring& Option, const std::wstring& AppPath, const std::wstring& SettingsDir,
                          const std::wstring& Name) {
  TIniChoice c;
  if (Option.empty()) {
    c.IniName = ProgramSettingsFile(SettingsDir, Name);
    return c;
  }
  // Placeholders are replaced before the IsFullPath test, because an option may become a full path
  // only through them.
  const std::wstring s = ReplacePathPlaceholders(Option);
  c.IniName = IniOptionFile(s, AppPath, Name);
  if (IsFullPath(s)) {
    // Expanded before the folder is taken, so that AIniPath has relative parts such as ".."
    // resolved. For other options AIniPath stays empty.
    c.IniName = ExpandPath(c.IniName);
    c.AIniPath = ExtractFilePath(c.IniName);
  }
  return c;
}

std::wstring GroupSection(int N) { return L"Task" + TwoDigits(N); }

void ReadStarterSettings(const std::wstring& FileName, TStarterSettings& Settings) {
  const auto ini = TUnicodeIniFile::CreateForRead(FileName);
  // Content that gave nothing is no empty file: the caller must not take
  // the defaults for it (nor run or save them).
  if (ini.Unreadable()) throw EReadError(UnreadableMessage(ini), ERROR_INVALID_DATA);
  // The values already in Settings are the defaults here, so a missing key leaves them as they
  // were. The groups, in contrast, are replaced as a whole.
  Settings.Top = ini.ReadInteger(kConfig, L"Top", Settings.Top);
  Settings.Left = ini.ReadInteger(kConfig, L"Left", Settings.Left);
  ReadMailSection(ini, Settings.Mail);
  Settings.LastTask = ini.ReadString(kConfig, L"LastTask", Settings.LastTask);
  // Falls back to the folder of LastTask, which must therefore be read first.
  Settings.LastDir = ini.ReadString(kConfig, L"LastDir", ExtractFilePath(Settings.LastTask));
  Settings.Groups.clear();
  TStringList names;
  ini.ReadSections(names);
  // A missing TaskCount counts as 0 and gives no groups. With TaskCount 3 and only Task00 and
  // Task02 in the file, two groups result.
  for (const int n : CountedEntries(names, L"Task", ini.ReadInteger(kConfig, L"TaskCount", 0))) {
    const std::wstring section = GroupSection(n);
    TTaskProperties g(ini.ReadString(section, L"Description", section));
    g.AltLogDir = ini.ReadString(section, L"LogDirectory", L"");
    g.User = ini.ReadString(section, L"Username", L"");
    g.Pwd = DecryptSecretText(ini.ReadString(section, L"Password", L""));
    g.PwdPrompt = ini.ReadBool(section, L"PasswordPrompt", true);
    g.NoSplash = ini.ReadBool(section, L"NoSplash", false);
    g.PlaySound = ini.ReadBool(section, L"PlaySound", true);
    g.ParProc = ini.ReadBool(section, L"Parallel", false);
    g.RunAs = ini.ReadBool(section, L"RunAs", false);
    g.StartDelay = ini.ReadInteger(section, L"StartDelay", 0);
    g.Delay = ini.ReadInteger(section, L"WaitTime", 5);
    g.Status = ini.ReadInteger(section, L"StatusWindow", stmCloseAutomatically);
    // A number outside the known modes is replaced here, so the record does not carry it on into a
    // run or back into the file.
    if (g.Status < 0 || g.Status >= StatusModeCount) g.Status = stmCloseAutomatically;
    // Reuses names while the outer loop is running; that loop walks the vector CountedEntries
    // returned, not this list.
    ini.ReadSection(section, names);
    for (const int m : CountedEntries(names, L"TaskFile", ini.ReadInteger(section, L"Count", 0))) {
      std::wstring file = ini.ReadString(section, L"TaskFile" + TwoDigits(m), L"");
      if (file.empty()) continue;
      // A leading # marks an unchecked file: "#D:\a.tsk" becomes "D:\a.tsk", unchecked. A lone #
      // leaves no name and is dropped.
      const bool checked = file[0] != L'#';
      if (!checked) file.erase(0, 1);
      // A file not there now (a drive not yet mounted) stays in the group.
      if (!file.empty()) g.AddTask(file, checked);
    }
    // The position in Settings.Groups, which differs from the section number n once the file has a
    // gap.
    g.Index = static_cast<int>(Settings.Groups.size());
    Settings.Groups.push_back(std::move(g));
  }
}

void WriteStarterSettings(const std::wstring& FileName, const TStarterSettings& Settings,
                          const std::wstring& ProgramName, const std::wstring& Version) {
  // Every step that can fail on a secret comes before the file is touched.
  const std::wstring mailPwd = EncryptSecretText(Settings.Mail.Password);
  std::vector<std::wstring> groupPwds;
  // groupPwds runs parallel to Settings.Groups; the loop below picks the password by the same
  // index n.
  for (const auto& g : Settings.Groups) groupPwds.push_back(EncryptSecretText(g.Pwd));

  auto ini = TUnicodeIniFile::CreateForWrite(FileName);
  ini.EraseSection(L"Global");
  ini.WriteProgramInfo(L"Program", ProgramName);
  ini.WriteProgramInfo(L"Version", Version);
  ini.WriteInteger(kConfig, L"Top", Settings.Top);
  ini.WriteInteger(kConfig, L"Left", Settings.Left);
  ini.WriteInteger(kConfig, L"Height", Settings.Height);
  ini.WriteInteger(kConfig, L"Width", Settings.Width);
  WriteMailSection(ini, Settings.Mail, mailPwd);
  ini.WriteString(kConfig, L"LastTask", Settings.LastTask);
  ini.WriteString(kConfig, L"LastDir", Settings.LastDir);
  // Must agree with the sections written below, since reading ignores any section numbered at or
  // above it.
  ini.WriteInteger(kConfig, L"TaskCount", static_cast<int>(Settings.Groups.size()));
  for (size_t n = 0; n < Settings.Groups.size(); ++n) {
    const TTaskProperties& g = Settings.Groups[n];
    const std::wstring section = GroupSection(static_cast<int>(n));
    // Removes keys of the former content, such as TaskFile entries of a group that had more files
    // before.
    ini.EraseSection(section);
    // An unnamed group is stored under its section name, the same name that reading uses when the
    // key is missing.
    ini.WriteString(section, L"Description", g.Desc.empty() ? section : g.Desc);
    ini.WriteString(section, L"LogDirectory", g.AltLogDir);
    ini.WriteString(section, L"Username", g.User);
    ini.WriteString(section, L"Password", groupPwds[n]);
    ini.WriteBool(section, L"PasswordPrompt", g.PwdPrompt);
    ini.WriteBool(section, L"NoSplash", g.NoSplash);
    ini.WriteBool(section, L"PlaySound", g.PlaySound);
    ini.WriteBool(section, L"Parallel", g.ParProc);
    ini.WriteBool(section, L"RunAs", g.RunAs);
    ini.WriteInteger(section, L"StartDelay", g.StartDelay);
    ini.WriteInteger(section, L"WaitTime", g.Delay);
    ini.WriteInteger(section, L"StatusWindow", g.Status);
    ini.WriteInteger(section, L"Count", static_cast<int>(g.Tasks.size()));
    // Writes the # that ReadStarterSettings strips again. Two files with the second unchecked
    // become TaskFile00=a and TaskFile01=#b.
    for (size_t m = 0; m < g.Tasks.size(); ++m)
      ini.WriteString(section, L"TaskFile" + TwoDigits(static_cast<int>(m)),
                      (g.Tasks[m].Checked ? L"" : L"#") + g.Tasks[m].FileName);
  }
  ini.UpdateFile();
}

// ---- logs of the main program ----

std::wstring GetBackupLogName(const std::wstring& TaskFile, const std::wstring& LogDir, const std::wstring& QvPath) {
  // An empty result means that no log name can be given, because the task file is absent or
  // ReadTaskLogName returned nothing.
  if (TaskFile.empty() || !FileExists(TaskFile)) return L"";
  const std::optional<std::wstring> read = ReadTaskLogName(TaskFile);
  if (!read) return L"";
  // A name that was read but is empty selects the main program's own: "C:\Apps\prog.exe" gives
  // "prog.log".
  const std::wstring logName = read->empty() ? ChangeFileExt(ExtractFileName(QvPath), L".log") : *read;
  // A name that is a full path or starts with %dest% already says where the log is, so no folder
  // is put in front; the placeholder stays unresolved for the caller.
  if (IsFullPath(logName) || TextPos(L"%dest%", logName) == 1) return logName;
  // LogDir counts only while the folder exists; otherwise the general log directory is used.
  return JoinPath(!LogDir.empty() && DirectoryExists(LogDir) ? LogDir : GetLogDirectory(), logName);
}

}  // namespace ostrelo
