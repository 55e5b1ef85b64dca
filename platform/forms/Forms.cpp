/*
 * Wraps Win32 windows in a tree of objects and runs the loop that feeds them. CreateWnd makes a
 * window, enters it in a handle map and puts ControlProc before its own procedure; messages then
 * pass ControlProc, WndProc and Reflect, which returns notifications to the child they came from.
 * Keys are offered to form and control in IsKeyMsg before dispatch. AfterConstruction translates
 * and scales a form once, before Show or ShowModal displays it. Exceptions caught in the window
 * procedure or the loop go to TApplication::HandleException.
 */
#include "platform/forms/Forms.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

#include <uxtheme.h>
#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

TApplication TheApplication;
TScreen TheScreen;
const wchar_t kContainerClass[] = L"TContainer";
const wchar_t kFormClass[] = L"TForm";
const wchar_t kAppClass[] = L"TApplicationWindow";
// Posted to a modal form once its loop runs: runs the test handler.
const UINT CM_MODALHANDLER = WM_APP + 0x3F01;
// Posted to a form by AfterShow: runs the calls queued there.
const UINT CM_AFTERSHOW = WM_APP + 0x3F03;

// Registries of the layer live as long as the process (never destroyed, so
// that forms freed during static destruction still find them).
// Control IDs, so that WM_MEASUREITEM sent during creation finds its control.
std::map<UINT, TControl*>& ControlIds() {
  static auto* ids = new std::map<UINT, TControl*>;
  return *ids;
}
// Counts up only: a child gets its number in CreateWnd and keeps it when RecreateWnd replaces its
// window.
UINT NextControlId = 1000;

// The control of each window handle. Every message looks its control up here:
// a window property would cost a round trip to Wine's server per message.
// Guarded, as other threads may ask about a window.
class THandleMap {
 public:
  void Set(HWND Wnd, TControl* Control) {
    AcquireSRWLockExclusive(&FLock);
    // Overwrites an entry left behind by an earlier window with the same handle value, so the
    // newest control wins.
    FMap[Wnd] = Control;
    ReleaseSRWLockExclusive(&FLock);
  }
  // Forgets Wnd when it still belongs to Control: a handle destroyed with its
  // parent window can be given to a new window before its control is freed.
  void Remove(HWND Wnd, const TControl* Control) {
    AcquireSRWLockExclusive(&FLock);
    auto it = FMap.find(Wnd);
    if (it != FMap.end() && it->second == Control) FMap.erase(it);
    ReleaseSRWLockExclusive(&FLock);
  }
  // The lock covers the lookup and not the life of the control returned. A window that belongs to
  // no control gives nullptr.
  TControl* Get(HWND Wnd) {
    AcquireSRWLockShared(&FLock);
    auto it = FMap.find(Wnd);
    TControl* c = it == FMap.end() ? nullptr : it->second;
    ReleaseSRWLockShared(&FLock);
    return c;
  }

 private:
  SRWLOCK FLock = SRWLOCK_INIT;
  std::unordered_map<HWND, TControl*> FMap;
};
THandleMap& Handles() {
  static auto* map = new THandleMap;
  return *map;
}

// First in, first out: each ShowModal takes the front handler for its own form. For nested dialogs
// the outer one's handler must therefore be pushed first.
std::deque<std::function<void(TForm&)>>& ModalHandlers() {
  static auto* handlers = new std::deque<std::function<void(TForm&)>>;
  return *handlers;
}

// Runs at the first CreateWnd. Both classes use DefWindowProcW, as the behaviour of a control
// comes from ControlProc, which CreateWnd puts in front afterwards.
void RegisterClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kContainerClass;
  RegisterClassExW(&wc);
  // The structure is reused, so the cursor and procedure set above also hold for forms. A form
  // repaints whole when its size changes; a container does not.
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.hIcon = LoadIconW(inst, L"MAINICON");
  wc.hIconSm = wc.hIcon;
  wc.lpszClassName = kFormClass;
  RegisterClassExW(&wc);
}

// Solid brushes by colour, kept for the life of the process.
HBRUSH BrushOf(COLORREF C) {
  static auto* brushes = new std::map<COLORREF, HBRUSH>;
  auto it = brushes->find(C);
  if (it != brushes->end()) return it->second;
  // The map owns the brush, so a caller must not delete it. A colour asked for again gives the
  // same handle.
  return (*brushes)[C] = CreateSolidBrush(C);
}

// Rethrowing is the way to learn the type behind an exception_ptr. E must not be null here;
// HandleException checks that first.
std::wstring ExceptionText(const std::exception_ptr& E) {
  try {
    std::rethrow_exception(E);
  } catch (const Exception& ex) {
    return ex.Message;
  } catch (const std::exception& ex) {
    return Utf8ToWide(ex.what());
  } catch (...) {
  }
  return L"Unknown error";
}

// The last resort of the error reporting: raises nothing.
void SystemBox(HWND Owner, const wchar_t* Text, const wchar_t* Caption) noexcept {
  try {
    // MessageBoxProc can be pointed at another function, and that one may throw; nothing may
    // escape from here, as the function is noexcept.
    TApplication::MessageBoxProc(Owner, Text, Caption, MB_OK | MB_ICONERROR);
  } catch (...) {
  }
}

// Errors of methods queued to the main thread reach the application.
const bool QueueHandlerInstalled =
    (SetQueueExceptionHandler([](const std::exception_ptr& E) { Application->HandleException(E); }), true);

}  // namespace

// The address of a static object is a constant, so this pointer is set before any dynamic
// initialisation runs, whatever the order of the files.
TApplication* Application = &TheApplication;
TScreen* Screen = &TheScreen;
void (*TApplication::ErrorBoxProc)(const std::wstring& Text) = nullptr;
int(WINAPI* TApplication::MessageBoxProc)(HWND, LPCWSTR, LPCWSTR, UINT) = &MessageBoxW;

// GetKeyState tells the keys as of the last message taken from the queue, not as of this instant,
// so the answer fits the message being handled. A negative value means the key is down.
TShiftState KeyboardShiftState() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

std::wstring TranslateText(const std::wstring& Domain, const std::wstring& Text) {
  // In gettext the empty string is the key of the catalogue's header, so looking up an empty
  // caption would bring that header onto the screen.
  if (Text.empty()) return Text;
  return Domain.empty() ? _(Text) : dgettext(Domain, Text);
}

// ---- TComponent ----

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner) FOwner->FComponents.push_back(this);
}

// Each child takes itself out of this list in its own destructor, which is what ends the loop. The
// last one made goes first.
TComponent::~TComponent() {
  while (!FComponents.empty()) delete FComponents.back();
  if (FOwner) {
    auto& v = FOwner->FComponents;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

// Visits an owner before what it owns. The loop counts by index because Fn may add components,
// which could move the vector's storage; those added are visited too. Fn must not delete the
// component it gets, as that one's list is read next.
void TComponent::ForEach(const std::function<void(TComponent*)>& Fn) {
  Fn(this);
  for (size_t i = 0; i < FComponents.size(); ++i) FComponents[i]->ForEach(Fn);
}

// ---- TControl ----

TControl::TControl(TControl* AParent) : TControl(AParent, AParent) {}

// Only links the object into the tree and copies the parent's font. The window comes later, from
// CreateWnd in a derived constructor, which then sends it this font.
TControl::TControl(TComponent* AOwner, TControl* AParent) : TComponent(AOwner), FParent(AParent) {
  if (FParent) {
    FParent->FControls.push_back(this);
    FFont = FParent->FFont;
  }
}

TControl::~TControl() {
  // Children go first (TComponent's destructor would be too late: the
  // window must still exist while they are destroyed).
  while (!Components().empty()) delete Components().back();
  for (TControl* c : FControls) c->FParent = nullptr;  // children owned elsewhere
  if (FParent) {
    auto& v = FParent->FControls;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // The form holds plain pointers to its controls, which must not outlive them. While the form
    // itself is being torn down, ParentForm gives nullptr because its TForm part is already gone,
    // and nothing needs clearing.
    if (TForm* f = ParentForm()) {
      if (f->FActiveControl == this) f->FActiveControl = nullptr;
      if (f->FEnteredControl == this) f->FEnteredControl = nullptr;
      if (static_cast<TControl*>(f->FDefaultButton) == this) f->FDefaultButton = nullptr;
      if (static_cast<TControl*>(f->FCancelButton) == this) f->FCancelButton = nullptr;
    }
  }
  if (FHandle) {
    ControlIds().erase(static_cast<UINT>(GetWindowLongPtrW(FHandle, GWLP_ID)));
    Handles().Remove(FHandle, this);
    // The window's own procedure goes back before DestroyWindow, so that it gets the last messages
    // and can free what it keeps. ControlProc no longer finds the handle and would pass them to
    // DefWindowProcW instead.
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefProc));
    DestroyWindow(FHandle);
    FHandle = nullptr;
  }
}

// Climbs to the root of the parent chain. A form gives itself, which is why callers compare the
// result with this; a chain that doesn't end in a form gives nullptr.
TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->FParent) c = c->FParent;
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

TControl* TControl::FindControl(HWND Wnd) {
  return Wnd ? Handles().Get(Wnd) : nullptr;
}

// Climbs from a window inside a control, such as the edit of a combo box, to the nearest window
// that has a control.
TControl* TControl::ControlOf(HWND Wnd) {
  for (; Wnd; Wnd = GetParent(Wnd)) {
    if (TControl* c = FindControl(Wnd)) return c;
  }
  return nullptr;
}

namespace {
// The place the next control's window is made at (TPlaceAtCreation).
thread_local const TPlaceAtCreation* PendingPlace = nullptr;
}  // namespace

TPlaceAtCreation::TPlaceAtCreation(TControl* AParent, const TRect& ABounds, const std::wstring& ACaption)
    : Parent(AParent), Bounds(ABounds), Caption(ACaption) {
  // Only a pointer to this object is kept, so it must live until the control is made. Make does
  // that with a block around the constructor call.
  PendingPlace = this;
}

TPlaceAtCreation::~TPlaceAtCreation() {
  // CreateWnd may have taken the place already, or a later object may have replaced it; only this
  // object's own entry is withdrawn.
  if (PendingPlace == this) PendingPlace = nullptr;
}

const TPlaceAtCreation* TControl::PlaceAtCreation() const {
  // Applies only before the control has a window and only to a child of the parent named, so a
  // control made meanwhile on another parent does not take the place.
  return !FHandle && PendingPlace && FParent && PendingPlace->Parent == FParent ? PendingPlace : nullptr;
}

void TControl::CreateWnd(const wchar_t* ClassName, DWORD Style, DWORD ExStyle, int W, int H) {
  RegisterClasses();
  HWND parent = FParent ? FParent->FHandle : nullptr;
  UINT id = 0;
  if (FParent) {
    Style |= WS_CHILD | WS_CLIPSIBLINGS;
    id = NextControlId++;
    ControlIds()[id] = this;
  }
  int x = 0, y = 0;
  const wchar_t* text = L"";
  if (const TPlaceAtCreation* place = PlaceAtCreation()) {
    // Only the first window made on the parent takes it.
    PendingPlace = nullptr;
    x = place->Bounds.Left;
    y = place->Bounds.Top;
    // A width or height of 0 in the place keeps the size the control's class asked for.
    if (place->Bounds.Width() > 0) W = place->Bounds.Width();
    if (place->Bounds.Height() > 0) H = place->Bounds.Height();
    text = place->Caption.c_str();
  }
  FHandle = CreateWindowExW(ExStyle, ClassName, text, Style, x, y, std::max(W, 0), std::max(H, 0), parent,
                            reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)),
                            GetModuleHandleW(nullptr), nullptr);
  if (!FHandle) throw EInOutError(L"Cannot create window", GetLastError());
  // Messages sent inside CreateWindowExW went to the class's own procedure. The map entry comes
  // before ControlProc is installed, since ControlProc finds its control through it.
  Handles().Set(FHandle, this);
  FDefProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TControl::ControlProc)));
  ApplyFont();
  ApplyNewWindowTheme();
}

void TControl::ApplyNewWindowTheme() {
  // A new window has the system's theme already: setting it again would only
  // make the control reload it (WM_THEMECHANGED).
  if (!StyleServices().IsSystem) ApplyTheme();
}

// Swaps the window for one of another style while the object stays. Place, text, focus and id are
// read from the old window, which is destroyed last, so a failure leaves the control as it was.
// Anything else the window holds, such as the items of a list, is not carried over here.
void TControl::RecreateWnd(DWORD Style, DWORD ExStyle) {
  TRect r = BoundsRect();
  std::wstring text = Caption();
  const bool hadFocus = Focused();
  HWND old = FHandle;
  WNDPROC oldProc = FDefProc;
  wchar_t cls[64] = {};
  GetClassNameW(old, cls, 64);
  UINT id = static_cast<UINT>(GetWindowLongPtrW(old, GWLP_ID));
  FHandle = CreateWindowExW(ExStyle, cls, text.c_str(), Style, r.Left, r.Top, r.Width(), r.Height(),
                            GetParent(old), reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)),
                            GetModuleHandleW(nullptr), nullptr);
  if (!FHandle) {
    FHandle = old;
    throw EInOutError(L"Cannot create window", GetLastError());
  }
  // Puts the new window directly behind the old one in the z-order. CollectTabStops walks that
  // order, so the control keeps its turn with Tab.
  SetWindowPos(FHandle, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Handles().Set(FHandle, this);
  FDefProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TControl::ControlProc)));
  // The children must move before the old window goes, because DestroyWindow destroys a window's
  // children with it.
  for (TControl* c : FControls) SetParent(c->FHandle, FHandle);
  Handles().Remove(old, this);
  SetWindowLongPtrW(old, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
  DestroyWindow(old);
  ApplyFont();
  ApplyNewWindowTheme();
  UpdateToolTip();
  if (hadFocus) ::SetFocus(FHandle);
}

void TControl::SetStyleBit(DWORD Bit, bool On) {
  DWORD s = WindowStyle();
  DWORD n = On ? (s | Bit) : (s & ~Bit);
  if (n != s) {
    SetWindowLongPtrW(FHandle, GWL_STYLE, n);
    // Windows keeps frame data cached, so a changed style takes effect on the frame only after
    // SWP_FRAMECHANGED has made it calculate the frame anew.
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Invalidate();
  }
}

TRect TControl::BoundsRect() const {
  RECT r{};
  GetWindowRect(FHandle, &r);
  // With a parent the result counts from the parent's client corner, as SetBounds expects; without
  // one it stays in screen coordinates. Two points are mapped because the rectangle is passed as
  // its two corners.
  if (FParent) MapWindowPoints(nullptr, FParent->FHandle, reinterpret_cast<POINT*>(&r), 2);
  return TRect(r);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  SetWindowPos(FHandle, nullptr, ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0),
               SWP_NOZORDER | SWP_NOACTIVATE);
  // An aligned control doesn't keep a place set by hand: the parent puts it back at its edge and
  // takes only the free measure from the new size, for example the height under alTop.
  if (FParent && FAlign != alNone) FParent->Realign();
}

TRect TControl::ClientRect() const {
  RECT r{};
  GetClientRect(FHandle, &r);
  return TRect(r);
}

void TControl::SetClientSize(int W, int H) {
  TRect b = BoundsRect(), c = ClientRect();
  // The frame is the outer size less the client size. With 216 outside and 200 inside, asking for
  // 300 sets an outer width of 316.
  SetBounds(b.Left, b.Top, W + b.Width() - c.Width(), H + b.Height() - c.Height());
}

TPoint TControl::ClientToScreen(TPoint P) const {
  POINT p{P.X, P.Y};
  ::ClientToScreen(FHandle, &p);
  return TPoint(p.x, p.y);
}

TPoint TControl::ScreenToClient(TPoint P) const {
  POINT p{P.X, P.Y};
  ::ScreenToClient(FHandle, &p);
  return TPoint(p.x, p.y);
}

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  FAlign = Value;
  if (FParent) FParent->Realign();
}

// Looks at the control's own bit only, so a control on a hidden parent still counts as visible.
// CanFocus also asks the parents.
bool TControl::Visible() const { return (WindowStyle() & WS_VISIBLE) != 0; }

void TControl::SetVisible(bool Value) {
  if (Value == Visible()) return;
  ShowWindow(FHandle, Value ? SW_SHOWNA : SW_HIDE);
  // A hidden control gives up its strip and a shown one needs it back, as AlignChildren passes
  // over hidden controls.
  if (FParent && FAlign != alNone) FParent->Realign();
}

bool TControl::Enabled() const { return (WindowStyle() & WS_DISABLED) == 0; }

void TControl::SetEnabled(bool Value) {
  EnableWindow(FHandle, Value ? TRUE : FALSE);
  Invalidate();
}

std::wstring TControl::Caption() const {
  // The length reported can exceed the real one, so the string is cut to the count actually
  // copied. The extra character is for the terminator.
  int n = GetWindowTextLengthW(FHandle);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(FHandle, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

void TControl::SetCaption(const std::wstring& Value) {
  if (Value == Caption()) return;
  SetWindowTextW(FHandle, Value.c_str());
  Invalidate();
}

void TControl::SetHint(const std::wstring& Value) {
  FHint = Value;
  UpdateToolTip();
}

void TControl::UpdateToolTip() {
  TForm* f = ParentForm();
  // Before the form has its tooltip window the hint just waits in FHint; MakeToolTip calls this
  // again for controls that have one.
  if (!f || !f->FToolTip || f == this) return;
  TOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  ti.hwnd = f->FHandle;
  ti.uId = reinterpret_cast<UINT_PTR>(FHandle);
  if (FHasTool) SendMessageW(f->FToolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  FHasTool = false;
  // Only the part before the first bar is shown: "Open|Opens a file" gives "Open". Without a bar,
  // find gives npos and the whole hint is taken.
  std::wstring text = FHint.substr(0, FHint.find(L'|'));
  if (text.empty()) return;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.lpszText = text.data();
  FHasTool = SendMessageW(f->FToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}

bool TControl::TabStop() const { return (WindowStyle() & WS_TABSTOP) != 0; }
void TControl::SetTabStop(bool Value) { SetStyleBit(WS_TABSTOP, Value); }

void TControl::SetColor(TColor Value) {
  FColor = Value;
  Invalidate();
}

TColor TControl::PaintColor() const {
  if (FColor != clDefaultColor) return StyleServices().SystemColor(FColor);
  return StyleServices().Color(DefaultColorElement());
}

TColor TControl::PaintTextColor() const {
  // The disabled colour comes before the font's own, so a control with coloured text still looks
  // disabled.
  if (!Enabled()) return StyleServices().FontColor(sfWindowTextDisabled);
  if (FFont.Color != clDefaultColor) return StyleServices().SystemColor(FFont.Color);
  return StyleServices().FontColor(DefaultFontElement());
}

void TControl::SetFont(const TFont& Value) {
  FFont = Value;
  // A font of its own ends the link to the parent's font. The children that still follow this
  // control take the new one.
  FParentFont = false;
  ApplyFont();
  for (TControl* c : FControls) c->ParentFontChanged();
}

void TControl::ParentFontChanged() {
  // Stops at a child with its own font, and nothing below that child changes either.
  if (!FParentFont || !FParent) return;
  FFont = FParent->FFont;
  ApplyFont();
  for (TControl* c : FControls) c->ParentFontChanged();
}

void TControl::ApplyFont() {
  // A window that is not on the screen paints with the font when it shows.
  if (FHandle)
    SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Handle()), IsWindowVisible(FHandle));
}

void TControl::ApplyTheme() {
  // Under a custom style the classic drawing takes the style's colours.
  if (StyleServices().IsSystem)
    SetWindowTheme(FHandle, nullptr, nullptr);
  else
    SetWindowTheme(FHandle, L"", L"");
}

void TControl::StyleChanged() {
  ApplyTheme();
  for (TControl* c : FControls) c->StyleChanged();
  RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TControl::SetFocus() {
  // Windows can't focus a control on a form that isn't showing. The wish is kept in
  // FActiveControl, and Show carries it out.
  if (TForm* f = ParentForm(); f && f != this && !f->Showing()) {
    f->FActiveControl = this;
    return;
  }
  ::SetFocus(FHandle);
}

bool TControl::Focused() const {
  HWND f = GetFocus();
  // A window inside the control, such as a combo box's edit, counts as the control having the
  // focus.
  return f && (f == FHandle || IsChild(FHandle, f));
}

bool TControl::CanFocus() const {
  // A window takes input only when its whole parent chain is visible and enabled, so one disabled
  // panel rules out everything on it.
  for (const TControl* c = this; c; c = c->FParent) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return true;
}

// A window that is not on the screen is painted whole when it shows.
void TControl::Invalidate() {
  if (IsWindowVisible(FHandle)) InvalidateRect(FHandle, nullptr, TRUE);
}
void TControl::Repaint() {
  Invalidate();
  UpdateWindow(FHandle);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::DoEnter() {
  // Remembers where the focus was, so that a form activated again can return it there.
  if (TForm* f = ParentForm(); f && f != this) f->FActiveControl = this;
  if (OnEnter) OnEnter(this);
}

void TControl::DoExit() {
  if (OnExit) OnExit(this);
}

// FEnteredControl is the control whose OnEnter has run without its OnExit. FocusLeft normally ends
// that; when the focus passed through the form, another form or no window at all, the control
// entered next does it here. Coming back to the same control therefore raises neither event.
void TControl::FocusEntered() {
  TForm* f = ParentForm();
  if (!f || f == this) {
    DoEnter();
    return;
  }
  if (f->FEnteredControl == this) return;
  if (TControl* previous = f->FEnteredControl) {
    // Cleared before the handler runs: a focus change inside OnExit leads back here and must not
    // leave the same control twice.
    f->FEnteredControl = nullptr;
    if (!ChecksEntryOnFocus()) previous->DropRefusedEntry();
    previous->DoExit();
    // The handler may have moved the focus on.
    if (GetFocus() != FHandle && !IsChild(FHandle, GetFocus())) return;
  }
  f->FEnteredControl = this;
  DoEnter();
}

void TControl::FocusLeft(HWND NewFocus) {
  TForm* f = ParentForm();
  if (!f || f == this) {
    DoExit();
    return;
  }
  if (f->FEnteredControl != this) return;
  TControl* to = ControlOf(NewFocus);
  // Nowhere, the form itself, a window inside this control, or another form:
  // the control stays entered.
  if (!to || to == f || to == this || to->ParentForm() != f) return;
  f->FEnteredControl = nullptr;
  if (!to->ChecksEntryOnFocus()) DropRefusedEntry();
  DoExit();
}

// A handler swallows a key by setting it to 0; the false returned then makes IsKeyMsg stop. A key
// changed to another value travels on as that value.
bool TControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
  return Key != 0;
}

bool TControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
  return Key != 0;
}

bool TControl::KeyPress(wchar_t& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
  return Key != 0;
}

bool TControl::WantsKey(WORD Key) const {
  // The control is asked as a dialog would ask it. One that answers DLGC_WANTTAB, such as a
  // multi-line edit that takes tabs, keeps Tab from moving the focus.
  LRESULT code = SendMessageW(FHandle, WM_GETDLGCODE, Key, 0);
  if (Key == VK_TAB) return (code & DLGC_WANTTAB) != 0;
  return false;
}

void TControl::ScaleBy(int M, int D) {
  // Aligning waits until control and children have their new sizes; otherwise each step would move
  // children by their anchors as well as by the scale.
  DisableAlign();
  // The edges scale, not the sizes: controls that touch keep touching
  // (rounded sizes could make them overlap by a pixel, or leave a gap).
  TRect r = BoundsRect();
  // From 96 to 120 dpi, a control spanning 1 to 6 becomes 1 to 8, as 7.5 rounds up, and a
  // neighbour starting at 6 starts at 8 too. A scaled width of 5 would be 6, ending at 7 and
  // leaving a gap.
  const int left = MulDiv(r.Left, M, D), top = MulDiv(r.Top, M, D);
  SetBounds(left, top, MulDiv(r.Right, M, D) - left, MulDiv(r.Bottom, M, D) - top);
  if (!FParentFont || !FParent) {
    FFont.Height = MulDiv(FFont.Height, M, D);
    ApplyFont();
  } else {
    // Parents scale before their children, so the parent's font already has the new height;
    // scaling the copy again would enlarge it twice. This also suits a control made late on a
    // scaled form.
    FFont = FParent->FFont;
    ApplyFont();
  }
  ChangeScale(M, D);
  for (TControl* c : FControls) c->ScaleBy(M, D);
  EnableAlign();
}

void TControl::EnableAlign() {
  // Calls nest, and only the last one aligns. The present client size becomes the new base, so
  // anchored children do not react to changes made during the lock.
  if (--FAlignLock > 0) return;
  FAlignLock = 0;
  TRect c = ClientRect();
  FLastClientW = c.Width();
  FLastClientH = c.Height();
  AlignChildren();
}

void TControl::Realign() {
  TRect c = ClientRect();
  if (FAlignLock > 0) return;
  // A negative width means that no size is known yet: the first pass records one and moves no
  // anchored child.
  if (FLastClientW >= 0) {
    const int dx = c.Width() - FLastClientW, dy = c.Height() - FLastClientH;
    if (dx || dy) {
      for (TControl* ch : FControls) {
        if (ch->FAlign != alNone) continue;
        TRect r = ch->BoundsRect();
        int l = r.Left, t = r.Top, w = r.Width(), h = r.Height();
        const TAnchors a = ch->FAnchors;
        // When the parent grows by 20, a child anchored left and right becomes 20 wider, one
        // anchored right only moves by 20, and one with neither anchor moves by 10 to stay in the
        // middle. The vertical anchors work alike.
        if (a & akRight) {
          if (a & akLeft) w += dx; else l += dx;
        } else if (!(a & akLeft)) {
          l += dx / 2;
        }
        if (a & akBottom) {
          if (a & akTop) h += dy; else t += dy;
        } else if (!(a & akTop)) {
          t += dy / 2;
        }
        if (l != r.Left || t != r.Top || w != r.Width() || h != r.Height()) ch->SetBounds(l, t, w, h);
      }
    }
  }
  FLastClientW = c.Width();
  FLastClientH = c.Height();
  AlignChildren();
}

// Each pass cuts its strip off what is left, so the order of the passes decides the corners: top
// and bottom span the full width, left and right fit between them. In 300 by 200, a top bar of 30,
// a bottom bar of 20 and a left panel of 100 leave the client child 200 by 150. Within one pass
// the order of creation counts.
void TControl::AlignChildren() {
  TRect rest = ClientRect();
  auto place = [](TControl* ch, int l, int t, int w, int h) {
    TRect r = ch->BoundsRect();
    // Sets the window directly: SetBounds on an aligned control asks the parent to realign and
    // would lead back here. A child already in place is left alone.
    if (r != TRect(l, t, l + w, t + h))
      SetWindowPos(ch->FHandle, nullptr, l, t, std::max(w, 0), std::max(h, 0), SWP_NOZORDER | SWP_NOACTIVATE);
  };
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* ch : FControls) {
      if (ch->FAlign != pass || !ch->Visible()) continue;
      const int w = ch->Width(), h = ch->Height();
      switch (pass) {
        case alTop: place(ch, rest.Left, rest.Top, rest.Width(), h); rest.Top += h; break;
        case alBottom: place(ch, rest.Left, rest.Bottom - h, rest.Width(), h); rest.Bottom -= h; break;
        case alLeft: place(ch, rest.Left, rest.Top, w, rest.Height()); rest.Left += w; break;
        case alRight: place(ch, rest.Right - w, rest.Top, w, rest.Height()); rest.Right -= w; break;
        default: place(ch, rest.Left, rest.Top, rest.Width(), rest.Height()); break;
      }
    }
  }
}

HBRUSH TControl::CtlColor(HDC DC) {
  COLORREF bg = ColorToRGB(PaintColor());
  // The system paints with what is set on DC here and fills with the brush returned, after this
  // call has ended. A brush from the cache is still valid then.
  SetTextColor(DC, ColorToRGB(PaintTextColor()));
  SetBkColor(DC, bg);
  return BrushOf(bg);
}

void TControl::TranslateTexts(const TTranslate& Tr) {
  // Only what the translation changes is set again: reading and setting a
  // window's text are messages to it, and a hint registers its tool anew.
  if (TranslatesCaption()) {
    const std::wstring caption = Caption();
    std::wstring translated = Tr(caption);
    if (translated != caption) SetCaption(translated);
  }
  if (!FHint.empty()) {
    std::wstring hint = Tr(FHint);
    if (hint != FHint) SetHint(hint);
  }
}

LRESULT TControl::DefaultHandler(UINT Msg, WPARAM W, LPARAM L) {
  // A procedure replaced with SetWindowLongPtrW may be a special value instead of a plain address,
  // so it has to be called through CallWindowProcW.
  return CallWindowProcW(FDefProc, FHandle, Msg, W, L);
}

// Windows sends a child's notifications to its parent; this turns them back to the control they
// concern. True means that Result is the answer; false lets WndProc go on with the message.
bool TControl::Reflect(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_COMMAND:
      // L holds the control's handle for a notification. It is 0 for a menu, where the high word
      // is 0 too; that word is 1 for an accelerator.
      if (L) {
        if (TControl* c = FindControl(reinterpret_cast<HWND>(L))) {
          c->CNCommand(HIWORD(W));
          Result = 0;
          return true;
        }
      } else if (HIWORD(W) == 0) {
        if (TMenuItem* item = TMenuItem::FindCommand(LOWORD(W))) {
          item->Click();
          Result = 0;
          return true;
        }
      }
      return false;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(L);
      if (TControl* c = FindControl(n->hwndFrom)) {
        bool handled = false;
        Result = c->CNNotify(*n, handled);
        return handled;
      }
      return false;
    }
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(L);
      if (d->CtlType == ODT_MENU) {
        Result = TMenuItem::DrawMenuItem(*d);
        return Result != 0;
      }
      if (TControl* c = FindControl(d->hwndItem)) {
        c->CNDrawItem(*d);
        Result = TRUE;
        return true;
      }
      return false;
    }
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(L);
      if (m->CtlType == ODT_MENU) {
        Result = TMenuItem::MeasureMenuItem(*m);
        return Result != 0;
      }
      // This structure has no window handle, only the control's id.
      auto it = ControlIds().find(m->CtlID);
      if (it != ControlIds().end()) {
        it->second->CNMeasureItem(*m);
        Result = TRUE;
        return true;
      }
      return false;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
      // Searches upwards, so the edit inside a combo box takes the combo box's colours. A window
      // without any control gets this control's own.
      TControl* c = ControlOf(reinterpret_cast<HWND>(L));
      if (!c) c = this;
      Result = reinterpret_cast<LRESULT>(c->CtlColor(reinterpret_cast<HDC>(W)));
      return true;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      // L is 0 when the scroll bar belongs to the window itself, so no control is found and the
      // default procedure scrolls.
      if (TControl* c = FindControl(reinterpret_cast<HWND>(L))) {
        c->CNScroll(Msg, W);
        Result = 0;
        return true;
      }
      return false;
  }
  return false;
}

LRESULT TControl::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  LRESULT result = 0;
  if (Reflect(Msg, W, L, result)) return result;
  switch (Msg) {
    case WM_NCPAINT: {
      // A control without a frame or scroll bars has no non-client area: the
      // default painting would only fetch a device context for it, a round
      // trip to Wine's server for each control when a form shows.
      if (FParent && !HasNonClientArea()) return 0;
      if (StyleServices().IsSystem || !(GetWindowLongPtrW(FHandle, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) break;
      // The system draws a sunken edge light: under a custom style it is
      // painted over, a line of the border colour outside one of the
      // control's own colour, after the default painting has drawn the
      // scroll bars.
      const LRESULT r = DefaultHandler(Msg, W, L);
      RECT edge{};
      GetWindowRect(FHandle, &edge);
      // A window's device context counts from the window's own corner, so the screen rectangle is
      // moved to 0, 0 before drawing.
      OffsetRect(&edge, -edge.left, -edge.top);
      const TWindowDC dc(FHandle, true);
      const TGdiObject<HBRUSH> border(CreateSolidBrush(ColorToRGB(StyleServices().Color(scBorder))));
      const TGdiObject<HBRUSH> inner(CreateSolidBrush(ColorToRGB(PaintColor())));
      FrameRect(dc.get(), &edge, border.get());
      InflateRect(&edge, -1, -1);
      FrameRect(dc.get(), &edge, inner.get());
      return r;
    }
    case WM_SETFOCUS: {
      // The default procedure goes first here and for losing focus and resizing, so that the
      // window has settled in its new state when the event handlers look at it.
      LRESULT r = DefaultHandler(Msg, W, L);
      FocusEntered();
      return r;
    }
    case WM_KILLFOCUS: {
      LRESULT r = DefaultHandler(Msg, W, L);
      FocusLeft(reinterpret_cast<HWND>(W));
      return r;
    }
    case WM_SIZE: {
      LRESULT r = DefaultHandler(Msg, W, L);
      Realign();
      if (OnResize) OnResize(this);
      return r;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      const bool down = Msg == WM_LBUTTONDOWN || Msg == WM_RBUTTONDOWN;
      const TMouseButton b = (Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONUP) ? mbLeft : mbRight;
      auto& ev = down ? OnMouseDown : OnMouseUp;
      // The coordinates are signed: with the mouse captured, a pointer left of or above the window
      // gives negative values, which would be huge numbers without the cast.
      if (ev) ev(this, b, KeyboardShiftState(), static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
      break;
    }
    case WM_MOUSEMOVE:
      if (OnMouseMove) OnMouseMove(this, KeyboardShiftState(), static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
      break;
    case WM_LBUTTONDBLCLK: {
      LRESULT r = DefaultHandler(Msg, W, L);
      DblClick();
      return r;
    }
    case WM_CONTEXTMENU: {
      TPoint p(static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
      // L is -1 when the menu was asked for from the keyboard; it then opens at the control's top
      // left corner.
      if (L == -1) p = ClientToScreen(TPoint(0, 0));
      if (TForm* f = ParentForm(); f && PopupMenu && f->ContextPopup(this, p)) return 0;
      break;
    }
  }
  return DefaultHandler(Msg, W, L);
}

// A client rectangle starts at 0, 0, so its right and bottom are its size. Equal sizes mean that
// there is no frame, scroll bar or caption.
bool TControl::HasNonClientArea() const {
  RECT window{}, client{};
  GetWindowRect(FHandle, &window);
  GetClientRect(FHandle, &client);
  return window.right - window.left != client.right || window.bottom - window.top != client.bottom;
}

LRESULT CALLBACK TControl::ControlProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  TControl* c = FindControl(Wnd);
  if (!c) return DefWindowProcW(Wnd, Msg, W, L);
  // The window's last message: its handle may be reused from now on.
  struct TForget {
    HWND Wnd;
    UINT Msg;
    TControl* Control;
    // Runs when the message is over, even if its handling threw. It uses copies, and Remove only
    // compares the pointer, so the control may be gone by then.
    ~TForget() {
      if (Msg == WM_NCDESTROY) Handles().Remove(Wnd, Control);
    }
  } forget{Wnd, Msg, c};
  try {
    return c->WndProc(Msg, W, L);
  } catch (...) {
    // An exception must not travel through the system's code that called this procedure, so it is
    // reported here and the message counts as answered with 0.
    Application->HandleException(std::current_exception());
    return 0;
  }
}

// ---- TCustomContainer ----

TCustomContainer::TCustomContainer(TControl* AParent, DWORD ExtraStyle) : TControl(AParent) {
  // Without a parent no window is made here. WS_EX_CONTROLPARENT lets the search for tab stops
  // descend into the container's children.
  if (AParent) CreateWnd(kContainerClass, WS_CLIPCHILDREN | ExtraStyle, WS_EX_CONTROLPARENT, 185, 41);
}

void TCustomContainer::Paint(TCanvas& Canvas) {}

LRESULT TCustomContainer::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  switch (Msg) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(FHandle, &r);
      ::FillRect(reinterpret_cast<HDC>(W), &r, BrushOf(ColorToRGB(PaintColor())));
      // Tells the system that the background is done. The child windows are left out of the fill
      // because of WS_CLIPCHILDREN.
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(FHandle, &ps);
      TCanvas canvas(dc);
      canvas.Font = FFont;
      Paint(canvas);
      EndPaint(FHandle, &ps);
      return 0;
    }
    case WM_LBUTTONUP: {
      LRESULT r = TControl::WndProc(Msg, W, L);
      // The plain window class has no click notification, so a released left button counts as one,
      // after OnMouseUp has run.
      Click();
      return r;
    }
  }
  return TControl::WndProc(Msg, W, L);
}

// ---- TScreen ----

int MonitorDpi(HMONITOR Monitor) {
  using TGetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Looked up at run time, once, because older systems lack the function and the program would not
  // start if it were linked. Without it the resolution of the whole screen is used, and 96 if even
  // that is unknown.
  static HMODULE shcore = LoadLibraryW(L"shcore.dll");
  static auto fn = shcore ? reinterpret_cast<TGetDpiForMonitor>(
                                reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                          : nullptr;
  UINT x = 0, y = 0;
  if (fn && Monitor && SUCCEEDED(fn(Monitor, 0, &x, &y)) && x > 0) return static_cast<int>(x);
  const TWindowDC screen(nullptr);
  const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSX);
  return dpi > 0 ? dpi : 96;
}

namespace {
TMonitor MonitorInfo(HMONITOR M) {
  TMonitor m;
  m.Handle = M;
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (GetMonitorInfoW(M, &mi)) {
    m.BoundsRect = TRect(mi.rcMonitor);
    m.WorkareaRect = TRect(mi.rcWork);
  }
  m.PixelsPerInch = MonitorDpi(M);
  return m;
}
}  // namespace

TMonitor TScreen::MonitorFromPoint(TPoint P) const {
  // A point outside every screen gives the nearest monitor.
  return MonitorInfo(::MonitorFromPoint(POINT{P.X, P.Y}, MONITOR_DEFAULTTONEAREST));
}

TMonitor TScreen::MonitorFromWindow(HWND Wnd) const {
  return MonitorInfo(::MonitorFromWindow(Wnd, MONITOR_DEFAULTTONEAREST));
}

TMonitor TScreen::PrimaryMonitor() const {
  return MonitorInfo(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

TForm* TScreen::ActiveForm() const {
  // Knows only windows of the calling thread, so the result is nullptr while another program is in
  // front or the active window is no form.
  HWND a = GetActiveWindow();
  if (TControl* c = TControl::FindControl(a)) return dynamic_cast<TForm*>(c);
  return nullptr;
}

void TScreen::SetCursor(TCursor Value) {
  FCursor = Value;
  LPCWSTR id = Value == crHourGlass ? IDC_WAIT : IDC_ARROW;
  ::SetCursor(LoadCursorW(nullptr, id));
}

// ---- TForm ----

TForm::TForm(TComponent* AOwner) : TCustomContainer(nullptr, TNoWindow{}) {
  (void)AOwner;
  // The base class is told to make no window, because the frame style is computed from TForm's own
  // fields, which exist only from here on.
  CreateWnd(kFormClass, FrameStyle() | WS_CLIPCHILDREN, FrameExStyle() | WS_EX_CONTROLPARENT, 640, 480);
  SetWindowPos(FHandle, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  SetDarkWindowFrame(FHandle, StyleServices().Dark);
  // Enters the form in the list through which style changes and the hint switch reach it.
  Application->FormCreated(this);
}

void TForm::MakeToolTip() {
  if (FToolTip) return;
  FToolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FHandle,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!FToolTip) return;
  // Setting a maximum width is also what allows a tooltip to have several lines.
  SendMessageW(FToolTip, TTM_SETMAXTIPWIDTH, 0, 400);
  SendMessageW(FToolTip, TTM_ACTIVATE, Application->ShowHint(), 0);
  // The hints set until now become its tools.
  const std::function<void(TControl*)> add = [&add](TControl* Parent) {
    for (TControl* c : Parent->FControls) {
      if (!c->FHint.empty()) c->UpdateToolTip();
      add(c);
    }
  };
  add(this);
}

TForm::~TForm() {
  Application->FormDestroyed(this);
  if (FModal) ModalResult = mrCancel;
}

// Runs once, at the first Show or ShowModal at the latest. Texts are translated first, then the
// form is scaled, so OnCreate finds it in its final language and resolution.
void TForm::AfterConstruction() {
  if (FConstructed) return;
  FConstructed = true;
  LoadAndTranslate(this);
  if (Application->Tag == 0) {
    const int dpi = Monitor().PixelsPerInch;
    if (dpi != FPixelsPerInch) ScaleForPPI(dpi);
  }
  if (OnCreate) OnCreate(this);
}

void TForm::LoadAndTranslate(TComponent* C) const {
  // Loaded runs for the whole tree before the first text is translated, so texts that it sets are
  // translated as well.
  C->ForEach([](TComponent* c) { c->Loaded(); });
  // Texts are translated once, in the form's text domain.
  const std::wstring domain = TextDomain;
  TTranslate tr = [&domain](const std::wstring& s) { return TranslateText(domain, s); };
  C->ForEach([&tr](TComponent* c) { c->TranslateTexts(tr); });
}

void TForm::MakeLateControls(TControl& Parent, const std::function<void()>& Make) {
  if (!FConstructed) {
    Make();
    return;
  }
  // Components made from here on are appended, so the index tells old from new. This holds only if
  // Make removes none of the earlier ones, and it finds only those that Parent owns.
  const size_t first = Parent.Components().size();
  // While Make runs, the form claims 96 dpi, so helpers such as PlaceRightOf leave their distances
  // unscaled. ScaleBy below then scales everything once; with the real value the distances would
  // be scaled twice.
  const int ppi = std::exchange(FPixelsPerInch, 96);
  try {
    Make();
  } catch (...) {
    FPixelsPerInch = ppi;
    throw;
  }
  FPixelsPerInch = ppi;
  // Copied: completing a control may add components to Parent.
  const std::vector<TComponent*> made(Parent.Components().begin() + static_cast<std::ptrdiff_t>(first),
                                      Parent.Components().end());
  for (TComponent* c : made) {
    LoadAndTranslate(c);
    auto* control = dynamic_cast<TControl*>(c);
    if (!control) continue;
    if (ppi != 96) control->ScaleBy(ppi, 96);
    // A new window has the system's theme; a custom style restyles it as it
    // restyled the others.
    if (!StyleServices().IsSystem) control->StyleChanged();
  }
}

void TForm::BeforeDestruction() {
  if (FDestroying) return;
  FDestroying = true;
  if (OnDestroy) OnDestroy(this);
}

void TFormDeleter::operator()(TForm* F) const {
  if (!F) return;
  // OnDestroy must run while the object is still whole. Inside the destructor of TForm the parts
  // of a derived form would be gone already.
  F->BeforeDestruction();
  delete F;
}

DWORD TForm::FrameStyle() const {
  DWORD s = WS_CLIPCHILDREN;
  switch (FBorderStyle) {
    case bsNone: s |= WS_POPUP; break;
    case bsSingle:
    case bsToolWindow: s |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable:
    case bsSizeToolWin: s |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog: s |= WS_CAPTION | DS_MODALFRAME; break;
  }
  if (FBorderStyle != bsNone && (FBorderIcons & biSystemMenu)) {
    s |= WS_SYSMENU;
    // Windows shows the minimise and maximise boxes only beside a system menu, so they are
    // considered only inside this branch; dialogs and tool windows get neither.
    if (FBorderStyle != bsDialog && FBorderStyle != bsToolWindow && FBorderStyle != bsSizeToolWin) {
      if (FBorderIcons & biMinimize) s |= WS_MINIMIZEBOX;
      if (FBorderIcons & biMaximize) s |= WS_MAXIMIZEBOX;
    }
  }
  return s;
}

DWORD TForm::FrameExStyle() const {
  DWORD e = WS_EX_CONTROLPARENT;
  if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) e |= WS_EX_TOOLWINDOW;
  if (FBorderStyle == bsDialog) e |= WS_EX_DLGMODALFRAME;
  if (FFormStyle == fsStayOnTop) e |= WS_EX_TOPMOST;
  return e;
}

void TForm::ApplyFrame() {
  // The client size is read before the frame changes and restored at the end, so the frame grows
  // outwards and the controls keep their room.
  const int cw = ClientWidth(), ch = ClientHeight();
  // The whole style is replaced below. Without these state bits Windows would take a visible,
  // disabled or maximised form for something else.
  const DWORD keep = WindowStyle() & (WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
  SetWindowLongPtrW(FHandle, GWL_STYLE, FrameStyle() | keep);
  SetWindowLongPtrW(FHandle, GWL_EXSTYLE, FrameExStyle());
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  SetClientSize(cw, ch);
}

void TForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  ApplyFrame();
}

void TForm::SetBorderIcons(TBorderIcons Value) {
  if (Value == FBorderIcons) return;
  FBorderIcons = Value;
  ApplyFrame();
}

void TForm::SetFormStyle(TFormStyle Value) {
  FFormStyle = Value;
  // A window's topmost state can't be changed by writing its extended style; it takes
  // SetWindowPos.
  SetWindowPos(FHandle, Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TWindowState TForm::WindowState() const {
  if (IsIconic(FHandle)) return wsMinimized;
  if (IsZoomed(FHandle)) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState Value) {
  // ShowWindow with any of these commands would bring a hidden form onto the screen, so the call
  // is ignored.
  if (!Visible()) return;
  ShowWindow(FHandle, Value == wsMinimized ? SW_MINIMIZE : Value == wsMaximized ? SW_MAXIMIZE : SW_RESTORE);
}

TRect TForm::BoundsRect() const {
  RECT r{};
  GetWindowRect(FHandle, &r);
  return TRect(r);
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  SetWindowPos(FHandle, nullptr, ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetClientSize(int W, int H) {
  TRect b = BoundsRect(), c = ClientRect();
  SetBounds(b.Left, b.Top, W + b.Width() - c.Width(), H + b.Height() - c.Height());
}

void TForm::ScaleBy(int M, int D) {
  DisableAlign();
  // The client area is scaled rather than the outer size, because the system chooses the thickness
  // of the frame.
  const int cw = MulDiv(ClientWidth(), M, D), ch = MulDiv(ClientHeight(), M, D);
  FFont.Height = MulDiv(FFont.Height, M, D);
  FFont.PixelsPerInch = MulDiv(FFont.PixelsPerInch, M, D);
  ApplyFont();
  SetClientSize(cw, ch);
  for (TControl* c : Controls()) c->ScaleBy(M, D);
  EnableAlign();
  // The system keeps a window no larger than the screen: the children were
  // placed for the size asked, so they follow their anchors to the size
  // the window got.
  const TRect got = ClientRect();
  if (got.Width() != cw || got.Height() != ch) {
    // Takes the size asked for as the last one. If 1200 was wanted and 1000 granted, Realign sees
    // a change of -200 and pulls a right-anchored button back into view.
    FLastClientW = cw;
    FLastClientH = ch;
    Realign();
  }
}

void TForm::ScaleForPPI(int NewPPI) {
  if (NewPPI <= 0 || NewPPI == FPixelsPerInch) return;
  const int old = FPixelsPerInch;
  // The minimum size of the old resolution must not hold the window while
  // it shrinks to the new one.
  const TSizeConstraints constraints = std::exchange(Constraints, TSizeConstraints{});
  // Scales by the ratio of new to old, so a client width of 400 becomes 600 from 96 to 144.
  // FPixelsPerInch changes only afterwards.
  ScaleBy(NewPPI, old);
  FPixelsPerInch = NewPPI;
  Constraints = constraints;
}

TMonitor TForm::Monitor() const { return Screen->MonitorFromWindow(FHandle); }

void TForm::SetActiveControl(TControl* Value) {
  FActiveControl = Value;
  // On a form not yet shown only the wish is stored, and Show sets the focus.
  if (Value && Showing() && Value->CanFocus()) ::SetFocus(Value->Handle());
}

void TForm::SetMenu(TMainMenu* Menu) {
  FMenu = Menu;
  ::SetMenu(FHandle, Menu ? Menu->Handle() : nullptr);
}

void TForm::ButtonFlagsChanged(TButton* B, bool Default, bool Cancel) {
  // The button flagged last wins. A button that drops its flag clears the pointer only if it still
  // holds it, so it can't take the role from another one.
  if (Default) FDefaultButton = B;
  else if (FDefaultButton == B) FDefaultButton = nullptr;
  if (Cancel) FCancelButton = B;
  else if (FCancelButton == B) FCancelButton = nullptr;
}

void TForm::PlaceAtShow() {
  TMonitor mon;
  TForm* ref = nullptr;
  switch (DefaultMonitor) {
    case dmPrimary: mon = Screen->PrimaryMonitor(); break;
    case dmMainForm: ref = Application->MainForm(); break;
    case dmActiveForm: ref = Screen->ActiveForm(); if (!ref) ref = Application->MainForm(); break;
    default: break;
  }
  // A form can't be the reference for its own place. The monitor then stays unset, and the one the
  // form is on counts.
  if (ref == this) ref = nullptr;
  if (ref) mon = Screen->MonitorFromWindow(ref->FHandle);
  TRect b = BoundsRect();
  auto centre = [&](const TRect& area) {
    // In a work area of 1920 by 1040, a form of 640 by 480 goes to 640, 280.
    SetBounds(area.Left + (area.Width() - b.Width()) / 2, area.Top + (area.Height() - b.Height()) / 2,
              b.Width(), b.Height());
  };
  switch (Position) {
    case poScreenCenter:
      centre(mon.Handle ? mon.WorkareaRect : Screen->MonitorFromWindow(FHandle).WorkareaRect);
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TForm* m = Application->MainForm();
      if (m && m != this && m->Showing()) centre(m->BoundsRect());
      else centre(Screen->MonitorFromWindow(FHandle).WorkareaRect);
      break;
    }
    default:
      // A designed position on another monitor than the wanted one moves there.
      if (mon.Handle && Screen->MonitorFromWindow(FHandle).Handle != mon.Handle) centre(mon.WorkareaRect);
      break;
  }
}

void TForm::Show() {
  AfterConstruction();
  const bool wasVisible = Showing();
  // A centring position applies at every show, a designed one at the first.
  if (!wasVisible && (!FShownOnce || Position != poDesigned)) PlaceAtShow();
  FShownOnce = true;
  // OnShow runs while the window is still hidden, so what the handler changes is in place when the
  // form appears.
  if (!wasVisible) DoShow();
  // OnShow may have closed the form again (a modal result, Hide).
  if (FModal && ModalResult != mrNone) return;
  ShowWindow(FHandle, SW_SHOW);
  SetForegroundWindow(FHandle);
  if (FActiveControl && FActiveControl->CanFocus()) ::SetFocus(FActiveControl->Handle());
  else if (HWND first = GetNextDlgTabItem(FHandle, nullptr, FALSE)) ::SetFocus(first);
}

void TForm::AfterShow(std::function<void()> Fn) {
  // One message runs every call queued until it comes.
  if (FAfterShow.empty()) PostMessageW(FHandle, CM_AFTERSHOW, 0, 0);
  FAfterShow.push_back(std::move(Fn));
}

void TForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TForm::Hide() {
  if (!Visible()) return;
  DoHide();
  ShowWindow(FHandle, SW_HIDE);
}

void TForm::BringToFront() {
  SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(FHandle);
}

bool TForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TForm::Close() {
  // Closing never stops at an entry being typed: what the form reads on
  // closing is the last accepted value.
  if (FEnteredControl) FEnteredControl->DropRefusedEntry();
  if (FModal) {
    // A modal form only gets its result here. The loop in ShowModal notices it and asks the close
    // questions through CloseModal.
    ModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  // What closing does by default: the main form ends the application, another form is hidden.
  // OnClose may change it.
  TCloseAction action = Application->MainForm() == this ? caFree : caHide;
  DoClose(action);
  if (action == caNone) return;
  if (Application->MainForm() == this && action == caFree) {
    Application->Terminate();
    return;
  }
  if (action == caMinimize) SetWindowState(wsMinimized);
  else Hide();
}

void TForm::CloseModal() {
  if (!CloseQuery()) {
    // A refusal takes the result back, and the loop in ShowModal goes on because of that.
    ModalResult = mrNone;
    return;
  }
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) ModalResult = mrNone;
}

int TForm::ShowModal() {
  AfterConstruction();
  if (FModal) throw Exception(L"Cannot make a modal window of a modal one");
  ModalResult = mrNone;
  HWND prevActive = GetActiveWindow();
  // The other windows of the thread are disabled while the form runs.
  struct TContext {
    HWND Self;
    std::vector<HWND> Windows;
  } ctx{FHandle, {}};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        auto* c = reinterpret_cast<TContext*>(p);
        // Only windows that are enabled now are recorded. Those an outer modal form has disabled
        // stay disabled when this one ends.
        if (w != c->Self && IsWindowVisible(w) && IsWindowEnabled(w)) c->Windows.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  std::vector<HWND>& disabled = ctx.Windows;
  for (HWND w : disabled) EnableWindow(w, FALSE);
  FModal = true;
  std::function<void(TForm&)> handler;
  if (!ModalHandlers().empty()) {
    handler = std::move(ModalHandlers().front());
    ModalHandlers().pop_front();
  }
  try {
    Show();
    if (handler) PostMessageW(FHandle, CM_MODALHANDLER, 0, reinterpret_cast<LPARAM>(&handler));
    while (true) {
      // Checked before waiting, since OnShow may have set a result already; GetMessageW would then
      // wait for a message that nobody sends. CloseModal may reset the result, hence the second
      // test.
      if (ModalResult != mrNone) {
        CloseModal();
        if (ModalResult != mrNone) break;
      }
      if (Application->Terminated()) {
        ModalResult = mrCancel;
        break;
      }
      MSG msg;
      BOOL r = GetMessageW(&msg, nullptr, 0, 0);
      if (r <= 0) {
        // Pass the quit on to the outer loop.
        PostQuitMessage(static_cast<int>(msg.wParam));
        Application->FTerminated = true;
        continue;
      }
      // HandleMessage reports errors of event handlers itself, so they don't end the dialog. The
      // catch below is for errors from Show or from closing.
      Application->HandleMessage(msg);
    }
  } catch (...) {
    for (HWND w : disabled) EnableWindow(w, TRUE);
    FModal = false;
    throw;
  }
  // A handler that never ran must not be left pointing at this frame.
  MSG drop;
  while (PeekMessageW(&drop, FHandle, CM_MODALHANDLER, CM_MODALHANDLER, PM_REMOVE)) {
  }
  // The other windows are enabled before this one hides. Otherwise Windows would find no window of
  // the program to activate and would bring another program to the front.
  for (HWND w : disabled) EnableWindow(w, TRUE);
  Hide();
  FModal = false;
  if (prevActive && IsWindow(prevActive)) SetActiveWindow(prevActive);
  return ModalResult;
}

namespace {
bool Usable(TControl* C) { return C && C->Showing() && C->CanFocus(); }

// The "&" letter of a caption, lower-cased (0 when none).
wchar_t Mnemonic(const std::wstring& Caption) {
  for (size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != L'&') continue;
    // A doubled ampersand stands for a plain one and is skipped: "Save && &Exit" gives "e". One at
    // the very end has no letter after it and gives 0.
    if (Caption[i + 1] == L'&') {
      ++i;
      continue;
    }
    // Given a value with an empty high word, CharLowerW treats it as one character and returns
    // that character.
    return static_cast<wchar_t>(reinterpret_cast<uintptr_t>(CharLowerW(
        reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(Caption[i + 1])))));
  }
  return 0;
}

// The windows that Tab stops at, in order: the enabled, visible children
// with WS_TABSTOP, and the children of control parents (panels, pages).
// Unlike GetNextDlgTabItem, a control parent with WS_TABSTOP of its own (a
// page control's tab strip) is a stop too.
void CollectTabStops(HWND Parent, std::vector<HWND>& Stops) {
  for (HWND w = GetWindow(Parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    // A hidden or disabled window is passed over together with everything inside it.
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
    if (style & WS_TABSTOP) Stops.push_back(w);
    if (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) CollectTabStops(w, Stops);
  }
}

// The stop after From (before it with Previous), round the ends; From may be
// a window inside a stop (a combo box's edit).
HWND NextTabStop(HWND Root, HWND From, bool Previous) {
  std::vector<HWND> stops;
  CollectTabStops(Root, stops);
  if (stops.empty()) return nullptr;
  auto at = stops.end();
  for (HWND w = From; w && w != Root && at == stops.end(); w = GetParent(w))
    at = std::find(stops.begin(), stops.end(), w);
  // The focus is on no stop, for example on the form itself: Tab starts at the first one and
  // Shift+Tab at the last.
  if (at == stops.end()) return Previous ? stops.back() : stops.front();
  const size_t i = static_cast<size_t>(at - stops.begin()), n = stops.size();
  // With three stops, the one after index 2 is 0, and the one before 0 is (0 + 3 - 1) % 3 = 2.
  // Adding n first keeps the unsigned index from going below zero.
  return stops[Previous ? (i + n - 1) % n : (i + 1) % n];
}

// The page control that Ctrl+Tab switches: the one holding the focused
// control, else the form's first one that shows.
TPageControl* PageControlForKeys(TForm& Form, TControl* Focused) {
  // Climbs from the focused control, so of nested page controls the innermost one switches.
  for (TControl* c = Focused; c; c = c->Parent())
    if (auto* pages = dynamic_cast<TPageControl*>(c)) return pages;
  TPageControl* first = nullptr;
  Form.ForEach([&first](TComponent* c) {
    auto* pages = dynamic_cast<TPageControl*>(c);
    if (!first && pages && pages->Showing()) first = pages;
  });
  return first;
}

// Down and Right check the next usable radio button of the group (the
// buttons of one parent), Up and Left the one before, round the ends: Tab
// stops only at the checked button of a group, so the others are reached so.
bool ChooseNextRadio(TRadioButton& From, WORD Key) {
  if (!From.Parent()) return false;
  std::vector<TRadioButton*> group;
  for (TControl* c : From.Parent()->Controls()) {
    auto* r = dynamic_cast<TRadioButton*>(c);
    // From joins the group even when it is not usable, because its position is the starting point
    // of the step.
    if (r && (r == &From || Usable(r))) group.push_back(r);
  }
  const auto at = std::find(group.begin(), group.end(), &From);
  if (group.size() < 2 || at == group.end()) return false;
  const int n = static_cast<int>(group.size());
  // Going n - 1 steps forward round the ring equals one step back, without a negative index.
  const int step = Key == VK_DOWN || Key == VK_RIGHT ? 1 : n - 1;
  TRadioButton* next = group[(static_cast<int>(at - group.begin()) + step) % n];
  next->SetFocus();
  next->SetChecked(true);
  return true;
}
}  // namespace

// Does for a form what a dialog's keyboard handling does. True means that the key is used up.
// IsKeyMsg asks only after the handlers have let the key pass, so they can take any of these keys
// away.
bool TForm::DialogKey(WORD Key, TShiftState Shift, TControl* Target) {
  if (Target && Target != this && Target->WantsKey(Key)) return false;
  switch (Key) {
    case VK_TAB: {
      if (Shift & ssAlt) return false;
      if (Shift & ssCtrl) {
        TPageControl* pages = PageControlForKeys(*this, Target);
        if (!pages) return false;
        pages->SelectNextPage(!(Shift & ssShift));
        return true;
      }
      HWND next = NextTabStop(FHandle, GetFocus(), (Shift & ssShift) != 0);
      if (next) ::SetFocus(next);
      return true;
    }
    case VK_RETURN: {
      if (Shift & (ssCtrl | ssAlt)) return false;
      TButton* b = dynamic_cast<TButton*>(Target);
      // Enter presses the focused button, and the default button only when another control has the
      // focus.
      if (!b) b = FDefaultButton;
      if (!Usable(b)) return false;
      // The default button is clicked without the focus moving to it, so the check that leaving
      // the field would have brought is made here, before the click.
      if (b != Target && FEnteredControl && b->ChecksEntryOnFocus()) FEnteredControl->CheckEntry();
      b->Click();
      return true;
    }
    case VK_ESCAPE:
      if (!Usable(FCancelButton)) return false;
      FCancelButton->Click();
      return true;
    case VK_DOWN:
    case VK_RIGHT:
    case VK_UP:
    case VK_LEFT: {
      auto* r = dynamic_cast<TRadioButton*>(Target);
      return r && !Shift && ChooseNextRadio(*r, Key);
    }
  }
  return false;
}

bool TForm::DialogChar(wchar_t Ch) {
  wchar_t want = static_cast<wchar_t>(reinterpret_cast<uintptr_t>(
      CharLowerW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(Ch)))));
  bool found = false;
  ForEach([&](TComponent* comp) {
    // ForEach can't be stopped, so once a control has accepted the letter the rest are passed
    // over. A control that declines lets the next one with the same letter try.
    if (found) return;
    auto* c = dynamic_cast<TControl*>(comp);
    if (!c || c == this || !Usable(c)) return;
    if (Mnemonic(c->Caption()) != want) return;
    found = c->AcceptMnemonic();
  });
  return found;
}

bool TForm::ContextPopup(TControl* Ctl, TPoint ScreenPos) {
  if (!Ctl->PopupMenu) return false;
  // Set before the menu opens, so that its handlers can tell which control it was opened for.
  Ctl->PopupMenu->PopupComponent = Ctl;
  Ctl->PopupMenu->Popup(ScreenPos.X, ScreenPos.Y);
  return true;
}

void TForm::StyleChanged() {
  SetDarkWindowFrame(FHandle, StyleServices().Dark);
  TControl::StyleChanged();
}

// The limits are client sizes at 96 dpi, while Windows asks for the outer size in pixels: 300
// becomes 450 at 144 dpi, and then the frame and the menu are added. A limit of 0 means none and
// gives 0.
TSize TForm::MinTrackSize() const {
  RECT r{0, 0, MulDiv(Constraints.MinClientWidth, FPixelsPerInch, 96),
         MulDiv(Constraints.MinClientHeight, FPixelsPerInch, 96)};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_EXSTYLE));
  AdjustWindowRectEx(&r, style, GetMenu(FHandle) != nullptr, exStyle);
  return TSize{Constraints.MinClientWidth > 0 ? r.right - r.left : 0,
               Constraints.MinClientHeight > 0 ? r.bottom - r.top : 0};
}

void TForm::SetMinClientSize(int W, int H) {
  // Rounds up, so that scaling back never falls short: at 144 dpi, 100 pixels become 67, which
  // gives 101 again, while 66 would give 99. Negative sizes count as 0, which is no limit.
  const auto at96 = [this](int Pixels) { return (std::max(Pixels, 0) * 96 + FPixelsPerInch - 1) / FPixelsPerInch; };
  Constraints.MinClientWidth = at96(W);
  Constraints.MinClientHeight = at96(H);
}

LRESULT TForm::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  switch (Msg) {
    case WM_GETMINMAXINFO: {
      const LRESULT result = TCustomContainer::WndProc(Msg, W, L);
      auto& info = *reinterpret_cast<MINMAXINFO*>(L);
      const TSize least = MinTrackSize();
      // Only ever raises the system's own minimum, which the default handling has left in place.
      info.ptMinTrackSize.x = std::max<LONG>(info.ptMinTrackSize.x, least.cx);
      info.ptMinTrackSize.y = std::max<LONG>(info.ptMinTrackSize.y, least.cy);
      return result;
    }
    case CM_MODALHANDLER: {
      auto* handler = reinterpret_cast<std::function<void(TForm&)>*>(L);
      if (FModal && *handler) {
        // Moved out and emptied before it runs, so it runs once even if it opens a modal form
        // whose loop handles further messages.
        auto h = std::move(*handler);
        *handler = nullptr;
        h(*this);
      }
      return 0;
    }
    case CM_AFTERSHOW: {
      // A posted message comes before the paint that the show asked for:
      // the window and its controls are drawn first.
      RedrawWindow(FHandle, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      // The list is taken over before the calls run. A call that queues another one finds the list
      // empty, and so posts a new message for it.
      auto calls = std::move(FAfterShow);
      FAfterShow.clear();
      for (auto& call : calls) call();
      return 0;
    }
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(W) == WA_INACTIVE) {
        if (OnDeactivate) OnDeactivate(this);
      } else {
        if (FActiveControl && FActiveControl->CanFocus()) ::SetFocus(FActiveControl->Handle());
        if (OnActivate) OnActivate(this);
        // Returning here skips the default handling, which would give the focus to the form's own
        // window.
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (FActiveControl && FActiveControl->CanFocus()) {
        ::SetFocus(FActiveControl->Handle());
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      const int old = FPixelsPerInch;
      // The contents are scaled first; then the window takes the rectangle Windows suggests for
      // the new monitor.
      ScaleForPPI(LOWORD(W));
      const RECT* r = reinterpret_cast<const RECT*>(L);
      SetWindowPos(FHandle, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      if (OnAfterMonitorDpiChanged) OnAfterMonitorDpiChanged(this, old, FPixelsPerInch);
      return 0;
    }
    case WM_LBUTTONUP:
      // A form has no click of its own.
      return TControl::WndProc(Msg, W, L);
  }
  return TCustomContainer::WndProc(Msg, W, L);
}

// ---- modal handlers ----

void PushModalHandler(std::function<void(TForm&)> Handler) { ModalHandlers().push_back(std::move(Handler)); }
void ClearModalHandlers() { ModalHandlers().clear(); }
size_t PendingModalHandlers() { return ModalHandlers().size(); }

// ---- TApplication ----

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

void TApplication::Initialize() {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_DATE_CLASSES |
                                            ICC_PROGRESS_CLASS | ICC_TAB_CLASSES | ICC_UPDOWN_CLASS};
  // The window classes of the common controls must be registered before the first such control is
  // made.
  InitCommonControlsEx(&icc);
}

void TApplication::FormCreated(TForm* F) { FAllForms.push_back(F); }

void TApplication::FormDestroyed(TForm* F) {
  FAllForms.erase(std::remove(FAllForms.begin(), FAllForms.end(), F), FAllForms.end());
  // Users of the main form, such as the error box that takes it as its owner, find nullptr from
  // now on.
  if (FMainForm == F) FMainForm = nullptr;
}

void TApplication::AddForm(TForm* F) {
  // The first form added becomes the main form. Run empties the list from the back, so that form
  // also goes last.
  if (!FMainForm) FMainForm = F;
  FOwnedForms.emplace_back(F);
}

HWND TApplication::Handle() {
  // Made at the first request and not shown: a window for menu drawing, tray icon and find dialog
  // messages that belong to no form.
  if (!FHandle) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      try {
        if (m == WM_DRAWITEM && reinterpret_cast<DRAWITEMSTRUCT*>(lp)->CtlType == ODT_MENU)
          return TMenuItem::DrawMenuItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
        if (m == WM_MEASUREITEM && reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->CtlType == ODT_MENU)
          return TMenuItem::MeasureMenuItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lp));
        LRESULT r = 0;
        if (TTrayIcon::HandleAppMessage(m, wp, lp, r)) return r;
        if (TFindDialog::HandleAppMessage(m, wp, lp, r)) return r;
      } catch (...) {
        Application->HandleException(std::current_exception());
        return 0;
      }
      return DefWindowProcW(w, m, wp, lp);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kAppClass;
    RegisterClassExW(&wc);
    FHandle = CreateWindowExW(WS_EX_TOOLWINDOW, kAppClass, Title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  return FHandle;
}

void TApplication::SetShowHint(bool Value) {
  FShowHint = Value;
  // Reaches the tooltip windows that exist; a form that makes its own later asks ShowHint then.
  for (TForm* f : FAllForms)
    if (f->FToolTip) SendMessageW(f->FToolTip, TTM_ACTIVATE, Value ? TRUE : FALSE, 0);
}

void TApplication::Terminate() {
  if (FTerminated) return;
  FTerminated = true;
  PostQuitMessage(0);
}

// Decides about a key before the window sees it; true means that it is used up and not dispatched.
// A form with KeyPreview is asked first, then the control with the focus, then the form's dialog
// keys.
bool TApplication::IsKeyMsg(MSG& Msg) {
  const bool down = Msg.message == WM_KEYDOWN || Msg.message == WM_SYSKEYDOWN;
  const bool up = Msg.message == WM_KEYUP || Msg.message == WM_SYSKEYUP;
  const bool chr = Msg.message == WM_CHAR;
  if (!down && !up && !chr && Msg.message != WM_SYSCHAR) return false;
  TControl* target = TControl::ControlOf(Msg.hwnd);
  if (!target) return false;
  TForm* form = target->ParentForm();
  if (Msg.message == WM_SYSCHAR) {
    // This is Alt with a letter. If no control takes it, the message goes on and can still open a
    // menu.
    return form && form->DialogChar(static_cast<wchar_t>(Msg.wParam));
  }
  if (chr) {
    wchar_t key = static_cast<wchar_t>(Msg.wParam);
    // The comparison with target keeps a form that has the focus itself from getting the same key
    // twice.
    if (form && form->KeyPreview && form != target && !form->KeyPress(key)) return true;
    if (!target->KeyPress(key)) return true;
    Msg.wParam = key;
    return false;
  }
  WORD key = static_cast<WORD>(Msg.wParam);
  const TShiftState shift = KeyboardShiftState();
  if (form && form->KeyPreview && form != target) {
    if (!(down ? form->KeyDown(key, shift) : form->KeyUp(key, shift))) return true;
  }
  // A swallowed key press never reaches TranslateMessage, so no character message follows it
  // either.
  if (!(down ? target->KeyDown(key, shift) : target->KeyUp(key, shift))) return true;
  // Writes the handlers' change back, so that the window gets the new key.
  Msg.wParam = key;
  if (down && form && form->DialogKey(key, shift, target)) return true;
  return false;
}

void TApplication::MakeToolTipAtMouse(HWND Wnd) {
  if (TControl* c = TControl::ControlOf(Wnd))
    if (TForm* f = c->ParentForm()) f->MakeToolTip();
}

void TApplication::HandleMessage(MSG& Msg) {
  try {
    // A form makes its tooltip window when the mouse first moves over it: its
    // tools subclass their windows, so this very move starts the first hint.
    if (Msg.message == WM_MOUSEMOVE) MakeToolTipAtMouse(Msg.hwnd);
    // Keys come before everything else, and translation comes last, since characters should arise
    // only from keys that nobody has used up.
    if (IsKeyMsg(Msg)) return;
    if (TFindDialog::IsDialogMessageAny(Msg)) return;
    TranslateMessage(&Msg);
    DispatchMessageW(&Msg);
  } catch (...) {
    HandleException(std::current_exception());
  }
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit message is taken off the queue here, so the flag has to tell the waiting loops of
      // Run and ShowModal to end.
      FTerminated = true;
      break;
    }
    HandleMessage(msg);
  }
  try {
    // Also runs the methods that other threads have queued, so long work that calls this keeps
    // them moving.
    CheckSynchronize();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

void TApplication::Run() {
  if (FMainForm && ShowMainForm && !FTerminated) FMainForm->Show();
  MSG msg;
  while (!FTerminated) {
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r <= 0) break;
    HandleMessage(msg);
  }
  // Set for the exit through a quit message too, so code that runs while the forms are destroyed
  // sees the application as ended.
  FTerminated = true;
  while (!FOwnedForms.empty()) FOwnedForms.pop_back();
}

// The last stop for errors. EAbort ends quietly, OnException has the first say, and the error box
// follows when there is no handler or the handler fails. Being noexcept, it may be called from a
// catch block; an exception leaving it would end the process.
void TApplication::HandleException(const std::exception_ptr& E) noexcept {
  if (!E) return;
  try {
    std::rethrow_exception(E);
  } catch (const EAbort&) {
    return;  // silent
  } catch (...) {
  }
  if (OnException) {
    try {
      OnException(nullptr, E);
      return;
    } catch (...) {
      // The handler failed: the error box shows the original error.
    }
  }
  try {
    ShowError(ExceptionText(E));
  } catch (...) {
    // No memory for the text.
    SystemBox(FMainForm ? FMainForm->Handle() : nullptr, L"Unknown error", Title.c_str());
  }
}

void TApplication::ShowError(const std::wstring& Text) noexcept {
  if (ErrorBoxProc) {
    try {
      ErrorBoxProc(Text);
      return;
    } catch (...) {
      // The error box could not be made.
    }
  }
  // Reached when no ErrorBoxProc is set or when it threw, so the text is still shown by the
  // system.
  SystemBox(FMainForm ? FMainForm->Handle() : nullptr, Text.c_str(), Title.c_str());
}

void TApplication::StyleChanged() {
  for (TForm* f : FAllForms) f->StyleChanged();
}
