// A drop-down list whose items carry check marks, and a group box whose
// caption is a check box.
//
// TCheckComboBox: items are "long name|short name" ("Monday|Mo"; without
// "|" the whole text is both), the check state of each sits in its object
// slot (1 checked, 0 not). The closed control shows the short names of the
// checked items (or a fixed caption), its hint their long names. In the
// dropped-down list a click toggles the item under the mouse and leaves the
// list open, Space toggles the highlighted one. With DefaultIndex set, the
// list closed with nothing checked checks that item.
//
// TCheckGroupBox enables the controls inside it exactly while its check box
// is checked.
#pragma once
#include "platform/forms/OwnerDrawCombo.h"
#include "platform/forms/StdCtrls.h"

#include <bitset>
#include <cstdint>
#include <string>

// Item indexes 0 to 255.
using TSelected = std::bitset<256>;

class TCheckComboBox : public TOwnerDrawCombo {
 public:
  explicit TCheckComboBox(TControl* AParent);

  // Ignored outside the items; fires OnCheckClick.
  void SetChecked(int nIndex, bool checked);
  bool IsChecked(int nIndex) const;
  // Adds an item with that state; returns its index.
  int AddChecked(const std::wstring& value, bool checked);
  // Every item, without OnCheckClick.
  void CheckAll(bool checked);
  std::wstring GetLongString(int AIndex) const;
  std::wstring GetShortString(int AIndex) const;
  int CheckedCount();
  // Bit i for item i of the first 32 items; later items are left out.
  uint32_t Selected();
  void SetSelected(uint32_t Value);
  // The checked items among the first 256; setting fires no OnCheckClick.
  TSelected SelectedIndexes() const;
  void SetSelectedIndexes(const TSelected& Value);
  // Makes the list window be subclassed again (after the window was made anew).
  void Init() { ForgetList(); }

  // The closed box shows the checked short names.
  bool ShowsChosenItem() const override { return false; }
  // Shown instead of the checked short names when not empty.
  std::wstring Caption() const override { return FFixedText; }
  void SetCaption(const std::wstring& Value) override;
  const std::wstring& HintPrefix() const { return FHintPrefix; }
  void SetHintPrefix(const std::wstring& Value);
  int DefaultIndex() const { return FDefaultIndex; }
  void SetDefaultIndex(int Value);
  TColor ColorFocus() const { return FColorFocus; }
  void SetColorFocus(TColor Value);
  TColor ColorNotFocus() const { return FColorNotFocus; }
  void SetColorNotFocus(TColor Value);
  // The text the closed control shows.
  std::wstring DisplayText();

  TNotifyEvent OnCheckClick;

 protected:
  LRESULT ListWndProc(UINT Msg, WPARAM W, LPARAM L) override;
  void CNCommand(WORD Code) override;
  void CNDrawItem(DRAWITEMSTRUCT& D) override;

 private:
  void Changed();
  void CalcText();
  void RedrawList();
  void StoreChecked(int Index, bool Checked);

  TColor FColorFocus = RGB(0xA6, 0xCA, 0xF0);
  TColor FColorNotFocus = clInfoBk;
  int FCheckWidth, FCheckHeight;
  int FDefaultIndex = -1;
  int FCheckedCount = 0;
  std::wstring FFixedText;
  std::wstring FHintPrefix;
  std::wstring sHint;
  bool bCalcText = true;
};

class TCheckGroupBox : public TGroupBox {
 public:
  explicit TCheckGroupBox(TControl* AParent);

  bool Checked() const { return FChecked; }
  // Enables or disables the controls inside.
  void SetChecked(bool Value);
  std::wstring Caption() const override;
  void SetCaption(const std::wstring& Value) override;
  // The box's own text is a placeholder; its check box carries the caption.
  bool TranslatesCaption() const override { return false; }
  // Applies the check state to the controls made after the box.
  void Loaded() override;

  TCheckBox* CheckBox;
  TNotifyEvent OnCheckClick;

 protected:
  void Paint(TCanvas& Canvas) override;

 private:
  void CheckClick(TObject* Sender);
  // Enables the children by the state; the check box takes the box's hint.
  void ApplyChecked();
  bool FChecked = false;
  int FCheckWidth, FCheckHeight;
  int CbIndent;
};
