// The rotation arithmetic, folder names, settings sections and the start of
// the main program.
#include "platform/rtl/Win.h"
#include "planner/Schedules.h"
#include "planner/tests/PlannerFixture.h"
#include "foundation/WinExecute.h"

#include <gtest/gtest.h>

using namespace plannertest;

namespace {

// Builds a schedule from just the fields the rotation arithmetic depends on. The name is a fixed
// "S", and FirstDay stays 0, meaning no weekday, unless a weekly case passes one. Tests that
// advance the schedule set NextCyc and LastFull themselves.
TSchedTask Schedule(int Cycles, int Steps, bool Diff, int FirstDay = 0) {
  TSchedTask s;
  s.SName = L"S";
  s.Cycles = Cycles;
  s.Steps = Steps;
  s.Diff = Diff;
  s.FirstDay = FirstDay;
  return s;
}

}  // namespace

// Weekdays count from Monday as 1 to Sunday as 7. The loop adds 0.75 of a day, 18:00, to show that
// the time does not shift the weekday. The expected names are English, so the formats object is
// made before the checks.
TEST(Schedules, WeekdaysAndTheirNames) {
  TEnglishFormats english;
  // 2024-01-01 is a Monday.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(i + 1, WeekdayOf(EncodeDate(2024, 1, 1) + i + 0.75));
  EXPECT_EQ(L"Mo", DayCode(1));
  EXPECT_EQ(L"Su", DayCode(7));
  // 0 is no weekday: its code is empty, while DayName below still yields a name for it.
  EXPECT_EQ(L"", DayCode(0));
  EXPECT_EQ(L"Monday", DayName(1, true));
  EXPECT_EQ(L"Sunday", DayName(7, true));
  EXPECT_EQ(L"Sat", DayName(6, false));
  EXPECT_EQ(L"Sunday", DayName(0, true));  // what a schedule without weekday would announce
  // The time of day is cut off, not rounded: one minute before midnight still gives 45292 and not
  // 45293.
  EXPECT_EQ(45292, DayNumber(EncodeDateTime(2024, 1, 1, 23, 59, 0, 0)));
}

// Without seven steps the position in the cycle decides: step 5 of 3 x 4 gives (5 - 1) % 4 = 0 and
// is full, step 4 gives 3 and is not. The folder number is padded to the digits of the total, at
// least two, so 3 x 4 = 12 gives Bu01F and 10 x 10 = 100 gives Bu100D. After the last step the
// counter returns to 1.
TEST(Schedules, FolderNamesAndModesOfTheSteps) {
  struct TCase {
    int Cycles, Steps;
    bool Diff;
    int Step;
    const wchar_t* Folder;
    TPlannerMode Mode;
    int Next;
  } cases[] = {
      {3, 4, false, 1, L"Bu01F", pmFull, 2},
      {3, 4, false, 4, L"Bu04I", pmIncremental, 5},
      {3, 4, false, 5, L"Bu05F", pmFull, 6},
      {3, 4, false, 12, L"Bu12I", pmIncremental, 1},
      {9, 11, false, 99, L"Bu99I", pmIncremental, 1},  // 99 steps: two digits
      {10, 10, true, 100, L"Bu100D", pmDifferential, 1},
      {10, 12, true, 1, L"Bu001F", pmFull, 2},
      {10, 12, true, 13, L"Bu013F", pmFull, 14},
      {10, 12, true, 120, L"Bu120D", pmDifferential, 1},
      {3, 1, true, 2, L"Bu02F", pmFull, 3},  // one step per cycle: every step full
  };
  for (const auto& c : cases) {
    TSchedTask s = Schedule(c.Cycles, c.Steps, c.Diff);
    s.NextCyc = c.Step;
    // LastFull has to stay 0 even after a full step, because it is kept for weekly schedules
    // alone.
    s.LastFull = 0;
    const TStepRun run = AdvanceSchedule(s, 3);
    SCOPED_TRACE(testing::Message() << c.Cycles << " x " << c.Steps << " step " << c.Step);
    EXPECT_EQ(c.Step, run.Step);
    EXPECT_EQ(c.Folder, run.Folder);
    EXPECT_EQ(c.Mode, run.Mode);
    EXPECT_FALSE(run.MakeUpFull);
    EXPECT_EQ(c.Next, s.NextCyc);
    EXPECT_EQ(0, s.LastFull);
  }
}

// With seven steps the folder joins the weekday, the cycle and the mode. Step 8 lies in cycle (8 -
// 1) / 7 + 1 = 2, which begins at step 8; a LastFull of 1 shows that its full backup is still due,
// so a make-up is reported and LastFull becomes 8.
TEST(Schedules, WeeklyStepsFollowTheWeekdayAndMakeUpTheFullBackup) {
  struct TCase {
    int Step, LastFull, Weekday;
    const wchar_t* MakeUp;  // nullptr: none
    const wchar_t* Folder;
    int NextCyc, NewLastFull;
  } cases[] = {
      {1, 0, 1, nullptr, L"BuMo1F", 2, 1},   // the first full backup
      {2, 1, 2, nullptr, L"BuTu1D", 3, 1},
      {7, 1, 7, nullptr, L"BuSu1D", 8, 1},
      {8, 1, 1, L"BuMo2F", L"BuMo2F", 9, 8},  // new cycle on its full-backup day
      {8, 1, 2, L"BuMo2F", L"BuTu2D", 9, 8},  // Monday missed: made up on Tuesday
      {14, 8, 7, nullptr, L"BuSu2D", 1, 8},   // the last step: wraps
      {1, 8, 1, L"BuMo1F", L"BuMo1F", 2, 1},  // the third week reuses the first one's folders
      {3, 0, 5, nullptr, L"BuFr1D", 4, 0},    // counter and weekday apart: the day names the folder
      {693, 687, 3, nullptr, L"BuWe99D", 1, 687},
  };
  for (const auto& c : cases) {
    // Step 693 is the last of 99 x 7, whose final cycle begins at 98 * 7 + 1 = 687. The other rows
    // use two cycles, so that step 14 wraps to 1.
    TSchedTask s = Schedule(c.Step > 14 ? 99 : 2, 7, true, 1);
    s.NextCyc = c.Step;
    s.LastFull = c.LastFull;
    SCOPED_TRACE(testing::Message() << "step " << c.Step << " on day " << c.Weekday);
    const TStepRun run = AdvanceSchedule(s, c.Weekday);
    EXPECT_EQ(c.MakeUp != nullptr, run.MakeUpFull);
    EXPECT_EQ(c.MakeUp ? c.MakeUp : L"", run.MakeUpFolder);
    EXPECT_EQ(c.Folder, run.Folder);
    EXPECT_EQ(c.NextCyc, s.NextCyc);
    EXPECT_EQ(c.NewLastFull, s.LastFull);
  }
}

// An empty text means that the schedule can run. The weekday of the full backup is checked for
// seven steps alone, which is why 3 x 4 passes with day 0.
TEST(Schedules, SchedulesTheRotationCannotRun) {
  EXPECT_EQ(L"", ScheduleError(Schedule(2, 7, true, 1)));
  EXPECT_EQ(L"", ScheduleError(Schedule(2, 7, true, 7)));
  EXPECT_EQ(L"", ScheduleError(Schedule(3, 4, true, 0)));  // no weekday needed
  EXPECT_EQ(L"Invalid weekday of the full backup (0)!", ScheduleError(Schedule(2, 7, true, 0)));
  EXPECT_EQ(L"Invalid weekday of the full backup (8)!", ScheduleError(Schedule(2, 7, true, 8)));
  EXPECT_EQ(L"Invalid number of cycles (0) or steps per cycle (4)!", ScheduleError(Schedule(0, 4, true)));
  EXPECT_NE(L"", ScheduleError(Schedule(3, 0, true)));

  // The editor's limits: cycles 1..499, at most 999 steps in all, whatever
  // the product of the stored values.
  const std::wstring tooMany = L"The total number of steps exceeds the maximum of 999!";
  // 111 x 9 = 999 just fits and 100 x 10 = 1000 does not. 500 x 2 breaks both limits, and the
  // expected text shows that the cycles are checked before the total.
  struct {
    int Cycles, Steps;
    std::wstring Error;
  } cases[] = {
      {499, 2, L""},
      {111, 9, L""},
      {1, 999, L""},
      {500, 2, L"Invalid number of cycles (500) or steps per cycle (2)!"},
      {-1, 7, L"Invalid number of cycles (-1) or steps per cycle (7)!"},
      {100, 10, tooMany},
      {1, 1000, tooMany},
      {1, 2147483647, tooMany},
      {1073741824, 2, L"Invalid number of cycles (1073741824) or steps per cycle (2)!"},
      {499, 2108751478, tooMany},  // the product wraps to 2 in 32 bits
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Error, ScheduleError(Schedule(c.Cycles, c.Steps, true))) << c.Cycles << " x " << c.Steps;
}

// Section 3 exists but is empty and yields the defaults, with the section's name as the schedule's
// name. Section 4 sets its keys to values that differ from those defaults, so a key that is not
// read shows up.
TEST(Schedules, SectionsOfTheSettingsFile) {
  testsupport::TempDir dir;
  const std::wstring file = dir / L"planner.ini";
  WriteUtf16File(file, L"[Sched03]\r\n[Sched04]\r\nName=Weekly\r\nTask=C:\\t.buj\r\nCycles=4\r\n"
                                L"Steps=10\r\nFirstDay=0\r\nDifferential=0\r\nNextCycle=12\r\nLastFull=11\r\n"
                                L"LastDay=45292\r\nSilent=1\r\n");
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file);
  const TSchedTask d = ReadSchedule(ini, 3);  // no keys: the defaults of a new schedule
  EXPECT_EQ(L"Sched03", d.SName);
  EXPECT_EQ(L"", d.Task);
  EXPECT_EQ(2, d.Cycles);
  EXPECT_EQ(7, d.Steps);
  EXPECT_EQ(1, d.FirstDay);
  EXPECT_TRUE(d.Diff);
  EXPECT_EQ(0, d.NextCyc + d.LastFull + d.LastDay);
  EXPECT_FALSE(d.Silent);

  TSchedTask s = ReadSchedule(ini, 4);
  EXPECT_EQ(L"Weekly", s.SName);
  EXPECT_EQ(L"C:\\t.buj", s.Task);
  EXPECT_EQ(4, s.Cycles);
  EXPECT_EQ(10, s.Steps);
  EXPECT_EQ(0, s.FirstDay);
  EXPECT_FALSE(s.Diff);
  EXPECT_EQ(12, s.NextCyc);
  EXPECT_EQ(11, s.LastFull);
  EXPECT_EQ(45292, s.LastDay);
  EXPECT_TRUE(s.Silent);

  EXPECT_EQ(L"Sched00", ScheduleSection(0));
  EXPECT_EQ(L"Sched98", ScheduleSection(98));
  s.NextCyc = 13;
  s.LastFull = 0;
  s.LastDay = 45300;
  WriteScheduleState(ini, 4, s);
  // The checks below open the file by its path instead of asking ini, so the changes must be
  // written out first.
  ini.UpdateFile();
  EXPECT_EQ((TStoredState{13, 0, 45300}), StoredState(file, 4));
  // Storing the three counters must leave the section's other keys alone.
  EXPECT_EQ(L"Weekly", TUnicodeIniFile::CreateForRead(file).ReadString(L"Sched04", L"Name", L""));
}

TEST(Schedules, StartMainProgram) {
  testsupport::TempDir dir;
  const std::wstring log = dir / L"standin.log";
  TEnvVar logVar(L"VELMORA_STANDIN_LOG", log);
  const std::wstring exe = testsupport::StandinPath();
  {
    // 300 does not fit in eight bits, so a shortened exit code would be noticed. ProcessExitMark
    // tells an exit code from a Windows error number. The block limits the variable to the first
    // two starts.
    TEnvVar exit(L"VELMORA_STANDIN_EXIT", L"300");
    EXPECT_EQ(300u | ProcessExitMark, StartMainProgram(exe, L"a /b", true));
    // Without waiting: started is all it says.
    EXPECT_EQ(MainProgramStarted, StartMainProgram(exe, L"c", false));
  }
  EXPECT_EQ(MainProgramStarted, StartMainProgram(exe, L"d", true));
  // The second start was not waited for, so its line can arrive late; the test waits until three
  // are there.
  const std::vector<std::wstring> lines = WaitForCommandLines(log, 3);
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(L"\"" + exe + L"\" a /b", lines[0]);
  // The unwaited start may finish after the third.
  EXPECT_TRUE((lines[1] == L"\"" + exe + L"\" c") != (lines[2] == L"\"" + exe + L"\" c"));

  // A program that cannot be started returns the plain Windows error, without the mark of an exit
  // code.
  const uint32_t missing = StartMainProgram(dir / L"Velmora.exe", L"x", true);
  EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND), missing);
  EXPECT_EQ(0u, missing & ProcessExitMark);
}
