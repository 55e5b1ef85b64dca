/*
 * Decides whether a backup task file can be monitored, and ties a monitored folder's run state and
 * teardown to its watch and backup thread. CheckTaskFile tests the settings first, then the
 * destination; given a list, it fills it through TaskSources, which recognises section names with
 * NumberedIndex. It returns only a code, and the message texts are built separately.
 */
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
  // "D:\%hour%" passes the first test with two "%" but has none left here, so it gives false;
  // "D:\%hour%\%day%" keeps two and gives true.
  return placeholders(StringReplace(dest, L"%hour%", L"", rfReplaceAll | rfIgnoreCase));
}

int NumberedIndex(std::wstring_view Name, const wchar_t* Prefix) {
  const size_t length = wcslen(Prefix);
  if (Name.size() < length + 3 || !SameText(Name.substr(0, length), Prefix)) return -1;
  // The digits exactly as Numbered writes them: no leading zero beyond three.
  const std::wstring_view digits = Name.substr(length);
  // With the prefix "Dir", "Dir007" gives 7 and "Dir1000" gives 1000, but "Dir0007" is refused, so
  // two spellings cannot claim one index.
  if (digits.size() > 3 && digits[0] == L'0') return -1;
  int64_t index = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return -1;
    index = index * 10 + (c - L'0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the name is.
    if (index > INT32_MAX) return -1;
  }
  return static_cast<int>(index);
}

std::vector<TTaskSource> TaskSources(const TCustomIniFile& TaskFile) {
  const int count = TaskFile.ReadInteger(SectGlobal, DirCount, DefDirCount);
  TStringList sections;
  TaskFile.ReadSections(sections);
  std::vector<TTaskSource> sources;
  for (int i = 0; i < sections.Count(); ++i) {
    const int index = NumberedIndex(sections[i], SectDir);
    if (index >= 0 && index < count) sources.push_back({index, TaskFile.ReadString(sections[i], Source, L"")});
  }
  // Sections arrive in the order ReadSections lists them; callers get them by number.
  std::sort(sources.begin(), sources.end(), [](const TTaskSource& A, const TTaskSource& B) { return A.Index < B.Index; });
  return sources;
}

TTaskCheck CheckTaskFile(const std::wstring& FileName, TStringList* SourceList, bool OnlyExisting) {
  if (!FileExists(FileName)) return tcNotFound;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FileName);
    if (ini.Unreadable()) return tcUnreadable;
    const std::wstring dest = ini.ReadString(SectGlobal, Destination, L"");
    // These rules come before the path test: a task that breaks one and also has a relative
    // destination reports tcRulesNotMet.
    if (ini.ReadBool(SectGlobal, FtpBackup, false) || ini.ReadInteger(SectGlobal, DestMode, DefDestMode) > 1 ||
        ini.ReadInteger(SectGlobal, Encrypt, DefEncrypt) != 0 || DestinationHasPlaceholders(ini))
      return tcRulesNotMet;
    if (!IsFullPath(dest)) return tcRelativeDestination;
    if (SourceList) {
      if (ini.ReadInteger(SectGlobal, DirCount, DefDirCount) == 0) return tcRulesNotMet;
      for (const TTaskSource& source : TaskSources(ini))
        if (!source.Folder.empty() && (!OnlyExisting || DirectoryExists(source.Folder)))
          SourceList->AddObject(source.Folder, reinterpret_cast<void*>(static_cast<intptr_t>(source.Index)));
    }
    return tcUsable;
  } catch (const Exception&) {
    return tcUnreadable;
  }
}

std::wstring TaskRuleText(const std::wstring& FileName) {
  // The name is inserted after translation, so the lookup text stays constant.
  return SafeFormat(_(L"The backup task \"%s\" has invalid settings!"), {FileName}) + L"\r\n" +
         _(L"The following conditions must be met for Sentrel:") + L"\r\n" + _(L"Backup method") + L": " +
         _(L"Separate files") + L" - " + _(L"Separate directories for drives") + L"\r\n" + _(L"or") + L" " +
         _(L"Original full directory structure") + L",\r\n" + _(L"no FTP, no encryption, no placeholders");
}

std::wstring RelativeDestinationText(const std::wstring& FileName) {
  return SafeFormat(_(L"The destination of the backup task \"%s\" is not a full path (drive or network path)!"),
                    {FileName});
}
