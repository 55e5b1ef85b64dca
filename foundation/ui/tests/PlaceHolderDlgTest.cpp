/*
 * Tests the placeholder picker on two levels. PlaceHolderOf and PlaceHolderSwitch are checked
 * against a table of pages and items; then Pick runs the real dialog through InsertPlaceHolder,
 * with a callback that selects items while it is modal. Selecting an item that leads elsewhere
 * changes the page at once, OK returns the text of the selected item, and Cancel or an OK without
 * a selection returns an empty string. The screenshot test changes the application's style and
 * sets it back to light at the end.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/PlaceHolderDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/testsupport/Recorder.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every item of every page, as the picker's table has it ("" for an item
// that leads to another page).
TEST(PlaceHolderTable, EveryItem) {
  // The position in each list is the item's index in the radio group, so the order matters. The
  // number 7 passed below shows up just in the four counter items of the time page, such as
  // "%d#7%" for item 3; the other items have to ignore it.
  const struct {
    TPhPage Page;
    std::vector<std::wstring> Results;
  } pages[] = {
      {ppDateTime,
       {L"%date%", L"%yaw%", L"%dow%", L"%ldow%", L"%dnw%", L"%day%", L"%week%", L"%dom%", L"%wom%", L"%month%",
        L"%lmonth%", L"%year%", L""}},
      {ppTime,
       {L"%time%", L"%hour%", L"%minute%", L"%d#7%", L"%w#7%", L"%m#7%", L"%v#7%", L"%username%",
        L"%computername%", L"%volume%", L"%mode%", L""}},
      {ppPath,
       {L"%perspath%", L"%apppath%", L"%profile%", L"%desktop%", L"%favorites%", L"%progfiles%", L"%progpath%",
        L"%username%", L"%computername%", L""}},
      {ppSystem,
       {L"%appdata%", L"%localappdata%", L"%allusersprofile%", L"%public%", L"%programfiles%",
        L"%commonprogramfiles%", L"%programfiles(x86)%", L"%commonprogramfiles(x86)%", L"%programdata%"}},
      {ppMail, {L"%taskname%", L"%username%", L"%computername%", L"%start%", L"%end%", L"%duration%", L"%status%"}},
      {ppPreExec,
       {L"", L"%taskname%", L"%dest%", L"%zipname%", L"%sysdir%", L"%taskdir%", L"%progpath%", L"%username%",
        L"%password%"}},
      {ppPostExec,
       {L"", L"%taskname%", L"%dest%", L"%zipname%", L"%sysdir%", L"%taskdir%", L"%progpath%", L"%username%",
        L"%password%", L"%logfile%", L"%status%"}},
      {ppBuLog,
       {L"%date%", L"%time%", L"%yaw%", L"%yam%", L"%year%", L"%username%", L"%computername%", L"%dest%",
        L"%drive%", L"%volume%"}},
      {ppOtherLog, {L"%date%", L"%time%", L"%yaw%", L"%yam%", L"%year%", L"%username%", L"%computername%"}},
      {ppPortable,
       {L"%device%", L"%date%", L"%yaw%", L"%dow%", L"%ldow%", L"%dnw%", L"%day%", L"%week%", L"%dom%", L"%wom%",
        L"%month%", L"%lmonth%", L"%year%"}},
  };
  auto dialog = MakeForm<TPlaceHolderDialog>();
  for (const auto& p : pages) {
    SCOPED_TRACE(p.Page);
    // Ties the table to the dialog: an item added to a page's radio group without a row here
    // changes the count and fails.
    EXPECT_EQ(dialog->Groups[p.Page]->Count(), static_cast<int>(p.Results.size())) << "items of the page";
    for (size_t i = 0; i < p.Results.size(); ++i)
      EXPECT_EQ(PlaceHolderOf(p.Page, static_cast<int>(i), 7), p.Results[i]) << "item " << i;
    // An index of -1, which a radio group has when nothing is selected, and an index one past the
    // end both give an empty string instead of an error.
    EXPECT_EQ(PlaceHolderOf(p.Page, -1, 7), L"");
    EXPECT_EQ(PlaceHolderOf(p.Page, static_cast<int>(p.Results.size()), 7), L"");
  }
  // Answers the page an item leads to, or -1 for an ordinary item. The indexes are those of the
  // empty strings above: the date page has twelve placeholders, 0 to 11, so its leading item is
  // 12.
  EXPECT_EQ(PlaceHolderSwitch(ppDateTime, 12), ppTime);
  EXPECT_EQ(PlaceHolderSwitch(ppTime, 11), ppDateTime);
  EXPECT_EQ(PlaceHolderSwitch(ppPath, 9), ppSystem);
  EXPECT_EQ(PlaceHolderSwitch(ppPreExec, 0), ppDateTime);
  EXPECT_EQ(PlaceHolderSwitch(ppPostExec, 0), ppDateTime);
  EXPECT_EQ(PlaceHolderSwitch(ppPostExec, 1), -1);
  EXPECT_EQ(PlaceHolderSwitch(ppSystem, 8), -1);
}

// Runs the picker; Drive chooses while it shows and sets the result.
std::wstring Pick(TPhType Type, const std::function<void(TPlaceHolderDialog&)>& Drive,
                  TPoint Pos = TPoint(-1, -1), const std::wstring& Action = L"") {
  PushModalHandler([Drive](TForm& F) {
    Drive(dynamic_cast<TPlaceHolderDialog&>(F));
    // A callback that only checks things, or whose OK was refused, leaves ModalResult at mrNone,
    // and the modal loop would then never end. Cancelling here makes Pick return an empty string
    // in that case.
    if (F.ModalResult == mrNone) F.ModalResult = mrCancel;
  });
  return InsertPlaceHolder(Pos, Type, Action);
}

int PageHeight(TPlaceHolderDialog& D, TPhPage Page) {
  // The page's radio group plus 5 percent, plus the bottom panel. Integer division drops the
  // fraction: a group of 130 and a panel of 40 give 136 + 40 = 176.
  return D.Groups[Page]->Height() * 105 / 100 + D.pnBottom->Height();
}

TEST(PlaceHolderDialog, PagesAndSwitches) {
  // The page of each type, at its height.
  const struct {
    // ptTime opens on the date page, not on ppTime. ppTime and ppSystem do not occur as a first
    // page here; they are reached further down by selecting an item that leads to them.
    TPhType Type;
    TPhPage Page;
  } types[] = {{ptTime, ppDateTime}, {ptPath, ppPath},   {ptMail, ppMail},         {ptPreEx, ppPreExec},
               {ptPostEx, ppPostExec}, {ptBuLog, ppBuLog}, {ptOtherLog, ppOtherLog}, {ptPortable, ppPortable}};
  for (const auto& t : types) {
    SCOPED_TRACE(t.Type);
    Pick(t.Type, [&](TPlaceHolderDialog& D) {
      EXPECT_EQ(D.ActivePage(), t.Page);
      EXPECT_EQ(D.ClientHeight(), PageHeight(D, t.Page));
    });
  }
  // "Other environment variables", then "Program data".
  EXPECT_EQ(Pick(ptPath, [](TPlaceHolderDialog& D) {
              // Setting the index in code is enough to change the page; no click is simulated, and
              // the new page and height can be checked right away.
              D.PaPlaceHolderRG->SetItemIndex(9);
              EXPECT_EQ(D.ActivePage(), ppSystem);
              EXPECT_EQ(D.ClientHeight(), PageHeight(D, ppSystem));
              D.SyPlaceholderRG->SetItemIndex(8);
              D.btOk->Click();
            }),
            L"%programdata%");
  // Before-program page: "Password"; item 0 leads to the date page.
  EXPECT_EQ(Pick(ptPreEx, [](TPlaceHolderDialog& D) {
              // The page opens on item 1, because item 0 is the one that leads to the date page.
              EXPECT_EQ(D.PreExPlaceHolderRG->ItemIndex(), 1);
              D.PreExPlaceHolderRG->SetItemIndex(8);
              D.btOk->Click();
            }),
            L"%password%");
  EXPECT_EQ(Pick(ptPostEx, [](TPlaceHolderDialog& D) {
              D.PostExPlaceholderRG->SetItemIndex(0);
              EXPECT_EQ(D.ActivePage(), ppDateTime);
              // Arriving through a leading item selects item 0 of the new page, so an immediate OK
              // already gives "%date%".
              EXPECT_EQ(D.DaPlaceHolderRG->ItemIndex(), 0);
              D.btOk->Click();
            }),
            L"%date%");
  // Date "Other" to time, time "Other" back to date.
  EXPECT_EQ(Pick(ptTime, [](TPlaceHolderDialog& D) {
              D.DaPlaceHolderRG->SetItemIndex(12);
              EXPECT_EQ(D.ActivePage(), ppTime);
              EXPECT_EQ(D.TmPlaceHolderRG->ItemIndex(), 0);
              EXPECT_FALSE(D.reCycle->Visible());
              EXPECT_EQ(D.ClientHeight(), PageHeight(D, ppTime));
              D.TmPlaceHolderRG->SetItemIndex(11);
              EXPECT_EQ(D.ActivePage(), ppDateTime);
              // Coming back does not restore item 12, which was selected when the page was left;
              // it starts at 0 again.
              EXPECT_EQ(D.DaPlaceHolderRG->ItemIndex(), 0);
              D.DaPlaceHolderRG->SetItemIndex(6);
              D.btOk->Click();
            }),
            L"%week%");
  // The mail page names the action.
  Pick(ptMail, [](TPlaceHolderDialog& D) { EXPECT_EQ(D.MaPlaceHolderRG->Caption(), L"Placeholder for Subject"); },
       TPoint(-1, -1), L"Subject");
}

TEST(PlaceHolderDialog, AlternatingCounters) {
  EXPECT_EQ(Pick(ptTime, [](TPlaceHolderDialog& D) {
              D.DaPlaceHolderRG->SetItemIndex(12);
              D.TmPlaceHolderRG->SetItemIndex(4);  // weeks
              ASSERT_TRUE(D.reCycle->Visible());
              // The edit has to line up with item 4. The group's height is split into 13 shares,
              // one more than its 12 items, and the edit starts 5 pixels above the end of the
              // fifth share: a height of 260 gives 5 * 20 - 5 = 95.
              const int top = static_cast<int>(std::lround(5 * D.TmPlaceHolderRG->Height() / 13.0 - 5));
              EXPECT_EQ(D.reCycle->Top(), top);
              EXPECT_EQ(D.udCycle->Max(), 53);
              D.reCycle->SetText(L"4");
              D.btOk->Click();
            }),
            L"%w#4%");
  // 2..53 for weeks: a number outside is reported as a range edit does and
  // keeps the picker open; no number leaves the up-down's value.
  const struct {
    // 1 and 60 lie on either side of the range and 53 is its inclusive upper end. The eleven-digit
    // number does not fit in 32 bits and must still be reported as out of range. "x" is no number,
    // so the up-down's 2 is used.
    const wchar_t* Typed;
    const wchar_t* Result;
    const wchar_t* Error;
  } cases[] = {{L"60", L"", L"Please enter a number from 2 to 53."},
               {L"1", L"", L"Please enter a number from 2 to 53."},
               {L"99999999999", L"", L"Please enter a number from 2 to 53."},
               {L"53", L"%w#53%", nullptr},
               {L"x", L"%w#2%", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.Typed)));
    // Created anew for each case and before the dialog runs, so the reports counted below belong
    // to this case alone.
    testsupport::TRecorder boxes;
    bool open = false;
    EXPECT_EQ(Pick(ptTime, [&](TPlaceHolderDialog& D) {
                D.DaPlaceHolderRG->SetItemIndex(12);
                D.TmPlaceHolderRG->SetItemIndex(4);
                D.reCycle->SetText(c.Typed);
                D.btOk->Click();
                // Has to be read inside the callback: afterwards Pick turns mrNone into mrCancel,
                // and a refused OK could no longer be told from a cancelled dialog.
                open = D.ModalResult == mrNone;
              }),
              c.Result);
    EXPECT_EQ(open, c.Error != nullptr);
    if (!c.Error) {
      EXPECT_TRUE(boxes.Reports.empty());
      continue;
    }
    ASSERT_EQ(boxes.Reports.size(), 1u);
    EXPECT_EQ(boxes.Reports[0].Kind, mdtError);
    EXPECT_EQ(boxes.Reports[0].Text, c.Error);
  }
  // Days go to 366; other items hide the edit.
  Pick(ptTime, [](TPlaceHolderDialog& D) {
    D.DaPlaceHolderRG->SetItemIndex(12);
    D.TmPlaceHolderRG->SetItemIndex(3);
    EXPECT_EQ(D.udCycle->Max(), 366);
    // Item 7 is "%username%", which takes no number, so the edit disappears again.
    D.TmPlaceHolderRG->SetItemIndex(7);
    EXPECT_FALSE(D.reCycle->Visible());
  });
}

TEST(PlaceHolderDialog, NothingChosenGivesNothing) {
  // The path page opens without a selection, unlike the pages reached by switching.
  EXPECT_EQ(Pick(ptPath, [](TPlaceHolderDialog& D) { D.btOk->Click(); }), L"") << "OK without a choice";
  EXPECT_EQ(Pick(ptPath, [](TPlaceHolderDialog& D) {
              D.PaPlaceHolderRG->SetItemIndex(2);
              D.btCancel->Click();
            }),
            L"");
}

TEST(PlaceHolderDialog, Placement) {
  // Without a position, that is with TPoint(-1, -1), the dialog is centred in the work area, which
  // leaves out the taskbar. The tolerance of 1 allows for halving odd sizes.
  Pick(ptMail, [](TPlaceHolderDialog& D) {
    const TRect work = Screen->PrimaryMonitor().WorkareaRect;
    EXPECT_NEAR(D.Left() + D.Width() / 2, work.Left + work.Width() / 2, 1);
    EXPECT_NEAR(D.Top() + D.Height() / 2, work.Top + work.Height() / 2, 1);
  });
  Pick(ptMail, [](TPlaceHolderDialog& D) {
    EXPECT_EQ(D.Left(), 40);
    EXPECT_EQ(D.Top(), 50);
  }, TPoint(40, 50));
}

TEST(PlaceHolderDialog, Screenshots) {
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    // Filled inside the callback and used after Pick has returned, when the dialog is no longer
    // showing.
    uint32_t background = 0;
    Pick(ptTime, [&](TPlaceHolderDialog& D) {
      // Selects the weeks counter so that the edit and its up-down are visible in the picture.
      D.DaPlaceHolderRG->SetItemIndex(12);
      D.TmPlaceHolderRG->SetItemIndex(4);
      // The cycle's edit sits on the row of the chosen counter item.
      testsupport::TDesignedOverlaps cycle;
      for (int i = 0; i < D.TmPlaceHolderRG->Count(); ++i) {
        // Each button is paired with both controls, so the list holds whichever row they sit on.
        cycle.push_back({D.TmPlaceHolderRG->Button(i), D.reCycle});
        cycle.push_back({D.TmPlaceHolderRG->Button(i), D.udCycle});
      }
      const auto shot = testsupport::SaveSnapshot(D, dark ? L"placeholder-dark" : L"placeholder-light", cycle);
      EXPECT_FALSE(shot.File.empty());
      background = shot.Picture.Dominant();
      testsupport::ExpectControlsDrawn(shot, D, D, background);

    });
    testsupport::ExpectStyleBackground(background, dark);
    // The dialog of every kind shows its items in full.
    for (TPhType pt : {ptTime, ptPath, ptMail, ptPreEx, ptPostEx, ptBuLog, ptOtherLog, ptPortable}) {
      SCOPED_TRACE(pt);
      Pick(pt, [](TPlaceHolderDialog& D) { testsupport::ExpectLayout(D); });
    }
  }
  // The style applies to the whole application, so tests that run later in the same process would
  // otherwise start out dark.
  ApplyDarkStyle(false);
}

}  // namespace
