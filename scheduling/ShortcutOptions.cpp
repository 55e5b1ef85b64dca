/*
 * Translates between the command line of a starter shortcut and TShortcutState, in both
 * directions. Parsing cuts the line into items: a leading / or - makes an option, and other items
 * select groups by exact name. Writing puts the chosen groups first and then the options in a
 * fixed order, so a line that is read and written again comes out in one standard form, without
 * the options the state has no field for.
 */
#include "platform/rtl/Win.h"
#include "scheduling/ShortcutOptions.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"

// ---- options ----

bool TermAllowed(int Action) { return Action > 1; }

// State is changed in place: an option absent from CmdLine leaves its field as it was, and groups
// selected earlier stay selected.
void ParseShortcutOptions(TShortcutState& State, std::wstring CmdLine) {
  State.Selected.resize(State.Configs.size());
  while (!CmdLine.empty()) {
    const std::wstring item = CutNextQuotedItem(CmdLine, L' ', L'"');
    if (item.empty()) continue;
    if (item[0] != L'/' && item[0] != L'-') {
      for (size_t i = 0; i < State.Configs.size(); ++i)
        if (State.Configs[i] == item) State.Selected[i] = true;
      continue;
    }
    const std::wstring r = item.substr(1);
    // ReadOptionValue works on v in place, so each test below starts again from a fresh copy of r.
    std::wstring v = r;
    if (TextMatchesOption(r, L"prompt")) {
      State.Action = 1;
    } else if (v = r; ReadOptionValue(v, L"suspend")) {
      if (TextMatchesOption(v, L"standby")) State.Action = 2;
      else if (TextMatchesOption(v, L"hibernate")) State.Action = 3;
    } else if (v = r; ReadOptionValue(v, L"end")) {
      if (TextMatchesOption(v, L"logoff")) State.Action = 4;
      else if (TextMatchesOption(v, L"restart")) State.Action = 6;
      else if (TextMatchesOption(v, L"poweroff") || TextMatchesOption(v, L"shutdown")) State.Action = 5;
    } else if (v = r; ReadOptionValue(v, L"erractions")) {
      State.ActErr = static_cast<int>(CutNextInt64(v, L' ', 0));
    } else if (TextMatchesOption(r, L"term")) {
      State.Term = true;
    } else if (TextMatchesOption(r, L"lockscreen")) {
      if (State.ShowLock) State.LockScreen = true;
    } else if (v = r; ReadOptionValue(v, L"ini")) {
      State.IniPath = v;
    } else if (v = r; ReadOptionValue(v, L"logmode")) {
      // Only on or off survives: a value of 3 sets WriteLog and is written back as 1.
      State.WriteLog = CutNextInt64(v, L' ', 1) != 0;
    }
    // Anything else (/force among them) is written anew or dropped.
  }
}

std::wstring BuildShortcutOptions(const TShortcutState& State) {
  // Indexed by Action - 1, so 5 picks end with shutdown; a null second entry marks an option
  // without a value.
  static const wchar_t* const actions[][2] = {{L"prompt", nullptr},     {L"suspend", L"standby"},
                                              {L"suspend", L"hibernate"}, {L"end", L"logoff"},
                                              {L"end", L"shutdown"},    {L"end", L"restart"}};
  std::wstring r = L"/force";
  if (!State.IniPath.empty()) r += FormatOptionValue(L"ini", State.IniPath);
  if (State.WriteLog) r += FormatOptionValue(L"logmode", L"1");
  if (State.LockScreen) r += FormatOption(L"lockscreen");
  if (State.Action >= 1 && State.Action <= 6) {
    const auto& a = actions[State.Action - 1];
    r += a[1] ? FormatOptionValue(a[0], a[1]) : FormatOption(a[0]);
    if (State.Term && TermAllowed(State.Action)) r += FormatOption(L"term");
  }
  if (State.ActErr > 0) r += FormatOptionInt(L"erractions", State.ActErr);
  return r;
}

std::wstring ShortcutCommandLine(const TShortcutState& State) {
  std::wstring r;
  // Selected can be shorter than Configs until a parse has resized it; groups past its end count
  // as not chosen.
  for (size_t i = 0; i < State.Configs.size(); ++i)
    if (i < State.Selected.size() && State.Selected[i]) r += QuoteIfContains(State.Configs[i], L" ") + L" ";
  return r + BuildShortcutOptions(State);
}
