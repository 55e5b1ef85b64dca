// Forms built in code: translation of their texts, and screenshots of a form
// with every control kind in the light and the dark style.
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/FormBuilder.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/tests/Snapshot.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/ScopedHook.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Builds two forms in code, one with many kinds of control and one whose pages are made late, and
// checks how they are translated, scaled and painted; a last test answers a file dialog through a
// hook. The constructors store English texts and name a text domain, and the German shows once
// MakeForm has run inside InGerman, so the catalogue must be bound before that. A page made later
// needs German switched on again while it is made. Language, domain binding and style are state
// the tests share, so those that change them set them back at the end.
class TSampleForm : public TForm {
 public:
  TSampleForm() {
    TextDomain = L"formtest";
    SetCaption(L"Sample");
    SetClientSize(600, 420);
    auto* menu = new TPopupMenu(this);
    miOpen = new TMenuItem(menu->Items());
    miOpen->SetCaption(L"&Open");
    menu->Items()->Add(miOpen);

    pnTop = new TPanel(this);
    pnTop->SetHeight(34);
    pnTop->SetAlign(alTop);
    pnTop->SetCaption(L"");
    // The button's parent is the panel, so its bounds count from the panel's corner: 4 above, 26
    // high and 4 below fill the panel's height of 34.
    btSave = new TBitBtn(pnTop);
    btSave->SetBounds(4, 4, 90, 26);
    btSave->SetCaption(L"&Save");
    btSave->SetHint(L"Save the file");
    btSave->SetDefault(true);
    auto* cancel = new TButton(pnTop);
    cancel->SetBounds(100, 4, 90, 26);
    cancel->SetCaption(L"Cancel");
    cancel->SetCancel(true);

    leName = new TLabeledEdit(this);
    leName->SetBounds(10, 60, 180, 21);
    leName->EditLabel()->SetCaption(L"Name:");
    // The catalogue has an entry for this text on purpose: an edit's content is the user's data,
    // and a translation of it would show up in the test.
    leName->SetText(L"Daily");
    leName->SetTextHint(L"Task name");
    auto* pwd = new TEdit(this);
    pwd->SetBounds(10, 90, 180, 21);
    pwd->SetPasswordChar(L'*');
    pwd->SetText(L"secret");
    cbCompress = new TCheckBox(this);
    cbCompress->SetBounds(10, 120, 180, 17);
    cbCompress->SetCaption(L"Compress files");
    cbCompress->SetChecked(true);
    auto* rb = new TRadioButton(this);
    rb->SetBounds(10, 142, 180, 17);
    rb->SetCaption(L"Only new files");
    rgMode = new TRadioGroup(this);
    rgMode->SetBounds(10, 165, 180, 80);
    rgMode->SetCaption(L"Mode");
    rgMode->SetItems({L"Full", L"Differential", L"Incremental"});
    // A choice other than the first, made before the items are translated, lets the test see that
    // replacing the item texts keeps the selection.
    rgMode->SetItemIndex(1);
    cbUnit = new TComboBox(this, csDropDownList);
    cbUnit->SetBounds(10, 255, 180, 21);
    cbUnit->Items.Assign(std::vector<std::wstring>{L"seconds", L"minutes", L"hours"});
    cbUnit->SetItemIndex(1);
    auto* pb = new TProgressBar(this);
    pb->SetBounds(10, 285, 180, 16);
    pb->SetPosition(60);
    auto* ed = new TEdit(this);
    ed->SetBounds(10, 310, 60, 21);
    ed->SetText(L"30");
    auto* ud = new TUpDown(this);
    ud->SetBounds(70, 310, 17, 21);
    // The up-down takes an edit that already exists; it starts at x = 10 + 60 = 70, the edit's
    // right edge, with the same top and height.
    ud->SetAssociate(ed);
    auto* dt = new TDateTimePicker(this);
    dt->SetBounds(95, 310, 95, 21);

    auto* gb = new TGroupBox(this);
    gb->SetBounds(200, 45, 390, 130);
    gb->SetCaption(L"Folders");
    auto* lb = new TCheckListBox(gb);
    lb->SetBounds(8, 20, 180, 100);
    for (const wchar_t* s : {L"C:\\Data", L"D:\\Photos", L"E:\\Music"}) lb->Items.Add(s);
    // Items 0 and 2 are set to checked and grayed while item 1 keeps its initial state, so the
    // screenshot shows differing boxes in one list.
    lb->SetChecked(0, true);
    lb->SetState(2, cbGrayed);
    lb->SetItemIndex(1);
    auto* tv = new TTreeView(gb);
    tv->SetBounds(196, 20, 186, 100);
    TTreeNode* root = tv->AddChild(nullptr, L"Phone");
    tv->AddChild(root, L"DCIM");
    tv->AddChild(root, L"Music");
    root->Expand();

    pcPages = new TPageControl(this);
    pcPages->SetBounds(200, 180, 390, 150);
    // The order of creation is the page order: this sheet is the Page(0) whose caption the
    // translation test reads.
    auto* files = new TTabSheet(pcPages);
    files->SetCaption(L"Files");
    auto* log = new TTabSheet(pcPages);
    log->SetCaption(L"Log");
    lvFiles = new TListView(files);
    lvFiles->SetAlign(alClient);
    lvFiles->AddColumn(L"Filename", 150);
    lvFiles->AddColumn(L"Size", 80);
    lvFiles->SetRowSelect(true);
    for (int i = 0; i < 3; ++i) {
      // Gives IMG_0000.jpg with 100 KB up to IMG_0002.jpg with 102 KB; the name fills the first
      // column and the sub-item the second.
      TListItem* it = lvFiles->AddItem(L"IMG_000" + std::to_wstring(i) + L".jpg");
      it->AddSubItem(std::to_wstring(100 + i) + L" KB");
    }
    lvFiles->SetItemIndex(0);
    auto* memo = new TMemo(log);
    memo->SetAlign(alClient);
    memo->SetText(L"line 1\r\nline 2");

    // The bounds are the list's alone. Its label goes above them, so the list starts at 356 to
    // leave room below the edit row, which ends at 310 + 21 = 331.
    auto* lst = AddLabeled<TListBox>(this, L"Backup log:", Bounds(10, 356, 180, 40)).Control;
    lst->Items.Add(L"one");
    lst->Items.Add(L"two");
    auto* sb = new TStatusBar(this);
    sb->AddPanel(200);
    sb->AddPanel(50);
    sb->SetPanelText(0, L" Line: 1 of 2");
  }
  // The constructor sets each of these pointers; they are kept only so that the tests can reach
  // the controls.
  TMenuItem* miOpen;
  TPanel* pnTop;
  TBitBtn* btSave;
  TLabeledEdit* leName;
  TCheckBox* cbCompress;
  TRadioGroup* rgMode;
  TComboBox* cbUnit;
  TPageControl* pcPages;
  TListView* lvFiles;
};

// The German catalogue of the domain "formtest" in Dir\de\LC_MESSAGES,
// bound to the domain.
void BindGermanCatalogue(const testsupport::TempDir& Dir) {
  const std::wstring folder = Dir.Path() + L"\\de\\LC_MESSAGES";
  // CreateDirectoryW makes only the last folder of a path, so the language folder has to exist
  // before the one inside it.
  CreateDirectoryW((Dir.Path() + L"\\de").c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
  // The entry with the empty key is the catalogue's header and declares UTF-8, which is why texts
  // with other letters go through WideToUtf8. A key must equal the form's text exactly, ampersand
  // included; the translation may put the ampersand before another letter, as in the entry for
  // &Open.
  testsupport::WriteBytes(folder + L"\\formtest.mo",
                          testsupport::BuildMo({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                   {"&Save", "&Speichern"},
                                   {"Save the file", "Datei speichern"},
                                   {"Name:", "Name (neu):"},
                                   {"Task name", "Aufgabe"},
                                   {"Compress files", "Dateien komprimieren"},
                                   {"Differential", WideToUtf8(L"Differenziell")},
                                   {"minutes", "Minuten"},
                                   {"Filename", "Dateiname"},
                                   {"Files", "Dateien"},
                                   {"&Open", WideToUtf8(L"\u00D6&ffnen")},
                                   {"Daily", "must not be used"}}));
  BindTextDomain(L"formtest", Dir.Path());
}

// Runs Fn with German as the language, then with the one before.
void InGerman(const std::function<void()>& Fn) {
  // Must be read before the switch, or there would be nothing to go back to. Texts compared after
  // the return are therefore read under the earlier language and are German only because the
  // controls hold them.
  const std::wstring language = GetCurrentLanguage();
  UseLanguage(L"de");
  Fn();
  UseLanguage(language);
}

TEST(FormsBuild, TextsAreTranslatedOnceInTheFormsDomain) {
  testsupport::TempDir dir;
  BindGermanCatalogue(dir);
  // Declared outside the lambda so that the form outlives the German section.
  TFormPtr<TSampleForm> f;
  InGerman([&f] { f = MakeForm<TSampleForm>(); });
  EXPECT_EQ(f->btSave->Caption(), L"&Speichern");
  EXPECT_EQ(f->btSave->Hint(), L"Datei speichern");
  EXPECT_EQ(f->leName->EditLabel()->Caption(), L"Name (neu):");
  EXPECT_EQ(f->leName->TextHint(), L"Aufgabe");
  EXPECT_EQ(f->leName->Text(), L"Daily");  // data, not a text of the form
  EXPECT_EQ(f->cbCompress->Caption(), L"Dateien komprimieren");
  EXPECT_EQ(f->rgMode->Item(1), L"Differenziell");
  EXPECT_EQ(f->rgMode->ItemIndex(), 1);
  EXPECT_EQ(f->cbUnit->Items[1], L"Minuten");
  EXPECT_EQ(f->cbUnit->ItemIndex(), 1);
  EXPECT_EQ(f->lvFiles->ColumnCaption(0), L"Dateiname");
  EXPECT_EQ(f->pcPages->Page(0)->Caption(), L"Dateien");
  EXPECT_EQ(f->miOpen->Caption(), L"\u00D6&ffnen");
  // The catalogue has no entry for this caption, so it has to come through unchanged.
  EXPECT_EQ(f->Caption(), L"Sample");
  // Once only: a second AfterConstruction changes nothing.
  f->AfterConstruction();
  EXPECT_EQ(f->btSave->Caption(), L"&Speichern");
  // The binding outlasts the test while the temporary folder does not, so the domain is bound anew
  // before dir goes out of scope.
  BindTextDomain(L"formtest", L"");
}

// Two pages of the same controls, each made when it first shows: the first
// (active) one while the form is constructed, the second later.
class TLatePagesForm : public TForm {
 public:
  TLatePagesForm() {
    TextDomain = L"formtest";
    SetClientSize(400, 300);
    pcPages = new TPageControl(this);
    pcPages->SetBounds(10, 10, 380, 280);
    for (int i = 0; i < 2; ++i) {
      auto* sheet = new TTabSheet(pcPages);
      sheet->SetCaption(L"Files");
      Sheets[i] = sheet;
      // The first function makes the controls, the second runs when they are complete. Both
      // capture by value, because for the second page they run long after the loop variables and
      // the constructor are gone.
      sheet->BuildOnShow(
          [this, i, sheet] {
            MadeAtPpi[i] = PixelsPerInch();
            Check[i] = new TCheckBox(sheet);
            Check[i]->SetBounds(10, 12, 150, 19);
            Check[i]->SetCaption(L"Compress files");
            Button[i] = new TButton(sheet);
            Button[i]->SetBounds(170, 40, 90, 26);
            Button[i]->SetCaption(L"&Save");
            Button[i]->SetHint(L"Save the file");
          },
          [this, i] { BuiltWidth[i] = Button[i]->Width(); });
    }
  }
  // The null and zero initial values mean "not made yet" or "not called", and the test relies on
  // them for the second page's check box and the first page's width.
  TPageControl* pcPages;
  TTabSheet* Sheets[2] = {};
  TCheckBox* Check[2] = {};
  TButton* Button[2] = {};
  int BuiltWidth[2] = {};
  int MadeAtPpi[2] = {};
};

TEST(FormsBuild, APageBuiltWhenItFirstShowsComesOutAsOneBuiltWithTheForm) {
  testsupport::TempDir dir;
  BindGermanCatalogue(dir);
  TFormPtr<TLatePagesForm> f;
  InGerman([&f] { f = MakeForm<TLatePagesForm>(); });
  // Made at 96 dpi, shown at 144 before the second page first shows.
  f->ScaleForPPI(144);
  EXPECT_TRUE(f->Sheets[0]->IsBuilt());
  EXPECT_FALSE(f->Sheets[1]->IsBuilt());
  EXPECT_EQ(f->Check[1], nullptr);
  // Asks Windows itself for a child window, so a control made early but not recorded in the arrays
  // would be noticed too.
  EXPECT_EQ(GetWindow(f->Sheets[1]->Handle(), GW_CHILD), nullptr);

  // The late page's texts are translated when it is made, not when the form was, so German has to
  // be the language again during this call.
  InGerman([&f] { f->pcPages->SetActivePage(f->Sheets[1]); });
  ASSERT_TRUE(f->Sheets[1]->IsBuilt());
  ASSERT_NE(f->Check[1], nullptr);
  for (auto [early, late] : {std::pair<TControl*, TControl*>{f->Check[0], f->Check[1]},
                             std::pair<TControl*, TControl*>{f->Button[0], f->Button[1]}}) {
    SCOPED_TRACE(WideToUtf8(early->Caption()));
    EXPECT_EQ(late->Caption(), early->Caption());
    EXPECT_EQ(late->Hint(), early->Hint());
    const TRect a = early->BoundsRect(), b = late->BoundsRect();
    EXPECT_EQ(std::tuple(b.Left, b.Top, b.Width(), b.Height()), std::tuple(a.Left, a.Top, a.Width(), a.Height()));
    EXPECT_EQ(late->Font().Height, early->Font().Height);
    // Compares the raw window styles, which catches differences the properties above do not show.
    // The visible bit in them is the control's own and does not depend on whether its page is
    // showing.
    EXPECT_EQ(GetWindowLongPtrW(late->Handle(), GWL_STYLE), GetWindowLongPtrW(early->Handle(), GWL_STYLE));
  }
  EXPECT_EQ(f->Check[1]->Caption(), L"Dateien komprimieren");
  EXPECT_EQ(f->Button[1]->Hint(), L"Datei speichern");
  // 90 * 144 / 96 = 135: the width given in the constructor, scaled exactly once.
  EXPECT_EQ(f->Button[1]->Width(), MulDiv(90, 144, 96));
  // Controls that size themselves by the form's resolution are made at the
  // one their bounds are given in.
  EXPECT_EQ(f->MadeAtPpi[1], 96);
  EXPECT_EQ(f->PixelsPerInch(), 144);
  // Built runs once the controls are complete (scaled), not for a page made
  // before the form was (the form fills that one); a second show makes
  // nothing again.
  EXPECT_EQ(f->BuiltWidth[1], f->Button[1]->Width());
  EXPECT_EQ(f->BuiltWidth[0], 0);
  TCheckBox* made = f->Check[1];
  f->pcPages->SetActivePage(f->Sheets[0]);
  f->pcPages->SetActivePage(f->Sheets[1]);
  EXPECT_EQ(f->Check[1], made);
  // The check box and the button; making the page again would have left four controls here.
  EXPECT_EQ(f->Sheets[1]->Controls().size(), 2u);
  BindTextDomain(L"formtest", L"");
}

TEST(FormsBuild, ScreenshotsLightAndDark) {
  for (const wchar_t* style : {L"Windows", L"Windows10 Dark"}) {
    // The style is set before the form is made, so each form is created and painted wholly under
    // the style being tested.
    ASSERT_TRUE(TStyleManager::TrySetStyle(style));
    const bool dark = StyleServices().Dark;
    auto f = MakeForm<TSampleForm>();
    f->SetBounds(20, 20, f->Width(), f->Height());
    f->Show();
    // The file name follows the style's own Dark flag, so the two runs write separate pictures.
    const testsupport::TSnapshot shot = testsupport::SaveSnapshot(*f, dark ? L"controls-dark" : L"controls-light");
    EXPECT_FALSE(shot.File.empty());
    // These two stop the test, since the most frequent colour of an empty or unpainted picture
    // would say nothing about the background.
    ASSERT_FALSE(shot.Picture.Empty()) << "no picture of the form";
    ASSERT_FALSE(shot.Picture.SingleColour()) << "the form never painted";
    // The form's own background is what most of the picture shows.
    const uint32_t background = shot.Picture.Dominant();
    testsupport::ExpectStyleBackground(background, dark);
    testsupport::ExpectControlsDrawn(shot, *f, *f, background);
    f->Hide();
  }
  // The style applies beyond this form, so later tests get the light one back.
  TStyleManager::TrySetStyle(L"Windows");
}

TEST(FormsBuild, CommonDialogsAnswerThroughTheHook) {
  auto f = MakeForm<TForm>();
  auto* open = new TOpenDialog(f.get());
  open->Options |= ofAllowMultiSelect;
  // While hook is in scope, Execute calls this function instead of waiting for a user. It receives
  // the base class, and the cast to a reference throws if another kind of dialog arrives.
  testsupport::TScopedHook hook(TCommonDialog::ExecuteHook, [](TCommonDialog& D) {
    auto& o = dynamic_cast<TOpenDialog&>(D);
    o.Files = {L"C:\\a.log", L"C:\\b.log"};
    // Files is filled first because FileName takes its first entry; the returned true is what
    // Execute reports as the user's OK.
    o.FileName = o.Files[0];
    return true;
  });
  EXPECT_TRUE(open->Execute());
  EXPECT_EQ(open->Files.size(), 2u);
}

}  // namespace
