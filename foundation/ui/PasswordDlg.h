// TPasswordDialog: asks for a password, optionally with the AES depth
// (EncMode 0 automatic, 1 AES-128, 3 AES-256; presets 1 and 2 choose 128
// and 256 bit) and a Skip button (mrYes). Only OK changes Pwd and EncMode.
//
// The overloads with a byte string (AnsiString) give the password in the
// system's ANSI code page. They refuse on OK a password with a character
// that code page cannot hold, rather than change it silently: the dialog
// stays open with a message and the focus in the edit.
//
// Every call of a creator function makes and frees a form of its own.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/StdCtrls.h"
#include <string>

class TPasswordDialog : public TSuiteDialog {
 public:
  TPasswordDialog();
  int Execute(TPoint APos, const std::wstring& Title, const std::wstring& Prompt, bool Skip, bool Enc,
              std::wstring& Pwd, int& EncMode);
  // Without the depth group (Enc is ignored).
  int Execute(TPoint APos, const std::wstring& Title, const std::wstring& Prompt, bool Skip, bool Enc,
              std::string& Pwd, int& EncMode);
  // No Skip, no depth group.
  int Execute(TPoint APos, const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd);
  int Execute(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd);

  TPanel* pnTop;
  TStaticText* lblPrompt;
  TPanel* pnInput;
  TLabel* lblPwd;
  TEdit* edtPwd;
  TBitBtn* bbPaste;
  TGroupBox* gbEncrypt;
  TRadioButton* rbEncAuto;
  TRadioButton* rbEnc128;
  TRadioButton* rbEnc256;
  TPanel* pnBottom;
  TButton* btnOk;
  TButton* btnSkip;
  TButton* btnCancel;

 private:
  void bbPasteClick(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);

  bool FAnsi = false;
};

// The first character of Text that the ANSI code page (0: the process's)
// cannot hold unchanged; empty when there is none. A surrogate pair counts
// as one character.
std::wstring FirstCharOutsideCodePage(const std::wstring& Text, unsigned CodePage = 0);

int AskPassword(TPoint APos, const std::wstring& Title, const std::wstring& Prompt, bool Skip, bool Enc,
                std::wstring& Pwd, int& EncMode);
int AskAnsiPasswordEx(TPoint APos, const std::wstring& Title, const std::wstring& Prompt, bool Skip,
                      std::string& Pwd, int& EncMode);
int AskAnsiPassword(const std::wstring& Title, const std::wstring& Prompt, bool Skip, std::string& Pwd);
