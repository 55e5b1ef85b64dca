// The screen's side of Tellvane's core: its reports and questions as the
// suite's boxes and dialogs, and the system's power actions.
#pragma once
#include "foundation/ui/ScreenReports.h"
#include "mailprofile_backup/MailBackup.h"
#include <functional>
#include <string>

class TmMailer;

namespace tellvane {

// The program's reports and questions on the screen: boxes and dialogs at
// the window's top panel while it is visible (WindowPos), else at their
// default places, where an error names the program above its text. The
// folder dialog and the mailer are set by the window (without a folder
// dialog every folder choice is cancelled).
class TScreenUi : public TScreenReports, public TMailBackupUi {
 public:
  TReportAnswer Report(const TUserReport& R) override;
  int Choice(const std::wstring& Title, const std::wstring& Text, const std::vector<std::wstring>& Buttons,
             const std::wstring& Option, int PreSelection) override;
  bool SelectFolder(const std::wstring& Title, const std::wstring& Home, std::wstring& Folder) override;
  bool SelectProfile(TProfileList& List, std::wstring& Profile) override;
  bool NewPassword(std::string& Pwd) override;
  bool EditMail(TMailData& Data, TMailMode& Mode) override;

  // The place of boxes and dialogs (the window's top panel), when visible.
  std::function<bool(TPoint& Pos)> WindowPos;
  std::function<bool(const std::wstring& Title, const std::wstring& Home, std::wstring& Folder)> FolderDialog;
  TmMailer* Mailer = nullptr;

 private:
  TPoint Pos() const;
};

}  // namespace tellvane
