/*
 * Builds a status window in code and keeps its texts, bar and Cancel button in step with a running
 * operation. ShowStatus starts a run: it clears Stopped, sizes the window with or without the
 * button, and sets up the bar only if the window was hidden. During the run SetStatus, SetInfo and
 * SetProgress change what is shown, and the click handler does no more than set Stopped, so the
 * operation must poll that flag and end itself.
 */
#include "foundation/ui/StatusWin.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FileCtrl.h"
#include "platform/i18n/TextMarkers.h"

#include <algorithm>

TStatusWindow::TStatusWindow() {
  SetCaption(DN_(L"Status"));
  SetBorderIcons(0);
  SetClientSize(441, 106);
  StatusLabel = new TLabel(this);
  StatusLabel->SetBounds(10, 10, StatusLabel->Width(), StatusLabel->Height());
  ProgLabel = new TLabel(this);
  ProgLabel->SetBounds(10, 28, ProgLabel->Width(), ProgLabel->Height());
  ProgressBar = new TNewProgressBar(this);
  ProgressBar->SetBounds(10, 45, 421, 11);
  ProgressBar->SetAnchors(akLeft | akTop | akRight);
  ProgressBar->SetBackColor(clBtnHighlight);
  ProgressBar->SetBarWidth(50);
  ProgressBar->SetBorder(0);
  ProgressBar->SetInterval(10);
  ProgressBar->SetTransparent(false);
  btnCancel = new TButton(this);
  btnCancel->SetCaption(DN_(L"Cancel"));
  btnCancel->SetCancel(true);
  btnCancel->SetBounds(0, 70, 96, 31);
  btnCancel->OnClick = [this](TObject*) { Stopped = true; };
  // The button was created at left 0; here it moves to (441 - 96) / 2 = 172 if the sizes are
  // unscaled, and the resize handler repeats this.
  CenterCancel();
  OnResize = [this](TObject*) { CenterCancel(); };
}

void TStatusWindow::CenterCancel() {
  btnCancel->SetLeft((ClientWidth() - btnCancel->Width()) / 2);
}

std::wstring TStatusWindow::Shortened(TLabel* Label, const std::wstring& Text) const {
  // Measured in the label's own font, as the result depends on the width the text will take on
  // that label.
  TMeasureCanvas canvas;
  canvas.Font = Label->Font();
  return MinimizeName(Text, canvas, ProgressBar->Width());
}

void TStatusWindow::SetStatus(const std::wstring& Value) { StatusLabel->SetCaption(Shortened(StatusLabel, Value)); }

void TStatusWindow::SetInfo(const std::wstring& Value) { ProgLabel->SetCaption(Shortened(ProgLabel, Value)); }

void TStatusWindow::SetProgress(int Value) {
  // std::clamp is undefined when its upper bound is below the lower one; the inner max rules that
  // out for a bar whose Max is less than Min.
  ProgressBar->SetPosition(std::clamp(Value, ProgressBar->Min(), std::max(ProgressBar->Min(), ProgressBar->Max())));
}

void TStatusWindow::ShowStatus(TPoint APos, const std::wstring& Titel, const std::wstring& Stat, bool AllowBreak,
                               int AInterval) {
  const bool wasVisible = Showing();
  // Also cleared when the window already shows, so a caller must test Stopped before calling again
  // or lose a Cancel.
  Stopped = false;
  if (AllowBreak) {
    SetClientHeight(btnCancel->Top() + btnCancel->Height() + ScaleToFormDpi(5, this));
    btnCancel->SetVisible(true);
  } else {
    // The client area ends where the button begins. With the button it ends 5 scaled pixels below
    // it: 70 + 31 + 5 = 106 at 96 dpi, the constructor's height.
    SetClientHeight(btnCancel->Top());
    btnCancel->SetVisible(false);
  }
  // An empty title keeps the caption of a window that already shows.
  if (!wasVisible || !Titel.empty()) SetCaption(Titel);
  ProgLabel->SetCaption(L"");
  StatusLabel->SetCaption(Stat);
  if (!wasVisible) {
    if (AInterval >= 1) {
      ProgressBar->SetStyle(npsContinuous);
      ProgressBar->Start();
      ProgressBar->SetVisible(true);
      ProgressBar->SetInterval(static_cast<unsigned>(AInterval));
    } else if (AInterval < 0) {
      ProgressBar->SetStyle(npsNormal);
      ProgressBar->Stop();
      ProgressBar->SetPosition(0);
      ProgressBar->SetVisible(true);
    } else {
      ProgressBar->SetVisible(false);
    }
    PlaceForm(*Screen, this, APos, false);
    CenterCancel();
  }
  if (wasVisible)
    Repaint();
  else
    Show();
}
