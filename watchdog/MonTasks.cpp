#include "platform/rtl/Win.h"
#include "watchdog/MonTasks.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/TaskFileKeys.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/SysUtils.h"
#include "watchdog/BackupThread.h"
#include <algorithm>
#include <cstdint>

using namespace TaskFile;

TMonTask::TMonTask(const std::wstring& ATask, const std::wstring& ADir) : BuTask(ATask), Dir(ADir) {}

TMonTask::~TMonTask() {
  // The thread reports to its owner through this task: it ends before any
  // member goes.
  if (BuThread) BuThread->Stop();
  BuThread.reset();
  DirWatch.reset();
}

TRunStatus TMonTask::RunStatus() const {
  if (!DirWatch) return rsOff;
  return BuThread ? rsBackup : rsWatch;
}

bool DestinationHasPlaceholders(const TCustomIniFile& TaskFile) {
  const std::wstring dest = AddPathDelimiter(TaskFile.ReadString(SectGlobal, Destination, L""));
  // The mask "*%*%*": at least two "%".
  auto placeholders = [](const std::wstring& S) { return std::count(S.begin(), S.end(), L'%') >= 2; };
  if (!placeholders(dest)) return false;
  return placeholders(StringReplace(dest, L"%hour%", L"", rfReplaceAll | rfIgnoreCase));
}

std::vector<std::wstring> TaskSources(const TCustomIniFile& TaskFile) {
  // Past the last section that exists every entry would be empty.
  TStringList sections;
  TaskFile.ReadSections(sections);
  int last = -1;
  for (int i = 0; i < sections.Count(); ++i) {
    const std::wstring& name = sections[i];
    int index;
    if (name.size() > 3 && SameText(name.substr(0, 3), SectDir) && TryStrToInt(name.substr(3), index) &&
        index > last && SameText(name, DirSection(index)))
      last = index;
  }
  const int count = std::min(TaskFile.ReadInteger(SectGlobal, DirCount, DefDirCount), last + 1);
  std::vector<std::wstring> sources;
  for (int i = 0; i < count; ++i) sources.push_back(TaskFile.ReadString(DirSection(i), Source, L""));
  return sources;
}

TTaskCheck CheckTaskFile(const std::wstring& FileName, TStringList* SourceList) {
  if (!FileExists(FileName)) return tcNotFound;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FileName);
    const std::wstring dest = ini.ReadString(SectGlobal, Destination, L"");
    // An empty or relative destination would copy below the current folder.
    if (ini.ReadBool(SectGlobal, FtpBackup, false) || ini.ReadInteger(SectGlobal, DestMode, DefDestMode) > 1 ||
        ini.ReadInteger(SectGlobal, Encrypt, DefEncrypt) != 0 || DestinationHasPlaceholders(ini) ||
        !IsFullPath(dest))
      return tcRulesNotMet;
    if (SourceList) {
      if (ini.ReadInteger(SectGlobal, DirCount, DefDirCount) == 0) return tcRulesNotMet;
      const std::vector<std::wstring> sources = TaskSources(ini);
      for (size_t i = 0; i < sources.size(); ++i)
        if (!sources[i].empty() && DirectoryExists(sources[i]))
          SourceList->AddObject(sources[i], reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
    return tcUsable;
  } catch (const Exception&) {
    return tcUnreadable;
  }
}

std::wstring TaskRuleText(const std::wstring& FileName) {
  return SafeFormat(_(L"The backup task \"%s\" has invalid settings!"), {FileName}) + L"\r\n" +
         _(L"The following conditions must be met for Sentrel:") + L"\r\n" + _(L"Backup method") + L": " +
         _(L"Separate files") + L" - " + _(L"Separate directories for drives") + L"\r\n" + _(L"or") + L" " +
         _(L"Original full directory structure") + L",\r\n" + _(L"no FTP, no encryption, no placeholders");
}
