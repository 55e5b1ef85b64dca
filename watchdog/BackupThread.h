// The backup of one monitored folder's pending files.
//
// A TBackupThread copies its own copy of the pending names, several at once
// on a few workers, each through a TWinCopyThread of the copy engine (the
// watchdog's engine, 512 KiB blocks). The engine writes into a staging
// folder of the run beside the copies ("~Sentrel-<id>.tmp" in the
// destination, removed at the end, cleared of a killed run's leftovers at
// the start): the copies' folders, which may hold many thousand names, then
// see one new name per new file. A file that already has a copy keeps it
// until its own copy has succeeded; only then are the older versions moved
// up (".bak-1" the newest) and the new copy moved into place. When the
// versions cannot be moved, the new copy is left as the copy's name + ".tmp".
//
// Every destination folder is listed once per run and its names kept
// without regard to case: no name that is known not to exist is looked up
// (under Wine each such lookup reads the whole folder), versions are moved
// from the listed names, and a name is replaced in one rename.
//
// The thread hands the files' names, results and log lines to the main
// thread in batches (Synchronize, so the thread waits until they are taken):
// at most once a second and at the end, in the list's order; it touches
// nothing of its owner otherwise. It does not free itself: the owner frees
// it once Ended.
#pragma once
#include "platform/rtl/Threads.h"
#include "watchdog/MatchList.h"
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A callback taking one string: the log line.
using TGetStrProc = std::function<void(const std::wstring& S)>;
// A file's name (as in the list handed over) and its result: 0, a result
// code of the copy engine, or a code of the version steps.
using TBackupFileEvent = std::function<void(const std::wstring& FileName, int Result)>;

// A file's copy is in place (on the backup thread, at once): its name and
// its source's last write time as read before the copy. Where the versions
// have been moved aside, it comes just before the copy's last rename, with
// Copy its place (empty otherwise; see RunJournal.h).
using TFileCopiedEvent =
    std::function<void(const std::wstring& FileName, uint64_t SourceTime, const std::wstring& Copy)>;

// Result codes of the version steps (class 1, "Error - ").
constexpr int brDeleteFailed = 0x126;  // kind 38, "Error deleting file"
constexpr int brRenameFailed = 0x123;  // kind 35, "Could not rename temporary file"

class TDestNames;

class TBackupThread : public TThread {
 public:
  // Starts at once. DestDir: the destination folder with its volume
  // resolved; SourceDir: the monitored folder; DrvId: the drive-folder
  // pattern, empty for none; NoComp: comma list of extensions copied without
  // compression; ACompress 0 none, 1 gzip, 2 zip; ARetain: older versions kept.
  TBackupThread(int AId, const std::wstring& DestDir, const std::wstring& SourceDir, const std::wstring& DrvId,
                const std::wstring& NoComp, const TMatchList& AFileList, int ACompress, int ARetain,
                TGetStrProc ASendMsg, TBackupFileEvent AFileDone = {}, TFileCopiedEvent AFileCopied = {});
  // Waits for the end (Stop first to cut it short).
  ~TBackupThread() override;

  // The running copies are cancelled (they report 128) and the files not
  // begun are left; their names are never handed over.
  void Stop();
  // Every file has been handed over (or left after Stop).
  bool Ended() const { return Finished(); }
  int Id() const { return FId; }

 protected:
  void Execute() override;

 private:
  struct TReport {
    std::wstring Item;
    int Result;
    std::wstring Line;
  };
  struct TFileResult {
    int Result = 0;
    int Shifted = 0;            // versions moved
    std::wstring FailedFile;    // the file of a failed version step
    std::wstring Detail;        // the system's text of that failure
  };
  TFileResult BackupFile(const std::wstring& Item);
  // Copies one item (on a worker); its report.
  TReport Process(const std::wstring& Item);
  // Hands the reports over to the main thread and clears them.
  void HandOver(std::vector<TReport>& Reports);
  // Runs one copy thread to its end; its ErrorCode.
  int CopyOne(const std::wstring& Source, const std::wstring& Dest, unsigned Options);
  // Moves the versions of Target (Destination + Suffix) up and Target to
  // version 1 (or replaces it without versions); R.Result 0 when Target is
  // free for the new copy.
  void RotateVersions(const std::wstring& Destination, const std::wstring& Suffix, TFileResult& R);
  // Moves the finished copy From onto To (replacing only with Replace); 0 or error.
  uint32_t MoveInto(const std::wstring& From, const std::wstring& To, bool Replace);
  // A listed read-only file loses that attribute before it is replaced; 0 or error.
  uint32_t Writable(const std::wstring& File);
  static void Fail(TFileResult& R, int Code, const std::wstring& File, uint32_t Error);
  // Creates the staging folder, or clears what a killed run left there.
  void PrepareStaging();

  std::unique_ptr<TDestNames> FNames;
  std::wstring FStage;  // the staging folder; empty when it could not be made
  std::atomic<int> FStaged{0};  // files staged so far (their names in the folder)
  TMatchList FFileList;
  TMatchList FNoCompList;
  int FId;
  int FCompress;
  int FRetain;
  std::wstring FMsg;
  std::wstring FDest;
  std::wstring FBase;
  std::wstring FDrv;
  TGetStrProc FOnStringMsg;
  TBackupFileEvent FOnFileDone;
  TFileCopiedEvent FOnFileCopied;
  std::atomic<bool> FStop{false};
};
