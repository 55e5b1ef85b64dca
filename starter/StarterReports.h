// How Ostrelo's logic tells and asks the user: the shared reports
// (foundation/UserReports.h) and Ostrelo's own questions, the password of a
// group's account and the action of an unattended run. The window answers
// them with its dialogs (ui/ScreenStarterReports.h); where nobody can be
// asked, every question is answered No.
#pragma once
#include "foundation/UserReports.h"
#include <string>

namespace ostrelo {

// The buttons of the action prompt of an unattended run, in their order.
enum TRunAction { actOnlyBackup, actStandby, actHibernate, actLogOff, actRestart, actShutdown };

struct TActionChoice {
  TRunAction Action = actOnlyBackup;  // only backup: the command line's actions
  bool TermProgs = false;             // end the running programs first
};

class TStarterReports : public virtual TUserReports {
 public:
  // The password of an account (Title: the input's title, Prompt: its
  // question); true on OK with Pwd (ANSI code page).
  virtual bool AskPassword(const std::wstring& Title, const std::wstring& Prompt, std::string& Pwd) {
    return false;
  }
  // What an unattended run of the groups Groups (a list for the user to
  // read) does besides the backups; false when the prompt was closed.
  virtual bool AskAction(const std::wstring& Groups, TActionChoice& Choice) { return false; }
};

}  // namespace ostrelo
