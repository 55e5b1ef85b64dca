/*
 * Tests the dialog that moves, removes and renames the entries of a history list. Each test builds
 * its entries with TEntries, queues a handler with PushModalHandler and then calls the dialog
 * function, which returns only after the handler has pressed OK or Cancel. The handler must
 * therefore be queued before the call, and one for an inner dialog before the click that opens it.
 * What the tests compare afterwards is the order, the objects, the remembered index and the
 * messages shown.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/EditHistListDlg.h"
#include "foundation/ui/InputTextDlg.h"
#include "platform/i18n/GetText.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The cast to a reference throws when the dialog that came up is a different one.
TEditHistListDialog& Dlg(TForm& F) { return dynamic_cast<TEditHistListDialog&>(F); }

// Entries "e0", "e1", ... each with a distinct object.
struct TEntries {
  // Only the addresses matter, as identities of the entries. N can be at most 8.
  int Objects[8] = {};
  TStringList List;
  explicit TEntries(int N) {
    for (int i = 0; i < N; ++i) List.AddObject(L"e" + std::to_wstring(i), &Objects[i]);
  }
  // The entries by number ("e3" -> 3) with a check of their objects.
  std::vector<int> Order() const {
    std::vector<int> v;
    for (int i = 0; i < List.Count(); ++i) {
      // Works only while the entries keep their names: "new" would leave "ew", on which stoi
      // throws.
      const int n = std::stoi(List[i].substr(1));
      EXPECT_EQ(List.Objects(i), &Objects[n]) << List[i];
      v.push_back(n);
    }
    return v;
  }
};

std::vector<int> Selected(TListBox& L) {
  std::vector<int> v;
  for (int i = 0; i < L.Items.Count(); ++i)
    if (L.Selected(i)) v.push_back(i);
  return v;
}

void Select(TListBox& L, std::initializer_list<int> Indexes) {
  // Clears the old selection, so that exactly Indexes are selected afterwards.
  L.SetItemIndex(-1);
  for (int i : Indexes) L.SetSelected(i, true);
}

TEST(EditHistList, MovingBlocksAndSingles) {
  const struct {
    bool Up;
    std::vector<int> Selected, Order, SelectedAfter;
  } cases[] = {
      {true, {0, 1, 3}, {0, 1, 3, 2, 4}, {0, 1, 2}},
      {true, {2, 4}, {0, 2, 1, 4, 3}, {1, 3}},
      {false, {1, 3, 4}, {0, 2, 1, 3, 4}, {2, 3, 4}},
      {false, {0}, {1, 0, 2, 3, 4}, {1}},
      {true, {0}, {0, 1, 2, 3, 4}, {0}},
      {false, {4}, {0, 1, 2, 3, 4}, {4}},
  };
  // In the first case entries 0 and 1 are already at the top and stay, while 3 passes 2: the order
  // becomes 0, 1, 3, 2, 4 with rows 0, 1 and 2 selected. In the third case 3 and 4 are stuck at
  // the bottom in the same way and only 1 moves. Entries that cannot move must not change places
  // among themselves.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Selected) + (c.Up ? " up" : " down"));
    TEntries e(5);
    int index = -1;
    PushModalHandler([&c](TForm& F) {
      TListBox& l = *Dlg(F).lbxStringList;
      l.SetItemIndex(-1);
      for (int i : c.Selected) l.SetSelected(i, true);
      (c.Up ? Dlg(F).btnUp : Dlg(F).btnDown)->Click();
      EXPECT_EQ(Selected(l), c.SelectedAfter);
      Dlg(F).btnOk->Click();
    });
    ASSERT_TRUE(EditHistList(TPoint(30, 30), L"T", L"D", e.List, true, true, index));
    EXPECT_EQ(e.Order(), c.Order);
  }
}

TEST(EditHistList, RemovedEntriesGoBackWithTheirObjects) {
  TEntries e(5);
  TStringList removed;
  int index = 3;  // "e3", remembered
  PushModalHandler([](TForm& F) {
    TListBox& l = *Dlg(F).lbxStringList;
    EXPECT_EQ(Selected(l), (std::vector<int>{3}));
    EXPECT_FALSE(Dlg(F).btnEdit->Visible());
    Select(l, {1, 2});
    Dlg(F).btnDelete->Click();
    // The entry at the old index is selected.
    EXPECT_EQ(Selected(l), (std::vector<int>{1}));
    EXPECT_EQ(l.Items[1], L"e3");
    // The list is now e0, e3, e4, so row 2 is e4. Once that is removed there is no row 2, and the
    // selection falls back to row 1.
    Select(l, {2});
    Dlg(F).btnDelete->Click();
    EXPECT_EQ(Selected(l), (std::vector<int>{1}));  // the last entry
    Dlg(F).btnOk->Click();
  });
  ASSERT_TRUE(EditHistList(TPoint(30, 30), L"T", L"D", e.List, true, false, index, &removed));
  EXPECT_EQ(e.Order(), (std::vector<int>{0, 3}));
  EXPECT_EQ(index, 1);  // where "e3" went
  // Both removals are collected, in the order they were made: e1, e2, then e4.
  ASSERT_EQ(removed.Count(), 3);
  EXPECT_EQ(removed[0], L"e1");
  EXPECT_EQ(removed.Objects(0), &e.Objects[1]);
  EXPECT_EQ(removed.Objects(2), &e.Objects[4]);
  // Nothing selected: Remove does nothing.
  PushModalHandler([](TForm& F) {
    Dlg(F).btnDelete->Click();
    Dlg(F).btnOk->Click();
  });
  ASSERT_TRUE(DeleteFromHistList(TPoint(30, 30), L"T", L"D", e.List));
  EXPECT_EQ(e.Order(), (std::vector<int>{0, 3}));
  // The remembered entry's new place, -1 when it was removed.
  index = 1;
  PushModalHandler([](TForm& F) {
    Select(*Dlg(F).lbxStringList, {0});
    Dlg(F).btnDelete->Click();
    Dlg(F).btnOk->Click();
  });
  TEntries f(2);
  ASSERT_TRUE(EditHistList(TPoint(30, 30), L"T", L"D", f.List, true, false, index));
  EXPECT_EQ(index, 0);
  index = 0;
  PushModalHandler([](TForm& F) {
    // No row is selected by hand: index 0 selects the remembered entry when the dialog opens, and
    // that entry is removed.
    Dlg(F).btnDelete->Click();
    Dlg(F).btnOk->Click();
  });
  ASSERT_TRUE(EditHistList(TPoint(30, 30), L"T", L"D", f.List, true, false, index));
  EXPECT_EQ(index, -1);
}

TEST(EditHistList, EditingRefusesADuplicateIgnoringCase) {
  std::vector<TMsgBoxCall> boxes;
  testsupport::TScopedHook hook(SetMsgBoxHook, [&](const TMsgBoxCall& C) {
    boxes.push_back(C);
    return mrCancel;
  });
  TEntries e(3);
  int index = 1;
  auto answer = [](const std::wstring& Text) {
    // Text is captured by value because the handler runs after answer has returned.
    PushModalHandler([Text](TForm& F) {
      auto& d = dynamic_cast<TInputTextDialog&>(F);
      EXPECT_EQ(d.Caption(), L"Edit item");
      EXPECT_EQ(d.Descriptor->Caption(), L"Entries:");
      d.TextFeld->SetText(Text);
      d.btnOk->Click();
    });
  };
  PushModalHandler([&](TForm& F) {
    TEditHistListDialog& d = Dlg(F);
    answer(L"E2");
    d.btnEdit->Click();
    EXPECT_EQ(d.lbxStringList->Items[1], L"e1");
    answer(L"E1");  // the entry itself, in other case
    d.btnEdit->Click();
    EXPECT_EQ(d.lbxStringList->Items[1], L"E1");
    answer(L"new");
    d.btnEdit->Click();
    d.btnOk->Click();
  });
  ASSERT_TRUE(EditHistList(TPoint(30, 30), L"T", L"Entries:", e.List, false, true, index));
  // Only "E2" was refused, since it matches e2; "E1" matches nothing but the entry being edited.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, L"Item \"E2\" already exists!");
  EXPECT_EQ(boxes[0].DlgType, mdtError);
  EXPECT_EQ(e.List[1], L"new");
  EXPECT_EQ(e.List.Objects(1), &e.Objects[1]);
  EXPECT_EQ(index, 1);
}

TEST(EditHistList, CancelLeavesTheList) {
  TEntries e(4);
  int index = 2;
  PushModalHandler([](TForm& F) {
    TEditHistListDialog& d = Dlg(F);
    EXPECT_EQ(d.Caption(), L"History");
    EXPECT_EQ(d.lbDesc->Caption(), L"Entries:");
    Select(*d.lbxStringList, {0, 3});
    d.btnDelete->Click();
    d.btnUp->Click();
    d.btnCancel->Click();
  });
  EXPECT_FALSE(EditHistList(TPoint(-1, 30), L"History", L"Entries:", e.List, true, true, index));
  // Entries 0 and 3 were already removed inside the dialog, so its changes may reach the list and
  // the index only through OK.
  EXPECT_EQ(e.Order(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(index, 2);
}

}  // namespace

// A translation whose placeholder does not fit the arguments shows the format
// error with the translated text, neither an exception's text nor garbage.
TEST(EditHistList, ATranslationWithAWrongPlaceholder) {
  testsupport::TempDir dir;
  CreateDirectoryW((dir / L"xx").c_str(), nullptr);
  CreateDirectoryW((dir / L"xx\\LC_MESSAGES").c_str(), nullptr);
  // The entry with the empty key is the catalogue's header, which names the charset. The
  // translation asks for a number where a text is passed.
  testsupport::WriteBytes(dir / L"xx\\LC_MESSAGES\\dialogs.mo",
                          testsupport::BuildMo({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                                {"Item \"%s\" already exists!", "Eintrag %d gibt es schon!"}}));
  struct TLanguage {
    // Read before the constructor's body switches the language. The object is declared after dir
    // and so destroyed before it: the domain is unbound while dir still exists, even when an
    // ASSERT leaves the test early.
    std::wstring Saved = GetCurrentLanguage();
    explicit TLanguage(const std::wstring& Folder) {
      BindTextDomain(DialogsTextDomain, Folder);
      UseLanguage(L"xx");
    }
    ~TLanguage() {
      BindTextDomain(DialogsTextDomain, L"");
      UseLanguage(Saved);
    }
  } language(dir.Path());
  ASSERT_EQ(dgettext(DialogsTextDomain, L"Item \"%s\" already exists!"), L"Eintrag %d gibt es schon!");

  testsupport::TRecorder boxes;
  TEntries e(3);
  int index = 1;
  PushModalHandler([&](TForm& F) {
    PushModalHandler([](TForm& I) {
      auto& d = dynamic_cast<TInputTextDialog&>(I);
      d.TextFeld->SetText(L"e2");
      d.btnOk->Click();
    });
    Dlg(F).btnEdit->Click();
    Dlg(F).btnCancel->Click();
  });
  EditHistList(TPoint(30, 30), L"T", L"Entries:", e.List, false, true, index);
  ASSERT_EQ(boxes.Reports.size(), 1u);
  EXPECT_EQ(boxes.Reports[0].Text, L"Format error: Eintrag %d gibt es schon!");
  EXPECT_EQ(boxes.Reports[0].Kind, mdtError);
}
