/*
 * Builds and runs a modal status dialog: an icon beside a text, two status lines and a row of
 * buttons. ShowInfoDialog creates the dialog, publishes it through Shared and blocks in Execute,
 * which measures the texts, sizes the form from them and fits it into a work area before
 * ShowModal. While the modal loop runs, ShowInfoStatus can reach the same dialog through Shared
 * and refresh the status lines. The modal result tells the caller which button ended the dialog.
 */
#include "watchdog/ui/InfoDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/ui/ListSelectDlg.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/TextMarkers.h"
#include <algorithm>

namespace {

// Borrowed: the owner is the local TFormPtr in ShowInfoDialog.
TShowInfoDialog* Shared = nullptr;

TRect MonitorWorkArea(TPoint APos) { return Screen->MonitorFromPoint(APos).WorkareaRect; }

}  // namespace

std::function<TRect(TPoint APos)> TShowInfoDialog::WorkAreaProc = &MonitorWorkArea;

// The point may lie outside WorkArea: with a right edge of 1920, a top of 0 and an Offset of 50,
// case 1 gives (1970, 50). InfoDialogPlace then moves the dialog back inside.
TPoint StatusDialogCorner(int Edge, const TRect& WorkArea, int Offset) {
  switch (Edge) {
    case 0:
      return TPoint(WorkArea.Left + Offset, WorkArea.Bottom - Offset);
    case 1:
      return TPoint(WorkArea.Right + Offset, WorkArea.Top + Offset);
    default:
      return TPoint(WorkArea.Right - Offset, WorkArea.Bottom - Offset);
  }
}

TPoint InfoDialogPlace(TPoint APos, bool BottomRight, int Width, int Height, const TRect& WorkArea) {
  int left = BottomRight ? APos.X - Width : APos.X, top = BottomRight ? APos.Y - Height : APos.Y;
  // The max runs last, so a dialog wider than WorkArea keeps its left edge inside and overhangs on
  // the right. For a work area from 0 to 1920, Width 400 and APos.X 1970 with BottomRight, 1570 is
  // cut to 1520.
  left = std::max<int>(WorkArea.Left, std::min<int>(left, WorkArea.Right - Width));
  top = std::max<int>(WorkArea.Top, std::min<int>(top, WorkArea.Bottom - Height));
  return TPoint(left, top);
}

TShowInfoDialog::TShowInfoDialog(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetClientSize(DefaultWidth, 170);
  pnBottom = Make<TPanel>(this, {.Bounds = Bounds(0, 129, DefaultWidth, 41)});
  pnBottom->BevelOuter = bvNone;
  pnBottom->ShowCaption = false;
  pnBottom->SetAlign(alBottom);
  pnTop = Make<TPanel>(this, {.Bounds = Bounds(0, 0, DefaultWidth, 129)});
  pnTop->BevelOuter = bvNone;
  pnTop->ShowCaption = false;
  pnTop->SetColor(clWindow);
  pnTop->SetAlign(alClient);
  imInfo = Make<TImage>(pnTop, {.Bounds = Bounds(12, 12, 33, 33)});
  imInfo->Center = true;
  laInfo = Make<TLabel>(pnTop, {.Bounds = Bounds(57, 12, 350, 60)});
  laInfo->SetAutoSize(false);
  laStatus = Make<TLabel>(pnTop, {.Bounds = Bounds(57, 80, 350, 15), .Visible = false});
  laFiles = Make<TLabel>(pnTop, {.Bounds = Bounds(57, 98, 350, 15), .Visible = false});
  btStart = Make<TButton>(pnBottom, {.Caption = N_(L"Start immediate backup"), .Bounds = Bounds(8, 8, 140, 25)});
  btStart->ModalResult = mrStartBackup;
  btShowList = Make<TButton>(pnBottom, {.Caption = N_(L"Show files"), .Bounds = Bounds(152, 8, 80, 25)});
  btOpen = Make<TButton>(pnBottom, {.Bounds = Bounds(236, 8, 106, 25)});
  btOpen->ModalResult = mrYes;
  btClose = Make<TButton>(pnBottom, {.Caption = N_(L"Close"), .Bounds = Bounds(346, 8, 66, 25)});
  btClose->ModalResult = mrCancel;
  btClose->SetDefault(true);
  btClose->SetCancel(true);
  // btShowList has no modal result, so the dialog stays open. The list is fetched anew at each
  // click.
  btShowList->OnClick = [this](TObject*) {
    if (!FGetFileList) return;
    TStringList files;
    FGetFileList(files);
    const TRect r = btShowList->BoundsRect();
    // The button's bounds are relative to pnBottom, so that panel's handle does the conversion to
    // screen coordinates.
    POINT p{r.Right + 5, r.Top - 15};
    ::ClientToScreen(pnBottom->Handle(), &p);
    if (!FileListDlg) {
      FileListDlg = MakeForm<TListSelectDialog>();
      FileListDlg->SetBakColor(clInfoBk);
      FileListDlg->SetSorted(false);
    }
    FileListDlg->Clear();
    FileListDlg->AddList(files, L"");
    FileListDlg->ShowList(TPoint(p.x, p.y), 0);
  };
}

int TShowInfoDialog::Execute(const std::wstring& Titel, const std::wstring& InfoText, const std::wstring& ButtonText,
                             TPoint APos, bool ABottomRight, bool AShowDesktopBtn, bool AShowStat,
                             TGetStrings GetFileList) {
  SetCaption(Titel);
  const int ppi = PixelsPerInch();
  const int margin = MulDiv(10, ppi, 96);
  TMeasureCanvas measure;
  const TSize text = MeasureText(measure.Handle(), laInfo->Font(), InfoText, DT_NOPREFIX);
  laInfo->SetBounds(laInfo->Left(), laInfo->Top(), std::max<int>(text.cx, 1), text.cy + margin);
  laInfo->SetCaption(InfoText);
  // Hidden until ShowStatus brings their texts. AShowStat merely reserves their height below, so
  // the window need not grow later.
  laStatus->SetVisible(false);
  laFiles->SetVisible(false);
  DrawIcon();
  btOpen->SetCaption(ButtonText);
  btOpen->SetVisible(AShowDesktopBtn);
  btShowList->SetVisible(bool(GetFileList));
  btStart->SetVisible(bool(GetFileList));
  // The buttons as wide as their captions need, right-aligned in a row.
  const int gap = MulDiv(4, ppi, 96), edge = MulDiv(8, ppi, 96);
  // Ends with one gap too many, which the width below takes off again. At 96 dpi, visible buttons
  // of 66 and 106 give 8 + 70 + 110 = 188, and the row needs 188 + 8 - 4 = 192.
  int buttons = edge;
  for (TButton* b : {btClose, btOpen, btShowList, btStart}) {
    b->SetWidth(WidthForCaption(b));
    if (b->Visible()) buttons += b->Width() + gap;
  }
  const int lineHeight = MulDiv(std::abs(laInfo->Font().Height), 12, 10);
  const int textBottom = std::max(laInfo->Top() + laInfo->Height(), imInfo->Top() + imInfo->Height() + margin);
  int height = textBottom + MulDiv(15, ppi, 96) + pnBottom->Height();
  if (AShowStat) height += 2 * lineHeight + margin;
  const int width = std::max({MulDiv(DefaultWidth, ppi, 96), text.cx + laInfo->Left() + 2 * margin, buttons + edge - gap});
  SetClientSize(width, height);
  laStatus->SetBounds(laInfo->Left(), textBottom, width - laInfo->Left() - margin, lineHeight);
  laFiles->SetBounds(laInfo->Left(), laStatus->Top() + lineHeight, width - laInfo->Left() - margin, lineHeight);
  // Follows SetClientSize, because the row is laid out from the panel's final right edge.
  int x = pnBottom->ClientWidth() - edge;
  for (TButton* b : {btClose, btOpen, btShowList, btStart}) {
    if (!b->Visible()) continue;
    b->SetBounds(x - b->Width(), (pnBottom->ClientHeight() - b->Height()) / 2, b->Width(), b->Height());
    x -= b->Width() + gap;
  }
  // Moved this late because the button visibility above still reads the parameter.
  FGetFileList = std::move(GetFileList);
  // Both coordinates must be negative to ask for the centre; a single negative one is a real
  // position, as on a monitor left of the primary.
  if (APos.X < 0 && APos.Y < 0) {
    Position = poScreenCenter;
  } else {
    Position = poDesigned;
    const TRect outer = BoundsRect();
    const TPoint p = InfoDialogPlace(APos, ABottomRight, outer.Width(), outer.Height(), WorkAreaProc(APos));
    SetBounds(p.X, p.Y, outer.Width(), outer.Height());
  }
  return ShowModal();
}

void TShowInfoDialog::DrawIcon() {
  TBitmap& pic = imInfo->Picture();
  const int w = imInfo->Width(), h = imInfo->Height();
  pic.SetSize(w, h);
  TCanvas& c = pic.Canvas();
  // Lays the panel's colour under the transparent parts of the icon.
  c.BrushColor = pnTop->PaintColor();
  c.FillRect(TRect(0, 0, w, h));
  // A shared icon: the system owns it.
  const auto icon = static_cast<HICON>(LoadImageW(nullptr, IDI_INFORMATION, IMAGE_ICON, w, h, LR_SHARED));
  DrawIconEx(c.Handle(), 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
  imInfo->PictureChanged();
}

void TShowInfoDialog::ShowStatus(const std::wstring& TimeStatus, const std::wstring& FileStatus) {
  laStatus->SetCaption(TimeStatus);
  laFiles->SetCaption(FileStatus);
  laStatus->SetVisible(true);
  laFiles->SetVisible(true);
}

int ShowInfoDialog(const std::wstring& Titel, const std::wstring& InfoText, const std::wstring& ButtonText,
                   TPoint APos, bool ABottomRight, bool AShowDesktopBtn, bool AShowStat, TGetStrings GetFileList) {
  TFormPtr<TShowInfoDialog> dialog = MakeForm<TShowInfoDialog>();
  Shared = dialog.get();
  const int result = dialog->Execute(Titel, InfoText, ButtonText, APos, ABottomRight, AShowDesktopBtn, AShowStat,
                                     std::move(GetFileList));
  Shared = nullptr;
  return result;
}

void ShowInfoStatus(const std::wstring& TimeStatus, const std::wstring& FileStatus) {
  // Shared is set before the window shows; the Visible test skips calls in between.
  if (Shared && Shared->Visible()) Shared->ShowStatus(TimeStatus, FileStatus);
}
