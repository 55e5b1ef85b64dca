// One line of text: TInputTextDialog with a history (a combo box whose
// items can live in a settings section) and the character table, and
// TInputStringDialog with a plain edit. In the text box Enter answers OK
// and Esc Cancel. Cancel leaves the caller's text as it was.
//
// Every call of a creator function makes and frees a form of its own.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include <string>

class TInputTextDialog : public TSuiteDialog {
 public:
  TInputTextDialog();
  // With both names set, the history is read from the section (keys
  // History0, ...) and written back when the dialog goes.
  void LoadFromIni(const std::wstring& AIniName, const std::wstring& AIniSection);
  // On OK AText takes the text, which also goes to the top of the history.
  bool Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, bool ShowTable,
               const std::wstring& AFontName, std::wstring& AText);

  TLabel* Descriptor;
  TComboBox* TextFeld;
  TButton* btnOk;
  TButton* btnCancel;
  TButton* CharTabBtn;

 private:
  void FormDestroy(TObject* Sender);
  void TextFeldKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void CharTabBtnClick(TObject* Sender);
  // Drop-down style with items, simple without; completion on.
  void UpdateStyle();

  std::wstring FIniName, FIniSection;
  int defWidth;
};

class TInputStringDialog : public TSuiteDialog {
 public:
  TInputStringDialog();
  bool Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, std::wstring& AText);

  TLabel* Descriptor;
  TEdit* TextFeld;
  TButton* btnOk;
  TButton* btnCancel;

 private:
  void TextFeldKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  int defWidth;
};

// With a HistList the combo box shows its texts (sorted when Sorted), and
// after OK HistList receives the items with the new text at the top.
bool InputTextWithHistory(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, bool ShowTable,
                          const std::wstring& AFontName, TStringList* HistList, bool Sorted, std::wstring& AText);
bool InputText(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, bool ShowTable,
               std::wstring& AText);
bool InputString(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, std::wstring& AText);
