// The visual style every control draws with.
//
// Two styles exist: the system look ("Windows": every colour is a system
// colour reference, so the controls look as Windows draws them) and a dark
// one ("Windows10 Dark"). The active style is process-wide; switching it restyles every
// open form (TApplication::StyleChanged) and sets the dark window frame where
// Windows offers it. Controls never cache style colours: they ask at paint
// time.
#pragma once
#include "platform/forms/Graphics.h"
#include <string>
#include <vector>

// Elements whose colour a style defines.
enum TStyleColor {
  scWindow,         // form and panel background
  scPanel,
  scEdit,           // edit, memo, combo box and list backgrounds
  scComboBox,
  scListBox,
  scListView,
  scTreeView,
  scButtonNormal,   // button face
  scButtonPressed,  // pressed button; also the selection of owner-drawn lists
  scButtonFocused,
  scBorder,
};

enum TStyleFont {
  sfWindowTextNormal,
  sfWindowTextDisabled,
  sfButtonTextNormal,
  sfButtonTextDisabled,
  sfEditBoxTextNormal,
  sfListItemTextNormal,
  sfListItemTextSelected,
  sfPanelTextNormal,
};

struct TStyle {
  std::wstring Name;
  bool IsSystem = true;  // the plain Windows look
  bool Dark = false;
  TColor Colors[scBorder + 1];
  TColor Fonts[sfPanelTextNormal + 1];
  TColor Highlight, HighlightText;

  TColor Color(TStyleColor C) const { return Colors[C]; }
  TColor FontColor(TStyleFont F) const { return Fonts[F]; }
  // A system colour reference mapped to this style (plain colours pass).
  TColor SystemColor(TColor C) const;
};

class TStyleManager {
 public:
  static const TStyle& ActiveStyle();
  static std::vector<std::wstring> StyleNames();
  // Switches to the named style (case-insensitive) and restyles open forms.
  // An unknown name changes nothing and, with ShowError, is reported in a
  // message box; it never raises.
  static bool TrySetStyle(const std::wstring& Name, bool ShowError = true);
};

inline const TStyle& StyleServices() { return TStyleManager::ActiveStyle(); }

// Sets or clears the dark window frame of a top-level window (Windows 10 and
// later; elsewhere nothing happens).
void SetDarkWindowFrame(HWND Wnd, bool Dark);
