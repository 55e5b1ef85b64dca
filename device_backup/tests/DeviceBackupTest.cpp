// Backup runs over a stand-in device on disk, at a fixed clock and formats.
#include "platform/rtl/Win.h"
#include "device_backup/tests/BackupFixture.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/StrConv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testsupport::ReadBytes;
using testsupport::RunHostShell;
using testsupport::ShellQuote;
using testsupport::UnixPath;

namespace {

// Each test gets a fresh fixture with its own temporary folder. A test writes the device's files
// and device.ini first and calls Open() after that, because Open() is where the devices are loaded
// from disk.
class Runs : public testsupport::BackupFixture {};

// One set of files serves every slot and filter. The files lie in pairs, one exactly on a bound
// and one a second or a day beyond it, so a comparison that is off by one changes an expected
// list.
TEST_F(Runs, FilterAndTimeSlotAtTheirBounds) {
  const struct {
    const char* Name;
    TDateTime Time;
  } files[] = {
      {"a.jpg", EncodeDateTime(2024, 1, 1, 0, 0, 0, 0)},     // Dat1
      {"b.jpg", EncodeDateTime(2023, 12, 31, 23, 59, 59, 0)},  // just before
      {"c.txt", EncodeDateTime(2024, 2, 29, 23, 59, 59, 0)},   // last second of Dat2
      {"d.txt", EncodeDateTime(2024, 3, 1, 0, 0, 0, 0)},       // the day after
      {"e.txt", EncodeDateTime(2024, 3, 5, 6, 0, 0, 0)},       // today at DayTime
      {"f.txt", EncodeDateTime(2024, 3, 5, 5, 59, 59, 0)},     // just before
      {"g.txt", EncodeDateTime(2024, 2, 28, 0, 0, 0, 0)},      // today - Days
      {"h.txt", EncodeDateTime(2024, 2, 27, 23, 59, 59, 0)},   // the day before
  };
  for (const auto& f : files) DeviceFile(L"Phone\\DCIM\\" + Utf8ToWide(f.Name), f.Name, f.Time);
  TDeviceBackup& b = Open();
  // The clock stands at 5 March 2024, noon, so 6 days back is 28 February (2024 has a 29
  // February). That is the time of g.txt, and h.txt lies one second earlier.
  b.Job.TimePeriod = {tmAll, trModify, 6, EncodeTime(6, 0, 0, 0), EncodeDate(2024, 1, 1), EncodeDate(2024, 2, 29)};

  using V = std::vector<std::wstring>;
  // tmOlder and tmSpan treat Dat2 differently: c.txt, in the last second of 29 February, belongs
  // to the span but is not older than Dat2. tmLastDays and tmPrevDays split the files between them
  // without overlap, g.txt falling to the first and h.txt to the second.
  const struct {
    TTimeMode Mode;
    V Expected;
  } slots[] = {
      {tmAll, {L"a.jpg", L"b.jpg", L"c.txt", L"d.txt", L"e.txt", L"f.txt", L"g.txt", L"h.txt"}},
      {tmNewer, {L"a.jpg", L"c.txt", L"d.txt", L"e.txt", L"f.txt", L"g.txt", L"h.txt"}},
      {tmOlder, {L"a.jpg", L"b.jpg", L"g.txt", L"h.txt"}},
      {tmSpan, {L"a.jpg", L"c.txt", L"g.txt", L"h.txt"}},
      {tmToday, {L"e.txt"}},
      {tmLastDays, {L"c.txt", L"d.txt", L"e.txt", L"f.txt", L"g.txt"}},
      {tmPrevDays, {L"a.jpg", L"b.jpg", L"h.txt"}},
      {tmUpdate, {}},
  };
  for (const auto& s : slots) {
    b.Job.TimePeriod.Mode = s.Mode;
    // RunFresh removes the destination first. Copies from the slot before would otherwise appear
    // in the list.
    EXPECT_EQ(s.Expected, RunFresh()) << "mode " << s.Mode;
  }

  // The last slot, tmUpdate, took no file, so without this reset the filters below would have
  // nothing to choose from.
  b.Job.TimePeriod.Mode = tmAll;
  // The bar separates two masks: excluding *.jpg and [gh]* drops a, b, g and h. With fmOff the
  // mask text stays set but has no effect.
  const struct {
    bool Regular;
    TFilterMode Mode;
    const wchar_t* Filter;
    V Expected;
  } filters[] = {
      {false, fmInclude, L"*.jpg", {L"a.jpg", L"b.jpg"}},
      {false, fmExclude, L"*.jpg|[gh]*", {L"c.txt", L"d.txt", L"e.txt", L"f.txt"}},
      {true, fmInclude, L"^[cd]", {L"c.txt", L"d.txt"}},
      {false, fmOff, L"*.jpg", {L"a.jpg", L"b.jpg", L"c.txt", L"d.txt", L"e.txt", L"f.txt", L"g.txt", L"h.txt"}},
  };
  for (const auto& f : filters) {
    b.Job.FilterRegular = f.Regular;
    b.Job.FilterMode = f.Mode;
    b.Job.Filter = f.Filter;
    EXPECT_EQ(f.Expected, RunFresh()) << testing::PrintToString(f.Filter);
  }
  // Filter and slot together.
  b.Job.FilterRegular = false;
  b.Job.FilterMode = fmInclude;
  b.Job.Filter = L"*.txt";
  b.Job.TimePeriod.Mode = tmOlder;
  // The slot alone takes a.jpg, b.jpg, g.txt and h.txt; the mask then removes the two jpg files. A
  // file must pass both tests.
  EXPECT_THAT(RunFresh(), ElementsAre(L"g.txt", L"h.txt"));
}

// Runs the same two files through the overwrite rules, changing only the time of a.txt or the
// presence of b.txt between runs, so each log line can be traced to one cause.
TEST_F(Runs, OverwriteRulesAndLogLines) {
  DeviceFile(L"Phone\\DCIM\\a.txt", "one", EncodeDateTime(2024, 3, 1, 8, 0, 0, 0));
  DeviceFile(L"Phone\\DCIM\\Sub\\b.txt", "two", EncodeDateTime(2024, 3, 2, 8, 0, 0, 0));
  TDeviceBackup& b = Open();
  const std::wstring target = Dest() + L"\\Phone\\Phone\\DCIM";
  ASSERT_TRUE(b.BackupDeviceFolders());
  // IsSupersetOf ignores the order of the lines and allows others between them; the order is
  // checked in LinesKeepTheFilesOrderWithCopiesInFlight.
  EXPECT_THAT(b.Log, testing::IsSupersetOf(std::vector<std::wstring>{L"  Destination directory: " + target, L"  Subdirectory: Phone\\DCIM\\Sub",
                                            L"    + Copied: b.txt", L"  Subdirectory: Phone\\DCIM",
                                            L"    + Copied: a.txt", L"  2 files copied"}));
  // The copies carry the device's time (UTC on disk).
  FILETIME expected = LocalDateTimeToUtcFileTime(EncodeDateTime(2024, 3, 1, 8, 0, 0, 0));
  TDateTime utc = 0;
  FileTimeToDateTime(expected, utc);
  // GetFileDate is compared as UTC, so the local 08:00 given to DeviceFile has to be converted
  // first. Comparing with the local value would pass only where the zone offset is zero.
  EXPECT_DOUBLE_EQ(utc, GetFileDate(target + L"\\a.txt"));

  // Rule 0 again: every file skipped, nothing counted.
  b.ClearLog();
  b.BackupDeviceFolders();
  EXPECT_TRUE(Logged(L"    - Skipped: a.txt"));
  EXPECT_TRUE(Logged(L"    - Skipped: b.txt"));
  EXPECT_TRUE(Logged(L"  No files copied"));

  // A newer file on the device is updated under rule 0; an older copy too.
  SetLocalTime(Device() + L"\\Phone\\DCIM\\a.txt", EncodeDateTime(2024, 3, 3, 8, 0, 0, 0));
  // Logged searches the whole log. An old "Skipped: b.txt" line could otherwise satisfy the check
  // for this run.
  b.ClearLog();
  b.BackupDeviceFolders();
  EXPECT_TRUE(Logged(L"    + Updated: a.txt"));
  EXPECT_TRUE(Logged(L"    - Skipped: b.txt"));
  EXPECT_TRUE(Logged(L"  1 file copied"));

  // Neither device file has changed since the last run, so both updates come from the rule and not
  // from the times.
  b.Job.Overwrite = orAll;
  b.ClearLog();
  b.BackupDeviceFolders();
  EXPECT_TRUE(Logged(L"    + Updated: a.txt"));
  EXPECT_TRUE(Logged(L"    + Updated: b.txt"));

  b.Job.Overwrite = orNone;
  SetLocalTime(Device() + L"\\Phone\\DCIM\\a.txt", EncodeDateTime(2024, 3, 4, 8, 0, 0, 0));
  // a.txt has just become newer than its copy, and b.txt now has no copy. Under orNone the newer
  // time does not matter and only the missing file is written.
  testsupport::RemoveTree(target + L"\\Sub");
  b.ClearLog();
  b.BackupDeviceFolders();
  EXPECT_TRUE(Logged(L"    - Skipped: a.txt"));
  EXPECT_TRUE(Logged(L"    + Copied: b.txt"));
}

// Reads the results back with unzip, Python, gzip and cmp rather than with the program's own code,
// so an error shared by writer and reader cannot hide.
TEST_F(Runs, OutputFormatsCheckedByOutsideReaders) {
  // The different tail of the text makes a cut or misplaced last block show up in the comparison.
  const std::string photo(30000, 'p'), text = std::string(20000, 't') + "end";
  DeviceFile(L"Phone\\DCIM\\a.jpg", photo, EncodeDate(2024, 3, 1));
  DeviceFile(L"Phone\\DCIM\\b.txt", text, EncodeDate(2024, 3, 1));
  TDeviceBackup& b = Open();
  const std::wstring target = Dest() + L"\\Phone\\Phone\\DCIM\\";
  // Returns 0 only if unzip accepts the archive and the script finds exactly one entry with the
  // expected bytes and method (0 stored, 8 deflated). A failed comparison ends with 3. With
  // python3 -c the arguments start at sys.argv[1], here the zip, the data file and the method.
  auto zipHolds = [&](const std::wstring& Zip, const std::string& Data, int Method) {
    const std::string dataFile = UnixPath(dir_ / L"expected.bin");
    // The file lies beside the destination, not in it, so RunFresh neither lists nor removes it.
    testsupport::WriteBytes(dir_ / L"expected.bin", Data);
    const std::string script =
        "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\ni=z.infolist()\n"
        "sys.exit(0 if len(i)==1 and z.read(i[0])==open(sys.argv[2],'rb').read() and i[0].compress_type==int(sys.argv[3]) else 3)";
    return RunHostShell("unzip -tq " + ShellQuote(UnixPath(Zip)) + " && /usr/bin/python3 -c " + ShellQuote(script) +
                        " " + ShellQuote(UnixPath(Zip)) + " " + ShellQuote(dataFile) + " " + std::to_string(Method));
  };

  // "as zip": every file a zip, the jpg stored, the text deflated.
  b.Job.Compress = true;
  b.Job.CompressAsZip = true;
  EXPECT_THAT(RunFresh(), ElementsAre(L"a.jpg.zip", L"b.txt.zip"));
  EXPECT_EQ(0, zipHolds(target + L"a.jpg.zip", photo, 0));
  EXPECT_EQ(0, zipHolds(target + L"b.txt.zip", text, 8));

  // Without it: the jpg plain, the text gzip.
  b.Job.CompressAsZip = false;
  EXPECT_THAT(RunFresh(), ElementsAre(L"a.jpg", L"b.txt.gz"));
  EXPECT_EQ(photo, ReadBytes(target + L"a.jpg"));
  const std::string gz = ShellQuote(UnixPath(target + L"b.txt.gz"));
  testsupport::WriteBytes(dir_ / L"expected.bin", text);
  // A pipeline returns the status of its last command, here cmp. The separate gzip -t in front
  // makes a damaged archive fail the check even if the unpacked bytes happen to match.
  EXPECT_EQ(0, RunHostShell("gzip -t " + gz + " && gzip -dc " + gz + " | cmp -s - " +
                            ShellQuote(UnixPath(dir_ / L"expected.bin"))));

  // Not compressed at all.
  b.Job.Compress = false;
  EXPECT_THAT(RunFresh(), ElementsAre(L"a.jpg", L"b.txt"));
  EXPECT_EQ(text, ReadBytes(target + L"b.txt"));
}

// Expands destination patterns directly, with no device opened; the device name is passed in as an
// argument.
TEST_F(Runs, Destinations) {
  TDeviceBackup b;
  // Placeholders match in any case. %yaw% pairs the week with the year that the week belongs to:
  // 30 December 2024 is in week 1 of 2025, and 2 January 2021 in week 53 of 2020. For 5 March
  // 2024, %day% is 31 + 29 + 5 = 065. A device name is made safe before it is inserted, so ".."
  // becomes "__" and cannot act as a path step.
  const struct {
    TDateTime Day;
    const wchar_t* Dest;
    const wchar_t* Device;
    const wchar_t* Expected;
  } cases[] = {
      {EncodeDate(2024, 3, 5), L"%device%\\%date%", L"Phone", L"Phone\\2024-03-05"},
      {EncodeDate(2024, 3, 5), L"%DEVICE%-%Date%-%date%", L"Phone", L"Phone-2024-03-05-2024-03-05"},
      {EncodeDate(2024, 12, 30), L"%yaw%", L"", L"2025-01"},
      {EncodeDate(2021, 1, 2), L"%yaw%", L"", L"2020-53"},
      {EncodeDate(2024, 3, 5), L"%dow% %ldow% %lmonth%", L"", L"Di Dienstag Maerz"},
      {EncodeDate(2024, 3, 5), L"%dnw%|%day%|%week%|%dom%|%wom%|%month%|%year%", L"", L"2|065|10|05|1|03|2024"},
      {EncodeDate(2024, 3, 5), L"%device%", L"a/b:c*?", L"a_b_c__"},
      {EncodeDate(2024, 3, 5), L"%device%", L"..", L"__"},
      {EncodeDate(2024, 3, 5), L"%device%", L"con", L"_con"},
  };
  // The day names start with Sunday at 0 and the months with January at 0, so index 2 is Tuesday
  // and March. The dots in "Di." and "Maerz." are there to be dropped by the expansion. The
  // fixture's formats_ restores the settings after the test.
  FormatSettings.ShortDayNames[2] = L"Di.";
  FormatSettings.LongDayNames[2] = L"Dienstag";
  FormatSettings.LongMonthNames[2] = L"Maerz.";
  for (const auto& c : cases) {
    // Adding 0.5 sets the clock to noon, since the whole part of a TDateTime counts days.
    clock_.Set(c.Day + 0.5);
    EXPECT_EQ(c.Expected, b.ExpandDestination(c.Dest, c.Device)) << testing::PrintToString(c.Dest);
  }
}

TEST_F(Runs, HostileNamesStayInsideTheDestination) {
  DeviceFile(L"Phone\\DCIM\\up\\x1.txt", "1", EncodeDate(2024, 3, 1));
  DeviceFile(L"Phone\\DCIM\\x2.txt", "2", EncodeDate(2024, 3, 1));
  DeviceFile(L"Phone\\DCIM\\x3.txt", "3", EncodeDate(2024, 3, 1));
  DeviceFile(L"Phone\\DCIM\\x4.txt", "4", EncodeDate(2024, 3, 1));
  DeviceIni(
      "[Names]\r\nPhone=..\r\nPhone\\DCIM\\up=..\r\n"
      "[OriginalNames]\r\nPhone\\DCIM\\x2.txt=..\\..\\..\\evil.txt\r\nPhone\\DCIM\\x3.txt=a:b?.txt.\r\n"
      "Phone\\DCIM\\x4.txt=nul.txt\r\n");
  TDeviceBackup& b = Open();
  // Folders are chosen by the names the device shows, so the storage renamed to ".." is selected
  // as "..\DCIM".
  b.Job.Folders = {L"..\\DCIM"};
  ASSERT_TRUE(b.BackupDeviceFolders());
  EXPECT_TRUE(Logged(L"  4 files copied"));
  // Separators and characters such as ":" and "?" turn into "_", so "..\..\..\evil.txt" becomes
  // the single name ".._.._.._evil.txt". A name of dots only becomes underscores, a final dot
  // becomes "_", and a reserved name gets "_" in front.
  EXPECT_THAT(testsupport::Tree(Dest()),
              testing::UnorderedElementsAre(
                  L"Phone\\", L"Phone\\__\\", L"Phone\\__\\DCIM\\", L"Phone\\__\\DCIM\\__\\",
                  L"Phone\\__\\DCIM\\__\\x1.txt", L"Phone\\__\\DCIM\\_nul.txt",
                  L"Phone\\__\\DCIM\\.._.._.._evil.txt", L"Phone\\__\\DCIM\\a_b_.txt_"));
  // The tree above cannot show a file written outside the destination, so the folder around it is
  // listed as well.
  EXPECT_THAT(testsupport::ListFolder(dir_.Path()), ElementsAre(L"dest", L"devices"));
}

// A name is reserved by its part before the first dot, with blanks at the end of that part
// ignored: "NUL  .tar.gz" counts as NUL. A leading blank or a further letter makes it an ordinary
// name. In "nul." the final dot is replaced, and the resulting "nul_" needs no prefix.
TEST(SafeNames, ReservedAndConsoleNamesInAnyForm) {
  const struct {
    const wchar_t* Name;
    const wchar_t* Safe;
  } cases[] = {
      {L"nul .txt", L"_nul .txt"},     {L"NUL  .tar.gz", L"_NUL  .tar.gz"}, {L"CONIN$", L"_CONIN$"},
      {L"conout$.log", L"_conout$.log"}, {L"com1 .x", L"_com1 .x"},         {L"nul.", L"nul_"},
      {L"console.txt", L"console.txt"}, {L"nulx.txt", L"nulx.txt"},         {L" nul.txt", L" nul.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Safe, SafeFileName(c.Name)) << testing::PrintToString(c.Name);
}

// Names that collide once made safe, or by case, in files and folders alike:
// each gets a name of its own, logged, and a second run finds them again.
TEST_F(Runs, CollidingNamesGetDistinctNames) {
  // Each file contains its own device name, so the contents tell which source ended up under which
  // target name.
  const char* const files[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7"};
  for (const char* f : files)
    DeviceFile(L"Phone\\DCIM\\" + Utf8ToWide(f) + L".txt", f, EncodeDate(2024, 3, 1));
  DeviceFile(L"Phone\\DCIM\\s1\\in1.txt", "in1", EncodeDate(2024, 3, 1));
  DeviceFile(L"Phone\\DCIM\\s2\\in2.txt", "in2", EncodeDate(2024, 3, 1));
  DeviceIni(
      "[OriginalNames]\r\n"
      "Phone\\DCIM\\f1.txt=a.txt\r\nPhone\\DCIM\\f2.txt=A.TXT\r\nPhone\\DCIM\\f3.txt=a?.txt\r\n"
      "Phone\\DCIM\\f4.txt=a*.txt\r\nPhone\\DCIM\\f5.txt=a (2).txt\r\nPhone\\DCIM\\f6.txt=Sub\r\n"
      "Phone\\DCIM\\f7.txt=noext\r\n"
      "[Names]\r\nPhone\\DCIM\\s1=sub\r\nPhone\\DCIM\\s2=SUB\r\n");
  TDeviceBackup& b = Open();
  ASSERT_TRUE(b.BackupDeviceFolders());
  const std::wstring target = Dest() + L"\\Phone\\Phone\\DCIM\\";
  // The number goes before the extension, and names are compared without regard to case. f5 asks
  // for "a (2).txt", which f2 already holds as "A (2).TXT", and so becomes "a (2) (2).txt". The
  // two folders have taken "sub" and "SUB (2)" before the files are named, so f6, called "Sub",
  // gets number 3.
  const struct {
    const wchar_t* File;
    const char* Data;
  } copies[] = {
      {L"sub\\in1.txt", "in1"}, {L"SUB (2)\\in2.txt", "in2"}, {L"a.txt", "f1"},     {L"A (2).TXT", "f2"},
      {L"a_.txt", "f3"},        {L"a_ (2).txt", "f4"},        {L"a (2) (2).txt", "f5"}, {L"Sub (3)", "f6"},
      {L"noext", "f7"},
  };
  for (const auto& c : copies) EXPECT_EQ(c.Data, ReadBytes(target + c.File)) << testing::PrintToString(c.File);
  EXPECT_TRUE(Logged(L"  9 files copied")) << testing::PrintToString(b.Log);
  EXPECT_TRUE(Logged(L"  Name already used, saved as: SUB (2)"));
  // The copy line shows the device's name for the file; the indented line after it gives the name
  // used on disk.
  EXPECT_TRUE(Logged(L"    + Copied: A.TXT"));
  EXPECT_TRUE(Logged(L"      Name already used, saved as: A (2).TXT"));
  // The same names again: nothing newer, nothing copied.
  b.ClearLog();
  // The numbering must give each file the same name as before. If copies already on disk counted
  // as taken, f2 would move on to "A (3).TXT" and be copied again.
  b.BackupDeviceFolders();
  EXPECT_TRUE(Logged(L"  No files copied"));
  // Compressed, the suffix counts in the comparison.
  b.Job.Compress = true;
  b.Job.NoCompTypes = {};
  b.ClearLog();
  RunFresh();
  EXPECT_TRUE(Logged(L"  9 files copied"));
  // The number still stands before the file's own extension, not before the added .gz.
  EXPECT_TRUE(FileExists(target + L"A (2).TXT.gz"));
  EXPECT_TRUE(FileExists(target + L"a (2) (2).txt.gz"));
}

// Names that Windows does not allow are stored made safe, and the log says
// so; a zip holds its entry under that name, so that it can be extracted.
TEST_F(Runs, NamesMadeSafeAreLoggedAndZippedSo) {
  DeviceFile(L"Phone\\DCIM\\x1.txt", "one", EncodeDate(2024, 3, 1));
  DeviceFile(L"Phone\\DCIM\\sub\\x2.txt", "two", EncodeDate(2024, 3, 1));
  DeviceIni("[OriginalNames]\r\nPhone\\DCIM\\x1.txt=a:b?.txt\r\n[Names]\r\nPhone\\DCIM\\sub=s|t\r\n");
  TDeviceBackup& b = Open();
  b.Job.Compress = true;
  b.Job.CompressAsZip = true;
  EXPECT_THAT(RunFresh(), testing::UnorderedElementsAre(L"a_b_.txt.zip", L"s_t\\", L"s_t\\x2.txt.zip"));
  EXPECT_TRUE(Logged(L"  Name not allowed by Windows, saved as: s_t")) << testing::PrintToString(b.Log);
  EXPECT_TRUE(Logged(L"    + Copied: a:b?.txt"));
  EXPECT_TRUE(Logged(L"      Name not allowed by Windows, saved as: a_b_.txt.zip"));
  // x2.txt only gained the .zip ending, which does not count as a name made safe.
  EXPECT_FALSE(Logged(L"      Name not allowed by Windows, saved as: x2.txt.zip"));
  const std::string zip = ShellQuote(UnixPath(Dest() + L"\\Phone\\Phone\\DCIM\\a_b_.txt.zip"));
  // The entry inside must be the safe name without .zip; the device's "a:b?.txt" could not be
  // created on extraction.
  const std::string script = "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                             "sys.exit(0 if z.namelist()==['a_b_.txt'] and z.read('a_b_.txt')==b'one' else 3)";
  EXPECT_EQ(0, RunHostShell("unzip -tq " + zip + " && /usr/bin/python3 -c " + ShellQuote(script) + " " + zip));
}

// A copy that fails names the file it could not write.
TEST_F(Runs, FailedCopyNamesItsFile) {
  DeviceFile(L"Phone\\DCIM\\a.txt", "new", EncodeDate(2024, 3, 1));
  const std::wstring target = Dest() + L"\\Phone\\Phone\\DCIM\\a.txt";
  testsupport::MakeFolder(ExtractFileDir(target));
  testsupport::WriteBytes(target, "old");
  TDeviceBackup& b = Open();
  // The old copy was written just now and so has a later time than the device's file of 1 March
  // 2024. A rule that goes by time would skip it and never reach the locked target.
  b.Job.Overwrite = orAll;
  {
    // Held open by another program, sharing nothing.
    TFileHandle lock(CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock.Valid());
    // One file that cannot be written does not fail the run: the result is still true and the
    // error appears in the log.
    ASSERT_TRUE(b.BackupDeviceFolders());
  }
  EXPECT_TRUE(Logged(L"    + Updated: a.txt"));
  const std::wstring tail = L": \"" + target + L"\"";
  // The system's message depends on the Windows language, so only the frame is checked: the prefix
  // "  *** " of 6 characters, the quoted path at the end, and at least one character between them.
  EXPECT_TRUE(std::any_of(b.Log.begin(), b.Log.end(), [&](const std::wstring& L) {
    return L.rfind(L"  *** ", 0) == 0 && L.size() > tail.size() + 6 &&
           L.compare(L.size() - tail.size(), tail.size(), tail) == 0;
  })) << testing::PrintToString(b.Log);
  EXPECT_TRUE(Logged(L"  No files copied"));
  // The read has to wait until the block above has released the handle, which shares nothing with
  // other readers.
  EXPECT_EQ("old", ReadBytes(target));
}

// A tree deeper than any stack holds: listed in full, backed up down to the
// bound, the rest named in the log; the window is kept answering while the
// device is read.
TEST_F(Runs, DeepTreeListedAndBackedUpToTheBound) {
  constexpr int kDepth = 20000;
  // The device is built in memory because the tree is far too deep to lay out as folders on disk.
  auto device = std::make_shared<standin::TDevice>(L"\\\\?\\standin#deep", L"Phone");
  size_t folder = device->AddStorage(L"Phone");
  std::vector<size_t> chain;
  for (int i = 0; i < kDepth; ++i) {
    folder = device->AddFolder(folder, L"d");
    chain.push_back(folder);
  }
  // Levels count from 0 at the chosen folder. The files sit at the top, on the last level taken,
  // on the first level left out and at the very bottom, so two of the four are copied.
  for (int level : {0, TDeviceBackup::MaxFolderDepth, TDeviceBackup::MaxFolderDepth + 1, kDepth - 1})
    device->AddFile(chain[level], L"f" + std::to_wstring(level) + L".txt", "x", EncodeDate(2024, 3, 1));
  // Declared before b and so destroyed after it, the same order that Open() keeps by resetting
  // backup_ before scope_.
  testsupport::TStandinScope scope({device});
  TDeviceBackup b;
  b.SetReports(&reports_);
  ASSERT_EQ(1, b.LoadDeviceList(L""));
  ASSERT_TRUE(b.SelectDevice(0));
  // The 6 are the four files, the storage and one object more.
  EXPECT_EQ(kDepth + 6, b.Device()->Content()->ObjectCount());
  // Requires on average at least one wait per ten folders, here 2000.
  EXPECT_GE(reports_.Waits, kDepth / 10);
  b.Job.DeviceName = L"Phone";
  b.Job.Destination = Dest();
  b.Job.Folders = {L"Phone\\d"};
  ASSERT_TRUE(b.BackupDeviceFolders());
  std::wstring path = Dest() + L"\\Phone\\d";
  EXPECT_EQ("x", ReadBytes(path + L"\\f0.txt"));
  // path already ends in the folder of level 0, so this many further steps lead to the last level
  // that is copied.
  for (int i = 0; i < TDeviceBackup::MaxFolderDepth; ++i) path += L"\\d";
  EXPECT_EQ("x", ReadBytes(path + L"\\f" + std::to_wstring(TDeviceBackup::MaxFolderDepth) + L".txt"));
  EXPECT_FALSE(DirectoryExists(path + L"\\d"));
  std::wstring leftOut = L"Phone";
  // Starts from the storage, so it needs one step more than the level number. With a bound of 3 it
  // would run 5 times and name the folder of level 4, the first one left out.
  for (int i = 0; i <= TDeviceBackup::MaxFolderDepth + 1; ++i) leftOut += L"\\d";
  EXPECT_THAT(b.Log, testing::IsSupersetOf({L"  *** Directory nested too deeply, left out: " + leftOut,
                                            std::wstring(L"  2 files copied")}));
}

// Several copies of a folder run at once: the log keeps the order of the
// files, each file's result (a failure on the copy's thread too) right
// after its own lines.
TEST_F(Runs, LinesKeepTheFilesOrderWithCopiesInFlight) {
  // The sizes grow from 100000 to 900000 bytes, so that each file can be recognised by its length.
  for (int i = 1; i <= 9; ++i)
    DeviceFile(L"Phone\\DCIM\\f" + std::to_wstring(i) + L".txt", std::string(100000 * i, 'x'), EncodeDate(2024, 3, 1));
  DeviceIni("[OriginalNames]\r\nPhone\\DCIM\\f6.txt=f5.txt\r\n");
  // A folder in the way: the copy of f3.txt fails on its thread, after
  // later files were started.
  testsupport::MakeFolder(Dest() + L"\\Phone\\Phone\\DCIM\\f3.txt");
  TDeviceBackup& b = Open();
  ASSERT_TRUE(b.BackupDeviceFolders());
  const auto first = std::find(b.Log.begin(), b.Log.end(), L"  Subdirectory: Phone\\DCIM");
  // Must stop the test here, since first + 1 is not valid on an end iterator.
  ASSERT_NE(first, b.Log.end()) << testing::PrintToString(b.Log);
  const std::vector<std::wstring> lines(first + 1, b.Log.end());
  // The second f5.txt is f6, which the device shows under that name; its note follows its own copy
  // line. The failure of f3 stands directly below f3 although later copies were under way, and
  // leaves 8 of 9 counted.
  EXPECT_THAT(lines, ElementsAre(L"    + Copied: f1.txt", L"    + Copied: f2.txt", L"    + Copied: f3.txt",
                                 testing::StartsWith(L"  *** "),
                                 L"    + Copied: f4.txt", L"    + Copied: f5.txt", L"    + Copied: f5.txt",
                                 L"      Name already used, saved as: f5 (2).txt", L"    + Copied: f7.txt",
                                 L"    + Copied: f8.txt", L"    + Copied: f9.txt", L"  8 files copied"));
  EXPECT_EQ(std::string(100000 * 6, 'x'), ReadBytes(Dest() + L"\\Phone\\Phone\\DCIM\\f5 (2).txt"));
  EXPECT_EQ(std::string(100000 * 9, 'x'), ReadBytes(Dest() + L"\\Phone\\Phone\\DCIM\\f9.txt"));
}

TEST_F(Runs, ARefusedStreamOneByteReadsAndTheArchiveBit) {
  DeviceFile(L"Phone\\DCIM\\a.txt", "one byte at a time", EncodeDate(2024, 3, 1));
  DeviceFile(L"Phone\\DCIM\\b.txt", "refused", EncodeDate(2024, 3, 2));
  DeviceIni("ReadSize=1\r\n[Faults]\r\nStream=Phone\\DCIM\\b.txt\r\n");
  // An older copy of b.txt is there already.
  const std::wstring target = Dest() + L"\\Phone\\Phone\\DCIM\\";
  testsupport::MakeFolder(target);
  testsupport::WriteBytes(target + L"b.txt", "old");
  // Without the old date the copy just written would be newer than the device's file of 2 March,
  // and rule 0 would skip it before the stream is ever asked for.
  SetLocalTime(target + L"b.txt", EncodeDate(2024, 1, 1));
  const TDateTime oldTime = GetFileDate(target + L"b.txt");

  TDeviceBackup& b = Open();
  b.Job.ArchBit = true;
  // The hidden attribute is there to show that a failed update leaves the attributes of the old
  // copy as they were.
  SetFileAttributesW((target + L"b.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(b.BackupDeviceFolders());
  EXPECT_EQ("one byte at a time", ReadBytes(target + L"a.txt"));
  // Compares the whole attribute value, so the archive bit must be set and no other.
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesW((target + L"a.txt").c_str()));
  EXPECT_TRUE(Logged(L"    + Updated: b.txt"));
  EXPECT_TRUE(Logged(L"  *** " + SystemErrorText(static_cast<uint32_t>(E_ACCESSDENIED)) + L": \"" + target +
                     L"b.txt\""));
  EXPECT_TRUE(Logged(L"  1 file copied"));
  // The failed file is neither stamped nor marked: the old copy stays old.
  EXPECT_EQ("old", ReadBytes(target + L"b.txt"));
  EXPECT_DOUBLE_EQ(oldTime, GetFileDate(target + L"b.txt"));
  EXPECT_NE(0u, GetFileAttributesW((target + L"b.txt").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  // Read on the copy thread, not on this one.
  const standin::TRecord r = standin::Record();
  // Without this check the next one would also pass if no read had been recorded at all.
  EXPECT_FALSE(r.ReadThreads.empty());
  EXPECT_EQ(0u, r.ReadThreads.count(GetCurrentThreadId()));

  // Once the device gives the stream, rule 0 copies the file.
  DeviceIni("");
  // Open() is needed to load the changed device.ini. It replaces the backup object, so b must not
  // be used from here on. The failed copy kept its January date, which is why rule 0 now takes the
  // file.
  Open().BackupDeviceFolders();
  EXPECT_EQ("refused", ReadBytes(target + L"b.txt"));
}

TEST_F(Runs, NoRunWithoutFoldersOrAFullDestinationAndNoneNested) {
  DeviceFile(L"Phone\\DCIM\\a.txt", "a", EncodeDate(2024, 3, 1));
  TDeviceBackup& b = Open();
  // None of these names a drive or share. "%device%" is judged after expansion, when it is just
  // "Phone".
  for (const wchar_t* dest : {L"", L"relative\\dir", L"\\rooted", L"%device%"}) {
    b.ClearLog();
    b.Job.Destination = dest;
    EXPECT_FALSE(b.BackupDeviceFolders()) << testing::PrintToString(dest);
    // Stops the test if the log is empty, since Log[0] is read next.
    ASSERT_EQ(1u, b.Log.size());
    EXPECT_EQ(0u, b.Log[0].find(L"Invalid destination directory"));
  }
  b.Job.Destination = Dest();
  b.Job.Folders.clear();
  b.ClearLog();
  EXPECT_FALSE(b.BackupDeviceFolders());
  EXPECT_THAT(b.Log, ElementsAre(L"No directory selected"));

  // A second run asked for while the first one keeps the window responsive
  // is refused.
  b.Job.Folders = {L"Phone\\DCIM"};
  // Stands in for a user who starts a second run while the window handles its messages: each wait
  // of the outer run calls BackupDeviceFolders again on the same object.
  struct TNested : testsupport::TDeviceRecorder {
    TDeviceBackup* Backup = nullptr;
    int Refused = 0;
    void KeepResponsive() override {
      // The base call does the counting in Waits, which is compared with Refused below.
      TDeviceRecorder::KeepResponsive();
      if (!Backup->BackupDeviceFolders()) ++Refused;
    }
  } nested;
  nested.Backup = &b;
  b.SetReports(&nested);
  EXPECT_TRUE(b.BackupDeviceFolders());
  // Rules out that the next comparison holds merely because both counts are zero.
  EXPECT_GT(nested.Waits, 0);
  EXPECT_EQ(nested.Waits, nested.Refused);
  EXPECT_EQ(std::vector<std::wstring>{L"Phone\\DCIM"}, nested.LastDirs);
  // The refused calls must not disturb the outer run, which still delivers its file.
  EXPECT_EQ("a", ReadBytes(Dest() + L"\\Phone\\DCIM\\a.txt"));
}

}  // namespace
