// The text and log viewer: a text file read-only in a text view, with buttons to
// open another file, reload, choose font and code page, print, delete the
// file or the selected text, search, and jump between "sections" and
// "errors" (texts the caller names, such as the header of a run and the
// mark of a failed step).
//
// One shared viewer per program. A modeless viewer stays alive, hidden
// after closing, and a later call while it shows only loads the new file; a
// modal call frees the viewer it showed. Position, size and font persist in
// the [View] section of the settings file that LoadPrinterSettings names.
//
// What works without a window is free functions below: decoding a file's
// bytes, the caret line after loading and the search in the text; the page
// layout of a print-out is TextPrint's (PrintText measures with the
// printer's canvas and draws what the layout gives).
#pragma once
#include "foundation/BuConsts.h"
#include "foundation/ui/ListSelectDlg.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/TextPrint.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/TextView.h"
#include "platform/rtl/Flags.h"
#include "platform/rtl/StringList.h"
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum TShowDlgBtn : uint8_t { sbOpen, sbErase, sbPrint, sbSearch, sbSection, sbError, sbFont, sbCodepage };
using TShowDlgButtons = TFlags<TShowDlgBtn, uint8_t>;
TShowDlgButtons FlagSetOf(TShowDlgBtn);
enum TShowDlgType { stShow, stModal };

// ---- logic without a window ----

// Sets the defaults of the settings record.
void InitPrinterSettings(TPrinterSettings& Settings);

// Decodes the bytes of a text file. CodePage <= 0 is automatic: a byte-order
// mark (UTF-8, UTF-16LE, UTF-16BE) decides, else the ANSI code page;
// otherwise that code page (1200 and 1201 are UTF-16LE and BE), its
// byte-order mark skipped. Zero characters are dropped after decoding, and
// every line break (CR, LF or CR LF) becomes CR LF. False when the bytes are
// not valid in the code page, or it is unknown (Text is then unchanged).
bool DecodeViewerText(std::string_view Bytes, int CodePage, std::wstring& Text);
// DecodeViewerText in CodePage, else in Fallback (the Windows default).
// Returns the code page that decoded the bytes, -1 when neither did (Text is
// then unchanged).
int DecodeViewerTextOr(std::string_view Bytes, int CodePage, int Fallback, std::wstring& Text);

// The line the caret starts on for the start line LPos (> 0: that line,
// counted from 1) in a text of LineCount lines: -1 for the end.
int ViewerStartLine(int LPos, int LineCount);

// The next match of What in Text from a selection [SelStart, SelEnd):
// downwards from SelEnd, upwards among the matches that start before
// SelStart (the nearest). Whole words have no letter, digit or "_" on either
// side. -1 when there is none.
ptrdiff_t FindInText(std::wstring_view Text, size_t SelStart, size_t SelEnd, std::wstring_view What, bool Down,
                     bool MatchCase, bool WholeWord);

// ---- the viewer ----

class TShowTextDialog : public TSuiteDialog {
 public:
  TShowTextDialog();

  void Execute(const std::wstring& Title, const std::wstring& TextDatei, const std::wstring& PrevCap1,
               const std::wstring& NextCap1, const std::wstring& SrchText1, const std::wstring& PrevCap2,
               const std::wstring& NextCap2, const std::wstring& SrchText2, const std::wstring& Filter, TPoint APos,
               int Line, TShowDlgType DlgType, TShowDlgButtons Buttons, int CodePage);
  void Execute(const std::wstring& Title, const std::wstring& TextDatei, const std::wstring& PrevCap1,
               const std::wstring& NextCap1, const std::wstring& SrchText1, const std::wstring& PrevCap2,
               const std::wstring& NextCap2, const std::wstring& SrchText2, const std::wstring& Filter, TPoint APos,
               int Line, TShowDlgType DlgType, TShowDlgButtons Buttons, const TPrinterSettings& PrtSettings,
               int CodePage);
  void LoadViewSettings(const std::wstring& AIniName);
  // Reloads the current file when the viewer is visible.
  void ReloadText();
  // Loads FileName (empty: TextName again); a file that cannot be loaded
  // leaves the load-error line in the view.
  void LoadText(const std::wstring& FileName);
  bool LoadTextFile(const std::wstring& FileName);
  // The error line in place of the text of a file that could not be loaded.
  void ShowLoadError(const std::wstring& FileName);
  void SearchNext(bool Backwards);
  void PrintText(bool Selected);
  void SetCodePage(int CodePage);

  std::wstring TextName;
  TPrinterSettings PrinterSettings;

  TPanel* pnTop;
  TButton* OpenBtn;
  TButton* UpdateBtn;
  TButton* FontBtn;
  TButton* EncBtn;
  TButton* PrintBtn;
  TButton* DeleteBtn;
  TButton* SearchBtn;
  TButton* PrevSectBtn;
  TButton* NextSectBtn;
  TButton* PrevErrBtn;
  TButton* NextErrBtn;
  TButton* EndeBtn;
  TStatusBar* StatusBar;
  TTextView* Memo;
  TPrintDialog* PrintDialog;
  TFindDialog* FindDialog;
  TOpenDialog* OpenDialog;
  TFontDialog* FontDialog;
  TFormPtr<TListSelectDialog> ListSelectDialog;

  // Navigation (the buttons' actions).
  void PrevSection() { Navigate(SectText, false, false, NoSectionsText()); }
  void NextSection() { Navigate(SectText, true, true, NoSectionsText()); }
  void PrevError() { Navigate(ErrText, false, false, NoErrorsText()); }
  void NextError() { Navigate(ErrText, true, false, NoErrorsText()); }
  // The line count as the view's lines count them (a last empty line does not).
  int LineCount() const;
  int CodePage() const { return FCodePage; }
  const TStringList& CodePages() const { return CodePageList; }
  int RememberedWidth() const { return LWidth; }

 private:
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void MemoKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
  void OpenBtnClick(TObject* Sender);
  void FontBtnClick(TObject* Sender);
  void EncBtnClick(TObject* Sender);
  void PrintBtnClick(TObject* Sender);
  void DeleteBtnClick(TObject* Sender);
  void EndeBtnClick(TObject* Sender);
  void ShowFindDialog();
  // Asks, deletes the view's selection and saves the rest to TextName as
  // UTF-8 with byte-order mark.
  void DeleteSelection();
  void UpdateStatus();
  bool SearchMemo(bool ScrollAhead, const std::wstring& Text, bool Backwards);
  void Navigate(const std::wstring& Text, bool Down, bool Scroll, const std::wstring& MissText);
  void CaretToLine(int Line, bool Scroll);
  std::wstring NoSectionsText() const;
  std::wstring NoErrorsText() const;
  int AllLines() const { return Memo->LineCount(); }

  int LPos = -1;
  std::wstring FIniName, FTitle, FFilter, SectText, ErrText;
  bool PosFromIni = false;
  TShowDlgType FDlgType = stModal;
  int LWidth = 0;
  int FCodePage = 0;
  TStringList CodePageList;
  TShowDlgButtons FButtons = 0;
};

// The shared viewer, nullptr while there is none.
TShowTextDialog* SharedTextViewer();

void ShowTextFileEx(const std::wstring& Title, const std::wstring& TextDatei, const std::wstring& PrevCap1,
                    const std::wstring& NextCap1, const std::wstring& SrchText1, const std::wstring& PrevCap2,
                    const std::wstring& NextCap2, const std::wstring& SrchText2, const std::wstring& Filter,
                    TPoint APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                    const TPrinterSettings& PrtSettings, int CodePage);
void ShowTextFile(const std::wstring& Title, const std::wstring& FileName, TPoint APos, TShowDlgType DlgType,
                  TShowDlgButtons Buttons, const TPrinterSettings& PrtSettings, bool AtEnd, int CodePage);
// Remembers IniName as the viewer's settings file and, when both names are
// given, reads the printer settings from Section.
void LoadPrinterSettings(const std::wstring& IniName, const std::wstring& Section, TPrinterSettings& Settings);
// Frees the shared viewer (program end, tests).
void FreeSharedTextViewer();
