/*
 * Edits several lines of text in a modal dialog. Execute converts the caller's text into memo
 * lines, measures the widest one to set the form's width, and after mrOk converts the lines back
 * in the same format; with another answer AText stays untouched.
 */
#include "foundation/ui/MemoDlg.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/TextMarkers.h"

#include <algorithm>

TMemoDialog::TMemoDialog() {
  SetCaption(DN_(L"Dialog"));
  SetBorderIcons(0);
  SetClientSize(301, 146);
  HintKey = true;
  paTop = new TPanel(this);
  paTop->BevelOuter = bvNone;
  paTop->SetHeight(24);
  paTop->SetAlign(alTop);
  Descriptor = new TLabel(paTop);
  Descriptor->SetBounds(8, 6, 280, 13);
  paBottom = new TPanel(this);
  paBottom->BevelOuter = bvNone;
  paBottom->SetHeight(40);
  paBottom->SetAlign(alBottom);
  const TDialogButtons buttons = AddDialogButtons(paBottom);
  btnOk = buttons.Ok;
  btnCancel = buttons.Cancel;
  Memo = new TMemo(this);
  Memo->SetScrollBars(ssVertical);
  Memo->SetAlign(alClient);
  Descriptor->FocusControl = Memo;
}

bool TMemoDialog::Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, std::wstring& AText,
                          bool UseCommaText) {
  // Placed first, because the monitor that limits the width is looked up from the form's position.
  PlaceForm(*Screen, this, APos, false);
  SetCaption(Titel);
  Descriptor->SetCaption(Desc);
  Memo->SetWordWrap(false);
  if (UseCommaText) {
    TStringList items;
    items.SetCommaText(AText);
    Memo->SetLines(items);
  } else {
    Memo->SetText(AText);
  }
  TStringList lines;
  lines.SetText(Memo->Text());
  // Measured while word wrap is off, so the lines are whole. The extra tenth turns 300 pixels into
  // 330.
  const int needed = GetMaxListWidth(lines, Memo->Font()) * 110 / 100;
  Memo->SetHint(Desc);
  Memo->SetWordWrap(true);
  Memo->ScrollToEnd();
  SetActiveControl(Memo);
  if (ClientWidth() < needed) {
    const TMonitor mon = Screen->MonitorFromPoint(TPoint(Left(), Top()));
    // The form is only ever asked to widen for a longer line: a need of 1200 on a work area 1920
    // wide gives 960.
    SetClientWidth(std::min(needed, mon.WorkareaRect.Width() / 2));
  }
  if (ShowModal() != mrOk) return false;
  // The window text has the lines as typed; word wrap only shows them broken.
  if (UseCommaText) {
    lines.SetText(Memo->Text());
    AText = lines.CommaText();
  } else {
    AText = Memo->Text();
  }
  return true;
}

bool EditMemoText(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, std::wstring& AText) {
  auto dialog = MakeForm<TMemoDialog>();
  return dialog->Execute(APos, Titel, Desc, AText, false);
}
