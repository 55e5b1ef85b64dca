// Main window of Ferrowen. For now it shows the progress log and runs the
// start step; the device list, folder tree, file list and job controls
// follow. Everything it does goes through its TDeviceBackup (Backup).
#pragma once
#include "device_backup/DeviceBackup.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include <memory>
#include <string>
#include <vector>

class TMainForm : public TForm {
 public:
  // Args: the program's arguments (without the program).
  explicit TMainForm(std::vector<std::wstring> Args = {});

  TMemo* meProgress;
  TTimer* tmStart;
  TOpenDialog* OpenDialog;
  TSaveDialog* SaveDialog;

  TDeviceBackup Backup;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void tmStartTimer(TObject* Sender);
  void bbOpenClick(TObject* Sender);
  void bbSaveClick(TObject* Sender);
  void bbSaveAsClick(TObject* Sender);
  void bbShortcutClick(TObject* Sender);
  void bbStartClick(TObject* Sender);

 private:
  void ShowLog();
  bool AskTaskFileName(std::wstring& FileName);

  std::wstring UserPath, AppPath;
  std::vector<std::wstring> FArgs;
  TDeviceSettings FSettings;
};
