#include "watchdog/ui/InfoDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/ui/ListSelectDlg.h"
#include "platform/i18n/TextMarkers.h"
#include <algorithm>

namespace {

TShowInfoDialog* Shared = nullptr;

TRect MonitorWorkArea(TPoint APos) { return Screen->MonitorFromPoint(APos).WorkareaRect; }

}  // namespace

std::function<TRect(TPoint APos)> TShowInfoDialog::WorkAreaProc = &MonitorWorkArea;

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
  left = std::max<int>(WorkArea.Left, std::min<int>(left, WorkArea.Right - Width));
  top = std::max<int>(WorkArea.Top, std::min<int>(top, WorkArea.Bottom - Height));
  return TPoint(left, top);
}

TShowInfoDialog::TShowInfoDialog(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetClientSize(420, 170);
  laInfo = new TLabel(this);
  laInfo->SetBounds(12, 12, 356, 60);
  laInfo->SetAutoSize(false);
  laStatus = new TLabel(this);
  laStatus->SetBounds(12, 80, 356, 15);
  laStatus->SetVisible(false);
  laFiles = new TLabel(this);
  laFiles->SetBounds(12, 98, 356, 15);
  laFiles->SetVisible(false);
  btStart = new TButton(this);
  btStart->SetCaption(N_(L"Start immediate backup"));
  btStart->SetBounds(8, 136, 140, 25);
  btStart->ModalResult = mrStartBackup;
  btShowList = new TButton(this);
  btShowList->SetCaption(N_(L"Show files"));
  btShowList->SetBounds(152, 136, 80, 25);
  btOpen = new TButton(this);
  btOpen->SetBounds(236, 136, 106, 25);
  btOpen->ModalResult = mrYes;
  btClose = new TButton(this);
  btClose->SetCaption(N_(L"Close"));
  btClose->SetBounds(346, 136, 66, 25);
  btClose->ModalResult = mrCancel;
  btClose->SetDefault(true);
  btClose->SetCancel(true);
  btShowList->OnClick = [this](TObject*) {
    if (!FGetFileList) return;
    TStringList files;
    FGetFileList(files);
    const TRect r = btShowList->BoundsRect();
    POINT p{r.Right + 5, r.Top - 15};
    ::ClientToScreen(Handle(), &p);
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
  const int margin = MulDiv(10, Monitor().PixelsPerInch, 96);
  TMeasureCanvas measure;
  const TSize text = MeasureText(measure.Handle(), laInfo->Font(), InfoText, DT_NOPREFIX);
  laInfo->SetBounds(laInfo->Left(), laInfo->Top(), std::max<int>(text.cx, 1), text.cy + margin);
  laInfo->SetCaption(InfoText);
  laStatus->SetVisible(false);
  laFiles->SetVisible(false);
  const int lineHeight = MulDiv(std::abs(laInfo->Font().Height), 12, 10);
  int height = laInfo->Top() + laInfo->Height() + MulDiv(15, Monitor().PixelsPerInch, 96) + btClose->Height() +
               margin;
  if (AShowStat) height += 2 * lineHeight + margin;
  const int width = std::max<int>(420, text.cx + laInfo->Left() + 2 * margin);
  SetClientSize(width, height);
  laStatus->SetBounds(laInfo->Left(), laInfo->Top() + laInfo->Height(), width - 2 * laInfo->Left(), lineHeight);
  laFiles->SetBounds(laInfo->Left(), laStatus->Top() + lineHeight, width - 2 * laInfo->Left(), lineHeight);
  int x = width - 8;
  for (TButton* b : {btClose, btOpen, btShowList, btStart}) {
    b->SetBounds(x - b->Width(), height - margin - b->Height(), b->Width(), b->Height());
    x -= b->Width() + 4;
  }
  btOpen->SetCaption(ButtonText);
  btOpen->SetVisible(AShowDesktopBtn);
  btShowList->SetVisible(bool(GetFileList));
  btStart->SetVisible(bool(GetFileList));
  FGetFileList = std::move(GetFileList);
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
  if (Shared && Shared->Visible()) Shared->ShowStatus(TimeStatus, FileStatus);
}
