// Main window of Tellvane.
//
// The window holds the backup logic (TMailBackup) and its screen reports.
// Made with the command line, it reads the settings and finds the profiles;
// CheckForce then runs an unattended backup, after which the window is
// never shown.
#pragma once
#include "mailprofile_backup/MailBackup.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/CmdLine.h"
#include <memory>
#include <string>
#include <vector>

namespace tellvane {

class TMainForm : public TForm {
 public:
  explicit TMainForm(const std::vector<std::wstring>& Args = {},
                     TMailBackupPaths Paths = SystemPaths());

  // The unattended run; true when it ran (the window is then not shown).
  bool CheckForce();

  TScreenUi Ui;
  std::unique_ptr<TMailBackup> Backup;
};

}  // namespace tellvane
