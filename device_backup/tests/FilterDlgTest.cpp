// The filter dialog over a filter of the caller: the radio buttons, AND and
// regular expressions as text rules, the error for an invalid text, the
// expression list and the history.
#include "platform/rtl/Win.h"
#include "device_backup/ui/FilterDlg.h"
#include "foundation/ui/SelectListDlg.h"
#include "foundation/ui/tests/DialogSteps.h"
#include "foundation/IniFileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::TDialogSteps;

// The modal handler gets any form. The cast to a reference throws std::bad_cast if another dialog
// came up, so no step runs on the wrong type.
TFilterDialog& Dlg(TForm& F) { return dynamic_cast<TFilterDialog&>(F); }

// The "+" for AND is added once and never doubled, and it is taken off again for OR. Between masks
// and regular expressions only the exact match-all text is exchanged, "*" for "." and back; a text
// such as "*.txt" passes unchanged.
TEST(FilterText, AndPrefixAndMatchAllSwitch) {
  EXPECT_EQ(FilterTextForEval(L"a|b", true), L"+a|b");
  EXPECT_EQ(FilterTextForEval(L"+a|b", true), L"+a|b");
  EXPECT_EQ(FilterTextForEval(L"+a|b", false), L"a|b");
  EXPECT_EQ(FilterTextForEval(L"", true), L"+");
  EXPECT_EQ(FilterTextForRegular(L"*", true), L".");
  EXPECT_EQ(FilterTextForRegular(L".", false), L"*");
  EXPECT_EQ(FilterTextForRegular(L"*.txt", true), L"*.txt");
  EXPECT_EQ(FilterTextForRegular(L"*", false), L"*");
  EXPECT_EQ(InvalidFilterMaskText(true), L"Invalid filter mask!\r\nShould resemble \\D or A+[bc].");
  EXPECT_EQ(InvalidFilterMaskText(false), L"Invalid filter mask!\r\nShould resemble * or [ab]*");
}

struct FilterState {
  bool Regular;
  TFilterMode Mode;
  const wchar_t* Text;
};

// The kind goes in before the text it applies to. The mode comes last, so S.Mode holds whatever
// the earlier calls did.
void Set(TTextFilter& F, const FilterState& S) {
  F.SetRegular(S.Regular);
  F.SetFilter(S.Text);
  F.SetMode(S.Mode);
}

void ExpectState(const TTextFilter& F, const FilterState& S) {
  EXPECT_EQ(F.Regular(), S.Regular);
  EXPECT_EQ(F.Mode(), S.Mode);
  EXPECT_EQ(F.Filter(), std::wstring(S.Text));
}

// The history's file is a setting of the process: a window of another test
// may have set it into a folder gone since.
class FilterDialog : public testing::Test {
 protected:
  void SetUp() override { SetFilterDialogIni(L"", L""); }
  // Also covers a test that an ASSERT ends before its own reset, with the path still pointing into
  // its temporary folder.
  void TearDown() override { SetFilterDialogIni(L"", L""); }
};

// Each case: the caller's filter, what the user does in the dialog (the
// steps run one at a time inside its loop), the answer and the filter after.
TEST_F(FilterDialog, Cases) {
  struct Case {
    const char* Name;
    FilterState Before;
    std::function<void(TFilterDialog&)> Steps[2];  // the second ends the dialog
    bool Result;
    FilterState After;
    const wchar_t* Box;  // expected error box, empty: none
  };
  auto ok = [](TFilterDialog& D) { D.OKBtn->Click(); };
  auto cancel = [](TFilterDialog& D) { D.CancelBtn->Click(); };
  const std::vector<Case> cases = {
      {"all keeps the text, mode off",
       {false, fmInclude, L"*.jpg"},
       {[](TFilterDialog& D) {
          EXPECT_TRUE(D.IncMaskBtn->Checked());
          EXPECT_EQ(D.cbFilter->Text(), L"*.jpg");
          // "All" shows "*" in the disabled box, but that is display only: OK stores the mode off
          // and leaves "*.jpg" in the filter.
          D.NoMaskBtn->SetChecked(true);
          EXPECT_FALSE(D.cbFilter->Enabled());
          EXPECT_FALSE(D.RegExpCB->Enabled());
          EXPECT_EQ(D.cbFilter->Text(), L"*");
        },
        ok},
       true,
       {false, fmOff, L"*.jpg"},
       L""},
      {"and on and off",
       {false, fmExclude, L"a|b"},
       {[](TFilterDialog& D) {
          EXPECT_TRUE(D.ExcMaskBtn->Checked());
          EXPECT_EQ(D.rgEval->ItemIndex(), 0);
          // Index 0 is OR and 1 is AND. Each switch rewrites the text at once, and the last one
          // leaves AND on, so OK stores "+a|b".
          D.rgEval->SetItemIndex(1);
          EXPECT_EQ(D.cbFilter->Text(), L"+a|b");
          D.rgEval->SetItemIndex(0);
          EXPECT_EQ(D.cbFilter->Text(), L"a|b");
          D.rgEval->SetItemIndex(1);
        },
        ok},
       true,
       {false, fmExclude, L"+a|b"},
       L""},
      {"an and text selects and",
       {false, fmInclude, L"+*a*|*b*"},
       {[](TFilterDialog& D) { EXPECT_EQ(D.rgEval->ItemIndex(), 1); }, cancel},
       false,
       {false, fmInclude, L"+*a*|*b*"},
       L""},
      {"regular expressions switch the match-all text",
       {false, fmInclude, L"*"},
       {[](TFilterDialog& D) {
          // Regular expressions have neither the expression list nor the AND/OR choice, so both
          // controls go away with the tick and the choice returns without it.
          D.RegExpCB->SetChecked(true);
          EXPECT_EQ(D.cbFilter->Text(), L".");
          EXPECT_FALSE(D.btnEditMask->Enabled());
          EXPECT_FALSE(D.rgEval->Visible());
          D.RegExpCB->SetChecked(false);
          EXPECT_EQ(D.cbFilter->Text(), L"*");
          EXPECT_TRUE(D.rgEval->Visible());
          D.RegExpCB->SetChecked(true);
          D.cbFilter->SetText(L"^IMG_\\d+");
        },
        ok},
       true,
       {true, fmInclude, L"^IMG_\\d+"},
       L""},
      {"an empty text is the match-all text without regular expression",
       {true, fmInclude, L"a+"},
       {[](TFilterDialog& D) { D.cbFilter->SetText(L""); }, ok},
       true,
       {false, fmInclude, L"*"},
       L""},
      {"an invalid expression keeps the dialog open, cancel keeps the filter",
       {false, fmInclude, L"*.txt"},
       {[](TFilterDialog& D) {
          // "(ab" lacks its closing parenthesis. OK reports it and does not close, so the second
          // step still finds the dialog showing. The filter is written only by an accepted OK:
          // after Cancel even the ticked regular expression is forgotten.
          D.RegExpCB->SetChecked(true);
          D.cbFilter->SetText(L"(ab");
          D.OKBtn->Click();
        },
        [](TFilterDialog& D) {
          EXPECT_TRUE(D.Showing());
          D.CancelBtn->Click();
        }},
       false,
       {false, fmInclude, L"*.txt"},
       L"Invalid filter mask!\r\nShould resemble \\D or A+[bc]."},
      {"an invalid mask shows the mask examples",
       {false, fmExclude, L"*.txt"},
       {[](TFilterDialog& D) {
          // An unclosed bracket makes the mask invalid. Without the regular expression tick the
          // message gives the mask examples.
          D.cbFilter->SetText(L"[ab");
          D.OKBtn->Click();
        },
        cancel},
       false,
       {false, fmExclude, L"*.txt"},
       L"Invalid filter mask!\r\nShould resemble * or [ab]*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Made anew for each case, so a box of one case cannot be counted in the next.
    testsupport::TRecorder reports(raOk);
    TTextFilter filter(false, true);
    Set(filter, c.Before);
    TDialogSteps steps;
    // The handler has to be in place before EditTextFilter, which returns only once the dialog has
    // closed. It just starts the steps; they run later, so steps must outlive that call.
    PushModalHandler([&](TForm& F) {
      auto& d = Dlg(F);
      steps.Start(F, {[&] { c.Steps[0](d); }, [&] { c.Steps[1](d); }});
    });
    EXPECT_EQ(EditTextFilter(TPoint(30, 30), L"Filter for filenames", L"Backup files", filter, true, true), c.Result);
    ExpectState(filter, c.After);
    const std::vector<std::wstring> boxes = reports.TakeTexts();
    if (std::wstring(c.Box).empty())
      EXPECT_TRUE(boxes.empty());
    else
      EXPECT_EQ(boxes, std::vector<std::wstring>{std::wstring(c.Box)});
  }
}

// "Edit expressions": the text without "+" as a list; the edited entries
// come back joined, with "+" for AND.
TEST_F(FilterDialog, EditExpressionsThroughTheList) {
  TTextFilter filter(false, true);
  Set(filter, {false, fmInclude, L"+*a*|*b*"});
  PushModalHandler([](TForm& F) {
    auto& d = Dlg(F);
    // The click below opens the list as a second modal dialog inside the first, so its handler is
    // pushed from within the outer one, before the click. Click returns after the list has closed,
    // and the joined text can be checked right away.
    PushModalHandler([](TForm& L) {
      auto& list = dynamic_cast<TSelectFromListDialog&>(L);
      EXPECT_EQ(list.lbxStringList->Items.Count(), 2);
      // EXPECT_EQ does not stop the test, so an empty list must not be indexed.
      if (list.lbxStringList->Items.Count() > 0) {
        EXPECT_EQ(list.lbxStringList->Items[0], L"*a*");
      }
      EXPECT_EQ(list.Caption(), L"Filter expressions:");
      // Added in upper case, it comes back as "*c*": the joined text is in lower case.
      list.lbxStringList->Items.Add(L"*C*");
      list.btnOk->Click();
    });
    d.btnEditMask->Click();
    EXPECT_EQ(d.cbFilter->Text(), L"+*a*|*b*|*c*");
    d.OKBtn->Click();
  });
  EXPECT_TRUE(EditTextFilterDefault(L"Filter for filenames", L"Backup files", true, filter, true));
  EXPECT_EQ(filter.Filter(), L"+*a*|*b*|*c*");
}

// The texts taken with OK are written to the section when the dialog goes
// and offered at the next start; an entry with "+" selects AND. The job's
// filter keys in the same section stay as they are.
TEST_F(FilterDialog, HistoryInTheSettings) {
  testsupport::TempDir dir;
  const std::wstring ini = dir / L"Ferrowen.ini";
  {
    auto settings = TUnicodeIniFile::CreateForWrite(ini);
    settings.WriteString(L"FileFilter", L"Filter", L"*.png");
    settings.WriteString(L"FileFilter", L"FilterMode", L"1");
    // An entry from an earlier run, which the new texts must push down and not drop.
    settings.WriteString(L"FileFilter", L"History0", L"*.old");
    settings.UpdateFile();
  }
  SetFilterDialogIni(ini, L"FileFilter");
  TTextFilter filter(false, true);
  // The newest text comes first: after the second run "*.jpg" stands in History0.
  for (const wchar_t* text : {L"+*a*|*b*", L"*.jpg"}) {
    PushModalHandler([text](TForm& F) {
      auto& d = Dlg(F);
      // With "all" selected the typed text would not be taken, so the mode is set first.
      d.IncMaskBtn->SetChecked(true);
      d.cbFilter->SetText(text);
      d.OKBtn->Click();
    });
    ASSERT_TRUE(EditTextFilter(TPoint(30, 30), L"T", L"D", filter, true, true));
  }
  {
    TMemIniFile file(ini);
    EXPECT_EQ(file.ReadString(L"FileFilter", L"History0", L""), L"*.jpg");
    bool kept = false;
    // The new position of the old entry is left open; any slot from 1 to 14 will do.
    for (int i = 1; i < 15; ++i) kept = kept || file.ReadString(L"FileFilter", L"History" + std::to_wstring(i), L"") == L"*.old";
    EXPECT_TRUE(kept);
    EXPECT_EQ(file.ReadString(L"FileFilter", L"Filter", L""), L"*.png");
    EXPECT_EQ(file.ReadString(L"FileFilter", L"FilterMode", L""), L"1");
  }
  PushModalHandler([](TForm& F) {
    auto& d = Dlg(F);
    EXPECT_EQ(d.cbFilter->Style(), csDropDown);
    const int index = d.cbFilter->Items.IndexOf(L"+*a*|*b*");
    EXPECT_GE(index, 0);
    // The filter still holds "*.jpg" from the last run, so the dialog opens with OR.
    EXPECT_EQ(d.rgEval->ItemIndex(), 0);
    if (index >= 0) {
      d.cbFilter->SetItemIndex(index);
      // Setting the index in code does not open and close the list as a user would, so the
      // close-up handler is called directly. It is what reads the "+" and turns the choice to AND.
      d.cbFilterCloseUp(d.cbFilter);
      EXPECT_EQ(d.rgEval->ItemIndex(), 1);
    }
    d.CancelBtn->Click();
  });
  EXPECT_FALSE(EditTextFilter(TPoint(30, 30), L"T", L"D", filter, true, true));
  // Here the folder still exists; dir is destroyed at the end of this body, before TearDown runs.
  SetFilterDialogIni(L"", L"");
}

}  // namespace
