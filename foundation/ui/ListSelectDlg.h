// TListSelectDialog: a borderless pop-up list that closes as soon as it
// loses activation, and with Esc. A click on an item calls OnSelect with the item's
// object (an integer) and closes the list. The text viewer chooses its code
// page with it; the watchdog shows a list of its own.
//
// Not a suite dialog: no translation, no picture scaling, no F11 key; it is
// only fitted into the work area when shown.
#pragma once
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include <functional>
#include <string>

using TOnSelect = std::function<void(int Value)>;

class TListSelectDialog : public TForm {
 public:
  TListSelectDialog();

  void Clear();
  // Copies the items with their objects; selects AIndex when >= 0.
  void Assign(const TStringList& AItems, int AIndex);
  // Adds Prefix + each item (objects kept).
  void AddList(const TStringList& AItems, const std::wstring& Prefix);
  // Adds an item whose object is its own index.
  void Add(const std::wstring& AItem);
  void AddItem(const std::wstring& AItem, int AIndex);
  std::wstring GetItem(int Index) const;
  // Shows the list modeless at APos; AHeight (0: none) limits its height.
  // Nothing happens for an empty list.
  void ShowList(TPoint APos, int AHeight);

  TColor BakColor() const { return lbSelect->Color(); }
  void SetBakColor(TColor Value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  // The minimum client width of the list (it stands in for the form's width).
  int Width() const { return FWidth; }
  void SetWidth(int Value) { FWidth = Value; }
  TOnSelect OnSelect;

  // Clicks the item at Index as the user would.
  void ClickItem(int Index);

  TListBox* lbSelect;

 protected:
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;

 private:
  void DrawItem(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);
  void ListClick(TObject* Sender);

  int FWidth = 0;
  bool FSorted = true;
};

// Item height of the list at 96 dpi.
constexpr int ListSelectItemHeight = 17;
