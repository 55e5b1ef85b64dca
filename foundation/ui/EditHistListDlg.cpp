/*
 * Shows a modal dialog that works on a copy of the caller's list and writes it back only on OK.
 * Execute loads the list box, fits the button column to the captions and runs the dialog, while
 * the button handlers change just the list box and DelList. Since the caller's list and Removed
 * are assigned after the OK check, every edit, removal and move can be dropped by cancelling. The
 * free functions at the end build a dialog for one call.
 */
#include "foundation/ui/EditHistListDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ui/DlgGlyphs.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/WinPlacement.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <vector>

TEditHistListDialog::TEditHistListDialog() {
  SetCaption(DN_(L"Edit list entries"));
  SetBorderStyle(bsSizeToolWin);
  SetClientSize(336, 276);
  HintKey = true;
  lbDesc = new TLabel(this);
  lbDesc->SetBounds(8, 8, 220, 13);
  lbxStringList = new TListBox(this, lbStandard, true);
  lbxStringList->SetBounds(8, 26, 220, 242);
  // Anchored on all four sides, the list takes up every change of the dialog's size; the buttons
  // keep their size and follow the right edge. FitColumn relies on this.
  lbxStringList->SetAnchors(akLeft | akTop | akRight | akBottom);
  lbDesc->FocusControl = lbxStringList;
  auto button = [this](const std::wstring& Caption, int Top) {
    auto* b = new TButton(this);
    b->SetCaption(Caption);
    b->SetBounds(236, Top, 92, 25);
    b->SetAnchors(akRight | akTop);
    return b;
  };
  btnDelete = button(DN_(L"Remove"), 26);
  btnDelete->SetHint(DN_(L"Remove item"));
  btnDelete->OnClick = Bind(this, &TEditHistListDialog::btnDeleteClick);
  btnEdit = button(DN_(L"Edit"), 57);
  btnEdit->SetHint(DN_(L"Edit item"));
  btnEdit->OnClick = Bind(this, &TEditHistListDialog::btnEditClick);
  gbMove = new TGroupBox(this);
  gbMove->SetCaption(DN_(L"Move entry"));
  gbMove->SetBounds(236, 92, 92, 60);
  gbMove->SetAnchors(akRight | akTop);
  auto arrow = [this](TDlgGlyph Glyph, int Left, const std::wstring& Hint) {
    auto* b = new TBitBtn(gbMove);
    DrawDlgGlyph(b->Glyph(), Glyph);
    b->SetBounds(Left, 22, 32, 28);
    b->SetHint(Hint);
    return b;
  };
  btnUp = arrow(dgArrowUp, 10, DN_(L"Move item up"));
  btnUp->OnClick = Bind(this, &TEditHistListDialog::btnUpClick);
  btnDown = arrow(dgArrowDown, 50, DN_(L"Move item down"));
  btnDown->OnClick = Bind(this, &TEditHistListDialog::btnDownClick);
  btnOk = button(DN_(L"OK"), 213);
  btnOk->SetAnchors(akRight | akBottom);
  btnOk->ModalResult = mrOk;
  btnOk->SetDefault(true);
  btnCancel = button(DN_(L"Cancel"), 243);
  btnCancel->SetAnchors(akRight | akBottom);
  btnCancel->ModalResult = mrCancel;
  btnCancel->SetCancel(true);
}

void TEditHistListDialog::AfterConstruction() {
  // The guard lets the set-up below run once, even if the method is called again.
  if (Constructed()) return;
  TSuiteDialog::AfterConstruction();
  // This dialog scales its glyphs whatever the application's Tag says.
  if (Application->Tag != 0) ScaleGlyphs(this, 96, Monitor().PixelsPerInch);
}

void TEditHistListDialog::FitColumn() {
  // The group's caption sits between its frame's corners.
  int need = GetTextWidth(gbMove->Caption(), gbMove->Font()) + MulDiv(16, PixelsPerInch(), 96);
  for (TButton* b : {btnDelete, btnEdit, btnOk, btnCancel}) need = std::max(need, WidthForCaption(b));
  const int extra = need - gbMove->Width();
  if (extra > 0) {
    // The column widens to the left, the list keeps its width.
    for (TControl* c : std::initializer_list<TControl*>{btnDelete, btnEdit, gbMove, btnOk, btnCancel})
      c->SetBounds(c->Left() - extra, c->Top(), c->Width() + extra, c->Height());
    // Growing the client width moves the right-anchored column back and stretches the list, so the
    // list is first shortened by the same amount. With extra 20 at 96 dpi the buttons go from left
    // 236, width 92 to 216 and 112, and the list from 220 to 200. Widening the client area from
    // 336 to 356 then puts the column at 236 again and the list at 220.
    lbxStringList->SetWidth(lbxStringList->Width() - extra);
    SetClientWidth(ClientWidth() + extra);
  }
  // Shrunk by the user, the list keeps a narrow strip beside the column,
  // and OK and Cancel stay below the group.
  const int gap = lbxStringList->Left();
  // At the design size the minimum is 8 + 80 + 8 + 92 + 8 = 196 wide and 92 + 60 + 8 + 63 = 223
  // high. The 63 is the distance from the top of OK to the bottom edge, which stays the same
  // because OK is anchored there.
  SetMinClientSize(gap + MulDiv(80, PixelsPerInch(), 96) + gap + gbMove->Width() + gap,
                   gbMove->Top() + gbMove->Height() + gap + ClientHeight() - btnOk->Top());
}

bool TEditHistListDialog::Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc,
                                  TStringList& HList, bool ADelete, bool AEdit, int& AIndex, TStringList* Removed) {
  // One negative coordinate is enough to give up the whole position. An empty Titel keeps the
  // caption the dialog already has.
  PlaceForm(*Screen, this, APos.X < 0 || APos.Y < 0 ? TPoint(-1, 0) : APos, false);
  if (!Titel.empty()) SetCaption(Titel);
  lbDesc->SetCaption(Desc);
  lbxStringList->Items.Assign(HList);
  // DelList may still hold entries from an earlier run of the same dialog.
  DelList.Clear();
  btnDelete->SetVisible(ADelete);
  btnEdit->SetVisible(AEdit);
  std::wstring remembered;
  bool remember = false;
  if (AIndex >= 0 && AIndex < HList.Count()) {
    lbxStringList->SetItemIndex(AIndex);
    // The text is copied now because the entry's index may change through moves and removals. An
    // AIndex outside the list selects nothing and, without AEdit, comes back unchanged.
    remembered = HList[AIndex];
    remember = true;
  }
  SetActiveControl(lbxStringList);
  FitColumn();
  if (ShowModal() != mrOk) return false;
  if (Removed) Removed->Assign(DelList);
  HList.Assign(lbxStringList->Items.ToStringList());
  if (AEdit) {
    AIndex = lbxStringList->ItemIndex();
  } else if (remember) {
    // The entry is looked up by its text, so among equal entries the first one wins; -1 remains
    // when it was removed.
    AIndex = -1;
    for (int i = 0; i < HList.Count(); ++i)
      if (HList[i] == remembered) {
        AIndex = i;
        break;
      }
  }
  return true;
}

void TEditHistListDialog::btnDeleteClick(TObject*) {
  TControlItems& items = lbxStringList->Items;
  // The indexes are collected before anything is deleted, since deleting shifts the entries
  // behind.
  std::vector<int> selected;
  for (int i = 0; i < items.Count(); ++i)
    if (lbxStringList->Selected(i)) selected.push_back(i);
  if (selected.empty()) return;
  // Text and object go to DelList in list order while the indexes still fit; after the deletion
  // the object could no longer be read from here.
  for (int i : selected) DelList.AddObject(items[i], items.Objects(i));
  // Deleting from the highest index down keeps the lower ones valid. With 1 and 3 selected out of
  // five entries, 3 goes first, then 1, and the former entry 2 is selected at place 1. With 3 and
  // 4 selected, three entries remain and min(3, 2) selects the last.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) items.Delete(*it);
  // The entry now at the first removed place, or the last one.
  if (items.Count() > 0) lbxStringList->SetItemIndex(std::min(selected.front(), items.Count() - 1));
}

void TEditHistListDialog::btnEditClick(TObject*) {
  const int index = lbxStringList->ItemIndex();
  if (index < 0) return;
  std::wstring text = lbxStringList->Items[index];
  if (!InputTextWithHistory(GetBottomRightPos(btnEdit), dgettext(DialogsTextDomain, L"Edit item"),
                            lbDesc->Caption(), false, L"", nullptr, false, text))
    return;
  const int found = lbxStringList->Items.IndexOf(text);
  // A match at index itself is the entry being edited, so confirming an unchanged text is no
  // duplicate. A text found elsewhere is refused and the entry keeps its old text.
  if (found >= 0 && found != index) {
    ErrorDialogPos(GetTopLeftPos(btnEdit), SafeFormat(dgettext(DialogsTextDomain, L"Item \"%s\" already exists!"), {text}));
    return;
  }
  lbxStringList->Items.SetStrings(index, text);
  lbxStringList->SetItemIndex(index);
}

// Moves every selected entry one place, keeping the order among them. Up with entries 0, 1 and 3
// of A B C D selected: A is at the edge and stays, B stays behind it, D changes places with C,
// which gives A B D C.
void TEditHistListDialog::Move(bool Up) {
  TControlItems& items = lbxStringList->Items;
  const int n = items.Count();
  std::vector<bool> selected(n), stayed(n, false);
  // The selection is tracked in a vector of its own, because entries are deleted and inserted
  // during the loop; the list box gets it back at the end.
  for (int i = 0; i < n; ++i) selected[i] = lbxStringList->Selected(i);
  int firstMoved = -1;
  // From the edge the entries move to: an entry at the edge, or next to a
  // selected entry that stayed, stays too.
  for (int k = 0; k < n; ++k) {
    const int i = Up ? k : n - 1 - k, next = Up ? i - 1 : i + 1;
    if (!selected[i]) continue;
    if (next < 0 || next >= n || (selected[next] && stayed[next])) {
      stayed[i] = true;
      continue;
    }
    const std::wstring s = items[i];
    void* obj = items.Objects(i);
    items.Delete(i);
    // After the deletion, inserting at next puts the entry beyond its neighbour in both
    // directions. For the second to last entry moving down, next equals the shortened count and
    // the entry is appended.
    items.InsertObject(next, s, obj);
    selected[next] = true;
    selected[i] = false;
    if (firstMoved < 0) firstMoved = next;
  }
  if (firstMoved < 0) return;
  // With -1 as the index, LB_SETSEL clears the selection of all entries, so that just the flags
  // from the vector are set afterwards.
  lbxStringList->Perform(LB_SETSEL, FALSE, -1);
  for (int i = 0; i < n; ++i)
    if (selected[i]) lbxStringList->SetSelected(i, true);
  // Puts the caret on the entry that moved first; FALSE makes the list scroll until that entry is
  // fully visible.
  lbxStringList->Perform(LB_SETCARETINDEX, static_cast<WPARAM>(firstMoved), FALSE);
}

void TEditHistListDialog::btnUpClick(TObject*) { Move(true); }
void TEditHistListDialog::btnDownClick(TObject*) { Move(false); }

bool EditHistList(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, TStringList& HList,
                  bool ADelete, bool AEdit, int& AIndex, TStringList* Removed) {
  auto dialog = MakeForm<TEditHistListDialog>();
  return dialog->Execute(APos, Titel, Desc, HList, ADelete, AEdit, AIndex, Removed);
}

bool DeleteFromHistList(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, TStringList& HList,
                        TStringList* Removed) {
  // With -1 and editing off, Execute has no entry to find again, so the index needs no handling
  // afterwards.
  int index = -1;
  return EditHistList(APos, Titel, Desc, HList, true, false, index, Removed);
}
