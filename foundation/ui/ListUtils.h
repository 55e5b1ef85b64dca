// History lists of combo boxes, kept in INI sections (the lists
// themselves: foundation/HistoryLists.h), and the objects of string lists.
#pragma once
#include "foundation/HistoryLists.h"
#include <string>

class TComboBox;

// The combo's items from the section (keys History0, ...; Count below 0:
// the combo's drop-down count); item 0 is selected when there is one, and
// the combo drops down when it has more than one item.
void LoadHistoryCombo(const std::wstring& FileName, const std::wstring& Section, TComboBox& Combo,
                      int Count, bool Convert);
// The combo's items into the section of a settings file (Count below 0: the
// combo's drop-down count).
void SaveHistoryCombo(const std::wstring& FileName, const std::wstring& Section, bool Erase,
                      TComboBox& Combo, int Count, bool Convert);
// AddToHistory on the combo's items, at most its drop-down count; selects
// item 0 and sets the style as LoadHistoryCombo does.
void AddToHistoryCombo(TComboBox& Combo, const std::wstring& Text);

// Deletes the objects of List as T and clears the references; a failure
// while deleting one is ignored.
template <class T>
void FreeListObjects(TStringList& List) {
  for (int i = 0; i < List.Count(); ++i) {
    if (T* object = static_cast<T*>(List.Objects(i))) {
      try {
        delete object;
      } catch (...) {
      }
      List.SetObjects(i, nullptr);
    }
  }
}
