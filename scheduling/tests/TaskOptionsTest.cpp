// The actions of the suite's scheduled tasks and the option grammar of the
// wizard's program page: each parsing rule with its abbreviations, the
// builder's order and conditions, round trips through a task's arguments,
// and the command lines of new tasks.
#include "platform/rtl/Win.h"
#include "scheduling/TaskSchedDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// The trailing backslash belongs to the prefix. "C:\Jobs\a.buj" becomes "a.buj" in the task field,
// and a relative "a.vfj" goes back to "C:\Jobs\a.vfj" in the arguments.
const wchar_t Jobs[] = L"C:\\Jobs\\";

// Sets only the action and the folder, so the tests also rest on the defaults of
// TProgramPageState. The expected texts below show them: hidden, prompt mode 1 ("delay"), a wait
// of 3 and log mode 0.
TProgramPageState Page(TQvAction Action, const std::wstring& FPath = Jobs) {
  TProgramPageState p;
  p.Action = Action;
  p.FPath = FPath;
  return p;
}

// ParseTaskCommandLine changes its state in place. Taking P by value returns the result as a new
// state and leaves the caller's start state as it was.
TProgramPageState Parsed(TProgramPageState P, const std::wstring& Args) {
  ParseTaskCommandLine(P, Args);
  return P;
}

}  // namespace

// Google Test finds this by argument-dependent lookup when a comparison of two states fails. Wait
// is printed on its own because the options text holds it only for prompt modes 1 and 3; under
// another mode a difference would not show there.
void PrintTo(const TProgramPageState& P, std::ostream* Os) {
  *Os << "action " << P.Action << ", tasks [" << testing::PrintToString(P.Tasks) << "], options ["
      << testing::PrintToString(BuildTaskOptions(P, true)) << "], user [" << testing::PrintToString(P.UserOptions)
      << "], wait " << P.Wait;
}

TEST(TaskOptions, EachRuleWithItsAbbreviations) {
  using TChange = std::function<void(TProgramPageState&)>;
  // Words match by their beginning, so "/e:r" is end action 5 and "/su:h" is end action 2. A value
  // that fits nothing is handled rule by rule: "/end:later" and "/erractions:x" change nothing,
  // "/wait:x" gives 5 and "/logmode:x" gives 0.
  const struct {
    TQvAction Action;
    // Quotes enclose the whole option with its slash, not just the value, as in the rows for the
    // ini file and the label.
    const wchar_t* Args;
    // Turns a copy of the start state into the expected one. An empty body means that the
    // arguments are consumed without a trace: no setting changes and nothing lands in the further
    // options.
    TChange Expect;
  } cases[] = {
      {paBackup, L"/end:logoff", [](auto& p) { p.EndAction = 3; }},
      {paBackup, L"/end:", [](auto& p) { p.EndAction = 3; }},  // empty matches "logoff" first
      {paBackup, L"/e:r", [](auto& p) { p.EndAction = 5; }},
      {paBackup, L"/end:poweroff", [](auto& p) { p.EndAction = 4; }},
      {paBackup, L"/end:sh", [](auto& p) { p.EndAction = 4; }},
      {paBackup, L"/end:later", [](auto&) {}},
      {paBackup, L"/suspend:standby", [](auto& p) { p.EndAction = 1; }},
      {paBackup, L"/su:h", [](auto& p) { p.EndAction = 2; }},
      {paBackup, L"/erractions:12", [](auto& p) { p.ActErr = 12; }},
      {paBackup, L"/erractions:x", [](auto&) {}},
      {paBackup, L"/speed:fast", [](auto& p) { p.Priority = 2; }},
      {paBackup, L"/sp:s", [](auto& p) { p.Priority = 1; }},
      {paBackup, L"\"/ini:C:\\My Settings\\b.ini\"", [](auto& p) { p.IniFile = L"C:\\My Settings\\b.ini"; }},
      {paBackup, L"/wait:7", [](auto& p) { p.Wait = 7; }},
      {paBackup, L"/wait:x", [](auto& p) { p.Wait = 5; }},
      {paBackup, L"/logmode:2", [](auto& p) { p.LogMode = 2; }},
      {paBackup, L"/logmode:2 /logmode:x", [](auto& p) { p.LogMode = 0; }},
      {paBackup, L"/prompt:e", [](auto& p) { p.Prompt = 3; }},
      {paBackup, L"/prompt:", [](auto& p) { p.Prompt = 0; }},
      {paBackup, L"/prompt:q", [](auto& p) { p.Prompt = 2; }},
      {paBackup, L"/pr:s", [](auto& p) { p.Prompt = 4; }},
      {paBackup, L"/q", [](auto& p) { p.Prompt = 2; }},
      {paBackup, L"-hide", [](auto& p) { p.Hide = true; }},
      {paBackup, L"/p", [](auto& p) { p.Parallel = true; }},  // parallel, not a prompt mode
      {paRestore, L"/f", [](auto& p) { p.Action = paBackup; }},
      {paBackup, L"/c", [](auto& p) { p.Action = paCleanup; }},
      {paBackup, L"/r", [](auto& p) { p.Action = paRestore; }},
      {paCleanup, L"/v", [](auto& p) { p.Action = paVerify; }},
      {paVerify, L"/m", [](auto& p) { p.Action = paSchedule; }},
      // The words of the file actions stay further options elsewhere.
      {paSchedule, L"/force", [](auto& p) { p.UserOptions = L"/force"; }},
      {paSchedule, L"/f /c /r /v /m", [](auto& p) { p.UserOptions = L"/f /c /r /v /m"; }},
      {paTellvane, L"/force", [](auto& p) { p.UserOptions = L"/force"; }},
      {paStarter, L"/clean", [](auto& p) { p.UserOptions = L"/clean"; }},
      {paBackup, L"/s /sched /startapp:scheduler /st:x", [](auto&) {}},
      {paBackup, L"/nosound -delay:5", [](auto& p) { p.UserOptions = L"/nosound /delay:5"; }},
      {paBackup, L"\"/label:two words\"", [](auto& p) { p.UserOptions = L"\"/label:two words\""; }},
      // Tasks: relative to FPath where they lie there, quoted with a blank or a comma.
      {paBackup, L"C:\\Jobs\\a.buj D:\\b.buj", [](auto& p) { p.Tasks = L"a.buj,D:\\b.buj"; }},
      {paBackup, L"\"C:\\Jobs\\My Tasks\\a,b.buj\" sub\\c.buj",
       [](auto& p) { p.Tasks = L"\"My Tasks\\a,b.buj\",sub\\c.buj"; }},
      {paSchedule, L"Weekly", [](auto& p) { p.Tasks = L"Weekly"; }},
  };
  for (const auto& c : cases) {
    TProgramPageState start = Page(c.Action);
    // A fresh page is already hidden, so the "-hide" row would pass even if parsing ignored the
    // option.
    start.Hide = false;
    TProgramPageState expected = start;
    c.Expect(expected);
    // Both sides come from the same start state, so a row has to name each field its arguments
    // change. For "/c" that is the action alone; the switch must not turn up in UserOptions as
    // well.
    EXPECT_EQ(expected, Parsed(start, c.Args)) << testing::PrintToString(c.Args);
  }
}

// Tasks and UserOptions are rebuilt by each parse, even if the new line has no further options. A
// single setting such as LogMode is overwritten only when it is named.
TEST(TaskOptions, ParsingReplacesTasksAndFurtherOptions) {
  TProgramPageState p = Page(paBackup);
  p.Tasks = L"old.buj";
  p.UserOptions = L"/old";
  p.LogMode = 2;
  // The blanks at both ends and the run between the arguments must not produce empty tasks.
  ParseTaskCommandLine(p, L"  new.buj   /hide  ");
  EXPECT_EQ(L"new.buj", p.Tasks);
  EXPECT_EQ(L"", p.UserOptions);
  EXPECT_EQ(2, p.LogMode);  // what the arguments do not name stays
}

// The builder has one fixed order: base options, hide, parallel, prompt, wait, error actions,
// speed, ini file, log mode, end action. Comparing whole strings makes a swapped pair fail, and
// also a lost blank, since each option brings its own leading one.
TEST(TaskOptions, BuilderOrderAndConditions) {
  TProgramPageState p = Page(paBackup);
  p.Hide = true;
  p.Parallel = true;
  p.Prompt = 3;
  p.Wait = 9;
  p.ActErr = 5;
  p.Priority = 2;
  p.IniFile = L"C:\\My Settings\\b.ini";
  p.LogMode = 3;
  // Both "poweroff" and "shutdown" are read as 4, but the builder writes "shutdown".
  p.EndAction = 4;
  EXPECT_EQ(L" /force /startapp:scheduler /hide /parallel /prompt:error /wait:9 /erractions:5 /speed:fast"
            L" \"/ini:C:\\My Settings\\b.ini\" /logmode:3 /end:shutdown",
            BuildTaskOptions(p, true));
  // The display never shows the ini file.
  EXPECT_EQ(std::wstring::npos, BuildTaskOptions(p, false).find(L"/ini"));

  TProgramPageState q = Page(paRestore);
  q.Hide = false;
  q.Priority = 1;
  // One field feeds two options: 2 is written as /suspend:hibernate, while the 4 above became
  // /end:shutdown.
  q.EndAction = 2;
  // Without a blank in the path the option stays bare; the path with "My Settings" above had the
  // whole option quoted.
  q.IniFile = L"C:\\b.ini";
  EXPECT_EQ(L" /restore /prompt:delay /wait:3 /speed:slow /ini:C:\\b.ini /suspend:hibernate", BuildTaskOptions(q, true));
  q.IniFile.clear();
  EXPECT_EQ(std::wstring::npos, BuildTaskOptions(q, true).find(L"/ini"));

  // The wait goes with "close automatically" and "wait only on errors" only.
  const wchar_t* const prompts[] = {L"wait", L"delay", L"quiet", L"error", L"silent"};
  for (int prompt = 0; prompt < 5; ++prompt) {
    TProgramPageState w = Page(paSchedule);
    w.Hide = false;
    w.Prompt = prompt;
    // Of the two leading blanks one is the schedule's base options, which are a single blank, and
    // the other belongs to /prompt.
    const std::wstring expected = std::wstring(L"  /prompt:") + prompts[prompt] +
                                  (prompt == 1 || prompt == 3 ? L" /wait:3" : L"");
    EXPECT_EQ(expected, BuildTaskOptions(w, true)) << prompt;
    // The page has to enable the wait controls in just the modes where the builder writes the
    // wait. Otherwise a user could edit a value that never reaches the task.
    EXPECT_EQ(prompt == 1 || prompt == 3, WaitControlsEnabled(prompt));
  }
  // Log mode 0 and no subsequent action write nothing.
  TProgramPageState none = Page(paCleanup);
  none.Hide = false;
  none.Prompt = 0;
  EXPECT_EQ(L" /clean /prompt:wait", BuildTaskOptions(none, true));
  // A log mode that is no number reads 0 and is then left out.
  TProgramPageState log = Page(paVerify);
  // Starts at 2 so that the 0 afterwards can come only from parsing.
  log.LogMode = 2;
  ParseTaskCommandLine(log, L"/logmode:x");
  EXPECT_EQ(0, log.LogMode);
  EXPECT_EQ(L" /verify /hide /prompt:delay /wait:3", BuildTaskOptions(log, true));
}

// Follows a new schedule's task through all three steps: the prepared line fills the page, and the
// page gives the arguments.
TEST(TaskOptions, TheWorkedExample) {
  TProgramPageState p = Page(paSchedule);
  const std::wstring prepared = PreparedCommandLine(paSchedule, Jobs, L"Weekly", L" /hide /logmode:1");
  EXPECT_EQ(L"Weekly  /hide /logmode:1", prepared);
  ParseTaskCommandLine(p, prepared);
  EXPECT_EQ(L"Weekly", p.Tasks);
  EXPECT_TRUE(p.Hide);
  EXPECT_EQ(1, p.LogMode);
  // The result gains /prompt:delay and /wait:3. The prepared line did not name them, so the page
  // kept its defaults and the builder writes them out.
  EXPECT_EQ(L"Weekly  /hide /prompt:delay /wait:3 /logmode:1", TaskActionArguments(p, L""));
}

TEST(TaskOptions, ForceStaysAFurtherOptionOfASchedule) {
  // Typed into the further options of a schedule's task, edited again.
  TProgramPageState p = Parsed(Page(paSchedule), L"Weekly  /hide /prompt:delay /wait:3 /force");
  EXPECT_EQ(paSchedule, p.Action);
  EXPECT_EQ(L"/force", p.UserOptions);
  EXPECT_EQ(L"Weekly  /hide /prompt:delay /wait:3 /force", TaskActionArguments(p, L""));
  EXPECT_EQ(L"Schedule-Weekly", TaskUserData(p.Action, L"Weekly"));
  // Under a file action it still selects the backup.
  TProgramPageState b = Parsed(Page(paVerify), L"a.vfj /force");
  EXPECT_EQ(paBackup, b.Action);
  // "/force" went into the action and comes back once, as part of the backup's base options, not
  // as a further option. The file name is joined to FPath, which the schedule name above is not.
  EXPECT_EQ(L"C:\\Jobs\\a.vfj  /force /startapp:scheduler /hide /prompt:delay /wait:3", TaskActionArguments(b, L""));
}

// Writes, reads and writes again, then compares the texts. Reading starts from a fresh page, so a
// changed setting that the arguments fail to carry falls back to its default and alters the second
// text.
TEST(TaskOptions, ArgumentsRoundTrip) {
  TProgramPageState full = Page(paBackup, L"C:\\My Tasks\\");
  // Three kinds of item: a relative name quoted for its comma, an absolute path quoted for its
  // blank, and a relative path that needs no quotes.
  full.Tasks = L"\"a,b.buj\",\"D:\\x y\\c.buj\",sub\\d.buj";
  full.Parallel = true;
  // Mode 1 is one of the two that write the wait; under the others the 12 would be missing from
  // the arguments.
  full.Prompt = 1;
  full.Wait = 12;
  full.ActErr = 17;
  full.Priority = 1;
  full.IniFile = L"C:\\My Settings\\b.ini";
  full.LogMode = 2;
  full.EndAction = 5;
  full.UserOptions = L"/nosound \"/label:two words\"";
  TProgramPageState schedule = Page(paSchedule);
  schedule.Tasks = L"\"Week end\"";
  schedule.EndAction = 1;
  for (const TProgramPageState& p : {full, schedule, Page(paRestore), Page(paCleanup)}) {
    const std::wstring args = TaskActionArguments(p, L"");
    // The folder has to be the same, because full paths are cut back to relative names against it.
    const TProgramPageState back = Parsed(Page(p.Action, p.FPath), args);
    EXPECT_EQ(args, TaskActionArguments(back, L"")) << testing::PrintToString(args);
    // The options alone read back to the same text.
    TProgramPageState options = Parsed(Page(p.Action, p.FPath), BuildTaskOptions(p, true));
    EXPECT_EQ(BuildTaskOptions(p, true), BuildTaskOptions(options, true));
  }
  // A task file with a blank and a comma is one quoted item both ways.
  const std::wstring args = TaskActionArguments(full, L"");
  // Position 0 means that the arguments start with this text. The third file had no quotes in the
  // list but needs them here, since the folder added in front contains a blank.
  EXPECT_EQ(0u, args.find(L"\"C:\\My Tasks\\a,b.buj\" \"D:\\x y\\c.buj\" \"C:\\My Tasks\\sub\\d.buj\"  /force"))
      << testing::PrintToString(args);
  EXPECT_EQ(full.Tasks, Parsed(Page(paBackup, L"C:\\My Tasks\\"), args).Tasks);
}

// For these two actions the second argument is returned unchanged. Tasks and UserOptions are
// filled only to show that they do not leak into it.
TEST(TaskOptions, StarterAndMailTasksKeepTheirCommandLine) {
  for (TQvAction a : {paStarter, paTellvane}) {
    TProgramPageState p = Page(a);
    p.Tasks = L"ignored";
    p.UserOptions = L"/x";
    EXPECT_EQ(L"Daily /end:shutdown /term", TaskActionArguments(p, L"Daily /end:shutdown /term"));
  }
}

TEST(TaskOptions, ActionsTable) {
  const struct {
    TQvAction Action;
    const wchar_t* Tag;
    const wchar_t* Ext;
    const wchar_t* UserData;
    // Usually the tag and the file's base name or the key. The mail task differs: its tag is
    // "Tellvane", its name begins with "Thunderbird Backup".
    const wchar_t* Name;
    const wchar_t* Base;
    const wchar_t* Label;
    const wchar_t* Filter;
    // The command line for a new task: files relative to the folder and separated by blanks.
    // Starter and mail tasks leave their key out, so only the options remain.
    const wchar_t* Prepared;
  } cases[] = {
      {paBackup, L"Backup", L".buj", L"Backup", L"Backup-a", L" /force /startapp:scheduler", L"Tasks (Backup):",
       L"Backup tasks|*.buj", L"a.buj \"My Tasks\\b c.buj\" D:\\e.buj  /hide"},
      {paRestore, L"Restore", L".rsj", L"Restore", L"Restore-a", L" /restore", L"Tasks (Restore):",
       L"Restore tasks|*.rsj", L"a.buj  /hide"},
      {paCleanup, L"Cleanup", L".cuj", L"Cleanup", L"Cleanup-a", L" /clean", L"Tasks (Cleanup):",
       L"Cleanup tasks|*.cuj", L"a.buj  /hide"},
      {paSchedule, L"Schedule", L"", L"Schedule-Key", L"Schedule-Key", L" ", L"Name of alternating schedule:",
       L"Backup tasks|*", L"Key  /hide"},
      {paVerify, L"Verify", L".vfj", L"Verify", L"Verify-a", L" /verify", L"Tasks (Verify):", L"Verify tasks|*.vfj",
       L"a.buj  /hide"},
      {paStarter, L"Starter", L"", L"Starter-Key", L"Starter-Key", L" ", L"", L"Backup tasks|*", L" /hide"},
      {paTellvane, L"Tellvane", L".buj", L"Tellvane-Key", L"Thunderbird Backup-Key", L" /force /startapp:scheduler",
       L"Thunderbird mail profile:", L"Backup tasks|*.buj", L" /hide"},
  };
  // A comma separates the files here. NewTaskName takes the first of them without folder and
  // extension, which gives "Backup-a".
  const std::wstring files = L"C:\\Jobs\\a.buj,\"C:\\Jobs\\My Tasks\\b c.buj\",D:\\e.buj";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tag);
    // The tables are indexed by the action's value, so their order has to follow the enumeration.
    EXPECT_EQ(c.Tag, std::wstring(UserDataTag[c.Action]));
    EXPECT_EQ(c.Ext, std::wstring(TaskFileExt[c.Action]));
    const bool keyed = IsKeyedAction(c.Action);
    // An action is either keyed or works on files, never both and never neither.
    EXPECT_EQ(!keyed, IsFileAction(c.Action));
    EXPECT_EQ(c.UserData, TaskUserData(c.Action, L"Key"));
    EXPECT_EQ(c.Name, NewTaskName(c.Action, keyed ? L"Key" : files));
    EXPECT_EQ(c.Base, BaseOptions(c.Action));
    EXPECT_EQ(c.Label, TaskFieldLabel(c.Action));
    EXPECT_EQ(c.Filter, TaskFileFilter(c.Action));
    EXPECT_EQ(L"Windows Scheduled Task Wizard (" + ActionText(c.Action) + L")", WizardCaption(c.Action));
    // Only the backup row gets several files, to cover the separators and quotes; the other file
    // actions get one.
    const std::wstring task = c.Action == paBackup ? files : keyed ? L"Key" : L"C:\\Jobs\\a.buj";
    EXPECT_EQ(c.Prepared, PreparedCommandLine(c.Action, Jobs, task, L" /hide"));
  }
  EXPECT_EQ(L"Alternating schedule", ActionText(paSchedule));
  EXPECT_EQ(L"Thunderbird mail backup", ActionText(paTellvane));
  // A schedule name that needs quotes keeps them through the prepared line.
  EXPECT_EQ(L"\"Week end\"  /hide", PreparedCommandLine(paSchedule, Jobs, L"Week end", L" /hide"));
}
