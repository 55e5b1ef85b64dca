/*
 * Builds a dialog that displays a TMonFilter and writes nothing back to it. The constructor
 * creates the controls with their fixed captions; Execute has Fill set the texts that depend on
 * the filter, then shows the form modally. Fill empties each list before adding to it, so one
 * dialog can be shown again for another filter.
 */
#include "watchdog/ShowFilter.h"
#include "foundation/ExtSysUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"

namespace {

// Text split at "|", one item per part.
void AddParts(TListBox& List, const std::wstring& Text) {
  // Without this check an empty text would add one empty item. Empty parts inside a text are kept:
  // "a||b" gives "a", "" and "b", and "a|" gives "a" and "".
  if (Text.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t bar = Text.find(L'|', start);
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
  // Taken before any bold is set: the group boxes use bold for their captions, while the labels
  // and lists inside them are given this font explicitly.
  const TFont normal = Font();
  TFont bold = normal;
  bold.Style = fsBold;
  const auto label = [&](TControl* Parent, int Top) {
    auto* l = new TLabel(Parent);
    l->SetFont(normal);
    l->SetBounds(10, Top, 384, 15);
    return l;
  };
  // Positions count from the group box: 10 on the left plus 384 leaves 10 free on the right of its
  // 404.
  const auto list = [&](TControl* Parent, int Top, int Height) {
    auto* l = new TListBox(Parent);
    l->SetFont(normal);
    l->SetBounds(10, Top, 384, Height);
    return l;
  };
  gbDirs = new TGroupBox(this);
  gbDirs->SetCaption(N_(L"Monitor all subdirectories"));
  gbDirs->SetFont(bold);
  gbDirs->SetBounds(8, 6, 404, 170);
  laSubDirs = label(gbDirs, 20);
  lbSubDirs = list(gbDirs, 37, 56);
  laDirFilt = label(gbDirs, 98);
  lbDirFilt = list(gbDirs, 115, 45);

  // The layout is fixed by hand: the first box ends at 6 + 170 = 176, this one runs from 182 to
  // 358 and the button starts at 366, so a changed height means moving everything below it.
  gbFileFilter = new TGroupBox(this);
  gbFileFilter->SetCaption(N_(L"Monitor all files"));
  gbFileFilter->SetFont(bold);
  gbFileFilter->SetBounds(8, 182, 404, 176);
  laFileFilt = label(gbFileFilter, 20);
  laFileFilt->SetCaption(N_(L"matching these filter conditions"));
  lbFileFilt = list(gbFileFilter, 37, 45);
  laFileExt = label(gbFileFilter, 88);
  lbFileExt = list(gbFileFilter, 105, 45);
  lbFileExt->SetColumns(5);
  laRegular = label(gbFileFilter, 154);
  laRegular->SetCaption(N_(L"Use filter as regular expression"));

  OKBtn = new TButton(this);
  OKBtn->SetCaption(N_(L"Close"));
  OKBtn->SetBounds(167, 366, 86, 25);
  OKBtn->ModalResult = mrOk;
  OKBtn->SetDefault(true);
}

// The include flags change only the captions; the lists show the same entries either way, so a
// caption and its list have to be read together.
void TShowFilterDialog::Fill(const TMonFilter& mf) {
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
  // The first item serves as a heading for the parts after it: including "*.doc|*.xls" lists "only
  // :", "*.doc" and "*.xls" when untranslated. In a mode other than these two the filter text is
  // not shown at all.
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
  // Must come first, as ShowModal returns only once the dialog is closed.
  Fill(mf);
  ShowModal();
}
