/*
 * Shows the backup's log and the current folder in the main window and asks the user for task file
 * names. Both name questions go through one helper, which prepares the form's save or open dialog
 * and hands the chosen name back in the caller's string.
 */
#include "platform/rtl/Win.h"
#include "device_backup/ui/DeviceScreenReports.h"
#include "device_backup/ui/MainForm.h"
#include "foundation/ExtSysUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/SysUtils.h"

namespace {

const wchar_t kTaskExt[] = L"fwj";

// The file dialog in Folder, starting with FileName, for task files.
bool AskTaskName(TOpenDialog& Dialog, const std::wstring& Title, TOpenOptions Options, const std::wstring& Folder,
                 std::wstring& FileName) {
  // All properties are set on each call, since the dialogs belong to the form and keep the values
  // of their last use.
  Dialog.InitialDir = Folder;
  Dialog.FileName = FileName;
  Dialog.Title = Title;
  Dialog.DefaultExt = kTaskExt;
  // With the extension filled in this gives "Backup tasks|*.fwj|all|*.*".
  Dialog.Filter = SafeFormat(_(L"Backup tasks|*.%s"), {kTaskExt}) + L"|" + _(L"all|*.*");
  Dialog.Options = Options;
  // On cancel the caller's name stays unchanged.
  if (!Dialog.Execute()) return false;
  FileName = Dialog.FileName;
  return true;
}

}  // namespace

void TDeviceScreenReports::LogChanged() { FForm.ShowLog(); }

void TDeviceScreenReports::ShowLastDir(const std::wstring& Text) { FForm.edLastDir->SetText(Text); }

bool TDeviceScreenReports::AskSaveTaskName(const std::wstring& Folder, std::wstring& FileName) {
  return AskTaskName(*FForm.SaveDialog, _(L"Save backup configuration for portable device"),
                     ofHideReadOnly | ofEnableSizing | ofOverwritePrompt, Folder, FileName);
}

bool TDeviceScreenReports::AskOpenTaskName(const std::wstring& Folder, std::wstring& FileName) {
  return AskTaskName(*FForm.OpenDialog, _(L"Load backup configuration for portable device"),
                     ofHideReadOnly | ofEnableSizing | ofFileMustExist | ofPathMustExist, Folder, FileName);
}
