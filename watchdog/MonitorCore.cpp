#include "platform/rtl/Win.h"
#include "watchdog/MonitorCore.h"
#include "copyengine/CopyThreads.h"
#include "copyengine/FileUtils.h"
#include "copyengine/WildcardMatch.h"
#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TaskFileKeys.h"
#include "foundation/WinDevUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrConv.h"
#include "watchdog/BackupThread.h"
#include "watchdog/WdFileUtils.h"
#include <algorithm>

namespace {

// The settings file.
constexpr wchar_t SectConfig[] = L"Config";
constexpr wchar_t SectProgram[] = L"Global";
constexpr wchar_t KeyJobDir[] = L"JobDir";
constexpr wchar_t KeyInterval[] = L"Interval";
constexpr wchar_t KeySysTray[] = L"SysTray";
constexpr wchar_t KeyWriteLog[] = L"WriteLog";
constexpr wchar_t KeyCount[] = L"Count";
constexpr wchar_t KeyBackupTask[] = L"BackupTask";
constexpr wchar_t KeyDirectory[] = L"Directory";
constexpr wchar_t KeyRetainBak[] = L"RetainBak";
constexpr wchar_t KeyEnabled[] = L"Enabled";
constexpr wchar_t KeyFile[] = L"File";  // + three-digit index
constexpr wchar_t LogPrefix[] = L"Sentrel";

std::wstring MonitorSection(int Index) { return Format(L"Monitor%.2d", {Index}); }
std::wstring FileKey(int Index) { return Format(L"%s%.3d", {KeyFile, Index}); }
std::wstring TwoDigits(int N) { return Format(L"%.2d", {N}); }

// The items of a comma list sorted, without duplicates and empty items.
std::wstring SortedCommaList(const std::wstring& Text) {
  TStringList items;
  items.SetCommaText(Text);
  TMatchList sorted;
  for (int i = 0; i < items.Count(); ++i)
    if (!items[i].empty()) sorted.Add(items[i]);
  std::wstring out;
  for (int i = 0; i < sorted.Count(); ++i) out += (i ? L"," : L"") + sorted[i];
  return out;
}

// The destination as a full path with "%hour%" as "??", its volume
// resolved; empty when it is neither full nor found.
std::wstring DestinationRoot(const std::wstring& DestDir) {
  std::wstring dest = StringReplace(DestDir, TimePlaceholders[1], L"??", rfReplaceAll | rfIgnoreCase), label;
  if (IsVolumePath(dest) && ResolveVolumePath(dest, label, false) != vpResolved) return L"";
  return IsFullPath(dest) ? AddPathDelimiter(dest) : L"";
}

// Path lies below Root, where "?" in Root stands for any character but "\".
bool IsBelow(const std::wstring& Root, const std::wstring& Path) {
  if (Root.empty() || Path.size() <= Root.size()) return false;
  const std::wstring root = FoldCase(Root), path = FoldCase(std::wstring_view(Path).substr(0, Root.size()));
  if (root.size() != path.size()) return false;
  for (size_t i = 0; i < root.size(); ++i) {
    if (root[i] == L'?' ? path[i] == L'\\' : root[i] != path[i]) return false;
  }
  return true;
}

std::wstring Unquoted(const std::wstring& S) {
  if (S.size() >= 2 && S.front() == L'"' && S.back() == L'"') return S.substr(1, S.size() - 2);
  return S;
}

TFilterMode FilterModeOf(int Value) { return Value == 1 ? fmInclude : Value == 2 ? fmExclude : fmOff; }

}  // namespace

TMonitorCore::~TMonitorCore() {
  // The owner is going: lines of the cancelled copies only reach the log
  // file, and the settings are the owner's to save.
  Reports = nullptr;
  FEnding = true;
  StopBackups();
  CloseLogFile();
  Tasks.clear();
}

void TMonitorCore::ReportError(const std::wstring& Message) {
  if (!Reports) throw Exception(Message);
  // Every failure reaches the log. The screen's box is modal: the timer's
  // runs go on inside it and fail again, and one box at a time is enough.
  WriteLogLine(L" *** " + DateTimeToStr(Now()) + L" - " + Message);
  if (FReporting) return;
  FReporting = true;
  try {
    Reports->Error(Message);
  } catch (...) {
    FReporting = false;
    throw;
  }
  FReporting = false;
}

// ---- settings ----

void TMonitorCore::ReadMainProgramFiles() {
  MainProgramSettings = ReadMainProgramSettings(MainIniFile, ConfigFile);
  DriveId = MainProgramSettings.OtherSettings.DefDriveId;
  if (!MainIniFile.empty() && FileExists(MainIniFile)) {
    const std::wstring& own = MainProgramSettings.CopySettings.NoCompress;
    NoCompress = SortedCommaList(own.empty() ? std::wstring(BuiltinNoCompress) : own + L"," + BuiltinNoCompress);
  } else {
    NoCompress.clear();
  }
  LogDir = GetLogDirectory();
  if (LogDir.empty() || !DirectoryExists(LogDir)) LogDir = AddPathDelimiter(ExtractFileDir(IniName));
}

void TMonitorCore::ReadMonitorSettings() {
  FUnreadable.clear();
  bool opened = false;
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
    opened = true;
    if (ini.Unreadable()) {
      // Its folders and pending names are in there, out of reach: the
      // program runs with none, and the file stays as it is.
      FUnreadable = UnreadableMessage(ini);
      ReportError(FUnreadable);
      return;
    }
    ReadSettings(ini);
    ApplyJournal();
  } catch (const EInOutError& E) {
    if (opened) throw;
    // What little could be read must not replace the file.
    FUnreadable = E.Message;
    ReportError(E.Message);
  }
}

void TMonitorCore::ReadSettings(const TCustomIniFile& Ini) {
  Place.Height = DHeight;
  Place.Width = DWidth;
  ReadWindowPlace(Ini, SectConfig, Place, Dpi);
  // Never smaller than the laid-out window: the texts of another language
  // may need more than the size saved with the last one.
  Place.Height = std::max(Place.Height, DHeight);
  Place.Width = std::max(Place.Width, DWidth);
  JobDir = Ini.ReadString(SectConfig, KeyJobDir, JobDir);
  BuInterval = Ini.ReadInteger(SectConfig, KeyInterval, 1800);
  SysTray = Ini.ReadBool(SectConfig, KeySysTray, false);
  WriteLog = Ini.ReadBool(SectConfig, KeyWriteLog, false);
  const int count = std::min(Ini.ReadInteger(SectConfig, KeyCount, 0), MaxStoredFolders);
  for (int i = 0; i < count; ++i) {
    const std::wstring section = MonitorSection(i);
    const std::wstring taskFile = Ini.ReadString(section, KeyBackupTask, L"");
    if (taskFile.empty()) continue;
    auto task = std::make_unique<TMonTask>(taskFile, Ini.ReadString(section, KeyDirectory, L""));
    task->RetainBak = Ini.ReadInteger(section, KeyRetainBak, 0);
    task->Choose(Ini.ReadBool(section, KeyEnabled, true));
    // The names by their keys: a count that is too large costs nothing.
    const int files = Ini.ReadInteger(section, KeyCount, 0);
    std::vector<std::wstring> names;
    Ini.VisitSection(section, [&](const std::wstring& Ident, const std::wstring& Value) {
      const int index = NumberedIndex(Ident, KeyFile);
      if (index >= 0 && index < files && !Value.empty()) names.push_back(Value);
    });
    FileCount += task->FileList.AddMany(std::move(names));
    // A task on a drive not yet connected keeps its folder and its files.
    if (!FileExists(taskFile)) {
      task->MonStatus = mtInvalid;
      WriteLogLine(_(L"Task not found") + L": " + taskFile);
    }
    Tasks.push_back(std::move(task));
  }
}

std::wstring TMonitorCore::JournalName() const { return IniName.empty() ? L"" : ChangeFileExt(IniName, L".done"); }

void TMonitorCore::UseJournal() {
  if (FJournal.FileName() != JournalName()) FJournal.SetFileName(JournalName());
}

void TMonitorCore::ApplyJournal() {
  UseJournal();
  for (const TJournalEntry& e : FJournal.Read()) {
    for (auto& task : Tasks) {
      if (!SameText(task->Dir, e.Dir) || !SameText(task->BuTask, e.Task) || !task->FileList.Contains(e.Name)) continue;
      // A source changed since its copy is copied again.
      if (LastWriteTime(JoinPath(task->Dir, e.Name)) != e.SourceTime) continue;
      // Killed before the copy took its place: copied again, onto no
      // current copy, so the versions stay as they are.
      if (!e.InPlace()) continue;
      task->FileList.Remove(e.Name);
      --FileCount;
    }
  }
}

void TMonitorCore::SaveMonitorSettings() {
  if (!FUnreadable.empty()) {
    ReportError(FUnreadable);
    return;
  }
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName);
    ini.EraseSection(SectProgram);
    ini.WriteProgramInfo(TaskFile::Program, ProgramName);
    ini.WriteProgramInfo(TaskFile::Version, GetProgramVersion(3, L"0.0.0.0"));
    WriteWindowPlace(ini, SectConfig, Place, Dpi);
    ini.WriteString(SectConfig, KeyJobDir, JobDir);
    ini.WriteInteger(SectConfig, KeyInterval, BuInterval);
    ini.WriteBool(SectConfig, KeySysTray, SysTray);
    ini.WriteBool(SectConfig, KeyWriteLog, WriteLog);
    ini.WriteInteger(SectConfig, KeyCount, static_cast<int>(Tasks.size()));
    for (int i = 0; i < MaxStoredFolders; ++i) {
      const std::wstring section = MonitorSection(i);
      if (ini.SectionExists(section)) ini.EraseSection(section);
      if (i >= static_cast<int>(Tasks.size())) continue;
      const TMonTask& task = *Tasks[i];
      ini.WriteString(section, KeyBackupTask, task.BuTask);
      ini.WriteString(section, KeyDirectory, task.Dir);
      ini.WriteInteger(section, KeyRetainBak, task.RetainBak);
      ini.WriteBool(section, KeyEnabled, task.MonStatus == mtInvalid ? task.Enabled : task.MonStatus == mtEnabled);
      TMatchList pending = task.FileList;
      pending.AddStrings(task.RunList);
      ini.WriteInteger(section, KeyCount, pending.Count());
      for (int k = 0; k < pending.Count(); ++k) ini.WriteString(section, FileKey(k), pending[k]);
    }
    ini.UpdateFile();
    UseJournal();
    FJournal.Saved();
  } catch (const EInOutError& E) {
    ReportError(E.Message);
  }
}

// ---- folders ----

TTaskLoad TMonitorCore::LoadTaskSettings(TMonTask& Task) {
  TTaskLoad result = tlInvalid;
  if (!FileExists(Task.BuTask)) {
    WriteLogLine(_(L"Task not found") + L": " + Task.BuTask);
  } else {
    bool opened = false;
    try {
      const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(Task.BuTask);
      opened = true;
      if (ini.Unreadable()) WriteLogLine(UnreadableMessage(ini));
      else result = ApplyTaskFile(ini, Task);
    } catch (const Exception& E) {
      if (opened) throw;
      WriteLogLine(Task.BuTask + L": " + E.Message);
    }
  }
  if (result != tlLoaded) Task.MonStatus = mtInvalid;
  return result;
}

TTaskLoad TMonitorCore::ApplyTaskFile(const TCustomIniFile& Ini, TMonTask& Task) {
  using namespace TaskFile;
  const std::vector<TTaskSource> sources = TaskSources(Ini);
  const auto found = std::find_if(sources.begin(), sources.end(),
                                  [&](const TTaskSource& S) { return AnsiSameText(S.Folder, Task.Dir); });
  if (found == sources.end()) {
    WriteLogLine(SafeFormat(_(L"Directory \"%s\" not specified in %s!"), {Task.Dir, Task.BuTask}));
    return tlInvalid;
  }
  if (!DirectoryExists(Task.Dir)) {
    WriteLogLine(SafeFormat(_(L"Directory \"%s\" not found!"), {Task.Dir}));
    return tlInvalid;
  }

  Task.DestDir = AddPathDelimiter(Ini.ReadString(SectGlobal, Destination, L""));
  Task.DestMode = Ini.ReadInteger(SectGlobal, DestMode, DefDestMode);
  Task.DrvId = Task.DestMode != 0 ? L"" : Ini.ReadString(SectGlobal, TaskFile::DriveId, this->DriveId);
  Task.Compress = !Ini.ReadBool(SectGlobal, TaskFile::Compress, false)   ? 0
                  : Ini.ReadBool(SectGlobal, CompressAsZip, false) ? 2
                                                                    : 1;
  const std::wstring noComp = Ini.ReadString(SectGlobal, NoCompTypes, L"");
  Task.NoCompCommaText = noComp == EmptyListMark ? L"" : noComp.empty() ? NoCompress : noComp;
  Task.DestRoot = DestinationRoot(Task.DestDir);

  const std::wstring section = DirSection(found->Index);
  TMonFilter& filter = Task.MonFilter;
  TTextFilter& files = filter.FileFilter;
  files.Reset();
  // A name an expression cannot decide is taken; the log says why, once.
  const auto logFilterError = [this, &Task](const TTextFilter&, const std::wstring& Message) {
    WriteLogLine(Task.BuTask + L": " + Message);
  };
  files.OnError = logFilterError;
  files.SetRegular(Ini.ReadBool(section, Regular, false));
  files.SetMode(FilterModeOf(Ini.ReadInteger(section, FilterMode, 0)));
  std::wstring text = Ini.ReadString(section, Filter, files.MatchAll());
  if (text == L"*.*") text = files.MatchAll();
  bool all = text == L"*";
  try {
    files.SetFilter(text);
  } catch (const Exception&) {
    all = true;  // the filter lets everything through
  }
  if (all && !files.Regular()) files.SetMode(fmOff);

  const int backupMode = Ini.ReadInteger(section, BackupMode, 0);
  filter.IncludeExts = backupMode == 0;
  filter.ExtList.SetCommaText(Ini.ReadString(section, backupMode == 0 ? Include : Exclude, L""));
  filter.IncludeSubDirs = Ini.ReadBool(section, IncludeDirs, false);

  filter.SubDirList.Clear();
  // The entries by their keys: a count that is too large costs nothing.
  const int subCount = Ini.ReadInteger(section, SubCount, 0);
  Ini.VisitSection(section, [&](const std::wstring& Ident, const std::wstring& Value) {
    const int index = NumberedIndex(Ident, SubDir);
    if (index < 0 || index >= subCount) return;
    const std::wstring dir = Unquoted(Value);
    if (!dir.empty() && !IsFullPath(dir)) filter.SubDirList.Add(dir);
  });

  TTextFilter& dirs = filter.SubDirFilter;
  dirs.Reset();
  dirs.OnError = logFilterError;
  std::wstring dirFilter = Ini.ReadString(section, TaskFile::DirFilter, L"");
  if (!dirFilter.empty()) {
    if (dirFilter[0] == L'#') {
      // "#" + expression; "##" starts a mask list with "#".
      dirs.SetRegular(dirFilter.size() > 1 && dirFilter[1] != L'#');
      dirFilter.erase(0, 1);
    }
    dirs.SetMode(fmInclude);
    try {
      dirs.SetFilter(ReplaceChar(dirFilter, L',', L'|'));
    } catch (const Exception&) {
      // The filter lets everything through.
    }
  }
  return tlLoaded;
}

void TMonitorCore::DirectoryChanged(TDirectoryWatch*, int ChgNotId, TWatchAction Action,
                                    const std::wstring& FileName) {
  if (ChgNotId < 1 || ChgNotId > static_cast<int>(Tasks.size())) return;
  TMonTask& task = *Tasks[ChgNotId - 1];
  const std::wstring path = JoinPath(task.Dir, FileName);
  if (IsDirectoryName(path)) return;
  if (Action == waRemoved || Action == waRenamedOld) {
    if (task.FileList.Remove(FileName)) --FileCount;
    return;
  }
  // The task's own copies, when it copies into its folder, are no changes.
  if (task.FileList.Contains(FileName) || IsBelow(task.DestRoot, path)) return;

  const TMonFilter& filter = task.MonFilter;
  const std::wstring dir = ExtractFilePath(FileName), name = ExtractFileName(FileName);
  bool take = filter.ExtList.Contains(ExtractExtension(name)) == filter.IncludeExts &&
              filter.FileFilter.MatchesFilter(name);
  if (take && filter.SubDirList.Count() > 0) {
    bool listed = false;
    for (int i = 0; i < filter.SubDirList.Count() && !listed; ++i) {
      try {
        listed = MatchesMask(dir, filter.SubDirList[i] + L"*");
      } catch (const EMaskError&) {
        // A malformed entry matches nothing.
      }
    }
    take = listed == filter.IncludeSubDirs;
  }
  if (take && filter.SubDirFilter.Mode() != fmOff) {
    bool matched = false;
    for (size_t start = 0; start < dir.size() && !matched;) {
      size_t end = dir.find(L'\\', start);
      if (end == std::wstring::npos) end = dir.size();
      if (end > start) matched = filter.SubDirFilter.MatchesFilter(std::wstring_view(dir).substr(start, end - start));
      start = end + 1;
    }
    take = matched == filter.IncludeSubDirs;
  }
  if (take) AddPending(task, FileName);
}

void TMonitorCore::AddPending(TMonTask& Task, const std::wstring& FileName) {
  if (Task.FileList.AddNew(FileName)) ++FileCount;
}

// ---- runs ----

void TMonitorCore::RunBackups(bool Wait) {
  const bool pending = std::any_of(Tasks.begin(), Tasks.end(), [](const auto& T) { return T->FileList.Count() > 0; });
  if (pending) {
    if (WriteLog) OpenLogFile();
    UseJournal();
    const std::wstring hour = FormatDateTime(L"hh", Now());
    for (size_t i = 0; i < Tasks.size(); ++i) {
      TMonTask& task = *Tasks[i];
      if (task.MonStatus != mtEnabled || task.FileList.Count() == 0) continue;
      // One thread per folder: its files wait until the last one has ended.
      if (task.BuThread) {
        if (!task.BuThread->Ended()) continue;
        ReleaseThread(task);
      }
      const int id = static_cast<int>(i) + 1;
      std::wstring dest = ReplacePlaceholder(task.DestDir, TimePlaceholders[1], hour), label;
      if (ResolveVolumePath(dest, label, false) != vpNotFound && IsFullPath(dest) && GetDriveKind(dest) != 0) {
        task.DestRoot = DestinationRoot(task.DestDir);
        task.RunList = task.FileList;
        FileCount -= task.FileList.Count();
        task.FileList.Clear();
        task.ErrCount = 0;
        TMonTask* t = &task;
        task.BuThread = std::make_unique<TBackupThread>(
            id, dest, task.Dir, task.DrvId, task.NoCompCommaText, task.RunList, task.Compress, task.RetainBak,
            [this](const std::wstring& S) { WriteLogLine(S); },
            [this, t](const std::wstring& FileName, int Result) { FileDone(*t, FileName, Result); },
            [this, buTask = task.BuTask, dir = task.Dir](const std::wstring& FileName, uint64_t Time,
                                                          const std::wstring& Copy) {
              FJournal.Record({Time, buTask, dir, FileName, Copy});
            });
      } else {
        std::wstring name;
        if (!ExtractVolumeLabel(task.DestDir, name)) name = ExtractFileDrive(dest);
        WriteLogLine(L" *** " + DateTimeToStr(Now()) + L" - " + TwoDigits(id) + L": " +
                     SafeFormat(_(L"Drive \"%s\" not ready!"), {name}));
        ++task.ErrCount;
      }
    }
  }
  if (Wait) WaitForBackups();
  SaveMonitorSettings();
}

void TMonitorCore::WaitForBackups() {
  while (HasThreads()) {
    // The threads' hand-overs are served during the pause as they come:
    // each thread waits for its line to be taken before its next file.
    const DWORD start = GetTickCount();
    for (DWORD waited = 0; waited < 100; waited = GetTickCount() - start) CheckSynchronize(100 - waited);
    (Reports ? *Reports : DefaultReports()).KeepResponsive();
    ReleaseFinishedThreads();
  }
  CloseLogFile();
}

void TMonitorCore::FileDone(TMonTask& Task, const std::wstring& FileName, int Result) {
  Task.RunList.Remove(FileName);
  FJournal.Reported(Task.BuTask, Task.Dir, FileName);
  // A source that is gone has nothing left to copy.
  if (Result != 0 && (Result & 0xFFF) != crNotFound) AddPending(Task, FileName);
  // The folder's run is over: its copied names leave the settings file now,
  // once per run, so that a start after a crash or kill does not copy them
  // again (each copy rotates out the oldest older version).
  if (Task.RunList.Count() == 0 && !FEnding) SaveMonitorSettings();
}

void TMonitorCore::ReleaseThread(TMonTask& Task) {
  Task.BuThread.reset();
  // Names the thread never reached (it was stopped) stay pending.
  for (int i = 0; i < Task.RunList.Count(); ++i) AddPending(Task, Task.RunList[i]);
  Task.RunList.Clear();
}

bool TMonitorCore::HasThreads() const {
  return std::any_of(Tasks.begin(), Tasks.end(), [](const auto& T) { return T->BuThread != nullptr; });
}

void TMonitorCore::ReleaseFinishedThreads() {
  for (auto& task : Tasks)
    if (task->BuThread && task->BuThread->Ended()) ReleaseThread(*task);
  if (WLog && !HasThreads()) CloseLogFile();
}

void TMonitorCore::StopBackups() {
  for (auto& task : Tasks)
    if (task->BuThread) task->BuThread->Stop();
  for (auto& task : Tasks) {
    if (!task->BuThread) continue;
    task->BuThread->WaitFor();  // serves the thread's last hand-overs
    ReleaseThread(*task);
  }
}

// ---- log ----

std::wstring TMonitorCore::LogFileName() const {
  return AddPathDelimiter(LogDir) + LogPrefix + L" " + FormatDateTime(L"yyyy-mm-dd", Now()) + L".log";
}

void TMonitorCore::OpenLogFile() {
  const std::wstring name = LogFileName();
  if (WLog && name == FLogName) return;
  CloseLogFile();
  if (!LongPathFileExists(name, true) && CreateUtf8TextFile(name) != 0) return;
  fProt.reset(CreateFileW(MakeLongPath(name).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  WLog = fProt.Valid();
  if (WLog) FLogName = name;
}

void TMonitorCore::CloseLogFile() {
  fProt.reset();
  FLogName.clear();
  WLog = false;
}

void TMonitorCore::WriteLogLine(const std::wstring& Text) {
  if (WLog) {
    const std::string bytes = WideToUtf8(Text) + "\r\n";
    DWORD written = 0;
    WriteFile(fProt.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  if (Reports) Reports->LogLine(Text);
}
