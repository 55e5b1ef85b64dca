#include "platform/rtl/Win.h"
#include "foundation/QvCommandLine.h"
#include "foundation/WinExecute.h"
#include "platform/rtl/CmdLine.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using testsupport::TempDir;
using Args = std::vector<std::wstring>;

namespace {

// One command line under test; Caller only labels failures.
struct TCall {
  const char* Caller;
  std::wstring Line;
  Args Expected;  // the arguments as the main program reads them
};

// The command lines recorded by the stand-in, in order.
std::vector<std::wstring> RecordedLines(const std::wstring& Log) {
  // Each search resumes after the text just read. If the last line has no line break, end is npos
  // and the length end - pos is still larger than what remains, so substr takes the rest of the
  // log.
  std::vector<std::wstring> lines;
  std::string text = testsupport::ReadBytes(Log);
  const std::string key = "cmdline: ";
  for (size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos)) {
    pos += key.size();
    size_t end = text.find('\n', pos);
    lines.push_back(Utf8ToWide(text.substr(pos, end - pos)));
  }
  return lines;
}

}  // namespace

TEST(QvCommandLine, StatusValuesAndSchedulerOptions) {
  const wchar_t* values[] = {L"wait", L"delay", L"quiet", L"error", L"silent"};
  // Relies on the enumerators running without gaps from spWait to spSilent in the order of the
  // values array; a new one in between needs its text at the same position.
  for (int i = spWait; i <= spSilent; ++i) {
    EXPECT_EQ(StatusPromptValue(static_cast<TStatusPrompt>(i)), values[i]);
    // Only delay and error use a waiting time, so the builders leave out /wait for the other
    // prompts even when seconds are given.
    EXPECT_EQ(StatusPromptWaits(static_cast<TStatusPrompt>(i)), i == spDelay || i == spError);
  }
  EXPECT_EQ(PlannerModeValue(pmFull), L"full");
  EXPECT_EQ(PlannerModeValue(pmDifferential), L"differential");
  EXPECT_EQ(PlannerModeValue(pmIncremental), L"incremental");
  EXPECT_EQ(SchedulerTaskOptions(), L" /force /startapp:scheduler");
  EXPECT_EQ(MailBackupStatusOptions(spDelay, 7, false), L" /prompt:delay /wait:7 /status:normal /hide /force");
}

// Every caller's line starts the main program (here the stand-in, in a
// folder with a blank) and reaches it as the arguments intended.
TEST(QvCommandLine, CallersReachTheMainProgram) {
  TempDir tmp;
  const std::wstring dir = tmp / L"Velmora Suite";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring exe = dir + L"\\Velmora.exe";
  ASSERT_TRUE(CopyFileW(testsupport::StandinPath().c_str(), exe.c_str(), FALSE));
  // This task name contains a blank and so must be quoted, whereas plain.buj adds none of its own;
  // using both covers the two forms.
  const std::wstring task = dir + L"\\tb-default user.buj";
  const std::wstring plain = tmp / L"plain.buj";
  const std::wstring log = tmp / L"standin.log";
  // Child processes inherit this variable. It is cleared after the last start so that later tests
  // don't write to this log.
  SetEnvironmentVariableW(L"VELMORA_STANDIN_LOG", log.c_str());

  TStarterCallOptions group;
  group.Prompt = spError;
  // The blank lies inside an option's value, so the whole option has to be quoted to arrive as a
  // single argument.
  group.IniPath = L"C:\\My Ini\\o.ini";
  group.LogDir = L"D:\\logs";
  group.Hide = true;
  group.Elevate = true;
  group.WaitSeconds = 30;
  const std::wstring base = StarterBaseCommandLine(exe, group);
  const Args baseArgs = {exe, L"/startapp:ostrelo", L"/prompt:error", L"/ini:C:\\My Ini\\o.ini",
                         L"/logdir:D:\\logs", L"/hide", L"/elevate", L"/wait:30", L"/force", L"/noaction"};
  // Takes the list by value, so baseArgs stays unchanged for the next row.
  auto with = [](Args A, std::initializer_list<std::wstring> More) {
    A.insert(A.end(), More);
    return A;
  };
  TStarterCallOptions quiet;  // no wait for "quiet", no optional options
  quiet.Prompt = spQuiet;
  quiet.WaitSeconds = 9;
  quiet.NoSound = true;

  // The parallel rows take a zero-based index: /xinst is the index plus one and /delay is the
  // index times the step, so index 2 with 30 seconds gives /xinst:3 and /delay:60. A delay of zero
  // is left out, as for the first instance. The order of the rows matters because two of them are
  // picked by index at the end.
  const std::vector<TCall> calls = {
      {"mail backup", MailBackupCommandLine(exe, task, spDelay, 7, false),
       {exe, task, L"/startapp:tellvane", L"/prompt:delay", L"/wait:7", L"/status:normal", L"/hide", L"/force"}},
      {"mail backup, quiet", MailBackupCommandLine(exe, plain, spQuiet, 7, true),
       {exe, plain, L"/startapp:tellvane", L"/prompt:quiet", L"/status:ontop", L"/hide", L"/force"}},
      {"mail restore", MailRestoreCommandLine(exe, task),
       {exe, task, L"/hide", L"/prompt:wait", L"/restore"}},
      {"starter serial", StarterSerialCommandLine(base, {task, plain}), with(baseArgs, {task, plain})},
      {"starter serial, no task", StarterSerialCommandLine(base, {}), baseArgs},
      {"starter parallel 0", StarterParallelCommandLine(base, 0, 30, task), with(baseArgs, {L"/xinst:1", task})},
      {"starter parallel 1", StarterParallelCommandLine(base, 1, 30, plain),
       with(baseArgs, {L"/delay:30", L"/xinst:2", plain})},
      {"starter parallel 2", StarterParallelCommandLine(base, 2, 30, task),
       with(baseArgs, {L"/delay:60", L"/xinst:3", task})},
      {"starter parallel, no delay", StarterParallelCommandLine(base, 2, 0, task),
       with(baseArgs, {L"/xinst:3", task})},
      {"starter quiet", StarterBaseCommandLine(exe, quiet),
       {exe, L"/startapp:ostrelo", L"/prompt:quiet", L"/nosound", L"/force", L"/noaction"}},
      {"starter edit", StarterEditCommandLine(exe, L"D:\\my logs", task),
       {exe, L"/startapp:ostrelo", L"/logdir:D:\\my logs", task, L"/edit"}},
      {"starter edit, no log folder", StarterEditCommandLine(exe, L"", plain),
       {exe, L"/startapp:ostrelo", plain, L"/edit"}},
      {"planner run",
       PlannerRunCommandLine(exe, PlannerRunArguments(task, pmDifferential, L"BuMo3D", L" /hide /logmode:1")),
       {exe, task, L"/startapp:almanor", L"/mode:differential", L"/backupdir:BuMo3D", L"/force", L"/hide",
        L"/logmode:1"}},
      {"planner edit", PlannerEditCommandLine(exe, task), {exe, task, L"/startapp:almanor", L"/edit"}},
      {"watchdog edit", WatchdogEditCommandLine(exe, task), {exe, task, L"/edit"}},
  };
  for (const TCall& c : calls) {
    EXPECT_EQ(SplitCommandLine(c.Line), c.Expected) << c.Caller;
    // Waiting for each process before starting the next keeps the log entries in the order of the
    // table.
    uint32_t result = WaitForProcess(StartProcess(c.Line, tmp.Path()), 0, false);
    EXPECT_EQ(result, 0u) << c.Caller;
  }
  SetEnvironmentVariableW(L"VELMORA_STANDIN_LOG", nullptr);

  const std::vector<std::wstring> recorded = RecordedLines(log);
  // Stops the test here on a mismatch, since the loop below indexes both lists with the same i and
  // a shorter log would be read past its end.
  ASSERT_EQ(recorded.size(), calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    // Compares the raw text as well, because differently quoted lines can split into the same
    // arguments.
    EXPECT_EQ(recorded[i], calls[i].Line) << calls[i].Caller;
    EXPECT_EQ(SplitCommandLine(recorded[i]), calls[i].Expected) << calls[i].Caller;
  }
  // The exact texts of two of them.
  EXPECT_EQ(calls[0].Line, L"\"" + exe + L"\" \"" + task +
                               L"\" /startapp:tellvane /prompt:delay /wait:7 /status:normal /hide /force");
  // Index 12 is the "planner run" row; a row inserted before it shifts this number.
  EXPECT_EQ(calls[12].Line, L"\"" + exe + L"\" \"" + task +
                                L"\" /startapp:almanor /mode:differential /backupdir:BuMo3D /force /hide /logmode:1");
}
