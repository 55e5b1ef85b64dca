#include "platform/rtl/Win.h"
#include "watchdog/BackupThread.h"
#include "copyengine/CopyThreads.h"
#include "copyengine/FileErrors.h"
#include "copyengine/FileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Handles.h"
#include "watchdog/RunJournal.h"
#include "watchdog/WdFileUtils.h"
#include "copyengine/WildcardMatch.h"
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

constexpr int CopyBufferSize = 0x80000;
// Overwrite, attributes and time stamps; gzip adds coCompress, zip
// coZipCompress (stored) or both (deflated).
constexpr unsigned PlainOptions = 0x188;
constexpr unsigned CompressBit = 1u << coCompress;
constexpr unsigned ZipBit = 1u << coZipCompress;

// How often the thread hands its reports over, at most.
constexpr DWORD HandOverMs = 1000;
// Files copied at once: each copy waits mostly for the system (under Wine,
// for the search of a folder on each new name), and they overlap.
constexpr size_t Workers = 4;

// Calls Action for each entry of Folder but "." and "..", in one listing.
template <typename TAction>
void ForEachEntry(const std::wstring& Folder, TAction&& Action) {
  WIN32_FIND_DATAW found;
  TFindHandle h(FindFirstFileExW(MakeLongPath(JoinPath(Folder, L"*")).c_str(), FindExInfoBasic, &found,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!h) return;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") Action(found);
  } while (FindNextFileW(h.get(), &found));
}

}  // namespace

// The names of the destination folders of one run, each folder listed once,
// by folded name with their attributes. The workers of a run share it; the
// files of one chain (see Execute) touch names no other worker touches.
class TDestNames {
 public:
  // Lists Folder the first time (creating it when missing); false when it
  // is missing and cannot be made.
  bool Prepare(const std::wstring& Folder) {
    std::lock_guard<std::mutex> guard(FLock);
    const std::wstring key = FoldCase(Folder);
    if (FFolders.count(key)) return true;
    if (!ForceDirectoriesLong(Folder)) return false;
    TNames& names = FFolders[key];
    ForEachEntry(Folder, [&](const WIN32_FIND_DATAW& Found) { names[FoldCase(Found.cFileName)] = Found.dwFileAttributes; });
    return true;
  }
  bool Has(const std::wstring& Path) const {
    std::lock_guard<std::mutex> guard(FLock);
    return Find(Path) != nullptr;
  }
  bool ReadOnly(const std::wstring& Path) const {
    std::lock_guard<std::mutex> guard(FLock);
    const DWORD* attr = Find(Path);
    return attr && (*attr & FILE_ATTRIBUTE_READONLY);
  }
  void Added(const std::wstring& Path) {
    std::lock_guard<std::mutex> guard(FLock);
    Set(Path, FILE_ATTRIBUTE_NORMAL);
  }
  void Removed(const std::wstring& Path) {
    std::lock_guard<std::mutex> guard(FLock);
    Erase(Path);
  }
  void Moved(const std::wstring& From, const std::wstring& To) {
    std::lock_guard<std::mutex> guard(FLock);
    const DWORD* attr = Find(From);
    const DWORD a = attr ? *attr : FILE_ATTRIBUTE_NORMAL;
    Erase(From);
    Set(To, a);
  }
  void ClearReadOnly(const std::wstring& Path) {
    std::lock_guard<std::mutex> guard(FLock);
    if (const DWORD* attr = Find(Path)) Set(Path, *attr & ~FILE_ATTRIBUTE_READONLY);
  }

 private:
  using TNames = std::unordered_map<std::wstring, DWORD>;
  TNames* Folder(const std::wstring& Path) {
    const auto f = FFolders.find(FoldCase(ExtractFileDir(Path)));
    return f == FFolders.end() ? nullptr : &f->second;
  }
  const DWORD* Find(const std::wstring& Path) const {
    const auto f = FFolders.find(FoldCase(ExtractFileDir(Path)));
    if (f == FFolders.end()) return nullptr;
    const auto n = f->second.find(FoldCase(ExtractFileName(Path)));
    return n == f->second.end() ? nullptr : &n->second;
  }
  void Erase(const std::wstring& Path) {
    if (TNames* names = Folder(Path)) names->erase(FoldCase(ExtractFileName(Path)));
  }
  void Set(const std::wstring& Path, DWORD Attr) {
    if (TNames* names = Folder(Path)) (*names)[FoldCase(ExtractFileName(Path))] = Attr;
  }
  mutable std::mutex FLock;  // the workers share the lists
  std::unordered_map<std::wstring, TNames> FFolders;
};

TBackupThread::TBackupThread(int AId, const std::wstring& DestDir, const std::wstring& SourceDir,
                             const std::wstring& DrvId, const std::wstring& NoComp, const TMatchList& AFileList,
                             int ACompress, int ARetain, TGetStrProc ASendMsg, TBackupFileEvent AFileDone,
                             TFileCopiedEvent AFileCopied)
    : TThread(true),
      FFileList(AFileList),
      FId(AId),
      FCompress(ACompress),
      FRetain(ARetain),
      FDest(DestDir),
      FBase(SourceDir),
      FDrv(DrvId),
      FOnStringMsg(std::move(ASendMsg)),
      FOnFileDone(std::move(AFileDone)),
      FOnFileCopied(std::move(AFileCopied)) {
  FNames = std::make_unique<TDestNames>();
  FNoCompList.SetCommaText(NoComp);
  Start();
}

TBackupThread::~TBackupThread() {
  Terminate();
  if (!Suspended()) WaitFor();
}

void TBackupThread::Stop() { FStop = true; }

TBackupThread::TReport TBackupThread::Process(const std::wstring& Item) {
  TFileResult r;
  try {
    r = BackupFile(Item);
  } catch (const std::exception&) {
    r.Result = crWrite;
  }
  std::wstring line =
      DateTimeToStr(Now()) + L" - " + Format(L"%.2d", {FId}) + L": " + JoinPath(FBase, Item) + L" => " + FDest;
  if (r.Shifted > 0) line += L" (+" + IntToStr(r.Shifted) + L")";
  if (r.Result != 0) line += L"\r\n  *** " + ErrorText(r.Result, r.FailedFile, r.Detail);
  return {Item, r.Result, std::move(line)};
}

void TBackupThread::Execute() {
  PrepareStaging();
  const int count = FFileList.Count();
  // Files whose destination names may meet (one folder, one name up to its
  // first dot: a file and another's versions) go to one worker, in order.
  std::vector<std::vector<int>> chains;
  {
    std::unordered_map<std::wstring, size_t> byKey;
    for (int i = 0; i < count; ++i) {
      const std::wstring& item = FFileList[i];
      const std::wstring name = ExtractFileName(item);
      const std::wstring key = FoldCase(ExtractFilePath(item) + name.substr(0, name.find(L'.')));
      const auto [at, added] = byKey.emplace(key, chains.size());
      if (added) chains.emplace_back();
      chains[at->second].push_back(i);
    }
  }
  std::vector<TReport> results(count);
  std::vector<char> ready(count, 0);
  std::mutex lock;
  std::condition_variable changed;
  std::atomic<size_t> nextChain{0};
  int working = static_cast<int>(std::min<size_t>(Workers, chains.size()));
  const auto work = [&] {
    for (size_t c; !FStop && (c = nextChain++) < chains.size();) {
      for (int i : chains[c]) {
        if (FStop) break;
        TReport report = Process(FFileList[i]);
        std::lock_guard<std::mutex> guard(lock);
        results[i] = std::move(report);
        ready[i] = 1;
        changed.notify_all();
      }
    }
    std::lock_guard<std::mutex> guard(lock);
    --working;
    changed.notify_all();
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < working; ++w) workers.emplace_back(work);

  // The reports leave in the list's order, at most once a second.
  std::vector<TReport> reports;
  DWORD handedOver = GetTickCount();
  int next = 0;
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    while (next < count && ready[next]) reports.push_back(std::move(results[next++]));
    const bool over = next == count || working == 0;
    if (!reports.empty() && (over || GetTickCount() - handedOver >= HandOverMs)) {
      guard.unlock();
      HandOver(reports);
      handedOver = GetTickCount();
      guard.lock();
      continue;
    }
    if (over) break;
    changed.wait_for(guard, std::chrono::milliseconds(HandOverMs));
  }
  guard.unlock();
  for (std::thread& w : workers) w.join();
  // After a stop, the files finished beyond one left out are reported too.
  for (int i = next; i < count; ++i)
    if (ready[i]) reports.push_back(std::move(results[i]));
  HandOver(reports);
  if (!FStage.empty()) RemoveDirectoryW(MakeLongPath(FStage).c_str());
  Terminate();
}

void TBackupThread::HandOver(std::vector<TReport>& Reports) {
  if (Reports.empty()) return;
  Synchronize([&] {
    for (const TReport& report : Reports) {
      if (FOnFileDone) FOnFileDone(report.Item, report.Result);
      if (FOnStringMsg) FOnStringMsg(report.Line);
    }
  });
  Reports.clear();
}

void TBackupThread::PrepareStaging() {
  FStage = JoinPath(FDest, Format(L"~Sentrel-%.2d.tmp", {FId}));
  if (!ForceDirectoriesLong(FStage)) {
    FStage.clear();
    return;
  }
  // A killed run's files: their sources are still pending.
  ForEachEntry(FStage, [&](const WIN32_FIND_DATAW& Found) {
    if (!(Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileLong(JoinPath(FStage, Found.cFileName), true);
  });
}

uint32_t TBackupThread::MoveInto(const std::wstring& From, const std::wstring& To, bool Replace) {
  // The staging folder is in the destination: a copy's folder on another
  // volume below it still gets the file.
  const DWORD flags = MOVEFILE_COPY_ALLOWED | (Replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(MakeLongPath(From).c_str(), MakeLongPath(To).c_str(), flags)) return GetLastError();
  FNames->Moved(From, To);
  return 0;
}

int TBackupThread::CopyOne(const std::wstring& Source, const std::wstring& Dest, unsigned Options) {
  TWinCopyThread copy(Source, Dest, nullptr, TCopyOptions::FromBits(static_cast<uint16_t>(Options)), false,
                      CopyBufferSize, tpNormal, WatchdogEngine);
  // The end of the copy wakes the wait at once; the timeout only bounds how
  // late a stop is seen.
  while (!copy.Done()) {
    if (FStop) copy.CancelThread();
    WaitForSingleObject(copy.Handle(), 20);
  }
  return copy.ErrorCode();
}

TBackupThread::TFileResult TBackupThread::BackupFile(const std::wstring& Item) {
  TFileResult r;
  const std::wstring Source = JoinPath(FBase, Item);
  // Read before the copy: a source changed during its copy is copied again
  // after a kill.
  const uint64_t sourceTime = FOnFileCopied ? LastWriteTime(Source) : 0;
  const auto Copied = [&](const std::wstring& Copy = L"") {
    if (FOnFileCopied) FOnFileCopied(Item, sourceTime, Copy);
  };
  const std::wstring folder = FDrv.empty() ? FDest : JoinPath(FDest, DriveFolderName(FDrv, ExtractFileDrive(Source)));
  const std::wstring destination = JoinPath(folder, DeleteDrive(Source));

  const bool listed = FNoCompList.Contains(ExtractExtension(Source));
  std::wstring suffix;
  unsigned options = PlainOptions;
  if (FCompress == 1 && !listed) {
    suffix = L".gz";
    options |= CompressBit;
  } else if (FCompress == 2) {
    suffix = L".zip";
    options |= listed ? ZipBit : CompressBit | ZipBit;
  }

  // A folder that cannot be made shows up as the copy's error.
  FNames->Prepare(ExtractFileDir(destination));
  const std::wstring target = destination + suffix;
  const std::wstring temp = target + L".tmp";
  bool existed = FNames->Has(target);
  if (FStage.empty()) {
    // No staging folder: the copy goes straight to its place.
    r.Result = CopyOne(Source, existed ? temp : target, options);
    if (r.Result != 0) return r;
    FNames->Added(existed ? temp : target);
    if (!existed) {
      Copied();
      return r;
    }
  } else {
    const std::wstring staged = JoinPath(FStage, IntToStr(static_cast<int>(++FStaged)));
    r.Result = CopyOne(Source, staged, options);
    if (r.Result != 0) return r;
    FNames->Added(staged);
    if (!existed) {
      const uint32_t e = MoveInto(staged, target, false);
      if (e == 0) {
        Copied();
        return r;
      }
      // Made since the folder was listed: a copy like any other.
      if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS) {
        DeleteFileLong(staged, false);
        Fail(r, brRenameFailed, staged, e);
        return r;
      }
      FNames->Added(target);
      existed = true;
    }
    // Without versions the new copy replaces the old one in one rename.
    if (FRetain > 0) RotateVersions(destination, suffix, r);
    else if (const uint32_t e = Writable(target)) Fail(r, brDeleteFailed, target, e);
    // The versions have moved: from here a kill must not move them again.
    const bool rotated = r.Result == 0 && FRetain > 0;
    if (rotated) Copied(target);
    // When the versions stay as they are, the new copy waits beside them.
    const uint32_t e = MoveInto(staged, r.Result == 0 ? target : temp, true);
    if (r.Result != 0) return r;
    if (e != 0) {
      MoveInto(staged, temp, true);
      if (FRetain > 0) Fail(r, brRenameFailed, temp, e);
      else Fail(r, brDeleteFailed, target, e);
      return r;
    }
    if (!rotated) Copied();
    // The new copy of an earlier run that could not take its place is older.
    if (FNames->Has(temp) && DeleteFileLong(temp, true) == 0) FNames->Removed(temp);
    // A source gone since its copy has no attributes: the copy keeps its own.
    const int attr = FileGetAttrLong(Source, true);
    if (attr != -1) {
      if (const uint32_t a = FileSetAttrLong(target, attr, false)) Fail(r, brRenameFailed, temp, a);
    }
    return r;
  }

  RotateVersions(destination, suffix, r);
  if (r.Result != 0) return r;
  if (FRetain > 0) Copied(target);
  const int attr = FileGetAttrLong(Source, true);
  uint32_t e = RenameFileLong(temp, target);
  if (e == 0) {
    FNames->Moved(temp, target);
    if (FRetain <= 0) Copied();
  }
  if (e == 0 && attr != -1) e = FileSetAttrLong(target, attr, false);
  if (e != 0) Fail(r, brRenameFailed, temp, e);
  return r;
}

void TBackupThread::Fail(TFileResult& R, int Code, const std::wstring& File, uint32_t Error) {
  R.Result = Code;
  R.FailedFile = File;
  R.Detail = SystemErrorText(Error);
}

uint32_t TBackupThread::Writable(const std::wstring& File) {
  if (!FNames->ReadOnly(File)) return 0;
  const uint32_t e = ChangeFileAttributesLong(File, FILE_ATTRIBUTE_READONLY, true, false);
  if (e == 0) FNames->ClearReadOnly(File);
  return e;
}

void TBackupThread::RotateVersions(const std::wstring& Destination, const std::wstring& Suffix, TFileResult& R) {
  const std::wstring target = Destination + Suffix;
  auto version = [&](int N) { return InsertSuffixBeforeExtension(Destination, L".bak-" + IntToStr(N)) + Suffix; };
  auto fail = [&](int Code, const std::wstring& File, uint32_t Error) { Fail(R, Code, File, Error); };
  auto writable = [&](const std::wstring& File) { return Writable(File); };
  auto replace = [&](const std::wstring& From, const std::wstring& To) -> uint32_t {
    if (uint32_t e = writable(To)) return e;
    if (!MoveFileExW(MakeLongPath(From).c_str(), MakeLongPath(To).c_str(), MOVEFILE_REPLACE_EXISTING))
      return GetLastError();
    FNames->Moved(From, To);
    return 0;
  };
  R.Result = 0;
  if (FRetain <= 0) {
    if (!FNames->Has(target)) return;
    uint32_t e = writable(target);
    if (e == 0) e = DeleteFileW(MakeLongPath(target).c_str()) ? 0 : GetLastError();
    if (e == 0) FNames->Removed(target);
    else fail(brDeleteFailed, target, e);
    return;
  }
  for (int n = FRetain; n >= 2; --n) {
    const std::wstring older = version(n), newer = version(n - 1);
    if (FNames->Has(newer) && writable(older) == 0) {
      replace(newer, older);
      ++R.Shifted;
    }
  }
  const std::wstring bak1 = version(1);
  uint32_t e = writable(bak1);
  if (e == 0) {
    ++R.Shifted;
    e = replace(target, bak1);
  }
  // The current copy cannot become version 1: it is deleted instead.
  if (e != 0) {
    if (uint32_t d = DeleteFileLong(target, true)) fail(brDeleteFailed, target, d);
    else FNames->Removed(target);
  }
}
