/*
 * Lets the user edit a text filter in a modal dialog and keeps a history of the expressions in an
 * ini file. Execute fills the controls from a private copy of the caller's filter. On OK,
 * FormCloseQuery applies the controls to that copy and keeps the dialog open if the mask is
 * invalid; only after that does Execute copy the result back, so a cancel changes nothing for the
 * caller. The history is loaded before Execute and written when the form is destroyed.
 */
#include "device_backup/ui/FilterDlg.h"
#include "foundation/HistoryLists.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ui/ListUtils.h"
#include "foundation/ui/SelectListDlg.h"
#include "foundation/ui/WinPlacement.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// Shared by the dialogs made in EditTextFilter. While either is empty, no history is loaded or
// written.
std::wstring FilterIniName, FilterIniSection;

// A key of the history: "History" and a number.
bool IsHistoryKey(const std::wstring& Key) {
  const std::wstring prefix = L"History";
  // At least one character must follow the prefix, and case does not matter: "history12" is
  // accepted, "History" and "HistoryMax" are not.
  if (Key.size() <= prefix.size() || !AnsiSameText(Key.substr(0, prefix.size()), prefix)) return false;
  return std::all_of(Key.begin() + prefix.size(), Key.end(), [](wchar_t C) { return C >= L'0' && C <= L'9'; });
}

}  // namespace

// A leading plus marks an expression whose parts are joined by AND: "a|b" becomes "+a|b" and back.
// Text already in the wanted form is returned as it is, so repeated calls add no second plus.
std::wstring FilterTextForEval(const std::wstring& Text, bool AndMode) {
  const bool hasPlus = !Text.empty() && Text[0] == L'+';
  if (AndMode && !hasPlus) return L"+" + Text;
  if (!AndMode && hasPlus) return Text.substr(1);
  return Text;
}

// Only the expression that matches everything is exchanged, "*" for "." and back. Other text is
// kept, as a mask is not translated into a regular expression.
std::wstring FilterTextForRegular(const std::wstring& Text, bool Regular) {
  if (Regular && AnsiSameText(Text, L"*")) return L".";
  if (!Regular && AnsiSameText(Text, L".")) return L"*";
  return Text;
}

std::wstring InvalidFilterMaskText(bool Regular) {
  const std::wstring fmt = dgettext(DialogsTextDomain, L"Invalid filter mask!\r\nShould resemble %s or %s");
  return Regular ? Format(fmt, {L"\\D", L"A+[bc]."}) : Format(fmt, {L"*", L"[ab]*"});
}

// Returns false if the filter rejects the text. Mode and kind are already changed by then, so the
// dialog passes its own copy and not the caller's filter.
bool ApplyFilterInput(TTextFilter& Filter, TFilterMode Mode, bool Regular, const std::wstring& Text) {
  std::wstring text = Text;
  if (text.empty()) {
    // Empty input means everything. The kind is switched to plain masks before the matching text
    // is asked for and set.
    Filter.SetRegular(false);
    text = Filter.MatchAll();
  } else {
    Filter.SetRegular(Regular);
  }
  Filter.SetMode(Mode);
  // A filter that is off keeps its former expression, and the new text is not checked, so it
  // cannot keep the dialog open.
  if (Mode == fmOff) return true;
  try {
    Filter.SetFilter(text);
  } catch (const EFilterError&) {
    return false;
  }
  return true;
}

// ---- TFilterDialog ----

TFilterDialog::TFilterDialog() {
  SetCaption(DN_(L"Text filter dialog"));
  SetBorderStyle(bsDialog);
  SetClientSize(400, 250);
  HintKey = true;
  gbFilter = new TGroupBox(this);
  gbFilter->SetBounds(8, 8, 384, 170);
  IncMaskBtn = new TRadioButton(gbFilter);
  IncMaskBtn->SetBounds(12, 20, 140, 17);
  IncMaskBtn->SetCaption(DN_(L"All matching"));
  ExcMaskBtn = new TRadioButton(gbFilter);
  ExcMaskBtn->SetBounds(12, 40, 140, 17);
  ExcMaskBtn->SetCaption(DN_(L"All not matching"));
  NoMaskBtn = new TRadioButton(gbFilter);
  NoMaskBtn->SetBounds(12, 60, 140, 17);
  NoMaskBtn->SetCaption(DN_(L"All"));
  // Preset before the click handlers are attached below, so the handler does not run on a
  // half-built form.
  NoMaskBtn->SetChecked(true);
  for (TRadioButton* b : {IncMaskBtn, ExcMaskBtn, NoMaskBtn}) b->OnClick = Bind(this, &TFilterDialog::NoMaskBtnClick);
  rgEval = new TRadioGroup(gbFilter);
  rgEval->SetBounds(160, 16, 212, 62);
  rgEval->SetCaption(DN_(L"Evaluate multiple expressions by"));
  // The order has to follow feOr and feAnd, because the item index is compared with these values.
  rgEval->SetItems({DN_(L"OR operation"), DN_(L"AND operation")});
  rgEval->SetItemIndex(feOr);
  rgEval->OnClick = Bind(this, &TFilterDialog::rgEvalClick);
  lbMask = new TLabel(gbFilter);
  lbMask->SetBounds(12, 88, 200, 13);
  lbMask->SetCaption(DN_(L"Filter expressions:"));
  cbFilter = new TComboBox(gbFilter, csSimple);
  cbFilter->SetBounds(12, 106, 360, 21);
  cbFilter->SetDropDownCount(15);
  cbFilter->SetHint(DN_(L"Filter expressions:"));
  cbFilter->OnCloseUp = Bind(this, &TFilterDialog::cbFilterCloseUp);
  lbMask->FocusControl = cbFilter;
  btnEditMask = new TButton(gbFilter);
  btnEditMask->SetBounds(12, 136, 140, 25);
  btnEditMask->SetCaption(DN_(L"Edit expressions"));
  btnEditMask->OnClick = Bind(this, &TFilterDialog::btnEditMaskClick);
  RegExpCB = new TCheckBox(this);
  RegExpCB->SetBounds(16, 186, 300, 17);
  RegExpCB->SetCaption(DN_(L"Use regular expressions"));
  RegExpCB->OnClick = Bind(this, &TFilterDialog::RegExpCBClick);
  const TDialogButtons buttons = AddDialogButtons(this);
  OKBtn = buttons.Ok;
  CancelBtn = buttons.Cancel;
  OnShow = Bind(this, &TFilterDialog::FormShow);
  OnCloseQuery = Bind(this, &TFilterDialog::FormCloseQuery);
  OnDestroy = Bind(this, &TFilterDialog::FormDestroy);
}

TFilterDialog::~TFilterDialog() { delete FFilter; }

void TFilterDialog::LoadFromIni(const std::wstring& IniName, const std::wstring& IniSection) {
  FIniName = IniName;
  FSection = IniSection;
  if (FIniName.empty() || FSection.empty()) return;
  LoadHistoryCombo(FIniName, FSection, *cbFilter, -1, false);
  // The final style is chosen in FormShow, when it is known whether the list has entries.
  cbFilter->SetStyle(csSimple);
}

bool TFilterDialog::Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, bool ShowRegular,
                            bool ShowListBtn, TTextFilter& AFilter) {
  // A second call on the same dialog replaces the copy left by the first; the destructor deletes
  // the last one.
  delete FFilter;
  FFilter = new TTextFilter(AFilter.IsFileFilter(), AFilter.Caseless());
  FFilter->Assign(AFilter);
  PlaceForm(*Screen, this, APos, false);
  SetCaption(Titel);
  gbFilter->SetCaption(Desc);
  RegExpCB->SetVisible(ShowRegular);
  btnEditMask->SetVisible(ShowListBtn);
  const std::wstring text = FFilter->Filter();
  // The operation is not a separate setting of the filter but is read from the leading plus of its
  // text.
  rgEval->SetItemIndex(!text.empty() && text[0] == L'+' ? feAnd : feOr);
  AddToHistoryCombo(*cbFilter, text);
  cbFilter->SetStyle(csSimple);
  cbFilter->SetText(text);
  RegExpCB->SetChecked(FFilter->Regular());
  switch (FFilter->Mode()) {
    case fmInclude: IncMaskBtn->SetChecked(true); break;
    case fmExclude: ExcMaskBtn->SetChecked(true); break;
    // Any mode other than include and exclude is shown as no filtering.
    default: NoMaskBtn->SetChecked(true);
  }
  if (ShowModal() != mrOk) return false;
  AFilter.Assign(*FFilter);
  return true;
}

void TFilterDialog::FormShow(TObject*) {
  FitFormIntoWorkArea(*Screen, this);
  // The text is saved and put back around the change of style, so the change cannot lose it.
  const std::wstring text = cbFilter->Text();
  // The arrow for the list is offered only if there is something to choose.
  cbFilter->SetStyle(cbFilter->Items.Count() > 0 ? csDropDown : csSimple);
  cbFilter->SetText(text);
  cbFilter->SetEnabled(!NoMaskBtn->Checked());
  // Called directly to bring the enabled states in line with the chosen button, also when no click
  // has happened.
  NoMaskBtnClick(this);
}

void TFilterDialog::NoMaskBtnClick(TObject*) {
  const bool all = NoMaskBtn->Checked();
  RegExpCB->SetEnabled(!all);
  // Cleared before the next line reads it, so the button for editing is enabled again when
  // everything is chosen.
  if (all) RegExpCB->SetChecked(false);
  btnEditMask->SetEnabled(!RegExpCB->Checked());
  cbFilter->SetEnabled(!all);
  // The typed expression is replaced here and does not return when another button is chosen.
  if (all) cbFilter->SetText(L"*");
  lbMask->SetEnabled(RegExpCB->Enabled());
  // The handler also runs while the form is being prepared, when the focus cannot be set yet.
  if (Showing() && !all && cbFilter->CanFocus()) cbFilter->SetFocus();
}

void TFilterDialog::RegExpCBClick(TObject*) {
  const bool regular = RegExpCB->Checked();
  btnEditMask->SetEnabled(!regular);
  // The choice between OR and AND belongs to the mask list, so it disappears together with the use
  // of that button.
  rgEval->SetVisible(btnEditMask->Enabled());
  cbFilter->SetText(FilterTextForRegular(cbFilter->Text(), regular));
}

void TFilterDialog::rgEvalClick(TObject*) {
  cbFilter->SetText(FilterTextForEval(cbFilter->Text(), rgEval->ItemIndex() == feAnd));
}

void TFilterDialog::cbFilterCloseUp(TObject*) {
  const int index = cbFilter->ItemIndex();
  // The entry is read from the list by its index; the text of the field serves only if nothing is
  // selected.
  const std::wstring text = index >= 0 ? cbFilter->Items[index] : cbFilter->Text();
  rgEval->SetItemIndex(!text.empty() && text[0] == L'+' ? feAnd : feOr);
}

void TFilterDialog::btnEditMaskClick(TObject*) {
  const bool andMode = rgEval->ItemIndex() == feAnd;
  TStringList list;
  // The plus is taken off so that it does not become part of the first entry: "+a|b" gives the
  // entries "a" and "b".
  const std::wstring current = FilterTextForEval(cbFilter->Text(), false);
  size_t start = 0;
  // The start may equal the length, so "a|" yields "a" and an empty entry. Empty text yields no
  // entry at all.
  while (start <= current.size() && !current.empty()) {
    const size_t bar = current.find(L'|', start);
    list.Add(current.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  std::wstring selected;
  // If the list is cancelled, the expression stays as it was.
  if (!SelectFromList(TPoint(Left(), Top()), lbMask->Caption(), Caption() + L":", L"",
                      soEdit | soOrder | soDelAll | soNoConfirm, 0, tcLower, list.CommaText(), list, selected))
    return;
  std::wstring text;
  for (int i = 0; i < list.Count(); ++i) text += (i > 0 ? L"|" : L"") + list[i];
  // The plus is put back according to the operation read before the list was opened.
  cbFilter->SetText(FilterTextForEval(text, andMode));
}

void TFilterDialog::FormCloseQuery(TObject*, bool& CanClose) {
  // Cancel closes without a check, whatever the field contains.
  if (ModalResult != mrOk || !FFilter) return;
  const TFilterMode mode = IncMaskBtn->Checked() ? fmInclude : ExcMaskBtn->Checked() ? fmExclude : fmOff;
  // A hidden check box does not count, so callers that do not offer regular expressions get plain
  // masks.
  const bool regular = RegExpCB->Visible() && RegExpCB->Checked();
  if (!ApplyFilterInput(*FFilter, mode, regular, cbFilter->Text())) {
    CanClose = false;
    ErrorDialogPos(GetBottomLeftPos(cbFilter), InvalidFilterMaskText(FFilter->Regular()));
    return;
  }
  // The history takes the text held by the filter, so empty input is stored as the expression for
  // everything.
  if (mode != fmOff) AddToHistoryCombo(*cbFilter, FFilter->Filter());
}

void TFilterDialog::FormDestroy(TObject*) {
  if (FIniName.empty() || FSection.empty()) return;
  try {
    // The section may hold other keys (the job's filter): only the history
    // entries are replaced.
    TMemIniFile ini(FIniName);
    TStringList keys;
    ini.ReadSection(FSection, keys);
    // Old entries go first; otherwise a shorter new list would leave some of them behind.
    for (int i = 0; i < keys.Count(); ++i)
      if (IsHistoryKey(keys[i])) ini.DeleteKey(FSection, keys[i]);
    WriteHistoryList(ini, FSection, L"", false, cbFilter->DropDownCount(), cbFilter->Items.ToStringList(), false);
    UpdateFileInItsEncoding(ini);
  } catch (...) {
    // The error is reported here, so a failed write does not leave the handler while the form is
    // being destroyed.
    Application->HandleException(std::current_exception());
  }
}

// ---- creators ----

void SetFilterDialogIni(const std::wstring& IniName, const std::wstring& Section) {
  // Has to be called before EditTextFilter, which reads both names when it makes its dialog.
  FilterIniName = IniName;
  FilterIniSection = Section;
}

bool EditTextFilter(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, TTextFilter& AFilter,
                    bool ShowRegular, bool ShowListBtn) {
  // Each call makes a new dialog, so earlier expressions reach it only through the ini file.
  auto dialog = MakeForm<TFilterDialog>();
  dialog->LoadFromIni(FilterIniName, FilterIniSection);
  return dialog->Execute(APos, Titel, Desc, ShowRegular, ShowListBtn, AFilter);
}

bool EditTextFilterDefault(const std::wstring& Titel, const std::wstring& Desc, bool ShowRegular,
                           TTextFilter& AFilter, bool ShowListBtn) {
  return EditTextFilter(DefaultDialogPos, Titel, Desc, AFilter, ShowRegular, ShowListBtn);
}
