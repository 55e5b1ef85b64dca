/*
 * Shows a small non-modal message window with an optional system icon, sized to its text and
 * closed by its button or by a timer. ShowHintWindow creates one shared form on first use and
 * reuses it, so a later message replaces the one before. Execute lays the form out anew for each
 * text and only then starts the countdown. After FreeSharedHintWindow the next ShowHintWindow
 * builds a new form.
 */
#include "watchdog/ShowHint.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/i18n/TextMarkers.h"
#include <algorithm>

namespace {

TfrmShowHint* Shared = nullptr;

const wchar_t* SystemIconOf(TMsgDialogType Type) {
  switch (Type) {
    case mdtWarning:
      return IDI_WARNING;
    case mdtError:
    case mdtConfirmError:
      return IDI_ERROR;
    case mdtInformation:
      return IDI_INFORMATION;
    // Execute draws no icon for mdtCustom, so that type does not get here.
    default:
      return IDI_QUESTION;
  }
}

}  // namespace

TfrmShowHint::TfrmShowHint(TComponent* AOwner) : TForm(AOwner) {
  TextDomain = DialogsTextDomain;
  SetCaption(DN_(L"Show text"));
  SetBorderStyle(bsDialog);
  Position = poScreenCenter;
  KeyPreview = true;
  SetClientSize(300, 110);
  imgIcon = new TImage(this);
  imgIcon->SetBounds(12, 12, 32, 32);
  stInfo = new TLabel(this);
  stInfo->SetBounds(56, 12, 230, 40);
  stInfo->SetAutoSize(false);
  btClose = new TButton(this);
  btClose->SetCaption(DN_(L"Close"));
  btClose->SetBounds(112, 76, 90, 25);
  btClose->SetDefault(true);
  btClose->SetCancel(true);
  btClose->OnClick = [this](TObject*) { Close(); };
  Timer = new TTimer(this);
  Timer->SetEnabled(false);
  Timer->OnTimer = Bind(this, &TfrmShowHint::TimerTimer);
}

void TfrmShowHint::Execute(TPoint APos, TMsgDialogType HintType, const std::wstring& ATitle,
                           const std::wstring& AHint, int Delay) {
  // An empty hint changes nothing: a message already on screen stays, and so does its countdown.
  if (AHint.empty()) return;
  // A countdown left from the previous message would close the new one too early.
  Timer->SetEnabled(false);
  SetCaption(ATitle);
  const bool icon = HintType != mdtCustom;
  imgIcon->SetVisible(icon);
  const int margin = MulDiv(10, Monitor().PixelsPerInch, 96);
  const int iconSize = imgIcon->Height();
  if (icon) {
    TBitmap& picture = imgIcon->Picture();
    picture.SetSize(iconSize, iconSize);
    // DrawIconEx leaves the transparent parts of an icon as they are, so the background has to be
    // painted first or the previous icon would show through.
    picture.Canvas().BrushColor = PaintColor();
    picture.Canvas().FillRect(TRect(0, 0, iconSize, iconSize));
    DrawIconEx(picture.Canvas().Handle(), 0, 0, LoadIconW(nullptr, SystemIconOf(HintType)), iconSize, iconSize, 0,
               nullptr, DI_NORMAL);
    imgIcon->PictureChanged();
  }
  const int left = icon ? imgIcon->Left() + iconSize + margin : imgIcon->Left();
  const int top = stInfo->Top();
  // Keeps a short text from cutting off the icon. With top 12, an icon of 32 and a margin of 10, a
  // text 16 high counts as 44, and with a button of 25 the client height is 44 + 30 + 25 = 99.
  const int minHeight = icon ? top + iconSize : 2 * top;
  TMeasureCanvas measure;
  const TSize text = MeasureText(measure.Handle(), stInfo->Font(), AHint, DT_NOPREFIX);
  const int textHeight = std::max<int>(text.cy, minHeight);
  stInfo->SetBounds(left, top, text.cx, text.cy);
  stInfo->SetCaption(AHint);
  const int width = std::max<int>(text.cx, btClose->Width() + left) + 2 * top + left;
  const int height = textHeight + 3 * margin + btClose->Height();
  SetClientSize(width, height);
  btClose->SetBounds((width - btClose->Width()) / 2, height - margin - btClose->Height(), btClose->Width(),
                     btClose->Height());
  PlaceForm(*Screen, this, APos, false);
  if (Delay > 0) {
    // Delay is in seconds; zero or less leaves the window open until it is closed by hand.
    Timer->SetInterval(static_cast<unsigned>(Delay) * 1000);
    Timer->SetEnabled(true);
  }
  Show();
}

void TfrmShowHint::TimerTimer(TObject*) {
  // A timer fires repeatedly until it is disabled, and the form lives on for the next message.
  Timer->SetEnabled(false);
  Close();
}

TfrmShowHint* SharedHintWindow() { return Shared; }

void FreeSharedHintWindow() {
  if (!Shared) return;
  TfrmShowHint* f = Shared;
  // Cleared before the form is destroyed, so that SharedHintWindow does not hand out a dying form.
  Shared = nullptr;
  TFormDeleter()(f);
}

void ShowHintWindow(TPoint APos, TMsgDialogType HintType, const std::wstring& ATitle, const std::wstring& AHint,
                    int Delay) {
  if (!Shared) {
    Shared = new TfrmShowHint;
    Shared->AfterConstruction();
  }
  Shared->Execute(APos, HintType, ATitle, AHint, Delay);
}
