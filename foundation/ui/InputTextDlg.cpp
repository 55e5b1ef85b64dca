/*
 * Runs two modal one-line text dialogs and the functions that open each of them for a single call.
 * Execute places the form, fills it from the caller's text, widens it for that text and shows it;
 * the caller's string is assigned only after mrOk. The combo box dialog also carries a history:
 * the items come from an INI section or a caller's list, take in the accepted text after OK, and
 * return to the section when the form is destroyed or to the list after OK.
 */
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/CharTableDlg.h"
#include "foundation/ui/ListUtils.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/TextMarkers.h"

#include <algorithm>

namespace {

// Client width for a text of TextWidth pixels: at least DefWidth.
int WidthForText(const TForm* Form, int DefWidth, int TextWidth) {
  // The 20 matches the 10-pixel margins on both sides of the text box. At 96 dpi with DefWidth
  // 311, a text of 250 pixels keeps 311 and one of 400 gives 420.
  return std::max(DefWidth, TextWidth + ScaleToFormDpi(20, Form));
}

// Setting ModalResult ends ShowModal with that answer. Key is zeroed so that Enter or Esc is not
// handled a second time; other keys pass unchanged.
void EnterAndEscClose(TForm* Form, WORD& Key) {
  if (Key == VK_RETURN) {
    Form->ModalResult = mrOk;
    Key = 0;
  } else if (Key == VK_ESCAPE) {
    Form->ModalResult = mrCancel;
    Key = 0;
  }
}

}  // namespace

// ---- TInputTextDialog ----

TInputTextDialog::TInputTextDialog() {
  SetCaption(DN_(L"Edit text"));
  SetBorderStyle(bsDialog);
  SetClientSize(311, 106);
  HintKey = true;
  Descriptor = new TLabel(this);
  Descriptor->SetBounds(10, 10, 291, 13);
  TextFeld = new TComboBox(this, csSimple);
  TextFeld->SetBounds(10, 28, 291, 21);
  TextFeld->SetAnchors(akLeft | akTop | akRight);
  TextFeld->SetDropDownCount(15);
  TextFeld->OnKeyDown = Bind(this, &TInputTextDialog::TextFeldKeyDown);
  Descriptor->FocusControl = TextFeld;
  CharTabBtn = new TButton(this);
  CharTabBtn->SetBounds(10, 70, 110, 25);
  CharTabBtn->SetAnchors(akLeft | akBottom);
  CharTabBtn->SetCaption(DN_(L"Character table"));
  CharTabBtn->OnClick = Bind(this, &TInputTextDialog::CharTabBtnClick);
  const TDialogButtons buttons = AddDialogButtons(this);
  btnOk = buttons.Ok;
  btnCancel = buttons.Cancel;
  // Execute measures from this width, not from the current one, so a long text widens the dialog
  // for its own call only.
  defWidth = ClientWidth();
  OnDestroy = Bind(this, &TInputTextDialog::FormDestroy);
  // Keeps defWidth in the pixels of the current monitor: from 96 to 144 dpi, 311 becomes 467.
  OnAfterMonitorDpiChanged = [this](TObject*, int OldDpi, int NewDpi) {
    defWidth = MulDiv(defWidth, NewDpi, OldDpi);
  };
}

// The text is read before the style change and set again after it, so it does not depend on what
// the change does to the edit part.
void TInputTextDialog::UpdateStyle() {
  const std::wstring text = TextFeld->Text();
  TextFeld->SetStyle(TextFeld->Items.Count() > 0 ? csDropDown : csSimple);
  TextFeld->SetText(text);
  TextFeld->AutoComplete = true;
}

// The names are stored before the check because FormDestroy applies the same check to them: with
// either one empty, nothing is loaded and nothing is saved.
void TInputTextDialog::LoadFromIni(const std::wstring& AIniName, const std::wstring& AIniSection) {
  FIniName = AIniName;
  FIniSection = AIniSection;
  if (FIniName.empty() || FIniSection.empty()) return;
  LoadHistoryCombo(FIniName, FIniSection, *TextFeld, -1, false);
  // ShowHistory leaves a combo with exactly one item in simple style; this call makes it drop down
  // from the first item on.
  UpdateStyle();
}

// Runs after Cancel too, and then writes the items as they were loaded. An error while saving is
// reported here so that it does not leave the destruction of the form.
void TInputTextDialog::FormDestroy(TObject*) {
  if (FIniName.empty() || FIniSection.empty()) return;
  try {
    SaveHistoryCombo(FIniName, FIniSection, true, *TextFeld, -1, false);
  } catch (...) {
    Application->HandleException(std::current_exception());
  }
}

bool TInputTextDialog::Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, bool ShowTable,
                               const std::wstring& AFontName, std::wstring& AText) {
  PlaceForm(*Screen, this, APos, false);
  if (!Titel.empty()) SetCaption(Titel);
  Descriptor->SetCaption(Desc);
  CharTabBtn->SetVisible(ShowTable);
  SetActiveControl(TextFeld);
  // Set before the width is measured below, since the measurement uses the text box's font. An
  // empty name keeps the present font.
  if (!AFontName.empty()) {
    TFont font = TextFeld->Font();
    font.Name = AFontName;
    TextFeld->SetFont(font);
  }
  // Items may have been filled directly, as InputTextWithHistory does, so the style is chosen
  // again. AText goes in afterwards and replaces the text of a selected history item.
  UpdateStyle();
  TextFeld->SetText(AText);
  TextFeld->SetHint(Desc);
  SetClientWidth(WidthForText(this, defWidth, GetTextWidth(AText, TextFeld->Font())));
  if (ShowModal() != mrOk) return false;
  // Read before AddToHistoryCombo, which replaces the items and selects the first one.
  AText = TextFeld->Text();
  AddToHistoryCombo(*TextFeld, AText);
  return true;
}

void TInputTextDialog::TextFeldKeyDown(TObject*, WORD& Key, TShiftState) { EnterAndEscClose(this, Key); }

void TInputTextDialog::CharTabBtnClick(TObject*) {
  const int code = ShowCharTable(GetTopRightPos(CharTabBtn), TextFeld->Font().Name);
  // Code 0 leaves the text alone; another code is appended at the end, wherever the caret was.
  if (code != 0) TextFeld->SetText(TextFeld->Text() + static_cast<wchar_t>(code));
  TextFeld->SetFocus();
  const int end = static_cast<int>(TextFeld->Text().size());
  // Equal start and end select nothing and put the caret behind the last character, so further
  // typing continues the text.
  TextFeld->Perform(CB_SETEDITSEL, 0, MAKELPARAM(end, end));
}

// ---- TInputStringDialog ----

TInputStringDialog::TInputStringDialog() {
  SetCaption(DN_(L"Edit text"));
  SetBorderStyle(bsDialog);
  SetClientSize(311, 106);
  HintKey = true;
  Descriptor = new TLabel(this);
  Descriptor->SetBounds(10, 10, 291, 13);
  TextFeld = new TEdit(this);
  TextFeld->SetBounds(10, 28, 291, 21);
  TextFeld->SetAnchors(akLeft | akTop | akRight);
  TextFeld->OnKeyDown = Bind(this, &TInputStringDialog::TextFeldKeyDown);
  Descriptor->FocusControl = TextFeld;
  const TDialogButtons buttons = AddDialogButtons(this);
  btnOk = buttons.Ok;
  btnCancel = buttons.Cancel;
  defWidth = ClientWidth();
  OnAfterMonitorDpiChanged = [this](TObject*, int OldDpi, int NewDpi) {
    defWidth = MulDiv(defWidth, NewDpi, OldDpi);
  };
}

bool TInputStringDialog::Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc,
                                 std::wstring& AText) {
  PlaceForm(*Screen, this, APos, false);
  if (!Titel.empty()) SetCaption(Titel);
  Descriptor->SetCaption(Desc);
  TextFeld->SetHint(Desc);
  TextFeld->SetText(AText);
  SetActiveControl(TextFeld);
  SetClientWidth(WidthForText(this, defWidth, GetTextWidth(AText, TextFeld->Font())));
  if (ShowModal() != mrOk) return false;
  AText = TextFeld->Text();
  return true;
}

void TInputStringDialog::TextFeldKeyDown(TObject*, WORD& Key, TShiftState) { EnterAndEscClose(this, Key); }

// ---- creators ----

bool InputTextWithHistory(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, bool ShowTable,
                          const std::wstring& AFontName, TStringList* HistList, bool Sorted, std::wstring& AText) {
  auto dialog = MakeForm<TInputTextDialog>();
  if (HistList) {
    // Sorting works on a copy, so the caller's list keeps its order when the dialog is cancelled.
    TStringList items = *HistList;
    if (Sorted) items.Sort();
    dialog->TextFeld->Items.Assign(items);
  }
  if (!dialog->Execute(APos, Titel, Desc, ShowTable, AFontName, AText)) return false;
  // With Sorted, the older entries come back in sorted order: from "b", "a" and the new text "c"
  // the list becomes "c", "a", "b".
  if (HistList) HistList->Assign(dialog->TextFeld->Items.ToStringList());
  return true;
}

bool InputText(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, bool ShowTable,
               std::wstring& AText) {
  return InputTextWithHistory(APos, Titel, Desc, ShowTable, L"", nullptr, false, AText);
}

bool InputString(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, std::wstring& AText) {
  auto dialog = MakeForm<TInputStringDialog>();
  return dialog->Execute(APos, Titel, Desc, AText);
}
