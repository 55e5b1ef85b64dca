/*
 * Shows the message boxes and gives dialogs their common behaviour. The short functions all call
 * ShowMessageBox, which hands the message to the installed box hook, else to the report hook, else
 * to a new TShowMsgDialog, and returns a modal result. In that dialog Execute chooses buttons,
 * icon and timer and enters the modal loop, where FormShow fits the size to the text. TSuiteDialog
 * adds picture scaling, fitting into the work area and F11 help, which is itself shown as a
 * message box.
 */
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/ScreenReports.h"
#include "foundation/ui/WinPlacement.h"
#include "foundation/ui/WinUtils.h"
#include "foundation/QvUtils.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Handles.h"

#include <algorithm>

const wchar_t DialogsTextDomain[] = L"dialogs";

namespace {

// A static inside the function is constructed on first use, so the hook exists even when code
// running during static initialisation asks for it.
TMsgBoxHook& Hook() {
  static TMsgBoxHook hook;
  return hook;
}

// Errors that reach a boundary of the forms layer show in the suite's box.
const bool ErrorBoxInstalled = (TApplication::ErrorBoxProc = [](const std::wstring& Text) { ErrorDialog(Text); }, true);

// The button glyphs, drawn on a magenta key colour.
void AddGlyphs(TImageList& List) {
  const TColor key = RGB(255, 0, 255);
  const int s = List.Width();
  // The order fixes the glyph numbers that Execute passes to SetButton: 0 close, 1 cancel, 2 yes,
  // 3 no, 4 retry.
  for (int i = 0; i < 5; ++i) {
    TBitmap b(s, s);
    TCanvas& c = b.Canvas();
    c.BrushColor = key;
    c.FillRect(TRect(0, 0, s, s));
    // Strokes follow the image size but stay at least 2 wide: 2 for 16 pixels, 4 for 32.
    c.PenWidth = std::max(2, s / 7);
    auto line = [&c](int x1, int y1, int x2, int y2) {
      c.MoveTo(x1, y1);
      c.LineTo(x2, y2);
    };
    switch (i) {
      case 0:  // close: a door with an arrow
        c.PenColor = RGB(0x60, 0x60, 0x60);
        c.PenWidth = 1;
        c.FrameRect(TRect(s / 4, s / 8, s * 3 / 4, s * 7 / 8));
        c.PenWidth = std::max(2, s / 8);
        c.PenColor = RGB(0x20, 0x80, 0x20);
        line(s / 2, s / 2, s - 2, s / 2);
        line(s - 5, s / 2 - 3, s - 2, s / 2);
        line(s - 5, s / 2 + 3, s - 2, s / 2);
        break;
      case 1:  // cancel: a red cross
      case 3:  // no: a red cross in a ring
        c.PenColor = RGB(0xD0, 0x20, 0x20);
        line(s / 4, s / 4, s * 3 / 4, s * 3 / 4);
        line(s * 3 / 4, s / 4, s / 4, s * 3 / 4);
        if (i == 3) {
          c.PenWidth = 1;
          c.BrushColor = key;
          // Ellipse fills its inside with the selected brush; the null brush keeps the cross drawn
          // before it.
          SelectObject(c.Handle(), GetStockObject(NULL_BRUSH));
          const TGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(0xD0, 0x20, 0x20)));
          // Declared after the pen, so it is destroyed first: a GDI pen must not be deleted while
          // it is selected.
          const TSelectGuard selectPen(c.Handle(), pen.get());
          Ellipse(c.Handle(), 1, 1, s - 1, s - 1);
        }
        break;
      case 2:  // yes: a green tick
        c.PenColor = RGB(0x20, 0xA0, 0x20);
        line(s / 5, s / 2, s * 2 / 5, s * 3 / 4);
        line(s * 2 / 5, s * 3 / 4, s * 4 / 5, s / 4);
        break;
      case 4: {  // retry: a blue circular arrow
        {
          // The inner block ends the life of this pen and its selection before the canvas draws
          // the arrow head.
          const TGdiObject<HPEN> pen(CreatePen(PS_SOLID, std::max(2, s / 7), RGB(0x20, 0x50, 0xC0)));
          const TSelectGuard selectPen(c.Handle(), pen.get());
          Arc(c.Handle(), 2, 2, s - 2, s - 2, s - 2, s / 2, s / 2, 2);
        }
        c.PenColor = RGB(0x20, 0x50, 0xC0);
        line(s - 3, s / 2, s - 6, s / 2 - 4);
        line(s - 3, s / 2, s, s / 2 - 4);
        break;
      }
    }
    List.Add(b, key);
  }
}

}  // namespace

// ---- TSuiteDialog ----

TSuiteDialog::TSuiteDialog() {
  TextDomain = DialogsTextDomain;
  // F11 reaches the form before its controls.
  KeyPreview = true;
}

// Scaling waits until the derived constructors have filled ScaledImageLists. The Constructed()
// check keeps it from running twice, which would enlarge the pictures again; at 144 dpi a 16-pixel
// image becomes 24. A nonzero Application->Tag leaves the pictures unscaled.
void TSuiteDialog::AfterConstruction() {
  if (Constructed()) return;
  TForm::AfterConstruction();
  if (Application->Tag != 0) return;
  const int dpi = Monitor().PixelsPerInch;
  for (TImageList* l : ScaledImageLists) ScaleImageList(*l, 96, dpi);
  ScaleGlyphs(this, 96, dpi);
}

void TSuiteDialog::DoShow() {
  TForm::DoShow();
  // Comes after the base call so that a size set while showing, as TShowMsgDialog::FormShow does,
  // is the one that gets fitted.
  FitFormIntoWorkArea(*Screen, this);
}

// The bitmap is filled with the form's colour first, so the transparent parts of the icon blend
// in. Its size comes from the list, so the image follows a scaled list.
void TSuiteDialog::ShowIcon(TImage& Image, const TImageList& Icons, int Index) {
  TBitmap& pic = Image.Picture();
  pic.SetSize(Icons.Width(), Icons.Height());
  pic.Canvas().BrushColor = PaintColor();
  pic.Canvas().FillRect(TRect(0, 0, pic.Width(), pic.Height()));
  Icons.Draw(pic.Canvas(), 0, 0, Index);
  Image.SetBounds(Image.Left(), Image.Top(), pic.Width(), pic.Height());
  Image.PictureChanged();
  Image.SetVisible(true);
}

// False means the key is used up. F11 is swallowed even when the focused control has no help text;
// only the box is left out then.
bool TSuiteDialog::KeyDown(WORD& Key, TShiftState Shift) {
  if (!TForm::KeyDown(Key, Shift)) return false;
  if (HintKey && Key == VK_F11) {
    Key = 0;
    const std::wstring hint = FocusedHelpText(*this);
    if (!hint.empty()) MessageDialog(hint, mdtCustom);
    return false;
  }
  return true;
}

// ---- TShowMsgDialog ----

TShowMsgDialog::TShowMsgDialog() {
  SetBorderStyle(bsToolWindow);
  SetBorderIcons(biSystemMenu);
  TFont font;
  font.Name = L"Tahoma";
  font.Height = -11;
  SetFont(font);
  SetClientSize(545, 127);
  KeyPreview = true;
  Position = poDesigned;

  ilIcons = std::make_unique<TImageList>(32, 32);
  ilIcons->BkColor = clSilver;
  // This order gives the icon numbers used in Execute: 0 warning, 1 error, 2 information, 3
  // question, 4 application.
  for (LPCWSTR id : {IDI_WARNING, IDI_ERROR, IDI_INFORMATION, IDI_QUESTION, IDI_APPLICATION})
    ilIcons->AddIcon(LoadIconW(nullptr, id));
  ilGlyphs = std::make_unique<TImageList>(16, 16);
  AddGlyphs(*ilGlyphs);
  ScaledImageLists = {ilIcons.get(), ilGlyphs.get()};

  imgIcon = new TImage(this);
  imgIcon->SetBounds(5, 15, 32, 32);
  stInfo = new TStaticText(this);
  stInfo->SetAutoSize(false);
  stInfo->SetWordWrap(true);
  stInfo->SetBounds(45, 15, 491, 66);
  stInfo->SetAnchors(akLeft | akTop | akRight);
  stInfo->SetTabStop(true);
  auto button = [this](const std::wstring& Caption) {
    auto* b = new TBitBtn(this);
    b->SetBounds(0, 0, 112, 32);
    b->SetCaption(Caption);
    b->Images = ilGlyphs.get();
    return b;
  };
  btLeft = button(DN_(L"No"));
  btLeft->ModalResult = mrOk;
  btCenter = button(DN_(L"&Yes"));
  btCenter->ModalResult = mrOk;
  btCenter->SetDefault(true);
  btClose = button(DN_(L"Close"));
  btClose->ModalResult = mrCancel;
  btClose->SetCancel(true);
  PlaceButtonRow({btLeft, btCenter, btClose});
  Timer = new TTimer(this);
  // Stays off until FormShow, so the time counts from the moment the box appears.
  Timer->SetEnabled(false);
  Timer->SetInterval(5000);
  Timer->OnTimer = Bind(this, &TShowMsgDialog::TimerTimer);
  OnShow = Bind(this, &TShowMsgDialog::FormShow);
  OnKeyDown = Bind(this, &TShowMsgDialog::FormKeyDown);
  OnAfterMonitorDpiChanged = [](TObject*, int, int) {};
}

void TShowMsgDialog::SetButton(TBitBtn* Button, const std::wstring& Caption, int Glyph, int Result, bool IsDefault) {
  Button->SetCaption(LoadResString(Caption));
  Button->ImageIndex = -1;
  Button->ImageIndex = Glyph;
  Button->ModalResult = Result;
  Button->SetDefault(IsDefault);
  Button->SetVisible(true);
}

// Returns the ModalResult of the button, or mrCancel when the timer or a key closes the box. An
// empty hint shows nothing and gives mrNone.
int TShowMsgDialog::Execute(TPoint APos, const std::wstring& AHint, int Delay, TMsgDialogType DlgType,
                            TMsgDlgBtn DefaultButton, TDefaultMonitor AMonitor) {
  if (AHint.empty()) return mrNone;
  DefaultMonitor = AMonitor;
  // Brings the buttons back to a known state, since each case below sets up only those it shows.
  btLeft->SetVisible(false);
  btCenter->SetVisible(false);
  btLeft->SetDefault(false);
  btCenter->SetDefault(false);
  btClose->SetVisible(true);
  btClose->SetCancel(true);
  btClose->SetDefault(false);
  btClose->ModalResult = mrCancel;
  SetActiveControl(stInfo);

  // Stays 4 for mdtCustom, which hides the icon and has no default caption.
  int icon = 4;
  switch (DlgType) {
    case mdtInformation:
    case mdtWarning:
    case mdtError:
      icon = DlgType == mdtInformation ? 2 : DlgType == mdtWarning ? 0 : 1;
      SetButton(btClose, RN_(L"&Close"), 0, mrCancel, true);
      break;
    case mdtConfirm:
      icon = 3;
      SetButton(btCenter, RN_(L"&Yes"), 2, mrYes, DefaultButton == mbYes);
      // btClose is still the cancel button here, so Esc answers mrNo rather than mrCancel.
      SetButton(btClose, RN_(L"&No"), 3, mrNo, DefaultButton == mbNo);
      break;
    case mdtConfirmError:
      icon = 1;
      // Yes answers mrOk for this type, not mrYes as in the other confirmations; callers must
      // compare accordingly.
      SetButton(btCenter, RN_(L"&Yes"), 2, mrOk, DefaultButton == mbYes);
      SetButton(btClose, RN_(L"Cancel"), 1, mrCancel, false);
      break;
    case mdtConfirmRetry:
      icon = 1;
      SetButton(btCenter, RN_(L"&Retry"), 4, mrRetry, DefaultButton == mbRetry);
      SetButton(btClose, RN_(L"Cancel"), 1, mrCancel, false);
      break;
    case mdtConfirmCancel:
      icon = 3;
      SetButton(btCenter, RN_(L"&Yes"), 2, mrYes, DefaultButton == mbYes);
      SetButton(btClose, RN_(L"Cancel"), 1, mrCancel, false);
      break;
    case mdtConfirmYesNo:
      icon = 3;
      SetButton(btLeft, RN_(L"&Yes"), 2, mrYes, DefaultButton == mbYes);
      SetButton(btCenter, RN_(L"&No"), 3, mrNo, DefaultButton == mbNo);
      SetButton(btClose, RN_(L"Cancel"), 1, mrCancel, false);
      break;
    case mdtCustom:
      btClose->SetVisible(false);
      break;
  }
  if (DlgType == mdtCustom) {
    imgIcon->SetVisible(false);
  } else {
    ShowIcon(*imgIcon, *ilIcons, icon);
  }

  // Only the first bar divides: "A|B|C" gives the caption "A" and the text "B|C".
  const size_t bar = AHint.find(L'|');
  const std::wstring caption = bar == std::wstring::npos ? L"" : AHint.substr(0, bar);
  const std::wstring text = bar == std::wstring::npos ? AHint : AHint.substr(bar + 1);
  // A custom box has no button and therefore always closes by itself. Without a positive Delay the
  // time grows with the text: 50 characters give 2000 + 120 * 50 = 8000 ms, while a Delay of 3
  // gives 3000.
  RunTimer = DlgType == mdtCustom || Delay > 0;
  static const wchar_t* const defaults[] = {RN_(L"Warning"), RN_(L"Error"), RN_(L"Information"),
                                            RN_(L"Confirm")};
  SetCaption(!caption.empty() ? caption : icon < 4 ? LoadResString(defaults[icon]) : L"");
  // A negative delay of a self-closing box counts like 0 (the time follows the text).
  if (RunTimer)
    Timer->SetInterval(Delay > 0 ? static_cast<unsigned>(Delay) * 1000
                                 : 2000 + 120 * static_cast<unsigned>(text.size()));
  // FormShow reads these two fields from inside ShowModal, so they must be set before it.
  FCaption = text;
  FDlgType = DlgType;
  PlaceForm(*Screen, this, APos, false);
  const int result = ShowModal();
  // A button may have closed the box before the time was up; the timer must not fire afterwards.
  Timer->SetEnabled(false);
  return result;
}

// The client area is fitted to the larger of text and buttons. At 96 dpi, a text of 200 by 13 with
// two buttons of 112 by 32 gives width 224 + 30 + 45 = 299 and height 47 + 45 + 32 = 124.
void TShowMsgDialog::FormShow(TObject*) {
  if (RunTimer) Timer->SetEnabled(true);
  int buttons = btCenter->Width() + btClose->Width();
  if (FDlgType == mdtConfirmYesNo) buttons += btLeft->Width();
  // A custom box has no icon to make room for, so twice the top margin is enough.
  const int minHeight = FDlgType == mdtCustom ? 2 * stInfo->Top() : stInfo->Top() + imgIcon->Height();
  const TSize text = GetTextSize(FCaption, stInfo->Font());
  const int width = std::max<int>(text.cx, buttons), height = std::max<int>(text.cy, minHeight);
  SetClientWidth(width + 2 * stInfo->Top() + stInfo->Left());
  stInfo->SetCaption(FCaption);
  stInfo->SetHeight(height);
  SetClientHeight(height + 3 * stInfo->Top() + btClose->Height());
}

void TShowMsgDialog::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  // A self-closing box goes away on any key that reaches the form; F11 closes the other kinds too,
  // so the key that opened a help text also dismisses it.
  if (RunTimer || Key == VK_F11) {
    ModalResult = mrCancel;
    Key = 0;
  }
}

void TShowMsgDialog::TimerTimer(TObject*) {
  Timer->SetEnabled(false);
  ModalResult = mrCancel;
}

// ---- functions ----

TMsgBoxHook SetMsgBoxHook(TMsgBoxHook NewHook) {
  // The previous hook is returned so that the caller can put it back later. An empty NewHook
  // brings back the normal route.
  TMsgBoxHook old = std::move(Hook());
  Hook() = std::move(NewHook);
  return old;
}

int ShowMessageBox(TPoint APos, const std::wstring& Msg, int Timeout, TMsgDialogType DlgType, TMsgDlgBtn DefButton,
                   TDefaultMonitor DefMonitor) {
  // An empty message is not shown by any route; the confirm functions then return false.
  if (Msg.empty()) return mrNone;
  if (Hook()) {
    TMsgBoxCall call;
    const size_t bar = Msg.find(L'|');
    call.Caption = bar == std::wstring::npos ? L"" : Msg.substr(0, bar);
    call.Text = bar == std::wstring::npos ? Msg : Msg.substr(bar + 1);
    call.Pos = APos;
    call.Timeout = Timeout;
    call.DlgType = DlgType;
    call.DefButton = DefButton;
    call.Monitor = DefMonitor;
    // A copy: the hook may install another one while it runs.
    TMsgBoxHook hook = Hook();
    return hook(call);
  }
  // The report speaks in answers instead of buttons: AnswerOfButton converts the default on the
  // way in and ModalResultOf the reply on the way out, so callers compare the same values as with
  // the dialog.
  if (ReportHook()) {
    const size_t bar = Msg.find(L'|');
    TUserReport report{.Kind = DlgType,
                       .Caption = bar == std::wstring::npos ? L"" : Msg.substr(0, bar),
                       .Text = bar == std::wstring::npos ? Msg : Msg.substr(bar + 1),
                       .Timeout = Timeout,
                       .Default = AnswerOfButton(DefButton),
                       .Place = APos};
    // Copied for the same reason as the box hook above.
    TReportHook hook = ReportHook();
    return ModalResultOf(hook(report));
  }
  // A form of its own for every call: a box opened while another one shows
  // (timers, message pumping during waits) leaves the other alone.
  auto dialog = MakeForm<TShowMsgDialog>();
  return dialog->Execute(APos, Msg, Timeout, DlgType, DefButton, DefMonitor);
}

int MessageDialog(const std::wstring& Msg, TMsgDialogType DlgType) {
  return ShowMessageBox(DefaultDialogPos, Msg, 0, DlgType, mbYes, dmActiveForm);
}

int ErrorDialog(const std::wstring& Msg, int Timeout) {
  return ShowMessageBox(DefaultDialogPos, Msg, Timeout, mdtError, mbYes, dmActiveForm);
}

int ErrorDialogPos(TPoint APos, const std::wstring& Msg, TDefaultMonitor DefMonitor) {
  // The default button has no effect in the dialog for this type: Close is the only button and
  // always the default.
  return ShowMessageBox(APos, Msg, 0, mdtError, mbCancel, DefMonitor);
}

int InfoDialog(const std::wstring& Msg, int Timeout) {
  return ShowMessageBox(DefaultDialogPos, Msg, Timeout, mdtInformation, mbYes, dmActiveForm);
}

int InfoDialogPos(TPoint APos, const std::wstring& Msg, TDefaultMonitor DefMonitor) {
  return ShowMessageBox(APos, Msg, 0, mdtInformation, mbCancel, DefMonitor);
}

bool ConfirmDialog(const std::wstring& Msg) {
  // Every answer other than mrYes counts as no, including Esc.
  return ShowMessageBox(DefaultDialogPos, Msg, 0, mdtConfirm, mbYes, dmActiveForm) == mrYes;
}

bool ConfirmDialogPos(TPoint APos, const std::wstring& Msg, TMsgDlgBtn DefButton, TDefaultMonitor DefMonitor) {
  return ShowMessageBox(APos, Msg, 0, mdtConfirm, DefButton, DefMonitor) == mrYes;
}

bool RetryDialog(const std::wstring& Msg) {
  return ShowMessageBox(DefaultDialogPos, Msg, 0, mdtConfirmRetry, mbYes, dmActiveForm) == mrRetry;
}

void InstallScreenReports() {
  // Static because SetDefaultReports receives its address, which must stay valid after this
  // function returns.
  static TScreenReports Screen;
  SetDefaultReports(&Screen);
}
