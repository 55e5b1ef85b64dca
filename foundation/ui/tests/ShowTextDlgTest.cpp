/*
 * Exercises a Windows text viewer with GoogleTest, from its plain helpers up to the whole dialog.
 * The first tests call the decoding, start-line, search and printer-settings functions with tables
 * of inputs. The fixture then opens the real viewer: a handler queued beforehand runs the checks
 * while the modal form is up and then ends it. Hooks stand in for message boxes and the printer,
 * so a test answers a question through Answer and afterwards reads what was asked in Boxes and
 * what was printed in Device.Jobs.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/ShowTextDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/Printers.h"
#include "platform/forms/tests/Snapshot.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::TScopedHook;

namespace {

// ---- decoding, start line, search ----

TEST(ViewerText, Decoding) {
  // Inputs with zero bytes give their length, since a plain literal would end at the first zero:
  // "ab\0c\r\nd\0" is 8 bytes. Literals are split after a hex escape where the next letter is
  // itself a hex digit, as in "\x9F" "e", or the escape would swallow it.
  const struct {
    const char* Name;
    std::string Bytes;
    int CodePage;
    std::wstring Text;
  } cases[] = {
      {"zero bytes dropped", std::string("ab\0c\r\nd\0", 8), 0, L"abc\r\nd"},
      {"LF and CR breaks", "a\nb\rc\r\nd", 0, L"a\r\nb\r\nc\r\nd"},
      {"UTF-8 mark", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e", 0, L"Gr\u00FC\u00DFe"},
      {"UTF-16LE mark", std::string("\xFF\xFE" "A\0\x14\x04\r\0\n\0B\0", 12), 0, L"A\u0414\r\nB"},
      {"UTF-16BE mark", std::string("\xFE\xFF\0A\x04\x14\0\n\0B", 10), 0, L"A\u0414\r\nB"},
      {"UTF-16LE zero character", std::string("\xFF\xFE" "A\0\0\0B\0", 8), 0, L"AB"},
      {"code page 1251", "\xCF\xF0\xE8\xE2\xE5\xF2", 1251, L"\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"65001 with its mark", "\xEF\xBB\xBF\xD0\x94", 65001, L"\u0414"},
      {"1200 without mark", std::string("A\0B\0", 4), 1200, L"AB"},
      {"empty", "", 0, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Preset so that the empty case proves something: success has to overwrite the old text even
    // when the result is empty.
    std::wstring text = L"unchanged";
    ASSERT_TRUE(DecodeViewerText(c.Bytes, c.CodePage, text));
    EXPECT_EQ(text, c.Text);
  }
  // A failed decode must leave the output as it was. C3 opens a two-byte UTF-8 sequence but 28
  // cannot continue it, "odd" has three bytes and so no whole number of UTF-16 units, and 4711 is
  // refused as a code page.
  std::wstring text = L"unchanged";
  EXPECT_FALSE(DecodeViewerText("ok \xC3\x28 bad", 65001, text));
  EXPECT_FALSE(DecodeViewerText("odd", 1200, text));
  EXPECT_FALSE(DecodeViewerText("x", 4711, text));
  EXPECT_EQ(text, L"unchanged");
}

// The viewer falls back to the Windows default code page; bytes that neither
// decodes are a failure (the viewer then shows its load-error line), not an
// empty text. UTF-8 stands for a Windows default that can reject bytes.
TEST(ViewerText, DecodingWithTheWindowsDefault) {
  // Used is the code page that did the decoding, or -1 if both failed. The 1200 cases fail at
  // first because their byte counts are odd (5 and 3). The fallback then accepts C3 A9 but rejects
  // a lone C3 at the end and FF, which cannot occur in UTF-8.
  const struct {
    const char* Name;
    std::string Bytes;
    int CodePage, Fallback, Used;
    std::wstring Text;
  } cases[] = {
      {"the code page decodes", "\xCF\xF0", 1251, 65001, 1251, L"\u041F\u0440"},
      {"the default decodes", "caf\xC3\xA9", 1200, 65001, 65001, L"caf\u00E9"},
      {"neither decodes", "ab\xC3", 1200, 65001, -1, L"unchanged"},
      {"unknown code page, default rejects", "\xFF", 4711, 65001, -1, L"unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::wstring text = L"unchanged";
    EXPECT_EQ(DecodeViewerTextOr(c.Bytes, c.CodePage, c.Fallback, text), c.Used);
    EXPECT_EQ(text, c.Text);
  }
}

// LPos counts from 1 and the result from 0, so 9 of 10 gives 8. The last line itself already
// yields -1, as do zero, negative and too large numbers: 10 of 10 is -1, not 9.
TEST(ViewerText, StartLine) {
  const struct {
    int LPos, Count, Line;
  } cases[] = {{0, 10, -1}, {-1, 10, -1}, {10, 10, -1}, {11, 10, -1}, {1, 10, 0}, {9, 10, 8}, {1, 0, -1}};
  for (const auto& c : cases) EXPECT_EQ(ViewerStartLine(c.LPos, c.Count), c.Line) << c.LPos << " of " << c.Count;
}

TEST(ViewerText, Search) {
  // The offsets below count both characters of each line break: 9 + 2 = 11, 11 + 11 = 22, 22 + 9 =
  // 31. The text ends at 36.
  const std::wstring t = L"Error one\r\nerror two\r\nterrors\r\nERROR";
  //                      0         11          22         31
  const struct {
    const char* Name;
    // A search down starts at SelEnd and a search up must match before SelStart, so the current
    // hit isn't found again. With 0 to 5 selected, down gives 11; with 31 to 36 selected, up gives
    // 23, the "error" inside "terrors", or 11 when whole words are asked for.
    size_t SelStart, SelEnd;
    const wchar_t* What;
    bool Down, MatchCase, WholeWord;
    ptrdiff_t Pos;
  } cases[] = {
      {"down from the start", 0, 0, L"error", true, false, false, 0},
      {"down after a selection", 0, 5, L"error", true, false, false, 11},
      {"down, case", 0, 5, L"ERROR", true, true, false, 31},
      {"down, whole word skips terrors", 12, 12, L"error", true, false, true, 31},
      {"down, no more", 32, 32, L"error", true, false, false, -1},
      {"up from the end", 36, 36, L"error", false, false, false, 31},
      {"up before the selection", 31, 36, L"error", false, false, false, 23},
      {"up, whole word", 31, 36, L"error", false, false, true, 11},
      {"up, case", 36, 36, L"Error", false, true, false, 0},
      {"up from the start", 0, 0, L"error", false, false, false, -1},
      {"empty text to find", 0, 0, L"", true, false, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FindInText(t, c.SelStart, c.SelEnd, c.What, c.Down, c.MatchCase, c.WholeWord), c.Pos);
  }
}

// ---- settings ----

TEST(ViewerSettings, PrinterSettingsDefaultsAndOrientation) {
  TempDir dir;
  const std::wstring ini = dir / L"prog.ini";
  testsupport::WriteBytes(ini, "[Printer]\r\nOrientation=1\r\nFontSize=12\r\nFontStyle=3\r\n[Other]\r\nOrientation=7\r\n");
  TPrinterSettings s;
  // The section has no printer name, so this old value must be cleared and not kept.
  s.PrtName = L"old";
  LoadPrinterSettings(ini, L"Printer", s);
  EXPECT_EQ(s.PrtName, L"");
  EXPECT_EQ(s.Margins, TRect(200, 150, 100, 150));
  EXPECT_EQ(s.FontName, L"Courier New");
  EXPECT_EQ(s.FontSize, 12);
  EXPECT_EQ(s.FontStyle, fsBold | fsItalic);
  EXPECT_EQ(s.Orientation, poLandscape);
  // Loading into the same struct shows that missing keys go back to their defaults: FontSize drops
  // from 12 to 10. Orientation 7 is out of range and reads as portrait.
  LoadPrinterSettings(ini, L"Other", s);
  EXPECT_EQ(s.Orientation, poPortrait);
  EXPECT_EQ(s.FontSize, 10);
  // Without a section nothing is read.
  s.FontSize = 99;
  LoadPrinterSettings(ini, L"", s);
  EXPECT_EQ(s.FontSize, 99);
  // Nothing is expected afterwards; the call passes by returning without an exception.
  LoadPrinterSettings(L"", L"", s);
}

// ---- the viewer ----

// A printer of the test: named printers, a metafile per page, and what the
// job asked for.
class TTestPrintDevice : public TPrintDevice {
 public:
  std::vector<std::wstring> Names{L"Office", L"Label"};
  // Returned as the default printer while Names has an entry; it need not be in the list.
  std::wstring Default = L"Office";
  // Makes PrinterNames throw, as when the list of printers cannot be read.
  bool Fail = false;
  struct TJob {
    std::wstring Printer, Title;
    TPrinterOrientation Orientation = poPortrait;
    // Finished pages in printing order. The handles belong to the device and stay valid until it
    // is destroyed, so tests can read them after the viewer is gone.
    std::vector<HENHMETAFILE> Pages;
    bool Aborted = false;
  };
  std::vector<TJob> Jobs;

  // The metafile handles don't free themselves, and copying a TJob would copy the bare handles, so
  // they are deleted here once.
  ~TTestPrintDevice() override {
    for (auto& j : Jobs)
      for (HENHMETAFILE m : j.Pages) DeleteEnhMetaFile(m);
  }
  std::vector<std::wstring> PrinterNames() override {
    if (Fail) throw EPrinter("no spooler");
    return Names;
  }
  // With no printers there is no default either, which leaves the viewer nothing to fall back on.
  std::wstring DefaultPrinter() override { return Names.empty() ? L"" : Default; }
  // The job is recorded before its first page starts because StartPage takes the orientation from
  // Jobs.back().
  HDC StartJob(const std::wstring& Printer, const std::wstring& Title, TPrinterOrientation O) override {
    Jobs.push_back({Printer, Title, O, {}, false});
    return StartPage();
  }
  // The current page has to be closed and stored first, since StartPage overwrites FDC. The caller
  // must go on drawing with the returned DC; the earlier one is no longer valid.
  HDC NextPage() override {
    EndPage();
    return StartPage();
  }
  // The page in progress is kept even when the job is aborted, so a test can tell an aborted job
  // from one that never began. A job must have been started, as Jobs.back() needs an entry.
  void EndJob(bool Abort) override {
    EndPage();
    Jobs.back().Aborted = Abort;
  }
  // A4 in whole millimetres, turned for a landscape job. Before the first job it counts as
  // portrait.
  TSize PageSizeMM() override {
    return Jobs.empty() || Jobs.back().Orientation == poPortrait ? TSize{210, 297} : TSize{297, 210};
  }

  // The texts of a page in drawing order.
  static std::vector<std::wstring> PageTexts(HENHMETAFILE Page) {
    std::vector<std::wstring> texts;
    // The records are only listed, not played, so no DC is needed. A captureless lambda is
    // required for the callback pointer, which is why the vector travels through the LPARAM.
    EnumEnhMetaFile(
        nullptr, Page,
        [](HDC, HANDLETABLE*, const ENHMETARECORD* R, int, LPARAM Data) -> int {
          if (R->iType == EMR_EXTTEXTOUTW) {
            const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(R);
            // offString counts bytes from the start of the record, hence the step through BYTE*.
            // The length comes from nChars because the string needn't end in a zero.
            const auto* s = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(R) + t->emrtext.offString);
            reinterpret_cast<std::vector<std::wstring>*>(Data)->emplace_back(s, t->emrtext.nChars);
          }
          // Zero would stop the enumeration after this record.
          return 1;
        },
        &texts, nullptr);
    return texts;
  }

 private:
  HDC StartPage() {
    const bool portrait = Jobs.back().Orientation == poPortrait;
    const RECT frame{0, 0, portrait ? 21000 : 29700, portrait ? 29700 : 21000};  // 0.01 mm
    // No reference DC means the display serves as reference, and no file name keeps the metafile
    // in memory. The frame fixes the paper size: 21000 x 0.01 mm = 210 mm.
    FDC = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    return FDC;
  }
  void EndPage() {
    // CloseEnhMetaFile ends the DC and hands back the metafile. Clearing FDC afterwards keeps a
    // second EndPage from closing it again or storing a page twice.
    if (FDC) Jobs.back().Pages.push_back(CloseEnhMetaFile(FDC));
    FDC = nullptr;
  }
  HDC FDC = nullptr;
};

class TextViewer : public testing::Test {
 protected:
  void SetUp() override {
    // The shared viewer and the queue of modal handlers outlive a single test, so both are emptied
    // before and after each one.
    FreeSharedTextViewer();
    ClearModalHandlers();
    LoadPrinterSettings(L"", L"", Prt);
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the viewer goes while the hooks and the device it
    // may use still exist.
    FreeSharedTextViewer();
    ClearModalHandlers();
    LoadPrinterSettings(L"", L"", Prt);
  }
  // Writes UTF-8 without a mark and returns the full path.
  std::wstring WriteLog(const std::wstring& Name, const std::wstring& Text) {
    const std::wstring f = Dir / Name;
    testsupport::WriteBytes(f, WideToUtf8(Text));
    return f;
  }
  // A log of runs and errors: lines "Run 1" .. , "  *** error n".
  std::wstring Log() {
    return WriteLog(L"run.log",
                    L"Velmora - run 1\r\nline\r\n  *** error 1\r\nline\r\nVelmora - run 2\r\nline\r\n"
                    L"  *** error 2\r\nline\r\nline\r\nend\r\n");
  }
  // Runs the viewer modally on File; Check runs while it shows.
  void RunModal(const std::wstring& File, int Line, TShowDlgButtons Buttons,
                const std::function<void(TShowTextDialog&)>& Check, int CodePage = 0, TPoint Pos = TPoint(-1, -1)) {
    // Queued before the viewer opens because the modal call doesn't return until the form has a
    // result. A Check that sets no ModalResult gets mrCancel, which ends the run. The reference
    // cast throws if some other form comes up.
    PushModalHandler([Check](TForm& F) {
      auto& v = dynamic_cast<TShowTextDialog&>(F);
      Check(v);
      if (F.ModalResult == mrNone) F.ModalResult = mrCancel;
    });
    ShowTextFileEx(L"Log", File, L"Previous section", L"Next section", L"Velmora -", L"Previous error",
                   L"Next error", L"  *** ", L"Log files|*.log", Pos, Line, stModal, Buttons, Prt, CodePage);
  }
  static TShowDlgButtons All() {
    return sbOpen | sbErase | sbPrint | sbSearch | sbSection | sbError | sbFont | sbCodepage;
  }
  static std::wstring CaretLineText(TShowTextDialog& V) { return V.Memo->Line(V.Memo->CaretLine()); }

  TempDir Dir;
  TPrinterSettings Prt;
  std::vector<TMsgBoxCall> Boxes;
  // Each message box is recorded and answered with the value Answer holds at that moment, so a
  // test may change it between calls.
  TScopedHook BoxHook{SetMsgBoxHook, [this](const TMsgBoxCall& C) {
                        Boxes.push_back(C);
                        return Answer;
                      }};
  // Questions are answered with yes unless a test says otherwise.
  int Answer = mrYes;
  TTestPrintDevice Device;
  // Declared after Device: members are destroyed in reverse order, so the hook goes before the
  // object it points to.
  TScopedHook DeviceHook{SetPrintDevice, &Device};
};

TEST_F(TextViewer, LoadsAndOpensAtTheRequestedLine) {
  const std::wstring log = Log();
  const struct {
    int Line;
    std::wstring CaretText;
    int CaretLine;
  } cases[] = {{0, L"", 10}, {-1, L"", 10}, {10, L"", 10}, {99, L"", 10}, {1, L"Velmora - run 1", 0},
               {3, L"  *** error 1", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    // The expectations sit inside the handler, so without this flag a viewer that never opened
    // would pass unnoticed.
    bool ran = false;
    RunModal(log, c.Line, All(), [&](TShowTextDialog& v) {
      ran = true;
      EXPECT_EQ(v.LineCount(), 10);
      EXPECT_EQ(v.Memo->CaretLine(), c.CaretLine);
      EXPECT_EQ(CaretLineText(v), c.CaretText);
      // The status bar counts the memo's empty last line too, hence 11 here against a LineCount of
      // 10.
      EXPECT_EQ(v.StatusBar->PanelText(0), L" Line: " + std::to_wstring(c.CaretLine + 1) + L" of 11");
      EXPECT_EQ(v.Caption(), L"Log [" + log + L"]");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(SharedTextViewer(), nullptr) << "a modal run frees its viewer";
  }
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(TextViewer, ButtonsLaidOutFromTheLeft) {
  // Only the requested buttons take up room. The first starts at 2, and neighbours overlap by one
  // pixel to share a border: a width of 101 puts the next at 2 + 101 - 1 = 102 and the one after
  // at 202. The error pair is 35 apart.
  RunModal(Log(), 1, sbPrint | sbSearch | sbError, [&](TShowTextDialog& v) {
    EXPECT_FALSE(v.OpenBtn->Visible());
    EXPECT_FALSE(v.DeleteBtn->Visible());
    EXPECT_FALSE(v.PrevSectBtn->Visible());
    EXPECT_EQ(v.PrintBtn->Left(), 2);
    EXPECT_EQ(v.SearchBtn->Left(), 2 + 101 - 1);
    EXPECT_EQ(v.PrevErrBtn->Left(), 2 + 2 * 100);
    EXPECT_EQ(v.NextErrBtn->Left(), 2 + 2 * 100 + 35);
    EXPECT_EQ(v.NextErrBtn->Hint(), L"Next error");
  });
}

TEST_F(TextViewer, MissingFileShowsABoxAndNoWindow) {
  RunModal(Dir / L"none.log", -1, All(), [](TShowTextDialog&) { ADD_FAILURE() << "no window expected"; });
  // The handler is still queued, which proves that no modal form came up to use it.
  EXPECT_EQ(PendingModalHandlers(), 1u);
  ClearModalHandlers();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].DlgType, mdtError);
  EXPECT_EQ(Boxes[0].Text, L"File: \"" + (Dir / L"none.log") + L"\" not found!");
  EXPECT_EQ(SharedTextViewer(), nullptr);
}

TEST_F(TextViewer, FileGoneBeforeReload) {
  const std::wstring log = Log();
  RunModal(log, -1, All(), [&](TShowTextDialog& v) {
    // The viewer has loaded the file by now, so opening succeeds and just the reload on the update
    // button fails. The error line then replaces the old text.
    DeleteFileW(log.c_str());
    v.UpdateBtn->Click();
    EXPECT_EQ(v.Memo->Text(), L"*** Error loading file: \"" + log + L"\"");
  });
}

TEST_F(TextViewer, CodePages) {
  const std::wstring cyr = Dir / L"cyr.log";
  testsupport::WriteBytes(cyr, "\xCF\xF0\xE8\xE2\xE5\xF2\r\n");
  RunModal(cyr, -1, All(), [&](TShowTextDialog& v) {
    EXPECT_EQ(v.Memo->Line(0), L"\u041F\u0440\u0438\u0432\u0435\u0442");
    EXPECT_EQ(v.CodePage(), 1251);
  }, 1251);
  const std::wstring bad = Dir / L"bad.log";
  // E9 announces a three-byte UTF-8 sequence, but a carriage return follows. Decoding as 65001
  // fails, so the viewer uses the Windows default and reports that as its code page.
  testsupport::WriteBytes(bad, "caf\xE9\r\n");
  RunModal(bad, -1, All(), [&](TShowTextDialog& v) {
    EXPECT_EQ(v.Memo->Line(0), AnsiToWide("caf\xE9"));
    EXPECT_EQ(v.CodePage(), static_cast<int>(GetACP()));
  }, 65001);
  // One box after two runs: the 1251 file decoded as asked and raised none.
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, L"Invalid code page - Windows default is used!");
  EXPECT_EQ(Boxes[0].DlgType, mdtError);
}

TEST_F(TextViewer, CodePagePopUp) {
  RunModal(Log(), -1, All(), [&](TShowTextDialog& v) {
    ASSERT_GT(v.CodePages().Count(), 2);
    EXPECT_EQ(v.CodePages()[0], L" Automatic");
    TListSelectDialog& list = *v.ListSelectDialog;
    EXPECT_EQ(list.Width(), v.ClientWidth() / 4);
    v.EncBtn->Click();
    ASSERT_TRUE(list.Showing());
    EXPECT_EQ(list.lbSelect->ItemIndex(), 0) << "automatic selected";
    EXPECT_EQ(list.ClientHeight(), v.Memo->Height()) << "held to the memo's height";
    // Choosing 1251 reloads in it.
    int index = -1;
    // Each entry carries its code page number in the object slot, so the entry is found by number
    // and not by caption or position. If 1251 is absent, index stays -1 and the assertion stops
    // the test before the click.
    for (int i = 0; i < list.lbSelect->Items.Count(); ++i)
      if (reinterpret_cast<intptr_t>(list.lbSelect->Items.Objects(i)) == 1251) index = i;
    ASSERT_GE(index, 0);
    list.ClickItem(index);
    EXPECT_FALSE(list.Showing());
    EXPECT_EQ(v.CodePage(), 1251);
  });
}

TEST(ListSelectDialog, SizeRules) {
  auto list = MakeForm<TListSelectDialog>();
  // Unsorted, the entries keep the order they were added in, "b" before "a". Sorting is switched
  // on at the end to show the order change.
  list->SetSorted(false);
  list->ShowList(TPoint(10, 10), 0);
  EXPECT_FALSE(list->Showing()) << "an empty list shows nothing";
  list->Add(L"b");
  list->Add(L"a");
  EXPECT_EQ(list->GetItem(0), L"b");
  const int widest = GetTextWidth(L"b", list->lbSelect->Font());
  list->SetWidth(300);
  list->ShowList(TPoint(10, 10), 0);
  EXPECT_EQ(list->ClientWidth(), 300);
  // 17 for each entry plus 6: 2 x 17 + 6 = 40. A height limit of 0 means no limit.
  EXPECT_EQ(list->ClientHeight(), 2 * 17 + 6);
  list->SetWidth(0);
  list->ShowList(TPoint(10, 10), 20);
  // A width of 0 fits the list to its widest entry plus 22. The limit of 20 is below the 40
  // needed, so it wins; the limit of 500 further down changes nothing.
  EXPECT_EQ(list->ClientWidth(), widest + 22);
  EXPECT_EQ(list->ClientHeight(), 20);
  list->ShowList(TPoint(10, 10), 500);
  EXPECT_EQ(list->ClientHeight(), 2 * 17 + 6);
  int chosen = -1;
  list->OnSelect = [&](int V) { chosen = V; };
  list->ClickItem(1);
  EXPECT_EQ(chosen, 1) << "Add gives each item its index";
  list->Hide();
  list->SetSorted(true);
  EXPECT_EQ(list->GetItem(0), L"a");
}

TEST_F(TextViewer, SectionAndErrorNavigation) {
  RunModal(Log(), 1, All(), [&](TShowTextDialog& v) {
    v.NextSection();
    EXPECT_EQ(v.Memo->SelText(), L"Velmora -");
    EXPECT_EQ(v.Memo->CaretLine(), 0) << "from the caret at the top";
    EXPECT_EQ(v.StatusBar->PanelText(0), L" Line: 1 of 11");
    v.NextSection();
    EXPECT_EQ(v.Memo->CaretLine(), 4);
    EXPECT_EQ(v.StatusBar->PanelText(1), L"");
    EXPECT_EQ(v.StatusBar->PanelText(0), L" Line: 5 of 11");
    // There is no third run: the caret goes to the end of the text and the second panel says so.
    // The next successful jump clears that message.
    v.NextSection();
    EXPECT_EQ(v.StatusBar->PanelText(1), L"No further sections!");
    EXPECT_EQ(v.Memo->CaretLine(), 10);
    v.PrevError();
    EXPECT_EQ(v.Memo->SelText(), L"  *** ");
    EXPECT_EQ(v.Memo->CaretLine(), 6);
    EXPECT_EQ(v.StatusBar->PanelText(1), L"");
    v.PrevError();
    EXPECT_EQ(v.Memo->CaretLine(), 2);
    v.PrevError();
    EXPECT_EQ(v.StatusBar->PanelText(1), L"No further errors!");
    EXPECT_EQ(v.Memo->CaretLine(), 0);
    v.NextError();
    EXPECT_EQ(v.Memo->CaretLine(), 2);
    v.NextError();
    v.NextError();
    EXPECT_EQ(v.StatusBar->PanelText(1), L"No further errors!");
    EXPECT_EQ(v.Memo->CaretLine(), 10);
    v.PrevSection();
    EXPECT_EQ(v.Memo->CaretLine(), 4);
  });
}

TEST_F(TextViewer, SearchKeys) {
  const std::wstring log = WriteLog(L"s.log", L"Alpha beta\r\nalphabet\r\nALPHA\r\nend\r\n");
  RunModal(log, -1, All(), [&](TShowTextDialog& v) {
    auto key = [&](WORD Key, TShiftState Shift) { v.KeyDown(Key, Shift); };
    v.FindDialog->FindText = L"alpha";
    // After loading the search runs upward.
    key(VK_F3, TShiftState());
    EXPECT_EQ(v.Memo->CaretLine(), 2);
    key(VK_F3, TShiftState());
    EXPECT_EQ(v.Memo->CaretLine(), 1);
    key(VK_F3, ssShift);
    EXPECT_EQ(v.Memo->CaretLine(), 2) << "Shift+F3 turns round";
    v.FindDialog->Options = v.FindDialog->Options | frMatchCase;
    // Plain F3 goes up again, so Shift reverses the direction of that one key press and doesn't
    // switch it for good.
    key(VK_F3, TShiftState());
    EXPECT_EQ(v.Memo->CaretLine(), 1) << "match case skips ALPHA and Alpha";
    EXPECT_EQ(v.Memo->SelText(), L"alpha");
    // Match case has to go as whole word comes in, or ALPHA would not match "alpha".
    v.FindDialog->Options = (v.FindDialog->Options & ~TFindOptions(frMatchCase)) | frWholeWord;
    key(VK_F3, ssShift);
    EXPECT_EQ(v.Memo->CaretLine(), 2) << "whole word skips alphabet";
    EXPECT_TRUE(Boxes.empty());
    // Below ALPHA there is just "end". The search doesn't wrap round to the top, so it ends in the
    // box.
    key(VK_F3, ssShift);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, L"\"alpha\" not found!");
  });
}

TEST_F(TextViewer, ViewSettingsRoundTripKeepsTheEncoding) {
  const std::wstring ini = Dir / L"prog.ini";
  // UTF-8 with mark and a text the ANSI code page cannot hold.
  testsupport::WriteBytes(ini, "\xEF\xBB\xBF[Names]\r\nUser=\xE4\xB8\xAD\xE6\x96\x87\r\n[View]\r\nTop=40\r\nLeft=30\r\n"
                               "Height=300\r\nWidth=900\r\nFontName=Arial\r\nFontSize=12\r\nFontStyle=1\r\n");
  // Must come before the viewer opens: no argument of ShowTextFileEx names the ini file, and this
  // call is what supplies it. The ini has no Printer section, but its View section is still used.
  LoadPrinterSettings(ini, L"Printer", Prt);
  RunModal(Log(), -1, All(), [&](TShowTextDialog& v) {
    EXPECT_EQ(v.Width(), 900);
    EXPECT_EQ(v.Height(), 300);
    EXPECT_EQ(v.Top(), 40);
    EXPECT_EQ(v.Memo->Font().Name, L"Arial");
    EXPECT_EQ(v.Memo->Font().Size(), 12);
    EXPECT_EQ(v.Memo->Font().Style, TFontStyles(fsBold));
    // Arguments are left, top, width, height. The viewer writes them to the ini as it closes, so
    // they are read back after the modal run.
    v.SetBounds(50, 60, 850, 350);
  });
  TMemIniFile read(ini);
  // Rewriting the View section must not convert the rest of the file: the mark and the Chinese
  // name have to survive.
  EXPECT_EQ(read.Encoding(), teUTF8);
  EXPECT_EQ(read.ReadString(L"Names", L"User", L""), L"\u4E2D\u6587");
  EXPECT_EQ(read.ReadInteger(L"View", L"Left", 0), 50);
  EXPECT_EQ(read.ReadInteger(L"View", L"Top", 0), 60);
  EXPECT_EQ(read.ReadInteger(L"View", L"Width", 0), 850);
  EXPECT_EQ(read.ReadInteger(L"View", L"FontStyle", 0), 1);
  // (0, -1) reads no view settings.
  RunModal(Log(), -1, All(), [&](TShowTextDialog& v) { EXPECT_NE(v.Width(), 650); }, 0, TPoint(0, -1));
}

// A size stored at one resolution reads back as the same size at another.
TEST_F(TextViewer, ViewSizeMeansTheSameAtAnyResolution) {
  const std::wstring ini = Dir / L"prog.ini";
  testsupport::WriteBytes(ini, "[View]\r\nTop=40\r\nLeft=30\r\nHeight=300\r\nWidth=700\r\n");
  {
    // Sizes are stored for 96 dpi and scaled by 144 / 96 = 1.5 on loading: 700 becomes 1050 and
    // 300 becomes 450. Storing divides again, 900 to 600 and 600 to 400. The block ends the
    // viewer's life before the ini is read.
    TFormPtr<TShowTextDialog> v = MakeForm<TShowTextDialog>();
    v->ScaleForPPI(144);
    v->LoadViewSettings(ini);
    EXPECT_EQ(v->Width(), 1050);
    EXPECT_EQ(v->Height(), 450);
    v->SetBounds(30, 40, 900, 600);
  }
  TMemIniFile read(ini);
  EXPECT_EQ(read.ReadInteger(L"View", L"Width", 0), 600);
  EXPECT_EQ(read.ReadInteger(L"View", L"Height", 0), 400);
}

TEST_F(TextViewer, FirstShowWithoutSettingsHasTheDesignedWidth) {
  RunModal(Log(), -1, All(), [&](TShowTextDialog& v) {
    EXPECT_EQ(v.ClientWidth(), 845);
    EXPECT_EQ(v.RememberedWidth(), v.Width());
  });
}

TEST_F(TextViewer, ModalCallWhileTheModelessViewerShows) {
  const std::wstring first = Log();
  const std::wstring second = WriteLog(L"second.log", L"other\r\ntext\r\n");
  // The modeless call returns with the viewer still open, and it stays reachable through
  // SharedTextViewer.
  ShowTextFileEx(L"Own log", first, L"", L"", L"", L"", L"", L"", L"", TPoint(-1, -1), -1, stShow,
                 sbOpen | sbPrint, Prt, 0);
  TShowTextDialog* v = SharedTextViewer();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->Showing());
  EXPECT_EQ(PendingModalHandlers(), 0u);
  // Ends the form should the next call run it modally. If it isn't used it would stay queued,
  // hence the clearing afterwards.
  PushModalHandler([](TForm& F) { F.ModalResult = mrCancel; });
  ShowTextFileEx(L"Backup log", second, L"", L"", L"", L"", L"", L"", L"", TPoint(-1, -1), -1, stModal, All(), Prt, 0);
  ClearModalHandlers();
  ASSERT_EQ(SharedTextViewer(), v) << "the modeless viewer stays";
  EXPECT_TRUE(v->Showing());
  // The open viewer takes over the second file's text but keeps the caption of the first call and
  // its buttons: the delete button stays hidden although the second call asked for it.
  EXPECT_EQ(v->TextName, second);
  EXPECT_EQ(v->Memo->Line(0), L"other");
  EXPECT_EQ(v->Caption(), L"Own log [" + first + L"]") << "title and buttons stay";
  EXPECT_FALSE(v->DeleteBtn->Visible());
}

TEST_F(TextViewer, DeletingTheFileClosesAModalViewer) {
  for (int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer);
    Answer = answer;
    Boxes.clear();
    const std::wstring log = Log();
    int result = -1;
    PushModalHandler([&](TForm& F) {
      auto& v = dynamic_cast<TShowTextDialog&>(F);
      v.DeleteBtn->Click();
      // Read inside the handler because the viewer is freed when the modal run ends. The viewer
      // closes with mrCancel after either answer; the difference is whether the file still exists.
      result = v.ModalResult;
    });
    ShowTextFileEx(L"Log", log, L"", L"", L"", L"", L"", L"", L"", TPoint(-1, -1), -1, stModal, All(), Prt, 0);
    EXPECT_EQ(result, mrCancel);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, L"Delete file \"" + log + L"\"?");
    EXPECT_EQ(Boxes[0].DlgType, mdtConfirm);
    EXPECT_EQ(FileExists(log), answer == mrNo);
  }
}

TEST_F(TextViewer, AFileThatCannotBeDeletedIsReported) {
  const std::wstring log = Log();
  // Held open by another program that does not share deletion.
  TFileHandle held(CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  // Reading is shared, so the viewer can load the log; the missing FILE_SHARE_DELETE is what makes
  // the deletion fail. The handle closes at the end of the test body, before the fixture's folder
  // goes.
  ASSERT_TRUE(held);
  std::wstring shown;
  RunModal(log, -1, All(), [&](TShowTextDialog& v) {
    v.DeleteBtn->Click();
    shown = v.Memo->Text();
  });
  // First the question, answered with yes, then the error.
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[1].DlgType, mdtError);
  EXPECT_EQ(Boxes[1].Text, L"Cannot delete file \"" + log + L"\". " + SystemErrorText(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(FileExists(log));
  EXPECT_NE(shown.find(L"*** error 2"), std::wstring::npos) << "the text stays";
}

TEST_F(TextViewer, DeletingASelectionKeepsTheText) {
  // UTF-16 with its mark: nothing of it fits the ANSI code page.
  const std::wstring log = Dir / L"u.log";
  testsupport::WriteBytes(log, EncodeText(L"\u041F\u0440\u0438\u0432\u0435\u0442\r\ndrop me\r\n\u4E2D\u6587 \u20AC\r\n", teUTF16LE));
  // The run without the delete button has to come first: it leaves the file alone, while the other
  // removes the line both of them select.
  for (bool withErase : {false, true}) {
    SCOPED_TRACE(withErase);
    Boxes.clear();
    RunModal(log, -1, withErase ? All() : All() & ~TShowDlgButtons(sbErase), [&](TShowTextDialog& v) {
      const size_t start = v.Memo->LineStart(1);
      v.Memo->SetSel(start, start + 9);  // "drop me\r\n"
      WORD key = VK_DELETE;
      v.Memo->OnKeyUp(v.Memo, key, TShiftState());
    });
    if (!withErase) {
      EXPECT_TRUE(Boxes.empty()) << "the Delete key does nothing without the delete button";
      continue;
    }
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, L"Delete selected text?");
    // The file came in as UTF-16 and is written back as UTF-8 with a mark, which can hold the
    // Cyrillic, the Chinese and the euro sign.
    EXPECT_EQ(testsupport::ReadBytes(log), "\xEF\xBB\xBF" + WideToUtf8(L"\u041F\u0440\u0438\u0432\u0435\u0442\r\n"
                                                                      L"\u4E2D\u6587 \u20AC\r\n"));
  }
}

// ---- printing ----

TEST_F(TextViewer, PrintsThroughThePrinter) {
  std::wstring log_text;
  for (int i = 1; i <= 120; ++i) log_text += L"line " + std::to_wstring(i) + L"\r\n";
  const std::wstring log = WriteLog(L"p.log", log_text);
  Prt.PrtName = L"Label";
  Prt.Orientation = poLandscape;
  // Returning true confirms a common dialog without showing it. For the print dialog the printer
  // is filled in first, as a user's choice would be.
  TScopedHook dialog(TCommonDialog::ExecuteHook, [](TCommonDialog& D) {
    if (auto* p = dynamic_cast<TPrintDialog*>(&D)) p->PrinterName = L"Label";
    return true;
  });
  RunModal(log, 1, All(), [&](TShowTextDialog& v) {
    EXPECT_TRUE(v.PrintBtn->Enabled());
    EXPECT_EQ(v.PrinterSettings.PrtName, L"Label");
    v.PrintText(false);
    // Lines 3 to 5 selected: exactly those three.
    v.Memo->SetSel(v.Memo->LineStart(2) + 2, v.Memo->LineStart(4) + 1);
    v.PrintText(true);
  });
  ASSERT_EQ(Device.Jobs.size(), 2u);
  const auto& job = Device.Jobs[0];
  EXPECT_EQ(job.Printer, L"Label");
  EXPECT_EQ(job.Title, L"Log [" + log + L"]");
  EXPECT_EQ(job.Orientation, poLandscape);
  EXPECT_FALSE(job.Aborted);
  // Landscape A4: lines of 35 + 3 from 150 + 2 x 38 + 20 = 246 while below
  // 2100 - 150: 45 lines a page.
  ASSERT_EQ(job.Pages.size(), 3u);
  // Collects the text below the three heading entries of each page. At 45 lines a page, 120 lines
  // split into 45, 45 and 30.
  std::vector<std::wstring> body;
  for (size_t p = 0; p < job.Pages.size(); ++p) {
    const auto texts = TTestPrintDevice::PageTexts(job.Pages[p]);
    // Guards the step past the headings below and demands at least one line of text on the page.
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], L"Log");
    EXPECT_EQ(texts[1], L"Page: " + std::to_wstring(p + 1));
    EXPECT_EQ(texts[2], L"File: " + ShortenPath(log, 74));
    body.insert(body.end(), texts.begin() + 3, texts.end());
  }
  ASSERT_EQ(body.size(), 120u);
  EXPECT_EQ(body.front(), L"line 1");
  EXPECT_EQ(body.back(), L"line 120");
  const auto sel = TTestPrintDevice::PageTexts(Device.Jobs[1].Pages.at(0));
  EXPECT_EQ(std::vector<std::wstring>(sel.begin() + 3, sel.end()),
            (std::vector<std::wstring>{L"line 3", L"line 4", L"line 5"}));

  // Page 1 played into a bitmap: the text shows.
  const int w = 1188, h = 840;
  // 1188 x 840 is 297 x 210 mm at 4 pixels per millimetre, so the landscape page keeps its
  // proportions.
  TBitmap page(w, h);
  page.Canvas().BrushColor = clWhite;
  page.Canvas().FillRect(TRect(0, 0, w, h));
  const RECT r{0, 0, w, h};
  PlayEnhMetaFile(page.Canvas().Handle(), job.Pages[0], &r);
  int dark = 0;
  // The mask drops the top byte, which is not part of the colour. White, 0xFFFFFF, doesn't count
  // and black text does.
  for (int i = 0; i < w * h; ++i) dark += (page.Pixels()[i] & 0xFFFFFF) < 0x404040;
  EXPECT_GT(dark, 500);
  page.SaveToFile(testsupport::ArtefactsFolder() + L"\\viewer-print-page1.bmp");
}

TEST_F(TextViewer, PrinterChoice) {
  const std::wstring log = Log();
  // Names compare without regard to case, and the viewer takes the spelling of the list: "label"
  // gives "Label". An unknown name gives the default printer. An empty or failing list gives no
  // name, and the print button is then disabled.
  const struct {
    const char* Name;
    std::vector<std::wstring> Printers;
    bool Fail;
    std::wstring Wanted, Chosen;
  } cases[] = {
      {"known", {L"Office", L"Label"}, false, L"label", L"Label"},
      {"unknown takes the default", {L"Office", L"Label"}, false, L"Gone", L"Office"},
      {"none", {}, false, L"Office", L""},
      {"list fails", {L"Office"}, true, L"Office", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Set before the viewer opens, since it settles on its printer by the time the handler runs.
    Device.Names = c.Printers;
    Device.Fail = c.Fail;
    Prt.PrtName = c.Wanted;
    RunModal(log, -1, All(), [&](TShowTextDialog& v) {
      EXPECT_EQ(v.PrinterSettings.PrtName, c.Chosen);
      EXPECT_EQ(v.PrintBtn->Enabled(), !c.Chosen.empty());
    });
  }
}

TEST_F(TextViewer, MarginsWithoutRoomPrintNothing) {
  // Margins are in tenths of a millimetre, left and right being the first and third values: 1050 +
  // 1050 = 2100 uses up the full 210 mm of a portrait page.
  Prt.Margins = TRect(1050, 150, 1050, 150);
  TScopedHook dialog(TCommonDialog::ExecuteHook, [](TCommonDialog&) { return true; });
  RunModal(Log(), -1, All(), [&](TShowTextDialog& v) { v.PrintText(false); });
  // The job has already started when the lack of room is noticed, so it appears in the list,
  // marked as aborted.
  ASSERT_EQ(Device.Jobs.size(), 1u);
  EXPECT_TRUE(Device.Jobs[0].Aborted);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, L"The margins leave no room for the text!");
}

TEST_F(TextViewer, Screenshots) {
  const std::wstring log = Log();
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    uint32_t background = 0;
    RunModal(log, 1, All(), [&](TShowTextDialog& v) {
      v.NextError();
      // The tool buttons share their borders.
      testsupport::TDesignedOverlaps shared;
      const TControl* row[] = {v.OpenBtn, v.UpdateBtn, v.FontBtn, v.EncBtn, v.PrintBtn, v.DeleteBtn,
                               v.SearchBtn, v.PrevSectBtn, v.NextSectBtn, v.PrevErrBtn, v.NextErrBtn};
      // Neighbouring buttons overlap by design, so each adjacent pair is passed to the snapshot as
      // an expected overlap.
      for (size_t i = 1; i < std::size(row); ++i) shared.push_back({row[i - 1], row[i]});
      const auto shot = testsupport::SaveSnapshot(v, dark ? L"viewer-dark" : L"viewer-light", shared);
      EXPECT_FALSE(shot.File.empty());
      // Copied out because the snapshot and the viewer are gone once the run returns.
      background = shot.Picture.Dominant();
      testsupport::ExpectControlsDrawn(shot, v, v, background);
    });
    testsupport::ExpectStyleBackground(background, dark);
  }
  // The style applies to the whole program, so it is put back to light for the tests that follow.
  ApplyDarkStyle(false);
}

}  // namespace
