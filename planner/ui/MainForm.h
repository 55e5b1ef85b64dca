// Main window of Almanor.
//
// Started with a schedule name, the planner runs that schedule's step of
// today unattended (CheckSchedule, RunSchedule) and ends without showing the
// window. The form reads its settings and command line; the run itself is
// TPlannerRun's (planner/PlannerRun.h), with the screen (Reports, which
// shows the form's own boxes too) and the event log as its reports.
//
// Started without one, the window is the schedule editor: the list of
// schedules and the fields of the selected one (a TScheduleEdit), with the
// list's changes, the check of the input and the settings file written on
// close done by planner/ScheduleEditor.h; the form only wires its controls
// to them. A settings file that could not be read is never written: the
// editor says so when it opens and when it closes. The scheduled tasks go
// through the wizard's dialog, which holds the connection that
// TPlannerTaskScheduler made. What the editor shows of the scheduler (its
// error, the task buttons, the active marks) is read on a thread of its own
// once the window shows, so that the window never waits for the service.
#pragma once
#include "foundation/ui/NumEdit.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/OwnerDrawCombo.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/CmdLine.h"
#include "platform/rtl/StringList.h"
#include "planner/PlannerRun.h"
#include "planner/ScheduleEditor.h"
#include "planner/SchedulerLink.h"
#include "planner/Schedules.h"
#include "planner/ui/PlannerScreenReports.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TSchedulerCheck;
class TTaskScheduleDialog;
class TSelectSchedTaskDialog;

// The event source "Velmora" is registered (set when the main form is created).
extern bool PlannerEventSource;

// With exactly one monitor (Monitors), moves (Left, Top) so that a Width x
// Height window lies inside the work area of the monitor nearest to (Left,
// Top), 50 pixels at 96 dpi (scaled to that monitor) from its edges; the
// right and bottom edges first, then the left and top ones.
void FitRectToWorkArea(const TScreen& Scr, int Monitors, int& Left, int& Top, int Width, int Height);

class THauptForm : public TForm {
 public:
  // Args: the command-line arguments without the program; Scheduler: the
  // Task Scheduler connection (none: no schedule is marked active, and the
  // task buttons stay disabled).
  explicit THauptForm(std::vector<std::wstring> Args = ProgramArguments(),
                      std::unique_ptr<TPlannerTaskScheduler> Scheduler = nullptr);
  ~THauptForm() override;

  // The run of TPlannerRun over this form's settings and schedules.
  // True when the work is done and the window is not to be shown.
  bool CheckSchedule();
  // Runs today's step of schedule Index; Options go to the main program.
  void RunSchedule(int Index, const std::wstring& Options);

  // ---- the editor ----
  void ClearEditor();
  int AddListItem(int Index);
  void ShowSchedule(int Index);
  void RefreshList(int AIndex);
  int FindListItem(const std::wstring& Name) const;
  // The check of the editor's fields as row AIndex (-1: a new row); shows
  // the error box.
  TInputCheck CheckInput(int AIndex);
  // The editor's fields, and filling them.
  TScheduleEdit ReadEditor() const;
  void ShowEditor(const TScheduleEdit& E);
  int SelectedRow() const;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void btnAddClick(TObject* Sender);
  void btnReplaceClick(TObject* Sender);
  void btnRemoveClick(TObject* Sender);
  void btnResetClick(TObject* Sender);
  void lvSchedulesClick(TObject* Sender);
  void lvSchedulesKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void bbEditClick(TObject* Sender);
  void btnSelTaskClick(TObject* Sender);
  void edStepsChange(TObject* Sender);
  void cbWeekDayCloseUp(TObject* Sender);
  void cbWeekDayDrawItem(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);
  void btnCreateTaskClick(TObject* Sender);
  void btnShowTasksClick(TObject* Sender);
  void btnShortcutClick(TObject* Sender);
  void btnStartClick(TObject* Sender);
  void btInfoClick(TObject* Sender);
  void bbHelpClick(TObject* Sender);
  void btnQuitClick(TObject* Sender);

  TLabel* laSchedules;
  TListView* lvSchedules;
  TGroupBox* gbSettings;
  TLabeledEdit *leName, *leTask;
  TButton *btnSelTask, *bbEdit;
  TRangeEdit *edCycles, *edSteps;
  TNumUpDown *upCycles, *udSteps;
  TLabel *laCycles, *laSteps, *laWeekDay;
  TOwnerDrawCombo* cbWeekDay;
  TRadioGroup* rgMode;
  TCheckBox* cbSilent;
  TButton *btnAdd, *btnReplace, *btnRemove, *btnReset;
  TButton *btnQuit, *btnCreateTask, *btnShowTasks, *btnStart, *btInfo, *btnShortcut, *bbHelp;
  TOpenDialog* OpenDialog;

  // The wizard's dialogs (the task list for editing, the wizard); without
  // them the form makes its own on first use.
  TSelectSchedTaskDialog* SelectSchedTaskDialog = nullptr;
  TTaskScheduleDialog* TaskScheduleDialog = nullptr;
  // The user's desktop folder (replaced by tests).
  std::function<std::wstring()> DesktopFolder;
  // The desktop-icon dialog with the run-as choice (EditDesktopIcon).
  std::function<bool(const std::wstring& ACaption, const std::wstring& ATasks, std::wstring& Shortcut,
                     std::wstring& Description, std::wstring& Options, bool& RunAsAdmin)>
      EditShortcut;

  std::wstring ProgVersName;  // program name and version
  std::wstring ProgVersDate;  // date of the program file
  std::wstring UserPath;      // the user's documents folder
  std::wstring QvPath;        // full path of the main program; empty when not found
  std::wstring JobDir;        // folder of the main program's task files
  std::wstring SchedName;     // schedule from the command line; empty: the editor
  std::wstring AppPath;       // the main program's data folder
  std::wstring IniName;       // the planner's settings file
  std::wstring DefOptions;    // default options for the main program
  std::wstring OtherOptions;  // options of the command line passed on
  TSchedules Schedules;
  int Wait = 5;               // seconds until timed boxes close
  int LastWd = 1;             // weekday offered again when the steps return to 7
  TStringList ActiveTasks;    // schedules with a scheduled task
  std::unique_ptr<TPlannerTaskScheduler> TaskScheduler;
  // The boxes of the form and of its runs.
  TPlannerScreenReports Reports;
  // Connects the window's thread to the Task Scheduler once, for the wizard,
  // when a button first needs it; TaskSchedStatus holds the result.
  HRESULT ConnectScheduler();
  // The result of connecting: of the check that FormShow starts, then of
  // ConnectScheduler.
  HRESULT TaskSchedStatus = S_OK;
  // Waits until the check of the Task Scheduler that FormShow started has
  // ended and its result is shown (the window itself never waits for it).
  void WaitForSchedulerCheck();
  bool UseAltIni = false;     // /ini: given
  bool UseDarkMode = false;   // /dark given
  bool IntAct = false;        // /interactive given
  bool IsBatch = false;       // running in a batch logon

 private:
  void ReadCommandLine();
  void ReadSettings();
  TPlannerRunSettings RunSettings() const;
  // The wizard's dialog, made when the main block gave none.
  TTaskScheduleDialog& TaskDialog();
  // The editor after the check of the Task Scheduler: its error closes the
  // window; the task buttons and the active marks follow the scheduler.
  void SchedulerConnected(const TSchedulerState& State);
  void FocusInput(TInputCheck Result);
  // The buttons as wide as their translated captions need, at the form's
  // resolution.
  void PlaceButtons();

  std::vector<std::wstring> FArgs;
  // Why the settings file could not be read; the file is then never written.
  std::wstring FReadError;
  int FDesignTop = 0, FDesignLeft = 0;
  TFormPtr<TTaskScheduleDialog> FOwnTaskDialog;
  TFormPtr<TSelectSchedTaskDialog> FOwnTaskList;
  bool FSchedulerAsked = false;
  // The dialog that TaskDialog has given the scheduler and the task list.
  TTaskScheduleDialog* FConnectedWizard = nullptr;
  // Reads the scheduler's state on a thread of its own from the first show;
  // it uses TaskScheduler, so it goes first (see the destructor).
  std::unique_ptr<TSchedulerCheck> FSchedulerCheck;
};
