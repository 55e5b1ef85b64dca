// Stand-in for the main backup program, used by the tests.
//
// Each start appends one record to a log file (UTF-8):
//   --- call
//   cmdline: <the raw command line, as GetCommandLineW returns it>
//   cwd: <working folder>
//   task: <path>            for every argument that names an existing file,
//   <its content>           followed by that file's text
//   --- end
// and then exits with a chosen code after a chosen delay.
//
// Settings, each from the environment first, else from "standin.ini" beside
// the executable (lines key=value):
//   VELMORA_STANDIN_LOG   / log=    log file (default: standin.log beside the exe)
//   VELMORA_STANDIN_EXIT  / exit=   exit code (default 0)
//   VELMORA_STANDIN_DELAY / delay=  milliseconds to wait before exiting (default 0)
//   VELMORA_STANDIN_TITLE / title=  while waiting, show a top-level window with
//                                   this title (default: no window)
// and for one task file, from "standin.ini" only, keys naming the file (its
// name without folder, in any case), which win over the above:
//   exit:<name>=   exit code when that file is among the arguments
//   delay:<name>=  milliseconds to wait when that file is among the arguments
// (the first task file of the arguments with such a key counts).
#include "platform/rtl/Win.h"
#include "platform/rtl/CmdLine.h"
#include "platform/rtl/StrConv.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring ExeFolder() {
  std::wstring exe = ParamStr(0);
  return exe.substr(0, exe.find_last_of(L'\\') + 1);
}

std::string ReadWhole(const std::wstring& path, bool& ok) {
  ok = false;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string data;
  char buf[16384];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) data.append(buf, got);
  CloseHandle(h);
  ok = true;
  return data;
}

// A file's text as UTF-8: UTF-16LE with BOM (task files), UTF-8 and anything
// else as it is.
std::string AsUtf8(const std::string& raw) {
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
      static_cast<unsigned char>(raw[1]) == 0xFE) {
    std::wstring w(reinterpret_cast<const wchar_t*>(raw.data() + 2), (raw.size() - 2) / 2);
    return WideToUtf8(w);
  }
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) return raw.substr(3);
  return raw;
}

// The value of a key of standin.ini (compared without regard to case).
bool IniSetting(const std::wstring& key, std::wstring& value) {
  bool ok = false;
  std::string ini = ReadWhole(ExeFolder() + L"standin.ini", ok);
  const std::wstring prefix = key + L"=";
  size_t pos = 0;
  while (ok && pos < ini.size()) {
    size_t end = ini.find('\n', pos);
    if (end == std::string::npos) end = ini.size();
    std::string line = ini.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const std::wstring w = Utf8ToWide(line);
    if (w.size() >= prefix.size() &&
        CompareStringOrdinal(w.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                             static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL) {
      value = w.substr(prefix.size());
      return true;
    }
  }
  return false;
}

std::wstring Setting(const wchar_t* env, const char* key, const std::wstring& fallback) {
  wchar_t buf[4096];
  DWORD n = GetEnvironmentVariableW(env, buf, 4096);
  if (n > 0 && n < 4096) return std::wstring(buf, n);
  std::wstring value;
  return IniSetting(Utf8ToWide(key), value) ? value : fallback;
}

// Setting, unless a task file of the arguments has a key of its own.
std::wstring TaskSetting(const std::vector<std::wstring>& tasks, const wchar_t* env, const char* key,
                         const std::wstring& fallback) {
  for (const auto& task : tasks) {
    std::wstring value;
    if (IniSetting(Utf8ToWide(key) + L":" + task.substr(task.find_last_of(L'\\') + 1), value)) return value;
  }
  return Setting(env, key, fallback);
}

void AppendLog(const std::wstring& path, const std::string& text) {
  // Parallel starts append one after the other: wait for exclusive access.
  for (int attempt = 0; attempt < 500; ++attempt) {
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD put = 0;
      WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
      CloseHandle(h);
      return;
    }
    Sleep(10);
  }
}

// Shows a window titled Title and handles its messages for Ms milliseconds.
void WaitWithWindow(const std::wstring& Title, DWORD Ms) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VelmoraStandin";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassW(&wc);
  HWND wnd = CreateWindowExW(0, wc.lpszClassName, Title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 240, 120,
                             nullptr, nullptr, wc.hInstance, nullptr);
  const ULONGLONG end = GetTickCount64() + Ms;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  if (wnd) DestroyWindow(wnd);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::string rec = "--- call\ncmdline: " + WideToUtf8(GetCommandLineW()) + "\n";
  wchar_t cwd[MAX_PATH];
  DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
  rec += "cwd: " + WideToUtf8(std::wstring(cwd, n)) + "\n";
  std::vector<std::wstring> tasks;
  for (const auto& arg : ProgramArguments()) {
    DWORD attr = GetFileAttributesW(arg.c_str());
    if (arg.empty() || attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) continue;
    bool ok = false;
    std::string text = AsUtf8(ReadWhole(arg, ok));
    if (!ok) continue;
    tasks.push_back(arg);
    rec += "task: " + WideToUtf8(arg) + "\n" + text;
    if (!text.empty() && text.back() != '\n') rec += "\n";
  }
  rec += "--- end\n";
  AppendLog(Setting(L"VELMORA_STANDIN_LOG", "log", ExeFolder() + L"standin.log"), rec);

  int delay = _wtoi(TaskSetting(tasks, L"VELMORA_STANDIN_DELAY", "delay", L"0").c_str());
  const std::wstring title = TaskSetting(tasks, L"VELMORA_STANDIN_TITLE", "title", L"");
  if (delay > 0 && !title.empty())
    WaitWithWindow(title, static_cast<DWORD>(delay));
  else if (delay > 0)
    Sleep(static_cast<DWORD>(delay));
  return static_cast<int>(wcstoul(TaskSetting(tasks, L"VELMORA_STANDIN_EXIT", "exit", L"0").c_str(), nullptr, 0));
}
