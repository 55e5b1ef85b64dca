// The monitored folders: one TMonTask per folder, bound to a backup task
// file of the main program that lists the folder as a source; the rules such
// a task file must meet.
#pragma once
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "watchdog/DirectoryWatch.h"
#include "watchdog/MatchList.h"
#include "copyengine/TextFilter.h"
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBackupThread;

// The file and folder filter of a monitored folder, as its backup task
// defines it.
struct TMonFilter {
  // True: SubDirList and SubDirFilter name the folders whose files are
  // taken; false: the folders whose files are skipped.
  bool IncludeSubDirs = false;
  // True: ExtList lists the extensions taken; false: those skipped.
  bool IncludeExts = false;
  // Sub-folders relative to the monitored folder.
  TMatchList SubDirList;
  // Extensions without the dot.
  TMatchList ExtList;
  // On the names of the folders between the monitored folder and a file.
  TTextFilter SubDirFilter{false, true};
  // On file names.
  TTextFilter FileFilter{true, true};
};

enum TMonTaskStatus { mtEnabled, mtDisabled, mtInvalid };
enum TRunStatus { rsOff, rsWatch, rsBackup, rsNone };

// What a monitored folder's watch reports.
constexpr TWatchOptions MonitorWatches = woFileName | woDirName | woSize | woLastWrite | woCreation;  // 91

class TMonTask {
 public:
  TMonTask(const std::wstring& ATask, const std::wstring& ADir);
  // Frees the watch; a backup thread still running is stopped first.
  ~TMonTask();
  TMonTask(const TMonTask&) = delete;
  TMonTask& operator=(const TMonTask&) = delete;

  // rsOff without a watch, else rsBackup while a backup thread is held, else rsWatch.
  TRunStatus RunStatus() const;

  TMonTaskStatus MonStatus = mtEnabled;
  // The user's choice (the folder's check mark), kept while the folder is
  // mtInvalid: the settings file stores it, and the folder returns to it once
  // its task and folder are usable again.
  bool Enabled = true;
  // Sets the user's choice and the status that follows from it.
  void Choose(bool On) {
    Enabled = On;
    MonStatus = On ? mtEnabled : mtDisabled;
  }
  std::wstring BuTask;   // the backup task file
  std::wstring Dir;      // the monitored folder, as the task lists it
  // The task's destination with a trailing "\"; may be in the volume form.
  std::wstring DestDir;
  // Folder pattern of source drives ("?" = drive letter); empty: the
  // source's folder structure without drive folder.
  std::wstring DrvId;
  std::wstring NoCompCommaText;  // extensions copied without compression
  int ErrCount = 0;              // consecutive runs without destination
  int DestMode = 0;              // 0 drive folders, 1 whole structure
  int Compress = 0;              // 0 none, 1 gzip, 2 zip
  int RetainBak = 0;             // older versions kept
  TMonFilter MonFilter;
  // Pending files, relative to Dir as the watch reports them.
  TMatchList FileList;
  TWatchOptions Watches = MonitorWatches;
  std::unique_ptr<TDirectoryWatch> DirWatch;
  std::unique_ptr<TBackupThread> BuThread;
  // Names handed to BuThread that it has not reported yet: they count as
  // pending when the settings are saved, and return to FileList when the
  // thread ends without them.
  TMatchList RunList;
  // The destination as a full path ("%hour%" as "??"), once resolved;
  // changes below it are the task's own copies. Empty when unknown.
  std::wstring DestRoot;
};

// What CheckTaskFile found; tcRelativeDestination: the rules are met but
// the destination is empty or relative (it would copy below the current
// folder).
enum TTaskCheck { tcUsable, tcRulesNotMet, tcNotFound, tcUnreadable, tcRelativeDestination };
// With a SourceList, the task's existing source folders are added to it,
// each with its index as object (none at all is tcRulesNotMet); without
// OnlyExisting every source folder that is named, none looked up on disk.
TTaskCheck CheckTaskFile(const std::wstring& FileName, TStringList* SourceList, bool OnlyExisting = true);
// The index of a numbered name (Prefix + at least three digits, as
// TaskFile::Numbered writes it, in any letter case); -1 for another name.
int NumberedIndex(std::wstring_view Name, const wchar_t* Prefix);
// A source folder of a task and the index of its section.
struct TTaskSource {
  int Index;
  std::wstring Folder;  // empty when the section has no Source value
};
// The Source values of the task's sections "Dir" + index that exist, index
// below DirCount, by index: neither the count nor a section's number costs
// more than the file holds.
std::vector<TTaskSource> TaskSources(const TCustomIniFile& TaskFile);
// The destination holds a placeholder other than "%hour%".
bool DestinationHasPlaceholders(const TCustomIniFile& TaskFile);
// The message shown when a task does not meet the rules.
std::wstring TaskRuleText(const std::wstring& FileName);
// The message about a task's destination that is not a full path.
std::wstring RelativeDestinationText(const std::wstring& FileName);
