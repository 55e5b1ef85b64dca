/*
 * Lets the user put together a shortcut that starts backups: the groups, what happens afterwards,
 * a few options and a name. Execute reads an existing command line into a TShortcutState,
 * ShowState puts that on the controls, and after OK ReadState collects it again for the new
 * command line. FormCloseQuery holds the dialog open until the input will do. Values that have no
 * control to edit them, FActErr and FIniPath, are carried along in fields so that they survive the
 * round trip.
 */
#include "platform/rtl/Win.h"
#include "scheduling/ui/ShortcutDlg.h"
#include "foundation/BuConsts.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "platform/forms/FileCtrl.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/StringList.h"

// ---- TShortcutDialog ----

TShortcutDialog::TShortcutDialog() {
  HintKey = true;
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetCaption(DN_(L"Create Desktop shortcut"));
  Position = poOwnerFormCenter;
  SetClientSize(440, 396);

  Label1 = new TLabel(this);
  Label1->SetCaption(DN_(L"Select backup groups"));
  Label1->SetBounds(8, 8, 200, 15);
  // Several groups can be selected at once; Execute adds them.
  lbConfigs = new TListBox(this, lbStandard, true);
  lbConfigs->SetBounds(8, 26, 200, 166);
  Label1->FocusControl = lbConfigs;
  rgAction = new TRadioGroup(this);
  rgAction->SetCaption(DN_(L"Action after backups"));
  rgAction->SetBounds(218, 20, 214, 140);
  rgAction->SetColumns(2);
  // The position of an entry is the action's number in TShortcutState and the one TermAllowed
  // judges, so None is 0 and Restart is 6. Reordering the entries would change what they mean.
  rgAction->SetItems({DN_(L"None"), DN_(L"Prompt"), DN_(L"Standby"), DN_(L"Hibernate"), DN_(L"Logoff"),
                      DN_(L"Shutdown"), DN_(L"Restart")});
  rgAction->SetItemIndex(0);
  cbTerm = new TCheckBox(this);
  cbTerm->SetCaption(DN_(L"Terminate all running programs before starting backups"));
  cbTerm->SetBounds(8, 200, 424, 19);
  edName = new TLabeledEdit(this);
  edName->EditLabel()->SetCaption(DN_(L"Name of shortcut:"));
  edName->SetBounds(8, 246, 424, 21);
  Label2 = new TLabel(this);
  Label2->SetCaption(DN_(L"Settings to start backups as different user"));
  Label2->SetBounds(8, 278, 424, 15);
  cbWritelog = new TCheckBox(this);
  cbWritelog->SetCaption(DN_(L"Write log file"));
  cbWritelog->SetBounds(16, 296, 200, 19);
  cbLockScreen = new TCheckBox(this);
  cbLockScreen->SetCaption(DN_(L"Lock screen during backup"));
  cbLockScreen->SetBounds(218, 296, 214, 19);
  Label3 = new TLabel(this);
  Label3->SetCaption(DN_(L"Path for settings and log:"));
  Label3->SetBounds(16, 320, 200, 15);
  lbIniPath = new TLabel(this);
  lbIniPath->SetAutoSize(false);
  lbIniPath->SetBounds(16, 336, 416, 15);
  const TDialogButtons buttons = AddDialogButtons(this);
  OKBtn = buttons.Ok;
  CancelBtn = buttons.Cancel;
  rgAction->OnClick = [this](TObject* Sender) { rgActionClick(Sender); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnAfterMonitorDpiChanged = [this](TObject*, int, int) { FitToCaptions(); };
}

// Widths come first, since the lock box is placed after the log box and the needed width of the
// form follows from where the controls end up.
void TShortcutDialog::FitToCaptions() {
  for (TControl* c : std::initializer_list<TControl*>{rgAction, cbTerm, cbWritelog, cbLockScreen, OKBtn, CancelBtn})
    FitWidthToCaption(c);
  PlaceRightOf(cbWritelog, cbLockScreen, 2);
  PlaceButtonRow({OKBtn, CancelBtn});
  const int need = NeededClientWidth(this, 8);
  // The form only grows: a need of 470 widens the initial 440, a need of 400 leaves it.
  if (need > ClientWidth()) SetClientWidth(need);
}

void TShortcutDialog::rgActionClick(TObject*) {
  const bool allowed = TermAllowed(rgAction->ItemIndex());
  cbTerm->SetEnabled(allowed);
  // The mark is removed as well as the box disabled, because ReadState takes the mark without
  // asking whether the box is enabled.
  if (!allowed) cbTerm->SetChecked(false);
}

void TShortcutDialog::FormCloseQuery(TObject*, bool& CanClose) {
  // Cancelling is not held up by incomplete input.
  if (ModalResult != mrOk) return;
  if (lbConfigs->SelCount() == 0) {
    ErrorDialog(TranslateText(TextDomain, DN_(L"Please select at least one backup group!")));
    lbConfigs->SetFocus();
    CanClose = false;
    return;
  }
  // Without a visible name box there is no name to check, and the selected group is enough.
  if (!edName->Visible()) return;
  // Trimmed for the check, so a name made of blanks counts as empty.
  const std::wstring name = Trim(edName->Text());
  const std::wstring invalid = L"*?<>:\"/\\|";
  if (name.empty()) {
    ErrorDialog(TranslateText(TextDomain, DN_(L"Please specify a name for this task!")));
  } else if (name.find_first_of(invalid) != std::wstring::npos) {
    // The list of characters holds "|": an empty caption part keeps it in the text.
    ErrorDialog(L"|" + Format(TranslateText(TextDomain, DN_(L"\"%s\" contains invalid characters (%s)!")),
                       {name, L"* ? < > : \" / \\ |"}));
  } else {
    return;
  }
  // Reached after either message about the name: the user is put back into the box and the dialog
  // stays open.
  edName->SetFocus();
  CanClose = false;
}

TShortcutState TShortcutDialog::ReadState() const {
  // Configs and Selected run in parallel, one entry per row, so entry i of both belongs to the
  // same group.
  TShortcutState s;
  for (int i = 0; i < lbConfigs->Items.Count(); ++i) {
    s.Configs.push_back(lbConfigs->Items[i]);
    s.Selected.push_back(lbConfigs->Selected(i));
  }
  s.Action = rgAction->ItemIndex();
  s.Term = cbTerm->Checked();
  s.WriteLog = cbWritelog->Checked();
  s.ShowLock = cbLockScreen->Visible();
  s.LockScreen = cbLockScreen->Checked();
  s.ActErr = FActErr;
  s.IniPath = FIniPath;
  return s;
}

void TShortcutDialog::ShowState(const TShortcutState& State) {
  // The rows have to exist before they can be selected. The loop stops at the shorter list, so
  // groups without an entry in Selected are not marked.
  lbConfigs->Items.Assign(State.Configs);
  for (size_t i = 0; i < State.Selected.size() && i < State.Configs.size(); ++i)
    lbConfigs->SetSelected(static_cast<int>(i), State.Selected[i]);
  rgAction->SetItemIndex(State.Action);
  cbTerm->SetChecked(State.Term);
  cbWritelog->SetChecked(State.WriteLog);
  cbLockScreen->SetVisible(State.ShowLock);
  cbLockScreen->SetChecked(State.LockScreen);
  // Kept for ReadState, which puts them back into the state unchanged.
  FActErr = State.ActErr;
  FIniPath = State.IniPath;
}

bool TShortcutDialog::Execute(const std::wstring& ATitle, const std::wstring& ACaption, bool AShowLock,
                              const std::wstring& ConfigList, std::wstring& AName, std::wstring& CmdLine,
                              const std::wstring& APrompt) {
  SetCaption(ATitle);
  OKBtn->SetCaption(APrompt.empty() ? TranslateText(TextDomain, DN_(L"OK")) : APrompt);
  edName->EditLabel()->SetCaption(ACaption);
  edName->SetText(AName);
  // The groups come as one comma-separated text, in which a name with blanks or commas can stand
  // in quotes.
  TStringList configs;
  configs.SetCommaText(ConfigList);
  TShortcutState s;
  for (int i = 0; i < configs.Count(); ++i) s.Configs.push_back(configs[i]);
  s.ShowLock = AShowLock;
  ParseShortcutOptions(s, CmdLine);
  // The terminate box counts only with an action that ends or suspends.
  if (!TermAllowed(s.Action)) s.Term = false;
  ShowState(s);
  // ShowState sets the mark but not whether the box can be used.
  cbTerm->SetEnabled(TermAllowed(s.Action));
  // Follows the captions set above, as the OK button may carry the longer text of APrompt.
  FitToCaptions();
  // Needs FIniPath from ShowState. The settings folder stands in for an empty path on the label
  // only; the state keeps the path empty.
  lbIniPath->SetCaption(MinimizeName(FIniPath.empty() ? SettingsFolder : FIniPath, lbIniPath->Font(),
                                     lbConfigs->Width()));
  // On cancel the caller's name and command line stay as they were.
  if (ShowModal() != mrOk) return false;
  AName = edName->Text();
  CmdLine = ShortcutCommandLine(ReadState());
  return true;
}
