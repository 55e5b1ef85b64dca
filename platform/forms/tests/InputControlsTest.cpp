// Multi-column and re-made list boxes, toggling speed buttons, combo box
// completion and clipboard text.
#include "platform/forms/Clipbrd.h"
#include "platform/forms/StdCtrls.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Types Text into a combo box's edit as a user would (WM_CHAR through the
// message loop).
void Type(TComboBox& Combo, const std::wstring& Text) {
  HWND edit = GetWindow(Combo.Handle(), GW_CHILD);
  for (wchar_t c : Text) PostMessageW(edit, WM_CHAR, c, 1);
  Application->ProcessMessages();
}

std::pair<DWORD, DWORD> EditSel(TComboBox& Combo) {
  DWORD s = 0, e = 0;
  Combo.Perform(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  return {s, e};
}

TEST(FormsListBox, ColumnsAndMultiSelectKeepItemsAndSelection) {
  auto f = MakeForm<TForm>();
  auto* lb = new TListBox(f.get());
  lb->SetBounds(0, 0, 300, 4 * lb->ItemHeight() + 4);
  lb->Items.Assign(std::vector<std::wstring>{L"a", L"b", L"c", L"d", L"e", L"f"});
  lb->Items.SetObjects(4, lb);
  lb->SetItemIndex(4);
  lb->SetColumns(3);
  EXPECT_NE(GetWindowLongPtrW(lb->Handle(), GWL_STYLE) & LBS_MULTICOLUMN, 0);
  ASSERT_EQ(lb->Items.Count(), 6);
  EXPECT_EQ(lb->Items.Objects(4), lb);
  EXPECT_EQ(lb->ItemIndex(), 4);
  // Four rows fit: "e" opens the second column, a third of the width on.
  const int column = lb->ClientWidth() / 3;
  EXPECT_EQ(lb->ItemRect(4).Left, column);
  EXPECT_EQ(lb->ItemRect(4).Top, 0);
  EXPECT_EQ(lb->ItemRect(4).Width(), column);
  // One column is the plain list again.
  lb->SetColumns(1);
  EXPECT_EQ(GetWindowLongPtrW(lb->Handle(), GWL_STYLE) & LBS_MULTICOLUMN, 0);
  EXPECT_EQ(lb->ItemRect(4).Left, 0);
  // Extended selection, made later, keeps the selection too.
  lb->SetMultiSelect(true);
  EXPECT_TRUE(lb->MultiSelect());
  EXPECT_TRUE(lb->Selected(4));
  lb->SetSelected(1, true);
  lb->Perform(LB_SETCARETINDEX, 1, FALSE);
  EXPECT_EQ(lb->SelCount(), 2);
  // Back to one selected item: the current one stays.
  lb->SetMultiSelect(false);
  EXPECT_EQ(lb->SelCount(), 1);
  EXPECT_EQ(lb->ItemIndex(), 1);
  EXPECT_EQ(lb->Items[5], L"f");
  // A double click fires OnDblClick once.
  int doubleClicks = 0;
  lb->OnDblClick = [&](TObject*) { ++doubleClicks; };
  lb->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  lb->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(doubleClicks, 1);
}

TEST(FormsSpeedButton, GroupsAndToggles) {
  auto f = MakeForm<TForm>();
  auto* toggle = new TSpeedButton(f.get());
  toggle->GroupIndex = 1;
  toggle->AllowAllUp = true;
  int clicks = 0;
  toggle->OnClick = [&](TObject*) { ++clicks; };
  auto* left = new TSpeedButton(f.get());
  auto* right = new TSpeedButton(f.get());
  left->GroupIndex = right->GroupIndex = 2;

  // A user's clicks toggle; Click() by code leaves Down alone.
  std::vector<bool> states;
  for (int i = 0; i < 3; ++i) {
    SendMessageW(toggle->Handle(), BM_CLICK, 0, 0);
    states.push_back(toggle->Down());
  }
  toggle->Click();
  states.push_back(toggle->Down());
  EXPECT_EQ(states, (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(clicks, 4);
  // In a group without AllowAllUp one button stays down.
  SendMessageW(left->Handle(), BM_CLICK, 0, 0);
  SendMessageW(left->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(left->Down());
  SendMessageW(right->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(right->Down());
  EXPECT_FALSE(left->Down());
  EXPECT_TRUE(toggle->Down());  // another group
}

TEST(FormsComboBox, AutoCompleteTakesTheFirstItemThatBeginsWithTheText) {
  auto f = MakeForm<TForm>();
  auto* cb = new TComboBox(f.get(), csDropDown);
  cb->Items.Assign(std::vector<std::wstring>{L"Alpha", L"Beta", L"Albert"});
  int changes = 0;
  cb->OnChange = [&](TObject*) { ++changes; };
  // Off: the keys go in as typed.
  Type(*cb, L"al");
  EXPECT_EQ(cb->Text(), L"al");
  cb->SetText(L"");
  cb->AutoComplete = true;
  changes = 0;
  const struct {
    wchar_t Key;
    const wchar_t* Text;
    DWORD SelStart, SelEnd;
  } steps[] = {{L'a', L"alpha", 1, 5}, {L'l', L"alpha", 2, 5}, {L'b', L"albert", 3, 6}, {L'x', L"albx", 4, 4}};
  for (const auto& s : steps) {
    Type(*cb, std::wstring(1, s.Key));
    EXPECT_EQ(cb->Text(), s.Text) << "after " << static_cast<char>(s.Key);
    EXPECT_EQ(EditSel(*cb), std::make_pair(s.SelStart, s.SelEnd)) << "after " << static_cast<char>(s.Key);
  }
  EXPECT_EQ(changes, 4);
  // Inside the text a key only goes in.
  cb->SetText(L"B");
  cb->Perform(CB_SETEDITSEL, 0, MAKELPARAM(0, 0));
  Type(*cb, L"x");
  EXPECT_EQ(cb->Text(), L"xB");
}

// The clipboard belongs to the whole desktop: this runs from the ctest
// entry "forms_focus", alone.
TEST(FormsFocus, ClipboardText) {
  const std::wstring text = L"Zeile 1\r\nGr\u00FC\u00DFe \u20AC \u0416";
  ASSERT_TRUE(Clipboard().SetAsText(text));
  EXPECT_TRUE(Clipboard().HasText());
  EXPECT_EQ(Clipboard().AsText(), text);
  // A paste into an edit takes it.
  auto f = MakeForm<TForm>();
  auto* ed = new TMemo(f.get());
  ed->Perform(WM_PASTE);
  EXPECT_EQ(ed->Text(), text);
  ASSERT_TRUE(Clipboard().Clear());
  EXPECT_FALSE(Clipboard().HasText());
  EXPECT_EQ(Clipboard().AsText(), L"");
}

}  // namespace
