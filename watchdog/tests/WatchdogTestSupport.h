// Helpers of the watchdog's tests: task files, message pumping, a fixed
// locale, folder trees, checks run by the host's tools and the recorder of
// the watchdog's reports.
#pragma once
#include "platform/rtl/Win.h"
#include "foundation/IniFileUtils.h"
#include "foundation/TaskFileKeys.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/SysUtils.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/TestSupport.h"
#include "watchdog/MatchList.h"
#include "watchdog/MonitorCore.h"
#include "watchdog/SentrelReports.h"
#include <functional>
#include <string>
#include <vector>

namespace wdtest {

using testsupport::TempDir;

// One value of a task file; Section "" is [Global], "Dir" is [Dir000].
struct TKey {
  std::wstring Section, Key, Value;
};

// Every "{name}" in Text replaced by its value.
inline std::wstring Expand(std::wstring Text, const std::vector<std::pair<std::wstring, std::wstring>>& Vars) {
  for (const auto& [name, value] : Vars) Text = StringReplace(Text, L"{" + name + L"}", value, rfReplaceAll);
  return Text;
}

// A backup task with one source folder, a destination and Keys on top.
inline void WriteTaskFile(const std::wstring& File, const std::wstring& Source, const std::wstring& Dest,
                          const std::vector<TKey>& Keys = {}) {
  using namespace TaskFile;
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(File, true);
  ini.WriteString(SectGlobal, Destination, Dest);
  ini.WriteString(SectGlobal, DirCount, L"1");
  ini.WriteString(DirSection(0), TaskFile::Source, Source);
  for (const TKey& k : Keys) {
    const std::wstring section = k.Section.empty() ? SectGlobal : k.Section == L"Dir" ? DirSection(0) : k.Section;
    ini.WriteString(section, k.Key, k.Value);
  }
  ini.UpdateFile();
}

// Text as UTF-16BE with its byte-order mark.
inline std::string BigEndian(const std::wstring& Text) {
  std::string bytes = "\xFE\xFF";
  for (wchar_t c : Text) bytes += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  return bytes;
}

// Size bytes of noise without "[" (so no section), NULs among them.
inline std::string Noise(int Size) {
  std::string bytes;
  for (int i = 0; i < Size; ++i) {
    const int b = (i * 7919 + 13) % 251;
    bytes += static_cast<char>(b == '[' ? 0 : b);
  }
  return bytes;
}

// Runs the thread's messages (and synchronised calls) until Done or MaxMs.
inline bool PumpUntil(const std::function<bool()>& Done, DWORD MaxMs = 15000) {
  const DWORD start = GetTickCount();
  for (;;) {
    Application->ProcessMessages();
    if (Done()) return true;
    if (GetTickCount() - start > MaxMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}
inline void PumpFor(DWORD Ms) {
  PumpUntil([] { return false; }, Ms);
}

// Dates as yyyy-mm-dd, times as hh:nn:ss while it lives.
class TFixedLocale {
 public:
  TFixedLocale() : FSaved(FormatSettings) {
    FormatSettings.DateSeparator = L'-';
    FormatSettings.TimeSeparator = L':';
    FormatSettings.ShortDateFormat = L"yyyy-mm-dd";
    FormatSettings.LongTimeFormat = L"hh:nn:ss";
  }
  ~TFixedLocale() { FormatSettings = FSaved; }

 private:
  TFormatSettings FSaved;
};

inline std::vector<std::wstring> Items(const TStringList& List) {
  std::vector<std::wstring> out;
  for (int i = 0; i < List.Count(); ++i) out.push_back(List[i]);
  return out;
}

// The files below Folder, relative, sorted ("a\b.txt").
inline std::vector<std::wstring> Tree(const std::wstring& Folder, const std::wstring& Prefix = L"") {
  std::vector<std::wstring> out;
  for (const std::wstring& name : testsupport::ListFolder(Folder)) {
    const std::wstring path = Folder + L"\\" + name;
    if (DirectoryExists(path)) {
      for (const std::wstring& sub : Tree(path, Prefix + name + L"\\")) out.push_back(sub);
    } else {
      out.push_back(Prefix + name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Runs the host's shell on Script with every {path} of Paths replaced by
// the quoted Linux path; the exit status.
inline int Host(std::string Script, const std::vector<std::pair<std::string, std::wstring>>& Paths = {}) {
  for (const auto& [name, path] : Paths) {
    const std::string quoted = testsupport::ShellQuote(testsupport::UnixPath(path));
    for (size_t at; (at = Script.find("{" + name + "}")) != std::string::npos;)
      Script.replace(at, name.size() + 2, quoted);
  }
  return testsupport::RunHostShell(Script);
}

// The one recorder with the watchdog's questions: the task file chosen is
// TaskFile (empty: none), the source folder chosen is Folder (-1: none);
// what they were asked with and the hints are kept.
class TSentrelRecorder : public testsupport::TRecorder, public TSentrelReports {
 public:
  using TRecorder::TRecorder;
  std::wstring ChooseTaskFile(const std::wstring& InitialDir) override {
    TaskFileAsked.push_back(InitialDir);
    return TaskFile;
  }
  int ChooseSourceFolder(const std::wstring& File, const TStringList& Sources) override {
    FolderAsked.push_back(File);
    for (int i = 0; i < Sources.Count(); ++i) FolderAsked.push_back(Sources[i]);
    return Folder;
  }
  void Hint(const std::wstring& Text) override { Hints.push_back(Text); }

  std::wstring TaskFile;
  int Folder = -1;
  // The initial folders of the task file questions; the task file and its
  // sources of the folder question.
  std::vector<std::wstring> TaskFileAsked, FolderAsked;
  std::vector<std::wstring> Hints;
};

// A core whose settings file lies in Folder, reporting to the fixture.
struct TCoreFixture : TSentrelRecorder {
  explicit TCoreFixture(const std::wstring& Folder) {
    Core.IniName = Folder + L"\\Sentrel.ini";
    Core.LogDir = Folder + L"\\";
    Core.DriveId = L"Drv?";
    Core.Reports = this;
  }
  // A task for Dir bound to TaskFile, with its settings loaded.
  TMonTask& Add(const std::wstring& TaskFile, const std::wstring& Dir) {
    Core.Tasks.push_back(std::make_unique<TMonTask>(TaskFile, Dir));
    Result = Core.LoadTaskSettings(*Core.Tasks.back());
    return *Core.Tasks.back();
  }
  std::vector<std::wstring> Errors() const { return Texts(mdtError); }
  TMonitorCore Core;
  TTaskLoad Result = tlLoaded;
};

}  // namespace wdtest
