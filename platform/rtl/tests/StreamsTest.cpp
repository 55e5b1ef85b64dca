/*
 * Exercises memory and file streams through the position, size and transfer calls they share,
 * including the short and failed transfers. The steps of a test build on the position and size
 * left by the ones before, so a check put in the middle shifts the numbers that follow. Files live
 * in a temporary directory created per test, and their contents are compared through the test
 * support's own reader, so that a fault common to reading and writing cannot hide itself. The file
 * tests also pin the Windows error codes that callers see.
 */
#include "platform/rtl/Streams.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

using testsupport::TempDir;

TEST(MemoryStream, GrowsSeeksAndFillsGapsWithZeros) {
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  EXPECT_EQ(m.Position(), 3);
  EXPECT_EQ(m.Seek(5, soCurrent), 8);  // beyond the end is allowed
  EXPECT_EQ(m.Size(), 3);
  // The position is 8 while only 3 bytes exist, so this write makes the size 9 and offsets 3 to 7
  // must read as zeros.
  m.WriteBuffer("z", 1);
  ASSERT_EQ(m.Size(), 9);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 9), std::string("abc\0\0\0\0\0z", 9));

  EXPECT_EQ(m.Seek(-10, soCurrent), -1);  // before the start: refused, position kept
  EXPECT_EQ(m.Position(), 9);
  char buf[4] = {};
  EXPECT_EQ(m.Read(buf, 4), 0);  // at the end
  // Two before the end is offset 7, so Read delivers 2 of the 4 bytes asked for. ReadBuffer treats
  // such a shortfall as an error.
  m.Seek(-2, soEnd);
  EXPECT_EQ(m.Read(buf, 4), 2);
  EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);

  // Shrinking pulls the position back from 9 to the new end. The array read below starts at
  // element 1 and finds only two bytes, which leaves element 3 untouched.
  m.SetSize(2);
  EXPECT_EQ(m.Position(), 2);
  std::vector<uint8_t> bytes(4, 0);
  m.SetPosition(0);
  EXPECT_EQ(m.Read(bytes, 1, 3), 2);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 'a', 'b', 0}));
  EXPECT_THROW(m.Read(bytes, 2, 3), EStreamError);  // beyond the array
}

TEST(MemoryStream, CopyFromAndFiles) {
  TempDir dir;
  TMemoryStream src;
  std::string data(200000, '\0');
  // The factor 7 is odd, so the pattern repeats only after 256 bytes and a copy that is off by a
  // few bytes shows.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  src.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));

  TMemoryStream whole;
  // Writing left the source at its end, so a count of 0 has to rewind it first.
  EXPECT_EQ(whole.CopyFrom(src, 0), 200000);  // 0: all of it, from the start
  src.SetPosition(100);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(src, 70000), 70000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(part.Memory()), 70000), data.substr(100, 70000));
  // A nonzero count copies from the current position: the source stands at 70100, with 129900
  // bytes left of the 200000 wanted.
  EXPECT_THROW(part.CopyFrom(src, 200000), EReadError);

  whole.SaveToFile(dir / L"m.bin");
  EXPECT_EQ(testsupport::ReadBytes(dir / L"m.bin"), data);
  TMemoryStream back;
  back.LoadFromFile(dir / L"m.bin");
  EXPECT_EQ(back.Bytes(), whole.Bytes());
  EXPECT_EQ(back.Position(), 0);
}

TEST(FileStream, OpenErrorsCarryTheSystemCode) {
  TempDir dir;
  struct Case {
    std::wstring name;
    uint16_t mode;
    uint32_t code;
    const wchar_t* action;
    bool create;
  } cases[] = {
      {dir / L"missing.txt", fmOpenRead, ERROR_FILE_NOT_FOUND, L"Cannot open file", false},
      {dir / L"no\\such.txt", fmOpenReadWrite, ERROR_PATH_NOT_FOUND, L"Cannot open file", false},
      {dir / L"no\\such.txt", fmCreate, ERROR_PATH_NOT_FOUND, L"Cannot create file", true},
  };
  for (const auto& c : cases) {
    try {
      TFileStream f(c.name, c.mode);
      ADD_FAILURE() << "opened " << testing::PrintToString(c.name);
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, c.code);
      // Both classes are caught as EInOutError, so the casts tell a failed create from a failed
      // open.
      EXPECT_EQ(dynamic_cast<const EFCreateError*>(&e) != nullptr, c.create);
      EXPECT_EQ(dynamic_cast<const EFOpenError*>(&e) != nullptr, !c.create);
      std::wstring head = std::wstring(c.action) + L" \"" + c.name + L"\". ";
      EXPECT_EQ(e.Message.substr(0, head.size()), head);
      EXPECT_GT(e.Message.size(), head.size());  // the system's text follows
    }
  }
}

TEST(FileStream, ShareModes) {
  TempDir dir;
  std::wstring name = dir / L"s.txt";
  testsupport::WriteBytes(name, "x");
  // Each second open denies nothing itself, so the share mode of the first alone decides the
  // outcome.
  struct Case {
    uint16_t first, second;
    bool ok;
  } cases[] = {
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareCompat, fmOpenRead | fmShareDenyNone, false},
      {fmOpenWrite | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
      {fmOpenWrite | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
      {fmCreate, fmOpenRead | fmShareDenyNone, false},
      {fmCreate | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
    // Closes at the end of each round, after the second stream, so no case inherits a lock.
    TFileStream first(name, c.first);
    try {
      TFileStream second(name, c.second);
      EXPECT_TRUE(c.ok);
    } catch (const EFOpenError& e) {
      EXPECT_FALSE(c.ok);
      EXPECT_EQ(e.ErrorCode, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    }
  }
}

TEST(FileStream, ReadWriteSeekSizeAndFailureCodes) {
  TempDir dir;
  std::wstring name = dir / L"f.bin";
  {
    // The block closes the file before its bytes are read back, because a plain fmCreate refuses
    // other openers.
    TFileStream f(name, fmCreate);
    f.WriteBuffer("0123456789", 10);
    EXPECT_EQ(f.Size(), 10);
    f.SetSize(4);
    EXPECT_EQ(f.Position(), 4);
    EXPECT_EQ(f.Seek(-1, soEnd), 3);
    char c = 0;
    f.ReadBuffer(&c, 1);
    EXPECT_EQ(c, '3');
  }
  EXPECT_EQ(testsupport::ReadBytes(name), "0123");

  TFileStream w(name, fmOpenWrite | fmShareDenyNone);
  char buf[4];
  // Read returns 0 for a failure as well as at the end; LastError tells the two apart, and the
  // successful write below resets it.
  EXPECT_EQ(w.Read(buf, 4), 0);  // no read access
  EXPECT_EQ(w.LastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  try {
    w.ReadBuffer(buf, 4);
    ADD_FAILURE() << "read from a write-only file";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.ErrorCode, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(e.Message, L"Stream read error");
  }
  EXPECT_EQ(w.Write("ab", 2), 2);
  EXPECT_EQ(w.LastError(), 0u);
}
