/*
 * Checks what TUnicodeIniFile and its helper functions read from an INI file and which bytes they
 * leave on disk. The fixture gives each test a temporary folder and a path in it that has no file
 * until the test writes one. A test usually seeds raw bytes, opens the path with CreateForWrite or
 * CreateForRead, changes values and compares the file. A writer saves in UpdateFile or when it
 * goes out of scope, so the inner blocks matter: the file is read after they close. Locks, a
 * missing folder and contents without a section exercise the failures, where the old bytes have to
 * survive.
 */
#include "platform/rtl/Win.h"
#include "foundation/IniFileUtils.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <functional>

using testsupport::FileExists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// Puts the little-endian byte-order mark before the raw UTF-16 units of Text. The factor 2 relies
// on wchar_t being two bytes, as it is on Windows.
std::string Utf16File(const std::wstring& Text) {
  return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(Text.data()), Text.size() * 2);
}

class UnicodeIniFile : public testing::Test {
 protected:
  // Has to be declared before file_, whose initializer uses it: members are initialised in the
  // order of their declaration.
  TempDir dir_;
  std::wstring file_ = dir_ / L"settings.ini";
};

TEST_F(UnicodeIniFile, NewFileBytes) {
  {
    auto ini = TUnicodeIniFile::CreateForWrite(file_);
    ini.WriteString(L"Sec", L"Key", L"Wert \u00E4\u20AC");
  }
  // The marker section comes first because it is already there when Sec is added to the empty
  // state. Each section is closed by a blank line.
  EXPECT_EQ(Utf16File(L"[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[Sec]\r\nKey=Wert \u00E4\u20AC\r\n\r\n"),
            ReadBytes(file_));
}

TEST_F(UnicodeIniFile, ExistingFileGetsTheMarkerSectionAppended) {
  WriteBytes(file_, "[A]\r\nx=1\r\n");
  {
    // The source is plain single-byte text. Saving converts the whole file to UTF-16, keeps [A] in
    // its place and adds the marker section behind it.
    auto ini = TUnicodeIniFile::CreateForWrite(file_);
    ini.WriteProgramInfo(L"Program", L"Sentrel");
    ini.UpdateFile();
    // Compared while ini is still open, so these bytes come from UpdateFile and not from the
    // destructor.
    EXPECT_EQ(Utf16File(L"[A]\r\nx=1\r\n\r\n[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=Sentrel\r\n\r\n"),
              ReadBytes(file_));
  }
  // Read back in its own encoding; an existing Encoding value stays.
  WriteBytes(file_, Utf16File(L"[Unicode]\r\nEncoding=other\r\n[A]\r\nx=2\r\n"));
  {
    auto ini = TUnicodeIniFile::CreateForWrite(file_);
    // Nothing is changed in this block, yet closing the writer saves the file: the blank lines
    // expected below were not in the seeded bytes.
    EXPECT_EQ(L"2", ini.ReadString(L"A", L"x", L""));
  }
  EXPECT_EQ(Utf16File(L"[Unicode]\r\nEncoding=other\r\n\r\n[A]\r\nx=2\r\n\r\n"), ReadBytes(file_));
  // Cleared: only the marker section and what is written afterwards.
  {
    // The second argument drops the sections read from the file, so [A] is gone from the result.
    auto ini = TUnicodeIniFile::CreateForWrite(file_, true);
    ini.WriteInt64(L"B", L"n", -12);
  }
  EXPECT_EQ(Utf16File(L"[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[B]\r\nn=-12\r\n\r\n"), ReadBytes(file_));
}

TEST_F(UnicodeIniFile, ReaderNeverWrites) {
  {
    auto ini = TUnicodeIniFile::CreateForRead(file_);
    // On a reader, changes and UpdateFile pass without an exception and simply have no effect on
    // disk; not even an empty file is created.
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
  // The bytes also show that a reader neither converts the encoding nor adds the marker section.
  EXPECT_EQ("[A]\r\nb=1\r\n", ReadBytes(file_));
}

TEST_F(UnicodeIniFile, FailedWritesRaiseAndKeepTheFile) {
  // The file is locked when it is written: the write error names the file.
  WriteBytes(file_, "[A]\r\nb=1\r\n");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(file_);
    ini.WriteString(L"A", L"b", L"2");
    // Share mode 0 makes any other attempt to open the file fail until the handle is closed. The
    // lock is taken after CreateForWrite, which has to read the file first and would otherwise
    // throw itself.
    HANDLE lock = CreateFileW(file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    try {
      ini.UpdateFile();
      ADD_FAILURE() << "no exception";
    } catch (const EWriteError& e) {
      EXPECT_EQ(L"Error writing to \"" + file_ + L"\"", e.Message);
      EXPECT_NE(0u, e.ErrorCode);
    }
    // The lock has to go before ReadBytes, which could not open the file either.
    CloseHandle(lock);
    EXPECT_EQ("[A]\r\nb=1\r\n", ReadBytes(file_));
  }
  // A folder that does not exist.
  const std::wstring missing = dir_ / L"none\\x.ini";
  // Opening a path in a missing folder succeeds like any missing file; the error appears when
  // saving. The destructor of ini meets the same missing folder at the end of the test and must
  // not let an exception out.
  auto ini = TUnicodeIniFile::CreateForWrite(missing);
  ini.WriteString(L"A", L"b", L"c");
  EXPECT_THROW(ini.UpdateFile(), EWriteError);
}

TEST_F(UnicodeIniFile, UnreadableFileIsNeverOverwritten) {
  WriteBytes(file_, "[A]\r\nb=1\r\n");
  HANDLE lock = CreateFileW(file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  // Here the lock comes before the read. Throwing at once matters: a writer that started empty
  // instead would replace the old contents on its first save.
  EXPECT_THROW(TUnicodeIniFile::CreateForWrite(file_), EInOutError);
  CloseHandle(lock);
  EXPECT_EQ("[A]\r\nb=1\r\n", ReadBytes(file_));
}

// A file that was read but gave no section is no empty state to save over:
// the class says so, refuses to write it and, where nobody asked,
// reports it once.
TEST_F(UnicodeIniFile, FileWithoutSectionIsReportedAndKept) {
  // The explicit length is needed because of the NUL in fourth place: without it the string would
  // end after three bytes. The literal has 6 bytes, then 15 of text, a line break, "k=v" and
  // another line break, which makes 28.
  const std::string garbage("\x1F\x8B\x08\0\x01\x02no section here\r\nk=v\r\n", 28);
  WriteBytes(file_, garbage);
  testsupport::TRecorder user;
  // Declared after user and therefore destroyed before it, so the hook ends while the recorder
  // still exists.
  testsupport::TScopedHook reports(SetDefaultReports, &user);
  const std::wstring message = L"The settings file \"" + file_ +
                               L"\" could not be read: it holds no section. It is not overwritten.";
  {
    auto reader = TUnicodeIniFile::CreateForRead(file_);
    EXPECT_TRUE(reader.Unreadable());
    EXPECT_EQ(UnreadableMessage(reader), message);
    auto writer = TUnicodeIniFile::CreateForWrite(file_);
    writer.WriteString(L"A", L"b", L"c");
  }
  // Two objects have read the bad file and both have closed, but the list holds exactly one
  // message.
  EXPECT_EQ(user.Texts(mdtError), std::vector<std::wstring>{message});
  // Empties the recorder, so that the check for a second report sees just what the next block
  // adds.
  user.Take();
  {
    // Asking for a cleared file does not get round the refusal: UpdateFile still throws. As the
    // exception has told the caller, the destructor adds no report.
    auto writer = TUnicodeIniFile::CreateForWrite(file_, true);
    try {
      writer.UpdateFile();
      ADD_FAILURE() << "written";
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message, message);
    }
  }
  EXPECT_TRUE(user.Reports.empty()) << "told twice";
  TMemIniFile shared(file_);
  EXPECT_THROW(UpdateFileInItsEncoding(shared), EWriteError);
  EXPECT_EQ(ReadBytes(file_), garbage);
  // A missing file is a valid empty state, not an unreadable one, and so has no message.
  EXPECT_EQ(UnreadableMessage(TMemIniFile(dir_ / L"missing.ini")), L"");
}

// Hostile settings, INI and task files through the programs' settings class
// and the writer of the main program's files: each is read whole and
// written back with all it held, or left as it was and reported.
TEST_F(UnicodeIniFile, HostileFilesAreReadWholeOrKept) {
  // Widens each ASCII character to two bytes: 'A' becomes 00 41 in big-endian order and 41 00 in
  // little-endian order. The braces build the string from a list of characters, which keeps the
  // zero byte.
  auto utf16 = [](const std::string& Ascii, bool BigEndian) {
    std::string s;
    for (char c : Ascii) s += BigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return s;
  };
  auto repeat = [](int Count, const std::function<std::string(int)>& Line) {
    std::string s;
    for (int i = 0; i < Count; ++i) s += Line(i);
    return s;
  };
  const std::string settings = "[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[Window]\r\nLeft=10\r\n\r\n";
  const struct {
    const char* name;
    std::string bytes;
    // False for bytes that yield no section, which must not be saved over. A lone byte-order mark
    // is different: it counts as an empty file and may be written.
    bool readable;
  } corpus[] = {
      {"settings in UTF-16LE without mark", utf16(settings, false), true},
      {"settings in UTF-16BE without mark", utf16(settings, true), true},
      {"settings in UTF-16BE with mark", "\xFE\xFF" + utf16(settings, true), true},
      {"INI in UTF-8 without mark", "[\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0]\r\nk=\xE2\x82\xAC\r\n\r\n", true},
      {"task file with a NUL", std::string("[Task]\r\nExclude=tmp\0,bak\r\n\r\n", 28), true},
      {"NULs only", std::string(1000, '\0'), false},
      {"a mark and nothing", "\xFF\xFE", true},
      {"UTF-16 with an odd byte", utf16(settings, false) + "x", true},
      {"keys without section", "Left=10\r\nTop=20\r\n", false},
      {"100,000 sections", repeat(100000, [](int i) { return "[S" + std::to_string(i) + "]\r\nk=v\r\n\r\n"; }), true},
      {"a key 100,000 times", "[S]\r\n" + repeat(100000, [](int) { return std::string("k=v\r\n"); }), true},
      {"a value of 10 MB", "[S]\r\nk=" + std::string(10 << 20, 'v') + "\r\n\r\n", true},
  };
  testsupport::TRecorder user;
  testsupport::TScopedHook reports(SetDefaultReports, &user);
  for (const auto& c : corpus) {
    SCOPED_TRACE(c.name);
    TStringList before;
    // Each entry goes through both ways of writing, the settings class first and then a
    // TMemIniFile with UpdateFileInItsEncoding. The file is seeded anew each time, since the first
    // pass has rewritten it.
    for (bool ownFile : {true, false}) {
      WriteBytes(file_, c.bytes);
      if (ownFile) {
        auto ini = TUnicodeIniFile::CreateForWrite(file_);
        // Taken from memory before the writer closes and saves, so it already contains the marker
        // section.
        ini.GetStrings(before);
      } else {
        TMemIniFile ini(file_);
        ini.GetStrings(before);
        if (c.readable)
          UpdateFileInItsEncoding(ini);
        else
          EXPECT_THROW(UpdateFileInItsEncoding(ini), EWriteError);
      }
      // Just the settings class reports by itself; UpdateFileInItsEncoding throws instead. Take
      // also empties the recorder for the next pass.
      EXPECT_EQ(user.Take().size(), !c.readable && ownFile ? 1u : 0u);
      if (!c.readable) {
        EXPECT_TRUE(ReadBytes(file_) == c.bytes);
        continue;
      }
      // Catches what the comparison below cannot: text lost while reading would be absent from
      // both before and after, but it would make the saved file smaller than its source.
      EXPECT_GE(ReadBytes(file_).size(), c.bytes.size());
      TStringList after;
      TMemIniFile(file_).GetStrings(after);
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on failure, and one
      // of them runs to 10 MB.
      EXPECT_TRUE(after.Text() == before.Text());
    }
  }
}

TEST_F(UnicodeIniFile, ReadInt64) {
  // Hexadecimal is accepted after 0x, 0X or $, and blanks around a number are ignored. A prefix
  // without digits (c), a wrong digit (h), plain text (e) and a missing key give the default.
  WriteBytes(file_, "[N]\r\na=0x1F\r\nb=0X1f\r\nc=0x\r\nd=$1F\r\ne=junk\r\nf=12\r\ng=-7\r\nh=0x1G\r\ni= 42 \r\n"
                    "j=0x7FFFFFFFFFFFFFFF\r\nk=0xFFFFFFFFFFFFFFFF\r\n");
  auto ini = TUnicodeIniFile::CreateForRead(file_);
  const struct {
    const wchar_t* Key;
    int64_t Want;
  } cases[] = {{L"a", 31}, {L"b", 31}, {L"c", -1}, {L"d", 31}, {L"e", -1}, {L"f", 12}, {L"g", -7},
               {L"h", -1}, {L"i", 42}, {L"j", INT64_MAX}, {L"k", -1}, {L"missing", -1}};
  for (const auto& c : cases) EXPECT_EQ(c.Want, ini.ReadInt64(L"N", c.Key, -1)) << c.Key;
  // A second default shows that the caller's value comes back, not a fixed -1.
  EXPECT_EQ(5, ini.ReadInt64(L"N", L"c", 5));
}

TEST_F(UnicodeIniFile, EraseSectionValuesKeepsThePlace) {
  WriteBytes(file_, "[A]\r\na=1\r\n[B]\r\nb=2\r\nc=3\r\n[C]\r\nc=3\r\n");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(file_);
    ini.EraseSectionValues(L"B");
    // Clearing a section that does not exist does not create it: the result has no [None].
    ini.EraseSectionValues(L"None");
    ini.WriteString(L"B", L"new", L"4");
  }
  // The emptied [B] keeps its place between its neighbours and takes the new key there. The equal
  // line c=3 in [C] is untouched.
  EXPECT_EQ(Utf16File(L"[A]\r\na=1\r\n\r\n[B]\r\nnew=4\r\n\r\n[C]\r\nc=3\r\n\r\n[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"),
            ReadBytes(file_));
}

TEST_F(UnicodeIniFile, ReadBoolFromIniFile) {
  WriteBytes(file_, "[S]\r\nt=1\r\nf=0\r\nn=-3\r\nw=yes\r\n");
  // The defaults of the first three checks are the opposite of the expected result, so falling
  // back to them would fail. Any number but 0 is true, even -3; "yes" is no number and yields
  // whichever default is passed.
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
