// The file and folder filter of a monitored folder, as its backup task
// defines it, and the dialog that shows it.
#pragma once
#include "copyengine/TextFilter.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "watchdog/MatchList.h"

struct TMonFilter {
  // True: SubDirList and SubDirFilter name the folders whose files are
  // taken; false: the folders whose files are skipped.
  bool IncludeSubDirs = false;
  // True: ExtList lists the extensions taken; false: those skipped.
  bool IncludeExts = false;
  // Sub-folders relative to the monitored folder.
  TMatchList SubDirList;
  // Extensions without the dot.
  TMatchList ExtList;
  // On the names of the folders between the monitored folder and a file.
  TTextFilter SubDirFilter{false, true};
  // On file names.
  TTextFilter FileFilter{true, true};
};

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
