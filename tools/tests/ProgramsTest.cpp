// Checks of the built programs (version block; start, main window, close;
// the libraries loaded at start) and of the stand-in main program that the
// other tests start.
#include "platform/rtl/Win.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/ChildProcess.h"
#include "tools/testsupport/Picture.h"
#include "tools/testsupport/TestSupport.h"
#include "mailprofile_backup/tests/UserThunderbird.h"
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

struct TProgram {
  const wchar_t* Name;
  const wchar_t* Description;
  const wchar_t* Caption = nullptr;  // the main window's caption begins so (nullptr: with Name)
  // Connects to the Task Scheduler while its window is made (COM automation:
  // oleaut32 is loaded by then).
  bool SchedulerAtStart = false;
};

const TProgram kPrograms[] = {
    {L"Sentrel", L"Folder watchdog", L"File change monitoring with direct backup"},
    {L"Tellvane", L"Mail profile backup", L"Backup and restore Thunderbird mail data"},
    {L"Ostrelo", L"Task starter", L"Start Velmora under different user account"},
    {L"Ferrowen", L"Device backup"},
    {L"Almanor", L"Backup planner", L"Configure backup schedules", true},
};

std::wstring ProgramPath(const TProgram& p) {
  return testsupport::ExeFolder() + L"\\" + p.Name + L".exe";
}

void PrintTo(const TProgram& p, std::ostream* os) { *os << WideToUtf8(p.Name); }

std::string ParamName(const testing::TestParamInfo<TProgram>& info) {
  return WideToUtf8(info.param.Name);
}

std::wstring WindowCaption(HWND hwnd) {
  wchar_t buf[512] = {};
  int n = GetWindowTextW(hwnd, buf, 512);
  return std::wstring(buf, n > 0 ? n : 0);
}

// Visible top-level windows of a process.
std::vector<HWND> VisibleWindowsOf(DWORD ProcessId) {
  std::pair<DWORD, std::vector<HWND>> args(ProcessId, {});
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* a = reinterpret_cast<std::pair<DWORD, std::vector<HWND>>*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == a->first && IsWindowVisible(hwnd)) a->second.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&args));
  return args.second;
}

// Waits (generously: a loaded machine starts programs slowly) for a visible
// top-level window of the process whose caption begins with Caption.
HWND WaitForMainWindow(const testsupport::TChild& Process, const std::wstring& Caption,
                       std::vector<std::wstring>& SeenCaptions) {
  for (int i = 0; i < 1200 && Process.Running(); ++i) {
    SeenCaptions.clear();
    for (HWND hwnd : VisibleWindowsOf(Process.Pid())) {
      std::wstring text = WindowCaption(hwnd);
      if (text.compare(0, Caption.size(), Caption) == 0) return hwnd;
      SeenCaptions.push_back(text);
    }
    Sleep(50);
  }
  return nullptr;
}

std::wstring VersionString(const std::vector<char>& Block, const std::wstring& SubBlock,
                           const wchar_t* Key) {
  void* value = nullptr;
  UINT len = 0;
  std::wstring path = L"\\StringFileInfo\\" + SubBlock + L"\\" + Key;
  if (!VerQueryValueW(Block.data(), path.c_str(), &value, &len) || !value || len == 0) return L"";
  std::wstring s(static_cast<const wchar_t*>(value), len);
  while (!s.empty() && s.back() == L'\0') s.pop_back();
  return s;
}

// Libraries that load on first use (platform/delayload and the others bound
// by name): none of them is imported, and only those that the start itself
// needs (the known folders: shell32; ole32, which Wine also loads for every
// window it shows) are loaded by the time the main window shows.
const wchar_t* const kNotImported[] = {L"shell32.dll", L"ole32.dll", L"oleaut32.dll", L"comdlg32.dll"};
const wchar_t* const kNotLoadedAtStart[] = {L"comdlg32.dll", L"oleaut32.dll", L"winspool.drv",
                                            L"secur32.dll",  L"powrprof.dll", L"dwmapi.dll"};

// The DLL names of the import directory of a 64-bit executable file.
std::vector<std::wstring> ImportedLibraries(const std::wstring& Exe) {
  const std::string file = testsupport::ReadBytes(Exe);
  auto at = [&file](size_t Offset, size_t Size) -> const char* {
    if (Offset > file.size() || Size > file.size() - Offset) throw std::runtime_error("truncated image");
    return file.data() + Offset;
  };
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, at(0, sizeof dos), sizeof dos);
  IMAGE_NT_HEADERS64 nt;
  std::memcpy(&nt, at(dos.e_lfanew, sizeof nt), sizeof nt);
  const size_t sections = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                          nt.FileHeader.SizeOfOptionalHeader;
  // A relative virtual address as an offset in the file.
  auto offsetOf = [&](DWORD Rva) -> size_t {
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
      IMAGE_SECTION_HEADER sh;
      std::memcpy(&sh, at(sections + i * sizeof sh, sizeof sh), sizeof sh);
      if (Rva >= sh.VirtualAddress && Rva < sh.VirtualAddress + sh.SizeOfRawData)
        return Rva - sh.VirtualAddress + sh.PointerToRawData;
    }
    throw std::runtime_error("address outside the sections");
  };
  std::vector<std::wstring> names;
  const DWORD imports = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  for (size_t d = offsetOf(imports);; d += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    IMAGE_IMPORT_DESCRIPTOR desc;
    std::memcpy(&desc, at(d, sizeof desc), sizeof desc);
    if (desc.Name == 0) break;
    const char* name = at(offsetOf(desc.Name), 1);
    names.push_back(Utf8ToWide(std::string(name, strnlen(name, file.data() + file.size() - name))));
  }
  return names;
}

// The file names of the modules loaded in a process, in lower case.
std::vector<std::wstring> LoadedModules(DWORD ProcessId) {
  std::vector<std::wstring> names;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, ProcessId);
  if (snap == INVALID_HANDLE_VALUE) return names;
  MODULEENTRY32W me{};
  me.dwSize = sizeof me;
  for (BOOL ok = Module32FirstW(snap, &me); ok; ok = Module32NextW(snap, &me)) {
    std::wstring n = me.szModule;
    for (wchar_t& c : n) c = towlower(c);
    names.push_back(n);
  }
  CloseHandle(snap);
  return names;
}

}  // namespace

class Program : public testing::TestWithParam<TProgram> {};

TEST_P(Program, HasItsVersionBlock) {
  const TProgram& p = GetParam();
  const std::wstring exe = ProgramPath(p);
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
  ASSERT_GT(size, 0u) << WideToUtf8(exe);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);

  // The first language and code page pair names the string block.
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &len));
  ASSERT_GE(len, 4u);
  wchar_t sub[9];
  std::swprintf(sub, 9, L"%04X%04X", translation[0], translation[1]);

  EXPECT_EQ(VersionString(block, sub, L"CompanyName"), L"Companion Tools");
  EXPECT_EQ(VersionString(block, sub, L"FileDescription"), p.Description);
  EXPECT_EQ(VersionString(block, sub, L"FileVersion"), L"1.0.0.0");
  EXPECT_EQ(VersionString(block, sub, L"InternalName"), p.Name);
  EXPECT_EQ(VersionString(block, sub, L"OriginalFilename"), std::wstring(p.Name) + L".exe");
  EXPECT_EQ(VersionString(block, sub, L"ProductName"), p.Name);
  EXPECT_FALSE(VersionString(block, sub, L"LegalCopyright").empty());
  EXPECT_FALSE(VersionString(block, sub, L"Comments").empty());
}

TEST_P(Program, ShowsItsMainWindowAndClosesWithExitCodeZero) {
  const TProgram& p = GetParam();
  // A working folder with the main program and an (empty) settings file, as
  // a user's installation has them.
  testsupport::TempDir work;
  testsupport::InstallStandin(work.Path());
  // Tellvane's window needs a profile and a backup folder.
  testsupport::TUserThunderbird tb;
  testsupport::WriteBytes(work / L"settings.ini", std::wstring(p.Name) == L"Tellvane"
                                                      ? testsupport::TUserThunderbird::WindowSettings(work / L"bu")
                                                      : "");
  testsupport::TChild proc;
  ASSERT_TRUE(proc.Start(L"\"" + ProgramPath(p) + L"\" /ini:\"" + (work / L"settings.ini") + L"\"", {},
                         work.Path()))
      << WideToUtf8(ProgramPath(p));

  std::vector<std::wstring> seen;
  HWND main = WaitForMainWindow(proc, p.Caption ? p.Caption : p.Name, seen);
  std::string others;
  for (const auto& c : seen) others += " \"" + WideToUtf8(c) + "\"";
  ASSERT_NE(main, nullptr) << "no main window; visible windows:" << others
                           << (proc.Running() ? "" : " (the program has ended)");

  // One picture is enough to show that the windows draw: until the program
  // has painted, its picture is black; once painted, the light style's
  // background fills it (the main windows hold no controls yet, and without
  // a window manager under Xvfb there is no frame).
  if (std::wstring(p.Name) == kPrograms[0].Name) {
    testsupport::TPicture pic;
    for (int i = 0; i < 400; ++i) {
      pic = testsupport::CaptureWindow(main);
      if (!pic.Empty() && testsupport::Brightness(pic.Dominant()) > 160) break;
      Sleep(50);
    }
    ASSERT_FALSE(pic.Empty()) << "no picture of the window";
    EXPECT_GT(testsupport::Brightness(pic.Dominant()), 160)
        << "the window did not paint its background: " << std::hex << pic.Dominant();
  }

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(proc.Wait(60000), 0) << "still running after WM_CLOSE, or failed: " << proc.Windows();
}

TEST_P(Program, ImportsNoLibraryThatLoadsOnFirstUse) {
  const std::vector<std::wstring> imports = ImportedLibraries(ProgramPath(GetParam()));
  ASSERT_FALSE(imports.empty());
  for (const wchar_t* dll : kNotImported)
    for (const std::wstring& name : imports)
      EXPECT_NE(0, _wcsicmp(dll, name.c_str())) << WideToUtf8(name) << " is imported";
}

TEST_P(Program, ShowsItsMainWindowBeforeLoadingLibrariesOfLaterUse) {
  const TProgram& p = GetParam();
  testsupport::TempDir work;
  testsupport::InstallStandin(work.Path());
  // Tellvane's window needs a profile and a backup folder.
  testsupport::TUserThunderbird tb;
  testsupport::WriteBytes(work / L"settings.ini", std::wstring(p.Name) == L"Tellvane"
                                                      ? testsupport::TUserThunderbird::WindowSettings(work / L"bu")
                                                      : "");
  testsupport::TChild proc;
  ASSERT_TRUE(proc.Start(L"\"" + ProgramPath(p) + L"\" /ini:\"" + (work / L"settings.ini") + L"\"", {},
                         work.Path()));
  std::vector<std::wstring> seen;
  HWND main = WaitForMainWindow(proc, p.Caption ? p.Caption : p.Name, seen);
  ASSERT_NE(main, nullptr);

  const std::vector<std::wstring> loaded = LoadedModules(proc.Pid());
  auto isLoaded = [&loaded](const wchar_t* Dll) {
    return std::find(loaded.begin(), loaded.end(), Dll) != loaded.end();
  };
  EXPECT_TRUE(isLoaded(L"comctl32.dll")) << loaded.size() << " modules seen";
  for (const wchar_t* dll : kNotLoadedAtStart)
    if (!(p.SchedulerAtStart && std::wstring(dll) == L"oleaut32.dll")) EXPECT_FALSE(isLoaded(dll)) << WideToUtf8(dll);

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(proc.Wait(60000), 0) << proc.Windows();
}

INSTANTIATE_TEST_SUITE_P(All, Program, testing::ValuesIn(kPrograms), ParamName);

namespace {

// Sets environment variables for the test and restores them afterwards.
class TEnvironment {
 public:
  void Set(const std::wstring& Name, const std::wstring& Value) {
    wchar_t buf[4096];
    DWORD n = GetEnvironmentVariableW(Name.c_str(), buf, 4096);
    FSaved.emplace_back(Name, n > 0 && n < 4096 ? std::optional<std::wstring>(std::wstring(buf, n))
                                                : std::nullopt);
    SetEnvironmentVariableW(Name.c_str(), Value.c_str());
  }
  ~TEnvironment() {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it)
      SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
  }

 private:
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> FSaved;
};

std::string Utf16LeWithBom(const std::wstring& Text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : Text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

}  // namespace

TEST(Standin, RecordsCommandLineFolderAndTaskFileAndExitsAsTold) {
  testsupport::TempDir tmp;
  const std::wstring taskDir = tmp / L"My tasks";
  ASSERT_TRUE(CreateDirectoryW(taskDir.c_str(), nullptr));
  const std::wstring task = taskDir + L"\\Mail backup.buj";
  const std::wstring taskText = L"[Global]\r\nName=Z\u00fcrich \u20ac\r\nDirCount=1\r\n";
  testsupport::WriteBytes(task, Utf16LeWithBom(taskText));
  const std::wstring log = tmp / L"standin.log";
  const std::wstring exe = testsupport::StandinPath();

  TEnvironment env;
  env.Set(L"VELMORA_STANDIN_LOG", log);
  env.Set(L"VELMORA_STANDIN_EXIT", L"0x20000003");
  env.Set(L"VELMORA_STANDIN_DELAY", L"1000");
  // A quoted argument that ends in a backslash is passed through as it is.
  const std::wstring cmd1 = L"\"" + exe + L"\" \"" + task + L"\" \"/ini:C:\\My dir\\\" /force";
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(static_cast<DWORD>(testsupport::RunAndWait(cmd1, tmp.Path())), 0x20000003u);
  // The delay only ever lengthens the run.
  EXPECT_GE(GetTickCount64() - start, 900u);

  // A second start appends its record; without a task file there is no task line.
  env.Set(L"VELMORA_STANDIN_EXIT", L"0");
  env.Set(L"VELMORA_STANDIN_DELAY", L"0");
  const std::wstring cmd2 = L"\"" + exe + L"\" /edit";
  EXPECT_EQ(testsupport::RunAndWait(cmd2, taskDir), 0);

  const std::string expected = "--- call\ncmdline: " + WideToUtf8(cmd1) + "\ncwd: " +
                               WideToUtf8(tmp.Path()) + "\ntask: " + WideToUtf8(task) + "\n" +
                               WideToUtf8(taskText) + "--- end\n" + "--- call\ncmdline: " +
                               WideToUtf8(cmd2) + "\ncwd: " + WideToUtf8(taskDir) + "\n--- end\n";
  EXPECT_EQ(testsupport::ReadBytes(log), expected);
}

TEST(Standin, TakesExitCodeAndDelayOfATaskFileFromItsIni) {
  testsupport::TempDir tmp;
  testsupport::InstallStandin(tmp.Path());
  const std::wstring exe = tmp / L"Velmora.exe";
  const std::wstring a = tmp / L"a.buj", b = tmp / L"My b.buj";
  testsupport::WriteBytes(a, "a");
  testsupport::WriteBytes(b, "b");
  testsupport::WriteBytes(tmp / L"standin.ini",
                          "log=" + WideToUtf8(tmp / L"standin.log") +
                              "\r\nexit=2\r\nexit:my B.BUJ=4\r\ndelay:My b.buj=800\r\n");
  struct {
    std::wstring args;
    long code;
    bool slow;
  } cases[] = {{L" /force", 2, false},  // the general key
               {L" \"" + a + L"\"", 2, false},
               {L" \"" + b + L"\"", 4, true},  // the file's own keys, in any case
               {L" \"" + a + L"\" \"" + b + L"\"", 4, true}};
  for (const auto& c : cases) {
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(c.code, testsupport::RunAndWait(L"\"" + exe + L"\"" + c.args, tmp.Path())) << c.args;
    if (c.slow) {
      EXPECT_GE(GetTickCount64() - start, 700u) << c.args;
    }
  }
}
