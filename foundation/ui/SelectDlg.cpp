/*
 * Asks a question with rows of answer buttons and an optional check box, and returns the choice as
 * one number. Execute stores texts and options in fields, places the form and runs it modally;
 * FormShow then measures the texts, lays everything out and makes the buttons from those fields,
 * which must therefore be set before ShowModal. A click leaves the button's Tag in Selection,
 * which Execute reads after the run. An active screen reader changes the tab order and the first
 * focus.
 */
#include "foundation/ui/SelectDlg.h"
#include "foundation/BuConsts.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/Handles.h"

#include <algorithm>

namespace {

// Posted while the dialog shows for a screen reader: the form takes the focus.
const UINT CM_FOCUSFORM = WM_APP + 0x3F10;

// Puts the windows of Controls into this tab order (the order of siblings).
void SetTabOrder(const std::vector<TControl*>& Controls) {
  // Each window goes directly behind the one before it, so the order of the vector becomes the
  // sibling order that Tab follows.
  HWND after = HWND_TOP;
  for (TControl* c : Controls) {
    SetWindowPos(c->Handle(), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = c->Handle();
  }
}

}  // namespace

TSelectDialog::TSelectDialog() : ActiveScreenReader(ScreenReaderActive) {
  SetCaption(DN_(L"Dialog"));
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetClientSize(385, 145);
  ilIcons = std::make_unique<TImageList>(32, 32);
  ilIcons->BkColor = clSilver;
  for (LPCWSTR id : {IDI_WARNING, IDI_ERROR, IDI_INFORMATION, IDI_QUESTION}) ilIcons->AddIcon(LoadIconW(nullptr, id));
  ScaledImageLists = {ilIcons.get()};

  imgIcon = new TImage(this);
  imgIcon->SetBounds(5, 15, 32, 32);
  stCaption = new TStaticText(this);
  stCaption->SetAutoSize(false);
  stCaption->SetBounds(50, 15, 320, 17);
  stCaption->SetTabStop(true);
  cbOption = new TCheckBox(this);
  // Long options wrap.
  SetWindowLongPtrW(cbOption->Handle(), GWL_STYLE, GetWindowLongPtrW(cbOption->Handle(), GWL_STYLE) | BS_MULTILINE);
  cbOption->SetBounds(50, 60, 320, 17);
  OnShow = Bind(this, &TSelectDialog::FormShow);
}

int TSelectDialog::Execute(TPoint APos, const std::wstring& ATitle, const std::wstring& ACaption,
                           TMsgDlgType DlgType, TFontStyles ACaptionFormat, const TButtonArray& AButtons,
                           const std::wstring& AOption, int ButtonWidth, int PreSelection,
                           const std::wstring& DefaultButton) {
  // Indexed by DlgType, so the order must follow TMsgDlgType; mtCustom has no entry here and is
  // sorted out before the lookup.
  static const wchar_t* const captions[] = {RN_(L"Warning"), RN_(L"Error"), RN_(L"Information"), RN_(L"Confirm")};
  if (!ATitle.empty()) SetCaption(ATitle);
  else SetCaption(DlgType == mtCustom ? L"" : LoadResString(captions[DlgType]));
  FCaption = ACaption;
  FOption = AOption;
  FDefault = DefaultButton;
  FButtons = AButtons;
  FBw = ButtonWidth;
  FPreSel = PreSelection;
  TFont font = Font();
  font.Style = ACaptionFormat;
  stCaption->SetFont(font);
  if (DlgType == mtCustom) {
    imgIcon->SetVisible(false);
  } else {
    ShowIcon(*imgIcon, *ilIcons, DlgType);
  }
  PlaceForm(*Screen, this, APos, false);
  try {
    ShowModal();
  } catch (...) {
    FreeButtons();
    throw;
  }
  // Button 2 with a ticked box gives 2 + 256 = 258. Nothing is added to -1, so it stays
  // recognisable as no choice.
  int result = Selection;
  if (result >= 0 && cbOption->Checked()) result += 256;
  FreeButtons();
  return result;
}

void TSelectDialog::FreeButtons() {
  for (TButton* b : Buttons) delete b;
  Buttons.clear();
}

void TSelectDialog::ButtonClick(TObject* Sender) { Selection = static_cast<int>(static_cast<TButton*>(Sender)->Tag); }

void TSelectDialog::FormShow(TObject*) {
  FreeButtons();
  const TMonitor mon = Monitor();
  auto scale = [&mon](int V) { return ScaleToMonitorDpi(V, mon); };
  const int bw = scale(FBw == 0 ? 105 : FBw);
  int w = scale(70) + 3 * bw;
  const int l = scale(50), m = scale(10), g = scale(5);
  const int fontH = std::abs(Font().Height);

  // The caption text.
  TMeasureCanvas canvas;
  canvas.Font = Font();
  int textW = GetMaxTextWidth(FCaption, canvas);
  // The canvas measures with the form's font, not the caption's own, so bold text is given a
  // quarter more: 200 becomes 250.
  if (stCaption->Font().Style & fsBold) textW = textW * 5 / 4;
  const int lines = CountLines(FCaption);
  w = std::max(w, textW + l + m);
  stCaption->SetCaption(FCaption);
  stCaption->SetBounds(l, stCaption->Top(), std::max(textW, w - l - m), (fontH * 12 / 10) * lines + m);
  stCaption->SetTabStop(ActiveScreenReader);
  int y = stCaption->Top() + stCaption->Height() + 2 * m;
  const int h = fontH * 24 / 10;

  // The check box.
  cbOption->SetChecked(false);
  // Unticked first, so that a dialog without an option never gets the 256 added to its result.
  cbOption->SetVisible(!FOption.empty());
  if (!FOption.empty()) {
    const int width = w - l - m;
    const int textRoom = std::max(width - GetSystemMetrics(SM_CXMENUCHECK) - scale(6), 1);
    // DT_CALCRECT draws nothing and only extends r to the height of the wrapped text. The check
    // box's own font has to be selected, or the height would belong to another font.
    RECT r{0, 0, textRoom, 0};
    {
      const TSelectGuard selectFont(canvas.Handle(), cbOption->Font().Handle());
      DrawTextW(canvas.Handle(), FOption.c_str(), static_cast<int>(FOption.size()), &r, DT_WORDBREAK | DT_CALCRECT);
    }
    const int textH = r.bottom - r.top;
    cbOption->SetCaption(FOption);
    cbOption->SetBounds(l, y - m / 2, width, std::max(scale(17), textH + scale(4)));
    cbOption->SetChecked(FPreSel > 0 && (FPreSel & 256) != 0);
    y += cbOption->Height();
  }

  // The buttons: full rows of three, then the rest and Cancel right-aligned.
  SetClientWidth(w);
  const int n = static_cast<int>(FButtons.size());
  // At 96 dpi with the standard width and a short caption, w is 70 + 3 * 105 = 385 and x0 is 385 -
  // 315 - 20 = 50, in line with the caption's left edge.
  const int x0 = w - 3 * bw - 4 * g, pitch = h * 30 / 26;
  // The last row takes the remaining answers plus Cancel. With five answers full is 3 and last is
  // 3: answers 3 and 4 get columns 0 and 1, Cancel column 2. With three answers Cancel stands
  // alone in column 2.
  const int full = n / 3 * 3, last = n - full + 1;
  int top = y;
  for (int i = 0; i <= n; ++i) {
    auto* b = new TButton(this);
    int col;
    if (i < full) {
      col = i % 3;
      top = y + i / 3 * pitch;
    } else {
      col = i - full - last + 3;
      top = y + full / 3 * pitch;
    }
    b->SetBounds(x0 + col * (bw + g), top, bw, h);
    b->ModalResult = mrOk;
    b->OnClick = Bind(this, &TSelectDialog::ButtonClick);
    if (i < n) {
      b->SetCaption(FButtons[i]);
      b->Tag = i;
    } else {
      b->SetCaption(FDefault.empty() ? LoadResString(RN_(L"Cancel")) : FDefault);
      b->SetCancel(true);
      b->Tag = n == 0 ? 0 : -1;
    }
    Buttons.push_back(b);
  }
  SetClientHeight(top + pitch + g);
  // Stands until a button is clicked, so closing the window gives -1.
  Selection = -1;
  // The check box has taken its bit above, so it can be cut off now: 258 becomes 2, the button to
  // focus. An index beyond n becomes -1, which focuses Cancel.
  if (FPreSel > 0) FPreSel &= 0xFF;
  if (FPreSel > n) FPreSel = -1;

  // Tab order and focus.
  std::vector<TControl*> order{stCaption};
  if (ActiveScreenReader) order.push_back(cbOption);
  for (int i = 0; i < n; ++i) order.push_back(Buttons[i]);
  if (!ActiveScreenReader) order.push_back(cbOption);
  order.push_back(Buttons[n]);
  SetTabOrder(order);
  if (ActiveScreenReader) {
    SetActiveControl(nullptr);
    // Show would focus the first control; the form itself takes the focus.
    PostMessageW(Handle(), CM_FOCUSFORM, 0, 0);
  } else {
    SetActiveControl(Buttons[FPreSel < 0 ? n : FPreSel]);
  }
}

LRESULT TSelectDialog::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  // Handled from the message queue, thus after the showing has chosen its own focus, which is
  // undone here.
  if (Msg == CM_FOCUSFORM) {
    SetActiveControl(nullptr);
    ::SetFocus(Handle());
    return 0;
  }
  return TSuiteDialog::WndProc(Msg, W, L);
}

int ShowSelectDialog(const std::wstring& ATitle, const std::wstring& ACaption, TMsgDlgType DlgType,
                     TFontStyles ACaptionFormat, const TButtonArray& AButtons, const std::wstring& AOption,
                     int ButtonWidth, int PreSelection, const std::wstring& DefaultButton) {
  auto dialog = MakeForm<TSelectDialog>();
  return dialog->Execute(DefaultDialogPos, ATitle, ACaption, DlgType, ACaptionFormat, AButtons, AOption,
                         ButtonWidth, PreSelection, DefaultButton);
}
