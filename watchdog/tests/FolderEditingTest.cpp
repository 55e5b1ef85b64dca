// Adding, editing and checking monitored folders without a window: the
// questions, checks and refusals, recorded.
#include "watchdog/tests/WatchdogTestSupport.h"
#include "watchdog/MonitorControl.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace wdtest;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;
using testsupport::WriteBytes;

namespace {

// A control with one folder (src, bound to t.buj), reporting to the fixture.
struct TFolders : TSentrelRecorder {
  TempDir tmp;
  std::wstring src = tmp / L"src", dest = tmp / L"dest", one = tmp / L"one", two = tmp / L"two";
  TMonitorControl c;
  TFolders() {
    for (const std::wstring& dir : {src, dest, one, two}) CreateDirectoryW(dir.c_str(), nullptr);
    WriteTaskFile(tmp / L"t.buj", src, dest);
    c.Core.Reports = this;
    c.Core.Tasks.push_back(std::make_unique<TMonTask>(tmp / L"t.buj", src));
  }
  std::vector<std::wstring> Dirs() const {
    std::vector<std::wstring> dirs;
    for (const auto& task : c.Core.Tasks) dirs.push_back(task->Dir);
    return dirs;
  }
};

}  // namespace

// The task file chosen adds its one source folder at once, one of several
// as chosen; no choice, or an unusable file (reported), adds nothing.
TEST(FolderEditing, AddFolder) {
  struct TCase {
    const char* Name;
    int Sources;            // 0: the file is missing, -1: locked, -2: rules broken, -3: none chosen,
                            // -4: relative destination
    int Choice;             // of the source folders, -1 for none
    const wchar_t* Folder;  // added, nullptr for none
    const wchar_t* Error;   // start of the error reported
  };
  const TCase cases[] = {
      {"one source", 1, -1, L"one", nullptr},
      {"two sources, the second chosen", 2, 1, L"two", nullptr},
      {"two sources, none chosen", 2, -1, nullptr, nullptr},
      {"no task file chosen", -3, 0, nullptr, nullptr},
      {"rules broken", -2, 0, nullptr, L"The backup task \"{task}\" has invalid settings!\r\n"},
      {"missing", 0, 0, nullptr, L"Task file not found: {task}"},
      {"unreadable", -1, 0, nullptr, L"Error reading from backup task: {task}"},
      {"relative destination", -4, 0, nullptr,
       L"The destination of the backup task \"{task}\" is not a full path (drive or network path)!"},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    TFolders f;
    const std::wstring task = f.tmp / L"new.buj";
    if (t.Sources != 0)
      WriteTaskFile(task, f.one, f.dest,
                    t.Sources == 2    ? std::vector<TKey>{{L"", L"DirCount", L"2"}, {TaskFile::DirSection(1), L"Source", f.two}}
                    : t.Sources == -2 ? std::vector<TKey>{{L"", L"DestMode", L"2"}}
                    : t.Sources == -4 ? std::vector<TKey>{{L"", L"Destination", L"backup\\here"}}
                                      : std::vector<TKey>{});
    TFileHandle lock(t.Sources == -1 ? CreateFileW(task.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                                     : INVALID_HANDLE_VALUE);
    f.TaskFile = t.Sources == -3 ? L"" : task;
    f.Folder = t.Choice;

    const int added = f.c.AddFolder(L"C:\\Jobs\\", 3);
    lock.reset();

    EXPECT_THAT(f.TaskFileAsked, ElementsAre(L"C:\\Jobs\\"));
    if (t.Sources == 2) EXPECT_THAT(f.FolderAsked, ElementsAre(task, f.one, f.two));
    else EXPECT_THAT(f.FolderAsked, IsEmpty());
    if (t.Error) {
      ASSERT_EQ(f.Reports.size(), 1u);
      EXPECT_EQ(f.Reports[0].Kind, mdtError);
      EXPECT_THAT(f.Reports[0].Text, StartsWith(Expand(t.Error, {{L"task", task}})));
    } else {
      EXPECT_THAT(f.Reports, IsEmpty());
    }
    if (!t.Folder) {
      EXPECT_EQ(added, -1);
      EXPECT_THAT(f.Dirs(), ElementsAre(f.src));
      continue;
    }
    EXPECT_EQ(added, 1);
    ASSERT_THAT(f.Dirs(), ElementsAre(f.src, f.tmp / t.Folder));
    const TMonTask& task1 = *f.c.Core.Tasks[1];
    EXPECT_EQ(task1.BuTask, task);
    EXPECT_EQ(task1.MonStatus, mtEnabled);
    EXPECT_EQ(task1.RetainBak, 3);
    EXPECT_EQ(task1.DestDir, f.dest + L"\\");
  }
}

// Editing runs the main program with the task and /edit and reads the task
// again: a failed run is reported at the given place and changes nothing; a
// task that no longer lists the folder, or breaks the rules, marks it
// invalid; a missing task file starts nothing.
TEST(FolderEditing, EditTask) {
  struct TCase {
    const char* Name;
    const char* Exit;       // of the main program; nullptr: there is none
    int Task;               // 0: as it is, 1: lists another folder, 2: breaks the rules, 3: missing
    TMonTaskStatus Status;  // afterwards
    const wchar_t* Error;   // start of the error reported
    bool AtPlace;           // the error shows at the given place
  };
  const TCase cases[] = {
      {"exit code 0", "0", 0, mtEnabled, nullptr, false},
      {"marked exit code", "3", 0, mtDisabled, L"Error on executing Velmora: ", true},
      {"no main program", nullptr, 0, mtDisabled, L"Error on executing Velmora: ", true},
      {"folder no longer listed", "0", 1, mtInvalid, L"Directory \"{src}\" not specified in {task}!", false},
      {"rules broken", "0", 2, mtInvalid, L"The backup task \"{task}\" has invalid settings!\r\n", false},
      {"task file missing", "0", 3, mtDisabled, L"Task not found: {task}", false},
  };
  const TPoint place(120, 80);
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    TFolders f;
    const std::wstring prog = f.tmp / L"main program", log = f.tmp / L"standin.log", task = f.tmp / L"my task.buj";
    CreateDirectoryW(prog.c_str(), nullptr);
    if (t.Exit) {
      testsupport::InstallStandin(prog);
      WriteBytes(prog + L"\\standin.ini", "log=" + WideToUtf8(log) + "\r\nexit=" + t.Exit + "\r\n");
    }
    if (t.Task != 3)
      WriteTaskFile(task, t.Task == 1 ? f.one : f.src, f.dest,
                    t.Task == 2 ? std::vector<TKey>{{L"", L"Encrypt", L"1"}} : std::vector<TKey>{});
    TMonTask& edited = *f.c.Core.Tasks[0];
    edited.BuTask = task;
    edited.MonStatus = mtDisabled;

    EXPECT_EQ(f.c.CanEditTask(0), t.Task != 3);
    f.Reports.clear();
    f.c.EditTask(0, prog + L"\\Velmora.exe", place);

    EXPECT_EQ(edited.MonStatus, t.Status);
    if (t.Exit && t.Task != 3)
      EXPECT_THAT(testsupport::ReadBytes(log), testing::HasSubstr("cmdline: \"" + WideToUtf8(prog) + "\\Velmora.exe\" \"" +
                                                                  WideToUtf8(task) + "\" /edit\n"));
    else
      EXPECT_FALSE(FileExists(log));
    if (!t.Error) {
      EXPECT_THAT(f.Reports, IsEmpty());
      EXPECT_EQ(edited.DestDir, f.dest + L"\\");
      continue;
    }
    ASSERT_EQ(f.Reports.size(), 1u);
    EXPECT_EQ(f.Reports[0].Kind, mdtError);
    EXPECT_THAT(f.Reports[0].Text, StartsWith(Expand(t.Error, {{L"src", f.src}, {L"task", task}})));
    EXPECT_EQ(f.Reports[0].Place.X, t.AtPlace ? place.X : -1);
    EXPECT_EQ(f.Reports[0].Place.Y, t.AtPlace ? place.Y : -1);
  }
}

// Checking the folders again: a missing task file, a task against the rules
// and a missing folder each give a log line and an invalid folder.
TEST(FolderEditing, CheckFolders) {
  TFolders f;
  auto& tasks = f.c.Core.Tasks;
  const std::wstring broken = f.tmp / L"broken.buj";
  WriteTaskFile(broken, f.src, f.dest, {{L"", L"DestMode", L"2"}});
  tasks.push_back(std::make_unique<TMonTask>(f.tmp / L"gone.buj", f.src));
  tasks.push_back(std::make_unique<TMonTask>(broken, f.src));
  tasks.push_back(std::make_unique<TMonTask>(f.tmp / L"t.buj", f.tmp / L"nowhere"));

  f.c.CheckFolders();

  EXPECT_EQ(tasks[0]->MonStatus, mtEnabled);
  EXPECT_EQ(tasks[0]->DestDir, f.dest + L"\\");
  for (size_t i = 1; i < tasks.size(); ++i) EXPECT_EQ(tasks[i]->MonStatus, mtInvalid) << i;
  EXPECT_THAT(f.Lines, ElementsAre(L"Task not found: " + (f.tmp / L"gone.buj"),
                                   L"The backup task \"" + broken + L"\" has invalid settings!",
                                   L"Directory \"" + (f.tmp / L"nowhere") + L"\" not found!"));
  EXPECT_THAT(f.Reports, IsEmpty());
}

// A folder whose task file is missing at a start (its drive not yet there)
// keeps the user's choice through the starts that follow, and the next check
// or start of monitoring after the file is back turns an enabled one on.
TEST(FolderEditing, MissingTaskReturnsAsTheUserLeftIt) {
  for (const bool viaStart : {false, true}) {
    SCOPED_TRACE(viaStart ? "start of monitoring" : "check at window show");
    TFolders f;
    const std::wstring task = f.tmp / L"t.buj", away = f.tmp / L"t.away";
    f.c.Core.IniName = f.tmp / L"Sentrel.ini";
    f.c.Core.Tasks.push_back(std::make_unique<TMonTask>(task, f.src));
    f.c.Core.Tasks[1]->Choose(false);
    f.c.Core.Tasks[0]->FileList.Add(L"pending.txt");
    f.c.Core.SaveMonitorSettings();
    ASSERT_TRUE(MoveFileW(task.c_str(), away.c_str()));
    // Two starts without the task file.
    for (int start = 0; start < 2; ++start) {
      TMonitorControl c;
      c.Core.IniName = f.c.Core.IniName;
      c.Core.Reports = &f;
      c.Core.ReadMonitorSettings();
      c.CheckFolders();
      ASSERT_EQ(c.Core.Tasks.size(), 2u);
      EXPECT_EQ(c.Core.Tasks[0]->MonStatus, mtInvalid);
      c.Core.SaveMonitorSettings();
    }
    ASSERT_TRUE(MoveFileW(away.c_str(), task.c_str()));
    TMonitorControl c;
    c.Core.IniName = f.c.Core.IniName;
    c.Core.Reports = &f;
    c.Core.ReadMonitorSettings();
    if (viaStart) {
      ASSERT_TRUE(c.StartMonitoring(-1));
      EXPECT_EQ(c.Core.Tasks[0]->RunStatus(), rsWatch);
      EXPECT_EQ(c.Core.Tasks[1]->RunStatus(), rsOff);
      c.FinishBackups();
    } else {
      c.CheckFolders();
    }
    EXPECT_EQ(c.Core.Tasks[0]->MonStatus, mtEnabled);
    EXPECT_EQ(c.Core.Tasks[1]->MonStatus, mtDisabled);
    EXPECT_THAT(Items(c.Core.Tasks[0]->FileList), ElementsAre(L"pending.txt"));
    EXPECT_THAT(f.Texts(mdtError), IsEmpty());
  }
}

