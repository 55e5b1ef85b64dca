// TEditHistListDialog: the entries of a list (a history, say) to remove,
// edit and reorder. The entries carry the caller's objects (untyped
// pointers the list does not own): on OK the list gets the entries back
// with their objects, and the entries removed go to Removed with theirs, for
// the caller to free. Cancel leaves the list as it was.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include <memory>
#include <string>

class TEditHistListDialog : public TSuiteDialog {
 public:
  TEditHistListDialog();
  void AfterConstruction() override;
  // A negative coordinate of APos centres the dialog on the screen. AIndex:
  // the entry to select (0 to count - 1), afterwards the selected one (with
  // AEdit) or the new place of the entry selected at first (-1 when it was
  // removed). Removed (when given) receives the removed entries.
  bool Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, TStringList& HList,
               bool ADelete, bool AEdit, int& AIndex, TStringList* Removed = nullptr);

  TLabel* lbDesc;
  TListBox* lbxStringList;
  TButton* btnDelete;
  TButton* btnEdit;
  TGroupBox* gbMove;
  TBitBtn* btnUp;
  TBitBtn* btnDown;
  TButton* btnOk;
  TButton* btnCancel;

 private:
  void btnDeleteClick(TObject* Sender);
  void btnEditClick(TObject* Sender);
  void btnUpClick(TObject* Sender);
  void btnDownClick(TObject* Sender);
  void Move(bool Up);
  // The buttons' column as wide as its captions need (translated, at the
  // form's resolution).
  void FitColumn();

  TStringList DelList;
};

bool EditHistList(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, TStringList& HList,
                  bool ADelete, bool AEdit, int& AIndex, TStringList* Removed = nullptr);
// Removing only, nothing selected at first.
bool DeleteFromHistList(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, TStringList& HList,
                        TStringList* Removed = nullptr);
