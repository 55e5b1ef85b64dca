/*
 * Wraps the common controls of Windows as TControl classes; their state lives largely in the
 * window and is set and read by messages. List rows and tree nodes are C++ objects owned by their
 * view, and the window keeps a raw pointer to them in lParam, so a window item has to go before
 * its object is freed. Notifications arrive in CNNotify, CNDrawItem and the like, which turn them
 * into the On... events. Under a custom style, colours are sent to the controls that accept them,
 * and the others are painted or recoloured here.
 */
#include "platform/forms/ComCtrls.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"

#include <uxtheme.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// The mouse notifications of list and tree views; true when N is one.
// NM_CLICK fires OnClick. NM_DBLCLK fires nothing: the view's own
// WM_LBUTTONDBLCLK has fired OnDblClick (TControl::WndProc). NM_RCLICK goes
// on to the view, which answers it with WM_CONTEXTMENU (the popup menu).
bool ViewClickNotify(TControl& View, const NMHDR& N) {
  switch (N.code) {
    case NM_CLICK:
      View.Click();
      return true;
    case NM_DBLCLK:
      return true;
  }
  return false;
}

// WM_ERASEBKGND of the views that paint their background in Color.
LRESULT EraseBackground(HWND Wnd, WPARAM DC, TColor Color) {
  // The brush is freed by its holder at the end of the function. The result 1 tells Windows that
  // the background is done.
  RECT r;
  GetClientRect(Wnd, &r);
  const TGdiObject<HBRUSH> b(CreateSolidBrush(ColorToRGB(Color)));
  ::FillRect(reinterpret_cast<HDC>(DC), &r, b.get());
  return 1;
}

// Paints a control that draws itself in the system's colours in the colours
// of a custom style. The control paints (WM_PRINTCLIENT) into a bitmap on
// the system's window colour; its greys then run from the style's
// background (for the window colour) to its text colour (for the text
// colour), so that text, edges and arrows keep their shading; coloured
// pixels stay, but for the system's highlight, which becomes the style's.
void PaintInStyle(HWND Wnd, HDC Target, TColor Back, TColor Text,
                  const std::function<void(HDC)>& PaintClient) {
  RECT r;
  GetClientRect(Wnd, &r);
  const int w = r.right, h = r.bottom;
  if (w <= 0 || h <= 0) return;
  TBitmap picture;
  try {
    picture.SetSize(w, h);
  } catch (const EInOutError&) {
    return;  // no memory for the picture: the control stays as it is
  }
  const HDC mem = picture.Canvas().Handle();
  // Pixels the control leaves unpainted keep the window colour and so turn into the style's
  // background.
  FillRect(mem, &r, GetSysColorBrush(COLOR_WINDOW));
  PaintClient(mem);
  // GDI may still have drawing calls queued; they must be finished before the pixels are read from
  // memory.
  GdiFlush();
  auto channels = [](COLORREF C) { return std::array<int, 3>{GetRValue(C), GetGValue(C), GetBValue(C)}; };
  const auto back = channels(ColorToRGB(Back)), text = channels(ColorToRGB(Text));
  const auto highlight = channels(ColorToRGB(StyleServices().Highlight));
  const auto sysBack = channels(GetSysColor(COLOR_WINDOW)), sysText = channels(GetSysColor(COLOR_WINDOWTEXT));
  const COLORREF sysHighlight = GetSysColor(COLOR_HIGHLIGHT);
  // The average brightness of the two system colours, which are the ends of the scale for the
  // greys.
  const int from = (sysBack[0] + sysBack[1] + sysBack[2]) / 3, to = (sysText[0] + sysText[1] + sysText[2]) / 3;
  uint32_t* px = picture.Pixels();  // 0x00RRGGBB
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    // The bitmap keeps red in the high byte while a COLORREF keeps it in the low one, so the
    // channels are taken apart before RGB() builds a value to compare.
    const int red = (px[i] >> 16) & 0xFF, green = (px[i] >> 8) & 0xFF, blue = px[i] & 0xFF;
    std::array<int, 3> out;
    if (RGB(red, green, blue) == sysHighlight) {
      // The highlight is tested before the colour test below, which would leave it unchanged if it
      // is a strong colour.
      out = highlight;
    } else if (std::max({red, green, blue}) - std::min({red, green, blue}) > 24 || from == to) {
      // Channels more than 24 apart make a real colour, which stays. With from equal to to there
      // is no scale, and the division below would be by zero.
      continue;
    } else {
      // t runs from 0 (window colour) to 256 (text colour). With white as the window and black as
      // the text, a grey of 128 gives (255 - 128) * 256 / 255 = 127; a channel that goes from 32
      // in the background to 224 in the text then becomes 32 + 192 * 127 / 256 = 127. The clamp
      // holds greys beyond either end.
      const int t = std::clamp((from - (red + green + blue) / 3) * 256 / (from - to), 0, 256);
      for (int c = 0; c < 3; ++c) out[c] = back[c] + (text[c] - back[c]) * t / 256;
    }
    px[i] = static_cast<uint32_t>(out[0] << 16 | out[1] << 8 | out[2]);
  }
  BitBlt(Target, 0, 0, w, h, mem, 0, 0, SRCCOPY);
}

// The paint messages of a control drawn by PaintInStyle; false under the
// system style and for other messages.
bool StyledPaint(HWND Wnd, UINT Msg, WPARAM W, TColor Back, TColor Text,
                 const std::function<LRESULT(UINT, WPARAM, LPARAM)>& Default, LRESULT& Result) {
  if (StyleServices().IsSystem) return false;
  switch (Msg) {
    // The picture covers the whole client area, so erasing first would only make it flicker.
    case WM_ERASEBKGND:
      Result = 1;
      return true;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      // Default has to be the control's own handling and not the window's full message path: that
      // path comes back to StyledPaint with WM_PRINTCLIENT, without end.
      auto paint = [&](HDC DC) {
        PaintInStyle(Wnd, DC, Back, Text, [&](HDC Mem) { Default(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Mem), PRF_CLIENT); });
      };
      // WM_PAINT without a DC needs BeginPaint and EndPaint, which also validate the window;
      // otherwise Windows would keep sending WM_PAINT. A DC in W belongs to the caller and is just
      // drawn on.
      if (Msg == WM_PAINT && !W) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Wnd, &ps);
        paint(dc);
        EndPaint(Wnd, &ps);
      } else {
        paint(reinterpret_cast<HDC>(W));
      }
      Result = 0;
      return true;
    }
  }
  return false;
}

// The child windows a control makes itself (the up-down buttons of a time
// picker, the header of a list view), painted on the style's button face in
// the text colour of their control.
const UINT_PTR kStyledChildSubclassId = 0x4454;  // "DT"
// Subclass procedure for those child windows. Owner is the control's address as a TControl
// pointer, the very type it is cast back to below, so whoever installs it must convert to
// TControl* first. The control has to live as long as the child window does.
LRESULT CALLBACK StyledChildProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR, DWORD_PTR Owner) {
  // A subclass has to be removed before its window is gone; this is the last message the window
  // gets.
  if (Msg == WM_NCDESTROY) {
    RemoveWindowSubclass(Wnd, &StyledChildProc, kStyledChildSubclassId);
    return DefSubclassProc(Wnd, Msg, W, L);
  }
  const auto* owner = reinterpret_cast<const TControl*>(Owner);
  LRESULT result = 0;
  if (StyledPaint(Wnd, Msg, W, StyleServices().Color(scButtonNormal), owner->PaintTextColor(),
                  [Wnd](UINT M, WPARAM A, LPARAM B) { return DefSubclassProc(Wnd, M, A, B); }, result))
    return result;
  return DefSubclassProc(Wnd, Msg, W, L);
}

// The background of selected items in a view without the focus: the
// system's inactive caption colour, or its highlight where that colour
// would hardly stand apart from the view's background Back.
COLORREF InactiveSelectionColor(COLORREF Back) {
  // Brightness is weighted by how bright the eye sees red, green and blue, on a scale of 0 to 255.
  // On white (255), an inactive colour of RGB 191, 205, 219 has brightness 202; the distance of 53
  // is enough to keep it. One of brightness 240 is only 15 away, so the highlight is used.
  const COLORREF inactive = GetSysColor(COLOR_INACTIVECAPTION);
  auto brightness = [](COLORREF C) { return (299 * GetRValue(C) + 587 * GetGValue(C) + 114 * GetBValue(C)) / 1000; };
  return std::abs(brightness(inactive) - brightness(Back)) >= 32 ? inactive : GetSysColor(COLOR_HIGHLIGHT);
}

}  // namespace

// ---- TListItem ----

// The row where the item was last found is asked first (one message); only
// when sorting, inserting or deleting moved it is the list searched.
int TListItem::Index() const {
  // The hint may be out of date, so it counts only if the row's lParam still is this item.
  if (FIndexHint >= 0) {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = FIndexHint;
    if (FOwner.Perform(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) && it.lParam == reinterpret_cast<LPARAM>(this))
      return FIndexHint;
  }
  LVFINDINFOW fi{};
  fi.flags = LVFI_PARAM;
  fi.lParam = reinterpret_cast<LPARAM>(this);
  // The search starts before the first row. An item the window does not hold gives -1, which is
  // stored too and makes the next call search again.
  FIndexHint = static_cast<int>(FOwner.Perform(LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&fi)));
  return FIndexHint;
}

void TListItem::SetCaption(const std::wstring& Value) {
  FCaption = Value;
  FOwner.UpdateRow(this, 0);
}

std::wstring TListItem::SubItem(int I) const {
  return I >= 0 && I < SubItemCount() ? FSubItems[I] : std::wstring();
}

void TListItem::SetSubItem(int I, const std::wstring& Value) {
  if (I < 0) return;
  if (I >= SubItemCount()) FSubItems.resize(static_cast<size_t>(I) + 1);
  FSubItems[I] = Value;
  FOwner.UpdateRow(this, I + 1);
}

void TListItem::SetImageIndex(int Value) {
  FImageIndex = Value;
  LVITEMW it{};
  it.mask = LVIF_IMAGE;
  it.iItem = Index();
  it.iImage = Value;
  // The images must be in the window, at the size for the current resolution, before a row refers
  // to one.
  FOwner.ShowSmallImages();
  FOwner.Perform(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

bool TListItem::Selected() const {
  return FOwner.Perform(LVM_GETITEMSTATE, static_cast<WPARAM>(Index()), LVIS_SELECTED) != 0;
}

void TListItem::SetSelected(bool Value) {
  LVITEMW it{};
  // Selecting also moves the focus to the row. Deselecting leaves the focus bit out of the mask,
  // so the focus stays where it is.
  it.stateMask = LVIS_SELECTED | (Value ? LVIS_FOCUSED : 0);
  it.state = Value ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
  FOwner.Perform(LVM_SETITEMSTATE, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&it));
}

TRect TListItem::DisplayRect() const {
  RECT r{};
  // The message reads the wanted part of the row from left before it overwrites the rectangle.
  r.left = LVIR_BOUNDS;
  FOwner.Perform(LVM_GETITEMRECT, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&r));
  return TRect(r);
}

void TListItem::MakeVisible() { FOwner.Perform(LVM_ENSUREVISIBLE, static_cast<WPARAM>(Index()), FALSE); }

// ---- TListView ----

TListView::TListView(TControl* AParent, TViewStyle AStyle, bool AOwnerDraw, bool AOwnerData)
    : TControl(AParent), FOwnerData(AOwnerData) {
  // LVS_SHAREIMAGELISTS stops the window from destroying the image lists it shows, which belong to
  // their TImageList objects. Selection is single until SetMultiSelect changes it.
  DWORD s = LVS_SHAREIMAGELISTS | LVS_SINGLESEL | WS_TABSTOP | WS_VISIBLE;
  s |= AStyle == vsReport ? LVS_REPORT : AStyle == vsList ? LVS_LIST : AStyle == vsSmallIcon ? LVS_SMALLICON : LVS_ICON;
  if (AOwnerDraw) s |= LVS_OWNERDRAWFIXED;
  if (AOwnerData) s |= LVS_OWNERDATA;
  CreateWnd(WC_LISTVIEWW, s, WS_EX_CLIENTEDGE, 250, 150);
  if (const TForm* form = ParentForm()) FPixelsPerInch = form->PixelsPerInch();
  StyleChanged();
}

TListView::~TListView() {
  // The window goes first, so that no notification sees a freed item.
  Perform(LVM_DELETEALLITEMS);
}

void TListView::SetVirtualCount(int Count) {
  // The selection is dropped first, so that no row number of the old contents stays selected among
  // the new ones. A negative count is taken as 0.
  SetItemIndex(-1);
  Perform(LVM_SETITEMCOUNT, static_cast<WPARAM>(std::max(Count, 0)), 0);
  Invalidate();
}

std::wstring TListView::CellText(int Index, int Column) const {
  // Rows the window has no item for give an empty text. Column 0 is the caption and column n is
  // sub-item n - 1.
  const TListItem* item = Item(Index);
  if (!item) return L"";
  return Column == 0 ? item->Caption() : item->SubItem(Column - 1);
}

int TListView::AddColumn(const std::wstring& Caption, int Width) {
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  c.pszText = const_cast<wchar_t*>(Caption.c_str());
  c.cx = Width;
  // The new column goes to the end, so its index is the number of captions kept so far. FColumns
  // and the window's columns must stay in step, as TranslateTexts writes the captions back by the
  // same index.
  const int i = static_cast<int>(FColumns.size());
  Perform(LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  FColumns.push_back(Caption);
  if (i == 0) RestyleHeader();  // the header may come with the first column
  return i;
}

int TListView::ColumnWidth(int I) const { return static_cast<int>(Perform(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(I))); }
void TListView::SetColumnWidth(int I, int Width) { Perform(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(I), Width); }

void TListView::SetColumnImage(int I, int ImageIndex) {
  HWND header = reinterpret_cast<HWND>(Perform(LVM_GETHEADER));
  HDITEMW h{};
  h.mask = HDI_FORMAT;
  // The present format is read first, so that the column's text and alignment bits survive when
  // the image bits change.
  SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&h));
  h.mask = HDI_FORMAT | HDI_IMAGE;
  if (ImageIndex >= 0) {
    h.fmt |= HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
    h.iImage = ImageIndex;
  } else {
    h.fmt &= ~(HDF_IMAGE | HDF_BITMAP_ON_RIGHT);
  }
  // Brings the list to its right size before its handle goes to the header; the header shows the
  // same images as the rows.
  ShowSmallImages();
  if (const TImageList* shown = ShownSmallImages())
    SendMessageW(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(shown->Handle()));
  SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&h));
}

TListItem* TListView::AddItem(const std::wstring& Caption) { return InsertItem(ItemCount(), Caption); }

TListItem* TListView::InsertItem(int Index, const std::wstring& Caption) {
  // FItems owns the items in the order they were made, whatever row they go to, so it must not be
  // indexed by row. The objects are allocated one by one, so the address given to the window stays
  // valid when the vector grows.
  FItems.push_back(std::make_unique<TListItem>(*this));
  TListItem* item = FItems.back().get();
  item->FCaption = Caption;
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
  it.iItem = Index;
  it.pszText = const_cast<wchar_t*>(Caption.c_str());
  it.lParam = reinterpret_cast<LPARAM>(item);
  // -1 stands for no image; image 0 would otherwise appear on each new row.
  it.iImage = -1;
  // The window returns the row it really used, which becomes the first hint for Index().
  item->FIndexHint = static_cast<int>(Perform(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  return item;
}

int TListView::ItemCount() const { return static_cast<int>(Perform(LVM_GETITEMCOUNT)); }

TListItem* TListView::Item(int Index) const {
  // The way from a row back to its object: lParam holds the pointer InsertItem stored. A row out
  // of range gives null.
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = Index;
  if (!Perform(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
  return reinterpret_cast<TListItem*>(it.lParam);
}

void TListView::DeleteItem(int Index) {
  TListItem* item = Item(Index);
  if (!item) return;
  // The row goes first, since notifications sent during the deletion may still carry the item's
  // pointer; only then is the object freed.
  Perform(LVM_DELETEITEM, static_cast<WPARAM>(Index));
  FItems.erase(std::remove_if(FItems.begin(), FItems.end(), [item](const auto& p) { return p.get() == item; }),
               FItems.end());
}

void TListView::Clear() {
  // As in DeleteItem, the window lets go of the pointers before the objects are freed.
  Perform(LVM_DELETEALLITEMS);
  FItems.clear();
}

int TListView::ItemIndex() const {
  // Asks for the first selected row after -1, that is from the top. With several rows selected
  // this is the topmost one; with none it is -1.
  return static_cast<int>(Perform(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TListView::SetItemIndex(int Value) {
  LVITEMW it{};
  it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Row -1 addresses all rows, and state is still 0 here, so this clears selection and focus
  // everywhere. A negative Value stops at that.
  Perform(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
  if (Value >= 0) {
    it.state = LVIS_SELECTED | LVIS_FOCUSED;
    Perform(LVM_SETITEMSTATE, static_cast<WPARAM>(Value), reinterpret_cast<LPARAM>(&it));
  }
}

TListItem* TListView::Selected() const {
  int i = ItemIndex();
  return i >= 0 ? Item(i) : nullptr;
}

int TListView::SelCount() const { return static_cast<int>(Perform(LVM_GETSELECTEDCOUNT)); }

TListItem* TListView::ItemAt(TPoint P) const {
  LVHITTESTINFO hi{};
  hi.pt = POINT{P.X, P.Y};
  // The sub-item hit test finds a row through its other columns too, not just through its first
  // one. Outside the rows it gives -1.
  int i = static_cast<int>(Perform(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
  return i >= 0 ? Item(i) : nullptr;
}

void TListView::EndUpdate() {
  Perform(WM_SETREDRAW, TRUE);
  // Changes made while redrawing was off have not been painted, so the whole view is painted anew.
  Invalidate();
}

void TListView::SetExStyle(DWORD Bit, bool On) {
  // The first parameter is a mask: just this bit changes and the other extended styles stay.
  Perform(LVM_SETEXTENDEDLISTVIEWSTYLE, Bit, On ? Bit : 0);
}

void TListView::SetRowSelect(bool Value) { SetExStyle(LVS_EX_FULLROWSELECT, Value); }
void TListView::SetGridLines(bool Value) {
  // The wish is kept apart from the window's style bit, so that StyleChanged can choose again
  // between the control's own lines and those drawn here.
  FGridLines = Value;
  // The control draws its lines in a light system colour: under a custom
  // style they are drawn after the rows instead (CNNotify).
  SetExStyle(LVS_EX_GRIDLINES, Value && StyleServices().IsSystem);
  Invalidate();
}

void TListView::DrawGridLines(HDC DC) const {
  RECT client{};
  GetClientRect(FHandle, &client);
  const HWND header = reinterpret_cast<HWND>(Perform(LVM_GETHEADER));
  // The lines start below the header if one is shown. Its screen rectangle is converted to the
  // list's client coordinates to find its lower edge.
  int top = client.top;
  if (header && IsWindowVisible(header)) {
    RECT h{};
    GetWindowRect(header, &h);
    MapWindowPoints(nullptr, FHandle, reinterpret_cast<POINT*>(&h), 2);
    top = std::max<int>(top, h.bottom);
  }
  const TGdiObject<HBRUSH> line(CreateSolidBrush(ColorToRGB(StyleServices().Color(scBorder))));
  // A line at the right edge of every column, where the header has it.
  for (int i = 0; header && i < ColumnCount(); ++i) {
    RECT c{};
    if (!SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c))) continue;
    MapWindowPoints(header, FHandle, reinterpret_cast<POINT*>(&c), 2);
    const RECT r{c.right - 1, top, c.right, client.bottom};
    FillRect(DC, &r, line.get());
  }
  // A line under every row, down to the bottom as the control draws them.
  const int first = static_cast<int>(Perform(LVM_GETTOPINDEX));
  // All rows are taken to be as high as the first visible one. An empty list returns here, with
  // its column lines already drawn.
  RECT row{};
  row.left = LVIR_BOUNDS;
  if (ItemCount() == 0 || !Perform(LVM_GETITEMRECT, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(&row))) return;
  const int height = row.bottom - row.top;
  if (height <= 0) return;
  // For a first row from 23 to 40, so 17 high, the lines lie at y = 39, 56, 73 and so on, each on
  // the last pixel line of its row, and go on below the last item.
  for (int y = row.bottom - 1; y < client.bottom; y += height) {
    const RECT r{client.left, y, client.right, y + 1};
    FillRect(DC, &r, line.get());
  }
}

void TListView::RestyleHeader() {
  const HWND header = reinterpret_cast<HWND>(Perform(LVM_GETHEADER));
  if (!header) return;
  // Setting the same procedure and id again just updates the stored owner, so this may run on
  // every style change. Empty theme names switch the header's visual theme off, null pointers
  // bring it back.
  SetWindowSubclass(header, &StyledChildProc, kStyledChildSubclassId,
                    reinterpret_cast<DWORD_PTR>(static_cast<TControl*>(this)));
  if (StyleServices().IsSystem)
    SetWindowTheme(header, nullptr, nullptr);
  else
    SetWindowTheme(header, L"", L"");
  InvalidateRect(header, nullptr, TRUE);
}
// The window's bit means the opposite of the property, hence the negation; the same goes for the
// next method.
void TListView::SetMultiSelect(bool Value) { SetStyleBit(LVS_SINGLESEL, !Value); }
void TListView::SetHideSelection(bool Value) { SetStyleBit(LVS_SHOWSELALWAYS, !Value); }

void TListView::SetSmallImages(TImageList* Value) {
  FSmallImages = Value;
  // One less than the list's version cannot match it, so ShowSmallImages does not take its early
  // way out, even when the new list has the size and version of the old.
  FShownVersion = Value ? Value->Version() - 1 : 0;  // shown anew
  ShowSmallImages();
}

// The list that the window really shows: the stretched copy when there is one, otherwise the list
// the program gave.
const TImageList* TListView::ShownSmallImages() const {
  return FScaledSmallImages ? FScaledSmallImages.get() : FSmallImages;
}

// Makes the window show FSmallImages at the size for the present resolution. It is called before
// images are used and after the scale changes, and does nothing while version and size still
// match. The program's own list stays untouched; a different size gets a stretched copy that the
// view owns.
void TListView::ShowSmallImages() {
  std::unique_ptr<TImageList> scaled;
  if (FSmallImages) {
    const TImageList& l = *FSmallImages;
    const TSize size = l.SizeAt(FPixelsPerInch);
    const TImageList* shown = ShownSmallImages();
    // If the size is still right but the list has a new version, its pictures have changed, so the
    // copy has to be made again.
    if (FShownVersion == l.Version() && shown && shown->Width() == size.cx && shown->Height() == size.cy) return;
    if (size.cx != l.Width() || size.cy != l.Height()) scaled = l.Stretched(size.cx, size.cy);
    // Remembers which state of the list is on show; a later change to the list raises its version
    // and leads to a new copy.
    FShownVersion = l.Version();
  } else if (!FScaledSmallImages && !Perform(LVM_GETIMAGELIST, LVSIL_SMALL)) {
    return;
  }
  // The window lets go of the old list before it is freed.
  const TImageList* shown = scaled ? scaled.get() : FSmallImages;
  const auto handle = reinterpret_cast<LPARAM>(shown ? shown->Handle() : nullptr);
  Perform(LVM_SETIMAGELIST, LVSIL_SMALL, handle);
  const HWND header = reinterpret_cast<HWND>(Perform(LVM_GETHEADER));
  // The header follows just when it already shows images, that is after SetColumnImage gave it a
  // list.
  if (header && SendMessageW(header, HDM_GETIMAGELIST, 0, 0)) SendMessageW(header, HDM_SETIMAGELIST, 0, handle);
  // This assignment frees the former copy. It must stay behind the messages above, which replace
  // its handle in the window and in the header.
  FScaledSmallImages = std::move(scaled);
}

void TListView::SetStateImages(TImageList* Value) {
  Perform(LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(Value ? Value->Handle() : nullptr));
}

void TListView::UpdateRow(TListItem* Item, int Column) {
  // An item that has no row in the window keeps its text in the object alone.
  const int index = Item->Index();
  if (index < 0) return;
  std::wstring text = Column == 0 ? Item->FCaption : Item->SubItem(Column - 1);
  LVITEMW it{};
  it.iSubItem = Column;
  it.pszText = text.data();
  Perform(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
}

// The window sorts its rows and calls back with the lParam values of two items, which are
// TListItem pointers. The callback cannot capture anything, so the view travels in ctx; that may
// lie on the stack because the message returns after the sort is done. FItems keeps its order, and
// Index() notices hints that no longer fit.
void TListView::AlphaSort() {
  struct TContext {
    TListView* View;
  } ctx{this};
  Perform(LVM_SORTITEMS, reinterpret_cast<WPARAM>(&ctx),
          reinterpret_cast<LPARAM>(+[](LPARAM A, LPARAM B, LPARAM P) -> int {
            auto* c = reinterpret_cast<TContext*>(P);
            auto* i1 = reinterpret_cast<TListItem*>(A);
            auto* i2 = reinterpret_cast<TListItem*>(B);
            // Stays 0, meaning equal, when the handler does not set a result.
            int r = 0;
            if (c->View->OnCompare) c->View->OnCompare(c->View, i1, i2, r);
            else r = AnsiCompareText(i1->Caption(), i2->Caption());
            return r;
          }));
}

void TListView::StyleChanged() {
  // The base class goes first, then the colours are read and sent. The text background gets the
  // same colour as the view, or the cells would stand out as boxes.
  TControl::StyleChanged();
  RestyleHeader();
  SetExStyle(LVS_EX_GRIDLINES, FGridLines && StyleServices().IsSystem);
  const COLORREF bg = ColorToRGB(PaintColor()), fg = ColorToRGB(PaintTextColor());
  Perform(LVM_SETBKCOLOR, 0, bg);
  Perform(LVM_SETTEXTBKCOLOR, 0, bg);
  Perform(LVM_SETTEXTCOLOR, 0, fg);
}

void TListView::TranslateTexts(const TTranslate& Tr) {
  TControl::TranslateTexts(Tr);
  // The translated caption replaces the kept one, and its buffer is what the message reads.
  for (int i = 0; i < ColumnCount(); ++i) {
    FColumns[i] = Tr(FColumns[i]);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = FColumns[i].data();
    Perform(LVM_SETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  }
}

LRESULT TListView::CNNotify(NMHDR& N, bool& Handled) {
  switch (N.code) {
    case LVN_GETDISPINFOW: {
      if (!FOwnerData) break;
      // A virtual list's cell: only the rows in view are asked for.
      LVITEMW& it = reinterpret_cast<NMLVDISPINFOW&>(N).item;
      // Copies at most cchTextMax - 1 characters plus the terminator into the window's buffer, so
      // a longer text is cut off.
      if ((it.mask & LVIF_TEXT) && it.pszText && it.cchTextMax > 0)
        lstrcpynW(it.pszText, CellText(it.iItem, it.iSubItem).c_str(), it.cchTextMax);
      // Rows of a virtual list show no image.
      if (it.mask & LVIF_IMAGE) it.iImage = -1;
      Handled = true;
      return 0;
    }
    case NM_CUSTOMDRAW: {
      if (!FGridLines || StyleServices().IsSystem) break;
      auto& cd = reinterpret_cast<NMLVCUSTOMDRAW&>(N);
      Handled = true;
      // The lines must lie over the finished rows, so the first stage asks to be called again
      // after painting and the second call draws them.
      if (cd.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYPOSTPAINT;
      if (cd.nmcd.dwDrawStage == CDDS_POSTPAINT) DrawGridLines(cd.nmcd.hdc);
      return CDRF_DODEFAULT;
    }
    case LVN_COLUMNCLICK:
      if (OnColumnClick) OnColumnClick(this, reinterpret_cast<NMLISTVIEW&>(N).iSubItem);
      Handled = true;
      return 0;
    case LVN_ITEMCHANGED: {
      auto& n = reinterpret_cast<NMLISTVIEW&>(N);
      // Reported only if the selection bit changed: from focused to focused and selected raises
      // the event with true, a mere focus change does not. Index -1 means all rows at once and
      // names no single item, so it is left out.
      if ((n.uChanged & LVIF_STATE) && ((n.uOldState ^ n.uNewState) & LVIS_SELECTED) && OnSelectItem && n.iItem >= 0)
        OnSelectItem(this, reinterpret_cast<TListItem*>(n.lParam), (n.uNewState & LVIS_SELECTED) != 0);
      Handled = true;
      return 0;
    }
  }
  Handled = ViewClickNotify(*this, N);
  return 0;
}

void TListView::CNMeasureItem(MEASUREITEMSTRUCT& M) {
  TMeasureCanvas c;
  c.Font = FFont;
  // The taller of text and image decides: a text height of 16 gives 20, and with images 24 high
  // the row becomes 26.
  int h = c.TextHeight(L"Xy") + 4;
  if (const TImageList* shown = ShownSmallImages()) h = std::max(h, shown->Height() + 2);
  M.itemHeight = static_cast<UINT>(h);
}

void TListView::CNDrawItem(DRAWITEMSTRUCT& D) {
  TCanvas c(D.hDC);
  c.Font = FFont;
  // Paints one row of an owner-drawn list. A handler of OnDrawItem takes over the whole row,
  // background included, and finds the right colours already set in the canvas; without one the
  // cells are drawn as plain text.
  const bool selected = (D.itemState & ODS_SELECTED) != 0;
  const TStyle& st = StyleServices();
  c.BrushColor = selected ? st.Highlight : PaintColor();
  c.Font.Color = selected ? st.HighlightText : PaintTextColor();
  auto* item = reinterpret_cast<TListItem*>(D.itemData);
  TOwnerDrawState state;
  if (selected) state.Include(odSelected);
  if (D.itemState & ODS_FOCUS) state.Include(odFocused);
  if (OnDrawItem && item) {
    OnDrawItem(this, item, c, TRect(D.rcItem), state);
    return;
  }
  c.FillRect(TRect(D.rcItem));
  if (!item) return;
  // Starting at the item's left edge lets the cells follow horizontal scrolling. Each text has a
  // margin of 6 pixels on the left and 2 on the right within its column.
  int x = D.rcItem.left;
  for (int col = 0; col < ColumnCount(); ++col) {
    const int w = ColumnWidth(col);
    const std::wstring t = col == 0 ? item->Caption() : item->SubItem(col - 1);
    DrawTextColored(D.hDC, FFont, c.Font.Color, t, RECT{x + 6, D.rcItem.top, x + w - 2, D.rcItem.bottom},
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    x += w;
  }
}

void TListView::ChangeScale(int M, int D) {
  // M / D is the factor: with 144 / 96 a column of 100 becomes 150 and a resolution of 96 becomes
  // 144. The images follow last, as their size depends on the new resolution.
  for (int i = 0; i < ColumnCount(); ++i) SetColumnWidth(i, MulDiv(ColumnWidth(i), M, D));
  FPixelsPerInch = MulDiv(FPixelsPerInch, M, D);
  ShowSmallImages();
}

// ---- TTreeNode ----

void TTreeNode::SetText(const std::wstring& Value) {
  FText = Value;
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = FItem;
  it.pszText = FText.data();
  FOwner.Perform(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

int TTreeNode::Index() const {
  // A node does not store its place; it is searched among its siblings, or among the roots when it
  // has no parent. The cost grows with the number of siblings.
  const auto& list = FParent ? FParent->FChildren : FOwner.FRoots;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

bool TTreeNode::Expanded() const {
  return (FOwner.Perform(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(FItem), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

void TTreeNode::Expand(bool Recurse) {
  // The node itself opens before its children are visited, so children that an OnExpanding handler
  // adds at this moment are in FChildren when the loop starts.
  FOwner.Perform(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(FItem));
  if (Recurse)
    for (auto& c : FChildren) c->Expand(true);
}

void TTreeNode::Collapse() { FOwner.Perform(TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(FItem)); }

// Shows or hides the expand button whether or not there are child nodes, so that a program can add
// them in OnExpanding.
void TTreeNode::SetHasChildren(bool Value) {
  TVITEMW it{};
  it.mask = TVIF_CHILDREN;
  it.hItem = FItem;
  it.cChildren = Value ? 1 : 0;
  FOwner.Perform(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

bool TTreeNode::Selected() const { return FOwner.Selected() == this; }

TRect TTreeNode::DisplayRect() const {
  // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
  RECT r{};
  std::memcpy(&r, &FItem, sizeof(FItem));
  // TRUE asks for the rectangle of the text alone, not of the whole line.
  FOwner.Perform(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
  return TRect(r);
}

void TTreeNode::DeleteChildren() {
  while (!FChildren.empty()) FOwner.Delete(FChildren.back().get());
}

// ---- TTreeView ----

TTreeView::TTreeView(TControl* AParent) : TControl(AParent) {
  // The labels cannot be edited at first: TVS_EDITLABELS is missing here and is added by
  // SetReadOnly(false).
  CreateWnd(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP | WS_VISIBLE,
            WS_EX_CLIENTEDGE, 121, 97);
  StyleChanged();
}

TTreeView::~TTreeView() {
  // Deleting the items can move the caret and send TVN_SELCHANGED. The flag keeps CNNotify from
  // working on the selection and raising OnChange meanwhile.
  FClearing = true;
  Perform(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

TTreeNode* TTreeView::AddChild(TTreeNode* Parent, const std::wstring& Text, void* Data) {
  // The node joins its parent's list, or the roots for a null parent, and that list owns it.
  // TVI_LAST matches push_back, so window and list hold the siblings in the same order.
  auto& list = Parent ? Parent->FChildren : FRoots;
  list.push_back(std::make_unique<TTreeNode>(*this, Parent));
  TTreeNode* node = list.back().get();
  node->FText = Text;
  node->Data = Data;
  TVINSERTSTRUCTW ins{};
  ins.hParent = Parent ? Parent->FItem : TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM;
  ins.item.pszText = node->FText.data();
  ins.item.lParam = reinterpret_cast<LPARAM>(node);
  node->FItem = reinterpret_cast<HTREEITEM>(Perform(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  return node;
}

void TTreeView::Delete(TTreeNode* Node) {
  if (!Node) return;
  // The order matters: the node and those below it leave the selection first, then the window
  // drops its items, which may move the caret, and at last the object is freed together with its
  // children.
  Forget(Node);
  Perform(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(Node->FItem));
  auto& list = Node->FParent ? Node->FParent->FChildren : FRoots;
  list.erase(std::remove_if(list.begin(), list.end(), [Node](const auto& p) { return p.get() == Node; }), list.end());
}

void TTreeView::Clear() {
  FClearing = true;
  Perform(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  // The nodes are freed after the window's items are gone; selection and anchor hold plain
  // pointers to them and are emptied as well.
  FRoots.clear();
  FSelection.clear();
  FAnchor = nullptr;
  FClearing = false;
}

// Removes the node and its whole subtree from FSelection and FAnchor, where their pointers would
// otherwise outlive them.
void TTreeView::Forget(TTreeNode* Node) {
  for (auto& c : Node->FChildren) Forget(c.get());
  FSelection.erase(std::remove(FSelection.begin(), FSelection.end(), Node), FSelection.end());
  if (FAnchor == Node) FAnchor = nullptr;
}

// Sets the highlight of one node without moving the caret, which is how several nodes can look
// selected in a control that knows just one. FSelection is not touched, so callers have to keep it
// in step.
void TTreeView::Mark(TTreeNode* Node, bool Selected) {
  TVITEMW it{};
  it.mask = TVIF_STATE;
  it.hItem = Node->FItem;
  it.stateMask = TVIS_SELECTED;
  it.state = Selected ? TVIS_SELECTED : 0;
  Perform(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

void TTreeView::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  if (!Value) {
    // Back to single selection: the caret node alone stays picked, and the others lose their
    // highlight.
    TTreeNode* caret = Selected();
    for (TTreeNode* n : FSelection)
      if (n != caret) Mark(n, false);
    FSelection.clear();
    if (caret) FSelection.push_back(caret);
  }
}

bool TTreeView::IsSelected(const TTreeNode* Node) const {
  return std::find(FSelection.begin(), FSelection.end(), Node) != FSelection.end();
}

void TTreeView::ClearSelection() {
  for (TTreeNode* n : FSelection) Mark(n, false);
  FSelection.clear();
}

void TTreeView::Select(TTreeNode* Node, bool AddToSelection) {
  if (!Node) return;
  // A plain selection moves the caret, and the TVN_SELCHANGED that follows fills FSelection and
  // raises OnChange. Adding to the selection leaves the caret alone and raises no event.
  if (!AddToSelection || !FMultiSelect) {
    ClearSelection();
    SetSelected(Node);
  }
  // If Node was the caret already, no notification came and the selection is still empty, so it is
  // added here.
  if (!IsSelected(Node)) FSelection.push_back(Node);
  Mark(Node, true);
  FAnchor = Node;
}

LRESULT TTreeView::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_SETFOCUS && FMultiSelect && !FSelection.empty() && !Selected()) {
    // A tree without caret makes its first visible node the caret when it
    // gets the focus: that is no pick, and the picked nodes stay.
    struct TFocusing {
      bool& Flag;
      explicit TFocusing(bool& F) : Flag(F) { Flag = true; }
      ~TFocusing() { Flag = false; }
    };
    LRESULT r = 0;
    {
      // While the flag is set, CNNotify ignores the caret change. The guard resets it even if an
      // exception passes through.
      const TFocusing focusing(FFocusing);  // OnEnter may raise
      r = TControl::WndProc(Msg, W, L);
    }
    // The control has highlighted its new caret, which is not among the picked nodes, so the
    // highlight is taken off again.
    if (TTreeNode* caret = Selected(); caret && !IsSelected(caret)) Mark(caret, false);
    return r;
  }
  if (Msg == WM_LBUTTONDOWN && !(FMultiSelect && (W & (MK_CONTROL | MK_SHIFT)))) {
    // The control tells of a click (NM_CLICK) before it selects the clicked
    // node: OnClick comes once the default handling has selected it.
    struct TInClick {
      bool& Flag;
      explicit TInClick(bool& F) : Flag(F) { Flag = true; }
      ~TInClick() { Flag = false; }
    };
    // CNNotify just sets FClicked while FInClick is on; the click itself is raised below, when
    // Selected() gives the clicked node. A click with Ctrl or Shift in multi-selection is left to
    // the next branch.
    FClicked = false;
    LRESULT r = 0;
    {
      const TInClick inClick(FInClick);
      r = TControl::WndProc(Msg, W, L);
    }
    if (FClicked) {
      // Reset before Click(), so that a handler that causes further messages does not meet an old
      // click.
      FClicked = false;
      Click();
    }
    return r;
  }
  if (Msg == WM_LBUTTONDOWN && FMultiSelect && (W & (MK_CONTROL | MK_SHIFT))) {
    TVHITTESTINFO hit{};
    // Mouse coordinates are signed and may be negative, so they are widened through short.
    hit.pt = POINT{static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L))};
    TTreeNode* node = NodeOf(reinterpret_cast<HTREEITEM>(Perform(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))));
    if (node && (hit.flags & TVHT_ONITEM)) {
      if (W & MK_SHIFT && FAnchor) {
        // The visible nodes between the anchor and the clicked one.
        TTreeNode* anchor = FAnchor;
        ClearSelection();
        HTREEITEM from = anchor->FItem, to = node->FItem;
        if (node->DisplayRect().Top < anchor->DisplayRect().Top) std::swap(from, to);
        for (HTREEITEM i = from; i; i = reinterpret_cast<HTREEITEM>(Perform(TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(i)))) {
          TTreeNode* n = NodeOf(i);
          FSelection.push_back(n);
          Mark(n, true);
          if (i == to) break;
        }
        FAnchor = anchor;
      } else if (IsSelected(node)) {
        FSelection.erase(std::remove(FSelection.begin(), FSelection.end(), node), FSelection.end());
        Mark(node, false);
        FAnchor = node;
      } else {
        FSelection.push_back(node);
        Mark(node, true);
        FAnchor = node;
      }
      // The default handling is skipped, because it would move the caret to the node and thereby
      // reduce the selection to it. That is why the event and the focus are taken care of here.
      if (OnChange) OnChange(this, node);
      SetFocus();
      return 0;
    }
  }
  return TControl::WndProc(Msg, W, L);
}

// The way from a window item to its node, through the pointer AddChild stored in lParam. Null
// stands for no item, or one the window does not know.
TTreeNode* TTreeView::NodeOf(HTREEITEM Item) const {
  if (!Item) return nullptr;
  TVITEMW it{};
  it.mask = TVIF_PARAM;
  it.hItem = Item;
  if (!Perform(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
  return reinterpret_cast<TTreeNode*>(it.lParam);
}

TTreeNode* TTreeView::Selected() const {
  return NodeOf(reinterpret_cast<HTREEITEM>(Perform(TVM_GETNEXTITEM, TVGN_CARET)));
}

void TTreeView::SetSelected(TTreeNode* Node) {
  // A null Node takes the caret away, so that no node is the current one.
  Perform(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Node ? Node->FItem : nullptr));
}

void TTreeView::AlphaSort(TTreeNode* Node) {
  // Sorts the direct children of Node, or the roots for null; deeper levels keep their order. The
  // node list is sorted besides the window's items because Index() counts in it.
  auto& list = Node ? Node->FChildren : FRoots;
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return AnsiCompareText(a->FText, b->FText) < 0; });
  Perform(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(Node ? Node->FItem : TVI_ROOT));
}

// The window's bit says that labels may be edited, the opposite of the property.
void TTreeView::SetReadOnly(bool Value) { SetStyleBit(TVS_EDITLABELS, !Value); }

void TTreeView::StyleChanged() {
  TControl::StyleChanged();
  Perform(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(PaintColor())));
  Perform(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(PaintTextColor())));
}

LRESULT TTreeView::CNNotify(NMHDR& N, bool& Handled) {
  switch (N.code) {
    case TVN_SELCHANGEDW: {
      // lParam of the new item is its node, or null when the caret is gone.
      auto* node = reinterpret_cast<TTreeNode*>(reinterpret_cast<NMTREEVIEWW&>(N).itemNew.lParam);
      if (!FClearing && !FFocusing) {
        // A caret move selects that node alone.
        for (TTreeNode* n : FSelection)
          if (n != node) Mark(n, false);
        FSelection.clear();
        if (node) FSelection.push_back(node);
        // The new caret is also where the next Shift click starts its range.
        FAnchor = node;
        if (OnChange) OnChange(this, node);
      }
      Handled = true;
      return 0;
    }
    case NM_CUSTOMDRAW: {
      // Under a custom style the selected nodes take its highlight, focused
      // or not (the control itself would draw them in system colours).
      // Under the system style a tree without the focus would mark them in
      // the button face, barely apart from the window colour: they take the
      // system's colours of an inactive selection.
      Handled = true;
      const bool custom = !StyleServices().IsSystem;
      // The control's own colours serve under the system style while the tree has the focus.
      if (!custom && GetFocus() == FHandle) return CDRF_DODEFAULT;
      auto& cd = reinterpret_cast<NMTVCUSTOMDRAW&>(N);
      // Item by item calls come only if asked for at the start of the painting.
      if (cd.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (cd.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const auto item = static_cast<WPARAM>(cd.nmcd.dwItemSpec);
        // The state is read from the item itself, so nodes highlighted by Mark count as selected
        // like the caret.
        const bool selected = (Perform(TVM_GETITEMSTATE, item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
        const TStyle& style = StyleServices();
        if (custom) {
          cd.clrTextBk = ColorToRGB(selected ? style.Highlight : PaintColor());
          cd.clrText = ColorToRGB(selected ? style.HighlightText : PaintTextColor());
        } else if (selected) {
          cd.clrTextBk = InactiveSelectionColor(ColorToRGB(PaintColor()));
          cd.clrText = GetSysColor(COLOR_INACTIVECAPTIONTEXT);
          // InactiveSelectionColor may have fallen back to the highlight; the text then needs the
          // colour that goes with it.
          if (cd.clrTextBk == GetSysColor(COLOR_HIGHLIGHT)) cd.clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
      }
      return CDRF_DODEFAULT;
    }
    case TVN_ITEMEXPANDINGW: {
      auto& n = reinterpret_cast<NMTREEVIEWW&>(N);
      bool allow = true;
      if (n.action == TVE_EXPAND && OnExpanding) OnExpanding(this, reinterpret_cast<TTreeNode*>(n.itemNew.lParam), allow);
      Handled = true;
      // TRUE forbids the expansion, so the answer is the reverse of allow. Collapsing is not asked
      // about.
      return allow ? FALSE : TRUE;
    }
  }
  // Held back until WndProc has finished the button press; see there.
  if (N.code == NM_CLICK && FInClick) {
    FClicked = true;
    Handled = true;
    return 0;
  }
  Handled = ViewClickNotify(*this, N);
  return 0;
}

// ---- TTabSheet and TPageControl ----

TTabSheet::TTabSheet(TPageControl* APageControl) : TCustomContainer(APageControl), FPageControl(APageControl) {
  // The page enters FPages first, since UpdateTabs, SetActivePage and PlacePages all walk that
  // list. The first page of a control becomes its active one.
  FPageControl->FPages.push_back(this);
  FPageControl->UpdateTabs();
  if (!FPageControl->FActive) FPageControl->SetActivePage(this);
  FPageControl->PlacePages();
}

void TTabSheet::SetCaption(const std::wstring& Value) {
  TControl::SetCaption(Value);
  FPageControl->UpdateTabs();
}

void TTabSheet::SetTabVisible(bool Value) {
  // The active page does not change: if it loses its tab, no tab is selected.
  FTabVisible = Value;
  FPageControl->UpdateTabs();
}

void TTabSheet::BuildOnShow(std::function<void()> Make, std::function<void()> Built) {
  FMake = std::move(Make);
  FBuilt = std::move(Built);
  // The page on show has to be filled now; the others wait until SetActivePage calls Build.
  if (FPageControl->ActivePage() == this) Build();
}

void TTabSheet::Build() {
  if (!FMake) return;
  // Both functions are taken out of the members before they run, so a call of Build from inside
  // them finds nothing to do and the page is built once.
  const auto make = std::exchange(FMake, nullptr);
  const auto built = std::exchange(FBuilt, nullptr);
  TForm* form = ParentForm();
  if (form)
    form->MakeLateControls(*this, make);
  else
    make();
  // Built is called only if the form has finished its construction by now.
  if (built && form && form->Constructed()) built();
}

int TTabSheet::PageIndex() const {
  // Counts the pages with hidden tabs as well, so this can differ from the number of the tab in
  // the window.
  const auto& p = FPageControl->FPages;
  return static_cast<int>(std::find(p.begin(), p.end(), this) - p.begin());
}

TPageControl::TPageControl(TControl* AParent) : TControl(AParent) {
  // WS_EX_CONTROLPARENT lets the Tab key reach the controls inside the pages. TCS_OWNERDRAWFIXED
  // sends the tabs to CNDrawItem.
  CreateWnd(WC_TABCONTROLW, TCS_OWNERDRAWFIXED | WS_TABSTOP | WS_CLIPCHILDREN | WS_VISIBLE, WS_EX_CONTROLPARENT, 289, 193);
}

void TPageControl::UpdateTabs() {
  // Rebuilds all tabs from FPages. FTabs lists the pages with a visible tab in the window's order:
  // of pages A, B, C with B hidden, tab 1 is C. The window's tab numbers therefore have to be
  // looked up in FTabs and not in FPages.
  Perform(TCM_DELETEALLITEMS);
  FTabs.clear();
  for (TTabSheet* p : FPages) {
    if (!p->TabVisible()) continue;
    std::wstring text = p->Caption();
    TCITEMW it{};
    it.mask = TCIF_TEXT;
    it.pszText = text.data();
    Perform(TCM_INSERTITEMW, FTabs.size(), reinterpret_cast<LPARAM>(&it));
    FTabs.push_back(p);
  }
  auto at = std::find(FTabs.begin(), FTabs.end(), FActive);
  Perform(TCM_SETCURSEL, at == FTabs.end() ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(at - FTabs.begin()));
  PlacePages();
}

void TPageControl::SetActivePage(TTabSheet* Page) {
  // The page is built before it is shown, so its controls appear together with it. Setting the
  // page from code raises neither OnChanging nor OnChange, as TCM_SETCURSEL sends no
  // notifications.
  if (Page) Page->Build();
  FActive = Page;
  for (TTabSheet* p : FPages) p->SetVisible(p == Page);
  auto at = std::find(FTabs.begin(), FTabs.end(), Page);
  Perform(TCM_SETCURSEL, at == FTabs.end() ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(at - FTabs.begin()));
}

int TPageControl::ActivePageIndex() const { return FActive ? FActive->PageIndex() : -1; }

void TPageControl::SelectNextPage(bool Forward) {
  const int n = static_cast<int>(FTabs.size());
  if (n == 0) return;
  const auto at = std::find(FTabs.begin(), FTabs.end(), FActive);
  // Goes round at the ends: with 3 tabs, back from 0 is (0 + 2) % 3 = 2. If the active page has no
  // tab, the start is chosen so that forward gives the first tab and backward the last.
  const int from = at == FTabs.end() ? (Forward ? n - 1 : 0) : static_cast<int>(at - FTabs.begin());
  TTabSheet* next = FTabs[(from + (Forward ? 1 : n - 1)) % n];
  if (next == FActive) return;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return;
  // Asked before the change, because the old page is hidden by it and cannot keep the focus. The
  // tab control then takes the focus over.
  const bool focusInPage = FActive && IsChild(FActive->Handle(), GetFocus());
  SetActivePage(next);
  if (focusInPage) SetFocus();
  if (OnChange) OnChange(this);
}

void TPageControl::PlacePages() {
  RECT r;
  GetClientRect(FHandle, &r);
  // Without tabs there is no tab strip to leave room for, and the pages fill the client area.
  // Hidden pages are placed too, so they fit when they are shown.
  if (!FTabs.empty()) {
    Perform(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  }
  for (TTabSheet* p : FPages) SetWindowPos(p->Handle(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                           SWP_NOZORDER | SWP_NOACTIVATE);
}

void TPageControl::ScaleBy(int M, int D) {
  TControl::ScaleBy(M, D);
  PlacePages();
}

LRESULT TPageControl::CNNotify(NMHDR& N, bool& Handled) {
  if (N.code == TCN_SELCHANGING) {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    Handled = true;
    // TRUE keeps the present tab.
    return allow ? FALSE : TRUE;
  }
  if (N.code == TCN_SELCHANGE) {
    // The window has already moved to the new tab; the page has to follow before OnChange is
    // raised.
    int i = static_cast<int>(Perform(TCM_GETCURSEL));
    if (i >= 0 && i < static_cast<int>(FTabs.size())) SetActivePage(FTabs[i]);
    if (OnChange) OnChange(this);
    Handled = true;
  }
  return 0;
}

void TPageControl::PaintStyled(HDC DC) {
  const TStyle& st = StyleServices();
  RECT client{};
  GetClientRect(FHandle, &client);
  TCanvas c(DC);
  c.BrushColor = Parent() ? Parent()->PaintColor() : PaintColor();
  c.FillRect(TRect(client));
  if (FTabs.empty()) return;
  // The page's frame: one line in the border colour around the pages.
  RECT page = client;
  Perform(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  // The frame lies 2 pixels outside the pages, which cover the area within it.
  TRect frame(page.left - 2, page.top - 2, page.right + 2, page.bottom + 2);
  c.BrushColor = PaintColor();
  c.FillRect(frame);
  c.PenColor = st.Color(scBorder);
  c.FrameRect(frame);
  // The tabs: framed the same way, the active one larger and open to its page.
  const int active = static_cast<int>(Perform(TCM_GETCURSEL));
  for (int i = 0; i < static_cast<int>(FTabs.size()); ++i) {
    RECT r{};
    if (!Perform(TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r))) continue;
    const bool selected = i == active;
    // The active tab grows by 2 pixels to the left, right and top, and reaches down over the
    // frame's upper line.
    if (selected) {
      InflateRect(&r, 2, 0);
      r.top -= 2;
      r.bottom = frame.Top + 1;
    }
    c.BrushColor = st.Color(scBorder);
    // The tab is filled in the border colour, then its inside is painted one pixel smaller at the
    // left, top and right, which leaves a thin edge. With the frame's top at 24, the active tab's
    // edges end at 24 while its inside goes on to 25: that covers the frame's line and opens the
    // tab to its page.
    c.FillRect(TRect(r.left, r.top, r.right, selected ? frame.Top : r.bottom));
    // The drawing of a tab is shared with the system style: CNDrawItem gets the same structure
    // Windows would send.
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_TAB;
    d.itemID = static_cast<UINT>(i);
    d.itemState = selected ? ODS_SELECTED : 0;
    d.hwndItem = FHandle;
    d.hDC = DC;
    d.rcItem = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom};
    CNDrawItem(d);
    if (selected && GetFocus() == FHandle) {
      RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
      DrawFocusRect(DC, &focus);
    }
  }
}

LRESULT TPageControl::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_ERASEBKGND) return EraseBackground(FHandle, W, Parent() ? Parent()->PaintColor() : PaintColor());
  if ((Msg == WM_PAINT || Msg == WM_PRINTCLIENT) && !StyleServices().IsSystem) {
    // The classic drawing edges tabs and pages in light system greys.
    if (Msg == WM_PAINT && !W) {
      PAINTSTRUCT ps{};
      const HDC dc = BeginPaint(FHandle, &ps);
      PaintStyled(dc);
      EndPaint(FHandle, &ps);
    } else {
      PaintStyled(reinterpret_cast<HDC>(W));
    }
    return 0;
  }
  LRESULT r = TControl::WndProc(Msg, W, L);
  // After the base class has handled a new size or font, the height of the tabs may differ and the
  // pages are placed again.
  if (Msg == WM_SIZE || Msg == WM_SETFONT) PlacePages();
  return r;
}

void TPageControl::CNDrawItem(DRAWITEMSTRUCT& D) {
  const int i = static_cast<int>(D.itemID);
  TCanvas c(D.hDC);
  // The number is checked before it is used, so a tab unknown to FTabs gets a background without
  // text.
  const bool active = i >= 0 && i < static_cast<int>(FTabs.size()) && FTabs[i] == FActive;
  c.BrushColor = active ? PaintColor() : StyleServices().Color(scButtonNormal);
  c.FillRect(TRect(D.rcItem));
  if (i >= 0 && i < static_cast<int>(FTabs.size()))
    DrawTextColored(D.hDC, FFont, PaintTextColor(), FTabs[i]->Caption(), D.rcItem, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// ---- TStatusBar ----

TStatusBar::TStatusBar(TControl* AParent) : TControl(AParent) {
  CreateWnd(STATUSCLASSNAMEW, SBARS_SIZEGRIP | WS_VISIBLE, 0, 200, 19);
  SetAlign(alBottom);
}

int TStatusBar::AddPanel(int Width) {
  FWidths.push_back(Width);
  FTexts.emplace_back();
  UpdateParts();
  return static_cast<int>(FTexts.size()) - 1;
}

void TStatusBar::UpdateParts() {
  // The message wants right edges, not widths, and -1 lets the last panel run to the end of the
  // bar: widths 50, 80 and 100 give 50, 130 and -1. Without panels the bar switches to its simple
  // mode.
  std::vector<int> edges;
  int x = 0;
  for (size_t i = 0; i < FWidths.size(); ++i) {
    x += FWidths[i];
    edges.push_back(i + 1 == FWidths.size() ? -1 : x);
  }
  Perform(SB_SIMPLE, FWidths.empty() ? TRUE : FALSE);
  if (!edges.empty()) Perform(SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  // Owner-drawn parts hand over a number instead of a text. It comes back as itemData in
  // CNDrawItem, which looks the text up in FTexts.
  for (size_t i = 0; i < FTexts.size(); ++i) Perform(SB_SETTEXTW, i | SBT_OWNERDRAW, static_cast<LPARAM>(i));
}

void TStatusBar::SetPanelText(int I, const std::wstring& Value) {
  // Setting a panel repaints it at once: the same text again is skipped.
  if (FTexts.at(I) == Value) return;
  FTexts.at(I) = Value;
  // An index without a panel does not get this far, since at() above raises std::out_of_range.
  Perform(SB_SETTEXTW, static_cast<WPARAM>(I) | SBT_OWNERDRAW, I);
}

void TStatusBar::SetSimpleText(const std::wstring& Value) {
  // The simple text shares entry 0 of FTexts with the first panel, so setting it replaces that
  // panel's text.
  if (FTexts.empty()) {
    FTexts.push_back(Value);
  } else {
    FTexts[0] = Value;
  }
  Perform(SB_SETTEXTW, SB_SIMPLEID | SBT_OWNERDRAW, 0);
  Invalidate();
}

void TStatusBar::CNDrawItem(DRAWITEMSTRUCT& D) {
  const size_t i = static_cast<size_t>(D.itemData);
  TCanvas c(D.hDC);
  c.BrushColor = PaintColor();
  c.FillRect(TRect(D.rcItem));
  if (i < FTexts.size())
    DrawTextColored(D.hDC, FFont, PaintTextColor(), FTexts[i], RECT{D.rcItem.left + 2, D.rcItem.top, D.rcItem.right, D.rcItem.bottom},
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

LRESULT TStatusBar::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_ERASEBKGND) return EraseBackground(FHandle, W, PaintColor());
  return TControl::WndProc(Msg, W, L);
}

void TStatusBar::ChangeScale(int M, int D) {
  // The stored widths are scaled, not the edges, so 50 and 80 at 3 / 2 become 75 and 120 with
  // edges at 75 and 195 if another panel follows.
  for (int& w : FWidths) w = MulDiv(w, M, D);
  UpdateParts();
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(TControl* AParent) : TControl(AParent) {
  CreateWnd(PROGRESS_CLASSW, WS_VISIBLE, 0, 150, 17);
  StyleChanged();
}

// The flag picks the end of the range to return: TRUE the lower, FALSE the upper.
int TProgressBar::Min() const { return static_cast<int>(Perform(PBM_GETRANGE, TRUE)); }
int TProgressBar::Max() const { return static_cast<int>(Perform(PBM_GETRANGE, FALSE)); }
void TProgressBar::SetRange(int AMin, int AMax) { Perform(PBM_SETRANGE32, static_cast<WPARAM>(AMin), AMax); }
int TProgressBar::Position() const { return static_cast<int>(Perform(PBM_GETPOS)); }
void TProgressBar::SetPosition(int Value) { Perform(PBM_SETPOS, static_cast<WPARAM>(Value)); }

void TProgressBar::StyleChanged() {
  TControl::StyleChanged();
  const TStyle& st = StyleServices();
  // CLR_DEFAULT gives the colours back to the system after a custom style.
  Perform(PBM_SETBKCOLOR, 0, st.IsSystem ? CLR_DEFAULT : ColorToRGB(st.Color(scEdit)));
  Perform(PBM_SETBARCOLOR, 0, st.IsSystem ? CLR_DEFAULT : ColorToRGB(st.Highlight));
}

// ---- TUpDown ----

TUpDown::TUpDown(TControl* AParent) : TControl(AParent) {
  CreateWnd(UPDOWN_CLASSW, UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | WS_VISIBLE, 0, 17, 21);
  // Without this the control runs from 100 down to 0, and its up arrow would lower the value.
  SetRange(0, 100);
}

int TUpDown::Min() const {
  int lo = 0, hi = 0;
  Perform(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  return lo;
}

int TUpDown::Max() const {
  int lo = 0, hi = 0;
  Perform(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  return hi;
}

void TUpDown::SetRange(int AMin, int AMax) { Perform(UDM_SETRANGE32, static_cast<WPARAM>(AMin), AMax); }
int TUpDown::Position() const { return static_cast<int>(Perform(UDM_GETPOS32)); }
void TUpDown::SetPosition(int Value) { Perform(UDM_SETPOS32, 0, Value); }

void TUpDown::SetIncrement(int Value) {
  FIncrement = Value;
  // One entry, in force from second 0: the step does not speed up while the button is held. The
  // window gets at least 1, even if FIncrement holds less.
  UDACCEL a{0, static_cast<UINT>(std::max(Value, 1))};
  Perform(UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&a));
}

void TUpDown::SetAssociate(TEdit* Edit) {
  FAssociate = Edit;
  // Read before the buddy changes, because the control takes its position from the buddy's text.
  // Setting it again afterwards writes the number into the new edit.
  const int pos = Position();
  Perform(UDM_SETBUDDY, reinterpret_cast<WPARAM>(Edit ? Edit->Handle() : nullptr));
  SetPosition(pos);
}

LRESULT TUpDown::CNNotify(NMHDR& N, bool& Handled) {
  if (N.code == UDN_DELTAPOS) {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    Handled = true;
    // TRUE refuses the change of position.
    return allow ? FALSE : TRUE;
  }
  return 0;
}

void TUpDown::CNScroll(UINT Msg, WPARAM W) {
  // The control reports a new position with this code and the release of the button with another,
  // which must not count as a second click.
  if (LOWORD(W) == SB_THUMBPOSITION) Click();
}

// ---- TDateTimePicker ----

TDateTimePicker::TDateTimePicker(TControl* AParent, TDateTimeKind AKind) : TControl(AParent), FKind(AKind) {
  CreateWnd(DATETIMEPICK_CLASSW, (AKind == dtkTime ? DTS_TIMEFORMAT | DTS_UPDOWN : DTS_SHORTDATEFORMAT) | WS_TABSTOP | WS_VISIBLE,
            0, 186, 21);
  RestyleChildren();
}

// Hooks the windows the picker has made inside itself, such as the up-down of a time picker. It
// has to run again whenever the picker's window is created anew.
void TDateTimePicker::RestyleChildren() {
  EnumChildWindows(
      Handle(),
      [](HWND Child, LPARAM Self) {
        SetWindowSubclass(Child, &StyledChildProc, kStyledChildSubclassId, static_cast<DWORD_PTR>(Self));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(static_cast<TControl*>(this)));
}

LRESULT TDateTimePicker::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  LRESULT result = 0;
  // Tried before the base class, as a custom style replaces the control's painting altogether;
  // messages it does not take go the usual way.
  if (StyledPaint(Handle(), Msg, W, PaintColor(), PaintTextColor(),
                  [this](UINT M, WPARAM A, LPARAM B) { return DefaultHandler(M, A, B); }, result))
    return result;
  return TControl::WndProc(Msg, W, L);
}

TDateTime TDateTimePicker::DateTime() const {
  SYSTEMTIME st{};
  Perform(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
  return SystemTimeToDateTime(st);
}

void TDateTimePicker::SetDateTime(TDateTime Value) {
  SYSTEMTIME st = DateTimeToSystemTime(Value);
  Perform(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

void TDateTimePicker::SetKind(TDateTimeKind Value) {
  if (Value == FKind) return;
  // The window is replaced below and its value goes with it, so the value is saved here and set
  // again at the end.
  const TDateTime value = DateTime();
  const DWORD kindBits = DTS_TIMEFORMAT | DTS_UPDOWN | DTS_LONGDATEFORMAT | DTS_SHORTDATECENTURYFORMAT;
  // The bits of the old kind are cleared as a group, since the time format and the date formats
  // exclude each other; the other styles carry over to the new window.
  DWORD style = WindowStyle() & ~kindBits;
  style |= Value == dtkTime ? DTS_TIMEFORMAT | DTS_UPDOWN : DTS_SHORTDATEFORMAT;
  FKind = Value;
  RecreateWnd(style, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
  // The new window has new children, which are not subclassed yet.
  RestyleChildren();
  SetDateTime(value);
}

void TDateTimePicker::SetFormat(const std::wstring& Value) {
  // An empty format passes null, which returns the control to the format of its style.
  Perform(DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(Value.empty() ? nullptr : Value.c_str()));
}

void TDateTimePicker::StyleCalendar() {
  // The calendar window exists only while it is dropped down, so this runs at each DTN_DROPDOWN.
  const HWND calendar = reinterpret_cast<HWND>(Perform(DTM_GETMONTHCAL));
  if (!calendar) return;
  // The calendar takes its colours from its own settings, not from
  // WM_CTLCOLOR*: the style's under a custom style, else the system's
  // (which a calendar kept from an earlier drop-down may have lost).
  const TStyle& st = StyleServices();
  // The theme is switched off before the colours are set, because a themed calendar ignores them.
  const bool custom = !st.IsSystem;
  if (custom)
    SetWindowTheme(calendar, L"", L"");
  else
    SetWindowTheme(calendar, nullptr, nullptr);
  auto colour = [custom](TColor Styled, int System) { return custom ? ColorToRGB(Styled) : GetSysColor(System); };
  const std::pair<int, COLORREF> colours[] = {
      {MCSC_BACKGROUND, colour(st.Color(scEdit), COLOR_WINDOW)},
      {MCSC_MONTHBK, colour(st.Color(scEdit), COLOR_WINDOW)},
      {MCSC_TEXT, colour(st.FontColor(sfEditBoxTextNormal), COLOR_WINDOWTEXT)},
      {MCSC_TITLEBK, colour(st.Highlight, COLOR_ACTIVECAPTION)},
      {MCSC_TITLETEXT, colour(st.HighlightText, COLOR_WINDOW)},
      {MCSC_TRAILINGTEXT, colour(st.FontColor(sfWindowTextDisabled), COLOR_GRAYTEXT)},
  };
  for (const auto& [part, rgb] : colours) SendMessageW(calendar, MCM_SETCOLOR, static_cast<WPARAM>(part), rgb);
}

LRESULT TDateTimePicker::CNNotify(NMHDR& N, bool& Handled) {
  if (N.code == DTN_DROPDOWN) {
    StyleCalendar();
    Handled = true;
    return 0;
  }
  if (N.code == DTN_DATETIMECHANGE) {
    // The new value can be read with DateTime() at this point.
    if (OnChange) OnChange(this);
    Handled = true;
  }
  return 0;
}
