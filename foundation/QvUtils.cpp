/*
 * Finds the suite's settings and main program, works out log names and volume paths, and makes the
 * option and display texts the programs share. InitSuiteSettings fills the shared globals
 * SettingsFolder, MainIniFile, CurrentUserName and MainProgramSettings; GetLogDirectory and
 * UserNameText read them, so it has to run first. A task's log name passes from the task file
 * through volume and destination expansion to the log placeholders, and is then placed below the
 * log folder if relative. Lookups that fail mostly answer with an empty text or a default, while
 * messages to the user go through TUserReports.
 */
#include "platform/rtl/Win.h"
#include "foundation/QvUtils.h"
#include "foundation/ExtSysUtils.h"
#include "platform/rtl/SysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/StringUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/TaskFileKeys.h"
#include "foundation/WinDevUtils.h"
#include "foundation/WinExecute.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Handles.h"

#include <cwctype>

namespace {

const wchar_t kRegistryKey[] = L"Software\\Velmora6";
// Both data folder names end with a backslash because a file name is appended to them directly.
const wchar_t kDataFolder[] = L"Velmora6\\";
const wchar_t kLegacyDataFolder[] = L"Velmora5\\";
// Serves twice in HelpFileName: as the key for the translated name and as the name to fall back
// on.
const wchar_t kHelpFile[] = RN_(L"qve-help.chm");
const wchar_t kConfigSection[] = L"Config";
const wchar_t kPrinterSection[] = L"Printer";
// Maker of the suite, for the about texts.
const wchar_t kMakerName[] = L"Quillstone Software";
const wchar_t kMakerAddress[] = RN_(L"www.quillstone.example");

// The pointer size gives the bitness of this process, not that of Windows. It selects the other
// registry view in FindMainProgram and the text of BitnessText.
constexpr bool kProcess64 = sizeof(void*) == 8;

// A registry string value; empty when the key or the value cannot be read.
std::wstring ReadRegString(HKEY Root, const wchar_t* Value, REGSAM View) {
  // View is added to the access rights: 0 reads the view of the process, a KEY_WOW64 flag the one
  // it names.
  TRegKey key;
  if (RegOpenKeyExW(Root, kRegistryKey, 0, KEY_READ | View, key.put()) != ERROR_SUCCESS) return {};
  DWORD type = 0, size = 0;
  // The first query passes no buffer and only learns type and size. Other types than strings, and
  // data shorter than one character, count as missing.
  if (RegQueryValueExW(key.get(), Value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size < sizeof(wchar_t))
    return {};
  // The size is in bytes. If the value grows between the two queries, the second one fails and the
  // result is empty.
  std::wstring s(size / sizeof(wchar_t), L'\0');
  if (RegQueryValueExW(key.get(), Value, nullptr, nullptr, reinterpret_cast<BYTE*>(s.data()), &size) !=
      ERROR_SUCCESS)
    return {};
  // Registry strings may be stored with or without a terminator, so the text is cut at the first
  // null. "C:\A" with its terminator has 10 bytes, giving 5 characters, cut to 4.
  s.resize(wcsnlen(s.c_str(), size / sizeof(wchar_t)));
  return s;
}

bool IsLocalFixedOrRemovable(const std::wstring& Path) {
  unsigned type = GetPathDriveType(Path);
  return type == DRIVE_FIXED || type == DRIVE_REMOVABLE;
}

// The label of the volume that carries Path, when that is a local fixed or
// removable drive with a label; else empty.
std::wstring DriveLabel(const std::wstring& Path) {
  std::wstring label;
  // The drive type is tested before the label is asked for, so a network or optical drive is never
  // queried.
  if (Path.empty() || !IsLocalFixedOrRemovable(Path) || !GetVolumeLabel(Path, label)) return {};
  return label;
}

std::wstring ProgramDisplayName() { return ProgramVersionInfo.InternalName; }

// Accepts a date alone, a time alone, or a date and a time with blanks between them. The split is
// at the first blank, so "1/2/2024 3:15 PM" is tried as "1/2/2024" and "3:15 PM".
bool TryStrToDateTime(const std::wstring& Text, TDateTime& Value) {
  std::wstring s = Trim(Text);
  if (s.empty()) return false;
  if (TryStrToDate(s, Value) || TryStrToTime(s, Value)) return true;
  size_t blank = s.find(L' ');
  TDateTime date = 0, time = 0;
  if (blank == std::wstring::npos || !TryStrToDate(s.substr(0, blank), date) ||
      !TryStrToTime(Trim(s.substr(blank + 1)), time))
    return false;
  // In a TDateTime the fraction counts forward from midnight even when the day number is negative.
  // Day -2 at 06:00 is therefore -2.25, not -1.75.
  Value = date < 0 ? date - time : date + time;
  return true;
}

}  // namespace

// ---- settings folder and main program ----

std::wstring GetSettingsPath(const std::wstring& Default) {
  std::wstring value = ReadRegString(HKEY_CURRENT_USER, L"IniPath", 0);
  return value.empty() ? Default : value;
}

std::wstring FindMainProgram() {
  // An empty ProgramPath must not leave a bare file name here: that would be looked up in the
  // current folder, ahead of the registry.
  std::wstring beside = ProgramPath.empty() ? L"" : AddPathDelimiter(ProgramPath) + MainProgramExe;
  if (FileExists(beside)) return beside;
  const REGSAM otherView = kProcess64 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  // A registered path counts only if the file exists, so a stale entry in one view does not hide a
  // good one in the other.
  for (REGSAM view : {REGSAM(0), otherView}) {
    std::wstring registered = ReadRegString(HKEY_LOCAL_MACHINE, L"Program", view);
    if (FileExists(registered)) return registered;
  }
  // The current folder last, and as a full name: a program found there is
  // not run through a relative name that a later change of folder would
  // point elsewhere.
  if (FileExists(MainProgramExe)) return ExpandIfRelative(MainProgramExe);
  return {};
}

void GetStandardPaths(std::wstring& AppDataPath, std::wstring& DocumentsPath,
                      std::wstring& ProgramFilesPath) {
  AppDataPath = AddPathDelimiter(GetAppDataSubfolder(kDataFolder, false));
  DocumentsPath = AddPathDelimiter(GetDocumentsFolder());
  ProgramFilesPath = AddPathDelimiter(GetProgramFilesDir());
}

namespace {

// A relative Folder under the roaming application-data folder (when there is one).
std::wstring UnderAppData(const std::wstring& Folder) {
  // An empty folder stays empty, so that callers can still tell that none is set. Without an
  // application-data folder a relative one comes back relative.
  if (Folder.empty() || IsFullPath(Folder)) return Folder;
  const std::wstring appData = GetAppDataFolder();
  return appData.empty() ? Folder : AddPathDelimiter(appData) + Folder;
}

// Copies Source to Dest with its time stamp and attributes; false on failure.
bool CopySettingsFile(const std::wstring& Source, const std::wstring& Dest) {
  // A failed copy is turned into false, so missing old settings do not stop a program from
  // starting.
  try {
    CopyFileKeepStamps(Source, Dest, -1, 0x40000);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

void CopyLegacySettingsFile(const std::wstring& BaseFolder, const std::wstring& FileName) {
  // An existing file is never overwritten; this test makes repeated calls harmless to newer
  // settings.
  if (FileName.empty() || FileExists(FileName)) return;
  // Only the name is taken from FileName: "D:\Set\tool.ini" with the base "C:\App" looks for
  // "C:\App\Velmora5\tool.ini".
  std::wstring source = AddPathDelimiter(BaseFolder) + kLegacyDataFolder + ExtractFileName(FileName);
  if (FileExists(source)) CopySettingsFile(source, FileName);
}

bool CopySettingsFromAppData(const std::wstring& FileName) {
  const std::wstring appData = GetAppDataFolder();
  if (FileName.empty() || appData.empty()) return false;
  const std::wstring source = AddPathDelimiter(appData) + kDataFolder + ExtractFileName(FileName);
  if (IsSamePath(source, FileName)) return true;
  // False therefore does not only mean a failed copy: it is also the answer when FileName already
  // exists or there is nothing to copy.
  if (FileExists(FileName) || !FileExists(source)) return false;
  return CopySettingsFile(source, FileName);
}

std::wstring SuiteSettingsFolder(const std::wstring& Default) { return UnderAppData(GetSettingsPath(Default)); }

std::wstring ProgramSettingsFolder(const std::wstring& AppPath, const std::wstring& PortableDir) {
  // An empty AppPath selects PortableDir on any drive, as there is no other default to use.
  if (!PortableDir.empty() && (AppPath.empty() || IsUsbDrive(PortableDir))) return AddPathDelimiter(PortableDir);
  const std::wstring folder = AddPathDelimiter(SuiteSettingsFolder(AppPath));
  // The call also creates the folder. If that fails, AppPath is returned without a test of its
  // own.
  return ForceDirectories(folder) ? folder : AddPathDelimiter(AppPath);
}

std::wstring ProgramSettingsFile(const std::wstring& Folder, const std::wstring& Name) {
  return AddPathDelimiter(Folder) + Name + L".ini";
}

void CopyPreviousSettingsFile(const std::wstring& FileName) {
  if (!CopySettingsFromAppData(FileName)) CopyLegacySettingsFile(GetAppDataFolder(), FileName);
}

std::wstring IniOptionFile(const std::wstring& Value, const std::wstring& Folder, const std::wstring& Name) {
  // The full-path test comes first because back() needs a text that is not empty. With Name
  // "tool", "D:\cfg" gives "D:\cfg\tool.ini" and "D:\cfg\my.ini" stays as it is; the relative name
  // "my" becomes "my.ini" in Folder.
  if (IsFullPath(Value))
    return Value.back() == L'\\' || ExtractFileExt(Value).empty() ? ProgramSettingsFile(Value, Name) : Value;
  return AddPathDelimiter(Folder) + (Value.find(L'.') == std::wstring::npos ? Value + L".ini" : Value);
}

void ReadPrinterSettings(const TCustomIniFile& IniFile, const std::wstring& Section,
                         TPrinterSettings& Settings) {
  // Every field read here is overwritten, and the defaults are those in these calls, so values
  // that Settings held before do not survive a missing entry.
  Settings.PrtName = IniFile.ReadString(Section, L"Printer", L"");
  Settings.Margins.Top = IniFile.ReadInteger(Section, L"TopMargin", 150);
  Settings.Margins.Bottom = IniFile.ReadInteger(Section, L"BottomMargin", 150);
  Settings.Margins.Left = IniFile.ReadInteger(Section, L"LeftMargin", 200);
  Settings.Margins.Right = IniFile.ReadInteger(Section, L"RightMargin", 100);
  Settings.FontName = IniFile.ReadString(Section, L"FontName", L"Courier New");
  Settings.FontSize = IniFile.ReadInteger(Section, L"FontSize", 10);
  // The style set is stored as a number with one bit per style; only the low byte is used.
  Settings.FontStyle = TFontStyles::FromBits(static_cast<uint8_t>(IniFile.ReadInteger(Section, L"FontStyle", 0) & 0xFF));
  int orientation = IniFile.ReadInteger(Section, L"Orientation", 0);
  // Any number other than 1 means portrait.
  Settings.Orientation = orientation == 1 ? poLandscape : poPortrait;
}

TQvSettings ReadMainProgramSettings(const std::wstring& IniName, const std::wstring& ConfigName) {
  TQvSettings s;
  // Set before the file is read, because it is the result without a file and also the default
  // passed for a missing DriveId below.
  s.OtherSettings.DefDriveId = DefaultDriveId();
  if (FileExists(IniName)) {
    try {
      TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
      // The keys in the file differ from the field names: JobDir fills TaskDir and ProtDir fills
      // LogDir. Renaming a key would lose the users' existing settings.
      s.Directories.TaskDir = ini.ReadString(kConfigSection, L"JobDir", L"");
      s.Directories.LogDir = ini.ReadString(kConfigSection, L"ProtDir", L"");
      s.OtherSettings.DefDriveId = ini.ReadString(kConfigSection, L"DriveId", s.OtherSettings.DefDriveId);
      s.CopySettings.NoCompress = ini.ReadString(kConfigSection, L"NoCompress", L"");
      ReadPrinterSettings(ini, kPrinterSection, s.PrinterSettings);
    } catch (const Exception&) {
      // An unreadable file leaves the defaults.
    }
  }
  // Does not depend on the main INI file: dark mode is read even if that file is missing or failed
  // to load.
  if (!ConfigName.empty())
    s.ViewSettings.DarkMode = ReadBoolFromIniFile(ConfigName, kConfigSection, L"DarkMode", false);
  return s;
}

void InitSuiteSettings(const std::wstring& Folder) {
  // The order matters: MainIniFile is built from SettingsFolder, and the settings are then read
  // from MainIniFile. ConfigFile is only read here, so it must be set before the call.
  SettingsFolder = UnderAppData(Folder);
  MainIniFile = SettingsFolder.empty() ? L"" : AddPathDelimiter(SettingsFolder) + ReplaceExtension(MainProgramExe, L"ini");
  CurrentUserName = GetCurrentUserName();
  MainProgramSettings = ReadMainProgramSettings(MainIniFile, ConfigFile);
}

std::wstring GetLogDirectory() {
  const std::wstring& logDir = MainProgramSettings.Directories.LogDir;
  if (!logDir.empty()) return AddPathDelimiter(logDir);
  if (!SettingsFolder.empty()) {
    // SettingsFolder can still be relative, as UnderAppData leaves it so when it finds no
    // application-data folder; the lookup is then tried again here.
    if (IsFullPath(SettingsFolder)) return AddPathDelimiter(SettingsFolder);
    const std::wstring appData = GetAppDataFolder();
    if (!appData.empty()) return AddPathDelimiter(AddPathDelimiter(appData) + SettingsFolder);
  }
  return GetAppDataFolder();
}

// ---- help ----

std::wstring HelpFileName() {
  // ProgramPath is joined without a delimiter, so it has to end with one.
  std::wstring translated = ProgramPath + LoadResString(kHelpFile);
  return FileExists(translated) ? translated : ProgramPath + kHelpFile;
}

void ShowHelpTopic(const std::wstring& Topic, TUserReports& Reports) {
  // The viewer shows nothing for a missing file: the user is told instead.
  const std::wstring file = HelpFileName();
  if (!FileExists(file)) {
    // An exception from the report itself is dropped: a message that cannot be shown must not
    // break the caller.
    try {
      Reports.Error(SafeFormat(LoadResString(L"Help file \"%s\" not found!"), {file}));
    } catch (...) {
    }
    return;
  }
  try {
    using THtmlHelpW = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
    constexpr UINT HH_DISPLAY_TOPIC = 0;
    // Loaded once and kept: the viewer's windows live in the library.
    static HMODULE viewer = LoadLibraryW(L"hhctrl.ocx");
    // The library is loaded on the first call only, and a failed load is remembered too, so later
    // calls go straight to the message below.
    auto htmlHelp = viewer ? reinterpret_cast<THtmlHelpW>(
                                 reinterpret_cast<void*>(GetProcAddress(viewer, "HtmlHelpW")))
                           : nullptr;
    // Thrown only to reach the handler below, which shows its own text and not this one.
    if (!htmlHelp) throw Exception(L"HtmlHelpW");
    std::wstring target = file;
    // A topic is addressed inside the help file, for example "C:\App\qve-help.chm::/start.htm".
    if (!Topic.empty()) target += L"::/" + Topic;
    htmlHelp(GetDesktopWindow(), target.c_str(), HH_DISPLAY_TOPIC, 0);
  } catch (...) {
    try {
      Reports.Error(LoadResString(L"Help is not available on this system!"));
    } catch (...) {
    }
  }
}

// ---- options ----

std::wstring FormatOption(const std::wstring& Name) { return L" /" + Name; }

// The quotes enclose the slash and the name as well, and the separating blank stays outside: "ini"
// with "C:\My Files\a.ini" gives a blank and then "/ini:C:\My Files\a.ini" in quotes.
std::wstring FormatOptionValue(const std::wstring& Name, const std::wstring& Value) {
  return L" " + QuoteIfContains(L"/" + Name + L":" + Value, L" ");
}

std::wstring FormatOptionInt(const std::wstring& Name, int64_t N) {
  return FormatOptionValue(Name, IntToStr(N));
}

std::wstring OrdinalText(int N) {
  switch (N) {
    case 0: return LoadResString(L"no ");
    case 1: return LoadResString(L"1st ");
    case 2: return LoadResString(L"2nd ");
    case 3: return LoadResString(L"3rd ");
    default: return IntToStr(N) + LoadResString(L"th ");
  }
}

// ---- task logs ----

std::wstring ExpandDestinationPlaceholders(const std::wstring& Dest, const std::wstring& Volume,
                                           int Count) {
  // The volume is put in first and the date placeholders are replaced last, so date placeholders
  // that come out of an environment variable are expanded too.
  const std::wstring s = ReplacePlaceholder(Dest, L"%volume%", Volume);
  // %evar(NAME)%: the items enclosed in "%", taken pairwise from the left.
  std::wstring result;
  // Marks how far s has been moved to result. It advances only when an item is replaced, so
  // everything else is carried over unchanged with the next piece or at the end.
  size_t copied = 0;
  int pos = 1;
  for (;;) {
    std::wstring item = FindEnclosedItem(s, L'%', pos);
    if (item.empty()) break;
    // The position is 1-based and stands just behind the item, which includes its percent signs.
    // In "D:\%evar(X)%\a" the item has 9 characters and pos is 13, so at is 12 - 9 = 3.
    const size_t at = static_cast<size_t>(pos - 1) - item.size();
    // "%evar(" and ")%" take 8 characters together, so a longer item has a name of at least one
    // character.
    if (item.size() > 8 && TextPos(L"%evar(", item) == 1 && item.compare(item.size() - 2, 2, L")%") == 0) {
      const std::wstring name = item.substr(6, item.size() - 8);
      wchar_t buf[32768];
      DWORD n = GetEnvironmentVariableW(name.c_str(), buf, 32768);
      // 0 means the variable is unset or empty, and 32768 or more that it does not fit the buffer.
      // In both cases the item stays in the text as written.
      if (n > 0 && n < 32768) {
        result += s.substr(copied, at - copied) + std::wstring(buf, n);
        copied = at + item.size();
      }
    }
  }
  result += s.substr(copied);
  return ReplaceDatePlaceholders(result, Count);
}

std::wstring ReplaceLogPlaceholders(const std::wstring& Text, const std::wstring& Dest) {
  if (Text.find(L'%') == std::wstring::npos) return Text;
  // The clock is read once, so the date and time parts of one name belong to the same moment even
  // around midnight.
  const TDateTime now = Now();
  int year, month, day, hour, minute, sec, msec;
  DecodeDateTime(now, year, month, day, hour, minute, sec, msec);
  auto padded = [](int width, int value) { return ZeroPaddedStr(width, value); };
  std::wstring s = Text;
  // The index ties the table to the switch: the order of LogNamePlaceholders and the case numbers
  // must be changed together.
  for (size_t i = 0; i < std::size(LogNamePlaceholders); ++i) {
    const wchar_t* placeholder = LogNamePlaceholders[i];
    // Absent placeholders are skipped before their value is worked out, which spares needless
    // lookups of user, computer or drive label.
    if (TextPos(placeholder, s) == 0) continue;
    std::wstring value;
    switch (i) {
      case 0: value = padded(4, year) + L"-" + padded(2, month) + L"-" + padded(2, day); break;
      // The time is written without separators: 9:05:07 becomes "090507".
      case 1: value = padded(2, hour) + padded(2, minute) + padded(2, sec); break;
      case 2: value = YearAndWeekText(now); break;
      case 3: value = padded(4, year) + L"-" + padded(2, month); break;
      case 4: value = padded(4, year); break;
      case 5: value = GetCurrentUserName(); break;
      case 6: value = GetLocalComputerName(); break;
      case 7: value = Dest; break;
      case 8: value = ExtractFileDrive(Dest); break;
      default:
        if (IsVolumePath(Dest)) {
          std::wstring path = Dest, label;
          // The result 1 is vpResolved. No prompt is made, and a volume that is not found gives an
          // empty text, although its label is known from the path.
          if (ResolveVolumePath(path, label, false) == 1) value = label;
        } else {
          value = DriveLabel(Dest);
        }
    }
    // Each pass works on the result of the one before, so a placeholder that arrives inside Dest
    // is still replaced if its turn comes later in the table.
    s = ReplacePlaceholder(s, placeholder, value);
  }
  return s;
}

std::optional<std::wstring> ReadTaskLogName(const std::wstring& TaskFile) {
  std::wstring logName, dest, volume;
  int count = TaskFile::DefBackupCount;
  try {
    TUnicodeIniFile task = TUnicodeIniFile::CreateForRead(TaskFile);
    logName = task.ReadString(TaskFile::SectGlobal, TaskFile::LogName, L"");
    dest = task.ReadString(TaskFile::SectGlobal, TaskFile::Destination, L"");
    count = task.ReadInteger(TaskFile::SectGlobal, TaskFile::BackupCount, TaskFile::DefBackupCount);
    // The volume is that of the first directory section of the task.
    volume = task.ReadString(TaskFile::DirSection(0), TaskFile::Volume, L"");
  } catch (const Exception&) {
    // Nothing is returned for an unreadable file, as opposed to the empty text for a task that
    // names no log; callers can tell the two apart.
    return std::nullopt;
  }
  if (logName.empty()) return logName;
  // "D:\Tasks\Daily.ini" puts "Daily" in place of the task name.
  logName = ReplacePlaceholder(logName, TaskFile::TaskNamePlaceholder,
                               DeleteExtension(ExtractFileName(TaskFile)));
  // The destination is expanded only when the log name begins with it and its volume is there.
  // Otherwise dest goes on as written in the task file. The user is never asked for a medium here.
  if (TextPos(L"%dest%", logName) == 1 && IsVolumeAvailable(dest))
    dest = ExpandDestinationPlaceholders(ExpandVolumePath(dest, false), volume, count);
  return ReplaceLogPlaceholders(logName, dest);
}

std::wstring GetTaskLogName(const std::wstring& TaskFile) {
  if (!FileExists(TaskFile)) return DefaultLogName;
  const std::optional<std::wstring> logName = ReadTaskLogName(TaskFile);
  // An unreadable task and one without a log name end alike at this level.
  if (!logName || logName->empty()) return DefaultLogName;
  return IsFullPath(*logName) ? *logName : JoinPath(GetLogDirectory(), *logName);
}

// ---- drives and volumes ----

std::wstring DefaultDriveId() { return SameText(LanguageCode, L"de") ? L"Lw?" : L"Drv?"; }

// With the pattern "Drv?" the path "d:\data" gives "DrvD\", with "Disk" it gives "DiskD\";
// "\\srv\share" gives "srv\share\".
std::wstring DriveFolderName(const std::wstring& DriveId, const std::wstring& Path) {
  std::wstring folder;
  if (Path.size() >= 2 && Path[0] == L'\\' && Path[1] == L'\\') {
    folder = Path.substr(2);
  } else if (Path.find(L':') == std::wstring::npos) {
    folder = Path;
  } else {
    // Path holds a colon in this branch, so it has a first character; that character is taken as
    // the drive letter.
    const wchar_t letter = static_cast<wchar_t>(towupper(Path[0]));
    folder = DriveId;
    if (folder.find(L'?') == std::wstring::npos)
      folder += letter;
    else
      for (wchar_t& c : folder)
        if (c == L'?') c = letter;
  }
  return AddPathDelimiter(folder);
}

bool IsVolumePath(const std::wstring& Path) { return !Path.empty() && Path[0] == L':'; }

TVolumePathResult ResolveVolumePath(std::wstring& Path, std::wstring& VolumeName, bool Prompt,
                                    TUserReports& Reports) {
  // Cleared at once, so a label left from an earlier call is not taken for that of an ordinary
  // path.
  VolumeName.clear();
  if (Path.empty()) return vpNotFound;
  if (!IsVolumePath(Path)) return vpOrdinary;
  std::wstring rest = Path;
  // Works on a copy: the label is cut out, and what remains in rest is set behind the drive once
  // it is found.
  VolumeName = CutNextQuotedItem(rest, L'\\', L':');
  // A drive without a label is never the drive of a volume name.
  if (VolumeName.empty()) return vpNotFound;
  std::wstring drive;
  // Each retry searches the drives again, so a medium inserted meanwhile is found. The loop ends
  // on a match or on any answer other than retry.
  while (!FindDriveByLabel(VolumeName, 0, drive)) {
    if (!Prompt) return vpNotFound;
    const std::wstring msg = SafeFormat(LoadResString(L"Volume %s not found!"), {L"\"" + VolumeName + L"\""}) +
                             L"\r\n" + LoadResString(L"Please insert medium!");
    if (Reports.Report({.Kind = mdtConfirmRetry, .Text = msg, .Default = raRetry}) != raRetry) return vpNotFound;
  }
  // The only place where Path is changed; with every other result the caller still has its
  // original text.
  Path = drive + rest;
  return vpResolved;
}

std::wstring ExpandVolumePath(const std::wstring& Path, bool Prompt, TUserReports& Reports) {
  std::wstring path = Path, label;
  return ResolveVolumePath(path, label, Prompt, Reports) == vpResolved ? path : Path;
}

bool IsVolumeAvailable(const std::wstring& Path) {
  std::wstring path = Path, label;
  // An ordinary path that is not empty counts as available without a look at the disk.
  return ResolveVolumePath(path, label, false) != vpNotFound;
}

std::wstring ConvertToVolumePath(const std::wstring& Path, TUserReports& Reports) {
  // Converts in either direction, depending on what it is given; an empty result means that the
  // caller has nothing to put in place of Path.
  if (IsVolumePath(Path)) {
    std::wstring path = Path, label;
    return ResolveVolumePath(path, label, true, Reports) == vpResolved ? path : L"";
  }
  const std::wstring drive = ExtractFileDrive(Path);
  // Two characters are a drive letter and its colon; the longer drive part of a network share goes
  // on to the error.
  if (drive.size() == 2) {
    const std::wstring label = DriveLabel(drive + L"\\");
    // Keeps everything behind the colon: "E:\daily" on a drive labelled "Backup" becomes
    // ":Backup:\daily", which ResolveVolumePath can turn back.
    if (!label.empty()) return L":" + label + L":" + Path.substr(2);
  }
  // Zeroed first, so a failed GetCursorPos places the message at 0, 0 and not at a random point.
  POINT cursor{};
  GetCursorPos(&cursor);
  Reports.Report({.Kind = mdtError,
                  .Text = LoadResString(L"No volume name available for ") + drive,
                  .Default = raCancel,
                  .Place = TPoint(cursor.x, cursor.y)});
  return {};
}

// ---- exit codes ----

std::wstring ExitCodeText(uint32_t Code) {
  // WaitForProcess marks only the codes 1..255; any other code is the full one.
  const uint32_t unmarked = Code & ~ProcessExitMark;
  // The mark is removed only if a code from 1 to 255 remains: a marked 3 becomes 3, while a marked
  // value with more behind it is kept whole for the hexadecimal text.
  const uint32_t value = (Code & ProcessExitMark) && unmarked >= 1 && unmarked <= 255 ? unmarked : Code;
  static const wchar_t* const texts[] = {
      RN_(L"Task not found"),
      RN_(L"Destination path not found"),
      RN_(L"Source directory not found"),
      RN_(L"Errors during backup"),
      RN_(L"The backup was aborted by the user or due to an error"),
      RN_(L"Invalid task configuration")};
  // The table follows the numbering of the codes from 1, so code 3 takes texts[2]. A new text
  // needs its place in that order and a higher limit here.
  if (value >= 1 && value <= 6) return LoadResString(texts[value - 1]) + L"!";
  if (value > 255)
    return SafeFormat(LoadResString(L"Unexpected error (exit code 0x%.8x)"), {value}) + L"!";
  // Reached by 7 to 255 and by 0 too, so the function suits only runs that have failed.
  return LoadResString(L"Unexpected error") + L"!";
}

// ---- captions and about texts ----

std::wstring ProgramCaption(const std::wstring& Text, const std::wstring& FileName) {
  // With the text "Edit" and the file "D:\Tasks\daily.ini" the caption is the program name
  // followed by " - Edit [daily.ini]".
  std::wstring s = ProgramDisplayName();
  if (!Text.empty()) s += L" - " + Text;
  if (!FileName.empty()) s += L" [" + ExtractFileName(FileName) + L"]";
  return s;
}

std::wstring UserNameText() { return LoadResString(L"User name: ") + CurrentUserName; }

std::wstring BitnessText() { return kProcess64 ? L" - 64-bit" : L" - 32-bit"; }

std::wstring ProgramNameVersion(int Parts) {
  std::wstring s = ProgramDisplayName() + BitnessText();
  // With Parts at 0 or below, the version and its parentheses are left out.
  if (Parts > 0) s += L" (" + GetProgramVersion(Parts, L"0.0.0.0") + L")";
  return s;
}

std::wstring AboutLineText() {
  // ProductYears ends with its own blank.
  return L"\u00A9 " + TrimRight(ProductYears) + L" " + kMakerName;
}

std::wstring AboutText() { return AboutLineText() + L"\r\n" + LoadResString(kMakerAddress); }

std::wstring ProgramInfoText(const std::wstring& PackageExe, const std::wstring& DateText, int Parts) {
  std::wstring s = ProgramDisplayName() + BitnessText() + L" (" + LoadResString(L"Version") + L" " +
                   ProgramVersionInfo.Version + L") - " + DateText + L"\r\n" + AboutText();
  TFileVersionInfo package;
  // A package without readable version data is passed over silently, and the text ends after the
  // about lines.
  if (!PackageExe.empty() && ReadFileVersionInfo(PackageExe, package)) {
    // The bitness shown for the package is that of the running process; it is not read from
    // PackageExe.
    s += L"\r\n" + LoadResString(L"Part of program package:") + L"\r\n" + package.InternalName + BitnessText();
    if (Parts > 0) s += L" (" + FormatVersionText(package.Version, Parts) + L")";
  }
  return s;
}

int CompareDateTimeStr(const std::wstring& S1, const std::wstring& S2) {
  TDateTime d1 = 0, d2 = 0;
  // Set back to 0 after a failure, so that nothing a failed parse may have left is compared. Two
  // unreadable texts are therefore equal, and one sorts before any date with a positive day
  // number.
  if (!TryStrToDateTime(S1, d1)) d1 = 0;
  if (!TryStrToDateTime(S2, d2)) d2 = 0;
  return d1 < d2 ? -1 : d1 > d2 ? 1 : 0;
}
