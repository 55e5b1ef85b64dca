// TSelectFromListDialog: a list of texts to choose from (one, or several
// with soMulti) and, on request, to edit: add, change, remove, remove all,
// reset to the defaults, reorder; a validation callback may refuse added
// and changed entries. Actions that need a selected entry do nothing
// without one; Up on the first and Down on the last entry do nothing.
//
// Every call of SelectFromList makes and frees a form of its own.
#pragma once
#include "foundation/StringUtils.h"
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Flags.h"
#include "platform/rtl/StringList.h"
#include <functional>
#include <string>

enum TSelectOption { soPrompt, soEdit, soOrder, soMulti, soDelAll, soNoConfirm };
using TSelectOptions = TFlags<TSelectOption>;
TSelectOptions FlagSetOf(TSelectOption);
// True accepts an entry.
using TCheckEntry = std::function<bool(const std::wstring& AText)>;

class TSelectFromListDialog : public TSuiteDialog {
 public:
  TSelectFromListDialog();
  using TForm::Show;

  // Default: the default entries as comma text (items in double quotes
  // where needed); "Default" shows only when it is not empty. Unless
  // cancelled: with Convert the entries are lower- or upper-cased, with
  // soEdit SList receives them, and AText the selected entry (with soMulti
  // the selected entries joined by "|"; empty when none).
  int Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, const std::wstring& Hint,
              TSelectOptions Options, int ACols, TTextChange Convert, const std::wstring& Default,
              TStringList& SList, std::wstring& AText, bool ShowCancel, const TCheckEntry& CheckEntry);
  // Execute; true unless cancelled.
  bool Select(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, const std::wstring& Hint,
              TSelectOptions Options, int ACols, TTextChange Convert, const std::wstring& Default,
              TStringList& SList, std::wstring& AText, bool ShowCancel, const TCheckEntry& CheckEntry);
  // The items of ListText (delimited by ADel, quoted with AQuote), sorted,
  // without editing; afterwards ListText is written again from them, sorted
  // and quoted, whatever the answer.
  bool Select(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, const std::wstring& Hint,
              int ACols, TTextChange Convert, const std::wstring& Default, std::wstring& ListText, wchar_t ADel,
              wchar_t AQuote);
  // One column, no editing; with Prompt the "Prompt" button, which answers mrYes.
  int Select(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, const std::wstring& Hint,
             bool Prompt, TStringList& SList, std::wstring& AText);
  // The list read-only, with OK only.
  void Show(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, const std::wstring& Hint, int ACols,
            TStringList& SList);

  TPanel* paList;
  TLabel* lbDesc;
  TListBox* lbxStringList;
  TPanel* paEdit;
  TGroupBox* gbxEdit;
  TButton* btnAdd;
  TButton* btnRemove;
  TButton* btnChange;
  TButton* btnDefault;
  TButton* btnRemoveAll;
  TGroupBox* gbxMove;
  TBitBtn* btnUp;
  TBitBtn* btnDown;
  TStaticText* lbHint;
  TButton* btnPrompt;
  TButton* btnOk;
  TButton* btnCancel;

 private:
  void FormCreate(TObject* Sender);
  void Arrange(TSelectOptions Options, bool WithDefault);
  bool Confirm(TControl* Button, const std::wstring& Msg);
  // Asks for an entry at Pos; true with an accepted one.
  bool AskEntry(TPoint Pos, const std::wstring& Title, std::wstring& Text, bool Check);
  void btnAddClick(TObject* Sender);
  void btnChangeClick(TObject* Sender);
  void btnRemoveClick(TObject* Sender);
  void btnRemoveAllClick(TObject* Sender);
  void btnDefaultClick(TObject* Sender);
  void btnUpClick(TObject* Sender);
  void btnDownClick(TObject* Sender);
  void lbxStringListDblClick(TObject* Sender);

  bool FEdit = false;
  int dist = 5;
  int hh = 31;
  bool FNoConfirm = false;
  std::wstring DefDelimitedText;
  TCheckEntry FCheckEntry;
};

bool SelectFromList(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, const std::wstring& Hint,
                    TSelectOptions Options, int ACols, TTextChange Convert, const std::wstring& Default,
                    TStringList& SList, std::wstring& AText);
