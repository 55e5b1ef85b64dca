/*
 * Holds the colours of two built-in styles in a table built on first use, with an index that picks
 * the active one. Lookups go through that index, so TrySetStyle only moves it and then tells the
 * Application to restyle. SystemColor translates system colour references for a style that is not
 * the system look. SetDarkWindowFrame is separate from the table and affects only the frame
 * Windows draws.
 */
#include "platform/forms/Style.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/SysUtils.h"

namespace {

// TStyle gives its colour arrays no initial values, so a new element needs an entry both here and
// in MakeDarkStyle.
TStyle MakeSystemStyle() {
  TStyle s;
  s.Name = L"Windows";
  s.IsSystem = true;
  s.Colors[scWindow] = clBtnFace;
  s.Colors[scPanel] = clBtnFace;
  s.Colors[scEdit] = clWindow;
  s.Colors[scComboBox] = clWindow;
  s.Colors[scListBox] = clWindow;
  s.Colors[scListView] = clWindow;
  s.Colors[scTreeView] = clWindow;
  s.Colors[scButtonNormal] = clBtnFace;
  s.Colors[scButtonPressed] = RGB(0xA6, 0xCA, 0xF0);
  s.Colors[scButtonFocused] = clBtnFace;
  s.Colors[scBorder] = clBtnShadow;
  s.Fonts[sfWindowTextNormal] = clWindowText;
  s.Fonts[sfWindowTextDisabled] = clGrayText;
  s.Fonts[sfButtonTextNormal] = clBtnText;
  s.Fonts[sfButtonTextDisabled] = clGrayText;
  s.Fonts[sfEditBoxTextNormal] = clWindowText;
  s.Fonts[sfListItemTextNormal] = clWindowText;
  s.Fonts[sfListItemTextSelected] = clHighlightText;
  s.Fonts[sfPanelTextNormal] = clBtnText;
  s.Highlight = clHighlight;
  s.HighlightText = clHighlightText;
  return s;
}

TStyle MakeDarkStyle() {
  TStyle s;
  s.Name = L"Windows10 Dark";
  s.IsSystem = false;
  s.Dark = true;
  const TColor window = RGB(0x2B, 0x2B, 0x2B), edit = RGB(0x1E, 0x1E, 0x1E);
  const TColor text = RGB(0xE6, 0xE6, 0xE6), gray = RGB(0x80, 0x80, 0x80);
  s.Colors[scWindow] = window;
  s.Colors[scPanel] = window;
  s.Colors[scEdit] = edit;
  s.Colors[scComboBox] = edit;
  s.Colors[scListBox] = edit;
  s.Colors[scListView] = edit;
  s.Colors[scTreeView] = edit;
  s.Colors[scButtonNormal] = RGB(0x3C, 0x3C, 0x3C);
  s.Colors[scButtonPressed] = RGB(0x26, 0x4F, 0x78);
  s.Colors[scButtonFocused] = RGB(0x46, 0x46, 0x46);
  s.Colors[scBorder] = RGB(0x64, 0x64, 0x64);
  s.Fonts[sfWindowTextNormal] = text;
  s.Fonts[sfWindowTextDisabled] = gray;
  s.Fonts[sfButtonTextNormal] = text;
  s.Fonts[sfButtonTextDisabled] = gray;
  s.Fonts[sfEditBoxTextNormal] = text;
  s.Fonts[sfListItemTextNormal] = text;
  s.Fonts[sfListItemTextSelected] = RGB(0xFF, 0xFF, 0xFF);
  s.Fonts[sfPanelTextNormal] = text;
  s.Highlight = RGB(0x00, 0x5A, 0x9E);
  s.HighlightText = RGB(0xFF, 0xFF, 0xFF);
  return s;
}

const std::vector<TStyle>& Styles() {
  // Never destroyed: forms freed during static destruction may still paint.
  static const auto* styles = new std::vector<TStyle>{MakeSystemStyle(), MakeDarkStyle()};
  return *styles;
}

// Index into Styles(): 0 is the system look, because it comes first in the list. Only TrySetStyle
// changes it, and only to an index it has just found.
size_t ActiveIndex = 0;

}  // namespace

TColor TStyle::SystemColor(TColor C) const {
  if (IsSystem || !IsSystemColor(C)) return C;
  switch (C) {
    case clBtnFace: return Colors[scButtonNormal];
    // A window background maps to the edit colour, not to scWindow: in the dark style clWindow
    // gives 1E1E1E, while forms use 2B2B2B.
    case clWindow: return Colors[scEdit];
    case clWindowText: return Fonts[sfWindowTextNormal];
    case clBtnText: return Fonts[sfButtonTextNormal];
    case clGrayText: return Fonts[sfWindowTextDisabled];
    case clHighlight: return Highlight;
    case clHighlightText: return HighlightText;
    case clBtnShadow:
    case clWindowFrame:
    case clActiveBorder: return Colors[scBorder];
    case clBtnHighlight: return RGB(0x50, 0x50, 0x50);
    case clInfoBk: return RGB(0x3C, 0x3C, 0x3C);
    case clInfoText: return Fonts[sfWindowTextNormal];
    // System colours without a mapping stay references, so they keep the Windows colour even in a
    // dark style.
    default: return C;
  }
}

// The reference stays valid after a switch, but then still names the previous style; ask again to
// get the new one.
const TStyle& TStyleManager::ActiveStyle() { return Styles()[ActiveIndex]; }

std::vector<std::wstring> TStyleManager::StyleNames() {
  std::vector<std::wstring> names;
  for (const auto& s : Styles()) names.push_back(s.Name);
  return names;
}

bool TStyleManager::TrySetStyle(const std::wstring& Name, bool ShowError) {
  for (size_t i = 0; i < Styles().size(); ++i) {
    if (!AnsiSameText(Styles()[i].Name, Name)) continue;
    // Naming the style that is already active succeeds without restyling anything.
    if (i != ActiveIndex) {
      // The index must change before StyleChanged runs, since whatever repaints from there asks
      // ActiveStyle for its colours.
      ActiveIndex = i;
      if (Application) Application->StyleChanged();
    }
    return true;
  }
  if (ShowError && Application) Application->ShowError(L"Style \"" + Name + L"\" not found");
  return false;
}

void SetDarkWindowFrame(HWND Wnd, bool Dark) {
  // Frames are light unless made dark: until the first dark one, a light
  // request has nothing to undo, and dwmapi.dll need not load.
  static bool madeDark = false;
  if (!Dark && !madeDark) return;
  madeDark = true;
  using TDwmSetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  // Loaded once and never freed, so the function pointer kept below stays valid.
  static HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  static auto set = dwm ? reinterpret_cast<TDwmSetWindowAttribute>(
                              reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")))
                        : nullptr;
  // Without the library, the function or a window, the call does nothing.
  if (!set || !Wnd) return;
  BOOL value = Dark ? TRUE : FALSE;
  // 20 is the attribute since Windows 10 20H1, 19 before it.
  if (FAILED(set(Wnd, 20, &value, sizeof(value)))) set(Wnd, 19, &value, sizeof(value));
}
