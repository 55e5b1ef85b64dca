// The schedule editor's logic without its window: the check of the input,
// the list's changes, the weekday box's rule, the row texts and the
// settings file written on close.
#include "platform/rtl/Win.h"
#include "planner/ScheduleEditor.h"
#include "planner/tests/PlannerFixture.h"
#include "foundation/IniFileUtils.h"

#include <gtest/gtest.h>

using namespace plannertest;

namespace {

// Holds a list of two schedules that the tests address by index: 0 is Weekly, 2 cycles of 7 steps
// with the full backup on Wednesday, and 1 is Daily, 3 cycles of 4 steps without a weekday. The
// functions under test work on this list directly, so no form is needed; tests that need a
// settings file create it in the temporary folder.
class ScheduleEditor : public testing::Test {
 protected:
  ScheduleEditor() {
    // The task file has to exist, because the input check turns down a task whose file is missing.
    testsupport::WriteBytes(task_, "[Global]\r\n");
    list_ = {Schedule(L"Weekly", 2, 7, 3), Schedule(L"Daily", 3, 4, 0)};
  }

  // FirstDay runs from 1 for Monday to 7 for Sunday; 0 means no weekday. The progress fields stay
  // at their defaults.
  TSchedTask Schedule(const std::wstring& Name, int Cycles, int Steps, int FirstDay) {
    TSchedTask s;
    s.SName = Name;
    s.Task = task_;
    s.Cycles = Cycles;
    s.Steps = Steps;
    s.FirstDay = FirstDay;
    return s;
  }
  // What the editor's fields would hold. Both flags are off; tests that need them set them by
  // name.
  TScheduleEdit Edit(const std::wstring& Name, int Cycles, int Steps, int WeekDay) {
    return {Name, task_, Cycles, Steps, WeekDay, false, false};
  }

  testsupport::TempDir dir_;
  const std::wstring task_ = dir_ / L"Weekly task.buj";
  TSchedules list_;
};

std::vector<std::wstring> Names(const TSchedules& List) {
  std::vector<std::wstring> n;
  for (const TSchedTask& s : List) n.push_back(s.SName);
  return n;
}

}  // namespace

TEST_F(ScheduleEditor, CheckInput) {
  const std::wstring tooMany = L"The total number of steps exceeds the maximum of ";
  struct TCase {
    const char* What;
    TScheduleEdit E;
    // The row being replaced, or -1 when adding. That row is left out of the search for equal
    // names, so a schedule may keep its own.
    int AIndex;
    TInputCheck Result;
    std::wstring Message;
  };
  // The limit on cycles times steps depends on the steps. With 7 it is 693, so 99 x 7 passes and
  // 100 x 7 = 700 is blamed on the cycles. Otherwise it is 999: 111 x 9 passes and 100 x 10 = 1000
  // is blamed on the steps. In the last case the product wrapped to 32 bits would be -400 and seem
  // small enough, so it must be formed in a wider type.
  const TCase cases[] = {
      {"empty name", Edit(L"", 2, 7, 1), -1, icName, L"Please specify a name for this schedule!"},
      {"another row's name in other case", Edit(L"dAILY", 2, 7, 1), -1, icName,
       L"Please select a unique name for this schedule!"},
      {"another row's name on replacing", Edit(L"daily", 2, 7, 1), 0, icName,
       L"Please select a unique name for this schedule!"},
      {"the replaced row's own name", Edit(L"DAILY", 2, 7, 1), 1, icOk, L""},
      {"a new name", Edit(L"Monthly", 2, 4, 0), -1, icOk, L""},
      {"no task", {L"Monthly", L"", 2, 7, 1, false, false}, -1, icTask, L"Please select a valid backup task!"},
      {"missing task", {L"Monthly", dir_ / L"gone.buj", 2, 7, 1, false, false}, -1, icTask,
       L"Please select a valid backup task!"},
      {"99 x 7", Edit(L"M", 99, 7, 1), -1, icOk, L""},
      {"111 x 9", Edit(L"M", 111, 9, 0), -1, icOk, L""},
      {"100 x 7", Edit(L"M", 100, 7, 1), -1, icCycles, tooMany + L"693!"},
      {"100 x 10", Edit(L"M", 100, 10, 0), -1, icSteps, tooMany + L"999!"},
      {"7 steps without weekday", Edit(L"M", 2, 7, 0), -1, icWeekDay,
       L"Please select the weekday of the full backup!"},
      {"7 steps, weekday 8", Edit(L"M", 2, 7, 8), -1, icWeekDay, L"Please select the weekday of the full backup!"},
      {"0 cycles", Edit(L"M", 0, 4, 0), -1, icCycles, L"The number of cycles must lie between 1 and 499!"},
      {"500 cycles", Edit(L"M", 500, 2, 0), -1, icCycles, L"The number of cycles must lie between 1 and 499!"},
      {"499 cycles", Edit(L"M", 499, 2, 0), -1, icOk, L""},
      {"cycles times steps beyond 32 bits", Edit(L"M", 400, 2147483647, 0), -1, icSteps, tooMany + L"999!"},
  };
  for (const TCase& c : cases) {
    const TInputResult r = CheckScheduleInput(c.E, list_, c.AIndex);
    EXPECT_EQ(c.Result, r.Result) << c.What;
    EXPECT_EQ(c.Message, r.Message) << c.What;
  }
}

// A weekday belongs to schedules of exactly 7 steps. OfferedWeekday gives the day the editor keeps
// ready, and WeekdayForSteps decides whether it applies to the step count entered.
TEST_F(ScheduleEditor, WeekdayRule) {
  // A daily schedule shown, then turned weekly: Monday, never a blank.
  const TSchedTask daily = list_[1];
  EXPECT_EQ(0, ScheduleToEdit(daily).WeekDay);
  EXPECT_EQ(1, OfferedWeekday(daily));
  EXPECT_EQ(1, WeekdayForSteps(7, OfferedWeekday(daily)));
  // A weekly schedule keeps its day through other step counts.
  const TSchedTask weekly = list_[0];
  EXPECT_EQ(3, ScheduleToEdit(weekly).WeekDay);
  EXPECT_EQ(3, OfferedWeekday(weekly));
  // Six steps give 0, no weekday. Going back to 7 brings Wednesday back, because the offered day
  // is held apart from the result.
  EXPECT_EQ(0, WeekdayForSteps(6, 3));
  EXPECT_EQ(3, WeekdayForSteps(7, 3));
  EXPECT_EQ(1, WeekdayForSteps(7, 0));
  // A day outside 1 to 7 is treated like a missing one and becomes Monday.
  EXPECT_EQ(1, WeekdayForSteps(7, 9));
  // The blank item picked in the open box.
  EXPECT_EQ(1, WeekdayAfterCloseUp(0));
  EXPECT_EQ(5, WeekdayAfterCloseUp(5));
  // A weekly schedule stored with the editor's fields has its day.
  TScheduleEdit e = ScheduleToEdit(daily);
  e.Name = L"New";
  e.Steps = 7;
  e.WeekDay = WeekdayForSteps(e.Steps, OfferedWeekday(daily));
  EXPECT_EQ(icOk, CheckScheduleInput(e, list_, -1).Result);
  EXPECT_EQ(1, EditToSchedule(e).FirstDay);
  EXPECT_EQ(L"", ScheduleError(EditToSchedule(e)));
}

TEST_F(ScheduleEditor, AddReplaceRemove) {
  TStringList active;
  active.Add(L"monthly");
  // Progress that is not zero, so that the reset by ReplaceSchedule below can be seen.
  list_[0].NextCyc = 5;
  list_[0].LastFull = 1;
  list_[0].LastDay = 45000;

  TScheduleEdit e = Edit(L"Monthly", 4, 30, 0);
  e.Diff = true;
  e.Silent = true;
  EXPECT_EQ(L"", AddLimitError(list_));
  // The return value is the new row's index: two schedules were there, so it is 2.
  EXPECT_EQ(2, AddSchedule(list_, e));
  MarkActiveSchedules(list_, active);
  // A reference into the list's storage, so it must not be used after the list has grown or lost a
  // row.
  const TSchedTask& added = list_[2];
  EXPECT_EQ(L"Monthly", added.SName);
  EXPECT_EQ(4, added.Cycles);
  EXPECT_EQ(30, added.Steps);
  EXPECT_EQ(0, added.FirstDay);
  EXPECT_TRUE(added.Diff);
  EXPECT_TRUE(added.Silent);
  EXPECT_TRUE(added.Active);
  EXPECT_TRUE(added.Edited);
  // A sum of three values that are never negative here is zero only if each of them is.
  EXPECT_EQ(0, added.NextCyc + added.LastFull + added.LastDay);
  EXPECT_FALSE(list_[0].Active);

  // Replacing restarts the rotation; the name may change, Active follows it.
  ReplaceSchedule(list_, 0, Edit(L"Weekly 2", 3, 7, 6));
  // Activity comes from the task names alone. "Weekly 2" becomes active only after its name has
  // been added to them, and there too case does not matter.
  MarkActiveSchedules(list_, active);
  EXPECT_EQ((std::vector<std::wstring>{L"Weekly 2", L"Daily", L"Monthly"}), Names(list_));
  EXPECT_EQ(6, list_[0].FirstDay);
  EXPECT_EQ(0, list_[0].NextCyc + list_[0].LastFull + list_[0].LastDay);
  EXPECT_TRUE(list_[0].Edited);
  EXPECT_FALSE(list_[1].Edited);
  active.Add(L"WEEKLY 2");
  MarkActiveSchedules(list_, active);
  EXPECT_TRUE(list_[0].Active);

  RemoveSchedule(list_, 1);
  EXPECT_EQ((std::vector<std::wstring>{L"Weekly 2", L"Monthly"}), Names(list_));
  // The arguments are the removed row and the number of rows left. With two left, row 1 stays
  // selected; with one left, the selection moves up to 0; with none it is -1.
  EXPECT_EQ(1, RowToSelect(1, 2));
  RemoveSchedule(list_, 1);
  EXPECT_EQ(0, RowToSelect(1, 1));  // the last row when beyond
  RemoveSchedule(list_, 0);
  EXPECT_EQ(-1, RowToSelect(0, 0));
  RemoveSchedule(list_, 0);  // nothing left to remove
  EXPECT_TRUE(list_.empty());
}

TEST_F(ScheduleEditor, AHundredthScheduleIsRefused) {
  list_.clear();
  for (int i = 0; i < MaxSchedules; ++i) {
    // Asked before each addition. The 99th schedule is still accepted with 98 in the list; the
    // refusal starts once 99 are there.
    ASSERT_EQ(L"", AddLimitError(list_));
    AddSchedule(list_, Edit(L"S" + std::to_wstring(i), 2, 4, 0));
  }
  EXPECT_EQ(L"No more than 99 backup schedules can be kept!", AddLimitError(list_));
}

TEST_F(ScheduleEditor, RowTextsAndActiveTasks) {
  // Fixes the language of the weekday names, which would otherwise follow the system's settings.
  TEnglishFormats english;
  list_[0].Active = true;
  list_[1].Diff = false;
  list_[0].Diff = true;
  // The columns are name, task file without its folder, activity, cycles, steps, weekday and kind.
  // An inactive schedule has a blank in the third column, not an empty text, while a missing
  // weekday is empty.
  EXPECT_EQ((std::vector<std::wstring>{L"Weekly", L"Weekly task.buj", L"A", L"2", L"7", L"Wed", L"Diff"}),
            ScheduleRowTexts(list_[0]));
  EXPECT_EQ((std::vector<std::wstring>{L"Daily", L"Weekly task.buj", L" ", L"3", L"4", L"", L"Incr"}),
            ScheduleRowTexts(list_[1]));
  EXPECT_EQ(L"Sun", WeekdayShortName(7));
  EXPECT_EQ(L"", WeekdayShortName(8));

  TStringList tasks;
  for (const wchar_t* t : {L"Schedule-daily", L"Backup Weekly", L"Other-Schedule-x"}) tasks.Add(t);
  // Works in place and drops everything up to and including "Schedule-", so "Other-Schedule-x"
  // becomes "x". A name without that part stays whole.
  TaskNamesToScheduleNames(tasks);
  EXPECT_EQ(L"daily", tasks[0]);
  EXPECT_EQ(L"Backup Weekly", tasks[1]);
  EXPECT_EQ(L"x", tasks[2]);
  MarkActiveSchedules(list_, tasks);
  // Weekly was set active above. The marking also clears the flag where no task name matches, so a
  // deleted task does not leave a schedule active.
  EXPECT_FALSE(list_[0].Active);
  EXPECT_TRUE(list_[1].Active);
}

// The file written on close, and the state a run stored meanwhile.
TEST_F(ScheduleEditor, SettingsFileWrittenOnClose) {
  const std::wstring ini = dir_ / L"planner.ini";
  // What the editor read: Weekly and Daily at rest; Old is the file's only.
  TSchedTask old = Schedule(L"Old", 2, 4, 0);
  // A run during editing: Weekly's (as "WEEKLY") and Daily's steps stored.
  TSchedTask ranWeekly = list_[0], ranDaily = list_[1];
  ranWeekly.SName = L"WEEKLY";
  ranWeekly.NextCyc = 2;
  ranWeekly.LastFull = 1;
  ranWeekly.LastDay = 45300;
  ranDaily.NextCyc = 4;
  ranDaily.LastDay = 45301;
  old.NextCyc = 9;
  // The file as the editor finds it on closing: Weekly in Sched00 at step 2, Daily in Sched01 at
  // step 4, and Old in Sched02 at step 9.
  WritePlannerIni(ini, {ranWeekly, ranDaily, old});
  // The editor replaced Daily and added Monthly.
  ReplaceSchedule(list_, 1, Edit(L"Daily", 5, 4, 0));
  TScheduleEdit m = Edit(L"Monthly", 1, 30, 0);
  m.Diff = true;
  m.Silent = true;
  AddSchedule(list_, m);

  // The braces hold program, version, top, left and job folder, in that order; the checks below
  // read them back.
  WritePlannerSettings(ini, {L"Almanor", L"3.10.1", 120, 80, L"C:\\Jobs\\"}, list_);
  const std::string bytes = testsupport::ReadBytes(ini);
  ASSERT_GE(bytes.size(), 2u);
  // The byte order mark of UTF-16LE.
  EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
  TUnicodeIniFile f = TUnicodeIniFile::CreateForRead(ini);
  EXPECT_EQ(L"UTF-16LE", f.ReadString(L"Unicode", L"Encoding", L""));
  EXPECT_EQ(L"Almanor", f.ReadString(L"Unicode", L"Program", L""));
  EXPECT_EQ(L"3.10.1", f.ReadString(L"Unicode", L"Version", L""));
  EXPECT_EQ(120, f.ReadInteger(L"Config", L"Top", -1));
  EXPECT_EQ(80, f.ReadInteger(L"Config", L"Left", -1));
  EXPECT_EQ(L"C:\\Jobs\\", f.ReadString(L"Config", L"JobDir", L""));
  EXPECT_EQ(3, f.ReadInteger(L"Config", L"Count", -1));
  EXPECT_FALSE(f.SectionExists(L"Sched03"));
  TStringList keys;
  f.ReadSection(L"Sched02", keys);
  std::vector<std::wstring> k;
  for (int i = 0; i < keys.Count(); ++i) k.push_back(keys[i]);
  // Compared as a list, so the order of the keys counts as well as their names.
  EXPECT_EQ((std::vector<std::wstring>{L"Name", L"Task", L"Cycles", L"Steps", L"FirstDay", L"Differential",
                                       L"NextCycle", L"LastFull", L"LastDay", L"Silent"}),
            k);
  EXPECT_EQ(L"Monthly", f.ReadString(L"Sched02", L"Name", L""));
  EXPECT_EQ(task_, f.ReadString(L"Sched02", L"Task", L""));
  EXPECT_EQ(1, f.ReadInteger(L"Sched02", L"Cycles", -1));
  EXPECT_EQ(30, f.ReadInteger(L"Sched02", L"Steps", -1));
  EXPECT_EQ(0, f.ReadInteger(L"Sched02", L"FirstDay", -1));
  EXPECT_TRUE(f.ReadBool(L"Sched02", L"Differential", false));
  EXPECT_TRUE(f.ReadBool(L"Sched02", L"Silent", false));
  // Untouched Weekly keeps the run's state; replaced Daily and new Monthly start anew.
  EXPECT_EQ((TStoredState{2, 1, 45300}), StoredState(ini, 0));
  EXPECT_EQ(L"Weekly", f.ReadString(L"Sched00", L"Name", L""));
  EXPECT_EQ((TStoredState{0, 0, 0}), StoredState(ini, 1));
  EXPECT_EQ(5, f.ReadInteger(L"Sched01", L"Cycles", -1));
  EXPECT_EQ((TStoredState{0, 0, 0}), StoredState(ini, 2));
  // The list is updated along with the file, so a second write does not bring back the older
  // state.
  EXPECT_EQ(2, list_[0].NextCyc);  // and in memory

  // A schedule the file lacks keeps the editor's state.
  list_[0].SName = L"Renamed";
  list_[0].NextCyc = 7;
  WritePlannerSettings(ini, {}, list_);
  EXPECT_EQ(7, StoredState(ini, 0).NextCycle);
}

TEST_F(ScheduleEditor, AFileThatCannotBeWrittenRaises) {
  const std::wstring ini = dir_ / L"planner.ini";
  WritePlannerIni(ini, list_);
  const std::string before = testsupport::ReadBytes(ini);
  // Held open by another program, so it cannot be replaced.
  const HANDLE lock = CreateFileW(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  std::wstring message;
  // Caught by hand because the text is needed. If nothing is raised, the message stays empty and
  // the search for the file name fails.
  try {
    WritePlannerSettings(ini, {}, list_);
  } catch (const Exception& e) {
    message = e.Message;
  }
  CloseHandle(lock);
  EXPECT_NE(std::wstring::npos, message.find(ini)) << WideToUtf8(message);
  // A failed write must leave the earlier settings complete, not cut short or half replaced.
  EXPECT_EQ(before, testsupport::ReadBytes(ini));
}
