/*
 * Wraps the system's static, edit, button, combo box and list box windows and paints panels, group
 * boxes, pictures and button faces itself. The window mostly holds the state: getters ask it by
 * message, and setters send one and raise the event themselves where Windows sends no
 * notification. What the window reports reaches CNCommand, CNMeasureItem and CNDrawItem, which
 * turn it into Click, Change and paint calls. Some styles are read at creation alone; changing one
 * recreates the window, and the class then puts back what the new window has lost, such as items,
 * selection or text limit.
 */
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"

#include <uxtheme.h>

#include <algorithm>
#include <map>

namespace {

TOwnerDrawState DrawState(UINT S) {
  TOwnerDrawState r = 0;
  if (S & ODS_SELECTED) r |= odSelected;
  if (S & ODS_DISABLED) r |= odDisabled;
  if (S & ODS_FOCUS) r |= odFocused;
  if (S & ODS_COMBOBOXEDIT) r |= odComboBoxEdit;
  return r;
}

// The background of the controls that show their parent's colour unless
// they have one of their own.
TColor ParentPaintColor(const TControl& C) {
  if (C.Color() == clDefaultColor && C.Parent()) return C.Parent()->PaintColor();
  // The qualified call matters: the controls' PaintColor overrides come here, so a virtual call
  // would recurse without end.
  return C.TControl::PaintColor();
}

// A check box drawn in the style's colours.
void DrawCheck(TCanvas& C, const TRect& Box, TCheckBoxState State, bool Enabled) {
  const TStyle& st = StyleServices();
  C.BrushColor = st.SystemColor(clWindow);
  C.FillRect(Box);
  C.PenColor = st.SystemColor(clBtnShadow);
  C.FrameRect(Box);
  const TColor mark = Enabled ? st.FontColor(sfEditBoxTextNormal) : st.FontColor(sfWindowTextDisabled);
  if (State == cbGrayed) {
    C.BrushColor = st.SystemColor(clGrayText);
    C.FillRect(TRect(Box.Left + 3, Box.Top + 3, Box.Right - 3, Box.Bottom - 3));
  } else if (State == cbChecked) {
    // The tick scales with the box. At a width of 16 it runs from (4, 8) down to (6, 10) and up to
    // (12, 4), with a pen 2 wide.
    const int w = Box.Width();
    C.PenColor = mark;
    C.PenWidth = std::max(1, w / 8);
    C.MoveTo(Box.Left + w / 4, Box.Top + w / 2);
    C.LineTo(Box.Left + w * 2 / 5, Box.Top + w * 2 / 3);
    C.LineTo(Box.Left + w * 3 / 4, Box.Top + w / 4);
    // The canvas belongs to the caller, so the pen goes back to one pixel.
    C.PenWidth = 1;
  }
}

// The resolution a window is drawn at (GetDpiForWindow from Windows 10 on,
// else the context's).
int WindowDpi(HWND Wnd, HDC DC) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  // Looked up once at run time, because linking to the function would keep the program from
  // starting on systems without it.
  static const auto get = reinterpret_cast<TGetDpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get)
    if (const UINT dpi = get(Wnd)) return static_cast<int>(dpi);
  return GetDeviceCaps(DC, LOGPIXELSY);
}

// A disabled check box or radio button drawn without a theme would show its
// caption embossed (a light copy under a grey one), which reads as enabled
// on a dark background: it is painted here instead, the box where and as
// the system draws it, the caption flat in the style's disabled text colour.
// True when the message was a paint message of that kind and is done.
bool PaintDisabledChoice(TControl& C, UINT Msg, WPARAM W, UINT Box) {
  if (Msg != WM_PAINT && Msg != WM_PRINTCLIENT) return false;
  const HWND wnd = C.Handle();
  // Enabled and themed controls are left to the system's own painting.
  if (IsWindowEnabled(wnd) || GetWindowTheme(wnd)) return false;
  PAINTSTRUCT ps{};
  // WM_PRINTCLIENT, and a WM_PAINT that carries a context in W, bring their own DC; BeginPaint and
  // EndPaint are for the remaining case and have to stay paired.
  const bool own = Msg == WM_PAINT && !W;
  const HDC dc = own ? BeginPaint(wnd, &ps) : reinterpret_cast<HDC>(W);
  RECT client{};
  GetClientRect(wnd, &client);
  const TGdiObject<HBRUSH> back(CreateSolidBrush(ColorToRGB(C.PaintColor())));
  FillRect(dc, &client, back.get());
  // The box side is 13 pixels at 96 dpi and 19 at 144.
  const int side = MulDiv(12, WindowDpi(wnd, dc), 96) + 1;
  const LRESULT check = SendMessageW(wnd, BM_GETCHECK, 0, 0);
  RECT box{0, (client.bottom - side) / 2, side, (client.bottom - side) / 2 + side};
  DrawFrameControl(dc, &box, DFC_BUTTON,
                   Box | DFCS_INACTIVE | (check == BST_CHECKED ? DFCS_CHECKED : 0) |
                       (check == BST_INDETERMINATE ? DFCS_BUTTON3STATE | DFCS_CHECKED : 0));
  // Half the width of a "0" in the control's font is the gap between box and caption.
  int digit = 0;
  {
    const TSelectGuard font(dc, C.Font().Handle());
    GetCharWidth32W(dc, L'0', L'0', &digit);
  }
  UINT flags = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
  // Underlined access keys stay hidden as long as the window's UI state hides them.
  if (SendMessageW(wnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) flags |= DT_HIDEPREFIX;
  const RECT text{side + digit / 2, client.top, client.right, client.bottom};
  DrawTextColored(dc, C.Font(), C.PaintTextColor(), C.Caption(), text, flags);
  if (own) EndPaint(wnd, &ps);
  return true;
}

// The window procedure of a check box or radio button around Default (the
// control's inherited one). After a change of state, text or style the
// system may have drawn a disabled control directly: it paints again.
template <class TDefault>
LRESULT ChoiceWndProc(TControl& C, UINT Msg, WPARAM W, LPARAM L, UINT Box, TDefault Default) {
  if (PaintDisabledChoice(C, Msg, W, Box)) return 0;
  const LRESULT r = Default(Msg, W, L);
  const bool changed = Msg == WM_ENABLE || Msg == WM_SETTEXT || Msg == BM_SETCHECK || Msg == BM_SETSTATE ||
                       Msg == BM_SETSTYLE || Msg == WM_UPDATEUISTATE;
  if (changed && !IsWindowEnabled(C.Handle()) && !GetWindowTheme(C.Handle())) C.Invalidate();
  return r;
}

}  // namespace

// ---- TLabel ----

TLabel::TLabel(TControl* AParent) : TLabel(AParent, AParent) {}

TLabel::TLabel(TComponent* AOwner, TControl* AParent) : TControl(AOwner, AParent) {
  // Made at the size of its caption (or at the place given), measured in the
  // font that CreateWnd sets.
  const TPlaceAtCreation* place = PlaceAtCreation();
  // Outside a placed creation the caption is empty, which gives width 0 and the height of one
  // line.
  const TSize size = TextSize(place ? place->Caption : std::wstring());
  // SS_NOTIFY is needed for clicks: a static window without it lets the mouse through to what lies
  // below.
  CreateWnd(L"STATIC", SS_LEFTNOWORDWRAP | SS_NOTIFY | WS_VISIBLE, 0, size.cx, size.cy);
  // From here on WM_SETFONT resizes the label. The font set while CreateWnd runs is passed over,
  // as the size was measured already.
  FMade = true;
}

void TLabel::SetCaption(const std::wstring& Value) {
  TControl::SetCaption(Value);
  AdjustSize();
}

void TLabel::TranslateTexts(const TTranslate& Tr) {
  TControl::TranslateTexts(Tr);
  // An unchanged caption is not set again; the size follows the caption all
  // the same.
  AdjustSize();
}

void TLabel::SetAutoSize(bool Value) {
  FAutoSize = Value;
  AdjustSize();
}

void TLabel::SetWordWrap(bool Value) {
  FWordWrap = Value;
  DWORD s = WindowStyle() & ~(SS_LEFTNOWORDWRAP | SS_LEFT | SS_RIGHT | SS_CENTER);
  SetWindowLongPtrW(FHandle, GWL_STYLE, s | (Value ? SS_LEFT : SS_LEFTNOWORDWRAP));
  AdjustSize();
  Invalidate();
}

void TLabel::SetAlignment(TAlignment Value) {
  // These styles are values of one field and not separate flags (SS_LEFT is 0), so the field is
  // cleared before a value goes in.
  DWORD s = WindowStyle() & ~(SS_LEFTNOWORDWRAP | SS_LEFT | SS_RIGHT | SS_CENTER);
  s |= Value == taRightJustify ? SS_RIGHT : Value == taCenter ? SS_CENTER : (FWordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP);
  SetWindowLongPtrW(FHandle, GWL_STYLE, s);
  Invalidate();
}

TSize TLabel::TextSize(const std::wstring& Text) const {
  // A memory context measures as the screen's does, without asking Wine's
  // server for a window's context.
  const TMeasureCanvas measure;
  // An empty text is measured as a space to get the line height, then given width 0.
  TSize size = MeasureText(measure.Handle(), FFont, Text.empty() ? L" " : Text, DT_EXPANDTABS);
  if (Text.empty()) size.cx = 0;
  return size;
}

void TLabel::AdjustSize() {
  // A wrapping label keeps the width it was given; fitting it to the text would put everything on
  // one line.
  if (!FAutoSize || FWordWrap) return;
  const TSize size = TextSize(Caption());
  TRect b = BoundsRect();
  if (b.Width() != size.cx || b.Height() != size.cy)
    SetWindowPos(FHandle, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLabel::ScaleBy(int M, int D) {
  TControl::ScaleBy(M, D);
  AdjustSize();
}

// A label takes no focus itself; its access key hands the focus to FocusControl, and false says
// that the key was not used.
bool TLabel::AcceptMnemonic() {
  if (!FocusControl || !FocusControl->CanFocus()) return false;
  FocusControl->SetFocus();
  return true;
}

TColor TLabel::PaintColor() const { return ParentPaintColor(*this); }

LRESULT TLabel::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_LBUTTONUP) {
    // The inherited handling runs first, and nothing of the label is touched after Click returns.
    LRESULT r = TControl::WndProc(Msg, W, L);
    Click();
    return r;
  }
  if (Msg == WM_LBUTTONDBLCLK) {
    LRESULT r = TControl::WndProc(Msg, W, L);
    DblClick();
    return r;
  }
  if (Msg == WM_SETFONT) {
    LRESULT r = TControl::WndProc(Msg, W, L);
    if (FMade) AdjustSize();
    return r;
  }
  return TControl::WndProc(Msg, W, L);
}

// ---- TEdit ----

TEdit::TEdit(TControl* AParent) : TEdit(AParent, ES_AUTOHSCROLL) {}

TEdit::TEdit(TControl* AParent, DWORD Style) : TControl(AParent) {
  CreateWnd(L"EDIT", Style | WS_TABSTOP | WS_VISIBLE, WS_EX_CLIENTEDGE, 121, 21);
}

void TEdit::SetCaption(const std::wstring& Value) {
  // Setting the same text raises no OnChange.
  if (Value == Caption()) return;
  // A single-line edit reports EN_CHANGE for a text set by program, a multiline one does not. The
  // flag mutes the report and Change is called by hand, so either kind raises OnChange once.
  FSettingText = true;
  SetWindowTextW(FHandle, Value.c_str());
  FSettingText = false;
  Change();
}

void TEdit::TranslateTexts(const TTranslate& Tr) {
  TControl::TranslateTexts(Tr);
  if (!FTextHint.empty()) SetTextHint(Tr(FTextHint));
}

void TEdit::SetReadOnly(bool Value) {
  SendMessageW(FHandle, EM_SETREADONLY, Value ? TRUE : FALSE, 0);
  Invalidate();
}

wchar_t TEdit::PasswordChar() const { return static_cast<wchar_t>(SendMessageW(FHandle, EM_GETPASSWORDCHAR, 0, 0)); }

void TEdit::SetPasswordChar(wchar_t Value) {
  SendMessageW(FHandle, EM_SETPASSWORDCHAR, Value, 0);
  Invalidate();
}

// The limit holds for typing and pasting; a text set by program may be longer.
void TEdit::SetMaxLength(int Value) { SendMessageW(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(Value), 0); }

void TEdit::SetTextHint(const std::wstring& Value) {
  // Kept here as well as in the window, since a recreated window has no hint and gets it from this
  // copy. FALSE below hides the hint once the edit has the focus.
  FTextHint = Value;
  SendMessageW(FHandle, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(FTextHint.c_str()));
}

TAlignment TEdit::Alignment() const {
  DWORD s = WindowStyle();
  return (s & ES_RIGHT) ? taRightJustify : (s & ES_CENTER) ? taCenter : taLeftJustify;
}

void TEdit::SetAlignment(TAlignment Value) {
  if (Value == Alignment()) return;
  // With neither bit set the text is left-aligned.
  DWORD s = WindowStyle() & ~static_cast<DWORD>(ES_RIGHT | ES_CENTER);
  if (Value == taRightJustify) s |= ES_RIGHT;
  if (Value == taCenter) s |= ES_CENTER;
  // The window is made anew for the alignment. EN_CHANGE that comes while its text is put back
  // must not look like a change by the user.
  FSettingText = true;
  RecreateWnd(s, static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_EXSTYLE)));
  FSettingText = false;
  if (!FTextHint.empty()) SetTextHint(FTextHint);
}

int TEdit::SelStart() const {
  DWORD s = 0, e = 0;
  SendMessageW(FHandle, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  return static_cast<int>(s);
}

int TEdit::SelLength() const {
  DWORD s = 0, e = 0;
  SendMessageW(FHandle, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  // The selection runs from s up to but not including e, so a caret without selection gives 0.
  return static_cast<int>(e - s);
}

void TEdit::SetSelStart(int Value) {
  // Start and end are equal, so any selection collapses: set the start first and the length after
  // it.
  SendMessageW(FHandle, EM_SETSEL, Value, Value);
  SendMessageW(FHandle, EM_SCROLLCARET, 0, 0);
}

void TEdit::SetSelLength(int Value) {
  int s = SelStart();
  // From a start of 3 a length of 4 selects characters 3 to 6, with 7 as the end position.
  SendMessageW(FHandle, EM_SETSEL, s, s + Value);
}

std::wstring TEdit::SelText() const {
  int s = SelStart(), n = SelLength();
  return Caption().substr(static_cast<size_t>(s), static_cast<size_t>(n));
}

void TEdit::SetSelText(const std::wstring& Value) {
  // TRUE makes the replacement undoable. FSettingText is off here, so the window's EN_CHANGE
  // raises OnChange.
  SendMessageW(FHandle, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Value.c_str()));
}

void TEdit::SelectAll() { SendMessageW(FHandle, EM_SETSEL, 0, -1); }
bool TEdit::Modified() const { return SendMessageW(FHandle, EM_GETMODIFY, 0, 0) != 0; }
void TEdit::SetModified(bool Value) { SendMessageW(FHandle, EM_SETMODIFY, Value ? TRUE : FALSE, 0); }

void TEdit::CNCommand(WORD Code) {
  // Passes on changes made in the window; those made under FSettingText are muted, and SetCaption
  // calls Change itself.
  if (Code == EN_CHANGE && !FSettingText) Change();
}

void TEdit::Change() {
  if (OnChange) OnChange(this);
}

void TEdit::DoEnter() {
  // GetKeyState is negative while the button is down. Entering by mouse selects nothing, so the
  // click can place the caret; entering by keyboard selects the whole text.
  if (AutoSelect && !(WindowStyle() & ES_MULTILINE) && GetKeyState(VK_LBUTTON) >= 0) SelectAll();
  TControl::DoEnter();
}

HBRUSH TEdit::CtlColor(HDC DC) { return TControl::CtlColor(DC); }

// ---- TLabeledEdit ----

namespace {
// The label of a labelled edit: scaled with its siblings after the edit had
// already placed it, so it takes its place above the edit again.
class TEditLabel : public TLabel {
 public:
  // The edit is the label's owner, but both share the parent window, so the label is a sibling and
  // can stand outside the edit's rectangle.
  TEditLabel(TLabeledEdit* AEdit, TControl* AParent) : TLabel(AEdit, AParent), FEdit(AEdit) {}
  void ScaleBy(int M, int D) override {
    TLabel::ScaleBy(M, D);
    FEdit->PlaceLabel();
  }

 private:
  TLabeledEdit* FEdit;
};
}  // namespace

TLabeledEdit::TLabeledEdit(TControl* AParent) : TEdit(AParent) {
  FLabel = new TEditLabel(this, AParent);
  // The label's access key now leads to the edit through TLabel::AcceptMnemonic.
  FLabel->FocusControl = this;
  PlaceLabel();
}

void TLabeledEdit::PlaceLabel() {
  TRect r = BoundsRect();
  // With the edit's top at 50, a label 13 high and a spacing of 3, the label's top is 34. A tall
  // label above an edit near the top edge may get a negative position.
  FLabel->SetBounds(r.Left, r.Top - FLabel->Height() - LabelSpacing, FLabel->Width(), FLabel->Height());
}

void TLabeledEdit::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TEdit::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The label does not move by itself, so whatever moves the edit has to place it again.
  PlaceLabel();
}

void TLabeledEdit::SetVisible(bool Value) {
  TEdit::SetVisible(Value);
  FLabel->SetVisible(Value);
}

void TLabeledEdit::SetEnabled(bool Value) {
  TEdit::SetEnabled(Value);
  FLabel->SetEnabled(Value);
}

// ---- TMemo ----

// A memo holds as much text as it is given (a log grows line by line): the
// edit control's own limit of about 30,000 characters would silently drop
// what is appended past it. Set on every window the memo gets.
TMemo::TMemo(TControl* AParent) : TEdit(AParent, ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL) {
  AutoSelect = false;
  SendMessageW(FHandle, EM_SETLIMITTEXT, 0, 0);
}

void TMemo::SetCaption(const std::wstring& Value) { TEdit::SetCaption(Value); }

void TMemo::Rebuild() {
  DWORD s = WindowStyle() & ~static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL);
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) s |= WS_VSCROLL;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) s |= WS_HSCROLL;
  // A horizontal bar and wrapping exclude each other: with the bar on, lines are not wrapped even
  // when FWordWrap is set.
  if (!FWordWrap || (s & WS_HSCROLL)) s |= ES_AUTOHSCROLL;
  // An existing edit window does not take a change of wrapping, hence the new window.
  RecreateWnd(s, static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_EXSTYLE)));
  SendMessageW(FHandle, EM_SETLIMITTEXT, 0, 0);
}

void TMemo::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  Rebuild();
}

void TMemo::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  Rebuild();
}

int TMemo::LineCount() const {
  int n = static_cast<int>(SendMessageW(FHandle, EM_GETLINECOUNT, 0, 0));
  // An empty memo has no lines (Windows reports one).
  if (n == 1 && GetWindowTextLengthW(FHandle) == 0) return 0;
  return n;
}

std::wstring TMemo::Line(int Index) const {
  // Gives the index of the line's first character, or -1 when there is no such line.
  LRESULT start = SendMessageW(FHandle, EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
  if (start < 0) return L"";
  // Takes a character index and not a line number, hence start.
  LRESULT len = SendMessageW(FHandle, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
  // EM_GETLINE reads the buffer's size from its first word, so there must be room for that word
  // even on an empty line: a length of 0 gives 2 characters, a length of 5 gives 6.
  std::wstring s(static_cast<size_t>(std::max<LRESULT>(len, 1)) + 1, L'\0');
  *reinterpret_cast<WORD*>(s.data()) = static_cast<WORD>(s.size());
  LRESULT got = SendMessageW(FHandle, EM_GETLINE, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(s.data()));
  // EM_GETLINE writes no closing null; the count it returns sets the length.
  s.resize(static_cast<size_t>(std::max<LRESULT>(got, 0)));
  return s;
}

TStringList TMemo::Lines() const {
  TStringList l;
  for (int i = 0, n = LineCount(); i < n; ++i) l.Add(Line(i));
  return l;
}

void TMemo::SetLines(const TStringList& Value) {
  std::wstring t = Value.Text();
  // One closing line break is dropped, as the memo would show it as an extra empty line: "a", "b"
  // becomes "a\r\nb".
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, L"\r\n") == 0) t.resize(t.size() - 2);
  SetCaption(t);
}

void TMemo::AddLine(const std::wstring& S) {
  int len = GetWindowTextLengthW(FHandle);
  // The break goes before the new line and not after it, so the memo does not end in an empty
  // line.
  std::wstring add = len > 0 ? L"\r\n" + S : S;
  SendMessageW(FHandle, EM_SETSEL, len, len);
  // The text goes in at the end selected just before, and FALSE keeps it out of the undo buffer.
  // An earlier selection of the user's is lost.
  SendMessageW(FHandle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
}

int TMemo::CaretLine() const { return static_cast<int>(SendMessageW(FHandle, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0)); }
int TMemo::FirstVisibleLine() const { return static_cast<int>(SendMessageW(FHandle, EM_GETFIRSTVISIBLELINE, 0, 0)); }

void TMemo::ScrollToEnd() {
  int len = GetWindowTextLengthW(FHandle);
  SendMessageW(FHandle, EM_SETSEL, len, len);
  SendMessageW(FHandle, EM_SCROLLCARET, 0, 0);
}

// Return is claimed just when the memo would insert a line break with it.
bool TMemo::WantsKey(WORD Key) const { return Key == VK_RETURN && WantReturns && !ReadOnly(); }

// ---- TButton ----

TButton::TButton(TControl* AParent) : TControl(AParent) {
  // Owner-drawn: the system asks for painting through CNDrawItem. The button types exclude each
  // other, so the default and cancel roles live in FDefault and FCancel instead of the window
  // style.
  CreateWnd(L"BUTTON", BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, 0, 75, 25);
}

void TButton::Click() {
  // As in the class library the form's result is set before OnClick runs,
  // so a handler can still take it back.
  if (ModalResult != mrNone) {
    if (TForm* f = ParentForm()) f->ModalResult = ModalResult;
  }
  TControl::Click();
}

void TButton::SetDefault(bool Value) {
  FDefault = Value;
  // The form is told after the field is set and gets both flags, so one call describes the button
  // in full.
  if (TForm* f = ParentForm()) f->ButtonFlagsChanged(this, FDefault, FCancel);
  Invalidate();
}

void TButton::SetCancel(bool Value) {
  FCancel = Value;
  // No repaint here, since DrawFace does not show FCancel.
  if (TForm* f = ParentForm()) f->ButtonFlagsChanged(this, FDefault, FCancel);
}

bool TButton::AcceptMnemonic() {
  if (!CanFocus()) return false;
  // As with a mouse click, the focus is on the button before OnClick runs.
  SetFocus();
  Click();
  return true;
}

void TButton::CNCommand(WORD Code) {
  if (Code == BN_CLICKED) Click();
}

LRESULT TButton::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  // Owner-drawn buttons turn a quick second click into a double click.
  if (Msg == WM_LBUTTONDBLCLK) Msg = WM_LBUTTONDOWN;
  if (Msg == WM_SETFOCUS || Msg == WM_KILLFOCUS) {
    // The form's default button shows its frame only while no other button has the focus.
    if (TForm* f = ParentForm(); f && f->DefaultButton() && f->DefaultButton() != this) f->DefaultButton()->Invalidate();
  }
  return TControl::WndProc(Msg, W, L);
}

void TButton::CNDrawItem(DRAWITEMSTRUCT& D) {
  TCanvas c(D.hDC);
  c.Font = FFont;
  DrawButton(c, TRect(D.rcItem), (D.itemState & ODS_SELECTED) != 0, (D.itemState & ODS_FOCUS) != 0);
}

void TButton::DrawButton(TCanvas& Canvas, const TRect& R, bool Pressed, bool Focused) {
  DrawFace(Canvas, R, Pressed, Focused);
  DrawCaption(Canvas, R);
}

void TButton::DrawFace(TCanvas& Canvas, const TRect& R, bool Pressed, bool Focused) {
  const TStyle& st = StyleServices();
  Canvas.BrushColor = Pressed ? st.Color(scButtonPressed) : PaintColor();
  Canvas.FillRect(R);
  bool frame = Focused;
  if (!frame && FDefault) {
    TControl* focus = ControlOf(GetFocus());
    // A default button is framed while the focus is on something other than a button, for instance
    // an edit, or on no control at all; dynamic_cast gives null in both cases.
    frame = !dynamic_cast<TButton*>(focus);
  }
  Canvas.PenColor = frame ? st.SystemColor(clHighlight) : st.Color(scBorder);
  Canvas.FrameRect(R);
  // A second frame one pixel further in makes the highlighted border two pixels thick.
  if (frame) Canvas.FrameRect(TRect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1));
  if (Focused) Canvas.DrawFocusRect(TRect(R.Left + 3, R.Top + 3, R.Right - 3, R.Bottom - 3));
}

void TButton::DrawCaption(TCanvas& Canvas, TRect R) {
  if (!WordWrap) {
    DrawTextColored(Canvas.Handle(), FFont, PaintTextColor(), Caption(), R, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return;
  }
  // The lines centred as a block inside the focus rectangle.
  const std::wstring caption = Caption();
  const TForm* form = ParentForm();
  // 4 pixels at 96 dpi, 6 at 144.
  const int inset = MulDiv(4, form ? form->PixelsPerInch() : 96, 96);
  TRect text(R.Left + inset, R.Top, R.Right - inset, R.Bottom);
  // DrawTextW with DT_CALCRECT draws nothing and changes this rectangle to the size of the wrapped
  // text.
  RECT calc = text;
  {
    const TSelectGuard font(Canvas.Handle(), FFont.Handle());
    DrawTextW(Canvas.Handle(), caption.c_str(), static_cast<int>(caption.size()), &calc,
              DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  }
  // DT_VCENTER works for single lines only, so the top is worked out: a block of 26 in a button of
  // 40 starts 7 below its top. A block taller than the button starts above it.
  text.Top = R.Top + (R.Height() - (calc.bottom - calc.top)) / 2;
  DrawTextColored(Canvas.Handle(), FFont, PaintTextColor(), caption, text, DT_CENTER | DT_WORDBREAK);
}

// ---- TBitBtn ----

TBitBtn::TBitBtn(TControl* AParent) : TButton(AParent) {}

namespace {
int FormPixelsPerInch(const TControl& Control) {
  const TForm* form = Control.ParentForm();
  return form ? form->PixelsPerInch() : 96;
}
}  // namespace

// An image of the list goes before FGlyph. Size 0 means that there is no picture, and DrawButton
// then paints a plain button.
TSize TBitBtn::GlyphSize() const {
  const int ppi = FormPixelsPerInch(*this);
  if (Images && ImageIndex >= 0 && ImageIndex < Images->Count()) return Images->SizeAt(ppi);
  if (FGlyph.Empty()) return TSize{0, 0};
  return TSize{PictureSize(FGlyph.Width(), FGlyph.PixelsPerInch, ppi),
               PictureSize(FGlyph.Height(), FGlyph.PixelsPerInch, ppi)};
}

int TBitBtn::GlyphSpacing() const { return MulDiv(4, FormPixelsPerInch(*this), 96); }

void TBitBtn::DrawButton(TCanvas& Canvas, const TRect& R, bool Pressed, bool Focused) {
  const TSize glyph = GlyphSize();
  if (glyph.cx <= 0 || glyph.cy <= 0) {
    TButton::DrawButton(Canvas, R, Pressed, Focused);
    return;
  }
  // The face, then glyph and caption centred together.
  const std::wstring caption = Caption();
  DrawFace(Canvas, R, Pressed, Focused);
  const int gw = glyph.cx, gh = glyph.cy;
  const int textW = MeasureText(Canvas.Handle(), FFont, caption, DT_SINGLELINE).cx;
  // Without a caption there is no gap, so the glyph alone is centred.
  const int spacing = caption.empty() ? 0 : GlyphSpacing();
  const int total = gw + spacing + textW;
  // In a width of 100, a glyph of 16, a gap of 4 and a text of 40 make 60, so the group starts at
  // 20. The glyph stands at 20 and the text at 40; with blGlyphRight the text is at 20 and the
  // glyph at 64. Pressed shifts both by one pixel.
  const int left = R.Left + (R.Width() - total) / 2 + (Pressed ? 1 : 0);
  const int x = Layout == blGlyphRight ? left + textW + spacing : left;
  const int y = R.Top + (R.Height() - gh) / 2 + (Pressed ? 1 : 0);
  // The same test as in GlyphSize, and the two must stay alike: the size measured there has to
  // belong to the picture drawn here.
  if (Images && ImageIndex >= 0 && ImageIndex < Images->Count()) {
    Images->DrawSized(Canvas, x, y, gw, gh, ImageIndex, Enabled());
  } else {
    DrawTransparent(Canvas, x, y, gw, gh, FGlyph);
  }
  if (!caption.empty()) {
    const int textLeft = Layout == blGlyphRight ? left : x + gw + spacing;
    const TRect cr(textLeft, R.Top + (Pressed ? 1 : 0), textLeft + textW, R.Bottom + (Pressed ? 1 : 0));
    DrawTextColored(Canvas.Handle(), FFont, PaintTextColor(), caption, cr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
}

// ---- TSpeedButton ----

TSpeedButton::TSpeedButton(TControl* AParent) : TBitBtn(AParent) { SetTabStop(false); }

void TSpeedButton::SetDown(bool Value) {
  FDown = Value;
  Invalidate();
  // Releasing a button, or one in group 0, leaves its neighbours alone.
  if (!Value || GroupIndex == 0 || !Parent()) return;
  for (TControl* c : Parent()->Controls()) {
    auto* b = dynamic_cast<TSpeedButton*>(c);
    if (b && b != this && b->GroupIndex == GroupIndex && b->FDown) {
      // The field is set directly, since the neighbours need just a repaint and no search of their
      // own through the group.
      b->FDown = false;
      b->Invalidate();
    }
  }
}

void TSpeedButton::CNCommand(WORD Code) {
  if (Code == BN_CLICKED && GroupIndex != 0) {
    // The state changes before the inherited call fires Click, so a handler sees the new one. A
    // button that is down already comes up only with AllowAllUp.
    if (!FDown) SetDown(true);
    else if (AllowAllUp) SetDown(false);
  }
  TBitBtn::CNCommand(Code);
}

void TSpeedButton::DrawButton(TCanvas& Canvas, const TRect& R, bool Pressed, bool Focused) {
  // A button that is down looks pressed; the focus is not drawn.
  TBitBtn::DrawButton(Canvas, R, Pressed || FDown, false);
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TControl* AParent) : TControl(AParent) {
  CreateWnd(L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 97, 17);
}

TCheckBoxState TCheckBox::State() const {
  LRESULT s = SendMessageW(FHandle, BM_GETCHECK, 0, 0);
  return s == BST_CHECKED ? cbChecked : s == BST_INDETERMINATE ? cbGrayed : cbUnchecked;
}

void TCheckBox::SetState(TCheckBoxState Value) {
  // Setting the present state again does nothing and raises no event.
  if (Value == State()) return;
  SendMessageW(FHandle, BM_SETCHECK,
               Value == cbChecked ? BST_CHECKED : Value == cbGrayed ? BST_INDETERMINATE : BST_UNCHECKED, 0);
  // BM_SETCHECK sends no BN_CLICKED, so the click is raised by hand. A change by program therefore
  // fires OnClick as one by the user does.
  Click();
}

void TCheckBox::SetAllowGrayed(bool Value) {
  FAllowGrayed = Value;
  // The automatic style decides the cycle of a click: two states, or three with the grayed one.
  SendMessageW(FHandle, BM_SETSTYLE, Value ? BS_AUTO3STATE : BS_AUTOCHECKBOX, TRUE);
}

bool TCheckBox::AcceptMnemonic() {
  if (!CanFocus()) return false;
  SetFocus();
  // The click comes from SetState through SetChecked, so it is not raised here.
  SetChecked(!Checked());
  return true;
}

TColor TCheckBox::PaintColor() const { return ParentPaintColor(*this); }

LRESULT TCheckBox::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  return ChoiceWndProc(*this, Msg, W, L, DFCS_BUTTONCHECK, [this](UINT M, WPARAM A, LPARAM B) { return TControl::WndProc(M, A, B); });
}

void TCheckBox::CNCommand(WORD Code) {
  // The automatic style has changed the check mark before this notification, so State already
  // gives the new value in OnClick.
  if (Code == BN_CLICKED) Click();
}

// ---- TRadioButton ----

TRadioButton::TRadioButton(TControl* AParent) : TControl(AParent) {
  // Not the automatic style: a click changes nothing in the window by itself, and SetChecked does
  // the checking and clears the others.
  CreateWnd(L"BUTTON", BS_RADIOBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 113, 17);
}

bool TRadioButton::Checked() const { return SendMessageW(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TRadioButton::SetChecked(bool Value) {
  if (Value == Checked()) return;
  SendMessageW(FHandle, BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0);
  // Clearing a button raises no Click and leaves its siblings as they are.
  if (!Value) return;
  if (Parent()) {
    for (TControl* c : Parent()->Controls()) {
      // The radio buttons of one parent form one group. The others are cleared by message and not
      // through SetChecked, so the single Click is that of the newly checked button.
      if (auto* r = dynamic_cast<TRadioButton*>(c); r && r != this)
        SendMessageW(r->Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
  Click();
}

bool TRadioButton::AcceptMnemonic() {
  if (!CanFocus()) return false;
  SetFocus();
  SetChecked(true);
  return true;
}

TColor TRadioButton::PaintColor() const { return ParentPaintColor(*this); }

LRESULT TRadioButton::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  return ChoiceWndProc(*this, Msg, W, L, DFCS_BUTTONRADIO, [this](UINT M, WPARAM A, LPARAM B) { return TControl::WndProc(M, A, B); });
}

void TRadioButton::CNCommand(WORD Code) {
  // The second press of a quick pair arrives as a double click and counts as a click. On a button
  // already checked SetChecked does nothing, so OnClick does not fire again.
  if (Code == BN_CLICKED || Code == BN_DOUBLECLICKED) SetChecked(true);
}

// ---- TPanel ----

TPanel::TPanel(TControl* AParent) : TCustomContainer(AParent, WS_VISIBLE) {}

void TPanel::SetCaption(const std::wstring& Value) {
  TControl::SetCaption(Value);
  Invalidate();
}

void TPanel::Paint(TCanvas& Canvas) {
  TRect r = ClientRect();
  const TStyle& st = StyleServices();
  if (BevelOuter != bvNone) {
    const TColor light = st.SystemColor(clBtnHighlight), dark = st.SystemColor(clBtnShadow);
    // Raised means light at top and left with dark at bottom and right; any other bevel is the
    // reverse.
    const TColor tl = BevelOuter == bvRaised ? light : dark, br = BevelOuter == bvRaised ? dark : light;
    Canvas.PenColor = tl;
    // One path round the edge from the lower left corner. LineTo leaves out its end point, so the
    // upper right corner gets the second colour.
    Canvas.MoveTo(r.Left, r.Bottom - 1);
    Canvas.LineTo(r.Left, r.Top);
    Canvas.LineTo(r.Right - 1, r.Top);
    Canvas.PenColor = br;
    Canvas.LineTo(r.Right - 1, r.Bottom - 1);
    Canvas.LineTo(r.Left, r.Bottom - 1);
  }
  if (ShowCaption) {
    UINT flags = DT_VCENTER | DT_SINGLELINE | (Alignment == taCenter ? DT_CENTER : Alignment == taRightJustify ? DT_RIGHT : DT_LEFT);
    DrawTextColored(Canvas.Handle(), FFont, PaintTextColor(), Caption(), TRect(r.Left + 2, r.Top, r.Right - 2, r.Bottom), flags);
  }
}

// ---- TGroupBox ----

TGroupBox::TGroupBox(TControl* AParent) : TCustomContainer(AParent, WS_VISIBLE) {}

void TGroupBox::SetCaption(const std::wstring& Value) {
  TControl::SetCaption(Value);
  Invalidate();
}

int TGroupBox::CaptionHeight() const {
  // A context of its own, because Arrange needs the height outside painting too.
  const TWindowDC dc(FHandle);
  const TSelectGuard font(dc.get(), FFont.Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc.get(), &tm);
  return tm.tmHeight;
}

void TGroupBox::Paint(TCanvas& Canvas) {
  TRect r = ClientRect();
  const int h = CaptionHeight();
  Canvas.PenColor = StyleServices().SystemColor(clBtnShadow);
  // The frame starts at half the caption's height so that its top line meets the middle of the
  // text: a height of 16 puts it 8 down.
  Canvas.FrameRect(TRect(r.Left, r.Top + h / 2, r.Right, r.Bottom));
  const std::wstring caption = Caption();
  if (caption.empty()) return;
  const int textW = MeasureText(Canvas.Handle(), FFont, caption, DT_SINGLELINE).cx;
  // Filled with the background to interrupt the frame behind the caption. A text 30 wide clears 8
  // to 42, two pixels more than the text on either side.
  TRect cr(8, 0, 8 + textW + 4, h);
  Canvas.BrushColor = PaintColor();
  Canvas.FillRect(cr);
  DrawTextColored(Canvas.Handle(), FFont, PaintTextColor(), caption, TRect(cr.Left + 2, 0, cr.Right, h), DT_LEFT | DT_SINGLELINE);
}

// ---- TRadioGroup ----

TRadioGroup::TRadioGroup(TControl* AParent) : TGroupBox(AParent) {}

void TRadioGroup::SetItems(const std::vector<std::wstring>& Items) {
  while (!FButtons.empty()) {
    delete FButtons.back();
    FButtons.pop_back();
  }
  // The old choice goes with the old buttons, and no Click is raised for that.
  FIndex = -1;
  for (const auto& s : Items) AddItem(s);
}

void TRadioGroup::AddItem(const std::wstring& Item) {
  auto* b = new TRadioButton(this);
  b->SetCaption(Item);
  b->SetFont(FFont);
  const int index = static_cast<int>(FButtons.size());
  // The captured index stays right because buttons are added at the end or replaced all together.
  // The comparison keeps Click from firing again for the item that is already chosen.
  b->OnClick = [this, index](TObject*) {
    if (index != FIndex) {
      FIndex = index;
      Click();
    }
  };
  FButtons.push_back(b);
  Arrange();
}

std::wstring TRadioGroup::Item(int Index) const { return FButtons.at(Index)->Caption(); }

int TRadioGroup::ItemIndex() const { return FIndex; }

void TRadioGroup::SetItemIndex(int Value) {
  // An index out of range clears the choice instead of raising.
  if (Value < -1 || Value >= Count()) Value = -1;
  if (Value == FIndex) return;
  FIndex = Value;
  // The message bypasses SetChecked, so the buttons' OnClick handlers stay quiet and the group
  // raises Click once, after the marks are right.
  for (int i = 0; i < Count(); ++i)
    SendMessageW(FButtons[i]->Handle(), BM_SETCHECK, i == Value ? BST_CHECKED : BST_UNCHECKED, 0);
  Click();
}

void TRadioGroup::SetColumns(int Value) {
  // At least one column, as Arrange divides by it.
  FColumns = std::max(1, Value);
  Arrange();
}

void TRadioGroup::TranslateTexts(const TTranslate& Tr) { TGroupBox::TranslateTexts(Tr); }

void TRadioGroup::ScaleBy(int M, int D) {
  TGroupBox::ScaleBy(M, D);
  Arrange();
}

void TRadioGroup::Arrange() {
  if (FButtons.empty()) return;
  const int n = Count();
  // Rounded up: 5 items in 2 columns give 3 rows, so items 0 to 2 fill the first column and 3 and
  // 4 the second.
  const int perCol = (n + FColumns - 1) / FColumns;
  TRect r = ClientRect();
  const int textH = CaptionHeight();
  const int buttonW = (r.Width() - 10) / FColumns;
  const int avail = r.Height() - textH - 5;
  const int buttonH = avail / perCol;
  // The pixels left over by the division are halved above and below. A height of 105 with a
  // caption of 16 leaves 84, so 3 rows get 28 each and the first starts at 17.
  const int topMargin = textH + 1 + (avail % perCol) / 2;
  // Holds back the parent's aligning until the whole set of buttons has its place.
  DisableAlign();
  for (int i = 0; i < n; ++i) {
    const int col = i / perCol, row = i % perCol;
    FButtons[i]->SetBounds(col * buttonW + 8, row * buttonH + topMargin, buttonW, buttonH);
  }
  EnableAlign();
}

LRESULT TRadioGroup::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  LRESULT r = TGroupBox::WndProc(Msg, W, L);
  // After the inherited handling, so that the client size and the caption font are the new ones.
  if (Msg == WM_SIZE || Msg == WM_SETFONT) Arrange();
  return r;
}

// ---- TControlItems ----

int TControlItems::Count() const {
  // Msgs names the owner's own messages, so this class serves combo boxes and list boxes with the
  // same code.
  return static_cast<int>(FOwner.Perform(FOwner.Msgs().GetCount));
}

std::wstring TControlItems::Strings(int Index) const {
  LRESULT n = FOwner.Perform(FOwner.Msgs().GetTextLen, static_cast<WPARAM>(Index));
  if (n < 0 || Index < 0) throw EStringListError(L"List index out of bounds (" + std::to_wstring(Index) + L")");
  // One character more than the length, for the null that the window writes; the resize below
  // drops it again.
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = FOwner.Perform(FOwner.Msgs().GetText, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(std::max<LRESULT>(n, 0)));
  return s;
}

// There is no message that changes an item's text, so the item is deleted and inserted anew. Its
// object is carried over, and the selection is set again because deleting the chosen item clears
// it.
void TControlItems::SetStrings(int Index, const std::wstring& S) {
  void* obj = Objects(Index);
  const int sel = FOwner.ItemIndex();
  Delete(Index);
  InsertObject(Index, S, obj);
  if (sel == Index) FOwner.SetItemIndex(Index);
}

void* TControlItems::Objects(int Index) const {
  LRESULT d = FOwner.Perform(FOwner.Msgs().GetItemData, static_cast<WPARAM>(Index));
  // An object whose value equals the error value cannot be told from a failure and reads as
  // nullptr.
  return d == FOwner.Msgs().ErrValue ? nullptr : reinterpret_cast<void*>(d);
}

void TControlItems::SetObjects(int Index, void* Obj) {
  FOwner.Perform(FOwner.Msgs().SetItemData, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(Obj));
}

int TControlItems::AddObject(const std::wstring& S, void* Obj) {
  // A sorted list chooses the place itself, so the index returned is the one to use for the object
  // and for ItemInserted.
  int i = static_cast<int>(FOwner.Perform(FOwner.Msgs().AddString, 0, reinterpret_cast<LPARAM>(S.c_str())));
  // Both the general error and the lack of memory are negative.
  if (i < 0) throw EStringListError(L"Cannot add \"" + S + L"\"");
  SetObjects(i, Obj);
  FOwner.ItemInserted(i);
  return i;
}

void TControlItems::InsertObject(int Index, const std::wstring& S, void* Obj) {
  int i = static_cast<int>(FOwner.Perform(FOwner.Msgs().InsertString, static_cast<WPARAM>(Index),
                                          reinterpret_cast<LPARAM>(S.c_str())));
  if (i < 0) throw EStringListError(L"Cannot insert \"" + S + L"\"");
  SetObjects(i, Obj);
  // Passes the index the window reports and not the one asked for: -1 as Index appends, and i is
  // then the real place.
  FOwner.ItemInserted(i);
}

void TControlItems::Delete(int Index) {
  if (FOwner.Perform(FOwner.Msgs().DeleteString, static_cast<WPARAM>(Index)) < 0)
    throw EStringListError(L"List index out of bounds (" + std::to_wstring(Index) + L")");
  // Told after the window has deleted the item, so an owner that keeps a list beside the items
  // stays in step and learns of no failed deletion.
  FOwner.ItemDeleted(Index);
}

void TControlItems::Clear() {
  FOwner.Perform(FOwner.Msgs().ResetContent);
  FOwner.ItemsCleared();
}

int TControlItems::IndexOf(const std::wstring& S) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (AnsiSameText(Strings(i), S)) return i;
  return -1;
}

void TControlItems::Assign(const TStringList& Source) {
  // Drawing is off while the items change, so a long list does not repaint for every one.
  BeginUpdate();
  Clear();
  for (int i = 0; i < Source.Count(); ++i) AddObject(Source[i], Source.Objects(i));
  EndUpdate();
}

void TControlItems::Assign(const std::vector<std::wstring>& Source) {
  BeginUpdate();
  Clear();
  for (const auto& s : Source) Add(s);
  EndUpdate();
}

TStringList TControlItems::ToStringList() const {
  TStringList l;
  for (int i = 0, n = Count(); i < n; ++i) l.AddObject(Strings(i), Objects(i));
  return l;
}

// The redraw setting is a switch and not a count: with nested pairs the first EndUpdate turns
// drawing on again.
void TControlItems::BeginUpdate() { FOwner.Perform(WM_SETREDRAW, FALSE); }
void TControlItems::EndUpdate() {
  FOwner.Perform(WM_SETREDRAW, TRUE);
  // What changed while drawing was off has not been painted, so the whole control is marked for
  // it.
  FOwner.Invalidate();
}

// ---- TCustomListControl ----

int TCustomListControl::ItemHeight() const {
  // A height set by the program goes before the one the window reports.
  if (FItemHeight > 0) return FItemHeight;
  return static_cast<int>(Perform(Msgs().GetItemHeight, 0));
}

void TCustomListControl::SetItemHeight(int Value) {
  FItemHeight = Value;
  // The item number 0 stands for the whole list when the items share one height.
  Perform(Msgs().SetItemHeight, 0, Value);
  Invalidate();
}

void TCustomListControl::TranslateTexts(const TTranslate& Tr) {
  TControl::TranslateTexts(Tr);
  const int index = ItemIndex();
  for (int i = 0, n = Items.Count(); i < n; ++i) {
    std::wstring t = Tr(Items[i]);
    // Items whose text stays the same are not replaced, which spares a deletion and an insertion.
    if (t != Items[i]) Items.SetStrings(i, t);
  }
  // Replacing items can disturb the selection, so the one read before the loop is set again.
  SetItemIndex(index);
}

void TCustomListControl::CNMeasureItem(MEASUREITEMSTRUCT& M) {
  int h = FItemHeight;
  // Without a set height a line of the control's font decides, with 2 pixels to spare.
  if (h <= 0) {
    TMeasureCanvas c;
    c.Font = FFont;
    h = c.TextHeight(L"Xy") + 2;
  }
  if (OnMeasureItem) OnMeasureItem(this, static_cast<int>(M.itemID), h);
  // The handler may have changed h to anything; an item keeps at least one pixel.
  M.itemHeight = static_cast<UINT>(std::max(h, 1));
}

void TCustomListControl::CNDrawItem(DRAWITEMSTRUCT& D) {
  TCanvas c(D.hDC);
  c.Font = FFont;
  const TOwnerDrawState st = DrawState(D.itemState);
  const TStyle& style = StyleServices();
  // Brush and font colour are set before OnDrawItem or DrawItem runs, so a handler can fill and
  // write without choosing colours.
  if (st & odSelected) {
    c.BrushColor = style.Highlight;
    c.Font.Color = style.HighlightText;
  } else {
    c.BrushColor = PaintColor();
    c.Font.Color = PaintTextColor();
  }
  const TRect r(D.rcItem);
  const int index = static_cast<int>(D.itemID);
  // The item number is -1 when there is nothing to show, as in an empty list or a combo box
  // without a selection; the background is painted and no handler is called.
  if (index < 0) {
    c.FillRect(r);
  } else if (OnDrawItem) {
    OnDrawItem(this, index, c, r, st);
  } else {
    DrawItem(index, c, r, st);
  }
  // Drawn after the item so that its own painting does not cover it; the closed field of a combo
  // box goes without.
  if ((st & odFocused) && !(st & odComboBoxEdit)) c.DrawFocusRect(r);
}

void TCustomListControl::DrawItem(int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
  Canvas.FillRect(Rect);
  // The text is centred vertically by the font's height: a row of 20 and a text of 14 leave 3
  // above it.
  Canvas.TextRect(Rect, Rect.Left + 2, Rect.Top + (Rect.Height() - Canvas.TextHeight(L"Xy")) / 2, Items[Index]);
}

// ---- TComboBox ----

TComboBox::TComboBox(TControl* AParent, TComboBoxStyle AStyle) : TCustomListControl(AParent), FStyle(AStyle) {
  const TPlaceAtCreation* place = PlaceAtCreation();
  CreateWnd(L"COMBOBOX", StyleBits(AStyle) | WS_TABSTOP | WS_VISIBLE, 0, 145, 21);
  // The height with the list, once the box knows its items' height.
  if (place)
    SetBounds(place->Bounds.Left, place->Bounds.Top, place->Bounds.Width() > 0 ? place->Bounds.Width() : 145, 21);
  else
    SetBounds(0, 0, 145, 21);
}

DWORD TComboBox::StyleBits(TComboBoxStyle S) const {
  DWORD b = WS_VSCROLL | CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT;
  switch (S) {
    case csDropDown: return b | CBS_DROPDOWN;
    case csSimple: return b | CBS_SIMPLE;
    case csDropDownList: return b | CBS_DROPDOWNLIST;
    // Owner-drawn boxes keep strings only with CBS_HASSTRINGS; without it the window would store
    // the bare pointers, and reading an item's text would fail.
    case csOwnerDrawFixed: return b | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
    case csOwnerDrawVariable: return b | CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS;
  }
  return b;
}

const TCustomListControl::TMessages& TComboBox::Msgs() const {
  // The values are matched to the fields by position, so the order here must follow TMessages, as
  // it must in TListBox.
  static const TMessages m{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
                           CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETITEMDATA, CB_SETITEMDATA, CB_FINDSTRINGEXACT,
                           CB_GETITEMHEIGHT, CB_SETITEMHEIGHT, CB_ERR};
  return m;
}

void TComboBox::SetStyle(TComboBoxStyle Value) {
  if (Value == FStyle) return;
  // The new window starts empty, so items, choice and text are saved before it is made.
  TStringList items = Items.ToStringList();
  const int index = ItemIndex();
  const std::wstring text = Caption();
  FStyle = Value;
  // Keeps the general window bits; those of the old combo box style are replaced as a whole.
  const DWORD keep = WindowStyle() & (WS_VISIBLE | WS_DISABLED | WS_TABSTOP | WS_CHILD | WS_CLIPSIBLINGS);
  TRect r = BoundsRect();
  RecreateWnd(StyleBits(Value) | keep, 0);
  // Set before SetBounds below, which works out the height from it.
  if (FItemHeight > 0) Perform(CB_SETITEMHEIGHT, 0, FItemHeight);
  Items.Assign(items);
  SetItemIndex(index);
  // With an item chosen the text is that item's. Otherwise the old text goes back, but just into
  // the styles with an edit field; the comparison relies on the owner-drawn styles coming last in
  // the enumeration.
  if (index < 0 && Value != csDropDownList && Value < csOwnerDrawFixed) SetWindowTextW(FHandle, text.c_str());
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

int TComboBox::ItemIndex() const { return static_cast<int>(Perform(CB_GETCURSEL)); }
void TComboBox::SetItemIndex(int Value) { Perform(CB_SETCURSEL, static_cast<WPARAM>(Value)); }

void TComboBox::SetCaption(const std::wstring& Value) {
  if (FStyle == csDropDownList || FStyle >= csOwnerDrawFixed) {
    // Without an edit field a caption can only be one of the items; a text that is not in the list
    // clears the selection.
    SetItemIndex(Items.IndexOf(Value));
    return;
  }
  SetWindowTextW(FHandle, Value.c_str());
}

void TComboBox::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // The height given to a drop-down combo box includes its list; the box
  // keeps its closed height itself.
  if (FStyle != csSimple) {
    const int itemH = std::max<int>(static_cast<int>(Perform(CB_GETITEMHEIGHT, 0)), 1);
    // Item -1 stands for the closed field instead of a list row.
    const int editH = static_cast<int>(Perform(CB_GETITEMHEIGHT, static_cast<WPARAM>(-1)));
    // AHeight is replaced here: a field of 15, rows of 13 and a count of 8 give 15 + 8 + 104 + 2 =
    // 129. With csSimple the given height is used as it is.
    AHeight = editH + 8 + itemH * FDropDownCount + 2;
  }
  TCustomListControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TComboBox::SetDropDownCount(int Value) {
  FDropDownCount = std::max(1, Value);
  TRect r = BoundsRect();
  // Passing the present bounds again makes SetBounds work out the height for the new count.
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

bool TComboBox::DroppedDown() const { return Perform(CB_GETDROPPEDSTATE) != 0; }
void TComboBox::SetDroppedDown(bool Value) { Perform(CB_SHOWDROPDOWN, Value ? TRUE : FALSE); }

bool TComboBox::WantsKey(WORD Key) const {
  // With the list open these keys close it, so they must not reach the form's default and cancel
  // buttons.
  return (Key == VK_RETURN || Key == VK_ESCAPE) && DroppedDown();
}

bool TComboBox::KeyPress(wchar_t& Key) {
  if (!TCustomListControl::KeyPress(Key)) return false;
  // Control characters such as Backspace go on to the window; completing after them would put back
  // what was just deleted.
  if (!AutoComplete || (FStyle != csDropDown && FStyle != csSimple) || Key < L' ') return true;
  DWORD start = 0, end = 0;
  Perform(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const std::wstring text = Caption();
  // Only typing at the end completes; inside the text the key acts as usual.
  if (end < text.size()) return true;
  // The part before the selection plus the new key. With "Berlin" in the field, "rlin" selected
  // and "r" typed, this is "Ber"; the old completion is dropped.
  const std::wstring typed = text.substr(0, std::min<size_t>(start, text.size())) + Key;
  const LRESULT found = Perform(CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(typed.c_str()));
  if (found == CB_ERR) return true;
  const std::wstring item = Items[static_cast<int>(found)];
  // What was typed keeps its spelling; the rest comes from the item.
  const std::wstring completed = typed + item.substr(std::min(typed.size(), item.size()));
  SetWindowTextW(FHandle, completed.c_str());
  // The completed rest is selected, 3 to 6 in "Berlin", so the next key replaces it.
  Perform(CB_SETEDITSEL, 0, MAKELPARAM(typed.size(), completed.size()));
  // The character is in the text already; a cleared key and false keep the window from inserting
  // it a second time.
  Key = 0;
  if (OnChange) OnChange(this);
  return false;
}

void TComboBox::CNCommand(WORD Code) {
  switch (Code) {
    case CBN_SELCHANGE:
      Click();
      // OnChange stands in for a choice from the list only when no OnSelect is set, so one choice
      // does not fire both.
      if (OnSelect) OnSelect(this);
      else if (OnChange) OnChange(this);
      break;
    case CBN_EDITCHANGE:
      if (OnChange) OnChange(this);
      break;
    case CBN_DROPDOWN:
      if (OnDropDown) OnDropDown(this);
      break;
    case CBN_CLOSEUP:
      if (OnCloseUp) OnCloseUp(this);
      break;
    case CBN_SETFOCUS:
      FocusEntered();
      break;
    case CBN_KILLFOCUS:
      // The focus has moved already when the combo box tells.
      FocusLeft(GetFocus());
      break;
  }
}

LRESULT TComboBox::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  switch (Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The focus passes between the box and its inner edit field, which would look like leaving
      // the control. The inherited handling is skipped, and entering and leaving are taken from
      // CBN_SETFOCUS and CBN_KILLFOCUS instead.
      return DefaultHandler(Msg, W, L);
  }
  return TCustomListControl::WndProc(Msg, W, L);
}

// ---- TListBox ----

TListBox::TListBox(TControl* AParent, TListBoxStyle AStyle, bool AMultiSelect)
    : TListBox(AParent,
               AStyle == lbOwnerDrawFixed ? LBS_OWNERDRAWFIXED
               : AStyle == lbOwnerDrawVariable ? LBS_OWNERDRAWVARIABLE
                                               : 0,
               AMultiSelect) {}

TListBox::TListBox(TControl* AParent, DWORD ExtraStyle, bool AMultiSelect)
    : TCustomListControl(AParent), FMultiSelect(AMultiSelect) {
  // The horizontal bar shows only with a scroll width wider than the list.
  DWORD s = LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | WS_VISIBLE |
            ExtraStyle;
  // Extended selection: a plain click selects one item, Shift and Ctrl add more.
  if (AMultiSelect) s |= LBS_EXTENDEDSEL;
  CreateWnd(L"LISTBOX", s, WS_EX_CLIENTEDGE, 121, 97);
}

const TCustomListControl::TMessages& TListBox::Msgs() const {
  static const TMessages m{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
                           LB_GETTEXT, LB_GETTEXTLEN, LB_GETITEMDATA, LB_SETITEMDATA, LB_FINDSTRINGEXACT,
                           LB_GETITEMHEIGHT, LB_SETITEMHEIGHT, LB_ERR};
  return m;
}

int TListBox::ScrollWidth() const { return static_cast<int>(Perform(LB_GETHORIZONTALEXTENT)); }
void TListBox::SetScrollWidth(int Value) { Perform(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(std::max(Value, 0))); }

int TListBox::ItemIndex() const {
  if (!FMultiSelect) return static_cast<int>(Perform(LB_GETCURSEL));
  int caret = static_cast<int>(Perform(LB_GETCARETINDEX));
  // With multiple selection the item with the caret counts as the current one, even if it is not
  // itself selected, as long as something is; with nothing selected the result is -1.
  return caret >= 0 && Selected(caret) ? caret : (SelCount() > 0 ? caret : -1);
}

void TListBox::SetItemIndex(int Value) {
  if (!FMultiSelect) {
    Perform(LB_SETCURSEL, static_cast<WPARAM>(Value));
    return;
  }
  // Item -1 addresses the whole list, so this clears the selection. LB_SETCURSEL above is for
  // lists with a single selection.
  Perform(LB_SETSEL, FALSE, -1);
  if (Value >= 0) {
    Perform(LB_SETSEL, TRUE, Value);
    Perform(LB_SETCARETINDEX, static_cast<WPARAM>(Value), FALSE);
  }
}

// An index that does not exist gives LB_ERR, which is negative and so reads as not selected.
bool TListBox::Selected(int Index) const { return Perform(LB_GETSEL, static_cast<WPARAM>(Index)) > 0; }

void TListBox::SetSelected(int Index, bool Value) {
  if (FMultiSelect) {
    Perform(LB_SETSEL, Value ? TRUE : FALSE, Index);
  } else if (Value) {
    SetItemIndex(Index);
  } else if (ItemIndex() == Index) {
    SetItemIndex(-1);
  }
}

int TListBox::SelCount() const {
  if (!FMultiSelect) return ItemIndex() >= 0 ? 1 : 0;
  return static_cast<int>(Perform(LB_GETSELCOUNT));
}

int TListBox::TopIndex() const { return static_cast<int>(Perform(LB_GETTOPINDEX)); }
void TListBox::SetTopIndex(int Value) { Perform(LB_SETTOPINDEX, static_cast<WPARAM>(Value)); }

int TListBox::ItemAtPos(TPoint P) const {
  LRESULT r = Perform(LB_ITEMFROMPOINT, 0, MAKELPARAM(P.X, P.Y));
  // The high word is set when the point lies outside the client area.
  if (HIWORD(r)) return -1;
  return LOWORD(r);
}

TRect TListBox::ItemRect(int Index) const {
  RECT r{};
  Perform(LB_GETITEMRECT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&r));
  return TRect(r);
}

void TListBox::SetSorted(bool Value) { SetStyleBit(LBS_SORT, Value); }

void TListBox::SetMultiSelect(bool Value) {
  if (Value == FMultiSelect) return;
  FMultiSelect = Value;
  Rebuild();
}

void TListBox::SetColumns(int Value) {
  Value = std::max(Value, 0);
  if (Value == FColumns) return;
  // Only the step between one column and several needs a new window. From 1 to 2 it is rebuilt,
  // from 2 to 3 just the column width changes, and 0 and 1 both mean a single column.
  const bool rebuild = (Value > 1) != (FColumns > 1);
  FColumns = Value;
  if (rebuild) Rebuild();
  UpdateColumnWidth();
}

void TListBox::Rebuild() {
  const TStringList items = Items.ToStringList();
  std::vector<int> selected;
  // FMultiSelect may hold the new mode already while the window has the old one; LB_GETSEL works
  // in both, so the selection is read item by item.
  for (int i = 0; i < items.Count(); ++i)
    if (Selected(i)) selected.push_back(i);
  const int index = ItemIndex(), top = TopIndex();
  DWORD s = WindowStyle() & ~static_cast<DWORD>(LBS_EXTENDEDSEL | LBS_MULTICOLUMN | WS_HSCROLL);
  if (FMultiSelect) s |= LBS_EXTENDEDSEL;
  if (FColumns > 1) s |= LBS_MULTICOLUMN | WS_HSCROLL;
  RecreateWnd(s, static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_EXSTYLE)));
  // The new window does not know the height that was set, so it is told before the items come
  // back.
  if (FItemHeight > 0) Perform(LB_SETITEMHEIGHT, 0, FItemHeight);
  // The items have to be back before their selection can be.
  Items.Assign(items);
  if (FMultiSelect) {
    for (int i : selected) Perform(LB_SETSEL, TRUE, i);
    // Set after the loop, because selecting items may move the caret.
    if (index >= 0) Perform(LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
  } else {
    // The current item when it was selected, else the first selected one.
    const bool current = std::find(selected.begin(), selected.end(), index) != selected.end();
    SetItemIndex(current ? index : selected.empty() ? -1 : selected.front());
  }
  // Comes last, since selecting can scroll the list.
  SetTopIndex(top);
}

void TListBox::UpdateColumnWidth() {
  // A client width of 117 in 3 columns gives 39 each; the minimum of 1 covers a list with no width
  // yet.
  if (FColumns > 1) Perform(LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(ClientWidth() / FColumns, 1)));
}

LRESULT TListBox::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  LRESULT r = TCustomListControl::WndProc(Msg, W, L);
  // The inherited handling comes first, and the width is then taken from the new client area.
  if (Msg == WM_SIZE) UpdateColumnWidth();
  return r;
}

void TListBox::CNCommand(WORD Code) {
  // LBN_DBLCLK fires nothing: the list's own WM_LBUTTONDBLCLK has fired
  // OnDblClick (TControl::WndProc).
  if (Code == LBN_SELCHANGE) Click();
}

// ---- TCheckListBox ----

TCheckListBox::TCheckListBox(TControl* AParent, bool VariableHeight)
    : TListBox(AParent, VariableHeight ? LBS_OWNERDRAWVARIABLE : LBS_OWNERDRAWFIXED, false) {}

// The box plus 2 pixels on either side; painting and the mouse test both use it, so they agree on
// where the box ends.
int TCheckListBox::CheckWidth() const { return GetSystemMetrics(SM_CXMENUCHECK) + 4; }

TCheckBoxState TCheckListBox::State(int Index) const {
  // An index without an entry counts as unchecked, so -1 needs no test by the caller.
  return Index >= 0 && Index < static_cast<int>(FStates.size()) ? FStates[Index] : cbUnchecked;
}

void TCheckListBox::SetState(int Index, TCheckBoxState Value) {
  if (Index < 0 || Index >= static_cast<int>(FStates.size())) return;
  FStates[Index] = Value;
  // Only the row concerned is painted again. OnClickCheck is not raised here but in Toggle, so a
  // change by program stays quiet.
  TRect r = ItemRect(Index);
  RECT rr = r;
  InvalidateRect(FHandle, &rr, TRUE);
}

// FStates runs parallel to the items: TControlItems reports insertions, deletions and clearing,
// and these three overrides keep one state per item. New items start unchecked.
void TCheckListBox::ItemInserted(int Index) { FStates.insert(FStates.begin() + Index, cbUnchecked); }
void TCheckListBox::ItemDeleted(int Index) {
  if (Index >= 0 && Index < static_cast<int>(FStates.size())) FStates.erase(FStates.begin() + Index);
}
void TCheckListBox::ItemsCleared() { FStates.clear(); }

void TCheckListBox::Toggle(int Index) {
  if (Index < 0 || Index >= static_cast<int>(FStates.size())) return;
  TCheckBoxState s = FStates[Index];
  // The cycle is unchecked, checked, grayed and back with AllowGrayed, otherwise unchecked,
  // checked and back.
  s = s == cbUnchecked ? cbChecked : (s == cbChecked && AllowGrayed) ? cbGrayed : cbUnchecked;
  SetState(Index, s);
  if (OnClickCheck) OnClickCheck(this);
}

LRESULT TCheckListBox::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONDBLCLK) {
    const TPoint p(static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
    // The list handles the press first, so the row is selected by the time OnClickCheck runs. A
    // double click is treated like a press, so two quick clicks toggle twice.
    LRESULT r = TListBox::WndProc(Msg, W, L);
    const int index = ItemAtPos(p);
    if (index >= 0 && p.X < CheckWidth()) Toggle(index);
    return r;
  }
  if (Msg == WM_CHAR && W == L' ') {
    // Without a current item this is -1, which Toggle ignores. The space is not passed on to the
    // list.
    Toggle(ItemIndex());
    return 0;
  }
  return TListBox::WndProc(Msg, W, L);
}

void TCheckListBox::CNDrawItem(DRAWITEMSTRUCT& D) {
  const int index = static_cast<int>(D.itemID);
  TCanvas c(D.hDC);
  c.Font = FFont;
  const TRect r(D.rcItem);
  c.BrushColor = PaintColor();
  c.FillRect(TRect(r.Left, r.Top, r.Left + CheckWidth(), r.Bottom));
  if (index >= 0) {
    const int size = GetSystemMetrics(SM_CXMENUCHECK);
    const int top = r.Top + (r.Height() - size) / 2;
    DrawCheck(c, TRect(r.Left + 2, top, r.Left + 2 + size, top + size), State(index), Enabled());
  }
  // The row is narrowed from the left, so the inherited painting puts text, highlight and focus
  // rectangle beside the box and not over it.
  D.rcItem.left += CheckWidth();
  TListBox::CNDrawItem(D);
}

// ---- TImage ----

TImage::TImage(TControl* AParent) : TCustomContainer(AParent, WS_VISIBLE) {
  SetWindowPos(FHandle, nullptr, 0, 0, 105, 105, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TColor TImage::PaintColor() const { return ParentPaintColor(*this); }

void TImage::Paint(TCanvas& Canvas) {
  if (FPicture.Empty()) return;
  TRect c = ClientRect();
  TRect r(0, 0, FPicture.Width(), FPicture.Height());
  // Stretch goes before Center; with neither the picture stands at the upper left in its own size.
  if (Stretch) {
    r = c;
  } else if (Center) {
    // A picture of 40 by 20 in an area of 100 by 100 runs from (30, 40) to (70, 60). A larger one
    // gets negative offsets and is cut evenly on both sides.
    r = TRect((c.Width() - r.Width()) / 2, (c.Height() - r.Height()) / 2, 0, 0);
    r.Right = r.Left + FPicture.Width();
    r.Bottom = r.Top + FPicture.Height();
  }
  Canvas.StretchDraw(r, FPicture);
}

// ---- TTimer ----

namespace {
std::map<UINT_PTR, TTimer*>& Timers() {
  // The map is not deleted at program exit, so a timer destroyed late can still take itself out of
  // it.
  static auto* timers = new std::map<UINT_PTR, TTimer*>;
  return *timers;
}
}  // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) { Update(); }

TTimer::~TTimer() {
  // With FEnabled off Update just stops the timer and removes the map entry, so no later tick
  // finds the destroyed object.
  FEnabled = false;
  Update();
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Update();
}

void TTimer::SetInterval(unsigned Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  Update();
}

void TTimer::Update() {
  // A running timer is stopped first in every case, so a new interval starts counting from now.
  if (FId) {
    KillTimer(nullptr, FId);
    Timers().erase(FId);
    FId = 0;
  }
  if (FEnabled && FInterval > 0) {
    // Without a window Windows chooses the id, and the callback gets nothing else to go by; the
    // map leads from the id back to the object. Ticks arrive through the thread's message loop.
    FId = SetTimer(nullptr, 0, FInterval, &TTimer::TimerProc);
    if (FId) Timers()[FId] = this;
  }
}

void CALLBACK TTimer::TimerProc(HWND, UINT, UINT_PTR Id, DWORD) {
  auto it = Timers().find(Id);
  // A tick that was queued before KillTimer can still arrive; its id is no longer in the map and
  // it is dropped.
  if (it == Timers().end()) return;
  // An exception must not pass through the system code that called this function, so it goes to
  // the application's handler.
  try {
    if (it->second->OnTimer) it->second->OnTimer(it->second);
  } catch (...) {
    Application->HandleException(std::current_exception());
  }
}
