/*
 * Gives tests their surroundings: temporary folders, files set aside and put back, whole-file
 * reads and writes, calls to the host's shell under Wine, and windows found by process. Failures
 * to set up files or folders are thrown as runtime_error, while removal ignores them, since it
 * also runs in destructors. LinkInfo shows how the parts join: it quotes Unix paths for
 * RunHostShell, which runs a script from a TempDir and reads the exit code from a status file.
 */
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include "tools/testsupport/ChildProcess.h"
#include "platform/rtl/StrConv.h"
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

std::wstring TempRoot() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  std::wstring s(buf, n);
  while (!s.empty() && s.back() == L'\\') s.pop_back();
  return s;
}

}  // namespace

TempDir::TempDir() {
  static unsigned counter = 0;
  // The process id keeps test executables running side by side apart, the counter the folders
  // within one process. A folder left by an earlier process with the same id only costs another
  // round: if suitetest-420-1 exists, suitetest-420-2 is tried. Any other error would repeat, so
  // it is thrown.
  for (;;) {
    path_ = TempRoot() + L"\\suitetest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    if (CreateDirectoryW(path_.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create temp folder");
  }
}

TempDir::~TempDir() { RemoveTree(path_); }

// Works depth first, because RemoveDirectoryW removes only empty folders. A folder that does not
// exist is passed over quietly.
void RemoveTree(const std::wstring& Folder) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((Folder + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring full = Folder + L"\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        // DeleteFileW refuses a read-only file, so the attributes are cleared first.
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(h, &fd));
    // An open search handle would keep the folder in use, so it is closed before the folder is
    // removed.
    FindClose(h);
  }
  RemoveDirectoryW(Folder.c_str());
}

namespace {

void RemovePath(const std::wstring& Path) {
  const DWORD attr = GetFileAttributesW(Path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return;
  if (attr & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveTree(Path);
  } else {
    SetFileAttributesW(Path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(Path.c_str());
  }
}

bool PathExists(const std::wstring& Path) { return GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

TSetAside::TSetAside(std::wstring Path) : FPath(std::move(Path)), FAside(FPath + L".test-aside") {
  // An aside file already present comes from a run that ended before its destructor, so it is the
  // user's original. It goes back first, replacing whatever that run left at the path, and is then
  // moved aside afresh.
  if (PathExists(FAside)) PutBack();
  if (PathExists(FPath)) {
    if (!MoveFileW(FPath.c_str(), FAside.c_str())) throw std::runtime_error("cannot move a file of the user's aside");
    FMoved = true;
  }
}

TSetAside::~TSetAside() {
  if (FMoved) {
    PutBack();
  } else {
    // Nothing stood at the path at the start, so whatever is there now came during the test and
    // goes.
    RemovePath(FPath);
  }
}

void TSetAside::PutBack() const {
  // MoveFileW does not replace an existing target, so the path must be free before the original
  // returns.
  RemovePath(FPath);
  MoveFileW(FAside.c_str(), FPath.c_str());
}

std::vector<std::wstring> ListFolder(const std::wstring& Folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((Folder + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring n = fd.cFileName;
    if (n != L"." && n != L"..") names.push_back(n);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  // The search returns names in an order that depends on the file system; sorting lets tests
  // compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Bytes(TMemoryStream& M) {
  return std::string(reinterpret_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
}

void Load(TMemoryStream& M, const std::string& Data) {
  M.Clear();
  if (!Data.empty()) M.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
  // Writing leaves the position at the end; the reader must begin at the first byte.
  M.SetPosition(0);
}

std::wstring ExeFolder() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring s(buf, n);
  return s.substr(0, s.find_last_of(L'\\'));
}

std::wstring StandinPath() { return ExeFolder() + L"\\standin\\Velmora.exe"; }

void InstallStandin(const std::wstring& Folder) {
  if (!CopyFileW(StandinPath().c_str(), (Folder + L"\\Velmora.exe").c_str(), FALSE))
    throw std::runtime_error("cannot copy the stand-in main program");
}

std::string BuildMo(std::vector<std::pair<std::string, std::string>> Entries) {
  // The .mo format wants the originals in ascending order, as readers may look them up by binary
  // search.
  std::sort(Entries.begin(), Entries.end());
  const uint32_t n = static_cast<uint32_t>(Entries.size());
  std::string head, tables, data;
  auto u32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  // The header takes 28 bytes and each table 8 per entry, a length and an offset. With the single
  // entry "a" to "bc", the tables start at 28 and 36 and the strings at 44; "a" lies at 44 and
  // "bc" at 46, after the closing zero of "a", which the lengths leave out.
  const uint32_t origins = 28, translations = origins + 8 * n, strings = translations + 8 * n;
  u32(head, 0x950412de);
  u32(head, 0);
  u32(head, n);
  u32(head, origins);
  u32(head, translations);
  u32(head, 0);
  u32(head, strings);
  std::string orig, trans;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& e : Entries) {
      const std::string& s = pass == 0 ? e.first : e.second;
      u32(pass == 0 ? orig : trans, static_cast<uint32_t>(s.size()));
      u32(pass == 0 ? orig : trans, strings + static_cast<uint32_t>(data.size()));
      data += s;
      data += '\0';
    }
  }
  return head + orig + trans + data;
}

std::string ReadBytes(const std::wstring& File) {
  // A writer that holds the file exclusively (the stand-in appending its
  // record) keeps it only for a moment: wait for it.
  HANDLE h = INVALID_HANDLE_VALUE;
  // Only a sharing violation is worth waiting for, up to about five seconds (500 times 10 ms); any
  // other error ends the loop at once.
  for (int attempt = 0; attempt < 500; ++attempt) {
    h = CreateFileW(File.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                    nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
    Sleep(10);
  }
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open file for reading");
  std::string data;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) data.append(buf, got);
  CloseHandle(h);
  return data;
}

void WriteBytes(const std::wstring& File, const std::string& Data) {
  HANDLE h = CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create file");
  DWORD put = 0;
  BOOL ok = WriteFile(h, Data.data(), static_cast<DWORD>(Data.size()), &put, nullptr);
  CloseHandle(h);
  if (!ok || put != Data.size()) throw std::runtime_error("cannot write file");
}

std::string UnixPath(const std::wstring& WinPath) {
  using TUnixName = char*(CDECL*)(const wchar_t*);
  // Looked up at run time because only Wine's kernel32 exports it; on Windows the result is an
  // empty string.
  auto fn = reinterpret_cast<TUnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return {};
  char* p = fn(WinPath.c_str());
  if (!p) return {};
  std::string s = p;
  HeapFree(GetProcessHeap(), 0, p);
  return s;
}

std::string ShellQuote(const std::string& Text) {
  std::string q = "'";
  // Within single quotes the shell takes all but the quote itself literally, so a quote closes the
  // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : Text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

THeldKeys::THeldKeys(std::initializer_list<BYTE> Keys) {
  GetKeyboardState(FSaved);
  BYTE held[256];
  std::copy(std::begin(FSaved), std::end(FSaved), held);
  // The high bit marks a key as down; the other bits, such as the toggle state, stay. The table
  // belongs to the calling thread, so the object must be made and destroyed on the thread that
  // reads the keys.
  for (BYTE k : Keys) held[k] |= 0x80;
  SetKeyboardState(held);
}

THeldKeys::~THeldKeys() { SetKeyboardState(FSaved); }

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::map<std::string, std::string> LinkInfo(const std::wstring& Link, const std::wstring& Out) {
  std::map<std::string, std::string> fields;
  if (RunHostShell("lnkinfo " + ShellQuote(UnixPath(Link)) + " > " + ShellQuote(UnixPath(Out)) + " 2>&1") != 0)
    return fields;
  std::istringstream in(ReadBytes(Out));
  auto trim = [](std::string S) {
    while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.erase(0, 1);
    while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r')) S.pop_back();
    return S;
  };
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(':');
    // Only lines indented by exactly one tab are fields. The split is at the first colon, so a
    // value such as C:\x keeps its own.
    if (line.size() < 2 || line[0] != '\t' || line[1] == '\t' || colon == std::string::npos) continue;
    fields[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
  }
  return fields;
}

int RunHostShell(const std::string& CommandLine, unsigned TimeoutMs) {
  TempDir tmp;
  const std::wstring script = tmp / L"run.sh", status = tmp / L"status";
  const std::string statusUnix = UnixPath(status);
  if (statusUnix.empty()) return -1;
  // The subshell lets the status be written even when the command calls exit. The status gets its
  // final name only once complete, so the polling below cannot read a half-written file.
  WriteBytes(script, "( " + CommandLine + " )\necho $? > " + ShellQuote(statusUnix + ".part") + " && mv " +
                         ShellQuote(statusUnix + ".part") + " " + ShellQuote(statusUnix) + "\n");
  // Wine hands the arguments of a Linux program over as they stand.
  std::wstring cmd = L"Z:\\bin\\sh " + Utf8ToWide(UnixPath(script));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (unsigned waited = 0; waited < TimeoutMs; waited += 10) {
    if (FileExists(status)) return std::atoi(ReadBytes(status).c_str());
    Sleep(10);
  }
  return -1;
}

long RunAndWait(const std::wstring& CommandLine, const std::wstring& WorkDir, unsigned TimeoutMs) {
  TChild child;
  if (!child.Start(CommandLine, {}, WorkDir)) return -1;
  return child.Wait(TimeoutMs);  // a child still running is ended by TChild
}

std::wstring MessageOf(const std::exception_ptr& E) {
  try {
    // Rethrowing is the way to look inside an exception_ptr, so E must hold an exception.
    std::rethrow_exception(E);
  } catch (const Exception& Ex) {
    return Ex.Message;
  } catch (...) {
  }
  return L"?";
}

std::vector<HWND> TopWindowsOf(DWORD Pid, bool VisibleOnly) {
  struct TSearch {
    DWORD Pid;
    bool VisibleOnly;
    std::vector<HWND> Found;
  } search{Pid, VisibleOnly, {}};
  // EnumWindows takes a plain function, so the lambda captures nothing and reaches the search
  // through its parameter. The call returns only after the last window, while the local struct
  // still lives.
  EnumWindows(
      [](HWND Wnd, LPARAM P) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(P);
        DWORD pid = 0;
        GetWindowThreadProcessId(Wnd, &pid);
        if (pid == s->Pid && (!s->VisibleOnly || IsWindowVisible(Wnd))) s->Found.push_back(Wnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

HWND TopWindowOf(DWORD Pid, const std::wstring& CaptionStart, bool VisibleOnly) {
  for (HWND wnd : TopWindowsOf(Pid, VisibleOnly)) {
    wchar_t caption[256] = {};
    GetWindowTextW(wnd, caption, 256);
    // An empty CaptionStart fits every window, untitled ones too; otherwise the first match in
    // enumeration order wins.
    if (std::wstring(caption).starts_with(CaptionStart)) return wnd;
  }
  return nullptr;
}

}  // namespace testsupport
