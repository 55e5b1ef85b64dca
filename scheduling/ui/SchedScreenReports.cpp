/*
 * Carries out the scheduler's requests for user input by opening the matching dialog and passing
 * its result back. Each method waits for its dialog and holds no state between calls.
 */
#include "platform/rtl/Win.h"
#include "scheduling/ui/SchedScreenReports.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/PasswordDlg.h"
#include "platform/i18n/GetText.h"
#include "scheduling/ui/SelSchedTaskDlg.h"
#include "scheduling/ui/ShortcutDlg.h"

TSelectTaskResult TSchedScreenReports::SelectTask(const std::wstring& Title, TWinTaskScheduler& Scheduler,
                                                  const std::wstring& Filter, int& TaskIndex, int& TrgIndex) {
  // A TaskList that is set takes precedence; otherwise the call goes to the free function
  // SelectScheduledTask with the same arguments.
  if (TaskList) return TaskList->Execute(Title, Scheduler, Filter, TaskIndex, TrgIndex);
  return SelectScheduledTask(Title, Scheduler, Filter, TaskIndex, TrgIndex);
}

bool TSchedScreenReports::EditStarterTask(const std::wstring& ConfigList, std::wstring& Name, std::wstring& CmdLine) {
  // The smart pointer owns the dialog, so it is released on each way out, also on an exception.
  TFormPtr<TShortcutDialog> dlg(new TShortcutDialog);
  return dlg->Execute(LoadResString(L"Edit Windows Scheduled Task"), LoadResString(L"Name of task:"), false,
                      ConfigList, Name, CmdLine, LoadResString(L"Next"));
}

bool TSchedScreenReports::AskTaskName(const std::wstring& Title, const std::wstring& Prompt, std::wstring& Name) {
  return InputText(Place, Title, Prompt, false, Name);
}

bool TSchedScreenReports::AskPassword(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd) {
  // Reduces the dialog's result to a Boolean: anything other than mrOk counts as refused.
  return AskAnsiPassword(Title, Prompt, false, Pwd) == mrOk;
}
