/*
 * Settles which Thunderbird profile to use. The free function SelectProfile picks a candidate and
 * opens the dialog only for two or more profiles; the dialog hands back a name, which is looked up
 * in the list once more before the caller gets it.
 */
#include "platform/rtl/Win.h"
#include "mailprofile_backup/ui/SelectProfileDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"

TSelectProfileDialog::TSelectProfileDialog() {
  SetCaption(N_(L"Multiple profiles found"));
  SetBorderStyle(bsDialog);
  SetClientSize(300, 220);
  stSelect = new TStaticText(this);
  stSelect->SetBounds(10, 10, 280, 17);
  stSelect->SetCaption(N_(L"Select Thunderbird profile:"));
  lbProfiles = new TListBox(this);
  lbProfiles->SetBounds(10, 30, 280, 140);
  lbProfiles->SetAnchors(akLeft | akTop | akRight | akBottom);
  lbProfiles->OnDblClick = Bind(this, &TSelectProfileDialog::lbProfilesDblClick);
  const TDialogButtons buttons = AddDialogButtons(this);
  btnOk = buttons.Ok;
  btnCancel = buttons.Cancel;
  btnOk->SetCaption(N_(L"OK"));
  btnCancel->SetCaption(N_(L"Cancel"));
}

// Setting ModalResult ends ShowModal, so a double click counts as OK.
void TSelectProfileDialog::lbProfilesDblClick(TObject*) { ModalResult = mrOk; }

bool TSelectProfileDialog::Execute(TPoint APos, TProfileList& ProfList, std::wstring& AProfile) {
  if (APos.X < 0 || APos.Y < 0) {
    PlaceForm(*Screen, this, TPoint{-1, 0}, false);
  } else {
    SetLeft(APos.X);
    SetTop(APos.Y);
    // Needs the position set just before, which it corrects where the dialog would stick out of
    // the work area.
    FitFormIntoWorkArea(*Screen, this);
  }
  lbProfiles->Clear();
  // Each row carries its index in ProfList, because the row shows ProfileName while the result
  // must come from Names.
  for (int i = 0; i < ProfList.Count(); ++i)
    lbProfiles->Items.AddObject(ProfList.Profiles(i).ProfileName, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  std::wstring candidate = AProfile;
  if (candidate.empty() || ProfList.NotInList(candidate)) candidate = ProfList.DefaultProfile();
  const int item = lbProfiles->Items.IndexOf(ProfList.GetDisplayName(candidate));
  // IndexOf gives -1 for a name without a row; the first row is then selected.
  lbProfiles->SetItemIndex(item < 0 ? 0 : item);
  SetActiveControl(lbProfiles);
  if (ShowModal() != mrOk) return false;
  const int sel = lbProfiles->ItemIndex();
  const int index = sel < 0 ? 0 : static_cast<int>(reinterpret_cast<intptr_t>(lbProfiles->Items.Objects(sel)));
  // An index outside the list leaves AProfile as it was, though the result is still true.
  if (index >= 0 && index < ProfList.Count()) AProfile = ProfList.Names(index);
  return true;
}

bool SelectProfile(TPoint APos, TProfileList& List, std::wstring& AProfile) {
  if (List.Count() == 0) return false;
  std::wstring candidate = AProfile;
  if (candidate.empty() || List.NotInList(candidate)) candidate = List.DefaultProfile();
  if (List.Count() < 2) {
    InfoDialogPos(APos, SafeFormat(_(L"Single Thunderbird profile \"%s\" found!"), {List.GetProfileName(candidate)}));
  } else {
    // Made for the question: the start of the program need not wait for it.
    auto dialog = MakeForm<TSelectProfileDialog>();
    // Cancel returns before AProfile is written, so the caller keeps its old value.
    if (!dialog->Execute(APos, List, candidate)) return false;
  }
  const int i = List.IndexOf(candidate);
  if (i < 0) return false;
  AProfile = List.Names(i);
  return true;
}
