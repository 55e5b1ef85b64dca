// The creation helpers: labelled controls and the OK / Cancel / Help row.
#include "platform/forms/FormBuilder.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

class TBuiltDialog : public TForm {
 public:
  explicit TBuiltDialog(bool WithHelp) {
    SetClientSize(320, 200);
    const TLabeled<TEdit> name = AddLabeled<TEdit>(this, L"&Name:", Bounds(10, 30, 200, 21));
    lbName = name.Label;
    edName = name.Control;
    const TLabeled<TComboBox> mode =
        AddLabeledLeft<TComboBox>(this, L"&Mode:", 10, Bounds(90, 70, 120, 21), csDropDownList);
    lbMode = mode.Label;
    cbMode = mode.Control;
    Buttons = AddDialogButtons(this, WithHelp);
  }
  TLabel* lbName;
  TEdit* edName;
  TLabel* lbMode;
  TComboBox* cbMode;
  TDialogButtons Buttons;
};

// Posts a key press to a control and lets the message loop handle it.
void PressKey(TControl* Target, WORD Key) {
  PostMessageW(Target->Handle(), WM_KEYDOWN, Key, 1);
  PostMessageW(Target->Handle(), WM_KEYUP, Key, 0xC0000001);
  Application->ProcessMessages();
}

// Alt+Letter on a form. The form comes to the front first: a window of
// another test program may have taken the activation (and the focus).
void PressAlt(TForm& Form, wchar_t Letter) {
  Form.BringToFront();
  PostMessageW(Form.Handle(), WM_SYSCHAR, Letter, 0x20000001);
  Application->ProcessMessages();
}

}  // namespace

TEST(FormBuilder, LabelsSitBesideTheirControls) {
  auto f = MakeForm<TBuiltDialog>(false);
  EXPECT_EQ(f->edName->BoundsRect(), Bounds(10, 30, 200, 21));
  EXPECT_EQ(f->lbName->Left(), 10);
  EXPECT_EQ(f->lbName->Top() + f->lbName->Height(), 30 - LabelSpacing);
  EXPECT_EQ(f->cbMode->BoundsRect(), Bounds(90, 70, 120, f->cbMode->Height()));
  EXPECT_EQ(f->lbMode->Left(), 10);
  EXPECT_EQ(f->lbMode->Top(), 70 + (f->cbMode->Height() - f->lbMode->Height()) / 2);
  EXPECT_GT(f->lbMode->Height(), 0);
  EXPECT_EQ(f->lbName->FocusControl, f->edName);
  EXPECT_EQ(f->lbMode->FocusControl, f->cbMode);
  // Labels come first in the tab order (screen readers read them first).
  const auto& controls = f->Controls();
  auto at = [&](TControl* C) { return std::find(controls.begin(), controls.end(), C) - controls.begin(); };
  EXPECT_LT(at(f->lbName), at(f->edName));
  EXPECT_LT(at(f->lbMode), at(f->cbMode));
}

TEST(FormBuilder, ButtonRowStaysInTheBottomRightCorner) {
  for (bool help : {false, true}) {
    SCOPED_TRACE(help ? "with help" : "without help");
    auto f = MakeForm<TBuiltDialog>(help);
    const TDialogButtons& b = f->Buttons;
    ASSERT_EQ(b.Help != nullptr, help);
    EXPECT_EQ(b.Ok->Caption(), L"OK");
    EXPECT_EQ(b.Cancel->Caption(), L"Cancel");
    std::vector<TButton*> row{b.Ok, b.Cancel};
    if (help) row.push_back(b.Help);
    for (TSize client : {TSize{320, 200}, TSize{450, 260}, TSize{300, 180}}) {
      f->SetClientSize(client.cx, client.cy);
      int right = client.cx - ButtonRowMargin;
      for (auto it = row.rbegin(); it != row.rend(); ++it) {
        const int bottom = client.cy - ButtonRowMargin;
        EXPECT_EQ((*it)->BoundsRect(), TRect(right - 75, bottom - 25, right, bottom))
            << (*it)->Caption() << " at " << client.cx << "x" << client.cy;
        right -= 75 + ButtonRowGap;
      }
      // The fields keep their place.
      EXPECT_EQ(f->edName->BoundsRect(), Bounds(10, 30, 200, 21));
    }
  }
}

TEST(FormBuilder, EnterAndEscAnswerWithTheModalResult) {
  auto f = MakeForm<TBuiltDialog>(true);
  int helpClicks = 0;
  f->Buttons.Help->OnClick = [&](TObject*) { ++helpClicks; };
  EXPECT_EQ(f->DefaultButton(), f->Buttons.Ok);
  EXPECT_EQ(f->CancelButton(), f->Buttons.Cancel);
  PushModalHandler([](TForm& F) { PressKey(static_cast<TBuiltDialog&>(F).edName, VK_RETURN); });
  EXPECT_EQ(f->ShowModal(), mrOk);
  PushModalHandler([](TForm& F) { PressKey(static_cast<TBuiltDialog&>(F).cbMode, VK_ESCAPE); });
  EXPECT_EQ(f->ShowModal(), mrCancel);
  // Help keeps the dialog open (Enter on a button is that button).
  PushModalHandler([&helpClicks](TForm& F) {
    auto& d = static_cast<TBuiltDialog&>(F);
    PressKey(d.Buttons.Help, VK_RETURN);
    EXPECT_EQ(helpClicks, 1);
    EXPECT_EQ(F.ModalResult, mrNone);
    EXPECT_TRUE(F.Showing());
    PressKey(d.edName, VK_ESCAPE);
  });
  EXPECT_EQ(f->ShowModal(), mrCancel);
  EXPECT_EQ(helpClicks, 1);
}

TEST(FormBuilder, TheLabelsLetterFocusesItsControl) {
  auto f = MakeForm<TBuiltDialog>(true);
  const struct {
    wchar_t Letter;
    TControl* Focused;
  } cases[] = {{L'n', f->edName}, {L'M', f->cbMode}, {L'N', f->edName}};
  // What took the focus (it may not keep it: a window of another test
  // program may take the activation at any time).
  TControl* entered = nullptr;
  for (TControl* control : {static_cast<TControl*>(f->edName), static_cast<TControl*>(f->cbMode)})
    control->OnEnter = [&entered](TObject* Sender) { entered = static_cast<TControl*>(Sender); };
  f->Show();
  f->Buttons.Ok->SetFocus();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.Letter)));
    entered = nullptr;
    PressAlt(*f, c.Letter);
    EXPECT_EQ(entered, c.Focused);
  }
  // Alt+H is the Help button's own letter: it clicks it.
  int helpClicks = 0;
  f->Buttons.Help->OnClick = [&](TObject*) { ++helpClicks; };
  PressAlt(*f, L'h');
  EXPECT_EQ(helpClicks, 1);
  f->Hide();
}

namespace {

// A T made by Make with Fields, beside a T made plainly and given the same
// fields one by one after its window exists: both must end up alike.
template <class T, class... Args>
void ExpectMadeAsIfSetAfter(TForm& Form, const TControlArgs& Fields, Args... A) {
  T* made = Make<T>(&Form, Fields, A...);
  T* plain = new T(&Form, A...);
  if (!Fields.Caption.empty()) plain->SetCaption(Fields.Caption);
  const TRect& b = Fields.Bounds;
  plain->SetBounds(b.Left, b.Top, b.Width() > 0 ? b.Width() : plain->Width(),
                   b.Height() > 0 ? b.Height() : plain->Height());
  plain->SetVisible(Fields.Visible);
  plain->SetEnabled(Fields.Enabled);
  EXPECT_EQ(made->BoundsRect(), plain->BoundsRect());
  EXPECT_EQ(made->Caption(), plain->Caption());
  EXPECT_EQ(made->Visible(), plain->Visible());
  EXPECT_EQ(made->Enabled(), plain->Enabled());
  EXPECT_EQ(made->Font().Handle(), plain->Font().Handle());
  EXPECT_EQ(made->Perform(WM_GETFONT), plain->Perform(WM_GETFONT));
}

}  // namespace

// Make creates the windows of some kinds at their place with their text; the
// control must be the one that setting its fields after creation gives.
TEST(FormBuilder, MakeGivesWhatSettingTheFieldsAfterCreationGives) {
  TForm form;
  form.SetClientSize(400, 300);
  {
    SCOPED_TRACE("labels: sized to their caption unless a size is given");
    ExpectMadeAsIfSetAfter<TLabel>(form, {.Caption = L"&Directories to watch", .Bounds = Bounds(8, 8, 0, 0)});
    ExpectMadeAsIfSetAfter<TLabel>(form, {.Caption = L"Destination:", .Bounds = Bounds(8, 30, 250, 15)});
    ExpectMadeAsIfSetAfter<TLabel>(form, {.Caption = L"Retain versions:", .Bounds = Bounds(8, 50, 0, 30)});
    ExpectMadeAsIfSetAfter<TLabel>(form, {.Bounds = Bounds(8, 70, 200, 15)});
    ExpectMadeAsIfSetAfter<TLabel>(form, {.Bounds = Bounds(8, 90, 0, 0)});
  }
  {
    SCOPED_TRACE("buttons, check boxes, boxes: their own size unless one is given");
    ExpectMadeAsIfSetAfter<TButton>(form, {.Caption = L"Add", .Bounds = Bounds(8, 120, 0, 0)});
    ExpectMadeAsIfSetAfter<TBitBtn>(form, {.Caption = L"Quit", .Bounds = Bounds(90, 120, 100, 25),
                                           .Visible = false, .Enabled = false});
    ExpectMadeAsIfSetAfter<TCheckBox>(form, {.Caption = L"Write log", .Bounds = Bounds(8, 150, 150, 19)});
    ExpectMadeAsIfSetAfter<TGroupBox>(form, {.Caption = L"Next backup", .Bounds = Bounds(200, 8, 190, 74)});
    ExpectMadeAsIfSetAfter<TPanel>(form, {.Bounds = Bounds(200, 90, 0, 0)});
  }
  {
    SCOPED_TRACE("edits and lists: an edit's text is set as ever (OnChange)");
    ExpectMadeAsIfSetAfter<TEdit>(form, {.Caption = L"C:\\Backup", .Bounds = Bounds(8, 180, 180, 21)});
    ExpectMadeAsIfSetAfter<TMemo>(form, {.Bounds = Bounds(8, 210, 180, 60)});
    ExpectMadeAsIfSetAfter<TListBox>(form, {.Bounds = Bounds(200, 180, 190, 50)});
    ExpectMadeAsIfSetAfter<TComboBox>(form, {.Bounds = Bounds(200, 240, 84, 21)}, csOwnerDrawFixed);
    ExpectMadeAsIfSetAfter<TComboBox>(form, {.Bounds = Bounds(290, 240, 0, 0)}, csDropDownList);
  }
  // The place was for the made control alone: one made after it is at its
  // default place, and a control made inside another takes none.
  auto* plain = new TButton(&form);
  EXPECT_EQ(plain->BoundsRect(), Bounds(0, 0, 75, 25));
  EXPECT_EQ(plain->Caption(), L"");
  auto* box = new TGroupBox(&form);
  TButton* inner = nullptr;
  {
    const TPlaceAtCreation place(&form, Bounds(10, 10, 50, 20), L"Outer");
    inner = new TButton(box);
  }
  EXPECT_EQ(inner->BoundsRect(), Bounds(0, 0, 75, 25));
  EXPECT_EQ(inner->Caption(), L"");
}
