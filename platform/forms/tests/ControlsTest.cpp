// The forms layer: event rules, scaling, layout, modal results, keys, the
// exception boundary and the style switch.
#include "platform/forms/ComCtrls.h"
#include "platform/forms/FormBuilder.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

using testsupport::TScopedHook;

namespace {

// Posts a key press to a window and lets the message loop handle it.
void PressKey(HWND Wnd, WORD Key) {
  PostMessageW(Wnd, WM_KEYDOWN, Key, 1);
  PostMessageW(Wnd, WM_KEYUP, Key, 0xC0000001);
  Application->ProcessMessages();
}

class TTwoButtonForm : public TForm {
 public:
  TTwoButtonForm() {
    SetClientSize(400, 300);
    edName = new TEdit(this);
    edName->SetBounds(10, 10, 200, 21);
    const TDialogButtons buttons = AddDialogButtons(this);
    btOk = buttons.Ok;
    btCancel = buttons.Cancel;
  }
  TEdit* edName;
  TButton* btOk;
  TButton* btCancel;
};

}  // namespace

TEST(FormsEvents, CodeChangesFireTheClassLibraryEvents) {
  auto f = MakeForm<TForm>();
  int checkClicks = 0, radioClicks = 0, groupClicks = 0, editChanges = 0, memoChanges = 0, comboEvents = 0,
      listEvents = 0;
  auto* cb = new TCheckBox(f.get());
  cb->OnClick = [&](TObject*) { ++checkClicks; };
  auto* rb = new TRadioButton(f.get());
  auto* rb2 = new TRadioButton(f.get());
  rb->OnClick = [&](TObject*) { ++radioClicks; };
  auto* rg = new TRadioGroup(f.get());
  rg->SetItems({L"a", L"b", L"c"});
  rg->OnClick = [&](TObject*) { ++groupClicks; };
  auto* ed = new TEdit(f.get());
  ed->OnChange = [&](TObject*) { ++editChanges; };
  auto* me = new TMemo(f.get());
  me->OnChange = [&](TObject*) { ++memoChanges; };
  auto* co = new TComboBox(f.get(), csDropDownList);
  co->Items.Assign(std::vector<std::wstring>{L"x", L"y"});
  co->OnChange = co->OnSelect = co->OnClick = [&](TObject*) { ++comboEvents; };
  auto* lb = new TListBox(f.get());
  lb->Items.Assign(std::vector<std::wstring>{L"x", L"y"});
  lb->OnClick = [&](TObject*) { ++listEvents; };

  cb->SetChecked(true);
  cb->SetChecked(true);  // unchanged: no click
  cb->SetChecked(false);
  EXPECT_EQ(checkClicks, 2);

  rb2->SetChecked(true);
  rb->SetChecked(true);
  EXPECT_TRUE(rb->Checked());
  EXPECT_FALSE(rb2->Checked());
  rb->SetChecked(true);
  EXPECT_EQ(radioClicks, 1);

  rg->SetItemIndex(1);
  rg->SetItemIndex(1);
  rg->SetItemIndex(2);
  EXPECT_EQ(groupClicks, 2);
  EXPECT_TRUE(rg->Button(2)->Checked());
  EXPECT_FALSE(rg->Button(1)->Checked());

  ed->SetText(L"abc");
  ed->SetText(L"abc");
  me->SetText(L"line 1\r\nline 2");
  EXPECT_EQ(editChanges, 1);
  EXPECT_EQ(memoChanges, 1);
  EXPECT_EQ(me->LineCount(), 2);
  EXPECT_EQ(me->Line(1), L"line 2");

  co->SetItemIndex(1);
  lb->SetItemIndex(1);
  EXPECT_EQ(co->ItemIndex(), 1);
  EXPECT_EQ(co->Text(), L"y");
  EXPECT_EQ(lb->ItemIndex(), 1);
  EXPECT_EQ(comboEvents, 0);
  EXPECT_EQ(listEvents, 0);
  Application->ProcessMessages();
  EXPECT_EQ(editChanges, 1);  // no late notification either
}

TEST(FormsEvents, UserClicksFireTheSameEvents) {
  auto f = MakeForm<TForm>();
  int checkClicks = 0, groupClicks = 0, buttonClicks = 0;
  auto* cb = new TCheckBox(f.get());
  cb->OnClick = [&](TObject*) { ++checkClicks; };
  auto* rg = new TRadioGroup(f.get());
  rg->SetItems({L"a", L"b"});
  rg->OnClick = [&](TObject*) { ++groupClicks; };
  auto* bt = new TButton(f.get());
  bt->OnClick = [&](TObject*) { ++buttonClicks; };

  SendMessageW(cb->Handle(), BM_CLICK, 0, 0);
  SendMessageW(rg->Button(1)->Handle(), BM_CLICK, 0, 0);
  SendMessageW(rg->Button(1)->Handle(), BM_CLICK, 0, 0);  // already chosen
  SendMessageW(bt->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(cb->Checked());
  EXPECT_EQ(checkClicks, 1);
  EXPECT_EQ(rg->ItemIndex(), 1);
  EXPECT_EQ(groupClicks, 1);
  EXPECT_EQ(buttonClicks, 1);
}

// A radio group places its buttons from its own size: scaling the form
// places them once, all inside the group, none lost below its frame.
TEST(FormsLayout, RadioGroupButtonsAfterScaling) {
  auto f = MakeForm<TForm>();
  auto* rg = new TRadioGroup(f.get());
  rg->SetBounds(10, 10, 200, 90);
  rg->SetItems({L"a", L"b", L"c"});
  f->ScaleForPPI(144);
  const TRect g = rg->ClientRect();
  for (int i = 0; i < rg->Count(); ++i) {
    const TRect b = rg->Button(i)->BoundsRect();
    EXPECT_LE(b.Bottom, g.Bottom) << i;
    EXPECT_LE(b.Right, g.Right) << i;
    if (i > 0) {
      EXPECT_GE(b.Top, rg->Button(i - 1)->BoundsRect().Bottom) << i;
    }
  }
}

TEST(FormsLayout, ScalingFrom96To144Dpi) {
  auto f = MakeForm<TTwoButtonForm>();
  ASSERT_EQ(f->PixelsPerInch(), 96);  // the test display runs at 96 dpi
  auto* lb = new TListBox(f.get(), lbOwnerDrawFixed);
  lb->SetItemHeight(17);
  f->ScaleForPPI(144);
  EXPECT_EQ(f->PixelsPerInch(), 144);
  EXPECT_EQ(f->ClientWidth(), 600);
  EXPECT_EQ(f->ClientHeight(), 450);
  // Edges scale: 234,267 - 309,292 at 96 dpi.
  EXPECT_EQ(f->btOk->BoundsRect(), TRect(351, 401, 464, 438));
  EXPECT_EQ(f->edName->Font().Height, -17);
  EXPECT_EQ(f->Font().Height, -17);
  // Item heights of owner-drawn lists are the forms' business.
  EXPECT_EQ(lb->ItemHeight(), 17);
  // Back to 96: positions return (rounding aside).
  f->ScaleForPPI(96);
  EXPECT_EQ(f->btOk->BoundsRect(), TRect(234, 267, 309, 292));
  EXPECT_EQ(f->ClientWidth(), 400);
}

TEST(FormsLayout, AnchorsAndAlignFollowTheClientSize) {
  auto f = MakeForm<TTwoButtonForm>();
  f->edName->SetAnchors(akLeft | akTop | akRight);
  auto* centred = new TLabel(f.get());
  centred->SetAutoSize(false);
  centred->SetBounds(100, 100, 50, 20);
  centred->SetAnchors(0);
  auto* top = new TPanel(f.get());
  top->SetHeight(40);
  top->SetAlign(alTop);
  auto* bar = new TStatusBar(f.get());
  auto* rest = new TMemo(f.get());
  rest->SetAlign(alClient);

  f->SetClientSize(500, 400);
  EXPECT_EQ(f->btOk->BoundsRect(), TRect(334, 367, 409, 392));
  EXPECT_EQ(f->btCancel->Left(), 417);
  EXPECT_EQ(f->edName->Width(), 300);
  EXPECT_EQ(f->edName->Left(), 10);
  EXPECT_EQ(centred->BoundsRect(), TRect(150, 150, 200, 170));
  EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 500, 40));
  EXPECT_EQ(bar->Width(), 500);
  EXPECT_EQ(bar->Top() + bar->Height(), 400);
  EXPECT_EQ(rest->BoundsRect(), TRect(0, 40, 500, bar->Top()));
}

// Lines appended past the edit control's own limit (about 30,000
// characters) all show, also after the memo's window was made anew for its
// scroll bars or word wrap.
TEST(FormsMemo, AppendedLinesPastTheEditsLimitAllShow) {
  auto f = MakeForm<TForm>();
  auto* plain = new TMemo(f.get());
  auto* rebuilt = new TMemo(f.get());
  rebuilt->SetScrollBars(ssBoth);
  rebuilt->SetWordWrap(false);
  const std::wstring line(99, L'x');
  for (TMemo* m : {plain, rebuilt}) {
    for (int i = 0; i < 500; ++i) m->AddLine(line + std::to_wstring(i % 10));
    const std::wstring text = m->Text();
    EXPECT_EQ(500u * 100 + 499 * 2, text.size());
    EXPECT_EQ(L"\r\n" + line + L"9", text.substr(text.size() - 102));
  }
}

TEST(FormsModal, DefaultAndCancelButtonsGiveTheModalResult) {
  auto f = MakeForm<TTwoButtonForm>();
  // Enter in the edit: the default button.
  PushModalHandler([](TForm& F) { PressKey(static_cast<TTwoButtonForm&>(F).edName->Handle(), VK_RETURN); });
  EXPECT_EQ(f->ShowModal(), mrOk);
  EXPECT_FALSE(f->Showing());
  // Esc: the cancel button.
  PushModalHandler([](TForm& F) { PressKey(static_cast<TTwoButtonForm&>(F).edName->Handle(), VK_ESCAPE); });
  EXPECT_EQ(f->ShowModal(), mrCancel);
  // The close box answers cancel.
  PushModalHandler([](TForm& F) { PostMessageW(F.Handle(), WM_CLOSE, 0, 0); });
  EXPECT_EQ(f->ShowModal(), mrCancel);
  // A click handler may take the result back; OnCloseQuery may refuse.
  int refusals = 0;
  f->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = ++refusals > 1; };
  PushModalHandler([](TForm& F) {
    auto& t = static_cast<TTwoButtonForm&>(F);
    t.btOk->Click();  // refused by OnCloseQuery
    PostMessageW(t.btCancel->Handle(), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(f->ShowModal(), mrCancel);
  EXPECT_EQ(refusals, 2);
  EXPECT_EQ(PendingModalHandlers(), 0u);
}

TEST(FormsKeys, KeyPreviewSeesKeysFirstAndCanSwallowThem) {
  auto f = MakeForm<TTwoButtonForm>();
  std::vector<std::wstring> order;
  f->KeyPreview = true;
  f->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) {
    order.push_back(L"form");
    if (Key == VK_F11) Key = 0;
  };
  f->edName->OnKeyDown = [&](TObject*, WORD&, TShiftState) { order.push_back(L"edit"); };
  int clicks = 0;
  f->btOk->OnClick = [&](TObject*) { ++clicks; };
  f->Show();
  PressKey(f->edName->Handle(), VK_F11);
  EXPECT_EQ(order, (std::vector<std::wstring>{L"form"}));
  PressKey(f->edName->Handle(), VK_RETURN);
  EXPECT_EQ(order, (std::vector<std::wstring>{L"form", L"form", L"edit"}));
  EXPECT_EQ(clicks, 1);
  f->Hide();
}

// Tab stops only at the checked radio button of a group: the arrow keys
// choose within the group, round its ends, past a disabled button.
TEST(FormsKeys, ArrowKeysChooseWithinARadioGroup) {
  auto f = MakeForm<TTwoButtonForm>();
  auto* panel = new TPanel(f.get());
  panel->SetBounds(10, 40, 200, 100);
  std::vector<TRadioButton*> r;
  for (int i = 0; i < 4; ++i) {
    r.push_back(new TRadioButton(panel));
    r.back()->SetBounds(5, 5 + 22 * i, 150, 20);
  }
  r[2]->SetEnabled(false);
  r[0]->SetChecked(true);
  int clicks = 0;
  r[3]->OnClick = [&](TObject*) { ++clicks; };
  f->Show();
  auto checked = [&] {
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i]->Checked()) return static_cast<int>(i);
    return -1;
  };
  const struct {
    int From;
    WORD Key;
    int Then;
  } cases[] = {{0, VK_DOWN, 1}, {1, VK_RIGHT, 3}, {3, VK_DOWN, 0}, {0, VK_UP, 3}, {3, VK_LEFT, 1}};
  for (const auto& c : cases) {
    ASSERT_EQ(c.From, checked());
    PressKey(r[c.From]->Handle(), c.Key);
    EXPECT_EQ(c.Then, checked()) << "key " << c.Key << " from " << c.From;
  }
  EXPECT_EQ(2, clicks);
  f->Hide();
}

// Tab stops at a page control's tab strip on the way into its page; Ctrl+Tab
// and Ctrl+Shift+Tab turn the pages round the ends as a click on a tab does,
// also from outside the page control.
TEST(FormsFocus, TabReachesThePageTabsAndCtrlTabTurnsPages) {
  auto f = MakeForm<TForm>();
  f->SetClientSize(300, 260);
  auto* before = new TEdit(f.get());
  before->SetBounds(10, 10, 100, 21);
  auto* pc = new TPageControl(f.get());
  pc->SetBounds(10, 40, 280, 150);
  std::vector<TEdit*> inside;
  for (int i = 0; i < 3; ++i) {
    auto* page = new TTabSheet(pc);
    page->SetCaption(L"Page " + std::to_wstring(i));
    inside.push_back(new TEdit(page));
    inside.back()->SetBounds(10, 10, 100, 21);
  }
  auto* after = new TButton(f.get());
  after->SetBounds(10, 210, 75, 25);
  std::vector<int> changes;
  bool allow = true;
  pc->OnChanging = [&](TObject*, bool& Allow) { Allow = allow; };
  pc->OnChange = [&](TObject*) { changes.push_back(pc->ActivePageIndex()); };
  f->Show();
  before->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(before->Focused());
  PressKey(before->Handle(), VK_TAB);
  EXPECT_TRUE(pc->Focused());
  PressKey(pc->Handle(), VK_TAB);
  EXPECT_TRUE(inside[0]->Focused());
  PressKey(inside[0]->Handle(), VK_TAB);
  EXPECT_TRUE(after->Focused());
  {
    testsupport::THeldKeys shift({VK_SHIFT});
    PressKey(after->Handle(), VK_TAB);
    EXPECT_TRUE(inside[0]->Focused());
    PressKey(inside[0]->Handle(), VK_TAB);
    EXPECT_TRUE(pc->Focused());
  }
  inside[0]->SetFocus();
  Application->ProcessMessages();
  {
    testsupport::THeldKeys ctrl({VK_CONTROL});
    // The focus in the page left goes to the tabs.
    PressKey(inside[0]->Handle(), VK_TAB);
    EXPECT_EQ(pc->ActivePageIndex(), 1);
    EXPECT_TRUE(pc->Focused());
    PressKey(pc->Handle(), VK_TAB);
    PressKey(pc->Handle(), VK_TAB);
    EXPECT_EQ(pc->ActivePageIndex(), 0);
    // From outside the page control.
    before->SetFocus();
    Application->ProcessMessages();
    PressKey(before->Handle(), VK_TAB);
    EXPECT_EQ(pc->ActivePageIndex(), 1);
    EXPECT_TRUE(before->Focused());
    // OnChanging may refuse.
    allow = false;
    PressKey(before->Handle(), VK_TAB);
    EXPECT_EQ(pc->ActivePageIndex(), 1);
    allow = true;
  }
  {
    testsupport::THeldKeys ctrlShift({VK_CONTROL, VK_SHIFT});
    PressKey(before->Handle(), VK_TAB);
    PressKey(before->Handle(), VK_TAB);
    EXPECT_EQ(pc->ActivePageIndex(), 2);
  }
  EXPECT_EQ(changes, (std::vector<int>{1, 2, 0, 1, 0, 2}));
  EXPECT_TRUE(inside[2]->Showing());
  EXPECT_FALSE(inside[0]->Showing());
  f->Hide();
}

TEST(FormsBoundary, AnExceptionInAHandlerReachesTheApplication) {
  std::vector<std::wstring> seen;
  TScopedHook handler(Application->OnException, [&](TObject*, const std::exception_ptr& E) {
    try {
      std::rethrow_exception(E);
    } catch (const Exception& ex) {
      seen.push_back(ex.Message);
    }
  });
  auto f = MakeForm<TForm>();
  auto* bt = new TButton(f.get());
  bt->OnClick = [](TObject*) { throw Exception(L"from click"); };
  auto* tm = new TTimer(f.get());
  tm->SetInterval(10);
  tm->OnTimer = [&](TObject*) {
    tm->SetEnabled(false);
    throw Exception(L"from timer");
  };
  SendMessageW(bt->Handle(), BM_CLICK, 0, 0);
  for (int i = 0; i < 200 && seen.size() < 2; ++i) {
    Sleep(5);
    Application->ProcessMessages();
  }
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"from click", L"from timer"}));
}

TEST(FormsStyle, SwitchingRestylesOpenForms) {
  std::vector<std::wstring> errors;
  static std::vector<std::wstring>* sink = nullptr;
  sink = &errors;
  TScopedHook errorBox(TApplication::ErrorBoxProc, [](const std::wstring& Text) { sink->push_back(Text); });
  auto f = MakeForm<TForm>();
  auto* ed = new TEdit(f.get());
  EXPECT_TRUE(StyleServices().IsSystem);
  EXPECT_EQ(f->PaintColor(), clBtnFace);
  EXPECT_TRUE(TStyleManager::TrySetStyle(L"WINDOWS10 DARK"));
  EXPECT_TRUE(StyleServices().Dark);
  EXPECT_EQ(f->PaintColor(), StyleServices().Color(scWindow));
  EXPECT_EQ(ed->PaintTextColor(), StyleServices().FontColor(sfEditBoxTextNormal));
  EXPECT_FALSE(TStyleManager::TrySetStyle(L"Unknown"));
  EXPECT_TRUE(StyleServices().Dark);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(TStyleManager::TrySetStyle(L"windows"));
  EXPECT_TRUE(StyleServices().IsSystem);
}

TEST(FormsMenus, RadioItemsAndOwnerDrawHandlers) {
  auto f = MakeForm<TForm>();
  auto* menu = new TPopupMenu(f.get());
  std::vector<TMenuItem*> items;
  for (int i = 0; i < 3; ++i) {
    auto* m = new TMenuItem(menu->Items());
    m->SetCaption(L"Item " + std::to_wstring(i));
    m->SetRadioItem(true);
    m->GroupIndex = 9;
    menu->Items()->Add(m);
    items.push_back(m);
  }
  items[0]->SetChecked(true);
  items[2]->SetChecked(true);
  EXPECT_FALSE(items[0]->Checked());
  EXPECT_TRUE(items[2]->Checked());
  int clicks = 0;
  items[1]->OnClick = [&](TObject*) { ++clicks; };
  // A command of the built menu finds its item.
  menu->Rebuild();
  EXPECT_EQ(GetMenuItemCount(menu->Handle()), 3);
  SendMessageW(f->Handle(), WM_COMMAND, MAKEWPARAM(items[1]->Command(), 0), 0);
  EXPECT_EQ(clicks, 1);
  menu->Items()->Delete(0);
  EXPECT_EQ(menu->Items()->Count(), 2);
  EXPECT_EQ(TMenuItem::FindCommand(items[1]->Command()), items[1]);
}

TEST(FormsTray, IconIsAddedAgainWhenTheTaskbarReturns) {
  static std::vector<DWORD> calls;
  calls.clear();
  TScopedHook notify(TTrayIcon::NotifyProc, [](DWORD Msg, NOTIFYICONDATAW*) -> BOOL {
    calls.push_back(Msg);
    return TRUE;
  });
  {
    TTrayIcon icon(nullptr);
    icon.SetHint(L"Watching");
    icon.SetVisible(true);
    SendMessageW(Application->Handle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    icon.SetVisible(false);
  }
  EXPECT_EQ(calls, (std::vector<DWORD>{NIM_ADD, NIM_ADD, NIM_DELETE}));
}


// A picture painted through its canvas stays selected there; the list
// takes its pixels all the same, with a key colour or without.
TEST(FormsGraphics, ImageListTakesPicturesPaintedOnTheirCanvas) {
  TBitmap pic(16, 16);
  pic.Canvas().BrushColor = clRed;
  pic.Canvas().FillRect(TRect(0, 0, 16, 16));
  pic.Canvas().BrushColor = clYellow;
  pic.Canvas().FillRect(TRect(0, 0, 4, 4));
  TImageList il(16, 16);
  il.BkColor = clBlue;
  ASSERT_EQ(il.Add(pic), 0);
  ASSERT_EQ(il.Add(pic, clYellow), 1);
  for (int i : {0, 1}) {
    TBitmap out;
    ASSERT_TRUE(il.GetBitmap(i, out));
    GdiFlush();
    EXPECT_EQ(out.Pixels()[8 * 16 + 8] & 0xFFFFFF, 0xFF0000u) << i;
    // The key colour's pixels show the list's background.
    EXPECT_EQ(out.Pixels()[1 * 16 + 1] & 0xFFFFFF, i == 0 ? 0xFFFF00u : 0x0000FFu) << i;
  }
}

TEST(FormsLists, SortingSelectionAndHiddenTabs) {
  auto f = MakeForm<TForm>();
  auto* lv = new TListView(f.get());
  lv->AddColumn(L"Name", 100);
  lv->AddColumn(L"Size", 60);
  for (auto [name, size] : {std::pair{L"b", L"10"}, {L"a", L"300"}, {L"c", L"2"}}) lv->AddItem(name)->AddSubItem(size);
  lv->AlphaSort();
  EXPECT_EQ(lv->Item(0)->Caption(), L"a");
  int descending = 1;
  lv->OnCompare = [&](TObject*, TListItem* A, TListItem* B, int& C) {
    C = descending * (std::stoi(A->SubItem(0)) - std::stoi(B->SubItem(0)));
  };
  descending = -1;
  lv->AlphaSort();
  EXPECT_EQ(lv->Item(0)->Caption(), L"a");
  EXPECT_EQ(lv->Item(2)->Caption(), L"c");
  std::vector<std::wstring> selected;
  lv->OnSelectItem = [&](TObject*, TListItem* It, bool Sel) {
    if (Sel) selected.push_back(It->Caption());
  };
  lv->SetItemIndex(1);
  EXPECT_EQ(lv->Selected()->Caption(), L"b");
  EXPECT_EQ(selected, (std::vector<std::wstring>{L"b"}));
  lv->DeleteItem(0);
  EXPECT_EQ(lv->ItemCount(), 2);
  EXPECT_EQ(lv->Item(0)->Index(), 0);

  auto* lb = new TListBox(f.get(), lbStandard, true);
  lb->Items.Assign(std::vector<std::wstring>{L"x", L"y", L"z"});
  lb->SetSelected(0, true);
  lb->SetSelected(2, true);
  EXPECT_EQ(lb->SelCount(), 2);
  EXPECT_FALSE(lb->Selected(1));

  auto* pc = new TPageControl(f.get());
  auto* p1 = new TTabSheet(pc);
  auto* p2 = new TTabSheet(pc);
  p1->SetCaption(L"One");
  p2->SetCaption(L"Two");
  EXPECT_EQ(pc->ActivePage(), p1);
  EXPECT_EQ(pc->Perform(TCM_GETITEMCOUNT), 2);
  p1->SetTabVisible(false);
  pc->SetActivePage(p2);
  EXPECT_EQ(pc->Perform(TCM_GETITEMCOUNT), 1);
  EXPECT_TRUE(p2->Visible());
  EXPECT_FALSE(p1->Visible());

  auto* tv = new TTreeView(f.get());
  TTreeNode* root = tv->AddChild(nullptr, L"root");
  root->SetHasChildren(true);
  int expanding = 0;
  tv->OnExpanding = [&](TObject*, TTreeNode* N, bool& Allow) {
    ++expanding;
    if (N->Count() == 0) tv->AddChild(N, L"child");
  };
  root->Expand();
  EXPECT_EQ(expanding, 1);
  EXPECT_EQ(root->Count(), 1);
  tv->SetSelected(root->Item(0));
  EXPECT_EQ(tv->Selected(), root->Item(0));
  EXPECT_EQ(root->Item(0)->Level(), 1);
}

// Focus follows the active window, which any other test's window on the
// shared display can take: these run from the ctest entry "forms_focus",
// alone.
TEST(FormsFocus, ANewComboStyleKeepsTheFocus) {
  auto f = MakeForm<TForm>();
  auto* cb = new TComboBox(f.get(), csDropDown);
  auto* ed = new TEdit(f.get());
  ed->SetTop(40);
  f->Show();
  cb->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(cb->Focused());
  cb->SetStyle(csSimple);
  Application->ProcessMessages();
  EXPECT_TRUE(cb->Focused());
  f->Hide();
}

// The focus moves between controls of one form and to another form: only
// the first is an exit (run from the ctest entry forms_focus, alone).
TEST(FormsFocus, ExitFiresOnlyForAnotherControlOfTheSameForm) {
  auto a = MakeForm<TForm>();
  auto* e1 = new TEdit(a.get());
  auto* e2 = new TEdit(a.get());
  e2->SetTop(40);
  auto b = MakeForm<TForm>();
  auto* other = new TEdit(b.get());
  std::vector<std::wstring> events;
  auto watch = [&events](TEdit* E, const std::wstring& Name) {
    E->OnEnter = [&events, Name](TObject*) { events.push_back(L"enter " + Name); };
    E->OnExit = [&events, Name](TObject*) { events.push_back(L"exit " + Name); };
  };
  watch(e1, L"e1");
  watch(e2, L"e2");
  a->Show();
  e1->SetFocus();
  Application->ProcessMessages();
  e2->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(events, (std::vector<std::wstring>{L"enter e1", L"exit e1", L"enter e2"}));
  // Another form takes the activation and gives it back: e2 stays entered.
  events.clear();
  b->Show();
  other->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(other->Focused());
  a->BringToFront();
  Application->ProcessMessages();
  EXPECT_TRUE(e2->Focused());
  EXPECT_TRUE(events.empty()) << events.size();
  // Entering e1 while e2 counts as entered exits e2 first.
  b->BringToFront();
  Application->ProcessMessages();
  e1->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(events, (std::vector<std::wstring>{L"exit e2", L"enter e1"}));
  b->Hide();
  a->Hide();
}

// Nodes picked from code in a tree that never had the focus, then Ctrl
// clicks: the tree takes the focus (and makes a caret of its own) without
// dropping a pick (run from the ctest entry forms_focus, alone).
TEST(FormsFocus, FirstFocusOfATreeKeepsItsPicks) {
  auto f = MakeForm<TForm>();
  auto* ed = new TEdit(f.get());
  ed->SetBounds(0, 0, 100, 21);
  auto* tv = new TTreeView(f.get());
  tv->SetBounds(0, 30, 200, 200);
  tv->SetMultiSelect(true);
  TTreeNode* root = tv->AddChild(nullptr, L"device");
  std::vector<TTreeNode*> kids;
  for (const wchar_t* s : {L"DCIM", L"Music", L"Notes", L"Card"}) kids.push_back(tv->AddChild(root, s));
  root->Expand();
  f->Show();
  ed->SetFocus();
  Application->ProcessMessages();
  ASSERT_FALSE(tv->Focused());
  ASSERT_EQ(tv->Selected(), nullptr);
  tv->Select(kids[2], true);
  tv->Select(kids[0], true);
  auto ctrlClick = [&](TTreeNode* N) {
    const TRect r = N->DisplayRect();
    const LPARAM at = MAKELPARAM(r.Left + 2, (r.Top + r.Bottom) / 2);
    tv->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, at);
    tv->Perform(WM_LBUTTONUP, MK_CONTROL, at);
    Application->ProcessMessages();
  };
  ctrlClick(kids[3]);
  EXPECT_TRUE(tv->Focused());
  ctrlClick(kids[1]);
  const std::vector<TTreeNode*> want{kids[2], kids[0], kids[3], kids[1]};
  ASSERT_EQ(tv->SelectionCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tv->Selections(i), want[i]) << i;
  // The caret the tree made for itself shows as selected only when picked.
  for (TTreeNode* n : {root, kids[0], kids[1], kids[2], kids[3]}) {
    const bool shown = (tv->Perform(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(n->ItemId()), TVIS_SELECTED) & TVIS_SELECTED) != 0;
    EXPECT_EQ(shown, tv->IsSelected(n)) << n->Text();
  }
  f->Hide();
}

TEST(FormsLists, TreeViewMultiSelect) {
  auto f = MakeForm<TForm>();
  auto* tv = new TTreeView(f.get());
  tv->SetBounds(0, 0, 200, 200);
  tv->SetMultiSelect(true);
  TTreeNode* root = tv->AddChild(nullptr, L"device");
  std::vector<TTreeNode*> kids;
  for (const wchar_t* s : {L"DCIM", L"Music", L"Notes"}) kids.push_back(tv->AddChild(root, s));
  root->Expand();
  // As the device window does it: every child of the first node.
  tv->Select(kids[0], false);
  for (size_t i = 1; i < kids.size(); ++i) tv->Select(kids[i], true);
  EXPECT_EQ(tv->SelectionCount(), 3);
  EXPECT_TRUE(tv->IsSelected(kids[2]));
  // Ctrl+click on a selected node takes it out.
  const TRect r = kids[1]->DisplayRect();
  tv->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(r.Left + 2, r.Top + 2));
  EXPECT_EQ(tv->SelectionCount(), 2);
  EXPECT_FALSE(tv->IsSelected(kids[1]));
  // A caret move selects one node again; deleting a node drops it.
  tv->SetSelected(root);
  EXPECT_EQ(tv->SelectionCount(), 1);
  EXPECT_EQ(tv->Selections(0), root);
  tv->Select(kids[2], true);
  tv->Delete(kids[2]);
  EXPECT_EQ(tv->SelectionCount(), 1);
}

// A click and a double click on an item of a list or tree view fire
// OnClick and OnDblClick once each.
TEST(FormsLists, ViewClicksFireOnce) {
  auto f = MakeForm<TForm>();
  auto* lv = new TListView(f.get());
  lv->SetBounds(0, 0, 200, 100);
  lv->AddColumn(L"Name", 150);
  lv->AddItem(L"first");
  auto* tv = new TTreeView(f.get());
  tv->SetBounds(0, 110, 200, 100);
  TTreeNode* node = tv->AddChild(nullptr, L"first");
  const struct {
    TControl* View;
    TRect Item;
  } cases[] = {{lv, lv->Item(0)->DisplayRect()}, {tv, node->DisplayRect()}};
  f->Show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.View == lv ? "list view" : "tree view");
    int clicks = 0, doubleClicks = 0;
    c.View->OnClick = [&](TObject*) { ++clicks; };
    c.View->OnDblClick = [&](TObject*) { ++doubleClicks; };
    const LPARAM at = MAKELPARAM(c.Item.Left + 4, c.Item.Top + 4);
    // The views wait for the button's release in a loop of their own.
    PostMessageW(c.View->Handle(), WM_LBUTTONUP, 0, at);
    c.View->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
    Application->ProcessMessages();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubleClicks, 0);
    c.View->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    c.View->Perform(WM_LBUTTONUP, 0, at);
    Application->ProcessMessages();
    EXPECT_EQ(doubleClicks, 1);
  }
  f->Hide();
}
