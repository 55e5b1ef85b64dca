// History lists shown as menu items, and the history combo box.
#include "platform/rtl/Win.h"
#include "foundation/ui/HListBox.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace {

using V = std::vector<std::wstring>;

V Captions(const TMenuItem& Menu) {
  V v;
  for (int i = 0; i < Menu.Count(); ++i) v.push_back(Menu.Items(i)->Caption());
  return v;
}

// The list is declared after the menu, so it is destroyed first, while the items it put into Root
// still exist. Root is read from Popup in its initializer, which also needs Popup to come first.
struct THistoryMenuTest : testing::Test {
  TPopupMenu Popup{nullptr};
  TMenuItem* Root = Popup.Items();
  THistoryList List;
  // Two items that do not belong to the history, so that the tests can see whether the list leaves
  // foreign items alone.
  void SetUp() override {
    for (const wchar_t* c : {L"Open", L"Save"}) {
      auto* m = new TMenuItem(Root);
      m->SetCaption(c);
      Root->Add(m);
    }
  }
  // Open, Save and the separator take positions 0 to 2, so entry 1 is Root->Items(4). This holds
  // only while the list has entries and Root is its menu. Fetch the item again after a change to
  // the list, since positions shift.
  TMenuItem* EntryItem(int I) { return Root->Items(3 + I); }
};

TEST_F(THistoryMenuTest, CaptionsAreHexadecimalNumbers) {
  List.SetMaxLen(20);
  // Each added string goes to the front, so counting down leaves e1 at position 0 and e20 at 19.
  // The limit has to be raised first, because the default of 15 would drop the oldest five.
  for (int i = 20; i >= 1; --i) List.AddString(L"e" + std::to_wstring(i));
  List.SetMenu(Root);
  V c = Captions(*Root);
  ASSERT_EQ(c.size(), 23u);
  EXPECT_EQ(c[0], L"Open");
  EXPECT_EQ(c[2], L"-");
  EXPECT_EQ(c[3], L"1 e1");
  // The number is the position plus one in lower-case hexadecimal: position 9 gives 10, shown as
  // a, and position 15 gives 16, shown as 10.
  EXPECT_EQ(c[3 + 9], L"a e10");
  EXPECT_EQ(c[3 + 14], L"f e15");
  EXPECT_EQ(c[3 + 15], L"10 e16");
  EXPECT_EQ(c[3 + 19], L"14 e20");
  // Setting another menu takes the items out of this one.
  TPopupMenu other(nullptr);
  List.SetMenu(other.Items());
  EXPECT_EQ(Captions(*Root), (V{L"Open", L"Save"}));
  EXPECT_EQ(other.Items()->Count(), 20);  // no separator in an empty menu
  EXPECT_EQ(other.Items()->Items(0)->Caption(), L"1 e1");
}

TEST_F(THistoryMenuTest, ClicksMapToTheirEntries) {
  List.AddString(L"plain");
  List.AddString(L"Tom & Jerry");
  List.AddString(L"&Hot");
  List.SetMenu(Root);
  std::vector<std::pair<TObject*, std::wstring>> texts;
  List.OnAutoItemClick = [&](TObject* Sender, const std::wstring& Text) { texts.push_back({Sender, Text}); };
  // The newest entry stands first: 0 is "&Hot", 1 is "Tom & Jerry" and 2 is "plain".
  EntryItem(1)->Click();
  List.SetShowHotKeys(false);
  // Without hot keys an ampersand of the text is doubled in the caption, yet the click below still
  // hands over the stored text with a single one.
  EXPECT_EQ(EntryItem(1)->Caption(), L"2 Tom && Jerry");
  EXPECT_EQ(EntryItem(0)->Caption(), L"1 &&Hot");
  EntryItem(1)->Click();
  EntryItem(0)->Click();
  ASSERT_EQ(texts.size(), 3u);
  // The sender is the menu the list was given, not the clicked item.
  EXPECT_EQ(texts[0].first, Root);
  EXPECT_EQ(texts[0].second, L"Tom & Jerry");
  EXPECT_EQ(texts[1].second, L"Tom & Jerry");
  EXPECT_EQ(texts[2].second, L"&Hot");
  // Without the text event the index event runs.
  List.OnAutoItemClick = nullptr;
  int index = -1;
  List.OnAutoItemClickIndex = [&](TObject*, int I) { index = I; };
  EntryItem(2)->Click();
  // The index counts from 0, so the third entry reports 2 although its caption starts with 3.
  EXPECT_EQ(index, 2);
}

TEST_F(THistoryMenuTest, RadioCheckSurvivesRebuilds) {
  List.SetRadioMenu(true);
  for (const wchar_t* s : {L"c", L"b", L"a"}) List.AddString(s);
  List.SetMenu(Root);
  EntryItem(1)->Click();  // "b"
  EXPECT_TRUE(EntryItem(1)->Checked());
  EXPECT_TRUE(EntryItem(1)->RadioItem());
  EXPECT_EQ(EntryItem(1)->GroupIndex, 99);
  // The check follows the text, not the position: a, b, c becomes new, a, b, c, and the mark moves
  // with "b" from 1 to 2, then back once "new" is removed.
  List.AddString(L"new");  // "b" moves to position 2
  EXPECT_EQ(Captions(*Root)[3 + 2], L"3 b");
  EXPECT_TRUE(EntryItem(2)->Checked());
  EXPECT_FALSE(EntryItem(0)->Checked());
  List.RemString(L"new");
  EXPECT_TRUE(EntryItem(1)->Checked());
  // The search ignores case, so "C" finds "c" at position 2 and takes the check away from "b".
  EXPECT_TRUE(List.SelectMenuItem(L"C"));
  EXPECT_TRUE(EntryItem(2)->Checked());
  EXPECT_FALSE(EntryItem(1)->Checked());
  EXPECT_FALSE(List.SelectMenuItem(L"missing"));
  // Without radio items no check is kept.
  List.SetRadioMenu(false);
  for (int i = 0; i < List.Count(); ++i) EXPECT_FALSE(EntryItem(i)->Checked());
}

TEST_F(THistoryMenuTest, SecondMenuMirrorsTheEntryItems) {
  TPopupMenu second(nullptr);
  List.AddString(L"x");
  List.AddString(L"y");
  List.SetMenu(Root);
  List.SetMenu2(second.Items());
  // The second menu gets its separator even when it was empty, unlike the first menu.
  EXPECT_EQ(Captions(*second.Items()), (V{L"-", L"1 y", L"2 x"}));
  std::wstring clicked;
  List.OnAutoItemClick = [&](TObject*, const std::wstring& Text) { clicked = Text; };
  second.Items()->Items(2)->Click();
  EXPECT_EQ(clicked, L"x");
  List.AddString(L"z");
  EXPECT_EQ(Captions(*second.Items()), (V{L"-", L"1 z", L"2 y", L"3 x"}));
  // Clearing removes the separators along with the entries, in both menus.
  List.ClearAll();
  EXPECT_EQ(second.Items()->Count(), 0);
  EXPECT_EQ(Captions(*Root), (V{L"Open", L"Save"}));
}

TEST(HistoryCombo, ListStyleFindAndFiles) {
  // Declared before the forms, so the directory outlives them and a combo box deleted with its
  // form can still save there.
  TempDir dir;
  const std::wstring ini = dir / L"h.ini";
  auto f = MakeForm<TForm>();
  auto* combo = new THistoryCombo(f.get());
  combo->UpdateList();
  EXPECT_EQ(combo->Style(), csSimple);
  combo->AddItem(L"C:\\Backup");
  combo->AddItem(L"D:\\Data");
  EXPECT_EQ(combo->Style(), csDropDown);
  EXPECT_EQ(combo->Items.Count(), 2);
  EXPECT_EQ(combo->Items[0], L"D:\\Data");
  // The search compares the start of an entry without regard to case, so "c:\b" finds "C:\Backup",
  // which is at 1 because the later entry went in front.
  EXPECT_EQ(combo->FindItem(L"c:\\b"), 1);
  EXPECT_EQ(combo->FindItem(L"E:"), -1);
  combo->SetReadOnly(true);
  EXPECT_EQ(combo->Style(), csSimple);
  combo->SetReadOnly(false);

  // A missing file leaves the history as it is, but remembers the names.
  combo->LoadFromIni(ini, L"Dirs");
  EXPECT_EQ(combo->Items.Count(), 2);
  delete combo;  // saves into the remembered file
  THistoryList saved;
  saved.LoadFromIni(ini, L"Dirs");
  ASSERT_EQ(saved.Count(), 2);
  EXPECT_EQ(saved[0], L"D:\\Data");

  auto* loaded = new THistoryCombo(f.get());
  loaded->LoadFromIni(ini, L"Dirs");
  EXPECT_EQ(loaded->Items.Count(), 2);
  // After the form is built a missing file empties the history.
  auto g = MakeForm<TForm>();
  auto* fresh = new THistoryCombo(g.get());
  fresh->AddItem(L"old");
  fresh->IniFileName = dir / L"missing.ini";
  fresh->IniSection = L"Dirs";
  // Called by hand here, since the combo box is made in code and its file names are set directly
  // rather than through LoadFromIni.
  fresh->Loaded();
  EXPECT_EQ(fresh->Items.Count(), 0);
  EXPECT_EQ(fresh->Style(), csSimple);
  // Asked to, an empty history keeps the arrow; read-only still has none.
  fresh->DropDownWhenEmpty = true;
  fresh->Loaded();
  EXPECT_EQ(fresh->Style(), csDropDown);
  fresh->SetReadOnly(true);
  EXPECT_EQ(fresh->Style(), csSimple);
  // Deleting the combo box saves under the remembered name, so the name is taken away before the
  // form goes.
  fresh->IniFileName.clear();
}

// The focus moving to another control of the form ends an edit of the
// combo box (run from the ctest entry foundation_ui_focus, alone).
TEST(UiFocus, LeavingTheHistoryComboAddsItsText) {
  auto f = MakeForm<TForm>();
  auto* combo = new THistoryCombo(f.get());
  auto* next = new TEdit(f.get());
  next->SetTop(40);
  combo->SetText(L"first");
  f->Show();
  // One round trip of the focus: into the combo box, text typed if there is any, and out again. A
  // null pointer means leaving without a change. Messages are processed after each move, so that
  // the focus change has taken effect before the next step.
  auto visit = [&](const std::wstring* Typed) {
    combo->SetFocus();
    Application->ProcessMessages();
    if (Typed) combo->SetText(*Typed);
    next->SetFocus();
    Application->ProcessMessages();
  };
  visit(nullptr);
  EXPECT_FALSE(combo->Modified());
  const std::wstring typed = L"typed";
  visit(&typed);
  EXPECT_TRUE(combo->Modified());
  // The first text is kept as well, although the visit without typing left Modified false.
  EXPECT_EQ(combo->HistoryList().Text(), L"typed\r\nfirst\r\n");
  EXPECT_EQ(combo->Style(), csDropDown);
  EXPECT_EQ(combo->Text(), L"typed");
  EXPECT_EQ(combo->Items.Count(), 2);
  combo->AutoUpdate = false;
  const std::wstring notKept = L"not kept";
  visit(&notKept);
  // With AutoUpdate off, leaving the box adds nothing and the two earlier entries stay.
  EXPECT_EQ(combo->HistoryList().Count(), 2);
  f->Hide();
}

}  // namespace
