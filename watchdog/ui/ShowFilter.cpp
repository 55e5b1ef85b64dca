/*
 * Shows one TMonFilter in a modal dialog with two groups, folders above and files below. The
 * constructor builds the controls and the fixed texts, while Fill sets the captions and lists that
 * depend on the filter. Execute runs Fill before it shows the dialog. Each list is cleared before
 * it is filled, so the same dialog can be used for one filter after another, and nothing is
 * written back to the filter.
 */
#include "watchdog/ui/ShowFilter.h"
#include "foundation/ExtSysUtils.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"

namespace {

// Text split at "|", one item per part.
void AddParts(TListBox& List, const std::wstring& Text) {
  // Without this check an empty text would give one blank item, since the loop adds a part before
  // it looks for the end.
  if (Text.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t bar = Text.find(L'|', start);
    // For "a|bc" the first bar is at 1, which adds "a" and moves start to 2; no further bar is
    // found, so the rest, "bc", is added and the loop ends. Two bars in a row or a bar at the end
    // give a blank item.
    List.Items.Add(Text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
    if (bar == std::wstring::npos) return;
    start = bar + 1;
  }
}

void SetItems(TListBox& List, const TStringList& Items) {
  List.Items.Clear();
  for (int i = 0; i < Items.Count(); ++i) List.Items.Add(Items[i]);
}

}  // namespace

TShowFilterDialog::TShowFilterDialog(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(N_(L"Selection for subdirectories and files"));
  SetBorderStyle(bsDialog);
  Position = poScreenCenter;
  SetClientSize(420, 400);
  // Taken before the groups turn bold, so that their contents can be set back to the dialog's own
  // font below.
  const TFont normal = Font();
  TFont bold = normal;
  bold.Style = fsBold;
  gbDirs = Make<TGroupBox>(this, {.Caption = N_(L"Monitor all subdirectories"), .Bounds = Bounds(8, 6, 404, 170)});
  gbDirs->SetFont(bold);
  laSubDirs = Make<TLabel>(gbDirs, {.Bounds = Bounds(10, 20, 384, 15)});
  lbSubDirs = Make<TListBox>(gbDirs, {.Bounds = Bounds(10, 37, 384, 56)});
  laDirFilt = Make<TLabel>(gbDirs, {.Bounds = Bounds(10, 98, 384, 15)});
  lbDirFilt = Make<TListBox>(gbDirs, {.Bounds = Bounds(10, 115, 384, 45)});

  gbFileFilter = Make<TGroupBox>(this, {.Caption = N_(L"Monitor all files"), .Bounds = Bounds(8, 182, 404, 176)});
  gbFileFilter->SetFont(bold);
  laFileFilt = Make<TLabel>(gbFileFilter, {.Bounds = Bounds(10, 20, 384, 15)});
  lbFileFilt = Make<TListBox>(gbFileFilter, {.Bounds = Bounds(10, 37, 384, 45)});
  laFileExt = Make<TLabel>(gbFileFilter, {.Bounds = Bounds(10, 88, 384, 15)});
  lbFileExt = Make<TListBox>(gbFileFilter, {.Bounds = Bounds(10, 105, 384, 45)});
  lbFileExt->SetColumns(5);
  laRegular = Make<TLabel>(gbFileFilter, {.Bounds = Bounds(10, 154, 384, 15)});
  // The groups' captions are bold, their contents not.
  for (TControl* c : std::initializer_list<TControl*>{laSubDirs, lbSubDirs, laDirFilt, lbDirFilt, laFileFilt, lbFileFilt,
                                                      laFileExt, lbFileExt, laRegular})
    c->SetFont(normal);
  // This caption is the same in every mode; whether the conditions include or exclude is told by
  // the first item of the list below it.
  laFileFilt->SetCaption(N_(L"matching these filter conditions"));
  laRegular->SetCaption(N_(L"Use filter as regular expression"));

  OKBtn = new TButton(this);
  OKBtn->SetCaption(N_(L"Close"));
  OKBtn->SetBounds(167, 366, 86, 25);
  // A modal result on the button is what ends ShowModal in Execute.
  OKBtn->ModalResult = mrOk;
  OKBtn->SetDefault(true);
  OKBtn->SetCancel(true);  // Esc closes the view too
}

void TShowFilterDialog::Fill(const TMonFilter& mf) {
  // IncludeSubDirs governs both the list of sub-folders and the folder conditions, so the two
  // captions change together.
  laSubDirs->SetCaption(mf.IncludeSubDirs ? _(L"included in this list") : _(L"not included in this list"));
  laDirFilt->SetCaption(mf.IncludeSubDirs ? _(L"matching these filter conditions")
                                          : _(L"not matching these filter conditions"));
  SetItems(*lbSubDirs, mf.SubDirList);
  lbDirFilt->Items.Clear();
  AddParts(*lbDirFilt, mf.SubDirFilter.Filter());
  laFileExt->SetCaption(mf.IncludeExts ? _(L"matching these file types") : _(L"not matching these file types"));
  SetItems(*lbFileExt, mf.ExtList);
  laRegular->SetVisible(mf.FileFilter.Regular());
  lbFileFilt->Items.Clear();
  // The first item acts as a heading, untranslated "only :" or "all except :", and the conditions
  // follow as items of their own. In any other mode the filter text is not listed, only "All
  // files".
  switch (mf.FileFilter.Mode()) {
    case fmInclude:
      lbFileFilt->Items.Add(SafeFormat(_(L"only %s"), {L":"}));
      AddParts(*lbFileFilt, mf.FileFilter.Filter());
      break;
    case fmExclude:
      lbFileFilt->Items.Add(SafeFormat(_(L"all except %s"), {L":"}));
      AddParts(*lbFileFilt, mf.FileFilter.Filter());
      break;
    default:
      lbFileFilt->Items.Add(_(L"All files"));
      break;
  }
}

void TShowFilterDialog::Execute(const TMonFilter& mf) {
  Fill(mf);
  ShowModal();
}
