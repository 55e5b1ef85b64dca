// Switching between the light and the dark visual style, and colours of the
// active style.
//
// The style names start as the style active when the program started;
// SetDarkStyleName makes that one the light style and names the dark one.
#pragma once
#include "platform/forms/Graphics.h"
#include "platform/forms/Style.h"
#include <string>

extern std::wstring StartStyleName;
extern std::wstring LightStyleName;
extern std::wstring DarkStyleName;

// The value AppsUseLightTheme under HKCU
// "Software\Microsoft\Windows\CurrentVersion\Themes\Personalize" exists and is 0.
bool IsWindowsDarkMode();
// The same test on another key (for tests).
bool IsDarkModeKey(HKEY Root, const std::wstring& SubKey);

void SetDarkStyleName(const std::wstring& AName);
// Switches to DarkStyleName or LightStyleName unless that style (ignoring
// case) is active; an unknown style is reported by the style manager.
void ApplyDarkStyle(bool Dark);
void FollowWindowsDarkMode();
// The style a program starts with: "Windows10 Dark" is the dark style; it is
// applied when the program was started with its dark option (UseDarkMode);
// otherwise, when [Config] DarkMode of the suite's configuration file
// (ConfigFile) is on, the style follows the Windows setting.
void ApplyStartStyle(bool UseDarkMode);

// The colour of the active style for an element, or Default under the plain
// Windows look.
TColor StyledColor(TStyleColor StyleColor, TColor Default);
TColor StyledFontColor(TStyleFont StyleFont, TColor Default);
TColor StyledSystemColor(TColor Color);
// 0 for equal colours; 255 when exactly one is a system colour reference;
// else the root mean square of the channel differences, rounded.
int ColorDistance(TColor Color1, TColor Color2);

// An item of an owner-drawn list in the active style's colours: its text
// after a blank, on the highlight when selected.
void DrawStyledListItem(TCanvas& Canvas, const TRect& Rect, bool Selected, const std::wstring& Text);
