/*
 * Turns clicks on the option controls into changes of a control record and the backup task, and
 * prepares the texts and steps for shortcuts and scheduled tasks. ControlsOfTask fills the record
 * from a loaded task, the click rules keep dependent boxes in step and set Changed, and
 * StoreControls writes the encryption and synchronization choices back. The password and mail mode
 * do not pass through StoreControls: their own rules write them straight into the task.
 */
#include "platform/rtl/Win.h"
#include "mailprofile_backup/MainRules.h"
#include "foundation/QvCommandLine.h"
#include "mailprofile_backup/MailBackup.h"
#include "platform/rtl/SysUtils.h"
#include "platform/i18n/GetText.h"

namespace tellvane {

TOptionControls ControlsOfTask(const TBackupTask& Task) {
  TOptionControls c;
  c.Encrypt = Task.Encrypt > 0;
  c.CryptMode = Task.Encrypt > 0 ? Task.Encrypt : 0;
  c.FixPwdEnabled = c.Encrypt;
  c.FixPwd = c.Encrypt && Task.FixPassword;
  c.PwdButtonEnabled = c.FixPwd;
  c.Sync = Task.SyncMode == 1;
  c.RecycleEnabled = c.Sync;
  c.Recycle = c.Sync && Task.UseRecycler;
  c.Mail = Task.MailMode != mmNone;
  return c;
}

void StoreControls(const TOptionControls& C, TBackupTask& Task) {
  Task.Encrypt = C.Encrypt ? C.CryptMode : 0;
  Task.FixPassword = C.Encrypt && C.FixPwd;
  Task.SyncMode = C.Sync ? 1 : 0;
  Task.UseRecycler = C.Sync && C.Recycle;
}

void EncryptClicked(TOptionControls& C, bool& Changed) {
  C.FixPwdEnabled = C.Encrypt;
  if (C.Encrypt) {
    // Mode 0 stands for no encryption in the task, so a ticked box needs at least 1; a mode picked
    // earlier, say 2, survives switching off and on.
    if (C.CryptMode == 0) C.CryptMode = 1;
    C.PromptArmed = true;
  }
  C.PwdButtonEnabled = false;
  Changed = true;
}

void FixPwdClicked(TOptionControls& C, TBackupTask& Task, bool& Changed, TMailBackupUi& Ui) {
  std::string pwd = Task.Password;
  // Asks only on the first tick after encryption was switched on; otherwise the task's present
  // password is kept while the box stays ticked.
  if (!C.PwdButtonEnabled && C.FixPwd && C.PromptArmed) {
    pwd.clear();
    if (!Ui.NewPassword(pwd)) {
      // Unchecking the box is a click of its own: it clears the password.
      C.FixPwd = false;
      pwd.clear();
    }
  }
  Task.Password = C.FixPwd ? pwd : std::string();
  C.PwdButtonEnabled = C.FixPwd;
  C.PromptArmed = false;
  Changed = true;
}

void PasswordButtonClicked(TBackupTask& Task, bool& Changed, TMailBackupUi& Ui) {
  std::string pwd;
  if (!Ui.NewPassword(pwd)) return;
  Task.Password = pwd;
  Changed = true;
}

void SyncClicked(TOptionControls& C, TBackupTask& Task, bool& Changed) {
  Task.SyncMode = C.Sync ? 1 : 0;
  C.RecycleEnabled = C.Sync;
  if (!C.Sync) C.Recycle = false;
  Task.UseRecycler = C.Sync && C.Recycle;
  Changed = true;
}

void MailClicked(TOptionControls& C, TBackupTask& Task, bool& Changed, bool OptionsShown, TMailBackupUi& Ui) {
  if (!OptionsShown) return;
  // A task that already has a mail mode is switched off by the click, whatever C.Mail says; only a
  // tick on a task without one goes on to the dialog.
  if (!C.Mail || Task.MailMode != mmNone) {
    Task.MailMode = mmNone;
    C.Mail = false;
    Changed = true;
    return;
  }
  // The dialog edits the mode in place, so it starts from mmAlways; cancelling has to put mmNone
  // back.
  Task.MailMode = mmAlways;
  if (Ui.EditMail(Task.MailData, Task.MailMode)) {
    C.Mail = Task.MailMode != mmNone;
  } else {
    C.Mail = false;
    Task.MailMode = mmNone;
  }
  Changed = true;
}

void MailButtonClicked(TOptionControls& C, TBackupTask& Task, bool& Changed, bool OptionsShown,
                       TMailBackupUi& Ui) {
  if (C.Mail) {
    if (Ui.EditMail(Task.MailData, Task.MailMode)) {
      C.Mail = Task.MailMode != mmNone;
      Changed = true;
    }
    return;
  }
  C.Mail = true;
  MailClicked(C, Task, Changed, OptionsShown, Ui);
}

bool SecondsPanelVisible(int StatusMode) {
  // The range is checked before the cast, so a list index outside the enum never reaches
  // StatusPromptWaits.
  return StatusMode >= spWait && StatusMode <= spSilent && StatusPromptWaits(static_cast<TStatusPrompt>(StatusMode));
}

TPlaceholderInsert InsertPlaceholder(std::wstring& Field, const std::wstring& Choice, bool SourceHasVolumeLabel) {
  TPlaceholderInsert r;
  if (Choice.empty()) return r;
  if (_wcsicmp(Choice.c_str(), L"%volume%") == 0 && !SourceHasVolumeLabel) {
    r.Refused = true;
    return r;
  }
  Field += Choice;
  r.Changed = true;
  return r;
}

std::wstring ProfileArgument(const std::wstring& Profile) {
  return Profile.find(L' ') != std::wstring::npos ? L"\"" + Profile + L"\"" : Profile;
}

// Nothing is put between the two parts, so Options has to bring its own leading blank.
std::wstring BackupArguments(const std::wstring& Profile, const std::wstring& Options) {
  return ProfileArgument(Profile) + Options;
}

std::wstring ProposedShortcutName(const std::wstring& TaskFile) {
  return L"Backup " + ChangeFileExt(ExtractFileName(TaskFile), L"");
}

void EditScheduledTask(const std::wstring& Profile, const TScheduledTaskOps& Ops) {
  int index = Ops.FindTask(Profile);
  if (index > 0) {
    const int choice = Ops.Choose(_(L"Scheduled task for mail profile: ") + Profile, Ops.Status(index));
    switch (choice) {
      case tkRun: Ops.Run(index); return;
      case tkRemove: Ops.Remove(index); return;
      case tkEdit: break;
      default: return;
    }
  } else {
    index = -1;
  }
  // The first pass runs with retry false, each further one with true, until the wizard returns
  // something other than wzRetry.
  bool retry = false;
  while (Ops.Wizard(index, Profile, Ops.Arguments(), retry) == wzRetry) retry = true;
}

}  // namespace tellvane
