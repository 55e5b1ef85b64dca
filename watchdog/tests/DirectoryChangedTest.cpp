/*
 * Runs a table of task settings through the core's change handler and checks which file names end
 * up waiting for backup. Each row becomes a task file in a fresh temporary folder, is loaded as an
 * enabled task, and has its changes fed in one by one, in order, since a later change can undo an
 * earlier one. The handler is called directly, so no watch thread or message loop takes part and
 * the result can be compared straight after the last call. The log lines and the file counter are
 * checked against the same row.
 */
#include "watchdog/tests/WatchdogTestSupport.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace wdtest;

namespace {

struct TChange {
  TWatchAction Action;
  std::wstring Name;
  // Counts tasks from 1, so 1 reaches Tasks[0], the only task here; with 0, 2 or -1 nothing may
  // become pending.
  int Id = 1;
};

struct TChangeCase {
  const char* Name;
  std::vector<TKey> Keys;  // of the task file; {src} is expanded
  std::vector<TChange> Changes;
  // Compared element by element, so it must be written in the sorted order of the list, not in
  // order of arrival: x.log, sub\y.LOG, report.pdf is expected back as report.pdf, sub\y.LOG,
  // x.log.
  std::vector<std::wstring> Pending;
  std::vector<std::wstring> Folders = {};  // made in the monitored folder first
  // Null means that the changes must log nothing at all.
  const wchar_t* Logged = nullptr;          // the one log line holds this
};

const TWatchAction Add = waAdded, Mod = waModified, Del = waRemoved, Old = waRenamedOld, New = waRenamedNew;

// Rows pair names that pass with near misses: for "txt,doc", b.DOC is taken because case is
// ignored, while c.docx and the extensionless Makefile are not. In the undecidable row, (a+)+b can
// split a run of 24 a's in millions of ways before failing, so the matcher gives up and the name
// is kept. There xc matches c$ and is left out, y.txt matches nothing and stays, and two undecided
// names still give one log line.
const std::vector<TChangeCase>& ChangeCases() {
  static const std::vector<TChangeCase> cases = {
      {"extension list, included",
       {{L"Dir", L"BackupMode", L"0"}, {L"Dir", L"Include", L"txt,doc"}},
       {{Add, L"a.txt"}, {Mod, L"b.DOC"}, {Add, L"c.docx"}, {Add, L"Makefile"}},
       {L"a.txt", L"b.DOC"}},
      {"extension list, excluded",
       {{L"Dir", L"BackupMode", L"1"}, {L"Dir", L"Exclude", L"tmp"}},
       {{Add, L"a.tmp"}, {Add, L"b.txt"}, {Add, L"Makefile"}},
       {L"b.txt", L"Makefile"}},
      {"empty Include takes nothing", {{L"Dir", L"BackupMode", L"0"}}, {{Add, L"a.txt"}, {Add, L"Makefile"}}, {}},
      {"file filter",
       {{L"Dir", L"BackupMode", L"1"}, {L"Dir", L"Filter", L"*.log|report*"}, {L"Dir", L"FilterMode", L"1"}},
       {{Add, L"x.log"}, {Add, L"sub\\y.LOG"}, {Add, L"report.pdf"}, {Add, L"notes.txt"}},
       {L"report.pdf", L"sub\\y.LOG", L"x.log"}},
      {"sub-folder list, included",
       {{L"Dir", L"BackupMode", L"1"}, {L"Dir", L"IncludeDirs", L"1"}, {L"Dir", L"SubCount", L"1"},
        {L"Dir", L"SubDir000", L"keep"}},
       {{Add, L"keep\\a.txt"}, {Add, L"keep\\deep\\b.txt"}, {Add, L"other\\c.txt"}, {Add, L"d.txt"}},
       {L"keep\\a.txt", L"keep\\deep\\b.txt"}},
      {"sub-folder list, excluded",
       {{L"Dir", L"BackupMode", L"1"}, {L"Dir", L"IncludeDirs", L"0"}, {L"Dir", L"SubCount", L"1"},
        {L"Dir", L"SubDir000", L"skip\\"}},
       {{Add, L"skip\\a.txt"}, {Add, L"other\\b.txt"}, {Add, L"c.txt"}},
       {L"c.txt", L"other\\b.txt"}},
      {"folder filter on any part, excluded",
       {{L"Dir", L"BackupMode", L"1"}, {L"Dir", L"DirFilter", L"cache,tmp*"}},
       {{Add, L"a\\cache\\x.txt"}, {Add, L"tmp1\\y.txt"}, {Add, L"a\\b\\z.txt"}, {Add, L"top.txt"}},
       {L"a\\b\\z.txt", L"top.txt"}},
      {"folder filter on any part, included",
       {{L"Dir", L"BackupMode", L"1"}, {L"Dir", L"IncludeDirs", L"1"}, {L"Dir", L"DirFilter", L"#^doc"}},
       {{Add, L"x\\docs\\a.txt"}, {Add, L"documents\\b.txt"}, {Add, L"x\\y\\c.txt"}, {Add, L"top.txt"}},
       {L"documents\\b.txt", L"x\\docs\\a.txt"}},
      {"folders are ignored",
       {{L"Dir", L"BackupMode", L"1"}},
       {{Add, L"made"}, {Mod, L"made\\inner"}, {New, L"made"}},
       {},
       {L"made", L"made\\inner"}},
      {"change, then delete or rename away",
       {{L"Dir", L"BackupMode", L"1"}},
       {{Add, L"a.txt"}, {Mod, L"a.txt"}, {Del, L"a.txt"}, {Add, L"b.txt"}, {Old, L"B.TXT"}, {New, L"c.txt"}},
       {L"c.txt"}},
      {"a deleted folder keeps its files",
       {{L"Dir", L"BackupMode", L"1"}},
       {{Add, L"d\\1.txt"}, {Add, L"d\\2.txt"}, {Del, L"d"}},
       {L"d\\1.txt", L"d\\2.txt"}},
      {"ids out of range",
       {{L"Dir", L"BackupMode", L"1"}},
       {{Add, L"a.txt", 0}, {Add, L"b.txt", 2}, {Add, L"c.txt", -1}},
       {}},
      {"names below the destination",
       {{L"Dir", L"BackupMode", L"1"}, {L"", L"Destination", L"{src}\\Backup"}},
       {{Add, L"backup\\DrvC\\x.txt"}, {Add, L"Backup2\\y.txt"}, {Add, L"z.txt"}},
       {L"Backup2\\y.txt", L"z.txt"}},
      {"names below an hourly destination",
       {{L"Dir", L"BackupMode", L"1"}, {L"", L"Destination", L"{src}\\h%hour%\\copies"}},
       {{Add, L"h07\\copies\\x.txt"}, {Add, L"h07\\other\\y.txt"}, {Add, L"h7\\copies\\z.txt"}},
       {L"h07\\other\\y.txt", L"h7\\copies\\z.txt"}},
      {"an expression that cannot decide takes the name, logged once",
       {{L"Dir", L"BackupMode", L"1"}, {L"Dir", L"Filter", L"(a+)+b|c$"}, {L"Dir", L"FilterMode", L"2"},
        {L"Dir", L"Regular", L"1"}},
       {{Add, std::wstring(24, L'a') + L"c"}, {Add, L"xc"}, {Add, L"y.txt"}, {Add, std::wstring(25, L'a') + L"c"}},
       {std::wstring(25, L'a') + L"c", std::wstring(24, L'a') + L"c", L"y.txt"},
       {},
       L"cannot decide"},
  };
  return cases;
}

class DirectoryChanged : public testing::TestWithParam<TChangeCase> {};

TEST_P(DirectoryChanged, Pending) {
  const TChangeCase& c = GetParam();
  TempDir tmp;
  const std::wstring src = tmp / L"src";
  CreateDirectoryW(src.c_str(), nullptr);
  // CreateDirectoryW makes one level only, so a row must list a parent before its child, as with
  // made and made\inner. Other rows' names never exist on disk.
  for (const std::wstring& folder : c.Folders) CreateDirectoryW((src + L"\\" + folder).c_str(), nullptr);
  std::vector<TKey> keys;
  // The temporary path is known only at run time, so a row writes {src}\Backup to place its
  // destination inside the monitored folder.
  for (const TKey& k : c.Keys) keys.push_back({k.Section, k.Key, Expand(k.Value, {{L"src", src}})});
  WriteTaskFile(tmp / L"t.buj", src, tmp / L"dest", keys);
  TCoreFixture f(tmp.Path());
  // An assertion, because the steps below index Tasks[0] and need a monitored task.
  ASSERT_EQ(f.Add(tmp / L"t.buj", src).MonStatus, mtEnabled) << testing::PrintToString(f.Lines);

  // Lines logged while the task was being added are not the row's concern; only those from here on
  // are counted.
  const size_t before = f.Lines.size();
  for (const TChange& ch : c.Changes) f.Core.DirectoryChanged(nullptr, ch.Id, ch.Action, ch.Name);
  EXPECT_EQ(Items(f.Core.Tasks[0]->FileList), c.Pending);
  const std::vector<std::wstring> logged(f.Lines.begin() + static_cast<std::ptrdiff_t>(before), f.Lines.end());
  if (c.Logged) {
    // Must stop the test on failure, since logged[0] is read next.
    ASSERT_EQ(logged.size(), 1u) << testing::PrintToString(logged);
    EXPECT_NE(logged[0].find(c.Logged), std::wstring::npos) << testing::PrintToString(logged);
  } else {
    EXPECT_TRUE(logged.empty()) << testing::PrintToString(logged);
  }
  // The counter has to follow removals too: a.txt deleted and b.txt renamed away leave just c.txt,
  // so 1.
  EXPECT_EQ(f.Core.FileCount, static_cast<int>(c.Pending.size()));
}

INSTANTIATE_TEST_SUITE_P(Watchdog, DirectoryChanged, testing::ValuesIn(ChangeCases()),
                         [](const testing::TestParamInfo<TChangeCase>& I) {
                           std::string s;
                           // Test names may hold only letters, digits and underscores, so "file
                           // filter" becomes file_filter. Names must also be unique, so two rows
                           // may not differ in punctuation alone. The cast keeps a negative char
                           // from reaching isalnum, where it would be undefined.
                           for (const char* p = I.param.Name; *p; ++p)
                             s += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return s;
                         });

}  // namespace
