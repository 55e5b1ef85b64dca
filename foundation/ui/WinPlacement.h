// Placing forms in the monitor's work area, scaling to a monitor's DPI,
// measuring text for sizing forms, and rescaling pictures after a change of
// resolution. The placement functions take the screen as a parameter so that
// tests can pass monitors of their own.
#pragma once
#include "foundation/WindowPlace.h"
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
// A main window at its stored place: Form's position, with WithSize its
// client size too (a size of 0 keeps the form's), then kept inside the work area of the monitor there (a
// sizeable form larger than that is made smaller, within the margins of
// FitIntoWorkArea).
void PlaceMainForm(const TScreen& Scr, TForm* Form, const TWindowPlace& Place, bool WithSize);
// Form's position and client size, for storing.
TWindowPlace MainFormPlace(const TForm& Form);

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

// ---- rescaling after a change of resolution ----

// Only when the new resolution is at least 120 % of the old one. The
// pictures take the new resolution along: bitmap buttons paint their glyphs
// at the form's resolution by themselves, these give sharper copies.
void ScaleGlyphs(TControl* Control, int OldDpi, int NewDpi);
void ScaleImageList(TImageList& ImageList, int OldDpi, int NewDpi);
// Whenever the resolutions differ: owner-drawn combo boxes' item heights.
void ScaleComboItemHeights(TControl* Control, int OldDpi, int NewDpi);

