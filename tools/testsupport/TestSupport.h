// Small helpers shared by the test executables.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "tools/testsupport/ScopedHook.h"
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under %TEMP%, removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder, without trailing backslash.
  const std::wstring& Path() const { return path_; }
  // Path() + "\" + Name.
  std::wstring operator/(const std::wstring& Name) const { return path_ + L"\\" + Name; }

 private:
  std::wstring path_;
};

// The runtime's clock stands still at T (local time) while this object
// lives; Set moves it. The previous clock comes back at the end.
class TFixedClock {
 public:
  explicit TFixedClock(TDateTime T) : FHook(SetClock, At(T)) {}
  void Set(TDateTime T) { SetClock(At(T)); }

 private:
  static TClockFunc At(TDateTime T) {
    return [T] { return T; };
  }
  TScopedHook FHook;
};


// The message of a caught exception of the runtime; "?" for any other.
std::wstring MessageOf(const std::exception_ptr& E);

// Folder of the running test executable, without trailing backslash.
std::wstring ExeFolder();
// The stand-in main program built beside the tests (bin\standin\Velmora.exe).
std::wstring StandinPath();
// Copies the stand-in into Folder as Velmora.exe, where the programs find
// their main program.
void InstallStandin(const std::wstring& Folder);

// Waits while another process holds the file exclusively.
std::string ReadBytes(const std::wstring& File);
void WriteBytes(const std::wstring& File, const std::string& Data);
using ::FileExists;  // the runtime's
// The names in a folder, without "." and "..", sorted.
std::vector<std::wstring> ListFolder(const std::wstring& Folder);
// The content of a memory stream; Load replaces it with Data and rewinds.
std::string Bytes(TMemoryStream& M);
void Load(TMemoryStream& M, const std::string& Data);

// Removes a folder and everything in it; missing folders are fine.
void RemoveTree(const std::wstring& Folder);

// A gettext catalogue (.mo) of the pairs original, translation, in the layout
// msgfmt writes (sorted originals, no hash table).
std::string BuildMo(std::vector<std::pair<std::string, std::string>> Entries);

// A file or folder of the Wine user's own (the run command uses the same
// prefix) that a test needs out of its way: moved aside (Path +
// ".test-aside") while this object lives and put back afterwards, in place of
// whatever the test left there. One that a killed run left aside is put back
// first.
class TSetAside {
 public:
  explicit TSetAside(std::wstring Path);
  ~TSetAside();
  TSetAside(const TSetAside&) = delete;
  TSetAside& operator=(const TSetAside&) = delete;

 private:
  void PutBack() const;
  std::wstring FPath, FAside;
  bool FMoved = false;
};

// The Linux path of a Windows path (Wine's own mapping); empty when there is none.
std::string UnixPath(const std::wstring& WinPath);
// Runs a shell command line on the Linux side (Debian's programs: gzip,
// python3, lnkinfo, ...) and waits for its end. Wine starts Linux programs but
// gives no handle that tells when they end, so the shell writes its exit
// status into a file when done. Returns that status, or -1 when the command
// could not start or did not end within TimeoutMs.
int RunHostShell(const std::string& CommandLine, unsigned TimeoutMs = 120000);

// True when the tests run under Wine.
bool UnderWine();
// The fields of a shell link as the host's lnkinfo reads them, by name (those
// of its shell items, indented further, left out); its output goes to Out.
// Empty when lnkinfo fails.
std::map<std::string, std::string> LinkInfo(const std::wstring& Link, const std::wstring& Out);
// Quotes a text for the shell.
std::string ShellQuote(const std::string& Text);

// Holds keys (VK_CONTROL, VK_SHIFT, ...) down in the thread's key state
// while it lives: posted key messages then come with them, as the message
// loop reads the state.
class THeldKeys {
 public:
  explicit THeldKeys(std::initializer_list<BYTE> Keys);
  ~THeldKeys();
  THeldKeys(const THeldKeys&) = delete;
  THeldKeys& operator=(const THeldKeys&) = delete;

 private:
  BYTE FSaved[256] = {};
};

// Starts CommandLine, waits up to TimeoutMs and returns its exit code
// (or -1 when it did not start or did not end in time).
long RunAndWait(const std::wstring& CommandLine, const std::wstring& WorkDir = L"",
                unsigned TimeoutMs = 60000);

// The top-level windows of process Pid in z-order (only the visible ones
// where VisibleOnly).
std::vector<HWND> TopWindowsOf(DWORD Pid, bool VisibleOnly);
// The first of them whose caption begins with CaptionStart; nullptr for none.
HWND TopWindowOf(DWORD Pid, const std::wstring& CaptionStart, bool VisibleOnly);

}  // namespace testsupport
