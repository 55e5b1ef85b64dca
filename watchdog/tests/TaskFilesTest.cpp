/*
 * Checks how backup task files are judged and loaded. Most cases come from a table: its keys are
 * written over a minimal task file, CheckTaskFile judges the file by itself, and then a core loads
 * it for one watched folder, giving a result, log lines and a filled TMonTask. The two answers are
 * expected separately because they can differ in both directions. The remaining tests cover the
 * source list, numbered names, damaged files and the text that explains the rules.
 */
#include "watchdog/tests/WatchdogTestSupport.h"
#include "watchdog/MonTasks.h"
#include <gmock/gmock.h>
#include <cctype>
#include <gtest/gtest.h>

using namespace wdtest;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// With fsMissing the file is never written; with fsLocked it is written and then held open so that
// nobody else can read it.
enum TFileState { fsPresent, fsMissing, fsLocked };

// The table fills these fields by position, so their order matters, and rows may leave off the
// trailing fields that have defaults.
struct TTaskCase {
  // Also becomes part of the test's name, where everything but letters and digits turns into "_".
  // Names must still differ after that.
  const char* Name;
  std::vector<TKey> Keys;  // {src}, {SRC}, {dest}, {other} are expanded
  TTaskCheck Check;
  // A row expecting anything but tlLoaded must also give Log, because the test expands it without
  // checking for null.
  TTaskLoad Load;
  // The log line of a failed load ({task}, {src} expanded), or a check of
  // the loaded task.
  const wchar_t* Log = nullptr;
  // Runs after the general checks; null means that those are enough.
  std::function<void(const TMonTask&)> Expect = nullptr;
  TFileState State = fsPresent;
  const wchar_t* Dir = L"{src}";  // the folder the core watches
};

// When the mode is fmOff the text is not compared, so Text has no effect in those calls.
void Filter(const TTextFilter& F, TFilterMode Mode, bool Regular, const std::wstring& Text) {
  EXPECT_EQ(F.Mode(), Mode);
  EXPECT_EQ(F.Regular(), Regular);
  if (Mode != fmOff) {
    EXPECT_EQ(F.Filter(), Text);
  }
}

// The table is built on the first call and then kept, so it is complete whenever the suite's
// registration asks for it during start-up.
const std::vector<TTaskCase>& TaskCases() {
  // Each row changes only the keys it names. Several rows fix how keys combine: CompressAsZip
  // counts only together with Compress (1 and 1 give 2, 0 and 1 give 0), and "#" as NoCompTypes
  // means an empty list while an empty value means the core's. In DirFilter commas become "|", a
  // leading "#" marks a regular expression, and "##a" is the plain text "#a".
  static const std::vector<TTaskCase> cases = {
      {"usable, defaults", {}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) {
         // The file holds just a destination, a count and one source here. "Drv?" is set by
         // TCoreFixture and "jpg,png" by the test body, so both values show the fallback to the
         // core when the file has no such key.
         EXPECT_EQ(T.DestMode, 0);
         EXPECT_EQ(T.DrvId, L"Drv?");  // the core's
         EXPECT_EQ(T.Compress, 0);
         EXPECT_EQ(T.NoCompCommaText, L"jpg,png");  // the core's
         EXPECT_TRUE(T.MonFilter.IncludeExts);
         EXPECT_EQ(T.MonFilter.ExtList.Count(), 0);
         Filter(T.MonFilter.FileFilter, fmOff, false, L"*");
         EXPECT_EQ(T.MonFilter.SubDirFilter.Mode(), fmOff);
         EXPECT_EQ(T.MonStatus, mtEnabled);
       }},
      {"FtpBackup", {{L"", L"FtpBackup", L"1"}}, tcRulesNotMet, tlLoaded},
      {"DestMode 2", {{L"", L"DestMode", L"2"}}, tcRulesNotMet, tlLoaded},
      {"DestMode 1: no drive folders", {{L"", L"DestMode", L"1"}, {L"", L"DriveId", L"X?"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) {
         // The row also gives a DriveId, "X?", and still expects an empty one: in this mode the
         // key is ignored.
         EXPECT_EQ(T.DestMode, 1);
         EXPECT_EQ(T.DrvId, L"");
       }},
      {"the task's DriveId", {{L"", L"DriveId", L"Disk-?"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { EXPECT_EQ(T.DrvId, L"Disk-?"); }},
      {"Encrypt", {{L"", L"Encrypt", L"1"}}, tcRulesNotMet, tlLoaded},
      {"%date%", {{L"", L"Destination", L"{dest}\\%date%"}}, tcRulesNotMet, tlLoaded},
      {"%hour% alone", {{L"", L"Destination", L"{dest}\\%HOUR%"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { EXPECT_THAT(T.DestDir, testing::EndsWith(L"\\%HOUR%\\")); }},
      {"%hour% beside %date%", {{L"", L"Destination", L"{dest}\\%hour%%date%"}}, tcRulesNotMet, tlLoaded},
      {"one % is no placeholder", {{L"", L"Destination", L"{dest}\\100%"}}, tcUsable, tlLoaded},
      {"empty destination", {{L"", L"Destination", L""}}, tcRelativeDestination, tlLoaded},
      {"relative destination", {{L"", L"Destination", L"backup\\here"}}, tcRelativeDestination, tlLoaded},
      {"volume destination", {{L"", L"Destination", L":Backup:\\daily"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { EXPECT_EQ(T.DestDir, L":Backup:\\daily\\"); }},
      {"no sources", {{L"", L"DirCount", L"0"}}, tcRulesNotMet, tlInvalid, L"Directory \"{src}\" not specified in {task}!"},
      {"missing file", {}, tcNotFound, tlInvalid, L"Task not found: {task}", nullptr, fsMissing},
      {"unreadable file", {}, tcUnreadable, tlInvalid, L"{task}: ", nullptr, fsLocked},
      {"folder in other letter case", {{L"Dir", L"Source", L"{SRC}"}}, tcUsable, tlLoaded},
      {"folder not listed", {{L"Dir", L"Source", L"{other}"}}, tcUsable, tlInvalid, L"Directory \"{src}\" not specified in {task}!"},
      {"folder missing",
       {{L"Dir", L"Source", L"{src}\\gone"}},
       tcUsable, tlInvalid, L"Directory \"{src}\\gone\" not found!", nullptr, fsPresent, L"{src}\\gone"},
      {"NoCompTypes #", {{L"", L"NoCompTypes", L"#"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { EXPECT_EQ(T.NoCompCommaText, L""); }},
      {"NoCompTypes empty", {{L"", L"NoCompTypes", L""}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { EXPECT_EQ(T.NoCompCommaText, L"jpg,png"); }},
      {"NoCompTypes list", {{L"", L"NoCompTypes", L"raw,iso"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { EXPECT_EQ(T.NoCompCommaText, L"raw,iso"); }},
      {"Compress 0, CompressAsZip 1", {{L"", L"Compress", L"0"}, {L"", L"CompressAsZip", L"1"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { EXPECT_EQ(T.Compress, 0); }},
      {"Compress 1", {{L"", L"Compress", L"1"}}, tcUsable, tlLoaded, nullptr, [](const TMonTask& T) { EXPECT_EQ(T.Compress, 1); }},
      {"Compress 1, CompressAsZip 1", {{L"", L"Compress", L"1"}, {L"", L"CompressAsZip", L"1"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { EXPECT_EQ(T.Compress, 2); }},
      {"DirFilter empty", {{L"Dir", L"DirFilter", L""}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { EXPECT_EQ(T.MonFilter.SubDirFilter.Mode(), fmOff); }},
      {"DirFilter a,b", {{L"Dir", L"DirFilter", L"a,b"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { Filter(T.MonFilter.SubDirFilter, fmInclude, false, L"a|b"); }},
      {"DirFilter #^x.*$ (a comma too)", {{L"Dir", L"DirFilter", L"#^x.*$,^y$"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { Filter(T.MonFilter.SubDirFilter, fmInclude, true, L"^x.*$|^y$"); }},
      {"DirFilter ##a", {{L"Dir", L"DirFilter", L"##a"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { Filter(T.MonFilter.SubDirFilter, fmInclude, false, L"#a"); }},
      {"SubDir entries",
       {{L"Dir", L"IncludeDirs", L"1"},
        {L"Dir", L"SubCount", L"5"},
        {L"Dir", L"SubDir000", L"\"My Files\""},
        {L"Dir", L"SubDir001", L"{src}\\full"},
        {L"Dir", L"SubDir002", L"\\rooted"},
        {L"Dir", L"SubDir004", L"plain\\deep"}},
       tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) {
         // A count of 5 covers SubDir000 to SubDir004. The quotes around the first entry are
         // removed, the full path and the rooted path are dropped, and the missing SubDir003 does
         // not end the reading, so two entries remain.
         EXPECT_TRUE(T.MonFilter.IncludeSubDirs);
         EXPECT_THAT(Items(T.MonFilter.SubDirList), ElementsAre(L"My Files", L"plain\\deep"));
       }},
      // Counts from a damaged file: only the entries there are read.
      {"SubCount 2^31 - 1",
       {{L"Dir", L"SubCount", L"2147483647"}, {L"Dir", L"SubDir000", L"a"}, {L"Dir", L"SubDir999", L"b"}},
       tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { EXPECT_THAT(Items(T.MonFilter.SubDirList), ElementsAre(L"a", L"b")); }},
      {"section Dir2147483646", {{L"", L"DirCount", L"2147483647"}, {L"Dir2147483646", L"Source", L"{other}"}},
       tcUsable, tlLoaded},
      {"folder in section Dir2147483646",
       {{L"", L"DirCount", L"2147483647"}, {L"Dir2147483646", L"Source", L"{src}"}, {L"Dir", L"Source", L"{other}"},
        {L"Dir2147483646", L"Include", L"txt"}},
       tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { EXPECT_THAT(Items(T.MonFilter.ExtList), ElementsAre(L"txt")); }},
      {"*.* filter", {{L"Dir", L"Filter", L"*.*"}, {L"Dir", L"FilterMode", L"1"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { Filter(T.MonFilter.FileFilter, fmOff, false, L"*"); }},
      {"*.* as an expression",
       {{L"Dir", L"Filter", L"*.*"}, {L"Dir", L"FilterMode", L"1"}, {L"Dir", L"Regular", L"1"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { Filter(T.MonFilter.FileFilter, fmInclude, true, L"."); }},
      {"mask filter", {{L"Dir", L"Filter", L"*.txt|a*"}, {L"Dir", L"FilterMode", L"2"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { Filter(T.MonFilter.FileFilter, fmExclude, false, L"*.txt|a*.*"); }},
      {"invalid mask", {{L"Dir", L"Filter", L"[z-a]"}, {L"Dir", L"FilterMode", L"1"}}, tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) { Filter(T.MonFilter.FileFilter, fmOff, false, L""); }},
      {"extensions", {{L"Dir", L"BackupMode", L"1"}, {L"Dir", L"Include", L"txt"}, {L"Dir", L"Exclude", L"tmp,BAK"}},
       tcUsable, tlLoaded, nullptr,
       [](const TMonTask& T) {
         // BackupMode 1 turns the list into one of excluded types: Exclude is read, Include with
         // its "txt" is ignored, and the result is sorted.
         EXPECT_FALSE(T.MonFilter.IncludeExts);
         EXPECT_THAT(Items(T.MonFilter.ExtList), ElementsAre(L"BAK", L"tmp"));
       }},
  };
  return cases;
}

// Only carries the table row; each run builds its files and its core in the test body.
class TaskFiles : public testing::TestWithParam<TTaskCase> {};

TEST_P(TaskFiles, CheckAndLoad) {
  const TTaskCase& c = GetParam();
  // Declared first and so destroyed last: the core further down has its settings and log paths in
  // this folder.
  TempDir tmp;
  const std::wstring src = tmp / L"Source Dir", other = tmp / L"other", dest = tmp / L"dest";
  const std::wstring task = tmp / L"task.buj";
  // Only the source folders are created. The destination stays missing, and the usable rows show
  // that neither the check nor the load needs it.
  CreateDirectoryW(src.c_str(), nullptr);
  CreateDirectoryW(other.c_str(), nullptr);
  // Names are matched with their letter case, so {src} and {SRC} are two variables: the folder as
  // created and the same path in capitals.
  const std::vector<std::pair<std::wstring, std::wstring>> vars = {
      {L"src", src}, {L"SRC", AnsiUpperCase(src)}, {L"other", other}, {L"dest", dest}, {L"task", task}};
  std::vector<TKey> keys;
  for (const TKey& k : c.Keys) keys.push_back({k.Section, k.Key, Expand(k.Value, vars)});
  // The row's keys are written after the standard ones, so a row can overwrite Destination,
  // DirCount or Source.
  if (c.State != fsMissing) WriteTaskFile(task, src, dest, keys);
  HANDLE lock = INVALID_HANDLE_VALUE;
  // Share mode 0 makes every further attempt to open the file fail while this handle is open. The
  // file must already have been written, since OPEN_EXISTING creates nothing.
  if (c.State == fsLocked)
    lock = CreateFileW(task.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);

  TStringList sources;
  EXPECT_EQ(CheckTaskFile(task, &sources), c.Check);

  TCoreFixture f(tmp.Path());
  // Must be set before Add, which loads the settings and takes this list for tasks that have none
  // of their own.
  f.Core.NoCompress = L"jpg,png";
  TMonTask& t = f.Add(task, Expand(c.Dir, vars));
  // The lock has to last through both the check and the load. It is released before the
  // assertions, since a failing ASSERT leaves the function at once and would keep the handle open.
  if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
  // This can disagree with the check above: with FtpBackup the rules are not met yet the task
  // loads, while a usable file is refused if it does not list the watched folder.
  EXPECT_EQ(f.Result, c.Load);
  if (c.Load != 0) {
    EXPECT_EQ(t.MonStatus, mtInvalid);
    // Exactly one line is allowed per failure, and the assertion also protects the access to the
    // first line. Only its start is compared, so a row can leave the rest open, as the one for the
    // unreadable file does after "{task}: ".
    ASSERT_EQ(f.Lines.size(), 1u);
    EXPECT_THAT(f.Lines[0], testing::StartsWith(Expand(c.Log, vars)));
  } else {
    EXPECT_THAT(f.Lines, IsEmpty());
    EXPECT_EQ(t.MonStatus, mtEnabled);
  }
  if (c.Expect) c.Expect(t);
}

INSTANTIATE_TEST_SUITE_P(Watchdog, TaskFiles, testing::ValuesIn(TaskCases()),
                         [](const testing::TestParamInfo<TTaskCase>& I) {
                           std::string s;
                           // Test names may hold only letters, digits and "_", so "DestMode 2"
                           // becomes "DestMode_2". The cast is needed because isalnum is undefined
                           // for negative char values.
                           for (const char* p = I.param.Name; *p; ++p) s += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return s;
                         });

// The sources of a task for "Add directory": the existing folders, each
// with its index; sections past the last one are never asked for.
TEST(TaskFiles, SourceList) {
  TempDir tmp;
  const std::wstring a = tmp / L"a", b = tmp / L"b";
  CreateDirectoryW(a.c_str(), nullptr);
  CreateDirectoryW(b.c_str(), nullptr);
  const std::wstring task = tmp / L"t.buj";
  // The file has Dir000 with a, Dir001 with a folder that does not exist, no Dir002, and Dir003
  // with b. Trying every number up to the two billion claimed would take far too long.
  WriteTaskFile(task, a, tmp / L"dest",
                {{L"", L"DirCount", L"2000000000"},
                 {L"Dir001", L"Source", tmp / L"missing"},
                 {L"Dir003", L"Source", b}});
  TStringList list;
  EXPECT_EQ(CheckTaskFile(task, &list), tcUsable);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], a);
  // The section's number is stored in the pointer itself and must never be dereferenced. It can
  // differ from the position in the list: b is entry 1 but comes from section 3.
  EXPECT_EQ(list.Objects(0), reinterpret_cast<void*>(0));
  EXPECT_EQ(list[1], b);
  EXPECT_EQ(list.Objects(1), reinterpret_cast<void*>(3));
}

// Numbered names count only in the form Numbered writes, in any letter case.
TEST(TaskFiles, NumberedNames) {
  // The number has at least three digits and is padded with zeros only up to three: 12 is "012",
  // so "File12" and "File0012" both give -1. The largest int, 2147483647, is still accepted and
  // one more is not. Signs, hex, blanks and digits of other scripts are refused, as is any other
  // prefix.
  const struct {
    const wchar_t* Name;
    int Index;
  } cases[] = {
      {L"File000", 0},       {L"file012", 12},        {L"FILE1234", 1234},      {L"File2147483647", 2147483647},
      {L"File0012", -1},     {L"File12", -1},         {L"File2147483648", -1},  {L"File99999999999", -1},
      {L"File-01", -1},      {L"File$1F", -1},        {L"File 01", -1},         {L"File01 ", -1},
      {L"Fil001", -1},       {L"Files001", -1},       {L"File\u0661\u0662\u0663", -1}, {L"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberedIndex(c.Name, L"File"), c.Index) << WideToUtf8(c.Name);
}

// Damaged and foreign task files, as the watchdog reads them: each is read
// at once, usable, or refused with a log line that says why.
TEST(TaskFiles, HostileFiles) {
  TempDir tmp;
  // The folder's name has a letter outside ASCII, so decoding the bytes wrongly would give a path
  // that no longer matches src.
  const std::wstring src = tmp / L"Quelle \u00e4", dest = tmp / L"dest", task = tmp / L"task.buj";
  CreateDirectoryW(src.c_str(), nullptr);
  const std::wstring text =
      L"[Global]\r\nDestination=" + dest + L"\r\nDirCount=1\r\n[Dir000]\r\nSource=" + src + L"\r\nInclude=txt\r\n";
  const std::string bigEndian = BigEndian(text);
  // Built by length, because a literal "\0" would be appended as an empty string.
  const std::string nul(1, '\0');
  const std::string noise = Noise(4096);
  const struct {
    const char* Name;
    std::string Bytes;
    TTaskCheck Check;
    TTaskLoad Load;
  } cases[] = {
      {"UTF-8 without byte-order mark", WideToUtf8(text), tcUsable, tlLoaded},
      {"UTF-16BE", bigEndian, tcUsable, tlLoaded},
      {"NULs after the values", WideToUtf8(text) + nul + nul + "\r\n" + nul, tcUsable, tlLoaded},
      {"noise without a section", noise, tcUnreadable, tlInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::WriteBytes(task, c.Bytes);
    TStringList sources;
    EXPECT_EQ(CheckTaskFile(task, &sources), c.Check);
    // A new core for each case, so that lines and results of the case before cannot count.
    TCoreFixture f(tmp.Path());
    const TMonTask& t = f.Add(task, src);
    EXPECT_EQ(f.Result, c.Load);
    if (c.Load == tlLoaded) {
      EXPECT_THAT(Items(sources), ElementsAre(src));
      EXPECT_THAT(Items(t.MonFilter.ExtList), ElementsAre(L"txt"));
      EXPECT_THAT(f.Lines, IsEmpty());
    } else {
      ASSERT_EQ(f.Lines.size(), 1u);
      EXPECT_THAT(f.Lines[0], testing::HasSubstr(task));
    }
    // Neither the check nor the load may change the file, not even a damaged one, so its bytes
    // must be the same as before.
    EXPECT_EQ(testsupport::ReadBytes(task), c.Bytes);
  }
}

// The whole text is compared, including the line breaks and the quoted path. Its conditions match
// rows that expect tcRulesNotMet, such as FtpBackup, Encrypt and %date%.
TEST(TaskFiles, RuleText) {
  EXPECT_EQ(TaskRuleText(L"C:\\t.buj"),
            L"The backup task \"C:\\t.buj\" has invalid settings!\r\n"
            L"The following conditions must be met for Sentrel:\r\n"
            L"Backup method: Separate files - Separate directories for drives\r\n"
            L"or Original full directory structure,\r\n"
            L"no FTP, no encryption, no placeholders");
}

}  // namespace
