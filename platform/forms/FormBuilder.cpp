/*
 * Places finished controls and works out the widths their texts need. CaptionWidth measures,
 * WidthForCaption keeps that from falling below the present width, and FitWidthToCaption applies
 * it; PlaceRightOf then pushes a neighbour aside and NeededClientWidth reads the resulting edges.
 * A dialog therefore fits its widths first, moves the right-hand neighbours next and asks for the
 * client width last.
 */
#include "platform/forms/FormBuilder.h"

#include <algorithm>

void PlaceLabel(TLabel* Label, TControl* Control, TLabelPosition Position, int LabelLeft) {
  Label->FocusControl = Control;
  const TRect c = Control->BoundsRect();
  if (Position == lpAbove)
    Label->SetBounds(c.Left, c.Top - Label->Height() - LabelSpacing, Label->Width(), Label->Height());
  else
    Label->SetBounds(LabelLeft, c.Top + (c.Height() - Label->Height()) / 2, Label->Width(), Label->Height());
}

void PlaceButtonRow(const std::vector<TButton*>& Buttons) {
  if (Buttons.empty()) return;
  const TControl* parent = Buttons.front()->Parent();
  int right = parent->ClientWidth() - ButtonRowMargin;
  const int bottom = parent->ClientHeight() - ButtonRowMargin;
  // Goes from the last button to the first, moving the right edge inwards. In a client width of
  // 400, two buttons 75 wide get left 317 (392 - 75) and then 234 (309 - 75).
  for (auto it = Buttons.rbegin(); it != Buttons.rend(); ++it) {
    TButton* b = *it;
    b->SetBounds(right - b->Width(), bottom - b->Height(), b->Width(), b->Height());
    b->SetAnchors(akRight | akBottom);
    right -= b->Width() + ButtonRowGap;
  }
}

int CaptionWidth(TControl* Control) {
  const TForm* form = Control->ParentForm();
  // A control outside a form counts as 96 dpi, so the paddings stay as written; at 120 dpi
  // scaled(8) gives 10.
  const int ppi = form ? form->PixelsPerInch() : 96;
  const auto scaled = [ppi](int V) { return MulDiv(V, ppi, 96); };
  TMeasureCanvas measure;
  const auto text = [&](const std::wstring& Text) {
    return Text.empty() ? 0 : MeasureText(measure.Handle(), Control->Font(), Text, DT_SINGLELINE).cx;
  };
  // The box of a check box or radio button and the gap before its text.
  const int box = scaled(13) + scaled(6);
  int needed = 0;
  if (auto* b = dynamic_cast<TButton*>(Control)) {
    needed = text(b->Caption()) + 2 * scaled(8);
    if (auto* bb = dynamic_cast<TBitBtn*>(b)) {
      const int glyph = bb->GlyphSize().cx;
      if (glyph > 0) needed += glyph + 4;
    }
  } else if (dynamic_cast<TCheckBox*>(Control) || dynamic_cast<TRadioButton*>(Control)) {
    needed = box + text(Control->Caption());
  } else if (auto* g = dynamic_cast<TRadioGroup*>(Control)) {
    // The group gives each column an equal share of its width less 10.
    int item = 0;
    for (int i = 0; i < g->Count(); ++i) item = std::max(item, box + text(g->Item(i)));
    // Two columns with a widest item of 80 ask for 170; a longer group caption wins over that.
    needed = std::max(item * g->Columns() + 10, text(g->Caption()) + scaled(16));
  } else if (dynamic_cast<TGroupBox*>(Control)) {
    needed = text(Control->Caption()) + scaled(16);
  } else if (dynamic_cast<TLabel*>(Control)) {
    needed = text(Control->Caption());
  } else if (auto* c = dynamic_cast<TComboBox*>(Control)) {
    // Every item beside the arrow, with the room the box keeps around its item.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    // The box's width less its item rectangle is what the arrow and frame take. When the system
    // can't tell, a scroll bar's width and a small allowance stand in.
    const int frame = GetComboBoxInfo(c->Handle(), &info) ? c->Width() - (info.rcItem.right - info.rcItem.left)
                                                          : GetSystemMetrics(SM_CXVSCROLL) + scaled(6);
    int item = 0;
    for (int i = 0; i < c->Items.Count(); ++i) item = std::max(item, text(L" " + c->Items.Strings(i)));
    if (item > 0) needed = item + 2 * scaled(2) + frame;
  }
  // An empty combo box or a kind not handled above gives 0, so WidthForCaption leaves its width
  // alone.
  return needed;
}

int WidthForCaption(TControl* Control) { return std::max(CaptionWidth(Control), Control->Width()); }

int FitWidthToCaption(TControl* Control) {
  const int w = WidthForCaption(Control);
  if (w != Control->Width()) Control->SetWidth(w);
  return w;
}

int PlaceRightOf(const TControl* Left, TControl* Control, int Gap) {
  const TForm* form = Control->ParentForm();
  const int left = Left->Left() + Left->Width() + MulDiv(Gap, form ? form->PixelsPerInch() : 96, 96);
  // Repeated calls do no harm: a control already far enough right stays, and its right edge can
  // serve as the start for the next one.
  if (Control->Left() < left) Control->SetLeft(left);
  return Control->Left() + Control->Width();
}

int NeededClientWidth(const TControl* Parent, int Margin) {
  int right = 0;
  for (const TControl* c : Parent->Controls())
    if (c->Visible()) right = std::max(right, c->Left() + c->Width());
  const TForm* form = Parent->ParentForm();
  return right + MulDiv(Margin, form ? form->PixelsPerInch() : 96, 96);
}


TDialogButtons AddDialogButtons(TControl* Parent, bool WithHelp) {
  TDialogButtons r{new TButton(Parent), new TButton(Parent), WithHelp ? new TButton(Parent) : nullptr};
  r.Ok->SetCaption(L"OK");
  r.Ok->ModalResult = mrOk;
  r.Ok->SetDefault(true);
  r.Cancel->SetCaption(L"Cancel");
  r.Cancel->ModalResult = mrCancel;
  r.Cancel->SetCancel(true);
  if (r.Help) {
    r.Help->SetCaption(L"&Help");
    PlaceButtonRow({r.Ok, r.Cancel, r.Help});
  } else {
    PlaceButtonRow({r.Ok, r.Cancel});
  }
  return r;
}
