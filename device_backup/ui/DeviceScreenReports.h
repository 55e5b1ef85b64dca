// The device backup's reports on the screen: the suite's boxes, the
// window's messages handled during a run's waits (TScreenReports), the log
// and the folder being copied shown in the main window, and the task file
// names asked in its file dialogs.
#pragma once
#include "device_backup/DeviceBackup.h"
#include "foundation/ui/ScreenReports.h"
#include <string>

class TMainForm;

class TDeviceScreenReports : public TScreenReports, public TDeviceReports {
 public:
  explicit TDeviceScreenReports(TMainForm& Form) : FForm(Form) {}
  void LogChanged() override;
  void ShowLastDir(const std::wstring& Text) override;
  bool AskSaveTaskName(const std::wstring& Folder, std::wstring& FileName) override;
  bool AskOpenTaskName(const std::wstring& Folder, std::wstring& FileName) override;

 private:
  TMainForm& FForm;
};
