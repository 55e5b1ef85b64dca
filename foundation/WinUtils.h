// Window functions: placing forms in the monitor's work area, measuring
// text, screen points of controls, rescaling pictures after a resolution
// change, the list of code pages, and the power actions after unattended
// runs.
//
// The placement functions take the screen as a parameter so that tests can
// pass monitors of their own. The power actions go through TPowerApi, the
// one seam to the system's shut-down, log-off, suspend and privilege calls:
// programs use the real one, tests install a double (the real calls would
// end the test session).
#pragma once
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include <string>

// ---- placement and measuring ----

// Moves (Left, Top) so that a Width x Height rectangle lies inside the work
// area of the monitor nearest to (Left, Top), with margins of 20 pixels (30
// at the bottom) at 96 dpi, scaled to the monitor.
void FitIntoWorkArea(const TScreen& Scr, int& Left, int& Top, int Height, int Width);
void FitFormIntoWorkArea(const TScreen& Scr, TForm* Form);
// APos (-1, 0): centred on the screen; (-1, -1): centred on the main form;
// otherwise at APos (a negative coordinate keeps the form's own), moved up by
// the form's height when Above, and fitted into the work area.
void PlaceForm(const TScreen& Scr, TForm* Form, TPoint APos, bool Above);
extern const TPoint DefaultDialogPos;  // (-1, -1)

int ScaleToFormDpi(int Value, const TForm* Form);
int ScaleToMonitorDpi(int Value, const TMonitor& Monitor);

// 1 + the number of CR LF pairs.
int CountLines(const std::wstring& Text);
// Width of the widest CR LF-separated line.
int GetMaxTextWidth(const std::wstring& Text, TCanvas& Canvas);
int GetTextWidth(const std::wstring& Text, const TFont& Font);
int GetMaxTextWidthFont(const std::wstring& Text, const TFont& Font);
int GetMaxListWidth(const TStringList& Strings, const TFont& Font);
// Widest line; height = height of "X" x CountLines.
TSize GetTextSize(const std::wstring& Text, const TFont& Font);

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

// Sets the button down and runs its click.
void ClickSpeedButton(TSpeedButton* Button);
// Recursively sets TabStop of static texts and read-only edits.
void SetStaticTabStops(TControl* Control, bool Value);
void FitClientWidth(TForm* Form, const TControl* Control, int Margin);

// Sorted "%s - (%u)" entries (name, number) with the code page as object;
// FirstEntry (when not empty) comes first with object 0. False when the
// system's enumeration fails (List is then unchanged).
bool GetCodePageList(TStringList& List, const std::wstring& FirstEntry);
// The code page's name as listed ("1252 (ANSI - Latin I)" gives "ANSI - Latin I").
std::wstring CodePageDisplayName(const std::wstring& SystemName);

// ---- rescaling after a change of resolution ----

// Only when the new resolution is at least 120 % of the old one.
void ScaleGlyphs(TControl* Control, int OldDpi, int NewDpi);
void ScaleImageList(TImageList& ImageList, int OldDpi, int NewDpi);
// Whenever the resolutions differ: owner-drawn combo boxes' item heights.
void ScaleComboItemHeights(TControl* Control, int OldDpi, int NewDpi);

// ---- power actions ----

enum TDownMode { dmNone, dmPowerOff, dmShutdown, dmLogOff, dmRestart, dmIdleOff, dmHybrid };
enum TSuspendMode { smNone, smStandby, smHibernate };

class TPowerApi {
 public:
  virtual ~TPowerApi() = default;
  // Enables a privilege in the process token; TokenOpened false when the
  // token could not be opened.
  struct TPrivilegeResult {
    bool TokenOpened = false;
    bool Enabled = false;
  };
  virtual TPrivilegeResult EnablePrivilege(const std::wstring& Name);
  virtual bool ExitSession(UINT Flags, DWORD Reason);
  virtual bool InitiateShutdown(bool Restart, DWORD Reason);
  // False when the function is missing or fails.
  virtual bool SetSuspendState(bool Hibernate, bool ForceCritical, bool DisableWakeEvent);
};

TPowerApi& PowerApi();
// Installs another implementation (nullptr: the real one); returns the previous.
TPowerApi* SetPowerApi(TPowerApi* Api);

bool EnterSuspendState(bool Hibernate, bool ForceCritical, bool DisableWakeEvent);
// Msg not empty: a Yes/No confirmation first (No gives False). Then the
// shut-down privilege, then the call.
bool ExitWindowsConfirm(const std::wstring& Msg, UINT Flags, DWORD Reason);
bool InitiateShutdownConfirm(const std::wstring& Msg, bool Restart, DWORD Reason);
// True on non-NT platforms and when the token cannot be opened.
bool EnableShutdownPrivilege();
