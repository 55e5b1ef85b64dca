/*
 * Connects the watchdog's questions and messages to dialogs, the shared hint window and one
 * notification icon. The icon calls all address the same pair of Wnd and TrayIconId, so Wnd and
 * Icons have to be filled in before Add, and later changes or the removal only reach an icon added
 * under that window.
 */
#include "watchdog/ui/SentrelScreen.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ui/TrayIcons.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/Dialogs.h"
#include "platform/i18n/GetText.h"
#include "watchdog/ui/SelectListItemDlg.h"
#include "watchdog/ui/ShowHint.h"

TSentrelScreen::TSentrelScreen(TForm& Window, std::function<void(const std::wstring& Line)> Log)
    : TScreenReports(std::move(Log)), FWindow(Window) {}

std::wstring TSentrelScreen::ChooseTaskFile(const std::wstring& InitialDir) {
  TOpenDialog dialog(nullptr);
  dialog.Options = ofHideReadOnly | ofEnableSizing | ofPathMustExist | ofFileMustExist;
  dialog.InitialDir = InitialDir;
  dialog.Title = _(L"Select a backup task with the settings to be used");
  dialog.DefaultExt = L"buj";
  dialog.Filter = SafeFormat(_(L"Backup tasks|*.%s|all|*.*"), {L"buj"});
  // A cancelled dialog gives an empty string, which no chosen file can.
  return dialog.Execute() ? dialog.FileName : L"";
}

int TSentrelScreen::ChooseSourceFolder(const std::wstring& TaskFile, const TStringList& Sources) {
  TSelectListItemDialog select;
  // The result is an index into Sources, or -1 on cancel. Without an anchor the point (-1, -1)
  // goes to the dialog.
  return select.Execute(
      FolderAnchor ? GetTopRightPos(FolderAnchor) : TPoint(-1, -1), _(L"Select directory to be monitored"),
      SafeFormat(_(L"Source directories found in the backup task \"%s\""), {ExtractFileName(TaskFile)}), Sources);
}

void TSentrelScreen::Hint(const std::wstring& Text) {
  const TRect r = FWindow.BoundsRect();
  // The delay of 0 leaves the hint's timer off, so the text stays until the user closes it.
  ShowHintWindow(TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), mdtError, FWindow.Caption(), Text, 0);
}

void TTrayStatusIcon::Add(TTaskBarStatus Status, const std::wstring& Tip, const std::wstring& InfoTitle,
                          const std::wstring& Info) {
  // Status is used directly as the index into Icons, so its values must stay within 0 to 2.
  AddTrayIcon(Wnd, TrayIconId, WM_TRAYICON, Icons[Status], InfoTitle, Info, Tip, false);
}

void TTrayStatusIcon::SetImage(TTaskBarStatus Status, const std::wstring& Tip) {
  SetTrayIconImage(Wnd, TrayIconId, Icons[Status], false, Tip);
}

void TTrayStatusIcon::SetTip(const std::wstring& Tip) { SetTrayTip(Wnd, TrayIconId, Tip, false); }

void TTrayStatusIcon::Remove() { DeleteTrayIcon(Wnd, TrayIconId); }
