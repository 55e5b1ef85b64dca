// The base of the number edits, the owner-drawn combo box and the
// name-minimizing function.
#include "platform/forms/FileCtrl.h"
#include "platform/forms/NumEditBase.h"
#include "platform/forms/OwnerDrawCombo.h"
#include "tools/testsupport/ScopedHook.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::TScopedHook;

namespace {

// Takes digits only, as a number edit would.
class TDigitEdit : public TFilterEdit {
 public:
  using TFilterEdit::TFilterEdit;

 protected:
  bool AcceptsChar(wchar_t Key) override { return Key < 32 || (Key >= L'0' && Key <= L'9'); }
};

void Type(TControl& C, const std::wstring& Keys) {
  for (wchar_t k : Keys) C.Perform(WM_CHAR, k, 1);
}

}  // namespace

TEST(FilterEdit, RefusedCharactersNeverReachTheText) {
  auto f = MakeForm<TForm>();
  auto* ed = new TDigitEdit(f.get());
  std::vector<wchar_t> pressed;
  ed->OnKeyPress = [&](TObject*, wchar_t& Key) { pressed.push_back(Key); };
  Type(*ed, L"1a2-3");
  EXPECT_EQ(ed->Text(), L"123");
  // Backspace is a character the filter lets through.
  Type(*ed, L"\b");
  EXPECT_EQ(ed->Text(), L"12");
  // Text set by code is not filtered.
  ed->SetText(L"x9");
  EXPECT_EQ(ed->Text(), L"x9");
}

TEST(FilterEdit, AlignmentIsMirroredForRightToLeftText) {
  auto f = MakeForm<TForm>();
  auto* ed = new TFilterEdit(f.get());
  ed->SetText(L"42");
  const struct {
    bool RightToLeft;
    TAlignment Set;
    DWORD Style;  // ES_LEFT (0), ES_RIGHT or ES_CENTER
  } cases[] = {
      {false, taLeftJustify, ES_LEFT}, {false, taRightJustify, ES_RIGHT}, {false, taCenter, ES_CENTER},
      {true, taLeftJustify, ES_RIGHT}, {true, taRightJustify, ES_LEFT},   {true, taCenter, ES_CENTER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.RightToLeft << " " << c.Set);
    LONG_PTR ex = GetWindowLongPtrW(ed->Handle(), GWL_EXSTYLE);
    SetWindowLongPtrW(ed->Handle(), GWL_EXSTYLE, c.RightToLeft ? ex | WS_EX_RTLREADING : ex & ~WS_EX_RTLREADING);
    ed->SetAlignment(c.Set);
    EXPECT_EQ(ed->Alignment(), c.Set);
    EXPECT_EQ(GetWindowLongPtrW(ed->Handle(), GWL_STYLE) & (ES_RIGHT | ES_CENTER), static_cast<LONG_PTR>(c.Style));
    EXPECT_EQ(ed->Text(), L"42");
  }
}

TEST(FilterEdit, ErrorBeepGoesThroughTheReplaceableSound) {
  std::vector<UINT> beeps;
  {
    TScopedHook hook(BeepProc, [&](UINT Type) { beeps.push_back(Type); });
    ErrorBeep();
    ErrorBeep();
  }
  EXPECT_EQ(beeps, (std::vector<UINT>{MB_ICONHAND, MB_ICONHAND}));
  EXPECT_EQ(MB_ICONHAND, 16u);
}

TEST(OwnerDrawCombo, ItemHeightScalesWithTheForm) {
  auto f = MakeForm<TForm>();
  auto* cb = new TOwnerDrawCombo(f.get());
  cb->Items.Add(L"one");
  cb->SetItemHeight(16);
  f->ScaleBy(3, 2);
  EXPECT_EQ(cb->ItemHeight(), 24);
  EXPECT_EQ(cb->Perform(CB_GETITEMHEIGHT, 0), 24);
  // The closed control's field grows with the font.
  EXPECT_GE(cb->Perform(CB_GETITEMHEIGHT, static_cast<WPARAM>(-1)), 24);
  f->ScaleBy(2, 3);
  EXPECT_EQ(cb->ItemHeight(), 16);
}

// Shortening as the class library does it: folders go from the first one
// on, then the drive; the name stays whole.
TEST(FileCtrl, MinimizeNameDropsFoldersFromTheFront) {
  TMeasureCanvas c;
  const std::wstring name = L"C:\\Program Files\\Vendor\\App\\file.txt";
  const std::vector<std::wstring> steps = {
      name, L"C:\\...\\Vendor\\App\\file.txt", L"C:\\...\\App\\file.txt", L"C:\\...\\file.txt", L"...\\file.txt",
      L"file.txt"};
  for (const auto& want : steps) {
    SCOPED_TRACE(want);
    EXPECT_EQ(MinimizeName(name, c, c.TextWidth(want)), want);
  }
  // Nothing shorter than the name: the name.
  EXPECT_EQ(MinimizeName(name, c, 0), L"file.txt");
  // A path without a drive, and one that fits.
  EXPECT_EQ(MinimizeName(L"\\a\\b\\c\\x.log", c, c.TextWidth(L"\\...\\c\\x.log")), L"\\...\\c\\x.log");
  EXPECT_EQ(MinimizeName(L"x.log", c, 1), L"x.log");
}
