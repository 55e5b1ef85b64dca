// Window functions: screen points of controls, small control helpers, the
// list of code pages, and the power actions after unattended runs (placing,
// measuring and rescaling are in WinPlacement, included here).
//
// The power actions (foundation/PowerActions.h) here ask first.
#pragma once
#include "foundation/BuConsts.h"  // TDownMode, TSuspendMode
#include "foundation/PowerActions.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include <string>

// ---- points and controls ----

TPoint GetCursorPoint();
TPoint GetCursorPointOffset(TPoint Offset);
// Screen points of a control's corners (plus an offset).
TPoint GetTopLeftPos(const TControl* Control);
TPoint GetBottomLeftPos(const TControl* Control);
TPoint GetTopRightPos(const TControl* Control);
TPoint GetBottomRightPos(const TControl* Control);
TPoint GetTopLeftPosOffset(const TControl* Control, TPoint Offset);
TPoint GetBottomLeftPosOffset(const TControl* Control, TPoint Offset);
TPoint GetBottomLeftPosXY(const TControl* Control, int DX, int DY);
TPoint GetTopRightPosOffset(const TControl* Control, TPoint Offset);
TPoint GetBottomRightPosOffset(const TControl* Control, TPoint Offset);

// ShowHint of every control below Control.
void SetControlsShowHint(TControl* Control, bool Value);
// Sets the button down and runs its click.
void ClickSpeedButton(TSpeedButton* Button);
// Recursively sets TabStop of static texts and read-only edits.
void SetStaticTabStops(TControl* Control, bool Value);
void FitClientWidth(TForm* Form, const TControl* Control, int Margin);
// Puts Control into its parent's tab order right after After, its sibling
// (nullptr: first).
void PlaceInTabOrder(const TControl& Control, const TControl* After);
// Makes one control on Parent after Form was built, as the form's
// construction made the others (TForm::MakeLateControls: Make gives 96-dpi
// units and untranslated texts), and puts it into the tab order after After.
template <class F>
auto MakeLateControl(TForm& Form, TControl& Parent, const TControl* After, F Make) -> decltype(Make()) {
  decltype(Make()) made = nullptr;
  Form.MakeLateControls(Parent, [&] { made = Make(); });
  PlaceInTabOrder(*made, After);
  return made;
}

// ---- the F11 key ----

// What F11 tells of Control: the caption of its radio group (when its parent
// is one); a labelled edit's hint, else its label's caption; an edit's text
// hint, else its hint; else the control's hint. Empty: nothing to show.
std::wstring ControlHelpText(const TControl* Control);
// ControlHelpText of the control of Form that has the focus (else of its
// active control).
std::wstring FocusedHelpText(const TForm& Form);

// Sorted "%s - (%u)" entries (name, number) with the code page as object;
// FirstEntry (when not empty) comes first with object 0. False when the
// system's enumeration fails (List is then unchanged).
bool GetCodePageList(TStringList& List, const std::wstring& FirstEntry);
// The code page's name as listed ("1252 (ANSI - Latin I)" gives "ANSI - Latin I").
std::wstring CodePageDisplayName(const std::wstring& SystemName);

// ---- power actions ----

// Msg not empty: a Yes/No confirmation first (No gives False). Then the
// shut-down privilege, then the call.
bool ExitWindowsConfirm(const std::wstring& Msg, UINT Flags, DWORD Reason);
bool InitiateShutdownConfirm(const std::wstring& Msg, bool Restart, DWORD Reason);
