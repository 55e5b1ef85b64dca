// "Start an application under different user account": a file manager or
// another program, started under the current group's account without
// waiting for it.
//
// TAppDialog asks which program and, when needed, the account's password;
// StartApplication (LogonProcess.h) starts it. The dialog keeps its place,
// the file manager, the application and its history in a section of
// Ostrelo's settings file, which it updates in the file's own encoding
// (UTF-16) with the other sections kept.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/StdCtrls.h"
#include <string>

namespace ostrelo {

enum TAppMode { amFileMgr, amApp };

class TAppDialog : public TSuiteDialog {
 public:
  TAppDialog();

  // User: the account (changed by the user), Pwd: its password (asked when
  // empty or the account was changed), App: the command line. False unless
  // a start button was pressed and a password given.
  bool Execute(std::wstring& User, std::string& Pwd, std::wstring& App);
  void LoadFromIni(const std::wstring& AIniName, const std::wstring& ASection);

  TEdit* edAccount;
  TEdit* edFileMgr;
  TButton* bbSelFileMgr;
  TButton* bbStartFileMgr;
  TComboBox* cbApp;
  TButton* bbSelApp;
  TButton* bbStartApp;
  TButton* btnClose;
  TOpenDialog* OpenDialog;
  TAppMode Mode = amFileMgr;

  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormDestroy(TObject* Sender);
  void bbStartAppClick(TObject* Sender);
  void bbStartFileMgrClick(TObject* Sender);
  void bbSelAppClick(TObject* Sender);
  void bbSelFileMgrClick(TObject* Sender);

  // Asks the password (title, password; true on OK); the password input
  // (minimum 8 characters, no confirmation) unless replaced.
  std::function<bool(const std::wstring& Title, std::string& Pwd)> AskPassword;

 private:
  std::wstring SelectFile(const std::wstring& Title, const std::wstring& Current);
  std::wstring FIniName, FSection, FUser;
};

}  // namespace ostrelo
