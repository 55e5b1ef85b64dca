/*
 * Chooses between a light and a dark style by name and supplies colours from whichever style is
 * active. ApplyStartStyle names the dark style first and then decides whether to switch;
 * ApplyDarkStyle does the switching for it and for FollowWindowsDarkMode. The three global names
 * are the shared state, while the colour functions ask the style services anew on each call.
 */
#include "foundation/ui/StyleUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

// These three initialise from top to bottom within this file, so the start name must stay first
// for the other two to copy it.
std::wstring StartStyleName = TStyleManager::ActiveStyle().Name;
std::wstring LightStyleName = StartStyleName;
std::wstring DarkStyleName = StartStyleName;

bool IsDarkModeKey(HKEY Root, const std::wstring& SubKey) {
  DWORD value = 1, size = sizeof(value), type = 0;
  // A missing value, or one that is not a DWORD, makes the call fail and counts as light.
  if (RegGetValueW(Root, SubKey.c_str(), L"AppsUseLightTheme", RRF_RT_REG_DWORD, &type, &value, &size) != ERROR_SUCCESS)
    return false;
  return value == 0;
}

bool IsWindowsDarkMode() {
  return IsDarkModeKey(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
}

void SetDarkStyleName(const std::wstring& AName) {
  LightStyleName = StartStyleName;
  DarkStyleName = AName;
}

void ApplyDarkStyle(bool Dark) {
  const std::wstring& name = Dark ? DarkStyleName : LightStyleName;
  // Compared without case, so asking for the style already active does not set it again.
  if (AnsiSameText(TStyleManager::ActiveStyle().Name, name)) return;
  TStyleManager::TrySetStyle(name);
}

void FollowWindowsDarkMode() { ApplyDarkStyle(IsWindowsDarkMode()); }

void ApplyStartStyle(bool UseDarkMode) {
  // Must come before the switches below: until then DarkStyleName equals the start style and
  // ApplyDarkStyle(true) would select that.
  SetDarkStyleName(L"Windows10 Dark");
  if (UseDarkMode)
    ApplyDarkStyle(true);
  else if (ReadBoolFromIniFile(ConfigFile, L"Config", L"DarkMode", false))
    FollowWindowsDarkMode();
}

TColor StyledColor(TStyleColor StyleColor, TColor Default) {
  const TStyle& s = StyleServices();
  return s.IsSystem ? Default : s.Color(StyleColor);
}

TColor StyledFontColor(TStyleFont StyleFont, TColor Default) {
  const TStyle& s = StyleServices();
  return s.IsSystem ? Default : s.FontColor(StyleFont);
}

TColor StyledSystemColor(TColor Color) { return StyleServices().SystemColor(Color); }

int ColorDistance(TColor Color1, TColor Color2) {
  if (Color1 == Color2) return 0;
  // Values from 0x1000000 up lie beyond the three 8-bit channels and count as references. Two
  // different references are still compared by their low three bytes.
  const bool sys1 = Color1 >= 0x1000000, sys2 = Color2 >= 0x1000000;
  if (sys1 != sys2) return 255;
  auto channel = [](TColor C, int Shift) { return static_cast<int>((C >> Shift) & 0xFF); };
  double sum = 0;
  for (int shift : {0, 8, 16}) {
    const int d = channel(Color1, shift) - channel(Color2, shift);
    sum += d * d;
  }
  // Dividing by 3 keeps the result within 0 to 255: black to white gives 255, black to pure red
  // gives sqrt(65025 / 3), rounded to 147.
  return static_cast<int>(std::lround(std::sqrt(sum / 3)));
}

void DrawStyledListItem(TCanvas& Canvas, const TRect& Rect, bool Selected, const std::wstring& Text) {
  const TStyle& style = StyleServices();
  Canvas.BrushColor = Selected ? style.Highlight : style.Color(scComboBox);
  Canvas.FillRect(Rect);
  Canvas.Font.Color = Selected ? style.HighlightText : style.Fonts[sfEditBoxTextNormal];
  Canvas.TextOut(Rect.Left + 2, Rect.Top + 1, L" " + Text);
}
