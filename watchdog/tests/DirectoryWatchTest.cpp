#include "watchdog/DirectoryWatch.h"
#include "tools/testsupport/Skips.h"
#include "tools/testsupport/TestSupport.h"
#include "watchdog/tests/LiveAllocations.h"
#include <gtest/gtest.h>
#include <tlhelp32.h>
#include <cstring>
#include <functional>
#include <set>

using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// ---- crafted change buffers ----

struct Record {
  DWORD action;
  std::wstring name;
};

// Records packed as the system packs them, each at a DWORD boundary.
// Records packed at DWORD boundaries as Windows does, or right after each
// other as Wine does.
std::vector<DWORD> Pack(const std::vector<Record>& Records, bool Padded = true) {
  std::vector<uint8_t> bytes;
  auto add = [&](const void* Data, size_t Size) {
    const auto* p = static_cast<const uint8_t*>(Data);
    bytes.insert(bytes.end(), p, p + Size);
  };
  for (size_t i = 0; i < Records.size(); ++i) {
    DWORD nameBytes = static_cast<DWORD>(Records[i].name.size() * 2);
    DWORD size = Padded ? (12 + nameBytes + 3) & ~3u : 12 + nameBytes;
    DWORD next = i + 1 < Records.size() ? size : 0;
    add(&next, 4);
    add(&Records[i].action, 4);
    add(&nameBytes, 4);
    add(Records[i].name.data(), nameBytes);
    if (Padded) bytes.resize((bytes.size() + 3) & ~size_t(3));
  }
  bytes.resize((bytes.size() + 3) & ~size_t(3));
  std::vector<DWORD> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

void SetDword(std::vector<DWORD>& Buffer, size_t ByteOffset, DWORD Value) {
  std::memcpy(reinterpret_cast<uint8_t*>(Buffer.data()) + ByteOffset, &Value, 4);
}

std::vector<Record> Walk(const std::vector<DWORD>& Buffer, size_t Bytes, TChangeBufferResult& Result) {
  std::vector<Record> got;
  Result = WalkChangeBuffer(Buffer.data(), Bytes, [&](DWORD Action, std::wstring_view Name) {
    got.push_back({Action, std::wstring(Name)});
  });
  return got;
}

bool operator==(const Record& a, const Record& b) { return a.action == b.action && a.name == b.name; }

// ---- pumping the window ----

// Runs the thread's messages until Done or about ten seconds have passed.
bool PumpUntil(const std::function<bool()>& Done, DWORD MaxMs = 10000) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (Done()) return true;
    if (GetTickCount() - start > MaxMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void PumpFor(DWORD Ms) {
  PumpUntil([] { return false; }, Ms);
}

struct Event {
  int id;
  TWatchAction action;
  std::wstring name;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << e.action << ' ' << testing::PrintToString(e.name);
}

// Records what a watch reports.
struct Recorder {
  std::vector<Event> events;
  std::vector<std::pair<int, std::wstring>> errors;
  int changes = 0;

  void Attach(TDirectoryWatch& W) {
    W.OnNotify = [this](TDirectoryWatch*, int Id, TWatchAction A, const std::wstring& N) {
      events.push_back({Id, A, N});
    };
    W.OnError = [this](TDirectoryWatch*, int Code, const std::wstring& Text) { errors.push_back({Code, Text}); };
    W.OnChange = [this](TDirectoryWatch*) { ++changes; };
  }
  // Index of the first event (from From on) with this action and name, or -1.
  int Find(TWatchAction A, const std::wstring& Name, size_t From = 0) const {
    for (size_t i = From; i < events.size(); ++i)
      if (events[i].action == A && AnsiSameText(events[i].name, Name)) return static_cast<int>(i);
    return -1;
  }
  bool WaitFor(TWatchAction A, const std::wstring& Name) {
    return PumpUntil([&] { return Find(A, Name) >= 0; });
  }
  std::string Dump() const { return testing::PrintToString(events) + " errors " + testing::PrintToString(errors); }
};

// True when nobody else has the folder open (our watch opened it with
// sharing, an exclusive open fails while that handle lives).
bool FolderReleased(const std::wstring& Folder) {
  HANDLE h = CreateFileW(Folder.c_str(), FILE_LIST_DIRECTORY, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::set<DWORD> ThreadsOfThisProcess() {
  std::set<DWORD> ids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
    if (te.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(te.th32ThreadID);
  CloseHandle(snap);
  return ids;
}

// Suspends the one thread that is not among Others; returns a handle to
// resume it with, or null.
HANDLE SuspendNewThread(const std::set<DWORD>& Others) {
  std::vector<DWORD> added;
  for (DWORD id : ThreadsOfThisProcess())
    if (!Others.count(id)) added.push_back(id);
  if (added.size() != 1) return nullptr;
  HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, added[0]);
  if (thread && SuspendThread(thread) == static_cast<DWORD>(-1)) {
    CloseHandle(thread);
    thread = nullptr;
  }
  return thread;
}

// Under Wine: the Unix path of a Windows path, else empty.
// Runs a shell command as a Linux process and waits for it.
bool RunShell(const std::string& Script) { return testsupport::RunHostShell(Script, 30000) == 0; }

// Create, modify, rename and delete in the folder and in a subfolder, by
// Make (one step at a time), checking each report. The subfolder is made
// while the watch runs: Wine (8) reports changes only in subfolders that
// were made after the request was issued.
void ExpectChangesReported(Recorder& Rec,
                           const std::function<void(const std::wstring& Step, const std::wstring& Rel)>& Make) {
  Make(L"mkdir", L"sub");
  ASSERT_TRUE(Rec.WaitFor(waAdded, L"sub")) << Rec.Dump();
  Rec.events.clear();
  for (std::wstring prefix : {L"", L"sub\\"}) {
    SCOPED_TRACE(testing::PrintToString(prefix));
    Make(L"create", prefix + L"a.txt");
    ASSERT_TRUE(Rec.WaitFor(waAdded, prefix + L"a.txt")) << Rec.Dump();
    Make(L"modify", prefix + L"a.txt");
    ASSERT_TRUE(Rec.WaitFor(waModified, prefix + L"a.txt")) << Rec.Dump();
    Make(L"rename", prefix + L"a.txt");
    ASSERT_TRUE(Rec.WaitFor(waRenamedNew, prefix + L"b.txt")) << Rec.Dump();
    int old = Rec.Find(waRenamedOld, prefix + L"a.txt");
    ASSERT_GE(old, 0) << Rec.Dump();
    // the new name follows the old one at once
    ASSERT_LT(static_cast<size_t>(old + 1), Rec.events.size());
    EXPECT_EQ(Rec.events[old + 1].action, waRenamedNew);
    EXPECT_TRUE(AnsiSameText(Rec.events[old + 1].name, prefix + L"b.txt"));
    Make(L"delete", prefix + L"b.txt");
    ASSERT_TRUE(Rec.WaitFor(waRemoved, prefix + L"b.txt")) << Rec.Dump();
    Rec.events.clear();
  }
}

}  // namespace

TEST(DirectoryWatch, WalksChangeBuffers) {
  const std::vector<Record> three = {{FILE_ACTION_ADDED, L"a.txt"},
                                     {FILE_ACTION_RENAMED_OLD_NAME, L"sub\\long name \u00e9.txt"},
                                     {FILE_ACTION_RENAMED_NEW_NAME, L"b"}};
  std::vector<DWORD> buf = Pack(three);
  size_t bytes = buf.size() * 4;
  TChangeBufferResult r;

  EXPECT_EQ(Walk(buf, bytes, r), three);
  EXPECT_EQ(r, cbRecords);
  std::vector<DWORD> unpadded = Pack(three, false);
  EXPECT_EQ(Walk(unpadded, unpadded.size() * 4, r), three);
  EXPECT_EQ(r, cbRecords);
  // a NextEntryOffset of 0 ends the walk whatever follows
  std::vector<DWORD> one = Pack({three[0]});
  one.resize(one.size() + 16, 0xFFFFFFFF);
  EXPECT_EQ(Walk(one, one.size() * 4, r), std::vector<Record>{three[0]});
  EXPECT_EQ(r, cbRecords);
  // no bytes: the system dropped the changes
  EXPECT_TRUE(Walk(buf, 0, r).empty());
  EXPECT_EQ(r, cbOverflow);

  // records that reach past the bytes: the ones before are kept
  struct Bad {
    const char* what;
    size_t offset;  // byte to overwrite in the second record's header (-1: none)
    DWORD value;
    size_t bytes;
  };
  size_t second = (12 + three[0].name.size() * 2 + 3) & ~size_t(3);
  const Bad bad[] = {
      {"name longer than the bytes", second + 8, 4000, bytes},
      {"odd name length", second + 8, 3, bytes},
      {"next offset past the end", second, 4000, bytes},
      {"odd next offset", second, 41, bytes},
      {"next offset inside the record", second, 12, bytes},
      {"header cut off", size_t(-1), 0, second + 8},
  };
  for (const auto& b : bad) {
    std::vector<DWORD> copy = buf;
    if (b.offset != size_t(-1)) SetDword(copy, b.offset, b.value);
    std::vector<Record> got = Walk(copy, b.bytes, r);
    EXPECT_EQ(r, cbMalformed) << b.what;
    ASSERT_GE(got.size(), 1u) << b.what;
    EXPECT_EQ(got[0], three[0]) << b.what;
    EXPECT_LE(got.size(), 2u) << b.what;
  }
  EXPECT_EQ(NotifyFilter(TWatchOptions::FromBits(0xFF)), 0x17Fu);
  EXPECT_EQ(NotifyFilter({woFileName, woLastWrite, woSecurity}), 0x111u);
}

TEST(DirectoryWatch, PostedTextIsFreedWhenThePostFails) {
  HWND wnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(wnd);
  long before = LiveAllocations();
  ASSERT_TRUE(PostText(wnd, WM_DIRWATCH_NOTIFY, FILE_ACTION_ADDED, L"x.txt"));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, wnd, WM_DIRWATCH_NOTIFY, WM_DIRWATCH_NOTIFY, PM_REMOVE));
  EXPECT_STREQ(reinterpret_cast<const wchar_t*>(msg.lParam), L"x.txt");
  EXPECT_EQ(LiveAllocations(), before + 1);
  FreePostedText(msg.lParam);
  EXPECT_EQ(LiveAllocations(), before);

  DestroyWindow(wnd);
  EXPECT_FALSE(PostText(wnd, WM_DIRWATCH_NOTIFY, FILE_ACTION_ADDED, L"y.txt"));
  EXPECT_EQ(LiveAllocations(), before);
}

TEST(DirectoryWatch, ReportsChangesMadeInsideWine) {
  TempDir dir;
  TDirectoryWatch watch(7);
  Recorder rec;
  rec.Attach(watch);
  watch.SetDirectory(dir.Path());
  watch.Start();
  ExpectChangesReported(rec, [&](const std::wstring& Step, const std::wstring& Rel) {
    if (Step == L"mkdir") {
      ASSERT_TRUE(CreateDirectoryW((dir / Rel).c_str(), nullptr));
      return;
    }
    std::wstring renamed = dir / (Rel.substr(0, Rel.size() - 5) + L"b.txt");
    if (Step == L"create") WriteBytes(dir / Rel, "one");
    if (Step == L"modify") WriteBytes(dir / Rel, "two, longer");
    if (Step == L"rename") {
      ASSERT_TRUE(MoveFileW((dir / Rel).c_str(), renamed.c_str()));
    }
    if (Step == L"delete") {
      ASSERT_TRUE(DeleteFileW((dir / Rel).c_str()));
    }
  });
  watch.Stop();
  EXPECT_TRUE(rec.errors.empty());
}

TEST(DirectoryWatch, ReportsChangesMadeFromLinux) {
  TempDir dir;
  std::string unixDir = testsupport::UnixPath(dir.Path());
  if (!testsupport::UnderWine()) SUITE_SKIP(WindowsBehavesOtherwise) << "; changes made from Linux";
  ASSERT_FALSE(unixDir.empty());
  TDirectoryWatch watch(8);
  Recorder rec;
  rec.Attach(watch);
  watch.SetDirectory(dir.Path());
  watch.Start();
  ExpectChangesReported(rec, [&](const std::wstring& Step, const std::wstring& Rel) {
    std::string rel(Rel.begin(), Rel.end());
    for (char& c : rel)
      if (c == '\\') c = '/';
    std::string path = "'" + unixDir + "/" + rel + "'";
    std::string script;
    if (Step == L"mkdir") script = "mkdir " + path;
    if (Step == L"create") script = "echo one > " + path;
    if (Step == L"modify") script = "echo two >> " + path;
    if (Step == L"rename") script = "mv " + path + " '" + unixDir + "/" + rel.substr(0, rel.size() - 5) + "b.txt'";
    if (Step == L"delete") script = "rm " + path;
    ASSERT_TRUE(RunShell(script)) << script;
  });
  EXPECT_TRUE(rec.errors.empty());
}

TEST(DirectoryWatch, SettersRestartOnlyOnRealChanges) {
  TempDir dir;
  TDirectoryWatch watch(1);
  Recorder rec;
  rec.Attach(watch);
  watch.SetDirectory(dir.Path());
  EXPECT_EQ(rec.changes, 1);
  watch.Start();
  ASSERT_TRUE(watch.Running());
  rec.changes = 0;

  // the same folder in other case and with blanks around, unchanged options
  watch.SetDirectory(L"  " + AnsiUpperCase(dir.Path()) + L"\t");
  watch.SetWatchSubTree(true);
  watch.SetWatchOptions(TWatchOptions::FromBits(0xFF));
  watch.SetWatchActions(TWatchActions::FromBits(31));
  EXPECT_EQ(rec.changes, 0);
  EXPECT_EQ(watch.Directory(), dir.Path());

  // an option change restarts the thread: Stop, Start and the setter report;
  // the new thread watches with the new options
  watch.SetWatchOptions({woFileName, woDirName});
  EXPECT_EQ(rec.changes, 3);
  EXPECT_TRUE(watch.Running());
  ASSERT_TRUE(CreateDirectoryW((dir / L"sub").c_str(), nullptr));
  WriteBytes(dir / L"sub\\x.txt", "x");
  WriteBytes(dir / L"sub\\x.txt", "longer");
  ASSERT_TRUE(rec.WaitFor(waAdded, L"sub\\x.txt")) << rec.Dump();
  PumpFor(200);
  EXPECT_EQ(rec.Find(waModified, L"sub\\x.txt"), -1) << rec.Dump();

  // without the sub-tree, changes below are no longer reported
  watch.SetWatchSubTree(false);
  EXPECT_EQ(rec.changes, 6);
  rec.events.clear();
  ASSERT_TRUE(CreateDirectoryW((dir / L"sub2").c_str(), nullptr));
  WriteBytes(dir / L"sub2\\y.txt", "y");
  WriteBytes(dir / L"z.txt", "z");
  ASSERT_TRUE(rec.WaitFor(waAdded, L"z.txt")) << rec.Dump();
  PumpFor(200);
  EXPECT_GE(rec.Find(waAdded, L"sub2"), 0) << rec.Dump();
  EXPECT_EQ(rec.Find(waAdded, L"sub2\\y.txt"), -1) << rec.Dump();

  // actions outside WatchActions are not passed on
  watch.SetWatchActions({waRemoved});
  rec.events.clear();
  ASSERT_TRUE(DeleteFileW((dir / L"z.txt").c_str()));
  WriteBytes(dir / L"w.txt", "w");
  ASSERT_TRUE(DeleteFileW((dir / L"w.txt").c_str()));
  ASSERT_TRUE(rec.WaitFor(waRemoved, L"w.txt")) << rec.Dump();
  for (const Event& e : rec.events) EXPECT_EQ(e.action, waRemoved) << rec.Dump();

  // a restart onto a folder that is not there leaves the watch stopped
  rec.changes = 0;
  EXPECT_THROW(watch.SetDirectory(dir / L"missing"), EInOutError);
  EXPECT_FALSE(watch.Running());
  EXPECT_EQ(rec.changes, 1);
  EXPECT_TRUE(rec.errors.empty());
}

TEST(DirectoryWatch, StartFailures) {
  TDirectoryWatch watch(1);
  try {
    watch.Start();
    ADD_FAILURE() << "started without a folder";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, L"Please specify a directory to watch");
  }
  TempDir dir;
  std::wstring missing = dir / L"missing";
  watch.SetDirectory(missing);
  try {
    watch.Start();
    ADD_FAILURE() << "started on a missing folder";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(e.Message, L"Error trying to create file handle for \"" + missing + L"\". Error code: 2");
  }
  EXPECT_FALSE(watch.Running());
  watch.SetDirectory(dir.Path());
  watch.Start();
  EXPECT_TRUE(watch.Running());
}

TEST(DirectoryWatch, StoppingWithAPendingRequestLeaksNothing) {
  TempDir dir;
  {  // first use creates what lives for the whole process (the thread runtime's window)
    TDirectoryWatch warm(0);
    warm.SetDirectory(dir.Path());
    warm.Start();
    warm.Stop();
  }
  long before = LiveAllocations();
  {
    TDirectoryWatch watch(1);
    watch.SetDirectory(dir.Path());
    for (int i = 0; i < 20; ++i) {
      watch.Start();
      if (i % 4 == 1) {
        // reports are posted but nobody receives them before the watch goes
        WriteBytes(dir / (L"f" + std::to_wstring(i)), "x");
        Sleep(100);
      }
      watch.Stop();
      EXPECT_TRUE(FolderReleased(dir.Path())) << i;
    }
    watch.Start();
  }
  EXPECT_TRUE(FolderReleased(dir.Path()));
  EXPECT_EQ(LiveAllocations(), before);
}

TEST(DirectoryWatch, StopTerminatesAThreadThatDoesNotReact) {
  TempDir dir;
  Recorder rec;
  long before = 0;
  {
    TDirectoryWatch watch(1);
    rec.Attach(watch);
    watch.SetDirectory(dir.Path());
    std::set<DWORD> others = ThreadsOfThisProcess();
    before = LiveAllocations();
    watch.Start();
    PumpFor(200);
    HANDLE thread = SuspendNewThread(others);
    ASSERT_TRUE(thread);
    CloseHandle(thread);

    watch.Stop();
    EXPECT_FALSE(watch.Running());
    EXPECT_TRUE(FolderReleased(dir.Path()));
    // the thread, its buffer and its events are gone
    EXPECT_EQ(LiveAllocations(), before);

    // and the watch starts afresh
    watch.Start();
    WriteBytes(dir / L"after.txt", "x");
    EXPECT_TRUE(rec.WaitFor(waAdded, L"after.txt")) << rec.Dump();
  }
  EXPECT_TRUE(rec.errors.empty());
}

TEST(DirectoryWatch, OverflowIsReportedAndWatchingGoesOn) {
  TempDir dir;
  TDirectoryWatch watch(1);
  Recorder rec;
  rec.Attach(watch);
  watch.BufferSize = 1;
  watch.SetDirectory(dir.Path());
  std::set<DWORD> others = ThreadsOfThisProcess();
  watch.Start();
  // the changes pile up while the thread sleeps, far more than one record fits
  HANDLE thread = SuspendNewThread(others);
  ASSERT_TRUE(thread);
  for (int i = 0; i < 50; ++i) WriteBytes(dir / (L"burst" + std::to_wstring(i) + L".txt"), "x");
  ResumeThread(thread);
  CloseHandle(thread);
  ASSERT_TRUE(PumpUntil([&] { return !rec.errors.empty(); })) << rec.Dump();
  // Watching goes on: a change made after the overflow is reported. One that
  // falls into a further overflowing pass (the rest of the burst may still be
  // arriving) is lost with it, so new ones are made until one is seen.
  bool seen = false;
  for (int i = 0; i < 60 && !seen; ++i) {
    const std::wstring name = L"after" + std::to_wstring(i) + L".txt";
    WriteBytes(dir / name, "x");
    seen = PumpUntil([&] { return rec.Find(waAdded, name) >= 0; }, 2000);
  }
  EXPECT_TRUE(seen) << rec.Dump();
  for (const auto& e : rec.errors) EXPECT_EQ(e.first, ERROR_NOTIFY_ENUM_DIR) << rec.Dump();
  // the changes of the overflowing pass were not reported
  EXPECT_EQ(rec.Find(waAdded, L"burst49.txt"), -1) << rec.Dump();
}

// One byte each, bit n for ordinal n (91: the watchdog's fixed options).
TEST(DirectoryWatch, SetsKeepTheirBits) {
  struct {
    unsigned bits, stored;
  } cases[] = {
      {TWatchOptions{woFileName, woDirName, woSize, woLastWrite, woCreation}.Bits(), 91},
      {TWatchOptions(woSecurity).Bits(), 0x80},
      {TWatchActions(waAdded).Bits(), 1},
      {(waRemoved | waModified | waRenamedOld | waRenamedNew).Bits(), 30},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].bits, cases[i].stored) << i;
  static_assert(sizeof(TWatchOptions) == 1 && sizeof(TWatchActions) == 1);
}
