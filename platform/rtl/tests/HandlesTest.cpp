/*
 * Exercises the owning handle wrappers on two levels. A template instance whose close function
 * only counts its calls shows how often each way of giving up a handle closes it. Then typed tests
 * run the same steps on real Windows handles, where a kind struct opens handles, probes whether
 * one is still open without asking the owner, and closes one by hand. The last tests cover what
 * differs between the owners: invalid values, failing closes, library counts and device contexts.
 * Probes work on bare handle values, which the system may reuse, so a probe for a closed handle
 * has to come before the next open.
 */
#include "platform/rtl/Handles.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// ---- the template's bookkeeping, with handles that count their closes ----

struct TCountingTraits {
  using THandle = int;
  // Static, so the counts outlive the owners and are shared by all of them. A handle that was
  // never closed has no entry at all, so an empty expected map means that no close took place.
  static inline std::map<int, int> Closes;
  static int Invalid() noexcept { return -1; }
  // Refuses 0 as well as -1, though Invalid() returns only -1. An owner made from 0 must therefore
  // hold back its close by asking Valid(), not by comparing with Invalid().
  static bool Valid(int H) noexcept { return H > 0; }
  static bool Close(int H) noexcept {
    ++Closes[H];
    return true;
  }
};
using TCounted = TUniqueHandle<TCountingTraits>;

TEST(UniqueHandle, EveryWayOutClosesAHandleExactlyOnce) {
  struct TCase {
    const char* Name;
    std::function<void()> Run;
    std::map<int, int> Closes;  // after every owner has gone
  };
  const std::vector<TCase> cases = {
      {"destructor", [] { TCounted a(1); }, {{1, 1}}},
      {"reset", [] { TCounted a(1); a.reset(); }, {{1, 1}}},
      {"reset to another", [] { TCounted a(1); a.reset(2); }, {{1, 1}, {2, 1}}},
      {"reset to itself", [] { TCounted a(1); a.reset(1); }, {{1, 1}}},
      {"Close", [] { TCounted a(1); EXPECT_TRUE(a.Close()); EXPECT_TRUE(a.Close()); }, {{1, 1}}},
      {"move construction", [] { TCounted a(1); TCounted b(std::move(a)); }, {{1, 1}}},
      {"move assignment", [] { TCounted a(1), b(2); b = std::move(a); }, {{1, 1}, {2, 1}}},
      {"self move", [] { TCounted a(1); TCounted& same = a; a = std::move(same); }, {{1, 1}}},
      {"release", [] { TCounted a(1); EXPECT_EQ(a.release(), 1); }, {}},
      {"put", [] { TCounted a(1); *a.put() = 2; }, {{1, 1}, {2, 1}}},
      {"invalid", [] { TCounted a(-1); TCounted b(0); a.reset(); TCounted c; }, {}},
  };
  for (const TCase& c : cases) {
    TCountingTraits::Closes.clear();
    // The owners are locals of the lambda, so they are gone when it returns and the counts are
    // final. In the move assignment, 2 is closed when b takes over 1, then 1 when b dies, and the
    // emptied a adds nothing.
    c.Run();
    EXPECT_EQ(TCountingTraits::Closes, c.Closes) << c.Name;
  }
}

TEST(UniqueHandle, AnEmptiedOwnerHoldsTheInvalidValue) {
  TCounted a(1);
  TCounted b(std::move(a));
  EXPECT_EQ(a.get(), -1);
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
  EXPECT_EQ(b.release(), 1);
  EXPECT_EQ(b.get(), -1);
  EXPECT_EQ(*b.put(), -1);
}

// ---- the real kinds ----

// Each kind opens fresh handles and tells whether one is still open.
struct TFileKind {
  using TOwner = TFileHandle;
  testsupport::TempDir Dir;
  int Count = 0;
  HANDLE Open() {
    return CreateFileW((Dir / (L"f" + std::to_wstring(++Count))).c_str(), GENERIC_WRITE, 0, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // The kernel is asked about the bare value, so a closed handle whose value was given out again
  // would count as open.
  static bool IsOpen(HANDLE H) {
    DWORD flags = 0;
    return GetHandleInformation(H, &flags) != FALSE;
  }
  static void CloseRaw(HANDLE H) { CloseHandle(H); }
};

// A search holds its folder open: the folder cannot be renamed meanwhile.
struct TFindKind {
  using TOwner = TFindHandle;
  testsupport::TempDir Dir;
  // A search handle is no kernel handle that GetHandleInformation could judge, so the folder it
  // runs in is remembered. A reused handle value overwrites its old entry.
  std::map<HANDLE, std::wstring> Folders;
  int Count = 0;
  HANDLE Open() {
    const std::wstring folder = Dir / (L"d" + std::to_wstring(++Count));
    CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    Folders[h] = folder;
    return h;
  }
  // Renames d1 to d1m: failure means the search still holds the folder. After a success the old
  // name is restored, so the same handle can be probed again. at() throws for a value that Open()
  // never returned.
  bool IsOpen(HANDLE H) {
    const std::wstring folder = Folders.at(H), moved = folder + L"m";
    if (!MoveFileW(folder.c_str(), moved.c_str())) return true;
    MoveFileW(moved.c_str(), folder.c_str());
    return false;
  }
  static void CloseRaw(HANDLE H) { FindClose(H); }
};

// Events stand for all kernel objects: processes and threads share the owner.
struct TEventKind {
  using TOwner = TEventHandle;
  static HANDLE Open() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  static bool IsOpen(HANDLE H) { return TFileKind::IsOpen(H); }
  static void CloseRaw(HANDLE H) { CloseHandle(H); }
};

struct TRegKeyKind {
  using TOwner = TRegKey;
  static HKEY Open() {
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key);
    return key;
  }
  static bool IsOpen(HKEY H) {
    return RegQueryInfoKeyW(H, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  static void CloseRaw(HKEY H) { RegCloseKey(H); }
};

struct TBrushKind {
  using TOwner = TGdiObject<HBRUSH>;
  static HBRUSH Open() { return CreateSolidBrush(RGB(1, 2, 3)); }
  static bool IsOpen(HBRUSH H) { return GetObjectType(H) == OBJ_BRUSH; }
  static void CloseRaw(HBRUSH H) { DeleteObject(H); }
};

struct TCreatedDCKind {
  using TOwner = TCreatedDC;
  static HDC Open() { return CreateCompatibleDC(nullptr); }
  static bool IsOpen(HDC H) { return GetObjectType(H) == OBJ_MEMDC; }
  static void CloseRaw(HDC H) { DeleteDC(H); }
};

template <class TKind>
class HandleKinds : public ::testing::Test {
 protected:
  using TOwner = typename TKind::TOwner;
  TKind Kind;
  // Read from a default-constructed owner, so the typed tests need not know whether a kind is
  // empty at null or at INVALID_HANDLE_VALUE.
  const typename TOwner::THandle Invalid = TOwner().get();
};
using TKinds = ::testing::Types<TFileKind, TFindKind, TEventKind, TRegKeyKind, TBrushKind,
                                TCreatedDCKind>;
// Each typed test below is built once for each of the six kinds: three tests give 18 runs, each
// with a fresh Kind.
TYPED_TEST_SUITE(HandleKinds, TKinds);

TYPED_TEST(HandleKinds, ResetClosesAndLeavesTheInvalidValue) {
  using TOwner = typename TestFixture::TOwner;
  auto& kind = this->Kind;
  // h is opened first and stays open, so the temporary owner on the next line gets another value
  // and closes only that.
  const auto h = kind.Open();
  ASSERT_TRUE(TOwner(kind.Open()));  // and closed again at once
  // Kept in an optional so that the destructor can be run at a chosen moment, after the next
  // handle is open.
  std::optional<TOwner> owner(std::in_place, h);
  ASSERT_TRUE(*owner);
  ASSERT_TRUE(kind.IsOpen(h));
  owner->reset();
  EXPECT_FALSE(kind.IsOpen(h));
  EXPECT_EQ(owner->get(), this->Invalid);
  EXPECT_FALSE(*owner);
  // The next handle may get the same value: the emptied owner leaves it alone.
  TOwner next(kind.Open());
  owner.reset();
  EXPECT_TRUE(kind.IsOpen(next.get()));
}

TYPED_TEST(HandleKinds, TheLastOfMovedOwnersCloses) {
  using TOwner = typename TestFixture::TOwner;
  auto& kind = this->Kind;
  const auto h = kind.Open();
  std::optional<TOwner> target(std::in_place, kind.Open());
  const auto replaced = target->get();
  {
    TOwner first(h);
    TOwner second(std::move(first));
    EXPECT_EQ(first.get(), this->Invalid);
    EXPECT_FALSE(first);
    *target = std::move(second);
    EXPECT_EQ(second.get(), this->Invalid);
    // Checked inside the block: the assignment itself must close the replaced handle, not some
    // later destructor.
    EXPECT_FALSE(kind.IsOpen(replaced));
  }
  EXPECT_TRUE(kind.IsOpen(h));
  EXPECT_EQ(target->get(), h);
  target.reset();
  EXPECT_FALSE(kind.IsOpen(h));
}

TYPED_TEST(HandleKinds, ReleaseHandsOverAndPutClosesFirst) {
  using TOwner = typename TestFixture::TOwner;
  auto& kind = this->Kind;
  const auto kept = kind.Open(), old = kind.Open();
  {
    TOwner owner(kept);
    EXPECT_EQ(owner.release(), kept);
    EXPECT_EQ(owner.get(), this->Invalid);
  }
  EXPECT_TRUE(kind.IsOpen(kept));
  kind.CloseRaw(kept);

  TOwner owner(old);
  auto* slot = owner.put();
  // Has to be asked before the slot is refilled, since the new handle may take the value of old.
  EXPECT_FALSE(kind.IsOpen(old));
  EXPECT_EQ(*slot, this->Invalid);
  *slot = kind.Open();
  EXPECT_TRUE(owner);
  EXPECT_TRUE(owner.Close());
  EXPECT_FALSE(owner);
}

TEST(Handles, EachKindHasItsInvalidValue) {
  // CreateFileW and FindFirstFileW fail with INVALID_HANDLE_VALUE, while CreateEventW,
  // LoadLibraryW and the GDI creators fail with null; an owner has to treat the failure value of
  // its API as empty.
  EXPECT_EQ(TFileHandle().get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(TFindHandle().get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(TKernelHandle().get(), nullptr);
  EXPECT_EQ(TRegKey().get(), nullptr);
  EXPECT_EQ(TLibraryHandle().get(), nullptr);
  EXPECT_EQ(TGdiObject<HPEN>().get(), nullptr);
  EXPECT_EQ(TCreatedDC().get(), nullptr);

  EXPECT_FALSE(TFileHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(TFindHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(TKernelHandle(nullptr));
  // -1 is the current process to the kernel owners.
  EXPECT_TRUE(TProcessHandle(GetCurrentProcess()));
}

TEST(Handles, NoHandleIsNeverClosed) {
  // Closing one would set the last error.
  SetLastError(1234);
  {
    TFileHandle nullFile(nullptr), invalidFile(INVALID_HANDLE_VALUE);
    TFindHandle nullFind(nullptr), invalidFind(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(nullFile);
    EXPECT_FALSE(nullFind);
    EXPECT_TRUE(nullFile.Close());
    TKernelHandle event;
    TRegKey key;
    TLibraryHandle library;
    TGdiObject<HBITMAP> bitmap;
    TCreatedDC dc;
  }
  // Read after the block, so the destructors of all these owners have run.
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST(Handles, CloseReportsAFailure) {
  const HANDLE gone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(gone));
  TEventHandle stale(gone);
  // The event was closed behind the owner's back, so CloseHandle fails and the failure is passed
  // on. The owner still ends empty, so its destructor does not try the same value a second time.
  EXPECT_FALSE(stale.Close());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(stale);
}

// Each load of a library counts: only two owners of the same module are
// told apart here, so it has a test of its own.
TEST(Handles, ALibraryIsFreedByItsLastOwner) {
  const wchar_t* name = L"msimg32.dll";  // nothing else in this test loads it
  ASSERT_EQ(GetModuleHandleW(name), nullptr);
  TLibraryHandle first(LoadLibraryW(name));
  ASSERT_TRUE(first);
  // Loading again returns the same module and raises its count to 2. The move adds no count and
  // second.reset() brings it down to 1, so the module stays until moved frees it. GetModuleHandleW
  // only looks and does not count.
  TLibraryHandle second(LoadLibraryW(name));
  TLibraryHandle moved(std::move(first));
  EXPECT_FALSE(first);
  second.reset();
  EXPECT_EQ(GetModuleHandleW(name), moved.get());
  moved.reset();
  EXPECT_EQ(GetModuleHandleW(name), nullptr);
}

TEST(Handles, AnApiFillsTheOwnerThroughPut) {
  TRegKey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.put()), ERROR_SUCCESS);
  const HKEY opened = key.get();
  EXPECT_TRUE(TRegKeyKind::IsOpen(opened));
  key.reset();
  EXPECT_FALSE(TRegKeyKind::IsOpen(opened));
}

// ---- device contexts ----

TEST(Handles, SelectGuardsRestoreThePreviousObjects) {
  TCreatedDC dc(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  const HGDIOBJ brushBefore = GetCurrentObject(dc.get(), OBJ_BRUSH);
  const HGDIOBJ penBefore = GetCurrentObject(dc.get(), OBJ_PEN);
  HBRUSH red = nullptr, blue = nullptr;
  {
    // Locals die in reverse order, so the guards declared after these owners put the old objects
    // back before the brushes and the pen are deleted. DeleteObject fails for one still selected
    // into a context.
    TGdiObject<HBRUSH> redBrush(CreateSolidBrush(RGB(255, 0, 0))), blueBrush(CreateSolidBrush(RGB(0, 0, 255)));
    TGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(0, 255, 0)));
    red = redBrush.get();
    blue = blueBrush.get();
    TSelectGuard selectRed(dc.get(), red);
    TSelectGuard selectPen(dc.get(), pen.get());
    EXPECT_EQ(selectRed.Previous(), brushBefore);
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), red);
    {
      TSelectGuard selectBlue(dc.get(), blue);
      EXPECT_EQ(selectBlue.Previous(), red);
      EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), blue);
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), red);
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), pen.get());
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), brushBefore);
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), penBefore);
  // Selected out first, so deleting them worked.
  EXPECT_EQ(GetObjectType(red), 0u);
  EXPECT_EQ(GetObjectType(blue), 0u);
}

TEST(Handles, AWindowContextGoesBackToItsWindow) {
  HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  HDC dc = nullptr;
  {
    TWindowDC first(wnd);
    ASSERT_TRUE(first);
    EXPECT_EQ(WindowFromDC(first.get()), wnd);
    dc = first.get();
    // ReleaseDC needs the window as well as the context, so a move has to carry both.
    TWindowDC second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(second.get(), dc);
    EXPECT_EQ(second.Window(), wnd);
    TWindowDC screen(nullptr);
    EXPECT_TRUE(screen);
    screen = std::move(second);
    EXPECT_EQ(screen.get(), dc);
    EXPECT_EQ(screen.Window(), wnd);
  }
  // Released once: a second release finds nothing to give back.
  EXPECT_FALSE(ReleaseDC(wnd, dc));
  DestroyWindow(wnd);
}

}  // namespace
