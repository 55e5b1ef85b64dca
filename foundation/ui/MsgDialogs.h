// The suite's message box and the behaviour all dialogs of the foundation
// library share.
//
// TShowMsgDialog shows an icon, a caption, a word-wrapped text and up to
// three buttons, and can close itself after a time. Every call of
// ShowMessageBox (and of its wrappers) creates, runs and frees a form of its
// own, so a box opened while another one shows (from a timer, or from the
// message pumping of a wait) never touches the first.
//
// A hook (SetMsgBoxHook) receives every box instead of the screen: tests
// and unattended runs record the boxes and give the answers.
#pragma once
#include "foundation/UserReports.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/StdCtrls.h"
#include <functional>
#include <string>


// The text domain of the foundation library's dialogs.
extern const wchar_t DialogsTextDomain[];

// Base of the foundation library's dialogs: texts translated in the domain
// "dialogs", pictures scaled from 96 dpi after construction (unless the
// application's Tag is set), fitted into the work area when shown, and
// optionally F11 showing the focused control's hint.
class TSuiteDialog : public TForm {
 public:
  TSuiteDialog();
  void AfterConstruction() override;

 protected:
  // Image lists scaled after construction; glyph buttons are scaled too.
  std::vector<TImageList*> ScaledImageLists;
  // F11 shows what the focused control is (FocusedHelpText of WinUtils).
  bool HintKey = false;
  void DoShow() override;
  // Draws icon Index of Icons into Image on the form's colour and shows it.
  void ShowIcon(TImage& Image, const TImageList& Icons, int Index);

 public:
  bool KeyDown(WORD& Key, TShiftState Shift) override;
};

class TShowMsgDialog : public TSuiteDialog {
 public:
  TShowMsgDialog();
  // Runs the box: AHint is "caption|text" (without "|" all of it is the
  // text); Delay in seconds. An empty AHint shows nothing and gives mrNone.
  int Execute(TPoint APos, const std::wstring& AHint, int Delay, TMsgDialogType DlgType,
              TMsgDlgBtn DefaultButton, TDefaultMonitor AMonitor);

  TImage* imgIcon;
  TStaticText* stInfo;
  TBitBtn* btLeft;
  TBitBtn* btCenter;
  TBitBtn* btClose;
  TTimer* Timer;
  std::unique_ptr<TImageList> ilIcons;   // 0 warning, 1 error, 2 information, 3 question, 4 custom
  std::unique_ptr<TImageList> ilGlyphs;  // 0 close, 1 cancel, 2 yes, 3 no, 4 retry

 private:
  void FormShow(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void TimerTimer(TObject* Sender);
  void SetButton(TBitBtn* Button, const std::wstring& Caption, int Glyph, int Result, bool IsDefault);

  bool RunTimer = false;
  TMsgDialogType FDlgType = mdtInformation;
  std::wstring FCaption;
};

// What a box would show, as the hook receives it.
struct TMsgBoxCall {
  TPoint Pos;
  std::wstring Caption;  // the part before "|" (empty: the type's default)
  std::wstring Text;
  int Timeout = 0;
  TMsgDialogType DlgType = mdtInformation;
  TMsgDlgBtn DefButton = mbYes;
  TDefaultMonitor Monitor = dmActiveForm;
};
using TMsgBoxHook = std::function<int(const TMsgBoxCall& Call)>;
// Installs a hook that answers every box (nullptr: boxes show again);
// returns the previous one.
TMsgBoxHook SetMsgBoxHook(TMsgBoxHook Hook);

int ShowMessageBox(TPoint APos, const std::wstring& Msg, int Timeout, TMsgDialogType DlgType,
                   TMsgDlgBtn DefButton, TDefaultMonitor DefMonitor);

int MessageDialog(const std::wstring& Msg, TMsgDialogType DlgType);
int ErrorDialog(const std::wstring& Msg, int Timeout = 0);
int ErrorDialogPos(TPoint APos, const std::wstring& Msg, TDefaultMonitor DefMonitor = dmActiveForm);
int InfoDialog(const std::wstring& Msg, int Timeout = 0);
int InfoDialogPos(TPoint APos, const std::wstring& Msg, TDefaultMonitor DefMonitor = dmActiveForm);
bool ConfirmDialog(const std::wstring& Msg);
bool ConfirmDialogPos(TPoint APos, const std::wstring& Msg, TMsgDlgBtn DefButton = mbYes,
                      TDefaultMonitor DefMonitor = dmActiveForm);
bool RetryDialog(const std::wstring& Msg);

// Makes the screen the default reports (DefaultReports of UserReports.h) of
// the code that has no caller to ask. The main block calls it at start.
void InstallScreenReports();
