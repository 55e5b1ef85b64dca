// The watchdog on the screen: its reports (the suite's message boxes, the
// window's messages handled during waits, log lines into the main window's
// log, the choice of a task file and of one of its folders in dialogs, the
// hint window over the main window) and its notification-area icon.
#pragma once
#include "foundation/ui/ScreenReports.h"
#include "platform/forms/Forms.h"
#include "watchdog/MonitorControl.h"
#include "watchdog/SentrelReports.h"
#include <functional>
#include <string>

class TSentrelScreen : public TScreenReports, public TSentrelReports {
 public:
  // Window: where the hint shows, with its caption; Log receives the log
  // lines.
  TSentrelScreen(TForm& Window, std::function<void(const std::wstring& Line)> Log);
  std::wstring ChooseTaskFile(const std::wstring& InitialDir) override;
  // The list dialog at the top-right corner of FolderAnchor.
  int ChooseSourceFolder(const std::wstring& TaskFile, const TStringList& Sources) override;
  // The hint window at the window's centre.
  void Hint(const std::wstring& Text) override;

  TControl* FolderAnchor = nullptr;

 private:
  TForm& FWindow;
};

// The notification icon: its ID on the main window and its callback message.
constexpr UINT TrayIconId = 2;
constexpr UINT WM_TRAYICON = WM_USER + 1;

// The icon of the window Wnd, with the image Icons[state].
class TTrayStatusIcon : public TStatusIcon {
 public:
  void Add(TTaskBarStatus Status, const std::wstring& Tip, const std::wstring& InfoTitle,
           const std::wstring& Info) override;
  void SetImage(TTaskBarStatus Status, const std::wstring& Tip) override;
  void SetTip(const std::wstring& Tip) override;
  void Remove() override;

  HWND Wnd = nullptr;
  HICON Icons[3] = {};
};
