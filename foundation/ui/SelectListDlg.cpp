/*
 * Lets the user pick from a list of texts and, if asked for, edit it. The Select overloads, Show
 * and SelectFromList all end in Execute, which sets the controls from the options, has Arrange lay
 * out the right-hand column, runs the form and writes the results back. The button handlers change
 * only the list box's items; the caller's list is written after the run, and only with soEdit and
 * an answer other than mrCancel. Execute must set the visibility of the controls before Arrange,
 * which reads part of it.
 */
#include "foundation/ui/SelectListDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ui/DlgGlyphs.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/WinUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <vector>

TSelectFromListDialog::TSelectFromListDialog() {
  SetCaption(DN_(L"Select item from list"));
  SetClientSize(356, 426);
  HintKey = true;

  paEdit = new TPanel(this);
  paEdit->BevelOuter = bvNone;
  paEdit->ShowCaption = false;
  paEdit->SetWidth(141);
  paEdit->SetAlign(alRight);
  paList = new TPanel(this);
  paList->BevelOuter = bvNone;
  paList->ShowCaption = false;
  paList->SetAlign(alClient);

  lbDesc = new TStaticText(paList);
  lbDesc->SetBounds(8, 8, 199, 13);
  lbxStringList = new TListBox(paList);
  lbxStringList->SetBounds(8, 26, 207, 392);
  lbxStringList->SetAnchors(akLeft | akTop | akRight | akBottom);
  lbxStringList->OnDblClick = Bind(this, &TSelectFromListDialog::lbxStringListDblClick);
  lbDesc->FocusControl = lbxStringList;

  gbxEdit = new TGroupBox(paEdit);
  gbxEdit->SetCaption(DN_(L"Edit items"));
  gbxEdit->SetBounds(5, 5, 131, 180);
  // The bounds are provisional and the same for each button; Arrange gives the shown ones their
  // real places. Only the top of btnAdd matters later, as the start of the column.
  auto button = [](TControl* Parent, const std::wstring& Caption, const std::wstring& Hint) {
    auto* b = new TButton(Parent);
    b->SetCaption(Caption);
    b->SetHint(Hint);
    b->SetBounds(10, 18, 111, 25);
    return b;
  };
  btnAdd = button(gbxEdit, DN_(L"Add"), DN_(L"Add item"));
  btnAdd->OnClick = Bind(this, &TSelectFromListDialog::btnAddClick);
  btnRemove = button(gbxEdit, DN_(L"Remove"), DN_(L"Remove selected items"));
  btnRemove->OnClick = Bind(this, &TSelectFromListDialog::btnRemoveClick);
  btnChange = button(gbxEdit, DN_(L"Change"), DN_(L"Edit item"));
  btnChange->OnClick = Bind(this, &TSelectFromListDialog::btnChangeClick);
  btnDefault = button(gbxEdit, DN_(L"Default"), DN_(L"Reset to default values"));
  btnDefault->OnClick = Bind(this, &TSelectFromListDialog::btnDefaultClick);
  btnRemoveAll = button(gbxEdit, DN_(L"Remove all"), DN_(L"Remove all items"));
  btnRemoveAll->OnClick = Bind(this, &TSelectFromListDialog::btnRemoveAllClick);

  gbxMove = new TGroupBox(paEdit);
  gbxMove->SetCaption(DN_(L"Move item"));
  gbxMove->SetBounds(5, 190, 131, 60);
  auto arrow = [this](TDlgGlyph Glyph, int Left, const std::wstring& Hint) {
    auto* b = new TBitBtn(gbxMove);
    DrawDlgGlyph(b->Glyph(), Glyph);
    b->SetBounds(Left, 22, 50, 28);
    b->SetHint(Hint);
    return b;
  };
  btnUp = arrow(dgArrowUp, 10, DN_(L"Move item up"));
  btnUp->OnClick = Bind(this, &TSelectFromListDialog::btnUpClick);
  btnDown = arrow(dgArrowDown, 71, DN_(L"Move item down"));
  btnDown->OnClick = Bind(this, &TSelectFromListDialog::btnDownClick);

  lbHint = new TStaticText(paEdit);
  lbHint->SetAutoSize(false);
  lbHint->SetWordWrap(true);
  lbHint->SetBounds(8, 260, 128, 31);
  btnPrompt = button(paEdit, DN_(L"Prompt"), L"");
  btnPrompt->ModalResult = mrYes;
  btnOk = button(paEdit, DN_(L"OK"), L"");
  btnOk->ModalResult = mrOk;
  btnOk->SetDefault(true);
  btnCancel = button(paEdit, DN_(L"Cancel"), L"");
  btnCancel->ModalResult = mrCancel;
  btnCancel->SetCancel(true);

  OnCreate = Bind(this, &TSelectFromListDialog::FormCreate);
  // dist and hh are plain numbers that no control scales, so they have to follow the monitor here:
  // from 96 to 192 dpi a dist of 5 becomes 10.
  OnAfterMonitorDpiChanged = [this](TObject*, int OldDpi, int NewDpi) {
    dist = MulDiv(dist, NewDpi, OldDpi);
    hh = MulDiv(hh, NewDpi, OldDpi);
  };
}

void TSelectFromListDialog::FormCreate(TObject*) {
  // The form is scaled to its monitor by now.
  dist = MulDiv(5, PixelsPerInch(), 96);
  // The height the hint keeps at least; taken from the label after scaling, so it needs no
  // conversion of its own.
  hh = lbHint->Height();
  lbxStringList->SetItemHeight(MulDiv(13, PixelsPerInch(), 96));
}

// Lays out the right-hand column from top to bottom (edit group, move group, hint), derives the
// form's height from it, then stacks the closing buttons upwards from the bottom edge. Groups that
// are not asked for take no room.
void TSelectFromListDialog::Arrange(TSelectOptions Options, bool WithDefault) {
  const int d = dist, bh = btnOk->Height();
  // At 96 dpi with the panel 141 wide: groupW = 141 - 10 = 131 and bw = 131 - 20 = 111.
  const int groupW = paEdit->ClientWidth() - 2 * d, bw = groupW - 4 * d;
  int y = 0;
  if (FEdit) {
    // The buttons go one below the other inside the group.
    int by = btnAdd->Top();
    // Only a shown button moves by on, so a hidden "Default" leaves no gap. With a top of 18, a
    // height of 25 and d = 5, the buttons stand at 18, 48, 78 and 108.
    auto place = [&](TButton* B, bool Show) {
      B->SetVisible(Show);
      if (!Show) return;
      B->SetBounds(2 * d, by, bw, bh);
      by += bh + d;
    };
    place(btnAdd, true);
    place(btnRemove, true);
    place(btnChange, true);
    place(btnDefault, WithDefault);
    // Takes back the gap added after the last button. With "Default" shown by is 138, so last is
    // 133.
    int last = by - d;  // the bottom of the last visible button
    btnRemoveAll->SetVisible(Options.Contains(soDelAll));
    if (Options & soDelAll) {
      // A double gap sets this button apart from the others: 133 + 10 = 143, which makes the new
      // bottom 168.
      btnRemoveAll->SetBounds(2 * d, last + 2 * d, bw, bh);
      last = btnRemoveAll->Top() + bh;
    }
    gbxEdit->SetBounds(d, d, groupW, last + d);
    y = gbxEdit->Top() + gbxEdit->Height();
  }
  int hintTop = y + d;
  if (Options & soOrder) {
    gbxMove->SetBounds(d, y + d, groupW, gbxMove->Height());
    hintTop = gbxMove->Top() + gbxMove->Height() + 2 * d;
  }
  const bool prompt = btnPrompt->Visible();
  // The sum must match the stacking below. With only hint, OK and Cancel at 96 dpi and hh = 31 it
  // is 5 + 31 + 10 + 2 * 30 = 106.
  const int height = hintTop + hh + 2 * d + (prompt ? bh + d : 0) + 2 * (bh + d);
  SetClientHeight(height);
  // Read after SetClientHeight, because the panel is aligned to the form and takes its height from
  // it.
  int bottom = paEdit->ClientHeight() - d;
  // From the bottom up, so Cancel is lowest and "Prompt" on top. Cancel keeps its place even when
  // hidden; only "Prompt" gives up its room.
  for (TButton* b : {btnCancel, btnOk, btnPrompt}) {
    if (b == btnPrompt && !prompt) continue;
    b->SetBounds(d, bottom - bh, groupW, bh);
    b->SetAnchors(akLeft | akBottom);
    bottom -= bh + d;
  }
  // The hint fills what is left. In the example of 106, bottom ends at 41, leaving 41 - 5 - 5 =
  // 31, exactly hh.
  lbHint->SetBounds(d, hintTop, groupW, std::max(bottom - d - hintTop, hh));
  lbHint->SetAnchors(akLeft | akTop | akBottom);
}

int TSelectFromListDialog::Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc,
                                   const std::wstring& Hint, TSelectOptions Options, int ACols, TTextChange Convert,
                                   const std::wstring& Default, TStringList& SList, std::wstring& AText,
                                   bool ShowCancel, const TCheckEntry& CheckEntry) {
  // Placed before Arrange, since a change of monitor may alter dist and hh, which the layout uses.
  PlaceForm(*Screen, this, APos, false);
  SetCaption(Titel);
  btnCancel->SetVisible(ShowCancel);
  FCheckEntry = CheckEntry;
  lbDesc->SetCaption(Desc);
  lbHint->SetCaption(Hint);
  lbHint->SetHint(Hint);
  lbHint->SetTabStop(!Hint.empty());
  FEdit = Options.Contains(soEdit);
  gbxEdit->SetVisible(FEdit);
  btnPrompt->SetVisible(Options.Contains(soPrompt));
  FNoConfirm = Options.Contains(soNoConfirm);
  gbxMove->SetVisible(Options.Contains(soOrder));
  Arrange(Options, !Default.empty());

  // Kept for btnDefaultClick, which parses it only when pressed.
  DefDelimitedText = Default;
  lbxStringList->SetHint(Desc);
  lbxStringList->SetMultiSelect(Options.Contains(soMulti));
  lbxStringList->SetColumns(ACols);
  lbxStringList->Items.Assign(SList);
  // AText is looked up as one whole entry; an empty or unknown text leaves nothing selected.
  lbxStringList->SetItemIndex(AText.empty() ? -1 : SList.IndexOf(AText));
  SetActiveControl(lbxStringList);

  const int result = ShowModal();
  // Leaves before anything is written, so SList and AText keep what the caller passed.
  if (result == mrCancel) return result;
  // The copy has the same order as the box, which the code below relies on: it takes selection
  // indexes from the box and texts from the copy.
  TStringList items = lbxStringList->Items.ToStringList();
  if (Convert != tcNone)
    for (int i = 0; i < items.Count(); ++i) items.SetStrings(i, ChangeCase(items[i], Convert));
  // Without soEdit a conversion reaches only AText: with upper-casing, choosing "Abc" gives "ABC"
  // while SList still holds "Abc".
  if (FEdit) SList.Assign(items);
  AText.clear();
  if (Options & soMulti) {
    for (int i = 0; i < items.Count(); ++i) {
      // With the first and third of a, b, c selected, AText becomes "a|c".
      if (!lbxStringList->Selected(i)) continue;
      if (!AText.empty()) AText += L'|';
      AText += items[i];
    }
  } else if (const int index = lbxStringList->ItemIndex(); index >= 0) {
    AText = items[index];
  }
  return result;
}

bool TSelectFromListDialog::Select(TPoint APos, const std::wstring& Titel, const std::wstring& Desc,
                                   const std::wstring& Hint, TSelectOptions Options, int ACols, TTextChange Convert,
                                   const std::wstring& Default, TStringList& SList, std::wstring& AText,
                                   bool ShowCancel, const TCheckEntry& CheckEntry) {
  return Execute(APos, Titel, Desc, Hint, Options, ACols, Convert, Default, SList, AText, ShowCancel, CheckEntry) !=
         mrCancel;
}

bool TSelectFromListDialog::Select(TPoint APos, const std::wstring& Titel, const std::wstring& Desc,
                                   const std::wstring& Hint, int ACols, TTextChange Convert,
                                   const std::wstring& Default, std::wstring& ListText, wchar_t ADel,
                                   wchar_t AQuote) {
  TStringList list;
  // Delimiter and quote character must be set before the text is assigned, because the assignment
  // splits by them; DelimitedText joins with the same two at the end.
  list.SetDelimiter(ADel);
  list.SetQuoteChar(AQuote);
  list.SetDelimitedText(ListText);
  list.SetSorted(true);
  std::wstring text;
  const bool result = Select(APos, Titel, Desc, Hint, 0, ACols, Convert, Default, list, text, true, nullptr);
  ListText = list.DelimitedText();
  return result;
}

int TSelectFromListDialog::Select(TPoint APos, const std::wstring& Titel, const std::wstring& Desc,
                                  const std::wstring& Hint, bool Prompt, TStringList& SList, std::wstring& AText) {
  // Hands on the modal result itself, not a bool, so that the caller can tell mrYes from mrOk.
  return Execute(APos, Titel, Desc, Hint, Prompt ? TSelectOptions(soPrompt) : TSelectOptions(0), 1, tcNone, L"",
                 SList, AText, true, nullptr);
}

void TSelectFromListDialog::Show(TPoint APos, const std::wstring& Titel, const std::wstring& Desc,
                                 const std::wstring& Hint, int ACols, TStringList& SList) {
  // Only takes up the selection Execute reports, which a mere display has no use for.
  std::wstring text;
  Execute(APos, Titel, Desc, Hint, 0, ACols, tcNone, L"", SList, text, false, nullptr);
}

bool TSelectFromListDialog::Confirm(TControl* Button, const std::wstring& Msg) {
  // With soNoConfirm the question is skipped and counts as answered with yes. Otherwise it appears
  // near the button that was pressed.
  return FNoConfirm || ConfirmDialogPos(GetBottomLeftPosOffset(Button, TPoint(-100, 10)), Msg, mbYes);
}

// Works on the caller's local text, so a cancelled or refused entry never reaches the list. There
// is no second try here: after the error box the user has to start the action again.
bool TSelectFromListDialog::AskEntry(TPoint Pos, const std::wstring& Title, std::wstring& Text, bool Check) {
  if (!InputString(Pos, Title, lbDesc->Caption(), Text)) return false;
  // The callback is tested before it is called, as calling an empty std::function throws; without
  // one the entry is accepted.
  if (!Check || !FCheckEntry || FCheckEntry(Text)) return true;
  ErrorDialogPos(GetCursorPoint(), SafeFormat(dgettext(DialogsTextDomain, L"Invalid entry: \"%s\""), {Text}));
  return false;
}

void TSelectFromListDialog::btnAddClick(TObject*) {
  std::wstring text;
  if (!AskEntry(GetBottomLeftPosOffset(btnAdd, TPoint(-100, 10)), dgettext(DialogsTextDomain, L"Add item"), text, true)) return;
  // Add returns the index of the new entry, which is then selected.
  lbxStringList->SetItemIndex(lbxStringList->Items.Add(text));
}

void TSelectFromListDialog::btnChangeClick(TObject*) {
  const int index = lbxStringList->ItemIndex();
  if (index < 0) return;
  std::wstring text = lbxStringList->Items[index];
  if (!AskEntry(GetBottomLeftPosOffset(btnChange, TPoint(-100, 10)), dgettext(DialogsTextDomain, L"Edit item"), text, true)) return;
  lbxStringList->Items.SetStrings(index, text);
  lbxStringList->SetItemIndex(index);
}

void TSelectFromListDialog::lbxStringListDblClick(TObject*) {
  // In a list without editing a double click works like OK; with editing it opens the entry
  // instead.
  if (!FEdit) {
    ModalResult = mrOk;
    return;
  }
  const int index = lbxStringList->ItemIndex();
  if (index < 0) return;
  std::wstring text = lbxStringList->Items[index];
  if (!AskEntry(GetCursorPointOffset(TPoint(-20, 20)), dgettext(DialogsTextDomain, L"Edit item"), text, false)) return;
  lbxStringList->Items.SetStrings(index, text);
  lbxStringList->SetItemIndex(index);
}

void TSelectFromListDialog::btnRemoveClick(TObject*) {
  TControlItems& items = lbxStringList->Items;
  int index = lbxStringList->ItemIndex();
  // Both tests are needed: with multiple selection an entry can have the focus, and so an index,
  // without being selected.
  if (index < 0 || lbxStringList->SelCount() == 0) return;
  if (lbxStringList->MultiSelect()) {
    if (!Confirm(btnRemove, dgettext(DialogsTextDomain, L"Remove all selected items?"))) return;
    // Backwards, so that a deletion does not shift the entries still to be tested. index sinks to
    // the lowest one deleted: with 1 and 3 of five selected and the focus on 3, it ends at 1,
    // where the former entry 2 now stands.
    for (int i = items.Count() - 1; i >= 0; --i) {
      if (!lbxStringList->Selected(i)) continue;
      items.Delete(i);
      index = std::min(index, i);
    }
  } else {
    if (!Confirm(btnRemove, SafeFormat(dgettext(DialogsTextDomain, L"Remove item: \"%s\"?"), {items[index]}))) return;
    items.Delete(index);
  }
  // After the last entry was removed the new last one is selected; an emptied list gives -1, no
  // selection.
  lbxStringList->SetItemIndex(std::min(index, items.Count() - 1));
}

void TSelectFromListDialog::btnRemoveAllClick(TObject*) {
  if (!Confirm(btnRemoveAll, dgettext(DialogsTextDomain, L"Clear whole list") + L"?")) return;
  lbxStringList->Items.Clear();
}

void TSelectFromListDialog::btnDefaultClick(TObject*) {
  if (!Confirm(btnDefault, dgettext(DialogsTextDomain, L"Reset to default values") + L"?")) return;
  TStringList defaults;
  // A new list splits at commas with double quotes, the form in which the defaults are passed.
  // They replace the present entries and are not merged with them.
  defaults.SetDelimitedText(DefDelimitedText);
  lbxStringList->Items.Assign(defaults);
}

void TSelectFromListDialog::btnUpClick(TObject*) {
  const int index = lbxStringList->ItemIndex();
  // Covers both no selection (-1) and the first entry (0).
  if (index <= 0) return;
  std::wstring s = lbxStringList->Items[index];
  // The object attached to the entry has to be fetched before Delete and inserted again, or the
  // move would lose it.
  void* obj = lbxStringList->Items.Objects(index);
  lbxStringList->Items.Delete(index);
  lbxStringList->Items.InsertObject(index - 1, s, obj);
  lbxStringList->SetItemIndex(index - 1);
}

void TSelectFromListDialog::btnDownClick(TObject*) {
  const int index = lbxStringList->ItemIndex();
  if (index < 0 || index >= lbxStringList->Items.Count() - 1) return;
  std::wstring s = lbxStringList->Items[index];
  void* obj = lbxStringList->Items.Objects(index);
  lbxStringList->Items.Delete(index);
  // Delete has moved the following entries up by one, so index + 1 lies behind the former
  // neighbour: a, b, c with a selected becomes b, c and then b, a, c.
  lbxStringList->Items.InsertObject(index + 1, s, obj);
  lbxStringList->SetItemIndex(index + 1);
}

bool SelectFromList(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, const std::wstring& Hint,
                    TSelectOptions Options, int ACols, TTextChange Convert, const std::wstring& Default,
                    TStringList& SList, std::wstring& AText) {
  auto dialog = MakeForm<TSelectFromListDialog>();
  // This way in always offers Cancel and sets no check for entries; a caller needing either choice
  // uses the dialog's own Select.
  return dialog->Select(APos, Titel, Desc, Hint, Options, ACols, Convert, Default, SList, AText, true, nullptr);
}
