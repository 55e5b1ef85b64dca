/*
 * Connects to the Windows Task Scheduler and lists the root folder's tasks that start a given
 * program. The base ReadState connects first and lists only on success, using whichever object it
 * is called on. The override runs that same sequence on a temporary link, so the caller's
 * FScheduler stays untouched.
 */
#include "platform/rtl/Win.h"
#include "planner/SchedulerLink.h"
#include "scheduling/TaskSchedDlg.h"
#include "scheduling/WinTask.h"

#include <cstdint>

TSchedulerState TPlannerTaskScheduler::ReadState(const std::wstring& ExeName) {
  TSchedulerState state;
  state.Status = Connect();
  if (FAILED(state.Status)) return state;
  state.Available = Scheduler() != nullptr;
  GetActiveTasks(ExeName, state.ActiveTasks);
  return state;
}

TSchedulerLink::TSchedulerLink() = default;
TSchedulerLink::~TSchedulerLink() = default;

HRESULT TSchedulerLink::Connect() { return ConnectTaskScheduler(FScheduler); }

TSchedulerState TSchedulerLink::ReadState(const std::wstring& ExeName) {
  TSchedulerLink own;
  // The qualified name bypasses virtual dispatch; a plain own.ReadState would build another link
  // and recurse without end.
  return own.TPlannerTaskScheduler::ReadState(ExeName);
}

std::wstring TSchedulerLink::ErrorText(HRESULT Code) { return TaskSchedulerErrorText(Code); }

void TSchedulerLink::GetActiveTasks(const std::wstring& ExeName, TStringList& List) {
  List.Clear();
  TWinTaskFolder* folder = FScheduler ? FScheduler->TaskFolder() : nullptr;
  if (!folder) return;
  for (int i = 0; i < folder->TaskCount(); ++i) {
    TWinRegisteredTask& task = folder->Tasks(i);
    try {
      if (task.IndexOfApp(ExeName) >= 0)
        List.AddObject(task.TaskName(), reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    } catch (const EOleSysError&) {
      // Actions that cannot be read: not a task of ours to show.
    }
  }
}
