/*
 * Builds the rows of the task list from the scheduler's folder and keeps them current. Fill
 * records a status for each task in the folder and makes rows only for those matching the filter.
 * Poll compares the live statuses with that record and calls Fill again when one differs or a read
 * throws. Details and TriggerCount read the task directly by its folder index, so they depend on
 * the folder's current enumeration and not on the rows.
 */
#include "platform/rtl/Win.h"
#include "scheduling/SchedTaskList.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/QvUtils.h"
#include "platform/i18n/GetText.h"

#include <algorithm>

// ---- rules ----

void TTaskSort::Click(int AColumn) {
  if (AColumn == Column) {
    Descending = !Descending;
  } else {
    Column = AColumn;
    Descending = AColumn != 0;
  }
}

int CompareTaskTexts(int Column, const std::wstring& A, const std::wstring& B, bool Descending) {
  int r = Column >= 2 ? CompareDateTimeStr(A, B) : AnsiCompareText(A, B);
  // Reduced to -1, 0 or 1 before the direction is applied, so equal texts give 0 in both
  // directions.
  r = r < 0 ? -1 : r > 0 ? 1 : 0;
  return Descending ? -r : r;
}

std::wstring WrapText(const std::wstring& Text, size_t MaxCol) {
  std::wstring out, line;
  auto flush = [&] {
    if (!out.empty()) out += L"\r\n";
    out += line;
    line.clear();
  };
  std::wstring rest = Text;
  while (!rest.empty()) {
    const size_t blank = rest.find(L' ');
    const std::wstring word = rest.substr(0, blank);
    rest.erase(0, blank == std::wstring::npos ? rest.size() : blank + 1);
    // The 1 is the joining blank. With MaxCol 5, "aa bb cc" keeps "aa bb" together (2+1+2 = 5),
    // then "cc" would make 8, so the result is "aa bb", a line break and "cc".
    if (!line.empty() && line.size() + 1 + word.size() > MaxCol) flush();
    if (!line.empty()) line += L' ';
    line += word;
  }
  if (!line.empty()) flush();
  return out;
}

// ---- TSchedTaskList ----

TSchedTaskList::TSchedTaskList(TWinTaskScheduler& Scheduler, std::wstring Filter)
    : FWinTask(Scheduler), FFilter(std::move(Filter)) {}

int TSchedTaskList::Fill(bool Reload) {
  if (Reload) FRefreshResult = FWinTask.Refresh();
  FRows.clear();
  TWinTaskFolder* folder = Folder();
  // Indexed by task, not by row, so tasks the filter drops have an entry too. Without a folder it
  // is empty and the loop below does not run.
  LastStatus.assign(folder ? static_cast<size_t>(folder->TaskCount()) : 0, tsUnknown);
  for (int i = 0; i < static_cast<int>(LastStatus.size()); ++i) {
    TWinRegisteredTask& t = folder->Tasks(i);
    LastStatus[static_cast<size_t>(i)] = t.Status();
    if (t.IndexOfApp(FFilter) < 0) continue;
    TTaskRow row;
    row.TaskIndex = i;
    row.Name = t.TaskName();
    row.Status = t.StatusAsString();
    row.LastResult = t.LastResult();
    row.LastRun = t.LastRunTimeAsString();
    if (row.LastRun.empty()) row.LastRun = LoadResString(L"Not yet run");
    row.NextRun = t.NextRunTimeAsString();
    if (row.NextRun.empty() && t.Definition().TriggerCount() > 0) {
      // The wizard's wake-up and logon triggers have no next run time.
      const TWinTaskTriggerType type = t.Definition().Triggers(0).TriggerType();
      if (type == ttEvent) row.NextRun = LoadResString(L"on wake up");
      else if (type == ttLogon) row.NextRun = LoadResString(L"on logon");
    }
    FRows.push_back(row);
  }
  return static_cast<int>(FRows.size());
}

TSchedTaskList::TPoll TSchedTaskList::Poll() {
  TWinTaskFolder* folder = Folder();
  if (!folder) return plSame;
  try {
    // Both bounds are needed because the folder's count may no longer match the statuses recorded
    // by the last Fill.
    for (int i = 0; i < folder->TaskCount() && i < static_cast<int>(LastStatus.size()); ++i)
      if (folder->Tasks(i).Status() != LastStatus[static_cast<size_t>(i)]) {
        // Still inside the try: if taking the rows again throws, control falls through to the full
        // reload below.
        Fill(false);
        return plChanged;
      }
    return plSame;
  } catch (const Exception&) {
  }
  // A task is gone or cannot be read: list the folder once anew.
  try {
    Fill(true);
    // Refresh reports failure through its result, so a Fill that did not throw can still mean
    // plFailed.
    return FAILED(FRefreshResult) ? plFailed : plReloaded;
  } catch (const Exception&) {
    return plFailed;
  }
}

TTaskDetails TSchedTaskList::Details(int TaskIndex) const {
  TTaskDetails d;
  TWinRegisteredTask& t = Task(TaskIndex);
  TWinTask& def = t.Definition();
  d.Caption = dgettext(L"dialogs", DN_(L"Properties of task: ")) + t.TaskName();
  d.UserAccount = def.UserId();
  d.Comment = def.Description();
  d.Created = def.DateAsString();
  d.Creator = def.Author();
  // A negative index means no action is selected; HasAction then stays false and the three texts
  // stay empty.
  if (def.SelectedAction() >= 0) {
    const TWinTaskAction& a = def.Actions(def.SelectedAction());
    d.HasAction = true;
    d.Application = a.Path();
    d.Parameters = a.Arguments();
    d.WorkDir = a.WorkingDirectory();
  }
  d.Status = t.Status();
  for (int i = 0; i < def.TriggerCount(); ++i)
    d.Triggers.push_back(std::to_wstring(i + 1) + L": " + def.Triggers(i).TriggerString());
  return d;
}

int TSchedTaskList::TriggerCount(int TaskIndex) const {
  TWinTaskFolder* folder = Folder();
  // Checked here because Task dereferences the folder without a test; a stale or negative index
  // gives 0.
  if (!folder || TaskIndex < 0 || TaskIndex >= folder->TaskCount()) return 0;
  return Task(TaskIndex).Definition().TriggerCount();
}
