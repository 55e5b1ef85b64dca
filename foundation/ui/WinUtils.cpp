/*
 * Turns control corners and the mouse position into screen points, sets small properties across
 * trees of controls, lists the system's code pages, finds a control's help text, and puts a
 * question before a power action. Nothing is kept between calls; one shared pointer is set only
 * while code pages are being enumerated. A control passed in is used without a test for null,
 * except where a function makes that test itself, as SetControlsShowHint and ControlHelpText do.
 */
#include "foundation/ui/WinUtils.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/WinApiUtils.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Services.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cwctype>

// ---- points ----

TPoint GetCursorPoint() {
  POINT p{};
  GetCursorPos(&p);
  return TPoint(p.x, p.y);
}

TPoint GetCursorPointOffset(TPoint Offset) {
  TPoint p = GetCursorPoint();
  return TPoint(p.X + Offset.X, p.Y + Offset.Y);
}

namespace {
// A point of the control's rectangle in its parent's coordinates, on the screen.
TPoint CornerPos(const TControl* C, bool Right, bool Bottom, TPoint Offset) {
  // BoundsRect is in the parent's client coordinates, so the parent converts the point. Without a
  // parent the rectangle is taken as screen coordinates already.
  TRect r = C->BoundsRect();
  TPoint p(Right ? r.Right : r.Left, Bottom ? r.Bottom : r.Top);
  if (C->Parent()) p = C->Parent()->ClientToScreen(p);
  return TPoint(p.X + Offset.X, p.Y + Offset.Y);
}
}  // namespace

TPoint GetTopLeftPos(const TControl* C) { return CornerPos(C, false, false, TPoint()); }
TPoint GetBottomLeftPos(const TControl* C) { return CornerPos(C, false, true, TPoint()); }
TPoint GetTopRightPos(const TControl* C) { return CornerPos(C, true, false, TPoint()); }
TPoint GetBottomRightPos(const TControl* C) { return CornerPos(C, true, true, TPoint()); }
TPoint GetTopLeftPosOffset(const TControl* C, TPoint O) { return CornerPos(C, false, false, O); }
TPoint GetBottomLeftPosOffset(const TControl* C, TPoint O) { return CornerPos(C, false, true, O); }
TPoint GetBottomLeftPosXY(const TControl* C, int DX, int DY) { return CornerPos(C, false, true, TPoint(DX, DY)); }
TPoint GetTopRightPosOffset(const TControl* C, TPoint O) { return CornerPos(C, true, false, O); }
TPoint GetBottomRightPosOffset(const TControl* C, TPoint O) { return CornerPos(C, true, true, O); }

void SetControlsShowHint(TControl* Control, bool Value) {
  if (!Control) return;
  for (TControl* child : Control->Controls()) {
    child->ShowHint = Value;
    SetControlsShowHint(child, Value);
  }
}

void ClickSpeedButton(TSpeedButton* Button) {
  Button->SetDown(true);
  Button->Click();
}

void SetStaticTabStops(TControl* Control, bool Value) {
  for (TControl* c : Control->Controls()) {
    if (dynamic_cast<TLabel*>(c)) {
      c->SetTabStop(Value);
    } else if (auto* e = dynamic_cast<TEdit*>(c); e && e->ReadOnly()) {
      c->SetTabStop(Value);
    }
    SetStaticTabStops(c, Value);
  }
}

void FitClientWidth(TForm* Form, const TControl* Control, int Margin) {
  Form->SetClientWidth(Control->Left() + Control->Width() + Margin);
}

void PlaceInTabOrder(const TControl& Control, const TControl* After) {
  // Windows tabs through sibling windows in their z-order, so putting the window behind After also
  // sets its place in the tab order. The flags make the zeros for position and size count for
  // nothing.
  SetWindowPos(Control.Handle(), After ? After->Handle() : HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// ---- code pages ----

std::wstring CodePageDisplayName(const std::wstring& SystemName) {
  std::wstring s = SystemName;
  size_t i = 0;
  while (i < s.size() && iswdigit(s[i])) ++i;
  // Take "1252  (ANSI - Latin I)" with two blanks: the digits go here, then one blank, and Trim
  // takes the other. Only then do the brackets stand at both ends, where the last test looks for
  // them.
  s.erase(0, i);
  size_t blank = s.find(L' ');
  if (blank != std::wstring::npos) s.erase(blank, 1);
  s = Trim(s);
  if (s.size() >= 2 && s.front() == L'(' && s.back() == L')') s = s.substr(1, s.size() - 2);
  return s;
}

namespace {
// EnumSystemCodePagesW hands its callback no user pointer, so the target vector is passed through
// this variable. It must be set before the enumeration starts, and two enumerations cannot
// overlap.
std::vector<UINT>* CodePageSink = nullptr;
BOOL CALLBACK CollectCodePage(LPWSTR Text) {
  CodePageSink->push_back(static_cast<UINT>(wcstoul(Text, nullptr, 10)));
  return TRUE;
}
}  // namespace

bool GetCodePageList(TStringList& List, const std::wstring& FirstEntry) {
  std::vector<UINT> pages;
  CodePageSink = &pages;
  const BOOL ok = EnumSystemCodePagesW(&CollectCodePage, CP_SUPPORTED);
  CodePageSink = nullptr;
  if (!ok) return false;
  TStringList sorted;
  sorted.SetSorted(true);
  sorted.SetDuplicates(dupAccept);
  // The leading blank sorts this entry ahead of names that begin with a letter.
  if (!FirstEntry.empty()) sorted.AddObject(L" " + FirstEntry, nullptr);
  for (UINT cp : pages) {
    CPINFOEXW info{};
    // The enumeration asks for supported pages, which need not be installed; those that are not
    // are left out.
    if (!IsValidCodePage(cp) || !GetCPInfoExW(cp, 0, &info)) continue;
    // The number itself is stored in the object pointer, so there is nothing to free; a reader
    // casts it back.
    sorted.AddObject(Format(L"%s - (%u)", {CodePageDisplayName(info.CodePageName), cp}),
                     reinterpret_cast<void*>(static_cast<uintptr_t>(cp)));
  }
  List.Assign(sorted);
  return true;
}

// ---- the F11 key ----

std::wstring ControlHelpText(const TControl* Control) {
  if (!Control) return {};
  if (dynamic_cast<const TRadioButton*>(Control) && dynamic_cast<const TRadioGroup*>(Control->Parent()))
    return Control->Parent()->Caption();
  if (const auto* le = dynamic_cast<const TLabeledEdit*>(Control))
    return !le->Hint().empty() ? le->Hint() : le->EditLabel()->Caption();
  if (const auto* ed = dynamic_cast<const TEdit*>(Control))
    return !ed->TextHint().empty() ? ed->TextHint() : ed->Hint();
  return Control->Hint();
}

std::wstring FocusedHelpText(const TForm& Form) {
  const TControl* c = TControl::ControlOf(GetFocus());
  // The focus may be on no control or in another form. If there is no active control either, the
  // text is empty.
  if (!c || c->ParentForm() != &Form) c = Form.ActiveControl();
  return ControlHelpText(c);
}

// ---- power actions ----

bool ExitWindowsConfirm(const std::wstring& Msg, UINT Flags, DWORD Reason) {
  if (!Msg.empty() && !ConfirmDialog(Msg)) return false;
  return ExitWindowsPrivileged(Flags, Reason);
}

bool InitiateShutdownConfirm(const std::wstring& Msg, bool Restart, DWORD Reason) {
  // An empty Msg skips the question, so unattended callers are not held up.
  if (!Msg.empty() && !ConfirmDialog(Msg)) return false;
  return InitiateShutdownPrivileged(Restart, Reason);
}
