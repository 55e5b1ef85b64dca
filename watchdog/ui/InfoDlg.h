// The status dialog of the notification icon: the monitored folders, the
// countdown and the pending files, with buttons to show the files, to
// start a backup at once (modal result 11) and to open the main window.
#pragma once
#include "foundation/ui/ListSelectDlg.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include <functional>
#include <string>

// Fills a list (the pending files).
using TGetStrings = std::function<void(TStringList& List)>;

// The modal result of "Start immediate backup".
constexpr int mrStartBackup = 11;

// The corner of WorkArea by the taskbar's Edge (0 left, 1 top, else right,
// bottom or none): bottom-left + (Offset, -Offset), top-right + (Offset,
// Offset), bottom-right - (Offset, Offset).
TPoint StatusDialogCorner(int Edge, const TRect& WorkArea, int Offset);
// The top-left of a Width x Height dialog whose top-left (or bottom-right
// with BottomRight) corner is APos, moved into WorkArea.
TPoint InfoDialogPlace(TPoint APos, bool BottomRight, int Width, int Height, const TRect& WorkArea);

class TShowInfoDialog : public TForm {
 public:
  explicit TShowInfoDialog(TComponent* AOwner = nullptr);

  // The text with its icon and the status lines, on the window colour.
  TPanel* pnTop;
  TImage* imInfo;
  TLabel* laInfo;
  TLabel* laStatus;
  TLabel* laFiles;
  // The buttons.
  TPanel* pnBottom;
  TButton* btClose;
  TButton* btOpen;
  TButton* btShowList;
  TButton* btStart;

  int Execute(const std::wstring& Titel, const std::wstring& InfoText, const std::wstring& ButtonText, TPoint APos,
              bool ABottomRight, bool AShowDesktopBtn, bool AShowStat, TGetStrings GetFileList);
  void ShowStatus(const std::wstring& TimeStatus, const std::wstring& FileStatus);
  // The work area the dialog is fitted into; the monitor's under APos by
  // default (tests replace it).
  static std::function<TRect(TPoint APos)> WorkAreaProc;
  // The designed client width (96 dpi).
  int DefaultWidth = 420;

 private:
  // Draws the information icon at the size of imInfo.
  void DrawIcon();
  TGetStrings FGetFileList;
  TFormPtr<TListSelectDialog> FileListDlg;
};

// Runs the shared dialog and frees it; the modal result.
int ShowInfoDialog(const std::wstring& Titel, const std::wstring& InfoText, const std::wstring& ButtonText,
                   TPoint APos, bool ABottomRight, bool AShowDesktopBtn, bool AShowStat, TGetStrings GetFileList);
// ShowStatus of the shared dialog while it shows.
void ShowInfoStatus(const std::wstring& TimeStatus, const std::wstring& FileStatus);
