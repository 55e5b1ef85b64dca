// The one-line text dialogs, the memo dialog and the character table.
#include "platform/rtl/Win.h"
#include "foundation/ui/CharTableDlg.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/MemoDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/tests/Snapshot.h"
#include "platform/rtl/IniFiles.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The cast to a reference throws std::bad_cast for a form of another class, so a handler that
// meets the wrong dialog stops there instead of going on with a null pointer.
template <class T>
T& As(TForm& F) {
  return dynamic_cast<T&>(F);
}

// The messages are posted, so they pass through the queue that ProcessMessages then empties, as
// typed keys do. In 0xC0000001 the two top bits say that the key was down before and is now
// released; the low 1 is the repeat count.
void PressKey(HWND Wnd, WORD Key) {
  PostMessageW(Wnd, WM_KEYDOWN, Key, 1);
  PostMessageW(Wnd, WM_KEYUP, Key, 0xC0000001);
  Application->ProcessMessages();
}

std::vector<std::wstring> Strings(const TStringList& L) {
  std::vector<std::wstring> v;
  for (int i = 0; i < L.Count(); ++i) v.push_back(L[i]);
  return v;
}

// Cancel, Esc and the close box leave the text; OK and Enter take it.
TEST(InputText, OnlyOkTakesTheText) {
  const struct {
    const char* How;
    bool Ok;
  } cases[] = {{"ok", true}, {"enter", true}, {"cancel", false}, {"esc", false}, {"close", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.How);
    // Serves both dialogs below. PressKey pumps its keys while the handler is still running;
    // WM_CLOSE is only queued here and takes effect when messages are next read.
    auto finish = [&c](TForm& F, TControl* Field, TButton* Ok, TButton* Cancel) {
      const std::string how = c.How;
      // Keys reach the combo box through its edit.
      HWND edit = FindWindowExW(Field->Handle(), nullptr, L"Edit", nullptr);
      HWND keys = edit ? edit : Field->Handle();
      if (how == "ok") Ok->Click();
      else if (how == "cancel") Cancel->Click();
      else if (how == "enter") PressKey(keys, VK_RETURN);
      else if (how == "esc") PressKey(keys, VK_ESCAPE);
      else PostMessageW(F.Handle(), WM_CLOSE, 0, 0);
    };
    std::wstring text = L"before";
    // The handler must be in place before InputText is called, because that call is modal and
    // returns only once the dialog has closed.
    PushModalHandler([&finish](TForm& F) {
      auto& d = As<TInputTextDialog>(F);
      EXPECT_EQ(d.TextFeld->Text(), L"before");
      EXPECT_EQ(d.ActiveControl(), d.TextFeld);
      d.TextFeld->SetText(L"after");
      finish(F, d.TextFeld, d.btnOk, d.btnCancel);
    });
    EXPECT_EQ(InputText(TPoint(20, 20), L"Name", L"Task name:", false, text), c.Ok);
    EXPECT_EQ(text, c.Ok ? L"after" : L"before");
    // The accepting cases have just changed the text to "after", and the next handler expects
    // "before" again.
    text = L"before";
    PushModalHandler([&finish](TForm& F) {
      auto& d = As<TInputStringDialog>(F);
      EXPECT_EQ(d.TextFeld->Text(), L"before");
      d.TextFeld->SetText(L"after");
      finish(F, d.TextFeld, d.btnOk, d.btnCancel);
    });
    EXPECT_EQ(InputString(TPoint(20, 20), L"Name", L"Task name:", text), c.Ok);
    EXPECT_EQ(text, c.Ok ? L"after" : L"before");
  }
}

TEST(InputText, CaptionDescriptionTableAndWidth) {
  std::wstring text = L"short";
  int shortWidth = 0;
  PushModalHandler([&](TForm& F) {
    auto& d = As<TInputTextDialog>(F);
    EXPECT_EQ(d.Caption(), L"Name");
    EXPECT_EQ(d.Descriptor->Caption(), L"Task name:");
    EXPECT_EQ(d.TextFeld->Hint(), L"Task name:");
    EXPECT_TRUE(d.CharTabBtn->Visible());
    EXPECT_EQ(d.TextFeld->Style(), csSimple);  // no history
    EXPECT_TRUE(d.TextFeld->AutoComplete);
    shortWidth = d.ClientWidth();
    F.ModalResult = mrCancel;
  });
  InputText(TPoint(20, 20), L"Name", L"Task name:", true, text);
  EXPECT_EQ(shortWidth, 311);
  // A long text widens the dialog to its width + 20.
  text = std::wstring(80, L'W');
  PushModalHandler([&](TForm& F) {
    auto& d = As<TInputStringDialog>(F);
    EXPECT_EQ(d.Caption(), L"Edit text");  // an empty title keeps the form's
    // Measured with the field's own font, so the expected width follows the font in use.
    EXPECT_EQ(d.ClientWidth(), GetTextWidth(std::wstring(80, L'W'), d.TextFeld->Font()) + 20);
    EXPECT_GT(d.TextFeld->Width(), GetTextWidth(std::wstring(80, L'W'), d.TextFeld->Font()) - 5);
    F.ModalResult = mrCancel;
  });
  InputString(TPoint(20, 20), L"", L"Text:", text);
}

TEST(InputText, HistoryListAndSection) {
  // A caller's list: shown sorted, given back with the new text on top.
  TStringList hist;
  hist.Add(L"beta");
  hist.Add(L"alpha");
  std::wstring text;
  PushModalHandler([](TForm& F) {
    auto& d = As<TInputTextDialog>(F);
    EXPECT_EQ(d.TextFeld->Style(), csDropDown);
    EXPECT_EQ(Strings(d.TextFeld->Items.ToStringList()), (std::vector<std::wstring>{L"alpha", L"beta"}));
    d.TextFeld->SetText(L"gamma");
    d.btnOk->Click();
  });
  ASSERT_TRUE(InputTextWithHistory(TPoint(20, 20), L"T", L"D", false, L"", &hist, true, text));
  // The list comes back in the order shown, not in the original one: beta, alpha was displayed as
  // alpha, beta, and gamma goes in front of that.
  EXPECT_EQ(Strings(hist), (std::vector<std::wstring>{L"gamma", L"alpha", L"beta"}));
  // Cancel leaves the list.
  PushModalHandler([](TForm& F) { F.ModalResult = mrCancel; });
  EXPECT_FALSE(InputTextWithHistory(TPoint(20, 20), L"T", L"D", false, L"", &hist, false, text));
  EXPECT_EQ(hist.Count(), 3);

  // A settings section: read at LoadFromIni, written back when the dialog goes.
  testsupport::TempDir dir;
  const std::wstring ini = dir / L"history.ini";
  testsupport::WriteBytes(ini, "[Names]\r\nHistory0=one\r\nHistory1=two\r\n");
  {
    // The block bounds the life of the dialog: its destruction at the closing brace writes the
    // section, so the file may be checked for the new entries only after it.
    auto d = MakeForm<TInputTextDialog>();
    d->LoadFromIni(ini, L"Names");
    EXPECT_EQ(d->TextFeld->Items.Count(), 2);
    text = L"three";
    // The handler just clicks OK, so the text taken is the "three" passed to Execute; it becomes
    // item 0 of the field's list.
    PushModalHandler([](TForm& F) { As<TInputTextDialog>(F).btnOk->Click(); });
    ASSERT_TRUE(d->Execute(TPoint(20, 20), L"T", L"D", false, L"Courier New", text));
    EXPECT_EQ(d->TextFeld->Font().Name, L"Courier New");
    EXPECT_EQ(d->TextFeld->Items[0], L"three");
    // Not written before the dialog goes.
    EXPECT_EQ(TMemIniFile(ini).ReadString(L"Names", L"History0", L""), L"one");
  }
  const TMemIniFile after(ini);
  // The new entry takes History0 and moves the old ones down by one: "one" goes from History0 to
  // History1, "two" from History1 to History2.
  EXPECT_EQ(after.ReadString(L"Names", L"History0", L""), L"three");
  EXPECT_EQ(after.ReadString(L"Names", L"History1", L""), L"one");
  EXPECT_EQ(after.ReadString(L"Names", L"History2", L""), L"two");
}

TEST(InputText, CharacterTableAppendsItsAnswer) {
  std::wstring text = L"a";
  PushModalHandler([](TForm& F) {
    auto& d = As<TInputTextDialog>(F);
    // Handlers nest: this one is pushed while the outer dialog is open and serves the table that
    // the button click opens. The typed A9 is hexadecimal, and the chosen character is added
    // behind the "a" already in the field.
    PushModalHandler([](TForm& T) {
      auto& table = As<TCharTableDialog>(T);
      table.leValue->SetText(L"A9");
      table.btnSelect->Click();
    });
    d.CharTabBtn->Click();
    EXPECT_EQ(d.TextFeld->Text(), L"a\u00A9");
    PushModalHandler([](TForm& T) { As<TCharTableDialog>(T).btnCancel->Click(); });
    d.CharTabBtn->Click();
    EXPECT_EQ(d.TextFeld->Text(), L"a\u00A9");
    d.btnOk->Click();
  });
  InputText(TPoint(20, 20), L"T", L"D", true, text);
  EXPECT_EQ(text, L"a\u00A9");
}

TEST(MemoDialog, CommaTextRoundTripAndWidthCap) {
  auto d = MakeForm<TMemoDialog>();
  // Four items of comma text. The quotes keep a blank or a comma inside an item, so "a,b" is one
  // line of the memo, not two. The line added below contains a blank and therefore comes back in
  // quotes.
  std::wstring text = L"first,\"with blank\",\"a,b\",last";
  PushModalHandler([](TForm& F) {
    auto& m = As<TMemoDialog>(F);
    EXPECT_EQ(m.Memo->Text(), L"first\r\nwith blank\r\na,b\r\nlast");
    EXPECT_EQ(m.Memo->Hint(), L"Lines:");
    EXPECT_EQ(m.Caption(), L"Items");
    m.Memo->SetText(m.Memo->Text() + L"\r\nmore text");
    m.btnOk->Click();
  });
  ASSERT_TRUE(d->Execute(TPoint(20, 20), L"Items", L"Lines:", text, true));
  EXPECT_EQ(text, L"first,\"with blank\",\"a,b\",last,\"more text\"");
  // Cancel leaves the text; plain text comes back as typed.
  PushModalHandler([](TForm& F) { F.ModalResult = mrCancel; });
  EXPECT_FALSE(EditMemoText(TPoint(20, 20), L"T", L"D", text));
  EXPECT_EQ(text, L"first,\"with blank\",\"a,b\",last,\"more text\"");
  text = L"one\r\ntwo";
  PushModalHandler([](TForm& F) { As<TMemoDialog>(F).btnOk->Click(); });
  ASSERT_TRUE(EditMemoText(TPoint(20, 20), L"T", L"D", text));
  EXPECT_EQ(text, L"one\r\ntwo");

  // A line of 2000 pixels widens the dialog to half the work area at most.
  std::wstring line;
  while (GetTextWidth(line, d->Memo->Font()) < 2000) line += L"word ";
  int width = 0, areaHalf = 0;
  // Both numbers are read while the dialog is open, the area from the monitor under its top left
  // corner, so the expected half fits whatever screen the test runs on.
  PushModalHandler([&](TForm& F) {
    width = F.ClientWidth();
    areaHalf = Screen->MonitorFromPoint(TPoint(F.Left(), F.Top())).WorkareaRect.Width() / 2;
    EXPECT_TRUE(As<TMemoDialog>(F).Memo->WordWrap());
    F.ModalResult = mrCancel;
  });
  EditMemoText(TPoint(20, 20), L"T", L"D", line);
  EXPECT_EQ(width, areaHalf);
  // A short line leaves the designed width.
  text = L"short";
  PushModalHandler([&](TForm& F) {
    width = F.ClientWidth();
    F.ModalResult = mrCancel;
  });
  EditMemoText(TPoint(20, 20), L"T", L"D", text);
  EXPECT_EQ(width, 301);
}

TEST(CharTable, CellsCodesAndHexEntry) {
  // Cells count from 1, sixteen to a row, and codes from 0: code = (Row - 1) * 16 + Col - 1. Cell
  // (2, 5) gives 4 * 16 + 1 = 65 = 0x41, and (16, 16) gives 15 * 16 + 15 = 255.
  EXPECT_EQ(TCharTableDialog::CodeOfCell(1, 1), 0);
  EXPECT_EQ(TCharTableDialog::CodeOfCell(2, 5), 0x41);
  EXPECT_EQ(TCharTableDialog::CodeOfCell(16, 16), 255);
  auto d = MakeForm<TCharTableDialog>();
  // The entry is read as hexadecimal and moves the grid's current cell: 7e is 126 = 7 * 16 + 14,
  // thus column 15 of row 8. For text that is no code from 0 to ff, such as G, -1 or 100 (256),
  // cell (1, 1) is expected.
  const struct {
    const wchar_t* Typed;
    int Col, Row;
  } cases[] = {{L"41", 2, 5}, {L"ff", 16, 16}, {L"0", 1, 1}, {L"G", 1, 1}, {L"-1", 1, 1}, {L"100", 1, 1}, {L"7e", 15, 8}};
  for (const auto& c : cases) {
    d->leValue->SetText(c.Typed);
    EXPECT_EQ(d->CharGrid->Col(), c.Col) << c.Typed;
    EXPECT_EQ(d->CharGrid->Row(), c.Row) << c.Typed;
  }
  EXPECT_EQ(d->CharCode(), 0x7E);
  // A click on a cell, then a double click or Select answers its code;
  // Cancel answers 0.
  PushModalHandler([](TForm& F) {
    auto& t = As<TCharTableDialog>(F);
    // Cell (4, 3) holds code 2 * 16 + 3 = 35, the 0x23 expected below. The point lies 5 pixels
    // inside the cell, in the grid's client coordinates.
    const TRect cell = t.CharGrid->CellRect(4, 3);
    const LPARAM at = MAKELPARAM(cell.Left + 5, cell.Top + 5);
    t.CharGrid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
    t.CharGrid->Perform(WM_LBUTTONUP, 0, at);
    t.CharGrid->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  });
  EXPECT_EQ(ShowCharTable(TPoint(20, 20), L"Arial"), 0x23);
  PushModalHandler([](TForm& F) {
    As<TCharTableDialog>(F).leValue->SetText(L"e9");
    PressKey(As<TCharTableDialog>(F).leValue->Handle(), VK_RETURN);
  });
  EXPECT_EQ(ShowCharTable(TPoint(20, 20), L""), 0xE9);
  PushModalHandler([](TForm& F) {
    As<TCharTableDialog>(F).leValue->SetText(L"e9");
    As<TCharTableDialog>(F).btnCancel->Click();
  });
  EXPECT_EQ(ShowCharTable(TPoint(20, 20), L""), 0);
}

TEST(CharTable, Screenshots) {
  for (bool dark : {false, true}) {
    // The name has to be set before the switch, since ApplyDarkStyle looks for the style under
    // this name.
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    testsupport::TSnapshot shot;
    PushModalHandler([&](TForm& F) {
      auto& t = As<TCharTableDialog>(F);
      // Code 41 makes cell (2, 5) the current one, which the highlight check below relies on.
      t.leValue->SetText(L"41");
      shot = testsupport::SaveSnapshot(t, dark ? L"chartable-dark" : L"chartable-light");
      testsupport::ExpectControlsDrawn(shot, t, t, shot.Picture.Dominant());
      // The current cell shows in the highlight colour, a header cell in the
      // button face, an empty cell (code 0) in the grid's colour.
      RECT w{};
      GetWindowRect(t.Handle(), &w);
      // The picture starts at the window's outer corner, so a cell's client point is turned into
      // screen coordinates first and then loses the window's left and top.
      auto at = [&](int Col, int Row) {
        const TRect r = t.CharGrid->CellRect(Col, Row);
        const TPoint p = t.CharGrid->ClientToScreen(TPoint(r.Left + 1, r.Top + 1));
        return shot.Picture.At(p.X - w.left, p.Y - w.top);
      };
      // A COLORREF has red in its low byte, the picture has it in the highest of three: RGB(255,
      // 0, 0) is 0x0000FF there and 0xFF0000 here. ColorToRGB first resolves system colours such
      // as clBtnFace.
      auto rgb = [](TColor C) {
        const COLORREF c = ColorToRGB(C);
        return static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
      };
      EXPECT_EQ(at(2, 5), rgb(StyleServices().Highlight));
      EXPECT_EQ(at(3, 0), rgb(StyleServices().SystemColor(clBtnFace)));
      EXPECT_EQ(at(1, 1), rgb(t.CharGrid->PaintColor()));
      F.ModalResult = mrCancel;
    });
    ShowCharTable(TPoint(30, 30), L"Tahoma");
    ASSERT_FALSE(shot.Picture.Empty());
    EXPECT_FALSE(shot.File.empty());
  }
  // The style applies to the whole program, so it goes back to light for the tests that follow.
  ApplyDarkStyle(false);
}

}  // namespace
