// The forms layer: components, controls, forms and the application object.
//
// The programs are written as a Windows class library with forms would have
// them: components owned by their parents, published event handlers, a
// memory INI file, string lists, TDateTime. "The class library" in comments
// means that library's rules (which events a property fires, how an INI file
// is read, ...). We do not use it: platform/rtl (its runtime) and this layer
// are our own, and behave as the programs expect (docs/Names.md).
//
// Design
// - Every control is a real window, created in the control's constructor as
//   a hidden-until-shown child of its parent (a form's window is created in
//   TForm's constructor). Properties read and write the window itself, so
//   the window is the only state; a control keeps only what Windows cannot
//   hold (events, anchors, font, colours, images).
// - Ownership: a component is owned by the component given to its
//   constructor (for controls: the parent) and freed with it, last created
//   first. Forms keep plain pointers to their controls.
// - Messages: every window of ours is subclassed to TControl::WndProc.
//   Notifications that Windows sends to the parent (WM_COMMAND, WM_NOTIFY,
//   WM_DRAWITEM, WM_MEASUREITEM, WM_CTLCOLOR*, scroll messages) are handed
//   back to the control they concern (CNCommand, CNNotify, ...).
// - Keys: the message loop (TApplication::HandleMessage, also used by
//   ShowModal) gives a key first to the form when KeyPreview is on, then to
//   the control's OnKeyDown / OnKeyPress / OnKeyUp, then treats Tab, Enter
//   (the default button), Esc (the cancel button) and Alt+letter ("&"
//   mnemonics) as dialog keys; a handler that sets Key to 0 ends that chain.
// - Forms are built in code with positions in 96-dpi units: a form's
//   constructor sets its client size first, then creates its controls.
//   AfterConstruction (run by MakeForm and Application->CreateForm, else at
//   the first Show) calls Loaded of every component, translates the form's
//   texts in its TextDomain, scales it to its monitor's DPI and fires
//   OnCreate. A later DPI change (WM_DPICHANGED) scales again and fires
//   OnAfterMonitorDpiChanged. Item heights of owner-drawn lists are left to
//   the forms (they scale them in that event), except in TOwnerDrawCombo
//   (OwnerDrawCombo.h), which scales its own. FormBuilder.h creates the
//   shapes that recur (a control with its label, the OK / Cancel / Help row).
// - Forms and logic: a dialog or window edits a plain record (the model is
//   TMailData of crypto_mail/mail/MailData.h with its read and write
//   functions); the logic works on the record and never touches a window.
//   The form fills its controls from the record and reads them back into
//   it; checks of the input are free functions over the record, tested by a
//   table of cases; the form only wires its controls to both.
// - Layout: Align (top, bottom, left, right, client) and Anchors (left and
//   top by default) are applied whenever a container's client area changes
//   size, from code or by the user.
// - No exception leaves a window procedure, a timer or a key handler: the
//   boundary passes it to Application->HandleException, which shows it in
//   the error box (TApplication::ErrorBoxProc, the suite's message box).
//   Methods queued to the main thread (TThread::Queue) report there too.
//   HandleException raises nothing: when the error box cannot be made, the
//   system's message box (TApplication::MessageBoxProc) shows the text.
// - Style: controls paint with the active TStyle (Style.h); switching it
//   restyles every open form.
// - Tests drive forms without a user: they set controls and call Click or
//   post keys; PushModalHandler runs code once a modal form shows;
//   TCommonDialog::ExecuteHook answers the system's common dialogs.
//
// Event rules (as the class library has them, and the forms rely on them):
// - setting Checked of a check box or radio button fires OnClick when the
//   state changes; setting ItemIndex of a radio group fires its OnClick when
//   the index changes;
// - setting Text of an edit, memo or labelled edit fires OnChange;
// - setting ItemIndex of a combo box or list box fires nothing;
// - a user's click fires the same events as the code above;
// - OnEnter and OnExit follow the form's focused control: OnExit fires when
//   the focus moves to another control of the same form, not when the form
//   loses the activation (to a message box, another form or program), and
//   the focus coming back to that control fires no OnEnter. A control that
//   takes the focus while another one of its form still counts as entered
//   (the focus had left the form from there) fires the other's OnExit first.
//   So a handler of OnExit may show a box, or put the focus back and raise.
//   The focus going to a control without CausesValidation (Cancel, Quit),
//   and closing the form, first drop an entry the control left would refuse
//   (DropRefusedEntry), so its OnExit finds a valid value.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Style.h"
#include "platform/rtl/Flags.h"

#include <commctrl.h>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
};

// Binds a member function as an event handler:
//   btOk->OnClick = Bind(this, &TMyForm::btOkClick);
template <class C, class R, class... A>
std::function<R(A...)> Bind(C* Obj, R (C::*Fn)(A...)) {
  return [Obj, Fn](A... Args) -> R { return (Obj->*Fn)(std::forward<A>(Args)...); };
}

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TFlags<TShiftStateItem>;
TShiftState FlagSetOf(TShiftStateItem);
// The state of Shift, Alt and Ctrl now.
TShiftState KeyboardShiftState();

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                    mrYes = 6, mrNo = 7, mrClose = 8 };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, wchar_t& Key)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

// The texts of forms go through here. A form translates all its texts once
// in AfterConstruction with its TextDomain (empty: the program's default).
std::wstring TranslateText(const std::wstring& Domain, const std::wstring& Text);
using TTranslate = std::function<std::wstring(const std::wstring&)>;

// ---- components ----

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  // Frees the owned components, the last created first.
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::vector<TComponent*>& Components() const { return FComponents; }
  // Calls Fn for this component and every owned one, depth first.
  void ForEach(const std::function<void(TComponent*)>& Fn);

  std::wstring Name;
  intptr_t Tag = 0;

  // Replaces the component's user-visible texts by Tr(text).
  virtual void TranslateTexts(const TTranslate& Tr) {}
  // Called for every component of a form once the form is built, before
  // its texts are translated.
  virtual void Loaded() {}

 private:
  TComponent* FOwner;
  std::vector<TComponent*> FComponents;
};

// ---- controls ----

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TFlags<TAnchorKind, uint8_t>;
TAnchors FlagSetOf(TAnchorKind);

class TControl;
class TForm;
class TPopupMenu;

// While it lives, the next control made on Parent in this thread creates its
// window at Bounds with Caption as its text, instead of at 0,0 with its
// default size and no text (a width or height of 0 keeps the control's own):
// the window is made as it will be, and setting the same after is no change
// and no call. Make uses it for the kinds whose caption is their window text.
class TPlaceAtCreation {
 public:
  TPlaceAtCreation(TControl* Parent, const TRect& Bounds, const std::wstring& Caption);
  ~TPlaceAtCreation();
  TPlaceAtCreation(const TPlaceAtCreation&) = delete;
  TPlaceAtCreation& operator=(const TPlaceAtCreation&) = delete;

  TControl* const Parent;
  const TRect Bounds;
  const std::wstring Caption;
};

class TControl : public TComponent {
 public:
  explicit TControl(TControl* AParent);
  // A control owned by another component than its parent.
  TControl(TComponent* AOwner, TControl* AParent);
  ~TControl() override;

  HWND Handle() const { return FHandle; }
  TControl* Parent() const { return FParent; }
  // The form the control is on (the form itself for a form).
  TForm* ParentForm() const;
  const std::vector<TControl*>& Controls() const { return FControls; }
  // The control of a window, or nullptr.
  static TControl* FindControl(HWND Wnd);
  // The control of a window or of its nearest ancestor that is one.
  static TControl* ControlOf(HWND Wnd);

  // Position and size in pixels, relative to the parent's client area (for
  // a form: the screen).
  int Left() const { return BoundsRect().Left; }
  int Top() const { return BoundsRect().Top; }
  int Width() const { return BoundsRect().Width(); }
  int Height() const { return BoundsRect().Height(); }
  virtual TRect BoundsRect() const;
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  void SetLeft(int V) { SetBounds(V, Top(), Width(), Height()); }
  void SetTop(int V) { SetBounds(Left(), V, Width(), Height()); }
  void SetWidth(int V) { SetBounds(Left(), Top(), V, Height()); }
  void SetHeight(int V) { SetBounds(Left(), Top(), Width(), V); }
  TRect ClientRect() const;
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  virtual void SetClientSize(int W, int H);
  void SetClientWidth(int W) { SetClientSize(W, ClientHeight()); }
  void SetClientHeight(int H) { SetClientSize(ClientWidth(), H); }
  TPoint ClientToScreen(TPoint P) const;
  TPoint ScreenToClient(TPoint P) const;

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value) { FAnchors = Value; }

  // Own visibility flag (a visible control on a hidden form is Visible).
  bool Visible() const;
  virtual void SetVisible(bool Value);
  bool Showing() const { return IsWindowVisible(FHandle) != FALSE; }
  bool Enabled() const;
  virtual void SetEnabled(bool Value);
  // The window text: caption of buttons, labels and forms, text of edits.
  virtual std::wstring Caption() const;
  virtual void SetCaption(const std::wstring& Value);
  std::wstring Text() const { return Caption(); }
  void SetText(const std::wstring& Value) { SetCaption(Value); }
  const std::wstring& Hint() const { return FHint; }
  void SetHint(const std::wstring& Value);
  bool ShowHint = true;
  bool TabStop() const;
  void SetTabStop(bool Value);

  // Background colour; clDefaultColor takes it from the active style.
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  // The colour actually painted (style applied).
  virtual TColor PaintColor() const;
  // The text colour actually painted.
  virtual TColor PaintTextColor() const;
  // The font; changing it through SetFont ends ParentFont.
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& Value);
  bool ParentFont() const { return FParentFont; }

  void SetFocus();
  bool Focused() const;
  bool CanFocus() const;
  void Invalidate();
  void Repaint();
  LRESULT Perform(UINT Msg, WPARAM W = 0, LPARAM L = 0) const { return SendMessageW(FHandle, Msg, W, L); }

  // Runs the click behaviour (a button's: OnClick, then its modal result).
  virtual void Click();
  // Scales position, size and font by M / D (children included).
  virtual void ScaleBy(int M, int D);

  TPopupMenu* PopupMenu = nullptr;
  TNotifyEvent OnClick, OnDblClick, OnEnter, OnExit, OnResize;
  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  void TranslateTexts(const TTranslate& Tr) override;
  // Whether the window text is a caption to translate (not for edits).
  virtual bool TranslatesCaption() const { return true; }
  // Alt + the "&" letter of the caption: true when the control acted.
  virtual bool AcceptMnemonic() { return false; }

  // Key handling of the message loop; false when the key was consumed.
  virtual bool KeyDown(WORD& Key, TShiftState Shift);
  virtual bool KeyUp(WORD& Key, TShiftState Shift);
  virtual bool KeyPress(wchar_t& Key);
  // Whether the control uses Enter, Esc or Tab itself.
  virtual bool WantsKey(WORD Key) const;
  // Whether the focus coming here checks the entry of the control it leaves
  // (a range edit's). Off for a button that leaves the form (Quit), so that
  // a wrong entry never keeps the user in; a Cancel button never checks.
  bool CausesValidation = true;
  virtual bool ChecksEntryOnFocus() const { return CausesValidation; }
  // Silently drops an entry that the control's check would refuse (the
  // focus went to a control that checks nothing, or the form closes).
  virtual void DropRefusedEntry() {}
  // Runs the control's check of its entry as leaving it does (raising when
  // it refuses), for Enter, which clicks the default button without moving
  // the focus.
  virtual void CheckEntry() {}
  // A style switch: colours, themes, repaint (children included).
  virtual void StyleChanged();
  // Applies Align and Anchors to the children after a change of the client size.
  void Realign();
  void DisableAlign() { ++FAlignLock; }
  void EnableAlign();

 protected:
  // Creates the window and subclasses it. Derived constructors call it once.
  // W and H: the size unless a TPlaceAtCreation gives one.
  void CreateWnd(const wchar_t* ClassName, DWORD Style, DWORD ExStyle, int W, int H);
  // The place given for this control's window while it is not yet created.
  const TPlaceAtCreation* PlaceAtCreation() const;
  // Destroys and creates the window again with other styles, keeping
  // position, visibility, text and font; children are re-parented.
  void RecreateWnd(DWORD Style, DWORD ExStyle);
  DWORD WindowStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_STYLE)); }
  void SetStyleBit(DWORD Bit, bool On);

  virtual LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L);
  LRESULT DefaultHandler(UINT Msg, WPARAM W, LPARAM L);
  // Notifications from the parent about this control.
  virtual void CNCommand(WORD Code) {}
  virtual LRESULT CNNotify(NMHDR& N, bool& Handled) { return 0; }
  virtual void CNDrawItem(DRAWITEMSTRUCT& D) {}
  virtual void CNMeasureItem(MEASUREITEMSTRUCT& M) {}
  virtual void CNScroll(UINT Msg, WPARAM W) {}
  // Colours for WM_CTLCOLOR*: sets the text and background of DC.
  virtual HBRUSH CtlColor(HDC DC);
  // Extra scaling of a kind (item heights, column widths).
  virtual void ChangeScale(int M, int D) {}
  virtual void DoEnter();
  virtual void DoExit();
  // The focus came to the control's window: DoEnter unless it is entered.
  void FocusEntered();
  // The focus went from the control's window to NewFocus: DoExit when that
  // is another control of the same form.
  void FocusLeft(HWND NewFocus);
  virtual void DblClick();
  // The style element of the background when Color is clDefaultColor.
  virtual TStyleColor DefaultColorElement() const { return scWindow; }
  virtual TStyleFont DefaultFontElement() const { return sfWindowTextNormal; }
  // Picks the window's visual theme for the style (classic under a custom style).
  void ApplyTheme();
  // ApplyTheme for a window just created, which has the system's theme.
  void ApplyNewWindowTheme();
  void ApplyFont();
  void ParentFontChanged();

  HWND FHandle = nullptr;
  WNDPROC FDefProc = nullptr;
  TFont FFont;

 private:
  static LRESULT CALLBACK ControlProc(HWND, UINT, WPARAM, LPARAM);
  bool Reflect(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);
  void UpdateToolTip();
  // True when the window's frame or scroll bars take room outside its client area.
  bool HasNonClientArea() const;
  void AlignChildren();

  TControl* FParent;
  std::vector<TControl*> FControls;
  TAlign FAlign = alNone;
  TAnchors FAnchors = akLeft | akTop;
  TColor FColor = clDefaultColor;
  bool FParentFont = true;
  std::wstring FHint;
  int FAlignLock = 0;
  int FLastClientW = -1, FLastClientH = -1;
  bool FHasTool = false;
  friend class TForm;
  friend class TApplication;
};

// A plain container window (forms, panels, tab sheets use it).
class TCustomContainer : public TControl {
 public:
  // ExtraStyle: WS_VISIBLE for a container that shows at once (a hidden one
  // is created hidden, not shown and hidden again).
  explicit TCustomContainer(TControl* AParent, DWORD ExtraStyle = 0);

 protected:
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  // Paints the background; containers that draw more extend it.
  virtual void Paint(TCanvas& Canvas);
  struct TNoWindow {};
  TCustomContainer(TControl* AParent, TNoWindow) : TControl(AParent) {}
};

// ---- monitors and screen ----

struct TMonitor {
  HMONITOR Handle = nullptr;
  TRect BoundsRect, WorkareaRect;
  int PixelsPerInch = 96;
};

enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
enum TCursor { crDefault, crHourGlass, crArrow };

// The monitors of the desktop. Tests pass a screen of their own to the
// placement functions.
class TScreen {
 public:
  virtual ~TScreen() = default;
  // The monitor nearest to P / to the window.
  virtual TMonitor MonitorFromPoint(TPoint P) const;
  virtual TMonitor MonitorFromWindow(HWND Wnd) const;
  virtual TMonitor PrimaryMonitor() const;
  // The active form of this program, or nullptr.
  TForm* ActiveForm() const;
  void SetCursor(TCursor Value);
  TCursor Cursor() const { return FCursor; }

 private:
  TCursor FCursor = crDefault;
};

extern TScreen* Screen;
// The resolution of a monitor (96 when it cannot be read).
int MonitorDpi(HMONITOR Monitor);

// ---- forms ----

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize };
using TBorderIcons = TFlags<TBorderIcon, uint8_t>;
TBorderIcons FlagSetOf(TBorderIcon);
enum TPosition { poDesigned, poDefault, poScreenCenter, poMainFormCenter, poOwnerFormCenter };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

class TButton;
class TMainMenu;

class TForm : public TCustomContainer {
 public:
  explicit TForm(TComponent* AOwner = nullptr);
  ~TForm() override;

  // Translation, scaling to the monitor and OnCreate; runs once (Show calls
  // it every time: an override does its own part only while !Constructed()).
  virtual void AfterConstruction();
  bool Constructed() const { return FConstructed; }
  // Makes controls on Parent after AfterConstruction (those of a page built
  // when it first shows) as the constructor made the form's own: Make runs
  // with the form at 96 dpi (it gives bounds and fonts in 96-dpi units and
  // untranslated texts); what it made is then loaded, translated in
  // TextDomain, scaled to the form's resolution and given the active custom
  // style. Before AfterConstruction, Make only runs: that completes them.
  void MakeLateControls(TControl& Parent, const std::function<void()>& Make);
  // OnDestroy; MakeForm's deleter and the application call it before delete.
  void BeforeDestruction();

  void Show();
  void Hide();
  // Asks the form to close as the close box does.
  void Close();
  // Runs the form modally until ModalResult is set; returns it.
  int ShowModal();
  bool Modal() const { return FModal; }
  int ModalResult = mrNone;
  // Brings the form to the front.
  void BringToFront();
  // Runs Fn from the message loop once the form has shown and painted:
  // set-up that its first picture does not need (a connection to a service)
  // keeps nobody waiting for the window. Call it from OnShow; the calls run
  // in order, an exception goes to the application as from any handler.
  void AfterShow(std::function<void()> Fn);

  TRect BoundsRect() const override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetClientSize(int W, int H) override;
  void ScaleBy(int M, int D) override;

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  TWindowState WindowState() const;
  void SetWindowState(TWindowState Value);
  TPosition Position = poDesigned;
  TDefaultMonitor DefaultMonitor = dmActiveForm;
  bool KeyPreview = false;
  // Text domain of the form's texts (empty: the program's default domain).
  std::wstring TextDomain;

  // The smallest client area a user can size the form to, in pixels at
  // 96 dpi (0: no limit); applied at the form's resolution, also to sizes
  // set by the program.
  struct TSizeConstraints {
    int MinClientWidth = 0, MinClientHeight = 0;
  } Constraints;
  // The smallest window size Constraints allow at the form's resolution.
  TSize MinTrackSize() const;
  // Sets Constraints from a client size in pixels at the form's resolution
  // (rounded up, so that it never comes back smaller).
  void SetMinClientSize(int W, int H);

  // The resolution the form's sizes are scaled for.
  int PixelsPerInch() const { return FPixelsPerInch; }
  // Scales the form from its resolution to NewPPI.
  void ScaleForPPI(int NewPPI);
  TMonitor Monitor() const;

  TControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TControl* Value);
  TButton* DefaultButton() const { return FDefaultButton; }
  TButton* CancelButton() const { return FCancelButton; }
  void SetMenu(TMainMenu* Menu);

  TNotifyEvent OnCreate, OnShow, OnHide, OnDestroy, OnActivate, OnDeactivate;
  std::function<void(TObject* Sender, bool& CanClose)> OnCloseQuery;
  std::function<void(TObject* Sender, TCloseAction& Action)> OnClose;
  std::function<void(TObject* Sender, int OldDPI, int NewDPI)> OnAfterMonitorDpiChanged;

  // Tab, Enter, Esc and mnemonics; true when used.
  bool DialogKey(WORD Key, TShiftState Shift, TControl* Target);
  bool DialogChar(wchar_t Ch);
  void StyleChanged() override;
  // Tooltip window of the form's hints: none until the mouse first moves
  // over the form (through the message loop).
  HWND ToolTip() const { return FToolTip; }
  // Pops up the context menu of a control (or the form's own).
  bool ContextPopup(TControl* Ctl, TPoint ScreenPos);

 protected:
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  // True when the form may close (OnCloseQuery).
  virtual bool CloseQuery();
  virtual void DoShow();
  virtual void DoHide();

 private:
  // Loaded of C and its components, then their texts translated.
  void LoadAndTranslate(TComponent* C) const;
  DWORD FrameStyle() const;
  DWORD FrameExStyle() const;
  void ApplyFrame();
  void PlaceAtShow();
  void CloseModal();
  void DoClose(TCloseAction& Action);
  void ButtonFlagsChanged(TButton* B, bool Default, bool Cancel);
  // Makes the tooltip window and registers every hint set so far.
  void MakeToolTip();

  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormStyle FFormStyle = fsNormal;
  int FPixelsPerInch = 96;
  bool FConstructed = false;
  bool FDestroying = false;
  bool FModal = false;
  bool FShownOnce = false;
  TControl* FActiveControl = nullptr;
  // The control that had its OnEnter and not yet its OnExit.
  TControl* FEnteredControl = nullptr;
  TButton* FDefaultButton = nullptr;
  TButton* FCancelButton = nullptr;
  TMainMenu* FMenu = nullptr;
  HWND FToolTip = nullptr;
  std::vector<std::function<void()>> FAfterShow;
  friend class TButton;
  friend class TControl;
  friend class TApplication;
};

// Deletes a form after BeforeDestruction (OnDestroy).
struct TFormDeleter {
  void operator()(TForm* F) const;
};
template <class T>
using TFormPtr = std::unique_ptr<T, TFormDeleter>;

// Creates a form without an owner and completes its construction.
template <class T, class... Args>
TFormPtr<T> MakeForm(Args&&... A) {
  TFormPtr<T> f(new T(std::forward<Args>(A)...));
  f->AfterConstruction();
  return f;
}

// Test driving of modal forms: each ShowModal takes the oldest pushed
// handler (if any) and runs it once the form shows; the handler reads and
// sets controls and ends the form (ModalResult, Click, keys).
void PushModalHandler(std::function<void(TForm&)> Handler);
void ClearModalHandlers();
size_t PendingModalHandlers();

// ---- application ----

class TApplication {
 public:
  TApplication();
  ~TApplication();

  void Initialize();
  // Creates a form owned by the application; the first becomes the main form.
  template <class T, class... Args>
  T* CreateForm(Args&&... A) {
    T* f = new T(std::forward<Args>(A)...);
    AddForm(f);
    f->AfterConstruction();
    return f;
  }
  TForm* MainForm() const { return FMainForm; }
  const std::vector<TForm*>& Forms() const { return FAllForms; }

  // Shows the main form (unless ShowMainForm is false) and runs the message
  // loop until the application terminates; then frees the forms it owns.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Handles the waiting messages and the waiting Synchronize calls.
  void ProcessMessages();
  // Handles one message (the loops of Run, ShowModal and ProcessMessages).
  void HandleMessage(MSG& Msg);
  // Reports an exception that reached a boundary of the layer: OnException
  // when set, else the error box. Raises nothing; when OnException raises,
  // the error box shows E.
  void HandleException(const std::exception_ptr& E) noexcept;
  // Shows Text in the error box (ErrorBoxProc); in the system's box when
  // there is none or it raises (cannot make its box).
  void ShowError(const std::wstring& Text) noexcept;
  // Restyles every open form after a style switch.
  void StyleChanged();
  // A hidden window of the application (owner of popup menus, tray icons).
  HWND Handle();

  bool MainFormOnTaskBar = true;
  bool ShowMainForm = true;
  // Hints (tooltips) are shown only while this is on.
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  std::wstring Title;
  intptr_t Tag = 0;
  std::function<void(TObject* Sender, const std::exception_ptr& E)> OnException;
  // The shared error box; the foundation library installs its message box.
  static void (*ErrorBoxProc)(const std::wstring& Text);
  // The system's message box (MessageBoxW); tests replace it.
  static int(WINAPI* MessageBoxProc)(HWND Owner, LPCWSTR Text, LPCWSTR Caption, UINT Type);

  // Bookkeeping of forms (constructor and destructor of TForm).
  void FormCreated(TForm* F);
  void FormDestroyed(TForm* F);

 private:
  void AddForm(TForm* F);
  bool IsKeyMsg(MSG& Msg);
  // Makes the tooltip window of the form of Wnd when it has none yet.
  void MakeToolTipAtMouse(HWND Wnd);
  std::vector<std::unique_ptr<TForm, TFormDeleter>> FOwnedForms;
  std::vector<TForm*> FAllForms;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FShowHint = true;
  HWND FHandle = nullptr;
  friend class TForm;
};

extern TApplication* Application;
