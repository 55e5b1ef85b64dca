// The backup of one monitored folder's pending files.
//
// A TBackupThread copies its own copy of the pending names one after the
// other, in sorted order, each through a TWinCopyThread of the copy engine
// (the watchdog's engine, 512 KiB blocks, polled every millisecond). A file
// that already has a copy is written to the copy's name + ".tmp"; only when
// that succeeded are the older versions moved up (".bak-1" the newest) and
// the temporary file renamed into place.
//
// For every file the thread hands the file's name, its result and one log
// line to the main thread (Synchronize, so the thread waits until they are
// taken); it touches nothing of its owner otherwise. It does not free
// itself: the owner frees it once Ended.
#pragma once
#include "platform/rtl/Threads.h"
#include "watchdog/MatchList.h"
#include <atomic>
#include <functional>
#include <string>

// A callback taking one string: the log line.
using TGetStrProc = std::function<void(const std::wstring& S)>;
// A file's name (as in the list handed over) and its result: 0, a result
// code of the copy engine, or a code of the version steps.
using TBackupFileEvent = std::function<void(const std::wstring& FileName, int Result)>;

// Result codes of the version steps (class 1, "Error - ").
constexpr int brDeleteFailed = 0x126;  // kind 38, "Error deleting file"
constexpr int brRenameFailed = 0x123;  // kind 35, "Could not rename temporary file"

class TBackupThread : public TThread {
 public:
  // Starts at once. DestDir: the destination folder with its volume
  // resolved; SourceDir: the monitored folder; DrvId: the drive-folder
  // pattern, empty for none; NoComp: comma list of extensions copied without
  // compression; ACompress 0 none, 1 gzip, 2 zip; ARetain: older versions kept.
  TBackupThread(int AId, const std::wstring& DestDir, const std::wstring& SourceDir, const std::wstring& DrvId,
                const std::wstring& NoComp, const TMatchList& AFileList, int ACompress, int ARetain,
                TGetStrProc ASendMsg, TBackupFileEvent AFileDone = {});
  // Waits for the end (Stop first to cut it short).
  ~TBackupThread() override;

  // The running copy is cancelled (it reports 128) and the files after it
  // are left; their names are never handed over.
  void Stop();
  // Every file has been handed over (or left after Stop).
  bool Ended() const { return Finished(); }
  int Id() const { return FId; }

 protected:
  void Execute() override;

 private:
  struct TFileResult {
    int Result = 0;
    int Shifted = 0;            // versions moved
    std::wstring FailedFile;    // the file of a failed version step
    std::wstring Detail;        // the system's text of that failure
  };
  TFileResult BackupFile(const std::wstring& Source);
  // Runs one copy thread to its end; its ErrorCode.
  int CopyOne(const std::wstring& Source, const std::wstring& Dest, unsigned Options);
  // Moves the versions of Target (Destination + Suffix) up and deletes
  // Target; R.Result 0 when Target is gone.
  void RotateVersions(const std::wstring& Destination, const std::wstring& Suffix, TFileResult& R);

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
  std::atomic<bool> FStop{false};
};
