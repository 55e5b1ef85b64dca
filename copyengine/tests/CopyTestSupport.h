// Helpers of the copy-engine tests: a stream source double, running a copy
// thread to its end, test data, and the outside readers on the Linux side.
#pragma once
#include "platform/rtl/Win.h"
#include "copyengine/ExtFileUtils.h"
#include "platform/rtl/Threads.h"
#include <objidl.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace copytest {

// An IStream over bytes (Data) or over Size zero bytes (Data empty), as a
// device gives it: at most ChunkLimit bytes per Read when that is set, a
// failing Read from FailAt on. Counts Commit calls.
class TTestStream : public IStream {
 public:
  explicit TTestStream(std::string AData) : Data(std::move(AData)), Size(Data.size()) {}
  explicit TTestStream(uint64_t ZeroBytes) : Size(ZeroBytes), Zeros(true) {}
  virtual ~TTestStream() = default;

  std::string Data;
  uint64_t Size;
  bool Zeros = false;
  uint32_t ChunkLimit = 0;
  uint64_t FailAt = UINT64_MAX;
  std::atomic<int> Commits{0};
  uint64_t Pos = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Riid, void** Obj) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Read(void* Buffer, ULONG Count, ULONG* Got) override;
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override {
    ++Commits;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> Refs{1};
};

// A device file's record over Stream (its reference is taken), with the
// given reported size and block size.
TFileData StreamFileData(TTestStream* Stream, const std::wstring& Name, int64_t ReportedSize,
                         uint32_t BufferSize);

// Starts a copy thread (when suspended) and serves its synchronised calls
// until it is done.
template <class TCopy>
void RunToEnd(TCopy& Thread) {
  if (Thread.Suspended()) Thread.Start();
  while (!Thread.Done()) CheckSynchronize(1);
}

// Count bytes that compress a little but not much.
std::string TestData(size_t Count, uint32_t Seed = 1);

// A fixed time: 2021-03-04 05:06:07 UTC.
FILETIME FixedFileTime();
void SetLastWriteTime(const std::wstring& File, const FILETIME& Time);
FILETIME LastWriteTime(const std::wstring& File);

// The Linux path of a Windows path (Wine's own mapping).
std::string UnixPath(const std::wstring& WinPath);

// Runs check_outputs.py (beside this file) with the host's Python over Jobs
// (one job a line: fields separated by tabs) and returns its answer for each
// job, in order. The readers run on the Linux side: gzip, zcat, unzip,
// zipinfo, 7z and Python's zipfile.
std::vector<std::string> CheckOutputs(const std::vector<std::string>& Jobs, const std::wstring& WorkDir,
                                      unsigned TimeoutMs = 300000);

// Password of the encryption tests, as the encryption takes it and in hex
// for the readers.
extern const char TestPassword[];
std::string Hex(const std::string& Bytes);

}  // namespace copytest
