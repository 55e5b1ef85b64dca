/*
 * Runs the planner's main window and hands schedules to the backup run. FormCreate settles the
 * paths, then the command line, then the settings file, and this order matters because each step
 * can replace what the one before it set. Schedules is the shared state: list rows stand in its
 * order, the editor's buttons change it and redraw the list, and FormClose writes it back.
 * FormShow starts a check of the Task Scheduler whose result arrives later in SchedulerConnected.
 * CheckSchedule needs what FormCreate has read, but not a visible window.
 */
#include "platform/rtl/Win.h"
#include "platform/rtl/Handles.h"
#include "planner/ui/MainForm.h"
#include "scheduling/SchedulerCheck.h"
#include "foundation/FileUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/QvCommandLine.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/SystemInfo.h"
#include "foundation/ui/WinUtils.h"
#include "planner/EventLog.h"
#include "planner/Events.h"
#include "platform/i18n/GetText.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/WinExecute.h"
#include "foundation/WinShell.h"
#include "foundation/WinShellLinks.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FormBuilder.h"
#include "scheduling/ui/DesktopIconDlg.h"
#include "scheduling/ui/SelSchedTaskDlg.h"
#include "scheduling/ui/TaskSchedForm.h"

#include <shlobj.h>
#include <algorithm>

// False until FormCreate has looked for the registered event source; CheckSchedule and RunSchedule
// pass it to the event log reports they make.
bool PlannerEventSource = false;

// Moves the rectangle in place and leaves its size alone. At 96 dpi, with a work area from 0 to
// 1920, a window of width 640 at 1500 would end at 2140, so Left becomes 1920 - 640 - 50 = 1230.
void FitRectToWorkArea(const TScreen& Scr, int Monitors, int& Left, int& Top, int Width, int Height) {
  // With several monitors a position outside one of them can lie on another, so it is left as it
  // is.
  if (Monitors != 1) return;
  const TMonitor m = Scr.MonitorFromPoint(TPoint(Left, Top));
  const TRect& wa = m.WorkareaRect;
  const int margin = MulDiv(50, m.PixelsPerInch, 96);
  if (Left + Width > wa.Right) Left = wa.Right - Width - margin;
  // Checked after the right edge, so the left edge wins for a window too wide for the screen:
  // width 2000 on 1920 first gives Left = -130, then 50. Top and bottom work the same way, which
  // keeps the title bar in reach.
  if (Left <= wa.Left) Left = wa.Left + margin;
  if (Top + Height > wa.Bottom) Top = wa.Bottom - Height - margin;
  if (Top <= wa.Top) Top = wa.Top + margin;
}

// Takes ownership of Scheduler, which may be null; the form then works without a Task Scheduler
// connection. Args are just stored here, and FormCreate evaluates them through ReadCommandLine.
THauptForm::THauptForm(std::vector<std::wstring> Args, std::unique_ptr<TPlannerTaskScheduler> Scheduler)
    : TaskScheduler(std::move(Scheduler)), FArgs(std::move(Args)) {
  SetCaption(N_(L"Configure backup schedules"));
  SetBorderStyle(bsSingle);
  SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize});
  SetClientSize(620, 430);
  // The form gets the keys before the focused control, so that FormKeyDown can serve F1 and F11
  // from the fields too.
  KeyPreview = true;
  // Kept as the defaults for a settings file without a stored position, see ReadSettings.
  FDesignLeft = Left();
  FDesignTop = Top();

  laSchedules = Make<TLabel>(this, {.Caption = N_(L"Backup schedules:"), .Bounds = Bounds(8, 8, 0, 0)});
  lvSchedules = Make<TListView>(this, {.Bounds = Bounds(8, 26, 604, 160)}, vsReport);
  // AddListItem fills the columns by position from ScheduleRowTexts, so their order here must
  // match the order of those texts.
  lvSchedules->AddColumn(N_(L"Name"), 100);
  lvSchedules->AddColumn(N_(L"Task"), 100);
  lvSchedules->AddColumn(L"", 25);
  lvSchedules->AddColumn(N_(L"Cycles"), 60);
  lvSchedules->AddColumn(N_(L"Steps"), 60);
  lvSchedules->AddColumn(N_(L"Start"), 80);
  lvSchedules->AddColumn(N_(L"Type"), 60);
  lvSchedules->SetRowSelect(true);
  lvSchedules->SetGridLines(true);
  lvSchedules->SetHideSelection(false);
  lvSchedules->OnClick = Bind(this, &THauptForm::lvSchedulesClick);
  lvSchedules->OnKeyDown = Bind(this, &THauptForm::lvSchedulesKeyDown);
  lvSchedules->OnDblClick = Bind(this, &THauptForm::bbEditClick);

  gbSettings = Make<TGroupBox>(this, {.Caption = N_(L"Schedule settings"), .Bounds = Bounds(8, 194, 604, 190)});
  leName = Make<TLabeledEdit>(gbSettings, {.Caption = N_(L"Name:"), .Bounds = Bounds(12, 38, 170, 21)});
  leTask = Make<TLabeledEdit>(gbSettings, {.Caption = N_(L"Backup task:"), .Bounds = Bounds(194, 38, 336, 21)});
  btnSelTask = Make<TButton>(gbSettings, {.Caption = L"...", .Bounds = Bounds(534, 36, 28, 25),
                                          .Hint = N_(L"Select backup task"),
                                          .OnClick = Bind(this, &THauptForm::btnSelTaskClick)});
  bbEdit = Make<TButton>(gbSettings, {.Caption = N_(L"Edit"), .Bounds = Bounds(564, 36, 30, 25),
                                      .Hint = N_(L"Edit backup task"),
                                      .OnClick = Bind(this, &THauptForm::bbEditClick)});

  laCycles = Make<TLabel>(gbSettings, {.Caption = N_(L"Number of cycles:"), .Bounds = Bounds(12, 70, 0, 0)});
  edCycles = Make<TRangeEdit>(gbSettings, {.Bounds = Bounds(12, 87, 60, 21)});
  edCycles->SetMinValue(1);
  edCycles->SetMaxValue(MaxCycles);
  edCycles->SetRangeCheck(false);
  edCycles->SetValue(2);
  upCycles = new TNumUpDown(gbSettings);
  upCycles->SetAssociate(edCycles);
  laSteps = Make<TLabel>(gbSettings, {.Caption = N_(L"Steps per cycle:"), .Bounds = Bounds(122, 70, 0, 0)});
  edSteps = Make<TRangeEdit>(gbSettings, {.Bounds = Bounds(122, 87, 60, 21)});
  edSteps->SetMinValue(2);
  edSteps->SetMaxValue(MaxTotalSteps);
  edSteps->SetValue(WeeklySteps);
  udSteps = new TNumUpDown(gbSettings);
  udSteps->SetAssociate(edSteps);
  // Bound after the first value is set, because the handler uses cbWeekDay, which is made just
  // below. Nothing may change the steps' text between this line and that one.
  edSteps->OnChange = Bind(this, &THauptForm::edStepsChange);
  laWeekDay = Make<TLabel>(gbSettings, {.Caption = N_(L"Start on:"), .Bounds = Bounds(232, 70, 0, 0)});
  cbWeekDay = Make<TOwnerDrawCombo>(gbSettings, {.Bounds = Bounds(232, 87, 130, 22)});
  // The index is the weekday number itself: 0 is the blank entry for no weekday, 1 is Monday and 7
  // is Sunday. ReadEditor and ShowEditor pass it on unconverted, so the entries must keep this
  // order.
  cbWeekDay->Items.Assign({L"", N_(L"Monday"), N_(L"Tuesday"), N_(L"Wednesday"), N_(L"Thursday"), N_(L"Friday"),
                           N_(L"Saturday"), N_(L"Sunday")});
  cbWeekDay->SetDropDownCount(8);
  cbWeekDay->OnCloseUp = Bind(this, &THauptForm::cbWeekDayCloseUp);
  cbWeekDay->OnDrawItem = Bind(this, &THauptForm::cbWeekDayDrawItem);
  laWeekDay->FocusControl = cbWeekDay;
  rgMode = Make<TRadioGroup>(gbSettings, {.Caption = N_(L"Full backup and"), .Bounds = Bounds(384, 66, 208, 66)});
  // ReadEditor and ShowEditor rely on differential being index 0 and incremental index 1.
  rgMode->SetItems({N_(L"differential"), N_(L"incremental")});
  rgMode->SetItemIndex(1);
  cbSilent = Make<TCheckBox>(gbSettings, {.Caption = N_(L"Silent operation"), .Bounds = Bounds(12, 120, 220, 17)});
  btnAdd = Make<TButton>(gbSettings, {.Caption = N_(L"Add"), .Bounds = Bounds(12, 150, 110, 25),
                                      .Hint = N_(L"Add new schedule"),
                                      .OnClick = Bind(this, &THauptForm::btnAddClick)});
  btnReplace = Make<TButton>(gbSettings, {.Caption = N_(L"Replace"), .Bounds = Bounds(130, 150, 110, 25),
                                          .Hint = N_(L"Change and restart selected schedule"),
                                          .OnClick = Bind(this, &THauptForm::btnReplaceClick)});
  btnRemove = Make<TButton>(gbSettings, {.Caption = N_(L"Remove"), .Bounds = Bounds(248, 150, 110, 25),
                                         .Hint = N_(L"Remove selected schedule"),
                                         .OnClick = Bind(this, &THauptForm::btnRemoveClick)});
  btnReset = Make<TButton>(gbSettings, {.Caption = N_(L"New"), .Bounds = Bounds(366, 150, 110, 25),
                                        .Hint = N_(L"Clear settings"),
                                        .OnClick = Bind(this, &THauptForm::btnResetClick)});

  btInfo = Make<TButton>(this, {.Caption = N_(L"Info"), .Bounds = Bounds(8, 396, 44, 27),
                                .Hint = N_(L"Info about the program"),
                                .OnClick = Bind(this, &THauptForm::btInfoClick)});
  bbHelp = Make<TButton>(this, {.Caption = N_(L"Help"), .Bounds = Bounds(56, 396, 44, 27),
                                .Hint = N_(L"Program help"), .OnClick = Bind(this, &THauptForm::bbHelpClick)});
  btnShortcut = Make<TButton>(this, {.Caption = N_(L"Shortcut"), .Bounds = Bounds(104, 396, 70, 27),
                                     .Hint = N_(L"Create desktop shortcut for alternating backup"),
                                     .OnClick = Bind(this, &THauptForm::btnShortcutClick)});
  btnCreateTask = Make<TButton>(this, {.Caption = N_(L"Create Windows Scheduled Task"),
                                       .Bounds = Bounds(180, 396, 194, 27),
                                       .OnClick = Bind(this, &THauptForm::btnCreateTaskClick)});
  btnShowTasks = Make<TButton>(this, {.Caption = N_(L"Edit Windows scheduled task"),
                                      .Bounds = Bounds(378, 396, 178, 27),
                                      .OnClick = Bind(this, &THauptForm::btnShowTasksClick)});
  btnQuit = Make<TButton>(this, {.Caption = N_(L"Quit"), .Bounds = Bounds(560, 396, 52, 27),
                                 .OnClick = Bind(this, &THauptForm::btnQuitClick)});
  btnQuit->CausesValidation = false;
  btnStart = Make<TButton>(this, {.Caption = N_(L"Start backup"), .Bounds = Bounds(8, 396, 100, 27),
                                  .OnClick = Bind(this, &THauptForm::btnStartClick), .Visible = false});
  OpenDialog = new TOpenDialog(this);

  // The desktop folder and the shortcut dialog are called through replaceable functions, so
  // btnShortcutClick can run with another folder or with prepared answers.
  DesktopFolder = [] { return GetSpecialFolder(CSIDL_DESKTOPDIRECTORY); };
  EditShortcut = [](const std::wstring& ACaption, const std::wstring& ATasks, std::wstring& Shortcut,
                    std::wstring& Description, std::wstring& Options, bool& RunAsAdmin) {
    return EditDesktopIcon(ACaption, ATasks, Shortcut, Description, Options, RunAsAdmin);
  };

  // The widths in PlaceButtons depend on the pixel density, so they are worked out again when it
  // changes.
  OnAfterMonitorDpiChanged = [this](TObject*, int, int) { PlaceButtons(); };
  OnCreate = Bind(this, &THauptForm::FormCreate);
  OnShow = Bind(this, &THauptForm::FormShow);
  OnClose = Bind(this, &THauptForm::FormClose);
  OnKeyDown = Bind(this, &THauptForm::FormKeyDown);
}

// The check holds a plain pointer to the scheduler and a callback to this form. Ending it here,
// while the members still exist, makes the order in which they are declared irrelevant.
THauptForm::~THauptForm() {
  // Before the connection object that the check uses.
  FSchedulerCheck.reset();
}

// Works from the design widths at 96 dpi and the captions, not from the current widths, so
// repeated calls after changes of density do not add up. It runs after the captions have their
// final text, since CaptionWidth sets the lower limit.
void THauptForm::PlaceButtons() {
  const auto scaled = [this](int V) { return MulDiv(V, PixelsPerInch(), 96); };
  // The task's buttons at the right edge of the settings; the task's field
  // takes the rest.
  bbEdit->SetBounds(gbSettings->ClientWidth() - scaled(10) - std::max(scaled(30), CaptionWidth(bbEdit)),
                    bbEdit->Top(), std::max(scaled(30), CaptionWidth(bbEdit)), bbEdit->Height());
  // Laid out from right to left: this button's place follows from the edit button, and the field's
  // width from this button. The order of the three statements matters.
  btnSelTask->SetLeft(bbEdit->Left() - scaled(2) - btnSelTask->Width());
  leTask->SetWidth(btnSelTask->Left() - scaled(4) - leTask->Left());

  // The bottom row fills the width between the margins. Each button is at
  // least as wide as its caption needs, and as designed where the row has
  // the room; what it lacks comes from the buttons wider than their
  // captions, in proportion to what they have to spare.
  const std::pair<TButton*, int> row[] = {{btInfo, 44},        {bbHelp, 44},        {btnShortcut, 70},
                                          {btnCreateTask, 194}, {btnShowTasks, 178}, {btnQuit, 52}};
  // At 96 dpi the design widths sum to 582. Five gaps of 4 and two margins of 8 make 618 of the
  // 620 pixels of client width, so with captions that fit nothing is lacking.
  const int gap = scaled(4), margin = scaled(8), count = static_cast<int>(std::size(row));
  std::vector<int> need, width;
  int total = 0, spare = 0;
  for (const auto& [button, design] : row) {
    need.push_back(CaptionWidth(button));
    width.push_back(std::max(scaled(design), need.back()));
    total += width.back();
    spare += width.back() - need.back();
  }
  // Positive when the row is wider than the window. Zero or less leaves the widths alone, except
  // for the last button, which takes up the remainder.
  const int lacking = total + gap * (count - 1) + 2 * margin - ClientWidth();
  int left = margin;
  for (int i = 0; i < count; ++i) {
    // With 30 pixels lacking and 60 to spare in all, a button with 20 to spare gives up 30 * 20 /
    // 60 = 10. Capping at spare keeps each width at or above what its caption needs, and the test
    // for spare avoids a division by zero.
    if (lacking > 0 && spare > 0) width[i] -= MulDiv(std::min(lacking, spare), width[i] - need[i], spare);
    // The last one ends at the margin, whatever the rounding left.
    if (i == count - 1) width[i] = std::max(ClientWidth() - margin - left, need[i]);
    row[i].first->SetBounds(left, row[i].first->Top(), width[i], row[i].first->Height());
    left += width[i] + gap;
  }
}

void THauptForm::FormCreate(TObject*) {
  PlaceButtons();
  SetStaticTabStops(this, ScreenReaderActive);
  std::wstring programFiles;
  GetStandardPaths(AppPath, UserPath, programFiles);
  InitDateTimeFormats();
  InitProgramInfo(L"Almanor", L" - Vers. 3.10", AboutLineText(), ProgVersDate, ProgVersName, 3);
  // A default that the JobDir entry of the settings file can replace in ReadSettings.
  JobDir = AddPathDelimiter(UserPath) + L"Velmora\\";
  // Cleared before ReadCommandLine, which only ever sets these flags.
  UseAltIni = IntAct = UseDarkMode = false;
  IsBatch = IsBatchLogon(GetCurrentUserName());
  PlannerEventSource = IsEventSourceRegistered(PlannerEventSourceName);
  SetCaption(_(L"Configure backup schedules") + BitnessText() + L" (" + GetProgramVersion(3, L"0.0.0.0") + L")");
  QvPath = FindMainProgram();

  // The usual settings file. An ini option in ReadCommandLine replaces this name, so the settings
  // are read after the command line.
  IniName = ProgramSettingsFile(ProgramSettingsFolder(AppPath), ProgramName);
  CopyPreviousSettingsFile(IniName);

  SchedName.clear();
  OtherOptions.clear();
  Wait = 5;
  ActiveTasks.Clear();
  ReadCommandLine();
  ReadSettings();

  // The stored position may come from a larger screen, so it is corrected after ReadSettings has
  // applied it.
  int left = Left(), top = Top();
  FitRectToWorkArea(*Screen, GetSystemMetrics(SM_CMONITORS), left, top, Width(), Height());
  SetBounds(left, top, Width(), Height());
  OpenDialog->InitialDir = UserPath;

  // These options go into scheduled tasks, desktop shortcuts and runs started from here. The
  // settings file is named just when the command line chose another one, so that a later start
  // uses the same file.
  DefOptions = FormatOption(L"hide") + FormatOptionValue(L"logmode", L"1");
  if (UseAltIni) DefOptions += FormatOptionValue(L"ini", IniName);

  ApplyStartStyle(UseDarkMode);
}

// An argument without a leading slash or hyphen is the schedule's name; if there are several, the
// last one counts. The options known here set fields, and the rest is gathered in OtherOptions.
void THauptForm::ReadCommandLine() {
  for (const std::wstring& arg : FArgs) {
    if (arg.empty() || (arg[0] != L'/' && arg[0] != L'-')) {
      SchedName = arg;
      continue;
    }
    // ReadOptionValue works on the copy in value, so word stays whole for the comparisons further
    // down.
    const std::wstring word = arg.substr(1);
    std::wstring value = word;
    if (ReadOptionValue(value, L"ini")) {
      IniName = MakeFullFileName(AppPath, ReplacePathPlaceholders(value), L"ini");
      UseAltIni = true;
    } else if (ReadOptionValue(value, L"delay")) {
      // A negative time would keep the timed boxes open for good, a huge one
      // overflow their timer.
      const int64_t seconds = CutNextInt64(value, L' ', 5);
      // Accepts 0 to 86400 seconds, which is one day. Both -1 and 86401 fall back to 5, and the
      // range test on 64 bits comes before the cast, so a huge number cannot wrap into the range.
      Wait = seconds < 0 || seconds > 86400 ? 5 : static_cast<int>(seconds);
    } else if (TextMatchesOption(word, L"interactive")) {
      IntAct = true;
    } else if (TextMatchesOption(word, L"dark")) {
      UseDarkMode = true;
    } else {
      // Unquoted by the command line's split: one item again for the main program.
      OtherOptions += L" " + QuotedArg(arg);
    }
  }
}

// Starts from an empty list, so a failed read leaves no schedules of an earlier one. FReadError
// outlives this call: while it holds a text, FormClose does not write the file. In a batch logon
// the message box is left out, as nobody could answer it.
void THauptForm::ReadSettings() {
  Schedules.clear();
  FReadError.clear();
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
    const int top = ini.ReadInteger(L"Config", L"Top", FDesignTop);
    const int left = ini.ReadInteger(L"Config", L"Left", FDesignLeft);
    SetBounds(left, top, Width(), Height());
    JobDir = ini.ReadString(L"Config", L"JobDir", JobDir);
    Schedules = ReadSchedules(ini);
    FReadError = UnreadableMessage(ini);
  } catch (const Exception& e) {
    FReadError = e.Message;
  }
  // No schedules then; a batch run reports the schedule as missing.
  if (!FReadError.empty() && !IsBatch) Reports.Error(FReadError);
}

// Returns a wizard that is ready for use. A dialog set from outside in TaskScheduleDialog has
// priority; otherwise the form makes its own on the first call and keeps it. Callers should come
// through here rather than use either pointer, because the connection is made here.
TTaskScheduleDialog& THauptForm::TaskDialog() {
  TTaskScheduleDialog* wizard = TaskScheduleDialog ? TaskScheduleDialog : FOwnTaskDialog.get();
  if (!wizard) {
    FOwnTaskDialog = MakeForm<TTaskScheduleDialog>();
    wizard = FOwnTaskDialog.get();
  }
  // Compares with the wizard connected last, so the setup runs once for each dialog and again if
  // another one is put in its place.
  if (wizard != FConnectedWizard) {
    // Has to come before Scheduler() is asked for its object, and does nothing when the connection
    // was tried before.
    ConnectScheduler();
    wizard->InitTaskScheduler(TaskScheduler ? TaskScheduler->Scheduler() : nullptr);
    // A list dialog set from outside is used as it is; one made here is owned by FOwnTaskList, and
    // SelectSchedTaskDialog just points to it.
    if (!SelectSchedTaskDialog) {
      FOwnTaskList = MakeForm<TSelectSchedTaskDialog>();
      SelectSchedTaskDialog = FOwnTaskList.get();
    }
    wizard->UseTaskList(SelectSchedTaskDialog);
    FConnectedWizard = wizard;
  }
  return *wizard;
}

// Connects at most once. The flag is set before the attempt, so a failure is remembered too and
// later calls return the kept status without trying again. Without a scheduler object the result
// is S_OK.
HRESULT THauptForm::ConnectScheduler() {
  if (!FSchedulerAsked) {
    FSchedulerAsked = true;
    TaskSchedStatus = TaskScheduler ? TaskScheduler->Connect() : S_OK;
  }
  return TaskSchedStatus;
}

void THauptForm::FormShow(TObject*) {
  // The list shows at once; the scheduler's state, and the marks of the
  // schedules that have a scheduled task, come when its check has ended.
  MarkActiveSchedules(Schedules, ActiveTasks);
  RefreshList(0);
  // Without a scheduler an empty state takes the same path, so the buttons and the list are
  // settled in one place. Showing the window a second time starts no second check.
  if (!TaskScheduler) {
    AfterShow([this] { SchedulerConnected({}); });
  } else if (!FSchedulerCheck) {
    // Shared by both functions below: the first fills it, the second reads it. The shared pointer
    // keeps it alive however long either of them exists.
    auto state = std::make_shared<TSchedulerState>();
    // The reading function gets this pointer and the program's name, not the form, so it touches
    // no member that the window may be using meanwhile.
    TPlannerTaskScheduler* scheduler = TaskScheduler.get();
    FSchedulerCheck = std::make_unique<TSchedulerCheck>(
        [scheduler, state, exe = ExtractFileName(ParamStr(0))] { *state = scheduler->ReadState(exe); },
        [this, state] { SchedulerConnected(*state); });
  }
}

// Returns at once when no check was started, that is before FormShow or without a scheduler.
void THauptForm::WaitForSchedulerCheck() {
  if (FSchedulerCheck) FSchedulerCheck->Wait();
}

// Takes over the result of the check. On success the buttons follow State.Available and the list
// is drawn again with the marks. A failed status needs TaskScheduler to be set, since the error
// text comes from it.
void THauptForm::SchedulerConnected(const TSchedulerState& State) {
  TaskSchedStatus = State.Status;
  if (FAILED(State.Status)) {
    // The editor needs the Task Scheduler. The window closes.
    Reports.Error(ProgramNameVersion(3) + L"\r\n" + TaskScheduler->ErrorText(TaskSchedStatus));
    // Posted rather than closed directly, so that this callback has returned before the window
    // goes away.
    PostMessageW(Handle(), WM_CLOSE, 0, 0);
    return;
  }
  // The wizard's own dialog is made on first use (a window of hundreds of
  // controls): the buttons need only know whether the scheduler is there.
  if (TaskScheduleDialog) TaskDialog();
  btnCreateTask->SetEnabled(State.Available);
  btnShowTasks->SetEnabled(State.Available);
  ActiveTasks = State.ActiveTasks;
  // The scheduler knows tasks by their own names, so these are turned into schedule names before
  // the schedules are marked by them.
  TaskNamesToScheduleNames(ActiveTasks);
  MarkActiveSchedules(Schedules, ActiveTasks);
  // Keeps the row the user may have chosen while the check was running; with no selection (-1) the
  // first row is taken.
  RefreshList(lvSchedules->ItemIndex() < 0 ? 0 : lvSchedules->ItemIndex());
}

// The close action is not changed in any branch: a file that could not be read or written is
// reported, but does not keep the window open. The position saved here is the one ReadSettings
// applies at the next start.
void THauptForm::FormClose(TObject*, TCloseAction&) {
  if (!FReadError.empty()) {
    // The list is not the file's: writing it would drop the schedules there.
    Reports.Error(_(L"The backup schedules were not saved, because their file could not be read:") + L"\r\n" +
                  FReadError);
    return;
  }
  TPlannerFileInfo info{ProgramName, ProgramVersionInfo.Version, Top(), Left(), JobDir};
  try {
    WritePlannerSettings(IniName, info, Schedules);
  } catch (const Exception& e) {
    Reports.Error(e.Message);
  }
}

// ---- the editor ----

TScheduleEdit THauptForm::ReadEditor() const {
  // Takes the fields as they stand and checks nothing; that is up to CheckInput. Cycles or steps
  // that are not a number become 0, which lies below the least value of both fields.
  TScheduleEdit e;
  e.Name = Trim(leName->Text());
  e.Task = Trim(leTask->Text());
  e.Cycles = StrToIntDef(Trim(edCycles->Text()), 0);
  e.Steps = StrToIntDef(Trim(edSteps->Text()), 0);
  // A box without a selection returns -1, which becomes 0, the entry for no weekday.
  e.WeekDay = std::max(cbWeekDay->ItemIndex(), 0);
  e.Diff = rgMode->ItemIndex() == 0;
  e.Silent = cbSilent->Checked();
  return e;
}

void THauptForm::ShowEditor(const TScheduleEdit& E) {
  leName->SetText(E.Name);
  leTask->SetText(E.Task);
  edCycles->SetText(IntToStr(E.Cycles));
  rgMode->SetItemIndex(E.Diff ? 0 : 1);
  // The steps' OnChange sets the weekday box from LastWd: the index follows.
  edSteps->SetText(IntToStr(E.Steps));
  cbWeekDay->SetEnabled(E.Steps == WeeklySteps);
  // Set after the steps, or their change handler would overwrite it. For 7 steps and weekday 3 the
  // handler first puts in the day derived from LastWd, then this line sets 3. With 10 steps the
  // box is disabled and blank.
  cbWeekDay->SetItemIndex(E.Steps == WeeklySteps ? E.WeekDay : 0);
  cbSilent->SetChecked(E.Silent);
}

// LastWd is set first, because ShowEditor changes the steps and their handler reads it. From then
// on Monday is the day offered for a weekly schedule.
void THauptForm::ClearEditor() {
  LastWd = 1;
  ShowEditor(TScheduleEdit{});
  leName->SetFocus();
}

// Appends a row for Schedules[Index] and returns its position. The handlers use a row number
// directly as an index into Schedules, so rows must be added in the vector's order and the list
// must not be sorted.
int THauptForm::AddListItem(int Index) {
  const std::vector<std::wstring> texts = ScheduleRowTexts(Schedules[Index]);
  TListItem* item = lvSchedules->AddItem(texts[0]);
  // The pointer field carries the plain index and must not be dereferenced.
  item->Data = reinterpret_cast<void*>(static_cast<intptr_t>(Index));
  for (size_t i = 1; i < texts.size(); ++i) item->AddSubItem(texts[i]);
  return item->Index();
}

// An index outside the list is ignored, which covers a click on empty space, where the selected
// row is -1. LastWd has to be set before ShowEditor triggers the steps' handler.
void THauptForm::ShowSchedule(int Index) {
  if (Index < 0 || Index >= static_cast<int>(Schedules.size())) return;
  const TSchedTask& s = Schedules[Index];
  LastWd = OfferedWeekday(s);
  ShowEditor(ScheduleToEdit(s));
  leName->SetFocus();
}

// Builds the rows anew from Schedules, then selects one and loads it into the editor, which
// discards unsaved input there. An empty list clears the editor instead.
void THauptForm::RefreshList(int AIndex) {
  lvSchedules->BeginUpdate();
  lvSchedules->Clear();
  for (int i = 0; i < static_cast<int>(Schedules.size()); ++i) AddListItem(i);
  lvSchedules->EndUpdate();
  // AIndex may no longer exist: after the last of three rows is removed, btnRemoveClick passes 2
  // while just two rows are left.
  const int row = RowToSelect(AIndex, lvSchedules->ItemCount());
  if (row < 0) {
    ClearEditor();
    return;
  }
  lvSchedules->SetItemIndex(row);
  lvSchedules->Item(row)->MakeVisible();
  ShowSchedule(row);
}

int THauptForm::FindListItem(const std::wstring& Name) const {
  for (int i = 0; i < lvSchedules->ItemCount(); ++i)
    if (AnsiSameText(lvSchedules->Item(i)->Caption(), Name)) return i;
  return -1;
}

int THauptForm::SelectedRow() const { return lvSchedules->ItemIndex(); }

// AIndex is the schedule about to be replaced, or -1 for a new one. The message is shown here, so
// callers need just move the focus with FocusInput.
TInputCheck THauptForm::CheckInput(int AIndex) {
  const TInputResult r = CheckScheduleInput(ReadEditor(), Schedules, AIndex);
  if (r.Result != icOk) Reports.Error(r.Message);
  return r.Result;
}

void THauptForm::FocusInput(TInputCheck Result) {
  switch (Result) {
    case icName: leName->SetFocus(); break;
    // A missing or wrong task opens the file selection at once instead of focusing the field.
    case icTask: btnSelTask->Click(); break;
    case icCycles: edCycles->SetFocus(); break;
    case icSteps: edSteps->SetFocus(); break;
    case icWeekDay: cbWeekDay->SetFocus(); break;
    case icOk: break;
  }
}

// The limit on the list is checked before the input, so nobody has to correct fields for a
// schedule that cannot be added anyway.
void THauptForm::btnAddClick(TObject*) {
  const std::wstring full = AddLimitError(Schedules);
  if (!full.empty()) {
    Reports.Error(full);
    return;
  }
  const TInputCheck r = CheckInput(-1);
  if (r != icOk) {
    FocusInput(r);
    return;
  }
  const int index = AddSchedule(Schedules, ReadEditor());
  // Marked before the row is made, because AddListItem copies the texts once and does not follow
  // later changes.
  MarkActiveSchedules(Schedules, ActiveTasks);
  const int row = AddListItem(index);
  lvSchedules->SetItemIndex(row);
  lvSchedules->Item(row)->MakeVisible();
}

// The input is checked before the question, so a confirmed replacement is not refused afterwards.
// Marks are set again because the new name may match a different scheduled task.
void THauptForm::btnReplaceClick(TObject*) {
  const int row = SelectedRow();
  if (row < 0) return;
  const TInputCheck r = CheckInput(row);
  if (r != icOk) {
    FocusInput(r);
    return;
  }
  if (!Reports.Confirm(SafeFormat(_(L"Replace and reset selected backup schedule \"%s\"?"),
                                 {lvSchedules->Item(row)->Caption()})))
    return;
  ReplaceSchedule(Schedules, row, ReadEditor());
  MarkActiveSchedules(Schedules, ActiveTasks);
  RefreshList(row);
}

void THauptForm::btnRemoveClick(TObject*) {
  const int row = SelectedRow();
  if (row < 0) return;
  if (!Reports.Confirm(
          SafeFormat(_(L"Remove selected backup schedule \"%s\" from list?"), {lvSchedules->Item(row)->Caption()})))
    return;
  RemoveSchedule(Schedules, row);
  RefreshList(row);
}

void THauptForm::btnResetClick(TObject*) { ClearEditor(); }

void THauptForm::lvSchedulesClick(TObject*) { ShowSchedule(SelectedRow()); }

void THauptForm::lvSchedulesKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN) ShowSchedule(SelectedRow());
}

// Opens the task stored in the selected schedule, not the text in the editor, which may have been
// changed without Replace. The temporary handle is closed at the end of the statement; the started
// program runs on.
void THauptForm::bbEditClick(TObject*) {
  const int row = SelectedRow();
  if (row < 0 || row >= static_cast<int>(Schedules.size())) return;
  // Not waited for: the main program's editor runs beside the planner.
  TProcessHandle{StartProcess(PlannerEditCommandLine(QvPath, Schedules[row].Task), L"")};
}

// Starts in the folder of the task already entered, or in JobDir when the field is empty.
// Cancelling leaves the field unchanged.
void THauptForm::btnSelTaskClick(TObject*) {
  const std::wstring task = Trim(leTask->Text());
  OpenDialog->InitialDir = task.empty() ? JobDir : ExtractFilePath(task);
  OpenDialog->FileName.clear();
  OpenDialog->Title = _(L"Select backup task");
  OpenDialog->DefaultExt = L"buj";
  OpenDialog->Filter = SafeFormat(_(L"Backup tasks|*.%s|all|*.*"), {L"buj"});
  if (OpenDialog->Execute()) leTask->SetText(OpenDialog->FileName);
}

// Runs on each change of the text, so also for half-typed numbers: an empty field counts as 0 and
// disables the weekday. LastWd supplies the day when the value gets back to 7.
void THauptForm::edStepsChange(TObject*) {
  const int steps = StrToIntDef(Trim(edSteps->Text()), 0);
  cbWeekDay->SetEnabled(steps == WeeklySteps);
  cbWeekDay->SetItemIndex(WeekdayForSteps(steps, LastWd));
}

void THauptForm::cbWeekDayCloseUp(TObject*) {
  cbWeekDay->SetItemIndex(WeekdayAfterCloseUp(cbWeekDay->ItemIndex()));
}

void THauptForm::cbWeekDayDrawItem(TObject*, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
  // The index can lie outside the items, such as -1 with nothing selected; an empty text is drawn
  // then.
  const bool valid = Index >= 0 && Index < cbWeekDay->Items.Count();
  DrawStyledListItem(Canvas, Rect, State.Contains(odSelected), valid ? cbWeekDay->Items[Index] : L"");
}

void THauptForm::btnCreateTaskClick(TObject*) {
  const std::wstring name = Trim(leName->Text());
  if (name.empty()) {
    Reports.Error(_(L"Please specify a name for this schedule!"));
    leName->SetFocus();
    return;
  }
  if (!IsValidFileName(name)) {
    Reports.Error(SafeFormat(_(L"\"%s\" contains invalid characters (%s)!"), {name, L"* ? < > : \" / \\ |"}));
    return;
  }
  // The name must belong to a schedule in the list. Settings that were typed but not yet added are
  // refused here.
  if (FindSchedule(Schedules, name) < 0) {
    Reports.Error(SafeFormat(_(L"Schedule \"%s\" not found!"), {name}));
    return;
  }
  TaskDialog().Execute(-1, paSchedule, JobDir, name, DefOptions, false);
}

void THauptForm::btnShowTasksClick(TObject*) {
  const std::wstring name = Trim(leName->Text());
  // The dialog opens again with the same arguments for as long as it returns wrRetry.
  while (TaskDialog().Execute(0, paSchedule, JobDir, name, DefOptions, false) == wrRetry) {
  }
}

// Makes a link that starts this program with the schedule's name, which ReadCommandLine takes as
// SchedName. For "Weekly" the proposed link name is "QvSched-Weekly". Cancelling the dialog or
// declining to replace an existing link ends it without a change.
void THauptForm::btnShortcutClick(TObject*) {
  const std::wstring name = Trim(leName->Text());
  if (name.empty()) return;
  const std::wstring base = DeleteExtension(ExtractFileName(name));
  std::wstring link = L"QvSched-" + base, description = base, options = DefOptions;
  bool runAsAdmin = false;
  if (!EditShortcut(_(L"Create desktop shortcut for alternating backup"), name, link, description, options,
                    runAsAdmin))
    return;
  // Built after the dialog, because the user can change the link's name there.
  const std::wstring linkFile = AddPathDelimiter(DesktopFolder()) + link + L".lnk";
  if (FileExists(linkFile) &&
      !Reports.Confirm(SafeFormat(_(L"Replace existing desktop shortcut: %s?"), {link})))
    return;
  const HRESULT hr = CreateSimpleShellLink(linkFile, ParamStr(0), L"\"" + name + L"\"" + options +
                                           FormatOption(L"interactive"), JobDir, description, runAsAdmin);
  if (FAILED(hr)) {
    Reports.Error(_(L"Error creating desktop shortcut!") + L"\r\n" + SystemErrorText(static_cast<uint32_t>(hr)));
    return;
  }
  NotifyShellChange();
}

void THauptForm::btnStartClick(TObject*) { RunSchedule(SelectedRow(), DefOptions); }

void THauptForm::btInfoClick(TObject*) {
  Reports.Report({.Kind = mdtInformation,
                 .Text = ProgramInfoText(QvPath, ProgVersDate, 3),
                 .Default = raCancel,
                 .Place = GetTopLeftPos(rgMode)});
}

void THauptForm::bbHelpClick(TObject*) { ShowHelpTopic(L"qv-planer.html", Reports); }

void THauptForm::btnQuitClick(TObject*) { Close(); }

void THauptForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_F1) {
    // Clearing the key marks it as handled, so the focused control does not act on it as well.
    Key = 0;
    bbHelpClick(this);
    return;
  }
  if (Key != VK_F11) return;
  Key = 0;
  const std::wstring text = FocusedHelpText(*this);
  if (!text.empty()) Reports.Inform(text);
}

// ---- the unattended run ----

TPlannerRunSettings THauptForm::RunSettings() const {
  // The values are given by position, so their order must match the fields of TPlannerRunSettings.
  return {QvPath, IniName, SchedName, DefOptions, OtherOptions, Wait, IntAct, IsBatch};
}

// Runs the schedule named on the command line through TPlannerRun. True means that the program's
// work is done, and the main program then ends without showing the window.
bool THauptForm::CheckSchedule() {
  TEventLogReports eventLog(PlannerEventSource);
  TPlannerRun run(RunSettings(), Schedules, Reports, eventLog);
  const bool done = run.CheckSchedule();
  // The run works on its own settings, so the options it leaves there are copied back for later
  // runs from this form.
  OtherOptions = run.Settings.OtherOptions;
  return done;
}

// Uses a run object that lives for this one statement; eventLog is declared before it and so
// outlasts it. Unlike in CheckSchedule, nothing is copied back from its settings.
void THauptForm::RunSchedule(int Index, const std::wstring& Options) {
  TEventLogReports eventLog(PlannerEventSource);
  TPlannerRun(RunSettings(), Schedules, Reports, eventLog).RunSchedule(Index, Options);
}
