/*
 * Turns the wizard's page record into the arguments, name and user data of a scheduled task, and
 * reads existing arguments back into the record. The action selects the texts, tags and base
 * options from tables indexed by its ordinal. Parsing may switch the page's action, so the user
 * data and arguments should be made from the same page after it. Task files are relative to FPath
 * in the record and absolute in the arguments of a finished task. Inside the record tasks are
 * separated by commas, on the command line by blanks.
 */
#include "platform/rtl/Win.h"
#include "scheduling/TaskSchedDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/SysUtils.h"
#include "scheduling/WinTask.h"

// ---- actions ----

const wchar_t* const UserDataTag[7] = {L"Backup", L"Restore", L"Cleanup", L"Schedule",
                                       L"Verify", L"Starter", L"Tellvane"};
const wchar_t* const TaskFileExt[7] = {L".buj", L".rsj", L".cuj", L"", L".vfj", L"", L".buj"};

namespace {

// These tables are read by the ordinal of TQvAction: a new or moved enum value needs the same
// change in each of them.
const wchar_t* const NamePrefix[7] = {L"Backup-", L"Restore-", L"Cleanup-", L"Schedule-",
                                      L"Verify-", L"Starter-", L"Thunderbird Backup-"};
// N_ only marks a text for the translation catalogue; the lookup happens when ActionText passes
// the entry to _().
const wchar_t* const ActionTexts[7] = {N_(L"Backup"), N_(L"Restore"),       N_(L"Cleanup"),
                                       N_(L"Alternating schedule"),         N_(L"Verify"),
                                       N_(L"Start backups"),                N_(L"Thunderbird mail backup")};
const wchar_t* const FilterTexts[7] = {N_(L"Backup tasks"), N_(L"Restore tasks"), N_(L"Cleanup tasks"),
                                       N_(L"Backup tasks"), N_(L"Verify tasks"),  N_(L"Backup tasks"),
                                       N_(L"Backup tasks")};

// A blank separates command-line items and a comma separates entries of Tasks, so a name holding
// either must be quoted to stay in one piece.
const wchar_t QuotedChars[] = L" ,";

// Blanks at both ends removed.
std::wstring TrimBlanks(const std::wstring& S) {
  // Once a non-blank is found, the search from the end must succeed too. For " a b " first is 1
  // and the last non-blank is 3, so 3 characters are kept: "a b".
  const size_t first = S.find_first_not_of(L' ');
  if (first == std::wstring::npos) return {};
  return S.substr(first, S.find_last_not_of(L' ') - first + 1);
}

// The first comma-separated item of S as it is written, quotes included.
std::wstring FirstItemAsWritten(const std::wstring& S) {
  // A comma inside quotes does not end the item: from "a,b",c the result is "a,b" with its quotes.
  // Without a closing quote the rest of S is taken.
  bool quoted = false;
  size_t end = 0;
  for (; end < S.size(); ++end) {
    if (S[end] == L'"') quoted = !quoted;
    else if (S[end] == L',' && !quoted) break;
  }
  return TrimBlanks(S.substr(0, end));
}

// Item "word:value" whose word abbreviates Name: Value gets the value.
bool OptionValue(const std::wstring& Item, const wchar_t* Name, std::wstring& Value) {
  // Value is overwritten even when the name does not match, so callers use it only after a true
  // result.
  Value = Item;
  return ReadOptionValue(Value, Name);
}

}  // namespace

bool IsFileAction(TQvAction Action) {
  return Action == paBackup || Action == paRestore || Action == paCleanup || Action == paVerify;
}

// Together with IsFileAction this splits the seven actions into two groups without overlap; a new
// action has to join one of them.
bool IsKeyedAction(TQvAction Action) { return Action == paSchedule || Action == paStarter || Action == paTellvane; }

// Key is ignored for the file actions: paSchedule with the key Week gives Schedule-Week, paBackup
// gives plain Backup.
std::wstring TaskUserData(TQvAction Action, const std::wstring& Key) {
  const std::wstring tag = UserDataTag[Action];
  return IsKeyedAction(Action) ? tag + L"-" + Key : tag;
}

std::wstring NewTaskName(TQvAction Action, const std::wstring& ATask) {
  if (IsKeyedAction(Action)) return NamePrefix[Action] + ATask;
  // CutNextQuotedItem removes what it returns from its argument, hence the copy. For paBackup,
  // docs.buj,mail.buj gives Backup-docs.
  std::wstring tasks = ATask;
  return NamePrefix[Action] + DeleteExtension(ExtractFileName(CutNextQuotedItem(tasks, L',', L'"')));
}

std::wstring BaseOptions(TQvAction Action) {
  switch (Action) {
    case paBackup:
    case paTellvane: return FormatOption(L"force") + FormatOptionValue(L"startapp", L"scheduler");
    case paRestore: return FormatOption(L"restore");
    case paCleanup: return FormatOption(L"clean");
    case paVerify: return FormatOption(L"verify");
    default: return L" ";
  }
}

std::wstring ActionText(TQvAction Action) { return _(ActionTexts[Action]); }

std::wstring TaskFieldLabel(TQvAction Action) {
  switch (Action) {
    case paSchedule: return _(L"Name of alternating schedule:");
    case paStarter: return {};
    case paTellvane: return _(L"Thunderbird mail profile:");
    default: return SafeFormat(_(L"Tasks (%s):"), {ActionText(Action)});
  }
}

std::wstring TaskFileFilter(TQvAction Action) {
  // Untranslated, paBackup gives "Backup tasks|*.buj"; an action without an extension ends in "|*"
  // and so matches all names.
  return _(FilterTexts[Action]) + L"|*" + TaskFileExt[Action];
}

std::wstring WizardCaption(TQvAction Action) {
  return _(L"Windows Scheduled Task Wizard") + L" (" + ActionText(Action) + L")";
}

// ---- the program page ----

bool WaitControlsEnabled(int Prompt) { return Prompt == 1 || Prompt == 3; }

// The defaults of a new page give force, startapp scheduler, hide, prompt delay and wait 3;
// settings at their zero value, such as Priority or LogMode, write nothing.
std::wstring BuildTaskOptions(const TProgramPageState& Page, bool WithIni) {
  static const wchar_t* const prompts[] = {L"wait", L"delay", L"quiet", L"error", L"silent"};
  static const wchar_t* const ends[][2] = {{L"suspend", L"standby"}, {L"suspend", L"hibernate"},
                                           {L"end", L"logoff"},      {L"end", L"shutdown"},
                                           {L"end", L"restart"}};
  std::wstring r = BaseOptions(Page.Action);
  if (Page.Hide) r += FormatOption(L"hide");
  if (Page.Parallel) r += FormatOption(L"parallel");
  if (Page.Prompt >= 0 && Page.Prompt <= 4) r += FormatOptionValue(L"prompt", prompts[Page.Prompt]);
  // Wait is written for Prompt 1 and 3 only; with another prompt its value does not reach the
  // command line.
  if (WaitControlsEnabled(Page.Prompt)) r += FormatOptionInt(L"wait", Page.Wait);
  if (Page.ActErr > 0) r += FormatOptionInt(L"erractions", Page.ActErr);
  if (Page.Priority == 1) r += FormatOptionValue(L"speed", L"slow");
  if (Page.Priority == 2) r += FormatOptionValue(L"speed", L"fast");
  if (WithIni && !Page.IniFile.empty()) r += FormatOptionValue(L"ini", Page.IniFile);
  if (Page.LogMode > 0) r += FormatOptionInt(L"logmode", Page.LogMode);
  // The ends table starts at EndAction 1, so 4 picks shutdown. These numbers are one lower than
  // those of TShortcutState::Action, which has prompt as 1.
  if (Page.EndAction >= 1 && Page.EndAction <= 5)
    r += FormatOptionValue(ends[Page.EndAction - 1][0], ends[Page.EndAction - 1][1]);
  return r;
}

// Page.FPath and Page.Action must be set beforehand, as both steer the reading. Settings without
// an option in Args keep the value they had, while Tasks and UserOptions are replaced as a whole
// at the end.
void ParseTaskCommandLine(TProgramPageState& Page, std::wstring Args) {
  std::wstring tasks, user;
  while (!Args.empty()) {
    const std::wstring item = CutNextQuotedItem(Args, L' ', L'"');
    if (item.empty()) continue;
    if (item[0] != L'/' && item[0] != L'-') {
      if (!tasks.empty()) tasks += L',';
      tasks += QuoteIfContains(MakeRelativePath(Page.FPath, item), QuotedChars);
      continue;
    }
    const std::wstring r = item.substr(1);
    std::wstring v;
    // The first matching test takes the item, so the order of this chain decides which option an
    // abbreviation fitting several names stands for.
    if (OptionValue(r, L"end", v)) {
      if (TextMatchesOption(v, L"logoff")) Page.EndAction = 3;
      else if (TextMatchesOption(v, L"restart")) Page.EndAction = 5;
      else if (TextMatchesOption(v, L"poweroff") || TextMatchesOption(v, L"shutdown")) Page.EndAction = 4;
    } else if (OptionValue(r, L"suspend", v)) {
      if (TextMatchesOption(v, L"standby")) Page.EndAction = 1;
      else if (TextMatchesOption(v, L"hibernate")) Page.EndAction = 2;
    } else if (OptionValue(r, L"erractions", v)) {
      Page.ActErr = static_cast<int>(CutNextInt64(v, L' ', 0));
    } else if (OptionValue(r, L"speed", v)) {
      if (TextMatchesOption(v, L"fast")) Page.Priority = 2;
      else if (TextMatchesOption(v, L"slow")) Page.Priority = 1;
    } else if (OptionValue(r, L"ini", v)) {
      Page.IniFile = v;
    } else if (OptionValue(r, L"wait", v)) {
      Page.Wait = static_cast<int>(CutNextInt64(v, L' ', 5));
    } else if (OptionValue(r, L"logmode", v)) {
      Page.LogMode = static_cast<int>(CutNextInt64(v, L' ', 0));
    } else if (OptionValue(r, L"prompt", v)) {
      if (TextMatchesOption(v, L"wait")) Page.Prompt = 0;
      else if (TextMatchesOption(v, L"delay")) Page.Prompt = 1;
      else if (TextMatchesOption(v, L"error")) Page.Prompt = 3;
      else if (TextMatchesOption(v, L"quiet")) Page.Prompt = 2;
      else if (TextMatchesOption(v, L"silent")) Page.Prompt = 4;
    } else if (TextMatchesOption(r, L"quiet")) {
      // A bare quiet means the same as prompt with the value quiet, and is written back in that
      // longer form.
      Page.Prompt = 2;
    } else if (TextMatchesOption(r, L"hide")) {
      Page.Hide = true;
    } else if (TextMatchesOption(r, L"parallel")) {
      Page.Parallel = true;
    } else if (IsFileAction(Page.Action) && TextMatchesOption(r, L"force")) {
      // The words of the file actions switch only between them (and to a
      // schedule); under the other actions they are further options.
      Page.Action = paBackup;
    } else if (IsFileAction(Page.Action) && TextMatchesOption(r, L"clean")) {
      Page.Action = paCleanup;
    } else if (IsFileAction(Page.Action) && TextMatchesOption(r, L"restore")) {
      Page.Action = paRestore;
    } else if (IsFileAction(Page.Action) && TextMatchesOption(r, L"verify")) {
      Page.Action = paVerify;
    } else if (IsFileAction(Page.Action) && TextMatchesOption(r, L"mode")) {
      // From here on IsFileAction is false, so a later clean no longer switches the action but
      // lands in UserOptions.
      Page.Action = paSchedule;
    } else if (TextMatchesOption(r, L"sched") || OptionValue(r, L"startapp", v)) {
      // Written again by the base options.
    } else {
      // Kept as it came: quoted as a whole when it holds a blank.
      user += L" " + QuoteIfContains(L"/" + r, L" ");
    }
  }
  Page.Tasks = tasks;
  Page.UserOptions = TrimBlanks(user);
}

std::wstring TaskUserData(const TProgramPageState& Page, TQvAction CallerAction, const std::wstring& Key) {
  // Key belongs to the caller's action, so it is used only while the page still has that action.
  // If a paBackup caller's page was switched to paSchedule, the first entry of Tasks becomes the
  // key; switched to paRestore, the result is just the tag.
  if (Page.Action == CallerAction) return TaskUserData(CallerAction, Key);
  std::wstring tasks = Page.Tasks;
  return TaskUserData(Page.Action, CutNextQuotedItem(tasks, L',', L'"'));
}

std::wstring TaskActionArguments(const TProgramPageState& Page, const std::wstring& CommandLine) {
  // For these two actions the page's settings have no effect on the arguments.
  if (Page.Action == paStarter || Page.Action == paTellvane) return CommandLine;
  std::wstring r;
  if (Page.Action == paSchedule) {
    // Only the first entry counts as the schedule name. Its quotes are kept because it goes
    // straight onto the command line, where a name with a blank would otherwise split in two.
    r = FirstItemAsWritten(Page.Tasks);
  } else {
    std::wstring tasks = Page.Tasks;
    while (!tasks.empty()) {
      const std::wstring item = CutNextQuotedItem(tasks, L',', L'"');
      // Absolute paths make the finished task independent of FPath. This is the counterpart of the
      // relative paths made in ParseTaskCommandLine.
      if (!item.empty()) r += QuoteIfContains(MakeAbsolutePath(Page.FPath, item), QuotedChars) + L" ";
    }
  }
  r += BuildTaskOptions(Page, true);
  // Appended without further quoting, since the parser has already quoted each kept option that
  // holds a blank.
  if (!Page.UserOptions.empty()) r += L" " + Page.UserOptions;
  return r;
}

std::wstring PreparedCommandLine(TQvAction Action, const std::wstring& FPath, const std::wstring& ATask,
                                 const std::wstring& AOptions) {
  switch (Action) {
    case paStarter:
    case paTellvane: return AOptions;
    case paSchedule: return QuoteIfContains(ATask, QuotedChars) + L" " + AOptions;
    // Only paBackup splits ATask at its commas; the default case below takes the whole text as the
    // path of one file.
    case paBackup: {
      std::wstring tasks = ATask, r;
      while (!tasks.empty()) {
        const std::wstring item = CutNextQuotedItem(tasks, L',', L'"');
        if (item.empty()) continue;
        if (!r.empty()) r += L" ";
        r += QuoteIfContains(MakeRelativePath(FPath, item), QuotedChars);
      }
      return r + L" " + AOptions;
    }
    default: return QuoteIfContains(MakeRelativePath(FPath, ATask), QuotedChars) + L" " + AOptions;
  }
}

// ---- scheduler errors ----

std::wstring TaskSchedulerErrorText(HRESULT Code) {
  if (Code == TaskSchedulerNotAvailable)
    return LoadResString(L"Windows Task Scheduler 2.0 is not available on Windows XP");
  // HRESULT is signed and failure codes are negative: -2147024891 becomes 0x80070005 through the
  // cast.
  return SafeFormat(LoadResString(L"Error on connecting to Windows Task Scheduler:\r\n%s"),
                    {SystemErrorText(static_cast<uint32_t>(Code))});
}
