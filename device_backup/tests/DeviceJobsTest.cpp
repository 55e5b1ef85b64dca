// Task files and the settings file of the device backup.
#include "platform/rtl/Win.h"
#include "device_backup/DeviceJobs.h"
#include "foundation/IniFileUtils.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::ReadBytes;
using testsupport::TempDir;

namespace {

// The user's formats fixed for the test.
class Formats {
 public:
  // The initializer copies the global FormatSettings before the body changes it. The expected file
  // texts follow these formats: 2 January 2024 appears as 02.01.2024 and a quarter past seven as
  // 07:15:00.
  Formats() : saved_(FormatSettings) {
    FormatSettings.ShortDateFormat = L"dd.mm.yyyy";
    FormatSettings.DateSeparator = L'.';
    FormatSettings.LongTimeFormat = L"hh:nn:ss";
    FormatSettings.ShortTimeFormat = L"hh:nn";
    FormatSettings.TimeSeparator = L':';
  }
  // Puts the formats back for later tests in the same process. As a fixture member this also runs
  // when an ASSERT ends the test early.
  ~Formats() { FormatSettings = saved_; }

 private:
  TFormatSettings saved_;
};

// Text as a UTF-16LE file with byte-order mark.
void WriteUnicode(const std::wstring& File, const std::wstring& Text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : Text) {
    // The low byte goes first: 'A', 0x0041, becomes the bytes 41 00. Units are copied as they are,
    // so surrogate pairs need no care.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  testsupport::WriteBytes(File, bytes);
}

// The reverse of WriteUnicode. It skips the first two bytes without checking that they are a mark,
// and drops an odd last byte. A file of three bytes or fewer, or an empty one, gives an empty
// text. The casts to uint8_t keep a byte such as 0xE9 from being sign-extended and setting the
// high bits of the unit.
std::wstring ReadUnicode(const std::wstring& File) {
  const std::string bytes = ReadBytes(File);
  std::wstring s;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    s += static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
  return s;
}

// Gives each test its own folder and fixed formats. file_ is built from dir_ and so has to be
// declared after it; it is only a path until a test writes the file.
class TaskFiles : public testing::Test {
 protected:
  Formats formats_;
  TempDir dir_;
  std::wstring file_ = dir_ / L"phone.fwj";
};

TEST_F(TaskFiles, EveryKeyWrittenAndReadBack) {
  TDeviceJob job = DefaultDeviceJob(EncodeDate(2024, 3, 5));
  job.DeviceName = L"Phone";
  job.Destination = L"D:\\Backup\\%device%\\%date%";
  job.Overwrite = orNone;
  job.ArchBit = true;
  job.Compress = true;
  job.CompressAsZip = true;
  job.NoCompTypes = {L"jpg", L"mp4"};
  job.FilterRegular = false;
  job.FilterMode = fmExclude;
  job.Filter = L"*.tmp|*.bak";
  job.TimePeriod = {tmSpan, trModify, 30, EncodeTime(7, 15, 0, 0), EncodeDate(2024, 1, 2), EncodeDate(2024, 2, 29)};
  job.Folders = {L"Phone\\DCIM\\Camera", L"Card\\Music"};
  WriteTaskFile(file_, job, L"Ferrowen", L"1.0.0.0");

  const std::wstring text = ReadUnicode(file_);
  // The line end belongs to the search text, so "DirCount=2" cannot be satisfied by "DirCount=20".
  // Neither the order of the keys nor their section is checked here.
  for (const wchar_t* line :
       {L"[Unicode]", L"Program=Ferrowen", L"Version=1.0.0.0", L"DeviceName=Phone",
        L"Destination=D:\\Backup\\%device%\\%date%", L"Overwrite=2", L"ArchBit=1", L"Compress=1",
        L"CompressAsZip=1", L"NoCompTypes=jpg,mp4", L"DirCount=2", L"Regular=0", L"FilterMode=2",
        L"Filter=*.tmp|*.bak", L"TimeMode=3", L"Days=30", L"DayTime=07:15:00", L"DateFrom=02.01.2024",
        L"DateTo=29.02.2024", L"Dir00=Phone\\DCIM\\Camera", L"Dir01=Card\\Music"})
    EXPECT_NE(std::wstring::npos, text.find(std::wstring(line) + L"\r\n")) << testing::PrintToString(line);

  // The job read into starts from another day's defaults, so the dates compared below have to come
  // from the file.
  TDeviceJob back = DefaultDeviceJob(EncodeDate(2020, 1, 1));
  ReadTaskFile(file_, back);
  EXPECT_EQ(job.DeviceName, back.DeviceName);
  EXPECT_EQ(job.Destination, back.Destination);
  EXPECT_EQ(orNone, back.Overwrite);
  EXPECT_TRUE(back.ArchBit);
  EXPECT_TRUE(back.Compress);
  EXPECT_TRUE(back.CompressAsZip);
  EXPECT_THAT(back.NoCompTypes, ElementsAre(L"jpg", L"mp4"));
  EXPECT_EQ(fmExclude, back.FilterMode);
  EXPECT_EQ(L"*.tmp|*.bak", back.Filter);
  EXPECT_EQ(tmSpan, back.TimePeriod.Mode);
  EXPECT_EQ(30, back.TimePeriod.Days);
  // A time is a fraction of a day: 07:15 is 7.25 / 24, about 0.302. It went through text and back,
  // so the comparison allows for the last bits.
  EXPECT_DOUBLE_EQ(EncodeTime(7, 15, 0, 0), back.TimePeriod.DayTime);
  EXPECT_DOUBLE_EQ(EncodeDate(2024, 1, 2), back.TimePeriod.Dat1);
  EXPECT_DOUBLE_EQ(EncodeDate(2024, 2, 29), back.TimePeriod.Dat2);
  EXPECT_THAT(back.Folders, ElementsAre(L"Phone\\DCIM\\Camera", L"Card\\Music"));

  // The writer makes the file anew: nothing of an older one stays.
  job.Folders = {L"Phone\\DCIM"};
  WriteTaskFile(file_, job, L"Ferrowen", L"1.0.0.0");
  EXPECT_EQ(std::wstring::npos, ReadUnicode(file_).find(L"Dir01"));
}

TEST_F(TaskFiles, ReadingRules) {
  // The common starting point of the cases. Where a key must be ignored, the result is compared
  // with this job instead of with a literal.
  const TDeviceJob start = DefaultDeviceJob(EncodeDate(2024, 3, 5));
  const struct {
    const wchar_t* Name;
    std::wstring Body;
    std::function<void(const TDeviceJob&)> Check;
  } cases[] = {
      {L"'#' is an empty list", L"[Config]\r\nNoCompTypes=#\r\n",
       [](const TDeviceJob& J) { EXPECT_THAT(J.NoCompTypes, IsEmpty()); }},
      {L"an empty value keeps the list", L"[Config]\r\nNoCompTypes=\r\n",
       [&](const TDeviceJob& J) { EXPECT_EQ(start.NoCompTypes, J.NoCompTypes); }},
      {L"as zip only with Compress", L"[Config]\r\nCompress=0\r\nCompressAsZip=1\r\n",
       [](const TDeviceJob& J) { EXPECT_FALSE(J.CompressAsZip || J.Compress); }},
      {L"TimeMode 9 is All", L"[TimeSlot]\r\nTimeMode=9\r\nDays=3\r\n",
       [](const TDeviceJob& J) {
         // A mode out of range falls back to All, but the other keys of the section still count:
         // Days=3 is taken.
         EXPECT_EQ(tmAll, J.TimePeriod.Mode);
         EXPECT_EQ(3, J.TimePeriod.Days);
       }},
      {L"an unreadable date is All", L"[TimeSlot]\r\nTimeMode=1\r\nDateFrom=2024-13-45\r\n",
       [](const TDeviceJob& J) { EXPECT_EQ(tmAll, J.TimePeriod.Mode); }},
      {L"an unreadable time is All", L"[TimeSlot]\r\nTimeMode=4\r\nDayTime=noon\r\n",
       [](const TDeviceJob& J) { EXPECT_EQ(tmAll, J.TimePeriod.Mode); }},
      {L"readable values keep the mode", L"[TimeSlot]\r\nTimeMode=4\r\nDayTime=08:30:00\r\n",
       [](const TDeviceJob& J) {
         // The same TimeMode=4 as in the case before. There "noon" turned it into All, so it is
         // the readable time that lets the mode stand.
         EXPECT_EQ(tmToday, J.TimePeriod.Mode);
         EXPECT_DOUBLE_EQ(EncodeTime(8, 30, 0, 0), J.TimePeriod.DayTime);
       }},
      {L"*.* is everything, and mode off", L"[FileFilter]\r\nFilterMode=1\r\nFilter=*.*\r\n",
       [](const TDeviceJob& J) {
         EXPECT_EQ(L"*", J.Filter);
         EXPECT_EQ(fmOff, J.FilterMode);
       }},
      {L"an invalid filter is ignored", L"[FileFilter]\r\nRegular=1\r\nFilterMode=1\r\nFilter=a(b\r\n",
       [&](const TDeviceJob& J) {
         // "a(b" has an unclosed parenthesis and is no regular expression. The three filter keys
         // stand or fall together: Regular=1 and FilterMode=1 are dropped along with the text.
         EXPECT_EQ(start.Filter, J.Filter);
         EXPECT_EQ(start.FilterMode, J.FilterMode);
         EXPECT_FALSE(J.FilterRegular);
       }},
      {L"a regular expression", L"[FileFilter]\r\nRegular=1\r\nFilterMode=2\r\nFilter=^IMG\r\n",
       [](const TDeviceJob& J) {
         EXPECT_TRUE(J.FilterRegular);
         EXPECT_EQ(fmExclude, J.FilterMode);
         EXPECT_EQ(L"^IMG", J.Filter);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteUnicode(file_, L"[Unicode]\r\nEncoding=UTF-16LE\r\n" + c.Body);
    // A fresh copy each round, so that nothing read in one case reaches the next.
    TDeviceJob job = start;
    ReadTaskFile(file_, job);
    c.Check(job);
  }
  // Saving an empty list writes "#".
  TDeviceJob empty = start;
  // An empty value would keep the defaults on reading, as the second case shows. The "#" is what
  // lets an emptied list survive saving and loading.
  empty.NoCompTypes.clear();
  WriteTaskFile(file_, empty, L"Ferrowen", L"1");
  EXPECT_NE(std::wstring::npos, ReadUnicode(file_).find(L"NoCompTypes=#\r\n"));
  // "as zip" is written only with Compress.
  empty.CompressAsZip = true;
  WriteTaskFile(file_, empty, L"Ferrowen", L"1");
  EXPECT_NE(std::wstring::npos, ReadUnicode(file_).find(L"CompressAsZip=0\r\n"));
}

TEST_F(TaskFiles, SettingsKeepOtherKeysAndTheHistory) {
  const std::wstring ini = dir_ / L"Ferrowen.ini";
  // A section the backup does not know. Unlike a task file, the settings file is updated in place,
  // so this key has to outlast the write.
  WriteUnicode(ini, L"[Unicode]\r\nEncoding=UTF-16LE\r\n[Other]\r\nKeep=1\r\n");
  TDeviceSettings s;
  s.Place.Top = 40;
  s.Place.Left = 50;
  s.Job = DefaultDeviceJob(EncodeDate(2024, 3, 5));
  s.Job.Overwrite = orAll;
  s.Job.DeviceName = L"Phone";
  s.DestHistory = {L"D:\\B\\%device%", L"E:\\C"};
  WriteDeviceSettings(ini, s, L"Ferrowen", L"1.0.0.0");
  const std::wstring text = ReadUnicode(ini);
  EXPECT_NE(std::wstring::npos, text.find(L"Keep=1"));
  // The settings carry only part of the job: Overwrite comes back below, while the device name set
  // above is not stored.
  EXPECT_EQ(std::wstring::npos, text.find(L"DeviceName"));

  TDeviceSettings back;
  ReadDeviceSettings(ini, back);
  EXPECT_EQ(40, back.Place.Top);
  EXPECT_EQ(50, back.Place.Left);
  EXPECT_EQ(orAll, back.Job.Overwrite);
  EXPECT_THAT(back.DestHistory, ElementsAre(L"D:\\B\\%device%", L"E:\\C"));
}

// Hostile and damaged task and settings files: each read ends with a
// bounded result or a message naming the file, and a file that could not be
// read is never written over.
TEST_F(TaskFiles, DamagedFilesAreBoundedOrRefused) {
  // Encodes without writing, so that a case can leave out the mark or join pieces with raw bytes
  // in between.
  auto le = [](const std::wstring& Text, bool Mark) {
    std::string bytes = Mark ? "\xFF\xFE" : "";
    for (wchar_t c : Text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    return bytes;
  };
  auto be = [](const std::wstring& Text) {
    std::string bytes = "\xFE\xFF";
    for (wchar_t c : Text) {
      bytes += static_cast<char>(c >> 8);
      bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
  };
  const std::wstring folders = L"[Config]\r\nDirCount=3\r\n[Directories]\r\nDir00=P\\A\r\nDir01=P\\B\r\nDir02=P\\C\r\n";
  // The count matches the entries, so only the reader's own limit can shorten the list. Numbers
  // below ten are padded to two digits: Dir00 to Dir09, then Dir10 up to Dir99999.
  std::wstring many = L"[Config]\r\nDirCount=100000\r\n[Directories]\r\n";
  for (int i = 0; i < 100000; ++i) many += (i < 10 ? L"Dir0" : L"Dir") + std::to_wstring(i) + L"=P\\" + std::to_wstring(i) + L"\r\n";
  std::wstring history = L"[Destination]\r\n";
  for (int i = 0; i < 100000; ++i) history += L"History" + std::to_wstring(i) + L"=D:\\" + std::to_wstring(i) + L"\r\n";
  const struct {
    const char* Name;
    std::string Bytes;
    // Otherwise the number of folders read. DirCount is an upper bound and not a promise:
    // 2147483647 with two keys gives 2, a count of 3 with Dir01 missing gives 2, and -5 gives 0.
    int Folders;  // -1: refused
  } cases[] = {
      {"only NULs", std::string(4096, '\0'), -1},
      {"NULs behind a mark", "\xFF\xFE" + std::string(100, '\0'), -1},
      {"binary", std::string("\x01\x02\x03\xFE\x80garbage\x7F", 13), -1},
      {"NUL inside a value", le(L"[Config]\r\nDirCount=1\r\n[Directories]\r\nDir00=P\\A", true) + std::string(2, '\0') +
                                 le(L"B\r\n", false), 1},
      {"UTF-16LE without mark", le(folders, false), 3},
      {"UTF-16BE", be(folders), 3},
      {"UTF-8 without mark", "[Config]\r\nDirCount=3\r\n[Directories]\r\nDir00=P\\A\r\nDir02=P\\C\r\n", 2},
      {"huge count, two keys", le(L"[Config]\r\nDirCount=2147483647\r\n[Directories]\r\nDir00=a\r\nDir01=b\r\n", true), 2},
      {"huge count, no section", le(L"[Config]\r\nDirCount=2147483647\r\n", true), 0},
      {"negative count", le(L"[Config]\r\nDirCount=-5\r\n[Directories]\r\nDir00=a\r\n", true), 0},
      {"100,000 folders", le(many, true), MaxTaskFolders},
      {"100,000 history entries", le(history, true), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::WriteBytes(file_, c.Bytes);
    TDeviceJob job = DefaultDeviceJob(EncodeDate(2024, 3, 5));
    // A marker for both outcomes: a refused file must leave it in place, while a file that was
    // read replaces it, even with an empty list.
    job.Folders = {L"kept"};
    bool refused = false;
    try {
      ReadTaskFile(file_, job);
    } catch (const Exception& e) {
      refused = true;
      EXPECT_THAT(e.Message, testing::HasSubstr(file_));
      EXPECT_THAT(job.Folders, ElementsAre(L"kept"));
    }
    EXPECT_EQ(c.Folders < 0, refused);
    if (!refused) {
      EXPECT_EQ(c.Folders, static_cast<int>(job.Folders.size()));
    }

    TDeviceSettings settings;
    settings.Place.Top = 7;
    // The settings reader does not throw for such a file but returns the reason as text, empty on
    // success. Both readers must agree on which files are refused.
    const std::wstring why = ReadDeviceSettings(file_, settings);
    EXPECT_EQ(c.Folders < 0, !why.empty());
    if (why.empty()) {
      // Of the 100,000 history entries at most 15 may be taken.
      EXPECT_LE(static_cast<int>(settings.DestHistory.size()), 15);
      continue;
    }
    EXPECT_THAT(why, testing::HasSubstr(file_));
    // The 7 set before the call shows that a failed read leaves the caller's settings alone.
    EXPECT_EQ(7, settings.Place.Top);
    // Both writers must refuse the file, even WriteTaskFile, which otherwise replaces an older
    // file. The byte comparison afterwards shows that neither touched it before throwing.
    EXPECT_THROW(WriteDeviceSettings(file_, settings, L"Ferrowen", L"1"), Exception);
    EXPECT_THROW(WriteTaskFile(file_, job, L"Ferrowen", L"1"), Exception);
    EXPECT_EQ(c.Bytes, ReadBytes(file_));
  }
}

}  // namespace
