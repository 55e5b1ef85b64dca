// The one recorder of the tests for the device backup's reports: what the
// window would show of the log and of the folder being copied is recorded,
// and the task file names are answered from lists (none left: cancelled).
#pragma once
#include "device_backup/DeviceBackup.h"
#include "tools/testsupport/Recorder.h"

#include <deque>
#include <string>
#include <vector>

namespace testsupport {

class TDeviceRecorder : public TRecorder, public TDeviceReports {
 public:
  using TRecorder::TRecorder;
  void LogChanged() override { ++LogChanges; }
  void ShowLastDir(const std::wstring& Text) override { LastDirs.push_back(Text); }
  bool AskSaveTaskName(const std::wstring& Folder, std::wstring& FileName) override {
    return AskName(L"save", SaveNames, Folder, FileName);
  }
  bool AskOpenTaskName(const std::wstring& Folder, std::wstring& FileName) override {
    return AskName(L"open", OpenNames, Folder, FileName);
  }

  int LogChanges = 0;
  std::vector<std::wstring> LastDirs;
  // The names to give, oldest first.
  std::deque<std::wstring> SaveNames, OpenNames;
  // Each name question as "save" or "open", the folder and the name offered,
  // separated by "|".
  std::vector<std::wstring> NameQuestions;

 private:
  bool AskName(const std::wstring& Kind, std::deque<std::wstring>& Names, const std::wstring& Folder,
               std::wstring& FileName) {
    NameQuestions.push_back(Kind + L"|" + Folder + L"|" + FileName);
    if (Names.empty()) return false;
    FileName = Names.front();
    Names.pop_front();
    return true;
  }
};

}  // namespace testsupport
