/*
 * Shows a modal list under a description and returns the zero-based index of the chosen row, or -1
 * when the dialog ends with a result other than OK. The constructor builds the controls once;
 * Execute replaces their texts and rows on each call, so one dialog can serve several lists.
 */
#include "watchdog/ui/SelectListItemDlg.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/i18n/TextMarkers.h"

TSelectListItemDialog::TSelectListItemDialog(TComponent* AOwner) : TForm(AOwner) {
  TextDomain = DialogsTextDomain;
  SetCaption(DN_(L"Select item from list"));
  SetBorderStyle(bsDialog);
  SetClientSize(360, 230);
  lbDesc = new TLabel(this);
  lbDesc->SetBounds(8, 8, 344, 30);
  lbDesc->SetAutoSize(false);
  lbDesc->SetWordWrap(true);
  lbxStringList = new TListBox(this);
  lbxStringList->SetBounds(8, 42, 344, 145);
  OKBtn = new TButton(this);
  OKBtn->SetCaption(DN_(L"OK"));
  OKBtn->SetBounds(176, 196, 85, 25);
  OKBtn->ModalResult = mrOk;
  OKBtn->SetDefault(true);
  CancelBtn = new TButton(this);
  CancelBtn->SetCaption(DN_(L"Cancel"));
  CancelBtn->SetBounds(267, 196, 85, 25);
  CancelBtn->ModalResult = mrCancel;
  CancelBtn->SetCancel(true);
  // Setting ModalResult ends ShowModal, so a double-click counts as OK.
  lbxStringList->OnDblClick = [this](TObject*) { ModalResult = mrOk; };
}

int TSelectListItemDialog::Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc,
                                   const TStringList& SList, int) {
  SetCaption(Titel);
  lbDesc->SetCaption(Desc);
  lbxStringList->Items.Clear();
  for (int i = 0; i < SList.Count(); ++i) lbxStringList->Items.Add(SList[i]);
  // Preselects the first row, so OK without a further choice returns 0 for a non-empty list.
  if (lbxStringList->Items.Count() > 0) lbxStringList->SetItemIndex(0);
  PlaceForm(*Screen, this, APos, false);
  if (ShowModal() != mrOk) return -1;
  return lbxStringList->ItemIndex();
}
