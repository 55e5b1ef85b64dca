/*
 * Builds Windows menus from trees of item objects and leads a chosen command or a tray icon
 * message back to the object concerned. Item setters call Changed, which climbs to the root and
 * has a main menu rebuilt at once, while a popup menu is built afresh each time it opens. Items
 * share one map from command ID to item and tray icons share one list; constructors enter the
 * objects there and destructors take them out. A right click on a tray icon joins the two halves
 * by opening its popup menu.
 */
#include "platform/forms/Menus.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <map>

namespace {

// The map is allocated once and never freed, so items destroyed during static destruction at exit
// can still take themselves out.
std::map<UINT, TMenuItem*>& Commands() {
  static auto* commands = new std::map<UINT, TMenuItem*>;
  return *commands;
}
// Popup reads a command of 0 as nothing chosen, so the IDs must start above it.
UINT NextCommand = 0x100;

TFont MenuFont() {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof(m);
  TFont f;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0)) {
    f.Name = m.lfMenuFont.lfFaceName;
    f.Height = m.lfMenuFont.lfHeight;
  }
  return f;
}

}  // namespace

// Ctrl+Shift+S, with key code 0x53, becomes 0x53 | 0x2000 | 0x4000 = 0x6053; bits of Key above the
// low byte are dropped.
TShortCut ShortCut(WORD Key, TShiftState Shift) {
  TShortCut s = Key & 0xFF;
  if (Shift & ssShift) s |= 0x2000;
  if (Shift & ssCtrl) s |= 0x4000;
  if (Shift & ssAlt) s |= 0x8000;
  return s;
}

std::wstring ShortCutToText(TShortCut Value) {
  if (!Value) return L"";
  std::wstring s;
  if (Value & 0x4000) s += L"Ctrl+";
  if (Value & 0x2000) s += L"Shift+";
  if (Value & 0x8000) s += L"Alt+";
  const WORD key = Value & 0xFF;
  // VK_F1 is 0x70, so key 0x74 gives 0x74 - 0x70 + 1 = 5 and the text F5.
  if (key >= VK_F1 && key <= VK_F24) return s + L"F" + std::to_wstring(key - VK_F1 + 1);
  wchar_t name[64] = {};
  UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  // GetKeyNameTextW expects the scan code in bits 16 to 23, as in a key message's LPARAM. A key
  // without a name falls back to its code as a character.
  if (GetKeyNameTextW(static_cast<LONG>(scan << 16), name, 64) > 0) return s + name;
  return s + static_cast<wchar_t>(key);
}

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FCommand(NextCommand++) {
  Commands()[FCommand] = this;
}

// The item leaves its parent's list before Changed runs, so a main menu rebuilt from here no
// longer contains it.
TMenuItem::~TMenuItem() {
  Commands().erase(FCommand);
  // Sub-items owned elsewhere outlive this item: they lose their parent.
  for (TMenuItem* i : FItems) i->FParent = nullptr;
  FItems.clear();
  if (FParent) {
    auto& v = FParent->FItems;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    FParent->Changed();
  }
}

TMenuItem* TMenuItem::FindCommand(UINT Command) {
  auto it = Commands().find(Command);
  return it == Commands().end() ? nullptr : it->second;
}

// Only a menu's root item carries FMenu, so the walk must reach the top. The result is null for a
// tree that is not part of a menu.
TMenu* TMenuItem::Menu() const {
  const TMenuItem* i = this;
  while (i->FParent) i = i->FParent;
  return i->FMenu;
}

void TMenuItem::Changed() {
  if (TMenu* m = Menu()) {
    if (auto* main = dynamic_cast<TMainMenu*>(m)) main->Rebuild();
  }
}

void TMenuItem::SetCaption(const std::wstring& Value) {
  FCaption = Value;
  Changed();
}

void TMenuItem::SetChecked(bool Value) {
  FChecked = Value;
  if (Value && FRadioItem && FParent) {
    // The siblings are cleared through the field, not SetChecked, so the one Changed below covers
    // the whole group.
    for (TMenuItem* i : FParent->FItems)
      if (i != this && i->FRadioItem && i->GroupIndex == GroupIndex) i->FChecked = false;
  }
  Changed();
}

void TMenuItem::SetEnabled(bool Value) {
  FEnabled = Value;
  Changed();
}

void TMenuItem::SetVisible(bool Value) {
  FVisible = Value;
  Changed();
}

void TMenuItem::SetRadioItem(bool Value) {
  FRadioItem = Value;
  Changed();
}

void TMenuItem::SetShortCut(TShortCut Value) {
  FShortCut = Value;
  Changed();
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TMenuItem::Insert(int Index, TMenuItem* Item) {
  // With three items, an index of -1 becomes 0 and 9 becomes 3, which appends.
  Index = std::clamp(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  Changed();
}

void TMenuItem::Delete(int Index) {
  // A bad index makes at() throw std::out_of_range before anything is freed.
  TMenuItem* item = FItems.at(Index);
  delete item;  // removes itself from FItems
}

// Each item's destructor removes it from FItems, which is what ends this loop; an iterator held
// across the delete would be invalid.
void TMenuItem::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

void TMenuItem::Click() {
  if (AutoCheck) SetChecked(!FChecked);
  if (OnClick) OnClick(this);
}

void TMenuItem::TranslateTexts(const TTranslate& Tr) {
  // A separator is recognised by its caption alone, so translating that caption could turn it into
  // an ordinary item.
  if (!IsLine()) FCaption = Tr(FCaption);
  if (!Hint.empty()) Hint = Tr(Hint);
}

void TMenuItem::BuildInto(HMENU Menu) const {
  for (const TMenuItem* i : FItems) {
    // Hidden items get no entry, so positions in the Windows menu can differ from indices in
    // FItems.
    if (!i->FVisible) continue;
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA;
    mi.wID = i->FCommand;
    mi.dwItemData = reinterpret_cast<ULONG_PTR>(i);
    std::wstring text = i->FCaption;
    if (i->FShortCut) text += L"\t" + ShortCutToText(i->FShortCut);
    if (i->IsLine()) {
      mi.fType = MFT_SEPARATOR;
    } else {
      mi.fType = (i->OnDrawItem || i->OnMeasureItem) ? MFT_OWNERDRAW : MFT_STRING;
      // This test must precede the radio flag below, which would make the type differ from
      // MFT_STRING. The text buffer has to live until InsertMenuItemW has copied it.
      if (mi.fType == MFT_STRING) {
        mi.fMask |= MIIM_STRING;
        mi.dwTypeData = text.data();
      }
      if (i->FRadioItem) mi.fType |= MFT_RADIOCHECK;
    }
    mi.fState = (i->FChecked ? MFS_CHECKED : 0) | (i->FEnabled ? 0 : MFS_DISABLED);
    if (!i->FItems.empty()) {
      mi.fMask |= MIIM_SUBMENU;
      // The submenu handle is not kept: once attached, it is destroyed together with the menu that
      // holds it.
      mi.hSubMenu = CreatePopupMenu();
      i->BuildInto(mi.hSubMenu);
    }
    InsertMenuItemW(Menu, GetMenuItemCount(Menu), TRUE, &mi);
  }
}

LRESULT TMenuItem::MeasureMenuItem(MEASUREITEMSTRUCT& M) {
  auto* item = reinterpret_cast<TMenuItem*>(M.itemData);
  if (!item || Commands().find(item->FCommand) == Commands().end()) return FALSE;
  TMeasureCanvas c;
  c.Font = MenuFont();
  TSize s = c.TextExtent(item->FCaption + L"    " + ShortCutToText(item->FShortCut));
  // The height is at least the system's menu height: text 15 high asks for 21, which wins over a
  // system value of 20. OnMeasureItem gets these sizes as defaults to change.
  int w = s.cx + 2 * GetSystemMetrics(SM_CXMENUCHECK), h = std::max<int>(s.cy + 6, GetSystemMetrics(SM_CYMENU));
  if (item->OnMeasureItem) item->OnMeasureItem(item, c, w, h);
  M.itemWidth = static_cast<UINT>(w);
  M.itemHeight = static_cast<UINT>(h);
  return TRUE;
}

LRESULT TMenuItem::DrawMenuItem(DRAWITEMSTRUCT& D) {
  auto* item = reinterpret_cast<TMenuItem*>(D.itemData);
  if (!item || Commands().find(item->FCommand) == Commands().end()) return FALSE;
  TCanvas c(D.hDC);
  c.Font = MenuFont();
  const bool selected = (D.itemState & ODS_SELECTED) != 0;
  const TStyle& st = StyleServices();
  c.BrushColor = selected ? st.Highlight : st.Color(scWindow);
  c.Font.Color = selected ? st.HighlightText : item->FEnabled ? st.FontColor(sfWindowTextNormal)
                                                              : st.FontColor(sfWindowTextDisabled);
  const TRect r(D.rcItem);
  if (item->OnDrawItem) {
    item->OnDrawItem(item, c, r, selected);
    return TRUE;
  }
  // Items that only have OnMeasureItem are owner-drawn too and get this default look.
  c.FillRect(r);
  const int check = GetSystemMetrics(SM_CXMENUCHECK);
  if (item->FChecked) c.TextOut(r.Left + 4, r.Top + 2, item->FRadioItem ? L"\x25CF" : L"\x2713");
  DrawTextColored(D.hDC, c.Font, c.Font.Color, item->FCaption, TRect(r.Left + check + 6, r.Top, r.Right - 4, r.Bottom),
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  return TRUE;
}

// ---- TMenu ----

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
  FItems = new TMenuItem(this);
  FItems->FMenu = this;
}

TMenu::~TMenu() {
  // Cutting the link first keeps items freed later from reaching this half-destroyed menu through
  // Menu().
  FItems->FMenu = nullptr;
  if (FHandle) DestroyMenu(FHandle);
  FHandle = nullptr;
}

void TMenu::Rebuild() {
  if (FHandle) DestroyMenu(FHandle);
  FHandle = MakeMenu();
  FItems->BuildInto(FHandle);
}

void TMainMenu::Rebuild() {
  HMENU old = FHandle;
  FHandle = MakeMenu();
  Items()->BuildInto(FHandle);
  // The form that shows the menu gets the new one.
  if (auto* f = dynamic_cast<TForm*>(Owner())) {
    // On the first build old is null, which equals GetMenu of a form without a menu, so the new
    // menu is attached. A form that shows some other menu is left alone.
    if (GetMenu(f->Handle()) == old) {
      SetMenu(f->Handle(), FHandle);
      DrawMenuBar(f->Handle());
    }
  }
  // SetMenu does not destroy the menu it replaces, and the old one must stay valid until the form
  // has let go of it.
  if (old) DestroyMenu(old);
}

void TPopupMenu::Popup(int X, int Y) {
  // The handler runs before the build, so items it adds, hides or checks appear in this very
  // showing.
  if (OnPopup) OnPopup(this);
  Rebuild();
  HWND owner = Application->Handle();
  // Without a foreground owner, and the WM_NULL posted afterwards, a menu opened from a tray icon
  // may not close when the user clicks elsewhere.
  SetForegroundWindow(owner);
  UINT cmd = static_cast<UINT>(TrackPopupMenuEx(FHandle, TPM_RETURNCMD | TPM_RIGHTBUTTON, X, Y, owner, nullptr));
  PostMessageW(owner, WM_NULL, 0, 0);
  // TPM_RETURNCMD makes the call return the ID, or 0 when the menu was dismissed. Looking the ID
  // up afterwards copes with an item freed while the menu was open.
  if (cmd)
    if (TMenuItem* item = TMenuItem::FindCommand(cmd)) item->Click();
}

// ---- TTrayIcon ----

namespace {

const UINT CM_TRAYICON = WM_APP + 0x3F02;

std::vector<TTrayIcon*>& TrayIcons() {
  static auto* icons = new std::vector<TTrayIcon*>;
  return *icons;
}

BOOL ShellNotify(DWORD Message, NOTIFYICONDATAW* Data) {
  using TShellNotifyIcon = BOOL(WINAPI*)(DWORD, NOTIFYICONDATAW*);
  // The library and function are looked up on the first call only; if either is missing, every
  // call returns FALSE.
  static HMODULE shell = LoadLibraryW(L"shell32.dll");
  static auto fn = shell ? reinterpret_cast<TShellNotifyIcon>(
                               reinterpret_cast<void*>(GetProcAddress(shell, "Shell_NotifyIconW")))
                         : nullptr;
  return fn ? fn(Message, Data) : FALSE;
}

UINT NextTrayId = 1;

}  // namespace

BOOL (*TTrayIcon::NotifyProc)(DWORD Message, NOTIFYICONDATAW* Data) = &ShellNotify;

TTrayIcon::TTrayIcon(TComponent* AOwner) : TComponent(AOwner), FId(NextTrayId++) {
  TrayIcons().push_back(this);
}

TTrayIcon::~TTrayIcon() {
  SetVisible(false);
  auto& v = TrayIcons();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

bool TTrayIcon::Notify(DWORD Message, UINT Flags) {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof(d);
  d.hWnd = Application->Handle();
  d.uID = FId;
  // Flags tells the shell which fields count, so the others may be filled in regardless. Window
  // and uID together identify the icon.
  d.uFlags = Flags;
  d.uCallbackMessage = CM_TRAYICON;
  d.hIcon = FIcon;
  // lstrcpynW cuts long text and counts the terminator: a buffer of 128 holds 127 characters.
  lstrcpynW(d.szTip, FHint.c_str(), static_cast<int>(std::size(d.szTip)));
  if (Flags & NIF_INFO) {
    lstrcpynW(d.szInfo, BalloonHint.c_str(), static_cast<int>(std::size(d.szInfo)));
    lstrcpynW(d.szInfoTitle, BalloonTitle.c_str(), static_cast<int>(std::size(d.szInfoTitle)));
    d.dwInfoFlags = BalloonFlags == bfInfo ? NIIF_INFO : BalloonFlags == bfWarning ? NIIF_WARNING
                    : BalloonFlags == bfError ? NIIF_ERROR : NIIF_NONE;
    d.uTimeout = BalloonTimeout;
  }
  return NotifyProc(Message, &d) != FALSE;
}

void TTrayIcon::SetVisible(bool Value) {
  if (Value == FVisible) return;
  // The flag records the wish, even if the shell refuses the icon; a later TaskbarCreated message
  // then tries again.
  FVisible = Value;
  if (Value) Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  else Notify(NIM_DELETE, 0);
}

void TTrayIcon::SetIcon(HICON Value) {
  // Only the handle is stored and nothing here destroys it, so it must stay valid while the icon
  // uses it.
  FIcon = Value;
  if (FVisible) Notify(NIM_MODIFY, NIF_ICON);
}

void TTrayIcon::SetHint(const std::wstring& Value) {
  FHint = Value;
  if (FVisible) Notify(NIM_MODIFY, NIF_TIP);
}

void TTrayIcon::ShowBalloonHint() {
  if (FVisible) Notify(NIM_MODIFY, NIF_INFO);
}

bool TTrayIcon::HandleAppMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  static const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  if (Msg == taskbarCreated) {
    for (TTrayIcon* t : TrayIcons())
      if (t->FVisible) t->Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    Result = 0;
    return true;
  }
  if (Msg != CM_TRAYICON) return false;
  Result = 0;
  for (TTrayIcon* t : TrayIcons()) {
    if (t->FId != W) continue;
    POINT p;
    GetCursorPos(&p);
    // W carries the icon's ID and L the mouse message. An icon must survive its OnClick, because
    // OnMouseUp is read from it next.
    switch (L) {
      case WM_LBUTTONUP:
        if (t->OnClick) t->OnClick(t);
        if (t->OnMouseUp) t->OnMouseUp(t, mbLeft, KeyboardShiftState(), p.x, p.y);
        break;
      case WM_LBUTTONDBLCLK:
        if (t->OnDblClick) t->OnDblClick(t);
        break;
      case WM_RBUTTONUP:
        if (t->OnMouseUp) t->OnMouseUp(t, mbRight, KeyboardShiftState(), p.x, p.y);
        if (t->PopupMenu) t->PopupMenu->Popup(p.x, p.y);
        break;
    }
    // Leaving at once avoids continuing over a list that a handler may have changed.
    return true;
  }
  return true;
}
