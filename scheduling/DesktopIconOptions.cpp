/*
 * Turns the option text of a backup shortcut into dialog state and back, and works out what the
 * dialog shows for its tasks. Parsing cuts the text item by item and matches it against the same
 * tables that building indexes, so table order, TIconAction and the Status numbers must stay in
 * step. Unrecognised options travel through FOpt and are appended last. Nothing is shared between
 * calls except these constant tables.
 */
#include "platform/rtl/Win.h"
#include "scheduling/DesktopIconOptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "platform/i18n/GetText.h"

namespace {

// The index is the Status number, so 2 stands for wait; reordering this changes both parsing and
// building.
const wchar_t* const PromptValues[] = {L"quiet", L"delay", L"wait", L"error", L"silent"};
// The option of each action after the backup (none for iaNone).
const wchar_t* const ActionOptions[][2] = {{nullptr, nullptr},  {L"suspend", L"standby"}, {L"suspend", L"hibernate"},
                                           {L"end", L"logoff"}, {L"end", L"restart"},     {L"end", L"shutdown"},
                                           {L"end", L"lockdown"}, {L"end", L"hybrid"}};

// Works on a copy, which leaves Item whole for the next name the caller tries.
bool OptionValue(const std::wstring& Item, const wchar_t* Name, std::wstring& Value) {
  Value = Item;
  return ReadOptionValue(Value, Name);
}

}  // namespace

// ---- options ----

void ParseDesktopIconOptions(TDesktopIconState& State, std::wstring Options) {
  // Only FOpt is reset. A field whose option is missing keeps the value the caller put in.
  State.FOpt.clear();
  while (!Options.empty()) {
    const std::wstring item = CutNextQuotedItem(Options, L' ', L'"');
    // Items without a leading slash or dash are dropped; a dash comes back as a slash in FOpt.
    if (item.empty() || (item[0] != L'/' && item[0] != L'-')) continue;
    const std::wstring r = item.substr(1);
    std::wstring v;
    if (OptionValue(r, L"end", v)) {
      for (int a : {iaLogoff, iaRestart, iaShutdown, iaLockDown, iaHybridDown})
        if (TextMatchesOption(v, ActionOptions[a][1])) {
          State.Action = a;
          break;
        }
    } else if (OptionValue(r, L"suspend", v)) {
      if (TextMatchesOption(v, L"standby")) State.Action = iaStandby;
      else if (TextMatchesOption(v, L"hibernate")) State.Action = iaHibernate;
    } else if (OptionValue(r, L"prompt", v)) {
      for (int s : {0, 2, 3, 1, 4})
        if (TextMatchesOption(v, PromptValues[s])) {
          State.Status = s;
          break;
        }
    } else if (TextMatchesOption(r, L"hide")) {
      State.Splash = true;
    } else if (TextMatchesOption(r, L"parallel")) {
      State.Parallel = true;
    } else if (TextMatchesOption(r, L"noaction")) {
      State.ActionChangeable = false;
    } else if (OptionValue(r, L"erractions", v)) {
      State.ActErr = static_cast<int>(CutNextInt64(v, L' ', 0));
    } else {
      // Back at the end as it came: quoted as a whole when it holds a blank.
      State.FOpt += L" " + QuoteIfContains(L"/" + r, L" ");
    }
  }
}

std::wstring BuildDesktopIconOptions(const TDesktopIconState& State) {
  // A Status outside 0 to 4 falls back to 1, delay.
  const int status = State.Status == 0 || (State.Status >= 2 && State.Status <= 4) ? State.Status : 1;
  std::wstring r = FormatOptionValue(L"prompt", PromptValues[status]);
  if (State.Parallel) r += FormatOption(L"parallel");
  if (State.Splash) r += FormatOption(L"hide");
  if (!State.ActionChangeable && !State.Parallel) r += FormatOption(L"noaction");
  if (State.Action > iaNone && State.Action <= iaHybridDown)
    r += FormatOptionValue(ActionOptions[State.Action][0], ActionOptions[State.Action][1]);
  if (State.ActErr > 0) r += FormatOptionInt(L"erractions", State.ActErr);
  return r + State.FOpt;
}

TTasksView ShowTasksView(const std::wstring& Tasks, bool HasAutoTasks) {
  TTasksView v;
  // Fills Count as well, so it must run before the lines that test it.
  v.Hint = SplitToLines(Tasks, L' ', L'"', v.Count);
  v.ShowHint = v.Count > 1;
  // One task shows as itself, without the quotes that keep it one item.
  v.Text = v.Count > 1 ? SafeFormat(LoadResString(L"%u selected tasks"), {v.Count}) : v.Hint;
  v.AutoTaskButton = v.Count <= 1 && HasAutoTasks;
  v.ParallelBox = v.Count > 1;
  return v;
}

TAutoTaskChoice AutoTaskChoice(const std::wstring& Item) {
  TAutoTaskChoice c;
  std::wstring rest = Item;
  std::wstring number = CutNextItem(rest, L':');
  bool error = false;
  // "3: Docs" gives Nr 3 and "Automatic backup 3: Docs"; "0: All" gives Nr 0 and "Automatic
  // backups: All".
  c.Nr = static_cast<int>(CutNextInt64(number, L' ', error, 1));
  if (error) c.Nr = 1;
  if (c.Nr != 0)
    c.Text = SafeFormat(LoadResString(L"Automatic backup %u: "), {c.Nr}) + Trim(rest);
  else
    c.Text = LoadResString(L"Automatic backups") + L":" + rest;
  return c;
}
