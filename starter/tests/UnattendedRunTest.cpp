// The unattended run over doubles: the logon double and the stand-in main
// program run the groups, the window double lists windows and records the
// processes ended, the power double records lock and power actions, and the
// recorder is the run's user. The clock stands still.
#include "platform/rtl/Win.h"
#include "starter/UnattendedRun.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/QvUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/PowerActions.h"
#include "foundation/ui/SelectDlg.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrConv.h"
#include "platform/smtp/tests/TestServer.h"
#include "foundation/PathUtils.h"
#include "foundation/WinExecute.h"
#include "scheduling/tests/SchedDouble.h"
#include "starter/tests/LogonDouble.h"
#include "starter/tests/StarterRecorder.h"
#include "starter/tests/WindowDouble.h"
#include "starter/ui/MainForm.h"
#include "starter/ui/ScreenStarterReports.h"
#include "foundation/IniFileUtils.h"
#include "platform/rtl/Handles.h"
#include "tools/testsupport/ChildProcess.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace ostrelo;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::TScopedHook;
using testsupport::WriteBytes;

namespace {

// ---- the command line ----

TEST(StarterOptions, OptionTable) {
  // Args is one command line; the other members are the values the parsed options must have, with
  // dmNone or smNone where no power action or suspension results.
  struct TCase {
    std::vector<std::wstring> Args;
    bool Force, Term, WriteLog, Prompt, Lock, Dark;
    TDownMode Down;
    TSuspendMode Suspend;
  };
  // Options match by prefix and in either case. A value after the colon can set more than one
  // option: "/e:lockdown" expects both Lock and dmShutdown. A value that is not known, as in
  // "/end:sleep", leaves the mode at none. "/logmode:" with nothing after the colon switches the
  // log on, and "/logmode:0" leaves it off.
  const TCase cases[] = {
      {{L"/force", L"/term", L"/prompt", L"/dark"}, true, true, false, true, false, true, dmNone, smNone},
      {{L"/f", L"/t", L"/p", L"/d"}, true, true, false, true, false, true, dmNone, smNone},
      // "l" is logmode (tried first), which needs its colon.
      {{L"/l:0"}, false, false, false, false, false, false, dmNone, smNone},
      {{L"/l"}, false, false, false, false, false, false, dmNone, smNone},
      {{L"/logmode"}, false, false, false, false, false, false, dmNone, smNone},
      {{L"/logmode:"}, false, false, true, false, false, false, dmNone, smNone},
      {{L"/logmode:1"}, false, false, true, false, false, false, dmNone, smNone},
      {{L"-LOGMODE:2x"}, false, false, true, false, false, false, dmNone, smNone},
      {{L"/logmode:0"}, false, false, false, false, false, false, dmNone, smNone},
      {{L"/lo"}, false, false, false, false, false, false, dmNone, smNone},
      {{L"/lock"}, false, false, false, false, true, false, dmNone, smNone},
      {{L"/end:shutdown"}, false, false, false, false, false, false, dmShutdown, smNone},
      {{L"/e:lockdown"}, false, false, false, false, true, false, dmShutdown, smNone},
      {{L"/end:logoff"}, false, false, false, false, false, false, dmLogOff, smNone},
      {{L"/end:Restart"}, false, false, false, false, false, false, dmRestart, smNone},
      {{L"/end:poweroff"}, false, false, false, false, false, false, dmPowerOff, smNone},
      {{L"/end:sleep"}, false, false, false, false, false, false, dmNone, smNone},
      {{L"/s:standby"}, false, false, false, false, false, false, dmNone, smStandby},
      {{L"/suspend:hibernate"}, false, false, false, false, false, false, dmNone, smHibernate},
      {{L"/unknown", L"/:x", L"/"}, false, false, false, false, false, false, dmNone, smNone},
  };
  for (const auto& c : cases) {
    const TStarterOptions o = ReadStarterOptions(c.Args);
    // The row is named by its first argument alone, which is enough because each row has a first
    // argument of its own.
    SCOPED_TRACE(WideToUtf8(c.Args[0]));
    EXPECT_EQ(c.Force, o.Force);
    EXPECT_EQ(c.Term, o.TermProgs);
    EXPECT_EQ(c.WriteLog, o.WriteLog);
    EXPECT_EQ(c.Prompt, o.ActPrompt);
    EXPECT_EQ(c.Lock, o.FLockScreen);
    EXPECT_EQ(c.Dark, o.UseDarkMode);
    EXPECT_EQ(c.Down, o.LogOffMode);
    EXPECT_EQ(c.Suspend, o.SuspendMode);
    // None of the rows holds a bare word, so no group name may appear. The last row shows that
    // unknown switches and a lone slash are dropped and not taken for group names.
    EXPECT_TRUE(o.ConfigList.empty() && o.LastTask.empty() && o.IniOption.empty());
  }
}

TEST(StarterOptions, GroupNamesAndIni) {
  // Bare words may stand between the switches and are joined with commas in their order. "Week
  // end" is one argument and stays one name in spite of its space. "/in" has no colon, so it must
  // leave the path set by the earlier "/ini:" as it is.
  const TStarterOptions o =
      ReadStarterOptions({L"Nightly", L"/ini:C:\\Set\\", L"Week end", L"-force", L"/in", L"Third"});
  // LastTask holds the first bare word here, not the last one.
  EXPECT_EQ(L"Nightly", o.LastTask);
  EXPECT_EQ(L"Nightly,Week end,Third", o.ConfigList);
  EXPECT_EQ(L"C:\\Set\\", o.IniOption);
  EXPECT_TRUE(o.Force);
}

// ---- the run ----

class TPowerDouble : public TPowerApi {
 public:
  // State is called anew at each recorded call, so it describes the run at that moment and not at
  // the construction of the double.
  explicit TPowerDouble(std::function<std::wstring()> State) : FState(std::move(State)) {}
  // Answers true in both fields and records nothing, so the run goes on to the action itself and
  // Calls holds just the actions.
  TPrivilegeResult EnablePrivilege(const std::wstring&) override { return {true, true}; }
  // Both numbers are recorded in decimal: a reason of 0x80000000 reads 2147483648 in the
  // expectations below.
  bool ExitSession(UINT Flags, DWORD Reason) override {
    return Record(L"exit " + std::to_wstring(Flags) + L" " + std::to_wstring(Reason));
  }
  bool InitiateShutdown(bool Restart, DWORD Reason) override {
    return Record(std::wstring(L"shutdown ") + (Restart ? L"restart " : L"") + std::to_wstring(Reason));
  }
  // The two unnamed arguments are ignored; the record tells just hibernate from standby.
  bool SetSuspendState(bool Hibernate, bool, bool) override {
    return Record(Hibernate ? L"hibernate" : L"standby");
  }
  bool LockWorkStation() override { return Record(L"lock"); }

  std::vector<std::wstring> Calls;  // each with the run's state at the call
  // What the recorded actions return; false makes them fail with "access denied".
  bool Result = true;

 private:
  // The call is recorded even when it is to fail. The error code is set after FState has run,
  // because reading the state queries the attributes of the log file, and for a missing file that
  // sets a last error of its own. The other way round, the run would report the wrong reason.
  bool Record(const std::wstring& Call) {
    Calls.push_back(Call + L" | " + FState());
    if (!Result) SetLastError(ERROR_ACCESS_DENIED);
    return Result;
  }
  std::function<std::wstring()> FState;
};

// The clock stands at this time, so the start and end stamps of a log are the same text and can be
// compared exactly.
const TDateTime kStart = EncodeDateTime(2026, 3, 14, 2, 30, 5, 0);

// The fixture of the runs. Its members are destroyed in reverse order of declaration, so the hooks
// go before the doubles they point at; keep the hooks below the doubles. A test builds its run
// with NewRun, changes the settings or doubles where it needs to, calls CheckForce, and then
// compares the log, the recorded starts, the power calls and the boxes.
class StarterRun : public testing::Test {
 protected:
  // The members are complete when this body runs, so the hooks are already in place and the folder
  // exists.
  StarterRun() {
    testsupport::InstallStandin(dir_.Path());
    WriteBytes(dir_ / L"standin.ini", "log=" + WideToUtf8(dir_ / L"standin.log") + "\r\n");
  }

  // Writes a minimal task file, so that the path handed to the run exists, and returns that path.
  std::wstring Task(const std::wstring& Name) {
    const std::wstring file = dir_ / Name;
    WriteBytes(file, "[Global]\r\n");
    return file;
  }
  // A group with a stored password and one checked task file named after it. No question is asked
  // for it unless the test sets PwdPrompt on the finished run.
  TTaskProperties Group(const std::wstring& Name, const std::wstring& User) {
    TTaskProperties g(Name);
    g.User = User;
    g.PwdPrompt = false;
    g.Pwd = "Fixed123";
    g.Tasks = {{Task(Name + L".buj"), true}};
    return g;
  }
  // A run of Args over groups G1 and G2, reporting to Reports (default:
  // the recorder).
  std::unique_ptr<TStarterRun> NewRun(const std::vector<std::wstring>& Args, TStarterReports* Reports = nullptr) {
    // The caller owns the run; run_ is a plain pointer to the newest one, through which the power
    // double counts log lines. The run must therefore live as long as power calls can come. On
    // "run = NewRun(...)" the new run is built and run_ moved to it before the old run is
    // destroyed.
    auto r = std::make_unique<TStarterRun>(Args, Reports ? *Reports : user_);
    r->Settings.Groups = {Group(L"G1", L"dom\\user"), Group(L"G2", L"solo")};
    r->QvPath = dir_ / L"Velmora.exe";
    r->LogName = dir_ / L"Ostrelo.log";
    // Short, so that a log file held throughout costs little time. The test in which the file is
    // released during the wait sets a longer one.
    r->RetryWait = 100;
    // The path is held twice, in the run and in its Run member. Tests of a missing main program
    // clear the first one alone.
    r->Run.QvPath = r->QvPath;
    r->Run.Caption = L"Ostrelo test";
    run_ = r.get();
    return r;
  }
  // The first line of a log, built with the program's own functions, so the expectation holds for
  // builds of either bitness and for whatever version is found.
  std::wstring Head() const { return ProgramName + BitnessText() + L" (" + GetProgramVersion(4, L"4.4.0.0") + L")"; }
  std::wstring Stamp() const { return DateTimeToStr(kStart); }
  std::wstring TaskLine(const std::wstring& Name) const { return L"      Backup task: " + (dir_ / (Name + L".buj")); }

  TempDir dir_;
  TLogonDouble logon_;
  TWindowDouble windows_;
  // Stays null in tests that build the main form instead of calling NewRun; the recorded state
  // then reads "0 lines".
  TStarterRun* run_ = nullptr;
  // The state at each power call: log lines so far, groups started so far.
  TPowerDouble power_{[this] {
    // Gives for example "2 lines, 0 starts, log file missing". The one text shows where in the run
    // a power call came: after how many log lines and starts, and on which side of writing the log
    // file.
    return std::to_wstring(run_ ? run_->LogList().size() : 0) + L" lines, " + std::to_wstring(logon_.Calls.size()) +
           L" starts, log file " + (GetFileAttributesW((dir_ / L"Ostrelo.log").c_str()) != INVALID_FILE_ATTRIBUTES
                                        ? L"written"
                                        : L"missing");
  }};
  // The program name goes into the first log line, the mail's subject and its sender, so it is set
  // to the name the expectations use.
  TScopedHook nameHook_{ProgramName, std::wstring(L"Ostrelo")};
  TScopedHook powerHook_{SetPowerApi, &power_};
  // The Windows version is pinned so that the run does not depend on the system the tests run on.
  TScopedHook versionHook_{SetWinVersion, TWinVersion{VER_PLATFORM_WIN32_NT, 10, 0, 19045}};
  testsupport::TFixedClock clock_{kStart};
  // The run's user; also every box of the screen.
  TStarterRecorder user_;
};

// An unknown name costs one error and does not stop the groups after it. "g2" finds group G2, and
// the log shows the name as the settings spell it.
TEST_F(StarterRun, UnknownGroupBetweenKnownOnesIsLoggedAndTheNextRuns) {
  auto run = NewRun({L"G1", L"Unknown", L"g2", L"/force"});
  // CheckForce returns true when the command line asks for an unattended run, whether or not the
  // run had errors.
  EXPECT_TRUE(run->CheckForce());
  EXPECT_THAT(run->LogList(),
              ElementsAre(Head(), L"  ==> Start: " + Stamp(), L"  ->  Backup group: G1 - User name: dom\\user",
                          TaskLine(L"G1"), L"  *** Unknown group: Unknown", L"  ->  Backup group: G2 - User name: solo",
                          TaskLine(L"G2"), L"  ==> End: " + Stamp()));
  EXPECT_EQ(1, run->ErrCount());
  ASSERT_EQ(2u, logon_.Calls.size());
  EXPECT_EQ(L"user", logon_.Calls[0].User);
  EXPECT_EQ(L"Fixed123", logon_.Calls[1].Password);
  EXPECT_THAT(power_.Calls, IsEmpty());
  EXPECT_THAT(Texts(user_), IsEmpty());
  // Without logmode no log file.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((dir_ / L"Ostrelo.log").c_str()));
}

// Without names the run still looks up one empty name. That gives one error and a line that ends
// after "Unknown group: ", so a forgotten group name leaves a trace in the log.
TEST_F(StarterRun, ForceWithoutGroupsLogsOneUnknownGroup) {
  auto run = NewRun({L"/force"});
  EXPECT_TRUE(run->CheckForce());
  EXPECT_THAT(run->LogList(), ElementsAre(Head(), L"  ==> Start: " + Stamp(), L"  *** Unknown group: ",
                                          L"  ==> End: " + Stamp()));
  EXPECT_EQ(1, run->ErrCount());
  EXPECT_THAT(logon_.Calls, IsEmpty());
}

// Cancelling ends the whole sequence and not just the group asked about: G2 has a stored password,
// yet it is neither logged nor started.
TEST_F(StarterRun, CancelledPasswordStopsTheGroups) {
  auto run = NewRun({L"G1", L"G2", L"/force"});
  run->Settings.Groups[0].PwdPrompt = true;
  // Without a password the recorder answers false, which is how a cancelled question looks to the
  // run.
  user_.Password.reset();
  EXPECT_TRUE(run->CheckForce());
  EXPECT_EQ(1u, user_.PasswordQuestions.size());
  EXPECT_THAT(run->LogList(),
              ElementsAre(Head(), L"  ==> Start: " + Stamp(), L"  ->  Backup group: G1 - User name: dom\\user",
                          L"  *** Canceled by user", L"  ==> End: " + Stamp()));
  EXPECT_THAT(logon_.Calls, IsEmpty());
}

TEST_F(StarterRun, UnreadSettingsFileIsTheRunsErrorAndNoGroupRuns) {
  // A program that "/term" would end if the run got that far; it is here to show that the run does
  // not.
  windows_.Add(2, L"Editor - a.txt", 20);
  auto run = NewRun({L"G1", L"/force", L"/term", L"/lockscreen", L"/end:shutdown"});
  // Setting the error by hand stands for a settings file that could not be read. The text becomes
  // the run's error line, and the groups already in Settings must not be used.
  run->SettingsError = L"Cannot read the settings";
  EXPECT_TRUE(run->CheckForce());
  EXPECT_THAT(run->LogList(), ElementsAre(Head(), L"  ==> Start: " + Stamp(), L"  *** Cannot read the settings",
                                          L"  ==> End: " + Stamp(), L"  ==> The system will be shut down!"));
  EXPECT_EQ(1, run->ErrCount());
  // The exit code tells the caller of the program about the unread settings; the error count of 1
  // by itself would not reach it.
  EXPECT_EQ(StarterSettingsUnread, run->ExitCode);
  EXPECT_THAT(logon_.Calls, IsEmpty());
  EXPECT_THAT(windows_.Ended, IsEmpty());
  // No lock; the power action asked for still follows.
  EXPECT_THAT(power_.Calls, ElementsAre(L"shutdown 2147483648 | 5 lines, 0 starts, log file missing"));
  EXPECT_THAT(Texts(user_), IsEmpty());

  // The counterpart: with readable settings the same group leaves the exit code at 0.
  run = NewRun({L"G1", L"/force"});
  EXPECT_TRUE(run->CheckForce());
  EXPECT_EQ(0, run->ExitCode);
}

TEST_F(StarterRun, WithoutForceOrMainProgram) {
  auto run = NewRun({L"G1"});
  // Without "/force" nothing is run or logged, and the false result says that no unattended run
  // was asked for.
  EXPECT_FALSE(run->CheckForce());
  EXPECT_THAT(run->LogList(), IsEmpty());

  // A missing main program gives its box even unattended, and nothing runs.
  for (bool force : {false, true}) {
    // The recorder belongs to the fixture and collects over both passes, so the box of the first
    // pass has to go before the second.
    user_.Reports.clear();
    run = NewRun(force ? std::vector<std::wstring>{L"G1", L"/force", L"/end:shutdown"} : std::vector<std::wstring>{});
    run->QvPath.clear();
    // The result follows "/force" even though the missing program stopped the run in both passes.
    EXPECT_EQ(force, run->CheckForce());
    EXPECT_THAT(Texts(user_), ElementsAre(L"\"Velmora.exe\" not found on this system!"));
    EXPECT_THAT(run->LogList(), IsEmpty());
  }
  EXPECT_THAT(logon_.Calls, IsEmpty());
  // The second pass asked for a shut-down. It is dropped together with the backups, unlike after
  // unread settings, where it still follows.
  EXPECT_THAT(power_.Calls, IsEmpty());
}

TEST_F(StarterRun, AnnouncementAndPowerActionPerMode) {
  struct TCase {
    std::vector<std::wstring> Options;
    const wchar_t* Line;  // nullptr: none
    const wchar_t* Call;
  };
  // The line is what the log announces and the call is what the power double must record.
  // "/end:poweroff" has no announcement but makes the same call as "/end:shutdown".
  const TCase cases[] = {
      {{L"/end:shutdown"}, L"  ==> The system will be shut down!", L"shutdown 2147483648"},
      {{L"/end:restart"}, L"  ==> The system will be restarted!", L"shutdown restart 2147483648"},
      {{L"/end:logoff"}, L"  ==> The user will be logged off!", L"exit 16 2147483648"},
      {{L"/end:poweroff"}, nullptr, L"shutdown 2147483648"},
      {{L"/suspend:standby"}, L"  ==> The system will enter the standby state!", L"standby"},
      {{L"/suspend:hibernate"}, L"  ==> The system will enter the hibernate state!", L"hibernate"},
      // A shut-down wins over a suspension.
      {{L"/suspend:standby", L"/end:logoff"}, L"  ==> The user will be logged off!", L"exit 16 2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Options[0]));
    std::vector<std::wstring> args = {L"G1", L"/force"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    // The starts in logon_ are not cleared and grow from row to row, which is why the expected
    // text below takes their number from the double instead of a constant.
    power_.Calls.clear();
    auto run = NewRun(args);
    EXPECT_TRUE(run->CheckForce());
    const auto& log = run->LogList();
    const size_t lines = log.size();
    // Guards the access to log[lines - 2] below.
    ASSERT_GE(lines, 2u);
    if (c.Line) {
      EXPECT_EQ(L"  ==> End: " + Stamp(), log[lines - 2]);
      EXPECT_EQ(c.Line, log.back());
    } else {
      EXPECT_EQ(L"  ==> End: " + Stamp(), log.back());
    }
    // The number of lines at the call equals the final number. So the announcement was logged
    // before the action, and nothing was logged after it.
    EXPECT_THAT(power_.Calls, ElementsAre(std::wstring(c.Call) + L" | " + std::to_wstring(lines) +
                                          L" lines, " + std::to_wstring(logon_.Calls.size()) +
                                          L" starts, log file missing"));
  }
}

// What the run tells and asks its user, case by case: an error box at its
// default place that stays until closed, a password question, or only the
// log's "  *** " lines.
TEST_F(StarterRun, WhatTheRunTellsAndAsksItsUser) {
  // Set is applied to the finished run just before CheckForce and may also change the doubles. The
  // expected boxes, questions and error lines are compared in full, so an extra one fails the case
  // as well.
  struct TCase {
    const char* Name;
    std::vector<std::wstring> Args;
    std::function<void(TStarterRun&)> Set;
    std::vector<std::wstring> Boxes;      // error boxes
    std::vector<std::wstring> Questions;  // password questions
    std::vector<std::wstring> Errors;     // error lines of the log
    std::wstring Password;                // of the start asked of the system; empty: none
  };
  // The same code that the power double sets when its Result is false; the box must carry the
  // system's text for it.
  const std::wstring denied = SystemErrorText(ERROR_ACCESS_DENIED);
  const std::wstring question =
      L"Ostrelo test|Enter the password for user \"dom\\user\"\r\nto start the the backups of group \"G1\"";
  auto prompt = [](TStarterRun& R) { R.Settings.Groups[0].PwdPrompt = true; };
  // A refused start is an error line and a failed power action is a box, because by then the log
  // is finished. The refused start still expects a password: the logon double was called, with the
  // stored one, and then failed.
  const TCase cases[] = {
      {"main program missing", {L"G1", L"/force", L"/end:shutdown"}, [](TStarterRun& R) { R.QvPath.clear(); },
       {L"\"Velmora.exe\" not found on this system!"}, {}, {}, L""},
      {"start refused", {L"G1", L"/force"}, [this](TStarterRun&) { logon_.Failures = {{0, ERROR_LOGON_FAILURE}}; },
       {}, {}, {L"  *** Error on starting Velmora: " + SystemErrorText(ERROR_LOGON_FAILURE)}, L"Fixed123"},
      {"password asked", {L"G1", L"/force"}, prompt, {}, {question}, {}, L"Asked123"},
      {"password cancelled", {L"G1", L"/force"},
       [&](TStarterRun& R) {
         prompt(R);
         user_.Password.reset();
       },
       {}, {question}, {L"  *** Canceled by user"}, L""},
      {"shut-down fails", {L"G1", L"/force", L"/end:shutdown"}, [this](TStarterRun&) { power_.Result = false; },
       {L"  *** Error on shutting down or logging off!\r\n" + denied}, {}, {}, L"Fixed123"},
      {"suspend fails", {L"G1", L"/force", L"/suspend:standby"}, [this](TStarterRun&) { power_.Result = false; },
       {L"  *** Error on suspending system!\r\n" + denied}, {}, {}, L"Fixed123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The doubles are shared by all cases and some cases change them through Set, so everything is
    // put back before each run.
    user_.Reports.clear();
    user_.PasswordQuestions.clear();
    // Differs from the "Fixed123" of the groups, so the password seen by the logon shows whether
    // it came from the question or from the settings.
    user_.Password = "Asked123";
    power_.Result = true;
    logon_.Calls.clear();
    logon_.Failures.clear();
    auto run = NewRun(c.Args);
    c.Set(*run);
    EXPECT_TRUE(run->CheckForce());
    EXPECT_THAT(Texts(user_), ElementsAreArray(c.Boxes));
    for (const TUserReport& r : user_.Reports) {
      EXPECT_EQ(mdtError, r.Kind);
      EXPECT_TRUE(r.Caption.empty());
      EXPECT_EQ(0, r.Timeout);
      EXPECT_EQ(-1, r.Place.X);
      EXPECT_EQ(-1, r.Place.Y);
    }
    EXPECT_THAT(user_.PasswordQuestions, ElementsAreArray(c.Questions));
    std::vector<std::wstring> errors;
    // Picks out the lines with the error mark. The failed power actions must not show up here,
    // though their box text carries the same mark.
    for (const auto& l : run->LogList())
      if (l.starts_with(L"  *** ")) errors.push_back(l);
    EXPECT_THAT(errors, ElementsAreArray(c.Errors));
    // A cancelled prompt is logged with the mark but counts no error.
    EXPECT_EQ(std::count_if(c.Errors.begin(), c.Errors.end(),
                            [](const std::wstring& E) { return E != L"  *** Canceled by user"; }),
              run->ErrCount());
    if (c.Password.empty()) {
      EXPECT_THAT(logon_.Calls, IsEmpty());
    } else {
      ASSERT_EQ(1u, logon_.Calls.size());
      EXPECT_EQ(c.Password, logon_.Calls[0].Password);
    }
  }
}

// The lock comes after 2 lines, the head and the start, and before a group is started. The
// shut-down comes after 6: head, start, group, task, end and announcement. By then the log file
// exists, so a run that ends the session does not lose its log.
TEST_F(StarterRun, LockBeforeTheGroupsAndPowerAfterTheLogFile) {
  auto run = NewRun({L"G1", L"/force", L"/lockscreen", L"/logmode:1", L"/end:shutdown"});
  EXPECT_TRUE(run->CheckForce());
  EXPECT_THAT(power_.Calls, ElementsAre(L"lock | 2 lines, 0 starts, log file missing",
                                        L"shutdown 2147483648 | 6 lines, 1 starts, log file written"));
}

// ---- ending the running programs ----

TEST_F(StarterRun, TerminateEachProcessOnceAndSkipOwnAndShell) {
  // Windows 2 and 3 share process 20, which must be opened once. Process 50 owns the shell window,
  // so its second window, an ordinary folder, is spared too. Windows 8 to 11 each miss one
  // condition of the list: visible, titled, not a tool window, not owned. That leaves 20, 30 and
  // 40.
  windows_.OwnPid = 10;
  windows_.Add(1, L"Own window", 10);
  windows_.Add(2, L"Editor - a.txt", 20);
  windows_.Add(3, L"Editor - b.txt", 20);
  windows_.Add(4, L"Locked away", 30);
  windows_.Add(5, L"Stubborn", 40);
  windows_.Add(6, L"Program Manager", 50);
  windows_.Add(7, L"Explorer folder", 50);
  windows_.Add(8, L"Hidden", 60).Visible = false;
  windows_.Add(9, L"", 70);
  windows_.Add(10, L"Tool", 80).ExStyle = WS_EX_TOOLWINDOW;
  windows_.Add(11, L"Owned", 90).Owner = reinterpret_cast<HWND>(2);
  windows_.Shell = reinterpret_cast<HWND>(6);
  windows_.Images = {{20, L"C:\\Apps\\editor.exe"}};
  windows_.OpenFailures = {{30, ERROR_ACCESS_DENIED}};
  // Process 40 can be opened but not ended, in contrast to 30, which fails already at the opening.
  // Each way of failing has its own error code, so the log shows which step reported it.
  windows_.TerminateFailures = {{40, ERROR_INVALID_HANDLE}};

  auto run = NewRun({L"G1", L"/force", L"/term"});
  // The run counts errors, which would send a mail if mail were enabled.
  run->Settings.Mail.Enabled = false;
  EXPECT_TRUE(run->CheckForce());
  EXPECT_THAT(windows_.Opened, ElementsAre(20u, 30u, 40u));
  // The access mask is compared exactly, so asking for more rights or fewer fails the test.
  EXPECT_EQ(0x411u, windows_.Access_);
  // The double records the attempt on 40 although it fails. Its handle must be closed as well, so
  // Closed holds the same two processes; 30 gave no handle to close.
  EXPECT_THAT(windows_.Ended, ElementsAre(20u, 40u));
  EXPECT_THAT(windows_.ExitCodes, ElementsAre(5u, 5u));
  EXPECT_THAT(windows_.Closed, ElementsAre(20u, 40u));
  // One error for each failed process, although each failure takes two log lines. Both pairs stand
  // before the first group, as the programs are ended before the backups start.
  EXPECT_EQ(2, run->ErrCount());
  EXPECT_THAT(run->LogList(),
              ElementsAre(Head(), L"  ==> Start: " + Stamp(), L"  *** Terminating of \"Locked away\" failed:",
                          L"      " + SystemErrorText(ERROR_ACCESS_DENIED), L"  *** Terminating of \"Stubborn\" failed:",
                          L"      " + SystemErrorText(ERROR_INVALID_HANDLE),
                          L"  ->  Backup group: G1 - User name: dom\\user", TaskLine(L"G1"), L"  ==> End: " + Stamp()));
  EXPECT_THAT(Texts(user_), IsEmpty());

  // In a window run the failures are boxes.
  windows_.Opened.clear();
  // With true the message and the system's text go into one box, joined by a line break, and the
  // error count stays at the 2 of the run before.
  run->TerminatePrograms(true);
  EXPECT_THAT(Texts(user_), ElementsAre(L"Terminating of \"Locked away\" failed:\r\n" + SystemErrorText(ERROR_ACCESS_DENIED),
                                  L"Terminating of \"Stubborn\" failed:\r\n" + SystemErrorText(ERROR_INVALID_HANDLE)));
  EXPECT_EQ(2, run->ErrCount());
}

TEST(AppWindows, IsAppWindowTable) {
  // Made-up handles: they are compared, not used as windows.
  const HWND desktop = reinterpret_cast<HWND>(0x10), other = reinterpret_cast<HWND>(0x20);
  struct TCase {
    bool Visible;
    HWND Owner;
    DWORD ExStyle;
    bool Expected;
  };
  // An owner rules a window out unless the owner is the desktop, and WS_EX_APPWINDOW does not
  // change that. The same style does outweigh WS_EX_TOOLWINDOW.
  const TCase cases[] = {
      {true, nullptr, 0, true},
      {false, nullptr, 0, false},
      {true, desktop, 0, true},
      {true, other, 0, false},
      {true, nullptr, WS_EX_TOOLWINDOW, false},
      {true, nullptr, WS_EX_TOOLWINDOW | WS_EX_APPWINDOW, true},
      {true, nullptr, WS_EX_APPWINDOW, true},
      {true, other, WS_EX_APPWINDOW, false},
  };
  for (const auto& c : cases) {
    // The title is left at its default, so this table judges a window without regard to its title.
    // Untitled windows are left out by the list, which the next test shows.
    TWindowFacts w;
    w.Visible = c.Visible;
    w.Owner = c.Owner;
    w.ExStyle = c.ExStyle;
    EXPECT_EQ(c.Expected, IsAppWindow(w, desktop))
        << c.Visible << " " << reinterpret_cast<uintptr_t>(c.Owner) << " " << c.ExStyle;
  }
}

TEST(AppWindows, ListHoldsTitledAppWindowsWithTheirHandles) {
  TWindowDouble windows;
  windows.Add(1, L"First", 5);
  windows.Add(2, L"", 5);
  windows.Add(3, L"Hidden", 5).Visible = false;
  windows.Add(4, L"Second", 6).Owner = windows.Desktop;
  TStringList list;
  // An entry from before the call, to show that the list is replaced and not extended.
  list.Add(L"old");
  EXPECT_TRUE(GetAppWindowList(list));
  ASSERT_EQ(2, list.Count());
  EXPECT_EQ(L"First", list[0]);
  // The handle is kept as the object beside the title, so a caller gets from a chosen entry back
  // to its window.
  EXPECT_EQ(reinterpret_cast<void*>(1), list.Objects(0));
  EXPECT_EQ(L"Second", list[1]);
  EXPECT_EQ(reinterpret_cast<void*>(4), list.Objects(1));
}

// The real window list and process calls, narrowed to one process: the
// stand-in, showing its titled window while it waits, is ended for real.
class TOneProcessWindows : public TAppWindowApi {
 public:
  // Installs itself and keeps the API that was active before, here the window double of the
  // fixture. The destructor puts that back, so objects of this kind must end in the reverse order
  // of their creation.
  explicit TOneProcessWindows(DWORD Pid) : FPid(Pid), FPrevious(SetAppWindowApi(this)) {}
  ~TOneProcessWindows() override { SetAppWindowApi(FPrevious); }
  // Asks the base class for the windows really open and drops those of other processes. Without
  // this filter the test would end the programs of whoever runs it.
  std::vector<TWindowFacts> TopLevelWindows() override {
    std::vector<TWindowFacts> list = TAppWindowApi::TopLevelWindows();
    std::erase_if(list, [this](const TWindowFacts& W) { return W.ProcessId != FPid; });
    return list;
  }

 private:
  DWORD FPid;
  TAppWindowApi* FPrevious;
};

TEST_F(StarterRun, RealEndOfTheStandinsProcess) {
  WriteBytes(dir_ / L"standin.ini", "log=" + WideToUtf8(dir_ / L"standin.log") + "\r\ndelay=60000\r\ntitle=Standin waits\r\n");
  // CreateProcessW may write into its command line, so it gets a string of its own and not a
  // literal.
  std::wstring cmd = L"\"" + (dir_ / L"Velmora.exe") + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  // Comes after the start because it needs the process id.
  TOneProcessWindows windows(pi.dwProcessId);
  std::vector<TWindowFacts> list;
  // The window appears some time after the process starts, so the list is asked again every 50 ms,
  // up to 200 times or about 10 seconds.
  for (int i = 0; i < 200 && list.empty(); ++i) {
    Sleep(50);
    list = GetAppWindows();
  }
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(L"Standin waits", list[0].Title);
  EXPECT_TRUE(IsAppWindow(list[0].Handle));

  auto run = NewRun({});
  // Called directly, without CheckForce, so no head or start line is written. With false, failures
  // would go to the log, which must therefore stay empty.
  run->TerminatePrograms(false);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 10000));
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  // Cleans up after a failed attempt. The value in code is not read again, so it stays
  // STILL_ACTIVE and the comparison with 5 below still fails.
  if (code == STILL_ACTIVE) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(5u, code);
  EXPECT_EQ(0, run->ErrCount());
  EXPECT_THAT(run->LogList(), IsEmpty());
}

// ---- the action prompt ----

TEST_F(StarterRun, PromptButtonsSetTheirModes) {
  // Button is the index into the dialog's buttons, Check the state given to its check box, and
  // Options what the command line adds to the usual arguments.
  struct TCase {
    int Button;
    bool Check;
    std::vector<std::wstring> Options;
    const wchar_t* Call;  // nullptr: none
  };
  // Button 0, "Only backup", keeps the power action of the command line, as the second row shows.
  // The others replace it. In the third row "/end:shutdown" must be cleared as well, because a
  // shut-down left in place would win over the chosen standby.
  const TCase cases[] = {
      {0, false, {}, nullptr},
      {0, false, {L"/end:shutdown"}, L"shutdown 2147483648"},
      {1, true, {L"/end:shutdown"}, L"standby"},
      {2, false, {L"/end:restart"}, L"hibernate"},
      {3, false, {L"/suspend:standby"}, L"exit 16 2147483648"},
      {4, false, {}, L"shutdown restart 2147483648"},
      {5, false, {L"/suspend:hibernate"}, L"shutdown 2147483648"},
  };
  windows_.Add(2, L"Editor", 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Button);
    std::vector<std::wstring> args = {L"G1", L"G2", L"/force", L"/prompt", L"/term"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    power_.Calls.clear();
    windows_.Ended.clear();
    std::wstring title, caption, option;
    std::vector<std::wstring> buttons;
    // The handler runs while CheckForce shows the dialog and writes into these locals by
    // reference, so they have to outlive that call.
    PushModalHandler([&](TForm& F) {
      // The cast to a reference throws if another form is shown, so a wrong dialog cannot go
      // unnoticed.
      auto& d = dynamic_cast<TSelectDialog&>(F);
      title = d.Caption();
      caption = d.stCaption->Caption();
      option = d.cbOption->Caption();
      for (auto* b : d.Buttons) buttons.push_back(b->Caption());
      d.cbOption->SetChecked(c.Check);
      d.Buttons[c.Button]->Click();
    });
    // The recorder would answer the question without a dialog, so these runs report to the real
    // screen class.
    TScreenStarterReports screen;  // the prompt itself
    auto run = NewRun(args, &screen);
    EXPECT_TRUE(run->CheckForce());
    EXPECT_EQ(L"Velmora", title);
    EXPECT_EQ(L"Start configurated backups as different user:\r\nG1, G2", caption);
    EXPECT_EQ(L"Terminate all running programs before starting backups", option);
    // There are exactly seven buttons; the caption of the last one is left open.
    EXPECT_THAT(buttons, ElementsAre(L"Only backup", L"Backup + Standby", L"Backup + Hibernate", L"Backup + Logoff",
                                     L"Backup + Restart", L"Backup + Shutdown", testing::_));
    buttons.clear();
    // The check box decides the termination, whatever the command line said.
    EXPECT_EQ(c.Check ? 1u : 0u, windows_.Ended.size());
    if (c.Call) {
      ASSERT_EQ(1u, power_.Calls.size());
      // Cuts off the recorded state, which begins at " |"; here just the action matters.
      EXPECT_EQ(c.Call, power_.Calls[0].substr(0, power_.Calls[0].find(L" |")));
    } else {
      EXPECT_THAT(power_.Calls, IsEmpty());
    }
  }
}

// Closing the dialog without a button cancels the run as a whole: no log lines, no log file in
// spite of "/logmode:1", and no shut-down. CheckForce still returns true, since the unattended run
// was asked for.
TEST_F(StarterRun, ClosingThePromptRunsNothing) {
  PushModalHandler([](TForm& F) { F.Close(); });
  TScreenStarterReports screen;
  auto run = NewRun({L"G1", L"/force", L"/prompt", L"/end:shutdown", L"/logmode:1"}, &screen);
  EXPECT_TRUE(run->CheckForce());
  EXPECT_THAT(run->LogList(), IsEmpty());
  EXPECT_THAT(logon_.Calls, IsEmpty());
  EXPECT_THAT(power_.Calls, IsEmpty());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((dir_ / L"Ostrelo.log").c_str()));
}

// ---- the log file ----

TEST_F(StarterRun, LogFileIsAnsiAndAppended) {
  // The second name has letters outside ASCII and belongs to no group, so it gets into the log
  // through the "Unknown group" line.
  auto run = NewRun({L"G1", L"Grüße é", L"/force", L"/logmode:1"});
  EXPECT_TRUE(run->CheckForce());
  const std::vector<std::wstring> first = run->LogList();
  auto run2 = NewRun({L"G2", L"/force", L"/logmode:"});
  EXPECT_TRUE(run2->CheckForce());
  // The expected file is built from the logs of both runs in order: each line in code page 1252,
  // and an empty line after each run. The second run must append to the first.
  std::string expected;
  for (const auto* l : {&first, &run2->LogList()}) {
    for (const auto& line : *l) expected += WideToAnsi(line, 1252) + "\r\n";
    expected += "\r\n";
  }
  EXPECT_EQ(expected, ReadBytes(dir_ / L"Ostrelo.log"));
  // The literal is split because a hex escape takes in every hex digit that follows, and "e" is
  // one: "\xDFe" would be read as a single number.
  EXPECT_NE(std::string::npos, expected.find("Unknown group: Gr\xFC\xDF" "e \xE9"));

  // ":0" writes nothing.
  auto run3 = NewRun({L"G2", L"/force", L"/logmode:0"});
  EXPECT_TRUE(run3->CheckForce());
  EXPECT_EQ(expected, ReadBytes(dir_ / L"Ostrelo.log"));
}

TEST_F(StarterRun, LogFileHeldByAnotherProgram) {
  const std::wstring name = dir_ / L"Ostrelo.log";
  WriteBytes(name, "before\r\n");
  auto hold = [&] {
    // A share mode of 0 keeps others from opening the file, for reading as well, until this handle
    // is closed.
    return CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  // Released within the retry: written.
  {
    HANDLE h = hold();
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    auto run = NewRun({L"G1", L"/force", L"/logmode:1"});
    // The file is released after 300 ms, well inside this wait, so a later attempt of the run gets
    // through.
    run->RetryWait = 1500;
    std::thread release([h] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      CloseHandle(h);
    });
    EXPECT_TRUE(run->CheckForce());
    // Joined before the file is read: the handle is then closed, and a thread still joinable at
    // the end of its scope would end the test program.
    release.join();
    EXPECT_NE(std::string::npos, ReadBytes(name).find("Backup group: G1"));
  }
  // Held throughout: not written, and the run goes on to its end.
  WriteBytes(name, "before\r\n");
  HANDLE h = hold();
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  auto run = NewRun({L"G1", L"/force", L"/logmode:1", L"/end:logoff"});
  // Called directly to see the failure result, which CheckForce does not pass on.
  EXPECT_FALSE(run->WriteLogFile());
  EXPECT_TRUE(run->CheckForce());
  // Closed before the comparison, since the test's own reading would be shut out too.
  CloseHandle(h);
  EXPECT_EQ("before\r\n", ReadBytes(name));
  // The logoff still follows, although the log could not be saved.
  EXPECT_EQ(1u, power_.Calls.size());
}

// ---- the error mail, at the test server ----

class StarterMail : public StarterRun {
 protected:
  // Settings for the test server that are complete enough to send. The sender is unique to each
  // call, because the tests find their mail at the server by it.
  TMailData Mail(const std::string& Prefix) {
    TMailData m = DefaultValues();
    m.SMTP = L"127.0.0.1";
    m.Port = smtptest::Port("mail.plain");
    m.Sender = Utf8ToWide(smtptest::UniqueSender(Prefix));
    m.ReplyTo = L"replies@example.org";
    m.Recipients = L"bob@example.org,carl@example.org";
    m.Enabled = true;
    return m;
  }
  bool Arrived(const std::wstring& Sender, smtptest::TSummary& S) { return smtptest::Received(WideToUtf8(Sender), S); }
  // The text of a mail as the server reports it: both parts line by line, each line ended by a
  // bare line feed, where the log file has carriage return and line feed.
  static std::string Body(const std::vector<std::wstring>& Head, const std::vector<std::wstring>& Log) {
    std::string text;
    for (const auto* part : {&Head, &Log})
      for (const auto& l : *part) text += WideToUtf8(l) + "\n";
    return text;
  }
};

// Three runs: an error with the mail disabled, the mail enabled without an error, and both
// together. Just the last one may send.
TEST_F(StarterMail, SentOnlyWhenEnabledAndErrorsWereCounted) {
  TMailData off = Mail("off");
  off.Enabled = false;
  auto run = NewRun({L"G1", L"Nowhere", L"/force"});
  run->Settings.Mail = off;
  EXPECT_TRUE(run->CheckForce());
  TMailData clean = Mail("clean");
  run = NewRun({L"G1", L"/force"});
  run->Settings.Mail = clean;
  EXPECT_TRUE(run->CheckForce());

  TMailData on = Mail("errors");
  run = NewRun({L"G1", L"Nowhere", L"/force", L"/end:shutdown"});
  run->Settings.Mail = on;
  EXPECT_TRUE(run->CheckForce());
  smtptest::TSummary s;
  // The two mails that must not exist are looked for after the third run, when an unwanted one
  // would have had time to arrive.
  EXPECT_FALSE(Arrived(off.Sender, s));
  EXPECT_FALSE(Arrived(clean.Sender, s));
  ASSERT_TRUE(Arrived(on.Sender, s));
  EXPECT_EQ("Ostrelo error report", s.Get("header.subject"));
  // A sender with an "@" is taken as the address, and the program's name is put before it.
  EXPECT_EQ("Ostrelo <" + WideToUtf8(on.Sender) + ">", s.Get("header.from"));
  EXPECT_EQ(WideToUtf8(on.Sender), s.Get("header.sender"));
  EXPECT_EQ("replies@example.org", s.Get("header.reply-to"));
  EXPECT_EQ(WideToUtf8(Trim(ProgramNameVersion(4))), s.Get("header.user-agent"));
  EXPECT_EQ("Velmora", s.Get("ehlo"));
  EXPECT_THAT(s.All("rcpt"), ElementsAre("bob@example.org", "carl@example.org"));
  // The count is followed by "error" in the singular, an empty line and the whole log. The log
  // compared here is the finished one, so the shut-down announcement was already in it when the
  // mail was written.
  EXPECT_EQ(Body({L"Ostrelo error report 1 error:", L""}, run->LogList()), s.Get("part.0.text"));
  EXPECT_EQ("0", s.Get("defects"));
  // The shut-down comes after the mail.
  EXPECT_EQ(1u, power_.Calls.size());
}

// Cancelling carries the error mark in the log but does not count, and the mail depends on the
// count.
TEST_F(StarterMail, CancelledPasswordIsLoggedButNotMailed) {
  auto run = NewRun({L"G1", L"/force"});
  run->Settings.Groups[0].PwdPrompt = true;
  run->Settings.Mail = Mail("cancelled");
  user_.Password.reset();
  EXPECT_TRUE(run->CheckForce());
  EXPECT_THAT(run->LogList(), testing::Contains(L"  *** Canceled by user"));
  EXPECT_EQ(0, run->ErrCount());
  smtptest::TSummary s;
  EXPECT_FALSE(Arrived(run->Settings.Mail.Sender, s));
}

// A sender without "@" cannot be an address, so it serves as the display name and the address
// comes from ReplyTo, for the envelope as well.
TEST_F(StarterMail, SenderWithoutAtIsTheDisplayNameOfReplyTo) {
  TMailData m = Mail("unused");
  m.Sender = L"Nightly box";
  // The unique address goes here because it becomes the one the mail is sent from and is found by.
  m.ReplyTo = Utf8ToWide(smtptest::UniqueSender("replyto"));
  m.Subject = L"Backups at night";
  auto run = NewRun({L"One", L"Two", L"/force"});
  run->Settings.Mail = m;
  EXPECT_TRUE(run->CheckForce());
  smtptest::TSummary s;
  ASSERT_TRUE(Arrived(m.ReplyTo, s));
  EXPECT_EQ(WideToUtf8(m.ReplyTo), s.Get("mail_from"));
  EXPECT_EQ("Nightly box <" + WideToUtf8(m.ReplyTo) + ">", s.Get("header.from"));
  EXPECT_EQ(WideToUtf8(m.ReplyTo), s.Get("header.sender"));
  EXPECT_EQ("Backups at night", s.Get("header.subject"));
  // Two unknown groups give "2 errors", now in the plural. The heading of the text stays the same
  // although the subject was replaced.
  EXPECT_EQ(Body({L"Ostrelo error report 2 errors:", L""}, run->LogList()), s.Get("part.0.text"));
}

TEST_F(StarterMail, ProtocolLogOnlyWithWriteLog) {
  const std::wstring log = AddPathDelimiter(GetLogDirectory()) + L"QvSmtp.log";
  // A file left by an earlier run would make the first check below fail.
  DeleteFileW(log.c_str());
  // The unknown group supplies the error without which no mail, and so no protocol, would come
  // about.
  auto run = NewRun({L"Nowhere", L"/force"});
  run->Settings.Mail = Mail("nolog");
  EXPECT_TRUE(run->CheckForce());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(log.c_str()));
  run = NewRun({L"Nowhere", L"/force"});
  run->Settings.Mail = Mail("withlog");
  run->Settings.Mail.WriteLog = true;
  EXPECT_TRUE(run->CheckForce());
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(log.c_str()));
  DeleteFileW(log.c_str());
}

TEST_F(StarterMail, RefusedConnectionEndsTheRunNormally) {
  auto run = NewRun({L"Nowhere", L"/force", L"/logmode:1", L"/end:restart"});
  run->Settings.Mail = Mail("refused");
  // A port where no mail server is expected to listen, so that the connection fails.
  run->Settings.Mail.Port = 1;
  EXPECT_TRUE(run->CheckForce());
  EXPECT_THAT(Texts(user_), IsEmpty());
  ASSERT_EQ(1u, power_.Calls.size());
  // The 5 lines are head, start, unknown group, end and announcement: the failed mail adds none.
  // It gives no box either, and keeps back neither the log file nor the restart.
  EXPECT_EQ(L"shutdown restart 2147483648 | 5 lines, 0 starts, log file written", power_.Calls[0]);
}


// ---- end to end: the settings file, the command line and the mail ----

class StarterEndToEnd : public StarterMail {
 protected:
  // G1: serial, two files, fixed password, account "dom\user"; G2: parallel,
  // three entries (the first unchecked), start delay 30; the error mail to
  // the test server.
  ostrelo::TMailData WriteSettings(const std::wstring& Folder, const std::string& Prefix) {
    // Creates the task file and returns its path in one step, for use in the AddTask calls.
    auto file = [&](const std::wstring& Name) {
      WriteBytes(Folder + L"\\" + Name, "[Global]\r\n");
      return Folder + L"\\" + Name;
    };
    TStarterSettings s;
    TTaskProperties g1(L"G1"), g2(L"G2");
    g1.User = L"dom\\user";
    g2.User = L"solo";
    for (auto* g : {&g1, &g2}) {
      g->Pwd = "Fixed123";
      g->PwdPrompt = false;
    }
    g1.AddTask(file(L"G1a.buj"), true);
    g1.AddTask(file(L"G1b.buj"), true);
    g2.ParProc = true;
    g2.StartDelay = 30;
    g2.AddTask(file(L"G2a.buj"), false);
    g2.AddTask(file(L"G2b.buj"), true);
    g2.AddTask(file(L"G2c.buj"), true);
    s.Groups = {g1, g2};
    s.Mail = Mail(Prefix);
    // Leaves the sender as the one address in the settings that the mail can come from.
    s.Mail.ReplyTo.clear();
    s.Mail.Recipients = L"bob@example.org";
    WriteStarterSettings(Folder + L"\\Ostrelo.ini", s, L"Ostrelo", L"4.4.0.0");
    // Returned so that the test can look for the mail by its unique sender.
    return s.Mail;
  }
  std::wstring Line(const std::wstring& Name) const { return L"      Backup task: " + (dir_ / Name); }
  // Ostrelo.exe and the stand-in main program in a folder of their own.
  std::wstring InstallProgram() {
    const std::wstring prog = dir_ / L"prog";
    CreateDirectoryW(prog.c_str(), nullptr);
    // EXPECT and not ASSERT, because the latter returns without a value and would not compile in a
    // function that returns one.
    EXPECT_TRUE(CopyFileW((testsupport::ExeFolder() + L"\\Ostrelo.exe").c_str(), (prog + L"\\Ostrelo.exe").c_str(),
                          FALSE));
    testsupport::InstallStandin(prog);
    WriteBytes(prog + L"\\standin.ini", "log=" + WideToUtf8(prog + L"\\standin.log") + "\r\n");
    return prog;
  }
};

TEST_F(StarterEndToEnd, CommandLineOverTheSettingsFile) {
  // Declared before the form, so it is destroyed after it.
  scheddouble::TSchedulerApiDouble scheduler;
  WriteBytes(dir_ / L"standin.ini", "log=" + WideToUtf8(dir_ / L"standin.log") + "\r\nexit:G2b.buj=4\r\n");
  const ostrelo::TMailData m = WriteSettings(dir_.Path(), "e2e");
  windows_.Add(2, L"Editor - a.txt", 20);
  windows_.Add(3, L"Editor - b.txt", 20);
  // The form reads its settings from the folder named by "/ini:", so this covers the way from the
  // file to the backups. No run is made through NewRun.
  auto f = MakeForm<TMainForm>(std::vector<std::wstring>{L"G1", L"Unknown", L"G2", L"/force", L"/logmode:1",
                                                          L"/end:shutdown", L"/term", L"/lockscreen",
                                                          L"/ini:" + dir_.Path() + L"\\"});
  f->QvPath = dir_ / L"Velmora.exe";
  EXPECT_TRUE(f->CheckForce());

  // The unchecked G2a.buj is missing from the log. Both tasks of G2 are listed before the error of
  // the first one, as they are started side by side and their results come afterwards.
  const std::vector<std::wstring> lines{
      Head(),
      L"  ==> Start: " + Stamp(),
      L"  ->  Backup group: G1 - User name: dom\\user",
      Line(L"G1a.buj"),
      Line(L"G1b.buj"),
      L"  *** Unknown group: Unknown",
      L"  ->  Backup group: G2 - User name: solo",
      Line(L"G2b.buj"),
      Line(L"G2c.buj"),
      L"  *** Error reported by Velmora: " + ExitCodeText(ProcessExitMark | 4) + L" - Backup task: " +
          (dir_ / L"G2b.buj"),
      L"  ==> End: " + Stamp(),
      L"  ==> The system will be shut down!"};
  std::string file;
  for (const auto& l : lines) file += WideToAnsi(l) + "\r\n";
  EXPECT_EQ(file + "\r\n", ReadBytes(dir_ / L"Ostrelo.log"));

  // G1 is serial and takes one start for its two files; G2 is parallel and takes one for each of
  // its two checked files.
  ASSERT_EQ(3u, logon_.Calls.size());
  EXPECT_EQ(L"user", logon_.Calls[0].User);
  EXPECT_EQ(std::optional<std::wstring>(L"dom"), logon_.Calls[0].Domain);
  EXPECT_EQ(L"Fixed123", logon_.Calls[0].Password);
  EXPECT_THAT(logon_.Calls[0].CommandLine, testing::EndsWith(L" " + (dir_ / L"G1a.buj") + L" " + (dir_ / L"G1b.buj")));
  EXPECT_EQ(L"solo", logon_.Calls[1].User);
  // Parallel starts are spread out: with a start delay of 30 the first checked file gets 30 and
  // the second 60, and the instance number goes from 2 to 3.
  EXPECT_THAT(logon_.Calls[1].CommandLine, testing::EndsWith(L" /delay:30 /xinst:2 " + (dir_ / L"G2b.buj")));
  EXPECT_THAT(logon_.Calls[2].CommandLine, testing::EndsWith(L" /delay:60 /xinst:3 " + (dir_ / L"G2c.buj")));
  EXPECT_THAT(windows_.Ended, ElementsAre(20u));
  // Locked before the first group, shut down after the log file.
  EXPECT_THAT(power_.Calls, ElementsAre(L"lock | 0 lines, 0 starts, log file missing",
                                        L"shutdown 2147483648 | 0 lines, 3 starts, log file written"));
  smtptest::TSummary s;
  ASSERT_TRUE(Arrived(m.Sender, s));
  EXPECT_EQ("Ostrelo error report", s.Get("header.subject"));
  EXPECT_THAT(s.All("rcpt"), ElementsAre("bob@example.org"));
  // The two errors are the unknown group and the exit code 4. The mail carries the same lines as
  // the log file.
  EXPECT_EQ(Body({L"Ostrelo error report 2 errors:", L""}, lines), s.Get("part.0.text"));
  EXPECT_THAT(Texts(user_), IsEmpty());
}

// Ostrelo.exe itself: the real start under another account fails on Wine
// (120), and that reaches the log file and the mail; no window shows.
TEST_F(StarterEndToEnd, TheProgramItself) {
  const std::wstring prog = InstallProgram();
  const ostrelo::TMailData m = WriteSettings(dir_.Path(), "program");
  // The program runs as a process of its own, out of reach of the doubles and the fixed clock. Its
  // log has real times, so the test looks for single lines instead of comparing the whole file.
  const long rc = testsupport::RunAndWait(L"\"" + prog + L"\\Ostrelo.exe\" G1 /force /logmode:1 /ini:" +
                                              dir_.Path() + L"\\",
                                          dir_.Path(), 120000);
  // A failed start is an error in the log and the mail, but not in the exit code.
  EXPECT_EQ(0, rc);
  const std::string log = ReadBytes(dir_ / L"Ostrelo.log");
  const std::wstring failure = L"  *** Error on starting Velmora: " + SystemErrorText(120);
  EXPECT_NE(std::string::npos, log.find("  ->  Backup group: G1 - User name: dom\\user\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find(WideToAnsi(failure) + "\r\n")) << log;
  EXPECT_FALSE(FileExists(prog + L"\\standin.log"));  // nothing started
  smtptest::TSummary s;
  ASSERT_TRUE(Arrived(m.Sender, s));
  EXPECT_EQ("Ostrelo error report", s.Get("header.subject"));
  EXPECT_NE(std::string::npos, s.Get("part.0.text").find("Ostrelo error report 1 error:\n\n")) << s.Get("part.0.text");
  EXPECT_NE(std::string::npos, s.Get("part.0.text").find(WideToUtf8(failure) + "\n"));
}

// A settings file another program holds without sharing: the unattended
// run logs why, runs nothing, leaves the file as it was and ends with its
// error code, without waiting on a box.
TEST_F(StarterEndToEnd, TheProgramWithItsSettingsFileHeld) {
  const std::wstring prog = InstallProgram();
  WriteSettings(dir_.Path(), "held");
  const std::wstring ini = dir_ / L"Ostrelo.ini";
  // Read before the file is held, since the test could not open it afterwards.
  const std::string before = ReadBytes(ini);
  TFileHandle held(CreateFileW(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  std::wstring why;
  // Reads the file the same way to learn the message for this failure, so the expected text need
  // not be written out. The check after it makes sure that the hold really keeps readers out.
  try {
    TUnicodeIniFile::CreateForRead(ini);
  } catch (const Exception& e) {
    why = e.Message;
  }
  ASSERT_FALSE(why.empty());

  testsupport::TChild ostrelo;
  ASSERT_TRUE(ostrelo.Start(L"\"" + prog + L"\\Ostrelo.exe\" G1 /force /logmode:1 /ini:" + dir_.Path() + L"\\", {},
                            dir_.Path()));
  const long rc = ostrelo.Wait(60000);
  // The windows of the child are noted for the failure message, to show a box that may have kept
  // it waiting.
  const std::string windows = WideToUtf8(ostrelo.Windows());
  // Released after the child has ended, so the file was held during its whole run, and before the
  // test reads it again.
  held.reset();
  EXPECT_EQ(StarterSettingsUnread, rc) << windows;
  const std::string log = ReadBytes(dir_ / L"Ostrelo.log");
  // The line breaks on both sides make sure that the reason stands as a line of its own.
  EXPECT_NE(std::string::npos, log.find("\r\n" + WideToAnsi(L"  *** " + why) + "\r\n")) << log;
  EXPECT_EQ(std::string::npos, log.find("Backup group")) << log;
  EXPECT_FALSE(FileExists(prog + L"\\standin.log"));  // nothing started
  EXPECT_EQ(before, ReadBytes(ini));
}

}  // namespace
