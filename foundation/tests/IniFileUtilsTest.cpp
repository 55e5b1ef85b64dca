#include "platform/rtl/Win.h"
#include "foundation/IniFileUtils.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::FileExists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

std::string Utf16File(const std::wstring& Text) {
  return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(Text.data()), Text.size() * 2);
}

class UnicodeIniFile : public testing::Test {
 protected:
  TempDir dir_;
  std::wstring file_ = dir_ / L"settings.ini";
};

TEST_F(UnicodeIniFile, NewFileBytes) {
  {
    auto ini = TUnicodeIniFile::CreateForWrite(file_);
    ini.WriteString(L"Sec", L"Key", L"Wert \u00E4\u20AC");
  }
  EXPECT_EQ(Utf16File(L"[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[Sec]\r\nKey=Wert \u00E4\u20AC\r\n\r\n"),
            ReadBytes(file_));
}

TEST_F(UnicodeIniFile, ExistingFileGetsTheMarkerSectionAppended) {
  WriteBytes(file_, "[A]\r\nx=1\r\n");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(file_);
    ini.WriteProgramInfo(L"Program", L"Sentrel");
    ini.UpdateFile();
    EXPECT_EQ(Utf16File(L"[A]\r\nx=1\r\n\r\n[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=Sentrel\r\n\r\n"),
              ReadBytes(file_));
  }
  // Read back in its own encoding; an existing Encoding value stays.
  WriteBytes(file_, Utf16File(L"[Unicode]\r\nEncoding=other\r\n[A]\r\nx=2\r\n"));
  {
    auto ini = TUnicodeIniFile::CreateForWrite(file_);
    EXPECT_EQ(L"2", ini.ReadString(L"A", L"x", L""));
  }
  EXPECT_EQ(Utf16File(L"[Unicode]\r\nEncoding=other\r\n\r\n[A]\r\nx=2\r\n\r\n"), ReadBytes(file_));
  // Cleared: only the marker section and what is written afterwards.
  {
    auto ini = TUnicodeIniFile::CreateForWrite(file_, true);
    ini.WriteInt64(L"B", L"n", -12);
  }
  EXPECT_EQ(Utf16File(L"[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[B]\r\nn=-12\r\n\r\n"), ReadBytes(file_));
}

TEST_F(UnicodeIniFile, ReaderNeverWrites) {
  {
    auto ini = TUnicodeIniFile::CreateForRead(file_);
    ini.WriteString(L"A", L"b", L"c");
    ini.UpdateFile();
    EXPECT_TRUE(ini.ReadOnly());
  }
  EXPECT_FALSE(FileExists(file_));
  WriteBytes(file_, "[A]\r\nb=1\r\n");
  {
    auto ini = TUnicodeIniFile::CreateForRead(file_);
    EXPECT_EQ(L"1", ini.ReadString(L"A", L"b", L""));
    ini.WriteString(L"A", L"b", L"2");
    ini.EraseSection(L"A");
  }
  EXPECT_EQ("[A]\r\nb=1\r\n", ReadBytes(file_));
}

TEST_F(UnicodeIniFile, FailedWritesRaiseAndKeepTheFile) {
  // The file is locked when it is written: the write error names the file.
  WriteBytes(file_, "[A]\r\nb=1\r\n");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(file_);
    ini.WriteString(L"A", L"b", L"2");
    HANDLE lock = CreateFileW(file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    try {
      ini.UpdateFile();
      ADD_FAILURE() << "no exception";
    } catch (const EWriteError& e) {
      EXPECT_EQ(L"Error writing to \"" + file_ + L"\"", e.Message);
      EXPECT_NE(0u, e.ErrorCode);
    }
    CloseHandle(lock);
    EXPECT_EQ("[A]\r\nb=1\r\n", ReadBytes(file_));
  }
  // A folder that does not exist.
  const std::wstring missing = dir_ / L"none\\x.ini";
  auto ini = TUnicodeIniFile::CreateForWrite(missing);
  ini.WriteString(L"A", L"b", L"c");
  EXPECT_THROW(ini.UpdateFile(), EWriteError);
}

TEST_F(UnicodeIniFile, UnreadableFileIsNeverOverwritten) {
  WriteBytes(file_, "[A]\r\nb=1\r\n");
  HANDLE lock = CreateFileW(file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  EXPECT_THROW(TUnicodeIniFile::CreateForWrite(file_), EInOutError);
  CloseHandle(lock);
  EXPECT_EQ("[A]\r\nb=1\r\n", ReadBytes(file_));
}

TEST_F(UnicodeIniFile, ReadInt64) {
  WriteBytes(file_, "[N]\r\na=0x1F\r\nb=0X1f\r\nc=0x\r\nd=$1F\r\ne=junk\r\nf=12\r\ng=-7\r\nh=0x1G\r\ni= 42 \r\n"
                    "j=0x7FFFFFFFFFFFFFFF\r\nk=0xFFFFFFFFFFFFFFFF\r\n");
  auto ini = TUnicodeIniFile::CreateForRead(file_);
  const struct {
    const wchar_t* Key;
    int64_t Want;
  } cases[] = {{L"a", 31}, {L"b", 31}, {L"c", -1}, {L"d", 31}, {L"e", -1}, {L"f", 12}, {L"g", -7},
               {L"h", -1}, {L"i", 42}, {L"j", INT64_MAX}, {L"k", -1}, {L"missing", -1}};
  for (const auto& c : cases) EXPECT_EQ(c.Want, ini.ReadInt64(L"N", c.Key, -1)) << c.Key;
  EXPECT_EQ(5, ini.ReadInt64(L"N", L"c", 5));
}

TEST_F(UnicodeIniFile, EraseSectionValuesKeepsThePlace) {
  WriteBytes(file_, "[A]\r\na=1\r\n[B]\r\nb=2\r\nc=3\r\n[C]\r\nc=3\r\n");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(file_);
    ini.EraseSectionValues(L"B");
    ini.EraseSectionValues(L"None");
    ini.WriteString(L"B", L"new", L"4");
  }
  EXPECT_EQ(Utf16File(L"[A]\r\na=1\r\n\r\n[B]\r\nnew=4\r\n\r\n[C]\r\nc=3\r\n\r\n[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"),
            ReadBytes(file_));
}

TEST_F(UnicodeIniFile, ReadBoolFromIniFile) {
  WriteBytes(file_, "[S]\r\nt=1\r\nf=0\r\nn=-3\r\nw=yes\r\n");
  EXPECT_TRUE(ReadBoolFromIniFile(file_, L"S", L"t", false));
  EXPECT_FALSE(ReadBoolFromIniFile(file_, L"S", L"f", true));
  EXPECT_TRUE(ReadBoolFromIniFile(file_, L"S", L"n", false));
  EXPECT_TRUE(ReadBoolFromIniFile(file_, L"S", L"w", true));
  EXPECT_FALSE(ReadBoolFromIniFile(file_, L"S", L"w", false));
  EXPECT_TRUE(ReadBoolFromIniFile(file_, L"S", L"missing", true));
  EXPECT_TRUE(ReadBoolFromIniFile(dir_ / L"none.ini", L"S", L"t", true));
  EXPECT_EQ("[S]\r\nt=1\r\nf=0\r\nn=-3\r\nw=yes\r\n", ReadBytes(file_));
}

}  // namespace
