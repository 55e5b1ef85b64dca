// The rules of the main window's handlers, over plain state: what the option
// controls show (TOptionControls), the backup task and its Changed flag.
// The window reads its controls into the record, runs a rule and shows the
// record again with its handlers suspended; the password and mail settings
// are asked through the program's questions (TMailBackupUi).
#pragma once
#include "mailprofile_backup/TaskFiles.h"
#include <functional>
#include <string>

namespace tellvane {

class TMailBackupUi;

struct TOptionControls {
  bool Encrypt = false;           // "Encrypt files"
  int CryptMode = 0;              // the encryption mode while it is on
  bool FixPwd = false;            // "Use fixed password"
  bool FixPwdEnabled = false;
  bool PwdButtonEnabled = false;  // "Enter fixed password for this task"
  bool PromptArmed = false;       // the next check of "Use fixed password" asks
  bool Sync = false;              // "Synchronize backup directory"
  bool Recycle = false;           // "Use Recycle Bin"
  bool RecycleEnabled = false;
  bool Mail = false;              // "Send mail after backup"
  bool operator==(const TOptionControls&) const = default;
};

// The controls as a loaded task shows them.
TOptionControls ControlsOfTask(const TBackupTask& Task);
// The controls' settings back into the task.
void StoreControls(const TOptionControls& C, TBackupTask& Task);

// "Encrypt files" clicked (C.Encrypt is the new state).
void EncryptClicked(TOptionControls& C, bool& Changed);
// "Use fixed password" clicked (C.FixPwd is the new state).
void FixPwdClicked(TOptionControls& C, TBackupTask& Task, bool& Changed, TMailBackupUi& Ui);
// "Enter fixed password for this task".
void PasswordButtonClicked(TBackupTask& Task, bool& Changed, TMailBackupUi& Ui);
// "Synchronize backup directory" clicked (C.Sync is the new state).
void SyncClicked(TOptionControls& C, TBackupTask& Task, bool& Changed);
// "Send mail after backup" clicked (C.Mail is the new state); nothing unless
// the page "Options" is shown.
void MailClicked(TOptionControls& C, TBackupTask& Task, bool& Changed, bool OptionsShown, TMailBackupUi& Ui);
// "Edit" beside it.
void MailButtonClicked(TOptionControls& C, TBackupTask& Task, bool& Changed, bool OptionsShown,
                       TMailBackupUi& Ui);

// The seconds panel shows for "Close automatically" and "Wait only on error"
// (the status-window modes with a display time).
bool SecondsPanelVisible(int StatusMode);

// The placeholder Choice appended to Field. "%volume%" is refused (Refused
// true, Field unchanged) when the profile's drive has no volume label.
// True when Field changed.
struct TPlaceholderInsert {
  bool Changed = false;
  bool Refused = false;
};
TPlaceholderInsert InsertPlaceholder(std::wstring& Field, const std::wstring& Choice, bool SourceHasVolumeLabel);

// A profile name as a command-line argument: in double quotes when it holds a blank.
std::wstring ProfileArgument(const std::wstring& Profile);
// What the scheduled task and the shortcut start: the profile and the options.
std::wstring BackupArguments(const std::wstring& Profile, const std::wstring& Options);
// The proposed shortcut name: "Backup " + the task file's name without folder and extension.
std::wstring ProposedShortcutName(const std::wstring& TaskFile);

// The answers of the choice on a profile's existing scheduled task: its
// buttons, or closed.
enum TTaskChoice { tkClosed = -1, tkRun = 0, tkEdit = 1, tkRemove = 2 };
// The wizard's result that has it run again (the modal result "Retry").
enum TWizardResult { wzRetry = 4 };

// The scheduled task of a profile: the steps after the task was written.
struct TScheduledTaskOps {
  // The task number of the profile's task, 0 for none.
  std::function<int(const std::wstring& Profile)> FindTask;
  std::function<std::wstring(int Index)> Status;
  // The choice dialog with the buttons "Run", "Edit" and "Remove" (TTaskChoice).
  std::function<int(const std::wstring& Title, const std::wstring& Text)> Choose;
  std::function<void(int Index)> Run;
  std::function<void(int Index)> Remove;
  // The wizard: index (-1 new), task (the profile), options, retry; its
  // result, wzRetry to run it again.
  std::function<int(int Index, const std::wstring& Task, const std::wstring& Options, bool Retry)> Wizard;
  // Builds the arguments anew for each run of the wizard.
  std::function<std::wstring()> Arguments;
};
void EditScheduledTask(const std::wstring& Profile, const TScheduledTaskOps& Ops);

}  // namespace tellvane
