/*
 * Lets the user pick a placeholder from radio groups, one per hidden-tab page, and returns its
 * text. The page number ties everything together: it indexes the page control, Pages and Groups,
 * and together with the item's row it selects the text in PlaceHolderOf. Execute opens the page
 * for the requested category, while GroupClick follows items that lead to another page. On the
 * time page, counter items also show an edit with an up-down for the cycle, which is checked on OK
 * and put into the result.
 */
#include "foundation/ui/PlaceHolderDlg.h"
#include "foundation/BuConsts.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/NumEdit.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/FormBuilder.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace {

// Height of a radio item and of a group's frame (96 dpi).
constexpr int ItemHeight = 21, GroupFrame = 26;

// A row's position is its meaning: PlaceHolderOf uses it as the index into the matching
// placeholder table, and PlaceHolderSwitch tests for fixed rows. Inserting or moving a row here or
// in the lists below calls for the same change there.
const wchar_t* const DateItems[] = {
    N_(L"Date (e.g. 2010-12-04)"),  N_(L"Year and week (e.g. 2009-53)"), N_(L"Short day of the week (e.g. Mon,Tue)"),
    N_(L"Long day of the week (e.g. Monday)"), N_(L"Number of day of week (Monday = 1)"),
    N_(L"Day of year (001 .. 365)"), N_(L"Week of year (01 .. 53)"), N_(L"Day of month (01 .. 31)"),
    N_(L"Week of month (1 .. 6)"), N_(L"Month of year (01 .. 12)"), N_(L"Name of month (e.g. January)"),
    N_(L"Year (e.g. 2010)")};
// Rows 3 to 6 are the counters that PlaceHolderCycleMax knows, and row 11 leads back to the date
// page.
const wchar_t* const TimeItems[] = {
    N_(L"Time (000000 .. 235959)"), N_(L"Hour (00 .. 23)"), N_(L"Minute (00 .. 59)"), N_(L"Alternating days:"),
    N_(L"Alternating weeks:"), N_(L"Alternating months:"), N_(L"Alternating versions:"), N_(L"User name"),
    N_(L"Computer name"), N_(L"Volume name of source"), N_(L"Backup mode"), N_(L"Other")};
const wchar_t* const PathItems[] = {
    N_(L"My Documents"), N_(L"Application data"), N_(L"User profile"), N_(L"Desktop"), N_(L"Favorites"),
    N_(L"Program files"), N_(L"Velmora path"), N_(L"User name"), N_(L"Computer name"),
    N_(L"Other environment variables")};
const wchar_t* const SystemItems[] = {
    N_(L"User application data"), N_(L"User local application data"), N_(L"All users profile"),
    N_(L"Public files"), N_(L"Program files"), N_(L"Common program files"), N_(L"Program files (x86)"),
    N_(L"Common program files (x86)"), N_(L"Program data")};
const wchar_t* const MailItems[] = {
    N_(L"Task name"), N_(L"User name"), N_(L"Computer name"), N_(L"Start time of action"),
    N_(L"End time of action"), N_(L"Duration of action"), N_(L"Status of action")};
// The page for programs run before the backup shows only the first 9 rows, so rows that only make
// sense afterwards, the log file and the backup status, must stay at the end.
const wchar_t* const ExecItems[] = {
    N_(L"Date and time"), N_(L"Filename of task"), N_(L"Destination path"), N_(L"Name of zip archive"),
    N_(L"System directory"), N_(L"Backup task path"), N_(L"Velmora path"), N_(L"User name"), N_(L"Password"),
    N_(L"Log file"), N_(L"Backup status")};
// The page for other logs shows only the first 7 rows; the destination rows must stay behind them.
const wchar_t* const LogItems[] = {
    N_(L"Date (e.g. 2010-12-04)"), N_(L"Time (000000 .. 235959)"), N_(L"Year and week (e.g. 2009-53)"),
    N_(L"Year and month (e.g. 2019-07)"), N_(L"Year (e.g. 2010)"), N_(L"User name"), N_(L"Computer name"),
    N_(L"Destination path"), N_(L"Drive of destinatiom"), N_(L"Volume name of destination")};

// Copies the first Count rows of a list. A Count above the list's length is cut to that length.
template <size_t N>
std::vector<std::wstring> Items(const wchar_t* const (&A)[N], size_t Count = N) {
  return std::vector<std::wstring>(std::begin(A), std::begin(A) + std::min(Count, N));
}

// Any index outside the table, such as -1, gives an empty text instead of a read past its ends.
template <size_t N>
std::wstring Entry(const wchar_t* const (&Table)[N], int Index) {
  return Index >= 0 && static_cast<size_t>(Index) < N ? Table[Index] : L"";
}

}  // namespace

// Items that switch the page are sorted out first, so the limits below count only rows that stand
// for a text.
std::wstring PlaceHolderOf(TPhPage Page, int Item, int Cycle) {
  if (Item < 0 || PlaceHolderSwitch(Page, Item) >= 0) return L"";
  switch (Page) {
    case ppDateTime: return Item < 12 ? Entry(DatePlaceholders, Item) : L"";
    case ppTime: {
      std::wstring s = Item < 11 ? Entry(TimePlaceholders, Item) : L"";
      // A "#" marks a counter's text, and only there is the first "?" replaced by the cycle. Other
      // texts keep their question marks.
      if (s.find(L'#') != std::wstring::npos) {
        const size_t q = s.find(L'?');
        if (q != std::wstring::npos) s.replace(q, 1, std::to_wstring(Cycle));
      }
      return s;
    }
    case ppPath: return Item < 9 ? Entry(FolderPlaceholders, Item) : L"";
    case ppSystem: return Item < 9 ? Entry(EnvFolderPlaceholders, Item) : L"";
    case ppMail: return Item < 7 ? Entry(MailSubjectPlaceholders, Item) : L"";
    // Row 0, "Date and time", switches the page and has no table entry, so the rows are shifted by
    // one: row 1, the task's filename, takes entry 0.
    case ppPreExec: return Item <= 8 ? Entry(ExternalProgramPlaceholders, Item - 1) : L"";
    case ppPostExec: return Item <= 10 ? Entry(ExternalProgramPlaceholders, Item - 1) : L"";
    case ppBuLog: return Item < 10 ? Entry(LogNamePlaceholders, Item) : L"";
    case ppOtherLog: return Item < 7 ? Entry(LogNamePlaceholders, Item) : L"";
    // 13 rows: the device name followed by the 12 date items.
    case ppPortable: return Item < 13 ? Entry(DevicePlaceholders, Item) : L"";
  }
  return L"";
}

// The date and time pages lead to each other through their last rows; row 12 of the date page is
// the "Other" that the constructor appends to DateItems.
int PlaceHolderSwitch(TPhPage Page, int Item) {
  switch (Page) {
    case ppDateTime: return Item == 12 ? ppTime : -1;
    case ppTime: return Item == 11 ? ppDateTime : -1;
    case ppPath: return Item == 9 ? ppSystem : -1;
    case ppPreExec:
    case ppPostExec: return Item == 0 ? ppDateTime : -1;
    default: return -1;
  }
}

// The rows are those of TimeItems: days, weeks, months and versions. The 0 also serves as the test
// for whether the cycle edit is needed.
int PlaceHolderCycleMax(int Item) {
  switch (Item) {
    case 3: return 366;
    case 4: return 53;
    case 5: return 12;
    case 6: return 99;
    default: return 0;
  }
}

TPlaceHolderDialog::TPlaceHolderDialog() {
  TextDomain.clear();
  KeyPreview = false;
  SetCaption(N_(L"Insert placeholder"));
  SetBorderStyle(bsDialog);
  SetClientSize(268, 360);

  pnBottom = new TPanel(this);
  pnBottom->BevelOuter = bvNone;
  pnBottom->SetHeight(41);
  pnBottom->SetAlign(alBottom);
  btOk = new TButton(pnBottom);
  btOk->SetCaption(N_(L"OK"));
  btOk->SetBounds(0, 0, 75, 25);
  btOk->SetDefault(true);
  btOk->ModalResult = mrOk;
  btCancel = new TButton(pnBottom);
  btCancel->SetCaption(N_(L"Cancel"));
  btCancel->SetBounds(0, 0, 75, 25);
  btCancel->SetCancel(true);
  btCancel->ModalResult = mrCancel;
  PlaceButtonRow({btOk, btCancel});

  PageControl = new TPageControl(this);
  PageControl->SetAlign(alClient);
  // The entries must stand in the order of TPhPage, because the loop below fills Pages and Groups
  // by position.
  const struct {
    const wchar_t* Caption;
    std::vector<std::wstring> Items;
  } pages[] = {
      {N_(L"Date and time"), [] {
         auto v = Items(DateItems);
         v.push_back(N_(L"Other"));
         return v;
       }()},
      {N_(L"Time"), Items(TimeItems)},
      {N_(L"File path:"), Items(PathItems)},
      {N_(L"System"), Items(SystemItems)},
      {N_(L"Mail subject"), Items(MailItems)},
      {N_(L"External programs before backup"), Items(ExecItems, 9)},
      {N_(L"External programs after backup"), Items(ExecItems)},
      {N_(L"Log file"), Items(LogItems)},
      {N_(L"Other logs"), Items(LogItems, 7)},
      {N_(L"Portable devices"), [] {
         std::vector<std::wstring> v{N_(L"Device name")};
         for (const wchar_t* s : DateItems) v.push_back(s);
         return v;
       }()},
  };
  for (const auto& p : pages) {
    auto* sheet = new TTabSheet(PageControl);
    sheet->SetCaption(p.Caption);
    // With the tabs hidden the user cannot change the page directly; that happens only through
    // ShowPage.
    sheet->SetTabVisible(false);
    auto* group = new TRadioGroup(sheet);
    group->SetCaption(N_(L"Placeholder for"));
    group->SetItems(p.Items);
    // The height follows the number of rows: 12 items give 26 + 21 * 12 = 278.
    group->SetBounds(4, 4, 256, GroupFrame + ItemHeight * static_cast<int>(p.Items.size()));
    group->OnClick = Bind(this, &TPlaceHolderDialog::GroupClick);
    Pages.push_back(sheet);
    Groups.push_back(group);
  }
  // Further names for the same groups, not controls of their own.
  DaPlaceHolderRG = Groups[ppDateTime];
  TmPlaceHolderRG = Groups[ppTime];
  PaPlaceHolderRG = Groups[ppPath];
  SyPlaceholderRG = Groups[ppSystem];
  MaPlaceHolderRG = Groups[ppMail];
  PreExPlaceHolderRG = Groups[ppPreExec];
  PostExPlaceholderRG = Groups[ppPostExec];
  BuLogPlaceholderRG = Groups[ppBuLog];
  LogPlaceholderRG = Groups[ppOtherLog];
  PortablePlaceholderRG = Groups[ppPortable];
  // Row 0 of both program pages leads to the date page, so the first row with a placeholder is
  // preselected.
  PreExPlaceHolderRG->SetItemIndex(1);
  PostExPlaceholderRG->SetItemIndex(1);

  // The cycle of the counters, beside the chosen counter item.
  reCycle = new TEdit(TmPlaceHolderRG);
  reCycle->SetBounds(150, 0, 56, 21);
  reCycle->SetText(L"2");
  udCycle = new TUpDown(TmPlaceHolderRG);
  // The radio items span the group: they must not paint over the edit.
  for (int i = 0; i < TmPlaceHolderRG->Count(); ++i) {
    HWND b = TmPlaceHolderRG->Button(i)->Handle();
    SetWindowLongPtrW(b, GWL_STYLE, GetWindowLongPtrW(b, GWL_STYLE) | WS_CLIPSIBLINGS);
  }
  udCycle->SetAssociate(reCycle);
  udCycle->SetRange(2, 99);
  udCycle->SetPosition(2);
  reCycle->SetVisible(false);
  udCycle->SetVisible(false);
  // A typed cycle outside the range stays as typed until OK reports it.
  reCycle->OnExit = [this](TObject*) {
    // Text that is no number counts as in range, and Cycle then yields the up-down's own position.
    if (CycleInRange()) udCycle->SetPosition(Cycle());
  };
  // An accepted cycle is copied to the up-down and the dialog closes. Otherwise the modal result
  // is taken back, which keeps the dialog open for a correction.
  btOk->OnClick = [this](TObject*) {
    if (CycleInRange()) {
      udCycle->SetPosition(Cycle());
      return;
    }
    // As a range edit does: a beep, the range check error, the focus back.
    ModalResult = mrNone;
    ErrorBeep();
    SetActiveControl(reCycle);
    ErrorDialog(EUserRangeError(2, CycleMax(), nmDecimal).Message);
  };
}

// Without a counter the table gives 0; the lower bound of 2 keeps the limits passed to std::clamp
// in Cycle in order.
int TPlaceHolderDialog::CycleMax() const { return std::max(PlaceHolderCycleMax(TmPlaceHolderRG->ItemIndex()), 2); }

bool TPlaceHolderDialog::CycleInRange() const {
  // Where no counter is chosen, the hidden edit must not hold up OK.
  if (ActivePage() != ppTime || PlaceHolderCycleMax(TmPlaceHolderRG->ItemIndex()) == 0) return true;
  try {
    const int v = std::stoi(reCycle->Text());
    // For alternating months the limit is 12, so 12 passes while 1 and 13 do not.
    return v >= 2 && v <= CycleMax();
  } catch (const std::out_of_range&) {
    // Digits too many for an int are surely beyond the limit.
    return false;
  } catch (...) {
    return true;  // no number: the up-down's value serves
  }
}

// Unlike CycleInRange this always gives a usable number: 40 for alternating months becomes 12, and
// text that cannot be read as an int falls back to the up-down's position.
int TPlaceHolderDialog::Cycle() const {
  const int max = CycleMax();
  int v = 2;
  try {
    v = std::stoi(reCycle->Text());
  } catch (...) {
    v = udCycle->Position();
  }
  return std::clamp(v, 2, max);
}

void TPlaceHolderDialog::ShowPage(TPhPage Page) {
  PageControl->SetActivePageIndex(Page);
  TRadioGroup* g = Groups[Page];
  // Five percent of air is added below the group. Multiplying first keeps the integer division
  // exact enough: 278 * 105 / 100 = 291.
  SetClientHeight(g->Height() * 105 / 100 + pnBottom->Height());
}

void TPlaceHolderDialog::PlaceCycle() {
  const int item = TmPlaceHolderRG->ItemIndex();
  const int max = PlaceHolderCycleMax(item);
  reCycle->SetVisible(max > 0);
  udCycle->SetVisible(max > 0);
  // The hidden edit and up-down keep their values for the next counter chosen.
  if (max == 0) return;
  const int n = TmPlaceHolderRG->Count();
  // The rows are taken as evenly spread over the group's height. For row 3 of 12 in a group 278
  // high: 4 * 278 / 13 - 5 = 80.5, rounded to 81.
  const int top = static_cast<int>(std::lround((item + 1) * TmPlaceHolderRG->Height() / double(n + 1) - 5));
  // The up-down takes its width from its edit at each binding.
  reCycle->SetBounds(150, top, 56, 21);
  // Only the stacking order changes, without moving, resizing or activating anything, so that both
  // controls lie above the radio items.
  SetWindowPos(reCycle->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(udCycle->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Taken before the up-down is bound and its range set anew, so a cycle typed for one counter
  // carries over to the next as far as its limit allows.
  const int value = Cycle();
  udCycle->SetAssociate(reCycle);
  udCycle->SetRange(2, max);
  udCycle->SetPosition(std::clamp(value, 2, max));
}

// Handles the clicks of all groups; the sender's position in Groups tells the page. An item that
// belongs to its own page needs no work except on the time page, where the cycle edit must follow
// it.
void TPlaceHolderDialog::GroupClick(TObject* Sender) {
  const auto it = std::find(Groups.begin(), Groups.end(), Sender);
  if (it == Groups.end()) return;
  const auto page = static_cast<TPhPage>(it - Groups.begin());
  const int item = (*it)->ItemIndex();
  const int to = PlaceHolderSwitch(page, item);
  if (page == ppTime && to < 0) PlaceCycle();
  if (to < 0) return;
  ShowPage(static_cast<TPhPage>(to));
  if (to == ppTime) {
    // Starts the page on a real item. Otherwise the row that once led away from it could still be
    // selected, and OK would return an empty text.
    TmPlaceHolderRG->SetItemIndex(0);
    // Row 0 is no counter, so the cycle controls of an earlier choice must go.
    reCycle->SetVisible(false);
    udCycle->SetVisible(false);
  } else if (to == ppDateTime) {
    DaPlaceHolderRG->SetItemIndex(0);
  }
}

void TPlaceHolderDialog::FitWidth() {
  // A radio item needs its round box and the gap beside its text.
  const int room = MulDiv(20, PixelsPerInch(), 96);
  // The widest need of all pages counts, not just the one on show, because the page may change
  // while the dialog is open. A text of 300 with room 20 on a button 248 wide asks for 72 more.
  int extra = 0;
  for (TRadioGroup* g : Groups)
    for (int i = 0; i < g->Count(); ++i)
      extra = std::max(extra, GetTextWidth(g->Item(i), g->Button(i)->Font()) + room - g->Button(i)->Width());
  if (extra <= 0) return;
  for (TRadioGroup* g : Groups) g->SetWidth(g->Width() + extra);
  SetClientWidth(ClientWidth() + extra);
}

std::wstring TPlaceHolderDialog::Execute(TPoint APos, TPhType pt, const std::wstring& AAction) {
  TPhPage page = ppDateTime;
  switch (pt) {
    // The time category opens on the date page, from which "Other" leads to the time page.
    case ptTime: page = ppDateTime; break;
    case ptPath: page = ppPath; break;
    case ptMail:
      page = ppMail;
      MaPlaceHolderRG->SetCaption(_(L"Placeholder for") + L" " + AAction);
      break;
    case ptPreEx: page = ppPreExec; break;
    case ptPostEx: page = ppPostExec; break;
    case ptBuLog: page = ppBuLog; break;
    case ptOtherLog: page = ppOtherLog; break;
    case ptPortable: page = ppPortable; break;
  }
  ShowPage(page);
  FitWidth();
  // A negative coordinate asks for the centre of the primary monitor's work area. FitWidth has to
  // come before this, as both branches use the final width.
  if (APos.X < 0 || APos.Y < 0) {
    const TRect work = Screen->PrimaryMonitor().WorkareaRect;
    SetBounds(work.Left + (work.Width() - Width()) / 2, work.Top + (work.Height() - Height()) / 2, Width(), Height());
  } else {
    SetBounds(APos.X, APos.Y, Width(), Height());
    FitFormIntoWorkArea(*Screen, this);
  }
  if (ShowModal() != mrOk) return L"";
  // Read again after the dialog closes, since the user may have moved to another page than the one
  // opened.
  const TPhPage active = ActivePage();
  return PlaceHolderOf(active, Groups[active]->ItemIndex(), Cycle());
}

std::wstring InsertPlaceHolder(TPoint APos, TPhType pt, const std::wstring& AAction) {
  auto dialog = MakeForm<TPlaceHolderDialog>();
  return dialog->Execute(APos, pt, AAction);
}
