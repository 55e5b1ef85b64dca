// The layout check over every shared dialog, in every case of
// ForEachLayoutCase (96 and 144 dpi, light and dark, English and German),
// in each state a user meets where controls appear or disappear. The
// dialogs run through their own Execute; the check runs once they show.
#include "platform/rtl/Win.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/CharTableDlg.h"
#include "foundation/ui/EditHistListDlg.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/ListSelectDlg.h"
#include "foundation/ui/MemoDlg.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/PasswordDlg.h"
#include "foundation/ui/PlaceHolderDlg.h"
#include "foundation/ui/SelectDlg.h"
#include "foundation/ui/SelectListDlg.h"
#include "foundation/ui/ShellDirDlg.h"
#include "foundation/ui/ShowTextDlg.h"
#include "foundation/ui/StatusWin.h"
#include "foundation/ui/tests/LayoutSweep.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/Layout.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

using testsupport::ExpectLayout;
using testsupport::CheckShown;
using testsupport::TLayoutCase;
using testsupport::SweepModal;
using testsupport::TempDir;
using testsupport::TScopedHook;

const std::wstring LongLine =
    L"The backup of the folder \"C:\\Users\\Public\\Documents\\Projects\" could not be completed";
// Built from LongLine, which has to stay above it: within one file such constants are initialized
// in the order of their definition.
const std::wstring ManyLines = L"First line\r\n" + LongLine + L"\r\nThird line\r\nFourth line";

TEST(LayoutSweep, MessageBoxesAndChoices) {
  // The boxes take their button captions from the resource domains the
  // programs register at start.
  AddDomainForResourceString(RuntimeTextDomain);
  AddDomainForResourceString(L"Units");
  testsupport::ForEachLayoutCase([](const TLayoutCase& c) {
    for (TMsgDialogType type : {mdtInformation, mdtWarning, mdtError, mdtConfirm, mdtConfirmError, mdtConfirmRetry,
                                mdtConfirmCancel, mdtConfirmYesNo, mdtCustom})
      for (const std::wstring& text : {std::wstring(L"Done."), ManyLines}) {
        // Names the text by its length, which is enough to tell the two apart: "Done." shows as 5
        // characters.
        SCOPED_TRACE(testing::Message() << "box type " << type << ", " << text.size() << " characters");
        // Every combination gets a dialog of its own, so nothing set by one box type can carry
        // over into the next.
        SweepModal<TShowMsgDialog>(
            c, [&](TShowMsgDialog& D) { D.Execute(TPoint(40, 40), L"Title|" + text, 0, type, mbYes, dmActiveForm); },
            [&](TShowMsgDialog& D) {
              ExpectLayout(D);
              // The German catalogue is really active.
              if (c.German && type == mdtInformation) EXPECT_EQ(D.btClose->Caption(), L"&Schließen");
            });
      }
    // Cancel alone, then one to four answers, with and without the check box.
    for (int n = 0; n <= 4; ++n)
      for (const std::wstring& option : {std::wstring(), std::wstring(L"Do not ask again")}) {
        // The option is converted because the trace message is a narrow stream.
        SCOPED_TRACE(testing::Message() << n << " answers, option \"" << WideToUtf8(option) << "\"");
        TButtonArray answers;
        // With n at 0 the array stays empty, which is the case with Cancel alone.
        for (int i = 0; i < n; ++i) answers.push_back(L"Answer " + std::to_wstring(i + 1));
        SweepModal<TSelectDialog>(
            c,
            [&](TSelectDialog& D) {
              // The length of the question goes with the number of answers: 0 and 1 use the short
              // one, 2 to 4 the four lines. Small and tall dialogs are both met without another
              // loop.
              D.Execute(TPoint(40, 40), L"Choose", n < 2 ? L"Short question?" : ManyLines, mtConfirmation, 0, answers,
                        option, 0, 0, L"");
            },
            CheckShown<TSelectDialog>);
      }
  });
}

TEST(LayoutSweep, ListDialogs) {
  testsupport::ForEachLayoutCase([](const TLayoutCase& c) {
    // Made inside the layout case, so that each resolution and language starts from the same three
    // entries.
    TStringList list;
    for (const wchar_t* s : {L"alpha", L"beta", L"gamma"}) list.Add(s);
    std::wstring text;
    // Choosing only, with the "Prompt" button.
    SweepModal<TSelectFromListDialog>(
        c, [&](TSelectFromListDialog& D) { D.Select(TPoint(40, 40), L"Select", L"Entries:", L"", true, list, text); },
        CheckShown<TSelectFromListDialog>);
    // Editing with every button, the hint and Cancel.
    SweepModal<TSelectFromListDialog>(
        c,
        [&](TSelectFromListDialog& D) {
          // The buttons are combined as flags, so that they all have to find room in one dialog,
          // together with the hint line.
          D.Execute(TPoint(40, 40), L"Edit", L"Entries:", L"Double click edits an entry",
                    soEdit | soOrder | soDelAll | soMulti, 1, tcNone, L"alpha,beta", list, text, true, nullptr);
        },
        CheckShown<TSelectFromListDialog>);
    // Read-only, in two columns.
    SweepModal<TSelectFromListDialog>(
        c, [&](TSelectFromListDialog& D) { D.Show(TPoint(40, 40), L"Show", L"Entries:", L"", 2, list); },
        CheckShown<TSelectFromListDialog>);
    // Four runs, from neither option to both. The list is shared by them, while the index starts
    // at 0 in each.
    testsupport::ForEachOptionPair("delete", "edit", [&](bool del, bool edit) {
      int index = 0;
      SweepModal<TEditHistListDialog>(
          c,
          [&](TEditHistListDialog& D) {
            D.Execute(TPoint(40, 40), L"History", L"Entries:", list, del, edit, index);
          },
          [](TEditHistListDialog& D) {
            ExpectLayout(D);
            // The same showing is also checked at the smallest size, where controls are most
            // likely to run into each other.
            testsupport::ExpectLayoutAtMinimumSize(D);
          });
    });
  });
}

TEST(LayoutSweep, TextAndPasswordDialogs) {
  testsupport::ForEachLayoutCase([](const TLayoutCase& c) {
    testsupport::ForEachOptionPair("table", "history", [&](bool table, bool history) {
      std::wstring text = L"C:\\Data";
      SweepModal<TInputTextDialog>(
          c,
          [&](TInputTextDialog& D) {
            // The entries have to be in the box before Execute shows the dialog. SweepModal has
            // already built and scaled it at this point, so TextFeld exists.
            if (history)
              for (const wchar_t* s : {L"C:\\Data", L"D:\\Backup\\Weekly"}) D.TextFeld->Items.Add(s);
            D.Execute(TPoint(40, 40), L"Folder", L"Folder of the backup:", table, L"", text);
          },
          CheckShown<TInputTextDialog>);
    });
    std::wstring s = L"abc";
    SweepModal<TInputStringDialog>(
        c, [&](TInputStringDialog& D) { D.Execute(TPoint(40, 40), L"Name", L"Name of the task:", s); },
        CheckShown<TInputStringDialog>);
    // Two lines joined by a carriage return and line feed, so that the memo opens with more than
    // one row.
    std::wstring memo = L"first\r\nsecond";
    SweepModal<TMemoDialog>(
        c, [&](TMemoDialog& D) { D.Execute(TPoint(40, 40), L"Lines", L"One entry per line:", memo, false); },
        CheckShown<TMemoDialog>);
    SweepModal<TCharTableDialog>(c, [&](TCharTableDialog& D) { D.Execute(TPoint(40, 40), L""); },
                                 CheckShown<TCharTableDialog>);
    testsupport::ForEachOptionPair("skip", "depth", [&](bool skip, bool enc) {
      // The results are local to one run, so each of the four combinations starts with an empty
      // password and mode 0.
      std::wstring pwd;
      int mode = 0;
      SweepModal<TPasswordDialog>(
          c,
          [&](TPasswordDialog& D) {
            D.Execute(TPoint(40, 40), L"Password", L"Password of the task \"Daily\":", skip, enc, pwd, mode);
          },
          CheckShown<TPasswordDialog>);
    });
  });
}

TEST(LayoutSweep, PlaceHolderPages) {
  testsupport::ForEachLayoutCase([](const TLayoutCase& c) {
    for (TPhType pt : {ptTime, ptPath, ptMail, ptPreEx, ptPostEx, ptBuLog, ptOtherLog, ptPortable}) {
      SCOPED_TRACE(testing::Message() << "type " << pt);
      SweepModal<TPlaceHolderDialog>(c, [&](TPlaceHolderDialog& D) { D.Execute(TPoint(40, 40), pt, L"Subject"); },
                                [&](TPlaceHolderDialog& D) {
                                  ExpectLayout(D);
                                  // The other six types are done after the check of their opening
                                  // page; only these two go on to further pages.
                                  if (pt != ptTime && pt != ptPath) return;
                                  // The pages reached by an item: time (with the cycle of
                                  // a counter beside its row) and system folders.
                                  if (pt == ptPath) {
                                    // Choosing the item in code switches the page as a user's
                                    // choice would. The page is asserted before its layout is
                                    // checked, so a changed order of the items fails here and not
                                    // as a layout error on the wrong page.
                                    D.PaPlaceHolderRG->SetItemIndex(9);
                                    // A failed assertion leaves only this check. SweepModal then
                                    // still cancels the dialog, so the run does not hang.
                                    ASSERT_EQ(D.ActivePage(), ppSystem);
                                    ExpectLayout(D);
                                    return;
                                  }
                                  // Two steps are needed to reach the counter: item 12 opens the
                                  // time page, and item 4 on that page shows the cycle. The layout
                                  // is checked after each, first without any permitted overlap.
                                  D.DaPlaceHolderRG->SetItemIndex(12);
                                  ASSERT_EQ(D.ActivePage(), ppTime);
                                  ExpectLayout(D);
                                  D.TmPlaceHolderRG->SetItemIndex(4);
                                  ASSERT_TRUE(D.reCycle->Showing());
                                  // The cycle's edit sits on the row of the chosen counter item.
                                  testsupport::TDesignedOverlaps cycle;
                                  // Permits the overlap with every button of the group, not just
                                  // that of item 4, for both the edit and its up-down control. The
                                  // check therefore does not depend on which row they sit in.
                                  for (int i = 0; i < D.TmPlaceHolderRG->Count(); ++i) {
                                    cycle.push_back({D.TmPlaceHolderRG->Button(i), D.reCycle});
                                    cycle.push_back({D.TmPlaceHolderRG->Button(i), D.udCycle});
                                  }
                                  // The permitted pairs apply to this state alone; the earlier
                                  // checks on this dialog had none.
                                  ExpectLayout(D, cycle);
                                });
    }
  });
}

TEST(LayoutSweep, StatusWindowAndPopupList) {
  testsupport::ForEachLayoutCase([](const TLayoutCase& c) {
    for (int interval : {0, -1, 5})
      for (bool allowBreak : {false, true}) {
        SCOPED_TRACE(testing::Message() << "interval " << interval << ", cancel " << allowBreak);
        // This window is not modal, so SweepModal does not fit. It is scaled, shown, checked and
        // hidden by hand, with a new one for each combination.
        auto w = MakeForm<TStatusWindow>();
        c.Scale(*w);
        w->ShowStatus(TPoint(40, 40), L"Copying", L"Reading the list of files", allowBreak, interval);
        // The long path is set once the window shows, as it would be while work is running, so the
        // check covers the layout after the text has changed.
        w->SetInfo(L"C:\\Users\\Public\\Documents\\Projects\\Alpha\\Reports\\2026\\December\\summary.txt");
        ASSERT_TRUE(w->Showing());
        ExpectLayout(*w);
        w->Hide();
      }
    auto list = MakeForm<TListSelectDialog>();
    c.Scale(*list);
    for (const wchar_t* s : {L"Western European (Windows)", L"Unicode (UTF-8)", L"OEM United States"}) list->Add(s);
    list->ShowList(TPoint(40, 40), 0);
    // Asserted first, because a layout check on a list that did not open would say nothing about
    // what a user sees.
    ASSERT_TRUE(list->Showing());
    ExpectLayout(*list);
    list->Hide();
  });
}

// Prepares a small directory tree and keeps the shared dialogs from carrying state between tests.
// Those dialogs are freed both before and after a test, so neither an earlier test nor this one
// leaves a size, a scale or a setting behind.
class LayoutSweepWithFiles : public testing::Test {
 protected:
  void SetUp() override {
    FreeChooseDirectoryDialog();
    FreeSharedTextViewer();
    // The shell's folder objects are COM objects, and COM has to be initialized on the thread that
    // uses them.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CreateDirectoryW((Dir / L"Projects").c_str(), nullptr);
    // Two files, so that the file list has something to show when it is switched on.
    for (const wchar_t* f : {L"a.txt", L"b.log"})
      testsupport::WriteBytes(Dir / (std::wstring(L"Projects\\") + f), "some bytes");
  }
  void TearDown() override {
    FreeChooseDirectoryDialog();
    FreeSharedTextViewer();
    // The file name given to the directory dialog outlasts the dialog itself, so it is cleared
    // too. Otherwise a later test could use a path in a directory that is gone.
    SetChooseDirectoryIni(L"", L"");
    // A handler pushed by a test that stopped early would otherwise answer the first dialog of the
    // next test.
    ClearModalHandlers();
  }
  TempDir Dir;
  // Answers each message box with Cancel, so that none waits for a user. It is declared after Dir,
  // so the hook is removed before the directory is.
  TScopedHook BoxHook{SetMsgBoxHook, [](const TMsgBoxCall&) { return mrCancel; }};
};

TEST_F(LayoutSweepWithFiles, DirectoryDialogWithAndWithoutFiles) {
  testsupport::ForEachLayoutCase([&](const TLayoutCase& c) {
    for (bool files : {false, true})
      for (bool home : {false, true}) {
        SCOPED_TRACE(testing::Message() << "files " << files << ", home " << home);
        // The dialog may write its choice back into the path, so each run starts with a fresh one.
        std::wstring path = Dir / L"Projects";
        SweepModal<TShellDirDialog>(
            c,
            [&](TShellDirDialog& D) {
              D.Execute(L"Choose", false, files, true, home ? std::wstring(Dir.Path()) : L"", path);
            },
            [&](TShellDirDialog& D) {
              ExpectLayout(D);
              testsupport::ExpectLayoutAtMinimumSize(D);
              // The history's drop-down and the file list switched by the user.
              D.AddToDirList(Dir.Path());
              // Switches to the opposite of the opening state. Over both values of files this
              // covers showing the list as well as hiding it, each again at the normal and at the
              // smallest size.
              D.cbxFiles->SetChecked(!files);
              ExpectLayout(D);
              testsupport::ExpectLayoutAtMinimumSize(D);
            });
      }
  });
}

// A size saved after a use at 96 dpi reads back at 144 dpi with OK and
// Cancel in full view.
TEST_F(LayoutSweepWithFiles, DirectoryDialogSavedAt96ShownAt144) {
  const std::wstring ini = Dir / L"prog.ini";
  SetChooseDirectoryIni(ini, L"Dirs");
  std::wstring path = Dir / L"Projects";
  PushModalHandler([](TForm& F) {
    // Moves the dialog and makes it 20 pixels lower, so that the saved bounds differ from those it
    // was designed with.
    F.SetBounds(30, 40, F.Width(), F.Height() - 20);
    F.ModalResult = mrCancel;
  });
  ChooseDirectoryEx(L"Choose", false, true, true, L"", path);
  // Frees the shared dialog, so that the bounds used below can come only from the ini file.
  FreeChooseDirectoryDialog();
  testsupport::ForEachLayoutCase([&](const TLayoutCase& c) {
    // Only the cases at 144 dpi matter here, since the size was saved at 96.
    if (c.Ppi != 144) return;
    SweepModal<TShellDirDialog>(
        c,
        [&](TShellDirDialog& D) {
          // SweepModal scales the dialog before it runs this, so the saved size meets a dialog
          // already at 144 dpi. Loading has to come before Execute, which shows it.
          D.LoadFromIni(ini, L"Dirs");
          D.Execute(L"Choose", false, true, true, L"", path);
        },
        [](TShellDirDialog& D) {
          ExpectLayout(D);
          for (TButton* b : {D.btbOK, D.btbCancel}) {
            ASSERT_TRUE(b->Showing());
            // Takes the lower right corner of the button through screen coordinates into those of
            // the dialog, which stays right even if the button sits in a panel. The corner lies
            // just past the last pixel, so it may equal the client size: a button from 300 with a
            // width of 100 still fits a width of 400.
            const TPoint corner = D.ScreenToClient(b->ClientToScreen(TPoint(b->Width(), b->Height())));
            EXPECT_LE(corner.X, D.ClientWidth()) << WideToUtf8(b->Caption());
            EXPECT_LE(corner.Y, D.ClientHeight()) << WideToUtf8(b->Caption());
          }
        });
  });
}

TEST_F(LayoutSweepWithFiles, TextViewer) {
  const std::wstring log = Dir / L"run.log";
  // The text holds one line that starts with the section mark and one with the error mark passed
  // to Execute below, so both kinds of search have something to find.
  testsupport::WriteBytes(log, "Velmora - run 1\r\nline\r\n  *** error 1\r\nend\r\n");
  TPrinterSettings prt;
  InitPrinterSettings(prt);
  const TShowDlgButtons all = sbOpen | sbErase | sbPrint | sbSearch | sbSection | sbError | sbFont | sbCodepage;
  testsupport::ForEachLayoutCase([&](const TLayoutCase& c) {
    // The two extremes: no optional button, and all eight options together, which is the widest
    // tool bar.
    for (TShowDlgButtons buttons : {TShowDlgButtons(0), all}) {
      SCOPED_TRACE(testing::Message() << "buttons " << int(buttons.Bits()));
      SweepModal<TShowTextDialog>(
          c,
          [&](TShowTextDialog& D) {
            D.Execute(L"Log", log, L"Previous section", L"Next section", L"Velmora -", L"Previous error",
                      L"Next error", L"  *** ", L"Log files|*.log", TPoint(40, 40), 1, stModal, buttons, prt, 0);
          },
          [](TShowTextDialog& D) {
            // The tool buttons share their borders.
            testsupport::TDesignedOverlaps shared;
            // The buttons are listed in the order in which they stand side by side, because the
            // pairs below are built from neighbours.
            const TControl* row[] = {D.OpenBtn,   D.UpdateBtn,   D.FontBtn,     D.EncBtn,
                                     D.PrintBtn,  D.DeleteBtn,   D.SearchBtn,   D.PrevSectBtn,
                                     D.NextSectBtn, D.PrevErrBtn, D.NextErrBtn, D.EndeBtn};
            // Starts at 1 so that each button is paired with the one before it: twelve buttons
            // give eleven pairs. Only neighbours may touch, so a button that reaches over to the
            // next but one is still reported.
            for (size_t i = 1; i < std::size(row); ++i) shared.push_back({row[i - 1], row[i]});
            ExpectLayout(D, shared);
            // The same pairs are needed again, since the borders are shared at the smallest size
            // as well.
            testsupport::ExpectLayoutAtMinimumSize(D, shared);
          });
    }
  });
}

}  // namespace
