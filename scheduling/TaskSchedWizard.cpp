/*
 * Runs the scheduling wizard against the Windows Task Scheduler and offers small operations on its
 * tasks. Execute finds or makes a definition, loads it into Pages, lets the ShowPages callback
 * edit them, writes them back and registers the task. After wrRetry the caller may call again with
 * Retry set, which keeps the Pages of the failed call. Pages, OldType and CommandLine are members
 * shared by these steps. Task numbers passed in as AIndex start at 1, while the folder's own start
 * at 0.
 */
#include "platform/rtl/Win.h"
#include "scheduling/TaskSchedWizard.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/SystemInfo.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/CmdLine.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/SysUtils.h"

#include <memory>

namespace {

std::wstring QuotedPath(const std::wstring& Path) { return QuoteIfContains(Path, L" "); }

// The logon errors (unknown user or bad password ... name not mapped) and
// the invalid parameter: the caller may run the wizard again.
bool IsRetryCode(HRESULT Code) {
  // The low word of an HRESULT made from a system error is that error's number: 0x8007052E gives
  // 1326.
  const unsigned low = static_cast<unsigned>(Code) & 0xFFFF;
  return (low >= 1326 && low <= 1332) || low == 87;
}

std::wstring InvalidNameText(const std::wstring& Name) {
  return LoadResString(L"Task Scheduler") + L"\r\n" +
         Format(LoadResString(L"\"%s\" contains invalid characters (%s)!"), {Name, L"* ? < > : \" / \\ |"});
}

// The suite's error box, at its default place.
void ShowError(TUserReports& Reports, const std::wstring& Text) { Reports.Report({.Kind = mdtError, .Text = Text}); }

}  // namespace

TTaskScheduleWizard::TTaskScheduleWizard(TSchedReports& AReports)
    : Reports(&AReports), ExePath(ParamStr(0)), CurrentUser(GetCurrentUserName()), DomainUser(GetDomainUserName()) {}

TWizardResult TTaskScheduleWizard::Execute(int AIndex, TQvAction AQvAction, const std::wstring& APath,
                                           const std::wstring& ATask, const std::wstring& AOptions, int& ATaskNr,
                                           int& ATrgNr, bool Retry) {
  return Execute(AIndex, 0, AQvAction, APath, ATask, AOptions, ATaskNr, ATrgNr, Retry);
}

TWizardResult TTaskScheduleWizard::Execute(int AIndex, TQvAction AQvAction, const std::wstring& APath,
                                           const std::wstring& ATask, const std::wstring& AOptions, bool Retry) {
  int taskNr = 0, trgNr = 0;
  return Execute(AIndex, 0, AQvAction, APath, ATask, AOptions, taskNr, trgNr, Retry);
}

// AIndex above 0 is an existing task, 0 lets the user select one, and a negative value makes a new
// task, -2 from the XML file named by ATask. ATrgIndex, counted from 0, picks the trigger only
// when AIndex is above 0. ATaskNr comes back counted from 0. Several early returns leave ATrgNr as
// it was, so callers should set it beforehand.
TWizardResult TTaskScheduleWizard::Execute(int AIndex, int ATrgIndex, TQvAction AQvAction,
                                           const std::wstring& APath, const std::wstring& ATask,
                                           const std::wstring& AOptions, int& ATaskNr, int& ATrgNr, bool Retry) {
  ATaskNr = 0;
  if (!IsAvailable()) {
    ShowError(*Reports, LoadResString(L"Scheduled tasks are not available on this computer!"));
    return wrCancelled;
  }
  FPath = AddPathDelimiter(APath);
  QvAction = AQvAction;
  ShowProgPage = !(AQvAction == paStarter || AQvAction == paTellvane);
  Pages.Program.Action = AQvAction;
  Pages.Program.FPath = FPath;
  // Text left from an earlier call would stop LoadTaskPages from taking this task's arguments.
  CommandLine.clear();
  bool isNew = AIndex < 0;

  int taskIdx = -1, trgIdx = -1;
  std::wstring taskName, oldName;
  TWinTask* def = nullptr;
  // Owns a new definition for the length of the call; def only points to it, or to one held by the
  // folder.
  std::unique_ptr<TWinTask> made;
  auto folder = [this]() -> TWinTaskFolder& { return *TaskSchedule->TaskFolder(); };
  auto takeTask = [&](int Index) {
    taskIdx = Index;
    taskName = folder().Tasks(Index).TaskName();
    def = &folder().Tasks(Index).Definition();
  };

  if (AIndex > 0) {
    takeTask(AIndex - 1);
    // A task without triggers has none to edit, so -1 asks for a new one.
    trgIdx = def->TriggerCount() > 0 ? ATrgIndex : -1;
  } else if (AIndex == 0) {
    int chosen = -1, trg = -1;
    const TSelectTaskResult r =
        Reports->SelectTask(ActionText(AQvAction), *TaskSchedule, ExtractFileName(ExePath), chosen, trg);
    if (r == stChosen) {
      takeTask(chosen);
      trgIdx = trg;
      // The starter edits name and arguments before the pages are shown. LoadTaskPages then leaves
      // a non-empty CommandLine as it is.
      if (AQvAction == paStarter && def->IndexOfNextExecAction(0) >= 0) {
        TWinTaskAction& action = def->Actions(def->SelectedAction());
        CommandLine = action.Arguments();
        std::wstring name = taskName;
        for (;;) {
          if (!Reports->EditStarterTask(AOptions, name, CommandLine)) {
            ATaskNr = taskIdx;
            ATrgNr = 0;
            return wrCancelled;
          }
          // A new name must not be another task's.
          const int other = folder().IndexOfTask(name);
          if (other >= 0 && other != taskIdx) {
            ShowError(*Reports, Format(LoadResString(L"Task \"%s\" already exists!"), {name}));
            continue;
          }
          break;
        }
        action.SetArguments(CommandLine);
        if (name != taskName) {
          // A non-empty oldName marks a rename, carried out at the end by registering the new name
          // and then deleting the old one.
          oldName = taskName;
          taskName = name;
        }
      }
    } else if (r == stNoTask) {
      if (AQvAction == paStarter) {
        ShowError(*Reports, Format(LoadResString(L"No scheduled tasks using %s found!"), {L"Ostrelo"}));
        return wrNoTask;
      }
      const wchar_t* program = AQvAction == paSchedule ? L"Almanor" : AQvAction == paTellvane ? L"Tellvane" : L"Velmora";
      if (!Reports->Confirm(
              Format(LoadResString(L"No scheduled tasks using %s found!\r\nCreate new task?"), {program})))
        return wrCancelled;
      isNew = true;
    } else if (r == stChanged) {
      return wrListChanged;
    } else {
      ATaskNr = chosen;
      ATrgNr = 0;
      return wrCancelled;
    }
  }

  if (isNew) {
    taskName = NewTaskName(AQvAction, ATask);
    CommandLine = PreparedCommandLine(AQvAction, FPath, ATask, AOptions);
    TaskSchedule->Refresh();
    int existing = folder().IndexOfTask(taskName);
    // A name already taken leads straight to the edit question below. The starter and schedule
    // actions use the prepared name without asking.
    if (existing < 0 && AQvAction != paStarter && AQvAction != paSchedule) {
      for (;;) {
        if (!Reports->AskTaskName(ActionText(AQvAction), LoadResString(L"Name of new scheduled task:"), taskName))
          return wrCancelled;
        taskName = Trim(taskName);
        if (!taskName.empty() && IsValidFileName(taskName)) break;
        ShowError(*Reports, InvalidNameText(taskName));
      }
      existing = folder().IndexOfTask(taskName);
    }
    if (existing < 0) {
      try {
        made = NewDefinition ? NewDefinition() : TaskSchedule->NewTask();
        def = made.get();
        // With -2 the definition stays bare here, as the XML set below brings its content.
        if (AIndex != -2) {
          def->SetDescription(LoadResString(L"This task was created by Velmora"));
          def->SetAuthor(CurrentUser);
          def->SetUserId(DomainUser);
          def->SetLogonType(ltToken);  // the pages' default: as the logged-on user
          def->SetDate(Now());
          TWinTaskAction& action = def->NewAction(taExec);
          action.SetPath(QuotedPath(ExePath));
          action.SetWorkingDirectory(L"");
          action.SetArguments(CommandLine);
        }
      } catch (const Exception& e) {
        ShowError(*Reports, LoadResString(L"Error creating new scheduled task!") + L"\r\n- " + e.Message);
        return wrCancelled;
      }
      trgIdx = -1;
      if (AIndex == -2) {
        TStringList xml;
        xml.LoadFromFile(ATask);
        def->SetXmlText(xml.Text());
        trgIdx = def->TriggerCount() > 0 ? 0 : -1;
      }
    } else {
      if (!Reports->Confirm(Format(LoadResString(L"Task \"%s\" already exists - edit?"), {taskName})))
        return wrCancelled;
      // From here the existing task is edited. A non-empty prepared CommandLine still replaces its
      // arguments when the program page isn't shown.
      takeTask(existing);
      trgIdx = def->TriggerCount() > 0 ? 0 : -1;
      isNew = false;
    }
    // Pages kept from a previous call don't belong to this definition, so they are loaded afresh.
    Retry = false;
  }

  bool loaded = true;
  std::wstring refused;
  // Retry skips the load: Pages keeps what the user entered, password included, and OldType stays
  // from the earlier call. That fits only a repeat for the same task and trigger.
  if (!Retry) {
    const TLoadResult r = LoadTaskPages(*def, trgIdx, taskName, ShowProgPage, CommandLine, Pages, Now(), DomainUser);
    loaded = r.Loaded;
    OldType = r.OldType;
    refused = r.RefusedType;
  } else if (def->IndexOfNextExecAction(0) >= 0 && !ShowProgPage && CommandLine.empty()) {
    // The pages keep their values; the arguments kept for the task are the
    // program action's, as loading takes them.
    CommandLine = def->Actions(def->SelectedAction()).Arguments();
  }
  // Set before the pages are shown, so a cancel still reports which task it was; -1 stands for a
  // new one.
  ATaskNr = taskIdx;
  ATrgNr = ATrgIndex;
  if (!loaded) {
    ShowError(*Reports, Format(LoadResString(L"The trigger mode \"%s\" is not supported by Velmora.\r\n"
                                     L"Please use the Windows Task Scheduler for editing!"),
                       {refused}));
    return wrCancelled;
  }
  if (!ShowPages || ShowPages(Pages, ShowProgPage) != PagesDone) return wrCancelled;

  // The pages written into the definition.
  auto writeDefinition = [&] {
    def->SetDescription(Pages.User.Description);
    def->SetUserData(TaskUserData(Pages.Program, AQvAction, ATask));
    def->SetLogonType(Pages.User.LoggedUser ? ltToken : ltPassword);
    def->SetUserId(Pages.User.UserName);
    def->SetHighestRunLevel(Pages.User.RunLevel);
    TWinTaskSettings& settings = def->Settings();
    settings.SetRunIfMissed(Pages.AdvSet.ReRun);
    settings.SetDisallowOnBatteries(Pages.AdvSet.PowerOnly);
    settings.SetStopOnBatteries(Pages.AdvSet.StopBattery);
    settings.SetWakeToRun(Pages.AdvSet.WakeUp);
    settings.SetRunOnlyIfNetwork(Pages.AdvSet.NetworkOnly);

    if (def->SelectedAction() < 0 && def->IndexOfNextExecAction(0) < 0) def->NewAction(taExec);
    TWinTaskAction& action = def->Actions(def->SelectedAction());
    const std::wstring path = action.Path();
    // Points the action at the folder this program runs from but keeps its file name: C:\Old\a.exe
    // becomes D:\New\a.exe when running from D:\New. The comparison ignores case.
    if (!SameText(ExtractFilePath(path), ExtractFilePath(ExePath)))
      action.SetPath(QuotedPath(ExtractFilePath(ExePath) + ExtractFileName(path)));
    // The scheduler takes the working folder as a plain path, never quoted.
    action.SetWorkingDirectory(Pages.WorkDir);
    action.SetArguments(TaskActionArguments(Pages.Program, CommandLine));

    ATrgNr = SaveTaskTrigger(*def, trgIdx, OldType, Pages, [&] {
      ShowError(*Reports, Format(LoadResString(L"Could not delete trigger (%u)\r\nTask: "), {trgIdx}) + taskName);
    });
  };
  int index = -1;
  // Setters may throw as well as the registration, so both are inside. For an existing task the
  // values go into the folder's own definition object, which is why a failure is followed by a
  // Refresh.
  try {
    writeDefinition();
    // Failure shows in two ways: an exception, caught below, or a non-zero ErrorCode, tested after
    // it.
    index = folder().RegisterTask(taskName, *def, Pages.User.UserName, Pages.User.Password);
  } catch (const Exception& e) {
    // A value the scheduler refused: nothing was registered.
    ShowError(*Reports, LoadResString(isNew ? L"Error creating new scheduled task!"
                                            : L"Could not create or modify scheduled task!") +
                            L"\r\n- " + e.Message);
    if (!isNew) TaskSchedule->Refresh();
    return wrCancelled;
  }
  TWinTaskFolder& f = folder();
  if (f.ErrorCode() == 0) {
    ATaskNr = index;
    if (oldName.empty()) return wrRegistered;
    // The old task goes only once the new one is registered, so a failed registration leaves it in
    // place.
    if (f.DeleteTask(oldName)) {
      // Deleting a task can shift the others, so the index is looked up again.
      ATaskNr = f.IndexOfTask(taskName);
      return wrRegistered;
    }
    // Both tasks would start the same groups: the renamed one goes again,
    // and the old one stays as it was.
    const std::wstring reason =
        SystemErrorText(static_cast<uint32_t>(f.ErrorCode())) + L" - " + f.ErrorMessage();
    // The reason was read before this call, which can replace the folder's error with its own.
    if (f.DeleteTask(taskName))
      ShowError(*Reports, Format(LoadResString(L"Task \"%s\" could not be renamed and was left as it was!"),
                                 {oldName}) + L"\r\n" + reason);
    else
      ShowError(*Reports, Format(LoadResString(L"Task \"%s\" could not be renamed: the tasks \"%s\" and "
                                               L"\"%s\" both exist now!"),
                                 {oldName, oldName, taskName}) + L"\r\n" + reason);
    ATaskNr = f.IndexOfTask(oldName);
    return wrCancelled;
  }
  const HRESULT code = f.ErrorCode();
  ShowError(*Reports, LoadResString(L"Could not create or modify scheduled task!") + L"\r\n" +
              SystemErrorText(static_cast<uint32_t>(code)) + L" - " + f.ErrorMessage());
  if (!isNew) TaskSchedule->Refresh();
  // With wrRetry the caller can come back with Retry set, so a mistyped password doesn't cost the
  // other entries.
  return IsRetryCode(code) ? wrRetry : wrCancelled;
}

// Tests the pointers first, so it can be called before a scheduler is connected.
bool TTaskScheduleWizard::TaskExists(int AIndex) const {
  return TaskSchedule && TaskSchedule->TaskFolder() && AIndex >= 1 &&
         AIndex <= TaskSchedule->TaskFolder()->TaskCount();
}

// Needs a connected scheduler. The object beside each name is the task's index from 0, not an
// address; add 1 before passing it on as AIndex. It holds only until the list changes.
int TTaskScheduleWizard::GetActiveTasks(const std::wstring& AFilter, TStringList& AList) {
  AList.Clear();
  TWinTaskFolder& f = *TaskSchedule->TaskFolder();
  for (int i = 0; i < f.TaskCount(); ++i)
    if (f.Tasks(i).IndexOfApp(AFilter) >= 0)
      AList.AddObject(f.Tasks(i).TaskName(), reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  return 0;
}

// Returns a number from 1, ready for use as AIndex, or 0 if no task matches. Tag T and user bob
// look for the user data T-bob, ignoring case.
int TTaskScheduleWizard::GetUserTask(TQvAction AQvAction, const std::wstring& UserId) {
  const std::wstring wanted = std::wstring(UserDataTag[AQvAction]) + L"-" + UserId;
  TWinTaskFolder& f = *TaskSchedule->TaskFolder();
  for (int i = 0; i < f.TaskCount(); ++i)
    if (AnsiSameText(f.Tasks(i).Definition().UserData(), wanted)) return i + 1;
  return 0;
}

std::wstring TTaskScheduleWizard::GetStatus(int AIndex) {
  if (!TaskExists(AIndex)) return {};
  const TWinRegisteredTask& t = TaskSchedule->TaskFolder()->Tasks(AIndex - 1);
  return LoadResString(L"Status") + L": " + t.StatusAsString() + L"\r\n" + LoadResString(L"Last run time") + L": " +
         t.LastRunTimeAsString() + L"\r\n" + LoadResString(L"Next run time") + L": " + t.NextRunTimeAsString();
}

// A number out of range is ignored without a message.
void TTaskScheduleWizard::RunTask(int AIndex) {
  if (TaskExists(AIndex)) TaskSchedule->TaskFolder()->Tasks(AIndex - 1).Run();
}

void TTaskScheduleWizard::DeleteTask(int AIndex) {
  if (!TaskExists(AIndex)) return;
  TWinTaskFolder& f = *TaskSchedule->TaskFolder();
  if (!f.DeleteTask(f.Tasks(AIndex - 1).TaskName())) ShowError(*Reports, f.ErrorMessage());
}

// ATrgIndex counts from 0, AIndex from 1. The trigger is first taken out of the definition in
// memory; only registering the task again makes that lasting.
TWizardResult TTaskScheduleWizard::DeleteTrigger(int AIndex, int ATrgIndex) {
  if (!IsAvailable() || !TaskExists(AIndex)) return wrCancelled;
  TWinTaskFolder& f = *TaskSchedule->TaskFolder();
  const std::wstring name = f.Tasks(AIndex - 1).TaskName();
  TWinTask& def = f.Tasks(AIndex - 1).Definition();
  if (!def.DeleteTrigger(ATrgIndex)) {
    ShowError(*Reports, Format(LoadResString(L"Error deleting schedule %u"), {ATrgIndex + 1}));
    return wrCancelled;
  }
  const std::wstring user = def.UserId();
  std::string pwd;
  // A task that runs with the logged-on user's token is registered with an empty password; for
  // other logon types it is asked for.
  if (def.LogonType() != ltToken &&
      !Reports->AskPassword(name, LoadResString(L"To change this scheduled task requires a password!"), pwd))
    return wrCancelled;
  f.RegisterTask(name, def, user, AnsiToWide(pwd));
  const HRESULT code = f.ErrorCode();
  if (code == 0) return wrRegistered;
  TWizardResult result = wrCancelled;
  // Error 87 is left out, unlike in Execute: only a password was asked for here, and entering it
  // again wouldn't cure an invalid parameter.
  if (IsRetryCode(code) && (static_cast<unsigned>(code) & 0xFFFF) != 87) {
    ShowError(*Reports, SystemErrorText(static_cast<uint32_t>(code)) + L"\r\n" +
                LoadResString(L"Could not create or modify scheduled task!"));
    result = wrRetry;
  } else {
    ShowError(*Reports, SystemErrorText(static_cast<uint32_t>(code)) + L" - \"" + f.ErrorMessage() + L"\"");
  }
  // The definition in memory has already lost the trigger though the registration failed, so the
  // list is read again.
  TaskSchedule->Refresh();
  return result;
}
