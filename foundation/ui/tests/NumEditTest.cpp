#include "platform/rtl/Win.h"
#include "foundation/ui/NumEdit.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using testsupport::TScopedHook;

namespace {

// Counts the error beeps while it lives.
struct TBeeps {
  int Count = 0;
  TScopedHook Hook{BeepProc, [this](UINT) { ++Count; }};
};

void Type(TControl& C, const std::wstring& Keys) {
  for (wchar_t k : Keys) C.Perform(WM_CHAR, k, 1);
}

// A range edit whose exit handling a test can run without moving the focus.
class TTestRangeEdit : public TRangeEdit {
 public:
  using TRangeEdit::TRangeEdit;
  using TRangeEdit::DoExit;
};

}  // namespace

TEST(NumEdit, DigitCountsAreExactInIntegers) {
  const struct {
    TNumMode Mode;
    int Bits, Digits;
  } cases[] = {
      {nmHex, 32, 8},  {nmOctal, 32, 11}, {nmBin, 32, 32}, {nmZeroDec, 32, 10}, {nmDecimal, 32, 10},
      // log_base + 0.5 on a tie goes to the even neighbour: 7.5 -> 8, 32.5 -> 32, 10.5 -> 10.
      {nmHex, 28, 8},  {nmBin, 31, 32},   {nmOctal, 30, 10}, {nmOctal, 33, 12},  {nmHex, 30, 8},
      {nmHex, 16, 4},  {nmBin, 8, 8},     {nmZeroDec, 16, 5},
      // The exponent is clamped to 63: 2^63 has 19 decimal digits.
      {nmZeroDec, 64, 19}, {nmHex, 80, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Mode << " " << c.Bits);
    EXPECT_EQ(NumDigits(c.Mode, c.Bits), c.Digits);
  }
}

TEST(NumEdit, FormattingPerMode) {
  const struct {
    int64_t Value;
    TNumFormat Format;
    const wchar_t* Text;
  } cases[] = {
      {255, {nmHex, 32, 0, 0, true, false}, L"$000000FF"},
      {255, {nmHex, 32, 0, 0, false, false}, L"000000FF"},
      {0xABC, {nmHex, 28, 0, 0, true, false}, L"$00000ABC"},
      {8, {nmOctal, 32, 0, 0, true, false}, L"%00000000010"},
      {5, {nmBin, 32, 0, 4, true, false}, L"!0000 0000 0000 0000 0000 0000 0000 0101"},
      {42, {nmZeroDec, 32, 0, 0, true, false}, L"0000000042"},
      {42, {nmDecimal, 32, 6, 0, true, false}, L"    42"},
      {-5, {nmDecimal, 32, 0, 0, true, false}, L"-5"},
      {1234567, {nmDecimal, 32, 0, 3, true, false}, L"1 234 567"},
      {5000000000, {nmDecimal, 32, 0, 0, true, false}, L"5000000000"},
      // The other modes show the low 32 bits unsigned.
      {-1, {nmHex, 32, 0, 0, true, false}, L"$FFFFFFFF"},
      {0x1FFFFFFFF, {nmHex, 32, 4, 0, false, false}, L"FFFFFFFF"},
      {3, {nmHex, 32, 2, 0, true, false}, L"$03"},
      // Byte mode: highest byte first, each with the mode's byte digits.
      {0x0AFF, {nmHex, 16, 0, 0, true, true}, L"$0A_$FF"},
      {0x0AFF, {nmHex, 16, 0, 0, false, true}, L"0A_FF"},
      {0x0AFF, {nmDecimal, 16, 0, 0, true, true}, L" 10_255"},
      {0x0102, {nmZeroDec, 16, 0, 0, true, true}, L"001_002"},
      {0x0102, {nmBin, 9, 0, 0, true, true}, L"!00000001_!00000010"},
      {0x01020304, {nmHex, 32, 0, 0, false, true}, L"01_02_03_04"},
  };
  auto f = MakeForm<TForm>();
  auto* ed = new TNumberEdit(f.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FormatNumber(c.Value, c.Format), c.Text);
    // The edit shows the same through its properties.
    ed->SetNumMode(c.Format.NumMode);
    ed->SetBits(c.Format.Bits);
    ed->SetDigits(c.Format.Digits);
    ed->SetGroupDigits(c.Format.GroupDigits);
    ed->SetPrefix(c.Format.Prefix);
    ed->SetBytes(c.Format.Bytes);
    ed->SetValue(c.Value);
    EXPECT_EQ(ed->Text(), c.Text);
  }
}

TEST(NumEdit, SetValueMovesTheCaretAndMarksAChange) {
  auto f = MakeForm<TForm>();
  auto* ed = new TNumberEdit(f.get());
  EXPECT_EQ(ed->Text(), L"0");
  EXPECT_EQ(ed->Alignment(), taLeftJustify);
  ed->SetModified(false);
  ed->SetValue(0);
  EXPECT_FALSE(ed->Modified());
  ed->SetValue(1234);
  EXPECT_TRUE(ed->Modified());
  EXPECT_EQ(ed->SelStart(), 4);
  EXPECT_EQ(ed->SelLength(), 0);
  // Setting Bits 0 means 32; a property change shows the value again.
  ed->SetNumMode(nmHex);
  ed->SetBits(0);
  EXPECT_EQ(ed->Bits(), 32);
  EXPECT_EQ(ed->Text(), L"$000004D2");
  // Steps are 64-bit.
  ed->SetNumMode(nmDecimal);
  ed->SetValue(2147483647);
  ed->IncrementValue(1);
  EXPECT_EQ(ed->Text(), L"2147483648");
  ed->IncrementValue(-2147483647 - 1);
  EXPECT_EQ(ed->Text(), L"0");
}

TEST(NumEdit, ParsingGroupsAndErrors) {
  const struct {
    const wchar_t* Text;
    bool Prefix;
    TNumMode Input;
    int64_t Value;
    bool Error;
    int Beeps;
  } cases[] = {
      {L"0A_FF", false, nmHex, 2815, false, 0},
      {L"$0A_$FF", true, nmDecimal, 2815, false, 0},
      {L"$0000 0AFF", true, nmDecimal, 2815, false, 0},
      {L"%17", true, nmDecimal, 15, false, 0},
      {L"!101", true, nmDecimal, 5, false, 0},
      {L"101", false, nmBin, 5, false, 0},
      {L"  1 234 ", true, nmDecimal, 1234, false, 0},
      {L"-42", true, nmDecimal, -42, false, 0},
      {L"12_34", true, nmDecimal, 12 * 256 + 34, false, 0},
      // Decimal groups are 32-bit.
      {L"3000000000", true, nmDecimal, 0, true, 1},
      {L"2147483647", true, nmDecimal, 2147483647, false, 0},
      // A bad group counts 0 and parsing goes on.
      {L"7_x_1", true, nmDecimal, 7 * 65536 + 1, true, 1},
      {L"$FG", true, nmDecimal, 0, true, 1},
      {L"9", false, nmOctal, 0, true, 1},
  };
  auto f = MakeForm<TForm>();
  auto* ed = new TNumberEdit(f.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    ed->SetPrefix(c.Prefix);
    ed->SetNumMode(c.Input);
    ed->SetText(c.Text);
    TBeeps beeps;
    EXPECT_EQ(ed->Value(), c.Value);
    EXPECT_EQ(ed->CheckError(), c.Error);
    EXPECT_EQ(beeps.Count, c.Beeps);
  }
  // Nothing to parse (empty, a lone sign or prefix): 0 without a beep, and
  // the error flag stays as the last parse left it.
  ed->SetPrefix(true);
  for (bool error : {false, true}) {
    ed->SetText(error ? L"x" : L"1");
    ed->Value();
    for (const wchar_t* text : {L"", L" ", L"-", L"+", L"$", L"%", L"!"}) {
      SCOPED_TRACE(text);
      ed->SetText(text);
      TBeeps beeps;
      EXPECT_EQ(ed->Value(), 0);
      EXPECT_EQ(ed->CheckError(), error);
      EXPECT_EQ(beeps.Count, 0);
    }
  }
}

TEST(NumEdit, TypedCharactersFollowTheInputMode) {
  const struct {
    bool Prefix;
    TNumMode Mode;
    const wchar_t* Start;
    bool SelectAll;
    const wchar_t* Keys;
    const wchar_t* Text;
    int Beeps;
    TNumMode Input;
  } cases[] = {
      // "$" into an empty edit switches to hexadecimal.
      {true, nmDecimal, L"", false, L"$1FG", L"$1F", 1, nmHex},
      {true, nmDecimal, L"", false, L"%78", L"%7", 1, nmOctal},
      {true, nmDecimal, L"", false, L"!102", L"!10", 1, nmBin},
      {true, nmDecimal, L"", false, L"-12a", L"-12", 1, nmDecimal},
      {true, nmHex, L"", false, L"1F", L"1", 1, nmDecimal},
      // A key that replaces the whole text decides by itself.
      {true, nmDecimal, L"123", true, L"$a", L"$a", 0, nmHex},
      // Without prefixes the edit's mode stays.
      {false, nmHex, L"", false, L"$fF9g", L"$fF9", 1, nmHex},
      {false, nmOctal, L"", false, L"%78", L"%7", 1, nmOctal},
      // Above 255 nothing is taken; control characters always are.
      {true, nmDecimal, L"", false, L"1\x0661\x0031", L"11", 1, nmDecimal},
      {true, nmDecimal, L"12", false, L"\b", L"1", 0, nmDecimal},
  };
  auto f = MakeForm<TForm>();
  auto* ed = new TNumberEdit(f.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keys);
    ed->SetPrefix(c.Prefix);
    ed->SetNumMode(c.Mode);
    ed->SetText(c.Start);
    if (c.SelectAll) ed->SelectAll();
    else ed->SetSelStart(static_cast<int>(ed->Text().size()));
    TBeeps beeps;
    Type(*ed, c.Keys);
    EXPECT_EQ(ed->Text(), c.Text);
    EXPECT_EQ(beeps.Count, c.Beeps);
    EXPECT_EQ(ed->InputMode(), c.Input);
  }
}

TEST(NumEdit, RangeErrorTextPerMode) {
  const struct {
    int Min, Max;
    TNumMode Mode;
    const wchar_t* Message;
  } cases[] = {
      {1, 99, nmDecimal, L"Please enter a number from 1 to 99."},
      {-5, 5, nmZeroDec, L"Please enter a number from -5 to 5."},
      {1, 255, nmHex, L"Please enter a number from $1 to $FF."},
      {-1, 0, nmHex, L"Please enter a number from $FFFFFFFF to $0."},
      {8, 64, nmOctal, L"Please enter a number from %10 to %100."},
      {1, 4, nmBin, L"Please enter a number from !1 to !100."},
  };
  for (const auto& c : cases) {
    const EUserRangeError e(c.Min, c.Max, c.Mode);
    EXPECT_EQ(e.Message, c.Message);
    EXPECT_NE(dynamic_cast<const EIntError*>(&e), nullptr);
  }
}

TEST(NumEdit, RangeEditClampsWhatCodeSets) {
  auto f = MakeForm<TForm>();
  auto* ed = new TRangeEdit(f.get());
  ed->SetMinValue(1);
  ed->SetMaxValue(99);
  EXPECT_EQ(ed->Text(), L"1");  // 0 came up to the new minimum
  ed->SetValue(150);
  EXPECT_EQ(ed->Text(), L"99");
  ed->SetValue(-3);
  EXPECT_EQ(ed->Text(), L"1");
  ed->SetValue(50);
  ed->SetMaxValue(10);
  EXPECT_EQ(ed->Text(), L"10");
  // Equal bounds mean no range.
  ed->SetMinValue(10);
  ed->SetValue(150);
  EXPECT_EQ(ed->Text(), L"150");
}

TEST(NumEdit, RangeCheckOnExit) {
  auto f = MakeForm<TForm>();
  auto* ed = new TTestRangeEdit(f.get());
  ed->SetMinValue(1);
  ed->SetMaxValue(99);
  int exits = 0;
  ed->OnExit = [&](TObject*) { ++exits; };
  TBeeps beeps;
  ed->SetText(L"150");
  try {
    ed->DoExit();
    ADD_FAILURE() << "no range error";
  } catch (const EUserRangeError& e) {
    EXPECT_EQ(e.Message, L"Please enter a number from 1 to 99.");
  }
  EXPECT_TRUE(ed->RangeError());
  EXPECT_EQ(beeps.Count, 1);
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(ed->Text(), L"150");
  // In range: formatted again, OnExit fires.
  ed->SetText(L" 42 ");
  ed->DoExit();
  EXPECT_FALSE(ed->RangeError());
  EXPECT_EQ(ed->Text(), L"42");
  EXPECT_EQ(exits, 1);
  // Without the check the value is clamped silently.
  ed->SetRangeCheck(false);
  ed->SetText(L"150");
  ed->DoExit();
  EXPECT_FALSE(ed->RangeError());
  EXPECT_EQ(ed->Text(), L"99");
  // Equal bounds neither clamp nor raise.
  ed->SetRangeCheck(true);
  ed->SetMinValue(99);
  ed->SetText(L"150");
  ed->DoExit();
  EXPECT_EQ(ed->Text(), L"150");
  EXPECT_EQ(beeps.Count, 1);
}

TEST(NumUpDown, BindingPlacesTheControlBesideItsEdit) {
  auto f = MakeForm<TForm>();
  auto* ed = new TRangeEdit(f.get());
  ed->Name = L"edPort";
  ed->SetBounds(20, 30, 80, 21);
  auto* ud = new TNumUpDown(f.get());
  ud->Name = L"udPort";
  ud->SetAssociate(ed);
  EXPECT_EQ(ud->BoundsRect(), TRect(100, 30, 116, 51));
  ud->SetAlignButton(udLeft);
  EXPECT_EQ(ud->BoundsRect(), TRect(4, 30, 20, 51));
  // The arrows share the middle row.
  EXPECT_EQ(ud->UpRect(), TRect(0, 0, 16, 11));
  EXPECT_EQ(ud->DownRect(), TRect(0, 10, 16, 21));
  // A second spin control cannot take the edit.
  auto* second = new TNumUpDown(f.get());
  second->Name = L"udOther";
  try {
    second->SetAssociate(ed);
    ADD_FAILURE() << "bound twice";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, L"edPort is already associated with udPort");
  }
  EXPECT_EQ(second->Associate(), nullptr);
  // An edit of another parent is not bound.
  auto* panel = new TPanel(f.get());
  auto* inner = new TNumberEdit(panel);
  second->SetAssociate(inner);
  EXPECT_EQ(second->Associate(), nullptr);
  // Released by the first, it can be bound again.
  ud->SetAssociate(nullptr);
  second->SetAssociate(ed);
  EXPECT_EQ(second->Associate(), ed);
  // At 144 dpi it is placed as wide as the resolution makes it.
  f->ScaleForPPI(144);
  second->SetAssociate(ed);
  EXPECT_EQ(second->BoundsRect(), TRect(ed->Left() + ed->Width(), ed->Top(), ed->Left() + ed->Width() + 24,
                                        ed->Top() + ed->Height()));
}

TEST(NumUpDown, MouseAndKeysStepTheEdit) {
  auto f = MakeForm<TForm>();
  auto* ed = new TRangeEdit(f.get());
  ed->SetMaxValue(10);
  ed->SetValue(5);
  auto* ud = new TNumUpDown(f.get());
  ud->SetAssociate(ed);
  ud->SetIncrement(3);
  int ups = 0, downs = 0;
  ud->OnUpClick = [&](TObject*) { ++ups; };
  ud->OnDownClick = [&](TObject*) { ++downs; };
  const LPARAM up = MAKELPARAM(8, 3), down = MAKELPARAM(8, 17);
  auto click = [&](LPARAM Down, LPARAM Up) {
    PostMessageW(ud->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Down);
    PostMessageW(ud->Handle(), WM_LBUTTONUP, 0, Up);
    Application->ProcessMessages();
  };
  auto key = [&](WORD Key) {
    PostMessageW(ud->Handle(), WM_KEYDOWN, Key, 1);
    PostMessageW(ud->Handle(), WM_KEYUP, Key, 0xC0000001);
    Application->ProcessMessages();
  };
  const struct {
    std::function<void()> Action;
    const wchar_t* Text;
  } steps[] = {
      {[&] { click(up, up); }, L"8"},
      {[&] { click(up, up); }, L"10"},  // clamped by the range edit
      {[&] { click(down, down); }, L"7"},
      {[&] { click(up, down); }, L"7"},  // released over the other arrow
      {[&] { key(VK_SUBTRACT); }, L"4"},
      {[&] { key(VK_OEM_MINUS); }, L"1"},
      {[&] { key(VK_ADD); }, L"4"},
      {[&] { key(VK_OEM_PLUS); }, L"7"},
  };
  for (const auto& s : steps) {
    s.Action();
    EXPECT_EQ(ed->Text(), s.Text);
  }
  EXPECT_EQ(ups, 4);
  EXPECT_EQ(downs, 3);
  EXPECT_EQ(ud->UpState(), bsUp);
  EXPECT_EQ(ud->DownState(), bsUp);
  // A disabled control does not step.
  ud->SetEnabled(false);
  click(up, up);
  EXPECT_EQ(ed->Text(), L"7");
}

namespace {

class TNumberForm : public TForm {
 public:
  TNumberForm() {
    SetClientSize(300, 150);
    edPort = new TRangeEdit(this);
    edPort->SetBounds(10, 10, 80, 21);
    edPort->SetMaxValue(65535);
    edPort->SetValue(25);
    udPort = new TNumUpDown(this);
    udPort->SetAssociate(edPort);
    edWait = new TRangeEdit(this);
    edWait->SetBounds(10, 40, 80, 21);
    edWait->SetMinValue(1);
    edWait->SetMaxValue(99);
    edWait->SetValue(5);
    edWait->SetAlignment(taRightJustify);
    udWait = new TNumUpDown(this);
    udWait->SetAssociate(edWait);
    edHex = new TNumberEdit(this);
    edHex->SetBounds(10, 70, 120, 21);
    edHex->SetNumMode(nmHex);
    edHex->SetValue(0xBEEF);
    edBytes = new TNumberEdit(this);
    edBytes->SetBounds(10, 100, 120, 21);
    edBytes->SetNumMode(nmHex);
    edBytes->SetBits(16);
    edBytes->SetBytes(true);
    edBytes->SetValue(0x0AFF);
  }
  TRangeEdit* edPort;
  TNumUpDown* udPort;
  TRangeEdit* edWait;
  TNumUpDown* udWait;
  TNumberEdit* edHex;
  TNumberEdit* edBytes;
};

}  // namespace

TEST(NumEdit, Screenshots) {
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    auto f = MakeForm<TNumberForm>();
    f->SetBounds(40, 40, f->Width(), f->Height());
    f->Show();
    const auto shot = testsupport::SaveSnapshot(*f, dark ? L"numedits-dark" : L"numedits-light");
    ASSERT_FALSE(shot.Picture.Empty());
    EXPECT_FALSE(shot.File.empty());
    const uint32_t background = shot.Picture.Dominant();
    testsupport::ExpectControlsDrawn(shot, *f, *f, background);
    // Each spin control shows two arrows: its halves differ from each other
    // nowhere but in the arrow's direction, so both hold more than one colour.
    for (TNumUpDown* ud : {f->udPort, f->udWait}) {
      const RECT r = testsupport::RectInWindow(f->Handle(), ud->Handle());
      const RECT upper{r.left + 2, r.top + 2, r.right - 2, (r.top + r.bottom) / 2 - 1};
      const RECT lower{r.left + 2, (r.top + r.bottom) / 2 + 1, r.right - 2, r.bottom - 2};
      const uint32_t face = shot.Picture.At(r.left + 2, r.top + 2);
      EXPECT_GT(shot.Picture.CountOther(upper, face), 0);
      EXPECT_GT(shot.Picture.CountOther(lower, face), 0);
    }
    f->Hide();
  }
  ApplyDarkStyle(false);
}

// Focus and the shared clipboard: run from the ctest entry
// foundation_ui_focus, alone.

namespace {

void SetClipboardText(HWND Owner, const std::wstring& Text) {
  ASSERT_TRUE(OpenClipboard(Owner));
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (Text.size() + 1) * sizeof(wchar_t));
  memcpy(GlobalLock(mem), Text.c_str(), (Text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(mem);
  SetClipboardData(CF_UNICODETEXT, mem);
  CloseClipboard();
}

std::wstring ClipboardText(HWND Owner) {
  std::wstring s;
  if (!OpenClipboard(Owner)) return s;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    s = static_cast<const wchar_t*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return s;
}

class TRangeForm : public TForm {
 public:
  TRangeForm() {
    SetClientSize(250, 100);
    edWait = new TRangeEdit(this);
    edWait->SetBounds(10, 10, 80, 21);
    edWait->SetMinValue(1);
    edWait->SetMaxValue(99);
    edWait->SetValue(5);
    edNext = new TEdit(this);
    edNext->SetBounds(10, 50, 80, 21);
  }
  TRangeEdit* edWait;
  TEdit* edNext;
};

void PressTab(HWND Wnd) {
  PostMessageW(Wnd, WM_KEYDOWN, VK_TAB, 1);
  PostMessageW(Wnd, WM_KEYUP, VK_TAB, 0xC0000001);
}

}  // namespace

TEST(UiFocus, PasteIntoAReadOnlyNumberEditChangesNothing) {
  auto f = MakeForm<TForm>();
  auto* ed = new TNumberEdit(f.get());
  ed->SetValue(5);
  SetClipboardText(f->Handle(), L"123");
  ed->SetReadOnly(true);
  ed->SelectAll();
  ed->Perform(WM_PASTE);
  EXPECT_EQ(ed->Text(), L"5");
  ed->Perform(WM_CUT);
  EXPECT_EQ(ed->Text(), L"5");
  EXPECT_EQ(ClipboardText(f->Handle()), L"123");
  // Copy still works.
  ed->Perform(WM_COPY);
  EXPECT_EQ(ClipboardText(f->Handle()), L"5");
  // Writable, the same paste goes in.
  SetClipboardText(f->Handle(), L"123");
  ed->SetReadOnly(false);
  ed->SelectAll();
  ed->Perform(WM_PASTE);
  EXPECT_EQ(ed->Text(), L"123");
}

// 150 typed into a range edit 1..99 and Tab: one error box, the focus back
// in the edit; the box's own focus change checks nothing again.
TEST(UiFocus, RangeEditLeftOutOfRangeShowsOneBox) {
  auto f = MakeForm<TRangeForm>();
  f->Show();
  // Through the hook.
  {
    std::vector<TMsgBoxCall> boxes;
    TScopedHook hook(SetMsgBoxHook, [&](const TMsgBoxCall& C) {
      boxes.push_back(C);
      return mrCancel;
    });
    TBeeps beeps;
    f->edWait->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(f->edWait->Focused());
    f->edWait->SetText(L"");
    Type(*f->edWait, L"150");
    PressTab(f->edWait->Handle());
    Application->ProcessMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, L"Please enter a number from 1 to 99.");
    EXPECT_EQ(boxes[0].DlgType, mdtError);
    EXPECT_TRUE(f->edWait->Focused());
    EXPECT_TRUE(f->edWait->RangeError());
    EXPECT_EQ(beeps.Count, 1);
  }
  // Shown for real and closed.
  int shown = 0;
  std::wstring text;
  PushModalHandler([&](TForm& Box) {
    ++shown;
    text = dynamic_cast<TShowMsgDialog&>(Box).stInfo->Caption();
    dynamic_cast<TShowMsgDialog&>(Box).btClose->Click();
  });
  // A second box would find this one, and fail the test instead of hanging it.
  PushModalHandler([&](TForm& Box) {
    ++shown;
    Box.ModalResult = mrCancel;
  });
  PressTab(f->edWait->Handle());
  Application->ProcessMessages();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(text, L"Please enter a number from 1 to 99.");
  EXPECT_EQ(PendingModalHandlers(), 1u);
  ClearModalHandlers();
  // Without a window manager the display may hand the activation to the
  // desktop when the box goes; the form, active again, focuses the edit.
  f->BringToFront();
  Application->ProcessMessages();
  EXPECT_TRUE(f->edWait->Focused());
  EXPECT_EQ(f->ActiveControl(), f->edWait);
  // A value in range passes on to the next control, formatted.
  f->edWait->SelectAll();
  Type(*f->edWait, L"42");
  PressTab(f->edWait->Handle());
  Application->ProcessMessages();
  EXPECT_TRUE(f->edNext->Focused());
  EXPECT_FALSE(f->edWait->RangeError());
  EXPECT_EQ(f->edWait->Text(), L"42");
  f->Hide();
}

namespace {

// A dialog with a range edit and the buttons a user leaves it by.
class TRangeDialog : public TRangeForm {
 public:
  TRangeDialog() {
    SetClientSize(250, 140);
    btQuit = new TButton(this);
    btQuit->SetBounds(90, 100, 70, 25);
    btQuit->CausesValidation = false;
    btQuit->OnClick = [this](TObject*) {
      ++Clicks;
      Close();
    };
    btCancel = new TButton(this);
    btCancel->SetBounds(170, 100, 70, 25);
    btCancel->ModalResult = mrCancel;
    btOk = new TButton(this);
    btOk->SetBounds(170, 70, 70, 25);
    btOk->ModalResult = mrOk;
    btOk->SetDefault(true);
    OnClose = [this](TObject*, TCloseAction&) { ReadOnClose = edWait->Value(); };
  }
  TButton *btQuit, *btCancel, *btOk;
  int Clicks = 0;
  int64_t ReadOnClose = -1;
};

void ClickButton(TButton& B) {
  const LPARAM at = MAKELPARAM(5, 5);
  PostMessageW(B.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(B.Handle(), WM_LBUTTONUP, 0, at);
}

}  // namespace

// 150 typed into 1..99: Cancel, Quit and the close box leave without a box
// and what the dialog reads on closing is the last accepted value; any
// other control is kept out by the check, also the default button by Enter.
TEST(UiFocus, RangeEditLetsCancelQuitAndTheCloseBoxThrough) {
  enum TLeave { lvOtherField, lvEnter, lvQuit, lvCancel, lvCloseBox };
  const struct {
    TLeave Leave;
    bool Box;
    int Clicks;
  } cases[] = {{lvOtherField, true, 0}, {lvEnter, true, 0}, {lvQuit, false, 1}, {lvCancel, false, 0}, {lvCloseBox, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Leave);
    auto f = MakeForm<TRangeDialog>();
    std::vector<TMsgBoxCall> boxes;
    TScopedHook hook(SetMsgBoxHook, [&](const TMsgBoxCall& C) {
      boxes.push_back(C);
      return mrOk;
    });
    bool openAfterLeaving = false;
    PushModalHandler([&](TForm&) {
      f->edWait->SetFocus();
      f->edWait->SelectAll();
      Type(*f->edWait, L"150");
      switch (c.Leave) {
        case lvOtherField: f->edNext->SetFocus(); break;
        case lvEnter:
          PostMessageW(f->edWait->Handle(), WM_KEYDOWN, VK_RETURN, 1);
          PostMessageW(f->edWait->Handle(), WM_KEYUP, VK_RETURN, 0xC0000001);
          break;
        case lvQuit: ClickButton(*f->btQuit); break;
        case lvCancel: ClickButton(*f->btCancel); break;
        case lvCloseBox: PostMessageW(f->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); break;
      }
      Application->ProcessMessages();
      openAfterLeaving = f->ModalResult == mrNone;
      if (openAfterLeaving) {
        EXPECT_TRUE(f->edWait->Focused());
        EXPECT_EQ(f->edWait->Text(), L"150");
        f->ModalResult = mrCancel;
      }
    });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    EXPECT_EQ(openAfterLeaving, c.Box);
    EXPECT_EQ(f->Clicks, c.Clicks);
    if (c.Box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].Text, L"Please enter a number from 1 to 99.");
      continue;
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(f->ReadOnClose, 5);
    EXPECT_EQ(f->edWait->Text(), L"5");
    EXPECT_FALSE(f->edWait->RangeError());
  }
}
