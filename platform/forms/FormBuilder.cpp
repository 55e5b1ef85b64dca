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
  for (auto it = Buttons.rbegin(); it != Buttons.rend(); ++it) {
    TButton* b = *it;
    b->SetBounds(right - b->Width(), bottom - b->Height(), b->Width(), b->Height());
    b->SetAnchors(akRight | akBottom);
    right -= b->Width() + ButtonRowGap;
  }
}

int WidthForCaption(TButton* Button) {
  const TForm* form = Button->ParentForm();
  const int ppi = form ? form->PixelsPerInch() : 96;
  TMeasureCanvas measure;
  int needed = MeasureText(measure.Handle(), Button->Font(), Button->Caption(), DT_SINGLELINE).cx + 2 * MulDiv(8, ppi, 96);
  if (auto* b = dynamic_cast<TBitBtn*>(Button)) {
    const int glyph = b->GlyphSize().cx;
    if (glyph > 0) needed += glyph + 4;
  }
  return std::max(needed, Button->Width());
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
