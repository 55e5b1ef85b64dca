/*
 * Moves history lists between combo boxes and INI sections, working on string-list copies of the
 * items; loading and adding put the result back through ShowHistory.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/ListUtils.h"
#include "platform/forms/StdCtrls.h"

namespace {

// Item 0 selected; a drop-down list only when there is something to choose.
void ShowHistory(TComboBox& Combo, const TStringList& List) {
  Combo.Items.Assign(List);
  if (List.Count() > 0) Combo.SetItemIndex(0);
  // A single entry is already visible as the selected text, so only a second one brings the
  // drop-down.
  Combo.SetStyle(List.Count() > 1 ? csDropDown : csSimple);
}

}  // namespace

void LoadHistoryCombo(const std::wstring& FileName, const std::wstring& Section, TComboBox& Combo,
                      int Count, bool Convert) {
  TStringList list = Combo.Items.ToStringList();
  // The list goes in holding the combo's present items. A negative Count stands for the drop-down
  // count, for example 15.
  LoadHistoryListFile(FileName, Section, L"", Convert, Count < 0 ? Combo.DropDownCount() : Count, list);
  ShowHistory(Combo, list);
}

void SaveHistoryCombo(const std::wstring& FileName, const std::wstring& Section, bool Erase,
                      TComboBox& Combo, int Count, bool Convert) {
  SaveHistoryListFile(FileName, Section, L"", Convert, Count < 0 ? Combo.DropDownCount() : Count,
                      Combo.Items.ToStringList(), Erase);
}

void AddToHistoryCombo(TComboBox& Combo, const std::wstring& Text) {
  TStringList list = Combo.Items.ToStringList();
  AddToHistory(list, Text, Combo.DropDownCount());
  ShowHistory(Combo, list);
}
