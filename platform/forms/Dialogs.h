// The system's common dialogs: open and save (with multi-select), font,
// print and find.
//
// Execute shows the dialog modally (the find dialog modeless) and returns
// whether the user confirmed it. TCommonDialog::ExecuteHook, when set,
// answers instead of the system dialog: tests set the dialog's fields in it
// and return the answer.
#pragma once
#include "platform/forms/Forms.h"
#include "platform/rtl/Handles.h"
#include <commdlg.h>

// The class library's message-box types and buttons.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
                  mbHelp, mbClose };

class TCommonDialog : public TComponent {
 public:
  explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
  virtual bool Execute() = 0;
  std::wstring Title;
  static std::function<bool(TCommonDialog& Dialog)> ExecuteHook;

 protected:
  // The window the dialog belongs to: the owner's form, else the active one.
  HWND OwnerWindow() const;
};

enum TOpenOption {
  ofAllowMultiSelect, ofFileMustExist, ofPathMustExist, ofHideReadOnly, ofOverwritePrompt, ofEnableSizing,
  ofNoChangeDir
};
using TOpenOptions = TFlags<TOpenOption>;
TOpenOptions FlagSetOf(TOpenOption);

class TOpenDialog : public TCommonDialog {
 public:
  explicit TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  bool Execute() override;
  std::wstring FileName;
  // The chosen files (one for a single choice).
  std::vector<std::wstring> Files;
  // "Text|*.txt|All|*.*"
  std::wstring Filter;
  int FilterIndex = 1;
  std::wstring InitialDir, DefaultExt;
  TOpenOptions Options = ofHideReadOnly | ofEnableSizing;

 protected:
  bool Run(bool Save);
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
  bool Execute() override { return Run(true); }
};

enum TFontDialogOption { fdFixedPitchOnly, fdNoSimulations, fdNoVectorFonts, fdLimitSize };
using TFontDialogOptions = TFlags<TFontDialogOption>;
TFontDialogOptions FlagSetOf(TFontDialogOption);

class TFontDialog : public TCommonDialog {
 public:
  explicit TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  bool Execute() override;
  TFont Font;
  TFontDialogOptions Options = 0;
  int MinFontSize = 0, MaxFontSize = 0;
};

class TPrintDialog : public TCommonDialog {
 public:
  explicit TPrintDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  ~TPrintDialog() override;
  bool Execute() override;
  // After a confirmed Execute: the printer and a device context for it
  // (owned by the dialog until the next Execute).
  std::wstring PrinterName;
  HDC PrinterDC() const { return FDC.get(); }
  bool PrintSelection = false;

 private:
  TCreatedDC FDC;
};

enum TFindOption { frDown, frMatchCase, frWholeWord, frFindNext };
using TFindOptions = TFlags<TFindOption>;
TFindOptions FlagSetOf(TFindOption);

class TFindDialog : public TCommonDialog {
 public:
  explicit TFindDialog(TComponent* AOwner);
  ~TFindDialog() override;
  // Shows the dialog (modeless); true when it is showing.
  bool Execute() override;
  void CloseDialog();
  std::wstring FindText;
  TFindOptions Options = frDown;
  // Where the dialog appears (screen), when set before Execute.
  TPoint Position{-1, -1};
  TNotifyEvent OnFind;
  HWND Handle() const { return FWnd; }

  // Keyboard handling of open find dialogs (the message loop calls it).
  static bool IsDialogMessageAny(MSG& Msg);
  static bool HandleAppMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);

 private:
  FINDREPLACEW FData{};
  wchar_t FBuffer[256] = {};
  HWND FWnd = nullptr;
};
