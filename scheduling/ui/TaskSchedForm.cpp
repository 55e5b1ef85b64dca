/*
 * Builds a wizard of three pages (program, schedule, user account) in code and carries its data
 * between a TWizardPages record and the controls. Wizard calls back into ShowPages, which loads
 * the record through ShowPagesState, lays the form out for its captions, runs it modally and reads
 * the record back only on OK. Values without a control of their own, such as the error mask, the
 * advanced settings and the event query, live in FProgram, FAdvSet and FEventQuery between loading
 * and reading. The five trigger pages share one start date and one start time, kept equal by
 * SyncDates and SyncTimes. OptionsClick rebuilds the fixed command line from the controls after a
 * change, so it needs all of them loaded first.
 */
#include "platform/rtl/Win.h"
#include "scheduling/ui/TaskSchedForm.h"
#include "foundation/BuConsts.h"
#include "foundation/ui/MemoDlg.h"
#include "foundation/ui/ShellDirDlg.h"
#include "foundation/ui/WinPlacement.h"
#include "foundation/ui/WinUtils.h"
#include "foundation/QvUtils.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/SysUtils.h"
#include "scheduling/ui/AdvancedScheduleDlg.h"
#include "scheduling/ui/ErrorActionDlg.h"
#include "scheduling/ui/SchedScreenReports.h"

#include <algorithm>
#include <cmath>

namespace {

// The position in this array is the unit number that ShowDelay and ReadDelay exchange with the
// record: 0 hours, 1 minutes, 2 seconds. Both unit lists are filled from it, so a new order here
// would change the meaning of the numbers.
const wchar_t* const UnitItems[] = {DN_(L"hour(s)"), DN_(L"minute(s)"), DN_(L"seconds(s)")};

// A number edit with its up-down at its right edge.
TRangeEdit* MakeRange(TControl* Parent, int Left, int Top, int Min, int Max, TNumUpDown*& UpDown) {
  // The edit is returned and the up-down comes back through the reference, because callers need
  // both later: they are enabled together, and FitToCaptions associates them again after moving
  // the edit.
  auto* e = Make<TRangeEdit>(Parent, {.Bounds = Bounds(Left, Top, 40, 21)});
  e->SetMinValue(Min);
  e->SetMaxValue(Max);
  UpDown = new TNumUpDown(Parent);
  UpDown->SetAssociate(e);
  return e;
}

// The wizard's glyphs at 96 dpi on the magenta key colour: 0 "next" (an
// arrow to the right), 1 "done" (a check mark).
void AddWizardGlyphs(TImageList& List) {
  // Every pixel left in the key colour is masked out when the bitmap joins the list, so each glyph
  // starts from a square filled with it.
  const TColor key = RGB(255, 0, 255);
  const int s = List.Width();
  TBitmap b;
  b.SetSize(s, s);
  TCanvas& c = b.Canvas();
  c.BrushColor = key;
  c.FillRect(TRect(0, 0, s, s));
  c.BrushColor = c.PenColor = RGB(0x20, 0x50, 0xC0);
  // The shaft and the triangular head overlap by one column, x = 8, so no gap shows between them.
  // The coordinates are fixed for a 16-pixel image and do not follow the list's width.
  c.FillRect(TRect(2, 6, 9, 10));
  c.Polygon({TPoint(8, 2), TPoint(14, 8), TPoint(8, 14)});
  List.Add(b, key);

  // The same bitmap serves for both glyphs; without this second fill the arrow would remain behind
  // the check mark.
  c.BrushColor = key;
  c.FillRect(TRect(0, 0, s, s));
  c.PenColor = RGB(0x20, 0x90, 0x30);
  // Three one-pixel strokes, each a pixel lower than the last, make a check mark three pixels
  // thick: the first runs from (2, 8) through (6, 12) towards (14, 4).
  for (int w = 0; w < 3; ++w) {
    c.MoveTo(2, 8 + w);
    c.LineTo(6, 12 + w);
    c.LineTo(14, 4 + w);
  }
  List.Add(b, key);
}

}  // namespace

// Wizard is constructed from *FScreenReports, and members are initialised in the order of their
// declaration, so FScreenReports has to be declared ahead of Wizard in the class. The body creates
// the controls page by page; the order of creation is also the tab order within a page.
TTaskScheduleDialog::TTaskScheduleDialog()
    : FScreenReports(std::make_unique<TSchedScreenReports>()), Wizard(*FScreenReports) {
  // A replaceable hook with the same name as the global function, hence the leading :: in the
  // call. The browse button does nothing while the hook is empty.
  ChooseDirectory = [](const std::wstring& Title, std::wstring& Folder, const std::wstring& Home) {
    return ::ChooseDirectory(Title, false, false, Home, Folder);
  };
  HintKey = true;
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetCaption(DN_(L"Scheduled Task Wizard"));
  SetClientSize(513, 370);

  paTop = Make<TPanel>(this, {.Bounds = Bounds(0, 0, 513, 50)});
  paTop->BevelOuter = bvNone;
  paTop->ShowCaption = false;
  edJobName = AddLabeled<TEdit>(paTop, DN_(L"Name of scheduled task:"), Bounds(8, 22, 497, 21)).Control;
  edJobName->SetReadOnly(true);

  pcMain = Make<TPageControl>(this, {.Bounds = Bounds(4, 50, 505, 276)});

  // ---- program page ----
  tsProgram = new TTabSheet(pcMain);
  tsProgram->SetCaption(DN_(L"Program"));
  // The tab is hidden because the Back and Next buttons choose the page; the other two main pages
  // do the same.
  tsProgram->SetTabVisible(false);
  auto tasks = AddLabeled<TEdit>(tsProgram, DN_(L"Tasks:"), Bounds(8, 18, 290, 21));
  laTasks = tasks.Label;
  edTasks = tasks.Control;
  btnTask = Make<TButton>(tsProgram, {.Caption = DN_(L"..."),
                                      .Bounds = Bounds(302, 17, 28, 23),
                                      .Hint = DN_(L"Add backup task"),
                                      .OnClick = [this](TObject*) {
                                        TOpenDialog dlg(this);
                                        dlg.Options = ofAllowMultiSelect | ofFileMustExist | ofPathMustExist |
                                                      ofHideReadOnly | ofEnableSizing;
                                        // Folder and filter are worked out at the click, not when
                                        // the button is made, since both depend on the action and
                                        // path that ShowPagesState puts into FProgram later.
                                        // Chosen files are added to the text already in the field;
                                        // Cancel leaves it alone.
                                        dlg.InitialDir = TaskFilesFolder(edTasks->Text(), FProgram.FPath);
                                        dlg.Filter = TaskFileFilter(FProgram.Action);
                                        dlg.Title = LoadResString(L"Select tasks to be executed");
                                        if (dlg.Execute())
                                          edTasks->SetText(AppendTaskFiles(edTasks->Text(), FProgram.FPath, dlg.Files));
                                      }});
  edWorkDir = AddLabeled<TEdit>(tsProgram, DN_(L"Start in (optional):"), Bounds(8, 58, 290, 21)).Control;
  btWorkDir = Make<TButton>(tsProgram, {.Caption = DN_(L"..."),
                                        .Bounds = Bounds(302, 57, 28, 23),
                                        .Hint = DN_(L"Select backup directory"),
                                        .OnClick = [this](TObject*) {
                                          if (!ChooseDirectory) return;
                                          const std::wstring home = ExtractFilePath(Wizard.ExePath);
                                          // Browsing starts from the folder in the field or, when
                                          // that is empty, from the program's own folder. The
                                          // local copy takes the result, so the field changes only
                                          // if the dialog returns true.
                                          std::wstring dir = edWorkDir->Text().empty() ? home : edWorkDir->Text();
                                          if (ChooseDirectory(LoadResString(L"Select backup directory"), dir, home)) {
                                            edWorkDir->SetText(dir);
                                            edWorkDir->SetHint(dir);
                                          }
                                        }});
  edIniFile = AddLabeled<TEdit>(tsProgram, DN_(L"Ini file:"), Bounds(8, 98, 322, 21)).Control;
  edOptions = AddLabeled<TEdit>(tsProgram, DN_(L"Command line parameters:"), Bounds(8, 138, 159, 21)).Control;
  edOptions->SetReadOnly(true);
  edOptions->SetHint(DN_(L"Fixed parameters"));
  edUserOptions =
      Make<TEdit>(tsProgram, {.Bounds = Bounds(171, 138, 159, 21), .Hint = DN_(L"User defined parameters")});
  cbxPrompt = AddLabeled<TComboBox>(tsProgram, DN_(L"Status window"), Bounds(8, 178, 184, 21), csDropDownList).Control;
  // The item index is stored directly as Program.Prompt, and WaitControlsEnabled is asked with it
  // too, so these items must keep their order. The same holds for the priority, log mode and
  // subsequent action lists below.
  for (const wchar_t* i : {DN_(L"Wait for prompt"), DN_(L"Close automatically"), DN_(L"Not visible"),
                           DN_(L"Wait only on errors"), DN_(L"Not visible except on errors")})
    cbxPrompt->Items.Add(i);
  cbxPrompt->OnCloseUp = [this](TObject* S) {
    UpdateWaitControls();
    OptionsClick(S);
  };
  laWait = Make<TLabel>(tsProgram, {.Caption = DN_(L"Close after:"), .Bounds = Bounds(8, 206, 10, 15)});
  reWait = MakeRange(tsProgram, 80, 203, 1, 99, udWait);
  laWait->FocusControl = reWait;
  reWait->OnChange = [this](TObject* S) { OptionsClick(S); };
  laSeconds = Make<TLabel>(tsProgram, {.Caption = DN_(L"seconds"), .Bounds = Bounds(140, 206, 10, 15)});
  cbxPriority =
      AddLabeled<TComboBox>(tsProgram, DN_(L"Process priority"), Bounds(198, 178, 84, 21), csDropDownList).Control;
  for (const wchar_t* i : {DN_(L"Normal"), DN_(L"Low"), DN_(L"High")}) cbxPriority->Items.Add(i);
  cbxPriority->OnCloseUp = [this](TObject* S) { OptionsClick(S); };
  cbLog = AddLabeled<TComboBox>(tsProgram, DN_(L"Log mode"), Bounds(290, 178, 88, 21), csDropDownList).Control;
  for (const wchar_t* i : {DN_(L"As in task"), DN_(L"Short"), DN_(L"Long"), DN_(L"Verbose")}) cbLog->Items.Add(i);
  cbLog->OnCloseUp = [this](TObject* S) { OptionsClick(S); };
  cbHide = Make<TCheckBox>(tsProgram, {.Caption = DN_(L"No splash screen"), .Bounds = Bounds(8, 230, 138, 19)});
  cbHide->OnClick = [this](TObject* S) { OptionsClick(S); };
  cbParallel = Make<TCheckBox>(tsProgram, {.Caption = DN_(L"Parallel processing of tasks"),
                                           .Bounds = Bounds(150, 230, 180, 19)});
  rgEnd = new TRadioGroup(tsProgram);
  rgEnd->SetCaption(DN_(L"Subsequent action"));
  rgEnd->SetItems({DN_(L"None"), DN_(L"Standby"), DN_(L"Hibernate"), DN_(L"Logoff"), DN_(L"Shutdown"),
                   DN_(L"Restart")});
  rgEnd->SetBounds(382, 4, 118, 168);
  rgEnd->OnClick = [this](TObject* S) { OptionsClick(S); };
  bbErrorAction = Make<TButton>(tsProgram, {.Caption = DN_(L"Error handling"), .Bounds = Bounds(382, 178, 118, 25)});
  bbErrorAction->OnClick = [this](TObject*) {
    const int end = rgEnd->ItemIndex();
    // Index 0 is "None" and -1 means no selection; in both cases there is no action that an error
    // could disable.
    if (end <= 0) return;
    // The mask has no control of its own. It is edited in a copy and stored in FProgram only on
    // OK, and ReadPages keeps it because it starts from FProgram.
    int mask = FProgram.ActErr;
    const TRect r = bbErrorAction->BoundsRect();
    if (EditErrorActions(bbErrorAction->Parent()->ClientToScreen(TPoint{r.Right, r.Bottom}), rgEnd->Item(end), mask)) {
      FProgram.ActErr = mask;
      OptionsClick(nullptr);
    }
  };

  // ---- schedule page ----
  tsSchedule = new TTabSheet(pcMain);
  tsSchedule->SetCaption(DN_(L"Schedule"));
  tsSchedule->SetTabVisible(false);
  rgCycle = Make<TRadioGroup>(tsSchedule, {.Caption = DN_(L"Perform this task:"), .Bounds = Bounds(4, 4, 190, 180)});
  rgCycle->SetItems({DN_(L"Daily"), DN_(L"Weekly"), DN_(L"Monthly"), DN_(L"One time only"), DN_(L"On logon"),
                     DN_(L"On waking up the computer")});
  // Loading a record also sets the cycle, possibly while another page is active. ShowSchedulePage
  // would then relabel the Next button for the wrong page, so the click counts only on the
  // schedule page; ShowPages and btnNextClick call it themselves on arrival.
  rgCycle->OnClick = [this](TObject*) {
    if (pcMain->ActivePage() == tsSchedule) ShowSchedulePage();
  };
  cbEnabled = Make<TCheckBox>(tsSchedule, {.Caption = DN_(L"Schedule enabled"), .Bounds = Bounds(8, 190, 170, 19)});
  laTrigger = Make<TLabel>(tsSchedule, {.Bounds = Bounds(8, 214, 10, 15)});
  pcSteps = Make<TPageControl>(tsSchedule, {.Bounds = Bounds(198, 0, 250, 248)});
  tsDaily = new TTabSheet(pcSteps);
  tsDaily->SetCaption(DN_(L"Settings for daily schedule:"));
  tsWeekly = new TTabSheet(pcSteps);
  tsWeekly->SetCaption(DN_(L"Settings for weekly schedule:"));
  tsMonthly = new TTabSheet(pcSteps);
  tsMonthly->SetCaption(DN_(L"Settings for monthly schedule:"));
  tsOneTime = new TTabSheet(pcSteps);
  tsOneTime->SetCaption(DN_(L"Settings for one time trigger:"));
  tsEvent = new TTabSheet(pcSteps);
  tsEvent->SetCaption(DN_(L"On logon of:"));
  // With the tabs hidden the sheet captions are not seen, so the loop below repeats them in a
  // heading label on each page.
  for (TTabSheet* s : {tsDaily, tsWeekly, tsMonthly, tsOneTime, tsEvent}) s->SetTabVisible(false);
  // Each trigger page in reading order, which is its tab order: heading,
  // start time and date, the page's own settings, then the buttons.
  TTabSheet* sheets[] = {tsDaily, tsWeekly, tsMonthly, tsOneTime, tsEvent};
  // Pointers to the member fields, in the order of sheets, let startPickers create a pair of
  // pickers and store it by page index.
  TDateTimePicker** times[] = {&tpStartDaily, &tpStartWeekly, &tpStartMonthly, &tpOneTime, &tpEventTime};
  TDateTimePicker** dates[] = {&dpStartDaily, &dpStartWeekly, &dpStartMonthly, &dpOneTime, &dpEventTime};
  // Captures the local arrays by reference and is therefore usable only inside this constructor.
  // The handlers it installs capture just this, as they outlive those arrays.
  auto startPickers = [&](int I, int Left, int Top) {
    TTabSheet* s = sheets[I];
    *times[I] = new TDateTimePicker(s, dtkTime);
    (*times[I])->SetBounds(Left, Top, 78, 21);
    (*times[I])->OnChange = [this](TObject* S) { SyncTimes(S); };
    *dates[I] = new TDateTimePicker(s, dtkDate);
    (*dates[I])->SetBounds(Left + 82, Top, 92, 21);
    (*dates[I])->OnChange = [this](TObject* S) { SyncDates(S); };
  };
  // Stops before index 4, the event page: its pickers must come after the Activate box in the tab
  // order and are made further down.
  for (int i = 0; i < 4; ++i) {
    // The event page's heading is laEvent.
    Make<TLabel>(sheets[i], {.Caption = sheets[i]->Caption(), .Bounds = Bounds(4, 4, 10, 15)});
    startPickers(i, 4, 24);
  }
  // daily
  rbEveryDay = Make<TRadioButton>(tsDaily, {.Caption = DN_(L"Every day"), .Bounds = Bounds(4, 56, 120, 19)});
  rbSkipDays = Make<TRadioButton>(tsDaily, {.Caption = DN_(L"Every"), .Bounds = Bounds(4, 82, 60, 19)});
  // The minimum is 2 because an interval of one day is what the "Every day" button stands for.
  reDays = MakeRange(tsDaily, 66, 80, 2, 99, udDays);
  laDays = Make<TLabel>(tsDaily, {.Caption = DN_(L"days"), .Bounds = Bounds(130, 83, 10, 15)});
  // Shared by both radio buttons. It looks at rbSkipDays rather than at the sender, so the result
  // is the same whichever of the two raised the click.
  auto dayClick = [this](TObject*) {
    const bool skip = rbSkipDays->Checked();
    reDays->SetEnabled(skip);
    udDays->SetEnabled(skip);
    laDays->SetEnabled(skip);
  };
  rbEveryDay->OnClick = dayClick;
  rbSkipDays->OnClick = dayClick;
  // weekly
  TLabel* laWeeks = Make<TLabel>(tsWeekly, {.Caption = DN_(L"Every"), .Bounds = Bounds(4, 56, 10, 15)});
  reWeeks = MakeRange(tsWeekly, 50, 53, 1, 99, udWeeks);
  laWeeks->FocusControl = reWeeks;
  Make<TLabel>(tsWeekly, {.Caption = DN_(L"weeks"), .Bounds = Bounds(114, 56, 10, 15)});
  TLabel* laWeekdays =
      Make<TLabel>(tsWeekly, {.Caption = DN_(L"On the following days of the week"), .Bounds = Bounds(4, 84, 10, 15)});
  const wchar_t* const days[] = {DN_(L"Monday"), DN_(L"Tuesday"), DN_(L"Wednesday"), DN_(L"Thursday"),
                                 DN_(L"Friday"), DN_(L"Saturday"), DN_(L"Sunday")};
  // Two columns, filled row by row: Saturday (i = 5) lands at left 126, top 148, and Sunday (i =
  // 6) alone in the last row at left 2, top 170.
  for (int i = 0; i < 7; ++i) {
    cbWeekdays[i] =
        Make<TCheckBox>(tsWeekly, {.Caption = days[i], .Bounds = Bounds(2 + (i % 2) * 124, 104 + (i / 2) * 22, 122, 19)});
    if (i == 0) laWeekdays->FocusControl = cbWeekdays[0];
    // A weekly schedule needs at least one day, so clearing the last box checks Monday; clearing a
    // lone Friday leaves Monday checked.
    cbWeekdays[i]->OnClick = [this](TObject*) {
      // Until the form is shown the rule is off, because ShowPagesState sets the boxes one at a
      // time and they may all be empty for a moment. For a Saturday-only record, Monday is cleared
      // before Saturday is checked, and the rule would bring Monday back.
      if (!Visible()) return;
      for (TCheckBox* c : cbWeekdays)
        if (c->Checked()) return;
      cbWeekdays[0]->SetChecked(true);
    };
  }
  // monthly
  rbDayOfMonth = Make<TRadioButton>(tsMonthly, {.Caption = DN_(L"Days:"), .Bounds = Bounds(4, 54, 60, 19)});
  ccMonthDays = Make<TCheckComboBox>(tsMonthly, {.Bounds = Bounds(66, 52, 178, 21)});
  rbSpecialday = Make<TRadioButton>(tsMonthly, {.Caption = DN_(L"On:"), .Bounds = Bounds(4, 80, 60, 19)});
  ccMonthStart = Make<TCheckComboBox>(tsMonthly, {.Bounds = Bounds(66, 78, 96, 21)});
  // The position of an item is what the selection in MonthStart refers to, so the order is part of
  // the stored data. The weekday list below starts with Monday in the same way.
  for (const wchar_t* w : {DN_(L"First|1st"), DN_(L"Second|2nd"), DN_(L"Third|3rd"), DN_(L"Fourth|4th"),
                           DN_(L"Last")})
    ccMonthStart->AddChecked(w, false);
  ccWeekdays = Make<TCheckComboBox>(tsMonthly, {.Bounds = Bounds(166, 78, 78, 21)});
  for (const wchar_t* w : {DN_(L"Monday|Mo"), DN_(L"Tuesday|Tu"), DN_(L"Wednesday|We"), DN_(L"Thursday|Th"),
                           DN_(L"Friday|Fr"), DN_(L"Saturday|Sa"), DN_(L"Sunday|Su")})
    ccWeekdays->AddChecked(w, false);
  // The two ways of naming days exclude each other: either the list of day numbers is open or the
  // pair of ordinal and weekday lists is.
  auto monthClick = [this](TObject*) {
    const bool days = rbDayOfMonth->Checked();
    ccMonthDays->SetEnabled(days);
    ccMonthStart->SetEnabled(!days);
    ccWeekdays->SetEnabled(!days);
  };
  rbDayOfMonth->OnClick = monthClick;
  rbSpecialday->OnClick = monthClick;
  TLabel* laMonths =
      Make<TLabel>(tsMonthly, {.Caption = DN_(L"of the following months:"), .Bounds = Bounds(4, 106, 10, 15)});
  const wchar_t* const months[] = {DN_(L"Jan"), DN_(L"Feb"), DN_(L"Mar"), DN_(L"Apr"), DN_(L"May"), DN_(L"Jun"),
                                   DN_(L"Jul"), DN_(L"Aug"), DN_(L"Sep"), DN_(L"Oct"), DN_(L"Nov"), DN_(L"Dec")};
  // Six months to a row: August (i = 7) stands in the second column of the second row, at left 43,
  // top 148. FitToCaptions later replaces the column width of 41 by the widest caption.
  for (int i = 0; i < 12; ++i) {
    cbMonths[i] = Make<TCheckBox>(
        tsMonthly, {.Caption = months[i], .Bounds = Bounds(2 + (i % 6) * 41, 126 + (i / 6) * 22, 41, 19)});
    if (i == 0) laMonths->FocusControl = cbMonths[0];
    // At least one month stays checked; when the last one is cleared, January takes its place.
    cbMonths[i]->OnClick = [this](TObject*) {
      for (TCheckBox* c : cbMonths)
        if (c->Checked()) return;
      cbMonths[0]->SetChecked(true);
    };
  }
  // one time
  cbRandom = Make<TCheckBox>(tsOneTime, {.Caption = DN_(L"Delay task for up to (random delay):"),
                                         .Bounds = Bounds(4, 60, 242, 19)});
  // EnableRandomDelay sets the box to the state it already has here. The same routine can thus
  // serve both a click and the loading of a record, where the box has yet to be set.
  cbRandom->OnClick = [this](TObject*) { EnableRandomDelay(cbRandom->Checked()); };
  // 3599 is only the starting maximum. ShowDelay replaces it with the one belonging to the unit in
  // the record or to a unit chosen later.
  reRandom = MakeRange(tsOneTime, 20, 84, 1, 3599, udRandom);
  cbRndUnit = Make<TComboBox>(tsOneTime, {.Bounds = Bounds(84, 84, 100, 21)}, csOwnerDrawFixed);
  cbRndUnit->OnCloseUp = [this](TObject*) { UnitChosen(reRandom, udRandom, cbRndUnit); };
  // logon and wake-up
  laEvent = Make<TLabel>(tsEvent, {.Caption = DN_(L"On logon of:"), .Bounds = Bounds(4, 4, 10, 15)});
  laUser = Make<TLabel>(tsEvent, {.Bounds = Bounds(4, 24, 10, 15)});
  cbActivate = Make<TCheckBox>(tsEvent, {.Caption = DN_(L"Activate:"), .Bounds = Bounds(4, 52, 68, 19)});
  cbActivate->OnClick = [this](TObject*) { EnableEventTime(cbActivate->Checked()); };
  // Called here and not in the loop above, so that the pickers follow the Activate box they belong
  // to.
  startPickers(4, 72, 50);
  cbDelay = Make<TCheckBox>(tsEvent, {.Caption = DN_(L"Delay task for:"), .Bounds = Bounds(4, 84, 200, 19)});
  cbDelay->OnClick = [this](TObject*) { EnableDelay(cbDelay->Checked()); };
  reDelay = MakeRange(tsEvent, 20, 108, 1, 3599, udDelay);
  cbDelUnit = Make<TComboBox>(tsEvent, {.Bounds = Bounds(84, 108, 100, 21)}, csOwnerDrawFixed);
  for (TComboBox* c : {cbRndUnit, cbDelUnit}) {
    for (const wchar_t* i : UnitItems) c->Items.Add(i);
    c->SetItemIndex(0);
  }
  cbDelUnit->OnCloseUp = [this](TObject*) { UnitChosen(reDelay, udDelay, cbDelUnit); };
  for (int i = 0; i < 5; ++i) {
    // Made after the settings of each page so that the button comes behind them in the tab order.
    // All five edit the one FAdvSet, whichever trigger page is open.
    btAdv[i] = Make<TButton>(sheets[i], {.Caption = DN_(L"Advanced settings ..."),
                                         .Bounds = Bounds(4, 212, 150, 25),
                                         .OnClick = [this](TObject*) {
                                           // The dialog works on a copy; on Cancel FAdvSet stays
                                           // as it was.
                                           TAdvancedSettings a = FAdvSet;
                                           if (EditAdvancedSettings(a)) FAdvSet = a;
                                         }});
  }
  btEventEdit = Make<TButton>(tsEvent, {.Caption = DN_(L"..."),
                                        .Bounds = Bounds(186, 212, 28, 25),
                                        .Hint = DN_(L"User defined event"),
                                        .OnClick = [this](TObject*) {
                                          // The query is shown in an editing form and converted
                                          // back on OK. FEventQuery itself holds the stored form
                                          // throughout, which is what ReadPages hands out.
                                          std::wstring text = QueryForEditing(FEventQuery);
                                          const TRect r = btAdv[4]->BoundsRect();
                                          if (EditMemoText(tsEvent->ClientToScreen(TPoint{r.Left, r.Bottom}),
                                                           laEvent->Caption(),
                                                           LoadResString(L"Query string to select the event:"), text))
                                            FEventQuery = QueryFromEditing(text);
                                        }});
  btEventReset = Make<TButton>(tsEvent, {.Caption = DN_(L"X"),
                                         .Bounds = Bounds(216, 212, 28, 25),
                                         .Hint = DN_(L"Reset to default event"),
                                         .OnClick = [this](TObject*) { FEventQuery = DefaultWakeUpQuery; }});

  // ---- user page ----
  tsUser = new TTabSheet(pcMain);
  tsUser->SetCaption(DN_(L"User account"));
  tsUser->SetTabVisible(false);
  leDesc = AddLabeled<TEdit>(tsUser, DN_(L"Description:"), Bounds(8, 20, 432, 21)).Control;
  auto* gb = Make<TGroupBox>(tsUser, {.Caption = DN_(L"Start this task:"), .Bounds = Bounds(8, 52, 432, 180)});
  rbAnyUser = Make<TRadioButton>(gb, {.Caption = DN_(L"As any user with password"), .Bounds = Bounds(12, 20, 300, 19)});
  rbLoggedUser = Make<TRadioButton>(gb, {.Caption = DN_(L"As logged-on user"), .Bounds = Bounds(12, 42, 300, 19)});
  rbAnyUser->OnClick = [this](TObject*) { UpdateUserControls(); };
  rbLoggedUser->OnClick = [this](TObject*) { UpdateUserControls(); };
  edUser = AddLabeled<TEdit>(gb, DN_(L"User name:"), Bounds(12, 84, 200, 21)).Control;
  auto pwd = AddLabeled<TEdit>(gb, DN_(L"Password:"), Bounds(220, 84, 200, 21));
  edPwd = pwd.Control;
  laPwd = pwd.Label;
  edPwd->SetPasswordChar(L'*');
  cbRunLevel =
      Make<TCheckBox>(gb, {.Caption = DN_(L"Run with highest privileges"), .Bounds = Bounds(12, 120, 300, 19)});

  // ---- buttons ----
  btnBack = Make<TButton>(this, {.Caption = DN_(L"Back"),
                                 .Bounds = Bounds(215, 336, 75, 25),
                                 .OnClick = [this](TObject* S) { btnBackClick(S); }});
  // Created ahead of btnNext, which draws its glyphs from it. The glyphs are drawn while the list
  // still has its 96 dpi size of 16 pixels; scaling comes afterwards.
  ImageList = std::make_unique<TImageList>(16, 16);
  AddWizardGlyphs(*ImageList);
  // Only a plain pointer is entered here; the unique_ptr remains the owner.
  ScaledImageLists = {ImageList.get()};
  btnNext = new TBitBtn(this);
  btnNext->Images = ImageList.get();
  btnNext->SetCaption(DN_(L"Next"));
  btnNext->SetBounds(344, 336, 75, 25);
  btnNext->SetDefault(true);
  // Next has no modal result of its own, since it closes the form only on the last page, where
  // btnNextClick sets one. Cancel can close from any page and so carries mrCancel.
  btnNext->OnClick = [this](TObject* S) { btnNextClick(S); };
  btnCancel = Make<TButton>(this, {.Caption = DN_(L"Cancel"), .Bounds = Bounds(425, 336, 75, 25)});
  btnCancel->SetCancel(true);
  btnCancel->ModalResult = mrCancel;

  for (TComboBox* c : {cbxPrompt, cbxPriority, cbLog, cbRndUnit, cbDelUnit}) {
    c->SetStyle(csOwnerDrawFixed);
    // The cast relies on this handler being assigned to combo boxes only, as this loop does.
    c->OnDrawItem = [](TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State) {
      DrawUnitComboItem(*static_cast<TComboBox*>(Sender), Index, Canvas, Rect, State);
    };
  }
  for (TDateTimePicker* t : {tpStartDaily, tpStartWeekly, tpStartMonthly, tpOneTime, tpEventTime})
    t->SetFormat(PickerTimeFormat);
  for (TDateTimePicker* d : {dpStartDaily, dpStartWeekly, dpStartMonthly, dpOneTime, dpEventTime})
    d->SetFormat(PickerDateFormat);
  // Image list and item heights are brought to the new resolution first, because FitToCaptions
  // measures the buttons and lists that use them.
  OnAfterMonitorDpiChanged = [this](TObject*, int OldDPI, int NewDPI) {
    ScaleImageList(*ImageList, OldDPI, NewDPI);
    ScaleComboItemHeights(this, OldDPI, NewDPI);
    FitToCaptions();
  };
  // The pages show no tabs: the page controls are no stops of their own.
  pcMain->SetTabStop(false);
  pcSteps->SetTabStop(false);
  SetStaticTabStops(this, ScreenReaderActive);
  ShowHelp = [](const std::wstring& Topic) { ShowHelpTopic(Topic); };

  FEventQuery = DefaultWakeUpQuery;
  // The way back from Wizard into this form: it calls the hook with a record whenever the pages
  // are to be shown, and gets the modal result.
  Wizard.ShowPages = [this](TWizardPages& P, bool WithProgPage) { return ShowPages(P, WithProgPage); };
}

// Defaulted here rather than in the header because destroying a unique_ptr needs the complete
// type, and TSchedScreenReports is complete in this place.
TTaskScheduleDialog::~TTaskScheduleDialog() = default;

void TTaskScheduleDialog::UseTaskList(TSelectSchedTaskDialog* Dialog) { FScreenReports->TaskList = Dialog; }

// ---- binding ----

void TTaskScheduleDialog::ShowDelay(const TDelayControls& C, TRangeEdit* Edit, TNumUpDown* UpDown, TComboBox* Unit) {
  // C.Unit must be a valid index of the list, as the hint below reads the item's text with it.
  Unit->SetItemIndex(C.Unit);
  // The maximum goes in before the value, so that the value is set against the range of its own
  // unit and not that of the unit shown before.
  Edit->SetMaxValue(C.Max);
  Edit->SetValue(C.Value);
  UpDown->SetIncrement(DelayIncrement(C.Unit));
  Edit->SetHint(LoadResString(L"Number of ") + Unit->Items[C.Unit]);
}

// The counterpart of ShowDelay. The maximum is read from the edit itself, where ShowDelay left it,
// so a record that is shown and read back keeps its limits.
TDelayControls TTaskScheduleDialog::ReadDelay(TRangeEdit* Edit, TComboBox* Unit) const {
  return {Unit->ItemIndex(), static_cast<int>(Edit->MaxValue()), static_cast<int>(Edit->Value())};
}

// A new unit brings its own value and maximum from DelayUnitChosen, so the number entered for the
// former unit is replaced, not converted.
void TTaskScheduleDialog::UnitChosen(TRangeEdit* Edit, TNumUpDown* UpDown, TComboBox* Unit) {
  ShowDelay(DelayUnitChosen(Unit->ItemIndex()), Edit, UpDown, Unit);
}

// Loads the whole record into the controls. Setting a control may run its handler, and
// OptionsClick then overwrites FProgram with half-loaded values; hence each control is set from P
// and never from FProgram, and OptionsClick is called once more at the end.
void TTaskScheduleDialog::ShowPagesState(const TWizardPages& P) {
  // Keeps the parts of the program data without a control, among them Action, FPath and ActErr,
  // for the buttons and for ReadPages.
  FProgram = P.Program;
  FAdvSet = P.AdvSet;
  edJobName->SetText(P.JobName);
  edTasks->SetText(P.Program.Tasks);
  edWorkDir->SetText(P.WorkDir);
  edWorkDir->SetHint(P.WorkDir);
  edIniFile->SetText(P.Program.IniFile);
  edUserOptions->SetText(P.Program.UserOptions);
  cbxPrompt->SetItemIndex(P.Program.Prompt);
  reWait->SetValue(P.Program.Wait);
  cbxPriority->SetItemIndex(P.Program.Priority);
  cbLog->SetItemIndex(P.Program.LogMode);
  cbHide->SetChecked(P.Program.Hide);
  cbParallel->SetChecked(P.Program.Parallel);
  rgEnd->SetItemIndex(P.Program.EndAction);

  const TSchedulePageState& s = P.Schedule;
  rgCycle->SetItemIndex(s.Cycle);
  cbEnabled->SetChecked(s.Enabled);
  laTrigger->SetCaption(s.TriggerLabel);
  // Each picker is set directly here. Without the flag, a change in one would make SyncDates or
  // SyncTimes write to the other four as well.
  FSyncing = true;
  for (TDateTimePicker* d : {dpStartDaily, dpStartWeekly, dpStartMonthly, dpOneTime, dpEventTime})
    d->SetDateTime(s.StartDate);
  for (TDateTimePicker* t : {tpStartDaily, tpStartWeekly, tpStartMonthly, tpOneTime, tpEventTime})
    t->SetDateTime(s.StartTime);
  FSyncing = false;
  rbEveryDay->SetChecked(s.EveryDay);
  rbSkipDays->SetChecked(!s.EveryDay);
  reDays->SetValue(s.Days);
  // Set explicitly and not left to the radio buttons' handler, since a button that already has the
  // wanted state need not raise a click.
  reDays->SetEnabled(!s.EveryDay);
  udDays->SetEnabled(!s.EveryDay);
  laDays->SetEnabled(!s.EveryDay);
  reWeeks->SetValue(s.Weeks);
  // The boxes run from Monday to Sunday, while bit 0 of the mask is Sunday. A mask of 3 therefore
  // checks Sunday (1) and Monday (2). ReadPages uses the same table, and the two must agree.
  const int dayBits[7] = {2, 4, 8, 16, 32, 64, 1};
  for (int i = 0; i < 7; ++i) cbWeekdays[i]->SetChecked((s.WeekDays & dayBits[i]) != 0);
  rbDayOfMonth->SetChecked(s.DayOfMonth);
  rbSpecialday->SetChecked(!s.DayOfMonth);
  // The fill happens once; a later call finds the items and adds no duplicates. It has to precede
  // SetSelected, which needs items to select. Days 1 to 31 take the indexes 0 to 30 and "Last"
  // index 31.
  if (ccMonthDays->Items.Count() == 0) {
    // Filled here, after the form's texts were translated: the numbers are no texts.
    for (int d = 1; d <= 31; ++d) ccMonthDays->AddChecked(std::to_wstring(d), false);
    ccMonthDays->AddChecked(LoadResString(L"Last"), false);
  }
  ccMonthDays->SetSelected(s.MonthDays);
  ccMonthStart->SetSelected(static_cast<uint32_t>(s.MonthStart));
  ccWeekdays->SetSelected(static_cast<uint32_t>(s.Weekdays));
  ccMonthDays->SetEnabled(s.DayOfMonth);
  ccMonthStart->SetEnabled(!s.DayOfMonth);
  ccWeekdays->SetEnabled(!s.DayOfMonth);
  // Bit 0 is January and bit 11 December, so 5 checks January and March.
  for (int i = 0; i < 12; ++i) cbMonths[i]->SetChecked((s.Months & (1 << i)) != 0);
  ShowDelay(s.RandomDelay, reRandom, udRandom, cbRndUnit);
  EnableRandomDelay(s.Random);
  ShowDelay(s.EventDelay, reDelay, udDelay, cbDelUnit);
  EnableDelay(s.Delay);
  EnableEventTime(s.Activate);
  // Must follow the cycle and precede UpdateUserControls, which looks at both to decide whether
  // this name stays or gives way to the account name.
  laUser->SetCaption(s.LogonUser);
  FEventQuery = s.EventQuery;

  leDesc->SetText(P.User.Description);
  rbLoggedUser->SetChecked(P.User.LoggedUser);
  rbAnyUser->SetChecked(!P.User.LoggedUser);
  edUser->SetText(P.User.UserName);
  edPwd->SetText(P.User.Password);
  cbRunLevel->SetChecked(P.User.RunLevel);
  // These three derive their results from controls set above, so they come last; OptionsClick even
  // reads back every page.
  UpdateUserControls();
  UpdateWaitControls();
  OptionsClick(nullptr);
}

// Collects the pages from the controls. It changes nothing in the form and serves both for the
// final result and for OptionsClick, which calls it in the middle of editing.
TWizardPages TTaskScheduleDialog::ReadPages() const {
  TWizardPages p;
  p.AdvSet = FAdvSet;
  // Copied first, then overwritten field by field: whatever has no control passes through
  // unchanged.
  p.Program = FProgram;
  p.JobName = edJobName->Text();
  p.Program.Tasks = edTasks->Text();
  p.WorkDir = edWorkDir->Text();
  p.Program.IniFile = edIniFile->Text();
  p.Program.UserOptions = edUserOptions->Text();
  p.Program.Prompt = cbxPrompt->ItemIndex();
  p.Program.Wait = static_cast<int>(reWait->Value());
  p.Program.Priority = cbxPriority->ItemIndex();
  p.Program.LogMode = cbLog->ItemIndex();
  p.Program.Hide = cbHide->Checked();
  p.Program.Parallel = cbParallel->Checked();
  // With nothing selected the index is -1, which is stored as 0, "None".
  p.Program.EndAction = std::max(rgEnd->ItemIndex(), 0);

  TSchedulePageState& s = p.Schedule;
  s.Cycle = rgCycle->ItemIndex();
  s.Enabled = cbEnabled->Checked();
  s.TriggerLabel = laTrigger->Caption();
  // The daily pickers can speak for all five pages because the pickers are kept equal, even if
  // another trigger page is in use. A TDateTime counts days, with the time as the fraction:
  // 45000.75 gives the date 45000, and its fraction 0.75 is the time 18:00.
  s.StartDate = std::trunc(dpStartDaily->DateTime());
  s.StartTime = tpStartDaily->DateTime() - std::floor(tpStartDaily->DateTime());
  s.EveryDay = rbEveryDay->Checked();
  s.Days = static_cast<int>(reDays->Value());
  s.Weeks = static_cast<int>(reWeeks->Value());
  const int dayBits[7] = {2, 4, 8, 16, 32, 64, 1};
  // Builds the mask bit by bit: with Monday and Friday checked it is 2 + 32 = 34.
  s.WeekDays = 0;
  for (int i = 0; i < 7; ++i)
    if (cbWeekdays[i]->Checked()) s.WeekDays |= dayBits[i];
  s.DayOfMonth = rbDayOfMonth->Checked();
  s.MonthDays = ccMonthDays->Selected();
  s.MonthStart = static_cast<int>(ccMonthStart->Selected());
  s.Weekdays = static_cast<int>(ccWeekdays->Selected());
  s.Months = 0;
  for (int i = 0; i < 12; ++i)
    if (cbMonths[i]->Checked()) s.Months |= 1 << i;
  s.Random = cbRandom->Checked();
  s.RandomDelay = ReadDelay(reRandom, cbRndUnit);
  s.Activate = cbActivate->Checked();
  s.Delay = cbDelay->Checked();
  s.EventDelay = ReadDelay(reDelay, cbDelUnit);
  // Taken from the label, which btnNextClick sets to the account name just before closing.
  s.LogonUser = laUser->Caption();
  s.EventQuery = FEventQuery;

  p.User.Description = leDesc->Text();
  p.User.LoggedUser = rbLoggedUser->Checked();
  p.User.UserName = edUser->Text();
  p.User.Password = edPwd->Text();
  p.User.RunLevel = cbRunLevel->Checked();
  return p;
}

// Shows the pages and returns the modal result. P is replaced only on mrOk, so after Cancel the
// caller still has the record it passed in. Without the program page the wizard opens on the
// schedule page, and Back never leads beyond it.
int TTaskScheduleDialog::ShowPages(TWizardPages& P, bool WithProgPage) {
  FWithProgPage = WithProgPage;
  SetCaption(WizardCaption(P.Program.Action));
  laTasks->SetCaption(TaskFieldLabel(P.Program.Action));
  // For a keyed action the task field is shown but cannot be edited, so the button that adds files
  // to it is hidden too.
  const bool fixed = IsKeyedAction(P.Program.Action);
  btnTask->SetVisible(!fixed);
  edTasks->SetReadOnly(fixed);
  // Comes before the page is chosen, since ShowSchedulePage picks the trigger page by the loaded
  // cycle.
  ShowPagesState(P);
  btnBack->SetEnabled(false);
  if (WithProgPage) {
    pcMain->SetActivePage(tsProgram);
    SetNextCaption(false);
  } else {
    pcMain->SetActivePage(tsSchedule);
    ShowSchedulePage();
  }
  // Runs after all captions have their final text and before PlaceForm, which needs the final size
  // of the form.
  FitToCaptions();
  PlaceForm(*Screen, this, TPoint{-1, -1}, false);
  const int r = ShowModal();
  if (r == mrOk) P = ReadPages();
  return r;
}

// ---- layout ----

namespace {

// The labels above Control (placed by AddLabeled) moved with it.
void PlaceLabelsOf(TControl* Control) {
  // A label belongs to the control if it names it as its FocusControl and starts higher up. The
  // second test leaves out labels beside a control: laWait at top 206 points to reWait at top 203
  // and is not moved above it.
  for (TControl* c : Control->Parent()->Controls())
    if (auto* l = dynamic_cast<TLabel*>(c); l && l->FocusControl == Control && l->Top() < Control->Top())
      PlaceLabel(l, Control, lpAbove);
}

// The right edge of Control and of the labels above it.
int RightWithLabels(TControl* Control) {
  // A translated label can be wider than the list below it, so the next column must keep clear of
  // whichever reaches further.
  int right = Control->Left() + Control->Width();
  for (TControl* c : Control->Parent()->Controls())
    if (auto* l = dynamic_cast<TLabel*>(c); l && l->FocusControl == Control && l->Top() < Control->Top())
      right = std::max(right, l->Left() + l->Width());
  return right;
}

}  // namespace

// Works from the inside out: single controls, then rows and columns, then the trigger pages, the
// main pages and finally the form and its buttons. Each step measures what the earlier ones
// placed, so the order matters. Positions and widths mostly only grow, which leaves the designed
// layout alone where the captions fit.
void TTaskScheduleDialog::FitToCaptions() {
  // Design distances are given at 96 dpi; S(6) is 6 pixels there and 9 at 144 dpi.
  const auto S = [this](int V) { return MulDiv(V, PixelsPerInch(), 96); };
  for (TControl* c : std::initializer_list<TControl*>{cbHide, cbParallel, rgEnd, bbErrorAction, rgCycle, cbEnabled,
                                                       rbEveryDay, rbSkipDays, rbDayOfMonth, rbSpecialday, cbRandom,
                                                       cbRndUnit, cbActivate, cbDelay, cbDelUnit, rbAnyUser,
                                                       rbLoggedUser, cbRunLevel, btnBack, btnNext, btnCancel})
    FitWidthToCaption(c);
  for (TButton* b : btAdv) FitWidthToCaption(b);

  // Program page: the wait row, the row of lists, the action column.
  PlaceRightOf(laWait, reWait, 4);
  // Associating again makes the up-down follow the edit to its new place. It must happen before
  // laSeconds is placed, which takes its position from the up-down.
  udWait->SetAssociate(reWait);
  PlaceRightOf(udWait, laSeconds, 4);
  for (TComboBox* c : {cbxPrompt, cbxPriority, cbLog}) FitWidthToCaption(c);
  TControl* prev = nullptr;
  for (TComboBox* c : {cbxPrompt, cbxPriority, cbLog}) {
    // Moves a list only if the one before it comes too close. At design sizes the prompt list ends
    // at 192, so 198 is just enough for the priority list; that ends at 282, and the log list at
    // 290 stays. A shift carries on to the right, as prev has already moved when it is measured.
    if (prev && c->Left() < RightWithLabels(prev) + S(6)) c->SetLeft(RightWithLabels(prev) + S(6));
    // The labels follow at once, because the next round includes them in its measurement.
    PlaceLabelsOf(c);
    prev = c;
  }
  PlaceRightOf(cbHide, cbParallel, 4);
  // The column starts right of whatever reaches furthest on the left side. At design sizes, if no
  // label is wider, that is the log list with 378, which gives 382, the designed position.
  const int actions = std::max({RightWithLabels(cbLog), edIniFile->Left() + edIniFile->Width(),
                                cbParallel->Left() + cbParallel->Width()}) + S(4);
  const int actionsWidth = std::max(rgEnd->Width(), bbErrorAction->Width());
  for (TControl* c : std::initializer_list<TControl*>{rgEnd, bbErrorAction})
    c->SetBounds(std::max(c->Left(), actions), c->Top(), actionsWidth, c->Height());

  // Trigger pages: each row left to right.
  PlaceRightOf(rbSkipDays, reDays, 2);
  udDays->SetAssociate(reDays);
  PlaceRightOf(udDays, laDays, 4);
  // All boxes get the width of the longest day name so that both columns line up. The first box
  // keeps its place and is the anchor for the others.
  int week = 0;
  for (TCheckBox* c : cbWeekdays) week = std::max(week, WidthForCaption(c));
  for (int i = 0; i < 7; ++i)
    cbWeekdays[i]->SetBounds(cbWeekdays[0]->Left() + (i % 2) * (week + S(2)), cbWeekdays[i]->Top(), week,
                             cbWeekdays[i]->Height());
  // Both lists start at one common edge, to the right of the wider of the two radio buttons.
  const int monthLists = std::max(rbDayOfMonth->Left() + rbDayOfMonth->Width(),
                                  rbSpecialday->Left() + rbSpecialday->Width()) + S(2);
  for (TControl* c : std::initializer_list<TControl*>{ccMonthDays, ccMonthStart})
    if (c->Left() < monthLists) c->SetLeft(monthLists);
  PlaceRightOf(ccMonthStart, ccWeekdays, 4);
  // Stretches the day list to end flush with the weekday list below it, as in the design, where
  // both end at 244.
  if (ccMonthDays->Left() + ccMonthDays->Width() < ccWeekdays->Left() + ccWeekdays->Width())
    ccMonthDays->SetWidth(ccWeekdays->Left() + ccWeekdays->Width() - ccMonthDays->Left());
  int month = 0;
  for (TCheckBox* c : cbMonths) month = std::max(month, WidthForCaption(c));
  for (int i = 0; i < 12; ++i)
    cbMonths[i]->SetBounds(cbMonths[0]->Left() + (i % 6) * month, cbMonths[i]->Top(), month, cbMonths[i]->Height());
  // The gap of 24 leaves room for the up-down between number and unit: at 96 dpi the edit ends at
  // 60 and the list starts at 84.
  PlaceRightOf(reRandom, cbRndUnit, 24);
  PlaceRightOf(reDelay, cbDelUnit, 24);
  PlaceRightOf(cbActivate, tpEventTime, 0);
  PlaceRightOf(tpEventTime, dpEventTime, 4);
  PlaceRightOf(btAdv[4], btEventEdit, 4);
  PlaceRightOf(btEventEdit, btEventReset, 2);

  // The trigger pages as wide as their widest, right of the schedule kinds.
  int steps = 0;
  for (TTabSheet* s : {tsDaily, tsWeekly, tsMonthly, tsOneTime, tsEvent}) steps = std::max(steps, NeededClientWidth(s, 4));
  // What the page control needs around a sheet's client area; any sheet gives the same difference,
  // so one of them is enough.
  const int stepsFrame = pcSteps->Width() - tsDaily->ClientWidth();
  pcSteps->SetBounds(std::max(pcSteps->Left(), rgCycle->Left() + rgCycle->Width() + S(4)), pcSteps->Top(),
                     std::max(pcSteps->Width(), steps + stepsFrame), pcSteps->Height());
  // The check box and the trigger text stand below the cycle group and can be wider than it, so
  // they may push the trigger pages further right.
  for (TControl* c : std::initializer_list<TControl*>{cbEnabled, laTrigger})
    if (c->Left() + c->Width() > pcSteps->Left()) pcSteps->SetLeft(c->Left() + c->Width() + S(4));

  // The main pages and the form as wide as the widest page.
  int pages = 0;
  for (TTabSheet* s : {tsProgram, tsSchedule, tsUser}) pages = std::max(pages, NeededClientWidth(s, 4));
  // The three sheets fill the same page control, so the width of one stands for all. Only a
  // positive difference is applied, and by the same amount to page control, form, top panel and
  // name field, which keeps their margins.
  const int grow = pages - tsProgram->ClientWidth();
  if (grow > 0) {
    pcMain->SetWidth(pcMain->Width() + grow);
    SetClientWidth(ClientWidth() + grow);
    paTop->SetWidth(paTop->Width() + grow);
    edJobName->SetWidth(edJobName->Width() + grow);
  }
  // The buttons in a row at the right edge.
  int right = pcMain->Left() + pcMain->Width() - S(9);
  // Placed from right to left. At design sizes the right edge is 4 + 505 - 9 = 500, so Cancel
  // starts at 425 and Next at 344. The cast gives both list elements the same type, without which
  // the loop would not compile.
  for (TButton* b : {btnCancel, static_cast<TButton*>(btnNext)}) {
    b->SetLeft(right - b->Width());
    right = b->Left() - S(6);
  }
  // Back keeps its place unless Next has grown into it: at design sizes it ends at 290, well short
  // of the limit of 338.
  if (btnBack->Left() + btnBack->Width() > right) btnBack->SetLeft(right - btnBack->Width());
}

// ---- page flow ----

void TTaskScheduleDialog::SetNextCaption(bool Done) {
  // The texts are translated here because the caption changes while the form is in use. The image
  // index follows the order in AddWizardGlyphs; the arrow stands behind the text, the check mark
  // in front of it.
  btnNext->SetCaption(Done ? LoadResString(L"Done") : LoadResString(L"Next"));
  btnNext->ImageIndex = Done ? 1 : 0;
  btnNext->Layout = Done ? blGlyphLeft : blGlyphRight;
  btnNext->Invalidate();
}

bool TTaskScheduleDialog::KeyDown(WORD& Key, TShiftState Shift) {
  if (Key == VK_F1) {
    // Clearing the key marks F1 as used up, even when no help hook is set. All other keys go to
    // the base dialog.
    Key = 0;
    if (ShowHelp) ShowHelp(L"qv-sched.html");
    return false;
  }
  return TSuiteDialog::KeyDown(Key, Shift);
}

// Brings the schedule page in line with the chosen cycle. Six cycles share five trigger pages:
// logon and waking up both use the event page, which is relabelled for the one at hand.
void TTaskScheduleDialog::ShowSchedulePage() {
  const int cycle = rgCycle->ItemIndex();
  // No selection (-1) is treated as index 0, daily.
  pcSteps->SetActivePageIndex(SchedulePageOfCycle(std::max(cycle, 0)));
  const bool logon = cycle == scLogon;
  if (cycle == scLogon || cycle == scWakeUp) {
    laEvent->SetCaption(logon ? LoadResString(L"On logon of:") : LoadResString(L"On waking up the computer:"));
    // Only the wake-up trigger has a query to edit or reset; for a logon the user name is shown
    // instead.
    btEventEdit->SetVisible(!logon);
    btEventReset->SetVisible(!logon);
    tsEvent->SetCaption(laEvent->Caption());
  }
  laUser->SetVisible(logon);
  SetNextCaption(false);
}

void TTaskScheduleDialog::btnNextClick(TObject*) {
  TTabSheet* page = pcMain->ActivePage();
  if (page == tsProgram) {
    btnBack->SetEnabled(true);
    std::wstring error;
    // The task list has to pass before the schedule page opens; otherwise the message is shown and
    // the program page stays.
    if (!CheckTaskList(FProgram.Action, FProgram.FPath, edTasks->Text(), error)) {
      ErrorDialog(error);
      return;
    }
    pcMain->SetActivePage(tsSchedule);
    ShowSchedulePage();
  } else if (page == tsSchedule) {
    // Needed when the wizard began on this page, where Back was still disabled.
    btnBack->SetEnabled(true);
    pcMain->SetActivePage(tsUser);
    SetNextCaption(true);
    // The password field is hidden for the logged-on user, and a hidden control cannot take the
    // focus.
    if (edPwd->Visible()) edPwd->SetFocus();
  } else {
    // The label has to be set before the form closes, because ReadPages takes the logon user from
    // it.
    laUser->SetCaption(edUser->Text());
    ModalResult = mrOk;
  }
}

// From the user page it leads to the schedule page, from there to the program page if there is
// one. On the first page of the run Back is disabled.
void TTaskScheduleDialog::btnBackClick(TObject*) {
  if (FWithProgPage && pcMain->ActivePage() != tsUser) {
    btnBack->SetEnabled(false);
    pcMain->SetActivePage(tsProgram);
  } else {
    btnBack->SetEnabled(FWithProgPage);
    pcMain->SetActivePage(tsSchedule);
    pcSteps->SetActivePageIndex(SchedulePageOfCycle(std::max(rgCycle->ItemIndex(), 0)));
  }
  SetNextCaption(false);
}

// ---- control routines ----

void TTaskScheduleDialog::UpdateUserControls() {
  // For the logged-on user the name is fixed to the wizard's domain user and locked, and the
  // password is not asked for. Whatever was typed as a user name before is overwritten.
  const bool logged = rbLoggedUser->Checked();
  if (logged) edUser->SetText(Wizard.DomainUser);
  edUser->SetEnabled(!logged);
  edPwd->SetVisible(!logged);
  laPwd->SetVisible(!logged);
  // A name already shown for a logon trigger is kept; for other cycles, or when the label is
  // empty, it follows the account name.
  if (rgCycle->ItemIndex() != scLogon || laUser->Caption().empty()) laUser->SetCaption(edUser->Text());
}

// Depends on the status window choice alone, so it has to run after each change of cbxPrompt, by
// the user or while loading.
void TTaskScheduleDialog::UpdateWaitControls() {
  const bool on = WaitControlsEnabled(cbxPrompt->ItemIndex());
  reWait->SetEnabled(on);
  udWait->SetEnabled(on);
  laWait->SetEnabled(on);
  laSeconds->SetEnabled(on);
}

// Sets the box as well as the controls behind it, so that a record can be loaded with one call.
// EnableDelay and EnableEventTime follow the same pattern.
void TTaskScheduleDialog::EnableRandomDelay(bool On) {
  cbRandom->SetChecked(On);
  reRandom->SetEnabled(On);
  udRandom->SetEnabled(On);
  cbRndUnit->SetEnabled(On);
}

void TTaskScheduleDialog::EnableDelay(bool On) {
  cbDelay->SetChecked(On);
  reDelay->SetEnabled(On);
  udDelay->SetEnabled(On);
  cbDelUnit->SetEnabled(On);
}

void TTaskScheduleDialog::EnableEventTime(bool On) {
  cbActivate->SetChecked(On);
  dpEventTime->SetEnabled(On);
  tpEventTime->SetEnabled(On);
}

// Handler for the program options, also called directly; the sender is ignored, so nullptr will
// do. Storing the result in FProgram keeps it current for the error button and the file dialog.
void TTaskScheduleDialog::OptionsClick(TObject*) {
  TWizardPages p = ReadPages();
  FProgram = p.Program;
  edOptions->SetText(TrimLeft(BuildTaskOptions(p.Program, false)));
  const int end = p.Program.EndAction;
  bbErrorAction->SetEnabled(end > 0);
  // The hint names the chosen action: index 4 gives "Disable Shutdown on errors" in English. With
  // no action the button is disabled and the hint empty.
  bbErrorAction->SetHint(end > 0 ? Format(LoadResString(L"Disable %s on errors"), {rgEnd->Item(end)}) : L"");
}

// Copies the date just changed to the other four pages. Setting those pickers can raise their own
// OnChange, and FSyncing ends such nested calls at once. The sender must be a date picker, because
// it is cast unchecked.
void TTaskScheduleDialog::SyncDates(TObject* Sender) {
  if (FSyncing) return;
  FSyncing = true;
  const TDateTime d = static_cast<TDateTimePicker*>(Sender)->DateTime();
  for (TDateTimePicker* p : {dpStartDaily, dpStartWeekly, dpStartMonthly, dpOneTime, dpEventTime})
    if (p != Sender) p->SetDateTime(d);
  FSyncing = false;
}

// The same for the times. Both routines share one flag, which ShowPagesState also sets to hold
// them off while it loads.
void TTaskScheduleDialog::SyncTimes(TObject* Sender) {
  if (FSyncing) return;
  FSyncing = true;
  const TDateTime t = static_cast<TDateTimePicker*>(Sender)->DateTime();
  for (TDateTimePicker* p : {tpStartDaily, tpStartWeekly, tpStartMonthly, tpOneTime, tpEventTime})
    if (p != Sender) p->SetDateTime(t);
  FSyncing = false;
}
