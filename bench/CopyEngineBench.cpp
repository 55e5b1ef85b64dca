// Copy engine speed against the host's tools and against a floor of ours,
// all in one run and on the same files:
// - a 1 GiB text-like file copied plainly by the engine (TWinCopyThread with
//   the watchdog's options and 512 KiB buffer), by `cp -p`, and by the
//   floor (ReadFile/WriteFile at 64 KiB into a file made with CREATE_NEW,
//   under the same Wine), to a new destination and over an existing one
//   (the floor replaces through a new file and MoveFileEx, as the engine);
// - 10,000 files of 1 KiB, each through its own copy thread, into an empty
//   folder and into one that holds 10,000 other entries, against `cp -p`
//   started once per file (timed on a sample), one `cp -p` for all, and the
//   floor per file;
// - the 1 GiB file and the small files as gzip and zip, against gzip -6 and
//   zip -6 (one process per file for the small files).
// The plain rows run in alternating rounds (engine, floor, host tools; the
// 1 GiB rows with each side beginning a round in turn) and
// print medians (the small files one round: tens of seconds each); ratios
// are those of the medians of the same run. Each 1 GiB copy starts after a
// sync (not timed), and prints the process's processor time beside its own:
// a copy's slow rounds here are kernel time in the reads and writes, not
// waiting and not our code ("--steps" takes the floor to the engine step by
// step).
#include "bench/BenchSupport.h"
#include "tools/testsupport/TestSupport.h"
#include "copyengine/CopyThreads.h"
#include "platform/rtl/StrConv.h"
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint64_t BigSize = 1ull << 30;
constexpr int SmallCount = 10000;
constexpr size_t SmallSize = 1024;
constexpr int BufSize = 0x80000;
constexpr DWORD FloorBlock = 64 * 1024;
constexpr int Rounds = 3;
// Rounds of the small files, and how many of them `cp -p` copies one process
// each (a process start takes 10-25 ms here; its figure is scaled to all).
constexpr int SmallRounds = 1;
constexpr int CpEachSample = 1000;
// Overwrite, attributes and time stamps, as the watchdog copies.
constexpr TCopyOptions Plain = CopyOptionBit(coOverwrite) | CopyOptionBit(coAttributes) | CopyOptionBit(coTimeStamp);
constexpr TCopyOptions Gzip = Plain | CopyOptionBit(coCompress);
constexpr TCopyOptions Zip = Gzip | CopyOptionBit(coZipCompress);

bool WriteAll(const std::wstring& File, const char* Data, size_t Size, int Times = 1) {
  HANDLE H = CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return false;
  bool Ok = true;
  for (int i = 0; i < Times && Ok; ++i) {
    DWORD N = 0;
    Ok = WriteFile(H, Data, static_cast<DWORD>(Size), &N, nullptr) && N == Size;
  }
  CloseHandle(H);
  return Ok;
}

// 64 MiB of log-like text; deflate sees no repeats across the 32 KB window.
std::string TextData() {
  static const char* const Words[] = {"backup ", "folder ", "copy ", "the ", "file\r\n", "2024-05-17 ",
                                      "error ", "device ", "of ", "and ", "C:\\Users\\", "12345 "};
  std::string Out;
  const size_t Size = 64u << 20;
  Out.reserve(Size + 32);
  uint32_t Seed = 1;
  while (Out.size() < Size) {
    Seed = Seed * 1103515245u + 12345u;
    Out += Words[(Seed >> 16) % 12];
    if ((Seed & 0xFF) == 7) Out += std::to_string(Seed);
  }
  Out.resize(Size);
  return Out;
}

// Runs one copy to its end; false when it failed.
bool Copy(const std::wstring& Source, const std::wstring& Dest, TCopyOptions Options) {
  TWinCopyThread T(Source, Dest, nullptr, Options, false, BufSize, tpNormal);
  T.WaitFor();
  if (T.ErrorCode() != 0) {
    std::printf("copy of %s failed: %d %s\n", WideToUtf8(Source).c_str(), T.ErrorCode(),
                WideToUtf8(T.SysErrorMsg()).c_str());
    return false;
  }
  return true;
}

// The floor: what Win32 calls under this Wine give for a plain copy with the
// source's last-write time. With Replace the data go to a new name that then
// replaces Dest (made as the engine makes its temporary files).
bool FloorCopy(const std::wstring& Source, const std::wstring& Dest, bool Replace, std::vector<char>& Buf) {
  const std::wstring Target = Replace ? Dest + L".floor" : Dest;
  HANDLE In = CreateFileW(Source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (In == INVALID_HANDLE_VALUE) return false;
  HANDLE Out = CreateFileW(Target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | (Replace ? FILE_FLAG_POSIX_SEMANTICS : 0), nullptr);
  bool Ok = Out != INVALID_HANDLE_VALUE;
  for (DWORD N = 0; Ok;) {
    Ok = ReadFile(In, Buf.data(), FloorBlock, &N, nullptr);
    if (!Ok || N == 0) break;
    DWORD W = 0;
    Ok = WriteFile(Out, Buf.data(), N, &W, nullptr) && W == N;
  }
  FILETIME Write;
  if (Ok) Ok = GetFileTime(In, nullptr, nullptr, &Write) && SetFileTime(Out, nullptr, nullptr, &Write);
  CloseHandle(In);
  if (Out != INVALID_HANDLE_VALUE) CloseHandle(Out);
  if (Ok && Replace) Ok = MoveFileExW(Target.c_str(), Dest.c_str(), MOVEFILE_REPLACE_EXISTING);
  return Ok;
}

// Runs a script through the host's /bin/sh and returns what it wrote to
// "$R" (empty on failure). Wine gives no handle to wait on, so the script
// renames its answer into place and we poll for it.
std::string Host(const std::wstring& Dir, const std::string& Body) {
  static int Count = 0;
  const std::wstring Result = Dir + L"\\host-" + std::to_wstring(++Count) + L".txt";
  const std::string D = testsupport::UnixPath(Dir), R = testsupport::UnixPath(Result);
  if (D.empty() || R.empty()) return {};
  const std::string Script = "cd '" + D + "' || exit 1\nt() { date +%s%N; }\nR='" + R + "'\n" + Body +
                             "\necho \"$out\" > \"$R.tmp\" && mv \"$R.tmp\" \"$R\"\n";
  const std::wstring ScriptFile = Dir + L"\\host.sh";
  if (!WriteAll(ScriptFile, Script.data(), Script.size())) return {};
  std::wstring Cmd = L"Z:\\bin\\sh \"" + Utf8ToWide(testsupport::UnixPath(ScriptFile)) + L"\"";
  STARTUPINFOW Si{};
  Si.cb = sizeof(Si);
  PROCESS_INFORMATION Pi{};
  if (!CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi)) return {};
  if (Pi.hThread) CloseHandle(Pi.hThread);
  if (Pi.hProcess) CloseHandle(Pi.hProcess);
  for (int Waited = 0; Waited < 600000; Waited += 20) {
    HANDLE H = CreateFileW(Result.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (H != INVALID_HANDLE_VALUE) {
      char Buf[512] = {};
      DWORD N = 0;
      ReadFile(H, Buf, sizeof(Buf) - 1, &N, nullptr);
      CloseHandle(H);
      DeleteFileW(Result.c_str());
      return Buf;
    }
    Sleep(20);
  }
  std::printf("the host's script gave no answer\n");
  return {};
}

// Seconds between the nanosecond stamps "t0 t1 ..." of a host script.
std::vector<double> Spans(const std::string& Stamps) {
  std::vector<long long> T;
  size_t At = 0;
  while (At < Stamps.size()) {
    size_t End;
    try {
      T.push_back(std::stoll(Stamps.substr(At), &End));
    } catch (...) {
      break;
    }
    At += End;
  }
  std::vector<double> S;
  for (size_t i = 1; i < T.size(); ++i) S.push_back((T[i] - T[i - 1]) / 1e9);
  return S;
}

// Seconds of the copies of Names from Src into Dst (folders with a trailing
// delimiter), by the engine or the floor; negative when one failed.
double EngineSmall(const std::wstring& Src, const std::wstring& Dst, const std::vector<std::wstring>& Names,
                   TCopyOptions Options, const wchar_t* Ext = L"") {
  const double S = Seconds();
  for (const std::wstring& Name : Names)
    if (!Copy(Src + Name, Dst + Name + Ext, Options)) return -1;
  return Seconds() - S;
}

double FloorSmall(const std::wstring& Src, const std::wstring& Dst, const std::vector<std::wstring>& Names,
                  bool ViaTemp) {
  std::vector<char> Buf(FloorBlock);
  const double S = Seconds();
  for (const std::wstring& Name : Names)
    if (!FloorCopy(Src + Name, Dst + Name, ViaTemp, Buf)) return -1;
  return Seconds() - S;
}

// ---- where the time of a plain copy goes ("--steps") ----

// The floor with the engine's steps added one by one: block size, a worker
// thread, a temporary name renamed over the destination, time stamps and
// attributes through the handle.
struct TFloorSteps {
  DWORD Block;
  bool Thread, Temp, Attributes;
  bool ShareAll = false;  // the source opened for others to write and delete too
  bool KeptBuffer = false;  // one buffer for all copies, not one each
  // What the engine does or could do besides: the rename with
  // MOVEFILE_WRITE_THROUGH, over an existing copy of the source (made and
  // written out before, not timed), the data flushed before the close, the
  // size set before the first write.
  bool WriteThrough = true, Replace = false, Flush = false, SizeFirst = false;
};

bool FloorStepCopy(const std::wstring& Source, const std::wstring& Dest, const TFloorSteps& Steps) {
  struct TJob {
    const std::wstring &Source, &Dest;
    const TFloorSteps& Steps;
    bool Ok = false;
  } Job{Source, Dest, Steps};
  auto Body = [](void* P) -> DWORD {
    auto& J = *static_cast<TJob*>(P);
    static std::vector<char> Kept(BufSize);
    std::vector<char> Own(J.Steps.KeptBuffer ? 0 : J.Steps.Block);
    char* Buf = J.Steps.KeptBuffer ? Kept.data() : Own.data();
    const std::wstring Target = J.Steps.Temp ? J.Dest + L".tmp" : J.Dest;
    const DWORD Share = J.Steps.ShareAll ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
    HANDLE In = CreateFileW(J.Source.c_str(), GENERIC_READ, Share, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE Out = CreateFileW(Target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_FLAG_SEQUENTIAL_SCAN | (J.Steps.Temp ? FILE_FLAG_POSIX_SEMANTICS : 0), nullptr);
    bool Ok = In != INVALID_HANDLE_VALUE && Out != INVALID_HANDLE_VALUE;
    if (Ok && J.Steps.SizeFirst) {
      FILE_END_OF_FILE_INFO Size{};
      Ok = GetFileSizeEx(In, &Size.EndOfFile) && SetFileInformationByHandle(Out, FileEndOfFileInfo, &Size, sizeof Size);
    }
    for (DWORD N = 0; Ok;) {
      Ok = ReadFile(In, Buf, J.Steps.Block, &N, nullptr);
      if (!Ok || N == 0) break;
      DWORD W = 0;
      Ok = WriteFile(Out, Buf, N, &W, nullptr) && W == N;
    }
    FILE_BASIC_INFO Info{};
    if (Ok && J.Steps.Attributes) {
      Ok = GetFileInformationByHandleEx(In, FileBasicInfo, &Info, sizeof Info);
      Info.CreationTime.QuadPart = Info.LastAccessTime.QuadPart = Info.ChangeTime.QuadPart = 0;
      Ok = Ok && SetFileInformationByHandle(Out, FileBasicInfo, &Info, sizeof Info);
    } else if (Ok) {
      FILETIME Write;
      Ok = GetFileTime(In, nullptr, nullptr, &Write) && SetFileTime(Out, nullptr, nullptr, &Write);
    }
    if (Ok && J.Steps.Flush) Ok = FlushFileBuffers(Out);
    if (In != INVALID_HANDLE_VALUE) CloseHandle(In);
    if (Out != INVALID_HANDLE_VALUE) CloseHandle(Out);
    if (Ok && J.Steps.Temp)
      Ok = MoveFileExW(Target.c_str(), J.Dest.c_str(),
                       MOVEFILE_REPLACE_EXISTING | (J.Steps.WriteThrough ? MOVEFILE_WRITE_THROUGH : 0));
    J.Ok = Ok;
    return 0;
  };
  if (!Steps.Thread) {
    Body(&Job);
    return Job.Ok;
  }
  HANDLE T = CreateThread(nullptr, 0, Body, &Job, 0, nullptr);
  if (!T) return false;
  WaitForSingleObject(T, INFINITE);
  CloseHandle(T);
  return Job.Ok;
}

// Writes out what earlier steps left in the cache (not timed): a copy that
// starts with a gigabyte of someone else's data waiting to be written pays
// for it (the engine ran first, after the source was written or the file to
// replace made, and measured 0.06 of the floor that way).
void Settle() { testsupport::RunHostShell("sync", 600000); }

// The process's processor seconds in user mode and in the kernel.
std::pair<double, double> ProcessorSeconds() {
  FILETIME Created, Exited, Kernel, User;
  GetProcessTimes(GetCurrentProcess(), &Created, &Exited, &Kernel, &User);
  auto Secs = [](const FILETIME& F) {
    return static_cast<double>((static_cast<ULONGLONG>(F.dwHighDateTime) << 32) | F.dwLowDateTime) / 1e7;
  };
  return {Secs(User), Secs(Kernel)};
}

// Rounds of each step (5 unless given) and whether only the rounds after a
// sync run.
int StepsRun(const std::wstring& Dir, const std::string& Text, int StepRounds, bool SyncedOnly) {
  const std::wstring Src = Dir + L"\\big.txt", Dest = Dir + L"\\big\\big.txt";
  if (!WriteAll(Src, Text.data(), Text.size(), static_cast<int>(BigSize / Text.size()))) return 1;
  const TFloorSteps Engine{BufSize, true, true, true, true, true};
  auto With = [](TFloorSteps S, const std::function<void(TFloorSteps&)>& Change) {
    Change(S);
    return S;
  };
  struct TStep {
    const char* Name;
    TFloorSteps Steps;
  } const Steps[] = {
      {"floor: 64 KiB blocks", {FloorBlock, false, false, false}},
      {"+ 512 KiB blocks", {BufSize, false, false, false}},
      {"64 KiB on a worker thread", {FloorBlock, true, false, false}},
      {"512 KiB on a worker thread", {BufSize, true, false, false}},
      {"+ temporary name, renamed", {BufSize, true, true, false}},
      {"+ attributes by handle", {BufSize, true, true, true}},
      {"+ source shared for all", {BufSize, true, true, true, true}},
      {"+ one buffer kept", Engine},
      {"+ rename without write-through", With(Engine, [](TFloorSteps& S) { S.WriteThrough = false; })},
      {"+ flushed before the close", With(Engine, [](TFloorSteps& S) { S.Flush = true; })},
      {"+ size set before writing", With(Engine, [](TFloorSteps& S) { S.SizeFirst = true; })},
      {"floor's replacing (64 KiB)", {FloorBlock, false, true, false, false, false, false, true}},
      {"engine's steps, replacing", With(Engine, [](TFloorSteps& S) { S.Replace = true; })},
      {"+ rename without write-through", With(Engine, [](TFloorSteps& S) { S.Replace = true, S.WriteThrough = false; })},
      {"+ size set before writing", With(Engine, [](TFloorSteps& S) { S.Replace = true, S.SizeFirst = true; })}};
  // Each copy starts with nothing waiting to be written (sync, not timed),
  // or right after the last one (its data still in the cache, as the rows
  // above run), so that the write-back of earlier copies shows apart.
  for (const bool Synced : {true, false}) {
    if (!Synced && SyncedOnly) break;
    std::vector<std::function<double()>> Runs;
    // The process's processor seconds of each copy, in the order they ran.
    std::vector<std::pair<double, double>> Cpu;
    auto Timed = [&, Synced](const std::function<bool()>& Copy, bool Replace) -> std::function<double()> {
      return [&, Synced, Copy, Replace] {
        if (Replace && !CopyFileW(Src.c_str(), Dest.c_str(), FALSE)) return -1.0;
        if (Synced || Replace) Settle();
        const auto C = ProcessorSeconds();
        const double S = Seconds();
        const bool Ok = Copy();
        const double T = Seconds() - S;
        const auto E = ProcessorSeconds();
        Cpu.push_back({E.first - C.first, E.second - C.second});
        DeleteFileW(Dest.c_str());
        return Ok ? T : -1;
      };
    };
    for (const TStep& Step : Steps)
      Runs.push_back(Timed([&, Step] { return FloorStepCopy(Src, Dest, Step.Steps); }, Step.Steps.Replace));
    Runs.push_back(Timed([&] { return Copy(Src, Dest, Plain); }, false));
    Runs.push_back(Timed([&] { return Copy(Src, Dest, Plain); }, true));
    const TAlternation A = Alternate(StepRounds, Runs);
    PrintRowHeader(Synced ? "1 GiB plain copy by steps, each after sync (ours: the step; floor: the line before; "
                            "peer: the engine)"
                          : "the same without sync before each copy");
    const size_t NewEngine = std::size(Steps), ReplacingEngine = NewEngine + 1;
    // Steps that replace compare with the engine replacing.
    auto Peer = [&](size_t i) { return i < NewEngine && !Steps[i].Steps.Replace ? NewEngine : ReplacingEngine; };
    for (size_t i = 0; i < std::size(Steps); ++i)
      PrintRow(Steps[i].Name, A.Figures[i], A.Figures[i ? i - 1 : 0], A.Figures[Peer(i)], A,
               PerSecond("MB/s", BigSize / 1e6), A.Failures[i]);
    PrintRow("engine", A.Figures[NewEngine], A.Figures[0], A.Figures[NewEngine], A,
             PerSecond("MB/s", BigSize / 1e6), A.Failures[NewEngine]);
    // Against the floor's way of replacing.
    PrintRow("engine, replacing", A.Figures[ReplacingEngine], A.Figures[NewEngine - 4],
             A.Figures[ReplacingEngine], A, PerSecond("MB/s", BigSize / 1e6), A.Failures[ReplacingEngine]);
    // A slow round that used no more processor time than a fast one waited
    // (for the disk, for other processes' write-back), it did not work.
    std::printf("seconds of each round (processor seconds of the process: user/kernel)\n");
    for (size_t i = 0; i < A.Figures.size(); ++i) {
      std::printf("  %-32s", i < NewEngine ? Steps[i].Name : i == NewEngine ? "engine" : "engine, replacing");
      for (size_t r = 0; r < A.Figures[i].size(); ++r)
        std::printf(" %5.2f (%4.2f/%4.2f)", A.Figures[i][r], Cpu[r * A.Figures.size() + i].first,
                    Cpu[r * A.Figures.size() + i].second);
      std::printf("\n");
    }
  }
  return 0;
}

// ---- stack depth of copy bodies ("--stack") ----

constexpr uint64_t StackFill = 0x5AC3A5C35AC3A5C3ull;

// Calls Step for each readable committed span of the current thread's stack
// below Limit.
template <class F>
void ForStackSpans(const uint8_t* Limit, F Step) {
  MEMORY_BASIC_INFORMATION M{};
  VirtualQuery(Limit, &M, sizeof(M));
  for (auto* P = static_cast<uint8_t*>(M.AllocationBase); P < Limit;) {
    MEMORY_BASIC_INFORMATION R{};
    if (!VirtualQuery(P, &R, sizeof(R))) break;
    auto* End = std::min(const_cast<uint8_t*>(Limit), static_cast<uint8_t*>(R.BaseAddress) + R.RegionSize);
    if (R.State == MEM_COMMIT && (R.Protect & PAGE_READWRITE) && !(R.Protect & PAGE_GUARD)) Step(P, End);
    P = End;
  }
}

// Fills the committed stack below this frame (less a margin for the fill's
// own calls) with a pattern.
__attribute__((noinline)) void FillStackBelow() {
  volatile int Local = 0;
  const auto* Limit = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&Local) - 4096);
  ForStackSpans(Limit, [](uint8_t* P, uint8_t* End) {
    for (auto* Q = reinterpret_cast<uint64_t*>(P); Q < reinterpret_cast<uint64_t*>(End); ++Q) *Q = StackFill;
  });
}

// The deepest the stack has been since the fill, measured from its top:
// the lowest word that no longer holds the pattern (pages committed since
// then hold zeros and count as used).
size_t StackUsed() {
  MEMORY_BASIC_INFORMATION M{};
  volatile int Local = 0;
  const auto* Here = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&Local));
  VirtualQuery(Here, &M, sizeof(M));
  const auto* Top = static_cast<const uint8_t*>(M.BaseAddress) + M.RegionSize;
  const uint8_t* Lowest = nullptr;
  ForStackSpans(Here, [&](uint8_t* P, uint8_t* End) {
    if (Lowest) return;
    for (auto* Q = reinterpret_cast<const uint64_t*>(P); Q < reinterpret_cast<const uint64_t*>(End); ++Q)
      if (*Q != StackFill) {
        Lowest = reinterpret_cast<const uint8_t*>(Q);
        return;
      }
  });
  return Lowest ? static_cast<size_t>(Top - Lowest) : 0;
}

class TStackProbe : public TWinCopyThread {
 public:
  using TWinCopyThread::TWinCopyThread;
  ~TStackProbe() override { StopAndWait(); }
  size_t Used = 0;

 protected:
  void Execute() override {
    FillStackBelow();
    TWinCopyThread::Execute();
    Used = StackUsed();
  }
};

// The probe's own check: a body on a worker that touches a known depth.
__attribute__((noinline)) void TouchStack(size_t Bytes) {
  auto* A = static_cast<volatile uint8_t*>(__builtin_alloca(Bytes));
  for (size_t i = 0; i < Bytes; i += 64) A[i] = 1;
}

class TTouchProbe : public TThread {
 public:
  explicit TTouchProbe(size_t ABytes) : TThread(true, thWorker), Bytes(ABytes) {}
  ~TTouchProbe() override {
    Terminate();
    if (!Suspended()) WaitFor();
  }
  size_t Bytes;
  size_t Used = 0;

 protected:
  void Execute() override {
    FillStackBelow();
    TouchStack(Bytes);
    Used = StackUsed();
  }
};

// The stack a body of this kind used on its worker; 0 when the copy failed.
size_t ProbeStack(const std::wstring& Source, const std::wstring& Dest, TEncryption* Enc, TCopyOptions Options,
                  bool Shell) {
  TStackProbe T(Source, Dest, Enc, Options, true, BufSize, tpNormal);
  if (Shell) T.SetShellCopy(ShellCopyBit(scmCopy) | ShellCopyBit(scmQuiet));
  T.Start();
  T.WaitFor();
  if (T.ErrorCode() != 0) std::printf("probe copy failed: %d %s\n", T.ErrorCode(), WideToUtf8(T.SysErrorMsg()).c_str());
  return T.ErrorCode() == 0 ? T.Used : 0;
}

int StackRun(const std::wstring& Dir, const std::string& Text) {
  const std::wstring Src = Dir + L"\\src.txt";
  if (!WriteAll(Src, Text.data(), 3 * 1024 * 1024)) return 1;
  TEncryption Enc("stack probe password", 3, BufSize);
  const TCopyOptions V = CopyOptionBit(coVerify);
  const struct {
    const char* Name;
    TCopyOptions Options;
    bool Encrypted, Shell;
  } Kinds[] = {{"plain", Plain, false, false},
               {"plain, verified", Plain | V, false, false},
               {"gzip, verified", Gzip | V, false, false},
               {"zip, verified", Zip | V, false, false},
               {"encrypted, verified", Plain | V, true, false},
               {"gzip encrypted, verified", Gzip | V, true, false},
               {"zip encrypted, verified", Zip | V, true, false},
               {"shell copy, verified", Plain | V, false, true}};
  std::printf("Deepest stack of a copy body on its worker, from the stack's top (3 MiB source)\n");
  for (size_t Bytes : {size_t{16 * 1024}, size_t{64 * 1024}}) {
    TTouchProbe T(Bytes);
    T.Start();
    T.WaitFor();
    std::printf("  %-26s %6.1f KiB\n", ("check: a body of " + std::to_string(Bytes / 1024) + " KiB").c_str(),
                T.Used / 1024.0);
  }
  int N = 0;
  for (const auto& K : Kinds) {
    size_t Most = 0;
    // Each kind three times: a worker that ran other bodies before too.
    for (int i = 0; i < 3; ++i)
      Most = std::max(Most, ProbeStack(Src, Dir + L"\\stack" + std::to_wstring(++N), K.Encrypted ? &Enc : nullptr,
                                       K.Options, K.Shell));
    std::printf("  %-26s %6.1f KiB\n", K.Name, Most / 1024.0);
  }
  return 0;
}

void RemoveFolder(const std::wstring& Dir) {
  // The host removes it faster than Wine would, file by file.
  Host(Dir + L"\\..", "rm -rf '" + testsupport::UnixPath(Dir) + "'; out=ok");
}

}  // namespace

// "--engine-only": no figures of the host's tools or the floor; "--big-only":
// the 1 GiB file only (shorter runs, for comparing two builds); "--big-plain":
// the plain rows of the 1 GiB file only, with the floor and cp -p;
// "--small-only": the plain small-file rows only; "--steps [rounds [synced]]":
// the plain copy of the 1 GiB file by steps from the floor to the engine, new
// and replacing ("synced": only the rounds after a sync); "--stack": the
// deepest stack of each kind of copy body, nothing else.
int main(int argc, char** argv) {
  // Each figure as it comes, so that a run cut short still shows some.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string Arg = argc > 1 ? argv[1] : "";
  // "--big-plain": the 1 GiB plain rows with the floor and cp -p.
  const bool BigPlain = Arg == "--big-plain";
  const bool BigOnly = Arg == "--big-only" || BigPlain;
  const bool EngineOnly = (BigOnly && !BigPlain) || Arg == "--engine-only";
  const bool SmallOnly = Arg == "--small-only";
  wchar_t Temp[MAX_PATH];
  GetTempPathW(MAX_PATH, Temp);
  const std::wstring Dir = std::wstring(Temp) + L"copybench-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(Dir.c_str(), nullptr);
  for (const wchar_t* Sub : {L"\\small", L"\\big", L"\\gz", L"\\zip"}) CreateDirectoryW((Dir + Sub).c_str(), nullptr);

  const std::string Text = TextData();
  if (Arg == "--steps") {
    const int StepRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int R = StepsRun(Dir, Text, StepRounds, argc > 3 && std::string(argv[3]) == "synced");
    RemoveFolder(Dir);
    return R;
  }
  if (Arg == "--stack") {
    const int R = StackRun(Dir, Text);
    RemoveFolder(Dir);
    return R;
  }
  const std::wstring Big = Dir + L"\\big.txt";
  if (!SmallOnly && !WriteAll(Big, Text.data(), Text.size(), static_cast<int>(BigSize / Text.size()))) {
    std::printf("cannot write the test file\n");
    return 1;
  }
  std::vector<std::wstring> SmallNames;
  if (!BigOnly) {
    for (int i = 0; i < SmallCount; ++i) {
      SmallNames.push_back(L"f" + std::to_wstring(10000 + i) + L".txt");
      WriteAll(Dir + L"\\small\\" + SmallNames.back(), Text.data() + i * 4099, SmallSize);
    }
  }
  const std::wstring SmallDir = Dir + L"\\small\\";
  bool Ok = true;

  // ---- plain copies, alternating rounds (engine, floor, cp -p) ----
  enum { BigNew, BigReplace, BigKinds };
  enum { Empty, Crowded, FolderKinds };
  const char* BigNames[BigKinds] = {"1 GiB, new destination", "1 GiB, replacing one"};
  const char* FolderNames[FolderKinds] = {"10,000 x 1 KiB, empty folder", "10,000 x 1 KiB, 10,000 entries"};
  TAlternation BigRows[BigKinds], SmallRows[FolderKinds];
  std::vector<double> SmCpEach[FolderKinds];
  std::vector<char> FloorBuf(FloorBlock);
  const std::wstring BigDest = Dir + L"\\big\\big.txt";
  auto Failed = [&Ok](double S) {
    Ok = Ok && S >= 0;
    return S;
  };
  for (int Kind = BigNew; Kind < BigKinds && Ok && !SmallOnly; ++Kind) {
    const bool Replace = Kind == BigReplace;
    const char* Name = BigNames[Kind];
    // Rounds of each side (the sides begin the rounds in turn).
    int Round[3] = {};
    // A copy of the source to replace, written out before the timed copy.
    auto Prepare = [&] { return !Replace || CopyFileW(Big.c_str(), BigDest.c_str(), FALSE); };
    auto Engine = [&]() -> double {
      ++Round[0];
      if (!Ok || !Prepare()) return Failed(-1);
      Settle();
      const auto C = ProcessorSeconds();
      const double S = Seconds();
      if (!Copy(Big, BigDest, Plain)) return Failed(-1);
      const double T = Seconds() - S;
      const auto E = ProcessorSeconds();
      std::printf("round %d, %s: engine %.2f s (processor %.2f s user, %.2f s kernel)\n", Round[0], Name, T,
                  E.first - C.first, E.second - C.second);
      DeleteFileW(BigDest.c_str());
      return T;
    };
    auto Floor = [&]() -> double {
      ++Round[1];
      if (!Ok || !Prepare()) return Failed(-1);
      Settle();
      const auto C = ProcessorSeconds();
      const double S = Seconds();
      const bool Done = FloorCopy(Big, BigDest, Replace, FloorBuf);
      const double T = Seconds() - S;
      const auto E = ProcessorSeconds();
      if (!Done) std::printf("the floor copy failed: %lu\n", GetLastError());
      DeleteFileW(BigDest.c_str());
      std::printf("round %d, %s: floor %.2f s (processor %.2f s user, %.2f s kernel)\n", Round[1], Name, T,
                  E.first - C.first, E.second - C.second);
      return Failed(Done ? T : -1);
    };
    // cp -p onto a new name, or over a copy made just before.
    auto Cp = [&]() -> double {
      ++Round[2];
      if (!Ok) return -1;
      const std::string Prep = Replace ? "cp big.txt big/cp.txt; sync\n" : "rm -f big/cp.txt; sync\n";
      const std::vector<double> T =
          Spans(Host(Dir, Prep + "t0=$(t); cp -p big.txt big/cp.txt; t1=$(t)\nrm -f big/cp.txt; out=\"$t0 $t1\""));
      if (T.size() != 1) return -1;
      std::printf("round %d, %s: cp -p %.2f s\n", Round[2], Name, T[0]);
      return T[0];
    };
    // Each side begins a round in turn: the first after the preparation.
    BigRows[Kind] = Alternate(Rounds,
                              {Engine, EngineOnly ? nullptr : std::function<double()>(Floor),
                               EngineOnly ? nullptr : std::function<double()>(Cp)},
                              0, true);
    DeleteFileW(BigDest.c_str());
  }
  for (int Kind = Empty; Kind < FolderKinds && Ok && !BigOnly; ++Kind) {
    const char* Name = FolderNames[Kind];
    int Round = 0;
    // Fresh folders each round; the crowded ones hold 10,000 other files first.
    auto Engine = [&]() -> double {
      ++Round;
      const std::string Fill = Kind == Crowded ? "(cd \"$d\" && seq 10000 19999 | sed 's/^/g/' | xargs touch)\n" : "";
      Host(Dir, "for d in engine floor floortmp cpeach cpall; do rm -rf \"$d\"; mkdir \"$d\"\n" + Fill + "done; out=ok");
      const double E = Failed(EngineSmall(SmallDir, Dir + L"\\engine\\", SmallNames, Plain));
      std::printf("round %d, %s: engine %.2f s\n", Round, Name, E);
      return E;
    };
    auto Floor = [&]() -> double {
      if (!Ok) return -1;
      const double F = FloorSmall(SmallDir, Dir + L"\\floor\\", SmallNames, false);
      std::printf("round %d, %s: floor %.2f s\n", Round, Name, F);
      return F;
    };
    // One cp -p for all the files; beside it, cp -p once per file (timed on
    // a sample and scaled to all), printed apart.
    auto Cp = [&]() -> double {
      if (!Ok) return -1;
      const std::vector<double> T = Spans(Host(Dir,
                                               "cd small\n"
                                               "t0=$(t); for f in $(ls | head -n " + std::to_string(CpEachSample) +
                                                   "); do cp -p \"$f\" ../cpeach/; done\n"
                                               "t1=$(t); cp -p * ../cpall/\n"
                                               "t2=$(t); out=\"$t0 $t1 $t2\""));
      if (T.size() != 2) return -1;
      SmCpEach[Kind].push_back(T[0] * SmallCount / CpEachSample);
      std::printf("round %d, %s: cp -p each %.2f s (of %d), one cp -p %.2f s\n", Round, Name, T[0], CpEachSample,
                  T[1]);
      return T[1];
    };
    // The floor through a temporary name and MoveFileEx, as the engine replaces.
    auto FloorTemp = [&]() -> double {
      if (!Ok) return -1;
      return FloorSmall(SmallDir, Dir + L"\\floortmp\\", SmallNames, true);
    };
    SmallRows[Kind] = Alternate(SmallRounds, {Engine, EngineOnly ? nullptr : std::function<double()>(Floor),
                                              EngineOnly ? nullptr : std::function<double()>(Cp),
                                              EngineOnly ? nullptr : std::function<double()>(FloorTemp)});
  }

  // ---- gzip and zip ----
  double GzEngine[2] = {}, ZipEngine[2] = {}, GzTool[2] = {}, ZipTool[2] = {};
  if (Ok && !SmallOnly && !BigPlain) {
    double S = Seconds();
    Ok = Copy(Big, Dir + L"\\gz\\big.txt.gz", Gzip);
    GzEngine[0] = Seconds() - S;
    S = Seconds();
    Ok = Ok && Copy(Big, Dir + L"\\zip\\big.txt.zip", Zip);
    ZipEngine[0] = Seconds() - S;
  }
  if (Ok && !BigOnly && !SmallOnly) {
    GzEngine[1] = EngineSmall(SmallDir, Dir + L"\\gz\\", SmallNames, Gzip, L".gz");
    ZipEngine[1] = EngineSmall(SmallDir, Dir + L"\\zip\\", SmallNames, Zip, L".zip");
    Ok = GzEngine[1] >= 0 && ZipEngine[1] >= 0;
  }
  if (Ok && !EngineOnly && !SmallOnly && !BigPlain) {
    const std::vector<double> T = Spans(Host(Dir,
                                             "mkdir -p tool/gz tool/zip\n"
                                             "t0=$(t); gzip -6 -c big.txt > tool/gz/big.txt.gz\n"
                                             "t1=$(t); zip -6 -q -j tool/zip/big.txt.zip big.txt\n"
                                             "t2=$(t); cd small\n"
                                             "for f in *; do gzip -6 -c \"$f\" > ../tool/gz/\"$f\".gz; done\n"
                                             "t3=$(t); for f in *; do zip -6 -q -j ../tool/zip/\"$f\".zip \"$f\"; done\n"
                                             "t4=$(t); out=\"$t0 $t1 $t2 $t3 $t4\""));
    if (T.size() == 4) {
      GzTool[0] = T[0];
      ZipTool[0] = T[1];
      GzTool[1] = T[2];
      ZipTool[1] = T[3];
    }
  }

  RemoveFolder(Dir);
  if (!Ok) return 1;

  auto Rate = [](double Secs) { return Secs > 0 ? BigSize / 1e6 / Secs : 0.0; };
  auto Ratio = [](double A, double B) { return A > 0 && B > 0 ? B / A : 0.0; };  // of speeds, from seconds
  PrintRowHeader("Copy engine, plain (TWinCopyThread, 512 KiB buffer, the watchdog's options); floor: "
                 "ReadFile/WriteFile of 64 KiB blocks; peer: cp -p");
  for (int k = 0; k < BigKinds && !SmallOnly; ++k) {
    const auto& F = BigRows[k].Figures;
    PrintRow(BigNames[k], F[0], F[1], F[2], BigRows[k], PerSecond("MB/s", BigSize / 1e6));
  }
  for (int k = 0; k < FolderKinds && !BigOnly; ++k) {
    const auto& F = SmallRows[k].Figures;
    PrintRow(FolderNames[k], F[0], F[1], F[2], SmallRows[k], PerSecond("f/s", SmallCount));
    PrintRow(std::string(FolderNames[k]) + " (2)", F[0], F[3], SmCpEach[k], SmallRows[k], PerSecond("f/s", SmallCount));
  }
  if (!BigOnly)
    std::printf("(2): floor through a temporary name and MoveFileEx, peer cp -p started once per file\n");
  if (SmallOnly || BigPlain) return 0;
  std::printf("Compressed (one run)                 engine        tool   engine/tool\n");
  std::printf("  1 GiB, gzip / gzip -6 (MB/s)  %12.1f %12.1f %12.2f\n", Rate(GzEngine[0]), Rate(GzTool[0]),
              Ratio(GzEngine[0], GzTool[0]));
  std::printf("  1 GiB, zip / zip -6 (MB/s)    %12.1f %12.1f %12.2f\n", Rate(ZipEngine[0]), Rate(ZipTool[0]),
              Ratio(ZipEngine[0], ZipTool[0]));
  if (!BigOnly) {
    auto Fps = [](double Secs) { return Secs > 0 ? SmallCount / Secs : 0.0; };
    std::printf("  1 KiB, gzip / gzip -6 (f/s)   %12.0f %12.0f %12.2f\n", Fps(GzEngine[1]), Fps(GzTool[1]),
                Ratio(GzEngine[1], GzTool[1]));
    std::printf("  1 KiB, zip / zip -6 (f/s)     %12.0f %12.0f %12.2f\n", Fps(ZipEngine[1]), Fps(ZipTool[1]),
                Ratio(ZipEngine[1], ZipTool[1]));
  }
  if (EngineOnly) std::printf("(engine only: no figures of the floor or the host's tools)\n");
  return 0;
}
