/*
 * Checks size, path, text and time conversions against fixed inputs and results, and the file
 * functions against real files or recording doubles. Times are compared as 64-bit tick counts,
 * which Ticks builds from the two halves of a FILETIME. Tests on real files work in a TempDir and
 * read the state back from disk. For alternate streams, permissions and shell copies, a double is
 * hooked in before the call; it answers with preset results and records its arguments, so order
 * and content of the calls can be compared afterwards.
 */
#include "copyengine/FileUtils.h"
#include "copyengine/ExtFileUtils.h"
#include "copyengine/tests/CopyTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

using namespace copytest;

namespace {

// The high half is widened to 64 bits before the shift; shifting a 32-bit DWORD by 32 would be
// undefined.
uint64_t Ticks(const FILETIME& Ft) { return (uint64_t(Ft.dwHighDateTime) << 32) | Ft.dwLowDateTime; }

// Inverse of Ticks: DWORD(T) keeps the low 32 bits, and FILETIME takes its low half first.
FILETIME FromTicks(uint64_t T) { return FILETIME{DWORD(T), DWORD(T >> 32)}; }

// One hour in FILETIME units of 100 ns: 3600 s times 10,000,000.
constexpr uint64_t Hour = 36000000000ULL;

// D starts zeroed, so a query that fails yields zero times instead of leftover memory.
WIN32_FILE_ATTRIBUTE_DATA Times(const std::wstring& File) {
  WIN32_FILE_ATTRIBUTE_DATA D{};
  GetFileAttributesExW(File.c_str(), GetFileExInfoStandard, &D);
  return D;
}

using testsupport::TFixedClock;
using testsupport::TScopedHook;

}  // namespace

TEST(FileUtils, StrToSize) {
  struct {
    const wchar_t* Text;
    wchar_t Separator;
    bool Ok;
    // Decimal and binary units differ: 1.5 KB is 1.5 * 1000 = 1500, 1.5 KiB is 1.5 * 1024 = 1536.
    // A fraction of a byte is dropped (2.5 gives 2). Empty text is a valid 0, but a unit without a
    // number is an error.
    int64_t Size;
  } Cases[] = {{L"1.5 KB", L'.', true, 1500},       {L"1.5 KiB", L'.', true, 1536},
               {L"2 T", L'.', true, 2000000000000}, {L"12", L'.', true, 12},
               {L" 3M ", L'.', true, 3000000},      {L"1,5 kib", L',', true, 1536},
               {L"2.5", L'.', true, 2},             {L"", L'.', true, 0},
               {L"abc", L'.', false, 0},            {L"1 X", L'.', false, 0},
               {L"B", L'.', false, 0},              {L"iB", L'.', false, 0},
               {L"KB", L'.', false, 0},             {L"1.5.", L'.', false, 0}};
  for (auto& C : Cases) {
    // Starting at -1 shows that StrToSize writes the result even when it fails: the failing rows
    // expect 0, not the old value.
    int64_t Size = -1;
    EXPECT_EQ(C.Ok, StrToSize(C.Text, Size, C.Separator)) << C.Text;
    EXPECT_EQ(C.Size, Size) << C.Text;
  }
  EXPECT_EQ(1, CompareSizeStrings(L"1 KB", L"999"));
  EXPECT_EQ(-1, CompareSizeStrings(L"1 KB", L"1 KiB"));
  // Text that can't be parsed compares as size 0, so it equals "0 B".
  EXPECT_EQ(0, CompareSizeStrings(L"abc", L"0 B"));
}

TEST(FileUtils, MakeLongPath) {
  const std::wstring Long = L"C:\\" + std::wstring(300, L'x');
  // 3 characters of "C:\" plus 244 make 247, the longest drive path left as it is; one more
  // character brings the prefix. A UNC path gets its own prefix even when short, and a path
  // already prefixed is not prefixed twice.
  const std::wstring Edge = L"C:\\" + std::wstring(244, L'x');  // 247 characters
  struct {
    std::wstring In, Out;
  } Cases[] = {{L"C:\\short\\path", L"C:\\short\\path"},
               {L"relative\\path", L"relative\\path"},
               {Edge, Edge},
               {Edge + L"y", L"\\\\?\\" + Edge + L"y"},
               {Long, L"\\\\?\\" + Long},
               {L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
               {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"}};
  for (auto& C : Cases) EXPECT_EQ(C.Out, MakeLongPath(C.In));
  EXPECT_EQ(L"a\\b\\c", SlashesToBackslashes(L"a/b\\c"));
}

TEST(FileUtils, SmallTexts) {
  // FormatSettings is shared by the whole program, so the separator is put back for later tests.
  // EXPECT failures don't leave the function, so the restoring line is still reached.
  TFormatSettings Saved = FormatSettings;
  FormatSettings.ThousandSeparator = L',';
  // With an empty text for zero, the plural format is used with the number 0.
  EXPECT_EQ(L"0 files", FormatCountText(L"", L"one file", L"%u files", 0, true));
  EXPECT_EQ(L"no files", FormatCountText(L"no files", L"one file", L"%u files", 0, true));
  EXPECT_EQ(L"one file", FormatCountText(L"", L"one file", L"%u files", 1, true));
  EXPECT_EQ(L"12,345 files", FormatCountText(L"", L"", L"%u files", 12345, true));
  EXPECT_EQ(L"12345 files", FormatCountText(L"", L"", L"%u files", 12345, false));
  FormatSettings = Saved;
  EXPECT_EQ(L"   ", Spaces(3));
  EXPECT_EQ(L"", Spaces(-2));
}

TEST(FileUtils, TimeConversions) {
  const FILETIME Fixed = FixedFileTime();  // 2021-03-04 05:06:07 UTC
  EXPECT_EQ(1614834367, FileTimeToUnixTime(Fixed));
  EXPECT_EQ(-86400, DateTimeToUnixTime(UnixDateDelta - 1));
  // One TDateTime unit is a day, so this is 0.9 s after the Unix epoch; it is rounded to 1, not
  // cut to 0.
  EXPECT_EQ(1, DateTimeToUnixTime(UnixDateDelta + 0.9 / 86400));
  // The tests run in UTC: local DOS time of 05:06:07 on 2021-03-04.
  EXPECT_EQ(0x526428C3u, FileTimeToDosTime(Fixed));
  // Tick 0 lies in 1601, before the first DOS year 1980, so there is no DOS time to return and all
  // bits are set.
  EXPECT_EQ(0xFFFFFFFFu, FileTimeToDosTime(FromTicks(0)));
  EXPECT_EQ(EncodeDate(1980, 1, 1), FileTimeToLocalDate(FromTicks(0xFFFFFFFFFFFFFFFFULL)));
  EXPECT_EQ(Ticks(Fixed), Ticks(LocalDateTimeToFileTime(EncodeDateTime(2021, 3, 4, 5, 6, 7, 0))));
  TFileTimestamps T;
  DatesToFileTimestamps(T, EncodeDate(2020, 1, 1), EncodeDateTime(2021, 3, 4, 5, 6, 7, 0));
  EXPECT_TRUE(T.Valid);
  // The second date fills both the last-write and the last-access time.
  EXPECT_EQ(Ticks(Fixed), Ticks(T.LastWriteTime));
  EXPECT_EQ(Ticks(Fixed), Ticks(T.LastAccessTime));
}

TEST(FileUtils, SetFileTimestamps) {
  testsupport::TempDir Dir;
  const std::wstring F = Dir / L"t.txt";
  testsupport::WriteBytes(F, "x");
  const TDateTime NowLocal = EncodeDateTime(2022, 6, 1, 12, 0, 0, 0);
  TFixedClock Clock(NowLocal);
  // Now is the UTC form of the same local time the clock is fixed at, so it can be compared
  // exactly with what is stored in the file.
  const uint64_t Now = Ticks(LocalDateTimeToUtcFileTime(NowLocal));
  const uint64_t Old = Ticks(FixedFileTime());

  // No usable times: the current UTC time, only the last-write time.
  SetLastWriteTime(F, FixedFileTime());
  TFileTimestamps Invalid;
  // Read before the call, because with invalid timestamps the access time must stay untouched.
  const uint64_t AccessBefore = Ticks(Times(F).ftLastAccessTime);
  ASSERT_EQ(0u, SetFileTimestamps(F, Invalid, false, false, false));
  EXPECT_EQ(Now, Ticks(Times(F).ftLastWriteTime));
  EXPECT_EQ(AccessBefore, Ticks(Times(F).ftLastAccessTime));

  // Not in the future: 20 hours ahead stay, 30 hours ahead become now.
  struct {
    uint64_t Time;
    bool NotInFuture;
    uint64_t Expected;
  } Cases[] = {{Now + 20 * Hour, true, Now + 20 * Hour},
               {Now + 30 * Hour, true, Now},
               {Now + 30 * Hour, false, Now + 30 * Hour},
               {Old, true, Old}};
  for (auto& C : Cases) {
    TFileTimestamps T;
    T.Valid = true;
    // One value in all three fields lets a single Expected serve for both the write and the access
    // time.
    T.CreationTime = T.LastAccessTime = T.LastWriteTime = FromTicks(C.Time);
    ASSERT_EQ(0u, SetFileTimestamps(F, T, C.NotInFuture, false, true));
    EXPECT_EQ(C.Expected, Ticks(Times(F).ftLastWriteTime));
    EXPECT_EQ(C.Expected, Ticks(Times(F).ftLastAccessTime));
  }
  EXPECT_EQ(uint32_t(ERROR_FILE_NOT_FOUND), SetFileTimestamps(Dir / L"missing", Invalid, true, true, true));

  // Without zone conversion both ways.
  const TDateTime D = EncodeDateTime(2020, 1, 2, 3, 4, 5, 0);
  ASSERT_EQ(0u, SetFileDate(F, D));
  // Setting and reading must use the same convention; if just one of them converted the zone, the
  // result would be off by the zone's offset wherever that isn't zero.
  EXPECT_DOUBLE_EQ(D, GetFileDate(F));
  EXPECT_EQ(0, GetFileDate(Dir / L"missing"));
}

TEST(FileUtils, ReadFileDataAndCopyFileData) {
  testsupport::TempDir Dir;
  TFileData D;
  // Even when the file is missing, the name is filled in from the path and the attributes fall
  // back to archive.
  EXPECT_FALSE(ReadFileData(Dir / L"missing.txt", D));
  EXPECT_EQ(L"missing.txt", D.FileName);
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_ARCHIVE), D.FileAttr);

  const std::wstring F = Dir / L"data.bin";
  testsupport::WriteBytes(F, std::string(70000, 'q'));
  // The time is set after the bytes are written, since writing would move it on.
  SetLastWriteTime(F, FixedFileTime());
  SetFileAttributesW(F.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(ReadFileData(F, D));
  EXPECT_EQ(L"data.bin", D.FileName);
  EXPECT_EQ(70000, D.FileSize);
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), D.FileAttr);
  EXPECT_TRUE(D.TimeStamps.Valid);
  EXPECT_EQ(Ticks(FixedFileTime()), Ticks(D.TimeStamps.LastWriteTime));
  ClearFileData(D);
  EXPECT_TRUE(D.FileName.empty() && D.FileSize == 0 && !D.TimeStamps.Valid && !D.StreamData.FileStream);

  // 70000 bytes with a 4096-byte buffer take 17 full blocks (69632 bytes) and a last one of 368,
  // so the partly filled block is covered too.
  EXPECT_EQ(0u, CopyFileData(F, Dir / L"copy.bin", 4096));
  EXPECT_EQ(testsupport::ReadBytes(F), testsupport::ReadBytes(Dir / L"copy.bin"));
  // Where the file system ignores case, this names the source itself; copying a file onto itself
  // counts as success.
  EXPECT_EQ(0u, CopyFileData(F, Dir / L"DATA.BIN", 4096));
  EXPECT_EQ(uint32_t(ERROR_FILE_NOT_FOUND), CopyFileData(Dir / L"missing", Dir / L"x", 4096));
  EXPECT_TRUE(LongPathFileExists(F, false));
  // A directory does not count as an existing file here.
  EXPECT_FALSE(LongPathFileExists(Dir.Path(), false));
}

namespace {

// Streams of a file as the system lists them, and the copies asked for.
struct TStreamDouble : TStreamServices {
  std::vector<std::wstring> Names;
  // FirstError makes FindFirst fail at once, EndError is what FindNext gives after the last name,
  // and CopyError is the result of the copies. ERROR_HANDLE_EOF is the normal end of a list.
  uint32_t FirstError = 0, EndError = ERROR_HANDLE_EOF, CopyError = 0;
  size_t Next = 0;
  bool Closed = false;
  std::vector<std::pair<std::wstring, std::wstring>> Copies;
  uint32_t FindFirst(const std::wstring&, TWin32FindStream& Rec) override {
    if (FirstError) return FirstError;
    Next = 0;
    Rec.FindHandle = reinterpret_cast<HANDLE>(1);
    // The first name comes through FindNext, so an empty list reports EndError already here.
    return FindNext(Rec);
  }
  uint32_t FindNext(TWin32FindStream& Rec) override {
    if (Next >= Names.size()) return EndError;
    Rec.Name = Names[Next++];
    return 0;
  }
  void FindClose(TWin32FindStream&) override { Closed = true; }
  uint32_t CopyStream(const std::wstring& Source, const std::wstring& Dest, int BufSize) override {
    EXPECT_EQ(0x40000, BufSize);
    // Recorded before the result is returned, so a failed copy is counted as well.
    Copies.emplace_back(Source, Dest);
    return CopyError;
  }
};

}  // namespace

TEST(FileUtils, AlternateStreams) {
  TStreamDouble D;
  TScopedHook Streams(SetStreamServices, &D);
  // The file's own data is left out; a "$" in a name belongs to the name.
  D.Names = {L"::$DATA", L":one:$DATA", L":cost$:$DATA", L":a$b:$DATA"};
  EXPECT_EQ(0u, CopyAlternateStreams(L"C:\\s.txt", L"D:\\d.txt"));
  const std::vector<std::pair<std::wstring, std::wstring>> Expected = {
      {L"C:\\s.txt:one", L"D:\\d.txt:one"},
      {L"C:\\s.txt:cost$", L"D:\\d.txt:cost$"},
      {L"C:\\s.txt:a$b", L"D:\\d.txt:a$b"}};
  EXPECT_EQ(Expected, D.Copies);
  EXPECT_TRUE(D.Closed);

  // No named streams; no stream list at all (38 at once); errors end the walk.
  struct {
    std::vector<std::wstring> Names;
    // In the fourth row ":x" is copied before the listing fails with access denied, hence 1 copy.
    // In the last row the copy of ":x" fails, so ":y" is not tried.
    uint32_t FirstError, EndError, CopyError, Result;
    size_t Copies;
  } Cases[] = {{{L"::$DATA"}, 0, ERROR_HANDLE_EOF, 0, 0, 0},
               {{}, ERROR_HANDLE_EOF, ERROR_HANDLE_EOF, 0, 0, 0},
               {{}, ERROR_CALL_NOT_IMPLEMENTED, 0, 0, ERROR_CALL_NOT_IMPLEMENTED, 0},
               {{L"::$DATA", L":x:$DATA"}, 0, ERROR_ACCESS_DENIED, 0, ERROR_ACCESS_DENIED, 1},
               {{L"::$DATA", L":x:$DATA", L":y:$DATA"}, 0, ERROR_HANDLE_EOF, ERROR_DISK_FULL, ERROR_DISK_FULL, 1}};
  for (auto& C : Cases) {
    D.Names = C.Names;
    D.FirstError = C.FirstError;
    D.EndError = C.EndError;
    D.CopyError = C.CopyError;
    D.Copies.clear();
    EXPECT_EQ(C.Result, CopyAlternateStreams(L"s", L"d"));
    EXPECT_EQ(C.Copies, D.Copies.size());
  }
}

TEST(FileUtils, PermissionsAndShellCopies) {
  struct TSecurityDouble : TSecurityServices {
    uint32_t GetError = 0;
    std::vector<std::wstring> Calls;
    uint32_t GetDacl(const std::wstring& F, PACL& Dacl, PSECURITY_DESCRIPTOR& Sd) override {
      Calls.push_back(L"get " + F);
      // Made-up pointers that are compared but not dereferenced. They are set even when GetError
      // is returned, so the failing case can show that the descriptor is still freed.
      Dacl = reinterpret_cast<PACL>(0x1234);
      Sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(0x5678);
      return GetError;
    }
    uint32_t SetDacl(const std::wstring& F, PACL Dacl) override {
      Calls.push_back(L"set " + F + (Dacl == reinterpret_cast<PACL>(0x1234) ? L" same" : L" other"));
      return 0;
    }
    void FreeDescriptor(PSECURITY_DESCRIPTOR Sd) override {
      Calls.push_back(Sd == reinterpret_cast<PSECURITY_DESCRIPTOR>(0x5678) ? L"free" : L"free other");
    }
  } Sec;
  TScopedHook Security(SetSecurityServices, &Sec);
  EXPECT_EQ(0u, CopyFileSecurity(L"a", L"b"));
  // The descriptor is freed last because the access list handed to SetDacl may lie inside it.
  EXPECT_EQ((std::vector<std::wstring>{L"get a", L"set b same", L"free"}), Sec.Calls);
  Sec.Calls.clear();
  Sec.GetError = ERROR_ACCESS_DENIED;
  EXPECT_EQ(uint32_t(ERROR_ACCESS_DENIED), CopyFileSecurity(L"a", L"b"));
  EXPECT_EQ((std::vector<std::wstring>{L"get a", L"free"}), Sec.Calls);

  struct TShellDouble : TShellCopyServices {
    std::vector<DWORD> Flags;
    HRESULT CopyItem(HWND, const std::wstring&, const std::wstring&, DWORD F) override {
      Flags.push_back(F);
      return S_OK;
    }
    int CopyFiles(HWND, const std::wstring&, const std::wstring&, DWORD F, const std::wstring&) override {
      Flags.push_back(F);
      return 0;
    }
  } Shell;
  TScopedHook ShellCopies(SetShellCopyServices, &Shell);
  ShellCopyItem(nullptr, L"a", L"b", false);
  ShellCopyItem(nullptr, L"a", L"b", true);
  ShellCopyFiles(nullptr, L"a", L"b", false, L"");
  ShellCopyFiles(nullptr, L"a", L"b", true, L"");
  // Flags in call order: CopyItem twice, then CopyFiles twice, each time with false before true.
  EXPECT_EQ((std::vector<DWORD>{0x2080, 0x102694, 0x2081, 0x2695}), Shell.Flags);
}
