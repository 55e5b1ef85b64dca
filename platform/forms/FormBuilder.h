// Creation helpers for the shapes that dialogs repeat: a control with its
// label, and the OK / Cancel / Help row in the bottom-right corner.
//
// They are called from a form's constructor, like every control there, with
// positions in 96-dpi units (the form scales after construction), and only
// create, place and wire controls: a form keeps plain pointers to what they
// return.
//
//   edServer = AddLabeled<TEdit>(this, L"&Server:", Bounds(10, 30, 200, 21)).Control;
//   cbMode = AddLabeledLeft<TComboBox>(this, L"&Mode:", 10, Bounds(90, 60, 120, 21), csDropDownList).Control;
//   auto buttons = AddDialogButtons(this, true);
#pragma once
#include "platform/forms/StdCtrls.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// A place given as left, top, width and height.
inline TRect Bounds(int ALeft, int ATop, int AWidth, int AHeight) {
  return TRect(ALeft, ATop, ALeft + AWidth, ATop + AHeight);
}

// ---- one call a control ----

// The named fields of a control for Make:
//   btnQuit = Make<TButton>(this, {.Caption = N_(L"Quit"), .Bounds = Bounds(8, 200, 75, 25),
//                                  .Anchors = akRight | akBottom, .OnClick = [this](TObject*) { Close(); }});
// A caption of a labelled edit is its label's. A width or height of 0 keeps
// the control's own (a label sizes itself to its caption).
struct TControlArgs {
  std::wstring Caption;
  TRect Bounds;
  std::wstring Hint;
  TAnchors Anchors = akLeft | akTop;
  TNotifyEvent OnClick;
  bool Visible = true;
  bool Enabled = true;
};

// The kinds that Make creates where they go (TPlaceAtCreation): their
// constructor keeps the place given, and SetBounds does nothing more than
// place the window (a combo box's adds its list's height to any height).
template <class T>
constexpr bool MadeInPlace = std::is_same_v<T, TLabel> || std::is_same_v<T, TButton> ||
                             std::is_same_v<T, TBitBtn> || std::is_same_v<T, TCheckBox> ||
                             std::is_same_v<T, TRadioButton> || std::is_same_v<T, TGroupBox> ||
                             std::is_same_v<T, TPanel> || std::is_same_v<T, TEdit> || std::is_same_v<T, TMemo> ||
                             std::is_same_v<T, TListBox> || std::is_same_v<T, TCheckListBox> ||
                             std::is_same_v<T, TComboBox>;
// Of those, the kinds whose caption is their window text, set with nothing
// more (not edits, whose SetCaption fires OnChange, nor combo boxes, where it
// selects an item).
template <class T>
constexpr bool CaptionInPlace = MadeInPlace<T> && !std::is_base_of_v<TEdit, T> && !std::is_same_v<T, TComboBox>;

// A T, made as new T(Parent, A...), with the fields of Args.
template <class T, class... Args>
T* Make(TControl* Parent, const TControlArgs& Fields, Args&&... A) {
  T* control;
  const TRect& b = Fields.Bounds;
  if constexpr (MadeInPlace<T>) {
    {
      const TPlaceAtCreation place(Parent, b, CaptionInPlace<T> ? Fields.Caption : std::wstring());
      control = new T(Parent, std::forward<Args>(A)...);
    }
    // What the window was made with is not set again.
    if (!Fields.Caption.empty() && control->Caption() != Fields.Caption) control->SetCaption(Fields.Caption);
    const TRect target(b.Left, b.Top, b.Left + (b.Width() > 0 ? b.Width() : control->Width()),
                       b.Top + (b.Height() > 0 ? b.Height() : control->Height()));
    if (control->BoundsRect() != target)
      control->SetBounds(target.Left, target.Top, target.Width(), target.Height());
  } else {
    control = new T(Parent, std::forward<Args>(A)...);
    if (!Fields.Caption.empty()) {
      if constexpr (requires { control->EditLabel(); })
        control->EditLabel()->SetCaption(Fields.Caption);
      else
        control->SetCaption(Fields.Caption);
    }
    control->SetBounds(b.Left, b.Top, b.Width() > 0 ? b.Width() : control->Width(),
                       b.Height() > 0 ? b.Height() : control->Height());
  }
  if (!Fields.Hint.empty()) control->SetHint(Fields.Hint);
  control->SetAnchors(Fields.Anchors);
  if (Fields.OnClick) control->OnClick = Fields.OnClick;
  if (!Fields.Visible) control->SetVisible(false);
  if (!Fields.Enabled) control->SetEnabled(false);
  return control;
}

// ---- labelled controls ----

template <class T>
struct TLabeled {
  TLabel* Label;
  T* Control;
};

// Space between a label and the control below it.
constexpr int LabelSpacing = 3;

enum TLabelPosition { lpAbove, lpLeft };

// Places Label for Control and makes its "&" letter focus Control. lpAbove:
// at the control's left edge, LabelSpacing above it; lpLeft: at LabelLeft,
// centred on the control's height.
void PlaceLabel(TLabel* Label, TControl* Control, TLabelPosition Position, int LabelLeft = 0);

// A T (made as new T(Parent, A...)) at Place with its label above it. The
// label is created first, so that it comes first in the tab order.
template <class T, class... Args>
TLabeled<T> AddLabeled(TControl* Parent, const std::wstring& Caption, const TRect& Place, Args&&... A) {
  auto* label = new TLabel(Parent);
  label->SetCaption(Caption);
  T* control = new T(Parent, std::forward<Args>(A)...);
  control->SetBounds(Place.Left, Place.Top, Place.Width(), Place.Height());
  PlaceLabel(label, control, lpAbove);
  return {label, control};
}

// The same with the label left of the control, at LabelLeft.
template <class T, class... Args>
TLabeled<T> AddLabeledLeft(TControl* Parent, const std::wstring& Caption, int LabelLeft, const TRect& Place,
                           Args&&... A) {
  auto* label = new TLabel(Parent);
  label->SetCaption(Caption);
  T* control = new T(Parent, std::forward<Args>(A)...);
  control->SetBounds(Place.Left, Place.Top, Place.Width(), Place.Height());
  PlaceLabel(label, control, lpLeft, LabelLeft);
  return {label, control};
}

// ---- button rows ----

// Distance of a button row from its parent's right and bottom edges, and
// between its buttons.
constexpr int ButtonRowMargin = 8, ButtonRowGap = 8;

// Places Buttons, left to right, as a row in the bottom-right corner of their
// parent and anchors them there (akRight | akBottom); their sizes stay.
// Called once the parent has its client size.
void PlaceButtonRow(const std::vector<TButton*>& Buttons);

// The width Control needs to show its caption whole, at its form's
// resolution and in its font: a button's frame, focus rectangle and glyph,
// the box of a check box or radio button, a radio group's widest item in
// each of its columns (and its caption band), a group box's caption band, a
// label's text, every item of a combo box beside its arrow.
int CaptionWidth(TControl* Control);
// CaptionWidth, at least Control's width now.
int WidthForCaption(TControl* Control);
// Widens Control to WidthForCaption (never narrows it); its new width.
int FitWidthToCaption(TControl* Control);
// Moves Control right to Gap (96-dpi units) after Left's right edge when it
// starts before that (never left); Control's right edge.
int PlaceRightOf(const TControl* Left, TControl* Control, int Gap);
// The client width Parent needs for its visible children with Margin
// (96-dpi units) right of the rightmost.
int NeededClientWidth(const TControl* Parent, int Margin);

struct TDialogButtons {
  TButton* Ok;
  TButton* Cancel;
  TButton* Help;  // nullptr without help
};

// OK (the default button, mrOk), Cancel (the cancel button, mrCancel) and,
// WithHelp, Help (no modal result: the form sets its OnClick) as a button
// row of Parent.
TDialogButtons AddDialogButtons(TControl* Parent, bool WithHelp = false);
