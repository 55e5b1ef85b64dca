/*
 * Builds the command lines of the suite by plain concatenation; nothing is started here. Each
 * option piece brings its own leading blank, so options are joined without separators, while a
 * path from QuotedArg brings none and needs an explicit blank in front of it. Starter groups are
 * built in two steps: the base line first, then the parallel or the serial function adds the tasks
 * to it.
 */
#include "platform/rtl/Win.h"
#include "foundation/QvCommandLine.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"

// spDelay has no case of its own: it and any value outside the enum give "delay".
std::wstring StatusPromptValue(TStatusPrompt Prompt) {
  switch (Prompt) {
    case spWait: return L"wait";
    case spQuiet: return L"quiet";
    case spError: return L"error";
    case spSilent: return L"silent";
    default: return L"delay";
  }
}

bool StatusPromptWaits(TStatusPrompt Prompt) { return Prompt == spDelay || Prompt == spError; }

std::wstring QuotedArg(const std::wstring& Path) { return QuoteIfContains(Path, L" "); }

std::wstring MailBackupStatusOptions(TStatusPrompt Prompt, int WaitSeconds, bool OnTop) {
  std::wstring s = FormatOptionValue(L"prompt", StatusPromptValue(Prompt));
  // With spDelay, 10 seconds and OnTop false the result is " /prompt:delay /wait:10 /status:normal
  // /hide /force"; with spQuiet the wait part drops out and WaitSeconds is ignored.
  if (StatusPromptWaits(Prompt)) s += FormatOptionInt(L"wait", WaitSeconds);
  return s + FormatOptionValue(L"status", OnTop ? L"ontop" : L"normal") + FormatOption(L"hide") +
         FormatOption(L"force");
}

std::wstring MailBackupCommandLine(const std::wstring& Exe, const std::wstring& TaskFile,
                                   TStatusPrompt Prompt, int WaitSeconds, bool OnTop) {
  return QuotedArg(Exe) + L" " + QuotedArg(TaskFile) + FormatOptionValue(L"startapp", L"tellvane") +
         MailBackupStatusOptions(Prompt, WaitSeconds, OnTop);
}

std::wstring MailRestoreCommandLine(const std::wstring& Exe, const std::wstring& RestoreTask) {
  return QuotedArg(Exe) + L" " + QuotedArg(RestoreTask) + FormatOption(L"hide") +
         FormatOptionValue(L"prompt", L"wait") + FormatOption(L"restore");
}

std::wstring StarterBaseCommandLine(const std::wstring& Exe, const TStarterCallOptions& O) {
  std::wstring s = QuotedArg(Exe) + FormatOptionValue(L"startapp", L"ostrelo") +
                   FormatOptionValue(L"prompt", StatusPromptValue(O.Prompt));
  // An empty path is left out, as FormatOptionValue would otherwise write "/ini:" with nothing
  // behind the colon.
  if (!O.IniPath.empty()) s += FormatOptionValue(L"ini", O.IniPath);
  if (!O.LogDir.empty()) s += FormatOptionValue(L"logdir", O.LogDir);
  if (O.Hide) s += FormatOption(L"hide");
  if (O.NoSound) s += FormatOption(L"nosound");
  if (O.Elevate) s += FormatOption(L"elevate");
  if (StatusPromptWaits(O.Prompt)) s += FormatOptionInt(L"wait", O.WaitSeconds);
  return s + FormatOption(L"force") + FormatOption(L"noaction");
}

std::wstring StarterParallelCommandLine(const std::wstring& Base, int Position, int StartDelay,
                                        const std::wstring& TaskFile) {
  std::wstring s = Base;
  // The first entry starts at once. Position 2 with a StartDelay of 5 gives " /delay:10 /xinst:3".
  // The cast comes before the multiplication, so the product is formed in 64 bits and cannot
  // overflow int.
  if (StartDelay > 0 && Position > 0)
    s += FormatOptionInt(L"delay", static_cast<int64_t>(Position) * StartDelay);
  return s + FormatOptionInt(L"xinst", Position + 1) + L" " + QuotedArg(TaskFile);
}

std::wstring StarterSerialCommandLine(const std::wstring& Base, const std::vector<std::wstring>& TaskFiles) {
  std::wstring s = Base;
  // The tasks keep the order of the list; an empty list returns Base unchanged.
  for (const std::wstring& task : TaskFiles) s += L" " + QuotedArg(task);
  return s;
}

std::wstring StarterEditCommandLine(const std::wstring& Exe, const std::wstring& LogDir,
                                    const std::wstring& TaskFile) {
  std::wstring s = QuotedArg(Exe) + FormatOptionValue(L"startapp", L"ostrelo");
  if (!LogDir.empty()) s += FormatOptionValue(L"logdir", LogDir);
  return s + L" " + QuotedArg(TaskFile) + FormatOption(L"edit");
}

std::wstring PlannerModeValue(TPlannerMode Mode) {
  switch (Mode) {
    case pmDifferential: return L"differential";
    case pmIncremental: return L"incremental";
    // Covers pmFull and any value outside the enum.
    default: return L"full";
  }
}

std::wstring PlannerRunArguments(const std::wstring& TaskFile, TPlannerMode Mode,
                                 const std::wstring& BackupDir, const std::wstring& Options) {
  // Options is appended untouched, so without its leading blank it would run into "/force". An
  // empty BackupDir is still written, as "/backupdir:".
  return QuotedArg(TaskFile) + FormatOptionValue(L"startapp", L"almanor") +
         FormatOptionValue(L"mode", PlannerModeValue(Mode)) + FormatOptionValue(L"backupdir", BackupDir) +
         FormatOption(L"force") + Options;
}

std::wstring PlannerRunCommandLine(const std::wstring& Exe, const std::wstring& Arguments) {
  // Unlike QuotedArg this quotes without looking, so Exe must come without quotes of its own.
  return L"\"" + Exe + L"\" " + Arguments;
}

std::wstring PlannerEditCommandLine(const std::wstring& Exe, const std::wstring& TaskFile) {
  return QuotedArg(Exe) + L" " + QuotedArg(TaskFile) + FormatOptionValue(L"startapp", L"almanor") +
         FormatOption(L"edit");
}

std::wstring WatchdogEditCommandLine(const std::wstring& Exe, const std::wstring& TaskFile) {
  return QuotedArg(Exe) + L" " + QuotedArg(TaskFile) + FormatOption(L"edit");
}

std::wstring SchedulerTaskOptions() {
  return FormatOption(L"force") + FormatOptionValue(L"startapp", L"scheduler");
}
