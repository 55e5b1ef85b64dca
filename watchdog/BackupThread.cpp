#include "platform/rtl/Win.h"
#include "watchdog/BackupThread.h"
#include "copyengine/CopyThreads.h"
#include "copyengine/FileErrors.h"
#include "copyengine/FileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include "platform/rtl/DateTime.h"
#include "watchdog/WdFileUtils.h"

namespace {

constexpr int CopyBufferSize = 0x80000;
// Overwrite, attributes and time stamps; gzip adds coCompress, zip
// coZipCompress (stored) or both (deflated).
constexpr unsigned PlainOptions = 0x188;
constexpr unsigned CompressBit = 1u << coCompress;
constexpr unsigned ZipBit = 1u << coZipCompress;

}  // namespace

TBackupThread::TBackupThread(int AId, const std::wstring& DestDir, const std::wstring& SourceDir,
                             const std::wstring& DrvId, const std::wstring& NoComp, const TMatchList& AFileList,
                             int ACompress, int ARetain, TGetStrProc ASendMsg, TBackupFileEvent AFileDone)
    : TThread(true),
      FFileList(AFileList),
      FId(AId),
      FCompress(ACompress),
      FRetain(ARetain),
      FDest(DestDir),
      FBase(SourceDir),
      FDrv(DrvId),
      FOnStringMsg(std::move(ASendMsg)),
      FOnFileDone(std::move(AFileDone)) {
  FNoCompList.SetCommaText(NoComp);
  Start();
}

TBackupThread::~TBackupThread() {
  Terminate();
  if (!Suspended()) WaitFor();
}

void TBackupThread::Stop() { FStop = true; }

void TBackupThread::Execute() {
  for (int i = 0; i < FFileList.Count() && !FStop; ++i) {
    const std::wstring item = FFileList[i];
    const std::wstring source = JoinPath(FBase, item);
    TFileResult r;
    try {
      r = BackupFile(source);
    } catch (const std::exception&) {
      r.Result = crWrite;
    }
    FMsg = DateTimeToStr(Now()) + L" - " + Format(L"%.2d", {FId}) + L": " + source + L" => " + FDest;
    if (r.Shifted > 0) FMsg += L" (+" + IntToStr(r.Shifted) + L")";
    if (r.Result != 0) FMsg += L"\r\n  *** " + ErrorText(r.Result, r.FailedFile, r.Detail);
    Synchronize([&] {
      if (FOnFileDone) FOnFileDone(item, r.Result);
      if (FOnStringMsg) FOnStringMsg(FMsg);
    });
  }
  Terminate();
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

TBackupThread::TFileResult TBackupThread::BackupFile(const std::wstring& Source) {
  TFileResult r;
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
  ForceDirectoriesLong(ExtractFileDir(destination));
  const std::wstring target = destination + suffix;
  const std::wstring temp = target + L".tmp";
  const bool existed = LongPathFileExists(target, true);
  r.Result = CopyOne(Source, existed ? temp : target, options);
  if (r.Result != 0 || !existed || !LongPathFileExists(temp, true)) return r;

  RotateVersions(destination, suffix, r);
  if (r.Result != 0) return r;
  // A source gone since its copy has no attributes: the copy keeps its own.
  const int attr = FileGetAttrLong(Source, true);
  uint32_t e = RenameFileLong(temp, target);
  if (e == 0 && attr != -1) e = FileSetAttrLong(target, attr, false);
  if (e != 0) {
    r.Result = brRenameFailed;
    r.FailedFile = temp;
    r.Detail = SystemErrorText(e);
  }
  return r;
}

void TBackupThread::RotateVersions(const std::wstring& Destination, const std::wstring& Suffix, TFileResult& R) {
  const std::wstring target = Destination + Suffix;
  auto version = [&](int N) { return InsertSuffixBeforeExtension(Destination, L".bak-" + IntToStr(N)) + Suffix; };
  auto fail = [&](int Code, const std::wstring& File, uint32_t Error) {
    R.Result = Code;
    R.FailedFile = File;
    R.Detail = SystemErrorText(Error);
  };
  R.Result = 0;
  if (FRetain <= 0) {
    if (uint32_t e = DeleteExistingFile(target, true)) fail(brDeleteFailed, target, e);
    return;
  }
  for (int n = FRetain; n >= 2; --n) {
    const std::wstring older = version(n), newer = version(n - 1);
    if (LongPathFileExists(newer, true) && DeleteExistingFile(older, true) == 0) {
      RenameFileLong(newer, older);
      ++R.Shifted;
    }
  }
  const std::wstring bak1 = version(1);
  uint32_t e = DeleteExistingFile(bak1, true);
  if (e == 0) {
    e = RenameFileLong(target, bak1);
    ++R.Shifted;
  }
  // The current copy cannot become version 1: it is deleted instead.
  if (e != 0) {
    if (uint32_t d = DeleteFileLong(target, true)) fail(brDeleteFailed, target, d);
  }
}
