// Sorted lists of names for the watchdog: pending files, extensions and
// sub-folders. A name is found by binary search without regard to case,
// and adding one that is present adds nothing.
#pragma once
#include "platform/rtl/StringList.h"
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TMatchList : public TStringList {
 public:
  TMatchList() {
    SetSorted(true);
    SetDuplicates(dupIgnore);
  }

  bool Contains(std::wstring_view S) const {
    int index;
    return Find(S, index);
  }
  // Adds S; false when it was present already.
  bool AddNew(const std::wstring& S) {
    const int before = Count();
    Add(S);
    return Count() > before;
  }
  // Adds many names at once: one sort for all of them rather than a search
  // for each (names in order, as the settings file stores them, cost one
  // compare each); duplicates and names present go. The count added.
  int AddMany(std::vector<std::wstring> Names) {
    const int before = Count();
    SetSorted(false);
    Append(std::move(Names));
    SortUnique();
    return Count() - before;
  }
  // Deletes S; false when it was not there.
  bool Remove(std::wstring_view S) {
    int index;
    if (!Find(S, index)) return false;
    Delete(index);
    return true;
  }
};
