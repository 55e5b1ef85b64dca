// THistoryList: a most-recent-first list of texts (with optional objects)
// kept in INI sections under the keys History0, History1, ...; duplicates
// are found ignoring case. A second string list (StrList) can mirror the
// entries after its own items.
//
// The entries can also show as items of a menu (Menu), after the menu's own
// items and a separator, captioned with their hexadecimal number (1 .. f,
// 10 ...); a second menu (Menu2) mirrors those items. THistoryCombo is a
// combo box whose items are such a list.
#pragma once
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include <functional>
#include <memory>
#include <string>

using TListMenuEvent = std::function<void(TObject* Sender, const std::wstring& MenuText)>;
using TListMenuEventIndex = std::function<void(TObject* Sender, int Index)>;

class THistoryList : public TStringList {
 public:
  THistoryList() = default;
  // Takes its items out of the menus.
  ~THistoryList() override;
  THistoryList(const THistoryList&) = delete;
  THistoryList& operator=(const THistoryList&) = delete;

  int MaxLen() const { return FMaxLen; }
  // Accepts 1 to 100 (other values are ignored); entries beyond it are deleted.
  void SetMaxLen(int Value);

  TStringList* StrList() const { return FStrList; }
  // Removes the mirrored entries from the previous list and appends the
  // entries to the new one (nullptr: no mirror).
  void SetStrList(TStringList* Value);

  // s goes to the top (an entry equal to it is removed first); the last
  // entries go beyond MaxLen. Nothing for an empty s.
  void AddString(const std::wstring& s);
  void AddStringObject(const std::wstring& s, void* AObject);
  void RemString(const std::wstring& s);
  // Removes the menu items and the mirrored entries, then empties the list.
  void ClearAll();
  // Checks the menu item of the entry equal to s; False when there is none.
  bool SelectMenuItem(const std::wstring& s);

  TMenuItem* Menu() const { return FMenu; }
  // Takes the entry items out of the previous menu and adds them to Value
  // (after its own items and, when it has any, a separator).
  void SetMenu(TMenuItem* Value);
  TMenuItem* Menu2() const { return FMenu2; }
  void SetMenu2(TMenuItem* Value);
  // False doubles every "&" of the captions, so that it shows.
  bool ShowHotKeys() const { return FShowHotKeys; }
  void SetShowHotKeys(bool Value);
  // Radio items; the checked entry stays checked across rebuilds.
  bool RadioMenu() const { return FRadioMenu; }
  void SetRadioMenu(bool Value);

  // Called with Menu and the entry when an entry item is clicked; the index
  // event only when the text event is not set.
  TListMenuEvent OnAutoItemClick;
  TListMenuEventIndex OnAutoItemClickIndex;
  std::function<void(TObject* Sender, TCanvas& Canvas, const TRect& Rect, bool Selected)> OnAutoDrawItem;
  std::function<void(TObject* Sender, TCanvas& Canvas, int& Width, int& Height)> OnAutoMeasureItem;
  // The first MaxLen texts of AList become the entries.
  void AssignList(const TStringList& AList);

  // Reads History0 .. History<MaxLen-1>; "?" stands for a single blank,
  // empty and missing values are skipped.
  void LoadFromIni(const TCustomIniFile& IniFile, const std::wstring& IniSection);
  void LoadFromIni(const std::wstring& IniName, const std::wstring& IniSection);
  // Writes every entry; a single blank is stored (and kept) as "?".
  void SaveToIni(TCustomIniFile& IniFile, const std::wstring& IniSection, bool Erase);
  // The same into the named file, written in the encoding it was read in
  // (UpdateFileInItsEncoding).
  void SaveToIni(const std::wstring& IniName, const std::wstring& IniSection, bool Erase);

 protected:
  // Click of an entry item.
  virtual void ItemClick(TMenuItem* Item);

 private:
  void RemoveMenuItems();
  void BuildMenuItems();
  int IndexOfEntry(const std::wstring& s) const;
  void RemoveMirror();
  void UpdateMirror();

  int FMaxLen = 15;
  TStringList* FStrList = nullptr;
  int ListSizeBefore = 0;
  TMenuItem* FMenu = nullptr;
  TMenuItem* FMenu2 = nullptr;
  bool FShowHotKeys = true;
  bool FRadioMenu = false;
  std::wstring FCheckedItem;
  int MenuSizeBefore = 0;
  int SeparatorCount = 0;
};

class THistoryCombo : public TComboBox {
 public:
  explicit THistoryCombo(TControl* AParent);
  // Saves the history when IniFileName and IniSection are set.
  ~THistoryCombo() override;

  THistoryList& HistoryList() { return *FHistory; }
  int MaxItems() const { return FHistory->MaxLen(); }
  void SetMaxItems(int Value) { FHistory->SetMaxLen(Value); }
  // On leaving the control its text goes into the history.
  bool AutoUpdate = true;
  std::wstring IniFileName, IniSection;
  bool EraseSection = false;
  // The drop-down arrow also while the history is empty (else the box is
  // a plain edit until its first entry).
  bool DropDownWhenEmpty = false;
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // The text differs (ignoring case) from the text at entering the control.
  bool Modified() const { return FModified; }

  void AddItem(const std::wstring& s);
  void AddItemObject(const std::wstring& s, void* AObject);
  void DeleteItem(const std::wstring& s);
  void AssignList(const TStringList& AList);
  // Remembers the names; loads when the file exists and the section is named.
  void LoadFromIni(const std::wstring& IniName, const std::wstring& Section);
  void LoadFromIni(const TCustomIniFile& IniFile, const std::wstring& Section);
  void SaveToIni(TCustomIniFile& IniFile, const std::wstring& Section, bool Erase);
  // Index of the first entry that begins with AText (ignoring case), -1 when none.
  int FindItem(const std::wstring& AText) const;
  // The items become the entries; simple style when read-only or without
  // entries (unless DropDownWhenEmpty), else drop-down.
  void UpdateList();
  // With IniFileName and IniSection set: the history from the file (a
  // missing file empties it).
  void Loaded() override;

 protected:
  void DoEnter() override;
  void DoExit() override;
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;

 private:
  std::unique_ptr<THistoryList> FHistory;
  bool FReadOnly = false;
  bool FModified = false;
  std::wstring FSaveText;
};
