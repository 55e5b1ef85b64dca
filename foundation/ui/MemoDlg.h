// TMemoDialog: several lines of text, given and returned as plain text or
// as comma text (one line per item). The dialog widens to the widest line,
// up to half the work area of its monitor.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/StdCtrls.h"
#include <string>

class TMemoDialog : public TSuiteDialog {
 public:
  TMemoDialog();
  // On OK AText takes the lines (as comma text with UseCommaText).
  bool Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, std::wstring& AText,
               bool UseCommaText);

  TPanel* paTop;
  TLabel* Descriptor;
  TMemo* Memo;
  TPanel* paBottom;
  TButton* btnOk;
  TButton* btnCancel;
};

bool EditMemoText(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, std::wstring& AText);
