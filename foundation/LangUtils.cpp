/*
 * Works out the configuration file and the language at program start. StartLanguage first sets a
 * default ConfigFile, then registers the text domains and calls GetLanguageCode. That calls
 * ReadStartOptions, which may move ConfigFile by command-line options and takes the language from
 * the options or from the file at its final place. If neither names one, Windows is asked. The
 * result is kept in LanguageCode and activated, so ConfigFile can be relied on after StartLanguage
 * has returned.
 */
#include "platform/rtl/Win.h"
#include "foundation/LangUtils.h"
#include "foundation/InitProg.h"
#include "foundation/StringUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/CmdLine.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <iterator>

std::wstring LanguageCode;
const wchar_t RuntimeTextDomain[] = L"rtl";
TGetLanguageId GetUILanguageId = &GetUserDefaultUILanguage;
TGetLanguageId GetUserLanguageId = &GetUserDefaultLangID;

namespace {

// Primary language number -> ISO 639-1 code.
const struct {
  // Low ten bits of a LANGID. Numbers without a row, such as 13, end up as "en" in LangIdToCode.
  unsigned short Primary;
  const wchar_t* Code;
} kLanguageCodes[] = {
    {1, L"ar"},   {2, L"bg"},   {3, L"ca"},   {4, L"zh"},   {5, L"cs"},   {6, L"da"},
    {7, L"de"},   {8, L"el"},   {9, L"en"},   {10, L"es"},  {11, L"fi"},  {12, L"fr"},
    {14, L"hu"},  {15, L"is"},  {16, L"it"},  {17, L"ja"},  {18, L"ko"},  {19, L"nl"},
    {20, L"no"},  {21, L"pl"},  {22, L"pt"},  {23, L"rm"},  {24, L"ro"},  {25, L"ru"},
    {26, L"hr"},  {27, L"sk"},  {28, L"sq"},  {29, L"sv"},  {30, L"th"},  {31, L"tr"},
    {32, L"ur"},  {33, L"id"},  {34, L"uk"},  {35, L"be"},  {36, L"sl"},  {37, L"et"},
    {38, L"lv"},  {39, L"lt"},  {41, L"fa"},  {42, L"vi"},  {43, L"hy"},  {47, L"mk"},
    {48, L"st"},  {51, L"ve"},  {52, L"xh"},  {53, L"zu"},  {54, L"af"},  {55, L"ka"},
    {56, L"fo"},  {57, L"hi"},  {58, L"mt"},  {59, L"se"},  {60, L"ga"},  {63, L"kk"},
    {64, L"ky"},  {65, L"sw"},  {66, L"tk"},  {67, L"uz"},  {68, L"tt"},  {70, L"pa"},
    {72, L"or"},  {73, L"ta"},  {79, L"sa"},  {80, L"mn"},  {81, L"bo"},  {82, L"cy"},
    {84, L"lo"},  {86, L"gl"},  {97, L"ne"},  {98, L"fy"},  {99, L"ps"},  {106, L"yo"},
    {110, L"lb"}, {114, L"om"}, {119, L"so"}, {120, L"ii"}, {128, L"ug"}, {129, L"mi"},
    {131, L"co"}, {136, L"wo"}, {145, L"gd"}, {146, L"ku"},
};
// Adding or removing a row needs this count changed too, or the build stops.
static_assert(std::size(kLanguageCodes) == 82);

// A language code goes into a catalogue path: letters only, at most two;
// anything else is no language.
std::wstring ValidLanguage(const std::wstring& Value) {
  // The cut comes before the test: "de-AT" gives "de", "d1" gives an empty text, and a single
  // letter passes.
  std::wstring code = Value.substr(0, 2);
  bool letters = std::all_of(code.begin(), code.end(), [](wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
  });
  return letters ? code : std::wstring();
}

std::wstring FileNamePart(const std::wstring& Path) {
  return Path.substr(Path.find_last_of(L"\\:") + 1);
}

std::wstring FolderPart(const std::wstring& Path) {
  return Path.substr(0, Path.find_last_of(L"\\:") + 1);
}

std::wstring WithTrailingBackslash(const std::wstring& Folder) {
  // An empty folder stays empty; a backslash alone would mean the root of the current drive.
  return Folder.empty() || Folder.back() == L'\\' ? Folder : Folder + L"\\";
}

std::wstring WithExtension(const std::wstring& FileName, const std::wstring& Ext) {
  // Expects a bare file name: in a whole path, a dot in a folder name could be taken for the
  // extension.
  size_t dot = FileName.rfind(L'.');
  return (dot == std::wstring::npos ? FileName : FileName.substr(0, dot)) + Ext;
}

std::wstring FullPathName(const std::wstring& Path) {
  // The first call returns the size with the terminating null, the second the length without it: 5
  // and then 4 for "C:\a". The final resize therefore drops the null.
  DWORD n = GetFullPathNameW(Path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return Path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(Path.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

std::wstring ConfiguredLanguage(const std::wstring& FileName) {
  try {
    TMemIniFile ini(FileName);
    return Trim(ini.ReadString(L"Language", L"LangID", L"")).substr(0, 2);
  } catch (const std::exception&) {
    // A configuration file that cannot be read counts as one without a language, so start-up goes
    // on with the Windows language.
    return {};
  }
}

}  // namespace

bool IsFullPath(const std::wstring& Path) {
  return !Path.empty() && (Path[0] == L'\\' || Path.find(L':') != std::wstring::npos);
}

std::wstring ExpandEnvVars(const std::wstring& S) {
  if (S.find(L'%') == std::wstring::npos) return S;
  std::wstring out(S.size() + 256, L'\0');
  for (;;) {
    // The result counts the terminating null. When the buffer is too small it is the size needed,
    // so the loop grows the buffer and asks again, which also covers a variable that got longer in
    // between.
    DWORD n = ExpandEnvironmentStringsW(S.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (n == 0) return S;
    if (n <= out.size()) {
      out.resize(n - 1);
      return out;
    }
    out.resize(n);
  }
}

std::wstring LangIdToCode(LANGID LangId) {
  // The bits above hold the regional variant: 0x0407 and 0x0C07 both give 7 and so "de".
  const unsigned primary = LangId & 0x3FF;
  for (const auto& row : kLanguageCodes)
    if (row.Primary == primary) return row.Code;
  return L"en";
}

std::wstring ReadStartOptions(const std::vector<std::wstring>& Args) {
  std::wstring lang, iniValue;
  bool portable = false;
  for (const std::wstring& arg : Args) {
    if (arg.empty() || (arg[0] != L'/' && arg[0] != L'-')) continue;
    std::wstring option = arg.substr(1);
    if (ReadOptionValue(option, L"lang")) {
      // The last "lang" option wins, and an invalid one also clears an earlier valid one.
      lang = ValidLanguage(option);
    } else if (ReadOptionValue(option, L"ini")) {
      iniValue = ExpandEnvVars(option);
    } else if (option.find(L':') == std::wstring::npos && TextMatchesOption(option, L"portable")) {
      portable = true;
      // Stands in when no "ini" value is known yet; a later "ini" option replaces it, so the two
      // options may come in either order.
      if (iniValue.empty()) iniValue = ProgramPath;
    }
  }
  if (!iniValue.empty()) {
    // A folder alone keeps the file name: with ConfigFile "C:\Data\suite.cfg", the value "D:\x\"
    // gives "D:\x\suite.cfg". A plain "portable" also takes this way, since ProgramPath ends with
    // a backslash.
    if (iniValue.back() == L'\\') {
      ConfigFile = iniValue + FileNamePart(ConfigFile);
    } else {
      // With "portable" the value names the file too: "D:\x\my.ini" gives "D:\x\my.cfg". Without
      // it just the folder is used and the name of ConfigFile stays. Relative values start from
      // the program's folder when portable, otherwise from the current directory, or from
      // ConfigFile's folder if they name no folder.
      std::wstring name = portable ? WithExtension(FileNamePart(iniValue), L".cfg") : FileNamePart(ConfigFile);
      bool hasFolder = iniValue.find(L'\\') != std::wstring::npos;
      std::wstring folder;
      if (IsFullPath(iniValue))
        folder = FolderPart(iniValue);
      else if (portable)
        folder = hasFolder ? FolderPart(ProgramPath + iniValue) : ProgramPath;
      else
        folder = hasFolder ? FolderPart(FullPathName(iniValue)) : FolderPart(ConfigFile);
      ConfigFile = WithTrailingBackslash(folder) + name;
    }
  }
  // Read after ConfigFile was moved, so the language comes from the file the options chose.
  if (lang.empty()) lang = ValidLanguage(ConfiguredLanguage(ConfigFile));
  return lang;
}

std::wstring ReadStartOptions() { return ReadStartOptions(ProgramArguments()); }

std::wstring GetLanguageCode(const std::vector<std::wstring>& Args) {
  std::wstring lang = ReadStartOptions(Args);
  if (lang.empty()) {
    LANGID id = GetUILanguageId();
    if (id == 0) id = GetUserLanguageId();
    lang = LangIdToCode(id);
  }
  LanguageCode = lang;
  return lang;
}

std::wstring GetLanguageCode() { return GetLanguageCode(ProgramArguments()); }

void StartLanguage(const std::wstring& SettingsFolder, const std::wstring& ConfigName,
                   std::initializer_list<std::wstring> Domains) {
  const std::wstring name = ConfigName.empty() ? ProgramName + L".cfg" : ConfigName;
  const bool driveLetter = SettingsFolder.size() >= 2 && SettingsFolder[1] == L':' &&
                           ((SettingsFolder[0] >= L'a' && SettingsFolder[0] <= L'z') ||
                            (SettingsFolder[0] >= L'A' && SettingsFolder[0] <= L'Z'));
  // An empty SettingsFolder counts as relative and means the application-data folder itself.
  const bool relative = !driveLetter && !(!SettingsFolder.empty() && SettingsFolder[0] == L'\\');
  const std::wstring folder = relative ? GetAppDataFolder() + L"\\" + SettingsFolder : SettingsFolder;
  // Has to be set before GetLanguageCode runs, because the start options replace parts of this
  // path.
  ConfigFile = WithTrailingBackslash(folder) + name;
  for (const std::wstring& domain : Domains) AddDomainForResourceString(domain);
  UseLanguage(GetLanguageCode());
}
