/*
 * Checks how history entries are ordered, limited, mirrored and stored, both in the list class and
 * in the free functions that work on plain string lists and combo boxes. The file tests write into
 * a temporary directory of their own and then read back through an ini class, through the matching
 * loader or as raw bytes. Entries are stored newest first under a key prefix and a number from 0.
 * The two ways of saving share one table of encoding cases and must produce the same bytes. What a
 * loader does with a missing file or section differs between the two, and the tests pin down both.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/HListBox.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ui/ListUtils.h"
#include "platform/forms/StdCtrls.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <vector>

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// Copies the strings into a vector, so that one comparison covers order, count and text.
std::vector<std::wstring> Items(const TStringList& List) {
  std::vector<std::wstring> items;
  for (int i = 0; i < List.Count(); ++i) items.push_back(List[i]);
  return items;
}

using V = std::vector<std::wstring>;

TEST(HistoryList, BlankAndQuestionMarkRoundTrip) {
  TempDir dir;
  const std::wstring file = dir / L"h.ini";
  THistoryList list;
  list.Add(L"a");
  list.Add(L" ");
  list.Add(L"b");
  list.SaveToIni(file, L"Hist", true);
  // Saving changes the list in memory too: the blank entry is now "?", and loading turns it back
  // into a blank.
  EXPECT_EQ((V{L"a", L"?", L"b"}), Items(list));
  TMemIniFile ini(file);
  EXPECT_EQ(L"?", ini.ReadString(L"Hist", L"History1", L""));

  THistoryList loaded;
  loaded.LoadFromIni(file, L"Hist");
  EXPECT_EQ((V{L"a", L" ", L"b"}), Items(loaded));

  // Empty values are skipped and reading goes on; only MaxLen keys are read.
  WriteBytes(file, "[Hist]\r\nHistory0=x\r\nHistory1=\r\nHistory2=y\r\nHistory3=z\r\n");
  // The limit counts the keys tried, not the entries found. Keys 0 to 2 are read, the empty one is
  // skipped and two entries remain; "z" under key 3 is not reached.
  loaded.SetMaxLen(3);
  loaded.LoadFromIni(file, L"Hist");
  EXPECT_EQ((V{L"x", L"y"}), Items(loaded));
  // A missing file empties this list, whereas LoadHistoryListFile keeps the old entries when its
  // section is missing.
  loaded.LoadFromIni(dir / L"none.ini", L"Hist");
  EXPECT_EQ(0, loaded.Count());
}

TEST(HistoryList, MaxLenAndAdding) {
  THistoryList list;
  EXPECT_EQ(15, list.MaxLen());
  for (const wchar_t* s : {L"e", L"d", L"c", L"b", L"a"}) list.AddString(s);
  EXPECT_EQ((V{L"a", L"b", L"c", L"d", L"e"}), Items(list));
  // Both 0 and 101 are out of range and are ignored, so the limit stays at 15 and no entry is
  // lost.
  list.SetMaxLen(0);
  list.SetMaxLen(101);
  EXPECT_EQ(15, list.MaxLen());
  EXPECT_EQ(5, list.Count());
  // A smaller limit takes effect at once and cuts from the end, where the oldest entries are.
  list.SetMaxLen(3);
  EXPECT_EQ((V{L"a", L"b", L"c"}), Items(list));

  // "C" equals "c" without regard to case, so the old entry is replaced and the new spelling moves
  // to the front. The count stays at 3, whereas "new" below pushes out "b".
  list.AddString(L"C");
  EXPECT_EQ((V{L"C", L"a", L"b"}), Items(list));
  list.AddString(L"new");
  EXPECT_EQ((V{L"new", L"C", L"a"}), Items(list));
  // An empty string is not added, and removal ignores case as well, so "A" takes out "a".
  list.AddString(L"");
  list.RemString(L"A");
  EXPECT_EQ((V{L"new", L"C"}), Items(list));

  TStringList source;
  for (const wchar_t* s : {L"1", L"2", L"3", L"4"}) source.Add(s);
  // The order of the source is kept, and what exceeds the limit of 3 is cut off.
  list.AssignList(source);
  EXPECT_EQ((V{L"1", L"2", L"3"}), Items(list));
}

TEST(HistoryList, MirrorList) {
  TStringList mirror;
  mirror.Add(L"own");
  THistoryList list;
  list.AddString(L"x");
  // The mirror keeps its own strings in front, and the history follows them. Later changes rewrite
  // only the history's part.
  list.SetStrList(&mirror);
  EXPECT_EQ((V{L"own", L"x"}), Items(mirror));
  list.AddString(L"y");
  EXPECT_EQ((V{L"own", L"y", L"x"}), Items(mirror));
  list.ClearAll();
  EXPECT_EQ((V{L"own"}), Items(mirror));
  EXPECT_EQ(0, list.Count());
  list.AddString(L"z");
  // Detaching takes the history's entries out of the mirror again, here "z".
  list.SetStrList(nullptr);
  EXPECT_EQ((V{L"own"}), Items(mirror));
}

// The bytes of a UTF-16LE file with byte-order mark.
std::string Utf16File(const std::wstring& Text) {
  // The length is given in bytes, because the text contains zero bytes that would end a plain C
  // string. Two bytes per character fits wchar_t on Windows.
  return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(Text.data()), Text.size() * 2);
}

TEST(HistoryFiles, KeepTheirEncodingUnlessAnEntryDoesNotFit) {
  ASSERT_EQ(1252u, GetACP()) << "the cases below are written for code page 1252";
  const struct {
    const char* what;
    std::optional<std::string> before;  // none: no file
    V entries;
    std::string after;
  } cases[] = {
      {"ANSI", "[Other]\r\nk=\xE4\r\n", {L"\u017D\u00E4", L"a b"},
       "[Other]\r\nk=\xE4\r\n\r\n[Hist]\r\nHistory0=\x8E\xE4\r\nHistory1=a b\r\n\r\n"},
      {"ANSI, an entry outside the code page", "[Other]\r\nk=\xE4\r\n", {L"\u017D\u00E4", L"\u0151\u0416"},
       Utf16File(L"[Other]\r\nk=\u00E4\r\n\r\n[Hist]\r\nHistory0=\u017D\u00E4\r\nHistory1=\u0151\u0416\r\n\r\n")},
      {"UTF-8", "\xEF\xBB\xBF[Other]\r\nk=v\r\n", {L"\u0151\u0416"},
       "\xEF\xBB\xBF[Other]\r\nk=v\r\n\r\n[Hist]\r\nHistory0=\xC5\x91\xD0\x96\r\n\r\n"},
      {"UTF-16LE, no marker section added", Utf16File(L"[Other]\r\nk=v\r\n"), {L"a"},
       Utf16File(L"[Other]\r\nk=v\r\n\r\n[Hist]\r\nHistory0=a\r\n\r\n")},
      {"new", std::nullopt, {L"\u00E4"}, "[Hist]\r\nHistory0=\xE4\r\n\r\n"},
      {"new, an entry outside the code page", std::nullopt, {L"\u0416"}, Utf16File(L"[Hist]\r\nHistory0=\u0416\r\n\r\n")},
  };
  // THistoryList and ListUtils write alike.
  const std::function<void(const std::wstring&, const V&)> savers[] = {
      [](const std::wstring& File, const V& Entries) {
        THistoryList list;
        for (const auto& e : Entries) list.Add(e);
        list.SaveToIni(File, L"Hist", false);
      },
      [](const std::wstring& File, const V& Entries) {
        TStringList list;
        for (const auto& e : Entries) list.Add(e);
        SaveHistoryListFile(File, L"Hist", L"", false, DefaultHistoryCount, list, false);
      },
  };
  TempDir dir;
  const std::wstring file = dir / L"h.ini";
  for (size_t i = 0; i < std::size(savers); ++i) {
    for (const auto& c : cases) {
      // Removes the result of the previous case, since an existing file decides the encoding of
      // the next save.
      DeleteFileW(file.c_str());
      if (c.before) WriteBytes(file, *c.before);
      savers[i](file, c.entries);
      EXPECT_EQ(c.after, ReadBytes(file)) << c.what << (i == 0 ? " (THistoryList)" : " (ListUtils)");
    }
  }
}

TEST(ListUtils, AddToHistory) {
  TStringList list;
  for (const wchar_t* s : {L"a", L"b", L"c", L"d", L"e"}) list.Add(s);
  // The limit applies after the match is removed: "D" replaces "d" and all five remain, while "f"
  // is new and drops "e".
  AddToHistory(list, L"D", 5);
  EXPECT_EQ((V{L"D", L"a", L"b", L"c", L"e"}), Items(list));
  AddToHistory(list, L"f", 5);
  EXPECT_EQ((V{L"f", L"D", L"a", L"b", L"c"}), Items(list));
  AddToHistory(list, L"", 5);
  EXPECT_EQ(5, list.Count());
  // With a limit of 7 there is room, so the count grows from 5 to 6.
  AddToHistory(list, L"g", 7);
  EXPECT_EQ(6, list.Count());
  AddToHistoryList(list, L"c");
  EXPECT_EQ(L"c", list[0]);
  EXPECT_EQ(6, list.Count());
}

TEST(ListUtils, ReadAndWriteSections) {
  TempDir dir;
  const std::wstring file = dir / L"h.ini";
  TStringList items;
  for (int i = 0; i < 8; ++i) items.Add(L"item \"" + std::to_wstring(i) + L"\"");
  // At most 5 of the 8 items are written, under keys 0 to 4, and the conversion stores each
  // quotation mark as #. Loading with the same flag turns them back.
  SaveHistoryListFile(file, L"Mail", L"", true, 5, items, true);
  {
    auto ini = TUnicodeIniFile::CreateForRead(file);
    EXPECT_EQ(L"item #0#", ini.ReadString(L"Mail", L"History0", L""));
    EXPECT_TRUE(ini.ValueExists(L"Mail", L"History4"));
    EXPECT_FALSE(ini.ValueExists(L"Mail", L"History5"));
  }
  TStringList read;
  LoadHistoryList(file, L"Mail", L"", read, true);
  ASSERT_EQ(5, read.Count());
  EXPECT_EQ(L"item \"4\"", read[4]);

  // Own key prefix, no conversion, erase before writing.
  SaveHistoryList(file, L"Mail", L"To", true, items, false);
  {
    auto ini = TUnicodeIniFile::CreateForRead(file);
    // Erasing clears the whole section, including keys with another prefix.
    EXPECT_FALSE(ini.ValueExists(L"Mail", L"History0"));
    EXPECT_EQ(L"item \"7\"", ini.ReadString(L"Mail", L"To7", L""));
  }
  // A missing section leaves the list as it is; empty values are skipped.
  LoadHistoryListFile(file, L"None", L"To", false, 10, read);
  EXPECT_EQ(5, read.Count());
  WriteBytes(file, "[S]\r\nHistory0=a\r\nHistory1=\r\nHistory2=b\r\n");
  LoadHistoryListFile(file, L"S", L"", false, 3, read);
  EXPECT_EQ((V{L"a", L"b"}), Items(read));
}

TEST(ListUtils, HistoryCombos) {
  TempDir dir;
  const std::wstring file = dir / L"h.ini";
  auto form = MakeForm<TForm>();
  auto* combo = new TComboBox(form.get());
  combo->SetDropDownCount(4);
  for (int i = 0; i < 8; ++i) combo->Items.Add(L"t" + std::to_wstring(i));
  // An explicit count of 5 overrides the drop-down count of 4, while the -1 used below falls back
  // to it and writes keys 0 to 3.
  SaveHistoryCombo(file, L"Combo", true, *combo, 5, false);
  {
    auto ini = TUnicodeIniFile::CreateForRead(file);
    EXPECT_TRUE(ini.ValueExists(L"Combo", L"History4"));
    EXPECT_FALSE(ini.ValueExists(L"Combo", L"History5"));
  }
  SaveHistoryCombo(file, L"Small", true, *combo, -1, false);
  EXPECT_FALSE(TUnicodeIniFile::CreateForRead(file).ValueExists(L"Small", L"History4"));

  auto* loaded = new TComboBox(form.get());
  loaded->SetDropDownCount(3);
  LoadHistoryCombo(file, L"Combo", *loaded, -1, false);
  EXPECT_EQ((V{L"t0", L"t1", L"t2"}), Items(loaded->Items.ToStringList()));
  EXPECT_EQ(0, loaded->ItemIndex());
  EXPECT_EQ(csDropDown, loaded->Style());

  AddToHistoryCombo(*loaded, L"T2");
  EXPECT_EQ((V{L"T2", L"t0", L"t1"}), Items(loaded->Items.ToStringList()));
  // The drop-down count of 3 is also the limit when adding, so "t1" falls out.
  AddToHistoryCombo(*loaded, L"new");
  EXPECT_EQ((V{L"new", L"T2", L"t0"}), Items(loaded->Items.ToStringList()));
  EXPECT_EQ(0, loaded->ItemIndex());

  auto* single = new TComboBox(form.get());
  AddToHistoryCombo(*single, L"only");
  // A single entry leaves the box without a drop-down list.
  EXPECT_EQ(csSimple, single->Style());
  EXPECT_EQ(L"only", single->Items[0]);
  LoadHistoryCombo(file, L"None", *single, -1, false);
  EXPECT_EQ(1, single->Items.Count());
}

TEST(ListUtils, FreeListObjects) {
  // Counts its living instances through the reference, so a leaked object leaves the count above 0
  // and a double deletion would push it below.
  struct Counted {
    explicit Counted(int& n) : N(n) { ++N; }
    ~Counted() { --N; }
    int& N;
  };
  int alive = 0;
  TStringList list;
  list.AddObject(L"a", new Counted(alive));
  list.Add(L"b");
  list.AddObject(L"c", new Counted(alive));
  EXPECT_EQ(2, alive);
  // Frees the objects and sets their pointers to null, but keeps the strings. "b" has no object
  // and has to be passed over.
  FreeListObjects<Counted>(list);
  EXPECT_EQ(0, alive);
  EXPECT_EQ(nullptr, list.Objects(0));
  EXPECT_EQ(3, list.Count());
}

}  // namespace
