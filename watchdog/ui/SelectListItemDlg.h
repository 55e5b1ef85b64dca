// The choice of one entry from a list of texts.
#pragma once
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include <string>

class TSelectListItemDialog : public TForm {
 public:
  explicit TSelectListItemDialog(TComponent* AOwner = nullptr);
  // Shows SList with its first entry selected, placed at APos; the index of
  // the chosen entry, -1 on cancel. ACols has no effect.
  int Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, const TStringList& SList, int ACols = 1);

  TLabel* lbDesc;
  TListBox* lbxStringList;
  TButton* OKBtn;
  TButton* CancelBtn;
};
