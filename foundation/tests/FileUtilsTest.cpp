/*
 * Tests file streams, copying with time stamps, file times, folder helpers and the resolving of
 * links. Most tests work on real files in a temporary folder and compare time stamps as 64-bit
 * tick counts. The link tests install FakeReparse through a fixture, so paths on drives C and D
 * can be invented; where the code falls back to the disk, fake and real files are mixed. Error
 * tests check the code and often the text too, and several list the folder afterwards to show that
 * nothing was left behind.
 */
#include "platform/rtl/Win.h"
#include "tools/testsupport/Skips.h"
#include "foundation/FileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/WinApiUtils.h"
#include "platform/rtl/DateTime.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::TScopedHook;
using testsupport::WriteBytes;

namespace {

// Joins the halves into one count of 100 ns units, so times can be added and compared as plain
// integers.
uint64_t Ticks(const FILETIME& Ft) { return (uint64_t(Ft.dwHighDateTime) << 32) | Ft.dwLowDateTime; }
// The first cast keeps the low 32 bits, the shift supplies the high ones.
FILETIME FromTicks(uint64_t T) { return FILETIME{static_cast<DWORD>(T), static_cast<DWORD>(T >> 32)}; }
// 3600 seconds of 10,000,000 ticks each.
constexpr uint64_t kHour = 36000000000ULL;

FILETIME LastWrite(const std::wstring& File) {
  // An ASSERT cannot be used in a function that returns a value; after a failure the zeroed
  // structure gives time 0.
  WIN32_FILE_ATTRIBUTE_DATA d{};
  EXPECT_TRUE(GetFileAttributesExW(File.c_str(), GetFileExInfoStandard, &d));
  return d.ftLastWriteTime;
}

void SetLastWrite(const std::wstring& File, uint64_t T) {
  // The right to write attributes is enough for SetFileTime, so the content is not opened for
  // writing.
  HANDLE h = CreateFileW(File.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME ft = FromTicks(T);
  // The null pointers leave the creation and access times as they are.
  SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
}

std::string Pattern(size_t Size, char Seed) {
  std::string s(Size, '\0');
  // i * 7 alone repeats every 256 bytes, so blocks of 4096 would all look alike. i / 251 shifts
  // them: at i = 4096 it has added 16, and a swapped or repeated block shows.
  for (size_t i = 0; i < Size; ++i) s[i] = static_cast<char>(Seed + i * 7 + i / 251);
  return s;
}

// Runs Fn and returns the ECopyError it raises.
template <class F>
ECopyError CopyFailure(F Fn) {
  try {
    Fn();
  } catch (const ECopyError& e) {
    // Returned by value, so the error outlives the handler. Exceptions of other types pass through
    // to the test framework.
    return e;
  }
  // The failure is recorded but does not stop the test; the returned code 0 then fails the
  // caller's comparison as well.
  ADD_FAILURE() << "no ECopyError";
  return ECopyError(L"", 0);
}

using FixedClock = testsupport::TFixedClock;

}  // namespace

TEST(ExtFileStream, ErrorsCarryCodeAndQuotedName) {
  TempDir tmp;
  std::wstring missing = tmp / L"missing.dat";
  // A handler instead of EXPECT_THROW, because the code and the message of the error are examined.
  try {
    TExtFileStream s(missing, fmOpenRead | fmShareDenyNone);
    FAIL() << "opened a missing file";
  } catch (const EExtFileStreamError& e) {
    EXPECT_EQ(e.ErrorCode, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(e.Message, L"Cannot open file \"" + missing + L"\". " + SystemErrorText(2));
  }
  std::wstring noFolder = tmp / L"no\\such\\x.dat";
  try {
    // The mode asks for creation. A missing folder must give the path code, not the file code of
    // the case above.
    TExtFileStream s(noFolder, 0xFF00);
    FAIL() << "created a file in a missing folder";
  } catch (const EExtFileStreamError& e) {
    EXPECT_EQ(e.ErrorCode, ERROR_PATH_NOT_FOUND);
    // rfind from position 0 tests for a beginning, which leaves the system's own text at the end
    // open.
    EXPECT_EQ(e.Message.rfind(L"Cannot create file \"" + noFolder + L"\". ", 0), 0u) << e.Message;
  }
  // Created exclusively: a second opener is refused with the sharing code.
  std::wstring file = tmp / L"x.dat";
  // This stream stays open to the end of the test, so the second open meets its lock.
  TExtFileStream created(file, 0xFFFF);
  try {
    TExtFileStream again(file, fmOpenRead | fmShareDenyNone);
    FAIL() << "exclusive file opened twice";
  } catch (const EExtFileStreamError& e) {
    EXPECT_EQ(e.ErrorCode, ERROR_SHARING_VIOLATION);
  }
}

TEST(ExtFileStream, ReadAndWriteReturnCodes) {
  TempDir tmp;
  std::wstring file = tmp / L"rw.dat";
  {
    // The block closes the writer before the file is opened for reading.
    TExtFileStream s(file, 0xFF00 | fmShareDenyWrite);
    // Starting at -1 shows that the call itself sets the count.
    int32_t put = -1;
    EXPECT_EQ(s.Write("hello", 5, put), 0u);
    EXPECT_EQ(put, 5);
  }
  TExtFileStream r(file, fmOpenRead | fmShareDenyNone);
  char buf[16];
  int32_t got = -1;
  // Asking for 16 bytes where 5 exist is no error: the code is 0 and the count tells the true
  // length.
  EXPECT_EQ(r.Read(buf, 16, got), 0u);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), "hello");
  int32_t put = -1;
  // A refused write comes back as a code with a count of 0; only opening raises.
  EXPECT_EQ(r.Write("x", 1, put), static_cast<uint32_t>(ERROR_ACCESS_DENIED));  // opened for reading
  EXPECT_EQ(put, 0);
}

TEST(CopyFileKeepStamps, CopiesWithTimeAndAttributes) {
  TempDir tmp;
  std::wstring src = tmp / L"src.bin", dst = tmp / L"dst.bin";
  const std::string data = Pattern(300000, 'a');
  WriteBytes(src, data);
  // A copy that received the current time could not match a stamp this old.
  const uint64_t stamp = Ticks(LastWrite(src)) - 240 * kHour;  // ten days back
  SetLastWrite(src, stamp);

  // a read-only destination is replaced and ends with the requested attributes
  WriteBytes(dst, "old");
  ASSERT_TRUE(SetFileAttributesW(dst.c_str(), FILE_ATTRIBUTE_READONLY));
  // 4096 goes 73 times into 300000 and leaves 992 bytes, so a partial last buffer is covered too.
  // From the second round on the destination is the read-only file made by the round before.
  for (int buffer : {4096, 300000, 0, -5}) {  // whole buffers, one exact buffer, defaults
    CopyFileKeepStamps(src, dst, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, buffer);
    EXPECT_TRUE(ReadBytes(dst) == data) << buffer;
    EXPECT_EQ(Ticks(LastWrite(dst)), stamp) << buffer;
    EXPECT_EQ(GetFileAttributesW(dst.c_str()), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  }
  // Windows does not delete read-only files, so the attribute is taken off once the checks are
  // done.
  SetFileAttributesW(dst.c_str(), FILE_ATTRIBUTE_NORMAL);

  // negative Attr: the source's attributes
  SetFileAttributesW(src.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  std::wstring dst2 = tmp / L"dst2.bin";
  CopyFileKeepStamps(src, dst2, -1, 65536);
  EXPECT_EQ(GetFileAttributesW(dst2.c_str()), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  SetFileAttributesW(src.c_str(), FILE_ATTRIBUTE_NORMAL);

  // an empty file, and the same name in another case, which copies nothing
  std::wstring empty = tmp / L"empty.bin";
  WriteBytes(empty, "");
  // dst2 still holds 300000 bytes from the copy above, so an empty result proves that the old
  // content went.
  CopyFileKeepStamps(empty, dst2, 0x20, 1024);
  EXPECT_EQ(ReadBytes(dst2), "");
  // File names ignore case, so both names mean one file, and opening it as a destination could
  // destroy the source.
  CopyFileKeepStamps(src, tmp / L"SRC.BIN", -1, 1024);
  EXPECT_EQ(ReadBytes(src), data);
  // Exactly four names: no temporary file remains and no second copy appeared under the upper-case
  // name.
  EXPECT_EQ(testsupport::ListFolder(tmp.Path()), (std::vector<std::wstring>{L"dst.bin", L"dst2.bin", L"empty.bin", L"src.bin"}));
}

TEST(CopyFileKeepStamps, Failures) {
  TempDir tmp;
  std::wstring src = tmp / L"src.bin";
  WriteBytes(src, "data");

  std::wstring missing = tmp / L"missing.bin";
  ECopyError e = CopyFailure([&] { CopyFileKeepStamps(missing, tmp / L"d.bin", -1, 1024); });
  // 2 is ERROR_FILE_NOT_FOUND, expected for a missing source, for an empty destination and for a
  // folder given as source.
  EXPECT_EQ(e.ErrorCode, 2u);
  EXPECT_EQ(e.Message, L"File not found: \"" + missing + L"\"");
  e = CopyFailure([&] { CopyFileKeepStamps(src, L"", -1, 1024); });
  EXPECT_EQ(e.ErrorCode, 2u);
  e = CopyFailure([&] { CopyFileKeepStamps(tmp.Path(), tmp / L"d.bin", -1, 1024); });  // a folder
  EXPECT_EQ(e.ErrorCode, 2u);

  std::wstring noFolder = tmp / L"nofolder\\d.bin";
  // The source is fine here, so the message must name the destination.
  e = CopyFailure([&] { CopyFileKeepStamps(src, noFolder, -1, 1024); });
  EXPECT_EQ(e.ErrorCode, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(e.Message, L"Error creating \"" + noFolder + L"\"");

  // a source nobody may read
  HANDLE lockAll = CreateFileW(src.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Share mode 0 refuses further opens, even for reading, until the handle is closed.
  ASSERT_NE(lockAll, INVALID_HANDLE_VALUE);
  e = CopyFailure([&] { CopyFileKeepStamps(src, tmp / L"d.bin", -1, 1024); });
  CloseHandle(lockAll);
  EXPECT_EQ(e.ErrorCode, ERROR_SHARING_VIOLATION);
  EXPECT_EQ(e.Message, L"Error opening \"" + src + L"\"");
  // The failed copies must not leave a d.bin, not even an empty one.
  EXPECT_EQ(testsupport::ListFolder(tmp.Path()), std::vector<std::wstring>{L"src.bin"});
}

TEST(CopyFileKeepStamps, ReadErrorLeavesOldDestinationIntact) {
  // A source that opens but cannot be read: the process's memory file under
  // Wine's Z: drive fails with an I/O error at offset 0.
  const std::wstring src = L"Z:\\proc\\self\\mem";
  if (!testsupport::UnderWine()) SUITE_SKIP(WindowsBehavesOtherwise) << "; Windows has no such file";
  // The source must be visible, or the copy would stop at "File not found" and never reach the
  // read.
  ASSERT_NE(GetFileAttributesW(src.c_str()), INVALID_FILE_ATTRIBUTES);
  TempDir tmp;
  std::wstring dst = tmp / L"dst.bin";
  const std::string old = Pattern(5000, 'z');
  WriteBytes(dst, old);
  // An old stamp makes a rewritten destination recognisable even when its content is the same.
  SetLastWrite(dst, Ticks(LastWrite(dst)) - 100 * kHour);
  const uint64_t oldStamp = Ticks(LastWrite(dst));
  // Replacing a read-only file means dealing with this attribute, so the test also checks that a
  // failed copy leaves it set.
  ASSERT_TRUE(SetFileAttributesW(dst.c_str(), FILE_ATTRIBUTE_READONLY));

  ECopyError e = CopyFailure([&] { CopyFileKeepStamps(src, dst, FILE_ATTRIBUTE_ARCHIVE, 65536); });
  // Which I/O error arrives is left open; it just must not be 0.
  EXPECT_NE(e.ErrorCode, 0u);
  EXPECT_EQ(e.Message, L"Error reading from \"" + src + L"\"");
  // Content, time, attribute and folder listing together show that the old file was not touched or
  // was fully restored.
  EXPECT_TRUE(ReadBytes(dst) == old);
  EXPECT_EQ(Ticks(LastWrite(dst)), oldStamp);
  EXPECT_TRUE(GetFileAttributesW(dst.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(testsupport::ListFolder(tmp.Path()), std::vector<std::wstring>{L"dst.bin"});
  SetFileAttributesW(dst.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileTimes, SetLastWriteTimeNotInFuture) {
  TempDir tmp;
  std::wstring f = tmp / L"f.txt";
  WriteBytes(f, "x");
  FixedClock clock(EncodeDateTime(2024, 3, 10, 12, 0, 0, 0));
  // The fixed local time is converted to UTC ticks, so the comparisons hold in any time zone.
  const uint64_t now = Ticks(LocalDateTimeToUtcFileTime(Now()));

  // 20 hours ahead is accepted and 30 hours is cut back to the present, so the tolerance lies
  // between the two.
  EXPECT_EQ(SetFileLastWriteTime(f, FromTicks(now + 20 * kHour), true), 0u);
  EXPECT_EQ(Ticks(GetFileLastWriteTime(f)), now + 20 * kHour);
  EXPECT_EQ(SetFileLastWriteTime(f, FromTicks(now + 30 * kHour), true), 0u);
  EXPECT_EQ(Ticks(GetFileLastWriteTime(f)), now);
  // without the check the future time stays; a time that is no date is replaced
  EXPECT_EQ(SetFileLastWriteTime(f, FromTicks(now + 30 * kHour), false), 0u);
  EXPECT_EQ(Ticks(GetFileLastWriteTime(f)), now + 30 * kHour);
  EXPECT_EQ(SetFileLastWriteTime(f, FromTicks(0xFFFFFFFFFFFFFFF0ULL), true), 0u);
  EXPECT_EQ(Ticks(GetFileLastWriteTime(f)), now);
  // For a missing file the setter returns code 2 and the getter a zero time.
  EXPECT_EQ(SetFileLastWriteTime(tmp / L"none.txt", FromTicks(now), true), 2u);
  EXPECT_EQ(Ticks(GetFileLastWriteTime(tmp / L"none.txt")), 0u);
}

TEST(FileTimes, ConversionsKeepTheFields) {
  // The third field is the day of the week, which SystemTimeToFileTime ignores; the date is 14
  // July 2023.
  SYSTEMTIME st{2023, 7, 0, 14, 22, 33, 44, 555};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  TDateTime dt = 0;
  ASSERT_TRUE(FileTimeToDateTime(ft, dt));
  EXPECT_DOUBLE_EQ(dt, EncodeDateTime(2023, 7, 14, 22, 33, 44, 555));
  // The way back must restore the exact ticks although dt is a floating-point value.
  EXPECT_EQ(Ticks(DateTimeToFileTime(dt)), Ticks(ft));

  FixedClock clock(EncodeDateTime(2020, 1, 2, 3, 4, 5, 0));
  // A failed conversion still sets dt, to the current time, which the fixed clock makes
  // predictable.
  EXPECT_FALSE(FileTimeToDateTime(FromTicks(0xFFFFFFFFFFFFFFF0ULL), dt));
  EXPECT_DOUBLE_EQ(dt, EncodeDateTime(2020, 1, 2, 3, 4, 5, 0));
  ClearFileTime(ft);
  EXPECT_EQ(Ticks(ft), 0u);
}

// Every missing parent is made; a file in the way and an empty name fail.
TEST(FileUtils, ForceDirectories) {
  TempDir tmp;
  const std::wstring deep = tmp / L"a b\\c\\d";
  // A trailing backslash is accepted, and a folder that already exists counts as success in the
  // repeat below.
  EXPECT_TRUE(ForceDirectories(deep + L"\\"));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(ForceDirectories(deep));
  WriteBytes(tmp / L"file", "x");
  EXPECT_FALSE(ForceDirectories(tmp / L"file"));
  EXPECT_FALSE(ForceDirectories(tmp / L"file\\sub"));
  EXPECT_FALSE(ForceDirectories(L""));
}

TEST(FileUtils, IsDirectoryEmpty) {
  TempDir tmp;
  EXPECT_TRUE(IsDirectoryEmpty(tmp.Path()));
  std::wstring sub = tmp / L"sub";
  CreateDirectoryW(sub.c_str(), nullptr);
  // A subfolder counts as content even when it is empty itself.
  EXPECT_FALSE(IsDirectoryEmpty(tmp.Path()));
  EXPECT_TRUE(IsDirectoryEmpty(sub + L"\\"));
  WriteBytes(sub + L"\\.hidden", "");
  // Hidden and system files count too, so an ordinary listing that skips them would give the wrong
  // answer.
  SetFileAttributesW((sub + L"\\.hidden").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  EXPECT_FALSE(IsDirectoryEmpty(sub));
}

namespace {

// A file system with links: Entries maps names to attribute data, Links maps
// link names to the device path they resolve to, Drives letters to devices.
class FakeReparse : public TReparseServices {
 public:
  uint32_t QueryAttributeData(const std::wstring& Path, WIN32_FILE_ATTRIBUTE_DATA& Data) override {
    Queried.push_back(Path);
    auto it = Entries.find(Path);
    if (it == Entries.end()) return ERROR_FILE_NOT_FOUND;
    // An entry with an error code reports that code and leaves Data alone, as a failed query
    // would.
    if (it->second.first) return it->second.first;
    Data = it->second.second;
    return 0;
  }
  // The name is looked up exactly as written, and IsFolder plays no part.
  bool FinalPath(const std::wstring& Path, bool IsFolder, std::wstring& DevicePath) override {
    auto it = Links.find(Path);
    if (it == Links.end()) return false;
    DevicePath = it->second;
    return true;
  }
  std::wstring DriveDevice(wchar_t Letter) override {
    auto it = Drives.find(Letter);
    // An empty string stands for a letter without a device.
    return it == Drives.end() ? std::wstring() : it->second;
  }
  void Add(const std::wstring& Path, DWORD Attr, uint32_t Size, uint32_t Error = 0) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    d.dwFileAttributes = Attr;
    d.nFileSizeLow = Size;
    // A second Add for the same path replaces the entry, which lets one test try several errors in
    // turn.
    Entries[Path] = {Error, d};
  }
  // The first half of the pair is the error to report, 0 for none; the second is the data.
  std::map<std::wstring, std::pair<uint32_t, WIN32_FILE_ATTRIBUTE_DATA>> Entries;
  std::map<std::wstring, std::wstring> Links;
  std::map<wchar_t, std::wstring> Drives;
  std::vector<std::wstring> Queried;
};

class ReparseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first device name is a prefix of the second on purpose: a plain prefix comparison would
    // place files of D on C.
    fake_.Drives = {{L'C', L"\\Device\\HarddiskVolume1"}, {L'D', L"\\Device\\HarddiskVolume12"}};
  }
  FakeReparse fake_;
  // Declared after fake_, so it is destroyed first and the hook is gone before the object it
  // points to.
  TScopedHook services_{SetReparseServices, &fake_};
};

}  // namespace

TEST_F(ReparseFixture, LinksResolveToTheirTargetsOnADrive) {
  const DWORD link = FILE_ATTRIBUTE_REPARSE_POINT;
  fake_.Add(L"C:\\data\\link.txt", link, 0);
  fake_.Links[L"C:\\data\\link.txt"] = L"\\Device\\HarddiskVolume12\\real\\file.txt";
  fake_.Add(L"D:\\real\\file.txt", FILE_ATTRIBUTE_ARCHIVE, 4711);
  fake_.Add(L"C:\\data\\dirlink", link | FILE_ATTRIBUTE_DIRECTORY, 0);
  // Upper case here, mixed case in Drives: device names must be compared without regard to case.
  fake_.Links[L"C:\\data\\dirlink"] = L"\\DEVICE\\HARDDISKVOLUME1\\other";
  fake_.Add(L"C:\\data\\dangling", link, 0);
  fake_.Links[L"C:\\data\\dangling"] = L"\\Device\\Mup\\srv\\share\\x";  // no drive of its own

  std::wstring target;
  EXPECT_TRUE(GetReparseTarget(L"C:\\data\\link.txt", target));
  EXPECT_EQ(target, L"D:\\real\\file.txt");  // Volume12 is not taken for Volume1
  EXPECT_TRUE(GetReparseTarget(L"C:\\data\\dirlink", target));
  EXPECT_EQ(target, L"C:\\other");
  EXPECT_FALSE(GetReparseTarget(L"C:\\data\\dangling", target));
  EXPECT_FALSE(GetReparseTarget(L"D:\\real\\file.txt", target));  // no link

  WIN32_FILE_ATTRIBUTE_DATA d{};
  // With True the size comes from the file on D; with False below, the attributes are those of the
  // link itself.
  EXPECT_EQ(GetFileAttributeData(L"C:\\data\\link.txt", d, true), 0u);
  EXPECT_EQ(d.nFileSizeLow, 4711u);
  EXPECT_EQ(GetFileAttributeData(L"C:\\data\\link.txt", d, false), 0u);
  EXPECT_EQ(d.dwFileAttributes, link);
  // a link whose target is missing reports the target's error
  EXPECT_EQ(GetFileAttributeData(L"C:\\data\\dirlink", d, true), 2u);
  EXPECT_EQ(GetFileLastWriteTime(L"C:\\data\\dirlink").dwLowDateTime, 0u);

  // before Windows Vista links are not followed
  TScopedHook xp(SetWinVersion, TWinVersion{VER_PLATFORM_WIN32_NT, 5, 1, 2600});
  // This link resolved above, so only the changed version can be the cause.
  EXPECT_FALSE(GetReparseTarget(L"C:\\data\\link.txt", target));
}

TEST_F(ReparseFixture, SharingViolationFallsBackToTheFolderEntry) {
  TempDir tmp;
  std::wstring f = tmp / L"busy.dat";
  // A real file, because the fallback reads the folder on disk and not the fake.
  WriteBytes(f, std::string(1234, 'b'));
  fake_.Add(f, 0, 0, ERROR_SHARING_VIOLATION);
  WIN32_FILE_ATTRIBUTE_DATA d{};
  EXPECT_EQ(GetFileAttributeData(f, d, true), 0u);
  // The fake entry says size 0, so 1234 can only come from the disk.
  EXPECT_EQ(d.nFileSizeLow, 1234u);
  EXPECT_EQ(Ticks(d.ftLastWriteTime), Ticks(LastWrite(f)));
  // a folder entry does not count
  fake_.Add(tmp.Path(), 0, 0, ERROR_LOCK_VIOLATION);
  // A lock violation takes the same route, but without a usable file entry the result is the
  // sharing code, not the lock code that went in.
  EXPECT_EQ(GetFileAttributeData(tmp.Path(), d, true), uint32_t(ERROR_SHARING_VIOLATION));
  fake_.Add(f, 0, 0, ERROR_ACCESS_DENIED);
  // Access denied does not start the fallback: the code comes back although the file is there on
  // disk.
  EXPECT_EQ(GetFileAttributeData(f, d, true), uint32_t(ERROR_ACCESS_DENIED));
}

TEST(ReparseServices, SystemFinalPathMapsBackToTheDrive) {
  // The system's services on a plain file: its final device path, turned
  // back into a drive path, names the same file.
  TempDir tmp;
  std::wstring f = tmp / L"plain.txt";
  WriteBytes(f, "p");
  std::wstring dev;
  ASSERT_TRUE(ReparseServices().FinalPath(f, false, dev));
  std::wstring drive = ReparseServices().DriveDevice(f[0]);
  ASSERT_FALSE(drive.empty());
  // The added backslash makes the device name match as a whole, so volume 1 is not found in volume
  // 12.
  ASSERT_EQ(dev.rfind(drive + L"\\", 0), 0u) << dev << L" " << drive;
  // With C: on \Device\HarddiskVolume1, the path \Device\HarddiskVolume1\t\plain.txt becomes
  // C:\t\plain.txt.
  std::wstring back = f.substr(0, 2) + dev.substr(drive.size());
  // Compared without case, as the system may spell the final path differently from the name that
  // was opened.
  EXPECT_EQ(CompareStringOrdinal(back.c_str(), -1, f.c_str(), -1, TRUE), CSTR_EQUAL) << back;
}
