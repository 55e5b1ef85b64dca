/*
 * Keeps a most-recently-used list of texts and shows it in up to two menus, an outside string list
 * and a combo box. Changes to single entries follow a fixed order: take the menu items out, change
 * the entries, build the items again, then refresh the mirrored list. The menu and the mirror may
 * have entries of their own in front, whose number is noted when they are attached; whatever lies
 * behind is treated as the history's and replaced. The combo box owns such a list, copies it into
 * its drop-down part after changes and can load and save it through an ini file.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/HListBox.h"
#include "foundation/IniFileUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::wstring HistoryKey(int i) { return L"History" + IntToStr(i); }

}  // namespace

// Ignores case, so texts differing only in case count as the same entry.
int THistoryList::IndexOfEntry(const std::wstring& s) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Strings(i), s)) return i;
  return -1;
}

// The menu items' click handlers hold a pointer to this object and must go with it. The attached
// menus therefore have to outlive the list, or be detached before.
THistoryList::~THistoryList() {
  RemoveMenuItems();
  if (FMenu2) FMenu2->Clear();
}

void THistoryList::SetMaxLen(int Value) {
  // Values outside 1 to 100 are ignored and the old limit stays.
  if (Value < 1 || Value > 100) return;
  RemoveMenuItems();
  FMaxLen = Value;
  while (Count() > FMaxLen) Delete(Count() - 1);
  BuildMenuItems();
  UpdateMirror();
}

void THistoryList::RemoveMirror() {
  if (!FStrList) return;
  while (FStrList->Count() > ListSizeBefore) FStrList->Delete(FStrList->Count() - 1);
}

void THistoryList::UpdateMirror() {
  if (!FStrList) return;
  RemoveMirror();
  for (int i = 0; i < Count(); ++i) FStrList->AddObject(Strings(i), Objects(i));
}

void THistoryList::SetStrList(TStringList* Value) {
  // The old mirror goes before the count is taken. Attaching the same list again would otherwise
  // count the mirrored entries as its own.
  RemoveMirror();
  FStrList = Value;
  ListSizeBefore = FStrList ? FStrList->Count() : 0;
  UpdateMirror();
}

void THistoryList::AddString(const std::wstring& s) { AddStringObject(s, nullptr); }

// Puts the text in front, and an equal entry gives way with its object. With a limit of 3, adding
// "B" to a, b, c gives B, a, c, and adding "d" then gives d, B, a. An empty text changes nothing.
void THistoryList::AddStringObject(const std::wstring& s, void* AObject) {
  if (s.empty()) return;
  RemoveMenuItems();
  int i = IndexOfEntry(s);
  if (i >= 0) Delete(i);
  InsertObject(0, s, AObject);
  while (Count() > FMaxLen) Delete(Count() - 1);
  BuildMenuItems();
  UpdateMirror();
}

void THistoryList::RemString(const std::wstring& s) {
  // The items go before the entry, so that the checked one is still known.
  RemoveMenuItems();
  int i = IndexOfEntry(s);
  if (i >= 0) Delete(i);
  BuildMenuItems();
  UpdateMirror();
}

void THistoryList::ClearAll() {
  RemoveMenuItems();
  RemoveMirror();
  Clear();
}

// ---- menu items ----

void THistoryList::RemoveMenuItems() {
  FCheckedItem.clear();
  if (FMenu) {
    while (FMenu->Count() > MenuSizeBefore) {
      const int position = FMenu->Count() - 1;
      TMenuItem* item = FMenu->Items(position);
      // With 4 own items and a separator, position 6 is entry 1. The separator itself gives -1 and
      // is skipped.
      const int entry = position - MenuSizeBefore - SeparatorCount;
      if (item->Checked() && entry >= 0 && entry < Count()) FCheckedItem = Strings(entry);
      FMenu->Delete(position);
    }
  }
  if (FMenu2) FMenu2->Clear();
}

// Only appends, so the earlier items must have been removed. The draw and measure handlers are
// read here; one assigned later takes effect with the next build.
void THistoryList::BuildMenuItems() {
  if (!FMenu) return;
  if (MenuSizeBefore > 0) {
    auto* line = new TMenuItem(FMenu);
    line->SetCaption(L"-");
    FMenu->Add(line);
    SeparatorCount = 1;
  }
  for (int i = 0; i < Count(); ++i) {
    wchar_t number[8];
    // The number is hexadecimal and starts at 1: entry 9 shows "a", entry 14 "f" and entry 15
    // "10". ItemClick reads it back, so the format and the following space must stay in step with
    // it.
    swprintf(number, 8, i < 15 ? L"%1x" : L"%2x", i + 1);
    std::wstring caption = std::wstring(number) + L" " + Strings(i);
    // A doubled ampersand is displayed as one character instead of marking an access key.
    if (!FShowHotKeys) caption = StringReplace(caption, L"&", L"&&", rfReplaceAll);
    auto* item = new TMenuItem(FMenu);
    item->SetCaption(caption);
    item->SetEnabled(true);
    item->SetChecked(FRadioMenu && Strings(i) == FCheckedItem);
    item->SetRadioItem(FRadioMenu);
    item->GroupIndex = 99;
    item->OnClick = [this, item](TObject*) { ItemClick(item); };
    if (OnAutoDrawItem) item->OnDrawItem = OnAutoDrawItem;
    if (OnAutoMeasureItem) item->OnMeasureItem = OnAutoMeasureItem;
    FMenu->Add(item);
  }
  if (FMenu2) {
    FMenu2->Clear();
    // The second menu gets the separator too, as copying starts right behind the own items. The
    // copied OnClick still refers to the item in FMenu, so both must be rebuilt together.
    for (int p = MenuSizeBefore; p < FMenu->Count(); ++p) {
      const TMenuItem* from = FMenu->Items(p);
      auto* copy = new TMenuItem(FMenu2);
      copy->SetCaption(from->Caption());
      copy->SetShortCut(from->ShortCutKey());
      copy->SetRadioItem(from->RadioItem());
      copy->GroupIndex = from->GroupIndex;
      copy->SetChecked(from->Checked());
      copy->SetEnabled(from->Enabled());
      copy->SetVisible(from->Visible());
      copy->OnClick = from->OnClick;
      copy->OnDrawItem = from->OnDrawItem;
      copy->OnMeasureItem = from->OnMeasureItem;
      copy->HelpContext = from->HelpContext;
      copy->Hint = from->Hint;
      FMenu2->Add(copy);
    }
  }
}

// Finds the entry from the number at the start of the caption: "1f name" gives 31, which is entry
// 30. The text handler takes precedence, and the index handler is called only when that one is not
// set.
void THistoryList::ItemClick(TMenuItem* Item) {
  Item->SetChecked(true);
  std::wstring number = Item->Caption();
  number = number.substr(0, number.find(L' '));
  if (size_t amp = number.find(L'&'); amp != std::wstring::npos) number.erase(amp, 1);
  const int n = static_cast<int>(wcstol(number.c_str(), nullptr, 16));
  if (n <= 0 || n > Count()) return;
  if (OnAutoItemClick) OnAutoItemClick(FMenu, Strings(n - 1));
  else if (OnAutoItemClickIndex) OnAutoItemClickIndex(FMenu, n - 1);
}

// Returns false without a menu, for an unknown text, or when the menu holds no item at the
// computed place. With 4 own items and a separator, entry 2 is at position 7.
bool THistoryList::SelectMenuItem(const std::wstring& s) {
  const int i = IndexOfEntry(s);
  if (!FMenu || i < 0) return false;
  const int position = MenuSizeBefore + SeparatorCount + i;
  if (position >= FMenu->Count()) return false;
  FMenu->Items(position)->SetChecked(true);
  return true;
}

void THistoryList::SetMenu(TMenuItem* Value) {
  // The items leave the old menu before the pointer changes, and the new menu is counted before
  // anything is added to it. The separator count starts at 0 because a menu without own items gets
  // none.
  RemoveMenuItems();
  FMenu = Value;
  MenuSizeBefore = FMenu ? FMenu->Count() : 0;
  SeparatorCount = 0;
  BuildMenuItems();
}

void THistoryList::SetMenu2(TMenuItem* Value) {
  if (FMenu2) FMenu2->Clear();
  FMenu2 = Value;
  // This also empties the newly attached menu: the second menu belongs wholly to the history and
  // cannot keep items of its own.
  RemoveMenuItems();
  BuildMenuItems();
}

void THistoryList::SetShowHotKeys(bool Value) {
  FShowHotKeys = Value;
  RemoveMenuItems();
  BuildMenuItems();
}

void THistoryList::SetRadioMenu(bool Value) {
  FRadioMenu = Value;
  RemoveMenuItems();
  BuildMenuItems();
}

void THistoryList::AssignList(const TStringList& AList) {
  Clear();
  // Takes the texts in their order up to the limit, without their objects.
  for (int i = 0; i < AList.Count() && i < FMaxLen; ++i) Add(AList[i]);
}

void THistoryList::LoadFromIni(const TCustomIniFile& IniFile, const std::wstring& IniSection) {
  Clear();
  for (int i = 0; i < FMaxLen; ++i) {
    std::wstring s = IniFile.ReadString(IniSection, HistoryKey(i), L"");
    // "?" stands for an entry that is a single space, the counterpart of the replacement in
    // SaveToIni. Missing or empty keys are skipped and later ones move up: History0 and History2
    // become entries 0 and 1.
    if (s == L"?") s = L" ";
    if (!s.empty()) Add(s);
  }
}

void THistoryList::LoadFromIni(const std::wstring& IniName, const std::wstring& IniSection) {
  LoadFromIni(TMemIniFile(IniName), IniSection);
}

void THistoryList::SaveToIni(TCustomIniFile& IniFile, const std::wstring& IniSection, bool Erase) {
  // Without Erase, keys of a longer earlier list survive. Writing 3 entries over 5 leaves History3
  // and History4, which the next load picks up again.
  if (Erase) IniFile.EraseSection(IniSection);
  for (int i = 0; i < Count(); ++i) {
    if (Strings(i) == L" ") SetStrings(i, L"?");
    IniFile.WriteString(IniSection, HistoryKey(i), Strings(i));
  }
}

void THistoryList::SaveToIni(const std::wstring& IniName, const std::wstring& IniSection, bool Erase) {
  TMemIniFile ini(IniName);
  SaveToIni(ini, IniSection, Erase);
  // TMemIniFile holds the changes in memory until they are written to the file.
  UpdateFileInItsEncoding(ini);
}

// ---- THistoryCombo ----

THistoryCombo::THistoryCombo(TControl* AParent)
    : TComboBox(AParent, csDropDown), FHistory(std::make_unique<THistoryList>()) {}

THistoryCombo::~THistoryCombo() {
  if (IniFileName.empty() || IniSection.empty()) return;
  try {
    FHistory->SaveToIni(IniFileName, IniSection, EraseSection);
  } catch (...) {
    Application->HandleException(std::current_exception());
  }
}

void THistoryCombo::SetReadOnly(bool Value) {
  FReadOnly = Value;
  UpdateList();
}

void THistoryCombo::AddItem(const std::wstring& s) {
  FHistory->AddString(s);
  UpdateList();
}

void THistoryCombo::AddItemObject(const std::wstring& s, void* AObject) {
  FHistory->AddStringObject(s, AObject);
  UpdateList();
}

void THistoryCombo::DeleteItem(const std::wstring& s) {
  FHistory->RemString(s);
  UpdateList();
}

void THistoryCombo::AssignList(const TStringList& AList) {
  FHistory->AssignList(AList);
  UpdateList();
}

void THistoryCombo::LoadFromIni(const std::wstring& IniName, const std::wstring& Section) {
  // The names are kept even when the file does not exist yet, so that the destructor can save to
  // it. The overload taking an open ini file does not set them.
  IniFileName = IniName;
  IniSection = Section;
  if (Section.empty() || GetFileAttributesW(IniName.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  FHistory->LoadFromIni(IniName, Section);
  UpdateList();
}

void THistoryCombo::LoadFromIni(const TCustomIniFile& IniFile, const std::wstring& Section) {
  FHistory->LoadFromIni(IniFile, Section);
  UpdateList();
}

void THistoryCombo::SaveToIni(TCustomIniFile& IniFile, const std::wstring& Section, bool Erase) {
  FHistory->SaveToIni(IniFile, Section, Erase);
}

// Finds the first entry beginning with AText, ignoring case. An empty AText matches entry 0 if
// there is one.
int THistoryCombo::FindItem(const std::wstring& AText) const {
  for (int i = 0; i < FHistory->Count(); ++i) {
    const std::wstring& s = FHistory->Strings(i);
    if (s.size() >= AText.size() && AnsiSameText(s.substr(0, AText.size()), AText)) return i;
  }
  return -1;
}

void THistoryCombo::UpdateList() {
  // The typed text is saved and put back, since changing the style and refilling the items may
  // lose it. A read-only box has no drop-down part, nor has an empty one unless DropDownWhenEmpty
  // is set.
  const std::wstring text = Text();
  SetStyle(FReadOnly || (FHistory->Count() == 0 && !DropDownWhenEmpty) ? csSimple : csDropDown);
  Items.Assign(*FHistory);
  SetText(text);
}

void THistoryCombo::Loaded() {
  if (IniFileName.empty() || IniSection.empty()) return;
  FHistory->LoadFromIni(IniFileName, IniSection);
  UpdateList();
}

void THistoryCombo::DoEnter() {
  // While the text counts as modified, the older comparison text stays. After "a" was changed to
  // "b", entering again still compares with "a", and typing "a" again clears FModified on leaving.
  if (!FModified) FSaveText = Text();
  TComboBox::DoEnter();
}

namespace {
// Posted by DoExit: the list is updated once the focus change is over (a
// new style recreates the window, which must not happen inside its own
// notification).
const UINT CM_UPDATELIST = WM_APP + 0x3F10;
}  // namespace

void THistoryCombo::DoExit() {
  FModified = !AnsiSameText(Text(), FSaveText);
  if (AutoUpdate) {
    // The history changes at once, whereas the box shows it only when the posted message arrives.
    // An empty text is ignored by AddString.
    FHistory->AddString(Text());
    PostMessageW(FHandle, CM_UPDATELIST, 0, 0);
  }
  TComboBox::DoExit();
}

LRESULT THistoryCombo::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == CM_UPDATELIST) {
    UpdateList();
    return 0;
  }
  return TComboBox::WndProc(Msg, W, L);
}
