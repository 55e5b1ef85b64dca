/*
 * Worker threads that copy one source, a file or an IStream, to one destination: plain, gzipped,
 * as a single-entry zip or encrypted, with an optional read-back. Execute calls Run, which opens
 * the streams and writes into a temporary file beside the destination; times, attributes and other
 * metadata follow, then the verification reads that temporary file. Afterwards Execute renames it
 * to the destination's name or deletes it. Steps return a cr code and leave details in FSysError
 * or FSysErrMsg, which FinishThread combines into FError. The data loops share FBuffer, FCrc,
 * UTotal and CTotal, and look for a pause and FUserBreak between blocks.
 */
#include "platform/rtl/Win.h"
#include "copyengine/CopyThreads.h"
#include "copyengine/CopyFormats.h"
#include "copyengine/FilePropUtils.h"
#include "copyengine/FileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/WinApiUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/StrConv.h"
#include <zlib.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Taken when the caller gives no positive buffer size; SizeBuffer may shrink the size further for
// a small source.
constexpr uint32_t DefaultBufSize = 64 * 1024;
// The most a plain copy of a file reads before it writes: a piece that small
// is still in the processor's cache when it is written. With the whole of a
// large buffer between the read and the write each byte came from memory
// again, and on a busy machine the write of 1 GiB then took seconds of
// kernel time instead of a few tenths.
constexpr uint32_t CopyPiece = 64 * 1024;

// The running value of one call is the start of the next, so blocks of different lengths give the
// same CRC as one pass over the whole data. A chain begins with UpdateCrc(0, nullptr, 0), for
// which zlib returns its initial value.
uint32_t UpdateCrc(uint32_t Crc, const uint8_t* Data, uint32_t Len) {
  return static_cast<uint32_t>(crc32(Crc, Data, Len));
}

// The cut is after the last backslash or colon, so "C:a.txt" gives "a.txt" and a name without
// either comes back whole. A forward slash does not count here, though FolderPart accepts it.
std::wstring NamePart(const std::wstring& Path) {
  const size_t p = Path.find_last_of(L"\\:");
  return p == std::wstring::npos ? Path : Path.substr(p + 1);
}

// GetTempPathW returns 0 on failure and the needed length when the buffer is too small. Both cases
// fail the range test and give the root of C: instead of a string built from an unfilled buffer.
std::wstring UserTempFolder() {
  wchar_t Buf[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, Buf);
  return AddPathDelimiter(n > 0 && n <= MAX_PATH ? std::wstring(Buf, n) : std::wstring(L"C:\\"));
}

// The system text of a stored value. A Win32 code stored as 0x0007xxxx is
// no HRESULT the system knows: its text is that of the code itself.
std::wstring StoredErrorText(uint32_t Value) {
  // For example 0x00070005 has the top bit clear and 7 in the facility bits, so the text is that
  // of code 5 followed by "(0x00070005)". A value with the top bit set, such as 0x80070005, goes
  // to SystemErrorText unchanged.
  if ((Value & 0x80000000) == 0 && ((Value >> 16) & 0x7FF) == 7) {
    const std::wstring S = SystemMessage(Value & 0xFFFF);
    if (!S.empty()) return S + Format(L" (0x%.8x)", {Value});
  }
  return SystemErrorText(Value);
}

// Codes of steps after the data were complete: the copy stays.
bool IsMetadataWarning(int Code) {
  return Code == crSetAttr || Code == crSetTime || Code == crStorage || Code == crPermissions ||
         Code == crAltStreams;
}

// Short writes of the destination count as a full disk.
void WriteAll(TStream& Dest, const void* Data, int32_t Count) {
  // A count of zero or less writes nothing. The disk-full code thrown for a short write is what
  // WriteFailure later turns into crDiskFull; exceptions of the destination itself pass through.
  if (Count <= 0) return;
  if (Dest.Write(Data, Count) < Count) throw EWriteFileStreamError(ERROR_DISK_FULL);
}

void WriteAll(TStream& Dest, const std::string& Bytes) {
  WriteAll(Dest, Bytes.data(), static_cast<int32_t>(Bytes.size()));
}

// What is written into it goes encrypted to Dest, in the encryption's key
// stream order; the position is the count of bytes written. The caller
// writes the encryption's header before and its trailer after.
class TEncryptingStream : public TStream {
 public:
  // Both references are kept, so the encryption and the destination must outlive this stream.
  // FPiece is a working copy: EncryptBlock changes its data in place, while the buffer given to
  // Write is const.
  TEncryptingStream(TEncryption& Crypt, TStream& Dest) : FCrypt(Crypt), FDest(Dest), FPiece(64 * 1024) {}
  ~TEncryptingStream() override {
    if (!FPiece.empty()) SecureZeroMemory(FPiece.data(), FPiece.size());
  }
  int32_t Read(void*, int32_t) override { throw EReadError(L"The stream is write-only"); }
  // The data pass through FPiece in order, because the cipher's state runs on from piece to piece:
  // 150000 bytes go out as 65536, 65536 and 18928. A failed or short write throws out of WriteAll,
  // so a normal return means that the whole count was written.
  int32_t Write(const void* Buffer, int32_t Count) override {
    const auto* P = static_cast<const uint8_t*>(Buffer);
    for (int32_t Done = 0; Done < Count;) {
      const int32_t n = std::min<int32_t>(Count - Done, static_cast<int32_t>(FPiece.size()));
      std::memcpy(FPiece.data(), P + Done, static_cast<size_t>(n));
      FCrypt.EncryptBlock(FPiece.data(), static_cast<uint32_t>(n));
      WriteAll(FDest, FPiece.data(), n);
      Done += n;
      FWritten += n;
    }
    return Count < 0 ? 0 : Count;
  }
  using TStream::Read;
  using TStream::Write;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    // A zero move from the current position merely asks where the stream is. CompressData needs
    // that answer before and after its work to see whether output has appeared; a real move is
    // refused because encrypted data cannot be taken back.
    if (Offset != 0 || Origin != soCurrent) throw EStreamError(L"The stream cannot seek");
    return FWritten;
  }

 private:
  TEncryption& FCrypt;
  TStream& FDest;
  std::vector<uint8_t> FPiece;
  int64_t FWritten = 0;
};

// ---- temporary destinations ----

constexpr wchar_t TempPrefix[] = L"~cp-";
constexpr wchar_t TempSuffix[] = L".tmp";
// A folder is searched for leftovers at most this often (a folder of
// many small files would otherwise be listed for every copy).
constexpr ULONGLONG StaleScanIntervalMs = 60 * 1000;
// Leftovers of other computers (a shared folder) are removed this old.
constexpr ULONGLONG ForeignStaleAge = 24ull * 3600 * 10000000;

// The CRC of the computer name's UTF-16 bytes, worked out once and shared by the threads of the
// process. If the name cannot be read, n is 0 and the tag is the CRC of no data.
uint32_t ComputerTag() {
  static const uint32_t Tag = [] {
    wchar_t Name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(Name, &n)) n = 0;
    return UpdateCrc(UpdateCrc(0, nullptr, 0), reinterpret_cast<const uint8_t*>(Name), n * sizeof(wchar_t));
  }();
  return Tag;
}

// The digits are filled in from the last to the first, with leading zeros: 0x1A2B gives
// "00001a2b". They must stay lower case, since ParseHex8 rejects capitals.
std::wstring Hex8(uint32_t Value) {
  wchar_t Buf[9];
  for (int i = 7; i >= 0; --i, Value >>= 4) Buf[i] = L"0123456789abcdef"[Value & 0xF];
  Buf[8] = 0;
  return Buf;
}

// The eight characters from At on are read without a length test, so the caller has to make sure
// that they exist; ParseTempFileName checks the whole length first.
bool ParseHex8(const std::wstring& S, size_t At, uint32_t& Value) {
  Value = 0;
  for (size_t i = At; i < At + 8; ++i) {
    const wchar_t c = S[i];
    const int d = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
    if (d < 0) return false;
    Value = Value << 4 | static_cast<uint32_t>(d);
  }
  return true;
}

// The name has 34 characters: the prefix at 0, the computer tag at 4, the process id at 13, the
// number at 22 and the suffix at 30, with dashes at 12 and 21. ParseTempFileName uses these same
// offsets, so a change of the layout must be made in both.
std::wstring TempFileName(uint32_t Number) {
  return TempPrefix + Hex8(ComputerTag()) + L"-" + Hex8(GetCurrentProcessId()) + L"-" + Hex8(Number) + TempSuffix;
}

// A name of the temporary pattern: the writer's computer tag and process id.
bool ParseTempFileName(const std::wstring& Name, uint32_t& Computer, uint32_t& Pid) {
  uint32_t Number;
  // The length test has to come first: the comparisons and index accesses after it rely on all 34
  // characters being there.
  return Name.size() == 34 && Name.compare(0, 4, TempPrefix) == 0 && Name.compare(30, 4, TempSuffix) == 0 &&
         Name[12] == L'-' && Name[21] == L'-' && ParseHex8(Name, 4, Computer) && ParseHex8(Name, 13, Pid) &&
         ParseHex8(Name, 22, Number);
}

// The delimiter stays on the result, so a file name can be appended directly. A path without a
// delimiter gives an empty string, and the appended name is then relative to the current folder.
std::wstring FolderPart(const std::wstring& Path) {
  const size_t p = Path.find_last_of(L"\\/");
  return p == std::wstring::npos ? std::wstring() : Path.substr(0, p + 1);
}

// A process id means something on its own computer alone. A file with this computer's tag is
// therefore stale when its process, other than the current one, has ended; a file with a foreign
// tag is judged by the age of its last write.
bool LeftoverIsStale(const WIN32_FIND_DATAW& D) {
  uint32_t Computer, Pid;
  if ((D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !ParseTempFileName(D.cFileName, Computer, Pid)) return false;
  if (Computer == ComputerTag()) return Pid != GetCurrentProcessId() && ProcessEnded(Pid);
  FILETIME Now;
  GetSystemTimeAsFileTime(&Now);
  const ULONGLONG N = (ULONGLONG(Now.dwHighDateTime) << 32) | Now.dwLowDateTime;
  const ULONGLONG W = (ULONGLONG(D.ftLastWriteTime.dwHighDateTime) << 32) | D.ftLastWriteTime.dwLowDateTime;
  // Both times count units of 100 ns, so the limit of one day is 864000000000. The test N > W
  // comes first because the subtraction is unsigned: a write time in the future would otherwise
  // wrap round to a huge age and the file would be taken for stale.
  return N > W && N - W > ForeignStaleAge;
}

// Removes the temporary files of writers that are gone from Folder (with a
// trailing delimiter, long-path form).
void RemoveStaleTempFiles(const std::wstring& Folder) {
  {
    // The lock covers the table of scan times and not the search of the folder, so a slow folder
    // does not hold up copies to others. The time is stored before the search starts, which makes
    // a second thread arriving meanwhile skip the folder.
    static std::mutex Lock;
    static std::map<std::wstring, ULONGLONG> Scanned;
    // Lower case makes different spellings of a folder share one entry in the table.
    std::wstring Key = Folder;
    CharLowerBuffW(Key.data(), static_cast<DWORD>(Key.size()));
    const ULONGLONG Now = GetTickCount64();
    std::lock_guard<std::mutex> Guard(Lock);
    auto It = Scanned.find(Key);
    if (It != Scanned.end() && Now - It->second < StaleScanIntervalMs) return;
    Scanned[Key] = Now;
  }
  WIN32_FIND_DATAW D;
  // The wildcard just narrows the listing; LeftoverIsStale parses each name in full before
  // anything is touched.
  TFindHandle Find(FindFirstFileW((Folder + TempPrefix + L"*" + TempSuffix).c_str(), &D));
  if (!Find) return;
  do {
    if (!LeftoverIsStale(D)) continue;
    const std::wstring Name = Folder + D.cFileName;
    const bool ReadOnly = D.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    // A leftover can be read-only, because a source's attributes are put on the temporary file
    // before its rename, and Windows does not open such a file for deletion on close. The
    // attribute is put back when the open fails. On success, closing H at the end of the loop pass
    // deletes the file.
    if (ReadOnly) SetFileAttributesW(Name.c_str(), D.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    // Exclusive: a file that anyone still has open stays.
    TFileHandle H(CreateFileW(Name.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!H && ReadOnly) SetFileAttributesW(Name.c_str(), D.dwFileAttributes);
  } while (FindNextFileW(Find.get(), &D));
}

// Shared by the copy threads of the process: the atomic increment gives threads running side by
// side different numbers, and with them different temporary names.
std::atomic<uint32_t> TempFileCount{0};

// A write of the destination failed (by the copy threads' stream or by
// the compression stream's handle).
bool IsDestWriteError(const Exception& E) {
  return dynamic_cast<const EWriteFileStreamError*>(&E) || dynamic_cast<const ZLibEx::EWriteFileStreamError*>(&E);
}

// Buffers of finished copies, kept for the next ones.
struct TBufferCache {
  // Bounds the memory that idle buffers hold. When the cache is full, Release keeps the larger
  // buffers, since a large one can also serve a smaller request.
  static constexpr size_t MaxKept = 4;
  std::mutex Lock;
  std::vector<std::pair<uint8_t*, size_t>> Kept;
};

TBufferCache& BufferCache() {
  static TBufferCache* Cache = new TBufferCache;  // never destroyed: copies may still run at exit
  return *Cache;
}

}  // namespace

// ---- TCopyBuffer ----

void TCopyBuffer::Take(size_t Size) {
  // A buffer that is already large enough is kept; a smaller one goes back to the cache first. Of
  // cached buffers of 64 KiB, 256 KiB and 1 MiB, a request for 100000 bytes takes the one of 256
  // KiB. The capacity may thus exceed the request, and the contents are undefined, so callers must
  // go by their own size.
  if (FData && FCapacity >= Size) return;
  Release();
  TBufferCache& C = BufferCache();
  {
    std::lock_guard<std::mutex> Guard(C.Lock);
    // The smallest that is large enough.
    auto Best = C.Kept.end();
    for (auto It = C.Kept.begin(); It != C.Kept.end(); ++It)
      if (It->second >= Size && (Best == C.Kept.end() || It->second < Best->second)) Best = It;
    if (Best != C.Kept.end()) {
      FData = Best->first;
      FCapacity = Best->second;
      C.Kept.erase(Best);
      return;
    }
  }
  FData = new uint8_t[Size];
  FCapacity = Size;
}

void TCopyBuffer::Release() {
  if (!FData) return;
  TBufferCache& C = BufferCache();
  // Drop ends up as whatever is to be freed. With a full cache of 64, 128, 256 and 1024 KiB,
  // returning 512 KiB swaps out the 64 KiB buffer; returning 32 KiB frees that buffer itself.
  // After a plain insertion the pointer is null and delete[] does nothing. The freeing happens
  // outside the lock.
  std::pair<uint8_t*, size_t> Drop{FData, FCapacity};
  {
    std::lock_guard<std::mutex> Guard(C.Lock);
    if (C.Kept.size() < TBufferCache::MaxKept) {
      C.Kept.push_back(Drop);
      Drop.first = nullptr;
    } else {
      // The smallest goes.
      auto Small = std::min_element(C.Kept.begin(), C.Kept.end(),
                                    [](const auto& A, const auto& B) { return A.second < B.second; });
      if (Small->second < Drop.second) std::swap(*Small, Drop);
    }
  }
  delete[] Drop.first;
  FData = nullptr;
  FCapacity = 0;
}

// ---- TWriteFileStream ----

EWriteFileStreamError::EWriteFileStreamError(uint32_t Code)
    : Exception(Format(LoadResString(L"System error: %s"), {SystemErrorText(Code)})), ErrorCode(Code) {}

// The base starts with an invalid handle because the file is opened in the body; FFile owns the
// handle and FHandle is the base's copy of it. Without Overwrite an existing file fails with
// ERROR_FILE_EXISTS, which CreateTempDest looks for to try another name.
TWriteFileStream::TWriteFileStream(const std::wstring& AFileName, bool Overwrite, uint32_t WriteMode,
                                   uint16_t ShareMode, uint32_t ExtraAccess)
    : THandleStream(INVALID_HANDLE_VALUE) {
  FFile.reset(CreateFileW(AFileName.c_str(), GENERIC_WRITE | ExtraAccess, ShareMode, nullptr,
                          Overwrite ? CREATE_ALWAYS : CREATE_NEW, WriteMode | FILE_ATTRIBUTE_NORMAL, nullptr));
  FHandle = FFile.get();
  if (!FFile) throw EWriteFileStreamError(GetLastError());
}

TWriteFileStream::~TWriteFileStream() = default;

// A system error throws with its code, whereas a short write comes back as a smaller count, which
// the callers have to compare with what they asked for.
int32_t TWriteFileStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  DWORD Written = 0;
  if (!WriteFile(FHandle, Buffer, static_cast<DWORD>(Count), &Written, nullptr))
    throw EWriteFileStreamError(GetLastError());
  return static_cast<int32_t>(Written);
}

// Reading works only if ExtraAccess asked for read access, as the file is otherwise opened for
// writing. A count of zero or less succeeds with nothing read.
bool TWriteFileStream::FileRead(void* Buffer, int32_t Count, int32_t& NRead) {
  DWORD n = 0;
  const BOOL Ok = Count > 0 ? ReadFile(FHandle, Buffer, static_cast<DWORD>(Count), &n, nullptr) : TRUE;
  NRead = static_cast<int32_t>(n);
  return Ok != FALSE;
}

// ---- TCopyThread: construction ----

TCopyThread::TCopyThread(const std::wstring& ASourceName, const std::wstring& ADestName, bool ASuspend,
                         int ABufSize, TThreadPriority APriority, TEngineSwitches ASwitches)
    : TThread(true, thWorker),
      SourceName(ASourceName),
      DestName(ADestName),
      SourceNameXL(MakeLongPath(ASourceName)),
      DestNameXL(MakeLongPath(ADestName)),
      FBufSize(ABufSize > 0 ? static_cast<uint32_t>(ABufSize) : DefaultBufSize),
      FCrc(UpdateCrc(0, nullptr, 0)),
      FSwitches(ASwitches) {
  SetPriority(APriority);
  // The start comes last, so that the body finds every member set. Derived classes pass true for
  // ASuspend and start the thread from their own constructors.
  if (!ASuspend) Start();
}

// For a stream source the path is kept exactly as given, because the data come from iSource and no
// file is opened by that name. The size and time stamps are those the caller supplied in ASource.
TCopyThread::TCopyThread(const TFileData& ASource, const std::wstring& ADestName, bool ASuspend,
                         TThreadPriority APriority, TEngineSwitches ASwitches)
    : TThread(true, thWorker),
      FIStreamSource(true),
      SourceName(ASource.FullPath),
      DestName(ADestName),
      SourceNameXL(ASource.FullPath),
      DestNameXL(MakeLongPath(ADestName)),
      SourceFileData(ASource),
      iSource(ASource.StreamData.FileStream),
      FBufSize(ASource.StreamData.BufferSize > 0 ? ASource.StreamData.BufferSize : DefaultBufSize),
      FCrc(UpdateCrc(0, nullptr, 0)),
      FSwitches(ASwitches) {
  SetPriority(APriority);
  if (!ASuspend) Start();
}

TCopyThread::~TCopyThread() {
  // The body uses the members of this object, so it has to end before they go. The encryption
  // belongs to the caller and may live on: its progress handler holds this object's address and
  // its event pointers lead into it, so both are taken away afterwards.
  StopAndWait();
  if (FCrypting) {
    FCrypting->OnProgress = nullptr;
    FCrypting->SetEvent(nullptr);
  }
}

void TCopyThread::StopAndWait() {
  // A suspended or finished thread is not waited for. Otherwise the cancel comes before the wait,
  // since it also ends a pause that would keep the body from finishing. Exceptions are swallowed
  // because destructors call this.
  if (Suspended() || Finished()) return;
  CancelThread();
  try {
    WaitFor();
  } catch (...) {
  }
}

// ---- properties ----

void TCopyThread::CancelThread() {
  // FUserBreak is set before the pause is lifted, so a body that wakes up finds the request at its
  // next check. The data loops then return crUserBreak, and Execute deletes the temporary file.
  FUserBreak = true;
  FPaused = false;
  FEvent.SetEvent();
}

void TCopyThread::SetPaused(bool Value) {
  if (Terminated() || Value == FPaused) return;
  // The event is reset before the flag shows the pause, so that a body
  // that sees the flag waits.
  if (Value) {
    FEvent.ResetEvent();
    FPaused = true;
  } else {
    // Resuming takes the reverse order: the flag is cleared before the event wakes the body, which
    // then no longer sees a pause.
    FPaused = false;
    FEvent.SetEvent();
  }
}

void TCopyThread::SetOnProgress(TFileProgressEvent Value) {
  FOnProgress = std::move(Value);
  // Installed only if there is an encryption. Mind the order of the arguments: the encryption's
  // handler gets the count before the speed limit, ReportProgress takes them the other way round.
  if (FCrypting) {
    // The encryption reports on this thread; its reports reach the caller
    // synchronised like all others.
    if (FOnProgress)
      FCrypting->OnProgress = [this](TFileAction Action, int64_t Count, bool SpeedLimit) {
        ReportProgress(Action, SpeedLimit, Count);
      };
    else
      FCrypting->OnProgress = nullptr;
  }
}

const std::wstring& TCopyThread::TempDir() const {
  // Asked for only here: the system's answer looks up every folder of the
  // path, which a copy of a small file should not pay for.
  if (fTmpDir.empty()) fTmpDir = UserTempFolder();
  return fTmpDir;
}

void TCopyThread::SetTempDir(const std::wstring& Value) {
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled out
  // before that bit is tested. An empty, missing or non-folder value selects the user's temporary
  // folder.
  const DWORD Attr = Value.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(MakeLongPath(Value).c_str());
  if (Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_DIRECTORY))
    fTmpDir = AddPathDelimiter(Value);
  else
    fTmpDir = UserTempFolder();
}

// FWriteMode becomes part of the flags for CreateFileW, so a change has an effect only before
// CreateTempDest opens the destination. TWinCopyThread::Run therefore calls this first when the
// copy is to be verified.
void TCopyThread::SetNoWriteCache(bool Value) { FWriteMode = Value ? 0x88000000 : 0x08000000; }

// ---- the body ----

void TCopyThread::Execute() {
  // An exception that escapes Run counts as FFailCode, which the steps set beforehand to the code
  // that fits them, such as crVerify or crZipRecords. No exception may leave the thread's body,
  // hence the catch-all handlers in each stage.
  int Result = 0;
  try {
    Result = Run();
  } catch (const Exception& E) {
    FSysErrMsg = E.Message;
    Result = FFailCode;
  } catch (const std::exception& E) {
    FSysErrMsg = Utf8ToWide(E.what());
    Result = FFailCode;
  } catch (...) {
    Result = FFailCode;
  }
  // The destination is replaced only by a complete copy with its time
  // stamps; a later step that only warns keeps the copy.
  try {
    // With crSetAttr, for instance, the destination is still replaced and the code is reported as
    // well; with crSetTime the temporary file is deleted. A failed replacement overrides an
    // earlier warning, because then there is no new copy at all.
    if (Result == 0 || (IsMetadataWarning(Result) && Result != crSetTime)) {
      if (const int R = ReplaceDestination()) Result = R;
    } else {
      DiscardDestination();
    }
  } catch (...) {
    Result = Result ? Result : crCreate;
  }
  // Back to the cache before Done shows, for the caller's next copy.
  FBuffer.Release();
  try {
    FinishThread(Result);
  } catch (...) {
    // Should the final report itself throw, the result is still recorded and the thread still
    // marked as ended, so that a caller waiting for that mark does not wait for ever.
    if (Result) FError = Result | FErrFlag;
    Terminate();
  }
}

int TCopyThread::Run() {
  if (FShellCopy.Contains(scmCopy)) return ShellCopyFile();
  return CopyFile();
}

void TCopyThread::FinishThread(int Result) {
  // A copy paused at its very end does not show itself as finished until it is resumed.
  WaitWhilePaused();
  // The ratio is in thousandths: 300 compressed bytes out of 1200 give 250. An empty source is
  // left out to avoid a division by zero.
  if (FCompress && UTotal > 0)
    FRatio = static_cast<int32_t>(std::nearbyint(1000.0 * static_cast<double>(CTotal) / static_cast<double>(UTotal)));
  // A short write and a source that changed size fail without a system
  // error of their own: they get a text, so that no failure is wordless.
  if (Result != 0 && FSysError == 0 && FSysErrMsg.empty()) {
    if (Result == crDiskFull)
      SetSysError(ERROR_DISK_FULL);
    else if (Result == crRead)
      FSysErrMsg = SizeKnown() ? SafeFormat(LoadResString(L"The source changed during the copy (%s bytes expected)"),
                                            {std::to_wstring(SrcSize)})
                               : LoadResString(L"The source changed during the copy");
  }
  // A stored system error decides the text and replaces a message noted earlier; without one, the
  // message of the exception stays.
  if (FSysError != 0) FSysErrMsg = Format(LoadResString(L"System error: %s"), {StoredErrorText(FSysError)});
  if (Result != 0) FError = Result | FErrFlag;
  Terminate();
}

void TCopyThread::ReportProgress(TFileAction Action, bool SpeedLimit, int64_t Count) {
  // The values travel in fields because the handler runs through Synchronize. A negative count
  // opens an operation and announces its size: -5000 for 5000 bytes, or -1 where the size is
  // unknown. The counts after it are running totals, not the bytes of the last block.
  if (!FOnProgress) return;
  FAction = Action;
  FEnableSpLimit = SpeedLimit;
  FCount = Count;
  Synchronize([this] { FOnProgress(FAction, FCount, FEnableSpLimit); });
}

void TCopyThread::SetSysError(uint32_t Value) {
  // Zero leaves an earlier error in place. A plain Win32 code gets the facility bits added, so 5
  // is stored as 0x00070005, the form that StoredErrorText recognises; a value such as 0x80070005
  // already has them and stays as it is.
  if (Value == 0) return;
  FSysError = (Value & 0x07FF0000) ? Value : 0x00070000 + Value;
}

// Two unrelated exception classes carry a system code, that of the destination stream and that of
// the compression library, so both are tried. A full disk is reported as crDiskFull whatever Other
// says; any other failure gives Other.
int TCopyThread::WriteFailure(const Exception& E, int Other) {
  FSysErrMsg = E.Message;
  uint32_t Code = 0;
  if (auto* W = dynamic_cast<const EWriteFileStreamError*>(&E)) Code = W->ErrorCode;
  if (auto* Z = dynamic_cast<const ZLibEx::EWriteFileStreamError*>(&E)) Code = Z->ErrorCode;
  return Code == ERROR_DISK_FULL ? crDiskFull : Other;
}

void TCopyThread::WriteDest(const std::string& Bytes) { WriteAll(*sDest, Bytes); }

// ---- streams ----

int TCopyThread::ReadBlock(uint8_t* Buffer, uint32_t Count, uint32_t& Got) {
  // Short reads are repeated until the block is full: a request for 65536 bytes that first gets
  // 40000 asks again for 25536. The loops in CompressData and EncryptData rely on it, as they take
  // Got below the requested count for the end of the source. With esShortReadFails one read has to
  // do.
  Got = 0;
  while (Got < Count) {
    uint32_t n = 0;
    if (FIStreamSource) {
      ULONG r = 0;
      const HRESULT hr = iSource->Read(Buffer + Got, Count - Got, &r);
      if (FAILED(hr)) {
        SetSysError(static_cast<uint32_t>(hr));
        return crRead;
      }
      n = r;
    } else {
      const int32_t r = sSource->Read(Buffer + Got, static_cast<int32_t>(Count - Got));
      // A result of zero can mean the end or an error; LastError tells them apart.
      if (r <= 0 && sSource->LastError() != 0) {
        SetSysError(sSource->LastError());
        return crRead;
      }
      n = r > 0 ? static_cast<uint32_t>(r) : 0;
    }
    if (n == 0) break;
    Got += n;
    // The watchdog's engine takes one read per block.
    if (FSwitches & esShortReadFails) break;
  }
  return 0;
}

// Tries to read one byte beyond the expected end, which must give nothing. The byte lands at the
// start of FBuffer, so the last block has to be written and counted before this call.
int TCopyThread::CheckSourceEnd() {
  uint32_t Got = 0;
  if (int Result = ReadBlock(FBuffer.data(), 1, Got)) return Result;
  return Got == 0 ? 0 : crRead;
}

// The temporary destination is created last, so a source that is missing or cannot be opened
// leaves no file behind. The source is opened without denying others write access; it can
// therefore change during the copy, which is why the data steps compare sizes at the end.
int TCopyThread::OpenStreams() {
  if (FIStreamSource) {
    if (!iSource) return crOpen;
    SrcSize = SizeKnown() ? static_cast<uint64_t>(SourceFileData.FileSize) : 0;
    if (DestName.empty()) return crCreate;
  } else {
    if (!ReadFileData(SourceName, SourceFileData)) return crNotFound;
    if (DestName.empty()) return crCreate;
    try {
      sSource = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
    } catch (const Exception& E) {
      FSysErrMsg = E.Message;
      return crOpen;
    }
    SrcSize = static_cast<uint64_t>(sSource->Size());
  }
  SizeBuffer();
  return CreateTempDest();
}

void TCopyThread::SizeBuffer() {
  if (SizeKnown() && SrcSize < FBufSize) {
    constexpr uint64_t Page = 4096;
    // Rounds up to whole pages with at least one byte to spare: 100 gives 4096, and 4096 gives
    // 8192. With that spare byte the first block of a small source comes back short, which shows
    // its end without a further round of the loop. The result does not exceed the original buffer
    // size.
    FBufSize = static_cast<uint32_t>(std::min<uint64_t>(FBufSize, (SrcSize + Page) / Page * Page));
  }
  FBuffer.Take(FBufSize);
}

// This early look saves copying data that could not be put in place. It does not settle the
// matter, since a file may appear later; the rename in ReplaceDestination refuses that case again
// when FOverwrite is off.
int TCopyThread::CheckDestination() {
  if (!FOverwrite && GetFileAttributesW(DestNameXL.c_str()) != INVALID_FILE_ATTRIBUTES) {
    FSysErrMsg = EWriteFileStreamError(ERROR_FILE_EXISTS).Message;
    return crCreate;
  }
  RemoveStaleTempFiles(FolderPart(DestNameXL));
  return 0;
}

// The temporary file lies in the destination's own folder, so the final step is a rename on one
// volume and not a second copy. Until then an existing destination keeps its old contents.
// FTempNameXL is set only after the file was created, so DiscardDestination cannot delete a file
// that belongs to someone else.
int TCopyThread::CreateTempDest() {
  if (int Result = CheckDestination()) return Result;
  const std::wstring Folder = FolderPart(DestNameXL);
  for (int Attempt = 0;; ++Attempt) {
    const std::wstring Name = Folder + TempFileName(++TempFileCount);
    try {
      // Our temporary names are lower case only: matched by case, a new
      // one needs no search of the folder for another spelling (Wine; the
      // system ignores the flag unless it is configured case-sensitive).
      // DELETE: the finished file is renamed by this handle.
      sDest = std::make_unique<TWriteFileStream>(Name, false, FWriteMode | FILE_FLAG_POSIX_SEMANTICS, 0, DELETE);
      FTempNameXL = Name;
      return 0;
    } catch (const EWriteFileStreamError& E) {
      // A leftover of an earlier process with this id: the next number.
      if (E.ErrorCode == ERROR_FILE_EXISTS && Attempt < 100) continue;
      FSysErrMsg = E.Message;
      return crCreate;
    }
  }
}

int TCopyThread::ReplaceDestination() {
  // An empty FTempNameXL means that there is no temporary file to put in place. Each successful
  // rename below clears it as well, which keeps a later DiscardDestination from deleting anything.
  if (FTempNameXL.empty()) {
    ReleaseStreams();
    return 0;
  }
  // The open file renamed by its handle: no second open of it by name.
  // Where that cannot be (a read-only destination among others), the name's
  // rename below decides.
  const bool Renamed = sDest && RenameOpenFile(sDest->Handle(), DestNameXL, FOverwrite);
  // The handle was opened without sharing, so it has to be closed before the file can be renamed
  // by name. After a verification it is already closed, and the rename by handle was skipped.
  ReleaseStreams();
  if (Renamed) {
    FTempNameXL.clear();
    return 0;
  }
  const DWORD Flags = MOVEFILE_WRITE_THROUGH | (FOverwrite ? MOVEFILE_REPLACE_EXISTING : 0);
  // A new destination is not looked up before (a lookup of a missing name
  // searches the whole folder under Wine): only a failed rename looks.
  if (MoveFileExW(FTempNameXL.c_str(), DestNameXL.c_str(), Flags)) {
    FTempNameXL.clear();
    return 0;
  }
  DWORD Error = GetLastError();
  // The rename cannot replace a read-only file: that attribute goes first,
  // and comes back when the rename fails again.
  DWORD Attr = FOverwrite ? GetFileAttributesW(DestNameXL.c_str()) : INVALID_FILE_ATTRIBUTES;
  // From here on INVALID_FILE_ATTRIBUTES means that there is no read-only attribute to lift, be it
  // because the file is missing, is writable or must not be overwritten. The second rename is
  // tried only if there was one.
  if (Attr != INVALID_FILE_ATTRIBUTES && !(Attr & FILE_ATTRIBUTE_READONLY)) Attr = INVALID_FILE_ATTRIBUTES;
  if (Attr != INVALID_FILE_ATTRIBUTES) {
    if (!SetFileAttributesW(DestNameXL.c_str(), Attr & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
      SetSysError(GetLastError());
      DiscardDestination();
      return crResetAttr;
    }
    if (MoveFileExW(FTempNameXL.c_str(), DestNameXL.c_str(), Flags)) {
      FTempNameXL.clear();
      return 0;
    }
    Error = GetLastError();
  }
  // The error of the rename was saved before this call, which would otherwise replace the system's
  // last error with its own.
  if (Attr != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(DestNameXL.c_str(), Attr);
  SetSysError(Error);
  DiscardDestination();
  return crCreate;
}

// May run several times for one copy: resetting an empty pointer does nothing. A stream source is
// committed but not released here.
void TCopyThread::ReleaseStreams() {
  if (FIStreamSource) {
    if (iSource) iSource->Commit(STGC_DEFAULT);
  } else {
    sSource.reset();
  }
  sDest.reset();
}

void TCopyThread::DiscardDestination() {
  ReleaseStreams();
  if (FTempNameXL.empty()) return;
  // FinishDestination may already have made the file read-only, and DeleteFileW refuses such a
  // file. The streams are closed first because the destination was opened without sharing.
  SetFileAttributesW(FTempNameXL.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(FTempNameXL.c_str());
  FTempNameXL.clear();
}

// ---- data ----

int TCopyThread::CopyData(TStream* Dest, bool SpeedLimit, int64_t Count) {
  // Count is the exact number of bytes expected, or negative to read up to the end. With a null
  // Dest the source is read without being written, which ShellCopyFile uses to obtain the totals
  // for the verification.
  const bool Strict = FSwitches.Contains(esShortReadFails);
  const TFileAction Action = Dest ? acCopy : (FSwitches & esPrepareProgress) ? acPrepare : acVerify;
  const bool WantCrc = CrcWanted();
  int64_t Remaining = Count;
  int Result = 0;
  for (;;) {
    WaitWhilePaused();
    // A source of 150000 bytes with a buffer of 65536 takes blocks of 65536, 65536 and 18928; then
    // Want is 0 and the loop ends without another read.
    uint32_t Want = FBufSize;
    if (Count >= 0 && Remaining < static_cast<int64_t>(Want)) Want = static_cast<uint32_t>(Remaining);
    if (Want == 0) break;
    // A file copied to a destination goes through the buffer's first piece
    // only, each piece written right after it was read; other sources take
    // their blocks whole.
    const uint32_t Piece = Dest && !FIStreamSource ? std::min(Want, CopyPiece) : Want;
    uint32_t Got = 0;
    int WriteResult = 0;
    // A block of 100000 bytes goes in pieces of 65536 and 34464. The second is shorter than Piece
    // and ends the inner loop, but Got equals Want by then, so it does not pass for an early end
    // of the source. Progress and cancelling are dealt with once per block, not per piece.
    while (Got < Want) {
      uint32_t n = 0;
      Result = ReadBlock(FBuffer.data(), std::min(Piece, Want - Got), n);
      if (Result) break;
      Got += n;
      if (WantCrc) FCrc = UpdateCrc(FCrc, FBuffer.data(), n);
      if (Dest && n > 0) {
        try {
          if (Dest->Write(FBuffer.data(), static_cast<int32_t>(n)) < static_cast<int32_t>(n)) WriteResult = crDiskFull;
        } catch (const Exception& E) {
          WriteResult = WriteFailure(E, crWrite);
        }
        if (WriteResult) break;
      }
      if (n < Piece) break;
    }
    if (Result) break;
    if (Got > 0) {
      UTotal += Got;
      ReportProgress(Action, SpeedLimit, static_cast<int64_t>(UTotal));
    }
    Result = WriteResult;
    if (Result) break;
    if (FUserBreak) {
      Result = crUserBreak;
      break;
    }
    Remaining -= Got;
    // If 150000 bytes were expected but the source ends after 100000, the second block brings
    // 34464 instead of 65536 and the copy fails with crRead.
    if (Got < Want) {
      // The end of a source of unknown size; else the source is shorter
      // than its size.
      if (Count < 0) break;
      if (Strict) SetSysError(GetLastError());
      Result = crRead;
      break;
    }
  }
  // A source that is longer than its size has changed (or lied about it).
  if (Result == 0 && Count >= 0) Result = CheckSourceEnd();
  if (FSwitches & esCTotalFromUTotal) CTotal = UTotal;
  return Result;
}

int TCopyThread::CompressData(TStream& Dest, bool SpeedLimit, int WriteError) {
  // UTotal and FCrc cover the data before compression. Dest is either the destination file or a
  // TEncryptingStream; WriteError is the code for failures that come from the destination, apart
  // from a full disk.
  const int64_t Start = Dest.Position();
  int Result = 0;
  {
    // The window bits of -15 select raw deflate data without zlib's own header and checksum, since
    // gzip and zip bring their own. Z lives in an inner block so that it is gone before the
    // position of Dest is compared below.
    TZCompressionStream Z(Dest, FCompLevel, -15);
    for (;;) {
      WaitWhilePaused();
      uint32_t Got = 0;
      Result = ReadBlock(FBuffer.data(), FBufSize, Got);
      if (Result) break;
      if (Got > 0) {
        UTotal += Got;
        ReportProgress(acCompress, SpeedLimit, static_cast<int64_t>(UTotal));
        FCrc = UpdateCrc(FCrc, FBuffer.data(), Got);
        try {
          Z.Write(FBuffer.data(), static_cast<int32_t>(Got));
        } catch (const Exception& E) {
          Result = WriteFailure(E, IsDestWriteError(E) ? WriteError : crWrite);
          break;
        }
      }
      if (FUserBreak) {
        Result = crUserBreak;
        break;
      }
      // A source that is an exact multiple of the buffer size needs one more round, which reads
      // nothing and ends the loop.
      if (Got < FBufSize) break;
    }
    // The last output is written here: its failure fails the copy.
    if (Result == 0) {
      try {
        Z.Finish();
      } catch (const Exception& E) {
        Result = WriteFailure(E, IsDestWriteError(E) ? WriteError : crWrite);
      }
    }
  }
  // Even the smallest input gives some deflate output, so an unmoved position means that nothing
  // could be written. An empty source is exempt from this test.
  if (Result == 0 && UTotal > 0 && Dest.Position() <= Start) Result = crDiskFull;
  return Result;
}

// Alternate streams, summary and permissions are written to the temporary file by name, so the
// handle must be closed for them. The time stamps follow, because those writes could change them,
// and the attributes come last, because read-only would block the steps before.
int TCopyThread::FinishDestination(bool ACopyStorage, bool ACopyAltStreams, bool ACopyPermissions) {
  int Result = 0;
  // The flush brings out write errors that the system's cache has held back, before the copy is
  // read again.
  if (FVerify && sDest && !FlushFileBuffers(sDest->Handle())) {
    SetSysError(GetLastError());
    Result = crWrite;
  }
  // Without later steps that write the copy by its name, its times and
  // attributes are set through its handle, before it is closed.
  // The copy stays open for its rename, unless it is read back to verify.
  const bool ByName = !FIStreamSource && (ACopyAltStreams || ACopyStorage || ACopyPermissions);
  if (Result == 0 && sDest && !ByName) {
    Result = SetTimesAndAttributes(sDest->Handle());
    // OpenDestForRead could not open the file while this unshared handle exists. Without
    // verification the handle stays open for the rename in ReplaceDestination.
    if (FVerify) ReleaseStreams();
    return Result;
  }
  ReleaseStreams();
  if (Result) return Result;
  if (!FIStreamSource) {
    if (ACopyAltStreams) {
      if (uint32_t rc = CopyAlternateStreams(SourceNameXL, FTempNameXL)) {
        SetSysError(rc);
        Result = crAltStreams;
      }
    }
    if (Result == 0 && ACopyStorage) {
      TFileSummary Summary;
      HRESULT hr = ReadFileSummary(SourceNameXL, Summary);
      if (SUCCEEDED(hr)) hr = WriteFileSummary(FTempNameXL, Summary);
      if (FAILED(hr)) {
        SetSysError(static_cast<uint32_t>(hr));
        Result = crStorage;
      }
    }
    if (Result == 0 && ACopyPermissions) {
      if (uint32_t rc = CopyFileSecurity(SourceNameXL, FTempNameXL)) {
        SetSysError(rc);
        Result = crPermissions;
      }
    }
  }
  // Times and attributes are set even if an earlier metadata step failed, but the first error
  // stays the reported one.
  if (FCopyTimeStamp) {
    if (uint32_t rc = SetFileTimestamps(FTempNameXL, SourceFileData.TimeStamps, FCheckTime, false, FCopyCrTm)) {
      if (Result == 0) {
        SetSysError(rc);
        Result = crSetTime;
      }
    }
  }
  if (FCopyAttr) {
    DWORD Attr = SourceFileData.FileAttr & 0xFFFF;
    if (FResetArchive) Attr &= ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE);
    if (GetFileAttributesW(FTempNameXL.c_str()) != Attr && !SetFileAttributesW(FTempNameXL.c_str(), Attr) &&
        Result == 0) {
      SetSysError(GetLastError());
      Result = crSetAttr;
    }
  }
  return Result;
}

int TCopyThread::SetTimesAndAttributes(HANDLE File) {
  int Result = 0;
  if (FCopyTimeStamp) {
    if (uint32_t rc = SetFileTimestamps(File, SourceFileData.TimeStamps, FCheckTime, FCopyCrTm)) {
      SetSysError(rc);
      Result = crSetTime;
    }
  }
  if (FCopyAttr) {
    DWORD Attr = SourceFileData.FileAttr & 0xFFFF;
    if (FResetArchive) Attr &= ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE);
    // A new file has the archive attribute only.
    if (Attr != FILE_ATTRIBUTE_ARCHIVE) {
      // The times in this structure remain zero, which tells the system to leave the stamps set
      // just before as they are.
      FILE_BASIC_INFO Info{};
      // An attribute value of zero would mean "no change" to the system. The added normal
      // attribute makes a source without attributes take effect too; next to others it has no
      // meaning.
      Info.FileAttributes = Attr | FILE_ATTRIBUTE_NORMAL;
      if (!SetFileInformationByHandle(File, FileBasicInfo, &Info, sizeof(Info)) && Result == 0) {
        SetSysError(GetLastError());
        Result = crSetAttr;
      }
    }
  }
  return Result;
}

int TCopyThread::CopyFile() {
  int Result = OpenStreams();
  if (Result) return Result;
  ReportProgress(acCopy, true, SizeKnown() ? -static_cast<int64_t>(SrcSize) : -1);
  Result = CopyData(sDest.get(), true, SizeKnown() ? static_cast<int64_t>(SrcSize) : -1);
  if (Result) return Result;
  return FinishDestination(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

int TCopyThread::ShellCopyFile() {
  if (!ReadFileData(SourceName, SourceFileData)) return crNotFound;
  if (DestName.empty()) return crCreate;
  SrcSize = static_cast<uint64_t>(SourceFileData.FileSize);
  SizeBuffer();
  if (int Result = CheckDestination()) return Result;
  // The shell creates the temporary file itself; whatever it leaves on a
  // failure is removed.
  FTempNameXL = FolderPart(DestNameXL) + TempFileName(++TempFileCount);
  // The same file as FTempNameXL, but built from the destination path as the caller gave it and
  // not from its long-path form. The shell gets this one, while the later steps use the long form.
  const std::wstring Temp = FolderPart(DestName) + NamePart(FTempNameXL);
  // Sources below 1 MiB (0x100000 bytes) are copied quietly whatever the options say.
  const bool Quiet = FShellCopy.Contains(scmQuiet) || SrcSize < 0x100000;
  ReportProgress(acCopy, true, -1);
  if (IsVistaOrLater()) {
    const HRESULT hr = ShellCopyItem(nullptr, SourceName, Temp, Quiet);
    if (hr != S_OK) {
      SetSysError(static_cast<uint32_t>(hr));
      return crWrite;
    }
  } else if (const int rc = ShellCopyFiles(nullptr, SourceName, Temp, Quiet, L"")) {
    SetSysError(static_cast<uint32_t>(rc));
    return crWrite;
  }
  int Result = 0;
  if (FVerify) {
    // The shell does not hand over the data it copies, so the source is read once more with no
    // destination to build UTotal and the CRC. VerifyCopy compares the temporary file with them.
    // Failures in this pass count as crVerify, except for a cancel.
    FFailCode = crVerify;
    try {
      sSource = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
    } catch (const Exception& E) {
      FSysErrMsg = E.Message;
      return crVerify;
    }
    ReportProgress(FSwitches & esPrepareProgress ? acPrepare : acVerify, false, -static_cast<int64_t>(SrcSize));
    Result = CopyData(nullptr, false, static_cast<int64_t>(SrcSize));
    sSource.reset();
    if (Result != 0 && Result != crUserBreak) return crVerify;
    if (Result) return Result;
  }
  if (FCopyTimeStamp && FCopyCrTm) {
    if (uint32_t rc = SetFileTimestamps(FTempNameXL, SourceFileData.TimeStamps, FCheckTime, false, FCopyCrTm)) {
      SetSysError(rc);
      return crSetTime;
    }
  }
  return 0;
}

// ---- verification ----

std::unique_ptr<TExtFileStream> TCopyThread::OpenDestForRead(int& Result) {
  // Up to 26 attempts with 25 waits between them, for instance while another program holds the
  // file. An FMaxWait of 5 gives waits of 200 ms, 5000 ms in all. A null return comes with a
  // Result other than 0, on which the callers rely.
  Result = 0;
  const DWORD SleepMs = FMaxWait * 1000 / 25;
  std::wstring Msg;
  for (int Attempt = 0; Attempt < 26; ++Attempt) {
    try {
      return std::make_unique<TExtFileStream>(FTempNameXL, fmOpenRead | fmShareDenyNone);
    } catch (const Exception& E) {
      Msg = E.Message;
    }
    if (FUserBreak) {
      Result = crUserBreak;
      return nullptr;
    }
    if (Attempt < 25) Sleep(SleepMs);
  }
  FSysErrMsg = Msg + L" (" + std::to_wstring(25 * SleepMs) + L"ms)";
  Result = crVerifyOpen;
  return nullptr;
}

int TCopyThread::VerifyCopy() {
  // The file read here is still the temporary one, so a failed verification leaves an existing
  // destination untouched.
  FFailCode = crVerify;
  int Result;
  std::unique_ptr<TExtFileStream> S = OpenDestForRead(Result);
  if (!S) return Result;
  ReportProgress(acVerify, false, -static_cast<int64_t>(UTotal));
  uint32_t Crc = UpdateCrc(0, nullptr, 0);
  uint64_t Total = 0;
  for (;;) {
    WaitWhilePaused();
    const int32_t n = S->Read(FBuffer.data(), static_cast<int32_t>(FBufSize));
    if (n <= 0 && S->LastError() != 0) {
      SetSysError(S->LastError());
      return crVerify;
    }
    if (n > 0) {
      Crc = UpdateCrc(Crc, FBuffer.data(), static_cast<uint32_t>(n));
      Total += static_cast<uint64_t>(n);
      ReportProgress(acVerify, false, static_cast<int64_t>(Total));
    }
    if (FUserBreak) return crUserBreak;
    // One short read ends the loop. Had it not been the real end of the file, the total would
    // differ from UTotal and the comparison below would fail.
    if (n < static_cast<int32_t>(FBufSize)) break;
  }
  return Crc == FCrc && Total == UTotal ? 0 : crVerify;
}

// ---- TGZipThread ----

TGZipThread::TGZipThread(const std::wstring& ASourceName, const std::wstring& ADestName, TEncryption* AEncryption,
                         bool ASuspend, int ABufSize, TThreadPriority APriority, TEngineSwitches ASwitches)
    : TCopyThread(ASourceName, ADestName, true, ABufSize, APriority, ASwitches), FName(NamePart(ASourceName)) {
  FCompress = true;
  FCrypting = AEncryption;
  // The encryption gets the addresses of the event and the pause flag, so that a pause also
  // reaches its own long-running calls. The destructor of TCopyThread withdraws them.
  if (FCrypting) FCrypting->SetEvent(&FEvent, &FPaused);
  FErrFlag = etGZip;
  // The base was told to stay suspended: started from its constructor, the body could have called
  // Run before this class was complete.
  if (!ASuspend) Start();
}

TGZipThread::TGZipThread(const TFileData& ASource, const std::wstring& ADestName, TEncryption* AEncryption,
                         bool ASuspend, TThreadPriority APriority, TEngineSwitches ASwitches)
    : TCopyThread(ASource, ADestName, true, APriority, ASwitches), FName(ASource.FileName) {
  FCompress = true;
  FCrypting = AEncryption;
  if (FCrypting) FCrypting->SetEvent(&FEvent, &FPaused);
  FErrFlag = etGZip;
  if (!ASuspend) Start();
}

// The body has to stop while the members of this class still exist. The base's destructor runs
// after they are gone and then finds the thread already finished.
TGZipThread::~TGZipThread() { StopAndWait(); }

int TGZipThread::Run() { return GZipFile(); }

namespace {

// Time stamps that are not valid give 0, the value gzip uses for a missing time.
uint32_t SourceUnixTime(const TFileTimestamps& T) {
  return T.Valid ? static_cast<uint32_t>(FileTimeToUnixTime(T.LastWriteTime)) : 0;
}

}  // namespace

// The sizes are unknown when the header is written, so it first holds zeros and is completed after
// the data. CTotal counts from the end of the gzip header and so includes the encryption's own
// header and trailer.
int TGZipThread::GZipFile() {
  int Result = OpenStreams();
  if (Result) return Result;
  const int KeyMode = FCrypting ? FCrypting->KeyMode() : 0;
  try {
    WriteDest(GzHeaderBytes(FName, SourceUnixTime(SourceFileData.TimeStamps), KeyMode));
  } catch (const Exception& E) {
    return WriteFailure(E, crWrite);
  }
  const int64_t HeaderEnd = sDest->Position();
  ReportProgress(acCompress, true, SizeKnown() ? -static_cast<int64_t>(SrcSize) : -1);
  if (FCrypting) {
    Result = CompressEncrypted();
  } else {
    Result = CompressData(*sDest, true);
    if (Result == 0 && SizeKnown() && UTotal != SrcSize) Result = crRead;
  }
  if (Result == 0) {
    CTotal = static_cast<uint64_t>(sDest->Position() - HeaderEnd);
    try {
      // The trailer goes out at the current end and CTotal has been taken from the position, so
      // both must come before the jump back to the sizes. For encrypted data the CRC field is 0,
      // and VerifyGZip does not look at it then.
      WriteDest(GzTrailerBytes(FCrypting ? 0 : FCrc, UTotal));
      sDest->SetPosition(GzSizesOffset);
      WriteDest(GzSizesBytes(CTotal, UTotal));
    } catch (const Exception& E) {
      Result = WriteFailure(E, crWrite);
    }
  }
  if (Result) return Result;
  return FinishDestination(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

// The data are compressed first and encrypted after, as encrypted data would hardly shrink. The
// encryption's header, the data and its trailer must follow in this order; after a failure the
// trailer is left out and the temporary file is discarded.
int TGZipThread::CompressEncrypted() {
  if (!FCrypting->WriteHeader(*sDest)) return crEncrypt;
  int Result;
  {
    TEncryptingStream Encrypted(*FCrypting, *sDest);
    Result = CompressData(Encrypted, true, crEncrypt);
  }
  if (Result == 0 && SizeKnown() && UTotal != SrcSize) Result = crRead;
  if (Result == 0 && !FCrypting->WriteTrailer(*sDest)) Result = crEncrypt;
  return Result;
}

// The streams must be open and the destination still at offset 0, because the CRC and size fields
// are later patched at absolute offsets. Whether the local header has a ZIP64 extra must be
// settled before the data, since that extra moves their start.
int TGZipThread::ZipFile(bool Deflate) {
  const bool Known = SizeKnown();
  const bool KnownEmpty = Known && SrcSize == 0;
  TZipEntry E;
  E.Name = EncodeZipName(FName, E.Utf8Name);
  E.DosTime = FileTimeToDosTime(SourceFileData.TimeStamps.LastWriteTime);
  // A source of unknown size may become large: its sizes go to the ZIP64 extra.
  E.Zip64 = !Known || SrcSize > Zip64Threshold;
  E.KeyMode = FCrypting ? FCrypting->KeyMode() : 0;
  E.Ae2 = FCrypting && Known && SrcSize < 20;
  // Encrypted data are always deflated; an empty source is stored.
  E.Deflated = (FCrypting || Deflate) && !KnownEmpty;
  E.Attributes = SourceFileData.FileAttr;
  try {
    WriteDest(ZipLocalHeaderBytes(E));
  } catch (const Exception& Ex) {
    FSysErrMsg = Ex.Message;
    return crZipRecords;
  }
  int Result = WriteZipData(E.Deflated, KnownEmpty);
  if (Result) return Result;
  // The local header was written with zeros here; the same entry now gets its true values, which
  // the patches below and the central directory header use.
  E.Crc = FCrc;
  E.USize = UTotal;
  E.CSize = CTotal;
  // The sizes are those actually read and written; without the ZIP64 extra
  // they must fit its 32-bit fields (the size check makes sure of it).
  if (!E.Zip64 && (E.USize > 0xFFFFFFFF || E.CSize > 0xFFFFFFFF)) return crRead;
  FFailCode = crZipRecords;
  try {
    if (!E.Ae2) {
      sDest->SetPosition(ZipCrcOffset);
      WriteDest(LeBytes(E.Crc, 4));
    }
    // The two places hold the sizes in opposite order: the ZIP64 extra has the uncompressed size
    // first, the 32-bit fields the compressed one. With a name of 8 bytes the 64-bit sizes start
    // at 30 + 8 + 4 = 42.
    if (E.Zip64) {
      sDest->SetPosition(E.Zip64SizesOffset());
      WriteDest(LeBytes(E.USize, 8) + LeBytes(E.CSize, 8));
    } else {
      sDest->SetPosition(ZipSizesOffset);
      WriteDest(LeBytes(E.CSize, 4) + LeBytes(E.USize, 4));
    }
    // The patches left the position inside the local header, so the directory would overwrite data
    // without this move. The end position is also the directory's offset for the end records.
    const uint64_t DirStart = static_cast<uint64_t>(sDest->Seek(0, soEnd));
    const std::string Dir = ZipCentralHeaderBytes(E);
    WriteDest(Dir);
    WriteDest(ZipEndBytes(DirStart, Dir.size()));
  } catch (const Exception& Ex) {
    FSysErrMsg = Ex.Message;
    return crZipRecords;
  }
  return 0;
}

int TGZipThread::WriteZipData(bool Deflate, bool KnownEmpty) {
  const bool Known = SizeKnown();
  const int64_t Announce = Known ? -static_cast<int64_t>(SrcSize) : -1;
  const int64_t DataStart = sDest->Position();
  int Result = 0;
  if (FCrypting && !KnownEmpty) {
    ReportProgress(acCompress, true, Announce);
    Result = CompressEncrypted();
  } else if (FCrypting) {
    // With nothing to compress, an empty stream is encrypted, so the entry still gets what the
    // encryption writes for empty data. The source is then checked for bytes that have appeared
    // since its size was taken.
    FFailCode = crEncrypt;
    TMemoryStream Empty;
    const TOpResult R = FCrypting->EncryptStreamEx(Empty, *sDest, true, [this] { return GetUserBreak(); });
    if (R == orUserBreak) Result = crUserBreak;
    else if (R == orError) Result = crEncrypt;
    UTotal = SrcSize;
    if (Result == 0) Result = CheckSourceEnd();
  } else if (Deflate) {
    ReportProgress(acCompress, true, Announce);
    Result = CompressData(*sDest, true);
    if (Result == 0 && Known && UTotal != SrcSize) Result = crRead;
  } else {
    ReportProgress(acCopy, true, Announce);
    Result = CopyData(sDest.get(), true, Known ? static_cast<int64_t>(SrcSize) : -1);
  }
  // Counted from the end of the local header, so for encrypted data it includes the encryption's
  // header and trailer.
  if (Result == 0) CTotal = static_cast<uint64_t>(sDest->Position() - DataStart);
  return Result;
}

// The container is not compressed: its own header, then the encryption's stream. The mode byte in
// that header lets VerifyEncryptedFile choose the same key mode again.
int TGZipThread::EncryptFile() {
  int Result = OpenStreams();
  if (Result) return Result;
  ReportProgress(acEncrypt, true, SizeKnown() ? -static_cast<int64_t>(SrcSize) : -1);
  FFailCode = crEncrypt;
  try {
    WriteDest(CryptHeaderBytes(FCrypting->KeyMode(), SourceUnixTime(SourceFileData.TimeStamps),
                               static_cast<uint16_t>(SourceFileData.FileAttr & 0xFFFF)));
  } catch (const Exception& E) {
    FSysErrMsg = E.Message;
    return crEncrypt;
  }
  Result = EncryptData();
  if (Result) return Result;
  return FinishDestination(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

int TGZipThread::EncryptData() {
  if (!FCrypting->WriteHeader(*sDest)) return crEncrypt;
  for (;;) {
    WaitWhilePaused();
    uint32_t Got = 0;
    if (int Result = ReadBlock(FBuffer.data(), FBufSize, Got)) return Result;
    UTotal += Got;
    ReportProgress(acEncrypt, true, static_cast<int64_t>(UTotal));
    // Encrypts in place, so FBuffer no longer holds the source's bytes afterwards. No CRC is kept
    // on this path; the verification relies on what the decryption reports.
    FCrypting->EncryptBlock(FBuffer.data(), Got);
    if (Got > 0) {
      try {
        if (sDest->Write(FBuffer.data(), static_cast<int32_t>(Got)) < static_cast<int32_t>(Got)) return crDiskFull;
      } catch (const Exception& E) {
        return WriteFailure(E, crEncrypt);
      }
    }
    if (FUserBreak) return crUserBreak;
    if (Got < FBufSize) break;
  }
  if (!FCrypting->WriteTrailer(*sDest)) return crEncrypt;
  if (SizeKnown() && UTotal != SrcSize) return crRead;
  return 0;
}

// Inflates CSize bytes of raw deflate data and returns CRC and size without judging them; the
// callers compare. Damaged data that make the decompression throw give crVerify.
int TGZipThread::InflateCheck(TStream& Source, int64_t CSize, uint32_t& Crc, int64_t& Size) {
  Crc = UpdateCrc(0, nullptr, 0);
  Size = 0;
  try {
    TZDecompressionStream Z(Source, CSize, -15);
    for (;;) {
      WaitWhilePaused();
      const int32_t n = Z.Read(FBuffer.data(), static_cast<int32_t>(FBufSize));
      if (n > 0) {
        Crc = UpdateCrc(Crc, FBuffer.data(), static_cast<uint32_t>(n));
        Size += n;
        ReportProgress(acVerify, false, Size);
      }
      if (FUserBreak) return crUserBreak;
      if (n < static_cast<int32_t>(FBufSize)) break;
    }
  } catch (const Exception& E) {
    FSysErrMsg = E.Message;
    return crVerify;
  }
  return 0;
}

int TGZipThread::DecryptCheck(TStream& Source, int64_t Length) {
  // With a null destination the decrypted data are not kept; the result alone counts. Anything but
  // success and a cancel is a failed verification.
  const TOpResult R = FCrypting->DecryptStreamEx(Source, nullptr, Length, false, [this] { return GetUserBreak(); });
  return R == orOk ? 0 : R == orUserBreak ? crUserBreak : crVerify;
}

int TGZipThread::VerifyGZip() {
  FFailCode = crVerify;
  int Result;
  std::unique_ptr<TExtFileStream> S = OpenDestForRead(Result);
  if (!S) return Result;
  std::wstring Name;
  uint32_t UnixTime;
  int64_t USize, CSize;
  int KeyMode;
  Result = ReadGzHeader(*S, Name, UnixTime, USize, CSize, KeyMode);
  // The codes of ReadGzHeader are passed on as they are.
  if (Result) return Result;
  // For encrypted data DecryptCheck decides alone, as the trailer holds no CRC of them. The key
  // mode is taken from the file if it names one.
  if (KeyMode >= 0) {
    if (!FCrypting) return crVerify;
    if (KeyMode > 0) FCrypting->SetKeyMode(KeyMode);
    ReportProgress(acVerify, false, -CSize);
    return DecryptCheck(*S, CSize);
  }
  ReportProgress(acVerify, false, -USize);
  uint32_t Crc;
  int64_t Size;
  Result = InflateCheck(*S, CSize, Crc, Size);
  if (Result) return Result;
  // The CRC is compared with that of the source as it was read, not with a value from the file;
  // the size is compared with the one in the header.
  if (Crc != FCrc || Size != USize) return crVerify;
  // The trailer must say the same.
  uint8_t T[8];
  S->SetPosition(S->Size() - 8);
  if (S->Read(T, 8) != 8) return crVerify;
  // The bytes are put together from the lowest up: 78 56 34 12 in hexadecimal gives 0x12345678.
  // The highest byte is made unsigned first, so that the shift cannot run into the sign bit. The
  // size is compared modulo 2^32, so 0x100000005 matches a stored 5.
  const uint32_t TCrc = T[0] | (T[1] << 8) | (T[2] << 16) | (static_cast<uint32_t>(T[3]) << 24);
  const uint32_t TSize = T[4] | (T[5] << 8) | (T[6] << 16) | (static_cast<uint32_t>(T[7]) << 24);
  return TCrc == FCrc && TSize == static_cast<uint32_t>(USize) ? 0 : crVerify;
}

int TGZipThread::VerifyZip() {
  FFailCode = crVerify;
  int Result;
  std::unique_ptr<TExtFileStream> S = OpenDestForRead(Result);
  if (!S) return Result;
  TZipFileInfo Info;
  if (!ReadZipHeader(*S, Info)) return crBadHeader;
  // Method 99 marks an encrypted entry; without a usable key mode or an encryption object it
  // cannot be checked and fails.
  if (Info.KeyMode > 0 || Info.Method == 99) {
    if (!FCrypting || Info.KeyMode <= 0) return crVerify;
    FCrypting->SetKeyMode(Info.KeyMode);
    ReportProgress(acVerify, false, -Info.CSize);
    return DecryptCheck(*S, Info.CSize);
  }
  ReportProgress(acVerify, false, -Info.USize);
  uint32_t Crc = UpdateCrc(0, nullptr, 0);
  int64_t Size = 0;
  if (Info.Method == 8) {
    Result = InflateCheck(*S, Info.CSize, Crc, Size);
    if (Result) return Result;
  } else {
    // Methods other than 8 are read as stored data. Rest counts down from the compressed size, so
    // the directory behind the entry is not read into the CRC, and a file that ends early fails.
    int64_t Rest = Info.CSize;
    while (Rest > 0) {
      WaitWhilePaused();
      const int32_t Want = static_cast<int32_t>(std::min<int64_t>(Rest, FBufSize));
      const int32_t n = S->Read(FBuffer.data(), Want);
      if (n <= 0) return crVerify;
      Crc = UpdateCrc(Crc, FBuffer.data(), static_cast<uint32_t>(n));
      Size += n;
      Rest -= n;
      ReportProgress(acVerify, false, Size);
      if (FUserBreak) return crUserBreak;
    }
  }
  // The values compared are those of the local header, so this also covers the fields that ZipFile
  // patched after the data.
  return Crc == Info.Crc && Size == Info.USize ? 0 : crVerify;
}

int TGZipThread::VerifyEncryptedFile() {
  FFailCode = crVerify;
  int Result;
  std::unique_ptr<TExtFileStream> S = OpenDestForRead(Result);
  if (!S) return Result;
  int KeyMode;
  TCryptHeader Header;
  if (!ReadCryptHeader(*S, KeyMode, Header)) return crHeaderRead;
  // A file without the container's header gives key mode 0, and the encryption then keeps the mode
  // it has.
  if (KeyMode > 0) FCrypting->SetKeyMode(KeyMode);
  ReportProgress(acVerify, false, -static_cast<int64_t>(UTotal));
  // ReadCryptHeader left the position at the encrypted data, so the length is all that remains up
  // to the end of the file.
  return DecryptCheck(*S, S->Size() - S->Position());
}

// ---- TWinCopyThread ----

TWinCopyThread::TWinCopyThread(const std::wstring& ASourceName, const std::wstring& ADestName,
                               TEncryption* AEncryption, TCopyOptions AOptions, bool ASuspend, int ABufSize,
                               TThreadPriority APriority, TEngineSwitches ASwitches)
    : TGZipThread(ASourceName, ADestName, AEncryption, true, ABufSize, APriority, ASwitches) {
  // Replaces the value that the constructor of TGZipThread set, since here compression is a
  // choice. SetErrorType must follow the compression flags, from which it derives the error type.
  FCompress = AOptions.Contains(coCompress);
  FZipCompress = AOptions.Contains(coZipCompress);
  FVerify = AOptions.Contains(coVerify);
  FOverwrite = AOptions.Contains(coOverwrite);
  FCopyStorage = AOptions.Contains(coStorage);
  FCopyAltStreams = AOptions.Contains(coAltStreams);
  FCopyAcl = AOptions.Contains(coPermissions);
  FCopyAttr = AOptions.Contains(coAttributes);
  FCopyTimeStamp = AOptions.Contains(coTimeStamp);
  FCopyCrTm = AOptions.Contains(coCreationTime);
  FCheckTime = AOptions.Contains(coCheckTime);
  SetNoWriteCache(AOptions.Contains(coNoCache));
  FResetArchive = AOptions.Contains(coResetArchive);
  SetErrorType();
  if (!ASuspend) Start();
}

TWinCopyThread::TWinCopyThread(const TFileData& ASource, const std::wstring& ADestName, TEncryption* AEncryption,
                               TCopyOptions AOptions, bool ASuspend, TThreadPriority APriority,
                               TEngineSwitches ASwitches)
    : TGZipThread(ASource, ADestName, AEncryption, true, APriority, ASwitches) {
  // For a stream source the options for verification, summary, alternate streams, permissions,
  // attributes and archive reset are not taken over.
  FCompress = AOptions.Contains(coCompress);
  FZipCompress = AOptions.Contains(coZipCompress);
  FOverwrite = AOptions.Contains(coOverwrite);
  FCopyTimeStamp = AOptions.Contains(coTimeStamp);
  FCopyCrTm = AOptions.Contains(coCreationTime);
  FCheckTime = AOptions.Contains(coCheckTime);
  SetNoWriteCache(AOptions.Contains(coNoCache));
  SetErrorType();
  if (!ASuspend) Start();
}

TWinCopyThread::~TWinCopyThread() { StopAndWait(); }

void TWinCopyThread::SetErrorType() {
  // The order matches the branches in Run: zip goes before gzip, and encryption counts as a type
  // of its own only without either. With both compression options set, the result is a zip whose
  // entry is deflated.
  FErrFlag = FZipCompress ? etZip : FCompress ? etGZip : FCrypting ? etEncrypt : etCopy;
}

int TWinCopyThread::Run() {
  // This must come before the branches below, because they open the destination with the mode set
  // here.
  if (FVerify) SetNoWriteCache(true);
  int Result;
  if (FShellCopy.Contains(scmCopy)) {
    Result = ShellCopyFile();
    if (Result == 0 && FVerify) Result = VerifyCopy();
  } else if (FZipCompress) {
    Result = OpenStreams();
    if (Result == 0) Result = ZipFile(FCompress);
    // ZipFile, unlike GZipFile, EncryptFile and CopyFile, neither opens the streams nor finishes
    // the destination, so both are done here. The summary is not copied to a zip.
    if (Result == 0) Result = FinishDestination(false, FCopyAltStreams, FCopyAcl);
    if (Result == 0 && FVerify) Result = VerifyZip();
  } else if (FCompress) {
    Result = GZipFile();
    if (Result == 0 && FVerify) Result = VerifyGZip();
  } else if (FCrypting) {
    Result = EncryptFile();
    if (Result == 0 && FVerify) Result = VerifyEncryptedFile();
  } else {
    Result = CopyFile();
    if (Result == 0 && FVerify) Result = VerifyCopy();
  }
  return Result;
}
