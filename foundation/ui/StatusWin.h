// A small modeless window for long operations: two text lines, a progress
// bar and an optional Cancel button. The operation shows it with
// ShowStatus, updates it while it runs (letting messages through, or
// nudging the bar) and polls Stopped, which Cancel sets.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/Progress.h"

class TStatusWindow : public TSuiteDialog {
 public:
  TStatusWindow();

  // Shows the window or, when it shows already, changes its texts and the
  // Cancel button (bar style and position stay). AInterval >= 1: a running
  // block with that timer interval (ms); < 0: a position bar at 0; 0: no bar.
  void ShowStatus(TPoint APos, const std::wstring& Titel, const std::wstring& Stat, bool AllowBreak,
                  int AInterval);
  // The first line; shortened as a file name to the bar's width.
  void SetStatus(const std::wstring& Value);
  // The second line, shortened the same way.
  void SetInfo(const std::wstring& Value);
  // The bar's position, clamped into its range.
  void SetProgress(int Value);

  TLabel* StatusLabel;
  TLabel* ProgLabel;
  TNewProgressBar* ProgressBar;
  TButton* btnCancel;
  bool Stopped = false;

 private:
  std::wstring Shortened(TLabel* Label, const std::wstring& Text) const;
  void CenterCancel();
};
