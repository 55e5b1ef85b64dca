// TNewPwdDialog: asks for a new password, optionally a second time for
// confirmation, and shows its quality (PasswordStrength) as a bar from red
// over yellow to green. With confirmation OK closes only when both entries
// are equal and the password is empty or at least MinLen characters long.
//
// The overloads with a byte string give the password in the system's ANSI
// code page and refuse on OK, with the dialog kept open, a password with a
// character that code page cannot hold or, unless MaxBytes is 0, one of
// more than MaxBytes bytes (SecretLen: what a settings file keeps).
//
// Every call of NewPassword and EnterPassword makes and frees a form of
// its own.
#pragma once
#include "crypto_mail/crypto/Crypt.h"
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/StdCtrls.h"
#include <string>

class TNewPwdDialog : public TSuiteDialog {
 public:
  TNewPwdDialog();
  // With Show the edits start with Pwd and "Show password" shows; without,
  // they start empty. True on OK, and Pwd then holds the entry.
  bool Execute(TPoint APos, const std::wstring& Title, std::wstring& Pwd, bool Confirm, bool Show, int MinLen);
  bool Execute(TPoint APos, const std::wstring& Title, std::string& Pwd, bool Confirm, bool Show, int MinLen,
               int MaxBytes = SecretLen);
  bool Execute(const std::wstring& Title, std::wstring& Pwd, bool Confirm, bool Show, int MinLen);
  bool Execute(const std::wstring& Title, std::string& Pwd, bool Confirm, bool Show, int MinLen,
               int MaxBytes = SecretLen);

  TPanel* paPwd;
  TLabel* lbPwd;
  TEdit* edtPwd;
  TSpeedButton* btnShow;
  TPanel* paConfirm;
  TLabel* lbRepPwd;
  TEdit* edtRepPwd;
  TPanel* paBottom;
  TLabel* lbQuality;
  TImage* imgBar;
  TButton* btnOk;
  TButton* btnCancel;

 private:
  void edtPwdExit(TObject* Sender);
  void btnShowClick(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  // Refuses (with a message) what the ANSI overloads cannot pass on.
  bool AnsiAccepted();
  void DrawBar();

  bool FConf = false;
  int FMinLen = 0;
  bool FAnsi = false;
  int FMaxBytes = 0;
};

// The bar of rating Q (0 to 100) over the whole of Bitmap: red blended to
// yellow in the left half, yellow to green in the right one, Background
// from width x Q / 100 on, a black frame and "Q%" in the middle.
void DrawQualityBar(TBitmap& Bitmap, int Q, TColor Background, const TFont& Font);

bool NewPassword(TPoint APos, const std::wstring& Title, std::string& Pwd, bool Confirm, bool Show, int MinLen,
                 int MaxBytes = SecretLen);
// No confirmation, the edit empty, a bar of 0 below 8 characters.
bool EnterPassword(TPoint APos, const std::wstring& Title, std::string& Pwd, int MaxBytes = SecretLen);
