// The file and folder filter of a monitored folder, as its backup task
// defines it.
#pragma once
#include "copyengine/TextFilter.h"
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
