/*
 * Drives the list selection dialog through its own controls and checks the text, the list and the
 * modal result that come back. A form blocks its caller while it shows, so what happens inside it
 * is queued with PushModalHandler before the call that shows it. RunList wraps this for one run of
 * Execute and presses OK when the steps have not ended the dialog. Steps that open another form,
 * such as the input behind Add and Change, queue a further handler first. Questions and error
 * boxes go to a TRecorder, which answers them and keeps them for checking.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/SelectListDlg.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/ScopedHook.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The cast to a reference throws std::bad_cast when another kind of form shows up, so a wrong
// dialog fails the test instead of being driven.
TSelectFromListDialog& Dlg(TForm& F) { return dynamic_cast<TSelectFromListDialog&>(F); }

TStringList ListOf(std::initializer_list<const wchar_t*> Items) {
  TStringList l;
  for (const wchar_t* s : Items) l.Add(s);
  return l;
}

// Reads what the list box shows while the dialog is open. Strings below reads the caller's list,
// which can differ until OK writes it back.
std::vector<std::wstring> Items(TListBox& L) {
  std::vector<std::wstring> v;
  for (int i = 0; i < L.Items.Count(); ++i) v.push_back(L.Items[i]);
  return v;
}

std::vector<std::wstring> Strings(const TStringList& L) {
  std::vector<std::wstring> v;
  for (int i = 0; i < L.Count(); ++i) v.push_back(L[i]);
  return v;
}


// Answers the next InputString with Text (OK) or cancels it.
void AnswerInput(const std::wstring& Text, bool Ok = true) {
  // This only queues the answer, so call it before the click that opens the input. Text and Ok are
  // captured by value because the handler runs after this function has returned.
  PushModalHandler([Text, Ok](TForm& F) {
    auto& d = dynamic_cast<TInputStringDialog&>(F);
    // The text is set even when cancelling, so a cancelled input does hold a changed text that the
    // dialog has to ignore.
    d.TextFeld->SetText(Text);
    (Ok ? d.btnOk : d.btnCancel)->Click();
  });
}

// Runs Steps on a fresh dialog and returns the result of Execute. SList and AText go in and come
// out, so a second run in the same test starts from what the first one left there.
int RunList(TSelectOptions Options, TStringList& SList, std::wstring& AText,
        const std::function<void(TSelectFromListDialog&)>& Steps, const std::wstring& Default = L"",
        const TCheckEntry& Check = nullptr, TTextChange Convert = tcNone) {
  auto dialog = MakeForm<TSelectFromListDialog>();
  PushModalHandler([Steps](TForm& F) {
    Steps(Dlg(F));
    // Steps that ended the dialog themselves, for example with Cancel, keep their result.
    // Otherwise OK is clicked, so that the dialog's own write-back runs.
    if (F.ModalResult == mrNone) Dlg(F).btnOk->Click();
  });
  return dialog->Execute(TPoint(50, 50), L"Items", L"Extension:", L"Pick one", Options, 1, Convert, Default, SList,
                         AText, true, Check);
}

TEST(SelectFromList, ChoosingOneOrSeveral) {
  TStringList list = ListOf({L"a", L"b", L"c"});
  std::wstring text = L"b";
  RunList(0, list, text, [](TSelectFromListDialog& D) {
    EXPECT_EQ(D.lbxStringList->ItemIndex(), 1);  // the item equal to AText
    EXPECT_FALSE(D.lbxStringList->MultiSelect());
    EXPECT_FALSE(D.gbxEdit->Visible());
    D.lbxStringList->SetItemIndex(2);
  });
  EXPECT_EQ(text, L"c");
  // The text comes in as "c" from the run before. With entries 0 and 2 selected, the answer joins
  // them with a bar in list order: "a|c".
  RunList(soMulti, list, text, [](TSelectFromListDialog& D) {
    EXPECT_TRUE(D.lbxStringList->MultiSelect());
    D.lbxStringList->SetItemIndex(-1);
    D.lbxStringList->SetSelected(0, true);
    D.lbxStringList->SetSelected(2, true);
  });
  EXPECT_EQ(text, L"a|c");
  // An empty AText selects nothing, and OK without a selection answers "".
  text.clear();
  RunList(0, list, text, [](TSelectFromListDialog& D) { EXPECT_EQ(D.lbxStringList->ItemIndex(), -1); });
  EXPECT_EQ(text, L"");
  // Cancel leaves AText; without soEdit the list is not written.
  text = L"b";
  EXPECT_EQ(RunList(soMulti, list, text, [](TSelectFromListDialog& D) { D.btnCancel->Click(); }), mrCancel);
  EXPECT_EQ(text, L"b");
  RunList(0, list, text, [](TSelectFromListDialog& D) { D.lbxStringList->Items.Add(L"d"); });
  EXPECT_EQ(list.Count(), 3);
  // Convert changes the entries given back.
  text = L"a";
  // The conversion reaches both results: the list a, b, c comes back as A, B, C, and the selected
  // "a" is answered as "A".
  RunList(soEdit, list, text, [](TSelectFromListDialog&) {}, L"", nullptr, tcUpper);
  EXPECT_EQ(Strings(list), (std::vector<std::wstring>{L"A", L"B", L"C"}));
  EXPECT_EQ(text, L"A");
}

TEST(SelectFromList, RemovingKeepsTheIndexOrTakesTheNewLast) {
  testsupport::TRecorder boxes(raYes);
  TStringList list = ListOf({L"a", L"b", L"c", L"d"});
  std::wstring text = L"d";
  RunList(soEdit, list, text, [&](TSelectFromListDialog& D) {
    // "d" is selected at index 3. Once it is gone the last index is 2, so the selection falls back
    // to "c".
    D.btnRemove->Click();
    EXPECT_EQ(Items(*D.lbxStringList), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(D.lbxStringList->ItemIndex(), 2);
    D.lbxStringList->SetItemIndex(0);
    // Removing index 0 of a, b, c leaves the index at 0, which now means "b". That is why OK
    // answers "b" below.
    D.btnRemove->Click();
    EXPECT_EQ(D.lbxStringList->ItemIndex(), 0);
    EXPECT_EQ(D.lbxStringList->Items[0], L"b");
  });
  ASSERT_EQ(boxes.Reports.size(), 2u);
  EXPECT_EQ(boxes.Reports[0].Text, L"Remove item: \"d\"?");
  EXPECT_EQ(boxes.Reports[0].Kind, mdtConfirm);
  EXPECT_EQ(Strings(list), (std::vector<std::wstring>{L"b", L"c"}));
  EXPECT_EQ(text, L"b");
  // Several at once; No keeps them; soNoConfirm asks nothing.
  list = ListOf({L"a", L"b", L"c", L"d"});
  // A refused question must leave the selection as it was: the second click removes entries 1 and
  // 3 without selecting them again, which leaves a and c.
  RunList(soEdit | soMulti, list, text, [&](TSelectFromListDialog& D) {
    D.lbxStringList->SetSelected(1, true);
    D.lbxStringList->SetSelected(3, true);
    boxes.DefaultAnswer = raNo;
    D.btnRemove->Click();
    EXPECT_EQ(D.lbxStringList->Items.Count(), 4);
    boxes.DefaultAnswer = raYes;
    D.btnRemove->Click();
  });
  EXPECT_EQ(boxes.Reports.back().Text, L"Remove all selected items?");
  EXPECT_EQ(Strings(list), (std::vector<std::wstring>{L"a", L"c"}));
  // The number of questions so far is the yardstick for the next run, which empties the list and
  // must not add to it.
  const size_t asked = boxes.Reports.size();
  RunList(soEdit | soDelAll | soNoConfirm, list, text, [](TSelectFromListDialog& D) { D.btnRemoveAll->Click(); });
  EXPECT_EQ(boxes.Reports.size(), asked);
  EXPECT_EQ(list.Count(), 0);
}

// Remove, Change, Up and Down without a selection, Up on the first and Down
// on the last entry change nothing and ask nothing.
TEST(SelectFromList, ActionsWithoutASelectionDoNothing) {
  testsupport::TRecorder boxes(raYes);
  TStringList list = ListOf({L"a", L"b", L"c"});
  std::wstring text;
  // The empty text selects nothing, so the four clicks below act on a dialog without a selection.
  RunList(soEdit | soOrder, list, text, [](TSelectFromListDialog& D) {
    // A dialog that should not come would take this handler.
    PushModalHandler([](TForm& F) { F.ModalResult = mrCancel; });
    for (TButton* b : std::initializer_list<TButton*>{D.btnRemove, D.btnChange, D.btnUp, D.btnDown}) b->Click();
    D.lbxStringList->SetItemIndex(0);
    D.btnUp->Click();
    D.lbxStringList->SetItemIndex(2);
    D.btnDown->Click();
    // The handler queued above is still waiting, which proves that no click opened a form. It has
    // to be cleared, or it would take the next dialog shown, the one of the second RunList.
    EXPECT_EQ(PendingModalHandlers(), 1u);
    ClearModalHandlers();
    EXPECT_EQ(D.lbxStringList->ItemIndex(), 2);
  });
  EXPECT_TRUE(boxes.Reports.empty());
  EXPECT_EQ(Strings(list), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  // Up and down move the selected entry, which stays selected.
  RunList(soEdit | soOrder, list, text, [](TSelectFromListDialog& D) {
    // Moving "c" up twice turns a, b, c into c, a, b. Then "a" at index 1 moves down, giving c, b,
    // a, and since it stays selected it is the answer.
    D.lbxStringList->SetItemIndex(2);
    D.btnUp->Click();
    D.btnUp->Click();
    EXPECT_EQ(D.lbxStringList->ItemIndex(), 0);
    D.lbxStringList->SetItemIndex(1);
    D.btnDown->Click();
  });
  EXPECT_EQ(Strings(list), (std::vector<std::wstring>{L"c", L"b", L"a"}));
  EXPECT_EQ(text, L"a");
}

TEST(SelectFromList, AddAndChangeGoThroughTheCheck) {
  testsupport::TRecorder boxes(raYes);
  TStringList list = ListOf({L"txt", L"log"});
  std::wstring text;
  std::vector<std::wstring> checked;
  // Refuses entries holding a space and notes each text it is asked about, so the test can tell
  // which inputs reached it.
  const TCheckEntry check = [&](const std::wstring& S) {
    checked.push_back(S);
    return S.find(L' ') == std::wstring::npos;
  };
  // "bad entry" is refused and leaves two entries. "ini" is appended as index 2 and selected. Then
  // "txt" at index 0 becomes "text" in place and is the answer on OK.
  RunList(soEdit, list, text, [&](TSelectFromListDialog& D) {
    AnswerInput(L"bad entry");
    D.btnAdd->Click();
    EXPECT_EQ(D.lbxStringList->Items.Count(), 2);
    AnswerInput(L"ini");
    D.btnAdd->Click();
    EXPECT_EQ(D.lbxStringList->ItemIndex(), 2);
    D.lbxStringList->SetItemIndex(0);
    AnswerInput(L"text");
    D.btnChange->Click();
    // A cancelled input changes nothing.
    AnswerInput(L"other", false);
    D.btnChange->Click();
  }, L"", check);
  // The cancelled "other" is missing here: a cancelled input is dropped before the check is asked.
  EXPECT_EQ(checked, (std::vector<std::wstring>{L"bad entry", L"ini", L"text"}));
  ASSERT_EQ(boxes.Reports.size(), 1u);
  EXPECT_EQ(boxes.Reports[0].Text, L"Invalid entry: \"bad entry\"");
  EXPECT_EQ(boxes.Reports[0].Kind, mdtError);
  EXPECT_EQ(Strings(list), (std::vector<std::wstring>{L"text", L"log", L"ini"}));
  EXPECT_EQ(text, L"text");
}

TEST(SelectFromList, DefaultRestoresTheQuotedCommaText) {
  testsupport::TRecorder boxes(raYes);
  TStringList list = ListOf({L"x"});
  std::wstring text;
  // Quotes keep spaces and commas inside an entry, so the default text splits into three entries,
  // not four. They replace the old "x" and do not join it.
  RunList(soEdit, list, text, [](TSelectFromListDialog& D) {
    EXPECT_TRUE(D.btnDefault->Visible());
    D.btnDefault->Click();
  }, L"\"Program Files\",Windows,\"a,b\"");
  ASSERT_EQ(boxes.Reports.size(), 1u);
  EXPECT_EQ(boxes.Reports[0].Text, L"Reset to default values?");
  EXPECT_EQ(Strings(list), (std::vector<std::wstring>{L"Program Files", L"Windows", L"a,b"}));
  RunList(soEdit, list, text, [](TSelectFromListDialog& D) { EXPECT_FALSE(D.btnDefault->Visible()); });
}

TEST(SelectFromList, OverloadsAndTheCreator) {
  auto dialog = MakeForm<TSelectFromListDialog>();
  // Delimited text: shown sorted, written back sorted and quoted.
  std::wstring listText = L"c;'a b';b";
  // The text is split at ";" with "'" as the quote, so 'a b' is one entry. Sorting puts it first.
  PushModalHandler([](TForm& F) {
    EXPECT_EQ(Items(*Dlg(F).lbxStringList), (std::vector<std::wstring>{L"a b", L"b", L"c"}));
    EXPECT_TRUE(Dlg(F).btnCancel->Visible());
    Dlg(F).btnCancel->Click();
  });
  // The text is rewritten even though the dialog was cancelled: sorted, with quotes just around
  // the entry that holds a space.
  EXPECT_FALSE(dialog->Select(TPoint(10, 10), L"T", L"D", L"", 1, tcNone, L"", listText, L';', L'\''));
  EXPECT_EQ(listText, L"'a b';b;c");
  // Prompt answers mrYes.
  TStringList list = ListOf({L"one"});
  std::wstring text;
  PushModalHandler([](TForm& F) {
    EXPECT_TRUE(Dlg(F).btnPrompt->Visible());
    Dlg(F).btnPrompt->Click();
  });
  // This overload passes on the modal result, which lets the caller tell Prompt from OK. The flag
  // before the list decides whether the Prompt button shows at all.
  EXPECT_EQ(dialog->Select(TPoint(10, 10), L"T", L"D", L"H", true, list, text), mrYes);
  PushModalHandler([](TForm& F) {
    EXPECT_FALSE(Dlg(F).btnPrompt->Visible());
    Dlg(F).btnOk->Click();
  });
  EXPECT_EQ(dialog->Select(TPoint(10, 10), L"T", L"D", L"H", false, list, text), mrOk);
  // Show: read-only, OK only, in columns.
  PushModalHandler([](TForm& F) {
    TSelectFromListDialog& d = Dlg(F);
    EXPECT_FALSE(d.btnCancel->Visible());
    EXPECT_FALSE(d.gbxEdit->Visible());
    EXPECT_EQ(d.lbxStringList->Columns(), 3);
    // A double click without editing closes with OK.
    d.lbxStringList->SetItemIndex(0);
    // Nothing else in this handler ends the form, so the double click has to do it. The point lies
    // near the top left corner, over the first entry.
    d.lbxStringList->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  });
  dialog->Show(TPoint(10, 10), L"T", L"D", L"", 3, list);
  EXPECT_EQ(dialog->ModalResult, mrOk);
  // The creator: a form of its own, Cancel shown.
  text = L"one";
  PushModalHandler([](TForm& F) {
    EXPECT_TRUE(Dlg(F).btnCancel->Visible());
    Dlg(F).btnCancel->Click();
  });
  EXPECT_FALSE(SelectFromList(TPoint(10, 10), L"T", L"D", L"", soEdit, 1, tcNone, L"", list, text));
  EXPECT_EQ(text, L"one");
}

// The layout follows the options: groups stack from the top, the hint
// below them, the buttons at the bottom, nothing overlaps.
TEST(SelectFromList, LayoutFollowsTheOptions) {
  const TSelectOptions cases[] = {0, soEdit, soEdit | soDelAll, soOrder, soEdit | soOrder | soPrompt | soDelAll};
  for (TSelectOptions o : cases) {
    SCOPED_TRACE(o.Bits());
    TStringList list = ListOf({L"a"});
    std::wstring text;
    RunList(o, list, text, [o](TSelectFromListDialog& D) {
      // The controls are named from top to bottom and hidden ones are left out, so each shown
      // control is compared with the shown one directly above it.
      std::vector<TControl*> shown;
      for (TControl* c : std::initializer_list<TControl*>{D.gbxEdit, D.gbxMove, D.lbHint, D.btnPrompt, D.btnOk,
                                                          D.btnCancel})
        if (c->Visible()) shown.push_back(c);
      for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i]->Top(), shown[i - 1]->Top() + shown[i - 1]->Height()) << i;
      EXPECT_LE(D.btnCancel->Top() + D.btnCancel->Height(), D.paEdit->ClientHeight());
      EXPECT_EQ(D.btnRemoveAll->Showing(), o.Contains(soDelAll) && o.Contains(soEdit));
      if (o.Contains(soEdit)) {
        // The edit group ends 5 below its lowest button in use, so it grows when soDelAll brings
        // in the Remove All button.
        const TButton* last = o.Contains(soDelAll) ? D.btnRemoveAll : D.btnChange;
        EXPECT_EQ(D.gbxEdit->Height(), last->Top() + last->Height() + 5);
      }
      EXPECT_EQ(D.lbHint->Caption(), L"Pick one");
      EXPECT_TRUE(D.lbHint->TabStop());
    });
  }
}

}  // namespace
