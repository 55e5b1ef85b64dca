// The dialog for a name filter (TTextFilter): off, include or exclude the
// matching names, wildcards or a regular expression, several expressions
// by OR or AND ("+" in front). The history of filter texts lives in an INI
// section, set once at start by SetFilterDialogIni.
//
// The dialog edits a copy of the caller's filter and assigns it only on OK,
// so Cancel (also after an invalid text) leaves the caller's filter as it
// was. The text rules are free functions below.
#pragma once
#include "copyengine/TextFilter.h"
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/StdCtrls.h"
#include <functional>
#include <string>

// Text with a leading "+" for AND, without for OR.
std::wstring FilterTextForEval(const std::wstring& Text, bool AndMode);
// "*" becomes "." when switching to a regular expression, "." becomes "*"
// when switching back (ignoring case); other texts stay.
std::wstring FilterTextForRegular(const std::wstring& Text, bool Regular);
// The error for an invalid text with two examples of the kind.
std::wstring InvalidFilterMaskText(bool Regular);
// Sets Filter from the dialog's input: an empty text is the match-all text
// without regular expression; mode off keeps the text. False (and the
// filter left letting everything through) for an invalid text.
bool ApplyFilterInput(TTextFilter& Filter, TFilterMode Mode, bool Regular, const std::wstring& Text);

// The items of rgEval: how several expressions combine.
enum TFilterEval { feOr, feAnd };

class TFilterDialog : public TSuiteDialog {
 public:
  TFilterDialog();
  ~TFilterDialog() override;

  // Edits AFilter; True on OK (only then AFilter changes).
  bool Execute(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, bool ShowRegular,
               bool ShowListBtn, TTextFilter& AFilter);
  // With both set the combo's history is read from there and written back
  // when the dialog goes.
  void LoadFromIni(const std::wstring& IniName, const std::wstring& IniSection);

  TButton* OKBtn;
  TButton* CancelBtn;
  TGroupBox* gbFilter;
  TRadioButton* IncMaskBtn;
  TRadioButton* ExcMaskBtn;
  TRadioButton* NoMaskBtn;
  TLabel* lbMask;
  TComboBox* cbFilter;
  TButton* btnEditMask;
  TRadioGroup* rgEval;
  TCheckBox* RegExpCB;

  void FormShow(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormDestroy(TObject* Sender);
  void NoMaskBtnClick(TObject* Sender);
  void RegExpCBClick(TObject* Sender);
  void rgEvalClick(TObject* Sender);
  void cbFilterCloseUp(TObject* Sender);
  void btnEditMaskClick(TObject* Sender);

 private:
  TTextFilter* FFilter = nullptr;  // the working copy
  std::wstring FIniName, FSection;
};

void SetFilterDialogIni(const std::wstring& IniName, const std::wstring& Section);
bool EditTextFilter(TPoint APos, const std::wstring& Titel, const std::wstring& Desc, TTextFilter& AFilter,
                    bool ShowRegular, bool ShowListBtn);
bool EditTextFilterDefault(const std::wstring& Titel, const std::wstring& Desc, bool ShowRegular,
                           TTextFilter& AFilter, bool ShowListBtn);
