#include "platform/rtl/Win.h"
#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/WinExecute.h"
#include "platform/rtl/DateTime.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestDrive.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using testsupport::FileExists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

const wchar_t kKey[] = L"Software\\Velmora6";

void SetRegString(HKEY Root, REGSAM View, const wchar_t* Name, const std::wstring& Value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(Root, kKey, 0, nullptr, 0, KEY_WRITE | View, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                 static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void DeleteRegKey(HKEY Root, REGSAM View) { RegDeleteKeyExW(Root, kKey, View, 0); }

// The suite's globals as a program sets them, restored after each test.
class SuiteGlobals : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = MainProgramSettings;
    folder_ = SettingsFolder;
    ini_ = MainIniFile;
    config_ = ConfigFile;
    program_ = ProgramPath;
    language_ = LanguageCode;
    format_ = FormatSettings;
  }
  void TearDown() override {
    MainProgramSettings = settings_;
    SettingsFolder = folder_;
    MainIniFile = ini_;
    ConfigFile = config_;
    ProgramPath = program_;
    LanguageCode = language_;
    FormatSettings = format_;
  }
  static void At(int Y, int M, int D, int H, int N, int S) {
    TDateTime t = EncodeDateTime(Y, M, D, H, N, S, 0);
    SetClock([t] { return t; });
  }

 private:
  TQvSettings settings_;
  std::wstring folder_, ini_, config_, program_, language_;
  TFormatSettings format_;
  testsupport::TScopedHook clock_{SetClock, TClockFunc()};
};

void WriteIni(const std::wstring& File,
              std::initializer_list<std::tuple<std::wstring, std::wstring, std::wstring>> Values) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(File, true);
  for (const auto& [section, key, value] : Values) ini.WriteString(section, key, value);
  ini.UpdateFile();
}

std::wstring AppData() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"APPDATA", buf, MAX_PATH);
  return std::wstring(buf, n);
}

}  // namespace

// ---- main program and settings ----

TEST_F(SuiteGlobals, FindMainProgramSearchOrder) {
  TempDir prog, reg64, reg32, cur;
  for (const TempDir* d : {&prog, &reg64, &reg32, &cur}) WriteBytes(*d / L"Velmora.exe", "MZ");
  wchar_t oldDir[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, oldDir);
  SetCurrentDirectoryW(cur.Path().c_str());
  ProgramPath = prog.Path() + L"\\";
  SetRegString(HKEY_LOCAL_MACHINE, 0, L"Program", reg64 / L"Velmora.exe");
  SetRegString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"Program", reg32 / L"Velmora.exe");

  // Beside the program first.
  EXPECT_EQ(FindMainProgram(), prog / L"Velmora.exe");
  // Then the registry value of the process's own view.
  DeleteFileW((prog / L"Velmora.exe").c_str());
  EXPECT_EQ(FindMainProgram(), reg64 / L"Velmora.exe");
  // The other (32-bit) view when that value is empty, or names no file.
  SetRegString(HKEY_LOCAL_MACHINE, 0, L"Program", L"");
  EXPECT_EQ(FindMainProgram(), reg32 / L"Velmora.exe");
  SetRegString(HKEY_LOCAL_MACHINE, 0, L"Program", reg64 / L"missing\\Velmora.exe");
  EXPECT_EQ(FindMainProgram(), reg32 / L"Velmora.exe");
  // The current folder last, as a full name.
  DeleteFileW((reg32 / L"Velmora.exe").c_str());
  EXPECT_EQ(FindMainProgram(), cur / L"Velmora.exe");
  DeleteFileW((cur / L"Velmora.exe").c_str());
  EXPECT_EQ(FindMainProgram(), L"");

  DeleteRegKey(HKEY_LOCAL_MACHINE, 0);
  DeleteRegKey(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
  SetCurrentDirectoryW(oldDir);
}

TEST_F(SuiteGlobals, SettingsCopiedFromAppDataAndLegacyFolder) {
  const std::wstring dataDir = AppData() + L"\\Velmora6";
  CreateDirectoryW(dataDir.c_str(), nullptr);
  const std::wstring name = L"suite-test-" + std::to_wstring(GetCurrentProcessId()) + L".ini";
  const std::wstring source = dataDir + L"\\" + name;
  TempDir tmp;
  const std::wstring dest = tmp / name;

  // No source: nothing to copy.
  EXPECT_FALSE(CopySettingsFromAppData(dest));
  WriteBytes(source, "from appdata");
  // The copy fails (its folder is missing): not reported as success.
  EXPECT_FALSE(CopySettingsFromAppData(tmp / L"missing\\" + name));
  EXPECT_TRUE(CopySettingsFromAppData(dest));
  EXPECT_EQ(ReadBytes(dest), "from appdata");
  // An existing file is kept.
  WriteBytes(dest, "own");
  EXPECT_FALSE(CopySettingsFromAppData(dest));
  EXPECT_EQ(ReadBytes(dest), "own");
  // The source itself (any spelling of it).
  EXPECT_TRUE(CopySettingsFromAppData(source));
  DeleteFileW(source.c_str());

  // The previous version's folder.
  TempDir base;
  CreateDirectoryW((base / L"Velmora5").c_str(), nullptr);
  WriteBytes(base / L"Velmora5\\" + name, "legacy");
  const std::wstring other = tmp / L"other.ini";
  WriteBytes(base / L"Velmora5\\other.ini", "legacy other");
  CopyLegacySettingsFile(base.Path(), tmp / L"new\\..\\" + name);  // exists: kept
  EXPECT_EQ(ReadBytes(dest), "own");
  CopyLegacySettingsFile(base.Path(), other);
  EXPECT_EQ(ReadBytes(other), "legacy other");
  CopyLegacySettingsFile(base.Path(), tmp / L"none.ini");  // no source: nothing
  EXPECT_FALSE(FileExists(tmp / L"none.ini"));
}

TEST_F(SuiteGlobals, MainProgramSettingsAndLogFolder) {
  TempDir folder;
  WriteIni(folder / L"Velmora.ini", {{L"Config", L"JobDir", L"D:\\Tasks"},
                                     {L"Config", L"ProtDir", L"D:\\Logs"},
                                     {L"Config", L"DriveId", L"Disk?"},
                                     {L"Config", L"NoCompress", L"zip,7z"},
                                     {L"Printer", L"Printer", L"Office"},
                                     {L"Printer", L"LeftMargin", L"250"},
                                     {L"Printer", L"FontStyle", L"3"},
                                     {L"Printer", L"Orientation", L"7"}});
  WriteIni(folder / L"Velmora.cfg", {{L"Config", L"DarkMode", L"1"}});
  ConfigFile = folder / L"Velmora.cfg";

  InitSuiteSettings(folder.Path());
  EXPECT_EQ(SettingsFolder, folder.Path());
  EXPECT_EQ(MainIniFile, folder / L"Velmora.ini");
  EXPECT_EQ(CurrentUserName, GetCurrentUserName());
  const TQvSettings& s = MainProgramSettings;
  EXPECT_EQ(s.Directories.TaskDir, L"D:\\Tasks");
  EXPECT_EQ(s.Directories.LogDir, L"D:\\Logs");
  EXPECT_EQ(s.OtherSettings.DefDriveId, L"Disk?");
  EXPECT_EQ(s.CopySettings.NoCompress, L"zip,7z");
  EXPECT_TRUE(s.ViewSettings.DarkMode);
  EXPECT_EQ(s.PrinterSettings.PrtName, L"Office");
  EXPECT_EQ(s.PrinterSettings.Margins, TRect(250, 150, 100, 150));
  EXPECT_EQ(s.PrinterSettings.FontName, L"Courier New");
  EXPECT_EQ(s.PrinterSettings.FontStyle, fsBold | fsItalic);
  EXPECT_EQ(s.PrinterSettings.Orientation, poPortrait);
  EXPECT_EQ(GetLogDirectory(), L"D:\\Logs\\");

  // Without a log folder: the settings folder.
  WriteIni(folder / L"Velmora.ini", {{L"Config", L"JobDir", L"D:\\Tasks"}});
  LanguageCode = L"de";
  InitSuiteSettings(folder.Path() + L"\\");
  EXPECT_EQ(MainProgramSettings.OtherSettings.DefDriveId, L"Lw?");
  EXPECT_EQ(GetLogDirectory(), folder.Path() + L"\\");

  // A relative settings folder lies in the application data, not beside it.
  InitSuiteSettings(L"Velmora6\\");
  EXPECT_EQ(SettingsFolder, AppData() + L"\\Velmora6\\");
  EXPECT_EQ(MainIniFile, AppData() + L"\\Velmora6\\Velmora.ini");
  MainProgramSettings = TQvSettings();
  SettingsFolder = L"Velmora6";
  EXPECT_EQ(GetLogDirectory(), AppData() + L"\\Velmora6\\");
  SettingsFolder.clear();
  EXPECT_EQ(GetLogDirectory(), AppData());

  // A file that is no INI file at all gives the defaults.
  WriteBytes(folder / L"Velmora.ini", std::string("\xFF\xFE\x00", 3));
  LanguageCode = L"en";
  TQvSettings d = ReadMainProgramSettings(folder / L"Velmora.ini", folder / L"missing.cfg");
  EXPECT_EQ(d.OtherSettings.DefDriveId, L"Drv?");
  EXPECT_EQ(d.Directories.LogDir, L"");
  EXPECT_FALSE(d.ViewSettings.DarkMode);
  EXPECT_EQ(d.PrinterSettings.Margins, TRect(200, 150, 100, 150));
}

// ---- task logs ----

TEST_F(SuiteGlobals, TaskLogNames) {
  At(2021, 1, 8, 14, 5, 6);
  TempDir tmp;
  MainProgramSettings.Directories.LogDir = tmp / L"logs";
  SetEnvironmentVariableW(L"SUITE_TEST_SUB", L"envsub");
  struct {
    std::wstring logName, dest, count;
    std::wstring expected;
  } cases[] = {
      {L"", L"", L"", L""},  // no log name: the default
      {L"%TaskName%.log", L"", L"", tmp / L"logs\\Weekly Set.log"},
      {L"C:\\Prot\\%taskname%-%date%_%time%.txt", L"", L"",
       L"C:\\Prot\\Weekly Set-2021-01-08_140506.txt"},
      {L"%yaw%\\%yam%\\%year%.log", L"", L"", tmp / L"logs\\2021-01\\2021-01\\2021.log"},
      // %dest% at the beginning: the destination's placeholders are expanded
      // with the task's cycle counter.
      {L"%dest%\\bu.log", L"E:\\Backup\\%year%-%v#3%", L"5", L"E:\\Backup\\2021-2\\bu.log"},
      {L"%dest%\\bu.log", L"E:\\Backup\\%v#3%", L"", L"E:\\Backup\\1\\bu.log"},
      {L"%dest%\\bu.log", L"E:\\%volume%\\%evar(SUITE_TEST_SUB)%", L"", L"E:\\Vol7\\envsub\\bu.log"},
      // Elsewhere in the name %dest% is taken as written; %drive% too.
      {L"x-%drive%.log", L"\\\\srv\\share\\bu", L"", tmp / L"logs\\x-\\\\srv\\share.log"},
  };
  for (const auto& c : cases) {
    const std::wstring task = tmp / L"Weekly Set.buj";
    WriteIni(task, {{L"Global", L"LogName", c.logName},
                    {L"Global", L"Destination", c.dest},
                    {L"Global", L"BackupCount", c.count},
                    {L"Dir000", L"Volume", L"Vol7"}});
    EXPECT_EQ(GetTaskLogName(task), c.expected) << c.logName << " | " << c.dest;
  }
  EXPECT_EQ(GetTaskLogName(tmp / L"missing.buj"), L"");
  EXPECT_EQ(GetTaskLogName(L""), L"");
  SetEnvironmentVariableW(L"SUITE_TEST_SUB", nullptr);

  // A relative log name without a log folder goes to the settings folder.
  MainProgramSettings.Directories.LogDir.clear();
  SettingsFolder = tmp.Path();
  WriteIni(tmp / L"t.buj", {{L"Global", L"LogName", L"t.log"}});
  EXPECT_EQ(GetTaskLogName(tmp / L"t.buj"), tmp / L"t.log");
}

// The main program names a week by the calendar year; only January's days in
// the previous year's last week count for that year. Its log is found on
// every day around the turn of the year, 53-week years included.
TEST_F(SuiteGlobals, TaskLogNamesAroundTheTurnOfTheYear) {
  TempDir tmp;
  const std::wstring task = tmp / L"turn.buj";
  WriteIni(task, {{L"Global", L"LogName", L"%dest%\\%yaw%.log"}, {L"Global", L"Destination", L"E:\\Bu\\%YAW%"}});
  const struct {
    int y, m, d;
    const wchar_t* yaw;
  } cases[] = {
      {2020, 12, 29, L"2020-53"}, {2020, 12, 30, L"2020-53"}, {2020, 12, 31, L"2020-53"}, {2021, 1, 1, L"2020-53"},
      {2021, 1, 2, L"2020-53"}, {2021, 1, 3, L"2020-53"}, {2021, 1, 4, L"2021-01"}, {2021, 12, 29, L"2021-52"},
      {2021, 12, 30, L"2021-52"}, {2021, 12, 31, L"2021-52"}, {2022, 1, 1, L"2021-52"}, {2022, 1, 2, L"2021-52"},
      {2022, 1, 3, L"2022-01"}, {2022, 1, 4, L"2022-01"}, {2025, 12, 29, L"2025-01"}, {2025, 12, 30, L"2025-01"},
      {2025, 12, 31, L"2025-01"}, {2026, 1, 1, L"2026-01"}, {2026, 1, 2, L"2026-01"}, {2026, 1, 3, L"2026-01"},
      {2026, 1, 4, L"2026-01"}, {2026, 12, 29, L"2026-53"}, {2026, 12, 30, L"2026-53"}, {2026, 12, 31, L"2026-53"},
      {2027, 1, 1, L"2026-53"}, {2027, 1, 2, L"2026-53"}, {2027, 1, 3, L"2026-53"}, {2027, 1, 4, L"2027-01"},
  };
  for (const auto& c : cases) {
    At(c.y, c.m, c.d, 23, 59, 59);
    const std::wstring yaw = c.yaw;
    EXPECT_EQ(GetTaskLogName(task), L"E:\\Bu\\" + yaw + L"\\" + yaw + L".log") << c.y << "-" << c.m << "-" << c.d;
  }
}

// Hostile task files and main-program INI files as the suite reads them:
// each read ends with a bounded result (or the default) and leaves the file
// as it was. The settings class's own tables cover the file layer; these
// rows are about what the readers make of the values: counts, counter
// lengths, placeholder floods.
TEST_F(SuiteGlobals, HostileTaskAndMainProgramFiles) {
  At(2021, 1, 8, 14, 5, 6);
  TempDir tmp;
  MainProgramSettings.Directories.LogDir = tmp / L"logs";
  auto utf16be = [](const std::string& Ascii) {
    std::string s;
    for (char c : Ascii) s += std::string{'\0', c};
    return s;
  };
  auto task = [](const std::string& Count, const std::string& Dest) {
    return "[Global]\r\nLogName=%dest%\\bu.log\r\nBackupCount=" + Count + "\r\nDestination=" + Dest + "\r\n\r\n";
  };
  const struct {
    const char* Name;
    std::string Bytes;
    std::wstring LogName;
  } tasks[] = {
      {"UTF-16BE without mark", utf16be("[Global]\r\nLogName=%taskname%.log\r\n"), tmp / L"logs\\hostile.log"},
      {"largest count", task("2147483647", "E:\\Bu\\%v#3%"), L"E:\\Bu\\1\\bu.log"},
      {"negative count: no counters", task("-2147483648", "E:\\Bu\\%v#3%"), L"E:\\Bu\\%v#3%\\bu.log"},
      {"count that is no integer", task("99999999999999999999", "E:\\Bu\\%v#3%"), L"E:\\Bu\\1\\bu.log"},
      {"hostile cycle lengths", task("5", "E:\\%d#-2147483648%\\%w#$7FFFFFFF%\\%m#-1%"), L"E:\\8\\001\\1\\bu.log"},
      {"a flood of %", task("1", "E:\\" + std::string(1 << 18, '%')),
       L"E:\\" + std::wstring(1 << 18, L'%') + L"\\bu.log"},
      {"NULs only", std::string(4096, '\0'), L""},
      {"an unclosed section name", "[Global\r\nLogName=x.log\r\n", L""},
  };
  const std::wstring file = tmp / L"hostile.buj";
  for (const auto& c : tasks) {
    SCOPED_TRACE(c.Name);
    WriteBytes(file, c.Bytes);
    EXPECT_TRUE(GetTaskLogName(file) == c.LogName);
    EXPECT_TRUE(ReadBytes(file) == c.Bytes);
  }
  // A log name of 200,000 placeholders: each replaced.
  std::string flood = "[Global]\r\nLogName=";
  for (int i = 0; i < 200000; ++i) flood += "%year%";
  WriteBytes(file, flood + "\r\n");
  EXPECT_EQ(GetTaskLogName(file).size(), (tmp / L"logs\\").size() + 200000u * 4);

  LanguageCode = L"en";
  const struct {
    const char* Name;
    std::string Bytes;
    std::wstring LogDir;
    int LeftMargin, FontSize;
  } inis[] = {
      {"UTF-16BE without mark", utf16be("[Config]\r\nProtDir=D:\\Logs\r\n"), L"D:\\Logs", 200, 10},
      {"extreme numbers", "[Printer]\r\nLeftMargin=-2147483648\r\nFontSize=99999999999\r\nOrientation=2147483647\r\n",
       L"", -2147483647 - 1, 10},
      {"NULs only", std::string(4096, '\0'), L"", 200, 10},
  };
  const std::wstring ini = tmp / L"Velmora.ini";
  for (const auto& c : inis) {
    SCOPED_TRACE(c.Name);
    WriteBytes(ini, c.Bytes);
    const TQvSettings s = ReadMainProgramSettings(ini, L"");
    EXPECT_TRUE(s.Directories.LogDir == c.LogDir);
    EXPECT_EQ(s.PrinterSettings.Margins.Left, c.LeftMargin);
    EXPECT_EQ(s.PrinterSettings.FontSize, c.FontSize);
    EXPECT_EQ(s.PrinterSettings.Orientation, poPortrait);
    EXPECT_EQ(s.OtherSettings.DefDriveId, L"Drv?");
    EXPECT_TRUE(ReadBytes(ini) == c.Bytes);
  }
}

TEST(QvUtils, DestinationPlaceholders) {
  SetEnvironmentVariableW(L"SUITE_TEST_A", L"alpha");
  SetEnvironmentVariableW(L"SUITE_TEST_EMPTY", nullptr);
  struct {
    std::wstring dest, volume;
    std::wstring expected;
  } cases[] = {
      {L"X:\\%VOLUME%\\%volume%", L"Disk", L"X:\\Disk\\Disk"},
      {L"X:\\%evar(SUITE_TEST_A)%\\%EVAR(suite_test_a)%", L"", L"X:\\alpha\\alpha"},
      // Unknown or empty variables stay; pairs are taken from the left.
      {L"X:\\%evar(SUITE_TEST_EMPTY)%", L"", L"X:\\%evar(SUITE_TEST_EMPTY)%"},
      {L"X:\\%a%evar(SUITE_TEST_A)%", L"", L"X:\\%a%evar(SUITE_TEST_A)%"},
      {L"X:\\%evar()%", L"", L"X:\\%evar()%"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandDestinationPlaceholders(c.dest, c.volume, 0), c.expected) << c.dest;
  SetEnvironmentVariableW(L"SUITE_TEST_A", nullptr);
}

// ---- drives and volumes ----

TEST_F(SuiteGlobals, VolumePathsOnLabelledDrives) {
  std::vector<wchar_t> letters = testsupport::FreeDriveLetters(4);
  ASSERT_EQ(letters.size(), 4u);
  TempDir a, b, c, late;
  testsupport::TDriveListRefresh refresh;
  // letters[2] < letters[1]: the lower letter is found first.
  testsupport::TTestDrive first(letters[2], a.Path(), L"QvBackup");
  testsupport::TTestDrive second(letters[1], b.Path(), L"QVBACKUP");
  testsupport::TTestDrive unlabelled(letters[0], c.Path(), nullptr);
  ASSERT_TRUE(first.Defined() && second.Defined() && unlabelled.Defined());

  // The questions the helpers ask, recorded as the default reports: a retry
  // question asks for a medium, an error reports at a place. Answers: no
  // retry unless a test says otherwise.
  struct TAsking : testsupport::TRecorder {
    std::function<TReportAnswer()> RetryAnswer = [] { return raNo; };
    TReportAnswer Report(const TUserReport& R) override {
      TRecorder::Report(R);
      return R.Kind == mdtConfirmRetry ? RetryAnswer() : raNone;
    }
  } asked;
  testsupport::TScopedHook questions(SetDefaultReports, &asked);
  std::vector<TUserReport>& boxes = asked.Reports;

  // Resolving: the first drive with the label, ignoring case.
  std::wstring path = L":qvbackup:\\daily\\x", label;
  EXPECT_EQ(ResolveVolumePath(path, label, false), vpResolved);
  EXPECT_EQ(path, first.Root() + L"daily\\x");
  EXPECT_EQ(label, L"qvbackup");
  path = L"C:\\plain";
  EXPECT_EQ(ResolveVolumePath(path, label, true), vpOrdinary);
  EXPECT_EQ(path, L"C:\\plain");
  path.clear();
  EXPECT_EQ(ResolveVolumePath(path, label, true), vpNotFound);
  // An empty label never picks a drive without label (and asks nothing).
  path = L"::\\x";
  EXPECT_EQ(ResolveVolumePath(path, label, true), vpNotFound);
  EXPECT_EQ(path, L"::\\x");
  EXPECT_TRUE(boxes.empty());

  EXPECT_EQ(ExpandVolumePath(L":QvBackup:", false), first.Root());
  EXPECT_EQ(ExpandVolumePath(L":Nowhere:\\x", false), L":Nowhere:\\x");
  EXPECT_TRUE(IsVolumeAvailable(L":QVBackup:\\x"));
  EXPECT_TRUE(IsVolumeAvailable(L"relative"));
  EXPECT_FALSE(IsVolumeAvailable(L":Nowhere:\\x"));
  EXPECT_FALSE(IsVolumeAvailable(L""));
  EXPECT_TRUE(boxes.empty());

  // Converting: a labelled drive gives its volume path; a drive without
  // label gives an error box and nothing (never "::\x").
  EXPECT_EQ(ConvertToVolumePath(second.Root() + L"dir\\sub"), L":QVBACKUP:\\dir\\sub");
  EXPECT_EQ(ConvertToVolumePath(unlabelled.Root() + L"x"), L"");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Kind, mdtError);
  EXPECT_EQ(boxes[0].Text, std::wstring(L"No volume name available for ") + letters[0] + L":");
  EXPECT_EQ(ConvertToVolumePath(L"\\\\srv\\share\\x"), L"");
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(ConvertToVolumePath(L":QvBackup:\\y"), first.Root() + L"y");

  // A missing volume is asked for: the medium arrives before Retry.
  boxes.clear();
  std::unique_ptr<testsupport::TTestDrive> arrived;
  asked.RetryAnswer = [&] {
    if (boxes.size() == 2)  // the first retry finds it still missing
      arrived = std::make_unique<testsupport::TTestDrive>(letters[3], late.Path(), L"QvLate");
    return raRetry;
  };
  EXPECT_EQ(ConvertToVolumePath(L":QvLate:\\week"), std::wstring(1, letters[3]) + L":\\week");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Kind, mdtConfirmRetry);
  EXPECT_EQ(boxes[0].Text, L"Volume \"QvLate\" not found!\r\nPlease insert medium!");
  // No retry gives up: nothing, and the path is kept.
  boxes.clear();
  asked.RetryAnswer = [] { return raNo; };
  path = L":Nowhere:\\x";
  EXPECT_EQ(ResolveVolumePath(path, label, true), vpNotFound);
  EXPECT_EQ(path, L":Nowhere:\\x");
  EXPECT_EQ(boxes.size(), 1u);
  // A caller's own reports are asked instead of the default ones.
  testsupport::TRecorder own;
  own.Answer({raRetry, raRetry, raCancel});
  EXPECT_EQ(ResolveVolumePath(path, label, true, own), vpNotFound);
  EXPECT_EQ(own.Reports.size(), 3u);
  EXPECT_EQ(boxes.size(), 1u);
  arrived.reset();

  // Log names: %volume% of a volume path or of a drive's label; %dest% with
  // a volume path is resolved.
  EXPECT_EQ(ReplaceLogPlaceholders(L"%volume%|%drive%", L":qvbackup:\\x"), L"qvbackup|");
  EXPECT_EQ(ReplaceLogPlaceholders(L"%volume%|%drive%", second.Root() + L"x"),
            std::wstring(L"QVBACKUP|") + letters[1] + L":");
  EXPECT_EQ(ReplaceLogPlaceholders(L"[%volume%]", unlabelled.Root()), L"[]");
  EXPECT_EQ(ReplaceLogPlaceholders(L"[%volume%]", L":Nowhere:\\x"), L"[]");
  At(2021, 1, 8, 14, 5, 6);
  TempDir tmp;
  WriteIni(tmp / L"v.buj", {{L"Global", L"LogName", L"%dest%\\%volume%.log"},
                            {L"Global", L"Destination", L":QvBackup:\\%year%"}});
  EXPECT_EQ(GetTaskLogName(tmp / L"v.buj"), first.Root() + L"2021\\QvBackup.log");
  EXPECT_EQ(boxes.size(), 1u);
}

TEST(QvUtils, DriveFolderNames) {
  struct {
    std::wstring id, path, expected;
  } cases[] = {
      {L"Drv?", L"d:\\data", L"DrvD\\"},
      {L"Drv", L"d:", L"DrvD\\"},
      {L"?-Lw?", L"c:\\", L"C-LwC\\"},
      {L"Drv?", L"\\\\srv\\share\\x", L"srv\\share\\x\\"},
      {L"Drv?", L"\\\\srv\\share", L"srv\\share\\"},
      {L"Drv?", L"relative\\dir", L"relative\\dir\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(DriveFolderName(c.id, c.path), c.expected) << c.id << " " << c.path;
}

// ---- options, exit codes and texts ----

TEST(QvUtils, OptionStrings) {
  EXPECT_EQ(FormatOption(L"hide"), L" /hide");
  EXPECT_EQ(FormatOptionValue(L"ini", L"C:\\My Files\\a.ini"), L" \"/ini:C:\\My Files\\a.ini\"");
  EXPECT_EQ(FormatOptionValue(L"prompt", L"wait"), L" /prompt:wait");
  EXPECT_EQ(FormatOptionInt(L"wait", 7), L" /wait:7");
  EXPECT_EQ(FormatOptionInt(L"delay", -1), L" /delay:-1");
  const std::wstring ordinals[] = {L"no ", L"1st ", L"2nd ", L"3rd ", L"4th ", L"11th ", L"23th "};
  const int numbers[] = {0, 1, 2, 3, 4, 11, 23};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(OrdinalText(numbers[i]), ordinals[i]);
}

TEST(QvUtils, ExitCodeTexts) {
  struct {
    uint32_t code;
    std::wstring text;
  } cases[] = {
      {0, L"Unexpected error!"},
      {1, L"Task not found!"},
      {2, L"Destination path not found!"},
      {3, L"Source directory not found!"},
      {4, L"Errors during backup!"},
      {5, L"The backup was aborted by the user or due to an error!"},
      {6, L"Invalid task configuration!"},
      {7, L"Unexpected error!"},
      {255, L"Unexpected error!"},
      // As WaitForProcess marks them.
      {ProcessExitMark | 3, L"Source directory not found!"},
      {ProcessExitMark | 255, L"Unexpected error!"},
      // A code that is none of the main program's: its full value, with the
      // bit of the mark where the code itself has it.
      {256, L"Unexpected error (exit code 0x00000100)!"},
      {0xC0000005, L"Unexpected error (exit code 0xC0000005)!"},
      {0xE06D7363, L"Unexpected error (exit code 0xE06D7363)!"},
      {0xFFFFFFFF, L"Unexpected error (exit code 0xFFFFFFFF)!"},
      {ProcessExitMark | 256, L"Unexpected error (exit code 0x20000100)!"},
      {ProcessExitMark, L"Unexpected error (exit code 0x20000000)!"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExitCodeText(c.code), c.text) << std::hex << c.code;
}

TEST_F(SuiteGlobals, DateTimeFormatsFromLocaleValues) {
  struct {
    std::wstring itime, idate;
    std::wstring picker, shortTime, longTime, pickerDate;
  } cases[] = {
      {L"1", L"0", L"HH:mm", L"hh:nn", L"hh:nn:ss", L"MM/dd/yyyy"},
      {L"0", L"1", L"hh:mm tt", L"hh:nn am/pm", L"hh:nn:ss am/pm", L"dd.MM.yyyy"},
      {L"1", L"2", L"HH:mm", L"hh:nn", L"hh:nn:ss", L"yyyy-MM-dd"},
      {L"x", L"x", L"HH:mm", L"hh:nn", L"hh:nn:ss", L"yyyy-MM-dd"},
      {L"", L"7", L"HH:mm", L"hh:nn", L"hh:nn:ss", L"yyyy-MM-dd"},
  };
  for (const auto& c : cases) {
    SetDateTimeFormats(c.itime, c.idate);
    EXPECT_EQ(PickerTimeFormat, c.picker) << c.itime;
    EXPECT_EQ(ShortTimeFormat, c.shortTime) << c.itime;
    EXPECT_EQ(LongTimeFormat, c.longTime) << c.itime;
    EXPECT_EQ(PickerDateFormat, c.pickerDate) << c.idate;
    EXPECT_EQ(DateFormat, c.pickerDate) << c.idate;
  }
  InitDateTimeFormats();
}

TEST_F(SuiteGlobals, CaptionsAndComparisons) {
  TFileVersionInfo saved = ProgramVersionInfo;
  ProgramVersionInfo.InternalName = L"Tellvane";
  ProgramVersionInfo.Version = L"4.6.1.0";
  EXPECT_EQ(ProgramCaption(L"", L""), L"Tellvane");
  EXPECT_EQ(ProgramCaption(L"Backup", L"C:\\Tasks\\My task.fwj"), L"Tellvane - Backup [My task.fwj]");
  EXPECT_EQ(BitnessText(), L" - 64-bit");
  EXPECT_EQ(AboutLineText(), L"\u00A9 " + ProductYears + L"Quillstone Software");
  const std::wstring info = ProgramInfoText(L"", L"2025-05-01", 3);
  EXPECT_EQ(info, L"Tellvane - 64-bit (Version 4.6.1.0) - 2025-05-01\r\n" + AboutText());
  // The package line: a file with a version block.
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring package = std::wstring(system) + L"\\kernel32.dll";
  TFileVersionInfo pkg;
  ASSERT_TRUE(ReadFileVersionInfo(package, pkg));
  EXPECT_EQ(ProgramInfoText(package, L"d", 0), L"Tellvane - 64-bit (Version 4.6.1.0) - d\r\n" + AboutText() +
                                                   L"\r\nPart of program package:\r\n" + pkg.InternalName +
                                                   L" - 64-bit");
  ProgramVersionInfo = saved;

  ProgramPath = L"C:\\nowhere\\";
  EXPECT_EQ(HelpFileName(), L"C:\\nowhere\\qve-help.chm");
  {
    // A missing help file is said, not opened.
    testsupport::TRecorder reports;
    ShowHelpTopic(L"qv-qvre.html", reports);
    EXPECT_EQ(reports.TakeTexts(), std::vector<std::wstring>{L"Help file \"C:\\nowhere\\qve-help.chm\" not found!"});
  }
  const std::wstring savedUser = CurrentUserName;
  CurrentUserName = L"anna";
  EXPECT_EQ(UserNameText(), L"User name: anna");
  CurrentUserName = savedUser;
  std::wstring appPath, documents, programFiles;
  GetStandardPaths(appPath, documents, programFiles);
  EXPECT_EQ(appPath, AppData() + L"\\Velmora6\\");
  EXPECT_EQ(programFiles, GetProgramFilesDir() + L"\\");
  EXPECT_EQ(documents.back(), L'\\');

  FormatSettings.DateSeparator = L'.';
  FormatSettings.ShortDateFormat = L"dd.mm.yyyy";
  FormatSettings.TimeSeparator = L':';
  struct {
    std::wstring a, b;
    int expected;
  } cases[] = {
      {L"01.02.2024 10:00:00", L"01.02.2024 09:59:59", 1},
      {L"31.12.2023", L"01.01.2024", -1},
      {L"01.02.2024 10:00", L"01.02.2024 10:00:00", 0},
      {L"Not yet run", L"30.12.1899", 0},  // no date-time counts as 0
      {L"Not yet run", L"01.01.2000", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareDateTimeStr(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

// The sets of the settings records keep the bits that settings files hold.
TEST(QvUtils, SettingsSetsKeepTheirStoredBits) {
  struct {
    unsigned bits, stored;
  } cases[] = {
      {TFontStyles(fsBold).Bits(), 1},
      {TFontStyles(fsItalic).Bits(), 2},
      {TFontStyles(fsUnderline).Bits(), 4},
      {TFontStyles(fsStrikeOut).Bits(), 8},
      {TWindowActions(waDefPos).Bits(), 1},
      {TWindowActions(waChangeSize).Bits(), 2},
      {TWindowActions(waToolTips).Bits(), 4},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].bits, cases[i].stored) << i;
  static_assert(sizeof(TFontStyles) == 1 && sizeof(TWindowActions) == 1);
}
