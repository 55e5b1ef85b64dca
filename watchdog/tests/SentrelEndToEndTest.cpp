// Sentrel.exe itself, over its settings file in the prefix's settings folder
// (restored afterwards).
#include "watchdog/tests/WatchdogTestSupport.h"
#include "platform/forms/tests/Snapshot.h"
#include "watchdog/ui/MainForm.h"
#include "foundation/ui/MsgDialogs.h"
#include "tools/testsupport/ScopedHook.h"
#include "watchdog/ui/WdStart.h"
#include "tools/testsupport/ChildProcess.h"
#include "watchdog/WdFileUtils.h"
#include "copyengine/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include <algorithm>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace wdtest;
using testing::HasSubstr;

namespace {

// The program's settings folder as it finds it, with its settings file put
// back as it was and its new log files removed afterwards. The folder is the
// prefix's own: pointing the main program's settings folder elsewhere would
// move it for every program the other tests run meanwhile.
class TSettingsFolder {
 public:
  TSettingsFolder() {
    std::wstring app, user;
    GetDataPaths(app, user);
    Path = AddPathDelimiter(GetSettingsPath(app));
    ForceDirectoriesLong(Path);
    FIni = Path + L"Sentrel.ini";
    FHadIni = FileExists(FIni);
    if (FHadIni) FOldIni = testsupport::ReadBytes(FIni);
    FOldLogs = Logs();
  }
  ~TSettingsFolder() {
    if (FHadIni)
      testsupport::WriteBytes(FIni, FOldIni);
    else
      DeleteFileW(FIni.c_str());
    for (const std::wstring& name : NewLogs()) DeleteFileW((Path + name).c_str());
  }
  TSettingsFolder(const TSettingsFolder&) = delete;
  TSettingsFolder& operator=(const TSettingsFolder&) = delete;

  // The log files written since this object was made.
  std::vector<std::wstring> NewLogs() const {
    std::vector<std::wstring> logs;
    for (const std::wstring& name : Logs())
      if (std::find(FOldLogs.begin(), FOldLogs.end(), name) == FOldLogs.end()) logs.push_back(name);
    return logs;
  }

  std::wstring Path;

 private:
  std::vector<std::wstring> Logs() const {
    std::vector<std::wstring> logs;
    for (const std::wstring& name : testsupport::ListFolder(Path))
      if (name.rfind(L"Sentrel ", 0) == 0) logs.push_back(name);
    return logs;
  }
  std::wstring FIni;
  std::string FOldIni;
  bool FHadIni = false;
  std::vector<std::wstring> FOldLogs;
};

// The process's main window (hidden or not).
HWND MainWindowOf(DWORD Pid) { return testsupport::TopWindowOf(Pid, L"File change monitoring", false); }

bool WaitFor(const std::function<bool()>& Done, DWORD MaxMs = 20000) {
  const DWORD start = GetTickCount();
  while (!Done()) {
    if (GetTickCount() - start > MaxMs) return false;
    Sleep(100);
  }
  return true;
}

// Whether Picture shows the program's icon Name at 16 x 16 on the picture's
// dominant colour: its small image, or its large one scaled down (the
// notification area draws the icon it is given at its own size). The tests
// carry the program's resources.
bool ShowsIcon(const testsupport::TPicture& Picture, const wchar_t* Name) {
  constexpr int size = 16;
  if (Picture.Empty()) return false;
  const uint32_t background = Picture.Dominant();
  const auto close = [](uint32_t A, uint32_t B) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>(A >> shift & 0xFF) - static_cast<int>(B >> shift & 0xFF)) > 24) return false;
    return true;
  };
  for (int loadSize : {size, 0}) {
    const auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), Name, IMAGE_ICON, loadSize, loadSize,
                                                    loadSize ? 0 : LR_DEFAULTSIZE));
    if (!icon) return false;
    TBitmap expected(size, size);
    std::fill(expected.Pixels(), expected.Pixels() + size * size, background);
    DrawIconEx(expected.Canvas().Handle(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    GdiFlush();
    DestroyIcon(icon);
    for (int top = 0; top + size <= Picture.Height; ++top)
      for (int left = 0; left + size <= Picture.Width; ++left) {
        int same = 0;
        for (int y = 0; y < size; ++y)
          for (int x = 0; x < size; ++x) same += close(Picture.At(left + x, top + y), expected.Pixels()[y * size + x]);
        if (same >= size * size * 95 / 100) return true;
      }
  }
  return false;
}

// The settings folder, and in tmp the folder src bound to the task t.buj
// that copies it with its whole path into dest.
struct TExeFolders {
  TempDir tmp;
  TSettingsFolder folder;
  const std::wstring src = tmp / L"src", dest = tmp / L"dest", ini = folder.Path + L"Sentrel.ini";
  TExeFolders() {
    for (const std::wstring& d : {src, dest}) CreateDirectoryW(d.c_str(), nullptr);
    WriteTaskFile(tmp / L"t.buj", src, dest, {{L"", L"DestMode", L"1"}});
  }
};

// The visible windows of a process but its main window.
std::vector<HWND> OtherWindows(DWORD Pid, HWND Main) {
  std::vector<HWND> others = testsupport::TopWindowsOf(Pid, true);
  std::erase(others, Main);
  return others;
}

// The text of the main window's log box.
std::wstring LogBoxText(HWND Main) {
  HWND memo = nullptr;
  EnumChildWindows(
      Main,
      [](HWND Wnd, LPARAM P) -> BOOL {
        wchar_t cls[32] = {};
        GetClassNameW(Wnd, cls, 32);
        if (_wcsicmp(cls, L"Edit") != 0 || !(GetWindowLongW(Wnd, GWL_STYLE) & ES_MULTILINE)) return TRUE;
        *reinterpret_cast<HWND*>(P) = Wnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&memo));
  if (!memo) return L"";
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(memo, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 5000, &length)) return L"";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(memo, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, 5000, &got);
  text.resize(got);
  return text;
}

int CountOf(const std::string& Text, const std::string& Part) {
  int n = 0;
  for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

}  // namespace

// The program's settings file is shared with the other tests that start it:
// these run in the ctest entry watchdog_exe, locked against those.

// /hide /force: no window, monitoring; a request from another process copies
// a change made from the host's shell and logs it; a session's end keeps the
// pending names; a start without /force shows the window.
TEST(SentrelExe, HiddenRunRequestsAndSessionEnd) {
  TempDir tmp;
  TSettingsFolder folder;
  const std::wstring settings = folder.Path, src = tmp / L"src", dest = tmp / L"dest";
  for (const std::wstring& d : {src, dest}) CreateDirectoryW(d.c_str(), nullptr);
  WriteTaskFile(tmp / L"t.buj", src, dest, {{L"", L"DestMode", L"1"}, {L"Dir", L"BackupMode", L"1"}});
  {
    TMonitorCore core;
    core.IniName = settings + L"Sentrel.ini";
    core.BuInterval = -1;
    core.SysTray = true;
    core.WriteLog = true;
    core.Tasks.push_back(std::make_unique<TMonTask>(tmp / L"t.buj", src));
    core.SaveMonitorSettings();
  }
  const std::wstring exe = L"\"" + testsupport::ExeFolder() + L"\\Sentrel.exe\"";
  const std::wstring copy = dest + L"\\" + DeleteDrive(src) + L"\\a.txt";
  const UINT force = RegisterWindowMessageW(L"SentrelForce");
  {
    testsupport::TChild proc;
    ASSERT_TRUE(proc.Start(exe + L" /hide /force", {}, tmp.Path()));
    HWND wnd = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (wnd = MainWindowOf(proc.Pid())) != nullptr; }));
    Sleep(1000);
    EXPECT_FALSE(IsWindowVisible(wnd));
    // Without a tray on the X display, Wine shows the notification icons in
    // a window of its own: the program's icon (waiting) is there.
    HWND tray = nullptr;
    EXPECT_TRUE(WaitFor([&] {
      tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
      return tray && IsWindowVisible(tray);
    }));
    if (tray) {
      // Its owner paints it when it gets to it: a part grown with the icon
      // may still be unpainted (black) at the first looks, and on a busy
      // machine the icon may come after a paint; each look asks for a paint.
      testsupport::TPicture pic;
      EXPECT_TRUE(WaitFor(
          [&] {
            RedrawWindow(tray, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
            pic = testsupport::WaitForPaintedPicture(tray, nullptr);
            return ShowsIcon(pic, L"MICWAIT");
          },
          60000));
      EXPECT_TRUE(testsupport::SavePicture(pic, testsupport::ArtefactsFolder() + L"\\sentrel-tray.bmp"));
      EXPECT_FALSE(ShowsIcon(pic, L"MICRUN"));
    }

    ASSERT_EQ(Host("echo changed > {src}/a.txt", {{"src", src}}), 0);
    Sleep(1000);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(wnd, force, 1, 0, SMTO_NORMAL, 5000, &answer));
    EXPECT_EQ(answer, 1u);
    EXPECT_TRUE(WaitFor([&] { return FileExists(copy); }, 10000));
    std::string log;
    EXPECT_TRUE(WaitFor(
        [&] {
          for (const std::wstring& name : folder.NewLogs()) log = testsupport::ReadBytes(settings + name);
          return log.find("a.txt") != std::string::npos;
        },
        10000));

    // A change left pending when the session ends.
    ASSERT_EQ(Host("echo pending > {src}/b.txt", {{"src", src}}), 0);
    Sleep(1500);
    ASSERT_TRUE(SendMessageTimeoutW(wnd, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &answer));
    EXPECT_NE(answer, 0u);
    ASSERT_TRUE(SendMessageTimeoutW(wnd, WM_ENDSESSION, 1, 0, SMTO_NORMAL, 15000, &answer));
  }
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(settings + L"Sentrel.ini");
    EXPECT_EQ(ini.ReadInteger(L"Monitor00", L"Count", 0), 1);
    EXPECT_EQ(ini.ReadString(L"Monitor00", L"File000", L""), L"b.txt");
  }
  testsupport::TChild proc;
  ASSERT_TRUE(proc.Start(exe, {}, tmp.Path()));
  HWND wnd = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (wnd = MainWindowOf(proc.Pid())) != nullptr && IsWindowVisible(wnd); }));
  PostMessageW(wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(proc.Wait(20000), 0) << proc.Windows();
}

// /hide /force without a usable folder (its folder is gone) shows the window.
TEST(SentrelExe, ForceWithoutUsableFolderShowsTheWindow) {
  TempDir tmp;
  TSettingsFolder folder;
  const std::wstring src = tmp / L"src", dest = tmp / L"dest";
  CreateDirectoryW(dest.c_str(), nullptr);
  WriteTaskFile(tmp / L"t.buj", src, dest, {{L"", L"DestMode", L"1"}});
  {
    TMonitorCore core;
    core.IniName = folder.Path + L"Sentrel.ini";
    core.SysTray = true;
    core.Tasks.push_back(std::make_unique<TMonTask>(tmp / L"t.buj", src));
    core.SaveMonitorSettings();
  }
  testsupport::TChild proc;
  ASSERT_TRUE(proc.Start(L"\"" + testsupport::ExeFolder() + L"\\Sentrel.exe\" /hide /force", {}, tmp.Path()));
  // The error box about the folders comes first; it is closed as a user would.
  struct TOthers {
    DWORD Pid;
    std::vector<HWND> Wnds;
  } others{proc.Pid(), {}};
  HWND wnd = nullptr;
  EXPECT_TRUE(WaitFor(
      [&] {
        if ((wnd = MainWindowOf(proc.Pid())) != nullptr && IsWindowVisible(wnd)) return true;
        others.Wnds.clear();
        EnumWindows(
            [](HWND Wnd, LPARAM P) -> BOOL {
              auto* o = reinterpret_cast<TOthers*>(P);
              DWORD pid = 0;
              GetWindowThreadProcessId(Wnd, &pid);
              if (pid == o->Pid && IsWindowVisible(Wnd)) o->Wnds.push_back(Wnd);
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&others));
        for (HWND box : others.Wnds) {
          if (box != wnd) PostMessageW(box, WM_CLOSE, 0, 0);
        }
        return false;
      },
      20000));
  if (wnd) PostMessageW(wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(proc.Wait(20000), 0) << proc.Windows();
}

// A second start on the same settings hands over to the first one, which
// shows its window (here from the notification area); the second ends
// without a window of its own.
TEST(SentrelExe, SecondStartShowsTheFirst) {
  TExeFolders f;
  {
    TMonitorCore core;
    core.IniName = f.ini;
    core.BuInterval = -1;
    core.SysTray = true;
    core.Tasks.push_back(std::make_unique<TMonTask>(f.tmp / L"t.buj", f.src));
    core.SaveMonitorSettings();
  }
  const std::wstring exe = L"\"" + testsupport::ExeFolder() + L"\\Sentrel.exe\"";
  testsupport::TChild first;
  ASSERT_TRUE(first.Start(exe + L" /hide /force", {}, f.tmp.Path()));
  HWND wnd = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (wnd = MainWindowOf(first.Pid())) != nullptr; }));
  ASSERT_FALSE(IsWindowVisible(wnd));
  testsupport::TChild second;
  ASSERT_TRUE(second.Start(exe, {}, f.tmp.Path()));
  EXPECT_EQ(second.Wait(60000), 0) << WideToUtf8(second.Windows());
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(wnd) != FALSE; })) << WideToUtf8(first.Windows());
  EXPECT_TRUE(first.Running());
  // The first goes on monitoring: a request still reaches it.
  DWORD_PTR answer = 0;
  EXPECT_TRUE(SendMessageTimeoutW(wnd, RegisterWindowMessageW(L"SentrelForce"), 1, 0, SMTO_NORMAL, 5000, &answer));
  EXPECT_EQ(answer, 1u);
}

// Settings that cannot be saved while monitoring every 5 seconds: each run's
// failure reaches the log, and one box shows at a time (the timer's runs go
// on while it is open).
TEST(SentrelExe, SettingsThatCannotBeSavedOneBoxAtATime) {
  TExeFolders f;
  TempDir& tmp = f.tmp;
  const std::wstring &src = f.src, &ini = f.ini;
  {
    TMonitorCore core;
    core.IniName = ini;
    core.BuInterval = 5;
    core.Tasks.push_back(std::make_unique<TMonTask>(tmp / L"t.buj", src));
    core.SaveMonitorSettings();
  }
  const std::string before = testsupport::ReadBytes(ini);
  testsupport::TChild proc;
  ASSERT_TRUE(proc.Start(L"\"" + testsupport::ExeFolder() + L"\\Sentrel.exe\" /force", {}, tmp.Path()));
  HWND wnd = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (wnd = MainWindowOf(proc.Pid())) != nullptr && IsWindowVisible(wnd); }));
  size_t boxes = 0;
  int failures = 0;
  {
    // Held open by another program: it can be neither replaced nor written.
    TFileHandle lock(CreateFileW(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock.Valid());
    EXPECT_TRUE(WaitFor(
        [&] {
          boxes = std::max(boxes, OtherWindows(proc.Pid(), wnd).size());
          failures = CountOf(WideToUtf8(LogBoxText(wnd)), "Sentrel.ini");
          return failures >= 5;
        },
        90000))
        << failures << " failures logged\n"
        << WideToUtf8(proc.Windows());
  }
  EXPECT_EQ(boxes, 1u) << WideToUtf8(proc.Windows());
  EXPECT_EQ(testsupport::ReadBytes(ini), before);
}

// Killed right after a run (RetainBak 3), then started again: the files the
// run copied are not copied again, which would rotate out an older version.
TEST(SentrelExe, KilledAfterARunLosesNoVersion) {
  TExeFolders f;
  TempDir& tmp = f.tmp;
  TSettingsFolder& folder = f.folder;
  const std::wstring &src = f.src, &dest = f.dest, &ini = f.ini;
  const std::wstring copies = dest + L"\\" + DeleteDrive(src);
  ForceDirectoriesLong(copies);
  const auto version = [&](const wchar_t* Name, int N) {
    return copies + L"\\" + (N ? InsertSuffixBeforeExtension(Name, L".bak-" + IntToStr(N)) : std::wstring(Name));
  };
  testsupport::WriteBytes(src + L"\\a.txt", "new");
  testsupport::WriteBytes(src + L"\\c.txt", "later");
  const char* const older[] = {"current", "old 1", "old 2", "old 3"};
  for (int n = 0; n < 4; ++n) testsupport::WriteBytes(version(L"a.txt", n), older[n]);
  // The settings with one more pending name; the first time from nothing.
  const auto settings = [&](const std::wstring& Pending, bool Read) {
    TMonitorCore core;
    core.IniName = ini;
    if (Read) core.ReadMonitorSettings();
    core.BuInterval = -1;
    core.SysTray = true;
    core.WriteLog = true;
    if (core.Tasks.empty()) core.Tasks.push_back(std::make_unique<TMonTask>(tmp / L"t.buj", src));
    core.Tasks[0]->RetainBak = 3;
    core.Tasks[0]->FileList.Add(Pending);
    core.SaveMonitorSettings();
  };
  const std::wstring exe = L"\"" + testsupport::ExeFolder() + L"\\Sentrel.exe\" /hide /force";
  const UINT force = RegisterWindowMessageW(L"SentrelForce");
  // Starts the program, asks for a run and waits for the log line of Name.
  std::string log;
  const auto run = [&](testsupport::TChild& Proc, const std::string& Name) {
    ASSERT_TRUE(Proc.Start(exe, {}, tmp.Path()));
    HWND wnd = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (wnd = MainWindowOf(Proc.Pid())) != nullptr; }));
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(wnd, force, 1, 0, SMTO_NORMAL, 5000, &answer));
    ASSERT_TRUE(WaitFor(
        [&] {
          for (const std::wstring& name : folder.NewLogs()) log = testsupport::ReadBytes(folder.Path + name);
          return log.find(Name) != std::string::npos;
        },
        30000))
        << log << WideToUtf8(Proc.Windows());
  };
  settings(L"a.txt", false);
  {
    testsupport::TChild proc;
    run(proc, "a.txt");
    ASSERT_FALSE(HasFatalFailure());
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, proc.Pid());
    ASSERT_NE(process, nullptr);
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  const char* const afterRun[] = {"new", "current", "old 1", "old 2"};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(testsupport::ReadBytes(version(L"a.txt", n)), afterRun[n]) << n;

  // The next start copies c.txt, and a.txt only if it were still pending.
  settings(L"c.txt", true);
  testsupport::TChild proc;
  run(proc, "c.txt");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(CountOf(log, "a.txt"), 1) << log;
  for (int n = 0; n < 4; ++n) EXPECT_EQ(testsupport::ReadBytes(version(L"a.txt", n)), afterRun[n]) << n;
}

// Killed during a run (RetainBak 2), then started again: the files the run
// had finished before the kill are not copied again (each repeat would
// rotate out the oldest version), those it had not reached are.
TEST(SentrelExe, KilledDuringARunLosesNoVersion) {
  TExeFolders f;
  const std::wstring copies = f.dest + L"\\" + DeleteDrive(f.src);
  ForceDirectoriesLong(copies);
  constexpr int Files = 400;
  const auto name = [](int I) { return L"f" + IntToStr(1000 + I) + L".txt"; };
  const auto version = [&](int I, int N) {
    return copies + L"\\" + (N ? InsertSuffixBeforeExtension(name(I), L".bak-" + IntToStr(N)) : name(I));
  };
  {
    TMonitorCore core;
    core.IniName = f.ini;
    core.BuInterval = -1;
    core.SysTray = true;
    core.Tasks.push_back(std::make_unique<TMonTask>(f.tmp / L"t.buj", f.src));
    core.Tasks[0]->RetainBak = 2;
    for (int i = 0; i < Files; ++i) {
      testsupport::WriteBytes(f.src + L"\\" + name(i), "new");
      testsupport::WriteBytes(version(i, 0), "current");
      testsupport::WriteBytes(version(i, 1), "old 1");
      core.Tasks[0]->FileList.Add(name(i));
    }
    core.SaveMonitorSettings();
  }
  const std::wstring journal = ChangeFileExt(f.ini, L".done");
  const auto pending = [&] {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(f.ini);
    return ini.ReadInteger(L"Monitor00", L"Count", -1);
  };
  const std::wstring exe = L"\"" + testsupport::ExeFolder() + L"\\Sentrel.exe\" /hide /force";
  const UINT force = RegisterWindowMessageW(L"SentrelForce");
  const auto start = [&](testsupport::TChild& Proc) {
    ASSERT_TRUE(Proc.Start(exe, {}, f.tmp.Path()));
    HWND wnd = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (wnd = MainWindowOf(Proc.Pid())) != nullptr; }));
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(wnd, force, 1, 0, SMTO_NORMAL, 5000, &answer));
  };
  {
    testsupport::TChild proc;
    start(proc);
    ASSERT_FALSE(HasFatalFailure());
    // Killed as soon as the first file is finished.
    ASSERT_TRUE(WaitFor([&] { return FileExists(journal) && !testsupport::ReadBytes(journal).empty(); }, 60000));
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, proc.Pid());
    ASSERT_NE(process, nullptr);
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  const std::string done = testsupport::ReadBytes(journal);
  const int finished = CountOf(done, "\n");
  ASSERT_GT(finished, 0);
  ASSERT_LT(finished, Files) << "the run ended before the kill";
  EXPECT_EQ(pending(), Files) << "the kill came after the run had saved";

  testsupport::TChild proc;
  start(proc);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor([&] { return pending() == 0; }, 180000)) << pending() << " pending";
  EXPECT_FALSE(FileExists(journal));
  const char* const after[] = {"new", "current", "old 1"};
  int lost = 0;
  for (int i = 0; i < Files; ++i)
    for (int n = 0; n < 3; ++n)
      if (testsupport::ReadBytes(version(i, n)) != after[n]) {
        ADD_FAILURE() << WideToUtf8(version(i, n)) << ": " << testsupport::ReadBytes(version(i, n));
        if (++lost > 5) return;
      }
}

// The program's own resources: the icons of the three monitoring states, the
// main program's logo and the start screen's picture.
TEST(SentrelResources, InTheProgram) {
  const std::wstring exe = testsupport::ExeFolder() + L"\\Sentrel.exe";
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  for (const wchar_t* name : {L"MICOFF", L"MICWAIT", L"MICRUN"})
    EXPECT_NE(FindResourceW(module, name, RT_GROUP_ICON), nullptr) << WideToUtf8(name);
  for (const wchar_t* name : {L"QVLOGO", L"STARTPICTURE"})
    EXPECT_NE(FindResourceW(module, name, RT_BITMAP), nullptr) << WideToUtf8(name);
  FreeLibrary(module);
}

// The tray menu's first item: the logo (16 x 16) at one pixel from the
// item's corner, its bottom-left colour transparent (the menu shows through
// its rounded corners), beside the bold caption.
TEST(SentrelResources, TrayMenuLogo) {
  TempDir tmp;
  testsupport::TRecorder boxes(raOk);
  TFormPtr<TfrmSentrel> f = MakeForm<TfrmSentrel>(std::vector<std::wstring>{}, tmp / L"Sentrel.ini", tmp.Path());
  ASSERT_EQ(f->QvLogo->Width(), 16);
  ASSERT_EQ(f->QvLogo->Height(), 16);
  TBitmap item(120, 20);
  item.Canvas().BrushColor = clGreen;
  f->pmiVelmora->OnDrawItem(f->pmiVelmora, item.Canvas(), TRect(0, 0, 120, 20), false);
  GdiFlush();
  const auto at = [&](int X, int Y) { return item.Pixels()[Y * 120 + X] & 0xFFFFFF; };
  EXPECT_EQ(at(0, 0), 0x008000u);  // outside the logo
  EXPECT_EQ(at(1, 1), 0x008000u);  // the logo's corners
  EXPECT_EQ(at(1, 16), 0x008000u);
  EXPECT_EQ(at(9, 2), 0x1F5FAFu);  // blue ground
  EXPECT_EQ(at(3, 4), 0xF8F8F8u);  // the white V
  int caption = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 20; x < 120; ++x) caption += at(x, y) != 0x008000u;
  EXPECT_GT(caption, 20);
}

// A missing bitmap resource loads nothing.
TEST(SentrelResources, MissingBitmap) {
  TBitmap b(4, 4);
  EXPECT_FALSE(LoadBitmapResource(b, L"NOSUCHPICTURE"));
  EXPECT_TRUE(b.Empty());
}
