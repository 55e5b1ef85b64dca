// Runs of groups over the logon double and the stand-in main program: the
// stand-in really runs, waits and exits with the code its standin.ini gives
// each task file.
#include "platform/rtl/Win.h"
#include "starter/GroupRun.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/QvCommandLine.h"
#include "foundation/QvUtils.h"
#include "foundation/ui/PasswordDlg.h"
#include "platform/rtl/StrConv.h"
#include "starter/tests/LogonDouble.h"
#include "starter/tests/StarterRecorder.h"
#include "starter/ui/ScreenStarterReports.h"
#include "tools/testsupport/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ostrelo;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::UnorderedElementsAre;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// Runs groups with the logon replaced by a recorder of start requests, and compares what was
// requested, what the started program logged and what was reported. In the fixture run_ writes to
// log_, which passes questions and waits on to user_; a TGroupRun built straight on user_ raises
// boxes instead. Requests, log lines and the error count pile up over several runs, so tests clear
// them where a count or an index matters. The last two tests do without the fixture and cover the
// option texts and a logon that cannot start anything.
std::wstring StartErrorText(DWORD Code) { return L"Error on starting Velmora: " + SystemErrorText(Code); }

class GroupRuns : public testing::Test {
 protected:
  GroupRuns() {
    testsupport::InstallStandin(dir_.Path());
    run_.QvPath = dir_ / L"Velmora.exe";
    run_.Caption = L"Ostrelo test";
    SetStandin("");
  }
  // standin.ini: the log and Keys (lines "exit:<name>=..." and "delay:<name>=...").
  void SetStandin(const std::string& Keys) {
    // The whole file is replaced, so keys of an earlier call are gone; standin.log is not touched.
    WriteBytes(dir_ / L"standin.ini", "log=" + WideToUtf8(dir_ / L"standin.log") + "\r\n" + Keys);
  }
  std::wstring Task(const std::wstring& Name) {
    // The file has to exist: RunGroup reports a missing one instead of starting it.
    const std::wstring file = dir_ / Name;
    WriteBytes(file, "[Global]\r\n");
    return file;
  }
  // The command lines the stand-in was started with, in the order of its records.
  std::vector<std::wstring> StandinCalls() const {
    std::vector<std::wstring> lines;
    const std::string log = ReadBytes(dir_ / L"standin.log");
    // The label is 9 characters long, so a command line starts at p + 9 and ends before the line
    // feed: with p = 0 and the line feed at 20 it has 11 characters.
    for (size_t p = log.find("cmdline: "); p != std::string::npos; p = log.find("cmdline: ", p + 1))
      lines.push_back(Utf8ToWide(log.substr(p + 9, log.find('\n', p) - p - 9)));
    return lines;
  }
  std::vector<std::wstring> DoubleCalls() const {
    std::vector<std::wstring> lines;
    // Holds refused starts too, which StandinCalls cannot show because no process ran.
    for (const auto& c : double_.Calls) lines.push_back(c.CommandLine);
    return lines;
  }
  // Leaves the password empty and the prompt setting at its default, so a run of this group asks
  // user_, whose answer is Asked1.
  TTaskProperties Group(bool Parallel, std::vector<TTaskEntry> Tasks) {
    TTaskProperties g(L"Nightly");
    g.User = L"dom\\backup";
    g.ParProc = Parallel;
    g.Tasks = std::move(Tasks);
    return g;
  }

  // Members are built in this order and destroyed in reverse: log_ refers to user_ and run_ to
  // log_, and the folder goes last, after the things that use files in it.
  TempDir dir_;
  TLogonDouble double_;
  // The user of the runs: a window run reports to it directly, the
  // unattended run's log asks it the password questions.
  TStarterRecorder user_;
  TRunLog log_{user_};
  TGroupRun run_{log_};
  const std::vector<std::wstring>& prompts_ = user_.PasswordQuestions;
};

TEST_F(GroupRuns, ParallelTasksEachGetTheirOwnDelayAndInstance) {
  const std::wstring a = Task(L"a.buj"), b = Task(L"b.buj"), c = Task(L"c.buj");
  // Each waits long enough for all three to run side by side.
  SetStandin("delay:a.buj=600\r\ndelay:b.buj=600\r\ndelay:c.buj=600\r\n");
  TTaskProperties g = Group(true, {{a, true}, {b, true}, {c, true}});
  // The delay is multiplied by the zero-based position and the instance is the position plus one:
  // a gets instance 1 and no delay option, b 30 and 2, c 60 and 3.
  g.StartDelay = 30;
  ASSERT_TRUE(run_.RunGroup(g, false));
  const std::wstring base = run_.BuildCommandLine(g);
  EXPECT_THAT(DoubleCalls(), ElementsAre(base + L" /xinst:1 " + a, base + L" /delay:30 /xinst:2 " + b,
                                         base + L" /delay:60 /xinst:3 " + c));
  EXPECT_THAT(StandinCalls(), UnorderedElementsAre(DoubleCalls()[0], DoubleCalls()[1], DoubleCalls()[2]));
  EXPECT_THAT(log_.LogList, ElementsAre(L"      Backup task: " + a, L"      Backup task: " + b,
                                        L"      Backup task: " + c));
  EXPECT_EQ(0, log_.ErrCount);
  EXPECT_GT(user_.Waits, 0);  // the log handed its waits on

  // The first entry unchecked: positions count over all entries.
  double_.Calls.clear();
  g.Tasks[0].Checked = false;
  ASSERT_TRUE(run_.RunGroup(g, false));
  EXPECT_THAT(DoubleCalls(), ElementsAre(base + L" /delay:30 /xinst:2 " + b, base + L" /delay:60 /xinst:3 " + c));

  // No start delay: no "delay" option.
  double_.Calls.clear();
  g.StartDelay = 0;
  ASSERT_TRUE(run_.RunGroup(g, false));
  EXPECT_THAT(DoubleCalls(), ElementsAre(base + L" /xinst:2 " + b, base + L" /xinst:3 " + c));
}

TEST_F(GroupRuns, SerialRunPassesTheCheckedFilesQuoted) {
  const std::wstring a = Task(L"a b.buj"), b = Task(L"skip.buj"), c = Task(L"c.buj");
  TTaskProperties g = Group(false, {{a, true}, {b, false}, {c, true}});
  ASSERT_TRUE(run_.RunGroup(g, true));
  // One process gets both checked files; the quotes go round the path with the blank, and skip.buj
  // is left out.
  const std::wstring line = run_.BuildCommandLine(g) + L" \"" + a + L"\" " + c;
  EXPECT_THAT(DoubleCalls(), ElementsAre(line));
  EXPECT_THAT(StandinCalls(), ElementsAre(line));
  EXPECT_THAT(ReadBytes(dir_ / L"standin.log"), HasSubstr("task: " + WideToUtf8(a) + "\n"));
  EXPECT_THAT(log_.LogList, ElementsAre(L"      Backup task: " + a, L"      Backup task: " + c));
}

TEST_F(GroupRuns, WhatTheStartAsksOfTheSystem) {
  const std::wstring a = Task(L"a.buj");
  TTaskProperties g = Group(false, {{a, true}});
  ASSERT_TRUE(run_.RunGroup(g, true));
  g.User = L"solo";
  ASSERT_TRUE(run_.RunGroup(g, true));
  ASSERT_EQ(2u, double_.Calls.size());
  const auto& c = double_.Calls[0];
  EXPECT_EQ(L"backup", c.User);
  EXPECT_EQ(std::optional<std::wstring>(L"dom"), c.Domain);
  EXPECT_EQ(L"Asked1", c.Password);
  EXPECT_EQ(static_cast<DWORD>(LOGON_WITH_PROFILE), c.LogonFlags);
  EXPECT_EQ(static_cast<DWORD>(NORMAL_PRIORITY_CLASS), c.CreationFlags);
  // No folder is requested, so Windows starts the program in the caller's current directory.
  EXPECT_EQ(std::nullopt, c.CurrentDirectory);
  // Windows ignores the ShowWindow value unless this flag is set.
  EXPECT_EQ(static_cast<DWORD>(STARTF_USESHOWWINDOW), c.StartFlags);
  EXPECT_EQ(SW_SHOW, c.ShowWindow);
  EXPECT_EQ(L"solo", double_.Calls[1].User);
  // An account without a backslash passes no domain at all, which differs from an empty one.
  EXPECT_EQ(std::nullopt, double_.Calls[1].Domain);
}

TEST_F(GroupRuns, ExitCodesAsBoxesInAWindowRunAndAsLinesUnattended) {
  const std::wstring a = Task(L"a.buj"), b = Task(L"b.buj"), c = Task(L"c.buj");
  // a ends with 4, b with 3 after 300 ms, and c without an error. One serial process handles all
  // three files and ends with 4, the code of a.
  SetStandin("exit:a.buj=4\r\nexit:b.buj=3\r\ndelay:b.buj=300\r\n");
  const std::wstring errors4 = L"Error reported by Velmora: " + ExitCodeText(ProcessExitMark | 4);
  const std::wstring errors3 = L"Error reported by Velmora: " + ExitCodeText(ProcessExitMark | 3);
  TGroupRun windowRun(user_);
  windowRun.QvPath = run_.QvPath;

  // Status decides which codes raise a box: run side by side, 2 shows code 3 but not 4 and 1 shows
  // both; in a serial run 4 hides code 4 and 0 shows it. The unattended log holds the errors in
  // all four cases. Serial texts name no task file, as one exit code stands for the whole process.
  struct {
    bool parallel;
    int status;
    std::vector<std::wstring> windowBoxes, unattended;
  } cases[] = {
      {true, 2, {errors3 + L" - Backup task: " + b},
       {L"  *** " + errors4 + L" - Backup task: " + a, L"  *** " + errors3 + L" - Backup task: " + b}},
      {true, 1, {errors4 + L" - Backup task: " + a, errors3 + L" - Backup task: " + b},
       {L"  *** " + errors4 + L" - Backup task: " + a, L"  *** " + errors3 + L" - Backup task: " + b}},
      {false, 4, {}, {L"  *** " + errors4}},  // the serial run ends with the first task's code
      {false, 0, {errors4}, {L"  *** " + errors4}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << (t.parallel ? "parallel" : "serial") << ", status " << t.status);
    TTaskProperties g = Group(t.parallel, {{a, true}, {b, true}, {c, true}});
    g.Status = t.status;
    ASSERT_TRUE(windowRun.RunGroup(g, true));
    // Take empties the recorder, which the check for no reports after the unattended run depends
    // on.
    const std::vector<TUserReport> boxes = user_.Take();
    // Tasks run side by side report in the order they end.
    EXPECT_THAT(Texts(boxes), testing::UnorderedElementsAreArray(t.windowBoxes));
    for (const TUserReport& b : boxes) {
      EXPECT_EQ(mdtError, b.Kind);
      EXPECT_EQ(0, b.Timeout);
    }

    // Both grow from run to run; without the reset the errors of the previous case would be
    // counted again.
    log_.LogList.clear();
    log_.ErrCount = 0;
    ASSERT_TRUE(run_.RunGroup(g, false));
    std::vector<std::wstring> errors;
    for (const auto& l : log_.LogList)
      if (l.starts_with(L"  *** ")) errors.push_back(l);
    EXPECT_THAT(errors, testing::UnorderedElementsAreArray(t.unattended));
    EXPECT_EQ(static_cast<int>(t.unattended.size()), log_.ErrCount);
    EXPECT_THAT(user_.Reports, IsEmpty());  // the unattended run shows none
  }
}

// 258 is also what a wait that timed out returns: as an exit code it is
// the end of that task, while the other task still runs.
TEST_F(GroupRuns, ExitCode258EndsItsTask) {
  const std::wstring a = Task(L"a.buj"), b = Task(L"b.buj");
  // b runs for 500 ms, so the wait is still watching another process when a ends. Were 258 read as
  // a timeout, the end of a would go unnoticed.
  SetStandin("exit:a.buj=258\r\ndelay:b.buj=500\r\n");
  ASSERT_TRUE(run_.RunGroup(Group(true, {{a, true}, {b, true}}), false));
  std::vector<std::wstring> errors;
  for (const auto& l : log_.LogList)
    if (l.starts_with(L"  *** ")) errors.push_back(l);
  EXPECT_THAT(errors, ElementsAre(L"  *** Error on executing Velmora: " + SystemErrorText(258) + L" - Backup task: " + a));
  EXPECT_EQ(1, log_.ErrCount);
}

TEST_F(GroupRuns, FailedStartIsReportedAndTheOthersStillStart) {
  const std::wstring a = Task(L"a.buj"), b = Task(L"b.buj"), c = Task(L"c.buj");
  // Calls count from 0, so key 1 refuses b; a and c still reach the program.
  double_.Failures = {{1, ERROR_LOGON_FAILURE}};
  ASSERT_TRUE(run_.RunGroup(Group(true, {{a, true}, {b, true}, {c, true}}), false));
  EXPECT_EQ(3u, double_.Calls.size());
  EXPECT_THAT(StandinCalls(), UnorderedElementsAre(double_.Calls[0].CommandLine, double_.Calls[2].CommandLine));
  EXPECT_THAT(log_.LogList, testing::Contains(L"  *** " + StartErrorText(1326)));
  EXPECT_EQ(1, log_.ErrCount);
  // 1326 is 5 * 256 + 2 * 16 + 14, or 52E in hexadecimal, padded to eight digits.
  EXPECT_THAT(StartErrorText(1326), HasSubstr(L"(0x0000052E)"));

  // A failure that leaves no error code reads as 120, in a serial run too.
  double_.Calls.clear();
  // Clearing Calls has restarted the numbering, so key 0 means the next start; the value 0 makes
  // it fail without leaving an error code.
  double_.Failures = {{0, 0}};
  // If this value leaked into the report, it would speak of a file not found instead of 120.
  SetLastError(ERROR_FILE_NOT_FOUND);  // stale
  ASSERT_TRUE(run_.RunGroup(Group(false, {{a, true}}), false));
  EXPECT_EQ(L"  *** " + StartErrorText(ERROR_CALL_NOT_IMPLEMENTED), log_.LogList.back());
  EXPECT_EQ(2, log_.ErrCount);
}

TEST_F(GroupRuns, NothingCheckedStartsNothing) {
  const std::wstring a = Task(L"a.buj");
  for (bool parallel : {false, true}) {
    for (auto tasks : {std::vector<TTaskEntry>{}, std::vector<TTaskEntry>{{a, false}}}) {
      log_.LogList.clear();
      // RunGroup returns true here: its result does not tell whether a process was started.
      ASSERT_TRUE(run_.RunGroup(Group(parallel, tasks), false));
      EXPECT_THAT(log_.LogList, ElementsAre(L"  *** No backup tasks specified!"));
    }
  }
  EXPECT_THAT(double_.Calls, IsEmpty());
  EXPECT_THAT(prompts_, IsEmpty());  // not even asked for the password
}

TEST_F(GroupRuns, MissingTaskFileIsReportedAndTheOthersRun) {
  const std::wstring gone = dir_ / L"not mounted\\gone.buj", a = Task(L"a.buj");
  const std::wstring report = L"  *** " + ExitCodeText(ProcessExitMark | 1) + L" - Backup task: " + gone;
  ASSERT_TRUE(run_.RunGroup(Group(true, {{gone, true}, {a, true}}), false));
  // The missing file keeps position 1, so a still runs as instance 2.
  EXPECT_THAT(DoubleCalls(), ElementsAre(HasSubstr(L" /xinst:2 " + a)));
  EXPECT_THAT(log_.LogList, ElementsAre(report, L"      Backup task: " + a));

  double_.Calls.clear();
  log_.LogList.clear();
  ASSERT_TRUE(run_.RunGroup(Group(false, {{gone, true}, {a, true}}), false));
  ASSERT_EQ(1u, double_.Calls.size());
  EXPECT_THAT(double_.Calls[0].CommandLine, Not(HasSubstr(L"gone.buj")));
  EXPECT_THAT(log_.LogList, ElementsAre(report, L"      Backup task: " + a));
  EXPECT_EQ(L"Task not found!", ExitCodeText(ProcessExitMark | 1));

  // Only missing files: reported, nothing started.
  double_.Calls.clear();
  ASSERT_TRUE(run_.RunGroup(Group(false, {{gone, true}}), false));
  EXPECT_THAT(double_.Calls, IsEmpty());
}

TEST_F(GroupRuns, PasswordPromptAndFixedPassword) {
  const std::wstring a = Task(L"a.buj");
  TScreenStarterReports screen;
  TGroupRun real(screen);  // the password dialog itself
  real.QvPath = run_.QvPath;
  real.Caption = L"Start Velmora";
  TTaskProperties g = Group(false, {{a, true}});

  PushModalHandler([](TForm& F) {
    auto& d = dynamic_cast<TPasswordDialog&>(F);
    EXPECT_EQ(L"Start Velmora", d.Caption());
    EXPECT_EQ(L"Enter the password for user \"dom\\backup\"\r\nto start the the backups of group \"Nightly\"",
              d.lblPrompt->Caption());
    d.edtPwd->SetText(L"whatever");
    d.btnCancel->Click();
  });
  EXPECT_FALSE(real.RunGroup(g, true));
  EXPECT_THAT(double_.Calls, IsEmpty());

  PushModalHandler([](TForm& F) {
    auto& d = dynamic_cast<TPasswordDialog&>(F);
    d.edtPwd->SetText(L"S3cret");
    d.btnOk->Click();
  });
  EXPECT_TRUE(real.RunGroup(g, true));
  ASSERT_EQ(1u, double_.Calls.size());
  EXPECT_EQ(L"S3cret", double_.Calls[0].Password);

  // A fixed password asks nothing; a prompt setting or an empty password asks.
  g.Pwd = "Fixed9";
  g.PwdPrompt = false;
  // run_ takes over because its questions are collected in prompts_, while real would open the
  // dialog.
  EXPECT_TRUE(run_.RunGroup(g, true));
  EXPECT_THAT(prompts_, IsEmpty());
  EXPECT_EQ(L"Fixed9", double_.Calls.back().Password);
  g.PwdPrompt = true;
  EXPECT_TRUE(run_.RunGroup(g, true));
  EXPECT_EQ(1u, prompts_.size());
  EXPECT_EQ(L"Asked1", double_.Calls.back().Password);
  EXPECT_EQ(0u, PendingModalHandlers());
}

TEST_F(GroupRuns, NoHandleStaysOpen) {
  const std::wstring a = Task(L"a.buj"), b = Task(L"b.buj");
  // With the refused start set below, the handle count covers a wait, an exit with an error and a
  // failed logon.
  SetStandin("exit:b.buj=4\r\ndelay:a.buj=200\r\n");
  // Warm up whatever the first start loads for good.
  ASSERT_TRUE(run_.RunGroup(Group(false, {{a, true}}), false));
  DWORD before = 0, after = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
  // The warm-up was call 0 and the parallel runs make calls 1 to 4, so key 4 refuses b in the
  // second of them. Two serial calls follow, 5 and 6, which gives 7 in all.
  double_.Failures = {{4, ERROR_LOGON_FAILURE}};
  for (bool parallel : {true, false})
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(run_.RunGroup(Group(parallel, {{a, true}, {b, true}}), false));
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
  EXPECT_EQ(before, after);
  EXPECT_EQ(7u, double_.Calls.size());
}

TEST_F(GroupRuns, EditingATask) {
  const std::wstring a = Task(L"my task.buj"), b = Task(L"b.buj");
  SetStandin("exit:b.buj=5\r\n");
  TGroupRun edit(user_);
  edit.QvPath = run_.QvPath;
  edit.Caption = L"Caption";
  TTaskProperties g = Group(false, {{a, true}, {b, false}});
  g.AltLogDir = L"D:\\my logs";

  ASSERT_TRUE(edit.EditTask(g, 0));
  ASSERT_EQ(1u, double_.Calls.size());
  // An editing start carries neither /prompt nor /wait. A blank in the value puts the whole option
  // in quotes, with the opening quote before the slash.
  EXPECT_EQ(QuotedArg(run_.QvPath) + L" /startapp:ostrelo \"/logdir:D:\\my logs\" \"" + a + L"\" /edit",
            double_.Calls[0].CommandLine);
  EXPECT_EQ(L"Asked1", double_.Calls[0].Password);
  EXPECT_THAT(prompts_, ElementsAre(L"Caption|Enter the password for user \"dom\\backup\"\r\n"
                                    L"to start the backup task \"my task.buj\""));
  EXPECT_THAT(user_.Reports, IsEmpty());

  // A fixed password is used whatever the prompt setting; a result shows a box.
  g.Pwd = "Fixed9";
  ASSERT_TRUE(edit.EditTask(g, 1));
  EXPECT_EQ(1u, prompts_.size());
  EXPECT_EQ(L"Fixed9", double_.Calls[1].Password);
  // The box is there as soon as EditTask returns, so it waits for the program's end.
  EXPECT_THAT(user_.Texts(mdtError), ElementsAre(L"Error reported by Velmora: " + ExitCodeText(ProcessExitMark | 5)));

  // Cancelled: nothing starts.
  g.Pwd.clear();
  // Without a value the recorder answers as a cancelled question.
  user_.Password.reset();
  EXPECT_FALSE(edit.EditTask(g, 0));
  EXPECT_EQ(2u, double_.Calls.size());
}

TEST(GroupCommandLine, Options) {
  TStarterRecorder user;
  TGroupRun run(user);
  run.QvPath = L"C:\\Program Files\\Velmora\\Velmora.exe";
  const std::wstring exe = L"\"C:\\Program Files\\Velmora\\Velmora.exe\" /startapp:ostrelo";
  // Status picks the word after /prompt, and 1 and 3 also add /wait with Delay, 5 by default.
  // /nosound stands unless PlaySound is set. Whole lines are compared, so the order of the options
  // counts too.
  struct {
    const char* name;
    std::wstring iniPath;
    int status;
    std::function<void(TTaskProperties&)> set;
    std::wstring options;
  } cases[] = {
      {"defaults (sound off)", L"", 1, nullptr, L" /prompt:delay /nosound /wait:5"},
      {"quiet", L"", 0, nullptr, L" /prompt:quiet /nosound"},
      {"wait", L"", 2, nullptr, L" /prompt:wait /nosound"},
      {"error", L"", 3, nullptr, L" /prompt:error /nosound /wait:5"},
      {"silent", L"", 4, nullptr, L" /prompt:silent /nosound"},
      {"ini folder with a blank", L"C:\\My dir\\", 2, nullptr, L" /prompt:wait \"/ini:C:\\My dir\\\" /nosound"},
      {"all", L"C:\\cfg\\", 3,
       [](TTaskProperties& G) {
         G.AltLogDir = L"D:\\logs";
         G.NoSplash = G.PlaySound = G.RunAs = true;
         G.Delay = 12;
       },
       L" /prompt:error /ini:C:\\cfg\\ /logdir:D:\\logs /hide /elevate /wait:12"},
  };
  for (const auto& c : cases) {
    TTaskProperties g(L"g");
    g.Status = c.status;
    // An empty std::function throws when called, and the rows with nullptr hold one.
    if (c.set) c.set(g);
    run.AIniPath = c.iniPath;
    EXPECT_EQ(exe + c.options + L" /force /noaction", run.BuildCommandLine(g)) << c.name;
  }
}

TEST(LogonProcess, WineStartsNothingAndSays120) {
  TempDir dir;
  testsupport::InstallStandin(dir.Path());
  WriteBytes(dir / L"standin.ini", "log=" + WideToUtf8(dir / L"standin.log") + "\r\n");
  // No double is in place, so the system's own logon call is reached. The message must not pick up
  // this older error number.
  SetLastError(ERROR_ACCESS_DENIED);  // stale
  try {
    StartProcessAsUser(L"nobody", L"", L"pw", L"", L"\"" + (dir / L"Velmora.exe") + L"\" /x");
    ADD_FAILURE() << "started";
  } catch (const EProcessError& e) {
    EXPECT_EQ(SystemErrorText(120), e.Message);
    // The code once, in eight hexadecimal digits.
    EXPECT_THAT(e.Message, testing::EndsWith(L" (0x00000078)"));
    EXPECT_EQ(e.Message.find(L"(0x"), e.Message.rfind(L"(0x"));
  }
  // Gives a process started after all the time to write its log, which the next line looks for.
  Sleep(300);
  EXPECT_FALSE(FileExists(dir / L"standin.log"));

  TStarterRecorder user;
  user.Password = "pw";
  TRunLog log(user);
  TGroupRun run(log);
  run.QvPath = dir / L"Velmora.exe";
  WriteBytes(dir / L"a.buj", "x");
  TTaskProperties g(L"g");
  g.AddTask(dir / L"a.buj", true);
  // The same failure comes as an exception from StartProcessAsUser but as a log line from
  // RunGroup, which still returns true.
  ASSERT_TRUE(run.RunGroup(g, false));
  EXPECT_THAT(log.LogList, testing::Contains(L"  *** " + StartErrorText(120)));
  EXPECT_FALSE(FileExists(dir / L"standin.log"));
}

}  // namespace
