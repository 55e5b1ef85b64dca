// The dialog that shows a monitored folder's file and folder filter.
#pragma once
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "watchdog/MonTasks.h"

// Shows a folder's filter: the sub-folders and folder filter, the file
// filter and the extensions, each as taken or as skipped.
class TShowFilterDialog : public TForm {
 public:
  explicit TShowFilterDialog(TComponent* AOwner = nullptr);
  // Fills the lists from mf and shows them modally.
  void Execute(const TMonFilter& mf);
  // The same without showing (the lists as Execute shows them).
  void Fill(const TMonFilter& mf);

  TGroupBox* gbDirs;
  TLabel* laSubDirs;
  TListBox* lbSubDirs;
  TLabel* laDirFilt;
  TListBox* lbDirFilt;
  TGroupBox* gbFileFilter;
  TLabel* laFileFilt;
  TListBox* lbFileFilt;
  TLabel* laFileExt;
  TListBox* lbFileExt;
  TLabel* laRegular;
  TButton* OKBtn;
};
